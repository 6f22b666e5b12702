// What the sample host received: every registered message of the host link
// and every call of its callback, with the bytes of the record the call
// pointed to, read while the call lasted (the sender's record is usually gone
// afterwards). Kept in memory for tests and, when a file is given, written
// one line per request as it is answered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/Types.h"
#include "shell/base/HostLink.h"

struct HostRequest {
    std::string message;  // the registered text, or kHostCallbackName
    uint32_t wParam = 0;  // the code or hand-over kind
    uint32_t lParam = 0;
    std::string bytes;    // the record lParam pointed to; empty when it is not a record
    uint32_t answer = 0;
};

// The message name under which the host callback's calls are logged.
extern const char kHostCallbackName[];

// The record that lParam points to, by message and code (a CString* gives
// its text); empty for plain values, objects the host does not read, and a
// null lParam. nDragMessageId is the registered id of "Compile Drag Data",
// two of whose kinds depend on it.
std::string ReadRequestRecord(HostMessage m, WPARAM wParam, LPARAM lParam, UINT nDragMessageId);

class CHostRequestLog {
public:
    CHostRequestLog() = default;
    ~CHostRequestLog();
    CHostRequestLog(const CHostRequestLog&) = delete;
    CHostRequestLog& operator=(const CHostRequestLog&) = delete;

    // Starts a new log file (emptied); false when it cannot be written.
    bool OpenFile(const char* pszPath);
    void CloseFile();

    void Add(HostRequest request);
    const std::vector<HostRequest>& Entries() const noexcept { return m_entries; }
    // The entries of one message, and of one code of it.
    std::vector<HostRequest> Find(const char* pszMessage) const;
    std::vector<HostRequest> Find(const char* pszMessage, uint32_t wParam) const;
    void Clear() { m_entries.clear(); }

    // MESSAGE<TAB>WPARAM<TAB>0xLPARAM<TAB>BYTES<TAB>0xANSWER: wParam in
    // decimal, bytes as upper-case hex pairs or "-" when there are none.
    static std::string FormatLine(const HostRequest& request);

private:
    std::vector<HostRequest> m_entries;
    std::FILE* m_pFile = nullptr;
};
