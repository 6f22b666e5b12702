// The archive's byte form: numbers, strings (narrow and wide prefixes),
// counts, object pointers with class tags, and damaged input.
//
// Damaged input must fail before anything is allocated from a stored length:
// under the address sanitizer an allocation of gigabytes aborts the program,
// and in the win32 lane it fails with the memory exception instead of the
// expected end-of-file, so either lane catches an early allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "framework/core/Object.h"
#include "tests/core/TempFile.h"

namespace {

// The length is passed explicitly because the stored bytes contain zeros, at which a plain C
// string would end.
std::string Contents(const CMemFile& f) {
    return std::string(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<size_t>(f.GetLength()));
}

template <class F>
std::string Store(F&& write, int bufSize = 4096) {
    CMemFile mem;
    CArchive ar(&mem, CArchive::store, bufSize);
    write(ar);
    // The archive holds bytes back in its buffer, so Contents is complete only after Close has
    // written them to the memory file.
    ar.Close();
    return Contents(mem);
}

// A loading archive over exactly the given bytes: the memory block has no
// slack, so a read past the data is an out-of-bounds read the sanitizer sees.
class Loader {
public:
    explicit Loader(const std::string& bytes, int bufSize = 4096)
        : m_data(bytes.begin(), bytes.end()),
          m_mem(m_data.empty() ? nullptr : m_data.data(), static_cast<UINT>(m_data.size())),
          m_ar(&m_mem, CArchive::load, bufSize) {}
    CArchive& ar() { return m_ar; }

private:
    // The declaration order matters: the file works on the vector's block and the archive on the
    // file. Members are constructed in this order and destroyed in reverse, so each outlives its
    // user.
    std::vector<BYTE> m_data;
    CMemFile m_mem;
    CArchive m_ar;
};

// A result of -1 means that f ran through without an exception, which some tests below expect as
// success.
template <class F>
int ArchiveCause(F&& f) { return ThrownCause<CArchiveException>(static_cast<F&&>(f)); }

// Letters only, so no zero byte cuts the text when it is read back. The period of 26 does not
// divide the 64-byte buffer, so a block that is shifted by one buffer shows up as a mismatch.
std::string Pattern(int n) {
    std::string s(static_cast<size_t>(n), ' ');
    for (int i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST(ArchiveNumbers, AreStoredLittleEndianAtTheirSizesAndReadBack) {
    const std::string bytes = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << 'z' << static_cast<WORD>(0x1234) << static_cast<short>(-2)
           << 0x01020304 << static_cast<UINT>(0xA1B2C3D4u) << static_cast<LONG>(-1)
           << static_cast<DWORD>(0xDEADBEEFu) << 1.5f << 1.0
           << static_cast<LONGLONG>(0x0102030405060708LL) << static_cast<ULONGLONG>(0xF0E0D0C0B0A09080ULL);
    });
    // One literal per stored field. The explicit length is needed because of the zero bytes: two
    // single bytes, two 2-byte values, five 4-byte values and three 8-byte values make 50.
    const std::string expected(
        "\xAB"
        "z"
        "\x34\x12"
        "\xFE\xFF"
        "\x04\x03\x02\x01"
        "\xD4\xC3\xB2\xA1"
        "\xFF\xFF\xFF\xFF"
        "\xEF\xBE\xAD\xDE"
        "\x00\x00\xC0\x3F"
        "\x00\x00\x00\x00\x00\x00\xF0\x3F"
        "\x08\x07\x06\x05\x04\x03\x02\x01"
        "\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0",
        1 + 1 + 2 + 2 + 4 * 5 + 8 * 3);
    EXPECT_EQ(bytes, expected);

    Loader in(bytes);
    BYTE by; char ch; WORD w; short sh; int i; UINT u; LONG l; DWORD dw; float f; double d;
    LONGLONG ll; ULONGLONG ull;
    // The bytes carry no type information, so the reads have to repeat the order and the types of
    // the writes exactly.
    in.ar() >> by >> ch >> w >> sh >> i >> u >> l >> dw >> f >> d >> ll >> ull;
    EXPECT_EQ(by, 0xAB);
    EXPECT_EQ(ch, 'z');
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(u, 0xA1B2C3D4u);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(ll, 0x0102030405060708LL);
    EXPECT_EQ(ull, 0xF0E0D0C0B0A09080ULL);
    EXPECT_EQ(in.ar().GetBytesLeft(), 0u);
}

TEST(ArchiveStrings, PrefixFormFollowsTheLengthAndRoundTrips) {
    // Lengths up to 254 take one byte. From 255 on an 0xFF byte and a WORD follow, and from 65534
    // on 0xFF, the WORD 0xFFFF and a DWORD. The length 65534 cannot use the WORD form, because
    // 0xFFFE there marks a wide string. Example: 70000 is 0x11170, stored as 70 11 01 00.
    struct Case {
        int length;
        std::string prefix;
    } cases[] = {
        {0, std::string("\x00", 1)},
        {1, "\x01"},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {256, std::string("\xFF\x00\x01", 3)},
        {65533, "\xFF\xFD\xFF"},
        {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {65535, std::string("\xFF\xFF\xFF\xFF\xFF\x00\x00", 7)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    // With 64 bytes the longer texts do not fit the buffer and have to pass through it in parts or
    // around it; the stored bytes must be the same either way.
    for (int bufSize : {64, 4096}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("length " + std::to_string(c.length) + ", buffer " + std::to_string(bufSize));
            const std::string text = Pattern(c.length);
            // The number after the text is a check value: it reads back correctly only if the
            // string took exactly its own bytes.
            const std::string bytes = Store(
                [&](CArchive& ar) { ar << CString(text.data(), c.length) << 0x55AA; }, bufSize);
            ASSERT_EQ(bytes.size(), c.prefix.size() + text.size() + 4);
            EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
            EXPECT_EQ(bytes.substr(c.prefix.size(), text.size()), text);

            Loader in(bytes, bufSize);
            // Old contents have to be replaced completely, also by the empty string of the first
            // case.
            CString back("old");
            int after = 0;
            in.ar() >> back >> after;
            ASSERT_EQ(back.GetLength(), c.length);
            EXPECT_EQ(std::memcmp(back.GetString(), text.data(), text.size()), 0);
            EXPECT_EQ(after, 0x55AA);
        }
    }
}

TEST(ArchiveStrings, CStringAndCharPointerWriteTheSameForm) {
    const char* none = nullptr;
    const std::string bytes = Store([&](CArchive& ar) { ar << "abc" << CString("abc") << none << CString(); });
    // A null pointer is stored like an empty string, as one zero byte. The literals are split
    // because a hex escape would otherwise swallow the following "abc" as further hex digits.
    EXPECT_EQ(bytes, std::string("\x03" "abc" "\x03" "abc" "\x00\x00", 10));
}

TEST(ArchiveStrings, ReadStringEndsAtTheFirstZeroByteButConsumesTheStoredLength) {
    const CString withNul("ab\0cd", 5);
    ASSERT_EQ(withNul.GetLength(), 5);
    const std::string bytes = Store([&](CArchive& ar) { ar << withNul << static_cast<WORD>(0xBEEF); });
    EXPECT_EQ(bytes, std::string("\x05" "ab\0cd" "\xEF\xBE", 8));  // stored whole

    Loader in(bytes);
    CString back;
    WORD after = 0;
    in.ar() >> back >> after;
    // Two characters are kept although five were consumed. If the read stopped at the zero byte,
    // the WORD after it would be taken from the rest of the text.
    EXPECT_EQ(back.GetLength(), 2);
    EXPECT_STREQ(back, "ab");
    EXPECT_EQ(after, 0xBEEF);

    // A text closed by zero bytes and a character after them, as formula
    // sources are stored: reading gives the text alone.
    Loader closed(std::string("\x06" "x=1\0\0;", 7));
    // The prefix 6 covers "x=1", two zero bytes and the semicolon, all of which are consumed while
    // only the first three characters are returned.
    closed.ar() >> back;
    EXPECT_STREQ(back, "x=1");
    EXPECT_EQ(back.GetLength(), 3);
}

TEST(ArchiveStrings, WideFormIsReadAsCodePage936) {
    // FF FE FF marks a wide string; its count then follows in the same growing form as a narrow
    // length, here FF 00 01 for 256. The count is in 16-bit units, so 512 bytes of text follow.
    std::string wide256("\xFF\xFE\xFF\xFF\x00\x01", 6);
    for (int i = 0; i < 256; ++i) wide256 += std::string("x\0", 2);
    std::string expect256(256, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"two Chinese characters", std::string("\xFF\xFE\xFF\x02\x2D\x4E\x87\x65", 8), "\xD6\xD0\xCE\xC4"},
        {"empty", std::string("\xFF\xFE\xFF\x00", 4), ""},
        {"16-bit count", wide256, expect256},
        {"32-bit count", std::string("\xFF\xFE\xFF\xFF\xFF\xFF\x03\x00\x00\x00" "a\0b\0c\0", 16), "abc"},
        {"cut at a zero unit, count consumed",
         std::string("\xFF\xFE\xFF\x03" "A\0\0\0B\0", 10), "A"},
        {"a zero low byte is not a terminator", std::string("\xFF\xFE\xFF\x01\x00\x4E", 6),
         "\xD2\xBB"},  // U+4E00
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailing WORD proves that every unit of the count was consumed. In the case cut at a
        // zero unit, three units are six bytes, though only "A" is returned.
        Loader in(c.bytes + std::string("\x07\x00", 2));
        CString back("old");
        WORD after = 0;
        in.ar() >> back >> after;
        // Built with the stored length, so characters left behind a zero byte would be noticed
        // too.
        EXPECT_EQ(std::string(back.GetString(), back.GetLength()), c.text);
        EXPECT_EQ(after, 7);
    }
}

TEST(ArchiveStrings, UnmappableWideCharacterBecomesAQuestionMark) {
    // The second unit is 0xD800, half of a surrogate pair without its partner. It yields a single
    // question mark and does not end the string or raise an exception.
    Loader in(std::string("\xFF\xFE\xFF\x02" "A\0\x00\xD8", 8));  // 'A', lone surrogate
    CString back;
    in.ar() >> back;
    EXPECT_STREQ(back, "A?");
}

TEST(ArchiveStrings, WideMarkerInsideAWidePrefixIsRejected) {
    // After the first marker the count begins with FF and the WORD 0xFFFE, which is the wide
    // marker again where a length belongs. This is malformed rather than short, hence the
    // different cause.
    Loader in(std::string("\xFF\xFE\xFF\xFF\xFE\xFF\x00\x00", 8));
    CString back("kept");
    EXPECT_EQ(ArchiveCause([&] { in.ar() >> back; }), CArchiveException::genericException);
    EXPECT_STREQ(back, "kept");
}

// --- damaged input ---------------------------------------------------------

enum class ReadKind { String, Int, Double, Word, LongLong, Byte, Count, Object };

struct DamagedCase {
    const char* what;
    std::string bytes;
    ReadKind kind;
};

// Each entry announces or needs more bytes than it holds. Both tests below run the whole table
// with endOfFile as the one expected cause, so input that fails for another reason does not belong
// here. Lengths are little-endian: the class name length 60 EA is 0xEA60, or 60000, with one
// character present.
const DamagedCase kDamaged[] = {
    {"string with a 32-bit length near 4 GB",
     std::string("\xFF\xFF\xFF\xF0\xFF\xFF\xFF" "abc", 10), ReadKind::String},
    {"string with a 32-bit length of 2 GB", std::string("\xFF\xFF\xFF\x00\x00\x00\x80" "abc", 10),
     ReadKind::String},
    {"string with a 16-bit length beyond the data", std::string("\xFF\xFD\xFF" "0123456789", 13),
     ReadKind::String},
    {"string with a one-byte length beyond the data", std::string("\xC8" "0123456789", 11),
     ReadKind::String},
    {"wide string with a huge count",
     std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F" "a\0", 13), ReadKind::String},
    {"wide string one byte short", std::string("\xFF\xFE\xFF\x02" "a\0b", 7), ReadKind::String},
    {"string prefix cut inside its 16-bit length", std::string("\xFF\x10", 2), ReadKind::String},
    {"string prefix cut inside its 32-bit length", std::string("\xFF\xFF\xFF\x10\x00", 5),
     ReadKind::String},
    {"empty data for a string", std::string(), ReadKind::String},
    {"int of 3 bytes", std::string("\x01\x02\x03", 3), ReadKind::Int},
    {"double of 7 bytes", std::string("\x00\x00\x00\x00\x00\x00\xF0", 7), ReadKind::Double},
    {"WORD of 1 byte", std::string("\x01", 1), ReadKind::Word},
    {"LONGLONG of nothing", std::string(), ReadKind::LongLong},
    {"BYTE of nothing", std::string(), ReadKind::Byte},
    {"count cut inside its 32-bit form", std::string("\xFF\xFF\x01\x02", 4), ReadKind::Count},
    {"class name longer than the data",
     std::string("\xFF\xFF\x01\x00\x40\x00" "CAr", 9), ReadKind::Object},
    {"class name of 60000 bytes announced", std::string("\xFF\xFF\x01\x00\x60\xEA" "C", 7),
     ReadKind::Object},
    {"class tag cut", std::string("\xFF", 1), ReadKind::Object},
};

// Only the string is read into a variable of the caller, which can then check that a failed read
// left it alone. The other kinds go into locals and are dropped.
void ReadOne(CArchive& ar, ReadKind kind, CString& str) {
    switch (kind) {
        case ReadKind::String: ar >> str; break;
        case ReadKind::Int: { int v; ar >> v; break; }
        case ReadKind::Double: { double v; ar >> v; break; }
        case ReadKind::Word: { WORD v; ar >> v; break; }
        case ReadKind::LongLong: { LONGLONG v; ar >> v; break; }
        case ReadKind::Byte: { BYTE v; ar >> v; break; }
        case ReadKind::Count: ar.ReadCount(); break;
        case ReadKind::Object: {
            CObject* p = nullptr;
            ar >> p;
            // Reached only when the read succeeded; when it throws, p was never assigned.
            delete p;
            break;
        }
    }
}

TEST(ArchiveDamaged, ShortDataInMemoryThrowsEndOfFileAndLeavesTheTargetAlone) {
    for (const auto& c : kDamaged) {
        SCOPED_TRACE(c.what);
        Loader in(c.bytes);
        CString str("untouched");
        EXPECT_EQ(ArchiveCause([&] { ReadOne(in.ar(), c.kind, str); }), CArchiveException::endOfFile);
        EXPECT_STREQ(str, "untouched");
    }
}

TEST(ArchiveDamaged, ShortFileOnDiskThrowsEndOfFile) {
    for (const auto& c : kDamaged) {
        SCOPED_TRACE(c.what);
        // Declared before the files, so it is destroyed after them: an open file could not be
        // removed under Windows.
        TempFile tmp("damaged.bin");
        {
            // The inner block closes the file, so all bytes are on disk before it is opened again
            // for reading.
            CFile out(tmp.c_str(), CFile::modeCreate | CFile::modeWrite);
            out.Write(c.bytes.data(), static_cast<UINT>(c.bytes.size()));
        }
        CFile file(tmp.c_str(), CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, 64);  // a small buffer: the file holds the rest
        CString str("untouched");
        int cause = ArchiveCause([&] { ReadOne(ar, c.kind, str); });
        EXPECT_EQ(cause, CArchiveException::endOfFile);
        EXPECT_STREQ(str, "untouched");
    }
}

TEST(ArchiveDamaged, LengthIsCheckedAgainstTheFileBeyondTheBuffer) {
    // The string is longer than the buffer but present in the file: read.
    // One byte less in the file: refused before reading any of it.
    TempFile tmp("long.bin");
    const std::string text = Pattern(1000);
    for (int missing : {0, 1}) {
        SCOPED_TRACE(missing);
        {
            // modeCreate empties an existing file, so the second round does not start from the
            // shortened file of the first.
            CFile out(tmp.c_str(), CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&out, CArchive::store);
            ar << CString(text.data(), static_cast<int>(text.size()));
            // Must come before GetLength, which does not count bytes still waiting in the
            // archive's buffer.
            ar.Close();
            // 1000 characters need a 3-byte prefix, so the whole file has 1003 bytes and the
            // damaged one 1002.
            out.SetLength(out.GetLength() - missing);
        }
        CFile file(tmp.c_str(), CFile::modeRead);
        CArchive ar(&file, CArchive::load, 64);
        CString back;
        int cause = ArchiveCause([&] { ar >> back; });
        if (missing == 0) {
            EXPECT_EQ(cause, -1);
            EXPECT_EQ(back.GetLength(), 1000);
        } else {
            EXPECT_EQ(cause, CArchiveException::endOfFile);
            // None of the 999 characters that are present may show up in the target.
            EXPECT_TRUE(back.IsEmpty());
        }
    }
}

TEST(ArchiveDamaged, BytesLeftCountsBufferedDataAndTheRestOfTheFile) {
    TempFile tmp("left.bin");
    {
        CFile out(tmp.c_str(), CFile::modeCreate | CFile::modeWrite);
        out.Write("0123456789", 10);
    }
    CFile file(tmp.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load, 64);
    EXPECT_EQ(ar.GetBytesLeft(), 10u);
    BYTE b;
    ar >> b >> b >> b;
    // The first read may already have moved the file position to the end, because all ten bytes
    // fit the buffer. The count therefore has to include what is buffered but not yet handed out:
    // 10 - 3 = 7.
    EXPECT_EQ(ar.GetBytesLeft(), 7u);
    // Asking for exactly what is left is allowed; one byte more is not.
    EXPECT_EQ(ArchiveCause([&] { ar.EnsureAvailable(7); }), -1);
    EXPECT_EQ(ArchiveCause([&] { ar.EnsureAvailable(8); }), CArchiveException::endOfFile);
    // A need that does not fit 32 bits has to fail like any other that is too large.
    EXPECT_EQ(ArchiveCause([&] { ar.EnsureAvailable(0xFFFFFFFFull * 4); }), CArchiveException::endOfFile);
}

// --- counts, modes, buffering ----------------------------------------------

TEST(ArchiveCounts, SmallCountsAreAWordLargerOnesAMarkerAndADword) {
    // The WORD 0xFFFF announces a DWORD, so 0xFFFE is the last count in the short form. 0xFFFF
    // itself already needs six bytes: the marker and then FF FF 00 00.
    struct Case {
        DWORD count;
        std::string bytes;
    } cases[] = {
        {0, std::string("\x00\x00", 2)},
        {0xFFFE, "\xFE\xFF"},
        {0xFFFF, std::string("\xFF\xFF\xFF\xFF\x00\x00", 6)},
        {0x12345678, "\xFF\xFF\x78\x56\x34\x12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, c.bytes);
        Loader in(bytes);
        EXPECT_EQ(in.ar().ReadCount(), c.count);
    }
}

TEST(ArchiveModes, WrongDirectionAndDetachedArchivesThrow) {
    CMemFile mem;
    CArchive storing(&mem, CArchive::store);
    EXPECT_TRUE(storing.IsStoring());
    EXPECT_FALSE(storing.IsLoading());
    EXPECT_EQ(storing.GetFile(), &mem);
    int i = 0;
    CString s;
    EXPECT_EQ(ArchiveCause([&] { storing >> i; }), CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCause([&] { storing >> s; }), CArchiveException::writeOnly);

    Loader in(std::string("\x01\x02\x03\x04", 4));
    EXPECT_TRUE(in.ar().IsLoading());
    // The direction is checked on every operator, for plain numbers as well as for strings, and
    // the two causes name the only thing the archive can do.
    EXPECT_EQ(ArchiveCause([&] { in.ar() << 5; }), CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCause([&] { in.ar() << CString("x"); }), CArchiveException::readOnly);

    storing << 1;
    storing.Close();
    EXPECT_EQ(storing.GetFile(), nullptr);
    // Close has detached the file, so even the direction that was right before is refused now.
    EXPECT_EQ(ArchiveCause([&] { storing << 2; }), CArchiveException::genericException);
    // Four bytes are the one int stored before Close; none of the refused calls added anything.
    EXPECT_EQ(mem.GetLength(), 4u);
}

TEST(ArchiveBuffering, LargeBlocksAndSmallValuesMixAcrossBufferBoundaries) {
    std::string blob = Pattern(10000);
    const std::string bytes = Store(
        [&](CArchive& ar) {
            // Fifty single bytes leave 14 free in the 64-byte buffer, so the large block after
            // them starts in a partly filled buffer and must still land behind these bytes.
            for (int i = 0; i < 50; ++i) ar << static_cast<BYTE>(i);
            ar.Write(blob.data(), static_cast<UINT>(blob.size()));
            ar << 0x11223344;
            ar.Write(blob.data(), 100);
        },
        64);
    ASSERT_EQ(bytes.size(), 50u + 10000u + 4u + 100u);

    Loader in(bytes, 64);
    for (int i = 0; i < 50; ++i) {
        BYTE b;
        in.ar() >> b;
        ASSERT_EQ(b, i);
    }
    // Sized in advance because Read copies into existing memory. The two reads below fill it in
    // pieces of 30 and 9970 bytes.
    std::string back(10000, '\0');
    EXPECT_EQ(in.ar().Read(&back[0], 30), 30u);         // from the buffer
    EXPECT_EQ(in.ar().Read(&back[30], 9970), 9970u);    // mostly past it
    EXPECT_EQ(back, blob);
    int v = 0;
    in.ar() >> v;
    EXPECT_EQ(v, 0x11223344);
    char tail[200];
    // Read reports a short count and leaves the reaction to its caller, unlike the extraction
    // operators, which throw endOfFile for the same shortage.
    EXPECT_EQ(in.ar().Read(tail, sizeof tail), 100u);  // fewer at the end, no exception
    EXPECT_EQ(in.ar().Read(tail, sizeof tail), 0u);
}

TEST(ArchiveBuffering, FlushWhileLoadingGivesUnreadBytesBackToTheFile) {
    CMemFile mem;
    mem.Write("ABCDEFGH", 8);
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    char c;
    ar >> c;
    EXPECT_EQ(c, 'A');
    ar.Flush();
    // The archive had buffered ahead of the one byte it handed out. Flush moves the file back to
    // that logical position, so others can go on reading the file directly, and the archive
    // refills from there.
    EXPECT_EQ(mem.GetPosition(), 1u);
    ar >> c;
    EXPECT_EQ(c, 'B');
}

TEST(ArchiveBuffering, DestructorWritesTheBufferUnlessToldNotTo) {
    CMemFile mem;
    { CArchive ar(&mem, CArchive::store); ar << 42; }
    // The braces end the archive's life before the check; its destructor writes the four bytes
    // without an explicit Close.
    EXPECT_EQ(mem.GetLength(), 4u);
    CMemFile other;
    { CArchive ar(&other, CArchive::store | CArchive::bNoFlushOnDelete); ar << 42; }
    // With the flag the buffered int is dropped, so code that wants its data must close the
    // archive itself.
    EXPECT_EQ(other.GetLength(), 0u);
}

// --- objects ---------------------------------------------------------------

int g_nodesDestroyed = 0;

class CArNode : public CObject {
    DECLARE_SERIAL(CArNode)
public:
    CArNode() = default;
    explicit CArNode(int v) : m_value(v) {}
    // Counts every destroyed node, which lets a test see that the archive deleted an object it
    // never handed out.
    ~CArNode() override { ++g_nodesDestroyed; }
    // Both branches have to keep the same field order. Storing or loading m_pNext goes through the
    // archive again, so a chain of nodes recurses once per node not seen before.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_value << m_pNext;
        } else {
            ar >> m_value >> m_pNext;
        }
    }
    int m_value = 0;
    CArNode* m_pNext = nullptr;  // not owned
};
// The schema number 2 becomes part of each stored class tag, so changing it alters the expected
// bytes below and makes data with the old number fail with badSchema.
IMPLEMENT_SERIAL(CArNode, CObject, 2)

class CArOther : public CObject {
    DECLARE_SERIAL(CArOther)
public:
    CArOther() = default;
};
IMPLEMENT_SERIAL(CArOther, CObject, 1)

class CArVersioned : public CObject {
    DECLARE_SERIAL(CArVersioned)
public:
    CArVersioned() = default;
    void Serialize(CArchive& ar) override {
        // The schema has to be fetched here, during loading, because the archive gives it out only
        // once per object.
        if (ar.IsLoading()) m_schemaSeen = ar.GetObjectSchema();
    }
    UINT m_schemaSeen = 0;
};
// VERSIONABLE_SCHEMA lets the class accept other stored schema numbers. The flag itself is not
// written: the tag contains just 3.
IMPLEMENT_SERIAL(CArVersioned, CObject, VERSIONABLE_SCHEMA | 3)

class CArPlain : public CObject {
    // Creatable by name but without a schema, which makes it the example of a class that can be
    // neither stored nor loaded through an object pointer.
    DECLARE_DYNCREATE(CArPlain)
public:
    CArPlain() = default;
};
IMPLEMENT_DYNCREATE(CArPlain, CObject)

const std::string kNodeClassTag("\xFF\xFF\x02\x00\x07\x00" "CArNode", 13);

TEST(ArchiveObjects, FirstObjectWritesItsClassLaterOnesReferToClassAndObjectByIndex) {
    CArNode a(5), b(6);
    const std::string bytes = Store([&](CArchive& ar) {
        ar << &a << &b << &a << static_cast<const CObject*>(nullptr);
    });
    // Classes and objects share one numbering that starts at 1, and 0 stands for null. A reference
    // to a class has the top bit set, so 01 80 is 0x8001 for class 1, while 02 00 is object 2.
    const std::string expected = kNodeClassTag +           // new class, index 1
                                 std::string("\x05\x00\x00\x00" "\x00\x00", 6) +  // a = index 2
                                 std::string("\x01\x80", 2) +  // class reference 1
                                 std::string("\x06\x00\x00\x00" "\x00\x00", 6) +  // b = index 3
                                 std::string("\x02\x00", 2) +  // a again
                                 std::string("\x00\x00", 2);   // null
    EXPECT_EQ(bytes, expected);
}

TEST(ArchiveObjects, GraphWithSharedAndCyclicPointersLoadsWithTheSameShape) {
    CArNode a(1), b(2);
    a.m_pNext = &b;
    b.m_pNext = &a;  // a cycle
    // Storing a already stores b inside it through m_pNext, so the b and the second a that follow
    // are written as mere references.
    const std::string bytes = Store([&](CArchive& ar) { ar << &a << &b << &a; });

    Loader in(bytes);
    CArNode *pa = nullptr, *pb = nullptr, *pa2 = nullptr;
    in.ar() >> pa >> pb >> pa2;
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pa->m_value, 1);
    EXPECT_EQ(pb->m_value, 2);
    EXPECT_EQ(pa->m_pNext, pb);
    // While b is being loaded, a is itself only half loaded. The link back works because an object
    // gets its index before its own fields are read.
    EXPECT_EQ(pb->m_pNext, pa);
    EXPECT_EQ(pa2, pa);
    EXPECT_EQ(pa->GetRuntimeClass(), RUNTIME_CLASS(CArNode));
    // The nodes do not own each other, so each is deleted by hand. pa2 is the same object as pa
    // and must not be deleted again.
    delete pa;
    delete pb;
}

TEST(ArchiveObjects, BadTagsAndClassesThrowTheMatchingCause) {
    // A complete valid object. Cases that append a tag to it first load this object, which defines
    // class index 1 and object index 2, and then use one of them as the wrong kind.
    const std::string node = Store([](CArchive& ar) { CArNode n(3); ar << &n; });
    const std::string schema9 = std::string("\xFF\xFF\x09\x00\x07\x00" "CArNode", 13) +
                                std::string("\x00\x00\x00\x00\x00\x00", 6);
    const std::string unknown = std::string("\xFF\xFF\x01\x00\x09\x00" "CArNoSuch", 15);
    // A schema field of 0xFFFF is what a class without a schema would carry.
    const std::string plain = std::string("\xFF\xFF\xFF\xFF\x08\x00" "CArPlain", 14);
    struct Case {
        const char* what;
        std::string bytes;
        const CRuntimeClass* requested;
        int cause;
    } cases[] = {
        {"schema differs", schema9, RUNTIME_CLASS(CArNode), CArchiveException::badSchema},
        {"class not registered", unknown, nullptr, CArchiveException::badClass},
        {"class without a schema", plain, nullptr, CArchiveException::badClass},
        {"class not the one requested", node, RUNTIME_CLASS(CArOther), CArchiveException::badClass},
        {"object index never defined", std::string("\x05\x00", 2), nullptr, CArchiveException::badIndex},
        {"class index never defined", std::string("\x05\x80", 2), nullptr, CArchiveException::badIndex},
        {"object index naming a class", node + std::string("\x01\x00", 2), nullptr,
         CArchiveException::badIndex},
        {"class index naming an object", node + std::string("\x02\x80", 2), nullptr,
         CArchiveException::badIndex},
        {"big object index never defined", std::string("\xFF\x7F\x10\x00\x00\x00", 6), nullptr,
         CArchiveException::badIndex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loader in(c.bytes);
        std::vector<CObject*> got;
        int cause = ArchiveCause([&] {
            // Only an exception ends this loop. Valid objects in front of the bad tag are
            // collected, so they can be deleted after the check.
            for (;;) got.push_back(in.ar().ReadObject(c.requested));
        });
        EXPECT_EQ(cause, c.cause);
        for (CObject* p : got) delete p;
    }
}

TEST(ArchiveObjects, ObjectWhoseLoadFailsIsDeletedAndNotHandedOut) {
    std::string bytes = Store([](CArchive& ar) { CArNode n(3); ar << &n; });
    // The node is 19 bytes: a 13-byte class tag, a 4-byte value and a 2-byte pointer tag. With 16
    // left the object is created and then fails on the last byte of its value.
    bytes.resize(bytes.size() - 3);  // cut inside the node's own fields
    // Taken after Store has returned, so the destruction of the local node n is already counted.
    int before = g_nodesDestroyed;
    Loader in(bytes);
    // A value that is no real address and is never followed; it only shows whether the failed read
    // wrote to the pointer.
    CArNode* p = reinterpret_cast<CArNode*>(1);
    EXPECT_EQ(ArchiveCause([&] { in.ar() >> p; }), CArchiveException::endOfFile);
    EXPECT_EQ(p, reinterpret_cast<CArNode*>(1));
    EXPECT_EQ(g_nodesDestroyed, before + 1);
}

TEST(ArchiveObjects, VersionableClassLoadsAnyStoredSchemaAndReportsIt) {
    CArVersioned v;
    const std::string bytes = Store([&](CArchive& ar) { ar << &v; });
    // The class stores no fields, so the object is just its tag: 6 bytes of marker, schema and
    // name length, then 12 of name.
    EXPECT_EQ(bytes, std::string("\xFF\xFF\x03\x00\x0C\x00" "CArVersioned", 18));

    std::string older = bytes;
    // Offset 2 is the low byte of the schema, behind the two-byte new-class marker.
    older[2] = '\x01';  // written by an older version
    Loader in(older);
    CArVersioned* p = nullptr;
    in.ar() >> p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_schemaSeen, 1u);
    EXPECT_EQ(in.ar().GetObjectSchema(), static_cast<UINT>(-1));  // taken once
    delete p;
}

TEST(ArchiveObjects, ObjectWithoutASchemaCannotBeStored) {
    CArPlain plain;
    bool notSupported = false;
    // Caught by hand because ArchiveCause returns -2 for every other CException and could not tell
    // this one apart.
    try {
        Store([&](CArchive& ar) { ar << &plain; });
    } catch (CNotSupportedException* e) {
        notSupported = true;
        // These exceptions are thrown as pointers, so the handler has to release them.
        e->Delete();
    }
    EXPECT_TRUE(notSupported);
}

TEST(ArchiveObjects, ManyObjectsUseTheBigIndexForms) {
    // Indexes from 0x7FFF on are written as 0x7FFF and a DWORD.
    std::vector<std::unique_ptr<CArNode>> nodes;
    // The class takes index 1, so node i gets index i + 2. The last of the 0x8000 nodes has
    // 0x8001, and the limit 0x7FFF is crossed on the way, at node 0x7FFD.
    for (int i = 0; i < 0x8000; ++i) nodes.push_back(std::make_unique<CArNode>(i));
    const std::string bytes = Store([&](CArchive& ar) {
        for (auto& n : nodes) ar << n.get();
        ar << nodes.back().get();   // index 0x8001: big object reference
        ar << nodes.front().get();  // index 2
    });
    // The last eight bytes are the two repeated references: the marker FF 7F with the DWORD
    // 0x8001, then index 2 in the short form. Old objects keep their short references after the
    // numbering has passed the limit.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\xFF\x7F\x01\x80\x00\x00" "\x02\x00", 8));

    Loader in(bytes);
    std::vector<CObject*> back;
    // Two more reads than there are nodes, for the references at the end.
    for (int i = 0; i < 0x8000 + 2; ++i) {
        CObject* p = nullptr;
        in.ar() >> p;
        back.push_back(p);
    }
    EXPECT_EQ(static_cast<CArNode*>(back[0x7FFF])->m_value, 0x7FFF);
    EXPECT_EQ(back[0x8000], back[0x7FFF]);
    EXPECT_EQ(back[0x8001], back[0]);
    // The last two entries repeat earlier pointers, so only the first 0x8000 are deleted.
    for (int i = 0; i < 0x8000; ++i) delete back[i];
}

}  // namespace
