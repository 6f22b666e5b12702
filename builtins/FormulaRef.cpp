#include "builtins/FormulaRef.h"

#include <cstring>
#include <memory>
#include <vector>

#include "builtins/DataSource.h"
#include "formula/CompileError.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "formula/FunExpresion.h"
#include "formula/OutputLine.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"

namespace {

// How the pieces of a reference read.
enum : int {
    kRefPlain = 1,    // a formula (and line) name
    kRefStock = -2,   // a stock code before '$', or the FUN prefix
    kRefPeriod = -3,  // a period after '#'
};
constexpr int kPrefixFun = -1;
constexpr BYTE kLastPiece = 255;
// The request word of the bar request for a built-in of another stock.
constexpr uint16_t kBuiltinBarRequest = 0x412;

struct Resolution {
    int kind = kRefPlain;
    int prefix = 0;  // a formula type, kPrefixFun, or 0 for none
    CString formula;
    CString line;
    CString code;  // the stock code or the period
};

void Resolve(const std::vector<ReferencePart>& parts, Resolution& r)
{
    for (const ReferencePart& part : parts) {
        const CString& p = part.m_strText;
        switch (part.m_chSeparator) {
        case '.':
            if (p == "TECH")
                r.prefix = 1;
            else if (p == "SYSTEM")
                r.prefix = 4;
            else if (p == "EXPLORER")
                r.prefix = 2;
            else if (p == "KCOLOR")
                r.prefix = 8;
            else if (p == "FUN") {
                r.prefix = kPrefixFun;
                r.kind = kRefStock;
            } else if (r.formula.IsEmpty())
                r.formula = p;
            else
                r.line = p;
            break;
        case '$':
            r.code = p;
            r.kind = kRefStock;
            break;
        case '#':
            if (r.formula.IsEmpty())
                r.formula = p;
            else
                r.line = p;
            r.kind = kRefPeriod;
            break;
        default:
            if (r.kind == kRefPeriod)
                r.code = p;
            else if (r.formula.IsEmpty())
                r.formula = p;
            else if (!r.line.IsEmpty())
                r.code = p;
            else
                r.line = p;
            break;
        }
    }
}

// The type the name is looked up with: -1 names (built-ins, variables,
// parameters), else a formula type of the shared expression map. With a
// stock code a formula is always a technical indicator.
int LookupType(const Resolution& r) noexcept
{
    if (r.kind == kRefStock)
        return (r.prefix == kPrefixFun || r.prefix == 0) ? -1 : 1;
    if (r.prefix == kPrefixFun)
        return -1;
    if (r.kind == kRefPeriod)
        return 1;
    return r.prefix ? r.prefix : 1;
}

// The formulas whose references are being compiled on this thread, by
// formula key (copies of a formula carry its key): a reference to one of
// them is a cycle. Plain pointers to the keys held by the guards on the
// stack, innermost last.
constexpr int kMaxChain = 40;
thread_local const CString* t_chain[kMaxChain];
thread_local int t_nChain = 0;

class ReferenceChain {
public:
    // Enters the referencing formula (its key; empty for an unnamed one) and
    // the referenced one.
    ReferenceChain(const CString& outer, const CString& inner) : m_outer(outer), m_inner(inner)
    {
        if (!m_outer.IsEmpty() && m_outer.CompareNoCase(m_inner) == 0)
            m_bCycle = true;
        for (int i = 0; i < t_nChain && !m_bCycle; ++i)
            if (t_chain[i]->CompareNoCase(m_inner) == 0)
                m_bCycle = true;
        // A chain this long is a cycle through copies with differing keys
        // at best: it ends here as well.
        if (t_nChain + 2 > kMaxChain)
            m_bCycle = true;
        if (m_bCycle)
            return;
        if (!m_outer.IsEmpty())
            t_chain[t_nChain++] = &m_outer;
        t_chain[t_nChain++] = &m_inner;
        m_nPushed = m_outer.IsEmpty() ? 1 : 2;
    }
    ~ReferenceChain() { t_nChain -= m_nPushed; }
    ReferenceChain(const ReferenceChain&) = delete;
    ReferenceChain& operator=(const ReferenceChain&) = delete;

    bool IsCycle() const noexcept { return m_bCycle; }

private:
    const CString m_outer;
    const CString m_inner;
    bool m_bCycle = false;
    int m_nPushed = 0;
};

CExprNode* NewTextNode(BYTE code, LPCSTR text)
{
    std::unique_ptr<CExprNode> p(new CExprNode);
    p->m_nCode = code;
    p->SetText(text);
    return p.release();
}

// The holder of an other-stock reference: a data source whose stock record
// names the code (its first six characters).
std::unique_ptr<CExprDataRef, void (*)(CExprDataRef*)> NewDataRef(const CString& code, bool bBuiltin)
{
    DataSourceStock stock;
    std::memset(&stock, 0, sizeof stock);
    if (bBuiltin)
        stock.requestWord = kBuiltinBarRequest;
    const int n = code.GetLength() < 6 ? code.GetLength() : 6;
    std::memcpy(stock.key.code, code.GetString(), static_cast<size_t>(n));
    std::unique_ptr<CExprDataRef, void (*)(CExprDataRef*)> p(new CExprDataRef, &CExprDataRef::Delete);
    p->m_pDataSource = new CZRDataSource(&stock, kSourceDefaultFlags);
    return p;
}

// Hangs a new data reference on a fresh node 172 (text: the code).
void AttachDataRef(CExprNode* pNode, const CString& code, bool bBuiltin)
{
    auto pRef = NewDataRef(code, bBuiltin);
    pNode->SetText(code);
    pNode->m_pPayload = pRef.release();
    pNode->m_nFlags |= kNodeOwnsDataRef;
}

// The built-in call of a reference; with a stock code it becomes the right
// child of a node 172 that takes the call's arguments as its left child.
CFormulaParser::Sub BuiltinReference(CFormulaParser& parser, CFunExpresion* pFunction, const Resolution& r,
                                     int nStart, int nEnd)
{
    CFormulaParser::Sub call = parser.ParseCall(pFunction, r.formula, nStart, nEnd);
    if (!call || r.kind != kRefStock)
        return call;
    CExprNode* pCall = call.node;
    const CFormulaParser::Sub args{pCall->m_pLeft, call.height - 1};
    pCall->m_pLeft = nullptr;
    CFormulaParser::Sub node = parser.MakeNode(kNodeDataRef, args, {pCall, 1}, nStart, r.formula);
    if (!node)
        return {};
    try {
        AttachDataRef(node.node, r.code, true);
    } catch (...) {
        parser.Discard(node);
        throw;
    }
    parser.SkipBlanks();
    return node;
}

CExpValue* AsFormulaValue(CObject* pObject)
{
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CExpValue)))
        return nullptr;
    CExpValue* pValue = static_cast<CExpValue*>(pObject);
    return pValue->IsConditionValue() ? nullptr : pValue;
}

CFormulaParser::Sub FormulaReference(CFormulaParser& parser, CValue* pFound, const Resolution& r, int nStart,
                                     int nEnd)
{
    CString token;
    CExpression* pFoundFormula = pFound->GetFormula();
    const CString foundKey = pFoundFormula ? pFoundFormula->GetKey() : CString();
    const CString outerKey = parser.Formula().GetName().IsEmpty() ? CString() : parser.Formula().GetKey();
    // The chain is entered only while the referenced formula and its copy
    // compile: the arguments belong to the referencing formula.
    CExpression* pReferenced = nullptr;
    {
        const ReferenceChain chain(outerKey, foundKey);
        if (chain.IsCycle()) {
            token.Format("公式\" %s \"循环引用! ", r.formula.GetString());
            parser.Report(kErrReference, nStart, nEnd, token);
            return {};
        }
        pReferenced = pFound->GetCompiledExpression();
    }
    if (!pReferenced) {
        token.Format("公式\" %s \"里有错误,具体到\" %s \"查看! ", r.formula.GetString(), r.formula.GetString());
        parser.Report(kErrReference, nStart, nEnd, token);
        return {};
    }
    if (!r.line.IsEmpty() && !pReferenced->LookupVariable(r.line)) {
        token.Format("公式\" %s \"里无\" %s \"变量! %s", r.formula.GetString(), r.line.GetString(),
                     pReferenced->GetNotes().GetString());
        parser.Report(kErrReference, nStart, nEnd, token);
        return {};
    }

    // The arguments: whatever primary follows the closing quote.
    if (!parser.Enter(r.formula, nStart))
        return {};
    CFormulaParser::Sub args = parser.ParsePrimary();
    parser.Leave();
    if (parser.HasError()) {
        parser.Discard(args);
        return {};
    }

    // The private copy, bound to the arguments. The holder borrows the
    // referenced formula only while the copy is made.
    std::unique_ptr<CExprFormulaRef> pRef;
    try {
        pRef.reset(new CExprFormulaRef);
        pRef->m_strLine = r.line;
        std::unique_ptr<ParamList> pArgs;
        if (args) {
            pArgs.reset(new ParamList);
            if (pReferenced->GetParamCount() > 0)
                CollectArguments(args.node, pArgs.get());
        }
        std::unique_ptr<CExpValue> pCopy(new CExpValue);
        CExpression* pCopyFormula = new CExpression(nullptr, nullptr, nullptr);
        pCopy->SetData(pCopyFormula);
        pCopyFormula->SetName(r.formula);
        pRef->m_pValue = pReferenced;
        pRef->m_pArgs = pArgs.get();
        try {
            pCopyFormula->AssignWithParams(&parser.Formula(), pRef.get());
        } catch (...) {
            pRef->m_pValue = nullptr;
            pRef->m_pArgs = nullptr;
            throw;
        }
        pRef->m_pValue = pCopy.release();
        pRef->m_pArgs = nullptr;
    } catch (...) {
        parser.Discard(args);
        throw;
    }
    CExpValue* pCopy = static_cast<CExpValue*>(pRef->m_pValue);
    bool bCompiled;
    {
        const ReferenceChain chain(outerKey, foundKey);
        bCompiled = !chain.IsCycle() && pCopy->GetCompiledExpression() != nullptr;
    }
    if (!bCompiled) {
        pRef.reset();
        parser.Discard(args);
        parser.Report(kErrReference, nStart, nEnd, " 公式引用失败! ");
        return {};
    }

    CFormulaParser::Sub dataChild;
    if (r.kind == kRefStock || r.kind == kRefPeriod) {
        try {
            dataChild.node = new CExprNode;
            dataChild.height = 1;
            dataChild.node->m_nCode = kNodeDataRef;
            AttachDataRef(dataChild.node, r.code, false);
        } catch (...) {
            parser.Discard(args);
            parser.Discard(dataChild);
            throw;
        }
    }
    CFormulaParser::Sub node = parser.MakeNode(kNodeFormulaRef, args, dataChild, nStart, r.formula);
    if (!node)
        return {};
    node.node->SetText(r.formula);
    node.node->m_pPayload = pRef.release();
    node.node->m_nFlags |= kNodeOwnsFormulaRef;
    parser.SkipBlanks();
    return node;
}

// --- evaluation ---------------------------------------------------------------------------------

// Loads the other stock of a data reference, aligned to the default data
// source's dates. After a failure the source holds no series.
CZRDataSource* LoadOtherStock(CExprDataRef* pRef)
{
    CZRDataSource* pSource = pRef ? pRef->m_pDataSource : nullptr;
    if (!pSource)
        return nullptr;
    pSource->m_pReference = GetDefaultDataSource();
    pSource->LoadOtherStock(CString());
    return pSource;
}

// The other stock of a formula reference: its data-reference child when
// that names a stock (a period is accepted and not acted on).
CExprDataRef* StockOfFormulaRef(const CExprNode* pNode)
{
    const CExprNode* pChild = pNode->m_pRight;
    if (!pChild || pChild->m_nCode != kNodeDataRef)
        return nullptr;
    CExprDataRef* pRef = pChild->GetDataRef();
    if (!pRef || !pChild->HasText() || pChild->GetText()[0] == '\0' || IsPeriodName(pChild->GetText()))
        return nullptr;
    return pRef;
}

// For the built-in of a data reference: the formula's other-stock holder and
// the context's data source are the reference's, and both are put back.
// The context's source too, because one named there (as the host's lines
// do) would win over the holder and the call would read the current stock.
class OtherStockScope {
public:
    OtherStockScope(CExpression* pFormula, CExprDataRef* pRef, CalcContext* pContext) noexcept
        : m_pFormula(pFormula), m_pSavedRef(pFormula->m_pOtherStock), m_pContext(pContext),
          m_pSavedSource(pContext->dataSource)
    {
        pFormula->m_pOtherStock = pRef;
        pContext->dataSource = pRef->m_pDataSource;
    }
    ~OtherStockScope()
    {
        m_pFormula->m_pOtherStock = m_pSavedRef;
        m_pContext->dataSource = m_pSavedSource;
    }
    OtherStockScope(const OtherStockScope&) = delete;
    OtherStockScope& operator=(const OtherStockScope&) = delete;

private:
    CExpression* m_pFormula;
    CExprDataRef* m_pSavedRef;
    CalcContext* m_pContext;
    CZRDataSource* m_pSavedSource;
};

}  // namespace

void InstallFormulaReferences() noexcept
{
    SetReferenceParser(&ParseQuotedReference);
    SetReferenceRoutines(&OpFormulaRef, &OpDataRef);
}

CFormulaParser::Sub ParseQuotedReference(CFormulaParser& parser)
{
    if (parser.HasError())
        return {};
    LPCSTR text = parser.Text();
    const int nLength = parser.Length();
    const int nOpen = parser.Pos();
    int q = nOpen;
    if (!IsDoubleQuoteChar(parser.At(nOpen), text, q))
        return {};

    // The pieces, each ended by '.', '$' or '#' (ASCII or full width); a
    // double-byte character is never split.
    std::vector<ReferencePart> parts;
    int pos = q + 1;
    int nPiece = pos;
    int nAfter = -1;
    while (pos < nLength) {
        const BYTE c = parser.At(pos);
        int r = pos;
        if (IsDoubleQuoteChar(c, text, r)) {
            nAfter = r + 1;
            break;
        }
        BYTE separator = 0;
        r = pos;
        if (IsDotChar(c, text, r))
            separator = '.';
        else if (r = pos, IsDollarChar(c, text, r))
            separator = '$';
        else if (r = pos, IsHashChar(c, text, r))
            separator = '#';
        if (separator) {
            parts.emplace_back(NormaliseName(CString(text + nPiece, pos - nPiece)), separator);
            pos = r + 1;
            nPiece = pos;
            continue;
        }
        pos += (IsLeadByte936(c) && pos + 1 < nLength) ? 2 : 1;
    }
    const CString last = NormaliseName(CString(text + nPiece, (pos < nLength ? pos : nLength) - nPiece));
    if (!last.IsEmpty())
        parts.emplace_back(last, kLastPiece);
    if (nAfter < 0) {
        parser.SetPos(nLength);
        parser.Report(kErrQuote, nPiece, nLength, nullptr);
        return {};
    }
    parser.SetPos(nAfter);

    Resolution r;
    Resolve(parts, r);
    parts.clear();

    if (r.kind == kRefPeriod && !IsPeriodName(r.code)) {
        parser.Report(kErrPeriod, nPiece, nAfter, r.code);
        return {};
    }
    short nKind = kFindNone;
    CValue* pFound = r.formula.IsEmpty() ? nullptr : parser.Formula().FindVariable(r.formula, nKind, LookupType(r));
    if (!pFound) {
        parser.Report(kErrUnknownName, nPiece, nAfter, r.formula);
        return {};
    }
    if (nKind == kFindFunction && (pFound->GetFlags() & kValueFunction) &&
        pFound->IsKindOf(RUNTIME_CLASS(CFunExpresion)))
        return BuiltinReference(parser, static_cast<CFunExpresion*>(pFound), r, nPiece, nAfter);
    if (nKind == kFindFormula)
        return FormulaReference(parser, pFound, r, nPiece, nAfter);
    // A variable, parameter or shared variable: the code, period and prefix
    // change nothing.
    CExprNode* pNode = NewTextNode(kNodeName, r.formula);
    parser.SkipBlanks();
    return {pNode, 1};
}

double OpFormulaRef(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
                    CalcContext*)
{
    CExprFormulaRef* pRef = pNode->GetFormulaRef();
    CExpValue* pCopy = pRef ? AsFormulaValue(pRef->m_pValue) : nullptr;
    CExpression* pCopyFormula = pCopy ? pCopy->GetCompiledExpression() : nullptr;
    CExprNameMap* pLines = pCopyFormula ? pCopyFormula->GetVariableMap() : nullptr;
    WORD nDrawn = 0;
    if (pLines)
        pLines->CountPlain(nDrawn);
    if (!pLines || pLines->GetOrderCount() == 0 || nDrawn == 0) {
        ReportRunError(pContext, kErrReference);
        return kNoData;
    }
    const INT_PTR n = pLines->GetOrderCount();
    CObject* pTarget = pRef->m_strLine.IsEmpty() ? pLines->GetOrderAt(n - 1)
                                                 : static_cast<CObject*>(pCopyFormula->LookupVariable(pRef->m_strLine));
    if (!pTarget)
        return kNoData;

    CZRDataSource* pSource = GetCalcDataSource(pContext, pFormula);
    if (CExprDataRef* pStock = StockOfFormulaRef(pNode))
        pSource = LoadOtherStock(pStock);

    // The lines before the target are calculated first: the target reads
    // their results. Their series go with the lines here, so their caches
    // are emptied before that.
    std::vector<std::unique_ptr<OutputLine>> lines;
    std::vector<CExpValue*> calculated;
    bool bTargetScalar = false;
    double dTarget = kNoData;
    lines.reserve(static_cast<size_t>(n));
    calculated.reserve(static_cast<size_t>(n));
    for (INT_PTR i = 0; i < n; ++i) {
        CExpValue* pValue = AsFormulaValue(pLines->GetOrderAt(i));
        if (!pValue)
            continue;
        lines.emplace_back(new OutputLine);
        calculated.push_back(pValue);
        OutputLine* pLine = lines.back().get();
        pLine->dataSource = pSource;
        if (pValue == pTarget) {
            pContext->ReleaseSeries();
            pContext->flags &= ~kCalcBorrowedData;
            pValue->Calc(&pLine, 0, 0, pContext);
            bTargetScalar = !HoldsSeries(pContext) && GetScalarResult(pValue, dTarget);
            break;
        }
        pValue->Calc(&pLine, 0, 0, nullptr);
    }
    for (CExpValue* pValue : calculated)
        pValue->GetCalcCache()->Clear();
    lines.clear();
    // A line of a single number is that number; a series stays in the
    // context.
    if (bTargetScalar)
        return dTarget;
    return HoldsSeries(pContext) ? 0.0 : kNoData;
}

double OpDataRef(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double*, double*, CalcContext*,
                 CalcContext*)
{
    if (!pNode->m_pRight)
        return kNoData;
    CExprDataRef* pRef = pNode->GetDataRef();
    if (!LoadOtherStock(pRef))
        return kNoData;
    CExprFunCall* pCall = pNode->m_pRight->GetFunCall();
    CFunExpresion* pFunction = pCall ? pCall->m_pFunction : nullptr;
    if (!pFunction) {
        ReportRunError(pContext, kErrNoFunction);
        return kNoData;
    }
    double result = kNoData;
    int nStatus;
    {
        const OtherStockScope scope(pFormula, pRef, pContext);
        nStatus = pFunction->Calc(pFormula, pCall->m_pArgs, pContext, &result);
    }
    if (nStatus < 0)
        return result;
    pContext->ReleaseSeries();
    return kNoData;
}
