// The keyboard wizard's rules without windows: the code table from the
// profile files or built in, the search passes and their line formats, the
// hand-over records, the placement, the hide timer and the typed text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "shell/KeyWizardCore.h"
#include "tests/core/TempFile.h"
#include "tests/formula/ExprTestSupport.h"

namespace {

// The tests follow the wizard's data from start to end: a code table is built from two temporary
// profile files or from the built-in list, and is copied with formulas and stocks into a snapshot.
// A search over the snapshot yields text lines with item data, and a chosen line becomes a
// hand-over record. Snapshots must be taken after the table, map and ranges are filled, because
// later changes do not reach them. Placement, timer and typing are plain functions or small
// objects tested on their own.
void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the CRLF line ends and the bytes of the text exactly as given.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Both files last as long as this object, so a table has to be built while it is alive.
struct ProfileFiles {
    TempFile style{"windowstyle"};
    TempFile shortcuts{"keyshortcut"};
    ProfileFiles(const std::string& styleText, const std::string& shortcutText)
    {
        WriteFile(style.path(), styleText);
        WriteFile(shortcuts.path(), shortcutText);
    }
};

KeyWizardCodeTable TableFrom(const std::string& shortcutSection)
{
    // The first file names the current style, and that name is the section read from the second
    // file. Both must say 经典 for the shortcuts to be found.
    ProfileFiles files("[页面风格]\r\n当前风格=经典\r\n", "[经典]\r\n" + shortcutSection);
    KeyWizardCodeTable table;
    BuildKeyWizardCodeTable(table, files.style.path().c_str(), files.shortcuts.path().c_str());
    // The files are gone once this returns; the entries remain usable because the table holds its
    // own text.
    return table;
}

TEST(KeyWizardCodeTable, ShortcutFileReplacesTheBuiltinTable)
{
    // A value is split at semicolons into a description and three numbers, so four pieces are the
    // minimum.
    KeyWizardCodeTable table = TableFrom("61=上Ａ涨幅;1;2;3\r\n");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0]->code, "61");
    EXPECT_STREQ(table[0]->description, "上Ａ涨幅");
    ASSERT_TRUE(table[0]->pageBlock);
    EXPECT_EQ(table[0]->pageBlock->first, 1);
    EXPECT_EQ(table[0]->pageBlock->second, 2);
    EXPECT_EQ(table[0]->pageBlock->third, 3);
    EXPECT_EQ(table[0]->pageBlock->zero, 0);
}

TEST(KeyWizardCodeTable, ShortcutValuesArePiecesWithoutEmptyOnes)
{
    // Empty pieces drop out; the third value keeps its low 16 bits; a value
    // of three pieces is skipped; entries are kept as read (not upper-cased).
    KeyWizardCodeTable table = TableFrom("ab=说明;;1;2;65537;9\r\n62=三段;1;2\r\nx1=描述;7;x;-3\r\n");
    // The first value gives 说明, 1, 2, 65537 and 9. 65537 is 0x10001, whose low 16 bits are 1, and
    // the fifth piece is ignored. The entry 62 has three pieces and is left out, which makes x1
    // the second row.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_STREQ(table[0]->code, "ab");
    EXPECT_EQ(table[0]->pageBlock->first, 1);
    EXPECT_EQ(table[0]->pageBlock->second, 2);
    EXPECT_EQ(table[0]->pageBlock->third, 1);
    EXPECT_STREQ(table[1]->code, "x1");
    EXPECT_EQ(table[1]->pageBlock->first, 7);
    // A piece that is not a number reads as 0 and does not reject the entry.
    EXPECT_EQ(table[1]->pageBlock->second, 0);
    // -3 cut to 16 bits is 65536 - 3 = 65533, or 0xFFFD.
    EXPECT_EQ(table[1]->pageBlock->third, 0xFFFD);
}

TEST(KeyWizardCodeTable, BuiltinTableWithoutAValidShortcut)
{
    struct Case {
        const char* what;
        std::string section;
    } cases[] = {{"only a short value", "62=三段;1;2\r\n"}, {"empty section", ""}};
    for (const Case& c : cases) {
        // A shortcut section without one usable entry counts as no section, and the whole built-in
        // list takes its place.
        KeyWizardCodeTable table = TableFrom(c.section);
        ASSERT_EQ(table.size(), static_cast<size_t>(kBuiltinKeyWizardEntries)) << c.what;
    }
    KeyWizardCodeTable none;
    // Null paths are allowed and lead straight to the built-in list.
    BuildKeyWizardCodeTable(none, nullptr, nullptr);
    ASSERT_EQ(none.size(), static_cast<size_t>(kBuiltinKeyWizardEntries));
    EXPECT_STREQ(none[0]->code, "1");
    EXPECT_STREQ(none[0]->description, "上Ａ报价");
    EXPECT_STREQ(none[16]->description, "热键CTRL+X 画线工具");
    EXPECT_STREQ(none[19]->code, "60");
    EXPECT_STREQ(none[19]->description, "Ａ股涨幅");
    EXPECT_STREQ(none[43]->code, "8001");
    EXPECT_STREQ(none[43]->description, "Ａ股综和一分钟");
    EXPECT_STREQ(none[98]->code, "8915");
    EXPECT_STREQ(none[98]->description, "中小盘综和十五分钟");
    for (const auto& e : none)
        EXPECT_FALSE(e->pageBlock);
}

// Code and description are both normalised before they are compared, so "  ma "/"x" and "ma"/" X "
// are the same entry and the second call adds nothing.
TEST(KeyWizardCodeTable, UpdateTrimsUpperCasesAddsOnceAndRemoves)
{
    KeyWizardCodeTable table;
    UpdateKeyWizardEntry(table, "  ma ", "x", false);
    UpdateKeyWizardEntry(table, "ma", " X ", false);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0]->code, "MA");
    EXPECT_STREQ(table[0]->description, "X");
    // Removing a pair that is not in the table leaves it unchanged.
    UpdateKeyWizardEntry(table, "other", "y", true);
    EXPECT_EQ(table.size(), 1u);
    UpdateKeyWizardEntry(table, "Ma", "x", true);
    EXPECT_TRUE(table.empty());
}

CStockInfo Stock(const char* code, const char* name, const char* secondName)
{
    CStockInfo s;
    std::memset(s.key.code, 0, sizeof s.key.code);
    // At most six bytes are copied. A full code therefore has no terminator from this copy, and a
    // shorter one is padded by the zeros above.
    std::memcpy(s.key.code, code, std::strlen(code) < 6 ? std::strlen(code) : 6);
    std::memset(s.name, 0, sizeof s.name);
    std::memcpy(s.name, name, std::strlen(name));
    std::memset(s.secondName, 0, sizeof s.secondName);
    std::memcpy(s.secondName, secondName, std::strlen(secondName));
    return s;
}

// A host pointer array: vtable word, slots, count.
struct HostArray {
    void* vtable = nullptr;
    void* const* slots = nullptr;
    int32_t count = 0;
};

// Collects each line the search reports. The callback returns true to keep the search going; the
// run result is stored only if the caller asks for it.
std::vector<KeyWizardLine> Search(const KeyWizardSnapshot& snapshot, const char* text, KeyWizardRun* pRun = nullptr)
{
    std::vector<KeyWizardLine> lines;
    KeyWizardRun run = RunKeyWizardSearch(snapshot, text, [&](const KeyWizardLine& line) {
        lines.push_back(line);
        return true;
    });
    if (pRun)
        *pRun = run;
    return lines;
}

// Owns the sources of one search: the codes, a formula map and two host arrays with the ranges
// over them. The records and slot vectors are members because the arrays and the snapshot's item
// data point at them.
class KeyWizardSearchTest : public exprtest::ModuleStateTest {
protected:
    void SetUp() override
    {
        ModuleStateTest::SetUp();
        BuildKeyWizardCodeTable(table, nullptr, nullptr);
        auto add = [&](BYTE type, const char* name, const char* description, DWORD flags = 0) {
            CExpValue* pValue = exprtest::NewFormulaValue(type, name);
            CExpression* pFormula = exprtest::FormulaOf(pValue);
            pFormula->SetDescription(description);
            // Adds to the flags the new formula already has instead of replacing them.
            pFormula->SetFlags(pFormula->GetFlags() | flags);
            map.SetAt(name, pValue);
            return pFormula;
        };
        pFormula60 = add(1, "60ma", "六十日均线");
        add(2, "60cond", "条件");              // not a technical indicator
        add(1, "60hidden", "编辑中", 0x20000000);  // kept out by the editor
        add(1, "ma", "均线");

        // Two ranges: the second's direct hit comes before the first's later
        // hit; a range reaching past its array stops at the array's end.
        stocksA = {Stock("000600", "甲", "JIA"), Stock("600001", "乙股份", "YGFABC"), Stock("000001", "丙", "B")};
        stocksB = {Stock("600002", "丁", "D")};
        // Addresses are taken only once both vectors are complete; adding a record later could
        // move the others and leave the slots dangling.
        for (auto& s : stocksA)
            slotsA.push_back(&s);
        // A null slot inside the counted part of the array; taking the stocks has to pass over it.
        slotsA.push_back(nullptr);
        for (auto& s : stocksB)
            slotsB.push_back(&s);
        arrayA.slots = slotsA.data();
        arrayA.count = static_cast<int32_t>(slotsA.size());
        arrayB.slots = slotsB.data();
        arrayB.count = static_cast<int32_t>(slotsB.size());
        auto range = [&](const HostArray* pArray, int first, int count) {
            auto item = std::make_unique<CKeyWizardItem>();
            item->first = first;
            item->count = count;
            item->stocks = pArray;
            items.push_back(std::move(item));
        };
        // Asks for 100 slots where the array has 4, the last of them null, so three stocks remain.
        range(&arrayA, 0, 100);
        // A range without an array adds nothing and does not end the list.
        range(nullptr, 0, 5);
        // A negative start still reaches slot 0, the one record of the second array.
        range(&arrayB, -3, 10);

        // Taken last, since the snapshot holds only what exists at this moment.
        TakeKeyWizardCodes(table, snapshot);
        TakeKeyWizardFormulas(&map, snapshot);
        TakeKeyWizardStocks(items, snapshot);
    }
    void TearDown() override
    {
        CExprNameMap::RemoveAll(&map, FALSE);
        ModuleStateTest::TearDown();
    }

    KeyWizardCodeTable table;
    CExprNameMap map;
    CExpression* pFormula60 = nullptr;
    std::vector<CStockInfo> stocksA, stocksB;
    std::vector<void*> slotsA, slotsB;
    HostArray arrayA, arrayB;
    std::vector<std::unique_ptr<CKeyWizardItem>> items;
    KeyWizardSnapshot snapshot;
};

// Codes and names are right-aligned to six places, so "60" gets four blanks and "60MA" two. 600001
// and 600002 begin with the text and come first, even though 600002 is in the later range; 000600
// has it at its fourth place and follows. The second name is cut to four bytes, YGFABC to YGFA.
TEST_F(KeyWizardSearchTest, PassesInOrderWithTheirFormats)
{
    std::vector<KeyWizardLine> lines = Search(snapshot, "60");
    std::vector<std::string> texts;
    for (const auto& l : lines)
        texts.push_back(static_cast<const char*>(l.text));
    const std::vector<std::string> expected = {
        "    60 Ａ股涨幅",          // the code table
        "  60MA 六十日均线",        // formulas of type 1 only
        "600001 乙股份 YGFA",       // direct stock hits, ranges in order
        "600002 丁 D",
        "000600 甲 JIA",            // then the later hits
    };
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0].data.kind, kKeyLineCode);
    EXPECT_EQ(lines[0].data.pointer, nullptr);
    EXPECT_EQ(lines[1].data.kind, kKeyLineFormula);
    EXPECT_EQ(lines[1].data.pointer, pFormula60);
    EXPECT_EQ(lines[2].data.kind, kKeyLineStock);
    EXPECT_EQ(lines[2].data.pointer, &stocksA[1]);  // the host's record, not the copy
}

TEST_F(KeyWizardSearchTest, NothingFoundAbandonAndCaseOfNames)
{
    KeyWizardRun run;
    EXPECT_TRUE(Search(snapshot, "QQQ", &run).empty());
    EXPECT_EQ(run, KeyWizardRun::NothingFound);
    // Upper-cased text finds lower-case names.
    std::vector<KeyWizardLine> lines = Search(snapshot, "MA", &run);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_STREQ(lines[0].text, "    MA 均线");
    int calls = 0;
    // The callback returns true once and then false. The search must stop at that second call and
    // report it as abandoned, not as finished.
    run = RunKeyWizardSearch(snapshot, "6", [&](const KeyWizardLine&) { return ++calls < 2; });
    EXPECT_EQ(run, KeyWizardRun::Abandoned);
    EXPECT_EQ(calls, 2);
}

TEST_F(KeyWizardSearchTest, SnapshotDoesNotFollowLaterChanges)
{
    table.clear();
    // Overwrites the host's record in place. The line below still shows 600002, so the text comes
    // from the copy.
    std::memcpy(stocksB[0].key.code, "999999", 6);
    std::vector<KeyWizardLine> lines = Search(snapshot, "60");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_STREQ(lines[3].text, "600002 丁 D");
}

TEST_F(KeyWizardSearchTest, HandOverRecords)
{
    DragData record;
    LPARAM lParam = 0;
    struct Case {
        const char* line;
        int32_t kind;
        int32_t recordKind;
        const char* name;
    } cases[] = {
        {"     1 上Ａ报价", CDD_STOCK, CDD_TYPED_TEXT, "1"},
        {"  ABC", CDD_STOCK, CDD_TYPED_TEXT, "ABC"},
        {"    MA $说明 X", CDD_TEXT2, CDD_TEXT2, "说明 X"},
    };
    for (const Case& c : cases) {
        // Default item data names no formula, stock or page, which sends the call down the path
        // that parses the line.
        KeyWizardItemData data;
        EXPECT_EQ(BuildKeyWizardHandOver(data, c.line, record, lParam), c.kind) << c.line;
        EXPECT_EQ(record.kind, c.recordKind) << c.line;
        EXPECT_STREQ(record.name, c.name) << c.line;
        EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(&record));
    }
    // A line longer than the record holds is cut to 255 bytes.
    std::string longLine(600, 'A');
    EXPECT_EQ(BuildKeyWizardHandOver(KeyWizardItemData{}, longLine.c_str(), record, lParam), CDD_STOCK);
    // 255 bytes and the terminator; the rest of the 600 is lost without an error.
    EXPECT_EQ(std::strlen(record.name), 255u);

    // For a stock the line text plays no part, hence the empty string; the record gets the first
    // eight bytes of the key.
    KeyWizardItemData stock{kKeyLineStock, &stocksA[1]};
    EXPECT_EQ(BuildKeyWizardHandOver(stock, "", record, lParam), CDD_STOCK);
    EXPECT_EQ(record.kind, CDD_STOCK);
    EXPECT_EQ(std::memcmp(record.values, &stocksA[1].key, 8), 0);

    KeyWizardItemData formula{kKeyLineFormula, pFormula60};
    EXPECT_EQ(BuildKeyWizardHandOver(formula, "", record, lParam), CDD_FORMULA);
    // A formula is passed as its own pointer and not through the record, so the receiver must read
    // lParam according to the returned kind.
    EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(pFormula60));
    EXPECT_TRUE(KeyWizardFormulaInMap(&map, pFormula60));
    CExpression other;
    // Membership goes by address in the map. An object outside it is refused, and so is any
    // formula when there is no map.
    EXPECT_FALSE(KeyWizardFormulaInMap(&map, &other));
    EXPECT_FALSE(KeyWizardFormulaInMap(nullptr, pFormula60));

    // The item data points into this table, so the table has to outlive the call that builds the
    // record.
    KeyWizardCodeTable pages = TableFrom("61=上Ａ涨幅;1;2;3\r\n");
    KeyWizardItemData page{kKeyLinePage, pages[0].get()};
    EXPECT_EQ(BuildKeyWizardHandOver(page, "", record, lParam), CDD_PAGE);
    EXPECT_EQ(record.kind, CDD_PAGE);
    EXPECT_EQ(std::memcmp(record.Block(), pages[0]->pageBlock.get(), 72), 0);
    // The third number of the shortcut, seen through another view of the same record.
    EXPECT_EQ(record.itemHead[2], 3);
}

TEST(KeyWizardPlacement, AnchorBits)
{
    // The wizard is 200 wide and 150 high, and these sizes are kept along an anchored axis. Bits 1
    // and 4 fix the left and right edges, 2 and 8 the top and bottom; an axis without a bit takes
    // both edges from the target.
    const UiRect current{0, 0, 200, 150};
    struct Case {
        UiRect target;
        uint16_t anchors;
        bool moved;
        UiRect out;
    } cases[] = {
        {{100, 200, 400, 260}, 1 | 2, true, {100, 200, 300, 350}},
        {{10, 20, 150, 90}, 4, true, {0, 20, 200, 90}},          // right edge smaller than the width
        {{300, 400, 500, 420}, 4 | 8, true, {300, 270, 500, 420}},
        {{300, 100, 500, 120}, 8, true, {300, 0, 500, 150}},     // top would be negative
        {{-50, 30, 10, 60}, 1, true, {0, 30, 200, 60}},
        {{5, -40, 60, 60}, 2, true, {5, -40, 60, 110}},          // a negative top stays
        {{0, 0, 300, 300}, 1 | 2, false, {}},                    // no corner given
        {{0, 0, 200, 150}, 0, false, {}},
    };
    for (const Case& c : cases) {
        // Start values that match no expected rectangle, so an output left unwritten shows up as a
        // failure.
        UiRect out{-1, -1, -1, -1};
        EXPECT_EQ(PlaceKeyWizard(c.target, c.anchors, false, current, out), c.moved) << c.target.left;
        if (c.moved) {
            EXPECT_EQ(out.left, c.out.left) << c.target.left;
            EXPECT_EQ(out.top, c.out.top) << c.target.left;
            EXPECT_EQ(out.right, c.out.right) << c.target.left;
            EXPECT_EQ(out.bottom, c.out.bottom) << c.target.left;
        }
    }
    UiRect out;
    // The same target and anchors moved the wizard in the first row; here the third argument alone
    // prevents it.
    EXPECT_FALSE(PlaceKeyWizard({100, 200, 400, 260}, 3, true, current, out));
    // Already there: nothing to move.
    EXPECT_FALSE(PlaceKeyWizard({100, 200, 400, 260}, 3, false, {100, 200, 300, 350}, out));
}

TEST(KeyWizardTimer, Decisions)
{
    using A = KeyWizardTimerAction;
    // visible, parent, minimised, pinned, hide flag, focus inside
    EXPECT_EQ(DecideKeyWizardTimer(false, true, true, false, true, false), A::None);
    // Without a parent nothing happens, even with the hide flag set.
    EXPECT_EQ(DecideKeyWizardTimer(true, false, false, false, true, false), A::None);
    // Minimised outranks both reasons to stay open: pinned and the focus inside are set here, and
    // the wizard hides all the same.
    EXPECT_EQ(DecideKeyWizardTimer(true, true, true, true, true, true), A::HideAndFocusHost);
    EXPECT_EQ(DecideKeyWizardTimer(true, true, false, false, true, false), A::Hide);
    // The same state as the line before except for the focus, which alone keeps the wizard open.
    EXPECT_EQ(DecideKeyWizardTimer(true, true, false, false, true, true), A::None);
    EXPECT_EQ(DecideKeyWizardTimer(true, true, false, true, true, false), A::None);
    EXPECT_EQ(DecideKeyWizardTimer(true, true, false, false, false, false), A::None);
}

TEST(KeyWizardTyping, DoubleByteCharactersAndBackspace)
{
    KeyWizardByteCollector collector;
    const CString wide("股");  // two bytes in code page 936
    ASSERT_EQ(wide.GetLength(), 2);
    // The lead byte is held back and yields an empty string until its partner arrives. The cast
    // stops a signed char from turning it into a negative number.
    EXPECT_TRUE(collector.Feed(static_cast<unsigned char>(wide[0])).IsEmpty());
    EXPECT_EQ(collector.Feed(static_cast<unsigned char>(wide[1])), wide);
    EXPECT_STREQ(collector.Feed('6'), "6");
    // A trail byte in the ASCII range still completes its pair.
    const CString low("\x81\x40", 2);
    // 0x40 alone would be the character @, so the collector has to remember the pending lead byte
    // before judging the next one.
    EXPECT_TRUE(collector.Feed(0x81).IsEmpty());
    EXPECT_EQ(collector.Feed(0x40), low);

    EXPECT_STREQ(KeyWizardBackspace("60"), "6");
    EXPECT_STREQ(KeyWizardBackspace(""), "");
    // The double-byte character goes as a whole; removing one byte would leave a broken half
    // behind.
    EXPECT_STREQ(KeyWizardBackspace(CString("6") + wide), "6");
    // The last byte looks like a single character, so looking at it alone is not enough to find
    // where the final character starts.
    EXPECT_STREQ(KeyWizardBackspace(CString("A") + low), "A");
    EXPECT_STREQ(KeyWizardTyped("600000", "1"), "6000001");
    // A typed backspace is not appended but removes the last character, here two bytes.
    EXPECT_STREQ(KeyWizardTyped(CString("6") + wide, "\b"), "6");
}

}  // namespace
