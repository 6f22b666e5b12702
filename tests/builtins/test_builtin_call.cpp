// The helper layer of the built-in routines: argument checks and
// evaluation, the data-source choice, the result series and the returns.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/BuiltinCall.h"
#include "formula/Expression.h"
#include "tests/formula/FormulaTestSupport.h"

using namespace formulatest;

namespace {

// A data source as the host lays it out: only the bar count at offset 92 is read here.
struct FakeSource {
    // The buffer is as large as a real source and aligned for its pointers and doubles. No
    // constructor runs on it, so whatever is not set here stays zero.
    alignas(8) BYTE bytes[304] = {};
    explicit FakeSource(int32_t nBars) { std::memcpy(bytes + 92, &nBars, 4); }
    CZRDataSource* Get() { return reinterpret_cast<CZRDataSource*>(bytes); }
};

// What the probe routine saw of its arguments.
struct Seen {
    int calls = 0;
    // The presets are values a real call does not leave behind, so a probe that never ran fails
    // the comparisons.
    int argCount = -1;
    bool hasTwo = false, hasThree = false;
    BuiltinArg first, second, missing, beyond;
    // The values are copied out during the call, because the argument's series is released before
    // the test looks at them; afterwards only the flags, the count and the number of the copied
    // arguments are of use.
    std::vector<double> firstValues;
    int longest = -1;
    double numberHere = 0.0;
    // Starts as true so that the check for false also fails when the routine was not called.
    bool contextHeldSeries = true;
};
// A routine is registered as a plain function and has no place for a test object, so what it saw
// goes through this one shared record. SetUp resets it between tests.
Seen& Probe()
{
    static Seen s;
    return s;
}

// PROBE(X, N): evaluates both arguments and reports what it saw.
SeriesValue* BuiltinProbe(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    Seen& s = Probe();
    ++s.calls;
    s.argCount = call.ArgCount();
    s.hasTwo = call.HasArgNodes(2);
    s.hasThree = call.HasArgNodes(3);
    s.first = call.Evaluate(0);
    s.firstValues.clear();
    for (int i = 0; i < s.first.count; ++i)
        s.firstValues.push_back(s.first.At(i));
    s.second = call.Evaluate(1);
    // PROBE has two arguments, so index 2 has no node, and kMaxBuiltinArgs is one past the highest
    // index. Both must come back as not present instead of reading outside the arguments.
    s.missing = call.Evaluate(2);
    s.beyond = call.Evaluate(kMaxBuiltinArgs);
    // Numbers do not count here: with a series of 5 bars and the number 5.0 the answer is the bar
    // count of the series.
    s.longest = call.LongestSeries();
    return call.ReturnNumber(1.0);
}

// HERE(X): X as a number in the caller's context.
SeriesValue* BuiltinHere(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    // A failed check has already set the result to no-data and the error word to 0, so the result
    // goes back as it is.
    if (!call.CheckArgs())
        return call.Result();
    // Unlike Evaluate, this works in the caller's context, so the caller's per-bar flag and bar
    // decide which element is read. The next line checks that the series it needed for that is
    // gone again.
    Probe().numberHere = call.EvaluateNumber(0);
    Probe().contextHeldSeries = HoldsSeries(pContext);
    return call.ReturnNumber(Probe().numberHere);
}

// NEGS(X): the negated series, in the common shape: checks, a series
// argument, an output preset to no-data, the series marker.
SeriesValue* BuiltinNegs(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    // The checks come before the evaluation, so nothing is computed for a call without bars or
    // without its argument.
    if (!call.RequireSource(true) || !call.HasArgNodes(1))
        return call.ReturnNoData();
    const BuiltinArg& x = call.Evaluate(0);
    if (!x.IsSeries())
        return call.ReturnNoData();
    SeriesValue* out = call.AllocOutput(x.count);
    if (!out)
        return call.ReturnNoData();
    // The output is preset to no-data, so a bar without value is simply skipped. Negating it
    // instead would turn the no-data marker into an ordinary number.
    for (int i = 0; i < x.count; ++i)
        if (x.data[i].HasValue())
            out[i].value = -x.data[i].value;
    return call.ReturnSeries();
}

// ORDER(X, N): 1 when X is the data, 2 when N is, 0 when neither is a
// series; plus a tenth of the period number (-1 for a per-bar period).
SeriesValue* BuiltinOrder(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    const BuiltinArg* pData = nullptr;
    const BuiltinArg* pPeriod = nullptr;
    if (!call.DataAndPeriod(0, 1, pData, pPeriod))
        return call.ReturnNumber(0);
    // Evaluate returns the same object for the same index, and DataAndPeriod hands out pointers to
    // those objects, so comparing addresses tells which argument was taken as the data.
    const double which = pData == &call.Evaluate(0) ? 1 : 2;
    const double period = pPeriod->IsSeries() ? -1 : TruncateToInt(pPeriod->number);
    return call.ReturnNumber(which + period / 10);
}

class BuiltinCallTest : public FormulaTest {
protected:
    void SetUp() override
    {
        FormulaTest::SetUp();
        // The record is shared by the tests and would otherwise still show the last call of the
        // test before.
        Probe() = Seen();
        AddFunction(900, "PROBE", 2, BuiltinProbe);
        AddFunction(901, "HERE", 1, BuiltinHere);
        AddFunction(902, "NEGS", 1, BuiltinNegs);
        AddFunction(903, "ORDER", 2, BuiltinOrder);
    }
    void TearDown() override
    {
        // The default source is global and may point at a FakeSource on the stack of the test just
        // finished, so it must be dropped before the next test.
        SetDefaultDataSource(nullptr, 0);
        FormulaTest::TearDown();
    }
};

TEST_F(BuiltinCallTest, AMissingOrEmptyListMakesTheCallInvalid)
{
    // Runs once with no list at all and once with an empty one; both must end the same way.
    for (bool bList : {false, true}) {
        ParamList empty;
        SeriesValue element(3.0);
        int nError = -1;
        BuiltinCall call(&element, nullptr, bList ? &empty : nullptr, nullptr, &nError);
        EXPECT_FALSE(call.CheckArgs());
        EXPECT_EQ(nError, 0);
        EXPECT_TRUE(IsNoData(element.value));
        EXPECT_EQ(call.ArgCount(), 0);
        EXPECT_EQ(call.ArgNode(0), nullptr);
        EXPECT_TRUE(call.HasArgNodes(0));
        EXPECT_FALSE(call.HasArgNodes(1));
    }
}

TEST_F(BuiltinCallTest, ArgumentsAreEvaluatedAsWholeSeriesIntoTheirOwnContexts)
{
    CExpression f;
    ASSERT_EQ(f.Compile("PROBE(C, 2+3)"), 0);
    Probe() = Seen();
    CalcContext oneBar(kCalcOneBar);
    oneBar.bar = 1;
    // The null entry stands for a fresh whole-series context, the other is the per-bar context at
    // bar 1. The arguments must look the same in both, as they are evaluated in contexts of their
    // own.
    for (CalcContext* pContext : {static_cast<CalcContext*>(nullptr), &oneBar}) {
        CalcContext whole(0);
        CalcContext& context = pContext ? *pContext : whole;
        EXPECT_EQ(f.CalcNode(f.GetRoot(), &context), 1.0);
        const Seen& s = Probe();
        EXPECT_EQ(s.argCount, 2);
        EXPECT_TRUE(s.hasTwo);
        EXPECT_FALSE(s.hasThree);
        EXPECT_TRUE(s.first.present);
        EXPECT_TRUE(s.first.IsSeries()) << "the per-bar flag is not passed on";
        EXPECT_EQ(s.firstValues, (std::vector<double>{10, 11, 12, 13, 14}));
        EXPECT_TRUE(IsNoData(s.first.At(5)));
        EXPECT_TRUE(s.second.present);
        EXPECT_FALSE(s.second.IsSeries());
        EXPECT_EQ(s.second.number, 5.0);
        EXPECT_EQ(s.second.At(3), 5.0) << "a number stands for every bar";
        EXPECT_FALSE(s.missing.present);
        EXPECT_FALSE(s.beyond.present);
        EXPECT_EQ(s.longest, 5);
        EXPECT_EQ(context.data, nullptr) << "the caller's context is not touched";
    }
    // The fixture checks that every argument series was released.
}

TEST_F(BuiltinCallTest, ANumberInTheCallersContextIsReadAtTheBar)
{
    CExpression f;
    ASSERT_EQ(f.Compile("HERE(C)"), 0);
    // C holds 10 to 14, so bar 2 reads 12 and bar 4 reads 14; bar 9 lies past the end and gives
    // no-data.
    const struct {
        int flags;
        int bar;
        double expected;
    } kCases[] = {
        {static_cast<int>(kCalcOneBar), 2, 12.0},
        {static_cast<int>(kCalcOneBar), 4, 14.0},
        {static_cast<int>(kCalcOneBar), 9, ND},
        {0, 0, ND},  // a series in a number position has no value
    };
    for (const auto& c : kCases) {
        CalcContext context(c.flags);
        context.bar = c.bar;
        Probe().contextHeldSeries = true;
        const double d = f.CalcNode(f.GetRoot(), &context);
        EXPECT_TRUE(SameNumber(d, c.expected)) << c.bar << ": " << d;
        EXPECT_FALSE(Probe().contextHeldSeries) << "nothing is left in the caller's context";
        EXPECT_EQ(context.data, nullptr);
    }
}

TEST_F(BuiltinCallTest, DataAndPeriodInEitherOrder)
{
    // The result is which + period / 10. ORDER(5, C) gives 2 + 0.5, ORDER(C, 2.9) truncates to 2
    // and gives 1.2, ORDER(-2.9, C) truncates to -2 and gives 2 - 0.2 = 1.8, and ORDER(C, O) has a
    // per-bar period and gives 1 - 0.1.
    const struct {
        const char* text;
        double expected;
    } kCases[] = {
        {"ORDER(C, 5)", 1.5},   {"ORDER(5, C)", 2.5},  {"ORDER(C, 2.9)", 1.2},
        {"ORDER(-2.9, C)", 1.8}, {"ORDER(C, O)", 0.9}, {"ORDER(1, 2)", 0.0},
    };
    for (const auto& c : kCases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        CalcContext context(0);
        EXPECT_TRUE(SameNumber(f.CalcNode(f.GetRoot(), &context), c.expected)) << c.text;
    }
}

// The context's source goes before the formula's own, and the default comes last. OwnSource
// reports the formula's source alone, whichever one was chosen.
TEST_F(BuiltinCallTest, TheDataSourceIsTheContextsTheFormulasOrTheDefault)
{
    // The bar counts differ so that BarCount shows which source was taken; the formula's own has
    // none, to tell a source without bars from no source.
    FakeSource context(3), own(0), fallback(8);
    CExprDataRef holder;
    holder.m_pDataSource = own.Get();
    CExpression withOwn;
    withOwn.m_pOtherStock = &holder;
    CExpression plain;
    CalcContext ctx(0), ctxWithSource(0);
    ctxWithSource.dataSource = context.Get();
    SeriesValue element;
    int nError = -1;

    BuiltinCall none(&element, &plain, nullptr, &ctx, &nError);
    EXPECT_EQ(none.Source(), nullptr);
    EXPECT_EQ(none.BarCount(), 0);
    EXPECT_FALSE(none.RequireSource(false));

    SetDefaultDataSource(fallback.Get(), 0);
    BuiltinCall byDefault(&element, &plain, nullptr, &ctx, &nError);
    EXPECT_EQ(byDefault.Source(), fallback.Get());
    EXPECT_EQ(byDefault.OwnSource(), nullptr);
    EXPECT_EQ(byDefault.BarCount(), 8);
    EXPECT_TRUE(byDefault.RequireSource(true));

    BuiltinCall byFormula(&element, &withOwn, nullptr, &ctx, &nError);
    EXPECT_EQ(byFormula.Source(), own.Get());
    EXPECT_EQ(byFormula.OwnSource(), own.Get());
    EXPECT_TRUE(byFormula.RequireSource(false));
    EXPECT_FALSE(byFormula.RequireSource(true)) << "no bars";

    BuiltinCall byContext(&element, &withOwn, nullptr, &ctxWithSource, &nError);
    EXPECT_EQ(byContext.Source(), context.Get());
    EXPECT_EQ(byContext.OwnSource(), own.Get());
    EXPECT_EQ(byContext.BarCount(), 3);

    BuiltinCall noFormula(&element, nullptr, nullptr, &ctxWithSource, &nError);
    EXPECT_TRUE(noFormula.RequireSource(false));
    EXPECT_FALSE(noFormula.RequireSource(true)) << "bars need a formula";
    EXPECT_EQ(nError, -1) << "the checks leave the error word alone";

    FakeSource negative(-5);
    EXPECT_EQ(DataSourceBarCount(negative.Get()), 0);
    EXPECT_EQ(DataSourceBarCount(nullptr), 0);
    // The holder lives on the stack, so the formula is unhooked from it before it is destroyed.
    withOwn.m_pOtherStock = nullptr;
}

TEST_F(BuiltinCallTest, ResultsAndOutputSeries)
{
    CalcContext context(0);
    SeriesValue element;
    int nError = -1;
    BuiltinCall call(&element, nullptr, nullptr, &context, &nError);

    // A count of 0 installs no series, so ReturnSeries has nothing to announce and answers
    // no-data.
    EXPECT_EQ(call.AllocOutput(0), nullptr);
    EXPECT_TRUE(IsNoData(call.ReturnSeries()->value)) << "no series, no marker";
    SeriesValue* out = call.AllocOutput(4);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(context.data, out);
    EXPECT_EQ(context.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsNoData(out[i].value));
    EXPECT_EQ(call.ReturnSeries(), &element);
    EXPECT_EQ(element.value, kSeries);

    // A borrowed series replaces the own one and is never released.
    SeriesValue borrowed[3] = {SeriesValue(1), SeriesValue(2), SeriesValue(3)};
    // The 4-element series allocated above is released here, which is the single free counted
    // below.
    EXPECT_EQ(call.ReturnBorrowed(borrowed, 3)->value, kSeries);
    EXPECT_EQ(context.data, borrowed);
    EXPECT_EQ(context.count, 3);
    EXPECT_TRUE(context.TestFlag(kCalcBorrowedData));
    EXPECT_TRUE(IsNoData(call.ReturnBorrowed(nullptr, 3)->value));
    EXPECT_TRUE(IsNoData(call.ReturnBorrowed(borrowed, 0)->value));
    EXPECT_EQ(Counts().frees[kAllocKindSeries], 1) << "only the own series went";
    // An own series after a borrowed one: a new array, the flag cleared.
    ASSERT_NE(call.AllocOutput(3), borrowed);
    // If the flag stayed set, the new array would pass for a borrowed one and never be released.
    EXPECT_FALSE(context.TestFlag(kCalcBorrowedData));
    EXPECT_EQ(borrowed[0].value, 1.0);

    element.SetAttachment(nullptr, TRUE);
    EXPECT_EQ(call.ReturnNumber(2.5)->value, 2.5);
    EXPECT_EQ(element.attachment, nullptr) << "a number has no attachment";
    // Numbers, series and no-data leave the error word alone; only an invalid call sets it to 0.
    EXPECT_EQ(nError, -1);
    call.ReturnInvalid();
    EXPECT_EQ(nError, 0);
    EXPECT_TRUE(IsNoData(element.value));

    nError = -1;
    element.value = 1.0;
    EXPECT_EQ(BuiltinNotBuilt(&element, &nError), &element);
    EXPECT_EQ(nError, 0);
    EXPECT_TRUE(IsNoData(element.value));
}

TEST_F(BuiltinCallTest, ARoutineOnTheLayerComputesASeries)
{
    // NEGS needs a source with bars to pass its check, but takes its values from the test's series
    // C.
    FakeSource source(5);
    SetDefaultDataSource(source.Get(), 0);
    const struct {
        const char* text;
        bool series;
        std::vector<double> values;
    } kCases[] = {
        {"X: NEGS(C);", true, {-10, -11, -12, -13, -14}},
        {"X: NEGS(5);", false, {}},  // a number argument gives no-data
    };
    for (const auto& c : kCases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const std::vector<LineResult> lines = CalculateLines(f);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].result.series, c.series) << c.text;
        EXPECT_EQ(lines[0].result.values, c.values) << c.text;
        if (!c.series) {
            EXPECT_TRUE(IsNoData(lines[0].result.number)) << c.text;
        }
    }
    // Without bars the routine has no value.
    SetDefaultDataSource(nullptr, 0);
    CExpression f;
    ASSERT_EQ(f.Compile("X: NEGS(C);"), 0);
    EXPECT_FALSE(CalculateLines(f)[0].result.series);
}

}  // namespace
