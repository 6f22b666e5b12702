// Series elements, attachments, calculation contexts, output lines and the
// allocator pair that they all go through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "CountingAllocator.h"
#include "formula/Allocators.h"
#include "formula/CalcContext.h"
#include "formula/OutputLine.h"
#include "formula/SeriesArray.h"
#include "formula/SeriesValue.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"

namespace {

// The marker as a double, the type of the element values. It is compared exactly throughout,
// without a tolerance.
const double kNoData = static_cast<double>(kNoDataMarker);

// Reads a word through memcpy because many of the offsets, 22 or 70 for instance, are not
// multiples of four. Reading through a cast pointer would be undefined there.
int32_t ReadInt32(const void* base, int offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
    return v;
}

double ReadDouble(const void* base, int offset)
{
    double v;
    std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
    return v;
}

// Measures on a live object. Both pointers must belong to the same one, or the difference means
// nothing.
int OffsetOf(const void* base, const void* member)
{
    return static_cast<int>(static_cast<const char*>(member) - static_cast<const char*>(base));
}

// ---- layouts -------------------------------------------------------------

TEST(RecordLayout, MembersSitAtTheHostOffsets)
{
    // The numbers only work with four-byte pointers and no padding. A series element is 8 bytes of
    // value and 4 of pointer, 12 in all, so hostValue38 ends at 50, where hostValue50 starts. The
    // last member of OutputLine, at 74, ends at 78, which is the size checked below.
    OutputLine line;
    CalcContext ctx;
    SeriesAttachment att = {};
    DrawLineRecord draw;
    struct Row {
        const char* field;
        int offset;
        int expected;
    } rows[] = {
        {"OutputLine.query", OffsetOf(&line, &line.query), 0},
        {"OutputLine.text1", OffsetOf(&line, &line.text1), 4},
        {"OutputLine.data", OffsetOf(&line, &line.data), 8},
        {"OutputLine.count", OffsetOf(&line, &line.count), 12},
        {"OutputLine.flags", OffsetOf(&line, &line.flags), 16},
        {"OutputLine.hostWord20", OffsetOf(&line, &line.hostWord20), 20},
        {"OutputLine.colour", OffsetOf(&line, &line.colour), 22},
        {"OutputLine.text2", OffsetOf(&line, &line.text2), 34},
        {"OutputLine.hostValue38", OffsetOf(&line, &line.hostValue38), 38},
        {"OutputLine.hostValue50", OffsetOf(&line, &line.hostValue50), 50},
        {"OutputLine.dataSource", OffsetOf(&line, &line.dataSource), 66},
        {"OutputLine.hostWord70", OffsetOf(&line, &line.hostWord70), 70},
        {"OutputLine.hostString", OffsetOf(&line, &line.hostString), 74},
        {"CalcContext.scalar", OffsetOf(&ctx, &ctx.scalar), 4},
        {"CalcContext.flags", OffsetOf(&ctx, &ctx.flags), 16},
        {"CalcContext.data", OffsetOf(&ctx, &ctx.data), 20},
        {"CalcContext.extra", OffsetOf(&ctx, &ctx.extra), 32},
        {"SeriesAttachment.value2", OffsetOf(&att, &att.value2), 4},
        {"SeriesAttachment.text", OffsetOf(&att, &att.text), 12},
        {"DrawLineRecord.style", OffsetOf(&draw, &draw.style), 512},
        {"DrawLineRecord.attr4", OffsetOf(&draw, &draw.attr4), 524},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.field;
    EXPECT_EQ(sizeof(SeriesValue), 12u);
    EXPECT_EQ(sizeof(SeriesAttachment), 16u);
    EXPECT_EQ(sizeof(CalcContext), 36u);
    EXPECT_EQ(sizeof(OutputLine), 78u);
    EXPECT_EQ(sizeof(DrawLineRecord), 528u);
}

TEST(RecordLayout, OutputLineDefaultsAsTheHostReadsThem)
{
    OutputLine line;
    const void* b = &line;
    struct Row {
        int offset;
        // The defaults are read by offset and not by member, so this also covers words that the
        // offset table above does not name. Most are zero, but the word at 70 starts as -1.
        int32_t expected;
    } words[] = {{0, 0}, {8, 0}, {12, 0}, {16, 0}, {26, 0}, {30, 0}, {62, 0}, {66, 0}, {70, -1}, {74, 0}};
    for (const Row& r : words)
        EXPECT_EQ(ReadInt32(b, r.offset), r.expected) << "offset " << r.offset;
    // Only two bytes are read: four bytes from offset 20 would take in half of the colour, which
    // starts at 22.
    uint16_t host20;
    std::memcpy(&host20, static_cast<const char*>(b) + 20, 2);
    EXPECT_EQ(host20, 0xFFFF);
    EXPECT_EQ(ReadInt32(b, 22), 0x00FFFFFF);
    EXPECT_EQ(ReadDouble(b, 38), kNoData);
    // The elements at 38 and 50 keep their attachment pointers 8 bytes further on, at 46 and 58.
    // Both must start as null, since the destructor releases what they hold.
    EXPECT_EQ(ReadInt32(b, 46), 0);
    EXPECT_EQ(ReadDouble(b, 50), kNoData);
    EXPECT_EQ(ReadInt32(b, 58), 0);
    // The two strings are real framework strings, empty.
    for (int offset : {4, 34}) {
        const char* chars;
        std::memcpy(&chars, static_cast<const char*>(b) + offset, sizeof chars);
        ASSERT_NE(chars, nullptr);
        EXPECT_EQ(chars[0], '\0');
        // A framework string is a pointer to its characters, with the header directly in front of
        // them. Index -1 steps back to that header, so a bare pointer to an empty literal would
        // not do.
        EXPECT_EQ(reinterpret_cast<const CStringData*>(chars)[-1].nDataLength, 0);
    }
}

TEST(RecordLayout, EmbeddedStringAtAnOddOffsetKeepsItsText)
{
    // text2 lies at offset 34, which is no multiple of four, so the string is reached through Set,
    // Get and Empty.
    OutputLine line;
    line.text2.Set(CString("MA5"));
    line.text1.Set(CString("VOL"));
    EXPECT_STREQ(line.text2.Get(), "MA5");
    EXPECT_STREQ(line.text1.Get(), "VOL");
    const char* chars;
    // The four bytes at the offset must be the character pointer itself, because a reader that
    // knows only the layout finds the text this way.
    std::memcpy(&chars, reinterpret_cast<const char*>(&line) + 34, sizeof chars);
    EXPECT_STREQ(chars, "MA5");
    line.text2.Empty();
    EXPECT_TRUE(line.text2.Get().IsEmpty());
}

TEST(RecordLayout, DrawLineRecordIsZeroedAndItsNameAlwaysEnds)
{
    DrawLineRecord rec;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&rec);
    // Goes over every byte of the record, so a gap between members or an unused tail would be
    // noticed as well.
    for (size_t i = 0; i < sizeof rec; ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    // The name has room for 255 bytes and the terminator. 253+2 = 255 still fits whole, while
    // 254+2 = 256 does not. The record is used again for each case, so the 254-byte name also has
    // to end properly over the 255-byte one before it.
    struct Case {
        CString name;
        int expectedLength;
    } cases[] = {
        {CString("MA5"), 3},
        {CString('A', 300), 255},
        // 254 ASCII bytes, then a double-byte character that would end at
        // byte 256: it is left out rather than cut.
        {CString('A', 254) + "\xD6\xD0", 254},
        {CString('A', 253) + "\xD6\xD0", 255},
    };
    for (const Case& c : cases) {
        rec.SetName(c.name);
        EXPECT_EQ(static_cast<int>(std::strlen(rec.name)), c.expectedLength);
        EXPECT_EQ(std::memcmp(rec.name, c.name.GetString(), c.expectedLength), 0);
        // name2 must stay empty. A terminator or character written past the end of name would be
        // likely to show up there.
        EXPECT_EQ(rec.name2[0], '\0');
    }
}

// ---- the allocator pair ----------------------------------------------------

TEST(AllocByKind, RefusesWhatItCannotMake)
{
    // The first argument means different things by kind: a size, a count, or the address of an
    // array passed as an integer. Zero is therefore refused as an empty size and as a missing
    // array alike.
    struct Case {
        const char* what;
        INT_PTR value;
        UINT kind;
    } cases[] = {
        {"bytes, size 0", 0, kAllocKindBytes},
        {"bytes, negative size", -5, kAllocKindBytes},
        {"block without array", 0, kAllocKindBlock256},
        {"record without array", 0, kAllocKindPtrRecord},
        {"series, count 0", 0, kAllocKindSeries},
        {"series, negative count", -1, kAllocKindSeries},
        {"series, 32-bit overflow", 0x15555556, kAllocKindSeries},
        {"series, overflow by the count word", 357913941, kAllocKindSeries},
        {"series, count beyond int32", static_cast<INT_PTR>(0x80000000u), kAllocKindSeries},
        {"kind 7", 16, 7},
        {"kind 1000", 16, 1000},
    };
    // The overflow rows are exact. 0x15555556 elements of 12 bytes need 2^32+8 bytes, which would
    // wrap to 8. One element fewer needs 2^32-4, which still fits, but the count word of 4 bytes
    // brings it to 2^32 and so to 0. Without these checks a tiny block would be handed out as a
    // huge series.
    for (const Case& c : cases)
        EXPECT_EQ(AllocByKind(c.value, c.kind), nullptr) << c.what;
}

TEST(AllocByKind, KindsAboveSixAndNullPointersReleaseNothing)
{
    int onStack = 0;
    FreeByKind(&onStack, 7);  // a release would be a bad free under the sanitizers
    // Runs over all kinds, and 7 as well, with a null pointer. There is nothing to compare; the
    // test passes if no call crashes.
    for (UINT kind = 0; kind <= 7; ++kind)
        FreeByKind(nullptr, kind);
    SUCCEED();
}

TEST(AllocByKind, SeriesBlockCarriesItsCountInFront)
{
    SeriesValue* p = static_cast<SeriesValue*>(AllocByKind(3, kAllocKindSeries));
    ASSERT_NE(p, nullptr);
    // The caller gets the address of the first element, and the count lies in the four bytes
    // before it. FreeByKind must be given this same pointer together with the series kind.
    EXPECT_EQ(ReadInt32(p, -4), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[i].value, kNoData);
        EXPECT_EQ(p[i].attachment, nullptr);
    }
    FreeByKind(p, kAllocKindSeries);
}

TEST(AllocByKind, BytesAreZeroed)
{
    // For this kind the first argument is the size in bytes.
    unsigned char* p = static_cast<unsigned char*>(AllocByKind(64, kAllocKindBytes));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    FreeByKind(p, kAllocKindBytes);
}

TEST(AllocByKind, BlocksAndRecordsAreAppendedToTheGivenArray)
{
    CPtrArray array;
    // For this kind and the next the array's address travels as an integer. The new block is
    // returned and also appended, so the array keeps a pointer to it.
    void* block = AllocByKind(reinterpret_cast<INT_PTR>(&array), kAllocKindBlock256);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 256);  // all 256 bytes are the caller's
    PtrArrayRecord* rec =
        static_cast<PtrArrayRecord*>(AllocByKind(reinterpret_cast<INT_PTR>(&array), kAllocKindPtrRecord));
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array.GetAt(0), block);
    EXPECT_EQ(array.GetAt(1), rec);
    EXPECT_EQ(rec->tail, 0);
    EXPECT_EQ(rec->items.GetSize(), 0);
    // The record's array owns its elements: they go with it.
    rec->items.Add(std::malloc(10));
    rec->items.Add(std::malloc(20));
    // The releases do not depend on the array, which still lists both pointers afterwards. They
    // must not be used again, and a CPtrArray frees only its own storage.
    FreeByKind(rec, kAllocKindPtrRecord);
    FreeByKind(block, kAllocKindBlock256);
}

// Runs with an allocator pair that counts. Counts() gives the allocations and releases for each
// kind, so a test can check ownership by numbers.
class AllocatorPairTest : public CountingPairTest {};

TEST_F(AllocatorPairTest, StringKindsMakeEmptyAndCopiedStrings)
{
    const CString source("\xD6\xD0\xCE\xC4 text");
    struct Case {
        UINT kind;
        const CString* pattern;
        const char* expected;
    } cases[] = {
        {kAllocKindString, nullptr, ""},
        {kAllocKindStringCopy, nullptr, ""},
        {kAllocKindStringCopy, &source, "\xD6\xD0\xCE\xC4 text"},
    };
    for (const Case& c : cases) {
        // A null pattern is no failure for either string kind, and both then give an empty string.
        // Only the copy kind reads the pattern.
        CString* p = static_cast<CString*>(HostAlloc(c.pattern, c.kind));
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(*p, c.expected);
        HostFree(p, c.kind);
    }
}

TEST_F(AllocatorPairTest, AttachmentKindCopiesThePatternAndItsText)
{
    const CString text("label");
    SeriesAttachment pattern = {};
    pattern.kind = 2;
    pattern.params[0] = 7;
    pattern.params[2] = 1;
    pattern.value2 = 12.5;
    // The pattern gets a text of its own from the pair, so the copy below has something to
    // duplicate and not merely a pointer to share.
    pattern.SetText(&text);
    ASSERT_NE(pattern.text, nullptr);

    SeriesAttachment* copy = static_cast<SeriesAttachment*>(HostAlloc(&pattern, kAllocKindAttachment));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, 2);
    EXPECT_EQ(copy->params[0], 7);
    EXPECT_EQ(copy->params[2], 1);
    EXPECT_EQ(copy->value2, 12.5);
    ASSERT_NE(copy->text, nullptr);
    // Two different pointers with the same content: each attachment owns its text, and releasing
    // one must leave the other usable.
    EXPECT_NE(copy->text, pattern.text);
    EXPECT_STREQ(*copy->text, "label");

    SeriesAttachment* cleared = static_cast<SeriesAttachment*>(HostAlloc(nullptr, kAllocKindAttachment));
    ASSERT_NE(cleared, nullptr);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(cleared);
    for (size_t i = 0; i < sizeof *cleared; ++i)
        EXPECT_EQ(bytes[i], 0);

    HostFree(copy, kAllocKindAttachment);
    HostFree(cleared, kAllocKindAttachment);
    // The pattern lives on the stack and is never passed to HostFree, so its text has to be
    // released by hand.
    pattern.ReleaseText();
    EXPECT_EQ(Counts().allocs[kAllocKindAttachment], 2);
    // One string for the pattern and one for its copy. The cleared attachment has no text and adds
    // none, though it does count as the second attachment above.
    EXPECT_EQ(Counts().allocs[kAllocKindStringCopy], 2);
}

TEST_F(AllocatorPairTest, SeriesReleaseTakesTheElementsAttachmentsWithIt)
{
    SeriesValue* p = static_cast<SeriesValue*>(HostAlloc(2, kAllocKindSeries));
    ASSERT_NE(p, nullptr);
    // Only the second of the two elements gets an attachment, so the release has to look at each
    // element and pass over the null one.
    p[1].SetAttachment(nullptr, TRUE);
    const CString text("x");
    p[1].attachment->SetText(&text);
    // A single call sets off the whole chain: the series releases its elements' attachments, and
    // the attachment releases its text. The counts below expect exactly one of each.
    HostFree(p, kAllocKindSeries);
    EXPECT_EQ(Counts().frees[kAllocKindAttachment], 1);
    EXPECT_EQ(Counts().frees[kAllocKindStringCopy], 1);
}

// ---- elements and attachments ----------------------------------------------

class SeriesValueTest : public CountingPairTest {
protected:
    // An element with an attachment of kind 3 carrying `text`.
    static void Decorate(SeriesValue& v, const char* text)
    {
        // The pattern is only a template for SetAttachment, which copies it. The text is set
        // afterwards on the element's own copy, so the pattern itself never holds anything that
        // needs releasing.
        SeriesAttachment pattern = {};
        pattern.kind = 3;
        pattern.value2 = 2.5;
        v.SetAttachment(&pattern, FALSE);
        const CString s(text);
        v.attachment->SetText(&s);
    }
};

TEST_F(SeriesValueTest, DefaultElementHasNoDataAndNoAttachment)
{
    SeriesValue v;
    EXPECT_EQ(v.value, kNoData);
    EXPECT_EQ(v.attachment, nullptr);
    EXPECT_FALSE(v.HasValue());
}

TEST_F(SeriesValueTest, AssignmentTakesAHostCopyOfTheAttachment)
{
    SeriesValue a(1.5);
    Decorate(a, "up");
    SeriesValue b(9.0);
    Decorate(b, "old");
    // Assignment has to give back the attachment b already holds and then take a copy of a's.
    // Sharing the pointer would lead to a double release when both elements end.
    b = a;
    EXPECT_EQ(b.value, 1.5);
    ASSERT_NE(b.attachment, nullptr);
    EXPECT_NE(b.attachment, a.attachment);
    EXPECT_EQ(b.attachment->value2, 2.5);
    EXPECT_STREQ(*b.attachment->text, "up");
    EXPECT_EQ(Counts().frees[kAllocKindAttachment], 1);  // b's old one

    SeriesValue c(a);
    ASSERT_NE(c.attachment, nullptr);
    EXPECT_STREQ(*c.attachment->text, "up");
}

TEST_F(SeriesValueTest, AssigningFromItselfKeepsTheAttachment)
{
    SeriesValue a(3.0);
    Decorate(a, "self");
    SeriesValue& alias = a;
    // If the old attachment were released before the copy was made, the source would be gone,
    // since both sides are the same element.
    a = alias;
    ASSERT_NE(a.attachment, nullptr);
    EXPECT_STREQ(*a.attachment->text, "self");

    // SetAttachment from the element's own attachment copies before it
    // releases.
    a.SetAttachment(a.attachment, FALSE);
    ASSERT_NE(a.attachment, nullptr);
    EXPECT_EQ(a.attachment->kind, 3);
    EXPECT_STREQ(*a.attachment->text, "self");
}

TEST_F(SeriesValueTest, AttachmentCopyAndTextFromItselfKeepTheText)
{
    SeriesValue a(1.0);
    Decorate(a, "keep");
    SeriesAttachment* att = a.attachment;
    att->CopyFrom(att);
    ASSERT_NE(att->text, nullptr);
    EXPECT_STREQ(*att->text, "keep");
    // The argument is the very string that the call replaces, so the new copy must exist before
    // the old one is released. A null argument, further down, just removes the text.
    att->SetText(att->text);
    ASSERT_NE(att->text, nullptr);
    EXPECT_STREQ(*att->text, "keep");
    att->SetText(nullptr);
    EXPECT_EQ(att->text, nullptr);
}

TEST_F(SeriesValueTest, MovingHandsTheAttachmentOver)
{
    SeriesValue a(1.0);
    Decorate(a, "m");
    SeriesAttachment* att = a.attachment;
    SeriesValue b(std::move(a));
    EXPECT_EQ(b.attachment, att);
    // A moved-from element is left with a null attachment. If it kept the pointer, both
    // destructors would release the same block.
    EXPECT_EQ(a.attachment, nullptr);
    SeriesValue c;
    c = std::move(b);
    EXPECT_EQ(c.attachment, att);
    // One allocation for three elements: a move hands over the pointer and never goes to the
    // allocator.
    EXPECT_EQ(Counts().allocs[kAllocKindAttachment], 1);
}

TEST_F(SeriesValueTest, SetAttachmentMakesACopyOrAClearedOne)
{
    SeriesValue v(1.0);
    // The second argument decides what a null pattern means: FALSE leaves the element without an
    // attachment, TRUE makes one with everything zero.
    EXPECT_EQ(v.SetAttachment(nullptr, FALSE), nullptr);
    SeriesAttachment* cleared = v.SetAttachment(nullptr, TRUE);
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared->kind, 0);
    EXPECT_EQ(cleared->text, nullptr);
}

TEST(SeriesValueWithoutPair, NothingIsAllocatedAndNothingCrashes)
{
    // With no pair set, each request has to end in null and not in a call through a null function
    // pointer. The scope object puts the empty pair in place for this test.
    ScopedAllocatorPair none(nullptr, nullptr);
    SeriesValue a(1.0);
    EXPECT_EQ(a.SetAttachment(nullptr, TRUE), nullptr);
    SeriesValue b(a);
    b = a;
    EXPECT_EQ(b.attachment, nullptr);
    SeriesAttachment att = {};
    const CString text("t");
    EXPECT_EQ(att.SetText(&text), nullptr);
    CalcContext ctx;
    ctx.AllocSeries(10, 1.0);
    EXPECT_EQ(ctx.data, nullptr);
    // The count must follow the failed allocation down to 0. A count of 10 beside null data would
    // send the next loop over the series into nothing.
    EXPECT_EQ(ctx.count, 0);
    OutputLine line;
    EXPECT_EQ(line.AllocData(5, 0), nullptr);
    EXPECT_TRUE(line.HasNoData());
    EXPECT_EQ(line.count, 0);
}

TEST(SeriesValueOperators, ArithmeticGivesPlainElements)
{
    SeriesValue a(6.0), b(3.0);
    // The operands may be elements, doubles or ints, on either side where order matters: "1-a" is
    // 1-6 = -5, and "12/a" is 12/6 = 2. The result is a new element without an attachment.
    struct Case {
        const char* what;
        SeriesValue result;
        double expected;
    } cases[] = {
        {"a+b", a + b, 9.0},   {"a-b", a - b, 3.0},   {"a*b", a * b, 18.0},  {"a/b", a / b, 2.0},
        {"a+1", a + 1.0, 7.0}, {"1-a", 1.0 - a, -5.0}, {"2*a", 2.0 * a, 12.0}, {"12/a", 12.0 / a, 2.0},
        {"a*int", a * 2, 12.0}, {"int*a", 3 * a, 18.0}, {"a/int", a / 4, 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.value, c.expected) << c.what;
        EXPECT_EQ(c.result.attachment, nullptr) << c.what;
    }
    EXPECT_TRUE(std::isinf((a / SeriesValue(0.0)).value));  // no zero check
}

TEST(SeriesValueOperators, ComparisonsFollowIeee)
{
    const SeriesValue nan(std::numeric_limits<double>::quiet_NaN());
    const SeriesValue one(1.0);
    // With a NaN, each ordered comparison and "==" is false and only "!=" is true. Code must not
    // take "not less" to mean "greater or equal".
    struct Case {
        const char* what;
        bool got;
        bool expected;
    } cases[] = {
        {"nan==nan", nan == nan, false}, {"nan!=nan", nan != nan, true},
        {"nan<1", nan < 1.0, false},     {"nan>1", nan > 1.0, false},
        {"nan>=one", nan >= one, false}, {"1<nan", 1 < nan, false},
        {"one==1", one == 1, true},      {"one==1.0", one == 1.0, true},
        {"one!=2", one != 2, true},      {"0<one", 0 < one, true},
        {"2>one", 2 > one, true},        {"1>=one", 1 >= one, true},
        {"one>=one", one >= one, true},  {"one<0.5", one < 0.5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(LogicalOr(0.0, one));
    EXPECT_FALSE(LogicalOr(0.0, SeriesValue(0.0)));
    EXPECT_TRUE(LogicalAnd(2.0, one));
    EXPECT_FALSE(LogicalAnd(2.0, SeriesValue(0.0)));
    EXPECT_TRUE(SeriesValue(0.0).IsZero());
    // A NaN counts as non-zero, since it differs from 0. A condition on such an element is
    // therefore met.
    EXPECT_TRUE(nan.IsNonZero());
}

TEST(SeriesHelpers, CountLeadingInvalidFindsWhereASeriesStarts)
{
    SeriesValue data[4];
    EXPECT_EQ(CountLeadingInvalid(data, 4), 4);
    data[2].value = 5.0;
    EXPECT_EQ(CountLeadingInvalid(data, 4), 2);
    // Zero is a valid value, so the count drops to 0 although element 1 still has no data. Only
    // the unbroken run at the front is counted, and null data or a count of 0 or less gives 0.
    data[0].value = 0.0;
    EXPECT_EQ(CountLeadingInvalid(data, 4), 0);
    EXPECT_EQ(CountLeadingInvalid(nullptr, 4), 0);
    EXPECT_EQ(CountLeadingInvalid(data, 0), 0);
    EXPECT_EQ(CountLeadingInvalid(data, -3), 0);

    // Fills three of the four elements. The last keeps its no-data value, which shows that the
    // fill stops at the given count.
    FillSeriesValues(data, 3, SeriesValue(7.0));
    EXPECT_EQ(data[0].value, 7.0);
    EXPECT_EQ(data[2].value, 7.0);
    EXPECT_EQ(data[3].value, kNoData);
    FillSeriesValues(nullptr, 3, 1.0);
}

// ---- calculation contexts ---------------------------------------------------

class CalcContextTest : public CountingPairTest {};

TEST_F(CalcContextTest, FreshContextIsZeroWithAZeroScalar)
{
    CalcContext ctx(0);
    EXPECT_EQ(ctx.scalar.value, 0.0);
    EXPECT_EQ(ctx.data, nullptr);
    EXPECT_EQ(ctx.flags, 0u);
    CalcContext withFlags(kCalcReportErrors | kCalcOneBar);
    // TestFlag returns the masked bits and not a bool, so the result equals the flag itself when
    // it is set.
    EXPECT_EQ(withFlags.TestFlag(kCalcOneBar), kCalcOneBar);
    EXPECT_EQ(withFlags.TestFlag(kCalcAttachments), 0u);
    withFlags.SetFlag(kCalcAttachments);
    EXPECT_NE(withFlags.TestFlag(kCalcAttachments), 0u);
    static_assert(!std::is_copy_constructible_v<CalcContext> && !std::is_copy_assignable_v<CalcContext>,
                  "a context owns its series");
}

TEST_F(CalcContextTest, ChildInheritsDataSourceAndExtraOnly)
{
    CalcContext parent(kCalcReportErrors);
    // The two addresses are made up and must never be followed. That works because a context only
    // copies these pointers and does not own what they point to.
    parent.dataSource = reinterpret_cast<CZRDataSource*>(0x1000);
    parent.extra = reinterpret_cast<StatementQuery*>(0x2000);
    parent.bar = 5;
    CalcContext child(&parent);
    EXPECT_EQ(child.dataSource, parent.dataSource);
    EXPECT_EQ(child.extra, parent.extra);
    // Flags and bar are not inherited: the parent has kCalcReportErrors and bar 5, and the child
    // starts with 0 for both.
    EXPECT_EQ(child.flags, 0u);
    EXPECT_EQ(child.bar, 0);
    CalcContext orphan(static_cast<const CalcContext*>(nullptr));
    EXPECT_EQ(orphan.dataSource, nullptr);
}

TEST_F(CalcContextTest, AllocSeriesReusesAnArrayOfTheSameSize)
{
    CalcContext ctx;
    ctx.AllocSeries(4, 1.0);
    ASSERT_NE(ctx.data, nullptr);
    SeriesValue* first = ctx.data;
    EXPECT_EQ(ctx.count, 4);
    // The same size keeps the block but refills every value, so an old pointer stays valid while
    // its contents change.
    ctx.AllocSeries(4, 2.0);
    EXPECT_EQ(ctx.data, first);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ctx.data[i].value, 2.0);
    ctx.AllocSeries(6, SeriesValue());
    EXPECT_EQ(ctx.count, 6);
    EXPECT_EQ(ctx.data[5].value, kNoData);
    ctx.AllocSeries(0, 0.0);
    EXPECT_EQ(ctx.data, nullptr);
    EXPECT_EQ(ctx.count, 0);
    // Only the sizes 4 and 6 were allocated. The second request for 4 reused its array, and a size
    // of 0 just lets the array go.
    EXPECT_EQ(Counts().allocs[kAllocKindSeries], 2);
}

TEST_F(CalcContextTest, BorrowedDataIsNeverWrittenNorReleased)
{
    SeriesValue borrowed[3];
    borrowed[0].value = 10.0;
    // Size 3 is the telling one, as an owned array of that size would be reused and overwritten.
    // With borrowed data a new array is needed at either size, and the flag must go, or the
    // context would never release its own array.
    for (int n : {3, 5}) {
        CalcContext ctx;
        ctx.data = borrowed;
        ctx.count = 3;
        ctx.SetFlag(kCalcBorrowedData);
        ctx.AllocSeries(n, 1.0);
        EXPECT_NE(ctx.data, borrowed) << n;
        EXPECT_EQ(ctx.count, n);
        EXPECT_EQ(ctx.TestFlag(kCalcBorrowedData), 0u);
        EXPECT_EQ(ctx.data[0].value, 1.0);
        EXPECT_EQ(borrowed[0].value, 10.0);
        EXPECT_EQ(borrowed[1].value, kNoData);
    }
    {
        CalcContext ctx;
        ctx.data = borrowed;
        ctx.count = 3;
        ctx.SetFlag(kCalcBorrowedData);
        // For borrowed data the pointer is handed back and the context forgets it, without a
        // release.
        EXPECT_EQ(ctx.ReleaseSeries(), borrowed);
        EXPECT_EQ(ctx.data, nullptr);
        ctx.data = borrowed;  // the destructor must leave it alone too
        ctx.count = 3;
    }
    // The two releases are the arrays that the contexts in the loop allocated for themselves. A
    // third would mean that the stack array had been passed to the allocator.
    EXPECT_EQ(Counts().frees[kAllocKindSeries], 2);
}

TEST(ParamListTest, ToleratesBadIndexesAndNullNodes)
{
    ParamList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
    // Made-up addresses are enough, because the list only stores the pointers. It neither follows
    // nor deletes its nodes.
    CExprNode* a = reinterpret_cast<CExprNode*>(0x10);
    CExprNode* b = reinterpret_cast<CExprNode*>(0x20);
    CExprNode* c = reinterpret_cast<CExprNode*>(0x30);
    list.Add(nullptr);
    list.Add(a);
    // Null nodes are ignored, so the list grows from a to b, a and then b, a, c. The null insert
    // at index 1 changes neither order nor count.
    list.InsertAt(-4, b);   // clamped to the front
    list.InsertAt(99, c);   // clamped to the end
    list.InsertAt(1, nullptr);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0), b);
    EXPECT_EQ(list.GetAt(1), a);
    EXPECT_EQ(list.GetAt(2), c);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

// ---- series arrays and output lines -------------------------------------------

TEST(SeriesArrayTest, SameSizeRefillsEveryValue)
{
    SeriesArray sa;
    // SetSize takes the wanted size and the size the caller believes the array has. It returns the
    // first element, or null for size 0.
    SeriesValue* p = sa.SetSize(3, 0);
    ASSERT_NE(p, nullptr);
    p[1].value = 4.0;
    EXPECT_EQ(sa.SetSize(3, 3), p);
    EXPECT_EQ(p[1].value, kNoData);
    EXPECT_EQ(ReadInt32(p, -4), 3);
    EXPECT_EQ(sa.SetSize(0, 3), nullptr);
    EXPECT_TRUE(sa.IsEmpty());
    EXPECT_EQ(sa.GetCount(), 0);
}

TEST(SeriesArrayTest, WrongCurrentCountNeverOverrunsTheArray)
{
    SeriesArray sa;
    // The array really has two elements, but the next call claims and asks for 50. Trusting the
    // claim would keep the small block, and element 49 would lie far outside it, so the count
    // stored in front of the block has to decide.
    sa.SetSize(2, 0);
    // The caller claims the array already has 50 elements.
    SeriesValue* p = sa.SetSize(50, 50);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sa.GetCount(), 50);
    EXPECT_EQ(p[49].value, kNoData);
}

class OutputLineTest : public CountingPairTest {};

TEST_F(OutputLineTest, AllocDataSizesAndRefillsTheResult)
{
    OutputLine line;
    SeriesValue* p = line.AllocData(4, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(line.count, 4);
    p[0].value = 3.0;
    // Wanted and current size agree, so the array stays where it is, but its values are set back
    // to no data. A result written earlier does not survive the call.
    EXPECT_EQ(line.AllocData(4, 4), p);
    EXPECT_EQ(p[0].value, kNoData);
    // A claimed current count that is not the real one gives a new array.
    SeriesValue* q = line.AllocData(9, 9);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(line.count, 9);
    EXPECT_EQ(q[8].value, kNoData);
    // Size 0 drops the array and also resets the count, so the line reports no data.
    EXPECT_EQ(line.AllocData(0, 9), nullptr);
    EXPECT_TRUE(line.HasNoData());
    EXPECT_EQ(line.count, 0);
}

TEST_F(OutputLineTest, DestructorReleasesEverythingItHolds)
{
    {
        // The inner block makes the destructor run before the counts are read.
        OutputLine line;
        line.AllocData(3, 0);
        line.data[1].SetAttachment(nullptr, TRUE);
        // The line takes over this string and releases it under the same kind. It has to come from
        // the pair, not from new.
        line.hostString = static_cast<CString*>(HostAlloc(0, kAllocKindString));
        line.hostValue38.SetAttachment(nullptr, TRUE);
        line.hostValue50.SetAttachment(nullptr, TRUE);
        line.text1.Set(CString("a"));
        line.text2.Set(CString("b"));
    }
    EXPECT_EQ(Counts().frees[kAllocKindSeries], 1);
    EXPECT_EQ(Counts().frees[kAllocKindString], 1);
    // Three attachments: one on the second series element, and one on each of the two embedded
    // elements, which are not part of the series.
    EXPECT_EQ(Counts().frees[kAllocKindAttachment], 3);
}

}  // namespace
