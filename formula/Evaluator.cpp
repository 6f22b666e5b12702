#include "formula/Evaluator.h"

#include <algorithm>

#include "formula/CompileError.h"
#include "formula/EvaluatorSeries.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "formula/FunExpresion.h"
#include "formula/Operators.h"
#include "formula/OutputLine.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"

namespace {

// Evaluation nests beyond one tree where a value is evaluated by name (a
// shared formula variable, a bound argument) or compiled on demand: the
// depth of CalcNode calls on this thread is bounded, so that a formula that
// reaches itself through such values ends with no value instead of the
// stack.
constexpr int kMaxCalcDepth = 500;
thread_local int t_nCalcDepth = 0;

class CalcDepthGuard {
public:
    CalcDepthGuard() noexcept : m_bEntered(t_nCalcDepth < kMaxCalcDepth)
    {
        if (m_bEntered)
            ++t_nCalcDepth;
    }
    ~CalcDepthGuard()
    {
        if (m_bEntered)
            --t_nCalcDepth;
    }
    CalcDepthGuard(const CalcDepthGuard&) = delete;
    CalcDepthGuard& operator=(const CalcDepthGuard&) = delete;
    bool Entered() const noexcept { return m_bEntered; }

private:
    bool m_bEntered;
};

// The nodes whose routines may announce a series by the marker (built-ins
// and references); the others say what they left by their context.
bool ProducesSeries(BYTE nCode) noexcept
{
    return nCode == kNodeCall || nCode == kNodeFormulaRef || nCode == kNodeDataRef;
}

PFN_OPERATOR g_operatorTable[256];
bool g_bTableFilled = false;
PFN_OPERATOR g_pfnFormulaRef = nullptr;
PFN_OPERATOR g_pfnDataRef = nullptr;

// The single-number result of a variable's or line's last calculation is
// kept with the formula of that variable: in its own variable map (a
// variable's formula is a view and has none otherwise), under a key that no
// formula name can spell (names have no blanks) and outside the map's
// insertion order, so that nothing that walks a formula's lines sees it. It
// lives and dies with the formula: clearing or deleting the variable drops it.
const char kScalarResultKey[] = " RESULT";

CExpression* ScalarHolder(const CValue* pValue)
{
    if (!pValue || !(pValue->GetFlags() & kValueFormula) || pValue->IsConditionValue())
        return nullptr;
    CExpression* pFormula = pValue->GetFormula();
    return (pFormula && pFormula->GetParent()) ? pFormula : nullptr;
}

CExpValue* AsFormulaValue(CObject* pObject)
{
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CExpValue)))
        return nullptr;
    CExpValue* pValue = static_cast<CExpValue*>(pObject);
    return pValue->IsConditionValue() ? nullptr : pValue;
}

// Whether a target leaf along the left children of a list statement names
// (normalised, as the variable map keys it) that value. Looked up by the
// leaf's name rather than by the value's, which would walk the whole map.
bool ListDefinesValue(const CExprNode* pNode, const CExprNameMap* pMap, const CObject* pValue)
{
    for (; pNode; pNode = pNode->m_pLeft) {
        CObject* pFound = nullptr;
        if (pNode->HasText() && pMap->Lookup(NormaliseFormulaText(pNode->GetText()), pFound) && pFound == pValue)
            return true;
    }
    return false;
}

// A definition: the variable (or drawn line) named by the target leaf gets a
// formula of its own, a view of a copy of the right side.
// A new formula value whose formula is a view of pCopy inside pParent. The
// value owns the copy; when it cannot be made, the copy is freed.
CExpValue* NewViewValue(CExpression* pParent, CExprNode* pCopy)
{
    CExpression* pView = nullptr;
    try {
        pView = new CExpression;
    } catch (...) {
        FreeTree(pCopy);
        throw;
    }
    pView->AttachSubTree(pParent, pCopy);
    CExpValue* pValue = nullptr;
    try {
        pValue = new CExpValue;
    } catch (...) {
        delete pView;
        throw;
    }
    pValue->SetData(pView);
    return pValue;
}

double Define(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, bool bOutput)
{
    if (!(pNode->m_nFlags & kNodeDefineNow))
        return kNoData;
    const CExprNode* pTarget = pNode->m_pLeft;
    if (!pTarget || !pTarget->HasText())
        return kNoData;
    // The map keys names upper-cased and normalised; look for the same key.
    const CString name = NormaliseFormulaText(pTarget->GetText());
    short nKind = kFindNone;
    if (pFormula->FindVariable(name, nKind, -1)) {
        ReportRunError(pContext, kErrAlreadyDefined, pFormula->FindStatementStart(), pFormula->m_nParsePos, name);
        return kNoData;
    }
    CExprNode* pCopy = CopyTree(pNode->m_pRight);
    if (!pCopy) {
        ReportRunError(pContext, kErrCopyFailed);
        return kNoData;
    }
    CExpValue* pValue = NewViewValue(pFormula, pCopy);
    if (bOutput)
        pValue->AddFlags(kValueDrawn);
    try {
        if (!pFormula->AddVariable(name, pValue))
            delete pValue;
    } catch (...) {
        delete pValue;
        throw;
    }
    return kNoData;
}

}  // namespace

int GetCalcDepth() noexcept
{
    return t_nCalcDepth;
}

int GetMaxCalcDepth() noexcept
{
    return kMaxCalcDepth;
}

void SetCalcDepth(int nDepth) noexcept
{
    t_nCalcDepth = nDepth;
}

// --- table and reporting ------------------------------------------------------------------

void InitOperatorTable() noexcept
{
    if (g_bTableFilled)
        return;
    PFN_OPERATOR* t = g_operatorTable;
    t[kNodeNot] = OpNot;
    t[kNodeMultiply] = OpMultiply;
    t[kNodeAdd] = OpAdd;
    t[kNodeSubtract] = OpSubtract;
    t[kNodeDivide] = OpDivide;
    t[kNodeLess] = OpLess;
    t[kNodeEqual] = OpEqual;
    t[kNodeGreater] = OpGreater;
    t[kNodeNumber] = OpConstant;
    t[kNodePower] = OpPower;
    t[kNodeAbs] = OpAbs;
    t[kNodeSin] = OpSin;
    t[kNodeCos] = OpCos;
    t[kNodeExp] = OpExp;
    t[kNodeSqrt] = OpSqrt;
    t[kNodeLogX] = OpLn;
    t[kNodeTg] = OpTan;
    t[kNodeCtg] = OpCot;
    t[kNodeAsin] = OpArcSin;
    t[kNodeAcos] = OpArcCos;
    t[kNodeAtg] = OpArcTan;
    t[kNodeGreaterEqual] = OpGreaterEqual;
    t[kNodeLessEqual] = OpLessEqual;
    t[kNodeNotEqual] = OpNotEqual;
    t[kNodeOr] = OpOr;
    t[kNodeAnd] = OpAnd;
    t[kNodeSequence] = OpStatement;
    t[kNodeList] = OpList;
    t[kNodeAssign] = OpAssign;
    t[kNodeOutput] = OpOutput;
    t[kNodeCall] = OpCall;
    t[kNodeFormulaRef] = g_pfnFormulaRef;
    t[kNodeDataRef] = g_pfnDataRef;
    g_bTableFilled = true;
}

PFN_OPERATOR GetOperatorRoutine(BYTE nCode) noexcept
{
    InitOperatorTable();
    // Code 255 always goes to the named-value evaluation.
    return nCode == kNodeNoOperator ? nullptr : g_operatorTable[nCode];
}

void SetReferenceRoutines(PFN_OPERATOR pfnFormulaRef, PFN_OPERATOR pfnDataRef) noexcept
{
    g_pfnFormulaRef = pfnFormulaRef;
    g_pfnDataRef = pfnDataRef;
    if (g_bTableFilled) {
        g_operatorTable[kNodeFormulaRef] = pfnFormulaRef;
        g_operatorTable[kNodeDataRef] = pfnDataRef;
    }
}

bool ShouldReport(const CalcContext* pContext) noexcept
{
    return !pContext || pContext->TestFlag(kCalcReportErrors);
}

void ReportRunError(const CalcContext* pContext, int nCode, int nStart, int nEnd, LPCSTR pszToken) noexcept
{
    if (!ShouldReport(pContext))
        return;
    // A report that cannot be made (no memory) is dropped: the routine's
    // neutral result stands either way.
    CExprError* pError = nullptr;
    try {
        pError = new CExprError;
        pError->Set(nCode, nStart, nEnd, pszToken, nullptr);
        CExprError* pAdded = pError;
        pError = nullptr;
        AddCompileError(pAdded);
    } catch (CException* e) {
        delete pError;
        e->Delete();
    } catch (...) {
        delete pError;
    }
}

// --- node dispatch ----------------------------------------------------------------------------

double CExpression::CalcNode(CExprNode* pNode, CalcContext* pContext)
{
    if (!pContext) {
        // Without a context errors are reported; a series has nowhere to go.
        CalcContext local(static_cast<int>(kCalcReportErrors));
        const double d = CalcNode(pNode, &local);
        return HoldsSeries(&local) ? kNoData : d;
    }
    const CalcDepthGuard depth;
    if (!pNode || pNode->m_nCode == kNodeNone || !depth.Entered()) {
        ReportRunError(pContext, kErrNoNode);
        return kNoData;
    }
    CalcContext left(pContext);
    CalcContext right(pContext);
    // The trial evaluation reports errors from every depth of a statement,
    // not only from its top node; per-bar mode stays with the node.
    left.flags |= pContext->flags & kCalcReportErrors;
    right.flags |= pContext->flags & kCalcReportErrors;
    double dLeft = kNoData;
    double dRight = kNoData;
    try {
        const PFN_OPERATOR pfn = GetOperatorRoutine(pNode->m_nCode);
        if (!pfn)
            return CalcNamedNode(this, pNode, pContext);
        const double d = pfn(pNode, pContext, this, &dLeft, &dRight, &left, &right);
        // A built-in or reference that announced a series and left none has
        // no value; every other result is a number, whatever its value.
        if (d == kSeries && !HoldsSeries(pContext) && ProducesSeries(pNode->m_nCode))
            return kNoData;
        return d;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // A node that failed half-way leaves no series behind.
    pContext->ReleaseSeries();
    return kNoData;
}

// --- named values -----------------------------------------------------------------------------

double CalcNamedNode(CExpression* pFormula, CExprNode* pNode, CalcContext* pContext)
{
    // An empty text ('') names nothing: the empty key is the unnamed line's.
    if (!pNode->HasText() || pNode->GetText()[0] == '\0') {
        ReportRunError(pContext, kErrNoName);
        return kNoData;
    }
    short nKind = kFindNone;
    CValue* pValue = pFormula->FindVariable(pNode->GetText(), nKind, -1);
    if (!pValue) {
        ReportRunError(pContext, kErrUndefinedVariable);
        return kNoData;
    }
    if (nKind == kFindVariable || nKind == 5) {
        CExpValue* pVariable = AsFormulaValue(pValue);
        if (!pVariable)
            return kNoData;
        const CalcCache* pCache = pVariable->GetCalcCache();
        if (pCache->HasData()) {
            if (pContext && pContext->TestFlag(kCalcOneBar) && pContext->bar >= 0 && pContext->bar < pCache->m_nEnd)
                return pCache->m_pSeries[pContext->bar].value;
            if (!pContext)
                return kNoData;
            pContext->ReleaseSeries();
            pContext->SetFlag(kCalcBorrowedData);
            pContext->data = pCache->m_pSeries;
            pContext->count = pCache->m_nEnd;
            return kSeries;
        }
        // A variable whose last result was a single number is that number.
        double d = kNoData;
        return GetScalarResult(pVariable, d) ? d : kNoData;
    }
    return pValue->GetValue(pContext);
}

bool GetScalarResult(const CValue* pValue, double& rValue)
{
    const CExpression* pFormula = ScalarHolder(pValue);
    const CExprNameMap* pMap = pFormula ? pFormula->GetVariableMap() : nullptr;
    CObject* pFound = nullptr;
    if (!pMap || !pMap->Lookup(kScalarResultKey, pFound) || !pFound ||
        !pFound->IsKindOf(RUNTIME_CLASS(CNumericValue)))
        return false;
    rValue = static_cast<CNumericValue*>(pFound)->GetValue(nullptr);
    return true;
}

void SetScalarResult(CExpValue* pValue, bool bHas, double d)
{
    CExpression* pFormula = ScalarHolder(pValue);
    if (!pFormula)
        return;
    CExprNameMap* pMap = pFormula->m_pVariables;
    if (!bHas) {
        CObject* pFound = nullptr;
        if (pMap && pMap->Lookup(kScalarResultKey, pFound)) {
            pMap->RemoveKey(kScalarResultKey);
            delete pFound;
        }
        return;
    }
    if (!pMap)
        pMap = pFormula->m_pVariables = new CExprNameMap;
    CObject*& rSlot = (*pMap)[kScalarResultKey];
    if (!rSlot || !rSlot->IsKindOf(RUNTIME_CLASS(CNumericValue))) {
        delete rSlot;
        rSlot = nullptr;
        rSlot = new CNumericValue;
    }
    static_cast<CNumericValue*>(rSlot)->SetValue(d);
}

// --- statements, lists, definitions, calls ---------------------------------------------------

double OpConstant(CExprNode* pNode, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*)
{
    return (pNode->m_nFlags & kNodeOwnsText) ? kNoData : pNode->m_dConstant;
}

double OpStatement(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*)
{
    return 0.0;
}

double OpAssign(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
                CalcContext*)
{
    return Define(pNode, pContext, pFormula, false);
}

double OpOutput(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
                CalcContext*)
{
    return Define(pNode, pContext, pFormula, true);
}

double OpList(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft, double* pRight,
              CalcContext* pLeftContext, CalcContext* pRightContext)
{
    // In a formula with variables a list is a statement whose items after
    // the first are the attributes of the line it defines.
    const CExprNameMap* pVariables = pFormula->GetVariableMap();
    if (pVariables && pVariables->GetOrderCount() > 0) {
        CExpValue* pLast = AsFormulaValue(pVariables->GetOrderAt(pVariables->GetOrderCount() - 1));
        // A line's attributes come from its one statement: evaluating the
        // statement again must not add them again.
        if (pLast && !pLast->GetArgMap()) {
            if (pLast->GetFlags() & kValueUnnamed) {
                const CExpression* pLine = pLast->GetFormula();
                AttachLineAttributes(pLast, pLine ? pLine->GetRoot() : nullptr, pContext);
            } else if (ListDefinesValue(pNode, pVariables, pLast)) {
                AttachLineAttributes(pLast, pNode, pContext);
            }
        }
        return kNoData;
    }

    // Otherwise the list's value is its first item, or the second when the
    // first has none.
    *pLeft = pFormula->CalcNode(pNode->m_pLeft, pLeftContext);
    *pRight = pFormula->CalcNode(pNode->m_pRight, pRightContext);
    const bool bLeftSeries = HoldsSeries(pLeftContext);
    const bool bRightSeries = HoldsSeries(pRightContext);
    if (!bLeftSeries && !bRightSeries)
        return IsNoData(*pLeft) ? *pRight : *pLeft;
    const CalcContext* pSource = bLeftSeries ? pLeftContext : pRightContext;
    const int n = std::max(bLeftSeries ? pLeftContext->count : 0, bRightSeries ? pRightContext->count : 0);
    pContext->AllocSeries(n, kNoData);
    if (!pContext->data)
        return kNoData;
    for (int i = 0; i < pSource->count && i < pContext->count; ++i)
        pContext->data[i] = pSource->data[i];
    pContext->SetFlag(pSource->flags & kCalcAttachments);
    return kSeries;
}

void AttachLineAttributes(CExpValue* pLine, CExprNode* pList, CalcContext* pContext)
{
    if (!pLine)
        return;
    CExpression* pLineFormula = pLine->GetFormula();
    for (CExprNode* pNode = pList; pNode && pNode->m_nCode == kNodeList; pNode = pNode->m_pLeft) {
        CExprNode* pCopy = CopyTree(pNode->m_pRight);
        if (!pCopy) {
            ReportRunError(pContext, kErrCopyFailed);
            return;
        }
        CExpValue* pItem = NewViewValue(pLineFormula, pCopy);
        try {
            if (!pLine->AddParam(pItem))
                delete pItem;
        } catch (...) {
            delete pItem;
            throw;
        }
    }
}

double OpCall(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
              CalcContext*)
{
    CExprFunCall* pCall = pNode->GetFunCall();
    CFunExpresion* pFunction = pCall ? pCall->m_pFunction : nullptr;
    if (!pFunction) {
        ReportRunError(pContext, kErrNoFunction);
        return kNoData;
    }
    double result = kNoData;
    const int nStatus = pFunction->Calc(pFormula, pCall->m_pArgs, pContext, &result);
    if (nStatus < 0)
        return result;
    // The built-in declared the call invalid: no value, and no series either.
    pContext->ReleaseSeries();
    return kNoData;
}

// --- range calculation ------------------------------------------------------------------------

int CalcRangeOf(CExpression* pFormula, OutputLine** ppLine, int nStart, int nEnd, CalcContext* pCaller,
                CalcCache* pCache, bool* pScalar, double* pScalarValue)
{
    *pScalar = false;
    OutputLine* pLine = ppLine ? *ppLine : nullptr;
    if (!pLine || nStart < 0)
        return 0;
    CalcContext context(0);
    context.dataSource = pLine->dataSource;
    context.extra = pLine->query;
    CExprNode* pRoot = pFormula->GetRoot();
    if (!pRoot)
        return 0;
    const double result = pFormula->CalcNode(pRoot, &context);
    pLine->flags |= context.flags & kCalcAttachments;

    // Writes stay inside the host's line: the range is clamped to its count.
    const int nLineCount = pLine->data ? pLine->count : 0;
    const int nFirst = nStart;
    const int nLast = std::min(nEnd, nLineCount);

    if (!HoldsSeries(&context)) {
        const double d = result;
        *pScalar = true;
        *pScalarValue = d;
        if (!TruncatesToNoData(d) && (pLine->data || nStart != 0 || nEnd != 0)) {
            for (int i = nFirst; i < nLast; ++i)
                pLine->data[i].value = d;
        }
        return 1;
    }

    const SeriesValue* pSeries = context.data;
    const int nCount = context.count;
    if (pLine->data || nStart != 0 || nEnd != 0) {
        for (int i = nFirst; i < nLast && i < nCount; ++i) {
            if (!IsNoData(pSeries[i].value))
                pLine->data[i] = pSeries[i];
        }
        return 1;
    }

    // A whole calculation: the line (and the caller's context) get the
    // result's length.
    if (pCaller)
        pCaller->AllocSeries(nCount, kNoData);
    if (pCache) {
        pCache->m_nStart = 0;
        pCache->m_nEnd = nCount;
    }
    // A result series of the evaluator's own, made by the current pair, is
    // what AllocData and the copy would make: the line takes it as it is.
    SeriesValue* pOwn = nullptr;
    int nOwn = 0;
    if (TakeRecyclableSeries(&context, &pOwn, &nOwn)) {
        pLine->ReleaseData();
        pLine->data = pOwn;
        pLine->count = nOwn;
        for (int i = 0; pCaller && pCaller->data && i < nOwn && i < pCaller->count; ++i)
            if (!IsNoData(pOwn[i].value))
                pCaller->data[i] = pOwn[i];
        return 1;
    }
    pLine->AllocData(nCount, pLine->count);
    for (int i = 0; i < nCount; ++i) {
        if (IsNoData(pSeries[i].value))
            continue;
        if (pCaller && pCaller->data && i < pCaller->count)
            pCaller->data[i] = pSeries[i];
        if (pLine->data && i < pLine->count)
            pLine->data[i] = pSeries[i];
    }
    return 1;
}

int CExpression::CalcRange(OutputLine** ppLine, int nStart, int nEnd, CalcContext* pContext, CalcCache* pCache)
{
    bool bScalar = false;
    double d = kNoData;
    return CalcRangeOf(this, ppLine, nStart, nEnd, pContext, pCache, &bScalar, &d);
}
