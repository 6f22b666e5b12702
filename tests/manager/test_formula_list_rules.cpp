// The completion list's fill and choice text and the function picker's rows
// over small function maps and the module's own expression map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/FunExpresion.h"
#include "manager/FormulaListRules.h"
#include "tests/manager/ManagerTestSupport.h"

namespace {

// Key and name are separate so that a test can let them differ and see which one a list shows. The
// id is unsigned here; values from 0x8000 up are negative when read as 16-bit signed.
struct FunctionSpec {
    const char* key;   // the map key
    const char* name;  // the descriptor's own name
    uint16_t id;
    int category;
    const char* usage;  // null: none
};

// A function map of its own, owning its descriptors.
class FunctionMap {
public:
    explicit FunctionMap(const std::vector<FunctionSpec>& specs)
    {
        for (const FunctionSpec& s : specs) {
            auto* pFunc = new CFunExpresion(s.id, s.name, 1, nullptr);
            pFunc->m_nCategory = s.category;
            // A present usage text is never looked up in the help file.
            pFunc->m_pUsage = new CString(s.usage ? s.usage : "");
            m_map.SetAt(s.key, pFunc);
        }
    }
    // The descriptors are freed here, so entries and rows that point to them must not outlive this
    // object. The map itself is a member and is passed with FALSE.
    ~FunctionMap() { CExprNameMap::RemoveAll(&m_map, FALSE); }
    CExprNameMap* Map() { return &m_map; }
    // Returns the stored descriptor, or null for an unknown key, so that a test can compare
    // pointers and not just texts.
    CValue* Value(const char* key)
    {
        CObject* p = nullptr;
        return m_map.Lookup(key, p) ? static_cast<CValue*>(p) : nullptr;
    }

private:
    CExprNameMap m_map;
};

// Covers the distinctions the tests need: usage text or none, a Chinese name, category 0, and the
// id 0xFFFF, which the completion list shows but the function picker leaves out.
const std::vector<FunctionSpec> kFunctions = {
    {"MA", "MA", 294, 7, "简单移动平均"},
    {"EMA", "EMA", 295, 7, ""},
    {"MAX", "MAX", 278, 6, "较大值"},
    {"CLOSE", "CLOSE", 203, 1, ""},
    {"HIDDEN", "HIDDEN", 0xFFFF, 7, ""},
    {"收盘价", "收盘价", 204, 1, ""},
    {"PI", "PI", 400, 0, ""},
};

// Sorting removes the map's order, which is not fixed, so results can be compared with a plain
// list.
std::vector<std::string> Texts(const std::vector<FormulaListEntry>& entries)
{
    std::vector<std::string> out;
    for (const FormulaListEntry& e : entries)
        out.emplace_back(e.text.GetString());
    std::sort(out.begin(), out.end());
    return out;
}

class FormulaListRules : public ManagerTest {};

TEST_F(FormulaListRules, AWordListsTheFunctionsHoldingItWithTheirValues)
{
    FunctionMap funcs(kFunctions);
    const struct {
        const char* word;
        std::vector<std::string> texts;
    } kCases[] = {
        {"ma", {"EMA", "MA", "MAX"}},
        {"MA", {"EMA", "MA", "MAX"}},
        {"clo", {"CLOSE"}},
        {"收盘", {"收盘价"}},
        {"xyz", {}},
    };
    for (const auto& c : kCases) {
        // The word may stand anywhere in the name and in either case: "ma" finds EMA, MA and MAX.
        // These entries carry no usage text, even for MA, which has one, and each points to its
        // descriptor.
        const std::vector<FormulaListEntry> entries = CompletionEntries(c.word, 1, &Map(), funcs.Map());
        EXPECT_EQ(Texts(entries), c.texts) << c.word;
        for (const FormulaListEntry& e : entries)
            EXPECT_EQ(e.pValue, funcs.Value(e.text)) << c.word << " " << e.text.GetString();
    }
}

TEST_F(FormulaListRules, NoWordListsEveryFunctionWithItsUsageOnlyForFlagZero)
{
    FunctionMap funcs(kFunctions);
    // Without a word, flag 0 appends a dash and the usage where there is one, and the entries
    // carry no value pointer. With flag 1 the same empty word gives no entries at all.
    const std::vector<FormulaListEntry> all = CompletionEntries("", 0, &Map(), funcs.Map());
    EXPECT_EQ(Texts(all), (std::vector<std::string>{"CLOSE", "EMA", "HIDDEN", "MA-简单移动平均", "MAX-较大值", "PI",
                                                      "收盘价"}));
    for (const FormulaListEntry& e : all)
        EXPECT_EQ(e.pValue, nullptr) << e.text.GetString();
    EXPECT_TRUE(CompletionEntries("", 1, &Map(), funcs.Map()).empty());
    EXPECT_TRUE(CompletionEntries("", 0, &Map(), nullptr).empty());
    // With both maps null even a real word gives an empty list.
    EXPECT_TRUE(CompletionEntries("MA", 0, nullptr, nullptr).empty());
}

TEST_F(FormulaListRules, ANameAndAPointListTheIndicatorsLinesCompilingItFirst)
{
    FunctionMap funcs(kFunctions);
    CExpValue* pValue = AddFormula("MACD", 1);
    pValue->GetFormula()->SetSourceText("DIF: 1+2; DEA: DIF*2; MID:=DEA+1;");
    // Confirms the starting point: the line names exist only after compiling, so the lookup itself
    // has to do it.
    ASSERT_FALSE(pValue->GetFormula()->IsCompiled());
    // A condition formula of the same name is not an indicator.
    AddFormula("KDJ", 2)->GetFormula()->SetSourceText("K: 1;");
    // Text after the point does not narrow the list: "MACD.D" still offers MID. A second point, an
    // unknown name or no name at all gives nothing. MID is listed too, although it is assigned
    // with := and not with a colon alone.
    const struct {
        const char* word;
        std::vector<std::string> texts;
    } kCases[] = {
        {"macd.", {"DEA-绘图", "DIF-绘图", "MID-绘图"}},
        {"MACD.D", {"DEA-绘图", "DIF-绘图", "MID-绘图"}},
        {"X.MACD.", {}},
        {"KDJ.", {}},
        {"NONE.", {}},
        {".", {}},
    };
    for (const auto& c : kCases) {
        const std::vector<FormulaListEntry> entries = CompletionEntries(c.word, 1, &Map(), funcs.Map());
        EXPECT_EQ(Texts(entries), c.texts) << c.word;
        for (const FormulaListEntry& e : entries)
            EXPECT_EQ(e.pValue, nullptr);
    }
    // A formula that does not compile offers nothing.
    AddFormula("BAD", 1)->GetFormula()->SetSourceText("X: (;");
    EXPECT_TRUE(CompletionEntries("BAD.", 1, &Map(), funcs.Map()).empty());
}

TEST(FormulaListChoice, TheTextIsTrimmedAtTheLeftAndCutBeforeTheFirstInnerDash)
{
    // The choice text undoes what the list appended. A dash in first place belongs to the name, so
    // "-X" stays whole and "-X-Y" is cut at the second dash, giving "-X".
    const struct {
        const char* entry;
        const char* text;
    } kCases[] = {
        {"MA", "MA"},
        {"MA-简单移动平均", "MA"},
        {"  DIF-绘图", "DIF"},
        {"A-B-C", "A"},
        {"-X", "-X"},
        {"-X-Y", "-X"},
        {"收盘价-说明", "收盘价"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(std::string(CompletionChoiceText(c.entry).GetString()), c.text) << c.entry;
    EXPECT_EQ(CharCount936("收盘价"), 3);
    // Characters are counted, not bytes: three Chinese characters take six bytes in code page 936,
    // so this text has 10 bytes but counts 7.
    EXPECT_EQ(CharCount936("MA(收盘价)"), 7);
    EXPECT_EQ(CharCount936(""), 0);
}

TEST_F(FormulaListRules, APrototypesCaretCountsCharactersAndStaysInsideTheText)
{
    // No help file: the prototypes are built from the argument counts.
    const struct {
        const char* name;
        int16_t nArgs;
        const char* text;
        int nCaret;
    } kCases[] = {
        {"MA", 2, "MA( , )", 4},
        {"ABS", 1, "ABS(  )", 5},
        {"CLOSE", 0, "CLOSE", 5},
        {"收盘价", 0, "收盘价", 3},
        {"均线", 2, "均线( , )", 4},
    };
    for (const auto& c : kCases) {
        CFunExpresion func(300, c.name, c.nArgs, nullptr);
        CString text("old");
        EXPECT_EQ(PrototypeInsert(&func, text), c.nCaret) << c.name;
        EXPECT_EQ(std::string(text.GetString()), c.text) << c.name;
    }
    CString text("old");
    // A null function clears the old text and returns 0, so nothing stale can be inserted.
    EXPECT_EQ(PrototypeInsert(nullptr, text), 0);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(FunctionPicker, RowsOfACategoryLeaveOutNegativeIdsAndCarryTheCategoryImage)
{
    // Read as signed 16-bit numbers, 0xFFFF is -1 and 0x8001 is -32767, so HIDDEN and NEG must not
    // appear in any category.
    FunctionMap funcs({
        {"MA", "MA", 294, 7, "简单移动平均"},
        {"EMA", "EMA", 295, 7, ""},
        {"CLOSE", "CLOSE", 203, 1, ""},
        {"HIDDEN", "HIDDEN", 0xFFFF, 7, ""},
        {"NEG", "NEG", 0x8001, 1, ""},
        // Listed under its key, with the descriptor's own name before a usage.
        {"ALIAS", "OWNNAME", 210, 1, "用法"},
        {"PI", "PI", 400, 0, ""},
    });
    // Category 0 stands for all functions, and PI, whose own category is 0, shows up only there.
    // Category 11 is valid but has no functions here, so the call succeeds with no rows.
    const struct {
        int category;
        std::vector<std::string> texts;
    } kCases[] = {
        {0, {"CLOSE", "EMA", "MA-简单移动平均", "OWNNAME-用法", "PI"}},
        {7, {"EMA", "MA-简单移动平均"}},
        {1, {"CLOSE", "OWNNAME-用法"}},
        {11, {}},
    };
    for (const auto& c : kCases) {
        // Starts with one leftover row, which a successful call has to remove.
        std::vector<FunctionPickerRow> rows(1);
        ASSERT_TRUE(FunctionPickerRows(funcs.Map(), c.category, rows));
        std::vector<std::string> texts;
        for (const FunctionPickerRow& r : rows) {
            texts.emplace_back(r.text.GetString());
            // The image is that of the category asked for: under 0, MA gets image 0 and not its
            // own 7.
            EXPECT_EQ(r.nImage, c.category);
            ASSERT_NE(r.pFunction, nullptr);
            EXPECT_TRUE(c.category == 0 || r.pFunction->GetCategory() == c.category);
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, c.texts) << c.category;
    }
    // Outside the categories, or without a map, the rows stay.
    for (int category : {-1, 12, 100}) {
        std::vector<FunctionPickerRow> rows(2);
        EXPECT_FALSE(FunctionPickerRows(funcs.Map(), category, rows));
        EXPECT_EQ(rows.size(), 2u);
    }
    std::vector<FunctionPickerRow> rows(2);
    EXPECT_FALSE(FunctionPickerRows(nullptr, 0, rows));
    EXPECT_EQ(rows.size(), 2u);
}

}  // namespace
