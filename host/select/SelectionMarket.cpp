/*
 * Builds a repeatable stock market in memory from a short text and then answers lookups over it.
 * Load first only collects the lines of the text, then makes the stocks of each market line with
 * generated bars, then bends the planted stocks' bars to their closes, and last works out the
 * price fields from the finished bars. Each of these passes needs the one before it. The lookups
 * hand out pointers into the stock deque, so they hold until the next load clears it.
 */
#include "host/select/SelectionMarket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "framework/core/CString.h"
#include "formula/Condition.h"
#include "screening/SelectionData.h"
#include "shell/base/DateUtil.h"

// The extern is needed because a const object at namespace scope would otherwise be local to its
// own source.
extern const char kSelectionMarketText[];  // SelectionMarketText.cpp, made from the sample file

namespace {

// The civil date of a day count of DaysFromCivil.
int32_t CivilFromDays(int64_t z)
{
    // Moves day 0 from 1970-01-01 to 0000-03-01, so that a counted year starts in March and a leap
    // day is its last day. Day 0 becomes 719468, which gives era 4, year of era 369, day of year
    // 306 and mp 10, hence 1970-01-01.
    z += 719468;
    // Rounds down for negative counts too, which keeps doe within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    // January and February belong to the March-based year before, so they add one.
    const int64_t y = yoe + era * 400 + (m <= 2);
    return static_cast<int32_t>(y * 10000 + m * 100 + d);
}

// The weekdays from a first date on.
std::vector<int32_t> Weekdays(int32_t nFirst, int nCount)
{
    std::vector<int32_t> dates;
    int64_t day = DaysFromCivil(nFirst / 10000, nFirst / 100 % 100, nFirst % 100);
    while (static_cast<int>(dates.size()) < nCount) {
        // Adding 7 keeps the result at 0 or above for days before 1970, where % gives a negative
        // remainder. Day 0 gives 3, Thursday.
        const int64_t weekday = ((day % 7) + 7 + 3) % 7;  // 0 = Monday (1970-01-01 was a Thursday)
        if (weekday < 5)
            dates.push_back(CivilFromDays(day));
        ++day;
    }
    return dates;
}

// A small fixed-seed generator (the same numbers on every machine).
struct Generator {
    uint32_t state;
    uint32_t Next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // Between takes a remainder.
        return state >> 8;
    }
    // An integer from lo to hi inclusive.
    int Between(int lo, int hi) noexcept { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

bool ParseWord(const std::string& text, long& rValue)
{
    if (text.empty())
        return false;
    char* pEnd = nullptr;
    // Base 0 accepts hex market words: "0x10" reads as 16. It also takes a leading zero as octal,
    // so "010" reads as 8.
    rValue = std::strtol(text.c_str(), &pEnd, 0);
    return pEnd && *pEnd == '\0';
}

bool IsCode(const std::string& code)
{
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const char* CSelectionMarket::DefaultText() noexcept { return kSelectionMarketText; }

SelectionStock* CSelectionMarket::FindStock(uint16_t nMarket, const char* pCode)
{
    if (!pCode)
        return nullptr;
    // Compares exactly six bytes, so the code needs no terminator but must have six readable
    // characters.
    for (SelectionStock& s : m_stocks)
        if (s.info.key.market == nMarket && std::memcmp(s.info.key.code, pCode, 6) == 0)
            return &s;
    return nullptr;
}

SelectionStock* CSelectionMarket::FindStockByKey(const void* pKey)
{
    if (!pKey)
        return nullptr;
    uint16_t nMarket = 0;
    // Copied out instead of read through a cast, since the key may lie at any alignment.
    std::memcpy(&nMarket, pKey, sizeof nMarket);
    return FindStock(nMarket, static_cast<const char*>(pKey) + 2);
}

std::vector<SelectionStock*> CSelectionMarket::StocksOfRange(const StockRange* pRange)
{
    std::vector<SelectionStock*> stocks;
    if (!pRange)
        return stocks;
    std::set<int32_t> seen;
    for (INT_PTR i = 0; i < pRange->GetCount(); ++i) {
        const CStockRangeItem* pItem = pRange->GetAt(i);
        // A market word that was already seen is skipped, so the order of the result follows each
        // word's first entry.
        if (!pItem || !seen.insert(pItem->m_nType).second)
            continue;
        for (SelectionStock& s : m_stocks)
            if (s.info.key.market == pItem->m_nType)
                stocks.push_back(&s);
    }
    return stocks;
}

void CSelectionMarket::Generate(SelectionStock& stock, uint32_t nSeed) const
{
    Generator g{nSeed};
    // The outcome depends on the seed and on the order of the draws below. Adding, removing or
    // moving a Between call changes the bars of every stock.
    const std::vector<int32_t> dates = Weekdays(m_nFirstDate, m_nBars);
    stock.bars.assign(static_cast<size_t>(m_nBars), BarRecord{});
    int32_t close = g.Between(5000, 30000);
    for (int i = 0; i < m_nBars; ++i) {
        BarRecord& b = stock.bars[static_cast<size_t>(i)];
        std::memset(&b, 0, sizeof b);
        b.date = dates[static_cast<size_t>(i)];
        // Moves in hundredths of a per cent, under 3 % either way after rounding.
        const int32_t open = static_cast<int32_t>(static_cast<int64_t>(close) * (10000 + g.Between(-50, 50)) / 10000);
        // Taken from the previous close, not from this bar's open, so the drawn figure bounds the
        // move from close to close. From 10000 a draw of 290 gives 10290, a rise of 2.9 %.
        const int32_t next = static_cast<int32_t>(static_cast<int64_t>(close) * (10000 + g.Between(-290, 290)) / 10000);
        b.open = open;
        b.close = next;
        b.high = std::max(open, next) + g.Between(0, 20);
        b.low = std::min(open, next) - g.Between(0, 20);
        b.volume = static_cast<uint32_t>(g.Between(100, 5000)) * 100u;
        b.amount = static_cast<int32_t>(static_cast<int64_t>(b.volume) * next / 1000);
        close = next;
    }
}

bool CSelectionMarket::LoadFile(const char* pszPath, std::string* pError)
{
    std::ifstream in(pszPath ? pszPath : "", std::ios::binary);
    if (!in) {
        // Empties the market as a failed Load does, so a caller finds no stocks of an earlier load
        // after a false result.
        m_stocks.clear();
        if (pError)
            *pError = std::string("cannot read ") + (pszPath ? pszPath : "");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Load(text.str(), pError);
}

bool CSelectionMarket::Load(const std::string& text, std::string* pError)
{
    // Every setting goes back to its default first, so nothing carries over from an earlier text.
    m_stocks.clear();
    m_nSeed = 1;
    m_nBars = 0;
    m_nFirstDate = 20240102;
    struct Market {
        long word, count;
        long firstCode;
    };
    struct Plant {
        long word;
        std::string code;
        double close;
        int line;
    };
    std::vector<Market> markets;
    std::vector<Plant> plants;
    // Drops whatever was built so far and returns false, so that each error below can leave in one
    // statement.
    auto fail = [&](int nLine, const std::string& why) {
        m_stocks.clear();
        if (pError)
            *pError = "line " + std::to_string(nLine) + ": " + why;
        return false;
    };
    std::istringstream lines(text);
    std::string line;
    int nLine = 0;
    // Stocks are made only after the last line, so a seed or bar count also applies to market
    // lines above it. When a setting is repeated, the last one wins.
    while (std::getline(lines, line)) {
        ++nLine;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        long a = 0, b = 0, c = 0;
        if (w[0] == "seed" && w.size() == 2 && ParseWord(w[1], a) && a >= 0) {
            m_nSeed = static_cast<uint32_t>(a);
        } else if (w[0] == "bars" && w.size() == 2 && ParseWord(w[1], a) && a >= 2 && a <= 5000) {
            m_nBars = static_cast<int>(a);
        } else if (w[0] == "first" && w.size() == 2 && ParseWord(w[1], a) && a > 19700101 && a < 21000101) {
            m_nFirstDate = static_cast<int32_t>(a);
        } else if (w[0] == "market" && w.size() == 4 && ParseWord(w[1], a) && a > 0 && a <= 0xFFFF &&
                   ParseWord(w[2], b) && b >= 0 && b <= 100000 && IsCode(w[3])) {
            // Read in base 10 because codes start with zeros: "000010" must give 10, not octal 8.
            c = std::strtol(w[3].c_str(), nullptr, 10);
            // Keeps every generated code at six digits. 999999 with a count of 1 just fits, with a
            // count of 2 it fails.
            if (c + b > 1000000)
                return fail(nLine, "codes beyond 999999");
            markets.push_back({a, b, c});
        } else if (w[0] == "plant" && w.size() == 4 && ParseWord(w[1], a) && a > 0 && a <= 0xFFFF && IsCode(w[2])) {
            char* pEnd = nullptr;
            const double close = std::strtod(w[3].c_str(), &pEnd);
            // Written as a negated comparison so that NaN is refused too. The upper bound gives
            // 1000000000 in thousandths, which fits the bars' 32-bit prices.
            if (!pEnd || *pEnd != '\0' || !(close > 0.01) || close > 1000000.0)
                return fail(nLine, "bad close " + w[3]);
            plants.push_back({a, w[2], close, nLine});
        } else {
            return fail(nLine, "cannot read \"" + line + "\"");
        }
    }
    // The planting and the rise field both read the bar before the last, so two bars are the least
    // that works.
    if (m_nBars < 2)
        return fail(nLine, "no bar count");

    // Counts on through all market lines, and past skipped duplicates as well. Seed and capital
    // follow from it, so inserting a market line changes the stocks made after it.
    uint32_t nIndex = 0;
    for (const Market& m : markets) {
        for (long k = 0; k < m.count; ++k, ++nIndex) {
            char code[8];
            std::snprintf(code, sizeof code, "%06ld", m.firstCode + k);
            // When market lines overlap, the stock made first stays.
            if (FindStock(static_cast<uint16_t>(m.word), code))
                continue;
            m_stocks.emplace_back();
            SelectionStock& s = m_stocks.back();
            std::memset(&s.info.key, 0, sizeof s.info.key);
            std::memset(s.info.name, 0, sizeof s.info.name);
            s.info.key.market = static_cast<uint16_t>(m.word);
            std::memcpy(s.info.key.code, code, 6);
            const CString name = CString("样本") + code;
            // The field was zeroed above, so a shorter name ends in zeros, while one that fills
            // the field has no terminator.
            std::memcpy(s.info.name, name.GetString(), std::min(static_cast<size_t>(name.GetLength()), sizeof s.info.name));
            Generate(s, m_nSeed + nIndex * 7919u);
            // Gives 10000 to 99999, which leaves the planted stocks' 500000 outside the generated
            // range.
            s.fields[kFieldCapital] = 10000.0 + static_cast<double>((nIndex * 37u) % 90000u);
        }
    }
    for (const Plant& p : plants) {
        SelectionStock* s = FindStock(static_cast<uint16_t>(p.word), p.code.c_str());
        if (!s)
            return fail(p.line, "no stock " + p.code + " in that market");
        // The last day rises 10 % to the given close; the bars before keep
        // their shape, scaled to end at the close before.
        const int n = static_cast<int>(s->bars.size());
        // A close of 11.00 gives last 11000 and before 10000. If the bar before the last closed at
        // 8000, f is 1.25 and all earlier prices grow by a quarter.
        const double last = std::round(p.close * kPriceUnit);
        const double before = std::round(last / 1.1);
        const double f = before / s->bars[static_cast<size_t>(n - 2)].close;
        for (int i = 0; i < n - 1; ++i) {
            BarRecord& b = s->bars[static_cast<size_t>(i)];
            b.open = static_cast<int32_t>(std::lround(b.open * f));
            b.high = static_cast<int32_t>(std::lround(b.high * f));
            b.low = static_cast<int32_t>(std::lround(b.low * f));
            b.close = static_cast<int32_t>(std::lround(b.close * f));
        }
        // Set outright, so the rise is measured from exactly this price whatever the scaling
        // rounded to.
        s->bars[static_cast<size_t>(n - 2)].close = static_cast<int32_t>(before);
        // The last bar runs from its low at the old close to its high at the new one. Its date,
        // volume and amount stay as generated.
        BarRecord& b = s->bars[static_cast<size_t>(n - 1)];
        b.open = static_cast<int32_t>(before);
        b.low = static_cast<int32_t>(before);
        b.close = static_cast<int32_t>(last);
        b.high = static_cast<int32_t>(last);
        s->planted = true;
        s->fields[kFieldCapital] = 500000.0;
    }
    // Comes after the planting so that planted stocks get their fields from the changed bars:
    // 11000 after 10000 gives a rise of 10.
    for (SelectionStock& s : m_stocks) {
        const size_t n = s.bars.size();
        const double close = s.bars[n - 1].close, prev = s.bars[n - 2].close;
        s.fields[kFieldLastClose] = close / kPriceUnit;
        s.fields[kFieldRise] = prev > 0 ? (close / prev - 1.0) * 100.0 : 0.0;
    }
    return true;
}
