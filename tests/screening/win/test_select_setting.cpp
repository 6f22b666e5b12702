// The selection settings dialog: the boxes as the request holds them, the
// flags they set, the start-date check, the ranges the host answers with
// and the profile written on closing.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "formula/SystemSeam.h"
#include "framework/win/App.h"
#include "screening/SelectionData.h"
#include "screening/win/DlgSelectSetting.h"
#include "tests/screening/win/ScreeningWinSupport.h"

namespace {

using harness::StepScript;
using namespace screenwin;

// Runs the settings dialog modally while a StepScript waits for its title, works the controls and
// posts the closing command. The request and the range list belong to the fixture and reach the
// dialog as pointers, so what the dialog writes can be checked there after DoModal. The profile
// text is read back from a file of the test's own. Results are gathered into local variables
// during the steps, because the controls are gone once the dialog has closed.
class SelectSetting : public ScreeningWinTest {
protected:
    void SetUp() override
    {
        ScreeningWinTest::SetUp();
        // The name is fixed, so values left by an earlier run are deleted before the application
        // is pointed at the file. Read() must look in this same file.
        profile = std::filesystem::temp_directory_path().string() + "\\fm-select-setting.ini";
        ::DeleteFileA(profile.c_str());
        app.SetProfileFile(profile.c_str());
        request.Clear();
        range.AddDefaultItems();
    }
    void TearDown() override
    {
        ::DeleteFileA(profile.c_str());
        ScreeningWinTest::TearDown();
    }
    std::string Read(const char* key)
    {
        char text[512] = {};
        ::GetPrivateProfileStringA(kSelectProfileSection, key, "<none>", text, sizeof text, profile.c_str());
        return text;
    }
    // DoModal returns only when the dialog has been closed, so the script must be started before
    // it. Finished() is checked because a dialog that closed early would leave later steps undone.
    int Run(CDlgSelectSetting& dialog, StepScript& script)
    {
        script.Start();
        const int n = dialog.DoModal();
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return n;
    }
    static void SetPicker(HWND hDialog, int nId, WORD y, WORD m, WORD d)
    {
        SYSTEMTIME st = {};
        st.wYear = y;
        st.wMonth = m;
        st.wDay = d;
        ::SendMessageA(::GetDlgItem(hDialog, nId), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
    static bool Checked(HWND hDialog, int nId) { return ::IsDlgButtonChecked(hDialog, nId) == BST_CHECKED; }
    // BM_CLICK toggles the box and also notifies the dialog, as a user's click does. Setting the
    // check state directly would send no notice, and the date pickers would not follow the history
    // box.
    static void Click(HWND hDialog, int nId)
    {
        HWND h = ::GetDlgItem(hDialog, nId);
        ::SendMessageA(h, BM_CLICK, 0, 0);
    }

    CWinApp app{"选股测试"};
    std::string profile;
    CalcRequest request;
    StockRange range;
    HWND hDialog = nullptr;
};

TEST_F(SelectSetting, BoxesShowTheRequestAndSetItsBits)
{
    request.flags = CALC_HISTORY | CALC_MARK_KLINE;
    request.endDate = 20240315;
    // Each flag starts as the opposite of what is expected, so a step that never ran fails the
    // checks.
    bool history = false, mark = false, exRights = true, pickersOn = false, pickersOff = true;
    std::string label;
    StepScript script("boxes");
    script.Step("dialog", StepScript::DialogShown(nullptr, "设置", &hDialog), [&] {
        history = Checked(hDialog, IDC_SET_HISTORY);
        mark = Checked(hDialog, IDC_SET_MARK);
        exRights = Checked(hDialog, IDC_SET_EXRIGHTS);
        pickersOn = ::IsWindowEnabled(::GetDlgItem(hDialog, IDC_SET_START)) != FALSE;
        label = harness::ControlTextBytes(hDialog, IDC_SET_RANGES);
        Click(hDialog, IDC_SET_EXRIGHTS);
        Click(hDialog, IDC_SET_MARK);
        Click(hDialog, IDC_SET_HISTORY);
        pickersOff = ::IsWindowEnabled(::GetDlgItem(hDialog, IDC_SET_END)) != FALSE;
        ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
    });
    CDlgSelectSetting dialog(nullptr, &range.items, &request);
    Run(dialog, script);
    EXPECT_TRUE(history);
    EXPECT_TRUE(mark);
    EXPECT_FALSE(exRights);  // the box shows bit 0x20
    EXPECT_TRUE(pickersOn);
    EXPECT_FALSE(pickersOff);
    EXPECT_EQ(label, "上证Ａ股,深证Ａ股");
    // The three clicks turn history and mark off and ex-rights on, leaving 0x20, which the profile
    // shows as "32". The dialog was closed with IDCANCEL, so closing that way keeps the changes
    // too. The unary plus passes a plain value instead of a reference to the member.
    EXPECT_EQ(+request.flags, CALC_EXACT_EXRIGHTS);
    // History off: the start is 0.
    EXPECT_EQ(+request.startDate, 0);
    EXPECT_EQ(Read(kSelectProfileTime), "0;20240315");
    // Types are written in decimal, each followed by its name: 4353 is 0x1101 and 4609 is 0x1201.
    EXPECT_EQ(Read(kSelectProfileRange), "4353,上证Ａ股;4609,深证Ａ股;");
    EXPECT_EQ(Read(kSelectProfileOptions), "32");
}

TEST_F(SelectSetting, AStartAfterTheEndIsRefusedAndTheSameDayAccepted)
{
    request.flags = CALC_HISTORY;
    request.endDate = 20240315;
    request.startDate = 20240301;
    bool stillOpen = false;
    StepScript script("dates");
    script.Step("dialog", StepScript::DialogShown(nullptr, "设置", &hDialog), [&] {
              // One day past the end, 20240316 against 20240315, is refused even though the dialog
              // is being closed with IDCANCEL.
              SetPicker(hDialog, IDC_SET_START, 2024, 3, 16);
              ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
          })
        .Step("refused", StepScript::Always(), [&] {
            stillOpen = ::IsWindowVisible(hDialog) != FALSE;
            SetPicker(hDialog, IDC_SET_START, 2024, 3, 15);
            ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
        });
    CDlgSelectSetting dialog(nullptr, &range.items, &request);
    Run(dialog, script);
    EXPECT_TRUE(stillOpen);
    // Exactly one box: the second try, with start and end both 20240315, passes without a message.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "起始时间设置错误。");
    EXPECT_EQ(+request.startDate, 20240315);
    EXPECT_EQ(+request.endDate, 20240315);
    EXPECT_EQ(Read(kSelectProfileTime), "20240315;20240315");
    EXPECT_EQ(Read(kSelectProfileOptions), "4096");
}

TEST_F(SelectSetting, TheHostsRangesReplaceTheList)
{
    request.endDate = 20240102;
    CPtrArray hostItems;
    CStockRangeItem b;
    b.m_nType = 0x1102;
    b.m_strName = "上证Ｂ股";
    // The array holds only the address of a local item, so the dialog has to copy it to keep it
    // beyond this test.
    hostItems.Add(&b);
    CPtrArray none;
    std::string label, emptyLabel;
    LRESULT answer3 = 0;
    StepScript script("ranges");
    script.Step("dialog", StepScript::DialogShown(nullptr, "设置", &hDialog), [&] {
        // With wParam 1 the message replaces the ranges, with 3 it answers the address of the list
        // in use. The empty array in between shows that an empty answer clears the list rather
        // than being ignored; the item is then sent again for the checks after closing.
        const UINT nData = GetHostMessageId(HostMessage::CompileData);
        ::SendMessageA(hDialog, nData, 1, reinterpret_cast<LPARAM>(&hostItems));
        label = harness::ControlTextBytes(hDialog, IDC_SET_RANGES);
        answer3 = ::SendMessageA(hDialog, nData, 3, 0);
        ::SendMessageA(hDialog, nData, 1, reinterpret_cast<LPARAM>(&none));
        emptyLabel = harness::ControlTextBytes(hDialog, IDC_SET_RANGES);
        ::SendMessageA(hDialog, nData, 1, reinterpret_cast<LPARAM>(&hostItems));
        ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
    });
    CDlgSelectSetting dialog(nullptr, &range.items, &request);
    Run(dialog, script);
    EXPECT_EQ(label, "上证Ｂ股");
    EXPECT_EQ(emptyLabel, "");
    EXPECT_EQ(answer3, reinterpret_cast<LRESULT>(&range.items));
    ASSERT_EQ(range.GetCount(), 1);
    // The fixture's own list was refilled with a copy, and the item sent stays with its sender.
    EXPECT_NE(range.GetAt(0), &b);
    EXPECT_EQ(range.GetAt(0)->m_nType, 0x1102);
    EXPECT_EQ(Read(kSelectProfileRange), "4354,上证Ｂ股;");
}

TEST_F(SelectSetting, WithoutARequestOnlyTheRangesAreWritten)
{
    StepScript script("no request");
    script.Step("dialog", StepScript::DialogShown(nullptr, "设置", &hDialog),
                StepScript::PostCommand(&hDialog, IDCANCEL));
    CDlgSelectSetting dialog(nullptr, &range.items, nullptr);
    Run(dialog, script);
    // Here the time key is present but empty, whereas the options key was not written at all.
    EXPECT_EQ(Read(kSelectProfileTime), "");
    EXPECT_EQ(Read(kSelectProfileRange), "4353,上证Ａ股;4609,深证Ａ股;");
    EXPECT_EQ(Read(kSelectProfileOptions), "<none>");
}

}  // namespace
