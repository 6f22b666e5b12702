// The compiled formula record: construction, name resolution along views,
// parameter and line texts, search, copies and foreign records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "formula/Expression.h"
#include "formula/OutputLine.h"

using namespace exprtest;

namespace {

class ExpressionTest : public ModuleStateTest {};

// A formula with numeric parameters in this order.
struct ParamSpec {
    const char* name;
    // The values stand in the order NewNumber takes them: current value first, then the lower and
    // upper bound. {"N", 12, 2, 100} is a parameter of 12 that GetParamTexts shows as
    // N:Param#1(2-100).
    double value, min, max;
};

// The list order becomes the parameter order, which numbers the parameter texts and decides which
// argument binds to which parameter. ASSERT_TRUE needs a function returning void, and a failure
// leaves this helper without ending the test that called it.
void AddParams(CExpression& f, std::initializer_list<ParamSpec> params)
{
    for (const ParamSpec& p : params)
        ASSERT_TRUE(f.AddParameter(p.name, NewNumber(p.value, p.min, p.max)));
}

// A view of a new tree inside pParent, wrapped in a formula value.
CExpValue* NewView(CExpression* pParent, CExprNode* pTree, DWORD valueFlags = 0)
{
    // The view gets its tree and parent before it goes into the value. The value comes back
    // without an owner, so the caller has to hand it on, as the tests do through AddVariable or
    // SetAt. The view points back at pParent for its maps, so pParent has to stay alive while the
    // view is used.
    CExpression* pView = new CExpression;
    pView->AttachSubTree(pParent, pTree);
    CExpValue* pValue = new CExpValue;
    pValue->AddFlags(valueFlags);
    pValue->SetData(pView);
    return pValue;
}

// Copies the texts into a standard vector so that one EXPECT_EQ compares the whole list, its
// length and order included, and prints both sides when they differ.
std::vector<std::string> Lines(const CStringArray& a)
{
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.emplace_back(a.GetAt(i).GetString());
    return v;
}

}  // namespace

TEST_F(ExpressionTest, NewFormulaIsUncompiledWithDayPeriodAndOwnChart)
{
    CExprNameMap map;
    CExpression a;
    // The maps given to this constructor are not the formula's own parameters: GetParamMap still
    // gives null for b, and both constructors have to leave the same starting state.
    CExpression b(&map, &map, &map);
    for (const CExpression* f : {&a, &b}) {
        EXPECT_EQ(f->GetFlags(), 16u);
        EXPECT_EQ(f->GetDefaultPeriod(), 64);
        EXPECT_EQ(f->GetDisabledPeriods(), 0);
        EXPECT_EQ(f->GetType(), 0);
        EXPECT_FALSE(f->IsCompiled());
        EXPECT_EQ(f->GetParamMap(), nullptr);
        EXPECT_EQ(f->GetParamCount(), 0);
        EXPECT_EQ(f->GetKindFlag(), 4);
        EXPECT_EQ(f->GetSource(), "");
        EXPECT_EQ(f->m_strSource.GetLength(), 0);
        EXPECT_EQ(f->GetDataSource(), nullptr);
    }
    // The common flag is added to the starting flags instead of replacing them, and that alone
    // turns the kind flag from 4 to 3.
    a.SetFlags(a.GetFlags() | kFormulaCommon);
    EXPECT_EQ(a.GetKindFlag(), 3);
    // IsCompiled goes by the parse position, where -1 means compiled. Later tests set the same
    // value to get a formula that counts as compiled without running the parser, even with no tree
    // in it.
    a.m_nParsePos = -1;
    EXPECT_TRUE(a.IsCompiled());
}

// Letter case and length both count: neither "abc" nor the longer "Abcd" opens "Abc". A null
// password is taken as an empty one, so it matches a formula that has none.
TEST_F(ExpressionTest, CheckPasswordIsByteForByte)
{
    struct Case {
        const char* stored;
        const char* given;
        bool expected;
    } cases[] = {
        {"Abc", "Abc", true}, {"Abc", "abc", false}, {"Abc", "", false}, {"Abc", "Abcd", false},
        {"", "", true},       {"", nullptr, true},   {"", "x", false},   {"密码", "密码", true},
    };
    for (const Case& c : cases) {
        CExpression f;
        f.SetPassword(c.stored);
        EXPECT_EQ(f.CheckPassword(c.given), c.expected) << c.stored << " / " << (c.given ? c.given : "(null)");
    }
}

// The stored text carries two zero bytes at its end that count in its length, while GetSource
// leaves them off. "C>O" is 3 characters, stored as 5.
TEST_F(ExpressionTest, SourceKeepsExactlyTwoEndMarks)
{
    CExpression f;
    f.SetSourceText("C>O");
    EXPECT_EQ(f.m_strSource.GetLength(), 5);
    EXPECT_EQ(f.GetSource(), "C>O");
    // Setting it from its own stored text never piles up end marks.
    for (int i = 0; i < 3; ++i)
        f.SetSourceText(f.m_strSource);
    // If the marks were added without dropping the old ones, three rounds would have brought the
    // length from 5 to 11.
    EXPECT_EQ(f.m_strSource.GetLength(), 5);
    EXPECT_EQ(f.m_strSource.GetAt(3), '\0');
    EXPECT_EQ(f.m_strSource.GetAt(4), '\0');
}

// Two kinds of lookup are covered. With a type of 0 or more the name is looked for in the shared
// expression map and nowhere else; with -1 that map is skipped, and the shared variables, the
// functions and the formula's own names up the parent chain are tried.
TEST_F(ExpressionTest, FindVariableResolvesAlongTheChain)
{
    CExprNameMap exprMap, varMap, funcMap;
    SetSharedNameMaps(&exprMap, &varMap, &funcMap);
    CExpValue* pMacd = NewFormulaValue(1, "MACD");
    // The key is the type digit followed by the upper-case name, so looking up "macd" with type 1
    // finds "1MACD", while the same name with type 2 finds nothing.
    exprMap.SetAt("1MACD", pMacd);
    CNumericValue* pSharedVar = NewNumber(1);
    CNumericValue* pSharedDup = NewNumber(2);
    varMap.SetAt("SV", pSharedVar);
    varMap.SetAt("DUP", pSharedDup);
    CNumericValue* pFunction = NewNumber(3);
    funcMap.SetAt("MA", pFunction);
    // DUP stands in both the variable and the function map so that the order shows: the lookup has
    // to return the shared variable with value 2, not this function entry with value 4.
    funcMap.SetAt("DUP", NewNumber(4));

    CExpression parent;
    AddParams(parent, {{"N", 12, 1, 100}, {"M", 26, 1, 100}});
    // This runs before the first AddVariable, so it checks that a lookup in a formula without a
    // variable map gives null.
    CValue* pN = parent.LookupVariable("x");  // no variables yet
    EXPECT_EQ(pN, nullptr);
    CExpValue* pVar = NewFormulaValue(0, "");
    ASSERT_TRUE(parent.AddVariable("Dif", pVar));
    CObject* pParamN = nullptr;
    ASSERT_TRUE(parent.GetParamMap()->Lookup("N", pParamN));

    // A view inside the parent, and a view inside that view.
    CExpValue* pChild = NewView(&parent, Leaf("DIF"));
    ASSERT_TRUE(parent.AddVariable("LINE", pChild));
    CExpression* pView = pChild->GetFormula();
    CExpression grandChild;
    // The chain is now grandChild, pView, parent. Finding N from grandChild takes two steps up,
    // which a lookup that tried the direct parent alone would miss.
    grandChild.AttachSubTree(pView, Leaf("N"));
    CNumericValue* pOwn = NewNumber(5);
    // The parameter has to be added after AttachSubTree, because attaching releases the maps the
    // formula had before, and OWN would be lost with them.
    grandChild.AddParameter("OWN", pOwn);

    struct Case {
        const char* what;
        const CExpression* formula;
        const char* name;
        int type;
        short kind;
        const CObject* value;
    } cases[] = {
        {"typed, by formula key", &parent, "macd", 1, kFindFormula, pMacd},
        {"typed, other type", &parent, "MACD", 2, kFindNone, nullptr},
        {"typed lookup stops at the expression map", &parent, "DIF", 1, kFindNone, nullptr},
        {"shared variable first", &parent, "dup", -1, kFindSharedVariable, pSharedDup},
        {"shared variable", &parent, "SV", -1, kFindSharedVariable, pSharedVar},
        {"function", &parent, "ma", -1, kFindFunction, pFunction},
        {"own variable", &parent, "dif", -1, kFindVariable, pVar},
        {"own parameter", &parent, "n", -1, kFindParameter, pParamN},
        {"view: parent's variable", pView, "DIF", -1, kFindVariable, pVar},
        {"view: parent's parameter", pView, "N", -1, kFindParameter, pParamN},
        {"view of a view: own parameter first", &grandChild, "OWN", -1, kFindParameter, pOwn},
        {"view of a view: grandparent's parameter", &grandChild, "n", -1, kFindParameter, pParamN},
        {"nowhere", &grandChild, "ZZ", -1, kFindNone, nullptr},
        {"untyped lookups skip the expression map", &parent, "1MACD", -1, kFindNone, nullptr},
    };
    for (const Case& c : cases) {
        // 99 is none of the expected kinds, so a lookup that returns without setting the kind
        // fails here, also when it finds nothing.
        short kind = 99;
        const CValue* pFound = c.formula->FindVariable(c.name, kind, c.type);
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(pFound, c.value) << c.what;
    }
    // LookupVariable sees only the formula's own variables.
    EXPECT_EQ(parent.LookupVariable("dif"), pVar);
    // FindVariable finds DIF from this same view by going up to the parent. LookupVariable does
    // not climb, so code that needs inherited names has to use FindVariable.
    EXPECT_EQ(pView->LookupVariable("DIF"), nullptr);

    CExprNameMap::RemoveAll(&exprMap, FALSE);
    CExprNameMap::RemoveAll(&varMap, FALSE);
    CExprNameMap::RemoveAll(&funcMap, FALSE);
}

TEST_F(ExpressionTest, FindVariableEndsOnACyclicParentChain)
{
    CExpression f;
    // The formula is made its own parent, the shortest possible loop. A search that followed
    // parents until it met null would hang here instead of failing.
    f.m_pParent = &f;
    short kind = 99;
    EXPECT_EQ(f.FindVariable("X", kind, -1), nullptr);
    EXPECT_EQ(kind, kFindNone);
    // The loop is undone before f is destroyed, so that the destructor meets an ordinary formula
    // without a parent.
    f.m_pParent = nullptr;
}

TEST_F(ExpressionTest, ParamTextsShowTheRangeOfEachNumericParameter)
{
    CExpression f;
    AddParams(f, {{"N", 12, 2, 100}, {"m", 5, 0, 100}, {"NEG", 0, -5, 0.5}, {"F", 0, 0.25, 12.5}});
    // A parameter of another kind keeps its place but gets no line.
    f.AddParameter("BOUND", new CExpValue);
    f.AddParameter("LAST", NewNumber(1, 1, 3));
    // The heading comes first, then one line for each numeric parameter with its bounds, not its
    // value. BOUND is the fifth parameter and is left out, yet LAST keeps number 6, so the numbers
    // follow the position in the map and not the line. In NEG the first hyphen is the sign of -5
    // and the second separates the bounds.
    EXPECT_EQ(Lines(f.GetParamTexts()),
              (std::vector<std::string>{" 请设置计算参数：", "N:Param#1(2-100)", "M:Param#2(0-100)",
                                        "NEG:Param#3(-5-0.5)", "F:Param#4(0.25-12.5)",
                                        "LAST:Param#6(1-3)"}));

    // A view shows its parent's parameters; a formula without any shows nothing.
    CExpression view;
    // No tree is needed here: the parent link alone gives the view its parameters. The 6 lines are
    // the heading and five numeric parameters.
    view.AttachSubTree(&f, nullptr);
    EXPECT_EQ(view.GetParamTexts().GetSize(), 6);
    CExpression none;
    EXPECT_EQ(none.GetParamTexts().GetSize(), 0);
}

// The fraction is cut towards zero, so 9.7 gives 9 and -3.9 gives -3. Values outside the int range
// stop at its limits and a NaN gives 0; these need checks before the conversion, since a plain
// cast of such a double to int is undefined in C++.
TEST_F(ExpressionTest, ArgValuesAreTruncatedIntegersJoinedByCommas)
{
    struct Case {
        std::vector<double> values;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{12, 26, 9.7}, "12,26,9"},
        {{-3.9}, "-3"},
        {{1e20, -1e20, std::numeric_limits<double>::quiet_NaN()}, "2147483647,-2147483648,0"},
    };
    for (const Case& c : cases) {
        CExpression f;
        // The digit is raised after each parameter, giving P0, P1 and P2, because parameters are
        // kept by name and a repeated name would not make a new entry. One digit is enough for up
        // to ten values.
        char name[] = "P0";
        for (double v : c.values) {
            f.AddParameter(name, NewNumber(v));
            ++name[1];
        }
        EXPECT_EQ(CExpression::FormatArgValues(&f), c.expected);
    }
    EXPECT_EQ(CExpression::FormatArgValues(nullptr), "");
}

// The text stays empty until a variable carries the drawn flag, even though the parameters exist
// from the start. An intermediate variable like DIF does not count, and the values are then listed
// as 12,26,9 without names.
TEST_F(ExpressionTest, FirstLineParamTextNeedsADrawnLine)
{
    CExpression f;
    AddParams(f, {{"SHORT", 12, 1, 100}, {"LONG", 26, 1, 100}, {"MID", 9, 1, 100}});
    EXPECT_EQ(f.GetFirstLineParamText(), "");
    f.AddVariable("DIF", NewView(&f, Leaf("C")));
    EXPECT_EQ(f.GetFirstLineParamText(), "") << "an intermediate variable only";
    f.AddVariable("DEA", NewView(&f, Leaf("C"), kValueDrawn));
    EXPECT_EQ(f.GetFirstLineParamText(), "12,26,9");
}

// GetDrawLines returns the number of drawn lines and adds a newly made record for each of them to
// the array. Variables without the drawn flag are passed over, so TMP gives no record though it
// comes first in the map.
TEST_F(ExpressionTest, DrawLinesDescribeEachDrawnLine)
{
    CExpression f;
    AddParams(f, {{"N", 5, 1, 100}, {"M", 10, 1, 100}});
    CString args = "untouched";
    CPtrArray records;
    EXPECT_EQ(f.GetDrawLines(args, records), 0) << "no variables";

    f.AddVariable("TMP", NewView(&f, Leaf("C")));
    EXPECT_EQ(f.GetDrawLines(args, records), 0) << "intermediate variables only";
    EXPECT_EQ(records.GetSize(), 0);

    CExpValue* pA = NewView(&f, Leaf("C"), kValueDrawn);
    // Attribute items: the first ORs into the style, the next three are the
    // attributes, a fifth is ignored.
    for (double v : {7.0, 6.0, 5.0, 4.0, 3.0})
        pA->AddParam(NewNumber(v));  // put in front: the order is 3,4,5,6,7
    f.AddVariable("A", pA);
    // The unnamed line is stored under the empty name, as the parser does.
    f.GetVariableMap()->SetAt("", NewView(&f, Leaf("O"), kValueDrawn | kValueUnnamed));

    EXPECT_EQ(f.GetDrawLines(args, records), 2);
    EXPECT_EQ(args, "5,10") << "from the first variable's formula";
    ASSERT_EQ(records.GetSize(), 2);
    const DrawLineRecord* r0 = static_cast<const DrawLineRecord*>(records.GetAt(0));
    const DrawLineRecord* r1 = static_cast<const DrawLineRecord*>(records.GetAt(1));
    EXPECT_STREQ(r0->name, "A");
    // The items were put in as 7, 6, 5, 4, 3 and read back from the front: 3 goes into the style,
    // 4, 5 and 6 become the attributes and 7 is dropped.
    EXPECT_EQ(r0->style, kDrawLineStyle | 3u);
    EXPECT_EQ(r0->attr2, 4);
    EXPECT_EQ(r0->attr3, 5);
    EXPECT_EQ(r0->attr4, 6);
    EXPECT_STREQ(r1->name, "") << "the unnamed line";
    // A drawn line without attribute items gets the plain style and zero attributes, so the values
    // of line A must not carry over into the next record.
    EXPECT_EQ(r1->style, kDrawLineStyle);
    EXPECT_EQ(r1->attr2, 0);
    // The records belong to the caller. CPtrArray holds untyped pointers and frees nothing they
    // point to, so each one is cast back to its real type and deleted.
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        delete static_cast<DrawLineRecord*>(records.GetAt(i));
}

// The field text is upper-cased before the comparison but the search text is not, so callers have
// to pass it in upper case: "NOTES" finds "notes", while "ema" does not find "EMA(C,26)". The
// fields value is a set of bits, and 0 searches nothing.
TEST_F(ExpressionTest, FindSearchesTheChosenFieldsInOrder)
{
    CExpression f;
    f.SetType(1);
    f.SetName("MACD");
    f.SetDescription("平滑异同平均 macd");
    f.SetNotes("notes");
    f.SetParamWizardText("wizard");
    f.SetSourceText("DIF:EMA(C,12)-EMA(C,26);");

    struct Case {
        const char* what;
        const char* text;
        int fields;
        bool expected;
    } cases[] = {
        {"name", "MAC", kFindInName, true},
        {"description, though the name matches too", "MACD", kFindInDescription, true},
        {"description in Chinese", "异同", kFindInDescription, true},
        {"not in a field left out", "NOTES", kFindInName | kFindInDescription, false},
        {"notes, upper-cased", "NOTES", kFindInNotes, true},
        {"wizard text", "WIZ", kFindInWizardText, true},
        {"source", "EMA(C,26)", kFindInSource, true},
        {"the search text is not upper-cased", "ema", kFindInSource, false},
        {"no field", "MACD", 0, false},
    };
    for (const Case& c : cases) {
        CString found;
        EXPECT_EQ(f.Find(c.text, c.fields, &found), c.expected) << c.what;
    }
    CString found;
    // The output text does not depend on the search: X is not in the name and the name was the one
    // field asked for, yet all fields are collected. Each field's text comes before its label, and
    // the name has the type digit in front.
    f.Find("X", kFindInName, &found);
    EXPECT_EQ(found, "1MACD公式全名平滑异同平均 macd公式描述notes公式注释wizard参数精灵"
                     "DIF:EMA(C,12)-EMA(C,26);公式表达式");
}

// A password keeps the source out of both the search and the collected text. The source label
// still appears, with nothing before it, so the layout of the text is the same as for an open
// formula.
TEST_F(ExpressionTest, FindNeitherSearchesNorShowsAProtectedSource)
{
    CExpression f;
    f.SetType(1);
    f.SetName("SECRET");
    f.SetDescription("desc");
    f.SetPassword("pw");
    f.SetSourceText("HIDDEN:C*2;");
    CString found;
    EXPECT_FALSE(f.Find("HIDDEN", kFindInSource, &found));
    EXPECT_EQ(found.Find("HIDDEN"), -1);
    EXPECT_EQ(found, "1SECRET公式全名desc公式描述公式注释参数精灵公式表达式");
    // Asking for the protected source together with another field must not make the whole search
    // fail; the description still matches after upper-casing.
    EXPECT_TRUE(f.Find("DESC", kFindInDescription | kFindInSource, &found)) << "other fields as usual";
    // The output pointer may be null when the caller wants the answer alone.
    EXPECT_TRUE(f.Find("SEC", kFindInName, nullptr));
}

TEST_F(ExpressionTest, AssignFromCopiesTextsAndNumericParameters)
{
    CExpression source;
    source.SetType(4);
    source.SetName("SYS");
    source.SetPassword("pw");
    source.SetDescription("d");
    source.SetNotes("n");
    source.SetParamWizardText("w");
    source.SetSecondText("s");
    source.SetDisabledPeriods(3);
    source.SetDefaultPeriod(128);
    source.SetFlags(0x20000010);
    source.SetSourceText("BUY:C>O;");
    AddParams(source, {{"N", 5, 1, 10}});
    source.AddParameter("BOUND", new CExpValue);
    // The source counts as compiled, but the target must not afterwards: AssignFrom copies the
    // text and the parameters and not the compiled state, so the target has to be compiled again
    // before use.
    source.m_nParsePos = -1;

    CExpression target;
    target.SetName("KEEP");
    target.AddVariable("OLD", new CExpValue);  // dropped and freed
    target.AddParameter("OLD", NewNumber(1));
    // The target starts with a variable, a parameter, a tree and the compiled mark of its own, so
    // the checks below show that old contents are replaced and not mixed with the new ones.
    target.m_pRoot = Number(1);
    target.m_nParsePos = -1;
    target.AssignFrom(&source);
    target.AssignFrom(&source);  // twice: nothing piles up

    EXPECT_EQ(target.GetName(), "KEEP") << "a formula with a name keeps it";
    EXPECT_EQ(target.GetType(), 4);
    EXPECT_EQ(target.GetFlags(), 0x20000010u);
    EXPECT_EQ(target.GetPassword(), "pw");
    EXPECT_EQ(target.GetDescription(), "d");
    EXPECT_EQ(target.GetNotes(), "n");
    EXPECT_EQ(target.GetParamWizardText(), "w");
    EXPECT_EQ(target.GetSecondText(), "s");
    EXPECT_EQ(target.GetDisabledPeriods(), 3);
    EXPECT_EQ(target.GetDefaultPeriod(), 128);
    EXPECT_EQ(target.m_strSource.GetLength(), 10);
    EXPECT_FALSE(target.IsCompiled());
    EXPECT_EQ(target.GetVariableMap(), nullptr);
    // N and BOUND are the two. OLD is gone, and the second AssignFrom has replaced the entries
    // instead of adding to them.
    ASSERT_EQ(target.GetParamCount(), 2);
    CObject* pN = nullptr;
    ASSERT_TRUE(target.GetParamMap()->Lookup("N", pN));
    CObject* pSourceN = nullptr;
    source.GetParamMap()->Lookup("N", pSourceN);
    // Both formulas free their own parameters, so a shared value would be freed twice, and a
    // change in one would show in the other.
    EXPECT_NE(pN, pSourceN) << "a copy of its own";
    EXPECT_EQ(static_cast<CNumericValue*>(pN)->GetValue(nullptr), 5);
    EXPECT_EQ(static_cast<CNumericValue*>(pN)->GetMax(), 10);
    CObject* pBound = nullptr;
    ASSERT_TRUE(target.GetParamMap()->Lookup("BOUND", pBound));
    EXPECT_TRUE(pBound->IsKindOf(RUNTIME_CLASS(CNumericValue))) << "every parameter becomes a number";

    CExpression unnamed;
    target.AssignFrom(&unnamed);
    target.AssignFrom(nullptr);
    EXPECT_EQ(target.GetType(), 4) << "a source without name changes nothing";

    CExpression fresh;
    fresh.AssignFrom(&source);
    EXPECT_EQ(fresh.GetName(), "SYS");
}

// The source's parameters may be the very ones about to be replaced, so they have to be copied
// before the old map is let go. Freeing first would leave the copy reading freed values, or leave
// the formula with no parameters.
TEST_F(ExpressionTest, AssignFromItselfOrItsOwnViewKeepsItsParameters)
{
    CExpression f;
    f.SetName("F");
    f.SetSourceText("X");
    AddParams(f, {{"N", 5, 1, 10}, {"M", 6, 1, 10}});
    f.AssignFrom(&f);
    EXPECT_EQ(f.GetParamCount(), 2);
    EXPECT_EQ(f.GetSource(), "X");

    CExpression view;
    view.AttachSubTree(&f, nullptr);
    // The name is needed for the test to mean anything: AssignFrom ignores a source without one,
    // and the checks below would then pass without any copying.
    view.SetName("V");
    f.AssignFrom(&view);  // the view borrows the very map being replaced
    EXPECT_EQ(f.GetParamCount(), 2);
    EXPECT_EQ(CExpression::FormatArgValues(&f), "5,6");
}

// Builds an instance of a referenced formula. Arguments take the parameters from the front, by
// position and not by name, and parameters left over keep the default of the referenced formula.
// Here SHORT is bound to 5, LONG to X+1, and MID stays the number 9.
TEST_F(ExpressionTest, AssignWithParamsBindsArgumentsInOrder)
{
    CExpression referenced;
    referenced.SetType(1);
    referenced.SetName("MACD");
    referenced.SetDescription("d");
    referenced.SetPassword("pw");
    referenced.SetFlags(0x18);
    referenced.SetSourceText("DIF:C;");
    AddParams(referenced, {{"SHORT", 12, 1, 100}, {"LONG", 26, 1, 100}, {"MID", 9, 1, 100}});

    CExpression caller;
    caller.SetType(2);
    CExprNode* pArgTree = Node(kNodeList, Number(5), Node(kNodeAdd, Leaf("X"), Number(1)));
    ParamList args;
    // The list node is flattened into two entries that point into pArgTree and do not own their
    // nodes. The tree therefore has to live until both rounds below are done, and is freed once at
    // the end.
    CollectArguments(pArgTree, &args);
    ASSERT_EQ(args.GetCount(), 2);

    // The reference may hold the formula itself or the value holding it.
    for (bool bHeldByValue : {false, true}) {
        SCOPED_TRACE(bHeldByValue);
        CExprFormulaRef reference;
        CExpValue* pHolder = nullptr;
        if (bHeldByValue) {
            pHolder = new CExpValue;
            CExpression* pCopy = new CExpression;
            // AssignFrom gives the holder a full formula of its own, with the three parameters, so
            // both rounds must produce the same instance.
            pCopy->AssignFrom(&referenced);
            pHolder->SetData(pCopy);
            reference.m_pValue = pHolder;
        } else {
            reference.m_pValue = &referenced;
        }
        reference.m_pArgs = &args;

        CExpression instance;
        instance.SetName("MACD");
        instance.AddParameter("OLD", NewNumber(1));
        instance.AssignWithParams(&caller, &reference);

        EXPECT_EQ(instance.GetName(), "MACD");
        EXPECT_EQ(instance.GetType(), 1);
        EXPECT_EQ(instance.GetFlags(), 0x18u);
        EXPECT_EQ(instance.GetSource(), "DIF:C;");
        EXPECT_EQ(instance.m_strSource.GetLength(), 8);
        // The password and the description are left behind, unlike with AssignFrom, and the
        // default period becomes 0 instead of the 64 a new formula starts with.
        EXPECT_EQ(instance.GetPassword(), "");
        EXPECT_EQ(instance.GetDescription(), "");
        EXPECT_EQ(instance.GetDefaultPeriod(), 0);
        // Three parameters, not four: OLD, which the instance had before, is dropped.
        ASSERT_EQ(instance.GetParamCount(), 3);
        const CExprNameMap* pParams = instance.GetParamMap();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const CValue* pBound = static_cast<const CValue*>(pParams->GetOrderAt(i));
            ASSERT_TRUE(pBound->IsKindOf(RUNTIME_CLASS(CExpValue)));
            EXPECT_EQ(pBound->GetFlags(), kValueFormula | kValueBoundArgument);
            const CExpression* pView = pBound->GetFormula();
            ASSERT_NE(pView, nullptr);
            EXPECT_TRUE(pView->GetFlags() & kFormulaBoundArgument);
            // The X in X+1 is a name of the caller, not of the referenced formula. The bound view
            // therefore has the caller as its parent and the caller's type 2, so its names are
            // looked up there.
            EXPECT_EQ(pView->GetParent(), &caller) << "evaluated in the caller's context";
            EXPECT_EQ(pView->GetType(), 2);
            ASSERT_NE(pView->GetRoot(), nullptr);
            EXPECT_NE(pView->GetRoot(), args.GetAt(i)) << "a copy of the argument";
            EXPECT_EQ(pView->GetRoot()->m_nCode, args.GetAt(i)->m_nCode);
        }
        const CValue* pDefault = static_cast<const CValue*>(pParams->GetOrderAt(2));
        ASSERT_TRUE(pDefault->IsKindOf(RUNTIME_CLASS(CNumericValue)));
        EXPECT_EQ(const_cast<CValue*>(pDefault)->GetValue(nullptr), 9);
        EXPECT_EQ(pParams->FindName(pDefault), "MID");
        // The holder owns its value only once the reference parser put its
        // own copy there.
        reference.m_pValue = nullptr;
        delete pHolder;
    }

    // Missing pieces: nothing happens.
    CExpression untouched;
    untouched.SetName("U");
    CExprFormulaRef empty;
    untouched.AssignWithParams(&caller, &empty);
    untouched.AssignWithParams(nullptr, &empty);
    untouched.AssignWithParams(&caller, nullptr);
    // 16 is the starting value of a new formula, so it shows that none of the three calls got as
    // far as replacing anything.
    EXPECT_EQ(untouched.GetFlags(), 16u);
    FreeTree(pArgTree);
}

namespace {

// A foreign record laid out as the manager's reader finds it: head (kind at
// byte 4), parameter entries, then text blocks and the wizard block.
struct ForeignRecordBuilder {
    std::vector<BYTE> bytes;
    // Positions are kept as offsets because the vector moves its contents as it grows; Record
    // turns them into pointers once the bytes are final. There is room for four parameters, so a
    // builder must not be given more.
    size_t paramAt[4] = {};
    int nParams = 0;
    size_t descriptionAt = 0, sourceAt = 0, notesAt = 0, wizardAt = 0;

    explicit ForeignRecordBuilder(int kind, std::initializer_list<std::pair<const char*, std::vector<float>>> params)
    {
        // The head is 30 bytes: the kind at 4, the name at 8 and the parameter count at 26. The
        // first parameter entry follows directly.
        Append(Bytes().I32(0).I32(kind).Text("NAME").Zeros(14).I32(static_cast<int32_t>(params.size())).s);
        for (const auto& [name, floats] : params) {
            paramAt[nParams++] = bytes.size();
            Bytes entry;
            // The three floats are lower bound, upper bound and value, so {1, 10, 5} is the value
            // 5 between 1 and 10. This differs from ParamSpec, where the value comes first.
            for (float f : floats)
                entry.F32(f);
            entry.Zeros(4);
            // With 12 bytes of floats and 4 zero bytes before it, the name starts at offset 16 and
            // the entry is 32 bytes long. A name may have at most 15 bytes, so that a zero byte
            // ends it within the field.
            std::string field(16, '\0');
            std::memcpy(field.data(), name, std::strlen(name));
            entry.Text(field);
            Append(entry.s);
        }
        descriptionAt = Block("描述");
        sourceAt = Block("DIF:C-O;");
        notesAt = Block("notes");
        wizardAt = bytes.size();
        // This block is laid out differently from the others: its text length stands at offset 9
        // and the text at 13. The damage cases below rely on these offsets.
        Append(Bytes().I32(9).Zeros(5).I32(6).Text("wizard").s);
    }
    // A block is a 4-byte length followed by that many bytes, without an end mark, so a reader has
    // to go by the length. The result is where the length starts, not the text.
    size_t Block(const std::string& text)
    {
        const size_t at = bytes.size();
        Append(Bytes().I32(static_cast<int32_t>(text.size())).Text(text).s);
        return at;
    }
    void Append(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void PutI32(size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

    // The description over a buffer of exactly the record's size, so that
    // any read past it is seen by the sanitizers.
    ForeignFormulaRecord Record(std::vector<BYTE>& storage) const
    {
        // The pointers in the result lead into storage and not into bytes, so storage has to
        // outlive the record. Changes made to storage afterwards are seen through them.
        storage = bytes;
        ForeignFormulaRecord r;
        r.pRecord = storage.data();
        r.nRecordSize = static_cast<UINT>(storage.size());
        r.nParams = nParams;
        for (int i = 0; i < nParams; ++i)
            r.params[i] = storage.data() + paramAt[i];
        r.pDescription = storage.data() + descriptionAt;
        r.pSource = storage.data() + sourceAt;
        r.pNotes = storage.data() + notesAt;
        r.pWizard = storage.data() + wizardAt;
        return r;
    }
};

}  // namespace

TEST_F(ExpressionTest, ImportForeignTakesTypeTextsAndParameters)
{
    // Kinds 3 and 4 both give type 1 and differ in their flags, 8 and 16. Kinds outside the known
    // ones, such as 7 and -1, give type 0 and are still imported, not refused.
    struct Case {
        int kind;
        BYTE type;
        DWORD flags;
    } cases[] = {{3, 1, 8}, {4, 1, 16}, {5, 8, 0}, {1, 4, 0}, {0, 2, 0}, {7, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForeignRecordBuilder b(c.kind, {{"N", {1, 10, 5}}, {"", {1, 2, 3}}, {"M", {-1, 1, 0.5f}}});
        std::vector<BYTE> storage;
        const ForeignFormulaRecord r = b.Record(storage);
        // The formula starts out with contents of its own. The import keeps the name, clears the
        // password and the second text, drops the variables and takes away the compiled mark.
        CExpression f;
        f.SetName("KEPT");
        f.SetPassword("pw");
        f.SetSecondText("s");
        f.AddVariable("OLD", new CExpValue);
        f.m_nParsePos = -1;
        ASSERT_TRUE(f.ImportForeign(&r));
        EXPECT_EQ(f.GetType(), c.type);
        EXPECT_EQ(f.GetFlags(), c.flags);
        EXPECT_EQ(f.GetName(), "KEPT");
        EXPECT_EQ(f.GetPassword(), "");
        EXPECT_EQ(f.GetSecondText(), "");
        EXPECT_EQ(f.GetDescription(), "描述");
        EXPECT_EQ(f.GetSource(), "DIF:C-O;");
        EXPECT_EQ(f.m_strSource.GetLength(), 10);
        EXPECT_EQ(f.GetNotes(), "notes");
        EXPECT_EQ(f.GetParamWizardText(), "wizard");
        EXPECT_EQ(f.GetDefaultPeriod(), 0);
        EXPECT_FALSE(f.IsCompiled());
        EXPECT_EQ(f.GetVariableMap(), nullptr);
        ASSERT_EQ(f.GetParamCount(), 2) << "an entry without name is skipped";
        CObject* pN = nullptr;
        ASSERT_TRUE(f.GetParamMap()->Lookup("N", pN));
        const CNumericValue* n = static_cast<CNumericValue*>(pN);
        EXPECT_EQ(n->GetMin(), 1);
        EXPECT_EQ(n->GetMax(), 10);
        EXPECT_EQ(const_cast<CNumericValue*>(n)->GetValue(nullptr), 5);
    }
}

// A null block pointer means the record has nothing for that text, which is not the same as an
// empty text: the old one stays, while blocks that are present are still taken over.
TEST_F(ExpressionTest, ImportForeignKeepsTextsOfAbsentBlocks)
{
    ForeignRecordBuilder b(4, {});
    std::vector<BYTE> storage;
    ForeignFormulaRecord r = b.Record(storage);
    r.pSource = nullptr;
    r.pNotes = nullptr;
    CExpression f;
    f.SetSourceText("OLD");
    f.SetNotes("old notes");
    ASSERT_TRUE(f.ImportForeign(&r));
    EXPECT_EQ(f.GetSource(), "OLD");
    EXPECT_EQ(f.m_strSource.GetLength(), 5);
    EXPECT_EQ(f.GetNotes(), "old notes");
    EXPECT_EQ(f.GetDescription(), "描述");
}

TEST_F(ExpressionTest, ImportForeignRefusesDamagedRecordsWithoutReadingPastThem)
{
    struct Case {
        const char* what;
        // The damage gets the builder for its offsets, the record for its pointers and counts, and
        // storage for the bytes. Bytes have to be changed in storage, because the record does not
        // look at the builder's own copy.
        void (*damage)(ForeignRecordBuilder& b, ForeignFormulaRecord& r, std::vector<BYTE>& storage);
    } cases[] = {
        {"no record", [](ForeignRecordBuilder&, ForeignFormulaRecord& r, std::vector<BYTE>&) { r.pRecord = nullptr; }},
        {"head shorter than its kind",
         [](ForeignRecordBuilder&, ForeignFormulaRecord& r, std::vector<BYTE>&) { r.nRecordSize = 7; }},
        {"text length past the record",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord& r, std::vector<BYTE>& s) {
             // The length becomes 255, while 24 bytes follow it: 5 of the notes and 19 of the
             // wizard block.
             std::memcpy(s.data() + b.notesAt, "\xFF\x00\x00\x00", 4);
             (void)r;
         }},
        {"negative text length",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord&, std::vector<BYTE>& s) {
             const int32_t v = -2;
             std::memcpy(s.data() + b.descriptionAt, &v, 4);
         }},
        {"huge text length",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord&, std::vector<BYTE>& s) {
             // Adding this length to an offset in 32-bit signed arithmetic would overflow, so a
             // check has to compare it with the bytes that remain.
             const int32_t v = 0x7FFFFFFF;
             std::memcpy(s.data() + b.sourceAt, &v, 4);
         }},
        {"wizard length past the record",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord&, std::vector<BYTE>& s) {
             // One more than the six bytes of text at the end of the record, so a limit check that
             // is off by one is caught.
             const int32_t v = 7;
             std::memcpy(s.data() + b.wizardAt + 9, &v, 4);
         }},
        {"record cut inside the wizard block",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord& r, std::vector<BYTE>&) {
             // The cut comes one byte into the length at offset 9, so the length itself has to be
             // checked for room before it is read.
             r.nRecordSize = static_cast<UINT>(b.wizardAt + 10);
         }},
        {"block before the record",
         [](ForeignRecordBuilder&, ForeignFormulaRecord& r, std::vector<BYTE>&) { r.pNotes = r.pRecord - 8; }},
        {"parameter entry past the record",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord& r, std::vector<BYTE>&) {
             // An entry takes 32 bytes and 20 are left: the start lies inside the record but the
             // end does not.
             r.params[0] = r.pRecord + b.bytes.size() - 20;
         }},
        {"parameter name without its end",
         [](ForeignRecordBuilder& b, ForeignFormulaRecord&, std::vector<BYTE>& s) {
             // The whole name field is filled, so no zero byte ends the name within the entry.
             std::memset(s.data() + b.paramAt[0] + 16, 'A', 16);
         }},
        {"more than four parameters", [](ForeignRecordBuilder&, ForeignFormulaRecord& r, std::vector<BYTE>&) { r.nParams = 5; }},
        {"negative parameter count", [](ForeignRecordBuilder&, ForeignFormulaRecord& r, std::vector<BYTE>&) { r.nParams = -1; }},
    };
    for (const Case& c : cases) {
        ForeignRecordBuilder b(4, {{"N", {1, 10, 5}}});
        std::vector<BYTE> storage;
        ForeignFormulaRecord r = b.Record(storage);
        c.damage(b, r, storage);
        CExpression f;
        // The formula gets recognisable contents before the import. A refusal must leave all of
        // them as they were, so the record has to be checked completely before the first field is
        // changed.
        f.SetType(2);
        f.SetFlags(0x30);
        f.SetSourceText("OLD");
        f.SetDescription("old");
        AddParams(f, {{"K", 1, 0, 2}});
        EXPECT_FALSE(f.ImportForeign(&r)) << c.what;
        EXPECT_EQ(f.GetType(), 2) << c.what;
        EXPECT_EQ(f.GetFlags(), 0x30u) << c.what;
        EXPECT_EQ(f.GetSource(), "OLD") << c.what;
        EXPECT_EQ(f.GetDescription(), "old") << c.what;
        EXPECT_EQ(f.GetParamCount(), 1) << c.what;
    }
    CExpression f;
    EXPECT_FALSE(f.ImportForeign(nullptr));
    CExpValue value;
    EXPECT_FALSE(value.ImportForeign(nullptr));
}

TEST_F(ExpressionTest, FormulaValueImportsIntoANewFormula)
{
    ForeignRecordBuilder b(5, {{"N", {1, 10, 5}}});
    std::vector<BYTE> storage;
    const ForeignFormulaRecord r = b.Record(storage);
    CExpValue value;
    // The value holds no formula yet; a successful import creates one inside it. Kind 5 becomes
    // type 8, as in a direct import.
    ASSERT_TRUE(value.ImportForeign(&r));
    ASSERT_NE(value.GetFormula(), nullptr);
    EXPECT_EQ(value.GetFormula()->GetType(), 8);
    EXPECT_EQ(value.GetFormula()->GetParamCount(), 1);
}

// A record is a 4-byte count and seven floats, 32 bytes. The function counts the non-zero floats
// and compares them with the stored count: 0 if equal, 1 if not. A negative, tiny or NaN value
// ends the count with status 32, so {1, -1, 1, ...} reports 1. Too few bytes give -1 and a count
// of 0.
TEST_F(ExpressionTest, FloatRecordStatus)
{
    struct Case {
        const char* what;
        int32_t stored;
        std::vector<float> values;
        size_t available;
        int status;
        int count;
    } cases[] = {
        {"count matches", 3, {1, 0, 2, 0, 0, 0.5f, 0}, 32, 0, 3},
        {"count differs", 2, {1, 0, 2, 0, 0, 0.5f, 0}, 32, 1, 3},
        {"all zero", 0, {0, 0, 0, 0, 0, 0, 0}, 64, 0, 0},
        {"tiny value", 7, {1, 1, 1, 1e-9f, 1, 1, 1}, 32, 32, 3},
        {"negative value", 7, {1, -1, 1, 1, 1, 1, 1}, 32, 32, 1},
        {"not a number", 7, {std::numeric_limits<float>::quiet_NaN(), 1, 1, 1, 1, 1, 1}, 32, 32, 0},
        {"shorter than a record", 3, {1, 0, 2, 0, 0, 0.5f, 0}, 31, -1, 0},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.I32(c.stored);
        for (float f : c.values)
            b.F32(f);
        // Exactly the bytes said to be available, so that a longer read shows.
        std::vector<BYTE> storage(b.s.begin(), b.s.begin() + static_cast<std::ptrdiff_t>(std::min(c.available, b.s.size())));
        // For the case with 64 bytes available the values fill 32, and the rest is padded with
        // zeros.
        storage.resize(c.available);
        int count = -7;
        EXPECT_EQ(CheckFloatRecord(storage.data(), storage.size(), count), c.status) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
    int count = -7;
    EXPECT_EQ(CheckFloatRecord(nullptr, 100, count), -1);

    const BYTE nine[4] = {9, 0, 0, 0};
    const BYTE ten[4] = {10, 0, 0, 0};
    // The kind is read from the first four bytes, low byte first, so fewer than four bytes or a
    // null pointer answer false instead of being read.
    EXPECT_TRUE(IsRecordKind9(nine, 4));
    EXPECT_FALSE(IsRecordKind9(ten, 4));
    EXPECT_FALSE(IsRecordKind9(nine, 3));
    EXPECT_FALSE(IsRecordKind9(nullptr, 4));
}

// Positions are byte offsets, and the result is the byte after the last separator that ends at or
// before the parse position. In "A:=1;B:=2" the semicolon is byte 4: from 9 or 5 the start is 5,
// but from 4 the separator is not yet passed and the start is 0. A full-width separator takes two
// bytes, and the end of a comment counts as one too. Positions outside the text are brought back
// to its ends.
TEST_F(ExpressionTest, StatementStartIsAfterTheNearestSeparator)
{
    struct Case {
        const char* source;
        int pos;
        int expected;
    } cases[] = {
        {"A:=1;B:=2", 9, 5},
        {"A:=1;B:=2", 5, 5},
        {"A:=1;B:=2", 4, 0},
        {"X,Y:=1", 6, 2},
        {"A:=1；B:=2", 11, 6},
        {"A:=1，B", 7, 6},
        {"A\r\nB", 4, 3},
        {"A /* c */ B", 11, 9},
        {"NOSEP", 5, 0},
        {"A;B", -1, 0},
        {"A;B", 99, 2},
        {"中；", 4, 4},
        // The bytes A3 BB of a full-width semicolon, spread over two
        // characters (埃 is B0 A3, 弧 is BB A1), are no separator.
        {"埃弧", 4, 0},
    };
    for (const Case& c : cases) {
        CExpression f;
        f.SetSourceText(c.source);
        f.m_nParsePos = c.pos;
        EXPECT_EQ(f.FindStatementStart(), c.expected) << c.source << " @" << c.pos;
    }
}

TEST_F(ExpressionTest, ViewsBorrowTheirParentsMapsAndReleaseOnlyTheirOwn)
{
    CExprDataRef holder;
    CExpression parent;
    parent.SetType(8);
    parent.m_pOtherStock = &holder;
    AddParams(parent, {{"N", 1, 0, 2}});
    parent.AddVariable("V", new CExpValue);

    CExpression* pView = new CExpression;
    // The view gets a parameter and a tree of its own first, so that AttachSubTree has something
    // to release before it takes over the parent's maps and the new tree.
    pView->AddParameter("OWN", NewNumber(1));
    pView->m_pRoot = Number(3);
    pView->AttachSubTree(&parent, Leaf("V"));
    EXPECT_EQ(pView->m_pParams, nullptr) << "its own maps were freed";
    EXPECT_EQ(pView->GetParamMap(), parent.GetParamMap());
    EXPECT_EQ(pView->m_pParentVariables, parent.GetVariableMap());
    EXPECT_EQ(pView->GetType(), 8);
    const CExprDataRef* pHolder = pView->m_pOtherStock;  // a packed field: read by value
    EXPECT_EQ(pHolder, &holder);
    EXPECT_EQ(pView->GetParent(), &parent);
    EXPECT_STREQ(pView->GetRoot()->GetText(), "V");
    delete pView;  // the parent's maps must survive
    EXPECT_EQ(parent.GetParamCount(), 1);

    parent.m_pRoot = Number(1);
    parent.m_nParsePos = -1;
    // Clears what compiling produces, namely the tree, the variables and the parse position, and
    // keeps the parameters, which are needed for compiling again.
    parent.ClearTree();
    EXPECT_EQ(parent.GetRoot(), nullptr);
    EXPECT_EQ(parent.GetVariableMap(), nullptr);
    EXPECT_EQ(parent.m_nParsePos, 0);
    EXPECT_EQ(parent.GetParamCount(), 1) << "parameters stay";
    // The holder is a local object that was lent to the formula, so the pointer is taken back
    // before the formula is destroyed.
    parent.m_pOtherStock = nullptr;
}

TEST_F(ExpressionTest, DataSourceComesFromContextFormulaOrDefault)
{
    // These addresses are made up and must not be followed; the test compares pointers and nothing
    // more.
    CZRDataSource* pContextSource = reinterpret_cast<CZRDataSource*>(0x1000);
    CZRDataSource* pOwn = reinterpret_cast<CZRDataSource*>(0x2000);
    CZRDataSource* pDefault = reinterpret_cast<CZRDataSource*>(0x3000);
    CExprDataRef holder;
    holder.m_pDataSource = pOwn;
    CExpression withHolder;
    withHolder.m_pOtherStock = &holder;
    CExpression plain;
    CalcContext context;
    CalcContext withSource;
    withSource.dataSource = pContextSource;

    // This has to come before the default is set, to show that null is the answer when context,
    // formula and default all have no source.
    EXPECT_EQ(GetCalcDataSource(&context, &plain), nullptr);
    SetDefaultDataSource(pDefault, 7);
    // Both the context and the formula have a source here, and the context wins. The next calls
    // take one source away at a time, down to the default.
    EXPECT_EQ(GetCalcDataSource(&withSource, &withHolder), pContextSource);
    EXPECT_EQ(GetCalcDataSource(&context, &withHolder), pOwn);
    EXPECT_EQ(GetCalcDataSource(nullptr, &plain), pDefault);
    EXPECT_EQ(GetCalcDataSource(nullptr, nullptr), pDefault);
    EXPECT_EQ(withHolder.GetDataSource(), pOwn);
    withSource.dataSource = nullptr;
    withHolder.m_pOtherStock = nullptr;
}

// The item kind is looked at as well as the value: a group gives no formula even when a value
// comes with it. No map holds this value, so the test deletes it itself.
TEST_F(ExpressionTest, TreeItemFormula)
{
    CExpValue* pValue = NewFormulaValue(1, "MA");
    EXPECT_EQ(GetTreeItemExpression(0, pValue), pValue->GetFormula());
    EXPECT_EQ(GetTreeItemExpression(kTreeItemGroup, pValue), nullptr);
    EXPECT_EQ(GetTreeItemExpression(0, nullptr), nullptr);
    delete pValue;
}
