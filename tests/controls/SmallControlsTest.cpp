// The small controls: the progress bar's bands, background rest and
// percentage (printed and painted), the menu's popup-active flag while it
// tracks, the file dialog's record size and filter, the tab control's
// background and highlight, and the edit's creation.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>

#include "ControlsTestSupport.h"
#include "tests/shell_win/ShellWinTestSupport.h"
#include "framework/win/ImageList.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivEdit.h"
#include "shell/win/KivFileDialogBase.h"
#include "shell/win/KivMenu.h"
#include "shell/win/KivProgressCtrl.h"
#include "shell/win/KivTabCtrl.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"

namespace {

using shellwintest::Canvas;
using ctltest::HostWindowTest;
using harness::StepScript;

// The exact text colour. The painting test counts only pixels of this value, so smoothed glyph
// edges are left out there.
const COLORREF kWhite = RGB(255, 255, 255);
// Fills a canvas before the control draws. A pixel that still holds this colour afterwards was not
// touched by the control.
const COLORREF kSentinel = RGB(1, 2, 3);

class ProgressTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        RECT rc = {20, 20, 220, 40};  // a 200 x 20 client area (no border)
        ASSERT_TRUE(CreateOnHost(rc));
    }
    bool CreateOnHost(const RECT& rc)
    {
        // The RECT holds right and bottom while CreateEx takes a width and a height, so 220 - 20
        // gives the 200 pixel columns that the band arithmetic of the tests relies on.
        return bar.CreateEx(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
                            rc.bottom - rc.top, host.Handle(), reinterpret_cast<HMENU>(1)) != FALSE;
    }
    // The bar printed onto a canvas that was filled with the sentinel.
    void Print(Canvas& canvas)
    {
        // The fill has to come before the message; afterwards it would wipe out what the bar
        // printed.
        canvas.Fill(kSentinel);
        bar.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    }
    // Light pixels in the middle of the bar: the white percentage text
    // (smoothed glyph edges count too).
    static int TextPixels(const Canvas& canvas)
    {
        int n = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 70; x < 130; ++x) {
                const COLORREF c = canvas.At(x, y);
                // Saturated band colours fail the test because their green is 0. The button face
                // is light enough to pass all three limits, so it is excluded by value, or an
                // empty stretch of bar would count as text.
                n += GetRValue(c) > 160 && GetGValue(c) > 160 && GetBValue(c) > 160 && c != kFace();
            }
        }
        return n;
    }
    static COLORREF kFace() { return ::GetSysColor(COLOR_BTNFACE); }

    CKivProgressCtrl bar;
};

TEST_F(ProgressTest, HalfFullWithTheDefaultColoursPrintsBandsToTheBandEdgeThenTheBackground)
{
    // The pixel values expected below are worked out from these two defaults, so the test stops
    // here if they differ.
    ASSERT_EQ(bar.m_clrStart, RGB(255, 0, 0));
    ASSERT_EQ(bar.m_clrEnd, RGB(0, 0, 255));
    bar.SetPos(0.5f);
    Canvas canvas(200, 20);
    Print(canvas);
    // 255 bands: band w covers [w * 200 / 255, (w + 1) * 200 / 255).
    EXPECT_EQ(canvas.At(0, 10), RGB(254, 0, 1));    // band 1 (band 0 is empty)
    // Red falls and blue rises by one per band: band w is (255 - w, 0, w), here 190 and 65. In
    // integers 64 * 200 / 255 and 65 * 200 / 255 both give 50 and 66 * 200 / 255 gives 51, which
    // leaves band 64 without a pixel.
    EXPECT_EQ(canvas.At(50, 0), RGB(190, 0, 65));   // band 64 is empty, band 65 is [50, 51)
    EXPECT_EQ(canvas.At(99, 19), RGB(128, 0, 127)); // band 127, the last: ends at 100
    // Row 1 is near the top edge on purpose: column 100 is the middle of the bar, where the
    // percentage text would cover the background at half height.
    EXPECT_EQ(canvas.At(100, 1), bar.m_clrBack);    // the background rest
    EXPECT_EQ(canvas.At(199, 10), bar.m_clrBack);
    EXPECT_GT(TextPixels(canvas), 5);  // "50%" in white in the middle
}

TEST_F(ProgressTest, PaintingGoesThroughTheOffScreenBitmapToTheSamePixels)
{
    bar.SetPos(0.5f);
    ::RedrawWindow(host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    harness::Image image;
    // RDW_UPDATENOW has made the window paint before RedrawWindow returned, so the capture sees
    // the new position without a message loop.
    ASSERT_TRUE(harness::CaptureWindow(bar.m_hWnd, image));
    ASSERT_EQ(image.width, 200);
    EXPECT_EQ(image.At(50, 0), RGB(190, 0, 65));
    EXPECT_EQ(image.At(99, 19), RGB(128, 0, 127));
    EXPECT_EQ(image.At(100, 1), bar.m_clrBack);
    EXPECT_EQ(image.At(199, 10), bar.m_clrBack);
    EXPECT_GT(image.Count(kWhite), 5u);
    EXPECT_EQ(bar.GetPos(), 0);  // the standard position gets the integer part
    // Only the integer part reaches the standard position, so 0.5 reads back as 0 and a full bar
    // as 1. GetPos therefore cannot tell how far a bar is filled.
    bar.SetPos(1.0f);
    EXPECT_EQ(bar.GetPos(), 1);
}

TEST_F(ProgressTest, EqualColoursDrawOnlyTheTextOnTheExistingBackground)
{
    bar.m_clrEnd = bar.m_clrStart;
    bar.SetPos(0.37f);
    Canvas canvas(200, 20);
    Print(canvas);
    // At 37 percent the filled part would end near column 74. Column 2 lies inside it and column
    // 150 beyond it; both keep the sentinel, so neither bands nor background rest were drawn.
    EXPECT_EQ(canvas.At(2, 2), kSentinel);
    EXPECT_EQ(canvas.At(150, 10), kSentinel);
    EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), 0);
    EXPECT_GT(TextPixels(canvas), 5);
}

TEST_F(ProgressTest, AnEmptyBarIsTheFaceColourWithoutText)
{
    // A background colour unlike the face colour shows which of the two an empty bar uses: the
    // face colour, not m_clrBack.
    bar.m_clrBack = RGB(0, 128, 0);
    // A negative position has to look the same as zero.
    for (float pos : {0.0f, -1.0f}) {
        bar.SetPos(pos);
        Canvas canvas(200, 20);
        Print(canvas);
        EXPECT_EQ(canvas.Count(::GetSysColor(COLOR_BTNFACE)), 200 * 20) << pos;
    }
}

TEST_F(ProgressTest, TheTextCanBeTurnedOff)
{
    bar.m_bShowText = FALSE;
    bar.SetPos(0.5f);
    Canvas canvas(200, 20);
    Print(canvas);
    EXPECT_EQ(TextPixels(canvas), 0);
    // Band 127 is still there, so the switch removes the text and not the bands.
    EXPECT_EQ(canvas.At(99, 5), RGB(128, 0, 127));
}

// Tracking a menu blocks its caller until the menu closes, so the flag can only be read from code
// that runs inside the menu's own message loop.
class MenuTest : public HostWindowTest {
protected:
    // Runs track (which tracks a menu over the host) while a timer step
    // reads the popup flag once the menu is up and then ends the menu.
    // Returns the flag as the step saw it. Other test programs share the
    // display, and one of their windows taking the activation ends a menu at
    // once: such a run is tried again.
    BOOL FlagWhileTracking(const std::function<void(int x, int y)>& track)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ::SetForegroundWindow(host.Handle());
            // Reset on each attempt, so a run whose step never happened cannot return an earlier
            // reading.
            BOOL bDuring = FALSE;
            StepScript script("menu flag");
            script.Step("the menu is up", StepScript::PopupMenuShown(), [&]() {
                // Read before EndMenu, while the menu is surely still tracking.
                bDuring = CKivMenu::IsPopupActive();
                ::EndMenu();
            });
            // Started before track is called, because track returns only once the menu is gone.
            script.Start();
            RECT rc;
            ::GetWindowRect(host.Handle(), &rc);
            track(rc.left + 60, rc.top + 60);
            script.Stop();
            EXPECT_FALSE(CKivMenu::IsPopupActive());
            // Without a finished step bDuring is merely its initial FALSE and says nothing about
            // the flag, so the loop tries again.
            if (script.Finished())
                return bDuring;
            EXPECT_FALSE(script.Failed()) << script.Failure();
        }
        ADD_FAILURE() << "the menu never stayed up";
        return FALSE;
    }
};

TEST_F(MenuTest, ThePopupFlagIsUpWhileTheMenuTracksAndDownAfterItIsEnded)
{
    CKivMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 501, "新建"));
    ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR, static_cast<UINT_PTR>(-1)));
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 502, "删除"));
    EXPECT_EQ(menu.GetMenuItemID(1), 0u);  // an id of -1 became 0
    EXPECT_FALSE(CKivMenu::IsPopupActive());
    EXPECT_TRUE(FlagWhileTracking([&](int x, int y) { menu.TrackPopupMenu(TPM_LEFTALIGN, x, y, host.Handle()); }));
    EXPECT_FALSE(CKivMenu::IsPopupActive());
    // EndMenu closes the menu without a choice, so no command may reach the host.
    EXPECT_EQ(host.Count(WM_COMMAND), 0u);
}

TEST_F(MenuTest, ASubMenuTrackedThroughTheLibraryRaisesTheFlagToo)
{
    CKivMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, 601, "编辑本列"));
    // A menu appended with MF_POPUP belongs to its parent menu and is destroyed with it. Detach
    // makes popup give up the handle, which would otherwise be destroyed twice.
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "列"));
    CMenu* pSub = menu.GetSubMenu(0);
    ASSERT_NE(pSub, nullptr);
    // pSub is a plain CMenu, so the static TrackMenu is used to raise the flag around its
    // tracking.
    EXPECT_TRUE(FlagWhileTracking([&](int x, int y) { CKivMenu::TrackMenu(*pSub, 0, x, y, host.Handle()); }));
    EXPECT_FALSE(CKivMenu::IsPopupActive());
}

struct DialogSeen {
    DWORD size = 0;
    std::string filter;
    static int Respond(OPENFILENAMEA& ofn, BOOL, void* pContext)
    {
        auto* p = static_cast<DialogSeen*>(pContext);
        p->size = ofn.lStructSize;
        // The whole double-NUL list.
        const char* f = ofn.lpstrFilter;
        if (f) {
            const char* q = f;
            // Stops at the first of two zero bytes in a row; a single one only separates entries.
            // For "a\0b\0\0" q ends at offset 3, and the 2 added below keeps both closing zeros, 5
            // bytes in all.
            while (*q || *(q + 1))
                ++q;
            p->filter.assign(f, static_cast<size_t>(q - f) + 2);
        }
        return IDCANCEL;
    }
};

TEST(FileDialogBase, TheRecordSizeFollowsTheSystemFamilyAndTheFilterIsTheSystemForm)
{
    // Wine reports the NT family: the full 88-byte record.
    EXPECT_EQ(CKivFileDialogBase::RecordSize(), 88u);
    DialogSeen seen;
    AfxFileDialogResponder pPrev = nullptr;
    void* pPrevContext = nullptr;
    // The previous responder and its context are kept and put back after DoModal, so that later
    // dialogs do not call into seen once it is gone.
    AfxSetFileDialogResponder(&DialogSeen::Respond, &seen, &pPrev, &pPrevContext);
    CKivFileDialogBase dlg(TRUE, "exp", nullptr, OFN_HIDEREADONLY, "公式文件 (*.exp)|*.exp|所有文件 (*.*)|*.*||");
    EXPECT_EQ(dlg.m_ofn.lStructSize, 88u);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    AfxSetFileDialogResponder(pPrev, pPrevContext);
    EXPECT_EQ(seen.size, 88u);
    static const char kSystemFilter[] = "公式文件 (*.exp)\0*.exp\0所有文件 (*.*)\0*.*\0\0";
    // The literal spells out both closing zeros and the compiler adds a third; sizeof minus 1
    // drops only the added one.
    EXPECT_EQ(seen.filter, std::string(kSystemFilter, sizeof kSystemFilter - 1));
    EXPECT_STREQ(dlg.GetRuntimeClass()->m_lpszClassName, "CKivFileDialogBase");
}

class TabTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ASSERT_TRUE(tabs.CreateEx(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 60, host.Handle(),
                                  reinterpret_cast<HMENU>(2)));
        tabs.InsertItem(0, "技术指标");
        tabs.InsertItem(1, "条件选股");
    }
    void TearDown() override
    {
        // The draw data is shared by the whole program, so the colour a test sets must not outlive
        // it. m_clrSaved was read when the fixture was constructed, before any test body ran.
        g_GlobalDrawData.m_clrBase = m_clrSaved;
        HostWindowTest::TearDown();
    }

    CKivTabCtrl tabs;
    COLORREF m_clrSaved = g_GlobalDrawData.m_clrBase;
};

TEST_F(TabTest, TheBackgroundIsTheSchemesBaseColour)
{
    Canvas canvas(300, 60);
    canvas.Fill(kSentinel);
    g_GlobalDrawData.m_clrBase = RGB(0, 96, 160);
    EXPECT_TRUE(tabs.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.Dc()), 0));
    EXPECT_EQ(canvas.Count(RGB(0, 96, 160)), 300 * 60);
}

TEST_F(TabTest, ScrollingByTheTabArrowsRepaintsTheWholeControl)
{
    tabs.UpdateWindow();
    RECT rc;
    tabs.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);  // not from a control: no repaint
    EXPECT_FALSE(::GetUpdateRect(tabs.m_hWnd, &rc, FALSE));
    HWND hArrows = ::CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD, 0, 0, 20, 20, tabs.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(hArrows, nullptr);
    // Clears whatever creating the arrows may have invalidated, so the update area checked next
    // comes from the scroll message alone.
    tabs.UpdateWindow();
    tabs.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hArrows));
    ASSERT_TRUE(::GetUpdateRect(tabs.m_hWnd, &rc, FALSE));
    RECT rcClient;
    tabs.GetClientRect(&rcClient);
    EXPECT_TRUE(::EqualRect(&rc, &rcClient));
    ::DestroyWindow(hArrows);
}

TEST_F(TabTest, TheVirtualHelpersReachTheControl)
{
    EXPECT_EQ(tabs.GetOffset(), CPoint(0, 0));
    RECT rc = {};
    ASSERT_TRUE(tabs.GetItemRect(1, &rc));
    EXPECT_GT(rc.right, rc.left);
    TCHITTESTINFO hit = {};
    hit.pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    EXPECT_EQ(tabs.HitTest(&hit), 1);
    EXPECT_TRUE(tabs.HighlightItem(1, TRUE));
    TCITEMA item = {};
    item.mask = TCIF_STATE;
    // The control reports only the states named in this mask; without it the highlight bit would
    // not be returned.
    item.dwStateMask = TCIS_HIGHLIGHTED;
    ASSERT_TRUE(tabs.GetItem(1, &item));
    EXPECT_EQ(item.dwState & TCIS_HIGHLIGHTED, static_cast<DWORD>(TCIS_HIGHLIGHTED));
    CKivTabCtrl* pMade = static_cast<CKivTabCtrl*>(RUNTIME_CLASS(CKivTabCtrl)->CreateObject());
    ASSERT_NE(pMade, nullptr);
    // CreateObject hands over a heap object, which the caller has to delete. It never had a
    // window.
    delete pMade;
}

TEST_F(HostWindowTest, TheEditIsAPlainEditWithTheLibrarysClass)
{
    CKivEdit edit;
    ASSERT_TRUE(edit.CreateEx(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 24,
                              host.Handle(), reinterpret_cast<HMENU>(3)));
    edit.SetWindowText("000001");
    EXPECT_EQ(std::string(edit.GetWindowText().GetString()), "000001");
    EXPECT_TRUE(edit.IsKindOf(RUNTIME_CLASS(CEdit)));
    EXPECT_STREQ(edit.GetRuntimeClass()->m_lpszClassName, "CKivEdit");
}

}  // namespace
