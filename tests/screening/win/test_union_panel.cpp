// The combined-condition panel in a test owner that keeps the owner
// contract, with its two small dialogs: adding through the owner, the
// duplicate rule, all of / any of, deleting, saving under a name (with the
// namesake question), loading and deleting stored conditions, changing a
// data-field condition through the pick dialog, and the stored list written
// to "Union.exp" when the panel goes.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "screening/UnionCondition.h"
#include "screening/win/DlgUnionList.h"
#include "tests/screening/win/ScreeningWinSupport.h"

namespace {

using harness::StepScript;
using namespace screenwin;

// Drives the panel as a child window by sending it button commands. Add makes the panel ask its
// owner, which hands over owner.line; the line enters the current condition, Save puts that under
// a name into the stored list, and Load makes a copy of a stored one current. Tree items carry the
// address of their group or line as item data, so the tests compare what is shown with what is
// held. The owner must exist before the panel, and the panel must go before the owner and the
// module folder.
class UnionPanel : public ScreeningWinTest {
protected:
    void SetUp() override
    {
        ScreeningWinTest::SetUp();
        // A child window needs its parent, so the host made by the base SetUp has to exist by now.
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 400},
                                   CWnd::FromHandle(host.GetWindow()), 100));
    }
    // The panel goes first: it writes its list as it goes, and the base TearDown removes the
    // module folder.
    void TearDown() override
    {
        Drop();
        owner.DestroyWindow();
        ScreeningWinTest::TearDown();
    }
    // Not part of SetUp, because the panel reads the stored file when it is created and a test may
    // have to write that file first.
    void Make()
    {
        panel = std::make_unique<CDlgUnionList>();
        ASSERT_TRUE(panel->Create(&owner));
    }
    // The panel goes: its stored list is written.
    void Drop()
    {
        // Makes a second call harmless: the saving test drops the panel itself, and TearDown calls
        // this again.
        if (!panel)
            return;
        panel->DestroyWindow();
        panel.reset();
    }
    // The command is sent, so it has been handled when this returns. For a button that opens a
    // modal dialog, that is only after the dialog has closed; those go through RunScript.
    void Click(UINT nId) { panel->SendMessage(WM_COMMAND, nId, 0); }
    CTreeCtrl& Tree() { return panel->Tree(); }
    // Counts from 0: Root(0) is the first group and Root(1) takes one step to its sibling. Past
    // the last one the result is null, which the tests use to show that no further group exists.
    HTREEITEM Root(int i = 0)
    {
        HTREEITEM h = Tree().GetRootItem();
        while (h && i-- > 0)
            h = Tree().GetNextSiblingItem(h);
        return h;
    }
    // The same walk among the lines of a group: Child(Root(), 2) is the third line, or null when
    // there are only two.
    HTREEITEM Child(HTREEITEM hParent, int i = 0)
    {
        HTREEITEM h = Tree().GetChildItem(hParent);
        while (h && i-- > 0)
            h = Tree().GetNextSiblingItem(h);
        return h;
    }
    // Starts at -1, so an item without an answer cannot pass for image 0. The image for the
    // selected state is fetched but not returned.
    int Image(HTREEITEM h)
    {
        int n = -1, s = -1;
        Tree().GetItemImage(h, n, s);
        return n;
    }
    // Overwrites the owner's single line, which the panel reads only when Add asks for it. The
    // second operand is left alone.
    void SetOwnerLine(const char* formula, int32_t type, const char* line, BYTE op, const char* v1)
    {
        owner.line.m_strFormula.Set(formula);
        owner.line.m_nType = type;
        owner.line.m_nPeriod = 6;
        owner.line.m_strLine.Set(line);
        owner.line.m_compare.m_nOperator = op;
        owner.line.m_compare.m_strValue1.Set(v1);
    }
    // Builds a condition of one any-of group with one type 1 line. The caller has to see to its
    // deletion, here by DeleteUnionList on the array it is added to.
    static CUnionCondition* Named(const char* name, const char* formula)
    {
        auto* u = new CUnionCondition;
        u->m_strName.Set(name);
        auto* g = new CConditionGroup;
        g->m_strName.Set(kGroupAnyOfText);
        g->m_bAnyOf = kGroupAnyOf;
        auto* l = new CLineCondition;
        l->m_strFormula.Set(formula);
        l->m_nType = 1;
        l->m_nPeriod = 6;
        g->Add(l);
        u->Add(g);
        return u;
    }
    // The script must be running before the click, since the click does not return while the
    // dialog it opens is up.
    void RunScript(StepScript& script, UINT nButton)
    {
        script.Start();
        Click(nButton);
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
    }

    COwnerWnd owner;
    std::unique_ptr<CDlgUnionList> panel;
};

TEST_F(UnionPanel, AddsTheOwnersConditionUnlessItIsThereAlready)
{
    Make();
    ASSERT_NE(Root(), nullptr);
    // A new panel starts with exactly one group, of the all-of kind.
    EXPECT_EQ(Root(1), nullptr);
    EXPECT_EQ(std::string(Tree().GetItemText(Root())), "下列条件同时成立");
    EXPECT_EQ(Image(Root()), 44);
    EXPECT_EQ(reinterpret_cast<CConditionGroup*>(Tree().GetItemData(Root()))->m_bAnyOf, 1);

    // A signal formula enters without line and operands, the first one too.
    SetOwnerLine("UP", 2, "SIGNAL", 8, "1");
    Click(IDC_UL_ADD);
    EXPECT_EQ(owner.asked, 1);
    HTREEITEM hFirst = Child(Root());
    ASSERT_NE(hFirst, nullptr);
    auto* pFirst = reinterpret_cast<CLineCondition*>(Tree().GetItemData(hFirst));
    // "SIGNAL" and "1" from the owner must be gone: lines are cleared on the way in, even when
    // there is nothing yet to compare with.
    EXPECT_EQ(pFirst->m_strLine.Get(), "");
    EXPECT_EQ(pFirst->m_compare.m_strValue1.Get(), "");
    EXPECT_EQ(Image(hFirst), 3);

    SetOwnerLine("MACD", 1, "DIF", kCompareGreater, "0");
    Tree().SelectItem(Root());
    Click(IDC_UL_ADD);
    HTREEITEM hSecond = Child(Root(), 1);
    ASSERT_NE(hSecond, nullptr);
    // Compared now, while owner.line still holds the MACD values; the next SetOwnerLine replaces
    // them.
    EXPECT_EQ(std::string(Tree().GetItemText(hSecond)), std::string(DescribeLineCondition(&owner.line)));
    EXPECT_EQ(Image(hSecond), 7);
    // The same line with another operator is a duplicate.
    SetOwnerLine("macd", 1, "dif", kCompareBetween, "5");
    Click(IDC_UL_ADD);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "条件重复，请重新选择！");
    EXPECT_EQ(boxes.captions[0], "提示");
    EXPECT_EQ(Child(Root(), 2), nullptr);
    // With the second condition selected, the first one is not looked at.
    SetOwnerLine("UP", 2, "", 8, "");
    // The duplicate search starts at the selected line. UP stands at index 0 and the selection at
    // index 1, so the same UP is accepted again as the third line.
    Tree().SelectItem(hSecond);
    Click(IDC_UL_ADD);
    EXPECT_NE(Child(Root(), 2), nullptr);
    EXPECT_EQ(boxes.texts.size(), 1u);
    // Four clicks, four questions: the owner is asked even when its condition is then refused as a
    // duplicate.
    EXPECT_EQ(owner.asked, 4);
}

TEST_F(UnionPanel, AnyOfAndDeleting)
{
    Make();
    SetOwnerLine("MACD", 1, "DIF", kCompareGreater, "0");
    Click(IDC_UL_ADD);
    const HTREEITEM hLine = Child(Root());
    // With a line selected, any of applies to the group the line belongs to.
    Tree().SelectItem(hLine);
    Click(IDC_UL_ANY_OF);
    auto* pGroup = reinterpret_cast<CConditionGroup*>(Tree().GetItemData(Root()));
    EXPECT_EQ(std::string(Tree().GetItemText(Root())), "下列条件之一成立");
    EXPECT_EQ(pGroup->m_strName.Get(), "下列条件之一成立");
    // As in the groups built elsewhere, 0 stands for any of and 1 for all of; caption, name, flag
    // and image must move together.
    EXPECT_EQ(pGroup->m_bAnyOf, 0);
    EXPECT_EQ(Image(Root()), 45);
    Click(IDC_UL_ALL_OF);
    EXPECT_EQ(pGroup->m_bAnyOf, 1);
    EXPECT_EQ(Image(Root()), 44);

    // A group is never deleted; a line is, by the button or the Delete key.
    Tree().SelectItem(Root());
    Click(IDC_UL_DELETE);
    EXPECT_NE(Child(Root()), nullptr);
    Tree().SelectItem(Child(Root()));
    Click(IDC_UL_DELETE);
    EXPECT_EQ(Child(Root()), nullptr);
    EXPECT_EQ(pGroup->GetCount(), 0);
    // The owner still offers the same MACD line. The group is empty again, so it is no duplicate,
    // and the Delete key gets a line to remove.
    Click(IDC_UL_ADD);
    Tree().SelectItem(Child(Root()));
    Tree().SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Child(Root()), nullptr);
    // The group is the same object as before all the switching and deleting, not a fresh
    // replacement.
    EXPECT_EQ(panel->GetUnion()->GetAt(0), pGroup);
}

TEST_F(UnionPanel, SavingUnderANameAndItsNamesake)
{
    Make();
    // With no lines the save must stop at the message box. No script is running here, so a name
    // dialog would have nobody to close it.
    Click(IDC_UL_SAVE);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "条件为空，请输入条件再保存,谢谢！");
    SetOwnerLine("MACD", 1, "DIF", kCompareGreater, "0");
    Click(IDC_UL_ADD);
    SetOwnerLine("KDJ", 1, "K", kCompareLess, "20");
    Tree().SelectItem(Root());
    Click(IDC_UL_ADD);

    HWND hAsk = nullptr;
    std::string proposed;
    StepScript save("save");
    save.Step("name dialog", StepScript::DialogShown(nullptr, "保存组合条件", &hAsk), [&] {
            proposed = harness::ControlTextBytes(hAsk, 1177);
            ::SetDlgItemTextA(hAsk, 1177, "组合一");
            ::PostMessageA(hAsk, WM_COMMAND, IDOK, 0);
        });
    RunScript(save, IDC_UL_SAVE);
    // The proposal joins the formula names of the lines in order, MACD and then KDJ.
    EXPECT_EQ(proposed, "MACD_KDJ");
    ASSERT_EQ(panel->Stored().GetSize(), 1);
    // Kept so that the address can show later whether the entry in slot 0 was replaced.
    void* pFirst = panel->Stored().GetAt(0);
    EXPECT_EQ(static_cast<CUnionCondition*>(pFirst)->m_strName.Get(), "组合一");

    // Saves the unchanged current condition again, so only the name differs from one call to the
    // next.
    auto saveAs = [&](const char* name) {
        StepScript again("again");
        again.Step("name dialog", StepScript::DialogShown(nullptr, "保存组合条件", &hAsk), [&, name] {
                ::SetDlgItemTextA(hAsk, 1177, name);
                ::PostMessageA(hAsk, WM_COMMAND, IDOK, 0);
            });
        RunScript(again, IDC_UL_SAVE);
    };
    boxes.answers = {IDNO};
    saveAs("组合一");
    EXPECT_EQ(boxes.texts.back(), "有重名,请确认是否覆盖?");
    EXPECT_EQ(boxes.captions.back(), "提示：");
    ASSERT_EQ(panel->Stored().GetSize(), 1);
    // After No the list still has one entry at the same address, so the save was dropped entirely.
    EXPECT_EQ(panel->Stored().GetAt(0), pFirst);
    saveAs("B");
    boxes.answers = {IDYES};
    saveAs("组合一");
    // Before this the list was 组合一, B. Yes takes out the old namesake and appends the new entry at
    // the end, which gives B, 组合一 and still two entries.
    ASSERT_EQ(panel->Stored().GetSize(), 2);
    EXPECT_EQ(static_cast<CUnionCondition*>(panel->Stored().GetAt(0))->m_strName.Get(), "B");
    EXPECT_EQ(static_cast<CUnionCondition*>(panel->Stored().GetAt(1))->m_strName.Get(), "组合一");

    // Cancel in the name dialog stores nothing.
    StepScript cancel("cancel");
    cancel.Step("name dialog", StepScript::DialogShown(nullptr, "保存组合条件", &hAsk),
                StepScript::PostCommand(&hAsk, IDCANCEL));
    RunScript(cancel, IDC_UL_SAVE);
    EXPECT_EQ(panel->Stored().GetSize(), 2);

    Drop();
    CPtrArray back;
    CUnionListSlots slots(back);
    // A first argument of 1 reads the file and 0 writes it; the result 1 means success. The panel
    // has to be dropped before this, because it writes the file only when it goes.
    ASSERT_EQ(SerializeUnionFile(1, "", slots), 1);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(static_cast<CUnionCondition*>(back.GetAt(1))->m_strName.Get(), "组合一");
    EXPECT_TRUE(HasLineConditions(static_cast<CUnionCondition*>(back.GetAt(1))));
    // The conditions read back belong to the test, not to a panel.
    DeleteUnionList(back);
}

TEST_F(UnionPanel, TheChoiceDialogLoadsAndDeletesStoredConditions)
{
    {
        CPtrArray three;
        three.Add(Named("A", "FA"));
        three.Add(Named("B", "FB"));
        three.Add(Named("C", "FC"));
        CUnionListSlots slots(three);
        // The file must be written before Make, which loads it. The originals are then deleted, so
        // the file alone carries the three conditions over to the panel.
        ASSERT_EQ(SerializeUnionFile(0, "", slots), 1);
        DeleteUnionList(three);
    }
    Make();
    ASSERT_EQ(panel->Stored().GetSize(), 3);
    HWND hChoose = nullptr;
    int nListed = -1, nAfterDelete = -1;
    StepScript choose("choose");
    choose.Step("choice dialog", StepScript::DialogShown(nullptr, "请选择组合条件", &hChoose), [&] {
            HWND hList = ::GetDlgItem(hChoose, 10211);
            // The list starts as A, B, C. Deleting index 0 leaves B, C, and index 1 is then C, the
            // one the double click loads. Setting the selection by message raises no notification,
            // so the double-click notice is posted by hand.
            nListed = static_cast<int>(::SendMessageA(hList, LB_GETCOUNT, 0, 0));
            ::SendMessageA(hList, LB_SETCURSEL, 0, 0);
            ::SendMessageA(hChoose, WM_COMMAND, 10212, 0);
            nAfterDelete = static_cast<int>(::SendMessageA(hList, LB_GETCOUNT, 0, 0));
            ::SendMessageA(hList, LB_SETCURSEL, 1, 0);
            ::PostMessageA(hChoose, WM_COMMAND, MAKEWPARAM(10211, LBN_DBLCLK), reinterpret_cast<LPARAM>(hList));
        });
    RunScript(choose, IDC_UL_LOAD);
    EXPECT_EQ(nListed, 3);
    EXPECT_EQ(nAfterDelete, 2);
    // The deletion in the dialog reaches the panel's own stored list, not just the list box.
    ASSERT_EQ(panel->Stored().GetSize(), 2);
    EXPECT_EQ(static_cast<CUnionCondition*>(panel->Stored().GetAt(0))->m_strName.Get(), "B");
    EXPECT_EQ(static_cast<CUnionCondition*>(panel->Stored().GetAt(1))->m_strName.Get(), "C");
    // The current condition is a copy of C, shown again.
    EXPECT_EQ(panel->GetUnion()->m_strName.Get(), "C");
    // Being a separate object, the current condition can be edited without touching the stored C.
    EXPECT_NE(panel->GetUnion(), panel->Stored().GetAt(1));
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(std::string(Tree().GetItemText(Root())), "下列条件之一成立");
    EXPECT_EQ(Image(Root()), 45);
    EXPECT_EQ(reinterpret_cast<CLineCondition*>(Tree().GetItemData(Child(Root())))->m_strFormula.Get(), "FC");
}

TEST_F(UnionPanel, AnEmptyChoiceListKeepsTheDialogOpenOnOk)
{
    Make();
    HWND hChoose = nullptr;
    bool bStillShown = false;
    StepScript choose("empty");
    choose.Step("choice dialog", StepScript::DialogShown(nullptr, "请选择组合条件", &hChoose),
                StepScript::PostCommand(&hChoose, IDOK))
        .Step("still open", StepScript::Always(), [&] {
            // The second step has to cancel: OK without a choice leaves the dialog up, and the
            // click that opened it would otherwise not return.
            bStillShown = ::IsWindowVisible(hChoose) != FALSE;
            ::PostMessageA(hChoose, WM_COMMAND, IDCANCEL, 0);
        });
    RunScript(choose, IDC_UL_LOAD);
    EXPECT_TRUE(bStillShown);
}

TEST_F(UnionPanel, ADataFieldConditionIsChangedInThePickDialog)
{
    Make();
    // The line carries the field id 11151 as text; its caption appears only in what the tree
    // shows.
    SetOwnerLine(kFieldRootName, 18, "11151", kCompareGreater, "5000");
    Click(IDC_UL_ADD);
    const HTREEITEM hLine = Child(Root());
    ASSERT_NE(hLine, nullptr);
    EXPECT_EQ(std::string(Tree().GetItemText(hLine)), "当前<基本面/行情>选股:[总股本(万)]大于5000");
    Tree().SelectItem(hLine);

    HWND hPick = nullptr;
    std::string field, operand;
    StepScript modify("modify");
    modify.Step("pick dialog", StepScript::DialogShown(nullptr, "选择条件", &hPick), [&] {
            HWND hFields = ::GetDlgItem(hPick, 1351);
            // The choice is read as the dialog preset it, to show that the stored id was turned
            // back into the right field. With nothing selected the index is -1, the text stays
            // empty and the check fails.
            const int n = static_cast<int>(::SendMessageA(hFields, CB_GETCURSEL, 0, 0));
            char text[64] = {};
            ::SendMessageA(hFields, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(text));
            field = text;
            operand = harness::ControlTextBytes(hPick, 1258);
            ::SetDlgItemTextA(hPick, 1258, "7000");
            ::PostMessageA(hPick, WM_COMMAND, IDOK, 0);
        });
    RunScript(modify, IDC_UL_MODIFY);
    EXPECT_EQ(field, "总股本(万)");
    EXPECT_EQ(operand, "5000");
    // The item data is fetched after the dialog, so the check holds whether the panel changes the
    // line in place or puts another behind the item.
    auto* pLine = reinterpret_cast<CLineCondition*>(Tree().GetItemData(hLine));
    EXPECT_EQ(pLine->m_strLine.Get(), "11151");
    EXPECT_EQ(pLine->m_compare.m_strValue1.Get(), "7000");
    // The tree text must be rebuilt from the changed line: 5000 became 7000, while the field
    // stayed the same.
    EXPECT_EQ(std::string(Tree().GetItemText(hLine)), "当前<基本面/行情>选股:[总股本(万)]大于7000");
}

}  // namespace
