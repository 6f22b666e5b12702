/*
 * Finds dialogs, message boxes and popup menus by filtering one enumeration of a thread's
 * top-level windows, and reads texts and list cells through the ANSI API. The finders keep no
 * state and return null when nothing matches, so they can be asked again and again as the
 * condition of PumpUntil, which dispatches the calling thread's messages between checks.
 * CancelThreadUi runs the same enumeration on a given thread, but posts its cancels, so it does
 * not wait for that thread to handle them.
 */
#include "tests/harness/WindowFind.h"

#include <commctrl.h>

#include <vector>

namespace harness {

namespace {

BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> ThreadTopWindows(DWORD nThreadId)
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(nThreadId, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace

std::string WindowTextBytes(HWND hWnd)
{
    if (!hWnd)
        return std::string();
    int nLength = ::GetWindowTextLengthA(hWnd);
    // Two bytes for each reported character plus room for the terminator: a length of 3 gives 8
    // bytes, an empty or failed one 2. The resize below cuts the text to what was copied.
    std::string text(static_cast<size_t>(nLength > 0 ? nLength * 2 + 2 : 2), '\0');
    int nGot = ::GetWindowTextA(hWnd, text.data(), static_cast<int>(text.size()));
    text.resize(nGot > 0 ? static_cast<size_t>(nGot) : 0);
    return text;
}

std::string ControlTextBytes(HWND hDialog, int nId)
{
    return WindowTextBytes(hDialog ? ::GetDlgItem(hDialog, nId) : nullptr);
}

std::string ClassNameOf(HWND hWnd)
{
    char szClass[128] = "";
    if (hWnd)
        ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    return szClass;
}

HWND FindThreadDialog(HWND hOwner, const std::string& caption)
{
    for (HWND hWnd : ThreadTopWindows(::GetCurrentThreadId())) {
        if (!::IsWindowVisible(hWnd) || ClassNameOf(hWnd) != "#32770")
            continue;
        if (hOwner && ::GetWindow(hWnd, GW_OWNER) != hOwner)
            continue;
        if (!caption.empty() && WindowTextBytes(hWnd) != caption)
            continue;
        return hWnd;
    }
    return nullptr;
}

std::string MessageBoxTextBytes(HWND hBox)
{
    for (HWND hChild = ::GetWindow(hBox, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if (ClassNameOf(hChild) != "Static")
            continue;
        LONG style = ::GetWindowLongA(hChild, GWL_STYLE);
        // The static type is a value in the low bits, not a flag, so the other style bits are
        // masked off before comparing.
        if ((style & SS_TYPEMASK) == SS_ICON)
            continue;
        std::string text = WindowTextBytes(hChild);
        if (!text.empty())
            return text;
    }
    return std::string();
}

HWND FindPopupMenuWindow()
{
    for (HWND hWnd : ThreadTopWindows(::GetCurrentThreadId())) {
        if (::IsWindowVisible(hWnd) && ClassNameOf(hWnd) == "#32768")
            return hWnd;
    }
    return nullptr;
}

bool PumpUntil(const std::function<bool()>& ready, DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (ready())
            return true;
        ULONGLONG now = ::GetTickCount64();
        // Asked once more at the deadline, so a change made during the last wait still counts.
        if (now >= deadline)
            return ready();
        // Wake for any message; a short upper bound re-checks conditions that
        // change without one (a window shown by another thread).
        DWORD wait = static_cast<DWORD>(deadline - now);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, wait < 20 ? wait : 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Posted again so that an outer message loop still gets its WM_QUIT; the wait ends
            // early with the condition's current answer.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return ready();
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

void CancelThreadUi(DWORD nThreadId)
{
    ::EndMenu();
    for (HWND hWnd : ThreadTopWindows(nThreadId)) {
        std::string cls = ClassNameOf(hWnd);
        // EndMenu acts on the calling thread's menu only, so another thread's menu gets a posted
        // Escape.
        if (cls == "#32768")
            ::PostMessageA(hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        else if (cls == "#32770" && ::IsWindowVisible(hWnd))
            ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

std::string ListCellText(HWND hList, int nRow, int nColumn)
{
    char buf[300] = {};
    LVITEMA item = {};
    item.iSubItem = nColumn;
    item.pszText = buf;
    // A longer cell text is cut to 299 bytes and the terminator.
    item.cchTextMax = sizeof buf;
    ::SendMessageA(hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&item));
    return buf;
}

int ListRowImage(HWND hList, int nRow)
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = nRow;
    ::SendMessageA(hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

}  // namespace harness
