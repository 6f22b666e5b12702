// formula-groups find: the find dialog's search over the formulas of a file.
#include "tools/formula-groups/GroupsTool.h"

#include <cstdlib>

#include "formula/ExprNameMap.h"
#include "manager/FormulaFindCore.h"
#include "manager/FormulaImport.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"
#include "tools/formula-groups/GroupsText.h"

namespace formula_groups {
namespace {

const char kFindUsage[] = "usage: formula-groups find FILE KEYWORD [--scope name,description,notes,wizard,source] "
                          "[--types MASK]\n";

// The formulas of a file in a map of their own, as the import preview
// holds them: a check-box tree over that map loads the file, of either form.
class Preview : public CFormulaTreeCore {
public:
    Preview() : CFormulaTreeCore("", &m_items)
    {
        // Pointing m_ownMap at this object's map makes the loaded formulas land there, where
        // FindInFile afterwards takes its snapshot from.
        m_mode = kTreeModeCheck;
        m_ownMap = &m_map;
    }
    // The formulas are removed in the destructor's body, while m_map and m_items still exist; the
    // members themselves are destroyed after it.
    ~Preview() override { CExprNameMap::RemoveAll(&m_map, FALSE); }
    CMemItemStore m_items;
    CExprNameMap m_map;
};

// Each hit as the dialog's row: 序, 名称, 描述, 位置.
class RowWriter : public CFormulaFindSink {
public:
    explicit RowWriter(std::string& out) : m_out(out) {}
    bool Running() override { return true; }
    void OnVisit(const CString&) override {}
    void OnHit(const FormulaFindHit& hit) override
    {
        // The counter is raised before it is printed, so rows number from 1 and Rows() equals the
        // last number written.
        m_out += std::to_string(++m_nRows) + "\t" + Utf8(hit.name) + "\t" + Utf8(hit.description) + "\t" +
                 Utf8(hit.place) + "\n";
    }
    int Rows() const { return m_nRows; }

private:
    std::string& m_out;
    int m_nRows = 0;
};

}  // namespace

int FindInFile(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    // args[0] is the word find itself, so three entries are the least: find, FILE and KEYWORD.
    if (args.size() < 3) {
        err += kFindUsage;
        return 2;
    }
    CString path, keyword;
    if (!ToCp936(args[1], path, err) || !ToCp936(args[2], keyword, err))
        return 2;
    WORD scope = kFindScopeAll;
    int typeMask = 0xFFFF;
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that stands last has no value to take, so it fails this test and ends in the
        // branch for unknown or incomplete options.
        if (a == "--scope" && i + 1 < args.size()) {
            if (!ParseFindScope(args[++i].c_str(), scope)) {
                err += "formula-groups: unknown scope " + args[i] + "\n" + kFindUsage;
                return 2;
            }
        } else if (a == "--types" && i + 1 < args.size()) {
            char* end = nullptr;
            // Base 0 accepts decimal, hexadecimal and octal: 16, 0x10 and 020 all give 16. The
            // empty text needs its own test below, since strtol then leaves end on the terminating
            // zero just as after a full parse. Overflow returns LONG_MAX or LONG_MIN, which the
            // range test refuses.
            const long mask = std::strtol(args[++i].c_str(), &end, 0);
            if (!end || *end || args[i].empty() || mask < 0 || mask > 0xFFFF) {
                err += "formula-groups: bad type mask " + args[i] + "\n" + kFindUsage;
                return 2;
            }
            typeMask = static_cast<int>(mask);
        } else {
            err += "formula-groups: unknown or incomplete option " + a + "\n" + kFindUsage;
            return 2;
        }
    }

    DetachHost();
    SetBuiltinRegistration([](CExprNameMap*) {});
    AttachHost(nullptr);
    int status = 0;
    {
        // The inner block destroys the preview, and with it the formulas in its map, before
        // DetachHost runs below.
        Preview preview;
        const int kind = LoadFormulaFilePreview(preview, path, 0);
        if (kind == kPreviewUnreadable) {
            err += "formula-groups: " + args[1] + ": cannot be read (missing or empty)\n";
            status = 1;
        } else if (kind == kPreviewUnknown) {
            err += Utf8(CString("不可识别的文件格式")) + "\n";
            status = 1;
        } else if (kind == kPreviewArchiveDamaged) {
            err += "formula-groups: " + args[1] + ": not read whole (damaged or cut short)\n";
            status = 1;
        } else {
            CFormulaFindSnapshot snapshot;
            snapshot.Take(&preview.m_map);
            RowWriter rows(out);
            // RowWriter appends to out as the hits arrive, so the count can be written only after
            // the search returns. No hit still gives the line with 0.
            RunFormulaFind(snapshot, keyword, scope, typeMask, rows);
            out += Utf8(CString("找到 ")) + std::to_string(rows.Rows()) + Utf8(CString(" 个对象")) + "\n";
        }
    }
    DetachHost();
    SetBuiltinRegistration(nullptr);
    return status;
}

}  // namespace formula_groups
