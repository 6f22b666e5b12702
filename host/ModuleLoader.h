// Loads the formula module by path and finds its seven exports, as the host
// application does. All exports use the system's standard calling
// convention.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "shell/base/HostLink.h"

class CExpression;

struct ModuleExports {
    CExpression*(WINAPI* pfnFindExpression)(CString& name) = nullptr;       // ZRFindExpression
    CExpression*(WINAPI* pfnShowExpression)(CString& name) = nullptr;       // ZRShowExpression
    void(WINAPI* pfnSetControlColor)(int nMode, void* pColours) = nullptr;  // SetControlColor
    int(WINAPI* pfnCloseCompile)(int nIgnored) = nullptr;                   // KivCloseCompile
    int(WINAPI* pfnOnMessage)(UINT message, WPARAM wParam, LPARAM lParam) = nullptr;  // KivOnMessage
    // KivOpenCompile: the manager object (mode 1) or its window handle.
    INT_PTR(WINAPI* pfnOpenCompile)(HWND hHost, int** ppShow, int nMode) = nullptr;
    int(WINAPI* pfnOpenExpress)(int nSub, OpenExpressRequest* pRequest) = nullptr;  // KivOpenExpress
};

class CModuleLoader {
public:
    static constexpr int kExportCount = 7;
    static const char* const kExportNames[kExportCount];

    CModuleLoader() = default;
    ~CModuleLoader() { Unload(); }
    CModuleLoader(const CModuleLoader&) = delete;
    CModuleLoader& operator=(const CModuleLoader&) = delete;

    // Loads the library (after unloading a previous one) and resolves the
    // exports that it has. False, with the reason in GetError, when the
    // library does not load.
    bool Load(LPCSTR lpszPath);
    void Unload() noexcept;
    bool IsLoaded() const noexcept { return m_hModule != nullptr; }
    HMODULE Handle() const noexcept { return m_hModule; }

    // Any export by name; null when none is loaded or the name is missing.
    FARPROC GetProc(LPCSTR lpszName) const noexcept;
    const ModuleExports& Exports() const noexcept { return m_exports; }
    // The names of the seven exports the library lacks, separated by ", ";
    // empty when it has them all.
    CString MissingExports() const;
    bool HasAllExports() const { return IsLoaded() && MissingExports().IsEmpty(); }

    const CString& GetError() const noexcept { return m_error; }

private:
    HMODULE m_hModule = nullptr;
    ModuleExports m_exports;
    CString m_error;
};
