/*
 * Turns the bytes of a formula file into formulas of a preview tree, and later hands the chosen
 * ones to the manager. The bytes are classified first: an archive goes to the tree's own loader by
 * path, while a foreign file is cut into records that only point into the buffer. Each record is
 * then read into a formula, put into the tree's map under a key of kind character and name, and
 * shown as an item. The buffer must therefore live until the last record is imported. CommitImport
 * is a separate step, run on a filled preview.
 */
#include "manager/FormulaImport.h"

#include <cstring>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"
#include "manager/FormulaTreeItem.h"

namespace {

constexpr size_t kTableOffset = 20;
constexpr size_t kNameOffset = 8;
constexpr size_t kParamCountOffset = 26;
constexpr size_t kParamsOffset = 30;
constexpr size_t kValueBlockSize = 32;
constexpr size_t kWizardHeadSize = 13;  // tag, 5 bytes, length
constexpr int32_t kWizardTag = 9;
constexpr int32_t kNoGroupTriple[3] = {0, 8, 784};

// Copied with memcpy because the fields lie at odd places, such as the parameter count at 26,
// where a cast pointer could be misaligned. The caller must have checked that four bytes are
// there.
int32_t ReadI32(const BYTE* p) noexcept
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float ReadF32(const BYTE* p) noexcept
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// An int32 c and seven float32, each 0 or at least 0.0000001, exactly c of
// them not 0 (a NaN or a negative number is no part of a value block).
bool IsValueBlock(const BYTE* p) noexcept
{
    const int32_t c = ReadI32(p);
    int nonZero = 0;
    for (int i = 0; i < 7; ++i) {
        const double f = ReadF32(p + 4 + 4 * i);
        if (f == 0.0)
            continue;
        // Written as a negated >= so that a NaN, for which the comparison is false, is turned down
        // too.
        if (!(f >= 0.0000001))
            return false;
        ++nonZero;
    }
    // A count of 2 with the values 1.5, 0, 3 and four more zeros passes. So do 32 zero bytes, with
    // a count of 0, which is why the gap search below also looks one byte on.
    return nonZero == c;
}

// An int32 length and that many bytes from at, inside span bytes: the
// position after it, or 0 when it does not fit.
size_t TextBlockEnd(const BYTE* pRecord, size_t nSpan, size_t at, size_t nLengthOffset, int32_t& rLength) noexcept
{
    // The first test keeps nSpan - at from wrapping below zero. A return of 0 can mean failure
    // because a block that fits ends at 4 or later.
    if (at > nSpan || nSpan - at < nLengthOffset + 4)
        return 0;
    rLength = ReadI32(pRecord + at + nLengthOffset);
    const size_t text = at + nLengthOffset + 4;
    if (rLength < 0 || static_cast<size_t>(rLength) > nSpan - text)
        return 0;
    return text + static_cast<size_t>(rLength);
}

// The texts from the description at at: true when every block fits.
bool LocateTexts(const BYTE* pRecord, size_t nSpan, size_t at, LegacyFormulaRecord& r) noexcept
{
    // The lengths are written as the walk goes, but the pointers only once every block has fitted.
    // A failed try can thus be followed by another start position on the same record, which
    // overwrites the lengths.
    size_t p = at;
    const size_t description = p;
    if (!(p = TextBlockEnd(pRecord, nSpan, p, 0, r.nDescriptionLength)))
        return false;
    const size_t source = p;
    if (!(p = TextBlockEnd(pRecord, nSpan, p, 0, r.nSourceLength)))
        return false;
    const size_t notes = p;
    if (!(p = TextBlockEnd(pRecord, nSpan, p, 0, r.nNotesLength)))
        return false;
    const size_t wizard = p;
    // The size test must come before the tag is read. The subtraction cannot wrap, since
    // TextBlockEnd returns no position beyond nSpan.
    if (nSpan - p < kWizardHeadSize || ReadI32(pRecord + p) != kWizardTag)
        return false;
    // The length stands 9 bytes into the block, behind the 4-byte tag and the 5 bytes after it.
    if (!(p = TextBlockEnd(pRecord, nSpan, p, 9, r.nWizardLength)))
        return false;
    const size_t group = p;
    bool bGroup = true;
    // Tested before the ordinary group block, because the leading 0 of the triple would also pass
    // as a group name of length 0.
    if (nSpan - p >= sizeof kNoGroupTriple && std::memcmp(pRecord + p, kNoGroupTriple, sizeof kNoGroupTriple) == 0) {
        bGroup = false;
        r.nGroupLength = 0;
    } else if (!TextBlockEnd(pRecord, nSpan, p, 0, r.nGroupLength)) {
        return false;
    }
    r.pDescription = pRecord + description;
    r.pSource = pRecord + source;
    r.pNotes = pRecord + notes;
    r.pWizard = pRecord + wizard;
    r.pGroup = bGroup ? pRecord + group : nullptr;
    return true;
}

// The text of a block, up to its first NUL.
CString BlockText(const BYTE* pBlock, int32_t nLength)
{
    if (!pBlock || nLength <= 0)
        return CString();
    // Block pointers point at the length word, so the text begins 4 bytes on. A length of 10 with
    // a NUL at index 6 gives 6 characters.
    const char* p = reinterpret_cast<const char*>(pBlock + 4);
    const void* pNul = std::memchr(p, 0, static_cast<size_t>(nLength));
    return CString(p, pNul ? static_cast<int>(static_cast<const char*>(pNul) - p) : nLength);
}

}  // namespace

CString LegacyFormulaRecord::GroupName() const { return BlockText(pGroup, nGroupLength); }

int ClassifyFormulaFile(const BYTE* pData, size_t nLength) noexcept
{
    if (!pData || nLength < 8)
        return kFormulaFileUnknown;
    // The archive word decides alone and needs only 8 bytes; the record count and the table are
    // looked at just for other files.
    if (ReadI32(pData + 4) == kArchiveVersionWord)
        return kFormulaFileArchive;
    if (nLength < 12)
        return kFormulaFileUnknown;
    const int32_t nRecords = ReadI32(pData + 8);
    if (nRecords < 1)
        return kFormulaFileUnknown;
    // Multiplied in 64 bits so that a huge count cannot wrap and seem to fit. Three records need a
    // file of at least 20 + 12 = 32 bytes.
    if (nLength < kTableOffset || static_cast<uint64_t>(nRecords) * 4 > nLength - kTableOffset)
        return kFormulaFileUnknown;
    return kFormulaFileForeign;
}

int CutForeignRecord(const BYTE* pRecord, size_t nSpan, size_t nFileLength, LegacyRecordList& list)
{
    if (!pRecord || nSpan < 8)
        return -1;
    const int32_t nKind = ReadI32(pRecord + 4);
    // Decided before the size checks that follow, so a skipped record is not reported as rejected
    // even when it is very short.
    if (nKind == kForeignTrading)
        return 0;
    // The name field and the parameter count end at byte 30; this check covers the fixed reads
    // below.
    if (nSpan <= kParamsOffset || nFileLength <= kParamsOffset)
        return -1;

    LegacyFormulaRecord r;
    r.pRecord = pRecord;
    r.nRecordSize = static_cast<UINT>(nSpan);
    r.nKind = nKind;
    const char* pName = reinterpret_cast<const char*>(pRecord + kNameOffset);
    const void* pNul = std::memchr(pName, 0, kForeignNameField);
    // A name without a NUL takes the whole field of 18 bytes.
    r.name = CString(pName, pNul ? static_cast<int>(static_cast<const char*>(pNul) - pName) : kForeignNameField);

    const int32_t nParams = ReadI32(pRecord + kParamCountOffset);
    // Checked with the full count, not the capped one, since the gap begins behind all the
    // entries. This also guarantees that gapStart is not beyond nSpan.
    if (nParams < 0 || static_cast<uint64_t>(nParams) * kForeignParamEntrySize > nSpan - kParamsOffset)
        return -1;
    r.nParams = nParams < kForeignMaxParams ? nParams : kForeignMaxParams;
    for (int i = 0; i < r.nParams; ++i)
        r.params[i] = pRecord + kParamsOffset + static_cast<size_t>(i) * kForeignParamEntrySize;

    // The gap: the first q whose block is a value block and whose block one
    // byte on is not.
    const size_t gapStart = kParamsOffset + static_cast<size_t>(nParams) * kForeignParamEntrySize;
    size_t q = gapStart;
    bool bFound = false;
    // One byte more than a block is required because the block at q + 1 is read as well. As q
    // starts within the span and moves by one, the subtraction cannot wrap.
    for (; nSpan - q >= kValueBlockSize + 1; ++q) {
        // In a run of zero bytes each block passes with a count of 0, so the first match alone
        // would stop too early. Asking that the next one fails moves q to the last match of the
        // run.
        if (IsValueBlock(pRecord + q) && !IsValueBlock(pRecord + q + 1)) {
            bFound = true;
            break;
        }
    }
    if (!bFound)
        return -1;
    // The second try begins 4 bytes earlier and so reads the last four bytes of the value block as
    // the length of the description.
    if (!LocateTexts(pRecord, nSpan, q + kValueBlockSize, r) && !LocateTexts(pRecord, nSpan, q + 28, r))
        return -1;
    list.push_back(r);
    return 1;
}

int CutForeignFile(const BYTE* pData, size_t nLength, LegacyRecordList& list, int* pRejected)
{
    if (pRejected)
        *pRejected = 0;
    const int kind = ClassifyFormulaFile(pData, nLength);
    if (kind != kFormulaFileForeign)
        return kind;
    const int32_t nRecords = ReadI32(pData + 8);
    const size_t first = kTableOffset + static_cast<size_t>(nRecords) * 4;
    for (int32_t k = 0; k < nRecords; ++k) {
        // Record 0 starts right behind the table, the others where the one before ends. With two
        // records and the entries 196 and 396, the spans are 28 to 200 and 200 to 400. The sums
        // are 64-bit so that an entry near the int32 limit does not overflow when 4 is added.
        const int64_t start = k == 0 ? static_cast<int64_t>(first)
                                     : 4 + static_cast<int64_t>(ReadI32(pData + kTableOffset + 4 * (k - 1)));
        const int64_t end = 4 + static_cast<int64_t>(ReadI32(pData + kTableOffset + 4 * k));
        // Stays -1 when the span is bad, so such a record counts as rejected. The loop goes on: a
        // bad entry touches only the two records it bounds.
        int result = -1;
        if (start >= 0 && end >= start && static_cast<uint64_t>(end) <= nLength)
            result = CutForeignRecord(pData + start, static_cast<size_t>(end - start), nLength, list);
        if (result < 0 && pRejected)
            ++*pRejected;
    }
    return kFormulaFileForeign;
}

bool ReadFormulaFileBytes(LPCSTR lpszPath, std::vector<BYTE>& rBytes)
{
    rBytes.clear();
    if (!lpszPath || !*lpszPath)
        return false;
    CFile file;
    // Read-only and shared: a read-only file, or one open elsewhere, imports.
    if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return false;
    try {
        const ULONGLONG nLength = file.GetLength();
        // Keeps the length within what the UINT of Read and the int32 offsets of the layout can
        // express.
        if (nLength > 0x7FFFFFFFu)
            return false;
        rBytes.resize(static_cast<size_t>(nLength));
        // Fewer bytes than the file's length count as a failure, so no caller sees a partly filled
        // buffer.
        if (nLength && file.Read(rBytes.data(), static_cast<UINT>(nLength)) != nLength) {
            rBytes.clear();
            return false;
        }
        file.Close();
    } catch (CException* e) {
        // A CException from any step above ends as a plain false with no bytes left behind.
        e->Delete();
        file.Abort();
        rBytes.clear();
        return false;
    }
    return true;
}

LPCSTR ForeignKindRoot(int32_t nKind, BYTE& rType) noexcept
{
    switch (nKind) {
    case kForeignCondition: rType = kTreeTypeCondition; return kRootCondition;
    case kForeignColourK: rType = kTreeTypeColourK; return kRootColourK;
    default: rType = kTreeTypeIndicator; return kRootIndicator;
    }
}

char ForeignKindKeyChar(int32_t nKind) noexcept
{
    switch (nKind) {
    case kForeignMainIndicator:
    case kForeignSubIndicator: return '1';
    case kForeignColourK: return '4';
    // Condition formulas share this character with the kinds that have no type, while
    // ForeignKindRoot shows the latter under the indicator root. The root of an item therefore
    // does not tell its key character.
    default: return '3';
    }
}

CExpValue* ImportLegacyRecord(CExprNameMap* pMap, WORD flags, const LegacyFormulaRecord& record,
                              CFormulaTreeCore* pTree)
{
    if (!pMap || record.name.IsEmpty())
        return nullptr;
    CString name = record.name;
    const char keyChar = ForeignKindKeyChar(record.nKind);
    CString key(name);
    // A record of kind 3 named MA is looked up as "1MA", so formulas of different key characters
    // may share a name.
    key.Insert(0, keyChar);
    CObject* pFound = nullptr;
    CExpValue* pReused = nullptr;
    if (pMap->Lookup(key, pFound) && pFound) {
        // Only the overwrite bit is consulted here: a clash without it, or with an object that is
        // no CExpValue, leads to a free name.
        if ((flags & kImportOverwrite) && pFound->IsKindOf(RUNTIME_CLASS(CExpValue))) {
            pReused = static_cast<CExpValue*>(pFound);
        } else {
            const CString freeName = FormatNameList(key, name, pMap);
            if (!freeName.IsEmpty())
                name = freeName;
        }
    }

    // The record is read into a formula of its own first: a record that
    // does not read leaves the map and a reused value as they were.
    auto* pFormula = new CExpression(nullptr, nullptr, nullptr);
    try {
        pFormula->SetName(name);
        if (!pFormula->ImportForeign(&record)) {
            delete pFormula;
            return nullptr;
        }
        // The entries hold maximum, minimum, value; the formula's reader
        // takes minimum and maximum in the other order.
        if (CExprNameMap* pParams = pFormula->GetParamMap()) {
            for (int i = 0; i < record.nParams; ++i) {
                const BYTE* pEntry = record.params[i];
                const char* pParamName = reinterpret_cast<const char*>(pEntry + kForeignParamNameOffset);
                const void* pEnd = std::memchr(pParamName, 0, kForeignParamEntrySize - kForeignParamNameOffset);
                // An entry whose 16-byte name is empty or has no NUL is passed over, and its
                // parameter keeps the limits that ImportForeign gave it.
                if (!pEnd || pEnd == pParamName)
                    continue;
                CString upper(pParamName, static_cast<int>(static_cast<const char*>(pEnd) - pParamName));
                upper.MakeUpper();
                CObject* pParam = nullptr;
                if (pParams->Lookup(NormaliseFormulaText(upper), pParam) && pParam &&
                    pParam->IsKindOf(RUNTIME_CLASS(CNumericValue))) {
                    auto* pNumber = static_cast<CNumericValue*>(pParam);
                    // Replaces the limits from the reader with the entry's first float as maximum
                    // and its second as minimum. The value that follows them is not touched here.
                    pNumber->SetMax(ReadF32(pEntry));
                    pNumber->SetMin(ReadF32(pEntry + 4));
                }
            }
        }
        // Of the import's flag word only the temporary bit may reach the formula; the other bits
        // steer the import itself.
        pFormula->SetFlags(pFormula->GetFlags() | (flags & kImportTemporary));
    } catch (...) {
        // Nothing else owns the formula until SetData below, so it has to be freed here before the
        // exception goes on.
        delete pFormula;
        throw;
    }

    if (pReused) {
        // The value object itself is kept, so the map entry and the tree item that point to it
        // stay valid while its formula is exchanged.
        pReused->Reset();
        pReused->SetData(pFormula);
        return pReused;  // its item shows it already
    }
    auto* pValue = new CExpValue;
    pValue->SetData(pFormula);
    // Built anew because name may have become a free one since key was made.
    CString ownKey(name);
    ownKey.Insert(0, keyChar);
    pMap->SetAt(ownKey, pValue);
    if (pTree) {
        BYTE type = 0;
        const LPCSTR rootName = ForeignKindRoot(record.nKind, type);
        const CString group = record.GroupName();
        pTree->InsertFormula(rootName, type, group.IsEmpty() ? kGroupOther : group.GetString(), pValue, nullptr, 0);
    }
    return pValue;
}

namespace {

int CountFormulaItems(const CFormulaTreeCore& tree)
{
    int n = 0;
    // Counts items, not records: two records of one name imported with the overwrite bit share a
    // value and give one item.
    for (const CFormulaTreeItem* p : tree.GetNodes())
        n += p && p->m_kind == kNodeFormula && p->GetExpression() ? 1 : 0;
    return n;
}

}  // namespace

int LoadForeignPreview(CFormulaTreeCore& tree, const BYTE* pData, size_t nLength, WORD flags, int* pFormulas)
{
    if (pFormulas)
        *pFormulas = 0;
    LegacyRecordList records;
    const int kind = CutForeignFile(pData, nLength, records);
    // An archive is reported as unknown here, because its loader needs a path and this function
    // has only bytes.
    if (kind != kFormulaFileForeign)
        return kind == kFormulaFileArchive ? kPreviewUnknown : kind;
    for (const LegacyFormulaRecord& record : records)
        ImportLegacyRecord(tree.m_ownMap, flags, record, &tree);
    if (pFormulas)
        *pFormulas = CountFormulaItems(tree);
    return kPreviewForeign;
}

int LoadFormulaFilePreview(CFormulaTreeCore& tree, LPCSTR lpszPath, WORD flags, int* pFormulas)
{
    if (pFormulas)
        *pFormulas = 0;
    std::vector<BYTE> bytes;
    if (!ReadFormulaFileBytes(lpszPath, bytes) || bytes.empty())
        return kPreviewUnreadable;
    switch (ClassifyFormulaFile(bytes.data(), bytes.size())) {
    case kFormulaFileArchive: {
        // The loader has its own flag values, so the temporary bit is translated; no other import
        // bit is passed to it.
        const DWORD loadFlags = (flags & kImportTemporary) ? kLoadTemporary : 0;
        if (!tree.LoadSaveGroupFile(TRUE, lpszPath, loadFlags))
            return kPreviewArchiveDamaged;
        if (pFormulas)
            *pFormulas = CountFormulaItems(tree);
        return kPreviewArchive;
    }
    case kFormulaFileForeign:
        return LoadForeignPreview(tree, bytes.data(), bytes.size(), flags, pFormulas);
    default:
        return kPreviewUnknown;
    }
}

CMemImportPreview::CMemImportPreview() : CFormulaTreeCore("", &m_items)
{
    m_mode = kTreeModeCheck;
    m_ownMap = new CExprNameMap;
}

CMemImportPreview::~CMemImportPreview()
{
    // Must run here, while m_items still exists: members are destroyed before the base class
    // destructor runs. The map goes last because the nodes refer to its values.
    FreeNodes();
    m_ownMap = CExprNameMap::RemoveAll(m_ownMap, TRUE);
}

int CMemImportPreview::CountFormulas(bool bChecked) const
{
    int n = 0;
    for (const CFormulaTreeItem* p : GetNodes())
        n += p->m_kind == kNodeFormula && p->GetExpression() && (!bChecked || GetCheckState(p->m_item) == kCheckOn);
    return n;
}

namespace {

// The manager as the import hands formulas to it: an overwrite of a
// protected host formula first asks for its password.
class CPasswordCheckedManager : public CFormulaManagerBase {
public:
    CPasswordCheckedManager(CFormulaManagerBase& manager, PFN_FORMULA_PASSWORD_PROMPT pfnPrompt)
        : m_manager(manager), m_pfnPrompt(pfnPrompt)
    {
    }
    int GetPageCount() const override { return m_manager.GetPageCount(); }
    CFormulaTreeCore* GetPageAt(int nIndex) const override { return m_manager.GetPageAt(nIndex); }
    void AddNodeFormula(const FormulaTreeRecord* pRecord, DWORD flags) override
    {
        if ((flags & kAddNodeOverwrite) && pRecord && pRecord->m_pValue) {
            if (const CExpression* pFormula = pRecord->m_pValue->GetFormula()) {
                CExprNameMap* pMap = GetHostExprMap();
                CObject* pFound = nullptr;
                // The clash is looked for in the host's map by the key of the incoming formula,
                // not in the pages of the wrapped manager.
                CExpression* pHost = pMap && pMap->Lookup(pFormula->GetKey(), pFound) && pFound
                                         ? static_cast<CValue*>(pFound)->GetFormula()
                                         : nullptr;
                if (pHost && !pHost->GetPassword().IsEmpty() && !Ask(pHost))
                    flags &= ~static_cast<DWORD>(kAddNodeOverwrite);
            }
        }
        m_manager.AddNodeFormula(pRecord, flags);
    }

private:
    bool Ask(CExpression* pHost) const
    {
        // Without a prompt the answer is no, and an exception from the prompt counts the same, so
        // a protected formula is replaced only on a clear yes.
        if (!m_pfnPrompt)
            return false;
        try {
            return m_pfnPrompt("请输入公式密码", pHost);
        } catch (...) {
            return false;
        }
    }
    CFormulaManagerBase& m_manager;
    PFN_FORMULA_PASSWORD_PROMPT m_pfnPrompt;
};

}  // namespace

void CommitImport(CFormulaTreeCore& preview, CFormulaManagerBase& manager, WORD flags,
                  PFN_FORMULA_PASSWORD_PROMPT pfnPrompt)
{
    // Holds a reference to the manager and lives only for the transfer below.
    CPasswordCheckedManager checked(manager, pfnPrompt);
    preview.TransferToManager(&checked, flags);
}
