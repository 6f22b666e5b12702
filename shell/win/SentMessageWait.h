// Waiting on the user-interface thread for a worker that talks to its
// windows by SendMessage: the messages it sends meanwhile are answered, so
// the two never wait for each other.
#pragma once

#include <windows.h>

// Returns once the thread has ended (or the handle is no thread).
void WaitAnsweringSentMessages(HANDLE hThread);
