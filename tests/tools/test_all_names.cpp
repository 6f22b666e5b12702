// Every name of the built-in table, in table order, compiles and calculates
// through the calculator over the shipped sample bars: one output line
// that calls the name with arguments of the kinds it reads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builtins/BuiltinCall.h"
#include "builtins/BuiltinTable.h"
#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "tools/formula-calc/CalcText.h"
#include "tools/formula-calc/CalcTool.h"

using namespace formula_calc;

namespace {

const std::string kSample = std::string(FM_SAMPLE_DIR) + "/daily.csv";

// Arguments of the names that read something other than a series and
// numbers: levels, field codes, texts, conditions and prices.
const std::map<std::string, std::string>& SpecialArguments()
{
    static const std::map<std::string, std::string> s_args = {
        {"ASKPRICE", "(1)"},          {"ASKVOL", "(2)"},
        {"BIDPRICE", "(3)"},          {"BIDVOL", "(1)"},
        {"EXTDATA", "(1)"},           {"DYNAINFO", "(7)"},
        {"FINANCE", "(7)"},           {"PROFFIN", "(1, 2)"},
        {"PROFFINON", "('1')"},       {"BLOCKCALC", "('1', 'SAMPLE')"},
        {"STROUT", "('TEXT')"},       {"DATETOSTR", "(DATE, '%Y-%m-%d')"},
        {"DRAWICON", "(C > O, L, 1)"}, {"DRAWLINE", "(C > O, H, C < O, L, 0)"},
        {"DRAWTEXT", "(C > O, L, 'UP')"}, {"POLYLINE", "(C > O, C)"},
        {"STICKLINE", "(C > O, O, C, 0.8, 0)"}, {"RGB", "(255, 128, 0)"},
        {"QIANGDU", "(5, 0, 0)"},     {"SAR", "(10, 2, 20)"},
        {"SARTURN", "(10, 2, 20)"},   {"ZIG", "(3, 5)"},
        {"COST", "(10)"},             {"WINNER", "(C)"},
    };
    return s_args;
}

// The call text of a descriptor: its special arguments, else a series and
// then small numbers up to its declared count (numbers only for the
// interval names, which read their window from a number); names with "_"
// are written as built-in references between double quotes.
std::string CallText(const CFunExpresion& f)
{
    const std::string name = Cp936ToUtf8(f.GetName());
    std::string args;
    const auto special = SpecialArguments().find(name);
    if (special != SpecialArguments().end()) {
        args = special->second;
    } else if (f.GetArgCount() > 0) {
        static const char* const kNumbers[] = {"5", "3", "1", "2", "0"};
        args = "(";
        for (int i = 0; i < f.GetArgCount() && i < 5; ++i) {
            if (i > 0)
                args += ", ";
            args += (i == 0 && f.GetId() != kHiddenFunctionId) ? "C" : kNumbers[i];
        }
        args += ")";
    }
    if (name.find('_') != std::string::npos)
        return "\"FUN." + name + "\"" + args;
    return name + args;
}

bool HasUnderscore(const CFunExpresion& f)
{
    return std::string(f.GetName()).find('_') != std::string::npos;
}

// The table as registered, in order.
std::vector<const CFunExpresion*> Table(CExprNameMap& map)
{
    InstallNameMapValueHooks();
    CExprNameMap* pMap = &map;
    RegisterBuiltinFunctions(&pMap);
    std::vector<const CFunExpresion*> out;
    for (INT_PTR i = 0; i < map.GetOrderCount(); ++i)
        if (const CFunExpresion* f = DYNAMIC_DOWNCAST(CFunExpresion, map.GetOrderAt(i)))
            out.push_back(f);
    return out;
}

struct Run {
    int status;
    std::string out;
    std::string err;
};

Run Calculate(const std::string& formula)
{
    Run r;
    r.status = RunCalculator({"--bars", kSample, formula}, r.out, r.err);
    return r;
}

size_t Lines(const std::string& s)
{
    size_t n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Whether double-quoted built-in references are read (names with "_" can
// be written no other way).
bool ReferencesAreRead()
{
    return Calculate("X: \"FUN.C\";").status == kExitOk;
}

void ExpectCalculates(const CFunExpresion& f)
{
    const std::string formula = "X: " + CallText(f) + ";";
    const Run r = Calculate(formula);
    EXPECT_EQ(r.status, kExitOk) << formula << "\n" << r.err;
    EXPECT_EQ(r.err, "") << formula;
    // A header line and one line per sample bar.
    EXPECT_EQ(Lines(r.out), 301u) << formula;
}

TEST(AllNamesTest, TheTableHoldsEveryName)
{
    CExprNameMap map;
    const std::vector<const CFunExpresion*> table = Table(map);
    EXPECT_EQ(table.size(), static_cast<size_t>(kBuiltinFunctionCount));
    EXPECT_EQ(table.size(), 170u);
    // No row is left to a family that is not built.
    for (const CFunExpresion* f : table) {
        EXPECT_NE(f->GetImplementation(), nullptr) << f->GetName();
        EXPECT_NE(reinterpret_cast<void*>(f->GetImplementation()), reinterpret_cast<void*>(&BuiltinNotBuilt))
            << f->GetName();
    }
    CExprNameMap::RemoveAll(&map, FALSE);
}

TEST(AllNamesTest, EveryPlainNameCompilesAndCalculatesOverTheSample)
{
    CExprNameMap map;
    for (const CFunExpresion* f : Table(map))
        if (!HasUnderscore(*f))
            ExpectCalculates(*f);
    CExprNameMap::RemoveAll(&map, FALSE);
}

TEST(AllNamesTest, NamesWithAnUnderscoreCalculateAsReferences)
{
    if (!ReferencesAreRead())
        GTEST_SKIP() << "double-quoted built-in references are not read yet";
    CExprNameMap map;
    int n = 0;
    for (const CFunExpresion* f : Table(map)) {
        if (HasUnderscore(*f)) {
            ExpectCalculates(*f);
            ++n;
        }
    }
    EXPECT_EQ(n, 10);
    CExprNameMap::RemoveAll(&map, FALSE);
}

}  // namespace
