// The 12-byte series element, its drawing attachment, and the element
// arithmetic of the evaluator.
//
// Element arrays, attachments and attachment texts are handed to the host,
// which displays them without copying: they are allocated and released through
// the current allocator pair (Allocators.h), never with new/delete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/Types.h"

class CString;

// An element whose value equals this has no value for its bar.
constexpr int32_t kNoDataMarker = 2147483647;
// The scalar result of a node or built-in that left a whole series.
constexpr int32_t kSeriesMarker = 1610612735;
// Format version of the formula record.
constexpr int32_t kFormulaRecordVersion = 1;

constexpr bool IsNoData(double v) noexcept { return v == static_cast<double>(kNoDataMarker); }

#pragma pack(push, 1)

// Drawing or text data of one bar (16 bytes, crosses to the host). Plain
// data: the allocator makes it zeroed (a cleared attachment is all zero).
struct SeriesAttachment {
    uint8_t kind;       // 0 text, 1 icon, 2 line segment, 3 text, 4 polyline point, 5 stick line
    uint8_t params[3];  // kind-specific (line segment: bytes 0-1 end bar index, byte 2 extension)
    double value2;      // kind-specific second number (line segment: end price)
    CString* text;      // kind-6 string object, or null

    // Copies kind, parameters and second value, and a host copy of the
    // source's text. Nothing for a null source or the attachment itself.
    void CopyFrom(const SeriesAttachment* pSource);
    // Replaces the text by a host copy of pText (none when null); returns the
    // new text pointer. pText may be the attachment's own text.
    CString* SetText(const CString* pText);
    // Releases the text (kind 6); the pointer becomes null.
    void ReleaseText();
};

// One element of a series (12 bytes; arrays cross to the host byte for byte).
struct SeriesValue {
    double value = static_cast<double>(kNoDataMarker);
    SeriesAttachment* attachment = nullptr;  // kind 3, or null

    SeriesValue() noexcept = default;
    explicit SeriesValue(double v) noexcept : value(v) {}
    // Copies take a host copy of the attachment (none when no allocation
    // function is installed).
    SeriesValue(const SeriesValue& src);
    SeriesValue(SeriesValue&& src) noexcept : value(src.value), attachment(src.attachment)
    {
        src.attachment = nullptr;
    }
    ~SeriesValue() { FreeAttachment(); }

    SeriesValue& operator=(const SeriesValue& src);
    SeriesValue& operator=(SeriesValue&& src) noexcept;

    // Releases the attachment (kind 3) when a release function is installed;
    // the pointer becomes null in any case.
    void FreeAttachment() noexcept;
    // Replaces the attachment by a host copy of pRecord, or by a cleared one
    // when pRecord is null and bForce is set; pRecord may be the element's
    // own attachment. Returns the new pointer (null when nothing was made).
    SeriesAttachment* SetAttachment(const SeriesAttachment* pRecord, BOOL bForce);

    bool IsZero() const noexcept { return value == 0.0; }
    bool IsNonZero() const noexcept { return value != 0.0; }
    bool HasValue() const noexcept { return !IsNoData(value); }
};

#pragma pack(pop)

static_assert(sizeof(SeriesAttachment) == 16, "attachment is 16 bytes");
static_assert(offsetof(SeriesAttachment, kind) == 0 && offsetof(SeriesAttachment, params) == 1 &&
                  offsetof(SeriesAttachment, value2) == 4 && offsetof(SeriesAttachment, text) == 12,
              "attachment layout shared with the host");
static_assert(sizeof(SeriesValue) == 12, "series element is 12 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SeriesValue, value) == 0 && offsetof(SeriesValue, attachment) == 8,
              "series element layout shared with the host");
#pragma GCC diagnostic pop

// Comparisons with IEEE semantics (anything compared with NaN is false,
// except inequality).
constexpr bool DoubleEqualsInt(double d, int32_t n) noexcept { return d == static_cast<double>(n); }
constexpr bool DoubleLessThan(double a, double b) noexcept { return a < b; }
constexpr bool DoubleGreaterThan(double a, double b) noexcept { return a > b; }

// Element arithmetic: value only, results carry no attachment and never
// allocate. No check for a zero divisor.
inline SeriesValue operator+(const SeriesValue& a, const SeriesValue& b) noexcept { return SeriesValue(a.value + b.value); }
inline SeriesValue operator-(const SeriesValue& a, const SeriesValue& b) noexcept { return SeriesValue(a.value - b.value); }
inline SeriesValue operator*(const SeriesValue& a, const SeriesValue& b) noexcept { return SeriesValue(a.value * b.value); }
inline SeriesValue operator/(const SeriesValue& a, const SeriesValue& b) noexcept { return SeriesValue(a.value / b.value); }
inline SeriesValue operator+(const SeriesValue& a, double b) noexcept { return SeriesValue(a.value + b); }
inline SeriesValue operator-(const SeriesValue& a, double b) noexcept { return SeriesValue(a.value - b); }
inline SeriesValue operator*(const SeriesValue& a, double b) noexcept { return SeriesValue(a.value * b); }
inline SeriesValue operator/(const SeriesValue& a, double b) noexcept { return SeriesValue(a.value / b); }
inline SeriesValue operator+(double a, const SeriesValue& b) noexcept { return SeriesValue(a + b.value); }
inline SeriesValue operator-(double a, const SeriesValue& b) noexcept { return SeriesValue(a - b.value); }
inline SeriesValue operator*(double a, const SeriesValue& b) noexcept { return SeriesValue(a * b.value); }
inline SeriesValue operator/(double a, const SeriesValue& b) noexcept { return SeriesValue(a / b.value); }
inline SeriesValue operator*(const SeriesValue& a, int32_t n) noexcept { return SeriesValue(a.value * n); }
inline SeriesValue operator*(int32_t n, const SeriesValue& a) noexcept { return SeriesValue(n * a.value); }
inline SeriesValue operator/(const SeriesValue& a, int32_t n) noexcept { return SeriesValue(a.value / n); }

inline bool operator==(const SeriesValue& a, const SeriesValue& b) noexcept { return a.value == b.value; }
inline bool operator==(const SeriesValue& a, double d) noexcept { return a.value == d; }
inline bool operator==(const SeriesValue& a, int32_t n) noexcept { return DoubleEqualsInt(a.value, n); }
inline bool operator!=(const SeriesValue& a, const SeriesValue& b) noexcept { return a.value != b.value; }
inline bool operator!=(const SeriesValue& a, double d) noexcept { return a.value != d; }
inline bool operator!=(const SeriesValue& a, int32_t n) noexcept { return !DoubleEqualsInt(a.value, n); }
inline bool operator<(const SeriesValue& a, const SeriesValue& b) noexcept { return a.value < b.value; }
inline bool operator<(const SeriesValue& a, double d) noexcept { return DoubleLessThan(a.value, d); }
inline bool operator<(double d, const SeriesValue& a) noexcept { return d < a.value; }
inline bool operator<(int32_t n, const SeriesValue& a) noexcept { return static_cast<double>(n) < a.value; }
inline bool operator>(const SeriesValue& a, const SeriesValue& b) noexcept { return a.value > b.value; }
inline bool operator>(const SeriesValue& a, double d) noexcept { return DoubleGreaterThan(a.value, d); }
inline bool operator>(double d, const SeriesValue& a) noexcept { return d > a.value; }
inline bool operator>(int32_t n, const SeriesValue& a) noexcept { return static_cast<double>(n) > a.value; }
inline bool operator>=(const SeriesValue& a, const SeriesValue& b) noexcept { return a.value >= b.value; }
inline bool operator>=(const SeriesValue& a, double d) noexcept { return a.value >= d; }
inline bool operator>=(int32_t n, const SeriesValue& a) noexcept { return static_cast<double>(n) >= a.value; }

// Truth of the logical operators: "or" when either side is non-zero, "and"
// when both are.
inline bool LogicalOr(double d, const SeriesValue& a) noexcept { return d != 0.0 || a.value != 0.0; }
inline bool LogicalAnd(double d, const SeriesValue& a) noexcept { return d != 0.0 && a.value != 0.0; }

// Sets the value of data[0, count) to fill (attachments untouched); nothing
// for null data or a count below 1.
void FillSeriesValues(SeriesValue* data, int count, double fill) noexcept;
inline void FillSeriesValues(SeriesValue* data, int count, const SeriesValue& fill) noexcept
{
    FillSeriesValues(data, count, fill.value);
}

// Index of the first element that has a value; count when none has; 0 for
// null data or a count below 1.
int CountLeadingInvalid(const SeriesValue* data, int count) noexcept;
