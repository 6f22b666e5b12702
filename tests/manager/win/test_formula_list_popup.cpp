// The completion list under the display, beside a script view of its own:
// filling, choosing by key and by double click (a function replaces the
// typed word, any other text goes to the caret), the first entry when none
// is marked, keys and characters going on to the view (a double-byte
// character in both message forms), hiding by key and on focus loss.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/FunExpresion.h"
#include "manager/win/FormulaListPopup.h"
#include "manager/win/ScriptEditView.h"
#include "tests/controls/InputTestSupport.h"
#include "tests/manager/win/TreeWindowTestSupport.h"

namespace {

// A script view that records the keys and characters it receives.
class RecordingScriptView : public CScriptEditViewFormula {
public:
    // Pairs stand in order of arrival and hold the message and its wParam, not the lParam, so an
    // expected list can be written without scan codes. Tests that compare the whole list clear it
    // just before the input under test, since setting up and moving the focus come earlier.
    std::vector<std::pair<UINT, WPARAM>> received;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recording comes before the base class runs, so a key is noted even if handling it moves
        // the focus. Keys still go on to the base; a character ends here and so never changes the
        // view's text.
        if (message == WM_KEYDOWN || message == WM_CHAR)
            received.emplace_back(message, wParam);
        // The characters are only recorded: what the view makes of them is
        // its own business.
        if (message == WM_CHAR)
            return 0;
        return CScriptEditViewFormula::WindowProc(message, wParam, lParam);
    }
    // Calls the CCompileEditView step directly, passing over the one of CScriptEditViewFormula.
    // The view is a member of the fixture, so nothing that runs when its window goes may delete
    // the object.
    void PostNcDestroy() override { CCompileEditView::PostNcDestroy(); }
};

// The four functions added in SetUp are all the list can offer. Three of them hold "ma" when case
// is ignored (MA, EMA, MAX) and CLOSE does not, which is where the counts 3 and 4 in the tests
// come from.
class FormulaListPopupTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        TreeWindowTest::SetUp();
        AddFunction("MA", 294, "简单移动平均");
        AddFunction("EMA", 295, "");
        AddFunction("MAX", 278, "较大值");
        AddFunction("CLOSE", 203, "");
        ASSERT_TRUE(m_parent.CreateChild(host.Handle(), RECT{0, 0, 400, 200}));
        const DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN;
        ASSERT_TRUE(m_view.Create(0, dwStyle, RECT{0, 0, 400, 200}, &m_parent, 1026));
        // The view works on the same host maps that AddFunction fills and Function() reads, so an
        // object found by name in a test can be compared by address with what a row holds.
        m_view.SetNameMaps(GetHostExprMap(), GetHostVarMap(), GetHostFuncMap());
        ASSERT_TRUE(m_popup.Create(&m_view));
        ::SetForegroundWindow(host.Handle());
    }
    // Goes inwards out: the list, the view, the view's parent, then the base fixture. Destroying
    // m_parent first would take its child window, the view, along while the list still refers to
    // it.
    void TearDown() override
    {
        m_popup.DestroyWindow();
        m_view.DestroyWindow();
        m_parent.DestroyWindow();
        TreeWindowTest::TearDown();
    }
    static void AddFunction(const char* name, uint16_t id, const char* usage)
    {
        auto* pFunc = new CFunExpresion(id, name, 1, nullptr);
        // The usage decides the row text when Fill is called with 0 as its second argument: "MA"
        // gives "MA-简单移动平均", while CLOSE with an empty usage stays "CLOSE" without a dash.
        pFunc->m_pUsage = new CString(usage);
        GetHostFuncMap()->SetAt(name, pFunc);
    }
    static CValue* Function(const char* name)
    {
        CObject* p = nullptr;
        return GetHostFuncMap()->Lookup(name, p) ? static_cast<CValue*>(p) : nullptr;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < m_popup.GetItemCount(); ++i)
            rows.emplace_back(m_popup.GetItemText(i, 0).GetString());
        return rows;
    }
    // Gives -1 for a text that is not listed. Tests look a row up by text where the list's sort
    // order is not fixed.
    int RowOf(const std::string& text) const
    {
        const std::vector<std::string> rows = Rows();
        const auto it = std::find(rows.begin(), rows.end(), text);
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }
    // The view's text with "|" at the caret.
    std::string ViewText()
    {
        std::string text = inputtest::TextOf(m_view.GetSafeHwnd()).GetString();
        CHARRANGE range = {};
        m_view.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        // The caret is marked only for an empty selection that lies inside the text: "X: MA" with
        // the caret at 5 gives "X: MA|". With a real selection the "|" is missing, so a comparison
        // that expects it fails.
        if (range.cpMin == range.cpMax && range.cpMin >= 0 && static_cast<size_t>(range.cpMin) <= text.size())
            text.insert(static_cast<size_t>(range.cpMin), "|");
        return text;
    }
    void SetViewText(const char* text, int nCaret)
    {
        ::SetWindowTextA(m_view.GetSafeHwnd(), text);
        // The caret is set after the text because replacing the text moves it. Equal start and end
        // make an empty selection.
        m_view.SendMessage(EM_SETSEL, nCaret, nCaret);
    }
    // Shows the list below the view's top and gives it the focus.
    void ShowAndFocus()
    {
        RECT rc;
        m_view.GetWindowRect(&rc);
        m_popup.ShowAt(POINT{rc.left + 20, rc.top + 30});
        // ShowAt leaves the focus where it was, so the list has to be given it separately before
        // keys are tried.
        m_popup.SetFocus();
        inputtest::PumpPreTranslated(nullptr);
    }
    void Press(UINT vk) { inputtest::PressKey(m_popup.GetSafeHwnd(), vk, nullptr); }
    void DoubleClickRow(int nRow)
    {
        // The message reads rc.left as the part of the row that is wanted and then overwrites the
        // whole rectangle with the answer.
        RECT rc = {LVIR_BOUNDS, 0, 0, 0};
        m_popup.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&rc));
        // A fixed 10 pixels from the left, not the middle of the row: the column is 10000 wide and
        // the window 200, so the middle would be near 5000, far outside the window.
        const LPARAM at = MAKELPARAM(rc.left + 10, (rc.top + rc.bottom) / 2);
        m_popup.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        m_popup.SendMessage(WM_LBUTTONUP, 0, at);
        m_popup.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        m_popup.SendMessage(WM_LBUTTONUP, 0, at);
        inputtest::PumpPreTranslated(nullptr);
    }

    ctltest::CRecordingWnd m_parent;
    RecordingScriptView m_view;
    // Declared after the view it is created with, so it is destroyed before the view.
    CFormulaListPopup m_popup;
};

TEST_F(FormulaListPopupTest, IsAHiddenPopupReportListWithOneColumn)
{
    const HWND h = m_popup.GetSafeHwnd();
    EXPECT_FALSE(::IsWindowVisible(h));
    // The list is created with the view, a child window, but Windows takes the top-level window
    // above it as the owner of a popup.
    EXPECT_EQ(::GetWindow(h, GW_OWNER), host.Handle());
    const LONG style = ::GetWindowLongA(h, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    // The view type is a number in two bits, not a flag: LVS_REPORT is 1 and LVS_LIST is 3, so
    // testing the bit alone would accept both.
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(style & LVS_SINGLESEL);
    EXPECT_TRUE(style & LVS_SORTASCENDING);
    RECT rc;
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(rc.right - rc.left, 200);
    EXPECT_EQ(rc.bottom - rc.top, 170);
    char heading[32] = {};
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = heading;
    column.cchTextMax = sizeof heading;
    ASSERT_TRUE(m_popup.GetColumn(0, &column));
    EXPECT_EQ(std::string(heading), "请您选择");
    EXPECT_EQ(column.cx, 10000);
    EXPECT_TRUE(m_popup.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
}

TEST_F(FormulaListPopupTest, FillsSortedEntriesAndShowsWithoutTakingTheFocus)
{
    // The match ignores case and may lie anywhere in the name, so "ma" finds EMA too. With 1 as
    // the second argument the rows are bare names.
    EXPECT_EQ(m_popup.Fill("ma", 1, 3, 5), 3);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"EMA", "MA", "MAX"}));
    EXPECT_EQ(m_popup.GetItemData(1), reinterpret_cast<DWORD_PTR>(Function("MA")));
    // The range is only stored here; choosing a function later replaces the text from m_nStart to
    // m_nEnd.
    EXPECT_EQ(m_popup.m_nStart, 3);
    EXPECT_EQ(m_popup.m_nEnd, 5);
    // A word no name holds empties it.
    EXPECT_EQ(m_popup.Fill("zz", 1, 0, 2), 0);
    EXPECT_EQ(m_popup.GetItemCount(), 0);
    EXPECT_EQ(m_popup.Fill("", 0, 0, 0), 4);
    // The list's own sort may pass over the dash.
    std::vector<std::string> rows = Rows();
    // Sorted again by bytes to make the comparison independent of the list's order: '-' comes
    // before 'X', so "MA-" stands before "MAX-".
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"CLOSE", "EMA", "MA-简单移动平均", "MAX-较大值"}));

    // The view gets the focus first, so that a ShowAt which took it would be noticed.
    m_view.SetFocus();
    m_popup.ShowAt(POINT{50, 60});
    inputtest::PumpPreTranslated(nullptr);
    EXPECT_TRUE(m_popup.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), m_view.GetSafeHwnd());
    RECT rc;
    m_popup.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.top, 60);
    EXPECT_EQ(rc.right - rc.left, 200);
}

TEST_F(FormulaListPopupTest, EnterChoosesTheMarkedFunctionInPlaceOfTheTypedWord)
{
    SetViewText("X: ma", 5);
    // 3 to 5 is the "ma" in "X: ma"; the choice below must replace just these two characters and
    // leave the caret behind the new name.
    ASSERT_EQ(m_popup.Fill("ma", 1, 3, 5), 3);
    ShowAndFocus();
    ASSERT_EQ(::GetFocus(), m_popup.GetSafeHwnd());
    // With no row marked, the first Down marks row 0 (EMA) and the second row 1 (MA).
    Press(VK_DOWN);
    Press(VK_DOWN);
    ASSERT_EQ(m_popup.GetSelectionMark(), 1);
    Press(VK_RETURN);
    EXPECT_EQ(ViewText(), "X: MA|");
    EXPECT_FALSE(m_popup.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), m_view.GetSafeHwnd());
    // Enter's character never reached the view.
    for (const auto& r : m_view.received)
        EXPECT_NE(r.second, static_cast<WPARAM>('\r'));
}

TEST_F(FormulaListPopupTest, ADoubleClickChoosesTheRowUnderTheMouse)
{
    SetViewText("Y: MA(C,5)+ma", 13);
    // The range 11 to 13 is the last "ma". The earlier MA at 3 must stay, which shows that the
    // stored range is used and not a search for the word. Row 2 is MAX.
    ASSERT_EQ(m_popup.Fill("ma", 1, 11, 13), 3);
    ShowAndFocus();
    DoubleClickRow(2);
    EXPECT_EQ(ViewText(), "Y: MA(C,5)+MAX|");
    EXPECT_FALSE(m_popup.IsWindowVisible());
}

TEST_F(FormulaListPopupTest, WithoutAMarkTheFirstEntryIsChosenAndTextsWithoutAFunctionGoToTheCaret)
{
    // Every function with its usage: only the name is inserted, at the caret.
    SetViewText("Z: ", 3);
    // The word is empty although the range runs from 0 to 3. "Z: " must survive, so the name is
    // inserted at the caret and the range is not replaced.
    ASSERT_EQ(m_popup.Fill("", 0, 0, 3), 4);
    ASSERT_EQ(m_popup.GetSelectionMark(), -1);
    m_popup.Choose();
    EXPECT_EQ(m_popup.GetSelectionMark(), 0);
    EXPECT_EQ(ViewText(), "Z: CLOSE|");

    SetViewText("Z: ", 3);
    ASSERT_EQ(m_popup.Fill("", 0, 0, 3), 4);
    const int nRow = RowOf("MA-简单移动平均");
    ASSERT_GE(nRow, 0);
    // Selection state and selection mark are separate values in a list view, and setting one does
    // not set the other, so both are set to match a user's choice.
    m_popup.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_popup.SetSelectionMark(nRow);
    m_popup.Choose();
    EXPECT_EQ(ViewText(), "Z: MA|");

    // An empty list chooses nothing.
    SetViewText("Z: ", 3);
    m_popup.Fill("zz", 1, 0, 3);
    m_popup.Choose();
    EXPECT_EQ(ViewText(), "Z: |");
}

TEST_F(FormulaListPopupTest, OtherKeysAndEveryCharacterGoOnToTheViewWithTheFocus)
{
    using Messages = std::vector<std::pair<UINT, WPARAM>>;
    const struct {
        const char* what;
        Messages sent;      // to the list, in this order
        bool bPosted;       // posted and translated, else sent
        Messages expected;  // what the view receives
    } kCases[] = {
        {"a letter", {{WM_CHAR, 'b'}}, false, {{WM_CHAR, 'b'}}},
        {"a double-byte character as two bytes", {{WM_CHAR, 0xD6}, {WM_CHAR, 0xD0}}, false,
         {{WM_CHAR, 0xD6}, {WM_CHAR, 0xD0}}},
        {"a double-byte character in one message", {{WM_CHAR, 0xD6D0}}, false, {{WM_CHAR, 0xD6D0}}},
        {"Backspace and its character", {{WM_KEYDOWN, VK_BACK}}, true, {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}}},
        {"Delete", {{WM_KEYDOWN, VK_DELETE}}, true, {{WM_KEYDOWN, VK_DELETE}}},
        {"a letter key and its character", {{WM_KEYDOWN, 'B'}}, true, {{WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}}},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(m_popup.Fill("ma", 1, 0, 2), 3);
        ShowAndFocus();
        ASSERT_EQ(::GetFocus(), m_popup.GetSafeHwnd()) << c.what;
        m_view.received.clear();
        // Both halves of a double-byte character go to the list's handle, whatever the first one
        // did to the focus, and the view must get both in order.
        for (const auto& m : c.sent) {
            // A key message carries the repeat count in the low word and the scan code from bit 16
            // on. Only posted messages use this value; they pass through translation, which makes
            // the WM_CHAR that the table expects after the key.
            const LPARAM lParam = 1 | (::MapVirtualKeyA(static_cast<UINT>(m.second), 0) << 16);
            if (c.bPosted)
                ::PostMessageA(m_popup.GetSafeHwnd(), m.first, m.second, lParam);
            else
                m_popup.SendMessage(m.first, m.second, 1);
        }
        inputtest::PumpPreTranslated(nullptr);
        EXPECT_EQ(m_view.received, c.expected) << c.what;
        EXPECT_EQ(::GetFocus(), m_view.GetSafeHwnd()) << c.what;
        // The focus went back, so the list hid itself.
        EXPECT_FALSE(m_popup.IsWindowVisible()) << c.what;
    }
}

TEST_F(FormulaListPopupTest, EscLeftRightAndFocusLossHideIt)
{
    for (UINT vk : {VK_ESCAPE, VK_LEFT, VK_RIGHT}) {
        SetViewText("X: ma", 5);
        ASSERT_EQ(m_popup.Fill("ma", 1, 3, 5), 3);
        ShowAndFocus();
        // Cleared after the list has the focus, so an empty record afterwards means that this key
        // was used up by the list.
        m_view.received.clear();
        Press(vk);
        EXPECT_FALSE(m_popup.IsWindowVisible()) << vk;
        EXPECT_EQ(::GetFocus(), m_view.GetSafeHwnd()) << vk;
        EXPECT_TRUE(m_view.received.empty()) << vk;
        EXPECT_EQ(ViewText(), "X: ma|") << vk;
    }
    // Up and Down move in the list and keep it.
    ShowAndFocus();
    Press(VK_DOWN);
    EXPECT_TRUE(m_popup.IsWindowVisible());
    // The list was not filled again: hiding keeps the rows of the last Fill, and a single Down
    // marks the first of them.
    EXPECT_EQ(m_popup.GetSelectionMark(), 0);
    EXPECT_TRUE(m_view.received.empty());
    // The focus goes elsewhere: the list hides and leaves the focus there.
    ::SetFocus(m_parent.GetSafeHwnd());
    inputtest::PumpPreTranslated(nullptr);
    EXPECT_FALSE(m_popup.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), m_parent.GetSafeHwnd());
}

}  // namespace
