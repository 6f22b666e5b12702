/*
 * Exercises the framework's arrays, linked lists and hash maps through their public calls and, in
 * some tests, through the raw 32-bit words of the objects. The small helpers turn a collection
 * into a std::vector, so a test can compare the whole content with a literal instead of probing
 * single elements. Refs reads a CString's share count, which shows when elements are taken over or
 * released. The serialization tests push collections through an in-memory archive with Store and
 * Load, and compare either the exact bytes or the reloaded content.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/Archive.h"
#include "framework/core/Collections.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"

namespace {

// True when f throws a framework exception of class pClass (the exception
// is released either way).
template <class F>
bool ThrowsFramework(const CRuntimeClass* pClass, F&& f) {
    // Only exceptions thrown as CException pointers are caught here. Anything else, such as a
    // standard library exception, passes through and fails the calling test.
    try {
        f();
    } catch (CException* e) {
        // The class test must come before Delete, because e may not be read once it has been
        // released. An exception of an unrelated class gives false, just like no exception at all.
        const bool ok = e->IsKindOf(pClass);
        e->Delete();
        return ok;
    }
    return false;
}
// The lambda captures by reference, so stmt works on the caller's own variables and its effects
// can be checked afterwards. Commas in stmt must stand inside parentheses, or the preprocessor
// takes them for further macro arguments.
#define THROWS(E, stmt) ThrowsFramework(RUNTIME_CLASS(E), [&] { stmt; })

// The words of an object as another binary sees them.
const uint32_t* Raw(const void* p) { return static_cast<const uint32_t*>(p); }
// Narrows an address to the 32-bit word found in the object. This loses nothing only where
// pointers have 4 bytes, which the size checks of 20 and 28 bytes also depend on.
uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Copies the range from GetData to GetData plus GetSize. An empty array may have a null data
// pointer, and the range is then simply empty.
std::vector<DWORD> Elements(const CDWordArray& a) {
    return std::vector<DWORD>(a.GetData(), a.GetData() + a.GetSize());
}
// Clears the array first, so it can be reused, and returns its address so that the call can be
// nested as the argument of InsertAt or, dereferenced, of Copy.
CDWordArray* Fill(CDWordArray& a, std::initializer_list<DWORD> values) {
    a.RemoveAll();
    for (DWORD v : values) a.Add(v);
    return &a;
}

// GetNext returns the element at pos and moves pos on, so the loop ends when pos becomes null
// after the tail. Elements are compared as integers, which makes the expected lists easy to write.
template <class L>
std::vector<intptr_t> Forward(const L& list) {
    std::vector<intptr_t> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(reinterpret_cast<intptr_t>(list.GetNext(pos)));
    return out;
}
// Follows the links from tail to head. Comparing this with Forward catches an insertion or removal
// that repaired only one of a node's two links.
template <class L>
std::vector<intptr_t> Backward(const L& list) {
    std::vector<intptr_t> out;
    for (POSITION pos = list.GetTailPosition(); pos;)
        out.push_back(reinterpret_cast<intptr_t>(list.GetPrev(pos)));
    return out;
}
// Makes a pointer value from a plain number. The lists, arrays and maps of pointers only store it,
// so it is not to be dereferenced.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }


// Reads the count from the data block that copies of a CString share. One holder gives 1, and one
// more collection element sharing the same text raises it by 1.
long Refs(const CString& s) { return s.GetData()->nRefs; }

// Returns the keys in the map's own walk order, not sorted, so callers can test the order itself.
// The value is fetched only because GetNextAssoc fills both.
std::vector<std::string> WalkKeys(const CMapStringToPtr& map) {
    std::vector<std::string> keys;
    CString key;
    void* value;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, value);
        keys.emplace_back(key.GetString(), key.GetLength());
    }
    return keys;
}

}  // namespace

// ---------------------------------------------------------------- arrays

TEST(CollectionArrays, ObjectIsVtableDataSizeCapacityGrowth) {
    CPtrArray a;
    a.SetSize(3, 7);
    a[1] = P(0x55);
    const uint32_t* raw = Raw(&a);
    EXPECT_EQ(raw[1], Addr(a.GetData()));
    EXPECT_EQ(raw[2], 3u);
    EXPECT_EQ(raw[3], 7u);  // first storage: one growth step
    EXPECT_EQ(raw[4], 7u);
    EXPECT_EQ(reinterpret_cast<void* const*>(raw[1])[1], P(0x55));

    // Five words of 4 bytes each: vtable, data, size, capacity and growth step. The element type
    // must not change the size, because other binaries rely on these offsets.
    const size_t sizes[] = {sizeof(CPtrArray), sizeof(CObArray),    sizeof(CByteArray), sizeof(CWordArray),
                            sizeof(CDWordArray), sizeof(CUIntArray), sizeof(CStringArray)};
    for (size_t s : sizes) EXPECT_EQ(s, 20u);
}

TEST(CollectionArrays, ArrayFilledByAnotherBinaryIsReadAndGrown) {
    // Another binary builds the array's fields itself, from the shared heap.
    CDWordArray a;
    uint32_t* raw = reinterpret_cast<uint32_t*>(&a);
    // The block has to come from malloc: the array later resizes it with realloc and frees it in
    // its destructor, so both sides must use the same heap.
    DWORD* data = static_cast<DWORD*>(std::malloc(2 * sizeof(DWORD)));
    data[0] = 10;
    data[1] = 20;
    raw[1] = Addr(data);
    raw[2] = 2;
    raw[3] = 2;
    // A growth step of 0 leaves the choice to the array. For size 2, an eighth is 0, so the
    // minimum of 4 applies and the Add below raises the capacity from 2 to 6.
    raw[4] = 0;
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], 20u);
    a.Add(30);  // grows the foreign block with realloc
    EXPECT_EQ(Elements(a), (std::vector<DWORD>{10, 20, 30}));
    EXPECT_EQ(raw[3], 6u);  // growth 0 is automatic: 2 + 4
}

// The automatic step is size / 8 held between 4 and 1024. For size 100 it is 12, giving 112; for
// 16000 it would be 2000 but is cut to 1024, giving 17024.
TEST(CollectionArrays, CapacityGrowsBySizeOverEightBetweenFourAnd1024) {
    struct Case { INT_PTR size; INT_PTR growBy; INT_PTR capacityAfterAdd; };
    const Case cases[] = {
        {0, -1, 1},          // first storage is exact
        {1, -1, 5},          // at least 4
        {40, -1, 45},        // 40 / 8
        {100, -1, 112},      // 100 / 8
        {16000, -1, 17024},  // at most 1024
        {3, 10, 13},         // an explicit step
    };
    for (const Case& c : cases) {
        CByteArray a;
        a.SetSize(c.size, c.growBy);
        // Trims the capacity to the size, so the Add that follows has to grow. With 3 elements and
        // step 10 the first storage holds 10, is cut to 3, and then grows to 13. The empty case is
        // left out, as it tests the very first allocation.
        if (c.size) a.FreeExtra();
        a.Add(1);
        EXPECT_EQ(Raw(&a)[3], static_cast<uint32_t>(c.capacityAfterAdd)) << "size " << c.size;
        EXPECT_EQ(a.GetSize(), c.size + 1);
        EXPECT_EQ(a[c.size], 1);
    }
}

TEST(CollectionArrays, NewElementsAreZeroAndShrinkingKeepsThePrefix) {
    CWordArray a;
    a.SetSize(5);
    for (INT_PTR i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0);
    a[0] = 7;
    a[4] = 9;
    // Shrinking to 2 keeps the storage's old contents out of reach but not necessarily erased.
    // Growing again to 6 must therefore clear the reopened elements, or a[4] would show the
    // earlier 9.
    a.SetSize(2);
    a.SetSize(6);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[4], 0);  // not the old 9
    EXPECT_EQ(a.GetUpperBound(), 5);
}

// Each operation starts from 0 to 4 in a fresh array. Inserting at 7 into five elements first
// fills positions 5 and 6 with zeros, while inserting 0 elements changes nothing even when the
// index lies past the end.
TEST(CollectionArrays, InsertAndRemoveShiftTheElements) {
    struct Case {
        const char* what;
        void (*op)(CDWordArray&);
        std::vector<DWORD> expected;
    };
    // The cases that insert or append the array to itself need the source elements to survive both
    // the shift and a reallocation. Inserting at 2 must give 0, 1, then the old five, then 2, 3,
    // 4. Append returns 5, the index of the first added element.
    const Case cases[] = {
        {"insert 3 in the middle", [](CDWordArray& a) { a.InsertAt(2, 99, 3); }, {0, 1, 99, 99, 99, 2, 3, 4}},
        {"insert at the front", [](CDWordArray& a) { a.InsertAt(0, 99); }, {99, 0, 1, 2, 3, 4}},
        {"insert at the end appends", [](CDWordArray& a) { a.InsertAt(5, 99); }, {0, 1, 2, 3, 4, 99}},
        {"insert past the end pads", [](CDWordArray& a) { a.InsertAt(7, 99, 2); }, {0, 1, 2, 3, 4, 0, 0, 99, 99}},
        {"insert 0 elements", [](CDWordArray& a) { a.InsertAt(9, 99, 0); }, {0, 1, 2, 3, 4}},
        {"remove 2 in the middle", [](CDWordArray& a) { a.RemoveAt(1, 2); }, {0, 3, 4}},
        {"remove the last", [](CDWordArray& a) { a.RemoveAt(4); }, {0, 1, 2, 3}},
        {"remove everything", [](CDWordArray& a) { a.RemoveAt(0, 5); }, {}},
        {"insert an array", [](CDWordArray& a) { CDWordArray b; a.InsertAt(1, Fill(b, {7, 8})); }, {0, 7, 8, 1, 2, 3, 4}},
        {"insert itself", [](CDWordArray& a) { a.InsertAt(2, &a); }, {0, 1, 0, 1, 2, 3, 4, 2, 3, 4}},
        {"append itself", [](CDWordArray& a) { EXPECT_EQ(a.Append(a), 5); }, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
        {"copy another", [](CDWordArray& a) { CDWordArray b; a.Copy(*Fill(b, {5, 6})); }, {5, 6}},
        {"set past the end grows", [](CDWordArray& a) { a.SetAtGrow(6, 8); }, {0, 1, 2, 3, 4, 0, 8}},
    };
    for (const Case& c : cases) {
        CDWordArray a;
        Fill(a, {0, 1, 2, 3, 4});
        c.op(a);
        EXPECT_EQ(Elements(a), c.expected) << c.what;
    }
}

// Arguments must be checked before anything is moved. All operations run on the same array, and
// the data pointer is compared too, so even a reallocation that keeps the values counts as a
// change.
TEST(CollectionArrays, BadIndexThrowsAndLeavesTheArrayUntouched) {
    CDWordArray a;
    Fill(a, {0, 1, 2, 3});
    const DWORD* data = a.GetData();
    using Op = void (*)(CDWordArray&);
    // The huge count guards against a wrapped range check: 1 + 0x7FFFFFFF does not fit a signed
    // 32-bit integer and would turn negative, so a plain test of index + count against the size
    // would let it pass.
    const std::pair<const char*, Op> ops[] = {
        {"GetAt(-1)", [](CDWordArray& a) { a.GetAt(-1); }},
        {"GetAt(size)", [](CDWordArray& a) { a.GetAt(4); }},
        {"SetAt(size)", [](CDWordArray& a) { a.SetAt(4, 9); }},
        {"ElementAt(-1)", [](CDWordArray& a) { a.ElementAt(-1) = 9; }},
        {"[size]", [](CDWordArray& a) { a[4] = 9; }},
        {"const [size]", [](CDWordArray& a) { (void)static_cast<const CDWordArray&>(a)[4]; }},
        {"RemoveAt(-1)", [](CDWordArray& a) { a.RemoveAt(-1); }},
        {"RemoveAt(size)", [](CDWordArray& a) { a.RemoveAt(4); }},
        {"RemoveAt past the end", [](CDWordArray& a) { a.RemoveAt(2, 3); }},
        {"RemoveAt huge count", [](CDWordArray& a) { a.RemoveAt(1, 0x7FFFFFFF); }},
        {"RemoveAt negative count", [](CDWordArray& a) { a.RemoveAt(0, -1); }},
        {"InsertAt(-1)", [](CDWordArray& a) { a.InsertAt(-1, 9); }},
        {"InsertAt negative count", [](CDWordArray& a) { a.InsertAt(0, 9, -2); }},
        {"InsertAt null array", [](CDWordArray& a) { a.InsertAt(0, static_cast<CDWordArray*>(nullptr)); }},
        {"SetAtGrow(-1)", [](CDWordArray& a) { a.SetAtGrow(-1, 9); }},
        {"SetSize(-1)", [](CDWordArray& a) { a.SetSize(-1); }},
    };
    for (const auto& [what, op] : ops) {
        EXPECT_TRUE(THROWS(CInvalidArgException, op(a))) << what;
        EXPECT_EQ(Elements(a), (std::vector<DWORD>{0, 1, 2, 3})) << what;
        EXPECT_EQ(a.GetData(), data) << what;
    }
}

// These arguments are valid in form but cannot be met, so the exception class differs from the one
// for a bad index. The old block must stay in place until a new one has been obtained.
TEST(CollectionArrays, ImpossibleSizeThrowsMemoryExceptionAndKeepsTheArray) {
    CDWordArray a;
    Fill(a, {1, 2});
    using Op = void (*)(CDWordArray&);
    // The cases overflow at different steps. 0x7FFFFFFF elements of 4 bytes exceed a 32-bit byte
    // count, 0x7FFFFFF0 + 0x7FFFFFF0 exceeds a signed 32-bit element count, and index 0x7FFFFFFF
    // needs a size one above the largest signed value.
    const std::pair<const char*, Op> ops[] = {
        {"SetSize", [](CDWordArray& a) { a.SetSize(0x7FFFFFFF); }},
        {"InsertAt count", [](CDWordArray& a) { a.InsertAt(1, 5, 0x7FFFFFF0); }},
        {"InsertAt far index", [](CDWordArray& a) { a.InsertAt(0x7FFFFFF0, 5, 0x7FFFFFF0); }},
        {"SetAtGrow", [](CDWordArray& a) { a.SetAtGrow(0x7FFFFFFF, 5); }},
    };
    for (const auto& [what, op] : ops) {
        EXPECT_TRUE(THROWS(CMemoryException, op(a))) << what;
        EXPECT_EQ(Elements(a), (std::vector<DWORD>{1, 2})) << what;
    }
}

// The argument is a reference into the array's own storage. Growing or shifting may move or
// overwrite that element before it is copied, so the array has to secure the value first.
TEST(CollectionArrays, AddingAnElementOfTheArrayItselfSurvivesReallocation) {
    CStringArray a;
    a.Add("first");
    a.Add("second");
    a.FreeExtra();  // the next Add must move the storage
    a.Add(a[0]);
    a.InsertAt(0, a[2], 2);
    // The array now holds first, first, first, second, first. Setting index 9 extends it from 5 to
    // 10 elements, leaving 5 to 8 as empty strings.
    a.SetAtGrow(9, a[1]);
    ASSERT_EQ(a.GetSize(), 10);
    EXPECT_STREQ(a[0], "first");
    EXPECT_STREQ(a[1], "first");
    EXPECT_STREQ(a[2], "first");
    EXPECT_STREQ(a[3], "second");
    EXPECT_STREQ(a[4], "first");
    EXPECT_TRUE(a[5].IsEmpty());
    EXPECT_STREQ(a[9], "first");
}

TEST(CollectionArrays, StringElementsAreReleasedWhenRemovedOrOverwritten) {
    CString s("shared text");
    ASSERT_EQ(Refs(s), 1);
    {
        CStringArray a;
        a.Add(s);
        a.InsertAt(0, s, 3);
        // Moving elements to new storage must leave the count alone: one for s, four from the
        // earlier insertions and one for index 20 make 6. A move that copied without releasing
        // would show more.
        a.SetAtGrow(20, s);  // moves every element to new storage
        EXPECT_EQ(Refs(s), 6);
        a.RemoveAt(0, 2);
        EXPECT_EQ(Refs(s), 4);
        a.SetAt(0, "other");
        EXPECT_EQ(Refs(s), 3);
        // Cuts off the copy that slid from index 20 to 18 after two elements were removed. Left
        // are "other" at 0 and one share at 1, so with s itself the count is 2.
        a.SetSize(2);
        EXPECT_EQ(Refs(s), 2);
        a.FreeExtra();
        EXPECT_EQ(Refs(s), 2);
        EXPECT_STREQ(a[1], "shared text");
    }
    EXPECT_EQ(Refs(s), 1);  // the destructor released the rest
}

TEST(CollectionArrays, StringElementsKeepEmbeddedNulBytes) {
    CStringArray a;
    a.Add(CString("a\0b", 3));
    // A plain character pointer carries no length, so the text ends at the first NUL and only "c"
    // is stored. The CString above brings its own length of 3.
    a.Add("c\0d");
    EXPECT_EQ(a[0].GetLength(), 3);
    EXPECT_EQ(a[1].GetLength(), 1);
    // The cast picks the overload for character pointers. A null pointer is stored as an empty
    // string instead of being refused.
    a.Add(static_cast<LPCSTR>(nullptr));
    EXPECT_TRUE(a[2].IsEmpty());
}

TEST(CollectionArrays, FreeExtraTrimsCapacityToSize) {
    CPtrArray a;
    a.SetSize(10, 50);
    a.SetSize(3);
    a[2] = P(3);
    a.FreeExtra();
    EXPECT_EQ(Raw(&a)[3], 3u);
    EXPECT_EQ(a[2], P(3));
    a.RemoveAll();
    // With no elements left, trimming gives up the block entirely: the data pointer goes back to
    // null and the capacity to 0.
    a.FreeExtra();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(Raw(&a)[3], 0u);
}

TEST(CollectionArrays, ClassesAreKnownAtRunTime) {
    struct Case { CObject* object; const char* name; bool serializable; };
    CPtrArray pa; CObArray oa; CByteArray ba; CWordArray wa; CDWordArray da; CUIntArray ua; CStringArray sa;
    const Case cases[] = {
        {&pa, "CPtrArray", false}, {&oa, "CObArray", false}, {&ba, "CByteArray", true},
        {&wa, "CWordArray", true}, {&da, "CDWordArray", true}, {&ua, "CUIntArray", false},
        {&sa, "CStringArray", true},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.object->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_TRUE(c.object->IsKindOf(RUNTIME_CLASS(CObject))) << c.name;
        EXPECT_EQ(c.object->IsSerializable() != FALSE, c.serializable) << c.name;
    }
    // Creates the object from its class record alone, with no static type at hand. The caller owns
    // the result and deletes it through CObject, which relies on a virtual destructor.
    CObject* made = RUNTIME_CLASS(CStringArray)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CStringArray)));
    delete made;
}

// ----------------------------------------------------------------- lists

TEST(CollectionLists, ObjectIsVtableHeadTailCountFreeBlocksBlockSize) {
    // A block size of 3 with two nodes in use leaves one node on the free list, so both the free
    // and the block word must be set.
    CPtrList list(3);
    POSITION first = list.AddTail(P(1));
    POSITION last = list.AddTail(P(2));
    const uint32_t* raw = Raw(&list);
    EXPECT_EQ(raw[1], Addr(first));
    EXPECT_EQ(raw[2], Addr(last));
    EXPECT_EQ(raw[3], 2u);
    EXPECT_NE(raw[4], 0u);  // the third node of the block is free
    EXPECT_NE(raw[5], 0u);
    EXPECT_EQ(raw[6], 3u);
    CPtrList defaulted;
    EXPECT_EQ(Raw(&defaulted)[6], 10u);
    EXPECT_EQ(sizeof(CObList), 28u);
    EXPECT_EQ(sizeof(CStringList), 28u);
}

TEST(CollectionLists, HeadTailAndInsertionsKeepTheirOrder) {
    // Blocks of two nodes make the six elements span several blocks. A position taken earlier,
    // such as pos3, must stay valid while further nodes are added.
    CPtrList list(2);
    list.AddTail(P(3));
    list.AddHead(P(1));
    POSITION pos3 = list.Find(P(3));
    list.InsertBefore(pos3, P(2));
    list.InsertAfter(pos3, P(4));
    list.InsertAfter(nullptr, P(5));  // null: at the tail
    list.InsertBefore(nullptr, P(0));  // null: at the head
    EXPECT_EQ(Forward(list), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Backward(list), (std::vector<intptr_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(list.GetHead(), P(0));
    EXPECT_EQ(list.GetTail(), P(5));
    EXPECT_EQ(list.GetAt(list.FindIndex(3)), P(3));
    // There are six elements, so 5 is the last index. An index outside the range gives a null
    // position rather than an exception.
    EXPECT_EQ(list.FindIndex(6), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_EQ(list.RemoveHead(), P(0));
    EXPECT_EQ(list.RemoveTail(), P(5));
    EXPECT_EQ(Forward(list), (std::vector<intptr_t>{1, 2, 3, 4}));
}

TEST(CollectionLists, RemovingTheCurrentElementDuringAWalk) {
    struct Case { const char* what; bool (*drop)(intptr_t); std::vector<intptr_t> left; };
    const Case cases[] = {
        {"odd ones", [](intptr_t v) { return v % 2 != 0; }, {0, 2, 4, 6}},
        {"head and tail", [](intptr_t v) { return v == 0 || v == 6; }, {1, 2, 3, 4, 5}},
        {"everything", [](intptr_t) { return true; }, {}},
    };
    for (const Case& c : cases) {
        CPtrList list(3);
        for (intptr_t v = 0; v <= 6; ++v) list.AddTail(P(v));
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            // GetNext moves pos on before the element is judged, so removing cur cannot break the
            // walk. Removing first would leave pos on a node already given back.
            POSITION cur = pos;
            if (c.drop(reinterpret_cast<intptr_t>(list.GetNext(pos)))) list.RemoveAt(cur);
        }
        EXPECT_EQ(Forward(list), c.left) << c.what;
        EXPECT_EQ(Backward(list), std::vector<intptr_t>(c.left.rbegin(), c.left.rend())) << c.what;
        EXPECT_EQ(list.GetCount(), static_cast<INT_PTR>(c.left.size())) << c.what;
        list.AddTail(P(9));  // still usable after its blocks were released
        EXPECT_EQ(list.GetTail(), P(9)) << c.what;
    }
}

// A search with a start position begins at the node after it. Passing each hit back in therefore
// visits the matches one by one and ends with null, instead of finding the same node forever.
TEST(CollectionLists, FindStartsAfterTheGivenPosition) {
    CStringList list;
    list.AddTail("MA");
    list.AddTail("KDJ");
    list.AddTail("MA");
    POSITION first = list.Find("MA");
    ASSERT_EQ(first, list.GetHeadPosition());
    POSITION second = list.Find("MA", first);
    EXPECT_EQ(second, list.GetTailPosition());
    EXPECT_EQ(list.Find("MA", second), nullptr);
    EXPECT_EQ(list.Find("ma"), nullptr);  // exact bytes
    EXPECT_EQ(list.Find(CString("KDJ")), list.FindIndex(1));
}

TEST(CollectionLists, AddingAWholeListKeepsItsOrderAndWorksOnItself) {
    CPtrList a, b;
    a.AddTail(P(1));
    a.AddTail(P(2));
    b.AddTail(P(8));
    b.AddTail(P(9));
    // A pointer to a list also converts to void*, the element type, so this depends on the
    // overload for lists being chosen. Otherwise a would have three elements, the last one being
    // the address of b.
    a.AddTail(&b);  // the list's elements, not the list as an element
    EXPECT_EQ(Forward(a), (std::vector<intptr_t>{1, 2, 8, 9}));
    a.AddHead(&b);
    EXPECT_EQ(Forward(a), (std::vector<intptr_t>{8, 9, 1, 2, 8, 9}));
    // The number of elements must be fixed before copying starts, since the list grows at the end
    // it is read from and a walk to the tail would not finish. Two elements become four.
    b.AddTail(&b);
    EXPECT_EQ(Forward(b), (std::vector<intptr_t>{8, 9, 8, 9}));
    // Elements put in front must still come out in source order, so inserting them one at a time
    // at the head in forward order would reverse them.
    b.AddHead(&b);
    EXPECT_EQ(Forward(b), (std::vector<intptr_t>{8, 9, 8, 9, 8, 9, 8, 9}));

    CObList oa, ob;
    CPtrArray o1, o2;
    ob.AddTail(&o1);
    ob.AddTail(&o2);
    oa.AddTail(&ob);  // an object list is a CObject too: still its elements
    ASSERT_EQ(oa.GetCount(), 2);
    EXPECT_EQ(oa.GetHead(), &o1);
}

// A null position is what a finished walk leaves behind, so stepping or accessing with it must be
// refused. The const cast on GetTail reaches the const overload as well.
TEST(CollectionLists, EmptyListsAndNullPositionsThrow) {
    CPtrList list;
    using Op = void (*)(CPtrList&);
    const std::pair<const char*, Op> ops[] = {
        {"GetHead", [](CPtrList& list) { list.GetHead(); }},
        {"GetTail", [](CPtrList& list) { static_cast<const CPtrList&>(list).GetTail(); }},
        {"RemoveHead", [](CPtrList& list) { list.RemoveHead(); }},
        {"RemoveTail", [](CPtrList& list) { list.RemoveTail(); }},
        {"GetNext", [](CPtrList& list) { POSITION none = nullptr; list.GetNext(none); }},
        {"GetPrev", [](CPtrList& list) { POSITION none = nullptr; list.GetPrev(none); }},
        {"GetAt", [](CPtrList& list) { list.GetAt(nullptr); }},
        {"SetAt", [](CPtrList& list) { list.SetAt(nullptr, P(1)); }},
        {"RemoveAt", [](CPtrList& list) { list.RemoveAt(nullptr); }},
        {"AddTail(null list)", [](CPtrList& list) { list.AddTail(static_cast<CPtrList*>(nullptr)); }},
    };
    for (const auto& [what, op] : ops) {
        EXPECT_TRUE(THROWS(CInvalidArgException, op(list))) << what;
        EXPECT_TRUE(list.IsEmpty()) << what;
    }
}

TEST(CollectionLists, StringElementsAreReleased) {
    CString s("node text");
    {
        CStringList list(2);
        for (int i = 0; i < 5; ++i) list.AddTail(s);
        list.AddHead(s);
        EXPECT_EQ(Refs(s), 7);
        // RemoveHead hands its share of the text to the result, so the total stays 7. Emptying
        // head, removing the tail and overwriting the new head then drop one each, down to 4.
        CString head = list.RemoveHead();
        EXPECT_EQ(Refs(s), 7);  // moved out, not copied
        head.Empty();
        list.RemoveAt(list.GetTailPosition());
        list.SetAt(list.GetHeadPosition(), "other");
        EXPECT_EQ(Refs(s), 4);
    }
    EXPECT_EQ(Refs(s), 1);
    CStringList list;
    list.AddTail(CString("x\0y", 3));
    EXPECT_EQ(list.GetHead().GetLength(), 3);
}

// ------------------------------------------------------------------ maps

TEST(CollectionMaps, ObjectIsVtableTableBucketsCountFreeBlocksBlockSize) {
    CMapStringToOb map;
    const uint32_t* raw = Raw(&map);
    EXPECT_EQ(raw[1], 0u);  // no table before the first entry
    EXPECT_EQ(raw[2], 17u);
    EXPECT_EQ(raw[6], 10u);
    map.SetAt("A", nullptr);
    map.SetAt("B", nullptr);
    EXPECT_NE(raw[1], 0u);
    EXPECT_EQ(raw[3], 2u);
    EXPECT_NE(raw[4], 0u);
    EXPECT_NE(raw[5], 0u);
    const size_t sizes[] = {sizeof(CMapStringToOb), sizeof(CMapStringToPtr), sizeof(CMapStringToString),
                            sizeof(CMapPtrToPtr), sizeof(CMapWordToPtr)};
    for (size_t s : sizes) EXPECT_EQ(s, 28u);
    // The constructor's argument sets the number of entries per block, not the number of buckets.
    CMapWordToPtr small(4);
    EXPECT_EQ(Raw(&small)[6], 4u);
}

// Starting at 0, each byte does hash = hash * 33 + byte, so "AB" gives 65 * 33 + 66 = 2211. The
// values are pinned because the hash decides the walk order, and with it the order in which a map
// is stored.
TEST(CollectionMaps, HashOfKeysIsFixed) {
    struct Case { const char* key; UINT hash; };
    const Case cases[] = {
        {"", 0},
        {"A", 65},
        {"AB", 65 * 33 + 66},
        {"KDJ", 83993},
        {"\xB0\xA1", 0xB0 * 33 + 0xA1},  // bytes above 0x7F count unsigned
        {"abcdefghijklmnop", 977873800},  // wraps modulo 2^32
        {"A\0B", 65},  // up to the first NUL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashKey(c.key), c.hash) << c.key;
        EXPECT_EQ(CMapStringToOb::HashKey(c.key), c.hash) << c.key;
    }
    EXPECT_EQ(HashKey(static_cast<LPCSTR>(nullptr)), 0u);
    // Pointer and word keys are hashed by dropping the low 4 bits: 0x12345678 gives 0x01234567,
    // and the word keys 0 to 15 all give 0.
    EXPECT_EQ(CMapPtrToPtr::HashKey(P(0x12345678)), 0x01234567u);
    EXPECT_EQ(CMapWordToPtr::HashKey(0xFFFF), 0x0FFFu);
    EXPECT_EQ(CMapWordToPtr::HashKey(15), 0u);
}

// A key's bucket is its hash modulo the table size, and new entries go to the front of the bucket.
// "A" is 65 and "R" is 82, both 14 modulo 17, so R, added later, is walked first.
TEST(CollectionMaps, WalkOrderIsBucketByBucketNewestFirst) {
    // Buckets of 17: A 14, B 15, R 14, MA 5, KDJ 13, B0A1 2, 1KDJ 15, C 16.
    const char* keys[] = {"A", "B", "R", "MA", "KDJ", "\xB0\xA1", "1KDJ", "C"};
    CMapStringToPtr map;
    for (const char* k : keys) map.SetAt(k, P(1));
    map.SetAt("A", P(2));  // replacing keeps the place
    EXPECT_EQ(WalkKeys(map), (std::vector<std::string>{"\xB0\xA1", "MA", "KDJ", "R", "A", "1KDJ", "B", "C"}));

    CMapStringToPtr wide;
    // The table size is set before the first entry. Modulo 31, "A" moves to 3 and meets "1KDJ",
    // while "R" moves to 20, so the same keys come out in another order.
    wide.InitHashTable(31);
    for (const char* k : keys) wide.SetAt(k, P(1));
    EXPECT_EQ(WalkKeys(wide), (std::vector<std::string>{"MA", "1KDJ", "A", "B", "C", "KDJ", "\xB0\xA1", "R"}));
    EXPECT_EQ(wide.GetHashTableSize(), 31u);
}

TEST(CollectionMaps, LookupSetAtReplaceRemoveAndDefaultSlot) {
    CMapStringToString map;
    CString value;
    EXPECT_FALSE(map.Lookup("MA", value));
    EXPECT_FALSE(map.RemoveKey("MA"));
    map.SetAt("MA", "5");
    map.SetAt("MA", "10");  // replaces
    map.SetAt("ma", "lower");
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_TRUE(map.Lookup("MA", value));
    EXPECT_STREQ(value, "10");

    // The returned reference is the stored value itself, so the assignment below changes the map
    // without a further SetAt. Merely asking for a missing key already raises the count from 2 to
    // 3.
    CString& slot = map["KDJ"];  // a missing key gets an empty slot
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_EQ(map.GetCount(), 3);
    slot = "9";
    ASSERT_TRUE(map.Lookup("KDJ", value));
    EXPECT_STREQ(value, "9");

    EXPECT_TRUE(map.RemoveKey("MA"));
    EXPECT_FALSE(map.RemoveKey("MA"));
    EXPECT_FALSE(map.Lookup("MA", value));
    EXPECT_TRUE(map.Lookup("ma", value));
    LPCSTR stored = nullptr;
    ASSERT_TRUE(map.LookupKey("ma", stored));
    EXPECT_STREQ(stored, "ma");

    CMapStringToOb obs;
    // A stored null must be told apart from a missing key. Lookup reports that through its return
    // value: TRUE here, with found overwritten by null.
    CObject*& ob = obs["X"];
    EXPECT_EQ(ob, nullptr);
    EXPECT_EQ(obs.GetCount(), 1);
    CObject* found = &map;  // any non-null value, to see Lookup overwrite it
    EXPECT_TRUE(obs.Lookup("X", found));
    EXPECT_EQ(found, nullptr);
}

TEST(CollectionMaps, KeysAreCopiedAndNullKeyIsTheEmptyKey) {
    CMapStringToPtr map;
    char buffer[8] = "NAME";
    map.SetAt(buffer, P(1));
    // Overwriting the caller's buffer shows whether the map kept its own copy of the text. Had it
    // kept only the pointer, the entry would now answer to "XXXX".
    std::strcpy(buffer, "XXXX");
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup("NAME", value));
    EXPECT_FALSE(map.Lookup("XXXX", value));
    map.SetAt(nullptr, P(2));
    EXPECT_TRUE(map.Lookup("", value));
    EXPECT_EQ(value, P(2));
}

TEST(CollectionMaps, ValuesKeepEmbeddedNulAndAreReleased) {
    CString s("value");
    {
        CMapStringToString map;
        map.SetAt("a", s);
        map["b"] = s;
        map.SetAt("c", CString("x\0y", 3));
        EXPECT_EQ(Refs(s), 3);
        EXPECT_TRUE(map.RemoveKey("a"));
        EXPECT_EQ(Refs(s), 2);
        CString out;
        ASSERT_TRUE(map.Lookup("c", out));
        EXPECT_EQ(out.GetLength(), 3);
    }
    EXPECT_EQ(Refs(s), 1);
}

// GetNextAssoc has already worked out the next position when it returns, so the entry just
// returned may be removed. This does not extend to removing an entry that is still to come.
TEST(CollectionMaps, RemovingTheReturnedEntryDuringAWalkVisitsEveryEntryOnce) {
    CMapStringToPtr map(3);
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        names.push_back("K" + std::to_string(i));
        map.SetAt(names.back().c_str(), P(i));
    }
    std::vector<std::string> before = WalkKeys(map);
    std::vector<std::string> visited;
    CString key;
    void* value;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, value);
        visited.emplace_back(key.GetString());
        // The last removal empties the map and releases its blocks. By then pos must already be
        // null, and the SetAt after the loop has to allocate again.
        EXPECT_TRUE(map.RemoveKey(key));
    }
    EXPECT_EQ(visited, before);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map.SetAt("again", P(1));  // usable after its blocks were released
    EXPECT_EQ(WalkKeys(map), (std::vector<std::string>{"again"}));
}

TEST(CollectionMaps, ManyKeysInEveryKindOfMap) {
    CMapPtrToPtr pointers(4);
    CMapWordToPtr words(4);
    CMapStringToPtr strings(4);
    for (int i = 0; i < 600; ++i) {
        // Shifting i * 16 right by 4 gives back i, so neighbouring keys fall into neighbouring
        // buckets. With 600 entries in 17 buckets every chain is about 35 long, and the removals
        // below hit heads, middles and tails.
        pointers.SetAt(P(i * 16), P(i));  // every key in its own bucket cycle
        // The largest key is 599 * 7 = 4193, which fits a WORD, so no two values of i share a key.
        words[static_cast<WORD>(i * 7)] = P(i);
        strings.SetAt(std::to_string(i).c_str(), P(i));
    }
    for (int i = 0; i < 600; i += 2) {
        EXPECT_TRUE(pointers.RemoveKey(P(i * 16)));
        EXPECT_TRUE(words.RemoveKey(static_cast<WORD>(i * 7)));
        EXPECT_TRUE(strings.RemoveKey(std::to_string(i).c_str()));
    }
    EXPECT_EQ(pointers.GetCount(), 300);
    EXPECT_EQ(words.GetCount(), 300);
    EXPECT_EQ(strings.GetCount(), 300);
    for (int i = 0; i < 600; ++i) {
        void* v = nullptr;
        const bool kept = i % 2 != 0;
        EXPECT_EQ(pointers.Lookup(P(i * 16), v) != FALSE, kept) << i;
        EXPECT_EQ(words.Lookup(static_cast<WORD>(i * 7), v) != FALSE, kept) << i;
        EXPECT_EQ(strings.Lookup(std::to_string(i).c_str(), v) != FALSE, kept) << i;
        if (kept) {
            EXPECT_EQ(v, P(i));
        }
    }
    INT_PTR walked = 0;
    void* k;
    void* v;
    for (POSITION pos = pointers.GetStartPosition(); pos; ++walked) pointers.GetNextAssoc(pos, k, v);
    EXPECT_EQ(walked, 300);
}

// Changing the size of a filled table must put each entry into the bucket for the new modulus.
// Keeping old bucket numbers would make Lookup search the wrong chain even though the count still
// looked right.
TEST(CollectionMaps, ResizingTheTableKeepsEveryEntry) {
    CMapStringToPtr map;
    for (int i = 0; i < 40; ++i) map.SetAt(("N" + std::to_string(i)).c_str(), P(i));
    map.InitHashTable(101);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
    EXPECT_EQ(map.GetCount(), 40);
    for (int i = 0; i < 40; ++i) {
        void* v = nullptr;
        EXPECT_TRUE(map.Lookup(("N" + std::to_string(i)).c_str(), v));
        EXPECT_EQ(v, P(i));
    }
    EXPECT_EQ(WalkKeys(map).size(), 40u);
}

TEST(CollectionMaps, BadArgumentsThrow) {
    CMapStringToOb map;
    map.SetAt("A", nullptr);
    POSITION none = nullptr;
    CString key;
    CObject* value;
    // A table with no buckets leaves nothing to take the hash modulo, so 0 is refused. The old
    // size of 17 and the entry must still be there afterwards.
    EXPECT_TRUE(THROWS(CInvalidArgException, map.InitHashTable(0)));
    EXPECT_TRUE(THROWS(CInvalidArgException, map.GetNextAssoc(none, key, value)));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.GetHashTableSize(), 17u);
}

TEST(CollectionMaps, ClassesAreKnownAtRunTime) {
    CMapStringToOb a; CMapStringToPtr b; CMapStringToString c; CMapPtrToPtr d; CMapWordToPtr e;
    CPtrList f; CObList g; CStringList h;
    const std::pair<CObject*, const char*> cases[] = {
        {&a, "CMapStringToOb"}, {&b, "CMapStringToPtr"}, {&c, "CMapStringToString"}, {&d, "CMapPtrToPtr"},
        {&e, "CMapWordToPtr"}, {&f, "CPtrList"}, {&g, "CObList"}, {&h, "CStringList"},
    };
    for (const auto& [object, name] : cases) {
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
        // Looking the class up by name must return the very same record the object reports, not
        // just one with an equal name.
        EXPECT_EQ(CRuntimeClass::FromName(name), object->GetRuntimeClass());
    }
}

// --------------------------------------------------------- serialization

namespace {

using Bytes = std::vector<BYTE>;

// The archive has to be closed before the buffer is read, since it holds back written bytes until
// it is flushed. The result is a copy, as the buffer belongs to the local file.
Bytes Store(CObject& collection) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    collection.Serialize(ar);
    ar.Close();
    return Bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The bytes are taken by value because the file works directly on this buffer and needs it
// writable, and the caller's copy stays unchanged. An exception from Serialize passes to the
// caller after the archive and then the file are destroyed.
void Load(CObject& collection, Bytes bytes) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    collection.Serialize(ar);
}

std::vector<std::string> Strings(const CStringArray& a) {
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) out.emplace_back(a[i].GetString(), a[i].GetLength());
    return out;
}
std::vector<std::string> Strings(const CStringList& l) {
    std::vector<std::string> out;
    for (POSITION pos = l.GetHeadPosition(); pos;) out.emplace_back(l.GetNext(pos).GetString());
    return out;
}
std::vector<std::string> Pairs(const CMapStringToString& m) {
    std::vector<std::string> out;
    CString k, v;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        m.GetNextAssoc(pos, k, v);
        out.push_back(std::string(k.GetString()) + "=" + v.GetString());
    }
    return out;
}

}  // namespace

// The count is a 16-bit word and numbers are stored low byte first, so 0x0203 becomes 3, 2. Short
// strings are a length byte and the characters without a NUL, which makes an empty string a single
// 0.
TEST(CollectionSerialization, ByteFormIsCountThenElements) {
    CWordArray words;
    words.Add(1);
    words.Add(0x0203);
    CDWordArray dwords;
    dwords.Add(0x04030201);
    CByteArray bytes;
    bytes.Add(0xB0);
    CStringArray strings;
    strings.Add("A");
    strings.Add("");
    CStringList list;
    list.AddTail("ab");
    CMapStringToString map;
    map.SetAt("K", "V");
    CWordArray none;
    struct Case { const char* what; CObject* collection; Bytes form; };
    const Case cases[] = {
        {"words", &words, {2, 0, 1, 0, 3, 2}},
        {"dwords", &dwords, {1, 0, 1, 2, 3, 4}},
        {"bytes", &bytes, {1, 0, 0xB0}},
        {"strings", &strings, {2, 0, 1, 'A', 0}},
        {"string list", &list, {1, 0, 2, 'a', 'b'}},
        {"string map", &map, {1, 0, 1, 'K', 1, 'V'}},
        {"empty", &none, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Store(*c.collection), c.form) << c.what;
}

TEST(CollectionSerialization, CountsFrom0xFFFFTakeAWordAndADword) {
    // 0xFFFF as a word is the mark that a 32-bit count follows, so it cannot itself be a short
    // count. 0xFFFE is stored as FE FF, 0xFFFF as FF FF FF FF 00 00, and 0x10000 as FF FF 00 00 01
    // 00.
    for (INT_PTR n : {0xFFFE, 0xFFFF, 0x10000}) {
        CByteArray a;
        a.SetSize(n);
        a[n - 1] = 0x5A;
        Bytes form = Store(a);
        const Bytes prefix = n < 0xFFFF ? Bytes{0xFE, 0xFF}
                                        : Bytes{0xFF, 0xFF, BYTE(n), BYTE(n >> 8), BYTE(n >> 16), 0};
        ASSERT_EQ(form.size(), prefix.size() + n) << n;
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), form.begin())) << n;
        CByteArray back;
        Load(back, form);
        ASSERT_EQ(back.GetSize(), n);
        EXPECT_EQ(back[n - 1], 0x5A);
    }
}

TEST(CollectionSerialization, RoundTripsKeepEveryElement) {
    CStringArray strings;
    strings.Add("\xB9\xC9\xC6\xB1");  // code page 936 text
    // 300 characters do not fit the single length byte used for short strings, so this covers the
    // longer form of the length.
    strings.Add(std::string(300, 'x').c_str());
    strings.Add("");
    CStringArray strings2;
    strings2.Add("old");  // replaced by the load
    Load(strings2, Store(strings));
    EXPECT_EQ(Strings(strings2), Strings(strings));

    CStringList list;
    list.AddTail("MA");
    list.AddTail("KDJ");
    CStringList list2;
    list2.AddTail("kept");  // loading appends
    Load(list2, Store(list));
    EXPECT_EQ(Strings(list2), (std::vector<std::string>{"kept", "MA", "KDJ"}));

    CMapStringToString map;
    for (const char* k : {"A", "B", "R", "MA"}) map.SetAt(k, CString(k) + "!");
    CMapStringToString map2;
    map2.SetAt("A", "replaced");
    map2.SetAt("Z", "kept");
    // Loading a map merges: keys in the archive replace the same keys, and others stay. A, B, R
    // and MA together with the old Z make 5 entries. An array is replaced as a whole, and a list
    // is appended to.
    Load(map2, Store(map));
    EXPECT_EQ(map2.GetCount(), 5);
    CString v;
    ASSERT_TRUE(map2.Lookup("A", v));
    EXPECT_STREQ(v, "A!");
    EXPECT_TRUE(map2.Lookup("Z", v));

    CDWordArray dwords;
    // Multiplying by 0x10001 puts i into both halves of the value, so 2 becomes 0x00020002 and a
    // lost upper half would show up.
    for (DWORD i = 0; i < 1000; ++i) dwords.Add(i * 0x10001);
    CDWordArray dwords2;
    Load(dwords2, Store(dwords));
    EXPECT_EQ(Elements(dwords2), Elements(dwords));
}

// A load must read everything before it touches the collection, so a failure halfway leaves the
// old content. In the case with the cut string, "A" is read correctly and must still not appear.
TEST(CollectionSerialization, DamagedArchiveThrowsEndOfFileAndChangesNothing) {
    struct Case { const char* what; Bytes form; };
    // The first form announces 0x7FFFFFFF elements with only two bytes after the count. That has
    // to end as an end-of-file error, not as a failed attempt to allocate so much, because a
    // memory exception would escape the catch below.
    const Case cases[] = {
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 'A'}},
        {"count above the bytes", {0x10, 0x00, 1, 'A', 1, 'B'}},
        {"second string cut", {0x02, 0x00, 1, 'A', 5, 'B'}},
        {"count cut", {0x01}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        CStringArray strings;
        strings.Add("before");
        CStringList list;
        list.AddTail("before");
        CMapStringToString map;
        map.SetAt("before", "1");
        CDWordArray dwords;
        dwords.Add(7);
        CObject* collections[] = {&strings, &list, &map, &dwords};
        // The same bytes mean different things to each kind. A count of 2 asks the DWORD array for
        // 8 bytes where 4 are left, while the map reads "A" as a key and then finds its value cut
        // short.
        for (CObject* collection : collections) {
            bool endOfFile = false;
            try {
                Load(*collection, c.form);
            } catch (CArchiveException* e) {
                endOfFile = e->m_cause == CArchiveException::endOfFile;
                e->Delete();
            }
            EXPECT_TRUE(endOfFile) << c.what << " " << collection->GetRuntimeClass()->m_lpszClassName;
        }
        EXPECT_EQ(Strings(strings), (std::vector<std::string>{"before"})) << c.what;
        EXPECT_EQ(Strings(list), (std::vector<std::string>{"before"})) << c.what;
        EXPECT_EQ(Pairs(map), (std::vector<std::string>{"before=1"})) << c.what;
        EXPECT_EQ(Elements(dwords), (std::vector<DWORD>{7})) << c.what;
    }
}
