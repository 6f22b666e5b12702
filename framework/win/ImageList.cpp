/*
 * Wraps a common-controls image list handle in an object that owns it. Both ways of creating a
 * list first make sure the control classes are registered, then destroy the list already held,
 * then store the new handle. The other calls on the object forward that handle, and without one
 * they return a failure value instead of calling the system. Dragging starts from an object's
 * list, but the later steps are static because the system itself keeps the current drag image.
 */
#include "framework/win/ImageList.h"

#include "framework/win/App.h"
#include "framework/win/Gdi.h"

IMPLEMENT_DYNAMIC(CImageList, CObject)

void AfxInitCommonControls()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    INITCOMMONCONTROLSEX icc = {};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_ANIMATE_CLASS;
    // The flag records success only, so a failed registration is tried again on the next call.
    s_bDone = ::InitCommonControlsEx(&icc) != FALSE;
}

CImageList::~CImageList()
{
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    AfxInitCommonControls();
    // The old list goes first, so a failed creation leaves the object empty, and handles read from
    // it earlier are no longer valid.
    DeleteImageList();
    m_hImageList = ::ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask)
{
    return Create(MAKEINTRESOURCEA(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask)
{
    AfxInitCommonControls();
    DeleteImageList();
    // The number of images follows from the bitmap's width: a strip 64 pixels wide with cx 16
    // gives 4.
    m_hImageList = ::ImageList_LoadImageA(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask,
                                          IMAGE_BITMAP, LR_CREATEDIBSECTION);
    return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST hImageList) noexcept
{
    // Overwriting a held handle would leak it. On FALSE the caller still owns the one passed in.
    if (m_hImageList || !hImageList)
        return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

HIMAGELIST CImageList::Detach() noexcept
{
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList() noexcept
{
    // Detaching first clears the member, so a second call, or the destructor after an explicit
    // delete, finds nothing to destroy.
    HIMAGELIST h = Detach();
    return h ? ::ImageList_Destroy(h) : FALSE;
}

int CImageList::GetImageCount() const { return m_hImageList ? ::ImageList_GetImageCount(m_hImageList) : 0; }

BOOL CImageList::GetIconSize(int* pcx, int* pcy) const
{
    // Without a list the caller receives zeros, not untouched variables. Either pointer may be
    // null.
    int cx = 0;
    int cy = 0;
    BOOL bOk = m_hImageList ? ::ImageList_GetIconSize(m_hImageList, &cx, &cy) : FALSE;
    if (pcx)
        *pcx = cx;
    if (pcy)
        *pcy = cy;
    return bOk;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    if (!m_hImageList || !pbmImage)
        return -1;
    // The list copies the pixels, so the caller keeps ownership of both bitmaps. The result is the
    // index of the first new image, or -1.
    return ::ImageList_Add(m_hImageList, static_cast<HBITMAP>(pbmImage->m_hObject),
                           pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    if (!m_hImageList || !pbmImage)
        return -1;
    return ::ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(pbmImage->m_hObject), crMask);
}

int CImageList::Add(HICON hIcon)
{
    // Index -1 makes the replace call append the icon.
    return (m_hImageList && hIcon) ? ::ImageList_ReplaceIcon(m_hImageList, -1, hIcon) : -1;
}

// Later images move down: after removing 1, the former image 2 is found at 1.
BOOL CImageList::Remove(int nImage) { return m_hImageList ? ::ImageList_Remove(m_hImageList, nImage) : FALSE; }

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask)
{
    if (!m_hImageList || !pbmImage)
        return FALSE;
    return ::ImageList_Replace(m_hImageList, nImage, static_cast<HBITMAP>(pbmImage->m_hObject),
                               pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}

// CLR_NONE is also a normal answer, meaning no background colour, so it does not prove that the
// list is missing.
COLORREF CImageList::SetBkColor(COLORREF cr) { return m_hImageList ? ::ImageList_SetBkColor(m_hImageList, cr) : CLR_NONE; }
COLORREF CImageList::GetBkColor() const { return m_hImageList ? ::ImageList_GetBkColor(m_hImageList) : CLR_NONE; }

BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const
{
    return (m_hImageList && pImageInfo) ? ::ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo) : FALSE;
}

HICON CImageList::ExtractIcon(int nImage) const
{
    // The icon is newly created, and the caller must destroy it.
    return m_hImageList ? ::ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL) : nullptr;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) const
{
    return Draw(pDC ? pDC->m_hDC : nullptr, nImage, pt, nStyle);
}

BOOL CImageList::Draw(HDC hDC, int nImage, POINT pt, UINT nStyle) const
{
    // With 4 images only indexes 0 to 3 pass. A null CDC from the other overload also ends here as
    // a null handle.
    if (!m_hImageList || !hDC || nImage < 0 || nImage >= GetImageCount())
        return FALSE;
    return ::ImageList_Draw(m_hImageList, nImage, hDC, pt.x, pt.y, nStyle);
}

BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot)
{
    return m_hImageList ? ::ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y) : FALSE;
}

void CImageList::EndDrag() { ::ImageList_EndDrag(); }
// The point is relative to the window's upper-left corner, frame included, not to its client area.
// Pair this with DragLeave, which unlocks the window.
BOOL CImageList::DragEnter(HWND hWndLock, CPoint point) { return ::ImageList_DragEnter(hWndLock, point.x, point.y); }
BOOL CImageList::DragLeave(HWND hWndLock) { return ::ImageList_DragLeave(hWndLock); }
BOOL CImageList::DragMove(CPoint pt) { return ::ImageList_DragMove(pt.x, pt.y); }
BOOL CImageList::DragShowNolock(BOOL bShow) { return ::ImageList_DragShowNolock(bShow); }
