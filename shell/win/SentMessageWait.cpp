/*
 * Waits for a thread while still answering messages sent from it, which would otherwise deadlock
 * both threads.
 */
#include "shell/win/SentMessageWait.h"

void WaitAnsweringSentMessages(HANDLE hThread)
{
    if (!hThread)
        return;
    for (;;) {
        const DWORD r = ::MsgWaitForMultipleObjects(1, &hThread, FALSE, 100, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return;
        // Peeking dispatches the pending sent messages; PM_NOREMOVE leaves posted ones queued.
        MSG msg;
        ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
