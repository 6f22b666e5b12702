// The formula tree's algorithms on the in-memory store.
#include "tests/manager/ManagerTestSupport.h"

namespace {

// Builds small formula trees without a window and compares their indented text dumps, item states
// and recorded notices with literal expectations. The usual path is that AddFormula puts values
// into the shared expression map, Reload turns the map into a manager page, and CopyItemsFrom, the
// moves or a TestManager carry items on to other trees. FillPage gives many tests the same page
// and keeps three values for pointer comparisons. A formula must be in the map before Reload to be
// listed by it; one added later shows up only where a test places it. CheckTreeTest adds a tree
// with check marks and its own map.
class TreeCoreTest : public ManagerTest {
protected:
    // A manager page: 技术指标 [G [MA (common), KDJ], EMPTY, BOLL], 回收站 [OLD].
    void FillPage(TestTree& page)
    {
        // The three values go into the map before Reload, which lists them directly below the type
        // root. The extra flags are what later filters pick on: MA has kFormulaCommon, KDJ has 8,
        // BOLL has neither.
        m_pMA = AddFormula("MA", 1, "均线", 16 | kFormulaCommon);
        m_pKDJ = AddFormula("KDJ", 1, "", 16 | 8);
        m_pBOLL = AddFormula("BOLL", 1, "布林", 16);
        page.Reload(kRootIndicator, 1);
        const HTREEITEM hRoot = page.FindRootItem("");
        // EMPTY stays without children so that copying and pruning can be told apart: a copy may
        // keep the group, a prune must drop it.
        page.AddGroup("EMPTY");
        const HTREEITEM hGroup = page.AddGroup("G");
        ASSERT_EQ(page.MoveFormulaToGroup(page.FindFormulaByName("MA", hRoot), hGroup, nullptr), 1);
        ASSERT_EQ(page.MoveFormulaToGroup(page.FindFormulaByName("KDJ", hRoot), hGroup, nullptr), 1);
        // OLD enters the map only after Reload, so it appears in the recycle bin and not a second
        // time below the type root.
        page.InsertFormula(kRootRecycle, 16, "", AddFormula("OLD", 1), page.FindRootItem(kRootRecycle), 0);
    }
    CExpValue* m_pMA = nullptr;
    CExpValue* m_pKDJ = nullptr;
    CExpValue* m_pBOLL = nullptr;
};

// SYS has type 4 and is left out of a page loaded for type 1. The sort ignores case: by raw bytes
// "MA" would come before "kdj". A formula without a description shows its bare key, such as 1ASI;
// one with a description gets it appended after a dash.
TEST_F(TreeCoreTest, PageWithoutGroupFileShowsItsTypesFormulasByKeySortedAndAnEmptyRecycleBin)
{
    AddFormula("kdj", 1, "随机");
    AddFormula("MA", 1, "", 16 | kFormulaCommon);
    AddFormula("ASI", 1);
    AddFormula("SYS", 4);
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    EXPECT_EQ(page.Dump(), "技术指标\n  1ASI\n  1kdj-随机\n  1MA\n回收站\n");
    EXPECT_EQ(page.m_items.GetSelected(), page.m_items.GetRoot());
    int nImage = 0, nSelected = 0;
    page.m_items.GetImages(page.FindFormulaByName("MA", page.m_items.GetRoot()), nImage, nSelected);
    // The common flag alone changes the picture: MA carries it and gets image 3, ASI does not and
    // gets 4.
    EXPECT_EQ(nImage, 3);
    page.m_items.GetImages(page.FindFormulaByName("ASI", page.m_items.GetRoot()), nImage, nSelected);
    EXPECT_EQ(nImage, 4);
    EXPECT_EQ(page.m_fileName, CString(kRootIndicator));
}

TEST_F(TreeCoreTest, ReloadWithoutSharedMapDoesNothing)
{
    // Takes the shared maps away, so Reload has nothing to read and must leave even the roots
    // unmade. The AttachHost at the end restores them before the fixture is torn down.
    DetachHost();
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    EXPECT_EQ(page.Dump(), "");
    AttachHost(nullptr);
}

TEST_F(TreeCoreTest, SortedInsertionFoldsAsciiLettersOnlyAndKeepsCodePageOrder)
{
    // After folding, the third letters decide: 'c' sorts before 'd', although as raw bytes 'a'
    // would follow 'A'.
    EXPECT_LT(CompareTreeText("abc", "ABD"), 0);
    EXPECT_EQ(CompareTreeText("Ma", "mA"), 0);
    // Shows the direction of the fold. Raw 'Z' is 0x5A and lies before '[' at 0x5B; folded to 'z'
    // it is 0x7A and lies after it. Folding to upper case would reverse this result.
    EXPECT_GT(CompareTreeText("Z", "["), 0);  // 'z' after '['
    // Lead bytes of Chinese characters are above 0x7F, so they must compare as unsigned values to
    // come after the ASCII letters.
    EXPECT_LT(CompareTreeText("ZZ", "均线"), 0);
    EXPECT_LT(CompareTreeText("啊", "吧"), 0);  // pinyin order of the common characters
    // A trail byte that looks like 'A' (0x41) is not folded: "丄" is 0x81 0x41.
    EXPECT_NE(CompareTreeText("\x81\x41", "\x81\x61"), 0);
}

TEST_F(TreeCoreTest, FindRootIsTrimmedAndCaseBlindAndEmptyMeansTheOwnRoot)
{
    TestTree tree("Own");
    // The stored text has blanks around it and another case than the tree's name "Own", so the
    // lookup with an empty name passes only if both differences are ignored.
    tree.m_items.Insert(nullptr, FT_INSERT_LAST, "  own ", 0, 0, 0);
    const HTREEITEM hOther = tree.m_items.Insert(nullptr, FT_INSERT_LAST, "Other", 0, 0, 0);
    EXPECT_EQ(tree.FindRootItem(""), tree.m_items.GetRoot());
    EXPECT_EQ(tree.FindRootItem("OTHER"), hOther);
    EXPECT_EQ(tree.FindRootItem("none"), nullptr);
}

TEST_F(TreeCoreTest, GroupLookupsWarnAlsoOnARootAndSkipTheRecycleBin)
{
    TestTree page(kRootIndicator);
    FillPage(page);
    // With TRUE the lookup records a warning when the name is already in use, and still returns
    // the group it found.
    EXPECT_EQ(page.FindGroup("g", TRUE, nullptr), page.FindGroupInRoot("G", page.FindRootItem("")));
    // The warning carries the name as it was asked for, "g", not the group's own spelling "G".
    EXPECT_EQ(page.m_warnings, std::vector<std::string>{"g"});
    EXPECT_EQ(page.FindGroup(kRootIndicator, TRUE, nullptr), page.FindRootItem(""));
    EXPECT_EQ(page.m_warnings.size(), 2u);
    // The recycle bin is a root too, but it is not offered as a group, so a formula cannot be
    // filed there by name.
    EXPECT_EQ(page.FindGroup(kRootRecycle, FALSE, nullptr), nullptr);
    // A null root stands for the page's own type root here, so both lookups end at the same group.
    EXPECT_EQ(page.FindGroupInRoot("G", nullptr), page.FindGroup("G", FALSE, nullptr));
    EXPECT_EQ(page.FindGroupInRoot("BOLL布林", nullptr), nullptr);

    const HTREEITEM hGroup = page.FindGroup("G", FALSE, nullptr);
    const HTREEITEM hMA = page.FindFormulaByName("ma", hGroup);
    ASSERT_NE(hMA, nullptr);
    EXPECT_EQ(page.GetItemFormula(hMA), m_pMA->GetFormula());
    // The start item may be a formula instead of a group; the search then runs forward through its
    // siblings. G holds KDJ, MA in that order, so MA is reached from KDJ, while the next check
    // finds no KDJ from MA because the search does not wrap round.
    EXPECT_EQ(page.FindFormulaByName("MA", page.FindFormulaByName("KDJ", hGroup)), hMA);  // from KDJ on
    EXPECT_EQ(page.FindFormulaByName("KDJ", hMA), nullptr);
    // BOLL lies beside G, not in it: a search that starts at a group stays among its children.
    EXPECT_EQ(page.FindFormulaByName("BOLL", hGroup), nullptr);
    // The lookup goes from the expression back to its item. The two checks after it show its side
    // effect: the item ends up selected and its group expanded, so a caller that only wants the
    // record still moves the selection.
    EXPECT_EQ(page.FindNodeByExpression(m_pKDJ->GetFormula(), 2)->m_item, page.FindFormulaByName("KDJ", hGroup));
    EXPECT_EQ(page.m_items.GetSelected(), page.FindFormulaByName("KDJ", hGroup));
    EXPECT_TRUE(page.m_items.IsExpanded(hGroup));

    EXPECT_TRUE(page.IsInTypeRoot(hMA));
    // The recycle bin's child OLD is a type 1 formula like MA; its place in the tree decides the
    // answer, not its type.
    EXPECT_FALSE(page.IsInTypeRoot(page.Child(page.FindRootItem(kRootRecycle), 0)));
    // Both start at -1, so the zeros checked below prove that GetRootFlags writes them.
    int current = -1, combined = -1;
    EXPECT_EQ(page.GetRootFlags(current, combined), 1u);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(combined, 0);
    EXPECT_EQ(page.GetTreeType(), 1);
    EXPECT_TRUE(page.IsNamed("技术指标"));
}

// The low bits of the flags filter formulas by their own flags, while the high bits choose the
// layout or what happens to the target. A filter removes formulas but keeps groups, hence EMPTY
// and an emptied G can remain; the flat layout drops the groups altogether. The recycle bin with
// OLD appears in none of the dumps.
TEST_F(TreeCoreTest, CopyFlagsDecideWhatAnotherTreeTakesOver)
{
    TestTree page(kRootIndicator);
    FillPage(page);
    // A formula the map no longer holds is never copied.
    std::unique_ptr<CExpValue> pLost(MakeValue("LOST", 1));
    // LOST is placed in G of the page but was never stored in the map, so its absence from the
    // dumps below tests the check against the map.
    page.InsertFormula(kRootIndicator, 1, "G", pLost.get(), nullptr, 0);

    // One copy request and the dump it must give. The flags filter and mask2 are separate
    // arguments: 0x8 in flags keeps KDJ, whose flags are 16 | 8, and 0x1 in mask2 keeps MA.
    struct Case {
        const char* what;
        DWORD flags;
        DWORD mask2;
        const char* dump;
    } cases[] = {
        {"whole page", 0x10000, 0, "技术指标\n  BOLL-布林\n  EMPTY\n  G\n    KDJ\n    MA-均线\n"},
        {"flat", 0x80000, 0, "技术指标\n  BOLL-布林\n  KDJ\n  MA-均线\n"},
        {"flat, common only", 0x80001, 0, "技术指标\n  MA-均线\n"},
        {"flag filter", 0x8, 0, "技术指标\n  EMPTY\n  G\n    KDJ\n"},
        {"second filter", 0, 0x1, "技术指标\n  EMPTY\n  G\n    MA-均线\n"},
        {"type roots left out", 0x100000, 0, "BOLL-布林\nEMPTY\nG\n  KDJ\n  MA-均线\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new target, because a copy without the clearing bit adds to what is
        // already there.
        TestTree target("", kTreeModeHost);
        target.CopyItemsFrom(&page, c.flags, c.mask2);
        EXPECT_EQ(target.Dump(), c.dump);
    }

    // Clearing first; and a source that is not a manager page gives nothing.
    TestTree target("", kTreeModeTab);
    // This root must be gone after the copy: 0x20000 empties the target before it fills it.
    target.m_items.Insert(nullptr, FT_INSERT_LAST, "old", 0, 0, 0);
    target.CopyItemsFrom(&page, 0x20000, 0);
    EXPECT_EQ(target.Dump(), "技术指标\n  BOLL-布林\n  EMPTY\n  G\n    KDJ\n    MA-均线\n");
    TestTree notAPage("", kTreeModeTab);
    // The target now shows the same roots as a page, yet the requests with 0x10000 and 0x20000
    // refuse it: what counts is the kind of the source tree, not its contents. A null source is
    // ignored.
    notAPage.CopyItemsFrom(&target, 0x10000, 0);
    notAPage.CopyItemsFrom(&target, 0x20000, 0);
    notAPage.CopyItemsFrom(nullptr, 0, 0);
    EXPECT_EQ(notAPage.Dump(), "");
    // Without those two bits a tree that is no manager page is accepted as a source, and the copy
    // is complete.
    notAPage.CopyItemsFrom(&target, 0, 0);
    EXPECT_EQ(notAPage.Dump(), target.Dump());
    // Copied formulas point at the map's values; bold follows the source.
    const HTREEITEM hMA = target.FindFormulaByName("MA", target.FindGroup("G", FALSE, nullptr));
    // This tree has no map of its own, so the copied item shares the value instead of cloning it.
    // The map must therefore outlive the use of such items.
    EXPECT_EQ(target.GetNode(hMA)->GetValue(), m_pMA);
    EXPECT_EQ(target.m_items.GetState(hMA, kItemBold), kItemBold);
    EXPECT_EQ(target.GetNode(target.FindRootItem(kRootIndicator))->m_kind, kNodeCopiedRoot);
}

// The two sources are copied one after the other, the first with the clearing bit and the second
// without it, so that both roots stand in one tree. A null start item then covers both: EMPTY goes
// from the first root and NOTHING from the second. Formulas have no children either, but their
// node records keep them from being taken for empty groups.
TEST_F(TreeCoreTest, PruneDropsEmptyGroupsOfEveryCopiedRootButNoFormula)
{
    TestTree page(kRootIndicator);
    FillPage(page);
    TestTree other(kRootTrading);
    // Stored before the Reload of the trading page, which would otherwise have no formula to show.
    AddFormula("SYS", 4);
    other.Reload(kRootTrading, 4);
    other.AddGroup("NOTHING");
    TestTree target("", kTreeModeHost);
    target.CopyItemsFrom(&page, 0x20000, 0);
    target.CopyItemsFrom(&other, 0x10000, 0);
    target.PruneEmptyItems(nullptr);
    EXPECT_EQ(target.Dump(), "技术指标\n  BOLL-布林\n  G\n    KDJ\n    MA-均线\n交易系统\n  SYS\n");
    EXPECT_TRUE(target.m_items.IsExpanded(target.m_items.GetRoot()));

    // Roots without node records: the roots are the level.
    TestTree plain("");
    plain.m_items.Insert(nullptr, FT_INSERT_LAST, "empty", 0, 0, 0);
    const HTREEITEM hFull = plain.m_items.Insert(nullptr, FT_INSERT_LAST, "full", 0, 0, 0);
    plain.m_items.Insert(hFull, FT_INSERT_LAST, "x", 0, 0, 0);
    // Only the root level is examined here: "empty" has no child and goes, "full" has one and
    // stays, and its childless "x" is not touched.
    plain.PruneEmptyItems(nullptr);
    EXPECT_EQ(plain.Dump(), "full\n  x\n");
}

TEST_F(TreeCoreTest, ClearTreeOfAHostTreeKeepsItsOtherRoots)
{
    TestTree page(kRootIndicator);
    FillPage(page);
    TestTree host("", kTreeModeHost);
    host.CopyItemsFrom(&page, 0x20000, 0);
    host.m_items.Insert(nullptr, FT_INSERT_LAST, "mine", 0, 0, 0);
    // Kept so that the later comparison proves there were node records to release; a count of 0
    // from the start would make the check for 0 meaningless.
    const int nodes = host.GetNodeCount();
    host.ClearTree();
    // "mine" was inserted directly, with item data 0 and no node record. It therefore survives in
    // a host tree without adding to the node count, whereas a manager page loses everything.
    EXPECT_EQ(host.Dump(), "mine\n");
    EXPECT_LT(host.GetNodeCount(), nodes);
    EXPECT_EQ(host.GetNodeCount(), 0);
    page.ClearTree();
    EXPECT_EQ(page.Dump(), "");
    EXPECT_EQ(page.GetNodeCount(), 0);
}

TEST_F(TreeCoreTest, SingleFormulaPlacements)
{
    TestTree page(kRootIndicator);
    FillPage(page);
    const HTREEITEM hGroup = page.FindGroup("G", FALSE, nullptr);
    // The selection is the input of AddFormulaNearSelection: with MA selected, the new item lands
    // in MA's group G and becomes the selection itself.
    page.m_items.Select(page.FindFormulaByName("MA", hGroup));
    CExpValue* pNew = AddFormula("NEW", 1, "新");
    ASSERT_EQ(page.AddFormulaNearSelection("NEW", pNew), 1);
    const HTREEITEM hNew = page.FindFormulaByName("NEW", hGroup);
    ASSERT_NE(hNew, nullptr);
    EXPECT_EQ(page.m_items.GetText(hNew), CString("NEW-新"));
    EXPECT_EQ(page.m_items.GetSelected(), hNew);

    // Changing the formula does not touch the item's text; it is UpdateFormulaItem that looks up
    // the key in the map and writes the text again. An unknown key gives null.
    pNew->GetFormula()->SetDescription("改");
    EXPECT_EQ(page.UpdateFormulaItem("1NEW", 1, hNew, &Map()), hNew);
    EXPECT_EQ(page.m_items.GetText(hNew), CString("NEW-改"));
    EXPECT_EQ(page.UpdateFormulaItem("1NONE", 1, hNew, &Map()), nullptr);

    // A move to a named group makes it; the record follows the item.
    CFormulaTreeItem* pNode = page.GetNode(hNew);
    ASSERT_EQ(page.MoveFormulaToGroup(hNew, nullptr, "H"), 1);
    // The item is looked up again because a move may give it another handle; the record's m_item
    // must follow to the new one, or the way from record to item would break.
    const HTREEITEM hMoved = page.FindFormulaByName("NEW", page.FindGroup("H", FALSE, nullptr));
    EXPECT_EQ(page.GetNode(hMoved), pNode);
    EXPECT_EQ(pNode->m_item, hMoved);
    // Moving a formula into the group it already lies in counts as success and returns 1.
    EXPECT_EQ(page.MoveFormulaToGroup(hMoved, page.FindGroup("H", FALSE, nullptr), nullptr), 1);
    EXPECT_EQ(page.MoveFormulaToGroup(hMoved, page.FindRootItem(""), nullptr), 0);  // not a group
    // With neither a group item nor a group name there is no destination, so nothing is moved and
    // the result is 0.
    EXPECT_EQ(page.MoveFormulaToGroup(hMoved, nullptr, ""), 0);
}

TEST_F(TreeCoreTest, SelectionNoticesByMode)
{
    TestTree page(kRootIndicator);
    FillPage(page);
    const HTREEITEM hMA = page.FindFormulaByName("MA", page.FindGroup("G", FALSE, nullptr));
    const HTREEITEM hOld = page.Child(page.FindRootItem(kRootRecycle), 0);
    // The handler is called directly with the old and the new item. Each call sends one notice: MA
    // gives its formula, while the recycled formula and the root give 0, which lets the receiver
    // drop what it showed before.
    page.OnSelectionChanged(nullptr, hMA);
    page.OnSelectionChanged(hMA, hOld);  // outside the type roots
    page.OnSelectionChanged(hOld, page.FindRootItem(""));
    ASSERT_EQ(page.m_sent.size(), 3u);
    EXPECT_EQ(page.m_sent[0].lParam, reinterpret_cast<LPARAM>(m_pMA->GetFormula()));
    EXPECT_EQ(page.m_sent[0].msg, WM_TREE_ITEM_CHOSEN);
    EXPECT_EQ(page.m_sent[1].lParam, 0);
    EXPECT_EQ(page.m_sent[2].lParam, 0);
    // Emptied so that the count after ChooseItem covers that call alone.
    page.m_sent.clear();
    page.m_items.Select(hMA);
    page.ChooseItem();  // 修改公式
    ASSERT_EQ(page.m_sent.size(), 1u);
    EXPECT_EQ(page.m_sent[0].wParam, 2u);

    // The tab control's tree: formulas, combined conditions, the rest.
    TestTree tab("", kTreeModeTab);
    tab.CopyItemsFrom(&page, 0, 0);
    const HTREEITEM hUnion = tab.m_items.Insert(nullptr, FT_INSERT_LAST, kRootUnion, 27, 27, 0);
    int condition = 0;  // stands for the CUnionCondition the load places there
    // The item data is the condition's address itself, not a node record as with formulas. The
    // notice must return it unread as lParam, so the address of a plain int is enough for the
    // test.
    const HTREEITEM hCond = tab.m_items.Insert(hUnion, FT_INSERT_LAST, "C", 9, 9, reinterpret_cast<DWORD_PTR>(&condition));
    tab.OnSelectionChanged(nullptr, tab.FindFormulaByName("BOLL", tab.FindRootItem(kRootIndicator)));
    tab.OnSelectionChanged(nullptr, hCond);
    tab.OnSelectionChanged(nullptr, tab.FindRootItem(kRootIndicator));
    ASSERT_EQ(tab.m_sent.size(), 3u);
    EXPECT_EQ(tab.m_sent[0].wParam, static_cast<WPARAM>(kValueFormula));
    EXPECT_EQ(tab.m_sent[0].lParam, reinterpret_cast<LPARAM>(m_pBOLL->GetFormula()));
    EXPECT_EQ(tab.m_sent[1].wParam, static_cast<WPARAM>(kValueCondition));
    EXPECT_EQ(tab.m_sent[1].lParam, reinterpret_cast<LPARAM>(&condition));
    EXPECT_EQ(tab.m_sent[2].wParam, 7u);
    // An item that is neither a formula nor a condition goes out under another code and to another
    // destination than the first two notices.
    EXPECT_EQ(tab.m_sent[2].to, 2);

    // A host tree hands a formula over as two hand-overs, anything else as text.
    TestTree host("", kTreeModeHost);
    host.CopyItemsFrom(&page, 0x10000, 0);
    host.HandItemToHost(host.FindFormulaByName("BOLL", host.FindRootItem(kRootIndicator)));
    host.HandItemToHost(host.FindRootItem(kRootIndicator));
    // The formula makes two messages and the root one, three in all. The order within the pair
    // matters: 0x100B comes first, then 0x1002 with the formula's pointer.
    ASSERT_EQ(host.m_sent.size(), 3u);
    EXPECT_EQ(host.m_sent[0].wParam, 0x100Bu);
    EXPECT_EQ(host.m_sent[1].wParam, 0x1002u);
    EXPECT_EQ(host.m_sent[1].lParam, reinterpret_cast<LPARAM>(m_pBOLL->GetFormula()));
    EXPECT_EQ(host.m_sent[2].wParam, 0x1006u);
}

// The prompt is a plain function without a context argument, so its count and its answer are kept
// in globals that the tests set before each use.
int g_prompts = 0;
bool g_answer = false;
// Stands in for the password dialog. A false g_answer acts like a cancelled prompt and skips the
// password check; otherwise "pw" is tried, which is the password SetUp gives to SECRET.
bool CountingPrompt(LPCSTR prompt, CExpression* pFormula)
{
    ++g_prompts;
    EXPECT_STREQ(prompt, "请输入公式密码");
    return g_answer && pFormula->CheckPassword("pw");
}

// Fixture for a tree with check marks, copied from a page that holds G [A, SECRET] and H [C].
// Because the check tree has its own map, its formulas are copies and can be compared with the
// shared ones.
class CheckTreeTest : public TreeCoreTest {
protected:
    void SetUp() override
    {
        TreeCoreTest::SetUp();
        m_page = std::make_unique<TestTree>(kRootIndicator);
        m_page->Reload(kRootIndicator, 1);
        // Added after Reload, so each formula appears only in its group. InsertFormula gets a
        // group name and no item, and makes G or H when it is first needed.
        m_page->InsertFormula(kRootIndicator, 1, "G", AddFormula("A", 1), nullptr, 0);
        m_page->InsertFormula(kRootIndicator, 1, "G", AddFormula("SECRET", 1, "", 16, "pw"), nullptr, 0);
        m_page->InsertFormula(kRootIndicator, 1, "H", AddFormula("C", 1), nullptr, 0);
        m_check = std::make_unique<TestTree>("", kTreeModeCheck);
        // Must be set before the copy: CopyItemsFrom puts its clones into this map.
        m_check->m_ownMap = &m_own;
        m_check->CopyItemsFrom(m_page.get(), kCopyByRecord, 0);
        SetFormulaPasswordPrompt(nullptr);
        // A null item means the whole tree, so each test starts with nothing checked. The prompt
        // is removed just before, so a test has to install the one it needs.
        m_check->SetCheckRecursive(nullptr, kCheckOff);
        g_prompts = 0;
    }
    void TearDown() override
    {
        // The tree goes first because its items refer to values in m_own, which the next call
        // empties.
        m_check.reset();
        CExprNameMap::RemoveAll(&m_own, FALSE);
        TreeCoreTest::TearDown();
    }
    // Items are looked up by name at each use, so a test holds no handles that a change to the
    // tree could make stale.
    HTREEITEM Group(LPCSTR name) { return m_check->FindGroup(name, FALSE, nullptr); }
    HTREEITEM Formula(LPCSTR group, LPCSTR name) { return m_check->FindFormulaByName(name, Group(group)); }

    std::unique_ptr<TestTree> m_page;
    std::unique_ptr<TestTree> m_check;
    // Declared last and so destroyed before m_check; that is why TearDown releases the tree
    // explicitly instead of leaving it to the destructor.
    CExprNameMap m_own;
};

// A refused password leaves SECRET unchecked but does not undo the rest: A and the group itself
// still count as checked. A group marked kCheckOn may therefore contain an unchecked formula.
TEST_F(CheckTreeTest, CheckingAGroupAsksTheProtectedFormulasPasswordOnce)
{
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "password given" : "prompt cancelled");
        // Unchecks everything left from the first round; otherwise the toggle would find G checked
        // and turn it off, and no password would be asked.
        m_check->SetCheckRecursive(nullptr, kCheckOff);
        g_prompts = 0;
        g_answer = answer;
        SetFormulaPasswordPrompt(&CountingPrompt);
        m_check->ToggleCheck(Group("G"));
        EXPECT_EQ(g_prompts, 1);
        EXPECT_EQ(m_check->GetCheckState(Group("G")), kCheckOn);
        EXPECT_EQ(m_check->GetCheckState(Formula("G", "A")), kCheckOn);
        EXPECT_EQ(m_check->GetCheckState(Formula("G", "SECRET")), answer ? kCheckOn : kCheckOff);
        // The root holds G and H; only G is checked.
        EXPECT_EQ(m_check->GetCheckState(m_check->FindRootItem(kRootIndicator)), kCheckPartly);
        EXPECT_TRUE(m_check->HasCheckedItem(m_check->FindRootItem(kRootIndicator)));
        EXPECT_FALSE(m_check->HasCheckedItem(Group("H")));
    }
    // Without a prompt (before the dialog exists) a protected formula is refused.
    SetFormulaPasswordPrompt(nullptr);
    EXPECT_FALSE(m_check->AskPassword(Formula("G", "SECRET")));
    // Formulas without a password and groups pass without a prompt, so only protected items depend
    // on one being installed.
    EXPECT_TRUE(m_check->AskPassword(Formula("G", "A")));
    EXPECT_TRUE(m_check->AskPassword(Group("G")));
    // Unchecking never asks.
    SetFormulaPasswordPrompt(&CountingPrompt);
    g_prompts = 0;
    m_check->ToggleCheck(m_check->FindRootItem(kRootIndicator));
    m_check->ToggleCheck(m_check->FindRootItem(kRootIndicator));
    // The two toggles pass over SECRET twice, but only the one that checks it may ask, which makes
    // a single prompt.
    EXPECT_EQ(g_prompts, 1);
}

TEST_F(CheckTreeTest, CancelledPasswordOnSelectionKeepsThePreviousItemAndSendsNothing)
{
    SetFormulaPasswordPrompt(&CountingPrompt);
    g_answer = false;
    m_check->OnSelectionChanged(nullptr, Formula("G", "A"));
    ASSERT_EQ(m_check->m_sent.size(), 1u);
    EXPECT_EQ(m_check->m_sent[0].msg, WM_TREE_ITEM_PICKED);
    // A check tree hands over the node record, where a manager page sends the formula's own
    // pointer.
    EXPECT_EQ(m_check->m_sent[0].lParam, reinterpret_cast<LPARAM>(m_check->GetNode(Formula("G", "A"))));
    m_check->OnSelectionChanged(Formula("G", "A"), Formula("G", "SECRET"));
    EXPECT_EQ(m_check->m_sent.size(), 1u);
    // The handler itself puts the selection back to the old item, which is why it needs that item
    // as its first argument. No second message goes out, so the receiver keeps showing A.
    EXPECT_EQ(m_check->m_items.GetSelected(), Formula("G", "A"));
    g_answer = true;
    m_check->OnSelectionChanged(Formula("G", "A"), Formula("G", "SECRET"));
    EXPECT_EQ(m_check->m_sent.size(), 2u);
    EXPECT_EQ(m_check->m_items.GetSelected(), Formula("G", "SECRET"));
}

TEST_F(CheckTreeTest, CopiesIntoTheOwnMapAreMarkedWhenTheSharedMapHoldsThem)
{
    // A, SECRET and C: the copy takes over a protected formula as well, with no password asked at
    // this stage.
    EXPECT_EQ(m_own.GetCount(), 3);
    CObject* pOwn = nullptr;
    ASSERT_TRUE(m_own.Lookup("1A", pOwn));
    EXPECT_NE(pOwn, Lookup("1A"));  // a copy: no value lives in two maps
    EXPECT_EQ(m_check->m_items.GetState(Formula("G", "A"), kItemBold), kItemBold);
    // The results tell three cases apart: -1 for a request of 0, 0 when nothing checked matches,
    // and the requested 8 once C is checked. On success the formula is also selected and scrolled
    // to the top.
    EXPECT_EQ(m_check->SelectFirstListedFormula(0, nullptr), -1);
    EXPECT_EQ(m_check->SelectFirstListedFormula(8, nullptr), 0);  // nothing checked
    m_check->ToggleCheck(Formula("H", "C"));
    EXPECT_EQ(m_check->SelectFirstListedFormula(8, nullptr), 8);
    EXPECT_EQ(m_check->m_items.GetSelected(), Formula("H", "C"));
    EXPECT_EQ(m_check->m_items.GetTop(), Formula("H", "C"));
}

TEST_F(CheckTreeTest, TransferHandsTheCheckedPartToTheManagersPages)
{
    // The pages are loaded before the transfer, so the first one already lists A, C and SECRET
    // below its root. In the dump only H and its C(1) are new.
    TestManager manager;
    SetFormulaManager(&manager);
    for (auto& page : manager.m_pages)
        page->Reload(page->m_name, GetGroupType(page->m_name));
    m_check->ToggleCheck(Group("H"));
    // The shared map already holds 1C: it arrives as "C(1)".
    m_check->TransferToManager(&manager, 0);
    EXPECT_EQ(manager.Page(0).Dump(), "技术指标\n  1A\n  1C\n  1SECRET\n  H\n    C(1)\n回收站\n");
    // The suffix belongs to the name and so to the key: name C of type 1 becomes C(1), stored
    // under 1C(1).
    CValue* pCopy = Lookup("1C(1)");
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetFormula()->GetName(), CString("C(1)"));
    EXPECT_EQ(manager.Page(1).Dump(), "交易系统\n回收站\n");

    // With the overwrite bit the map's value of that key takes the formula.
    CValue* pC = Lookup("1C");
    const int nEntries = static_cast<int>(Map().GetCount());
    m_check->TransferToManager(&manager, kAddNodeOverwrite);
    // The same pointer with an unchanged entry count shows that the existing value is filled anew
    // rather than replaced, so tree items that point at it stay valid.
    EXPECT_EQ(Lookup("1C"), pC);
    EXPECT_EQ(static_cast<int>(Map().GetCount()), nEntries);
}

// The record's type chooses the page, and its text names the group below that page's root. An
// empty text selects the group "其它". A root record whose root already exists changes nothing, and
// neither does a null record.
TEST_F(TreeCoreTest, AddNodeFormulaPlacesByTypeAndARootRecordOnlyMakesTheRoot)
{
    TestManager manager;
    for (auto& page : manager.m_pages)
        page->Reload(page->m_name, GetGroupType(page->m_name));
    FormulaTreeRecord root;
    root.m_level = kLevelRoot;
    root.m_type = 4;
    root.m_text = kRootTrading;
    manager.AddNodeFormula(&root, 0);
    EXPECT_EQ(manager.Page(1).Dump(), "交易系统\n回收站\n");

    std::unique_ptr<CExpValue> pDropped(MakeValue("SYS", 4, "系统"));
    FormulaTreeRecord formula;
    // The record only borrows the value; pDropped keeps it. The pointer checks below show that the
    // map receives a copy, so the source can be freed on its own.
    formula.m_pValue = pDropped.get();
    formula.m_level = kLevelFormula;
    formula.m_type = 4;
    formula.m_text = "我的";
    manager.AddNodeFormula(&formula, 0);
    // The same formula a second time: its key is now taken, so it arrives as SYS(1), this time in
    // "其它".
    formula.m_text = "";
    manager.AddNodeFormula(&formula, 0);
    EXPECT_EQ(manager.Page(1).Dump(), "交易系统\n  其它\n    SYS(1)  系统\n  我的\n    SYS  系统\n回收站\n");
    // The digit in the key is not the type value itself: type 4 gives the prefix 2, type 1 the
    // prefix 1.
    CValue* pPlaced = Lookup("2SYS");
    ASSERT_NE(pPlaced, nullptr);
    EXPECT_NE(pPlaced, pDropped.get());
    EXPECT_NE(pPlaced->GetFormula(), pDropped->GetFormula());

    // Another type goes to the first page, below a root "其它".
    std::unique_ptr<CExpValue> pOdd(MakeValue("ODD", 16));
    formula.m_pValue = pOdd.get();
    formula.m_type = 16;
    formula.m_text = "G";
    manager.AddNodeFormula(&formula, 0);
    EXPECT_EQ(manager.Page(0).Dump(), "技术指标\n回收站\n其它\n  G\n    ODD\n");
    manager.AddNodeFormula(nullptr, 0);
}

// Checks the table for both functions. The request's code and flags are stored only where the
// code's last hex digit is not 0: 0x411 is kept, 0x410 is stored as 0. The pair 0xFFFFFF and
// 0x1000000 in the flags column tests both sides of the limit above which other mode bits appear.
TEST(EmbeddedTreeBits, ModeBitsAndRecordsOfARequest)
{
    struct Case {
        int32_t code, flags;
        DWORD bits;
        int32_t storedFlags, storedCode;
    } cases[] = {
        {0x400, 0, 0x10000, 0, 0},
        {0x411, 0, 0x90008, 0, 0x411},
        {0x412, 0x20, 0x90008, 0x20, 0x412},
        {0x421, 0, 0x10000, 0, 0x421},
        {0x010, 0, 0x10000, 0, 0},
        {0x410, 0x1000000, 0x230008, 0, 0},
        {0x401, 0xFFFFFF, 0x10000, 0xFFFFFF, 0x401},
    };
    for (const Case& c : cases) {
        // The trace prints the code in decimal, so a failure in the row for 0x400 is reported as
        // 1024.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(EmbeddedTreeModeBits(c.code, c.flags), c.bits);
        const EmbeddedTreeInfo info = MakeEmbeddedTreeInfo(c.code, c.flags);
        EXPECT_EQ(static_cast<DWORD>(info.m_modeBits), c.bits);
        EXPECT_EQ(info.m_requestFlags, c.storedFlags);
        EXPECT_EQ(info.m_requestCode, c.storedCode);
    }
}

TEST_F(TreeCoreTest, EmbeddedTreeIsFilledFromTheRequestedPagesAndRefillsWithoutDuplicates)
{
    TestManager manager;
    AddFormula("MA", 1, "", 16 | 8);
    AddFormula("KDJ", 1);
    AddFormula("SYS", 4);
    for (auto& page : manager.m_pages)
        page->Reload(page->m_name, GetGroupType(page->m_name));
    TestTree embedded("", kTreeModeHost);
    // The last hex digit 5 is 1 + 4, the types of the two pages that appear. The middle digit 1
    // brings the filter bit 8, which only MA passes, so the trading root stays empty.
    const EmbeddedTreeInfo info = MakeEmbeddedTreeInfo(0x415, 0);
    FillEmbeddedTree(manager, embedded, info);
    EXPECT_EQ(embedded.Dump(), "技术指标\n  MA\n交易系统\n");
    FillEmbeddedTree(manager, embedded, info);
    EXPECT_EQ(embedded.Dump(), "技术指标\n  MA\n交易系统\n");
    // With a last digit of 0 all four pages are delivered, and without the filter KDJ and SYS come
    // back. The earlier, filtered contents are replaced, not added to.
    FillEmbeddedTree(manager, embedded, MakeEmbeddedTreeInfo(0x400, 0));
    EXPECT_EQ(embedded.Dump(), "技术指标\n  KDJ\n  MA\n交易系统\n  SYS\n条件选股\n五彩Ｋ线\n");
}

TEST_F(TreeCoreTest, EmbeddedTreeWithAFlagFilterKeepsEveryRequestedPage)
{
    // Flags above 0xFFFFFF bring the "empty first" bit: a later page's copy
    // must not wipe what an earlier page gave.
    TestManager manager;
    AddFormula("FIN", 1, "", 16 | 0x10000000);
    AddFormula("KDJ", 1);
    AddFormula("TFIN", 4, "", 16 | 0x10000000);
    for (auto& page : manager.m_pages)
        page->Reload(page->m_name, GetGroupType(page->m_name));
    TestTree embedded("", kTreeModeHost);
    FillEmbeddedTree(manager, embedded, MakeEmbeddedTreeInfo(0x40F, 0x10000000));
    // FIN comes from the first page and TFIN from a later one, so both must survive. KDJ lacks the
    // flag, and pages without a match leave no root behind.
    EXPECT_EQ(embedded.Dump(), "技术指标\n  FIN\n交易系统\n  TFIN\n");
}

}  // namespace
