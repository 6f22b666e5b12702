// "AlarmCondition.dat" and "AlarmInfo.dat": bytes of small fixtures written
// by hand, round trips through the fake host, and damaged files.
#include <cstring>

#include "tests/screening/AlarmTestSupport.h"

using namespace alarm_test;

namespace {

// The stored form of the condition that MakeMa builds. The arguments here and there must stay the
// same, since the save tests compare a built condition with these bytes.
const std::string kMa = LineBytes("MA", 1, 6, "MA1", 0, "10", "");

// A condition record with every field given.
std::string ConditionBytes(const std::string& name, const std::string& block, uint16_t flags, int32_t period,
                           int32_t hits, const std::string& sound,
                           const std::vector<std::pair<std::string, uint16_t>>& stocks, int32_t kind,
                           const std::string& present)
{
    // The fields are joined in the order in which they stand on file, so moving a piece here
    // shifts whatever follows it. The period has a place in the record although the program holds
    // one global value.
    std::string b = Str(name) + Str(block) + U16(flags) + I32(period) + I32(hits) + Str(sound);
    // A list is stored as a 32-bit count followed by its elements. One stock {"600000", 0x1101}
    // gives I32(1), the code as a string and the market as two bytes.
    b += I32(static_cast<int32_t>(stocks.size()));
    for (const auto& s : stocks)
        b += Str(s.first) + U16(s.second);
    // The kind stands before the condition because it decides how the bytes after the presence
    // word are read: 0 means a union condition, another value a line condition. Callers pass
    // I32(0) in present for nothing, or I32(1) followed by the condition's bytes.
    return b + I32(kind) + present;
}

std::string HitBytes(int32_t time, uint16_t market, const std::string& code, const std::string& desc,
                     int32_t index, const std::string& name, const std::vector<double>& values, uint16_t flags)
{
    std::string b = I32(time) + U16(market) + Str(code) + Str(desc) + I32(index) + Str(name);
    b += I32(static_cast<int32_t>(values.size()));
    for (double v : values)
        b += F64(v);
    return b + U16(flags);
}

// The tests do not delete the new object themselves; it has to be handed to a condition or a
// group, which then holds it.
CLineCondition* MakeMa() { return MakeLine("MA", 1, 6, "MA1", 0, "10"); }

// Of the group's numbers just the first day is set, so kUnionBytes also pins the values the
// constructor gives to the rest.
CUnionCondition* MakeUnion()
{
    auto* u = new CUnionCondition;
    u->m_strName.Set("U");
    auto* g = new CConditionGroup;
    g->m_strName.Set("G");
    g->m_nFirstDay = 5;
    g->Add(MakeMa());
    u->Add(g);
    return u;
}
// The first I32(1) counts the groups and the last one the conditions in group G; U16(5) is the
// first day. kMa has to be defined above this string, because objects at namespace scope in one
// file are initialised in order of definition.
const std::string kUnionBytes =
    Str("U") + I32(1) + Str("G") + U16(5) + U16(0) + U16(0) + I32(0) + U8(0) + I32(1) + kMa;

class AlarmFileTest : public AlarmTest {
protected:
    // The fake host knows these two stocks, so a record naming another code, such as 999999, loses
    // that stock on loading.
    void SetUp() override
    {
        AlarmTest::SetUp();
        pA = host.AddStock(0x1101, "600000", "浦发");
        pB = host.AddStock(0x1201, "000001", "平安");
    }
    // Puts the condition straight into the store's list, so no task is built for it until a file
    // is loaded. Flags, kind and hit count keep their constructor values, which the expected bytes
    // show as 0xC04E, 1 and 0.
    CAlarmCondition* Add(CAlarmStore& store, const char* name)
    {
        auto* p = new CAlarmCondition;
        p->m_strName = name;
        p->SetSoundFile("s.wav");
        store.m_conditions.Add(p);
        return p;
    }
    // The ASSERT macros need a function that returns void, so a failed save is reported with
    // EXPECT and the read goes ahead.
    std::string SaveAndRead(CAlarmStore& store)
    {
        EXPECT_EQ(store.SaveConditions(), 1);
        return ReadAll(ConditionFile());
    }
    CStockInfo* pA = nullptr;
    CStockInfo* pB = nullptr;
};

TEST_F(AlarmFileTest, ConditionRecordsOnFile)
{
    {
        SCOPED_TRACE("kind 1 with one stock");
        CAlarmStore store;
        CAlarmCondition* c = Add(store, "A1");
        c->m_stocks.Add(pA);
        c->SetLineCondition(MakeMa());
        c->m_nHitCount = 3;
        EXPECT_EQ(SaveAndRead(store),
                  I32(1) + ConditionBytes("A1", "", 0xC04E, 5, 3, "s.wav", {{"600000", 0x1101}}, 1, I32(1) + kMa));
    }
    {
        SCOPED_TRACE("kind 0 with a block");
        CAlarmStore store;
        CAlarmCondition* c = Add(store, "B");
        c->m_nKind = 0;
        c->m_strBlockName = "自选股";
        c->m_nFlags = 0xC04F;
        c->m_stocks.Add(pB);
        c->m_stocks.Add(pA);
        c->SetUnionCondition(MakeUnion());
        // The global period is read at the time of saving: it is set after the condition was made,
        // yet the record shows 30.
        SetAlarmPeriod(30);
        EXPECT_EQ(SaveAndRead(store),
                  I32(1) + ConditionBytes("B", "自选股", 0xC04F, 30, 0, "s.wav", {{"000001", 0x1201}, {"600000", 0x1101}},
                                          0, I32(1) + kUnionBytes));
    }
    {
        SCOPED_TRACE("nothing present, and both held storing the one of the kind");
        // The block above left the global period at 30; without this reset the records would not
        // show the expected 5.
        SetAlarmPeriod(5);
        CAlarmStore store;
        Add(store, "none1");
        Add(store, "none0")->m_nKind = 0;
        CAlarmCondition* both = Add(store, "both");
        // With both conditions held the kind picks the one to store. 0 stores the union, and the
        // line condition is left out without a failure.
        both->m_nKind = 0;
        both->SetLineCondition(MakeMa());
        both->SetUnionCondition(MakeUnion());
        EXPECT_EQ(SaveAndRead(store), I32(3) + ConditionBytes("none1", "", 0xC04E, 5, 0, "s.wav", {}, 1, I32(0)) +
                                          ConditionBytes("none0", "", 0xC04E, 5, 0, "s.wav", {}, 0, I32(0)) +
                                          ConditionBytes("both", "", 0xC04E, 5, 0, "s.wav", {}, 0, I32(1) + kUnionBytes));
    }
    {
        SCOPED_TRACE("no conditions");
        CAlarmStore store;
        EXPECT_EQ(SaveAndRead(store), I32(0));
    }
    EXPECT_FALSE(std::filesystem::exists(ConditionFile() + ".tmp")) << "the temporary file took the file's place";
}

TEST_F(AlarmFileTest, ConditionsReadBackThroughTheHost)
{
    // The records hold a stock the host does not know (999999), a code of seven characters
    // (0000012) and a kind that is neither 0 nor 1. The last period, 30, differs from the two
    // before it, so the value afterwards shows which record set it.
    WriteSetting(kAlarmConditionFileName,
                 I32(3) +
                     ConditionBytes("one", "", 0xC04E, 5, 2, "a.wav", {{"600000", 0x1101}, {"999999", 0x1101}}, 1,
                                    I32(1) + kMa) +
                     ConditionBytes("two", "blk", 0x4001, 5, 0, "b.wav", {{"0000012", 0x1201}}, 0,
                                    I32(1) + kUnionBytes) +
                     ConditionBytes("three", "", 0x0000, 30, 0, "", {}, 7, I32(1) + kMa));
    CAlarmStore store;
    store.m_conditions.Add(new CAlarmCondition);  // loading appends after it

    EXPECT_EQ(store.LoadConditions(), 1);
    ASSERT_EQ(store.GetConditionCount(), 4);
    EXPECT_EQ(GetAlarmPeriod(), 30) << "the last record's period";
    // Every stock was asked of the host, the long code cut to six.
    std::vector<std::string> asked;
    // The length of six is given, so the copy does not depend on a terminating zero in the key.
    // Markets are printed in decimal: 0x1101 is 4353 and 0x1201 is 4609.
    for (const SentRequest& r : host.sent)
        if (r.code == CDC_FIND_STOCK)
            asked.push_back(std::string(r.key.code, 6) + "@" + std::to_string(r.key.market));
    EXPECT_EQ(asked, (std::vector<std::string>{"600000@4353", "999999@4353", "000001@4609"}));

    const CAlarmCondition* one = store.GetCondition(1);
    EXPECT_EQ(one->m_strName, "one");
    EXPECT_EQ(one->m_nFlags, 0xC04E);
    // The unary plus hands the macro a copy of the value, so no reference is bound to the member
    // itself.
    EXPECT_EQ(+one->m_nHitCount, 2);
    EXPECT_EQ(one->GetSoundFile(), "a.wav");
    ASSERT_EQ(one->GetStockCount(), 1) << "the unknown stock is dropped";
    EXPECT_EQ(one->GetStockAt(0), pA);
    ASSERT_NE(+one->m_pLine, nullptr);
    EXPECT_EQ(one->m_pLine->m_strLine.Get(), "MA1");
    EXPECT_EQ(+one->m_pUnion, nullptr);

    const CAlarmCondition* two = store.GetCondition(2);
    EXPECT_EQ(two->m_strBlockName, "blk");
    EXPECT_EQ(+two->m_nKind, 0);
    ASSERT_EQ(two->GetStockCount(), 1);
    EXPECT_EQ(two->GetStockAt(0), pB);
    ASSERT_NE(+two->m_pUnion, nullptr);
    EXPECT_EQ(DescribeUnionCondition(+two->m_pUnion),
              "1.G\r\n1.1" + two->m_pUnion->GetAt(0)->GetAt(0)->GetDescription("技术指标") + "\r\n");
    EXPECT_EQ(+two->m_pLine, nullptr);

    const CAlarmCondition* three = store.GetCondition(3);
    EXPECT_EQ(+three->m_nKind, 7);
    EXPECT_NE(+three->m_pLine, nullptr) << "any kind but 0 reads a line condition";

    // The tasks were rebuilt: one per condition, in order.
    ASSERT_EQ(store.GetTaskCount(), 4);
    // The request points to the condition's own line object, not to a copy, so a task must not be
    // used after that object has gone. Task 0 belongs to the condition held before the load, hence
    // index 1.
    EXPECT_EQ(+store.GetTask(1)->m_pRequest->lineCondition, +one->m_pLine);
    EXPECT_EQ(store.GetTask(1)->m_nActive, 1);
    // Flags 0x4001 have 0x4000 but not 0x8000, and the rebuilt task is active all the same. The
    // third record's 0x0000 gives an inactive one.
    EXPECT_EQ(store.GetTask(2)->m_nActive, 1);
    EXPECT_EQ(store.GetTask(3)->m_nActive, 0);
    EXPECT_EQ(store.GetTask(3)->m_nPeriod, 30);
}

TEST_F(AlarmFileTest, ConditionsRoundTripKeepingOnlyTheConditionOfTheKind)
{
    {
        CAlarmStore store;
        CAlarmCondition* c = Add(store, "both");
        c->m_nKind = 1;
        c->SetLineCondition(MakeMa());
        c->SetUnionCondition(MakeUnion());
        c->m_stocks.Add(pB);
        Add(store, "empty")->m_nKind = 0;
        ASSERT_EQ(store.SaveConditions(), 1);
    }
    const std::string first = ReadAll(ConditionFile());
    CAlarmStore again;
    EXPECT_EQ(again.LoadConditions(), 1);
    ASSERT_EQ(again.GetConditionCount(), 2);
    EXPECT_NE(+again.GetCondition(0)->m_pLine, nullptr);
    EXPECT_EQ(+again.GetCondition(0)->m_pUnion, nullptr) << "the other kind is gone after a reload";
    EXPECT_EQ(+again.GetCondition(1)->m_pUnion, nullptr);
    EXPECT_EQ(+again.GetCondition(1)->m_pLine, nullptr);
    ASSERT_EQ(again.SaveConditions(), 1);
    // The first save already dropped the union that kind 1 does not use, so saving what was loaded
    // has nothing more to lose and gives the same bytes.
    EXPECT_EQ(ReadAll(ConditionFile()), first);
}

TEST_F(AlarmFileTest, MissingFilesChangeNothing)
{
    CAlarmStore store;
    Add(store, "kept");
    // 1 differs from the 3 a new store starts with, so a load that reset the flags would be
    // noticed below.
    store.m_nManagerFlags = 1;
    store.m_hits.Add(new CAlarmHit);
    EXPECT_EQ(store.LoadConditions(), 0);
    EXPECT_EQ(store.LoadHits(), 0);
    EXPECT_EQ(store.GetConditionCount(), 1);
    EXPECT_EQ(store.GetTaskCount(), 0) << "no rebuild without a file";
    EXPECT_EQ(store.GetHitCount(), 1);
    EXPECT_EQ(store.m_nManagerFlags, 1);
    EXPECT_EQ(CAlarmStore().m_nManagerFlags, 3);
}

TEST_F(AlarmFileTest, HitFileBytesAndRoundTrip)
{
    // The time packs month, day, hour and minute as decimal pairs: 3 * 1000000 + 7 * 10000 + 9 *
    // 100 + 5 = 3070905, shown as 03-07 09:05.
    const std::string hitA = HitBytes(3070905, 0x1101, "600000", "穿越", 2, "MA", {1.5, 2.25, 3.0}, 0x0000);
    const std::string hitB = HitBytes(12312359, 0x1201, "000001", "", -1, "", {}, 0x0000);
    {
        CAlarmStore store;
        auto* a = new CAlarmHit;
        a->m_nTime = 3070905;
        a->m_stock = pA->key;
        a->m_strDescription = "穿越";
        a->m_nConditionIndex = 2;
        a->m_strConditionName = "MA";
        a->m_values.Add(1.5);
        a->m_values.Add(2.25);
        a->m_values.Add(3.0);
        a->m_nHostWord = 0x12345678;  // never on file
        store.m_hits.Add(a);
        // Apart from time and stock, b keeps its constructor values, so hitB also pins those:
        // index -1, empty texts and no values.
        auto* b = new CAlarmHit;
        b->m_nTime = 12312359;
        b->m_stock = pB->key;
        store.m_hits.Add(b);
        // Makes sure the mark is set before the save; otherwise finding 0 afterwards would prove
        // nothing.
        ASSERT_EQ(a->m_nFlags, ALARM_HIT_NEW);

        store.m_nManagerFlags = 1;
        ASSERT_EQ(store.SaveHits(), 1);
        EXPECT_EQ(ReadAll(HitFile()), U16(1) + I32(2) + hitA + hitB);
        EXPECT_EQ(a->m_nFlags, 0) << "storing clears the new-mark in the hit";

        // Bit 0 decides whether the hits go to the file. The flags word is written either way, so
        // with 2 the file is two bytes long although two hits are held.
        store.m_nManagerFlags = 2;
        ASSERT_EQ(store.SaveHits(), 1);
        EXPECT_EQ(ReadAll(HitFile()), U16(2)) << "without bit 0 only the flags word";
    }

    // A stored new-mark is cleared on loading; a long code is cut to six.
    WriteSetting(kAlarmHitFileName, U16(3) + I32(2) + hitA +
                                        HitBytes(12312359, 0x1201, "0000019", "", -1, "", {}, 0x0005));
    CAlarmStore store;
    // A load replaces the hits, unlike the conditions, which are appended to those already held.
    store.m_hits.Add(new CAlarmHit);  // replaced by the file's hits
    EXPECT_EQ(store.LoadHits(), 1);
    EXPECT_EQ(store.m_nManagerFlags, 3);
    ASSERT_EQ(store.GetHitCount(), 2);
    const CAlarmHit* a = store.GetHit(0);
    EXPECT_EQ(a->FormatTime(), "03-07 09:05");
    EXPECT_EQ(std::memcmp(&a->m_stock, &pA->key, 8), 0);
    EXPECT_EQ(a->m_strDescription, "穿越");
    EXPECT_EQ(a->m_nConditionIndex, 2);
    EXPECT_EQ(a->m_strConditionName, "MA");
    ASSERT_EQ(a->m_values.GetSize(), 3);
    EXPECT_EQ(a->m_values[1], 2.25);
    EXPECT_EQ(+a->m_nHostWord, 0u);
    const CAlarmHit* b = store.GetHit(1);
    // The stored code 0000019 has seven characters. The eight bytes compared are six of code and
    // two of market, so a seventh character written over the market would show here.
    EXPECT_EQ(std::memcmp(&b->m_stock, &pB->key, 8), 0);
    // 0x0005 loses 0x0001, the new-mark, and keeps 0x0004.
    EXPECT_EQ(b->m_nFlags, 0x0004);

    // Without bit 0 the hits are gone at the next load.
    WriteSetting(kAlarmHitFileName, U16(2));
    EXPECT_EQ(store.LoadHits(), 1);
    EXPECT_EQ(store.GetHitCount(), 0);
    EXPECT_EQ(store.m_nManagerFlags, 2);
}

// Damaged condition files: each loads the records before the fault, drops
// the damaged one whole, keeps the conditions already held and builds their
// tasks. ASan catches reads past the data and leaks of dropped records.
TEST_F(AlarmFileTest, DamagedConditionFilesAreRefusedCleanly)
{
    const std::string good = ConditionBytes("good", "", 0xC04E, 5, 0, "s.wav", {{"600000", 0x1101}}, 1, I32(1) + kMa);
    // Builds a record that is well formed up to its stocks; the caller supplies the stock list and
    // the rest. Its period of 60 differs from good's 5 and from the 7 set beforehand, so the
    // period after the load shows whether this record was taken.
    const auto record = [](const std::string& stocks, const std::string& tail) {
        return Str("bad") + Str("") + U16(0xC04E) + I32(60) + I32(0) + Str("s.wav") + stocks + tail;
    };
    // Result 0 does not mean that nothing was loaded: a count of 1000000 before one record gives
    // 0, yet good is kept and its period of 5 applies. Negative counts differ by place: for
    // records and stocks they read as none and the load goes on, while a group count of -1 fails
    // the record.
    const struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::vector<const char*> loaded;  // names of the records taken from the file
        int32_t period;                   // the alarm period afterwards (7 before)
    } cases[] = {
        {"empty file", "", 0, {}, 7},
        {"count cut short", I32(1).substr(0, 3), 0, {}, 7},
        {"negative count reads none", I32(-1) + good, 1, {}, 7},
        {"count past the records", I32(1000000) + good, 0, {"good"}, 5},
        {"huge count", I32(0x7FFFFFFF) + good + good, 0, {"good", "good"}, 5},
        {"stock count past the bytes", I32(2) + good + record(I32(0x20000000), I32(1) + I32(0)), 0, {"good"}, 5},
        {"negative stock count reads none", I32(2) + good + record(I32(-5), I32(1) + I32(0)), 1, {"good", "bad"}, 60},
        {"string longer than the file", I32(2) + good + "\xF0" + "abc", 0, {"good"}, 5},
        {"long string prefix past the end", I32(1) + std::string("\xFF\xFE\xFF", 3), 0, {}, 7},
        {"line condition cut short", I32(2) + good + record(I32(0), I32(1) + I32(1) + kMa.substr(0, 9)), 0,
         {"good"}, 5},
        {"group count past the bytes",
         I32(2) + good + record(I32(0), I32(0) + I32(1) + Str("U") + I32(0x10000000)), 0, {"good"}, 5},
        {"negative group count", I32(2) + good + record(I32(0), I32(0) + I32(1) + Str("U") + I32(-1)), 0,
         {"good"}, 5},
        {"present word missing", I32(2) + good + record(I32(0), I32(1)), 0, {"good"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSetting(kAlarmConditionFileName, c.bytes);
        // Set again for each case, because the one before may have left 5 or 60 in the global
        // period.
        SetAlarmPeriod(7);
        CAlarmStore store;
        CAlarmCondition* held = Add(store, "held");
        held->SetLineCondition(MakeMa());
        EXPECT_EQ(store.LoadConditions(), c.result);
        ASSERT_EQ(store.GetConditionCount(), 1 + static_cast<INT_PTR>(c.loaded.size()));
        EXPECT_EQ(store.GetCondition(0), held);
        EXPECT_EQ(held->m_strName, "held");
        EXPECT_NE(+held->m_pLine, nullptr);
        for (size_t i = 0; i < c.loaded.size(); ++i)
            EXPECT_EQ(store.GetCondition(static_cast<INT_PTR>(i) + 1)->m_strName, c.loaded[i]);
        // The tasks are built even when the load fails. An empty file gives one task, for the held
        // condition, whereas a missing file builds none.
        EXPECT_EQ(store.GetTaskCount(), store.GetConditionCount());
        EXPECT_EQ(GetAlarmPeriod(), c.period) << "a dropped record's period is not taken";
    }
}

TEST_F(AlarmFileTest, EveryCutOfAConditionFileKeepsTheWholeRecordsBeforeIt)
{
    const std::string r1 = ConditionBytes("r1", "b", 0xC04E, 5, 1, "s.wav", {{"600000", 0x1101}}, 0, I32(1) + kUnionBytes);
    const std::string r2 = ConditionBytes("r2", "", 0xC04E, 9, 0, "t.wav", {{"000001", 0x1201}}, 1, I32(1) + kMa);
    const std::string file = I32(2) + r1 + r2;
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(n);
        WriteSetting(kAlarmConditionFileName, file.substr(0, n));
        CAlarmStore store;
        EXPECT_EQ(store.LoadConditions(), 0);
        // The file starts with the four count bytes, so r1 is complete from n = 4 + r1.size() on.
        // r2 is never complete in this loop, as n stops one byte short of the whole file.
        const INT_PTR expected = n >= 4 + r1.size() ? 1 : 0;
        ASSERT_EQ(store.GetConditionCount(), expected);
        EXPECT_EQ(store.GetTaskCount(), expected);
    }
    WriteSetting(kAlarmConditionFileName, file);
    CAlarmStore store;
    EXPECT_EQ(store.LoadConditions(), 1);
    EXPECT_EQ(store.GetConditionCount(), 2);
    EXPECT_EQ(GetAlarmPeriod(), 9);
}

TEST_F(AlarmFileTest, PeriodsNoSettingCouldGiveAreIgnored)
{
    // 86401 is one above 86400, which is accepted after the loop. A refused period leaves the
    // global 12 in force, and the new task takes that value.
    for (int32_t period : {0, -5, 86401, INT32_MIN}) {
        SCOPED_TRACE(period);
        SetAlarmPeriod(12);
        WriteSetting(kAlarmConditionFileName,
                     I32(1) + ConditionBytes("p", "", 0xC04E, period, 0, "", {}, 1, I32(0)));
        CAlarmStore store;
        EXPECT_EQ(store.LoadConditions(), 1);
        EXPECT_EQ(store.GetConditionCount(), 1) << "the record itself is kept";
        EXPECT_EQ(GetAlarmPeriod(), 12);
        EXPECT_EQ(store.GetTask(0)->m_nPeriod, 12);
    }
    WriteSetting(kAlarmConditionFileName, I32(1) + ConditionBytes("p", "", 0xC04E, 86400, 0, "", {}, 1, I32(0)));
    CAlarmStore store;
    store.LoadConditions();
    EXPECT_EQ(GetAlarmPeriod(), 86400);
}

TEST_F(AlarmFileTest, DamagedHitFilesAreRefusedCleanly)
{
    // The hit ends with two doubles and the two flag bytes. Cutting seven bytes, as the last case
    // does, removes the flags and five bytes of the second double, so the fault lies inside a
    // value.
    const std::string hit = HitBytes(3070905, 0x1101, "600000", "d", 0, "MA", {1.0, 2.0}, 0);
    const struct Case {
        const char* what;
        std::string bytes;
        int result;
        // The flags are taken once their two bytes are read, and the old hits go as well: U16(3)
        // alone fails but leaves flags 3 and no hits. An empty file or half a word changes
        // neither.
        uint16_t flags;  // manager flags afterwards
        int hits;        // hits held afterwards (-1: the old one is still there)
    } cases[] = {
        {"empty file", "", 0, 1, -1},
        {"half a flags word", "\x01", 0, 1, -1},
        {"flags without the count", U16(3), 0, 3, 0},
        {"negative count reads none", U16(3) + I32(-2) + hit, 1, 3, 0},
        {"count past the hits", U16(1) + I32(5) + hit + hit, 0, 1, 2},
        {"value count past the bytes", U16(1) + I32(2) + hit + I32(1) + U16(0x1101) + Str("600000") + Str("") +
                                           I32(0) + Str("") + I32(0x10000000) + F64(1.0),
         0, 1, 1},
        {"negative value count reads none",
         U16(1) + I32(1) + I32(1) + U16(1) + Str("1") + Str("") + I32(0) + Str("") + I32(-1) + U16(0), 1, 1, 1},
        {"hit cut inside a value", U16(1) + I32(2) + hit + hit.substr(0, hit.size() - 7), 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSetting(kAlarmHitFileName, c.bytes);
        CAlarmStore store;
        store.m_nManagerFlags = 1;
        CAlarmHit* old = new CAlarmHit;
        store.m_hits.Add(old);
        EXPECT_EQ(store.LoadHits(), c.result);
        EXPECT_EQ(store.m_nManagerFlags, c.flags);
        // The old pointer is compared in this branch alone; in the other the load has replaced the
        // list, and the pointer must not be used there.
        if (c.hits < 0) {
            ASSERT_EQ(store.GetHitCount(), 1);
            EXPECT_EQ(store.GetHit(0), old);
        } else {
            ASSERT_EQ(store.GetHitCount(), c.hits);
            for (int i = 0; i < c.hits; ++i)
                EXPECT_EQ(store.GetHit(i)->m_nFlags & ALARM_HIT_NEW, 0);
        }
    }
}

TEST_F(AlarmFileTest, AFailedSaveKeepsTheOldFile)
{
    CAlarmStore store;
    Add(store, "first");
    ASSERT_EQ(store.SaveConditions(), 1);
    store.m_nManagerFlags = 0;
    ASSERT_EQ(store.SaveHits(), 1);
    const std::string conditions = ReadAll(ConditionFile());
    const std::string hits = ReadAll(HitFile());

    // A folder where the temporary file would go: nothing can be written.
    std::filesystem::create_directory(ConditionFile() + ".tmp");
    std::filesystem::create_directory(HitFile() + ".tmp");
    // Memory now differs from both files: a second condition, and flags 3 in place of 0. A save
    // that reached an old file would change its bytes.
    Add(store, "second");
    store.m_nManagerFlags = 3;
    EXPECT_EQ(store.SaveConditions(), 0);
    EXPECT_EQ(store.SaveHits(), 0);
    EXPECT_EQ(ReadAll(ConditionFile()), conditions);
    EXPECT_EQ(ReadAll(HitFile()), hits);
    const std::string log = ReadAll(SettingFile("runlog.dat"));
    EXPECT_NE(log.find(kAlarmConditionFileName), std::string::npos) << log;
    EXPECT_NE(log.find(kAlarmHitFileName), std::string::npos) << log;

    // A target that cannot be replaced: the finished temporary file goes.
    std::filesystem::remove(ConditionFile() + ".tmp");
    std::filesystem::remove(ConditionFile());
    std::filesystem::create_directory(ConditionFile());
    // The inner folder keeps the target from being empty, so it cannot be removed or replaced as
    // an empty folder might be.
    std::filesystem::create_directory(ConditionFile() + kPathSep + "x");
    EXPECT_EQ(store.SaveConditions(), 0);
    EXPECT_FALSE(std::filesystem::exists(ConditionFile() + ".tmp"));
}

}  // namespace
