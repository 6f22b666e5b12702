// The period combo box as the selection and trading-test dialogs fill it:
// the nine period names in code order, ready for the caller to select the
// entry of a period code.
#include <windows.h>

#include <string>
#include <vector>

#include "WinTestSupport.h"
#include "formula/Condition.h"
#include "framework/win/Controls.h"
#include "tests/harness/Screenshot.h"

namespace {

class PeriodComboTest : public wintest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 240, 260), host.Handle(), 1));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        HostTest::TearDown();
    }
    CWnd parent;
};

TEST_F(PeriodComboTest, FillsThePeriodNamesInOrderAndTheDefaultCanBeSelected)
{
    CComboBox combo;
    // A simple combo shows its list, so the screenshot shows every name.
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_SIMPLE, CRect(10, 10, 200, 240), &parent, 20));
    FillPeriodCombo(&combo);
    const std::vector<std::string> names = {"1分钟线", "5分钟线", "15分钟线", "30分钟线", "60分钟线",
                                            "日线",    "周线",    "月线",     "多日线"};
    ASSERT_EQ(combo.GetCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(std::string(combo.GetLBText(i).GetString()), names[i]) << i;
    EXPECT_EQ(combo.GetCurSel(), CB_ERR) << "the caller selects";

    // The default period, as a caller selects it: by its code's index, and
    // an unknown code falls back to the default's name.
    CString name;
    int index = -1;
    PeriodIndexToName(name, kPeriodDefault, &index);
    EXPECT_EQ(combo.SetCurSel(index), 5);
    EXPECT_EQ(std::string(combo.GetLBText(combo.GetCurSel()).GetString()), "日线");
    EXPECT_EQ(PeriodNameToIndex(combo.GetLBText(combo.GetCurSel())), kPeriodDefault);
    PeriodIndexToName(name, 64, &index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(combo.SelectString(-1, names[PeriodNameToIndex(name) - 1].c_str()), 5);

    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(parent.m_hWnd, image));
    const std::string path = harness::ArtifactPath("period_combo.png");
    ASSERT_TRUE(harness::SavePng(image, path)) << path;
    combo.DestroyWindow();
}

TEST_F(PeriodComboTest, NothingWithoutABoxOrItsWindow)
{
    FillPeriodCombo(nullptr);
    CComboBox unmade;
    FillPeriodCombo(&unmade);
    EXPECT_EQ(unmade.m_hWnd, nullptr);

    // An object that still holds the handle of a window that is gone.
    const HWND hGone = ::CreateWindowA("COMBOBOX", "", WS_CHILD, 0, 0, 100, 100, parent.m_hWnd, nullptr,
                                       ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hGone, nullptr);
    ::DestroyWindow(hGone);
    CComboBox stale;
    stale.m_hWnd = hGone;
    FillPeriodCombo(&stale);
    stale.m_hWnd = nullptr;
    SUCCEED();
}

}  // namespace
