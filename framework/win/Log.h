// The layer's one log function. Every exception caught where it would
// otherwise leave a window procedure, hook procedure, timer callback or thread
// start ends here, as one line. The module shell later points the sink at its
// run log; tests install a recorder.
#pragma once

// A sink receives one line (code page 936, no line end) and the context it
// was installed with. It is called on whichever thread logged; it must not
// throw.
typedef void (*AfxLogSinkProc)(const char* pszLine, void* pContext);

// Installs a sink; null restores the default (OutputDebugString). Returns
// the previous sink and its context through the optional out parameters.
void AfxSetLogSink(AfxLogSinkProc pfnSink, void* pContext,
                   AfxLogSinkProc* pfnPrevious = nullptr, void** ppPreviousContext = nullptr);

// Writes one line through the current sink. Never throws.
void AfxWriteLog(const char* pszLine) noexcept;

// Call only inside a catch block: describes the exception being handled
// ("<where>: <description>"), writes it to the log and releases a framework
// exception (CException*) with Delete(). Never throws.
void AfxLogCurrentException(const char* pszWhere) noexcept;
