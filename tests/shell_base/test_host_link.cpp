// The records and constants of the host link.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "shell/base/HostLink.h"
#include "HostArrayLayout.h"

namespace {

// Pins what the module and its host must agree on: record sizes and field offsets, the clearing
// rules of the setters, the reading of the host's pointer array, and the message texts and codes.
// The layouts are checked as raw bytes because the host reads and writes the same memory by
// position. The addresses and window handles used here are made-up numbers that the tests only
// compare and never follow.
int Offset(const void* base, const void* field)
{
    return static_cast<int>(static_cast<const char*>(field) - static_cast<const char*>(base));
}

TEST(HostLinkRecords, SizesAndOffsetsAreTheHosts)
{
    // DragData adds up without gaps: 4 bytes of kind, 256 of name, 8 of values and 72 of block
    // make 340. In CalcRequest, offsets 18 and 26 are not multiples of four, so a change of
    // packing shows here at once.
    DragData d;
    WindowExchangeRecord w{};
    OpenExpressRequest o;
    KeyHandOver k{};
    CalcRequest c{};
    struct Row {
        const char* field;
        // The first column holds either an offset or, in rows that name only a type, its size.
        int offset, expected;
    } rows[] = {
        {"DragData", sizeof d, 340},
        {"DragData.name", Offset(&d, d.name), 4},
        {"DragData.values", Offset(&d, d.values), 260},
        {"DragData.block", Offset(&d, d.Block()), 268},
        {"WindowExchangeRecord", sizeof w, 16},
        {"WindowExchangeRecord.lParam", Offset(&w, &w.lParam), 12},
        {"OpenExpressRequest", sizeof o, 16},
        {"OpenExpressRequest.code", Offset(&o, &o.code), 8},
        {"KeyHandOver", sizeof k, 8},
        {"CalcRequest", sizeof c, 30},
        {"CalcRequest.endDate", Offset(&c, &c.endDate), 18},
        {"CalcRequest.reserved", Offset(&c, &c.reserved), 26},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.field;
}

TEST(HostLinkRecords, DragDataOperations)
{
    DragData d;
    EXPECT_EQ(d.kind, -1);
    // The scan starts at byte 4 because the first four hold kind, which starts as -1.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&d);
    for (int i = 4; i < 340; ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    d.kind = CDD_STOCK;
    const std::string longName(300, 'n');
    // The name buffer holds 256 bytes, so 300 characters are cut to 255 and the last byte stays
    // the terminator.
    d.SetName(longName.c_str());
    EXPECT_EQ(std::string(d.name), std::string(255, 'n'));
    EXPECT_EQ(d.name[255], '\0');

    const StockCodeRecord code{0x1000, {'6', '0', '0', '0', '0', '0'}};
    d.SetPair(&code);
    EXPECT_EQ(d.name[0], '\0') << "each setter clears first";
    EXPECT_EQ(std::memcmp(d.values, &code, 8), 0);
    EXPECT_EQ(d.kind, CDD_STOCK) << "the kind stays";

    // No byte of the pattern is zero, so a byte that was not copied differs from the cleared
    // record.
    unsigned char block[72];
    for (int i = 0; i < 72; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    d.SetBlock(block);
    EXPECT_EQ(d.values[0], 0);
    EXPECT_EQ(std::memcmp(d.Block(), block, 72), 0);
    // Null is accepted by all three setters. It still clears the old contents and leaves the kind
    // alone.
    d.SetBlock(nullptr);
    EXPECT_EQ(d.itemHead[0], 0);
    d.SetName(nullptr);
    d.SetPair(nullptr);
    EXPECT_EQ(d.kind, CDD_STOCK);
}

TEST(HostLinkRecords, RequestsStartClear)
{
    OpenExpressRequest o(0xFFFF);
    // A sign-extended 16-bit code would arrive as -1 here.
    EXPECT_EQ(o.code, 0xFFFF) << "zero-extended";
    EXPECT_EQ(o.data, nullptr);
    EXPECT_EQ(o.data2, nullptr);
    EXPECT_EQ(o.flags, 0);

    CalcRequest c;
    // Filling with 0xAB first proves that Clear writes all 30 bytes and does not rely on memory
    // that was already zero.
    std::memset(&c, 0xAB, sizeof c);
    c.Clear();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST(SharedObjectArray, ReadsSlotsByTheirCount)
{
    void* slots[12];
    for (int i = 0; i < 12; ++i)
        slots[i] = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + i));
    // A negative count reads as 0. Slots at or past the count must come back null even though the
    // array behind them holds a pointer.
    struct Case {
        int32_t count;
        int expectedCount;
    } cases[] = {{11, 11}, {12, 12}, {9, 9}, {8, 8}, {0, 0}, {-3, 0}};
    for (const Case& c : cases) {
        HostArray a{nullptr, slots, c.count, c.count, 0};
        const SharedObjects got = ReadSharedObjectArray(&a);
        EXPECT_EQ(got.count, c.expectedCount) << c.count;
        for (int i = 0; i < kSharedSlotCount; ++i)
            EXPECT_EQ(got.Slot(i), i < c.expectedCount ? slots[i] : nullptr) << c.count << " slot " << i;
    }
    // A missing slot array outweighs its count of 11: the result is empty, as it is for a null
    // array.
    HostArray noSlots{nullptr, nullptr, 11, 11, 0};
    EXPECT_EQ(ReadSharedObjectArray(&noSlots).count, 0);
    EXPECT_EQ(ReadSharedObjectArray(nullptr).count, 0);
}

TEST(HostLinkConstants, MessageTextsAndCodes)
{
    // The set merges equal texts, so 19 entries mean 19 different messages; a duplicate would
    // bring the number down.
    std::set<std::string> texts;
    for (int i = 0; i < kHostMessageCount; ++i)
        texts.insert(kHostMessageTexts[i]);
    EXPECT_EQ(texts.size(), 19u);
    EXPECT_STREQ(HostMessageText(HostMessage::CompileData), "Compile Data");
    EXPECT_STREQ(HostMessageText(HostMessage::CompileDragData), "Compile Drag Data");
    EXPECT_STREQ(HostMessageText(HostMessage::WindowDataExchange), "KIV WINDOW DATA EXCHANGE");
    EXPECT_STREQ(HostMessageText(HostMessage::OpenDataTip), "Open DataTip");
    EXPECT_STREQ(HostMessageText(HostMessage::DownloadZrMessage), "DOWNLOAD_ZR_MESSAGE");
    EXPECT_EQ(CDC_DS_GET_BARS, 0x10004);
    EXPECT_EQ(CDC_RUN_COND_SELECT, 30022);
    // The kind is found by subtracting 102 from the message number: 0xC100 - 102 = 0xC09A.
    EXPECT_EQ(DragKindShowBlockName(0xC100), 0xC100u - 102);
}

TEST(HostWindows, KeptUntilChanged)
{
    HWND h = reinterpret_cast<HWND>(0x1234);
    SetDataSourceWindow(h);
    EXPECT_EQ(GetDataSourceWindow(), h);
    // The windows are process-wide, so each is set back to null to keep the made-up handle from
    // later tests.
    SetDataSourceWindow(nullptr);
    SetHostMainWindow(h);
    EXPECT_EQ(GetHostMainWindow(), h);
    SetHostMainWindow(nullptr);
}

}  // namespace
