// The rules of the alarm dialogs: the settings' spin and OK, the analysis
// filters, choices, dates and export lines, the add-stock list, caption and
// messages, and the condition editor's stock cells and option bits.
#include <cstring>

#include "screening/AlarmDialogRules.h"
#include "tests/screening/AlarmTestSupport.h"

using namespace alarm_test;

namespace {

// ---- settings ----

TEST(AlarmSettingsRules, SpinWrapsAtTheEndsOfADay)
{
    // The result is the period less the step, replaced by the opposite end once it leaves 1 to
    // 86400. It jumps to that end instead of carrying the excess over: 100 + 86400 = 86500 gives
    // 1, and 100 - 200 = -100 gives 86400.
    struct {
        int32_t period;
        int step;
        int32_t result;
    } cases[] = {
        {86400, -1, 1},  // the upper arrow past a day
        {1, 1, 86400},   // the lower arrow below a second
        {5, -1, 6}, {5, 1, 4}, {0, 0, 86400}, {100, -86400, 1}, {100, 200, 86400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpinAlarmPeriod(c.period, c.step), c.result) << c.period << " " << c.step;
}

TEST(AlarmSettingsRules, OnlyWholeNumbersFromOneToADayAreTaken)
{
    // Spaces around the number are fine; a minus sign, a fraction or trailing letters are not. The
    // eleven-digit case does not fit 32 bits and must be refused, not wrapped into range.
    struct {
        const char* text;
        bool ok;
        int32_t period;
    } cases[] = {
        {"1", true, 1}, {"86400", true, 86400}, {" 30 ", true, 30}, {"0", false, 0}, {"86401", false, 0},
        {"-5", false, 0}, {"", false, 0}, {"abc", false, 0}, {"12x", false, 0}, {"99999999999", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        int32_t n = 0;
        EXPECT_EQ(ParseAlarmPeriod(c.text, n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.period) << c.text;
        }
    }
    int32_t n = 0;
    EXPECT_FALSE(ParseAlarmPeriod(nullptr, n));
}

// The list stores bare pointers: Add allocates each condition and TearDown deletes it. A settings
// object made on the list in a test body is gone by then.
class AlarmSettingsTest : public AlarmTest {
protected:
    CAlarmCondition* Add(const char* sound)
    {
        auto* p = new CAlarmCondition;
        p->SetSoundFile(sound);
        conditions.Add(p);
        return p;
    }
    void TearDown() override
    {
        for (INT_PTR i = 0; i < conditions.GetSize(); ++i)
            delete static_cast<CAlarmCondition*>(conditions.GetAt(i));
        AlarmTest::TearDown();
    }
    CPtrArray conditions;
};

TEST_F(AlarmSettingsTest, FromTheManagerOneOrEveryCondition)
{
    CAlarmCondition* a = Add("a.wav");
    CAlarmCondition* b = Add("b.wav");
    CAlarmSettingsCore one(&conditions, 1, ALARM_KEEP_HITS);
    ASSERT_TRUE(one.LoadValues());
    EXPECT_TRUE(one.m_bSeveral);
    EXPECT_FALSE(one.m_bShareSound);
    EXPECT_TRUE(one.m_bKeepHits);
    // The unary plus yields a temporary, so the macro takes no reference to the member.
    EXPECT_EQ(+one.m_nPeriod, kAlarmPeriodInitial);
    EXPECT_EQ(one.m_strSoundFile, "b.wav");
    // The last argument is TRUE, yet only b changes and m_bKeepHits ends FALSE: sharing and
    // keeping are read from the two before it. The period is module-wide, hence read back through
    // GetAlarmPeriod.
    EXPECT_TRUE(one.Apply("c:\\s\\new.wav", "60", FALSE, FALSE, TRUE));
    EXPECT_EQ(GetAlarmPeriod(), 60);
    EXPECT_EQ(b->GetSoundFile(), "c:\\s\\new.wav") << "a browsed file keeps its full path";
    EXPECT_EQ(a->GetSoundFile(), "a.wav");
    EXPECT_FALSE(one.m_bKeepHits);

    CAlarmSettingsCore all(&conditions, 0, ALARM_SHARE_SOUND);
    ASSERT_TRUE(all.LoadValues());
    EXPECT_TRUE(all.m_bShareSound);
    EXPECT_TRUE(all.Apply("one.wav", "7", TRUE, TRUE, TRUE));
    EXPECT_EQ(a->GetSoundFile(), "one.wav");
    EXPECT_EQ(b->GetSoundFile(), "one.wav");
    EXPECT_EQ(GetAlarmPeriod(), 7);

    // A period no run can use is refused and changes nothing.
    CAlarmSettingsCore bad(&conditions, 0, 0);
    // Condition a would receive x.wav if the sound were stored before the period text was checked.
    ASSERT_TRUE(bad.LoadValues());
    for (const char* text : {"0", "86401", "abc", ""})
        EXPECT_FALSE(bad.Apply("x.wav", text, TRUE, TRUE, TRUE)) << text;
    EXPECT_EQ(a->GetSoundFile(), "one.wav");
    EXPECT_EQ(GetAlarmPeriod(), 7);

    // An index outside the list: empty edits, and OK changes nothing.
    CAlarmSettingsCore outside(&conditions, 2, 0);
    EXPECT_FALSE(outside.LoadValues());
    EXPECT_FALSE(outside.m_bSeveral);
    // With two conditions, 2 is one past the end. Apply still returns TRUE, and the empty period
    // that was refused above for index 0 does not matter here.
    EXPECT_TRUE(outside.Apply("", "", FALSE, FALSE, FALSE));
    EXPECT_EQ(GetAlarmPeriod(), 7);
    EXPECT_EQ(a->GetSoundFile(), "one.wav");
}

TEST_F(AlarmSettingsTest, FromTheEditorTheRecordAlone)
{
    CAlarmCondition record;
    record.SetSoundFile("r.wav");
    CAlarmSettingsCore dlg(&record, -1, 0);
    ASSERT_TRUE(dlg.LoadValues());
    EXPECT_FALSE(dlg.m_bSeveral) << "the two boxes are disabled";
    EXPECT_EQ(dlg.m_strSoundFile, "r.wav");
    // Spin moves the dialog's own value from 5 to 4. Apply then takes the period from its text, so
    // 120 is stored, not 4.
    dlg.Spin(1);
    EXPECT_EQ(+dlg.m_nPeriod, 4);
    EXPECT_TRUE(dlg.Apply("s.wav", "120", FALSE, FALSE, FALSE));
    EXPECT_EQ(record.GetSoundFile(), "s.wav");
    EXPECT_EQ(GetAlarmPeriod(), 120);
}

// ---- analysis ----

class AlarmAnalysisTest : public AlarmTest {
protected:
    // The position in hits is the number the filter reports, so the order of Add calls matters.
    // Codes longer than 6 bytes are cut; the market is not set here.
    CAlarmHit* Add(const char* code, const char* name, int32_t time, std::vector<double> values = {},
                   const char* description = "")
    {
        auto* p = new CAlarmHit;
        std::memcpy(p->m_stock.code, code, std::min<size_t>(6, std::strlen(code)));
        p->m_strConditionName = name;
        p->m_nTime = time;
        for (double v : values)
            p->m_values.Add(v);
        p->m_strDescription = description;
        hits.Add(p);
        return p;
    }
    void TearDown() override
    {
        for (INT_PTR i = 0; i < hits.GetSize(); ++i)
            delete static_cast<CAlarmHit*>(hits.GetAt(i));
        AlarmTest::TearDown();
    }
    // Reduces the rows to hit positions, in the order the filter returns them. A bound of -1
    // leaves that side open.
    std::vector<int> Listed(const char* cond, const char* stock, int32_t begin = -1, int32_t end = -1) const
    {
        std::vector<int> v;
        for (const AlarmAnalysisRow& r : FilterAlarmHits(&hits, cond, stock, begin, end))
            v.push_back(r.nHit);
        return v;
    }
    CPtrArray hits;
};

TEST_F(AlarmAnalysisTest, FiltersByConditionStockAndDays)
{
    EXPECT_TRUE(FilterAlarmHits(nullptr, kAllConditionsText, kAllStocksText, -1, -1).empty());
    Add("600000", "MA5", MakeAlarmHitTime(1, 5, 9, 30));
    Add("000001", "MA", MakeAlarmHitTime(1, 6, 14, 0));
    Add("600000", "ma", MakeAlarmHitTime(12, 31, 23, 59));
    Add("AB0001", "KDJ", MakeAlarmHitTime(1, 6, 23, 59));
    using V = std::vector<int>;
    EXPECT_EQ(Listed("所有条件", "所有股票"), (V{0, 1, 2, 3}));
    EXPECT_EQ(Listed("MA", "所有股票"), (V{1, 2})) << "whole names, ignoring case";
    EXPECT_EQ(Listed("所有条件", "600000"), (V{0, 2}));
    EXPECT_EQ(Listed("所有条件", "ab0001"), (V{3}));
    EXPECT_EQ(Listed("MA", "600000"), (V{2}));
    // Days without years: a January range never lists December's hits.
    EXPECT_EQ(Listed("所有条件", "所有股票", AlarmRangeBegin(1, 6), AlarmRangeEnd(1, 6)), (V{1, 3}));
    // The range covers 01-01 00:00 to 01-31 23:59, so the hit of 12-31 at position 2 stays out.
    EXPECT_EQ(Listed("所有条件", "所有股票", AlarmRangeBegin(1, 1), AlarmRangeEnd(1, 31)), (V{0, 1, 3}));
    EXPECT_EQ(Listed("所有条件", "所有股票", AlarmRangeBegin(12, 1), -1), (V{2}));
}

TEST_F(AlarmAnalysisTest, CellsOfAListedHit)
{
    Add("600000", "A", MakeAlarmHitTime(3, 7, 9, 5), {10.0, 11.255}, "line 1\r\nline 2");
    Add("600001", "A", 0, {1, 2, 3, 4});
    // The last character takes two bytes in code page 936, making 1024. A cut at 1023 would leave
    // its first byte alone, so 1022 remain.
    Add("600002", "A", 0, {}, std::string(1022, 'x').append("浦").c_str());
    const auto rows = FilterAlarmHits(&hits, kAllConditionsText, kAllStocksText, -1, -1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells[0], "600000");
    EXPECT_EQ(rows[0].cells[2], "03-07 09:05");
    EXPECT_EQ(rows[0].cells[3], "10.00");
    EXPECT_EQ(rows[0].cells[4], "11.26");
    EXPECT_EQ(rows[0].cells[5], "");
    EXPECT_EQ(rows[0].cells[6], "line 1 ;line 2") << "one cell, lines parted by ;";
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(rows[1].cells[i], "") << "four values: none shown";
    EXPECT_EQ(rows[2].cells[6].GetLength(), 1022) << "cut before the character that does not fit";
}

TEST_F(AlarmAnalysisTest, ChoicesHoldEachNameOnce)
{
    AlarmFilterChoices none = CollectAlarmFilterChoices(&hits);
    EXPECT_EQ(none.conditions, (std::vector<CString>{"所有条件"}));
    EXPECT_EQ(none.stocks, (std::vector<CString>{"所有股票"}));
    Add("600000", "MA5", 0);
    Add("600000", "MA", 0);
    Add("000001", "ma", 0);
    // 00000 is contained in 600000, and MA in MA5, so a substring search for duplicates would lose
    // them. Whole entries are compared: ma counts as MA and is dropped, the first spelling
    // staying.
    Add("00000", "MA5", 0);
    const AlarmFilterChoices c = CollectAlarmFilterChoices(&hits);
    EXPECT_EQ(c.conditions, (std::vector<CString>{"所有条件", "MA5", "MA"})) << "MA after MA5 is offered";
    EXPECT_EQ(c.stocks, (std::vector<CString>{"所有股票", "600000", "000001", "00000"}));
}

TEST(AlarmAnalysisDates, RefusedChoicesKeepTheStoredRange)
{
    // The end of 06-15 is 6152359, so a choice ending that same day still passes, while 06-16
    // gives 6162359 and is refused.
    const int32_t today = AlarmRangeEnd(6, 15);
    int32_t begin = -1, end = -1;
    // The first reading is stored whatever it is.
    EXPECT_TRUE(AcceptAlarmBeginChoice(begin, end, AlarmRangeBegin(6, 1), AlarmRangeEnd(6, 15)));
    EXPECT_EQ(begin, AlarmRangeBegin(6, 1));
    // The first reading, with begin and end still -1, stores both sides although it is the begin
    // that was chosen.
    EXPECT_EQ(end, AlarmRangeEnd(6, 15));
    // December to January: the end falls before the begin.
    EXPECT_FALSE(AcceptAlarmBeginChoice(begin, end, AlarmRangeBegin(12, 20), AlarmRangeEnd(1, 10)));
    // 12-20 is 12200000 and the end of 01-10 is 1102359; without a year the begin is larger, so
    // the stored one stays.
    EXPECT_EQ(begin, AlarmRangeBegin(6, 1));
    EXPECT_FALSE(AcceptAlarmEndChoice(begin, end, AlarmRangeBegin(6, 1), AlarmRangeEnd(6, 16), today))
        << "after today";
    EXPECT_EQ(end, AlarmRangeEnd(6, 15));
    EXPECT_TRUE(AcceptAlarmEndChoice(begin, end, AlarmRangeBegin(6, 1), AlarmRangeEnd(6, 3), today));
    EXPECT_EQ(end, AlarmRangeEnd(6, 3));
    EXPECT_TRUE(AcceptAlarmBeginChoice(begin, end, AlarmRangeBegin(2, 1), AlarmRangeEnd(6, 3)));
    EXPECT_EQ(begin, AlarmRangeBegin(2, 1));
    // Month times 1000000, day times 10000, then hour and minute: 3000000 + 70000 + 0, and
    // 12000000 + 310000 + 2359. Plain integer comparison thus orders by month, day and time.
    EXPECT_EQ(AlarmRangeBegin(3, 7), 3070000);
    EXPECT_EQ(AlarmRangeEnd(12, 31), 12312359);
}

TEST_F(AlarmAnalysisTest, ExportLinesForZeroToFourValues)
{
    EXPECT_EQ(AlarmExportHeader(),
              "股票代码\t预警名称\t预警时间(月-日 时:分)\t五日平均\t十日平均\t二十日平均\t预警描述\r\n");
    const int32_t t = MakeAlarmHitTime(3, 7, 9, 5);
    // Two tabs precede each value and the description, and they are written even when the value is
    // absent, so the description keeps its place: with no values, eight tabs follow the time. Four
    // values print like none. The line break inside the description is kept, unlike in the list's
    // cell.
    struct {
        std::vector<double> values;
        const char* line;
    } cases[] = {
        {{}, "600000\t\tMA\t03-07 09:05\t\t\t\t\t\t\t\td\r\ne\r\n"},
        {{1}, "600000\t\tMA\t03-07 09:05\t\t1.00\t\t\t\t\t\td\r\ne\r\n"},
        {{1, 2.5}, "600000\t\tMA\t03-07 09:05\t\t1.00\t\t2.50\t\t\t\td\r\ne\r\n"},
        {{1, 2, 3.333}, "600000\t\tMA\t03-07 09:05\t\t1.00\t\t2.00\t\t3.33\t\td\r\ne\r\n"},
        {{1, 2, 3, 4}, "600000\t\tMA\t03-07 09:05\t\t\t\t\t\t\t\td\r\ne\r\n"},
    };
    for (const auto& c : cases) {
        const CAlarmHit* p = Add("600000", "MA", t, c.values, "d\r\ne");
        EXPECT_EQ(AlarmExportLine(*p), c.line) << c.values.size() << " values";
    }
}

// ---- add stock and the editor ----

TEST_F(AlarmTest, AddStockListsConditionsWithoutABlock)
{
    CPtrArray conditions;
    // These live on the stack and the array just points at them, so nothing here deletes them.
    CAlarmCondition line, block, masked;
    line.m_strName = "MA";
    line.SetLineCondition(MakeLine("MACD", 1, 6, "DIF", 0, "1"));
    line.m_stocks.Add(host.AddStock(0x1101, "600000", "A"));
    block.m_strName = "blk";
    block.m_strBlockName = "沪深300";
    masked.m_strName = "off";
    // Assigning replaces whatever flags the constructor set, leaving the in-run bit alone. This
    // row gets image 1 where the first gets 0.
    masked.m_nFlags = ALARM_IN_RUN;
    conditions.Add(&line);
    conditions.Add(&block);
    conditions.Add(&masked);
    SetAlarmRunning(TRUE);
    const std::vector<AddStockRow> rows = ListAddStockConditions(conditions);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].nCondition, 0);
    EXPECT_EQ(rows[0].nImage, 0);
    EXPECT_EQ(rows[0].cells[0], "MA");
    EXPECT_EQ(rows[0].cells[1], "MACD");
    EXPECT_EQ(rows[0].cells[2], "1支股票");
    EXPECT_EQ(rows[0].cells[3], "预警中...");
    // Position in the array, not in the rows: blk at 1 names a block and is left out, so row 1 is
    // condition 2.
    EXPECT_EQ(rows[1].nCondition, 2);
    EXPECT_EQ(rows[1].nImage, 1);
    EXPECT_EQ(rows[1].cells[1], "不可知的类型");
    EXPECT_EQ(rows[1].cells[3], "预警中...") << "in the run while running";
}

TEST_F(AlarmTest, AddStockTextsNameTheStockByItsNameAndCode)
{
    CStockInfo* s = host.AddStock(0x1101, "600000", "浦发银行");
    EXPECT_EQ(AddStockCaption(*s), "将股票浦发银行(600000)加入预警");
    EXPECT_EQ(AlreadyHoldsStockMessage(*s, false), "所选择的预警已包含股票600000,请重新选择预警!");
    EXPECT_EQ(AlreadyHoldsStockMessage(*s, true), "所选择的预警已包含股票600000,请重新选择预警（没有改变预警状态）！");
    CStockInfo full;
    std::memcpy(full.key.code, "123456", 6);
    // Fills the whole name field, so a reader that looked for a terminator would run past it. The
    // length must come from the field.
    std::memset(full.name, 'N', sizeof full.name);
    EXPECT_EQ(HostStockName(full), CString(std::string(16, 'N').c_str())) << "no zero byte: 16 bytes";
    EXPECT_EQ(HostStockCode(full), "123456");
}

TEST_F(AlarmTest, EditorStocksByMarketAndCode)
{
    CStockInfo* sh = host.AddStock(0x1101, "000001", "上证指数");
    CStockInfo* sz = host.AddStock(0x1201, "000001", "平安银行");
    // One byte for a, then two per character: 1 + 3 * 2 = 7 bytes fit, and a fourth character
    // would end at 9, past the 8 of the cell.
    CStockInfo* longName = host.AddStock(0x1201, "000002", "a万科企业股份");
    CPtrArray list;
    list.Add(sh);
    EXPECT_TRUE(EditorListHoldsStock(list, *sh));
    EXPECT_FALSE(EditorListHoldsStock(list, *sz)) << "the same code in another market is another stock";
    EXPECT_EQ(EditorAlreadyListedMessage(*sh), "已包含股票000001.");
    EXPECT_EQ(EditorStockNameCell(*sh), "上证指数");
    EXPECT_EQ(EditorStockNameCell(*longName), "a万科企") << "8 bytes, not half a character";

    // The options replace the low four bits and the rest of the old flags survive: 0xC04E keeps
    // 0xC040, then the first and third options add 5. The second and fourth make 0xA.
    EXPECT_EQ(ComposeAlarmFlags(0xC04E, TRUE, FALSE, TRUE, FALSE), 0xC045);
    EXPECT_EQ(ComposeAlarmFlags(0x0000, FALSE, TRUE, FALSE, TRUE), 0x000A);
    // A name is required, and besides it at least one stock or a block name.
    EXPECT_FALSE(AlarmEditorCanAccept("", 1, ""));
    EXPECT_FALSE(AlarmEditorCanAccept("a", 0, ""));
    EXPECT_TRUE(AlarmEditorCanAccept("a", 0, "板块"));
    EXPECT_TRUE(AlarmEditorCanAccept("a", 1, ""));
}

}  // namespace
