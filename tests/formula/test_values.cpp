// The value classes: the host's slot order, run-time classes, archive bytes,
// attribute items, renaming and the kind rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "formula/Values.h"
#include "tests/formula/VtableSlot.h"

using namespace exprtest;

namespace {

// A combined condition as the condition records will provide it: a name,
// written as one string.
struct FakeCondition {
    CString name;
};
// Creating adds one and deleting takes one off, so above zero is a leak and below zero a double
// delete. It is signed for that reason.
int g_conditionsLive = 0;

// The returned pointer only carries the type the interface asks for. The object behind it is a
// FakeCondition, so it may be used only through the functions below, which cast it back.
CUnionCondition* CreateFakeCondition()
{
    ++g_conditionsLive;
    return reinterpret_cast<CUnionCondition*>(new FakeCondition);
}
void DeleteFakeCondition(CUnionCondition* p)
{
    --g_conditionsLive;
    // The cast back is needed so that FakeCondition's destructor runs and releases the string.
    delete reinterpret_cast<FakeCondition*>(p);
}
// The whole record is one CString in its usual archive form, which is why the tests can build the
// expected bytes with Str alone.
void SerializeFakeCondition(CUnionCondition* p, CArchive& ar)
{
    FakeCondition* c = reinterpret_cast<FakeCondition*>(p);
    if (ar.IsStoring())
        ar << c->name;
    else
        ar >> c->name;
}
CString FakeConditionName(const CUnionCondition* p)
{
    return reinterpret_cast<const FakeCondition*>(p)->name;
}
const UnionConditionOps kFakeConditionOps = {&CreateFakeCondition, &DeleteFakeCondition,
                                             &SerializeFakeCondition, &FakeConditionName};

// Builds a value that owns a live condition. The flags replace the formula kind that a new
// CExpValue starts with. Deleting the value also deletes the condition through the table above,
// and the live count checks this.
CExpValue* NewConditionValue(const char* name)
{
    CExpValue* p = new CExpValue;
    p->SetFlags(kValueCondition);
    CUnionCondition* c = CreateFakeCondition();
    reinterpret_cast<FakeCondition*>(c)->name = name;
    p->SetData(c);
    return p;
}

class ValuesTest : public ModuleStateTest {
protected:
    void SetUp() override
    {
        ModuleStateTest::SetUp();
        g_conditionsLive = 0;
        // The table has to be in place before a test makes, loads or deletes a condition value.
        SetUnionConditionOps(&kFakeConditionOps);
    }
    void TearDown() override
    {
        // From here on condition values have no functions to work with, so a test must have
        // destroyed its own before it ends.
        SetUnionConditionOps(nullptr);
        EXPECT_EQ(g_conditionsLive, 0) << "condition leaked or deleted twice";
        ModuleStateTest::TearDown();
    }
};

}  // namespace

// Code built separately calls these methods by position, so a new virtual between SetData and
// GetValue would move GetValue from 5 to 6 and break such calls. CExpValue and CNumericValue each
// go on from 16, since the shared CValue part ends at 15. CExpression does not derive from CValue
// and starts its own at 4, right after the slots that come from CObject.
TEST_F(ValuesTest, VirtualSlotsKeepTheHostsOrder)
{
    // 0 run-time class, 1 and 2 the destructor, 3 Serialize, then the family.
    struct Slot {
        const char* name;
        int actual;
        int expected;
    } slots[] = {
        {"GetRuntimeClass", SlotOf(&CValue::GetRuntimeClass), 0},
        {"Serialize", SlotOf(&CValue::Serialize), 3},
        {"SetData", SlotOf(&CValue::SetData), 4},
        {"GetValue", SlotOf(&CValue::GetValue), 5},
        {"Calc", SlotOf(&CValue::Calc), 6},
        {"Parse", SlotOf(&CValue::Parse), 7},
        {"GetExpression", SlotOf(&CValue::GetExpression), 8},
        {"GetCompiledExpression", SlotOf(&CValue::GetCompiledExpression), 9},
        {"GetData", SlotOf(&CValue::GetData), 10},
        {"ClearData", SlotOf(&CValue::ClearData), 11},
        {"Reset", SlotOf(&CValue::Reset), 12},
        {"GetKey", SlotOf(&CValue::GetKey), 13},
        {"GetHelpText", SlotOf(&CValue::GetHelpText), 14},
        {"FindText", SlotOf(&CValue::FindText), 15},
        {"CExpValue::AssignFrom", SlotOf(&CExpValue::AssignFrom), 16},
        {"CExpValue::ImportForeign", SlotOf(&CExpValue::ImportForeign), 17},
        {"CNumericValue::GetMax", SlotOf(&CNumericValue::GetMax), 16},
        {"CNumericValue::GetMin", SlotOf(&CNumericValue::GetMin), 17},
        {"CNumericValue::GetStep", SlotOf(&CNumericValue::GetStep), 18},
        {"CNumericValue::GetDescription", SlotOf(&CNumericValue::GetDescription), 19},
        {"CNumericValue::SetFromFloats", SlotOf(&CNumericValue::SetFromFloats), 20},
        {"CNumericValue::AssignFrom", SlotOf(&CNumericValue::AssignFrom), 21},
        {"CExpression::CalcNode", SlotOf(&CExpression::CalcNode), 4},
        {"CExpression::GetDataSource", SlotOf(&CExpression::GetDataSource), 5},
        {"CExpression::AssignFrom", SlotOf(&CExpression::AssignFrom), 6},
        {"CExpression::ImportForeign", SlotOf(&CExpression::ImportForeign), 7},
        {"CExpression::AssignWithParams", SlotOf(&CExpression::AssignWithParams), 8},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(s.actual, s.expected) << s.name;
}

TEST_F(ValuesTest, ClassesAreCreatedByNameInTheirDefaultState)
{
    struct Case {
        const char* name;
        const char* base;
        DWORD flags;
    } cases[] = {
        {"CValue", "CObject", 0},
        {"CExpValue", "CValue", kValueFormula},
        {"CNumericValue", "CValue", kValueNumeric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup goes by the registered class name, so renaming a class breaks it even though
        // the code still compiles.
        CRuntimeClass* pClass = CRuntimeClass::FromName(c.name);
        ASSERT_NE(pClass, nullptr);
        EXPECT_STREQ(pClass->m_pBaseClass->m_lpszClassName, c.base);
        CObject* pObject = pClass->CreateObject();
        ASSERT_NE(pObject, nullptr);
        // The static_cast below is not checked at run time, so the class is confirmed first and a
        // mismatch ends the test.
        ASSERT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CValue)));
        const CValue* pValue = static_cast<CValue*>(pObject);
        EXPECT_EQ(pValue->GetFlags(), c.flags);
        EXPECT_EQ(pValue->GetData(), nullptr);
        EXPECT_EQ(pValue->GetKey(), "");
        // CreateObject returns a heap object that belongs to the caller, and CObject's virtual
        // destructor lets it be deleted through the base pointer.
        delete pObject;
    }
    // CExpression stands apart from the loop because it is no CValue and has flags of its own.
    CObject* pFormula = CRuntimeClass::FromName("CExpression")->CreateObject();
    ASSERT_NE(pFormula, nullptr);
    EXPECT_TRUE(pFormula->IsKindOf(RUNTIME_CLASS(CExpressionBase)));
    EXPECT_EQ(static_cast<CExpression*>(pFormula)->GetFlags(), kFormulaOwnChart);
    delete pFormula;
}

TEST_F(ValuesTest, NumericValueArchiveBytes)
{
    // The record runs value, maximum, minimum, description, step. Members that were never set are
    // still written, as 0 or an empty string, so the layout does not depend on what is present.
    struct Case {
        const char* what;
        bool full;
        std::string expected;
    } cases[] = {
        {"only the value set", false, NumericRecord(5, 0, 0, "", 0)},
        {"every member set", true, NumericRecord(5, 100, 2, "周期", 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNumericValue value;
        value.SetValue(5);
        if (c.full) {
            value.SetMax(100);
            value.SetMin(2);
            value.SetStep(0.5);
            value.SetDescription("周期");
        }
        const std::string bytes = Store([&](CArchive& ar) { value.Serialize(ar); });
        EXPECT_EQ(bytes, c.expected);

        CNumericValue loaded;
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u);
        // Loading makes every member present.
        EXPECT_NE(loaded.m_pData, nullptr);
        EXPECT_NE(loaded.m_pMax, nullptr);
        EXPECT_NE(loaded.m_pMin, nullptr);
        EXPECT_NE(loaded.m_pStep, nullptr);
        EXPECT_NE(loaded.m_pDescription, nullptr);
        EXPECT_EQ(loaded.GetValue(nullptr), 5);
        // The getters answer 0 or an empty text for an absent member, so both sides agree even in
        // the first case, where the source has no maximum and the loaded value has one of 0.
        EXPECT_EQ(loaded.GetMax(), value.GetMax());
        EXPECT_EQ(loaded.GetMin(), value.GetMin());
        EXPECT_EQ(loaded.GetStep(), value.GetStep());
        EXPECT_EQ(loaded.GetDescription(), value.GetDescription());
    }
}

TEST_F(ValuesTest, NumericValueFromADamagedArchiveIsUnchanged)
{
    const std::string whole = NumericRecord(5, 100, 2, "N", 1);
    CNumericValue value;
    // The 7 differs from the 5 in the record, so a value taken over before the read has finished
    // would show.
    value.SetValue(7);
    // The cuts leave nothing, a part, and all but the last byte. The last is the strictest: almost
    // everything can be read, yet no member may change. Serialize must therefore read the full
    // record before it stores any of it.
    for (size_t cut : {size_t(0), size_t(12), whole.size() - 1}) {
        bool bThrown = false;
        try {
            Load(whole.substr(0, cut), [&](CArchive& ar) { value.Serialize(ar); });
        } catch (CArchiveException* e) {
            // Only an early end of the data counts; another cause leaves the flag false and fails
            // the check.
            bThrown = e->m_cause == CArchiveException::endOfFile;
            // MFC throws its exceptions as pointers, and the handler that ends one must release it
            // with Delete.
            e->Delete();
        }
        EXPECT_TRUE(bThrown) << cut;
        EXPECT_EQ(value.GetValue(nullptr), 7);
        EXPECT_EQ(value.m_pMax, nullptr);
    }
}

TEST_F(ValuesTest, NumericValueNumbers)
{
    CNumericValue value;
    EXPECT_EQ(value.GetValue(nullptr), 0.0);
    EXPECT_EQ(value.GetMax(), 0.0);
    EXPECT_EQ(value.GetDescription(), "");

    // Minimum, maximum, value, from unaligned foreign bytes.
    unsigned char raw[13];
    const float floats[3] = {1, 10, 5};
    std::memcpy(raw + 1, floats, sizeof floats);
    value.SetStep(2);
    // The order here is minimum, maximum, value, unlike the archive record, which begins with the
    // value. The step is set beforehand to show that it survives.
    value.SetFromFloats(raw + 1);
    EXPECT_EQ(value.GetMin(), 1);
    EXPECT_EQ(value.GetMax(), 10);
    EXPECT_EQ(value.GetValue(nullptr), 5);
    EXPECT_EQ(value.GetStep(), 2) << "the step is not touched";

    value.SetDescription("N");
    CNumericValue copy;
    copy.AssignFrom(&value);
    EXPECT_EQ(copy.GetMin(), 1);
    EXPECT_EQ(copy.GetMax(), 10);
    EXPECT_EQ(copy.GetValue(nullptr), 5);
    EXPECT_EQ(copy.GetStep(), 2);
    EXPECT_EQ(copy.m_pDescription, nullptr) << "the description is not copied";

    // Assigning to itself must not release members before they are read.
    copy.AssignFrom(&copy);
    EXPECT_EQ(copy.GetValue(nullptr), 5);

    // Another kind, or a value whose flags claim a number it is not.
    CExpValue formula;
    copy.AssignFrom(&formula);
    CValue impostor;
    // The flag alone would let this object through, and the assignment would then read members
    // that a plain CValue does not have. The run-time class has to decide.
    impostor.SetFlags(kValueNumeric);
    copy.AssignFrom(&impostor);
    copy.AssignFrom(nullptr);
    // One check covers the three refused sources, as each must leave the 5 in place.
    EXPECT_EQ(copy.GetValue(nullptr), 5);
}

TEST_F(ValuesTest, FormulaValueArchiveBytes)
{
    CExpValue value;
    CExpression* pFormula = new CExpression;
    pFormula->SetType(1);
    pFormula->SetName("MA");
    pFormula->SetSourceText("C");
    // The value takes over the formula object itself, not a copy, so later changes through
    // pFormula show in what it stores.
    value.SetData(pFormula);

    // A formula value is its tag and the formula's own record.
    CExpression twin;
    twin.SetType(1);
    twin.SetName("MA");
    twin.SetSourceText("C");
    const std::string record = Store([&](CArchive& ar) { twin.Serialize(ar); });
    EXPECT_EQ(Store([&](CArchive& ar) { value.Serialize(ar); }), std::string(1, '\x01') + record);

    // The caller reads the tag and makes the value; the value reads the body.
    CExpValue loaded;
    // The record is passed without its tag, because Serialize writes the tag when storing but does
    // not read it when loading.
    EXPECT_EQ(Load(record, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u);
    ASSERT_NE(loaded.GetFormula(), nullptr);
    EXPECT_EQ(loaded.GetKey(), "1MA");
    EXPECT_EQ(loaded.GetFormula()->GetSource(), "C");

    // A temporary formula, or none, is the single tag byte 0.
    pFormula->SetFlags(pFormula->GetFlags() | kFormulaTemporary);
    // The length is given because a literal "\0" would turn into an empty string.
    EXPECT_EQ(Store([&](CArchive& ar) { value.Serialize(ar); }), std::string(1, '\0'));
    CExpValue empty;
    EXPECT_EQ(Store([&](CArchive& ar) { empty.Serialize(ar); }), std::string(1, '\0'));
}

TEST_F(ValuesTest, ConditionValueArchiveBytes)
{
    CExpValue* pValue = NewConditionValue("ABC");
    // The tag for a condition is 2, followed by whatever the condition's own serialize function
    // writes.
    EXPECT_EQ(Store([&](CArchive& ar) { pValue->Serialize(ar); }), "\x02" + Bytes().Str("ABC").s);
    delete pValue;

    CExpValue empty;
    // The kind alone does not decide the tag: without data a condition value also stores 0.
    empty.SetFlags(kValueCondition);
    EXPECT_EQ(Store([&](CArchive& ar) { empty.Serialize(ar); }), std::string(1, '\0'));

    // Loading makes the condition.
    CExpValue loaded;
    // The body carries no kind, so the flag must be set before loading to have it read as a
    // condition.
    loaded.SetFlags(kValueCondition);
    Load(Bytes().Str("XY").s, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.GetKey(), "5XY");

    // Without the condition code a condition value cannot be loaded.
    SetUnionConditionOps(nullptr);
    CExpValue orphan;
    orphan.SetFlags(kValueCondition);
    // No archive exception has the cause -1, so this value still standing afterwards means that
    // nothing was thrown.
    int cause = -1;
    try {
        Load(Bytes().Str("XY").s, [&](CArchive& ar) { orphan.Serialize(ar); });
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::badClass);
    // The table must be back before the scope ends, since loaded still owns a condition and its
    // destructor needs the delete function.
    SetUnionConditionOps(&kFakeConditionOps);
}

TEST_F(ValuesTest, KeysByKind)
{
    CExpValue* pCondition = NewConditionValue("ABC");
    // The digit in a key is not always the type number: type 2 gives "3KDJ", while type 1 gives
    // "1MA" in other tests. Conditions use 5.
    CExpValue* pFormula = NewFormulaValue(2, "KDJ");
    CExpValue empty;
    CNumericValue number;
    EXPECT_EQ(pCondition->GetKey(), "5ABC");
    EXPECT_EQ(pFormula->GetKey(), "3KDJ");
    EXPECT_EQ(empty.GetKey(), "");
    EXPECT_EQ(number.GetKey(), "");
    delete pCondition;
    delete pFormula;
}

TEST_F(ValuesTest, AttributeItemsAreNamedInOrderAndPutInFront)
{
    CExpValue line;
    CValue* p0 = NewNumber(0);
    CValue* p1 = NewNumber(1);
    CValue* p2 = NewNumber(2);
    // The number in the name follows the order of adding, but each new item goes to the front.
    // After three calls the names run PARAM0 to PARAM2 and the order reads p2, p1, p0.
    for (CValue* p : {p0, p1, p2})
        EXPECT_TRUE(line.AddParam(p));
    CExprNameMap* pArgs = line.GetArgMap();
    ASSERT_NE(pArgs, nullptr);
    CObject* pFound = nullptr;
    // Comparing the pointer as well shows that the map holds the very object passed in, which now
    // belongs to the line.
    EXPECT_TRUE(pArgs->Lookup("PARAM0", pFound) && pFound == p0);
    EXPECT_TRUE(pArgs->Lookup("PARAM1", pFound) && pFound == p1);
    EXPECT_TRUE(pArgs->Lookup("PARAM2", pFound) && pFound == p2);
    ASSERT_EQ(pArgs->GetOrderCount(), 3);
    EXPECT_EQ(pArgs->GetOrderAt(0), p2);
    EXPECT_EQ(pArgs->GetOrderAt(1), p1);
    EXPECT_EQ(pArgs->GetOrderAt(2), p0);

    // Not taken: the caller keeps the value.
    CExpValue* pCondition = NewConditionValue("C");
    CNumericValue* pKept = NewNumber(9);
    // The result tells who owns the item: TRUE passes it to the value, FALSE leaves it with the
    // caller, who has to delete it.
    EXPECT_FALSE(pCondition->AddParam(pKept));
    EXPECT_FALSE(line.AddParam(nullptr));
    EXPECT_EQ(pCondition->GetArgMap(), nullptr);
    delete pKept;
    delete pCondition;

    // ClearData drops the items; the formula stays.
    line.SetData(new CExpression);
    // Any end other than 0 would do here; it makes the reset of the cache visible.
    line.m_cache.m_nEnd = 10;
    line.ClearData();
    EXPECT_EQ(line.GetArgMap(), nullptr);
    EXPECT_EQ(line.m_cache.m_nEnd, 0);
    EXPECT_NE(line.GetFormula(), nullptr);
}

TEST_F(ValuesTest, InsertAtReplacesAValueOfTheSameName)
{
    CExprNameMap map;
    CNumericValue* pA = NewNumber(1);
    CNumericValue* pB = NewNumber(2);
    CNumericValue* pC = NewNumber(3);
    NameMapInsertAt(map, "A", pA, 0);
    NameMapInsertAt(map, "B", pB, 5);  // clamped to the end
    // The old entry goes before the position is applied. The order is A, B; without A only B is
    // left, so position 1 is the end and the result is B, C.
    NameMapInsertAt(map, "A", pC, 1);  // pA deleted and out of the order
    ASSERT_EQ(map.GetOrderCount(), 2);
    EXPECT_EQ(map.GetOrderAt(0), pB);
    EXPECT_EQ(map.GetOrderAt(1), pC);
    // Replacing must first check whether the stored object is the one passed in, or it would
    // delete the value it is about to insert.
    NameMapInsertAt(map, "B", pB, 0);  // the very object: moved, not deleted
    EXPECT_EQ(map.GetOrderAt(0), pB);
    EXPECT_EQ(map.GetOrderCount(), 2);
    // This frees pB and pC. The first value went when its name was reused, so the test must not
    // delete it as well.
    CExprNameMap::RemoveAll(&map, FALSE);
}

TEST_F(ValuesTest, RenameResults)
{
    CExprNameMap shared;
    // This formula is in the shared map only, so it tests a clash outside the map given to Rename.
    shared.SetAt("1TAKEN3", NewFormulaValue(1, "TAKEN3"));
    SetSharedNameMaps(&shared, nullptr, nullptr);

    // Only results 3 and 5 change the name. A clash in the given map stops the renaming with 2,
    // while one in the shared map is merely reported with 3 after the renaming is done. Names are
    // stored in capitals, so "new" gives the key "1NEW".
    struct Case {
        const char* what;
        const char* newName;
        bool inMap;       // the value is stored in the map under its key
        bool conflict;    // the map holds another formula of the type under the new name
        int expected;
        const char* keyAfter;  // the formula's key afterwards
    } cases[] = {
        {"empty name", "", true, false, 0, "1MA"},
        {"same name in another case", "ma", true, false, 1, "1MA"},
        {"name taken in the map", "KDJ", true, true, 2, "1MA"},
        {"renamed, shared map holds the new key", "taken3", true, false, 3, "1TAKEN3"},
        {"map does not hold the formula", "NEW", false, false, 4, "1MA"},
        {"renamed", "new", true, false, 5, "1NEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExprNameMap map;
        CExpValue* pValue = NewFormulaValue(1, "MA");
        if (c.inMap)
            map.SetAt("1MA", pValue);
        if (c.conflict)
            map.SetAt("1KDJ", NewFormulaValue(1, "KDJ"));
        EXPECT_EQ(pValue->Rename(c.newName, &map), c.expected);
        EXPECT_EQ(pValue->GetKey(), c.keyAfter);
        if (c.inMap) {
            CObject* pFound = nullptr;
            // The map entry must move together with the name, or the value could no longer be
            // found under its own key.
            EXPECT_TRUE(map.Lookup(c.keyAfter, pFound) && pFound == pValue);
            // Wrapping one side in a CString compares the text; two plain char pointers would be
            // compared by address.
            if (CString(c.keyAfter) != "1MA") {
                EXPECT_FALSE(map.Lookup("1MA", pFound)) << "the old key is gone";
            }
        } else {
            // This value never entered a map, so RemoveAll below cannot free it.
            delete pValue;
        }
        CExprNameMap::RemoveAll(&map, FALSE);
    }

    // No map, no formula, a condition.
    CExpValue* pValue = NewFormulaValue(1, "MA");
    // Result 0 also covers calls that have nothing to work on: no map, no formula or a value of
    // the condition kind.
    EXPECT_EQ(pValue->Rename("X", nullptr), 0);
    CExprNameMap map;
    CExpValue empty;
    EXPECT_EQ(empty.Rename("X", &map), 0);
    CExpValue* pCondition = NewConditionValue("C");
    EXPECT_EQ(pCondition->Rename("X", &map), 0);
    delete pCondition;
    delete pValue;
    CExprNameMap::RemoveAll(&shared, FALSE);
}

TEST_F(ValuesTest, ResetKeepsOnlyTheKindBit)
{
    CExpValue* pFormula = NewFormulaValue(1, "MA");
    pFormula->AddFlags(kValueDrawn | kValueUnnamed);
    pFormula->AddParam(NewNumber(1));
    pFormula->Reset();
    EXPECT_EQ(pFormula->GetFlags(), kValueFormula);
    EXPECT_EQ(pFormula->GetData(), nullptr);
    EXPECT_EQ(pFormula->GetArgMap(), nullptr);
    // A new formula can be set into it.
    pFormula->AssignFrom(nullptr);
    CExpression source;
    source.SetName("KDJ");
    source.SetType(2);
    // The source lives on the stack, so the value has to make its own copy; it could not delete
    // this object later.
    pFormula->AssignFrom(&source);
    EXPECT_EQ(pFormula->GetKey(), "3KDJ");
    delete pFormula;

    CExpValue* pCondition = NewConditionValue("C");
    // An extra bit besides the kind, there to be removed by Reset.
    pCondition->AddFlags(0x100);
    pCondition->Reset();
    EXPECT_EQ(pCondition->GetFlags(), kValueCondition);
    // Reset deletes the condition at once. The delete that follows must not do so again, or the
    // count would end at -1.
    EXPECT_EQ(g_conditionsLive, 0);
    delete pCondition;
}

TEST_F(ValuesTest, WrongKindsGiveNeutralAnswers)
{
    CExpValue* pCondition = NewConditionValue("C");
    // The marker text shows whether a search without a hit writes to its output.
    CString found = "untouched";
    // A condition answers -1 where a plain CValue below answers 0, so callers can meet two
    // different neutral numbers.
    EXPECT_EQ(pCondition->GetValue(nullptr), -1.0);
    EXPECT_EQ(pCondition->Calc(nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(pCondition->FindText("C", &found, kFindInName), 0);
    EXPECT_EQ(pCondition->GetCompiledExpression(), nullptr);
    EXPECT_EQ(pCondition->GetFormula(), nullptr);
    EXPECT_NE(pCondition->GetExpression(), nullptr) << "a condition value answers with its condition";
    pCondition->ClearData();
    EXPECT_NE(pCondition->GetData(), nullptr) << "ClearData is for formula values";
    delete pCondition;

    // A formula value whose data is no formula.
    CExpValue foreign;
    // The flags say formula but the object is a number. The getters must check its class and
    // answer null, and the key is then empty.
    foreign.SetData(new CNumericValue);
    EXPECT_EQ(foreign.GetExpression(), nullptr);
    EXPECT_EQ(foreign.GetFormula(), nullptr);
    EXPECT_EQ(foreign.GetKey(), "");
    // The test frees this object itself and then clears the pointer, so that the destructor of
    // foreign does not meet deleted data.
    delete static_cast<CNumericValue*>(foreign.GetData());
    foreign.SetData(nullptr);

    CValue plain;
    EXPECT_EQ(plain.GetValue(nullptr), 0.0);
    EXPECT_EQ(plain.GetExpression(), nullptr);
    EXPECT_EQ(plain.FindText("X", &found, -1), 0);
    EXPECT_EQ(found, "untouched");
}

TEST_F(ValuesTest, FormulaValueWithoutTreeHasNoValue)
{
    CExpValue* pValue = NewFormulaValue(1, "MA");
    // With no tree to calculate, the answer is the marker for missing data and not 0, which could
    // be a real result.
    EXPECT_EQ(pValue->GetValue(nullptr), static_cast<double>(kNoDataMarker));
    // A compiled formula is handed out as it is.
    CExpression* pFormula = pValue->GetFormula();
    // A parse position of -1 marks a formula as compiled. Setting it by hand shows that the same
    // object is returned without another compilation.
    pFormula->m_nParsePos = -1;
    EXPECT_EQ(pValue->GetCompiledExpression(), pFormula);
    delete pValue;
}

TEST_F(ValuesTest, NameMapsSeeTheFlagsAndKeysOfValues)
{
    CExprNameMap map;
    CExpValue* pDrawn = NewFormulaValue(1, "A");
    pDrawn->AddFlags(kValueDrawn);
    // SetAt is given its key by the caller, here "A", although the value's own key would be "1A".
    map.SetAt("A", pDrawn);
    map.SetAt("B", NewFormulaValue(1, "B"));
    map.SetAt("N", NewNumber(1));
    WORD nDrawn = 0;
    // Three entries give a result of 2, and the number of drawn ones comes back through the
    // argument.
    EXPECT_EQ(map.CountPlain(nDrawn), 2);
    EXPECT_EQ(nDrawn, 1);
    // AddIfAbsent stores under the value's own key.
    CExpValue* pKeyed = NewFormulaValue(2, "KDJ");
    // The name passed in is not used, because this value has a key of its own, and the returned
    // pointer is the stored object.
    EXPECT_EQ(map.AddIfAbsent("anything", pKeyed), pKeyed);
    CObject* pFound = nullptr;
    EXPECT_TRUE(map.Lookup("3KDJ", pFound) && pFound == pKeyed);
    CExprNameMap::RemoveAll(&map, FALSE);
}
