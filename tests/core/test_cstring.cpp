/*
 * Holds CString to its contract: the memory layout, reference counting and copy on write, and the
 * text operations with their limits and code page 936 rules. A string object is a single pointer
 * to characters with a CStringData header right in front of them, so two helpers build such
 * buffers by hand and borrow them as strings. Several tests keep tables of lambdas, run each on a
 * fresh string, and then compare the result and any buffer that should be untouched. Results go
 * through Bytes where embedded NULs matter, since CString's own comparisons stop at the first NUL.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"

namespace {

// The bytes of a string, embedded NULs included.
std::string Bytes(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// The attribute has the compiler check the arguments against the format: parameter 1 is the format
// and the checked arguments start at 2.
CString Fmt(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
CString Fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString s;
    s.FormatV(format, args);
    va_end(args);
    return s;
}

// Another binary's empty string: its own static buffer, at an address this
// binary does not know, recognised only by its header.
struct ForeignNil {
    // The header must come directly before chars, because a string finds its header by stepping
    // back one CStringData from its characters. kStaticRefs in the count marks a buffer that is
    // neither counted nor freed.
    CStringData header{0, 0, CString::kStaticRefs};
    char chars[4] = {0, 0, 0, 0};
};

// A string object whose pointer is set by hand, as a host hands strings over.
struct Borrowed {
    // Raw bytes of the right size and alignment, so neither constructor nor destructor of CString
    // runs by itself. A test that wants the reference released has to call ~CString on str().
    alignas(CString) unsigned char raw[sizeof(CString)];
    // Relies on a CString being represented by nothing but its character pointer.
    explicit Borrowed(char* chars) { memcpy(raw, &chars, sizeof chars); }
    CString& str() { return *reinterpret_cast<CString*>(raw); }
};

}  // namespace

// ---- layout and sharing ----

TEST(CStringLayout, HeaderSitsInFrontOfTheCharacters)
{
    CString s("abc");
    // h stays valid through the test because s holds a reference to the buffer until the end.
    const CStringData* h = s.GetData();
    EXPECT_EQ(reinterpret_cast<const char*>(h + 1), s.GetString());
    EXPECT_EQ(h->nDataLength, 3);
    EXPECT_GE(h->nAllocLength, 3);
    EXPECT_EQ(h->nRefs, 1);
    EXPECT_EQ(s.GetString()[3], '\0');

    CString copy(s);
    EXPECT_EQ(copy.GetString(), s.GetString());
    EXPECT_EQ(h->nRefs, 2);
    // Emptying a shared string gives up its reference, 2 to 1, and leaves the buffer to s.
    copy.Empty();
    EXPECT_EQ(h->nRefs, 1);
}

TEST(CStringLayout, EmptyStringsUseTheStaticBuffer)
{
    // Null text, zero counts and negative counts must all end in the same state as a default
    // string, on a static buffer.
    const CString values[] = {CString(), CString(static_cast<const char*>(nullptr)), CString(""),
                              CString("abc", 0), CString("abc", -4), CString('x', 0), CString('x', -1)};
    for (const CString& s : values) {
        EXPECT_EQ(s.GetLength(), 0);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_STREQ(s.GetString(), "");
        EXPECT_EQ(s.GetData()->nRefs, CString::kStaticRefs);
    }
}

TEST(CStringLayout, ForeignEmptyStringIsNeverWrittenOrFreed)
{
    // The uses append, assign, empty, edit in place, write through the buffer, format and copy.
    // The last entry does nothing, so that plain destruction is checked too.
    const std::function<void(CString&)> uses[] = {
        [](CString& s) { s += "abc"; },
        [](CString& s) { s += 'x'; },
        [](CString& s) { s = "abc"; },
        [](CString& s) { s.Empty(); },
        [](CString& s) { s.MakeUpper(); },
        [](CString& s) { s.Insert(0, 'x'); },
        [](CString& s) { s.GetBuffer(8)[0] = 'x'; s.ReleaseBuffer(1); },
        [](CString& s) { s.ReleaseBuffer(); },
        [](CString& s) { s.Format("%d", 42); },
        [](CString& s) { CString copy(s); EXPECT_TRUE(copy.IsEmpty()); },
        [](CString& s) { CString other("x"); other = s; EXPECT_TRUE(other.IsEmpty()); },
        [](CString&) {},
    };
    for (const auto& use : uses) {
        // A new buffer for each use keeps damage done by one operation from showing up under
        // another.
        ForeignNil nil;
        Borrowed b(nil.chars);
        use(b.str());
        // By now the string may hold a heap buffer of its own or still point at nil.chars. The
        // destructor must free the former and leave the latter alone, which lives on the stack.
        b.str().~CString();
        EXPECT_EQ(nil.header.nRefs, CString::kStaticRefs);
        EXPECT_EQ(nil.header.nDataLength, 0);
        EXPECT_EQ(nil.chars[0], '\0');
    }
}

TEST(CStringLayout, CopyOfAForeignEmptyStringDoesNotKeepItsBuffer)
{
    // The other binary may be unloaded while the copy lives on.
    ForeignNil nil;
    Borrowed b(nil.chars);
    CString copy(b.str());
    // The copy has to move to another static buffer, still marked with kStaticRefs, so that it
    // does not point into nil afterwards.
    EXPECT_NE(copy.GetString(), nil.chars);
    EXPECT_EQ(copy.GetData()->nRefs, CString::kStaticRefs);
}

TEST(CStringLayout, BufferMadeByAnotherBinaryIsReleasedToTheSharedHeap)
{
    // Room for the header, three characters and the terminating NUL. It has to come from malloc,
    // since the string hands the buffer back with free once its only reference goes.
    auto* h = static_cast<CStringData*>(malloc(sizeof(CStringData) + 4));
    h->nDataLength = 3;
    h->nAllocLength = 3;
    h->nRefs = 1;
    memcpy(h->data(), "abc", 4);
    Borrowed b(h->data());
    b.str() += "def";  // grows: the old buffer goes back with free
    EXPECT_EQ(Bytes(b.str()), "abcdef");
    // Borrowed does not destroy the string it holds, so the buffer grown by += has to be released
    // here.
    b.str().~CString();
}

// ---- construction, embedded NULs ----

TEST(CStringConstruction, MakesTheGivenBytes)
{
    // The literal 中文 must equal the bytes D6 D0 CE C4, which also pins the encoding the compiler
    // uses for narrow literals in these tests. An explicit length keeps the NUL inside the text,
    // while a null pointer gives an empty string even with length 5.
    const struct {
        CString value;
        std::string bytes;
    } cases[] = {
        {CString("hello"), "hello"},
        {CString("中文"), "\xD6\xD0\xCE\xC4"},
        {CString("a\0b", 3), std::string("a\0b", 3)},
        {CString("abcdef", 2), "ab"},
        {CString(static_cast<const char*>(nullptr), 5), ""},
        {CString('z'), "z"},
        {CString('-', 4), "----"},
        {CString('\0', 2), std::string(2, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.value), c.bytes);
}

TEST(CStringNul, EmbeddedNulsAreCountedKeptAndSearched)
{
    CString s("ab");
    // A NUL added as a character counts like any other, so the text becomes five bytes: a, b, NUL,
    // c, d.
    s += '\0';
    s += "cd";
    ASSERT_EQ(s.GetLength(), 5);
    EXPECT_EQ(Bytes(s), std::string("ab\0cd", 5));
    EXPECT_EQ(s.Find('\0'), 2);
    EXPECT_EQ(s.Find('c'), 3);
    EXPECT_EQ(s.Find("cd"), 3);
    EXPECT_EQ(s.ReverseFind('d'), 4);
    EXPECT_EQ(Bytes(s.Mid(3)), "cd");
    // Positions follow the stored length: the last three of five bytes start at index 2, the NUL
    // itself.
    EXPECT_EQ(Bytes(s.Right(3)), std::string("\0cd", 3));

    CString copy = s;
    copy.MakeUpper();
    EXPECT_EQ(Bytes(copy), std::string("AB\0CD", 5));

    CString joined = s + s;
    EXPECT_EQ(joined.GetLength(), 10);
    EXPECT_EQ(Bytes(joined), std::string("ab\0cdab\0cd", 10));

    EXPECT_EQ(s.Replace('\0', '-'), 1);
    EXPECT_EQ(Bytes(s), "ab-cd");
}

TEST(CStringNul, ComparisonsStopAtTheFirstNul)
{
    const CString s("ab\0cd", 5);
    EXPECT_TRUE(s == "ab");
    // The bytes after the NUL differ, cd against xy, and still the strings are equal.
    EXPECT_TRUE(s == CString("ab\0xy", 5));
    EXPECT_EQ(s.Compare("ab"), 0);
    EXPECT_EQ(s.CompareNoCase("AB"), 0);
    // Compared as "ab", which is a prefix of "abc" and therefore less.
    EXPECT_TRUE(s < "abc");
}

// ---- copy on write ----

TEST(CStringCopyOnWrite, ChangingACopyLeavesTheOriginal)
{
    // An entry added here must really alter "Hello World", because the loop also checks that the
    // copy ends up different. The locking entry, for example, writes 'a' at index 1 and gives
    // "Hallo World".
    const std::function<void(CString&)> changes[] = {
        [](CString& s) { s.SetAt(0, 'J'); },
        [](CString& s) { s += "!"; },
        [](CString& s) { s += '!'; },
        [](CString& s) { s = "other"; },
        [](CString& s) { s.MakeUpper(); },
        [](CString& s) { s.MakeLower(); },
        [](CString& s) { s.MakeReverse(); },
        [](CString& s) { s.Replace('o', '0'); },
        [](CString& s) { s.Replace("World", "There"); },
        [](CString& s) { s.Remove('l'); },
        [](CString& s) { s.Insert(5, ","); },
        [](CString& s) { s.Delete(0, 6); },
        [](CString& s) { s.TrimLeft("Hel"); },
        [](CString& s) { s.TrimRight('d'); },
        [](CString& s) { s.Format("%s", "x"); },
        [](CString& s) { s.AppendFormat("%d", 7); },
        [](CString& s) { s.GetBuffer(0)[0] = 'Y'; s.ReleaseBuffer(); },
        [](CString& s) { s.GetBufferSetLength(3); },
        [](CString& s) { s.LockBuffer()[1] = 'a'; s.UnlockBuffer(); },
        [](CString& s) { s.Empty(); },
    };
    for (const auto& change : changes) {
        CString original("Hello World");
        const char* const chars = original.GetString();
        CString copy = original;
        // Stops the test if the copy does not share the buffer, since the checks after the change
        // would then prove nothing about copy on write.
        ASSERT_EQ(copy.GetString(), chars);
        change(copy);
        EXPECT_EQ(Bytes(original), "Hello World");
        // The original keeps its buffer as well as its text: the changed copy is the one that
        // moves away.
        EXPECT_EQ(original.GetString(), chars);
        EXPECT_NE(Bytes(copy), "Hello World");
    }
}

TEST(CStringCopyOnWrite, MovedFromStringIsEmpty)
{
    CString a("text");
    const char* const chars = a.GetString();
    // The buffer changes hands instead of being copied, so its address survives both moves, from a
    // to b to c, and each source is left empty.
    CString b(std::move(a));
    EXPECT_EQ(b.GetString(), chars);
    EXPECT_TRUE(a.IsEmpty());
    CString c;
    c = std::move(b);
    EXPECT_EQ(c.GetString(), chars);
    EXPECT_TRUE(b.IsEmpty());
}

TEST(CStringCopyOnWrite, LockedBufferIsNeverShared)
{
    CString s("locked");
    char* p = s.LockBuffer();
    // While p is out, a write through it would show in every string that shares the buffer, so
    // copies made now need buffers of their own.
    CString copy(s);
    EXPECT_NE(copy.GetString(), p);
    CString assigned;
    assigned = s;
    EXPECT_NE(assigned.GetString(), p);
    // Assigning to the locked string writes into the buffer its owner holds.
    const CString abc("abc");
    s = abc;
    EXPECT_EQ(s.GetString(), p);
    EXPECT_STREQ(p, "abc");
    // Move assignment must not take over the temporary's buffer here, or p would no longer point
    // at the text of s.
    s = CString("xy");
    EXPECT_EQ(s.GetString(), p);
    EXPECT_STREQ(p, "xy");
    // Once unlocked, the buffer may be shared with copies again.
    s.UnlockBuffer();
    CString shared(s);
    EXPECT_EQ(shared.GetString(), s.GetString());
}

// ---- element access ----

TEST(CStringAccess, IndexOutsideTheTextReadsNulAndWritesNothing)
{
    CString s("abc");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s[2], 'c');
    // Index 3 is the terminating NUL: reading it gives NUL, but writing 'x' there would leave the
    // text unterminated. The extreme values would expose a bounds check that wraps.
    for (int i : {-1, 3, 4, INT_MAX, INT_MIN}) {
        EXPECT_EQ(s.GetAt(i), '\0') << i;
        EXPECT_EQ(s[i], '\0') << i;
        s.SetAt(i, 'x');
        EXPECT_EQ(Bytes(s), "abc") << i;
    }
}

// ---- extraction ----

TEST(CStringExtract, OutOfRangeArgumentsAreClamped)
{
    const CString s("abcdef");
    // A negative start becomes 0 and the count is kept, so Mid(-3, 2) is "ab" and not empty.
    // Mid(1, INT_MAX) would overflow an int if start and count were simply added; it has to be cut
    // to the five characters left.
    const struct {
        CString got;
        const char* want;
    } cases[] = {
        {s.Left(-1), ""},          {s.Left(0), ""},
        {s.Left(3), "abc"},        {s.Left(6), "abcdef"},
        {s.Left(INT_MAX), "abcdef"}, {s.Right(-1), ""},
        {s.Right(2), "ef"},        {s.Right(100), "abcdef"},
        {s.Mid(-5), "abcdef"},     {s.Mid(4), "ef"},
        {s.Mid(6), ""},            {s.Mid(100), ""},
        {s.Mid(2, 2), "cd"},       {s.Mid(2, 100), "cdef"},
        {s.Mid(2, -1), ""},        {s.Mid(-3, 2), "ab"},
        {s.Mid(1, INT_MAX), "bcdef"}, {s.Mid(INT_MAX, INT_MAX), ""},
        {s.Mid(INT_MIN, INT_MAX), "abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.got), c.want);
}

TEST(CStringExtract, WholeTextResultsShareTheBuffer)
{
    const CString s("abc");
    // The same address means that no characters were copied when the clamped range turns out to
    // cover the whole text.
    EXPECT_EQ(s.Left(10).GetString(), s.GetString());
    EXPECT_EQ(s.Mid(0).GetString(), s.GetString());
    EXPECT_EQ(s.Right(3).GetString(), s.GetString());
}

// ---- editing ----

TEST(CStringEdit, InsertAndDeleteClampPositions)
{
    // Both edits return the new length. Insert clamps to the ends, and Delete(-1, 2) starts at 0
    // and still removes two characters. Two cases insert from the string's own buffer: Insert(1,
    // s.GetString()) puts abcd between a and bcd, giving aabcdbcd, so the source must survive the
    // shifting or replacing of that buffer.
    const struct {
        std::function<int(CString&)> edit;
        int length;
        const char* want;
    } cases[] = {
        {[](CString& s) { return s.Insert(-3, 'x'); }, 5, "xabcd"},
        {[](CString& s) { return s.Insert(2, 'x'); }, 5, "abxcd"},
        {[](CString& s) { return s.Insert(100, "yz"); }, 6, "abcdyz"},
        {[](CString& s) { return s.Insert(4, "yz"); }, 6, "abcdyz"},
        {[](CString& s) { return s.Insert(1, nullptr); }, 4, "abcd"},
        {[](CString& s) { return s.Insert(1, ""); }, 4, "abcd"},
        {[](CString& s) { return s.Insert(1, s.GetString()); }, 8, "aabcdbcd"},
        {[](CString& s) { return s.Insert(0, s.GetString() + 2); }, 6, "cdabcd"},
        {[](CString& s) { return s.Delete(0); }, 3, "bcd"},
        {[](CString& s) { return s.Delete(-1, 2); }, 2, "cd"},
        {[](CString& s) { return s.Delete(1, 100); }, 1, "a"},
        {[](CString& s) { return s.Delete(1, INT_MAX); }, 1, "a"},
        {[](CString& s) { return s.Delete(4, 1); }, 4, "abcd"},
        {[](CString& s) { return s.Delete(INT_MAX, 1); }, 4, "abcd"},
        {[](CString& s) { return s.Delete(0, 0); }, 4, "abcd"},
        {[](CString& s) { return s.Delete(0, -1); }, 4, "abcd"},
        {[](CString& s) { return s.Delete(0, 4); }, 0, ""},
    };
    for (const auto& c : cases) {
        CString s("abcd");
        EXPECT_EQ(c.edit(s), c.length) << c.want;
        EXPECT_EQ(Bytes(s), c.want);
    }
}

TEST(CStringEdit, RemoveAndReplaceEdgeCases)
{
    // The count is of matches, so replacing '.' by '.' reports 2. Matching runs left to right
    // without overlap and does not look into replaced text: in aaa, aa to b gives ba, and in aXa,
    // a to aa stops at aaXaa. A lone byte above 0x7F is refused as a replacement character. D0 CE
    // straddles the two characters of 中文 and does not match, while D6 matches at the end of the
    // text, where no trail follows it.
    const struct {
        const char* text;
        // Two of the edits pass a pointer into the text being changed, so it must stay readable
        // until the result is built: replacing - in x-y by the whole text gives x, x-y, y, that is
        // xx-yy.
        std::function<int(CString&)> edit;
        int count;
        const char* want;
    } cases[] = {
        {"hello", [](CString& s) { return s.Remove('l'); }, 2, "heo"},
        {"hello", [](CString& s) { return s.Remove('z'); }, 0, "hello"},
        {"lll", [](CString& s) { return s.Remove('l'); }, 3, ""},
        {"", [](CString& s) { return s.Remove('l'); }, 0, ""},
        {"a.b.c", [](CString& s) { return s.Replace('.', '/'); }, 2, "a/b/c"},
        {"a.b.c", [](CString& s) { return s.Replace('.', '.'); }, 2, "a.b.c"},
        {"a.b", [](CString& s) { return s.Replace('.', '\xB0'); }, 0, "a.b"},
        {"abab", [](CString& s) { return s.Replace("ab", ""); }, 2, ""},
        {"abab", [](CString& s) { return s.Replace("ab", nullptr); }, 2, ""},
        {"abc", [](CString& s) { return s.Replace("", "x"); }, 0, "abc"},
        {"abc", [](CString& s) { return s.Replace(nullptr, "x"); }, 0, "abc"},
        {"aXa", [](CString& s) { return s.Replace("a", "aa"); }, 2, "aaXaa"},
        {"aaa", [](CString& s) { return s.Replace("aa", "b"); }, 1, "ba"},
        {"abc", [](CString& s) { return s.Replace("abcd", "x"); }, 0, "abc"},
        {"abc", [](CString& s) { return s.Replace("abc", "longer text"); }, 1, "longer text"},
        {"x-y", [](CString& s) { return s.Replace("-", s.GetString()); }, 1, "xx-yy"},
        {"x-y", [](CString& s) { return s.Replace(s.GetString() + 1, "+"); }, 1, "x+"},
        {"大于等于", [](CString& s) { return s.Replace("等于", "="); }, 1, "大于="},
        {"中文", [](CString& s) { return s.Replace("\xD0\xCE", "--"); }, 0, "中文"},
        {"中A", [](CString& s) { return s.Replace("\xD6", "x"); }, 0, "中A"},
        {"A\xD6", [](CString& s) { return s.Replace("\xD6", "x"); }, 1, "Ax"},
    };
    for (const auto& c : cases) {
        CString s(c.text);
        EXPECT_EQ(c.edit(s), c.count) << c.text << " -> " << c.want;
        EXPECT_EQ(Bytes(s), c.want);
    }
}

TEST(CStringEdit, AppendingKeepsEveryByte)
{
    CString s;
    std::string want;
    // Adds a thousand single characters with ten two-byte appends mixed in, 1020 bytes in the end,
    // so an error in growing or copying the buffer shows as a difference from want.
    for (int i = 0; i < 1000; ++i) {
        const char ch = static_cast<char>('a' + i % 26);
        s += ch;
        want += ch;
        if (i % 100 == 0) {
            s += "--";
            want += "--";
        }
    }
    EXPECT_EQ(Bytes(s), want);

    CString self("ab");
    // The source is the very buffer being grown. ab doubles to abab, then bab from index 1 is
    // added, giving ababbab.
    self += self;
    self += self.GetString() + 1;
    EXPECT_EQ(Bytes(self), "ababbab");
}

TEST(CStringEdit, ConcatenationOperators)
{
    // The operand is const, so each operator has to build a new string. A null pointer on either
    // side counts as empty text.
    const CString a("ab");
    const struct {
        CString got;
        const char* want;
    } cases[] = {
        {a + a, "abab"},
        {a + "cd", "abcd"},
        {"cd" + a, "cdab"},
        {a + 'c', "abc"},
        {'c' + a, "cab"},
        {a + static_cast<const char*>(nullptr), "ab"},
        {static_cast<const char*>(nullptr) + a, "ab"},
        {a + CString(), "ab"},
        {CString() + a, "ab"},
        {CString() + "", ""},
        {CString("中") + "文", "中文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.got), c.want);
}

// ---- comparison ----

TEST(CStringCompare, OperatorsFollowByteOrder)
{
    const CString abc("abc");
    const CString abd("abd");
    EXPECT_TRUE(abc == CString("abc"));
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_TRUE(CString("a") == 'a');
    EXPECT_TRUE('a' == CString("a"));
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE(abc != "ab");
    EXPECT_TRUE("ab" != abc);
    EXPECT_TRUE(abc != 'a');
    EXPECT_TRUE(abc < abd);
    EXPECT_TRUE(abc < "abd");
    EXPECT_TRUE("abb" < abc);
    EXPECT_TRUE(CString("a") < 'b');
    // A single char compares as a string of one character, so 'a' is a prefix of "abc" and less
    // than it.
    EXPECT_TRUE('a' < abc);
    EXPECT_TRUE(abd > abc);
    EXPECT_TRUE("abd" > abc);
    EXPECT_TRUE(abc <= "abc");
    EXPECT_TRUE(abc >= "abc");
    EXPECT_FALSE(abc > "abc");
    EXPECT_TRUE(CString("z") < "中");  // bytes compare unsigned: 0xD6 follows 'z'
    // Null compares as empty text, both through the operator and through Compare.
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    EXPECT_EQ(CString().Compare(nullptr), 0);
    EXPECT_LT(abc.Compare("abd"), 0);
    EXPECT_GT(abd.Compare("abc"), 0);
}

TEST(CStringCompare, CompareNoCaseFoldsAsciiLettersOnly)
{
    // Only the sign of the result is fixed. "_" (0x5F) lies between 'Z' (0x5A) and 'a' (0x61), so
    // its order against a letter reveals the direction of folding. "ab" is less than "ABC" because
    // it ends first once the letters are folded.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},
        {"Formula", "fORMULA", 0},
        {"abc", "ABD", -1},
        {"ABD", "abc", 1},
        {"ab", "ABC", -1},
        {"中文abc", "中文ABC", 0},
        {"\xB0" "A", "\xB0" "a", -1},      // trail bytes compare exactly
        {"\xB0" "a", "\xB0" "A", 1},
        {"ａ", "Ａ", 1},                   // full-width letters do not fold
        {"_", "a", -1},                    // letters fold to lower case
        {"", "", 0},
        {"a", nullptr, 1},
    };
    for (const auto& c : cases) {
        const int r = CString(c.a).CompareNoCase(c.b);
        // Reduces any positive or negative result to 1 or -1. The null argument is replaced by a
        // text for the message, because a null char pointer must not be streamed.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << (c.b ? c.b : "(null)");
    }
}

// ---- code page 936 bytes in searches and case changes ----

TEST(CStringCp936, TrailBytesAreNeverMatchedOrChanged)
{
    // 0x40 to 0x7E are the trail bytes that look like ASCII, letters and punctuation alike. Each
    // follows the lead \xB0 in turn, and no search, edit, trim or case change may treat it as a
    // character of its own.
    for (int t = 0x40; t <= 0x7E; ++t) {
        const char trail = static_cast<char>(t);
        const char pair[] = {'\xB0', trail, '\0'};
        const char one[] = {trail, '\0'};
        CString s(pair);
        SCOPED_TRACE(t);
        EXPECT_EQ(s.Find(trail), -1);
        EXPECT_EQ(s.Find(one), -1);
        EXPECT_EQ(s.ReverseFind(trail), -1);
        EXPECT_EQ(s.FindOneOf(one), -1);
        EXPECT_EQ(Bytes(s.SpanIncluding(one)), "");
        EXPECT_EQ(s.Remove(trail), 0);
        EXPECT_EQ(s.Replace(trail, '_'), 0);
        EXPECT_EQ(s.Replace(one, "_"), 0);
        // Trims and case changes work on temporary copies; the later check of s against pair
        // therefore covers the Remove and Replace calls above.
        EXPECT_EQ(Bytes(CString(s).TrimLeft(trail)), pair);
        EXPECT_EQ(Bytes(CString(s).TrimRight(one)), pair);
        EXPECT_EQ(Bytes(CString(s).MakeUpper()), pair);
        EXPECT_EQ(Bytes(CString(s).MakeLower()), pair);
        EXPECT_EQ(s, pair);

        // The same byte as a character of its own is found.
        const CString both = s + trail;
        // The pair takes bytes 0 and 1, so the separate character is at index 2 from either
        // direction.
        EXPECT_EQ(both.Find(trail), 2);
        EXPECT_EQ(both.ReverseFind(trail), 2);
        EXPECT_EQ(both.Find(one), 2);
    }
}

TEST(CStringCp936, AsciiSearchInChineseTextFindsOnlyRealAscii)
{
    // 0xB0 0x41 and 0xB0 0x61 are characters whose trail bytes read as 'A' / 'a'.
    const CString s("\xB0" "A" "中文" "\xB0" "a" "A测试a");
    // Results are byte offsets: the first pair is at 0, 中文 at 2 and 4, the second pair at 6, A at
    // 8, 测试 at 9 and 11, and a at 13.
    EXPECT_EQ(s.Find('A'), 8);
    EXPECT_EQ(s.Find("A"), 8);
    EXPECT_EQ(s.Find('a'), 13);
    EXPECT_EQ(s.ReverseFind('A'), 8);
    EXPECT_EQ(s.FindOneOf("aA"), 8);
    EXPECT_EQ(s.Find("文"), 4);
    EXPECT_EQ(s.Find("测试"), 9);
    CString lower(s);
    lower.MakeLower();
    // Only the A at 8 changes; the one at 1 is a trail byte.
    EXPECT_EQ(Bytes(lower), "\xB0" "A" "中文" "\xB0" "a" "a测试a");
    CString upper(s);
    upper.MakeUpper();
    EXPECT_EQ(Bytes(upper), "\xB0" "A" "中文" "\xB0" "a" "A测试A");
}

TEST(CStringCp936, SearchesStartOnCharacterBoundaries)
{
    const CString s("中A中A");  // D6 D0 41 D6 D0 41
    // A start inside a character moves forward to the next one: Find("中", 1) begins at 2 and finds
    // 3, and Find("", 4) gives 5. Empty text is found at the start position up to and including
    // the length, 6, whereas null is not found at all. The pattern D0 41 occurs as bytes at 1 but
    // begins in the middle of a character.
    const struct {
        int got;
        int want;
    } cases[] = {
        {s.Find('A', 0), 2},   {s.Find('A', 3), 5},   {s.Find('A', 6), -1},
        {s.Find('A', -7), 2},  {s.Find('A', INT_MAX), -1},
        {s.Find("中", 1), 3},  // start inside the first character
        {s.Find("中", 4), -1}, {s.Find("", 4), 5},
        {s.Find("", 6), 6},    {s.Find("", 7), -1},
        {s.Find(nullptr), -1}, {s.Find("\xD0" "A"), -1},
        {s.Find("\xD6"), -1},  // a lone lead byte is not a character here
        {CString("A\xD6").Find("\xD6"), 1},
        {s.Find('\xD6'), -1},  // nor a single char above 0x7F
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(CStringCp936, SpansAndFindOneOfMatchWholeCharacters)
{
    // Each full-width comma takes two bytes, A3 AC, so 中 is at 4, 文 at 6 and a at 10.
    const CString s("，，中文，abc");
    EXPECT_EQ(Bytes(s.SpanIncluding("，")), "，，");
    EXPECT_EQ(Bytes(s.SpanIncluding("文，中")), "，，中文，");
    EXPECT_EQ(Bytes(s.SpanExcluding("a")), "，，中文，");
    EXPECT_EQ(Bytes(s.SpanExcluding("文")), "，，中");
    // A null set is empty: nothing stops the excluding span, and nothing extends the including
    // one.
    EXPECT_EQ(Bytes(s.SpanExcluding(nullptr)), Bytes(s));
    EXPECT_EQ(Bytes(s.SpanIncluding(nullptr)), "");
    EXPECT_EQ(s.FindOneOf("文b"), 6);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(s.FindOneOf(nullptr), -1);
    // The bytes 0xAC 0xD6 straddle two characters: not a character of the text.
    EXPECT_EQ(s.FindOneOf("\xAC\xD6"), -1);
}

TEST(CStringCp936, MakeReverseKeepsCharactersWhole)
{
    // Whole characters change places, since swapping the bytes D6 D0 would make something else.
    // The lone lead in the last case moves to the front, where it stands before 'b' and reads as a
    // pair, so reversing twice need not restore such text.
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"ab中c", "c中ba"}, {"中文", "文中"}, {"a", "a"}, {"", ""}, {"ab\xB0", "\xB0" "ba"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(CString(c.in).MakeReverse()), c.want) << c.in;
}

// ---- trimming ----

TEST(CStringTrim, TrimsWhiteSpaceAndTargets)
{
    // A null target set trims nothing, and the single byte \xB0 is not accepted as a target even
    // where it is the last byte. Targets given as a string are whole characters, so 中 is removed
    // two bytes at a time.
    const struct {
        const char* in;
        // The lambdas spell out CString& as their return type, because a deduced one would return
        // a copy instead of the trimmed string itself.
        std::function<CString&(CString&)> trim;
        const char* want;
    } cases[] = {
        {" \t\r\n abc \r\n", [](CString& s) -> CString& { return s.Trim(); }, "abc"},
        {" \t\r\n abc \r\n", [](CString& s) -> CString& { return s.TrimLeft(); }, "abc \r\n"},
        {" \t\r\n abc \r\n", [](CString& s) -> CString& { return s.TrimRight(); }, " \t\r\n abc"},
        {"a b", [](CString& s) -> CString& { return s.Trim(); }, "a b"},
        {" \r\n ", [](CString& s) -> CString& { return s.Trim(); }, ""},
        {" \r\n ", [](CString& s) -> CString& { return s.TrimRight(); }, ""},
        {"", [](CString& s) -> CString& { return s.Trim(); }, ""},
        {"xxaxx", [](CString& s) -> CString& { return s.Trim('x'); }, "a"},
        {"xxaxx", [](CString& s) -> CString& { return s.TrimLeft('x'); }, "axx"},
        {"xxaxx", [](CString& s) -> CString& { return s.TrimRight('x'); }, "xxa"},
        {"xyaxy", [](CString& s) -> CString& { return s.Trim("yx"); }, "a"},
        {"xyaxy", [](CString& s) -> CString& { return s.Trim(nullptr); }, "xyaxy"},
        {"中中a中", [](CString& s) -> CString& { return s.Trim("中"); }, "a"},
        {"\xB0 ", [](CString& s) -> CString& { return s.TrimRight(); }, "\xB0 "},   // 0x20 is a trail here
        {"a\xB0", [](CString& s) -> CString& { return s.TrimRight('\xB0'); }, "a\xB0"},
    };
    for (const auto& c : cases) {
        CString s(c.in);
        EXPECT_EQ(Bytes(c.trim(s)), c.want) << '"' << c.in << '"';
    }
}

// ---- formatting ----

TEST(CStringFormat, PrintfForms)
{
    // Widths count bytes: 中文 has four, so %18s adds 14 spaces. %04d includes the sign in its
    // width, giving -042. %.0f turns 0.5 into 0, as an exact half rounds to the even digit, and %e
    // writes a two-digit exponent.
    const struct {
        CString got;
        const char* want;
    } cases[] = {
        {Fmt("%18s|", "abc"), "               abc|"},
        {Fmt("%-18s|", "abc"), "abc               |"},
        {Fmt("%18s|", "中文"), "              中文|"},
        {Fmt("%04d", 42), "0042"},
        {Fmt("%04d", -42), "-042"},
        {Fmt("%d %i %ld", -7, 8, 123456789L), "-7 8 123456789"},
        {Fmt("%5d|%-5d|", 12, 12), "   12|12   |"},
        {Fmt("%c%c", 'o', 'k'), "ok"},
        {Fmt("%f", 1.5), "1.500000"},
        {Fmt("%.2f", 3.14159), "3.14"},
        {Fmt("%.2f", 2.675), "2.67"},  // 2.675 is 2.67499999... in binary
        {Fmt("%.0f", 0.5), "0"},
        {Fmt("%8.3f|", -1.25), "  -1.250|"},
        {Fmt("%e", 12345.678), "1.234568e+04"},
        {Fmt("%.2e", 0.000123), "1.23e-04"},
        {Fmt("%x %X %08x", 255, 255, 0xBEEF), "ff FF 0000beef"},
        {Fmt("100%%"), "100%"},
        {Fmt("%s=%d", "MA5", 5), "MA5=5"},
        {Fmt("%s", ""), ""},
        {Fmt("plain"), "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.got), c.want);
}

TEST(CStringFormat, ArgumentsMayPointIntoTheStringItself)
{
    CString s("abc");
    // The result has to be complete before the old buffer is overwritten or released, since both
    // arguments are read from it: abc and bc give abc-bc.
    s.Format("%s-%s", s.GetString(), s.GetString() + 1);
    EXPECT_EQ(Bytes(s), "abc-bc");
    s.AppendFormat("[%s]", s.GetString());
    EXPECT_EQ(Bytes(s), "abc-bc[abc-bc]");
}

TEST(CStringFormat, LongResultsAreComplete)
{
    CString s;
    // Width 600 puts 599 spaces before the 1, and the bar makes 601 bytes, enough to expose a
    // fixed buffer of a few hundred bytes.
    s.Format("%600d|", 1);
    ASSERT_EQ(s.GetLength(), 601);
    EXPECT_EQ(Bytes(s), std::string(599, ' ') + "1|");
    s.AppendFormat("%-300s|%s", "x", "end");
    ASSERT_EQ(s.GetLength(), 601 + 301 + 3);
    // The x is padded on the right to 300 bytes, so the byte before the bar is a space.
    EXPECT_EQ(Bytes(s.Right(5)), " |end");
    s.AppendFormat("%d", 5);
    EXPECT_EQ(Bytes(s.Right(4)), "end5");
}

TEST(CStringFormat, NullFormatGivesEmptyString)
{
    CString s("old");
    // An empty argument list will do, as there is no format to consume arguments. Setting with a
    // null format clears the text, while appending with one leaves it as it was.
    s.FormatV(nullptr, va_list{});
    EXPECT_TRUE(s.IsEmpty());
    s = "keep";
    s.AppendFormatV(nullptr, va_list{});
    EXPECT_EQ(Bytes(s), "keep");
}

namespace {
// True when the call compiles for an argument of type T. Inside a concept a rejected call yields
// false instead of a build error, so the rejection itself can be tested.
template <class T>
concept FormatsWith = requires(CString& s, T arg) { s.Format("%s", arg); };
template <class T>
concept AppendFormatsWith = requires(CString& s, T arg) { s.AppendFormat("%s", arg); };
}  // namespace

// A string object passed through "..." would print its pointer's bytes.
static_assert(!FormatsWith<CString>);
static_assert(!FormatsWith<const CString&>);
static_assert(!AppendFormatsWith<CString&&>);
// Plain pointers must still be accepted; without these two checks, a Format that rejected every
// argument would pass the ones above.
static_assert(FormatsWith<LPCSTR>);
static_assert(AppendFormatsWith<LPCSTR>);

// ---- buffer access ----

TEST(CStringBuffer, ReleaseBufferSetsTheLength)
{
    // -1 asks for the length to be measured up to the NUL, 5 for "hello". A length of 3 cuts the
    // text, and the other negative value, -5, empties it.
    const struct {
        int release;
        const char* want;
    } cases[] = {
        {-1, "hello"}, {3, "hel"}, {0, ""}, {-5, ""},
    };
    for (const auto& c : cases) {
        CString s;
        char* p = s.GetBuffer(10);
        // strcpy writes six bytes with the NUL, so the test stops here if the capacity is too
        // small for it.
        ASSERT_GE(s.GetAllocLength(), 10);
        strcpy(p, "hello");
        s.ReleaseBuffer(c.release);
        EXPECT_EQ(Bytes(s), c.want) << c.release;
    }
}

TEST(CStringBuffer, ReleaseBufferNeverReadsOrSetsBeyondTheCapacity)
{
    CString s;
    char* p = s.GetBuffer(4);
    // The real capacity may exceed the 4 asked for, so the fill covers all of it and leaves no NUL
    // at which the measuring could stop early.
    const int cap = s.GetAllocLength();
    memset(p, 'x', static_cast<size_t>(cap));  // no NUL within the capacity
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), cap);

    CString t("abc");
    t.GetBuffer(0);
    // A length beyond the capacity is cut to it, and the NUL must then stand in the place behind
    // the last usable character.
    t.ReleaseBuffer(INT_MAX);
    EXPECT_EQ(t.GetLength(), t.GetAllocLength());
    EXPECT_EQ(t.GetString()[t.GetLength()], '\0');
}

TEST(CStringBuffer, GetBufferKeepsTextAndSetLengthZeroFills)
{
    CString s("abc");
    // Asking for more room may move the text, so p has to be taken from this call and the old
    // characters must already be there.
    char* p = s.GetBuffer(100);
    EXPECT_STREQ(p, "abc");
    s.ReleaseBuffer();
    EXPECT_EQ(Bytes(s), "abc");

    p = s.GetBufferSetLength(6);
    EXPECT_EQ(s.GetLength(), 6);
    // Seven bytes are compared: abc, the three added zeros at 3 to 5 and the terminating NUL at 6.
    EXPECT_EQ(std::string(p, 7), std::string("abc\0\0\0\0", 7));
    p[3] = 'd';
    // Length 4 ends the text after the d just written and drops the remaining zeros.
    s.ReleaseBuffer(4);
    EXPECT_EQ(Bytes(s), "abcd");
    s.GetBufferSetLength(-1);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringBuffer, ImpossibleSizesThrowTheMemoryExceptionAndKeepTheText)
{
    // INT_MAX characters leave no room in an int for the terminating NUL. In the last entry the
    // temporary throws while it is being built, so the assignment to s does not start.
    const std::function<void(CString&)> grows[] = {
        [](CString& s) { s.GetBuffer(INT_MAX); },
        [](CString& s) { s.GetBufferSetLength(CString::kMaxLength + 1); },
        [](CString& s) { s = CString('x', INT_MAX); },
    };
    for (const auto& grow : grows) {
        CString s("keep");
        bool thrown = false;
        try {
            grow(s);
        } catch (CMemoryException* e) {
            thrown = true;
            // The exception arrives as a pointer, in the MFC manner, and the catcher has to
            // release it with Delete.
            e->Delete();
        }
        EXPECT_TRUE(thrown);
        // A failed growth must leave the string as it was, so the old text may not be given up
        // before the new size is accepted.
        EXPECT_EQ(Bytes(s), "keep");
    }
}
