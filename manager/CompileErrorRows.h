// What the compile-error pane shows, without its window: the text of an
// error row and of the success row, and where an error lies in the script
// view. The compiler counts bytes of the text it compiled (CR LF two bytes,
// a Chinese character two); the rich edit of the view counts characters,
// CR LF as one.
#pragma once

#include "framework/core/CString.h"

class CExprError;

// "错误号:%i;错误信息:%s (%s)错误行列:%i-%i": code, the token text without CR
// and LF, the code's fixed message (empty for codes without one), start
// and end as the record holds them.
CString FormatCompileErrorRow(const CExprError& error);
// "公式编译（测试）通过!"
LPCSTR CompileSuccessRowText() noexcept;

// The character position in the view of byte nBytePos of text[0, nLength):
// inside a character its start, past the end the end; -1 for a negative
// position (or no text with a negative length).
long ErrorPosToEditPos(const char* text, int nLength, int nBytePos) noexcept;

// The view's selection of an error from start to end: FALSE (and nothing
// set) when either position is negative.
bool ErrorSelection(const char* text, int nLength, int nStart, int nEnd, long& rSelStart, long& rSelEnd) noexcept;
