// The compile-error pane under a script view: rows of a compile in the
// order found with the first error's characters selected (its position
// counted in bytes of a text with Chinese characters and CR LF before it),
// the success row replacing earlier rows, compiles the editor did not start
// leaving the pane and the selection alone, and the owner forgotten when the
// pane goes.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "formula/CompileError.h"
#include "formula/Expression.h"
#include "framework/win/RichEdit.h"
#include "manager/CompileErrorRows.h"
#include "manager/win/DlgCompileErrors.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/controls/InputTestSupport.h"
#include "tests/harness/Screenshot.h"

namespace {

using ctltest::HostWindowTest;

class CompilePaneTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ::MoveWindow(host.Handle(), 0, 0, 560, 300, TRUE);
        ASSERT_TRUE(editor.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 540, 260,
                                    host.Handle(), reinterpret_cast<HMENU>(400)));
        ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_NOHIDESEL | ES_AUTOVSCROLL,
                                RECT{5, 5, 530, 180}, &editor, 1026));
        pane = new CDlgCompileErrors(&editor, &view);
        ASSERT_NE(pane->m_hWnd, nullptr);
        pane->MoveWindow(5, 181, 525, 60, TRUE);
        pane->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        delete pane;
        view.DestroyWindow();
        editor.DestroyWindow();
        ClearCompileErrors();
        HostWindowTest::TearDown();
    }
    // The editor's compile of the view's text.
    int Compile(const char* text)
    {
        view.SetWindowText(text);
        const CString script = view.GetWindowText();
        pane->BeginCompile(script);
        CExpression formula;
        const int nErrors = formula.Compile(script);
        pane->EndCompile(nErrors);
        return nErrors;
    }
    CHARRANGE Selection() const
    {
        CHARRANGE cr = {};
        view.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
        return cr;
    }

    CWnd editor;
    CRichEditCtrl view;
    CDlgCompileErrors* pane = nullptr;
};

TEST_F(CompilePaneTest, TheFirstErrorsCharactersAreSelectedWhereverItsBytesLie)
{
    EXPECT_EQ(GetCompileOwner(), pane->m_hWnd);
    char cls[64] = {};
    ::GetClassNameA(pane->GetList().m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysListView32");
    // Chinese names and a line break before the error: bytes and characters
    // part ways.
    const char* text = "长期:=5;\r\n短期:=长期+;\r\nX:短期*2;";
    ASSERT_GT(Compile(text), 0);
    ASSERT_GE(GetCompileErrorCount(), 1);
    const CExprError* pFirst = GetCompileError(0);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_GE(pFirst->m_nStart, 0);
    ASSERT_EQ(pane->GetRowCount(), GetCompileErrorCount());
    EXPECT_EQ(pane->GetRowText(0), FormatCompileErrorRow(*pFirst));
    EXPECT_EQ(pane->GetRowImage(0), CDlgCompileErrors::kImageError);

    const std::string script = view.GetWindowText().GetString();
    long start = 0, end = 0;
    ASSERT_TRUE(ErrorSelection(script.data(), static_cast<int>(script.size()), pFirst->m_nStart, pFirst->m_nEnd,
                               start, end));
    const CHARRANGE cr = Selection();
    EXPECT_EQ(cr.cpMin, start);
    EXPECT_EQ(cr.cpMax, end);
    EXPECT_LT(start, pFirst->m_nStart);  // the conversion moved it
    // The selected characters are the bytes the compiler pointed at (the
    // control gives a line break as CR alone).
    const int nEnd = std::min<int>(pFirst->m_nEnd, static_cast<int>(script.size()));
    CString expected(script.substr(pFirst->m_nStart, nEnd - pFirst->m_nStart).c_str());
    expected.Replace("\r\n", "\r");
    EXPECT_EQ(view.GetSelText(), expected);

    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(host.Handle(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("compile-error-pane.png")));
}

TEST_F(CompilePaneTest, RowsComeInTheOrderFoundAndOnlyTheFirstMovesTheSelection)
{
    view.SetWindowText("A:1;\r\nB:2;\r\nC:3;");
    pane->BeginCompile(view.GetWindowText());
    AddCompileError((new CExprError)->Set(-1014, 0, 1, "A", nullptr));
    AddCompileError((new CExprError)->Set(-1021, 6, 7, "B\r\n", nullptr));
    AddCompileError((new CExprError)->Set(-1013, 12, 13, "C", nullptr));
    pane->EndCompile(3);
    ASSERT_EQ(pane->GetRowCount(), 3);
    EXPECT_EQ(pane->GetRowText(0).Left(15), "错误号:-1014;错");
    EXPECT_NE(pane->GetRowText(1).Find("错误信息:B ("), -1);  // the token on one line
    EXPECT_NE(pane->GetRowText(2).Find("-1013"), -1);
    const CHARRANGE cr = Selection();
    EXPECT_EQ(cr.cpMin, 0);
    EXPECT_EQ(cr.cpMax, 1);

    // A negative position leaves the selection alone.
    view.SendMessage(EM_SETSEL, 2, 3);
    pane->BeginCompile(view.GetWindowText());
    AddCompileError((new CExprError)->Set(-1000, -1, -1, nullptr, nullptr));
    pane->EndCompile(1);
    EXPECT_EQ(pane->GetRowCount(), 1);
    EXPECT_EQ(Selection().cpMin, 2);
    // Past the end of the text: the end.
    pane->BeginCompile(view.GetWindowText());
    AddCompileError((new CExprError)->Set(-1034, 14, 99, nullptr, nullptr));
    pane->EndCompile(1);
    EXPECT_EQ(Selection().cpMax, static_cast<LONG>(view.GetTextLength()));
}

TEST_F(CompilePaneTest, ASuccessfulCompileShowsOnlyTheSuccessRow)
{
    ASSERT_GT(Compile("X:1+;"), 0);
    ASSERT_GE(pane->GetRowCount(), 1);
    ASSERT_EQ(Compile("X:1+2;"), 0);
    ASSERT_EQ(pane->GetRowCount(), 1);
    EXPECT_EQ(pane->GetRowText(0), "公式编译（测试）通过!");
    EXPECT_EQ(pane->GetRowImage(0), CDlgCompileErrors::kImageSuccess);
    // The editor's own success message and EndCompile give one row.
    pane->BeginCompile("X:1;");
    pane->SendMessage(WM_COMPILE_ERROR, 0, 0);
    pane->EndCompile(0);
    EXPECT_EQ(pane->GetRowCount(), 1);
}

TEST_F(CompilePaneTest, CompilesTheEditorDidNotStartAddNoRowAndMoveNoSelection)
{
    ASSERT_EQ(Compile("X:1;"), 0);
    view.SendMessage(EM_SETSEL, 1, 2);
    // Text dragged in by the host, compiled while the pane is the owner.
    CExpression dragged;
    EXPECT_GT(dragged.Compile("Y:2+;"), 0);
    EXPECT_EQ(pane->GetRowCount(), 1);
    EXPECT_EQ(pane->GetRowText(0), "公式编译（测试）通过!");
    EXPECT_EQ(Selection().cpMin, 1);
    EXPECT_EQ(Selection().cpMax, 2);
    pane->SendMessage(WM_COMPILE_ERROR, 0, 0);  // nor a stray success message
    EXPECT_EQ(pane->GetRowCount(), 1);

    // Gone, the pane leaves no owner behind.
    const HWND hPane = pane->m_hWnd;
    delete pane;
    pane = nullptr;
    EXPECT_FALSE(::IsWindow(hPane));
    EXPECT_EQ(GetCompileOwner(), nullptr);
    CExpression later;
    EXPECT_GT(later.Compile("Z:3+;"), 0);
}

}  // namespace
