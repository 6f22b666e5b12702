// Date helpers of the selection and alarm dialogs. Time values are seconds
// since 1 January 1970, UTC; dates are read in local time.
#pragma once

#include <cstdint>

// The weekday (Monday to Friday) nCount weekdays before nDate (YYYYMMDD at
// local midnight; 0: now), the start day not counted; with nCount 0 the
// latest weekday on or before it. The sign of nCount is ignored. 0 when the
// date cannot be converted.
int64_t WeekdaysBack(int nCount, int nDate);

// A time from a settings value (both numbers taken modulo 100,000,000):
// 0 or below: WeekdaysBack(-value, base); YYYYMMDD from 1970 to 2037: that
// day at midnight; a value whose first four digits are below 1970: MMDDhhmm
// of the current year; a year after 2037: 1 January 2037 at the hour and
// minute of the last four digits. Day and month out of range become 1.
// 0 when the time cannot be converted.
int64_t MakeDateTime(int nValue, int nBase);

// Days since 1 January 1970 of a day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int y, int m, int d) noexcept;
