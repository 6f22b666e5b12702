// "Union.exp": bytes of empty, null and every kind of slot, round trips,
// other versions, counts that cannot be, files cut short, a target that
// cannot be replaced and a target that is not such a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screening/UnionCondition.h"
#include "tests/screening/ScreeningTestSupport.h"

namespace {

using namespace screening_test;

const std::string kTitle = Str("组合条件");

class UnionFileTest : public alarm_test::AlarmTest {
protected:
    // The list holds raw pointers, so the conditions still in it are freed here, before the base
    // fixture takes down its own state.
    void TearDown() override
    {
        DeleteUnionList(list);
        alarm_test::AlarmTest::TearDown();
    }
    std::string File() const { return SettingFile(kUnionFileName); }
    std::string Header(int32_t n) const { return I32(n) + I32(100001001) + kTitle; }
    int Save() { CUnionListSlots slots(list); return SerializeUnionFile(0, "", slots); }
    int Load(CPtrArray& into) { CUnionListSlots slots(into); return SerializeUnionFile(1, nullptr, slots); }

    // A combined condition with two groups and a line of every kind.
    static CUnionCondition* Sample(const char* name)
    {
        // The caller owns the result; the tests put it in a list that DeleteUnionList frees.
        auto* u = new CUnionCondition;
        u->m_strName.Set(name);
        CConditionGroup* a = MakeGroup("下列条件同时成立", kGroupAllOf);
        a->Add(MakeLine("MACD", 1, 6, "DIF", kCompareCrossUp, "DEA"));
        a->Add(MakeLine("UP", 2, 7, "", 8, ""));
        a->Add(MakeLine("SYS", 4, 6, "", 9, ""));
        a->Add(MakeLine("K", 8, 1, "", 10, ""));
        u->Add(a);
        CConditionGroup* b = MakeGroup("向前2-5天之间,下列条件之一成立", kGroupAnyOf, 2, 5);
        CLineCondition* f = MakeLine("当前<基本面/行情>选股", 18, 6, "11151", kCompareBetween, "1");
        f->m_compare.m_strValue2.Set("2.5");
        b->Add(f);
        u->Add(b);
        return u;
    }
    static std::string SampleBytes(const std::string& name)
    {
        // These bytes must stay in step with Sample. The enum values are written as plain numbers,
        // such as 1 for kGroupAllOf and 4 for kCompareCrossUp, so a changed constant shows up as a
        // changed file. The two day numbers come before the all-or-any value.
        return UnionBytes(name, {GroupBytes("下列条件同时成立", 0, 0, 1,
                                            {LineBytes("MACD", 1, 6, "DIF", 4, "DEA", ""),
                                             LineBytes("UP", 2, 7, "", 8, "", ""), LineBytes("SYS", 4, 6, "", 9, "", ""),
                                             LineBytes("K", 8, 1, "", 10, "", "")}),
                                 GroupBytes("向前2-5天之间,下列条件之一成立", 2, 5, 0,
                                            {LineBytes("当前<基本面/行情>选股", 18, 6, "11151", 3, "1", "2.5")})});
    }

    CPtrArray list;
};

TEST_F(UnionFileTest, EmptyListIsTheHeaderAlone)
{
    ASSERT_EQ(Save(), 1);
    EXPECT_EQ(ReadAll(File()), Header(0));
    // Four bytes of count, four of version and nine of title: one length byte and four characters
    // of two bytes.
    EXPECT_EQ(ReadAll(File()).size(), 17u);
    EXPECT_FALSE(std::filesystem::exists(File() + ".tmp"));
    CPtrArray back;
    EXPECT_EQ(Load(back), 1);
    EXPECT_EQ(back.GetSize(), 0);
}

TEST_F(UnionFileTest, SlotsOfEveryKindAndTheirRoundTrip)
{
    list.Add(Sample("第一"));
    list.Add(nullptr);
    list.Add(Sample("B2"));
    ASSERT_EQ(Save(), 1);
    // The count includes the null slot. A byte of 1 stands before a record, and a 0 stands alone
    // for an empty slot.
    const std::string expected = Header(3) + U8(1) + SampleBytes("第一") + U8(0) + U8(1) + SampleBytes("B2");
    EXPECT_EQ(ReadAll(File()), expected);

    CPtrArray back;
    ASSERT_EQ(Load(back), 1);
    ASSERT_EQ(back.GetSize(), 2);  // the empty slot is skipped
    // Frees and empties the list before it takes over the loaded pointers. From the Append on,
    // list owns them, so back must not be deleted as well.
    DeleteUnionList(list);
    list.Append(back);
    ASSERT_EQ(Save(), 1);
    EXPECT_EQ(ReadAll(File()), Header(2) + U8(1) + SampleBytes("第一") + U8(1) + SampleBytes("B2"));
}

TEST_F(UnionFileTest, LoadingAppendsToWhatTheListHolds)
{
    WriteSetting(kUnionFileName, Header(1) + U8(1) + SampleBytes("X"));
    CPtrArray into;
    into.Add(Sample("kept"));
    ASSERT_EQ(Load(into), 1);
    ASSERT_EQ(into.GetSize(), 2);
    EXPECT_EQ(static_cast<CUnionCondition*>(into.GetAt(0))->m_strName.Get(), "kept");
    EXPECT_EQ(static_cast<CUnionCondition*>(into.GetAt(1))->m_strName.Get(), "X");
    DeleteUnionList(into);
}

TEST_F(UnionFileTest, FilesThatDoNotLoad)
{
    const std::string one = U8(1) + SampleBytes("A");
    // The version must match, while another title is read past. A negative count loads as an empty
    // list with success, but a count the bytes cannot hold fails before a record is read. With a
    // count one too high the result is 0, yet the complete record stays in the list, so a caller
    // may get records from a failed load.
    const struct {
        const char* what;
        std::string bytes;
        int result;
        INT_PTR loaded;
    } cases[] = {
        {"other version", I32(1) + I32(100001002) + kTitle + one, 0, 0},
        {"other title", I32(1) + I32(100001001) + Str("HowAreYou!") + one, 1, 1},
        {"negative count", I32(-3) + I32(100001001) + kTitle + one, 1, 0},
        {"count beyond the bytes", I32(0x7FFFFFFF) + I32(100001001) + kTitle + one, 0, 0},
        {"count one too many", Header(2) + one, 0, 1},
        {"header cut", I32(1) + I32(100001001), 0, 0},
        {"empty file", "", 0, 0},
        {"huge group count", Header(1) + U8(1) + Str("A") + I32(0x10000000), 0, 0},
    };
    for (const auto& c : cases) {
        WriteSetting(kUnionFileName, c.bytes);
        CPtrArray into;
        EXPECT_EQ(Load(into), c.result) << c.what;
        EXPECT_EQ(into.GetSize(), c.loaded) << c.what;
        DeleteUnionList(into);
    }
    std::filesystem::remove(File());
    CPtrArray into;
    EXPECT_EQ(Load(into), 0);
}

TEST_F(UnionFileTest, EveryCutOfATwoRecordFileKeepsTheWholeRecordsOnly)
{
    const std::string first = U8(1) + SampleBytes("A");
    const std::string whole = Header(2) + first + U8(1) + SampleBytes("B");
    // Starts at 17, the length of the complete header, and stops one byte short of the whole file.
    // The load fails at each length; the first record is kept from 17 + first.size() on, and a
    // partly read record is not added.
    for (size_t n = 17; n < whole.size(); ++n) {
        WriteSetting(kUnionFileName, whole.substr(0, n));
        CPtrArray into;
        EXPECT_EQ(Load(into), 0) << n;
        EXPECT_EQ(into.GetSize(), n >= 17 + first.size() ? 1 : 0) << n;
        DeleteUnionList(into);
    }
}

TEST_F(UnionFileTest, ATargetThatCannotBeReplacedStaysAsItWas)
{
    list.Add(Sample("old"));
    ASSERT_EQ(Save(), 1);
    const std::string before = ReadAll(File());
    // The temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directory(File() + ".tmp");
    DeleteUnionList(list);
    list.Add(Sample("new"));
    // The new content goes to the temporary file first, so a failure there leaves the old file
    // untouched, makes no ".bad" copy and is logged.
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(ReadAll(File()), before);
    EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
    EXPECT_NE(ReadAll(SettingFile("runlog.dat")).find("Union.exp"), std::string::npos);
}

TEST_F(UnionFileTest, ATargetThatIsNotThisFileIsKeptAsBad)
{
    const std::string foreign = "not a combined-condition file";
    WriteSetting(kUnionFileName, foreign);
    list.Add(Sample("A"));
    // The save succeeds over foreign content, but the old bytes are first put aside under ".bad",
    // so that a file of another kind is not lost.
    ASSERT_EQ(Save(), 1);
    EXPECT_EQ(ReadAll(File() + ".bad"), foreign);
    EXPECT_EQ(ReadAll(File()), Header(1) + U8(1) + SampleBytes("A"));
    // A good target is replaced without a copy.
    std::filesystem::remove(File() + ".bad");
    ASSERT_EQ(Save(), 1);
    EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
}

}  // namespace
