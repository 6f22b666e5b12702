// The interval names over the bars of the formula's own data source, the
// block names over hand-built member lists with the host's stocks and
// finance blocks, and BLOCKCALC's block averages.
#include <gtest/gtest.h>

#include "builtins/Intervals.h"
#include "test_quotes_fixture.h"

using namespace quotetest;

namespace {

using Doubles = std::vector<double>;

// Pins down the expected number, series and error word of each routine by running it on small
// fixed data. Direct hands a routine ready-made nodes, while Calc runs a formula text; both return
// an Outcome, in which ND stands for no value. The interval tests measure N back from the bar
// count of m_pSource, the block tests pass a member list as the payload of a number node, and the
// BLOCKCALC tests average statements that their SetUp writes first. Bars, finance data and members
// live in the fixture, so a test must set them before it calls a routine.
class IntervalTest : public QuoteSourceTest {};

// One row of a table test. The block test reuses the row with n holding the expected error word
// instead of an argument, so n has no fixed meaning across the tables.
struct IntervalCase {
    BuiltinCallback pfn;
    const char* name;
    double n;  // ND: no argument (the name's default)
    double value;
};

// The fixture's four bars:  open 10 10 11 10.5, high 10.5 11.2 11 12.5,
// low 9.8 9.9 10.2 10.4, close 10 11 10.5 12, volume 1000 2000 1500 3000,
// amount 50000 60000 55000 80000, dates 20240102 to 20240105.
TEST_F(IntervalTest, IntervalNamesOverTheLastNBars)
{
    // The turnover names divide by this capital: all four volumes give 7500 / 50000 * 100 = 15,
    // the last two 4500 / 50000 * 100 = 9.
    SetFinance(500);  // capital 50000
    // The rows fix how each name treats an N outside 1 to 4. BETWEENOPEN has no value for 5, while
    // BETWEENLOW and BETWEENBEGINDATE fall back to all four bars for 100 and 50. An N of -2 leaves
    // BETWEENVOL a sum over nothing, which is 0, but gives BETWEENBEGINDATE no value. A fraction
    // is cut off: 2.9 reads two bars, 55000 + 80000 = 135000. ZHANGDIEFUDU runs from the first
    // open to the last close, so N = 2 gives (12 - 11) / 11 * 100.
    const IntervalCase cases[] = {
        {BuiltinQiangDu, "QIANGDU", ND, 2.0 / 3.0 * 100},
        {BuiltinQiangDu, "QIANGDU", 3, 50},
        {BuiltinQiangDu, "QIANGDU", 1, ND},
        {BuiltinBetweenOpen, "BETWEENOPEN", ND, 10},
        {BuiltinBetweenOpen, "BETWEENOPEN", 2, 11},
        {BuiltinBetweenOpen, "BETWEENOPEN", 5, ND},
        {BuiltinBetweenOpen, "BETWEENOPEN", 0, ND},
        {BuiltinBetweenClose, "BETWEENCLOSE", 2, 12},
        {BuiltinBetweenHigh, "BETWEENHIGH", ND, 12.5},
        {BuiltinBetweenHigh, "BETWEENHIGH", 2, 12.5},
        {BuiltinBetweenHigh, "BETWEENHIGH", 0, ND},
        {BuiltinBetweenLow, "BETWEENLOW", ND, 9.8},
        {BuiltinBetweenLow, "BETWEENLOW", 2, 10.2},
        {BuiltinBetweenLow, "BETWEENLOW", 100, 9.8},
        {BuiltinBetweenLow, "BETWEENLOW", -3, ND},
        {BuiltinBetweenVol, "BETWEENVOL", ND, 7500},
        {BuiltinBetweenVol, "BETWEENVOL", 2, 4500},
        {BuiltinBetweenVol, "BETWEENVOL", -2, 0},
        {BuiltinBetweenAmount, "BETWEENAMOUNT", 2.9, 135000},
        {BuiltinBetweenBeginDate, "BETWEENBEGINDATE", ND, 20240102},
        {BuiltinBetweenBeginDate, "BETWEENBEGINDATE", 1, 20240105},
        {BuiltinBetweenBeginDate, "BETWEENBEGINDATE", 50, 20240102},
        {BuiltinBetweenBeginDate, "BETWEENBEGINDATE", 0, ND},
        {BuiltinBetweenBeginDate, "BETWEENBEGINDATE", -2, ND},
        {BuiltinBetweenBeginDate, "BETWEENBEGINDATE", -2147483648.0, ND},
        {BuiltinBetweenEndDate, "BETWEENENDDATE", ND, 20240105},
        {BuiltinZhangDieFuDu, "ZHANGDIEFUDU", ND, 20},
        {BuiltinZhangDieFuDu, "ZHANGDIEFUDU", 2, 100.0 / 11},
        {BuiltinZhengDangFuDu, "ZHENGDANGFUDU", ND, 2.7 / 9.8 * 100},
        {BuiltinHuanShouLv, "HUANSHOULV", ND, 15},
        {BuiltinBetweenShiChangBiLi, "BETWEENSHICHANGBILI", 2, 9},
        {BuiltinCenterPrice, "CENTERPRICE", ND, ND},
    };
    for (const IntervalCase& c : cases) {
        std::vector<CExprNode*> nodes;
        // ND never becomes an argument: such a row calls the routine with an empty list, which is
        // what selects the default N.
        if (!IsNoData(c.n))
            nodes.push_back(Number(c.n));
        const Outcome r = Direct(c.pfn, nodes);
        EXPECT_FALSE(r.series) << c.name << " " << c.n;
        EXPECT_TRUE(Same(r.number, c.value)) << c.name << " " << c.n << ": " << r.number;
    }
}

// The same results are reached here from formula text, with the second argument of Calc deciding
// whether the formula has a data source of its own. Without one each row must yield ND, even where
// the fixture offers other sources.
TEST_F(IntervalTest, FormulasReachTheNamesThroughTheirOwnDataSourceOnly)
{
    SetFinance(500);
    struct {
        const char* text;
        double value;
    } const cases[] = {
        {"QIANGDU(5, 0, 0)", 2.0 / 3.0 * 100}, {"QIANGDU(3, 0, 0)", 50},    {"ZHANGDIEFUDU(2, 0)", 100.0 / 11},
        {"HUANSHOULV(2, 0)", 9},               {"BETWEENHIGH", 12.5},       {"BETWEENVOL", 7500},
        {"BETWEENENDDATE", 20240105},          {"ZHENGDANGFUDU(4, 0)", 2.7 / 9.8 * 100},
        // N is read from a number node only: a text or an expression gives the default.
        {"QIANGDU('3', 0, 0)", 2.0 / 3.0 * 100}, {"QIANGDU(1 + 2, 0, 0)", 2.0 / 3.0 * 100},
        {"ZHANGDIEFUDU(-2, 0)", 20},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Same(Calc(c.text, true).number, c.value)) << c.text << ": " << Calc(c.text, true).number;
        // The default data source and the context's are not the names'.
        EXPECT_EQ(Calc(c.text, false).number, ND) << c.text;
    }
}

// The error word and the value are independent results: with no data source the value is ND, yet
// the caller still receives kIntervalDateWord. QIANGDU is the contrast, its word being -1.
TEST_F(IntervalTest, TheDateNamesKeepTheirErrorWordAlsoWithoutValue)
{
    for (BuiltinCallback pfn : {BuiltinBetweenBeginDate, BuiltinBetweenEndDate}) {
        EXPECT_EQ(Direct(pfn, {}).error, kIntervalDateWord);
        const Outcome none = Direct(pfn, {}, false);
        EXPECT_EQ(none.number, ND);
        EXPECT_EQ(none.error, kIntervalDateWord);
    }
    // Through the evaluator a negative word keeps the value.
    EXPECT_EQ(Calc("BETWEENBEGINDATE", true).number, 20240102);
    EXPECT_EQ(Direct(BuiltinQiangDu, {}).error, -1);
}

TEST_F(IntervalTest, ABarCountPastTheSeriesReadsNothingBeyondThem)
{
    // The source now claims ten bars but holds four, so positions are counted from 10. The last
    // close would be at index 9, which has no value; the open for N = 8 is at index 10 - 8 = 2,
    // which is 11; the begin date for N = 3 would be at index 7. The highest high and the volume
    // sum pass over the missing bars and still give 12.5 and 7500.
    m_pSource->m_nBarCount = 10;
    EXPECT_EQ(Direct(BuiltinBetweenClose, {}).number, ND);
    EXPECT_EQ(Direct(BuiltinBetweenOpen, {Number(8)}).number, 11);
    EXPECT_EQ(Direct(BuiltinBetweenHigh, {}).number, 12.5);
    EXPECT_EQ(Direct(BuiltinBetweenBeginDate, {Number(3)}).number, ND);
    EXPECT_EQ(Direct(BuiltinBetweenVol, {}).number, 7500);
    EXPECT_EQ(Direct(BuiltinLiangBiFuDu, {}).number, ND);
    // The count matches the four stored bars again before the fixture is torn down.
    m_pSource->m_nBarCount = 4;
}

// A ratio is a bar's volume over the mean volume of the five bars before it. The last bar gives
// 800 / ((300 + ... + 700) / 5) = 800 / 500 = 1.6 and the one before it 700 / 400 = 1.75. The
// default averages just these two, and N = 1 leaves the 1.6 alone.
TEST_F(IntervalTest, VolumeRatiosFromTheSixthBarOn)
{
    std::vector<BarRecord> bars;
    // The prices stay flat, so the volumes 100, 200, up to 800 are what decides the result.
    for (int i = 0; i < 8; ++i)
        bars.push_back(Bar(20240102 + i, 10000, 10000, 10000, 10000, 100 * (i + 1), 0));
    SetBars(bars);
    EXPECT_TRUE(Same(Direct(BuiltinLiangBiFuDu, {}).number, (1.6 + 1.75) / 2));
    EXPECT_TRUE(Same(Direct(BuiltinLiangBiFuDu, {Number(1)}).number, 1.6));
    EXPECT_EQ(Direct(BuiltinLiangBiFuDu, {Number(0)}).number, ND);
    // Five bars or fewer give no ratio.
    bars.resize(5);
    SetBars(bars);
    EXPECT_EQ(Direct(BuiltinLiangBiFuDu, {}).number, ND);
}

TEST_F(IntervalTest, ConstantClosesHaveNoStrengthAndAZeroOpenNoChange)
{
    // Each divisor is zero in turn: the closes never move, the first open is 0 and the lowest low
    // is 0. The routines must answer ND rather than divide.
    SetBars({Bar(20240102, 0, 10000, 0, 10000, 1, 1), Bar(20240103, 0, 10000, 0, 10000, 1, 1)});
    EXPECT_EQ(Direct(BuiltinQiangDu, {}).number, ND);
    EXPECT_EQ(Direct(BuiltinZhangDieFuDu, {}).number, ND);
    EXPECT_EQ(Direct(BuiltinZhengDangFuDu, {}).number, ND);
    // No capital (no finance block, or a capital of 0) gives no turnover.
    EXPECT_EQ(Direct(BuiltinHuanShouLv, {}).number, ND);
    SetFinance(0);
    m_pSource->m_finance.loaded = 0;
    EXPECT_EQ(Direct(BuiltinBetweenShiChangBiLi, {}).number, ND);
}

// --- block names ---------------------------------------------------------------------

BlockMember Member(const char* code, int32_t price, uint32_t volume, float amount, int32_t flag = 1,
                   int32_t base = 0)
{
    BlockMember m;
    // Zeroing the whole struct first gives the fields not set below a known value, including what
    // follows the six code characters, which are copied without a terminator.
    std::memset(&m, 0, sizeof m);
    m.key.market = kMarket;
    std::memcpy(m.key.code, code, 6);
    m.price = price;
    m.volume = volume;
    m.amount = amount;
    // The flag decides how BK_VOL counts the volume: 1 takes it as it is, 0 divides it by 100.
    m.volumeFlag = flag;
    m.basePrice = base;
    return m;
}

// Sets up a list of four positions with a null entry at position 1 and a member without a price at
// position 3, so that counting positions and counting valid members give different answers.
class BlockTest : public QuoteSourceTest {
protected:
    void SetUp() override
    {
        QuoteSourceTest::SetUp();
        // value1 is the base that a member's price is compared with when its own basePrice is 0:
        // 11000 against 10000 is a rise of 10 %.
        m_host.store.AddStock(kMarket, "600001", "One").value1 = 10000;
        m_host.store.AddStock(kMarket, "600002", "Two").value1 = 10000;
        // The source's own stock gets a capital of 500000, unlike those of the members, 10000 and
        // 40000, so a member's finance data left behind in the source would show.
        SetFinance(5000);
        SetFinance(100, 0, 0.5f, "600001");
        SetFinance(400, 0, 0.0f, "600002");
        // Rises 10 %, no item, falls 10 %, not trading.
        m_members = {Member("600001", 11000, 1000, 5000.5f), Member("600002", 9000, 2500, 3000, 0),
                     Member("600003", 0, 800, 100)};
        SetItems({&m_members[0], nullptr, &m_members[1], &m_members[2]});
    }
    void SetItems(std::vector<BlockMember*> items)
    {
        // The list only borrows the array inside m_items, so its pointer and count must be taken
        // again after each change of m_items. The items in turn point into m_members, which may be
        // overwritten in place but must not be resized while the list is in use.
        m_items = std::move(items);
        // The list has no method table, so a block name can read its items and count but must not
        // call a method on it.
        m_list.vtable = nullptr;
        m_list.items = m_items.data();
        m_list.count = static_cast<int32_t>(m_items.size());
    }
    // The node's number is 0 and plays no part; the list travels in the payload.
    Outcome Block(BuiltinCallback pfn, bool bOwnSource = true) { return Direct(pfn, {Number(0, &m_list)}, bOwnSource); }

    std::vector<BlockMember> m_members;
    std::vector<BlockMember*> m_items;
    BlockMemberList m_list = {};
};

TEST_F(BlockTest, BlockNamesOverTheValidMembers)
{
    // Here n is the expected error word. BK_NUM counts all four positions, the null one included.
    // BK_VOL is 1000 + 2500 / 100 = 1025, while BK_DEAL takes the volumes unscaled: 3500 / (10000
    // + 40000). BK_Q_ZHANGDIEFUDU weights the changes by capital, (10 * 10000 - 10 * 40000) /
    // 50000 = -6. BK_SHIYING is 11 / 0.5 = 22, as the second member's 0.0 leaves it out.
    // BK_LINGDIE answers with the position in the list, so the null entry counts and the result is
    // 2.
    const IntervalCase cases[] = {
        {BuiltinBkNum, "BK_NUM", kBlockCountWord, 4},
        {BuiltinBkVol, "BK_VOL", kBlockSumWord, 1025},
        {BuiltinBkAmount, "BK_AMOUNT", kBlockSumWord, 8000.5},
        {BuiltinBkZhangDieFuDu, "BK_ZHANGDIEFUDU", kBlockSumWord, 0},
        {BuiltinBkDeal, "BK_DEAL", kBlockSumWord, 3500.0 / 50000},
        {BuiltinBkHuanShouLv, "BK_HUANSHOULV", kBlockSumWord, (0.1 + 0.0625) / 2},
        {BuiltinBkQZhangDieFuDu, "BK_Q_ZHANGDIEFUDU", kBlockSumWord, -6},
        {BuiltinBkShiYing, "BK_SHIYING", kBlockSumWord, 22},
        {BuiltinBkLingZhang, "BK_LINGZHANG", 0, 0},
        {BuiltinBkLingDie, "BK_LINGDIE", 0, 2},
    };
    for (const IntervalCase& c : cases) {
        const Outcome r = Block(c.pfn);
        EXPECT_TRUE(Same(r.number, c.value)) << c.name << ": " << r.number;
        EXPECT_EQ(r.error, static_cast<int>(c.n)) << c.name;
        // Without a member list: no value, the same error word.
        const Outcome none = Direct(c.pfn, {});
        EXPECT_EQ(none.number, ND) << c.name;
        EXPECT_EQ(none.error, static_cast<int>(c.n)) << c.name;
    }
}

// Base prices and capital come through the data source, so the names built on them give ND without
// it. Count, volume and amount need nothing beyond the members themselves.
TEST_F(BlockTest, NamesThatNeedADataSourceHaveNoValueWithoutOne)
{
    for (BuiltinCallback pfn : {BuiltinBkDeal, BuiltinBkHuanShouLv, BuiltinBkShiYing, BuiltinBkZhangDieFuDu,
                                BuiltinBkQZhangDieFuDu, BuiltinBkLingZhang, BuiltinBkLingDie})
        EXPECT_EQ(Block(pfn, false).number, ND);
    EXPECT_EQ(Block(BuiltinBkNum, false).number, 4);
    EXPECT_EQ(Block(BuiltinBkVol, false).number, 1025);
    EXPECT_EQ(Block(BuiltinBkAmount, false).number, 8000.5);
}

TEST_F(BlockTest, TheDataSourceKeepsItsOwnStockAndFinanceBlock)
{
    EXPECT_EQ(m_pSource->GetCapital().value, 500000);
    // A byte copy taken before the calls: the names look up other stocks on the way, and the
    // source must afterwards hold its own stock and capital as if nothing had happened.
    const DataSourceStock before = *m_pSource->m_pStock;
    for (BuiltinCallback pfn : {BuiltinBkDeal, BuiltinBkHuanShouLv, BuiltinBkShiYing, BuiltinBkQZhangDieFuDu}) {
        Block(pfn);
        EXPECT_EQ(std::memcmp(&before, m_pSource->m_pStock, sizeof before), 0);
        EXPECT_EQ(m_pSource->GetCapital().value, 500000);
    }
}

TEST_F(BlockTest, AMemberWithoutCapitalSpoilsTheCapitalNames)
{
    // Overwriting the element keeps its address, so position 2 of the list now shows the new
    // member without another SetItems.
    m_members[1] = Member("600009", 500, 10, 1);  // unknown to the host: no finance, base 0
    EXPECT_EQ(Block(BuiltinBkDeal).number, ND);
    EXPECT_EQ(Block(BuiltinBkHuanShouLv).number, ND);
    // The weighted change counts it with weight 1, its change against a
    // base of 1.
    EXPECT_TRUE(Same(Block(BuiltinBkQZhangDieFuDu).number, (10.0 * 10000 + 49900.0) / 10001));
    EXPECT_EQ(Block(BuiltinBkLingZhang).number, 2);
    EXPECT_EQ(Block(BuiltinBkShiYing).number, 22);
}

// The leader names use -1 for no such member, which stays distinct from position 0, while the sums
// and averages answer ND. BK_NUM still counts a list without valid members, but an empty list
// gives it no value.
TEST_F(BlockTest, NoRiserOrNoValidMember)
{
    m_members[0].price = 9500;  // falls 5 %
    EXPECT_EQ(Block(BuiltinBkLingZhang).number, -1);
    EXPECT_EQ(Block(BuiltinBkLingDie).number, 2);
    SetItems({nullptr, &m_members[2]});
    for (BuiltinCallback pfn : {BuiltinBkVol, BuiltinBkAmount, BuiltinBkDeal, BuiltinBkHuanShouLv,
                                BuiltinBkShiYing, BuiltinBkZhangDieFuDu, BuiltinBkQZhangDieFuDu})
        EXPECT_EQ(Block(pfn).number, ND);
    EXPECT_EQ(Block(BuiltinBkNum).number, 2);
    EXPECT_EQ(Block(BuiltinBkLingDie).number, -1);
    SetItems({});
    EXPECT_EQ(Block(BuiltinBkNum).number, ND);
}

// The kind of node is tested before its payload: a text node that holds a perfectly good list is
// still treated as no list.
TEST_F(BlockTest, OnlyANumberNodeCarriesTheList)
{
    CExprNode* pText = Text("x");
    pText->m_pPayload = &m_list;
    EXPECT_EQ(Direct(BuiltinBkNum, {pText}).number, ND);
}

TEST_F(BlockTest, TheLeadingMemberIsLostInTheEvaluatorByItsErrorWord)
{
    CObject* p = nullptr;
    ASSERT_TRUE(m_pFunctions->Lookup("BK_LINGDIE", p));
    CFunExpresion* pFunction = static_cast<CFunExpresion*>(p);
    CExpression f;
    f.m_pOtherStock = &m_ref;
    ParamList args;
    CExprNode* pNode = Number(0, &m_list);
    args.Add(pNode);
    CalcContext context(0);
    double d = ND;
    // The error word 0 declares the call invalid: the evaluator takes no
    // value in place of the position.
    EXPECT_EQ(pFunction->Calc(&f, &args, &context, &d), 0);
    // The position does reach d; it is the return value 0 that tells the caller not to use it.
    EXPECT_EQ(d, 2);
    // The node is freed by hand, as the argument list only refers to it.
    delete pNode;
    f.m_pOtherStock = nullptr;
}

// --- BLOCKCALC -----------------------------------------------------------------------

class BlockCalcTest : public QuoteSourceTest {
protected:
    void SetUp() override
    {
        QuoteSourceTest::SetUp();
        // At either date the average is the same. Item 0 gives (4 + 8) / 2 = 6 in March and 6 in
        // June, and item 1 gives (10 + 30) / 2 = 20 and then 20. The means over all three
        // statements are 6 and 20 as well.
        WriteStatements("600001", {MakeStatement("600001", 20230331, 4, 10), MakeStatement("600001", 20230630, 6, 20)});
        WriteStatements("600002", {MakeStatement("600002", 20230331, 8, 30)});
        WriteBlock("banks", {"600001", "600002"});
    }
};

TEST_F(BlockCalcTest, TheBlocksAveragedItemOverAllReports)
{
    const Outcome r = Calc("BLOCKCALC('0', 'banks')");
    ASSERT_TRUE(r.series);
    EXPECT_EQ(r.values, (Doubles{6, 6}));
    // value2 carries the report date that belongs to each average.
    EXPECT_EQ(r.value2, (Doubles{20230331, 20230630}));
    EXPECT_EQ(Calc("BLOCKCALC('1', 'banks')").values, (Doubles{20, 20}));
    // A caller's window: only the latest report.
    const Outcome last = Direct(BuiltinBlockCalc, {Text("0"), Text("banks"), Number(-1), Number(-1), Number(0),
                                                   Number(0), Number(0)});
    ASSERT_TRUE(last.series);
    EXPECT_EQ(last.value2, (Doubles{20230630}));
}

TEST_F(BlockCalcTest, TheStatementQueryGivesBlockAndWindow)
{
    // The same text yields a series with this query and ND without it, so the block must come from
    // the query. Setting from and to to the March date drops the June report and leaves (4 + 8) /
    // 2 = 6.
    StatementQuery query;
    std::memset(&query, 0, sizeof query);
    std::strcpy(query.block, "banks");
    query.from = query.to = 20230331;
    const Outcome r = Calc("BLOCKCALC('0', '')", false, &query);
    ASSERT_TRUE(r.series);
    EXPECT_EQ(r.values, (Doubles{6}));
    EXPECT_EQ(r.value2, (Doubles{20230331}));
    EXPECT_EQ(Calc("BLOCKCALC('0', '')").number, ND);
}

TEST_F(BlockCalcTest, ABlockNameThatIsNoFileNameReadsNothing)
{
    // A slash, a backslash or a colon in the name is enough to get neither a series nor a value.
    for (const char* text : {"BLOCKCALC('0', '../Block/banks')", "BLOCKCALC('0', '..\\Block\\banks')",
                             "BLOCKCALC('0', 'C:banks')"}) {
        const Outcome r = Calc(text);
        EXPECT_FALSE(r.series) << text;
        EXPECT_EQ(r.number, ND) << text;
    }
}

TEST_F(BlockCalcTest, CallsWithoutArgumentsOrSource)
{
    const Outcome none = Direct(BuiltinBlockCalc, {});
    EXPECT_EQ(none.error, 0);
    EXPECT_EQ(none.number, ND);
    // With the default source gone and no own source, there is nothing to read from. Unlike the
    // interval names, BLOCKCALC accepts either of the two.
    SetDefaultDataSource(nullptr, 0);
    EXPECT_EQ(Direct(BuiltinBlockCalc, {Text("0"), Text("banks")}, false).number, ND);
    // The formula's own data source serves as well.
    EXPECT_TRUE(Direct(BuiltinBlockCalc, {Text("0"), Text("banks")}, true).series);
}

}  // namespace
