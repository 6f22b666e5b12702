// The screening dialogs in this program (not through the module DLL): a
// sample host that the module side has shaken hands with, a module folder
// of its own, message boxes answered by the test, and an owner window for
// the combined-condition panel that keeps the panel's owner contract.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formula/Condition.h"
#include "framework/win/MessageBox.h"
#include "framework/win/Wnd.h"
#include "host/SampleHost.h"
#include "screening/win/DlgUnionList.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "tests/core/TempFile.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"

namespace screenwin {

inline void Pump()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Every message box: its text and caption noted, answered with the next
// queued answer (IDOK when none is queued).
struct Boxes {
    std::vector<std::string> texts, captions;
    std::vector<int> answers;
    static int Respond(HWND, LPCSTR lpszText, LPCSTR lpszCaption, UINT, void* pContext)
    {
        auto* self = static_cast<Boxes*>(pContext);
        self->texts.push_back(lpszText ? lpszText : "");
        self->captions.push_back(lpszCaption ? lpszCaption : "");
        if (self->answers.empty())
            return IDOK;
        const int n = self->answers.front();
        self->answers.erase(self->answers.begin());
        return n;
    }
};

// The panel's owner: it hands over its current line condition when asked.
class COwnerWnd : public CWnd {
public:
    CLineCondition line;
    int asked = 0;

protected:
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == 0x468 && wParam == kUnionListWantsCondition) {
            ++asked;
            reinterpret_cast<CDlgUnionList*>(lParam)->SetLineCondition(&line);
            *pResult = 0;
            return TRUE;
        }
        return CWnd::OnUserMessage(message, wParam, lParam, pResult);
    }
};

class ScreeningWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<TempFile>("screenwin");
        std::filesystem::create_directory(m_dir->path());
        m_folder = m_dir->path() + kPathSep;
        SetModuleFilePath((m_folder + "FormulaModule.dll").c_str());
        ASSERT_TRUE(host.Create(false));
        AttachHost(host.GetWindow());
        AfxSetMessageBoxResponder(&Boxes::Respond, &boxes);
    }
    void TearDown() override
    {
        AfxSetMessageBoxResponder(nullptr, nullptr);
        DetachHost();
        SetHostMainWindow(nullptr);
        host.Destroy();
        Pump();
        SetModuleFilePath(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_dir->path(), ec);
    }
    std::string UnionFile() const { return m_folder + "Setting" + kPathSep + "Union.exp"; }

    CSampleHost host;
    Boxes boxes;

private:
    std::unique_ptr<TempFile> m_dir;
    std::string m_folder;
};

}  // namespace screenwin
