// Group files: golden bytes, reloads, temporary and recycled formulas,
// damaged files and failed stores.
#include <filesystem>

#include "tests/manager/ManagerTestSupport.h"

namespace {

// Saves trees of indicator formulas to group files, loads them back and compares the bytes, the
// dumped tree and the formula map. Most tests run the same path: put formulas in the map, let
// Reload build a page, arrange it, call SaveGroupFile, then let a second tree Reload from the same
// path. The map is shared by the trees of a test unless a tree is given its own, so a reload can
// find values that are already in memory. The records name no parent, so their order in the file
// decides where a formula lands. Save and load answer 1 on success and 0 on failure.
class GroupFileTest : public ManagerTest {
protected:
    // What a fresh page of "技术指标" with the group "自定义" writes.
    // A reloaded page's roots are the loader's (image 27), and a group's
    // record carries the images of its root.
    static std::string FreshPageWithGroup(int32_t nRootImage = 0)
    {
        // The header count is the number of records that follow, not the number of formulas. The
        // number after each name gives the item's level: 1 for a root, 2 for a group and, in later
        // tests, 4 for a formula.
        return Bytes()
            .Header(3, "技术指标")
            .Record(1, "技术指标", 1, nRootImage, nRootImage)
            .Record(1, "自定义", 2, nRootImage, nRootImage)
            .Record(16, "回收站", 1, nRootImage, nRootImage)
            .str();
    }
    // The extensions of the files in the Setting folder (the names are code
    // page 936, which the two lanes' file-system paths spell differently).
    std::vector<std::string> FilesInSetting() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Folder() + "Setting"))
            names.push_back(e.path().extension().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(GroupFileTest, FreshPageWithAGroupIsWrittenByteForByteAndReloadsToTheSameFile)
{
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    ASSERT_NE(page.AddGroup("自定义"), nullptr);
    ASSERT_EQ(page.SaveGroupFile(), 1);
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), FreshPageWithGroup());

    // This tree has no group of its own, so the group in its dump can only come from the file. Its
    // save also differs from the first one, because the loaded root now has image 27 instead of 0.
    TestTree again(kRootIndicator);
    again.Reload(kRootIndicator, 1);
    EXPECT_EQ(again.Dump(), "技术指标\n  自定义\n回收站\n");
    ASSERT_EQ(again.SaveGroupFile(), 1);
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), FreshPageWithGroup(27));
    // The third round shows that the file has settled: the images went from 0 to 27 on the first
    // reload and stay 27 from then on.
    TestTree third(kRootIndicator);
    third.Reload(kRootIndicator, 1);
    ASSERT_EQ(third.SaveGroupFile(), 1);
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), FreshPageWithGroup(27));
    // One name in the folder means that three saves in a row left neither a temporary file nor a
    // copy set aside.
    EXPECT_EQ(FilesInSetting(), std::vector<std::string>{".exp"});
}

TEST_F(GroupFileTest, FormulaInAGroupIsWrittenAsItsRecordAndMergedBackIntoTheSameMapValue)
{
    CExpValue* pValue = AddFormula("MA", 1, "均线");
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    const HTREEITEM hGroup = page.AddGroup("自定义");
    // Child(nullptr, 0) is the first root, and its first child is the formula that Reload took
    // from the map. It has to be moved before the save, or its record would stand before the
    // group's.
    ASSERT_EQ(page.MoveFormulaToGroup(page.Child(page.Child(nullptr, 0), 0), hGroup, nullptr), 1);
    ASSERT_EQ(page.SaveGroupFile(), 1);

    // Four records: two roots, the group and the formula. A stored formula starts with tag 1 and
    // its body, where a root or group has tag 0 and a type; the name, level and two images follow
    // in both forms.
    const std::string expected = Bytes()
                                     .Header(4, "技术指标")
                                     .Record(1, "技术指标", 1, 0, 0)
                                     .Record(1, "自定义", 2, 0, 0)
                                     .U8(1)
                                     .Append(FormulaBody(pValue->GetFormula()))
                                     .U8(1)
                                     .Str("MA")
                                     .U8(4)
                                     .I32(2)  // the images of the group item
                                     .I32(2)
                                     .Record(16, "回收站", 1, 0, 0)
                                     .str();
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), expected);

    // The reload finds the key in the map: the value keeps its identity and
    // takes the file's formula; no second value enters the map.
    pValue->GetFormula()->SetDescription("changed");
    // The count is taken before the reload, so a duplicate entered under the same or another key
    // would show as a difference.
    const int nEntries = static_cast<int>(Map().GetCount());
    TestTree again(kRootIndicator);
    again.Reload(kRootIndicator, 1);
    EXPECT_EQ(again.Dump(), "技术指标\n  自定义\n    MA  均线\n回收站\n");
    EXPECT_EQ(Map().GetCount(), nEntries);
    EXPECT_EQ(Lookup("1MA"), pValue);
    // The description was changed in memory after the save, so getting the old text back proves
    // that the file's formula replaced the one in the map.
    EXPECT_EQ(pValue->GetFormula()->GetDescription(), CString("均线"));
    const HTREEITEM hItem = again.Child(again.Child(again.Child(nullptr, 0), 0), 0);
    EXPECT_EQ(again.GetNode(hItem)->GetValue(), pValue);
    int nImage = 0, nSelected = 0;
    again.m_items.GetImages(hItem, nImage, nSelected);
    EXPECT_EQ(nImage, 7);  // the fixed image of its type, not the stored one
}

TEST_F(GroupFileTest, RecycledFormulaKeepsTypeSixteenAndComesBackBelowTheRecycleBin)
{
    // A group before the bin: its formula must not drift into the group.
    AddFormula("OLD", 1);
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    const HTREEITEM hGroup = page.AddGroup("G");
    ASSERT_EQ(page.MoveFormulaToGroup(page.FindFormulaByName("OLD", page.Child(nullptr, 0)), hGroup, nullptr), 1);
    // GONE enters the map only after Reload, which would otherwise have placed it below the
    // indicator root, as it did with OLD.
    page.InsertFormula(kRootRecycle, 16, "", AddFormula("GONE", 1), page.FindRootItem(kRootRecycle), 0);
    ASSERT_EQ(page.SaveGroupFile(), 1);
    // Recycling changes the formula's type to 16 but not the key it was added under, so the lookup
    // still uses the prefix 1.
    EXPECT_EQ(static_cast<CExpValue*>(Lookup("1GONE"))->GetFormula()->GetType(), 16);

    const std::string file = ReadAll(PagePath(kRootIndicator));
    // The size is checked first because the memcpy below reads four bytes from the start of the
    // string.
    ASSERT_GE(file.size(), 8u);
    int32_t count = 0;
    std::memcpy(&count, file.data(), 4);
    EXPECT_EQ(count, 5);  // two roots, one group, two formulas

    TestTree again(kRootIndicator);
    again.Reload(kRootIndicator, 1);
    EXPECT_EQ(again.Dump(), "技术指标\n  G\n    OLD\n回收站\n  GONE\n");
    const CExpression* pGone = again.GetItemFormula(again.Child(again.FindRootItem(kRootRecycle), 0));
    ASSERT_NE(pGone, nullptr);
    EXPECT_EQ(pGone->GetType(), 16);
    // The file holds type 16, so the loaded formula is entered under a key with prefix 6, not
    // under the 1GONE of its first life.
    EXPECT_NE(Lookup("6GONE"), nullptr);
}

TEST_F(GroupFileTest, FormulaOfARootIsWrittenBeforeTheRootsGroups)
{
    AddFormula("A", 1);
    AddFormula("B", 1);
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);  // 1A and 1B directly below the root
    const HTREEITEM hGroup = page.AddGroup("0G");  // sorts before both
    // The tree now shows 0G with B first and A after it. Written in that order, A would follow the
    // group's record and be read back as a member of 0G, so the save must put A ahead of the
    // group.
    ASSERT_EQ(page.MoveFormulaToGroup(page.FindFormulaByName("B", page.Child(nullptr, 0)), hGroup, nullptr), 1);
    ASSERT_EQ(page.SaveGroupFile(), 1);
    TestTree again(kRootIndicator);
    again.Reload(kRootIndicator, 1);
    EXPECT_EQ(again.Dump(), "技术指标\n  0G\n    B\n  A\n回收站\n");
}

TEST_F(GroupFileTest, TemporaryFormulaIsStoredAsTagZeroAndGoneAfterAReload)
{
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    page.InsertFormula(kRootIndicator, 1, "临时", AddFormula("TMP", 1, "", 16 | kFormulaTemporary), nullptr, 0);
    ASSERT_EQ(page.SaveGroupFile(), 1);
    // The temporary formula is counted among the four records, but only its name, level and images
    // are written. Without a body there is nothing to rebuild it from.
    const std::string expected = Bytes()
                                     .Header(4, "技术指标")
                                     .Record(1, "技术指标", 1, 0, 0)
                                     .Record(1, "临时", 2, 0, 0)
                                     .Record(1, "TMP", 4, 28, 28)
                                     .Record(16, "回收站", 1, 0, 0)
                                     .str();
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), expected);
    // The value is taken out of the map so that the reload cannot find it there; what comes back
    // is then due to the file alone. The group stays, though it is now empty.
    Map().RemoveAndDeleteFormula("TMP", 1);
    TestTree again(kRootIndicator);
    again.Reload(kRootIndicator, 1);
    EXPECT_EQ(again.Dump(), "技术指标\n  临时\n回收站\n");
}

TEST_F(GroupFileTest, LoadWithTheTemporaryFlagMarksTheFormulas)
{
    // The header's title is "x", not the root's name, and the load still succeeds. The unique_ptr
    // lives until the whole statement ends, so FormulaBody can still read the formula it holds.
    WriteAll(PagePath(kRootIndicator),
             Bytes()
                 .Header(2, "x")
                 .Record(1, "技术指标", 1, 0, 0)
                 .U8(1)
                 .Append(FormulaBody(std::unique_ptr<CExpValue>(MakeValue("T", 1))->GetFormula()))
                 .U8(1)
                 .Str("T")
                 .U8(4)
                 .I32(0)
                 .I32(0)
                 .str());
    TestTree page(kRootIndicator);
    // No Reload has run on this tree, so the file name is set by hand; the load is given an empty
    // path and goes by this name.
    page.m_fileName = kRootIndicator;
    ASSERT_EQ(page.LoadSaveGroupFile(TRUE, "", kLoadTemporary), 1);
    EXPECT_TRUE(static_cast<CValue*>(Lookup("1T"))->GetFormula()->GetFlags() & kFormulaTemporary);
}

TEST_F(GroupFileTest, DamagedFilesAnswerZeroLeaveNothingAndTheDefaultContentIsBuilt)
{
    const std::string good = Bytes()
                                 .Header(3, "技术指标")
                                 .Record(1, "技术指标", 1, 0, 0)
                                 .Record(1, "自定义", 2, 0, 0)
                                 .Record(16, "回收站", 1, 0, 0)
                                 .str();
    std::string otherVersion = good;
    // Offset 4 is the first byte after the four-byte count, where the version starts.
    otherVersion[4] = 0x2A;
    std::string hugeCount = good;
    // The counts are little-endian: these bytes give 2147483647, and the ones below give -2.
    // Neither may be used as a loop bound or a size without a check.
    hugeCount.replace(0, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    std::string negativeCount = good;
    negativeCount.replace(0, 4, std::string("\xFE\xFF\xFF\xFF", 4));
    // In the archive's string format a byte FF followed by FF FF announces a four-byte length,
    // here 0x7FFFFFF0, with no text behind it. The load must fail without trying to provide that
    // much memory.
    const std::string hugeText =
        Bytes().Header(1, "t").U8(0).U8(1).Append(std::string("\xFF\xFF\xFF\xF0\xFF\xFF\x7F", 7)).str();
    std::string badTag = Bytes().Header(1, "t").Record(1, "R", 1, 0, 0).str();
    // The header takes 4 bytes of count, 4 of version, 1 of length and 1 for "t", so index 10 is
    // the tag of the first record. Only 0 and 1 occur as tags in well-formed files.
    badTag[10] = 5;
    const std::string badBody = Bytes().Header(1, "t").U8(1).Append("\x01\x02").str();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"other version", otherVersion},
        {"huge count", hugeCount},
        {"negative count", negativeCount},
        {"huge text length", hugeText},
        {"bad value tag", badTag},
        {"truncated formula body", badBody},
        {"empty file", ""},
        {"header only", good.substr(0, 6)},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The prefixes are 13, 18, 23 and so on bytes long, so the cuts fall at different places
    // within header and records.
    for (size_t cut = 13; cut < good.size(); cut += 5)
        all.push_back({"truncated", good.substr(0, cut)});

    AddFormula("MA", 1);
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
        WriteAll(PagePath(kRootIndicator), c.bytes);
        // The probe calls the loader directly to see its answer and that no half-read items stay
        // in the tree. The second tree below goes through Reload, which falls back to the content
        // of the map.
        TestTree probe(kRootIndicator);
        probe.m_fileName = kRootIndicator;
        EXPECT_EQ(probe.LoadSaveGroupFile(TRUE, "", 0), 0);
        EXPECT_EQ(probe.Dump(), "");

        TestTree page(kRootIndicator);
        page.Reload(kRootIndicator, 1);
        EXPECT_EQ(page.Dump(), "技术指标\n  1MA\n回收站\n");
        EXPECT_TRUE(page.HasBadGroupFile());
        // The first store keeps the damaged file aside.
        ASSERT_EQ(page.SaveGroupFile(), 1);
        // The loop runs over the same path, so from the second case on a .bad file already exists
        // and must be replaced by the newest damaged bytes.
        EXPECT_EQ(ReadAll(PagePath(kRootIndicator) + ".bad"), c.bytes);
        EXPECT_FALSE(page.HasBadGroupFile());
    }
}

TEST_F(GroupFileTest, MissingFileGivesTheDefaultContentAndIsNotKeptAside)
{
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    EXPECT_FALSE(page.HasBadGroupFile());
    ASSERT_EQ(page.SaveGroupFile(), 1);
    EXPECT_EQ(FilesInSetting(), std::vector<std::string>{".exp"});
}

// A page whose walk fails half way, as a full disk or a bad value would.
class FailingTree : public TestTree {
public:
    using TestTree::TestTree;
    void SerializeRoots(CArchive& ar, int& rCount) override
    {
        // The real walk runs first, so records have already gone into the archive when the
        // exception comes. The save has to catch it, answer 0 and drop what was written.
        TestTree::SerializeRoots(ar, rCount);
        AfxThrowFileException(CFileException::diskFull);
    }
};

TEST_F(GroupFileTest, FailedStoresLeaveTheTargetByteIdenticalAndNoTemporaryFile)
{
    const std::string before = "previous content, whatever it is";
    // This text is no valid group file, so a successful save would set it aside as .bad. The
    // failed one must not do even that, which the file list below checks.
    WriteAll(PagePath(kRootIndicator), before);
    FailingTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    EXPECT_EQ(page.SaveGroupFile(), 0);
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), before);
    EXPECT_EQ(FilesInSetting(), std::vector<std::string>{".exp"});

    // A folder that is not there, a host tree and an empty tree store nothing.
    TestTree other(kRootIndicator);
    other.Reload(kRootIndicator, 1);
    const std::string nowhere = Folder() + "missing" + kPathSep + "x.exp";
    EXPECT_EQ(other.LoadSaveGroupFile(FALSE, nowhere.c_str(), 0), 0);
    other.m_mode = kTreeModeHost;
    EXPECT_EQ(other.SaveGroupFile(), 0);
    TestTree empty(kRootIndicator);
    // The name is set so that the refusal comes from the tree having no items, not from a missing
    // file name.
    empty.m_fileName = kRootIndicator;
    EXPECT_EQ(empty.SaveGroupFile(), 0);
    EXPECT_EQ(ReadAll(PagePath(kRootIndicator)), before);
    EXPECT_EQ(FilesInSetting(), std::vector<std::string>{".exp"});
}

TEST_F(GroupFileTest, CommonIndicatorsOfALoadAreToldToTheHostWithTheMapsValue)
{
    CExpValue* pValue = AddFormula("KDJ", 1, "", 16 | kFormulaCommon);
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    ASSERT_EQ(page.SaveGroupFile(), 1);
    // No host callback in this program: the load goes on without one.
    TestTree again(kRootIndicator);
    again.Reload(kRootIndicator, 1);
    const HTREEITEM hItem = again.Child(again.Child(nullptr, 0), 0);
    EXPECT_EQ(again.GetNode(hItem)->GetValue(), pValue);
    // The state is read through the bold mask alone, so other state bits of the item cannot
    // disturb the comparison.
    EXPECT_EQ(again.m_items.GetState(hItem, kItemBold), kItemBold);
}

TEST_F(GroupFileTest, CheckBoxTreeWritesOnlyTheCheckedPartWithItsRootAndGroup)
{
    CExprNameMap own;
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    page.InsertFormula(kRootIndicator, 1, "G", AddFormula("A", 1), nullptr, 0);
    page.InsertFormula(kRootIndicator, 1, "G", AddFormula("B", 1), nullptr, 0);
    TestTree check("", kTreeModeCheck);
    // The check tree gets its own map, which keeps its copies apart from the values the page uses.
    check.m_ownMap = &own;
    check.CopyItemsFrom(&page, kCopyByRecord, 0);
    // Everything is unchecked first, so the single toggle below leaves B as the only chosen
    // formula.
    check.SetCheckRecursive(nullptr, kCheckOff);
    const HTREEITEM hGroup = check.FindGroup("G", FALSE, nullptr);
    ASSERT_NE(hGroup, nullptr);
    check.ToggleCheck(check.FindFormulaByName("B", hGroup));
    const std::string path = Folder() + "export.exp";
    ASSERT_EQ(check.LoadSaveGroupFile(FALSE, path.c_str(), 0), 1);

    TestTree preview("", kTreeModeCheck);
    CExprNameMap previewMap;
    preview.m_ownMap = &previewMap;
    ASSERT_EQ(preview.LoadSaveGroupFile(TRUE, path.c_str(), 0), 1);
    // A and the recycle bin are absent because nothing in them was checked. The root and G are
    // written along with B, since without them it would have no place in the tree.
    EXPECT_EQ(preview.Dump(), "技术指标\n  G\n    B\n");
    EXPECT_EQ(previewMap.GetCount(), 1);
    // Both maps are local variables, so FALSE is passed and only their contents are released.
    CExprNameMap::RemoveAll(&own, FALSE);
    CExprNameMap::RemoveAll(&previewMap, FALSE);
}

}  // namespace
