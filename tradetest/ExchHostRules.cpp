#include "tradetest/ExchHostRules.h"

#include <algorithm>
#include <cstring>

#include "formula/Evaluator.h"
#include "formula/Expression.h"
#include "formula/OutputLine.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"
#include "tradetest/ExchCalcMain.h"

namespace {

// The data source of one evaluation, lent as the default one.
class DefaultSourceScope {
public:
    explicit DefaultSourceScope(CZRDataSource* pSource) : m_pSaved(GetDefaultDataSource())
    {
        SetDefaultDataSource(pSource, 0);
    }
    ~DefaultSourceScope() { SetDefaultDataSource(m_pSaved, 0); }
    DefaultSourceScope(const DefaultSourceScope&) = delete;
    DefaultSourceScope& operator=(const DefaultSourceScope&) = delete;

private:
    CZRDataSource* m_pSaved;
};

// One calculated output line: its value and its series (or single number).
struct Line {
    CString name;
    CExpValue* value = nullptr;
    std::unique_ptr<OutputLine> line;
    bool drawn = false;

    double At(int j) const
    {
        double d = static_cast<double>(kNoDataMarker);
        if (GetScalarResult(value, d))
            return d;
        return line && line->data && j >= 0 && j < line->count ? line->data[j].value : static_cast<double>(kNoDataMarker);
    }
};

}  // namespace

CExchHostRules::Stock& CExchHostRules::AddStock(LPCSTR code, uint16_t market, LPCSTR name, std::vector<BarRecord> bars,
                                               double amountDivisor)
{
    auto s = std::make_unique<Stock>();
    std::memset(&s->info.key, 0, sizeof(s->info.key));
    std::memset(s->info.name, 0, sizeof(s->info.name));
    s->info.key.market = market;
    std::strncpy(s->info.key.code, code ? code : "", sizeof(s->info.key.code));
    std::strncpy(s->info.name, name ? name : "", sizeof(s->info.name));
    s->bars = std::move(bars);
    s->amountDivisor = amountDivisor;
    m_stocks.push_back(std::move(s));
    return *m_stocks.back();
}

CExchHostRules::Stock* CExchHostRules::FindStock(const void* pKey) const
{
    if (!pKey)
        return nullptr;
    const char* code = static_cast<const char*>(pKey) + 2;
    for (const auto& s : m_stocks)
        if (std::memcmp(s->info.key.code, code, sizeof(s->info.key.code)) == 0)
            return s.get();
    return nullptr;
}

LRESULT CExchHostRules::Answer(UINT nCode, LPARAM lParam)
{
    try {
        switch (nCode) {
        case CDC_FIND_STOCK:
        case CDC_GET_STOCK_INFO: {
            Stock* s = FindStock(reinterpret_cast<const void*>(lParam));
            return s ? reinterpret_cast<LRESULT>(&s->info) : 0;
        }
        case CDC_GET_PRICE_DIVISOR:
        case CDC_DS_PRICE_UNIT:
            return m_priceDivisor;
        case CDC_CALC_FORMULA:
            return AnswerFormula(reinterpret_cast<CExchFormulaRequest*>(lParam));
        default:
            return 0;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 1;
}

int CExchHostRules::AnswerFormula(CExchFormulaRequest* r)
{
    if (!r || !r->m_seriesSet)
        return 1;
    Stock* s = FindStock(r->m_stock);
    CExpression* f = r->m_formula;
    if (!s || !f)
        return 1;
    // The bars up to the last date, the first returned one from the first
    // date on, no more than the day count.
    const auto& bars = s->bars;
    int end = static_cast<int>(bars.size());
    if (r->m_endDate > 0)
        end = static_cast<int>(std::upper_bound(bars.begin(), bars.end(), r->m_endDate,
                                                [](int32_t d, const BarRecord& b) { return d < b.date; }) -
                               bars.begin());
    int begin = 0;
    if (r->m_startDate > 0)
        begin = static_cast<int>(std::lower_bound(bars.begin(), bars.begin() + end, r->m_startDate,
                                                  [](const BarRecord& b, int32_t d) { return b.date < d; }) -
                                 bars.begin());
    CExchSeriesSet& set = *r->m_seriesSet;
    const int capacity = set.m_capacity > 0 ? set.m_capacity : 0;
    if (end - begin > capacity)
        begin = end - capacity;
    const int n = end - begin > 0 ? end - begin : 0;

    CZRDataSource source(nullptr, kSourceDayBars);
    source.SetBars(bars.data(), end, 1.0, s->amountDivisor, 0, m_priceDivisor, 0);
    DefaultSourceScope scope(&source);

    std::vector<Line> lines;
    if (const CExprNameMap* pMap = f->GetVariableMap()) {
        for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i) {
            CObject* pObject = pMap->GetOrderAt(i);
            if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CExpValue)))
                continue;
            Line l;
            l.value = static_cast<CExpValue*>(pObject);
            l.name = pMap->FindName(l.value);
            CObject* pStored = nullptr;
            if (!pMap->Lookup(l.name, pStored) || pStored != l.value)
                continue;
            l.drawn = (l.value->GetFlags() & kValueDrawn) != 0;
            lines.push_back(std::move(l));
        }
    }
    // In definition order: a later line reads the results of those before.
    for (Line& l : lines) {
        l.value->GetCalcCache()->Clear();
        l.line = std::make_unique<OutputLine>();
        OutputLine* p = l.line.get();
        l.value->Calc(&p, 0, 0, nullptr);
    }
    auto find = [&](const CString& wanted, bool firstDrawn) -> const Line* {
        CString key(wanted);
        key.MakeUpper();
        for (const Line& l : lines)
            if (firstDrawn ? l.drawn : (l.name == key && !key.IsEmpty()))
                return &l;
        return nullptr;
    };
    const Line* chosen[3] = {find(r->m_line0, r->m_line0.IsEmpty()), find(r->m_line1, false),
                             find(r->m_line2, false)};
    for (int k = 0; k < 3; ++k) {
        set.m_series[k].count = 0;
        if (!chosen[k] || !set.m_series[k].data)
            continue;
        for (int j = 0; j < n; ++j)
            set.m_series[k].data[j].value = chosen[k]->At(begin + j);
        set.m_series[k].count = n;
    }
    r->m_bars = reinterpret_cast<const BarRecord*>(bars.data() + begin);
    for (Line& l : lines)
        l.value->GetCalcCache()->Clear();
    return 0;
}
