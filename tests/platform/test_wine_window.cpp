// The Windows lane itself: a hidden window receives a registered message and
// the process runs with the ANSI code page the module's texts are written in.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

UINT g_registered = 0;
LPARAM g_received = 0;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_registered != 0 && msg == g_registered) {
    g_received = lp;
    return 1234;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(WineLane, HiddenWindowReceivesRegisteredMessage) {
  g_registered = RegisterWindowMessageA("Compile Data");
  ASSERT_GE(g_registered, 0xC000u);
  EXPECT_EQ(g_registered, RegisterWindowMessageA("Compile Data"));

  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "FmLaneProbe";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "FmLaneProbe", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(SendMessageA(hwnd, g_registered, 0, 0x5A5A), 1234);
  EXPECT_EQ(g_received, 0x5A5A);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WineLane, AnsiCodePageIs936) {
  EXPECT_EQ(GetACP(), 936u);
  // "中文" as the compiler wrote it must be the code page 936 bytes.
  const char text[] = "中文";
  ASSERT_EQ(sizeof(text), 5u);
  EXPECT_EQ((unsigned char)text[0], 0xD6);
  EXPECT_EQ((unsigned char)text[1], 0xD0);
  EXPECT_EQ((unsigned char)text[2], 0xCE);
  EXPECT_EQ((unsigned char)text[3], 0xC4);
  wchar_t wide[4] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 3);
  EXPECT_EQ(wide[0], 0x4E2D);
  EXPECT_EQ(wide[1], 0x6587);
}

}  // namespace
