// The rules of the number fields: which typed characters they take, which
// texts count as numbers, how a value is printed, kept in its range and
// stepped. The edit and spin windows only wire these to their messages.
#pragma once

#include "framework/core/CString.h"

namespace numfield {

// Decimals of a new field.
constexpr int kDefaultDecimals = 3;

// Characters the field processes: digits, backspace, '.', '-' and '+'.
bool IsAcceptedChar(unsigned int nChar) noexcept;

// The empty text, or a first character that is a digit, '.', '-' or '+',
// no later '-' or '+', and at most one '.' after the first character.
bool IsNumberText(const char* text) noexcept;

// The value shown with nDecimals decimals (fixed notation, rounded half up
// at the first dropped decimal), trailing zeros and a trailing stop removed.
// A value that prints as zero shows "0", never an empty text or "-0".
CString FormatValue(double x, int nDecimals);
// A parameter's value as a field takes it: three decimals, trailing zeros
// removed, zero as "0".
CString FormatParamValue(double x);
// The value a parameter stores: the field's value printed with three
// decimals and read back; zero is stored as +0.
double ParamValueOf(double x);

// -1 below the minimum, 1 above the maximum, else 0.
int CheckRange(double x, double dMin, double dMax) noexcept;
// A value beyond one end: the other end with wrap-around, else the nearer end.
double WrapOrClamp(double x, double dMin, double dMax, bool bWrap) noexcept;
// value + delta x step; a sum of zero is exactly +0.
double StepValue(double value, int nDelta, double step) noexcept;

// Whether an up-down position must be put back to the middle (500) before a
// step: when it is not above the delta or not below 1000 - delta.
bool SpinPositionNeedsReset(int nPos, int nDelta) noexcept;
constexpr int kSpinMiddle = 500;
// The up-down's 16-bit range for a field's range: the integer parts of
// minimum - 1 and maximum + 1, kept within 16 bits.
short SpinRangeLow(double dMin) noexcept;
short SpinRangeHigh(double dMax) noexcept;

}  // namespace numfield
