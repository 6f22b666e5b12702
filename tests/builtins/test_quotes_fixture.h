// The fixture of the quote, finance and interval tests: a fake host with one
// stock (quote, finance block, price unit), a data source holding a few of
// its bars, the registered built-in table as the shared function map, a
// module folder for statement and block files, and ways to calculate a
// formula with the data source as the default one, as the formula's own
// (an other-stock reference being evaluated) or a routine called directly
// with hand-built argument nodes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/BuiltinTable.h"
#include "builtins/DataSource.h"
#include "builtins/Finance.h"
#include "formula/Evaluator.h"
#include "formula/ExprNode.h"
#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/Values.h"
#include "tests/builtins/FakeHost.h"
#include "tests/formula/FormulaTestSupport.h"
#include "tests/builtins/StatementFixture.h"
#include "tests/shell_base/ModuleFolderFixture.h"

namespace quotetest {

constexpr double ND = kNoData;
constexpr double MV = kMissingValue;
constexpr const char* kCode = "600000";
constexpr uint16_t kMarket = 0x1101;

// A bar with prices in thousandths (the store's price unit is 1000).
inline BarRecord Bar(int32_t date, int32_t open, int32_t high, int32_t low, int32_t close, uint32_t volume,
                     int32_t amount)
{
    BarRecord b;
    std::memset(&b, 0, sizeof b);
    b.date = date;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = volume;
    b.amount = amount;
    return b;
}

// What a calculation gave: a number, or a series with its elements.
struct Outcome {
    bool series = false;
    double number = ND;
    std::vector<double> values;
    std::vector<double> value2;  // the attachments' second values (0 without one)
    int error = -1;              // the error word of a direct call
};

inline Outcome ReadOutcome(double d, const CalcContext& context)
{
    Outcome r;
    if (HoldsSeries(&context)) {
        r.series = true;
        for (int i = 0; i < context.count; ++i) {
            r.values.push_back(context.data[i].value);
            r.value2.push_back(context.data[i].attachment ? context.data[i].attachment->value2 : 0.0);
        }
    } else {
        r.number = d;
    }
    return r;
}

inline bool Same(double a, double b)
{
    return a == b || std::fabs(a - b) < 1e-9 * std::fmax(1.0, std::fabs(b));
}

class QuoteSourceTest : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        std::filesystem::create_directory(Folder() + "FinancialData");
        std::filesystem::create_directory(Folder() + "Block");
        InstallNameMapValueHooks();
        ClearCompileErrors();
        m_pFunctions = new CExprNameMap;
        RegisterBuiltinFunctions(&m_pFunctions);
        m_pVariables = new CExprNameMap;
        SetSharedNameMaps(nullptr, m_pVariables, m_pFunctions);

        m_host.store.AddStock(kMarket, kCode, "Stock", 1000);
        DataSourceStock stock;
        std::memset(&stock, 0, sizeof stock);
        stock.key.market = kMarket;
        std::memcpy(stock.key.code, kCode, 6);
        m_pSource = new CZRDataSource(&stock, kSourceDayBars);
        m_bars = {
            Bar(20240102, 10000, 10500, 9800, 10000, 1000, 50000),
            Bar(20240103, 10000, 11200, 9900, 11000, 2000, 60000),
            Bar(20240104, 11000, 11000, 10200, 10500, 1500, 55000),
            Bar(20240105, 10500, 12500, 10400, 12000, 3000, 80000),
        };
        SetBars(m_bars);
        SetDefaultDataSource(m_pSource, 0);
        m_ref.m_pDataSource = m_pSource;
    }
    void TearDown() override
    {
        SetDefaultDataSource(nullptr, 0);
        delete m_pSource;
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        CExprNameMap::RemoveAll(m_pFunctions, TRUE);
        CExprNameMap::RemoveAll(m_pVariables, TRUE);
        ClearCompileErrors();
        ModuleFolderTest::TearDown();
    }

    void SetBars(const std::vector<BarRecord>& bars)
    {
        m_bars = bars;
        m_pSource->SetBars(m_bars.data(), static_cast<int>(m_bars.size()), 1, 1, 0, 1000, 0);
    }
    void SetFinance(float tradable, float bShares = 0.0f, float eps = 0.0f, const char* code = kCode)
    {
        FinanceBlock block;
        std::memset(&block, 0, sizeof block);
        block.loaded = 1;
        block.lead = 0.5f;
        block.shares[5] = bShares;   // 11155
        block.shares[7] = tradable;  // 11157
        block.accounts[11195 - 11172] = eps;
        m_host.store.SetFinance(code, block);
    }
    void WriteStatements(const char* code, const std::vector<FinanceStatementRecord>& records)
    {
        WriteAll(Folder() + "FinancialData" + kPathSep + code + ".dat", StatementBytes(records));
    }
    void WriteBlock(const char* name, const std::vector<const char*>& codes)
    {
        WriteAll(Folder() + "Block" + kPathSep + name + ".blk", BlockFileBytes(codes));
    }

    // The formula's root over the whole series; bOwnSource makes the data
    // source the formula's own, pQuery the context's statement query.
    Outcome Calc(const char* text, bool bOwnSource = false, StatementQuery* pQuery = nullptr)
    {
        CExpression f;
        EXPECT_EQ(f.Compile(text), 0) << text << ::testing::PrintToString(formulatest::Errors());
        if (bOwnSource)
            f.m_pOtherStock = &m_ref;
        CalcContext context(0);
        context.extra = pQuery;
        const double d = f.CalcNode(f.GetRoot(), &context);
        Outcome r = ReadOutcome(d, context);
        f.m_pOtherStock = nullptr;
        return r;
    }

    // A routine called as CFunExpresion::Calc calls it, with the given
    // argument nodes (owned here), the data source as the formula's own
    // when bOwnSource, the context's flags and bar.
    Outcome Direct(BuiltinCallback pfn, std::vector<CExprNode*> nodes, bool bOwnSource = true, int nFlags = 0,
                   int nBar = 0)
    {
        CExpression f;
        if (bOwnSource)
            f.m_pOtherStock = &m_ref;
        ParamList args;
        for (CExprNode* p : nodes)
            args.Add(p);
        SeriesValue result;
        CalcContext context(nFlags);
        context.bar = nBar;
        int error = -1;
        SeriesValue* p = pfn(&result, &f, nodes.empty() ? nullptr : &args, &context, &error);
        Outcome r = ReadOutcome(p ? p->value : ND, context);
        r.error = error;
        result.FreeAttachment();
        for (CExprNode* n : nodes)
            delete n;
        f.m_pOtherStock = nullptr;
        return r;
    }

    static CExprNode* Number(double d, void* pPayload = nullptr)
    {
        CExprNode* p = new CExprNode;
        p->m_nCode = kNodeNumber;
        p->SetConstant(d);
        p->m_pPayload = pPayload;
        return p;
    }
    static CExprNode* Text(const char* text)
    {
        CExprNode* p = new CExprNode;
        p->m_nCode = kNodeName;
        p->SetText(text);
        p->m_nFlags |= kNodeStringLiteral;
        return p;
    }

    ModulePairScope m_pair;
    FakeHost m_host;
    CZRDataSource* m_pSource = nullptr;
    CExprDataRef m_ref;
    std::vector<BarRecord> m_bars;
    CExprNameMap* m_pFunctions = nullptr;
    CExprNameMap* m_pVariables = nullptr;
};

}  // namespace quotetest
