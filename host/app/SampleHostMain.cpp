// sample-host: the sample host as a program. Shows its main window, answers
// the module's requests until the window is closed, and logs them.
//
//   sample-host [--log FILE] [--module DLL]
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/SampleHost.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: sample-host [--log FILE] [--module DLL]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* pszLog = nullptr;
    const char* pszModule = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            pszLog = argv[++i];
        else if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
            pszModule = argv[++i];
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

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}
