// The alarm records: defaults, ownership, copies of host records, the time
// texts, the combined-condition text and the tasks built from conditions.
#include <climits>
#include <cstring>

#include "tests/screening/AlarmTestSupport.h"

using namespace alarm_test;

namespace {

// The value is copied out byte by byte at a byte offset, so a test can check the raw layout and
// not the member names. The copy also makes odd offsets legal: the hit's word at 46 does not lie
// on a 4-byte boundary, where a dereferenced uint32_t pointer would be undefined. T must be
// trivially copyable.
template <class T>
T ReadAt(const void* record, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
    return v;
}

class AlarmRecordTest : public AlarmTest {};

// The unary plus hands EXPECT_EQ a plain value and not a reference to the field, since the macro
// takes its arguments by reference.
TEST_F(AlarmRecordTest, NewConditionHasTheDefaults)
{
    CAlarmCondition condition;
    // 0xC04E contains the 0x4000 bit, the one that makes BuildTasks produce an active task in the
    // task tests below, so a new condition starts out activated.
    EXPECT_EQ(condition.m_nFlags, 0xC04E);
    EXPECT_EQ(+condition.m_nHitCount, 0);
    EXPECT_EQ(+condition.m_nKind, 1);
    EXPECT_TRUE(condition.m_strName.IsEmpty());
    EXPECT_TRUE(condition.m_strBlockName.IsEmpty());
    EXPECT_EQ(condition.GetStockCount(), 0);
    EXPECT_EQ(+condition.m_pLine, nullptr);
    EXPECT_EQ(+condition.m_pUnion, nullptr);
    EXPECT_EQ(condition.GetSoundFile(), CString((Folder() + "Setting" + kPathSep + "AlarmSound.wav").c_str()));
}

TEST_F(AlarmRecordTest, SettersTakeOwnershipAndRefuseNull)
{
    CAlarmCondition condition;
    EXPECT_EQ(condition.SetLineCondition(nullptr), 0);
    EXPECT_EQ(condition.SetUnionCondition(nullptr), 0);
    // The condition takes over this object, so the test has no delete for it. The pointer may be
    // compared until another line condition replaces it.
    CLineCondition* pFirst = MakeLine("MA", 1, 6, "MA1", 0, "1");
    EXPECT_EQ(condition.SetLineCondition(pFirst), 1);
    // A setter that freed the old object without first comparing the pointers would be left
    // holding freed memory here.
    EXPECT_EQ(condition.SetLineCondition(pFirst), 1) << "the held one again is kept, not freed";
    EXPECT_EQ(+condition.m_pLine, pFirst);
    // Null is refused and not taken as "clear": the result is 0 and the held object stays.
    // ReleaseContents is the way to empty the record.
    EXPECT_EQ(condition.SetLineCondition(nullptr), 0);
    EXPECT_EQ(+condition.m_pLine, pFirst);
    // The old one is deleted (ASan reports a leak or a double free otherwise).
    EXPECT_EQ(condition.SetLineCondition(MakeLine("KDJ", 1, 6, "K", 1, "2")), 1);
    EXPECT_EQ(condition.m_pLine->m_strFormula.Get(), "KDJ");
    EXPECT_EQ(condition.SetUnionCondition(new CUnionCondition), 1);
    // The second call has to free the union condition set by the first, by the same rule as for
    // the line condition.
    EXPECT_EQ(condition.SetUnionCondition(new CUnionCondition), 1);

    CPtrArray stocks;
    CStockInfo* a = host.AddStock(0x1101, "600000", "A");
    CStockInfo* b = host.AddStock(0x1201, "000001", "B");
    stocks.Add(a);
    stocks.Add(b);
    EXPECT_EQ(condition.SetStocks(nullptr), 0);
    EXPECT_EQ(condition.SetStocks(&stocks), 1);
    // Emptying the caller's array shows that SetStocks copied the list of pointers. The stock
    // records themselves are shared, as GetStockAt(1) returns b itself.
    stocks.RemoveAll();
    ASSERT_EQ(condition.GetStockCount(), 2) << "a copy, not the caller's array";
    EXPECT_EQ(condition.GetStockAt(1), b);
    EXPECT_EQ(condition.GetStocks(nullptr), 0);
    // The array holds one entry before GetStocks. An implementation that appended would give 3
    // entries, one that replaces gives 2.
    stocks.Add(a);
    EXPECT_EQ(condition.GetStocks(&stocks), 1);
    EXPECT_EQ(stocks.GetSize(), 2) << "replaced by the record's list";

    // The record is still destroyed at the end of the test, so the pointers must be null after the
    // release, or the same objects could be freed twice.
    condition.ReleaseContents();
    EXPECT_EQ(condition.GetStockCount(), 0);
    EXPECT_EQ(+condition.m_pLine, nullptr);
    EXPECT_EQ(+condition.m_pUnion, nullptr);
}

// The offsets assume 4-byte pointers. The stock array starts at 4 and takes 20 bytes, with its
// size word 8 bytes in, so the size is read at 12 and the next field at 24.
TEST_F(AlarmRecordTest, NewTaskAndHitAsTheHostExpectsThem)
{
    CAlarmTask task;
    EXPECT_EQ(ReadAt<void*>(&task, 0), nullptr);
    EXPECT_EQ(ReadAt<int32_t>(&task, 4 + 8), 0) << "empty stock array";
    EXPECT_EQ(ReadAt<int32_t>(&task, 24), 0);
    EXPECT_EQ(ReadAt<int32_t>(&task, 28), 0);
    EXPECT_EQ(ReadAt<int32_t>(&task, 32), 0);
    EXPECT_EQ(ReadAt<int32_t>(&task, 36), 1);
    EXPECT_EQ(ReadAt<int32_t>(&task, 40), 1);
    EXPECT_EQ(task.m_strSoundFile, GetDefaultAlarmSoundPath());

    const CAlarmHit hit;
    // The stamp holds month, day, hour and minute but no seconds, so two readings within one
    // minute are equal.
    EXPECT_EQ(hit.m_nTime, CurrentAlarmHitTime());
    EXPECT_EQ(ReadAt<uint16_t>(&hit, 4), 0);
    EXPECT_EQ(hit.m_nConditionIndex, -1);
    EXPECT_EQ(ReadAt<int32_t>(&hit, 40), -1);
    EXPECT_EQ(ReadAt<uint16_t>(&hit, 44), ALARM_HIT_NEW);
    EXPECT_EQ(ReadAt<uint32_t>(&hit, 46), 0u);
    EXPECT_EQ(hit.m_values.GetSize(), 0);
}

// Each case builds a valid source, overwrites the size and data words of its value array, copies
// the record and then puts the array back. The copy constructor must check both words itself: a
// negative size or a null data pointer has to give an empty list, and a size above three is cut to
// three.
TEST_F(AlarmRecordTest, HitCopiesTheHostRecordAndAtMostThreeValues)
{
    struct Case {
        const char* what;
        int nValues;       // values the host's array holds
        INT_PTR nSize;     // the size word as the host left it
        bool bData;        // whether the data pointer is set
        int nExpected;
    };
    // In the negative case three values really exist, so the result 0 comes from the size word
    // alone. In the last case the size says 3 while the data pointer is null, and a copy that
    // trusted the size would read through null.
    const Case cases[] = {
        {"none", 0, 0, false, 0},
        {"two", 2, 2, true, 2},
        {"three", 3, 3, true, 3},
        {"five keep the first three", 5, 5, true, 3},
        {"a negative count gives none", 3, -4, true, 0},
        {"a count without data gives none", 0, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host's record: made here in the same layout.
        CAlarmHit source;
        source.m_nTime = 3070905;
        source.m_stock.market = 0x1101;
        // Six bytes are copied without a terminator, so the code has to be handled by length.
        std::memcpy(source.m_stock.code, "600000", 6);
        source.m_strDescription = "desc";
        source.m_strConditionName = "cond";
        for (int i = 0; i < c.nValues; ++i)
            source.m_values.Add(1.5 + i);
        source.m_nConditionIndex = 7;
        source.m_nFlags = 0x0001;
        source.m_nHostWord = 0xDEADBEEF;
        // These 20 bytes are the array object itself, not its elements. They hold the true size
        // and data pointer needed for the repair after the copy.
        BYTE saved[20];
        std::memcpy(saved, static_cast<const void*>(&source.m_values), sizeof saved);
        // Tamper with the fields as a careless host could leave them.
        INT_PTR nSize = c.nSize;
        void* pData = c.bData ? static_cast<void*>(source.m_values.GetData()) : nullptr;
        // In this layout the size word lies at offset 8 and the data pointer at offset 4, each 4
        // bytes long.
        std::memcpy(reinterpret_cast<BYTE*>(&source.m_values) + 8, &nSize, 4);
        std::memcpy(reinterpret_cast<BYTE*>(&source.m_values) + 4, &pData, 4);

        const CAlarmHit copy(&source);
        // The restore must come before the checks: ASSERT_EQ leaves the function on failure, and
        // the source's destructor would then work on a false size or a lost data pointer.
        std::memcpy(static_cast<void*>(&source.m_values), saved, sizeof saved);

        EXPECT_EQ(copy.m_nTime, 3070905);
        EXPECT_EQ(std::memcmp(&copy.m_stock, &source.m_stock, 8), 0);
        EXPECT_EQ(copy.m_strDescription, "desc");
        // GetString returns pointers, so this compares addresses. Equal text in a shared buffer
        // would fail.
        EXPECT_NE(copy.m_strDescription.GetString(), source.m_strDescription.GetString()) << "own text";
        EXPECT_EQ(copy.m_strConditionName, "cond");
        EXPECT_EQ(copy.m_nConditionIndex, 7);
        EXPECT_EQ(copy.m_nFlags, 0x0001);
        EXPECT_EQ(+copy.m_nHostWord, 0xDEADBEEFu);
        ASSERT_EQ(copy.m_values.GetSize(), c.nExpected);
        for (int i = 0; i < c.nExpected; ++i)
            EXPECT_EQ(copy.m_values[i], 1.5 + i);
    }
}

TEST(AlarmTime, StampAndTextOfAHit)
{
    // The digits are month, day, hour and minute: 3 * 1000000 + 7 * 10000 + 9 * 100 + 5 = 3070905.
    // The month's leading zero is lost in the number, and FormatTime has to pad it again.
    EXPECT_EQ(MakeAlarmHitTime(3, 7, 9, 5), 3070905);
    EXPECT_EQ(MakeAlarmHitTime(12, 31, 23, 59), 12312359);
    const struct {
        int32_t time;
        const char* text;
    } cases[] = {
        {3070905, "03-07 09:05"},
        {12312359, "12-31 23:59"},
        {1010000, "01-01 00:00"},
        {0, "00-00 00:00"},
    };
    for (const auto& c : cases) {
        CAlarmHit hit;
        hit.m_nTime = c.time;
        EXPECT_EQ(hit.FormatTime(), c.text) << c.time;
    }
    // A host's nonsense still gives a text.
    CAlarmHit odd;
    // INT_MIN has no positive counterpart in 32 bits. The test asks for some text and leaves open
    // which one.
    odd.m_nTime = INT_MIN;
    EXPECT_FALSE(odd.FormatTime().IsEmpty());

    const int32_t today = TodayAsDateNumber();
    EXPECT_GT(today, 20000101);
    // Dividing the stamp by 10000 drops hour and minute, and the remainder of the date drops the
    // year: 3070905 gives 307, as does a date ending in 0307.
    EXPECT_EQ(CurrentAlarmHitTime() / 10000, today % 10000) << "month and day of the same clock";
}

TEST(AlarmPeriodValue, OnlyPeriodsFromOneSecondToADayAreTaken)
{
    // The period 5 is set first so that the refused values can be seen to leave it alone. Both
    // bounds, 1 and 86400, are accepted.
    ASSERT_TRUE(SetAlarmPeriod(5));
    EXPECT_FALSE(SetAlarmPeriod(0));
    EXPECT_FALSE(SetAlarmPeriod(-3));
    EXPECT_FALSE(SetAlarmPeriod(86401));
    EXPECT_EQ(GetAlarmPeriod(), 5);
    EXPECT_TRUE(SetAlarmPeriod(1));
    EXPECT_TRUE(SetAlarmPeriod(86400));
    EXPECT_EQ(GetAlarmPeriod(), 86400);
    // The period outlives the test, so the initial value is put back for whatever runs next.
    SetAlarmPeriod(kAlarmPeriodInitial);
}

TEST(AlarmText, CombinedConditionByGroupsAndLines)
{
    EXPECT_EQ(DescribeUnionCondition(nullptr), "");

    CUnionCondition condition;
    EXPECT_EQ(DescribeUnionCondition(&condition), "");
    auto* a = new CConditionGroup;
    a->m_strName.Set("A");
    a->Add(MakeLine("MA", 1, 6, "MA1", 0, "10"));
    a->Add(MakeLine("KDJ", 1, 7, "K", 4, "20"));
    condition.Add(a);
    auto* b = new CConditionGroup;
    b->m_strName.Set("B");
    condition.Add(b);

    const CString first = a->GetAt(0)->GetDescription("技术指标");
    const CString second = a->GetAt(1)->GetDescription("技术指标");
    ASSERT_FALSE(first.IsEmpty());
    // Groups count from 1 and lines are numbered within their group, with no blank before the
    // description. Group B has no lines and gives its heading alone.
    EXPECT_EQ(DescribeUnionCondition(&condition),
              "1.A\r\n1.1" + first + "\r\n1.2" + second + "\r\n2.B\r\n");

    // Each formula type with its own name; a field condition takes none.
    CUnionCondition kinds;
    auto* g = new CConditionGroup;
    g->Add(MakeLine("X", 2, 6, "", 8, ""));
    g->Add(MakeLine("Y", 4, 6, "", 9, ""));
    g->Add(MakeLine("Z", 8, 6, "", 10, ""));
    g->Add(MakeLine("当前行情选股", 18, 6, "10048", 0, "5"));
    kinds.Add(g);
    // Without a field dictionary the field's caption is empty.
    CLineCondition field;
    // The caption is blanked on a copy, so the expected text can be built without touching the
    // condition under test. The original must still hold "10048" after the call.
    field.Copy(g->GetAt(3));
    field.m_strLine.Set("");
    EXPECT_EQ(DescribeUnionCondition(&kinds),
              "1.\r\n1.1" + g->GetAt(0)->GetDescription("条件选股") + "\r\n1.2" +
                  g->GetAt(1)->GetDescription("交易系统") + "\r\n1.3" + g->GetAt(2)->GetDescription("五彩Ｋ线") +
                  "\r\n1.4" + field.GetDescription(nullptr) + "\r\n");
    EXPECT_EQ(g->GetAt(3)->m_strLine.Get(), "10048");
    EXPECT_EQ(AlarmFormulaTypeName(16), nullptr);
}

class AlarmTaskTest : public AlarmTest {
protected:
    // The condition goes into the store, and the returned pointer lets a test look at it
    // afterwards. The test must not delete it.
    CAlarmCondition* AddCondition(const char* name, uint16_t flags)
    {
        auto* p = new CAlarmCondition;
        p->m_strName = name;
        p->m_nFlags = flags;
        store.m_conditions.Add(p);
        return p;
    }
    CAlarmStore store;
};

TEST_F(AlarmTaskTest, OneTaskPerConditionFilledFromIt)
{
    CStockInfo* s = host.AddStock(0x1101, "600000", "A");
    CAlarmCondition* active = AddCondition("on", 0x4000 | ALARM_SOUND);
    active->m_stocks.Add(s);
    active->SetLineCondition(MakeLine("MA", 1, 6, "MA1", 0, "1"));
    active->SetUnionCondition(new CUnionCondition);
    active->SetSoundFile("ding.wav");
    // The in-run bit is set beforehand and 0x4000 is left out, so the build has to clear a stale
    // bit and not merely refrain from setting it.
    CAlarmCondition* idle = AddCondition("off", ALARM_IN_RUN | ALARM_SOUND);
    SetAlarmPeriod(30);

    // The result 1 means success and is not a count, as two tasks are built here.
    EXPECT_EQ(store.BuildTasks(-1), 1);
    ASSERT_EQ(store.GetTaskCount(), 2);
    const CAlarmTask* t0 = store.GetTask(0);
    EXPECT_EQ(t0->m_nActive, 1);
    EXPECT_EQ(active->m_nFlags, 0x4000 | ALARM_IN_RUN | ALARM_SOUND);
    ASSERT_EQ(t0->m_stocks.GetSize(), 1);
    EXPECT_EQ(t0->m_stocks[0], s);
    EXPECT_EQ(t0->m_nPeriod, 30);
    EXPECT_EQ(t0->m_strSoundFile, "ding.wav");
    ASSERT_NE(t0->m_pRequest, nullptr);
    const CalcRequest& r = *t0->m_pRequest;
    EXPECT_EQ(r.flags, 16);
    EXPECT_EQ(+r.range, nullptr);
    EXPECT_EQ(+r.targetBlock, nullptr);
    // The request points at the very objects the condition holds. Replacing one with
    // SetLineCondition deletes it and would leave an existing task with a dangling pointer.
    EXPECT_EQ(+r.lineCondition, +active->m_pLine) << "both conditions as held, whatever the kind";
    EXPECT_EQ(+r.unionCondition, +active->m_pUnion);
    EXPECT_EQ(+r.endDate, TodayAsDateNumber());
    EXPECT_EQ(+r.startDate, 0);
    EXPECT_EQ(+r.reserved, 0);

    // A condition that is not activated still gets a task, which keeps task and condition indexes
    // equal after a fresh build.
    const CAlarmTask* t1 = store.GetTask(1);
    EXPECT_EQ(t1->m_nActive, 0);
    EXPECT_EQ(idle->m_nFlags, ALARM_SOUND) << "not activated: out of the run";
    EXPECT_EQ(+t1->m_pRequest->lineCondition, nullptr);
    EXPECT_EQ(t1->m_nHostWord2, 1);

    // Building again appends: callers delete first.
    EXPECT_EQ(store.BuildTasks(-1), 1);
    EXPECT_EQ(store.GetTaskCount(), 4);
}

TEST_F(AlarmTaskTest, IndexArgumentsOfBuildAndDelete)
{
    AddCondition("a", ALARM_DEFAULT_FLAGS);
    AddCondition("b", ALARM_DEFAULT_FLAGS);
    AddCondition("c", ALARM_DEFAULT_FLAGS);
    // An existing index gives 1 without building anything, while 3 is one past the end and -2 lies
    // below the -1 that stands for all. The call without an argument builds all three.
    EXPECT_EQ(store.BuildTasks(1), 1);
    EXPECT_EQ(store.BuildTasks(3), 0);
    EXPECT_EQ(store.BuildTasks(-2), 0);
    EXPECT_EQ(store.GetTaskCount(), 0) << "an index only checks";
    ASSERT_EQ(store.BuildTasks(), 1);
    CAlarmTask* last = store.GetTask(2);

    EXPECT_EQ(store.DeleteTasks(3), 0);
    EXPECT_EQ(store.DeleteTasks(-2), 0);
    EXPECT_EQ(store.GetTaskCount(), 3);
    EXPECT_EQ(store.DeleteTasks(0), 1);
    ASSERT_EQ(store.GetTaskCount(), 2);
    EXPECT_EQ(store.GetTask(1), last) << "the gap is closed";
    // For deletion -1 means all tasks. Once the list is empty, even index 0 is refused.
    EXPECT_EQ(store.DeleteTasks(-1), 1);
    EXPECT_EQ(store.GetTaskCount(), 0);
    EXPECT_EQ(store.DeleteTasks(0), 0);
}

TEST_F(AlarmTaskTest, DestroyingWhileRunningStopsTheHostBeforeFreeing)
{
    {
        CAlarmStore running;
        running.m_conditions.Add(new CAlarmCondition);
        running.BuildTasks();
        // The running state lives outside the store, so the destructor at the end of this block
        // has to consult it, send its two requests in this order and reset it.
        SetAlarmRunning(TRUE);
    }
    EXPECT_EQ(SentCodes(), (std::vector<int32_t>{26, 29}));
    for (const SentRequest& r : host.sent)
        EXPECT_EQ(r.lParam, 0);
    EXPECT_FALSE(IsAlarmRunning());

    // The requests of the first store are dropped, so that the last check sees just what the
    // second one sends.
    host.sent.clear();
    {
        CAlarmStore stopped;
        stopped.m_conditions.Add(new CAlarmCondition);
        stopped.BuildTasks();
    }
    EXPECT_TRUE(host.sent.empty()) << "a stopped run has nothing to end";
}

}  // namespace
