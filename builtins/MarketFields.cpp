#include "builtins/MarketFields.h"

#include <algorithm>
#include <ctime>

#include "builtins/DataSource.h"
#include "formula/NumericUtil.h"

namespace {

// The bars of the call's data source as one series of a type: the elements
// that can be read are those of both the series and the bar count (the
// host fills the default source's series and count itself, so the two may
// disagree).
struct FieldSeries {
    CZRDataSource* source = nullptr;
    SeriesValue* data = nullptr;
    int bars = 0;     // the data source's bar count
    int readable = 0;  // elements of data that may be read

    bool Has() const noexcept { return data != nullptr && bars > 0; }
    double At(int i) const noexcept { return (i >= 0 && i < readable) ? data[i].value : kNoData; }
};

FieldSeries FieldOf(const BuiltinCall& call, int nType)
{
    FieldSeries f;
    f.source = call.Source();
    if (!f.source)
        return f;
    f.data = f.source->GetSeries(nType);
    f.bars = call.BarCount();
    f.readable = f.data ? std::min(f.bars, f.source->GetSeriesCount(nType)) : 0;
    return f;
}

SeriesValue* MarketField(BUILTIN_PARAMS, int nType)
{
    BuiltinCall call(BUILTIN_ARGS);
    const FieldSeries f = FieldOf(call, nType);
    if (!f.Has() || f.readable < 1)
        return call.ReturnNoData();
    if (call.OneBar()) {
        const int bar = call.Bar();
        return call.ReturnNumber(bar < f.bars ? f.At(bar) : kNoData);
    }
    // The context borrows the source's own series: nothing is copied.
    return call.ReturnBorrowed(f.data, f.readable);
}

// Which date form a name reads, and its value for one date.
enum DatePart { kPartDate, kPartYear, kPartMonth, kPartDay, kPartWeekday, kPartHour, kPartMinute, kPartTime };

enum DateColumn { kColumnNone, kColumnDay, kColumnIntraday };

// The column of the table that applies: day bars give the date parts,
// intraday bars the time parts; with both flags MONTH takes the intraday
// form and every other name the only form it has.
DateColumn ColumnOf(DatePart part, uint32_t dwFlags) noexcept
{
    const bool bDay = (dwFlags & kSourceDayBars) != 0;
    const bool bIntraday = (dwFlags & kSourceIntradayBars) != 0;
    switch (part) {
    case kPartMonth:
    case kPartHour:
    case kPartMinute:
    case kPartTime:
        return bIntraday ? kColumnIntraday : bDay ? kColumnDay : kColumnNone;
    default:
        return bDay ? kColumnDay : bIntraday ? kColumnIntraday : kColumnNone;
    }
}

// The weekday of a day-bar date in local time (0 Sunday); no-data for a
// date that is no moment, -1 when the local time cannot be had.
double WeekdayOf(int32_t d) noexcept
{
    const time_t t = IntDateToTime(d);
    if (t == static_cast<time_t>(-1))
        return kNoData;
    struct tm local;
#ifdef _WIN32
    const struct tm* p = localtime(&t);  // per-thread buffer in the C runtime
    if (!p)
        return -1.0;
    local = *p;
#else
    if (!localtime_r(&t, &local))
        return -1.0;
#endif
    return local.tm_wday;
}

// The value of a part for a date element that has a value. The date is
// first cut to an integer; the divisions truncate and the remainders keep
// its sign.
double PartOf(DatePart part, DateColumn column, double date) noexcept
{
    const int32_t d = TruncateToInt(date);
    if (column == kColumnDay) {
        switch (part) {
        case kPartDate: return date;
        case kPartYear: return d / 10000;
        case kPartMonth: return (d / 100) % 100;
        case kPartDay: return d % 100;
        case kPartWeekday: return WeekdayOf(d);
        default: return 0.0;
        }
    }
    if (column == kColumnIntraday) {
        switch (part) {
        case kPartMonth: return (d / 1000000) % 100;
        case kPartHour: return (d / 100) % 100;
        case kPartMinute: return d % 100;
        case kPartTime: return d % 1000000;
        default: return 0.0;
        }
    }
    return 0.0;
}

SeriesValue* DateField(BUILTIN_PARAMS, DatePart part)
{
    BuiltinCall call(BUILTIN_ARGS);
    const FieldSeries f = FieldOf(call, kSeriesDate);
    if (!f.Has())
        return call.ReturnNoData();
    const DateColumn column = ColumnOf(part, f.source->m_dwFlags);
    if (call.OneBar()) {
        const int bar = call.Bar();
        if (bar < 0 || bar >= f.bars)
            return call.ReturnNoData();
        const double date = f.At(bar);
        return call.ReturnNumber(IsNoData(date) ? kNoData : PartOf(part, column, date));
    }
    SeriesValue* out = call.AllocOutput(f.bars);
    if (!out)
        return call.ReturnNoData();
    if (column == kColumnNone) {
        // No form applies: every bar is 0, with a date or without.
        for (int i = 0; i < f.bars; ++i)
            out[i].value = 0.0;
        return call.ReturnSeries();
    }
    for (int i = 0; i < f.readable; ++i) {
        const double date = f.data[i].value;
        if (!IsNoData(date))
            out[i].value = PartOf(part, column, date);
    }
    return call.ReturnSeries();
}

}  // namespace

SeriesValue* BuiltinNetValue(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesNetValue); }
SeriesValue* BuiltinAmount(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesAmount); }
SeriesValue* BuiltinClose(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesClose); }
SeriesValue* BuiltinHigh(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesHigh); }
SeriesValue* BuiltinLow(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesLow); }
SeriesValue* BuiltinOpen(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesOpen); }
SeriesValue* BuiltinVol(BUILTIN_PARAMS) { return MarketField(BUILTIN_ARGS, kSeriesVolume); }

SeriesValue* BuiltinDate(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartDate); }
SeriesValue* BuiltinDay(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartDay); }
SeriesValue* BuiltinHour(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartHour); }
SeriesValue* BuiltinMinute(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartMinute); }
SeriesValue* BuiltinMonth(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartMonth); }
SeriesValue* BuiltinTime(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartTime); }
SeriesValue* BuiltinWeekday(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartWeekday); }
SeriesValue* BuiltinYear(BUILTIN_PARAMS) { return DateField(BUILTIN_ARGS, kPartYear); }
