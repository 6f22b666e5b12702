/*
 * Routes message registration, window tests and message sending through one table of function
 * pointers, filled with platform defaults on first use. A null entry answers with zero instead of
 * being called. Host messages build on that table: an id is registered when first wanted, kept in
 * an atomic slot and used by the compile-data senders. Installing another table leaves ids already
 * kept unchanged.
 */
#include "formula/SystemSeam.h"

#include <atomic>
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
        // Only a to z are folded, by 32, so 'b' (98) becomes 'B' (66); other bytes must match
        // exactly.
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
    // The old table is copied before the assignment, since Current() returns a reference to the
    // object overwritten next.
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
    // The position in the list is the id's offset: the first name gets 0xC000, the second 0xC001,
    // and a repeated name its earlier number. Removing or reordering entries would change ids
    // already given out.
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

namespace {

std::atomic<UINT> g_hostMessageIds[kHostMessageCount];

}  // namespace

UINT GetHostMessageId(HostMessage m)
{
    const int i = static_cast<int>(m);
    if (i < 0 || i >= kHostMessageCount)
        return 0;
    UINT id = g_hostMessageIds[i].load(std::memory_order_relaxed);
    // Zero stands for not yet known, so a failed registration is tried again on the next call.
    if (id == 0) {
        // Registering a text twice gives the same id, so a race is harmless.
        id = SeamRegisterWindowMessage(kHostMessageTexts[i]);
        g_hostMessageIds[i].store(id, std::memory_order_relaxed);
    }
    return id;
}

void RegisterHostMessages()
{
    for (int i = 0; i < kHostMessageCount; ++i)
        GetHostMessageId(static_cast<HostMessage>(i));
}

LRESULT SendCompileData(HWND hTarget, int32_t nCode, LPARAM lParam)
{
    if (!hTarget)
        return 0;
    const UINT id = GetHostMessageId(HostMessage::CompileData);
    if (id == 0)
        return 0;
    return SeamSendMessage(hTarget, id, static_cast<WPARAM>(nCode), lParam);
}

LRESULT SendCompileDataToHost(int32_t nCode, LPARAM lParam)
{
    // A null main window needs no test here, because SendCompileData answers it with 0.
    return SendCompileData(GetHostMainWindow(), nCode, lParam);
}
