// The trading rules: buy and sale tests, money rules, cash, floating values
// and signal statistics. Worker thread only.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/Expression.h"
#include "tradetest/ExchCalcMain.h"

namespace {

// Both ends are exclusive: of the yyyymmdd numbers, 19700102 is the first one accepted, and a zero
// date fails. Buy, Sell and SetPrices do nothing on a bar whose date fails here.
bool ValidDate(int32_t date) { return date > 19700101 && date < 22000101; }

// A count of shares from a quotient: cut towards zero, negative or NaN 0.
int32_t ToShares(double q)
{
    if (!(q > 0.0))
        return 0;
    // Converting a double beyond the int range is undefined in C++, so huge quotients, infinity
    // included, stop at INT_MAX.
    if (q >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int32_t>(q);
}

// Truncates first, so 0.7 and -0.9 count as zero while 1.2 counts as set. Both callers rule out
// no-data values beforehand.
bool NonZeroInteger(double x) { return std::trunc(x) != 0.0; }

}  // namespace

// --- stock data ---

// --- operands ---

bool CExchCalcMain::IsNotNumber(const CString& text)
{
    // After blanks, one sign and one dot, a single character decides: "-.5" and "5abc" pass as
    // numbers, while "MA5" and an empty text are taken as lines.
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t')
        ++p;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (*p == '-' || *p == '+')
        ++p;
    if (*p == '.')
        ++p;
    return !digit(*p);
}

// Parses both buy operands once, so the per-bar tests need no text work. If the rule's operand
// texts change, this must run again, or GetCompareValue goes on with the old values.
void CExchCalcMain::PrepareOperands()
{
    const CCondCompare& c = m_moneyRule.m_buyCompare;
    for (int k = 0; k < 2; ++k) {
        const CString text = k == 0 ? c.m_strValue1.Get() : c.m_strValue2.Get();
        m_operandIsLine[k] = IsNotNumber(text);
        m_operandValue[k] = m_operandIsLine[k] ? 0.0 : std::atof(text.GetString());
    }
}

bool CExchCalcMain::OperandIsLine(int operand) const { return m_operandIsLine[operand == 0 ? 0 : 1]; }

double CExchCalcMain::GetCompareValue(const ExchStock& s, int operand, int j) const
{
    // Slot 0 holds the tested value, so operand 0 reads slot 1 and any other operand slot 2. A
    // constant ignores the bar.
    const int k = operand == 0 ? 0 : 1;
    return m_operandIsLine[k] ? s.Value(k + 1, j) : m_operandValue[k];
}

// --- tests ---

int CExchCalcMain::IsBuy(const ExchStock& s, int j) const
{
    try {
        if (j < 0 || j >= m_moneyRule.m_days)
            return 0;
        const double x = s.Value(0, j);
        if (IsNoData(x))
            return 0;
        const BYTE op = m_moneyRule.m_buyCompare.m_nOperator;
        // Operators above kExchBuyColour buy on any bar with a value; from kExchBuyCondition up to
        // it the value must be nonzero. Neither kind uses an operand, so both are settled before
        // one is read.
        if (op > kExchBuyColour)
            return 1;
        if (op >= kExchBuyCondition)
            return NonZeroInteger(x) ? 1 : 0;
        const double y1 = GetCompareValue(s, 0, j);
        if (IsNoData(y1))
            return 0;
        switch (op) {
        case 0: return x > y1;
        case 1: return x < y1;
        case 2: return std::fabs(x - y1) < 0.0001;
        case 3: {
            const double y2 = GetCompareValue(s, 1, j);
            // Strict at both ends, with the first operand as the lower bound: 10 and 20 accept 15,
            // 20 and 10 accept nothing.
            return !IsNoData(y2) && x > y1 && x < y2;
        }
        case 4:
        // A cross needs strict inequality on both bars. With the operand at 10, going from 9 to 11
        // is an upward cross, but going from 10 to 11 is not.
        case 5: {
            if (j < 1)
                return 0;
            const double p = s.Value(0, j - 1);
            const double q = GetCompareValue(s, 0, j - 1);
            if (IsNoData(p) || IsNoData(q))
                return 0;
            return op == 4 ? (x > y1 && p < q) : (x < y1 && p > q);
        }
        case 6:
        // Here the first operand is a bar count and the second the level. With a count of 3,
        // operator 6 needs this bar at or above the level and the two bars before it strictly
        // below; operator 7 mirrors that. Requiring j >= y1 keeps j - i from going below zero.
        case 7: {
            const double level = GetCompareValue(s, 1, j);
            if (IsNoData(level) || !(j >= y1))
                return 0;
            if (op == 6 ? !(x >= level) : !(x <= level))
                return 0;
            const int bars = static_cast<int>(y1 > 0 ? y1 : 0);  // y1 <= j here
            for (int i = 1; i < bars; ++i) {
                const double e = s.Value(0, j - i);
                const double l = GetCompareValue(s, 1, j - i);
                if (IsNoData(e) || IsNoData(l) || (op == 6 ? !(e < l) : !(e > l)))
                    return 0;
            }
            return 1;
        }
        default: return 0;
        }
    } catch (...) {
        ExchReportException(__LINE__, "CExchCalcMain::IsBuy ");
        return 0;
    }
}

// Returns the trade type of the first rule that fires, or -1 for no sale. The order of the tests
// is their priority: formula line, target period, take profit, stop loss, fall back, sideways.
// Reordering them changes the type under which a sale is booked.
int CExchCalcMain::IsSell(const ExchStock& s, int j) const
{
    try {
        if (j < 0 || j >= m_moneyRule.m_days || j >= s.count)
            return -1;
        const CExchCloseRule& r = m_closeRule;
        const CExpression* f = m_header.m_formula;
        // This signal is tested before the holding is known, so it can be returned for a stock
        // without shares; Sell then books nothing.
        if (f && f->GetType() == 4) {
            const double v = s.Value(1, j);
            if (!IsNoData(v) && NonZeroInteger(v))
                return kTradeFormula;
        }
        // The stock's last trade decides the holding and the price bought at.
        const CExchStockResult* rec = s.record;
        const CExchTrade* last = rec ? rec->GetLastTrade() : nullptr;
        // Zero without a record, the bars held since the latest buy, or -1 when the last trade is
        // not a buy.
        const int h = !rec ? 0 : (last && last->IsBuy() ? last->m_heldBars : -1);
        if (r.m_targetOn && h >= r.m_targetBars)
            return kTradeTarget;
        const double b = !rec ? 0.0 : (last ? static_cast<double>(last->m_price) : -1.0);
        if (b != -1.0 && (r.m_takeProfitOn || r.m_stopLossOn)) {
            // Gain and loss are measured against the current close, not the purchase price: bought
            // at 10 and now at 12.5 gives 20 percent, not 25.
            const double c = static_cast<double>(s.Close(j)) / s.divisor;
            if (r.m_takeProfitOn && (c - b) / c > r.m_takeProfitPercent / 100.0)
                return kTradeTakeProfit;
            if (r.m_stopLossOn && (c - b) / c < -r.m_stopLossPercent / 100.0)
                return kTradeStopLoss;
        }
        if (h == -1)
            return -1;
        // Highest close over the last h bars, this one included: j = 10 and h = 3 look at bars 8
        // to 10. The result is in raw units, not divided by s.divisor; -1 means nothing held yet,
        // which the callers filter with H > 0.
        auto highest = [&]() -> double {
            if (h <= 0)
                return -1.0;
            int32_t best = INT_MIN;
            for (int i = j - h + 1; i <= j; ++i)
                if (i >= 0 && s.Close(i) > best)
                    best = s.Close(i);
            return best;
        };
        // Active while the holding is at most m_fallBackBars old. Both closes are raw, so the
        // divisor cancels: a high of 1000 and a close of 900 meet a 10 percent limit exactly, and
        // that sells.
        if (r.m_fallBackOn && j - h >= 0 && h <= r.m_fallBackBars) {
            const double H = highest();
            if (H > 0 && (s.Close(j) - H) / H <= -r.m_fallBackPercent / 100.0)
                return kTradeFallBack;
        }
        // Tested on the one bar where the holding reaches m_sidewaysBars. H is scaled here because
        // b is a real price: a high of 10.2 against 10 is about 1.96 percent, inside a limit of 2.
        if (r.m_sidewaysOn && h == r.m_sidewaysBars && j - h >= 0) {
            const double H = highest();
            if (H > 0) {
                const double m = H / s.divisor;
                if (std::fabs((m - b) / m) < r.m_sidewaysPercent / 100.0)
                    return kTradeSideways;
            }
        }
        return -1;
    } catch (...) {
        ExchReportException(__LINE__, " ");
        return -1;
    }
}

// --- trades ---

int CExchCalcMain::Buy(ExchStock& s, int j, int first)
{
    if (!s.key || !s.bars || !ValidDate(s.Date(j)))
        return 0;
    if (!s.record && !(s.record = GetFlowFormCode(s.key)))
        return 0;
    CExchStockResult& rec = *s.record;
    const CExchTrade* last = rec.GetLastTrade();
    const int k = GetBuyLimit();
    const double c = GetAvailableCash(&rec);
    double p = static_cast<double>(s.Close(j)) / s.divisor;
    if (p <= 0.0001)
        p = 1.0;
    int32_t shares = 0;
    const CExchMoneyRule& m = m_moneyRule;
    // A further buy is sized from the value of the latest buy. With 1000 shares at 10, kRepeatLess
    // at 25 percent and enough cash, 7500 is spent; at a price of 12 that is 625 shares, cut to
    // 600 below.
    if (!first && last && last->IsBuy()) {
        const double h = last->m_volume * last->m_price;
        const double rp = m.m_repeatPercent / 100.0;
        switch (m.m_repeatMode) {
        case kRepeatNone: shares = 0; break;
        case kRepeatSame: shares = ToShares(std::fmin(h, c) / p); break;
        case kRepeatLess: shares = ToShares(std::fmin(h * (1 - rp), c) / p); break;
        case kRepeatMore: shares = ToShares(std::fmin(h * (1 + rp), c) / p); break;
        default: shares = ToShares(h / p); break;
        }
    } else {
        const double v = m.m_moneyValue;
        // The sum is split into k parts. With kMoneyAll, cash of 100000, a price of 12.5 and k = 3
        // give 8000 / 3 = 2666 shares, then 2600. The two fixed modes buy nothing when the whole
        // sum exceeds the cash.
        switch (m.m_moneyMode) {
        case kMoneyAll: shares = ToShares(c / p) / k; break;
        case kMoneyPercent: shares = ToShares(v * c / 100.0 / k / p); break;
        case kMoneyFixedAmount: shares = v > c ? 0 : ToShares(v / k / p); break;
        case kMoneyFixedShares: shares = v * p > c ? 0 : ToShares(v / k); break;
        default: shares = 0; break;
        }
    }
    // Whole lots of 100 shares; a remainder under one lot means no trade.
    shares -= shares % 100;
    if (shares <= 0)
        return 0;
    CExchTrade* t = rec.AddTrade();
    t->m_type = kTradeBuy;
    t->m_date = s.Date(j);
    t->m_price = p;
    t->m_volume = shares;
    t->m_profit = 0;
    t->m_heldBars = 0;
    MoveMoney(shares * p, 1, &rec);
    // The cost is kept without fees and adds up over repeated buys; Sell applies the fee to the
    // total.
    rec.m_cost += shares * p;
    rec.m_shares += shares;
    if (first)
        AddHeld(s);
    return 1;
}

int CExchCalcMain::Sell(ExchStock& s, int j, int16_t type)
{
    if (!s.bars || !ValidDate(s.Date(j)) || !s.record || s.record->m_shares <= 0)
        return 0;
    CExchStockResult& rec = *s.record;
    const double p = static_cast<double>(s.Close(j)) / s.divisor;
    const int32_t q = rec.m_shares;
    long long held = 0;
    int buys = 0;
    // The sale records the mean holding of the buys in the record: 10 and 4 bars give 7.
    for (int i = 0; i < rec.GetTradeCount(); ++i) {
        const CExchTrade* t = rec.GetTrade(i);
        if (t && t->IsBuy()) {
            held += t->m_heldBars;
            ++buys;
        }
    }
    CExchTrade* t = rec.AddTrade();
    t->m_type = type;
    t->m_date = s.Date(j);
    t->m_price = p;
    t->m_volume = q;
    // Fees are taken on both sides. At a rate of 0.003, 1000 shares bought at 10 and sold at 11
    // give 10967 - 10030 = 937. This has to precede the reset of m_cost.
    t->m_profit = (1 - ExchFeeRate) * p * q - (1 + ExchFeeRate) * rec.m_cost;
    t->m_heldBars = static_cast<int32_t>(held / (buys ? buys : 1));
    ExchLastTradeCount = rec.GetTradeCount();
    rec.m_shares = 0;
    MoveMoney(p * q, 3, &rec);
    rec.m_cost = 0;
    RemoveHeld(s);
    return 1;
}

void CExchCalcMain::MoveMoney(double amount, int kind, CExchStockResult* pRecord)
{
    if (!pRecord)
        return;
    // Kind 1 pays out the amount plus fee, kind 2 sets the balance, and others pay in the amount
    // less fee. Unless a single stock is tested, the shared ExchCash moves along with the record's
    // own cash.
    auto apply = [&](double& target) {
        if (kind == 1)
            target -= amount * (1 + ExchFeeRate);
        else if (kind == 2)
            target = amount;
        else
            target += amount * (1 - ExchFeeRate);
    };
    apply(pRecord->m_cash);
    if (!m_testRange.m_singleStock)
        apply(ExchCash);
}

double CExchCalcMain::GetAvailableCash(const CExchStockResult* pRecord) const
{
    // Holding back the fee share keeps a full spend within the balance, since (1 - f)(1 + f) is
    // below 1 for a nonzero rate f.
    if (!m_testRange.m_singleStock)
        return (1 - ExchFeeRate) * ExchCash;
    if (!pRecord) {
        const CExchResult* r = GetCurrentResult();
        pRecord = r ? r->m_stocks.GetLast() : nullptr;
    }
    return pRecord ? (1 - ExchFeeRate) * pRecord->m_cash : 0.0;
}

void CExchCalcMain::UpdateFloat(ExchStock& s, int j)
{
    if (!s.record)
        return;
    CExchStockResult& rec = *s.record;
    const CExchTrade* last = rec.GetLastTrade();
    if (!last || !last->IsBuy())
        return;  // no open buy: most stocks on most bars
    const double high = static_cast<double>(s.High(j)) / s.divisor;
    const double low = static_cast<double>(s.Low(j)) / s.divisor;
    // Walks back over the unbroken run of buys at the end, which is the open position. Since this
    // ages them, it must run once per bar, or the holding periods in IsSell go wrong. Gain and
    // loss are tracked per buy, not summed.
    for (int i = rec.GetTradeCount() - 1; i >= 0; --i) {
        CExchTrade* t = rec.GetTrade(i);
        if (!t)
            continue;
        if (!t->IsBuy())
            break;
        ++t->m_heldBars;
        const double gain = t->m_volume * (high - t->m_price);
        if (gain > rec.m_maxFloatGain)
            rec.m_maxFloatGain = gain;
        const double loss = t->m_volume * (low - t->m_price);
        if (loss < rec.m_maxFloatLoss)
            rec.m_maxFloatLoss = loss;
    }
}

int CExchCalcMain::CountSignal(ExchStock& s, int j, int n)
{
    if (!s.key || !s.bars)
        return 0;
    if (!s.record && !(s.record = GetFlowFormCode(s.key)))
        return 0;
    CExchStockResult& rec = *s.record;
    ++rec.m_signals;
    const int32_t c = s.Close(j);
    // A signal too near the end still counts in m_signals but not as a win: with n = 100, bar 94
    // can be checked five bars on, bar 95 cannot.
    if (j + 5 < n && c < s.Close(j + 5))
        ++rec.m_win5;
    if (j + 10 < n && c < s.Close(j + 10))
        ++rec.m_win10;
    if (j + 20 < n && c < s.Close(j + 20))
        ++rec.m_win20;
    const float target = m_closeRule.m_targetBars;
    // The range is checked on the float, before the cast, so a negative or oversized period skips
    // the target statistics.
    if (target >= 0 && target < static_cast<float>(n)) {
        const int N = static_cast<int>(target);
        if (n > j + N) {
            const double b = s.Close(j + N);
            if (c < b)
                ++rec.m_winTarget;
            // The rise is relative to the later close: 800 to 1000 is 20 percent.
            const double rise = b == 0 ? 0.0 : (b - c) / b * 100.0;
            if (c < b && rise > m_closeRule.m_takeProfitPercent)
                ++rec.m_successes;
        }
    }
    return 1;
}

int CExchCalcMain::CanBuy(const ExchStock& s, int boughtOnBar) const
{
    if (!s.key)
        return 0;
    const CExchTestRange& t = m_testRange;
    if (!t.m_buyAll && boughtOnBar >= t.m_maxBuyPerBar)
        return 0;
    // Once the limit is reached, only stocks already held may be bought again.
    if (m_heldCount < t.m_maxHeld)
        return 1;
    return s.held ? 1 : 0;
}

int CExchCalcMain::SetPrices(ExchStock& s, int j, int first, int n)
{
    if (!s.bars || !ValidDate(s.Date(j)))
        return 0;
    if (!s.record && !(s.record = GetFlowFormCode(s.key)))
        return 0;
    const double close = static_cast<double>(s.Close(j)) / s.divisor;
    if (first) {
        s.record->m_firstPrice = close;
    } else {
        s.record->m_lastPrice = close;
        s.record->m_bars = n;
    }
    return 1;
}

CExchStockResult* CExchCalcMain::FindStockRecord(const void* pKey) const
{
    const CExchResult* r = GetCurrentResult();
    if (!r)
        return nullptr;
    // A null key selects the record added last.
    return pKey ? r->m_stocks.Find(pKey) : r->m_stocks.GetLast();
}

int CExchCalcMain::GetHeldBars(const CExchStockResult* pRecord)
{
    if (!pRecord)
        return 0;
    const CExchTrade* t = pRecord->GetLastTrade();
    return t && t->IsBuy() ? t->m_heldBars : -1;
}

double CExchCalcMain::GetLastTradePrice(const CExchStockResult* pRecord)
{
    if (!pRecord)
        return 0.0;
    const CExchTrade* t = pRecord->GetLastTrade();
    return t ? t->m_price : -1.0;
}

void CExchCalcMain::AddHeld(ExchStock& s)
{
    // The s.held flag keeps the count and the map in step, so repeated buys of one stock count
    // once. RemoveHeld must use the same key.
    if (m_testRange.m_singleStock || s.held)
        return;
    s.held = true;
    ++m_heldCount;
    if (s.record)
        m_held.SetAt(s.record->m_code.GetCode(), CString("H"));
}

void CExchCalcMain::RemoveHeld(ExchStock& s)
{
    if (m_testRange.m_singleStock || !s.held)
        return;
    s.held = false;
    --m_heldCount;
    if (s.record)
        m_held.RemoveKey(s.record->m_code.GetCode());
}
