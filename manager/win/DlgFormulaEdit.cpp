/*
 * Edits one formula and stores it in the shared name map. LoadFormula or PrepareNewFormula fills
 * the controls together with m_editMode, m_openedName, m_flagCopy and the kept password and
 * periods; the view's SaveFormula later reads them back, compiles a fresh CExpression and puts it
 * into the map. OnSave wraps SaveFormula with the default-text file, the group move and the host
 * notice, while OnCompile calls it alone. m_nType takes part in each formula lookup and in the
 * placement buttons, so it has to be set before either is used.
 */
#include "manager/win/DlgFormulaEdit.h"

#include "formula/CompileError.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/App.h"
#include "framework/grid/GridCtrl.h"
#include "framework/win/Gdi.h"
#include "framework/win/ImageList.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaListRules.h"
#include "manager/FormulaTreeItem.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/DlgInputName.h"
#include "manager/win/FormulaTree.h"
#include "manager/win/ScriptEditView.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"
#include "shell/base/Profile.h"
#include "shell/base/RunLog.h"
#include "shell/win/DataTip.h"

IMPLEMENT_DYNAMIC(CFormulaStatusEdit, CKivEdit)
IMPLEMENT_DYNAMIC(CDlgFormulaEdit, CKivBaseDialog)

namespace {

// These two values serve as the starting size in OnInitDialog and as the smallest size the user
// can drag to.
constexpr int kMinWidth = 517;
constexpr int kMinHeight = 359;
constexpr char kNeedExpression[] = "必须至少有一个表达式，请重试！";

// "请输入公式密码": true when the formula's password was given.
bool AskFormulaPassword(CWnd* pOwner, CExpression* pFormula)
{
    CDlgInputName dlg(pOwner, "请输入公式密码", pFormula->GetName(), CDlgInputName::kModePassword);
    dlg.m_pFormula = pFormula;
    return dlg.DoModal() == IDOK;
}

// "确认密码": true when the same text was entered again.
bool AskPasswordAgain(CWnd* pOwner, const CString& text)
{
    CDlgInputName dlg(pOwner, "确认密码", "请将密码重新输入一遍:", CDlgInputName::kModePassword);
    dlg.m_confirm = text;
    return dlg.DoModal() == IDOK;
}

// Called from catch blocks, one of them in the destructor, so it is declared not to throw.
void ReportFailure(int nLine, LPCSTR lpszWhat) noexcept
{
    WriteFailureReport(kLogModuleManager, "DlgFormulaEdit", nLine, lpszWhat);
}

// Gives the place of a template control in the dialog's client coordinates, or rcMissing when the
// template has no such control.
RECT FrameRect(const CWnd* pDlg, int nId, const RECT& rcMissing)
{
    HWND h = pDlg->GetDlgItemHandle(nId);
    if (!h)
        return rcMissing;
    RECT rc;
    ::GetWindowRect(h, &rc);
    pDlg->ScreenToClient(&rc);
    return rc;
}

// Types are matched as whole values, not as bits: 3 is neither 1 nor 2 here and gives null, which
// SetTitle turns into an empty caption.
LPCSTR TypeName(int nType)
{
    switch (nType) {
    case 1: return "技术指标";
    case 2: return "条件选股";
    case 4: return "交易系统";
    case 8: return "五彩Ｋ线";
    default: return nullptr;
    }
}

}  // namespace

// A null pOwner is allowed and shows the box without an owner window.
int FormulaEditMessage(CWnd* pOwner, LPCSTR lpszText)
{
    return AfxModuleMessageBox(pOwner ? pOwner->GetSafeHwnd() : nullptr, lpszText, "提示", MB_OK | MB_ICONINFORMATION);
}

HBRUSH CFormulaStatusEdit::OnReflectedCtlColor(CDC* pDC, UINT)
{
    // The text background and the returned brush use the same system colour, so the text shows no
    // differently coloured box. The brush belongs to the system and must not be deleted.
    pDC->SetTextColor(RGB(255, 0, 0));
    pDC->SetBkColor(::GetSysColor(COLOR_3DFACE));
    return ::GetSysColorBrush(COLOR_3DFACE);
}

// ---- construction ---------------------------------------------------------------------------

CDlgFormulaEdit::CDlgFormulaEdit(CDlgFormulaMan* pManager)
    : CKivBaseDialog(IDD_FORMULA_EDIT, pManager), m_placement(1), m_flagCopy(0), m_pView(nullptr),
      m_pGrid(nullptr), m_pManager(pManager), m_editMode(0), m_pInsertTree(nullptr), m_nType(-1),
      m_savedFlag(0), m_keptDisabledPeriods(0), m_keptDefaultPeriod(kDefaultPeriodDay),
      m_bPeriodsFromDialog(false), m_bConfirming(false), m_hEditorAccel(nullptr)
{
    m_hEditorAccel = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    // OnInitDialog runs inside this call, so each field it reads needs its value from the
    // initialiser list. m_nType is still -1 then, which leaves both placement buttons disabled.
    Create(IDD_FORMULA_EDIT, pManager);
}

CDlgFormulaEdit::~CDlgFormulaEdit()
{
    // An exception leaving a destructor would end the process, so it is reported and dropped here.
    try {
        ReleaseData();
        if (m_hWnd)
            DestroyWindow();
    } catch (...) {
        ReportFailure(__LINE__, "~CDlgFormulaEdit 异常退出!");
    }
    // Another editor may have registered itself since; its pointer must stay.
    if (GetFormulaEditDialog() == this)
        SetFormulaEditDialog(nullptr);
}

void CDlgFormulaEdit::DoDataExchange(CDataExchange* pDX)
{
    CKivBaseDialog::DoDataExchange(pDX);
}

BOOL CDlgFormulaEdit::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_status.SubclassDlgItem(IDC_FE_STATUS, this);
    m_group.SubclassDlgItem(IDC_FE_GROUP, this);
    m_resultTab.SubclassDlgItem(IDC_FE_RESULT_TAB, this);

    SetFormulaEditDialog(this);
    const RECT rcScript = FrameRect(this, IDC_FE_SCRIPT_FRAME, RECT{0, 90, 300, 200});
    m_pView = new CScriptEditViewFormula;
    const DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                          ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
    if (!m_pView->Create(0, dwStyle, rcScript, this, IDC_FE_SCRIPT)) {
        delete m_pView;  // no window came, so it did not delete itself
        m_pView = nullptr;
    } else {
        // The maps come from the host. Without the expression map LoadFormula returns FALSE,
        // PrepareNewFormula stops early and SaveFormula stores nothing.
        m_pView->SetNameMaps(GetHostExprMap(), GetHostVarMap(), GetHostFuncMap());
        m_pView->BuildKeywords();
    }
    CreateHelperPanes();

    m_resultTab.InsertItem(0, "编译结果");
    SetPlacement(1);
    RECT rc;
    GetWindowRect(&rc);
    // The position is kept and the size set to the minimum. A size message comes only if the size
    // really changes, hence the explicit RecalcLayout after it.
    SetWindowPos(nullptr, rc.left, rc.top, kMinWidth, kMinHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    RecalcLayout();
    return TRUE;
}

void CDlgFormulaEdit::RecalcLayout()
{
    if (!m_hWnd)
        return;
    RECT rcClient;
    GetClientRect(&rcClient);
    if (m_pGrid && m_pGrid->GetSafeHwnd()) {
        const RECT rcGrid = FrameRect(this, IDC_FE_GRID_FRAME, RECT{0, 0, 0, 90});
        m_pGrid->MoveWindow(&rcGrid);
    }
    const RECT rcFrame = FrameRect(this, IDC_FE_SCRIPT_FRAME, RECT{0, 90, 0, 0});
    // The script fills the space from its frame's corner to 40 pixels above the bottom. With a
    // client height of 330 it ends at 290, and the band below runs from 291 to 329.
    RECT rcView = {rcFrame.left, rcFrame.top, rcClient.right, rcClient.bottom - 40};
    // A very low window would otherwise give the view a negative height.
    if (rcView.bottom < rcView.top)
        rcView.bottom = rcView.top;
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->MoveWindow(&rcView);
    const RECT rcBand = {rcView.left, rcView.bottom + 1, rcClient.right, rcView.bottom + 1 + 38};
    if (m_status.GetSafeHwnd())
        m_status.MoveWindow(&rcBand);
    // The error pane gets the same band as the status edit.
    LayoutErrorPane(rcBand);
    // The tab is parked 5 pixels beyond the right edge, out of sight; it still holds the current
    // selection that SelectResultTab reads.
    if (m_resultTab.GetSafeHwnd())
        m_resultTab.MoveWindow(rcClient.right + 5, 0, 90, 60);
}

void CDlgFormulaEdit::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    // A size of 0 by 0, as sent when a window is minimised, gives nothing to lay out.
    if (cx != 0 || cy != 0)
        RecalcLayout();
}

void CDlgFormulaEdit::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    lpMMI->ptMinTrackSize.x = kMinWidth;
    lpMMI->ptMinTrackSize.y = kMinHeight;
}

// ---- fields ---------------------------------------------------------------------------------

void CDlgFormulaEdit::SetPlacement(int nPlacement)
{
    // 0 is the main chart and 1 the formula's own chart. The value is kept for all types, though
    // the buttons can be used for type 1 alone, so m_nType has to be current when this runs.
    m_placement = nPlacement;
    CheckDlgButton(IDC_FE_MAIN_CHART, nPlacement == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FE_OWN_CHART, nPlacement == 1 ? BST_CHECKED : BST_UNCHECKED);
    EnableDlgItem(IDC_FE_MAIN_CHART, m_nType == 1);
    EnableDlgItem(IDC_FE_OWN_CHART, m_nType == 1);
}

void CDlgFormulaEdit::SetTitle(int nType, const CString& name)
{
    LPCSTR lpszType = TypeName(nType);
    if (!lpszType) {
        SetWindowText("");
        return;
    }
    CString caption;
    // Type 2 with the name ABC gives "条件选股-ABC".
    caption.Format("%s-%s", lpszType, name.GetString());
    SetWindowText(caption);
}

CString CDlgFormulaEdit::GetScriptText() const
{
    // Without a view the text is empty, which OnCompile reports as a missing expression.
    return m_pView ? m_pView->GetText() : CString();
}

PasswordFieldState CDlgFormulaEdit::GetPasswordField() const
{
    PasswordFieldState field;
    field.bEnabled = IsDlgButtonChecked(IDC_FE_PASSWORD_CHECK) == BST_CHECKED;
    GetDlgItemText(IDC_FE_PASSWORD, field.text);
    // The placeholder stands for a stored password the user has not touched, so it does not count
    // as typed.
    field.bTyped = field.text != CString(kPasswordPlaceholder);
    return field;
}

void CDlgFormulaEdit::ShowMessage(LPCSTR lpszText) { FormulaEditMessage(this, lpszText); }

BOOL CDlgFormulaEdit::LoadFormula(CExpression* pFormula)
{
    // Each refusal comes before the first field is changed, so a FALSE return leaves the formula
    // that was being edited in place.
    if (!pFormula)
        return FALSE;
    if (m_pView && !m_pView->GetExprMap())
        return FALSE;
    if (!pFormula->GetPassword().IsEmpty()) {
        if (!AskFormulaPassword(this, pFormula))
            return FALSE;
    }
    // Set before SetPlacement, which enables the chart buttons by it.
    m_nType = pFormula->GetType();
    const CString name = pFormula->GetName();
    SetDlgItemText(IDC_FE_NAME, name);
    // SaveFormula finds the stored value by this name, even if the name field holds something else
    // by then.
    m_openedName = name;
    // A plain assignment, so kEditAnnounce is dropped too; a caller that wants the announcement
    // has to set that bit after loading.
    m_editMode = kEditExisting;
    EnableDlgItem(IDC_FE_NAME, FALSE);
    SetPlacement((pFormula->GetFlags() & kFormulaMainChart) ? 0 : 1);
    m_flagCopy = pFormula->GetFlags();

    // Kept outside the controls so that SaveFormula can store it again when the field still shows
    // the placeholder. The confirmation of an earlier formula must not carry over.
    m_keptPassword = pFormula->GetPassword();
    m_confirmedPassword.Empty();
    if (!m_keptPassword.IsEmpty()) {
        // The password itself never goes into a window.
        EnableDlgItem(IDC_FE_PASSWORD, TRUE);
        SetDlgItemText(IDC_FE_PASSWORD, kPasswordPlaceholder);
        CheckDlgButton(IDC_FE_PASSWORD_CHECK, BST_CHECKED);
    } else {
        SetDlgItemText(IDC_FE_PASSWORD, "");
        EnableDlgItem(IDC_FE_PASSWORD, FALSE);
        CheckDlgButton(IDC_FE_PASSWORD_CHECK, BST_UNCHECKED);
    }
    SetDlgItemText(IDC_FE_DESCRIPTION, pFormula->GetDescription());
    LoadHelperPanes(pFormula);
    // GetPeriodsToStore hands these back unchanged unless the period dialog supplied new values.
    m_keptDisabledPeriods = pFormula->GetDisabledPeriods();
    m_keptDefaultPeriod = pFormula->GetDefaultPeriod();
    m_bPeriodsFromDialog = false;

    const CString source = pFormula->GetSource();
    if (m_pView)
        m_pView->ReplaceAll(source, TRUE);
    // The key and the text as opened form the base for the default-text file: OnSave compares
    // against this text and OnRestoreDefault falls back to it.
    m_defaultKey = pFormula->GetKey();
    m_defaultText = source;
    if (m_pView)
        m_pView->SetFocus();
    SetTitle(m_nType, name);
    if (m_pManager)
        m_pManager->FillEditorGroups(this, pFormula);
    if (m_resultTab.GetSafeHwnd())
        m_resultTab.SetCurSel(0);
    ClearErrorPane();
    return TRUE;
}

void CDlgFormulaEdit::PrepareNewFormula()
{
    // The default key and text are cleared before the map test, so even an early return leaves
    // nothing of the previous formula to be written as a default. m_nType is not set here;
    // SetPlacement below uses the value already there.
    ClearErrorPane();
    m_defaultKey.Empty();
    m_defaultText.Empty();
    if (m_pView && !m_pView->GetExprMap())
        return;
    // With this mode SaveFormula refuses a name that is already in use for the same type.
    m_editMode = kEditNew;
    if (m_pView)
        m_pView->ReplaceAll("", FALSE);
    SetDlgItemText(IDC_FE_NAME, "");
    EnableDlgItem(IDC_FE_NAME, TRUE);
    if (HWND h = GetDlgItemHandle(IDC_FE_NAME))
        ::SetFocus(h);
    SetPlacement(1);
    m_flagCopy = 0;
    m_keptPassword.Empty();
    m_confirmedPassword.Empty();
    SetDlgItemText(IDC_FE_PASSWORD, "");
    EnableDlgItem(IDC_FE_PASSWORD, FALSE);
    CheckDlgButton(IDC_FE_PASSWORD_CHECK, BST_UNCHECKED);
    SetDlgItemText(IDC_FE_DESCRIPTION, "");
    LoadHelperPanes(nullptr);
    m_keptDisabledPeriods = 0;
    m_keptDefaultPeriod = kDefaultPeriodDay;
    m_bPeriodsFromDialog = false;
    ResetPeriodDialog();
}

// ---- password -------------------------------------------------------------------------------

void CDlgFormulaEdit::OnPasswordCheck()
{
    const BOOL bChecked = IsDlgButtonChecked(IDC_FE_PASSWORD_CHECK) == BST_CHECKED;
    // Ticking the box again starts from an empty field, since the placeholder is gone as well.
    // m_keptPassword is left alone; what gets stored is settled in SaveFormula.
    if (!bChecked)
        SetDlgItemText(IDC_FE_PASSWORD, "");
    EnableDlgItem(IDC_FE_PASSWORD, bChecked);
}

BOOL CDlgFormulaEdit::ConfirmTypedPassword()
{
    const PasswordFieldState field = GetPasswordField();
    // TRUE here means there is nothing to ask, not that a question was answered.
    if (!PasswordNeedsConfirm(field, m_confirmedPassword))
        return TRUE;
    // The prompt takes the focus from the password field, and that can lead back here. A nested
    // call answers FALSE, so no second prompt opens and no save gets through.
    if (m_bConfirming)
        return FALSE;
    m_bConfirming = true;
    bool bOk = false;
    // An exception counts as not confirmed. It must not escape, or m_bConfirming would stay set
    // and block later confirmations.
    try {
        bOk = AskPasswordAgain(this, field.text);
    } catch (...) {
        ReportFailure(__LINE__, "ConfirmPassword 异常退出!");
        bOk = false;
    }
    m_bConfirming = false;
    // Remembered so that a later check can recognise the text as already confirmed.
    if (bOk)
        m_confirmedPassword = field.text;
    return bOk ? TRUE : FALSE;
}

void CDlgFormulaEdit::OnPasswordKillFocus()
{
    if (m_bConfirming)
        return;
    // Going to the check box may mean the password is about to be switched off, so no question is
    // asked yet; SaveFormula asks in any case if one is still needed.
    HWND hFocus = ::GetFocus();
    if (hFocus && hFocus == GetDlgItemHandle(IDC_FE_PASSWORD_CHECK))
        return;
    if (!PasswordNeedsConfirm(GetPasswordField(), m_confirmedPassword))
        return;
    if (!ConfirmTypedPassword()) {
        // After a refusal the focus goes back to the field, where the text can be corrected.
        if (HWND h = GetDlgItemHandle(IDC_FE_PASSWORD))
            ::SetFocus(h);
    }
}

// ---- periods --------------------------------------------------------------------------------

void CDlgFormulaEdit::GetPeriodsToStore(int16_t& rDisabled, int16_t& rDefault) const
{
    // Start from the loaded values, so a formula whose period dialog was not used keeps its
    // periods on saving.
    rDisabled = m_keptDisabledPeriods;
    rDefault = m_keptDefaultPeriod;
    if (m_bPeriodsFromDialog)
        ReadPeriodDialog(rDisabled, rDefault);
}

// ---- default texts --------------------------------------------------------------------------

void CDlgFormulaEdit::DefaultTextEntry(bool bWrite)
{
    const CString path = GetDataPath(kDataSetting) + kDefaultTextFile;
    // The file is created when missing, for reading as well as writing and even without a key.
    // CREATE_NEW fails if the file has appeared in the meantime, so existing entries are not cut
    // off.
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        HANDLE h = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
    if (m_defaultKey.IsEmpty())
        return;
    // Writing, reading and the removal in OnSave all have to escape the key in the same way, or
    // they would address different entries.
    const CString key = EscapeDefaultKey(m_defaultKey);
    if (bWrite) {
        ::WritePrivateProfileStringA(kDefaultTextSection, key, EncodeDefaultText(m_defaultText), path);
        return;
    }
    m_defaultText = DecodeDefaultText(ReadIniStringEx(kDefaultTextSection, key, "", path));
}

void CDlgFormulaEdit::OnRestoreDefault()
{
    // DefaultTextEntry(false) overwrites m_defaultText, so the text is set aside first and comes
    // back when the file yields nothing.
    const CString copy = m_defaultText;
    DefaultTextEntry(false);
    if (m_defaultText.IsEmpty())
        m_defaultText = copy;
    if (m_pView)
        m_pView->ReplaceAll(m_defaultText, TRUE);
}

// ---- compile and save -----------------------------------------------------------------------

void CDlgFormulaEdit::OnCompile()
{
    // Tested here because SaveFormula returns null for an empty text without telling the user.
    if (GetScriptText().IsEmpty()) {
        ShowMessage(kNeedExpression);
        return;
    }
    // Compiling from the editor also stores: a compile without errors replaces or adds the formula
    // in the map.
    if (m_pView)
        m_pView->SaveFormula(this);
}

// Checks the password and name, compiles into a new CExpression and only then touches the map, so
// a refused name or a compile error leaves the stored formula as it was. Returns null when nothing
// was stored. The returned formula is held by its map value, so the caller must not delete it.
CExpression* CCompileEditView::SaveFormula(CDlgFormulaEdit* pEditor)
{
    if (!pEditor)
        return nullptr;
    pEditor->ClearErrorPane();
    // A typed password is confirmed before anything else: the prompt must
    // not run inside the focus change below, where its answer would come
    // too late to stop the save.
    if (!pEditor->ConfirmTypedPassword())
        return nullptr;
    SetFocus();
    const CString text = GetText();
    if (text.IsEmpty())
        return nullptr;

    CString name;
    pEditor->GetDlgItemText(IDC_FE_NAME, name);
    // Names are stored trimmed and in capitals: " ma5 " becomes "MA5".
    name.Trim();
    name.MakeUpper();
    HWND hName = pEditor->GetDlgItemHandle(IDC_FE_NAME);
    if (name.IsEmpty()) {
        pEditor->ShowMessage("请输入名称！");
        if (hName)
            ::SetFocus(hName);
        return nullptr;
    }
    CExprNameMap* pMap = m_pExprMap;
    if (!pMap)
        return nullptr;
    const int nType = pEditor->m_nType;
    CString taken;
    taken.Format("公式 \"%s\" 已经存在，请改名保存", name.GetString());
    CObject* pObject = nullptr;
    // Case is ignored, so a name that differs from the opened one only in case is not a rename.
    const bool bRenamed = name.CompareNoCase(pEditor->m_openedName) != 0;
    if (pEditor->m_editMode & kEditExisting) {
        CObject* pOther = nullptr;
        // The type is part of the lookup, so a formula of another type with the same name does not
        // block the rename.
        if (bRenamed && pMap->LookupFormula(name, nType, pOther) && pOther) {
            pEditor->ShowMessage(taken);
            if (hName) {
                ::SetFocus(hName);
                ::SendMessageA(hName, EM_SETSEL, 0, -1);
            }
            return nullptr;
        }
        // The stored value is found by its old name. If it is no longer in the map, pObject stays
        // null and the formula is added below like a new one.
        pMap->LookupFormula(pEditor->m_openedName, nType, pObject);
    } else {
        pMap->LookupFormula(name, nType, pObject);
        // Refused only in new mode. If neither kEditNew nor kEditExisting is set, a value found
        // here is overwritten without a question.
        if (pObject && (pEditor->m_editMode & kEditNew)) {
            pEditor->ShowMessage(taken);
            return nullptr;
        }
    }

    auto* pNew = new CExpression(m_pExprMap, m_pVarMap, m_pFuncMap);
    // Parameters go in before compiling, so the compile can take them into account.
    pEditor->ApplyGridParams(pNew);
    int nErrors = 0;
    // The pane gets the same string as the compiler, because it uses the error positions as
    // offsets into it.
    pEditor->BeginErrorPane(text);
    try {
        nErrors = pNew->Compile(text);
    } catch (...) {
        // The pane has to be closed on this path too; the count of 1 keeps it from being told of a
        // success.
        pEditor->EndErrorPane(1);
        delete pNew;
        throw;
    }
    if (nErrors != 0) {
        pEditor->EndErrorPane(nErrors);
        pEditor->SelectResultTab(1);
        delete pNew;
        return nullptr;
    }

    auto* pValue = static_cast<CValue*>(pObject);
    const bool bExisted = pValue != nullptr;
    bool bAdd = false;
    // The value was found under a formula key, so it holds a formula: the
    // new one always takes the editor's type (a host-made value cannot
    // recognise a formula of this module by its run-time class).
    pNew->SetType(static_cast<BYTE>(nType));
    // An existing value is emptied and reused, so its address in the map stays valid for others
    // that hold it.
    if (pValue) {
        pValue->Reset();
        // A rename takes the value out under its old name and adds it again below. Opened as MA5
        // and saved as MA6, it leaves MA5 and enters MA6.
        if ((pEditor->m_editMode & kEditExisting) && bRenamed) {
            pMap->RemoveFormula(pEditor->m_openedName, nType);
            bAdd = true;
        }
    } else {
        pValue = new CExpValue;
        bAdd = true;
    }
    // From here on pNew belongs with pValue: the failure path below deletes or puts back the value
    // and does not delete pNew separately.
    pValue->SetData(pNew);
    pNew->SetName(name);
    // Merges the compiled formula's own flags with the menu choices in m_flagCopy and the chart
    // placement.
    pNew->SetFlags(SavedFormulaFlags(pNew->GetFlags(), pEditor->m_flagCopy, pEditor->m_placement));
    if (bAdd && !pMap->AddIfAbsent(name, pValue)) {
        // The key is held by another value after all: a new value must not
        // leak, a renamed one goes back under its old key.
        pEditor->EndErrorPane(1);
        if (bExisted) {
            // The old name is set first because GetKey has to yield the old key again.
            pNew->SetName(pEditor->m_openedName);
            (*pMap)[pNew->GetKey()] = pValue;
        } else {
            delete pValue;
        }
        return nullptr;
    }
    CString description;
    pEditor->GetDlgItemText(IDC_FE_DESCRIPTION, description);
    pNew->SetDescription(description);
    const PasswordFieldState field = pEditor->GetPasswordField();
    const CString password = PasswordToStore(field, pEditor->m_keptPassword);
    pNew->SetPassword(password);
    // A second save without reloading starts from the password just stored.
    pEditor->m_keptPassword = password;
    pEditor->StoreHelperTexts(pNew);
    int16_t nDisabled = 0;
    int16_t nDefault = kDefaultPeriodDay;
    pEditor->GetPeriodsToStore(nDisabled, nDefault);
    pNew->SetDisabledPeriods(nDisabled);
    pNew->SetDefaultPeriod(nDefault);
    // This also covers an edited formula whose value had vanished from the map. The manager is
    // told just for values created here.
    if (!bExisted) {
        pEditor->SetTitle(nType, name);
        if (pEditor->m_pManager)
            pEditor->m_pManager->AddEditedFormula(pValue);
        if (pEditor->m_editMode & kEditNew) {
            pEditor->m_openedName = name;
            pNew->SetFlags(pNew->GetFlags() | kFormulaOwnMade);
            // The next save must find this formula as its own instead of reporting the name as
            // taken. A pending announcement survives the switch.
            pEditor->m_editMode = static_cast<uint16_t>((pEditor->m_editMode & kEditAnnounce) | kEditExisting);
        }
    }
    // The menu marks and the next save then start from the stored flags, including
    // kFormulaOwnMade.
    pEditor->m_flagCopy = pNew->GetFlags();
    CDlgFormulaEdit::NoteSharedMapChanged();
    // SendMessage waits for the host, so it has dealt with the new formula before the pane closes
    // with its result.
    if (HWND hHost = GetHostMainWindow())
        ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileUpdateData), 0, reinterpret_cast<LPARAM>(pNew));
    pEditor->EndErrorPane(0);
    pEditor->SelectResultTab(1);
    return pNew;
}

void CDlgFormulaEdit::OnSave()
{
    CExpression* pFormula = nullptr;
    if (m_pView) {
        if (GetScriptText().IsEmpty()) {
            ShowMessage(kNeedExpression);
            return;
        }
        pFormula = m_pView->SaveFormula(this);
        // After a refusal nothing further happens: no default text, no group move and no notice to
        // the host.
        if (!pFormula)
            return;
        if (CZRDataTip* pTip = CZRDataTip::GetTipWindow())
            pTip->HideTip();
    }
    m_savedFlag = 1;
    if (pFormula) {
        // Copies are trimmed for the comparison, so blanks or line ends added around the script do
        // not count as a change.
        CString before = m_defaultText;
        CString now = GetScriptText();
        before.Trim();
        now.Trim();
        if (!DefaultEntryAllowed(m_defaultKey, !pFormula->GetPassword().IsEmpty(), pFormula->GetFlags())) {
            // A protected formula's text stays out of the file; an entry of
            // before it was protected goes.
            if (!m_defaultKey.IsEmpty())
                ::WritePrivateProfileStringA(kDefaultTextSection, EscapeDefaultKey(m_defaultKey), nullptr,
                                             GetDataPath(kDataSetting) + kDefaultTextFile);
        } else if (before != now && !now.IsEmpty()) {
            // What goes into the file is m_defaultText, the text from before the edit, not the new
            // one. Opened as "A:C;" and saved as "A:O;", the entry holds "A:C;", and that is what
            // a restore brings back.
            DefaultTextEntry(true);
        }
    }
    if (m_pManager && pFormula) {
        CString group;
        // A list selection gives the group's name and its item data; a group typed by hand passes
        // its text with 0.
        const int nSel = m_group.GetSafeHwnd() ? m_group.GetCurSel() : CB_ERR;
        if (nSel != CB_ERR)
            group = m_group.GetLBText(nSel);
        else if (m_group.GetSafeHwnd())
            m_group.GetWindowText(group);
        m_pManager->MoveEditedFormula(pFormula, group,
                                      nSel != CB_ERR ? m_group.GetItemData(nSel) : 0);
    }
    // Sent only for a session marked kEditAnnounce, and after the group move, so the host hears of
    // the formula when it is in its final place.
    if ((m_editMode & kEditAnnounce) && pFormula) {
        if (HWND hHost = GetHostMainWindow())
            ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileDragData), CDD_CONDITION_PICKED,
                           reinterpret_cast<LPARAM>(pFormula));
    }
    if (m_pManager)
        m_pManager->NotifyPagesClose();
}

void CDlgFormulaEdit::OnOK()
{
    OnSave();
    ShowEditor(SW_HIDE);
    ActivateManagerOrHost(this);
}

void CDlgFormulaEdit::OnCancel()
{
    if (CZRDataTip* pTip = CZRDataTip::GetTipWindow())
        pTip->HideTip();
    // Cancelling hides the window but undoes nothing: a formula already stored by a compile stays
    // in the map.
    m_savedFlag = 0;
    ShowEditor(SW_HIDE);
    ActivateManagerOrHost(this);
}

void CDlgFormulaEdit::ShowEditor(int nCmd)
{
    // The picker and helper panes are separate from the dialog and have to follow each show and
    // hide.
    ShowFunctionPicker(nCmd);
    ShowHelperPanes(nCmd);
    if (m_pManager && nCmd == SW_HIDE)
        m_pManager->UpdateButtons(TRUE);
    ShowDialog(nCmd);
}

void CDlgFormulaEdit::SelectResultTab(int nIndex)
{
    if (!m_resultTab.GetSafeHwnd())
        return;
    const int nCurrent = m_resultTab.GetCurSel();
    // -1 means the current tab.
    if (nIndex == -1)
        nIndex = nCurrent;
    // Choosing the current tab again does nothing, except for tab 1 while its pane is hidden: then
    // the call goes on and shows the pane.
    if (nIndex == nCurrent && !(nIndex == 1 && !ErrorPaneShown()))
        return;
    m_resultTab.SetCurSel(nIndex);
    if (nIndex == 1)
        ShowErrorPane();
}

// ---- menu and commands ----------------------------------------------------------------------

void CDlgFormulaEdit::OnInitMenuPopup(HMENU hPopupMenu, UINT nIndex, BOOL bSysMenu)
{
    // The check marks are set from m_flagCopy each time a menu opens, because the commands
    // themselves change just the flag.
    CKivBaseDialog::OnInitMenuPopup(hPopupMenu, nIndex, bSysMenu);
    if (bSysMenu || !hPopupMenu)
        return;
    ::CheckMenuItem(hPopupMenu, ID_FE_FINANCE_OUTPUT,
                    MF_BYCOMMAND | ((m_flagCopy & kFormulaFinanceOutput) ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(hPopupMenu, ID_FE_PROTECTED,
                    MF_BYCOMMAND | ((m_flagCopy & kFormulaProtectedText) ? MF_CHECKED : MF_UNCHECKED));
}

BOOL CDlgFormulaEdit::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    switch (nId) {
    case IDC_FE_COMPILE:
    case ID_FE_COMPILE:
        OnCompile();
        return TRUE;
    case IDC_FE_SAVE:
        OnSave();
        return TRUE;
    case ID_FE_SAVE_EXIT:
        OnOK();
        return TRUE;
    case IDOK:
        // Enter reaches the focused control; the hidden "确认" button does nothing.
        return TRUE;
    case ID_FE_RESTORE:
    case IDC_FE_RESTORE:
        OnRestoreDefault();
        return TRUE;
    case IDC_FE_PERIODS:
        // Sent to the view, whose own command opens the periods, so both ways in share one
        // handler.
        if (m_pView)
            m_pView->SendMessage(WM_COMMAND, ID_SCRIPT_PERIODS, 0);
        return TRUE;
    case ID_FE_USAGE:
        ShowUsagePane();
        return TRUE;
    case ID_FE_WIZARD:
        ShowWizardPane();
        return TRUE;
    case ID_FE_FINANCE_OUTPUT:
        // Flips the bit in the editor's copy; the formula itself takes it over at the next save.
        m_flagCopy ^= kFormulaFinanceOutput;
        return TRUE;
    case ID_FE_PROTECTED:
        m_flagCopy ^= kFormulaProtectedText;
        return TRUE;
    case ID_FE_INSERT_FUNCTION:
    case IDC_FE_INSERT_FUNCTION:
        OnInsertFunction();
        return TRUE;
    case ID_FE_INSERT_FORMULA:
    case IDC_FE_INSERT_FORMULA:
        OnInsertFormula();
        return TRUE;
    case ID_FE_FUNCTION_MANAGER:
        OnFunctionManager();
        return TRUE;
    case IDC_FE_PASSWORD_CHECK:
        // Other notifications of this control are swallowed without effect, as for the password
        // field and chart buttons below.
        if (nCode == BN_CLICKED)
            OnPasswordCheck();
        return TRUE;
    case IDC_FE_PASSWORD:
        if (nCode == EN_KILLFOCUS)
            OnPasswordKillFocus();
        return TRUE;
    case IDC_FE_MAIN_CHART:
    case IDC_FE_OWN_CHART:
        if (nCode == BN_CLICKED)
            m_placement = nId == IDC_FE_MAIN_CHART ? 0 : 1;
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgFormulaEdit::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // lParam is used directly as a CExpression pointer; null makes LoadFormula answer FALSE.
    if (message == 0x468) {
        *pResult = LoadFormula(reinterpret_cast<CExpression*>(lParam));
        return TRUE;
    }
    // wParam tells what lParam points to; see OnInsertChoice.
    if (message == 0x467) {
        *pResult = OnInsertChoice(static_cast<int>(wParam), lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}

// ---- inserting functions --------------------------------------------------------------------

CFormulaTree* CDlgFormulaEdit::GetInsertTree()
{
    // Built on first use and kept. The member is set only after the window exists, so a failed
    // attempt can be repeated later.
    if (m_pInsertTree)
        return m_pInsertTree;
    AfxInitCommonControls();
    auto* pTree = new CFormulaTree("");
    pTree->m_mode = kTreeModeFunctions;
    const DWORD dwStyle =
        WS_POPUP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    // Created with the editor's window as parent, which ties the popup to the editor.
    if (!pTree->CreateEx(WS_EX_CLIENTEDGE, WC_TREEVIEWA, nullptr, dwStyle, 0, 0, 300, 200, m_hWnd, nullptr)) {
        delete pTree;
        return nullptr;
    }
    if (HIMAGELIST hImages = CDlgFormulaMan::TreeImages())
        pTree->SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(hImages));
    m_pInsertTree = pTree;
    return pTree;
}

void CDlgFormulaEdit::FillFunctionCategory(LPCSTR lpszName, int nIndex, CFormulaTree* pTree)
{
    CExprNameMap* pFuncs = m_pView ? m_pView->GetFuncMap() : nullptr;
    if (!pFuncs || !pTree)
        return;
    for (INT_PTR i = 0; i < pFuncs->GetOrderCount(); ++i) {
        auto* pValue = static_cast<CValue*>(pFuncs->GetOrderAt(i));
        // The flag is tested before the cast below, which itself checks nothing.
        if (!pValue || !(pValue->GetFlags() & kValueFunction))
            continue;
        auto* pFunc = static_cast<CFunExpresion*>(pValue);
        // The hidden functions carry the id 0xFFFF, a negative one.
        if (static_cast<int16_t>(pFunc->GetId()) < 0)
            continue;
        // Category 0 collects all visible functions, so a function of category 3 appears twice:
        // under entry 0 and under entry 3.
        if (nIndex == 0 || pFunc->GetCategory() == nIndex)
            pTree->InsertFunction(lpszName, nullptr, pFunc);
    }
}

void CDlgFormulaEdit::ShowInsertTree(const RECT& rcScreen, int nCmd, int nWhat)
{
    CFormulaTree* pTree = GetInsertTree();
    if (!pTree || pTree->IsWindowVisible())
        return;
    const int nWidth = rcScreen.right - rcScreen.left;
    // Covers the right half of the given rectangle. For a width of 301 the tree starts 150 pixels
    // in and is 151 wide, so an odd width still reaches the right edge.
    pTree->MoveWindow(rcScreen.left + nWidth / 2, rcScreen.top, nWidth - nWidth / 2, rcScreen.bottom - rcScreen.top);
    if (nWhat == 3) {
        // One tree serves functions and formulas. It is refilled when it holds the other kind or
        // is empty; otherwise it reopens as it was left.
        if (pTree->m_mode != kTreeModeFunctions || pTree->GetCount() == 0) {
            pTree->ClearTree();
            pTree->m_mode = kTreeModeFunctions;
            // Runs over indexes 0 to 10, so kFunctionCategories needs at least eleven entries.
            for (int i = 0; i <= 10; ++i)
                FillFunctionCategory(kFunctionCategories[i], i, pTree);
        }
    } else if (nWhat == 1) {
        if (!m_pManager)
            return;
        if (pTree->m_mode != kTreeModeFormulas || pTree->GetCount() == 0) {
            pTree->ClearTree();
            pTree->m_mode = kTreeModeFormulas;
            m_pManager->ForEachPage(pTree, kCopyFromPage);
        }
    } else {
        return;
    }
    pTree->SetFocus();
    pTree->ShowWindow(nCmd);
}

void CDlgFormulaEdit::OnInsertFunction()
{
    if (!m_pView || !m_pView->GetSafeHwnd())
        return;
    RECT rc;
    m_pView->GetWindowRect(&rc);
    ShowInsertTree(rc, SW_SHOW, 3);
}

void CDlgFormulaEdit::OnInsertFormula()
{
    if (!m_pView || !m_pView->GetSafeHwnd())
        return;
    RECT rc;
    m_pView->GetWindowRect(&rc);
    ShowInsertTree(rc, SW_SHOW, 1);
}

LRESULT CDlgFormulaEdit::OnInsertChoice(int nKind, LPARAM lParam)
{
    // Kind 5 carries a CValue pointer and inserts the body of its formula; kind 4 carries a
    // CString with a function's entry text.
    if (nKind == 5 && lParam && m_pView) {
        CExpression* pFormula = reinterpret_cast<CValue*>(lParam)->GetFormula();
        if (!pFormula)
            return 0;
        InsertRequest request = {};
        request.nCaretOffset = 0;
        request.pData = pFormula;
        m_pView->SendMessage(WM_SCRIPT_INSERT, kInsertFormulaBody, reinterpret_cast<LPARAM>(&request));
        return 0;
    }
    if (nKind != 4 || !lParam || !m_pView)
        return 0;
    // A copy of the bytes: the text may belong to another binary.
    CString text(static_cast<LPCSTR>(*reinterpret_cast<const CString*>(lParam)));
    // The part before the first dash is the name: "ma-xyz" becomes "MA", the form used for the
    // lookup. Text without a dash is taken whole.
    const int nDash = text.Find('-');
    if (nDash >= 0)
        text = text.Left(nDash);
    text.MakeUpper();
    CExprNameMap* pFuncs = m_pView->GetFuncMap();
    CObject* pObject = nullptr;
    if (!pFuncs || !pFuncs->Lookup(text, pObject) || !pObject)
        return 0;
    auto* pValue = static_cast<CValue*>(pObject);
    if (!(pValue->GetFlags() & kValueFunction))
        return 0;
    // The string is deleted right after SendMessage returns, so the view has to take what it needs
    // while handling the message.
    auto* pInsert = new CString;
    InsertRequest request = {};
    request.nCaretOffset = static_cast<uint16_t>(PrototypeInsert(static_cast<CFunExpresion*>(pValue), *pInsert));
    request.pData = pInsert;
    m_pView->SendMessage(WM_SCRIPT_INSERT, 0, reinterpret_cast<LPARAM>(&request));
    delete pInsert;
    return 0;
}

BOOL CDlgFormulaEdit::PreTranslateMessage(MSG* pMsg)
{
    // A press anywhere outside the completion list hides it.
    if (pMsg->message == WM_LBUTTONDOWN && m_pView && m_pView->IsCompletionVisible()) {
        HWND hList = m_pView->GetCompletionWindow();
        POINT pt;
        ::GetCursorPos(&pt);
        RECT rc = {};
        // The click itself is not consumed; it still goes on to the window under the mouse.
        if (hList && ::GetWindowRect(hList, &rc) && !::PtInRect(&rc, pt))
            m_pView->HideCompletion();
    }
    if (pMsg->message >= WM_KEYDOWN && pMsg->message <= 0x109) {
        // FALSE lets Enter be dispatched to the focused control, past both the accelerators and
        // the base class.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
            return FALSE;
        // Translated against the view's window, so accelerator commands arrive at the script view
        // and not in this dialog's OnCommand.
        if (m_pView && m_pView->GetSafeHwnd() && m_hEditorAccel &&
            ::TranslateAcceleratorA(m_pView->GetSafeHwnd(), m_hEditorAccel, pMsg))
            return TRUE;
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}

void CDlgFormulaEdit::ReleaseData()
{
    // Each pointer is cleared once its object is released, so a second call finds nothing left to
    // do.
    try {
        if (m_hEditorAccel) {
            ::DestroyAcceleratorTable(m_hEditorAccel);
            m_hEditorAccel = nullptr;
        }
        if (m_pInsertTree) {
            if (m_pInsertTree->GetSafeHwnd())
                m_pInsertTree->DestroyWindow();
            // The tree does not delete itself with its window, unlike the view below, so both
            // steps are needed here.
            delete m_pInsertTree;
            m_pInsertTree = nullptr;
        }
        DestroyHelperPanes();
        if (m_pView) {
            CScriptEditViewFormula* pView = m_pView;
            // Cleared before the window is destroyed, so messages that reach the editor meanwhile
            // find no view instead of a half-destroyed one.
            m_pView = nullptr;
            if (pView->GetSafeHwnd())
                pView->DestroyWindow();  // the view deletes itself
            else
                delete pView;
        }
    } catch (...) {
        ReportFailure(__LINE__, "ReleaseData 异常退出!");
    }
}

void CDlgFormulaEdit::PostNcDestroy()
{
    // The manager owns the editor and deletes it; the view went with the window.
    m_pView = nullptr;
    CKivBaseDialog::PostNcDestroy();
}
