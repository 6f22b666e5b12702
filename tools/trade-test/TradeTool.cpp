/*
 * Tests one formula as a trading system over bar files, one stock each, and appends tab-separated
 * rows to out and messages to err. RunTradeTest parses the arguments into Options and hands them
 * to Execute, turning exceptions into a status. Execute loads the bars into Run, compiles the
 * formula, lays the options over the engine's setting blocks one by one, and then saves settings,
 * lists combinations or starts the engine. The engine reaches bars, notices and the settings path
 * through Seams, so these must be installed before it is made, and Run must outlive them.
 */
#include "tools/trade-test/TradeTool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "builtins/BuiltinTable.h"
#include "builtins/StockInfo.h"
#include "formula/CompileError.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"
#include "tools/formula-calc/BarsCsv.h"
#include "tools/formula-calc/CalcEngine.h"
#include "tools/formula-calc/CalcText.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchHostRules.h"

namespace trade_test {

namespace {

using formula_calc::Cp936ToUtf8;
using formula_calc::Utf8ToCp936;

// The dialog of the optimisation ranges refuses this many combinations.
constexpr int kMaxCombinations = 10000;

struct ParamOption {
    std::string name;
    double value = 0, lo = 0, hi = 0, step = 0;
};

// Without a range, Execute takes the limits and step from the formula's parameter of that name.
struct OptOption {
    std::string name;
    bool hasRange = false;
    double from = 0, to = 0, step = 0;
};

// An empty optional means the option was not given, in which case Execute keeps the value of the
// settings file or the engine's default. A plain zero could not be told apart from a zero the user
// asked for.
struct Options {
    std::vector<std::string> bars;
    std::string formula;
    bool hasFormula = false;
    std::string name = "TEST";
    int type = 1;
    std::vector<ParamOption> params;
    std::string settings;
    std::optional<int> start, end;
    bool wholeMarket = false;
    std::optional<int> maxHeld, maxBuy;
    std::optional<double> capital, fee;
    bool excludeForcedClose = false;
    std::optional<std::string> line, v1, v2;
    std::optional<int> op;
    std::optional<int> moneyMode, repeatMode;
    std::optional<double> moneyValue, repeatPercent;
    std::optional<int> ignore, target;
    std::optional<double> takeProfit, stopLoss;
    // The number of bars comes first, the percent second.
    std::optional<std::pair<int, double>> fallBack, sideways;
    std::vector<OptOption> opts;
    bool combinations = false;
    std::optional<int> best;
    std::string saveSettings, saveResult;
    bool perStock = false;
    bool help = false;
};

// --- numbers of the command line ---

bool ParseDouble(const std::string& text, double& out)
{
    // Empty text is refused separately because strtod would leave end on the terminating zero, as
    // it does after a full parse.
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must have been used, and inf, nan and overflowing input such as 1e999 are
    // refused as not finite.
    return end && *end == 0 && std::isfinite(out);
}

// Accepts decimal whole numbers from lo to hi, both included; out is left alone on failure. The
// lower default is written as a subtraction because 2147483648 does not fit a 32-bit long.
bool ParseInt(const std::string& text, int& out, long lo = -2147483647L - 1, long hi = 2147483647L)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Input beyond 64 bits is held at the end of the long long range, which lies outside the
    // default limits and so is refused.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Gives one part more than there are separators and keeps empty ones: a::b yields a, an empty part
// and b. Even empty text yields one part, so callers may read parts[0] without a test.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// A date yyyymmdd that exists.
bool ParseDate(const std::string& text, int& out)
{
    if (text.size() != 8 || !ParseInt(text, out, 19000101, 29991231))
        return false;
    // 20240229 splits into 2024, 2 and 29. The table allows 29 days in February, and the last line
    // then refuses them outside leap years: 20240229 passes, 20230229 and 19000229 do not.
    const int y = out / 10000, m = out / 100 % 100, d = out % 100;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1])
        return false;
    return !(m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
}

// Calendar days from a to b, as the buy page counts them.
long DaysBetween(int a, int b)
{
    // Each date is taken at noon, local time.
    auto serial = [](int date) {
        std::tm t = {};
        t.tm_year = date / 10000 - 1900;
        t.tm_mon = date / 100 % 100 - 1;
        t.tm_mday = date % 100;
        t.tm_hour = 12;
        return static_cast<long long>(std::mktime(&t));
    };
    // Adding half a day before dividing rounds to the nearest day, so an hour gained or lost by a
    // clock change does not alter the count. From 20240101 to 20240131 gives 30; an end before the
    // start gives 0 or less.
    return static_cast<long>((serial(b) - serial(a) + 43200) / 86400);
}

// --- the command line ---

bool ParseArguments(const std::vector<std::string>& args, Options& o, std::string& error)
{
    bool ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Whatever does not begin with two dashes is the formula. After a lone -- the next
        // argument is too, which lets a formula begin with dashes itself.
        if (ended || arg.rfind("--", 0) != 0 || arg == "--") {
            if (arg == "--" && !ended) {
                ended = true;
                continue;
            }
            if (o.hasFormula) {
                error = "more than one FORMULA (quote the formula as one argument)";
                return false;
            }
            o.formula = arg;
            o.hasFormula = true;
            continue;
        }
        // Flags without a value.
        if (arg == "--help") { o.help = true; continue; }
        if (arg == "--whole-market") { o.wholeMarket = true; continue; }
        if (arg == "--exclude-forced-close") { o.excludeForcedClose = true; continue; }
        if (arg == "--combinations") { o.combinations = true; continue; }
        if (arg == "--per-stock") { o.perStock = true; continue; }
        std::string name = arg, value;
        const size_t eq = arg.find('=');
        // A value may follow an equals sign or stand as the next argument. --param is kept out of
        // the first form because its value contains an equals sign of its own.
        if (eq != std::string::npos && arg.rfind("--param", 0) != 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken as it is, even when it begins with a dash, so negative
            // numbers need no special form.
            value = args[++i];
        }
        // Sets the message and returns false, so that a branch can refuse its value in one return
        // statement.
        auto bad = [&](const char* what) {
            error = name + " needs " + what + ", not \"" + value + "\"";
            return false;
        };
        int n = 0;
        double d = 0;
        if (name == "--bars") {
            o.bars.push_back(value);
        } else if (name == "--name") {
            if (value.empty())
                return bad("a name");
            o.name = value;
        } else if (name == "--type") {
            static const std::map<std::string, int> types = {
                {"indicator", 1}, {"condition", 2}, {"system", 4}, {"colour", 8}};
            const auto it = types.find(value);
            if (it == types.end())
                return bad("indicator, condition, system or colour");
            o.type = it->second;
        } else if (name == "--param") {
            // N=5:1:100:1 gives the name N and four numbers. Without an equals sign the name stays
            // empty, which the test below refuses.
            const size_t at = value.find('=');
            const std::vector<std::string> nums = Split(at == std::string::npos ? "" : value.substr(at + 1), ':');
            ParamOption p;
            p.name = value.substr(0, at == std::string::npos ? 0 : at);
            if (p.name.empty() || nums.size() != 4 || !ParseDouble(nums[0], p.value) || !ParseDouble(nums[1], p.lo) ||
                !ParseDouble(nums[2], p.hi) || !ParseDouble(nums[3], p.step))
                return bad("NAME=VALUE:MIN:MAX:STEP");
            o.params.push_back(p);
        } else if (name == "--settings") {
            o.settings = value;
        } else if (name == "--start" || name == "--end") {
            if (!ParseDate(value, n))
                return bad("a date YYYYMMDD");
            (name == "--start" ? o.start : o.end) = n;
        } else if (name == "--max-held" || name == "--max-buy") {
            // The upper limit is the largest int16_t, the type Execute stores these numbers in.
            if (!ParseInt(value, n, 1, 32767))
                return bad("a whole number from 1 to 32767");
            (name == "--max-held" ? o.maxHeld : o.maxBuy) = n;
        } else if (name == "--capital") {
            if (!ParseDouble(value, d) || d <= 0)
                return bad("an amount above 0");
            o.capital = d;
        } else if (name == "--fee") {
            if (!ParseDouble(value, d) || d < 0 || d >= 1)
                return bad("a fraction from 0 to below 1");
            o.fee = d;
        } else if (name == "--line") {
            o.line = value;
        } else if (name == "--op") {
            if (!ParseInt(value, n, 0, 255))
                return bad("an operator code from 0 to 255");
            o.op = n;
        } else if (name == "--v1") {
            o.v1 = value;
        } else if (name == "--v2") {
            o.v2 = value;
        } else if (name == "--money" || name == "--repeat") {
            const std::vector<std::string> parts = Split(value, ':');
            // The mode alone is enough: 2:0.5 sets mode and value, while 2 leaves the value unset
            // and so keeps the one already in the settings.
            if (parts.size() > 2 || !ParseInt(parts[0], n, 0, 32767) || (parts.size() == 2 && !ParseDouble(parts[1], d)))
                return bad(name == "--money" ? "MODE[:VALUE]" : "MODE[:PERCENT]");
            if (name == "--money") {
                o.moneyMode = n;
                if (parts.size() == 2)
                    o.moneyValue = d;
            } else {
                o.repeatMode = n;
                if (parts.size() == 2)
                    o.repeatPercent = d;
            }
        } else if (name == "--ignore") {
            if (!ParseInt(value, n, 1, 32767))
                return bad("a number of bars from 1 to 32767");
            o.ignore = n;
        } else if (name == "--target") {
            if (!ParseInt(value, n, 0, 1000000))
                return bad("a number of bars (0: off)");
            o.target = n;
        } else if (name == "--take-profit" || name == "--stop-loss") {
            if (!ParseDouble(value, d) || d < 0)
                return bad("a percent");
            (name == "--take-profit" ? o.takeProfit : o.stopLoss) = d;
        } else if (name == "--fall-back" || name == "--sideways") {
            const std::vector<std::string> parts = Split(value, ':');
            // The percent is bounded like the bars, because Execute converts both to int16_t.
            if (parts.size() != 2 || !ParseInt(parts[0], n, 0, 32767) || !ParseDouble(parts[1], d) || d < 0 ||
                d > 32767)
                return bad("BARS:PERCENT");
            (name == "--fall-back" ? o.fallBack : o.sideways) = std::make_pair(n, d);
        } else if (name == "--opt") {
            const std::vector<std::string> parts = Split(value, ':');
            OptOption opt;
            opt.name = parts[0];
            if (opt.name.empty() || (parts.size() != 1 && parts.size() != 4))
                return bad("NAME[:FROM:TO:STEP]");
            if (parts.size() == 4) {
                opt.hasRange = true;
                if (!ParseDouble(parts[1], opt.from) || !ParseDouble(parts[2], opt.to) || !ParseDouble(parts[3], opt.step))
                    return bad("NAME[:FROM:TO:STEP]");
            }
            o.opts.push_back(opt);
        } else if (name == "--best") {
            if (!ParseInt(value, n, 0, 1000))
                return bad("a criterion (0 id, 1 net profit rate, 2 annual return, 3 win rate, 4 trades, 5 success rate)");
            o.best = n;
        } else if (name == "--save-settings") {
            o.saveSettings = value;
        } else if (name == "--save-result") {
            o.saveResult = value;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // Help is answered before the required arguments are checked, so --help works alone. A bad
    // option ahead of it has already ended the parse.
    if (o.help)
        return true;
    if (!o.hasFormula) {
        error = "FORMULA is missing";
        return false;
    }
    if (o.bars.empty()) {
        error = "--bars FILE.csv is missing";
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    // Binary mode keeps line ends and all other bytes as they are. An empty file counts as read
    // and gives empty bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// The stock code a bar file stands for: its name without folder and
// extension.
std::string CodeOfFile(const std::string& path)
{
    // data/600000.csv gives 600000. Only the last extension is cut, and a dot in first place is
    // kept as part of the name.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

std::string Number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    // A tiny negative value such as -0.00001 rounds to a zero with a minus sign; it is printed as
    // plain zero so that equal results give equal text.
    if (s == "-0.0000")
        s = "0.0000";
    return s;
}

std::string Int(long long v) { return std::to_string(v); }

std::string Utf8(const CString& text) { return Cp936ToUtf8(std::string(text.GetString(), static_cast<size_t>(text.GetLength()))); }

// --- the host and the notifications ---

struct Run {
    CExchHostRules rules;
    std::vector<std::pair<WPARAM, LPARAM>> notices;
    std::string settingPath;
};

BOOL HostExists(void*) { return TRUE; }
LRESULT HostRequest(void* c, UINT code, LPARAM lParam) { return static_cast<Run*>(c)->rules.Answer(code, lParam); }
// Accepts any handle but null, which fits the placeholder handle that Execute gives the engine.
BOOL IsOurWindow(void*, HWND hWnd) { return hWnd != nullptr; }
LRESULT Notify(void* c, HWND, UINT, WPARAM w, LPARAM l)
{
    // Notices are only collected here; Execute looks through them for failures once StartCalc has
    // returned.
    static_cast<Run*>(c)->notices.emplace_back(w, l);
    return 0;
}
void NoRunLog(void*, LPCSTR) {}
// The path is read anew at each call, so Execute controls what is read or written by changing
// settingPath between calls.
CString SettingPath(void* c) { return CString(static_cast<Run*>(c)->settingPath.c_str()); }

// Installs the tool's seams for its life and puts the old ones back.
class Seams {
public:
    // Each setter returns the seam it replaces, and the members keep those for the destructor.
    explicit Seams(Run& run)
        : m_host(SetExchHostSeam(ExchHostSeam{&run, &HostExists, &HostRequest})),
          m_notify(SetExchNotifySeam(ExchNotifySeam{&run, &IsOurWindow, &Notify})),
          m_service(SetExchServiceSeam(ExchServiceSeam{&run, &NoRunLog, &SettingPath})),
          m_worker(SetExchWorkerSeam(GetInlineExchWorkerSeam()))
    {
    }
    ~Seams()
    {
        SetExchHostSeam(m_host);
        SetExchNotifySeam(m_notify);
        SetExchServiceSeam(m_service);
        SetExchWorkerSeam(m_worker);
    }
    // A copy would put the old seams back a second time, possibly while the first object is still
    // in use.
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;

private:
    ExchHostSeam m_host;
    ExchNotifySeam m_notify;
    ExchServiceSeam m_service;
    ExchWorkerSeam m_worker;
};

// --- output ---

void PrintResult(const CExchCalcMain& e, const CExchResult& r, bool perStock, std::string& out)
{
    out += "result\t" + Int(r.m_id) + "\t" + Utf8(r.GetParamText()) + "\n";
    const CExchResultArray& stocks = r.m_stocks;
    for (int i = 0; i < stocks.GetCount(); ++i) {
        const CExchStockResult& s = *stocks.GetAt(i);
        const std::string code = Utf8(s.m_code.GetCode());
        for (int t = 0; t < s.GetTradeCount(); ++t) {
            const CExchTrade x = *s.GetTrade(t);
            out += "trade\t" + code + "\t" + Int(x.m_date) + "\t" + Int(x.m_type) + "\t" + Number(x.m_price) + "\t" +
                   Int(x.m_volume) + "\t" + Number(x.m_profit) + "\t" + Int(x.m_heldBars) + "\n";
        }
    }
    // A loop of its own puts the stock rows after the trades of all stocks instead of between
    // them.
    for (int i = 0; i < stocks.GetCount(); ++i) {
        const CExchStockResult& s = *stocks.GetAt(i);
        out += "stock\t" + Utf8(s.m_code.GetCode()) + "\t" + Number(s.m_cash) + "\t" + Int(s.m_shares) + "\t" +
               Int(s.m_bars) + "\t" + Int(s.m_signals) + "\n";
    }
    // Each statistic is fetched as a double; those marked as whole numbers are printed without
    // decimals, the others with four.
    auto value = [](const CExchStatBlock& b, const ExchStatField& f) {
        const double v = GetExchStatField(b, f);
        return f.isInt ? Int(static_cast<long long>(v)) : Number(v);
    };
    for (int k = 0; k < kExchStatFieldCount; ++k)
        out += std::string("summary\t") + kExchStatFields[k].name + "\t" + value(r.m_stats.m_summary, kExchStatFields[k]) + "\n";
    if (perStock) {
        for (int i = 0; i < r.m_stats.GetBlockCount(); ++i) {
            const CExchStatBlock& b = *r.m_stats.GetBlock(i);
            const std::string code = Utf8(b.m_code.GetCode());
            for (int k = 1; k < kExchStatFieldCount; ++k)  // the key is the code itself
                out += "stat\t" + code + "\t" + kExchStatFields[k].name + "\t" + value(b, kExchStatFields[k]) + "\n";
        }
    }
    (void)e;
}

// --- the whole command ---

int Execute(const Options& o, std::string& out, std::string& err)
{
    // Gives an input error its prefix and its status in one step, for use in a return statement.
    auto fail = [&](const std::string& message) {
        err += "trade-test: " + message + "\n";
        return kExitInput;
    };
    // Dates, fee rate and cash are globals of the engine, so they are reset first to keep one run
    // from inheriting them from another in the same process.
    ResetExchEngineValues();
    formula_calc::InitFormulaModule();
    formula_calc::SharedMaps maps;
    CExprNameMap* pFunctions = &maps.Functions();
    RegisterBuiltinFunctions(&pFunctions);
    // Declared before the seams and therefore destroyed after them: their functions hold its
    // address.
    Run run;
    Seams seams(run);

    // The stocks: one per bar file, in order.
    int firstDate = 0, lastDate = 0;
    for (const std::string& path : o.bars) {
        const std::string code = CodeOfFile(path);
        if (!IsPlainStockCode(code.c_str()))
            return fail(path + ": the file name must be a stock code of 6 letters or digits");
        // The new code is compared with the stocks added so far, so the second of two files with
        // the same name in different folders is refused.
        for (int i = 0; i < run.rules.GetStockCount(); ++i)
            if (run.rules.GetStock(i).info.GetCode() == CString(code.c_str()))
                return fail(path + ": stock " + code + " is given twice");
        std::string csv, problem;
        if (!ReadFile(path, csv))
            return fail(path + ": cannot be read");
        formula_calc::BarsTable table;
        if (!formula_calc::ParseBarsCsv(csv, false, table, problem))
            return fail(path + ": " + problem);
        if (!table.bars.empty()) {
            // The widest span over all files is kept, with 0 meaning no date yet. Front and back
            // are taken as a file's earliest and latest bar, so this relies on the bars being in
            // date order.
            if (!firstDate || table.bars.front().date < firstDate)
                firstDate = table.bars.front().date;
            if (table.bars.back().date > lastDate)
                lastDate = table.bars.back().date;
        }
        // The first character of the code decides the market number: 600000 gets 0x1101 and 000001
        // gets 0x1201. The bars are moved out of the table, which is not used for them again.
        run.rules.AddStock(code.c_str(), code[0] == '6' ? 0x1101 : 0x1201, code.c_str(), std::move(table.bars),
                           table.amountDivisor);
    }

    // The formula, kept in the tool's expression map.
    std::string text, name, problem;
    if (!Utf8ToCp936(o.formula, text, problem))
        return fail("FORMULA: " + problem);
    if (!Utf8ToCp936(o.name, name, problem))
        return fail("--name: " + problem);
    auto* value = new CExpValue;
    CExpression* f = new CExpression;
    // The value takes the formula, and the shared map takes the value below, so the later error
    // returns leave both in place without deleting them.
    value->SetData(f);
    f->SetName(CString(name.c_str()).MakeUpper());
    f->SetType(static_cast<BYTE>(o.type));
    // Name and type are set before the key is asked for. Once stored in the shared map, the
    // formula can be found by a settings file that names it, which the test for fileNamesFormula
    // relies on.
    GetSharedExprMap()->SetAt(f->GetKey(), value);
    for (const ParamOption& p : o.params) {
        std::string pn;
        if (!Utf8ToCp936(p.name, pn, problem))
            return fail("--param: " + problem);
        auto* v = new CNumericValue;
        v->SetValue(p.value);
        v->SetMin(p.lo);
        v->SetMax(p.hi);
        v->SetStep(p.step);
        // The formula owns the parameter only if it accepts it; after a refusal the value is still
        // ours to delete. Parameters are added before Compile so that the text can refer to them.
        if (!f->AddParameter(pn.c_str(), v)) {
            delete v;
            return fail("--param: bad name " + p.name);
        }
    }
    // Each compile error becomes a line with its code, start, end, token and text. If the list is
    // empty, a general message stands in, so a failure is not silent.
    if (f->Compile(text.c_str()) > 0 || !f->IsCompiled()) {
        char numbers[48];
        for (int i = 0; i < GetCompileErrorCount(); ++i) {
            const CExprError* e = GetCompileError(i);
            if (!e)
                continue;
            std::snprintf(numbers, sizeof numbers, "error %d %d %d ", e->m_nCode, e->m_nStart, e->m_nEnd);
            err += numbers + Utf8(e->GetTokenText()) + ": " + Utf8(CString(GetCompileErrorText(e->m_nCode))) + "\n";
        }
        if (GetCompileErrorCount() == 0)
            err += "trade-test: the formula did not compile\n";
        return kExitCompile;
    }

    // The engine reads the settings file (if any) as it is made.
    if (!o.settings.empty()) {
        // The bytes are not used further: this read only separates a file that cannot be read from
        // one that is not a settings file.
        std::string bytes;
        if (!ReadFile(o.settings, bytes))
            return fail(o.settings + ": cannot be read");
    }
    run.settingPath = o.settings;
    CExchCalcMain e;
    if (!o.settings.empty() && !e.ReadSetting())
        return fail(o.settings + ": not a settings file");
    run.settingPath.clear();  // the engine writes nothing unless asked
    // The placeholder handle lets the engine's notices pass IsOurWindow and reach Notify, where
    // failure codes are collected. It is no real window and must not be used as one.
    e.m_notify.m_hwnd = reinterpret_cast<HWND>(1);
    // This must be noted before the header block below replaces the engine's formula with f;
    // afterwards the comparison would hold for every file.
    const bool fileNamesFormula = e.m_header.m_formula == f;

    // The blocks as the pages set them.
    CExchHeader header;
    // Each block is handled alike: copy the engine's current values, change what the options name,
    // and set it back. What no option mentions thus survives from the settings file.
    header.Copy(e.m_header);
    header.m_formula = f;
    e.SetSettingBlock(&header);

    CExchTestRange range;
    range.Copy(e.m_testRange);
    // The stocks always come from the bar files, so those listed in a settings file are dropped.
    range.m_stocks.RemoveAll();
    for (int i = 0; i < run.rules.GetStockCount(); ++i)
        range.m_stocks.Add(&run.rules.GetStock(i).info);
    if (o.wholeMarket)
        range.m_singleStock = 0;
    if (o.maxHeld)
        range.m_maxHeld = static_cast<int16_t>(*o.maxHeld);
    if (o.maxBuy) {
        // A limit per bar and buying everything exclude each other, so the option switches the
        // latter off.
        range.m_buyAll = 0;
        range.m_maxBuyPerBar = static_cast<int16_t>(*o.maxBuy);
    }
    if (o.capital)
        range.m_capital = *o.capital;
    e.SetSettingBlock(&range);
    if (o.fee)
        ExchFeeRate = *o.fee;

    CExchMoneyRule money;
    money.Copy(e.m_moneyRule);
    // Settings made for another formula may name lines this one lacks, so the buy rule starts
    // afresh. This comes before the options are applied, so that they have the last word.
    if (!fileNamesFormula)
        money.ResetForFormula(f, CString(kExchDefaultLine));
    // The file's dates count only as a pair, when both are set.
    const bool fileDates = !o.settings.empty() && ExchStartDate > 0 && ExchEndDate > 0;
    // An option comes before the file's date, and that before the span of the bars. Without
    // options or file dates, and with no bars at all, 0 remains and is refused below.
    ExchStartDate = o.start ? *o.start : (fileDates ? ExchStartDate : firstDate);
    ExchEndDate = o.end ? *o.end : (fileDates ? ExchEndDate : lastDate);
    if (!ExchStartDate || !ExchEndDate)
        return fail("no bars to test");
    // The same day as start and end gives 0, which is refused along with an end before the start.
    money.m_days = static_cast<int32_t>(DaysBetween(ExchStartDate, ExchEndDate));
    if (money.m_days <= 0)
        return fail(Utf8(CString("测试时间长度不能为0!")));
    if (o.excludeForcedClose)
        money.m_excludeForcedClose = 1;
    std::string conv;
    if (o.line) {
        if (!Utf8ToCp936(*o.line, conv, problem))
            return fail("--line: " + problem);
        money.m_buyLine = conv.c_str();
    }
    if (o.op)
        money.m_buyCompare.m_nOperator = static_cast<BYTE>(*o.op);
    if (o.v1) {
        if (!Utf8ToCp936(*o.v1, conv, problem))
            return fail("--v1: " + problem);
        money.m_buyCompare.m_strValue1.Set(CString(conv.c_str()));
    }
    if (o.v2) {
        if (!Utf8ToCp936(*o.v2, conv, problem))
            return fail("--v2: " + problem);
        money.m_buyCompare.m_strValue2.Set(CString(conv.c_str()));
    }
    // This follows the options on purpose of order: for types 2, 4 and 8 the operator set here
    // replaces one given by --op, and for type 4 the line and both compare values are replaced
    // too.
    switch (o.type) {
    case 4:
        money.m_buyCompare.m_nOperator = kExchBuySystem;
        money.m_buyLine = "ENTERLONG";
        money.m_buyCompare.m_strValue1.Set(CString("EXITLONG"));
        money.m_buyCompare.m_strValue2.Set(CString(""));
        break;
    case 8: money.m_buyCompare.m_nOperator = kExchBuyColour; break;
    case 2: money.m_buyCompare.m_nOperator = kExchBuyCondition; break;
    default: break;
    }
    if (o.moneyMode)
        money.m_moneyMode = static_cast<int16_t>(*o.moneyMode);
    if (o.moneyValue)
        money.m_moneyValue = static_cast<float>(*o.moneyValue);
    if (o.repeatMode)
        money.m_repeatMode = static_cast<int16_t>(*o.repeatMode);
    if (o.repeatPercent)
        money.m_repeatPercent = static_cast<float>(*o.repeatPercent);
    if (o.ignore) {
        money.m_ignoreRepeats = 1;
        money.m_ignoreBars = static_cast<int16_t>(*o.ignore);
    }
    e.SetSettingBlock(&money);

    CExchCloseRule close;
    close.Copy(e.m_closeRule);
    if (o.target) {
        // --target 0 switches the rule off and leaves the stored number of bars unchanged. The
        // other close options can only switch their rule on.
        close.m_targetOn = *o.target > 0;
        if (*o.target > 0)
            close.m_targetBars = static_cast<float>(*o.target);
    }
    if (o.takeProfit) {
        close.m_takeProfitOn = 1;
        close.m_takeProfitPercent = static_cast<float>(*o.takeProfit);
    }
    if (o.stopLoss) {
        close.m_stopLossOn = 1;
        close.m_stopLossPercent = static_cast<float>(*o.stopLoss);
    }
    if (o.fallBack) {
        close.m_fallBackOn = 1;
        close.m_fallBackBars = static_cast<int16_t>(o.fallBack->first);
        close.m_fallBackPercent = static_cast<int16_t>(o.fallBack->second);
    }
    if (o.sideways) {
        close.m_sidewaysOn = 1;
        close.m_sidewaysBars = static_cast<int16_t>(o.sideways->first);
        close.m_sidewaysPercent = static_cast<int16_t>(o.sideways->second);
    }
    e.SetSettingBlock(&close);

    // The parameter set: the file's when it belongs to this formula.
    CExchParamSet params;
    // The file's set is used only if it belongs to this formula and has as many parameters;
    // otherwise the set is built from the formula's own.
    if (fileNamesFormula && e.m_paramSet.IsValid() && e.m_paramSet.m_count == f->GetParamCount())
        params.Copy(e.m_paramSet);
    else
        params.InitFromFormula(f->GetParamMap(), 0);
    for (const OptOption& opt : o.opts) {
        std::string on;
        if (!Utf8ToCp936(opt.name, on, problem))
            return fail("--opt: " + problem);
        CString key(on.c_str());
        // Parameter names are compared in upper case, so --opt n finds N.
        key.MakeUpper();
        int index = -1;
        for (int i = 0; i < params.m_count; ++i)
            if (key == params.m_entries[i].m_name)
                index = i;
        if (index < 0)
            return fail("--opt: the formula has no parameter " + opt.name);
        CExchParamEntry& entry = params.m_entries[index];
        if (opt.hasRange) {
            entry.m_from = opt.from;
            entry.m_to = opt.to;
            entry.m_step = opt.step;
        } else {
            CObject* p = nullptr;
            f->GetParamMap()->Lookup(key, p);
            entry.InitFromParam(key, static_cast<CNumericValue*>(p), 1);
        }
        // The ranges dialog shows (and takes) a step of about 0 as 5 % of the range.
        if (std::fabs(entry.m_step) <= 0.001)
            entry.m_step = std::floor(std::fabs(entry.m_to - entry.m_from) * 0.05 + 0.5);
        // The flag marks the parameter as one to be varied; the others keep a single value.
        params.m_flags[index] = 'y';
    }
    // The limit itself is refused too, so 9999 combinations are the most that pass.
    if (params.GetCombinationCount() >= kMaxCombinations) {
        CString message;
        message.Format("优化计算次数不能大于%d次!\n请您重新设置!", kMaxCombinations);
        return fail(Utf8(message));
    }
    e.SetSettingBlock(&params);

    // All blocks are set by now, so the file receives the settings with the options applied. The
    // path is filled only around this call, which keeps the engine from writing at other times.
    if (!o.saveSettings.empty()) {
        run.settingPath = o.saveSettings;
        const int written = e.WriteSetting();
        run.settingPath.clear();
        if (!written)
            return fail(o.saveSettings + ": cannot be written");
        // When saving was the only request, the command ends here without a test. Any option that
        // asks for output lets it go on.
        if (!o.combinations && !o.best && o.saveResult.empty() && !o.perStock)
            return kExitOk;
    }

    if (o.combinations) {
        const int n = e.m_paramSet.GetCombinationCount();
        out += "combinations\t" + Int(n) + "\n";
        CExchResult r;
        r.ReadFromFormula(f);
        for (int k = 0; k < n; ++k) {
            // The result is read from the formula once, and each combination is then applied to it
            // to obtain its text. The engine is not started for this list.
            e.m_paramSet.ApplyCombination(k, &r);
            out += "combination\t" + Int(k) + "\t" + Utf8(r.GetParamText()) + "\n";
        }
        return kExitOk;
    }

    // The calculation may change the formula's parameter values, so they are saved before it and
    // put back before its outcome is examined.
    e.SaveFormulaParams(f);
    const int started = e.StartCalc();
    e.RestoreFormulaParams(f);
    // -1 stands for a calculation that did not start. A failure notice replaces it with its own
    // code, and the last such notice wins.
    int failure = started ? -1 : 0;
    for (const auto& n : run.notices)
        if (n.first == CDC_EXCH_FAILED)
            failure = static_cast<int>(n.second);
    if (failure) {
        out += "failed\t" + Int(failure) + "\n";
        const CString textOf = failure < 0 ? CString("开始交易评测计算失败!") : ExchFailureText(failure);
        if (!textOf.IsEmpty())
            err += Utf8(textOf) + "\n";
        return kExitEngine;
    }

    if (o.best) {
        // Without a best result no rows are printed, and the command still ends with the status
        // for done.
        const CExchResult* best = e.GetBestResult(*o.best);
        if (best)
            PrintResult(e, *best, o.perStock, out);
    } else {
        for (int i = 0; i < e.GetResultCount(); ++i)
            if (const CExchResult* r = e.FindResult(i))
                PrintResult(e, *r, o.perStock, out);
    }
    // The shared cash is printed only for a whole-market run, after the rows of its results.
    if (!e.m_testRange.m_singleStock)
        out += "cash\t" + Number(ExchCash) + "\n";
    // If the result file cannot be written, the rows already in out stay there and the status
    // reports an input error.
    if (!o.saveResult.empty() && e.WriteResultFile(o.saveResult.c_str()) != 0)
        return fail(o.saveResult + ": cannot be written");
    return kExitOk;
}

}  // namespace

std::string UsageText()
{
    return "usage: trade-test [OPTIONS] --bars FILE.csv [--bars FILE.csv ...] FORMULA\n"
           "  Tests FORMULA (UTF-8) as a trading system over the bar files (one stock each,\n"
           "  named by its 6-character code) and prints results, trades, stocks and statistics.\n"
           "  --name NAME  --type indicator|condition|system|colour\n"
           "  --param NAME=VALUE:MIN:MAX:STEP       a formula parameter (repeatable)\n"
           "  --settings FILE  load a settings file first; --save-settings FILE  write one\n"
           "  --start YYYYMMDD --end YYYYMMDD  --whole-market --max-held N --max-buy N\n"
           "  --capital X --fee X --exclude-forced-close\n"
           "  --line NAME --op CODE --v1 TEXT --v2 TEXT      the buy condition\n"
           "  --money MODE[:VALUE] --repeat MODE[:PERCENT] --ignore N\n"
           "  --target N --take-profit P --stop-loss P --fall-back BARS:P --sideways BARS:P\n"
           "  --opt NAME[:FROM:TO:STEP]  optimise a parameter; --combinations lists them\n"
           "  --best C  only the best result by criterion C; --per-stock  statistics per stock\n"
           "  --save-result FILE  write the result file (.exh)\n"
           "  Exit status: 0 done, 1 usage or input error, 2 compile errors, 3 engine failure.\n";
}

int RunTradeTest(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    Options options;
    std::string error;
    // A bad command line is answered with the reason and the usage text in err, while help that
    // was asked for goes to out with status 0.
    if (!ParseArguments(args, options, error)) {
        err += "trade-test: " + error + "\n" + UsageText();
        return kExitInput;
    }
    if (options.help) {
        out += UsageText();
        return kExitOk;
    }
    try {
        return Execute(options, out, err);
    } catch (CException* e) {
        char message[256] = {0};
        // The message has to be copied out before Delete() releases the exception. It is in code
        // page 936 and is converted like the tool's other texts.
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        err += std::string("trade-test: ") + Cp936ToUtf8(message) + "\n";
    } catch (const std::exception& x) {
        err += std::string("trade-test: ") + x.what() + "\n";
    }
    // Reached after either handler: an exception counts as an engine failure.
    return kExitEngine;
}

}  // namespace trade_test
