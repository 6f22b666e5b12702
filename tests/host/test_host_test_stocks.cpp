// The sample host's answer to the test sheet's group request (67) and the
// formulas it places for the trading test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "formula/Expression.h"
#include "host/HostTestStocks.h"
#include "host/HostTradeFormulas.h"
#include "shell/HostHandshake.h"
#include "tradetest/ExchPageRules.h"

namespace {

using hosttest::StockKey;

// Asks the host's window for test stocks as a caller would, by message. The fixture owns the group
// objects, because the request array holds bare pointers to them.
class HostTestStocksTest : public hosttest::SampleHostTest {
protected:
    // The host's record of a stock as its look-up 19 answers it.
    void* Record(uint16_t market, const char* code)
    {
        // A local key is enough, since SendMessage returns only after the window has answered. An
        // answer of 0 becomes a null pointer.
        StockCodeRecord key = StockKey(market, code);
        return reinterpret_cast<void*>(SendCompileData(CDC_FIND_STOCK, &key));
    }
    const CPtrArray* Ask(std::initializer_list<const char*> names)
    {
        // The previous request's groups are freed only here or in TearDown, so the last request
        // stays valid while its answer is examined.
        for (ExchTestGroup* g : groups)
            delete g;
        groups.clear();
        request.RemoveAll();
        for (const char* n : names) {
            groups.push_back(new ExchTestGroup{CString(n), 0});
            request.Add(groups.back());
        }
        return reinterpret_cast<const CPtrArray*>(SendCompileData(CDC_GET_TEST_STOCKS, &request));
    }
    void TearDown() override
    {
        for (ExchTestGroup* g : groups)
            delete g;
        SampleHostTest::TearDown();
    }
    std::vector<ExchTestGroup*> groups;
    CPtrArray request;
};

TEST_F(HostTestStocksTest, AnswersTheGroupsAskedForWithItsOwnRecords)
{
    // Taken before the group request, so that the answer can be compared by address: the host must
    // hand out its own records, not copies.
    void* pBank = Record(0x1201, "000001");
    void* pOther = Record(0x1101, "600000");
    ASSERT_NE(pBank, nullptr);
    ASSERT_NE(pOther, nullptr);
    host.TestStocks().SetGroup("银行", {StockKey(0x1201, "000001"), StockKey(0x1201, "999999")});  // unknown: left out
    host.TestStocks().SetGroup("其它", {StockKey(0x1101, "600000")});

    const CPtrArray* pAnswer = Ask({"银行", "没有"});
    ASSERT_NE(pAnswer, nullptr);
    ASSERT_EQ(pAnswer->GetSize(), 1);
    EXPECT_EQ(pAnswer->GetAt(0), pBank);  // the same record as the look-up's
    // Both names are recorded as asked, including the one that has no group and adds no stock.
    EXPECT_EQ(host.TestStocks().LastGroups(), (std::vector<std::string>{"银行", "没有"}));

    // The host's own list comes with every answer, groups or none.
    host.TestStocks().SetHostList({StockKey(0x1101, "600000")});
    pAnswer = Ask({});
    ASSERT_NE(pAnswer, nullptr);
    ASSERT_EQ(pAnswer->GetSize(), 1);
    EXPECT_EQ(pAnswer->GetAt(0), pOther);
    host.TestStocks().SetHostList({});
    // With the host's list empty and no group matching, the answer is null rather than an empty
    // array.
    EXPECT_EQ(Ask({}), nullptr);
    EXPECT_EQ(Ask({"没有"}), nullptr);
    EXPECT_EQ(SendCompileData(CDC_GET_TEST_STOCKS, nullptr), 0);
    // Two requests with groups, two with an empty array and the null one make 5, so a request
    // without an array is counted too.
    EXPECT_EQ(host.TestStocks().RequestCount(), 5);
}

class HostTradeFormulasTest : public hosttest::ModuleWithHostTest {};

TEST_F(HostTradeFormulasTest, PlacesAFormulaOfEachTypeTheTestTakes)
{
    // The handshake comes first because it puts the built-in functions into the host's function
    // map.
    ASSERT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
    ASSERT_EQ(AddHostTradeFormulas(host), kHostTradeFormulaCount);
    struct Case {
        const char* name;
        BYTE type;
        // The expected names of the drawn lines, in order; a single empty string means one line
        // without a name, not no lines.
        std::vector<std::string> lines;
    } cases[] = {
        {"MACROSS", 4, {"ENTERLONG", "EXITLONG"}},
        {"MATWO", 1, {"FAST", "SLOW"}},
        {"MAONE", 1, {""}},
        {"UPDAY", 2, {""}},
        {"REDBAR", 8, {""}},
    };
    for (const Case& c : cases) {
        CExpression* pFormula = FindHostTradeFormula(host, c.name, c.type);
        ASSERT_NE(pFormula, nullptr) << c.name;
        CString args;
        CPtrArray records;
        pFormula->GetDrawLines(args, records);
        std::vector<std::string> lines;
        for (INT_PTR i = 0; i < records.GetSize(); ++i) {
            lines.emplace_back(static_cast<const DrawLineRecord*>(records[i])->name);
            // GetDrawLines leaves the records to the caller, so each is freed once its name has
            // been copied.
            delete static_cast<DrawLineRecord*>(records[i]);
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // Placing them again replaces them.
    EXPECT_EQ(AddHostTradeFormulas(host), kHostTradeFormulaCount);
    // An unchanged count after the second placing shows that no formula was added twice.
    EXPECT_EQ(host.ExprMap().GetCount(), kHostTradeFormulaCount);
}

}  // namespace
