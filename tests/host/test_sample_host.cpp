// The sample host on its own: the messages it registers, the shared-object
// array it answers with, the objects it lends and the log of what it got.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "HostTestSupport.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/HostAllocator.h"
#include "tests/harness/Screenshot.h"

namespace {

using hosttest::Bytes;
using hosttest::SampleHostTest;

// RegisterWindowMessage gives the same id for the same text to every caller in the session, so
// registering each text again here and comparing ids proves the host used exactly that text. Ids
// it hands out start at 0xC000, and 0 would mean the registration failed.
TEST_F(SampleHostTest, RegistersTheNineteenMessagesUnderTheirTexts)
{
    for (int i = 0; i < kHostMessageCount; ++i) {
        const UINT id = host.MessageId(static_cast<HostMessage>(i));
        EXPECT_GE(id, 0xC000u) << kHostMessageTexts[i];
        EXPECT_EQ(id, ::RegisterWindowMessageA(kHostMessageTexts[i])) << kHostMessageTexts[i];
    }
    // Each reaches the window and is logged under its text; only
    // "Compile Data" is answered.
    for (int i = 1; i < kHostMessageCount; ++i)
        EXPECT_EQ(::SendMessageA(host.GetWindow(), host.MessageId(static_cast<HostMessage>(i)), 5, 0), 0);
    // The send loop starts at 1, so message 0 never reaches the window: the log is one entry short
    // of the message count, and entry i - 1 belongs to message i.
    ASSERT_EQ(host.Log().Entries().size(), static_cast<size_t>(kHostMessageCount - 1));
    for (int i = 1; i < kHostMessageCount; ++i)
        EXPECT_EQ(host.Log().Entries()[i - 1].message, kHostMessageTexts[i]);
}

// Asks for the shared objects with several array lengths, since a reader has to cope with a host
// that offers fewer slots. Each answer is read back through ReadSharedObjectArray and compared
// slot by slot with what the host says it lends.
TEST_F(SampleHostTest, AnswersTheHandshakeWithTheChosenNumberOfSlots)
{
    for (int n : {11, 10, 9, 8, 1}) {
        ASSERT_TRUE(host.SetAnswerSlots(n));
        const LRESULT answer = SendCompileData(CDC_GET_SHARED_OBJECTS, nullptr);
        ASSERT_NE(answer, 0) << n;
        // A framework pointer array: vtable, slot array at 4, count at 8.
        const SharedObjects read = ReadSharedObjectArray(reinterpret_cast<const void*>(answer));
        // Slots past the count must read as null, not as stray memory: with n = 8, slots 0 to 7
        // hold the host's objects and the rest give nullptr.
        EXPECT_EQ(read.count, n);
        for (int i = 0; i < kSharedSlotCount; ++i)
            EXPECT_EQ(read.Slot(i), i < n ? host.SlotObject(i) : nullptr) << n << " slot " << i;
        // The run-time class check shows that the answer is a real CPtrArray object and not only a
        // block with matching offsets.
        EXPECT_TRUE(reinterpret_cast<const CObject*>(answer)->IsKindOf(RUNTIME_CLASS(CPtrArray)));
    }
    // Zero slots is a valid setting, but it is answered with 0 instead of an empty array, so a
    // caller has to test the answer before reading it.
    ASSERT_TRUE(host.SetAnswerSlots(0));
    EXPECT_EQ(SendCompileData(CDC_GET_SHARED_OBJECTS, nullptr), 0);
    // Counts outside the range are refused and leave the setting alone, which is why AnswerSlots
    // still gives the 0 set just before.
    EXPECT_FALSE(host.SetAnswerSlots(12));
    EXPECT_FALSE(host.SetAnswerSlots(-1));
    EXPECT_EQ(host.AnswerSlots(), 0);
    // Five requests from the loop and the one made with zero slots. The refused settings send
    // nothing.
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_GET_SHARED_OBJECTS).size(), 6u);
}

// Compares slots by address, so a copy of an object would fail. The later parts look into the
// image list and call the allocator pair through the slots, as a receiver of the array would.
TEST_F(SampleHostTest, LendsItsOwnObjects)
{
    EXPECT_EQ(host.SlotObject(kSlotExprMap), &host.ExprMap());
    EXPECT_EQ(host.SlotObject(kSlotVarMap), &host.VarMap());
    EXPECT_EQ(host.SlotObject(kSlotFuncMap), &host.FuncMap());
    EXPECT_EQ(host.SlotObject(kSlotHostCallback), reinterpret_cast<void*>(CSampleHost::NotifyProc()));
    // The market's default source unless another is set.
    EXPECT_EQ(host.SlotObject(kSlotDataSource), &host.Market().DefaultSource());
    EXPECT_EQ(host.SlotObject(kSlotDataSourceCompanion), nullptr);
    // Only the address of this variable matters. The 7 is likewise a plain marker that must come
    // back unchanged from the companion slot.
    int source = 0;
    host.SetDefaultDataSource(&source, 7);
    EXPECT_EQ(host.SlotObject(kSlotDataSource), &source);
    EXPECT_EQ(host.SlotObject(kSlotDataSourceCompanion), reinterpret_cast<void*>(7));
    // The replaced source must also show in the array sent by message, not only in SlotObject.
    const SharedObjects read =
        ReadSharedObjectArray(reinterpret_cast<const void*>(SendCompileData(CDC_GET_SHARED_OBJECTS, nullptr)));
    EXPECT_EQ(read.Slot(kSlotDataSource), &source);

    // A framework image list of 16-pixel images, one per formula-tree index.
    auto* pImages = static_cast<CImageList*>(host.SlotObject(kSlotImageList));
    ASSERT_NE(pImages->GetSafeHandle(), nullptr);
    EXPECT_EQ(pImages->GetImageCount(), CSampleHost::kImageCount);
    int cx = 0, cy = 0;
    ASSERT_TRUE(pImages->GetIconSize(&cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);

    // The allocator pair follows the module's kinds and is the host's own.
    auto pfnAlloc = reinterpret_cast<PFN_ALLOC_BY_KIND>(host.SlotObject(kSlotAlloc));
    auto pfnFree = reinterpret_cast<PFN_FREE_BY_KIND>(host.SlotObject(kSlotFree));
    EXPECT_NE(pfnAlloc, &AllocByKind);
    // The counters are shared by all users of the host allocator, so they are cleared here;
    // otherwise the exact totals below would include earlier calls.
    ResetHostAllocCounts();
    auto* pSeries = static_cast<SeriesValue*>(pfnAlloc(3, kAllocKindSeries));
    ASSERT_NE(pSeries, nullptr);
    int32_t count = 0;
    // A series block keeps its element count in the four bytes before the returned address, so 3
    // elements read back as 3. The pointer is therefore not the start of the block and has to be
    // released by the matching free function.
    std::memcpy(&count, reinterpret_cast<const char*>(pSeries) - 4, 4);
    EXPECT_EQ(count, 3);
    // New elements are filled in, not left raw. Index 2 is the last of the three, so the fill
    // reaches the end of the block.
    EXPECT_EQ(pSeries[2].value, 2147483647.0);
    // A count of zero and a kind the allocator does not know both give null, and neither adds to
    // the counters.
    EXPECT_EQ(pfnAlloc(0, kAllocKindSeries), nullptr);
    EXPECT_EQ(pfnAlloc(8, 7), nullptr);
    pfnFree(pSeries, kAllocKindSeries);
    // Freeing null is allowed and not counted. Three allocation calls and two frees therefore end
    // as one of each in the totals.
    pfnFree(nullptr, kAllocKindString);
    const HostAllocCounts counts = GetHostAllocCounts();
    EXPECT_EQ(counts.allocs[kAllocKindSeries], 1);
    EXPECT_EQ(counts.frees[kAllocKindSeries], 1);
    EXPECT_EQ(counts.TotalAllocs(), 1);
    EXPECT_EQ(counts.TotalFrees(), 1);
}

// Walks the tables with plain map lookups and casts, as a reader that knows only the layout would,
// so a change of nesting or of a record's first field shows up here.
TEST_F(SampleHostTest, TheDictionaryAndFinanceTableHaveTheLayoutTheModuleReads)
{
    // Group name -> 16-bit id map -> a record whose first field is the caption.
    auto* pGroups = static_cast<CMapStringToPtr*>(host.SlotObject(kSlotFieldNames));
    struct Case {
        const char* group;
        WORD id;
        const char* caption;
    } cases[] = {{"联动分析", 11271, "删除本列"}, {"联动分析", 11223, "A股代码"},
                 {"联动分析", 11270, "每股净资产(元)"}, {"股本数据", 11157, "流通A股"},
                 {"财务数据", 11195, "每股收益(元)"}, {"股票行情字段", 10049, "现价"}};
    for (const Case& c : cases) {
        void* pIds = nullptr;
        ASSERT_TRUE(pGroups->Lookup(c.group, pIds)) << c.group;
        void* pName = nullptr;
        ASSERT_TRUE(static_cast<CMapWordToPtr*>(pIds)->Lookup(c.id, pName)) << c.id;
        // The cast works only while the caption CString sits at offset 0 of the record.
        EXPECT_STREQ(*static_cast<const CString*>(pName), c.caption) << c.id;
    }
    // A miss gives null, whether the id is absent from a known group or the group name is not an
    // exact match: 10049 exists, but under the longer name used in the table above.
    EXPECT_EQ(host.FieldNames().Find("联动分析", 11222), nullptr);
    EXPECT_EQ(host.FieldNames().Find("行情", 10049), nullptr);

    // Slot 10 points at the table pointer; entries point at two int32.
    auto** ppTable = static_cast<CMapStringToPtr**>(host.SlotObject(kSlotFinanceFields));
    // One more indirection than the field names: the slot gives the address of a pointer to the
    // map, so it is dereferenced once before the lookup.
    ASSERT_NE(*ppTable, nullptr);
    void* pEntry = nullptr;
    ASSERT_TRUE((*ppTable)->Lookup("每股收益", pEntry));
    EXPECT_EQ(static_cast<const int32_t*>(pEntry)[0], 30000);
    // Keys match whole, so the leading part of an existing name finds nothing.
    EXPECT_FALSE((*ppTable)->Lookup("每股", pEntry));
}

// Sends one request of each shape (fixed record, CString, bare characters, plain number, unread
// object, drag record, callback) and checks that the log keeps the right bytes for each. The order
// of the sends fixes the indexes used below, so a new request belongs at the end or the indexes
// must move.
TEST_F(SampleHostTest, LogsEveryRequestWithItsRecord)
{
    const std::string path = harness::ArtifactPath("sample-host-requests.log");
    ASSERT_TRUE(host.Log().OpenFile(path.c_str()));

    // In memory this is the market word with its low byte first, then six digits: 00 10 36 30 30
    // 30 30 31. The same eight bytes appear as hex in the first line of the file.
    StockCodeRecord code = {0x1000, {'6', '0', '0', '0', '0', '1'}};
    EXPECT_EQ(SendCompileData(CDC_FIND_STOCK, &code), 0);
    CString text("600001");
    SendCompileData(CDC_DS_FIND_STOCK, &text);
    // Here the record's six characters are passed without the market word. The eight-byte record
    // has no room for a terminator, so the text is bounded by its length.
    SendCompileData(CDC_DS_GET_QUOTE, code.code);
    CalcRequest calc;
    // Clears the whole record first, because its bytes are compared as a block and unset fields
    // would make that comparison random.
    calc.Clear();
    calc.endDate = 20240105;
    SendCompileData(CDC_RUN_COND_SELECT, &calc);
    // A plain value and an object the host does not read carry no bytes.
    SendCompileData(CDC_BLOCK_PROGRESS, reinterpret_cast<const void*>(42));
    SendCompileData(CDC_MANAGER_NOTIFY, &host);
    DragData drag;
    drag.kind = CDD_STOCK;
    drag.SetPair(&code);
    const UINT dragId = host.MessageId(HostMessage::CompileDragData);
    ::SendMessageA(host.GetWindow(), dragId, CDD_STOCK, reinterpret_cast<LPARAM>(&drag));
    ::SendMessageA(host.GetWindow(), dragId, DragKindShowBlockName(dragId), reinterpret_cast<LPARAM>(&drag));
    CString treeText("常用指标");
    ::SendMessageA(host.GetWindow(), dragId, CDD_TREE_TEXT, reinterpret_cast<LPARAM>(&treeText));
    ::SendMessageA(host.GetWindow(), dragId, CDD_FORMULA_PRE, 0);
    // Calls the callback directly, without a message. It is logged under its own name, with the
    // last argument as wParam and all four arguments as 16 bytes.
    CSampleHost::NotifyProc()(&code, 1, nullptr, 100);

    const auto& log = host.Log().Entries();
    // Six data requests, four drag messages and one callback call.
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0].bytes, Bytes(&code, 8));
    EXPECT_EQ(log[1].bytes, "600001");
    EXPECT_EQ(log[2].bytes, "600001");
    EXPECT_EQ(log[3].bytes, Bytes(&calc, 30));
    EXPECT_EQ(log[4].lParam, 42u);
    EXPECT_EQ(log[4].bytes, "");
    EXPECT_EQ(log[5].bytes, "");
    EXPECT_EQ(log[6].message, "Compile Drag Data");
    EXPECT_EQ(log[6].bytes, Bytes(&drag, 340));
    EXPECT_EQ(log[7].bytes, Bytes(&drag, 340));
    EXPECT_EQ(log[8].bytes, "常用指标");
    EXPECT_EQ(log[9].bytes, "");
    EXPECT_EQ(log[10].message, kHostCallbackName);
    EXPECT_EQ(log[10].wParam, 100u);
    const int32_t args[4] = {static_cast<int32_t>(reinterpret_cast<intptr_t>(&code)), 1, 0, 100};
    EXPECT_EQ(log[10].bytes, Bytes(args, 16));

    // Closed before reading so that everything written is in the file. The binary mode below keeps
    // each line end as two characters for the searches.
    host.Log().CloseFile();
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string file = all.str();
    // Fields are separated by tabs: message text, wParam, lParam, record bytes in hex, answer. The
    // lParam is an address that differs between runs, so the expected text takes it from the log
    // entry.
    EXPECT_EQ(file.substr(0, file.find("\r\n")),
              "Compile Data\t19\t" + [&] {
                  char buf[16];
                  std::snprintf(buf, sizeof buf, "0x%08X", log[0].lParam);
                  return std::string(buf);
              }() + "\t0010363030303031\t0x00000000");
    size_t lines = 0;
    // Steps over both characters of a line end to avoid finding it again. Eleven matches mean that
    // the last line is terminated too.
    for (size_t pos = 0; (pos = file.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++lines;
    EXPECT_EQ(lines, 11u);
}

// An installed handler replaces the default answer of one request code, and its result is both
// returned to the sender and logged.
TEST_F(SampleHostTest, AnswersFromInstalledHandlers)
{
    int stock = 0;
    // The handler captures a local by reference, so it must not be called after this test; it is
    // removed again below.
    host.AnswerCompileData(CDC_DS_FIND_STOCK, [&](LPARAM l) {
        const CString* p = reinterpret_cast<const CString*>(l);
        return *p == "600001" ? reinterpret_cast<LRESULT>(&stock) : 0;
    });
    CString known("600001"), unknown("600002");
    EXPECT_EQ(SendCompileData(CDC_DS_FIND_STOCK, &known), reinterpret_cast<LRESULT>(&stock));
    EXPECT_EQ(SendCompileData(CDC_DS_FIND_STOCK, &unknown), 0);
    EXPECT_EQ(host.Log().Entries()[0].answer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stock)));
    // Passing nullptr uninstalls the handler, and the text that was just found gets 0 again.
    host.AnswerCompileData(CDC_DS_FIND_STOCK, nullptr);
    EXPECT_EQ(SendCompileData(CDC_DS_FIND_STOCK, &known), 0);
}

// For a dropped formula the log holds its name, and for a tree text the text itself, although both
// arrive as pointers in lParam.
TEST_F(SampleHostTest, LogsWhatAFormulaTreeHandsOverAndTheCallbacksCodes)
{
    // The three maps may be null here because the formula is never compiled; only its name is
    // read.
    CExpression formula(nullptr, nullptr, nullptr);
    formula.SetName("MA");
    CString text("均线");
    const UINT dragId = host.MessageId(HostMessage::CompileDragData);
    ::SendMessageA(host.GetWindow(), dragId, CDD_FORMULA_DROPPED, reinterpret_cast<LPARAM>(&formula));
    ::SendMessageA(host.GetWindow(), dragId, CDD_TREE_TEXT, reinterpret_cast<LPARAM>(&text));
    // Before imports, and a formula made common ('+') or not ('-').
    for (int code : {100, int('+'), int('-')})
        CSampleHost::NotifyProc()(nullptr, 1, nullptr, code);
    const auto& log = host.Log().Entries();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].wParam, 0x1004u);
    EXPECT_EQ(log[0].bytes, "MA");
    EXPECT_EQ(log[1].wParam, 0x1006u);
    EXPECT_EQ(log[1].bytes, "均线");
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(log[i].message, kHostCallbackName);
    // The code given to the callback comes back as wParam: 100 as it is, '+' as 43 and '-' as 45.
    EXPECT_EQ(log[2].wParam, 100u);
    EXPECT_EQ(log[3].wParam, 43u);
    EXPECT_EQ(log[4].wParam, 45u);
}

// Builds its own host in place of the fixture's, because the window is created with a different
// argument and then captured as an image.
TEST(SampleHostWindow, ShowsWhatItReceived)
{
    CSampleHost host;
    ASSERT_TRUE(host.Create(true));
    ::SendMessageA(host.GetWindow(), host.MessageId(HostMessage::CompileData), CDC_GET_SHARED_OBJECTS, 0);
    ::UpdateWindow(host.GetWindow());
    harness::Image image;
    // The UpdateWindow call above paints at once. No message loop runs here, so without it the
    // capture could come before the logged line is drawn.
    ASSERT_TRUE(harness::CaptureWindow(host.GetWindow(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("sample-host.png")));
    // Some text was drawn on the window's background.
    EXPECT_LT(image.Count(::GetSysColor(COLOR_WINDOW)), static_cast<size_t>(image.width * image.height));
}

}  // namespace
