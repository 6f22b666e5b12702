// The alarm windows through the module DLL's launcher in the sample host:
// request 0xE00 makes and shows the alarm manager (28 received), an
// add-to-alarm request asks the host for its current stock first, and
// closing the formula manager destroys the alarm manager. The DLL runs from
// a folder of its own, so that its Setting folder starts empty.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "builtins/StockInfo.h"
#include "host/HostAlarmAnswers.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/core/TempFile.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"

namespace {

using harness::StepScript;

// Keeps everything up to and including the last slash or backslash of the program's own path, so
// "C:\t\run.exe" gives "C:\t\" plus the name. Without a separator, npos + 1 wraps to 0 and the
// bare name is left.
std::string BesideProgram(const char* pszName)
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/") + 1) + pszName;
}

using harness::PumpUntil;

HWND FindTopWindow(const char* caption) { return ::FindWindowA(nullptr, caption); }

// Each test gets a host and a DLL copy of its own, with the formula manager already open. An
// ASSERT that fails in SetUp skips the test body, but TearDown still runs.
class AlarmDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<TempFile>("alarmdll");
        // Makes the test's folder and Setting in one call; the copy below needs the folder to
        // exist and throws if the DLL is already in it.
        std::filesystem::create_directories(m_dir->path() + "\\Setting");
        const std::string dll = m_dir->path() + "\\FormulaModule.dll";
        std::filesystem::copy_file(BesideProgram("FormulaModule.dll"), dll);
        ASSERT_TRUE(host.Create());
        ASSERT_TRUE(host.LoadModule(dll.c_str())) << host.Module().GetError().GetString();
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(host.Module().Exports().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
    }
    void TearDown() override
    {
        // The module goes before the host window it was opened with, and the folder goes last,
        // because Windows does not delete the file of a DLL that is still loaded.
        host.Module().Unload();
        host.Destroy();
        PumpUntil([] { return true; }, 0);
        std::error_code ec;
        // With an error_code a failed removal throws nothing, and the code is ignored: a leftover
        // folder does not fail the test.
        std::filesystem::remove_all(m_dir->path(), ec);
    }

    int Express(int32_t nCode)
    {
        OpenExpressRequest request;
        request.code = nCode;
        return host.Module().Exports().pfnOpenExpress(0, &request);
    }

    std::unique_ptr<TempFile> m_dir;
    CSampleHost host;
};

TEST_F(AlarmDll, RequestE00ShowsTheOneManagerAndClosingTheFormulaManagerDestroysIt)
{
    StepScript script("manager");
    // Static, so that the captureless step lambdas can use it; set to null because a static keeps
    // its value when the test is repeated in one process.
    static HWND hAlarm;
    hAlarm = nullptr;
    script.Step("shown", [] { return (hAlarm = FindTopWindow("预警")) != nullptr && ::IsWindowVisible(hAlarm); },
                StepScript::PostCommand(&hAlarm, IDCANCEL));
    script.Start();
    const int r = Express(0xE00);
    EXPECT_NE(r, 0) << "the answer is the manager";
    EXPECT_TRUE(PumpUntil([&] { return script.Finished() || script.Failed(); }, 10000));
    script.Stop();
    ASSERT_TRUE(script.Finished()) << script.Failure();
    // The announcement carries the manager that the request also returns, compared as 32-bit
    // values.
    const auto announced = host.Log().Find("Compile Data", CDC_ALARM_MAN_OPEN);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].lParam, static_cast<uint32_t>(r));
    EXPECT_EQ(host.Alarms().ManagerWindow(), hAlarm);
    EXPECT_TRUE(PumpUntil([] { return !::IsWindowVisible(hAlarm); }, 3000)) << "closed: hidden";

    // Again: the same manager, no second announcement.
    StepScript again("again");
    // The old handle is still good here, since closing only hid the window; this step waits for
    // that same window to become visible again.
    again.Step("shown", [] { return ::IsWindowVisible(hAlarm) != FALSE; }, StepScript::PostCommand(&hAlarm, IDCANCEL));
    again.Start();
    EXPECT_EQ(Express(0xE00), r);
    EXPECT_TRUE(PumpUntil([&] { return again.Finished() || again.Failed(); }, 10000));
    again.Stop();
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_ALARM_MAN_OPEN).size(), 1u);

    // 新增条件: the editor's formula tree is filled from the formula manager.
    StepScript edit("edit");
    static HWND hEditor;
    hEditor = nullptr;
    edit.Step("shown", [] { return ::IsWindowVisible(hAlarm) != FALSE; }, StepScript::PostCommand(&hAlarm, 1014));
    edit.Step("editor", [] { return (hEditor = FindTopWindow("预警条件设定")) != nullptr; }, [] {
        // If the tab control is missing, the inner call gives null and so does the outer one,
        // which the check below reports.
        HWND hTree = ::GetDlgItem(::GetDlgItem(hEditor, 1080), 1001);
        EXPECT_TRUE(hTree) << "the tab control's tree";
        ::PostMessageA(hEditor, WM_COMMAND, IDCANCEL, 0);
    });
    edit.Step("closed", [] { return !::IsWindow(hEditor); }, StepScript::PostCommand(&hAlarm, IDCANCEL));
    edit.Start();
    Express(0xE00);
    EXPECT_TRUE(PumpUntil([&] { return edit.Finished() || edit.Failed(); }, 10000));
    edit.Stop();
    EXPECT_TRUE(edit.Finished()) << edit.Failure();

    host.Module().Exports().pfnCloseCompile(0);
    PumpUntil([] { return !::IsWindow(hAlarm); }, 3000);
    EXPECT_FALSE(::IsWindow(hAlarm)) << "the formula manager took the alarm manager with it";
}

TEST_F(AlarmDll, AddToAlarmAsksForTheCurrentStockFirst)
{
    // No current stock: the host's answer 0 gives "没有加入！".
    StepScript none("none");
    static HWND hBox;
    hBox = nullptr;
    none.Step("message", [] { return (hBox = FindTopWindow("提示")) != nullptr; }, [] {
        ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
    });
    // Started before the request, because the message box holds the request until the script
    // answers it. That is also why the script can be judged right after the call, with no further
    // pumping.
    none.Start();
    EXPECT_EQ(Express(0x1005), 0);
    none.Stop();
    EXPECT_TRUE(none.Finished()) << none.Failure();
    auto asked = host.Log().Find("Compile Data", CDC_GET_CURRENT_STOCK);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].lParam, 0xFFFFFFFFu);
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_ALARM_MAN_OPEN).size(), 1u) << "made, not shown";

    // With a stock: the dialog names it in its caption.
    StockCode key = host.Market().Store().GetStockAt(0).key;
    // The host looks the record up by a pointer to the key and hands back its own record, which
    // then becomes the current stock.
    auto* pStock = reinterpret_cast<CStockInfo*>(host.Market().FindStockRecord(reinterpret_cast<LPARAM>(&key)));
    ASSERT_NE(pStock, nullptr);
    host.Alarms().SetCurrentStock(pStock);
    // The name and code fields need not end in a zero when they are full, so their lengths are
    // bounded; the code takes at most 6 characters.
    const std::string name(pStock->name, strnlen(pStock->name, sizeof pStock->name));
    const std::string code(pStock->key.code, strnlen(pStock->key.code, 6));
    const std::string caption = "将股票" + name + "(" + code + ")加入预警";
    StepScript add("add");
    static HWND hAdd;
    hAdd = nullptr;
    add.Step("dialog", [&] { return (hAdd = FindTopWindow(caption.c_str())) != nullptr; },
             StepScript::PostCommand(&hAdd, IDCANCEL));
    add.Start();
    Express(0x1005);
    add.Stop();
    EXPECT_TRUE(add.Finished()) << add.Failure();
    asked = host.Log().Find("Compile Data", CDC_GET_CURRENT_STOCK);
    // The log is not cleared between the two parts: one question from the first, two from this
    // one. Index 2 is therefore the dialog's own question.
    ASSERT_EQ(asked.size(), 3u) << "the launcher's question, then the dialog's";
    EXPECT_NE(asked[2].lParam, 0xFFFFFFFFu);
}

}  // namespace
