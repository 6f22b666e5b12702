/*
 * Serves the block analysis dialog with three classes of blocks built over the selection market,
 * and calculates the formula values for their stocks. Build fills the classes once, in the
 * constructor, with pointers into the market, so the market must be filled before and its stocks
 * must stay in place. The dialog's window is noted when it opens and cleared when it closes;
 * AnswerClass and Calculate answer 0 without it. Calculate writes into the value arrays the dialog
 * already holds through the class records and then tells it to read them.
 */
#include "host/HostBlockAnswers.h"

#include <cmath>

#include "formula/SeriesValue.h"
#include "host/HostSelectionAnswers.h"
#include "host/SampleHost.h"
#include "host/select/ConditionCheck.h"

// The order fixes the class index, which Build uses for m_records and the dialog passes as lParam.
const char* const CHostBlockAnalysis::kClassNames[3] = {"市场分类", "行业板块", "概念板块"};

namespace {

// The last value of the last drawn line, or false.
bool LastDrawnValue(const FormulaLineSet& lines, double& value)
{
    // Searched from the back; the first drawn line found decides. If it is empty or ends in the
    // no-data marker, earlier lines are not tried.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->drawn)
            continue;
        if (it->values.empty())
            return false;
        value = it->values.back();
        return value != static_cast<double>(kNoDataMarker) && std::isfinite(value);
    }
    return false;
}

}  // namespace

CHostBlockAnalysis::CHostBlockAnalysis(CSampleHost& host) : m_host(host)
{
    m_lines = std::make_unique<CMapFormulaLines>(&host.ExprMap());
    Build();
}

CHostBlockAnalysis::~CHostBlockAnalysis() = default;

void CHostBlockAnalysis::AddBlock(BlockClassRecord& cls, const char* name, const std::vector<int>& stocks)
{
    // The class record keeps the address of this element, so m_blocks must not move its elements
    // as it grows.
    BlockRecord& block = m_blocks.emplace_back();
    block.name = name;
    CSelectionMarket& market = m_host.Selection().Market();
    // Positions the market does not have are dropped, so the fixed lists in Build also work with a
    // small market.
    for (int i : stocks)
        if (i >= 0 && i < market.GetStockCount())
            block.stocks.Add(&market.GetStock(i).info);
    cls.blocks.Add(&block);
}

void CHostBlockAnalysis::Build()
{
    CSelectionMarket& market = m_host.Selection().Market();
    const int n = market.GetStockCount();
    for (int c = 0; c < 3; ++c) {
        auto record = std::make_unique<BlockClassRecord>();
        record->name = kClassNames[c];
        record->formulaNames = nullptr;
        // The concept class holds only the first 60 stocks: its blocks also
        // name stocks it does not hold.
        const int nStocks = c == 2 ? std::min(n, 60) : n;
        for (int i = 0; i < nStocks; ++i) {
            SelectionStock& stock = market.GetStock(i);
            record->stocks.Add(&stock.info);
            const auto capital = stock.fields.find(kFieldCapital);
            // A stock without the capital field gets weight 0. One weight and one value array are
            // added per stock, so index k means the same stock in all three arrays of the record.
            m_weights.push_back(capital != stock.fields.end() ? capital->second : 0.0);
            record->weights.Add(&m_weights.back());
            record->values.Add(&m_values.emplace_back());
        }
        m_classes.Add(record.get());
        // m_records owns the record while m_classes holds its bare address; moving the unique_ptr
        // does not change that address.
        m_records.push_back(std::move(record));
    }
    // By market word, and one block without stocks.
    struct Market {
        uint16_t word;
        const char* name;
    };
    const Market markets[] = {{0x1101, "上证A股"}, {0x1102, "上证B股"}, {0x1201, "深证A股"},
                              {0x1202, "深证B股"}, {0x8101, "其他市场"}};
    for (const Market& m : markets) {
        std::vector<int> stocks;
        for (int i = 0; i < n; ++i)
            if (market.GetStock(i).info.key.market == m.word)
                stocks.push_back(i);
        AddBlock(*m_records[0], m.name, stocks);
    }
    AddBlock(*m_records[0], "空板块", {});
    // Every stock in one of eight industries.
    const char* const industries[] = {"银行", "地产", "钢铁", "汽车", "医药", "电子", "能源", "食品"};
    for (int b = 0; b < 8; ++b) {
        std::vector<int> stocks;
        // Steps of eight put each stock in exactly one industry: block 2 takes positions 2, 10, 18
        // and so on.
        for (int i = b; i < n; i += 8)
            stocks.push_back(i);
        AddBlock(*m_records[1], industries[b], stocks);
    }
    std::vector<int> merger, bonus;
    for (int i = 0; i < 10; ++i)
        merger.push_back(i);
    // Positions 100 to 104 lie beyond the 60 stocks of this class, so the block names stocks for
    // which the class has no values.
    for (int i = 100; i < 105; ++i)
        merger.push_back(i);
    for (int i = 20; i < 40; ++i)
        bonus.push_back(i);
    AddBlock(*m_records[2], "资产重组", merger);
    AddBlock(*m_records[2], "高送转", bonus);
}

LRESULT CHostBlockAnalysis::AnswerClass(LPARAM lParam)
{
    if (!m_hDialog || !::IsWindow(m_hDialog))
        return 0;
    const UINT nMessage = m_host.MessageId(HostMessage::CompileData);
    // Index 0 sends the whole class array; 1 and 2 send only the index back, since the dialog got
    // all records with the first answer.
    if (lParam == 0)
        ::SendMessageA(m_hDialog, nMessage, 0, reinterpret_cast<LPARAM>(&m_classes));
    else if (lParam > 0 && lParam < m_classes.GetSize())
        ::SendMessageA(m_hDialog, nMessage, 2, lParam);
    else
        return 0;
    return 1;
}

LRESULT CHostBlockAnalysis::Calculate(LPARAM lParam)
{
    if (lParam < 0 || lParam >= m_classes.GetSize() || !m_hDialog || !::IsWindow(m_hDialog))
        return 0;
    ++m_nCalcs;
    BlockClassRecord& cls = ClassAt(static_cast<int>(lParam));
    m_lastFormulas.clear();
    if (const CStringArray* pNames = cls.formulaNames) {
        // The module's strings, read in place.
        for (INT_PTR i = 0; i < pNames->GetSize(); ++i) {
            const CString& name = pNames->GetData()[i];
            m_lastFormulas.emplace_back(name.GetString(), static_cast<size_t>(name.GetLength()));
        }
    }
    for (INT_PTR k = 0; k < cls.stocks.GetSize(); ++k) {
        auto* pValues = static_cast<CBlockValueArray*>(cls.values.GetAt(k));
        const auto* pInfo = static_cast<const CStockInfo*>(cls.stocks.GetAt(k));
        const SelectionStock* pStock = m_host.Selection().Market().FindStockByKey(&pInfo->key);
        // Emptied before calculating, so a stock that fails now does not keep values from an
        // earlier run.
        pValues->RemoveAll();
        std::vector<double> row;
        for (const std::string& name : m_lastFormulas) {
            FormulaLineSet lines;
            double v = 0;
            // The first failure ends the row. With three formulas and a failure in the second, the
            // row holds one value, the sizes differ below and nothing is stored.
            if (!pStock || !m_lines->CalcLines(1, name.c_str(), *pStock, lines) || !LastDrawnValue(lines, v))
                break;
            row.push_back(v);
        }
        // A stock with a formula it could not calculate has no values.
        if (row.size() == m_lastFormulas.size())
            for (double v : row)
                pValues->Add(v);
    }
    ::SendMessageA(m_hDialog, m_host.MessageId(HostMessage::CompileData), 1, lParam);
    return 1;
}

std::shared_ptr<CHostBlockAnalysis> InstallBlockAnswers(CSampleHost& host)
{
    auto blocks = std::make_shared<CHostBlockAnalysis>(host);
    // The handlers hold this bare pointer and do not keep the object alive; the caller has to hold
    // the returned pointer while the host may call them.
    CHostBlockAnalysis* p = blocks.get();
    host.AnswerCompileData(CDC_BLOCK_ANALYSIS_OPEN, [p](LPARAM l) {
        p->m_hDialog = reinterpret_cast<HWND>(l);
        return LRESULT(1);
    });
    host.AnswerCompileData(CDC_BLOCK_CLASS, [p](LPARAM l) { return p->AnswerClass(l); });
    host.AnswerCompileData(CDC_START_BLOCK_CALC, [p](LPARAM l) { return p->Calculate(l); });
    host.AnswerCompileData(CDC_BLOCK_ANALYSIS_CLOSED, [p](LPARAM) {
        p->m_hDialog = nullptr;
        return LRESULT(0);
    });
    return blocks;
}
