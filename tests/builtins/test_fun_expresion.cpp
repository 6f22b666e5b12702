// The built-in function descriptor: categories, help, usage and prototype
// texts from the help file, the editor's prototype, the search, and Calc.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BuiltinTestSupport.h"
#include "formula/Allocators.h"
#include "formula/CalcContext.h"
#include "formula/FunExpresion.h"
#include "formula/SeriesValue.h"
#include "framework/core/Archive.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"
#include "tests/formula/CountingAllocator.h"
#include "tests/shell_base/ModuleFolderFixture.h"

using builtintest::HelpFile;

namespace {

// A help file in code page 936 (the literals become its bytes).
const std::string kHelp =
    "[MA]\r\n"
    "MA0=简单移动平均\r\n"
    "MA=均线\r\n"
    "MA1=MA(X,N)\r\n"
    "\r\n"
    "[收盘价]\r\n"
    "收盘价0 = 当日收盘价 \r\n"
    "收盘价 =\"收盘\"\r\n"
    "[abs]\r\n"
    "ABS0=绝对值\r\n"
    // The section name ends in a character whose trail byte is ']'.
    "[X\x81\x5D]\r\n"
    "X\x81\x5D" "0=trail\r\n"
    // Names whose last characters differ only in a trail byte's letter case.
    "[K\xB0\x61]\r\n"
    "K\xB0\x61=lower\r\n"
    "K\xB0\x41=wrong\r\n"
    "[K\xB0\x41]\r\n"
    "K\xB0\x41" "0=upper\r\n";

// Each range is probed at its first and last id, and ids just outside some of them (101, 222, 423)
// must give category 0. The categories do not rise with the ids: 102 to 200 is 12, 358 to 391 is
// 13 and 394 to 422 is 11. 65535 is the largest value the id type can hold.
TEST(FunExpresionCategory, FollowsTheIdRanges)
{
    const struct {
        uint16_t id;
        int32_t category;
    } kCases[] = {
        {203, 1},  {221, 1},  {222, 0},  {224, 2},  {232, 2},  {235, 3},   {253, 3},  {256, 4},
        {264, 4},  {267, 5},  {275, 5},  {278, 6},  {291, 6},  {294, 7},   {302, 7},  {305, 8},
        {313, 8},  {316, 9},  {324, 9},  {327, 10}, {355, 10}, {102, 12},  {200, 12}, {101, 0},
        {358, 13}, {391, 13}, {394, 11}, {422, 11}, {423, 0},  {65535, 0}, {0, 0},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CFunExpresion::CategoryOfId(c.id), c.category) << c.id;
        // The constructor must derive the same category from the id as the static function does,
        // so both paths are checked with every row.
        CFunExpresion f(c.id, "F", 0, nullptr);
        EXPECT_EQ(f.GetCategory(), c.category) << c.id;
    }
}

TEST(FunExpresion, DynamicCreationGivesAnEmptyDescriptor)
{
    // The smart pointer owns the object through its base class; f below only borrows it and is
    // null if the runtime class created some other type.
    std::unique_ptr<CObject> p(RUNTIME_CLASS(CFunExpresion)->CreateObject());
    CFunExpresion* f = DYNAMIC_DOWNCAST(CFunExpresion, p.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetId(), 0);
    EXPECT_EQ(f->GetCategory(), 0);
    EXPECT_STREQ(f->GetName(), "");
    // The getter gives an empty string while the member is still null, so code reading m_pName
    // directly has to handle null itself.
    EXPECT_TRUE(f->m_pName == nullptr);
    EXPECT_EQ(f->GetArgCount(), 0);
    EXPECT_EQ(f->GetImplementation(), nullptr);
    EXPECT_EQ(f->GetFlags(), kValueFunction);
    EXPECT_TRUE(f->m_pHelp == nullptr);
    EXPECT_TRUE(f->m_pUsage == nullptr);
    // The value interface is neutral.
    EXPECT_EQ(f->GetValue(nullptr), 0.0);
    EXPECT_EQ(f->GetConstValue(), 0.0);
    EXPECT_EQ(f->GetKey(), CString());
    // The data pointer is ignored, not stored. The made-up address would fault if anything
    // followed it.
    f->SetData(reinterpret_cast<void*>(0x1234));
    EXPECT_TRUE(f->m_pData == nullptr);
    EXPECT_EQ(f->SetName(nullptr), 0);
    EXPECT_TRUE(f->m_pName == nullptr);
    EXPECT_EQ(f->SetName("NEW"), 0);
    EXPECT_STREQ(f->GetName(), "NEW");
    // The argument may be the descriptor's own buffer, so the setter must not free the old name
    // before it has copied the new one.
    EXPECT_EQ(f->SetName(f->GetName()), 0) << "a name may replace itself";
    EXPECT_STREQ(f->GetName(), "NEW");
    EXPECT_EQ(f->SetArgCount(3), 0);
    EXPECT_EQ(f->GetArgCount(), 3);
}

// The slot of a virtual member function (1 + its byte offset in the
// pointer to member, in the ABI of both lanes).
template <class PMF>
int SlotOf(PMF pmf)
{
    // Only the first word of the pointer to member is copied; the rest is not needed for the slot.
    // With 8-byte pointers slot 14 is stored as 14 * 8 + 1 = 113, and (113 - 1) / 8 gives 14
    // again. A non-virtual function would store its address here and give a meaningless number.
    uintptr_t word = 0;
    std::memcpy(&word, &pmf, sizeof word);
    return static_cast<int>((word - 1) / sizeof(void*));
}

TEST(FunExpresion, OwnSlotsFollowTheValueSlots)
{
    // Slots count from 0. Adding, removing or moving a virtual function ahead of these, in the
    // class or its base, shifts the numbers and fails the test.
    EXPECT_EQ(SlotOf(&CFunExpresion::GetHelpText), 14);
    EXPECT_EQ(SlotOf(&CFunExpresion::FindText), 15);
    EXPECT_EQ(SlotOf(&CFunExpresion::GetConstValue), 16);
    EXPECT_EQ(SlotOf(&CFunExpresion::SetArgCount), 17);
    EXPECT_EQ(SlotOf(&CFunExpresion::SetName), 18);
    EXPECT_EQ(SlotOf(&CFunExpresion::LoadHelp), 19);
}

TEST(FunExpresion, SerialisesNothing)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        CFunExpresion f(246, "MA", 2, nullptr);
        f.Serialize(ar);
        // Closing flushes the archive's buffer into the file. Without it a length of 0 could just
        // mean that the bytes had not been written yet.
        ar.Close();
    }
    EXPECT_EQ(file.GetLength(), 0u);
}

using FunctionHelpFolderTest = ModuleFolderTest;

TEST_F(FunctionHelpFolderTest, TheDefaultHelpFileIsInTheSettingFolder)
{
    // Null selects the default path again, whatever file was set before.
    SetFunctionHelpFile(nullptr);
    const CString setting = GetDataPath(kDataSetting);
    EXPECT_EQ(GetFunctionHelpFile(), setting + "FunctionHelp.cfg");
    WriteAll(std::string(setting.GetString()) + "FunctionHelp.cfg", "[MA]\r\nMA=均线\r\n");
    CFunExpresion ma(246, "MA", 2, nullptr);
    EXPECT_EQ(ma.GetUsage(), CString("均线"));
}

TEST(FunExpresion, TextsComeFromTheHelpFile)
{
    HelpFile file(kHelp);
    CFunExpresion ma(246, "MA", 2, nullptr);
    // One section serves all three texts: the name followed by 0 is the help, the bare name the
    // usage, and the name followed by 1 the prototype.
    EXPECT_EQ(ma.GetHelpText(), CString("简单移动平均"));
    EXPECT_EQ(ma.GetUsage(), CString("均线"));
    EXPECT_EQ(ma.ReadPrototypeText(), CString("MA(X,N)"));

    // Blanks around keys and values go, and one pair of quotes.
    CFunExpresion close(210, "收盘价", 0, nullptr);
    EXPECT_EQ(close.GetHelpText(), CString("当日收盘价"));
    EXPECT_EQ(close.GetUsage(), CString("收盘"));
    EXPECT_EQ(close.ReadPrototypeText(), CString());

    // Sections and keys ignore the case of ASCII letters.
    CFunExpresion abs(267, "ABS", 1, nullptr);
    EXPECT_EQ(abs.GetHelpText(), CString("绝对值"));
    // The section has only ABS0, which must not be taken for ABS: a key matches as a whole, not by
    // its beginning.
    EXPECT_EQ(abs.GetUsage(), CString());

    // A trail byte is never a bracket nor a letter to fold.
    CFunExpresion trail(1, "X\x81\x5D", 0, nullptr);
    // Byte 0x5D is ']' in ASCII. A scan byte by byte would end the section name there and never
    // find this section.
    EXPECT_EQ(trail.GetHelpText(), CString("trail"));
    CFunExpresion lower(1, "K\xB0\x61", 0, nullptr);
    EXPECT_EQ(lower.GetUsage(), CString("lower"));
    EXPECT_EQ(lower.GetHelpText(), CString()) << "the other section is another section";
    CFunExpresion upper(1, "K\xB0\x41", 0, nullptr);
    // If the trail bytes 0x41 and 0x61 were folded together, this name would match the earlier
    // section and return "lower".
    EXPECT_EQ(upper.GetUsage(), CString());
    EXPECT_EQ(upper.GetHelpText(), CString("upper"));

    // No section, no name, no file: empty texts.
    CFunExpresion none(1, "NOSUCH", 1, nullptr);
    EXPECT_EQ(none.GetHelpText(), CString());
    EXPECT_EQ(none.GetUsage(), CString());
    CFunExpresion unnamed;
    EXPECT_EQ(unnamed.GetHelpText(), CString());
    SetFunctionHelpFile("/nonexistent/FunctionHelp.cfg");
    // A new descriptor is needed here, because ma already holds its help text and would return it
    // without reading the file.
    CFunExpresion ma2(246, "MA", 2, nullptr);
    EXPECT_EQ(ma2.GetHelpText(), CString());
}

TEST(FunExpresion, HelpIsLookedUpWhileEmptyUsageOnce)
{
    HelpFile file("[MA]\r\nMA0=\r\nMA=\r\n");
    CFunExpresion ma(246, "MA", 2, nullptr);
    EXPECT_EQ(ma.GetHelpText(), CString());
    EXPECT_EQ(ma.GetUsage(), CString());
    // A non-null pointer marks the usage as loaded, even when the text is empty, which is why the
    // rewritten file below does not change it.
    ASSERT_TRUE(ma.m_pUsage != nullptr) << "an empty usage is kept";

    file.Write("[MA]\r\nMA0=help\r\nMA=usage\r\nMA1=MA(A,B)\r\n");
    EXPECT_EQ(ma.GetHelpText(), CString("help")) << "an empty help text is looked up again";
    EXPECT_EQ(ma.GetUsage(), CString()) << "the usage was loaded once";
    EXPECT_EQ(ma.ReadPrototypeText(), CString("MA(A,B)"));

    file.Write("[MA]\r\nMA0=other\r\nMA=other\r\nMA1=P\r\n");
    EXPECT_EQ(ma.GetHelpText(), CString("help")) << "a help text once found is kept";
    EXPECT_EQ(ma.ReadPrototypeText(), CString("P")) << "the prototype is read every time";
    // The explicit loads read the file again and replace what is kept, so they are the way to
    // refresh a descriptor after the help file changes.
    ma.LoadUsage();
    EXPECT_EQ(ma.GetUsage(), CString("other"));
    ma.LoadHelp();
    EXPECT_EQ(ma.GetHelpText(), CString("other"));
}

TEST(FunExpresion, LongEntriesStopAt1023BytesOnACharacter)
{
    // 1022 ASCII bytes, then a double-byte character across bytes 1022-1023.
    const std::string longText = std::string(1022, 'a') + "均" + "tail";
    HelpFile file("[F]\r\nF0=" + longText + "\r\nF=" + std::string(2000, 'b') + "\r\n");
    CFunExpresion f(1, "F", 0, nullptr);
    // A plain cut at 1023 bytes would keep the lead byte of the double-byte character without its
    // trail byte. That half is dropped, leaving 1022, while the single-byte usage fills all 1023.
    EXPECT_EQ(f.GetHelpText(), CString(std::string(1022, 'a').c_str()));
    EXPECT_EQ(f.GetUsage().GetLength(), 1023);
}

TEST(FunExpresion, ProfileEntryReading)
{
    // Lines end in a bare line feed here, and one has no equals sign. The value of half is a
    // single quote mark, both first and last character, so stripping a pair needs at least two
    // characters.
    HelpFile file("[B]\n  key  =  \"quoted\"  \nbare\nq='x\nhalf=\"\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } kCases[] = {
        {"B", "KEY", "quoted"},
        {"B", "bare", ""},
        {"B", "q", "'x"},  // quotes go only in matching pairs
        {"B", "half", "\""},
        {"B", "k", ""},
        {"C", "k", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ReadProfileEntry(file.Path(), c.section, c.key), CString(c.value)) << c.section << "/" << c.key;
    EXPECT_EQ(ReadProfileEntry(nullptr, "B", "q"), CString());
    EXPECT_EQ(ReadProfileEntry("", "B", "q"), CString());
}

TEST(FunExpresion, PrototypeFromTheFileOrTheArgumentCount)
{
    HelpFile file("[MA]\r\nMA1=MA(X,N)\r\n");
    const struct {
        const char* name;
        int16_t args;
        const char* text;
        int caret;
    } kCases[] = {
        {"MA", 2, "MA(X,N)", 3},
        {"SMA", 3, "SMA( , , )", 5},
        {"RGB", 3, "RGB( , , )", 5},
        {"ABS", 1, "ABS(  )", 5},
        {"DRAWLINE", 5, "DRAWLINE( , , , , )", 10},
        {"CLOSE", 0, "CLOSE", 6},
        {"NEG", -1, "NEG", 4},
        {"", 2, "", 0},
    };
    // A text from the file puts the caret after the bracket: MA gives 2 + 1 = 3. A built one has a
    // blank after the bracket, so SMA gives 3 + 2 = 5, and three arguments make two commas. A
    // count of zero or less gives the bare name and its length plus one; an empty name gives 0.
    for (const auto& c : kCases) {
        CFunExpresion f(1, c.name, c.args, nullptr);
        // The old content shows that the text is replaced, not appended to, even when the result
        // is empty.
        CString text("junk");
        EXPECT_EQ(f.GetPrototype(&text), c.caret) << c.name;
        EXPECT_EQ(text, CString(c.text)) << c.name;
    }
}

TEST(FunExpresion, FindTextSearchesNameUsageAndHelp)
{
    HelpFile file("[MA]\r\nMA0=mean help\r\nMA=MEAN\r\n[EMA]\r\nEMA0=exp\r\n");
    CFunExpresion ma(246, "ma", 2, nullptr);  // a lower-case name is searched upper-cased
    CFunExpresion ema(241, "EMA", 2, nullptr);
    CString d("junk");
    // Bit 0x200 searches the name, 0x400 the usage and 0x800 the help. The search text is not
    // upper-cased, so "ma" finds nothing. A name hit adds name, usage and help joined by dashes,
    // leaving out an empty usage. A searched usage is added even without a hit, as "HELP" with
    // 0x400 shows. Searched help appears in upper case, but after an earlier hit it joins as
    // written: "MEANmean help".
    const struct {
        CFunExpresion* f;
        const char* text;
        int fields;
        int result;
        const char* description;
    } kCases[] = {
        {&ma, "MA", 0x200, 1, "MA-MEAN-mean help"},
        {&ma, "", 0x200, 1, "MA-MEAN-mean help"},
        {&ma, "ma", 0x200, 0, ""},
        {&ma, "X", 0x200, 0, ""},
        {&ma, "MEAN", 0x400, 1, "MEAN"},
        {&ma, "HELP", 0x800, 1, "MEAN HELP"},
        {&ma, "HELP", 0x400, 0, "MEAN"},
        {&ma, "MA", 0x600, 1, "MA-MEAN-mean helpMEAN"},   // the usage joins unsearched
        {&ma, "MEAN", 0xE00, 1, "MEANmean help"},          // the help joins unsearched too
        {&ema, "EMA", 0x200, 1, "EMA-exp"},
        {&ema, "EXP", 0xC00, 1, "EXP"},
        {&ema, "EMA", 0, 0, ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.f->FindText(CString(c.text), &d, c.fields), c.result) << c.text << " " << c.fields;
        EXPECT_EQ(d, CString(c.description)) << c.text << " " << c.fields;
    }
    // The description is optional; the result is the same without it.
    EXPECT_EQ(ma.FindText(CString("MA"), nullptr, 0x200), 1);
}

SeriesValue* WithAttachment(SeriesValue* r, CExpression*, ParamList*, CalcContext*, int* pError)
{
    // Even with null data this call allocates an attachment, which the test below counts.
    r->SetAttachment(nullptr, TRUE);
    r->value = 42.0;
    *pError = -7;
    return r;
}

SeriesValue* SeesFreshElement(SeriesValue* r, CExpression*, ParamList*, CalcContext*, int* pError)
{
    // The error starts at -1, so an implementation that reports nothing leaves that value.
    EXPECT_EQ(*pError, -1);
    EXPECT_EQ(r->attachment, nullptr);
    *pError = 3;
    return r;
}

class FunExpresionCalc : public CountingPairTest {};

TEST_F(FunExpresionCalc, PassesAFreshElementAndReleasesItsAttachment)
{
    CFunExpresion f(1, "F", 0, WithAttachment);
    double result = 0.0;
    // The return value is the error the implementation wrote, and its number comes back through
    // the last argument.
    EXPECT_EQ(f.Calc(nullptr, nullptr, nullptr, &result), -7);
    EXPECT_EQ(result, 42.0);
    EXPECT_EQ(Counts().allocs[kAllocKindAttachment], 1);

    CFunExpresion g(1, "G", 0, SeesFreshElement);
    EXPECT_EQ(g.Calc(nullptr, nullptr, nullptr, &result), 3);

    CFunExpresion none(1, "N", 0, nullptr);
    // With no implementation the call returns 0 and does not touch the result, so callers must set
    // it beforehand. The 5.0 makes that visible.
    result = 5.0;
    EXPECT_EQ(none.Calc(nullptr, nullptr, nullptr, &result), 0);
    EXPECT_EQ(result, 5.0);
}

}  // namespace
