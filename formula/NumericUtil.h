// Numeric helpers of the built-ins.
#pragma once

#include <cstdint>
#include <ctime>

// x to the integer power n by squaring (at most 32 steps for any n); a
// negative n gives 1 / x^|n|, n = 0 gives 1.
double PowInt(double x, int32_t n) noexcept;

// An integer date as local calendar time, or -1 when it is no valid moment.
// More than eight printed characters: YYMMDDhhmm with the year counted from
// 1990. Otherwise YYYYMMDD when value / 10000 >= 1900, else MMDDhhmm in the
// current year. Seconds are 0 and daylight saving time is taken as not in
// effect; mktime moves a day past the month's end into the next month.
time_t IntDateToTime(int32_t value) noexcept;
