/*
 * Collects compile errors in one module-wide list and tells an owner window of each as it arrives.
 * AddCompileError takes over a heap record, sends it to the owner unless a nested compile is
 * running, then appends it; the record lives until ClearCompileErrors or module unload.
 * CCompileScope objects count the running compiles, and that count decides whether the owner is
 * told.
 */
#include "formula/CompileError.h"

#include "formula/SystemSeam.h"
#include "framework/core/Arrays.h"
#include "framework/core/Exceptions.h"

namespace {

CPtrArray* g_pErrors = nullptr;  // null between a clear and the next report
HWND g_hCompileOwner = nullptr;

CString* CopyIfNotEmpty(LPCSTR psz)
{
    if (!psz || !*psz)
        return nullptr;
    CString* p = new CString;
    try {
        // The "%s" format keeps percent signs inside the text from being read as format codes.
        p->Format("%s", psz);
    } catch (...) {
        delete p;
        throw;
    }
    return p;
}

// Indexed by -1001 - code.
const char* const kErrorTexts[] = {
    "被 0 除",
    "未知错误",
    "变量未定义",
    "log 参数错",
    "变量已经存在",
    "函数已经存在",
    "操作单元复制失败",
    "无效变量",
    "函数不存在",
    "变量不存在",
    "操作符错误",
    "函数参数错误",
    "不能识别的字符",
    "+加号右边错误",
    "-减号右边错误",
    "+乘号右边错误",
    "-除号右边错误",
    "^乘方右边错误",
    "(左括号错误",
    "",
    ")右括号错误",
    "| |绝对值左边错误",
    "| |绝对值右边错误",
    "逻辑操作符右边错误(< > = == >= <= <> !=)",
    "逗号右边错误",
    "or || 逻辑或右边错误",
    "and && 逻辑并且右边错误",
    ":=赋值表达式右边错误",
    ":绘图操作符右边错误",
    "!取反右边错误",
    "标识符已经存在",
    "标识符未定义",
    "注释错误/**/ //",
    "至少需要一个表达式",
    "至少需要一个绘图表达式",
    "缺少引用符号",
    "缺少引用参数",
    "不能识别的周期",
};
// -1001 - (-1038) + 1 = 38. A new code needs a new text at the matching place, or the later codes
// show the wrong message.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == kCompileErrorFirst - kCompileErrorLast + 1,
              "one text per code -1001 to -1038");

}  // namespace

CExprError::~CExprError()
{
    delete m_pToken;
    delete m_pContext;
}

CExprError* CExprError::Set(int nCode, int nStart, int nEnd, LPCSTR pszToken, LPCSTR pszContext)
{
    m_nCode = nCode;
    m_nStart = nStart;
    m_nEnd = nEnd;
    // Both copies are made before an old text is deleted, so a failed copy leaves the record with
    // its old texts.
    CString* pToken = CopyIfNotEmpty(pszToken);
    CString* pContext = nullptr;
    try {
        pContext = CopyIfNotEmpty(pszContext);
    } catch (...) {
        delete pToken;
        throw;
    }
    // The old texts go last: the new ones may have been copied from them.
    delete m_pToken;
    delete m_pContext;
    m_pToken = pToken;
    m_pContext = pContext;
    return this;
}

CString CExprError::GetTokenText() const
{
    return m_pToken ? *m_pToken : CString();
}

CString CExprError::GetContextText() const
{
    return m_pContext ? *m_pContext : CString();
}

namespace {
int g_nCompileDepth = 0;
}  // namespace

CCompileScope::CCompileScope() noexcept
{
    ++g_nCompileDepth;
}

CCompileScope::~CCompileScope()
{
    --g_nCompileDepth;
}

int GetCompileDepth() noexcept
{
    return g_nCompileDepth;
}

void AddCompileError(CExprError* pError)
{
    if (!pError)
        return;
    // Depth 1 is the outermost compile and 0 a report outside any, so both reach the owner; from
    // depth 2 on the error only goes to the list.
    if (g_nCompileDepth <= 1 && g_hCompileOwner && SeamIsWindow(g_hCompileOwner))
        SeamSendMessage(g_hCompileOwner, WM_COMPILE_ERROR, 0, reinterpret_cast<LPARAM>(pError));
    // The list is looked at only now: the owner may have cleared it.
    try {
        if (!g_pErrors)
            g_pErrors = new CPtrArray;
        g_pErrors->Add(pError);
    } catch (...) {
        delete pError;
        throw;
    }
}

void ClearCompileErrors()
{
    CPtrArray* pList = g_pErrors;
    // Detached first, so that anything looking at the list during the deletion finds none instead
    // of a half-deleted one.
    g_pErrors = nullptr;
    if (!pList)
        return;
    for (INT_PTR i = pList->GetSize() - 1; i >= 0; --i)
        delete static_cast<CExprError*>(pList->GetAt(i));
    pList->RemoveAll();
    delete pList;
}

int GetCompileErrorCount()
{
    return g_pErrors ? static_cast<int>(g_pErrors->GetSize()) : 0;
}

CExprError* GetCompileError(int i)
{
    if (!g_pErrors || i < 0 || i >= g_pErrors->GetSize())
        return nullptr;
    return static_cast<CExprError*>(g_pErrors->GetAt(i));
}

void SetCompileOwner(HWND hWnd)
{
    g_hCompileOwner = hWnd;
}

HWND GetCompileOwner()
{
    return g_hCompileOwner;
}

void ClearCompileOwner(HWND hWnd)
{
    // The comparison keeps a window that closes late from wiping out an owner set after it.
    if (g_hCompileOwner == hWnd)
        g_hCompileOwner = nullptr;
}

namespace {
// The list goes when the module unloads.
struct ErrorListAtUnload {
    // g_pErrors is a plain pointer without a destructor, so it can still be read while static
    // objects are being destroyed.
    ~ErrorListAtUnload() { ClearCompileErrors(); }
} g_errorListAtUnload;
}  // namespace

LPCSTR GetCompileErrorText(int nCode)
{
    if (nCode > kCompileErrorFirst || nCode < kCompileErrorLast)
        return "";
    // Code -1003 gives -1001 + 1003 = 2, the third text.
    return kErrorTexts[kCompileErrorFirst - nCode];
}
