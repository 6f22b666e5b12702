/*
 * Manages the memory behind output lines: a string kept as raw bytes, a series array from the
 * host's allocator and a fixed-size name. The string's bytes are copied to aligned storage for
 * each operation and copied back when it may have changed them.
 */
#include "formula/OutputLine.h"

#include <cstring>
#include <new>

#include "formula/Allocators.h"

namespace {

// An aligned home for the string while one of its members runs.
struct AlignedString {
    // Raw bytes, so no CString constructor or destructor runs by itself; each user decides which
    // one is due.
    alignas(CString) unsigned char raw[sizeof(CString)];
    CString& str() noexcept { return *std::launder(reinterpret_cast<CString*>(raw)); }
};

}  // namespace

PackedString::PackedString() noexcept
{
    AlignedString tmp;
    ::new (static_cast<void*>(tmp.raw)) CString();
    std::memcpy(m_bytes, tmp.raw, sizeof m_bytes);
}

PackedString::~PackedString()
{
    AlignedString tmp;
    std::memcpy(tmp.raw, m_bytes, sizeof m_bytes);
    tmp.str().~CString();
}

CString PackedString::Get() const
{
    AlignedString tmp;
    std::memcpy(tmp.raw, m_bytes, sizeof m_bytes);
    return CString(tmp.str());  // tmp only borrows the bytes: no destructor
}

void PackedString::Set(const CString& text)
{
    AlignedString tmp;
    std::memcpy(tmp.raw, m_bytes, sizeof m_bytes);
    tmp.str() = text;  // on failure the old bytes are still valid
    // The assignment may have switched to another buffer, so without this copy m_bytes could keep
    // pointing at one already released.
    std::memcpy(m_bytes, tmp.raw, sizeof m_bytes);
}

void PackedString::Empty() noexcept
{
    AlignedString tmp;
    std::memcpy(tmp.raw, m_bytes, sizeof m_bytes);
    tmp.str().Empty();
    std::memcpy(m_bytes, tmp.raw, sizeof m_bytes);
}

OutputLine::OutputLine() noexcept
    : query(nullptr), data(nullptr), count(0), flags(0), hostWord20(0xFFFF), colour(0x00FFFFFF),
      hostWord26(0), hostWord30(0), hostWord62(0), dataSource(nullptr), hostWord70(-1),
      hostString(nullptr)
{
}

OutputLine::~OutputLine()
{
    ReleaseData();
    if (hostString)
        HostFree(hostString, kAllocKindString);
    hostString = nullptr;
}

void OutputLine::ReleaseData() noexcept
{
    if (data)
        HostFree(data, kAllocKindSeries);
    data = nullptr;
    count = 0;
}

SeriesValue* OutputLine::AllocData(int n, int nCurrent)
{
    if (n <= 0) {
        ReleaseData();
        return nullptr;
    }
    // The array is reused only if the caller's length and the stored count both equal n: with n
    // and count 500 but nCurrent 400, a new one is made.
    if (n != nCurrent || n != count || !data) {
        ReleaseData();
        data = static_cast<SeriesValue*>(HostAlloc(n, kAllocKindSeries));
        // After a failed allocation the count is 0, so the fill below writes nothing and null is
        // returned.
        count = data ? n : 0;
    }
    FillSeriesValues(data, count, static_cast<double>(kNoDataMarker));
    return data;
}

DrawLineRecord::DrawLineRecord() noexcept
{
    std::memset(this, 0, sizeof *this);
}

void DrawLineRecord::SetName(const char* psz) noexcept
{
    std::memset(name, 0, sizeof name);
    if (!psz)
        return;
    int n = 0;
    while (psz[n]) {
        // A byte above 0x7F takes the next one with it, so the cut never splits a two-byte
        // character. Directly before the terminator it counts as one, which keeps the scan from
        // stepping over the end.
        const int step = (static_cast<unsigned char>(psz[n]) > 0x7F && psz[n + 1]) ? 2 : 1;
        if (n + step > static_cast<int>(sizeof name) - 1)
            break;
        n += step;
    }
    std::memcpy(name, psz, static_cast<size_t>(n));
}
