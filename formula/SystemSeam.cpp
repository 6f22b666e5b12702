#include "formula/SystemSeam.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

SystemSeam& Current() noexcept
{
    // Function-local: static initialisers of other units register their
    // messages through the seam at load.
    static SystemSeam s_seam = GetDefaultSystemSeam();
    return s_seam;
}

bool SameNameNoCase(const std::string& a, LPCSTR b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

SystemSeam GetDefaultSystemSeam() noexcept
{
#ifdef _WIN32
    return GetWin32SystemSeam();
#else
    return SystemSeam{&PortableRegisterWindowMessage, &PortableIsWindow, &PortableSendMessage};
#endif
}

const SystemSeam& GetSystemSeam() noexcept
{
    return Current();
}

SystemSeam SetSystemSeam(const SystemSeam& seam) noexcept
{
    const SystemSeam old = Current();
    Current() = seam;
    return old;
}

UINT SeamRegisterWindowMessage(LPCSTR lpszName)
{
    const SystemSeam& s = Current();
    return s.pfnRegisterWindowMessage ? s.pfnRegisterWindowMessage(lpszName) : 0;
}

BOOL SeamIsWindow(HWND hWnd)
{
    const SystemSeam& s = Current();
    return s.pfnIsWindow ? s.pfnIsWindow(hWnd) : FALSE;
}

LRESULT SeamSendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    const SystemSeam& s = Current();
    return s.pfnSendMessage ? s.pfnSendMessage(hWnd, nMsg, wParam, lParam) : 0;
}

UINT PortableRegisterWindowMessage(LPCSTR lpszName)
{
    if (!lpszName || !*lpszName)
        return 0;
    static std::vector<std::string> s_names;
    for (size_t i = 0; i < s_names.size(); ++i) {
        if (SameNameNoCase(s_names[i], lpszName))
            return static_cast<UINT>(0xC000 + i);
    }
    if (s_names.size() >= 0x4000)  // the system's id range ends at 0xFFFF
        return 0;
    s_names.emplace_back(lpszName);
    return static_cast<UINT>(0xC000 + s_names.size() - 1);
}

BOOL PortableIsWindow(HWND)
{
    return FALSE;
}

LRESULT PortableSendMessage(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
