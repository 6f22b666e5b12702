// Helpers of the tests that load the module DLL into the sample host: a
// private copy of the module DLL in a folder of its own (so that its Setting
// folder and group files belong to one test), formulas of the host's own
// making, group files written by this program's own formula trees, and
// reading the manager's pages through the tree-view messages.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/SampleHost.h"
#include "manager/FormulaItemStore.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"
#include "tests/harness/WindowFind.h"

namespace moduletest {

// A file beside the test program.
inline std::string BesideProgram(const char* pszName)
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/") + 1) + pszName;
}

// Runs the waiting messages (a WM_QUIT of a nested loop is dropped).
inline void Pump()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

inline void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(h, &data));
        ::FindClose(h);
    }
    ::RemoveDirectoryA(folder.c_str());
}

// A formula of the host's own making in its map under its key, compiled.
inline CExpression* AddHostFormula(CSampleHost& host, const char* pszName, const char* pszSource, BYTE nType = 1)
{
    auto* pFormula = new CExpression(&host.ExprMap(), &host.VarMap(), &host.FuncMap());
    pFormula->SetName(pszName);
    pFormula->SetType(nType);
    pFormula->Compile(pszSource);
    auto* pValue = new CExpValue;
    pValue->SetData(pFormula);
    host.ExprMap().SetAt(pFormula->GetKey(), pValue);
    return pFormula;
}

// The module's find dialog ("公式查找"), or null.
inline HWND FindFindDialog() { return ::FindWindowA(nullptr, "公式查找"); }

// Searches in a find dialog and waits for its count line.
inline bool SearchInFindDialog(HWND hFind, const char* keyword)
{
    ::SetWindowTextA(::GetDlgItem(hFind, 7057), keyword);
    ::SendMessageA(hFind, WM_COMMAND, MAKEWPARAM(7055, BN_CLICKED), 0);
    return harness::PumpUntil(
        [&] {
            return harness::ControlTextBytes(hFind, 7065).rfind("找到", 0) == 0 &&
                   ::IsWindowEnabled(::GetDlgItem(hFind, 7055));
        },
        30000);
}

// A double click on a list view's row, x pixels into it.
inline void DoubleClickListRow(HWND hList, int nRow, int x)
{
    RECT rc = {LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageA(hList, LVM_GETITEMRECT, nRow, reinterpret_cast<LPARAM>(&rc));
    const LPARAM at = MAKELPARAM(rc.left + x, (rc.top + rc.bottom) / 2);
    ::SendMessageA(hList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(hList, WM_LBUTTONUP, 0, at);
    ::SendMessageA(hList, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageA(hList, WM_LBUTTONUP, 0, at);
}

// A double click on a row of a find dialog's result list.
inline void ActivateFindRow(HWND hFind, int nRow) { DoubleClickListRow(::GetDlgItem(hFind, 7062), nRow, 40); }

// FormulaModule.dll copied into a new temporary folder, removed again.
class PrivateModule {
public:
    PrivateModule()
    {
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        static int s_nCount = 0;
        for (int i = 0; i < 1000 && m_folder.empty(); ++i) {
            const std::string folder = std::string(temp) + "fm-module-" + std::to_string(::GetCurrentProcessId()) +
                                       "-" + std::to_string(++s_nCount);
            if (::CreateDirectoryA(folder.c_str(), nullptr))
                m_folder = folder;
        }
        if (!m_folder.empty()) {
            ::CopyFileA(BesideProgram("FormulaModule.dll").c_str(), DllPath().c_str(), FALSE);
            ::CreateDirectoryA(SettingFolder().c_str(), nullptr);
        }
    }
    ~PrivateModule()
    {
        if (!m_folder.empty())
            RemoveTree(m_folder);
    }
    PrivateModule(const PrivateModule&) = delete;
    PrivateModule& operator=(const PrivateModule&) = delete;

    std::string DllPath() const { return m_folder + "\\FormulaModule.dll"; }
    std::string SettingFolder() const { return m_folder + "\\Setting"; }
    // The group file of a manager page (its caption, code page 936).
    std::string GroupFile(const char* pszPage) const { return SettingFolder() + "\\" + pszPage + ".exp"; }

private:
    std::string m_folder;
};

// A formula tree of this program over a tree in memory.
class FileTree : public CFormulaTreeCore {
public:
    explicit FileTree(LPCSTR name) : CFormulaTreeCore(name, &m_items) { m_mode = kTreeModeManager; }
    ~FileTree() override { FreeNodes(); }
    CMemItemStore m_items;
};

struct FormulaSpec {
    const char* name;
    const char* source;
    const char* notes = nullptr;  // usage notes
};

// Writes the group file a manager page of that caption and type would write
// holding the formulas in one group; built on this program's own maps, which
// are gone again afterwards.
inline bool WriteGroupFile(const std::string& path, LPCSTR page, BYTE type, LPCSTR group,
                           const std::vector<FormulaSpec>& formulas)
{
    DetachHost();
    AttachHost(nullptr);
    bool bStored = false;
    {
        FileTree tree(page);
        tree.Reload(page, type, (path + ".none").c_str());
        for (const FormulaSpec& f : formulas) {
            auto* pFormula = new CExpression(GetHostExprMap(), GetHostVarMap(), GetHostFuncMap());
            pFormula->SetName(f.name);
            pFormula->SetType(type);
            pFormula->Compile(f.source);
            if (f.notes)
                pFormula->SetNotes(f.notes);
            auto* pValue = new CExpValue;
            pValue->SetData(pFormula);
            GetHostExprMap()->SetAt(pFormula->GetKey(), pValue);
            tree.InsertFormula(page, type, group, pValue, nullptr, 0);
        }
        bStored = tree.LoadSaveGroupFile(FALSE, path.c_str(), 0) == 1;
    }
    DetachHost();
    return bStored;
}

// --- a page read through its window ------------------------------------------------------------

inline std::string ItemText(HWND hTree, HTREEITEM hItem)
{
    char text[260] = {};
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

inline UINT ItemState(HWND hTree, HTREEITEM hItem, UINT nMask)
{
    TVITEMA item = {};
    item.mask = TVIF_STATE;
    item.hItem = hItem;
    item.stateMask = nMask;
    ::SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.state & nMask;
}

inline HTREEITEM NextItem(HWND hTree, HTREEITEM hItem, UINT nCode)
{
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(hTree, TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
}

// Item texts depth first, each level indented by two blanks, one a line.
inline std::string DumpLevel(HWND hTree, HTREEITEM hFirst, int depth)
{
    std::string out;
    for (HTREEITEM h = hFirst; h; h = NextItem(hTree, h, TVGN_NEXT)) {
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + ItemText(hTree, h) + "\n";
        out += DumpLevel(hTree, NextItem(hTree, h, TVGN_CHILD), depth + 1);
    }
    return out;
}

inline std::string DumpTree(HWND hTree) { return DumpLevel(hTree, NextItem(hTree, nullptr, TVGN_ROOT), 0); }

// The first item of that text, depth first.
inline HTREEITEM FindItem(HWND hTree, HTREEITEM hFirst, const std::string& text)
{
    for (HTREEITEM h = hFirst; h; h = NextItem(hTree, h, TVGN_NEXT)) {
        if (ItemText(hTree, h) == text)
            return h;
        if (HTREEITEM hFound = FindItem(hTree, NextItem(hTree, h, TVGN_CHILD), text))
            return hFound;
    }
    return nullptr;
}

inline HTREEITEM FindItem(HWND hTree, const std::string& text)
{
    return FindItem(hTree, NextItem(hTree, nullptr, TVGN_ROOT), text);
}

// A page of the manager window by tab index.
inline HWND PageWindow(HWND hManager, int nTab)
{
    return ::GetDlgItem(::GetDlgItem(hManager, 1080), 1001 + nTab);
}

// The formula of a name in a map whose values the module made (this
// program's run-time classes are not the module's, so no IsKindOf).
inline CExpression* FormulaInMap(CExprNameMap& map, const char* pszName)
{
    POSITION pos = map.GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        map.GetNextAssoc(pos, key, pObject);
        auto* pFormula = pObject ? static_cast<CExpression*>(static_cast<CValue*>(pObject)->GetExpression()) : nullptr;
        if (pFormula && pFormula->GetName() == pszName)
            return pFormula;
    }
    return nullptr;
}

}  // namespace moduletest
