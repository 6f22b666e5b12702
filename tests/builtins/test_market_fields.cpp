// The market fields and the date and time names over a small fixture of
// bars: the series they give, the bars they give per bar, the day and
// intraday date forms, and the calls that have no data.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "builtins/MarketFields.h"
#include "test_market_fields_fixture.h"

using namespace markettest;

namespace {

using Doubles = std::vector<double>;

// Runs each field and date routine in two modes, over the whole series and for a single bar, and
// compares the two where both apply. The formulas carry no data source of their own, so the values
// come from the default one, which SetBars fills and the fixture registers. Whole-series results
// are lent by the source rather than copied, and the context has to release them without freeing
// them. What a date number means depends on the flags passed to SetBars, so the same number gives
// different months or hours under different flags.
struct Routine {
    const char* name;
    BuiltinCallback pfn;
};

// The order does not matter, but a routine added here is also run through the borrowing, per-bar
// and no-data tests, whose series lookup treats anything it does not recognise as NETVALUE.
const Routine kFields[] = {
    {"OPEN", BuiltinOpen}, {"HIGH", BuiltinHigh},     {"LOW", BuiltinLow},          {"CLOSE", BuiltinClose},
    {"VOL", BuiltinVol},   {"AMOUNT", BuiltinAmount}, {"NETVALUE", BuiltinNetValue},
};
const Routine kDates[] = {
    {"DATE", BuiltinDate},       {"YEAR", BuiltinYear}, {"MONTH", BuiltinMonth},   {"DAY", BuiltinDay},
    {"WEEKDAY", BuiltinWeekday}, {"HOUR", BuiltinHour}, {"MINUTE", BuiltinMinute}, {"TIME", BuiltinTime},
};

// Adds the per-bar call, which bypasses the compiler, and a check that holds the whole-series and
// per-bar answers of a date name against the same expected values.
class MarketFieldsTest : public MarketTest {
protected:
    // One routine called directly for one bar: its value, with the error
    // word and the context checked.
    double AtBar(BuiltinCallback pfn, int bar)
    {
        CExpression f;
        // This mode makes the routine answer for context.bar alone, so the value must come back in
        // result and the context must stay without a series.
        CalcContext context(static_cast<int>(kCalcOneBar));
        context.bar = bar;
        SeriesValue result;
        // Starting from -1 and finding -1 afterwards shows that the call reports no other error
        // word.
        int error = -1;
        SeriesValue* p = pfn(&result, &f, nullptr, &context, &error);
        EXPECT_EQ(p, &result);
        EXPECT_EQ(error, -1);
        EXPECT_EQ(result.attachment, nullptr);
        EXPECT_FALSE(HoldsSeries(&context));
        return result.value;
    }

    // Every date name over the whole series and per bar.
    void CheckDates(const std::vector<std::pair<const char*, Doubles>>& expected)
    {
        for (const auto& [name, values] : expected) {
            const formulatest::Result r = Calc(name);
            ASSERT_TRUE(r.series) << name;
            EXPECT_TRUE(SameValues(r.values, values)) << name;
            // The expected rows hold names only, so the routine is looked up in kDates; a name
            // missing there stops the check instead of calling a null pointer.
            BuiltinCallback pfn = nullptr;
            for (const Routine& d : kDates)
                if (std::string(d.name) == name)
                    pfn = d.pfn;
            ASSERT_NE(pfn, nullptr) << name;
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_TRUE(formulatest::SameNumber(AtBar(pfn, static_cast<int>(i)), values[i]))
                    << name << " bar " << i;
        }
    }
};

TEST_F(MarketFieldsTest, FieldsGiveTheSourcesSeries)
{
    // Prices are stored in hundredths and net values in thousandths: a close of 1050 reads as 10.5
    // and a net value of 2500 as 2.5. A net value of 0 counts as missing. The second bar has no
    // prices but keeps its volume and amount, so a gap in one field does not spread to the others.
    SetBars({Bar(20240102, 1050, 150, 7000, 0), Bar(20240103, kNoField, 99, 7010, 2500),
             Bar(20240104, 1100, 250, kNoField, 1)});
    const std::vector<std::pair<const char*, Doubles>> cases = {
        {"OPEN", {10.4, ND, 10.9}},        {"O", {10.4, ND, 10.9}},
        {"开盘价", {10.4, ND, 10.9}},      {"HIGH", {10.7, ND, 11.2}},
        {"H", {10.7, ND, 11.2}},           {"最高价", {10.7, ND, 11.2}},
        {"LOW", {10.2, ND, 10.7}},         {"L", {10.2, ND, 10.7}},
        {"最低价", {10.2, ND, 10.7}},      {"CLOSE", {10.5, ND, 11.0}},
        {"C", {10.5, ND, 11.0}},           {"收盘价", {10.5, ND, 11.0}},
        {"VOL", {150, 99, 250}},           {"V", {150, 99, 250}},
        {"成交量", {150, 99, 250}},        {"AMOUNT", {7000, 7010, ND}},
        {"成交额", {7000, 7010, ND}},      {"NETVALUE", {ND, 2.5, 0.001}},
    };
    for (const auto& [expr, values] : cases) {
        const formulatest::Result r = Calc(expr);
        ASSERT_TRUE(r.series) << expr;
        EXPECT_TRUE(SameValues(r.values, values)) << expr;
    }
}

TEST_F(MarketFieldsTest, TheWholeSeriesIsBorrowedNotCopied)
{
    SetBars({Bar(20240102, 1000), Bar(20240103, 1100)});
    for (const Routine& field : kFields) {
        CExpression f;
        CalcContext context(0);
        SeriesValue result;
        int error = -1;
        // Taken before the call and compared after the release, so a copy made at any point in
        // between would raise the count.
        const int allocated = Counts().allocs[kAllocKindSeries];
        field.pfn(&result, &f, nullptr, &context, &error);
        EXPECT_EQ(result.value, kSeries) << field.name;
        EXPECT_EQ(error, -1) << field.name;
        EXPECT_TRUE(context.TestFlag(kCalcBorrowedData)) << field.name;
        EXPECT_EQ(context.count, 2) << field.name;
        // The context must point at the source's own array, not at equal values elsewhere.
        EXPECT_EQ(context.data, m_source.GetSeries(field.pfn == BuiltinOpen     ? kSeriesOpen
                                                   : field.pfn == BuiltinHigh   ? kSeriesHigh
                                                   : field.pfn == BuiltinLow    ? kSeriesLow
                                                   : field.pfn == BuiltinClose  ? kSeriesClose
                                                   : field.pfn == BuiltinVol    ? kSeriesVolume
                                                   : field.pfn == BuiltinAmount ? kSeriesAmount
                                                                                : kSeriesNetValue))
            << field.name;
        // Because of the borrowed flag, this lets go of the pointer without freeing the array,
        // which still belongs to the source.
        context.ReleaseSeries();
        EXPECT_EQ(Counts().allocs[kAllocKindSeries], allocated) << field.name;
    }
    // Released by the context, the source's series is intact.
    EXPECT_EQ(m_source.GetSeries(kSeriesClose)[1].value, 11.0);
}

TEST_F(MarketFieldsTest, PerBarEveryNameReadsOneBarAndNothingOutside)
{
    SetBars({Bar(20050315, 1000), Bar(20050316, 1100)});
    for (const Routine& field : kFields) {
        if (field.pfn == BuiltinNetValue)
            continue;  // no net values in these bars
        EXPECT_NE(AtBar(field.pfn, 0), ND) << field.name;
        EXPECT_NE(AtBar(field.pfn, 1), ND) << field.name;
    }
    EXPECT_EQ(AtBar(BuiltinClose, 1), 11.0);
    EXPECT_EQ(AtBar(BuiltinDate, 1), 20050316);
    // One past the end, one before the start and both integer extremes: the bar number has to be
    // checked on both sides before it is used as an index.
    for (const int bar : {2, -1, INT_MAX, INT_MIN}) {
        for (const Routine& r : kFields)
            EXPECT_EQ(AtBar(r.pfn, bar), ND) << r.name << " bar " << bar;
        for (const Routine& r : kDates)
            EXPECT_EQ(AtBar(r.pfn, bar), ND) << r.name << " bar " << bar;
    }
}

TEST_F(MarketFieldsTest, DayBars)
{
    // 15 March 2005 was a Tuesday; the second bar has no date, the third a
    // date that is no day; the last one is negative (remainders keep its sign).
    SetBars({Bar(20050315, 1000), Bar(kNoField, 1000), Bar(20051345, 1000), Bar(-20050315, 1000)});
    // The parts are split off by division, without a calendar check: 20051345 gives month 13 and
    // day 45. Only WEEKDAY needs a real date and has no value there or for the negative one. The
    // time names are 0 for a bar that has a date and ND for one without.
    CheckDates({
        {"DATE", {20050315, ND, 20051345, -20050315}},
        {"YEAR", {2005, ND, 2005, -2005}},
        {"MONTH", {3, ND, 13, -3}},
        {"DAY", {15, ND, 45, -15}},
        {"WEEKDAY", {2, ND, ND, ND}},
        {"HOUR", {0, ND, 0, 0}},
        {"MINUTE", {0, ND, 0, 0}},
        {"TIME", {0, ND, 0, 0}},
    });
}

TEST_F(MarketFieldsTest, IntradayBars)
{
    // 15 March, 10:30, and the last minute of a year.
    SetBars({Bar(3151030, 1000), Bar(kNoField, 1000), Bar(12312359, 1000)}, kSourceIntradayBars);
    // An intraday date is month, day, hour and minute, two digits each: 3151030 splits into 3, 15,
    // 10 and 30. TIME keeps the last six digits, so the day stays in it and the result is 151030.
    // The names that belong to the day form, DAY among them, give 0.
    CheckDates({
        {"DATE", {0, ND, 0}},
        {"YEAR", {0, ND, 0}},
        {"MONTH", {3, ND, 12}},
        {"DAY", {0, ND, 0}},
        {"WEEKDAY", {0, ND, 0}},
        {"HOUR", {10, ND, 23}},
        {"MINUTE", {30, ND, 59}},
        {"TIME", {151030, ND, 312359}},
    });
}

TEST_F(MarketFieldsTest, BothFormsGiveMonthTheIntradayOne)
{
    // With both flags set, 20050315 is read in two ways. DATE, YEAR, DAY and WEEKDAY use the day
    // form, while MONTH takes 20050315 / 1000000 = 20. HOUR, MINUTE and TIME cut 3, 15 and 50315
    // from the same digits.
    SetBars({Bar(20050315, 1000)}, kSourceDayBars | kSourceIntradayBars);
    CheckDates({
        {"DATE", {20050315}},
        {"YEAR", {2005}},
        {"MONTH", {20}},
        {"DAY", {15}},
        {"WEEKDAY", {2}},
        {"HOUR", {3}},
        {"MINUTE", {15}},
        {"TIME", {50315}},
    });
}

TEST_F(MarketFieldsTest, WithoutADateFormEveryBarIsZero)
{
    // With no form flag, the whole series is 0 even at the bar without a date. The per-bar path
    // checks for a missing date first and answers ND there.
    SetBars({Bar(20050315, 1000), Bar(kNoField, 1000)}, 0);
    for (const Routine& r : kDates) {
        const formulatest::Result whole = Calc(r.name);
        ASSERT_TRUE(whole.series) << r.name;
        EXPECT_TRUE(SameValues(whole.values, {0, 0})) << r.name;
        EXPECT_EQ(AtBar(r.pfn, 0), 0) << r.name;
        EXPECT_EQ(AtBar(r.pfn, 1), ND) << r.name;  // per bar a bar without date has none
    }
}

TEST_F(MarketFieldsTest, WithoutBarsOrSourceEveryNameHasNoData)
{
    SetBars({});
    // The first pass has a source without bars, the second has no source; both must look the same
    // to the caller.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& table : {std::vector<Routine>(std::begin(kFields), std::end(kFields)),
                                  std::vector<Routine>(std::begin(kDates), std::end(kDates))}) {
            for (const Routine& r : table) {
                EXPECT_EQ(AtBar(r.pfn, 0), ND) << r.name;
                // The whole series: no-data, and the context keeps what it held.
                CExpression f;
                CalcContext context(0);
                // Gives the context a series of its own beforehand, so that a routine that
                // releases or replaces it before finding that it has no data would be noticed.
                context.AllocSeries(3, 7.0);
                SeriesValue* pBefore = context.data;
                SeriesValue result;
                int error = -1;
                r.pfn(&result, &f, nullptr, &context, &error);
                EXPECT_EQ(result.value, ND) << r.name;
                EXPECT_EQ(error, -1) << r.name;
                EXPECT_EQ(context.data, pBefore) << r.name;
                EXPECT_EQ(context.count, 3) << r.name;
                EXPECT_FALSE(context.TestFlag(kCalcBorrowedData)) << r.name;
            }
        }
        SetDefaultDataSource(nullptr, 0);  // the second pass: no data source at all
    }
}

TEST_F(MarketFieldsTest, FormulasOverTheFields)
{
    SetBars({Bar(20050315, 1000), Bar(20050316, 1100), Bar(20050317, 1200)});
    // Each open lies 0.1 below its close, so the first term is 1 at each bar and is added to the
    // days 15, 16 and 17.
    const formulatest::Result r = Calc("(C - O) * 10 + DAY");
    ASSERT_TRUE(r.series);
    EXPECT_TRUE(SameValues(r.values, {16, 17, 18}));
    EXPECT_TRUE(SameValues(Calc("CLOSE").values, Calc("C").values));
}

}  // namespace
