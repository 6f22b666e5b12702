// Settings values to times, and stepping back over weekdays.
#include <gtest/gtest.h>

#include <ctime>

#include "shell/base/DateUtil.h"

namespace {

// Checks how one integer becomes a local time: a positive value is read by its digits, while zero
// or less counts weekdays back from a base date. Expected values are built with mktime in the
// machine's own time zone, with the daylight-saving flag left to the library, so the tests hold in
// any zone. Forms that carry no year are compared with the current one.
int64_t Local(int year, int month, int day, int hour = 0, int minute = 0)
{
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

int ThisYear()
{
    const std::time_t now = std::time(nullptr);
    return std::localtime(&now)->tm_year + 1900;
}

TEST(MakeDateTime, ValuesByTheirForm)
{
    // The first four digits decide the form. 12251530 would be year 1225, so it is read as 25
    // December, 15:30. 20501231 lies past 2037, so only its last four digits are used, as 12:31.
    // 1230 stands for 00001230, whose month 0 and day 0 both become 1.
    const int y = ThisYear();
    struct Case {
        const char* what;
        int value;
        int64_t expected;
    } cases[] = {
        {"a day date at midnight", 20240315, Local(2024, 3, 15)},
        {"the first allowed year", 19700102, Local(1970, 1, 2)},
        {"the last allowed year", 20371231, Local(2037, 12, 31)},
        {"MMDDhhmm of the current year", 12251530, Local(y, 12, 25, 15, 30)},
        {"after 2037: 1 January 2037 at hhmm", 20501231, Local(2037, 1, 1, 12, 31)},
        {"month 13 and day 40 become 1", 20111340, Local(2011, 1, 1)},
        {"day 0 becomes 1", 20240500, Local(2024, 5, 1)},
        {"digits above eight are dropped", 120240315, Local(2024, 3, 15)},
        {"a small value: 1 January, hh:mm", 1230, Local(y, 1, 1, 12, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDateTime(c.value, 0), c.expected) << c.what;
}

TEST(MakeDateTime, ZeroAndBelowStepBackOverWeekdays)
{
    // 2024-03-18 is a Monday, 2024-03-16 a Saturday.
    struct Case {
        const char* what;
        // Weekends are skipped, not counted: -3 from Monday the 18th passes the 15th and 14th and
        // ends on the 13th. With 0 a weekday stays and a weekend day moves back to Friday.
        int value, base;
        int64_t expected;
    } cases[] = {
        {"three weekdays before a Monday", -3, 20240318, Local(2024, 3, 13)},
        {"one weekday before a Monday", -1, 20240318, Local(2024, 3, 15)},
        {"a Monday itself", 0, 20240318, Local(2024, 3, 18)},
        {"a Saturday goes to Friday", 0, 20240316, Local(2024, 3, 15)},
        {"a Sunday goes to Friday", 0, 20240317, Local(2024, 3, 15)},
        {"five weekdays: the week before", -5, 20240320, Local(2024, 3, 13)},
        {"the base is taken modulo 10^8", -1, 120240318, Local(2024, 3, 15)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDateTime(c.value, c.base), c.expected) << c.what;
}

// The long walk covers 20000 weekdays, or 4000 weeks, which is 28000 calendar days. It therefore
// ends far before 1970, where a negative time is a valid result and not an error.
TEST(WeekdaysBack, CountSignIsIgnoredAndNowIsAWeekday)
{
    EXPECT_EQ(WeekdaysBack(-2, 20240318), WeekdaysBack(2, 20240318));
    EXPECT_EQ(WeekdaysBack(2, 20240318), Local(2024, 3, 14));
    std::tm t = {};
    const std::time_t now = static_cast<std::time_t>(WeekdaysBack(0, 0));
    t = *std::localtime(&now);
    EXPECT_GE(t.tm_wday, 1);
    EXPECT_LE(t.tm_wday, 5);
    // A long walk ends, before 1970 as well.
    EXPECT_LT(WeekdaysBack(20000, 19800101), Local(1980, 1, 1) - 20000LL * 86400);
}

}  // namespace
