// The trading-system selection in the module DLL, opened as the host opens
// it (request 0x960): the rows are the formulas of the manager's "交易系统"
// page, a batch over them runs on the host's default test stock to
// "完成优选!", and closing stores the engine's settings.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;
using namespace moduletest;

constexpr int kList = 1104, kAllData = 7114, kStart = 7109, kEnd = 7110, kCheckAll = 7115, kHint = 7116;

std::string Cell(HWND hDialog, int row, int column)
{
    char text[64] = {0};
    ListView_GetItemText(::GetDlgItem(hDialog, kList), row, column, text, sizeof text);
    return text;
}

void SetPicker(HWND hDialog, int nId, WORD y, WORD m, WORD d)
{
    SYSTEMTIME st = {};
    st.wYear = y;
    st.wMonth = m;
    st.wDay = d;
    ::SendMessageA(::GetDlgItem(hDialog, nId), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

class TradeSelectDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("交易系统"), "交易系统", 4, "系统",
                                   {{"SYSUP", "ENTERLONG: C>O; EXITLONG: C<O;"},
                                    {"SYSMA", "ENTERLONG: CROSS(C,MA(C,10)); EXITLONG: CROSS(MA(C,10),C);"}}));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(host.Module().Exports().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
        Pump();
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        Pump();
    }

    PrivateModule module;
    CSampleHost host;
    HWND hDialog = nullptr;
};

TEST_F(TradeSelectDll, TheLauncherOpensTheSelectionOverTheTradingSystemPage)
{
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> cells(2);
    StepScript script("0x960");
    script.Step("the selection", StepScript::DialogShown(nullptr, "交易优选", &hDialog), [&] {
              const int n = ListView_GetItemCount(::GetDlgItem(hDialog, kList));
              for (int row = 0; row < n; ++row)
                  names.push_back(Cell(hDialog, row, 0));
              ::SendMessageA(::GetDlgItem(hDialog, kAllData), BM_CLICK, 0, 0);
              SetPicker(hDialog, kStart, 2023, 1, 2);
              SetPicker(hDialog, kEnd, 2024, 3, 1);
              ::SendMessageA(::GetDlgItem(hDialog, kCheckAll), BM_CLICK, 0, 0);
              ::PostMessageA(::GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
          })
        .Step("the batch ends", StepScript::ControlTextIs(&hDialog, kHint, "完成优选!"),
              [&] {
                  for (int row = 0; row < 2; ++row)
                      for (int c = 0; c < 7; ++c)
                          cells[static_cast<size_t>(row)].push_back(Cell(hDialog, row, c));
                  ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
              },
              90000);
    script.Start();
    OpenExpressRequest request(0x960);
    host.Module().Exports().pfnOpenExpress(0, &request);
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_FALSE(::IsWindow(hDialog));

    // In the page's node order (the group's formulas sorted by name).
    EXPECT_EQ(names, (std::vector<std::string>{"SYSMA", "SYSUP"}));
    for (const auto& row : cells) {
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[1], "");
        for (int c = 2; c < 7; ++c) {
            EXPECT_FALSE(row[static_cast<size_t>(c)].empty()) << row[0] << " " << c;
            EXPECT_NE(row[static_cast<size_t>(c)].find('.'), std::string::npos) << row[0] << " " << c;
        }
    }
    // The runs asked the host for its default test stock once and for the
    // formulas' lines over its bars; the settings of the last run are stored.
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_GET_DEFAULT_TEST_STOCKS).size(), 1u);
    EXPECT_GE(host.Log().Find("Compile Data", CDC_CALC_FORMULA).size(), 2u);
    EXPECT_NE(::GetFileAttributesA((module.SettingFolder() + "\\exchsetting.cfg").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
