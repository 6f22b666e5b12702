// The fixture of the DLL tests of the linkage analysis and the indicator
// and intelligent selections: a private module with a technical indicator
// page and a condition-selection page, the sample host showing, the
// manager made hidden, and requests opened as the host opens them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostAnalysisAnswers.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace analysistest {

using harness::StepScript;

// Binary mode keeps line ends and 0x1A bytes as they are on disk. A file that cannot be opened
// gives an empty string, the same as an empty file.
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces an existing file. The stream closes on return, so the bytes can be read back at once; a
// failed write is not reported.
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The four bytes in memory order, low byte first on Windows: I32(1) is 01 00 00 00.
inline std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Always eight bytes, two of market and six of code, so code must point to at least six readable
// characters.
inline std::string Key(uint16_t market, const char* code)
{
    return std::string(reinterpret_cast<const char*>(&market), 2) + std::string(code, 6);
}
// Skips the first four bytes of the record and takes the next eight, ready to compare with Key.
// Null gives an empty string, which equals no Key result.
inline std::string KeyOf(const void* pRecord)
{
    return pRecord ? std::string(static_cast<const char*>(pRecord) + 4, 8) : std::string();
}

inline std::string CellText(HWND hList, int nRow, int nColumn)
{
    // Zeroed, so a cell the list does not answer for reads as empty; longer texts are cut at 259
    // bytes.
    char text[260] = {};
    LVITEMA item = {};
    item.iSubItem = nColumn;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(hList, LVM_GETITEMTEXTA, nRow, reinterpret_cast<LPARAM>(&item));
    return text;
}

inline int ColumnCount(HWND hList)
{
    // The columns are counted through the header control, which holds one item for each.
    const HWND hHeader = reinterpret_cast<HWND>(::SendMessageA(hList, LVM_GETHEADER, 0, 0));
    return static_cast<int>(::SendMessageA(hHeader, HDM_GETITEMCOUNT, 0, 0));
}

inline int RowCount(HWND hList) { return static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)); }

// A list view's texts, one row a line, cells separated by "|".
inline std::string ListRows(HWND hList)
{
    // Two rows of two cells give "a|b\nc|d\n"; an empty list gives an empty string.
    std::string out;
    for (int r = 0; r < RowCount(hList); ++r) {
        for (int c = 0; c < ColumnCount(hList); ++c)
            out += (c ? "|" : "") + CellText(hList, r, c);
        out += "\n";
    }
    return out;
}

// The cells of one column, top down.
inline std::vector<std::string> ColumnCells(HWND hList, int nColumn)
{
    std::vector<std::string> cells;
    for (int r = 0; r < RowCount(hList); ++r)
        cells.push_back(CellText(hList, r, nColumn));
    return cells;
}

inline std::string ColumnCaptions(HWND hList)
{
    std::string out;
    for (int c = 0; c < ColumnCount(hList); ++c) {
        char text[260] = {};
        LVCOLUMNA column = {};
        // The mask names the fields to fill in; without LVCF_TEXT the caption would not be
        // fetched.
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ::SendMessageA(hList, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
        out += (c ? "|" : "") + std::string(text);
    }
    return out;
}

class AnalysisTest : public ::testing::Test {
protected:
    // The group files and PrepareSetting come before LoadModule, so the module finds them when it
    // loads. Each ASSERT leaves SetUp on failure, yet TearDown still runs.
    void SetUp() override
    {
        using moduletest::WriteGroupFile;
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "涨幅",
                                   {{"XRISE", "R: C;"}, {"RISE", "R: (C/REF(C,1)-1)*100;"},
                                    {"TWO", "A: C; B: REF(C,1);"}}));
        // UP5 holds when C goes from 100 to 106, as 1.06 exceeds 1.05, but not at 104. ALL holds
        // for any positive C and NONE for none of them, which gives a full and an empty result.
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("条件选股"), "条件选股", 2, "信号",
                                   {{"UP5", "C/REF(C,1)>1.05;", "涨幅超过5%的股票"}, {"ALL", "C>0;"}, {"NONE", "C<0;"}}));
        PrepareSetting();
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        const std::string dll = module.DllPath();
        // Keeps the trailing backslash, so a file name can be appended directly.
        folder = dll.substr(0, dll.find_last_of('\\') + 1);
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
        moduletest::Pump();
    }
    // The drag watch is dropped first, so that nothing a finished test handed over is called
    // during the unload. The module goes before the host window it was opened with.
    void TearDown() override
    {
        host.WatchDragData(nullptr);
        host.Module().Unload();
        host.Destroy();
        moduletest::Pump();
    }
    // Files a test puts into the Setting folder before the module loads.
    virtual void PrepareSetting() {}

    const ModuleExports& X() { return host.Module().Exports(); }
    std::string Setting(const char* name) const { return module.SettingFolder() + "\\" + name; }

    // KivOpenExpress with the script running inside the call.
    int Express(int32_t nCode, StepScript& script)
    {
        OpenExpressRequest request(0);
        request.code = nCode;
        // Only these two codes pass the slot. It is a field rather than a local, so its value
        // outlasts the call and is handed on to the next such request.
        request.data2 = (nCode == 0x920 || nCode == 0x930) ? &slot : nullptr;
        // Started before the call because the call may not return until the script has closed the
        // dialog it opened.
        script.Start();
        const int n = X().pfnOpenExpress(0, &request);
        // Steps still open when the call returns get their messages here; a failed script ends the
        // wait early.
        harness::PumpUntil([&] { return script.Finished() || script.Failed(); }, 5000);
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return n;
    }
    // For requests that need no script: nothing here would close a dialog that waits for the user,
    // and the slot stays unset even for 0x920.
    int Express(int32_t nCode)
    {
        OpenExpressRequest request(0);
        request.code = nCode;
        return X().pfnOpenExpress(0, &request);
    }
    static StepScript::Condition Gone(const HWND* ph)
    {
        // The handle is read through the pointer at each check, so an earlier step may fill it in
        // later. A handle still null does not count as gone. The variable must outlive the script.
        return [ph] { return *ph && !::IsWindow(*ph); };
    }
    // The "Compile Data" codes (and 0x10000000 | the "Compile Drag Data"
    // codes) the host received since entry nFrom of its log.
    std::vector<uint32_t> Codes(size_t nFrom = 0) const
    {
        std::vector<uint32_t> codes;
        const auto& entries = host.Log().Entries();
        // Log order is kept: wParam 5 gives 5 as compile data and 0x10000005 as drag data. Passing
        // the log size taken before an action leaves only the codes that follow it.
        for (size_t i = nFrom; i < entries.size(); ++i) {
            const HostRequest& r = entries[i];
            if (r.message == "Compile Data" || r.message == "Compile Drag Data")
                codes.push_back(r.message == "Compile Data" ? r.wParam : 0x10000000u | r.wParam);
        }
        return codes;
    }

    // Declared before host, so it is destroyed after it.
    moduletest::PrivateModule module;
    CSampleHost host;
    std::string folder;
    void* slot = nullptr;
};

}  // namespace analysistest
