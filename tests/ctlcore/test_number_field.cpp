/*
 * Checks the rules of a numeric edit field: which characters and texts it takes, how values are
 * rounded and printed, and how stepping and range limits act on them. Values are passed in and
 * results compared directly, without a control. Several tests look for negative zero, which would
 * otherwise print with a sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shell/ctlcore/NumberField.h"

namespace {

using namespace numfield;

std::string Str(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

TEST(NumberField, TakesDigitsStopsSignsAndBackspaceOnly)
{
    for (unsigned c : {48u, 53u, 57u, 46u, 45u, 43u, 8u})  // 0 5 9 . - + backspace
        EXPECT_TRUE(IsAcceptedChar(c)) << c;
    for (unsigned c : {97u, 69u, 32u, 44u, 13u, 9u, 0x16u, 0xB0u})  // a E blank , Enter Tab Ctrl+V high byte
        EXPECT_FALSE(IsAcceptedChar(c)) << c;
}

TEST(NumberField, NumberTexts)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},       {"12", true},    {"-3.5", true}, {"+7", true},  {".5", true},
        {"-", true},      {"5.", true},    {"1.2.3", false}, {"1-2", false}, {"--1", false},
        {"+-1", false},   {"1+", false},   {"a1", false},  {" 1", false},  {"1..", false},
        // Only the stops after the first character are counted.
        {"..5", true},    {"..5.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumberText(c.text), c.valid) << c.text;
}

TEST(NumberField, ValuesPrintWithoutTrailingZerosAndZeroPrintsAsZero)
{
    const struct {
        double x;
        int decimals;
        const char* shown;
    } cases[] = {
        {2.5, 3, "2.5"},       {12, 3, "12"},          {0, 3, "0"},          {-0.0, 3, "0"},
        {-0.0004, 3, "0"},     {0.0004, 3, "0"},       {0.00049, 3, "0.001"},  // rounded at the fourth decimal
        {-2.5, 3, "-2.5"},     {0.5, 3, "0.5"},        {1.23456, 3, "1.235"}, {100, 0, "100"},
        {10, 0, "10"},         {7.25, 1, "7.3"},       {-1, 3, "-1"},        {1e-17, 3, "0"},
    };
    // Rounding goes in two steps: 0.00049 becomes 0.0005 and then 0.001, while 0.0004 goes to 0.
    // Zeros are trimmed only behind a decimal point, so 100 and 10 keep theirs.
    for (const auto& c : cases)
        EXPECT_EQ(Str(FormatValue(c.x, c.decimals)), c.shown) << c.x << " at " << c.decimals;

    EXPECT_EQ(Str(FormatParamValue(0)), "0");
    EXPECT_EQ(Str(FormatParamValue(-0.0001)), "0");
    EXPECT_EQ(Str(FormatParamValue(26.8)), "26.8");
    EXPECT_EQ(Str(FormatParamValue(12)), "12");
    EXPECT_EQ(ParamValueOf(2.34567), 2.346);
    // -0.0 equals 0.0 in a comparison, so the sign bit has to be tested itself.
    EXPECT_FALSE(std::signbit(ParamValueOf(-0.0001)));
}

TEST(NumberField, RangesClampOrWrapAndStepsNeverGiveANegativeZero)
{
    EXPECT_EQ(CheckRange(-1, 0, 100), -1);
    EXPECT_EQ(CheckRange(0, 0, 100), 0);
    EXPECT_EQ(CheckRange(100, 0, 100), 0);
    EXPECT_EQ(CheckRange(100.5, 0, 100), 1);
    // Wrapping jumps to the opposite limit and ignores the overshoot: 101 gives 0, not 1.
    EXPECT_EQ(WrapOrClamp(101, 0, 100, true), 0);
    EXPECT_EQ(WrapOrClamp(-1, 0, 100, true), 100);
    EXPECT_EQ(WrapOrClamp(101, 0, 100, false), 100);
    EXPECT_EQ(WrapOrClamp(-1, 0, 100, false), 0);
    EXPECT_EQ(WrapOrClamp(50, 0, 100, true), 50);

    const double zero = StepValue(-1, 1, 1.0);
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));
    EXPECT_FALSE(std::signbit(StepValue(-0.0, 0, 1.0)));
    EXPECT_EQ(StepValue(5, 10, 1.0), 15);
    // The count is multiplied by the step before it is added: 5 + (-10 * 0.5) = 0.
    EXPECT_EQ(StepValue(5, -10, 0.5), 0);
    EXPECT_EQ(StepValue(1.5, -1, 0.5), 1);
}

TEST(NumberField, SpinPositionAndRange)
{
    EXPECT_TRUE(SpinPositionNeedsReset(1, 1));
    EXPECT_TRUE(SpinPositionNeedsReset(0, 1));
    EXPECT_FALSE(SpinPositionNeedsReset(2, 1));
    EXPECT_FALSE(SpinPositionNeedsReset(998, 1));
    EXPECT_TRUE(SpinPositionNeedsReset(999, 1));
    EXPECT_FALSE(SpinPositionNeedsReset(500, -1));
    EXPECT_TRUE(SpinPositionNeedsReset(1001, -1));
    // The spin range reaches one beyond each limit, so 0 to 100 becomes -1 to 101, and is then
    // held within 16-bit signed values.
    EXPECT_EQ(SpinRangeLow(0), -1);
    EXPECT_EQ(SpinRangeHigh(100), 101);
    EXPECT_EQ(SpinRangeLow(1.5), 0);
    EXPECT_EQ(SpinRangeHigh(1e9), 32767);
    EXPECT_EQ(SpinRangeLow(-1e9), -32768);
}

}  // namespace
