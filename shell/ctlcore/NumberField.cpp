/*
 * Holds the number fields' rules as functions without state: filtering typed text, printing
 * values, and limiting and stepping them. Both printing functions end in Shorten, which settles
 * how zero looks. The stored and stepped values are likewise freed of a negative zero.
 */
#include "shell/ctlcore/NumberField.h"

#include <cmath>
#include <cstdlib>

#include "formula/TextUtil.h"

namespace numfield {

bool IsAcceptedChar(unsigned int nChar) noexcept
{
    return (nChar >= '0' && nChar <= '9') || nChar == 8 || nChar == '.' || nChar == '-' || nChar == '+';
}

bool IsNumberText(const char* text) noexcept
{
    if (!text || !*text)
        return true;
    const char c = text[0];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'))
        return false;
    int nStops = 0;
    for (const char* p = text + 1; *p; ++p) {
        if (*p == '-' || *p == '+')
            return false;
        if (*p == '.' && ++nStops > 1)
            return false;
    }
    return true;
}

namespace {

// The printed number without trailing zeros; a text whose value is zero
// ("", "-0", "-") becomes "0".
CString Shorten(const CString& printed)
{
    CString s = FormatNumberText(printed);
    if (s.IsEmpty() || std::atof(s) == 0.0)
        s = "0";
    return s;
}

}  // namespace

CString FormatValue(double x, int nDecimals)
{
    if (nDecimals < 0)
        nDecimals = 0;
    if (nDecimals > 15)
        nDecimals = 15;
    CString printed;
    // Half a unit of the first dropped decimal is added before printing, so a tie stored slightly
    // too low in binary still rounds up. With three decimals 0.00005 is added, and 1.2345 prints
    // as 1.235.
    printed.Format("%0.*f", nDecimals, x + 0.5 / std::pow(10.0, nDecimals + 1));
    return Shorten(printed);
}

CString FormatParamValue(double x)
{
    CString printed;
    printed.Format("%.3f", x);
    return Shorten(printed);
}

double ParamValueOf(double x)
{
    CString printed;
    printed.Format("%.3f", x);
    const double d = std::atof(printed);
    // Negative zero compares equal to 0.0, so this test replaces it too.
    return d == 0.0 ? 0.0 : d;
}

int CheckRange(double x, double dMin, double dMax) noexcept
{
    if (x < dMin)
        return -1;
    if (x > dMax)
        return 1;
    return 0;
}

double WrapOrClamp(double x, double dMin, double dMax, bool bWrap) noexcept
{
    // Wrapping goes to the other end itself and drops the overshoot: in 0 to 10, both 11 and 15
    // become 0. A value equal to an end stays.
    if (x > dMax)
        return bWrap ? dMin : dMax;
    if (x < dMin)
        return bWrap ? dMax : dMin;
    return x;
}

double StepValue(double value, int nDelta, double step) noexcept
{
    const double sum = value + nDelta * step;
    return sum == 0.0 ? 0.0 : sum;
}

bool SpinPositionNeedsReset(int nPos, int nDelta) noexcept
{
    return nPos <= nDelta || nPos >= 1000 - nDelta;
}

namespace {

short To16(double d) noexcept
{
    // The negated comparison is true for NaN as well. Both limits must be tested before the cast,
    // which is undefined for values outside the range of short.
    if (!(d > -32768.0))  // NaN too
        return -32768;
    if (d > 32767.0)
        return 32767;
    return static_cast<short>(d);
}

}  // namespace

short SpinRangeLow(double dMin) noexcept { return To16(dMin - 1); }
short SpinRangeHigh(double dMax) noexcept { return To16(dMax + 1); }

}  // namespace numfield
