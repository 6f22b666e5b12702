// The formula tree window over the tree control: the core's items in the
// control, the selection notice through reflection, the label editor as a
// CKivEdit, the group file of a page, and the host hand-over of mode 3.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "manager/win/FormulaTree.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "tests/manager/win/TreeWindowTestSupport.h"

namespace {

// Checks the formula tree as a real window under an owner that records its messages, with two
// formulas of type 1 registered beforehand. The fixture sets the mode and the owner after Create
// and before a test calls Reload, so loading already runs with both. Each test then reads the
// result from the control, from the owner's record or from the disk. The window is destroyed
// before its object and before the owner.
class FormulaTreeWindowTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        TreeWindowTest::SetUp();
        ASSERT_TRUE(m_owner.CreateChild(host.Handle(), RECT{0, 0, 400, 300}));
        m_owner.Watch(WM_TREE_ITEM_CHOSEN);
        m_pMA = Add("MA", 1, "均线", 16 | kFormulaCommon);
        Add("KDJ", 1, "", 16);
        m_tree = std::make_unique<CFormulaTree>(kRootIndicator);
        ASSERT_TRUE(m_tree->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                                       TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                                   RECT{0, 0, 300, 250}, &m_owner, 1001));
        m_tree->m_mode = kTreeModeManager;
        m_tree->m_owner = &m_owner;
    }
    void TearDown() override
    {
        m_tree->DestroyWindow();
        m_tree.reset();
        m_owner.DestroyWindow();
        TreeWindowTest::TearDown();
    }
    // Starts at the given item and takes its later siblings, without their children. A null item
    // gives an empty text.
    std::string Texts(HTREEITEM h) const
    {
        std::string out;
        for (; h; h = m_tree->GetNextSiblingItem(h)) {
            out += m_tree->GetItemText(h).GetString();
            out += "|";
        }
        return out;
    }

    ctltest::CRecordingWnd m_owner;
    std::unique_ptr<CFormulaTree> m_tree;
    CExpValue* m_pMA = nullptr;
};

TEST_F(FormulaTreeWindowTest, PageShowsTheCoresItemsInTheModulesOrderAndStoresItsFile)
{
    m_tree->Reload(kRootIndicator, 1);
    const HTREEITEM hRoot = m_tree->GetRootItem();
    EXPECT_EQ(Texts(hRoot), std::string(kRootIndicator) + "|" + kRootRecycle + "|");
    // MA was added first but KDJ comes first, so the page sorts its items. A text is the type and
    // the name, with "-" and the usage only where there is one.
    EXPECT_EQ(Texts(m_tree->GetChildItem(hRoot)), "1KDJ|1MA-均线|");
    const HTREEITEM hMA = m_tree->GetNextSiblingItem(m_tree->GetChildItem(hRoot));
    // Bold marks a formula with kFormulaCommon, which SetUp gave to MA alone.
    EXPECT_EQ(m_tree->GetItemState(hMA, TVIS_BOLD) & TVIS_BOLD, static_cast<UINT>(TVIS_BOLD));
    ASSERT_NE(m_tree->GetItemData(hMA), nullptr);
    EXPECT_EQ(m_tree->GetItemData(hMA)->GetValue(), m_pMA);
    // Foreign item data is no node record.
    m_tree->SetItemData(hRoot, 12345);
    EXPECT_EQ(m_tree->GetItemData(hRoot), nullptr);

    ASSERT_NE(m_tree->AddGroup("自定义"), nullptr);
    EXPECT_EQ(m_tree->SaveGroupFile(), 1);
    EXPECT_TRUE(PathExists(GetDataPath(kDataSetting) + kRootIndicator + ".exp"));
}

TEST_F(FormulaTreeWindowTest, SelectingAFormulaTellsTheOwnerThroughReflection)
{
    m_tree->Reload(kRootIndicator, 1);
    const HTREEITEM hMA = m_tree->GetNextSiblingItem(m_tree->GetChildItem(m_tree->GetRootItem()));
    // Drops the notices that loading may have caused. The test then looks at the last notice and
    // does not count them.
    m_owner.Clear();
    m_tree->SelectItem(hMA);
    const auto chosen = m_owner.Of(WM_TREE_ITEM_CHOSEN);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.back().lParam, reinterpret_cast<LPARAM>(m_pMA->GetFormula()));
    EXPECT_EQ(chosen.back().wParam, 0u);
}

TEST_F(FormulaTreeWindowTest, LabelEditorIsAKivEditWhileItLives)
{
    m_tree->Reload(kRootIndicator, 1);
    const HTREEITEM hGroup = m_tree->AddGroup("组");
    ASSERT_NE(hGroup, nullptr);
    // A tree control opens its label editor only while it has the focus.
    m_tree->SetFocus();
    const HWND hEdit = m_tree->EditLabel(hGroup);
    ASSERT_NE(hEdit, nullptr);
    CKivEdit* pEdit = m_tree->GetLabelEdit();
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->GetSafeHwnd(), hEdit);
    // The handle must lead to this very object and not to a temporary wrapper, or messages would
    // pass CKivEdit by.
    EXPECT_EQ(CWnd::FromHandle(hEdit), pEdit);
    EXPECT_TRUE(pEdit->IsKindOf(RUNTIME_CLASS(CKivEdit)));
    // TRUE cancels the edit, so the group keeps its name.
    m_tree->SendMessage(TVM_ENDEDITLABELNOW, TRUE, 0);
    DrainMessages();
    EXPECT_EQ(m_tree->GetLabelEdit(), nullptr);
}
}  // namespace
