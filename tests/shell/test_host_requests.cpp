// Registered host-link messages and the "Compile Data" request path through
// the system seam.
#include <gtest/gtest.h>

#include <set>

#include "formula/SystemSeam.h"
#include "shell/base/HostLink.h"

namespace {

// RecordSend replaces the seam's send function and keeps the last message in g_sent, so the tests
// can see whether a request left the module and with which arguments. The fixture clears the
// record and restores the seam around each test.
struct Sent {
    int count = 0;
    HWND hWnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
} g_sent;

LRESULT RecordSend(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Counted first, because the assignment below overwrites the whole record and carries the new
    // count over.
    ++g_sent.count;
    g_sent = Sent{g_sent.count, hWnd, nMsg, wParam, lParam};
    // An arbitrary non-zero reply, distinct from the 0 returned when nothing is sent.
    return 77;
}

class HostRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = GetSystemSeam();
        SystemSeam seam = m_old;
        seam.pfnRegisterWindowMessage = &PortableRegisterWindowMessage;
        seam.pfnSendMessage = &RecordSend;
        SetSystemSeam(seam);
        g_sent = Sent{};
    }
    void TearDown() override
    {
        SetHostMainWindow(nullptr);
        SetSystemSeam(m_old);
    }
    SystemSeam m_old{};
};

TEST_F(HostRequestTest, EveryMessageHasItsOwnStableId)
{
    RegisterHostMessages();
    std::set<UINT> ids;
    for (int i = 0; i < kHostMessageCount; ++i) {
        const UINT id = GetHostMessageId(static_cast<HostMessage>(i));
        // Windows hands out registered message ids from 0xC000 upwards.
        EXPECT_GE(id, 0xC000u) << kHostMessageTexts[i];
        EXPECT_EQ(id, SeamRegisterWindowMessage(kHostMessageTexts[i])) << kHostMessageTexts[i];
        ids.insert(id);
    }
    // A set drops duplicates, so a full size proves that no two messages share an id.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kHostMessageCount));
}

TEST_F(HostRequestTest, RequestsGoToTheHostMainWindowOnly)
{
    EXPECT_EQ(SendCompileDataToHost(CDC_DS_GET_BARS, 5), 0) << "no host window: answered without a message";
    EXPECT_EQ(g_sent.count, 0);
    EXPECT_EQ(SendCompileData(nullptr, CDC_FIND_STOCK, 5), 0);
    EXPECT_EQ(g_sent.count, 0);

    const HWND host = reinterpret_cast<HWND>(0x55);
    SetHostMainWindow(host);
    EXPECT_EQ(SendCompileDataToHost(CDC_DS_GET_BARS, 5), 77);
    EXPECT_EQ(g_sent.count, 1);
    EXPECT_EQ(g_sent.hWnd, host);
    EXPECT_EQ(g_sent.msg, GetHostMessageId(HostMessage::CompileData));
    // Pins the request's numeric value, since the host receives the number and not the name.
    EXPECT_EQ(g_sent.wParam, static_cast<WPARAM>(0x10004));
    EXPECT_EQ(g_sent.lParam, 5);
}

}  // namespace
