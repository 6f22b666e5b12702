#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/ctlcore/ListCellLayout.h"

namespace {

using namespace listctl;

// A fixed-pitch font: 6 pixels a byte, so a Chinese character is 12.
int Pitch6(const char*, int n) { return 6 * n; }

TEST(ListCellText, CutsTheLongestFittingPrefixByFourBytesAndAddsDots)
{
    const struct {
        std::string text;
        int avail;
        std::string shown;
    } cases[] = {
        {"ABCDEFGHIJ", 60, "ABCDEFGHIJ"},  // fits exactly
        {"ABCDEFGHIJ", 40, "AB..."},       // 6 bytes fit
        {"ABCDEFGHIJ", 24, "..."},         // 4 bytes fit: nothing of them stays
        {"ABCDEFGHIJ", 18, "A..."},        // 3 bytes fit: the first one
        {"ABCDEFGHIJ", 6, "A..."},
        {"ABCDEFGHIJ", 5, "ABCDEFGHIJ"},   // not one fits: whole, the clip cuts it
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitCellText(c.text, c.avail, Pitch6), c.shown) << c.text << " in " << c.avail;
}

TEST(ListCellText, NeverCutsInsideATwoByteCharacter)
{
    const struct {
        std::string text;
        int avail;
        std::string shown;
    } cases[] = {
        // A 中 文 字 B C: 8 bytes fit, four less ends inside 文.
        {"A中文字BC", 48, "A中..."},
        // The fitting prefix ends on a character: 中文字符 (8 of 12 bytes).
        {"中文字符测试", 50, "中文..."},
        // 9 of 12 bytes would fit, but byte 9 is inside 测: 8 fit.
        {"中文字符测试", 54, "中文..."},
        // Only the first character fits, and it has two bytes.
        {"中文", 15, "中..."},
        {"中文字", 22, "中..."},
        // Three bytes fit: the first character is a single byte.
        {"A中BCD", 18, "A..."},
        // Not even the first two-byte character fits.
        {"中文", 11, "中文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitCellText(c.text, c.avail, Pitch6), c.shown) << c.avail;
}

TEST(ListCellText, ALoneLeadByteAtTheEndCountsAsOneCharacter)
{
    const std::string text = "ABCDEFG\xD6";
    EXPECT_EQ(FitCellText(text, 42, Pitch6), "ABC...");
}

class RowFixture {
public:
    explicit RowFixture(std::vector<std::string> texts) : m_texts(std::move(texts)) {}
    CellTextFn Fetch()
    {
        return [this](int col, std::string& text) {
            if (col >= static_cast<int>(m_texts.size()))
                return false;
            text = m_texts[static_cast<size_t>(col)];
            return true;
        };
    }

private:
    std::vector<std::string> m_texts;
};

TEST(ListRowLayout, CellsFollowTheColumnsWithTheirMargins)
{
    RowFixture row({"AB", "CD", "EF"});
    RowPlan plan = PlanRow(0, 16, true, {100, 80, 60}, row.Fetch(), Pitch6);
    ASSERT_EQ(plan.cells.size(), 3u);
    // First column: margin 4, gives up the icon's 16 pixels.
    EXPECT_EQ(plan.cells[0].nClipLeft, 16);
    EXPECT_EQ(plan.cells[0].nClipRight, 96);
    EXPECT_EQ(plan.cells[0].nTextX, 20);
    // Then margin 6: each cell starts where its column does.
    EXPECT_EQ(plan.cells[1].nClipLeft, 100);
    EXPECT_EQ(plan.cells[1].nClipRight, 174);
    EXPECT_EQ(plan.cells[1].nTextX, 106);
    EXPECT_EQ(plan.cells[2].nClipLeft, 180);
    EXPECT_EQ(plan.cells[2].nClipRight, 234);
    // Selection frame: past the image, text width + 1.5 icon edges.
    EXPECT_EQ(plan.nFrameLeft, 16);
    EXPECT_EQ(plan.nFrameRight, 12 + 16 + 8);
}

TEST(ListRowLayout, CellsStayUnderTheirColumnsWhereverTheRowStarts)
{
    RowFixture row({"AB", "CD", "EF"});
    for (int left : {0, 2, -50}) {
        RowPlan plan = PlanRow(left, 16, true, {100, 80, 60}, row.Fetch(), Pitch6);
        ASSERT_EQ(plan.cells.size(), 3u) << left;
        EXPECT_EQ(plan.cells[0].nClipLeft, left + 16) << left;
        EXPECT_EQ(plan.cells[1].nClipLeft, left + 100) << left;
        EXPECT_EQ(plan.cells[2].nClipLeft, left + 180) << left;
        EXPECT_EQ(plan.cells[2].nTextX, left + 186) << left;
        EXPECT_EQ(plan.nFrameLeft, left + 16) << left;
    }
}

TEST(ListRowLayout, TheFirstEmptyCellEndsTheRow)
{
    RowFixture gap({"AB", "", "EF"});
    RowPlan plan = PlanRow(0, 16, true, {100, 80, 60}, gap.Fetch(), Pitch6);
    ASSERT_EQ(plan.cells.size(), 1u);
    EXPECT_EQ(plan.cells[0].text, "AB");

    // An empty first cell is still laid out; the row ends after it.
    RowFixture first({"", "CD"});
    EXPECT_EQ(PlanRow(0, 16, true, {100, 80}, first.Fetch(), Pitch6).cells.size(), 1u);

    // Fewer texts than columns: the row ends where the texts do.
    RowFixture shortRow({"AB", "CD"});
    EXPECT_EQ(PlanRow(0, 16, true, {100, 80, 60}, shortRow.Fetch(), Pitch6).cells.size(), 2u);
}

TEST(ListRowLayout, LongCellsAreCutToTheirAvailableWidth)
{
    RowFixture row({"公司名称很长的一行", "ABCDEFGHIJKLMNOP"});
    RowPlan plan = PlanRow(0, 16, false, {70, 60}, row.Fetch(), Pitch6);
    ASSERT_EQ(plan.cells.size(), 2u);
    // 70 - 4 - 16 = 50 pixels: 8 bytes fit, 4 of them stay.
    EXPECT_EQ(plan.cells[0].text, "公司...");
    // 60 - 6 = 54 pixels: 9 bytes fit, 5 stay.
    EXPECT_EQ(plan.cells[1].text, "ABCDE...");
    // The frame is bounded by the first column and starts at the row
    // without an image.
    EXPECT_EQ(plan.nFrameLeft, 0);
    EXPECT_EQ(plan.nFrameRight, 70);
}

}  // namespace
