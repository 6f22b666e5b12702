// The formula search of the find dialog on a snapshot of the shared map:
// the keyword's case, the scope, the type mask, protected sources, stopping,
// formulas of no type, and a map changed after the snapshot was taken.
#include <algorithm>

#include "manager/FormulaFindCore.h"
#include "tests/manager/ManagerTestSupport.h"

namespace {

// Notes what a search reports, and can end it early. With stopAfter at -1 it lets the search run
// to its end; with 2 Running() turns false once two keys have been visited.
struct RecordingSink : CFormulaFindSink {
    bool Running() override { return stopAfter < 0 || static_cast<int>(visited.size()) < stopAfter; }
    void OnVisit(const CString& key) override { visited.emplace_back(key.GetString()); }
    void OnHit(const FormulaFindHit& hit) override
    {
        rows.push_back(std::string(hit.key.GetString()) + "|" + hit.name.GetString() + "|" +
                       hit.description.GetString() + "|" + hit.place.GetString());
    }
    // The rows in key order (the search walks the map's hash order).
    std::vector<std::string> Sorted() const
    {
        // Sorts a copy, so rows keeps the order of the search, which the stop test compares.
        std::vector<std::string> r = rows;
        std::sort(r.begin(), r.end());
        return r;
    }

    int stopAfter = -1;
    std::vector<std::string> visited;
    std::vector<std::string> rows;
};

// Puts six formulas into the shared map for each test. Their texts overlap on purpose: MACD is a
// name and also stands in the notes of KDJ, and EMA is in the sources of MACD and the
// password-protected SECRET.
class FormulaFindTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // Must run first, because Put writes to the map that it sets up.
        ManagerTest::SetUp();
        Put("MACD", 1, "平滑异同", "DIF: EMA(CLOSE,12);");
        Put("KDJ", 1, "随机指标", "RSV: CLOSE;", "注释里有MACD");
        Put("CROSSMA", 2, "均线金叉", "CROSS(MA(C,5),MA(C,10));");
        Put("SYS", 4, "交易", "ENTERLONG: C>O;");
        Put("K1", 8, "五彩", "C>O;");
        Put("SECRET", 1, "保密", "X: EMA(C,12);", "", "pw");
    }
    // The first character of the key is not the type number. As the expected rows show, types 1,
    // 2, 4 and 8 get keys that begin with 1, 3, 2 and 4.
    static void Put(LPCSTR name, BYTE type, LPCSTR description, LPCSTR source, LPCSTR notes = "",
                    LPCSTR password = "")
    {
        CExpValue* pValue = MakeTestFormulaValue(name, type, description, 16, password, source);
        pValue->GetFormula()->SetNotes(notes);
        Map().SetAt(pValue->GetFormula()->GetKey(), pValue);
    }
    // Takes a new snapshot for each call and also checks that the returned number equals the hits
    // reported to the sink.
    std::vector<std::string> Find(LPCSTR keyword, WORD scope, int typeMask = 0xFFFF)
    {
        CFormulaFindSnapshot snapshot;
        snapshot.Take(&Map());
        RecordingSink sink;
        const int n = RunFormulaFind(snapshot, keyword, scope, typeMask, sink);
        EXPECT_EQ(n, static_cast<int>(sink.rows.size()));
        return sink.Sorted();
    }
    using Rows = std::vector<std::string>;
};

TEST_F(FormulaFindTest, ALowerCaseKeywordIsSearchedInUpperCaseWithTheColumnsOfEachHit)
{
    // KDJ is listed for its notes alone, which shows that the full scope reaches beyond the name.
    EXPECT_EQ(Find("macd", kFindScopeAll), (Rows{"1KDJ|KDJ|随机指标|技术指标", "1MACD|MACD|平滑异同|技术指标"}));
    EXPECT_EQ(Find("cross", kFindScopeAll), (Rows{"3CROSSMA|CROSSMA|均线金叉|条件选股"}));
    // The keyword becomes "O;", which among the searchable sources only those of SYS and K1
    // contain.
    EXPECT_EQ(Find("o;", kFindScopeSource), (Rows{"2SYS|SYS|交易|交易系统", "4K1|K1|五彩|五彩Ｋ线"}));
}

TEST_F(FormulaFindTest, EachScopeSearchesOnlyItsField)
{
    struct Case {
        const char* keyword;
        WORD scope;
        Rows rows;
    } cases[] = {
        // Only the name: a formula that has the keyword in its notes is not listed.
        {"MACD", kFindScopeName, {"1MACD|MACD|平滑异同|技术指标"}},
        {"MACD", kFindScopeNotes, {"1KDJ|KDJ|随机指标|技术指标"}},
        {"随机", kFindScopeName, {}},
        {"随机", kFindScopeDescription, {"1KDJ|KDJ|随机指标|技术指标"}},
        {"EMA", kFindScopeDescription | kFindScopeNotes, {}},
        {"EMA", kFindScopeSource, {"1MACD|MACD|平滑异同|技术指标"}},
    };
    // The EMA row for the source lists MACD alone, although SECRET has EMA in its source too,
    // because that one has a password.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + std::to_string(c.scope));
        EXPECT_EQ(Find(c.keyword, c.scope), c.rows);
    }
}

TEST_F(FormulaFindTest, TheTypeMaskKeepsOnlyItsTypes)
{
    // SECRET is of type 1 as well and has a C in its source, but its password keeps it out.
    EXPECT_EQ(Find("C", kFindScopeSource, 1), (Rows{"1KDJ|KDJ|随机指标|技术指标", "1MACD|MACD|平滑异同|技术指标"}));
    // The mask 7 is 1 + 2 + 4, so MACD, KDJ, CROSSMA and SYS remain and K1 of type 8 drops out.
    EXPECT_EQ(Find("C", kFindScopeSource, 7).size(), 4u);  // 1, 2 and 4
    EXPECT_EQ(Find("C", kFindScopeSource, 0).size(), 0u);
}

TEST_F(FormulaFindTest, TheSourceOfAProtectedFormulaIsNeverSearched)
{
    // Only SECRET contains this text, as MACD has EMA(CLOSE,12), so a single hit would mean that
    // the protected source was read.
    EXPECT_EQ(Find("EMA(C,12)", kFindScopeSource), Rows{});
    // The password covers the source only; the name is still found.
    EXPECT_EQ(Find("SECRET", kFindScopeName), (Rows{"1SECRET|SECRET|保密|技术指标"}));
}

TEST_F(FormulaFindTest, AStopLeavesTheHitsFoundSoFar)
{
    CFormulaFindSnapshot snapshot;
    snapshot.Take(&Map());
    // An assertion that ends the test, because the ranges below reach two elements into the
    // recorded lists.
    ASSERT_EQ(snapshot.GetCount(), 6);
    RecordingSink all;
    RunFormulaFind(snapshot, "", kFindScopeName, 0xFFFF, all);
    ASSERT_EQ(all.rows.size(), 6u);  // the empty text is in every name
    RecordingSink stopped;
    stopped.stopAfter = 2;
    EXPECT_EQ(RunFormulaFind(snapshot, "", kFindScopeName, 0xFFFF, stopped), 2);
    // Both runs use the same snapshot and so the same order, which makes the stopped run a prefix
    // of the full one.
    EXPECT_EQ(stopped.visited, std::vector<std::string>(all.visited.begin(), all.visited.begin() + 2));
    EXPECT_EQ(stopped.rows, std::vector<std::string>(all.rows.begin(), all.rows.begin() + 2));
    RecordingSink none;
    // With 0 Running() is false from the start, so the search has to ask it before the first
    // visit.
    none.stopAfter = 0;
    EXPECT_EQ(RunFormulaFind(snapshot, "", kFindScopeName, 0xFFFF, none), 0);
    EXPECT_TRUE(none.visited.empty());
}

TEST_F(FormulaFindTest, AFormulaOfNoTypeIsPassedOverAndTheSearchGoesOn)
{
    Put("ODD", 3, "", "C;");      // type nibble 3 shares bits with every mask of 1 or 2
    Put("BIN", 16, "", "C;");     // the recycle bin's type: nibble 0
    CFormulaFindSnapshot snapshot;
    snapshot.Take(&Map());
    RecordingSink sink;
    RunFormulaFind(snapshot, "C", kFindScopeSource, 0xFFFF, sink);
    // The six formulas of SetUp and the two added here; a visit is reported even where no hit can
    // follow.
    EXPECT_EQ(sink.visited.size(), 8u);  // every formula was searched
    // SECRET, ODD and BIN are the three of the eight that give no row.
    EXPECT_EQ(sink.rows.size(), 5u);     // MACD, KDJ, CROSSMA, SYS, K1
    for (const std::string& row : sink.rows)
        EXPECT_EQ(row.find("ODD"), std::string::npos);
}

TEST_F(FormulaFindTest, TheSnapshotOutlivesChangesOfTheMap)
{
    CFormulaFindSnapshot snapshot;
    snapshot.Take(&Map());
    // Values that are no formulas are not taken.
    auto* pNumber = new CNumericValue;
    Map().SetAt("N", pNumber);
    // Both changes to the map come after Take, so the hits below can only come from what the
    // snapshot holds.
    CExprNameMap::RemoveAll(&Map(), FALSE);
    RecordingSink sink;
    RunFormulaFind(snapshot, "macd", kFindScopeAll, 0xFFFF, sink);
    EXPECT_EQ(sink.Sorted(), (Rows{"1KDJ|KDJ|随机指标|技术指标", "1MACD|MACD|平滑异同|技术指标"}));

    CFormulaFindSnapshot noMap;
    // A null map is allowed: the search then returns 0 and visits nothing.
    noMap.Take(nullptr);
    EXPECT_FALSE(noMap.HasMap());
    RecordingSink empty;
    EXPECT_EQ(RunFormulaFind(noMap, "MACD", kFindScopeAll, 0xFFFF, empty), 0);
    EXPECT_TRUE(empty.visited.empty());
}

TEST(FormulaFindScope, CheckBoxesAndNamesGiveTheScopeBits)
{
    EXPECT_EQ(BuildFindScope(false, false, false, false, false, true), kFindScopeAll);
    EXPECT_EQ(BuildFindScope(true, false, false, false, false, false), kFindScopeName);
    // Name is the bit 0x200, so the other four boxes give 0x3C00 and all five 0x3E00.
    EXPECT_EQ(BuildFindScope(false, true, true, true, true, false), 0x3C00);
    EXPECT_EQ(BuildFindScope(false, false, false, false, false, false), 0);
    struct Case {
        const char* names;
        bool ok;
        WORD scope;
    } cases[] = {
        {"name", true, 0x200},
        {"name,description,notes,wizard,source", true, 0x3E00},
        {"source,name", true, 0x2200},
        {"all", true, 0x3E00},
        {"", false, 0},
        {"name,", false, 0},
        {"names", false, 0},
        {"Name", false, 0},
    };
    // Names are matched whole and by case, with a comma between two of them; an empty list or a
    // comma at the end fails.
    for (const Case& c : cases) {
        WORD scope = 0xFFFF;
        EXPECT_EQ(ParseFindScope(c.names, scope), c.ok) << c.names;
        // The scope is compared only after a success, so the test leaves open what a failed call
        // puts there.
        if (c.ok) {
            EXPECT_EQ(scope, c.scope) << c.names;
        }
    }
}

}  // namespace
