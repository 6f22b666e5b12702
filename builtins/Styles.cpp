#include "builtins/Styles.h"

namespace {

// Line-style bits of an output line; NOTDRAWLINETEXT is the two "not draw" bits together.
constexpr double kStick = 0x1;
constexpr double kColorStick = 0x2;
constexpr double kVolStick = 0x4;
constexpr double kLineStick = 0x8;
constexpr double kCrossDot = 0x10;
constexpr double kCircleDot = 0x20;
constexpr double kPointDot = 0x40;
constexpr double kDraw3D = 0x200;
constexpr double kLineDraw3D = 0x8000;
constexpr double kNotDrawLine = 0x10000;
constexpr double kNotDrawText = 0x20000;
constexpr double kNotDrawLineText = kNotDrawLine + kNotDrawText;
constexpr double kNotTable = 0x80000;
constexpr double kNotDraw = 0x100000;
constexpr double kNotMaxMin = 0x40000000;

// Colours as the host's colour references: 0xBBGGRR, red in the low byte.
constexpr double kRed = 0x0000FF;
constexpr double kGreen = 0x00FF00;
constexpr double kBlue = 0xFF0000;
constexpr double kBlack = 0x000000;
constexpr double kWhite = 0xFFFFFF;
constexpr double kGray = 0xC0C0C0;
constexpr double kYellow = 0x00FFFF;
constexpr double kCyan = 0xC08000;
constexpr double kMagenta = 0xFF80FF;
constexpr double kBrown = 0x000080;

// Pen styles, the system's codes (SOLID is 0, the value of COLORBLACK).
constexpr double kDash = 1;
constexpr double kDot = 2;
constexpr double kDashDot = 3;
constexpr double kDashDotDot = 4;

// The attribute names ignore their arguments, context and error word.
SeriesValue* Constant(SeriesValue* pResult, double d) noexcept
{
    if (pResult) {
        pResult->FreeAttachment();
        pResult->value = d;
    }
    return pResult;
}

// The low byte of a colour component's two's-complement integer part.
uint32_t LowByte(double d) noexcept
{
    return static_cast<uint32_t>(TruncateToInt(d)) & 0xFFu;
}

}  // namespace

SeriesValue* BuiltinStick(BUILTIN_PARAMS) { return Constant(pResult, kStick); }
SeriesValue* BuiltinColorStick(BUILTIN_PARAMS) { return Constant(pResult, kColorStick); }
SeriesValue* BuiltinVolStick(BUILTIN_PARAMS) { return Constant(pResult, kVolStick); }
SeriesValue* BuiltinLineStick(BUILTIN_PARAMS) { return Constant(pResult, kLineStick); }
SeriesValue* BuiltinCrossDot(BUILTIN_PARAMS) { return Constant(pResult, kCrossDot); }
SeriesValue* BuiltinCircleDot(BUILTIN_PARAMS) { return Constant(pResult, kCircleDot); }
SeriesValue* BuiltinPointDot(BUILTIN_PARAMS) { return Constant(pResult, kPointDot); }
SeriesValue* BuiltinDraw3D(BUILTIN_PARAMS) { return Constant(pResult, kDraw3D); }
SeriesValue* BuiltinLineDraw3D(BUILTIN_PARAMS) { return Constant(pResult, kLineDraw3D); }
SeriesValue* BuiltinNotDrawLine(BUILTIN_PARAMS) { return Constant(pResult, kNotDrawLine); }
SeriesValue* BuiltinNotDrawText(BUILTIN_PARAMS) { return Constant(pResult, kNotDrawText); }
SeriesValue* BuiltinNotDrawLineText(BUILTIN_PARAMS) { return Constant(pResult, kNotDrawLineText); }
SeriesValue* BuiltinNotDraw(BUILTIN_PARAMS) { return Constant(pResult, kNotDraw); }
SeriesValue* BuiltinNotTable(BUILTIN_PARAMS) { return Constant(pResult, kNotTable); }
SeriesValue* BuiltinNotMaxMin(BUILTIN_PARAMS) { return Constant(pResult, kNotMaxMin); }

SeriesValue* BuiltinColorRed(BUILTIN_PARAMS) { return Constant(pResult, kRed); }
SeriesValue* BuiltinColorGreen(BUILTIN_PARAMS) { return Constant(pResult, kGreen); }
SeriesValue* BuiltinColorBlue(BUILTIN_PARAMS) { return Constant(pResult, kBlue); }
SeriesValue* BuiltinColorBlack(BUILTIN_PARAMS) { return Constant(pResult, kBlack); }
SeriesValue* BuiltinColorWhite(BUILTIN_PARAMS) { return Constant(pResult, kWhite); }
SeriesValue* BuiltinColorGray(BUILTIN_PARAMS) { return Constant(pResult, kGray); }
SeriesValue* BuiltinColorYellow(BUILTIN_PARAMS) { return Constant(pResult, kYellow); }
SeriesValue* BuiltinColorCyan(BUILTIN_PARAMS) { return Constant(pResult, kCyan); }
SeriesValue* BuiltinColorMagenta(BUILTIN_PARAMS) { return Constant(pResult, kMagenta); }
SeriesValue* BuiltinColorBrown(BUILTIN_PARAMS) { return Constant(pResult, kBrown); }

SeriesValue* BuiltinDash(BUILTIN_PARAMS) { return Constant(pResult, kDash); }
SeriesValue* BuiltinDot(BUILTIN_PARAMS) { return Constant(pResult, kDot); }
SeriesValue* BuiltinDashDot(BUILTIN_PARAMS) { return Constant(pResult, kDashDot); }
SeriesValue* BuiltinDashDotDot(BUILTIN_PARAMS) { return Constant(pResult, kDashDotDot); }

SeriesValue* BuiltinRgb(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    // Fewer than two entries make the call invalid; a list of two is short
    // of a node and gives 0 as it is.
    if (call.ArgCount() < 2) {
        call.ReturnNumber(0.0);
        if (pError)
            *pError = 0;
        return pResult;
    }
    if (!call.HasArgNodes(3))
        return call.ReturnNumber(0.0);
    // Evaluated as numbers in the caller's context, blue first.
    const uint32_t b = LowByte(call.EvaluateNumber(2));
    const uint32_t g = LowByte(call.EvaluateNumber(1));
    const uint32_t r = LowByte(call.EvaluateNumber(0));
    return call.ReturnNumber(static_cast<double>(b << 16 | g << 8 | r));
}
