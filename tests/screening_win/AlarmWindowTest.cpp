// The alarm windows with the sample host in one program: the manager's
// announcement and run (25, passes with hits, 26/25, 26 and 29), its lists,
// caption and screenshot; conditions made in the condition editor (a
// formula, stocks through 23 and the drag, the duplicate name, block mode
// with 24, 31 and 30); the add-stock dialog; the analysis with its filters
// and export file; the settings from the manager and from 高级.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/FileDialog.h"
#include "framework/win/MessageBox.h"
#include "host/HostAlarmAnswers.h"
#include "manager/FormulaManagerCore.h"
#include "screening/AlarmManagerCore.h"
#include "screening/UnionCondition.h"
#include "screening/win/AlarmResource.h"
#include "screening/win/DlgAddStockToAlarm.h"
#include "screening/win/DlgAlarmAnalysis.h"
#include "screening/win/DlgAlarmMan.h"
#include "screening/win/DlgAlarmParamSet.h"
#include "screening/win/DlgAlarmSet.h"
#include "shell/base/DataPath.h"
#include "tests/core/TempFile.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/host/HostTestSupport.h"

namespace {

using harness::StepScript;

using harness::PumpUntil;

// The buffer starts zeroed, so a null or dead handle reads as an empty string, not as garbage.
// Text longer than 511 bytes is cut to fit, terminator included.
std::string WindowText(HWND h)
{
    char buf[512] = {};
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// An id the dialog does not have gives a null handle and so an empty string; a comparison with
// real text then fails instead of crashing.
std::string ItemText(HWND hDialog, int nId) { return WindowText(::GetDlgItem(hDialog, nId)); }

int RowCount(HWND hList) { return static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)); }

std::string CellText(HWND hList, int nRow, int nColumn) { return harness::ListCellText(hList, nRow, nColumn); }

int RowImage(HWND hList, int nRow) { return harness::ListRowImage(hList, nRow); }

// A click on a list row as the list tells its parent.
void ClickRow(HWND hDialog, int nListId, int nRow, UINT nCode = NM_CLICK)
{
    // No mouse input is simulated. The row is first selected and focused in the control, then the
    // parent gets the notification, so a handler that asks the list for its selection finds the
    // same row as one that reads iItem.
    HWND hList = ::GetDlgItem(hDialog, nListId);
    LVITEMA state = {};
    // The mask names the two bits to change and the state gives their new values. For nRow -1 the
    // state is 0 and the message goes to item -1, which the list view takes as all its items, so
    // the whole selection is cleared.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = nRow >= 0 ? state.stateMask : 0;
    ::SendMessageA(hList, LVM_SETITEMSTATE, nRow >= 0 ? nRow : static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&state));
    // Zeroed first, so subitem, click point and key flags read as 0; the fields set below are the
    // ones a row click needs here.
    NMITEMACTIVATE n = {};
    n.hdr.hwndFrom = hList;
    n.hdr.idFrom = static_cast<UINT_PTR>(nListId);
    n.hdr.code = nCode;
    n.iItem = nRow;
    ::SendMessageA(hDialog, WM_NOTIFY, static_cast<WPARAM>(nListId), reinterpret_cast<LPARAM>(&n));
}

// Sends the command straight to the dialog and returns after its handler has run. The button is
// not consulted: a disabled one would still be "clicked", and a check box keeps its mark, so tests
// check enabling separately and set marks with CheckDlgButton first.
void Click(HWND hDialog, int nId)
{
    ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hDialog, nId)));
}

// One message box as OnBox recorded it; a null text or caption is stored as an empty string.
struct Box {
    std::string text;
    std::string caption;
};

// Gives each test a folder of its own for the alarm files, a visible host window, and message
// boxes that are recorded instead of shown. The period and the running state live outside the
// fixture, so they are reset here too; otherwise one test's run would leak into the next.
class AlarmWindowTest : public hosttest::ModuleWithHostTest {
protected:
    void SetUp() override
    {
        ModuleWithHostTest::SetUp();
        // The temporary name is used as a folder, not a file, which is why TearDown removes it
        // with everything below it.
        m_dir = std::make_unique<TempFile>("alarm");
        std::filesystem::create_directories(m_dir->path() + "\\Setting");
        // The module path decides where the alarm files go: with formula.dll placed in the test
        // folder, AlarmCondition.dat and AlarmInfo.dat appear in its Setting subfolder, which has
        // to exist by then.
        SetModuleFilePath((m_dir->path() + "\\formula.dll").c_str());
        ::SetWindowPos(host.GetWindow(), nullptr, 0, 0, 640, 480, SWP_NOZORDER);
        ::ShowWindow(host.GetWindow(), SW_SHOW);
        AttachHost(host.GetWindow());
        // From here on a message box returns IDOK at once and lands in boxes. A real one would
        // wait for a user and hang the test.
        AfxSetMessageBoxResponder(&OnBox, this);
        SetAlarmPeriod(kAlarmPeriodInitial);
        SetAlarmRunning(FALSE);
    }
    void TearDown() override
    {
        // The manager goes first, while the host window still exists, because destroying it during
        // a run sends requests to the host. Messages still queued are then handled before the
        // responders and the module path are taken away.
        DestroyAlarmManager();
        hosttest::DrainMessages();
        AfxSetMessageBoxResponder(nullptr, nullptr);
        AfxSetFileDialogResponder(nullptr, nullptr);
        SetAlarmRunning(FALSE);
        SetModuleFilePath(nullptr);
        ModuleWithHostTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw, so a file still held open cannot turn
        // the cleanup into a test failure.
        std::filesystem::remove_all(m_dir->path(), ec);
    }

    // Static because the responder is a plain function pointer; the fixture comes back through
    // context. A std::string may not be built from a null pointer, hence the two checks.
    static int OnBox(HWND, LPCSTR text, LPCSTR caption, UINT, void* context)
    {
        static_cast<AlarmWindowTest*>(context)->boxes.push_back({text ? text : "", caption ? caption : ""});
        return IDOK;
    }

    // The host's record of a market stock, as 19 answers it.
    CStockInfo* Stock(int i)
    {
        // The key can live on the stack because SendMessage returns only after the host has
        // answered. The result points to the host's own record, so two calls for one stock can be
        // compared by pointer.
        StockCode key = host.Market().Store().GetStockAt(i).key;
        return reinterpret_cast<CStockInfo*>(
            ::SendMessageA(host.GetWindow(), host.MessageId(HostMessage::CompileData), CDC_FIND_STOCK,
                           reinterpret_cast<LPARAM>(&key)));
    }
    std::string Code(int i)
    {
        const CStockInfo& s = host.Market().Store().GetStockAt(i);
        // A six-character code fills the field without a terminator; strnlen stops at 6 and also
        // handles shorter codes.
        return std::string(s.key.code, strnlen(s.key.code, 6));
    }

    // Enters a formula into the host's expression map, where the editor's formula message can
    // refer to it. Type and name are set before GetKey is called, so the entry is filed under the
    // finished expression's key.
    CExpression* AddFormula(BYTE type, const char* name)
    {
        CExpression* pFormula = new CExpression;
        pFormula->SetType(type);
        pFormula->SetName(name);
        CExpValue* pValue = new CExpValue;
        pValue->SetData(pFormula);
        host.ExprMap().SetAt(pFormula->GetKey(), pValue);
        return pFormula;
    }

    // Counts since the host's log began, not since the last call. A test that wants the effect of
    // one action takes the count before it and compares with that count plus one.
    size_t Sent(uint32_t code) const { return host.Log().Find("Compile Data", code).size(); }
    // The parameters come in the order of the log, so back() is the latest request and a whole
    // vector can be compared as a history.
    std::vector<uint32_t> SentParams(uint32_t code) const
    {
        std::vector<uint32_t> v;
        for (const HostRequest& r : host.Log().Find("Compile Data", code))
            v.push_back(r.lParam);
        return v;
    }

    // Runs one editor session for a new condition, its steps given.
    bool EditNew(CDlgAlarmMan* pMan, const std::function<void(StepScript&, HWND*)>& steps, CStockInfo* pPreset = nullptr)
    {
        // NewCondition does not return until the editor closes, so the steps are queued and the
        // script started beforehand; they then run from inside the editor's own message loop.
        StepScript script("editor");
        // Steps receive the address of this handle, not its value: it is still null while they are
        // queued and is filled when the first step sees the dialog. Being static it outlives the
        // call, and it is reset for each session.
        static HWND hEditor;
        hEditor = nullptr;
        const HWND hMan = pMan->GetSafeHwnd();
        script.Step("editor shown", StepScript::DialogShown(hMan, "预警条件设定", &hEditor), StepScript::Nothing());
        steps(script, &hEditor);
        script.Start();
        // Success is judged by the core's count, not by how the dialog ended: a cancelled or
        // refused condition leaves the count unchanged and gives false.
        const INT_PTR nBefore = pMan->Core().GetConditionCount();
        pMan->NewCondition(pPreset);
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return pMan->Core().GetConditionCount() > nBefore;
    }

    std::unique_ptr<TempFile> m_dir;
    std::vector<Box> boxes;
};

// Three editor sessions follow on one manager: a condition from a formula, the same one again,
// which is refused, and one that watches a block. The refused one adds nothing, so the block
// condition ends up at index 1.
TEST_F(AlarmWindowTest, ConditionsMadeInTheEditor)
{
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    // Making the manager announces it to the host exactly once, though its window stays hidden
    // until asked for.
    ASSERT_EQ(Sent(CDC_ALARM_MAN_OPEN), 1u);
    EXPECT_EQ(host.Alarms().ManagerWindow(), pMan->GetSafeHwnd());
    EXPECT_FALSE(::IsWindowVisible(pMan->GetSafeHwnd()));
    CExpression* pFormula = AddFormula(2, "MACROSS");
    CStockInfo* a = Stock(0);
    CStockInfo* b = Stock(1);
    ASSERT_TRUE(a && b);

    // A formula chosen in the tree names the condition; stocks come through
    // the host's search (23) as drags.
    ASSERT_TRUE(EditNew(pMan, [&](StepScript& s, HWND* h) {
        // The formula message is sent directly instead of clicking in the tree. The inner lambda
        // copies h and the stock pointers, since it runs long after the outer lambda has returned.
        s.Step("choose the formula", StepScript::Always(), [=, this] {
            ::SendMessageA(*h, 0x468, 0x800000, reinterpret_cast<LPARAM>(pFormula));
        });
        // Waits until the name has been derived from the formula, here MACROSS plus 系统, before any
        // stock is handed over.
        s.Step("the name", StepScript::ControlTextIs(h, IDC_AS_NAME, "MACROSS系统"), [=, this] {
            // A name alone is not enough for a condition; OK stays disabled until the list has a
            // stock.
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(*h, IDOK))) << "no stock yet";
            Click(*h, IDC_AS_ADD);
            // Three handovers, two stocks: the second a is a duplicate, so it brings the one
            // message box expected below and the list stays at 2 rows.
            host.Alarms().HandStock(*a);
            host.Alarms().HandStock(*b);
            host.Alarms().HandStock(*a);
        });
        s.Step("two stocks", [=, this] { return RowCount(::GetDlgItem(*h, IDC_AS_STOCKS)) == 2; },
               StepScript::ClickButton(h, IDOK));
    }));
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) {
        EXPECT_EQ(boxes[0].text, "已包含股票" + Code(0) + ".");
    }
    const CAlarmCondition* c = pMan->Core().GetCondition(0);
    EXPECT_EQ(std::string(c->m_strName), "MACROSS系统");
    // Kind 1 goes with m_pLine and kind 0, seen in the combined test, with m_pUnion. The unary
    // plus hands gtest a plain value, so no reference to the member itself has to be bound; it
    // also makes a byte print as a number.
    EXPECT_EQ(+c->m_nKind, 1);
    ASSERT_NE(+c->m_pLine, nullptr);
    EXPECT_EQ(std::string(c->m_pLine->m_strFormula.Get()), "MACROSS");
    // No step touches the comparison, so this is the operator the editor supplies by itself.
    EXPECT_EQ(+c->m_pLine->m_compare.m_nOperator, 8);
    EXPECT_EQ(c->GetStockCount(), 2);
    // One task for the condition, although it holds two stocks.
    EXPECT_EQ(pMan->Core().GetTaskCount(), 1);
    EXPECT_GE(Sent(CDC_KEY_TO_HOST), 1u);
    HWND hConditions = ::GetDlgItem(pMan->GetSafeHwnd(), IDC_AM_CONDITIONS);
    EXPECT_EQ(CellText(hConditions, 0, 1), "MACROSS");
    // The third column shows a count for a condition with listed stocks; for a block condition,
    // further down, it shows the block's name.
    EXPECT_EQ(CellText(hConditions, 0, 2), "2支股票");

    // The same name again is refused and the editor stays open.
    boxes.clear();
    EXPECT_FALSE(EditNew(pMan, [&](StepScript& s, HWND* h) {
        // The same formula derives the same name, MACROSS系统, which the first condition already
        // has. Each call here completes before the next, so by the time OK is clicked both name
        // and stock are in place and the name is the one reason left to refuse.
        s.Step("same formula", StepScript::Always(), [=, this] {
            ::SendMessageA(*h, 0x468, 0x800000, reinterpret_cast<LPARAM>(pFormula));
            host.Alarms().HandStock(*a);
            Click(*h, IDOK);
        });
        // The editor must survive the refused OK. Cancel then ends its loop; without this step
        // NewCondition would not come back.
        s.Step("still open", [=, this] { return ::IsWindow(*h) && ::IsWindowVisible(*h); },
               StepScript::ClickButton(h, IDCANCEL));
    }));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "预警名重复,请从新输入!");
    EXPECT_EQ(boxes.back().caption, "提示...");

    // Block mode: the names come with 24, the stocks with 31 and 30.
    host.Alarms().AddBlock("样例板块", {a, b});
    // Second in the combo box, index 1; the block with the two stocks is index 0.
    host.Alarms().AddBlock("空板块", {});
    boxes.clear();
    ASSERT_TRUE(EditNew(pMan, [&](StepScript& s, HWND* h) {
        s.Step("block mode", StepScript::Always(), [=, this] {
            ::SetDlgItemTextA(*h, IDC_AS_NAME, "板块预警");
            ::CheckDlgButton(*h, IDC_AS_BLOCK_CHECK, BST_CHECKED);
            // CheckDlgButton sets the mark but sends nothing, so the click notification has to
            // follow for the dialog to switch modes.
            Click(*h, IDC_AS_BLOCK_CHECK);
        });
        // No block has been picked yet: two rows here mean that the switch itself loaded the
        // stocks of the first block.
        s.Step("the block's stocks", [=, this] { return RowCount(::GetDlgItem(*h, IDC_AS_STOCKS)) == 2; }, [=, this] {
            // The two ways to fill the list exclude each other: in block mode the add button is
            // off and the block choice on.
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(*h, IDC_AS_ADD)));
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(*h, IDC_AS_BLOCKS)));
            // A block the host cannot give keeps the list.
            host.Alarms().SetBlockStocksFail(true);
            // CB_SETCURSEL changes the selection without notifying the parent, so CBN_SELCHANGE is
            // sent by hand after it.
            HWND hCombo = ::GetDlgItem(*h, IDC_AS_BLOCKS);
            ::SendMessageA(hCombo, CB_SETCURSEL, 1, 0);
            ::SendMessageA(*h, WM_COMMAND, MAKEWPARAM(IDC_AS_BLOCKS, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
            // Success is restored before the first block is chosen again. That second choice loads
            // normally, so the failure message remains the last box and the condition is saved
            // with 样例板块.
            host.Alarms().SetBlockStocksFail(false);
            ::SendMessageA(hCombo, CB_SETCURSEL, 0, 0);
            ::SendMessageA(*h, WM_COMMAND, MAKEWPARAM(IDC_AS_BLOCKS, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
        });
        s.Step("ok", [=, this] { return RowCount(::GetDlgItem(*h, IDC_AS_STOCKS)) == 2; }, StepScript::ClickButton(h, IDOK));
    }));
    EXPECT_GE(Sent(CDC_GET_BLOCK_NAMES), 1u);
    EXPECT_GE(Sent(CDC_GET_BLOCK_COUNT), 1u);
    // The minimum of 2 leaves room for how often the editor asks; the steps above cause a load on
    // entering block mode, a failed one and a repeated one.
    EXPECT_GE(Sent(CDC_GET_BLOCK_STOCKS), 2u);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "由于未知的原因,不能得到此板块股票信息,请另选!^_^");
    const CAlarmCondition* blk = pMan->Core().GetCondition(1);
    EXPECT_EQ(std::string(blk->m_strName), "板块预警");
    EXPECT_EQ(std::string(blk->m_strBlockName), "样例板块");
    // Unary plus binds tighter than &, so this tests the flag bit and not the whole flag word.
    EXPECT_EQ(+blk->m_nFlags & ALARM_WATCH_BLOCK, ALARM_WATCH_BLOCK);
    EXPECT_EQ(blk->GetStockCount(), 2);
    EXPECT_EQ(CellText(hConditions, 1, 2), "样例板块");
}

// A formula manager without pages: the editor's tree then holds only the
// stored combined conditions, and the notes go to this usage "dialog".
class NotesOnlyManager : public CFormulaManagerBase {
public:
    // With no pages the editor's tree has no formula branches, so its first root is 组合条件 and the
    // test can reach the stored condition as that root's first child.
    int GetPageCount() const override { return 0; }
    CFormulaTreeCore* GetPageAt(int) const override { return nullptr; }
    void ShowUsageText(LPCSTR lpszText, LPCSTR lpszTitle) override
    {
        // A null pointer is recorded as "(null)", which keeps it apart from an empty text.
        texts.push_back(lpszText ? lpszText : "(null)");
        titles.push_back(lpszTitle ? lpszTitle : "(null)");
    }
    std::vector<std::string> texts, titles;
};

// Returning FALSE ends the enumeration, so the first tree view met is the one kept; TRUE moves on
// to the next window.
BOOL CALLBACK TakeTree(HWND h, LPARAM p)
{
    if (harness::ClassNameOf(h) != WC_TREEVIEWA)
        return TRUE;
    *reinterpret_cast<HWND*>(p) = h;
    return FALSE;
}

// EnumChildWindows also visits children of children, so the tree is found even inside a nested
// panel, where GetDlgItem would not look. Null when the dialog has none.
HWND FindTreeIn(HWND hDialog)
{
    HWND hFound = nullptr;
    ::EnumChildWindows(hDialog, &TakeTree, reinterpret_cast<LPARAM>(&hFound));
    return hFound;
}

// The tree view fills the buffer given in the item. With the buffer zeroed, a null item or a
// failed request yields an empty string.
std::string TreeItemText(HWND hTree, HTREEITEM h)
{
    char buf[200] = {};
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = h;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    ::SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return buf;
}

TEST_F(AlarmWindowTest, CombinedConditionFromTheTreeAndItsNotes)
{
    // One stored combined condition: a group with one line condition.
    {
        // Built from the inside out: the line goes into the group, the group into the union, the
        // union into the list. The list alone is then enough to write and to delete the whole
        // structure.
        auto* pGroup = new CConditionGroup;
        pGroup->m_strName.Set("均线组");
        auto* pLine = new CLineCondition;
        pLine->m_strFormula.Set("MA");
        pLine->m_nType = 1;
        pLine->m_strLine.Set("MA1");
        pLine->m_compare.m_nOperator = 0;
        pLine->m_compare.m_strValue1.Set("10");
        pGroup->Add(pLine);
        auto* pUnion = new CUnionCondition;
        pUnion->m_strName.Set("双均线");
        pUnion->Add(pGroup);
        CPtrArray list;
        list.Add(pUnion);
        CUnionListSlots slots(list);
        // The editor takes its stored conditions from this file, so it must be written before the
        // editor opens.
        ASSERT_EQ(SerializeUnionFile(0, "", slots), 1);
        // The objects are gone before the manager is made; what the tree shows later can therefore
        // only come from what was stored.
        DeleteUnionList(list);
    }
    NotesOnlyManager manager;
    SetFormulaManager(&manager);
    // Clears the global pointer on each way out, a failed ASSERT included. Declared after manager,
    // it is destroyed before it, so the pointer does not outlive the object it refers to.
    struct Unset {
        ~Unset() { SetFormulaManager(nullptr); }
    } unset;
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    CStockInfo* a = Stock(0);
    ASSERT_NE(a, nullptr);
    std::string rootText, childText;
    const bool bMade = EditNew(pMan, [&](StepScript& s, HWND* h) {
        // h is captured by copy because it is a parameter of the outer lambda, which has returned
        // by the time this step runs. The strings are captured by reference: they belong to the
        // test body, which is still waiting in EditNew.
        s.Step("the stored condition below 组合条件", StepScript::Always(), [&, h] {
            HWND hTree = FindTreeIn(*h);
            // A failed ASSERT inside a lambda leaves just that lambda, not the test; the script's
            // next step would then time out and report the failure.
            ASSERT_NE(hTree, nullptr);
            const auto hRoot = reinterpret_cast<HTREEITEM>(::SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            rootText = TreeItemText(hTree, hRoot);
            const auto hChild =
                reinterpret_cast<HTREEITEM>(::SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)hRoot));
            childText = TreeItemText(hTree, hChild);
            // Choosing it in the tree names the alarm after it.
            ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hChild));
        });
        // Selecting the tree item alone must produce the name, 双均线 plus 系统. The notes are asked
        // for while that condition is the chosen one, before any stock has been added.
        s.Step("named after it", StepScript::ControlTextIs(h, IDC_AS_NAME, "双均线系统"), [&, h] {
            Click(*h, IDC_AS_NOTES);
            Click(*h, IDC_AS_ADD);
            host.Alarms().HandStock(*a);
        });
        s.Step("a stock", [&, h] { return RowCount(::GetDlgItem(*h, IDC_AS_STOCKS)) == 1; },
               StepScript::ClickButton(h, IDOK));
    });
    EXPECT_TRUE(bMade);
    EXPECT_EQ(rootText, "组合条件");
    EXPECT_EQ(childText, "双均线");
    ASSERT_EQ(manager.texts.size(), 1u);
    EXPECT_EQ(manager.titles[0], "双均线");
    // rfind with position 0 tests for a prefix. Group 1 gets a heading, then its first line
    // condition is numbered 1.1 on the next line.
    EXPECT_EQ(manager.texts[0].rfind("1.均线组\r\n1.1", 0), 0u) << manager.texts[0];
    // The pointer is tested before use, so a session that made no condition ends as a reported
    // failure rather than a crash.
    if (const CAlarmCondition* c = pMan->Core().GetCondition(0)) {
        EXPECT_EQ(+c->m_nKind, 0);
        ASSERT_NE(+c->m_pUnion, nullptr);
        EXPECT_EQ(std::string(c->m_pUnion->m_strName.Get()), "双均线");
    } else {
        ADD_FAILURE() << "no condition";
    }

    // A line condition's notes: its description without a type name.
    manager.texts.clear();
    manager.titles.clear();
    CExpression* pFormula = AddFormula(2, "MACROSS");
    // The result is ignored on purpose of the check: this session is cancelled, and the notes must
    // appear without a condition being saved or a stock being listed.
    EditNew(pMan, [&](StepScript& s, HWND* h) {
        s.Step("formula and notes", StepScript::Always(), [=, this] {
            ::SendMessageA(*h, 0x468, 0x800000, reinterpret_cast<LPARAM>(pFormula));
            Click(*h, IDC_AS_NOTES);
        });
        s.Step("cancel", StepScript::Always(), StepScript::ClickButton(h, IDCANCEL));
    });
    ASSERT_EQ(manager.texts.size(), 1u);
    EXPECT_EQ(manager.titles[0], "MACROSS");
    EXPECT_EQ(manager.texts[0].rfind("[", 0), 0u) << manager.texts[0];
    EXPECT_NE(manager.texts[0].find("]:MACROSS"), std::string::npos) << manager.texts[0];
}

// Right-clicks a row of the conditions list and gives, while the popup is
// up, whether each command of ids is enabled; empty when no popup came.
std::vector<bool> PopupEnabled(HWND hMan, int nRow, const std::vector<UINT>& ids)
{
    // The popup runs a loop of its own inside the right-click notification, so ClickRow does not
    // return while the menu is up. The script must already be running by then; its step reads the
    // states and closes the menu.
    std::vector<bool> enabled;
    StepScript script("popup");
    HWND hMenuWnd = nullptr;
    script.Step("popup shown", StepScript::PopupMenuShown(&hMenuWnd), [&] {
        // The popup is a window, not a menu handle; MN_GETHMENU asks that window for the menu it
        // displays.
        const HMENU hMenu = reinterpret_cast<HMENU>(::SendMessageA(hMenuWnd, MN_GETHMENU, 0, 0));
        // An id missing from the menu gives a state of -1, with all bits set, so it counts as not
        // enabled.
        for (UINT id : ids)
            enabled.push_back(!(::GetMenuState(hMenu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)));
        ::EndMenu();
    });
    script.Start();
    ClickRow(hMan, IDC_AM_CONDITIONS, nRow, NM_RCLICK);
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Failure();
    return enabled;
}

TEST_F(AlarmWindowTest, PopupFollowsTheRunAndAFailedSaveKeepsTheManagerOpen)
{
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    const HWND hMan = pMan->GetSafeHwnd();
    ::ShowWindow(hMan, SW_SHOWNORMAL);
    // The condition is handed to the core with AddCondition and not deleted here. SetLineCondition
    // comes before m_pLine is used, since it supplies that pointer.
    auto* c = new CAlarmCondition;
    c->m_strName = "均线金叉";
    c->SetLineCondition(new CLineCondition);
    c->m_pLine->m_strFormula.Set("MA");
    c->m_stocks.Add(Stock(0));
    pMan->Core().AddCondition(c);
    // The condition went straight into the core, past the dialog's own commands, so the list is
    // filled again before a row in it is clicked.
    pMan->FillConditionList();

    // The order matters for reading the results: start, stop, modify, new, delete. Stopped, all
    // but stop are enabled; running, stop is the one left, so conditions cannot be edited or
    // removed from the popup during a run.
    const std::vector<UINT> ids = {ID_AM_START_ALARM, ID_AM_STOP_ALARM, ID_AM_MODIFY, ID_AM_NEW, ID_AM_DELETE};
    EXPECT_EQ(PopupEnabled(hMan, 0, ids), (std::vector<bool>{true, false, true, true, true}));
    Click(hMan, IDC_AM_START);
    ASSERT_TRUE(IsAlarmRunning());
    EXPECT_EQ(PopupEnabled(hMan, 0, ids), (std::vector<bool>{false, true, false, false, false}));
    // The one button toggles: the same command that started the run ends it.
    Click(hMan, IDC_AM_START);
    EXPECT_FALSE(IsAlarmRunning());

    // The condition file cannot replace a folder of its name: the manager
    // says so and stays open; once it can, closing hides it.
    const std::string file = m_dir->path() + "\\Setting\\AlarmCondition.dat";
    // A folder with the file's name is a dependable way to make the save fail without touching
    // access rights.
    std::filesystem::create_directory(file);
    boxes.clear();
    ::SendMessageA(hMan, WM_COMMAND, IDCANCEL, 0);
    // Exactly one box, so the failure is reported once per attempt; the count staying at 1 after
    // the second close shows that the retry was silent.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "文件" + file + "保存失败!");
    EXPECT_EQ(boxes[0].caption, "提示...");
    EXPECT_TRUE(::IsWindowVisible(hMan));
    // The folder is empty, so a plain remove is enough, and the name is free for the file.
    std::filesystem::remove(file);
    ::SendMessageA(hMan, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(hMan); }, 3000));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(AlarmWindowTest, RunWithHitsCaptionAndScreenshot)
{
    // Request 0xE00 shows the manager in a loop of its own while it is
    // visible; closing it ends the loop.
    StepScript open("open");
    // The script and this handle are used while OpenAlarmManager is under way, and the close is
    // posted so that the step returns before the window reacts.
    static HWND hShown;
    hShown = nullptr;
    open.Step("shown", StepScript::DialogShown(nullptr, "预警", &hShown), StepScript::PostCommand(&hShown, IDCANCEL));
    open.Start();
    ASSERT_NE(OpenAlarmManager(nullptr), 0);
    // The script may not be through when the request returns, so messages are pumped until it
    // finishes or fails, for at most ten seconds.
    EXPECT_TRUE(PumpUntil([&] { return open.Finished() || open.Failed(); }, 10000));
    open.Stop();
    EXPECT_TRUE(open.Finished()) << open.Failure();
    CDlgAlarmMan* pMan = GetAlarmManDialog();
    ASSERT_NE(pMan, nullptr);
    const HWND hMan = pMan->GetSafeHwnd();
    // Closing hides the manager and does not destroy it: the dialog fetched afterwards has the
    // same window, and it is shown again for the rest of the test.
    EXPECT_EQ(hShown, hMan);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(hMan); }, 3000));
    ::ShowWindow(hMan, SW_SHOWNORMAL);
    const char* names[] = {"均线金叉", "量价齐升", "顶背离"};
    // The layout gives the numbers used below: condition 0 has one stock, condition 1 has two,
    // condition 2 has one and loses its keep-watching flag. That makes 4 stocks, all different.
    for (int i = 0; i < 3; ++i) {
        auto* c = new CAlarmCondition;
        c->m_strName = names[i];
        c->SetLineCondition(new CLineCondition);
        c->m_pLine->m_strFormula.Set(i == 2 ? "MACD" : "MA");
        c->m_stocks.Add(Stock(i));
        if (i == 1)
            c->m_stocks.Add(Stock(3));
        if (i == 2)
            c->m_nFlags &= static_cast<uint16_t>(~ALARM_KEEP_WATCHING);
        pMan->Core().AddCondition(c);
    }
    EXPECT_EQ(Sent(CDC_START_ALARMS), 0u) << "stopped: no task array yet";

    Click(hMan, IDC_AM_START);
    EXPECT_EQ(ItemText(hMan, IDC_AM_START), "关闭预警");
    EXPECT_TRUE(IsAlarmRunning());
    // The host holds the address of the core's own array, not a copy, so what the core does to its
    // tasks shows in the run.
    ASSERT_EQ(host.Alarms().Tasks(), &pMan->Core().m_tasks);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hMan, IDC_AM_SETTINGS)));

    // A pass: every stock hits; the third condition leaves the run.
    host.Alarms().SetCheck([](const CalcRequest&, const CStockInfo&) { return true; });
    host.Alarms().SetHitTime(MakeAlarmHitTime(3, 7, 9, 5));
    // One hit for each stock: 1 + 2 + 1 = 4. In the next pass condition 2 is out and 1 + 2 = 3
    // remain.
    EXPECT_EQ(host.Alarms().RunPass(), 4);
    const std::vector<LRESULT>& answers = host.Alarms().HitAnswers();
    ASSERT_EQ(answers.size(), 4u);
    // The two answers differ by 0x8008: 0xC04E has both bits and 0x4046 neither. The first keeps
    // its task in the run; the last hit of the pass belongs to the third condition.
    EXPECT_EQ(answers[0], 0xC04E);
    EXPECT_EQ(answers[3], 0x4046) << "without keep-watching: out of the run";
    EXPECT_EQ(host.Alarms().RunPass(), 3) << "the task that answered without 0x8000 is out";
    HWND hHits = ::GetDlgItem(hMan, IDC_AM_HITS);
    HWND hConditions = ::GetDlgItem(hMan, IDC_AM_CONDITIONS);
    // 4 hits of the first pass and 3 of the second; hits are added, not merged, even for the same
    // stock and condition.
    ASSERT_EQ(RowCount(hHits), 7);
    EXPECT_EQ(RowImage(hHits, 0), 3) << "new hits red";
    EXPECT_EQ(CellText(hHits, 0, 0), Code(0));
    EXPECT_EQ(CellText(hHits, 0, 1), "均线金叉");
    EXPECT_EQ(CellText(hHits, 0, 2), "03-07 09:05");
    // Condition 0 has a single stock, which hit in both passes.
    EXPECT_EQ(CellText(hConditions, 0, 3), "2");
    EXPECT_EQ(CellText(hConditions, 0, 4), "预警中...");
    EXPECT_EQ(CellText(hConditions, 2, 4), "预警停止");
    const CAlarmHit* pHit = pMan->Core().GetHit(0);
    EXPECT_EQ(pHit->m_values.GetSize(), 3) << "the 5-, 10- and 20-day averages";

    // The caption counts the first task's passes.
    EXPECT_TRUE(PumpUntil([&] { return WindowText(hMan) == "预警管理 - 共进行2次计算"; }, 5000)) << WindowText(hMan);
    // Two hits seen already: their lights are green.
    pMan->Core().GetHit(0)->m_nFlags = 0;
    // Two of the seven hits now count as seen, leaving five unseen, so the picture contains both
    // colours. The list has to be filled again, as changing the flag alone does not touch its
    // rows.
    pMan->Core().GetHit(1)->m_nFlags = 0;
    pMan->FillHitList(FALSE);
    harness::Image image;
    ::RedrawWindow(hMan, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    // The redraw just above paints at once, children and frame included; without it the capture
    // could still show the old lights.
    ASSERT_TRUE(harness::CaptureWindow(hMan, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("alarm-manager.png")));
    // Counting exact colour values with low minimums checks that the lights are drawn without
    // fixing their place or size.
    EXPECT_GT(image.Count(RGB(230, 0, 0)), 100u) << "red lights";
    EXPECT_GT(image.Count(RGB(0, 176, 0)), 40u) << "green lights";

    // The hit's stock to the host.
    const size_t nDrags = host.Log().Find("Compile Drag Data").size();
    // The double click works on the second row and must lead to exactly one more drag request.
    ClickRow(hMan, IDC_AM_HITS, 1, NM_DBLCLK);
    ASSERT_EQ(host.Log().Find("Compile Drag Data").size(), nDrags + 1);

    // Hidden and shown: every hit seen; the run goes on.
    Click(hMan, IDCANCEL);
    EXPECT_FALSE(::IsWindowVisible(hMan));
    // One entry for the close in the opening script and one for this close. The run has not been
    // stopped in between, so both come from closing.
    EXPECT_EQ(SentParams(CDC_STOP_ALARMS), (std::vector<uint32_t>{1, 1})) << "each close tells the host";
    EXPECT_TRUE(std::filesystem::exists(m_dir->path() + "\\Setting\\AlarmCondition.dat"));
    ::ShowWindow(hMan, SW_SHOWNORMAL);
    // The last row was unseen before, red with image 3; hiding the window has marked it as seen,
    // so image 2 comes with the next showing.
    EXPECT_EQ(RowImage(hHits, 6), 2) << "seen: green";
    EXPECT_EQ(ItemText(hMan, IDC_AM_START), "关闭预警");

    // A change while running is bracketed.
    const size_t n25 = Sent(CDC_START_ALARMS);
    // The command works on the current condition, which is set directly here instead of by a click
    // on the list.
    pMan->Core().m_nCurrentCondition = 0;
    ::SendMessageA(hMan, WM_COMMAND, ID_AM_MASK_CURRENT, 0);
    EXPECT_EQ(Sent(CDC_START_ALARMS), n25 + 1);
    // After the change the host has been given the same array again, so it works on tasks that
    // match the conditions.
    EXPECT_EQ(host.Alarms().Tasks(), &pMan->Core().m_tasks);

    // Hits deleted, one and then all.
    ClickRow(hMan, IDC_AM_HITS, 0);
    // The button becomes usable through the selection of a hit; one click removes that one row, 7
    // to 6.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hMan, IDC_AM_DELETE_HIT)));
    Click(hMan, IDC_AM_DELETE_HIT);
    EXPECT_EQ(RowCount(hHits), 6);
    ::SendMessageA(hMan, WM_COMMAND, ID_AM_DELETE_ALL_HITS, 0);
    EXPECT_EQ(RowCount(hHits), 0);
    EXPECT_EQ(CellText(hConditions, 0, 3), "2") << "counts only grow";

    // Stopped: 26 and 29 with 0.
    Click(hMan, IDC_AM_START);
    EXPECT_EQ(ItemText(hMan, IDC_AM_START), "启动预警");
    EXPECT_FALSE(IsAlarmRunning());
    EXPECT_FALSE(host.Alarms().IsRunning());
    // The history holds earlier requests too; the last one is the stop and carries 0.
    EXPECT_EQ(SentParams(CDC_END_ALARM_RUN).back(), 0u);
}

// Covers the exit without a prior stop: the host must be released before the manager's data goes
// away.
TEST_F(AlarmWindowTest, DestroyedWhileRunningEndsTheHostsRun)
{
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    auto* c = new CAlarmCondition;
    c->m_strName = "x";
    c->m_stocks.Add(Stock(0));
    pMan->Core().AddCondition(c);
    Click(pMan->GetSafeHwnd(), IDC_AM_START);
    ASSERT_TRUE(host.Alarms().IsRunning());
    DestroyAlarmManager();
    EXPECT_EQ(GetAlarmManDialog(), nullptr);
    EXPECT_FALSE(host.Alarms().IsRunning());
    // The array belonged to the destroyed core, so a host that kept its address would read freed
    // memory in the next pass.
    EXPECT_EQ(host.Alarms().Tasks(), nullptr);
    EXPECT_FALSE(IsAlarmRunning());
    EXPECT_TRUE(std::filesystem::exists(m_dir->path() + "\\Setting\\AlarmInfo.dat"));
}

// Two rounds with one stock: first it is added and the run started, then the same choice is
// refused and the dialog is left through 新建. The second round depends on the stock stored by the
// first.
TEST_F(AlarmWindowTest, AddStockDialog)
{
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    auto* plain = new CAlarmCondition;
    plain->m_strName = "plain";
    plain->m_nFlags = 0x004E;  // masked
    pMan->Core().AddCondition(plain);
    auto* block = new CAlarmCondition;
    block->m_strName = "block";
    // With a block's name its stocks come from the block, so a single stock cannot be added and
    // the dialog must not offer it.
    block->m_strBlockName = "样例板块";
    pMan->Core().AddCondition(block);

    // No current stock: "没有加入！".
    EXPECT_EQ(OpenAddStockToAlarm(nullptr), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "没有加入！");
    EXPECT_EQ(boxes[0].caption, "提示");

    CStockInfo* s = Stock(0);
    host.Alarms().SetCurrentStock(s);
    // The name field is read with its size as the limit, as a full field need not end in a
    // terminator.
    const std::string name(s->name, strnlen(s->name, sizeof s->name));
    const std::string caption = "将股票" + name + "(" + Code(0) + ")加入预警";
    StepScript script("add");
    static HWND hAdd;
    hAdd = nullptr;
    // The dialog is found by its full caption, which contains the stock's name and code, so
    // finding it also proves that the caption is right.
    script.Step("shown", [&] { return (hAdd = ::FindWindowA(nullptr, caption.c_str())) != nullptr; }, [&] {
        HWND hList = ::GetDlgItem(hAdd, IDC_AD_LIST);
        EXPECT_EQ(RowCount(hList), 1) << "block alarms are left out";
        EXPECT_EQ(CellText(hList, 0, 0), "plain");
        // OK depends on a chosen row: disabled when the dialog opens, enabled after the click.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hAdd, IDOK)));
        ClickRow(hAdd, IDC_AD_LIST, 0);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hAdd, IDOK)));
        ::CheckDlgButton(hAdd, IDC_AD_START_TOO, BST_CHECKED);
        ::PostMessageA(hAdd, WM_COMMAND, IDOK, 0);
    });
    script.Start();
    OpenAddStockToAlarm(nullptr);
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Failure();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "成功加入，并且启动了预警系统!");
    EXPECT_EQ(pMan->Core().GetCondition(0)->GetStockCount(), 1);
    // The pointers are equal: the condition refers to the host's record of the stock and keeps no
    // copy.
    EXPECT_EQ(pMan->Core().GetCondition(0)->GetStockAt(0), s);
    EXPECT_TRUE(IsAlarmRunning());
    // The condition was set up masked; asking to start the system along with the addition has to
    // activate it, or it would sit idle in the run.
    EXPECT_EQ(+pMan->Core().GetCondition(0)->m_nFlags & ALARM_ACTIVATED, ALARM_ACTIVATED) << "the chosen one activated";
    EXPECT_EQ(host.Alarms().Tasks(), &pMan->Core().m_tasks);
    EXPECT_EQ(ItemText(pMan->GetSafeHwnd(), IDC_AM_START), "关闭预警");

    // The same stock again: the dialog stays open with the message.
    StepScript again("again");
    hAdd = nullptr;
    again.Step("shown", [&] { return (hAdd = ::FindWindowA(nullptr, caption.c_str())) != nullptr; }, [&] {
        ClickRow(hAdd, IDC_AD_LIST, 0);
        ::PostMessageA(hAdd, WM_COMMAND, IDOK, 0);
    });
    // boxes is cleared before this script starts, so a box here can come only from the refused
    // addition. The dialog must still be visible at that point, since the next command goes to it.
    again.Step("still open", [&] { return !boxes.empty() && ::IsWindowVisible(hAdd); }, [&] {
        ::PostMessageA(hAdd, WM_COMMAND, IDC_AD_NEW, 0);
    });
    // 新建: the editor with the stock listed and highlighted.
    static HWND hEditor;
    hEditor = nullptr;
    // The editor belongs to the manager's window, not to the add dialog, so it is looked for under
    // the manager.
    again.Step("editor", StepScript::DialogShown(pMan->GetSafeHwnd(), "预警条件设定", &hEditor), [&] {
        HWND hStocks = ::GetDlgItem(hEditor, IDC_AS_STOCKS);
        EXPECT_EQ(RowCount(hStocks), 1);
        EXPECT_EQ(CellText(hStocks, 0, 0), Code(0));
        // Image 3 marks the highlighted row, here the stock the editor was opened with.
        EXPECT_EQ(RowImage(hStocks, 0), 3);
        ::PostMessageA(hEditor, WM_COMMAND, IDCANCEL, 0);
    });
    boxes.clear();
    again.Start();
    OpenAddStockToAlarm(nullptr);
    // The manager's editor runs from the dialog's request: pump until done.
    EXPECT_TRUE(PumpUntil([&] { return again.Finished() || again.Failed(); }, 10000));
    again.Stop();
    EXPECT_TRUE(again.Finished()) << again.Failure();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "所选择的预警已包含股票" + Code(0) + ",请重新选择预警!");
    EXPECT_EQ(pMan->Core().GetConditionCount(), 2) << "the new condition was cancelled";
}

// Adds a list of hits built by hand, so the analysis dialog can be tested without a run. The
// fixture owns the hits and the dialog works on a pointer to the list.
class AlarmAnalysisWindowTest : public AlarmWindowTest {
protected:
    // Copies exactly six bytes, so code must have at least six characters; a terminator is not
    // copied. The returned hit stays owned by the fixture.
    CAlarmHit* Add(const char* code, const char* name, int32_t time, std::vector<double> values)
    {
        auto* p = new CAlarmHit;
        std::memcpy(p->m_stock.code, code, 6);
        p->m_strConditionName = name;
        p->m_nTime = time;
        // A line break in the description, to see what the list makes of it: one row of text, "a
        // ;b".
        p->m_strDescription = "a\r\nb";
        for (double v : values)
            p->m_values.Add(v);
        hits.Add(p);
        return p;
    }
    void TearDown() override
    {
        // The array holds untyped pointers; the cast back is needed for the destructor to run. The
        // list is freed before the base class takes down the host and the folder.
        for (INT_PTR i = 0; i < hits.GetSize(); ++i)
            delete static_cast<CAlarmHit*>(hits.GetAt(i));
        AlarmWindowTest::TearDown();
    }
    // Answers the file dialog as if the user had typed the path that came with context and pressed
    // OK.
    static int OnFile(OPENFILENAMEA& ofn, BOOL, void* context)
    {
        const std::string& path = *static_cast<std::string*>(context);
        std::strncpy(ofn.lpstrFile, path.c_str(), ofn.nMaxFile - 1);
        return IDOK;
    }
    CPtrArray hits;
};

TEST_F(AlarmAnalysisWindowTest, FiltersAndExport)
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // Hit times carry month, day, hour and minute but no year, so a hit of today is built from the
    // local date.
    const int32_t today = MakeAlarmHitTime(now.wMonth, now.wDay, 10, 0);
    Add("600000", "MA", today, {1, 2, 3});
    Add("000001", "MA5", today, {4});
    // This date is never today: outside January it is the first of January, and in January it is
    // the first of December.
    Add("600000", "MA5", MakeAlarmHitTime(now.wMonth == 1 ? 12 : 1, 1, 9, 0), {});
    const std::string path = m_dir->path() + "\\out.txt";
    // The responder takes an untyped, non-const pointer, hence the cast; OnFile only reads the
    // string.
    AfxSetFileDialogResponder(&OnFile, const_cast<std::string*>(&path));

    StepScript script("analysis");
    static HWND hDlg;
    hDlg = nullptr;
    script.Step("shown", StepScript::DialogShown(host.GetWindow(), "预警分析", &hDlg), [&] {
        HWND hList = ::GetDlgItem(hDlg, IDC_AA_HITS);
        // Opened with MA5, the dialog leaves out the first hit, whose condition is MA: the names
        // are compared whole, not by their beginning.
        EXPECT_EQ(RowCount(hList), 2) << "the opener's condition filters the first list";
        HWND hCondition = ::GetDlgItem(hDlg, IDC_AA_CONDITION);
        EXPECT_EQ(::SendMessageA(hCondition, CB_GETCOUNT, 0, 0), 3) << "MA and MA5 both offered";
        EXPECT_EQ(WindowText(hCondition), "MA5");
        // The remaining hit of 000001 comes first; its single value 4 is shown with two decimals.
        EXPECT_EQ(CellText(hList, 0, 3), "4.00");
        EXPECT_EQ(CellText(hList, 0, 6), "a ;b");
        // The stock choice lists without date limits.
        HWND hStock = ::GetDlgItem(hDlg, IDC_AA_STOCK);
        // Searching from -1 covers the whole combo box, and the exact search does not accept an
        // entry that merely begins with the code.
        const LRESULT n = ::SendMessageA(hStock, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>("600000"));
        ::SendMessageA(hStock, CB_SETCURSEL, n, 0);
        ::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_AA_STOCK, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hStock));
        // MA5 and 600000 together leave the third hit, although it is not of today.
        EXPECT_EQ(RowCount(hList), 1);
        // A date close-up limits to the stored range: today only.
        NMHDR closeUp = {::GetDlgItem(hDlg, IDC_AA_BEGIN), IDC_AA_BEGIN, DTN_CLOSEUP};
        ::SendMessageA(hDlg, WM_NOTIFY, IDC_AA_BEGIN, reinterpret_cast<LPARAM>(&closeUp));
        EXPECT_EQ(RowCount(hList), 0) << "the MA5 hit of 600000 is not of today";
        const LRESULT all = ::SendMessageA(hStock, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>("所有股票"));
        ::SendMessageA(hStock, CB_SETCURSEL, all, 0);
        ::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_AA_STOCK, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hStock));
        // Choosing all stocks lifts the date limit again: both MA5 hits are listed, and this is
        // the state that is exported.
        EXPECT_EQ(RowCount(hList), 2);
        ::PostMessageA(hDlg, WM_COMMAND, IDC_AA_EXPORT, 0);
    });
    // The dialog is closed only after the file exists; the command is posted, so the step is over
    // before the dialog goes.
    script.Step("exported", [&] { return std::filesystem::exists(path); }, StepScript::PostCommand(&hDlg, IDCANCEL));
    script.Start();
    CString text("MA5");
    CDlgAlarmAnalysis dlg(&hits, host.GetWindow(), text);
    dlg.DoModal();
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Failure();
    // Opened in binary mode so that line ends are compared as written, without translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const CString header = AlarmExportHeader();
    const CString line1 = AlarmExportLine(*static_cast<CAlarmHit*>(hits[1]));
    const CString line2 = AlarmExportLine(*static_cast<CAlarmHit*>(hits[2]));
    // The file must hold the header and the second and third hits in list order, with nothing for
    // the hit that was filtered out.
    EXPECT_EQ(content.str(), std::string(header) + std::string(line1) + std::string(line2));
}

// The period is a single setting reached in two ways: the manager's dialog also changes the
// conditions' sounds and the flags, while the editor's 高级 leaves those two boxes disabled.
TEST_F(AlarmWindowTest, SettingsFromTheManagerAndFromAdvanced)
{
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    const HWND hMan = pMan->GetSafeHwnd();
    for (const char* name : {"a", "b"}) {
        auto* c = new CAlarmCondition;
        c->m_strName = name;
        pMan->Core().AddCondition(c);
    }
    // Without a chosen condition: the message.
    ClickRow(hMan, IDC_AM_CONDITIONS, -1);
    // The row click with -1 has removed the selection, so the settings must answer with a message
    // instead of opening.
    Click(hMan, IDC_AM_SETTINGS);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请先选择一个预警条件!");

    ClickRow(hMan, IDC_AM_CONDITIONS, 1);
    StepScript script("settings");
    static HWND hSet;
    hSet = nullptr;
    script.Step("shown", StepScript::DialogShown(hMan, "预警设置", &hSet), [&] {
        EXPECT_EQ(ItemText(hSet, IDC_AP_PERIOD), "5");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hSet, IDC_AP_SHARE)));
        // The spin wraps at a day.
        ::SetDlgItemTextA(hSet, IDC_AP_PERIOD, "86400");
        // The spin's request is imitated with a notification; a positive delta lowers the period.
        // The edit says 86400, but the step starts from the stored 5, so 5 - 1 = 4.
        NMUPDOWN up = {};
        up.hdr = {::GetDlgItem(hSet, IDC_AP_SPIN), IDC_AP_SPIN, UDN_DELTAPOS};
        up.iDelta = 1;
        ::SendMessageA(hSet, WM_NOTIFY, IDC_AP_SPIN, reinterpret_cast<LPARAM>(&up));
        EXPECT_EQ(ItemText(hSet, IDC_AP_PERIOD), "4") << "the spin works on the stored period";
        ::SetDlgItemTextA(hSet, IDC_AP_PERIOD, "0");
        // Sent, not posted, so the refusal has already happened when the next lines look at the
        // dialog and the focus, which must be back on the period.
        Click(hSet, IDOK);
        EXPECT_TRUE(::IsWindow(hSet)) << "a period of 0 is refused";
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(hSet, IDC_AP_PERIOD));
        ::SetDlgItemTextA(hSet, IDC_AP_PERIOD, "30");
        ::SetDlgItemTextA(hSet, IDC_AP_SOUND, "C:\\sounds\\ding.wav");
        ::CheckDlgButton(hSet, IDC_AP_SHARE, BST_CHECKED);
        ::CheckDlgButton(hSet, IDC_AP_KEEP, BST_UNCHECKED);
        ::PostMessageA(hSet, WM_COMMAND, IDOK, 0);
    });
    script.Start();
    Click(hMan, IDC_AM_SETTINGS);
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Failure();
    ASSERT_GE(boxes.size(), 2u);
    // Entry 0 is the message about the missing selection, entry 1 the refused period of 0.
    EXPECT_EQ(boxes[1].text, "预警计算周期应为1至86400秒!");
    EXPECT_EQ(GetAlarmPeriod(), 30);
    // Compared as a whole: the sharing flag is set and the unchecked box has left no other bit
    // behind.
    EXPECT_EQ(pMan->Core().m_nManagerFlags, ALARM_SHARE_SOUND);
    // Only row 1 was chosen, yet with sharing on both conditions get the sound, and both tasks the
    // new period of 30.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(std::string(pMan->Core().GetCondition(i)->GetSoundFile()), "C:\\sounds\\ding.wav");
        EXPECT_EQ(pMan->Core().GetTask(i)->m_nPeriod, 30);
    }

    // 高级 in the editor: the record alone, the two boxes disabled; its OK
    // stays even when the editor is cancelled.
    StepScript advanced("advanced");
    static HWND hEditor;
    hEditor = nullptr;
    hSet = nullptr;
    // The settings dialog opened from the editor is modal. Posting the command lets this step end,
    // so that the script can go on to the next one inside that dialog's loop.
    advanced.Step("editor", StepScript::DialogShown(hMan, "预警条件设定", &hEditor),
                  StepScript::PostCommand(&hEditor, IDC_AS_ADVANCED));
    advanced.Step("settings", [&] { return (hSet = ::FindWindowA(nullptr, "预警设置")) != nullptr; }, [&] {
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hSet, IDC_AP_SHARE)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hSet, IDC_AP_KEEP)));
        ::SetDlgItemTextA(hSet, IDC_AP_PERIOD, "60");
        ::PostMessageA(hSet, WM_COMMAND, IDOK, 0);
    });
    // Waits until the settings are closed before cancelling the editor beneath them, so the period
    // of 60 has been accepted by then.
    advanced.Step("closed", [&] { return !::IsWindow(hSet); }, StepScript::PostCommand(&hEditor, IDCANCEL));
    advanced.Start();
    pMan->NewCondition(nullptr);
    advanced.Stop();
    EXPECT_TRUE(advanced.Finished()) << advanced.Failure();
    EXPECT_EQ(GetAlarmPeriod(), 60);
    EXPECT_EQ(pMan->Core().GetConditionCount(), 2);
}

// Key messages are posted, not sent: a sent message goes straight to the control and would skip
// the message loop, where the choice between host and dialog is made.
TEST_F(AlarmWindowTest, KeysGoToTheHostsStockSearchOutsideTheNameAndPanel)
{
    CDlgAlarmMan* pMan = MakeAlarmManager(nullptr);
    ASSERT_NE(pMan, nullptr);
    StepScript script("keys");
    static HWND hEditor;
    hEditor = nullptr;
    // Static like the handle, and taken when the editor is up, so requests sent while it was
    // opening are not counted.
    static size_t nBefore;
    script.Step("editor", StepScript::DialogShown(pMan->GetSafeHwnd(), "预警条件设定", &hEditor), [&] {
        nBefore = Sent(CDC_KEY_TO_HOST);
        // A digit with the stock list focused goes to the host, which takes it.
        ::SetFocus(::GetDlgItem(hEditor, IDC_AS_STOCKS));
        ::PostMessageA(::GetDlgItem(hEditor, IDC_AS_STOCKS), WM_CHAR, '6', 0);
    });
    // One more request than before: the digit was offered to the host once.
    script.Step("handed", [&] { return Sent(CDC_KEY_TO_HOST) == nBefore + 1; }, [&] {
        const std::vector<HostRequest> keys = host.Log().Find("Compile Data", CDC_KEY_TO_HOST);
        EXPECT_EQ(keys.back().answer, 1u) << "a digit: taken";
        // Typed into the name edit, a key stays with the dialog.
        ::SetFocus(::GetDlgItem(hEditor, IDC_AS_NAME));
        ::PostMessageA(::GetDlgItem(hEditor, IDC_AS_NAME), WM_CHAR, 'A', 0);
    });
    // Text in the edit proves that the key arrived there; the count at nBefore + 1 proves that the
    // host was not asked.
    script.Step("typed", [&] { return ItemText(hEditor, IDC_AS_NAME) == "A"; }, [&] {
        EXPECT_EQ(Sent(CDC_KEY_TO_HOST), nBefore + 1);
        // Tab with the stock list focused is offered and left to the dialog.
        ::SetFocus(::GetDlgItem(hEditor, IDC_AS_STOCKS));
        ::PostMessageA(::GetDlgItem(hEditor, IDC_AS_STOCKS), WM_KEYDOWN, VK_TAB, 0);
    });
    // An answer of 0 means the host declined the key, so it remains for the dialog's own tab
    // handling. Asked and taken are therefore separate: the digit was answered with 1, Tab with 0.
    script.Step("tab", [&] { return Sent(CDC_KEY_TO_HOST) == nBefore + 2; }, [&] {
        EXPECT_EQ(host.Log().Find("Compile Data", CDC_KEY_TO_HOST).back().answer, 0u);
        ::PostMessageA(hEditor, WM_COMMAND, IDCANCEL, 0);
    });
    script.Start();
    pMan->NewCondition(nullptr);
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Failure();
}

}  // namespace
