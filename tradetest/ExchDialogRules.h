// The window-free rules of the trading tester's result dialog and of the
// optimisation range dialog: the texts they show, the layout of the result
// dialog, the range dialog's rows and limit, and when a new optimisation
// run may start. Tested natively; the dialogs only apply them.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "shell/UiRules.h"

class CExchParamSet;
struct CExchParamEntry;

// --- the range dialog ---

// A run over this many combinations or more is refused.
constexpr int kExchMaxCombinations = 10000;
// Rows of the dialog; further parameters keep their values and flags.
constexpr int kExchParamRows = 4;

// Control ids of row i: the check box, the three edits and their labels.
constexpr int ExchParamCheckId(int row) { return 7082 + row; }
constexpr int ExchParamEditId(int row, int field) { return 40011 + 10 * row + field; }
constexpr int ExchParamLabelId(int row, int field) { return 50011 + 10 * row + field; }
constexpr int kExchParamCountLabel = 1416;

// The row and field (0 first value, 1 last value, 2 step) of an edit id;
// false for any other id.
bool ExchParamEditOf(int id, int& row, int& field);

// The step the dialog shows for an entry: its own, or for a step of at most
// 0.001 in size the range's twentieth rounded to a whole number.
double ExchParamShownStep(const CExchParamEntry& entry);

// An edit's text as a number; a text that is not a number reads as 0.
double ExchParamReadNumber(LPCSTR text);

// The count label: "总共要进行%d次计算", or the text for a formula without
// parameters.
CString ExchParamCountText(const CExchParamSet& set);
bool ExchParamHasRows(const CExchParamSet& set);

// Whether the set may be taken over (fewer than the limit of combinations),
// and the message shown when it may not.
bool ExchParamSetAcceptable(const CExchParamSet& set);
CString ExchParamLimitText();

// A new optimisation run starts only after the range dialog's OK and with
// at least one parameter flagged.
bool ExchReoptimizeStarts(int dialogResult, const CExchParamSet& set);

// --- the result dialog ---

// "<type>-<name><parameters>-评测结果".
CString ExchResultCaption(const CString& typeName, const CString& formulaName, const CString& paramText);

// Where the result dialog puts its content (report or trade list) and its
// per-stock list. listRect and stockRect are the lists' places before; the
// per-stock list shows only with more than one test stock.
struct ExchResultLayout {
    UiRect content;
    UiRect stocks;
    bool showStocks = false;
};
ExchResultLayout ExchLayoutResult(const UiRect& client, const UiRect& listRect, const UiRect& stockRect,
                                  int stockCount);

// The byte column of a code page 936 line at a character position (a
// double-byte character is one position): what the report edit's positions
// become before the word under the mouse is looked up. Past the end: the
// line's length.
int ExchByteColumn(LPCSTR line, int charColumn);
