// The per-line result record shared with the host, and the draw-line record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/SeriesValue.h"
#include "framework/core/CString.h"

class CZRDataSource;
struct StatementQuery;

#pragma pack(push, 1)

// A framework string object embedded in a packed record, where it may sit at
// an address that is not 4-aligned (offset 34 of OutputLine): the object's
// four bytes are the string itself, but member calls go through an aligned
// copy of the pointer. A string is one pointer with its counted header in
// front, so moving its bytes moves the string.
class PackedString {
public:
    PackedString() noexcept;
    ~PackedString();
    PackedString(const PackedString&) = delete;
    PackedString& operator=(const PackedString&) = delete;

    CString Get() const;
    void Set(const CString& text);
    void Empty() noexcept;

private:
    unsigned char m_bytes[sizeof(CString)];
};

// One output line of a formula as the host calculates it (78 bytes). The
// host passes it by pointer; the module also builds its own for formulas that
// reference other formulas. Host words and host values carry no meaning for
// the module: they are set up here and released with the record.
struct OutputLine {
    StatementQuery* query;        // 0: copied into the extra word of the line's context
    PackedString text1;           // 4
    SeriesValue* data;            // 8: kind-4 result array, or null
    int32_t count;                // 12: elements of data; 0 whenever data is null
    uint32_t flags;               // 16: kCalcAttachments when the result carries drawings
    uint16_t hostWord20;          // 20: 0xFFFF
    uint32_t colour;              // 22: RGB, 0x00FFFFFF
    int32_t hostWord26;           // 26
    int32_t hostWord30;           // 30
    PackedString text2;           // 34
    SeriesValue hostValue38;      // 38: no-data
    SeriesValue hostValue50;      // 50: no-data
    int32_t hostWord62;           // 62
    CZRDataSource* dataSource;    // 66: copied into the line's context
    int32_t hostWord70;           // 70: -1
    CString* hostString;          // 74: kind-5 string object, or null

    OutputLine() noexcept;
    // Releases the result array (kind 4), the kind-5 string, the two values'
    // attachments and the two strings; a release is skipped without a
    // release function.
    ~OutputLine();
    OutputLine(const OutputLine&) = delete;
    OutputLine& operator=(const OutputLine&) = delete;

    // n <= 0 drops the result. Otherwise a new kind-4 array when n differs
    // from nCurrent or from count, or when there is none; then every value
    // becomes the no-data marker. Returns the data (null without an
    // allocation function: the result is then empty).
    SeriesValue* AllocData(int n, int nCurrent);
    bool HasNoData() const noexcept { return data == nullptr; }
    // Releases the result array (kind 4); data null, count 0.
    void ReleaseData() noexcept;
};

// One drawn output line of a formula (528 bytes, made zeroed).
struct DrawLineRecord {
    char name[256];       // the line's name, always terminated
    char name2[256];      // stays empty
    uint32_t style;       // kDrawLineStyle ORed with the first drawing attribute
    int32_t attr2;
    int32_t attr3;
    int32_t attr4;

    DrawLineRecord() noexcept;
    // Copies at most 255 bytes so that the name always ends inside its
    // field, never splitting a double-byte character; the rest is zeroed.
    void SetName(const char* psz) noexcept;
};

#pragma pack(pop)

constexpr uint32_t kDrawLineStyle = 0x200000;

static_assert(sizeof(PackedString) == 4, "an embedded string is one pointer");
static_assert(sizeof(OutputLine) == 78, "output line is 78 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(OutputLine, query) == 0 && offsetof(OutputLine, text1) == 4 &&
                  offsetof(OutputLine, data) == 8 && offsetof(OutputLine, count) == 12 &&
                  offsetof(OutputLine, flags) == 16 && offsetof(OutputLine, hostWord20) == 20 &&
                  offsetof(OutputLine, colour) == 22 && offsetof(OutputLine, hostWord26) == 26 &&
                  offsetof(OutputLine, hostWord30) == 30 && offsetof(OutputLine, text2) == 34 &&
                  offsetof(OutputLine, hostValue38) == 38 && offsetof(OutputLine, hostValue50) == 50 &&
                  offsetof(OutputLine, hostWord62) == 62 && offsetof(OutputLine, dataSource) == 66 &&
                  offsetof(OutputLine, hostWord70) == 70 && offsetof(OutputLine, hostString) == 74,
              "output line layout shared with the host");
#pragma GCC diagnostic pop
static_assert(sizeof(DrawLineRecord) == 528, "draw-line record is 528 bytes");
static_assert(offsetof(DrawLineRecord, name2) == 256 && offsetof(DrawLineRecord, style) == 512 &&
                  offsetof(DrawLineRecord, attr2) == 516 && offsetof(DrawLineRecord, attr3) == 520 &&
                  offsetof(DrawLineRecord, attr4) == 524,
              "draw-line record layout");
