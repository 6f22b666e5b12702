// The formula tab control in windows: the four tabs and the mode-7 tree
// when made by code and when a dialog's control is attached, the views a
// click on a tab brings, the chosen-item notice to the dialog, and the tree
// following the control's size.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/win/Dialog.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTabCore.h"
#include "manager/win/FormulaTabCtrl.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/manager/win/TreeWindowTestSupport.h"
#include "tests/harness/Screenshot.h"

namespace {

constexpr UINT kTabId = 1000;

// A manager whose pages are formula tree windows (hidden), with a window of
// its own so that the tab control's tree takes it as owner.
class FakeManager : public ctltest::CRecordingWnd, public CFormulaManagerBase {
public:
    bool Make(HWND hParent)
    {
        if (!CreateChild(hParent, RECT{0, 0, 10, 10}, 77))
            return false;
        ShowWindow(SW_HIDE);
        const struct {
            LPCSTR name;
            int type;
        } pages[] = {{kRootIndicator, 1}, {kRootTrading, 4}, {kRootCondition, 2}, {kRootColourK, 8}};
        for (const auto& p : pages) {
            auto pPage = std::make_unique<CFormulaTree>(p.name);
            if (!pPage->Create(WS_CHILD | TVS_HASBUTTONS, RECT{0, 0, 10, 10}, this, 1001))
                return false;
            pPage->m_mode = kTreeModeManager;
            pPage->Reload(p.name, p.type);
            m_pages.push_back(std::move(pPage));
        }
        return true;
    }
    void Destroy()
    {
        for (auto& p : m_pages)
            p->DestroyWindow();
        m_pages.clear();
        DestroyWindow();
    }
    int GetPageCount() const override { return static_cast<int>(m_pages.size()); }
    CFormulaTreeCore* GetPageAt(int i) const override { return m_pages.at(static_cast<size_t>(i)).get(); }
    CFormulaTree& Page(int i) { return *m_pages.at(static_cast<size_t>(i)); }

private:
    std::vector<std::unique_ptr<CFormulaTree>> m_pages;
};

// A dialog that records what its tab control's tree tells it.
class CHolderDialog : public CDialog {
public:
    std::vector<std::pair<WPARAM, LPARAM>> chosen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TREE_ITEM_CHOSEN) {
            chosen.emplace_back(wParam, lParam);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// An in-memory dialog template with one tab control (id 1000).
class DialogTemplate {
public:
    DialogTemplate()
    {
        Dword(WS_CHILD | WS_VISIBLE | DS_SETFONT | DS_CONTROL);
        Dword(0);
        Word(1);  // one control
        Word(0), Word(0), Word(300), Word(200);
        Word(0), Word(0), Text(L"");  // no menu, default class, no title
        Word(9), Text(L"MS Shell Dlg");
        Align();
        Dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        Dword(0);
        Word(5), Word(5), Word(200), Word(150);
        Word(kTabId);
        Text(L"SysTabControl32");
        Text(L"");
        Word(0);  // no creation data
    }
    LPCDLGTEMPLATEA Get() const { return reinterpret_cast<LPCDLGTEMPLATEA>(m_words.data()); }

private:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d) { Word(LOWORD(d)), Word(HIWORD(d)); }
    void Text(const wchar_t* s)
    {
        do
            Word(static_cast<WORD>(*s));
        while (*s++);
    }
    void Align()
    {
        if (m_words.size() % 2)
            Word(0);
    }
    std::vector<WORD> m_words;  // starts DWORD-aligned
};

class FormulaTabCtrlTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        TreeWindowTest::SetUp();
        m_pMA = Add("MA", 1, "", 16 | kFormulaCommon);
        Add("KDJ", 1, "", 16);
        Add("SYS", 4, "", 16 | kFormulaOwnMade);
        ASSERT_TRUE(m_manager.Make(host.Handle()));
        // 技术指标 [均线 [MA], KDJ].
        CFormulaTree& page = m_manager.Page(0);
        const HTREEITEM hRoot = page.FindRootItem("");
        ASSERT_EQ(page.MoveFormulaToGroup(page.FindFormulaByName("MA", hRoot), nullptr, "均线"), 1);
        SetFormulaManager(&m_manager);
    }
    void TearDown() override
    {
        SetFormulaManager(nullptr);
        m_manager.Destroy();
        TreeWindowTest::TearDown();
    }
    // Item texts depth first, children indented by two blanks.
    static std::string Dump(CTreeCtrl& tree, HTREEITEM h = nullptr, int depth = 0)
    {
        if (!h && depth == 0)
            h = tree.GetRootItem();
        std::string out;
        for (; h; h = tree.GetNextSiblingItem(h)) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + tree.GetItemText(h).GetString() + "\n";
            out += Dump(tree, tree.GetChildItem(h), depth + 1);
        }
        return out;
    }
    // A click on a tab, as the user makes it.
    static void ClickTab(CFormulaTabCtrl& tab, int nTab)
    {
        RECT rc;
        ASSERT_TRUE(tab.GetItemRect(nTab, &rc));
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        tab.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        tab.SendMessage(WM_LBUTTONUP, 0, at);
    }
    // The first content a dialog gives the tree: every page.
    void FirstContent(CFormulaTree& tree) { CopyFromEveryPage(m_manager, tree, 0x10000); }

    FakeManager m_manager;
    CExpValue* m_pMA = nullptr;
};

TEST_F(FormulaTabCtrlTest, MadeByCodeItHasTheFourTabsAndAModeSevenTree)
{
    ctltest::CRecordingWnd holder;
    ASSERT_TRUE(holder.CreateChild(host.Handle(), RECT{0, 0, 400, 300}));
    CFormulaTabCtrl tab;
    ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 310, 260}, &holder, kTabId));
    ASSERT_EQ(tab.GetItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tab.GetItemText(i), CString(kTabTexts[i])) << i;
    CFormulaTree* pTree = tab.GetTree();
    ASSERT_NE(pTree, nullptr);
    EXPECT_EQ(pTree->m_mode, kTreeModeTab);
    EXPECT_EQ(::GetDlgCtrlID(pTree->GetSafeHwnd()), static_cast<int>(kFormulaTabTreeId));
    EXPECT_EQ(::GetParent(pTree->GetSafeHwnd()), tab.GetSafeHwnd());
    const DWORD style = pTree->GetStyle();
    for (DWORD bit : {DWORD(WS_VISIBLE), DWORD(WS_BORDER), DWORD(TVS_HASBUTTONS), DWORD(TVS_HASLINES),
                      DWORD(TVS_LINESATROOT), DWORD(TVS_SHOWSELALWAYS)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    // Sizing places it below the strip.
    tab.MoveWindow(10, 10, 320, 240);
    RECT tree, item;
    ::GetWindowRect(pTree->GetSafeHwnd(), &tree);
    ::MapWindowPoints(nullptr, tab.GetSafeHwnd(), reinterpret_cast<POINT*>(&tree), 2);
    ASSERT_TRUE(tab.GetItemRect(0, &item));
    EXPECT_EQ(tree.top, item.bottom - 1);
    tab.DestroyWindow();
    EXPECT_EQ(tab.GetTree(), nullptr);
    holder.DestroyWindow();
}

TEST_F(FormulaTabCtrlTest, InADialogTheTabsSwitchTheViewsAndTheTreeFollowsTheSize)
{
    DialogTemplate tmpl;
    CHolderDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(tmpl.Get(), host.Handle()));
    CFormulaTabCtrl tab;
    ASSERT_TRUE(tab.SubclassDlgItem(kTabId, &dialog));
    ASSERT_EQ(tab.GetItemCount(), 4);
    CFormulaTree* pTree = tab.GetTree();
    ASSERT_NE(pTree, nullptr);

    // Placed at once: the client width, from the strip's bottom down.
    auto checkPlacement = [&](const char* when) {
        SCOPED_TRACE(when);
        RECT client, item, tree;
        tab.GetClientRect(&client);
        ASSERT_TRUE(tab.GetItemRect(0, &item));
        ::GetWindowRect(pTree->GetSafeHwnd(), &tree);
        ::MapWindowPoints(nullptr, tab.GetSafeHwnd(), reinterpret_cast<POINT*>(&tree), 2);
        EXPECT_EQ(tree.left, client.left);
        EXPECT_EQ(tree.top, item.bottom - 1);
        EXPECT_EQ(tree.right, client.right);
        EXPECT_EQ(tree.bottom, client.bottom);
        EXPECT_GT(item.bottom - item.top, 5);  // the strip stays visible above
    };
    checkPlacement("attached");

    // The dialog's first content, then each tab.
    FirstContent(*pTree);
    const HTREEITEM hFirst = pTree->GetRootItem();
    ASSERT_NE(hFirst, nullptr);
    const std::string groups = "技术指标\n  KDJ\n  均线\n    MA\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n";
    ASSERT_EQ(Dump(*pTree), groups);
    struct Case {
        int tab;
        std::string dump;
    } cases[] = {
        {1, "技术指标\n  KDJ\n  MA\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n"},
        {2, "技术指标\n  MA\n交易系统\n条件选股\n五彩Ｋ线\n"},
        {3, "技术指标\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n"},
        {0, groups},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ClickTab(tab, c.tab);
        EXPECT_EQ(tab.GetCurSel(), c.tab);
        EXPECT_EQ(Dump(*pTree), c.dump);
        EXPECT_EQ(pTree->GetSelectedItem(), pTree->GetRootItem());
        EXPECT_EQ(pTree->m_owner, static_cast<CWnd*>(&m_manager));
        EXPECT_EQ(pTree->GetExStyle() & WS_EX_CLIENTEDGE, static_cast<DWORD>(WS_EX_CLIENTEDGE));
    }

    // A formula chosen in the tree reaches the dialog with its kind.
    ClickTab(tab, 1);
    dialog.chosen.clear();
    const HTREEITEM hMA = pTree->FindFormulaByName("MA", pTree->GetRootItem());
    ASSERT_NE(hMA, nullptr);
    pTree->SelectItem(hMA);
    ASSERT_FALSE(dialog.chosen.empty());
    EXPECT_EQ(dialog.chosen.back().first, static_cast<WPARAM>(kValueFormula));
    EXPECT_EQ(dialog.chosen.back().second, reinterpret_cast<LPARAM>(m_pMA->GetFormula()));
    pTree->SelectItem(pTree->GetRootItem());
    EXPECT_EQ(dialog.chosen.back().first, 7u);

    // Resizing keeps the tree below the strip.
    tab.MoveWindow(0, 0, 420, 330);
    checkPlacement("larger");
    tab.MoveWindow(0, 0, 180, 140);
    checkPlacement("smaller");
    tab.MoveWindow(0, 0, 360, 300);
    dialog.MoveWindow(0, 0, 380, 320);
    dialog.UpdateWindow();
    harness::Image image;
    if (harness::CaptureWindow(dialog.GetSafeHwnd(), image))
        harness::SavePng(image, harness::ArtifactPath("formula-tab.png"));

    // Without the manager the tabs switch and the tree keeps its content.
    SetFormulaManager(nullptr);
    const std::string before = Dump(*pTree);
    ClickTab(tab, 2);
    EXPECT_EQ(tab.GetCurSel(), 2);
    EXPECT_EQ(Dump(*pTree), before);

    tab.UnsubclassWindow();
    dialog.DestroyWindow();
}

}  // namespace
