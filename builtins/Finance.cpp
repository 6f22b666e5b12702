/*
 * Answers calls for capital, quote, finance and statement data from the call's data source. The
 * simple built-ins share one pattern: check the call, turn at most one argument into a code, and
 * return one number. BuiltinProfFinOn instead collects its inputs from the host's query or its own
 * arguments, then passes the call's context to the data source along with them.
 */
#include "builtins/Finance.h"

#include <cstring>

#include "builtins/DataSource.h"
#include "formula/ExprNode.h"

namespace {

// The one argument of DYNAINFO and FINANCE as a whole number, or false when
// the call has no value (the result is then set).
bool CodeArgument(BuiltinCall& call, int& rCode)
{
    if (!call.CheckArgs())
        return false;
    // BuiltinDynaInfo and BuiltinFinance use Source() without checking it again, so a null source
    // has to end the call here.
    if (!call.Source() || !call.HasArgNodes(1)) {
        call.ReturnNoData();
        return false;
    }
    rCode = TruncateToInt(call.Evaluate(0).number);
    return true;
}

}  // namespace

int ArgumentNumber(BuiltinCall& call, int i)
{
    CExprNode* pNode = call.ArgNode(i);
    if (!pNode || !call.Formula())
        return 0;
    // The child context keeps a series the argument may produce out of the call's own context.
    CalcContext child(call.Context());
    const double d = call.Formula()->CalcNode(pNode, &child);
    return TruncateToInt(HoldsSeries(&child) ? kNoData : ScalarOf(d, &child));
}

const CalcContext* ArgumentDates(BuiltinCall& call, int i, CalcContext& rDates)
{
    CExprNode* pNode = call.ArgNode(i);
    if (!pNode || !call.Formula())
        return nullptr;
    // The number CalcNode returns is dropped; what counts is what it leaves in rDates. The
    // returned pointer is valid only as long as the caller's object.
    call.Formula()->CalcNode(pNode, &rDates);
    return &rDates;
}

CString ArgumentText(const CExprNode* pNode)
{
    if (!pNode || !pNode->HasText())
        return CString();
    return CString(pNode->GetText());
}

CString StatementBlockName(const StatementQuery& query)
{
    size_t n = 0;
    // A name that fills all 32 bytes has no terminator, so the size check must come before the
    // read. "AB" gives n = 2.
    while (n < sizeof query.block && query.block[n] != '\0')
        ++n;
    return CString(query.block, static_cast<int>(n));
}

SeriesValue* BuiltinCapital(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    CZRDataSource* pSource = call.Source();
    if (!pSource)
        return call.ReturnNoData();
    return call.ReturnNumber(pSource->GetCapital().value);
}

SeriesValue* BuiltinDynaInfo(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    int nCode = 0;
    if (!CodeArgument(call, nCode))
        return call.Result();
    return call.ReturnNumber(call.Source()->GetQuoteValue(nCode, 0, nullptr).value);
}

SeriesValue* BuiltinFinance(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    int nPosition = 0;
    if (!CodeArgument(call, nPosition))
        return call.Result();
    return call.ReturnNumber(call.Source()->GetFinanceItemAt(nPosition).value);
}

SeriesValue* BuiltinProfFin(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return call.ReturnInvalid();
}

SeriesValue* BuiltinProfFinOn(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    CZRDataSource* pSource = call.Source();
    if (!pSource || !call.ArgNode(0) || !call.Formula() || !call.Context())
        return call.ReturnNoData();

    const CString item = ArgumentText(call.ArgNode(0));
    int32_t from = 0, to = 0;
    CString code, block;
    // A host query takes precedence: arguments 1, 2 and 5 are then not read. Without one, block
    // stays empty, which selects the single-stock path below.
    if (const StatementQuery* pQuery = call.Context()->extra) {
        from = pQuery->from;
        to = pQuery->to;
        code = StockCodeText(&pQuery->key);
        block = StatementBlockName(*pQuery);
    } else {
        from = ArgumentNumber(call, 1);
        to = ArgumentNumber(call, 2);
        code = ArgumentText(call.ArgNode(5));
    }
    // Declared at function level because pDates points to it until the series request is done.
    CalcContext dates(call.Context());
    const CalcContext* pDates = ArgumentDates(call, 3, dates);
    const int nYearOffset = ArgumentNumber(call, 4);

    if (block.IsEmpty())
        pSource->GetStockStatementSeries(item, from, to, pDates, nYearOffset, code, call.Context());
    else
        pSource->GetStatementSeries(item, block, from, to, pDates, nYearOffset, call.Context());
    return call.ReturnNumber(kSeries);
}
