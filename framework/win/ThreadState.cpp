#include "framework/win/ThreadState.h"

#include <new>

#include "framework/core/Exceptions.h"

namespace {

// A plain pointer per thread: a thread-local object with a destructor would
// run at thread exit in an order the loader decides, after windows may
// already be gone. The state of a thread lives as long as the process.
thread_local CWndThreadState* t_pState = nullptr;

}  // namespace

CWndThreadState* AfxGetWndThreadState()
{
    CWndThreadState* pState = t_pState;
    if (!pState) {
        pState = new (std::nothrow) CWndThreadState;
        if (!pState)
            AfxThrowMemoryException();
        t_pState = pState;
    }
    return pState;
}
