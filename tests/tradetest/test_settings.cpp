// Settings blocks, the settings file and the parameter-set arithmetic.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ExchTestSupport.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "tests/core/TempFile.h"

namespace {

// The value is allocated with new. A step of 0 means SetStep is not called, so the value keeps the
// step its constructor gave it. EntriesFromParameters deletes its values itself; the other tests
// hand them to AddParameter.
CNumericValue* Param(double value, double lo, double hi, double step = 0)
{
    auto* v = new CNumericValue;
    v->SetValue(value);
    v->SetMin(lo);
    v->SetMax(hi);
    if (step != 0)
        v->SetStep(step);
    return v;
}

// The braces zero the fields not set here, so the name is empty and only the range matters to the
// tests that use this.
CExchParamEntry Entry(double from, double to, double step)
{
    CExchParamEntry e{};
    e.m_from = from;
    e.m_to = to;
    e.m_step = step;
    return e;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream closes when the function returns, so an engine created on
// the next line reads the new bytes.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Pins the values an engine has when no settings file supplies any. FillEveryField picks values
// that differ from these, so a change here may weaken the round-trip test.
TEST(ExchSettings, ANewEngineWithoutFileHasTheDefaults)
{
    // Declared before the engine, so it is destroyed after it and still exists while the engine's
    // destructor runs.
    FakeHost host;
    CExchCalcMain e;
    EXPECT_EQ(e.m_header.m_period, 6);
    EXPECT_EQ(e.m_header.m_exactExRights, 1);
    EXPECT_EQ(e.m_header.m_formula, nullptr);
    const CExchTestRange& t = e.m_testRange;
    EXPECT_EQ(t.m_singleStock, 1);
    EXPECT_EQ(t.m_maxHeld, 30);
    EXPECT_EQ(t.m_buyAll, 1);
    EXPECT_EQ(t.m_maxBuyPerBar, 10);
    EXPECT_EQ(t.m_randomPick, 1);
    EXPECT_EQ(t.m_descending, 0);
    EXPECT_EQ(t.m_capital, 100000.0);
    const CExchMoneyRule& m = e.m_moneyRule;
    EXPECT_EQ(m.m_buyCompare.m_nOperator, 0);
    EXPECT_STREQ(m.m_buyCompare.m_strValue1.Get(), "5");
    EXPECT_STREQ(m.m_buyCompare.m_strValue2.Get(), "5");
    EXPECT_EQ(m.m_moneyMode, 0);
    EXPECT_EQ(m.m_moneyValue, 30.0f);
    EXPECT_EQ(m.m_repeatMode, 0);
    EXPECT_EQ(m.m_repeatPercent, 50.0f);
    EXPECT_EQ(m.m_ignoreRepeats, 0);
    EXPECT_EQ(m.m_ignoreBars, 10);
    const CExchCloseRule& c = e.m_closeRule;
    EXPECT_EQ(c.m_targetOn, 1);
    EXPECT_EQ(c.m_targetBars, 20.0f);
    // One sum checks four switches: it is 0 only if all of them are off, as long as the flags hold
    // 0 or 1.
    EXPECT_EQ(c.m_takeProfitOn + c.m_stopLossOn + c.m_fallBackOn + c.m_sidewaysOn, 0);
    EXPECT_EQ(c.m_takeProfitPercent, 10.0f);
    EXPECT_EQ(c.m_stopLossPercent, 4.0f);
    EXPECT_EQ(c.m_fallBackPercent, 4);
    EXPECT_EQ(c.m_fallBackBars, 10);
    EXPECT_EQ(c.m_sidewaysPercent, 4);
    EXPECT_EQ(c.m_sidewaysBars, 20);
    EXPECT_EQ(ExchFeeRate, 0.0035);
    EXPECT_FALSE(e.m_paramSet.IsValid());
}

// The type field of a block decides where it is copied, and taking a block also updates the
// globals the calculation uses. The return value says whether the type is known, not whether the
// block was stored.
TEST(ExchSettings, BlocksAreTakenByTypeOnlyWhileAccepted)
{
    FakeHost host;
    CExchCalcMain e;
    CExchTestRange range;
    range.m_capital = 5000;
    EXPECT_EQ(e.SetSettingBlock(&range), 1);
    // The capital of the block reaches both the initial capital and the cash, so a new range block
    // also restarts the cash.
    EXPECT_EQ(ExchInitialCapital, 5000);
    EXPECT_EQ(ExchCash, 5000);
    CExchMoneyRule money;
    // The global has the opposite sense of the field: excluding forced closes turns counting off,
    // and the next block turns it on again.
    money.m_excludeForcedClose = 1;
    e.SetSettingBlock(&money);
    EXPECT_EQ(ExchCountForcedClose, 0);
    money.m_excludeForcedClose = 0;
    e.SetSettingBlock(&money);
    EXPECT_EQ(ExchCountForcedClose, 1);

    CExchCloseRule other;
    // A close rule object with a foreign type number is refused with 0. The C++ type of the object
    // does not help, and the engine's rule keeps its default of 20 bars.
    other.m_nType = 6;
    other.m_targetBars = 3;
    EXPECT_EQ(e.SetSettingBlock(&other), 0);
    EXPECT_EQ(e.m_closeRule.m_targetBars, 20.0f);

    // While blocks are not accepted, a known block and even a null pointer still return 1, but
    // nothing is copied: the target stays at 20 and not 3.
    e.AcceptBlocks(false);
    other.m_nType = kExchBlockCloseRule;
    EXPECT_EQ(e.SetSettingBlock(&other), 1);
    EXPECT_EQ(e.m_closeRule.m_targetBars, 20.0f);
    EXPECT_EQ(e.SetSettingBlock(nullptr), 1);
}

// With a single stock the limit is 1. Otherwise it is the smaller of the per-bar setting and the
// number of listed stocks, raised to 1 if it falls below.
TEST(ExchSettings, BuyLimitIsAtLeastOne)
{
    FakeHost host;
    CExchCalcMain e;
    EXPECT_EQ(e.GetBuyLimit(), 1);
    // Leaves single-stock mode, in which the setting of 10 had no effect.
    e.m_testRange.m_singleStock = 0;
    EXPECT_EQ(e.GetBuyLimit(), 10);  // empty list: the setting itself
    // Three stocks against a setting of 10 give a limit of 3; settings of 0 and -4 are then lifted
    // to 1.
    FakeStock a("600000"), b("600001"), c("600002");
    e.m_testRange.m_stocks.Add(a.info);
    e.m_testRange.m_stocks.Add(b.info);
    e.m_testRange.m_stocks.Add(c.info);
    EXPECT_EQ(e.GetBuyLimit(), 3);
    e.m_testRange.m_maxBuyPerBar = 0;
    EXPECT_EQ(e.GetBuyLimit(), 1);
    e.m_testRange.m_maxBuyPerBar = -4;
    EXPECT_EQ(e.GetBuyLimit(), 1);
}

TEST(ExchParamSet, ValueCounts)
{
    // The count is the number of whole steps that fit in the range, plus one. From 1 to 10 by 4
    // gives 1, 5 and 9, so 3; the end itself need not be hit. A step of 0 counts like a step of 1,
    // so 0 to 4 gives 5, while a negative step gives a single value.
    struct Case {
        double from, to, step;
        int count;
    } cases[] = {
        {1, 3, 1, 3}, {10, 20, 5, 3}, {0, 4, 0, 5}, {1, 10, 4, 3}, {5, 5, 1, 1},
        {5, 1, 1, 1},        // a range below 0 still counts one value
        {0, 1e12, 1e-3, INT_MAX},  // saturates
        {0, 10, -1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Entry(c.from, c.to, c.step).GetValueCount(), c.count) << c.from << ".." << c.to << "/" << c.step;
}

// A combination number is split into one digit per flagged entry, with the last entry changing
// fastest. Both entries here have 3 values, so there are 9 combinations. Number 5 is 1 * 3 + 2,
// which takes the second value of the first entry, 2, and the third of the second, 20.
TEST(ExchParamSet, CombinationsDecodeAsMixedRadix)
{
    CExchParamSet set;
    ASSERT_EQ(set.Allocate(2), 1);
    set.m_entries[0] = Entry(1, 3, 1);
    set.m_entries[1] = Entry(10, 20, 5);
    set.m_flags[0] = set.m_flags[1] = 'y';
    // The test sets the count itself, after filling the entries and flags.
    set.m_count = 2;
    EXPECT_EQ(set.GetCombinationCount(), 9);
    // ApplyCombination writes into the values of a result, so room for one value per entry is made
    // first.
    CExchResult r;
    r.AllocValues(2);
    struct Case {
        int k;
        double a, b;
    } cases[] = {{0, 1, 10}, {1, 1, 15}, {5, 2, 20}, {8, 3, 20}};
    for (const Case& c : cases) {
        ASSERT_EQ(set.ApplyCombination(c.k, &r), 1);
        EXPECT_EQ(r.m_values[0], c.a) << c.k;
        EXPECT_EQ(r.m_values[1], c.b) << c.k;
    }
    // Valid numbers run from 0 to 8; the count itself and negative numbers are refused with 0.
    EXPECT_EQ(set.ApplyCombination(9, &r), 0);
    EXPECT_EQ(set.ApplyCombination(-1, &r), 0);
}

TEST(ExchParamSet, OnlyFlaggedEntriesChange)
{
    CExchParamSet set;
    ASSERT_EQ(set.Allocate(3), 1);
    for (int i = 0; i < 3; ++i)
        set.m_entries[i] = Entry(1, 4, 1);
    set.m_flags[0] = 'n';
    set.m_flags[1] = 'y';
    set.m_flags[2] = 'n';
    set.m_count = 3;
    EXPECT_EQ(set.GetOptimisedCount(), 1);
    // Translates a position among the flagged entries into an index in the whole set. Only entry 1
    // is flagged, so position 0 gives 1 and position 1 gives -1.
    EXPECT_EQ(set.GetOptimisedIndex(0), 1);
    EXPECT_EQ(set.GetOptimisedIndex(1), -1);
    CExchResult r;
    r.AllocValues(3);
    // Values no combination of 1 to 4 could produce, so a write to an unflagged slot would show.
    r.m_values[0] = 7;
    r.m_values[2] = 9;
    // Combination 1 is the second value of the only flagged entry, 1 + 1 * 1 = 2.
    ASSERT_EQ(set.ApplyCombination(1, &r), 1);
    EXPECT_EQ(r.m_values[0], 7);
    EXPECT_EQ(r.m_values[1], 2);
    EXPECT_EQ(r.m_values[2], 9);
    // With nothing flagged the count is 0, not the 1 that an empty product would give. Callers can
    // tell from it that there is nothing to optimise.
    set.m_flags[1] = 'n';
    EXPECT_EQ(set.GetCombinationCount(), 0);
}

// Each entry has 100001 values. Two of them already give about 1e10 combinations, beyond an int,
// so the product has to stop at INT_MAX instead of wrapping to a small or negative number.
TEST(ExchParamSet, CombinationCountSaturates)
{
    CExchParamSet set;
    ASSERT_EQ(set.Allocate(3), 1);
    for (int i = 0; i < 3; ++i) {
        set.m_entries[i] = Entry(0, 100000, 1);
        set.m_flags[i] = 'y';
    }
    set.m_count = 3;
    EXPECT_EQ(set.GetCombinationCount(), INT_MAX);
}

// Without optimising, the entry takes over the parameter's range. With it, a wide range shrinks to
// the value plus and minus 5 with step 1, cut at the parameter's limits: 3 in 2 to 100 would give
// -2 to 8 and becomes 2 to 8. The range 1 to 6 is only 5 wide, so it stays whole, and its missing
// step becomes the range, 5.
TEST(ExchParamSet, EntriesFromParameters)
{
    struct Case {
        CNumericValue* param;
        int optimise;
        double from, to, step;
    } cases[] = {
        {Param(12, 2, 100, 0), 0, 2, 100, 98},   // no step: the whole range
        {Param(12, 2, 100, 2), 0, 2, 100, 2},
        {Param(3, 3, 3), 0, 3, 3, 1},             // no range
        {Param(12, 2, 100), 1, 7, 17, 1},         // narrowed around the value
        {Param(3, 2, 100), 1, 2, 8, 1},
        {Param(4, 1, 6), 1, 1, 6, 5},             // a range of 5 keeps its own step rule
    };
    for (Case& c : cases) {
        CExchParamEntry e{};
        e.InitFromParam("N", c.param, c.optimise);
        EXPECT_EQ(e.m_from, c.from);
        EXPECT_EQ(e.m_to, c.to);
        EXPECT_EQ(e.m_step, c.step);
        // These parameters belong to no formula, so the test frees them itself.
        delete c.param;
    }
    // A null parameter is allowed and the name is still copied. An 80-letter name is cut to 63
    // characters and stays terminated, since the check reads it as a C string.
    CExchParamEntry e{};
    const std::string longName(80, 'A');
    e.InitFromParam(longName.c_str(), nullptr, 0);
    EXPECT_EQ(std::string(e.m_name), longName.substr(0, 63));
}

// Numbers are printed without trailing zeros. In the optimise text a dash stands for each flagged
// parameter, because its value differs between combinations. Asking for a result that does not
// exist falls back to the formula's own values, even with flags set.
TEST(ExchParamSet, TextsOfTheFormulaParameters)
{
    FakeHost host;
    CExchCalcMain e;
    EXPECT_EQ(std::string(e.GetParamText()), "");
    CExpression f;
    f.SetName("MA");
    f.SetType(1);
    e.SetFormula(&f);
    EXPECT_EQ(std::string(e.GetParamText()), "");  // no parameter map
    f.AddParameter("N1", Param(5, 1, 100));
    f.AddParameter("N2", Param(10.5, 1, 100));
    f.AddParameter("N3", Param(20.25, 1, 100));
    EXPECT_EQ(std::string(e.GetParamText()), "(5,10.5,20.25)");
    // With 0 as the second argument nothing is flagged, so there are no combinations and the
    // optimise text equals the plain one.
    ASSERT_EQ(e.InitParamSet(&f, 0), 1);
    EXPECT_EQ(e.m_paramSet.GetCombinationCount(), 0);
    EXPECT_EQ(std::string(e.GetOptimizeText(true, 0)), "(5,10.5,20.25)");
    e.m_paramSet.m_flags[1] = 'y';
    EXPECT_EQ(std::string(e.GetOptimizeText(true, 0)), "(5,-,20.25)");
    e.m_paramSet.m_flags[0] = 'y';
    e.m_paramSet.m_flags[1] = 'n';
    e.m_paramSet.m_flags[2] = 'y';
    EXPECT_EQ(std::string(e.GetOptimizeText(true, 0)), "(-,10.5,-)");
    EXPECT_EQ(std::string(e.GetOptimizeText(false, 3)), "(5,10.5,20.25)");  // no such result

    // A result without values gives a fixed text meaning no parameters, where an engine without a
    // formula gives an empty string.
    CExchResult r;
    EXPECT_EQ(std::string(r.GetParamText()), "无参数");
    r.AllocValues(2);
    r.m_values[0] = 100;
    r.m_values[1] = 0.5;
    EXPECT_EQ(std::string(r.GetParamText()), "(100,0.5)");
}

// A formula whose parameter map exists but is empty gives "()", while one that never had a map
// gives an empty text.
TEST(ExchParamSet, FormulaWithoutParameters)
{
    FakeHost host;
    CExchCalcMain e;
    CExpression f;
    f.SetName("X");
    // Adding a parameter and removing it again is how the test gets an empty map; a new formula
    // has none.
    f.AddParameter("N", Param(1, 1, 2));
    CObject* removed = nullptr;
    ASSERT_TRUE(f.GetParamMap()->Lookup("N", removed));
    f.GetParamMap()->RemoveAndDelete("N");
    e.SetFormula(&f);
    EXPECT_EQ(std::string(e.GetParamText()), "()");
    EXPECT_EQ(e.m_paramSet.GetCombinationCount(), 0);
}

// --- the settings file ---

class SettingsFile : public ::testing::Test {
protected:
    // Members are destroyed in reverse order after TearDown, and the engines, being locals of the
    // test bodies, are gone before that.
    FakeHost host;
    TempFile file{"exchsetting.cfg"};
    // Released by TearDown together with its entries, so no test deletes it.
    CExprNameMap* sharedMap = new CExprNameMap;
    // The global maps as they were before SetUp, taken while the fixture is constructed so that
    // TearDown can put them back.
    CExprNameMap* saved[3] = {GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap()};
    // Points at the formula held by the value in sharedMap; do not delete it through this pointer.
    CExpression* formula = nullptr;
    // The stocks the host knows. Codes read from the file have to lead back to these objects.
    FakeStock a{"600036", 0x1101, "ZSYH"}, b{"000002", 0x1201};

    void SetUp() override
    {
        host.settingPath = file.path();
        host.stocks = {&a, &b};
        // Only the expression map is replaced; the variable and function maps stay the original
        // ones.
        SetSharedNameMaps(sharedMap, saved[1], saved[2]);
        auto* value = new CExpValue;
        formula = new CExpression;
        // Name and type are set before GetKey is called below, because the key depends on the
        // type: a formula stored under one type is not found under another.
        formula->SetName("TEST");
        formula->SetType(4);
        formula->AddParameter("N", Param(5, 1, 20));
        value->SetData(formula);
        sharedMap->SetAt(formula->GetKey(), value);
    }
    // The globals are restored before the map is freed, so they do not point at released memory
    // between tests.
    void TearDown() override
    {
        SetSharedNameMaps(saved[0], saved[1], saved[2]);
        CExprNameMap::RemoveAll(sharedMap, TRUE);
    }

    // Gives the settings values other than their defaults, so a field lost in the file shows up as
    // its default. The ASSERT near the end leaves only this function when it fails; the calling
    // test goes on without the fee and dates being set.
    void FillEveryField(CExchCalcMain& e)
    {
        e.m_header.m_formula = formula;
        e.m_header.m_period = 7;
        e.m_header.m_exactExRights = 0;
        CExchTestRange& t = e.m_testRange;
        t.m_singleStock = 0;
        t.m_maxHeld = 3;
        t.m_buyAll = 0;
        t.m_maxBuyPerBar = 2;
        t.m_randomPick = 0;
        t.m_descending = 1;
        t.m_sortCondition.m_strFormula.Set(CString("MACD"));
        t.m_sortCondition.m_nType = 1;
        t.m_capital = 12345.5;
        t.m_stocks.Add(a.info);
        // A null between two real stocks shows that it is dropped without ending the list.
        t.m_stocks.Add(nullptr);
        t.m_stocks.Add(b.info);
        CExchMoneyRule& m = e.m_moneyRule;
        m.m_days = 250;
        m.m_excludeForcedClose = 1;
        m.m_buyLine = "ENTERLONG";
        m.m_buyCompare.m_nOperator = 9;
        m.m_buyCompare.m_strValue1.Set(CString("EXITLONG"));
        m.m_buyCompare.m_strValue2.Set(CString(""));
        m.m_moneyMode = 3;
        m.m_moneyValue = 250.5f;
        m.m_repeatMode = 2;
        m.m_repeatPercent = 25.0f;
        m.m_ignoreRepeats = 1;
        m.m_ignoreBars = 4;
        CExchCloseRule& c = e.m_closeRule;
        c.m_targetOn = 0;
        c.m_takeProfitOn = c.m_stopLossOn = c.m_fallBackOn = c.m_sidewaysOn = 1;
        c.m_targetBars = 7.5f;
        c.m_takeProfitPercent = 11;
        c.m_stopLossPercent = 3;
        c.m_fallBackPercent = 6;
        c.m_sidewaysPercent = 2;
        c.m_fallBackBars = 8;
        c.m_sidewaysBars = 9;
        // The 1 asks for optimising, so N = 5 within 1 to 20 becomes the range 1 to 10, with 0 cut
        // to the limit 1, and is flagged.
        ASSERT_EQ(e.InitParamSet(formula, 1), 1);
        // The fee and the dates are globals and not members of the engine, but they travel in the
        // same file.
        ExchFeeRate = 0.002;
        ExchStartDate = 20200102;
        ExchEndDate = 20201231;
    }
};

TEST_F(SettingsFile, RoundTripGivesBackEveryField)
{
    {
        CExchCalcMain e;
        FillEveryField(e);
    }  // written on destruction
    FakeHost::Reset();
    CExchCalcMain e;
    // The same object, not a copy: the file only leads to the formula, which is found again in the
    // shared map.
    EXPECT_EQ(e.m_header.m_formula, formula);
    EXPECT_EQ(e.m_header.m_period, 7);
    EXPECT_EQ(e.m_header.m_exactExRights, 0);
    const CExchTestRange& t = e.m_testRange;
    EXPECT_EQ(t.m_singleStock, 0);
    EXPECT_EQ(t.m_maxHeld, 3);
    EXPECT_EQ(t.m_buyAll, 0);
    EXPECT_EQ(t.m_maxBuyPerBar, 2);
    EXPECT_EQ(t.m_randomPick, 0);
    EXPECT_EQ(t.m_descending, 1);
    EXPECT_STREQ(t.m_sortCondition.m_strFormula.Get(), "MACD");
    EXPECT_EQ(t.m_capital, 12345.5);
    ASSERT_EQ(t.m_stocks.GetSize(), 2);  // the null entry is left out
    // Comparing pointers shows that each stored stock was matched to the host's own record, in the
    // original order.
    EXPECT_EQ(t.m_stocks[0], a.info);
    EXPECT_EQ(t.m_stocks[1], b.info);
    const CExchMoneyRule& m = e.m_moneyRule;
    EXPECT_EQ(m.m_days, 250);
    EXPECT_EQ(m.m_excludeForcedClose, 1);
    EXPECT_STREQ(m.m_buyLine, "ENTERLONG");
    EXPECT_EQ(m.m_buyCompare.m_nOperator, 9);
    EXPECT_STREQ(m.m_buyCompare.m_strValue1.Get(), "EXITLONG");
    EXPECT_STREQ(m.m_buyCompare.m_strValue2.Get(), "");
    EXPECT_EQ(m.m_moneyMode, 3);
    EXPECT_EQ(m.m_moneyValue, 250.5f);
    EXPECT_EQ(m.m_repeatMode, 2);
    EXPECT_EQ(m.m_repeatPercent, 25.0f);
    EXPECT_EQ(m.m_ignoreRepeats, 1);
    EXPECT_EQ(m.m_ignoreBars, 4);
    const CExchCloseRule& c = e.m_closeRule;
    EXPECT_EQ(c.m_targetOn, 0);
    EXPECT_EQ(c.m_takeProfitOn + c.m_stopLossOn + c.m_fallBackOn + c.m_sidewaysOn, 4);
    EXPECT_EQ(c.m_targetBars, 7.5f);
    EXPECT_EQ(c.m_takeProfitPercent, 11.0f);
    EXPECT_EQ(c.m_stopLossPercent, 3.0f);
    EXPECT_EQ(c.m_fallBackPercent, 6);
    EXPECT_EQ(c.m_sidewaysPercent, 2);
    EXPECT_EQ(c.m_fallBackBars, 8);
    EXPECT_EQ(c.m_sidewaysBars, 9);
    ASSERT_TRUE(e.m_paramSet.IsValid());
    EXPECT_EQ(e.m_paramSet.m_count, 1);
    EXPECT_STREQ(e.m_paramSet.m_entries[0].m_name, "N");
    EXPECT_EQ(e.m_paramSet.m_entries[0].m_from, 1);
    EXPECT_EQ(e.m_paramSet.m_entries[0].m_to, 10);
    EXPECT_EQ(e.m_paramSet.m_flags[0], 'y');
    EXPECT_EQ(ExchFeeRate, 0.002);
    EXPECT_EQ(ExchStartDate, 20200102);
    EXPECT_EQ(ExchEndDate, 20201231);
    // An explicit read of a good file reports 1; MissingFileLeavesDefaults shows the 0 for a file
    // that is not there.
    EXPECT_EQ(e.ReadSetting(), 1);
}

TEST_F(SettingsFile, FormulaGoneOrOfAnotherTypeLeavesNoFormula)
{
    {
        CExchCalcMain e;
        e.m_header.m_formula = formula;
    }
    formula->SetType(1);  // the map still holds it under the key of type 4
    // Takes the entry out under its old key, so the lookup by the next engine finds nothing. The
    // fixture's formula pointer is not used after this.
    sharedMap->RemoveAndDeleteFormula("TEST", 4);
    CExchCalcMain e;
    EXPECT_EQ(e.m_header.m_formula, nullptr);
}

TEST_F(SettingsFile, DamagedAndTruncatedFilesKeepWhatWasWhole)
{
    {
        CExchCalcMain e;
        FillEveryField(e);
    }
    const std::string good = ReadAll(file.path());
    ASSERT_GT(good.size(), 60u);
    // Every cut: reading never fails hard, a block is taken whole or not
    // at all, and the engine keeps defaults for the rest.
    for (size_t cut = 0; cut < good.size(); cut += 3) {
        // The first 0, 3, 6 and so on bytes of the good file. The full length is not reached, so
        // each round reads an incomplete file.
        WriteAll(file.path(), good.substr(0, cut));
        // Set again in each round because the end of the round clears it.
        host.settingPath = file.path();
        FakeHost::Reset();
        host.log.clear();
        CExchCalcMain e;
        e.AcceptBlocks(true);
        const CExchMoneyRule& m = e.m_moneyRule;
        // The default 0 or the stored 250, nothing between: a partly read block must not reach the
        // engine.
        EXPECT_TRUE(m.m_days == 0 || m.m_days == 250) << cut;
        // The start date must arrive together with the money rule or not at all.
        EXPECT_TRUE((m.m_days == 0) == (ExchStartDate == 0)) << cut;
        EXPECT_FALSE(host.log.empty()) << cut;
        e.m_header.m_formula = nullptr;  // keep the file as it is on destruction
        // An empty path keeps the destructor from writing over the shortened file.
        host.settingPath.clear();
    }
    host.settingPath = file.path();
    // A count far beyond the file's bytes is refused before anything is
    // allocated: the parameter set's count is the first word of the last
    // block, n entries of 25 bytes at least.
    std::string damaged = good;
    // The set holds the single parameter N, so the tail is 36 bytes: two words, an entry of 26
    // bytes (2 for the name, 24 for three doubles) and 2 more. Another parameter or a longer name
    // in the fixture moves this offset.
    const size_t paramAt = good.size() - (4 + 4 + (1 + 1 + 24) + 2);
    // The top byte of a little-endian word. The count 1 becomes 0x7F000001, or 2130706433, which
    // is still positive, so a test for negative counts alone would not stop it.
    damaged[paramAt + 3] = 0x7F;
    WriteAll(file.path(), damaged);
    FakeHost::Reset();
    CExchCalcMain e;
    // The blocks before the damaged one are kept.
    EXPECT_EQ(e.m_moneyRule.m_days, 250);
    EXPECT_FALSE(e.m_paramSet.IsValid());
    host.settingPath.clear();
}

TEST_F(SettingsFile, AReadOnlyFileIsRead)
{
    {
        CExchCalcMain e;
        FillEveryField(e);
    }
    // Reading must not ask for write access, or the open would fail here.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    FakeHost::Reset();
    {
        CExchCalcMain e;
        EXPECT_EQ(e.m_moneyRule.m_days, 250);
        EXPECT_EQ(e.ReadSetting(), 1);
    }
    // Makes the file writable again before the fixture cleans up.
    chmod(file.c_str(), 0644);
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFile)
{
    {
        CExchCalcMain e;
        FillEveryField(e);
    }
    const std::string good = ReadAll(file.path());
    // Uses the existing file as if it were a folder, so the new path cannot be opened whatever the
    // user's rights are.
    host.settingPath = file.path() + "/no/such/folder/exchsetting.cfg";
    {
        CExchCalcMain e;
        EXPECT_EQ(e.WriteSetting(), 0);
        EXPECT_FALSE(host.log.empty());
    }
    // Compared after the engine is gone, so its write on destruction is covered as well as the
    // explicit one.
    EXPECT_EQ(ReadAll(file.path()), good);
}

TEST_F(SettingsFile, MissingFileLeavesDefaults)
{
    CExchCalcMain e;
    EXPECT_EQ(e.ReadSetting(), 0);
    EXPECT_EQ(e.m_moneyRule.m_ignoreBars, 10);
    // Keeps the destructor from creating the file.
    host.settingPath.clear();
}

TEST_F(SettingsFile, BuyLineFollowsTheFormulasLastDrawnLine)
{
    CExchMoneyRule m;
    // An operator other than 0, so the reset by ResetForFormula can be seen.
    m.m_buyCompare.m_nOperator = 4;
    m.ResetForFormula(nullptr, CString(kExchDefaultLine));
    EXPECT_STREQ(m.m_buyLine, kExchDefaultLine);
    EXPECT_EQ(m.m_buyCompare.m_nOperator, 0);
    // Not compiled: the default line.
    m.ResetForFormula(formula, CString(kExchDefaultLine));
    EXPECT_STREQ(m.m_buyLine, kExchDefaultLine);
    host.settingPath.clear();
}

}  // namespace
