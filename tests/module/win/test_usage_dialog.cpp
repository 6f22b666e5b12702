// The manager's usage and parameter dialogs in the module DLL, opened as the
// host opens them (requests 0x200 and 0x300 with a formula of its map):
// the notes shown, stored by 保存 and left by 关闭; the parameter panel of the
// formula's wizard text, a changed value written into the parameter and
// reported to the host with the formula. Each dialog runs its nested loop
// while it is visible; a step script drives it from inside.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;

constexpr int kNotes = 1199;
constexpr int kPanel = 1001;

BOOL CALLBACK FindFirstEditProc(HWND h, LPARAM l)
{
    char cls[32] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpiA(cls, "Edit") == 0 && ::IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(l) = h;
        return FALSE;
    }
    return TRUE;
}

class UsageDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int* pNull = nullptr;
        ASSERT_NE(host.Module().Exports().pfnOpenCompile(host.GetWindow(), &pNull, 0), 0);
        pFormula = moduletest::AddHostFormula(host, "MYMACD", "DIF: C*SHORT-C*LONG;");
        pFormula->SetNotes("原来的用法");
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        moduletest::Pump();
    }
    // Runs the script while the dialog of the request is open; the script's
    // last step closes it.
    void Run(StepScript& script, int32_t nCode)
    {
        script.Start();
        OpenExpressRequest request(nCode);
        request.data2 = pFormula;
        EXPECT_EQ(host.Module().Exports().pfnOpenExpress(0, &request), 1);
        harness::PumpUntil([&]() { return script.Finished() || script.Failed(); }, 30000);
        script.Stop();
        EXPECT_FALSE(script.Failed()) << script.Failure();
    }
    size_t Updates() const
    {
        size_t n = 0;
        for (const HostRequest& r : host.Log().Entries())
            if (r.message == "Compile Update Data" && r.lParam == reinterpret_cast<uintptr_t>(pFormula))
                ++n;
        return n;
    }

    moduletest::PrivateModule module;
    CSampleHost host;
    CExpression* pFormula = nullptr;
    HWND m_hDialog = nullptr;
};

TEST_F(UsageDialog, NotesAreShownStoredByOkAndLeftByCancel)
{
    StepScript script("usage");
    script.Step("the usage dialog shows the notes", StepScript::DialogShown(nullptr, "MYMACD指标用法", &m_hDialog),
                StepScript::SetControlText(&m_hDialog, kNotes, "不要的用法"));
    script.Step("the notes were there", StepScript::ControlTextIs(&m_hDialog, kNotes, "不要的用法"),
                StepScript::PostCommand(&m_hDialog, IDCANCEL));
    script.Step("关闭 hides it", [this]() { return !::IsWindowVisible(m_hDialog); }, StepScript::Nothing());
    Run(script, 0x200);
    EXPECT_EQ(std::string(pFormula->GetNotes()), "原来的用法");

    StepScript again("usage again");
    again.Step("the notes are shown again", StepScript::ControlTextIs(&m_hDialog, kNotes, "原来的用法"),
               StepScript::SetControlText(&m_hDialog, kNotes, "新的用法"));
    again.Step("typed", StepScript::ControlTextIs(&m_hDialog, kNotes, "新的用法"),
               StepScript::PostCommand(&m_hDialog, IDOK));
    again.Step("保存 hides it", [this]() { return !::IsWindowVisible(m_hDialog); }, StepScript::Nothing());
    Run(again, 0x200);
    EXPECT_EQ(std::string(pFormula->GetNotes()), "新的用法");
}

TEST_F(UsageDialog, AChangedParameterReachesTheHostWhileThePanelIsOpen)
{
    auto* pShort = new CNumericValue;
    pShort->SetValue(12);
    pShort->SetMin(1);
    pShort->SetMax(100);
    pShort->SetStep(1);
    pFormula->AddParameter("SHORT", pShort);
    pFormula->SetParamWizardText("短期Param#1");
    HWND hField = nullptr;
    StepScript script("parameters");
    script.Step("the panel shows the parameter", StepScript::DialogShown(nullptr, "MYMACD参数修改", &m_hDialog),
                [&]() {
                    ::EnumChildWindows(::GetDlgItem(m_hDialog, kPanel), &FindFirstEditProc,
                                       reinterpret_cast<LPARAM>(&hField));
                    ::PostMessageA(hField, EM_SETSEL, 0, -1);
                    ::PostMessageA(hField, WM_CHAR, '3', 1);
                    ::PostMessageA(hField, WM_CHAR, '0', 1);
                });
    script.Step("the host heard of it", [&]() { return Updates() >= 1; }, [&]() {
        harness::Image image;
        if (harness::CaptureWindow(m_hDialog, image))
            harness::SavePng(image, harness::ArtifactPath("usage-parameter-dialog.png"));
        ::PostMessageA(m_hDialog, WM_COMMAND, IDCANCEL, 0);
    });
    script.Step("the dialog is hidden", [this]() { return !::IsWindowVisible(m_hDialog); }, StepScript::Nothing());
    Run(script, 0x300);
    EXPECT_DOUBLE_EQ(pShort->GetValue(nullptr), 30);
    EXPECT_GE(Updates(), 1u);
}

}  // namespace
