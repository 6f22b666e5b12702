// An image list: a vtable pointer and the handle, 8 bytes. The host lends
// one of these objects by pointer, so the layout is pinned; the object owns
// its handle (Detach gives it up).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>

#include "framework/core/Object.h"
#include "framework/win/Geometry.h"

class CBitmap;
class CDC;

class CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() noexcept : m_hImageList(nullptr) {}
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList;

    HIMAGELIST GetSafeHandle() const noexcept { return m_hImageList; }
    operator HIMAGELIST() const noexcept { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A strip bitmap from the module's resources cut into images cx pixels
    // wide; pixels of crMask become transparent (CLR_NONE: no mask).
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Attach(HIMAGELIST hImageList) noexcept;
    HIMAGELIST Detach() noexcept;
    BOOL DeleteImageList() noexcept;

    int GetImageCount() const;
    BOOL GetIconSize(int* pcx, int* pcy) const;
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int Add(HICON hIcon);
    BOOL Remove(int nImage);
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    COLORREF SetBkColor(COLORREF cr);
    COLORREF GetBkColor() const;
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const;
    HICON ExtractIcon(int nImage) const;
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) const;
    BOOL Draw(HDC hDC, int nImage, POINT pt, UINT nStyle) const;

    BOOL BeginDrag(int nImage, CPoint ptHotSpot);
    static void EndDrag();
    static BOOL DragEnter(HWND hWndLock, CPoint point);
    static BOOL DragLeave(HWND hWndLock);
    static BOOL DragMove(CPoint pt);
    static BOOL DragShowNolock(BOOL bShow);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CImageList) == 8 && offsetof(CImageList, m_hImageList) == 4,
              "an image list is lent across the host boundary: vtable + handle");
#pragma GCC diagnostic pop

// Registers the common control classes once (list views, trees, tabs,
// up-downs, progress bars, tooltips, date pickers, animations); dialog
// templates that use them need it before they are created.
void AfxInitCommonControls();
