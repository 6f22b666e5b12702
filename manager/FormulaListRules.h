// The window-free rules of the script view's completion list and of the
// function picker: which entries a typed word offers, what text a chosen
// entry inserts, and which rows a function category lists. The windows
// (manager/win/FormulaListPopup.h, manager/win/DlgFunctionPicker.h) only
// show what these give.
#pragma once

#include <vector>

#include "framework/core/CString.h"

class CExprNameMap;
class CValue;
class CFunExpresion;

// One entry of the completion list: its text, and the function it names
// (its item data), or null for texts that name no function.
struct FormulaListEntry {
    CString text;
    CValue* pValue = nullptr;
};

// The entries the completion list offers, in the maps' walk order (the list
// sorts them by text itself).
// - A word holding '.': the output lines and variables of the technical
//   indicator named by the part before the last '.', each as "NAME-绘图",
//   without item data. The formula is compiled when it is not yet.
// - Another word: every function whose name holds the word (upper-cased),
//   as its map key, with the function as item data.
// - No word and nFlag 0: every built-in function, "NAME" or "NAME-usage"
//   when it has a usage text, without item data.
// - No word and another flag: nothing.
std::vector<FormulaListEntry> CompletionEntries(const CString& word, int nFlag, CExprNameMap* pExprMap,
                                                CExprNameMap* pFuncMap);

// The text a chosen entry inserts: trimmed at the left, and cut before the
// first '-' that follows its first character.
CString CompletionChoiceText(const CString& entryText);

// The number of characters of a code page 936 text (a double-byte character
// counts once): caret offsets in the script view are character positions.
int CharCount936(const CString& text);

// The text a function's call inserts (its prototype, CFunExpresion::
// GetPrototype) and where the caret goes in it, in characters and never
// beyond the text: the prototype's own offset counts bytes and, for a bare
// name, one past it.
int PrototypeInsert(CFunExpresion* pFunc, CString& text);

// The function categories of the picker: 0 lists every function, 1-11 one
// category each.
constexpr int kFunctionCategoryCount = 12;

// One row of the picker's function list.
struct FunctionPickerRow {
    CString text;
    int nImage = 0;
    CFunExpresion* pFunction = nullptr;
};

// The rows of a category, in the map's walk order (the list sorts them):
// every built-in function whose id is not negative, of that category unless
// it is 0; the row text is the map key, or "NAME-usage" when the function
// has a usage text; the image is the category. False (rows untouched) for
// no map or a category outside 0-11.
bool FunctionPickerRows(CExprNameMap* pFuncMap, int nCategory, std::vector<FunctionPickerRow>& rows);
