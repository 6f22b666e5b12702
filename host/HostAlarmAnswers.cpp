/*
 * Plays the host's part in the alarm exchange with the module. The handlers set in Install record
 * what the module sends, and RunPass checks the running tasks and reports hits back with
 * synchronous messages. The start request supplies the task array, which is read in place, and the
 * manager's window must be known before a pass does any work. The timer chain in ScheduleNextPass
 * ends in the same RunPass as a direct call. The answers about the current stock, keys and blocks
 * keep their own state, apart from that of the run.
 */
#include "host/HostAlarmAnswers.h"

#include <cstring>
#include <string>

#include "builtins/StockInfo.h"
#include "framework/win/Wnd.h"
#include "host/SampleHost.h"
#include "host/select/ConditionCheck.h"
#include "screening/AlarmData.h"

namespace {

// The window of a module window object (the framework's CWnd).
HWND WindowOf(LPARAM lParam)
{
    // Both 0 and -1 mean that no window object was passed, so neither may be read as a CWnd.
    return lParam && lParam != -1 ? reinterpret_cast<const CWnd*>(lParam)->GetSafeHwnd() : nullptr;
}

double AverageOfLast(const std::vector<double>& closes, size_t n)
{
    // With fewer than n closes the average covers what there is: closes 1, 2, 3 with n = 5 give
    // count 3 and 6 / 3 = 2. An empty list gives 0.
    const size_t count = closes.size() < n ? closes.size() : n;
    double sum = 0;
    for (size_t i = closes.size() - count; i < closes.size(); ++i)
        sum += closes[i];
    return count ? sum / static_cast<double>(count) : 0;
}

bool IsLetterOrDigit(WPARAM c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CHostAlarmRun::CHostAlarmRun(CSampleHost& host) : m_host(host)
{
    m_closes = [this](const CStockInfo& stock) { return DefaultCloses(stock); };
    m_check = [this](const CalcRequest& request, const CStockInfo& stock) { return DefaultCheck(request, stock); };
}

std::vector<double> CHostAlarmRun::DefaultCloses(const CStockInfo& stock) const
{
    // Six characters are copied; the seventh byte stays zero and ends the string.
    char code[7] = {};
    std::memcpy(code, stock.key.code, 6);
    CMarketStore& store = m_host.Market().Store();
    // A stored close of 12340 with unit 1000 becomes 12.34. A unit of zero or less falls back to
    // 1000, which also keeps the division valid.
    const int32_t unit = store.PriceUnit(code) > 0 ? store.PriceUnit(code) : 1000;
    std::vector<double> closes;
    for (const BarRecord& bar : m_host.Market().BarsOf(code))
        closes.push_back(static_cast<double>(bar.close) / unit);
    return closes;
}

bool CHostAlarmRun::DefaultCheck(const CalcRequest& request, const CStockInfo& stock) const
{
    char code[7] = {};
    std::memcpy(code, stock.key.code, 6);
    SelectionStock bars;
    bars.info = stock;
    bars.bars = m_host.Market().BarsOf(code);
    // An alarm of a combined condition holds no line condition.
    CalcRequest checked = request;
    // The flag goes into a copy, since the request belongs to the module's task. A request with a
    // line condition keeps its flags as they came.
    if (!checked.lineCondition && checked.unionCondition)
        checked.flags |= CALC_UNION_CONDITION;
    CMapFormulaLines lines(&m_host.ExprMap());
    CConditionCheck check(lines);
    return check.Check(checked, bars);
}

// The handlers capture this object, so it has to stay alive as long as the host may call them.
void CHostAlarmRun::Install()
{
    m_host.AnswerCompileData(CDC_ALARM_MAN_OPEN, [this](LPARAM lParam) -> LRESULT {
        m_hManager = WindowOf(lParam);
        return 1;
    });
    m_host.AnswerCompileData(CDC_START_ALARMS, [this](LPARAM lParam) -> LRESULT {
        m_pTasks = reinterpret_cast<const CPtrArray*>(lParam);
        m_bRunning = m_pTasks != nullptr;
        // One cleared flag per task, so a new start brings back the tasks taken out before.
        m_takenOut.assign(m_pTasks ? static_cast<size_t>(m_pTasks->GetSize()) : 0, false);
        ScheduleNextPass();
        return 1;
    });
    m_host.AnswerCompileData(CDC_STOP_ALARMS, [this](LPARAM) -> LRESULT {
        // Only the array is dropped. m_bRunning stays set, so the timer goes on and its passes
        // return 0 until a new start supplies tasks.
        m_pTasks = nullptr;
        return 1;
    });
    // Fetched before the handler is replaced, because requests with a key still have to reach it.
    CSampleHost::Handler lookUp = m_host.CompileDataHandler(CDC_END_ALARM_RUN);
    m_host.AnswerCompileData(CDC_END_ALARM_RUN, [this, lookUp](LPARAM lParam) -> LRESULT {
        if (lParam == 0) {
            m_pTasks = nullptr;
            m_bRunning = false;
            return 0;
        }
        return lookUp ? lookUp(lParam) : 0;
    });
    m_host.AnswerCompileData(CDC_GET_CURRENT_STOCK, [this](LPARAM lParam) { return OnCurrentStock(lParam); });
    m_host.AnswerCompileData(CDC_KEY_TO_HOST, [this](LPARAM lParam) { return OnKey(lParam); });
    m_host.AnswerCompileData(CDC_GET_BLOCK_NAMES, [this](LPARAM lParam) { return OnBlockNames(lParam); });
    m_host.AnswerCompileData(CDC_GET_BLOCK_COUNT, [this](LPARAM lParam) { return OnBlockCount(lParam); });
    m_host.AnswerCompileData(CDC_GET_BLOCK_STOCKS, [this](LPARAM lParam) { return OnBlockStocks(lParam); });
}

void CHostAlarmRun::SetPassInterval(UINT nMs)
{
    m_nPassMs = nMs;
    ScheduleNextPass();
}

void CHostAlarmRun::ScheduleNextPass()
{
    // The flag keeps a single chain: a start and an interval change both come here, but nothing
    // more is posted while a pass is waiting. A new interval therefore counts only after the
    // waiting pass.
    if (!m_nPassMs || m_bPassScheduled || !m_bRunning)
        return;
    m_bPassScheduled = true;
    m_host.Post(
        [this] {
            // Cleared first, otherwise the ScheduleNextPass below would return at once and the
            // chain would end after one pass.
            m_bPassScheduled = false;
            if (!m_bRunning || !m_nPassMs)
                return;
            RunPass();
            ScheduleNextPass();
        },
        m_nPassMs);
}

int CHostAlarmRun::RunPass()
{
    if (!m_pTasks || !m_hManager)
        return 0;
    const UINT nCompileData = m_host.MessageId(HostMessage::CompileData);
    int nHits = 0;
    // The manager may send a stop, an end or a new start while it handles a hit. Comparing the
    // member with this copy ends both loops before the dropped array or its tasks are read again.
    const CPtrArray* pTasks = m_pTasks;
    for (INT_PTR i = 0; m_pTasks == pTasks && i < pTasks->GetSize(); ++i) {
        auto* pTask = static_cast<CAlarmTask*>(pTasks->GetAt(i));
        if (!pTask || !pTask->m_nActive || (static_cast<size_t>(i) < m_takenOut.size() && m_takenOut[i]))
            continue;
        ++pTask->m_nCalcCount;
        const CalcRequest* pRequest = pTask->m_pRequest;
        for (INT_PTR s = 0; pRequest && m_pTasks == pTasks && s < pTask->m_stocks.GetSize(); ++s) {
            const auto* pStock = static_cast<const CStockInfo*>(pTask->m_stocks.GetAt(s));
            if (!pStock || !m_check(*pRequest, *pStock))
                continue;
            alignas(8) CAlarmHit hit;
            hit.m_nTime = m_nHitTime ? m_nHitTime : CurrentAlarmHitTime();
            hit.m_stock = pStock->key;
            hit.m_nConditionIndex = static_cast<int32_t>(i);
            hit.m_nFlags = ALARM_HIT_NEW;
            hit.m_nHostWord = 0x484F5354;
            const std::vector<double> closes = m_closes(*pStock);
            // With 7 closes the 5-day value uses the last five, while the 10- and 20-day values
            // both average all seven. Without closes m_values stays empty.
            if (!closes.empty())
                for (size_t n : {5, 10, 20})
                    hit.m_values.Add(AverageOfLast(closes, n));
            const LRESULT answer = ::SendMessageA(m_hManager, nCompileData, 0, reinterpret_cast<LPARAM>(&hit));
            m_answers.push_back(answer);
            ++nHits;
            // Without the bit, the flag bars the task from later passes and the break skips its
            // remaining stocks in this one.
            if (!(answer & ALARM_IN_RUN)) {
                if (static_cast<size_t>(i) < m_takenOut.size())
                    m_takenOut[i] = true;
                break;
            }
        }
    }
    return nHits;
}

LRESULT CHostAlarmRun::OnCurrentStock(LPARAM lParam)
{
    if (!m_pCurrent)
        return 0;
    if (HWND hDialog = WindowOf(lParam)) {
        CPtrArray stocks;
        stocks.Add(m_pCurrent);
        ::SendMessageA(hDialog, m_host.MessageId(HostMessage::CompileData), 0, reinterpret_cast<LPARAM>(&stocks));
    }
    return 1;
}

LRESULT CHostAlarmRun::OnKey(LPARAM lParam)
{
    const auto* pHandOver = reinterpret_cast<const KeyHandOver*>(lParam);
    if (!pHandOver)
        return 0;
    // Noted before the message is looked at, so HandStock reaches this dialog even when the key is
    // turned down.
    m_pKeyDialog = pHandOver->pDialog;
    const auto* pMsg = static_cast<const MSG*>(pHandOver->pMsg);
    if (!pMsg)
        return 0;
    // Tab, Enter and Esc stay with the dialog.
    if (pMsg->message == WM_CHAR)
        return IsLetterOrDigit(pMsg->wParam) ? 1 : 0;
    // WM_KEYDOWN carries virtual key codes, where letter keys have their upper-case values. The
    // lower-case range must stay out: 0x61 is 'a' in WM_CHAR but numpad 1 here, and 0x70 is F1.
    if (pMsg->message == WM_KEYDOWN)
        return (pMsg->wParam >= '0' && pMsg->wParam <= '9') || (pMsg->wParam >= 'A' && pMsg->wParam <= 'Z') ? 1 : 0;
    return 0;
}

LRESULT CHostAlarmRun::HandStock(const CStockInfo& stock)
{
    HWND hDialog = WindowOf(reinterpret_cast<LPARAM>(m_pKeyDialog));
    if (!hDialog)
        return 0;
    DragData data;
    data.kind = CDD_STOCK;
    data.SetPair(&stock.key);
    const UINT nDrag = m_host.MessageId(HostMessage::CompileDragData);
    return ::SendMessageA(hDialog, nDrag, CDD_STOCK, reinterpret_cast<LPARAM>(&data));
}

void CHostAlarmRun::AddBlock(const char* pszName, std::vector<CStockInfo*> stocks)
{
    // Both lists must grow together: dialogs receive m_blockNames and then ask for counts and
    // stocks by those names, which are looked up in m_blocks.
    m_blocks.push_back(Block{pszName, std::move(stocks)});
    m_blockNames.Add(CString(pszName));
}

LRESULT CHostAlarmRun::OnBlockNames(LPARAM lParam)
{
    if (HWND hDialog = WindowOf(lParam))
        ::SendMessageA(hDialog, m_host.MessageId(HostMessage::CompileData), 0,
                       reinterpret_cast<LPARAM>(&m_blockNames));
    return 1;
}

LRESULT CHostAlarmRun::OnBlockCount(LPARAM lParam) const
{
    const auto* pName = reinterpret_cast<const CString*>(lParam);
    if (!pName)
        return 0;
    for (const Block& b : m_blocks)
        if (b.name.Compare(*pName) == 0)
            return static_cast<LRESULT>(b.stocks.size());
    return 0;
}

LRESULT CHostAlarmRun::OnBlockStocks(LPARAM lParam) const
{
    auto* pQuery = reinterpret_cast<BlockStocksQuery*>(lParam);
    if (!pQuery || m_bFailBlockStocks)
        return 0;
    for (const Block& b : m_blocks) {
        if (b.name.Compare(pQuery->m_strBlockName) != 0)
            continue;
        // Entries left in the caller's query must not mix with the block's stocks. An unknown name
        // leaves the array as it was.
        pQuery->m_stocks.RemoveAll();
        for (CStockInfo* p : b.stocks)
            pQuery->m_stocks.Add(p);
        return 1;
    }
    return 0;
}
