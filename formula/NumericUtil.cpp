/*
 * Raises a double to an integer power by repeated squaring, and unpacks dates written as decimal
 * integers into local time through the C library.
 */
#include "formula/NumericUtil.h"

#include <cstdio>

double PowInt(double x, int32_t n) noexcept
{
    // |INT32_MIN| does not fit in int32_t, so the exponent is taken unsigned.
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0;
    double base = x;
    // Each set bit of the exponent multiplies in the matching square: for n = 13, binary 1101, the
    // result collects x, x^4 and x^8.
    while (m) {
        if (m & 1u)
            result *= base;
        m >>= 1;
        if (m)
            base *= base;
    }
    return n < 0 ? 1.0 / result : result;
}

static int CurrentLocalYear() noexcept
{
    const time_t now = time(nullptr);
    struct tm local;
#ifdef _WIN32
    const struct tm* p = localtime(&now);  // per-thread buffer in the C runtime
    if (!p)
        return 1970;
    local = *p;
#else
    if (!localtime_r(&now, &local))
        return 1970;
#endif
    return local.tm_year + 1900;
}

time_t IntDateToTime(int32_t value) noexcept
{
    char text[16];
    const int len = std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    int year, month, day, hour = 0, minute = 0;
    if (len > 8) {
        // 506151430 is 15 June 1995, 14:30. The int32_t range ends this form in 2011.
        year = value / 100000000 + 1990;
        month = (value % 100000000) / 10000 / 100;
        day = (value % 100000000) / 10000 % 100;
        hour = value % 10000 / 100;
        minute = value % 100;
    } else {
        const int32_t q = value / 10000;
        // Month and day give at most 1231, so a valid MMDDhhmm never reaches 1900: 3151430 has q =
        // 315, which is 15 March, 14:30.
        if (q >= 1900) {
            year = q;
            month = value % 10000 / 100;
            day = value % 100;
        } else {
            year = CurrentLocalYear();
            month = q / 100;
            day = q % 100;
            hour = value % 10000 / 100;
            minute = value % 100;
        }
    }
    // mktime would carry month 13 or hour 24 over instead of failing, so ranges are checked first.
    // Negative values also end here, as their month is below 1.
    if (day < 1 || day > 31 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return static_cast<time_t>(-1);
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 0;
    t.tm_isdst = 0;
    return mktime(&t);
}
