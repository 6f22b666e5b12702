// The formula editor of the module DLL in the sample host, opened through
// the manager as the host opens it (request 0xF00 for a new formula, 0x100
// for a formula of its map). The editor runs its nested loop while it is
// visible; a test drives it with a step script from inside that loop.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace moduletest {

constexpr int kEditorScript = 1026;
constexpr int kEditorSave = 7056;

// The editor: a visible dialog of this thread holding the script view.
inline BOOL CALLBACK FindEditorProc(HWND h, LPARAM l)
{
    if (::IsWindowVisible(h) && ::GetDlgItem(h, kEditorScript) && ::GetDlgItem(h, kEditorSave)) {
        *reinterpret_cast<HWND*>(l) = h;
        return FALSE;
    }
    return TRUE;
}

inline HWND FindEditor()
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindEditorProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The editor's popup tree (functions or formulas), when it shows.
inline HWND FindInsertTree(HWND hEditor)
{
    HWND h = nullptr;
    while ((h = ::FindWindowExA(nullptr, h, "SysTreeView32", nullptr)) != nullptr)
        if (::GetWindow(h, GW_OWNER) == hEditor && ::IsWindowVisible(h))
            return h;
    return nullptr;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int* pNull = nullptr;
        ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), &pNull, 0), 0);
        ::DeleteFileA(CfgPath().c_str());
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        Pump();
        ::DeleteFileA(CfgPath().c_str());
    }

    const ModuleExports& X() { return host.Module().Exports(); }
    std::string CfgPath() const { return module.SettingFolder() + "\\FomulaDefault.cfg"; }

    CExpression* AddHostFormula(const char* pszName, const char* pszSource, BYTE nType = 1)
    {
        return moduletest::AddHostFormula(host, pszName, pszSource, nType);
    }
    std::string HostSource(const char* pszName, int nType = 1)
    {
        CExpression* p = HostFormula(pszName, nType);
        return p ? std::string(p->GetSource()) : std::string("<none>");
    }
    CExpression* HostFormula(const char* pszName, int nType = 1)
    {
        CObject* pObject = nullptr;
        if (!host.ExprMap().LookupFormula(pszName, nType, pObject) || !pObject)
            return nullptr;
        // Made by the module: its run-time class is not this program's.
        return static_cast<CExpression*>(static_cast<CValue*>(pObject)->GetData());
    }

    // Runs the script while the editor is open: request 0xF00 (a new
    // formula) or 0x100 with pFormula; the last step closes the editor.
    void Run(harness::StepScript& script, CExpression* pFormula = nullptr)
    {
        script.Step("the editor closes", Always(), [this]() { ::PostMessageA(m_hEditor, WM_COMMAND, IDCANCEL, 0); });
        script.Step("the editor is hidden", [this]() { return !::IsWindowVisible(m_hEditor); },
                    harness::StepScript::Nothing());
        script.Start();
        OpenExpressRequest request(pFormula ? 0x100 : 0xF00);
        request.data2 = pFormula;
        X().pfnOpenExpress(0, &request);
        harness::PumpUntil([&]() { return script.Finished() || script.Failed(); }, 30000);
        script.Stop();
        EXPECT_FALSE(script.Failed()) << script.Failure();
    }
    harness::StepScript::Condition EditorShown()
    {
        return [this]() { return (m_hEditor = FindEditor()) != nullptr; };
    }
    static harness::StepScript::Condition Always() { return harness::StepScript::Always(); }
    void SetScript(const char* pszText) { ::SetDlgItemTextA(m_hEditor, kEditorScript, pszText); }
    void SetField(int nId, const char* pszText) { ::SetDlgItemTextA(m_hEditor, nId, pszText); }
    void Command(int nId) { ::PostMessageA(m_hEditor, WM_COMMAND, static_cast<WPARAM>(nId), 0); }
    std::string Caption() const { return harness::WindowTextBytes(m_hEditor); }
    // A message box of the editor: its text is read and it is closed.
    void ExpectBox(harness::StepScript& script, const char* pszWhat, std::string* pText)
    {
        script.Step(pszWhat, harness::StepScript::DialogShownBy(&m_hEditor, "提示", &m_hBox), [this, pText]() {
            *pText = harness::MessageBoxTextBytes(m_hBox);
            ::PostMessageA(m_hBox, WM_COMMAND, IDOK, 0);
        });
        script.Step("the box is gone", [this]() { return !::IsWindow(m_hBox); }, harness::StepScript::Nothing());
    }

    PrivateModule module;
    CSampleHost host;
    HWND m_hEditor = nullptr;
    HWND m_hBox = nullptr;
};

}  // namespace moduletest
