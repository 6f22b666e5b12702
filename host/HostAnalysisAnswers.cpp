/*
 * Runs the module's indicator and batch selections over the host's selection market and keeps a
 * record of each for later reading. Requests arrive through the handlers set in
 * InstallAnalysisAnswers; RunIndicator and RunBatch test stocks with the shared condition check
 * and report to the dialog by synchronous messages, so the dialog acts before the call returns.
 * Results also go to files below the module's folder, which needs the module to be loaded. Stock
 * lookups by market letter are settled here, and other keys go on to the handler that was in place
 * before.
 */
#include "host/HostAnalysisAnswers.h"

#include <cstring>
#include <deque>
#include <fstream>

#include "framework/core/Arrays.h"
#include "framework/win/Wnd.h"
#include "host/HostSelectionAnswers.h"
#include "host/SampleHost.h"
#include "screening/SelectionData.h"

namespace {

struct MarketLetter {
    char letter;
    uint16_t market;
};
// Searched in both directions, so a letter or a market word may stand here only once. Letters
// match by case: 'S' gives 0x1101, 's' gives 0.
constexpr MarketLetter kLetters[] = {
    {'S', 0x1101}, {'T', 0x1102}, {'Z', 0x1201}, {'Y', 0x1202}, {'H', 0x8101},
};

// Companies of the selection market with shares in several markets: all
// three, A and H, A and B, an H share alone, and an A share the market does
// not have beside a B share it has.
const char kLinkageFixture[] =
    "[0]\r\nA-Type=S\r\nA-Code=600000\r\nB-Type=T\r\nB-Code=900901\r\nH-Type=H\r\nH-Code=000001\r\n"
    "[1]\r\nA-Type=S\r\nA-Code=600001\r\nH-Type=H\r\nH-Code=000002\r\n"
    "[2]\r\nA-Type=Z\r\nA-Code=000002\r\nB-Type=Y\r\nB-Code=200011\r\n"
    "[3]\r\nH-Type=H\r\nH-Code=000003\r\n"
    "[4]\r\nA-Type=S\r\nA-Code=699999\r\nB-Type=T\r\nB-Code=900902\r\n";

// Takes exactly six characters, so the code field needs no terminator.
std::string CodeText(const CStockInfo& info) { return std::string(info.key.code, 6); }

// The indicator run's progress record: the selected count at 16, the stock count at 24.
constexpr size_t kProgressSize = 36;

}  // namespace

CHostAnalysis::CHostAnalysis(CSampleHost& host) : m_host(host)
{
    m_lines = std::make_unique<CMapFormulaLines>(&host.ExprMap());
    m_check = std::make_unique<CConditionCheck>(*m_lines);
}

CHostAnalysis::~CHostAnalysis() = default;

uint16_t CHostAnalysis::MarketOfLetter(char chLetter) noexcept
{
    for (const MarketLetter& m : kLetters)
        if (m.letter == chLetter)
            return m.market;
    return 0;
}

char CHostAnalysis::LetterOfMarket(uint16_t nMarket) noexcept
{
    for (const MarketLetter& m : kLetters)
        if (m.market == nMarket)
            return m.letter;
    return 0;
}

const char* CHostAnalysis::LinkageFixture() noexcept { return kLinkageFixture; }

bool CHostAnalysis::WriteLinkageFixture(const std::string& settingFolder)
{
    std::ofstream out(settingFolder + "\\UniteAnalyseStock.ini", std::ios::binary);
    out << kLinkageFixture;
    // The stream state covers opening and writing alike, so a folder that does not exist gives
    // false.
    return static_cast<bool>(out);
}

std::string CHostAnalysis::ModuleFolder() const
{
    char path[MAX_PATH] = {};
    HMODULE hModule = m_host.Module().Handle();
    if (!hModule || !::GetModuleFileNameA(hModule, path, MAX_PATH))
        return std::string();
    std::string s(path);
    // The trailing separator is kept: "C:\Host\mod.dll" gives "C:\Host\". Without a separator,
    // npos + 1 wraps to 0 and the result is empty.
    return s.substr(0, s.find_last_of("\\/") + 1);
}

LRESULT CHostAnalysis::FindStock(LPARAM lParam)
{
    if (lParam) {
        StockCode key;
        std::memcpy(&key, reinterpret_cast<const void*>(lParam), sizeof key);
        // The market words of the table start at 0x1101, so a value below 0x100 is tried as a
        // letter: 0x53 is 'S' and becomes 0x1101.
        if (key.market < 0x100) {
            if (const uint16_t nMarket = MarketOfLetter(static_cast<char>(key.market))) {
                char code[7] = {};
                std::memcpy(code, key.code, 6);
                SelectionStock* pStock = m_host.Selection().Market().FindStock(nMarket, code);
                // A known letter settles the lookup: a stock the market lacks gives 0 and is not
                // passed to the earlier handler.
                return pStock ? reinterpret_cast<LRESULT>(&pStock->info) : 0;
            }
        }
    }
    return m_previousFind ? m_previousFind(lParam) : 0;
}

LRESULT CHostAnalysis::RunIndicator(LPARAM lParam)
{
    const auto* pRequest = reinterpret_cast<const CalcRequest*>(lParam);
    if (!pRequest)
        return 0;
    ++m_nIndicatorRuns;
    IndicatorRun& seen = m_indicator;
    // Starts from a fresh record so that nothing of the previous run remains, such as its hits or
    // block file.
    seen = IndicatorRun();
    seen.flags = pRequest->flags;
    seen.endDate = pRequest->endDate;
    seen.hasTarget = pRequest->targetBlock != nullptr;
    seen.targetBlock = pRequest->targetBlock ? pRequest->targetBlock : "";
    seen.usedLine = (pRequest->flags & CALC_LINE_CONDITION) != 0;
    // The record gets condition objects of its own, so it can be read after the request is gone.
    if (pRequest->lineCondition) {
        seen.line = std::make_unique<CLineCondition>();
        seen.line->Copy(pRequest->lineCondition);
    }
    if (pRequest->unionCondition) {
        seen.unionCondition = std::make_unique<CUnionCondition>();
        seen.unionCondition->Copy(pRequest->unionCondition);
    }
    const UINT nCompileData = m_host.MessageId(HostMessage::CompileData);
    // Without a requesting dialog the run ends here: the request is on record, but no stock is
    // checked and no file written.
    HWND hDialog = CHostSelection::FindRequester(pRequest->range, nCompileData);
    if (!hDialog)
        return 0;
    CSelectionMarket& market = m_host.Selection().Market();
    std::vector<SelectionStock*> stocks = market.StocksOfRange(pRequest->range);
    if (!pRequest->range || pRequest->range->GetCount() == 0) {
        StockRange defaults;
        defaults.AddDefaultItems();
        stocks = market.StocksOfRange(&defaults);
    }
    seen.stocks = static_cast<int>(stocks.size());
    // A deque keeps its elements in place as it grows, so the address given to the dialog for an
    // earlier stock stays valid through the run.
    std::deque<std::vector<char>> records;  // alive while the dialog reads them
    CPtrArray hits;
    int32_t nSelected = 0;
    for (SelectionStock* pStock : stocks) {
        const int nEnd = CConditionCheck::EndBar(*pStock, pRequest->endDate);
        bool bHit = false;
        // The line condition needs both its flag and its pointer; otherwise the combined condition
        // decides, and with neither there is no hit. A negative nEnd means no usable bar, and the
        // check is not called.
        if (seen.usedLine && pRequest->lineCondition)
            bHit = nEnd >= 0 && m_check->CheckLine(*pRequest->lineCondition, *pStock, nEnd);
        else if (pRequest->unionCondition)
            bHit = nEnd >= 0 && m_check->CheckUnion(*pRequest->unionCondition, *pStock, nEnd);
        if (bHit) {
            ++nSelected;
            hits.Add(&pStock->info);
            seen.hitCodes.push_back(CodeText(pStock->info));
        }
        // Each stock gets its own record with the count so far. With three stocks and hits on the
        // first and last, the dialog sees 1 of 3, 1 of 3 and 2 of 3.
        std::vector<char>& record = records.emplace_back(kProgressSize, '\0');
        const int32_t nTotal = seen.stocks;
        std::memcpy(record.data() + 16, &nSelected, 4);
        std::memcpy(record.data() + 24, &nTotal, 4);
        ::SendMessageA(hDialog, nCompileData, 5, reinterpret_cast<LPARAM>(record.data()));
        // The dialog may close while it handles the progress. The run then stops without the
        // closing messages and without a block file.
        if (!::IsWindow(hDialog))
            return 1;
    }
    ::SendMessageA(hDialog, nCompileData, 6, seen.stocks);
    ::SendMessageA(hDialog, nCompileData, 4, 0);
    if (m_runEnd && ::IsWindow(hDialog))
        m_runEnd(hDialog);
    // The name comes from the request and becomes part of a path, so it has to pass the name check
    // before a file is made from it.
    if (!seen.targetBlock.empty() && IsSafeBlockFileName(seen.targetBlock.c_str())) {
        const std::string folder = ModuleFolder() + "Block";
        ::CreateDirectoryA(folder.c_str(), nullptr);
        const std::string path = folder + "\\" + seen.targetBlock + ".blk";
        std::ofstream out(path, std::ios::binary);
        out << BuildBlockFileBytes(hits);
        // The path is noted only after a good write, so an empty blockFile means that no file was
        // made.
        if (out)
            seen.blockFile = path;
    }
    return 1;
}

LRESULT CHostAnalysis::RunBatch(LPARAM lParam)
{
    const auto* pRequest = reinterpret_cast<const CalcRequest*>(lParam);
    // With the answer set to 0 the batch is refused before the counters and the last results
    // change.
    if (!pRequest || m_nBatchAnswer == 0)
        return 0;
    ++m_nBatches;
    m_batchFormulas.clear();
    m_batchHits.clear();
    const CUnionCondition* pUnion = pRequest->unionCondition;
    m_nBatchGroups = pUnion ? static_cast<int>(pUnion->GetCount()) : 0;
    // Groups before the last are not evaluated: with three groups only GetAt(2) is used. Without
    // groups pGroup is null, the loop is skipped and the file is written empty.
    const CConditionGroup* pGroup = m_nBatchGroups > 0 ? pUnion->GetAt(m_nBatchGroups - 1) : nullptr;
    CSelectionMarket& market = m_host.Selection().Market();
    std::string text;
    for (INT_PTR i = 0; pGroup && i < pGroup->GetCount(); ++i) {
        const CLineCondition* pLine = pGroup->GetAt(i);
        if (!pLine || pLine->m_nType != 2)
            continue;
        const std::string name = pLine->m_strFormula.Get().GetString();
        m_batchFormulas.push_back(name);
        // Added together with the formula name, so entry i of m_batchHits belongs to entry i of
        // m_batchFormulas, even when it has no hits.
        std::vector<std::string>& hits = m_batchHits.emplace_back();
        for (int s = 0; s < market.GetStockCount(); ++s) {
            SelectionStock& stock = market.GetStock(s);
            const int nEnd = CConditionCheck::EndBar(stock, pRequest->endDate);
            const char chLetter = LetterOfMarket(stock.info.key.market);
            // A market without a letter is left out, as its stocks could not be written as keys.
            if (chLetter && nEnd >= 0 && m_check->CheckLine(*pLine, stock, nEnd))
                hits.push_back(std::string(1, chLetter) + CodeText(stock.info));
        }
        // A hit on 600005 in market 0x1101 gives the line "S600005=1" below the formula's section.
        // A formula without hits still gets its section.
        text += "[" + name + "]\r\n";
        for (const std::string& key : hits)
            text += key + "=1\r\n";
    }
    const std::string folder = ModuleFolder() + "Setting";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // dialog hears of it below.
    std::ofstream(folder + "\\IntelligentSelect.ini", std::ios::binary) << text;
    // The noted window is the stock area; the dialog to be told is its parent.
    if (HWND hDialog = m_hArea && ::IsWindow(m_hArea) ? ::GetParent(m_hArea) : nullptr)
        ::SendMessageA(hDialog, m_host.MessageId(HostMessage::CompileData), 4, 0);
    return m_nBatchAnswer;
}

LRESULT CHostAnalysis::TakeStocks(LPARAM lParam)
{
    // An entry is added for each call, even with a null array, so the entries match the calls in
    // number and order.
    std::vector<std::string>& codes = m_handed.emplace_back();
    if (const auto* pArray = reinterpret_cast<const CPtrArray*>(lParam))
        for (INT_PTR i = 0; i < pArray->GetSize(); ++i)
            if (const auto* p = static_cast<const CStockInfo*>(pArray->GetAt(i)))
                codes.push_back(std::string(1, LetterOfMarket(p->key.market)) + CodeText(*p));
    return 1;
}

std::shared_ptr<CHostAnalysis> InstallAnalysisAnswers(CSampleHost& host)
{
    auto analysis = std::make_shared<CHostAnalysis>(host);
    CHostAnalysis* p = analysis.get();
    // Must be read before the next line replaces the handler, or keys without a known letter would
    // have nowhere to go.
    p->m_previousFind = host.CompileDataHandler(CDC_FIND_STOCK);
    host.AnswerCompileData(CDC_FIND_STOCK, [p](LPARAM l) { return p->FindStock(l); });
    host.AnswerCompileData(CDC_RUN_INDICATOR_SELECT, [p](LPARAM l) { return p->RunIndicator(l); });
    host.AnswerCompileData(CDC_SMART_SELECT_OPEN, [p](LPARAM l) {
        const auto* pArea = reinterpret_cast<const CWnd*>(l);
        p->m_hArea = pArea ? pArea->GetSafeHwnd() : nullptr;
        return LRESULT(1);
    });
    host.AnswerCompileData(CDC_BATCH_SELECT, [p](LPARAM l) { return p->RunBatch(l); });
    host.AnswerCompileData(CDC_SMART_RESULT, [p](LPARAM l) { return p->TakeStocks(l); });
    return analysis;
}
