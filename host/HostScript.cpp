/*
 * Drives the module through its exports from a list of text commands. Start posts the first call
 * of Next; each call runs one command through Run, prints its result and posts the following call,
 * so control returns to the message loop between commands. Run splits the line into words,
 * converts names and texts to code page 936 and passes them to the matching export. Objects whose
 * addresses the module receives are members where they have to outlast the call, and locals where
 * the call alone needs them.
 */
#include "host/HostScript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/CString.h"
#include "framework/win/Wnd.h"
#include "host/SampleHost.h"
#include "tests/harness/Screenshot.h"

namespace {

// Goes through UTF-16 in two steps, each asking for the length first and converting second.
// Lengths are passed explicitly, so no terminating zero is counted. If a step reports no length,
// the text comes back unconverted. One Chinese character of 3 UTF-8 bytes becomes 1 wide character
// and then 2 bytes in code page 936.
std::string Convert(const std::string& text, UINT nFrom, UINT nTo)
{
    if (text.empty())
        return text;
    const int nWide = ::MultiByteToWideChar(nFrom, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (nWide <= 0)
        return text;
    std::wstring wide(static_cast<size_t>(nWide), L'\0');
    ::MultiByteToWideChar(nFrom, 0, text.data(), static_cast<int>(text.size()), wide.data(), nWide);
    const int nOut = ::WideCharToMultiByte(nTo, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (nOut <= 0)
        return text;
    std::string out(static_cast<size_t>(nOut), '\0');
    ::WideCharToMultiByte(nTo, 0, wide.data(), nWide, out.data(), nOut, nullptr, nullptr);
    return out;
}

// The first word of a line and the rest after one run of blanks.
std::string SplitWord(std::string& rest)
{
    // Takes the word out of rest: "  open 1 0" returns "open" and leaves "1 0". Blanks at the end
    // of the last argument stay in rest. A blank line returns an empty word and empties rest.
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    const size_t end = rest.find_first_of(" \t", start);
    std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t next = end == std::string::npos ? std::string::npos : rest.find_first_not_of(" \t", end);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
    return word;
}

bool ParseInt(const std::string& text, long& rValue)
{
    if (text.empty())
        return false;
    char* pEnd = nullptr;
    // Base 0 accepts decimal, 0x hex and octal with a leading 0, so "0x10" is 16 and "010" is 8.
    // The text must be used up to its end: "12x" is refused, although rValue has then already been
    // set to 12.
    rValue = std::strtol(text.c_str(), &pEnd, 0);
    return pEnd && *pEnd == '\0';
}

// The host's formula of that name (cp936, upper-case compared).
CExpression* FindHostFormula(CExprNameMap& map, const std::string& name)
{
    CString wanted(name.c_str());
    wanted.MakeUpper();
    // Compares the names of the formulas themselves, not the keys of the map, and returns the
    // first match. Entries without a value or an expression are passed over.
    POSITION pos = map.GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        map.GetNextAssoc(pos, key, pObject);
        auto* pValue = static_cast<CValue*>(pObject);
        auto* pFormula = pValue ? static_cast<CExpression*>(pValue->GetExpression()) : nullptr;
        if (!pFormula)
            continue;
        CString formulaName = pFormula->GetName();
        formulaName.MakeUpper();
        if (formulaName == wanted)
            return pFormula;
    }
    return nullptr;
}

std::string FormulaAnswer(const CExpression* pFormula)
{
    if (!pFormula)
        return "-";
    return Cp936ToUtf8(pFormula->GetName().GetString()) + "\t" + Cp936ToUtf8(pFormula->GetKey().GetString());
}

}  // namespace

std::string Utf8ToCp936(const std::string& text) { return Convert(text, CP_UTF8, 936); }
std::string Cp936ToUtf8(const std::string& text) { return Convert(text, 936, CP_UTF8); }

CHostScript::~CHostScript()
{
    // The wrapper is deleted even when its window is already gone; a window that still exists is
    // destroyed first.
    for (CWnd* pWnd : m_treeWindows) {
        if (pWnd->GetSafeHwnd())
            pWnd->DestroyWindow();
        delete pWnd;
    }
}

bool CHostScript::Load(const char* pszPath)
{
    std::ifstream in(pszPath, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    // Cleared only after the file has opened, so a failed load keeps the previous lines.
    m_lines.clear();
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(line);
    }
    return true;
}

void CHostScript::Start()
{
    m_nNext = 0;
    m_host.Post([this] { Next(); }, 0);
}

void CHostScript::Next()
{
    // Blank lines and lines starting with # are skipped within the same call and print nothing.
    // When no command is left, the loop ends and the quit message is posted.
    while (m_nNext < m_lines.size()) {
        const std::string line = m_lines[m_nNext++];
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        // Reset for each command, so that only a pump command delays the one after it.
        m_nPumpDelay = 0;
        const std::string result = Run(line);
        std::string command = line;
        command = SplitWord(command);
        std::fprintf(m_pOut, "%s\t%s\n", command.c_str(), result.c_str());
        std::fflush(m_pOut);
        // The next command runs from the next message (or after the pump's
        // time), whichever message loop runs then.
        m_host.Post([this] { Next(); }, m_nPumpDelay);
        return;
    }
    ::PostQuitMessage(0);
}

std::string CHostScript::Run(const std::string& line)
{
    std::string rest = line;
    const std::string command = SplitWord(rest);
    const ModuleExports& x = m_host.Module().Exports();
    // The export pointers are called below without further checks, so nothing may run until all of
    // them are present.
    if (!m_host.Module().HasAllExports())
        return "no module";
    try {
        if (command == "open") {
            long nMode = 0, nShow = 0;
            // The || evaluates left to right, which makes the first word the mode and the second
            // the show flag.
            if (!ParseInt(SplitWord(rest), nMode) || !ParseInt(SplitWord(rest), nShow))
                return "bad arguments";
            // The module gets the address of m_pShowFlag, which points to this member; both remain
            // valid after the call returns.
            m_nShowFlag = static_cast<int>(nShow);
            const INT_PTR r = x.pfnOpenCompile(m_host.GetWindow(), &m_pShowFlag, static_cast<int>(nMode));
            if (r == 0)
                return "0";
            // A nonzero result can be a window handle or something else, and only IsWindow tells
            // them apart. A window is also handed to the host through HoldManager.
            if (::IsWindow(reinterpret_cast<HWND>(r))) {
                m_host.HoldManager(reinterpret_cast<HWND>(r));
                return "window";
            }
            return "object";
        }
        if (command == "close")
            return std::to_string(x.pfnCloseCompile(0));
        if (command == "express") {
            long nCode = 0;
            if (!ParseInt(SplitWord(rest), nCode))
                return "bad arguments";
            OpenExpressRequest request;
            request.code = static_cast<int32_t>(nCode);
            const std::string arg = Utf8ToCp936(rest);
            CString text(arg.c_str());
            // Keeps the hundreds digit of the hex code, which decides what the argument means:
            // 0x910 belongs to group 0x900.
            const int nGroup = static_cast<int>(nCode) & 0xF00;
            // Groups 0x100 to 0x300 take the argument as a formula name, and an unknown name
            // leaves a null pointer in data2. Code 0x910 takes it as text in data2, group 0x600 as
            // text in data. Other codes ignore it. The text is a local that lives until
            // pfnOpenExpress has returned.
            if (!arg.empty()) {
                if (nGroup >= 0x100 && nGroup <= 0x300)
                    request.data2 = FindHostFormula(m_host.ExprMap(), arg);
                else if ((nCode & 0xFFF) == 0x910)
                    request.data2 = &text;
                else if (nGroup == 0x600)
                    request.data = &text;
            } else if (nGroup == 0x400) {
                // A child window of the host receives the tree.
                auto* pWnd = new CWnd;
                RECT rc;
                ::GetClientRect(m_host.GetWindow(), &rc);
                // The child takes the right half: in a client area 800 wide it starts at 400 and
                // is 400 wide.
                rc.left = rc.right / 2;
                if (pWnd->CreateEx(WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE, rc.left, rc.top,
                                   rc.right - rc.left, rc.bottom - rc.top, m_host.GetWindow(), nullptr))
                    m_treeWindows.push_back(pWnd);
                else
                    delete pWnd;
                // The newest window is passed; if creation failed, that is the last one made
                // earlier, or null if there is none.
                request.data2 = m_treeWindows.empty() ? nullptr : m_treeWindows.back();
            } else if (nGroup == 0x900 || nGroup == 0xA00) {
                request.data2 = &m_pDialogSlot;
            }
            return std::to_string(x.pfnOpenExpress(0, &request));
        }
        if (command == "find" || command == "show") {
            CString name(Utf8ToCp936(rest).c_str());
            CExpression* pFormula = command == "find" ? x.pfnFindExpression(name) : x.pfnShowExpression(name);
            return FormulaAnswer(pFormula);
        }
        if (command == "compile") {
            // The name has to be split off first, because what remains in rest is the source. A
            // formula name containing blanks therefore cannot be given here.
            const std::string name = Utf8ToCp936(SplitWord(rest));
            CExpression* pFormula = FindHostFormula(m_host.ExprMap(), name);
            CString source(Utf8ToCp936(rest).c_str());
            const UINT nDrag = m_host.MessageId(HostMessage::CompileDragData);
            return std::to_string(x.pfnOnMessage(nDrag, reinterpret_cast<WPARAM>(&source),
                                                 reinterpret_cast<LPARAM>(pFormula)));
        }
        if (command == "pump") {
            long nMs = 0;
            if (!ParseInt(SplitWord(rest), nMs) || nMs < 0)
                return "bad arguments";
            // Nothing waits here. Next passes the delay to Post, and messages are handled normally
            // until the next command is due.
            m_nPumpDelay = static_cast<UINT>(nMs);
            return "0";
        }
        if (command == "screenshot") {
            // The whole rest of the line is the path, so it may contain blanks. The window and its
            // children are repainted at once, before the capture, so that the picture shows their
            // current state.
            const std::string path = rest;
            ::RedrawWindow(m_host.GetWindow(), nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            harness::Image image;
            if (path.empty() || !harness::CaptureWindow(m_host.GetWindow(), image) || !harness::SavePng(image, path))
                return "-";
            return path;
        }
    } catch (...) {
        return "exception";
    }
    return "unknown command";
}
