// The keyboard wizard under the sample host: the code table from the
// profiles and built in, the search for "60" with its passes and Enter's
// hand-over as the host logs it, formula and page hand-overs, the placement,
// the hide timer, typing while the list has the focus, and stopping the
// worker in the middle of a search.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/Arrays.h"
#include "shell/base/DataPath.h"
#include "shell/win/CellInputEdit.h"
#include "shell/win/ModuleWindows.h"
#include "shell/win/KeyWizardList.h"
#include "shell/win/KivButtons.h"
#include "shell/win/WndKeyboard.h"
#include "tests/core/TempFile.h"
#include "tests/harness/Screenshot.h"
#include "tests/host/HostTestSupport.h"

namespace {

// Runs this thread's message loop until the condition holds or the time is up. The search worker
// sends messages to this thread, so a plain sleep or join here would leave it blocked. The queue
// is emptied before the first test of the condition, so even a timeout of 0 handles what is
// already waiting.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (::GetTickCount64() > end)
            return false;
        ::Sleep(5);
    }
}

// Press and release go in with one SendInput call, so no other input can fall between them. The
// key goes to whichever window has the keyboard focus, which the caller must set first.
void PressKey(UINT vk)
{
    INPUT key[2] = {};
    key[0].type = key[1].type = INPUT_KEYBOARD;
    key[0].ki.wVk = key[1].ki.wVk = static_cast<WORD>(vk);
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, key, sizeof(INPUT));
}

// Copies exactly six code bytes, so the code must have at least six characters. Names are cut one
// byte short of their fields, and the zero fill before each copy leaves the terminator.
CStockInfo MakeStock(const char* code, const char* name, const char* secondName)
{
    CStockInfo s;
    std::memset(&s.key, 0, sizeof s.key);
    std::memcpy(s.key.code, code, 6);
    std::memset(s.name, 0, sizeof s.name);
    std::strncpy(s.name, name, sizeof s.name - 1);
    std::memset(s.secondName, 0, sizeof s.secondName);
    std::strncpy(s.secondName, secondName, sizeof s.secondName - 1);
    return s;
}

// Enough stocks that a search of "6" is still adding lines a while later.
std::vector<CStockInfo> ManyStocks()
{
    // Codes run from 600000 to 603999, so both "6" and "60" match every stock.
    std::vector<CStockInfo> stocks;
    for (int i = 0; i < 4000; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "6%05d", i);
        stocks.push_back(MakeStock(code, "股票", "GP"));
    }
    return stocks;
}

// Fixture for one wizard over the sample host's window. A test prepares profiles, formulas and
// stocks, calls MakeWizard, may hand over ranges and show the window, then types and reads the
// lines or the host's log. Searches finish only while this thread handles messages, so waiting
// goes through PumpUntil.
class KeyboardWizardTest : public hosttest::ModuleWithHostTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below need the host's window.
        ModuleWithHostTest::SetUp();
        m_dir = std::make_unique<TempFile>("kbd");
        std::filesystem::create_directories(m_dir->path() + "\\Setting");
        // The module path points into the temporary directory, so the profiles written to its
        // Setting directory are the ones found. No file of that name is created there.
        SetModuleFilePath((m_dir->path() + "\\formula.dll").c_str());
        ::SetWindowPos(host.GetWindow(), nullptr, 0, 0, 640, 480, SWP_NOZORDER);
        ::ShowWindow(host.GetWindow(), SW_SHOW);
        AttachHost(host.GetWindow());
        SetKeyWizardReplyWindow(nullptr);
        // The placement is shared by the whole process, so one left by an earlier test is cleared.
        GetKeyWizardPlacement().Clear();
    }
    void TearDown() override
    {
        // The wizard goes before the base takes the host down. Tests that delete it themselves set
        // the pointer to null, which makes this delete do nothing.
        delete wizard;
        wizard = nullptr;
        SetKeyWizardReplyWindow(nullptr);
        SetModuleFilePath(nullptr);
        std::error_code ec;
        // With the error code argument a failed removal is not thrown out of TearDown.
        std::filesystem::remove_all(m_dir->path(), ec);
        ModuleWithHostTest::TearDown();
    }

    // Must run before MakeWizard for the code table to come from the file. Binary mode keeps the
    // \r\n in the text as written.
    void WriteSetting(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((m_dir->path() + "\\Setting\\" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    // As the formula manager makes it.
    void MakeWizard()
    {
        wizard = new CWndKeyboard;
        // The flags are set before Create so that they already hold while the window is made.
        wizard->m_dwFlags |= CWndKeyboard::kWizardLayout | CWndKeyboard::kNoDocking;
        ASSERT_TRUE(wizard->Create(host.GetWindow(), 0, 0, 0, 0));
        wizard->ShowWizard(SW_HIDE);
        list = wizard->GetList();
        box = wizard->GetInputBox();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(list && list->m_hWnd && box && box->m_hWnd);
    }

    // The host's stock ranges: one range over the records.
    void SetRanges(std::vector<CStockInfo>& stocks)
    {
        // The slots hold pointers to the caller's records, so the vector must not grow or go away
        // while a search may read them. The records are reached through m_stockSlots, m_item,
        // m_itemSlots and the request in open.data2.
        m_stockSlots.RemoveAll();
        for (auto& s : stocks)
            m_stockSlots.Add(&s);
        m_item.first = 0;
        m_item.count = static_cast<int32_t>(stocks.size());
        m_item.stocks = &m_stockSlots;
        m_itemSlots.RemoveAll();
        m_itemSlots.Add(&m_item);
        KeyWizardListRequest request = {nullptr, nullptr, &m_itemSlots};
        OpenExpressRequest open;
        open.data2 = &request;
        wizard->SetItemList(CKeyWizardList::kSetRanges, &open);
    }

    // The formula is stored in the host's map inside a value, and the returned pointer is for
    // comparing and for its key. It must not be used once the entry has been removed and deleted.
    CExpression* AddFormula(BYTE type, const char* name, const char* description)
    {
        CExpression* pFormula = new CExpression;
        pFormula->SetType(type);
        pFormula->SetName(name);
        pFormula->SetDescription(description);
        CExpValue* pValue = new CExpValue;
        pValue->SetData(pFormula);
        // The key is read only after type and name have been set.
        host.ExprMap().SetAt(pFormula->GetKey(), pValue);
        return pFormula;
    }

    // Types the text into the box and waits for the search to settle.
    void Type(const char* text)
    {
        // The run count is taken before the text goes in. The list may still be idle just after
        // SetInputText, so waiting for idle alone could end before the search has begun. A text
        // that starts no run, such as the one last searched in another case, would time out here.
        const int runs = list->RunCount();
        wizard->SetInputText(text);
        ASSERT_TRUE(PumpUntil([&] { return list->IsIdle() && list->RunCount() > runs; }, 10000)) << text;
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetCount(); ++i)
            out.push_back(static_cast<const char*>(list->LineText(i)));
        return out;
    }
    int KindOf(int line) const
    {
        auto* p = reinterpret_cast<const KeyWizardItemData*>(list->GetItemData(line));
        // A line without item data gives -1.
        return p ? p->kind : -1;
    }
    std::vector<HostRequest> HandOvers() const
    {
        // Filters the whole log, so it also returns hand-overs from earlier steps unless the log
        // was cleared between them.
        std::vector<HostRequest> out;
        for (const HostRequest& r : host.Log().Entries()) {
            if (r.message == "Compile Drag Data")
                out.push_back(r);
        }
        return out;
    }
    // A real press of Enter with the focus on hFocus (a few tries: the
    // display may give the foreground late); the hand-overs it gave.
    std::vector<HostRequest> PressEnter(HWND hForeground, HWND hFocus)
    {
        host.Log().Clear();
        // Enter is pressed again only while no hand-over has arrived, so a retry cannot add a
        // second one to a press that already worked within its two seconds.
        for (int attempt = 0; attempt < 3 && HandOvers().empty(); ++attempt) {
            ::SetForegroundWindow(hForeground);
            ::SetFocus(hFocus);
            PressKey(VK_RETURN);
            PumpUntil([&] { return !HandOvers().empty(); }, 2000);
        }
        // The condition is never true, so this handles messages for the full 200 ms.
        PumpUntil([] { return false; }, 200);  // a second hand-over would come now
        return HandOvers();
    }
    // Shows the wizard with its top left corner at x, y. The target is a 10 by 10 rectangle there,
    // and anchor bits 1 and 2 leave the window's size alone.
    void ShowAt(int x, int y)
    {
        KeyWizardPlacement placement;
        placement.Clear();
        placement.target = {x, y, x + 10, y + 10};
        placement.anchors = 1 | 2;
        OpenExpressRequest open;
        open.data2 = &placement;
        wizard->ShowRequest(SW_SHOW, &open);
    }

    std::unique_ptr<TempFile> m_dir;
    // Owned by the test and deleted in TearDown at the latest.
    CWndKeyboard* wizard = nullptr;
    // The list and the box belong to the wizard. Both pointers are stale once it is deleted and
    // are set again by the next MakeWizard.
    CKeyWizardList* list = nullptr;
    CCellInputEdit* box = nullptr;
    // The slots and the item are members rather than locals of SetRanges because the list is given
    // their addresses and searches after that call has returned.
    CPtrArray m_stockSlots;
    CPtrArray m_itemSlots;
    CKeyWizardItem m_item;
};

TEST_F(KeyboardWizardTest, SixtyListsTheBuiltinEntryFirstAndEnterHandsItOver)
{
    // 000600 stands first in the store but has "60" only in the middle, so its place in the result
    // shows that matches at the start of the code are listed before it.
    std::vector<CStockInfo> stocks = {MakeStock("000600", "甲股份", "JGF"), MakeStock("600000", "浦发银行", "PFYH"),
                                      MakeStock("600036", "招商银行", "ZSYH")};
    AddFormula(1, "60MA", "六十日均线");
    // A formula of type 2 also matches by name, yet the expected lines leave it out.
    AddFormula(2, "60COND", "条件选股");
    MakeWizard();
    EXPECT_EQ(list->CodeTable().size(), static_cast<size_t>(kBuiltinKeyWizardEntries));
    SetRanges(stocks);
    ShowAt(120, 90);
    ASSERT_TRUE(wizard->IsWindowVisible());
    wizard->SetForegroundWindow();
    ::SetFocus(box->m_hWnd);
    Type("60");

    // The built-in entry comes first, then the type 1 formula, the two codes starting with 60, and
    // last 000600.
    const std::vector<std::string> expected = {"    60 Ａ股涨幅", "  60MA 六十日均线", "600000 浦发银行 PFYH",
                                               "600036 招商银行 ZSYH", "000600 甲股份 JGF"};
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(KindOf(0), kKeyLineCode);
    EXPECT_EQ(KindOf(1), kKeyLineFormula);
    EXPECT_EQ(KindOf(2), kKeyLineStock);
    EXPECT_EQ(list->GetCurSel(), 0);
    ::SendMessageA(box->m_hWnd, EM_SETSEL, 2, 2);  // the caret after the text, as typed
    ::UpdateWindow(wizard->m_hWnd);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(wizard->m_hWnd, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("keyboard_wizard.png")));

    // One press of Enter in the box: one hand-over, and the wizard hides.
    const std::vector<HostRequest> sent = PressEnter(wizard->m_hWnd, box->m_hWnd);
    ASSERT_EQ(sent.size(), 1u);
    // The message's wParam says CDD_STOCK while the record's own kind is CDD_TYPED_TEXT, and the
    // name carries the code, not the entry's title.
    EXPECT_EQ(sent[0].wParam, static_cast<uint32_t>(CDD_STOCK));
    DragData expectedRecord;
    // Clear matters because the record is compared byte for byte, unused bytes included.
    expectedRecord.Clear();
    expectedRecord.kind = CDD_TYPED_TEXT;
    expectedRecord.SetName("60");
    EXPECT_EQ(sent[0].bytes, hosttest::Bytes(&expectedRecord, sizeof expectedRecord));
    EXPECT_FALSE(wizard->IsWindowVisible());
    EXPECT_TRUE(wizard->GetInputText().IsEmpty());
}

TEST_F(KeyboardWizardTest, EnterOutsideTheWizardReachesTheListOnceThroughTheHook)
{
    MakeWizard();
    ShowAt(120, 90);
    Type("61");
    ASSERT_EQ(Lines().front(), "    61 上Ａ涨幅");
    // The focus is on the host's window, so the key does not arrive through the wizard's input
    // box.
    const std::vector<HostRequest> sent = PressEnter(host.GetWindow(), host.GetWindow());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const DragData*>(sent[0].bytes.data())->name), "61");
}

TEST_F(KeyboardWizardTest, ShortcutProfilesReplaceTheBuiltinTable)
{
    // The style named here picks the section of KeyShortCut.ini that is read.
    WriteSetting("windowstyle.ini", "[页面风格]\r\n当前风格=经典\r\n");
    WriteSetting("KeyShortCut.ini", "[经典]\r\n61=上Ａ涨幅;1;2;65539\r\n62=三段;1;2\r\n");
    MakeWizard();
    // Only entry 61 counts: 62 has three parts after the equals sign instead of four. The built-in
    // entries are gone as well.
    ASSERT_EQ(list->CodeTable().size(), 1u);
    Type("6");
    ASSERT_EQ(Lines(), std::vector<std::string>{"    61 上Ａ涨幅"});
    EXPECT_EQ(KindOf(0), kKeyLinePage);
    list->HandOver();
    const std::vector<HostRequest> pages = HandOvers();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].wParam, static_cast<uint32_t>(CDD_PAGE));
    ASSERT_EQ(pages[0].bytes.size(), sizeof(DragData));
    const DragData* pRecord = reinterpret_cast<const DragData*>(pages[0].bytes.data());
    EXPECT_EQ(pRecord->kind, CDD_PAGE);
    EXPECT_EQ(pRecord->itemHead[0], 1);
    EXPECT_EQ(pRecord->itemHead[1], 2);
    // 65539 is 65536 + 3, and the record carries the 3.
    EXPECT_EQ(pRecord->itemHead[2], 3);

    // A host text entry: added upper-cased, handed over as the text after "$".
    CString name("ab"), description("host text");
    // The request reads this flag through open.data; with 0 the entry is added, as the search for
    // AB shows.
    int32_t remove = 0;
    KeyWizardListRequest request = {&name, &description, nullptr};
    OpenExpressRequest open;
    open.data = &remove;
    open.data2 = &request;
    wizard->SetItemList(0x501, &open);
    Type("AB");
    ASSERT_EQ(Lines(), std::vector<std::string>{"    AB $HOST TEXT"});
    // The page hand-over from above is still in the log and would be counted again.
    host.Log().Clear();
    list->HandOver();
    const std::vector<HostRequest> texts = HandOvers();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].wParam, static_cast<uint32_t>(CDD_TEXT2));
    ASSERT_EQ(texts[0].bytes.size(), sizeof(DragData));
    EXPECT_STREQ(reinterpret_cast<const DragData*>(texts[0].bytes.data())->name, "HOST TEXT");
}

TEST_F(KeyboardWizardTest, FormulaHandOverOnlyWhileTheFormulaIsInTheMap)
{
    CExpression* pFormula = AddFormula(1, "KDJX", "随机指标");
    MakeWizard();
    Type("KDJ");
    ASSERT_EQ(Lines(), std::vector<std::string>{"  KDJX 随机指标"});
    list->HandOver();
    const std::vector<HostRequest> formulas = HandOvers();
    ASSERT_EQ(formulas.size(), 1u);
    EXPECT_EQ(formulas[0].wParam, static_cast<uint32_t>(CDD_FORMULA));
    // The formula goes out as its address in lParam. The cast to 32 bits compiles only where
    // pointers are 32 bits wide.
    EXPECT_EQ(formulas[0].lParam, reinterpret_cast<uint32_t>(pFormula));

    host.Log().Clear();
    // This deletes the formula while its line stays in the list. HandOver has to look in the map
    // before it sends the pointer, or the host would be given a freed object.
    ASSERT_TRUE(host.ExprMap().RemoveAndDelete(pFormula->GetKey()));
    list->HandOver();  // the line's formula is gone: nothing is sent
    EXPECT_TRUE(HandOvers().empty());
}

TEST_F(KeyboardWizardTest, FallsBackToTheLastTextThatFoundLines)
{
    MakeWizard();
    Type("60");
    const std::vector<std::string> sixty = Lines();
    ASSERT_FALSE(sixty.empty());
    const int runs = list->RunCount();
    wizard->SetInputText("60ZZZ");
    // Two runs are needed: 60ZZZ finds nothing, then the list searches again for 60. Waiting for
    // one run could read the list between the two.
    ASSERT_TRUE(PumpUntil([&] { return list->IsIdle() && list->RunCount() >= runs + 2; }, 10000));
    EXPECT_EQ(Lines(), sixty);
    // The searched text goes back to 60 while the box keeps what was typed.
    EXPECT_STREQ(list->SearchText(), "60");
    EXPECT_STREQ(wizard->GetInputText(), "60ZZZ");
    // The same text in another case starts no run.
    EXPECT_FALSE(list->StartSearch("60"));
    // An empty box keeps the lines and sends the worker idle.
    wizard->SetInputText("");
    EXPECT_TRUE(PumpUntil([&] { return list->IsIdle(); }, 5000));
    EXPECT_EQ(Lines(), sixty);
}

TEST_F(KeyboardWizardTest, PlacementByTheAnchorBits)
{
    MakeWizard();
    // The size before the first placement is the reference: both placements below must move the
    // window without resizing it.
    RECT before;
    ::GetWindowRect(wizard->m_hWnd, &before);
    ShowAt(100, 200);
    RECT after;
    ::GetWindowRect(wizard->m_hWnd, &after);
    EXPECT_EQ(after.left, 100);
    EXPECT_EQ(after.top, 200);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

    KeyWizardPlacement placement;
    placement.Clear();
    placement.target = {10, 300, 50, 320};
    // With bit 4 alone the left edge does not take the target's 10; the window ends up at 0 with
    // its width unchanged.
    placement.anchors = 4;
    OpenExpressRequest open;
    open.data2 = &placement;
    wizard->ShowRequest(SW_SHOW, &open);
    ::GetWindowRect(wizard->m_hWnd, &after);
    EXPECT_EQ(after.left, 0);
    EXPECT_EQ(after.right - after.left, before.right - before.left);

    // A pinned wizard stays where it is.
    ::SendMessageA(wizard->m_hWnd, WM_COMMAND, MAKEWPARAM(CWndKeyboard::kPinId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(wizard->GetPinButton()->m_hWnd));
    // The message stands for a click on the pin button, which turns pinning on.
    ASSERT_TRUE(wizard->IsPinned());
    ShowAt(300, 250);
    RECT pinned;
    ::GetWindowRect(wizard->m_hWnd, &pinned);
    // Compared with the rectangle of the last placement, so the request for 300, 250 must have had
    // no effect.
    EXPECT_EQ(pinned.left, after.left);
    EXPECT_EQ(pinned.top, after.top);
}

TEST_F(KeyboardWizardTest, HideTimerFollowsTheFocusAndTheHost)
{
    MakeWizard();
    ShowAt(100, 100);
    ::SetFocus(box->m_hWnd);
    // Called directly so the check does not depend on when the timer next fires.
    wizard->CheckHide();
    EXPECT_TRUE(wizard->IsWindowVisible()) << "the focus is inside";
    ::SetFocus(host.GetWindow());
    // The 800-ms timer hides it once the focus has left.
    EXPECT_TRUE(PumpUntil([&] { return !wizard->IsWindowVisible(); }, 5000));

    // Pinned, a focus move keeps it; a minimised host hides it.
    ::SendMessageA(wizard->m_hWnd, WM_COMMAND, MAKEWPARAM(CWndKeyboard::kPinId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(wizard->GetPinButton()->m_hWnd));
    // The timer has just hidden the wizard, so it has to be shown again before the pinned case can
    // be tested.
    wizard->ShowWizard(SW_SHOW);
    ::SetFocus(host.GetWindow());
    wizard->CheckHide();
    EXPECT_TRUE(wizard->IsWindowVisible());
    ::ShowWindow(host.GetWindow(), SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return !wizard->IsWindowVisible(); }, 5000));
    ::ShowWindow(host.GetWindow(), SW_RESTORE);
}

TEST_F(KeyboardWizardTest, KeysWhileTheListHasTheFocus)
{
    MakeWizard();
    ShowAt(100, 100);
    Type("60");
    // Escape in the box of an unpinned wizard hides it.
    ::SendMessageA(wizard->m_hWnd, CWndKeyboard::kKeyInputMessage, VK_ESCAPE, reinterpret_cast<LPARAM>(box->m_hWnd));
    EXPECT_FALSE(wizard->IsWindowVisible());
    ShowAt(100, 100);
    // Six characters, so the one sent to the list next makes seven.
    Type("600000");
    // A character typed in the list goes on the end, past the box's limit.
    ::SendMessageA(list->m_hWnd, WM_CHAR, '1', 0);
    EXPECT_STREQ(wizard->GetInputText(), "6000001");
    // The character takes two bytes and is sent as two WM_CHAR messages. The casts to unsigned
    // char keep a byte above 127 from being sign-extended in wParam.
    const CString wide("股");
    ::SendMessageA(list->m_hWnd, WM_CHAR, static_cast<unsigned char>(wide[0]), 0);
    EXPECT_STREQ(wizard->GetInputText(), "6000001") << "half a character shows nothing";
    ::SendMessageA(list->m_hWnd, WM_CHAR, static_cast<unsigned char>(wide[1]), 0);
    EXPECT_EQ(wizard->GetInputText(), CString("6000001") + wide);
    ::SendMessageA(list->m_hWnd, WM_CHAR, VK_BACK, 0);
    EXPECT_STREQ(wizard->GetInputText(), "6000001") << "Backspace takes the whole character";
    // Lets the search started by the last change finish before TearDown deletes the wizard.
    PumpUntil([&] { return list->IsIdle(); }, 5000);
}

TEST_F(KeyboardWizardTest, StopsTheWorkerInTheMiddleOfASearch)
{
    std::vector<CStockInfo> stocks = ManyStocks();
    // Odd rounds stop the search explicitly before the delete; even rounds delete the wizard with
    // the search possibly still running. Repeating this catches the worker at different points.
    for (int round = 0; round < 8; ++round) {
        MakeWizard();
        SetRanges(stocks);
        wizard->SetInputText(round % 2 ? "6" : "60");
        // The result is not checked: the wait only lets the search get under way, and the stop
        // must work however far it has come.
        PumpUntil([&] { return list->GetCount() > 20; }, 3000);
        if (round % 2) {
            // The worker waits in SendMessage to this thread meanwhile.
            EXPECT_TRUE(list->StopSearch());
            EXPECT_EQ(list->WorkerState(), 0);
        }
        delete wizard;  // the list's window goes first, then the worker
        // Keeps TearDown from deleting it a second time after the last round.
        wizard = nullptr;
    }
}

TEST_F(KeyboardWizardTest, UnloadDestroysTheWindowsAndLetsTheWorkerGoWithoutAJoin)
{
    std::vector<CStockInfo> stocks = ManyStocks();
    MakeWizard();
    SetRanges(stocks);
    wizard->SetInputText("6");
    PumpUntil([&] { return list->GetCount() > 20; }, 3000);
    // Destroys the windows but not the C++ objects, so wizard and list can still be read below and
    // TearDown still deletes the wizard.
    ShutdownModuleWindows();
    EXPECT_EQ(wizard->m_hWnd, nullptr);
    EXPECT_EQ(list->m_hWnd, nullptr);
    EXPECT_EQ(list->WorkerState(), 0);
}

}  // namespace
