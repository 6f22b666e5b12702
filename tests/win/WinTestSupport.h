// Shared pieces of the window tests: a log recorder for the layer's sink and
// a fixture with a recording host window.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "framework/win/Log.h"
#include "tests/harness/RecordingHost.h"
#include "tests/harness/WindowFind.h"

namespace wintest {

// Collects the layer's log lines while it lives (the previous sink comes back).
class LogRecorder {
public:
    LogRecorder() { AfxSetLogSink(&LogRecorder::Sink, this, &m_pfnPrevious, &m_pPrevious); }
    ~LogRecorder() { AfxSetLogSink(m_pfnPrevious, m_pPrevious); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    static void Sink(const char* pszLine, void* pContext)
    {
        static_cast<LogRecorder*>(pContext)->lines.emplace_back(pszLine);
    }
    bool Contains(const std::string& part) const
    {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::string> lines;

private:
    AfxLogSinkProc m_pfnPrevious = nullptr;
    void* m_pPrevious = nullptr;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Create("测试宿主")); }
    void TearDown() override
    {
        host.Destroy();
        // Leave no message of this test to the next one.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT)
                ::DispatchMessageA(&msg);
        }
    }

    harness::RecordingHost host;
};

}  // namespace wintest
