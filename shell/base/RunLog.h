// The module's run log: "runlog.dat" in the Setting folder, one line per
// entry, "YYYY-MM-DD hh:mm:ss<TAB>text<CR><LF>" in local time. Every failure
// handler of the module writes one report line here.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CException;

// A log above this many bytes is emptied before the next line (a log of
// exactly this size is still appended to).
constexpr ULONGLONG kRunLogMaxBytes = 0xA00000;

// Module names of the failure reports.
constexpr const char* kLogModuleManager = "Veltrane";     // manager, dialogs, trading tester
constexpr const char* kLogModuleDataSource = "Orvantis";  // the data source
constexpr const char* kLogModuleStatements = "Quendel";   // the statement-file reader

// Appends one line. Safe from any thread: the size test, the emptying and
// the write are one step under a lock. Never throws and never reports its
// own failures (a log that cannot be opened is skipped).
void WriteRunLog(const CString& text) noexcept;

// The path of the log (Setting folder + "runlog.dat"), computed on first use.
CString GetRunLogPath();

// The text of a failure report:
// "模块：<module>  文件：<file> 行：<line> \r\n\t\t\t描述：<description>".
CString FormatFailureReport(LPCSTR lpszModule, LPCSTR lpszFile, int nLine, LPCSTR lpszDescription);

// The system's text of the last error (errno outside Windows).
CString LastSystemErrorText();

// Descriptions of the reports: "File:<name>, cause:<cause>, Oserror:<error>"
// for a file failure, "MemoryException", and "<context>other Exception: <the
// system's text of the last error>" for anything else.
CString DescribeFileFailure(LPCSTR lpszFileName, int nCause, long lOsError);
CString DescribeOtherFailure(LPCSTR lpszContext);
// The description of a caught framework exception (null: as any other).
CString DescribeException(const CException* pException, LPCSTR lpszContext);

// Writes the report of a failure: FormatFailureReport + WriteRunLog.
void WriteFailureReport(LPCSTR lpszModule, LPCSTR lpszFile, int nLine, LPCSTR lpszDescription) noexcept;

// A log sink for the window layer (AfxSetLogSink): each line goes to the run
// log.
void RunLogSink(const char* pszLine, void* pContext);
