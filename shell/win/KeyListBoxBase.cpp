/*
 * Draws one-line texts in a colour chosen by their item data and derives the line height from the
 * same font. DrawItem gets its text through LineText; while m_pFont is null, drawing and measuring
 * use the font already in the device context.
 */
#include "shell/win/KeyListBoxBase.h"

#include "framework/win/Gdi.h"
#include "shell/KeyWizardCore.h"

IMPLEMENT_DYNAMIC(CKeyListBoxBase, CListBox)

namespace {

COLORREF KindColor(const KeyWizardItemData* pData)
{
    if (!pData)
        return RGB(0, 0, 0);
    switch (pData->kind) {
    case kKeyLineCode:
        // COLORREF keeps red in the low byte, so 0x0000FF is red, 0xFF0000 blue and 0x808040 a
        // teal.
        return 0x0000FF;
    case kKeyLineStock:
        return 0xFF0000;
    case kKeyLineFormula:
        return 0x808040;
    default:
        return RGB(0, 0, 0);
    }
}

}  // namespace

CString CKeyListBoxBase::LineText(int nIndex) const
{
    if (!m_hWnd || nIndex < 0)
        return CString();
    const int len = static_cast<int>(::SendMessageA(m_hWnd, LB_GETTEXTLEN, nIndex, 0));
    if (len <= 0)
        return CString();
    CString text;
    char* p = text.GetBuffer(len + 1);
    const int got = static_cast<int>(::SendMessageA(m_hWnd, LB_GETTEXT, nIndex, reinterpret_cast<LPARAM>(p)));
    // LB_GETTEXTLEN leaves out the terminating null, hence the extra byte. An error reply becomes
    // length 0, and a count above len is cut to len.
    text.ReleaseBuffer(got < 0 ? 0 : (got > len ? len : got));
    return text;
}

void CKeyListBoxBase::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    HDC hDC = ::GetDC(m_hWnd);
    HGDIOBJ hOld = m_pFont ? ::SelectObject(hDC, m_pFont->m_hObject) : nullptr;
    TEXTMETRICA tm = {};
    ::GetTextMetricsA(hDC, &tm);
    if (hOld)
        ::SelectObject(hDC, hOld);
    ::ReleaseDC(m_hWnd, hDC);
    lpMeasureItemStruct->itemHeight = tm.tmHeight + tm.tmExternalLeading;
}

void CKeyListBoxBase::DrawItem(LPDRAWITEMSTRUCT lpDis)
{
    // An itemID of -1, as sent for an empty list, turns negative in the cast and draws nothing.
    if (GetCount() <= 0 || static_cast<int>(lpDis->itemID) < 0)
        return;
    HDC hDC = lpDis->hDC;
    ::SetBkMode(hDC, TRANSPARENT);
    CString text = LineText(static_cast<int>(lpDis->itemID));
    if (text.IsEmpty())
        return;
    RECT rc = lpDis->rcItem;
    rc.left += 1;
    HGDIOBJ hOld = m_pFont ? ::SelectObject(hDC, m_pFont->m_hObject) : nullptr;
    const bool bSelected = (lpDis->itemState & ODS_SELECTED) != 0;
    // An unselected line is whitened just when its selection changes; an action of focus alone
    // fills nothing.
    if (bSelected && (lpDis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        ::FillRect(hDC, &rc, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    else if (!bSelected && (lpDis->itemAction & ODA_SELECT))
        ::FillRect(hDC, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    const KeyWizardItemData* pData = reinterpret_cast<const KeyWizardItemData*>(lpDis->itemData);
    // LB_ERR would pass KindColor's null test and be dereferenced as an address.
    if (reinterpret_cast<LONG_PTR>(pData) == LB_ERR)
        pData = nullptr;
    ::SetTextColor(hDC, bSelected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : KindColor(pData));
    ::DrawTextA(hDC, text, text.GetLength(), &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (hOld)
        ::SelectObject(hDC, hOld);
}
