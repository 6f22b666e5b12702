// The sample host in a test: made hidden before each test, gone after it,
// with no message of one test left to the next.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "formula/Allocators.h"
#include "host/SampleHost.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"
#include "tests/formula/ExprTestSupport.h"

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

// The module side and the sample host in one test: the module's state is
// fresh, its own allocator pair installed (as the formula manager does
// before it attaches), and whatever the handshake borrowed is given back
// before the host goes.
class ModuleWithHostTest : public exprtest::ModuleStateTest {
protected:
    void SetUp() override
    {
        ModuleStateTest::SetUp();
        ASSERT_TRUE(host.Create());
        SetAllocatorPair(&AllocByKind, &FreeByKind);
    }
    void TearDown() override
    {
        DetachHost();
        SetAllocatorPair(nullptr, nullptr);
        SetHostMainWindow(nullptr);
        SetDataSourceWindow(nullptr);
        host.Destroy();
        DrainMessages();
        ModuleStateTest::TearDown();
    }

    CSampleHost host;
};

// A stock key: market word and a code of up to 6 characters.
inline StockCodeRecord StockKey(uint16_t market, const char* code)
{
    StockCodeRecord key = {market, {}};
    std::memcpy(key.code, code, std::strlen(code) < 6 ? std::strlen(code) : 6);
    return key;
}

inline std::string Bytes(const void* p, size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

}  // namespace hosttest
