// Double-quoted references in formula texts: the output line of another
// saved formula ("MACD.DIF", "SYSTEM.X", "MACD.DIF#WEEK", with arguments
// after the closing quote) and a built-in evaluated for another stock
// ("600000$CLOSE").
//
// A formula reference holds a private copy of the referenced formula, made
// when the reference is compiled and bound to the reference's arguments; the
// saved formula's later edits reach it only when the referencing formula is
// compiled again. A stock code before the formula ("600000$TECH.MACD.DIF")
// has the copy calculated on that stock's bars; a period after '#' is
// checked and otherwise ignored: the copy runs on the caller's period. A
// formula that reaches itself through references (A refers to A, or A to B
// to A) does not compile (-1037).
//
// An other-stock reference owns a data source of its own, which loads that
// stock's bars, aligned to the dates of the default data source, each time
// the reference is evaluated; a stock the host does not know (or without
// bars) gives no data.
#pragma once

#include "formula/Evaluator.h"
#include "formula/Parser.h"

// Installs the reader into the parser and the two node routines into the
// evaluator (RegisterBuiltinFunctions does so).
void InstallFormulaReferences() noexcept;

// The reader: called with the parse position on the opening quote.
CFormulaParser::Sub ParseQuotedReference(CFormulaParser& parser);

// Node 171: calculates the copy's lines up to the referenced one, which
// leaves its series in the context (or its single number as the result).
double OpFormulaRef(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
                    CalcContext*);
// Node 172: the built-in of its right child evaluated on the other stock.
double OpDataRef(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
                 CalcContext*);
