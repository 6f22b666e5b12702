// Files on disk and in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "tests/core/TempFile.h"

namespace {

// Fixes the exception type to CFileException, so a test can compare the cause code of a failing
// call in one line. The cast does what std::forward does: it passes the callable on with its value
// category unchanged.
template <class F>
int FileCause(F&& f) { return ThrownCause<CFileException>(static_cast<F&&>(f)); }

// Gives true only when the call throws CMemoryException; an exception of another type passes
// through and fails the test that made the call.
template <class F>
bool ThrowsMemoryException(F&& f) {
    try {
        f();
    } catch (CMemoryException* e) {
        // The exception arrives as a pointer, so the handler has to release it; this must come
        // before the return or the object would leak.
        e->Delete();
        return true;
    }
    return false;
}

// Reads from the start whatever the current position is, and leaves the position after the last
// byte read, so a caller that goes on using the file must seek first. It takes a CFile reference
// and so serves disk and memory files alike.
std::string ReadAll(CFile& f) {
    std::string s(static_cast<size_t>(f.GetLength()), '\0');
    f.SeekToBegin();
    // An empty string has no element whose address could be taken, so a file of length 0 is read
    // with a null pointer and a count of 0.
    UINT n = f.Read(s.empty() ? nullptr : &s[0], static_cast<UINT>(s.size()));
    // Cuts the string to the bytes really delivered, so a short read shows up as a wrong length
    // and not as trailing zeros.
    s.resize(n);
    return s;
}

TEST(DiskFile, WriteSeekReadLengthAndPositionAgree) {
    TempFile tmp("rw.bin");
    CFile f;
    ASSERT_TRUE(f.Open(tmp.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    EXPECT_TRUE(f.IsOpen());
    f.Write("hello, world", 12);
    EXPECT_EQ(f.GetPosition(), 12u);
    EXPECT_EQ(f.GetLength(), 12u);

    // Offset 7 is the "w" of "hello, world". The read of 5 then ends at 12, from where -5 leads
    // back to 7, and -12 from the end leads to 0.
    EXPECT_EQ(f.Seek(7, CFile::begin), 7u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Seek(-5, CFile::current), 7u);
    EXPECT_EQ(f.Seek(-12, CFile::end), 0u);
    EXPECT_EQ(f.SeekToEnd(), 12u);
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);  // at the end: nothing, no exception

    f.SeekToBegin();
    f.Write("J", 1);
    EXPECT_EQ(ReadAll(f), "Jello, world");

    // A write past the end fills the gap with zero bytes.
    f.Seek(14, CFile::begin);
    // The length was 12, so offsets 12 and 13 become zeros and "!" lands at 14, which makes 15
    // bytes. The expected string needs its explicit length because it contains zeros.
    f.Write("!", 1);
    EXPECT_EQ(ReadAll(f), std::string("Jello, world\0\0!", 15));

    // Positions are 64-bit; seeking needs no data there.
    EXPECT_EQ(f.Seek(0x100000010LL, CFile::begin), 0x100000010ULL);
    // This offset is 4 GiB plus 16; a position cut to 32 bits anywhere on the way would come back
    // as 16.
    EXPECT_EQ(f.GetPosition(), 0x100000010ULL);
    // Seeking alone does not extend the file; the length stays at 15 until something is written or
    // SetLength is called.
    EXPECT_EQ(f.GetLength(), 15u);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    f.Close();  // closing twice is harmless
}

TEST(DiskFile, SetLengthTruncatesExtendsAndKeepsThePositionInside) {
    TempFile tmp("len.bin");
    CFile f(tmp.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    f.Write("0123456789", 10);
    f.Seek(3, CFile::begin);
    // Position 3 still lies inside the 6 remaining bytes, so it must not move.
    f.SetLength(6);
    EXPECT_EQ(f.GetLength(), 6u);
    EXPECT_EQ(f.GetPosition(), 3u);
    f.SeekToEnd();
    f.SetLength(4);
    EXPECT_EQ(f.GetPosition(), 4u);  // moved back to the new end
    // The file grows from 4 to 8 bytes, and the digits "45" cut off before must come back as
    // zeros.
    f.SetLength(8);
    EXPECT_EQ(ReadAll(f), std::string("0123\0\0\0\0", 8));
}

// The steps build on each other, and each inner block ends the life of its CFile before the next
// one opens the same path. "X" replaces only the first byte of "abcdef", giving "Xbcdef";
// modeCreate alone then empties the file, so the later "Q" is its whole content.
TEST(DiskFile, CreateTruncatesUnlessNoTruncateAndPlainOpenNeedsAnExistingFile) {
    TempFile tmp("modes.bin");
    CFileException err;
    CFile f;
    EXPECT_FALSE(f.Open(tmp.c_str(), CFile::modeReadWrite, &err));  // no file yet
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);

    { CFile w(tmp.c_str(), CFile::modeCreate | CFile::modeWrite); w.Write("abcdef", 6); }
    { CFile w(tmp.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); w.Write("X", 1); }
    { CFile r(tmp.c_str(), CFile::modeRead); EXPECT_EQ(ReadAll(r), "Xbcdef"); }
    { CFile w(tmp.c_str(), CFile::modeCreate | CFile::modeWrite); EXPECT_EQ(w.GetLength(), 0u); }
    { CFile w(tmp.c_str(), CFile::modeWrite); w.Write("Q", 1); }  // existing, not truncated
    { CFile r(tmp.c_str(), CFile::modeRead | CFile::shareDenyNone); EXPECT_EQ(ReadAll(r), "Q"); }
}

TEST(DiskFile, FailedOpenReportsCauseErrorAndNameAndTheConstructorThrows) {
    TempFile folder("folder");
    std::filesystem::create_directory(folder.path());
    const std::string missingFile = folder.path() + "/nothing.dat";
    const std::string missingFolder = folder.path() + "/no/such/place.dat";
    // Each row is run twice, through Open and through the throwing constructor, and both must
    // report the same cause and the full path.
    struct Case {
        const char* what;
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        {"missing file", missingFile, CFile::modeRead, CFileException::fileNotFound},
        {"missing folder", missingFolder, CFile::modeRead, CFileException::badPath},
        {"missing folder when creating", missingFolder, CFile::modeCreate | CFile::modeWrite,
         CFileException::badPath},
        {"a folder", folder.path(), CFile::modeRead, CFileException::accessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFile f;
        CFileException err;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &err));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(err.m_cause, c.cause);
        EXPECT_NE(err.m_lOsError, -1);
        EXPECT_STREQ(err.m_strFileName, c.path.c_str());

        // Without this flag a constructor that failed to throw would skip the handler and its
        // checks, and the test would pass unnoticed.
        bool thrown = false;
        try {
            CFile g(c.path.c_str(), c.flags);
        } catch (CFileException* e) {
            thrown = true;
            EXPECT_EQ(e->m_cause, c.cause);
            EXPECT_STREQ(e->m_strFileName, c.path.c_str());
            e->Delete();
        }
        EXPECT_TRUE(thrown);
    }
    CFile f;
    EXPECT_FALSE(f.Open(missingFile.c_str(), CFile::modeRead));  // no error object: just FALSE
}

// The file is created first because modeRead and modeWrite alone need an existing one; otherwise
// the constructors would throw before the calls under test.
TEST(DiskFile, WrongDirectionAndClosedFilesThrow) {
    TempFile tmp("dir.bin");
    { CFile w(tmp.c_str(), CFile::modeCreate | CFile::modeWrite); w.Write("abc", 3); }
    char buf[4];
    {
        CFile r(tmp.c_str(), CFile::modeRead);
        EXPECT_EQ(FileCause([&] { r.Write("x", 1); }), CFileException::accessDenied);
        EXPECT_EQ(FileCause([&] { r.Seek(-1, CFile::begin); }), CFileException::badSeek);
    }
    {
        CFile w(tmp.c_str(), CFile::modeWrite);
        EXPECT_EQ(FileCause([&] { w.Read(buf, 1); }), CFileException::accessDenied);
    }
    // Never opened, so each call must fail with invalidFile, not with the accessDenied of a file
    // opened for the other direction.
    CFile closed;
    EXPECT_EQ(FileCause([&] { closed.Read(buf, 1); }), CFileException::invalidFile);
    EXPECT_EQ(FileCause([&] { closed.Write(buf, 1); }), CFileException::invalidFile);
    EXPECT_EQ(FileCause([&] { closed.GetLength(); }), CFileException::invalidFile);
}

TEST(DiskFile, ChineseFileNamesWork) {
    TempFile tmp("公式.dat");  // code page 936 bytes
    // The probe is removed again, so the real test below creates the file itself.
    if (std::FILE* probe = std::fopen(tmp.c_str(), "wb")) {
        std::fclose(probe);
        std::remove(tmp.c_str());
    } else {
        // Wine maps names to the host's file names through the host locale;
        // without a Chinese locale installed no such name can exist at all.
        GTEST_SKIP() << "the system cannot make a file with a Chinese name here";
    }
    {
        CFile w(tmp.c_str(), CFile::modeCreate | CFile::modeWrite);
        w.Write("1", 1);
        // The folder part is ASCII, so a byte search finds the last separator.
        const std::string& path = tmp.path();
        EXPECT_STREQ(w.GetFileName(), path.substr(path.find_last_of("/\\") + 1).c_str());
        // The name is two characters of two bytes each plus ".dat", 8 bytes in all. This also
        // guards the encoding of this source file: saved as UTF-8, the literal would hold other
        // bytes.
        EXPECT_EQ(path.substr(path.size() - 8), "\xB9\xAB\xCA\xBD.dat");
    }
    CFile r(tmp.c_str(), CFile::modeRead);
    EXPECT_EQ(r.GetLength(), 1u);
}

TEST(DiskFile, RemoveAndRenameReportFailures) {
    TempFile a("a.txt"), b("b.txt");
    { CFile w(a.c_str(), CFile::modeCreate | CFile::modeWrite); w.Write("A", 1); }
    CFile::Rename(a.c_str(), b.c_str());
    EXPECT_FALSE(std::filesystem::exists(a.path()));
    EXPECT_TRUE(std::filesystem::exists(b.path()));

    { CFile w(a.c_str(), CFile::modeCreate | CFile::modeWrite); w.Write("new", 3); }
    // Both files exist at this point, and Rename must refuse to overwrite the target, unlike
    // Replace.
    EXPECT_EQ(FileCause([&] { CFile::Rename(a.c_str(), b.c_str()); }), CFileException::accessDenied);
    { CFile r(b.c_str(), CFile::modeRead); EXPECT_EQ(ReadAll(r), "A"); }  // target untouched

    CFile::Remove(a.c_str());
    EXPECT_FALSE(std::filesystem::exists(a.path()));
    EXPECT_EQ(FileCause([&] { CFile::Remove(a.c_str()); }), CFileException::fileNotFound);
    // The source was removed above, so the missing source is what gets reported.
    EXPECT_EQ(FileCause([&] { CFile::Rename(a.c_str(), (a.path() + ".x").c_str()); }),
              CFileException::fileNotFound);
}

TEST(DiskFile, ReplacePutsTheSourceInPlaceOfAnExistingTarget) {
    TempFile a("src.tmp"), b("target.dat");
    { CFile w(a.c_str(), CFile::modeCreate | CFile::modeWrite); w.Write("new", 3); }
    { CFile w(b.c_str(), CFile::modeCreate | CFile::modeWrite); w.Write("old", 3); }
    // Replace consumes the source, which is why the same call further down finds no file to move.
    CFile::Replace(a.c_str(), b.c_str());
    EXPECT_FALSE(std::filesystem::exists(a.path()));
    { CFile r(b.c_str(), CFile::modeRead); EXPECT_EQ(ReadAll(r), "new"); }
    // A missing source fails and leaves the target as it was.
    EXPECT_EQ(FileCause([&] { CFile::Replace(a.c_str(), b.c_str()); }), CFileException::fileNotFound);
    { CFile r(b.c_str(), CFile::modeRead); EXPECT_EQ(ReadAll(r), "new"); }
}

TEST(DiskFile, FileNameIsThePartAfterTheLastSeparatorOnCharacterBoundaries) {
    // A colon counts as a separator too, and a path ending in a separator has an empty name. A
    // plain byte search would go wrong on the last two rows, giving ".dat" and an empty name.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\data\\formula.dat", "formula.dat"},
        {"rel/dir/x.exp", "x.exp"},
        {"C:plain.txt", "plain.txt"},
        {"nofolder.bin", "nofolder.bin"},
        {"dir\\", ""},
        // 0x81 0x5C is one character whose trail byte is a backslash.
        {"C:\\d\\\x81\x5C.dat", "\x81\x5C.dat"},
        {"\x81\x5C\x81\x5C", "\x81\x5C\x81\x5C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFile f;
        f.Open(c.path, CFile::modeRead);  // fails; the name is kept all the same
        EXPECT_STREQ(f.GetFilePath(), c.path);
        EXPECT_STREQ(f.GetFileName(), c.name);
    }
}

// --- memory files ----------------------------------------------------------

TEST(MemoryFile, GrowsAsWrittenAndKeepsEverything) {
    CMemFile mem(16);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        char piece[8];
        // Sizes run from 1 to 7, so a piece always fits the 8 bytes. The 3000 pieces add up to
        // 11994 bytes, far beyond the 16 passed to the constructor, and their uneven sizes make
        // writes straddle the places where the buffer grows.
        int n = 1 + i % 7;
        for (int k = 0; k < n; ++k) piece[k] = static_cast<char>('A' + (i + k) % 26);
        mem.Write(piece, static_cast<UINT>(n));
        expected.append(piece, n);
    }
    EXPECT_EQ(mem.GetLength(), expected.size());
    EXPECT_EQ(mem.GetPosition(), expected.size());
    // Only a lower bound, since the buffer may be larger than the data.
    EXPECT_GE(mem.GetBufferSize(), expected.size());
    EXPECT_EQ(ReadAll(mem), expected);
}

TEST(MemoryFile, SeekReadSetLengthAndGaps) {
    CMemFile mem;
    mem.Write("abcdef", 6);
    EXPECT_EQ(mem.Seek(-2, CFile::end), 4u);
    char buf[8] = {};
    // Only 2 bytes remain after offset 4, so the read is short; the zeroed buffer terminates the
    // "ef".
    EXPECT_EQ(mem.Read(buf, sizeof buf), 2u);
    EXPECT_STREQ(buf, "ef");
    EXPECT_EQ(mem.Seek(10, CFile::begin), 10u);  // past the end is allowed
    EXPECT_EQ(mem.Read(buf, 1), 0u);
    // Offsets 6 to 9 are filled with zeros and "Z" goes to 10, making 11 bytes.
    mem.Write("Z", 1);
    EXPECT_EQ(ReadAll(mem), std::string("abcdef\0\0\0\0Z", 11));
    EXPECT_EQ(FileCause([&] { mem.Seek(-1, CFile::begin); }), CFileException::badSeek);
    // This is 2 to the power of 32, one more than 32 bits can hold; a memory file refuses it,
    // while a disk file accepts positions of that size.
    EXPECT_EQ(FileCause([&] { mem.Seek(0x100000000LL, CFile::begin); }), CFileException::badSeek);
    mem.Seek(5, CFile::begin);
    mem.SetLength(3);
    EXPECT_EQ(mem.GetPosition(), 3u);
    // The old "de" is still fresh in this range, so growing again must clear it and not reveal it.
    mem.SetLength(5);
    EXPECT_EQ(ReadAll(mem), std::string("abc\0\0", 5));
    CFileException e;
    EXPECT_FALSE(mem.Open("x", CFile::modeRead, &e));  // a memory file has no name to open
}

TEST(MemoryFile, FixedCallerBufferIsReadAndWrittenInPlaceButNeverGrown) {
    BYTE buffer[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    CMemFile mem(buffer, sizeof buffer);
    EXPECT_EQ(mem.GetLength(), 8u);
    char got[8];
    EXPECT_EQ(mem.Read(got, 3), 3u);
    // The read left the position at 3, so "xy" replaces "4" and "5" in the caller's own array.
    mem.Write("xy", 2);
    EXPECT_EQ(std::memcmp(buffer, "123xy678", 8), 0);
    mem.Seek(7, CFile::begin);
    // Two bytes from offset 7 would need 9, one more than the buffer has; the write is refused
    // whole, so not even the "A" that would fit is stored.
    EXPECT_TRUE(ThrowsMemoryException([&] { mem.Write("AB", 2); }));
    EXPECT_EQ(std::memcmp(buffer, "123xy678", 8), 0);  // nothing written past or into it
    EXPECT_EQ(mem.Detach(), buffer);
    EXPECT_EQ(mem.GetLength(), 0u);
}

TEST(MemoryFile, GrowableAttachOutgrowsTheCallerBufferWithoutFreeingIt) {
    // The caller's buffer is on the stack: freeing or reallocating it would
    // be caught by the sanitizer (and crash the heap in the win32 lane).
    BYTE buffer[4];
    CMemFile mem;
    // With a growth step the buffer counts as empty space, so the length starts at 0; the fixed
    // buffer in the test above starts with all 8 bytes as content.
    mem.Attach(buffer, sizeof buffer, 8);
    EXPECT_EQ(mem.GetLength(), 0u);
    mem.Write("abc", 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    // 3 + 7 = 10 bytes no longer fit into 4, so the data has to move to a block of the file's own.
    mem.Write("defghij", 7);
    EXPECT_EQ(mem.GetLength(), 10u);
    EXPECT_EQ(ReadAll(mem), "abcdefghij");
    BYTE* moved = mem.Detach();
    // Must be an ASSERT: going on with the stack array would hand it to std::free below.
    ASSERT_NE(moved, buffer);
    EXPECT_EQ(std::memcmp(moved, "abcdefghij", 10), 0);
    std::free(moved);  // ownership passed with Detach

    mem.Write("again", 5);  // a detached growable file starts over
    EXPECT_EQ(ReadAll(mem), "again");
}

// Covers both ways a block ends: after Detach the caller frees it with std::free, after Close the
// file has done so itself. The write in between shows that the object can be used again after
// Detach.
TEST(MemoryFile, DetachHandsOverTheBlockAndCloseFreesIt) {
    CMemFile mem;
    mem.Write("12345", 5);
    BYTE* p = mem.Detach();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "12345", 5), 0);
    std::free(p);
    mem.Write("xyz", 3);
    mem.Close();  // frees; the destructor must not free again
    // A closed memory file still answers with 0, whereas a closed disk file throws invalidFile
    // here.
    EXPECT_EQ(mem.GetLength(), 0u);
}

}  // namespace
