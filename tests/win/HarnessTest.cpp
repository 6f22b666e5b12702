// The harness itself: the recording host, a stuck step, the watchdog and the
// PNG writer. A harness fault would hide faults of everything else.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestWinIds.h"
#include "WinTestSupport.h"
#include "framework/win/Dialog.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/Watchdog.h"

namespace {

using harness::RecordingHost;
using harness::StepScript;
using wintest::HostTest;

TEST_F(HostTest, RecordingHostAnswersFromItsTableAndCopiesPayloadsDuringTheCall)
{
    // The 5 is the fixed reply that SendMessageA must return below, whatever wParam is.
    UINT nCompileData = host.AnswerRegistered("Compile Data", 5, RecordingHost::Payload::String);
    UINT nDragData = ::RegisterWindowMessageA("Compile Drag Data");
    // The reply is computed, so 21 gives 42, and 340 is the number of bytes to copy from lParam.
    host.Answer(nDragData, [](WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam * 2); },
                RecordingHost::Payload::Bytes, 340);

    char text[16];
    strcpy(text, "均线");
    EXPECT_EQ(::SendMessageA(host.Handle(), nCompileData, 19, reinterpret_cast<LPARAM>(text)), 5);
    strcpy(text, "changed");  // the record must not follow the sender's buffer
    std::vector<unsigned char> record(340, 0xAB);
    // A first byte unlike the rest makes a shifted copy visible, not only a short one.
    record[0] = 1;
    EXPECT_EQ(::SendMessageA(host.Handle(), nDragData, 21, reinterpret_cast<LPARAM>(record.data())), 42);
    EXPECT_EQ(::SendMessageA(host.Handle(), WM_USER + 77, 0, 0), 0);  // no entry: default answer

    auto compile = host.Received(nCompileData);
    ASSERT_EQ(compile.size(), 1u);
    EXPECT_EQ(compile[0].wParam, 19u);
    EXPECT_EQ(compile[0].payload, "\xBE\xF9\xCF\xDF");
    auto drag = host.Received(nDragData);
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(drag[0].payload, std::string(record.begin(), record.end()));
    // A message without an entry gets the default answer 0, but it is still recorded.
    EXPECT_EQ(host.Count(WM_USER + 77), 1u);
}

TEST_F(HostTest, AStuckStepFailsTheScriptAndCancelsTheModalDialog)
{
    CDialog dlg(IDD_QUICK);
    dlg.SetParentHandle(host.Handle());
    StepScript script("stuck");
    // No window has this title, so the step can only run out its limit of 300.
    script.Step("a dialog that never comes", StepScript::DialogShown(host.Handle(), "不存在", nullptr),
                StepScript::Nothing(), 300);
    // Has to come before DoModal, which does not return until something ends the dialog.
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    script.Stop();
    EXPECT_TRUE(script.Failed());
    EXPECT_NE(script.Failure().find("a dialog that never comes"), std::string::npos) << script.Failure();
    // A step that timed out is not counted as done.
    EXPECT_EQ(script.StepsDone(), 0u);
}

TEST_F(HostTest, WatchdogCancelsADialogThatNoStepReaches)
{
    harness::Watchdog& dog = harness::Watchdog::Instance();
    // The watchdog is one shared instance whose count may already include earlier cancels, so the
    // test compares with the value before.
    int nBefore = dog.CancelCount();
    CDialog dlg(IDD_QUICK);
    dlg.SetParentHandle(host.Handle());
    // Armed before DoModal blocks and disarmed as soon as it returns, so that it cannot fire on a
    // later dialog.
    dog.Arm(300, "watchdog test");
    int nResult = dlg.DoModal();
    dog.Disarm();
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(dog.CancelCount(), nBefore + 1);
}

TEST(Png, WriterProducesAValidHeaderAndChunks)
{
    harness::Image image;
    image.width = 3;
    image.height = 2;
    // Row by row, three pixels to a row, as 0xRRGGBB. COLORREF has red in the low byte, so At must
    // swap: 0xFF0000 is read back as RGB(255, 0, 0), which is 0x0000FF.
    image.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    EXPECT_EQ(image.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.At(2, 0), RGB(0, 0, 255));
    // Index 3 exists in the vector as the first pixel of the next row, so x has to be checked
    // against the width and not just the index against the size.
    EXPECT_EQ(image.At(3, 0), CLR_INVALID);
    std::string path = harness::ArtifactPath("png_selftest.png");
    ASSERT_TRUE(harness::SavePng(image, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> data(4096);
    // Cut to the bytes really read, because the IEND check counts back from the end. An image this
    // small fits in the 4096 bytes.
    data.resize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
    // 8 bytes of signature, 25 of IHDR (length 4, type 4, data 13, CRC 4) and 12 of IEND. It also
    // keeps the fixed offsets below inside the data.
    ASSERT_GT(data.size(), 8u + 25u + 12u);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(memcmp(data.data(), signature, 8), 0);
    EXPECT_EQ(memcmp(data.data() + 12, "IHDR", 4), 0);
    // Width fills bytes 16 to 19 and height 20 to 23, so small values show in the last byte of
    // each.
    EXPECT_EQ(data[19], 3);  // width, big-endian
    EXPECT_EQ(data[23], 2);  // height
    // The file ends with the IEND chunk and its fixed CRC.
    const unsigned char iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(memcmp(data.data() + data.size() - 12, iend, 12), 0);
    ::DeleteFileA(path.c_str());
}

}  // namespace
