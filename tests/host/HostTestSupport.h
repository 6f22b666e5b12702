// The sample host in a test: made hidden before each test, gone after it,
// with no message of one test left to the next.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/SampleHost.h"
#include "shell/base/HostLink.h"

namespace hosttest {

// Leaves no message of one test to the next.
inline void DrainMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT)
            ::DispatchMessageA(&msg);
    }
}

class SampleHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Create()); }
    void TearDown() override
    {
        host.Destroy();
        DrainMessages();
    }

    // "Compile Data" to the host's window, as the module sends it.
    LRESULT SendCompileData(int32_t nCode, const void* pRecord)
    {
        return ::SendMessageA(host.GetWindow(), host.MessageId(HostMessage::CompileData),
                              static_cast<WPARAM>(nCode), reinterpret_cast<LPARAM>(pRecord));
    }

    CSampleHost host;
};

inline std::string Bytes(const void* p, size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

}  // namespace hosttest
