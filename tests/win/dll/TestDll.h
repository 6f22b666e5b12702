// The test DLL's exports: a module of its own with dialogs from its own
// templates, driven by the test program. Nothing thrown inside crosses them.
#pragma once

#include <windows.h>

#ifdef FM_TEST_DLL_BUILD
#define FM_TEST_DLL_API extern "C" __declspec(dllexport)
#else
#define FM_TEST_DLL_API extern "C" __declspec(dllimport)
#endif

typedef void (*TestDllLogSink)(const char* pszLine, void* pContext);

// The DLL's own instance and resource handle, as its copy of the layer sees them.
FM_TEST_DLL_API HINSTANCE TestDll_InstanceHandle();
FM_TEST_DLL_API HINSTANCE TestDll_ResourceHandle();
// Points the DLL's log at the caller's sink (null: its default).
FM_TEST_DLL_API void TestDll_SetLogSink(TestDllLogSink pfnSink, void* pContext);

// A modeless dialog owned by hOwner ("公式测试窗口"); it deletes itself
// when its window is gone. Returns its window.
FM_TEST_DLL_API HWND TestDll_ShowCaptionDialog(HWND hOwner);
// Whether the modeless dialog object still exists.
FM_TEST_DLL_API BOOL TestDll_CaptionDialogAlive();

// Runs the "新建公式" dialog modally with hOwner as owner. OK validates: the
// count through data exchange, then a non-empty name (else a message box).
// On IDOK the name (bytes, NUL-terminated, cut to nNameSize) and the count
// are returned through the out parameters.
FM_TEST_DLL_API int TestDll_RunNameDialog(HWND hOwner, const char* pszInitialName, char* pszName,
                                          int nNameSize, int* pnCount);

// An embedded panel (a child dialog) in hParent. Returns its window.
FM_TEST_DLL_API HWND TestDll_CreatePanel(HWND hParent);
