// Every message box of the module goes through AfxModuleMessageBox, so that
// tests (and the module shell) can answer them without a window: with a
// responder installed, the responder's answer is returned and no box is
// shown.
#pragma once

#include <windows.h>

// Answers a message box instead of the user: returns the button id (IDOK,
// IDCANCEL, IDYES, ...). Texts are code page 936 bytes.
typedef int (*AfxMessageBoxResponder)(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption,
                                      UINT nType, void* pContext);

// Null restores real message boxes. Returns the previous responder and its
// context through the optional out parameters.
void AfxSetMessageBoxResponder(AfxMessageBoxResponder pfnResponder, void* pContext,
                               AfxMessageBoxResponder* ppfnPrevious = nullptr,
                               void** ppPreviousContext = nullptr);

// The one message box function. A null owner means the thread's active
// window, else the application's main window; a child owner is replaced by
// its top-level window. A null caption means the application's name, else
// "提示". Returns 0 when the box could not be shown.
int AfxModuleMessageBox(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);

// AfxModuleMessageBox with the default owner and caption.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK);
