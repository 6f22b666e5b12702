// Operands: numbers, single-quoted texts, names and the definition targets,
// the mathematical names that the evaluator computes itself, and calls of
// built-ins. Names are resolved here, at compile time; every operand form
// ends by skipping the blanks and comments after it.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formula/CompileError.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "formula/FunExpresion.h"
#include "formula/Parser.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"

namespace {

bool IsAsciiDigit(BYTE c) noexcept { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(BYTE c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

CExprNode* NewTextNode(BYTE code, LPCSTR text)
{
    std::unique_ptr<CExprNode> p(new CExprNode);
    p->m_nCode = code;
    p->SetText(text);
    return p.release();
}

}  // namespace

BYTE MathFunctionCode(LPCSTR upperName) noexcept
{
    static const struct {
        const char* name;
        BYTE code;
    } kNames[] = {
        {"SIN", kNodeSin},   {"COS", kNodeCos},   {"EXP", kNodeExp},   {"SQRT", kNodeSqrt},
        {"LOGX", kNodeLogX}, {"TG", kNodeTg},     {"CTG", kNodeCtg},   {"ASIN", kNodeAsin},
        {"ACOS", kNodeAcos}, {"ATG", kNodeAtg},   {"ATAN", kNodeAtg},
    };
    if (!upperName)
        return 0;
    for (const auto& n : kNames)
        if (std::strcmp(upperName, n.name) == 0)
            return n.code;
    return 0;
}

CFormulaParser::Sub CFormulaParser::ParseOperand()
{
    if (HasError())
        return {};
    SkipBlanks();
    const int p = Pos();
    if (p >= Length())
        return {};
    LPCSTR text = Text();
    const BYTE c = At(p);
    // A lead byte without its trail (a text cut inside a character) starts
    // nothing.
    const bool bWholeDoubleByte = IsLeadByte936(c) && p + 1 < Length();

    // Number: ASCII or full-width digits and stops.
    if (IsAsciiDigit(c) || (!IsLeadByte936(c) && IsNumberChar(c, text, p)) ||
        (bWholeDoubleByte && IsNumberChar(c, text, p) == 2)) {
        int e = p;
        for (;;) {
            const BYTE d = At(e);
            if (IsAsciiDigit(d) || d == '.') {
                ++e;
            } else if (IsLeadByte936(d) && e + 1 < Length() && IsNumberChar(d, text, e) == 2) {
                e += 2;
            } else {
                break;
            }
        }
        const CString digits = NormaliseFormulaText2(CString(text + p, e - p));
        SetPos(e);
        SkipBlanks();
        int r = Pos();
        if (IsColonChar(At(r), text, r)) {
            // A number cannot name a line.
            CString token;
            token.Format("\" %s \"为非法字符! (\" %s \"前面必须有字母)", digits.GetString(), digits.GetString());
            Report(kErrArguments, p, Pos(), token);
            return {};
        }
        CExprNode* pNode = new CExprNode;
        pNode->m_nCode = kNodeNumber;
        // strtod stops at the first character that does not fit: 1.2.3 is 1.2.
        pNode->SetConstant(std::strtod(digits.GetString(), nullptr));
        SkipBlanks();
        return {pNode, 1};
    }

    const bool bNameStart = IsAsciiLetter(c) || (bWholeDoubleByte && IsIdentDoubleByte(c, text, p) == 1);
    if (!bNameStart) {
        int q = p;
        if (IsDoubleQuoteChar(c, text, q)) {
            PFN_PARSE_REFERENCE pfn = GetReferenceParser();
            return pfn ? pfn(*this) : Sub{};
        }
        q = p;
        if (!IsSingleQuoteChar(c, text, q))
            return {};
        // A single-quoted text, kept as written; any of the quote forms
        // closes it.
        const int nFirst = q + 1;
        int e = nFirst;
        int r = e;
        while (e < Length()) {
            r = e;
            if (IsSingleQuoteChar(At(e), text, r))
                break;
            e += (IsLeadByte936(At(e)) && e + 1 < Length()) ? 2 : 1;
        }
        if (e >= Length()) {
            // No closing quote: no operand, and nothing left to read.
            SetPos(Length());
            return {};
        }
        CExprNode* pNode = NewTextNode(kNodeName, CString(text + nFirst, e - nFirst));
        pNode->m_nFlags |= kNodeStringLiteral;
        SetPos(r + 1);
        SkipBlanks();
        return {pNode, 1};
    }

    // Name: letters, digits and double-byte characters other than the
    // full-width operators ('_' ends a name). The full-width blank separates
    // tokens, so it ends a name as any blank does.
    int e = p;
    for (;;) {
        const BYTE d = At(e);
        int r = e;
        if (IsAsciiLetter(d) || IsAsciiDigit(d)) {
            ++e;
        } else if (IsLeadByte936(d) && e + 1 < Length() && IsIdentDoubleByte(d, text, e) == 1 &&
                   IsBlankChar(d, text, r) != 2) {
            e += 2;
        } else {
            break;
        }
    }
    const CString written(text + p, e - p);
    const CString name = NormaliseFormulaText(written);
    // The logical words belong to the or and and levels.
    if (name.CompareNoCase("AND") == 0 || name == "并且" || name.CompareNoCase("OR") == 0 || name == "或") {
        SetPos(p);
        return {};
    }

    SetPos(e);
    SkipBlanks();
    int r = Pos();
    if (IsColonChar(At(r), text, r)) {
        SetPos(r + 1);
        SkipBlanks();
        int s = Pos();
        BYTE code = kNodeOutput;
        if (IsEqualChar(At(s), text, s)) {
            SetPos(s + 1);
            code = kNodeAssign;
        }
        CExprNode* pTarget = NewTextNode(code, written);
        SkipBlanks();
        return {pTarget, 1};
    }

    if (const BYTE code = MathFunctionCode(name))
        return ParseMathFunction(code, name, p);

    short nKind = kFindNone;
    CValue* pValue = Formula().FindVariable(name, nKind, -1);
    if (!pValue) {
        Report(kErrUnknownName, p, e, name);
        return {};
    }
    if (nKind == kFindFunction && (pValue->GetFlags() & kValueFunction) &&
        pValue->IsKindOf(RUNTIME_CLASS(CFunExpresion)))
        return ParseCall(static_cast<CFunExpresion*>(pValue), name, p, e);

    CExprNode* pNode = NewTextNode(kNodeName, name);
    SkipBlanks();
    return {pNode, 1};
}

CFormulaParser::Sub CFormulaParser::ParseMathFunction(BYTE code, const CString& name, int nNameStart)
{
    if (!Enter(name, nNameStart))
        return {};
    Sub operand = ParsePrimary();
    Leave();
    // An operand that failed inside takes the function with it.
    if (HasError()) {
        Discard(operand);
        return {};
    }
    Sub node = MakeNode(code, operand, {}, nNameStart, name);
    SkipBlanks();
    return node;
}

CFormulaParser::Sub CFormulaParser::ParseCall(CFunExpresion* pFunction, const CString& name, int nNameStart,
                                              int nNameEnd)
{
    if (!Enter(name, nNameStart))
        return {};
    // Whatever primary follows the name is its argument.
    Sub args = ParsePrimary();
    Leave();
    if (HasError()) {
        Discard(args);
        return {};
    }
    std::unique_ptr<CExprFunCall> pCall;
    try {
        pCall.reset(new CExprFunCall);
        pCall->m_pFunction = pFunction;
        if (args) {
            if ((pFunction->GetFlags() & kFunctionVariableArgs) || pFunction->GetArgCount() >= 2)
                CollectArguments(args.node, pCall->m_pArgs);
            else
                pCall->m_pArgs->Add(args.node);
        }
    } catch (...) {
        Discard(args);
        throw;
    }
    if (!CheckArgCount(pFunction, pCall->m_pArgs)) {
        CString token;
        token.Format("\" %s \"函数参数错误! %s", name.GetString(), pFunction->GetHelpText().GetString());
        pCall.reset();
        Discard(args);
        Report(kErrArguments, nNameStart, nNameEnd, token);
        return {};
    }
    Sub node = MakeNode(kNodeCall, args, {}, nNameStart, name);
    if (!node)
        return {};
    node.node->m_pPayload = pCall.release();
    node.node->SetText(name);
    node.node->m_nFlags |= kNodeOwnsCall;
    SkipBlanks();
    return node;
}
