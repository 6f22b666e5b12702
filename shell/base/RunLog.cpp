/*
 * Appends time-stamped lines to a log file and builds the texts that describe failures. Failure
 * reports and sink lines both end in WriteRunLog, which under one lock finds the path, opens the
 * file, empties it when it is too large, appends a line and closes it again. The writing calls
 * swallow exceptions, so a failed log entry does not disturb the caller. The Describe functions
 * only return text and write nothing.
 */
#include "shell/base/RunLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The user-interface thread and the trading worker both write: one lock
// around the whole append keeps the emptying and the writes apart.
std::mutex& LogLock()
{
    // Created on first use, which C++ makes thread-safe, so logging works even during static
    // initialisation.
    static std::mutex s_lock;
    return s_lock;
}

// The path, kept until the module folder changes.
CString& LogPath()
{
    static CString s_path;
    static unsigned s_generation = 0;
    // Hands out shared state by reference, so the caller must hold LogLock. A new generation only
    // empties the path; the callers build it again when they find it empty.
    if (s_generation != GetModuleFolderGeneration()) {
        s_generation = GetModuleFolderGeneration();
        s_path.Empty();
    }
    return s_path;
}

bool LocalNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
#ifdef _WIN32
    // The variants that fill the caller's own struct are used, since plain localtime shares one
    // static buffer.
    return localtime_s(&out, &now) == 0;
#else
    return localtime_r(&now, &out) != nullptr;
#endif
}

}  // namespace

CString LastSystemErrorText()
{
#ifdef _WIN32
    // Read before anything else, because later system calls may replace the thread's error code.
    const DWORD err = ::GetLastError();
    char buf[512] = {};
    // Inserts are ignored as no arguments are supplied for them. On failure n is 0 and the text is
    // empty.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     err, 0, buf, sizeof buf - 1, nullptr);
    CString text(buf, static_cast<int>(n));
    text.TrimRight("\r\n");
    return text;
#else
    return CString(std::strerror(errno));
#endif
}

CString GetRunLogPath()
{
    std::lock_guard<std::mutex> guard(LogLock());
    if (LogPath().IsEmpty())
        LogPath() = GetDataPath(kDataSetting) + "runlog.dat";
    // The returned copy is made before the guard releases the lock.
    return LogPath();
}

void WriteRunLog(const CString& text) noexcept
{
    try {
        std::lock_guard<std::mutex> guard(LogLock());
        // Builds the path in place rather than through GetRunLogPath, which would lock the same
        // non-recursive mutex again.
        if (LogPath().IsEmpty())
            LogPath() = GetDataPath(kDataSetting) + "runlog.dat";
        CFile file;
        // Create together with no-truncate makes a missing file but keeps the content of an
        // existing one.
        if (!file.Open(LogPath(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate |
                                      CFile::shareDenyNone))
            return;
        // The whole log is dropped, not just its oldest lines. The check comes before the append,
        // so the file may end above the limit by one line.
        if (file.GetLength() > kRunLogMaxBytes)
            file.SetLength(0);
        file.SeekToEnd();
        std::tm t = {};
        LocalNow(t);
        CString line;
        // The text goes in as an argument, so percent signs in it are not taken as format codes.
        line.Format("%04d-%02d-%02d %02d:%02d:%02d\t%s\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec, text.GetString());
        file.Write(line.GetString(), static_cast<UINT>(line.GetLength()));
        file.Close();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

CString FormatFailureReport(LPCSTR lpszModule, LPCSTR lpszFile, int nLine, LPCSTR lpszDescription)
{
    CString text;
    // Null pointers become empty texts because %s must not receive null.
    text.Format("模块：%s  文件：%s 行：%d \r\n\t\t\t描述：%s", lpszModule ? lpszModule : "",
                lpszFile ? lpszFile : "", nLine, lpszDescription ? lpszDescription : "");
    return text;
}

CString DescribeFileFailure(LPCSTR lpszFileName, int nCause, long lOsError)
{
    CString text;
    text.Format("File:%s, cause:%d, Oserror:%ld", lpszFileName ? lpszFileName : "", nCause, lOsError);
    return text;
}

CString DescribeOtherFailure(LPCSTR lpszContext)
{
    // Uses the error code as it stands now, so call this before other system calls can change it.
    return CString(lpszContext) + "other Exception: " + LastSystemErrorText();
}

CString DescribeException(const CException* pException, LPCSTR lpszContext)
{
    // A null exception falls through to the last case. The file and memory texts leave out the
    // context, and the exception object is not deleted here.
    if (pException && pException->IsKindOf(RUNTIME_CLASS(CFileException))) {
        const auto* pFile = static_cast<const CFileException*>(pException);
        return DescribeFileFailure(pFile->m_strFileName, pFile->m_cause, pFile->m_lOsError);
    }
    if (pException && pException->IsKindOf(RUNTIME_CLASS(CMemoryException)))
        return "MemoryException";
    return DescribeOtherFailure(lpszContext);
}

void WriteFailureReport(LPCSTR lpszModule, LPCSTR lpszFile, int nLine, LPCSTR lpszDescription) noexcept
{
    try {
        // Formatting can throw before WriteRunLog's own handlers apply, and an exception leaving a
        // noexcept function would end the program.
        WriteRunLog(FormatFailureReport(lpszModule, lpszFile, nLine, lpszDescription));
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void RunLogSink(const char* pszLine, void*)
{
    try {
        // Building the string happens outside WriteRunLog's handlers, hence the catch blocks here.
        WriteRunLog(CString(pszLine));
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}
