/*
 * Moves a wizard from page to page and asks the pages for consent before anything changes. Changes
 * of page end in SetActivePage, which creates the page if needed, gets the old one to leave and
 * then shows, notifies and marks the new one. No state is kept here: the active page is looked up
 * again through the WizardPages flags at each call. The button states are set by the callers of
 * SetActivePage, not by SetActivePage itself.
 */
#include "shell/ctlcore/WizardFlow.h"

namespace wizard {

int ActiveIndex(const WizardPages& pages)
{
    const int n = pages.PageCount();
    for (int i = 0; i < n; ++i) {
        if (pages.IsActive(i))
            return i;
    }
    return -1;
}

int FindIndex(const WizardPages& pages, int nPageId)
{
    const int n = pages.PageCount();
    for (int i = 0; i < n; ++i) {
        if (pages.PageIdAt(i) == nPageId)
            return i;
    }
    return -1;
}

BOOL DeactivateActive(WizardPages& pages, int nDirection)
{
    const int nActive = ActiveIndex(pages);
    if (nActive < 0)
        return TRUE;
    if (!pages.KillActive(nActive, nDirection))
        return FALSE;
    pages.HidePage(nActive);
    return TRUE;
}

BOOL SetActivePage(WizardPages& pages, int nIndex, int nDirection)
{
    if (nIndex < 0 || nIndex >= pages.PageCount())
        return FALSE;
    // Creation comes before the old page is asked to leave, so a page that fails or refuses
    // creation leaves the old one active.
    if (!pages.IsCreated(nIndex) && !pages.CreatePage(nIndex))
        return FALSE;
    // Read before DeactivateActive, which clears the flag that ActiveIndex looks for.
    const int nPrevious = ActiveIndex(pages);
    if (!DeactivateActive(pages, nDirection))
        return FALSE;
    pages.ShowPage(nIndex);
    pages.NotifyShown(nIndex, nPrevious, nDirection);
    // Marked last: while NotifyShown runs, ActiveIndex does not yet find the new page.
    pages.MarkActive(nIndex);
    return TRUE;
}

BOOL ActivatePageById(WizardPages& pages, int nPageId)
{
    const int nIndex = FindIndex(pages, nPageId);
    // The id is checked first, so an unknown id does not hide the current page. After this step no
    // page is active, and NotifyShown gets -1 as the previous index.
    if (nIndex < 0 || !DeactivateActive(pages, kDirOther))
        return FALSE;
    return SetActivePage(pages, nIndex, kDirOther);
}

namespace {

void AllButtonsOff(WizardPages& pages)
{
    pages.EnableButton(kIdBack, FALSE);
    pages.EnableButton(kIdNext, FALSE);
    pages.EnableButton(kIdExecute, FALSE);
}

// The page Back or Next leads to, -1 for none.
int TargetOf(const WizardPages& pages, int nActive, int nAnswer, int nStep)
{
    if (nAnswer == kTargetStay)
        return -1;
    // Both special answers are tested before the id search, so a page with id 0 or -1 cannot be
    // named as a target.
    if (nAnswer == kTargetListOrder) {
        const int n = nActive + nStep;
        return n >= 0 && n < pages.PageCount() ? n : -1;
    }
    return FindIndex(pages, nAnswer);
}

}  // namespace

namespace {

// The first or the last page, with the buttons that it starts with.
BOOL ShowEndPage(WizardPages& pages, bool bLast)
{
    if (!DeactivateActive(pages, kDirOther))
        return FALSE;
    const int n = pages.PageCount();
    if (n == 0) {
        AllButtonsOff(pages);
        return FALSE;
    }
    // With one page Back and Next are off and Execute is on. With three, the first page has Next
    // alone, the last Back and Execute.
    pages.EnableButton(kIdBack, bLast && n > 1);
    pages.EnableButton(kIdNext, !bLast && n > 1);
    pages.EnableButton(kIdExecute, bLast || n < 2);
    return SetActivePage(pages, bLast ? n - 1 : 0, kDirOther);
}

}  // namespace

BOOL ShowFirstPage(WizardPages& pages) { return ShowEndPage(pages, false); }
BOOL ShowLastPage(WizardPages& pages) { return ShowEndPage(pages, true); }

namespace {

// Back (step -1) or Next (step 1): the page the active one names, else its
// neighbour in list order; the buttons follow where the move landed.
void Step(WizardPages& pages, int nStep)
{
    const int nActive = ActiveIndex(pages);
    if (nActive < 0)
        return;
    const bool bNext = nStep > 0;
    const int nAnswer = bNext ? pages.NextTarget(nActive) : pages.BackTarget(nActive);
    const int nTarget = TargetOf(pages, nActive, nAnswer, nStep);
    if (nTarget < 0 || !SetActivePage(pages, nTarget, bNext ? kDirNext : kDirBack))
        return;
    // The buttons change only after the move succeeded; a refusal returns above and leaves them as
    // they were.
    if (bNext) {
        if (nTarget == pages.PageCount() - 1) {
            pages.EnableButton(kIdNext, FALSE);
            pages.EnableButton(kIdExecute, TRUE);
        }
        pages.EnableButton(kIdBack, TRUE);
    } else {
        if (nTarget == 0) {
            pages.EnableButton(kIdBack, FALSE);
            pages.EnableButton(kIdExecute, FALSE);
        }
        pages.EnableButton(kIdNext, TRUE);
    }
}

// Asks every created page in list order; the first refusal stops.
template <class Question>
BOOL EveryCreatedPageAgrees(WizardPages& pages, Question ask)
{
    const int n = pages.PageCount();
    for (int i = 0; i < n; ++i) {
        if (pages.IsCreated(i) && !ask(i))
            return FALSE;
    }
    return TRUE;
}

}  // namespace

void GoBack(WizardPages& pages) { Step(pages, -1); }
void GoNext(WizardPages& pages) { Step(pages, 1); }

BOOL ApproveExecute(WizardPages& pages)
{
    const int nActive = ActiveIndex(pages);
    // The page is asked to leave but not hidden, so it stays active and visible whatever the
    // created pages answer next.
    if (nActive < 0 || !pages.KillActive(nActive, kDirOther))
        return FALSE;
    return EveryCreatedPageAgrees(pages, [&](int i) { return pages.QueryExecute(i); });
}

BOOL ApproveCancel(WizardPages& pages)
{
    return EveryCreatedPageAgrees(pages, [&](int i) { return pages.QueryCancel(i); });
}

void ClosePages(WizardPages& pages)
{
    const int n = pages.PageCount();
    for (int i = 0; i < n; ++i) {
        // KillActive is asked of each created page here, active or not. One that refuses keeps its
        // window, and the loop goes on.
        if (pages.IsCreated(i) && pages.KillActive(i, kDirOther))
            pages.ClosePage(i);
    }
}

}  // namespace wizard
