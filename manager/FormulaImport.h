// Reading formula files for the import: a file is either the module's own
// archive form (a formula group file) or the record layout of foreign
// formula files. The foreign layout is cut into records on the file's bytes,
// every read checked against the record and the file, and each record
// becomes a formula of an import preview (a check-box tree with its own
// map). Window-free: the import dialog, the tools and the native tests use
// the same functions.
//
// The foreign layout (little-endian, offsets from the start of the file):
//   4: int32, 100001001 for an archive (read as a group file instead)
//   8: int32 N, the number of records (at least 1)
//   20: N int32 end offsets, entry k the end of record k counted from byte 4
//   20 + 4N: record 0; record k >= 1 starts at 4 + entry k-1
// A record (offsets from its start):
//   4: int32 kind (0 condition, 1 trading system: skipped, 3 and 4
//      indicator, 5 coloured K-line, others: no type)
//   8: the name, NUL-terminated within 18 bytes
//   26: int32 n, then n parameter entries of 32 bytes (float32 maximum,
//       minimum, value, 4 spare bytes, char[16] name); the first 4 are used
//   a gap that ends at the first q where the 32 bytes at q are a value block
//   and those at q + 1 are not (int32 c and seven float32, each 0 or at
//   least 0.0000001, exactly c of them not 0)
//   q + 32 (once more at q + 28 when what follows does not fit): description,
//   source and notes (int32 length and bytes each), the wizard block (int32
//   tag 9, 5 bytes, int32 length, the text), the group block (int32 length
//   and the name, or the int32 triple 0, 8, 784 for none)
#pragma once

#include <cstdint>
#include <vector>

#include "formula/Expression.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "manager/FormulaItemStore.h"
#include "manager/FormulaTreeCore.h"

class CExprNameMap;
class CExpValue;
class CFormulaManagerBase;

// The version word at byte 4 that makes a file an archive.
constexpr int32_t kArchiveVersionWord = 100001001;
// The foreign kinds.
enum : int32_t {
    kForeignCondition = 0,
    kForeignTrading = 1,
    kForeignMainIndicator = 3,
    kForeignSubIndicator = 4,
    kForeignColourK = 5,
};
constexpr int kForeignNameField = 18;

// Bits of the import's flag word.
enum : WORD {
    kImportOverwrite = 1,     // a clash replaces the formula of that key
    kImportAutoName = 2,      // a clash takes the first free "name(n)"
    kImportReturn = 4,        // a clash gives the import up
    kImportChoiceMask = 7,
    kImportEverything = 0x10, // every formula of the file, checked or not
    kImportTemporary = 0x8000,// the formulas are never stored
};

// One cut record: pointers into the file's buffer (which must outlive it)
// with the length of each text, the name and the kind. The spans were
// checked by the cutter; CExpression::ImportForeign checks them again.
struct LegacyFormulaRecord : ForeignFormulaRecord {
    int32_t nKind = 0;
    CString name;
    // Text lengths of the blocks (0 for an absent block).
    int32_t nDescriptionLength = 0;
    int32_t nSourceLength = 0;
    int32_t nNotesLength = 0;
    int32_t nWizardLength = 0;
    int32_t nGroupLength = 0;

    // The group name ("" without a group block).
    CString GroupName() const;
};
typedef std::vector<LegacyFormulaRecord> LegacyRecordList;

// What a file's bytes are.
enum : int {
    kFormulaFileUnknown = 0,  // neither form: "不可识别的文件格式"
    kFormulaFileForeign = 1,
    kFormulaFileArchive = 2,
};
// Too short for the words at 4 and 8, a count below 1 or an offset table
// that does not fit: unknown.
int ClassifyFormulaFile(const BYTE* pData, size_t nLength) noexcept;

// Cuts one record of nSpan bytes from pRecord (which lies inside a file of
// nFileLength bytes): 1 cut and appended, 0 skipped (kind 1, no entry), -1
// rejected (a part does not fit, or a negative or oversized count, length
// or gap).
int CutForeignRecord(const BYTE* pRecord, size_t nSpan, size_t nFileLength, LegacyRecordList& list);

// The kind of a foreign file's bytes; for a foreign file every record whose
// span from the offsets lies inside the file is cut into the list (the
// others, and the rejected ones, are left out). pRejected, when given,
// receives the number of records left out for not fitting.
int CutForeignFile(const BYTE* pData, size_t nLength, LegacyRecordList& list, int* pRejected = nullptr);

// Reads a whole file read-only. False when it cannot be opened or read;
// an empty file gives true and no bytes.
bool ReadFormulaFileBytes(LPCSTR lpszPath, std::vector<BYTE>& rBytes);

// The root text and type byte under which the preview shows a formula of a
// foreign kind: its own type's root, "技术指标" (1) for kinds without one.
LPCSTR ForeignKindRoot(int32_t nKind, BYTE& rType) noexcept;
// The key character of a foreign kind ('3' for kinds without a type).
char ForeignKindKeyChar(int32_t nKind) noexcept;

// Makes a formula of the import map from a cut record and shows it in the
// preview tree (when given): a name already in the map is reused with the
// overwrite bit (the value keeps its item) or becomes the first free
// "name(n)". The flag word's bit 0x8000 goes into the formula's flags. The
// value, or null when the record could not be read (nothing is left in the
// map then).
CExpValue* ImportLegacyRecord(CExprNameMap* pMap, WORD flags, const LegacyFormulaRecord& record,
                              CFormulaTreeCore* pTree);

// The outcome of loading a file into a preview.
enum : int {
    kPreviewUnreadable = -1,  // not opened, not read, or empty
    kPreviewUnknown = 0,      // neither form
    kPreviewForeign = 1,      // cut and imported (possibly no formula at all)
    kPreviewArchive = 2,      // loaded whole
    kPreviewArchiveDamaged = 3,  // an archive that did not load (nothing placed)
};
// Loads the formulas of a file into a check-box tree (mode 6, its own map
// set) as the import preview does: an archive through the group-file loader
// (flag 0x8000 marks the formulas temporary), a foreign file cut and each
// record imported. pFormulas receives the number of formula items placed.
int LoadFormulaFilePreview(CFormulaTreeCore& tree, LPCSTR lpszPath, WORD flags, int* pFormulas = nullptr);
// The same for a foreign file already read (the buffer need not outlive the
// call: the formulas are copies).
int LoadForeignPreview(CFormulaTreeCore& tree, const BYTE* pData, size_t nLength, WORD flags,
                       int* pFormulas = nullptr);

// The host callback code before an import.
constexpr int kImportNotifyCode = 100;

// An import preview in memory: a check-box tree over its own item store
// with its own formula map (the tools and the tests).
class CMemImportPreview : public CFormulaTreeCore {
public:
    CMemImportPreview();
    // Frees the node records, then the map with its formulas.
    ~CMemImportPreview() override;
    // Formula items; checked ones only with bChecked.
    int CountFormulas(bool bChecked = false) const;
    CMemItemStore m_items;
};

// Hands the preview's checked formulas (every formula with bit 0x10 of the
// flag word) to the manager. With the overwrite bit, a host formula of the
// same key that has a password is replaced only when pfnPrompt was given
// it; otherwise that formula takes a free name beside it.
void CommitImport(CFormulaTreeCore& preview, CFormulaManagerBase& manager, WORD flags,
                  PFN_FORMULA_PASSWORD_PROMPT pfnPrompt);
