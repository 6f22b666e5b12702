// The sample host's script: one command a line, each answered by one line
// COMMAND<TAB>RESULT. Commands run from the host window's messages, so
// that they go on while a module dialog runs its own message loop.
//
//   open MODE SHOW      KivOpenCompile: "window", "object" or "0"
//   close               KivCloseCompile
//   express CODE [ARG]  KivOpenExpress (CODE decimal or 0x hex); decimal result
//   find NAME           ZRFindExpression: NAME<TAB>KEY or "-"
//   show NAME           ZRShowExpression: NAME<TAB>KEY or "-"
//   compile NAME SOURCE "Compile Drag Data" through KivOnMessage: 1 or 0
//   pump MS             runs the messages for MS milliseconds: "0"
//   screenshot FILE     the host window as a PNG: FILE or "-"
//
// Scripts are UTF-8; names and texts go to the module as code page 936.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

class CSampleHost;
class CWnd;

class CHostScript {
public:
    CHostScript(CSampleHost& host, std::FILE* pOut) : m_host(host), m_pOut(pOut) {}
    ~CHostScript();
    CHostScript(const CHostScript&) = delete;
    CHostScript& operator=(const CHostScript&) = delete;

    // Reads the script; false when the file cannot be read.
    bool Load(const char* pszPath);
    void SetLines(std::vector<std::string> lines) { m_lines = std::move(lines); }
    // Runs the commands one message after the other; the host's thread gets
    // WM_QUIT after the last. Returns at once.
    void Start();
    // Runs one command line now and returns its result.
    std::string Run(const std::string& line);

private:
    void Next();

    CSampleHost& m_host;
    std::FILE* m_pOut;
    std::vector<std::string> m_lines;
    size_t m_nNext = 0;
    int m_nShowFlag = 0;
    int* m_pShowFlag = &m_nShowFlag;
    std::vector<CWnd*> m_treeWindows;
    void* m_pDialogSlot = nullptr;
    UINT m_nPumpDelay = 0;
};

// Code page 936 bytes of UTF-8 text and back (the system's conversion).
std::string Utf8ToCp936(const std::string& text);
std::string Cp936ToUtf8(const std::string& text);
