// How a wizard sheet steps through its pages: which page Back and Next go
// to, when a page may be left, which buttons are on, and who is asked before
// Execute and Cancel. The sheet window answers the questions below for its
// page list (by list index) and does the window work; the order of the
// questions and every decision live here.
#pragma once

#include "framework/core/Types.h"

namespace wizard {

// Directions of a page change, as the pages are told.
enum : int { kDirBack = 0, kDirNext = 1, kDirOther = -1 };

// The sheet's buttons (dialog item ids of every sheet template).
enum : UINT { kIdBack = 12323, kIdNext = 12324, kIdExecute = 12325 };

// What GetBackPage and GetNextPage answer besides a page id.
enum : int { kTargetStay = -1, kTargetListOrder = 0 };

class WizardPages {
public:
    virtual ~WizardPages() = default;

    virtual int PageCount() const = 0;
    virtual int PageIdAt(int nIndex) const = 0;
    virtual bool IsCreated(int nIndex) const = 0;
    virtual bool IsActive(int nIndex) const = 0;

    // The pages' own answers.
    virtual BOOL KillActive(int nIndex, int nDirection) = 0;
    virtual int BackTarget(int nIndex) = 0;
    virtual int NextTarget(int nIndex) = 0;
    virtual BOOL QueryExecute(int nIndex) = 0;
    virtual BOOL QueryCancel(int nIndex) = 0;

    // Window work. CreatePage makes the page window, marks the page created
    // and gives it its sheet, then asks the page (FALSE: failed or refused).
    virtual BOOL CreatePage(int nIndex) = 0;
    // Hides the page window and clears the page's active flag.
    virtual void HidePage(int nIndex) = 0;
    // Moves the page onto the frame, enables, shows and repaints it.
    virtual void ShowPage(int nIndex) = 0;
    // The page's OnSetActive, then OnActivated (previous index or -1).
    virtual void NotifyShown(int nIndex, int nPrevious, int nDirection) = 0;
    virtual void MarkActive(int nIndex) = 0;
    // OnPageClose, the page window destroyed, the created flag cleared.
    virtual void ClosePage(int nIndex) = 0;

    virtual void EnableButton(UINT nId, BOOL bEnable) = 0;
};

// The first page in list order whose active flag is set, -1 if none.
int ActiveIndex(const WizardPages& pages);
// The first page with that id, -1 if none.
int FindIndex(const WizardPages& pages, int nPageId);

// Asks the active page to be left; TRUE when there is none or it agreed
// (it is then hidden and inactive).
BOOL DeactivateActive(WizardPages& pages, int nDirection);

BOOL SetActivePage(WizardPages& pages, int nIndex, int nDirection);
// Direction -1, when a page has that id and the active page can be left.
BOOL ActivatePageById(WizardPages& pages, int nPageId);

// With no pages nothing shows and Back, Next and Execute go off.
BOOL ShowFirstPage(WizardPages& pages);
BOOL ShowLastPage(WizardPages& pages);

// Back and Next do nothing while no page is active.
void GoBack(WizardPages& pages);
void GoNext(WizardPages& pages);

// TRUE when the sheet may execute: the active page agrees to be left and
// every created page, in list order, agrees (the first refusal stops). FALSE
// without an active page.
BOOL ApproveExecute(WizardPages& pages);
// TRUE when every created page, in list order, agrees to cancel.
BOOL ApproveCancel(WizardPages& pages);
// Closes every created page that agrees to be left (direction -1).
void ClosePages(WizardPages& pages);

}  // namespace wizard
