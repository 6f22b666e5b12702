// The compile-error pane's rows and where an error lands in the script
// view: byte positions of the compiled text (CR LF and Chinese characters
// two bytes) become character positions of the rich edit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formula/CompileError.h"
#include "manager/CompileErrorRows.h"

namespace {

TEST(CompileErrorRows, AnErrorRowShowsCodeTokenOnOneLineMessageAndPositions)
{
    CExprError error;
    error.Set(-1010, 7, 12, "MA\r\n(C", nullptr);
    CString expected;
    expected.Format("错误号:-1010;错误信息:MA(C (%s)错误行列:7-12", GetCompileErrorText(-1010));
    EXPECT_EQ(FormatCompileErrorRow(error), expected);
    EXPECT_STRNE(GetCompileErrorText(-1010), "");

    CExprError bare;  // no token, a code without a message, no position
    bare.Set(-1000, -1, -1, nullptr, nullptr);
    EXPECT_EQ(FormatCompileErrorRow(bare), "错误号:-1000;错误信息: ()错误行列:-1--1");
    EXPECT_STREQ(CompileSuccessRowText(), "公式编译（测试）通过!");
}

TEST(CompileErrorRows, BytePositionsBecomeCharacterPositionsOfTheView)
{
    // "X:中文;\r\nY:MA(C);" : X=0 :=1 中=2,3 文=4,5 ;=6 CR=7 LF=8 Y=9 ...
    const std::string text = "X:中文;\r\nY:MA(C);";
    const int n = static_cast<int>(text.size());
    const struct {
        int byte;
        long chars;
    } cases[] = {
        {0, 0},
        {2, 2},    // the first Chinese character
        {3, 2},    // inside it: its start
        {4, 3},
        {6, 4},
        {7, 5},    // CR LF is one position
        {8, 5},    // between CR and LF: the break itself
        {9, 6},    // Y after the break
        {n, 14},   // the end
        {n + 40, 14},  // past the end: the end
        {-1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorPosToEditPos(text.data(), n, c.byte), c.chars) << c.byte;

    long start = 99, end = 99;
    ASSERT_TRUE(ErrorSelection(text.data(), n, 11, 15, start, end));  // MA(C
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 12);
    start = end = 99;
    EXPECT_FALSE(ErrorSelection(text.data(), n, -1, 5, start, end));
    EXPECT_FALSE(ErrorSelection(text.data(), n, 3, -1, start, end));
    EXPECT_EQ(start, 99);  // nothing set
    EXPECT_EQ(ErrorPosToEditPos(nullptr, 0, 5), 0);
    // A lone lead byte at the end is one character.
    EXPECT_EQ(ErrorPosToEditPos("a\xD6", 2, 2), 2);
}

}  // namespace
