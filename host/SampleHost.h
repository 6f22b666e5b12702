// The sample host: a stand-in for the client application that loads the
// formula module. Its main window registers the host-link messages and
// answers them: "Compile Data" 0 with the shared-object array (its three
// formula maps, its callback, the default data source, an image list, the
// field-name dictionary, its own allocator pair and the finance-field
// table); the data source's requests (0x10001 to 0x10007) and the stock
// look-ups (19, 29) from its sample market; other codes through handlers
// that tests and later tools install, 0 otherwise. Every request it
// receives is logged with the bytes of its record.
//
// Every object an answer points to lives as long as the host, so the module
// may keep and read it; the host outlives the module's use of it (it
// unloads the module last).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "formula/Allocators.h"
#include "formula/ExprNameMap.h"
#include "framework/core/Arrays.h"
#include "framework/win/ImageList.h"
#include "host/HostRequestLog.h"
#include "host/HostTables.h"
#include "host/ModuleLoader.h"
#include "host/SampleMarket.h"
#include "shell/base/HostLink.h"

class CHostAlarmRun;
class CHostAnalysis;
class CHostBlockAnalysis;
class CHostSelection;
class CHostTestStocks;

class CSampleHost {
public:
    // The host callback of slot 3.
    typedef int(FORMULA_CDECL* PFN_HOST_NOTIFY)(void* pValue, int nWhat, void* pFormula, int nCode);
    // A "Compile Data" answer: lParam -> the result.
    using Handler = std::function<LRESULT(LPARAM)>;

    // The formula trees' image indexes reach 28 (a placed group); the
    // combined-condition groups take 44 and 45.
    static constexpr int kImageCount = 46;

    // Registers the host-link messages. One host per process receives the
    // callback's calls: the last one made.
    CSampleHost();
    ~CSampleHost();
    CSampleHost(const CSampleHost&) = delete;
    CSampleHost& operator=(const CSampleHost&) = delete;

    // Makes the main window (hidden unless bVisible) and the image list;
    // false when the window could not be made.
    bool Create(bool bVisible = false, LPCSTR lpszTitle = "样例宿主");
    void Destroy();
    HWND GetWindow() const noexcept;
    // A program posts WM_QUIT when its main window is destroyed.
    void SetQuitOnDestroy(bool bQuit) noexcept { m_bQuitOnDestroy = bQuit; }

    // The id under which a host-link message was registered.
    UINT MessageId(HostMessage m) const noexcept { return m_messageIds[static_cast<int>(m)]; }

    // How many slots the handshake answer holds: 11 by default; 9 or 10
    // (some of the lent objects missing) or 8 and fewer for tests; 0
    // answers the handshake with 0. False, nothing changed, outside 0 to 11.
    bool SetAnswerSlots(int nSlots);
    int AnswerSlots() const noexcept { return m_nAnswerSlots; }
    // The eleven objects the answer lends, in slot order (what slot i holds
    // when the answer has it).
    void* SlotObject(int nSlot) noexcept;

    // Slots 4 and 5: the default data source and its companion value; the
    // market's default source and 0 unless changed.
    void SetDefaultDataSource(void* pSource, DWORD_PTR dwCompanion);

    // Answers a "Compile Data" code (other than 0) with a handler in place
    // of the market's answer; an empty handler gives the answer 0.
    void AnswerCompileData(int32_t nCode, Handler handler);
    // The handler in place for a code (empty: none), so that a new one can
    // pass on what it does not answer itself.
    Handler CompileDataHandler(int32_t nCode) const;

    // The alarm run and the alarm dialogs' requests (host/HostAlarmAnswers.h).
    CHostAlarmRun& Alarms() noexcept { return *m_pAlarms; }
    // The test sheet's stock groups (67, host/HostTestStocks.h).
    CHostTestStocks& TestStocks() noexcept { return *m_pTestStocks; }

    CExprNameMap& ExprMap() noexcept { return m_exprMap; }
    CExprNameMap& VarMap() noexcept { return m_varMap; }
    CExprNameMap& FuncMap() noexcept { return m_funcMap; }
    CImageList& ImageList() noexcept { return m_imageList; }
    CHostFieldNames& FieldNames() noexcept { return m_fieldNames; }
    CHostFinanceFields& FinanceFields() noexcept { return m_financeFields; }
    CSampleMarket& Market() noexcept { return m_market; }
    // The condition selection's answers and their market (30022, 9, 30025, 1).
    CHostSelection& Selection() noexcept { return *m_selection; }
    // The indicator and intelligent selections' and the linkage analysis'
    // answers (host/HostAnalysisAnswers.h).
    CHostAnalysis& Analysis() noexcept { return *m_analysis; }
    // The block analysis's classes and answers (22, 10, 11, 12).
    CHostBlockAnalysis& Blocks() noexcept { return *m_blocks; }
    // Called with every "Compile Drag Data" the host receives, before it
    // answers (0); null stops watching.
    void WatchDragData(std::function<void(WPARAM, LPARAM)> watcher) { m_dragWatcher = std::move(watcher); }
    static PFN_HOST_NOTIFY NotifyProc() noexcept { return &OnNotify; }

    CHostRequestLog& Log() noexcept { return m_log; }
    const CHostRequestLog& Log() const noexcept { return m_log; }

    // Runs a task from a later message of the host window (after nDelayMs
    // milliseconds when not 0), in whichever message loop runs then.
    void Post(std::function<void()> task, UINT nDelayMs = 0);
    // The manager's window (a child of the main window) fills the main
    // window's client area from now on.
    void HoldManager(HWND hManager);

    CModuleLoader& Module() noexcept { return m_module; }
    bool LoadModule(LPCSTR lpszPath) { return m_module.Load(lpszPath); }

private:
    class CMainWnd;
    friend class CMainWnd;

    static int FORMULA_CDECL OnNotify(void* pValue, int nWhat, void* pFormula, int nCode);
    // The index of a registered host-link message, or -1.
    int MessageIndex(UINT message) const noexcept;
    LRESULT OnHostMessage(HostMessage m, WPARAM wParam, LPARAM lParam);
    LRESULT AnswerCompileData(WPARAM wParam, LPARAM lParam);
    void RebuildAnswer();
    void PlaceManager();
    bool MakeImageList();
    void Paint(HDC hDC, const RECT& rcClient) const;

    // Destroyed last: the values in the maps may be the module's objects.
    CModuleLoader m_module;
    UINT m_messageIds[kHostMessageCount] = {};
    CExprNameMap m_exprMap, m_varMap, m_funcMap;
    CImageList m_imageList;
    CHostFieldNames m_fieldNames;
    CHostFinanceFields m_financeFields;
    CSampleMarket m_market;
    void* m_pDataSource = nullptr;
    DWORD_PTR m_dwDataSourceCompanion = 0;
    int m_nAnswerSlots = kSharedSlotCount;
    CPtrArray m_answer;  // the framework pointer array the handshake reads
    std::map<int32_t, Handler> m_handlers;
    std::shared_ptr<CHostSelection> m_selection;
    std::shared_ptr<CHostAnalysis> m_analysis;
    std::shared_ptr<CHostBlockAnalysis> m_blocks;
    std::function<void(WPARAM, LPARAM)> m_dragWatcher;
    CHostRequestLog m_log;
    std::unique_ptr<CMainWnd> m_pWnd;
    bool m_bQuitOnDestroy = false;
    HWND m_hManager = nullptr;
    std::map<UINT_PTR, std::function<void()>> m_tasks;  // timer id -> task
    std::unique_ptr<CHostAlarmRun> m_pAlarms;
    std::unique_ptr<CHostTestStocks> m_pTestStocks;
    UINT_PTR m_nNextTask = 1;
};
