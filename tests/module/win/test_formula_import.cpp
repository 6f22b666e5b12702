// Import and export through the manager's buttons and request 0x910, with
// the module DLL in the sample host: the file dialogs answered by the
// script, the export of the checked formulas, the import preview with its
// password prompts and "同名公式内容", the three same-name choices, a
// temporary import followed by a normal one.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/manager/ForeignFileBuilder.h"
#include "tests/module/win/ModuleTestSupport.h"

using harness::StepScript;
using namespace moduletest;

namespace {

// Command ids that Run sends to the manager window as WM_COMMAND. The two import ids lead to the
// same dialogs; only the flags of the resulting formulas differ.
constexpr int kExport = 1084, kImport = 1083, kTempImport = 1085;
// Control ids inside the export dialog and the import preview. kTree also serves to tell the
// preview from the system file dialog, which can carry the same caption.
constexpr int kTree = 1557, kSystemBox = 1452, kHint = 1566;

// A visible dialog of this caption that holds the control: a closing
// dialog of the same caption is not taken for it.
StepScript::Condition DialogWith(std::string caption, std::vector<int> ids, HWND* ph)
{
    // The condition runs later, while the script is under way, so caption and ids are copied in.
    // The handle goes out through ph, which must outlive the script; the tests keep it as a local
    // beside the script.
    return [caption, ids, ph]() {
        HWND h = harness::FindThreadDialog(nullptr, caption);
        // With no ids the caption alone decides, as for the message boxes. The export steps do the
        // opposite: they pass an empty caption and let the ids pick the dialog, because its real
        // caption contains the path.
        bool bAll = h != nullptr;
        for (int id : ids)
            bAll = bAll && ::GetDlgItem(h, id) != nullptr;
        *ph = bAll ? h : nullptr;
        return bAll;
    };
}

// The system file dialog: the name into its name field, then OK.
StepScript::Condition FileDialog(std::string caption, HWND* ph)
{
    // Either name field is accepted, since the file dialog may hold 1148 or 1152. A window with
    // kTree is turned down because the import preview is also captioned "引入公式" and must not be
    // answered as a file dialog.
    return [caption, ph]() {
        HWND h = harness::FindThreadDialog(nullptr, caption);
        *ph = h && (::GetDlgItem(h, 1148) || ::GetDlgItem(h, 1152)) && !::GetDlgItem(h, kTree) ? h : nullptr;
        return *ph != nullptr;
    };
}

// Takes the address of the handle, not its value: when the script is built the dialog does not
// exist yet, and FileDialog fills the handle in just before this action runs. OK is posted so that
// the action returns before the dialog starts to close.
StepScript::Action AnswerFile(const HWND* ph, std::string path)
{
    return [ph, path]() {
        HWND hName = ::GetDlgItem(*ph, 1152);
        if (!hName)
            hName = ::GetDlgItem(*ph, 1148);
        ::SetWindowTextA(hName, path.c_str());
        ::PostMessageA(*ph, WM_COMMAND, IDOK, 0);
    };
}

HWND TreeOf(HWND hDialog) { return ::GetDlgItem(hDialog, kTree); }

// Sets the check box of an item through its state image: 1 is unchecked, 2 checked.
// INDEXTOSTATEIMAGEMASK(2) gives 0x2000, and stateMask limits the change to those bits, so
// selection and expansion stay as they are.
void SetCheck(HWND hTree, HTREEITEM hItem, int nState)
{
    TVITEMA item = {};
    item.mask = TVIF_STATE;
    item.hItem = hItem;
    item.stateMask = TVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(nState);
    ::SendMessageA(hTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Sent, not posted, so the dialog has handled the selection by the time this returns and its hint
// and source can be read at once. An item that raises a password prompt needs a posted message
// instead, or the script would be stuck inside the call.
void Select(HWND hTree, HTREEITEM hItem) { ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem)); }

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the bytes as built; text mode would turn each "\n" into "\r\n" and shift
    // whatever follows it in the file.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// The source starts with the name, so text read back from the preview shows which record it came
// from: "MA5" gives "MA5: MA(CLOSE,5);". The kind decides the top-level tree branch the record
// appears under.
foreign::Record Foreign(const std::string& name, const std::string& description, int32_t kind = 3)
{
    foreign::Record r;
    r.kind = kind;
    r.name = name;
    r.description = description;
    r.source = name + ": MA(CLOSE,5);";
    r.notes = "注释" + name;
    return r;
}

struct ArchiveFormula {
    const char* name;
    const char* description;
    const char* password;
};

// An archive of indicator formulas in one group, written by this program
// (with the label of a manager page, the page's group file).
bool WriteArchive(const std::string& path, LPCSTR group, const std::vector<ArchiveFormula>& formulas,
                  LPCSTR label = "")
{
    // Starts from a fresh attachment, so the maps used below are not those of an earlier call.
    // ArchiveNames does the same before it loads.
    DetachHost();
    AttachHost(nullptr);
    bool bStored = false;
    {
        // The tree lives in its own block so that it is destroyed before DetachHost ends the
        // attachment its formulas were registered with.
        FileTree tree(label);
        for (const ArchiveFormula& f : formulas) {
            auto* pFormula = new CExpression(GetHostExprMap(), GetHostVarMap(), GetHostFuncMap());
            // Name and type must be set before GetKey is called below: the key is built from both,
            // so type 1 and "MA5" give "1MA5", the form the overwrite test looks up.
            pFormula->SetName(f.name);
            pFormula->SetType(1);
            pFormula->SetDescription(f.description);
            pFormula->SetPassword(f.password);
            pFormula->SetSourceText("X: CLOSE;");
            auto* pValue = new CExpValue;
            pValue->SetData(pFormula);
            GetHostExprMap()->SetAt(pFormula->GetKey(), pValue);
            tree.InsertFormula("技术指标", 1, group, pValue, nullptr, 0);
        }
        // FALSE saves and TRUE loads. The result is compared with 1, so any other return counts as
        // a failed write and stops the calling test at its ASSERT_TRUE.
        bStored = tree.LoadSaveGroupFile(FALSE, path.c_str(), 0) == 1;
    }
    DetachHost();
    return bStored;
}

// The names of the formulas an archive holds, in file order.
std::vector<std::string> ArchiveNames(const std::string& path)
{
    // Stays empty when the file can't be loaded, so comparing the result with an expected list
    // also catches an export that wrote no readable file.
    std::vector<std::string> names;
    DetachHost();
    AttachHost(nullptr);
    {
        FileTree tree("");
        if (tree.LoadSaveGroupFile(TRUE, path.c_str(), 0))
            for (const CFormulaTreeItem* p : tree.GetNodes())
                if (p->m_kind == kNodeFormula && p->GetExpression())
                    names.push_back(p->GetExpression()->GetName().GetString());
    }
    DetachHost();
    return names;
}

// Gives each test a running manager over two known formulas in the group "均线": MA5 with the
// password "pw" and MA10 without one. The tests drive it through Run and then look at the host's
// formula map and callback log.
class FormulaImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The group file has to be in place before the module is loaded and the manager opened, so
        // that MA5 and MA10 are already system formulas when a test starts. Both have empty
        // descriptions, which lets a test tell an untouched formula from an imported one.
        ASSERT_TRUE(WriteArchive(module.GroupFile("技术指标"), "均线",
                                 {{"MA5", "", "pw"}, {"MA10", "", ""}}, "技术指标"));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        // The entry point wants a pointer to a pointer, hence the two locals; they need to live
        // only for the call.
        int nShow = 0;
        int* pShow = &nShow;
        hMan = reinterpret_cast<HWND>(host.Module().Exports().pfnOpenCompile(host.GetWindow(), &pShow, 0));
        Pump();
        ASSERT_TRUE(::IsWindow(hMan));
    }
    void TearDown() override
    {
        // The module goes first, while the host window and maps it was given still exist.
        host.Module().Unload();
        host.Destroy();
        Pump();
    }

    // Files of the test beside the group files (a folder of the test's own).
    std::string Scratch(const char* pszName) const { return module.SettingFolder() + "\\" + pszName; }

    // Runs the button's command; the script answers the dialogs it opens.
    void Run(int nId, StepScript& script)
    {
        // The script must be started before the command is sent: SendMessage does not return until
        // the modal dialogs have closed, so the answers have to come from inside their message
        // loops. Finished() is checked afterwards, so a step whose dialog never appeared fails the
        // test.
        script.Start();
        ::SendMessageA(hMan, WM_COMMAND, nId, 0);
        script.Stop();
        Pump();
        EXPECT_TRUE(script.Finished()) << script.Failure();
    }

    // Looks up by bare name, without the type prefix of the map key. Null means the host has no
    // such formula, which several tests expect.
    CExpression* HostFormula(const char* pszName) { return FormulaInMap(host.ExprMap(), pszName); }

    // How many times the host callback was called with this code.
    int CallbackCount(int nCode) const
    {
        return static_cast<int>(host.Log().Find(kHostCallbackName, static_cast<uint32_t>(nCode)).size());
    }

    // Declared before the host and so destroyed after it.
    PrivateModule module;
    CSampleHost host;
    HWND hMan = nullptr;
};

TEST_F(FormulaImport, ExportWritesExactlyTheCheckedFormulas)
{
    const std::string path = Scratch("out.exp");
    HWND hFile = nullptr, hDlg = nullptr;
    std::string caption;
    // The script is built in full before Run starts it. Its steps share hFile and hDlg by address:
    // a condition fills the handle, and the action that follows uses it.
    StepScript script("export");
    script.Step("the save dialog", FileDialog("输出公式", &hFile), AnswerFile(&hFile, path))
        .Step("the export dialog", DialogWith("", {kTree, kSystemBox}, &hDlg),
              [&]() {
                  // Read as raw bytes, because the expected caption has a leading space and spaces
                  // inside the quotes.
                  caption = harness::WindowTextBytes(hDlg);
                  const HWND hTree = TreeOf(hDlg);
                  SetCheck(hTree, FindItem(hTree, "MA10"), 2);
                  ::PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
              });
    Run(kExport, script);
    // For a path C:\t\out.exp the caption is " 输出公式 - " followed by the path in double quotes,
    // with one space on each side of it.
    EXPECT_EQ(caption, " 输出公式 - \" " + path + " \"");
    // MA5 was offered as well but left unchecked, so an export that ignored the check boxes would
    // give two names here.
    EXPECT_EQ(ArchiveNames(path), std::vector<std::string>{"MA10"});
}

TEST_F(FormulaImport, AFailedExportSaysSoAndKeepsTheDialogOpen)
{
    // A folder of its own, so it can be removed without touching the group files. It must exist
    // while the file dialog is answered and be gone when the export is written.
    const std::string folder = Scratch("gone");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string path = folder + "\\out.exp";
    HWND hFile = nullptr, hDlg = nullptr, hBox = nullptr;
    std::string text;
    bool bStillOpen = false;
    StepScript script("failed export");
    script.Step("the save dialog", FileDialog("输出公式", &hFile), AnswerFile(&hFile, path))
        .Step("the export dialog", DialogWith("", {kTree, kSystemBox}, &hDlg),
              [&]() {
                  // The folder goes before the file is written.
                  ::RemoveDirectoryA(folder.c_str());
                  SetCheck(TreeOf(hDlg), FindItem(TreeOf(hDlg), "MA10"), 2);
                  ::PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
              })
        .Step("the failure", DialogWith("提示", {}, &hBox),
              [&]() {
                  text = harness::MessageBoxTextBytes(hBox);
                  ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
              })
        .Step("the dialog stays", [&]() { return !harness::FindThreadDialog(nullptr, "提示") && ::IsWindowVisible(hDlg); },
              [&]() {
                  // Reached only when the message box has gone and the export dialog is still
                  // visible. Had the dialog closed, the condition would not hold and the script
                  // would not finish. Cancelling then lets the command return.
                  bStillOpen = true;
                  ::PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
              });
    Run(kExport, script);
    EXPECT_EQ(text, "输出公式失败！");
    EXPECT_TRUE(bStillOpen);
    // The failed export leaves no file behind.
    EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FormulaImport, PreviewOfAForeignFileShowsTheClashAndTheChosenNameImportsBesideIt)
{
    const std::string path = Scratch("in.fnc");
    // One record per branch: kind 3 (the default) lands under 技术指标, 0 under 条件选股 and 5 under 五彩Ｋ线.
    // Only MA5 clashes with a formula the host already has.
    ASSERT_TRUE(WriteBytes(path, foreign::File({Foreign("MA5", "五日线"), Foreign("KDJ", "随机指标", 0),
                                               Foreign("RED", "红", 5)})
                                     .str()));
    HWND hFile = nullptr, hDlg = nullptr, hChoice = nullptr;
    std::string dump, hint, source;
    bool bBoxShown = false;
    StepScript script("import");
    script.Step("the open dialog", FileDialog("引入公式", &hFile), AnswerFile(&hFile, path))
        .Step("the preview", DialogWith("引入公式", {kTree}, &hDlg),
              [&]() {
                  const HWND hTree = TreeOf(hDlg);
                  // Taken before anything is selected or checked, so it shows the preview as it
                  // opens.
                  dump = DumpTree(hTree);
                  // An item's text is the name, two spaces and the description. Hint, source and
                  // box are read after this because they depend on the selected formula.
                  Select(hTree, FindItem(hTree, "MA5  五日线"));
                  hint = harness::ControlTextBytes(hDlg, kHint);
                  source = harness::ControlTextBytes(hDlg, 1053);
                  bBoxShown = ::IsWindowVisible(::GetDlgItem(hDlg, kSystemBox)) != FALSE;
                  harness::Image image;
                  // The picture is only a test artifact; a failed capture does not fail the test.
                  if (harness::CaptureWindow(hDlg, image))
                      harness::SavePng(image, harness::ArtifactPath("formula-import.png"));
                  SetCheck(hTree, FindItem(hTree, "MA5  五日线"), 2);
                  SetCheck(hTree, FindItem(hTree, "RED  红"), 2);
                  ::PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
              })
        .Step("the same-name choice", DialogWith("操作提示：", {7009}, &hChoice),
              [&]() {
                  ::SendMessageA(::GetDlgItem(hChoice, 7008), BM_SETCHECK, BST_UNCHECKED, 0);
                  ::SendMessageA(::GetDlgItem(hChoice, 7009), BM_SETCHECK, BST_CHECKED, 0);
                  ::PostMessageA(hChoice, WM_COMMAND, IDOK, 0);
              });
    Run(kImport, script);
    EXPECT_EQ(dump, "技术指标\n  其它\n    MA5  五日线\n条件选股\n  其它\n    KDJ  随机指标\n五彩Ｋ线\n  其它\n    RED  红\n");
    EXPECT_EQ(hint, "系统存在同名公式,再次点击名称可以更名。");
    EXPECT_EQ(source, "MA5: MA(CLOSE,5);");
    EXPECT_TRUE(bBoxShown);
    // Automatic naming appends "(1)" to the taken name. The existing MA5 keeps its empty
    // description and its password, which the next checks confirm.
    ASSERT_NE(HostFormula("MA5(1)"), nullptr);
    EXPECT_STREQ(HostFormula("MA5(1)")->GetDescription(), "五日线");
    EXPECT_STREQ(HostFormula("MA5")->GetDescription(), "");
    EXPECT_STREQ(HostFormula("MA5")->GetPassword(), "pw");
    ASSERT_NE(HostFormula("RED"), nullptr);
    // The kind of a foreign record is not the type stored in the host: kind 5 arrives as type 8.
    EXPECT_EQ(HostFormula("RED")->GetType(), 8);
    EXPECT_EQ(HostFormula("KDJ"), nullptr);  // not checked
    // Code 100 is reported once per import, not per formula: MA5(1) and RED came in together. Code
    // 43 is checked only as a lower bound.
    EXPECT_EQ(CallbackCount(100), 1);
    EXPECT_GE(CallbackCount(43), 2);
}

TEST_F(FormulaImport, OverwritingAProtectedFormulaAsksItsPasswordAndReturnKeepsThePreviewOpen)
{
    const std::string path = Scratch("over.fnc");
    ASSERT_TRUE(WriteBytes(path, foreign::File({Foreign("MA5", "新五日"), Foreign("MA10", "新十日")}).str()));
    // The map's value objects are remembered before the import, so the end of the test can tell an
    // overwrite in place from a replacement by a new object.
    CValue* pMa5 = nullptr;
    CValue* pMa10 = nullptr;
    {
        CObject* p = nullptr;
        ASSERT_TRUE(host.ExprMap().Lookup("1MA5", p));
        pMa5 = static_cast<CValue*>(p);
        ASSERT_TRUE(host.ExprMap().Lookup("1MA10", p));
        pMa10 = static_cast<CValue*>(p);
    }
    HWND hFile = nullptr, hDlg = nullptr, hChoice = nullptr, hPassword = nullptr;
    bool bStillOpen = false;
    StepScript script("overwrite");
    // Builds the action for one choice: 7008 overwrites, 7009 names automatically, 7010 returns to
    // the preview. nId is copied because the parameter is gone when the action runs, while hChoice
    // is taken by reference because it is filled in later.
    auto choose = [&](int nId) {
        return [&, nId]() {
            // All three buttons are set explicitly, since BM_SETCHECK does not clear the other
            // radio buttons of a group.
            for (int id : {7008, 7009, 7010})
                ::SendMessageA(::GetDlgItem(hChoice, id), BM_SETCHECK, id == nId ? BST_CHECKED : BST_UNCHECKED, 0);
            ::PostMessageA(hChoice, WM_COMMAND, IDOK, 0);
        };
    };
    script.Step("the open dialog", FileDialog("引入公式", &hFile), AnswerFile(&hFile, path))
        .Step("the preview", DialogWith("引入公式", {kTree}, &hDlg),
              [&]() {
                  const HWND hTree = TreeOf(hDlg);
                  SetCheck(hTree, FindItem(hTree, "MA5  新五日"), 2);
                  SetCheck(hTree, FindItem(hTree, "MA10  新十日"), 2);
                  ::PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
              })
        .Step("return", DialogWith("操作提示：", {7010}, &hChoice), choose(7010))
        .Step("the preview stays", [&]() { return !harness::FindThreadDialog(nullptr, "操作提示：") && ::IsWindowVisible(hDlg); },
              [&]() {
                  // The step before waited for the choice dialog to go, so its closing window
                  // can't be taken for the next one. OK is pressed again without touching the
                  // tree: the two checks have survived the return.
                  bStillOpen = true;
                  ::PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
              })
        .Step("overwrite", DialogWith("操作提示：", {7008}, &hChoice), choose(7008))
        .Step("MA5's password, cancelled", DialogWith("请输入公式密码", {1000}, &hPassword),
              [&]() { ::PostMessageA(hPassword, WM_COMMAND, IDCANCEL, 0); });
    Run(kImport, script);
    EXPECT_TRUE(bStillOpen);
    // MA10 overwritten in place; MA5 kept, the import beside it.
    CObject* p = nullptr;
    ASSERT_TRUE(host.ExprMap().Lookup("1MA10", p));
    // Same object as before, so pointers to it held elsewhere stay valid while its description
    // changes. MA10 has no password and raised no prompt, which is why the script has a single
    // password step.
    EXPECT_EQ(p, pMa10);
    EXPECT_STREQ(HostFormula("MA10")->GetDescription(), "新十日");
    ASSERT_TRUE(host.ExprMap().Lookup("1MA5", p));
    EXPECT_EQ(p, pMa5);
    EXPECT_STREQ(HostFormula("MA5")->GetPassword(), "pw");
    EXPECT_STREQ(HostFormula("MA5")->GetDescription(), "");
    // Cancelling the password does not drop the formula: the import falls back to automatic naming
    // and leaves the protected MA5 alone.
    ASSERT_NE(HostFormula("MA5(1)"), nullptr);
    EXPECT_STREQ(HostFormula("MA5(1)")->GetDescription(), "新五日");
}

TEST_F(FormulaImport, ProtectedFormulasShowOnlyAfterTheirPasswords)
{
    const std::string path = Scratch("locked.exp");
    // Two different passwords are in play: LOCKED carries "abc" in the archive, while the
    // archive's MA5 is open and it is the host's MA5 that needs "pw".
    ASSERT_TRUE(WriteArchive(path, "锁", {{"LOCKED", "加密", "abc"}, {"MA5", "同名", ""}}));
    HWND hFile = nullptr, hDlg = nullptr, hPassword = nullptr, hBox = nullptr;
    std::string refusal, prompt, sourceAfter, systemSource;
    bool bMasked = false, bBoxCleared = false, bTreeDisabled = false;
    StepScript script("passwords");
    // LOCKED is selected with a posted message because selecting it opens a modal prompt; a sent
    // one would not return to the script until that prompt was closed.
    script.Step("the open dialog", FileDialog("引入公式", &hFile), AnswerFile(&hFile, path))
        .Step("the preview", DialogWith("引入公式", {kTree}, &hDlg),
              [&]() { ::PostMessageA(TreeOf(hDlg), TVM_SELECTITEM, TVGN_CARET,
                                     reinterpret_cast<LPARAM>(FindItem(TreeOf(hDlg), "LOCKED  加密"))); })
        .Step("its password", DialogWith("请输入公式密码", {1000}, &hPassword),
              [&]() {
                  prompt = harness::ControlTextBytes(hPassword, 1002);
                  // A nonzero password character means the edit control hides what is typed.
                  bMasked = ::SendDlgItemMessageA(hPassword, 1000, EM_GETPASSWORDCHAR, 0, 0) != 0;
                  ::SetDlgItemTextA(hPassword, 1000, "wrong");
                  ::PostMessageA(hPassword, WM_COMMAND, IDOK, 0);
              })
        .Step("a wrong one is refused", DialogWith(" 提示 ", {}, &hBox),
              [&]() {
                  // The refusal box is captioned " 提示 " with spaces, unlike the "提示" of a failed
                  // export. The password dialog stays open behind it, so the next step reuses
                  // hPassword for another try.
                  refusal = harness::MessageBoxTextBytes(hBox);
                  ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
              })
        .Step("the right one", [&]() { return !harness::FindThreadDialog(nullptr, " 提示 ") && ::IsWindow(hPassword); },
              [&]() {
                  ::SetDlgItemTextA(hPassword, 1000, "abc");
                  ::PostMessageA(hPassword, WM_COMMAND, IDOK, 0);
              })
        .Step("the formula shows", [&]() { return !::IsWindow(hPassword) && !harness::ControlTextBytes(hDlg, 1053).empty(); },
              [&]() {
                  // The previous condition waited for the source field to fill, so this is the
                  // unlocked text and not an empty field.
                  sourceAfter = harness::ControlTextBytes(hDlg, 1053);
                  // A sent selection is fine here, as the archive's MA5 has no password. The click
                  // on the box is posted, because showing the host's MA5 does open a prompt.
                  Select(TreeOf(hDlg), FindItem(TreeOf(hDlg), "MA5  同名"));
                  ::PostMessageA(::GetDlgItem(hDlg, kSystemBox), BM_CLICK, 0, 0);
              })
        .Step("the system formula's password, cancelled", DialogWith("请输入公式密码", {1000}, &hPassword),
              [&]() { ::PostMessageA(hPassword, WM_COMMAND, IDCANCEL, 0); })
        .Step("the box is cleared", [&]() { return !::IsWindow(hPassword); },
              [&]() {
                  // A cancelled prompt takes the check back, so clicking the box again asks for
                  // the password again.
                  bBoxCleared = ::SendDlgItemMessageA(hDlg, kSystemBox, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
                  ::PostMessageA(::GetDlgItem(hDlg, kSystemBox), BM_CLICK, 0, 0);
              })
        .Step("given this time", DialogWith("请输入公式密码", {1000}, &hPassword),
              [&]() {
                  ::SetDlgItemTextA(hPassword, 1000, "pw");
                  ::PostMessageA(hPassword, WM_COMMAND, IDOK, 0);
              })
        .Step("the system formula shows", [&]() { return !::IsWindow(hPassword); },
              [&]() {
                  systemSource = harness::ControlTextBytes(hDlg, 1053);
                  // While the system formula is shown, the tree can't be used to pick another one.
                  bTreeDisabled = !::IsWindowEnabled(TreeOf(hDlg));
                  ::PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
              });
    Run(kImport, script);
    EXPECT_EQ(prompt, "LOCKED");
    EXPECT_TRUE(bMasked);
    EXPECT_EQ(refusal, " 密码输入不对，请重新输入... ");
    EXPECT_EQ(sourceAfter, "X: CLOSE;");
    EXPECT_TRUE(bBoxCleared);
    EXPECT_EQ(systemSource, "X: CLOSE;");
    EXPECT_TRUE(bTreeDisabled);
    EXPECT_EQ(HostFormula("LOCKED"), nullptr);  // cancelled: nothing imported
}

TEST_F(FormulaImport, ATemporaryImportFollowedByANormalOneImportsPermanentFormulas)
{
    const std::string first = Scratch("first.fnc"), second = Scratch("second.fnc");
    ASSERT_TRUE(WriteBytes(first, foreign::File({Foreign("TMPA", "临时")}).str()));
    ASSERT_TRUE(WriteBytes(second, foreign::File({Foreign("NORMB", "长期")}).str()));
    // Both imports run in the same manager window, temporary first, so a temporary mode left over
    // from the first run would show in NORMB's flags.
    for (const auto& run : {std::make_pair(kTempImport, first), std::make_pair(kImport, second)}) {
        HWND hFile = nullptr, hDlg = nullptr;
        StepScript script("import");
        script.Step("the open dialog", FileDialog("引入公式", &hFile), AnswerFile(&hFile, run.second))
            .Step("the preview", DialogWith("引入公式", {kTree}, &hDlg), [&]() {
                const HWND hTree = TreeOf(hDlg);
                // Walks only the top-level branches, from the root item through its siblings. The
                // formula itself lies deeper and is checked separately below.
                for (HTREEITEM h = NextItem(hTree, nullptr, TVGN_ROOT); h; h = NextItem(hTree, h, TVGN_NEXT))
                    SetCheck(hTree, h, 2);
                SetCheck(hTree, FindItem(hTree, run.first == kTempImport ? "TMPA  临时" : "NORMB  长期"), 2);
                ::PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
            });
        Run(run.first, script);
    }
    ASSERT_NE(HostFormula("TMPA"), nullptr);
    ASSERT_NE(HostFormula("NORMB"), nullptr);
    // Only the formula from the first run has the temporary bit. Code 100 was reported once for
    // each import, hence the count of 2.
    EXPECT_EQ(HostFormula("TMPA")->GetFlags() & kFormulaTemporary, kFormulaTemporary);
    EXPECT_EQ(HostFormula("NORMB")->GetFlags() & kFormulaTemporary, 0u);
    EXPECT_EQ(CallbackCount(100), 2);
}

TEST_F(FormulaImport, RequestImportFileTakesEveryFormulaOfAnArchiveAfterTheChoice)
{
    const std::string path = Scratch("all.exp");
    ASSERT_TRUE(WriteArchive(path, "全部", {{"MA10", "覆盖", ""}, {"NEWONE", "新的", ""}}));
    HWND hChoice = nullptr;
    StepScript script("0x910");
    // Stays -1 if none of the three buttons is checked, so a missing preset fails the comparison
    // with 7009.
    int nPreset = -1;
    script.Step("overwrite", DialogWith("操作提示：", {7008}, &hChoice), [&]() {
        // Automatic naming is preset.
        for (int id : {7008, 7009, 7010})
            if (::SendDlgItemMessageA(hChoice, id, BM_GETCHECK, 0, 0) == BST_CHECKED)
                nPreset = id;
        ::SendDlgItemMessageA(hChoice, 7009, BM_SETCHECK, BST_UNCHECKED, 0);
        ::SendDlgItemMessageA(hChoice, 7008, BM_SETCHECK, BST_CHECKED, 0);
        ::PostMessageA(hChoice, WM_COMMAND, IDOK, 0);
    });
    // The request opens the choice dialog from inside the call, so the script must already be
    // running, as in Run. There is no file dialog and no preview here: the path comes with the
    // request and every formula in the archive is taken.
    script.Start();
    // The request holds only a pointer to this string, so it must live until the call returns.
    CString text(path.c_str());
    OpenExpressRequest request(0x910);
    request.data2 = &text;
    EXPECT_EQ(host.Module().Exports().pfnOpenExpress(0, &request), 1);
    script.Stop();
    Pump();
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_EQ(nPreset, 7009);
    ASSERT_NE(HostFormula("NEWONE"), nullptr);
    // Overwritten under its own name, with no MA10(1) beside it. NEWONE had no clash and came in
    // as it was.
    EXPECT_STREQ(HostFormula("MA10")->GetDescription(), "覆盖");
    EXPECT_EQ(HostFormula("MA10(1)"), nullptr);
    EXPECT_EQ(CallbackCount(100), 1);

    // A foreign file, an empty path and a missing file bring nothing.
    const std::string legacy = Scratch("legacy.fnc");
    // The manager's import button reads this format, but the request does not take it.
    ASSERT_TRUE(WriteBytes(legacy, foreign::File({Foreign("LEGACY", "旧")}).str()));
    // The script is stopped by now, so nothing would answer a dialog; these calls are expected to
    // return without opening one. The request is reused with only data2 changed.
    for (const std::string& p : {legacy, std::string(), Scratch("missing.exp")}) {
        CString other(p.c_str());
        request.data2 = &other;
        host.Module().Exports().pfnOpenExpress(0, &request);
        Pump();
    }
    EXPECT_EQ(HostFormula("LEGACY"), nullptr);
    EXPECT_EQ(harness::FindThreadDialog(nullptr, "引入公式"), nullptr);
}

}  // namespace
