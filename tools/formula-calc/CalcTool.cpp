/*
 * Turns an argument list into one complete run of the calculator. RunCalculator has ParseArguments
 * fill an Options, answers a help request itself and passes other commands to Calculate, turning
 * the exceptions it catches into an exit status. Calculate converts the texts to code page 936,
 * loads the bars, installs the data source and the function maps, and only then compiles,
 * calculates and prints. Results and messages are appended to two strings owned by the caller, and
 * a non-zero status comes with a message in err.
 */
#include "tools/formula-calc/CalcTool.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "builtins/BuiltinTable.h"
#include "builtins/DataSource.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"
#include "tools/formula-calc/BarsCsv.h"
#include "tools/formula-calc/CalcEngine.h"
#include "tools/formula-calc/CalcText.h"

namespace formula_calc {
namespace {

// Below 2147483647, so an accepted count fits a long even where that type has 32 bits.
constexpr long kMaxBenchCount = 1000000000L;

bool ParseCount(const std::string& text, long& value)
{
    // Ten digits give at most 9999999999, which a long long holds, so the loop cannot overflow.
    // Leading zeros count towards the ten. The caller's value is written only on success.
    if (text.empty() || text.size() > 10)
        return false;
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n > kMaxBenchCount)
        return false;
    value = static_cast<long>(n);
    return true;
}

std::string ErrorLine(const CompileErrorInfo& e)
{
    // The longest result is 42 characters: "error " plus three numbers of up to 11 characters,
    // each followed by a space. With the terminator that is 43 bytes.
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "error %d %d %d ", e.code, e.start, e.end);
    return numbers + Cp936ToUtf8(e.token) + ": " + Cp936ToUtf8(e.message) + "\n";
}

// The name as the variable map keys it.
std::string LineKey(const std::string& cp936Name)
{
    // Calculate compares this key byte for byte with LineResult::name, so the user's spelling has
    // to go through the same normalisation first.
    const CString key = NormaliseName(cp936Name.c_str());
    return std::string(key.GetString(), static_cast<size_t>(key.GetLength()));
}

// Installs a default data source for the scope and puts the one before back.
class DefaultSourceScope {
public:
    // The current default is read before the body replaces it. A null source makes the whole scope
    // a no-op, destructor included.
    explicit DefaultSourceScope(CZRDataSource* pSource) : m_pSaved(GetDefaultDataSource()), m_bSet(pSource != nullptr)
    {
        if (m_bSet)
            SetDefaultDataSource(pSource, 0);
    }
    ~DefaultSourceScope()
    {
        if (m_bSet)
            SetDefaultDataSource(m_pSaved, 0);
    }
    // A copy would put the saved source back a second time, possibly over one installed since.
    DefaultSourceScope(const DefaultSourceScope&) = delete;
    DefaultSourceScope& operator=(const DefaultSourceScope&) = delete;

private:
    CZRDataSource* m_pSaved;
    bool m_bSet;
};

int Calculate(const Options& options, std::string& out, std::string& err)
{
    std::string text;
    std::string problem;
    // ParseArguments lets exactly one of FORMULA and -f through when help is not asked for, so one
    // branch always has a text to work on.
    if (options.hasFormulaFile) {
        std::string bytes;
        if (!ReadWholeFile(options.formulaFile, bytes, problem) || !FormulaFileToCp936(bytes, text, problem)) {
            err += "formula-calc: -f " + options.formulaFile + ": " + problem + "\n";
            return kExitError;
        }
    } else if (!Utf8ToCp936(options.formula, text, problem)) {
        err += "formula-calc: FORMULA: " + problem + "\n";
        return kExitError;
    }
    std::string wantedLine;
    if (options.hasLine) {
        std::string name;
        if (!Utf8ToCp936(options.lineName, name, problem)) {
            err += "formula-calc: --line: " + problem + "\n";
            return kExitError;
        }
        wantedLine = LineKey(name);
    }

    // The bars become the default data source, as the host lends its own.
    BarsTable table;
    if (options.hasBars) {
        std::string csv;
        std::string problem;
        if (!ReadWholeFile(options.barsFile, csv, problem)) {
            err += "formula-calc: --bars: " + problem + "\n";
            return kExitError;
        }
        if (!ParseBarsCsv(csv, options.minute, table, problem)) {
            err += "formula-calc: " + options.barsFile + ": " + problem + "\n";
            return kExitError;
        }
    }
    // Declared after table, so the bars outlive the source that was handed a pointer to them.
    // Without --bars the table is empty and the source is never installed.
    CZRDataSource source(nullptr, options.minute ? kSourceIntradayBars : kSourceDayBars);
    source.SetBars(table.bars.data(), static_cast<int>(table.bars.size()), 1.0, table.amountDivisor, 0,
                   kCsvPriceUnit, 0);
    DefaultSourceScope defaultSource(options.hasBars ? &source : nullptr);

    // The maps must be installed and filled before Compile. As session is declared after them, it
    // is destroyed first, and the previous maps and default source come back only afterwards.
    SharedMaps maps;
    CExprNameMap* pFunctions = &maps.Functions();
    RegisterBuiltinFunctions(&pFunctions);
    FormulaSession session;
    // A formula may be absent even with an error count of zero; the fallback message below keeps
    // that case from failing silently.
    if (session.Compile(text) > 0 || !session.IsCompiled()) {
        for (const CompileErrorInfo& e : session.Errors())
            err += ErrorLine(e);
        if (session.Errors().empty())
            err += "formula-calc: the formula did not compile\n";
        return kExitError;
    }

    // Counts every value calculated, including those that are not drawn; the benchmark relies on
    // this.
    const int nLines = session.CalculateAll();
    bool found = false;
    const std::vector<LineResult> results = session.Results();
    // Positions in results rather than in the printed table, because ValueAt takes its line number
    // in that order.
    std::vector<size_t> shown;
    for (size_t i = 0; i < results.size(); ++i) {
        const LineResult& line = results[i];
        if (!line.drawn || (options.hasLine && line.name != wantedLine))
            continue;
        found = true;
        shown.push_back(i);
        if (!options.hasBars)
            out += Cp936ToUtf8(line.name) + "\t" + FormatValue(line.value) + "\n";
    }
    // A --line name that matched nothing prints no header. Without --line the table appears even
    // when no line is drawn, holding just the date column.
    if (options.hasBars && (found || !options.hasLine)) {
        out += "date";
        for (const size_t i : shown)
            out += "\t" + Cp936ToUtf8(results[i].name);
        out += "\n";
        // One row for each bar read, whatever the length of a line's series: a series of 3
        // elements over 5 bars shows "-" in the last two rows, while a single number repeats in
        // every row.
        for (size_t bar = 0; bar < table.bars.size(); ++bar) {
            out += FormatBarDate(table.bars[bar].date, options.minute);
            for (const size_t i : shown)
                out += "\t" + FormatValue(session.ValueAt(i, static_cast<int>(bar)));
            out += "\n";
        }
    }
    if (options.hasLine && !found) {
        err += "formula-calc: the formula has no output line named " + options.lineName + "\n";
        return kExitError;
    }

    if (options.hasBench) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < options.benchCount; ++i)
            session.CalculateAll();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The first cast makes the whole product a double, so large counts cannot overflow an int.
        // For example, 1000 bars, 5 values and 200 repeats give 1000000 elements; in 0.5 seconds
        // that is a rate of 2.000.
        const double elements =
            static_cast<double>(session.BarCount()) * nLines * static_cast<double>(options.benchCount);
        // A clock too coarse to see the run yields zero seconds, reported as rate 0 instead of
        // dividing by it.
        const double rate = seconds > 0.0 ? elements / seconds / 1e6 : 0.0;
        char line[160];
        std::snprintf(line, sizeof line, "bench %d %d %.6f %.3f\n", session.BarCount(), nLines, seconds, rate);
        err += line;
    }
    return kExitOk;
}

}  // namespace

std::string UsageText()
{
    return "usage: formula-calc [--bars FILE.csv [--minute]] [--line NAME] [--bench N] [--] FORMULA\n"
           "       formula-calc [options] -f FILE\n"
           "  Compiles FORMULA (UTF-8) and prints each output line as NAME<TAB>VALUE\n"
           "  (\"-\" when it has no value).\n"
           "  -f FILE      read the formula from FILE (\"-\": standard input), UTF-8 with\n"
           "               or without byte-order mark, or code page 936\n"
           "  --line NAME  print only the output line NAME\n"
           "  --bench N    repeat the whole calculation N more times; timing on stderr:\n"
           "               bench BARS LINES SECONDS MBARS_PER_S\n"
           "  --bars FILE  calculate over the bars of a CSV file (header line\n"
           "               date,open,high,low,close,amount,volume[,net]; dates YYYYMMDD)\n"
           "               and print a table: date<TAB>NAME..., then one line per bar\n"
           "  --minute     the bars' dates are MMDDhhmm\n"
           "  Exit status: 0 success, 2 bad command line or compile errors, 1 failure.\n";
}

bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error)
{
    // Clears anything left from an earlier parse, since the has-flags also serve to detect
    // repeated options.
    options = Options();
    bool haveFormula = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" or a text such as "-1+2" is a formula, not an option.
        const bool isOption = !optionsEnded && (arg.rfind("--", 0) == 0 || arg == "-h" || arg == "-f");
        if (!isOption) {
            if (haveFormula) {
                error = "more than one FORMULA (quote the formula as one argument)";
                return false;
            }
            options.formula = arg;
            haveFormula = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--minute") {
            options.minute = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Splits at the first "=", so "--bars=a=b.csv" names the file "a=b.csv".
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Points at the option's has-flag. Unknown names are rejected here, which is why the final
        // branch below can take whatever remains as --bench.
        bool* pSeen;
        if (name == "-f")
            pSeen = &options.hasFormulaFile;
        else if (name == "--bars")
            pSeen = &options.hasBars;
        else if (name == "--line")
            pSeen = &options.hasLine;
        else if (name == "--bench")
            pSeen = &options.hasBench;
        else {
            error = "unknown option " + name;
            return false;
        }
        if (*pSeen) {
            error = name + " is given twice";
            return false;
        }
        // The next argument is taken as it stands, even if it begins with "--". "--line=" counts
        // as having a value, an empty one, hence the emptiness checks below.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        *pSeen = true;
        if (name == "-f") {
            if (value.empty()) {
                error = "-f needs a file name";
                return false;
            }
            options.formulaFile = value;
        } else if (name == "--bars") {
            options.barsFile = value;
        } else if (name == "--line") {
            if (value.empty()) {
                error = "--line needs a name";
                return false;
            }
            options.lineName = value;
        } else if (!ParseCount(value, options.benchCount)) {
            error = "--bench needs a whole number from 0 to 1000000000, not \"" + value + "\"";
            return false;
        }
    }
    // These checks wait for the end of the loop because options and formula may come in any order.
    // Help excuses only a missing formula.
    if (haveFormula && options.hasFormulaFile) {
        error = "both FORMULA and -f FILE are given";
        return false;
    }
    if (!haveFormula && !options.hasFormulaFile && !options.help) {
        error = "FORMULA is missing";
        return false;
    }
    if (options.minute && !options.hasBars) {
        error = "--minute needs --bars";
        return false;
    }
    return true;
}

int RunCalculator(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    Options options;
    std::string error;
    if (!ParseArguments(args, options, error)) {
        err += "formula-calc: " + error + "\n" + UsageText();
        return kExitError;
    }
    if (options.help) {
        out += UsageText();
        return kExitOk;
    }
    try {
        return Calculate(options, out, err);
    } catch (CException* e) {
        // The class is asked for before Delete, as the object must not be used afterwards. The
        // exception arrives as a pointer, so this handler has to dispose of it.
        const bool memory = e->IsKindOf(RUNTIME_CLASS(CMemoryException));
        e->Delete();
        err += memory ? "formula-calc: out of memory\n" : "formula-calc: the calculation failed\n";
    } catch (const std::bad_alloc&) {
        err += "formula-calc: out of memory\n";
    }
    // Reached only from the handlers. Text appended to out before the exception stays there.
    return kExitFailure;
}

}  // namespace formula_calc
