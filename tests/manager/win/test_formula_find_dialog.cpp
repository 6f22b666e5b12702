// The formula find dialog under the display: a search with its rows and
// history, the two refusals, a stop that keeps the rows found so far,
// closing while the worker searches, the type mask, Enter in the keyword
// box, and a row handed to the parent (and nothing for a formula gone).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/ExprNameMap.h"
#include "framework/win/MessageBox.h"
#include "manager/win/DlgFormulaFind.h"
#include "manager/win/ManagerDialogs.h"
#include "formula/SystemSeam.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/WindowFind.h"
#include "tests/manager/win/TreeWindowTestSupport.h"

namespace {

// Drives the real find dialog through its controls and reads back its list, status text and
// messages. SetUp fills the shared map, Open creates the dialog below a recording parent, Search
// presses the button and WaitForEnd pumps messages until the worker is done. A search runs beside
// the test, so results may be read only after such a wait. Message boxes are answered by
// RecordBox, which stores them in g_boxes, so no modal box can block a run.
struct Box {
    std::string text;
    std::string caption;
    UINT type;
};
// Filled through a plain callback, hence global; SetUp clears it so that counts start at 0 in each
// test.
std::vector<Box> g_boxes;

// Answers with IDOK at once. Null texts are stored as empty strings, since a std::string must not
// be built from a null pointer.
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type, void*)
{
    g_boxes.push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

// Fixture with five formulas chosen for their overlaps: four names contain "MA", one of these has
// type 2, and two descriptions contain "均线".
class FormulaFindDialogTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        TreeWindowTest::SetUp();
        g_boxes.clear();
        AfxSetMessageBoxResponder(&RecordBox, nullptr);
        ASSERT_TRUE(m_parent.CreateChild(host.Handle(), RECT{0, 0, 300, 200}));
        m_nDrag = GetHostMessageId(HostMessage::CompileDragData);
        // The parent is told which message to record before a dialog exists, so no hand-over can
        // be missed.
        m_parent.Watch(m_nDrag);
        m_pMA = Add("MA", 1, "均线", 16);
        Add("EMA", 1, "指数平均", 16);
        Add("MACD", 1, "平滑异同", 16);
        Add("CROSSMA", 2, "均线交叉", 16);
        Add("KDJ", 1, "随机指标", 16);
    }
    void TearDown() override
    {
        // The handle is tested rather than the object, because a test may have closed the dialog
        // already. An open dialog must go before the base class detaches the maps, as its worker
        // may still be reading them.
        if (m_pDialog && ::IsWindow(m_hDialog))
            m_pDialog->DestroyWindow();
        m_parent.DestroyWindow();
        AfxSetMessageBoxResponder(nullptr, nullptr);
        TreeWindowTest::TearDown();
    }
    // The default mask lets the types used here through; a test passes a narrower one to restrict
    // the search.
    void Open(int nTypeMask = 0xFFFF)
    {
        m_pDialog = static_cast<CDlgFormulaFind*>(OpenFormulaFindDialog(nTypeMask, &m_parent));
        ASSERT_NE(m_pDialog, nullptr);
        m_hDialog = m_pDialog->GetSafeHwnd();
    }
    HWND Item(int nId) const { return ::GetDlgItem(m_hDialog, nId); }
    std::string Status() const { return harness::ControlTextBytes(m_hDialog, IDC_FF_STATUS); }
    int Rows() const { return static_cast<int>(::SendMessageA(Item(IDC_FF_LIST), LVM_GETITEMCOUNT, 0, 0)); }
    std::string Cell(int nRow, int nColumn) const { return m_pDialog->m_list.GetItemText(nRow, nColumn).GetString(); }
    // Sets the keyword first, then sends the button's command. SendMessage returns when the
    // handler has run, which means the search has been started or refused, not that it has
    // finished.
    void Search(const char* keyword)
    {
        ::SetWindowTextA(Item(IDC_FF_KEYWORD), keyword);
        ::SendMessageA(m_hDialog, WM_COMMAND, MAKEWPARAM(IDC_FF_SEARCH, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Item(IDC_FF_SEARCH)));
    }
    // Both conditions are needed: the status may still show the result of an earlier search, and
    // the worker's end alone does not say that the count has been written. Gives up with false
    // after 30 seconds.
    bool WaitForEnd()
    {
        return harness::PumpUntil([&] { return !m_pDialog->IsSearching() && Status().rfind("找到", 0) == 0; },
                                  30000);
    }
    static std::string Found(int n) { return "找到 " + std::to_string(n) + " 个对象"; }
    // Many formulas whose names hold the keyword, for a search that lasts.
    static void AddMany(int n)
    {
        // The numbered names give each formula its own key, and none of them contains "MA".
        for (int i = 0; i < n; ++i)
            Add(("ZZ" + std::to_string(i)).c_str(), 1, "", 16);
    }

    ctltest::CRecordingWnd m_parent;
    CDlgFormulaFind* m_pDialog = nullptr;
    // Kept apart from m_pDialog so that a test can still ask whether the window exists after the
    // dialog was closed.
    HWND m_hDialog = nullptr;
    UINT m_nDrag = 0;
    CExpValue* m_pMA = nullptr;
};

TEST_F(FormulaFindDialogTest, ASearchListsTheHitsWithTheirColumnsAndKeepsTheKeyword)
{
    Open();
    EXPECT_EQ(harness::WindowTextBytes(m_hDialog), "公式查找");
    EXPECT_EQ(Status(), "０个对象");
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_FF_SEARCH)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_FF_STOP)));
    EXPECT_EQ(::IsDlgButtonChecked(m_hDialog, IDC_FF_ALL), static_cast<UINT>(BST_CHECKED));
    // The animation resource opens (hidden until a search runs).
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_FF_ANIMATE)));
    EXPECT_TRUE(::SendMessageA(Item(IDC_FF_ANIMATE), ACM_OPENA, reinterpret_cast<WPARAM>(::GetModuleHandleA(nullptr)),
                               reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(IDR_FORMULA_FIND_AVI))));

    // Lower case on purpose: the names are in capitals, so the hits also prove that case is
    // ignored.
    Search("ma");
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(Rows(), 4);  // MA, EMA, MACD and CROSSMA hold "MA"; KDJ does not
    EXPECT_EQ(Status(), Found(4));
    // The rows are collected and sorted before the comparison, so the test does not depend on the
    // order in which the map delivers them.
    std::vector<std::string> names;
    for (int i = 0; i < Rows(); ++i) {
        EXPECT_EQ(Cell(i, 0), std::to_string(i + 1));
        names.push_back(Cell(i, 1));
        if (Cell(i, 1) == "CROSSMA") {
            EXPECT_EQ(Cell(i, 2), "均线交叉");
            EXPECT_EQ(Cell(i, 3), "条件选股");
        } else {
            EXPECT_EQ(Cell(i, 3), "技术指标");
        }
        // The row keeps the full map key; without its leading type digit it must equal the name
        // shown, as 1MA does for MA.
        EXPECT_EQ(m_pDialog->GetRowKey(i).Mid(1), CString(Cell(i, 1).c_str()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CROSSMA", "EMA", "MA", "MACD"}));
    // Even rows come in selected: with one selection, the last even row.
    EXPECT_EQ(m_pDialog->m_list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_FF_SEARCH)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_FF_STOP)));
    // The keyword went into the history once.
    EXPECT_EQ(m_pDialog->m_keyword.GetCount(), 1);
    Search("ma");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_pDialog->m_keyword.GetCount(), 1);
    // Four rows and not eight: a new search empties the list before it fills it.
    EXPECT_EQ(Rows(), 4);

    // Only the name: a description holding the keyword does not count.
    ::CheckDlgButton(m_hDialog, IDC_FF_ALL, BST_UNCHECKED);
    ::CheckDlgButton(m_hDialog, IDC_FF_NAME, BST_CHECKED);
    // With only the name box checked there is no hit, although two descriptions contain the word.
    Search("均线");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Status(), Found(0));
    ::CheckDlgButton(m_hDialog, IDC_FF_DESCRIPTION, BST_CHECKED);
    Search("均线");
    ASSERT_TRUE(WaitForEnd());
    // Now MA (均线) and CROSSMA (均线交叉) match through their descriptions, which shows that the scope
    // boxes add up.
    EXPECT_EQ(Rows(), 2);

    // The picture the user sees.
    ::CheckDlgButton(m_hDialog, IDC_FF_NAME, BST_UNCHECKED);
    ::CheckDlgButton(m_hDialog, IDC_FF_DESCRIPTION, BST_UNCHECKED);
    ::CheckDlgButton(m_hDialog, IDC_FF_ALL, BST_CHECKED);
    Search("ma");
    ASSERT_TRUE(WaitForEnd());
    ::RedrawWindow(m_hDialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(m_hDialog, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("formula-find.png")));
}

TEST_F(FormulaFindDialogTest, AMissingKeywordOrScopeIsRefusedWithItsMessage)
{
    Open();
    // The keyword is checked before the scope, and each refusal shows one box and starts no
    // worker.
    Search("");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "请输入要查找的关键字，谢谢！");
    EXPECT_EQ(g_boxes[0].caption, "提示");
    EXPECT_EQ(g_boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    ::CheckDlgButton(m_hDialog, IDC_FF_ALL, BST_UNCHECKED);
    Search("MA");
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, "请选择搜索范围，谢谢！");
    EXPECT_FALSE(m_pDialog->IsSearching());
    EXPECT_EQ(Status(), "０个对象");
    // A refused search leaves no trace in the history, not even the valid keyword "MA" of the
    // second attempt.
    EXPECT_EQ(m_pDialog->m_keyword.GetCount(), 0);
}

TEST_F(FormulaFindDialogTest, AStopKeepsTheRowsFoundSoFarAndCountsThem)
{
    // Enough formulas to keep the worker busy while the test looks at the running state and
    // presses stop.
    AddMany(2000);
    Open();
    Search("ZZ");
    ASSERT_TRUE(harness::PumpUntil([&] { return Rows() >= 3; }, 30000));
    EXPECT_TRUE(::IsWindowVisible(Item(IDC_FF_ANIMATE)));
    // The animation shows its picture: the glass's rim colour is painted.
    harness::Image frame;
    ::RedrawWindow(Item(IDC_FF_ANIMATE), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_TRUE(harness::CaptureWindow(Item(IDC_FF_ANIMATE), frame));
    EXPECT_GT(frame.Count(RGB(0x1F, 0x3F, 0x8F)), 20u);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_FF_SEARCH)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_FF_STOP)));
    // A second start while searching is refused.
    Search("MA");
    // The search for ZZ goes on; the loop at the end confirms that no row of the refused MA search
    // got into the list.
    EXPECT_TRUE(m_pDialog->IsSearching());
    ::SendMessageA(m_hDialog, WM_COMMAND, MAKEWPARAM(IDC_FF_STOP, BN_CLICKED), 0);
    ASSERT_TRUE(WaitForEnd());
    const int n = Rows();
    EXPECT_GE(n, 3);
    // Fewer than all 2000 rows proves that the stop cut the search short instead of waiting for
    // its end.
    EXPECT_LT(n, 2000);
    EXPECT_EQ(Status(), Found(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(Cell(i, 1).rfind("ZZ", 0), 0u);
}

TEST_F(FormulaFindDialogTest, ClosingWhileSearchingStopsTheWorkerFirst)
{
    AddMany(2000);
    // Each round closes at a slightly later moment, after 1, 2 or 3 rows. The last one stops the
    // searches beforehand, so closing must also cope with a worker that has already ended.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Open();
        Search("ZZ");
        ASSERT_TRUE(harness::PumpUntil([&] { return Rows() >= 1 + round; }, 30000));
        if (round == 2)
            StopAllFormulaSearches();  // as the manager does before it empties the maps
        ::SendMessageA(m_hDialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_FALSE(::IsWindow(m_hDialog));
        // Forgotten here so that TearDown does not reach for a dialog that is gone.
        m_pDialog = nullptr;
    }
    // The map is whole and a new dialog searches it again.
    Open();
    Search("MACD");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Rows(), 1);
}

TEST_F(FormulaFindDialogTest, ARequestCodeOfOneListsOnlyTechnicalIndicators)
{
    Open(1);
    Search("MA");
    ASSERT_TRUE(WaitForEnd());
    // MA, EMA and MACD have type 1; CROSSMA also contains the keyword but has type 2 and is masked
    // out.
    EXPECT_EQ(Rows(), 3);
    for (int i = 0; i < Rows(); ++i)
        EXPECT_EQ(Cell(i, 3), "技术指标");
}

TEST_F(FormulaFindDialogTest, EnterInTheKeywordBoxSearchesAndOkNeverCloses)
{
    Open();
    ::SetWindowTextA(Item(IDC_FF_KEYWORD), "kdj");
    ::SetFocus(Item(IDC_FF_KEYWORD));
    MSG msg = {};
    // The key goes to the window that really has the focus, which may be a child of the keyword
    // control rather than the control itself.
    msg.hwnd = ::GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    // TRUE means that the dialog has consumed the key, so it is not passed on as an ordinary
    // Enter.
    EXPECT_TRUE(m_pDialog->PreTranslateMessage(&msg));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Rows(), 1);
    ::SendMessageA(m_hDialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(::IsWindow(m_hDialog));
}

TEST_F(FormulaFindDialogTest, AnActivatedRowHandsItsFormulaToTheParentAndMovesBesideIt)
{
    ::MoveWindow(m_parent.GetSafeHwnd(), 0, 0, 200, 150, TRUE);
    Open();
    Search("MA");
    ASSERT_TRUE(WaitForEnd());
    int nRow = -1;
    // The row has to be searched for by name, since the place of MA in the list is not fixed.
    for (int i = 0; i < Rows(); ++i)
        if (Cell(i, 1) == "MA")
            nRow = i;
    ASSERT_GE(nRow, 0);
    // The first field is an input: it tells the list which rectangle is wanted and is overwritten
    // by the reply.
    RECT rc = {LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(::SendMessageA(Item(IDC_FF_LIST), LVM_GETITEMRECT, nRow, reinterpret_cast<LPARAM>(&rc)));
    // A point inside the row, 40 pixels from its left edge and halfway down, for the mouse
    // messages that imitate a double click.
    const LPARAM at = MAKELPARAM(rc.left + 40, (rc.top + rc.bottom) / 2);
    ::SendMessageA(Item(IDC_FF_LIST), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(Item(IDC_FF_LIST), WM_LBUTTONUP, 0, at);
    ::SendMessageA(Item(IDC_FF_LIST), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageA(Item(IDC_FF_LIST), WM_LBUTTONUP, 0, at);
    harness::PumpUntil([&] { return !m_parent.Of(m_nDrag).empty(); }, 5000);
    const auto handed = m_parent.Of(m_nDrag);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].wParam, static_cast<WPARAM>(CDD_FORMULA));
    EXPECT_EQ(handed[0].lParam, reinterpret_cast<LPARAM>(m_pMA->GetFormula()));
    RECT parent, own;
    ::GetWindowRect(m_parent.GetSafeHwnd(), &parent);
    ::GetWindowRect(m_hDialog, &own);
    // The dialog's left edge lies exactly on the parent's right edge, so it no longer covers the
    // window that received the formula.
    EXPECT_EQ(own.left, parent.right);

    // A formula gone from the map hands nothing over.
    GetHostExprMap()->RemoveAndDelete("1MA");
    // Drops the first hand-over, so an empty record below can only mean that the second double
    // click sent nothing. The row is still listed at this point, but m_pMA no longer points at a
    // live value and must not be used.
    m_parent.Clear();
    ::SendMessageA(Item(IDC_FF_LIST), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageA(Item(IDC_FF_LIST), WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(m_parent.Of(m_nDrag).empty());
}

}  // namespace
