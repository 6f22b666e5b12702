// Block-by-block evaluation of a subtree of element-wise operators.
//
// Node by node, every operator of a deep tree makes a whole series and the
// next one reads it back: at a million bars each pass goes to memory. Here
// the leaves of the subtree (everything that is no element-wise operator:
// names, calls, numbers, lists) are evaluated first, in the order node-by-
// node evaluation meets them; the operators whose operands are all single
// numbers are folded into numbers by the rules for single numbers; the
// others become a small program that runs a block of elements at a time
// through the whole subtree, its intermediate values in a few block-sized
// arrays that stay in the cache. The last operator writes the result series.
//
// The results are those of node-by-node evaluation: an element without
// value makes every operator above it give none, and past the end of a
// shorter series there is none, so each intermediate value is the one its
// node would have had. Only evaluation without error reports comes here (a
// single number's error is reported node by node, in order).
#include <algorithm>
#include <memory>

#include <xmmintrin.h>

#include "formula/EvaluatorSeries.h"
#include "formula/Expression.h"
#include "formula/Operators.h"

namespace {

namespace rules = series_rules;
using namespace series_loops;

constexpr int kBlock = 256;
constexpr int kMaxItems = 64;
constexpr int kMaxLeaves = 24;
// Leaves that may hold a series of their own (a call with arguments, a
// list, a reference, a subtree left out): all of them stay alive until the
// subtree is done, so there may be only a few.
constexpr int kMaxHeavyLeaves = 4;
// Block arrays: the most intermediate values alive at once, plus two for
// leaves shorter than the result (read through a copy padded with no-data).
constexpr int kMaxRegisters = 8;
constexpr int kPadRegisters = 2;

enum class Kind : BYTE { Number, Leaf, Register, NoValue };

struct Operand {
    Kind kind = Kind::Number;
    double number = kNoData;
    const SeriesValue* data = nullptr;  // Leaf
    int count = 0;                      // Leaf
    int reg = -1;                       // Register
};

struct Instruction;
typedef void (*PFN_BLOCK)(const Instruction& in, int start, int len, double* regs, SeriesValue* result);

struct Instruction {
    PFN_BLOCK run = nullptr;
    Operand a, b;
    int out = -1;  // register; -1: the result series
};

// One node of the subtree, children before parents.
struct Item {
    CExprNode* node = nullptr;
    int a = -1, b = -1;  // operand items (b: second operand of a binary node)
    int depth = 1;       // the root is 1
    bool leaf = false;
    // After the leaves are evaluated:
    bool series = false;
    double number = kNoData;
    int reg = -1;                 // where a series operator's values go
    const SeriesValue* data = nullptr;  // a leaf's series
    int count = 0;
};

bool IsBinaryCode(BYTE code) noexcept
{
    switch (code) {
    case kNodeAdd: case kNodeSubtract: case kNodeMultiply: case kNodeDivide: case kNodePower:
    case kNodeLess: case kNodeEqual: case kNodeGreater: case kNodeGreaterEqual: case kNodeLessEqual:
    case kNodeNotEqual: case kNodeOr: case kNodeAnd:
        return true;
    default:
        return false;
    }
}

bool IsUnaryCode(BYTE code) noexcept
{
    return code == kNodeNot || code == kNodeAbs || (code >= kNodeSin && code <= kNodeAtg);
}

// Calls the functor with the rule of a two-operand code.
template <class F>
void WithBinaryRule(BYTE code, F&& f)
{
    switch (code) {
    case kNodeAdd: f(rules::Add{}); break;
    case kNodeSubtract: f(rules::Subtract{}); break;
    case kNodeMultiply: f(rules::Multiply{}); break;
    case kNodeDivide: f(rules::Divide{}); break;
    case kNodePower: f(rules::Power{}); break;
    case kNodeLess: f(rules::Less{}); break;
    case kNodeEqual: f(rules::Equal{}); break;
    case kNodeGreater: f(rules::Greater{}); break;
    case kNodeGreaterEqual: f(rules::GreaterEqual{}); break;
    case kNodeLessEqual: f(rules::LessEqual{}); break;
    case kNodeNotEqual: f(rules::NotEqual{}); break;
    case kNodeOr: f(rules::Or{}); break;
    default: f(rules::And{}); break;
    }
}

template <class F>
void WithUnaryRule(BYTE code, F&& f)
{
    switch (code) {
    case kNodeNot: f(rules::Not{}); break;
    case kNodeAbs: f(rules::Abs{}); break;
    case kNodeSin: f(rules::Sin{}); break;
    case kNodeCos: f(rules::Cos{}); break;
    case kNodeExp: f(rules::Exp{}); break;
    case kNodeSqrt: f(rules::Sqrt{}); break;
    case kNodeLogX: f(rules::Ln{}); break;
    case kNodeTg: f(rules::Tan{}); break;
    case kNodeCtg: f(rules::Cot{}); break;
    case kNodeAsin: f(rules::ArcSin{}); break;
    case kNodeAcos: f(rules::ArcCos{}); break;
    default: f(rules::ArcTan{}); break;
    }
}

// A leaf that lends a series or gives a number (a name, a market field, a
// number) costs no memory; anything else may hold a series of its own.
bool IsLightLeaf(const CExprNode* p) noexcept
{
    return !p || p->m_nCode == kNodeNumber || p->m_nCode == kNodeName ||
           (p->m_nCode == kNodeCall && !p->m_pLeft);
}

// --- the program's inputs and outputs, per block ---

struct LeafAt {
    using Type = SeriesIn;
    static SeriesIn Make(const Operand& o, int start, double*) noexcept { return {o.data + start}; }
};
struct RegisterAt {
    using Type = ArrayIn;
    static ArrayIn Make(const Operand& o, int, double* regs) noexcept { return {regs + o.reg * kBlock}; }
};
struct NumberAt {
    using Type = NumberIn;
    static NumberIn Make(const Operand& o, int, double*) noexcept { return {o.number}; }
};
struct ToRegister {
    static ArrayOut Make(const Instruction& in, int, double* regs, SeriesValue*) noexcept
    {
        return {regs + in.out * kBlock};
    }
};
struct ToResult {
    static SeriesOut Make(const Instruction&, int start, double*, SeriesValue* result) noexcept
    {
        return {result + start};
    }
};

template <class Rule, class A, class B, class Out>
void RunCombine(const Instruction& in, int start, int len, double* regs, SeriesValue* result)
{
    Combine<Rule>(Out::Make(in, start, regs, result), A::Make(in.a, start, regs), B::Make(in.b, start, regs), len);
}

template <class Rule, class A, class Out>
void RunMap(const Instruction& in, int start, int len, double* regs, SeriesValue* result)
{
    Map<Rule>(Out::Make(in, start, regs, result), A::Make(in.a, start, regs), len);
}

template <class Out>
void RunNoValue(const Instruction& in, int start, int len, double* regs, SeriesValue* result)
{
    Fill(Out::Make(in, start, regs, result), len, kNoData);
}

// Copies a leaf shorter than the result into a register, no-data past its end.
void RunLoad(const Instruction& in, int start, int len, double* regs, SeriesValue*)
{
    double* out = regs + in.out * kBlock;
    const int have = std::clamp(in.a.count - start, 0, len);
    for (int i = 0; i < have; ++i)
        out[i] = in.a.data[start + i].value;
    for (int i = have; i < len; ++i)
        out[i] = kNoData;
}

template <class Out, class Rule>
PFN_BLOCK SelectCombine(Kind a, Kind b)
{
    if (a == Kind::Leaf && b == Kind::Leaf) return RunCombine<Rule, LeafAt, LeafAt, Out>;
    if (a == Kind::Leaf && b == Kind::Register) return RunCombine<Rule, LeafAt, RegisterAt, Out>;
    if (a == Kind::Leaf && b == Kind::Number) return RunCombine<Rule, LeafAt, NumberAt, Out>;
    if (a == Kind::Register && b == Kind::Leaf) return RunCombine<Rule, RegisterAt, LeafAt, Out>;
    if (a == Kind::Register && b == Kind::Register) return RunCombine<Rule, RegisterAt, RegisterAt, Out>;
    if (a == Kind::Register && b == Kind::Number) return RunCombine<Rule, RegisterAt, NumberAt, Out>;
    if (a == Kind::Number && b == Kind::Leaf) return RunCombine<Rule, NumberAt, LeafAt, Out>;
    return RunCombine<Rule, NumberAt, RegisterAt, Out>;
}

template <class Out, class Rule>
PFN_BLOCK SelectMap(Kind a)
{
    return a == Kind::Leaf ? RunMap<Rule, LeafAt, Out> : RunMap<Rule, RegisterAt, Out>;
}

class BlockEvaluator {
public:
    BlockEvaluator(CExpression* pFormula, CalcContext* pContext) : m_pFormula(pFormula), m_pContext(pContext) {}

    // Collects the subtree; false when it does not suit (too large, too deep).
    bool Collect(CExprNode* pRoot)
    {
        if (Add(pRoot, 1, true) < 0 || m_nHeavy > kMaxHeavyLeaves)
            return false;
        if (GetCalcDepth() + m_nHeight - 1 > GetMaxCalcDepth())
            return false;
        return CountRegisters() <= kMaxRegisters;
    }

    double Evaluate()
    {
        EvaluateLeaves();
        int n = 0;
        for (int i = 0; i < m_nItems; ++i)
            if (m_items[i].leaf && m_items[i].series)
                n = std::max(n, m_items[i].count);
        Fold(true);
        const Item& root = m_items[m_nItems - 1];
        if (!root.series)
            return root.number;
        SeriesValue* result = AcquireSeries(m_pContext, n);
        if (!result) {
            // Node by node, no operator could have made its series either:
            // each would have given no value as a single number.
            Fold(false);
            return m_items[m_nItems - 1].number;
        }
        Run(result, n);
        return kSeries;
    }

private:
    // Adds the subtree of p; its item index, or -1 when the items run out.
    int Add(CExprNode* p, int depth, bool bRoot)
    {
        if (m_nItems >= kMaxItems)
            return -1;
        m_nHeight = std::max(m_nHeight, depth);
        const bool bOperator = p && (IsBinaryCode(p->m_nCode) || IsUnaryCode(p->m_nCode));
        // An operator subtree is taken in while there is room for it;
        // beyond that it is evaluated as a leaf (node by node, or by blocks
        // of its own).
        if (bOperator && (bRoot || m_nItems < kMaxItems / 2)) {
            int a = -1, b = -1;
            if (IsBinaryCode(p->m_nCode)) {
                a = Add(p->m_pLeft, depth + 1, false);
                b = a < 0 ? -1 : Add(p->m_pRight, depth + 1, false);
                if (b < 0)
                    return -1;
            } else {
                a = Add(p->m_nCode == kNodeNot ? p->m_pRight : p->m_pLeft, depth + 1, false);
                if (a < 0)
                    return -1;
            }
            if (m_nItems >= kMaxItems)
                return -1;
            Item& item = m_items[m_nItems];
            item = Item();
            item.node = p;
            item.a = a;
            item.b = b;
            item.depth = depth;
            return m_nItems++;
        }
        if (m_nLeaves >= kMaxLeaves)
            return -1;
        ++m_nLeaves;
        if (!IsLightLeaf(p))
            ++m_nHeavy;
        Item& item = m_items[m_nItems];
        item = Item();
        item.node = p;
        item.depth = depth;
        item.leaf = true;
        return m_nItems++;
    }

    // The most block arrays the program needs if every operator is a
    // series, children evaluated before parents.
    int CountRegisters()
    {
        int live = 0, most = 0;
        for (int i = 0; i < m_nItems; ++i) {
            const Item& item = m_items[i];
            if (item.leaf)
                continue;
            for (int k : {item.a, item.b})
                if (k >= 0 && !m_items[k].leaf)
                    --live;
            most = std::max(most, ++live);
        }
        return most;
    }

    // Each leaf in a context of its own, at the depth node by node would
    // evaluate it.
    void EvaluateLeaves()
    {
        const int depth = GetCalcDepth();
        for (int i = 0; i < m_nItems; ++i) {
            Item& item = m_items[i];
            if (!item.leaf)
                continue;
            if (!item.node) {
                item.number = kNoData;  // a missing operand has no value
                continue;
            }
            CalcContext& context = m_contexts[m_nContexts++];
            context.dataSource = m_pContext->dataSource;
            context.extra = m_pContext->extra;
            SetCalcDepth(depth + item.depth - 2);
            const double d = m_pFormula->CalcNode(item.node, &context);
            SetCalcDepth(depth);
            if (HoldsSeries(&context)) {
                item.series = true;
                item.data = context.data;
                item.count = context.count;
            } else {
                item.number = d;
            }
        }
    }

    // Operators over single numbers become numbers (by the rules for single
    // numbers); the others are series. When no series can be made
    // (bCanAllocate false), an operator over a series gives no value as a
    // single number, as it would node by node.
    void Fold(bool bCanAllocate)
    {
        for (int i = 0; i < m_nItems; ++i) {
            Item& item = m_items[i];
            if (item.leaf)
                continue;
            const Item& a = m_items[item.a];
            const Item* b = item.b >= 0 ? &m_items[item.b] : nullptr;
            const bool bOverSeries = a.series || (b && b->series);
            item.series = bOverSeries && bCanAllocate;
            if (bOverSeries) {
                item.number = kNoData;
                continue;
            }
            const BYTE code = item.node->m_nCode;
            if (b) {
                WithBinaryRule(code, [&](auto rule) {
                    item.number = CombineNumbers<decltype(rule)>(a.number, b->number);
                });
            } else {
                const double v = a.number;
                WithUnaryRule(code, [&](auto rule) {
                    using R = decltype(rule);
                    item.number = IsNoData(v) ? (R::kNotRule ? 0.0 : kNoData)
                                              : (R::InDomain(v) ? R::Apply(v) : kNoData);
                });
            }
        }
    }

    Operand OperandOf(const Item& item, int n)
    {
        Operand o;
        if (item.leaf && item.series) {
            o.kind = Kind::Leaf;
            o.data = item.data;
            o.count = item.count;
            if (item.count < n) {
                // Read through a padded copy.
                Instruction& load = m_program[m_nProgram++];
                load = Instruction();
                load.run = RunLoad;
                load.a = o;
                load.out = kMaxRegisters + m_nPadUsed++;
                o.kind = Kind::Register;
                o.reg = load.out;
            }
        } else if (item.series) {
            o.kind = Kind::Register;
            o.reg = item.reg;
        } else {
            o.kind = IsNoData(item.number) ? Kind::NoValue : Kind::Number;
            o.number = item.number;
        }
        return o;
    }

    void Build(int n)
    {
        bool used[kMaxRegisters] = {};
        for (int i = 0; i < m_nItems; ++i) {
            Item& item = m_items[i];
            if (item.leaf || !item.series)
                continue;
            m_nPadUsed = 0;
            const Operand a = OperandOf(m_items[item.a], n);
            const Operand b = item.b >= 0 ? OperandOf(m_items[item.b], n) : Operand();
            for (const Operand* o : {&a, &b})
                if (o->kind == Kind::Register && o->reg < kMaxRegisters)
                    used[o->reg] = false;
            const bool bLast = i == m_nItems - 1;
            int out = -1;
            if (!bLast) {
                out = 0;
                while (used[out])
                    ++out;
                used[out] = true;
                item.reg = out;
            }
            Instruction& in = m_program[m_nProgram++];
            in = Instruction();
            in.a = a;
            in.b = b;
            in.out = out;
            in.run = bLast ? Select<ToResult>(item.node->m_nCode, a, b, item.b >= 0)
                           : Select<ToRegister>(item.node->m_nCode, a, b, item.b >= 0);
        }
    }

    template <class Out>
    static PFN_BLOCK Select(BYTE code, const Operand& a, const Operand& b, bool bBinary)
    {
        PFN_BLOCK pfn = nullptr;
        if (!bBinary) {
            WithUnaryRule(code, [&](auto rule) { pfn = SelectMap<Out, decltype(rule)>(a.kind); });
            return pfn;
        }
        // A number without value, or a zero divisor, leaves every element
        // without value.
        if (a.kind == Kind::NoValue || b.kind == Kind::NoValue ||
            (code == kNodeDivide && b.kind == Kind::Number && b.number == 0.0))
            return RunNoValue<Out>;
        WithBinaryRule(code, [&](auto rule) { pfn = SelectCombine<Out, decltype(rule)>(a.kind, b.kind); });
        return pfn;
    }

    // The series read and written, the next block of each asked for ahead
    // of its use: the program reads them one after the other, a block at a
    // time, which the processor does not foresee on its own.
    void Prefetch(int start, int n) const noexcept
    {
        const int end = std::min(start + kBlock, n);
        for (int i = 0; i < m_nStreams && start < end; ++i) {
            const int last = std::min(end, m_streams[i].count);
            if (start >= last)
                continue;
            const char* p = reinterpret_cast<const char*>(m_streams[i].data + start);
            const char* q = reinterpret_cast<const char*>(m_streams[i].data + last);
            for (; p < q; p += 64)
                _mm_prefetch(p, _MM_HINT_T0);
        }
    }

    void Run(SeriesValue* result, int n)
    {
        Build(n);
        for (int i = 0; i < m_nItems; ++i)
            if (m_items[i].leaf && m_items[i].series)
                m_streams[m_nStreams++] = {m_items[i].data, m_items[i].count};
        m_streams[m_nStreams++] = {result, n};
        double* regs = m_registers;
        Prefetch(0, n);
        for (int start = 0; start < n; start += kBlock) {
            const int len = std::min(kBlock, n - start);
            Prefetch(start + kBlock, n);
            for (int k = 0; k < m_nProgram; ++k)
                m_program[k].run(m_program[k], start, len, regs, result);
        }
    }

    CExpression* m_pFormula;
    CalcContext* m_pContext;
    Item m_items[kMaxItems];
    int m_nItems = 0;
    int m_nLeaves = 0;
    int m_nHeavy = 0;
    int m_nHeight = 0;
    CalcContext m_contexts[kMaxLeaves];
    int m_nContexts = 0;
    Instruction m_program[kMaxItems * 2];
    int m_nProgram = 0;
    int m_nPadUsed = 0;
    double m_registers[(kMaxRegisters + kPadRegisters) * kBlock];
    struct Stream {
        const SeriesValue* data;
        int count;
    };
    Stream m_streams[kMaxLeaves + 1];
    int m_nStreams = 0;
};

}  // namespace

bool EvaluateByBlocks(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pResult)
{
    if (!pNode || !pContext || !pFormula || pContext->TestFlag(kCalcReportErrors))
        return false;
    // About 90 KB of block arrays and records: on the heap, not the stack.
    std::unique_ptr<BlockEvaluator> pEvaluator(new BlockEvaluator(pFormula, pContext));
    if (!pEvaluator->Collect(pNode))
        return false;
    *pResult = pEvaluator->Evaluate();
    return true;
}
