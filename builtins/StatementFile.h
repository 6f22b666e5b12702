// A stock's financial-statement file: FinancialData/<code>.dat under the
// module folder, a plain sequence of 486-byte records without header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/StockRecordArray.h"
#include "framework/core/CString.h"

#pragma pack(push, 1)
struct FinanceStatementRecord {
    char code[6];      // not zero-terminated
    int32_t date;      // report date, YYYYMMDD
    uint8_t unused[4];
    float items[118];  // item k is field id 30000 + k
};
#pragma pack(pop)
static_assert(sizeof(FinanceStatementRecord) == kStatementRecordSize, "statement record is 486 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(FinanceStatementRecord, date) == 6 && offsetof(FinanceStatementRecord, items) == 14,
              "statement record layout");
#pragma GCC diagnostic pop

constexpr int kStatementItemCount = 118;

// The FinancialData folder (made when missing) followed by the code and
// ".dat"; only the folder for a null code. Empty for a code that is not
// exactly six letters or digits: nothing outside the folder is ever named.
CString MakeStatementPath(const char* pszCode);

// Loads the statement file of a code into the array, sorted by report date.
// A code beginning "003" reads the file of the code beginning "600" with the
// same last three characters. The array's records are freed first, so a
// failed read leaves it empty (a null code or array leaves it alone). 1 when
// the file was loaded; 0 for a bad code, a missing file, a length that is not
// a positive multiple of 486, or a failure (reported to the run log).
BOOL ReadStatementFile(const char* pszCode, CStockRecordArray* pArray);
