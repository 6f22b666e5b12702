// The host's stock key and stock record, the module's stock lookup, and the
// field readers that turn a host quote record, a finance block or a statement
// record into a value by field code (the vocabulary of DYNAINFO and FINANCE).
//
// Every record here is the host's, handed over by pointer: byte-exact,
// little-endian and packed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/SeriesValue.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "shell/base/HostLink.h"

class CArchive;
class CMapStringToPtr;
class CMapStringToPtr;

// What the readers answer for a field they do not know or a record that is
// missing: the int32 0x80000000 as a double. Distinct from the no-data marker
// of series elements.
constexpr double kMissingValue = -2147483648.0;

constexpr bool IsMissingValue(double v) noexcept { return v == kMissingValue; }

// The 8-byte stock key: market word (its high four bits are the market
// group: 0x1000, 0x2000, 0x4000 or 0x8000) and the code, not zero-terminated.
// The host link's record of the same bytes.
using StockCode = StockCodeRecord;

#pragma pack(push, 1)

// The host's 52-byte stock record. The host's records carry the host's
// virtual table; the module only calls these operations on them, in this
// slot order.
class CStockInfo {
public:
    CStockInfo() noexcept;
    CStockInfo(const CStockInfo& src) noexcept;
    CStockInfo& operator=(const CStockInfo& src) noexcept;

    // The name, at most 16 characters.
    virtual CString GetName() const;
    // The code, both names and both host values of another record (nothing
    // for a null one).
    virtual void CopyFrom(const CStockInfo* pSource);
    // int16 market word, then the code, the name and the second name as
    // framework strings, then the two host values; loading cuts the texts
    // to 6, 16 and 16 characters.
    virtual void Serialize(CArchive& ar);

    // The code as a 6-character string (shorter when it holds a zero byte).
    CString GetCode() const;
    // At most 16 characters.
    CString GetSecondName() const;
    // Where the keyword occurs in the first of the stock's texts that holds
    // it (code, the code without its leading "0"s as the keyboard wizard
    // types them, the name without leading blanks, the second name), as a
    // byte offset; -1 when none does. The texts are compared upper-cased;
    // the keyword is not changed. The position also goes to *pPosition.
    int MatchKeyword(const CString* pKeyword, int* pPosition = nullptr) const;

    StockCode key;
    char name[16];
    char secondName[16];
    int32_t value1;  // the block built-ins read it as the base price
    int32_t value2;
};

#pragma pack(pop)

static_assert(sizeof(StockCode) == 8, "stock key is 8 bytes");
static_assert(sizeof(CStockInfo) == 52, "stock record is 52 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(StockCode, code) == 2, "stock key layout");
static_assert(offsetof(CStockInfo, key) == 4 && offsetof(CStockInfo, name) == 12 &&
                  offsetof(CStockInfo, secondName) == 28 && offsetof(CStockInfo, value1) == 44 &&
                  offsetof(CStockInfo, value2) == 48,
              "stock record layout shared with the host");
#pragma GCC diagnostic pop

// The 6-character code of a record that begins with a StockCode, as a
// zero-terminated text in a module buffer that the next call overwrites.
// A null record gives the empty text.
const char* StockCodeText(const void* pRecord) noexcept;

// The module keeps no stock tables: the stocks of the market come from the
// host. The lookup therefore finds no stock; with bAllowDefault it answers
// the default stock, otherwise null.
CStockInfo* FindStock(const StockCode* pKey, BOOL bAllowDefault) noexcept;
// The module's default stock (market 0x1101, code "000001"), made on first
// use and kept until unload.
CStockInfo* GetDefaultStock() noexcept;

// Whether a code is exactly six ASCII letters or digits: the only codes that
// may become part of a file name.
bool IsPlainStockCode(const char* pszCode) noexcept;

// --- field readers -------------------------------------------------------------------

// One item of the host's real-time quote record by code (below 40) or host
// field id (10048 to 10124); priceUnit below or at 0 counts as 1. nUnused is
// passed on by the callers and not read.
SeriesValue GetQuoteField(const void* pQuote, int nCode, double priceUnit, int nUnused = 0);
// A float of the 160-byte finance block by host field id (11150 to 11159,
// 11172 to 11199).
SeriesValue GetFloatField(const void* pFinanceBlock, unsigned nId);
// A float of the finance block by position (-1 to 37).
SeriesValue GetFloatFieldAt(const void* pFinanceBlock, int nIndex);
// A statement item by id (30000 to 30117), or the report date (30118), of a
// 486-byte statement record; a null record gives the missing value.
SeriesValue GetFinanceField(const void* pStatementRecord, unsigned nId);

// The field id of a finance item name: from the host's finance-field table
// when one is installed and holds the upper-cased name, else 30000 + n for a
// name that begins with the digits of n (0 to 999), else -1. pOut receives
// both int32 of the table's entry, or (id, 0).
int GetFinanceFieldId(const CString& name, int32_t* pOut = nullptr);

// The host's finance-field table (handshake slot 10): upper-cased item
// names, each mapped to a pointer to two int32 of which the first is the
// field id. Null while the host lent none.
void SetFinanceFieldTable(const CMapStringToPtr* pTable) noexcept;
const CMapStringToPtr* GetFinanceFieldTable() noexcept;
