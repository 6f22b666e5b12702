// sample-host: the sample host as a program. Shows its main window, answers
// the module's requests until the window is closed, and logs them.
//
//   sample-host [--log FILE] [--module DLL] [--open MODE] [--script FILE]
//
// --open shows the formula manager in the main window (KivOpenCompile with
// that mode); in mode 1 the host then runs the module's loop by
// "KIV_ALL_MSG_DATA", as the host application does. --script runs the
// commands of a file (host/HostScript.h), prints one answer line each and
// ends after the last.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/HostScript.h"
#include "host/SampleHost.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: sample-host [--log FILE] [--module DLL] [--open MODE] [--script FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* pszLog = nullptr;
    const char* pszModule = nullptr;
    const char* pszScript = nullptr;
    int nOpenMode = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            pszLog = argv[++i];
        else if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
            pszModule = argv[++i];
        else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
            pszScript = argv[++i];
        else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc && argv[i + 1][0] >= '0' &&
                 argv[i + 1][0] <= '2' && argv[i + 1][1] == '\0')
            nOpenMode = argv[++i][0] - '0';
        else
            return Usage();
    }

    CSampleHost host;
    if (pszLog && !host.Log().OpenFile(pszLog)) {
        std::fprintf(stderr, "sample-host: cannot write the log %s\n", pszLog);
        return 1;
    }
    if (pszModule && !host.LoadModule(pszModule)) {
        std::fprintf(stderr, "sample-host: %s\n", host.Module().GetError().GetString());
        return 1;
    }
    if (pszModule && !host.Module().HasAllExports())
        std::fprintf(stderr, "sample-host: the module lacks %s\n", host.Module().MissingExports().GetString());
    host.SetQuitOnDestroy(true);
    if (!host.Create(true)) {
        std::fprintf(stderr, "sample-host: cannot create the main window\n");
        return 1;
    }
    std::printf("sample-host: window 0x%08X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(host.GetWindow())));
    std::fflush(stdout);

    CHostScript script(host, stdout);
    if (pszScript) {
        if (!script.Load(pszScript)) {
            std::fprintf(stderr, "sample-host: cannot read the script %s\n", pszScript);
            return 1;
        }
        script.Start();
    }
    if (nOpenMode >= 0 && host.Module().HasAllExports()) {
        // The host's own show flag, as the host application keeps it.
        static int s_nShow = 1;
        static int* s_pShow = &s_nShow;
        const INT_PTR r = host.Module().Exports().pfnOpenCompile(host.GetWindow(), &s_pShow, nOpenMode);
        if (nOpenMode == 1 && r) {
            // The host owns the object and runs the module's loop through
            // its window until the manager is closed.
            HWND hManager = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理");
            host.HoldManager(hManager);
            if (hManager)
                ::SendMessageA(hManager, host.MessageId(HostMessage::AllMsgData), 0, 0);
            return 0;
        }
        host.HoldManager(reinterpret_cast<HWND>(r));
    }

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}
