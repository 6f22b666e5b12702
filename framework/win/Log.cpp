/*
 * Sends log lines to a replaceable sink and turns the exception being handled into such a line.
 * The sink and its context are shared by all threads and change only together under a lock, so a
 * writer never pairs one sink with another's context. Exception logging builds its text in fixed
 * stack buffers, cutting what does not fit, and ends in the ordinary write path.
 */
#include "framework/win/Log.h"

#include <windows.h>

#include <cstdio>
#include <exception>

#include "framework/core/Exceptions.h"

namespace {

// The sink pair is read on every log line, possibly from a worker thread.
SRWLOCK g_sinkLock = SRWLOCK_INIT;
AfxLogSinkProc g_pfnSink = nullptr;
void* g_pSinkContext = nullptr;

void DefaultSink(const char* pszLine, void*)
{
    OutputDebugStringA(pszLine);
    OutputDebugStringA("\r\n");
}

}  // namespace

void AfxSetLogSink(AfxLogSinkProc pfnSink, void* pContext, AfxLogSinkProc* pfnPrevious,
                   void** ppPreviousContext)
{
    AcquireSRWLockExclusive(&g_sinkLock);
    if (pfnPrevious)
        *pfnPrevious = g_pfnSink;
    if (ppPreviousContext)
        *ppPreviousContext = g_pSinkContext;
    g_pfnSink = pfnSink;
    g_pSinkContext = pfnSink ? pContext : nullptr;
    ReleaseSRWLockExclusive(&g_sinkLock);
}

void AfxWriteLog(const char* pszLine) noexcept
{
    AcquireSRWLockShared(&g_sinkLock);
    AfxLogSinkProc pfn = g_pfnSink ? g_pfnSink : DefaultSink;
    void* pContext = g_pSinkContext;
    // Released before the call, so a sink may itself log or install another sink without deadlock.
    // A replaced sink can thus still be running when AfxSetLogSink returns, and its context must
    // outlive that call.
    ReleaseSRWLockShared(&g_sinkLock);
    try {
        pfn(pszLine ? pszLine : "", pContext);
    } catch (...) {
        // A sink that throws must not take the caller's frame with it.
    }
}

void AfxLogCurrentException(const char* pszWhere) noexcept
{
    char szDescription[512] = "unknown exception";
    try {
        // Rethrowing lets the clauses below sort the exception by type; with none in flight this
        // would terminate the program.
        throw;
    } catch (CException* e) {
        char szMessage[400] = "";
        BOOL bHasMessage = FALSE;
        const char* pszClass = "CException";
        try {
            if (e) {
                pszClass = e->GetRuntimeClass()->m_lpszClassName;
                bHasMessage = e->GetErrorMessage(szMessage, sizeof(szMessage));
            }
        } catch (...) {
        }
        if (bHasMessage && szMessage[0])
            snprintf(szDescription, sizeof(szDescription), "%s: %s", pszClass, szMessage);
        else
            snprintf(szDescription, sizeof(szDescription), "%s", pszClass);
        // Deleted only after its message has been copied.
        if (e) {
            try {
                e->Delete();
            } catch (...) {
            }
        }
    } catch (const std::exception& e) {
        snprintf(szDescription, sizeof(szDescription), "std::exception: %s", e.what());
    } catch (...) {
    }
    char szLine[640];
    snprintf(szLine, sizeof(szLine), "%s: %s", pszWhere ? pszWhere : "?", szDescription);
    AfxWriteLog(szLine);
}
