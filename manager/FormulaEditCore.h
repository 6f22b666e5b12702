// The formula editor's window-free rules: the default-text entries of
// "FomulaDefault.cfg" (stored form, reading, keys), the flag word a save
// gives a formula, and what the password field means at a save.
#pragma once

#include <cstdint>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

// The profile file of the formulas' earlier texts (in the Setting folder)
// and its one section.
extern const char kDefaultTextFile[];     // "FomulaDefault.cfg"
extern const char kDefaultTextSection[];  // "公式管理"

// Flag bits of a formula that the editor sets or reads.
enum : uint32_t {
    kFormulaOwnMade = 0x20,                 // set at a new formula's first save
    kFormulaFinanceOutput = 0x10000000,     // "设置公式为财务数据输出"
    kFormulaProtectedText = 0x20000000,     // "设置公式为保护": handed out as text only
};

// The stored form of a script: every line (split at each CR and LF, empty
// pieces dropped) followed by "?????", all on one line.
CString EncodeDefaultText(LPCSTR lpszText);
// A stored value read back: trimmed, split at every '?' (runs are one
// break, empty pieces dropped), each piece followed by CR LF.
CString DecodeDefaultText(LPCSTR lpszStored);

// The profile key of a formula key. A profile key ends at its first '=',
// so '=' is written "%3D" and, to keep the form reversible, '%' "%25";
// every other byte (the trail bytes of double-byte characters too) stays.
CString EscapeDefaultKey(LPCSTR lpszFormulaKey);

// Whether a formula may have an entry at all: not with an empty key (a
// formula that was new when it was opened), a password or the protected
// bit (its text would lie in the clear beside the module).
bool DefaultEntryAllowed(LPCSTR lpszFormulaKey, bool bHasPassword, DWORD dwFlags) noexcept;

// The flag word of a saved formula. A new formula object starts with
// dwNewFlags (16); the placement adds 8 for the main chart (nPlacement 0)
// or 16 for a chart of its own; every bit of the edited formula's word is
// kept except 8 (the radios decide it) and the temporary bit 0x8000 (a
// saved formula is stored).
DWORD SavedFormulaFlags(DWORD dwNewFlags, DWORD dwFlagCopy, int nPlacement) noexcept;

// The password field of the editor. A formula opened with a password shows
// a placeholder instead of it; the field counts as typed once its text was
// changed by the user.
struct PasswordFieldState {
    bool bEnabled = false;  // check box 1087
    bool bTyped = false;    // the text is the user's, not the placeholder
    CString text;           // the field's text
};

// The placeholder the field shows for a kept password.
extern const char kPasswordPlaceholder[];

// The password a save stores: none from a disabled field, the kept one from
// an untouched placeholder, else the typed text.
CString PasswordToStore(const PasswordFieldState& field, LPCSTR lpszKeptPassword);
// Whether the typed text still has to be confirmed by a second entry.
bool PasswordNeedsConfirm(const PasswordFieldState& field, LPCSTR lpszConfirmed);

// lParam of message 0x467 to the script view: the caret offset inside the
// inserted text, then the text (a CString*, wParam 0) or the formula (a
// CExpression*, wParam 0x800000). Packed as the senders lay it out.
#pragma pack(push, 1)
struct InsertRequest {
    uint16_t nCaretOffset;
    void* pData;
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(InsertRequest) == 6, "the insert request is 6 bytes");
