// Compile errors: the module-wide list that the parser and the operator
// routines report into, and the window that is told of each error at once.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Types.h"

// Sent synchronously to the compile owner for each new error, before the
// error is in the list: wParam 0, lParam the CExprError (read it during the
// message only; the list owns it).
constexpr UINT WM_COMPILE_ERROR = 0x0400 + 101;

// Codes -1001 to -1038 carry a fixed message; the evaluator also reports
// -1000 (a node without code), which has none.
constexpr int kCompileErrorFirst = -1001;
constexpr int kCompileErrorLast = -1038;
constexpr int kCompileErrorNoCode = -1000;

// The codes that the parser and the evaluator report, by what they mean.
enum : int {
    kErrNoNode = kCompileErrorNoCode,
    kErrDivisionByZero = -1001,
    kErrUndefinedVariable = -1003,  // a name not found at run time
    kErrDomain = -1004,
    kErrCopyFailed = -1007,
    kErrNoFunction = -1009,
    kErrUnknownName = -1010,  // a name not found while parsing
    kErrNesting = -1011,
    kErrArguments = -1012,
    kErrTextRemains = -1013,
    kErrPlus = -1014,
    kErrMinus = -1015,
    kErrTimes = -1016,
    kErrDivide = -1017,
    kErrPower = -1018,
    kErrParen = -1021,
    kErrBar = -1023,
    kErrComparison = -1024,
    kErrComma = -1025,
    kErrOr = -1026,
    kErrAnd = -1027,
    kErrAssign = -1028,
    kErrOutput = -1029,
    kErrNot = -1030,
    kErrAlreadyDefined = -1031,
    kErrNoName = -1032,
    kErrComment = -1033,
    kErrNoExpression = -1034,
    kErrQuote = -1036,      // a double-quoted reference without its closing quote
    kErrReference = -1037,  // a formula reference that cannot be made or calculated
    kErrPeriod = -1038,     // a period after '#' that is not one of the period names
};

class CExprError {
public:
    CExprError() noexcept = default;
    ~CExprError();
    CExprError(const CExprError&) = delete;
    CExprError& operator=(const CExprError&) = delete;

    // Stores the numbers, and a heap copy of each text that is not empty
    // (null otherwise). Returns this record.
    CExprError* Set(int nCode, int nStart, int nEnd, LPCSTR pszToken, LPCSTR pszContext);

    // The token text, or empty when there is none.
    CString GetTokenText() const;
    CString GetContextText() const;

    int m_nCode = 0;
    int m_nStart = -1;            // -1 when no position applies
    int m_nEnd = -1;
    CString* m_pToken = nullptr;  // the offending text, or null
    CString* m_pContext = nullptr;
};

// Hands a heap record to the list (null is ignored). The compile owner, when
// it is still a window and no inner compile runs, receives WM_COMPILE_ERROR
// first; the receiver may even clear the list meanwhile. If the list cannot
// grow the record is deleted and the memory exception passed on.
void AddCompileError(CExprError* pError);
// Deletes every record (last to first) and the list itself.
void ClearCompileErrors();
int GetCompileErrorCount();
// The i-th record, or null out of range.
CExprError* GetCompileError(int i);

// One running compile. Compiles nest when a formula needs another one
// compiled on the way (the private copy of a reference, a referenced
// formula compiled on demand): the errors of an inner compile go to the
// list as before, but reach no owner, which shows the compile it started
// (the outer compile reports a failed reference itself).
class CCompileScope {
public:
    CCompileScope() noexcept;
    ~CCompileScope();
    CCompileScope(const CCompileScope&) = delete;
    CCompileScope& operator=(const CCompileScope&) = delete;
};
// How many compiles are running (0 outside any).
int GetCompileDepth() noexcept;

// The window told of each error (null: none). The owner must call
// ClearCompileOwner from its window's destruction, so that a window handle
// reused by the system later is never sent to.
void SetCompileOwner(HWND hWnd);
HWND GetCompileOwner();
// Forgets the owner when it is hWnd.
void ClearCompileOwner(HWND hWnd);

// The fixed message of a code; empty for -1020, -1000 and any code outside
// -1001 to -1038.
LPCSTR GetCompileErrorText(int nCode);
