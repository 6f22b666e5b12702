// The descriptor of one built-in function: the value that the shared
// function map holds for a built-in name. The parser resolves a name to it
// and keeps it in the call node; the evaluator runs the implementation
// through Calc, the only way a built-in routine is ever invoked.
//
// Help, usage and prototype texts come from the read-only profile file
// "FunctionHelp.cfg" in the Setting\ folder: one section per function named
// like it, with the entries NAME0 (help), NAME (usage) and NAME1 (prototype).
// Help and usage are read on first request and kept; the prototype is read
// anew every time.
#pragma once

#include <cstddef>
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

// Field bits of FindText (the same bits as the formula search's name,
// description and notes fields).
enum : int {
    kFindFunctionName = 0x200,
    kFindFunctionUsage = 0x400,
    kFindFunctionHelp = 0x800,
};

// The descriptor's fields follow the value's at their natural alignment
// (pinned below): pointers at unaligned offsets would be invisible to
// anything that scans memory for them, such as a leak checker.
class CFunExpresion : public CValue {
    DECLARE_DYNCREATE(CFunExpresion)
public:
    // Id 0, category 0, no name, no arguments, no texts, no implementation.
    CFunExpresion() noexcept;
    // The name is copied when it is not empty; the category follows the id.
    CFunExpresion(uint16_t nId, LPCSTR name, int16_t nArgCount, BuiltinCallback pfnImpl);
    ~CFunExpresion() override;

    // The value interface: a descriptor holds no data and has no value of
    // its own; it serialises nothing (the base's Serialize).
    void SetData(void* pData) override;
    double GetValue(CalcContext* pContext) override;
    // Loads the help text first while it is absent or empty, so an empty
    // entry is looked up again on every call.
    CString GetHelpText() override;
    // Searches the name (kFindFunctionName), the usage (kFindFunctionUsage)
    // and the help text (kFindFunctionHelp) for text as given (a caller that
    // ignores case passes it upper-cased); 1 on a hit, else 0. The
    // description receives the upper-cased name with "-usage" and "-help"
    // on a name hit, and the usage and help texts of the other requested
    // fields (upper-cased when they were searched).
    int FindText(const CString& text, CString* pDescription, int nFields) override;

    // --- further slots (order fixed) ---
    virtual double GetConstValue();
    virtual int SetArgCount(int16_t nCount);
    // Replaces the name by a copy of the text; nothing for null.
    virtual int SetName(LPCSTR name);
    // (Re)loads the help text from the help file.
    virtual void LoadHelp();

    // The name characters, or "" when there is none.
    LPCSTR GetName() const noexcept;
    uint16_t GetId() const noexcept { return m_nId; }
    int32_t GetCategory() const noexcept { return m_nCategory; }
    int GetArgCount() const noexcept { return m_nArgCount; }
    BuiltinCallback GetImplementation() const noexcept { return m_pfnImpl; }
    // Sets the help text directly (an empty text is looked up again).
    void SetHelpText(LPCSTR text);

    // The usage text, loaded once when absent (afterwards present, possibly
    // empty).
    CString GetUsage();
    // Replaces the usage text by the help file's entry named like the function.
    void LoadUsage();
    // The prototype entry (NAME1), read anew on every call.
    CString ReadPrototypeText() const;
    // The text the editor inserts for the function and the caret position
    // in it: the prototype entry (caret after the name and one more
    // character), else the name with "( , )" built from the argument count
    // (caret just after "( "), else the bare name. 0 for a function without
    // a name.
    int GetPrototype(CString* pResult) const;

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

private:
    // The entry of this function's section named like the function followed
    // by pszSuffix; empty without a name.
    CString ReadEntry(LPCSTR pszSuffix) const;
};

static_assert(sizeof(CFunExpresion) == 40, "descriptor: value, then its fields");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CFunExpresion, m_nId) == 12 && offsetof(CFunExpresion, m_nCategory) == 16 &&
                  offsetof(CFunExpresion, m_pName) == 20 && offsetof(CFunExpresion, m_nArgCount) == 24 &&
                  offsetof(CFunExpresion, m_pHelp) == 28 && offsetof(CFunExpresion, m_pUsage) == 32 &&
                  offsetof(CFunExpresion, m_pfnImpl) == 36,
              "descriptor layout shared with the host");
#pragma GCC diagnostic pop

// The name of the help file in the Setting\ folder.
constexpr char kFunctionHelpFileName[] = "FunctionHelp.cfg";

// The help file that the descriptors read: a full path given here (tools and
// tests), or, after a null or empty path, the default one: the Setting folder
// of the data paths.
void SetFunctionHelpFile(LPCSTR pszPath);
CString GetFunctionHelpFile();

// One entry of a profile file as the system's profile-string function reads
// it into a buffer of 1024 characters (ReadProfileText): at most 1023 bytes,
// never half a double-byte character. The empty text when the file, the
// section or the key is missing.
CString ReadProfileEntry(LPCSTR pszPath, LPCSTR pszSection, LPCSTR pszKey);
