/*
 * Turns a test's settings and statistics into coloured text runs that an edit can append in order.
 * ExchReportShow picks the result's summary or one stock's record and hands it to the summary or
 * detail page, which lay it out through Pair and TwoPairs; the settings page reads the engine, the
 * global test dates and the condition texts instead. ExchReportShow, the settings page and the
 * tips page clear the report first, while the summary and detail pages append to what is there.
 * Separately, ExchWordAtColumn finds the word at a byte column of a line, treating double-byte
 * characters as units.
 */
#include "tradetest/ExchReport.h"

#include <cmath>
#include <cstring>

#include "formula/Condition.h"
#include "formula/Expression.h"
#include "framework/core/Arrays.h"
#include "framework/core/Cp936.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchOptimize.h"
#include "tradetest/ExchResult.h"
#include "tradetest/ExchSettings.h"

namespace {

// The format must take exactly one double, as Format does not convert its arguments. "%.2f%%" with
// 12.5 gives "12.50%".
CString Fmt(const char* format, double value)
{
    CString s;
    s.Format(format, value);
    return s;
}

// Counterpart of Fmt for a format with one "%d"; a double passed through such a format would be
// misread.
CString FmtInt(const char* format, int value)
{
    CString s;
    s.Format(format, value);
    return s;
}

// A divisor the pages never divide by zero with.
double NonZero(double value) { return value == 0 ? 1.0 : value; }

CString FormulaTitle(const CExchCalcMain& e)
{
    // Without a formula the title is the type name followed by a bare "-".
    const CExpression* f = e.m_header.m_formula;
    return e.m_header.GetTypeName() + "-" + (f ? f->GetName() : CString());
}

// The host's stock name within its 16-byte field.
CString StockName(const void* pInfo) { return ExchStockName(pInfo); }

// A stock's record carries its code where the summary has the stock count
// followed by 0.
CString StockText(const CExchStatBlock& r)
{
    // Byte 4 is the first one after the four-byte count: 0 in a summary, a character of the code
    // in a stock's record. The summary must keep that zero, or its count would be printed as a
    // stock code.
    if (reinterpret_cast<const BYTE*>(&r)[4] != 0)
        return r.m_code.GetCode();
    return FmtInt("共%d支", r.m_stockCount);
}

}  // namespace

// --- the runs ---

void CExchReport::Clear()
{
    // Resetting the caret request as well keeps the next page from inheriting the detail page's
    // jump to the start.
    m_runs.clear();
    m_cleared = true;
    m_caretToStart = false;
}

void CExchReport::Text(const CString& text, DWORD colour) { m_runs.push_back({text, colour, false}); }

void CExchReport::Line(const CString& text, DWORD colour) { m_runs.push_back({text, colour, true}); }

void CExchReport::Pair(const CString& label, const CString& value, DWORD labelColour, DWORD valueColour,
                       bool lineBreak)
{
    // Label and value have their own colours, so a pair takes two runs. The label is padded on the
    // left and the value on the right to 18 bytes: "胜率:" has 5 bytes and gets 13 blanks in front.
    // Longer texts are not cut and push the rest of the line to the right.
    CString l, v;
    l.Format("%18s", static_cast<LPCSTR>(label));
    v.Format("%-18s", static_cast<LPCSTR>(value));
    Text(l, labelColour);
    m_runs.push_back({v, valueColour, lineBreak});
}

void CExchReport::TwoPairs(const CString& label1, const CString& value1, const CString& label2,
                           const CString& value2, DWORD labelColour, DWORD valueColour, bool lineBreak)
{
    // The first pair must not break the line. With nothing overlong the line is 18 + 18 + 4 + 18 +
    // 18 = 76 bytes wide, which keeps the columns aligned.
    Pair(label1, value1, labelColour, valueColour, false);
    Text(CString("    "), kExchReportWhite);
    Pair(label2, value2, labelColour, valueColour, lineBreak);
}

CString CExchReport::GetText() const
{
    CString text;
    for (const ExchReportRun& r : m_runs) {
        text += r.text;
        if (r.lineBreak)
            text += "\r\n";
    }
    return text;
}

// --- condition texts ---

CString ExchBuyConditionText(const CExchCalcMain* pEngine)
{
    if (!pEngine)
        return CString();
    const CExchCalcMain& e = *pEngine;
    const CExpression* f = e.m_header.m_formula;
    // Tested before the operator, so a type 4 formula gets this text whatever comparison is
    // stored.
    if (f && f->GetType() == 4)
        return FormulaTitle(e) + e.GetParamText() + " 公式定义的买入条件";
    const CCondCompare& c = e.m_moneyRule.m_buyCompare;
    const BYTE op = c.m_nOperator;
    // With these operators the signal comes from the formula itself, so there is no line or value
    // to name.
    if (op == kExchBuyCondition || op == kExchBuySystem || op == kExchBuyColour)
        return CString("公式中定义的买入条件");
    CString text = FormulaTitle(e) + e.GetParamText() + "指标线:" + e.m_moneyRule.m_buyLine;
    const CString v1 = c.m_strValue1.Get(), v2 = c.m_strValue2.Get();
    // For the plain comparisons value 1 is what the line is compared with. For 6 and 7 value 1 is
    // a number of periods and value 2 the level crossed: "3" and "20" under 6 give "维持3周期后上穿20".
    switch (op) {
    case 0: text += "大于" + v1; break;
    case 1: text += "小于" + v1; break;
    case 2: text += "等于" + v1; break;
    case 3: text += "介于"; break;
    case 4: text += "上穿" + v1; break;
    case 5: text += "下破" + v1; break;
    case 6: text += "维持" + v1 + "周期后上穿" + v2; break;
    case 7: text += "保持" + v1 + "周期后下破" + v2; break;
    default: break;
    }
    return text;
}

CString ExchSellConditionText(const CExchCalcMain* pEngine)
{
    if (!pEngine)
        return CString();
    // The same type test as in the buy text: other formulas, or none, have no sell condition and
    // leave the closing to the close-out rules.
    const CExpression* f = pEngine->m_header.m_formula;
    return CString(f && f->GetType() == 4 ? "公式中定义的卖出条件" : "无卖出条件");
}

int ExchCloseRuleTexts(const CExchCalcMain* pEngine, CStringArray& texts)
{
    if (!pEngine)
        return 0;
    // Texts are appended in this fixed order and the array is not emptied first, so the caller
    // passes an empty one to get just these rules.
    const CExchCloseRule& r = pEngine->m_closeRule;
    CString s;
    if (r.m_targetOn)
        texts.Add(Fmt("买入%.f周期平仓", r.m_targetBars));
    if (r.m_takeProfitOn)
        texts.Add(Fmt("利润达到%.f%%止赢", r.m_takeProfitPercent));
    if (r.m_stopLossOn)
        texts.Add(Fmt("亏损达到%.f%%止损", r.m_stopLossPercent));
    if (r.m_fallBackOn) {
        // Two integers go into one text here, which neither Fmt nor FmtInt can do.
        s.Format("%d周期内回落亏损达到%d%%平仓", r.m_fallBackBars, r.m_fallBackPercent);
        texts.Add(s);
    }
    if (r.m_sidewaysOn) {
        s.Format("%d周期内横盘，振幅低于%d%%平仓", r.m_sidewaysBars, r.m_sidewaysPercent);
        texts.Add(s);
    }
    // 1 means that there was an engine; the array may still be empty when no rule is enabled.
    return 1;
}

// --- the settings page ---

void ExchReportSettings(CExchReport& report, const CExchCalcMain* pEngine, int mode, int resultId,
                        const CExchParamSet* pParams)
{
    // Returning before the clear leaves the report's previous runs in place.
    if (!pEngine)
        return;
    const CExchCalcMain& e = *pEngine;
    // pParams replaces just the set listed in the optimisation block at the end of the page; the
    // other lines still come from the engine.
    const CExchParamSet& params = pParams ? *pParams : e.m_paramSet;
    const CExchMoneyRule& m = e.m_moneyRule;
    const CExchTestRange& t = e.m_testRange;
    const DWORD black = kExchReportBlack, blue = kExchReportBlue, red = kExchReportRed, white = kExchReportWhite;
    CString s;
    report.Clear();
    report.Line(CString("                           系统测试设定"), black);

    report.Text(CString("测试方法："), black);
    report.Line(FormulaTitle(e) + e.GetOptimizeText(mode == 1, resultId), blue);

    report.Text(CString("测试时间："), black);
    // The dates are globals rather than engine members, so the page shows their values at the time
    // it is built. The casts give "%d" the int it needs.
    s.Format("%d-%d\t\t", static_cast<int>(ExchStartDate), static_cast<int>(ExchEndDate));
    report.Line(s + (m.m_excludeForcedClose ? "不计强制平仓" : "计强制平仓"), blue);

    report.Text(CString("测试周期："), black);
    CString period;
    PeriodIndexToName(period, static_cast<uint16_t>(e.m_header.m_period), nullptr);
    report.Line(period, blue);

    report.Text(CString("测试股票："), black);
    // A single stock is shown by name; several, or none, by their number, so an empty list reads
    // "共0支".
    if (t.m_stocks.GetSize() == 1)
        report.Text(StockName(t.m_stocks[0]) + "\t\t", blue);
    else
        report.Text(FmtInt("共%d支\t\t", static_cast<int>(t.m_stocks.GetSize())), blue);
    report.Text(CString("初始投入："), black);
    report.Line(Fmt("%.2f元", t.m_capital), blue);

    report.Text(CString("买入条件："), black);
    report.Line(ExchBuyConditionText(&e), blue);

    report.Text(CString("\t"), white);
    report.Text(CString("  当条件满足时："), black);
    CString money("在本周期按照收盘价");
    // m_moneyValue changes its unit with the mode: percent, yuan or shares. 30 reads "使用30%资金买入"
    // in the first case and "投入30.00元购买" in the second. Another mode ignores the value and uses
    // the whole money.
    switch (m.m_moneyMode) {
    case kMoneyPercent: money += Fmt("使用%.f%%资金买入", m.m_moneyValue); break;
    case kMoneyFixedAmount: money += Fmt("投入%.2f元购买", m.m_moneyValue); break;
    case kMoneyFixedShares: money += Fmt("买入%.f股", m.m_moneyValue); break;
    default: money += "使用全部资金买入"; break;
    }
    report.Line(money, blue);

    report.Text(CString("\t"), white);
    report.Text(CString("出现连续信号时："), black);
    CString repeat;
    // m_repeatPercent matters to the last two modes alone. An unknown mode leaves the text empty,
    // but the line is still written.
    switch (m.m_repeatMode) {
    case kRepeatNone: repeat = "不再买入"; break;
    case kRepeatSame: repeat = "与上一信号等同买入"; break;
    case kRepeatLess: repeat = Fmt("较前一信号减少%.2f%%买入", m.m_repeatPercent); break;
    case kRepeatMore: repeat = Fmt("较前一信号增加%.2f%%买入", m.m_repeatPercent); break;
    default: break;
    }
    // The ignore clause makes sense only when repeated signals buy at all, so it is dropped for
    // kRepeatNone even if the flag is set.
    if (m.m_repeatMode != kRepeatNone && m.m_ignoreRepeats == 1)
        repeat += "," + FmtInt("忽略%d周期内的连续信号", m.m_ignoreBars);
    report.Line(repeat, blue);

    report.Text(CString("卖出条件："), black);
    report.Line(ExchSellConditionText(&e), blue);

    report.Line(CString("平仓条件：(按照收盘价平仓)"), black);
    CStringArray close;
    ExchCloseRuleTexts(&e, close);
    // Two rules share a line, the first padded to 30 bytes. With five rules enabled there are
    // three lines, the last with an empty second column; with none the heading stands alone.
    for (int i = 0; i < close.GetSize(); i += 2) {
        report.Text(CString("\t"), white);
        const CString second = i + 1 < close.GetSize() ? close[i + 1] : CString();
        s.Format("%-30s%-s", static_cast<LPCSTR>(close[i]), static_cast<LPCSTR>(second));
        report.Line(s, blue);
    }

    // The holding limits apply to the whole-market model, so a single-stock test leaves this block
    // out.
    if (!t.m_singleStock) {
        report.Text(CString("\r\n"), white);
        report.Line(CString("采用全市场模型测试"), red);
        report.Text(CString("\t"), white);
        report.Text(CString("最大持有股票数："), black);
        report.Line(FmtInt("%d支", t.m_maxHeld), blue);
        report.Text(CString("\t"), white);
        report.Text(CString("最大单次买入股票数："), black);
        report.Line(t.m_buyAll ? CString("全部买入") : FmtInt("%d支", t.m_maxBuyPerBar), blue);
    }

    // Without an optimised parameter the page ends before this block.
    if (params.GetOptimisedCount() > 0) {
        report.Text(CString("\r\n"), white);
        report.Text(CString("系统将对以下参数进行优化:( 优化次数"), red);
        report.Text(FmtInt("%d", params.GetCombinationCount()), blue);
        report.Line(CString(")"), red);
        for (int k = 0; k < params.GetOptimisedCount(); ++k) {
            const CExchParamEntry* p = params.GetOptimisedEntry(k);
            if (!p)
                continue;
            // The name field may be filled to its last byte without a terminator, so it is copied
            // into a buffer one byte longer and ended there before "%s" reads it.
            char name[sizeof(p->m_name) + 1];
            std::memcpy(name, p->m_name, sizeof(p->m_name));
            name[sizeof(p->m_name)] = 0;
            report.Text(CString("\t"), white);
            s.Format(" %s：范围( %.2f--%.2f )，步长：%.2f", name, p->m_from, p->m_to, p->m_step);
            report.Line(s, blue);
        }
    }
}

// --- summary and detail ---

int ExchReportShow(CExchReport& report, const CExchCalcMain* pEngine, int stockIndex, int resultId, bool summary)
{
    // Without an engine the old page stays. A missing result, by contrast, is noticed after the
    // clear and leaves the report empty; both return -1.
    if (!pEngine)
        return -1;
    report.Clear();
    const CExchStatistics* stats = pEngine->FindStatistics(resultId);
    if (!stats)
        return -1;
    const CExchStatBlock* record = &stats->m_summary;
    // Both bounds must hold, since the summary's count and the number of blocks are kept
    // separately. An index outside them, such as -1, falls back to the summary of the whole
    // result.
    if (stockIndex >= 0 && stockIndex < stats->m_summary.m_stockCount && stockIndex < stats->GetBlockCount())
        record = stats->GetBlock(stockIndex);
    return summary ? ExchReportSummary(report, record, pEngine) : ExchReportDetail(report, record, pEngine);
}

int ExchReportSummary(CExchReport& report, const CExchStatBlock* pRecord, const CExchCalcMain* pEngine)
{
    if (!pRecord || !pEngine)
        return -1;
    const CExchStatBlock& r = *pRecord;
    const DWORD black = kExchReportBlack, blue = kExchReportBlue;
    // The summary's labels are its words with a colon.
    auto label = [](const char* word) { return CString(word) + ":"; };
    report.Line(CString("------------------------------系统测试摘要-----------------------------------"),
                kExchReportRed);
    report.Pair(label("测试股票"), StockText(r), black, blue, true);
    report.TwoPairs(label("年回报率"), Fmt("%.2f%%", r.m_annualReturn), label("年均交易次数"),
                    Fmt("%.2f次", r.m_tradesPerYear), black, blue, true);
    report.TwoPairs(label("胜率"), Fmt("%.2f%%", r.m_winRate), label("成功率"), Fmt("%.2f%%", r.m_signalSuccessRate),
                    black, blue, true);
    // Difference of the calendar years of two yyyymmdd dates: 20200301 to 20211231 gives 2021 -
    // 2020 = 1. Within one year it is 0, which NonZero turns into 1. The detail page derives its
    // years from the bar count, so the two yearly signal figures can differ.
    const int years = r.m_endDate / 10000 - r.m_startDate / 10000;
    report.TwoPairs(label("平均利润"), Fmt("%.2f元", r.m_netProfit / NonZero(r.m_trades)), label("年均信号数量"),
                    Fmt("%.2f次", r.m_signals / NonZero(years)), black, blue, true);
    report.TwoPairs(label("最大单次盈利"), Fmt("%.2f元", r.m_largestGain), label("最大单次亏损"),
                    Fmt("%.2f元", r.m_largestLoss), black, blue, true);
    // No line break here, because the red share of winning trades follows on the same line.
    report.TwoPairs(label("交易次数"), FmtInt("%d次", r.m_trades), label("盈利交易次数"), FmtInt("%d次", r.m_wins),
                    black, blue, false);
    // 100.0 makes the division one of doubles: 3 wins in 8 trades give 37.50%.
    report.Line(Fmt("  (占%.2f%%)", r.m_wins * 100.0 / NonZero(r.m_trades)), kExchReportRed);
    return 1;
}

int ExchReportDetail(CExchReport& report, const CExchStatBlock* pRecord, const CExchCalcMain* pEngine)
{
    if (!pRecord || !pEngine)
        return -1;
    const CExchStatBlock& r = *pRecord;
    const DWORD black = kExchReportBlack, blue = kExchReportBlue;
    auto two = [&](const char* l1, const CString& v1, const char* l2, const CString& v2) {
        report.TwoPairs(CString(l1), v1, CString(l2), v2, black, blue, true);
    };
    auto one = [&](const char* l, const CString& v) { report.Pair(CString(l), v, black, blue, true); };
    // The break is part of the text instead of the run's flag, so the run adds a single "\r\n".
    auto blank = [&] { report.Text(CString("\r\n"), kExchReportWhite); };

    report.Line(CString("------------------------------系统测试详细结果-----------------------------------"),
                kExchReportRed);
    one("测试股票:", StockText(r));
    two("净利润:", Fmt("%.2f元", r.m_netProfit), "净利润率:", Fmt("%.2f%%", r.m_netProfitRate));
    two("总盈利:", Fmt("%.2f元", r.m_totalGain), "总亏损:", Fmt("%.2f元", r.m_totalLoss));
    blank();
    two("交易次数:", FmtInt("%d次", r.m_trades), "胜率:", Fmt("%.2f%%", r.m_winRate));
    CString winsLosses;
    winsLosses.Format("%d/%d", r.m_wins, r.m_losses);
    two("年均交易次数:", Fmt("%.2f次", r.m_tradesPerYear), "盈利/亏损交易次数:", winsLosses);
    blank();
    two("最大单次盈利:", Fmt("%.2f元", r.m_largestGain), "最大单次亏损:", Fmt("%.2f元", r.m_largestLoss));
    // Losses are summed as negative amounts, so the mean loss and the ratio below are normally
    // negative. A gain of 600 in 3 wins and a loss of -200 in 2 losses give 200, -100 and a ratio
    // of -2.00. Without losses the divisor becomes 1 and the ratio equals the mean gain.
    const double meanGain = r.m_totalGain / NonZero(r.m_wins);
    const double meanLoss = r.m_totalLoss / NonZero(r.m_losses);
    two("平均盈利:", Fmt("%.2f元", meanGain), "平均亏损:", Fmt("%.2f元", meanLoss));
    two("平均利润:", Fmt("%.2f元", r.m_netProfit / NonZero(r.m_trades)), "平均盈利/平均亏损:",
        Fmt("%.2f", meanGain / NonZero(meanLoss)));
    blank();
    two("最大连续盈利次数:", FmtInt("%d次", r.m_mostWinsInRow), "最大连续亏损次数:",
        FmtInt("%d次", r.m_mostLossesInRow));
    one("交易平均周期数:", Fmt("%.2f", r.m_meanHolding));
    two("盈利交易平均周期:", Fmt("%.2f", r.m_meanHoldingWins), "亏损交易平均周期:",
        Fmt("%.2f", r.m_meanHoldingLosses));
    const double g = r.m_totalGain, l = r.m_totalLoss;
    // Net result over the sum of the absolute gain and loss, for a loss stored with either sign. A
    // gain of 600 and a loss of -200 take the second branch: 400 / 800 = 0.50. The factor lies
    // between -1 and 1.
    const double factor = l > 0 ? (g - l) / NonZero(g + l) : (g + l) / NonZero(g - l);
    one("盈利系数:", Fmt("%.2f", factor));
    blank();
    two("最大浮动盈利:", Fmt("%.2f元", r.m_maxFloatGain), "最大浮动亏损:", Fmt("%.2f元", r.m_maxFloatLoss));
    one("最大浮动盈亏差:", Fmt("%.2f", r.m_maxFloatGain - r.m_maxFloatLoss));
    blank();
    // Reports have always shown the effective investment with the fee
    // factor applied once more than the record holds; users compare against
    // earlier reports, so the line keeps it (净利润率 uses the record's value).
    two("总投入:", Fmt("%.2f元", r.m_totalInvestment), "有效投入:",
        Fmt("%.2f元", (1 + ExchFeeRate) * r.m_effectiveInvestment));
    two("年回报率:", Fmt("%.2f%%", r.m_annualReturn), "年有效回报率:", Fmt("%.2f%%", r.m_annualEffectiveReturn));
    two("简单买入持有回报:", Fmt("%.2f%%", r.m_holdReturn), "买入持有年回报率:",
        Fmt("%.2f%%", r.m_holdAnnualReturn));
    blank();
    two("总交易额:", Fmt("%.2f元", r.m_turnover), "交易费:", Fmt("%.2f元", r.m_fees));
    // Negative when the test lost money; with a net profit of 0 the line shows the fees
    // themselves.
    one("交易费/利润:", Fmt("%.2f", r.m_fees / NonZero(r.m_netProfit)));
    blank();
    CString dates;
    dates.Format("%d-%d", r.m_startDate, r.m_endDate);
    two("测试时间:", dates, "测试周期数:", FmtInt("%d", r.m_barsTested));
    two("平均仓位:", Fmt("%.2f%%", r.m_meanPosition), "最大仓位:", Fmt("%.2f%%", r.m_largestPosition));
    two("平均持仓量:", Fmt("%.2f股", r.m_meanHoldingSize), "最大持仓量:", Fmt("%.2f股", r.m_largestHoldingSize));
    blank();
    report.Line(CString("------------------------------买入信号统计-----------------------------------"),
                kExchReportRed);
    report.Line(CString("(统计所有买入信号点情况，不考虑交易测试中资金及策略造成的信号删除问题)"), black);
    one("成功率:", Fmt("%.2f%%", r.m_signalSuccessRate));
    // Counts 250 bars as a year, the same conversion as in MakeStockBlock: 500 bars give 2 years.
    // A single bar already gives 0.004, so in practice the replacement by 1 serves a record with
    // no bars.
    double years = r.m_barsTested * 0.004;
    if (std::fabs(years) < 0.001)
        years = 1;
    two("信号数量:", Fmt("%.0f", r.m_signals), "年均信号数量:", Fmt("%.2f次/年", r.m_signals / years));
    two("五日获利概率:", Fmt("%.2f%%", r.m_win5Rate), "十日获利概率:", Fmt("%.2f%%", r.m_win10Rate));
    two("二十日获利概率:", Fmt("%.2f%%", r.m_win20Rate), "目标周期获利概率:", Fmt("%.2f%%", r.m_winTargetRate));
    // The summary page leaves this unset, so the request is made for the detail page alone.
    report.m_caretToStart = true;
    return 1;
}

int ExchReportTips(CExchReport& report)
{
    report.Clear();
    report.Line(CString("------------------Morvex友情提示----------------------"), kExchReportBlue);
    report.Text(CString("\t"), kExchReportWhite);
    report.Line(CString("本测试结果仅供参考，风险自担！"), kExchReportRed);
    return 1;
}

// --- the word under the mouse ---

namespace {

// Plain ASCII ranges keep the answer independent of the locale, and bytes from 0x80 up do not
// match.
bool IsAsciiWordChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CString ExchWordAtColumn(LPCSTR line, int column)
{
    if (!line)
        return CString();
    const int len = static_cast<int>(std::strlen(line));
    // A column equal to the length is allowed: it stands just behind the last character, and the
    // backward scan can still find the word that ends there.
    if (column < 0 || column > len)
        return CString();
    const char* end = line + len;
    // A column inside a double-byte character means that character.
    column = CharStart936(line, len, column);

    // Backwards: the characters left of the column, from their end.
    int begin = column;
    // begin - 1 may be the second byte of a character, so CharStart936 finds where that character
    // starts; a distance of 2 marks it as double-byte. Double-byte characters of whatever kind
    // belong to the word, Chinese punctuation included.
    while (begin > 0) {
        const int prev = CharStart936(line, len, begin - 1);
        const unsigned char c = static_cast<unsigned char>(line[prev]);
        const bool doubleByte = begin - prev == 2;
        if (!doubleByte && !IsAsciiWordChar(c))
            break;
        begin = prev;
    }
    // Forwards from the column.
    const char* p = line + column;
    // "/" is accepted in this direction only, which is why a click left of it yields both halves
    // of a label and a click right of it just the second.
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const int n = CharLength936(p, end);
        if (n != 2 && c != '/' && !IsAsciiWordChar(c))
            break;
        p += n;
    }
    // In "胜率:" column 2 goes back to 0 and forward to 4, where ":" stops it, giving "胜率". If
    // neither scan takes a character the result is empty.
    return CString(line + begin, static_cast<int>(p - (line + begin)));
}
