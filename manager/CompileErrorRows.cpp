/*
 * Turns a compile error into a row of text and into a selection in the script view. ErrorSelection
 * sends both ends through ErrorPosToEditPos, which walks the text from its first byte on each
 * call; no state is kept between calls.
 */
#include "manager/CompileErrorRows.h"

#include "formula/CompileError.h"
#include "formula/TextUtil.h"
#include "framework/core/Cp936.h"

CString FormatCompileErrorRow(const CExprError& error)
{
    const CString token = JoinTokens(error.GetTokenText(), "\r\n", nullptr);
    CString row;
    row.Format("错误号:%i;错误信息:%s (%s)错误行列:%i-%i", error.m_nCode, token.GetString(),
               GetCompileErrorText(error.m_nCode), error.m_nStart, error.m_nEnd);
    return row;
}

LPCSTR CompileSuccessRowText() noexcept
{
    return "公式编译（测试）通过!";
}

long ErrorPosToEditPos(const char* text, int nLength, int nBytePos) noexcept
{
    if (nBytePos < 0 || nLength < 0)
        return -1;
    if (!text)
        return 0;
    const char* p = text;
    const char* end = text + nLength;
    const char* target = text + (nBytePos < nLength ? nBytePos : nLength);
    long nChars = 0;
    while (p < end) {
        // In "a\r\nb" byte 3 is the b: the steps end at 1 and 3, so the result is 2. Byte 2 is the
        // LF: the step from 1 to 3 passes it, so the result is 1.
        const char* next = (p[0] == '\r' && end - p > 1 && p[1] == '\n') ? p + 2 : NextChar936(p, end);
        // A position inside a character (or between CR and LF) is its start.
        if (next > target)
            break;
        p = next;
        ++nChars;
    }
    return nChars;
}

bool ErrorSelection(const char* text, int nLength, int nStart, int nEnd, long& rSelStart, long& rSelEnd) noexcept
{
    if (nStart < 0 || nEnd < 0)
        return false;
    rSelStart = ErrorPosToEditPos(text, nLength, nStart);
    rSelEnd = ErrorPosToEditPos(text, nLength, nEnd);
    return rSelStart >= 0 && rSelEnd >= 0;
}
