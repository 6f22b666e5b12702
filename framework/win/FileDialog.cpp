/*
 * Shows the system's open or save dialog, or lets an installed responder answer in its place, and
 * splits the chosen path into its parts. The constructor fills m_ofn with pointers into the
 * object's own buffers and strings, DoModal completes the record and passes it on, and the getters
 * work from the path buffer afterwards. The responder and its context are globals shared by all
 * dialogs, so installing one affects each later DoModal until it is replaced.
 */
#include "framework/win/FileDialog.h"

#include <cstring>

#include "framework/core/Cp936.h"
#include "framework/win/App.h"
#include "framework/win/TextUtil.h"
#include "framework/win/Wnd.h"

IMPLEMENT_DYNAMIC(CFileDialog, CObject)

namespace {

AfxFileDialogResponder g_pfnResponder = nullptr;
void* g_pResponderContext = nullptr;

CString BufferText(const char* p, DWORD nMax)
{
    if (!p || nMax == 0)
        return CString();
    // The length is bounded by the buffer size, so text that fills the buffer without a terminator
    // is not read past its end.
    return CString(p, static_cast<int>(strnlen(p, nMax)));
}

}  // namespace

void AfxSetFileDialogResponder(AfxFileDialogResponder pfnResponder, void* pContext,
                               AfxFileDialogResponder* ppfnPrevious, void** ppPreviousContext)
{
    // The old pair is handed out before it is overwritten, so a caller can install its responder
    // for a while and then put the previous one back.
    if (ppfnPrevious)
        *ppfnPrevious = g_pfnResponder;
    if (ppPreviousContext)
        *ppPreviousContext = g_pResponderContext;
    g_pfnResponder = pfnResponder;
    g_pResponderContext = pfnResponder ? pContext : nullptr;
}

CString CFileDialog::MakeSystemFilter(LPCSTR lpszFilter)
{
    CString strFilter;
    if (!lpszFilter || !*lpszFilter)
        return strFilter;
    int nLength = static_cast<int>(strlen(lpszFilter));
    char* pBuf = strFilter.GetBuffer(nLength + 2);
    memcpy(pBuf, lpszFilter, static_cast<size_t>(nLength));
    const char* const pEnd = pBuf + nLength;
    // Stepping by whole characters keeps the pointer off trail bytes. "T|*.t||" keeps its 7 bytes,
    // the last two now NUL, while "T|*.t" grows from 5 to 6 by the NUL added below.
    for (char* p = pBuf; p < pEnd; p += CharLength936(p, pEnd)) {
        if (*p == '|' && CharLength936(p, pEnd) == 1)
            *p = '\0';
    }
    // A filter that lacks its final "||" still ends with two NULs: one from
    // the buffer, one from the string's own terminator.
    int nKeep = nLength;
    if (nKeep == 0 || pBuf[nKeep - 1] != '\0')
        pBuf[nKeep++] = '\0';
    strFilter.ReleaseBuffer(nKeep);
    return strFilter;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd, DWORD dwStructSize)
    : m_ofn(), m_bOpenFileDialog(bOpenFileDialog), m_pParentWnd(pParentWnd), m_szFileName(),
      m_szFileTitle()
{
    m_ofn.lStructSize = dwStructSize ? dwStructSize : sizeof(OPENFILENAMEA);
    // A size beyond the real record would have the system read past m_ofn, so it is cut to the
    // full size.
    if (m_ofn.lStructSize > sizeof(OPENFILENAMEA))
        m_ofn.lStructSize = sizeof(OPENFILENAMEA);
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    // The record points into this object, so the object must stay in place and alive while m_ofn
    // is in use.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof(m_szFileName);
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof(m_szFileTitle);
    if (lpszFileName) {
        strncpy(m_szFileName, lpszFileName, sizeof(m_szFileName) - 1);
        m_szFileName[sizeof(m_szFileName) - 1] = '\0';
    }
    if (lpszDefExt) {
        m_strDefExt = lpszDefExt;
        // This pointer belongs to m_strDefExt; changing that string later could leave the record
        // pointing at freed text. The filter below is held the same way.
        m_ofn.lpstrDefExt = m_strDefExt.GetString();
    }
    if (lpszFilter) {
        m_strFilter = MakeSystemFilter(lpszFilter);
        m_ofn.lpstrFilter = m_strFilter.GetString();
    }
}

CFileDialog::~CFileDialog() = default;

int CFileDialog::DoModal()
{
    // An owner set by the caller is kept. One found here stays in the record and is used again by
    // the next DoModal.
    if (!m_ofn.hwndOwner) {
        HWND hOwner = AfxGetSafeHwnd(m_pParentWnd);
        if (!hOwner)
            hOwner = AfxGetSafeHwnd(AfxGetMainWnd());
        if (hOwner && (::GetWindowLongA(hOwner, GWL_STYLE) & WS_CHILD))
            hOwner = ::GetAncestor(hOwner, GA_ROOT);
        m_ofn.hwndOwner = hOwner;
    }
    // Whatever the caller put in the buffers, the system must find them
    // terminated.
    if (m_ofn.lpstrFile && m_ofn.nMaxFile > 0)
        m_ofn.lpstrFile[m_ofn.nMaxFile - 1] = '\0';
    // The title buffer is output alone, so it is emptied; the path buffer keeps its text as the
    // initial file name.
    if (m_ofn.lpstrFileTitle && m_ofn.nMaxFileTitle > 0)
        m_ofn.lpstrFileTitle[0] = '\0';
    m_ofn.nFileOffset = 0;
    m_ofn.nFileExtension = 0;

    int nResult;
    if (g_pfnResponder) {
        // The responder gets the live record, and its path is terminated again afterwards because
        // it may have filled the buffer to the last byte.
        nResult = g_pfnResponder(m_ofn, m_bOpenFileDialog, g_pResponderContext);
        if (m_ofn.lpstrFile && m_ofn.nMaxFile > 0)
            m_ofn.lpstrFile[m_ofn.nMaxFile - 1] = '\0';
        // A responder does not fill the offsets: they come from the path.
        m_ofn.nFileOffset = 0;
        m_ofn.nFileExtension = 0;
    } else {
        BOOL bOk = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
        nResult = bOk ? IDOK : IDCANCEL;
    }
    // Any responder value other than IDOK counts as a cancel.
    return nResult == IDOK ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    // The buffer is reached through m_ofn, so one that the caller put there before DoModal is read
    // too.
    return BufferText(m_ofn.lpstrFile, m_ofn.nMaxFile);
}

CString CFileDialog::GetFileName() const
{
    CString strPath = GetPathName();
    int nOffset = AfxFileNameOffset936(strPath.GetString(), strPath.GetLength());
    return strPath.Mid(nOffset);
}

CString CFileDialog::GetFileExt() const
{
    CString strName = GetFileName();
    int nDot = AfxExtensionOffset936(strName.GetString(), strName.GetLength());
    // An offset equal to the length means there is no extension. For "b.txt" the dot is at 1 and
    // Mid(2) gives "txt".
    return nDot < strName.GetLength() ? strName.Mid(nDot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const
{
    CString strName = GetFileName();
    int nDot = AfxExtensionOffset936(strName.GetString(), strName.GetLength());
    return strName.Left(nDot);
}

CString CFileDialog::GetFolderPath() const
{
    CString strPath = GetPathName();
    int nOffset = AfxFileNameOffset936(strPath.GetString(), strPath.GetLength());
    // In "C:\a\b.txt" the name starts at 5, and Left(4) gives "C:\a". A bare file name has offset
    // 0 and so an empty folder.
    return nOffset > 0 ? strPath.Left(nOffset - 1) : CString();
}
