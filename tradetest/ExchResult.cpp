/*
 * Holds the outcome of a test run and condenses it into statistics. Each stock's record owns its
 * trades; MakeStockBlock walks them in order and derives one block of figures, Add hands that
 * block to the statistics, and Finish then folds the blocks into the summary. The figures depend
 * on the global capital, fee rate, dates and forced-close switch, so these must still have the
 * run's values when a block is made. A result also keeps the parameter values it was run with,
 * which can be read from a formula and written back. The field table at the end gives generic
 * access to a block's members.
 */
#include "tradetest/ExchResult.h"

#include <cmath>
#include <cstring>
#include <new>

#include "formula/Expression.h"
#include "formula/Values.h"

namespace {

// A divisor of 0 counts as 1.
double Per(double value, double divisor) { return value / (divisor == 0.0 ? 1.0 : divisor); }

}  // namespace

// --- trades and keys ---

CString CExchTrade::GetTypeText() const
{
    // The target-period and the forced close share one text, so the type cannot be recovered from
    // it.
    switch (m_type) {
    case kTradeBuy: return CString("买入");
    case kTradeTarget:
    case kTradeForced: return CString("平仓");
    case kTradeFormula: return CString("卖出");
    case kTradeStopLoss: return CString("止损");
    case kTradeTakeProfit: return CString("止赢");
    case kTradeFallBack: return CString("回落");
    case kTradeSideways: return CString("横盘");
    default: return CString("其它");
    }
}

CString CExchKey::GetCode() const
{
    // The code may fill its six bytes without a terminator, so its length is counted up to that
    // limit instead of relying on a closing 0.
    int n = 0;
    while (n < 6 && m_code[n])
        ++n;
    return CString(m_code, n);
}

bool CExchKey::SameCode(const void* pKey) const noexcept
{
    // The code starts two bytes into a key. Those two bytes are left out of the comparison, so
    // equal codes match even if they differ there. A null key matches nothing.
    return pKey && std::memcmp(m_code, static_cast<const char*>(pKey) + 2, sizeof(m_code)) == 0;
}

// --- stock records ---

CExchStockResult::CExchStockResult(const void* pKey, LPCSTR name, double cash)
    : m_name(name), m_shares(0), m_cash(cash), m_firstPrice(0), m_lastPrice(0), m_bars(0), m_signals(0),
      m_successes(0), m_win5(0), m_win10(0), m_win20(0), m_winTarget(0), m_cost(0), m_signalEvents(0),
      m_maxFloatGain(0), m_maxFloatLoss(0)
{
    // Cleared first, so that a record made without a key has an empty code instead of random
    // bytes. A key passed in must be readable for the full size of m_code.
    std::memset(&m_code, 0, sizeof(m_code));
    if (pKey)
        std::memcpy(&m_code, pKey, sizeof(m_code));
}

CExchStockResult::~CExchStockResult() { ClearTrades(); }

CExchTrade* CExchStockResult::AddTrade()
{
    CExchTrade* pTrade = new CExchTrade;
    // Every field starts at 0, so the caller fills in just what applies. This relies on CExchTrade
    // being plain data.
    std::memset(pTrade, 0, sizeof(*pTrade));
    // The record owns the trade once the array holds it. If adding throws, nobody else would free
    // it, so it is deleted here. The returned pointer stays the record's and is valid until its
    // trades are cleared.
    try {
        m_trades.Add(pTrade);
    } catch (...) {
        delete pTrade;
        throw;
    }
    return pTrade;
}

CExchTrade* CExchStockResult::GetTrade(int i) const noexcept
{
    return i >= 0 && i < GetTradeCount() ? static_cast<CExchTrade*>(m_trades[i]) : nullptr;
}

void CExchStockResult::ClearTrades() noexcept
{
    // The array holds bare pointers, so the trades are deleted before the pointers are dropped.
    // Trades handed out earlier must not be used afterwards.
    for (INT_PTR i = 0; i < m_trades.GetSize(); ++i)
        delete static_cast<CExchTrade*>(m_trades[i]);
    m_trades.RemoveAll();
}

void CExchStockResult::Copy(const CExchStockResult& src)
{
    // Copying onto itself would delete the source's trades before they are read.
    if (&src == this)
        return;
    m_code = src.m_code;
    m_name = src.m_name;
    m_shares = src.m_shares;
    m_cash = src.m_cash;
    ClearTrades();
    // Trades are duplicated, not shared, because both records delete their own. If an allocation
    // throws here, the target is left with part of the trades and the old values of the fields
    // below.
    for (int i = 0; i < src.GetTradeCount(); ++i)
        *AddTrade() = *src.GetTrade(i);
    m_firstPrice = src.m_firstPrice;
    m_lastPrice = src.m_lastPrice;
    m_bars = src.m_bars;
    m_signals = src.m_signals;
    m_successes = src.m_successes;
    m_win5 = src.m_win5;
    m_win10 = src.m_win10;
    m_win20 = src.m_win20;
    m_winTarget = src.m_winTarget;
    m_cost = src.m_cost;
    m_signalEvents = src.m_signalEvents;
    m_maxFloatGain = src.m_maxFloatGain;
    m_maxFloatLoss = src.m_maxFloatLoss;
}

CExchStockResult* CExchResultArray::Find(const void* pKey) const noexcept
{
    // Linear search; the first record with the code wins, and null entries are passed over.
    // Matching goes through SameCode, so the key's leading two bytes play no part.
    for (int i = 0; i < GetCount(); ++i) {
        CExchStockResult* p = GetAt(i);
        if (p && p->m_code.SameCode(pKey))
            return p;
    }
    return nullptr;
}

CExchStockResult* CExchResultArray::GetAt(int i) const noexcept
{
    return i >= 0 && i < GetCount() ? static_cast<CExchStockResult*>(m_records[i]) : nullptr;
}

void CExchResultArray::Copy(const CExchResultArray& src)
{
    if (&src == this)
        return;
    // The old records are deleted first, so pointers into this array become invalid. Null entries
    // of the source are dropped, which shifts the positions of the later ones.
    Clear();
    for (int i = 0; i < src.GetCount(); ++i) {
        const CExchStockResult* s = src.GetAt(i);
        if (!s)
            continue;
        CExchStockResult* p = new CExchStockResult(&s->m_code, s->m_name, s->m_cash);
        // Until Add succeeds the new record belongs to this function and is deleted if copying its
        // trades or adding it throws.
        try {
            p->Copy(*s);
            Add(p);
        } catch (...) {
            delete p;
            throw;
        }
    }
}

void CExchResultArray::Clear() noexcept
{
    // The array owns its records, and deleting a record also deletes its trades.
    for (INT_PTR i = 0; i < m_records.GetSize(); ++i)
        delete static_cast<CExchStockResult*>(m_records[i]);
    m_records.RemoveAll();
}

// --- statistics ---

void CExchStatBlock::Clear() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

double CExchStatBlock::GetCriterion(int criterion) const noexcept
{
    // 0 is not handled here: CExchResult::GetValue answers it with the result's id. A code without
    // its own case, 1 included, gives the net profit rate.
    switch (criterion) {
    case 2: return m_annualReturn;
    case 3: return m_winRate;
    case 4: return m_trades;
    case 5: return m_signalSuccessRate;
    default: return m_netProfitRate;
    }
}

CExchStatistics::CExchStatistics() noexcept { m_summary.Clear(); }

void CExchStatistics::Clear() noexcept
{
    // The statistics own their blocks, so a block passed to Add must not be deleted by the caller.
    for (INT_PTR i = 0; i < m_blocks.GetSize(); ++i)
        delete static_cast<CExchStatBlock*>(m_blocks[i]);
    m_blocks.RemoveAll();
    m_summary.Clear();
}

CExchStatBlock* CExchStatistics::GetBlock(int i) const noexcept
{
    return i >= 0 && i < GetBlockCount() ? static_cast<CExchStatBlock*>(m_blocks[i]) : nullptr;
}

void CExchStatistics::Copy(const CExchStatistics& src)
{
    if (&src == this)
        return;
    // The blocks are duplicated one by one so that each side can delete its own; the summary is a
    // plain member and is simply assigned.
    Clear();
    m_summary = src.m_summary;
    for (int i = 0; i < src.GetBlockCount(); ++i) {
        CExchStatBlock* p = new CExchStatBlock(*src.GetBlock(i));
        try {
            m_blocks.Add(p);
        } catch (...) {
            delete p;
            throw;
        }
    }
}

void CExchStatistics::Add(CExchStatBlock* pBlock)
{
    // Takes over the block and ignores null. The summary does not follow until Finish is called.
    if (pBlock)
        m_blocks.Add(pBlock);
}

CExchStatBlock* CExchStatistics::MakeStockBlock(const CExchStockResult& r)
{
    // The new block belongs to the caller until it is passed to Add.
    CExchStatBlock* b = new CExchStatBlock;
    b->Clear();
    // Three running sums of money paid for buys: open since the last counted close, counted over
    // the buys that enter the mean position, and unclosed for what an uncounted forced close has
    // to take back.
    double open = 0, counted = 0, unclosed = 0;
    double holdingSum = 0, winHolding = 0, lossHolding = 0, sizeSum = 0;
    int run = 0;
    int runKind = 0;  // 1 wins, -1 losses, 0 none yet
    // Records the finished run if it is the longest of its kind. It is called when the kind
    // changes and once more after the loop, as a run that lasts to the final trade would otherwise
    // be lost.
    auto closeRun = [&] {
        if (runKind > 0 && run > b->m_mostWinsInRow)
            b->m_mostWinsInRow = run;
        if (runKind < 0 && run > b->m_mostLossesInRow)
            b->m_mostLossesInRow = run;
    };
    for (int i = 0; i < r.GetTradeCount(); ++i) {
        const CExchTrade* t = r.GetTrade(i);
        if (!t)
            continue;
        // Turnover and fees take in buys and closes alike, before the branches below. With a rate
        // of 0.002, buying and selling 1000 shares at 10 gives a turnover of 20000 and fees of 40.
        const double amount = t->m_volume * t->m_price;
        b->m_turnover += amount;
        b->m_fees += ExchFeeRate * amount;
        if (t->IsBuy()) {
            open += amount;
            counted += amount;
            unclosed += amount;
            continue;
        }
        // With forced closes switched off, the position still open at this point counts neither as
        // a trade nor in the mean position: its buys are taken back out of counted. Its amount
        // stays in turnover and fees, which were added above.
        if (t->m_type == kTradeForced && ExchCountForcedClose == 0) {
            counted -= unclosed;
            unclosed = 0;
            continue;
        }
        // Until the loop ends this field holds money, not percent: the most paid for buys before
        // one close. Buys of 10000 and 5000 followed by a sale give 15000.
        if (open > b->m_largestPosition)
            b->m_largestPosition = open;
        open = 0;
        unclosed = 0;
        sizeSum += t->m_volume;
        if (t->m_volume > b->m_largestHoldingSize)
            b->m_largestHoldingSize = t->m_volume;
        // A trade that ends at exactly 0 counts as a loss.
        const int kind = t->m_profit > 0 ? 1 : -1;
        if (kind > 0) {
            b->m_totalGain += t->m_profit;
            // The first win is taken as it is, as the counter goes up only afterwards; the loss
            // branch does the same, so a first loss of 0 is recorded too.
            if (b->m_wins == 0 || t->m_profit > b->m_largestGain)
                b->m_largestGain = t->m_profit;
            ++b->m_wins;
            winHolding += t->m_heldBars;
        } else {
            // Profits of losing trades are 0 or negative, so the total and the largest loss are
            // negative amounts; the net profit below is therefore a sum.
            b->m_totalLoss += t->m_profit;
            if (b->m_losses == 0 || t->m_profit < b->m_largestLoss)
                b->m_largestLoss = t->m_profit;
            ++b->m_losses;
            lossHolding += t->m_heldBars;
        }
        ++b->m_trades;
        holdingSum += t->m_heldBars;
        if (kind == runKind) {
            ++run;
        } else {
            closeRun();
            runKind = kind;
            run = 1;
        }
    }
    // Closes the run still open when the trades end: with win, win, loss the single loss is
    // recorded here. Without trades the kind is 0 and nothing changes.
    closeRun();

    const double capital = ExchInitialCapital == 0.0 ? 1.0 : ExchInitialCapital;
    // 250 bars count as a year, whatever the bar period; 125 bars give 0.5 and so double the
    // yearly figures. No bars would give a divisor of 0, which becomes 1.
    float years = static_cast<float>(r.m_bars * 0.004);
    if (std::fabs(years) < 0.001f)
        years = 1.0f;
    const double y = years;
    // Kept aside because the field is turned into a percentage of the capital two lines below,
    // while the effective investment needs the amount.
    const double largestPaid = b->m_largestPosition;
    // Average money per trade as a percentage of the capital: 30000 paid in 2 trades with a
    // capital of 100000 gives 15.
    b->m_meanPosition = counted / capital / (b->m_trades ? b->m_trades : 1) * 100.0;
    b->m_largestPosition = largestPaid / capital * 100.0;
    b->m_meanHoldingSize = Per(sizeSum, b->m_trades);
    // The largest amount tied up before one close plus the fee on it: 15000 at a rate of 0.002
    // gives 15030. The net profit rate is measured against this, not against the initial capital.
    b->m_effectiveInvestment = (1.0 + ExchFeeRate) * largestPaid;
    const double effective = b->m_effectiveInvestment == 0.0 ? 1.0 : b->m_effectiveInvestment;
    b->m_barsTested = r.m_bars;
    b->m_startDate = ExchStartDate;
    b->m_endDate = ExchEndDate;
    b->m_code = r.m_code;
    b->m_netProfit = b->m_totalGain + b->m_totalLoss;
    b->m_netProfitRate = b->m_netProfit / effective * 100.0;
    b->m_meanHolding = Per(holdingSum, b->m_trades);
    b->m_meanHoldingWins = Per(winHolding, b->m_wins);
    b->m_meanHoldingLosses = Per(lossHolding, b->m_losses);
    b->m_tradesPerYear = b->m_trades / y;
    b->m_winRate = Per(b->m_wins * 100.0, b->m_trades);
    b->m_totalInvestment = ExchInitialCapital;
    // Simple division by the years, without compounding: 30% over 2 years gives 15%.
    b->m_annualReturn = b->m_netProfitRate / y;
    // Measured by the cash left at the end instead of the summed trade profits, but against the
    // same effective investment.
    b->m_annualEffectiveReturn = (r.m_cash - ExchInitialCapital) * 100.0 / (y * effective);
    const double first = r.m_firstPrice == 0.0 ? 1.0 : r.m_firstPrice;
    // Buying at the first price and holding to the last: 10 to 12 gives 20%. A first price of 0
    // divides by 1.
    b->m_holdReturn = (r.m_lastPrice - r.m_firstPrice) / first * 100.0;
    b->m_holdAnnualReturn = b->m_holdReturn / y;
    b->m_maxFloatGain = r.m_maxFloatGain;
    b->m_maxFloatLoss = r.m_maxFloatLoss;
    b->m_signals = r.m_signals;
    // These rates are shares of the signals, not of the trades, so signals that led to no trade
    // count too. Without signals the divisor is 1.
    b->m_signalSuccessRate = Per(r.m_successes * 100.0, r.m_signals);
    b->m_win5Rate = Per(r.m_win5 * 100.0, r.m_signals);
    b->m_win10Rate = Per(r.m_win10 * 100.0, r.m_signals);
    b->m_win20Rate = Per(r.m_win20 * 100.0, r.m_signals);
    b->m_winTargetRate = Per(r.m_winTarget * 100.0, r.m_signals);
    return b;
}

int CExchStatistics::Finish(int singleStock)
{
    CExchStatBlock& s = m_summary;
    // Starting from zero makes the call repeatable: after further blocks are added, another call
    // rebuilds the summary instead of adding to the old one.
    s.Clear();
    for (int i = 0; i < GetBlockCount(); ++i) {
        const CExchStatBlock& b = *GetBlock(i);
        ++s.m_stockCount;
        s.m_netProfit += b.m_netProfit;
        s.m_netProfitRate += b.m_netProfitRate;
        s.m_totalGain += b.m_totalGain;
        s.m_totalLoss += b.m_totalLoss;
        s.m_trades += b.m_trades;
        s.m_tradesPerYear += b.m_tradesPerYear;
        s.m_wins += b.m_wins;
        s.m_losses += b.m_losses;
        s.m_meanHolding += b.m_meanHolding;
        s.m_meanHoldingWins += b.m_meanHoldingWins;
        s.m_meanHoldingLosses += b.m_meanHoldingLosses;
        s.m_totalInvestment += b.m_totalInvestment;
        s.m_effectiveInvestment += b.m_effectiveInvestment;
        s.m_annualReturn += b.m_annualReturn;
        s.m_annualEffectiveReturn += b.m_annualEffectiveReturn;
        s.m_holdReturn += b.m_holdReturn;
        s.m_holdAnnualReturn += b.m_holdAnnualReturn;
        s.m_turnover += b.m_turnover;
        s.m_fees += b.m_fees;
        s.m_barsTested += b.m_barsTested;
        s.m_meanPosition += b.m_meanPosition;
        s.m_meanHoldingSize += b.m_meanHoldingSize;
        s.m_signalSuccessRate += b.m_signalSuccessRate;
        s.m_signals += b.m_signals;
        s.m_win5Rate += b.m_win5Rate;
        s.m_win10Rate += b.m_win10Rate;
        s.m_win20Rate += b.m_win20Rate;
        s.m_winTargetRate += b.m_winTargetRate;
        // Weighted by the number of trades and divided by their total after the loop: 50% of 10
        // trades and 100% of 2 give (500 + 200) / 12 = 58.33%, where a plain mean would give 75%.
        s.m_winRate += b.m_winRate * b.m_trades;
        // The extremes start from the cleared 0, so a gain cannot end below 0 nor a loss above it.
        auto maxOf = [](auto& a, auto v) { if (v > a) a = v; };
        auto minOf = [](auto& a, auto v) { if (v < a) a = v; };
        maxOf(s.m_largestGain, b.m_largestGain);
        maxOf(s.m_mostWinsInRow, b.m_mostWinsInRow);
        maxOf(s.m_mostLossesInRow, b.m_mostLossesInRow);
        maxOf(s.m_maxFloatGain, b.m_maxFloatGain);
        maxOf(s.m_largestPosition, b.m_largestPosition);
        maxOf(s.m_largestHoldingSize, b.m_largestHoldingSize);
        minOf(s.m_largestLoss, b.m_largestLoss);
        minOf(s.m_maxFloatLoss, b.m_maxFloatLoss);
        // 0 stands for no date yet. The first block's dates are taken over, as otherwise the
        // smaller-of rule would keep the start at 0.
        if (s.m_startDate == 0) {
            s.m_startDate = b.m_startDate;
            s.m_endDate = b.m_endDate;
        } else {
            minOf(s.m_startDate, b.m_startDate);
            maxOf(s.m_endDate, b.m_endDate);
        }
    }
    // At least 1, so that statistics without blocks can still be finished; their figures stay 0.
    const int k = s.m_stockCount > 0 ? s.m_stockCount : 1;
    // A single-stock run keeps the sum over the blocks, otherwise the mean per block is shown. The
    // total investment stays a sum in both cases.
    if (!singleStock)
        s.m_effectiveInvestment = Per(s.m_effectiveInvestment, GetBlockCount());
    s.m_winRate = Per(s.m_winRate, s.m_trades);
    // Rates and means become plain averages over the stocks, whatever their number of trades.
    // Money amounts and counts, and also the trades per year, stay sums.
    for (double* p : {&s.m_netProfitRate, &s.m_meanHolding, &s.m_meanHoldingWins, &s.m_meanHoldingLosses,
                      &s.m_annualReturn, &s.m_annualEffectiveReturn, &s.m_holdReturn, &s.m_holdAnnualReturn,
                      &s.m_meanPosition, &s.m_meanHoldingSize, &s.m_signalSuccessRate, &s.m_win5Rate, &s.m_win10Rate,
                      &s.m_win20Rate, &s.m_winTargetRate})
        *p /= k;
    // Integer division drops the remainder: 501 bars over 2 stocks give 250.
    s.m_barsTested /= k;
    // The report tells a summary from a stock's record by this zero behind the count.
    s.m_summaryZero = 0;
    return 1;
}

// --- results ---

CExchResult::CExchResult() noexcept
{
    m_id = 0;
    m_user = nullptr;
    m_valueCount = 0;
    m_values = nullptr;
}

CExchResult::~CExchResult() { delete[] m_values; }

int CExchResult::AllocValues(int n)
{
    // The old values go first, so any return of 0 leaves the result without values instead of with
    // outdated ones.
    delete[] m_values;
    m_values = nullptr;
    m_valueCount = 0;
    if (n <= 0)
        return 0;
    // The parentheses set the values to 0, and nothrow turns a failed allocation into a return of
    // 0. No parameters also gives 0, so callers cannot tell the two apart.
    m_values = new (std::nothrow) double[n]();
    if (!m_values)
        return 0;
    m_valueCount = n;
    return 1;
}

void CExchResult::Copy(const CExchResult& src)
{
    if (&src == this)
        return;
    m_id = src.m_id;
    // Just the pointer is copied, so both results then refer to the same object.
    m_user = src.m_user;
    // The values get an array of their own, since each result deletes its array. A source without
    // values leaves this one empty.
    if (AllocValues(src.m_valueCount) && src.m_values)
        std::memcpy(m_values, src.m_values, sizeof(double) * static_cast<size_t>(m_valueCount));
}

int CExchResult::ReadFromFormula(CExpression* pFormula)
{
    CExprNameMap* pMap = pFormula ? pFormula->GetParamMap() : nullptr;
    // Values are kept by the map's order, not by name; WriteToFormula relies on the same order to
    // put them back. A missing formula or map counts as no parameters, and the answer is then 0.
    const int n = pMap ? static_cast<int>(pMap->GetOrderCount()) : 0;
    if (!AllocValues(n))
        return 0;
    for (int i = 0; i < n; ++i) {
        CObject* p = pMap->GetOrderAt(i);
        // An empty place is stored as 0 so that the later values keep their positions.
        m_values[i] = p ? static_cast<CValue*>(p)->GetValue(nullptr) : 0.0;
    }
    return 1;
}

int CExchResult::WriteToFormula(CExpression* pFormula) const
{
    CExprNameMap* pMap = pFormula ? pFormula->GetParamMap() : nullptr;
    // The number must match exactly, because a value is tied to its parameter by position alone.
    // On a mismatch the formula is left untouched.
    if (!pMap || !m_values || pMap->GetOrderCount() != m_valueCount)
        return 0;
    // Null places are skipped without shifting the rest. The cast is unchecked, so the formula's
    // parameters must be numeric values.
    for (int i = 0; i < m_valueCount; ++i)
        if (CObject* p = pMap->GetOrderAt(i))
            static_cast<CNumericValue*>(p)->SetValue(m_values[i]);
    return 1;
}

CString CExchResult::GetParamText() const
{
    // A result without parameters has no array, as AllocValues does not keep an empty one.
    // Otherwise the values are joined in order as "(a,b,c)".
    if (!m_values)
        return CString("无参数");
    CString text("(");
    for (int i = 0; i < m_valueCount; ++i) {
        if (i)
            text += ",";
        text += FormatExchValue(m_values[i]);
    }
    text += ")";
    return text;
}

double CExchResult::GetValue(int criterion) const noexcept
{
    // 0 answers with the id, so results can be compared by it in the same way as by a figure;
    // other codes read the summary, which has to be finished first.
    return criterion == 0 ? m_id : m_stats.m_summary.GetCriterion(criterion);
}

// --- field table ---

#define FIELD(name, member, isInt) {name, static_cast<int>(offsetof(CExchStatBlock, member)), isInt}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// An entry names a member, its offset and whether it is a 32-bit integer. The flag must agree with
// the member's type, as GetExchStatField picks the read width from it; a wrong one yields a
// meaningless number without an error. Change it together with the type in CExchStatBlock.
const ExchStatField kExchStatFields[] = {
    FIELD("stocks", m_stockCount, true),
    FIELD("net_profit", m_netProfit, false),
    FIELD("net_profit_rate", m_netProfitRate, false),
    FIELD("total_gain", m_totalGain, false),
    FIELD("total_loss", m_totalLoss, false),
    FIELD("trades", m_trades, true),
    FIELD("win_rate", m_winRate, false),
    FIELD("trades_per_year", m_tradesPerYear, false),
    FIELD("wins", m_wins, true),
    FIELD("losses", m_losses, true),
    FIELD("largest_gain", m_largestGain, false),
    FIELD("largest_loss", m_largestLoss, false),
    FIELD("most_wins_in_a_row", m_mostWinsInRow, true),
    FIELD("most_losses_in_a_row", m_mostLossesInRow, true),
    FIELD("mean_holding", m_meanHolding, false),
    FIELD("mean_holding_of_wins", m_meanHoldingWins, false),
    FIELD("mean_holding_of_losses", m_meanHoldingLosses, false),
    FIELD("largest_floating_gain", m_maxFloatGain, false),
    FIELD("largest_floating_loss", m_maxFloatLoss, false),
    FIELD("total_investment", m_totalInvestment, false),
    FIELD("effective_investment", m_effectiveInvestment, false),
    FIELD("annual_return", m_annualReturn, false),
    FIELD("annual_effective_return", m_annualEffectiveReturn, false),
    FIELD("buy_and_hold_return", m_holdReturn, false),
    FIELD("buy_and_hold_annual_return", m_holdAnnualReturn, false),
    FIELD("turnover", m_turnover, false),
    FIELD("fees", m_fees, false),
    FIELD("start_date", m_startDate, true),
    FIELD("end_date", m_endDate, true),
    FIELD("bars_tested", m_barsTested, true),
    FIELD("mean_position", m_meanPosition, false),
    FIELD("largest_position", m_largestPosition, false),
    FIELD("mean_holding_size", m_meanHoldingSize, false),
    FIELD("largest_holding_size", m_largestHoldingSize, false),
    FIELD("signal_success_rate", m_signalSuccessRate, false),
    FIELD("signals", m_signals, false),
    FIELD("5_bar_win_rate", m_win5Rate, false),
    FIELD("10_bar_win_rate", m_win10Rate, false),
    FIELD("20_bar_win_rate", m_win20Rate, false),
    FIELD("target_period_win_rate", m_winTargetRate, false),
};
#pragma GCC diagnostic pop
#undef FIELD
// Taken from the table itself, so a new entry needs no second change.
const int kExchStatFieldCount = static_cast<int>(sizeof(kExchStatFields) / sizeof(kExchStatFields[0]));

double GetExchStatField(const CExchStatBlock& block, const ExchStatField& field) noexcept
{
    // The field must come from the table, since its offset is not checked. Copying the bytes
    // avoids reading through a cast pointer, and a 32-bit integer fits a double exactly.
    const char* p = reinterpret_cast<const char*>(&block) + field.offset;
    if (field.isInt) {
        int32_t v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    double d;
    std::memcpy(&d, p, sizeof(d));
    return d;
}
