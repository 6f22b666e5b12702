/*
 * Runs a caller's archive callback against a file and turns what goes wrong into a return value
 * and a run log entry. Writing goes callback, archive close, file close, replace; the target is
 * touched only by that last step. Reading hands the callback a loading archive and grades the
 * outcome. CException pointers and std::bad_alloc stop here, while anything else a callback throws
 * passes through.
 */
#include "screening/ScreeningFile.h"

#include <new>

#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"
#include "shell/base/RunLog.h"

namespace {

void ReportFailure(const char* lpszUnit, int nLine, CException* e, LPCSTR lpszContext)
{
    WriteFailureReport(kLogModuleManager, lpszUnit, nLine, DescribeException(e, lpszContext));
}

}  // namespace

bool WriteThroughTemp(const CString& path, const std::function<void(CArchive&)>& write, const char* lpszUnit,
                      int nLine)
{
    const CString temp = path + ".tmp";
    CFile file;
    try {
        CFileException error;
        if (!file.Open(temp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary,
                       &error))
            AfxThrowFileException(error.m_cause, error.m_lOsError, temp);
        {
            // With bNoFlushOnDelete the destructor does not write out the buffer when write
            // throws, so the explicit Close is what gets the last bytes into the file.
            CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
            ar.m_strFileName = temp;
            write(ar);
            ar.Close();
        }
        file.Close();
        CFile::Replace(temp, path);
        return true;
    } catch (CException* e) {
        ReportFailure(lpszUnit, nLine, e, path);
        e->Delete();
    } catch (const std::bad_alloc&) {
        ReportFailure(lpszUnit, nLine, nullptr, path);
    }
    // Reached only after a failure. The exclusively opened file has to be let go before it can be
    // removed, and a failed removal is swallowed because the cause is already reported.
    file.Abort();
    try {
        if (PathExists(temp))
            CFile::Remove(temp);
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

ReadResult ReadThroughArchive(const CString& path, const std::function<void(CArchive&)>& read,
                              const char* lpszUnit, int nLine)
{
    if (!PathExists(path))
        return ReadResult::kMissing;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        return ReadResult::kMissing;
    // Stays kDamaged unless read returns normally.
    ReadResult result = ReadResult::kDamaged;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_strFileName = path;
        read(ar);
        result = ReadResult::kWhole;
    } catch (CException* e) {
        ReportFailure(lpszUnit, nLine, e, path);
        e->Delete();
    } catch (const std::bad_alloc&) {
        ReportFailure(lpszUnit, nLine, nullptr, path);
    }
    file.Abort();
    return result;
}
