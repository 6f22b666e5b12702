#include "tradetest/ExchDialogRules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/core/Cp936.h"
#include "tradetest/ExchSettings.h"

bool ExchParamEditOf(int id, int& row, int& field)
{
    const int base = id - 40011;
    if (base < 0 || base >= 10 * kExchParamRows || base % 10 > 2)
        return false;
    row = base / 10;
    field = base % 10;
    return true;
}

double ExchParamShownStep(const CExchParamEntry& entry)
{
    if (std::fabs(entry.m_step) > 0.001)
        return entry.m_step;
    const double step = std::fabs(entry.m_to - entry.m_from) * 0.05;
    // A range no double can hold in an int gives no usable step either.
    if (!(step < 2147483647.0))
        return 0.0;
    return std::floor(step + 0.5);
}

double ExchParamReadNumber(LPCSTR text)
{
    if (!text)
        return 0.0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!*text)
        return 0.0;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || errno == ERANGE || !std::isfinite(v))
        return 0.0;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end ? 0.0 : v;
}

bool ExchParamHasRows(const CExchParamSet& set) { return set.IsValid() && set.m_count > 0; }

CString ExchParamCountText(const CExchParamSet& set)
{
    if (!ExchParamHasRows(set))
        return CString("无参数，无法进行优化设置!");
    CString text;
    text.Format("总共要进行%d次计算", set.GetCombinationCount());
    return text;
}

bool ExchParamSetAcceptable(const CExchParamSet& set) { return set.GetCombinationCount() < kExchMaxCombinations; }

CString ExchParamLimitText()
{
    CString text;
    text.Format("优化计算次数不能大于%d次!\n请您重新设置!", kExchMaxCombinations);
    return text;
}

bool ExchReoptimizeStarts(int dialogResult, const CExchParamSet& set)
{
    return dialogResult == 1 /* IDOK */ && set.GetOptimisedCount() >= 1;
}

CString ExchResultCaption(const CString& typeName, const CString& formulaName, const CString& paramText)
{
    return typeName + "-" + formulaName + paramText + "-评测结果";
}

ExchResultLayout ExchLayoutResult(const UiRect& client, const UiRect& listRect, const UiRect& stockRect,
                                  int stockCount)
{
    ExchResultLayout out;
    out.content = listRect;
    out.stocks = stockRect;
    out.content.right = client.right - 6;
    out.stocks.right = client.right - 6;
    out.showStocks = stockCount > 1;
    if (out.showStocks) {
        const int height = stockRect.Height();
        out.stocks.bottom = client.bottom - 5;
        out.stocks.top = out.stocks.bottom - height;
        out.content.bottom = out.stocks.top - 5;
    } else {
        out.content.bottom = client.bottom - 5;
    }
    // A window too small for both keeps an empty content, never a negative one.
    if (out.content.bottom < out.content.top)
        out.content.bottom = out.content.top;
    if (out.content.right < out.content.left)
        out.content.right = out.content.left;
    return out;
}

int ExchByteColumn(LPCSTR line, int charColumn)
{
    if (!line || charColumn <= 0)
        return 0;
    const char* p = line;
    const char* end = line + std::strlen(line);
    for (int i = 0; i < charColumn && p < end; ++i)
        p = NextChar936(p, end);
    return static_cast<int>(p - line);
}
