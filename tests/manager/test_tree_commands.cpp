// The formula tree's commands on the in-memory store: the menu table, deleting
// into the recycle bin and for good with the delete service, renaming, moving
// by dragging, drops from another tree, and the trees that hold copies of the
// manager's nodes after the shared map changed.
#include "tests/manager/ManagerTestSupport.h"

#include <functional>
#include <memory>

#include "formula/Condition.h"
#include "manager/ScriptEditCore.h"

namespace {

// Number of password prompts since SetUp. NamedPrompt raises it on each call, whatever it answers,
// so a test can also prove that no password was asked.
int g_prompts = 0;
std::vector<std::string> g_unlock;  // names whose password is "given"
// Stands in for the password dialog. With g_unlock empty every call answers false, so a protected
// formula stays locked until a test adds its name.
bool NamedPrompt(LPCSTR, CExpression* pFormula)
{
    ++g_prompts;
    for (const std::string& name : g_unlock) {
        if (pFormula->GetName() == name.c_str())
            return true;
    }
    return false;
}

// Fixture with a two-page manager over the shared map. The tests work on Page(), the indicator
// page, and use the second page where a formula must come from or be shown elsewhere.
class TreeCommandTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The counter and the list are globals and outlive a fixture, so what an earlier test left
        // in them has to be cleared here.
        g_prompts = 0;
        g_unlock.clear();
        SetFormulaPasswordPrompt(&NamedPrompt);
        SetFormulaManager(&m_manager);
        // 技术指标 [G [MA (common), SECRET (pw)], H [KDJ], BOLL], 回收站 [OLD]
        m_pMA = AddFormula("MA", 1, "均线", 16 | kFormulaCommon);
        m_pSecret = AddFormula("SECRET", 1, "", 16, "pw");
        m_pKDJ = AddFormula("KDJ", 1);
        m_pBOLL = AddFormula("BOLL", 1, "布林");
        m_pOld = AddFormula("OLD", 1);
        // The pages were constructed together with the fixture, before any formula was added, so
        // they are reloaded once the five formulas are there.
        for (auto& page : m_manager.m_pages)
            page->Reload(page->m_name, GetGroupType(page->m_name));
        CmdPage& page = Page();
        const HTREEITEM hRoot = page.FindRootItem("");
        page.AddGroup("H");
        const HTREEITEM hG = page.AddGroup("G");
        // After the reload the formulas are looked up directly below the type root. Each one is
        // found there first and then moved, which is why the groups are created beforehand.
        page.MoveFormulaToGroup(page.FindFormulaByName("MA", hRoot), hG, nullptr);
        page.MoveFormulaToGroup(page.FindFormulaByName("SECRET", hRoot), hG, nullptr);
        page.MoveFormulaToGroup(page.FindFormulaByName("KDJ", hRoot), page.FindGroup("H", FALSE, nullptr), nullptr);
        const HTREEITEM hBin = page.FindRootItem(kRootRecycle);
        // OLD is put into the bin without DeleteItem, so the starting tree does not depend on the
        // command that the tests check.
        page.MoveSubtreeForTest(page.FindFormulaByName("OLD", hRoot), hBin);
    }
    void TearDown() override
    {
        // The manager is a member of the fixture and dies with it, so its registration is taken
        // back while it still exists.
        SetFormulaManager(nullptr);
        ManagerTest::TearDown();
    }

    class CmdPage : public TestTree {
    public:
        using TestTree::TestTree;
        // Puts an item at the end of another (set-up only).
        void MoveSubtreeForTest(HTREEITEM hItem, HTREEITEM hTo)
        {
            // Moves one item without children: a new item takes over the text and the record, and
            // the record's m_item is pointed at the new item. The old item's data is set to 0
            // before the deletion, so two items never refer to the same record when one of them
            // goes.
            CFormulaTreeItem* p = GetNode(hItem);
            const HTREEITEM hNew = m_items.Insert(hTo, FT_INSERT_LAST, m_items.GetText(hItem), 7, 7,
                                                  reinterpret_cast<DWORD_PTR>(p));
            p->m_item = hNew;
            m_items.SetData(hItem, 0);
            m_items.Delete(hItem);
        }
    };
    // Manager that owns its pages. Their order is fixed, index 0 for indicators and index 1 for
    // trading, and the tests rely on both indexes.
    class Manager : public CFormulaManagerBase {
    public:
        Manager()
        {
            for (LPCSTR name : {kRootIndicator, kRootTrading})
                m_pages.push_back(std::make_unique<CmdPage>(name));
        }
        int GetPageCount() const override { return static_cast<int>(m_pages.size()); }
        CFormulaTreeCore* GetPageAt(int i) const override { return m_pages.at(static_cast<size_t>(i)).get(); }
        // Only counts the request, so a test can tell whether a command asked for the refresh.
        void RefreshEmbeddedTrees(DWORD) override { ++m_refreshes; }
        std::vector<std::unique_ptr<CmdPage>> m_pages;
        int m_refreshes = 0;
    };

    CmdPage& Page() { return *m_manager.m_pages[0]; }
    HTREEITEM Group(LPCSTR name) { return Page().FindGroup(name, FALSE, nullptr); }
    // Looks in the named group, or directly below the type root when group is null. Tests call it
    // again after a move, because moving creates a new item and the old handle no longer stands
    // for the formula.
    HTREEITEM Formula(LPCSTR group, LPCSTR name)
    {
        return Page().FindFormulaByName(name, group ? Group(group) : Page().FindRootItem(""));
    }
    HTREEITEM Bin() { return Page().FindRootItem(kRootRecycle); }

    Manager m_manager;
    // The values of the five formulas, not owned here. Once a test has deleted a formula for good
    // its pointer dangles, so from then on the test asks the map by key instead of using the
    // pointer.
    CExpValue* m_pMA = nullptr;
    CExpValue* m_pSecret = nullptr;
    CExpValue* m_pKDJ = nullptr;
    CExpValue* m_pBOLL = nullptr;
    CExpValue* m_pOld = nullptr;
};

// Dump of the tree after SetUp: two spaces for each level, and for a formula its type digit, its
// name and, if it has one, a dash with the description. Tests compare with it to prove that a
// refused command changed nothing.
const char* const kStart =
    "技术指标\n  1BOLL-布林\n  G\n    1MA-均线\n    1SECRET\n  H\n    1KDJ\n回收站\n  1OLD\n";

TEST(TreeMenu, EntriesByModeItemAndPlace)
{
    // Turns the bit set into readable text. Bit i stands for position i of the menu table, not for
    // a command id; an entry of 32780 prints as "10 " and an entry of 0 as "- ".
    auto shown = [](DWORD bits) {
        std::string out;
        for (int i = 0; i < kTreeMenuPositions; ++i) {
            if (bits & (1u << i))
                out += kTreeMenuCommands[i] ? std::to_string(kTreeMenuCommands[i] - 32770) + " " : "- ";
        }
        return out;
    };
    struct Case {
        int mode;
        TreeMenuTarget target;
        bool inTypeRoot;
        const char* entries;  // command id - 32770, "-" for a separator
    };
    // In mode 2 the place matters: a formula outside a type root keeps only entry 10, a group
    // there loses entry 9, and another item loses entry 6. The rows for modes 4, 5 and 6 expect an
    // empty menu.
    const Case cases[] = {
        {2, TreeMenuTarget::Formula, true, "7 8 - 9 11 - 10 - 1 "},
        {2, TreeMenuTarget::Formula, false, "10 "},
        {2, TreeMenuTarget::Group, true, "7 8 - 9 12 "},
        {2, TreeMenuTarget::Group, false, "7 8 - 12 "},
        {2, TreeMenuTarget::Other, true, "6 7 8 "},
        {2, TreeMenuTarget::Other, false, "7 8 "},
        {3, TreeMenuTarget::Union, false, "7 8 13 "},
        {7, TreeMenuTarget::Union, false, "7 8 13 "},
        {7, TreeMenuTarget::Formula, true, ""},
        {3, TreeMenuTarget::Group, true, "7 8 "},
        {7, TreeMenuTarget::Other, false, "7 8 "},
        {4, TreeMenuTarget::Other, true, ""},
        {5, TreeMenuTarget::Formula, true, ""},
        {6, TreeMenuTarget::Group, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " target " + std::to_string(static_cast<int>(c.target)));
        EXPECT_EQ(shown(TreeMenuEntries(c.mode, c.target, c.inTypeRoot)), c.entries);
    }
}

TEST_F(TreeCommandTest, MenuOfAnItemIsTrimmedByWhatItIsAndWhereItLies)
{
    bool bCommon = false;
    // GetMenuEntries works out target and place from the item itself, so its result is compared
    // with the table function called with the values expected for that item.
    EXPECT_EQ(Page().GetMenuEntries(Formula("G", "MA"), bCommon), TreeMenuEntries(2, TreeMenuTarget::Formula, true));
    EXPECT_TRUE(bCommon);
    // The flag must be written on each call: it is still true from MA here, and BOLL, which is not
    // common, has to set it back to false.
    Page().GetMenuEntries(Formula(nullptr, "BOLL"), bCommon);
    EXPECT_FALSE(bCommon);
    EXPECT_EQ(Page().GetMenuEntries(Page().Child(Bin(), 0), bCommon), 1u << 7);  // only 删除公式
    EXPECT_EQ(Page().GetMenuEntries(Group("H"), bCommon), TreeMenuEntries(2, TreeMenuTarget::Group, true));
    // The bin's root is neither formula nor group and lies outside the type roots, so it gets the
    // entries of "Other" without entry 6.
    EXPECT_EQ(Page().GetMenuEntries(Bin(), bCommon), TreeMenuEntries(2, TreeMenuTarget::Other, false));
    EXPECT_EQ(Page().GetMenuEntries(nullptr, bCommon), 0u);

    // A tab-control tree: a combined condition below "组合条件" offers 删除组合.
    TestTree tab("", kTreeModeTab);
    tab.CopyItemsFrom(&Page(), 0, 0);
    const HTREEITEM hUnion = tab.m_items.Insert(nullptr, FT_INSERT_LAST, kRootUnion, 27, 27, 0);
    // The condition is handed to the tree as a plain pointer; from here on the item's deletion is
    // responsible for freeing it.
    auto* pCondition = new CUnionCondition;
    const HTREEITEM hCond =
        tab.m_items.Insert(hUnion, FT_INSERT_LAST, "C1", 9, 9, reinterpret_cast<DWORD_PTR>(pCondition));
    EXPECT_EQ(tab.GetMenuEntries(hCond, bCommon), TreeMenuEntries(7, TreeMenuTarget::Union, false));
    // A formula copied into a tab-control tree offers no menu at all, although the same formula
    // has one on its page.
    EXPECT_EQ(tab.GetMenuEntries(tab.FindFormulaByName("BOLL", tab.FindRootItem(kRootIndicator)), bCommon), 0u);
    // RunCommand takes no item and acts on the selection, so the condition has to be selected
    // first.
    tab.m_items.Select(hCond);
    EXPECT_TRUE(tab.RunCommand(kCmdDeleteUnion));  // frees the condition (ASan would tell)
    EXPECT_EQ(tab.m_items.GetChild(hUnion), nullptr);
}

TEST_F(TreeCommandTest, DeleteUnionRemovesTheMapsCombinedConditionOfThatName)
{
    TestTree tab("", kTreeModeTab);
    const HTREEITEM hUnion = tab.m_items.Insert(nullptr, FT_INSERT_LAST, kRootUnion, 27, 27, 0);
    // The map's value holds the item's own condition: deleting the value frees it.
    auto* pValue = new CExpValue;
    pValue->SetFlags(kValueCondition);
    auto* pShared = new CUnionCondition;
    // The value and the tree item now point to the same condition. Deleting U1 must free it
    // exactly once, through the map's value; freeing it for the item as well would be a double
    // delete.
    pValue->SetData(pShared);
    Map().SetAt(MakeFormulaKey(17, "U1"), pValue);
    const HTREEITEM hShared = tab.m_items.Insert(hUnion, FT_INSERT_LAST, "U1", 9, 9, reinterpret_cast<DWORD_PTR>(pShared));
    // Another item's condition is its own.
    const HTREEITEM hOwn =
        tab.m_items.Insert(hUnion, FT_INSERT_LAST, "U2", 9, 9, reinterpret_cast<DWORD_PTR>(new CUnionCondition));
    EXPECT_TRUE(tab.DeleteUnion(hShared));
    EXPECT_EQ(Lookup(MakeFormulaKey(17, "U1")), nullptr);
    // The map has no entry for U2, so here the condition must be freed through the item.
    EXPECT_TRUE(tab.DeleteUnion(hOwn));
    EXPECT_EQ(tab.Dump(), std::string(kRootUnion) + "\n");
    // Only in a tab-control tree, and only below "组合条件".
    EXPECT_FALSE(tab.DeleteUnion(hUnion));
    // BOLL is a formula on a manager page, so the call fails for the tree's mode as well as for
    // the item.
    EXPECT_FALSE(Page().DeleteUnion(Formula(nullptr, "BOLL")));
}

TEST_F(TreeCommandTest, DeleteIntoTheBinKeepsTheValueAndTheRecordAtTheEndOfTheBin)
{
    ASSERT_EQ(Page().Dump(), kStart);
    const HTREEITEM hMA = Formula("G", "MA");
    // The record's address is kept because the move creates a new item; the checks below prove
    // that the same record was carried over and not replaced by a copy.
    CFormulaTreeItem* pNode = Page().GetNode(hMA);
    const DWORD before = GetExprMapChangeCount();
    EXPECT_TRUE(Page().DeleteItem(hMA, true));
    EXPECT_EQ(Page().Dump(), "技术指标\n  1BOLL-布林\n  G\n    1SECRET\n  H\n    1KDJ\n回收站\n  1OLD\n  1MA-均线\n");
    // Index 1 is the second child of the bin, behind OLD: a deleted item is appended at the end.
    const HTREEITEM hMoved = Page().Child(Bin(), 1);
    EXPECT_EQ(Page().GetNode(hMoved), pNode);
    EXPECT_EQ(pNode->m_item, hMoved);
    // MA is a common formula and therefore bold. The state belongs to the item, so the new item
    // has to be given it again.
    EXPECT_EQ(Page().m_items.GetState(hMoved, kItemBold), static_cast<UINT>(kItemBold));
    EXPECT_EQ(Lookup("1MA"), m_pMA);
    EXPECT_EQ(GetExprMapChangeCount(), before);  // the map did not change

    // A group goes with everything below it; no password is asked for it.
    EXPECT_TRUE(Page().DeleteItem(Group("G"), true));
    // G still holds the protected SECRET, yet the counter stays 0, unlike when SECRET is deleted
    // into the bin on its own.
    EXPECT_EQ(g_prompts, 0);
    EXPECT_EQ(Page().Dump(), "技术指标\n  1BOLL-布林\n  H\n    1KDJ\n回收站\n  1OLD\n  1MA-均线\n  G\n    1SECRET\n");
    // Five formulas and the groups G and H make seven records; the roots have none.
    EXPECT_EQ(Page().GetNodeCount(), 7);  // every record kept

    // The roots are never deleted.
    for (LPCSTR root : {kRootIndicator, kRootRecycle})
        EXPECT_FALSE(Page().DeleteItem(Page().FindRootItem(root), false)) << root;
}

TEST_F(TreeCommandTest, ProtectedFormulaGoesIntoTheBinOnlyWithItsPassword)
{
    EXPECT_FALSE(Page().DeleteItem(Formula("G", "SECRET"), true));
    // Exactly one prompt: a wrong password ends the command and does not ask again.
    EXPECT_EQ(g_prompts, 1);
    EXPECT_EQ(Page().Dump(), kStart);
    g_unlock = {"SECRET"};
    EXPECT_TRUE(Page().DeleteItem(Formula("G", "SECRET"), true));
    // Moving into the bin changes only the tree, so the map still holds the very same value.
    EXPECT_EQ(Lookup("1SECRET"), m_pSecret);
}

TEST_F(TreeCommandTest, DeleteForGoodRemovesTheFormulaFromTheMapAndFreesTheRecord)
{
    const int nodes = Page().GetNodeCount();
    const DWORD before = GetExprMapChangeCount();
    // With false as second argument the item does not go into the bin but is removed for good,
    // here from the bin itself.
    EXPECT_TRUE(Page().DeleteItem(Page().Child(Bin(), 0), false));
    EXPECT_EQ(Lookup("1OLD"), nullptr);
    EXPECT_EQ(Page().GetNodeCount(), nodes - 1);
    EXPECT_NE(GetExprMapChangeCount(), before);
    for (INT_PTR i = 0; i < Map().GetOrderCount(); ++i)
        EXPECT_NE(Map().GetOrderAt(i), static_cast<CObject*>(nullptr));  // no order entry on the deleted value
}

TEST_F(TreeCommandTest, GroupGoesForGoodOnlyWhenEveryProtectedFormulaWasUnlocked)
{
    // Deleting a group for good is all or nothing. MA has no password, but it stays as well
    // because SECRET in the same group was not unlocked.
    EXPECT_FALSE(Page().DeleteItem(Group("G"), false));
    EXPECT_EQ(Page().Dump(), kStart);
    EXPECT_EQ(Lookup("1MA"), m_pMA);
    EXPECT_EQ(Lookup("1SECRET"), m_pSecret);

    g_unlock = {"SECRET"};
    const int nodes = Page().GetNodeCount();
    EXPECT_TRUE(Page().DeleteItem(Group("G"), false));
    EXPECT_EQ(Page().Dump(), "技术指标\n  1BOLL-布林\n  H\n    1KDJ\n回收站\n  1OLD\n");
    // Three records go: the group's own and those of MA and SECRET.
    EXPECT_EQ(Page().GetNodeCount(), nodes - 3);
    EXPECT_EQ(Lookup("1MA"), nullptr);
    EXPECT_EQ(Lookup("1SECRET"), nullptr);
}

TEST_F(TreeCommandTest, ValueShownByAnotherItemStaysInTheMapWhileTheDeletedItemsRecordGoes)
{
    // KDJ also shown on the other page (a second record on the same value).
    TestTree& other = *m_manager.m_pages[1];
    // One value now has two records, one on each page. Deleting on the first page may free only
    // that page's record, since the second still points to the value.
    other.InsertFormula(kRootTrading, 4, "", m_pKDJ, nullptr, 0);
    const int nodes = Page().GetNodeCount();
    EXPECT_TRUE(Page().DeleteItem(Formula("H", "KDJ"), false));
    EXPECT_EQ(Lookup("1KDJ"), m_pKDJ);
    EXPECT_EQ(Page().GetNodeCount(), nodes - 1);
    // Within one page too: BOLL in a group and in the bin.
    Page().InsertFormula(kRootRecycle, 16, "", m_pBOLL, Bin(), 0);
    // The item in the bin still shows BOLL, so the value survives this deletion. The next one
    // removes the last item that shows it, and only then does the value leave the map.
    EXPECT_TRUE(Page().DeleteItem(Formula(nullptr, "BOLL"), false));
    EXPECT_EQ(Lookup("1BOLL"), m_pBOLL);
    EXPECT_TRUE(Page().DeleteItem(Page().FindFormulaByName("BOLL", Bin()), false));
    EXPECT_EQ(Lookup("1BOLL"), nullptr);
}

TEST_F(TreeCommandTest, DeleteQueryServiceAsTheScriptViewAnswersIt)
{
    // No name is unlocked in this test, so the protected formula is refused in both modes and the
    // value stays where it is.
    EXPECT_EQ(QueryFormulaDelete(m_pSecret, kDeleteIntoBin), kDeleteRefused);
    EXPECT_EQ(QueryFormulaDelete(m_pSecret, kDeleteForGood), kDeleteRefused);
    EXPECT_EQ(Lookup("1SECRET"), m_pSecret);
    // For the bin the service only answers whether the deletion may go on; the map is left alone.
    EXPECT_EQ(QueryFormulaDelete(m_pBOLL, kDeleteIntoBin), 0);
    EXPECT_EQ(Lookup("1BOLL"), m_pBOLL);
    // Shown on the page: kept; the page's own item excluded: deleted.
    EXPECT_EQ(QueryFormulaDelete(m_pBOLL, kDeleteForGood), 0);
    EXPECT_EQ(Lookup("1BOLL"), m_pBOLL);
    // The answer 0 means only "not refused" and is the same whether the value was kept or deleted.
    // The difference shows in the lookup: with the page's own item left out of the count, no other
    // item shows BOLL and it goes.
    EXPECT_EQ(QueryFormulaDelete(m_pBOLL, kDeleteForGood, &Page(), Formula(nullptr, "BOLL")), 0);
    EXPECT_EQ(Lookup("1BOLL"), nullptr);
    // A value the map does not hold is not the module's to delete.
    std::unique_ptr<CExpValue> pLoose(MakeValue("LOOSE", 1));
    // The unique_ptr still owns this value, so a deletion inside the call would free it twice.
    EXPECT_FALSE(DeleteSharedFormula(pLoose.get()));
}

TEST_F(TreeCommandTest, DeleteQueryMessageAsTheScriptViewAnswersIt)
{
    const HTREEITEM hSecret = Formula("G", "SECRET");
    // The query carries the record together with its item. The first argument of the answer
    // chooses the mode: 1 deletes for good, 0 only checks the password.
    const TreeDeleteQuery secret = {Page().GetNode(hSecret), hSecret};
    EXPECT_EQ(AnswerTreeDeleteQuery(1, &secret), kDeleteRefused);
    EXPECT_EQ(Lookup("1SECRET"), m_pSecret);
    g_unlock.push_back("SECRET");
    EXPECT_EQ(AnswerTreeDeleteQuery(0, &secret), 0);  // the password only
    EXPECT_EQ(Lookup("1SECRET"), m_pSecret);
    // For good: the sending page's own item does not keep it.
    const HTREEITEM hBoll = Formula(nullptr, "BOLL");
    const TreeDeleteQuery boll = {Page().GetNode(hBoll), hBoll};
    EXPECT_EQ(AnswerTreeDeleteQuery(1, &boll), 0);
    EXPECT_EQ(Lookup("1BOLL"), nullptr);
    // Groups, missing records and formulas the map does not hold: 0, nothing done.
    const HTREEITEM hGroup = Group("G");
    // G contains MA and SECRET. A query for a group must not reach down to them, which the lookup
    // of MA at the end confirms.
    const TreeDeleteQuery group = {Page().GetNode(hGroup), hGroup};
    // The item is valid but the record is null, so the answer must check the record before it
    // reads it.
    const TreeDeleteQuery none = {nullptr, hGroup};
    EXPECT_EQ(AnswerTreeDeleteQuery(1, &group), 0);
    EXPECT_EQ(AnswerTreeDeleteQuery(1, &none), 0);
    EXPECT_EQ(AnswerTreeDeleteQuery(1, nullptr), 0);
    EXPECT_EQ(Lookup("1MA"), m_pMA);
}

TEST_F(TreeCommandTest, RenameGroupsUpperCasedAndFormulasThroughTheMap)
{
    CString edit;
    EXPECT_TRUE(Page().BeginLabelEdit(Formula(nullptr, "BOLL"), edit));
    // The item shows "1BOLL-布林"; the type digit and the description are left out, so the user
    // edits only the name.
    EXPECT_EQ(edit, CString("BOLL"));  // the bare name
    EXPECT_TRUE(Page().BeginLabelEdit(Group("G"), edit));
    EXPECT_FALSE(Page().BeginLabelEdit(Page().FindRootItem(""), edit));  // no record

    // Results of EndLabelEdit in this test: 0 for a cancelled edit, 1 for a renamed group or an
    // unchanged name, 2 for a name already taken, 5 for a renamed formula.
    EXPECT_EQ(Page().EndLabelEdit(Group("H"), "mine"), 1);
    EXPECT_NE(Group("MINE"), nullptr);
    EXPECT_EQ(Page().m_items.GetText(Group("MINE")), CString("MINE"));

    const HTREEITEM hBoll = Formula(nullptr, "BOLL");
    // The name is compared without regard to case, and MA lies in group G while BOLL lies below
    // the root: the clash is looked for among all formulas of the type, not only among the
    // neighbours.
    EXPECT_EQ(Page().EndLabelEdit(hBoll, "ma"), 2);  // taken by another formula of the type
    EXPECT_EQ(Page().m_items.GetText(hBoll), CString("1BOLL-布林"));
    EXPECT_EQ(Lookup("1BOLL"), m_pBOLL);
    EXPECT_EQ(Page().EndLabelEdit(hBoll, nullptr), 0);  // cancelled
    // "boll" upper-cased is the formula's own name. It must not count as taken by itself, and
    // nothing has to be renamed.
    EXPECT_EQ(Page().EndLabelEdit(hBoll, "boll"), 1);   // the same name

    const DWORD before = GetExprMapChangeCount();
    EXPECT_EQ(Page().EndLabelEdit(hBoll, "bands"), 5);
    // A renamed item gets the form name, two spaces, description, without the type digit that it
    // had before.
    EXPECT_EQ(Page().m_items.GetText(hBoll), CString("BANDS  布林"));
    // The same value is now found under the new key, so pointers to it stay valid across a rename.
    EXPECT_EQ(Lookup("1BANDS"), m_pBOLL);
    EXPECT_EQ(Lookup("1BOLL"), nullptr);
    EXPECT_NE(GetExprMapChangeCount(), before);
    // A common indicator keeps its bold state.
    EXPECT_EQ(Page().EndLabelEdit(Formula("G", "MA"), "ma2"), 5);
    EXPECT_EQ(Page().m_items.GetState(Formula("G", "MA2"), kItemBold), static_cast<UINT>(kItemBold));

    // The check-box tree renames only with a map of its own.
    TestTree check("", kTreeModeCheck);
    check.CopyItemsFrom(&Page(), 0, 0);
    EXPECT_FALSE(check.BeginLabelEdit(check.FindFormulaByName("BANDS", check.FindRootItem(kRootIndicator)), edit));
}

TEST_F(TreeCommandTest, DraggingMovesAFormulaOntoAnotherGroupAndRefusesItsOwn)
{
    const HTREEITEM hMA = Formula("G", "MA");
    CFormulaTreeItem* pNode = Page().GetNode(hMA);
    // Refused and None are different answers: Refused is for a formula dropped on the group it
    // already lies in, None for a source or target that cannot take part at all.
    EXPECT_EQ(Page().DropDraggedItem(hMA, Group("G")), TreeDropResult::Refused);  // its own group
    EXPECT_EQ(Page().DropDraggedItem(hMA, hMA), TreeDropResult::None);            // not a group
    EXPECT_EQ(Page().DropDraggedItem(hMA, Page().FindRootItem("")), TreeDropResult::None);
    EXPECT_EQ(Page().DropDraggedItem(Group("G"), Group("H")), TreeDropResult::None);  // only formulas move
    EXPECT_EQ(Page().DropDraggedItem(Bin(), Group("H")), TreeDropResult::None);
    EXPECT_EQ(Page().Dump(), kStart);

    EXPECT_EQ(Page().DropDraggedItem(hMA, Group("H")), TreeDropResult::Moved);
    // The move creates a new item, so hMA is no longer used and the formula is looked up again in
    // its new group.
    const HTREEITEM hMoved = Formula("H", "MA");
    EXPECT_EQ(Page().GetNode(hMoved), pNode);
    EXPECT_EQ(pNode->m_item, hMoved);
    // The selection follows the moved formula, so a command run next would act on it.
    EXPECT_EQ(Page().m_items.GetSelected(), hMoved);
    EXPECT_EQ(Page().Dump(), "技术指标\n  1BOLL-布林\n  G\n    1SECRET\n  H\n    1KDJ\n    1MA-均线\n回收站\n  1OLD\n");

    // Out of the recycle bin onto a group: the next save gives it the root's type.
    EXPECT_EQ(Page().DropDraggedItem(Page().Child(Bin(), 0), Group("G")), TreeDropResult::Moved);
    ASSERT_NE(Formula("G", "OLD"), nullptr);
    EXPECT_EQ(Lookup("1OLD"), m_pOld);
}

TEST(TreeTexts, CutsAt127BytesOnACharacterBoundaryAndTheQuestions)
{
    std::string text(126, 'a');
    text += "均线";  // the first character would straddle byte 127
    const CString cut = CutItemText(CString(text.c_str()));
    // Bytes 1 to 126 are letters, and byte 127 would be the first half of "均". The whole character
    // is dropped, which leaves 126.
    EXPECT_EQ(cut.GetLength(), 126);
    EXPECT_EQ(CutItemText(CString("short")), CString("short"));
    std::string exact(125, 'b');
    exact += "均";
    // 125 letters and one double-byte character make exactly 127 bytes, so nothing is cut.
    EXPECT_EQ(CutItemText(CString(exact.c_str())).GetLength(), 127);

    EXPECT_EQ(DeleteQuestionText(false, "MA", false), CString("您真的确定删除公式\"MA\"？(将删除到公式回收站里)"));
    EXPECT_EQ(DeleteQuestionText(true, "G", true),
              CString("您真的确定删除公式组\"G\"？(公式回收站里的删除将是永久删除)"));
    EXPECT_EQ(DeleteForGoodQuestionText("MA"), CString("您真的确定删除\"MA\"？(y/n)"));
}

TEST_F(TreeCommandTest, MovedLongTextEndsOnACharacterBoundary)
{
    // "LONGNAME  " and ten ASCII bytes, then double-byte characters: one of
    // them takes bytes 126 and 127.
    const std::string description = std::string(10, 'x') + std::string(120, '\xBE');
    CExpValue* pLong = AddFormula("LONGNAME", 1, description.c_str());
    const HTREEITEM hLong = Page().InsertFormula(kRootIndicator, 1, "G", pLong, nullptr, 0);
    // Inserting does not shorten the text. It is cut only by the move below, so this length is
    // needed for the test to mean anything.
    ASSERT_GT(Page().m_items.GetText(hLong).GetLength(), 127);
    ASSERT_EQ(Page().DropDraggedItem(hLong, Group("H")), TreeDropResult::Moved);
    const CString text = Page().m_items.GetText(Formula("H", "LONGNAME"));
    EXPECT_EQ(text.GetLength(), 126);
}

TEST_F(TreeCommandTest, CommandsOnTheSelection)
{
    Page().m_items.Select(Formula("G", "MA"));
    // The command is a toggle. MA starts as common, so the first run clears the flag and the bold
    // state and the second sets the flag again.
    EXPECT_TRUE(Page().RunCommand(kCmdCommonFormula));
    EXPECT_FALSE(m_pMA->GetFormula()->GetFlags() & kFormulaCommon);
    EXPECT_EQ(Page().m_items.GetState(Formula("G", "MA"), kItemBold), 0u);
    EXPECT_TRUE(Page().RunCommand(kCmdCommonFormula));
    EXPECT_TRUE(m_pMA->GetFormula()->GetFlags() & kFormulaCommon);

    Page().m_items.Select(Page().FindRootItem(""));
    Page().RunCommand(kCmdExpand);
    EXPECT_TRUE(Page().m_items.IsExpanded(Group("G")));
    Page().RunCommand(kCmdCollapse);
    EXPECT_FALSE(Page().m_items.IsExpanded(Group("G")));
    EXPECT_FALSE(Page().m_items.IsExpanded(Page().FindRootItem("")));

    // Messages recorded so far are dropped, so that the indexes below count only those of the next
    // commands.
    Page().m_sent.clear();
    Page().RunCommand(kCmdNewFormula);
    Page().m_items.Select(Formula(nullptr, "BOLL"));
    Page().RunCommand(kCmdEditFormula);
    Page().m_items.Select(Page().Child(Bin(), 0));
    Page().RunCommand(kCmdEditFormula);  // not in a type root
    // Three commands were run but only two messages sent: editing a formula that lies in the bin
    // sends nothing.
    ASSERT_EQ(Page().m_sent.size(), 2u);
    EXPECT_EQ(Page().m_sent[0].msg, 0x0111u);
    EXPECT_EQ(Page().m_sent[0].wParam, 1069u);
    EXPECT_EQ(Page().m_sent[1].msg, WM_TREE_ITEM_CHOSEN);
    EXPECT_EQ(Page().m_sent[1].wParam, 2u);
    // The message carries the formula's expression, not its value or the tree's record.
    EXPECT_EQ(Page().m_sent[1].lParam, reinterpret_cast<LPARAM>(m_pBOLL->GetFormula()));
    EXPECT_FALSE(Page().RunCommand(kCmdDeleteFormula));  // asks first: the window's
}

TEST_F(TreeCommandTest, NewGroupGoesBelowTheRootAboveTheSelectionUnlessTheNameIsTaken)
{
    // The selection lies inside G, but the new group must still become a child of the type root,
    // since groups are not nested here.
    Page().m_items.Select(Formula("G", "MA"));
    const HTREEITEM h = Page().NewGroup("NEW");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Page().m_items.GetParent(h), Page().FindRootItem(""));
    EXPECT_TRUE(Page().IsGroupItem(h));
    // The groups added in SetUp left the counter at 0, so this one refresh comes from NewGroup.
    EXPECT_EQ(m_manager.m_refreshes, 1);
    // "g" clashes with the existing G regardless of case. The call returns null, warns with the
    // name as typed and asks for no further refresh.
    EXPECT_EQ(Page().NewGroup("g"), nullptr);
    EXPECT_EQ(Page().m_warnings, std::vector<std::string>{"g"});
    EXPECT_EQ(m_manager.m_refreshes, 1);
}

TEST_F(TreeCommandTest, DropFromAnotherTreeTakesTheRecordAlong)
{
    TestTree& other = *m_manager.m_pages[1];
    CExpValue* pSys = AddFormula("SYS", 4);
    const HTREEITEM hSys = other.InsertFormula(kRootTrading, 4, "T", pSys, nullptr, 0);
    // DropFromTree is given only the source tree and takes that tree's selected item, so the
    // formula must be selected first.
    other.m_items.Select(hSys);
    EXPECT_FALSE(Page().DropFromTree(nullptr, Group("G")));       // no source recorded
    EXPECT_FALSE(Page().DropFromTree(&other, Formula("G", "MA")));  // onto a formula
    const int nodes = Page().GetNodeCount();
    EXPECT_TRUE(Page().DropFromTree(&other, Group("G")));
    // The record moves with the formula: this page has one more, and the source no longer shows
    // the item.
    EXPECT_EQ(Page().GetNodeCount(), nodes + 1);
    EXPECT_NE(Page().FindFormulaByName("SYS", Group("G")), nullptr);
    EXPECT_EQ(other.FindFormulaByName("SYS", other.FindGroup("T", FALSE, nullptr)), nullptr);
    // Onto its own parent: refused.
    Page().m_items.Select(Formula("G", "MA"));
    // Source and target are the same page, and MA already lies in G.
    EXPECT_FALSE(Page().DropFromTree(&Page(), Group("G")));
    // Only a manager page takes drops.
    TestTree host("", kTreeModeHost);
    EXPECT_FALSE(host.DropFromTree(&Page(), nullptr));
}

TEST_F(TreeCommandTest, CopiesNeverHandOutAFormulaTheMapNoLongerHolds)
{
    TestTree popup("", kTreeModeFormulas);
    CopyFromEveryPage(m_manager, popup, kCopyFromPage);
    TestTree host("", kTreeModeHost);
    // The page is copied into three kinds of tree, each with items of its own, because each kind
    // hands a chosen formula on in a different way.
    host.CopyItemsFrom(&Page(), kCopyFromPage, 0);
    TestTree tab("", kTreeModeTab);
    tab.CopyItemsFrom(&Page(), 0, 0);
    const HTREEITEM hPopupBoll = popup.FindFormulaByName("BOLL", popup.FindRootItem(kRootIndicator));
    const HTREEITEM hHostBoll = host.FindFormulaByName("BOLL", host.FindRootItem(kRootIndicator));
    const HTREEITEM hTabBoll = tab.FindFormulaByName("BOLL", tab.FindRootItem(kRootIndicator));
    ASSERT_NE(hPopupBoll, nullptr);
    // The map has not changed since the popup was filled, so its content is kept.
    EXPECT_FALSE(popup.DropStaleContent());

    ASSERT_TRUE(Page().DeleteItem(Formula(nullptr, "BOLL"), false));
    // The copies do not belong to the manager's pages and do not count as showing the formula. The
    // value is therefore really gone, while their records still point to where it was.
    ASSERT_EQ(Lookup("1BOLL"), nullptr);
    // The three copies still carry a record on the deleted value; none is read.
    popup.m_items.Select(hPopupBoll);
    popup.ChooseItem();
    EXPECT_TRUE(popup.m_sent.empty());
    host.HandItemToHost(hHostBoll);
    ASSERT_EQ(host.m_sent.size(), 1u);
    EXPECT_EQ(host.m_sent[0].wParam, 0x1006u);  // as text only
    tab.OnSelectionChanged(nullptr, hTabBoll);
    ASSERT_EQ(tab.m_sent.size(), 1u);
    EXPECT_EQ(tab.m_sent[0].wParam, 7u);
    // The search goes through a tree that still holds the stale record of BOLL; it must pass over
    // it and still find MA.
    EXPECT_EQ(tab.FindNodeByExpression(m_pMA->GetFormula(), 0)->GetValue(), m_pMA);

    // The popup empties itself: the map changed since it was filled.
    EXPECT_TRUE(popup.DropStaleContent());
    EXPECT_EQ(popup.Dump(), "");
    EXPECT_EQ(popup.GetNodeCount(), 0);
    // The popup is empty now and the map has not changed again, so a second call has nothing to
    // drop.
    EXPECT_FALSE(popup.DropStaleContent());
}

TEST_F(TreeCommandTest, ChangeCounterMovesWithEveryChangeOfTheSharedMapOnly)
{
    // One action on a map, and whether the change counter is expected to move with it.
    struct Step {
        const char* what;
        std::function<void()> run;
        bool counts;
    };
    CExprNameMap other;
    // The steps build on each other and must keep this order: "add present" needs the NEW2 of the
    // step before, and the two removals need NEW1 and NEW2 in the map.
    const Step steps[] = {
        {"store", [&] { AddFormula("NEW1", 1); }, true},
        {"add if absent", [&] { Map().AddIfAbsent("1NEW2", MakeValue("NEW2", 1)); }, true},
        {"add present", [&] {
             // The key is taken, so the map does not keep this value. The unique_ptr remains its
             // owner and frees it.
             std::unique_ptr<CExpValue> p(MakeValue("NEW2", 1));
             EXPECT_EQ(Map().AddIfAbsent("1NEW2", p.get()), nullptr);
         }, false},
        {"reset in place", [&] { m_pKDJ->Reset(); }, true},
        {"remove", [&] {
             // The pointer is fetched first, because after RemoveFormula the key no longer leads
             // to it. The value leaves the order list before it is deleted, so no entry is left
             // pointing to freed memory.
             CObject* p = nullptr;
             Map().Lookup("1NEW1", p);
             Map().RemoveFormula("NEW1", 1);
             Map().RemoveFromOrder(p);
             delete p;
         }, true},
        {"remove and delete", [&] { Map().RemoveAndDelete("1NEW2"); }, true},
        {"look up", [&] {
             CObject* p = nullptr;
             Map().Lookup("1MA", p);
         }, false},
        {"another map", [&] { other.SetAt("X", MakeValue("X", 1)); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const DWORD before = GetExprMapChangeCount();
        step.run();
        // Only a difference is checked, not its size, since one action may move the counter more
        // than once.
        EXPECT_EQ(GetExprMapChangeCount() != before, step.counts);
    }
    // Emptied before the counter is read again, so that the last check measures the shared map
    // alone.
    CExprNameMap::RemoveAll(&other, FALSE);
    const DWORD before = GetExprMapChangeCount();
    CExprNameMap::RemoveAll(&Map(), FALSE);
    EXPECT_NE(GetExprMapChangeCount(), before);
}

}  // namespace
