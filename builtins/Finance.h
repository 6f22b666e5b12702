// Built-ins: capital, quote and finance data.
//
// The finance block, the real-time quote and the financial statements of the
// data source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/BuiltinCall.h"
#include "builtins/StockInfo.h"
#include "framework/core/CString.h"

#pragma pack(push, 1)

// The host's record behind the extra word of a calculation context: the
// date window, stock and block of the statements the host wants for the
// output line it asks to calculate.
struct StatementQuery {
    int32_t from;       // YYYYMMDD
    int32_t to;         // YYYYMMDD
    StockCode key;      // the stock, for a single stock
    char block[32];     // zero-terminated block name; only the first 32 characters count
};

#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(StatementQuery, key) == 8 && offsetof(StatementQuery, block) == 16,
              "statement query layout shared with the host");
#pragma GCC diagnostic pop

// The name or literal text an argument node carries (a string literal or a
// named value, taken as written and not evaluated); empty for any other node.
CString ArgumentText(const CExprNode* pNode);
// The block name of a statement query: at most 32 characters, up to its
// first zero byte.
CString StatementBlockName(const StatementQuery& query);

// Argument i evaluated in its own context derived from the call's, as a
// whole number (a series has no value); 0 when the call has no such node.
int ArgumentNumber(BuiltinCall& call, int i);
// Argument i evaluated into rDates (made from the call's context) as the
// date context of a statement series; null when the call has no such node.
const CalcContext* ArgumentDates(BuiltinCall& call, int i, CalcContext& rDates);

SeriesValue* BuiltinCapital(BUILTIN_PARAMS);
SeriesValue* BuiltinDynaInfo(BUILTIN_PARAMS);
SeriesValue* BuiltinFinance(BUILTIN_PARAMS);
SeriesValue* BuiltinProfFin(BUILTIN_PARAMS);
SeriesValue* BuiltinProfFinOn(BUILTIN_PARAMS);
