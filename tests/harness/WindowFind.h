// Finding and reading the windows a test drives: dialogs and message boxes
// of the calling thread, their controls' texts as raw bytes, and a pump that
// waits for a condition with a deadline instead of sleeping.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace harness {

// The window text as the ANSI functions return it (code page 936 bytes).
std::string WindowTextBytes(HWND hWnd);
std::string ControlTextBytes(HWND hDialog, int nId);
std::string ClassNameOf(HWND hWnd);

// A visible "#32770" top-level window of the calling thread whose owner is
// hOwner (any owner when null) and whose caption is exactly these bytes
// (any caption when empty); null when there is none.
HWND FindThreadDialog(HWND hOwner, const std::string& caption);

// The message text of a message box: the text of its first static control
// that is not an icon.
std::string MessageBoxTextBytes(HWND hBox);

// A list view's cell text as bytes and a row's image index, read through
// the list's messages (so from another binary's list too).
std::string ListCellText(HWND hList, int nRow, int nColumn);
int ListRowImage(HWND hList, int nRow);

// The visible popup menu window ("#32768") of the calling thread, or null.
HWND FindPopupMenuWindow();

// Pumps the calling thread's messages until ready() holds or timeoutMs have
// passed; returns ready()'s last answer. It waits for messages between
// checks, never for a fixed time.
bool PumpUntil(const std::function<bool()>& ready, DWORD timeoutMs);

// Posts IDCANCEL to every visible dialog and message box of thread nThreadId
// and ends a popup menu: what a stuck test does to get its modal call back.
void CancelThreadUi(DWORD nThreadId);

}  // namespace harness
