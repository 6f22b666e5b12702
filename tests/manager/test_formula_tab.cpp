// The formula tab control's views over the manager's pages, in memory: the
// fill flags of the four tabs, the roots that come back after a refill and
// the combined-condition hook.
#include "manager/FormulaTabCore.h"
#include "tests/manager/ManagerTestSupport.h"

namespace {

class FormulaTabTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // 技术指标 [均线 [MA (common), EMA (own)], KDJ], 交易系统 [SYS (own)].
        TestTree& indicators = m_manager.Page(0);
        indicators.Reload(kRootIndicator, 1);
        const HTREEITEM hRoot = indicators.FindRootItem("");
        indicators.InsertFormula(kRootIndicator, 1, "均线", AddFormula("MA", 1, "", 16 | kFormulaCommon), hRoot, 0);
        indicators.InsertFormula(kRootIndicator, 1, "均线", AddFormula("EMA", 1, "", 16 | kFormulaOwnMade), hRoot,
                                 0);
        indicators.InsertFormula(kRootIndicator, 1, "", AddFormula("KDJ", 1), hRoot, 0);
        m_manager.Page(1).Reload(kRootTrading, 4);
        m_manager.Page(1).InsertFormula(kRootTrading, 4, "", AddFormula("SYS", 4, "", 16 | kFormulaOwnMade),
                                        m_manager.Page(1).FindRootItem(""), 0);
        m_manager.Page(2).Reload(kRootCondition, 2);
        m_manager.Page(3).Reload(kRootColourK, 8);
    }
    void TearDown() override
    {
        SetUnionConditionLoader(nullptr);
        ManagerTest::TearDown();
    }

    // What CFormulaTabCtrl::Fill does after the window's own steps.
    void Fill(TestTree& tree, int nTab)
    {
        DWORD flags = 0;
        ASSERT_TRUE(FormulaTabFillFlags(nTab, flags));
        const FormulaTabRoots roots = TakeFormulaTabRoots(tree);
        tree.ClearTree();
        RebuildFormulaTabTree(tree, m_manager, roots, flags);
    }
    // The first content an embedding dialog makes: every page's roots.
    void FirstContent(TestTree& tree) { CopyFromEveryPage(m_manager, tree, 0x10000); }

    TestManager m_manager;
};

TEST_F(FormulaTabTest, EachTabHasItsFillFlagsAndOthersNone)
{
    const DWORD expected[] = {0, 0x80000, 0x80001, 0x80020};
    for (int i = 0; i < 4; ++i) {
        DWORD flags = 0xDEAD;
        ASSERT_TRUE(FormulaTabFillFlags(i, flags)) << i;
        EXPECT_EQ(flags, expected[i]) << i;
    }
    DWORD flags = 0xDEAD;
    EXPECT_FALSE(FormulaTabFillFlags(-1, flags));
    EXPECT_FALSE(FormulaTabFillFlags(4, flags));
    EXPECT_EQ(flags, 0xDEADu);
}

TEST_F(FormulaTabTest, TheFourViewsOfTheManagersPages)
{
    TestTree tree("", kTreeModeTab);
    FirstContent(tree);
    struct Case {
        int tab;
        const char* dump;
    } cases[] = {
        {1, "技术指标\n  EMA\n  KDJ\n  MA\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n"},
        // A root none of whose formulas is common is still shown, empty.
        {2, "技术指标\n  MA\n交易系统\n条件选股\n五彩Ｋ线\n"},
        {3, "技术指标\n  EMA\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n"},
        {0, "技术指标\n  KDJ\n  均线\n    EMA\n    MA\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        Fill(tree, c.tab);
        EXPECT_EQ(tree.Dump(), c.dump);
        // The first root is expanded and selected.
        EXPECT_EQ(tree.m_items.GetSelected(), tree.m_items.GetRoot());
        EXPECT_TRUE(tree.m_items.IsExpanded(tree.m_items.GetRoot()));
    }
}

TEST_F(FormulaTabTest, ATreeWithOnlyTheIndicatorRootKeepsOnlyItOnEveryTab)
{
    TestTree tree("", kTreeModeTab);
    tree.CopyItemsFrom(m_manager.GetPageAt(0), 0x20000, 0);
    for (int tab : {1, 2, 3, 0}) {
        SCOPED_TRACE(tab);
        Fill(tree, tab);
        EXPECT_EQ(tree.m_items.GetText(tree.m_items.GetRoot()), CString(kRootIndicator));
        EXPECT_EQ(tree.m_items.GetNext(tree.m_items.GetRoot()), nullptr);
    }
    // A tree without roots stays empty.
    TestTree empty("", kTreeModeTab);
    Fill(empty, 1);
    EXPECT_EQ(empty.Dump(), "");
}

TEST_F(FormulaTabTest, SpecialRootsComeBackWithTheCombinedConditionsLoadedAgain)
{
    static int s_loads = 0;
    s_loads = 0;
    SetUnionConditionLoader([](CFormulaTreeCore& tree, HTREEITEM hRoot) {
        ++s_loads;
        tree.GetStore()->Insert(hRoot, FT_INSERT_LAST, "条件一", 0, 0, 0x1234);
    });
    TestTree tree("", kTreeModeTab);
    tree.CopyItemsFrom(m_manager.GetPageAt(0), 0x20000, 0);
    tree.AddSpecialRoot(kRootCurrentPick, kTreeTypeDataField, 3);
    tree.AddSpecialRoot(kRootUnion, kTreeTypeUnion, 27);
    for (int tab : {2, 0}) {
        SCOPED_TRACE(tab);
        Fill(tree, tab);
        const HTREEITEM hUnion = tree.FindRootItem(kRootUnion);
        const HTREEITEM hPick = tree.FindRootItem(kRootCurrentPick);
        ASSERT_NE(hUnion, nullptr);
        ASSERT_NE(hPick, nullptr);
        ASSERT_NE(tree.FindRootItem(kRootIndicator), nullptr);
        for (auto [h, code, image] : {std::tuple{hUnion, 17, 27}, std::tuple{hPick, 18, 3}}) {
            const CFormulaTreeItem* pNode = tree.GetNode(h);
            ASSERT_NE(pNode, nullptr);
            EXPECT_EQ(pNode->m_kind, kNodeSpecialRoot);
            EXPECT_EQ(pNode->m_value, static_cast<DWORD_PTR>(code));
            EXPECT_EQ(pNode->m_item, nullptr);
            EXPECT_EQ(pNode->GetExpression(), nullptr);
            int nImage = 0, nSelected = 0;
            tree.m_items.GetImages(h, nImage, nSelected);
            EXPECT_EQ(nImage, image);
        }
        const HTREEITEM hCondition = tree.m_items.GetChild(hUnion);
        ASSERT_NE(hCondition, nullptr);
        EXPECT_EQ(tree.m_items.GetData(hCondition), 0x1234u);
        EXPECT_EQ(tree.m_items.GetNext(hCondition), nullptr);
    }
    EXPECT_EQ(s_loads, 2);

    // Without a loader the root comes back empty.
    SetUnionConditionLoader(nullptr);
    Fill(tree, 1);
    ASSERT_NE(tree.FindRootItem(kRootUnion), nullptr);
    EXPECT_EQ(tree.m_items.GetChild(tree.FindRootItem(kRootUnion)), nullptr);
    // Every refill frees the records of the items it removed.
    EXPECT_EQ(tree.GetNodeCount(), 2 + 1 + 3);  // two special roots, the copied root, MA, EMA, KDJ
}

TEST_F(FormulaTabTest, PagesAreFoundByTheirTreeType)
{
    EXPECT_EQ(GetManagerPageByType(m_manager, 4), m_manager.GetPageAt(1));
    EXPECT_EQ(GetManagerPageByType(m_manager, 8), m_manager.GetPageAt(3));
    EXPECT_EQ(GetManagerPageByType(m_manager, 16), nullptr);
}

}  // namespace
