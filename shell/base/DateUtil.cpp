/*
 * Turns packed decimal dates into time values through the C library's local time. MakeDateTime
 * splits the digits itself but passes zero and negative values to WeekdaysBack as a count of
 * weekdays. Both report a failed conversion as 0, in place of the -1 that FromLocal returns.
 * DaysFromCivil stands apart and uses neither the clock nor the time zone.
 */
#include "shell/base/DateUtil.h"

#include <ctime>

namespace {

constexpr int64_t kDaySeconds = 86400;

bool ToLocal(int64_t t, std::tm& out)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    // Catches values that do not fit a narrower time_t.
    if (static_cast<int64_t>(tt) != t)
        return false;
#ifdef _WIN32
    return localtime_s(&out, &tt) == 0;
#else
    return localtime_r(&tt, &out) != nullptr;
#endif
}

// Local time to a time value; -1 when the system cannot convert it.
int64_t FromLocal(int year, int month, int day, int hour, int minute)
{
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 0;
    // Lets the library decide whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

int CurrentYear()
{
    std::tm t = {};
    return ToLocal(static_cast<int64_t>(std::time(nullptr)), t) ? t.tm_year + 1900 : 1970;
}

}  // namespace

int64_t WeekdaysBack(int nCount, int nDate)
{
    int64_t t;
    if (nDate == 0) {
        t = static_cast<int64_t>(std::time(nullptr));
    } else {
        t = FromLocal(nDate / 10000, nDate / 100 % 100, nDate % 100, 0, 0);
        if (t == -1)
            return 0;
    }
    std::tm start = {};
    if (!ToLocal(t, start))
        return 0;
    // Days are stepped back by whole days; the weekday follows by arithmetic
    // (the system's answer for every step would cost a call per day and
    // fails before 1970, which would never end the walk).
    int weekday = start.tm_wday;  // 0 Sunday .. 6 Saturday
    const auto isWorkday = [](int w) { return w >= 1 && w <= 5; };
    // Widened before negation, because the lowest int has no positive counterpart.
    int64_t count = nCount < 0 ? -static_cast<int64_t>(nCount) : nCount;
    if (count == 0) {
        while (!isWorkday(weekday)) {
            t -= kDaySeconds;
            weekday = (weekday + 6) % 7;
        }
        return t;
    }
    while (count > 0) {
        t -= kDaySeconds;
        // Adding 6 modulo 7 is one day back without going negative. From a Monday with count 1 the
        // walk passes Sunday and Saturday and stops on Friday, three days earlier.
        weekday = (weekday + 6) % 7;
        if (isWorkday(weekday))
            --count;
    }
    return t;
}

int64_t MakeDateTime(int nValue, int nBase)
{
    // The remainder keeps its sign, so negative counts survive.
    const int value = nValue % 100000000;
    const int base = nBase % 100000000;
    if (value <= 0)
        return WeekdaysBack(-value, base);
    const int head = value / 10000;
    const int rest = value % 10000;
    int year, month, day, hour = 0, minute = 0;
    // 3151430 splits into 315 and 1430, that is 15 March, 14:30.
    if (head < 1970) {
        year = CurrentYear();
        month = head / 100;
        day = head % 100;
        hour = rest / 100;
        minute = rest % 100;
    } else if (head <= 2037) {
        year = head;
        month = rest / 100;
        day = rest % 100;
    } else {
        year = 2037;
        month = 1;
        day = 1;
        hour = rest / 100;
        minute = rest % 100;
    }
    // This checks ranges, not the length of the month: 20230230 passes and mktime carries it over
    // to 2 March.
    if (day < 1 || day > 31)
        day = 1;
    if (month < 1 || month > 12)
        month = 1;
    const int64_t t = FromLocal(year, month, day, hour, minute);
    return t == -1 ? 0 : t;
}

int64_t DaysFromCivil(int y, int m, int d) noexcept
{
    // Years are counted from March, which puts the leap day last. 1 January 1970 becomes year 1969
    // with era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
