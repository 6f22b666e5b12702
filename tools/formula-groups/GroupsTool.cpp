/*
 * Carries out the formula-groups subcommands: printing the records of a group file, building one
 * from a page and named groups, turning a foreign file into one, and passing a search on to
 * FindInFile. RunFormulaGroups picks the handler by the first argument; the handler appends to out
 * and err and returns the exit status. List reads the archive itself, record by record, while
 * Build and Convert fill a formula tree and let its LoadSaveGroupFile write the target. Those two
 * work between AttachHost and DetachHost, and their tree is destroyed before the final detach.
 * Text appended before an exception stays in out and err.
 */
#include "tools/formula-groups/GroupsTool.h"

#include <cstdio>

#include "formula/Expression.h"
#include "formula/FormulaFile.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "manager/FormulaImport.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"
#include "tools/formula-calc/CalcText.h"
#include "tools/formula-groups/GroupsText.h"

namespace formula_groups {
namespace {

const char kUsage[] =
    "usage: formula-groups list FILE\n"
    "       formula-groups build OUT --page NAME [--from FILE] [--group NAME]...\n"
    "       formula-groups convert FILE OUT\n"
    "       formula-groups find FILE KEYWORD [--scope name,description,notes,wizard,source] [--types MASK]\n";

std::string Number(long long n) { return std::to_string(n); }

// "NAME<TAB>FORMULA-TYPE<TAB>0xFLAGS<TAB>PARAM,..." of a formula.
std::string FormulaColumns(const CExpression& formula)
{
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%lX", static_cast<unsigned long>(formula.GetFlags()));
    std::string params;
    if (const CExprNameMap* pParams = formula.GetParamMap()) {
        // Parameters come out in the map's own order, each named by looking its value up again. An
        // empty slot is skipped before the comma is added, so it leaves no gap in the list.
        for (INT_PTR i = 0; i < pParams->GetOrderCount(); ++i) {
            const CObject* pValue = pParams->GetOrderAt(i);
            if (!pValue)
                continue;
            if (!params.empty())
                params += ",";
            params += Utf8(pParams->FindName(pValue));
        }
    }
    return Utf8(formula.GetName()) + "\t" + Number(formula.GetType()) + "\t" + flags + "\t" + params;
}

int List(const std::string& pathUtf8, std::string& out, std::string& err)
{
    CString path;
    if (!ToCp936(pathUtf8, path, err))
        return 2;
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, &error)) {
        err += "formula-groups: " + pathUtf8 + ": cannot be opened\n";
        return 1;
    }
    int status = 0;
    try {
        // The archive is local to the try block, so it is gone before file.Abort() closes the file
        // beneath it, on the normal path and after an exception alike.
        CArchive ar(&file, CArchive::load, 4096);
        CFormulaFileHeader header;
        header.Serialize(ar);
        // The header row is written before the header is checked, so a file of another version
        // still shows its numbers and label. m_nReserved is the number of records that the loop
        // below reads.
        out += Number(header.m_nReserved) + "\t" + Number(header.m_nVersion) + "\t" + Utf8(header.m_strLabel) + "\n";
        if (!header.IsValid()) {
            err += "formula-groups: " + pathUtf8 + ": not a formula file of version " +
                   Number(kFormulaFileVersion) + "\n";
            return 1;
        }
        for (int32_t i = 0; i < header.m_nReserved; ++i) {
            FormulaTreeRecord record;
            record.Serialize(ar);
            const CValue* pValue = record.m_pValue;
            const CExpression* pFormula = pValue ? pValue->GetFormula() : nullptr;
            // The tag follows from the value alone: none, condition, or formula for the rest. A
            // value that is no condition and whose GetFormula gives null therefore gets the
            // formula tag but no formula columns.
            const int tag = !pValue ? kValueTagNone : (pValue->IsConditionValue() ? kValueTagCondition : kValueTagFormula);
            out += Number(record.m_level) + "\t" + Number(record.m_type) + "\t" + Utf8(record.m_text) + "\t" +
                   Number(record.m_image) + "\t" + Number(record.m_selectedImage) + "\t" + Number(tag);
            if (pFormula)
                out += "\t" + FormulaColumns(*pFormula);
            out += "\n";
            // The record leaves its value to the caller, so it is freed here. This has to follow
            // the use of pFormula, which was obtained from that value.
            delete record.m_pValue;
        }
    } catch (CException* e) {
        // Exceptions of this framework are thrown as pointers and must be released with Delete().
        // Rows of the records read so far remain in out, next to the message and status 1.
        e->Delete();
        err += "formula-groups: " + pathUtf8 + ": not read whole (damaged or cut short)\n";
        status = 1;
    }
    file.Abort();
    return status;
}

// A manager page of that name over empty shared maps.
class Page : public CFormulaTreeCore {
public:
    explicit Page(LPCSTR name) : CFormulaTreeCore(name, &m_items) { m_mode = kTreeModeManager; }
    CMemItemStore m_items;
};

int Build(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    // The word build and OUT are required; the page name is checked after the options are read.
    if (args.size() < 2) {
        err += kUsage;
        return 2;
    }
    CString target, page, from;
    bool bFrom = false, bPage = false;
    std::vector<CString> groups;
    if (!ToCp936(args[1], target, err))
        return 2;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --group adds to the list each time it occurs, while a repeated --page or --from replaces
        // the earlier value.
        if ((a == "--page" || a == "--from" || a == "--group") && i + 1 < args.size()) {
            CString value;
            if (!ToCp936(args[++i], value, err))
                return 2;
            if (a == "--page") {
                page = value;
                bPage = true;
            } else if (a == "--from") {
                from = value;
                bFrom = true;
            } else {
                groups.push_back(value);
            }
        } else {
            err += "formula-groups: unknown or incomplete option " + a + "\n" + kUsage;
            return 2;
        }
    }
    // The second test refuses a --page that was given with an empty name.
    if (!bPage || page.IsEmpty()) {
        err += "formula-groups: build needs --page NAME\n" + std::string(kUsage);
        return 2;
    }

    DetachHost();
    SetBuiltinRegistration([](CExprNameMap*) {});
    AttachHost(nullptr);
    int status = 0;
    {
        Page tree(page);
        // The page is loaded first, then the groups are added in command-line order, and the tree
        // is stored last, because LoadSaveGroupFile writes what the tree holds at that moment. Its
        // FALSE argument selects storing.
        tree.Reload(page, GetGroupType(page), bFrom ? from.GetString() : "");
        for (const CString& group : groups)
            tree.AddGroup(group);
        if (!tree.LoadSaveGroupFile(FALSE, target, 0)) {
            err += "formula-groups: " + args[1] + ": could not be written (left as it was)\n";
            status = 1;
        }
    }
    DetachHost();
    SetBuiltinRegistration(nullptr);
    return status;
}

// convert FILE OUT: a foreign file read as the import reads it, every
// formula of the preview checked and OUT written as the export writes it.
int Convert(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    if (args.size() != 3) {
        err += kUsage;
        return 2;
    }
    CString source, target;
    if (!ToCp936(args[1], source, err) || !ToCp936(args[2], target, err))
        return 2;
    std::vector<BYTE> bytes;
    if (!ReadFormulaFileBytes(source, bytes)) {
        err += "formula-groups: " + args[1] + ": cannot be opened\n";
        return 1;
    }
    // The kind is settled before the host is attached and before OUT is touched. A file that is
    // already an archive gets a message of its own; what is neither archive nor foreign is refused
    // as unknown.
    const int kind = ClassifyFormulaFile(bytes.data(), bytes.size());
    if (kind == kFormulaFileArchive) {
        err += "formula-groups: " + args[1] + ": already a formula group file, nothing to convert\n";
        return 1;
    }
    if (kind != kFormulaFileForeign) {
        err += Utf8("不可识别的文件格式") + "\n";
        return 1;
    }

    DetachHost();
    SetBuiltinRegistration([](CExprNameMap*) {});
    AttachHost(nullptr);
    int status = 0;
    {
        CMemImportPreview preview;
        LegacyRecordList records;
        int rejected = 0;
        // Records that do not fit are counted and passed over. They lead to a message in err but
        // leave the status at 0, so the rest is still converted.
        CutForeignFile(bytes.data(), bytes.size(), records, &rejected);
        for (const LegacyFormulaRecord& record : records)
            ImportLegacyRecord(preview.m_ownMap, 0, record, &preview);
        if (rejected)
            err += "formula-groups: " + args[1] + ": " + Number(rejected) + " record(s) do not fit and were left out\n";
        // The check marks are set after the import, since they can reach only items already in the
        // tree, and before the store, which writes the checked formulas.
        preview.SetCheckRecursive(nullptr, kCheckOn);
        if (!preview.LoadSaveGroupFile(FALSE, target, 0)) {
            err += "formula-groups: " + args[2] + ": could not be written (left as it was)\n";
            status = 1;
        }
    }
    DetachHost();
    SetBuiltinRegistration(nullptr);
    return status;
}

}  // namespace

int RunFormulaGroups(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    try {
        // list takes exactly one file, so any other number of arguments falls through to the usage
        // text. The other commands check their own counts.
        if (args.size() == 2 && args[0] == "list")
            return List(args[1], out, err);
        if (!args.empty() && args[0] == "build")
            return Build(args, out, err);
        if (!args.empty() && args[0] == "convert")
            return Convert(args, out, err);
        if (!args.empty() && args[0] == "find")
            return FindInFile(args, out, err);
        err += kUsage;
        return 2;
    } catch (CException* e) {
        // Both handlers fall through to the shared message and status 1 below. The catch-all keeps
        // C++ exceptions from leaving the tool.
        e->Delete();
    } catch (...) {
    }
    err += "formula-groups: failed\n";
    return 1;
}

}  // namespace formula_groups
