// What the user does to a formula tree window: the right-click menus of every
// mode (ended from a timer), deleting into the recycle bin and for good with
// the questions' texts, renaming in place, dragging onto groups, out to the
// host and cancelled, the drag loop's ends, Space in the check-box tree and
// the OLE drop target.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formula/Condition.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaManagerCore.h"
#include "manager/win/FormulaTree.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"
#include "tests/harness/StepScript.h"
#include "tests/manager/win/TreeWindowTestSupport.h"

namespace {

// Drives formula tree windows through posted mouse input, sent keys and commands, and checks the
// items, the shared formula map and what reached the owner or the host. Questions go to callbacks
// that record them and answer at once, so no test waits for a user. SetUp builds the page most
// tests start from: MA in group G, KDJ in H, BOLL directly under the root and OLD in the recycle
// bin. Menus and drags run message loops of their own, so their input is queued before those loops
// start.
struct AskedBox {
    std::string text;
    std::string caption;
    UINT type;
};

struct BoxAnswers {
    // Yes unless a test changes it, so a delete goes through by default. The answer holds for all
    // later boxes until it is set again.
    int answer = IDYES;
    std::vector<AskedBox> asked;
};

// pContext is the BoxAnswers registered along with this function. A null text or caption is stored
// as "", since a std::string cannot be made from a null pointer.
int AnswerBox(HWND, LPCSTR text, LPCSTR caption, UINT type, void* pContext)
{
    auto* p = static_cast<BoxAnswers*>(pContext);
    p->asked.push_back({text ? text : "", caption ? caption : "", type});
    return p->answer;
}

int g_passwordPrompts = 0;
bool g_passwordGiven = false;
// Counts every question, then refuses unless a test has set g_passwordGiven. The callback gets no
// context pointer, so both values are globals that SetUp resets.
bool RefusingPrompt(LPCSTR, CExpression*)
{
    ++g_passwordPrompts;
    return g_passwordGiven;
}

std::string g_enteredName;
// rName goes both ways: it arrives with the proposed name and leaves with the entered one. An
// empty g_enteredName plays a cancelled prompt and gives false.
bool NamePrompt(LPCSTR caption, LPCSTR prompt, CString& rName)
{
    EXPECT_STREQ(caption, "新建公式组");
    EXPECT_STREQ(prompt, "请输入公式组名");
    EXPECT_EQ(rName, CString("新组"));
    rName = g_enteredName.c_str();
    return !g_enteredName.empty();
}

// What a drag hands the host.
struct HandOver {
    WPARAM kind;
    LPARAM lParam;
    std::string text;
};

class TreeCommandWindowTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        TreeWindowTest::SetUp();
        ASSERT_TRUE(m_owner.CreateChild(host.Handle(), RECT{0, 0, 420, 320}));
        m_owner.Watch(WM_TREE_ITEM_CHOSEN);
        m_owner.Watch(WM_COMMAND);
        m_pMA = Add("MA", 1, "均线", 16 | kFormulaCommon);
        m_pKDJ = Add("KDJ", 1, "", 16);
        m_pBOLL = Add("BOLL", 1, "布林", 16 | kFormulaProtectedSource);
        m_pOld = Add("OLD", 16, "", 16);  // only in the bin
        m_tree = MakeTree(kTreeModeManager, kRootIndicator);
        m_tree->Reload(kRootIndicator, 1);
        const HTREEITEM hRoot = m_tree->FindRootItem("");
        m_tree->AddGroup("G");
        m_tree->AddGroup("H");
        // Reload puts the formulas directly under the root, so the groups are made empty and
        // filled by moving. BOLL is left where it is.
        m_tree->MoveFormulaToGroup(m_tree->FindFormulaByName("MA", hRoot), Group("G"), nullptr);
        m_tree->MoveFormulaToGroup(m_tree->FindFormulaByName("KDJ", hRoot), Group("H"), nullptr);
        m_tree->InsertFormula(kRootRecycle, 16, "", m_pOld, m_tree->FindRootItem(kRootRecycle), 0);
        // Menus and drags aim at an item's rectangle, and an item under a collapsed parent has
        // none.
        m_tree->ExpandAll();
        SetHostMainWindow(host.Handle());
        // The id of the registered message is kept, as HandOvers() later asks the host for what
        // arrived under it.
        m_dragId = host.AnswerRegistered("Compile Drag Data", 0);
        AfxSetMessageBoxResponder(&AnswerBox, &m_boxes);
        SetFormulaPasswordPrompt(&RefusingPrompt);
        g_passwordPrompts = 0;
        g_passwordGiven = false;
    }
    void TearDown() override
    {
        // The responder holds the address of m_boxes, a member of this fixture, so it has to be
        // removed before the fixture goes. The same end of each test clears the prompts and the
        // host window for the next one.
        AfxSetMessageBoxResponder(nullptr, nullptr);
        SetFormulaPasswordPrompt(nullptr);
        SetTreeNamePrompt(nullptr);
        SetHostMainWindow(nullptr);
        for (auto& tree : m_trees) {
            // Some tests destroy a tree themselves. Its object stays in m_trees with a null handle
            // and is only freed here.
            if (tree->GetSafeHwnd())
                tree->DestroyWindow();
        }
        m_trees.clear();
        m_owner.DestroyWindow();
        TreeWindowTest::TearDown();
    }

    CFormulaTree* MakeTree(int mode, LPCSTR name, DWORD extraStyle = 0)
    {
        auto tree = std::make_unique<CFormulaTree>(name);
        const bool bMade = tree->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                                            TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS | extraStyle,
                                        RECT{0, 0, 300, 300}, &m_owner, 1001);
        EXPECT_TRUE(bMade);
        // Mode 0 means that the constructor's own mode stays; the check-box test relies on this
        // and asserts kTreeModeCheck.
        if (mode)
            tree->m_mode = mode;
        tree->m_owner = &m_owner;
        m_trees.push_back(std::move(tree));
        // The pointer stays valid when more trees are added: the vector moves its unique_ptrs, not
        // the trees.
        return m_trees.back().get();
    }
    HTREEITEM Group(LPCSTR name) { return m_tree->FindGroup(name, FALSE, nullptr); }
    // A null group searches from the page's first root, as for BOLL. Both helpers look in m_tree
    // only and look afresh on each call, which matters because a move gives a formula a new item
    // handle.
    HTREEITEM Formula(LPCSTR group, LPCSTR name)
    {
        return m_tree->FindFormulaByName(name, group ? Group(group) : m_tree->FindRootItem(""));
    }
    static POINT Centre(CFormulaTree* tree, HTREEITEM h)
    {
        RECT rc = {};
        // TRUE asks for the rectangle of the text alone, so the point lies on the label and not on
        // the empty part of the row.
        tree->GetItemRect(h, &rc, TRUE);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    std::string Dump(CFormulaTree* tree, HTREEITEM h = nullptr, int depth = 0)
    {
        std::string out;
        for (h = h ? h : tree->GetRootItem(); h; h = tree->GetNextSiblingItem(h)) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + tree->GetItemText(h).GetString() + "\n";
            // The check for a child is needed: a null item means "start at the first root", so
            // calling on without a child would never end.
            if (HTREEITEM c = tree->GetChildItem(h))
                out += Dump(tree, c, depth + 1);
        }
        return out;
    }
    static CValue* Lookup(LPCSTR key)
    {
        // Keys of type-1 formulas are "1" and the name, as in "1MA". A missing key gives null.
        CObject* p = nullptr;
        return GetHostExprMap()->Lookup(key, p) ? static_cast<CValue*>(p) : nullptr;
    }

    // Right-clicks the item and gives the popup's entries ("-" for a
    // separator, "*" after a checked one); the menu is ended from a timer.
    // No popup at all gives "none".
    std::string MenuOf(CFormulaTree* tree, HTREEITEM h)
    {
        std::string entries = "none";
        harness::StepScript script("menu");
        HWND hMenuWnd = nullptr;
        script.Step("popup shown", harness::StepScript::PopupMenuShown(&hMenuWnd),
                    [&]() {
                        // Reached only when a popup is up, so "none" is left as the result exactly
                        // when no menu appeared.
                        entries.clear();
                        const HMENU hMenu = reinterpret_cast<HMENU>(::SendMessageA(hMenuWnd, MN_GETHMENU, 0, 0));
                        for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
                            char text[64] = {};
                            // A separator has the id 0, so no entry with a text may use that id
                            // here.
                            if (::GetMenuItemID(hMenu, i) == 0) {
                                entries += "-|";
                                continue;
                            }
                            ::GetMenuStringA(hMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                            entries += text;
                            if (::GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                                entries += "*";
                            entries += "|";
                        }
                        ::EndMenu();
                    },
                    1500);
        script.Start();
        const POINT pt = Centre(tree, h);
        // Posted, not sent: the tree control waits inside its button-down handling for a release
        // or a move, so the release must already be in the queue.
        tree->PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
        tree->PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        MSG msg;
        // The menu's own loop runs inside one of these dispatches, and the script's step ends it
        // from there. Without a popup the script fails in the end, which also ends this loop.
        while (!script.Finished() && !script.Failed() && ::GetMessageA(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageA(&msg);
        script.Stop();
        DrainMessages();
        return entries;
    }

    // Drags the item along the client points (left button held), then lets
    // go at the last one, or presses Escape instead.
    void Drag(CFormulaTree* tree, HTREEITEM h, const std::vector<POINT>& path, bool bEscape = false)
    {
        const POINT start = Centre(tree, h);
        // The whole gesture is queued before anything is dispatched, because the loop that follows
        // the drag takes its moves and the release from the queue. The first move far enough away
        // starts the drag and later ones belong to it, so callers give the target twice.
        tree->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
        for (const POINT& pt : path)
            tree->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        if (bEscape)
            tree->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        else
            tree->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(path.back().x, path.back().y));
        DrainMessages();
    }
    std::vector<HandOver> HandOvers()
    {
        std::vector<HandOver> out;
        // In order of arrival. Answers given by a test do not remove entries; only host.Clear()
        // starts afresh.
        for (const auto& m : host.Received(m_dragId))
            out.push_back({m.wParam, m.lParam, m.payload});
        return out;
    }

    ctltest::CRecordingWnd m_owner;
    std::vector<std::unique_ptr<CFormulaTree>> m_trees;
    CFormulaTree* m_tree = nullptr;
    CExpValue* m_pMA = nullptr;
    CExpValue* m_pKDJ = nullptr;
    CExpValue* m_pBOLL = nullptr;
    CExpValue* m_pOld = nullptr;
    UINT m_dragId = 0;
    BoxAnswers m_boxes;
};

TEST_F(TreeCommandWindowTest, RightClickMenusOfAManagerPage)
{
    // The "*" comes from kFormulaCommon, which MA has and BOLL lacks; apart from it both menus are
    // the same.
    EXPECT_EQ(MenuOf(m_tree, Formula("G", "MA")), "展开|折叠|-|新建公式|修改公式|-|删除公式|-|常用指标*|");
    EXPECT_EQ(MenuOf(m_tree, Formula(nullptr, "BOLL")), "展开|折叠|-|新建公式|修改公式|-|删除公式|-|常用指标|");
    EXPECT_EQ(m_tree->GetSelectedItem(), Formula(nullptr, "BOLL"));  // the right click selects
    const HTREEITEM hBin = m_tree->FindRootItem(kRootRecycle);
    EXPECT_EQ(MenuOf(m_tree, m_tree->GetChildItem(hBin)), "删除公式|");
    EXPECT_EQ(MenuOf(m_tree, Group("G")), "展开|折叠|-|新建公式|删除公式组|");
    EXPECT_EQ(MenuOf(m_tree, m_tree->FindRootItem("")), "新建公式组|展开|折叠|");
    EXPECT_EQ(MenuOf(m_tree, hBin), "展开|折叠|");
}

TEST_F(TreeCommandWindowTest, RightClickMenusOfTheOtherModes)
{
    CFormulaTree* tab = MakeTree(kTreeModeTab, "");
    tab->CopyItemsFrom(m_tree, 0, 0);
    const HTREEITEM hUnion = tab->InsertItem(kRootUnion, 27, 27);
    const HTREEITEM hCondition = tab->InsertItem("C1", 9, 9, hUnion);
    // The menu entry for deleting a combination needs the condition object behind the item. The
    // object is handed to the tree through the item data and is not deleted here.
    tab->SetItemData(hCondition, reinterpret_cast<DWORD_PTR>(new CUnionCondition));
    tab->ExpandAll();
    EXPECT_EQ(MenuOf(tab, hCondition), "展开|折叠|删除组合|");
    EXPECT_EQ(MenuOf(tab, tab->FindRootItem(kRootIndicator)), "展开|折叠|");
    EXPECT_EQ(MenuOf(tab, tab->FindFormulaByName("BOLL", tab->FindRootItem(kRootIndicator))), "none");
    // 删除组合 frees the combined condition and its item.
    tab->SelectItem(hCondition);
    // Sent directly, since MenuOf only reads a menu and ends it without choosing.
    tab->SendMessage(WM_COMMAND, kCmdDeleteUnion, 0);
    EXPECT_EQ(tab->GetChildItem(hUnion), nullptr);
    tab->DestroyWindow();

    CFormulaTree* hostTree = MakeTree(kTreeModeHost, "");
    hostTree->CopyItemsFrom(m_tree, kCopyFromPage, 0);
    hostTree->ExpandAll();
    EXPECT_EQ(MenuOf(hostTree, hostTree->FindRootItem(kRootIndicator)), "展开|折叠|");
    hostTree->DestroyWindow();

    // These two modes show no menu even on a root, where the other modes offer at least expanding
    // and collapsing.
    for (int mode : {kTreeModeFunctions, kTreeModeFormulas}) {
        CFormulaTree* popup = MakeTree(mode, "");
        popup->CopyItemsFrom(m_tree, kCopyFromPage, 0);
        EXPECT_EQ(MenuOf(popup, popup->GetRootItem()), "none") << mode;
        popup->DestroyWindow();
    }
}

TEST_F(TreeCommandWindowTest, DeleteIntoTheBinAndForGoodWithTheirQuestions)
{
    // 删除公式 into the bin: the question, then the item at the end of "回收站".
    m_tree->SelectItem(Formula("G", "MA"));
    // SendMessage returns after the command is done, its question included, so the results can be
    // checked on the next line.
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteFormula, 0);
    ASSERT_EQ(m_boxes.asked.size(), 1u);
    EXPECT_EQ(m_boxes.asked[0].text, "您真的确定删除公式\"1MA-均线\"？(将删除到公式回收站里)");
    EXPECT_EQ(m_boxes.asked[0].caption, "提示：");
    EXPECT_EQ(m_boxes.asked[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    const HTREEITEM hBin = m_tree->FindRootItem(kRootRecycle);
    EXPECT_EQ(Dump(m_tree, m_tree->GetChildItem(hBin)), "OLD\n1MA-均线\n");
    // Moving into the bin takes the formula off its group only; the shared map still gives the
    // same object.
    EXPECT_EQ(Lookup("1MA"), m_pMA);

    // In the bin the delete is for good: the formula leaves the shared map.
    m_tree->SelectItem(m_tree->GetChildItem(hBin));
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteFormula, 0);
    ASSERT_EQ(m_boxes.asked.size(), 2u);
    EXPECT_EQ(m_boxes.asked[1].text, "您真的确定删除公式\"OLD\"？(公式回收站里的删除将是永久删除)");
    EXPECT_EQ(Lookup("6OLD"), nullptr);
    EXPECT_EQ(Dump(m_tree, m_tree->GetChildItem(hBin)), "1MA-均线\n");

    // No changes nothing; a root is asked about and stays.
    m_boxes.answer = IDNO;
    m_tree->SelectItem(Group("H"));
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteGroup, 0);
    EXPECT_EQ(m_boxes.asked.back().text, "您真的确定删除公式组\"H\"？(将删除到公式回收站里)");
    EXPECT_NE(Group("H"), nullptr);
    // Yes again, so that the root's survival is owed to the tree and not to the answer.
    m_boxes.answer = IDYES;
    m_tree->SelectItem(m_tree->FindRootItem(""));
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteFormula, 0);
    EXPECT_NE(m_tree->FindRootItem(""), nullptr);
}

TEST_F(TreeCommandWindowTest, CtrlShiftDeleteDeletesForGoodAndPlainDeleteDoesNot)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    BYTE held[256];
    // A full copy of the thread's key state is changed, so only Ctrl and Shift differ from the
    // real one and the original can be put back whole.
    std::copy(std::begin(keys), std::end(keys), held);
    m_tree->SetFocus();
    m_tree->SelectItem(Formula("H", "KDJ"));
    m_tree->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_TRUE(m_boxes.asked.empty());
    EXPECT_NE(Formula("H", "KDJ"), nullptr);

    // The high bit 0x80 means "held down". The state is restored right after the key and before
    // the first assertion, as a failing ASSERT leaves the test and would keep both keys held for
    // later ones.
    held[VK_CONTROL] = held[VK_SHIFT] = 0x80;
    ::SetKeyboardState(held);
    m_tree->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    ::SetKeyboardState(keys);
    ASSERT_EQ(m_boxes.asked.size(), 1u);
    EXPECT_EQ(m_boxes.asked[0].text, "您真的确定删除\"1KDJ\"？(y/n)");
    EXPECT_EQ(Formula("H", "KDJ"), nullptr);
    // Only the formula goes; its group stays behind, now empty.
    EXPECT_EQ(m_tree->GetChildItem(Group("H")), nullptr);
    EXPECT_EQ(Lookup("1KDJ"), nullptr);
}

TEST_F(TreeCommandWindowTest, RefusedPasswordKeepsTheProtectedFormula)
{
    CExpValue* pSecret = Add("SECRET", 1, "", 16);
    pSecret->GetFormula()->SetPassword("pw");
    const HTREEITEM h = m_tree->InsertFormula(kRootIndicator, 1, "G", pSecret, nullptr, 0);
    m_tree->SelectItem(h);
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteFormula, 0);
    EXPECT_EQ(g_passwordPrompts, 1);
    // The same handle as before, so the item was neither moved nor removed and inserted again.
    EXPECT_EQ(m_tree->FindFormulaByName("SECRET", Group("G")), h);
    m_tree->SelectItem(Group("G"));
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteGroup, 0);  // into the bin: the group's own item asks nothing
    // Taken after the group has reached the bin, since that move is allowed and the refused step
    // comes only afterwards.
    const std::string before = Dump(m_tree);
    HTREEITEM hBinGroup = nullptr;
    // The group now lies under the recycle bin, so the search goes through the bin's own children
    // by text.
    for (HTREEITEM c = m_tree->GetChildItem(m_tree->FindRootItem(kRootRecycle)); c; c = m_tree->GetNextSiblingItem(c)) {
        if (m_tree->GetItemText(c) == "G")
            hBinGroup = c;
    }
    ASSERT_NE(hBinGroup, nullptr);
    m_tree->SelectItem(hBinGroup);
    m_tree->SendMessage(WM_COMMAND, kCmdDeleteGroup, 0);  // for good: refused as a whole
    EXPECT_EQ(Dump(m_tree), before);
    EXPECT_EQ(Lookup("1SECRET"), pSecret);
    // MA has no password but shares the group with SECRET. It must survive as well, which shows
    // that nothing is deleted before the refusal is known.
    EXPECT_EQ(Lookup("1MA"), m_pMA);
}

TEST_F(TreeCommandWindowTest, NewGroupAndTheOtherCommandsFromTheMenu)
{
    SetTreeNamePrompt(&NamePrompt);
    g_enteredName = "MINE";
    m_tree->SelectItem(Formula("G", "MA"));
    m_tree->SendMessage(WM_COMMAND, kCmdNewGroup, 0);
    ASSERT_NE(Group("MINE"), nullptr);
    // The selected item was a formula inside G, yet the new group hangs under the page's root and
    // not inside G.
    EXPECT_EQ(m_tree->GetParentItem(Group("MINE")), m_tree->FindRootItem(""));
    // Differs from the existing "G" in case only and still counts as taken.
    g_enteredName = "g";
    m_tree->SendMessage(WM_COMMAND, kCmdNewGroup, 0);
    EXPECT_EQ(m_boxes.asked.back().text, "\"g\"组名已经存在...");

    m_tree->SelectItem(Formula("G", "MA"));
    // The command toggles: MA starts out as a common formula, so one call clears the flag and the
    // bold text with it.
    m_tree->SendMessage(WM_COMMAND, kCmdCommonFormula, 0);
    EXPECT_FALSE(m_pMA->GetFormula()->GetFlags() & kFormulaCommon);
    EXPECT_EQ(m_tree->GetItemState(Formula("G", "MA"), TVIS_BOLD) & TVIS_BOLD, 0u);

    m_owner.Clear();
    m_tree->SendMessage(WM_COMMAND, kCmdEditFormula, 0);
    m_tree->SendMessage(WM_COMMAND, kCmdNewFormula, 0);
    const auto chosen = m_owner.Of(WM_TREE_ITEM_CHOSEN);
    // Exactly one notice, from the edit command. The command for a new formula reaches the owner
    // as a WM_COMMAND instead, as there is no formula to point to yet.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].wParam, 2u);
    EXPECT_EQ(chosen[0].lParam, reinterpret_cast<LPARAM>(m_pMA->GetFormula()));
    const auto commands = m_owner.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 1069u);

    m_tree->SelectItem(m_tree->FindRootItem(""));
    // Collapsing at the root also closes the groups below it, and expanding opens them again; G
    // shows this because it holds MA.
    m_tree->SendMessage(WM_COMMAND, kCmdCollapse, 0);
    EXPECT_EQ(m_tree->GetItemState(Group("G"), TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    m_tree->SendMessage(WM_COMMAND, kCmdExpand, 0);
    EXPECT_NE(m_tree->GetItemState(Group("G"), TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
}

TEST_F(TreeCommandWindowTest, RenameInPlace)
{
    m_tree->SetFocus();
    // Gives false when no editor opens. Otherwise it reads the offered text before replacing it
    // and ends the edit.
    auto rename = [&](HTREEITEM h, const char* text, std::string* pShown) {
        const HWND hEdit = m_tree->EditLabel(h);
        if (!hEdit)
            return false;
        char shown[128] = {};
        ::GetWindowTextA(hEdit, shown, sizeof shown);
        if (pShown)
            *pShown = shown;
        ::SetWindowTextA(hEdit, text);
        // FALSE accepts the typed text, where TRUE would cancel the edit.
        m_tree->SendMessage(TVM_ENDEDITLABELNOW, FALSE, 0);
        DrainMessages();
        return true;
    };
    std::string shown;
    ASSERT_TRUE(rename(Formula(nullptr, "BOLL"), "bands", &shown));
    EXPECT_EQ(shown, "BOLL");  // the bare name, not the item text
    // The name is put in upper case: "bands" becomes BANDS. After a rename two blanks stand
    // between name and usage, and the type digit is gone.
    EXPECT_EQ(m_tree->GetItemText(Formula(nullptr, "BANDS")), CString("BANDS  布林"));
    EXPECT_EQ(Lookup("1BANDS"), m_pBOLL);
    EXPECT_EQ(Lookup("1BOLL"), nullptr);

    // A name another formula of the type has: nothing changes.
    ASSERT_TRUE(rename(Formula(nullptr, "BANDS"), "kdj", nullptr));
    EXPECT_EQ(m_tree->GetItemText(Formula(nullptr, "BANDS")), CString("BANDS  布林"));
    EXPECT_EQ(Lookup("1KDJ"), m_pKDJ);

    ASSERT_TRUE(rename(Group("H"), "mine", nullptr));
    EXPECT_EQ(m_tree->GetItemText(Group("MINE")), CString("MINE"));
    // A root without record is not edited.
    EXPECT_FALSE(rename(m_tree->FindRootItem(""), "x", nullptr));
    EXPECT_EQ(m_tree->GetItemText(m_tree->FindRootItem("")), CString(kRootIndicator));
}

TEST_F(TreeCommandWindowTest, DragOntoAnotherGroupMovesAndOntoItsOwnGroupChangesNothing)
{
    const HTREEITEM hMA = Formula("G", "MA");
    // The record is kept by address to prove that a drag moves it and does not build a new one.
    CFormulaTreeItem* pNode = m_tree->GetItemData(hMA);
    const std::string before = Dump(m_tree);
    const POINT own = Centre(m_tree, Group("G"));
    Drag(m_tree, hMA, {own, own});
    EXPECT_EQ(Dump(m_tree), before);
    EXPECT_EQ(m_tree->GetItemData(Formula("G", "MA")), pNode);

    const POINT other = Centre(m_tree, Group("H"));
    Drag(m_tree, Formula("G", "MA"), {other, other});
    const HTREEITEM hMoved = Formula("H", "MA");
    ASSERT_NE(hMoved, nullptr);
    EXPECT_EQ(Formula("G", "MA"), nullptr);
    EXPECT_EQ(m_tree->GetItemData(hMoved), pNode);
    // A tree control cannot hang an item under another parent, so the move makes a new item. The
    // record's back link has to follow, or it would name a deleted handle.
    EXPECT_EQ(pNode->m_item, hMoved);
    EXPECT_EQ(m_tree->GetSelectedItem(), hMoved);
    EXPECT_EQ(m_tree->GetDropHilightItem(), nullptr);
    EXPECT_TRUE(HandOvers().empty());

    // Out of the recycle bin onto a group.
    const HTREEITEM hOld = m_tree->GetChildItem(m_tree->FindRootItem(kRootRecycle));
    // Measured after the first move, which has shifted the rows.
    const POINT g = Centre(m_tree, Group("G"));
    Drag(m_tree, hOld, {g, g});
    EXPECT_NE(Formula("G", "OLD"), nullptr);
}

TEST_F(TreeCommandWindowTest, DragOutOfTheTreeHandsTheFormulaToTheHostAndEscapeCancels)
{
    // Client coordinates of the tree: it is 300 wide and its owner 420, so x = 360 is outside the
    // tree and still over the owner.
    const POINT outside = {360, 100};  // over the owner, right of the tree
    const std::string before = Dump(m_tree);
    // The same path as the successful drag below, so Escape is the only difference.
    Drag(m_tree, Formula("G", "MA"), {outside, outside}, true);  // Escape
    EXPECT_EQ(Dump(m_tree), before);
    EXPECT_TRUE(HandOvers().empty());

    Drag(m_tree, Formula("G", "MA"), {outside, outside});
    auto handed = HandOvers();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].kind, static_cast<WPARAM>(CDD_FORMULA_DROPPED));
    EXPECT_EQ(handed[0].lParam, reinterpret_cast<LPARAM>(m_pMA->GetFormula()));
    EXPECT_EQ(Dump(m_tree), before);
    // A hand-over moves the focus to the host, which is why the tree is given it again before the
    // next drags.
    EXPECT_EQ(::GetFocus(), host.Handle());

    // A protected formula and a root go as their texts; a group is no drag.
    host.Clear();
    std::vector<std::string> texts;
    // The string is copied while the host handles the message, since the pointer is not known to
    // be valid once the call has returned.
    host.Answer(m_dragId, [&](WPARAM kind, LPARAM lParam) -> LRESULT {
        if (kind == CDD_TREE_TEXT && lParam)
            texts.push_back(reinterpret_cast<const CString*>(lParam)->GetString());
        return 0;
    });
    m_tree->SetFocus();
    Drag(m_tree, Formula(nullptr, "BOLL"), {outside, outside});
    Drag(m_tree, Group("H"), {outside, outside});
    Drag(m_tree, m_tree->FindRootItem(""), {outside, outside});
    handed = HandOvers();
    // Three drags and two hand-overs: the group in the middle sent nothing. BOLL goes as text
    // because of kFormulaProtectedSource.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].kind, static_cast<WPARAM>(CDD_TREE_TEXT));
    EXPECT_EQ(handed[1].kind, static_cast<WPARAM>(CDD_TREE_TEXT));
    EXPECT_EQ(texts, (std::vector<std::string>{"1BOLL-布林", kRootIndicator}));
}

TEST_F(TreeCommandWindowTest, DragLoopEndsOnQuitAndOnTheTreesDestruction)
{
    // A quit met inside the loop is posted again for the outer loop.
    const POINT other = Centre(m_tree, Group("H"));
    const POINT start = Centre(m_tree, Formula("G", "MA"));
    m_tree->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    m_tree->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(other.x, other.y));
    // No release follows. Windows reports a quit only when no posted messages are left, so it
    // turns up while the drag loop is waiting for its next one.
    m_tree->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(other.x, other.y));
    ::PostQuitMessage(7);
    MSG msg;
    bool bQuit = false;
    // Ends only on a quit. If the drag loop kept the quit for itself, this loop would wait for
    // ever.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageA(&msg);
    bQuit = msg.message == WM_QUIT && msg.wParam == 7;
    EXPECT_TRUE(bQuit);
    EXPECT_NE(::GetCapture(), m_tree->GetSafeHwnd());
    EXPECT_NE(Formula("G", "MA"), nullptr);  // nothing was dropped

    // The tree destroyed by a message the loop dispatches: the loop ends and
    // leaves the object alone.
    m_tree->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    m_tree->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(other.x, other.y));
    m_tree->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(other.x, other.y));
    // The default handling of WM_CLOSE destroys the window, here in the middle of the drag and
    // before the release behind it is read.
    m_tree->PostMessage(WM_CLOSE, 0, 0);
    m_tree->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(other.x, other.y));
    DrainMessages();
    EXPECT_EQ(m_tree->GetSafeHwnd(), nullptr);
    // The object is still owned by m_trees, so it can be asked; its records went with the window.
    EXPECT_EQ(m_tree->GetNodeCount(), 0);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(TreeCommandWindowTest, SpaceInTheCheckBoxTreeAsksThePasswordAndNeverTogglesUnasked)
{
    CExpValue* pSecret = Add("SECRET", 1, "", 16);
    pSecret->GetFormula()->SetPassword("pw");
    m_tree->InsertFormula(kRootIndicator, 1, "G", pSecret, nullptr, 0);
    CFormulaTree* check = MakeTree(0, "", TVS_CHECKBOXES);
    ASSERT_EQ(check->m_mode, kTreeModeCheck);
    check->CopyItemsFrom(m_tree, 0, 0);
    check->ExpandAll();
    // Shown once first: the control sets up its check boxes when it first paints.
    check->UpdateWindow();
    DrainMessages();
    // Gives all items a known start, so that kCheckOn below can only come from the key.
    check->SetCheckRecursive(nullptr, kCheckOff);
    const HTREEITEM hSecret = check->FindFormulaByName("SECRET", check->FindGroup("G", FALSE, nullptr));
    ASSERT_NE(hSecret, nullptr);
    // Set before the selection, because selecting a protected formula in this tree asks for the
    // password as well.
    g_passwordGiven = true;
    check->SelectItem(hSecret);
    const int prompts = g_passwordPrompts;  // the selection asked too
    check->SetFocus();
    EXPECT_EQ(check->GetSelectedItem(), hSecret);
    // One press of Space is three messages, and the state is checked after each. A second toggle
    // by the control's own handling would switch the box off again and show at that step.
    check->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(check->GetCheckState(hSecret), kCheckOn) << "down";
    check->SendMessage(WM_CHAR, ' ', 0);
    EXPECT_EQ(check->GetCheckState(hSecret), kCheckOn) << "char";
    check->SendMessage(WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(check->GetCheckState(hSecret), kCheckOn) << "up";
    DrainMessages();
    EXPECT_EQ(g_passwordPrompts, prompts + 1);
    EXPECT_EQ(check->GetCheckState(hSecret), kCheckOn);  // toggled once, after the password
    g_passwordGiven = false;
    const HTREEITEM hMA = check->FindFormulaByName("MA", check->FindGroup("G", FALSE, nullptr));
    // MA has no password, so Space works although the prompt would now refuse.
    check->SelectItem(hMA);
    check->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    check->SendMessage(WM_CHAR, ' ', 0);
    DrainMessages();
    EXPECT_EQ(check->GetCheckState(hMA), kCheckOn);
    // MA and SECRET are all that G holds; with both checked the group is checked too.
    EXPECT_EQ(check->GetCheckState(check->FindGroup("G", FALSE, nullptr)), kCheckOn);
}

TEST_F(TreeCommandWindowTest, DropTargetOnlyWhereTheThreadHasOleAndADropChangesNothing)
{
    // A thread without OLE: the tree makes do without its target.
    bool bRegisteredThere = true;
    // OLE is set up per thread, so a new thread is certain to lack it whatever the main one did.
    // The flag starts as true, so a tree that could not be created fails the test too. A window
    // must be destroyed by the thread that made it, hence inside the lambda.
    std::thread bare([&]() {
        CFormulaTree tree(kRootIndicator);
        if (tree.Create(WS_POPUP | TVS_HASBUTTONS, RECT{0, 0, 100, 100}, nullptr, 0)) {
            bRegisteredThere = tree.GetDropTarget().IsRegistered();
            tree.DestroyWindow();
        }
    });
    bare.join();
    EXPECT_FALSE(bRegisteredThere);

    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    CFormulaTree* page = MakeTree(kTreeModeManager, kRootIndicator);
    EXPECT_TRUE(page->GetDropTarget().IsRegistered());
    page->Reload(kRootIndicator, 1);
    const std::string before = Dump(page);
    DWORD effect = DROPEFFECT_COPY;
    POINTL pt = {10, 10};
    // The keys decide the effect: Shift gives a move and no key a copy. The starting value is a
    // copy, so the answer is seen to be written.
    EXPECT_EQ(page->GetDropTarget().DragEnter(nullptr, MK_SHIFT, pt, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(page->GetDropTarget().DragOver(0, pt, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(page->GetDropTarget().Drop(nullptr, 0, pt, &effect), S_OK);
    // No effect tells the source that nothing was taken, so it does not delete its data after a
    // move.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(Dump(page), before);
    // The window goes while OLE is still up on this thread, so that the target can be revoked
    // before OleUninitialize.
    page->DestroyWindow();
    EXPECT_FALSE(page->GetDropTarget().IsRegistered());
    ::OleUninitialize();
}

}  // namespace
