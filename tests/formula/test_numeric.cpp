// Integer powers and integer dates.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>

#include "formula/NumericUtil.h"

namespace {

time_t LocalTime(int year, int month, int day, int hour, int minute)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = 0;
    return mktime(&t);
}

int ThisYear()
{
    const time_t now = time(nullptr);
    return localtime(&now)->tm_year + 1900;
}

TEST(PowIntTest, SquaresItsWayToTheResult)
{
    struct Case {
        double x;
        int32_t n;
        double expected;
    } cases[] = {
        {2.0, -2, 0.25}, {7.5, 0, 1.0},   {0.0, 0, 1.0},     {3.0, 5, 243.0}, {2.0, 10, 1024.0},
        {-2.0, 3, -8.0}, {0.5, -3, 8.0},  {1.0, INT_MAX, 1.0}, {-1.0, INT_MAX, -1.0},
        {1.0, INT_MIN, 1.0}, {-1.0, INT_MIN, 1.0}, {2.0, INT_MIN, 0.0},
        {2.0, 1023, std::ldexp(1.0, 1023)}, {0.5, 1074, std::ldexp(1.0, -1074)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PowInt(c.x, c.n), c.expected) << c.x << "^" << c.n;
    EXPECT_TRUE(std::isinf(PowInt(2.0, INT_MAX)));
    EXPECT_TRUE(std::isinf(PowInt(0.0, -1)));
}

TEST(IntDateToTimeTest, ReadsTheThreeDateForms)
{
    const int year = ThisYear();
    struct Case {
        int32_t value;
        time_t expected;
    } cases[] = {
        {20240315, LocalTime(2024, 3, 15, 0, 0)},       // YYYYMMDD
        {19000101, LocalTime(1900, 1, 1, 0, 0)},        // the smallest year of that form
        {3151030, LocalTime(year, 3, 15, 10, 30)},      // MMDDhhmm, this year
        {12312359, LocalTime(year, 12, 31, 23, 59)},
        {1003151030, LocalTime(2000, 3, 15, 10, 30)},   // YYMMDDhhmm from 1990
        {203151030, LocalTime(1992, 3, 15, 10, 30)},    // nine characters
        {20240231, LocalTime(2024, 3, 2, 0, 0)},        // past the month's end: normalised
    };
    for (const Case& c : cases) {
        const time_t got = IntDateToTime(c.value);
        if (c.value == 3151030 || c.value == 12312359) {
            // The current year may change during the test at midnight of New Year's Eve.
            const int later = ThisYear();
            if (later != year)
                continue;
        }
        EXPECT_EQ(got, c.expected) << c.value;
    }
}

TEST(IntDateToTimeTest, RejectsImpossibleMoments)
{
    const int32_t cases[] = {
        20241315,   // month 13
        20240300,   // day 0
        20240332,   // day 32
        3151060,    // minute 60
        3152430,    // hour 24
        151030,     // month 0 (MMDDhhmm with no month)
        1013151030, // YYMMDDhhmm with month 13
        0, -1, -20240315, INT_MIN, INT_MAX,
    };
    for (int32_t v : cases)
        EXPECT_EQ(IntDateToTime(v), static_cast<time_t>(-1)) << v;
}

}  // namespace
