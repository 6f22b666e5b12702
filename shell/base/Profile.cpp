/*
 * Reads INI-format text and the entries of a help file. On Windows ReadProfileText passes straight
 * to the system call; elsewhere each call loads the whole file, parses it into sections and
 * entries, and copies the answer into the caller's buffer under the same cutting rules. The key
 * lister and the growing string reader sit on top of ReadProfileText and rely on its returned
 * count to find the end of a list or to notice a cut. GetHelpText goes its own way: it searches
 * the raw file text and may write to the file.
 */
#include "shell/base/Profile.h"

#include <cstring>
#include <vector>

#include "framework/core/Cp936.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"

#ifdef _WIN32
#include <windows.h>
#endif

const char* const kNoHelpText = "这是什么?";

namespace {

#ifndef _WIN32
// Copies a value by the system's rule: cut to nSize - 1 bytes.
DWORD CopyValue(const CString& value, char* pBuf, DWORD nSize)
{
    // Without room for even the closing zero the buffer stays untouched.
    if (!pBuf || nSize == 0)
        return 0;
    DWORD n = static_cast<DWORD>(value.GetLength());
    // A value of 10 bytes with nSize 8 gives n = 7: seven bytes, the zero at index 7, and the
    // result 7, which callers read as "possibly cut".
    if (n >= nSize)
        n = nSize - 1;
    std::memcpy(pBuf, value.GetString(), n);
    pBuf[n] = '\0';
    return n;
}

// Copies a list of zero-terminated names and the closing zero; when it does
// not fit, the list is cut and still closed by two zeros.
DWORD CopyList(const std::vector<CString>& names, char* pBuf, DWORD nSize)
{
    if (!pBuf || nSize == 0)
        return 0;
    std::vector<char> list;
    for (const CString& name : names) {
        list.insert(list.end(), name.GetString(), name.GetString() + name.GetLength());
        list.push_back('\0');
    }
    const DWORD total = static_cast<DWORD>(list.size());
    // total already counts one zero per name, and the extra 1 is the zero that closes the list.
    // The names "ab" and "c" make 5 bytes and need nSize 6; with nSize 5 only "ab" and its zero
    // are copied, two zeros follow, and the result is 3.
    if (total + 1 <= nSize) {
        if (total)
            std::memcpy(pBuf, list.data(), total);
        pBuf[total] = '\0';
        return total;
    }
    // Only nSize 1 gets here; nSize - 2 below would wrap around, since DWORD is unsigned.
    if (nSize < 2) {
        pBuf[0] = '\0';
        return 0;
    }
    std::memcpy(pBuf, list.data(), nSize - 2);
    pBuf[nSize - 2] = '\0';
    pBuf[nSize - 1] = '\0';
    return nSize - 2;
}

// One section of a profile file as the native reader sees it.
struct ProfileEntry {
    CString key;
    CString value;
};

bool ReadWholeFile(LPCSTR lpszFile, CString& text)
{
    CFile file;
    if (!lpszFile || !file.Open(lpszFile, CFile::modeRead | CFile::shareDenyNone))
        return false;
    const ULONGLONG len = file.GetLength();
    // The length must fit the int that the string buffer takes.
    if (len > 0x7FFFFFF0ull)
        return false;
    char* p = text.GetBufferSetLength(static_cast<int>(len));
    const UINT got = file.Read(p, static_cast<UINT>(len));
    // The string is set to the bytes really read, which may be fewer than the length asked for.
    text.ReleaseBuffer(static_cast<int>(got));
    return true;
}

CString Unquote(CString value)
{
    const int n = value.GetLength();
    // Both ends must be the same quote character, and a lone quote is kept because it cannot be
    // its own partner.
    if (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0])
        return value.Mid(1, n - 2);
    return value;
}

// The sections of a file in order; sections[i].first is the name.
void ParseProfile(const CString& text, std::vector<std::pair<CString, std::vector<ProfileEntry>>>& sections)
{
    const char* s = text.GetString();
    const int len = text.GetLength();
    int start = 0;
    while (start < len) {
        int end = start;
        while (end < len && s[end] != '\n')
            ++end;
        CString line(s + start, end - start);
        // Steps over the newline. A last line without one leaves start at len + 1, which ends the
        // loop as well.
        start = end + 1;
        // Trimming also removes the carriage return, as lines are split at the newline only.
        line.Trim();
        if (line.IsEmpty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const int close = line.Find(']');
            // Text after the ']' is ignored, and a header without ']' takes the rest of the line
            // as its name. For "[ab]" close is 3, so Mid(1, 2) gives "ab".
            CString name = close > 0 ? line.Mid(1, close - 1) : line.Mid(1);
            name.Trim();
            sections.emplace_back(name, std::vector<ProfileEntry>());
            continue;
        }
        // Entries ahead of the first section header belong to no section and are dropped.
        if (sections.empty())
            continue;
        ProfileEntry entry;
        // The first '=' splits the line, so a value may itself contain '='.
        const int eq = line.Find('=');
        if (eq >= 0) {
            entry.key = line.Left(eq);
            entry.value = line.Mid(eq + 1);
            entry.key.Trim();
            entry.value.Trim();
            // Quotes go after trimming, so blanks inside them survive: a value written as " x " in
            // quotes keeps both blanks.
            entry.value = Unquote(entry.value);
        } else {
            // A line without '=' still counts as a key: it is listed, and reading it gives an
            // empty value rather than the default.
            entry.key = line;
        }
        sections.back().second.push_back(entry);
    }
}

DWORD NativeReadProfileText(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, char* pBuf, DWORD nSize,
                            LPCSTR lpszFile)
{
    CString def(lpszDefault);
    def.TrimRight(' ');
    CString text;
    std::vector<std::pair<CString, std::vector<ProfileEntry>>> sections;
    // A file that cannot be read leaves the sections empty, so the call ends in the default or in
    // an empty list.
    if (ReadWholeFile(lpszFile, text))
        ParseProfile(text, sections);
    if (!lpszSection) {
        std::vector<CString> names;
        for (const auto& sec : sections)
            names.push_back(sec.first);
        return CopyList(names, pBuf, nSize);
    }
    for (const auto& sec : sections) {
        if (sec.first.CompareNoCase(lpszSection) != 0)
            continue;
        if (!lpszKey) {
            std::vector<CString> names;
            for (const ProfileEntry& e : sec.second)
                names.push_back(e.key);
            return CopyList(names, pBuf, nSize);
        }
        for (const ProfileEntry& e : sec.second) {
            if (e.key.CompareNoCase(lpszKey) == 0)
                return CopyValue(e.value, pBuf, nSize);
        }
        // Only the first section of that name is searched; a later one with the same name is not
        // merged in.
        break;
    }
    if (!lpszKey)
        return CopyList({}, pBuf, nSize);
    return CopyValue(def, pBuf, nSize);
}
#endif

}  // namespace

DWORD ReadProfileText(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, char* pBuf, DWORD nSize,
                      LPCSTR lpszFile)
{
#ifdef _WIN32
    return ::GetPrivateProfileStringA(lpszSection, lpszKey, lpszDefault ? lpszDefault : "", pBuf, nSize,
                                      lpszFile);
#else
    try {
        return NativeReadProfileText(lpszSection, lpszKey, lpszDefault, pBuf, nSize, lpszFile);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // After an exception the caller gets an empty value, not the default, but still a terminated
    // buffer.
    return CopyValue(CString(), pBuf, nSize);
#endif
}

BOOL ReadIniSectionKeys(LPCSTR lpszSection, CStringArray& keys, LPCSTR lpszFile)
{
    keys.RemoveAll();
    if (!lpszFile || !PathExists(lpszFile))
        return FALSE;
    ULONGLONG size = 0;
    try {
        CFile file(lpszFile, CFile::modeRead | CFile::shareDenyNone);
        size = file.GetLength();
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
    // The names of a section are never longer than the file that holds them.
    if (size == 0 || size > 0x7FFFFFF0ull)
        return FALSE;
    // One byte more than the reader is told about, so strlen below meets a zero inside the buffer.
    std::vector<char> buf(static_cast<size_t>(size) + 1, '\0');
    const DWORD n = static_cast<DWORD>(size);
    const DWORD got = ReadProfileText(lpszSection, nullptr, "", buf.data(), n, lpszFile);
    DWORD pos = 0;
    while (pos < n && pos < got && buf[pos] != '\0') {
        const size_t len = std::strlen(&buf[pos]);
        keys.Add(CString(&buf[pos], static_cast<int>(len)));
        pos += static_cast<DWORD>(len) + 1;
    }
    // TRUE says that the file was there and not empty; a section it lacks also gives TRUE, with no
    // keys.
    return TRUE;
}

CString ReadIniStringEx(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPCSTR lpszFile)
{
    CString value;
    // The buffer doubles until the value fits. A value of 300 bytes returns 255 at size 256, which
    // equals size - 1 and forces a retry; at 512 it returns 300 and the loop ends. A value of
    // exactly 255 bytes costs one extra round. Section and key must not be null, because a cut
    // list returns size - 2 and would pass as complete.
    for (DWORD size = 256;; size *= 2) {
        char* p = value.GetBuffer(static_cast<int>(size));
        const DWORD n = ReadProfileText(lpszSection, lpszKey, lpszDefault, p, size, lpszFile);
        // The last doubling stops at 0x40000000, as twice that no longer fits the int given to
        // GetBuffer.
        value.ReleaseBuffer(static_cast<int>(n < size ? n : size - 1));
        // A text that fills the buffer may have been cut.
        if (n + 1 != size || size >= 0x40000000u)
            break;
    }
    return value;
}

BOOL ReadIniString(LPCSTR lpszSection, LPCSTR lpszKey, CString& rValue, LPCSTR lpszFile)
{
    if (!lpszFile || !PathExists(lpszFile))
        return FALSE;
    // From here on rValue is overwritten, so a missing key or an empty value returns FALSE with
    // rValue empty.
    rValue = ReadIniStringEx(lpszSection, lpszKey, "", lpszFile);
    return !rValue.IsEmpty();
}

CString GetHelpText(LPCSTR lpszFile, LPCSTR lpszKey)
{
    const CString key(lpszKey);
    if (key.IsEmpty() || !lpszFile)
        return kNoHelpText;
    CString help;
    try {
        CFile file;
        // Opened for writing as well, because a key that is not found gets appended below. Without
        // a create flag a missing file is not made.
        if (!file.Open(lpszFile, CFile::modeReadWrite | CFile::shareDenyWrite))
            return kNoHelpText;
        const ULONGLONG len = file.GetLength();
        if (len > 0x7FFFFFF0ull)
            return kNoHelpText;
        CString text;
        char* p = text.GetBufferSetLength(static_cast<int>(len));
        const UINT got = file.Read(p, static_cast<UINT>(len));
        text.ReleaseBuffer(static_cast<int>(got));

        const int pos = text.Find(key);
        if (pos >= 0) {
            // The entry runs to the next opening character; its own opening
            // ones are skipped. The walk stays on character boundaries, since
            // '[' and ']' are also trail bytes.
            const char chOpen = key[0];
            const char chClose = key[key.GetLength() - 1];
            const char* s = text.GetString();
            const char* end = s + text.GetLength();
            const char* q = s + pos;
            // With the key "[A]" and the text "[A]", a line break, "help", a line break, "[B]",
            // this skips the first '[' and the next loop stops at the '[' of "[B]". The entry's
            // part after ']' loses its leading line break and gives "help" with its trailing line
            // break kept.
            while (q < end && *q == chOpen)
                ++q;
            while (q < end && *q != chOpen)
                q = NextChar936(q, end);
            const CString entry = text.Mid(pos, static_cast<int>(q - (s + pos)));
            const int close = entry.Find(chClose);
            if (close >= 0) {
                help = entry.Mid(close + 1);
                help.TrimLeft("\r\n");
            }
        } else {
            const CString line = "\r\n" + key + "\r\n";
            // help stays empty, so this call returns kNoHelpText. The next call finds the appended
            // entry, gets an empty text from it and returns the same without appending again.
            file.SeekToEnd();
            file.Write(line.GetString(), static_cast<UINT>(line.GetLength()));
        }
        file.Close();
    } catch (CException* e) {
        e->Delete();
        // Drops a text already taken when a later step such as Close throws, so any failure gives
        // kNoHelpText.
        help.Empty();
    }
    return help.IsEmpty() ? CString(kNoHelpText) : help;
}
