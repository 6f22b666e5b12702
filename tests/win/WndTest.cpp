// Window objects: creation through the CBT hook, the handle map, subclassing,
// dispatch, reflection, pre-translation and exceptions in handlers.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "WinTestSupport.h"
#include "framework/core/Exceptions.h"
#include "framework/win/Controls.h"
#include "framework/win/Gdi.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "framework/win/RichEdit.h"
#include "framework/win/ThreadState.h"
#include "framework/win/Wnd.h"
#include "tests/harness/Screenshot.h"

namespace {

using wintest::HostTest;
using wintest::LogRecorder;

// Records the creation messages that reach the object.
class CCreateProbe : public CWnd {
public:
    std::vector<UINT> seen;
    // Copied while WM_NCCREATE is still being handled, before CreateEx has returned. It stays null
    // if that message never reaches the object, so the later comparison with m_hWnd proves that
    // the handle was attached in time.
    HWND hWndAtNcCreate = nullptr;

protected:
    BOOL OnNcCreate(LPCREATESTRUCTA cs) override
    {
        seen.push_back(WM_NCCREATE);
        hWndAtNcCreate = m_hWnd;
        // The base answer has to be passed on: a FALSE here makes the system abandon the creation.
        return CWnd::OnNcCreate(cs);
    }
    int OnCreate(LPCREATESTRUCTA cs) override
    {
        seen.push_back(WM_CREATE);
        return CWnd::OnCreate(cs);
    }
};

// Counts the handle map of the calling thread. The tests compare two readings instead of expecting
// a fixed number, because other windows of the thread may be mapped too.
size_t MappedCount()
{
    return static_cast<size_t>(AfxGetWndThreadState()->mapHandles.GetCount());
}

class WndTest : public HostTest {};

TEST_F(WndTest, CreateExWithoutClassNameUsesTheGenericClassAndSeesItsCreation)
{
    CCreateProbe probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, "probe", WS_OVERLAPPED, 0, 0, 100, 80, nullptr, nullptr));
    // The comparison is exact: each of the two messages has to arrive once, WM_NCCREATE first. A
    // second delivery would fail the test just as a missing one would.
    EXPECT_EQ(probe.seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(probe.hWndAtNcCreate, probe.m_hWnd);
    EXPECT_EQ(CWnd::FromHandle(probe.m_hWnd), &probe);
    EXPECT_EQ(harness::ClassNameOf(probe.m_hWnd), AfxGetGenericWndClass());
    EXPECT_TRUE(probe.DestroyWindow());
    EXPECT_EQ(probe.m_hWnd, nullptr);
}

struct SystemClassCase {
    const char* className;
    UINT probeMessage;  // a message of the class that must still work
    LRESULT expected;
};

class SystemClassTest : public HostTest, public ::testing::WithParamInterface<SystemClassCase> {};

TEST_P(SystemClassTest, CreationMessagesReachTheObjectOfASystemClass)
{
    // The list view, tree view and rich edit classes have to be registered before CreateEx can
    // name them, so both calls come first for all cases, even those that use a built-in class such
    // as EDIT.
    AfxInitCommonControls();
    ASSERT_TRUE(AfxInitRichEdit2());
    const SystemClassCase& c = GetParam();
    CCreateProbe probe;
    // For a WS_CHILD window the menu argument carries the control id, so the 7 passed here is what
    // GetDlgCtrlID returns at the end.
    ASSERT_TRUE(probe.CreateEx(0, c.className, "", WS_CHILD | WS_VISIBLE, 0, 0, 120, 80, host.Handle(),
                               reinterpret_cast<HMENU>(7)));
    // A system class brings its own window procedure. Attaching the object after CreateEx had its
    // handle would be too late, since both creation messages are sent during the call.
    EXPECT_EQ(probe.seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE})) << c.className;
    EXPECT_EQ(probe.SendMessage(c.probeMessage, 0, 0), c.expected) << c.className;
    EXPECT_EQ(probe.GetDlgCtrlID(), 7);
}

INSTANTIATE_TEST_SUITE_P(Classes, SystemClassTest,
                         ::testing::Values(SystemClassCase{WC_LISTVIEWA, LVM_GETITEMCOUNT, 0},
                                           SystemClassCase{"EDIT", WM_GETTEXTLENGTH, 0},
                                           SystemClassCase{"BUTTON", BM_GETCHECK, BST_UNCHECKED},
                                           SystemClassCase{"LISTBOX", LB_GETCOUNT, 0},
                                           SystemClassCase{WC_TREEVIEWA, TVM_GETCOUNT, 0},
                                           SystemClassCase{"RichEdit20A", WM_GETTEXTLENGTH, 0}));

// Deletes itself after its window is gone, noting what it saw then.
class CSelfDeleting : public CWnd {
public:
    // Kept outside the window object, because the test reads these results after the object has
    // deleted itself.
    struct Seen {
        bool postNcDestroyRan = false;
        // Starts as a non-null marker, like mappedThen below, so a null found afterwards was
        // really written by PostNcDestroy and is not just the initial value.
        HWND handleThen = reinterpret_cast<HWND>(1);
        CWnd* mappedThen = reinterpret_cast<CWnd*>(1);
        bool deleted = false;
    };
    explicit CSelfDeleting(Seen* pSeen) : m_pSeen(pSeen) {}
    ~CSelfDeleting() override { m_pSeen->deleted = true; }
    // The test fills this in after Create. PostNcDestroy needs the copy to look up the old handle,
    // since m_hWnd is expected to be null by then.
    HWND hWndOriginal = nullptr;

protected:
    void PostNcDestroy() override
    {
        m_pSeen->postNcDestroyRan = true;
        m_pSeen->handleThen = m_hWnd;
        m_pSeen->mappedThen = CWnd::FromHandle(hWndOriginal);
        // Must stay the last statement, as no member may be touched after it. It also means that
        // objects of this class have to come from new.
        delete this;
    }

private:
    Seen* m_pSeen;
};

TEST_F(WndTest, NcDestroyUnmapsAndClearsTheHandleBeforePostNcDestroy)
{
    CSelfDeleting::Seen seen;
    auto* pWnd = new CSelfDeleting(&seen);
    ASSERT_TRUE(pWnd->Create(nullptr, "child", WS_VISIBLE, CRect(0, 0, 50, 50), host.Handle(), 1));
    pWnd->hWndOriginal = pWnd->m_hWnd;
    // Read while the window exists, so the count includes it. If it is 3 here, it has to be 2
    // after the destruction.
    size_t nMapped = MappedCount();
    // The handle is copied because destroying the window also deletes the object, after which pWnd
    // must not be used.
    HWND hWnd = pWnd->m_hWnd;
    ::DestroyWindow(hWnd);
    EXPECT_TRUE(seen.postNcDestroyRan);
    EXPECT_EQ(seen.handleThen, nullptr);
    EXPECT_EQ(seen.mappedThen, nullptr);
    EXPECT_TRUE(seen.deleted);
    EXPECT_EQ(MappedCount(), nMapped - 1);
}

LRESULT CALLBACK ForeignProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure that was current when ForeignProc was installed. It is a global because a window
// procedure receives no context argument of its own.
WNDPROC g_pfnForeignNext = nullptr;
int g_nForeignCalls = 0;

LRESULT CALLBACK ForeignProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Counts just the test's message, so that other traffic to the edit control cannot disturb the
    // expected count of 1.
    if (message == WM_USER + 1)
        ++g_nForeignCalls;
    // Everything is passed down, the counted message and WM_NCDESTROY included. The object below
    // depends on that to answer 11 and to let go of its handle when the window dies.
    // CallWindowProcA is needed because the stored value may be a special handle and not a plain
    // function address.
    return ::CallWindowProcA(g_pfnForeignNext, hWnd, message, wParam, lParam);
}

class CCountingWnd : public CWnd {
public:
    int nUserCalls = 0;
    bool bPreSubclassSawHandle = false;

protected:
    // Notes whether the handle was already attached when the hook ran, which is what an override
    // needs if it wants to adjust the window there.
    void PreSubclassWindow() override { bPreSubclassSawHandle = m_hWnd != nullptr; }
    BOOL OnUserMessage(UINT message, WPARAM, LPARAM, LRESULT* pResult) override
    {
        // FALSE leaves a message to the default handling. TRUE ends the dispatch and makes
        // *pResult, here 11, the value that SendMessage returns.
        if (message != WM_USER + 1)
            return FALSE;
        ++nUserCalls;
        *pResult = 11;
        return TRUE;
    }
};

// With nothing on top, the old procedure can be put back. With a foreign procedure on top,
// restoring would cut it out of the chain, so the request has to be refused.
struct UnsubclassCase {
    bool foreignOnTop;
    bool restored;
};

class UnsubclassTest : public HostTest, public ::testing::WithParamInterface<UnsubclassCase> {};

TEST_P(UnsubclassTest, UnsubclassRestoresOnlyWhileOursIsTheCurrentProcedure)
{
    // Made with the plain API call, so that no object owns the window yet and SubclassWindow has
    // something to attach to.
    HWND hEdit = ::CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, host.Handle(), nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hEdit, nullptr);
    LONG_PTR original = ::GetWindowLongPtrA(hEdit, GWLP_WNDPROC);
    CCountingWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hEdit));
    EXPECT_TRUE(wnd.bPreSubclassSawHandle);
    // After this step the chain runs from ForeignProc to the object's procedure and then to the
    // original one of the edit control.
    if (GetParam().foreignOnTop)
        g_pfnForeignNext = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
    // The counter is global and outlives one parameter case, so it is cleared before the message
    // that is counted.
    g_nForeignCalls = 0;

    // A null result means that the object refused and is still attached; otherwise the released
    // handle comes back.
    HWND hReleased = wnd.UnsubclassWindow();
    EXPECT_EQ(hReleased != nullptr, GetParam().restored);
    LRESULT r = ::SendMessageA(hEdit, WM_USER + 1, 0, 0);
    if (GetParam().restored) {
        EXPECT_EQ(::GetWindowLongPtrA(hEdit, GWLP_WNDPROC), original);
        EXPECT_EQ(CWnd::FromHandle(hEdit), nullptr);
        EXPECT_EQ(wnd.nUserCalls, 0);
    } else {
        // The chain stays whole: the foreign procedure, then the object.
        EXPECT_EQ(CWnd::FromHandle(hEdit), &wnd);
        EXPECT_EQ(g_nForeignCalls, 1);
        EXPECT_EQ(wnd.nUserCalls, 1);
        EXPECT_EQ(r, 11);
    }
    ::DestroyWindow(hEdit);
    // Holds in both cases by different routes: the object either released the handle in
    // UnsubclassWindow, or saw the destruction through the foreign procedure, which passes it on.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Chains, UnsubclassTest,
                         ::testing::Values(UnsubclassCase{false, true}, UnsubclassCase{true, false}));

TEST_F(WndTest, SubclassWindowRefusesAWindowThatAlreadyHasAnObject)
{
    CCountingWnd first;
    CCountingWnd second;
    ASSERT_TRUE(first.Create("EDIT", "", WS_VISIBLE, CRect(0, 0, 50, 20), host.Handle(), 3));
    // A second object on the same handle would leave two owners for one window and one map entry.
    // The refusal must therefore change nothing: second stays empty and the map still leads to
    // first.
    EXPECT_FALSE(second.SubclassWindow(first.m_hWnd));
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(first.m_hWnd), &first);
}

TEST_F(WndTest, DeletingAnObjectDestroysItsWindowAndForgetsTheHandle)
{
    // Read before the window exists, so creating and deleting have to cancel out exactly. The
    // self-deletion test above reads it after creation and therefore expects one less.
    size_t nMapped = MappedCount();
    auto* pWnd = new CWnd;
    ASSERT_TRUE(pWnd->Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 20, 20), host.Handle(), 2));
    // Saved because m_hWnd cannot be read once the object is deleted.
    HWND hWnd = pWnd->m_hWnd;
    delete pWnd;
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
    EXPECT_EQ(MappedCount(), nMapped);
}

// A parent that notes which notifications reach its own handlers.
class CNotifyParent : public CWnd {
public:
    int nCommands = 0;
    int nCtlColors = 0;
    int nDrawItems = 0;
    int nNotifies = 0;

protected:
    BOOL OnCommand(WPARAM, LPARAM) override
    {
        ++nCommands;
        // TRUE marks the command as handled, which ends its dispatch here.
        return TRUE;
    }
    HBRUSH OnCtlColor(CDC* pDC, HWND hCtl, UINT nCtlColor) override
    {
        ++nCtlColors;
        return CWnd::OnCtlColor(pDC, hCtl, nCtlColor);
    }
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        ++nDrawItems;
        CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
    }
    BOOL OnNotify(WPARAM, LPARAM, LRESULT*) override
    {
        ++nNotifies;
        return FALSE;
    }
};

class CReflectingButton : public CButton {
public:
    // The answer given to a reflected command. TRUE keeps the command with the button, FALSE lets
    // it go on to the parent's OnCommand.
    bool bTakeCommands = false;
    int nReflectedCommands = 0;
    int nDraws = 0;

protected:
    BOOL OnReflectedCommand(UINT nCode) override
    {
        if (nCode == BN_CLICKED)
            ++nReflectedCommands;
        return bTakeCommands;
    }
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        ++nDraws;
        CDC dc;
        // The device context is only borrowed for the length of the message. Detach takes it back
        // out of dc before dc goes out of scope, so the wrapper does not end up responsible for a
        // handle it never owned.
        dc.Attach(lpDrawItemStruct->hDC);
        dc.FillSolidRect(&lpDrawItemStruct->rcItem, RGB(255, 0, 0));
        dc.Detach();
    }
};

struct ReflectCase {
    bool childTakes;
    int parentCommands;
};

class ReflectCommandTest : public HostTest, public ::testing::WithParamInterface<ReflectCase> {};

TEST_P(ReflectCommandTest, ControlCommandsReachTheChildObjectFirst)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 200, 100), host.Handle(), 1));
    CReflectingButton button;
    button.bTakeCommands = GetParam().childTakes;
    ASSERT_TRUE(button.Create("按钮", WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &parent, 10));
    button.Click();
    // The button sees the click once in both cases, whatever it answers. Its answer decides the
    // parent's count: 0 if it takes the command, 1 if it declines. No messages are pumped in
    // between, so the notification has to arrive during Click.
    EXPECT_EQ(button.nReflectedCommands, 1);
    EXPECT_EQ(parent.nCommands, GetParam().parentCommands);
    // Menu commands (no control) are never reflected.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(500, 0), 0);
    // The zero lParam above marks a command without a control. The parent's count goes from 0 to 1
    // or from 1 to 2, while the button's stays at 1.
    EXPECT_EQ(parent.nCommands, GetParam().parentCommands + 1);
    EXPECT_EQ(button.nReflectedCommands, 1);
}

INSTANTIATE_TEST_SUITE_P(Owners, ReflectCommandTest,
                         ::testing::Values(ReflectCase{true, 0}, ReflectCase{false, 1}));

TEST_F(WndTest, ReflectionDeliversDrawItemToTheOwnerDrawnButtonObject)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 200, 100), host.Handle(), 1));
    CReflectingButton button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &parent, 11));
    harness::Image image;
    ASSERT_TRUE(harness::PrintClient(button.m_hWnd, image));
    // A lower bound, because the button may be painted on the screen as well as into the image.
    EXPECT_GE(button.nDraws, 1);
    EXPECT_EQ(parent.nDrawItems, 0);
    // DrawItem fills the whole item rectangle, so a single pixel of another colour means that
    // something else painted the button or that it was drawn only in part.
    EXPECT_EQ(image.Count(RGB(255, 0, 0)), image.pixels.size());
}

class CColouredStatic : public CStatic {
public:
    // A member and not a local of the handler, since the system paints with the returned brush
    // after the handler has finished.
    CBrush brush{RGB(0, 0, 255)};
    int nAsked = 0;

protected:
    HBRUSH OnReflectedCtlColor(CDC* pDC, UINT nCtlColor) override
    {
        ++nAsked;
        pDC->SetBkColor(RGB(0, 0, 255));
        return nCtlColor == CTLCOLOR_STATIC ? static_cast<HBRUSH>(brush) : nullptr;
    }
};

TEST_F(WndTest, ReflectedColourMessageGivesTheControlItsBrush)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 200, 100), host.Handle(), 1));
    CColouredStatic label;
    ASSERT_TRUE(label.Create("", WS_VISIBLE | SS_LEFT, CRect(0, 0, 40, 20), &parent, 12));
    harness::Image image;
    ASSERT_TRUE(harness::PrintClient(label.m_hWnd, image));
    EXPECT_GE(label.nAsked, 1);
    EXPECT_EQ(parent.nCtlColors, 0);
    // The label is 40 by 20, so this point lies in its middle, away from the edges.
    EXPECT_EQ(image.At(20, 10), RGB(0, 0, 255));
}

class CNotifiedList : public CListCtrl {
public:
    std::vector<UINT> codes;

protected:
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override
    {
        codes.push_back(pNMHDR->code);
        *pResult = 0;
        // TRUE ends the notification at the list, which is why the parent's OnNotify count must
        // stay at 0.
        return TRUE;
    }
};

TEST_F(WndTest, ListViewNotificationsAreReflectedToTheListObject)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 300, 200), host.Handle(), 1));
    CNotifiedList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 280, 180), &parent, 13));
    list.InsertColumn(0, "名称", LVCFMT_LEFT, 100);
    ASSERT_EQ(list.InsertItem(0, "均线"), 0);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Searches instead of comparing the whole record, because a list view sends other
    // notifications too, and their number and order are not fixed.
    EXPECT_NE(std::find(list.codes.begin(), list.codes.end(), static_cast<UINT>(LVN_INSERTITEM)), list.codes.end());
    EXPECT_NE(std::find(list.codes.begin(), list.codes.end(), static_cast<UINT>(LVN_ITEMCHANGED)), list.codes.end());
    EXPECT_EQ(parent.nNotifies, 0);
}

// Pre-translation: who is asked, and where the walk stops.
class CPreTranslateProbe : public CWnd {
public:
    CPreTranslateProbe(std::vector<std::string>* pLog, std::string name, bool bConsume)
        : m_pLog(pLog), m_name(std::move(name)), m_bConsume(bConsume)
    {
    }

protected:
    BOOL PreTranslateMessage(MSG*) override
    {
        // Logged before answering, so a window that consumes the message still appears in the
        // list. All probes of a test share one log, which therefore also shows the order in which
        // they were asked.
        m_pLog->push_back(m_name);
        return m_bConsume;
    }

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
    bool m_bConsume;
};

struct WalkCase {
    const char* stop;      // "outer", "middle" or "" (none)
    const char* consumer;  // which one answers TRUE, "" for none
    std::vector<std::string> asked;
    bool handled;
};

class WalkTest : public HostTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, PreTranslationWalksFromTheWindowUpToTheStopWindow)
{
    const WalkCase& c = GetParam();
    std::vector<std::string> asked;
    CPreTranslateProbe outer(&asked, "outer", std::string(c.consumer) == "outer");
    CPreTranslateProbe middle(&asked, "middle", std::string(c.consumer) == "middle");
    CPreTranslateProbe inner(&asked, "inner", std::string(c.consumer) == "inner");
    // Each window is the parent of the next, from outer through middle to inner, so the walk
    // upwards meets them in the reverse order of creation.
    ASSERT_TRUE(outer.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 200, 200), host.Handle(), 1));
    ASSERT_TRUE(middle.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 100, 100), &outer, 2));
    ASSERT_TRUE(inner.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 50, 50), &middle, 3));
    HWND hStop = std::string(c.stop) == "outer" ? outer.m_hWnd
                 : std::string(c.stop) == "middle" ? middle.m_hWnd : nullptr;
    // The message is never posted or dispatched. The walk takes its starting window from msg.hwnd,
    // so filling in that field and the message number is enough.
    MSG msg = {};
    msg.hwnd = inner.m_hWnd;
    msg.message = WM_KEYDOWN;
    EXPECT_EQ(CWnd::WalkPreTranslateTree(hStop, &msg) != FALSE, c.handled);
    EXPECT_EQ(asked, c.asked);
}

// The stop window is itself still asked: stopping at middle logs inner and middle, but not outer.
// With no stop, a TRUE from middle ends the walk at the same place, this time as handled. With
// neither, the walk passes outer and goes on to the host, which is no probe and leaves no entry.
INSTANTIATE_TEST_SUITE_P(
    Stops, WalkTest,
    ::testing::Values(WalkCase{"outer", "", {"inner", "middle", "outer"}, false},
                      WalkCase{"middle", "", {"inner", "middle"}, false},
                      WalkCase{"", "middle", {"inner", "middle"}, true},
                      WalkCase{"", "", {"inner", "middle", "outer"}, false}));

const CRegisteredMessage g_msgProbe("FmTest Registered Probe");

class CRegisteredAnswerer : public CWnd {
public:
    WPARAM lastWParam = 0;

protected:
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* pResult) override
    {
        // The id is known only at run time, so it can be compared but could not serve as a case
        // label.
        if (message != g_msgProbe)
            return FALSE;
        lastWParam = wParam;
        *pResult = 77;
        return TRUE;
    }
};

TEST_F(WndTest, RegisteredMessageIdIsComputedAtLoadAndDispatched)
{
    // Registering the same text again yields the same id, so this matches whatever number the
    // system chose. The next check places it in the range for registered messages and also rules
    // out 0, the failure value.
    EXPECT_EQ(g_msgProbe.Id(), ::RegisterWindowMessageA("FmTest Registered Probe"));
    EXPECT_GE(g_msgProbe.Id(), 0xC000u);
    CRegisteredAnswerer wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 20, 20), host.Handle(), 1));
    EXPECT_EQ(wnd.SendMessage(g_msgProbe, 5, 0), 77);
    EXPECT_EQ(wnd.lastWParam, 5u);
    // Another registered message falls through to the default procedure.
    EXPECT_EQ(wnd.SendMessage(::RegisterWindowMessageA("FmTest Unanswered"), 5, 0), 0);
}

enum class Throw { FrameworkException, StdException, Other };

class CThrowingWnd : public CWnd {
public:
    Throw what = Throw::Other;
    bool bThrowOnCreate = false;

protected:
    int OnCreate(LPCREATESTRUCTA cs) override
    {
        if (bThrowOnCreate)
            throw std::runtime_error("no window today");
        return CWnd::OnCreate(cs);
    }
    BOOL OnUserMessage(UINT message, WPARAM, LPARAM, LRESULT* pResult) override
    {
        // A message that works normally, answered with 5. The test sends it after the throwing one
        // to show that the window still dispatches.
        if (message == WM_USER + 2) {
            *pResult = 5;
            return TRUE;
        }
        if (message != WM_USER + 3)
            return FALSE;
        // No case needs a break, because each one leaves the function by throwing.
        switch (what) {
        case Throw::FrameworkException: AfxThrowNotSupportedException();
        case Throw::StdException: throw std::runtime_error("boom");
        // An int carries no text, so the log can only speak of an unknown exception.
        case Throw::Other: throw 42;
        }
        return FALSE;
    }
};

struct ThrowCase {
    Throw what;
    const char* logged;
};

class ThrowTest : public HostTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowTest, ExceptionInAHandlerIsLoggedAndTheWindowLivesOn)
{
    LogRecorder log;
    CThrowingWnd wnd;
    wnd.what = GetParam().what;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 20, 20), host.Handle(), 1));
    // The exception must not cross the window procedure into the system's code. The sender just
    // gets 0, and one log line names both the place and the cause.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 3, 0, 0), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("window procedure"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(GetParam().logged), std::string::npos) << log.lines[0];
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 0, 0), 5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThrowTest,
                         ::testing::Values(ThrowCase{Throw::FrameworkException, "CNotSupportedException"},
                                           ThrowCase{Throw::StdException, "boom"},
                                           ThrowCase{Throw::Other, "unknown exception"}));

TEST_F(WndTest, ExceptionInOnCreateFailsTheCreationAndLeavesNothingMapped)
{
    LogRecorder log;
    size_t nMapped = MappedCount();
    CThrowingWnd wnd;
    wnd.bThrowOnCreate = true;
    EXPECT_FALSE(wnd.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 20, 20), host.Handle(), 1));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    // The window was already attached when OnCreate threw, so an unchanged count shows that the
    // failed creation also removed its map entry.
    EXPECT_EQ(MappedCount(), nMapped);
    EXPECT_TRUE(log.Contains("no window today"));
}

class CTimerWnd : public CWnd {
public:
    int nTicks = 0;

protected:
    void OnTimer(UINT_PTR nIDEvent) override
    {
        if (nIDEvent == 9)
            ++nTicks;
    }
};

TEST_F(WndTest, TimerMessagesReachOnTimer)
{
    CTimerWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 20, 20), host.Handle(), 1));
    ASSERT_NE(wnd.SetTimer(9, 10), 0u);
    // Timer messages are delivered only while the thread pumps messages, so waiting without a loop
    // would never see a tick. The limit of 3000 is far above the interval of 10 to allow for a
    // busy machine.
    EXPECT_TRUE(harness::PumpUntil([&]() { return wnd.nTicks > 0; }, 3000));
    EXPECT_TRUE(wnd.KillTimer(9));
}

TEST_F(WndTest, TextStylesAndFontsGoThroughTheWindow)
{
    CWnd parent;
    CEdit edit;
    ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 200, 100), host.Handle(), 1));
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 0, 100, 20), &parent, 4));

    // The edit keeps UTF-16: the bytes must come back as they went in.
    edit.SetWindowText("均线MA5");
    // The two Chinese characters take two bytes each, so with MA5 the result is seven bytes long.
    EXPECT_EQ(std::string(edit.GetWindowText().GetString()), "\xBE\xF9\xCF\xDF" "MA5");

    // The first argument lists styles to remove, the second those to add. The result tells whether
    // the style really changed, so repeating the call gives FALSE.
    EXPECT_TRUE(edit.ModifyStyle(0, ES_READONLY));
    EXPECT_FALSE(edit.ModifyStyle(0, ES_READONLY));  // nothing changed
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, "Tahoma"));
    edit.SetFont(&font);
    EXPECT_EQ(edit.GetFont(), static_cast<HFONT>(font));
    // Done by hand because font is declared after edit and is destroyed before it. The control
    // must not outlive the font it was given.
    edit.DestroyWindow();
}

}  // namespace

namespace {

// The system may make helper windows of its own (an input-method window) for
// a thread's first top-level window: the object must still get its own.
DWORD WINAPI FirstWindowOfAThread(LPVOID pParam)
{
    auto* pOk = static_cast<int*>(pParam);
    CCreateProbe probe;
    BOOL bCreated = probe.CreateEx(0, nullptr, "first", WS_OVERLAPPED, 0, 0, 80, 60, nullptr, nullptr);
    *pOk = bCreated && probe.seen.size() == 2 && CWnd::FromHandle(probe.m_hWnd) == &probe &&
                   harness::ClassNameOf(probe.m_hWnd) == AfxGetGenericWndClass() &&
                   harness::WindowTextBytes(probe.m_hWnd) == "first"
               ? 1
               : 0;
    // A window can be destroyed only by the thread that created it, so this cannot be left to the
    // test's main thread.
    probe.DestroyWindow();
    return 0;
}

TEST(WndThreads, TheFirstTopLevelWindowOfAThreadIsAttachedToItsObject)
{
    // The thread writes 1 or 0, so a remaining -1 would mean that it never got as far as its
    // verdict.
    int nOk = -1;
    HANDLE hThread = ::CreateThread(nullptr, 0, &FirstWindowOfAThread, &nOk, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    ASSERT_EQ(::WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    ::CloseHandle(hThread);
    EXPECT_EQ(nOk, 1);
}

}  // namespace
