// formula-groups: lists and builds formula group files.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/formula-groups/GroupsTool.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The process's arguments after the program name, as UTF-8. Under Windows
// the narrow argv is in the ANSI code page and loses what it cannot hold, so
// the wide command line is read instead.
std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wargv)
        return args;
    for (int i = 1; i < n; ++i) {
        std::string arg;
        const int len = static_cast<int>(wcslen(wargv[i]));
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wargv[i], len, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            arg.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, wargv[i], len, &arg[0], bytes, nullptr, nullptr);
        }
        args.push_back(std::move(arg));
    }
    LocalFree(wargv);
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
#endif
    return args;
}

void WriteAll(FILE* stream, const std::string& bytes)
{
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The bytes are UTF-8 already: no newline or code page translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::string out;
    std::string err;
    const int status = formula_groups::RunFormulaGroups(Utf8Arguments(argc, argv), out, err);
    WriteAll(stdout, out);
    WriteAll(stderr, err);
    return status;
}
