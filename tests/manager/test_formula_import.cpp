// The import's reader: foreign files cut record by record within their
// bytes, the preview made of them, and files of either form loaded as the
// import preview loads them.
#include <filesystem>

#include "formula/ExprNameMap.h"
#include "manager/FormulaImport.h"
#include "tests/manager/ForeignFileBuilder.h"
#include "tests/manager/ManagerTestSupport.h"

namespace {

using foreign::File;
using foreign::Param;
using foreign::Record;

// Gives a record in which every text is filled, so that a shifted or lost text shows up in the
// checks. Kind 3 becomes an indicator, type 1 with key character '1'; kind 0 becomes a condition
// formula, type 2 with key character '3'. Tests change single fields of the result afterwards.
Record Formula(const std::string& name, int32_t kind = 3)
{
    Record r;
    r.kind = kind;
    r.name = name;
    r.description = "描述" + name;
    r.source = "X: MA(CLOSE,N);";
    r.notes = "注释";
    r.wizard = "周期Param#1";
    return r;
}

// A check-box tree with its own map, as the import dialog makes it.
struct Preview {
    // The map is declared before the tree and so already exists when it is handed over here. From
    // then on formulas loaded into this tree go to the preview's map and not to the host's.
    Preview() : tree("", kTreeModeCheck) { tree.m_ownMap = map; }
    ~Preview()
    {
        // The nodes go first, while the values they show still exist. The tree's own destructor
        // runs after this body, when the map has already been emptied.
        tree.FreeNodes();
        CExprNameMap::RemoveAll(map, TRUE);
    }
    CExprNameMap* map = new CExprNameMap;
    TestTree tree;

    // The key is a type character followed by the name, as in "1MACD" or "4COLOUR". A missing key
    // and a null entry both give null, so tests assert the result before they use it.
    CExpression* Find(const std::string& key) const
    {
        CObject* p = nullptr;
        return map->Lookup(key.c_str(), p) && p ? static_cast<CValue*>(p)->GetFormula() : nullptr;
    }
};

class FormulaImportTest : public ManagerTest {};

TEST_F(FormulaImportTest, GoodRecordsAreCutWithTheirTextsParametersAndGroups)
{
    Record a = Formula("MACD");
    // Each entry reads maximum, minimum, value, name: SHORT runs from 2 to 200 and stands at 12.
    a.params = {{200, 2, 12, "SHORT"}, {300, 3, 26, "LONG"}};
    a.group = true;
    a.groupName = "趋势";
    a.gapBefore = std::string(5, '\xFF');  // a gap longer than nothing
    Record b = Formula("KDJ", 0);
    const File file({a, b});

    LegacyRecordList list;
    // Starting from -1 shows that the reader really writes the count, even when it is 0.
    int rejected = -1;
    ASSERT_EQ(CutForeignFile(file.data(), file.size(), list, &rejected), kFormulaFileForeign);
    EXPECT_EQ(rejected, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "MACD");
    EXPECT_EQ(list[0].nKind, 3);
    EXPECT_EQ(list[0].nParams, 2);
    EXPECT_STREQ(list[0].GroupName(), "趋势");
    // Lengths count bytes without a closing NUL. The source "X: MA(CLOSE,N);" gives 15.
    EXPECT_EQ(list[0].nSourceLength, static_cast<int32_t>(a.source.size()));
    EXPECT_EQ(list[0].nWizardLength, static_cast<int32_t>(a.wizard.size()));
    EXPECT_STREQ(list[1].name, "KDJ");
    // A record without a group block has a null group pointer, but GroupName still returns an
    // empty string, so callers need no check of their own.
    EXPECT_EQ(list[1].pGroup, nullptr);
    EXPECT_STREQ(list[1].GroupName(), "");

    Preview p;
    for (const LegacyFormulaRecord& r : list)
        ASSERT_NE(ImportLegacyRecord(p.map, 0, r, &p.tree), nullptr);
    // The root follows from the kind and the group from the record. KDJ has no group and is put
    // below 其它.
    EXPECT_EQ(p.tree.Dump(), "技术指标\n  趋势\n    MACD  描述MACD\n条件选股\n  其它\n    KDJ  描述KDJ\n");
    CExpression* pMacd = p.Find("1MACD");
    ASSERT_NE(pMacd, nullptr);
    EXPECT_EQ(pMacd->GetType(), 1);
    EXPECT_EQ(pMacd->GetFlags(), 8u);
    EXPECT_STREQ(pMacd->GetDescription(), "描述MACD");
    EXPECT_STREQ(pMacd->GetNotes(), "注释");
    EXPECT_STREQ(pMacd->GetParamWizardText(), "周期Param#1");
    EXPECT_STREQ(pMacd->GetPassword(), "");
    ASSERT_EQ(pMacd->GetParamCount(), 2);
    CObject* pParam = nullptr;
    ASSERT_TRUE(pMacd->GetParamMap()->Lookup("SHORT", pParam));
    // Maximum first in the entry, then minimum and value.
    auto* pShort = static_cast<CNumericValue*>(pParam);
    EXPECT_EQ(pShort->GetMax(), 200);
    EXPECT_EQ(pShort->GetMin(), 2);
    EXPECT_EQ(pShort->GetValue(nullptr), 12);
    CExpression* pKdj = p.Find("3KDJ");
    // Key character and type differ here: kind 0 is stored under '3' while its type is 2. A lookup
    // must use the key character.
    ASSERT_NE(pKdj, nullptr);
    EXPECT_EQ(pKdj->GetType(), 2);
}

TEST_F(FormulaImportTest, SixParametersKeepTheFirstFour)
{
    Record r = Formula("SIX");
    // P0 to P5 get maxima 10 to 15 and values 0 to 5, so each entry can be told from the others.
    for (int i = 0; i < 6; ++i)
        r.params.push_back({float(10 + i), 0, float(i), "P" + std::to_string(i)});
    const File file({r});
    LegacyRecordList list;
    ASSERT_EQ(CutForeignFile(file.data(), file.size(), list), kFormulaFileForeign);
    ASSERT_EQ(list.size(), 1u);
    // The count is limited when the record is cut, so the import never sees P4 and P5. The source
    // is compared below because dropping two entries must not disturb the texts.
    EXPECT_EQ(list[0].nParams, 4);
    Preview p;
    ASSERT_NE(ImportLegacyRecord(p.map, 0, list[0], &p.tree), nullptr);
    const CExpression* pFormula = p.Find("1SIX");
    ASSERT_NE(pFormula, nullptr);
    EXPECT_EQ(pFormula->GetParamCount(), 4);
    CObject* pParam = nullptr;
    EXPECT_TRUE(pFormula->GetParamMap()->Lookup("P3", pParam));
    EXPECT_FALSE(pFormula->GetParamMap()->Lookup("P4", pParam));
    EXPECT_STREQ(pFormula->GetSource(), "X: MA(CLOSE,N);");
}

TEST_F(FormulaImportTest, OneNameTwiceBecomesNameAndNameOneUnlessOverwriting)
{
    // Both records lead to the key "1DUP"; only the description tells them apart afterwards.
    Record first = Formula("DUP");
    Record second = Formula("DUP");
    second.description = "第二";
    const File file({first, second});
    LegacyRecordList list;
    ASSERT_EQ(CutForeignFile(file.data(), file.size(), list), kFormulaFileForeign);
    ASSERT_EQ(list.size(), 2u);
    {
        // Without the overwrite flag the second import finds "1DUP" taken and moves to "1DUP(1)".
        // The formula's name changes along with its key, so the two stay in step.
        Preview p;
        for (const LegacyFormulaRecord& r : list)
            ImportLegacyRecord(p.map, 0, r, &p.tree);
        EXPECT_EQ(p.tree.Dump(), "技术指标\n  其它\n    DUP  描述DUP\n    DUP(1)  第二\n");
        ASSERT_NE(p.Find("1DUP(1)"), nullptr);
        EXPECT_STREQ(p.Find("1DUP(1)")->GetName(), "DUP(1)");
    }
    {
        // Overwriting reuses the value: one item, which shows the later text.
        Preview p;
        CExpValue* pFirst = ImportLegacyRecord(p.map, kImportOverwrite, list[0], &p.tree);
        CExpValue* pSecond = ImportLegacyRecord(p.map, kImportOverwrite, list[1], &p.tree);
        // The same pointer must come back: the second import refills the existing value instead of
        // replacing it, so whoever holds the pointer sees the new text.
        EXPECT_EQ(pFirst, pSecond);
        EXPECT_EQ(p.map->GetCount(), 1);
        EXPECT_EQ(p.tree.GetNodeCount(), 2);  // the group and the formula
        EXPECT_STREQ(p.Find("1DUP")->GetDescription(), "第二");
    }
}

TEST_F(FormulaImportTest, EachKindGoesBelowTheRootOfItsOwnTypeAndTemporaryImportsAreMarked)
{
    Preview p;
    // An indicator first, so that the tree already has "技术指标".
    const File file({Formula("IND", 4), Formula("COLOUR", 5), Formula("COND", 0), Formula("ODD", 7),
                     Formula("SYSTEM", 1)});
    int formulas = -1;
    ASSERT_EQ(LoadForeignPreview(p.tree, file.data(), file.size(), kImportTemporary, &formulas), kPreviewForeign);
    EXPECT_EQ(formulas, 4);
    EXPECT_EQ(p.tree.Dump(),
              "技术指标\n  其它\n    IND  描述IND\n    ODD  描述ODD\n五彩Ｋ线\n  其它\n    COLOUR  描述COLOUR\n"
              "条件选股\n  其它\n    COND  描述COND\n");
    ASSERT_NE(p.Find("4COLOUR"), nullptr);
    EXPECT_EQ(p.Find("4COLOUR")->GetType(), 8);
    // The temporary mark comes from the flag passed to the load, not from the record, and is added
    // to the formula's other flags.
    EXPECT_EQ(p.Find("1IND")->GetFlags(), 0x10u | kFormulaTemporary);
    EXPECT_EQ(p.Find("4COLOUR")->GetFlags() & kFormulaTemporary, kFormulaTemporary);
    // A kind without a type: key character '3', no type of its own.
    ASSERT_NE(p.Find("3ODD"), nullptr);
    EXPECT_EQ(p.Find("3ODD")->GetType(), 0);
}

TEST_F(FormulaImportTest, DamagedFilesAndRecordsAreRefusedWithinTheirBytes)
{
    // Here kind is the expected file form, cut the number of records that come through, and
    // rejected the number refused. For files that are not foreign, rejected is a filler and is not
    // compared.
    struct Case {
        const char* what;
        std::string bytes;
        int kind;
        size_t cut;
        int rejected;
    };
    // Builds a well-formed file, lets f overwrite single words of it, and returns the bytes. The
    // damage is thus limited to what each case names.
    auto spoil = [](std::vector<Record> records, auto&& f) {
        File file(records);
        f(file);
        return file.str();
    };
    const Record good = Formula("GOOD");
    Record unterminated = Formula("");
    // Set after Formula("") so that the description stays short. The name has 26 letters and the
    // field 18 bytes, which leaves no room for a NUL.
    unterminated.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Record hugeDescription = Formula("HUGE");
    // The largest 32-bit int: adding any positive position to it in 32 bits would overflow, so the
    // length has to be held against the bytes that remain.
    hugeDescription.descriptionLength = 0x7FFFFFFF;
    Record negativeSource = Formula("NEG");
    negativeSource.sourceLength = -5;
    Record hugeCount = Formula("COUNT");
    // A count has to be checked before it is limited to four. Taken as "more than four, keep
    // four", this record would be accepted, but it must be refused, just as the negative count is.
    hugeCount.paramCount = 0x10000000;
    Record negativeCount = Formula("MINUS");
    negativeCount.paramCount = -1;
    Record noWizard = Formula("NOWIZ");
    noWizard.wizardTag = 8;
    Record retry = Formula("RETRY");
    // This layout puts the description at another place. The record is still accepted, and the
    // checks at the end of the test show which of its texts survive.
    retry.shortValueBlock = true;
    Record noGap = Formula("NOGAP");
    Record shortGroup = Formula("GROUP");
    shortGroup.group = true;
    shortGroup.groupName = "组";

    // An offset word marks the end of its record and the start of the next, and is stored 4 less
    // than the position. With one record, data begins at 24, so 20 + 4 + 30 - 4 = 50 ends it at
    // 54, after 30 bytes. In the same way size - 4 - 2 ends a record two bytes before the file
    // does. A bad first offset therefore costs both records of a pair, a bad second one just the
    // second. A record with a bad length inside costs only itself: the good one behind it is still
    // cut.
    const std::vector<Case> cases = {
        {"N = 0", File({good}, 0).str(), kFormulaFileUnknown, 0, 0},
        {"negative N", File({good}, -3).str(), kFormulaFileUnknown, 0, 0},
        {"seven bytes", std::string("\0\0\0\0\0\0\0", 7), kFormulaFileUnknown, 0, 0},
        {"eleven bytes", std::string(11, '\0'), kFormulaFileUnknown, 0, 0},
        {"offset table past the end", File({good}, 1000).str(), kFormulaFileUnknown, 0, 0},
        {"archive word", spoil({good}, [](File& f) { f.SetWord(4, kArchiveVersionWord); }), kFormulaFileArchive, 0, 0},
        {"archive word in 8 bytes", std::string("\0\0\0\0\xE9\xE4\xF5\x05", 8), kFormulaFileArchive, 0, 0},
        {"end past the file", spoil({good, good}, [](File& f) { f.SetOffset(1, 0x7FFFFFF0); }),
         kFormulaFileForeign, 1, 1},
        {"negative start", spoil({good, good}, [](File& f) { f.SetOffset(0, -100); }), kFormulaFileForeign, 0, 2},
        {"end before start", spoil({good, good}, [](File& f) { f.SetOffset(1, 10); }), kFormulaFileForeign, 1, 1},
        {"record of 30 bytes", spoil({good}, [](File& f) { f.SetOffset(0, 20 + 4 + 30 - 4); }),
         kFormulaFileForeign, 0, 1},
        {"unterminated name", File({unterminated}).str(), kFormulaFileForeign, 1, 0},
        {"huge description length", File({hugeDescription, good}).str(), kFormulaFileForeign, 1, 1},
        {"negative source length", File({negativeSource, good}).str(), kFormulaFileForeign, 1, 1},
        {"huge parameter count", File({hugeCount}).str(), kFormulaFileForeign, 0, 1},
        {"negative parameter count", File({negativeCount}).str(), kFormulaFileForeign, 0, 1},
        {"no wizard tag", File({noWizard, good}).str(), kFormulaFileForeign, 1, 1},
        {"description at q + 28", File({retry}).str(), kFormulaFileForeign, 1, 0},
        {"group block cut short", spoil({shortGroup}, [](File& f) { f.SetOffset(0, static_cast<int32_t>(f.size()) - 4 - 2); }),
         kFormulaFileForeign, 0, 1},
    };
    for (const Case& c : cases) {
        // A copy of exactly the file's size, so that the sanitizer sees any
        // read past it.
        std::vector<BYTE> bytes(c.bytes.begin(), c.bytes.end());
        LegacyRecordList list;
        int rejected = -1;
        const BYTE* pData = bytes.empty() ? nullptr : bytes.data();
        EXPECT_EQ(CutForeignFile(pData, bytes.size(), list, &rejected), c.kind) << c.what;
        EXPECT_EQ(list.size(), c.cut) << c.what;
        // Files of the other forms are not cut into records, so no count is expected of them.
        if (c.kind == kFormulaFileForeign) {
            EXPECT_EQ(rejected, c.rejected) << c.what;
        }
        Preview p;
        // Whatever the reader lets through must also import, which makes the sanitizer watch the
        // later reads of texts and parameters too.
        for (const LegacyFormulaRecord& r : list)
            EXPECT_NE(ImportLegacyRecord(p.map, 0, r, &p.tree), nullptr) << c.what;
    }
    // The names: 18 bytes without their NUL; the retried record's texts.
    LegacyRecordList list;
    const File name({unterminated});
    CutForeignFile(name.data(), name.size(), list);
    ASSERT_EQ(list.size(), 1u);
    // The first 18 of the 26 letters, A to R. The reader has to add the NUL itself and must not
    // run on into the field that follows.
    EXPECT_STREQ(list[0].name, "ABCDEFGHIJKLMNOPQR");
    list.clear();
    const File retried({retry});
    CutForeignFile(retried.data(), retried.size(), list);
    ASSERT_EQ(list.size(), 1u);
    Preview p;
    ASSERT_NE(ImportLegacyRecord(p.map, 0, list[0], &p.tree), nullptr);
    // The description is given up and left empty, although the record was built with one; source
    // and wizard text come through whole.
    EXPECT_STREQ(p.Find("1RETRY")->GetDescription(), "");
    EXPECT_STREQ(p.Find("1RETRY")->GetSource(), "X: MA(CLOSE,N);");
    EXPECT_STREQ(p.Find("1RETRY")->GetParamWizardText(), "周期Param#1");
}

TEST_F(FormulaImportTest, AFileWhoseOnlyRecordIsATradingSystemGivesAnEmptyPreview)
{
    const File file({Formula("SYS", 1)});
    LegacyRecordList list;
    int rejected = -1;
    // With a single record the data starts at byte 24. The result 0 means passed over: the list
    // stays empty, and the whole-file call below does not count the record as rejected either.
    EXPECT_EQ(CutForeignRecord(file.data() + 24, file.size() - 24, file.size(), list), 0);
    EXPECT_EQ(CutForeignFile(file.data(), file.size(), list, &rejected), kFormulaFileForeign);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(rejected, 0);
    Preview p;
    int formulas = -1;
    // Having nothing to show is not a failure: the result is still the foreign form, with 0
    // formulas and not even a root in the tree.
    EXPECT_EQ(LoadForeignPreview(p.tree, file.data(), file.size(), 0, &formulas), kPreviewForeign);
    EXPECT_EQ(formulas, 0);
    EXPECT_EQ(p.tree.Dump(), "");
}

TEST_F(FormulaImportTest, FilesOfEitherFormLoadAsThePreviewLoadsThemAndReadOnlyFilesImport)
{
    // An archive: what an export of one checked formula writes.
    const std::string archive = Folder() + "out.fnc";
    {
        // The inner block ends the source preview before the archive is read, so the later loads
        // can depend on nothing but the file.
        Preview source;
        const File file({Formula("ONE"), Formula("TWO", 0)});
        ASSERT_EQ(LoadForeignPreview(source.tree, file.data(), file.size(), 0), kPreviewForeign);
        // A null item starts at the top, so both formulas are checked. The archive therefore holds
        // ONE and TWO, and the first case expects 2.
        source.tree.SetCheckRecursive(nullptr, kCheckOn);
        ASSERT_EQ(source.tree.LoadSaveGroupFile(FALSE, archive.c_str(), 0), 1);
    }
    const std::string legacy = Folder() + "in.exp";
    WriteAll(legacy, File({Formula("THREE")}).str());
    // The import only reads, so it must open the file without asking for write access; a request
    // for both would fail here.
    std::filesystem::permissions(legacy, std::filesystem::perms::owner_read);

    struct Case {
        std::string path;
        WORD flags;
        int result;
        int formulas;
        std::string dump;
    };
    WriteAll(Folder() + "empty.exp", "");
    WriteAll(Folder() + "junk.exp", std::string(40, 'x'));
    // Thirty bytes are enough to recognise the archive but not to load it, hence the damaged
    // result. The 40 letters x fit neither form and are unknown, while an empty file is reported
    // like a missing one.
    WriteAll(Folder() + "bad.exp", ReadAll(archive).substr(0, 30));
    const std::vector<Case> cases = {
        {archive, kImportTemporary, kPreviewArchive, 2,
         "技术指标\n  其它\n    ONE  描述ONE\n条件选股\n  其它\n    TWO  描述TWO\n"},
        {legacy, 0, kPreviewForeign, 1, "技术指标\n  其它\n    THREE  描述THREE\n"},
        {Folder() + "missing.exp", 0, kPreviewUnreadable, 0, ""},
        {Folder() + "empty.exp", 0, kPreviewUnreadable, 0, ""},
        {Folder() + "junk.exp", 0, kPreviewUnknown, 0, ""},
        {Folder() + "bad.exp", 0, kPreviewArchiveDamaged, 0, ""},
    };
    for (const Case& c : cases) {
        Preview p;
        // On a failed load the count must be set to 0 and the tree left empty, so the caller can
        // use both without looking at the result first.
        int formulas = -1;
        EXPECT_EQ(LoadFormulaFilePreview(p.tree, c.path.c_str(), c.flags, &formulas), c.result) << c.path;
        EXPECT_EQ(formulas, c.formulas) << c.path;
        EXPECT_EQ(p.tree.Dump(), c.dump) << c.path;
        // The flag has to work for archives as well as for foreign files. Only the archive case
        // sets it, so the name ONE can be relied on here.
        if (c.flags & kImportTemporary) {
            ASSERT_NE(p.Find("1ONE"), nullptr);
            EXPECT_EQ(p.Find("1ONE")->GetFlags() & kFormulaTemporary, kFormulaTemporary);
        }
    }
    // Write access is given back so that the file can be overwritten or removed after the test.
    std::filesystem::permissions(legacy, std::filesystem::perms::owner_all);
}

TEST_F(FormulaImportTest, CommittingOverwritesAProtectedHostFormulaOnlyAfterItsPassword)
{
    CExpValue* pKept = AddFormula("SECRET", 1, "旧", 16, "pw");
    AddFormula("OPEN", 1, "旧");
    TestManager manager;
    SetFormulaManager(&manager);
    // The callback below captures nothing, and static locals are what it can still read and
    // change. They keep their values between runs of the test, so the counter is set to 0
    // explicitly.
    static int s_nAsked;
    static bool s_bAnswer;
    s_nAsked = 0;
    const File file({Formula("SECRET"), Formula("OPEN")});
    // Round one refuses: SECRET is kept and the import is stored as SECRET(1). Round two agrees
    // and overwrites SECRET. OPEN has no password and is overwritten in both rounds without a
    // question, so two questions are asked in all, not four.
    for (bool bAnswer : {false, true}) {
        s_bAnswer = bAnswer;
        Preview p;
        ASSERT_EQ(LoadForeignPreview(p.tree, file.data(), file.size(), 0), kPreviewForeign);
        p.tree.SetCheckRecursive(nullptr, kCheckOn);
        CommitImport(p.tree, manager, kImportOverwrite, [](LPCSTR prompt, CExpression* pFormula) {
            ++s_nAsked;
            EXPECT_STREQ(prompt, "请输入公式密码");
            EXPECT_STREQ(pFormula->GetName(), "SECRET");
            return s_bAnswer;
        });
    }
    EXPECT_EQ(s_nAsked, 2);
    // Refused: the import beside it; given: replaced in the same value.
    ASSERT_NE(Lookup("1SECRET(1)"), nullptr);
    EXPECT_STREQ(Lookup("1SECRET(1)")->GetFormula()->GetDescription(), "描述SECRET");
    // Overwriting keeps the pointer, so references to the host's value stay valid. The password is
    // replaced as well: the imported formula has none, and the protection ends with the old text.
    EXPECT_EQ(Lookup("1SECRET"), pKept);
    EXPECT_STREQ(pKept->GetFormula()->GetDescription(), "描述SECRET");
    EXPECT_STREQ(pKept->GetFormula()->GetPassword(), "");
    EXPECT_STREQ(Lookup("1OPEN")->GetFormula()->GetDescription(), "描述OPEN");
    EXPECT_EQ(Lookup("1OPEN(1)"), nullptr);

    // Every formula with bit 0x10, checked or not; none without.
    Preview p;
    const File more({Formula("ALL1"), Formula("ALL2")});
    LoadForeignPreview(p.tree, more.data(), more.size(), 0);
    p.tree.SetCheckRecursive(nullptr, kCheckOff);
    // The callback may be null here because neither name exists in the host, so no password is
    // asked for.
    CommitImport(p.tree, manager, 0, nullptr);
    EXPECT_EQ(Lookup("1ALL1"), nullptr);
    // The same preview is used again: committing nothing before has left it as it was.
    CommitImport(p.tree, manager, kImportEverything, nullptr);
    EXPECT_NE(Lookup("1ALL1"), nullptr);
    EXPECT_NE(Lookup("1ALL2"), nullptr);
    // A commit must reach the manager's page as well as the map, or the formula would exist
    // without being shown.
    EXPECT_NE(manager.Page(0).Dump().find("ALL2  描述ALL2"), std::string::npos);
}

}  // namespace
