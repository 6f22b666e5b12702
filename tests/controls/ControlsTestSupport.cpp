/*
 * Records chosen messages that reach a child window and gives each window test a host to live in.
 * A message on the watch list is decoded, stored and answered with 0; the rest goes to CWnd. Tests
 * therefore call Watch before the action and read the results with Of, in order of arrival.
 */
#include "ControlsTestSupport.h"

#include <commctrl.h>

#include "framework/win/ImageList.h"

namespace ctltest {

bool CRecordingWnd::CreateChild(HWND hParent, const RECT& rc, UINT nId)
{
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rc.left, rc.top, rc.right - rc.left,
                    rc.bottom - rc.top, hParent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nId))) != FALSE;
}

void CRecordingWnd::Watch(UINT message, Decode decode) { m_watched.emplace_back(message, decode); }

std::vector<Received> CRecordingWnd::Of(UINT message) const
{
    std::vector<Received> out;
    for (const Received& r : received) {
        if (r.message == message)
            out.push_back(r);
    }
    return out;
}

LRESULT CRecordingWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const auto& [watched, decode] : m_watched) {
        if (watched != message)
            continue;
        // Starts with empty values, which stay when lParam is null: no text, the point (0, 0) and
        // -1 for item and image.
        Received r = {message, wParam, lParam, {}, {0, 0}, -1, -1};
        if (lParam && decode == Decode::Text) {
            const CString* p = reinterpret_cast<const CString*>(lParam);
            r.text.assign(p->GetString(), static_cast<size_t>(p->GetLength()));
        } else if (lParam && decode == Decode::Point) {
            r.point = *reinterpret_cast<const POINT*>(lParam);
        } else if (lParam && decode == Decode::Item) {
            const LVITEMA* p = reinterpret_cast<const LVITEMA*>(lParam);
            r.iItem = p->iItem;
            r.iImage = p->iImage;
        }
        received.push_back(r);
        // The first matching entry decides, so watching a message twice neither records it twice
        // nor changes its decoding.
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void HostWindowTest::SetUp()
{
    AfxInitCommonControls();
    ASSERT_TRUE(host.Create("控件测试"));
    ::MoveWindow(host.Handle(), 40, 40, 640, 420, TRUE);
}

void HostWindowTest::TearDown()
{
    host.Destroy();
    DrainMessages();
}

void HostWindowTest::DrainMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is removed but not dispatched, so it cannot end a later test's message loop.
        if (msg.message != WM_QUIT)
            ::DispatchMessageA(&msg);
    }
}

}  // namespace ctltest
