// The period dialog's rules: masks of checks and back, names to bits, the
// default-period list of a mask and what it selects after a refill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/PeriodRules.h"

namespace {

using namespace periodrules;

std::vector<std::string> Strings(const std::vector<CString>& names)
{
    std::vector<std::string> out;
    for (const CString& n : names)
        out.emplace_back(n.GetString());
    return out;
}

TEST(PeriodRules, ChecksAndMasksAreTheTablesBits)
{
    int checks[kPeriodCount] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(MaskOfChecks(checks), 1 | 8 | 64 | 512);
    int back[kPeriodCount] = {};
    ChecksOfMask(0xFFFF, back);  // bits outside the table are ignored
    EXPECT_EQ(MaskOfChecks(back), 1023);
    ChecksOfMask(2 | 256, back);
    EXPECT_EQ(back[1], 1);
    EXPECT_EQ(back[8], 1);
    EXPECT_EQ(back[6], 0);
    const int ids[kPeriodCount] = {1452, 1453, 1454, 1455, 1456, 1457, 1458, 1459, 1460, 1461};
    for (int i = 0; i < kPeriodCount; ++i) {
        EXPECT_EQ(Periods()[i].nCheckId, ids[i]);
        EXPECT_EQ(Periods()[i].bit, 1 << i);
    }
}

TEST(PeriodRules, NamesGiveTheirBitsAfterTrimmingAndUnknownNamesNone)
{
    EXPECT_EQ(PeriodOfName("日线"), 64);
    EXPECT_EQ(PeriodOfName("  多日线 "), 512);
    EXPECT_EQ(PeriodOfName("分笔成交"), 1);
    EXPECT_EQ(PeriodOfName("日"), 0);
    EXPECT_EQ(PeriodOfName(""), 0);
    EXPECT_EQ(PeriodOfName(nullptr), 0);
    EXPECT_STREQ(NameOfPeriod(128), "周线");
    EXPECT_EQ(NameOfPeriod(3), nullptr);
}

TEST(PeriodRules, TheListHoldsThePeriodsLeftAndKeepsTheSelectionByPrefix)
{
    EXPECT_EQ(Strings(DefaultNames(0)).size(), 10u);
    const std::vector<std::string> left = Strings(DefaultNames(2 | 64 | 512));
    const std::vector<std::string> expected = {"分笔成交", "5分钟线", "15分钟线", "30分钟线", "60分钟线",
                                               "周线",     "月线"};
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(DefaultNames(1023).empty());

    const std::vector<CString> names = DefaultNames(2);  // no 1-minute period
    EXPECT_EQ(SelectAfterRefill(names, "15分钟线"), 2);
    EXPECT_EQ(SelectAfterRefill(names, " 周线 "), 6);
    EXPECT_EQ(SelectAfterRefill(names, "1分钟线"), -1);  // disabled now; "15分钟线" is no match
    EXPECT_EQ(SelectAfterRefill(names, ""), 5);           // nothing kept: the day
    EXPECT_EQ(SelectAfterRefill(DefaultNames(64), nullptr), -1);
    EXPECT_EQ(SelectAfterRefill(DefaultNames(1023), "日线"), -1);
}

}  // namespace
