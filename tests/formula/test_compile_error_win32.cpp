// The compile-error notification through the system's own window calls: a
// hidden owner window receives each error before the list counts it.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "formula/CompileError.h"
#include "formula/SystemSeam.h"

namespace {

// Only the code is copied out of the record, so the checks need no pointer to it after the message
// has returned.
struct Arrival {
    int code;
    int countDuringMessage;
};
std::vector<Arrival> g_arrivals;

// Window procedure of the hidden owner. SendMessage to a window of the same thread calls it
// directly, so it runs inside AddCompileError and sees the count of that moment.
LRESULT CALLBACK OwnerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMPILE_ERROR) {
        const CExprError* rec = reinterpret_cast<const CExprError*>(lParam);
        g_arrivals.push_back({rec ? rec->m_nCode : 0, GetCompileErrorCount()});
        return 0;
    }
    // WM_DESTROY arrives while the handle is still valid, which makes it the place to withdraw the
    // owner before the handle goes stale.
    if (msg == WM_DESTROY)
        ClearCompileOwner(hWnd);
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

HWND MakeHiddenOwner()
{
    // A class name can be registered only once per module, so the atom is kept and later calls
    // skip straight to creating the window.
    static ATOM s_class = 0;
    if (!s_class) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FormulaCompileOwnerTest";
        s_class = RegisterClassA(&wc);
    }
    // Without WS_VISIBLE the window is never shown, yet it still receives sent messages.
    return CreateWindowExA(0, "FormulaCompileOwnerTest", "owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

class CompileOwnerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default table of this lane is the system's.
        m_old = SetSystemSeam(GetDefaultSystemSeam());
        g_arrivals.clear();
        ClearCompileErrors();
    }
    // The owner is reset here too, since a test may leave the handle of a destroyed window behind.
    void TearDown() override
    {
        ClearCompileErrors();
        SetCompileOwner(nullptr);
        SetSystemSeam(m_old);
    }
    SystemSeam m_old{};
};

TEST_F(CompileOwnerWindowTest, HiddenOwnerHearsOfEachErrorBeforeTheCountGrows)
{
    HWND owner = MakeHiddenOwner();
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(IsWindowVisible(owner));
    SetCompileOwner(owner);
    AddCompileError((new CExprError)->Set(-1013, 0, 3, "abc", ""));
    AddCompileError((new CExprError)->Set(-1034, 0, 3, "abc", ""));
    ASSERT_EQ(g_arrivals.size(), 2u);
    EXPECT_EQ(g_arrivals[0].code, -1013);
    EXPECT_EQ(g_arrivals[0].countDuringMessage, 0);
    EXPECT_EQ(g_arrivals[1].code, -1034);
    EXPECT_EQ(g_arrivals[1].countDuringMessage, 1);
    EXPECT_EQ(GetCompileErrorCount(), 2);

    // Destroying the window forgets it as the owner: later errors are only
    // listed.
    DestroyWindow(owner);
    // DestroyWindow sends WM_DESTROY before it returns, so the owner is already forgotten at this
    // line.
    EXPECT_EQ(GetCompileOwner(), nullptr);
    AddCompileError((new CExprError)->Set(-1001, -1, -1, "", ""));
    EXPECT_EQ(g_arrivals.size(), 2u);
    EXPECT_EQ(GetCompileErrorCount(), 3);
}

TEST_F(CompileOwnerWindowTest, OwnerWhoseWindowIsGoneIsNotSentTo)
{
    HWND owner = MakeHiddenOwner();
    ASSERT_NE(owner, nullptr);
    DestroyWindow(owner);
    // The withdrawal on WM_DESTROY has run by now and cannot help; only a check of the handle at
    // the time of sending keeps the message back.
    SetCompileOwner(owner);  // a stale handle, set after the window went
    AddCompileError((new CExprError)->Set(-1002, -1, -1, "", ""));
    EXPECT_TRUE(g_arrivals.empty());
    EXPECT_EQ(GetCompileErrorCount(), 1);
}

TEST(SystemSeamWin32Test, RegistersTheSameIdsAsTheSystem)
{
    const SystemSeam seam = GetDefaultSystemSeam();
    ASSERT_NE(seam.pfnRegisterWindowMessage, nullptr);
    // Within one session the system returns the same id for the same name, so both calls must
    // agree.
    EXPECT_EQ(seam.pfnRegisterWindowMessage("Compile Data"), RegisterWindowMessageA("Compile Data"));
    EXPECT_FALSE(seam.pfnIsWindow(nullptr));
}

}  // namespace

#endif  // _WIN32
