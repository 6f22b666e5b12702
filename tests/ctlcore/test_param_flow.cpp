#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ctlcore/ParamFlow.h"

namespace {

using namespace paramctl;

// A fixed-pitch font: 6 pixels a byte ("Param#" is 36, a field 54).
int Pitch6(const char*, int n) { return 6 * n; }

// Rows start at 8 + 20 r (line height 12, gap 8); fields sit 3 above.
FlowFrame Frame(int nRight, int nEdits = 4)
{
    FlowFrame f;
    f.nTop = 0;
    f.nRight = nRight;
    f.nLineHeight = 12;
    f.nEditWidth = EditWidthFor(36);
    f.nEditTextHeight = 12;
    f.nEditCount = nEdits;
    return f;
}

int Top(int row) { return 8 + 20 * row; }

std::string Str(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// Every text of the layout in order: what the reader sees, markers gone.
std::string Shown(const FlowResult& flow)
{
    std::string s;
    for (const FlowItem& item : flow.items)
        s += Str(item.first) + Str(item.second);
    return s;
}

TEST(ParamFlowFrame, RowsGapsAndTheFieldWidth)
{
    EXPECT_EQ(RowGap(12), 8);
    EXPECT_EQ(RowGap(14), 8);  // whole thirds: 4 x 2
    EXPECT_EQ(RowGap(2), 0);
    EXPECT_EQ(ContentHeight(3, 12), 3 * 12 + 4 * 8);
    EXPECT_EQ(EditWidthFor(45), 67);
    EXPECT_EQ(RowTop(Frame(300), 2), Top(2));
    FlowFrame scrolled = Frame(300);
    scrolled.nTop = -40;
    EXPECT_EQ(RowTop(scrolled, 2), Top(2) - 40);
    EXPECT_EQ(AverageCharWidth(0, 4), 1);
    EXPECT_EQ(AverageCharWidth(3, 4), 1);
    EXPECT_EQ(AverageCharWidth(24, 4), 6);
    EXPECT_EQ(AverageCharWidth(10, 0), 1);
    EXPECT_EQ(Str(StripLineBreaks("短期\r\nParam#1\n日")), "短期Param#1日");
}

TEST(ParamFlowText, MarkersBecomeFieldsBetweenTheTexts)
{
    FlowResult flow = FlowParamText("短期Param#1日，长期Param#2日", Frame(300), Pitch6);
    ASSERT_EQ(flow.items.size(), 3u);
    const FlowItem& a = flow.items[0];
    EXPECT_EQ(Str(a.first), "短期");
    EXPECT_EQ(a.rcFirst.left, 0);
    EXPECT_EQ(a.rcFirst.right, 24);
    EXPECT_EQ(a.rcFirst.top, Top(0));
    EXPECT_EQ(a.rcFirst.bottom, Top(0) + 12);
    EXPECT_EQ(a.nEdit, 0);
    EXPECT_EQ(a.nEditX, 24);
    EXPECT_EQ(a.nEditY, Top(0) - 3);
    EXPECT_EQ(Str(a.second), "日，长期");
    EXPECT_EQ(a.rcSecond.left, 24 + 54);  // one field width after the first text
    const FlowItem& b = flow.items[1];
    EXPECT_EQ(Str(b.first), "");
    EXPECT_EQ(b.rcFirst.left, 126);
    EXPECT_EQ(b.nEdit, 1);
    EXPECT_EQ(b.nEditX, 126);
    const FlowItem& c = flow.items[2];
    EXPECT_EQ(Str(c.second), "日");
    EXPECT_EQ(c.rcSecond.left, 126 + 54);
    EXPECT_EQ(c.nEdit, -1);
    EXPECT_EQ(flow.nRows, 1);
    EXPECT_EQ(flow.nContentHeight, 12 + 2 * 8);
}

TEST(ParamFlowText, MarkersThatBindNoFieldKeepTheirRoom)
{
    const struct {
        const char* text;
        int edit;         // field bound to the first item
        const char* shown;
        int nextLeft;     // where the text after the marker starts
    } cases[] = {
        {"AParam#1B", 0, "AB", 6 + 54},
        {"AParam#0B", -1, "AB", 6 + 54},   // the digit 0
        {"AParam#9B", -1, "AB", 6 + 54},   // above the parameter count
        {"AParam#5B", -1, "AB", 6 + 54},
        {"AParam#4B", 3, "AB", 6 + 54},
        {"AParam#XB", -1, "AB", 6 + 54},   // not a digit: number 0, marker and character go
        {"AParam#12", 0, "A2", 6 + 54},    // parameter 1 followed by the text 2
        {"Aparam#1B", -1, "Aparam#1B", 0}, // the marker is searched with its case
    };
    for (const auto& c : cases) {
        FlowResult flow = FlowParamText(c.text, Frame(300), Pitch6);
        ASSERT_FALSE(flow.items.empty()) << c.text;
        EXPECT_EQ(flow.items[0].nEdit, c.edit) << c.text;
        EXPECT_EQ(Shown(flow), c.shown) << c.text;
        EXPECT_EQ(flow.items.back().rcSecond.left, c.nextLeft) << c.text;
    }
}

TEST(ParamFlowText, AMarkerAtTheEndShowsNoFieldAndATwoByteCharacterAfterAMarkerStaysWhole)
{
    FlowResult end = FlowParamText("周期Param#", Frame(300), Pitch6);
    ASSERT_EQ(end.items.size(), 1u);
    EXPECT_EQ(end.items[0].nEdit, -1);
    EXPECT_EQ(Shown(end), "周期");

    FlowResult wide = FlowParamText("周期Param#天数", Frame(300), Pitch6);
    EXPECT_EQ(wide.items[0].nEdit, -1);
    EXPECT_EQ(Shown(wide), "周期数");  // 天 went with the marker, no half of it is left
}

TEST(ParamFlowText, TheSameParameterTwiceShowsOneFieldAtTheLastReference)
{
    FlowResult flow = FlowParamText("N=Param#1, again Param#1 and Param#3", Frame(600), Pitch6);
    std::vector<FieldPlace> places = PlaceFields(flow, 4);
    ASSERT_EQ(places.size(), 4u);
    EXPECT_TRUE(places[0].bShown);
    EXPECT_FALSE(places[1].bShown);  // no marker references parameter 2
    EXPECT_TRUE(places[2].bShown);
    EXPECT_FALSE(places[3].bShown);
    int nLast = -1;
    for (const FlowItem& item : flow.items) {
        if (item.nEdit == 0)
            nLast = item.nEditX;
    }
    EXPECT_EQ(places[0].x, nLast);
    EXPECT_GT(places[0].x, 2 * 6 + 54);  // not the first reference's place
}

TEST(ParamFlowText, TextWithoutMarkersIsRunningTextCutIntoRows)
{
    const std::string text(60, 'A');
    FlowResult flow = FlowParamText(text.c_str(), Frame(300), Pitch6);
    // 360 pixels in 300: the head of 60 - 60 / 6 - 1 = 49 bytes, then 11.
    ASSERT_EQ(flow.items.size(), 2u);
    EXPECT_EQ(flow.items[0].second.GetLength(), 49);
    EXPECT_EQ(flow.items[0].rcSecond.left, 0);
    EXPECT_EQ(flow.items[1].second.GetLength(), 11);
    EXPECT_EQ(flow.items[1].rcSecond.top, Top(1));
    EXPECT_EQ(flow.nRows, 2);
    EXPECT_EQ(Shown(flow), text);
}

TEST(ParamFlowText, AFieldThatWouldPassTheRightEdgeMovesToTheNextRow)
{
    // 45 bytes and a field need 324 pixels: the whole text stays, the field
    // starts the next row.
    const std::string head(45, 'B');
    FlowResult flow = FlowParamText((head + "Param#1").c_str(), Frame(300), Pitch6);
    ASSERT_EQ(flow.items.size(), 2u);
    EXPECT_EQ(Str(flow.items[0].first), head);
    EXPECT_EQ(flow.items[0].nEdit, -1);
    EXPECT_EQ(flow.items[1].nEdit, 0);
    EXPECT_EQ(flow.items[1].nEditX, 0);
    EXPECT_EQ(flow.items[1].nEditY, Top(1) - 3);

    // 16 bytes and a field in 100: a head of 16 - 50 / 6 - 1 + 6 = 13 bytes
    // stays, the other 3 go before the field on the next row.
    FlowResult cut = FlowParamText("ABCDEFGHIJKLMNOPParam#1", Frame(100), Pitch6);
    ASSERT_EQ(cut.items.size(), 2u);
    EXPECT_EQ(Str(cut.items[0].first), "ABCDEFGHIJKLM");
    EXPECT_EQ(Str(cut.items[1].first), "NOP");
    EXPECT_EQ(cut.items[1].rcFirst.top, Top(1));
    EXPECT_EQ(cut.items[1].nEditX, 18);
}

TEST(ParamFlowText, TheTextBetweenTwoFieldsIsCutWhereItPassesTheEdge)
{
    // After "A" and its field (60), 30 bytes (180) pass 200 by 40: q = 6,
    // a head of 30 - 6 - 1 = 23 bytes stays, the rest starts the next row.
    FlowResult flow = FlowParamText("AParam#1BCDEFGHIJKLMNOPQRSTUVWXYZ12345Param#2", Frame(200), Pitch6);
    ASSERT_EQ(flow.items.size(), 2u);
    EXPECT_EQ(Str(flow.items[0].second), "BCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(flow.items[0].rcSecond.left, 60);
    EXPECT_EQ(Str(flow.items[1].first), "YZ12345");
    EXPECT_EQ(flow.items[1].rcFirst.top, Top(1));
    EXPECT_EQ(flow.items[1].nEdit, 1);
    EXPECT_EQ(flow.nRows, 2);

    // A cut of two bytes or fewer keeps the whole text for the next row,
    // which then cuts it again; no field and no letter is lost.
    FlowResult narrow = FlowParamText("AParam#1BCDEFGParam#2", Frame(60), Pitch6);
    EXPECT_EQ(narrow.items[0].nEdit, 0);
    EXPECT_FALSE(narrow.items[0].bSecond);
    EXPECT_EQ(narrow.items.back().nEdit, 1);
    EXPECT_EQ(narrow.items.back().nEditX, 0);
    EXPECT_EQ(Shown(narrow), "ABCDEFG");
}

TEST(ParamFlowText, EveryWidthKeepsEveryLetterAndEveryField)
{
    const char* text = "Short period Param#1 days, long period Param#2 days, Param#3Param#4 signal and a tail";
    for (int right = 40; right <= 640; right += 7) {
        FlowResult flow = FlowParamText(text, Frame(right), Pitch6);
        EXPECT_EQ(Shown(flow), "Short period  days, long period  days,  signal and a tail") << right;
        std::vector<FieldPlace> places = PlaceFields(flow, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(places[static_cast<size_t>(i)].bShown) << right << " field " << i;
    }
}

TEST(ParamFlowText, AMeasureNarrowerThanTheByteCountDoesNotDivideByZero)
{
    // Half a pixel a byte: the average width of a byte rounds to 0.
    auto half = [](const char*, int n) { return n / 2; };
    FlowResult flow = FlowParamText("ABCDParam#1EFGHParam#2", Frame(40), half);
    EXPECT_EQ(Shown(flow), "ABCDEFGH");
    std::vector<FieldPlace> places = PlaceFields(flow, 4);
    EXPECT_TRUE(places[0].bShown);
    EXPECT_TRUE(places[1].bShown);
}

TEST(ParamFlowLines, PrefixesAreRightAlignedInTheLongestPrefixPlusFive)
{
    const std::vector<CString> lines = {" 请设置计算参数：", "SHORT:Param#1(1-100)", "N:Param#2(0-10)",
                                        "X:Param#12", "Y:Param#7"};
    EXPECT_EQ(LinePrefixWidth(lines), 11);  // "%11s"
    FlowResult flow = LayParamLines(lines, Frame(300), Pitch6);
    ASSERT_EQ(flow.items.size(), 5u);
    EXPECT_EQ(flow.nRows, 5);
    // A line without a marker stays as it is at the left edge.
    EXPECT_EQ(Str(flow.items[0].first), " 请设置计算参数：");
    EXPECT_EQ(flow.items[0].nEdit, -1);
    EXPECT_FALSE(flow.items[0].bSecond);
    EXPECT_EQ(Str(flow.items[1].first), "     SHORT:");
    EXPECT_EQ(Str(flow.items[2].first), "         N:");
    for (int i = 1; i <= 2; ++i) {
        const FlowItem& item = flow.items[static_cast<size_t>(i)];
        EXPECT_EQ(item.rcFirst.left, 0);
        EXPECT_EQ(item.rcFirst.top, Top(i));
        EXPECT_EQ(item.nEdit, i - 1);
        EXPECT_EQ(item.nEditX, 66);
        EXPECT_EQ(item.nEditY, Top(i) - 3);
        EXPECT_EQ(item.rcSecond.left, 66 + 54);
    }
    EXPECT_EQ(Str(flow.items[1].second), "(1-100)");
    EXPECT_EQ(Str(flow.items[3].second), "2");  // parameter 1 and the text 2
    EXPECT_EQ(flow.items[3].nEdit, 0);
    EXPECT_EQ(flow.items[4].nEdit, -1);        // no seventh parameter
    EXPECT_EQ(LinePrefixWidth({"no marker"}), 5);
}

}  // namespace
