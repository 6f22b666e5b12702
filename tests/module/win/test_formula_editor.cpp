// The formula editor of the module DLL in the sample host, opened through
// the manager as the host opens it (request 0xF00 for a new formula, 0x100
// for a formula of its map). The editor runs its nested loop while it is
// visible; each test drives it with a step script from inside that loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>
#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/Wnd.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/EditorTestSupport.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;

using moduletest::Pump;

// A file that is missing or cannot be opened reads as an empty string, which the steps use to wait
// for the first write. Binary mode keeps the \r\n pairs that the expected entries contain.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Ids in the editor window. kCompile, kSave, kRestore and kProtect are used here only as commands;
// the others are also looked up as controls.
constexpr int kName = 1074;
constexpr int kPasswordCheck = 1087;
constexpr int kPassword = 1003;
constexpr int kDescription = 1075;
constexpr int kMainChart = 1095;
constexpr int kOwnChart = 1096;
constexpr int kCompile = 1006;
constexpr int kSave = 7056;
constexpr int kScript = 1026;
constexpr int kRestore = 10052;
constexpr int kProtect = 10071;

using FormulaEditor = moduletest::EditorTest;

// Three steps share pFirstValue: the second stores the map's value object, the third checks that
// the recompiled formula sits in that same object.
TEST_F(FormulaEditor, NewFormulaCompilesIntoTheMapAndASecondCompileReplacesIt)
{
    CValue* pFirstValue = nullptr;
    StepScript script("new formula");
    script.Step("the editor is up for a new formula", EditorShown(), [&]() {
        EXPECT_EQ(Caption(), "技术指标-新建");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(m_hEditor, kName)));
        EXPECT_EQ(::IsDlgButtonChecked(m_hEditor, kOwnChart), BST_CHECKED);
        // Spaces and lower case on purpose: the formula is stored and shown as MYF, so the name is
        // trimmed and put in upper case on the way.
        SetField(kName, " myf ");
        SetField(kDescription, "说明");
        SetScript("X: C+1;");
        Command(kCompile);
    });
    script.Step("the formula is in the map", [&]() { return HostFormula("MYF") != nullptr; }, [&]() {
        CExpression* p = HostFormula("MYF");
        EXPECT_EQ(std::string(p->GetName()), "MYF");
        EXPECT_EQ(std::string(p->GetSource()), "X: C+1;");
        EXPECT_EQ(std::string(p->GetDescription()), "说明");
        EXPECT_EQ(p->GetType(), 1);
        EXPECT_EQ(p->GetFlags(), 0x30u);  // own chart, own-made
        // Nothing set the periods in the editor, so these are the values a new formula starts
        // with: none disabled and 64 as the default.
        EXPECT_EQ(p->GetDisabledPeriods(), 0);
        EXPECT_EQ(p->GetDefaultPeriod(), 64);
        EXPECT_EQ(Caption(), "技术指标-MYF");
        CObject* pObject = nullptr;
        host.ExprMap().LookupFormula("MYF", 1, pObject);
        // Kept to compare identity, not content; the text alone could not tell a replaced formula
        // from a replaced map entry.
        pFirstValue = static_cast<CValue*>(pObject);
        SetScript("X: C+2;\r\nY: X*2;");
        Command(kCompile);
    });
    script.Step("a second compile replaces it in the same value",
                [&]() { return HostSource("MYF") != "X: C+1;" && HostSource("MYF") != "<none>"; },
                [&]() {
                    CObject* pObject = nullptr;
                    host.ExprMap().LookupFormula("MYF", 1, pObject);
                    // The CValue must survive the compile, with only the formula inside it
                    // exchanged, so a pointer taken from the map earlier still names the current
                    // formula.
                    EXPECT_EQ(pObject, pFirstValue);
                    EXPECT_EQ(std::string(HostFormula("MYF")->GetSource()), "X: C+2;\r\nY: X*2;");
                    EXPECT_EQ(HostFormula("MYF")->GetFlags(), 0x30u);
                    // Enter makes a new line in the script; the editor stays.
                    HWND hView = ::GetDlgItem(m_hEditor, kScript);
                    ::SetFocus(hView);
                    ::SendMessageA(hView, EM_SETSEL, 0, 0);
                    ::PostMessageA(hView, WM_KEYDOWN, VK_RETURN, 0x001C0001);
                    ::PostMessageA(hView, WM_CHAR, '\r', 0x001C0001);
                });
    // The script has two lines after the second compile; Enter at offset 0 puts an empty one in
    // front, which makes three.
    script.Step("Enter made a new line", [&]() { return ::SendMessageA(::GetDlgItem(m_hEditor, kScript), EM_GETLINECOUNT, 0, 0) == 3; },
                [&]() { EXPECT_TRUE(::IsWindowVisible(m_hEditor)); });
    Run(script);
    // The host heard of both compiles.
    EXPECT_GE(host.Log().Find("Compile Update Data", 0).size(), 2u);
}

// The order of the cases shows the order of the checks. The first compile lacks both script and
// name and gets the box about the script; only with a script present does the missing name come
// up.
TEST_F(FormulaEditor, TheThreeValidationBoxes)
{
    AddHostFormula("TAKEN", "X: C;");
    std::string empty, noName, taken;
    StepScript script("validation");
    script.Step("the editor is up", EditorShown(), [&]() { Command(kCompile); });
    ExpectBox(script, "an empty script is refused", &empty);
    script.Step("a script without a name", Always(), [&]() {
        SetScript("X: C;");
        Command(kCompile);
    });
    ExpectBox(script, "a missing name is refused", &noName);
    script.Step("a name that is taken", Always(), [&]() {
        // Lower case, yet it collides with TAKEN and the box quotes the upper-case form, so the
        // name is normalised before the lookup. This case goes through kSave, the other two
        // through kCompile.
        SetField(kName, "taken");
        Command(kSave);
    });
    ExpectBox(script, "a taken name is refused", &taken);
    Run(script);
    EXPECT_EQ(empty, "必须至少有一个表达式，请重试！");
    EXPECT_EQ(noName, "请输入名称！");
    EXPECT_EQ(taken, "公式 \"TAKEN\" 已经存在，请改名保存");
    // The refused save must leave the formula that owns the name as it was.
    EXPECT_EQ(HostSource("TAKEN"), "X: C;");
}

TEST_F(FormulaEditor, AnOpenedFormulaKeepsItsFlagsAndPeriodsThroughAReSave)
{
    CExpression* pFormula = AddHostFormula("KEEP", "X: C;");
    // The bits add up to 0x10000039. 0x8 is the one that puts the formula on the main chart, and
    // it decides the button even though 0x10 is set too.
    pFormula->SetFlags(0x10 | 0x8 | 0x1 | 0x20 | 0x10000000);
    pFormula->SetDisabledPeriods(0x6);
    pFormula->SetDefaultPeriod(128);
    StepScript script("re-save");
    script.Step("the editor shows the formula", EditorShown(), [&]() {
        EXPECT_EQ(Caption(), "技术指标-KEEP");
        // The name field is open only for a new formula; one opened from the map keeps its name.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_hEditor, kName)));
        EXPECT_EQ(::IsDlgButtonChecked(m_hEditor, kMainChart), BST_CHECKED);
        SetScript("X: C*2;");
        Command(kCompile);
    });
    script.Step("the new text is stored", [&]() { return HostSource("KEEP") == "X: C*2;"; },
                [&]() {
                    ASSERT_TRUE(HostFormula("KEEP"));
                    CExpression* p = HostFormula("KEEP");
                    // All five bits must come back, including those the editor shows in no chart
                    // button, and the same holds for the periods.
                    EXPECT_EQ(p->GetFlags(), 0x10000039u);
                    EXPECT_EQ(p->GetDisabledPeriods(), 0x6);
                    EXPECT_EQ(p->GetDefaultPeriod(), 128);
                    // Moved off the main chart, the rest stays.
                    ::SendMessageA(::GetDlgItem(m_hEditor, kOwnChart), BM_CLICK, 0, 0);
                    SetScript("X: C*3;");
                    Command(kCompile);
                });
    // Choosing the own chart clears 0x8 and nothing else: 0x10000039 becomes 0x10000031.
    script.Step("the placement changed alone",
                [&]() { return HostSource("KEEP") == "X: C*3;"; },
                [&]() { EXPECT_EQ(HostFormula("KEEP")->GetFlags(), 0x10000031u); });
    Run(script, pFormula);
}

// Chart placement belongs to type 1. For a type 2 formula both buttons are there but disabled, and
// the caption starts with the name of its own type.
TEST_F(FormulaEditor, OtherTypesHaveNoPlacement)
{
    CExpression* pFormula = AddHostFormula("COND", "C>O;", 2);
    StepScript script("type 2");
    script.Step("the editor shows the condition", EditorShown(), [&]() {
        EXPECT_EQ(Caption(), "条件选股-COND");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_hEditor, kMainChart)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_hEditor, kOwnChart)));
    });
    Run(script, pFormula);
}

// What goes into the file is the text the editor opened with, not the text being saved, so that
// restore can bring it back after the map holds the new one.
TEST_F(FormulaEditor, SavingWritesTheOpenedTextAndRestoreBringsItBack)
{
    CExpression* pFormula = AddHostFormula("TWO", "L1: C;\r\nL2: O;");
    std::string restored;
    StepScript script("default text");
    script.Step("the editor shows the formula", EditorShown(), [&]() {
        SetScript("L1: C+1;");
        Command(kSave);
    });
    // The file is empty until the save writes it, so any content ends the wait.
    script.Step("the entry is written", [&]() { return !ReadFileBytes(CfgPath()).empty(); }, [&]() {
        // The key is the type digit followed by the name: type 1 and TWO give 1TWO. Each line is
        // closed by five question marks in place of its line break, the last line too, so two
        // lines carry two such marks.
        EXPECT_NE(ReadFileBytes(CfgPath()).find("[公式管理]\r\n1TWO=L1: C;?????L2: O;?????\r\n"), std::string::npos)
            << ReadFileBytes(CfgPath());
        Command(kRestore);
    });
    script.Step("the earlier text is back", Always(), [&]() {
        char text[256] = {};
        ::GetDlgItemTextA(m_hEditor, kScript, text, sizeof(text));
        restored = text;
    });
    Run(script, pFormula);
    // The two lines are checked apart, so the form of the line break between them in the control
    // does not matter.
    EXPECT_EQ(restored.substr(0, 6), "L1: C;");
    EXPECT_NE(restored.find("L2: O;"), std::string::npos);
    // Restore changes only the text in the editor; the map keeps what was saved until the next
    // compile or save.
    EXPECT_EQ(HostSource("TWO"), "L1: C+1;");
}

// An old entry is planted first, so the test covers both halves: the save must write no entry for
// the protected formula and must take the existing one out.
TEST_F(FormulaEditor, AProtectedFormulaWritesNoEntryAndLosesAnOldOne)
{
    ::WritePrivateProfileStringA("公式管理", "1SAFE", "OLD?????", CfgPath().c_str());
    CExpression* pFormula = AddHostFormula("SAFE", "X: C;");
    StepScript script("protected");
    script.Step("the editor shows the formula", EditorShown(), [&]() {
        // Set before the save, because the save reads the state to choose between writing the
        // entry and removing it. The stored formula then carries 0x20000000.
        Command(kProtect);
        SetScript("X: C+5;");
        Command(kSave);
    });
    script.Step("the formula is saved protected",
                [&]() { return HostSource("SAFE") == "X: C+5;"; },
                [&]() { EXPECT_TRUE(HostFormula("SAFE")->GetFlags() & 0x20000000u); });
    Run(script, pFormula);
    // Searching for the bare name catches the planted 1SAFE as well as any new entry under another
    // prefix.
    EXPECT_EQ(ReadFileBytes(CfgPath()).find("SAFE"), std::string::npos) << ReadFileBytes(CfgPath());
}

TEST_F(FormulaEditor, EscapedKeysAndNoEntryForANewFormula)
{
    // The name holds the two characters that matter in a key: '=' would end it in the file, and
    // '%' starts an escape. They become %3D and %25, so the key for type 1 is 1A%3DB%25.
    CExpression* pFormula = AddHostFormula("A=B%", "X: C;");
    StepScript script("escaped");
    script.Step("the editor shows the formula", EditorShown(), [&]() {
        SetScript("X: O;");
        Command(kSave);
    });
    script.Step("the entry is written", [&]() { return !ReadFileBytes(CfgPath()).empty(); }, StepScript::Nothing());
    Run(script, pFormula);
    EXPECT_NE(ReadFileBytes(CfgPath()).find("1A%3DB%25=X: C;?????"), std::string::npos) << ReadFileBytes(CfgPath());

    // A formula that was new when the editor opened has no key: no entry.
    ::DeleteFileA(CfgPath().c_str());
    // The file was deleted above, so whatever is found at the end was written by this second
    // script.
    StepScript second("new");
    second.Step("a new formula", EditorShown(), [&]() {
        SetField(kName, "FRESH");
        SetScript("X: C;");
        Command(kSave);
    });
    // The second save is the telling one. FRESH is in the map by then, but the editor was opened
    // for a new formula and still has no key, so again nothing is written.
    second.Step("it is saved", [&]() { return HostFormula("FRESH") != nullptr; }, [&]() {
        SetScript("X: H;");
        Command(kSave);
    });
    second.Step("and saved again", [&]() { return HostSource("FRESH") == "X: H;"; },
                StepScript::Nothing());
    Run(second);
    EXPECT_EQ(ReadFileBytes(CfgPath()).find("FRESH"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(FormulaEditor, F7CompilesFromAnyFieldAndTheMenuMarksFollowTheFlags)
{
    CExpression* pFormula = AddHostFormula("KEYS", "X: C;");
    // Both start at the value the test refuses, so a step that never ran cannot pass.
    bool bCheckedBefore = true;
    bool bCheckedAfter = false;
    StepScript script("keys");
    script.Step("the editor shows the formula", EditorShown(), [&]() {
        // Third popup of the menu bar; its index 2 is also the last argument of the messages
        // below. The marks are read only after WM_INITMENUPOPUP, when the editor has had its
        // chance to set them.
        HMENU hProperties = ::GetSubMenu(::GetMenu(m_hEditor), 2);
        ::SendMessageA(m_hEditor, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hProperties), 2);
        // For an unknown id GetMenuState returns -1, which has the checked bit set, so a missing
        // item 10070 would show up as checked here and fail the test.
        bCheckedBefore = ::GetMenuState(hProperties, 10070, MF_BYCOMMAND) & MF_CHECKED;
        ::SendMessageA(m_hEditor, WM_COMMAND, 10070, 0);
        ::SendMessageA(m_hEditor, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hProperties), 2);
        bCheckedAfter = ::GetMenuState(hProperties, 10070, MF_BYCOMMAND) & MF_CHECKED;
        SetScript("X: C+7;");
        ::PostMessageA(::GetDlgItem(m_hEditor, kDescription), WM_KEYDOWN, VK_F7, 0);
    });
    // Command 10070 sets 0x10000000 in the editor, and the compile carries it into the stored
    // formula. F7 was posted to the description field, so the key works away from the script.
    script.Step("F7 compiled it", [&]() { return HostSource("KEYS") == "X: C+7;"; },
                [&]() { EXPECT_TRUE(HostFormula("KEYS")->GetFlags() & 0x10000000u); });
    Run(script, pFormula);
    EXPECT_FALSE(bCheckedBefore);
    EXPECT_TRUE(bCheckedAfter);
}

TEST_F(FormulaEditor, TheInsertRequestReplacesTheSelectionAndPlacesTheCaret)
{
    std::string text;
    // -1 cannot be a caret place, so an EM_EXGETSEL that fills in nothing is noticed.
    CHARRANGE caret = {-1, -1};
    StepScript script("insert");
    script.Step("the editor is up", EditorShown(), [&]() {
        HWND hView = ::GetDlgItem(m_hEditor, kScript);
        SetScript("A:=1;B:=2;");
        ::SendMessageA(hView, EM_SETSEL, 3, 4);  // the "1"
        CString inserted("MA(C,5)");
        // The packed record of the editor's insert requests: the caret
        // offset, then the text.
        unsigned char request[6] = {};
        // Low byte of a two-byte offset counted from the start of the inserted text: 3 is the
        // place just after "MA(".
        request[0] = 3;
        // The record carries the address of the CString object, not of its characters. Both stay
        // valid because the message is sent, not posted.
        const CString* pText = &inserted;
        // The pointer lies unaligned at offset 2, hence memcpy; the four bytes fit a 32-bit build
        // only.
        std::memcpy(request + 2, &pText, 4);
        ::SendMessageA(hView, 0x467, 0, reinterpret_cast<LPARAM>(request));
        char buffer[64] = {};
        ::GetWindowTextA(hView, buffer, sizeof(buffer));
        text = buffer;
        ::SendMessageA(hView, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    });
    Run(script);
    // Only the selected "1" at offset 3 gives way. The caret ends at 3 + 3 = 6, inside the
    // bracket, with nothing selected.
    EXPECT_EQ(text, "A:=MA(C,5);B:=2;");
    EXPECT_EQ(caret.cpMin, 6);
    EXPECT_EQ(caret.cpMax, 6);
}

}  // namespace

namespace {

using moduletest::FindInsertTree;
using moduletest::ItemText;
using moduletest::NextItem;

TEST_F(FormulaEditor, AFunctionPickedInTheInsertTreeGoesIntoTheScriptWithItsPrototype)
{
    HWND hTree = nullptr;
    int roots = 0;
    std::string picked, script;
    StepScript steps("insert function");
    steps.Step("the editor is up", EditorShown(), [&]() { Command(10024); });
    // The assignment in the condition is meant: the poll stores the tree handle for the action
    // that follows, and for the loops over its items.
    steps.Step("the function tree shows", [&]() { return (hTree = FindInsertTree(m_hEditor)) != nullptr; }, [&]() {
        // One root per category, "所有" among them holding every function.
        HTREEITEM hRoot = nullptr;
        for (HTREEITEM h = NextItem(hTree, nullptr, TVGN_ROOT); h; h = NextItem(hTree, h, TVGN_NEXT)) {
            ++roots;
            if (ItemText(hTree, h) == "所有")
                hRoot = h;
        }
        ASSERT_TRUE(hRoot);
        // The category must have a child, or picked stays empty and the check after the run stops
        // the test.
        const HTREEITEM hFirst = NextItem(hTree, hRoot, TVGN_CHILD);
        picked = ItemText(hTree, hFirst);
        ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hFirst));
        ::PostMessageA(hTree, WM_KEYDOWN, VK_RETURN, 0);
    });
    steps.Step("the function is in the script", [&]() { return ::GetWindowTextLengthA(::GetDlgItem(m_hEditor, kScript)) > 0; },
               [&]() {
                   char buffer[256] = {};
                   ::GetDlgItemTextA(m_hEditor, kScript, buffer, sizeof(buffer));
                   script = buffer;
               });
    Run(steps);
    EXPECT_EQ(roots, 11);
    ASSERT_FALSE(picked.empty());
    // The item's text starts with the function's name, up to the first dash; without a dash the
    // whole text is taken. Only that much is compared, since the script also receives the
    // prototype.
    const std::string name = picked.substr(0, picked.find('-'));
    EXPECT_EQ(script.compare(0, name.size(), name), 0) << script << " / " << picked;
}

}  // namespace

namespace {

// Opens the editor and pumps by itself, as the script ends with the window already gone, not with
// an editor left to close.
TEST_F(FormulaEditor, ANewFormulaOfTheHostIsAnnouncedAndCloseFromInsideTheEditorEndsIt)
{
    StepScript script("announce and close");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetField(kName, "ANN");
        SetScript("X: C;");
        Command(kSave);
    });
    script.Step("the formula is saved", [&]() { return HostFormula("ANN") != nullptr; }, [&]() {
        // The host closes the module while the editor's loop runs.
        X().pfnCloseCompile(0);
    });
    // Waits for the window to be destroyed, not merely hidden as after a cancel.
    script.Step("the editor is gone", [&]() { return !::IsWindow(m_hEditor); }, StepScript::Nothing());
    // The script must be running before the request: the editor's loop runs inside pfnOpenExpress,
    // and without steps at work in it nothing would end that loop.
    script.Start();
    OpenExpressRequest request(0xF00);
    X().pfnOpenExpress(0, &request);
    harness::PumpUntil([&]() { return script.Finished() || script.Failed(); }, 30000);
    script.Stop();
    EXPECT_FALSE(script.Failed()) << script.Failure();
    // Request 0xF00 asks for every saved formula to be handed over.
    EXPECT_EQ(host.Log().Find("Compile Drag Data", 0x1003).size(), 1u);
}

}  // namespace

namespace {

TEST_F(FormulaEditor, TheManagersNewButtonOpensTheEditorForTheCurrentPagesType)
{
    HWND hManager = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理");
    ASSERT_TRUE(hManager);
    HWND hTab = ::GetDlgItem(hManager, 1080);
    ::SendMessageA(hTab, TCM_SETCURSEL, 1, 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGE by itself, so the notification is made by hand; without
    // it the manager would not learn that the page changed.
    NMHDR hdr = {hTab, 1080, static_cast<UINT>(TCN_SELCHANGE)};
    ::SendMessageA(hManager, WM_NOTIFY, 1080, reinterpret_cast<LPARAM>(&hdr));
    std::string caption;
    bool bNewDisabled = false;
    StepScript script("new button");
    script.Step("the editor is up", EditorShown(), [&]() {
        caption = Caption();
        // Read from inside the editor's loop: while the editor is up the manager's New button is
        // off. The check after the run sees it on again.
        bNewDisabled = !::IsWindowEnabled(::GetDlgItem(hManager, 1069));
        SetField(kName, "SYS");
        SetScript("ENTERLONG: C>O;");
        Command(kCompile);
    });
    // Page 1 of the manager stands for type 4, so the lookup names that type and would miss a
    // formula stored as type 1.
    script.Step("a trading system is stored", [&]() { return HostFormula("SYS", 4) != nullptr; }, StepScript::Nothing());
    script.Step("the editor closes", Always(), [this]() { ::PostMessageA(m_hEditor, WM_COMMAND, IDCANCEL, 0); });
    // Cancel hides the editor and may keep the window, so visibility is what tells that it closed.
    script.Step("the editor is hidden", [this]() { return !::IsWindowVisible(m_hEditor); }, StepScript::Nothing());
    script.Start();
    ::PostMessageA(hManager, WM_COMMAND, 1069, 0);
    harness::PumpUntil([&]() { return script.Finished() || script.Failed(); }, 30000);
    script.Stop();
    EXPECT_FALSE(script.Failed()) << script.Failure();
    EXPECT_EQ(caption, "交易系统-新建");
    EXPECT_TRUE(bNewDisabled);
    // Closing the editor gives the manager its buttons back.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hManager, 1069)));
}

}  // namespace

namespace {

// The first item of a tree, depth first, whose text starts with the bytes.
HTREEITEM FindTreeItem(HWND hTree, HTREEITEM hFirst, const std::string& prefix)
{
    // An item is tested before its children, and they before its next sibling. A leaf passes a
    // null first child, which skips the loop and ends the recursion.
    for (HTREEITEM h = hFirst; h; h = NextItem(hTree, h, TVGN_NEXT)) {
        if (ItemText(hTree, h).rfind(prefix, 0) == 0)
            return h;
        if (HTREEITEM hFound = FindTreeItem(hTree, NextItem(hTree, h, TVGN_CHILD), prefix))
            return hFound;
    }
    return nullptr;
}

TEST_F(FormulaEditor, ASavedFormulaIsFiledInTheChosenGroupAndModifyOpensIt)
{
    HWND hManager = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理");
    ASSERT_TRUE(hManager);
    // The page's window is itself the tree: the tree messages below go straight to it.
    HWND hPage = moduletest::PageWindow(hManager, 0);
    ASSERT_TRUE(hPage);
    std::string group;
    StepScript script("group");
    script.Step("the editor is up", EditorShown(), [&]() {
        HWND hCombo = ::GetDlgItem(m_hEditor, 7019);
        const int nSel = static_cast<int>(::SendMessageA(hCombo, CB_GETCURSEL, 0, 0));
        char text[64] = {};
        // CB_GETCURSEL gives -1 with nothing selected; the text then stays empty and the
        // comparison with the group name fails cleanly.
        if (nSel >= 0)
            ::SendMessageA(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(nSel), reinterpret_cast<LPARAM>(text));
        group = text;
        SetField(kName, "GRP");
        SetScript("X: C;");
        Command(kSave);
    });
    script.Step("the formula is saved", [&]() { return HostFormula("GRP") != nullptr; }, StepScript::Nothing());
    Run(script);
    EXPECT_EQ(group, "自定义");
    HTREEITEM hItem = FindTreeItem(hPage, NextItem(hPage, nullptr, TVGN_ROOT), "GRP");
    ASSERT_TRUE(hItem) << moduletest::DumpTree(hPage);
    // A save files the formula under the group the combo showed, so the parent item must carry the
    // same text.
    EXPECT_EQ(ItemText(hPage, NextItem(hPage, hItem, TVGN_PARENT)), "自定义");

    // 修改 opens the selected formula.
    ::SendMessageA(hPage, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem));
    std::string caption;
    StepScript modify("modify");
    modify.Step("the editor shows the formula", EditorShown(), [&]() { caption = Caption(); });
    modify.Step("the editor closes", Always(), [this]() { ::PostMessageA(m_hEditor, WM_COMMAND, IDCANCEL, 0); });
    modify.Step("the editor is hidden", [this]() { return !::IsWindowVisible(m_hEditor); }, StepScript::Nothing());
    // Command 1073 is posted and only runs in the pump below, with the script already waiting for
    // the editor. What it opens depends on the item selected in the tree just before.
    modify.Start();
    ::PostMessageA(hManager, WM_COMMAND, 1073, 0);
    harness::PumpUntil([&]() { return modify.Finished() || modify.Failed(); }, 30000);
    modify.Stop();
    EXPECT_FALSE(modify.Failed()) << modify.Failure();
    EXPECT_EQ(caption, "技术指标-GRP");
}

}  // namespace

namespace {

constexpr int kErrorList = 1104;

// The compile-error pane: the editor's child dialog that holds list 1104.
HWND ErrorPane(HWND hEditor)
{
    // No test for visibility: the pane exists hidden before the first failed compile, and the test
    // needs its handle then.
    for (HWND h = ::GetWindow(hEditor, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (::GetDlgItem(h, kErrorList))
            return h;
    return nullptr;
}

// Gives an empty vector for a null pane as well as for an empty list, so a step can wait on it.
// Rows longer than 511 bytes are cut.
std::vector<std::string> PaneRows(HWND hPane)
{
    std::vector<std::string> rows;
    HWND hList = ::GetDlgItem(hPane, kErrorList);
    const int n = static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buffer[512] = {};
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = buffer;
        item.cchTextMax = sizeof(buffer);
        ::SendMessageA(hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        rows.push_back(buffer);
    }
    return rows;
}

TEST_F(FormulaEditor, AFailedCompileListsItsErrorsInPlaceOfTheStatusAndAFixReplacesThem)
{
    HWND hPane = nullptr;
    std::vector<std::string> failed, fixed;
    std::string selected;
    bool bStatusShownBefore = false;
    bool bStatusHiddenAfter = false;
    StepScript script("errors");
    script.Step("the editor is up", EditorShown(), [&]() {
        hPane = ErrorPane(m_hEditor);
        ASSERT_TRUE(hPane);
        // Status field and error pane take turns; each flag needs one visible and the other
        // hidden.
        bStatusShownBefore = ::IsWindowVisible(::GetDlgItem(m_hEditor, 1090)) && !::IsWindowVisible(hPane);
        SetField(kName, "ERRS");
        // The comment in front holds two double-byte characters, four bytes in all. A position
        // counted in the wrong unit would be off by two, and the selection would not be exactly
        // FOO1.
        SetScript("{甲乙}\r\nX: FOO1+1;\r\nY: BAR2;");
        Command(kCompile);
    });
    script.Step("the errors are listed", [&]() { return !PaneRows(hPane).empty(); }, [&]() {
        failed = PaneRows(hPane);
        bStatusHiddenAfter = !::IsWindowVisible(::GetDlgItem(m_hEditor, 1090)) && ::IsWindowVisible(hPane);
        HWND hView = ::GetDlgItem(m_hEditor, kScript);
        char buffer[64] = {};
        ::SendMessageA(hView, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer));
        selected = buffer;
        ::RedrawWindow(m_hEditor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Taken after the forced redraw above, so the picture shows the painted list of errors,
        // and before the fixed text replaces it.
        harness::Image image;
        ASSERT_TRUE(harness::CaptureWindow(m_hEditor, image));
        EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("formula-editor-errors.png")));
        SetScript("X: C+1;");
        Command(kCompile);
    });
    script.Step("the fixed text compiles", [&]() { return HostFormula("ERRS") != nullptr; },
                [&]() { fixed = PaneRows(hPane); });
    Run(script);
    EXPECT_TRUE(bStatusShownBefore);
    EXPECT_TRUE(bStatusHiddenAfter);
    // FOO1 and BAR2 are both unknown, so one compile must report more than the first error; the
    // selection goes to the first.
    ASSERT_GE(failed.size(), 2u);
    EXPECT_EQ(failed[0].rfind("错误号:-1010;", 0), 0u) << failed[0];
    EXPECT_EQ(selected, "FOO1");
    // The success line takes the place of the old errors: exactly one row, not one more row.
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0], "公式编译（测试）通过!");
}

TEST_F(FormulaEditor, ThePeriodDialogShowsTheFormulasPeriodsAndASaveTakesItsValues)
{
    CExpression* pFormula = AddHostFormula("PER", "X: C;");
    // Two bits set, matching the two boxes 1453 and 1454 that must show checked; box 1458 must
    // not.
    pFormula->SetDisabledPeriods(0x6);
    pFormula->SetDefaultPeriod(128);
    HWND hPeriods = nullptr;
    bool b1Checked = false, b2Checked = false, bDayChecked = true;
    StepScript script("periods");
    script.Step("the editor shows the formula", EditorShown(), [&]() { Command(1021); });
    script.Step("the period dialog shows", StepScript::DialogShownBy(&m_hEditor, "公式禁用分析周期设置", &hPeriods),
                [&]() {
                    b1Checked = ::IsDlgButtonChecked(hPeriods, 1453) == BST_CHECKED;
                    b2Checked = ::IsDlgButtonChecked(hPeriods, 1454) == BST_CHECKED;
                    bDayChecked = ::IsDlgButtonChecked(hPeriods, 1458) == BST_CHECKED;
                    ::SendMessageA(::GetDlgItem(hPeriods, 1460), BM_CLICK, 0, 0);  // 月线
                    ::PostMessageA(hPeriods, WM_COMMAND, IDOK, 0);
                });
    // OK only hides the dialog. Its boxes keep their state, and the compile that follows takes the
    // periods from there.
    script.Step("it is hidden", [&]() { return !::IsWindowVisible(hPeriods); }, [&]() {
        SetScript("X: C*9;");
        Command(kCompile);
    });
    script.Step("the save took the dialog's periods", [&]() { return HostSource("PER") == "X: C*9;"; }, [&]() {
        // The click on 1460 adds 0x100 to the 0x6 already there, giving 0x106. The default of 128
        // was not touched and stays.
        EXPECT_EQ(HostFormula("PER")->GetDisabledPeriods(), 0x6 | 0x100);
        EXPECT_EQ(HostFormula("PER")->GetDefaultPeriod(), 128);
    });
    Run(script, pFormula);
    EXPECT_TRUE(b1Checked);
    EXPECT_TRUE(b2Checked);
    EXPECT_FALSE(bDayChecked);
}

TEST_F(FormulaEditor, ACompiledNewFormulaNeverLandsInTheRecycleBin)
{
    const HWND hMan = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理");
    ASSERT_TRUE(hMan);
    const HWND hPage = moduletest::PageWindow(hMan, 0);
    ::SendMessageA(hPage, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(moduletest::FindItem(hPage, "回收站")));
    // The recycle bin was selected on the page just above, so a formula filed by the current
    // selection would land there.
    StepScript script("compiled");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetField(kName, "BINLESS");
        SetScript("X: C;");
        Command(kCompile);
    });
    script.Step("the formula is on the page", [&]() { return moduletest::FindItem(hPage, "BINLESS") != nullptr; },
                [&]() {
                    // The dump indents two spaces a level: BINLESS lies directly under the type,
                    // beside the group, and the bin has no children. A compile does not file into
                    // the chosen group the way a save does.
                    EXPECT_EQ(moduletest::DumpTree(hPage), "技术指标\n  BINLESS\n  自定义\n回收站\n");
                });
    Run(script);
}

TEST_F(FormulaEditor, TreesInHostWindowsShowAFormulaTheEditorFiles)
{
    // The test owns this window and passes its address in the request; it is declared outside the
    // script so that it lives until Run has returned.
    CWnd holder;
    ASSERT_TRUE(holder.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, host.GetWindow(), nullptr));
    OpenExpressRequest request(0x400);
    request.data2 = &holder;
    ASSERT_NE(X().pfnOpenExpress(0, &request), 0);
    // The module creates its tree as a direct child of the holder, and is looked up by class
    // because the request returns no handle to it.
    const HWND hTree = ::FindWindowExA(holder.GetSafeHwnd(), nullptr, WC_TREEVIEWA, nullptr);
    ASSERT_TRUE(hTree);
    // Checked before the save, so the later find proves that an already open tree was refreshed,
    // not built with the formula in it.
    EXPECT_FALSE(moduletest::FindItem(hTree, "SHOWN"));
    StepScript script("refreshed");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetField(kName, "SHOWN");
        SetScript("X: C;");
        Command(kSave);
    });
    script.Step("the host's tree holds it", [&]() { return moduletest::FindItem(hTree, "SHOWN") != nullptr; },
                StepScript::Nothing());
    Run(script);
}

}  // namespace

namespace {

// Fills one row of the grid cell by cell: name, minimum, maximum, value. The steps alternate
// between waiting for the cell editor to take the focus and for the grid to get it back.
TEST_F(FormulaEditor, CellsTypedIntoTheGridBecomeTheFormulasParameters)
{
    HWND hGrid = nullptr;
    // One step per key or character, each waiting for the last to land.
    auto post = [](UINT msg, WPARAM w) { ::PostMessageA(::GetFocus(), msg, w, 1); };
    // Bytes of double-byte characters are sent: a posted lone lead byte is
    // turned into a wide character on the way under Wine.
    auto send = [](WPARAM w) { ::SendMessageA(::GetFocus(), WM_CHAR, w, 1); };
    // The cell editor is known only by having the focus in place of the grid. No focus at all does
    // not count, since the keys go to GetFocus() and would be lost.
    auto editing = [&]() { return ::GetFocus() && ::GetFocus() != hGrid; };
    auto back = [&]() { return ::GetFocus() == hGrid; };
    // The cell editor ends on the key's release.
    auto enter = [&]() {
        // Both halves of the key are posted before either is handled, so both go to the cell
        // editor. 0xC0000001 is a release: bit 31 for key up, bit 30 for down before, repeat count
        // 1.
        post(WM_KEYDOWN, VK_RETURN);
        ::PostMessageA(::GetFocus(), WM_KEYUP, VK_RETURN, 0xC0000001);
    };
    StepScript script("grid");
    script.Step("the editor is up", EditorShown(), [&]() {
        hGrid = ::GetDlgItem(m_hEditor, 1025);
        ASSERT_TRUE(hGrid);
        SetField(kName, "PARAMS");
        ::SetFocus(hGrid);
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_LEFT, 1);  // the first cell: row 1, the name
        // 中 as one message (lead << 8 | trail), 文 as two.
        ::SendMessageA(hGrid, WM_CHAR, (0xD6 << 8) | 0xD0, 1);
    });
    // The first character opened the editor; the two bytes here complete the name as 中文.
    script.Step("the name cell edits", editing, [&]() {
        send(0xCE);
        send(0xC4);
        enter();
    });
    // Up makes good the row that Enter moves down, then Right goes to the next cell of the same
    // row. The later cells repeat this.
    script.Step("the name is in", back, [&]() {
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_UP, 1);
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_RIGHT, 1);
        // Typed as a full-width digit, it must still end as the number 1.0; the value cell does
        // the same with 5.
        send(0xA3);  // "１", full width
        send(0xB1);
    });
    script.Step("the minimum edits", editing, [&]() { enter(); });
    script.Step("the minimum is in", back, [&]() {
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_UP, 1);
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_RIGHT, 1);
        post(WM_CHAR, '1');
    });
    // The '1' that opened the cell and the two zeros make 100. They can be posted, being
    // single-byte characters.
    script.Step("the maximum edits", editing, [&]() {
        post(WM_CHAR, '0');
        post(WM_CHAR, '0');
        enter();
    });
    script.Step("the maximum is in", back, [&]() {
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_UP, 1);
        ::SendMessageA(hGrid, WM_KEYDOWN, VK_RIGHT, 1);
        send(0xA3);  // "５"
        send(0xB5);
    });
    script.Step("the value edits", editing, [&]() { enter(); });
    script.Step("the value is in", back, [&]() {
        SetScript("X: C*中文;");
        Command(kCompile);
    });
    // Declared outside the steps, since lambdas fill it by reference and the final ASSERT prints
    // its first row.
    std::vector<std::string> rows;
    script.Step("the formula compiles with its parameter", [&]() {
        rows = PaneRows(ErrorPane(m_hEditor));
        // A failed compile puts rows in the pane, which also ends the wait; the test then stops at
        // the ASSERT with the compiler's message, not with a time-out.
        return HostFormula("PARAMS") != nullptr || !rows.empty(); }, StepScript::Nothing());
    script.Step("the pane says so", Always(), [&]() { rows = PaneRows(ErrorPane(m_hEditor)); });
    Run(script);
    CExpression* p = HostFormula("PARAMS");
    ASSERT_TRUE(p) << (rows.empty() ? std::string("no rows") : rows[0]);
    ASSERT_TRUE(p->GetParamMap());
    CObject* pObject = nullptr;
    // The grid's name must be the key in the parameter map, byte for byte, as the script refers to
    // it.
    ASSERT_TRUE(p->GetParamMap()->Lookup("中文", pObject)) << p->GetParamCount();
    auto* pParam = static_cast<CNumericValue*>(pObject);
    EXPECT_EQ(pParam->GetMin(), 1.0);
    EXPECT_EQ(pParam->GetMax(), 100.0);
    EXPECT_EQ(pParam->GetValue(nullptr), 5.0);
}

}  // namespace

namespace {

// Four compiles follow the password: field untouched, new one confirmed, confirmation cancelled,
// protection switched off. Each uses its own script text, so HostSource tells which of them was
// stored.
TEST_F(FormulaEditor, APasswordStaysBehindItsPlaceholderAndATypedOneIsConfirmedFirst)
{
    CExpression* pFormula = AddHostFormula("LOCK", "X: C;");
    pFormula->SetPassword("PW");
    HWND hPrompt = nullptr;
    std::string shown;
    bool bEnabled = false;
    bool bChecked = false;
    StepScript script("passwords");
    // Asked before the editor exists, so the prompt is looked for without an owner; the later
    // prompts belong to the editor.
    script.Step("the formula's password is asked", StepScript::DialogShown(nullptr, "请输入公式密码", &hPrompt), [&]() {
        ::SetDlgItemTextA(hPrompt, 1000, "PW");
        ::PostMessageA(hPrompt, WM_COMMAND, IDOK, 0);
    });
    script.Step("the editor shows the formula", EditorShown(), [&]() {
        // The field shows neither the password nor nothing: a placeholder stands for it, and
        // leaving that as it is means keep the password.
        shown = harness::ControlTextBytes(m_hEditor, kPassword);
        bEnabled = ::IsWindowEnabled(::GetDlgItem(m_hEditor, kPassword));
        bChecked = ::IsDlgButtonChecked(m_hEditor, kPasswordCheck) == BST_CHECKED;
        SetScript("X: C+1;");
        Command(kCompile);
    });
    script.Step("an untouched field keeps the password", [&]() { return HostSource("LOCK") == "X: C+1;"; }, [&]() {
        EXPECT_TRUE(HostFormula("LOCK")->CheckPassword("PW"));
        SetField(kPassword, "NEW");
        SetScript("X: C+2;");
        Command(kCompile);
    });
    script.Step("a typed password is confirmed first", StepScript::DialogShownBy(&m_hEditor, "确认密码", &hPrompt),
                [&]() {
                    // While the prompt is up nothing may be stored yet: the map still has the text
                    // of the compile before.
                    EXPECT_EQ(HostSource("LOCK"), "X: C+1;");
                    ::SetDlgItemTextA(hPrompt, 1000, "NEW");
                    ::PostMessageA(hPrompt, WM_COMMAND, IDOK, 0);
                });
    script.Step("the confirmed password is stored", [&]() { return HostSource("LOCK") == "X: C+2;"; }, [&]() {
        EXPECT_TRUE(HostFormula("LOCK")->CheckPassword("NEW"));
        // F7 with the focus still in the password field.
        HWND hField = ::GetDlgItem(m_hEditor, kPassword);
        ::SetFocus(hField);
        // Set with the focus in the field, so F7 from there must count the text just entered,
        // although the focus never left.
        SetField(kPassword, "OTHER");
        SetScript("X: C+3;");
        ::PostMessageA(hField, WM_KEYDOWN, VK_F7, 0);
    });
    script.Step("F7 in the field asks", StepScript::DialogShownBy(&m_hEditor, "确认密码", &hPrompt),
                [&]() { ::PostMessageA(hPrompt, WM_COMMAND, IDCANCEL, 0); });
    // Cancelling stops the whole compile, not just the change of password: text and password both
    // stay as last stored.
    script.Step("a cancelled confirmation stores nothing", [&]() { return !::IsWindow(hPrompt); }, [&]() {
        EXPECT_EQ(HostSource("LOCK"), "X: C+2;");
        EXPECT_TRUE(HostFormula("LOCK")->CheckPassword("NEW"));
        ::SendMessageA(::GetDlgItem(m_hEditor, kPasswordCheck), BM_CLICK, 0, 0);
        // The field still holds OTHER, but with the box cleared no confirmation is asked. The
        // pending text X: C+3; is stored and the password is empty.
        Command(kCompile);
    });
    script.Step("clearing 密码保护 removes the password", [&]() { return HostSource("LOCK") == "X: C+3;"; },
                [&]() { EXPECT_TRUE(HostFormula("LOCK")->GetPassword().IsEmpty()); });
    Run(script, pFormula);
    EXPECT_NE(shown, "PW");
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(bEnabled);
    EXPECT_TRUE(bChecked);
}

}  // namespace
