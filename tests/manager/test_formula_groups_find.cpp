// formula-groups find in-process over a formula file: the dialog's rows,
// the scope and type options, and the files and options it refuses. The
// file it searches is kept as tests/manager/data/find.exp for the program's
// own test (FM_WRITE_FIXTURES=1 writes it again).
#include <cstdlib>

#include "tests/manager/ForeignFileBuilder.h"
#include "tests/manager/ManagerTestSupport.h"
#include "tools/formula-groups/GroupsTool.h"

namespace {

// Turns a u8 literal into the UTF-8 std::string that the tool takes and prints. In C++20 such a
// literal is char8_t, which std::string does not accept, so the pointer is cast; the bytes stay as
// they are. Names that go to the module itself are plain literals instead.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// WriteFile builds a tree in memory and saves it; Run then passes arguments to the tool and keeps
// its two text streams in out and err, where the tests read them.
class FormulaGroupsFindTest : public ManagerTest {
protected:
    // 技术指标 [均线 [MA, EMA (notes)], KDJ, SECRET (protected)], 条件选股 [CROSSMA],
    // 回收站 [OLDMA].
    std::string WriteFile()
    {
        TestTree tree(kRootIndicator);
        tree.Reload(kRootIndicator, 1);
        const HTREEITEM hRoot = tree.FindRootItem("");
        // A formula has to be in the map under its key as well as in the tree. Indicators are
        // inserted below the root item found above; the condition formula passes no item and names
        // its root by text alone.
        auto put = [&](LPCSTR root, BYTE type, LPCSTR group, CExpValue* pValue) {
            Map().SetAt(pValue->GetFormula()->GetKey(), pValue);
            tree.InsertFormula(root, type, group, pValue, root == kRootIndicator ? hRoot : nullptr, 0);
        };
        put(kRootIndicator, 1, "均线", MakeTestFormulaValue("MA", 1, "均线", 16, "", "MA1: MA(CLOSE,5);"));
        // The description has no MA in it, so a search of notes and description can reach this
        // formula only through the note set below.
        CExpValue* pEma = MakeTestFormulaValue("EMA", 1, "指数平均", 16, "", "E: EMA(C,12);");
        pEma->GetFormula()->SetNotes("参考MA");
        put(kRootIndicator, 1, "均线", pEma);
        put(kRootIndicator, 1, "", MakeTestFormulaValue("KDJ", 1, "随机指标", 16, "", "K: LLV(L,9);"));
        // The name and description hold no MA, but the source does. With a password set, the
        // source must not be searched, so this formula has to stay out of all results for "ma".
        put(kRootIndicator, 1, "", MakeTestFormulaValue("SECRET", 1, "保密", 16, "pw", "X: MA(C,9);"));
        put(kRootCondition, 2, "", MakeTestFormulaValue("CROSSMA", 2, "均线金叉", 16, "", "CROSS(MA(C,5),MA(C,10));"));
        tree.InsertFormula(kRootRecycle, 16, "", AddFormula("OLDMA", 1), tree.FindRootItem(kRootRecycle), 0);
        const std::string path = Folder() + "find.exp";
        // FALSE writes the file and 1 means success. EXPECT is needed here because ASSERT returns
        // without a value, which a function returning a string cannot do.
        EXPECT_EQ(tree.LoadSaveGroupFile(FALSE, path.c_str(), 0), 1);
        return path;
    }
    int Run(const std::vector<std::string>& args)
    {
        // Both streams are emptied first, so the checks after a run see that run's text alone.
        out.clear();
        err.clear();
        return formula_groups::RunFormulaGroups(args, out, err);
    }
    std::string out, err;
};

TEST_F(FormulaGroupsFindTest, TheFixtureOfTheProgramTestIsWhatTheModuleWrites)
{
    const std::string bytes = ReadAll(WriteFile());
    const std::string fixture = std::string(FM_MANAGER_DATA) + "/find.exp";
    // Being set is enough, whatever the value. The fixture is then written before the comparison
    // below, which reads back the bytes just saved.
    if (std::getenv("FM_WRITE_FIXTURES"))
        WriteAll(fixture, bytes);
    EXPECT_EQ(ReadAll(fixture), bytes) << "run with FM_WRITE_FIXTURES=1 to write it again";
}

TEST_F(FormulaGroupsFindTest, FindPrintsTheDialogsRowsThenTheCount)
{
    const std::string path = WriteFile();
    CExprNameMap::RemoveAll(&Map(), FALSE);  // the tool reads the file alone
    // The word is matched without regard to case and anywhere in a field. The group name is not a
    // searched field: EMA sits in group 均线, yet the search for 均线 with mask 0x1 gives MA alone,
    // found by its description, while CROSSMA matches the word but has type 2.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rows;  // sorted: the order is the map's
    } cases[] = {
        // Every field: names, notes, descriptions and sources; the protected
        // source and the recycle bin are left out.
        {{"find", path, "ma"},
         {Utf8(u8"CROSSMA\t均线金叉\t条件选股"), Utf8(u8"EMA\t指数平均\t技术指标"), Utf8(u8"MA\t均线\t技术指标")}},
        {{"find", path, "ma", "--scope", "name"},
         {Utf8(u8"CROSSMA\t均线金叉\t条件选股"), Utf8(u8"EMA\t指数平均\t技术指标"), Utf8(u8"MA\t均线\t技术指标")}},
        {{"find", path, "ma", "--scope", "notes,description"}, {Utf8(u8"EMA\t指数平均\t技术指标")}},
        {{"find", path, "e:", "--scope", "source"}, {Utf8(u8"EMA\t指数平均\t技术指标")}},
        {{"find", path, "ma", "--types", "2"}, {Utf8(u8"CROSSMA\t均线金叉\t条件选股")}},
        {{"find", path, Utf8(u8"均线"), "--types", "0x1"}, {Utf8(u8"MA\t均线\t技术指标")}},
        {{"find", path, "nothing"}, {}},
    };
    for (const Case& c : cases) {
        // A case with an option has five arguments and is labelled by the option and its value,
        // such as "--scope name"; the shorter ones are labelled by the word searched.
        SCOPED_TRACE(c.args.size() > 3 ? c.args[3] + " " + c.args[4] : c.args[2]);
        ASSERT_EQ(Run(c.args), 0) << err;
        EXPECT_EQ(err, "");
        // "N<TAB>row" lines numbered from 1, then the count line.
        std::vector<std::string> rows;
        size_t at = 0;
        int n = 0;
        // Takes one line per newline. Rows raise n, and the count line must then state the same n
        // and be the last line, so its newline has to end the output.
        for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
            const std::string line = out.substr(at, nl - at);
            if (line.rfind(Utf8(u8"找到 "), 0) == 0) {
                EXPECT_EQ(line, Utf8(u8"找到 ") + std::to_string(n) + Utf8(u8" 个对象"));
                EXPECT_EQ(nl + 1, out.size());
                break;
            }
            // The first row must start with "1" and a tab, the second with "2" and a tab. The
            // number is cut off before sorting, because it depends on the map's order.
            const std::string number = std::to_string(++n) + "\t";
            ASSERT_EQ(line.rfind(number, 0), 0u) << line;
            rows.push_back(line.substr(number.size()));
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(FormulaGroupsFindTest, AForeignFileIsSearchedAsItsImportPreviewShowsIt)
{
    foreign::Record indicator;
    indicator.name = "FMA";
    indicator.description = "外来均线";
    indicator.source = "X: MA(C,5);";
    // A copy of the indicator, so both records share one source text; kind 0 makes this one a
    // condition formula.
    foreign::Record condition = indicator;
    condition.kind = 0;
    condition.name = "FCROSS";
    condition.description = "外来交叉";
    const std::string path = Folder() + "foreign.exp";
    WriteAll(path, foreign::File({indicator, condition}).str());
    // Both descriptions hold the word, so it is the type mask 2 that leaves FCROSS as the single
    // row.
    ASSERT_EQ(Run({"find", path, Utf8(u8"外来"), "--scope", "description", "--types", "2"}), 0) << err;
    EXPECT_EQ(out, Utf8(u8"1\tFCROSS\t外来交叉\t条件选股\n找到 1 个对象\n"));
    // Neither name nor description has a bracket; both sources contain "MA(C,5)", so the count of
    // 2 shows that foreign sources are searched by default.
    ASSERT_EQ(Run({"find", path, "ma("}), 0) << err;
    EXPECT_NE(out.find(Utf8(u8"找到 2 个对象")), std::string::npos) << out;
}

TEST_F(FormulaGroupsFindTest, BadFilesAndOptionsAreRefused)
{
    const std::string path = WriteFile();
    const std::string text = Folder() + "text.exp";
    WriteAll(text, "not a formula file");
    const std::string cut = Folder() + "cut.exp";
    WriteAll(cut, ReadAll(path).substr(0, 40));
    // Status 1 stands for a file that cannot be used, 2 for a wrong command line. The mask 0x10000
    // is one more than 16 bits can hold and is refused like a word that is no number.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"find", Folder() + "none.exp", "MA"}, 1, "cannot be read"},
        {{"find", text, "MA"}, 1, Utf8(u8"不可识别的文件格式").c_str()},
        {{"find", cut, "MA"}, 1, "not read whole"},
        {{"find", path}, 2, "usage:"},
        {{"find", path, "MA", "--scope", "names"}, 2, "unknown scope"},
        {{"find", path, "MA", "--types", "x"}, 2, "bad type mask"},
        {{"find", path, "MA", "--types", "0x10000"}, 2, "bad type mask"},
        {{"find", path, "MA", "--scope"}, 2, "incomplete option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(Run(c.args), c.status);
        // Refusals print to err alone. This includes the cut file, of which no partial result is
        // shown, unlike the list command, which prints the records it could read.
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

}  // namespace
