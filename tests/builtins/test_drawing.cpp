// The drawing and text names: the values of their series and the
// attachments of its elements (kind, parameter bytes, second value, text),
// the mark on the output line, and calls that have no value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Drawing.h"
#include "test_statistics_fixture.h"

using namespace familytest;

namespace {

// An attachment expected at a bar.
struct Mark {
    int bar;
    int kind;
    int params[3];
    double value2;
    const char* text;  // null: no text
};

struct DrawCase {
    const char* expr;
    std::vector<double> values;  // empty: a single number without value
    std::vector<Mark> marks;
};

class DrawingTest : public FamilyTest {
protected:
    void Check(const std::vector<DrawCase>& cases, bool bDrawing = true)
    {
        for (const DrawCase& c : cases) {
            const Line r = Node(c.expr);
            if (c.values.empty()) {
                EXPECT_FALSE(r.series) << c.expr;
                EXPECT_TRUE(IsNoData(r.number)) << c.expr << ": " << r.number;
                continue;
            }
            ASSERT_TRUE(r.series) << c.expr;
            EXPECT_EQ((r.flags & kCalcAttachments) != 0, bDrawing) << c.expr;
            EXPECT_TRUE(SameValues(r.Values(), c.values)) << c.expr;
            EXPECT_EQ(r.Attached(), static_cast<int>(c.marks.size())) << c.expr;
            for (const Mark& m : c.marks) {
                ASSERT_LT(m.bar, static_cast<int>(r.elements.size())) << c.expr;
                const Element& e = r.elements[static_cast<size_t>(m.bar)];
                ASSERT_TRUE(e.attached) << c.expr << " bar " << m.bar;
                EXPECT_EQ(e.kind, m.kind) << c.expr << " bar " << m.bar;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(e.params[k], m.params[k]) << c.expr << " bar " << m.bar << " byte " << k + 1;
                EXPECT_TRUE(formulatest::SameNumber(e.value2, m.value2)) << c.expr << " bar " << m.bar << ": " << e.value2;
                EXPECT_EQ(e.hasText, m.text != nullptr) << c.expr << " bar " << m.bar;
                if (m.text) {
                    EXPECT_EQ(e.text, m.text) << c.expr << " bar " << m.bar;
                }
            }
        }
    }

    // A routine called directly with the first nNodes nodes of a list of
    // numbers: its value and error word.
    std::pair<double, int> Direct(BuiltinCallback pfn, int nNodes, bool bContext = true)
    {
        CExpression f;
        EXPECT_EQ(f.Compile("1"), 0);
        ParamList args;
        for (int i = 0; i < nNodes; ++i)
            args.Add(f.GetRoot());
        CalcContext context(0);
        SeriesValue element;
        int nError = -1;
        pfn(&element, &f, nNodes ? &args : nullptr, bContext ? &context : nullptr, &nError);
        EXPECT_EQ(context.data, nullptr);
        return {element.value, nError};
    }
};

// C 10 11 12 13 14, O 10 12 11 14 13: C > O holds at bars 2 and 4.
// H 11 13 13 15 15, L 9 10 10 12 12.

TEST_F(DrawingTest, IconsAndTexts)
{
    Check({
        {"DRAWICON(C > O, L, 1)", {9, 10, 10, 12, 12}, {{2, 1, {1, 0, 0}, 0, nullptr}, {4, 1, {1, 0, 0}, 0, nullptr}}},
        {"DRAWICON(C > O, L, 257)", {9, 10, 10, 12, 12}, {{2, 1, {1, 0, 0}, 0, nullptr}, {4, 1, {1, 0, 0}, 0, nullptr}}},
        {"DRAWICON(C > O, L, -2.5)", {9, 10, 10, 12, 12}, {{2, 1, {254, 0, 0}, 0, nullptr}, {4, 1, {254, 0, 0}, 0, nullptr}}},
        {"DRAWICON(0, L, 1)", {9, 10, 10, 12, 12}, {}},
        {"DRAWICON(1, L, 3)",
         {9, 10, 10, 12, 12},
         {{0, 1, {3, 0, 0}, 0, nullptr},
          {1, 1, {3, 0, 0}, 0, nullptr},
          {2, 1, {3, 0, 0}, 0, nullptr},
          {3, 1, {3, 0, 0}, 0, nullptr},
          {4, 1, {3, 0, 0}, 0, nullptr}}},
        {"DRAWICON(C > O, 5, 2)", {ND, ND, 5, ND, 5}, {{2, 1, {2, 0, 0}, 0, nullptr}, {4, 1, {2, 0, 0}, 0, nullptr}}},
        {"DRAWICON(1, 2, 3)", {}, {}},
        {"DRAWTEXT(C > O, H, 'UP')", {11, 13, 13, 15, 15}, {{2, 3, {0, 0, 0}, 0, "UP"}, {4, 3, {0, 0, 0}, 0, "UP"}}},
        {"DRAWTEXT(C > O, H, '涨')", {11, 13, 13, 15, 15}, {{2, 3, {0, 0, 0}, 0, "涨"}, {4, 3, {0, 0, 0}, 0, "涨"}}},
        // A text argument that is no literal: the attachments have no text.
        {"DRAWTEXT(C > O, H, C)", {11, 13, 13, 15, 15}, {{2, 3, {0, 0, 0}, 0, nullptr}, {4, 3, {0, 0, 0}, 0, nullptr}}},
        {"DRAWTEXT(C > 12, 8, '')", {ND, ND, ND, 8, 8}, {{3, 3, {0, 0, 0}, 0, ""}, {4, 3, {0, 0, 0}, 0, ""}}},
    });
    // Bars without a price: no attachment from a numeric condition; a
    // series condition marks them anyway.
    LowBars() = {9, ND, 10, 12, 12};
    Check({
        {"DRAWICON(1, L, 1)",
         {9, ND, 10, 12, 12},
         {{0, 1, {1, 0, 0}, 0, nullptr},
          {2, 1, {1, 0, 0}, 0, nullptr},
          {3, 1, {1, 0, 0}, 0, nullptr},
          {4, 1, {1, 0, 0}, 0, nullptr}}},
        {"DRAWICON(C < 12, L, 1)", {9, ND, 10, 12, 12}, {{0, 1, {1, 0, 0}, 0, nullptr}, {1, 1, {1, 0, 0}, 0, nullptr}}},
    });
}

TEST_F(DrawingTest, PolylinePoints)
{
    const Mark p0{0, 4, {0, 0, 0}, 0, nullptr}, p1{1, 4, {0, 0, 0}, 0, nullptr}, p2{2, 4, {0, 0, 0}, 0, nullptr},
        p3{3, 4, {0, 0, 0}, 0, nullptr}, p4{4, 4, {0, 0, 0}, 0, nullptr};
    Check({
        {"POLYLINE(1, C)", {10, 11, 12, 13, 14}, {p0, p1, p2, p3, p4}},
        {"POLYLINE(C > 0, 5)", {5, 5, 5, 5, 5}, {p0, p1, p2, p3, p4}},
        {"POLYLINE(C > O, C)", {ND, ND, 12, ND, 14}, {p2, p4}},
        {"POLYLINE(0, C)", {ND, ND, ND, ND, ND}, {}},
        {"POLYLINE(1, 2)", {}, {}},
    });
    CloseBars() = {10, ND, 12, ND, 14};
    Check({{"POLYLINE(1, C)", {10, ND, 12, ND, 14}, {p0, p2, p4}}});
    // Without bars there is nothing to draw.
    m_source.SetBars(0);
    Check({{"POLYLINE(1, C)", {}, {}}});
}

TEST_F(DrawingTest, LineSegments)
{
    SetClose({0, 1, 2, 3, 4, 5, 6, 7});
    Check({
        // Bar 2 starts a segment ending at 4; the scan resumes at 5, which
        // finds no end.
        {"DRAWLINE(C = 2 OR C = 5, C * 10, C = 4, C * 100, 1)",
         {ND, ND, 20, ND, ND, 50, ND, ND},
         {{2, 2, {4, 0, 1}, 400, nullptr}, {5, 2, {0, 0, 1}, 0, nullptr}}},
        // Segments never overlap: the starts inside one are passed over.
        {"DRAWLINE(C >= 1 AND C <= 3, C, C = 3 OR C = 5, C, 0)",
         {ND, 1, ND, ND, ND, ND, ND, ND},
         {{1, 2, {3, 0, 0}, 3, nullptr}}},
        // Back to back: the bar after an end may start the next one.
        {"DRAWLINE(C > 0, C, C > 0, -C, 2)",
         {ND, 1, ND, 3, ND, 5, ND, 7},
         {{1, 2, {2, 0, 2}, -2, nullptr},
          {3, 2, {4, 0, 2}, -4, nullptr},
          {5, 2, {6, 0, 2}, -6, nullptr},
          {7, 2, {0, 0, 2}, 0, nullptr}}},
        {"DRAWLINE(C > 0, 5, C > 0, C, 0)", {}, {}},  // every one of the four must be a series
        {"DRAWLINE(C > 0, C, C > 0, C, C)", {ND, 1, ND, 3, ND, 5, ND, 7},
         {{1, 2, {2, 0, 255}, 2, nullptr},
          {3, 2, {4, 0, 255}, 4, nullptr},
          {5, 2, {6, 0, 255}, 6, nullptr},
          {7, 2, {0, 0, 255}, 0, nullptr}}},
    });
    // A start without a price starts nothing; an end without a price ends nothing.
    SetClose({0, ND, 2, 3, 4});
    Check({{"DRAWLINE(C >= 0 OR C < 0, C, C > 2, C, 0)", {0, ND, ND, ND, 4}, {{0, 2, {3, 0, 0}, 3, nullptr}, {4, 2, {0, 0, 0}, 0, nullptr}}}});
}

TEST_F(DrawingTest, EndSeriesShorterThanTheStartAreReadWithinTheirCount)
{
    OpenBars() = {1, 2, 3};
    Check({{"DRAWLINE(C > 0, C, O > 0, O, 0)", {10, ND, 12, ND, ND}, {{0, 2, {1, 0, 0}, 2, nullptr}, {2, 2, {0, 0, 0}, 0, nullptr}}},
           {"STICKLINE(C > 0, C, O, 1, 0)", {10, 11, 12, ND, ND},
            {{0, 5, {1, 0, 0}, 1, nullptr}, {1, 5, {1, 0, 0}, 2, nullptr}, {2, 5, {1, 0, 0}, 3, nullptr}}}});
}

TEST_F(DrawingTest, ASegmentEndBeyondTwoBytesStaysOpen)
{
    std::vector<double> bars(70000);
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i] = static_cast<double>(i);
    SetClose(bars);
    const Line r = Node("DRAWLINE(C = 100 OR C = 65600, C, C = 65535 OR C = 65700, C + 0.5, 1)");
    ASSERT_EQ(r.elements.size(), bars.size());
    EXPECT_EQ(r.Attached(), 2);
    const Element& first = r.elements[100];
    EXPECT_EQ(first.value, 100);
    EXPECT_EQ(first.kind, 2);
    EXPECT_EQ(first.params[0], 0xFF);
    EXPECT_EQ(first.params[1], 0xFF);
    EXPECT_EQ(first.params[2], 1);
    EXPECT_EQ(first.value2, 65535.5);
    const Element& second = r.elements[65600];
    EXPECT_EQ(second.value, 65600);
    EXPECT_EQ(second.kind, 2);
    EXPECT_EQ(second.params[0], 0) << "65700 would read as bar 164";
    EXPECT_EQ(second.params[1], 0);
    EXPECT_EQ(second.params[2], 1);
    EXPECT_EQ(second.value2, 0);
}

TEST_F(DrawingTest, Sticks)
{
    Check({
        // Two numbers swap ends from bar to bar.
        {"STICKLINE(C > 0, 10, 20, 2, 0)",
         {20, 10, 20, 10, 20},
         {{0, 5, {2, 0, 0}, 10, nullptr},
          {1, 5, {2, 0, 0}, 20, nullptr},
          {2, 5, {2, 0, 0}, 10, nullptr},
          {3, 5, {2, 0, 0}, 20, nullptr},
          {4, 5, {2, 0, 0}, 10, nullptr}}},
        {"STICKLINE(C > O, H, L, 3, 1)", {ND, ND, 13, ND, 15}, {{2, 5, {3, 1, 0}, 10, nullptr}, {4, 5, {3, 1, 0}, 12, nullptr}}},
        {"STICKLINE(C > O, 5, L, 1, 0)", {ND, ND, 10, ND, 12}, {{2, 5, {1, 0, 0}, 5, nullptr}, {4, 5, {1, 0, 0}, 5, nullptr}}},
        {"STICKLINE(C > O, L, 5, 300, -1)", {ND, ND, 10, ND, 12}, {{2, 5, {44, 255, 0}, 5, nullptr}, {4, 5, {44, 255, 0}, 5, nullptr}}},
        {"STICKLINE(1, 10, 20, 2, 0)", {}, {}},  // the condition must be a series
        {"STICKLINE(1, C, O, 2, 0)", {}, {}},
    });
    // Two series need both prices; one series gives its element even without value.
    LowBars() = {9, 10, ND, 12, 12};
    Check({
        {"STICKLINE(C > O, H, L, 3, 1)", {ND, ND, ND, ND, 15}, {{4, 5, {3, 1, 0}, 12, nullptr}}},
        {"STICKLINE(C > O, L, 7, 3, 1)", {ND, ND, ND, ND, 12}, {{2, 5, {3, 1, 0}, 7, nullptr}, {4, 5, {3, 1, 0}, 7, nullptr}}},
    });
}

TEST_F(DrawingTest, TextsOfStrOut)
{
    Check({{"STROUT('hello')", {ND}, {{0, 0, {0, 0, 0}, 0, "hello"}}},
           {"STROUT('收盘')", {ND}, {{0, 0, {0, 0, 0}, 0, "收盘"}}},
           {"STROUT(C)", {ND}, {}}},
          false);
    // Called with three arguments: a text, a number, a text.
    CExpression f;
    CExprNode a, one, bc;
    for (CExprNode* p : {&a, &bc}) {
        p->m_nCode = kNodeName;
        p->SetText(p == &a ? "A" : "BC");
        p->m_nFlags |= kNodeStringLiteral;
    }
    one.m_nCode = kNodeNumber;
    one.SetConstant(1.0);
    ParamList args;
    for (CExprNode* p : {&a, &one, &bc})
        args.Add(p);
    CalcContext context(0);
    SeriesValue element;
    int nError = -1;
    BuiltinStrOut(&element, &f, &args, &context, &nError);
    EXPECT_EQ(element.value, kSeries);
    EXPECT_EQ(nError, -1);
    ASSERT_EQ(context.count, 3);
    const Element e0 = ReadElement(context.data[0]), e1 = ReadElement(context.data[1]), e2 = ReadElement(context.data[2]);
    EXPECT_TRUE(IsNoData(e0.value) && IsNoData(e1.value) && IsNoData(e2.value));
    EXPECT_EQ(e0.kind, 0);
    EXPECT_EQ(e0.text, "A");
    EXPECT_FALSE(e1.attached);
    EXPECT_EQ(e2.text, "BC");
}

TEST_F(DrawingTest, DatesAsTexts)
{
    Check({{"DATETOSTR(D, '%Y-%m-%d')",
            {20040315, 20040316, 20040317, 20040318, 20040319},
            {{0, 0, {0, 0, 0}, 0, "2004-03-15"},
             {1, 0, {0, 0, 0}, 0, "2004-03-16"},
             {2, 0, {0, 0, 0}, 0, "2004-03-17"},
             {3, 0, {0, 0, 0}, 0, "2004-03-18"},
             {4, 0, {0, 0, 0}, 0, "2004-03-19"}}},
           {"DATETOSTR(D + 0.9, '%d/%m/%y %H:%M %j %%')",
            {20040315.9, 20040316.9, 20040317.9, 20040318.9, 20040319.9},
            {{0, 0, {0, 0, 0}, 0, "15/03/04 00:00 075 %"},
             {1, 0, {0, 0, 0}, 0, "16/03/04 00:00 076 %"},
             {2, 0, {0, 0, 0}, 0, "17/03/04 00:00 077 %"},
             {3, 0, {0, 0, 0}, 0, "18/03/04 00:00 078 %"},
             {4, 0, {0, 0, 0}, 0, "19/03/04 00:00 079 %"}}}},
          false);
    // Leading dates without value get nothing; a later one is converted as
    // a number (the marker reads as a time in 2037).
    DateBars() = {ND, ND, 20040317, ND, 20040319};
    Check({{"DATETOSTR(D, '%Y年%m月%d日')",
            {ND, ND, 20040317, ND, 20040319},
            {{2, 0, {0, 0, 0}, 0, "2004年03月17日"},
             {3, 0, {0, 0, 0}, 0, "2037年01月02日"},
             {4, 0, {0, 0, 0}, 0, "2004年03月19日"}}}},
          false);
}

TEST_F(DrawingTest, UnknownConversionsAreCopiedAsText)
{
    DateBars() = {20040315};
    m_source.SetBars(1);
    const std::string tooLong(130, 'A');
    const std::string longExpr = "DATETOSTR(D, '" + tooLong + "')";
    Check({{"DATETOSTR(D, '%Y%Q%e%#d%E%O%%%')", {20040315}, {{0, 0, {0, 0, 0}, 0, "2004%Q%e%#d%E%O%%"}}},
           {"DATETOSTR(D, '%')", {20040315}, {{0, 0, {0, 0, 0}, 0, "%"}}},
           {"DATETOSTR(D, '%年')", {20040315}, {{0, 0, {0, 0, 0}, 0, "%年"}}},
           {"DATETOSTR(D, '')", {20040315}, {{0, 0, {0, 0, 0}, 0, ""}}},
           // More than 127 characters do not fit: the text is empty.
           {longExpr.c_str(), {20040315}, {{0, 0, {0, 0, 0}, 0, ""}}}},
          false);
    const std::string fits(127, 'A');
    const Line r = Node("DATETOSTR(D, '" + fits + "')");
    ASSERT_EQ(r.elements.size(), 1u);
    EXPECT_EQ(r.elements[0].text, fits);
}

TEST_F(DrawingTest, DatesWithoutText)
{
    // Weekdays counted back from today to before 1970 have no text; the
    // largest counts are answered at once.
    DateBars() = {-99999999, -50000, -2147483647.0, ND, -70000};
    Check({{"DATETOSTR(D, '%Y')",
            {-99999999, -50000, -2147483647.0, ND, -70000},
            {{0, 0, {0, 0, 0}, 0, nullptr},
             {1, 0, {0, 0, 0}, 0, nullptr},
             {2, 0, {0, 0, 0}, 0, nullptr},
             {3, 0, {0, 0, 0}, 0, "2037"},
             {4, 0, {0, 0, 0}, 0, nullptr}}}},
          false);
    Check({
        {"DATETOSTR(D, C)", {}, {}},           // the format must be a literal
        {"DATETOSTR(20040315, '%Y')", {}, {}},  // the dates must be a series
    });
    SetDefaultDataSource(nullptr, 0);
    Check({{"DATETOSTR(D, '%Y')", {}, {}}, {"STROUT('A')", {ND}, {{0, 0, {0, 0, 0}, 0, "A"}}}}, false);
}

TEST_F(DrawingTest, CallsWithoutValue)
{
    // Fewer than two arguments: 0.0 with the call made invalid; a declared
    // node missing: 0.0 as it is.
    for (BuiltinCallback pfn : {BuiltinDrawIcon, BuiltinDrawText, BuiltinDrawLine, BuiltinStickLine}) {
        EXPECT_EQ(Direct(pfn, 0), std::make_pair(0.0, 0));
        EXPECT_EQ(Direct(pfn, 1), std::make_pair(0.0, 0));
        EXPECT_EQ(Direct(pfn, 2), std::make_pair(0.0, -1));
    }
    EXPECT_EQ(Direct(BuiltinDrawIcon, 3), std::make_pair(kNoData, -1)) << "numbers only";
    EXPECT_EQ(Direct(BuiltinPolyLine, 0), std::make_pair(kNoData, 0));
    EXPECT_EQ(Direct(BuiltinPolyLine, 1), std::make_pair(kNoData, -1));
    for (BuiltinCallback pfn : {BuiltinStrOut, BuiltinDateToStr}) {
        EXPECT_EQ(Direct(pfn, 0), std::make_pair(kNoData, 0));
        EXPECT_EQ(Direct(pfn, 1, false), std::make_pair(kNoData, 0)) << "no context";
    }
    EXPECT_EQ(Direct(BuiltinDateToStr, 1), std::make_pair(kNoData, -1));
    // Through a formula an invalid call has no value; without a data source
    // the drawing names have none either.
    SetDefaultDataSource(nullptr, 0);
    Check({{"DRAWICON(C > O, L, 1)", {}, {}}, {"DRAWLINE(C > 0, C, C > 0, C, 0)", {}, {}}, {"POLYLINE(1, C)", {}, {}},
           {"STICKLINE(C > 0, 1, 2, 1, 0)", {}, {}}, {"DRAWTEXT(C > 0, C, 'A')", {}, {}}});
}

TEST_F(DrawingTest, TheHostsLineIsMarkedAndGetsTheAttachments)
{
    for (const char* expr : {"DRAWICON(C > O, L, 7)", "POLYLINE(C > O, L)", "DRAWTEXT(C > O, L, 'T')",
                             "STICKLINE(C > O, H, L, 1, 0)", "DRAWLINE(C > O, L, C > O, H, 0)"}) {
        const Line r = Calc(expr);
        ASSERT_TRUE(r.series) << expr;
        EXPECT_TRUE(r.flags & kCalcAttachments) << expr;
        EXPECT_EQ(r.Attached(), std::string(expr).rfind("DRAWLINE", 0) == 0 ? 1 : 2) << expr;
    }
    const Line icon = Calc("DRAWICON(C > O, L, 7)");
    EXPECT_EQ(icon.elements[2].kind, 1);
    EXPECT_EQ(icon.elements[2].params[0], 7);
    const Line dates = Calc("DATETOSTR(D, '%m%d')");
    EXPECT_FALSE(dates.flags & kCalcAttachments);
    ASSERT_EQ(dates.elements.size(), 5u);
    EXPECT_EQ(dates.elements[4].text, "0319");
}

TEST_F(DrawingTest, AnEarlierSeriesOfTheSameLengthLeavesNoAttachments)
{
    CExpression f;
    ASSERT_EQ(f.Compile("DRAWICON(C > O, L, 1)"), 0);
    CalcContext context(0);
    context.AllocSeries(5, kNoData);
    ASSERT_NE(context.data, nullptr);
    for (int i = 0; i < 5; ++i)
        context.data[i].SetAttachment(nullptr, TRUE);
    EXPECT_EQ(f.CalcNode(f.GetRoot(), &context), kSeries);
    ASSERT_EQ(context.count, 5);
    int n = 0;
    for (int i = 0; i < 5; ++i)
        n += context.data[i].attachment != nullptr;
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(context.TestFlag(kCalcAttachments));
}

}  // namespace
