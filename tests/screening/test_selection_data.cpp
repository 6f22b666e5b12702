// The condition selection's records and rules: offsets the host reads, the
// line condition and the request per kind, the profile both ways, the
// status texts and the block files with the names refused for them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#include <memory>
#include <string>

#include "screening/SelectionData.h"
#include "tests/screening/ScreeningTestSupport.h"

namespace {

using namespace screening_test;

// Both pointers must lie in the same object. The distance is taken from real addresses, so it
// shows the layout the compiler uses.
size_t Offset(const void* pObject, const void* pMember)
{
    return static_cast<size_t>(static_cast<const char*>(pMember) - static_cast<const char*>(pObject));
}

TEST(SelectionRecords, OffsetsTheHostReads)
{
    StockRange range;
    SelectionProgress progress{};
    SelectionHit hit{};
    CalcRequest request;
    EXPECT_EQ(sizeof range, 24u);
    EXPECT_EQ(Offset(&range, &range.blockName), 20u);
    // 30 is not a multiple of four and range starts at 2, straight after the 16-bit flags, so the
    // record is packed. Padding would shift the fields the host reads.
    EXPECT_EQ(sizeof request, 30u);
    EXPECT_EQ(Offset(&request, &request.range), 2u);
    EXPECT_EQ(Offset(&request, &request.lineCondition), 10u);
    EXPECT_EQ(Offset(&request, &request.unionCondition), 14u);
    EXPECT_EQ(Offset(&request, &request.startDate), 22u);
    EXPECT_EQ(Offset(&progress, &progress.total), 24u);
    EXPECT_EQ(Offset(&progress, &progress.done), 28u);
    EXPECT_EQ(Offset(&progress, &progress.hit), 32u);
    EXPECT_EQ(Offset(&hit, &hit.stock), 12u);
}

TEST(SelectionRecords, LineConditionPerKind)
{
    // Type 1 takes line, operator and operands from the controls; the entry for the first line is
    // stored as an empty name, an unknown period falls back to 6 and operator -1 becomes
    // kCompareNone. Types 2, 4 and 8 drop line and operands and get the operators 8, 9 and 10.
    // Type 18 stores the item's number as text, "11151", but keeps the shown text when that number
    // is -1.
    const struct {
        int32_t type;
        ConditionControls controls;
        int16_t period;
        const char* line;
        BYTE op;
        const char* v1;
        const char* v2;
    } cases[] = {
        {1, {"周线", "DIF", 0, kCompareBetween, "1", "2"}, 7, "DIF", kCompareBetween, "1", "2"},
        {1, {"日线", "第1条指标线", 0, kCompareCrossUp, "DEA", ""}, 6, "", kCompareCrossUp, "DEA", ""},
        {1, {"nonsense", "X", 0, -1, "", ""}, 6, "X", kCompareNone, "", ""},
        {2, {"5分钟线", "L", 0, 2, "1", "2"}, 2, "", 8, "", ""},
        {4, {"月线", "L", 0, 0, "1", "2"}, 8, "", 9, "", ""},
        {8, {"多日线", "", 0, 0, "1", ""}, 9, "", 10, "", ""},
        {18, {"日线", "总股本(万)", 11151, kCompareGreater, "5000", ""}, 6, "11151", kCompareGreater, "5000", ""},
        {18, {"日线", "---------------", static_cast<DWORD_PTR>(-1), 1, "5", ""}, 6, "---------------", 1, "5", ""},
    };
    for (const auto& c : cases) {
        CLineCondition line;
        line.m_nType = c.type;
        line.m_strFormula.Set("F");
        // The type has to be set before this call, because it decides which of the controls are
        // used.
        CompleteLineCondition(line, c.controls);
        EXPECT_EQ(line.m_nPeriod, c.period) << c.type;
        EXPECT_EQ(line.m_strLine.Get(), c.line) << c.type;
        EXPECT_EQ(line.m_compare.m_nOperator, c.op) << c.type;
        EXPECT_EQ(line.m_compare.m_strValue1.Get(), c.v1) << c.type;
        EXPECT_EQ(line.m_compare.m_strValue2.Get(), c.v2) << c.type;
        EXPECT_EQ(line.m_strFormula.Get(), "F");
    }
    EXPECT_EQ(FixedOperatorOfType(2), 8);
    EXPECT_EQ(FixedOperatorOfType(1), -1);
}

TEST(SelectionRecords, RequestPerModeAndKind)
{
    StockRange range;
    CLineCondition line;
    line.m_compare.m_strValue1.Set("3");
    line.m_compare.m_strValue2.Set("4");
    CUnionCondition u;
    // The old 0x0700 bits give way to one bit: 0x0200 for a union whatever the mode, else 0x0100
    // for mode 0 and 0x0400 for mode 1. So 0x1740 becomes 0x1140, with 0x1000 and 0x0040 kept. An
    // end date of 0 is filled with the date passed in; another is kept. Mode 1 on a single line
    // also empties its operands.
    const struct {
        uint16_t flags;
        int mode;
        bool isUnion;
        int32_t endDate;
        uint16_t expectedFlags;
        int32_t expectedEnd;
        bool operandsKept;
    } cases[] = {
        {0x1040 | 0x700, 0, false, 0, 0x1140, 20241220, true},
        {0x0060, 0, true, 20240105, 0x0260, 20240105, true},
        {0x0140, 1, false, 0, 0x0440, 20241220, false},
        {0x8000, 1, true, 0, 0x8200, 20241220, true},
    };
    for (const auto& c : cases) {
        CalcRequest r;
        r.Clear();
        r.flags = c.flags;
        r.endDate = c.endDate;
        r.startDate = 20240101;
        r.reserved = 77;
        r.targetBlock = "x";
        FillSelectionRequest(r, c.mode, c.isUnion, &range, &line, &u, 20241220);
        EXPECT_EQ(+r.flags, c.expectedFlags);
        EXPECT_EQ(+r.endDate, c.expectedEnd);
        EXPECT_EQ(+r.startDate, 20240101);
        EXPECT_EQ(+r.reserved, 0);
        EXPECT_EQ(+r.range, &range);
        EXPECT_EQ(+r.targetBlock, nullptr);
        EXPECT_EQ(+r.lineCondition, &line);
        EXPECT_EQ(+r.unionCondition, &u);
        EXPECT_EQ(line.m_compare.m_strValue1.Get().IsEmpty(), !c.operandsKept);
        // The cases share this line and the third one empties it, so the value is set again for
        // the fourth.
        line.m_compare.m_strValue1.Set("3");
    }
}

TEST(SelectionProfile, ReadAndWritten)
{
    CalcRequest r;
    r.Clear();
    StockRange range;
    // Entries without a comma, without content or with a comma alone are skipped, and text after a
    // second comma is dropped, so "7,x,y" becomes type 7 with the name x and three entries remain.
    // 4353 is 0x1101, and 4160 is 4096 + 64, the two flags expected below.
    ReadSelectionProfile("20240101;20240301", "4353,上证Ａ股;4609,深证Ａ股;bad;,;7,x,y;", 4160, r, range);
    EXPECT_EQ(+r.startDate, 20240101);
    EXPECT_EQ(+r.endDate, 20240301);
    EXPECT_EQ(+r.flags, CALC_HISTORY | CALC_MARK_KLINE);
    ASSERT_EQ(range.GetCount(), 3);
    EXPECT_EQ(range.GetAt(0)->m_nType, 0x1101);
    EXPECT_EQ(range.GetAt(1)->m_strName, "深证Ａ股");
    EXPECT_EQ(range.GetAt(2)->m_nType, 7);
    EXPECT_EQ(FormatSelectionRanges(range.items), "4353,上证Ａ股;4609,深证Ａ股;7,x;");
    EXPECT_EQ(FormatRangeLabel(range.items), "上证Ａ股,深证Ａ股,x");
    EXPECT_EQ(FormatSelectionTime(&r), "20240101;20240301");
    EXPECT_EQ(FormatSelectionTime(nullptr), "");

    // One date part, no entries: dates stay, the two default entries.
    CalcRequest r2;
    r2.Clear();
    r2.endDate = 5;
    StockRange none;
    ReadSelectionProfile("20240101", "", kSelectDefaultOptions, r2, none);
    EXPECT_EQ(+r2.endDate, 5);
    EXPECT_EQ(+r2.startDate, 0);
    EXPECT_EQ(+r2.flags, 64);
    ASSERT_EQ(none.GetCount(), 2);
    EXPECT_EQ(FormatSelectionRanges(none.items), "4353,上证Ａ股;4609,深证Ａ股;");
    r2.startDate = 0;
    r2.endDate = 20241231;
    EXPECT_EQ(FormatSelectionTime(&r2), "0;20241231");
    // An empty list shows two default names in the label but is written as an empty text; default
    // entries are added to a range when a profile without entries is read.
    StockRange empty;
    EXPECT_EQ(FormatRangeLabel(empty.items), "上海Ａ股,深圳Ａ股");
    EXPECT_EQ(FormatSelectionRanges(empty.items), "");
}

TEST(SelectionProfile, StatusTexts)
{
    // 3 of 320 is 0.9375 percent, rounded to 0.94. A total of 0 gives no text, as there is no
    // ratio to show.
    EXPECT_EQ(FormatSelectionStatus(3, 320), "选中数: 3,选中比例: 0.94%");
    EXPECT_EQ(FormatSelectionStatus(0, 7), "选中数: 0,选中比例: 0.00%");
    EXPECT_EQ(FormatSelectionStatus(70000, 70000), "选中数: 70000,选中比例: 100.00%");
    EXPECT_EQ(FormatSelectionStatus(1, 0), "");
    EXPECT_EQ(FormatSelectionEnd(false, "选中数: 1"), "选股完成!选中数: 1");
    EXPECT_EQ(FormatSelectionEnd(true, ""), "选股中止!");
}

// File names here are code page 936 bytes: the C library's functions take
// them as the module's file functions do (std::filesystem may not).
bool FileExists(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

void MakeFolder(const std::string& path)
{
#ifdef _WIN32
    ::CreateDirectoryA(path.c_str(), nullptr);
#else
    ::mkdir(path.c_str(), 0755);
#endif
}

class BlockFileTest : public alarm_test::AlarmTest {
protected:
    std::string Block(const std::string& name) const { return Folder() + "Block" + kPathSep + name + ".blk"; }
    // Host stock records: a word at 0, the StockCode at 4.
    struct HostStock {
        uint32_t vtable = 0;
        StockCodeRecord key;
    };
    HostStock a{0, {0x1101, {'6', '0', '0', '0', '0', '5'}}}, b{0, {0x8101, {'0', '0', '0', '0', '0', '1'}}};
};

TEST_F(BlockFileTest, BothFilesHoldTheHitsInOrder)
{
    CPtrArray hits;
    hits.Add(&b);
    hits.Add(nullptr);
    hits.Add(&a);
    // After the four-byte 888 each hit takes eight bytes, a two-byte market and a six-byte code
    // without terminator. The null hit leaves no gap, and b stays before a as in the list.
    const std::string expected = I32(888) + U16(0x8101) + "000001" + U16(0x1101) + "600005";
    EXPECT_EQ(BuildBlockFileBytes(hits), expected);
    EXPECT_EQ(WriteSelectionBlocks(hits, "我的板块"), 2);
    EXPECT_EQ(ReadAll(Block("条件选股")), expected);
    EXPECT_EQ(ReadAll(Block("我的板块")), expected);
    // Written again, shorter: the file is emptied first.
    hits.RemoveAt(0, 2);
    EXPECT_EQ(WriteSelectionBlocks(hits, ""), 1);
    EXPECT_EQ(ReadAll(Block("条件选股")), I32(888) + U16(0x1101) + "600005");
}

TEST_F(BlockFileTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    CPtrArray hits;
    hits.Add(&a);
    // In code page 936 this 0x5C is the second half of a character and not a backslash, so the
    // name check must step over whole characters. A byte-by-byte search would refuse the name.
    const std::string trail5C = std::string("\x81\x5C") + "块";  // a two-byte character ending in 0x5C
    EXPECT_TRUE(IsSafeBlockFileName(trail5C.c_str()));
    EXPECT_EQ(WriteSelectionBlocks(hits, trail5C.c_str()), 2);
    EXPECT_TRUE(FileExists(Block(trail5C)));
    for (const char* bad : {"..\\x", "a/b", "c:d", "..", ".hidden", "a\\b", "x*", "q?", "<a>", "a|b", "\"q\"",
                            "tab\there", ""}) {
        EXPECT_FALSE(IsSafeBlockFileName(bad)) << bad;
        // Removed in each round, so that finding it afterwards proves this call wrote it. A
        // refused name costs the named file alone: the result is 1, not 2.
        std::remove(Block("条件选股").c_str());
        EXPECT_EQ(WriteSelectionBlocks(hits, bad), 1) << bad;
        EXPECT_TRUE(FileExists(Block("条件选股")));
    }
    EXPECT_NE(ReadAll(SettingFile("runlog.dat")).find("a/b"), std::string::npos);
}

TEST_F(BlockFileTest, WithoutTheSelectionFileNoneIsWritten)
{
    CPtrArray hits;
    hits.Add(&a);
    MakeFolder(Folder() + "Block");
    // A folder of that name keeps the file from being opened for writing. The fixed file is the
    // condition for the named one, so the result is 0 files and not 1.
    MakeFolder(Block("条件选股"));  // a folder in its place
    EXPECT_EQ(WriteSelectionBlocks(hits, "named"), 0);
    EXPECT_FALSE(FileExists(Block("named")));
}

}  // namespace
