/*
 * Turns records handed over by the host, read as raw bytes at fixed offsets, into numbers and
 * texts, and looks up stocks and finance item names. A quote code or host id is first mapped to a
 * small code by QuoteCodeOf, and GetQuoteField then picks and scales the bytes. Finance ids map
 * straight to an offset by arithmetic, and a name reaches such an id through GetFinanceFieldId,
 * which prefers the installed table. Unknown codes and null records come back from the readers as
 * kMissingValue, so callers test for that value. The shared state is the installed table pointer,
 * the default stock and the buffer behind StockCodeText.
 */
#include "builtins/StockInfo.h"

#include <cstring>

#include "framework/core/Archive.h"
#include "framework/core/Maps.h"

namespace {

// Host records are packed: every field is read by copying its bytes.
template <class T>
T ReadAt(const void* pRecord, size_t nOffset) noexcept
{
    // The copy is needed because fields can sit at offsets that are no multiple of their size,
    // such as the statement floats from byte 14; dereferencing a cast pointer there would be
    // undefined.
    T v;
    std::memcpy(&v, static_cast<const char*>(pRecord) + nOffset, sizeof v);
    return v;
}

// A fixed text field up to its first zero byte, at most nMax bytes.
CString FixedText(const char* pch, int nMax)
{
    int n = 0;
    while (n < nMax && pch[n] != '\0')
        ++n;
    return CString(pch, n);
}

// The counterpart of FixedText: shorter texts are padded with zeros, longer ones are cut. A text
// that fills the field leaves no terminator, so the field must be read back with its size as the
// limit.
void StoreFixedText(char* pDest, int nSize, const CString& text) noexcept
{
    std::memset(pDest, 0, static_cast<size_t>(nSize));
    const int n = text.GetLength() < nSize ? text.GetLength() : nSize;
    std::memcpy(pDest, text.GetString(), static_cast<size_t>(n));
}

SeriesValue Missing() noexcept { return SeriesValue(kMissingValue); }

}  // namespace

// --- CStockInfo -----------------------------------------------------------------------

CStockInfo::CStockInfo() noexcept : key{}, name{}, secondName{}, value1(0), value2(0) {}

// The default constructor runs first so that the fields are defined before the copy. The virtual
// call made here resolves to this class's own CopyFrom.
CStockInfo::CStockInfo(const CStockInfo& src) noexcept : CStockInfo() { CopyFrom(&src); }

CStockInfo& CStockInfo::operator=(const CStockInfo& src) noexcept
{
    CopyFrom(&src);
    return *this;
}

CString CStockInfo::GetName() const { return FixedText(name, sizeof name); }

// Copies field by field rather than as one block, so the destination keeps its own virtual table
// pointer. Copying a record onto itself is skipped, since memcpy must not be given overlapping
// ranges.
void CStockInfo::CopyFrom(const CStockInfo* pSource)
{
    if (!pSource || pSource == this)
        return;
    std::memcpy(&key, &pSource->key, sizeof key);
    std::memcpy(name, pSource->name, sizeof name);
    std::memcpy(secondName, pSource->secondName, sizeof secondName);
    value1 = pSource->value1;
    value2 = pSource->value2;
}

// Both branches must keep the same order and the same types, or stored data no longer loads. The
// market word passes through a signed short and back unchanged: 0x9101 is written as -28415 and
// the cast to uint16_t restores 0x9101.
void CStockInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<short>(key.market);
        ar << GetCode() << GetName() << GetSecondName();
        ar << static_cast<int>(value1) << static_cast<int>(value2);
        return;
    }
    // Everything is read into locals first, so an extraction that throws leaves the record as it
    // was.
    short market = 0;
    CString code, first, second;
    int v1 = 0, v2 = 0;
    ar >> market >> code >> first >> second >> v1 >> v2;
    key.market = static_cast<uint16_t>(market);
    StoreFixedText(key.code, sizeof key.code, code);
    StoreFixedText(name, sizeof name, first);
    StoreFixedText(secondName, sizeof secondName, second);
    value1 = v1;
    value2 = v2;
}

CString CStockInfo::GetCode() const { return FixedText(key.code, sizeof key.code); }

CString CStockInfo::GetSecondName() const { return FixedText(secondName, sizeof secondName); }

int CStockInfo::MatchKeyword(const CString* pKeyword, int* pPosition) const
{
    // The lambda writes its result here by reference, so after a chain of searches this holds the
    // outcome of the last one run. A null keyword runs none and leaves -1.
    int nPos = -1;
    auto search = [&](CString text) {
        text.MakeUpper();
        nPos = text.Find(pKeyword->GetString());
        return nPos >= 0;
    };
    if (pKeyword) {
        const CString code = GetCode();
        bool found = search(code);
        // The keyboard wizard lets a user type a code without its leading
        // zeros.
        if (!found && code.GetLength() > 0 && code[0] == '0' && !pKeyword->IsEmpty() &&
            (*pKeyword)[0] == '0') {
            found = search(code.Mid(1));
            if (!found && pKeyword->GetLength() > 1)
                found = search(code.Mid(2));
        }
        if (!found) {
            // The offset counts from the trimmed text: for a name of two blanks and "ABC", the
            // keyword "B" gives 1, not 3.
            CString first = GetName();
            first.TrimLeft(' ');
            found = search(first);
        }
        if (!found)
            search(GetSecondName());
    }
    if (pPosition)
        *pPosition = nPos;
    return nPos;
}

// --- lookup ---------------------------------------------------------------------------

const char* StockCodeText(const void* pRecord) noexcept
{
    static char s_text[7];
    // Clearing all seven bytes supplies the terminator that a full six-character code lacks.
    std::memset(s_text, 0, sizeof s_text);
    if (pRecord)
        std::memcpy(s_text, static_cast<const StockCode*>(pRecord)->code, 6);
    return s_text;
}

CStockInfo* GetDefaultStock() noexcept
{
    // The pointer handed out is to this one shared object, so a caller that changes it changes the
    // default stock for later callers too.
    static CStockInfo s_stock = [] {
        CStockInfo stock;
        stock.key.market = 0x1101;
        std::memcpy(stock.key.code, "000001", 6);
        return stock;
    }();
    return &s_stock;
}

// The key is not consulted, so a non-null answer need not carry the code that was asked for.
CStockInfo* FindStock(const StockCode* pKey, BOOL bAllowDefault) noexcept
{
    (void)pKey;
    return bAllowDefault ? GetDefaultStock() : nullptr;
}

bool IsPlainStockCode(const char* pszCode) noexcept
{
    if (!pszCode)
        return false;
    // A short text fails at its own zero byte, before anything past its end is read: "60000" stops
    // at i = 5. Index 6 is looked at only after six good characters, and there "6000001" fails.
    // The explicit ranges keep the test independent of the locale.
    for (int i = 0; i < 6; ++i) {
        const char c = pszCode[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return pszCode[6] == '\0';
}

// --- quote record ---------------------------------------------------------------------

namespace {

// Offsets of the quote record's fields.
enum : size_t {
    kQuotePrevClose = 44,
    kQuoteAvgVolume5 = 48,
    kQuoteMinutesDone = 52,
    kQuoteCurrentVolume = 56,
    kQuoteOuterVolume = 60,  // id 10066
    kQuoteInnerVolume = 64,  // id 10065
    kQuoteOpen = 76,
    kQuoteHigh = 80,
    kQuoteLow = 84,
    kQuoteLast = 88,
    kQuoteTotalVolume = 92,
    kQuoteAmount = 96,
    // Level k has its price at 100 + 8k and its volume 4 bytes later. Five levels fill bytes 100
    // to 139, so the asks follow directly at 140 and end where the hand size begins at 180.
    kQuoteBids = 100,  // price, volume; 8 bytes a level
    kQuoteAsks = 140,
    kQuoteHandSize = 180,
    kQuoteTradable = 236,
    kQuoteEarnings = 244,
    kQuoteMinutesOfDay = 252,
};

// The codes below 40 that each host field id stands for.
struct QuoteIdCode {
    int id;
    int code;
};
constexpr QuoteIdCode kQuoteIds[] = {
    {10059, 3},  {10048, 4},  {10053, 5},  {10054, 6},  {10049, 7},  {10051, 8},  {10052, 9},
    {10067, 10}, {10069, 11}, {10050, 12}, {10070, 13}, {10057, 14}, {10071, 15}, {10072, 16},
    {10060, 17}, {10062, 18}, {10064, 19}, {10061, 20}, {10063, 21}, {10065, 22}, {10066, 23},
    {10122, 37}, {10123, 38}, {10124, 39},
};

// Codes 0 to 39 pass through unchanged, and listed host ids are translated, so 10054 becomes 6.
// Other values give -1, which ends in the default case of GetQuoteField.
int QuoteCodeOf(int nCode) noexcept
{
    if (nCode >= 0 && nCode < 40)
        return nCode;
    for (const QuoteIdCode& e : kQuoteIds)
        if (e.id == nCode)
            return e.code;
    return -1;
}

}  // namespace

SeriesValue GetQuoteField(const void* pQuote, int nCode, double priceUnit, int nUnused)
{
    (void)nUnused;
    if (!pQuote)
        return Missing();
    const double d = priceUnit > 0.0 ? priceUnit : 1.0;
    const int32_t hand = ReadAt<int32_t>(pQuote, kQuoteHandSize);
    // Shares per hand. A value below 1 is replaced by 100, which also keeps the divisions below
    // from dividing by zero.
    const uint32_t L = hand < 1 ? 100u : static_cast<uint32_t>(hand);
    auto price = [&](size_t off) { return SeriesValue(ReadAt<int32_t>(pQuote, off) / d); };
    // Whole hands only: the division is done in integers before the conversion, so 12345 shares at
    // 100 a hand give 123.
    auto hands = [&](size_t off) { return SeriesValue(static_cast<double>(ReadAt<uint32_t>(pQuote, off) / L)); };
    auto bidPrice = [](int k) { return kQuoteBids + 8 * static_cast<size_t>(k); };
    auto askPrice = [](int k) { return kQuoteAsks + 8 * static_cast<size_t>(k); };
    // Bid and ask totals of the five levels, in 64 bits: five u32 volumes
    // overflow 32.
    auto sums = [&](int64_t& B, int64_t& S) {
        B = S = 0;
        for (int k = 0; k < 5; ++k) {
            B += ReadAt<uint32_t>(pQuote, bidPrice(k) + 4);
            S += ReadAt<uint32_t>(pQuote, askPrice(k) + 4);
        }
    };
    // These stay in the host's raw integer scale. Ratios of two prices need no unit, and only
    // results that are themselves prices are divided by d.
    const double prev = ReadAt<int32_t>(pQuote, kQuotePrevClose);
    const double last = ReadAt<int32_t>(pQuote, kQuoteLast);
    const double totalVolume = ReadAt<uint32_t>(pQuote, kQuoteTotalVolume);

    switch (QuoteCodeOf(nCode)) {
    case 3: return price(kQuotePrevClose);
    case 4: return price(kQuoteOpen);
    case 5: return price(kQuoteHigh);
    case 6: return price(kQuoteLow);
    case 7: return price(kQuoteLast);
    case 8: return hands(kQuoteTotalVolume);
    case 9: return hands(kQuoteCurrentVolume);
    case 10: return SeriesValue(ReadAt<int32_t>(pQuote, kQuoteAmount) * 0.0001);
    case 11:
        if (totalVolume == 0.0)
            return Missing();
        // The unit is multiplied in and divided out again, so the average is amount over volume
        // whatever priceUnit is.
        return SeriesValue(d * ReadAt<int32_t>(pQuote, kQuoteAmount) / totalVolume / d);
    case 12: return SeriesValue((last - prev) / d);
    case 13:
        if (prev == 0.0)
            return Missing();
        // The high is widened to double before the subtraction, so the difference cannot overflow
        // an int. High 1100, low 1000 and previous close 1000 give 10 percent.
        return SeriesValue((static_cast<double>(ReadAt<int32_t>(pQuote, kQuoteHigh)) -
                            ReadAt<int32_t>(pQuote, kQuoteLow)) * 100.0 / prev);
    case 14:
        // A last price of 0 gives the missing value instead of a fall of 100 percent.
        if (prev == 0.0 || last == 0.0)
            return Missing();
        return SeriesValue((last - prev) * 100.0 / prev);
    case 15: {
        int64_t B, S;
        sums(B, S);
        if (B + S == 0 || B == S)
            return Missing();
        // Bids of 300 against asks of 100 give 200 * 10000 / 400 * 0.01 = 50. Equal totals were
        // already answered with the missing value, not 0.
        return SeriesValue(static_cast<double>(B - S) * 10000.0 / static_cast<double>(B + S) * 0.01);
    }
    case 16: {
        int64_t B, S;
        sums(B, S);
        return SeriesValue(static_cast<double>((B - S) / static_cast<int64_t>(L)));
    }
    case 17: {
        const double avg5 = ReadAt<uint32_t>(pQuote, kQuoteAvgVolume5);
        const double minutesDone = ReadAt<int32_t>(pQuote, kQuoteMinutesDone);
        // The added 1 keeps the divisor from being zero at minute 0. With 240 minutes a day, 119
        // done, a total of 6000 and an average of 10000, the result is 240 * 6000 / (120 * 10000)
        // = 1.2.
        const double divisor = (minutesDone + 1.0) * avg5;
        if (avg5 == 0.0 || divisor == 0.0)
            return Missing();
        return SeriesValue(ReadAt<int32_t>(pQuote, kQuoteMinutesOfDay) * totalVolume * 100.0 / divisor * 0.01);
    }
    case 18: return hands(bidPrice(0) + 4);
    case 19: return hands(askPrice(0) + 4);
    case 20:
    case 28: return price(bidPrice(0));
    case 21:
    case 34: return price(askPrice(0));
    case 22: return hands(kQuoteInnerVolume);
    case 23: return hands(kQuoteOuterVolume);
    // Codes 25 to 36 have no entry in kQuoteIds, so here nCode is the code itself and can index
    // the level: 27 reads the volume of bid level 2 at byte 120. Codes 20 and 21 can come from a
    // host id, which is why their cases use a fixed level 0.
    case 25:
    case 26:
    case 27: return hands(bidPrice(nCode - 25) + 4);
    case 29:
    case 30: return price(bidPrice(nCode - 28));
    case 31:
    case 32:
    case 33: return hands(askPrice(nCode - 31) + 4);
    case 35:
    case 36: return price(askPrice(nCode - 34));
    case 37: {
        const double T = ReadAt<double>(pQuote, kQuoteTradable);
        // Above 10000 the two factors cancel and the result is volume / T. At or below it T counts
        // in ten-thousands: a volume of 1000000 with T = 5000 gives 0.02. A zero T gives 0, not
        // the missing value.
        if (T > 10000.0)
            return SeriesValue(totalVolume / (T * 0.0001) * 0.0001);
        if (T == 0.0)
            return SeriesValue(0.0);
        return SeriesValue(totalVolume / T * 0.0001);
    }
    case 38: return hands(kQuoteAvgVolume5);
    case 39: {
        const double E = d * ReadAt<double>(pQuote, kQuoteEarnings);
        if (E == 0.0 || last == 0.0)
            return Missing();
        // This equals the price divided by the earnings: last 1000 at unit 100 with earnings 0.5
        // gives E = 50 and a result of 20, the same as 10 / 0.5.
        return SeriesValue(d * (last / E / d));
    }
    default: return Missing();
    }
}

// --- finance block and statement record -----------------------------------------------

SeriesValue GetFloatField(const void* pFinanceBlock, unsigned nId)
{
    if (!pFinanceBlock)
        return Missing();
    // The two id ranges are adjacent in the block: the first fills bytes 8 to 47, the second bytes
    // 48 to 159. Ids between them have no field.
    if (nId >= 11150 && nId <= 11159)
        return SeriesValue(ReadAt<float>(pFinanceBlock, 8 + 4 * (nId - 11150)));
    if (nId >= 11172 && nId <= 11199)
        return SeriesValue(ReadAt<float>(pFinanceBlock, 48 + 4 * (nId - 11172)));
    return Missing();
}

SeriesValue GetFloatFieldAt(const void* pFinanceBlock, int nIndex)
{
    // Index 0 is the float at byte 8, so -1 reaches byte 4 and 37 the last float at byte 156.
    // Index 10 is the same field as id 11172.
    if (!pFinanceBlock || nIndex < -1 || nIndex > 37)
        return Missing();
    return SeriesValue(ReadAt<float>(pFinanceBlock, static_cast<size_t>(8 + 4 * nIndex)));
}

SeriesValue GetFinanceField(const void* pStatementRecord, unsigned nId)
{
    if (!pStatementRecord)
        return Missing();
    // Id 30117 is the float at byte 482, the last four bytes of the record.
    if (nId >= 30000 && nId <= 30117)
        return SeriesValue(ReadAt<float>(pStatementRecord, 14 + 4 * (nId - 30000)));
    if (nId == 30118)
        return SeriesValue(ReadAt<int32_t>(pStatementRecord, 6));
    return Missing();
}

namespace {
// Borrowed from the host and not released here, so the table must outlive its use or be replaced
// by null first.
const CMapStringToPtr* g_pFinanceFieldTable = nullptr;
}  // namespace

void SetFinanceFieldTable(const CMapStringToPtr* pTable) noexcept { g_pFinanceFieldTable = pTable; }

const CMapStringToPtr* GetFinanceFieldTable() noexcept { return g_pFinanceFieldTable; }

int GetFinanceFieldId(const CString& name, int32_t* pOut)
{
    CString trimmed(name);
    trimmed.Trim();
    if (const CMapStringToPtr* pTable = GetFinanceFieldTable()) {
        CString upper(trimmed);
        upper.MakeUpper();
        void* pEntry = nullptr;
        // A name that is absent, or mapped to a null entry, falls through to the reading of digits
        // below.
        if (pTable->Lookup(upper.GetString(), pEntry) && pEntry) {
            const int32_t first = ReadAt<int32_t>(pEntry, 0);
            if (pOut) {
                pOut[0] = first;
                pOut[1] = ReadAt<int32_t>(pEntry, 4);
            }
            return first;
        }
    }
    int id = -1;
    if (!trimmed.IsEmpty() && trimmed[0] >= '0' && trimmed[0] <= '9') {
        long n = 0;
        // Digits are read up to the first other character, so "12ABC" gives 30012. Stopping once n
        // reaches 1000 keeps a long run of digits from overflowing, and "12345" stops at 1234 and
        // gives -1. Results above 30118 are possible, and GetFinanceField answers those with the
        // missing value.
        for (int i = 0; i < trimmed.GetLength() && trimmed[i] >= '0' && trimmed[i] <= '9' && n < 1000; ++i)
            n = n * 10 + (trimmed[i] - '0');
        if (n <= 999)
            id = 30000 + static_cast<int>(n);
    }
    if (pOut) {
        pOut[0] = id;
        pOut[1] = 0;
    }
    return id;
}
