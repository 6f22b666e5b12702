/*
 * Loads a library, looks up seven functions by name and keeps them as typed pointers that are
 * valid only while the library stays loaded. Load starts by dropping the previous library, so a
 * failed load leaves none. A missing export does not fail the load: its pointer stays null, and
 * MissingExports turns the nulls back into names.
 */
#include "host/ModuleLoader.h"

const char* const CModuleLoader::kExportNames[kExportCount] = {
    "ZRFindExpression", "ZRShowExpression", "SetControlColor", "KivCloseCompile",
    "KivOnMessage",     "KivOpenCompile",   "KivOpenExpress",
};

namespace {

template <class T>
void Resolve(HMODULE hModule, const char* pszName, T& rpfn)
{
    // The detour through void* converts between unrelated function pointer types without a
    // compiler warning.
    rpfn = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)));
}

}  // namespace

bool CModuleLoader::Load(LPCSTR lpszPath)
{
    Unload();
    m_error.Empty();
    if (!lpszPath || !*lpszPath) {
        m_error = "no module path";
        return false;
    }
    // No error box of the system for a missing or damaged file: the caller
    // reports it.
    const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    m_hModule = ::LoadLibraryA(lpszPath);
    // Read before the error mode is restored, because another system call may overwrite the
    // thread's last error.
    const DWORD dwError = ::GetLastError();
    ::SetErrorMode(oldMode);
    if (!m_hModule) {
        m_error.Format("cannot load %s (error %lu)", lpszPath, static_cast<unsigned long>(dwError));
        return false;
    }
    Resolve(m_hModule, kExportNames[0], m_exports.pfnFindExpression);
    Resolve(m_hModule, kExportNames[1], m_exports.pfnShowExpression);
    Resolve(m_hModule, kExportNames[2], m_exports.pfnSetControlColor);
    Resolve(m_hModule, kExportNames[3], m_exports.pfnCloseCompile);
    Resolve(m_hModule, kExportNames[4], m_exports.pfnOnMessage);
    Resolve(m_hModule, kExportNames[5], m_exports.pfnOpenCompile);
    Resolve(m_hModule, kExportNames[6], m_exports.pfnOpenExpress);
    return true;
}

void CModuleLoader::Unload() noexcept
{
    if (m_hModule)
        ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
    // The pointers are cleared along with the handle, as they may otherwise point into unmapped
    // code.
    m_exports = ModuleExports();
}

FARPROC CModuleLoader::GetProc(LPCSTR lpszName) const noexcept
{
    return m_hModule && lpszName ? ::GetProcAddress(m_hModule, lpszName) : nullptr;
}

CString CModuleLoader::MissingExports() const
{
    // Must keep the order of kExportNames, since the index of a null here picks the name: nulls at
    // 1 and 4 give "ZRShowExpression, KivOnMessage".
    const void* const found[kExportCount] = {
        reinterpret_cast<const void*>(m_exports.pfnFindExpression),
        reinterpret_cast<const void*>(m_exports.pfnShowExpression),
        reinterpret_cast<const void*>(m_exports.pfnSetControlColor),
        reinterpret_cast<const void*>(m_exports.pfnCloseCompile),
        reinterpret_cast<const void*>(m_exports.pfnOnMessage),
        reinterpret_cast<const void*>(m_exports.pfnOpenCompile),
        reinterpret_cast<const void*>(m_exports.pfnOpenExpress),
    };
    CString missing;
    for (int i = 0; i < kExportCount; ++i) {
        if (found[i])
            continue;
        if (!missing.IsEmpty())
            missing += ", ";
        missing += kExportNames[i];
    }
    return missing;
}
