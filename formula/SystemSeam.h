// The few system calls that the formula core makes (registered message ids,
// the window test, sending a message), behind one replaceable table so that
// the core builds and runs without the window system.
//
// Under _WIN32 the table starts filled with the system's functions
// (SystemSeamWin32.cpp); elsewhere with portable stand-ins: a registered-id
// table of its own, no window is ever a window, and sending does nothing.
// Tests install their own functions.
#pragma once

#include <cstdint>

#include "framework/core/Types.h"
#include "shell/base/HostLink.h"

struct SystemSeam {
    UINT (*pfnRegisterWindowMessage)(LPCSTR lpszName);
    BOOL (*pfnIsWindow)(HWND hWnd);
    LRESULT (*pfnSendMessage)(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
};

// The table the lane starts with.
SystemSeam GetDefaultSystemSeam() noexcept;
// The current table.
const SystemSeam& GetSystemSeam() noexcept;
// Installs a table and returns the one it replaces. A null entry makes its
// call neutral (0 / FALSE).
SystemSeam SetSystemSeam(const SystemSeam& seam) noexcept;

// Calls through the current table.
UINT SeamRegisterWindowMessage(LPCSTR lpszName);
BOOL SeamIsWindow(HWND hWnd);
LRESULT SeamSendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The portable stand-ins. Registered ids count up from 0xC000, as the
// system's do; a name (compared without ASCII case, as the system compares
// them) keeps its id. A null or empty name gives 0.
UINT PortableRegisterWindowMessage(LPCSTR lpszName);
BOOL PortableIsWindow(HWND hWnd);
LRESULT PortableSendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// --- the host link through the seam ---
//
// The registered id of a host-link message. Ids come from the seam's
// registration and are kept once known; 0 while the seam gives none.
UINT GetHostMessageId(HostMessage m);
// Registers every host-link message now (the module does it at load).
void RegisterHostMessages();
// Sends "Compile Data" (code, lParam) to a window and returns the answer; a
// null window answers 0 without a message.
LRESULT SendCompileData(HWND hTarget, int32_t nCode, LPARAM lParam);
// The same to the host main window (GetHostMainWindow).
LRESULT SendCompileDataToHost(int32_t nCode, LPARAM lParam);

#ifdef _WIN32
// The system's functions (SystemSeamWin32.cpp).
SystemSeam GetWin32SystemSeam() noexcept;
#endif
