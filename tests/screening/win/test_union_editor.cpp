// The combined-condition editor: a new condition's one group, any of on a
// line's group, the window-less group that is never deleted, the name and
// emptiness checks of OK, and Cancel leaving a changed condition as it was.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "screening/UnionCondition.h"
#include "screening/win/DlgUnionCondition.h"
#include "tests/module/win/ModuleTestSupport.h"
#include "tests/screening/win/ScreeningWinSupport.h"

namespace {

using harness::StepScript;
using namespace screenwin;
using moduletest::ItemText;

// Plays a user in the modal condition editor: steps select tree items, send button commands and
// read the tree, and the outcome is checked after DoModal. Root items of the tree are groups and
// their children are lines. Button commands are sent, so the tree can be read on the next line;
// closing commands are posted and run after the step has returned. A condition given to the editor
// must come back untouched after Cancel and changed in place after OK, while a new one is
// collected from m_union.
HWND TreeOf(HWND hDialog) { return ::GetDlgItem(hDialog, IDC_UC_TREE); }
HTREEITEM RootOf(HWND hTree) { return TreeView_GetRoot(hTree); }
// Asks for the image alone. A failed query leaves the zeroed structure and gives 0, which equals
// neither group image, 44 or 45.
int ItemImage(HWND hTree, HTREEITEM h)
{
    TVITEMA item = {};
    item.mask = TVIF_IMAGE;
    item.hItem = h;
    ::SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

class UnionEditor : public ScreeningWinTest {
protected:
    // Passes on DoModal's result, which tells whether the editor closed by OK or Cancel. A step
    // has to close the editor, or this call does not return.
    int Run(CDlgUnionCondition& editor, StepScript& script)
    {
        script.Start();
        const int n = editor.DoModal();
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return n;
    }
    // Filled in when the script finds the dialog; the later steps use it while the editor is open.
    HWND hEditor = nullptr;
};

TEST_F(UnionEditor, ANewConditionAndTheChecksOfOk)
{
    CDlgUnionCondition editor(CWnd::FromHandle(host.GetWindow()));
    // No condition is passed in, so the editor has to make its own with one group.
    editor.m_isNew = 1;
    std::string rootText;
    int rootImage = -1, groups = -1;
    bool openAfterEmptyName = false, openAfterNo = false;
    StepScript script("new");
    script.Step("editor", StepScript::DialogShown(nullptr, "条件组合", &hEditor), [&] {
              HWND hTree = TreeOf(hEditor);
              rootText = ItemText(hTree, RootOf(hTree));
              rootImage = ItemImage(hTree, RootOf(hTree));
              // Counted before the delete is tried; that the group outlives it is seen from
              // made->GetCount() after OK.
              groups = static_cast<int>(TreeView_GetCount(hTree));
              // The window-less first group is not deleted.
              TreeView_SelectItem(hTree, RootOf(hTree));
              ::SendMessageA(hEditor, WM_COMMAND, IDC_UC_DELETE, 0);
              ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
          })
        .Step("empty name refused", StepScript::Always(), [&] {
            openAfterEmptyName = ::IsWindowVisible(hEditor) != FALSE;
            ::SetDlgItemTextA(hEditor, IDC_UC_NAME, "新组合");
            // The answer must be queued before OK is posted, since the message box takes it while
            // OK is being handled. No keeps the editor open, Yes lets it close.
            boxes.answers = {IDNO};
            ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
        })
        .Step("no kept it open", StepScript::Always(), [&] {
            openAfterNo = ::IsWindowVisible(hEditor) != FALSE;
            boxes.answers = {IDYES};
            ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(Run(editor, script), IDOK);
    EXPECT_EQ(rootText, "下列条件同时成立");
    EXPECT_EQ(rootImage, 44);
    EXPECT_EQ(groups, 1);
    EXPECT_TRUE(openAfterEmptyName);
    EXPECT_TRUE(openAfterNo);
    // Three boxes are due: one for the empty name, then the question about the empty condition
    // twice, answered first No and then Yes.
    ASSERT_GE(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[0], "名称不能为空！");
    EXPECT_EQ(boxes.texts[1], "组合条件为空，确认是否删除？");
    ASSERT_NE(editor.m_union, nullptr);
    // The condition made by the editor passes to the test, which deletes it through this pointer.
    // Even after Yes to the delete question the editor returns IDOK and a condition without lines,
    // so the caller has to look at HasLineConditions itself.
    std::unique_ptr<CUnionCondition> made(editor.m_union);
    EXPECT_EQ(made->m_strName.Get(), "新组合");
    ASSERT_EQ(made->GetCount(), 1);
    // The member holds 1 for all of and 0 for any of, matching the caption read above.
    EXPECT_EQ(made->GetAt(0)->m_bAnyOf, 1);
    EXPECT_FALSE(HasLineConditions(made.get()));
}

TEST_F(UnionEditor, AnyOfOnALineAndCancelLeavesTheConditionAsItWas)
{
    CUnionCondition given;
    given.m_strName.Set("原样");
    auto* g = new CConditionGroup;
    g->m_strName.Set(kGroupAllOfText);
    g->m_bAnyOf = kGroupAllOf;
    auto* l = new CLineCondition;
    l->m_strFormula.Set(kFieldRootName);
    l->m_nType = 18;
    l->m_strLine.Set("11151");
    l->m_compare.m_nOperator = kCompareGreater;
    l->m_compare.m_strValue1.Set("1");
    g->Add(l);
    given.Add(g);
    auto* windowed = new CConditionGroup;
    windowed->m_strName.Set("向前2-5天之间,下列条件同时成立");
    windowed->m_bAnyOf = kGroupAllOf;
    // A day window of 2 to 5 makes this group deletable, unlike the window-less one before it.
    windowed->m_nFirstDay = 2;
    windowed->m_nSecondDay = 5;
    given.Add(windowed);

    CDlgUnionCondition editor(CWnd::FromHandle(host.GetWindow()));
    editor.m_isNew = 0;
    // The editor gets the address of a local object, so the condition remains the test's and must
    // not be deleted by the editor.
    editor.m_union = &given;
    std::string name, groupText, lineText;
    int groupImage = -1, roots = 0;
    StepScript script("change");
    script.Step("editor", StepScript::DialogShown(nullptr, "条件组合", &hEditor), [&] {
        name = harness::ControlTextBytes(hEditor, IDC_UC_NAME);
        HWND hTree = TreeOf(hEditor);
        const HTREEITEM hLine = TreeView_GetChild(hTree, RootOf(hTree));
        lineText = ItemText(hTree, hLine);
        // The command is given with the line selected, yet the caption and image read next are
        // those of its parent group.
        TreeView_SelectItem(hTree, hLine);
        ::SendMessageA(hEditor, WM_COMMAND, IDC_UC_ANY_OF, 0);
        groupText = ItemText(hTree, RootOf(hTree));
        groupImage = ItemImage(hTree, RootOf(hTree));
        // The windowed group goes; the line goes and leaves its group empty.
        TreeView_SelectItem(hTree, TreeView_GetNextSibling(hTree, RootOf(hTree)));
        ::SendMessageA(hEditor, WM_COMMAND, IDC_UC_DELETE, 0);
        TreeView_SelectItem(hTree, TreeView_GetChild(hTree, RootOf(hTree)));
        ::SendMessageA(hEditor, WM_COMMAND, IDC_UC_DELETE, 0);
        // Two groups less the windowed one leaves one root: the first group stays although its
        // only line has been deleted.
        for (HTREEITEM h = RootOf(hTree); h; h = TreeView_GetNextSibling(hTree, h))
            ++roots;
        ::PostMessageA(hEditor, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Run(editor, script), IDCANCEL);
    EXPECT_EQ(name, "原样");
    EXPECT_EQ(lineText, "当前<基本面/行情>选股:[总股本(万)]大于1");
    EXPECT_EQ(groupText, "下列条件之一成立");
    EXPECT_EQ(groupImage, 45);
    EXPECT_EQ(roots, 1);
    // Nothing of it reached the condition.
    EXPECT_EQ(editor.m_union, &given);
    // Both groups and the deleted line are still there, so the editing must happen on something
    // other than the given condition until OK.
    ASSERT_EQ(given.GetCount(), 2);
    EXPECT_EQ(given.GetAt(0)->m_bAnyOf, 1);
    EXPECT_EQ(given.GetAt(0)->m_strName.Get(), kGroupAllOfText);
    EXPECT_EQ(given.GetAt(0)->GetCount(), 1);
}

TEST_F(UnionEditor, OkWritesTheChangesIntoTheGivenCondition)
{
    CUnionCondition given;
    given.m_strName.Set("旧名");
    auto* g = new CConditionGroup;
    g->m_strName.Set(kGroupAllOfText);
    g->m_bAnyOf = kGroupAllOf;
    auto* l = new CLineCondition;
    l->m_strFormula.Set("MACD");
    l->m_nType = 1;
    g->Add(l);
    given.Add(g);
    CDlgUnionCondition editor(CWnd::FromHandle(host.GetWindow()));
    editor.m_isNew = 0;
    editor.m_union = &given;
    StepScript script("ok");
    script.Step("editor", StepScript::DialogShown(nullptr, "条件组合", &hEditor), [&] {
        HWND hTree = TreeOf(hEditor);
        TreeView_SelectItem(hTree, RootOf(hTree));
        ::SendMessageA(hEditor, WM_COMMAND, IDC_UC_ANY_OF, 0);
        ::SetDlgItemTextA(hEditor, IDC_UC_NAME, "新名");
        ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Run(editor, script), IDOK);
    // OK fills the object it was given instead of putting another in its place, so pointers held
    // elsewhere stay good.
    EXPECT_EQ(editor.m_union, &given);
    EXPECT_EQ(given.m_strName.Get(), "新名");
    // Flag and caption have to change together; 0 goes with the any-of text.
    EXPECT_EQ(given.GetAt(0)->m_bAnyOf, 0);
    EXPECT_EQ(given.GetAt(0)->m_strName.Get(), kGroupAnyOfText);
    // With a name and one line present, neither check of OK has anything to ask.
    EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace
