// The built-in table: every row registered in table order with its id,
// argument count and routine, the Chinese aliases as code page 936 bytes,
// registration into fresh and used maps, and calls of the rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuiltinTestSupport.h"
#include "builtins/BuiltinTable.h"
#include "formula/CalcContext.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "tests/formula/FormulaTestSupport.h"

using builtintest::FunctionIn;
using builtintest::SharedFunctions;

namespace {

// One expected entry of the built-in table. Its position in kRows counts as much as its fields,
// since registered entries are compared by index.
struct ExpectedRow {
    const char* name;  // bytes
    int args;
    // An alias repeats the id of its main name. 65535 is different: many unrelated rows carry it,
    // so there an equal id says nothing about a common routine.
    int id;
    bool zero;  // the shared constant-0 routine
};

// A new built-in needs its row at the same place here as in the registration order, or the
// comparisons after it shift by one.
const ExpectedRow kRows[] = {
    {"NETVALUE", 0, 219, false},
    {"ADVANCE", 0, 203, true},
    {"AMOUNT", 0, 204, false},
    {"\xB3\xC9\xBD\xBB\xB6\xEE", 0, 204, false},  // 成交额
    {"ASKPRICE", 1, 205, false},
    {"ASKVOL", 1, 206, false},
    {"BIDPRICE", 1, 207, false},
    {"BIDVOL", 1, 208, false},
    {"BUYVOL", 0, 209, false},
    {"CLOSE", 0, 210, false},
    {"C", 0, 210, false},
    {"\xCA\xD5\xC5\xCC\xBC\xDB", 0, 210, false},  // 收盘价
    {"DECLINE", 0, 211, true},
    {"EXTDATA", 1, 212, true},
    {"HIGH", 0, 213, false},
    {"H", 0, 213, false},
    {"\xD7\xEE\xB8\xDF\xBC\xDB", 0, 213, false},  // 最高价
    {"ISBUYORDER", 0, 214, true},
    {"LOW", 0, 215, false},
    {"L", 0, 215, false},
    {"\xD7\xEE\xB5\xCD\xBC\xDB", 0, 215, false},  // 最低价
    {"OPEN", 0, 216, false},
    {"O", 0, 216, false},
    {"\xBF\xAA\xC5\xCC\xBC\xDB", 0, 216, false},  // 开盘价
    {"SELLVOL", 0, 217, false},
    {"VOL", 0, 218, false},
    {"V", 0, 218, false},
    {"\xB3\xC9\xBD\xBB\xC1\xBF", 0, 218, false},  // 成交量
    {"DATE", 0, 224, false},
    {"DAY", 0, 225, false},
    {"HOUR", 0, 226, false},
    {"MINUTE", 0, 227, false},
    {"MONTH", 0, 228, false},
    {"TIME", 0, 229, false},
    {"WEEKDAY", 0, 230, false},
    {"YEAR", 0, 231, false},
    {"BACKSET", 2, 235, false},
    {"BARSCOUNT", 1, 236, false},
    {"BARSLAST", 1, 237, false},
    {"BARSSINCE", 1, 238, false},
    {"COUNT", 2, 239, false},
    {"DMA", 2, 240, false},
    {"EMA", 2, 241, false},
    {"HHV", 2, 242, false},
    {"HHVBARS", 2, 243, false},
    {"LLV", 2, 244, false},
    {"LLVBARS", 2, 245, false},
    {"MA", 2, 246, false},
    {"REF", 2, 247, false},
    {"SMA", 3, 248, false},
    {"SUM", 2, 249, false},
    {"SUMBARS", 2, 250, false},
    {"IF", 3, 256, false},
    {"ISDOWN", 0, 257, false},
    {"ISEQUAL", 0, 258, false},
    {"ISUP", 0, 259, false},
    {"ABS", 1, 267, false},
    {"CROSS", 2, 268, false},
    {"MAX", 2, 269, false},
    {"MIN", 2, 270, false},
    {"MOD", 2, 271, false},
    {"NOT", 1, 272, false},
    {"REVERSE", 1, 273, false},
    {"SGN", 1, 274, false},
    {"ACOS", 1, 278, true},
    {"ASIN", 1, 279, true},
    {"ATAN", 1, 280, true},
    {"COS", 1, 281, true},
    {"EXP", 1, 282, true},
    {"LN", 1, 283, false},
    {"LOG", 1, 284, false},
    {"POW", 2, 285, false},
    {"SIN", 1, 286, true},
    {"SQRT", 1, 287, true},
    {"TAN", 1, 288, true},
    {"AVEDEV", 2, 294, false},
    {"DEVSQ", 2, 295, false},
    {"FORCAST", 2, 296, false},
    {"SLOPE", 2, 297, false},
    {"STD", 2, 298, false},
    {"STDP", 2, 299, false},
    {"VAR", 2, 300, false},
    {"VARP", 2, 301, false},
    {"COST", 1, 305, true},
    {"PEAK", 3, 306, true},
    {"PEAKBARS", 3, 307, true},
    {"SAR", 3, 308, true},
    {"SARTURN", 3, 309, true},
    {"TROUGH", 3, 310, true},
    {"TROUGHBARS", 3, 311, true},
    {"WINNER", 1, 312, true},
    {"ZIG", 2, 313, true},
    {"INDEXA", 0, 316, true},
    {"INDEXADV", 0, 317, true},
    {"INDEXC", 0, 318, true},
    {"INDEXDEC", 0, 319, true},
    {"INDEXH", 0, 320, true},
    {"INDEXL", 0, 321, true},
    {"INDEXO", 0, 322, true},
    {"INDEXV", 0, 323, true},
    {"CAPITAL", 0, 327, false},
    {"VOLUNIT", 0, 328, true},
    {"DYNAINFO", 1, 329, false},
    {"FINANCE", 1, 330, false},
    {"PROFFIN", 2, 331, false},
    {"PROFFINON", 1, 334, false},
    {"STROUT", 1, 342, false},
    {"DATETOSTR", 2, 343, false},
    {"BLOCKCALC", 2, 344, false},
    {"STICK", 0, 358, false},
    {"COLORSTICK", 0, 359, false},
    {"VOLSTICK", 0, 360, false},
    {"LINESTICK", 0, 361, false},
    {"CROSSDOT", 0, 362, false},
    {"CIRCLEDOT", 0, 363, false},
    {"POINTDOT", 0, 364, false},
    {"DRAW3D", 0, 365, false},
    {"LINEDRAW3D", 0, 366, false},
    {"NOTDRAWLINE", 0, 367, false},
    {"NOTDRAWTEXT", 0, 368, false},
    {"NOTDRAWLINETEXT", 0, 369, false},
    {"NOTDRAW", 0, 370, false},
    {"NOTTABLE", 0, 371, false},
    {"NOTMAXMIN", 0, 372, false},
    {"COLORRED", 0, 373, false},
    {"COLORGREEN", 0, 374, false},
    {"COLORBLUE", 0, 375, false},
    {"COLORBLACK", 0, 376, false},
    {"COLORWHITE", 0, 377, false},
    {"COLORGRAY", 0, 378, false},
    {"COLORYELLOW", 0, 379, false},
    {"COLORCYAN", 0, 380, false},
    {"COLORMAGENTA", 0, 381, false},
    {"COLORBROWN", 0, 382, false},
    {"RGB", 3, 383, false},
    {"SOLID", 0, 384, false},
    {"DASH", 0, 385, false},
    {"DOT", 0, 386, false},
    {"DASHDOT", 0, 387, false},
    {"DASHDOTDOT", 0, 388, false},
    {"DRAWICON", 3, 394, false},
    {"DRAWLINE", 5, 395, false},
    {"DRAWTEXT", 3, 396, false},
    {"POLYLINE", 2, 397, false},
    {"STICKLINE", 5, 398, false},
    {"QIANGDU", 3, 65535, false},
    {"ZHANGDIEFUDU", 2, 65535, false},
    {"HUANSHOULV", 2, 65535, false},
    {"LIANGBIFUDU", 2, 65535, false},
    {"ZHENGDANGFUDU", 2, 65535, false},
    {"BETWEENSHICHANGBILI", 0, 65535, false},
    {"BETWEENOPEN", 0, 65535, false},
    {"BETWEENCLOSE", 0, 65535, false},
    {"BETWEENHIGH", 0, 65535, false},
    {"BETWEENLOW", 0, 65535, false},
    {"BETWEENVOL", 0, 65535, false},
    {"BETWEENAMOUNT", 0, 65535, false},
    {"CENTERPRICE", 0, 65535, false},
    {"BETWEENBEGINDATE", 0, 65535, false},
    {"BETWEENENDDATE", 0, 65535, false},
    {"BK_ZHANGDIEFUDU", 0, 65535, false},
    {"BK_Q_ZHANGDIEFUDU", 0, 65535, false},
    {"BK_VOL", 0, 65535, false},
    {"BK_AMOUNT", 0, 65535, false},
    {"BK_DEAL", 0, 65535, false},
    {"BK_HUANSHOULV", 0, 65535, false},
    {"BK_SHIYING", 0, 65535, false},
    {"BK_LINGZHANG", 0, 65535, false},
    {"BK_LINGDIE", 0, 65535, false},
    {"BK_NUM", 0, 65535, false},
};
// Catches a row added on one side alone at compile time, before any loop could index past the
// shorter table.
static_assert(sizeof kRows / sizeof kRows[0] == kBuiltinFunctionCount, "170 rows");

// The map's values in insertion order.
std::vector<CFunExpresion*> InOrder(const CExprNameMap& map)
{
    std::vector<CFunExpresion*> out;
    // DYNAMIC_DOWNCAST yields null for an object of another class. The null is kept, so index i
    // still belongs to row i and the caller can report it. The pointers stay owned by the map.
    for (INT_PTR i = 0; i < map.GetOrderCount(); ++i)
        out.push_back(DYNAMIC_DOWNCAST(CFunExpresion, map.GetOrderAt(i)));
    return out;
}

// Gives each test an empty map and leaves registration to the test, because several of them check
// what registration does to a map that is fresh, filled or absent.
class BuiltinTableTest : public CountingPairTest {
protected:
    void SetUp() override
    {
        InstallNameMapValueHooks();
        m_pMap = new CExprNameMap;
    }
    void TearDown() override
    {
        // RemoveAll frees the map's contents and its return value replaces the pointer, so m_pMap
        // does not keep the old address.
        m_pMap = CExprNameMap::RemoveAll(m_pMap, TRUE);
        ClearCompileErrors();
        CountingPairTest::TearDown();
    }
    void ExpectTable(const CExprNameMap& map)
    {
        // Both counts are needed: an entry missing from the order list, or listed there twice,
        // would leave the two different. The check also guards the indexing below. A failed ASSERT
        // leaves just this helper, and the calling test goes on.
        ASSERT_EQ(map.GetOrderCount(), kBuiltinFunctionCount);
        ASSERT_EQ(map.GetCount(), kBuiltinFunctionCount);
        const std::vector<CFunExpresion*> values = InOrder(map);
        for (int i = 0; i < kBuiltinFunctionCount; ++i) {
            const ExpectedRow& row = kRows[i];
            const CFunExpresion* f = values[i];
            ASSERT_NE(f, nullptr) << i;
            EXPECT_STREQ(f->GetName(), row.name) << "row " << i + 1;
            // Looks up the key from the value, so it proves that a descriptor is stored under the
            // same bytes it reports as its name.
            EXPECT_EQ(std::strcmp(map.FindName(f), row.name), 0) << "key of row " << i + 1;
            EXPECT_EQ(f->GetId(), row.id) << row.name;
            EXPECT_EQ(f->GetArgCount(), row.args) << row.name;
            EXPECT_EQ(f->GetCategory(), CFunExpresion::CategoryOfId(static_cast<uint16_t>(row.id))) << row.name;
            EXPECT_EQ(f->GetFlags(), kValueFunction) << row.name << ": exactly the declared count";
            ASSERT_NE(f->GetImplementation(), nullptr) << row.name;
            // Comparing the two truth values checks both directions: a row marked zero must use
            // the shared routine, and an unmarked row must not.
            EXPECT_EQ(f->GetImplementation() == BuiltinConstantZero, row.zero) << row.name;
        }
    }

    CExprNameMap* m_pMap = nullptr;
};

TEST_F(BuiltinTableTest, RegistersEveryRowInTableOrder)
{
    RegisterBuiltinFunctions(&m_pMap);
    ExpectTable(*m_pMap);
    // Counts the marks in the expected table itself. Giving one of these rows a routine of its own
    // means changing its mark and this total together.
    int zero = 0;
    for (const ExpectedRow& row : kRows)
        zero += row.zero;
    EXPECT_EQ(zero, 30);
}

TEST_F(BuiltinTableTest, NamesShareARoutineExactlyWhenTheyShareAnId)
{
    RegisterBuiltinFunctions(&m_pMap);
    const std::vector<CFunExpresion*> v = InOrder(*m_pMap);
    // The loops index kRows by position in v, so the sizes must agree first. They then compare
    // each pair once, 170 * 169 / 2 = 14365 pairs.
    ASSERT_EQ(v.size(), 170u);
    for (size_t i = 0; i < v.size(); ++i) {
        for (size_t j = i + 1; j < v.size(); ++j) {
            // COLORBLACK (376) and SOLID (384) are the one exception to the id rule: different
            // ids, but both are the constant 0 and use one routine.
            const bool solidBlack = (kRows[i].id == 376 && kRows[j].id == 384) ||
                                    (kRows[i].id == 384 && kRows[j].id == 376);
            // A routine is shared between two zero rows, by the pair above, or under an equal id
            // that is not the hidden one. CLOSE and C share through 210, while QIANGDU and
            // ZHANGDIEFUDU both have 65535 and must still differ.
            const bool shared = (kRows[i].zero && kRows[j].zero) || solidBlack ||
                                (kRows[i].id == kRows[j].id && kRows[i].id != kHiddenFunctionId);
            EXPECT_EQ(v[i]->GetImplementation() == v[j]->GetImplementation(), shared)
                << kRows[i].name << " / " << kRows[j].name;
        }
    }
}

TEST_F(BuiltinTableTest, ChineseAliasesAreCodePage936Bytes)
{
    RegisterBuiltinFunctions(&m_pMap);
    // The escapes fix the bytes whatever encoding the source is compiled in.
    const struct {
        const char* alias;
        const char* name;
    } kAliases[] = {
        {"\xB3\xC9\xBD\xBB\xB6\xEE", "AMOUNT"}, {"\xCA\xD5\xC5\xCC\xBC\xDB", "CLOSE"},
        {"\xD7\xEE\xB8\xDF\xBC\xDB", "HIGH"},   {"\xD7\xEE\xB5\xCD\xBC\xDB", "LOW"},
        {"\xBF\xAA\xC5\xCC\xBC\xDB", "OPEN"},   {"\xB3\xC9\xBD\xBB\xC1\xBF", "VOL"},
    };
    for (const auto& a : kAliases) {
        const CFunExpresion* alias = FunctionIn(*m_pMap, a.alias);
        const CFunExpresion* name = FunctionIn(*m_pMap, a.name);
        ASSERT_NE(alias, nullptr) << a.name;
        ASSERT_NE(name, nullptr) << a.name;
        // Three characters of two bytes each; the same text in UTF-8 would take nine bytes and
        // fail here.
        EXPECT_EQ(std::strlen(alias->GetName()), 6u) << "three double-byte characters";
        EXPECT_EQ(alias->GetId(), name->GetId());
        EXPECT_EQ(alias->GetImplementation(), name->GetImplementation());
    }
    // The source's own spelling of an alias reaches the same entry.
    EXPECT_NE(FunctionIn(*m_pMap, "收盘价"), nullptr);
}

TEST_F(BuiltinTableTest, AFreshMapGetsTheSameTable)
{
    RegisterBuiltinFunctions(&m_pMap);
    // TearDown knows nothing of this map, so the test removes it itself at the end.
    CExprNameMap* pSecond = new CExprNameMap;
    RegisterBuiltinFunctions(&pSecond);
    ExpectTable(*pSecond);
    const std::vector<CFunExpresion*> a = InOrder(*m_pMap), b = InOrder(*pSecond);
    // Bounded by both sizes, because a failure inside ExpectTable does not end this test.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Each map is emptied by its own RemoveAll call, so a descriptor present in both would be
        // released twice.
        EXPECT_NE(a[i], b[i]) << "a descriptor of its own";
        EXPECT_EQ(a[i]->GetImplementation(), b[i]->GetImplementation()) << kRows[i].name;
    }
    CExprNameMap::RemoveAll(pSecond, TRUE);
}

TEST_F(BuiltinTableTest, DescriptorsInTheMapAreNeverReplaced)
{
    // Compiled call nodes point at the descriptors of the map: registering
    // again must leave them alive and in place.
    RegisterBuiltinFunctions(&m_pMap);
    // Holds addresses, not copies: the later comparison fails if a descriptor was created anew or
    // moved to another position.
    const std::vector<CFunExpresion*> before = InOrder(*m_pMap);
    RegisterBuiltinFunctions(&m_pMap);
    EXPECT_EQ(InOrder(*m_pMap), before);
    ExpectTable(*m_pMap);

    // A descriptor of another origin under a built-in name stays as well;
    // any other value there is replaced.
    CExprNameMap* pMap = new CExprNameMap;
    // Differs from the built-in MA in id (7 against 246), argument count (1 against 2) and its
    // null routine, so a replacement could not go unnoticed.
    CFunExpresion* pOwn = new CFunExpresion(7, "MA", 1, nullptr);
    pMap->SetAt("MA", pOwn);
    // A plain number is no function descriptor, so registration puts the real REF in its place; id
    // 247 confirms it below.
    pMap->SetAt("REF", new CNumericValue);
    RegisterBuiltinFunctions(&pMap);
    // MA and REF were there beforehand, and the total is still the table's size: registration
    // reuses the two keys and does not add a second entry for either.
    EXPECT_EQ(pMap->GetCount(), kBuiltinFunctionCount);
    EXPECT_EQ(pMap->GetOrderCount(), kBuiltinFunctionCount);
    EXPECT_EQ(FunctionIn(*pMap, "MA"), pOwn);
    ASSERT_NE(FunctionIn(*pMap, "REF"), nullptr);
    EXPECT_EQ(FunctionIn(*pMap, "REF")->GetId(), 247);
    CExprNameMap::RemoveAll(pMap, TRUE);
}

TEST_F(BuiltinTableTest, NoMapNoRegistration)
{
    // Covers both ways of having no map, a null address and the address of a null pointer. In the
    // second case no map is created for the caller.
    RegisterBuiltinFunctions(nullptr);
    CExprNameMap* pNone = nullptr;
    RegisterBuiltinFunctions(&pNone);
    EXPECT_EQ(pNone, nullptr);
}

TEST_F(BuiltinTableTest, ConstantZeroNamesAreZeroInBothModes)
{
    RegisterBuiltinFunctions(&m_pMap);
    for (const ExpectedRow& row : kRows) {
        if (!row.zero)
            continue;
        CFunExpresion* f = FunctionIn(*m_pMap, row.name);
        ASSERT_NE(f, nullptr);
        for (int flags : {0, static_cast<int>(kCalcOneBar)}) {
            CalcContext context(flags);
            context.bar = 3;
            // Starts at 7 so that a 0 afterwards was really written. Calc returns -1 for success
            // here, and these rows need neither an expression nor arguments, even those that
            // declare up to three.
            double result = 7.0;
            EXPECT_EQ(f->Calc(nullptr, nullptr, &context, &result), -1) << row.name;
            EXPECT_EQ(result, 0.0) << row.name;
            EXPECT_EQ(context.data, nullptr) << row.name << ": no series";
        }
    }
    SeriesValue element;
    element.SetAttachment(nullptr, TRUE);
    // Starts at an error value to show that the routine sets -1 itself. The null context in the
    // call below means the routine must work without reading it.
    int nError = 5;
    EXPECT_EQ(BuiltinConstantZero(&element, nullptr, nullptr, nullptr, &nError), &element);
    EXPECT_EQ(nError, -1);
    EXPECT_EQ(element.value, 0.0);
    EXPECT_EQ(element.attachment, nullptr);
}

TEST_F(BuiltinTableTest, ConstantZeroAndPendingRowsEvaluateInFormulas)
{
    RegisterBuiltinFunctions(&m_pMap);
    // Declared after registration and destroyed when the test body ends, so it is gone before
    // TearDown removes the map it refers to.
    SharedFunctions shared(m_pMap);

    CExpression tan;
    // TAN is marked zero in kRows, so the expected result is 0 and not the tangent of 1.
    ASSERT_EQ(tan.Compile("TAN(1)"), 0);
    const formulatest::Result r = formulatest::EvaluateRoot(tan);
    EXPECT_FALSE(r.series);
    EXPECT_EQ(r.number, 0.0);

    // A row whose routine is not built yet compiles and gives no-data. Each
    // family replaces its placeholders, so the row is looked for.
    const ExpectedRow* pPending = nullptr;
    for (const ExpectedRow& row : kRows) {
        CFunExpresion* f = FunctionIn(*m_pMap, row.name);
        CalcContext context(0);
        double result = 0.0;
        // The order of the conditions matters: f is tested before it is called. Zero rows are left
        // out first, and a pending row shows itself by returning 0 together with the no-data
        // value.
        if (!row.zero && f && f->Calc(nullptr, nullptr, &context, &result) == 0 && IsNoData(result)) {
            pPending = &row;
            break;
        }
    }
    // GTEST_SKIP returns from the test, so pPending is not null in the lines below.
    if (!pPending)
        GTEST_SKIP() << "every family is built";
    std::string text = std::string("X: ") + pPending->name;
    // Writes as many ones as the row declares: three arguments give "X: NAME(1,1,1);" and none
    // gives "X: NAME;". The count has to match, since the rows accept exactly the declared number.
    for (int i = 0; i < pPending->args; ++i)
        text += i == 0 ? "(1" : ",1";
    text += pPending->args > 0 ? ");" : ";";
    CExpression f;
    ASSERT_EQ(f.Compile(text.c_str()), 0) << text;
    const std::vector<formulatest::LineResult> lines = formulatest::CalculateLines(f);
    // Must stop the test on failure, because the next lines read element 0.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].result.series) << text;
    EXPECT_TRUE(IsNoData(lines[0].result.number)) << text;
}

}  // namespace
