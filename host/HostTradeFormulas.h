// Formulas of every type the trading test takes, compiled by this program's
// formula code into the sample host's expression map under their keys: a
// trading system with ENTERLONG and EXITLONG, technical indicators with two
// named lines and with one unnamed line, a condition selection and a
// coloured K-line.
//
// For programs that link the module's code with the host (window tests),
// once the module side has attached to the host (the handshake, which
// gives the compiler the host's maps with the built-ins); a host that loads
// the module as a library makes its formulas through the module.
#pragma once

#include "framework/core/Types.h"

class CExpression;
class CSampleHost;

struct HostTradeFormula {
    const char* name;
    BYTE type;
    const char* source;
};

// The formulas AddHostTradeFormulas places, in order.
extern const HostTradeFormula kHostTradeFormulas[];
extern const int kHostTradeFormulaCount;

// Places them (a formula of the same key is replaced); the number placed.
int AddHostTradeFormulas(CSampleHost& host);
// The host's formula of that name and type, or null.
CExpression* FindHostTradeFormula(CSampleHost& host, const char* pszName, BYTE nType);
