// The formula manager's import and export: the buttons 1083 to 1085 and
// request 0x910, reached through the entry points of ManagerDialogs.h.
#include <vector>

#include "framework/win/MessageBox.h"
#include "manager/FormulaImport.h"
#include "manager/FormulaManagerCore.h"
#include "manager/win/DlgFormulaImpExp.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/ManagerDialogs.h"

// A path passed in is read without asking; an empty one is filled from the file chooser. True
// means that the buffer holds at least one byte.
bool CDlgFormulaMan::ReadFormulaFile(std::vector<BYTE>& rBuffer, CString& rPath)
{
    rBuffer.clear();
    if (rPath.IsEmpty() && ChooseFormulaFile(TRUE, rPath) != IDOK)
        return false;
    return ReadFormulaFileBytes(rPath, rBuffer) && !rBuffer.empty();
}

// Answers 0 for an unknown format, 2 for an archive, which the caller imports by its path, and 1
// when nothing is left to do. That 1 also covers a null or empty buffer and a cancelled dialog.
int CDlgFormulaMan::ParseFormulaFile(const std::vector<BYTE>* pBuffer)
{
    if (!pBuffer || pBuffer->empty())
        return 1;
    // On the heap because the dialog takes it over; until then this method must free it on each
    // way out.
    auto* pList = new LegacyRecordList;
    const int kind = CutForeignFile(pBuffer->data(), pBuffer->size(), *pList);
    if (kind != kFormulaFileForeign) {
        delete pList;
        return kind == kFormulaFileArchive ? 2 : 0;
    }
    CDlgFormulaImpExp dlg(this);
    dlg.m_pManager = this;
    dlg.m_pLegacy = pList;  // the dialog owns it now
    dlg.m_flags = m_flags;
    dlg.m_mode = CDlgFormulaImpExp::kModeImport;
    if (dlg.DoModal() == IDOK)
        RefreshEmbeddedTrees(kCopyFromPage);
    return 1;
}

int CDlgFormulaMan::CutForeignRecord(const BYTE* pRecord, size_t nSpan, size_t nFileLength, LegacyRecordList& list)
{
    // The leading :: picks the free function of the same name; without it the method would call
    // itself.
    return ::CutForeignRecord(pRecord, nSpan, nFileLength, list);
}

CExpValue* CDlgFormulaMan::ImportLegacyRecord(CExprNameMap* pMap, WORD flags, const LegacyFormulaRecord& record,
                                              CFormulaTreeCore* pTree)
{
    return ::ImportLegacyRecord(pMap, flags, record, pTree);
}

void CDlgFormulaMan::OnExport()
{
    CCallGuard guard(this);
    CString path;
    if (ChooseFormulaFile(FALSE, path) != IDOK)
        return;
    CDlgFormulaImpExp dlg(this);
    dlg.m_pManager = this;
    dlg.m_flags = m_flags;
    dlg.m_path = path;
    dlg.m_mode = CDlgFormulaImpExp::kModeExport;
    dlg.DoModal();
}

void CDlgFormulaMan::OnImport()
{
    CCallGuard guard(this);
    // Sent before a file is chosen, so the host gets it even when the user then cancels.
    NotifyHostFormula(nullptr, kImportNotifyCode);
    std::vector<BYTE> buffer;
    CString path;
    const bool bRead = ReadFormulaFile(buffer, path);
    // A cancelled or failed read passes null and gets 1, which matches neither branch below. The
    // format message therefore appears only for a file that was read but not recognised.
    const int nParsed = ParseFormulaFile(bRead ? &buffer : nullptr);
    buffer.clear();
    if (nParsed == 2) {
        CDlgFormulaImpExp dlg(this);
        dlg.m_pManager = this;
        dlg.m_flags = m_flags;
        dlg.m_path = path;
        dlg.m_mode = CDlgFormulaImpExp::kModeImport;
        if (dlg.DoModal() == IDOK)
            RefreshEmbeddedTrees(kCopyFromPage);
    } else if (nParsed == 0) {
        AfxModuleMessageBox(m_hWnd, "不可识别的文件格式", "提示", MB_OK | MB_ICONINFORMATION);
    }
    // No path returns before this line, so one temporary import does not make the next ordinary
    // one temporary. The dialogs above took their copy of the flags earlier.
    m_flags = static_cast<WORD>(m_flags & ~kImportTemporary);
}

void CDlgFormulaMan::OnTempImport()
{
    m_flags = static_cast<WORD>(m_flags | kImportTemporary);
    OnImport();
}

// Imports a known file without the file chooser. Answers 0 for an empty path, an unreadable or
// empty file, or a window that could not be made, else 1.
INT_PTR CDlgFormulaMan::ImportFile(const CString& path)
{
    CCallGuard guard(this);
    NotifyHostFormula(nullptr, kImportNotifyCode);
    if (path.IsEmpty())
        return 0;
    std::vector<BYTE> bytes;
    // The bytes only prove that the file can be read and is not empty; the dialog is given the
    // path.
    if (!ReadFormulaFileBytes(path, bytes) || bytes.empty())
        return 0;
    bytes.clear();
    auto* pDlg = new CDlgFormulaImpExp(nullptr);
    pDlg->m_pManager = this;
    pDlg->m_flags = kImportEverything;
    pDlg->m_path = path;
    pDlg->m_mode = CDlgFormulaImpExp::kModeImport;
    if (!pDlg->Create(IDD_FORMULA_IMPEXP, static_cast<HWND>(nullptr))) {
        if (pDlg->GetSafeHwnd())
            pDlg->DestroyWindow();
        delete pDlg;
        return 0;
    }
    // Set only once the window exists. Set earlier, destroying a half-made window above could
    // delete the object before the explicit delete does so again.
    pDlg->m_bDeleteSelf = true;
    pDlg->ImportAll();  // the window goes, and with it the object
    // pDlg is gone by now and must not be used here.
    RefreshEmbeddedTrees(kCopyFromPage);
    return 1;
}

void RunFormulaExport(CDlgFormulaMan* pManager)
{
    if (pManager)
        pManager->OnExport();
}

void RunFormulaImport(CDlgFormulaMan* pManager, bool bTemporary)
{
    if (!pManager)
        return;
    if (bTemporary)
        pManager->OnTempImport();
    else
        pManager->OnImport();
}

INT_PTR ImportFormulaFile(CDlgFormulaMan* pManager, const CString& path)
{
    return pManager ? pManager->ImportFile(path) : 0;
}
