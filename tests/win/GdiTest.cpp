// GDI objects and device contexts: ownership of handles, memory DCs, the
// off-screen buffer, and image lists cut from a bitmap with a mask colour.
#include <windows.h>

#include "TestWinIds.h"
#include "WinTestSupport.h"
#include "framework/win/Gdi.h"
#include "framework/win/ImageList.h"
#include "framework/win/Wnd.h"

namespace {

// A memory DC with a 32x32 bitmap, filled white.
class Canvas {
public:
    Canvas()
    {
        dc.CreateCompatibleDC(static_cast<HDC>(nullptr));
        bitmap.CreateCompatibleBitmap(nullptr, 32, 32);
        // A new memory DC holds only a 1x1 monochrome bitmap, so nothing useful can be drawn
        // before this selection.
        hOld = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 32, 32, RGB(255, 255, 255));
    }
    // Members are destroyed in reverse order, the bitmap before the DC. GDI does not delete a
    // bitmap that is still selected, so the old one has to go back first.
    ~Canvas() { dc.SelectObject(hOld); }
    CDC dc;
    CBitmap bitmap;
    HGDIOBJ hOld = nullptr;
};

TEST(Gdi, ObjectsDeleteTheirHandlesButNeverStockObjects)
{
    // Kept outside the scope so that the handle value can still be examined once its owner is
    // gone.
    HGDIOBJ hBrush = nullptr;
    {
        CBrush brush(RGB(1, 2, 3));
        hBrush = brush.m_hObject;
        ASSERT_NE(hBrush, nullptr);
        EXPECT_EQ(::GetObjectType(hBrush), static_cast<DWORD>(OBJ_BRUSH));
    }
    // GetObjectType gives 0 for a handle that is no longer valid, which shows that the destructor
    // deleted the brush.
    EXPECT_EQ(::GetObjectType(hBrush), 0u);

    HGDIOBJ hStock = ::GetStockObject(WHITE_BRUSH);
    {
        CBrush stock;
        ASSERT_TRUE(stock.CreateStockObject(WHITE_BRUSH));
        EXPECT_EQ(stock.m_hObject, hStock);
    }
    LOGBRUSH lb = {};
    // The wrapper is gone by now; a full LOGBRUSH coming back shows that the stock brush survived
    // it.
    EXPECT_EQ(::GetObjectA(hStock, sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
    EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));

    CPen pen;
    ASSERT_TRUE(pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    // Detach passes ownership to the test, which therefore has to delete the pen itself below.
    HGDIOBJ hPen = pen.Detach();
    EXPECT_EQ(pen.m_hObject, nullptr);
    EXPECT_EQ(::GetObjectType(hPen), static_cast<DWORD>(OBJ_PEN));
    ::DeleteObject(hPen);
}

TEST(Gdi, ABorrowedDeviceContextIsNeverDeleted)
{
    HDC hDC = ::CreateCompatibleDC(nullptr);
    ASSERT_NE(hDC, nullptr);
    {
        CDC dc;
        ASSERT_TRUE(dc.Attach(hDC));
        // Refused even for the same handle: a CDC that holds a context takes no other.
        EXPECT_FALSE(dc.Attach(hDC));  // already holds one
    }
    // The handle still names a memory DC after the wrapper's end, so deleting it is left to the
    // test that created it.
    EXPECT_EQ(::GetObjectType(hDC), static_cast<DWORD>(OBJ_MEMDC));
    ::DeleteDC(hDC);
}

TEST(Gdi, MemoryDcDrawsIntoItsBitmapAndSelectingGivesTheOldHandleBack)
{
    Canvas canvas;
    ASSERT_NE(canvas.dc.m_hDC, nullptr);
    // Right and bottom are exclusive: pixels 4 to 7 are filled, so (5,5) is inside and (9,9) is
    // not.
    canvas.dc.FillSolidRect(CRect(4, 4, 8, 8), RGB(10, 200, 30));
    EXPECT_EQ(canvas.dc.GetPixel(5, 5), RGB(10, 200, 30));
    EXPECT_EQ(canvas.dc.GetPixel(9, 9), RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    HPEN hOld = canvas.dc.SelectObject(&pen);
    ASSERT_NE(hOld, nullptr);
    canvas.dc.MoveTo(0, 20);
    // LineTo leaves out its end point, so the line covers x from 0 to 30.
    canvas.dc.LineTo(31, 20);
    EXPECT_EQ(canvas.dc.GetPixel(15, 20), RGB(0, 0, 255));
    // Besides checking the returned handle, this takes the pen out of the DC. The pen is destroyed
    // before the canvas, and must not be selected at that moment.
    EXPECT_EQ(canvas.dc.SelectObject(static_cast<HGDIOBJ>(hOld)), pen.m_hObject);
}

TEST(Gdi, ThreeDRectanglePaintsEachEdgeInItsColour)
{
    Canvas canvas;
    // The first colour is for top and left, the second for right and bottom. With exclusive bounds
    // of 12, the far edges are at pixel 11 and (12,12) stays white.
    canvas.dc.Draw3dRect(CRect(2, 2, 12, 12), RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(canvas.dc.GetPixel(5, 2), RGB(255, 0, 0));    // top
    EXPECT_EQ(canvas.dc.GetPixel(2, 5), RGB(255, 0, 0));    // left
    EXPECT_EQ(canvas.dc.GetPixel(11, 5), RGB(0, 0, 255));   // right
    EXPECT_EQ(canvas.dc.GetPixel(5, 11), RGB(0, 0, 255));   // bottom
    EXPECT_EQ(canvas.dc.GetPixel(6, 6), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetPixel(12, 12), RGB(255, 255, 255));
}

// The colour expected at (15,15) of the target, depending on whether the buffer was discarded.
struct BufferCase {
    bool discard;
    COLORREF inside;
};

class OffscreenTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(OffscreenTest, OffscreenBufferReachesItsTargetOnlyWhenNotDiscarded)
{
    Canvas canvas;
    {
        // The inner scope ends the buffer before the target is read, as its content is expected
        // there only once it is destroyed.
        CMemoryDC buffer(canvas.dc, CRect(10, 10, 20, 20));
        ASSERT_TRUE(buffer.IsValid());
        buffer.FillSolidRect(CRect(10, 10, 20, 20), RGB(0, 128, 0));  // target coordinates
        if (GetParam().discard)
            buffer.Discard();
    }
    EXPECT_EQ(canvas.dc.GetPixel(15, 15), GetParam().inside);
    // This point and (21,21) lie on either side of the 10 to 19 square, to catch a copy that is
    // misplaced or too large.
    EXPECT_EQ(canvas.dc.GetPixel(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetPixel(21, 21), RGB(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Modes, OffscreenTest,
                         ::testing::Values(BufferCase{false, RGB(0, 128, 0)},
                                           BufferCase{true, RGB(255, 255, 255)}));

TEST(ImageListTest, StripBitmapIsCutIntoImagesWithItsMaskColourTransparent)
{
    CImageList images;
    // The image count follows from the strip's width divided by 16, so a change to the bitmap or
    // to this width also changes the indices used below.
    ASSERT_TRUE(images.Create(IDB_STRIP, 16, 0, RGB(0, 128, 128)));
    EXPECT_EQ(images.GetImageCount(), 3);
    int cx = 0;
    int cy = 0;
    EXPECT_TRUE(images.GetIconSize(&cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);

    const COLORREF centres[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        // A fresh white canvas for each image, so that white at (1,1) is background showing
        // through the mask and the colour at (8,8) cannot be left from the image before.
        Canvas canvas;
        ASSERT_TRUE(images.Draw(&canvas.dc, i, CPoint(0, 0), ILD_TRANSPARENT));
        EXPECT_EQ(canvas.dc.GetPixel(8, 8), centres[i]) << "image " << i;
        EXPECT_EQ(canvas.dc.GetPixel(1, 1), RGB(255, 255, 255)) << "image " << i;  // masked out
    }
    Canvas canvas;
    // Valid indices are 0 to 2; the first one past the end and a negative one must both be
    // refused.
    EXPECT_FALSE(images.Draw(&canvas.dc, 3, CPoint(0, 0), ILD_NORMAL));
    EXPECT_FALSE(images.Draw(&canvas.dc, -1, CPoint(0, 0), ILD_NORMAL));
}

TEST(ImageListTest, AMissingBitmapGivesNoImageList)
{
    CImageList images;
    // No bitmap has this id, and the failed call must leave a null handle that still answers a
    // count of 0.
    EXPECT_FALSE(images.Create(9999, 16, 0, RGB(0, 128, 128)));
    EXPECT_EQ(images.m_hImageList, nullptr);
    EXPECT_EQ(images.GetImageCount(), 0);
}

}  // namespace

namespace {

// Counts its paints, so a test can tell a repaint from direct drawing.
class CPaintedWnd : public CWnd {
public:
    int nPaints = 0;

protected:
    void OnPaint() override
    {
        ++nPaints;
        // The constructor calls BeginPaint and the destructor EndPaint. Without this pair the
        // update region would stay, and WM_PAINT would keep coming.
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(200, 0, 0));
    }
    // TRUE reports the background as erased, so the only colour on the window comes from OnPaint.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

class GdiWindowTest : public wintest::HostTest {};

TEST_F(GdiWindowTest, PaintDcValidatesWhatItPaintsAndClientDcDrawsAtOnce)
{
    CPaintedWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_VISIBLE, CRect(10, 10, 60, 40), host.Handle(), 1));
    // Joins the update region left by creation. UpdateWindow then sends one WM_PAINT directly,
    // without a message loop, which makes the count exactly 1.
    wnd.Invalidate();
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.nPaints, 1);
    EXPECT_FALSE(::GetUpdateRect(wnd.m_hWnd, nullptr, FALSE));  // EndPaint ran
    {
        CClientDC dc(&wnd);
        ASSERT_NE(dc.m_hDC, nullptr);
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(200, 0, 0));
        dc.SetPixel(5, 5, RGB(0, 0, 200));
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(0, 0, 200));
    }
    // Drawing through a client DC invalidates nothing, so no further paint has happened.
    EXPECT_EQ(wnd.nPaints, 1);
}

}  // namespace
