// Key comparison, binary search and sort of raw record arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "shell/base/RecordSearch.h"

namespace {

// Taking the keys by value lets the tests pass literals, and the comparison gets the addresses of
// the two copies. T has to be as wide as the key type reads, so double goes with kKeyDouble and a
// 16-bit T with the 16-bit types.
template <class T>
int Cmp(T a, T b, int16_t type)
{
    return CompareRecordKey(&a, &b, type);
}

TEST(CompareRecordKey, NumbersByKeyType)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Cmp<double>(1.5, 2.5, kKeyDouble), -1);
    EXPECT_EQ(Cmp<double>(2.5, 1.5, kKeyDouble), 1);
    EXPECT_EQ(Cmp<double>(2.5, 2.5, kKeyDouble), 0);
    // A NaN on either side gives -1, so swapping the operands does not flip the sign as it does
    // for ordinary numbers.
    EXPECT_EQ(Cmp<double>(nan, 1.0, kKeyDouble), -1);
    EXPECT_EQ(Cmp<double>(1.0, nan, kKeyDouble), -1);
    EXPECT_EQ(Cmp<float>(-1.0f, 1.0f, kKeyFloat), -1);
    // The bits 0xFFFF are 65535 when read unsigned and -1 when read as int16_t, so this line and
    // the next tell the two 16-bit types apart.
    EXPECT_EQ(Cmp<uint16_t>(0xFFFF, 1, kKeyUInt16), 1);
    EXPECT_EQ(Cmp<int16_t>(-1, 1, kKeyInt16), -1);
    EXPECT_EQ(Cmp<uint32_t>(0xFFFFFFFFu, 1, kKeyUInt32), 1) << "-4 orders 0xFFFFFFFF after 1";
    EXPECT_EQ(Cmp<uint32_t>(0xFFFFFFFFu, 1, kKeyUInt32b), 1);
    // The same bytes as in the unsigned rows, now read as a signed number: 0xFFFFFFFF is -1 and
    // comes before 1.
    EXPECT_EQ(Cmp<uint32_t>(0xFFFFFFFFu, 1, kKeyInt32), -1) << "-3 orders it before";
    EXPECT_EQ(Cmp<uint32_t>(0xFFFFFFFFu, 1, kKeyInt32b), -1);
    EXPECT_EQ(Cmp<int32_t>(5, 7, 0), 0) << "type 0 compares equal";
    EXPECT_EQ(Cmp<int32_t>(5, 7, -9), 0) << "below -8 compares equal";
}

TEST(CompareRecordKey, TextsUpToTheFirstZero)
{
    // A positive key type is the byte length of a text key. The zeros are written out in the
    // literals so that all n bytes exist: "AB\0\0\0\0" has six bytes before its own terminator.
    struct Case {
        const char* a;
        const char* b;
        int16_t n;
        int expected;
    } cases[] = {
        {"AB\0\0\0\0", "ABC\0\0\0", 6, 0},   // a is a prefix of b
        {"ABC\0\0\0", "AB\0\0\0\0", 6, 0},   // and the other way round
        {"ABD\0\0\0", "ABC\0\0\0", 6, 1},
        {"ABC\0\0\0", "ABD\0\0\0", 6, -1},
        {"ABCDEF", "ABCDEG", 5, 0},          // only n bytes count
        {"\0BC\0\0\0", "\0BD\0\0\0", 6, -1}, // a zero at 0 does not shorten
        {"\x81\0\0\0", "A\0\0\0", 4, 1},     // bytes are unsigned
    };
    // In the row with leading zeros the comparison goes on to the third byte, where 'C' is below
    // 'D'. In the row with \x81 the first bytes are 129 and 65, so the result is 1; as signed
    // chars the order would be reversed.
    for (const Case& c : cases)
        EXPECT_EQ(CompareRecordKey(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b;
}

#pragma pack(push, 1)
// Packing to one byte puts key at offset 3 and makes the record 8 bytes long, so the search and
// the sort have to cope with keys that are not aligned. With default packing key would move to
// offset 4 and the offset in DescOf would no longer match.
struct Rec {
    char pad[3];
    int32_t key;
    // Marks the record's place in the input. It takes no part in the comparison and shows whether
    // whole records moved along with their keys.
    char tag;
};
#pragma pack(pop)

// Both lo and hi are inclusive indices. The descriptor only borrows v's storage, so v must not
// grow or go away while the descriptor is in use. The 3 is the byte offset of key in Rec.
RecordSearchDesc DescOf(std::vector<Rec>& v, int32_t lo, int32_t hi)
{
    return RecordSearchDesc{v.data(), sizeof(Rec), 3, kKeyInt32, lo, hi};
}

std::vector<Rec> Records(const std::vector<int32_t>& keys)
{
    std::vector<Rec> v;
    // Tags count up from 'a' in input order. They are distinct for the short inputs whose tags are
    // checked, while thousands of records make them repeat.
    char tag = 'a';
    for (int32_t k : keys)
        v.push_back(Rec{{0, 0, 0}, k, tag++});
    return v;
}

std::vector<int32_t> KeysOf(const std::vector<Rec>& v)
{
    std::vector<int32_t> out;
    for (const Rec& r : v)
        out.push_back(int32_t(r.key));
    return out;
}

TEST(BinarySearchRecords, FindsInBothOrders)
{
    std::vector<Rec> up = Records({1, 3, 5, 7, 9, 11});
    std::vector<Rec> down = Records({11, 9, 7, 5, 3, 1});
    for (int32_t k : {1, 3, 5, 7, 9, 11}) {
        RecordSearchDesc d = DescOf(up, 0, 5);
        const int32_t i = BinarySearchRecords(&d, &k, true);
        // Stops the test on -1, which would otherwise index before the start of the vector in the
        // next line.
        ASSERT_GE(i, 0) << k;
        EXPECT_EQ(int32_t(up[i].key), k);
        RecordSearchDesc e = DescOf(down, 0, 5);
        const int32_t j = BinarySearchRecords(&e, &k, false);
        ASSERT_GE(j, 0) << k;
        EXPECT_EQ(int32_t(down[j].key), k);
    }
    // One key below the smallest, one in the gap between 3 and 5, and one above the largest, so a
    // miss is tried at both ends and in the middle.
    for (int32_t k : {0, 4, 12}) {
        RecordSearchDesc d = DescOf(up, 0, 5);
        EXPECT_EQ(BinarySearchRecords(&d, &k, true), -1) << k;
    }
    // Only the range lo..hi is searched.
    int32_t k = 11;
    // Indices 1 to 3 hold 3, 5 and 7. The 11 at index 5 must not be found, and 5 is reported as 2,
    // its index from the start of the array and not from lo.
    RecordSearchDesc part = DescOf(up, 1, 3);
    EXPECT_EQ(BinarySearchRecords(&part, &k, true), -1);
    k = 5;
    EXPECT_EQ(BinarySearchRecords(&part, &k, true), 2);
}

TEST(BinarySearchRecords, RefusesWhatItCannotSearch)
{
    std::vector<Rec> v = Records({1, 2});
    int32_t k = 1;
    // lo above hi describes an empty range, which gives the same -1 as a key that is not there.
    RecordSearchDesc empty = DescOf(v, 1, 0);
    EXPECT_EQ(BinarySearchRecords(&empty, &k, true), -1);
    RecordSearchDesc d = DescOf(v, 0, 1);
    EXPECT_EQ(BinarySearchRecords(nullptr, &k, true), -1);
    EXPECT_EQ(BinarySearchRecords(&d, nullptr, true), -1);
    RecordSearchDesc negative = DescOf(v, -1, 1);
    EXPECT_EQ(BinarySearchRecords(&negative, &k, true), -1);
}

TEST(QuickSortRecords, SortsAscendingInPlace)
{
    using V = std::vector<int32_t>;
    // The cases cover one record, none, equal keys, many duplicates, and both orders. The last one
    // holds the smallest and largest int32_t, for which a comparison by subtraction would
    // overflow.
    const V cases[] = {
        V{3, 1, 2}, V{2, 1}, V{1, 2}, V{5}, V{}, V{4, 4, 4, 4}, V{2, 1, 2, 1, 2, 1},
        V{9, 8, 7, 6, 5, 4, 3, 2, 1}, V{1, 2, 3, 4, 5, 6, 7, 8, 9}, V{-1, 0x7FFFFFFF, -2147483647 - 1, 0},
    };
    for (const V& keys : cases) {
        std::vector<Rec> v = Records(keys);
        // An empty vector has no valid range, since hi would be -1, so the sort is not called for
        // it.
        if (!v.empty()) {
            RecordSearchDesc d = DescOf(v, 0, static_cast<int32_t>(v.size()) - 1);
            QuickSortRecords(&d);
        }
        V sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(KeysOf(v), sorted);
        // Whole records moved: the tags are still a permutation.
        std::vector<char> tags;
        for (const Rec& r : v)
            tags.push_back(r.tag);
        std::sort(tags.begin(), tags.end());
        // After sorting, n tags must read 'a', 'b', 'c' and so on. A record copied over another
        // would show up as one tag twice and another missing.
        for (size_t i = 0; i < tags.size(); ++i)
            EXPECT_EQ(tags[i], static_cast<char>('a' + i));
    }
}

TEST(QuickSortRecords, SortsOnlyTheRangeAndLargeInputs)
{
    std::vector<Rec> v = Records({9, 3, 2, 1, 0});
    // Only indices 1 to 3 may change. The 9 in front and the 0 at the end stay where they are,
    // although a sort of the whole array would swap their places.
    RecordSearchDesc d = DescOf(v, 1, 3);
    QuickSortRecords(&d);
    EXPECT_EQ(KeysOf(v), (std::vector<int32_t>{9, 1, 2, 3, 0}));

    // Many records, and sorted and reversed input (the pivot is the last
    // record, the worst case for the depth).
    std::mt19937 rng(7);
    for (int shape = 0; shape < 3; ++shape) {
        // Shape 0 draws 20000 keys from 0 to 999, which guarantees many duplicates. The ordered
        // shapes are shorter because a pivot at the end splits off one record at a time there,
        // making the work grow with the square of the count.
        std::vector<int32_t> keys(shape == 0 ? 20000 : 3000);
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = shape == 0 ? static_cast<int32_t>(rng() % 1000) : shape == 1 ? static_cast<int32_t>(i)
                                                                                 : -static_cast<int32_t>(i);
        std::vector<Rec> big = Records(keys);
        RecordSearchDesc all = DescOf(big, 0, static_cast<int32_t>(big.size()) - 1);
        QuickSortRecords(&all);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(KeysOf(big), keys) << "shape " << shape;
    }
}

TEST(QuickSortRecords, TextKeysAndRefusedDescriptors)
{
    struct Name {
        char text[4];
    };
    std::vector<Name> v = {{"cc"}, {"a"}, {"bb"}};
    // Key type 4 means a text key of four bytes, here at offset 0 and filling the whole record.
    // Initialising from a shorter literal fills the rest of each array with zeros.
    RecordSearchDesc d{v.data(), sizeof(Name), 0, 4, 0, 2};
    QuickSortRecords(&d);
    EXPECT_STREQ(v[0].text, "a");
    EXPECT_STREQ(v[1].text, "bb");
    EXPECT_STREQ(v[2].text, "cc");

    std::vector<Rec> r = Records({2, 1});
    RecordSearchDesc zeroSize{r.data(), 0, 3, kKeyInt32, 0, 1};
    QuickSortRecords(&zeroSize);
    RecordSearchDesc negative = DescOf(r, -1, 1);
    QuickSortRecords(&negative);
    QuickSortRecords(nullptr);
    // A sort that had gone ahead would have left 1, 2. The untouched order shows that a record
    // size of 0, a negative lo and a null descriptor all leave the data alone.
    EXPECT_EQ(KeysOf(r), (std::vector<int32_t>{2, 1}));
}

}  // namespace
