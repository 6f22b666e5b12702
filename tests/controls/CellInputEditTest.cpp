// The cell input edit. As a cell editor: how the first key starts editing,
// which keys end it (and which are kept for the caret), Escape, widening up
// to the grid's edge, and the end-edit notification with row, column, text
// and last key, after which the editor closes and deletes itself. As the
// keyboard wizard's input box: keys go to the wizard window, Backspace in an
// empty box hides it, and only Enter's own character message is dropped.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "InputTestSupport.h"
#include "shell/base/HostLink.h"
#include "shell/win/CellInputEdit.h"

namespace {

using ctltest::CRecordingWnd;
using ctltest::HostWindowTest;
using inputtest::PressKey;
using inputtest::PumpPreTranslated;
using inputtest::TextOf;
using inputtest::TypeChars;

// One end-edit notification, copied out field by field. The text becomes a std::string because the
// editor that sent it closes and deletes itself, so a kept pszText would dangle by the time a test
// reads it.
struct EndEdit {
    int row;
    int column;
    std::string text;
    LPARAM lastKey;
    UINT mask;
    int id;
    int code;
};

// The grid: records the end-edit notifications of its cell editors.
class CGridStandIn : public CWnd {
public:
    std::vector<EndEdit> ends;

protected:
    // Stores end-edit notifications and answers them with 0. Other notifications and messages go
    // on to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Every WM_NOTIFY structure begins with an NMHDR, so hdr.code may be read before the real
        // type is known. The item fields are read only once the code matches.
        if (message == WM_NOTIFY && lParam) {
            const auto* p = reinterpret_cast<const NMLVDISPINFOA*>(lParam);
            if (p->hdr.code == static_cast<UINT>(LVN_ENDLABELEDITA)) {
                // The code is unsigned in the header; as an int, LVN_ENDLABELEDITA is -100 - 6 =
                // -106, the number the tests compare with.
                ends.push_back({p->item.iItem, p->item.iSubItem, p->item.pszText ? p->item.pszText : "",
                                p->item.lParam, p->item.mask, static_cast<int>(p->hdr.idFrom),
                                static_cast<int>(p->hdr.code)});
                return 0;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Runs an editor over a cell of a grid that is itself a child of the host. The grid is 300 by 200
// without a border, so its client edge lies at x = 300.
class CellEditTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        // The base creates the host window, which has to exist before it can be the grid's parent.
        HostWindowTest::SetUp();
        ::SetForegroundWindow(host.Handle());
        ASSERT_TRUE(grid.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, host.Handle(),
                                  reinterpret_cast<HMENU>(50)));
    }
    // An editor over the cell (20, 30)-(80, 50) of row 4, column 2.
    CCellInputEdit* Start(const char* text, UINT nFirstKey)
    {
        // Nothing here deletes the editor, as it deletes itself on closing. The returned pointer
        // is therefore valid only until the close has run.
        auto* p = new CCellInputEdit(&grid, {20, 30, 80, 50}, 0, 77, 4, 2, text, nFirstKey);
        EXPECT_NE(p->m_hWnd, nullptr);
        hEditor = p->m_hWnd;
        return p;
    }
    // Lets the posted close run; the editor is gone afterwards.
    bool Closed()
    {
        // The check uses the saved window handle, because the C++ object is already deleted once
        // the pump has run the close.
        PumpPreTranslated(host.Handle());
        return !::IsWindow(hEditor);
    }
    // Posts the press and the release and pumps them, so a close posted by the editor runs before
    // this returns too.
    void Key(UINT vk) { PressKey(hEditor, vk, host.Handle()); }

    CGridStandIn grid;
    HWND hEditor = nullptr;
};

TEST_F(CellEditTest, TheFirstKeyDecidesWhatHappensToTheText)
{
    const struct {
        UINT key;
        const char* text;
        int selStart;
        int selEnd;
    } cases[] = {
        {1, "12.5", 4, 4},        // a click: caret at the end
        {VK_RETURN, "12.5", 4, 4},
        {VK_BACK, "12.", 3, 3},   // the last character goes
        {VK_SPACE, "12.5", 0, 4}, // movement keys select the text
        {VK_DOWN, "12.5", 0, 4},
        {'7', "7", 1, 1},         // a typed character replaces it
        {VK_TAB, "12.5", 0, 4},   // a Tab types nothing into one line
    };
    // Each round ends and closes its editor before the next one starts, so hEditor always names
    // the editor under test.
    for (const auto& c : cases) {
        CCellInputEdit* p = Start("12.5", c.key);
        EXPECT_STREQ(TextOf(hEditor), c.text) << c.key;
        DWORD start = 0, end = 0;
        ::SendMessageA(hEditor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(static_cast<int>(start), c.selStart) << c.key;
        EXPECT_EQ(static_cast<int>(end), c.selEnd) << c.key;
        EXPECT_EQ(::GetFocus(), hEditor) << c.key;
        EXPECT_EQ(p->GetRow(), 4);
        p->EndEdit();
        EXPECT_TRUE(Closed());
    }
}

TEST_F(CellEditTest, AnArrowEndsEditingStartedByAKeyAndTheGridHearsRowColumnTextAndKey)
{
    // The first key replaces "abc" with "x", and the two characters typed next make it "xyz".
    Start("abc", 'x');
    TypeChars(hEditor, "yz");
    Key(VK_DOWN);
    ASSERT_EQ(grid.ends.size(), 1u);
    const EndEdit& e = grid.ends[0];
    EXPECT_EQ(e.row, 4);
    EXPECT_EQ(e.column, 2);
    EXPECT_EQ(e.text, "xyz");
    EXPECT_EQ(e.lastKey, VK_DOWN);
    EXPECT_EQ(e.mask, static_cast<UINT>(LVIF_TEXT | LVIF_PARAM));
    EXPECT_EQ(e.id, 77);
    EXPECT_EQ(e.code, -106);
    EXPECT_EQ(::GetFocus(), grid.m_hWnd);
    EXPECT_TRUE(Closed());  // and the object deleted itself
}

TEST_F(CellEditTest, AClickKeepsTheArrowsForTheCaretUnlessCtrlIsHeld)
{
    CCellInputEdit* p = Start("abc", 1);
    // After a click these keys move the caret: no notification is sent, the focus stays, and the
    // last key remains 0.
    Key(VK_LEFT);
    Key(VK_PRIOR);
    EXPECT_TRUE(grid.ends.empty());
    EXPECT_EQ(::GetFocus(), hEditor);
    EXPECT_EQ(p->GetLastKey(), 0u);

    BYTE keys[256];
    ::GetKeyboardState(keys);
    // The high bit marks Ctrl as held in this thread's key table. Posted key messages do not
    // change that table, so it has to be set by hand.
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    Key(VK_RIGHT);
    // Released before the assertion, since a failing ASSERT leaves the test at once and Ctrl would
    // stay held for the tests after it.
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    ASSERT_EQ(grid.ends.size(), 1u);
    EXPECT_EQ(grid.ends[0].lastKey, VK_RIGHT);
    EXPECT_TRUE(Closed());
}

TEST_F(CellEditTest, EscapeReportsTheInitialTextAndTabAndEnterEndOnRelease)
{
    // The box holds "new" when Escape arrives, yet the notification carries the text the editor
    // was given at the start.
    Start("old", 'n');
    TypeChars(hEditor, "ew");
    Key(VK_ESCAPE);
    ASSERT_EQ(grid.ends.size(), 1u);
    EXPECT_EQ(grid.ends[0].text, "old");
    EXPECT_EQ(grid.ends[0].lastKey, VK_ESCAPE);
    EXPECT_TRUE(Closed());

    for (UINT vk : {static_cast<UINT>(VK_TAB), static_cast<UINT>(VK_RETURN)}) {
        // Emptied for each key, so that a size of 1 and ends[0] belong to the editor of this
        // round.
        grid.ends.clear();
        Start("v", 1);
        Key(vk);
        ASSERT_EQ(grid.ends.size(), 1u) << vk;
        EXPECT_EQ(grid.ends[0].text, "v");
        EXPECT_EQ(grid.ends[0].lastKey, static_cast<LPARAM>(vk));
        EXPECT_TRUE(Closed());
    }
}

TEST_F(CellEditTest, TypingWidensTheEditorUpToTheGridsRightEdge)
{
    Start("", 1);
    // The editor's rectangle in the grid's client coordinates, the same ones the cell rectangle
    // uses. A count of 2 maps both corners.
    auto rect = [&]() {
        RECT rc;
        ::GetWindowRect(hEditor, &rc);
        ::MapWindowPoints(nullptr, grid.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    };
    TypeChars(hEditor, "12");
    EXPECT_EQ(rect().right, 80);  // still fits
    // 12 rounds of four letters give 48 wide characters for the 280 pixels between x = 20 and the
    // grid's edge, so the widening must run into its limit.
    for (int i = 0; i < 12; ++i)
        TypeChars(hEditor, "WWWW");
    RECT rc = rect();
    EXPECT_EQ(rc.left, 20);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.bottom, 50);
    EXPECT_EQ(rc.right, 300);  // the grid's client edge, no further
    ::SetFocus(grid.m_hWnd);
    // Losing the focus ends the edit as well, with a single notification.
    EXPECT_EQ(grid.ends.size(), 1u);
    EXPECT_TRUE(Closed());
}

TEST_F(CellEditTest, KeysAndAltCharactersStayWithTheEditor)
{
    CCellInputEdit* p = Start("1", 1);
    // Hand-made messages go straight to the pre-translation. TRUE means the message was consumed,
    // and a pump like PumpPreTranslated then neither translates nor dispatches it.
    MSG msg = {hEditor, WM_SYSCHAR, 'a', 0, 0, {0, 0}};
    EXPECT_TRUE(p->PreTranslateMessage(&msg));
    MSG down = {hEditor, WM_KEYDOWN, VK_LEFT, 1, 0, {0, 0}};
    EXPECT_TRUE(p->PreTranslateMessage(&down));
    // WM_NULL is no key message, so it must be left for normal dispatch.
    MSG paint = {hEditor, WM_NULL, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(p->PreTranslateMessage(&paint));
    p->EndEdit();
    EXPECT_TRUE(Closed());
}

// Holds the box as a member created through Create, with the wizard as its parent. The wizard
// answers the watched key message with 0 and only records it.
class WizardBoxTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ::SetForegroundWindow(host.Handle());
        ASSERT_TRUE(wizard.CreateChild(host.Handle(), {10, 10, 300, 200}));
        wizard.Watch(CCellInputEdit::kWizardKeyMessage);
        ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, {5, 5, 200, 25}, &wizard, 9));
        ASSERT_TRUE(reply.CreateChild(host.Handle(), {320, 10, 400, 60}, 101));
    }
    void TearDown() override
    {
        // The reply window is set outside the fixture and would outlive it. It is reset before the
        // base destroys the host and, with it, the reply window.
        SetKeyWizardReplyWindow(nullptr);
        HostWindowTest::TearDown();
    }

    CRecordingWnd wizard;
    CCellInputEdit box;
    CRecordingWnd reply;
};

TEST_F(WizardBoxTest, KeysGoToTheWizardExceptTheCaretKeys)
{
    EXPECT_EQ(box.GetMode(), CCellInputEdit::kModeWizard);
    // Keys are sent, not posted, so each is handled before the next line. Of the four, 'A' and
    // Down reach the wizard; Left and Delete stay with the caret.
    box.SendMessage(WM_KEYDOWN, 'A', 1);
    box.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    box.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
    box.SendMessage(WM_KEYDOWN, VK_DELETE, 1);
    auto got = wizard.Of(CCellInputEdit::kWizardKeyMessage);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(&box));
    EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(VK_DOWN));

    // Backspace with text is a key like the others.
    box.SetWindowText("60");
    box.SendMessage(WM_KEYDOWN, VK_BACK, 1);
    // The record was not cleared, so this is the two keys from above plus Backspace.
    EXPECT_EQ(wizard.Of(CCellInputEdit::kWizardKeyMessage).size(), 3u);
    EXPECT_TRUE(wizard.IsWindowVisible());
}

TEST_F(WizardBoxTest, BackspaceInAnEmptyBoxHidesTheWizardAtOnce)
{
    SetKeyWizardReplyWindow(reply.m_hWnd);
    box.SetWindowText("");
    box.SendMessage(WM_KEYDOWN, VK_BACK, 1);
    EXPECT_FALSE(wizard.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), reply.m_hWnd);
    EXPECT_TRUE(wizard.Of(CCellInputEdit::kWizardKeyMessage).empty());
}

TEST_F(WizardBoxTest, EnterDropsOnlyItsOwnCharacterMessage)
{
    ::PostMessageA(reply.m_hWnd, WM_CHAR, VK_RETURN, 1);  // another window's
    ::PostMessageA(box.m_hWnd, WM_CHAR, VK_RETURN, 1);    // what Enter produced
    ::PostMessageA(box.m_hWnd, WM_USER + 55, 0, 0);
    // Sent while the three posted messages still wait in the queue, so the handler can find the
    // WM_CHAR meant for its own window.
    box.SendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(wizard.Of(CCellInputEdit::kWizardKeyMessage).size(), 1u);
    MSG msg;
    // Peeking with PM_NOREMOVE and a one-message filter shows what is still queued without
    // disturbing it: the box's WM_CHAR is gone, the other two remain.
    EXPECT_FALSE(::PeekMessageA(&msg, box.m_hWnd, WM_CHAR, WM_CHAR, PM_NOREMOVE));
    EXPECT_TRUE(::PeekMessageA(&msg, reply.m_hWnd, WM_CHAR, WM_CHAR, PM_NOREMOVE));
    EXPECT_TRUE(::PeekMessageA(&msg, box.m_hWnd, WM_USER + 55, WM_USER + 55, PM_NOREMOVE));
}

}  // namespace
