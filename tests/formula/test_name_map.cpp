// The ordered name map: ownership, order, formula keys.
#include <gtest/gtest.h>

#include <vector>

#include "formula/ExprNameMap.h"

namespace {

// A value as the map sees one: a flag word and a key of its own.
class TestValue : public CObject {
public:
    // Each construction raises the live count and each destruction lowers it. The destructor is
    // virtual through CObject, so a delete by the map, which knows only the base pointer, is
    // counted as well.
    explicit TestValue(const char* key = "", DWORD flags = 0) : m_key(key), m_flags(flags) { ++s_live; }
    ~TestValue() override { --s_live; }
    CString m_key;
    DWORD m_flags;
    static int s_live;
};
int TestValue::s_live = 0;

// The cast is unchecked, so while this hook is installed the map may hold only TestValue objects
// or nulls.
DWORD TestFlags(const CObject* p)
{
    return static_cast<const TestValue*>(p)->m_flags;
}

CString TestKey(const CObject* p)
{
    return static_cast<const TestValue*>(p)->m_key;
}

// Every test gets an empty map and hooks that understand TestValue. The previous hooks are kept
// and put back afterwards, since they are set outside the map object and would otherwise outlast
// the test.
class NameMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestValue::s_live = 0;
        SetNameMapValueHooks(&TestFlags, &TestKey, &m_oldFlags, &m_oldKey);
    }
    void TearDown() override
    {
        // FALSE keeps the map object itself, which is a member of the fixture and must not be
        // deleted. Emptying comes before the count check, so values a test left in the map are not
        // taken for leaks.
        CExprNameMap::RemoveAll(&m_map, FALSE);
        EXPECT_EQ(TestValue::s_live, 0) << "values leaked or deleted twice";
        SetNameMapValueHooks(m_oldFlags, m_oldKey);
    }
    PFN_VALUE_FLAGS m_oldFlags = nullptr;
    PFN_VALUE_KEY m_oldKey = nullptr;
    std::vector<CObject*> Order() const
    {
        std::vector<CObject*> v;
        for (INT_PTR i = 0; i < m_map.GetOrderCount(); ++i)
            v.push_back(m_map.GetOrderAt(i));
        return v;
    }
    CObject* Get(const char* name) const
    {
        CObject* p = nullptr;
        // A missing name and a name stored with null both come back as null; tests that must tell
        // them apart look at the counts.
        return m_map.Lookup(name, p) ? p : nullptr;
    }
    CExprNameMap m_map;
};

TEST_F(NameMapTest, OrderFollowsStoringUnderReplaceAndReStore)
{
    TestValue* a = new TestValue;
    TestValue* b = new TestValue;
    TestValue* c = new TestValue;
    m_map.SetAt("A", a);
    m_map.SetAt("B", b);
    m_map.SetAt("C", c);
    EXPECT_EQ(Order(), (std::vector<CObject*>{a, b, c}));

    // Replacing deletes the old value and leaves one entry, at the end.
    TestValue* b2 = new TestValue;
    m_map.SetAt("B", b2);
    // Four values were made and the replaced one is gone.
    EXPECT_EQ(TestValue::s_live, 3);
    EXPECT_EQ(Order(), (std::vector<CObject*>{a, c, b2}));
    EXPECT_EQ(Get("B"), b2);
    EXPECT_EQ(m_map.GetCount(), 3);

    // Storing the very same object again deletes nothing and moves it.
    m_map.SetAt("A", a);
    EXPECT_EQ(TestValue::s_live, 3);
    EXPECT_EQ(Order(), (std::vector<CObject*>{c, b2, a}));
    EXPECT_EQ(Get("A"), a);
}

// Removing a formula drops only its name. The value stays in the order and passes to the caller,
// so the two halves of the map disagree until the caller finishes the job.
TEST_F(NameMapTest, RemoveFormulaHandsTheValueToTheCaller)
{
    TestValue* kdj = new TestValue("1KDJ", kValueDrawnLine);
    m_map.SetAt("1KDJ", kdj);
    ASSERT_TRUE(m_map.RemoveFormula("KDJ", 1));
    EXPECT_EQ(Get("1KDJ"), nullptr);
    // Still in the order, still counted, still alive.
    EXPECT_EQ(Order(), (std::vector<CObject*>{kdj}));
    WORD drawn = 0;
    // The count is taken from the order, not from the names: the value has lost its name and is
    // still reported as drawn.
    EXPECT_EQ(m_map.CountPlain(drawn), 0);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(TestValue::s_live, 1);
    EXPECT_FALSE(m_map.RemoveFormula("KDJ", 1));

    // The caller that deletes it takes it out of the order first.
    m_map.RemoveFromOrder(kdj);
    delete kdj;
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(m_map.CountPlain(drawn), 0);
    EXPECT_EQ(drawn, 0);
}

TEST_F(NameMapTest, RemoveAndDeleteDropsTheOrderEntryToo)
{
    TestValue* macd = new TestValue;
    TestValue* ma = new TestValue;
    m_map.SetAt("3MACD", macd);
    m_map.SetAt("MA", ma);
    // Type 2 is written as the prefix "3", so this call reaches "3MACD". RemoveAndDelete further
    // down takes the stored name as it is.
    EXPECT_TRUE(m_map.RemoveAndDeleteFormula("MACD", 2));
    EXPECT_EQ(TestValue::s_live, 1);
    EXPECT_EQ(Order(), (std::vector<CObject*>{ma}));
    EXPECT_FALSE(m_map.RemoveAndDeleteFormula("MACD", 2));
    EXPECT_TRUE(m_map.RemoveAndDelete("MA"));
    EXPECT_EQ(TestValue::s_live, 0);
    EXPECT_TRUE(Order().empty());
    EXPECT_FALSE(m_map.RemoveAndDelete("MA"));
}

TEST_F(NameMapTest, SlotsMadeByTheIndexOperatorAreTolerated)
{
    m_map.SetAt("LINE", new TestValue("", kValueDrawnLine));
    m_map.SetAt("VAR", new TestValue);
    m_map.SetAt("NOTHING", nullptr);  // a null entry counts as not drawn
    // The index operator inserts a missing name with a null value. That raises the number of names
    // to four but bypasses the order, which stays at three.
    CObject*& slot = m_map["EMPTY"];
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(m_map.GetCount(), 4);
    EXPECT_EQ(m_map.GetOrderCount(), 3);
    m_map["FILLED"] = new TestValue;  // owned by the map, outside the order

    WORD drawn = 0;
    // The plain ones are VAR and the null entry; EMPTY and FILLED are outside the order and not
    // counted.
    EXPECT_EQ(m_map.CountPlain(drawn), 2);
    EXPECT_EQ(drawn, 1);
    const CString nullName = m_map.FindName(nullptr);
    // Two names hold null and the map's own sequence is not fixed, so either is a correct answer.
    EXPECT_TRUE(nullName == "NOTHING" || nullName == "EMPTY");
    EXPECT_EQ(CExprNameMap::RemoveAll(&m_map, FALSE), &m_map);
    // FILLED is in no order entry, so the clean-up has to visit the names as well.
    EXPECT_EQ(TestValue::s_live, 0);
    EXPECT_EQ(m_map.GetCount(), 0);
    EXPECT_EQ(m_map.GetOrderCount(), 0);
    EXPECT_EQ(m_map.CountPlain(drawn), 0);
    EXPECT_EQ(drawn, 0);
}

// The value is reachable through X, through Y and through the order. It must be deleted once; a
// second delete would push the live count below zero.
TEST_F(NameMapTest, RemoveAllDeletesAValueStoredTwiceOnlyOnce)
{
    TestValue* shared = new TestValue;
    m_map.SetAt("X", shared);
    m_map["Y"] = shared;
    CExprNameMap::RemoveAll(&m_map, FALSE);
    EXPECT_EQ(TestValue::s_live, 0);

    CExprNameMap* heap = new CExprNameMap;
    heap->SetAt("Z", new TestValue);
    // TRUE deletes the map along with its values, so the pointer is dead afterwards, and the null
    // result can be assigned over it.
    EXPECT_EQ(CExprNameMap::RemoveAll(heap, TRUE), nullptr);
    EXPECT_EQ(CExprNameMap::RemoveAll(nullptr, TRUE), nullptr);
    EXPECT_EQ(TestValue::s_live, 0);
}

// The given name only decides whether the value's own key is used: "KDJ" stores under "1KDJ".
// Values added this way do not enter the order.
TEST_F(NameMapTest, AddIfAbsentStoresUnderTheValuesOwnKey)
{
    TestValue* first = new TestValue("1KDJ");
    EXPECT_EQ(m_map.AddIfAbsent("KDJ", first), first);
    EXPECT_EQ(Get("1KDJ"), first);
    EXPECT_EQ(Get("KDJ"), nullptr);
    EXPECT_EQ(m_map.GetOrderCount(), 0);

    TestValue* second = new TestValue("1KDJ");
    // Null means the key was taken. Ownership then stays with the caller, unlike on success.
    EXPECT_EQ(m_map.AddIfAbsent("KDJ", second), nullptr);
    EXPECT_EQ(Get("1KDJ"), first);
    delete second;  // refused: still the caller's

    // Without a name the given (empty) name is the key.
    TestValue* third = new TestValue("IGNORED");
    EXPECT_EQ(m_map.AddIfAbsent("", third), third);
    EXPECT_EQ(Get(""), third);
    EXPECT_EQ(Get("IGNORED"), nullptr);
}

TEST_F(NameMapTest, FindNameAndLookupFormula)
{
    TestValue* v = new TestValue;
    m_map.SetAt("4KLINE", v);
    EXPECT_STREQ(m_map.FindName(v), "4KLINE");
    // It lives on the stack and must not get into the map. It leaves the live count before
    // TearDown checks it.
    TestValue stranger;
    EXPECT_TRUE(m_map.FindName(&stranger).IsEmpty());
    CObject* found = nullptr;
    EXPECT_TRUE(m_map.LookupFormula("KLINE", 8, found));
    EXPECT_EQ(found, v);
    // Type 1 asks for "1KLINE", which is not there; the type is part of the key.
    EXPECT_FALSE(m_map.LookupFormula("KLINE", 1, found));
}

// Six types have a digit of their own, which is not the type's number: 2 gives "3" and 4 gives
// "2". Type 0 adds no prefix, and other values are put in front as a raw character.
TEST(FormulaKey, EveryTypeHasItsKey)
{
    struct Case {
        int type;
        CString expected;
    } cases[] = {
        {1, CString("1KDJ")},  {2, CString("3KDJ")},  {4, CString("2KDJ")}, {8, CString("4KDJ")},
        {16, CString("6KDJ")}, {17, CString("5KDJ")}, {0, CString("KDJ")},  {3, CString("\x03KDJ")},
        {0x80, CString("\x80KDJ")},
    };
    for (const Case& c : cases) {
        const CString key = MakeFormulaKey(c.type, "KDJ");
        // For type 0 the length must be 3. A zero character put in front would make it 4 and end
        // the string early for C functions.
        EXPECT_EQ(key.GetLength(), c.expected.GetLength()) << c.type;
        EXPECT_TRUE(key == c.expected) << c.type;
    }
    EXPECT_STREQ(MakeFormulaKey(2, nullptr), "3");
}

TEST(FormulaKey, TypesMapToTreeImages)
{
    // Types without an image of their own, type 1 among them, share image 7.
    const int cases[][2] = {{2, 3}, {4, 4}, {8, 8}, {16, 27}, {17, 9}, {1, 7}, {0, 7}, {3, 7}, {255, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(FormulaTypeToImage(c[0]), c[1]) << c[0];
}

}  // namespace
