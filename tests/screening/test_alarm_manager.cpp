// The alarm manager's logic without its window: hit notices and their
// answers, stocks added, activation by index and by name, start and stop,
// the host's 26/25 around every change of the tasks while running, row and
// caption texts, closing and destruction.
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "screening/AlarmManagerCore.h"
#include "tests/screening/AlarmTestSupport.h"

using namespace alarm_test;

namespace {

// Code 26 carries this value around a change of the tasks, 0 when the run is stopped and 1 on
// closing. The value has to differ from 0 and 1 for the checks to tell these cases apart.
constexpr LPARAM kManager = 0x5150;

// The hooks counted; the manager value the host gets is kManager.
class TestManager : public CAlarmManagerCore {
public:
    TestManager() { SetManagerParam(kManager); }
    // Fills the list directly instead of through AddCondition, so the host is told nothing.
    // Deleting and rebuilding with -1, which stands for the whole list, keeps task i matched to
    // condition i.
    CAlarmCondition* Add(const char* name, uint16_t flags = ALARM_DEFAULT_FLAGS)
    {
        auto* p = new CAlarmCondition;
        p->m_strName = name;
        p->m_nFlags = flags;
        m_conditions.Add(p);
        DeleteTasks(-1);
        BuildTasks(-1);
        return p;
    }
    // The host is handed the address of the task array itself, so the value stays the same when
    // the tasks inside are rebuilt.
    LPARAM Tasks() const { return reinterpret_cast<LPARAM>(&m_tasks); }

    int refills = 0;
    int hitRows = 0;
    int shows = 0;
    CString analysisText;
    CStockInfo* preset = nullptr;

protected:
    void RefillConditionList() override { ++refills; }
    void AppendNewHitRows() override { ++hitRows; }
    void ShowManager() override { ++shows; }
    void RunAnalysis(LPCSTR text) override { analysisText = text; }
    void NewCondition(CStockInfo* p) override { preset = p; }
};

// A host hit record for condition nIndex.
struct alignas(8) HostHit {
    explicit HostHit(int32_t nIndex, uint16_t flags = ALARM_HIT_NEW)
    {
        record.m_nConditionIndex = nIndex;
        record.m_nFlags = flags;
        record.m_nTime = MakeAlarmHitTime(3, 7, 9, 5);
        // Six characters are copied without a terminating zero, so the code has to be six long.
        std::memcpy(record.m_stock.code, "600000", 6);
        record.m_stock.market = 0x1101;
    }
    CAlarmHit record;
};

class AlarmManagerTest : public AlarmTest {
protected:
    // Keeps just the code and lParam of the requests, in the order sent, so that a whole exchange
    // can be compared at once.
    std::vector<std::pair<int32_t, LPARAM>> Sent() const
    {
        std::vector<std::pair<int32_t, LPARAM>> v;
        for (const SentRequest& r : host.sent)
            v.emplace_back(r.code, r.lParam);
        return v;
    }
    using Sends = std::vector<std::pair<int32_t, LPARAM>>;
};

TEST_F(AlarmManagerTest, HitNoticeStoresTheHitAndAnswersTheConditionsFlags)
{
    TestManager man;
    CAlarmCondition* keep = man.Add("keep", 0xC04E);
    CAlarmCondition* once = man.Add("once", 0xC046);  // without 0x0008
    auto* u = new CUnionCondition;
    auto* g = new CConditionGroup;
    g->m_strName.Set("G");
    u->Add(g);
    once->SetUnionCondition(u);
    // Sets the run flag directly, without OnStartStop, so that no start message stands in the log
    // that must be empty at the end.
    SetAlarmRunning(TRUE);

    HostHit h0(0);
    h0.record.m_strDescription = "own text";
    EXPECT_EQ(man.OnCompileData(0, reinterpret_cast<LPARAM>(&h0.record)), 0xC04E);
    EXPECT_EQ(+keep->m_nHitCount, 1);
    EXPECT_EQ(h0.record.m_strConditionName, "keep") << "the host's record is named too";

    HostHit h1(1);
    // The answer is the flags after the hit. Without 0x0008 the hit clears 0x8000, so 0xC046
    // becomes 0x4046; the condition above has 0x0008 and answers 0xC04E unchanged.
    EXPECT_EQ(man.OnHitNotice(&h1.record), 0x4046) << "out of the run at its first hit";
    EXPECT_EQ(+once->m_nFlags, 0x4046);
    EXPECT_EQ(+man.GetTask(1)->m_nActive, 1) << "its task is not changed";
    EXPECT_EQ(h1.record.m_strDescription, "1.G\r\n") << "an empty description gets the combined text";
    // The record is copied into the list before the combined text is filled in, so the stored hit
    // lacks the description that the host's record gets. The condition name reaches both.
    ASSERT_EQ(man.GetHitCount(), 2);
    EXPECT_EQ(man.GetHit(1)->m_strDescription, "") << "the stored hit keeps the text it was copied with";
    EXPECT_EQ(man.GetHit(1)->m_strConditionName, "once");
    EXPECT_EQ(+man.GetHit(1)->m_nFlags, ALARM_HIT_NEW);
    EXPECT_EQ(man.hitRows, 2);
    EXPECT_EQ(man.DescribeCondition(0).cells[4], "预警中...");
    EXPECT_EQ(man.DescribeCondition(1).cells[4], "预警停止");
    EXPECT_EQ(man.DescribeCondition(1).cells[3], "1");

    // Records that name no condition, or none at all, are not stored.
    for (int32_t nIndex : {-1, 2, 1000, -7}) {
        HostHit bad(nIndex);
        EXPECT_EQ(man.OnHitNotice(&bad.record), -1) << nIndex;
    }
    EXPECT_EQ(man.OnCompileData(0, 0), -1);
    EXPECT_EQ(man.GetHitCount(), 2);
    EXPECT_TRUE(host.sent.empty()) << "a hit changes no task";
}

TEST_F(AlarmManagerTest, HitRowsShowNewHitsRedUntilTheMarksAreCleared)
{
    TestManager man;
    man.Add("MA cross");
    HostHit seen(0, 0);
    HostHit fresh(0, ALARM_HIT_NEW);
    man.OnHitNotice(&seen.record);
    man.OnHitNotice(&fresh.record);
    const AlarmHitRow row = man.DescribeHit(1);
    // Image 3 marks a new hit and image 2 one already seen. The -1 passed below clears the marks
    // of the whole list.
    EXPECT_EQ(row.nImage, 3);
    EXPECT_EQ(row.cells[0], "600000");
    EXPECT_EQ(row.cells[1], "MA cross");
    EXPECT_EQ(row.cells[2], "03-07 09:05");
    EXPECT_EQ(row.cells[3], "") << "a hit holds no price";
    EXPECT_EQ(man.DescribeHit(0).nImage, 2);
    man.ClearNewHitMarks(-1);
    EXPECT_EQ(man.DescribeHit(1).nImage, 2);
}

TEST_F(AlarmManagerTest, AStockIsAddedOnceToTheCurrentConditionAndItsTask)
{
    TestManager man;
    man.Add("a");
    CStockInfo* s = host.AddStock(0x1101, "600000", "浦发银行");
    CStockInfo same = *s;  // another record with the same bytes
    // A return of 0 means added, 1 already listed, and -1 no stock or no valid current condition.
    // The copy at another address answers 1 further down, so stocks are compared by content.
    EXPECT_EQ(man.OnCompileData(1, reinterpret_cast<LPARAM>(s)), -1) << "no current condition";
    EXPECT_EQ(man.OnCompileData(3, 0), 1);
    EXPECT_EQ(man.OnCompileData(1, 0), -1);
    EXPECT_EQ(man.OnCompileData(1, reinterpret_cast<LPARAM>(s)), 0);
    EXPECT_EQ(man.OnCompileData(1, reinterpret_cast<LPARAM>(&same)), 1);
    EXPECT_EQ(man.GetCondition(0)->GetStockCount(), 1);
    // The condition and its task keep separate stock lists, and both have to receive the stock.
    ASSERT_EQ(man.GetTask(0)->m_stocks.GetSize(), 1);
    EXPECT_EQ(man.GetTask(0)->m_stocks[0], s);
    EXPECT_TRUE(host.sent.empty()) << "stopped: the host holds no tasks";
    EXPECT_EQ(man.refills, 0) << "the row's count waits for the next refill";

    // Code 3 takes over index 5 although the list has one condition; the index is checked when a
    // stock is added.
    man.OnCompileData(3, 5);
    EXPECT_EQ(man.OnCompileData(1, reinterpret_cast<LPARAM>(s)), -1) << "a current index past the list";
}

TEST_F(AlarmManagerTest, StartWithoutConditionsRunsWithoutHandingTasks)
{
    TestManager man;
    EXPECT_STREQ(man.StartStopCaption(), "启动预警") << "whatever the run flag";
    // Starting with an empty list sets the run flag and the caption, but code 25 is not sent, as
    // there is no task to hand over.
    man.OnStartStop();
    EXPECT_STREQ(man.StartStopCaption(), "关闭预警");
    EXPECT_TRUE(IsAlarmRunning());
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(man.CaptionText(), "") << "no task: the caption stays";
}

TEST_F(AlarmManagerTest, StartHandsTheTasksAndStopTakesEveryConditionOut)
{
    TestManager man;
    // The two conditions start as opposites: the first is activated but out of the run, the second
    // the reverse. Starting lets the run bit follow the activation, so the first gains
    // ALARM_IN_RUN and the second loses it.
    CAlarmCondition* on = man.Add("on", ALARM_ACTIVATED | ALARM_KEEP_WATCHING);
    CAlarmCondition* off = man.Add("off", ALARM_IN_RUN | ALARM_KEEP_WATCHING);
    man.OnStartStop();
    EXPECT_EQ(Sent(), (Sends{{25, man.Tasks()}}));
    EXPECT_EQ(+on->m_nFlags & ALARM_IN_RUN, ALARM_IN_RUN);
    EXPECT_EQ(+off->m_nFlags & ALARM_IN_RUN, 0) << "masked conditions never run";
    EXPECT_EQ(+man.GetTask(0)->m_nActive, 1);
    EXPECT_EQ(+man.GetTask(1)->m_nActive, 0);
    EXPECT_EQ(man.DescribeCondition(0).cells[4], "预警中...");
    EXPECT_EQ(man.DescribeCondition(0).nImage, 0);
    EXPECT_EQ(man.DescribeCondition(1).nImage, 1);

    man.GetTask(0)->m_nCalcCount = 12;
    EXPECT_EQ(man.CaptionText(), "预警管理 - 共进行12次计算");

    host.sent.clear();
    man.OnStartStop();
    // Stopping sends 26 with 0 instead of the manager value, and then 29.
    EXPECT_EQ(Sent(), (Sends{{26, 0}, {29, 0}}));
    EXPECT_FALSE(IsAlarmRunning());
    EXPECT_STREQ(man.StartStopCaption(), "启动预警");
    EXPECT_EQ(+on->m_nFlags, ALARM_ACTIVATED | ALARM_KEEP_WATCHING) << "the activation is kept";
    EXPECT_EQ(+man.GetTask(0)->m_nActive, 0);
    EXPECT_EQ(man.DescribeCondition(0).cells[4], "预警停止");

    // Menu 7105: the current condition is activated, then the run starts.
    host.sent.clear();
    // The activation comes while stopped and so sends nothing; the start that follows sends a
    // single 25 instead of the pair 26 and 25.
    man.m_nCurrentCondition = 1;
    man.OnCompileData(6, 0);
    EXPECT_EQ(+off->m_nFlags & (ALARM_ACTIVATED | ALARM_IN_RUN), ALARM_ACTIVATED | ALARM_IN_RUN);
    EXPECT_EQ(+man.GetTask(1)->m_nActive, 1);
    EXPECT_EQ(Sent(), (Sends{{25, man.Tasks()}}));
}

TEST_F(AlarmManagerTest, EveryChangeOfTheTasksWhileRunningIsBracketed)
{
    TestManager man;
    man.Add("a");
    man.Add("b");
    CStockInfo* s = host.AddStock(0x1101, "600000", "A");
    man.OnStartStop();
    // While running, the host has to let go of the tasks (26) before they change and gets them
    // again (25) afterwards. A change outside this pair would alter an array whose address the
    // host has been given.
    const Sends bracket{{26, kManager}, {25, man.Tasks()}};
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"activate one", [&] { EXPECT_EQ(man.SetConditionsActive(TRUE, 1, FALSE), 1); }},
        {"mask all", [&] { EXPECT_EQ(man.SetConditionsActive(FALSE, -1, FALSE), 1); }},
        {"activate by name", [&] {
             CString name("B");
             EXPECT_EQ(man.OnCompileData(8, reinterpret_cast<LPARAM>(&name)), 1);
         }},
        {"add a stock", [&] {
             man.m_nCurrentCondition = 0;
             EXPECT_EQ(man.AddStockToCurrent(s), 0);
         }},
        {"new condition", [&] { man.AddCondition(new CAlarmCondition); }},
        {"delete condition", [&] {
             man.m_nCurrentCondition = 2;
             EXPECT_EQ(man.DeleteCurrentCondition(), 1);
         }},
        {"settings", [&] { man.ApplySettings(TRUE, TRUE); }},
    };
    // The cases share one manager and depend on their order: the new condition becomes index 2,
    // and the delete case removes that one again, leaving a and b.
    for (const Case& c : cases) {
        host.sent.clear();
        c.change();
        EXPECT_EQ(Sent(), bracket) << c.what;
    }
    EXPECT_EQ(man.GetTaskCount(), man.GetConditionCount());

    // Refused changes tell the host nothing.
    host.sent.clear();
    // Two conditions are left, so index 2 is past the end, and -2 is not the -1 that stands for
    // the whole list.
    EXPECT_EQ(man.SetConditionsActive(TRUE, 2, FALSE), 0);
    EXPECT_EQ(man.SetConditionsActive(TRUE, -2, FALSE), 0);
    // Deleting index 2 put the current index back to 0, and condition 0 has held this stock since
    // the case that added it.
    EXPECT_EQ(man.AddStockToCurrent(s), 1) << "already listed";
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(AlarmManagerTest, ActivateAndMaskByName)
{
    TestManager man;
    CAlarmCondition* a = man.Add("Alpha", ALARM_KEEP_WATCHING);
    CAlarmCondition* b = man.Add("Beta", ALARM_DEFAULT_FLAGS);
    // The first two names differ from the stored ones in case, so they are found only if the
    // lookup ignores case.
    CString alpha("alpha"), beta("BETA"), none("gamma"), empty;
    EXPECT_EQ(man.OnCompileData(8, reinterpret_cast<LPARAM>(&alpha)), 1);
    // Activation by name sets the user's bit and the run bit together, although this test starts
    // no run.
    EXPECT_EQ(+a->m_nFlags, ALARM_KEEP_WATCHING | ALARM_ACTIVATED | ALARM_IN_RUN);
    EXPECT_EQ(+man.GetTask(0)->m_nActive, 1);
    EXPECT_EQ(man.OnCompileData(9, reinterpret_cast<LPARAM>(&beta)), 1);
    EXPECT_EQ(+b->m_nFlags & (ALARM_ACTIVATED | ALARM_IN_RUN), 0) << "masking clears the user's bit too";
    EXPECT_EQ(+man.GetTask(1)->m_nActive, 0);
    EXPECT_EQ(man.OnCompileData(8, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(man.OnCompileData(9, 0), 0);

    // The editor's name check.
    EXPECT_EQ(man.OnCompileData(4, reinterpret_cast<LPARAM>(&beta)), 1);
    EXPECT_EQ(man.OnCompileData(4, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(man.OnCompileData(4, reinterpret_cast<LPARAM>(&empty)), -1);
    EXPECT_EQ(man.OnCompileData(4, 0), -1);
}

TEST_F(AlarmManagerTest, RequestsForTheWindow)
{
    TestManager man;
    CStockInfo* s = host.AddStock(0x1101, "600000", "A");
    EXPECT_EQ(man.OnCompileData(5, 1), 1);
    EXPECT_EQ(man.shows, 0) << "5 with a non-zero lParam shows nothing";
    EXPECT_EQ(man.OnCompileData(5, 0), 1);
    EXPECT_EQ(man.shows, 1);
    CString text("MA");
    EXPECT_EQ(man.OnCompileData(7, 0), 0);
    EXPECT_EQ(man.OnCompileData(7, reinterpret_cast<LPARAM>(&text)), 1);
    EXPECT_EQ(man.analysisText, "MA");
    EXPECT_EQ(man.OnCompileData(2, 0), -1);
    EXPECT_EQ(man.OnCompileData(2, reinterpret_cast<LPARAM>(s)), 1);
    EXPECT_EQ(man.preset, s);
    // The unknown code 77 answers 1, as code 5 does when it shows nothing, so a 1 is no proof that
    // something was done.
    EXPECT_EQ(man.OnCompileData(77, 0), 1);
}

TEST_F(AlarmManagerTest, ConditionRowsAndDeletion)
{
    TestManager man;
    CAlarmCondition* line = man.Add("MA");
    line->SetLineCondition(MakeLine("MA", 1, 6, "MA1", 0, "1"));
    line->m_stocks.Add(host.AddStock(0x1101, "600000", "A"));
    CAlarmCondition* block = man.Add("block", 0x004E);
    block->m_strBlockName = "沪深300";
    // m_nKind keeps its constructor value here, yet the row says combined condition: the text goes
    // by the condition held. The third condition has the union kind but holds none, and so is
    // shown as unknown.
    block->SetUnionCondition(new CUnionCondition);
    CAlarmCondition* unknown = man.Add(std::string(300, 'x').c_str());
    unknown->m_nKind = kAlarmKindUnion;

    AlarmConditionRow r = man.DescribeCondition(0);
    EXPECT_EQ(r.nImage, 0);
    EXPECT_EQ(r.cells[0], "MA");
    EXPECT_EQ(r.cells[1], "MA");
    EXPECT_EQ(r.cells[2], "1支股票");
    EXPECT_EQ(r.cells[3], "0");
    r = man.DescribeCondition(1);
    EXPECT_EQ(r.nImage, 1);
    EXPECT_EQ(r.cells[1], "组合条件");
    EXPECT_EQ(r.cells[2], "沪深300");
    r = man.DescribeCondition(2);
    EXPECT_EQ(r.cells[1], "不可知的类型");
    EXPECT_EQ(r.cells[0].GetLength(), kAlarmListCellBytes) << "cut to the cell buffer";

    // A hit of the condition stays when it is deleted; the count only grows.
    HostHit h(0);
    man.OnHitNotice(&h.record);
    man.m_nCurrentCondition = -1;
    EXPECT_EQ(man.DeleteCurrentCondition(), 0);
    man.m_nCurrentCondition = 2;
    EXPECT_EQ(man.DeleteCurrentCondition(), 1);
    EXPECT_EQ(man.m_nCurrentCondition, 0) << "past the end: back to row 0";
    EXPECT_EQ(man.GetConditionCount(), 2);
    EXPECT_EQ(man.GetTaskCount(), 2);
    man.m_nCurrentCondition = 0;
    // Deleting row 0 moves block to index 0, and the tasks have to follow: the first request must
    // now point to block's union, not to the line condition that has gone.
    EXPECT_EQ(man.DeleteCurrentCondition(), 1);
    EXPECT_EQ(man.GetCondition(0), block);
    EXPECT_EQ(man.GetHitCount(), 1);
    EXPECT_EQ(+man.GetTask(0)->m_pRequest->unionCondition, +block->m_pUnion) << "tasks rebuilt";
}

TEST_F(AlarmManagerTest, DeletingHitsClearsTheirHostWordsAndKeepsCounts)
{
    TestManager man;
    CAlarmCondition* c = man.Add("a");
    for (int i = 0; i < 3; ++i) {
        HostHit h(0);
        h.record.m_nHostWord = 0xABCD0000u + i;
        man.OnHitNotice(&h.record);
    }
    CAlarmHit* last = man.GetHit(2);
    // Three hits have the indexes 0 to 2, so 3 names none and the call does nothing. DeleteHits(2)
    // removes the current hit, DeleteHits(1) the whole list.
    man.m_nCurrentHit = 3;
    man.DeleteHits(2);
    EXPECT_EQ(man.GetHitCount(), 3) << "no current hit";
    man.m_nCurrentHit = 1;
    man.DeleteHits(2);
    ASSERT_EQ(man.GetHitCount(), 2);
    EXPECT_EQ(man.GetHit(1), last);
    man.DeleteHits(1);
    EXPECT_EQ(man.GetHitCount(), 0);
    EXPECT_EQ(+c->m_nHitCount, 3);
}

TEST_F(AlarmManagerTest, SettingsReachTheTasks)
{
    TestManager man;
    CAlarmCondition* a = man.Add("a");
    CAlarmCondition* b = man.Add("b");
    // Changes the global period after the tasks were built, so they hold the initial one until
    // ApplySettings passes the new one on.
    SetAlarmPeriod(60);
    a->SetSoundFile("a.wav");
    b->SetSoundFile("b.wav");
    man.m_nCurrentCondition = 1;
    // With both settings off, just the current condition's task is updated. With both on, task 0
    // follows too and takes the sound of its own condition, a.wav.
    man.ApplySettings(FALSE, FALSE);
    EXPECT_EQ(man.m_nManagerFlags, 0);
    EXPECT_EQ(+man.GetTask(0)->m_nPeriod, kAlarmPeriodInitial) << "only the current task";
    EXPECT_EQ(+man.GetTask(1)->m_nPeriod, 60);
    EXPECT_EQ(man.GetTask(1)->m_strSoundFile, "b.wav");
    man.ApplySettings(TRUE, TRUE);
    EXPECT_EQ(man.m_nManagerFlags, ALARM_SHARE_SOUND | ALARM_KEEP_HITS);
    EXPECT_EQ(+man.GetTask(0)->m_nPeriod, 60);
    EXPECT_EQ(man.GetTask(0)->m_strSoundFile, "a.wav");
}

TEST_F(AlarmManagerTest, CloseWritesTheConditionsBeforeTellingTheHost)
{
    TestManager man;
    man.Add("a");
    // create_directory makes no missing parents, so the Setting folder must exist before the
    // blocking folder can be put in it.
    std::filesystem::create_directories(Folder() + "Setting");
    std::filesystem::create_directory(ConditionFile() + ".tmp");
    // The save comes first, and its failure ends the close before the host is told.
    EXPECT_EQ(man.Close(), 0) << "the window stays open";
    EXPECT_TRUE(host.sent.empty());
    std::filesystem::remove(ConditionFile() + ".tmp");
    EXPECT_EQ(man.Close(), 1);
    EXPECT_EQ(Sent(), (Sends{{26, 1}}));
    EXPECT_TRUE(std::filesystem::exists(ConditionFile()));
}

TEST_F(AlarmManagerTest, DestroyingWhileRunningEndsTheHostsRunFirst)
{
    {
        // The inner scope runs the destructor before the checks. 28 comes from the announcement
        // and 25 from the start; the destructor adds 26 with 0 and then 29, the same pair as an
        // ordinary stop.
        TestManager man;
        man.Add("a");
        man.AnnounceToHost();
        man.OnStartStop();
    }
    EXPECT_EQ(SentCodes(), (std::vector<int32_t>{28, 25, 26, 29}));
    EXPECT_EQ(host.sent[0].lParam, kManager);
    EXPECT_EQ(host.sent[2].lParam, 0);
    EXPECT_FALSE(IsAlarmRunning());
}

TEST(AlarmCells, CutOnACharacterBoundary)
{
    EXPECT_EQ(CutTextOnCharBoundary("abc", 5), "abc");
    EXPECT_EQ(CutTextOnCharBoundary("abcdef", 3), "abc");
    // The first Chinese character takes two bytes. A limit of 2 would leave half of it after the
    // a, so it is dropped, while 3 = 1 + 2 holds it whole.
    EXPECT_EQ(CutTextOnCharBoundary("a浦发", 2), "a") << "the half of a character goes";
    EXPECT_EQ(CutTextOnCharBoundary("a浦发", 3), "a浦");
    EXPECT_EQ(CutTextOnCharBoundary("abc", -1), "");
}

}  // namespace
