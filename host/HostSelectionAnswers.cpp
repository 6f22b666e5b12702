/*
 * Plays the host's part in a condition selection. StartRun records the request, finds the dialog
 * that sent it and prepares the list of stocks; Step then checks one stock at a time and sends the
 * dialog its progress, and EndRun closes the run. Messages are sent synchronously, so the dialog
 * can call back into Stop or StartRun in the middle of a step. The running flag and the run number
 * let each step notice this. The request belongs to the caller and is read only while the run is
 * on.
 */
#include "host/HostSelectionAnswers.h"

#include <cstring>

#include "framework/win/Wnd.h"
#include "host/SampleHost.h"

namespace {

struct FindData {
    const void* pRange;
    UINT nCompileData;
    HWND hFound;
};

// Asks each dialog window of the thread for its range and compares the pointer. Returning FALSE
// ends the enumeration at the first match. "#32770" is the window class of Windows dialogs; other
// windows are not asked.
BOOL CALLBACK FindRange(HWND hWnd, LPARAM lParam)
{
    auto* pData = reinterpret_cast<FindData*>(lParam);
    char cls[16] = {};
    ::GetClassNameA(hWnd, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0)
        return TRUE;
    const LRESULT answer = ::SendMessageA(hWnd, pData->nCompileData, kDlgGetRange, 0);
    if (answer != 0 && reinterpret_cast<const void*>(answer) == pData->pRange) {
        pData->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

CHostSelection::CHostSelection(CSampleHost& host) : m_host(host)
{
    m_market.LoadDefault();
    // The condition check is built on the formula lines, so these must be created first.
    m_lines = std::make_unique<CMapFormulaLines>(&host.ExprMap());
    m_check = std::make_unique<CConditionCheck>(*m_lines);
}

CHostSelection::~CHostSelection() = default;

HWND CHostSelection::FindRequester(const void* pRange, UINT nCompileData)
{
    if (!pRange)
        return nullptr;
    FindData data{pRange, nCompileData, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindRange, reinterpret_cast<LPARAM>(&data));
    return data.hFound;
}

void CHostSelection::Record(const CalcRequest& r)
{
    m_seen.ranges.clear();
    // Fresh objects each time, so no condition of an earlier request remains when this one has
    // none.
    m_seen.line = std::make_unique<CLineCondition>();
    m_seen.unionCondition = std::make_unique<CUnionCondition>();
    m_seen.flags = r.flags;
    m_seen.endDate = r.endDate;
    m_seen.startDate = r.startDate;
    m_seen.reserved = r.reserved;
    m_seen.hasTargetBlock = r.targetBlock != nullptr;
    if (const StockRange* pRange = r.range) {
        for (INT_PTR i = 0; i < pRange->GetCount(); ++i)
            if (const CStockRangeItem* p = pRange->GetAt(i))
                m_seen.ranges.emplace_back(p->m_nType, std::string(p->m_strName.GetString()));
        m_seen.blockName = pRange->blockName.GetString();
    }
    m_seen.hasLine = r.lineCondition != nullptr;
    m_seen.hasUnion = r.unionCondition != nullptr;
    if (r.lineCondition)
        m_seen.line->Copy(r.lineCondition);
    if (r.unionCondition)
        m_seen.unionCondition->Copy(r.unionCondition);
}

LRESULT CHostSelection::StartRun(LPARAM lParam)
{
    const auto* pRequest = reinterpret_cast<const CalcRequest*>(lParam);
    if (!pRequest)
        return 0;
    // Recorded and counted before any refusal, so a request that is answered with 0 still shows in
    // LastRun and RunCount.
    Record(*pRequest);
    ++m_nRuns;
    if (m_nRunAnswer == 0)
        return 0;
    const UINT nCompileData = m_host.MessageId(HostMessage::CompileData);
    HWND hDialog = FindRequester(pRequest->range, nCompileData);
    if (!hDialog)
        return 0;
    m_bRunning = true;
    // Steps still posted for an earlier run carry the old number and do nothing.
    ++m_nRunId;
    m_hDialog = hDialog;
    m_pRequest = pRequest;
    m_stocks = m_market.StocksOfRange(pRequest->range);
    m_nNext = 0;
    // From here on, pointers to the progress and hit records of the previous run are no longer
    // valid.
    m_progress.clear();
    m_hits.clear();
    m_hitCodes.clear();
    m_nStepsSent = 0;
    if (m_bRunInsideCall) {
        while (Step()) {
        }
    } else {
        PostStep();
    }
    return m_nRunAnswer;
}

void CHostSelection::PostStep()
{
    // The number is captured by value, so the posted call can compare the run it was made for with
    // the current one. The next step is posted only after this one has finished and the run
    // continues.
    const unsigned nRun = m_nRunId;
    m_host.Post([this, nRun] {
        if (m_bRunning && nRun == m_nRunId && Step())
            PostStep();
    });
}

bool CHostSelection::Step()
{
    if (!m_bRunning)
        return false;
    // Reached when the range holds no stocks: the dialog gets the end message without any
    // progress.
    if (m_nNext >= m_stocks.size()) {
        EndRun();
        return false;
    }
    // The index moves on first, so done counts this stock: with 3 stocks the first step reports 1
    // of 3.
    SelectionStock* pStock = m_stocks[m_nNext++];
    // A deque does not move its elements when it grows at the end, so the records already sent
    // keep their addresses.
    SelectionProgress& progress = m_progress.emplace_back();
    std::memset(&progress, 0, sizeof progress);
    progress.total = static_cast<int32_t>(m_stocks.size());
    progress.done = static_cast<int32_t>(m_nNext);
    if (m_check->Check(*m_pRequest, *pStock)) {
        SelectionHit& hit = m_hits.emplace_back();
        std::memset(&hit, 0, sizeof hit);
        hit.stock = &pStock->info;
        progress.hit = &hit;
        m_hitCodes.emplace_back(pStock->info.key.code, 6);
    }
    const HWND hDialog = m_hDialog;
    // The flag alone is not enough: if the dialog stops this run and starts another during the
    // send, m_bRunning is true again and only the number differs.
    const unsigned nRun = m_nRunId;
    ++m_nStepsSent;
    ::SendMessageA(hDialog, m_host.MessageId(HostMessage::CompileData), 4, reinterpret_cast<LPARAM>(&progress));
    // The dialog may have stopped the run while it handled the step.
    if (!m_bRunning || nRun != m_nRunId)
        return false;
    // After the last stock the run ends in the same step, so the end message follows without
    // another posted call.
    if (m_nNext >= m_stocks.size()) {
        EndRun();
        return false;
    }
    return true;
}

void CHostSelection::EndRun()
{
    if (!m_bRunning)
        return;
    // Cleared before the end message is sent, so a Stop that the dialog sends while handling it
    // finds no run and the message is not repeated. The request pointer is dropped before the send
    // as well.
    m_bRunning = false;
    m_pRequest = nullptr;
    m_stocks.clear();
    ::SendMessageA(m_hDialog, m_host.MessageId(HostMessage::CompileData), 5, 0);
}

LRESULT CHostSelection::Stop()
{
    ++m_nStops;
    // Must be read before EndRun drops the request. A running request with 2 range entries gives
    // 2.
    m_nRangeAtStop = m_bRunning && m_pRequest && m_pRequest->range ? static_cast<int>(m_pRequest->range->GetCount()) : -1;
    EndRun();
    return 0;
}

LRESULT CHostSelection::UpdateQuotes(LPARAM lParam)
{
    const auto* pRequest = reinterpret_cast<const CalcRequest*>(lParam);
    if (!pRequest || m_nUpdateAnswer == 0)
        return 0;
    const HWND hDialog = FindRequester(pRequest->range, m_host.MessageId(HostMessage::CompileData));
    if (!hDialog)
        return 0;
    // Static, so the owner's address stays valid after the return; each progress record lives only
    // during its own send.
    static CommDataOwner owner;
    owner.updateType = m_nUpdateType;
    owner.window = m_hUpdateOwner ? m_hUpdateOwner : hDialog;
    // With 4 steps the dialog sees done 1, 2, 3 and 4 of 4. With 0 steps nothing is sent, but the
    // answer is still returned.
    for (int i = 1; i <= m_nUpdateSteps; ++i) {
        CommDataRecord record;
        std::memset(&record, 0, sizeof record);
        record.kind = kCommDataUpdateProgress;
        record.total = m_nUpdateSteps;
        record.done = i;
        record.owner = &owner;
        ::SendMessageA(hDialog, m_host.MessageId(HostMessage::CommData), 0, reinterpret_cast<LPARAM>(&record));
    }
    return m_nUpdateAnswer;
}

LRESULT CHostSelection::AnswerBlockName(LPARAM lParam)
{
    auto* pDialog = reinterpret_cast<CWnd*>(lParam);
    if (!pDialog || m_blockName.empty())
        return 0;
    const HWND hDialog = pDialog->GetSafeHwnd();
    if (!hDialog)
        return 0;
    // The message carries the address of the local pointer, which is good only during the call.
    // The text it points to stays in m_names.
    m_names.push_back(m_blockName);
    const char* pszName = m_names.back().c_str();
    ::SendMessageA(hDialog, m_host.MessageId(HostMessage::CompileData), 2, reinterpret_cast<LPARAM>(&pszName));
    return 1;
}

std::shared_ptr<CHostSelection> InstallSelectionAnswers(CSampleHost& host)
{
    auto selection = std::make_shared<CHostSelection>(host);
    // The handlers keep this plain pointer and do not extend the object's life, so the returned
    // object must exist for as long as they can be called.
    CHostSelection* p = selection.get();
    host.AnswerCompileData(CDC_RUN_COND_SELECT, [p](LPARAM l) { return p->StartRun(l); });
    host.AnswerCompileData(CDC_STOP_SELECTION, [p](LPARAM) { return p->Stop(); });
    host.AnswerCompileData(CDC_UPDATE_QUOTES, [p](LPARAM l) { return p->UpdateQuotes(l); });
    host.AnswerCompileData(CDC_RESULT_TO_BLOCK, [p](LPARAM l) { return p->AnswerBlockName(l); });
    return selection;
}
