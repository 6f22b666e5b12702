// The sample host's script commands against the real module, and the
// picture of the host holding the manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/HostScript.h"
#include "host/SampleHost.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

void PumpFor(DWORD nMs)
{
    const DWORD t0 = ::GetTickCount();
    MSG msg;
    while (::GetTickCount() - t0 < nMs) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT)
                ::DispatchMessageA(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

class HostScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        PumpFor(10);
    }
    CExpression* AddHostFormula(const char* pszName, const char* pszSource, BYTE nType = 1)
    {
        return moduletest::AddHostFormula(host, pszName, pszSource, nType);
    }

    moduletest::PrivateModule module;
    CSampleHost host;
    CHostScript script{host, stdout};
};

TEST_F(HostScript, CommandsReachTheModule)
{
    EXPECT_EQ(script.Run("open 0 0"), "window");
    // Each binary has its own run-time classes, so the module finds only
    // values of its own making; the test's are not taken for formulas.
    AddHostFormula("MA5", "MA(CLOSE,5);");
    EXPECT_EQ(script.Run("find MA"), "-");
    EXPECT_EQ(script.Run("show MA"), "-");
    EXPECT_EQ(script.Run("express 0x3000"), "0");
    EXPECT_EQ(script.Run("express 0x940"), "0");
    EXPECT_EQ(script.Run("express 0x200 MA5"), "1");
    // The usage dialog is up and runs its loop from the next message on:
    // 关闭 ends it.
    const HWND hUsage = harness::FindThreadDialog(nullptr, "MA5指标用法");
    EXPECT_NE(hUsage, nullptr);
    if (hUsage)
        ::PostMessageA(hUsage, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(script.Run("express 0x200"), "0");  // no formula
    EXPECT_EQ(script.Run("pump 10"), "0");
    EXPECT_EQ(script.Run("bogus"), "unknown command");
    EXPECT_EQ(script.Run("close"), "0");
}

TEST_F(HostScript, CompileReplacesTheFormulaOrLeavesIt)
{
    EXPECT_EQ(script.Run("open 0 0"), "window");
    CExpression* pOld = AddHostFormula("MYMA", "MA(CLOSE,5);", 4);
    auto formulaInMap = [&]() -> CExpression* {
        CObject* pObject = nullptr;
        if (!host.ExprMap().Lookup(pOld->GetKey(), pObject) || !pObject)
            return nullptr;
        return static_cast<CExpression*>(static_cast<CValue*>(pObject)->GetExpression());
    };
    const CString key = pOld->GetKey();
    // An error leaves the map's entry as it was.
    EXPECT_EQ(script.Run("compile MYMA MA(CLOSE,;"), "0");
    EXPECT_EQ(formulaInMap(), pOld);
    EXPECT_EQ(script.Run("compile NOSUCH MA(CLOSE,5);"), "0");
    EXPECT_EQ(script.Run("compile MYMA MA(CLOSE,10);"), "1");
    // The entry stays under its key. (The new formula is the module's
    // object, which a value of the test's own classes does not hold.)
    CObject* pObject = nullptr;
    EXPECT_TRUE(host.ExprMap().Lookup(key, pObject));
    EXPECT_EQ(script.Run("close"), "0");
}

TEST_F(HostScript, HostWithTheManagerScreenshot)
{
    // The first page holds a group of formulas from its group file.
    ASSERT_TRUE(moduletest::WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "均线",
                                        {{"MA5", "MA(CLOSE,5);"}, {"MA10", "MA(CLOSE,10);"}, {"MA20", "MA(CLOSE,20);"}}));
    const std::string path = harness::ArtifactPath("formula-manager.png");
    std::string saved, shown;
    // The manager runs its own loop while shown: the picture is taken from
    // a task inside it, then Esc ends the loop.
    host.Post([&] {
        shown = script.Run("show MA10");
        saved = script.Run("screenshot " + path);
        if (HWND h = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理"))
            ::PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 0);
    }, 800);
    EXPECT_EQ(script.Run("open 0 1"), "window");
    PumpFor(1500);
    EXPECT_EQ(saved, path);
    EXPECT_EQ(shown.substr(0, 5), "MA10\t");
}

}  // namespace
