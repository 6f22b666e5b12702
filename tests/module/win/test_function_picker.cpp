// The function picker of the module DLL's formula editor in the sample host,
// opened from the editor's menu (函数管理): its twelve categories, the rows
// of one category (sorted, with the category's image, functions with a
// negative id left out), the help text of the selected row, "插入" and a
// double click putting the call prototype into the script with the caret
// inside it, a double click on a category inserting nothing, the help box's
// right click, and the picker going and coming with the editor.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/EditorTestSupport.h"

namespace {

using harness::StepScript;

constexpr int kScript = 1026;
constexpr int kFunctionManager = 10026;
constexpr int kHelp = 1023;
constexpr int kCategories = 1308;
constexpr int kFunctions = 1309;
constexpr int kInsert = 1094;

HWND FindPicker() { return ::FindWindowA(nullptr, "函数管理"); }

int RowCount(HWND hList) { return static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)); }

std::string RowText(HWND hList, int nRow) { return harness::ListCellText(hList, nRow, 0); }

int RowImage(HWND hList, int nRow) { return harness::ListRowImage(hList, nRow); }

int FindRow(HWND hList, const std::string& text)
{
    for (int i = 0; i < RowCount(hList); ++i)
        if (RowText(hList, i) == text)
            return i;
    return -1;
}

void SelectRow(HWND hList, int nRow)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(hList, LVM_SETITEMSTATE, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&item));
    ::SendMessageA(hList, LVM_SETSELECTIONMARK, 0, nRow);
}

void DoubleClickRow(HWND hList, int nRow)
{
    ::SendMessageA(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(nRow), FALSE);
    RECT rc = {LVIR_LABEL, 0, 0, 0};
    ::SendMessageA(hList, LVM_GETITEMRECT, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&rc));
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageA(hList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(hList, WM_LBUTTONUP, 0, at);
    ::SendMessageA(hList, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageA(hList, WM_LBUTTONUP, 0, at);
}

// The script's text with "|" at the caret.
std::string ScriptWithCaret(HWND hEditor)
{
    const HWND hView = ::GetDlgItem(hEditor, kScript);
    std::string text = harness::WindowTextBytes(hView);
    CHARRANGE range = {};
    ::SendMessageA(hView, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    if (range.cpMin != range.cpMax || range.cpMin < 0)
        return text;
    // The control's positions count characters; a double-byte one is two bytes.
    size_t at = 0;
    for (long n = 0; n < range.cpMin && at < text.size(); ++n)
        at += static_cast<unsigned char>(text[at]) > 0x7F ? 2 : 1;
    text.insert(std::min(at, text.size()), "|");
    return text;
}

// The script's text with the caret at a character position.
void SetScriptAt(HWND hEditor, const char* text, int nCaret)
{
    const HWND hView = ::GetDlgItem(hEditor, kScript);
    ::SetWindowTextA(hView, text);
    ::SendMessageA(hView, EM_SETSEL, nCaret, nCaret);
}

// ASCII text with the caret at its end.
void SetScriptAtEnd(HWND hEditor, const char* text)
{
    SetScriptAt(hEditor, text, static_cast<int>(std::string(text).size()));
}

class FunctionPicker : public moduletest::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The help file the built-ins read their texts from when first asked.
        std::ofstream help(module.SettingFolder() + "\\FunctionHelp.cfg", std::ios::binary);
        help << "[MA]\r\nMA0=求简单移动平均。\r\nMA=简单移动平均\r\nMA1=MA(X,N)\r\n";
    }

    // The functions of the shared map the picker lists for a category.
    int Listed(int nCategory)
    {
        int n = 0;
        CExprNameMap& map = host.FuncMap();
        for (INT_PTR i = 0; i < map.GetOrderCount(); ++i) {
            // Made by the module: read through the descriptor's pinned fields.
            const auto* pFunc = static_cast<const CFunExpresion*>(map.GetOrderAt(i));
            if (pFunc && static_cast<int16_t>(pFunc->m_nId) >= 0 && (nCategory == 0 || pFunc->m_nCategory == nCategory))
                ++n;
        }
        return n;
    }
    int CategoryOf(const char* name)
    {
        CObject* p = nullptr;
        return host.FuncMap().Lookup(name, p) && p ? static_cast<CFunExpresion*>(p)->m_nCategory : -1;
    }

    StepScript::Condition PickerShown()
    {
        return [this]() { return (m_hPicker = FindPicker()) != nullptr && ::IsWindowVisible(m_hPicker); };
    }
    HWND Item(int nId) const { return ::GetDlgItem(m_hPicker, nId); }

    HWND m_hPicker = nullptr;
};

TEST_F(FunctionPicker, ListsTheCategoriesAndInsertsTheChosenPrototypeIntoTheScript)
{
    int nCategory = -1;
    StepScript script("function picker");
    script.Step("the editor is up", EditorShown(), [&]() {
        nCategory = CategoryOf("MA");
        SetScriptAtEnd(m_hEditor, "X: ");
        ::PostMessageA(m_hEditor, WM_COMMAND, kFunctionManager, 0);
    });
    script.Step("the picker lists every category and function", PickerShown(), [&]() {
        const HWND hCategories = Item(kCategories);
        const HWND hFunctions = Item(kFunctions);
        const std::vector<std::string> expected = {"所有函数", "行情函数", "时间函数", "引用函数",
                                                   "逻辑函数", "算术函数", "数学函数", "统计函数",
                                                   "指标函数", "大盘函数", "常数函数", "绘图函数"};
        ASSERT_EQ(RowCount(hCategories), 12);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(RowText(hCategories, i), expected[static_cast<size_t>(i)]);
            EXPECT_EQ(RowImage(hCategories, i), i);
        }
        EXPECT_EQ(::SendMessageA(hCategories, LVM_GETSELECTEDCOUNT, 0, 0), 0);
        for (const HWND hList : {hCategories, hFunctions}) {
            const auto hImages = reinterpret_cast<HIMAGELIST>(::SendMessageA(hList, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            EXPECT_GE(::ImageList_GetImageCount(hImages), 12);
        }
        EXPECT_EQ(RowCount(hFunctions), Listed(0));
        EXPECT_LT(Listed(0), static_cast<int>(host.FuncMap().GetOrderCount()));  // hidden ones exist
        // Sorted by the list whatever the map's order.
        for (int i = 1; i < RowCount(hFunctions); ++i)
            EXPECT_LE(::lstrcmpiA(RowText(hFunctions, i - 1).c_str(), RowText(hFunctions, i).c_str()), 0) << i;
        for (int i = 0; i < RowCount(hFunctions); ++i)
            ASSERT_EQ(RowImage(hFunctions, i), 0);
        EXPECT_GE(FindRow(hFunctions, "MA-简单移动平均"), 0);
        EXPECT_FALSE(::IsWindowVisible(Item(1069)));
        EXPECT_FALSE(::IsWindowVisible(Item(1073)));
        // "插入" without a marked row inserts nothing.
        ::SendMessageA(m_hPicker, WM_COMMAND, MAKEWPARAM(kInsert, BN_CLICKED), 0);
        EXPECT_EQ(ScriptWithCaret(m_hEditor), "X: |");
        ASSERT_GT(nCategory, 0);
        SelectRow(hCategories, nCategory);
    });
    script.Step("the category's functions", [&]() { return RowCount(Item(kFunctions)) == Listed(nCategory); },
                [&]() {
                    const HWND hFunctions = Item(kFunctions);
                    for (int i = 0; i < RowCount(hFunctions); ++i)
                        EXPECT_EQ(RowImage(hFunctions, i), nCategory) << RowText(hFunctions, i);
                    const int nRow = FindRow(hFunctions, "MA-简单移动平均");
                    ASSERT_GE(nRow, 0);
                    SelectRow(hFunctions, nRow);
                    EXPECT_EQ(harness::WindowTextBytes(Item(kHelp)), "求简单移动平均。");
                    // A row that loses its state keeps the text.
                    LVITEMA item = {};
                    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                    ::SendMessageA(hFunctions, LVM_SETITEMSTATE, static_cast<WPARAM>(nRow),
                                   reinterpret_cast<LPARAM>(&item));
                    EXPECT_EQ(harness::WindowTextBytes(Item(kHelp)), "求简单移动平均。");
                    SelectRow(hFunctions, nRow);
                    // The picture: a category chosen, a function row and its help.
                    ::UpdateWindow(m_hPicker);
                    harness::Image image;
                    ASSERT_TRUE(harness::CaptureWindow(m_hPicker, image));
                    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("function-picker.png")));
                    ::SendMessageA(m_hPicker, WM_COMMAND, MAKEWPARAM(kInsert, BN_CLICKED), 0);
                    // The prototype with the caret after the name and its parenthesis.
                    EXPECT_EQ(ScriptWithCaret(m_hEditor), "X: MA(|X,N)");

                    SetScriptAtEnd(m_hEditor, "Y: ");
                    DoubleClickRow(Item(kCategories), 3);
                    EXPECT_EQ(ScriptWithCaret(m_hEditor), "Y: |");
                });
    script.Step("a double click on a function row inserts it", StepScript::Always(), [&]() {
        const HWND hFunctions = Item(kFunctions);
        ASSERT_EQ(RowCount(hFunctions), Listed(3));
        ASSERT_GT(RowCount(hFunctions), 0);
        const std::string name = RowText(hFunctions, 0).substr(0, RowText(hFunctions, 0).find('-'));
        DoubleClickRow(hFunctions, 0);
        const std::string text = ScriptWithCaret(m_hEditor);
        EXPECT_EQ(text.rfind("Y: " + name, 0), 0u) << text;
        EXPECT_NE(text.find('|'), std::string::npos) << text;
        // A Chinese name: the caret after its characters, not its bytes.
        SetScriptAt(m_hEditor, "Z: +1", 3);
        SelectRow(Item(kCategories), CategoryOf("收盘价"));
    });
    script.Step("a Chinese name's row", [&]() { return FindRow(Item(kFunctions), "收盘价") >= 0; }, [&]() {
        DoubleClickRow(Item(kFunctions), FindRow(Item(kFunctions), "收盘价"));
        EXPECT_EQ(ScriptWithCaret(m_hEditor), "Z: 收盘价|+1");
        // The help box: a right click with nothing selected selects it all,
        // a selection is kept.
        const HWND hHelp = Item(kHelp);
        ::SetWindowTextA(hHelp, "帮助文字");
        ::SendMessageA(hHelp, EM_SETSEL, 1, 1);
        ::PostMessageA(hHelp, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    });
    script.Step("the right click selected the help text", StepScript::Always(), [&]() {
        const HWND hHelp = Item(kHelp);
        DWORD dwStart = 0;
        DWORD dwEnd = 0;
        ::SendMessageA(hHelp, EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
        EXPECT_EQ(dwStart, 0u);
        EXPECT_EQ(dwEnd, 4u);
        ::SendMessageA(hHelp, EM_SETSEL, 1, 2);
        ::PostMessageA(hHelp, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    });
    script.Step("a selection is kept", StepScript::Always(), [&]() {
        DWORD dwStart = 0;
        DWORD dwEnd = 0;
        ::SendMessageA(Item(kHelp), EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
        EXPECT_EQ(dwStart, 1u);
        EXPECT_EQ(dwEnd, 2u);
        // "关闭" destroys it; the next request builds a new one with every function.
        ::PostMessageA(m_hPicker, WM_COMMAND, IDCANCEL, 0);
    });
    script.Step("the picker is gone", [&]() { return !::IsWindow(m_hPicker); },
                [&]() { ::PostMessageA(m_hEditor, WM_COMMAND, kFunctionManager, 0); });
    script.Step("a new picker lists every function", PickerShown(), [&]() {
        EXPECT_EQ(RowCount(Item(kFunctions)), Listed(0));
        EXPECT_EQ(::SendMessageA(Item(kCategories), LVM_GETSELECTEDCOUNT, 0, 0), 0);
    });
    Run(script);
    // It went with the editor.
    EXPECT_FALSE(::IsWindowVisible(FindPicker()));
}

}  // namespace
