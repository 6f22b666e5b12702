// Shared pieces of the control-library window tests: a framework window that
// records what its children send it (reflection needs a framework parent), a
// memory canvas, and a host-window fixture.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"
#include "tests/harness/RecordingHost.h"

namespace ctltest {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // the CString that lParam pointed to, when asked for
    POINT point;       // the POINT that lParam pointed to, when asked for
    int iItem;         // the LVITEM that lParam pointed to, when asked for
    int iImage;
};

// What lParam of the recorded messages points to, decoded during the call.
enum class Decode { None, Text, Point, Item };

class CRecordingWnd : public CWnd {
public:
    // A visible child window of hParent over rc.
    bool CreateChild(HWND hParent, const RECT& rc, UINT nId = 100);

    // Only these messages are recorded.
    void Watch(UINT message, Decode decode = Decode::None);
    std::vector<Received> Of(UINT message) const;
    void Clear() { received.clear(); }
    // Forgets what was watched and recorded.
    void Reset()
    {
        m_watched.clear();
        received.clear();
    }

    std::vector<Received> received;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<std::pair<UINT, Decode>> m_watched;
};

// A visible host window for the controls; leaves no message to the next test.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static void DrainMessages();

    harness::RecordingHost host;
};

}  // namespace ctltest
