// A stand-in for the host's main window: a top-level window that answers
// chosen messages from a table and records every message it receives. A
// payload that lParam points to is copied during the call, because the
// sender's record is usually gone once the call returns.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace harness {

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string payload;  // copied bytes; empty when none were asked for
};

class RecordingHost {
public:
    enum class Payload {
        None,    // nothing copied
        String,  // lParam is a NUL-terminated text (up to 64 KB copied)
        Bytes,   // lParam points to a record of a fixed size
    };
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // A visible (or hidden) overlapped window; FALSE when it could not be made.
    bool Create(const char* pszTitle = "host", bool bVisible = true);
    void Destroy();
    HWND Handle() const { return m_hWnd; }

    // The answer to message: a fixed result, or a handler's. Messages without
    // an entry get the default window procedure's answer.
    void Answer(UINT message, LRESULT result, Payload payload = Payload::None, size_t nBytes = 0);
    void Answer(UINT message, Handler handler, Payload payload = Payload::None, size_t nBytes = 0);
    // The same for a registered message by name; returns its id.
    UINT AnswerRegistered(const char* pszName, LRESULT result, Payload payload = Payload::None,
                          size_t nBytes = 0);

    const std::vector<RecordedMessage>& Messages() const { return m_messages; }
    std::vector<RecordedMessage> Received(UINT message) const;
    size_t Count(UINT message) const;
    void Clear() { m_messages.clear(); }

private:
    struct Entry {
        LRESULT result = 0;
        Handler handler;
        Payload payload = Payload::None;
        size_t nBytes = 0;
    };
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    std::map<UINT, Entry> m_answers;
    std::vector<RecordedMessage> m_messages;
};

}  // namespace harness
