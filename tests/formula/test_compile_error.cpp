// The compile-error list, its texts and the owner notification (through a
// test seam; the real window round trip is in test_compile_error_win32.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formula/CompileError.h"
#include "formula/SystemSeam.h"

namespace {

// The texts as code page 936 bytes, independent of the compiler's conversion.
TEST(CompileErrorText, EveryCodeHasItsFixedMessage)
{
    // The codes run from -1001 down to -1038. The last five rows lie outside that run: one step
    // past either end, a bit further above it, zero, and 1001, which is a listed code with its
    // sign lost.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {-1001, "\xB1\xBB\x20\x30\x20\xB3\xFD"},
        {-1002, "\xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3"},
        {-1003, "\xB1\xE4\xC1\xBF\xCE\xB4\xB6\xA8\xD2\xE5"},
        {-1004, "\x6C\x6F\x67\x20\xB2\xCE\xCA\xFD\xB4\xED"},
        {-1005, "\xB1\xE4\xC1\xBF\xD2\xD1\xBE\xAD\xB4\xE6\xD4\xDA"},
        {-1006, "\xBA\xAF\xCA\xFD\xD2\xD1\xBE\xAD\xB4\xE6\xD4\xDA"},
        {-1007, "\xB2\xD9\xD7\xF7\xB5\xA5\xD4\xAA\xB8\xB4\xD6\xC6\xCA\xA7\xB0\xDC"},
        {-1008, "\xCE\xDE\xD0\xA7\xB1\xE4\xC1\xBF"},
        {-1009, "\xBA\xAF\xCA\xFD\xB2\xBB\xB4\xE6\xD4\xDA"},
        {-1010, "\xB1\xE4\xC1\xBF\xB2\xBB\xB4\xE6\xD4\xDA"},
        {-1011, "\xB2\xD9\xD7\xF7\xB7\xFB\xB4\xED\xCE\xF3"},
        {-1012, "\xBA\xAF\xCA\xFD\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3"},
        {-1013, "\xB2\xBB\xC4\xDC\xCA\xB6\xB1\xF0\xB5\xC4\xD7\xD6\xB7\xFB"},
        {-1014, "\x2B\xBC\xD3\xBA\xC5\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1015, "\x2D\xBC\xF5\xBA\xC5\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1016, "\x2B\xB3\xCB\xBA\xC5\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1017, "\x2D\xB3\xFD\xBA\xC5\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1018, "\x5E\xB3\xCB\xB7\xBD\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1019, "\x28\xD7\xF3\xC0\xA8\xBA\xC5\xB4\xED\xCE\xF3"},
        {-1020, ""},
        {-1021, "\x29\xD3\xD2\xC0\xA8\xBA\xC5\xB4\xED\xCE\xF3"},
        {-1022, "\x7C\x20\x7C\xBE\xF8\xB6\xD4\xD6\xB5\xD7\xF3\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1023, "\x7C\x20\x7C\xBE\xF8\xB6\xD4\xD6\xB5\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1024, "\xC2\xDF\xBC\xAD\xB2\xD9\xD7\xF7\xB7\xFB\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3\x28\x3C\x20\x3E\x20\x3D\x20\x3D\x3D\x20\x3E\x3D\x20\x3C\x3D\x20\x3C\x3E\x20\x21\x3D\x29"},
        {-1025, "\xB6\xBA\xBA\xC5\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1026, "\x6F\x72\x20\x7C\x7C\x20\xC2\xDF\xBC\xAD\xBB\xF2\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1027, "\x61\x6E\x64\x20\x26\x26\x20\xC2\xDF\xBC\xAD\xB2\xA2\xC7\xD2\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1028, "\x3A\x3D\xB8\xB3\xD6\xB5\xB1\xED\xB4\xEF\xCA\xBD\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1029, "\x3A\xBB\xE6\xCD\xBC\xB2\xD9\xD7\xF7\xB7\xFB\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1030, "\x21\xC8\xA1\xB7\xB4\xD3\xD2\xB1\xDF\xB4\xED\xCE\xF3"},
        {-1031, "\xB1\xEA\xCA\xB6\xB7\xFB\xD2\xD1\xBE\xAD\xB4\xE6\xD4\xDA"},
        {-1032, "\xB1\xEA\xCA\xB6\xB7\xFB\xCE\xB4\xB6\xA8\xD2\xE5"},
        {-1033, "\xD7\xA2\xCA\xCD\xB4\xED\xCE\xF3\x2F\x2A\x2A\x2F\x20\x2F\x2F"},
        {-1034, "\xD6\xC1\xC9\xD9\xD0\xE8\xD2\xAA\xD2\xBB\xB8\xF6\xB1\xED\xB4\xEF\xCA\xBD"},
        {-1035, "\xD6\xC1\xC9\xD9\xD0\xE8\xD2\xAA\xD2\xBB\xB8\xF6\xBB\xE6\xCD\xBC\xB1\xED\xB4\xEF\xCA\xBD"},
        {-1036, "\xC8\xB1\xC9\xD9\xD2\xFD\xD3\xC3\xB7\xFB\xBA\xC5"},
        {-1037, "\xC8\xB1\xC9\xD9\xD2\xFD\xD3\xC3\xB2\xCE\xCA\xFD"},
        {-1038, "\xB2\xBB\xC4\xDC\xCA\xB6\xB1\xF0\xB5\xC4\xD6\xDC\xC6\xDA"},
        {-1000, ""},
        {-999, ""},
        {-1039, ""},
        {0, ""},
        {1001, ""},
    };
    // EXPECT_STREQ compares the characters up to the terminating zero and fails on a null pointer,
    // so the lookup has to return a real string for unlisted codes as well. The code is streamed
    // so that a failure names its row.
    for (const Case& c : cases)
        EXPECT_STREQ(GetCompileErrorText(c.code), c.text) << c.code;
}

// A fake owner window: it "is a window" while alive and records every
// message, with the list's count at the moment it arrives.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    // Taken inside the send call, this count tells whether the record was listed before or after
    // the owner heard of it. No check made after AddCompileError returns could show that.
    int countDuringMessage;
};
// The seam holds plain function pointers, which cannot carry a fixture object, so the fakes keep
// their state in these globals. SetUp must reset them or one test would see another's messages.
std::vector<Received> g_received;
// The handle is only compared, never dereferenced, so its value needs no window behind it.
HWND const kOwner = reinterpret_cast<HWND>(0x1234);
bool g_ownerAlive = true;
// When set, the fake owner empties the error list from within the message, which re-enters the
// list code while AddCompileError is still running.
bool g_clearDuringMessage = false;

// Both conditions count: a handle other than kOwner is no window, and kOwner stops being one once
// g_ownerAlive is false.
BOOL FakeIsWindow(HWND h)
{
    return h == kOwner && g_ownerAlive;
}

LRESULT FakeSendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The count is recorded before the optional clear below, so it shows the list as the owner
    // found it and not as the owner left it.
    g_received.push_back({msg, wParam, lParam, GetCompileErrorCount()});
    if (g_clearDuringMessage)
        ClearCompileErrors();
    return 0;
}

// The error list, the owner handle and the seam are shared by the whole process. The fixture
// therefore puts them into a known state before each test and takes its own traces out afterwards.
class CompileErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetSystemSeam returns the table it replaces. Keeping that lets TearDown put back
        // whatever was installed before, which need not be the default one.
        m_oldSeam = SetSystemSeam(SystemSeam{&PortableRegisterWindowMessage, &FakeIsWindow, &FakeSendMessage});
        g_received.clear();
        g_ownerAlive = true;
        g_clearDuringMessage = false;
        ClearCompileErrors();
        SetCompileOwner(nullptr);
    }
    // The list and the owner are reset while the fakes are still installed. The old table comes
    // back last, so no later test inherits kOwner, a handle that only FakeIsWindow knows.
    void TearDown() override
    {
        ClearCompileErrors();
        SetCompileOwner(nullptr);
        SetSystemSeam(m_oldSeam);
    }
    // Set returns the record itself, which lets the new object be filled and handed on in one
    // expression. The tests do not delete a record once AddCompileError has it. Positions 1 and 2
    // are mere fillers.
    static CExprError* Make(int code, const char* token = "", const char* context = "")
    {
        return (new CExprError)->Set(code, 1, 2, token, context);
    }
    SystemSeam m_oldSeam{};
};

TEST_F(CompileErrorTest, RecordKeepsNonEmptyTextsOnly)
{
    CExprError rec;
    rec.Set(-1013, 4, 9, "", nullptr);
    EXPECT_EQ(rec.m_nCode, -1013);
    EXPECT_EQ(rec.m_nStart, 4);
    EXPECT_EQ(rec.m_nEnd, 9);
    // An empty token and a null context end alike, with no stored text. The getter must still work
    // then, so GetTokenText yields an empty string instead of following the null pointer.
    EXPECT_EQ(rec.m_pToken, nullptr);
    EXPECT_EQ(rec.m_pContext, nullptr);
    EXPECT_TRUE(rec.GetTokenText().IsEmpty());

    rec.Set(-1010, -1, -1, "MA%d", "where");  // texts are copied, never formats
    ASSERT_NE(rec.m_pToken, nullptr);
    EXPECT_STREQ(rec.GetTokenText(), "MA%d");
    EXPECT_STREQ(rec.GetContextText(), "where");
    // Setting again from the record's own texts.
    rec.Set(-1011, 0, 0, *rec.m_pContext, *rec.m_pToken);
    // The call passed the record's own two texts in swapped order. Set must hold copies of both
    // before it releases either, or the second text would be read from memory already freed or
    // overwritten.
    EXPECT_STREQ(rec.GetTokenText(), "where");
    EXPECT_STREQ(rec.GetContextText(), "MA%d");
}

TEST_F(CompileErrorTest, ListGrowsFromTheFirstReportUntilCleared)
{
    EXPECT_EQ(GetCompileErrorCount(), 0);
    // Reading index 0 of an empty list gives null, so a caller may probe without asking for the
    // count first.
    EXPECT_EQ(GetCompileError(0), nullptr);
    AddCompileError(Make(-1001));
    AddCompileError(Make(-1034, "x"));
    // A null record is ignored: the count stays at 2 and no empty slot appears behind the two real
    // records.
    AddCompileError(nullptr);
    ASSERT_EQ(GetCompileErrorCount(), 2);
    EXPECT_EQ(GetCompileError(0)->m_nCode, -1001);
    EXPECT_EQ(GetCompileError(1)->m_nCode, -1034);
    // With two records the valid indexes are 0 and 1. Index 2, equal to the count, and index -1
    // both give null.
    EXPECT_EQ(GetCompileError(2), nullptr);
    EXPECT_EQ(GetCompileError(-1), nullptr);
    ClearCompileErrors();
    EXPECT_EQ(GetCompileErrorCount(), 0);
    // Clearing a list that is already empty must do nothing, and the list must still accept
    // records afterwards.
    ClearCompileErrors();
    AddCompileError(Make(-1002));
    EXPECT_EQ(GetCompileErrorCount(), 1);
}

TEST_F(CompileErrorTest, OwnerHearsOfEachErrorBeforeTheCountGrows)
{
    SetCompileOwner(kOwner);
    CExprError* first = Make(-1003, "A");
    AddCompileError(first);
    CExprError* second = Make(-1005, "B");
    AddCompileError(second);
    ASSERT_EQ(g_received.size(), 2u);
    // The message number is spelled out, so a changed value fails here even if sender and receiver
    // share one constant.
    EXPECT_EQ(g_received[0].msg, 1125u);
    EXPECT_EQ(g_received[0].wParam, 0u);
    // The message carries the address of the very record that was added, not of a copy, so the
    // owner can read its fields during the call.
    EXPECT_EQ(g_received[0].lParam, reinterpret_cast<LPARAM>(first));
    // The send comes before the append: the first message sees 0 records and the second sees 1,
    // although 2 are listed in the end.
    EXPECT_EQ(g_received[0].countDuringMessage, 0);
    EXPECT_EQ(g_received[1].lParam, reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(g_received[1].countDuringMessage, 1);
    EXPECT_EQ(GetCompileErrorCount(), 2);
}

TEST_F(CompileErrorTest, GoneOrClearedOwnerIsNotSentTo)
{
    AddCompileError(Make(-1001));  // no owner at all
    SetCompileOwner(kOwner);
    g_ownerAlive = false;          // its window is gone
    AddCompileError(Make(-1002));
    g_ownerAlive = true;
    // Clearing takes the handle of the window that is going away. A handle that does not match the
    // current owner must leave it in place, or any closing window could silence the notifications.
    ClearCompileOwner(reinterpret_cast<HWND>(0x9999));  // some other window: no effect
    EXPECT_EQ(GetCompileOwner(), kOwner);
    ClearCompileOwner(kOwner);     // what the owner does as its window is destroyed
    EXPECT_EQ(GetCompileOwner(), nullptr);
    AddCompileError(Make(-1003));
    EXPECT_TRUE(g_received.empty());
    // Listing does not depend on notifying: all three errors are kept although none was sent.
    EXPECT_EQ(GetCompileErrorCount(), 3);
}

TEST_F(CompileErrorTest, OwnerMayClearTheListDuringTheMessage)
{
    // This record is added before an owner exists, so it is listed without a message and gives the
    // owner something to clear.
    AddCompileError(Make(-1001));
    SetCompileOwner(kOwner);
    g_clearDuringMessage = true;
    AddCompileError(Make(-1002));
    ASSERT_EQ(g_received.size(), 1u);
    // The message for -1002 finds one record, -1001, and the owner clears it. The append follows,
    // so the list ends with -1002 alone. Had the append come first, the clear would have taken the
    // new record too and the count would be 0.
    EXPECT_EQ(g_received[0].countDuringMessage, 1);
    ASSERT_EQ(GetCompileErrorCount(), 1);
    EXPECT_EQ(GetCompileError(0)->m_nCode, -1002);
}

TEST(SystemSeamTest, RegisteredIdsAreStablePerNameInAnyCase)
{
    const UINT data = SeamRegisterWindowMessage("Compile Data");
    const UINT drag = SeamRegisterWindowMessage("Compile Drag Data");
    // 0xC000 to 0xFFFF is the range Windows uses for registered message ids, and the seam has to
    // stay within it.
    EXPECT_GE(data, 0xC000u);
    EXPECT_LE(data, 0xFFFFu);
    EXPECT_NE(data, drag);
    EXPECT_EQ(SeamRegisterWindowMessage("Compile Data"), data);
    // Names are matched without regard to case, as the system does for registered messages, so a
    // differently spelled name must not get a second id.
    EXPECT_EQ(SeamRegisterWindowMessage("COMPILE DATA"), data);
    EXPECT_EQ(PortableRegisterWindowMessage(nullptr), 0u);
    EXPECT_EQ(PortableRegisterWindowMessage(""), 0u);
    EXPECT_FALSE(PortableIsWindow(reinterpret_cast<HWND>(0x1234)));

    // A table with empty entries answers neutrally.
    const SystemSeam old = SetSystemSeam(SystemSeam{nullptr, nullptr, nullptr});
    // A null entry must not be called: registering gives 0, the window test gives false and
    // sending gives 0.
    EXPECT_EQ(SeamRegisterWindowMessage("Compile Data"), 0u);
    EXPECT_FALSE(SeamIsWindow(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(SeamSendMessage(reinterpret_cast<HWND>(0x1234), 1125, 0, 0), 0);
    // The table is process-wide and this test has no fixture, so it must put the old one back
    // itself.
    SetSystemSeam(old);
}

}  // namespace
