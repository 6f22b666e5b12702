// sample-host.exe as a user starts it: its window answers the handshake of
// another process, closing the window ends it, and its log file holds what
// it received.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"

namespace {

// Takes the directory of the running test program, keeping the trailing separator through the + 1,
// so the current directory does not matter.
std::string ProgramPath()
{
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + "sample-host.exe";
}

// Owns the process and thread handles of one start. They are valid only when ok is set, so a
// failed start releases nothing.
struct Started {
    PROCESS_INFORMATION pi = {};
    bool ok = false;
    ~Started()
    {
        if (!ok)
            return;
        // The zero timeout only asks whether the process still runs. Ending it here keeps a test
        // that fails halfway from leaving a program behind.
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(pi.hProcess, 99);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    DWORD WaitForExit(DWORD ms)
    {
        // Returned unchanged if the wait times out, so a hanging program cannot match the expected
        // codes 0, 1 or 2.
        DWORD code = STILL_ACTIVE;
        if (::WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
};

bool Start(const std::string& args, Started& s)
{
    std::string command = "\"" + ProgramPath() + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // The command line is passed as a writable buffer, as CreateProcess requires, and the quotes
    // keep a path with spaces in one piece.
    s.ok = ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &s.pi) != 0;
    return s.ok;
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindOfProcess(HWND hWnd, LPARAM lParam)
{
    auto* s = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == s->pid && ::IsWindowVisible(hWnd)) {
        s->found = hWnd;
        // FALSE ends the enumeration at the first visible window of the process.
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD pid, DWORD ms)
{
    // Looks every 50 ms, so 20000 ms allows 400 tries before null is returned.
    for (DWORD waited = 0; waited < ms; waited += 50) {
        Search s = {pid, nullptr};
        ::EnumWindows(&FindOfProcess, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        ::Sleep(50);
    }
    return nullptr;
}

TEST(SampleHostProgram, AnswersUntilItsWindowIsClosed)
{
    const std::string log = harness::ArtifactPath("sample-host-program.log");
    ::DeleteFileA(log.c_str());
    Started program;
    ASSERT_TRUE(Start("--log \"" + log + "\"", program));
    const HWND hWnd = WaitForWindow(program.pi.dwProcessId, 20000);
    ASSERT_NE(hWnd, nullptr);

    // Only a request without a record: a pointer means nothing in another
    // process.
    const UINT id = ::RegisterWindowMessageA(HostMessageText(HostMessage::CompileData));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(hWnd, id, CDC_GET_SHARED_OBJECTS, 0, SMTO_BLOCK, 10000, &answer));
    EXPECT_NE(answer, 0u);
    ::SendMessageTimeoutA(hWnd, id, CDC_STOP_SELECTION, 0, SMTO_BLOCK, 10000, &answer);
    EXPECT_EQ(answer, 0u);

    ::PostMessageA(hWnd, WM_CLOSE, 0, 0);
    // The exit is awaited before the log is read, so the program has finished writing.
    EXPECT_EQ(program.WaitForExit(20000), 0u);

    std::ifstream in(log, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // Position 0 means the file starts with this line, so nothing is left from an earlier run. The
    // answer is an address, so only its prefix is compared.
    EXPECT_EQ(text.find("Compile Data\t0\t0x00000000\t-\t0x"), 0u) << text;
    EXPECT_NE(text.find("\r\nCompile Data\t9\t0x00000000\t-\t0x00000000\r\n"), std::string::npos) << text;
}

TEST(SampleHostProgram, RefusesWhatItCannotDo)
{
    struct Case {
        const char* args;
        DWORD exitCode;
    } cases[] = {{"--bogus", 2}, {"--log", 2}, {"--module no-such-module.dll", 1}};
    // Bad arguments end with 2, a module that cannot be loaded with 1.
    for (const Case& c : cases) {
        Started program;
        ASSERT_TRUE(Start(c.args, program)) << c.args;
        EXPECT_EQ(program.WaitForExit(20000), c.exitCode) << c.args;
    }
}

}  // namespace
