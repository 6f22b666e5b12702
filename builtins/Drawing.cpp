#include "builtins/Drawing.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "formula/ExprNode.h"
#include "framework/core/CString.h"
#include "framework/core/Cp936.h"
#include "shell/base/DateUtil.h"

namespace {

// Attachment kinds the host draws by.
enum : uint8_t {
    kAttachText = 0,
    kAttachIcon = 1,
    kAttachSegment = 2,
    kAttachDrawnText = 3,
    kAttachPolylinePoint = 4,
    kAttachStick = 5,
};

// The end bar of a segment travels in two bytes.
constexpr int kLastSegmentEnd = 0xFFFF;
// Room for a formatted date text, its terminator included.
constexpr size_t kDateTextSize = 128;

// A condition holds at a bar where it has a value other than 0.
bool Holds(double v) noexcept
{
    return !IsNoData(v) && v != 0.0;
}

// A parameter byte: the low 8 bits of the argument's integer part.
uint8_t ParamByte(double d) noexcept
{
    return static_cast<uint8_t>(static_cast<uint32_t>(TruncateToInt(d)) & 0xFFu);
}

// The text of a string-literal argument node, or null for any other node.
const CString* LiteralText(const CExprNode* pNode) noexcept
{
    if (!pNode || !(pNode->m_nFlags & kNodeStringLiteral) || !pNode->HasText())
        return nullptr;
    return pNode->m_pText;
}

// The drawing names' arguments in their order. A text is taken as written:
// evaluating it would look it up as a name (and run a shared formula of
// that name), so it stands as an argument without number or series.
struct DrawArgs {
    const BuiltinArg* arg[kMaxBuiltinArgs];

    DrawArgs(BuiltinCall& call, int n)
    {
        static const BuiltinArg s_text;
        for (int i = 0; i < kMaxBuiltinArgs; ++i)
            arg[i] = (i < n && !LiteralText(call.ArgNode(i))) ? &call.Evaluate(i) : &s_text;
    }
    const BuiltinArg& operator[](int i) const noexcept { return *arg[i]; }
};

// The greater of the element counts of two arguments' series; 0 for none.
int LongerOf(const BuiltinArg& a, const BuiltinArg& b) noexcept
{
    const int na = a.IsSeries() ? a.count : 0;
    const int nb = b.IsSeries() ? b.count : 0;
    return na > nb ? na : nb;
}

// The caller's series of n elements without value or attachment (an array
// of the same length may be taken over from before, with its attachments);
// bDrawing marks it as carrying drawings. Null when nothing was allocated.
SeriesValue* ClearedOutput(BuiltinCall& call, int n, bool bDrawing)
{
    SeriesValue* out = call.AllocOutput(n);
    if (!out)
        return nullptr;
    for (int i = 0; i < n; ++i)
        out[i].FreeAttachment();
    if (bDrawing)
        call.Context()->SetFlag(kCalcAttachments);
    return out;
}

// A cleared attachment of the kind on the element, any older one released
// first; null when the allocator made none.
SeriesAttachment* Attach(SeriesValue& rElement, uint8_t kind)
{
    SeriesAttachment* a = rElement.SetAttachment(nullptr, TRUE);
    if (a)
        a->kind = kind;
    return a;
}

// The series of a drawing name: as long as the longer of its first two
// arguments' series, marked as carrying drawings. Null when nothing was
// allocated.
SeriesValue* DrawingOutput(BuiltinCall& call, const DrawArgs& args, int& rCount)
{
    rCount = LongerOf(args[0], args[1]);
    return ClearedOutput(call, rCount, true);
}

// The checks of DRAWICON, DRAWTEXT, DRAWLINE and STICKLINE before their
// arguments are evaluated; false with the result set when the call is done.
bool DrawingChecks(BuiltinCall& call, int nArgs)
{
    if (call.ArgCount() < 2) {
        call.ReturnInvalid();
        call.ReturnNumber(0.0);
        return false;
    }
    if (!call.HasArgNodes(nArgs)) {
        call.ReturnNumber(0.0);
        return false;
    }
    if (!call.RequireSource(false)) {
        call.ReturnNoData();
        return false;
    }
    return true;
}

// DRAWICON and DRAWTEXT: the prices, and an attachment where the condition
// holds (with a numeric condition: at every bar with a price, or none).
SeriesValue* MarkBars(BUILTIN_PARAMS, uint8_t kind)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!DrawingChecks(call, 3))
        return call.Result();
    const DrawArgs args(call, 3);
    const BuiltinArg& cond = args[0];
    const BuiltinArg& price = args[1];
    if (!cond.IsSeries() && !price.IsSeries())
        return call.ReturnNoData();
    int n = 0;
    SeriesValue* out = DrawingOutput(call, args, n);
    if (!out)
        return call.ReturnNoData();
    const uint8_t icon = ParamByte(args[2].number);
    const CString* pText = LiteralText(call.ArgNode(2));
    const bool bEveryPrice = !cond.IsSeries() && Holds(cond.number);
    for (int i = 0; i < n; ++i) {
        bool bMark;
        if (cond.IsSeries()) {
            bMark = Holds(cond.At(i));
            out[i].value = (price.IsSeries() || bMark) ? price.At(i) : kNoData;
        } else {
            out[i].value = price.At(i);
            bMark = bEveryPrice && !IsNoData(out[i].value);
        }
        if (!bMark)
            continue;
        SeriesAttachment* a = Attach(out[i], kind);
        if (!a)
            continue;
        if (kind == kAttachIcon)
            a->params[0] = icon;
        else if (pText)
            a->SetText(pText);
    }
    return call.ReturnSeries();
}

// The local time of a time value; false when the system cannot convert it.
bool LocalTime(int64_t t, std::tm& rOut) noexcept
{
    const std::time_t tt = static_cast<std::time_t>(t);
    if (static_cast<int64_t>(tt) != t)
        return false;
#ifdef _WIN32
    return localtime_s(&rOut, &tt) == 0;
#else
    return localtime_r(&tt, &rOut) != nullptr;
#endif
}

// The format with every conversion the C library of both lanes knows kept
// and any other '%' escaped, so that it stands as text: an unknown
// conversion is undefined behaviour, and the system's run time ends the
// process on one.
CString SafeTimeFormat(const CString& format)
{
    static const char kKnown[] = "aAbBcdHIjmMpSUwWxXyYZ%";
    const char* p = format.GetString();
    const char* end = p + format.GetLength();
    CString out;
    while (p < end) {
        if (*p != '%') {
            const int n = CharLength936(p, end);
            out += CString(p, n);
            p += n;
            continue;
        }
        const char c = p + 1 < end ? p[1] : '\0';
        if (c != '\0' && std::strchr(kKnown, c)) {
            out += CString(p, 2);
            p += 2;
        } else {
            out += "%%";
            ++p;
        }
    }
    return out;
}

// The time formatted in local time; empty when it does not fit (or cannot
// be converted).
CString FormatLocalTime(int64_t t, const CString& safeFormat)
{
    std::tm local = {};
    char buffer[kDateTextSize] = {};
    if (!LocalTime(t, local) || std::strftime(buffer, sizeof buffer, safeFormat.GetString(), &local) == 0)
        return CString();
    return CString(buffer);
}

// Whether a date value names a time before 1970. A value of 0 or below
// counts weekdays back from today one day at a time (taken modulo
// 100,000,000 first): so many steps that the days alone reach before 1970
// are answered here, since a value near -100,000,000 would take a long
// walk per element for a time that has no text anyway.
bool CountsBackBeforeTheEpoch(int nDate) noexcept
{
    const int v = nDate % 100000000;
    if (v > 0)
        return false;
    const int64_t nDaysSinceEpoch = static_cast<int64_t>(std::time(nullptr)) / 86400 + 1;
    return -static_cast<int64_t>(v) > nDaysSinceEpoch;
}

}  // namespace

SeriesValue* BuiltinDrawIcon(BUILTIN_PARAMS)
{
    return MarkBars(BUILTIN_ARGS, kAttachIcon);
}

SeriesValue* BuiltinDrawText(BUILTIN_PARAMS)
{
    return MarkBars(BUILTIN_ARGS, kAttachDrawnText);
}

SeriesValue* BuiltinPolyLine(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    if (!call.HasArgNodes(2) || !call.RequireSource(true))
        return call.ReturnNoData();
    const DrawArgs args(call, 2);
    const BuiltinArg& cond = args[0];
    const BuiltinArg& price = args[1];
    if (!cond.IsSeries() && !price.IsSeries())
        return call.ReturnNoData();
    int n = 0;
    SeriesValue* out = DrawingOutput(call, args, n);
    if (!out)
        return call.ReturnNoData();
    for (int i = 0; i < n; ++i) {
        const double v = price.At(i);
        if (!Holds(cond.At(i)) || IsNoData(v))
            continue;
        out[i].value = v;
        Attach(out[i], kAttachPolylinePoint);
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinDrawLine(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!DrawingChecks(call, 5))
        return call.Result();
    const DrawArgs args(call, 5);
    const BuiltinArg& startCond = args[0];
    const BuiltinArg& startPrice = args[1];
    const BuiltinArg& endCond = args[2];
    const BuiltinArg& endPrice = args[3];
    if (!startCond.IsSeries() || !startPrice.IsSeries() || !endCond.IsSeries() || !endPrice.IsSeries())
        return call.ReturnNoData();
    int n = 0;
    SeriesValue* out = DrawingOutput(call, args, n);
    if (!out)
        return call.ReturnNoData();
    const uint8_t extend = ParamByte(args[4].number);
    // Every series is read within its own count: the end series may be
    // shorter than the start series that size the output.
    int i = 0;
    while (i < n) {
        if (!Holds(startCond.At(i)) || IsNoData(startPrice.At(i))) {
            ++i;
            continue;
        }
        out[i].value = startPrice.At(i);
        SeriesAttachment* a = Attach(out[i], kAttachSegment);
        if (a)
            a->params[2] = extend;
        int j = i + 1;
        while (j < n && !(Holds(endCond.At(j)) && !IsNoData(endPrice.At(j))))
            ++j;
        if (j >= n)
            break;  // an open segment: end index and end price stay 0
        // An end past the two bytes of the index would name another bar:
        // the segment stays open instead.
        if (a && j <= kLastSegmentEnd) {
            a->params[0] = static_cast<uint8_t>(j & 0xFF);
            a->params[1] = static_cast<uint8_t>(j >> 8);
            a->value2 = endPrice.At(j);
        }
        i = j + 1;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinStickLine(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!DrawingChecks(call, 5))
        return call.Result();
    const DrawArgs args(call, 5);
    const BuiltinArg& cond = args[0];
    const BuiltinArg& price1 = args[1];
    const BuiltinArg& price2 = args[2];
    if (!cond.IsSeries())
        return call.ReturnNoData();
    int n = 0;
    SeriesValue* out = DrawingOutput(call, args, n);
    if (!out)
        return call.ReturnNoData();
    const uint8_t width = ParamByte(args[3].number);
    const uint8_t empty = ParamByte(args[4].number);
    for (int i = 0; i < n; ++i) {
        if (!Holds(cond.At(i)))
            continue;
        double v, v2;
        if (!price1.IsSeries() && !price2.IsSeries()) {
            // Two numbers swap ends from bar to bar.
            const bool bOdd = (i & 1) != 0;
            v = bOdd ? price1.number : price2.number;
            v2 = bOdd ? price2.number : price1.number;
        } else if (price1.IsSeries() && price2.IsSeries()) {
            v = price1.At(i);
            v2 = price2.At(i);
            if (IsNoData(v) || IsNoData(v2))
                continue;
        } else {
            const BuiltinArg& series = price1.IsSeries() ? price1 : price2;
            const BuiltinArg& number = price1.IsSeries() ? price2 : price1;
            v = series.At(i);
            v2 = number.number;
        }
        out[i].value = v;
        if (SeriesAttachment* a = Attach(out[i], kAttachStick)) {
            a->params[0] = width;
            a->params[1] = empty;
            a->value2 = v2;
        }
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinStrOut(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!pContext || !pFormula || call.ArgCount() < 1)
        return call.ReturnInvalid();
    // One element per argument, not per bar; the arguments are not evaluated.
    const int n = call.ArgCount();
    SeriesValue* out = ClearedOutput(call, n, false);
    if (!out)
        return call.ReturnNoData();
    for (int i = 0; i < n; ++i) {
        const CString* pText = LiteralText(call.ArgNode(i));
        if (!pText)
            continue;
        if (SeriesAttachment* a = Attach(out[i], kAttachText))
            a->SetText(pText);
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinDateToStr(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!pFormula || !pContext || call.ArgCount() < 1)
        return call.ReturnInvalid();
    if (!call.RequireSource(false) || !call.HasArgNodes(2))
        return call.ReturnNoData();
    const BuiltinArg& dates = call.Evaluate(0);
    const CString* pFormat = LiteralText(call.ArgNode(1));
    if (!pFormat || !dates.IsSeries())
        return call.ReturnNoData();
    const int m = dates.count;
    SeriesValue* out = ClearedOutput(call, m, false);
    if (!out)
        return call.ReturnNoData();
    const CString format = SafeTimeFormat(*pFormat);
    for (int i = CountLeadingInvalid(dates.data, m); i < m; ++i) {
        const double v = dates.data[i].value;
        out[i].value = v;
        SeriesAttachment* a = Attach(out[i], kAttachText);
        const int nDate = TruncateToInt(v);
        const int64_t t = CountsBackBeforeTheEpoch(nDate) ? 0 : MakeDateTime(nDate, 0);
        if (a && t > 0) {
            const CString text = FormatLocalTime(t, format);
            a->SetText(&text);
        }
    }
    return call.ReturnSeries();
}
