/*
 * Builds the path of a stock's statement file and loads its records into a caller's array in one
 * read, then sorts them. Bad codes, failed opens and bad lengths return quietly, while file and
 * memory exceptions are logged and share one cleanup exit.
 */
#include "builtins/StatementFile.h"

#include <cstring>

#include "builtins/StockInfo.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"
#include "shell/base/RunLog.h"

namespace {

constexpr const char* kUnit = "FinanceStatmentFile";
constexpr int kFileFailureLine = 562;
constexpr int kMemoryFailureLine = 567;

}  // namespace

CString MakeStatementPath(const char* pszCode)
{
    CString path = GetDataPath(kDataFinancial);
    if (!pszCode)
        return path;
    if (!IsPlainStockCode(pszCode))
        return CString();
    return path + pszCode + ".dat";
}

BOOL ReadStatementFile(const char* pszCode, CStockRecordArray* pArray)
{
    if (!pszCode || !pArray)
        return FALSE;
    // Copying at most 7 characters into a zeroed buffer keeps the text terminated; a longer code
    // still has 7 and fails the path check.
    char code[8] = {};
    std::strncpy(code, pszCode, 7);
    // "003123" becomes "600123".
    if (std::strncmp(code, "003", 3) == 0) {
        code[0] = '6';
        code[2] = '0';
    }
    pArray->Free();
    const CString path = MakeStatementPath(code);
    if (path.IsEmpty())
        return FALSE;

    // Declared outside the try so that the exit after the handlers can still abort it.
    CFile file;
    try {
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
            return FALSE;
        const ULONGLONG nLength = file.GetLength();
        // 972 bytes pass as two records and 487 are refused; the upper limit keeps the length
        // within a 32-bit int.
        if (nLength < 1 || nLength % kStatementRecordSize != 0 || nLength > 0x7FFFFFFF) {
            file.Close();
            return FALSE;
        }
        if (!pArray->Resize(static_cast<long long>(nLength)))
            AfxThrowMemoryException();
        // A short read is thrown so that it takes the same report and cleanup as other file
        // failures.
        if (file.Read(pArray->data, pArray->length) != pArray->length)
            AfxThrowFileException(CFileException::endOfFile, -1, path);
        file.Close();
        pArray->Sort();
        return TRUE;
    } catch (CFileException* e) {
        WriteFailureReport(kLogModuleStatements, kUnit, kFileFailureLine,
                           DescribeFileFailure(path, e->m_cause, e->m_lOsError));
        e->Delete();
    } catch (CMemoryException* e) {
        WriteFailureReport(kLogModuleStatements, kUnit, kMemoryFailureLine, "MemoryException");
        e->Delete();
    }
    file.Abort();
    pArray->Free();
    return FALSE;
}
