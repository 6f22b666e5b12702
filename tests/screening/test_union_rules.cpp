// The combined-condition rules of the panel and the editor as one table:
// line conditions present, removal, proposed names, the duplicate rule, the
// parts a signal formula drops, group captions and images; then the text of
// a combined condition with the captions of data fields.
#include <gtest/gtest.h>

#include <memory>

#include "screening/UnionCondition.h"
#include "tests/screening/ScreeningTestSupport.h"

namespace {

using namespace screening_test;

// Checks the rule functions by direct calls, with no window involved. Conditions are built by hand
// with MakeGroup and MakeLine, and several tests start from the same two-group sample; the results
// are compared with literal texts and numbers. Groups and lines are handed over by Add, and the
// tests free none of them afterwards. The rules lean on each other: the duplicate check expects a
// signal line to have been through ClearUnusedParts, and the descriptions resolve field ids
// through FieldCaption.
std::unique_ptr<CUnionCondition> TwoGroups()
{
    auto u = std::make_unique<CUnionCondition>();
    u->m_strName.Set("U");
    CConditionGroup* a = MakeGroup(kGroupAllOfText, kGroupAllOf);
    a->Add(MakeLine("MACD", 1, 6, "DIF", kCompareGreater, "0"));
    a->Add(MakeLine("kdj", 1, 6, "K", kCompareLess, "20"));
    u->Add(a);
    CConditionGroup* b = MakeGroup(kGroupAnyOfText, kGroupAnyOf);
    // A type 2 line without line name or operand is the form ClearUnusedParts leaves behind. The
    // last check of the duplicate test depends on it.
    b->Add(MakeLine("MACD", 2, 6, "", 8, ""));
    u->Add(b);
    return u;
}

TEST(UnionRules, HasLineConditions)
{
    // Null, a condition without groups and a group without lines all answer false; only a line
    // inside a group makes the answer true.
    EXPECT_FALSE(HasLineConditions(nullptr));
    CUnionCondition empty;
    EXPECT_FALSE(HasLineConditions(&empty));
    empty.Add(MakeGroup("g", kGroupAllOf));
    EXPECT_FALSE(HasLineConditions(&empty));
    EXPECT_TRUE(HasLineConditions(TwoGroups().get()));
    // Groups after a null group are not looked at.
    CUnionCondition gap;
    gap.Add(MakeGroup("g", kGroupAllOf));
    // The null goes straight into the group array at index 1, so the group that has a line lands
    // at index 2. A scan that skipped nulls instead of ending at them would answer true here.
    gap.m_pGroups->Add(nullptr);
    CConditionGroup* late = MakeGroup("late", kGroupAllOf);
    late->Add(MakeLine("X", 1, 6, "", 0, "1"));
    gap.Add(late);
    EXPECT_FALSE(HasLineConditions(&gap));
}

TEST(UnionRules, RemoveFromUnion)
{
    auto u = TwoGroups();
    CConditionGroup* a = u->GetAt(0);
    CLineCondition* second = a->GetAt(1);
    // The result tells what the address matched: 3 a line, 2 a group, 1 the condition itself, -1
    // nothing. Matching is by identity, so the address of an unrelated int or a null pointer
    // simply gives -1.
    EXPECT_EQ(RemoveFromUnion(u.get(), second), 3);
    ASSERT_EQ(a->GetCount(), 1);
    EXPECT_EQ(a->GetAt(0)->m_strFormula.Get(), "MACD");
    EXPECT_EQ(RemoveFromUnion(u.get(), u->GetAt(1)), 2);
    EXPECT_EQ(u->GetCount(), 1);
    int other = 0;
    EXPECT_EQ(RemoveFromUnion(u.get(), &other), -1);
    EXPECT_EQ(RemoveFromUnion(u.get(), nullptr), -1);
    EXPECT_EQ(RemoveFromUnion(nullptr, &other), -1);
    // This call has to come last because the condition is gone after it. Without the release() the
    // unique_ptr would delete it a second time.
    EXPECT_EQ(RemoveFromUnion(u.get(), u.get()), 1);
    u.release();  // deleted by the call
}

TEST(UnionRules, ProposedNames)
{
    EXPECT_EQ(ProposeName(nullptr), "");
    CUnionCondition empty;
    EXPECT_EQ(ProposeName(&empty), "");
    // Formula names are joined in group and line order with their case and repeats kept: MACD and
    // kdj from the first group, MACD again from the second.
    EXPECT_EQ(ProposeName(TwoGroups().get()), "MACD_kdj_MACD");
    CUnionCondition first;
    CConditionGroup* g = MakeGroup("g", kGroupAllOf);
    // An empty formula name in front must add no underscore, so the result is "B" and not "_B".
    g->Add(MakeLine("", 1, 6, "", 0, "1"));
    g->Add(MakeLine("B", 1, 6, "", 0, "1"));
    first.Add(g);
    EXPECT_EQ(ProposeName(&first), "B");
}

TEST(UnionRules, DuplicatesAndSignalFormulas)
{
    auto u = TwoGroups();
    const CConditionGroup* a = u->GetAt(0);
    // Group a holds MACD/1/DIF at index 0 and kdj/1/K at index 1, and the search runs from index
    // first to the end. Formula and line name match without regard to case, and the type must be
    // equal; the third number, the operator and the operand do not count. So KDJ with 7 is found
    // from 1, missed from 2, and found from -1, which covers the whole group.
    const struct {
        std::unique_ptr<CLineCondition> candidate;
        INT_PTR first;
        bool duplicate;
    } cases[] = {
        {std::unique_ptr<CLineCondition>(MakeLine("macd", 1, 6, "dif", kCompareBetween, "9")), 0, true},
        {std::unique_ptr<CLineCondition>(MakeLine("MACD", 1, 6, "DEA", kCompareGreater, "0")), 0, false},
        {std::unique_ptr<CLineCondition>(MakeLine("MACD", 2, 6, "DIF", kCompareGreater, "0")), 0, false},
        {std::unique_ptr<CLineCondition>(MakeLine("MACD", 1, 6, "DIF", kCompareGreater, "0")), 1, false},
        {std::unique_ptr<CLineCondition>(MakeLine("KDJ", 1, 7, "k", kCompareGreater, "0")), 1, true},
        {std::unique_ptr<CLineCondition>(MakeLine("KDJ", 1, 7, "k", kCompareGreater, "0")), 2, false},
        {std::unique_ptr<CLineCondition>(MakeLine("KDJ", 1, 7, "k", kCompareGreater, "0")), -1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDuplicateCondition(a, c.first, *c.candidate), c.duplicate)
            << c.candidate->m_strFormula.Get().GetString() << " from " << c.first;
    EXPECT_FALSE(IsDuplicateCondition(nullptr, 0, *cases[0].candidate));

    // A signal formula keeps no line and no operands; type 1 keeps both.
    for (int32_t type : {1, 2, 4, 8, 18}) {
        std::unique_ptr<CLineCondition> line(MakeLine("F", type, 6, "LINE", 8, "1"));
        line->m_compare.m_strValue2.Set("2");
        ClearUnusedParts(*line);
        // Type 18 is 16 + 2 and still keeps its parts, so the types are compared as whole values
        // and not tested bit by bit.
        const bool cleared = type == 2 || type == 4 || type == 8;
        EXPECT_EQ(line->m_strLine.Get().IsEmpty(), cleared) << type;
        EXPECT_EQ(line->m_compare.m_strValue1.Get().IsEmpty(), cleared) << type;
        EXPECT_EQ(line->m_compare.m_strValue2.Get().IsEmpty(), cleared) << type;
        // The operator survives for all five types, the cleared ones included.
        EXPECT_EQ(line->m_compare.m_nOperator, 8);
    }
    // The signal formula of group B, added with a line name, is found again.
    std::unique_ptr<CLineCondition> again(MakeLine("MACD", 2, 6, "X", 8, ""));
    // Clearing turns the name "X" into an empty one, which is what the stored line has. Clear
    // first, then ask for duplicates.
    ClearUnusedParts(*again);
    EXPECT_TRUE(IsDuplicateCondition(u->GetAt(1), 0, *again));
}

TEST(UnionRules, CaptionsAndImages)
{
    // A second day of 0 means no day window, even when the first day is 3. With both days set the
    // prefix appears, also for equal days such as 5-5.
    const struct {
        BYTE allOf;
        int from, to;
        const char* caption;
    } groups[] = {
        {kGroupAllOf, 0, 0, "下列条件同时成立"},
        {kGroupAnyOf, 0, 0, "下列条件之一成立"},
        {kGroupAllOf, 3, 0, "下列条件同时成立"},
        {kGroupAllOf, 2, 10, "向前2-10天之间,下列条件同时成立"},
        {kGroupAnyOf, 5, 5, "向前5-5天之间,下列条件之一成立"},
    };
    for (const auto& g : groups)
        EXPECT_EQ(GroupCaption(g.allOf, g.from, g.to), g.caption);
    EXPECT_EQ(GroupImage(kGroupAllOf), 44);
    EXPECT_EQ(GroupImage(kGroupAnyOf), 45);
    // Types 2 and -2 share image 3, while 18 gets 7 like type 1 although it contains the bit of 2.
    const struct {
        int32_t type;
        int image;
    } images[] = {{-2, 3}, {1, 7}, {2, 3}, {4, 4}, {8, 8}, {17, 9}, {18, 7}, {kConditionTypeNone, 7}};
    for (const auto& i : images)
        EXPECT_EQ(ConditionImage(i.type), i.image) << i.type;
    EXPECT_STREQ(ConditionTypeName(1), "技术指标");
    EXPECT_STREQ(ConditionTypeName(8), "五彩Ｋ线");
    // A type without a name yields null rather than an empty text, so a caller has to test the
    // result before using it.
    EXPECT_EQ(ConditionTypeName(17), nullptr);
}

TEST(UnionRules, DescriptionsShowFieldCaptions)
{
    FieldNames names;
    names.Add("股本数据", 11151, "总股本(万)");
    names.Add("财务数据", 11195, "每股收益(元)");
    // The same id stands under two headings, and the caption under 股本数据 must win over this one.
    names.Add("财务数据", 11151, "not this one");
    names.Add("股票行情字段", 10049, "现价");
    EXPECT_EQ(FieldCaption(names.Dictionary(), 11151), "总股本(万)");
    EXPECT_EQ(FieldCaption(names.Dictionary(), 11195), "每股收益(元)");
    EXPECT_EQ(FieldCaption(names.Dictionary(), 10049), "");  // quote fields are not looked at
    EXPECT_EQ(FieldCaption(names.Dictionary(), -1), "");
    EXPECT_EQ(FieldCaption(nullptr, 11151), "");

    CUnionCondition u;
    CConditionGroup* g = MakeGroup(kGroupAllOfText, kGroupAllOf);
    g->Add(MakeLine("MA", 1, 6, "MA1", kCompareGreater, "10"));
    g->Add(MakeLine(kFieldRootName, 18, 6, "11151", kCompareGreater, "5000"));
    g->Add(MakeLine(kFieldRootName, 18, 6, "10049", kCompareLess, "3"));
    u.Add(g);
    u.Add(MakeGroup(kGroupAnyOfText, kGroupAnyOf));
    // Groups count from 1 and their lines as 1.1, 1.2 and so on; each entry ends with a line
    // break, and a group without lines still gets its caption. Field 11151 is shown by its
    // caption, while quote field 10049 finds none and leaves empty brackets.
    EXPECT_EQ(DescribeUnionCondition(&u, names.Dictionary()),
              "1.下列条件同时成立\r\n1.1" + g->GetAt(0)->GetDescription("技术指标") +
                  "\r\n1.2当前<基本面/行情>选股:[总股本(万)]大于5000\r\n1.3当前<基本面/行情>选股:[]小于3\r\n"
                  "2.下列条件之一成立\r\n");
    // The conditions keep their field ids.
    EXPECT_EQ(g->GetAt(1)->m_strLine.Get(), "11151");
    EXPECT_EQ(DescribeLineCondition(nullptr, names.Dictionary()), "");
    // Type 17 has no type name, and its description is empty even though the line itself exists.
    std::unique_ptr<CLineCondition> none(MakeLine("X", 17, 6, "", 0, ""));
    EXPECT_EQ(DescribeLineCondition(none.get(), names.Dictionary()), "");
}

}  // namespace
