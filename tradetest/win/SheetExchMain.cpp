/*
 * Runs the trading test as a wizard: it owns the engine, lends its setting blocks to the pages and
 * turns the engine's notifications into button, tab and progress changes. OnInitDialog connects
 * the engine to the window before it makes the pages. OnExecute starts or stops a run, and the
 * rest follows from messages: OnCompileData switches the sheet into the running state, EndRun
 * switches it back, and OnEngineDone shows either the list of results or the single result. The
 * caption of the Execute button doubles as state, so it must change together with the run and the
 * optimisation page.
 */
#include "tradetest/win/SheetExchMain.h"

#include <exception>

#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "framework/core/Exceptions.h"
#include "shell/base/HostLink.h"
#include "shell/base/RunLog.h"
#include "shell/ctlcore/WizardFlow.h"
#include "tradetest/win/ExchPage.h"
#include "tradetest/win/ExchPages.h"

const char kExchExecuteCaption[] = "执行";
const char kExchStopCaption[] = "停止";
const char kExchDetailsCaption[] = "详情";

namespace {

constexpr const char kSourceUnit[] = "SheetExchMain";
constexpr int kFixedPageCount = 5;

// Writes the report of a failure caught in the sheet.
void ReportSheetFailure(int nLine, LPCSTR lpszDescription)
{
    WriteFailureReport(kLogModuleManager, kSourceUnit, nLine, lpszDescription);
}

// Runs fn; anything it throws becomes one report line with the description.
template <typename Fn>
bool Guarded(int nLine, LPCSTR lpszDescription, Fn&& fn)
{
    try {
        fn();
        return true;
    } catch (CException* e) {
        // An exception thrown by pointer belongs to whoever catches it. Both handlers then fall
        // through to the report and false.
        e->Delete();
    } catch (...) {
    }
    ReportSheetFailure(nLine, lpszDescription);
    return false;
}

CExchPage* AsExchPage(CKivWizardPage* pPage)
{
    // The kind is checked before the cast, so a null page or one of another class gives null.
    return pPage && pPage->IsKindOf(RUNTIME_CLASS(CExchPage)) ? static_cast<CExchPage*>(pPage) : nullptr;
}

// The tab items' texts ("①" to "⑤"), one per fixed page.
const char* const kTabTexts[kFixedPageCount] = {"①", "②", "③", "④", "⑤"};

}  // namespace

IMPLEMENT_DYNAMIC(CSheetExchMain, CKivWizardSheet)

CSheetExchMain::CSheetExchMain(CWnd* pParent)
    : CKivWizardSheet(IDD_EXCH_SHEET, pParent), m_pResultDialog(nullptr)
{
}

CSheetExchMain::~CSheetExchMain()
{
    // The window goes first, while its object still exists; the object does not delete itself, so
    // it is deleted here.
    if (m_pResultDialog) {
        if (m_pResultDialog->GetSafeHwnd())
            m_pResultDialog->DestroyWindow();
        delete m_pResultDialog;
        m_pResultDialog = nullptr;
    }
    // No notification may reach this object's window once it is gone, and
    // no page or dialog opened later may reach its engine.
    m_engine.m_notify.m_hwnd = nullptr;
    // The global is cleared only when it points to this sheet's engine; another sheet's engine
    // stays in place.
    if (ExchSheetEngine == &m_engine)
        ExchSheetEngine = nullptr;
}

CExchOptimizePage* CSheetExchMain::GetOptimizePage() const
{
    CKivWizardPage* pPage = FindPage(kExchPageOptimize);
    return pPage && pPage->IsKindOf(RUNTIME_CLASS(CExchOptimizePage)) ? static_cast<CExchOptimizePage*>(pPage)
                                                                       : nullptr;
}

bool CSheetExchMain::AddExchPage(CExchPage* pPage, int nPageId, CExchSettingBlock* pBlock)
{
    // A null page adds nothing. For a real one the block is bound after AddPage, and a null block
    // leaves the page with the one it has.
    if (!pPage)
        return false;
    AddPage(pPage, nPageId);
    if (pBlock)
        pPage->SetBlock(pBlock);
    return true;
}

BOOL CSheetExchMain::OnInitDialog()
{
    SetPageFrameId(IDC_EXCH_FRAME);
    // The engine is published before the pages are made, because pages find it through this
    // global. The window and message are set here too, so a run has somewhere to report from its
    // start.
    ExchSheetEngine = &m_engine;
    m_engine.m_notify.m_hwnd = m_hWnd;
    m_engine.m_notify.m_message = GetHostMessageId(HostMessage::CompileData);

    bool bMade = false;
    try {
        // A page that is not part of the module leaves its slot out.
        AddExchPage(NewExchPageMethod(this), kExchPageMethod, &m_engine.m_header);
        AddExchPage(NewExchPageBuy(this), kExchPageBuy, &m_engine.m_moneyRule);
        AddExchPage(NewExchPageClose(this), kExchPageClose, &m_engine.m_closeRule);
        AddExchPage(NewExchPageModel(this), kExchPageModel, &m_engine.m_testRange);
        // The test page copies the parameter set when it is shown.
        AddExchPage(NewExchPageTest(this), kExchPageTest, nullptr);
        // A failure while making the pages leaves this false. The tab strip and progress bar are
        // then not made, and later code checks their windows before use.
        bMade = true;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::exception&) {
    }

    if (bMade) {
        const RECT rcEmpty = {0, 0, 0, 0};
        // The bar stays hidden until a run starts.
        if (m_progress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, rcEmpty, this, IDC_EXCH_PROGRESS))
            m_progress.ShowWindow(SW_HIDE);
        const int nPages = GetPageCount() < kFixedPageCount ? GetPageCount() : kFixedPageCount;
        if (m_tabs.Create(this, IDC_EXCH_TABS, nPages, rcEmpty)) {
            for (int i = 0; i < nPages; ++i) {
                CKivWizardPage* pPage = GetPageAt(i);
                // Numbered by the page's place in the full order.
                const int nSlot = pPage->m_nPageId - kExchPageMethod;
                // If the second page is absent, the page with id kExchPageMethod + 2 sits at index
                // 1 but still shows the third text. An id outside the fixed range falls back to
                // the index.
                m_tabs.SetItem(i, kTabTexts[nSlot >= 0 && nSlot < kFixedPageCount ? nSlot : i], pPage->m_nPageId);
            }
            // The callback gets the window handle, not the object's address, so that it can check
            // whether the sheet still exists.
            m_tabs.SetCallback(&CSheetExchMain::OnTabClicked, reinterpret_cast<DWORD_PTR>(m_hWnd));
            m_tabs.SelectIndex(0);
        }

        RECT rcClient;
        GetClientRect(&rcClient);
        RECT rc;
        rc.left = rcClient.left + 4;
        // The strip fills the space left of the Back button: with the client edge at 0 and the
        // button at 300 it runs from 4 to 292. Without that button a small area at the bottom left
        // serves instead.
        if (HWND hBack = GetDlgItemHandle(wizard::kIdBack)) {
            RECT rcBack;
            ::GetWindowRect(hBack, &rcBack);
            ScreenToClient(&rcBack);
            rc.right = rcBack.left - 8;
            rc.top = rcBack.top + 1;
            rc.bottom = rcBack.bottom - 1;
        } else {
            rc.bottom = rcClient.bottom - 10;
            rc.right = rc.left + 100;
            rc.top = rc.bottom - 10;
        }
        // Bar and strip share one rectangle, as a run shows the bar and hides the strip and its
        // end does the reverse.
        if (m_progress.GetSafeHwnd())
            m_progress.MoveWindow(&rc, TRUE);
        if (m_tabs.GetSafeHwnd()) {
            m_tabs.MoveWindow(&rc, TRUE);
            m_tabs.ShowWindow(SW_SHOW);
        }
    }
    return CKivWizardSheet::OnInitDialog();
}

int CSheetExchMain::ShowResult(int nResultId)
{
    // The dialog is made for the first result and reused for later ones. If it cannot be made, the
    // next call tries again.
    if (!m_pResultDialog) {
        m_pResultDialog = CreateExchResultDialog(GetParent(), &m_engine);
        if (m_pResultDialog && m_pResultDialog->GetSafeHwnd())
            m_pResultDialog->CenterWindow(m_hWnd);
    }
    if (m_pResultDialog)
        ShowExchResult(m_pResultDialog, nResultId);
    return 1;
}

CExchOptimizePage* CSheetExchMain::MakeOptimizePage() { return NewExchPageOptimize(this); }

// Removes the first page with the id and deletes it, giving 1, or 0 when there is none. Dropping
// the optimisation page also resets the Execute caption, except during a run, when the button must
// go on saying stop.
int CSheetExchMain::RemovePage(int nPageId)
{
    int nResult = 0;
    Guarded(__LINE__, "exception...", [&] {
        for (POSITION pos = m_pages.GetHeadPosition(); pos;) {
            // GetNext moves pos on to the following entry, so the position of this page is kept
            // for RemoveAt.
            const POSITION at = pos;
            auto* pPage = static_cast<CKivWizardPage*>(m_pages.GetNext(pos));
            if (pPage->m_nPageId != nPageId)
                continue;
            m_pages.RemoveAt(at);
            pPage->OnKillActive(wizard::kDirBack);
            // A page that was never shown has no window to close, but its object is still deleted.
            if (pPage->GetSafeHwnd()) {
                pPage->OnPageClose();
                pPage->DestroyWindow();
            }
            delete pPage;
            nResult = 1;
            break;
        }
    });
    // Without the result list Execute runs a new test again.
    if (nResult && nPageId == kExchPageOptimize && !m_bRunning)
        SetExecuteText(kExchExecuteCaption);
    return nResult;
}

void CSheetExchMain::SyncTabStrip()
{
    Guarded(__LINE__, "SetCurTab Other exception...", [&] {
        if (!m_tabs.GetSafeHwnd())
            return;
        CKivWizardPage* pPage = GetActivePage();
        m_tabs.SelectById(pPage ? pPage->m_nPageId : -1);
    });
}

// Zero means started. The buttons do not change here but when CDC_EXCH_STARTED arrives.
int CSheetExchMain::StartEngine() { return m_engine.StartCalc(); }

void CSheetExchMain::ShowFailure(int nCode)
{
    // A code without a text is passed over silently.
    const CString text = ExchFailureText(nCode);
    if (!text.IsEmpty())
        ExchWarningBox(this, text.GetString());
}

void CSheetExchMain::OnBack()
{
    Guarded(__LINE__, "Other exception...", [&] {
        // From a finished optimisation, Back drops the whole result page and returns to the last
        // remaining page; otherwise it is an ordinary step.
        if (FindPage(kExchPageOptimize)) {
            RemovePage(kExchPageOptimize);
            ShowLastPage();
        } else {
            CKivWizardSheet::OnBack();
        }
        SyncTabStrip();
    });
}

void CSheetExchMain::OnNext()
{
    Guarded(__LINE__, "Other exception...", [&] {
        CKivWizardSheet::OnNext();
        SyncTabStrip();
    });
}

BOOL CSheetExchMain::OnExecute()
{
    try {
        // The active page's edits are stored and applied before the button acts, so that a run
        // started below uses them.
        if (CExchPage* pPage = AsExchPage(GetPageAt(GetActiveIndex()))) {
            pPage->SaveToBlock();
            pPage->ApplyBlock();
        }
        CString caption;
        if (HWND hExecute = GetDlgItemHandle(wizard::kIdExecute)) {
            char buf[64] = {};
            ::GetWindowTextA(hExecute, buf, sizeof buf);
            caption = buf;
        }
        // The caption decides: stop, start, or with any other text the details of the optimisation
        // page.
        if (caption.CompareNoCase(kExchStopCaption) == 0) {
            // A failed stop matters only while the calculation is not idle; a run that has ended
            // by itself in the meantime gives no warning.
            if (m_engine.StopCalc() && ExchCalcLock.IsNotState(kCalcIdle))
                ExchWarningBox(this, "停止交易评测计算失败!");
        } else if (caption.CompareNoCase(kExchExecuteCaption) == 0) {
            if (StartEngine())
                ExchWarningBox(this, "开始交易评测计算失败!");
        } else if (CExchOptimizePage* pOptimize = GetOptimizePage()) {
            pOptimize->ShowDetails();
        }
    } catch (CException* e) {
        e->Delete();
        // The failure is logged with the system's last error text and the button press still
        // counts as handled.
        CString text;
        text.Format("Other Exception: %s", LastSystemErrorText().GetString());
        ReportSheetFailure(__LINE__, text.GetString());
    } catch (...) {
        CString text;
        text.Format("Other Exception: %s", LastSystemErrorText().GetString());
        ReportSheetFailure(__LINE__, text.GetString());
    }
    return TRUE;
}

void CSheetExchMain::OnCancel()
{
    // The worker is waited for (its notifications still handled) before
    // the window may go.
    if (m_engine.StopCalc() && ExchCalcLock.IsNotState(kCalcIdle)) {
        ExchWarningBox(this, "停止交易评测计算失败!");
        // The sheet stays open here, because closing it would take the engine away from a
        // calculation still under way.
        return;
    }
    CKivWizardSheet::OnCancel();
}

BOOL CSheetExchMain::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_EXCH_CLOSE_BUTTON && HIWORD(wParam) == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CKivWizardSheet::OnCommand(wParam, lParam);
}

void CSheetExchMain::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Enter acts as Next while that button is enabled and as Execute once it is not, as on the
    // last page.
    if (nChar == VK_RETURN) {
        if (HWND hNext = GetDlgItemHandle(wizard::kIdNext)) {
            if (::IsWindowEnabled(hNext))
                OnNext();
            else
                OnExecute();
            return;
        }
    }
    CKivWizardSheet::OnKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CSheetExchMain::PreTranslateMessage(MSG* pMsg)
{
    CKivWizardPage* pPage = GetActivePage();
    // The active page sees each message first, and the sheet handles only what the page leaves.
    if (pPage && pPage->GetSafeHwnd() && pPage->PreTranslateMessage(pMsg))
        return TRUE;
    return CKivWizardSheet::PreTranslateMessage(pMsg);
}

BOOL CSheetExchMain::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The message numbers come from a call and are not constants, so they are compared one by one
    // instead of in a switch.
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = OnCompileData(wParam, lParam);
        return TRUE;
    }
    if (message == GetHostMessageId(HostMessage::CompileDragData)) {
        // A stock chosen in the host's search (the sheet its owner) reaches
        // the page that asked for it.
        Forward(message, wParam, lParam);
        *pResult = 0;
        return TRUE;
    }
    return CKivWizardSheet::OnRegisteredMessage(message, wParam, lParam, pResult);
}

void CSheetExchMain::Forward(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the active page receives the message; without a page window it is dropped.
    CKivWizardPage* pPage = GetActivePage();
    if (pPage && pPage->GetSafeHwnd())
        ::SendMessageA(pPage->GetSafeHwnd(), message, wParam, lParam);
}

void CSheetExchMain::EndRun()
{
    // Undoes what CDC_EXCH_STARTED set up. The flag falls first, then caption, strip and bar
    // return to their resting state and the engine takes setting blocks again.
    m_bRunning = false;
    // "详情" while the optimisation page (the page beyond the fixed ones) exists.
    SetExecuteText(FindPage(kExchPageOptimize) ? kExchDetailsCaption : kExchExecuteCaption);
    if (m_tabs.GetSafeHwnd())
        m_tabs.ShowWindow(SW_SHOW);
    if (m_progress.GetSafeHwnd()) {
        m_progress.ShowWindow(SW_HIDE);
        m_progress.SetPos(0);
    }
    m_engine.AcceptBlocks(true);
}

void CSheetExchMain::OnEngineDone()
{
    // The formula's parameters saved at the start are put back before any result is shown.
    m_engine.RestoreFormulaParams(m_engine.m_header.m_formula);
    // One optimised parameter is enough for the result list; with none there is a single result,
    // number 0, shown in the dialog.
    if (m_engine.m_paramSet.GetOptimisedCount() >= 1) {
        CExchOptimizePage* pPage = GetOptimizePage();
        if (!pPage) {
            pPage = MakeOptimizePage();
            if (pPage) {
                AddPage(pPage, kExchPageOptimize);
                // Activation must come before SetupList, which needs the list window that the page
                // attaches in its OnInitDialog. On failure the pointer is only set to null: the
                // page is still in the sheet and RemovePage deletes it below.
                if (!ActivatePageById(kExchPageOptimize) || !pPage->SetupList())
                    pPage = nullptr;
            }
            if (!pPage) {
                ExchWarningBox(this, "显示计算结果失败!");
                // The run is over all the same: the sheet must be able to
                // start the next one.
                if (RemovePage(kExchPageOptimize) && !GetActivePage())
                    ShowLastPage();
                // Without this the button would still say stop and the engine would go on refusing
                // blocks.
                EndRun();
                SyncTabStrip();
                return;
            }
        } else {
            ActivatePageById(kExchPageOptimize);
        }
        // The result page is the last one, so there is a way back, none forward, and Execute is
        // available for the details.
        EnableBack(TRUE);
        EnableNext(FALSE);
        EnableExecute(TRUE);
        // A page left open from an earlier run gets the new rows here.
        pPage->FillList();
    } else {
        ShowResult(0);
    }
    EndRun();
    SyncTabStrip();
}

void CSheetExchMain::OnFormulaChosen(CExpression* pFormula)
{
    // The engine's rule is reset first, then handed to the buy page again, which redraws only if
    // its window exists.
    m_engine.m_moneyRule.ResetForFormula(pFormula, kExchDefaultLine);
    if (CExchPage* pBuy = AsExchPage(FindPage(kExchPageBuy))) {
        pBuy->SetBlock(&m_engine.m_moneyRule);
        if (pBuy->GetSafeHwnd())
            pBuy->Refresh();
    }
}

LRESULT CSheetExchMain::OnCompileData(WPARAM wParam, LPARAM lParam)
{
    const UINT message = GetHostMessageId(HostMessage::CompileData);
    switch (static_cast<int>(wParam)) {
    case CDC_EXCH_PROGRESS:
        if (m_progress.GetSafeHwnd())
            m_progress.SetPos(static_cast<int>(lParam));
        break;
    case CDC_EXCH_STARTED:
        m_bRunning = true;
        SetExecuteText(kExchStopCaption);
        if (m_tabs.GetSafeHwnd())
            m_tabs.ShowWindow(SW_HIDE);
        if (m_progress.GetSafeHwnd()) {
            m_progress.SetPos(0);
            m_progress.ShowWindow(SW_SHOW);
        }
        // Setting blocks are refused for the length of the run, until EndRun allows them again.
        m_engine.AcceptBlocks(false);
        // Each of the three ways a run can end, stopped, failed or done, restores these
        // parameters.
        m_engine.SaveFormulaParams(m_engine.m_header.m_formula);
        break;
    case CDC_EXCH_STOPPED:
        EndRun();
        m_engine.RestoreFormulaParams(m_engine.m_header.m_formula);
        break;
    case CDC_EXCH_FAILED:
        // The sheet returns to rest before the message box opens, so the controls are already
        // right while it waits for the user.
        EndRun();
        ShowFailure(static_cast<int>(lParam));
        m_engine.RestoreFormulaParams(m_engine.m_header.m_formula);
        break;
    case CDC_EXCH_DONE:
        OnEngineDone();
        break;
    case CDC_EXCH_FORMULA_CHANGED: {
        auto* pFormula = reinterpret_cast<CExpression*>(lParam);
        // Choosing the formula already in use, or none, changes nothing and is not passed on to
        // the page.
        if (!pFormula || pFormula == m_engine.m_header.m_formula)
            return 0;
        OnFormulaChosen(pFormula);
        break;
    }
    default:
        break;
    }
    // The page hears of the notification after the sheet has updated itself, and codes unknown to
    // the sheet are passed on as well.
    Forward(message, wParam, lParam);
    return 0;
}

// Moves to the clicked page: 0 when it was shown, -1 when the current page refuses to be left, and
// 1 when nothing was to be done or the target could not be shown.
int CSheetExchMain::OnTabClicked(DWORD_PTR dwUser, int nIndex, int)
{
    const HWND hSheet = reinterpret_cast<HWND>(dwUser);
    // The handle may outlive the sheet, so both the window and its class are checked before the
    // cast.
    if (!::IsWindow(hSheet))
        return 1;
    CWnd* pWnd = CWnd::FromHandle(hSheet);
    if (!pWnd || !pWnd->IsKindOf(RUNTIME_CLASS(CSheetExchMain)))
        return 1;
    auto* pSheet = static_cast<CSheetExchMain*>(pWnd);

    // The index is read before the result page is removed. With five fixed pages and that page
    // active it is 5 while the count drops to 5, so it no longer names a page and the question
    // whether the page may be left is skipped.
    const int nCurrent = pSheet->GetActiveIndex();
    pSheet->RemovePage(kExchPageOptimize);
    const int nCount = pSheet->GetPageCount();
    const bool bCurrentValid = nCurrent >= 0 && nCurrent < nCount;
    int nDirection;
    if (nCurrent > nIndex) {
        if (bCurrentValid && pSheet->GetPageAt(nCurrent)->GetBackPage() == wizard::kTargetStay)
            return -1;
        nDirection = wizard::kDirBack;
    } else if (nCurrent < nIndex) {
        if (bCurrentValid && pSheet->GetPageAt(nCurrent)->GetNextPage() == wizard::kTargetStay)
            return -1;
        nDirection = wizard::kDirNext;
    } else {
        return 1;
    }
    CKivWizardPage* pTarget = pSheet->GetPageAt(nIndex);
    if (!pTarget || !pSheet->SetActivePage(pTarget, nDirection))
        return 1;
    // With five pages, index 0 offers only Next, 1 to 3 offer Back and Next, and 4 offers Back and
    // Execute. A sheet with a single page takes the first branch.
    if (nIndex <= 0) {
        pSheet->EnableBack(FALSE);
        pSheet->EnableNext(TRUE);
        pSheet->EnableExecute(FALSE);
    } else if (nIndex >= nCount - 1) {
        pSheet->EnableBack(TRUE);
        pSheet->EnableNext(FALSE);
        pSheet->EnableExecute(TRUE);
    } else {
        pSheet->EnableBack(TRUE);
        pSheet->EnableNext(TRUE);
        pSheet->EnableExecute(FALSE);
    }
    return 0;
}
