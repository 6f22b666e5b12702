// formula-groups in-process: the listing of formula records, and a file cut
// short printing what was read.
#include "tests/manager/ManagerTestSupport.h"
#include "tools/formula-groups/GroupsTool.h"

namespace {

// The tool speaks UTF-8; the literals of this unit are code page 936.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Adds nothing to ManagerTest; it gives these tests a suite name of their own.
class FormulaGroupsToolTest : public ManagerTest {};

TEST_F(FormulaGroupsToolTest, ListShowsEachRecordAndAFormulasNameTypeFlagsAndParameters)
{
    // The flags 0x11 come back unchanged in the listing, in hexadecimal.
    CExpValue* pValue = AddFormula("MA", 1, "均线", 0x11);
    // The names are deliberately out of alphabetical order: the listing must show N,M,A, the order
    // in which they were added.
    for (LPCSTR name : {"N", "M", "A"}) {
        auto* pParam = new CNumericValue;
        pParam->SetValue(5);
        pValue->GetFormula()->AddParameter(name, pParam);
    }
    // A temporary formula still gets its item row in the file, but without formula data: its row
    // ends after the three numbers, where MA's goes on with name, type, flags and parameters.
    AddFormula("TMP", 1, "", 16 | kFormulaTemporary);
    TestTree page(kRootIndicator);
    page.Reload(kRootIndicator, 1);
    // Moving MA into a new group places it behind TMP, which makes it the fourth record; the cut
    // below relies on this.
    page.MoveFormulaToGroup(page.FindFormulaByName("MA", page.Child(nullptr, 0)), nullptr, "均线组");
    page.InsertFormula(kRootRecycle, 16, "", AddFormula("OLD", 1), page.FindRootItem(kRootRecycle), 0);
    const std::string path = Folder() + "list.exp";
    ASSERT_EQ(page.LoadSaveGroupFile(FALSE, path.c_str(), 0), 1);

    std::string out, err;
    EXPECT_EQ(formula_groups::RunFormulaGroups({"list", path}, out, err), 0);
    EXPECT_EQ(out, Utf8(u8"6\t100001001\t技术指标\n"
                        u8"1\t1\t技术指标\t0\t0\t0\n"
                        u8"4\t1\tTMP\t0\t0\t0\n"
                        u8"2\t1\t均线组\t0\t0\t0\n"
                        u8"4\t1\tMA\t2\t2\t1\tMA\t1\t0x11\tN,M,A\n"
                        u8"1\t16\t回收站\t0\t0\t0\n"
                        u8"4\t16\tOLD\t0\t0\t1\tOLD\t16\t0x10\t\n"));
    EXPECT_EQ(err, "");

    // Cut inside the fourth record: the first three, then the failure.
    const std::string bytes = ReadAll(path);
    const std::string cut = Folder() + "cut.exp";
    // One past the start of the first "MA" leaves the M and drops the A, so the name itself is
    // incomplete. The heading still says 6, since it shows the count stored in the file and not
    // the records read.
    const size_t at = bytes.find("MA") + 1;
    WriteAll(cut, bytes.substr(0, at));
    out.clear();
    err.clear();
    EXPECT_EQ(formula_groups::RunFormulaGroups({"list", cut}, out, err), 1);
    EXPECT_EQ(out, Utf8(u8"6\t100001001\t技术指标\n"
                        u8"1\t1\t技术指标\t0\t0\t0\n"
                        u8"4\t1\tTMP\t0\t0\t0\n"
                        u8"2\t1\t均线组\t0\t0\t0\n"));
    EXPECT_NE(err.find("not read whole"), std::string::npos);
}

}  // namespace
