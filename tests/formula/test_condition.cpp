// Condition records: their bytes on file, round trips, copies, display texts,
// the operator and period tables, a combined-condition value behind the
// formula-file header, and damaged files that must be refused cleanly.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "FormulaTestSupport.h"
#include "formula/Condition.h"
#include "formula/FormulaFile.h"
#include "formula/Values.h"

using namespace exprtest;

namespace {

// The other tests of this program may leave another table installed.
class ConditionTest : public ModuleStateTest {
protected:
    // The base set-up runs first, then the condition record table is installed over whatever an
    // earlier test left. Without it the union values in these tests would depend on test order.
    void SetUp() override
    {
        ModuleStateTest::SetUp();
        InstallConditionRecordOps();
    }
};

// Layout of a comparison: one operator byte, then both value texts, each with its length prefix.
// The second value is written even when it is empty.
std::string CompareBytes(BYTE op, const std::string& v1, const std::string& v2)
{
    return Bytes().U8(op).Str(v1).Str(v2).s;
}

// The comparison comes last, directly after the line name, with no marker between them. The
// numbers are fixed in width: four bytes for the type, two for the period.
std::string LineBytes(const std::string& formula, int32_t type, int16_t period, const std::string& line,
                      BYTE op, const std::string& v1, const std::string& v2)
{
    return Bytes().Str(formula).I32(type).I16(period).Str(line).s + CompareBytes(op, v1, v2);
}

// Everything a group writes ahead of its line conditions. The count closes the head, and that many
// line records must follow. With a one-letter name it takes 2 + 2 + 2 + 2 + 4 + 1 + 4 = 17 bytes.
std::string GroupHead(const std::string& name, int16_t first, int16_t second, int16_t third, int32_t fourth,
                      BYTE anyOf, int32_t count)
{
    return Bytes().Str(name).I16(first).I16(second).I16(third).I32(fourth).U8(anyOf).I32(count).s;
}

// The caller owns the result until it is given to a group with Add; a test that keeps it to itself
// has to delete it.
CLineCondition* NewLine(const char* formula, int32_t type, int16_t period, const char* line, BYTE op,
                        const char* v1 = "", const char* v2 = "")
{
    CLineCondition* p = new CLineCondition;
    p->m_strFormula.Set(formula);
    p->m_nType = type;
    p->m_nPeriod = period;
    p->m_strLine.Set(line);
    p->m_compare.m_nOperator = op;
    p->m_compare.m_strValue1.Set(v1);
    p->m_compare.m_strValue2.Set(v2);
    return p;
}

// Builds a group whose lines all differ, so a swapped or repeated line shows up in a dump. Line i
// gets type 1 << (i % 4), period i + 1, operator i and first value i * 10. For i = 2 that is type
// 4, period 3, line L2, operator 2 and value 20.
CConditionGroup* NewGroup(const char* name, int16_t first, int16_t second, BYTE anyOf, int nLines,
                          int16_t third = 0, int32_t fourth = 0)
{
    CConditionGroup* g = new CConditionGroup;
    g->m_strName.Set(name);
    g->m_nFirstDay = first;
    g->m_nSecondDay = second;
    g->m_nThird = third;
    g->m_nFourth = fourth;
    g->m_bAnyOf = anyOf;
    for (int i = 0; i < nLines; ++i) {
        const std::string line = "L" + std::to_string(i);
        g->Add(NewLine(name, 1 << (i % 4), static_cast<int16_t>(i + 1), line.c_str(),
                       static_cast<BYTE>(i), std::to_string(i * 10).c_str(), "7.5"));
    }
    return g;
}

// Two groups of three line conditions each, with the numbers that only the
// file keeps.
void FillUnion(CUnionCondition& u)
{
    u.m_strName.Set("放量突破");
    // The third and fourth numbers are set to 11 and 0x12345678 here, and to negative values in
    // the next group, so that lost bytes or a lost sign would be noticed.
    u.Add(NewGroup("向前0-5天之间,下列条件同时成立", 0, 5, 0, 3, 11, 0x12345678));
    u.Add(NewGroup("向前1-3天之间,下列条件之一成立", 1, 3, 1, 3, -2, -1));
}

// The fields written to file, as text, for comparing whole records.
std::string Dump(const CLineCondition& c)
{
    return std::string(c.m_strFormula.Get()) + "|" + std::to_string(c.m_nType) + "|" + std::to_string(c.m_nPeriod) +
           "|" + std::string(c.m_strLine.Get()) + "|" + std::to_string(c.m_compare.m_nOperator) + "|" +
           std::string(c.m_compare.m_strValue1.Get()) + "|" + std::string(c.m_compare.m_strValue2.Get());
}
// Copy leaves the third and fourth numbers out while the file keeps them. Pass false when
// comparing a copy with its source, and true when comparing a record with what was read back.
std::string Dump(const CConditionGroup& g, bool withStoredOnly = true)
{
    std::string s = std::string(g.m_strName.Get()) + "|" + std::to_string(g.m_nFirstDay) + "|" +
                    std::to_string(g.m_nSecondDay) + "|" + std::to_string(g.m_bAnyOf);
    if (withStoredOnly)
        s += "|" + std::to_string(g.m_nThird) + "|" + std::to_string(g.m_nFourth);
    for (INT_PTR i = 0; i < g.GetCount(); ++i)
        s += "\n  " + Dump(*g.GetAt(i));
    return s;
}
std::string Dump(const CUnionCondition& u, bool withStoredOnly = true)
{
    std::string s = std::string(u.m_strName.Get());
    for (INT_PTR i = 0; i < u.GetCount(); ++i)
        s += "\n " + Dump(*u.GetAt(i), withStoredOnly);
    return s;
}

// Serialize handles both directions and takes its direction from the archive; Store supplies one
// opened for writing and returns the bytes.
template <class R>
std::string StoreRecord(R& r)
{
    return Store([&](CArchive& ar) { r.Serialize(ar); });
}

// The cause of the archive exception a load throws, or -1 when none.
template <class F>
int LoadCause(const std::string& bytes, F&& read)
{
    try {
        Load(bytes, read);
    } catch (CArchiveException* e) {
        // The cause is read before Delete, because MFC throws archive exceptions as pointers and
        // Delete frees the object. Other exception types are not caught here and fail the test.
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

}  // namespace

// --- bytes and round trips ---------------------------------------------------------------

TEST_F(ConditionTest, NewRecordsHaveTheirDefaultsAndWriteThem)
{
    CLineCondition line;
    // The unary plus makes a temporary, so EXPECT_EQ binds its reference to that and not to the
    // record's field. For the one-byte fields it also gives an int, which prints as a number
    // instead of a character.
    EXPECT_EQ(+line.m_nType, INT_MIN);
    EXPECT_EQ(+line.m_nPeriod, 64);
    EXPECT_EQ(+line.m_compare.m_nOperator, kCompareNone);
    // A line condition with all its defaults tests as 0, even when given itself as the argument.
    EXPECT_EQ(line.Test(&line), 0);
    EXPECT_EQ(StoreRecord(line), LineBytes("", INT_MIN, 64, "", 255, "", ""));

    CConditionGroup group;
    // The pointer goes into a local first, as the macro takes its arguments by reference. A new
    // group must already have its array, though it holds no lines.
    const CPtrArray* pConditions = group.m_pConditions;
    ASSERT_NE(pConditions, nullptr);
    // A new group is still a full record on file: an empty name, zero numbers and a count of 0.
    EXPECT_EQ(StoreRecord(group), GroupHead("", 0, 0, 0, 0, 0, 0));

    CUnionCondition empty;
    const CPtrArray* pGroups = empty.m_pGroups;
    ASSERT_NE(pGroups, nullptr);
    EXPECT_EQ(StoreRecord(empty), Bytes().Str("").I32(0).s);

    CStockRangeItem item;
    EXPECT_EQ(+item.m_nType, 0);
    EXPECT_TRUE(item.m_strName.IsEmpty());

    BlockStocksQuery query("自选股");
    EXPECT_EQ(query.m_strBlockName, "自选股");
    EXPECT_EQ(query.m_stocks.GetSize(), 0);
    query.m_stocks.SetSize(300);  // the host sizes and fills it; freed with the query
}

TEST_F(ConditionTest, RecordBytesFollowTheFileLayout)
{
    CCondCompare compare;
    // Between is the operator that uses both values. The text 10.50 is stored as typed; its
    // trailing zero is dropped only for display.
    compare.m_nOperator = kCompareBetween;
    compare.m_strValue1.Set("10.50");
    compare.m_strValue2.Set("20");
    EXPECT_EQ(StoreRecord(compare), Bytes().U8(3).Str("10.50").Str("20").s);

    CLineCondition* pLine = NewLine("MACD", 1, 6, "DIF", kCompareCrossUp, "0");
    // The expected bytes are spelled out field by field instead of coming from LineBytes, so this
    // check does not rest on that helper.
    const std::string lineBytes = Bytes()
                                      .Str("MACD")
                                      .I32(1)
                                      .I16(6)
                                      .Str("DIF")
                                      .U8(4)
                                      .Str("0")
                                      .Str("")
                                      .s;
    EXPECT_EQ(StoreRecord(*pLine), lineBytes);

    CConditionGroup group;
    group.m_strName.Set("向前2-9天之间,下列条件之一成立");
    group.m_nFirstDay = 2;
    group.m_nSecondDay = 9;
    group.m_nThird = -3;
    group.m_nFourth = 70000;
    group.m_bAnyOf = 1;
    // The group takes the line over here, so pLine must not be deleted by the test.
    group.Add(pLine);
    group.Add(NewLine("当前基本面选股", 18, 6, "12", kCompareGreater, "5"));
    // The two lines follow the head in the order they were added, with nothing between them.
    const std::string groupBytes = GroupHead("向前2-9天之间,下列条件之一成立", 2, 9, -3, 70000, 1, 2) + lineBytes +
                                   LineBytes("当前基本面选股", 18, 6, "12", 0, "5", "");
    EXPECT_EQ(StoreRecord(group), groupBytes);

    CUnionCondition u;
    u.m_strName.Set("U");
    u.Add(NewGroup("G", 1, 2, 0, 0));
    const std::string unionBytes = Bytes().Str("U").I32(1).s + GroupHead("G", 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(StoreRecord(u), unionBytes);

    // The hand-made bytes read back into the same records, to the last byte.
    CConditionGroup loaded;
    // Load returns the number of bytes left unread, so 0 means that the record was consumed
    // completely.
    EXPECT_EQ(Load(groupBytes, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u);
    EXPECT_EQ(Dump(loaded), Dump(group));
    CUnionCondition loadedUnion;
    // One surplus byte is appended and exactly one must remain, which shows that the reader stops
    // at the end of the record and does not run to the end of the data.
    EXPECT_EQ(Load(unionBytes + "x", [&](CArchive& ar) { loadedUnion.Serialize(ar); }), 1u);
    EXPECT_EQ(Dump(loadedUnion), Dump(u));
}

TEST_F(ConditionTest, CombinedConditionRoundTripKeepsEverythingTheFileHolds)
{
    CUnionCondition u;
    FillUnion(u);
    const std::string bytes = StoreRecord(u);

    CUnionCondition back;
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { back.Serialize(ar); }), 0u);
    EXPECT_EQ(Dump(back), Dump(u));
    EXPECT_EQ(+back.GetAt(0)->m_nThird, 11);
    EXPECT_EQ(+back.GetAt(1)->m_nFourth, -1);
    // Storing the loaded record again must give identical bytes. This would also catch a field
    // that the dump leaves out.
    EXPECT_EQ(StoreRecord(back), bytes);

    // Reading appends to what the record holds already.
    CConditionGroup group;
    // The one line already present stays at index 0 and the three loaded ones follow, giving 4.
    // The last loaded line, index 2 in the source, is therefore index 3 here.
    group.Add(NewLine("OLD", 2, 7, "", kCompareNone));
    const std::string groupBytes = StoreRecord(*u.GetAt(0));
    Load(groupBytes, [&](CArchive& ar) { group.Serialize(ar); });
    ASSERT_EQ(group.GetCount(), 4);
    EXPECT_EQ(group.GetAt(0)->m_strFormula.Get(), "OLD");
    EXPECT_EQ(Dump(*group.GetAt(3)), Dump(*u.GetAt(0)->GetAt(2)));
}

TEST_F(ConditionTest, LongTextsUseTheLongStringPrefix)
{
    CLineCondition line;
    line.m_strFormula.Set(CString('A', 300));
    const std::string bytes = StoreRecord(line);
    // A length that does not fit in one byte is written as 0xFF and then two bytes, low byte
    // first: 300 is 0x012C, hence FF 2C 01. The explicit length 3 builds the string from exactly
    // these bytes.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\x2C\x01", 3));
    CLineCondition back;
    Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_strFormula.Get().GetLength(), 300);
}

// --- copies ------------------------------------------------------------------------------

TEST_F(ConditionTest, CopiesAreDeepAndLeaveTheStoredOnlyNumbers)
{
    CUnionCondition source;
    FillUnion(source);
    CUnionCondition target;
    target.m_strName.Set("旧");
    target.Add(NewGroup("old", 9, 9, 1, 2, 5, 6));

    // The target already has a name and a group with two lines. Unlike reading, Copy replaces
    // them: afterwards there are two groups and not three.
    target.Copy(&source);
    EXPECT_EQ(Dump(target, false), Dump(source, false));
    ASSERT_EQ(target.GetCount(), 2);
    // The source holds 11 and 0x12345678 here. The target's groups are made anew by the copy and
    // keep the zeros a new group starts with.
    EXPECT_EQ(+target.GetAt(0)->m_nThird, 0) << "the third number is not copied";
    EXPECT_EQ(+target.GetAt(0)->m_nFourth, 0) << "the fourth number is not copied";
    // Different addresses on both levels show that groups and lines are new objects. Shared ones
    // would be freed twice when both unions go.
    EXPECT_NE(target.GetAt(0), source.GetAt(0));
    EXPECT_NE(target.GetAt(0)->GetAt(0), source.GetAt(0)->GetAt(0));
    // Changing the source after the copy must not reach the target, whose line still reads L0.
    source.GetAt(0)->GetAt(0)->m_strLine.Set("CHANGED");
    EXPECT_EQ(target.GetAt(0)->GetAt(0)->m_strLine.Get(), "L0");

    // A group copied onto a group keeps its own stored-only numbers.
    CConditionGroup g;
    g.m_nThird = 4;
    g.m_nFourth = 8;
    g.Add(NewLine("X", 1, 1, "", 0));
    g.Copy(source.GetAt(1));
    EXPECT_EQ(Dump(g, false), Dump(*source.GetAt(1), false));
    // Here the target group existed before, so the numbers left alone are its own 4 and 8, not the
    // -2 and -1 of the source.
    EXPECT_EQ(+g.m_nThird, 4);
    EXPECT_EQ(+g.m_nFourth, 8);

    // Null sources and copies onto themselves change nothing.
    const std::string before = Dump(target);
    target.Copy(nullptr);
    // Copy empties its target before filling it, so a copy onto itself has to be recognised first
    // or it would lose its content. The same is tried below for a group and a line.
    target.Copy(&target);
    target.GetAt(0)->Copy(nullptr);
    target.GetAt(0)->Copy(target.GetAt(0));
    target.GetAt(0)->GetAt(0)->Copy(nullptr);
    target.GetAt(0)->GetAt(0)->Copy(target.GetAt(0)->GetAt(0));
    EXPECT_EQ(Dump(target), before);

    CLineCondition line;
    line.Copy(source.GetAt(1)->GetAt(2));
    // A line has no stored-only numbers, so the complete dumps must agree.
    EXPECT_EQ(Dump(line), Dump(*source.GetAt(1)->GetAt(2)));
}

// --- texts ------------------------------------------------------------------------------

TEST_F(ConditionTest, ComparisonTextsOfEveryOperator)
{
    // Display drops trailing zeros and a bare point: 10.50 becomes 10.5 and 3.000 becomes 3, while
    // a zero value must keep one digit. Operators 6 and 7 read the first value as a whole number
    // of periods and compare with the second, so 5.9 counts as 5 and 99999999999 is held at
    // 2147483647. Operators from 8 on give no text at all.
    struct Case {
        int op;
        const char* v1;
        const char* v2;
        const char* text;
    } cases[] = {
        {0, "10.50", "", "大于10.5"},
        {1, "5", "", "小于5"},
        {2, "0.0", "", "等于0"},  // all zeros would otherwise vanish
        {2, "0.000000", "", "等于0"},
        {3, "10.50", "20", "介于10.5与20之间"},
        {3, "0.0", "1.250", "介于0与1.25之间"},
        {4, "3.000", "", "上穿3"},
        {5, "-1.5", "", "下破-1.5"},
        {6, "5", "10", "维持5周期后上穿10"},
        {6, "5.9", "0.00", "维持5周期后上穿0"},
        {7, "12", "8.80", "保持12周期后下破8.8"},
        {7, "99999999999", "1", "保持2147483647周期后下破1"},
        {0, "", "", "大于"},
        {8, "1", "2", ""},
        {9, "1", "2", ""},
        {255, "1", "2", ""},
    };
    for (const Case& c : cases) {
        CCondCompare compare;
        compare.m_nOperator = static_cast<BYTE>(c.op);
        compare.m_strValue1.Set(c.v1);
        compare.m_strValue2.Set(c.v2);
        EXPECT_EQ(compare.GetDescription(), c.text) << "operator " << c.op << " " << c.v1;
    }
}

TEST_F(ConditionTest, LineConditionTextsWithoutTheFormulaInTheMap)
{
    // Type 1 shows the line name and the comparison; types 2, 4 and 8 stop after the formula name.
    // The prefix comes from the caller, and without one the text is empty. Type values other than
    // these exact ones give an empty text, so 0x101 does not pass as type 1 although its low byte
    // is 1.
    struct Case {
        int32_t type;
        int16_t period;
        const char* prefix;
        const char* text;
    } cases[] = {
        {1, 6, "技术指标", "[日线]技术指标:MACD指标线DIF上穿0"},
        {1, 1, "技术指标", "[1分钟线]技术指标:MACD指标线DIF上穿0"},
        {1, 64, "技术指标", "[]技术指标:MACD指标线DIF上穿0"},  // a period bit is no period code
        {1, 6, nullptr, ""},
        {2, 7, "条件选股", "[周线]条件选股:MACD"},
        {4, 8, "交易系统", "[月线]交易系统:MACD"},
        {8, 9, "五彩Ｋ线", "[多日线]五彩Ｋ线:MACD"},
        {2, 7, nullptr, ""},
        {17, 6, "组合条件", ""},
        {-2, 6, "技术指标", ""},
        {kConditionTypeNone, 6, "技术指标", ""},
        {0x101, 6, "技术指标", ""},  // only the lookup uses the low byte
    };
    for (const Case& c : cases) {
        // Each row uses the same comparison, so whether it appears in the text depends on the type
        // alone. The value 0.00 is displayed as 0.
        CLineCondition* p = NewLine("MACD", c.type, c.period, "DIF", kCompareCrossUp, "0.00");
        EXPECT_EQ(p->GetDescription(c.prefix), c.text) << "type " << c.type << " period " << c.period;
        delete p;
    }

    // Type 18 is described differently: it ignores the prefix and the period and puts the line
    // text in brackets as the field. A null prefix is therefore allowed here, though it empties
    // the text of type 1.
    CLineCondition* pField = NewLine("当前基本面选股", 18, 6, "12", kCompareBetween, "1.50", "3");
    EXPECT_EQ(pField->GetDescription(nullptr), "当前基本面选股:[12]介于1.5与3之间");
    EXPECT_EQ(pField->GetDescription("技术指标"), "当前基本面选股:[12]介于1.5与3之间");
    // With no operator the comparison part is dropped and the text ends after the bracket.
    pField->m_compare.m_nOperator = kCompareNone;
    EXPECT_EQ(pField->GetDescription(nullptr), "当前基本面选股:[12]");
    delete pField;
}

namespace {

// Adds a formula map to the formula fixture and publishes it, because GetDescription finds the
// formula through the shared maps and takes no map as a parameter.
class ConditionFormulaTest : public formulatest::FormulaTest {
protected:
    void SetUp() override
    {
        FormulaTest::SetUp();
        InstallConditionRecordOps();
        m_pExprMap = new CExprNameMap;
        // The variable and function maps come from the base fixture, so they exist only after its
        // SetUp has run. Compiling a formula for its text needs all three.
        SetSharedNameMaps(m_pExprMap, m_pVariables, m_pFunctions);
    }
    void TearDown() override
    {
        // The shared pointers are withdrawn before the map is emptied and before the base fixture
        // ends, so nothing can look up a formula that is being freed.
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        CExprNameMap::RemoveAll(m_pExprMap, TRUE);
        FormulaTest::TearDown();
    }
    // An uncompiled formula with two parameters in the shared map.
    CExpression* AddFormula(BYTE type, const char* name, const char* source, bool withParams = true)
    {
        // The value owns the formula and the map is then given the value. The returned pointer is
        // only borrowed and lasts as long as the map entry.
        CExpValue* pValue = NewFormulaValue(type, name);
        CExpression* pFormula = pValue->GetFormula();
        pFormula->SetSourceText(source);
        if (withParams) {
            pFormula->AddParameter("N", NewNumber(12, 1, 100));
            // The default of 26.8 appears as 26 in the expected texts: parameters are cut to whole
            // numbers, not rounded to 27.
            pFormula->AddParameter("M", NewNumber(26.8, 1, 100));
        }
        m_pExprMap->SetAt(pValue->GetKey(), pValue);
        return pFormula;
    }
    CExprNameMap* m_pExprMap = nullptr;
};

}  // namespace

TEST_F(ConditionFormulaTest, LineConditionTextsShowTheParametersOfTheFormulaInTheMap)
{
    CExpression* pMacd = AddFormula(1, "MACD", "DIF:C+N;DEA:C*M;");
    CLineCondition line;
    line.m_strFormula.Set("MACD");
    line.m_nType = 1;
    line.m_nPeriod = 6;
    line.m_strLine.Set("DEA");
    line.m_compare.m_nOperator = kCompareGreater;
    line.m_compare.m_strValue1.Set("1.0");
    // The formula has only source text so far. Its parameters are shown once it compiles, so
    // asking for the description compiles it for the moment and then drops the result.
    EXPECT_EQ(line.GetDescription("技术指标"), "[日线]技术指标:MACD(12,26)指标线DEA大于1");
    EXPECT_FALSE(pMacd->IsCompiled()) << "a formula compiled for the text loses its tree again";

    // A formula that was compiled before stays compiled.
    ASSERT_EQ(pMacd->Recompile(), 0);
    // Recompile returned 0, meaning success. The description must now leave the existing tree
    // alone, or asking for a text would undo the work of another user of the formula.
    EXPECT_EQ(line.GetDescription("技术指标"), "[日线]技术指标:MACD(12,26)指标线DEA大于1");
    EXPECT_TRUE(pMacd->IsCompiled());

    // Conditions of the other formula types show the parameters too.
    AddFormula(2, "KDJ", "XG:C>N;");
    // KDJ is stored under type 2, and this line has type 2 as well, so the lookup finds it. The
    // formula text has no line name because only type 1 shows one.
    CLineCondition* pPick = NewLine("KDJ", 2, 7, "", kCompareNone);
    EXPECT_EQ(pPick->GetDescription("条件选股"), "[周线]条件选股:KDJ(12,26)");
    // The lookup is by name and type: the same name under another type is not it.
    pPick->m_nType = 4;
    EXPECT_EQ(pPick->GetDescription("交易系统"), "[周线]交易系统:KDJ");
    delete pPick;

    // No parameters, or a formula that does not compile: no parameter text.
    AddFormula(1, "PLAIN", "X:C;", false);
    // The plus sign has no right-hand side, so compiling fails. The description then falls back to
    // the plain name and still shows the line and the comparison.
    AddFormula(1, "BROKEN", "X:C+;");
    CLineCondition* pPlain = NewLine("PLAIN", 1, 6, "X", kCompareLess, "3");
    EXPECT_EQ(pPlain->GetDescription("技术指标"), "[日线]技术指标:PLAIN指标线X小于3");
    pPlain->m_strFormula.Set("BROKEN");
    EXPECT_EQ(pPlain->GetDescription("技术指标"), "[日线]技术指标:BROKEN指标线X小于3");
    delete pPlain;

    // A combined-condition value under a formula key is no formula.
    CExpValue* pUnionValue = new CExpValue;
    // The entry is found by its key, but its data is a union and not an expression. The lookup
    // must check the kind of value before it uses the data, or it would treat one class as the
    // other. The expected text is the one for a formula that was not found.
    pUnionValue->SetFlags(kValueCondition);
    pUnionValue->SetData(new CUnionCondition);
    m_pExprMap->SetAt(MakeFormulaKey(1, "UNI"), pUnionValue);
    CLineCondition* pUni = NewLine("UNI", 1, 6, "X", kCompareLess, "3");
    EXPECT_EQ(pUni->GetDescription("技术指标"), "[日线]技术指标:UNI指标线X小于3");
    delete pUni;
}

// --- tables -----------------------------------------------------------------------------

TEST_F(ConditionTest, OperatorAndPeriodTables)
{
    int count = 0;
    const char* const* names = GetConditionOperatorNames(&count);
    // The reported count is 6, although the table holds eight names. A caller that loops up to the
    // count offers only the first six; the last two are reached by index, as in the loop below.
    EXPECT_EQ(count, 6);
    const std::vector<std::string> expected = {"大于", "小于", "等于", "介于", "上穿", "下破", "维持", "保持"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(std::string(names[i]), expected[i]);
        EXPECT_EQ(std::string(GetConditionOperatorName(i)), expected[i]);
    }
    // The count pointer is optional, and each call returns the same table, so the caller must not
    // free it.
    EXPECT_EQ(GetConditionOperatorNames(nullptr), names);
    // An index outside 0 to 7 gives an empty string and not null. That includes 255, the value a
    // comparison has when no operator is set.
    EXPECT_STREQ(GetConditionOperatorName(8), "");
    EXPECT_STREQ(GetConditionOperatorName(-1), "");
    EXPECT_STREQ(GetConditionOperatorName(255), "");

    const std::vector<std::string> periods = {"1分钟线", "5分钟线", "15分钟线", "30分钟线", "60分钟线",
                                              "日线",    "周线",    "月线",     "多日线"};
    for (int code = 1; code <= 9; ++code) {
        // Both outputs start with wrong values, so the checks prove that the call wrote them and
        // did not leave them as they were.
        CString name = "stale";
        int index = 99;
        EXPECT_EQ(&PeriodIndexToName(name, static_cast<uint16_t>(code), &index), &name);
        EXPECT_EQ(std::string(name), periods[code - 1]);
        // Codes start at 1 and the index at 0: code 6 gives index 5. PeriodNameToIndex returns the
        // code and not this index, despite its name.
        EXPECT_EQ(index, code - 1);
        EXPECT_EQ(PeriodNameToIndex(periods[code - 1].c_str()), code);
    }
    // Values just outside 1 to 9, the default period 64 and the largest 16-bit number. Each must
    // clear the name and set the index to -1 instead of keeping the old values.
    for (uint16_t code : {0, 10, 64, 0xFFFF}) {
        CString name = "stale";
        int index = 99;
        PeriodIndexToName(name, code, &index);
        EXPECT_EQ(name, "") << code;
        EXPECT_EQ(index, -1) << code;
        // The index pointer may be null when only the name is wanted.
        PeriodIndexToName(name, code, nullptr);
    }
    EXPECT_EQ(PeriodNameToIndex("日线"), 6);
    EXPECT_EQ(PeriodNameToIndex("周线"), 7);
    // A name that is not in the table gives 6, the code of the daily line. The comparison is
    // exact: a part of a name or a trailing blank does not match. A caller cannot tell this result
    // from a real match.
    for (const char* other : {"", "日", "日线 ", "分笔成交", "DAY"})
        EXPECT_EQ(PeriodNameToIndex(other), 6) << other;
    EXPECT_EQ(PeriodNameToIndex(nullptr), 6);
}

// --- the combined-condition value behind the file header --------------------------------

namespace {

// How the combined-condition file is read: the header must carry the
// version, then a tag byte per slot; 2 is a combined-condition value.
// Returns the value, or null for a refused file (nothing is kept of it).
CExpValue* ReadConditionFile(CArchive& ar)
{
    CFormulaFileHeader header;
    header.Serialize(ar);
    // A wrong header is refused by returning null, not by an exception, and nothing after the
    // header is read.
    if (!header.IsValid())
        return nullptr;
    BYTE tag = 0;
    // Storing a value writes its tag byte, but loading does not read it back. The reader has to
    // consume it here, both to learn the kind and to bring the archive to the start of the record.
    ar >> tag;
    if (tag != kValueTagCondition)
        return nullptr;
    CExpValue* pValue = new CExpValue;
    try {
        // The flags go first, since they tell the value which kind of data it is to read.
        pValue->SetFlags(kValueCondition);
        pValue->Serialize(ar);
    } catch (...) {
        // No owner has the pointer yet, so it is deleted by hand when the read throws. The
        // exception is then passed on unchanged, so the caller still sees its cause.
        delete pValue;
        throw;
    }
    return pValue;
}

std::string ConditionFile(CExpValue& value, int32_t version = kFormulaFileVersion)
{
    CFormulaFileHeader header;
    header.m_nReserved = 1;
    header.m_nVersion = version;
    header.m_strLabel = "组合条件";
    // Header and value go into one archive with no length or separator between them; the tag byte
    // is written by the value itself.
    return Store([&](CArchive& ar) {
        header.Serialize(ar);
        value.Serialize(ar);
    });
}

}  // namespace

TEST_F(ConditionTest, CombinedConditionValueThroughTheFileHeader)
{
    CExpValue value;
    value.SetFlags(kValueCondition);
    CUnionCondition* pCondition = new CUnionCondition;
    value.SetData(pCondition);
    FillUnion(*pCondition);
    // The key is built from the digit 5 and the name of the union. The name was filled in after
    // SetData, so the key is taken from the current content.
    EXPECT_EQ(value.GetKey(), "5放量突破");

    const std::string file = ConditionFile(value);
    const std::string expectedHead = Bytes().I32(1).I32(kFormulaFileVersion).Str("组合条件").U8(2).s;
    EXPECT_EQ(file.substr(0, expectedHead.size()), expectedHead);
    // After the header and the tag, the rest of the file is exactly the bytes of the union, so the
    // value adds nothing else.
    EXPECT_EQ(file.substr(expectedHead.size()), StoreRecord(*pCondition));

    CExpValue* pLoaded = nullptr;
    EXPECT_EQ(Load(file, [&](CArchive& ar) { pLoaded = ReadConditionFile(ar); }), 0u);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetKey(), "5放量突破");
    // GetExpression returns a less specific pointer type. The cast is valid because
    // ReadConditionFile sets the condition flag before loading, which makes the data a union.
    CUnionCondition* pBack = static_cast<CUnionCondition*>(pLoaded->GetExpression());
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(Dump(*pBack), Dump(*pCondition));
    EXPECT_EQ(pBack->GetAt(1)->GetAt(0)->GetDescription("技术指标"), "[1分钟线]技术指标:向前1-3天之间,下列条件之一成立指标线L0大于0");

    // The loaded condition copies like any other and is freed with its value.
    CUnionCondition copy;
    copy.Copy(pBack);
    EXPECT_EQ(Dump(copy, false), Dump(*pCondition, false));
    // Reset frees the data but keeps the flags, so the value still knows its kind and can be
    // loaded again. The pointer pBack is dead from here on.
    pLoaded->Reset();
    EXPECT_EQ(pLoaded->GetData(), nullptr);
    EXPECT_EQ(pLoaded->GetFlags(), static_cast<DWORD>(kValueCondition));
    delete pLoaded;

    // Another header version refuses the file.
    Load(ConditionFile(value, kFormulaFileVersion - 1), [&](CArchive& ar) { pLoaded = ReadConditionFile(ar); });
    // The refused read returns null, which also overwrites the pointer to the value deleted above.
    EXPECT_EQ(pLoaded, nullptr);
}

// --- damaged files ----------------------------------------------------------------------

TEST_F(ConditionTest, DamagedCombinedConditionsAreRefusedAndChangeNothing)
{
    CUnionCondition good;
    FillUnion(good);
    const std::string whole = StoreRecord(good);
    const std::string head = Bytes().Str("U").s;
    // This head promises one line condition. The cases combine it with one real line, so that only
    // the field under test is wrong.
    const std::string group = GroupHead("G", 1, 2, 0, 0, 0, 1);
    const std::string line = LineBytes("F", 1, 6, "L", 0, "1", "");

    // Data that ends too early must give endOfFile and a negative count badIndex. A huge count
    // must fail by running out of data, not by first reserving room for it. The count 65537 is
    // 0x10001: cut to 16 bits it would be 1, match the one group present and be accepted.
    struct Case {
        const char* what;
        std::string bytes;
        int cause;
    } cases[] = {
        {"nothing at all", "", CArchiveException::endOfFile},
        {"cut in the name", whole.substr(0, 5), CArchiveException::endOfFile},
        {"cut in the count", head + "\x02\x00", CArchiveException::endOfFile},
        {"cut in the last comparison", whole.substr(0, whole.size() - 2), CArchiveException::endOfFile},
        {"cut after the first group", whole.substr(0, whole.size() / 2), CArchiveException::endOfFile},
        {"huge name length", Bytes().U8(0xFF).I16(-1).I32(0x7FFFFFF0).s + std::string(16, 'x'),
         CArchiveException::endOfFile},
        {"huge group count", head + Bytes().I32(0x7FFFFFFF).s + group + line, CArchiveException::endOfFile},
        {"count of 65537 groups for one", head + Bytes().I32(65537).s + group + line,
         CArchiveException::endOfFile},
        {"negative group count", head + Bytes().I32(-1).s, CArchiveException::badIndex},
        {"huge condition count", head + Bytes().I32(1).s + GroupHead("G", 1, 2, 0, 0, 0, 0x10000000) + line,
         CArchiveException::endOfFile},
        {"negative condition count", head + Bytes().I32(1).s + GroupHead("G", 1, 2, 0, 0, 0, INT_MIN),
         CArchiveException::badIndex},
        {"huge value length", head + Bytes().I32(1).s + group + Bytes().Str("F").I32(1).I16(6).Str("L").U8(0).s +
                                  Bytes().U8(0xFF).I16(0x7FF0).s + "12",
         CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        // The target starts with content of its own, because an empty one could not show whether a
        // failed read had removed or added anything.
        CUnionCondition target;
        target.m_strName.Set("keep");
        target.Add(NewGroup("kept", 3, 4, 0, 2, 5, 6));
        const std::string before = Dump(target);
        EXPECT_EQ(LoadCause(c.bytes, [&](CArchive& ar) { target.Serialize(ar); }), c.cause) << c.what;
        // Groups read before the error must not stay behind, and the name must not change, even
        // though it comes first in the file. The record may therefore be altered only after
        // everything has been read.
        EXPECT_EQ(Dump(target), before) << c.what;
    }

    // A group read on its own is refused in the same way.
    const Case groupCases[] = {
        {"cut in the head", group.substr(0, 8), CArchiveException::endOfFile},
        {"cut in the second condition", GroupHead("G", 1, 2, 0, 0, 0, 2) + line + line.substr(0, 4),
         CArchiveException::endOfFile},
        {"huge condition count", GroupHead("G", 1, 2, 0, 0, 0, 0x7FFFFFFF) + line, CArchiveException::endOfFile},
        {"negative condition count", GroupHead("G", 1, 2, 0, 0, 0, -5) + line, CArchiveException::badIndex},
    };
    // Groups are tested directly too, because the union cases alone would not show whether a group
    // protects its own content. The cut second condition follows a complete first one, which must
    // not be kept either.
    for (const Case& c : groupCases) {
        CConditionGroup target;
        target.m_strName.Set("keep");
        target.Add(NewLine("kept", 1, 6, "L", 0));
        const std::string before = Dump(target);
        EXPECT_EQ(LoadCause(c.bytes, [&](CArchive& ar) { target.Serialize(ar); }), c.cause) << c.what;
        EXPECT_EQ(Dump(target), before) << c.what;
    }
    // The same file whole reads.
    CUnionCondition target;
    // The result -1 means that no exception was thrown. This rules out a reader that passes the
    // cases above by refusing everything.
    EXPECT_EQ(LoadCause(whole, [&](CArchive& ar) { target.Serialize(ar); }), -1);
    EXPECT_EQ(Dump(target), Dump(good));
}

TEST_F(ConditionTest, DamagedConditionFileLeavesNoValue)
{
    CExpValue value;
    value.SetFlags(kValueCondition);
    CUnionCondition* pCondition = new CUnionCondition;
    value.SetData(pCondition);
    FillUnion(*pCondition);
    const std::string file = ConditionFile(value);
    // Every cut of the file is refused with the end-of-file exception; the
    // half-read value is deleted with everything it made.
    for (size_t n = 0; n < file.size(); n += 7) {
        // The cuts are taken every 7 bytes from the empty file on, so they fall in the header, the
        // tag and the nested records. The exception leaves before the assignment, so the pointer
        // must still be null.
        CExpValue* pLoaded = nullptr;
        EXPECT_EQ(LoadCause(file.substr(0, n), [&](CArchive& ar) { pLoaded = ReadConditionFile(ar); }),
                  CArchiveException::endOfFile)
            << n;
        EXPECT_EQ(pLoaded, nullptr);
    }

    // A value loaded again keeps what it holds when the second read fails.
    CExpValue loaded;
    loaded.SetFlags(kValueCondition);
    // The record is taken from the end of the file by its length, which skips the header and the
    // tag that Serialize does not read when loading.
    Load(file.substr(file.size() - StoreRecord(*pCondition).size()), [&](CArchive& ar) { loaded.Serialize(ar); });
    const std::string before = Dump(*static_cast<CUnionCondition*>(loaded.GetExpression()));
    const std::string record = StoreRecord(*pCondition);
    // The record ends with the text 7.5, stored as its length and three characters. Cutting three
    // bytes leaves a length of 3 with nothing behind it, so the read fails at the very last field,
    // when all the rest has already been read.
    EXPECT_EQ(LoadCause(record.substr(0, record.size() - 3), [&](CArchive& ar) { loaded.Serialize(ar); }),
              CArchiveException::endOfFile);
    // The union is fetched from the value again and not through an older pointer, so the check
    // holds whether or not the failed read exchanged the object.
    EXPECT_EQ(Dump(*static_cast<CUnionCondition*>(loaded.GetExpression())), before);
}
