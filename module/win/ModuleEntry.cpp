// The module's entry: the seven exports through which the host drives it,
// the module interface and application objects, and what happens at load
// and unload. Everything behind the exports is done by the formula manager.
//
// Load makes only registrations and tables, in the order written out in
// ModuleStartup (never the order of static initialisers between units); no
// file is read, no window made, the host not contacted. No C++ exception
// leaves an export: each is caught, logged to the run log and answered with
// 0 or null.
#include <windows.h>

#include "formula/EvaluatorSeries.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/App.h"
#include "framework/win/RichEdit.h"
#include "manager/win/DlgFormulaMan.h"
#include "module/ExpressRouting.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"
#include "shell/base/RunLog.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/ModuleWindows.h"

namespace {

void ReportExportFailure(LPCSTR lpszExport) noexcept
{
    try {
        CString text;
        text.Format("%s ", lpszExport);
        WriteFailureReport(kLogModuleManager, "ModuleEntry", 0, DescribeOtherFailure(text));
    } catch (...) {
    }
}

}  // namespace

// The module's application object; its profile holds the information-data
// path.
class CFormulaModuleApp : public CWinApp {
public:
    CFormulaModuleApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override { return CWinApp::InitInstance(); }
    int ExitInstance() override { return CWinApp::ExitInstance(); }
    BOOL PreTranslateMessage(MSG* pMsg) override { return CWinThread::PreTranslateMessage(pMsg); }
};

// The exports call it; its one duty is at unload: unless the host owns the
// manager (open mode 1), a manager that still exists is deleted.
class CModuleInterface {
public:
    virtual ~CModuleInterface();
};

namespace {

CFormulaModuleApp theApp;
CModuleInterface theModule;

CString ReadAppProfile(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    return theApp.GetProfileString(lpszSection, lpszEntry, lpszDefault);
}

// Everything load does, in this order.
void ModuleStartup()
{
    RegisterHostMessages();
    SetOpenMode(0);
    SetAppProfileReader(&ReadAppProfile);
}

// At unload: the manager's window goes (none may outlive the code of its
// window procedure); the object too unless the host owns it.
void EndManager(bool bDeleteObject) noexcept
{
    CDlgFormulaMan* pMan = GetFormulaManDialog();
    if (!pMan)
        return;
    *FormulaManSlot() = nullptr;  // its window going must not delete it as well
    try {
        if (pMan->GetSafeHwnd())
            pMan->DestroyWindow();
        if (bDeleteObject)
            delete pMan;
    } catch (...) {
        ReportExportFailure("unload");
    }
}

// Steps 3 to 6 of opening: the manager object and its window.
CDlgFormulaMan* CreateManager()
{
    if (CDlgFormulaMan* pMan = GetFormulaManDialog())
        return pMan;
    // The manager's editors are rich-edit controls.
    AfxInitRichEdit2();
    auto* pMan = new CDlgFormulaMan(nullptr, FormulaManSlot());
    *FormulaManSlot() = pMan;
    // The popup style is the template's own when the window is made: a child
    // restyled later would not be a top-level window.
    const bool bPopup = GetOpenMode() == 2;
    if (!pMan->CreatePopupOrChild(GetHostMainWindow(), bPopup)) {
        if (GetFormulaManDialog() == pMan) {
            *FormulaManSlot() = nullptr;
            delete pMan;
        }
        return nullptr;
    }
    theApp.m_pMainWnd = pMan;
    if (bPopup)
        SetOpenMode(0);
    return pMan;
}

INT_PTR ManagerAnswer(CDlgFormulaMan* pMan)
{
    if (!pMan)
        return 0;
    return GetOpenMode() != 0 ? reinterpret_cast<INT_PTR>(pMan) : reinterpret_cast<INT_PTR>(pMan->GetSafeHwnd());
}

LRESULT OnDragMessage(CDlgFormulaMan* pMan, WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0 || lParam == 0)
        return 0;
    if (wParam == CDD_REFRESH_FORMULA) {
        pMan->SendMessage(GetHostMessageId(HostMessage::CompileDragData), wParam, lParam);
        return 0;
    }
    auto* pOld = reinterpret_cast<CExpression*>(lParam);
    const CString name = pOld->GetName();
    const BYTE nType = pOld->GetType();
    CExprNameMap* pExprMap = GetHostExprMap();
    CObject* pObject = nullptr;
    if (!pExprMap || !pExprMap->LookupFormula(name, nType, pObject) || !pObject)
        return 0;
    const CString text(*reinterpret_cast<const CString*>(wParam));
    auto* pNew = new CExpression(GetHostExprMap(), GetHostVarMap(), GetHostFuncMap());
    try {
        if (pNew->Compile(text) != 0) {
            delete pNew;
            return 0;
        }
    } catch (...) {
        delete pNew;
        throw;
    }
    auto* pValue = static_cast<CValue*>(pObject);
    if (pValue->GetExpression())
        pNew->SetType(nType);
    pValue->Reset();
    pValue->SetData(pNew);
    pNew->SetName(name);
    pNew->SetFlags(pNew->GetFlags() | 0x10);
    return 1;
}

LRESULT OnWindowExchange(CDlgFormulaMan* pMan, LPARAM lParam)
{
    auto* pRecord = reinterpret_cast<WindowExchangeRecord*>(lParam);
    if (!AfxGetApp() || !pRecord || !pMan->GetSafeHwnd() || ::IsWindowVisible(pMan->GetSafeHwnd()))
        return 0;
    HWND hFocus = ::GetFocus();
    if (!hFocus || !::IsWindow(hFocus))
        return 0;
    if (!::IsChild(pMan->GetSafeHwnd(), hFocus))
        ::SetFocus(pMan->GetSafeHwnd());
    pRecord->hWnd = hFocus;
    ::SendMessageA(hFocus, pRecord->message, pRecord->wParam, pRecord->lParam);
    return 1;
}

// Keeps the colour export in the binary.
[[maybe_unused]] void (__stdcall* const volatile g_pfnSetControlColor)(int, CGlobalDrawData*) = &SetControlColor;

}  // namespace

CModuleInterface::~CModuleInterface()
{
    // In open mode 1 the host owns the manager object.
    EndManager(GetOpenMode() != 1);
}

// ---- exports ---------------------------------------------------------------------------------

extern "C" {

CExpression* __stdcall ZRFindExpression(CString& name)
{
    try {
        const CString copy(name);
        return FindExpressionByName(copy);
    } catch (...) {
        ReportExportFailure("ZRFindExpression");
        return nullptr;
    }
}

CExpression* __stdcall ZRShowExpression(CString& name)
{
    try {
        CDlgFormulaMan* pMan = GetFormulaManDialog();
        if (!pMan)
            return nullptr;
        CDlgFormulaMan::CCallGuard guard(pMan);
        const CString copy(name);
        return pMan->ShowExpression(copy);
    } catch (...) {
        ReportExportFailure("ZRShowExpression");
        return nullptr;
    }
}

int __stdcall KivCloseCompile(int)
{
    try {
        CDlgFormulaMan* pMan = GetFormulaManDialog();
        if (!pMan)
            return 0;
        theApp.m_pMainWnd = nullptr;
        pMan->CloseAndRelease();
    } catch (...) {
        ReportExportFailure("KivCloseCompile");
    }
    return 0;
}

int __stdcall KivOnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        CDlgFormulaMan* pMan = GetFormulaManDialog();
        if (!pMan)
            return 0;
        CDlgFormulaMan::CCallGuard guard(pMan);
        if (message == GetHostMessageId(HostMessage::CompileDragData))
            return static_cast<int>(OnDragMessage(pMan, wParam, lParam));
        if (message == GetHostMessageId(HostMessage::WindowDataExchange))
            return static_cast<int>(OnWindowExchange(pMan, lParam));
        if (pMan->GetSafeHwnd())
            pMan->SendMessage(message, wParam, lParam);
        return 0;
    } catch (...) {
        ReportExportFailure("KivOnMessage");
        return 0;
    }
}

INT_PTR __stdcall KivOpenCompile(HWND hHost, int** ppShow, int nMode)
{
    try {
        SetOpenMode(nMode);
        if (CDlgFormulaMan* pMan = GetFormulaManDialog()) {
            CDlgFormulaMan::CCallGuard guard(pMan);
            const INT_PTR answer = ManagerAnswer(pMan);
            pMan->ShowDialog(1);
            return answer;
        }
        if (hHost)
            SetHostMainWindow(hHost);
        CDlgFormulaMan* pMan = CreateManager();
        if (!pMan)
            return 0;
        CDlgFormulaMan::CCallGuard guard(pMan);
        const INT_PTR answer = ManagerAnswer(pMan);
        if (ppShow && *ppShow && **ppShow != 0)
            pMan->ShowDialog(1);
        return answer;
    } catch (...) {
        ReportExportFailure("KivOpenCompile");
        return 0;
    }
}

int __stdcall KivOpenExpress(int nSub, OpenExpressRequest* pRequest)
{
    try {
        if (!pRequest)
            return 0;
        CDlgFormulaMan* pMan = CreateManager();
        if (!pMan)
            return 0;
        CDlgFormulaMan::CCallGuard guard(pMan);
        switch (RouteExpressCode(pRequest->code)) {
        case ExpressRoute::EnableButtons:
            pMan->SendMessage(0x468, 2, reinterpret_cast<LPARAM>(pRequest->data2));
            return 0;
        case ExpressRoute::EditUsage:
            return pMan->EditUsage(nSub, pRequest);
        case ExpressRoute::EditParams:
            return pMan->EditParams(nSub, pRequest);
        case ExpressRoute::CreateTree:
            return static_cast<int>(pMan->CreateEmbeddedTree(pRequest));
        case ExpressRoute::SetKeyWizardList:
            pMan->CreateKeyboardWizard();
            pMan->SetKeyboardList(nSub, pRequest);
            return 0;
        case ExpressRoute::ShowKeyWizard:
            return static_cast<int>(pMan->ShowKeyboardWizard(nSub, pRequest));
        case ExpressRoute::NewFormula:
            return static_cast<int>(pMan->NewFormula(1, 12));
        case ExpressRoute::ClosePages:
            pMan->NotifyPagesClose();
            return 0;
        case ExpressRoute::Nop:
            return 0;
        case ExpressRoute::Launcher:
            return static_cast<int>(pMan->OpenDialogByCommand(pRequest));
        }
        return 0;
    } catch (...) {
        ReportExportFailure("KivOpenExpress");
        return 0;
    }
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    try {
        if (dwReason == DLL_PROCESS_ATTACH) {
            ModuleStartup();
        } else if (dwReason == DLL_PROCESS_DETACH) {
            ShutdownModuleWindows();
            FlushSeriesPool();
        }
    } catch (...) {
        ReportExportFailure("DllMain");
    }
    return TRUE;
}
