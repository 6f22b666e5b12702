// The line-style, colour and pen-style names and RGB: their values, alone
// and as the attributes of a drawn line.
#include <gtest/gtest.h>

#include "BuiltinTestSupport.h"
#include "builtins/BuiltinTable.h"
#include "builtins/Styles.h"
#include "formula/Expression.h"
#include "formula/OutputLine.h"
#include "tests/formula/FormulaTestSupport.h"

using builtintest::FunctionIn;
using builtintest::SharedFunctions;

namespace {

class StylesTest : public CountingPairTest {
protected:
    void SetUp() override
    {
        // The hooks go in before the map is created, and the map is filled before SharedFunctions
        // receives it, so formulas compiled in a test can find the built-in names.
        InstallNameMapValueHooks();
        ClearCompileErrors();
        m_pMap = new CExprNameMap;
        RegisterBuiltinFunctions(&m_pMap);
        m_pShared = new SharedFunctions(m_pMap);
    }
    void TearDown() override
    {
        // Releases in reverse order: the sharing object refers to the map, so it goes before the
        // map's values do. The base class runs last, once this fixture has let go of its objects.
        delete m_pShared;
        m_pMap = CExprNameMap::RemoveAll(m_pMap, TRUE);
        ClearCompileErrors();
        CountingPairTest::TearDown();
    }
    CExprNameMap* m_pMap = nullptr;
    SharedFunctions* m_pShared = nullptr;
};

// Colours keep red in the low byte, green in the next and blue in the third, so 0x0000FF is red.
// The style names are single bits, except NOTDRAWLINETEXT, which joins 0x10000 and 0x20000.
const struct {
    const char* name;
    double value;
} kConstants[] = {
    {"STICK", 0x1},           {"COLORSTICK", 0x2},         {"VOLSTICK", 0x4},       {"LINESTICK", 0x8},
    {"CROSSDOT", 0x10},       {"CIRCLEDOT", 0x20},         {"POINTDOT", 0x40},      {"DRAW3D", 0x200},
    {"LINEDRAW3D", 0x8000},   {"NOTDRAWLINE", 0x10000},    {"NOTDRAWTEXT", 0x20000}, {"NOTDRAWLINETEXT", 0x30000},
    {"NOTTABLE", 0x80000},    {"NOTDRAW", 0x100000},       {"NOTMAXMIN", 0x40000000},
    {"COLORRED", 0x0000FF},   {"COLORGREEN", 0x00FF00},    {"COLORBLUE", 0xFF0000}, {"COLORBLACK", 0},
    {"COLORWHITE", 0xFFFFFF}, {"COLORGRAY", 0xC0C0C0},     {"COLORYELLOW", 0x00FFFF}, {"COLORCYAN", 0xC08000},
    {"COLORMAGENTA", 0xFF80FF}, {"COLORBROWN", 0x000080},
    {"SOLID", 0},             {"DASH", 1},                 {"DOT", 2},              {"DASHDOT", 3},
    {"DASHDOTDOT", 4},
};

TEST_F(StylesTest, EveryNameHasItsValueInBothModesWithoutAttachment)
{
    for (const auto& c : kConstants) {
        CFunExpresion* f = FunctionIn(*m_pMap, c.name);
        ASSERT_NE(f, nullptr) << c.name;
        for (int flags : {0, static_cast<int>(kCalcOneBar)}) {
            CalcContext context(flags);
            context.bar = 2;
            SeriesValue element;
            element.SetAttachment(nullptr, TRUE);  // a stale attachment goes
            // Here -1 means no error, so the routine must leave it or write the same value. The
            // null checks below show that neither an attachment nor series data is produced.
            int nError = -1;
            SeriesValue* p = f->GetImplementation()(&element, nullptr, nullptr, &context, &nError);
            ASSERT_EQ(p, &element) << c.name;
            EXPECT_EQ(element.value, c.value) << c.name;
            EXPECT_EQ(element.attachment, nullptr) << c.name;
            EXPECT_EQ(nError, -1) << c.name;
            EXPECT_EQ(context.data, nullptr) << c.name;
        }
        // And in a formula, where the name is a single number.
        CExpression formula;
        ASSERT_EQ(formula.Compile(c.name), 0) << c.name;
        const formulatest::Result r = formulatest::EvaluateRoot(formula);
        EXPECT_FALSE(r.series) << c.name;
        EXPECT_EQ(r.number, c.value) << c.name;
    }
    EXPECT_EQ(formulatest::Value("NOTDRAWLINETEXT = NOTDRAWLINE + NOTDRAWTEXT").number, 1.0);
    // SOLID and COLORBLACK are both 0 and share one routine, which is why the function pointers
    // are compared.
    EXPECT_EQ(FunctionIn(*m_pMap, "SOLID")->GetImplementation(), BuiltinColorBlack);
}

TEST_F(StylesTest, RgbKeepsTheLowByteOfEachTruncatedComponent)
{
    const struct {
        const char* text;
        double expected;
    } kCases[] = {
        {"RGB(255, 0, 0)", 255},          // COLORRED
        {"RGB(0, 0, 255)", 16711680},     // COLORBLUE
        {"RGB(192, 192, 192)", 12632256}, // COLORGRAY
        {"RGB(0, 128, 0)", 32768},
        {"RGB(256, 0, 0)", 0},
        {"RGB(-1, 0, 0)", 255},
        {"RGB(1.9, 0, 0)", 1},
        {"RGB(-1.9, 0, 0)", 255},         // toward zero: -1
        {"RGB(0, 0, 513)", 65536},
        {"RGB(10000000000, 0, 0)", 255},         // saturates at the int range: no trap
        {"RGB(-10000000000, 0, 0)", 0},
        {"RGB(SQRT(-1), 0, 0)", 255},     // no value: the marker's low byte
        {"RGB(1+2, 2*2, 5)", 5 * 65536 + 4 * 256 + 3},
    };
    // The expected number is red + 256 * green + 65536 * blue after each part is cut to its low
    // byte. 513 keeps 1, hence 65536. Ten thousand million saturates to 0x7FFFFFFF, whose low byte
    // is 255, and its negative to 0x80000000, whose low byte is 0.
    for (const auto& c : kCases) {
        const formulatest::Result r = formulatest::Value(c.text);
        EXPECT_FALSE(r.series) << c.text;
        EXPECT_EQ(r.number, c.expected) << c.text;
    }
}

TEST_F(StylesTest, RgbWithMissingArguments)
{
    CFunExpresion* f = FunctionIn(*m_pMap, "RGB");
    ASSERT_NE(f, nullptr);
    CExpression formula;
    ASSERT_EQ(formula.Compile("255"), 0);
    // This one node serves as every argument, so three of them give 255 in each byte. It comes
    // from formula, which must outlive the lists that hold it.
    CExprNode* pNode = formula.GetRoot();
    const struct {
        int nodes;
        int error;
        double value;
    } kCases[] = {
        {0, 0, 0.0},   // the call is invalid
        {1, 0, 0.0},   // RGB(255): invalid too
        {2, -1, 0.0},  // RGB(255, 0): short of a node, 0 as it is
        {3, -1, 255 + 255 * 256 + 255 * 65536},
    };
    for (const auto& c : kCases) {
        ParamList args;
        for (int i = 0; i < c.nodes; ++i)
            args.Add(pNode);
        CalcContext context(0);
        SeriesValue element;
        int nError = -1;
        // The case without nodes passes a null list, not an empty one. Zero or one node sets the
        // error to 0, while two nodes leave -1 and still give the value 0.
        BuiltinRgb(&element, &formula, c.nodes ? &args : nullptr, &context, &nError);
        EXPECT_EQ(nError, c.error) << c.nodes;
        EXPECT_EQ(element.value, c.value) << c.nodes;
        EXPECT_EQ(context.data, nullptr);
    }
    // Through the descriptor, an invalid call has no value.
    ParamList one;
    one.Add(pNode);
    CalcContext context(0);
    double result = 0.0;
    // Calc returns 0 for the invalid call, the same number the routine put into its error output
    // for one node.
    EXPECT_EQ(f->Calc(&formula, &one, &context, &result), 0);
}

TEST_F(StylesTest, StylesAndColoursBecomeTheAttributesOfADrawnLine)
{
    CExpression formula;
    ASSERT_EQ(formula.Compile("A: 1, COLORMAGENTA, DASHDOT; B: 2, NOTDRAWLINETEXT + NOTTABLE, RGB(1, 2, 3);"), 0);
    CString args;
    CPtrArray records;
    ASSERT_EQ(formula.GetDrawLines(args, records), 2);
    const DrawLineRecord* pA = static_cast<DrawLineRecord*>(records[0]);
    const DrawLineRecord* pB = static_cast<DrawLineRecord*>(records[1]);
    EXPECT_STREQ(pA->name, "A");
    // The first attribute after the value lands in style, combined with kDrawLineStyle, and the
    // second in attr2, whether it is a pen style as here or a colour as for B.
    EXPECT_EQ(pA->style, kDrawLineStyle | 0xFF80FFu);
    EXPECT_EQ(pA->attr2, 3);
    EXPECT_STREQ(pB->name, "B");
    // The plus sign works as a union because the flags have no bit in common: 0x30000 + 0x80000 =
    // 0xB0000.
    EXPECT_EQ(pB->style, kDrawLineStyle | 0xB0000u);
    EXPECT_EQ(pB->attr2, 3 * 65536 + 2 * 256 + 1);
    // The caller owns the records that GetDrawLines adds. pA and pB point into them and must not
    // be used after this loop.
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        delete static_cast<DrawLineRecord*>(records[i]);
}

}  // namespace
