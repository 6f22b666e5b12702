// The descriptor of one built-in function: the value that the shared
// function map holds for a built-in name. The parser resolves a name to it
// and keeps it in the call node; the evaluator runs the implementation
// through Calc, the only way a built-in routine is ever invoked.
//
// This is the part of the descriptor that compiling and evaluating a call
// need: number, category, name, argument count, implementation and the help
// text quoted in argument errors. Help and usage texts are kept as set; the
// help file reader comes with the function table.
#pragma once

#include <cstdint>

#include "formula/Values.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CExpression;
class ParamList;
struct CalcContext;
struct SeriesValue;

// The signature of every built-in implementation: fills *pResult (value and
// attachment) with a single-number result, or the context with a series and
// returns the series marker in the element; sets *pError to 0 or more to
// declare the call invalid. Returns the element that holds the result,
// normally pResult.
typedef SeriesValue* (*BuiltinCallback)(SeriesValue* pResult, CExpression* pFormula, ParamList* pArgs,
                                        CalcContext* pContext, int* pError);

// The id of built-ins that the function picker does not list.
constexpr uint16_t kHiddenFunctionId = 65535;

class CFunExpresion : public CValue {
    DECLARE_DYNCREATE(CFunExpresion)
public:
    // Id 0, category 0, no name, no arguments, no texts, no implementation.
    CFunExpresion() noexcept;
    // The name is copied when it is not empty; the category follows the id.
    CFunExpresion(uint16_t nId, LPCSTR name, int16_t nArgCount, BuiltinCallback pfnImpl);
    ~CFunExpresion() override;

    // The value interface: a descriptor holds no data and has no value of
    // its own.
    void SetData(void* pData) override;
    double GetValue(CalcContext* pContext) override;
    CString GetHelpText() override;

    // --- further slots (order fixed) ---
    virtual double GetConstValue();
    virtual int SetArgCount(int16_t nCount);
    // Replaces the name by a copy of the text; nothing for null.
    virtual int SetName(LPCSTR name);
    // Reloads the help text from the help file (kept as it is until the
    // help file reader exists).
    virtual void LoadHelp();

    // The name characters, or "" when there is none.
    LPCSTR GetName() const noexcept;
    uint16_t GetId() const noexcept { return m_nId; }
    int32_t GetCategory() const noexcept { return m_nCategory; }
    int GetArgCount() const noexcept { return m_nArgCount; }
    BuiltinCallback GetImplementation() const noexcept { return m_pfnImpl; }
    void SetHelpText(LPCSTR text);

    // Runs the implementation: a fresh result element without attachment and
    // an error word of -1 are passed; the element's value is stored in
    // *pResult and its attachment released. Returns the error word; 0 (and
    // *pResult untouched) without an implementation.
    int Calc(CExpression* pFormula, ParamList* pArgs, CalcContext* pContext, double* pResult);

    // The category of a function id (0 when the id is in no range).
    static int32_t CategoryOfId(uint16_t nId) noexcept;

    uint16_t m_nId;
    int32_t m_nCategory;
    CString* m_pName;
    int16_t m_nArgCount;
    CString* m_pHelp;
    CString* m_pUsage;
    BuiltinCallback m_pfnImpl;
};
