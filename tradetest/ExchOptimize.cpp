/*
 * Runs a batch as a chain of engine runs, one per formula in m_runFormulas. StartBatch resets the
 * counters and calls RunNext, which loads formula, condition and stocks into the engine and starts
 * it. OnNotify hears how that run ended, keeps the best result and has the view post the next
 * start, which comes back through OnRunNextPosted. ExchBatchState tells a waiting start whether
 * the user has stopped the batch, and m_serial whether it belongs to this one. CExchStockList is
 * independent of the batch and keeps the rows of the test stock list.
 */
#include "tradetest/ExchOptimize.h"

#include <cmath>
#include <cstring>
#include <new>

#include "formula/Expression.h"
#include "shell/base/HostLink.h"
#include "tradetest/ExchPageRules.h"

int ExchBatchState = kBatchIdle;

const char* const kExchCriterionNames[kExchCriterionCount] = {"利润率", "年回报", "胜率", "交易数", "成功率"};

// With four formulas step is 25, so one finished and the second at 50 percent give 25 + 12.5 =
// 37.5, shown as 37.
int ExchBatchProgress(int finished, double step, int percent) noexcept
{
    // Written as a negated comparison so that a NaN step also gives 0.
    if (!(step > 0) || finished < 0)
        return 0;
    if (percent < 0)
        percent = 0;
    else if (percent > 100)
        percent = 100;
    const double v = finished * step + percent * step / 100.0;
    if (!(v > 0))
        return 0;
    return v >= 100.0 ? 100 : static_cast<int>(v);
}

CString ExchBestValueText(const CExchResult& best, int criterion)
{
    CString text;
    text.Format("%.02f", best.GetValue(criterion));
    return text;
}

void ExchUseFormulaCondition(CExchMoneyRule& rule, const CExpression* pFormula)
{
    if (!pFormula)
        return;
    const int type = pFormula->GetType();
    // The rule's present operator goes in as the selection, so a type without an operator of its
    // own gets the same value back.
    rule.m_buyCompare.m_nOperator = static_cast<BYTE>(ExchBuyOperatorForType(type, rule.m_buyCompare.m_nOperator));
    if (type == 4) {
        rule.m_buyLine = "ENTERLONG";
        rule.m_buyCompare.m_strValue1.Set(CString("EXITLONG"));
        rule.m_buyCompare.m_strValue2.Set(CString());
    }
}

// --- the batch ---

CExchOptimizeCalc::~CExchOptimizeCalc()
{
    // The worker must be gone before the stored results and the engine go.
    try {
        // An exception leaving a destructor would end the process, hence the catch-all around the
        // stop.
        StopCalc();
    } catch (...) {
    }
    POSITION pos = m_bestResults.GetStartPosition();
    while (pos) {
        CString name;
        void* p = nullptr;
        m_bestResults.GetNextAssoc(pos, name, p);
        // The map holds plain void pointers and RemoveAll frees none of them, so each copy is
        // deleted here through its real type.
        delete static_cast<CExchResult*>(p);
    }
    m_bestResults.RemoveAll();
}

void CExchOptimizeCalc::LoadFormulas(const CPtrArray& formulas)
{
    m_allFormulas.RemoveAll();
    // FindRow calls GetName on the entries without a null test, so nulls must stay out of
    // m_allFormulas.
    for (INT_PTR i = 0; i < formulas.GetSize(); ++i)
        if (formulas[i])
            m_allFormulas.Add(formulas[i]);
}

bool CExchOptimizeCalc::SetBatchPeriod(int32_t period, bool bUseStored, int32_t start, int32_t end)
{
    // The dates are checked before anything is written. 20240101 to 20240102 counts as 1 day;
    // equal, reversed or impossible dates give 0 or less and are refused.
    if (!bUseStored) {
        const int days = ExchDaysBetween(start, end);
        if (days <= 0)
            return false;
        ExchStartDate = start;
        ExchEndDate = end;
        m_moneyRule.m_days = days;
    }
    m_header.m_period = period;
    return true;
}

CExpression* CExchOptimizeCalc::GetCurrentFormula() const
{
    return m_current >= 0 && m_current < m_runFormulas.GetSize() ? static_cast<CExpression*>(m_runFormulas[m_current])
                                                                 : nullptr;
}

int CExchOptimizeCalc::StartBatch()
{
    // StopCalc is called only while a batch runs. A nonzero answer leaves before any counter
    // changes, so the running batch carries on undisturbed.
    if (ExchBatchState == kBatchRunning && StopCalc())
        return 1;
    ExchBatchState = kBatchRunning;
    // Starts already posted by an earlier batch carry the old number and are dropped in
    // OnRunNextPosted.
    ++m_serial;
    m_current = -1;
    m_progressTotal = 0;
    const INT_PTR n = m_runFormulas.GetSize();
    m_progressStep = 100.0 / static_cast<double>(n > 0 ? n : 1);
    if (m_view)
        m_view->SetProgress(0);
    // The answer is not passed on: if the first formula cannot start, RunNext has already arranged
    // for the next one.
    RunNext(-1);
    return 0;
}

int CExchOptimizeCalc::StopBatch()
{
    if (ExchBatchState != kBatchRunning)
        return 0;
    const int r = StopCalc();
    // The flag changes only after a successful stop; otherwise the batch still counts as running.
    if (r == 0)
        ExchBatchState = kBatchStopped;
    return r;
}

int CExchOptimizeCalc::RunNext(int index)
{
    const int count = static_cast<int>(m_runFormulas.GetSize());
    if (index == -1) {
        if (count == 0) {
            m_notify.Send(CDC_OPT_BATCH_DONE, 0);
            return 0;
        }
        m_notify.Send(CDC_OPT_BATCH_START, 0);
    } else if (index + 1 >= count) {
        m_notify.Send(CDC_OPT_BATCH_DONE, 0);
        return 0;
    }
    // A start posted before the user's stop still has the current serial and arrives here. The
    // flag ends the chain, and is put back to idle before the abort is announced.
    if (ExchBatchState != kBatchRunning) {
        ExchBatchState = kBatchIdle;
        m_notify.Send(CDC_OPT_ABORTED, 0);
        return 0;
    }
    // Set before StartCalc, because the handling of the run's notifications finds its formula and
    // progress through m_current.
    m_current = index + 1;
    CExpression* f = static_cast<CExpression*>(m_runFormulas[m_current]);
    SetFormula(f);
    InitParamSet(f, 1);
    ExchUseFormulaCondition(m_moneyRule, f);
    // The fixed stock is added to a copy; added to m_stocks itself, it would pile up once per
    // formula.
    CPtrArray list;
    list.Copy(m_stocks);
    if (m_fixedStock)
        list.Add(m_fixedStock);
    SetStockList(list);
    const int r = StartCalc();
    if (r != 0) {
        // A formula whose run could not start counts as a failed run: its
        // row stays without values and the batch goes on.
        ClearData();
        AdvanceProgress(ExchBatchProgress(m_current + 1, m_progressStep, 0));
        PostNext();
    }
    return r;
}

void CExchOptimizeCalc::OnRunNextPosted(int index, int serial)
{
    if (serial != m_serial)
        return;
    RunNext(index);
}

void CExchOptimizeCalc::AdvanceProgress(int value)
{
    // Within a batch the bar never moves back, even if a smaller value arrives late; StartBatch
    // resets the total.
    if (value > m_progressTotal)
        m_progressTotal = value;
    if (m_view)
        m_view->SetProgress(m_progressTotal);
}

void CExchOptimizeCalc::PostNext()
{
    // The view is what carries the batch forward: without one, nothing is posted and no further
    // formula starts.
    if (m_view)
        m_view->PostRunNext(m_current, m_serial);
}

LRESULT CExchOptimizeCalc::OnNotify(WPARAM code, LPARAM value)
{
    try {
        switch (code) {
        case CDC_EXCH_PROGRESS:
            AdvanceProgress(ExchBatchProgress(m_current < 0 ? 0 : m_current, m_progressStep, static_cast<int>(value)));
            break;
        case CDC_EXCH_FAILED:
            ClearData();
            AdvanceProgress(ExchBatchProgress(m_current + 1, m_progressStep, 0));
            PostNext();
            break;
        case CDC_EXCH_DONE: {
            CExpression* f = GetCurrentFormula();
            // The result is copied before ClearData drops the run's data, and the row is shown
            // only afterwards because it displays the stored copy.
            StoreBest(f, GetBestResult(m_criterion));
            ClearData();
            const int row = FindRow(f);
            if (m_view && row >= 0)
                m_view->ShowRow(f, row);
            AdvanceProgress(ExchBatchProgress(m_current + 1, m_progressStep, 0));
            PostNext();
            break;
        }
        case CDC_OPT_ABORTED:
            ClearData();
            break;
        default:
            break;
        }
    } catch (CException* e) {
        // This exception type is caught by pointer, so the handler has to release it.
        e->Delete();
        ExchReportException(__LINE__, "CExchOptimizeCalc::OnNotify ");
    } catch (...) {
        ExchReportException(__LINE__, "CExchOptimizeCalc::OnNotify ");
    }
    return 0;
}

void CExchOptimizeCalc::UseDefaultStrategy()
{
    if (!m_fixedStock) {
        if (m_stocks.GetSize() > 0)
            m_fixedStock = m_stocks[0];
        else if (ExchHostExists())
            m_fixedStock = reinterpret_cast<void*>(ExchHostRequest(CDC_GET_DEFAULT_TEST_STOCKS, 0));
    }
    m_stocks.RemoveAll();
}

// The same object wins over an equal name, so rows whose names differ only in case are still told
// apart. The name search covers a formula held as another object.
int CExchOptimizeCalc::FindRow(CExpression* pFormula) const
{
    if (!pFormula)
        return -1;
    for (INT_PTR i = 0; i < m_allFormulas.GetSize(); ++i)
        if (m_allFormulas[i] == pFormula)
            return static_cast<int>(i);
    const CString name = pFormula->GetName();
    for (INT_PTR i = 0; i < m_allFormulas.GetSize(); ++i)
        if (name.CompareNoCase(static_cast<CExpression*>(m_allFormulas[i])->GetName()) == 0)
            return static_cast<int>(i);
    return -1;
}

// The first result stored under a name stays; a later run of the same formula changes nothing and
// returns 0, as does a failed allocation.
int CExchOptimizeCalc::StoreBest(CExpression* pFormula, const CExchResult* pResult)
{
    if (!pFormula || !pResult || GetStoredBest(pFormula))
        return 0;
    CExchResult* copy = new (std::nothrow) CExchResult;
    if (!copy)
        return 0;
    try {
        copy->Copy(*pResult);
        copy->m_stats.Copy(pResult->m_stats);
        copy->m_stocks.Copy(pResult->m_stocks);
        m_bestResults.SetAt(pFormula->GetName(), copy);
    } catch (...) {
        // Until SetAt succeeds the map does not own the copy, so it is freed here before the
        // exception goes on.
        delete copy;
        throw;
    }
    return 1;
}

CExchResult* CExchOptimizeCalc::GetStoredBest(CExpression* pFormula) const
{
    void* p = nullptr;
    if (!pFormula || !m_bestResults.Lookup(pFormula->GetName(), p))
        return nullptr;
    return static_cast<CExchResult*>(p);
}

// --- the test stock list ---

namespace {

// A text field of a host record, up to its first zero byte.
CString RecordText(const void* pRecord, int offset, int size)
{
    if (!pRecord)
        return CString();
    const char* p = static_cast<const char*>(pRecord) + offset;
    // The search stops at the field's width, so a code filling all 6 bytes without a zero is taken
    // whole and the next field is not read.
    const void* end = std::memchr(p, 0, static_cast<size_t>(size));
    return CString(p, end ? static_cast<int>(static_cast<const char*>(end) - p) : size);
}

}  // namespace

CString ExchStockCode(const void* pStock) { return RecordText(pStock, 6, 6); }

CString ExchStockName(const void* pStock) { return RecordText(pStock, 12, 16); }

void CExchStockList::Set(void* pFixed, const CPtrArray& stocks)
{
    // Null entries are left out, but duplicates are not looked for here; only Add compares codes.
    m_fixed = pFixed;
    m_stocks.RemoveAll();
    for (INT_PTR i = 0; i < stocks.GetSize(); ++i)
        if (stocks[i])
            m_stocks.Add(stocks[i]);
}

void CExchStockList::Get(CPtrArray& out) const { out.Copy(m_stocks); }

int CExchStockList::GetRowCount() const { return static_cast<int>(m_stocks.GetSize()) + (m_fixed ? 1 : 0); }

void* CExchStockList::GetRowStock(int row) const
{
    if (m_fixed) {
        if (row == 0)
            return m_fixed;
        // Below a fixed stock the rows are shifted by one: row 1 is m_stocks[0].
        --row;
    }
    return row >= 0 && row < m_stocks.GetSize() ? m_stocks[row] : nullptr;
}

CExchStockList::AddResult CExchStockList::Add(void* pStock)
{
    if (!pStock)
        return kNoStock;
    const CString code = ExchStockCode(pStock);
    if (m_fixed && ExchStockCode(m_fixed) == code)
        return kDuplicate;
    for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i)
        if (ExchStockCode(m_stocks[i]) == code)
            return kDuplicate;
    m_stocks.Add(pStock);
    return kAdded;
}

CExchStockList::RemoveResult CExchStockList::RemoveRow(int row)
{
    // GetRowCount includes the fixed row, so after the shift below the index is still within
    // m_stocks.
    if (row < 0 || row >= GetRowCount())
        return kNoSelection;
    if (m_fixed) {
        if (row == 0)
            return kFixedRow;
        --row;
    }
    m_stocks.RemoveAt(row);
    return kRemoved;
}
