// The small report list of the function picker and the analysis dialogs:
// the category images of bitmap 133, full-row selection, movable columns,
// the scheme's list background, and a double click that hands the marked
// row's item data to the parent (WM_REPORT_ITEM_ACTIVATED). Its header can
// be replaced by a link header, whose right-click menu switches columns.
#pragma once

#include <windows.h>

#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"

class CLinkHeaderCtrl;

// To the parent on a double click: wParam 0, lParam the item data of the
// row with the selection mark. Sent, not posted.
constexpr UINT WM_REPORT_ITEM_ACTIVATED = 0x465;

// The number of images of bitmap 133.
constexpr int kReportListImageCount = 12;

class CReportListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CReportListCtrl)
public:
    CReportListCtrl() noexcept;
    ~CReportListCtrl() override;

    // Once per list: the image list from bitmap 133 as the small images,
    // full-row selection and header drag and drop. A dialog that binds a
    // template list calls it itself; lists created by code get it at
    // creation.
    void InitList();
    // Replaces the list's header by a link header: the column menu when
    // pOwner is null (block analysis), else the linkage fields. FALSE when
    // the list has no header or one was replaced already.
    BOOL SubclassHeader(CWnd* pOwner);

    CImageList* GetImages() noexcept { return &m_images; }
    CLinkHeaderCtrl* GetLinkHeader() const noexcept { return m_pHeader; }

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnDestroy() override;

private:
    CImageList m_images;
    CLinkHeaderCtrl* m_pHeader;
};
