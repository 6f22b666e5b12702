// The group files of the formula trees: the store walks, the loader and the
// hand-over of a tree's items to the manager.
#include <atomic>
#include <vector>

#include "formula/Expression.h"
#include "formula/FormulaFile.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTreeCore.h"
#include "shell/base/DataPath.h"

namespace {

// The smallest record: tag, type, empty text, level and two images.
constexpr ULONGLONG kMinRecordBytes = 1 + 1 + 1 + 1 + 4 + 4;
// The host hears of every common indicator a load brings in ('+').
constexpr int kLoadNotifyCode = '+';

// Called while another exception is being handled. It is noexcept, so an error let out here would
// end the program; a file that cannot be removed is left behind instead.
void DeleteQuietly(const CString& path) noexcept
{
    try {
        CFile::Remove(path);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

// A name for the temporary file beside the target: in the target's folder,
// so that the finished file moves over the target in one step, and never in
// the system's temporary folder, where formulas and passwords would stay.
CString TemporaryNameBeside(const CString& target)
{
    // Atomic, so two threads never draw the same number at the same time. The counter's address
    // goes into the name as well, which helps to tell apart two modules in one process.
    static std::atomic<unsigned> s_counter{0};
    // Index of the last separator, or -1. For "C:\Setting\a.exp" it is 10 and Left(11) gives
    // "C:\Setting\"; without a separator Left(0) is empty and the name is relative, like the
    // target. Double-byte characters are skipped whole because a trail byte can have the value of
    // a backslash.
    int cut = -1;
    for (int i = 0; i < target.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(target[i]);
        if (c > 0x7F) {
            ++i;  // a trail byte is never a separator
            continue;
        }
        if (c == '\\' || c == '/')
            cut = i;
    }
    const CString folder = target.Left(cut + 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        CString name;
        name.Format("%szrExp%u_%u.tmp", folder.GetString(),
                    static_cast<unsigned>(reinterpret_cast<UINT_PTR>(&s_counter) >> 4), s_counter++);
        if (!PathExists(name))
            return name;
    }
    // After 1000 names that exist already the save fails rather than overwrite one of them.
    AfxThrowFileException(CFileException::genericException, -1, target);
}

// The target's bytes as "<target>.bad" (an earlier one is replaced).
void KeepBadCopy(const CString& target)
{
    CFile in(target, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    const ULONGLONG nLength = in.GetLength();
    std::vector<BYTE> bytes(static_cast<size_t>(nLength));
    // A short read throws, so a cut-off copy never takes the place of an earlier ".bad" file.
    if (nLength && in.Read(bytes.data(), static_cast<UINT>(nLength)) != nLength)
        AfxThrowFileException(CFileException::endOfFile, -1, target);
    in.Close();
    const CString bad = target + ".bad";
    const CString temp = TemporaryNameBeside(bad);
    try {
        CFile out(temp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
        if (!bytes.empty())
            out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        out.Flush();
        out.Close();
        // The earlier ".bad" file stays until the new copy is complete. An error before that is
        // thrown on, which stops StoreGroupFile before it replaces the target.
        CFile::Replace(temp, bad);
    } catch (...) {
        DeleteQuietly(temp);
        throw;
    }
}

// For a load that fails: the values read so far are in no tree yet, so nobody else would delete
// them. Must not be called once records have been handed to InsertRecord.
void DeleteRecordValues(std::vector<FormulaTreeRecord>& records) noexcept
{
    for (FormulaTreeRecord& r : records) {
        delete r.m_pValue;
        r.m_pValue = nullptr;
    }
}

}  // namespace

CString CFormulaTreeCore::GetGroupFilePath() const { return GetDataPath(kDataSetting) + m_fileName + ".exp"; }

int CFormulaTreeCore::SaveGroupFile() { return LoadSaveGroupFile(FALSE, "", 0); }

// The one gate for loading and saving: it returns 1 for success and 0 for each failure.
// StoreGroupFile and LoadGroupFile clean up and throw on; the exceptions end here and do not reach
// the caller. A null or empty path means the tree's own group file.
int CFormulaTreeCore::LoadSaveGroupFile(BOOL bLoad, LPCSTR path, DWORD flags)
{
    if (!m_pStore)
        return 0;
    try {
        const CString target = (path && *path) ? CString(path) : GetGroupFilePath();
        return bLoad ? LoadGroupFile(target, flags) : StoreGroupFile(target);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

int CFormulaTreeCore::StoreGroupFile(const CString& target)
{
    // An empty tree is not written, so a file already at the target keeps its contents.
    if (m_mode == kTreeModeHost || m_pStore->GetCount() == 0)
        return 0;
    const CString temp = TemporaryNameBeside(target);
    CFile file;
    try {
        if (!file.Open(temp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary))
            return 0;
        int count = 0;
        {
            CArchive ar(&file, CArchive::store, 4096);
            CFormulaFileHeader header;
            // The number of records is known only after the walk, so 0 holds the place until the
            // count is written over it below.
            header.m_nReserved = 0;
            header.m_nVersion = kFormulaFileVersion;
            header.m_strLabel = m_name;
            header.Serialize(ar);
            SerializeRoots(ar, count);
            // The archive buffers its output, so it has to be closed before the file is used
            // directly; otherwise the seek and the count would mix with bytes still waiting.
            ar.Close();
        }
        // The count goes over the first four bytes, so the header has to begin with m_nReserved.
        // LoadGroupFile reads exactly that many records; left at 0, the file would load as empty.
        file.SeekToBegin();
        const int32_t nCount = count;
        file.Write(&nCount, sizeof nCount);
        file.Flush();
        file.Close();
        // Only a save over the very path noted in m_badFile keeps a copy of the old bytes. The
        // note is cleared after the replacement, not before, so a failed save still keeps the copy
        // next time, and a later save does not put a good file over the ".bad" one.
        const bool bOverBad = !m_badFile.IsEmpty() && m_badFile == target;
        if (bOverBad && PathExists(target))
            KeepBadCopy(target);
        CFile::Replace(temp, target);
        if (bOverBad)
            m_badFile.Empty();
        return 1;
    } catch (...) {
        // The temporary file is open for exclusive use, so it has to be let go before it can be
        // deleted. The target has not been replaced at this point.
        file.Abort();
        DeleteQuietly(temp);
        throw;
    }
}

// Works in two phases: first the whole file is read into records, then the records are placed in
// the tree. An error while reading therefore leaves the tree as it was.
int CFormulaTreeCore::LoadGroupFile(const CString& path, DWORD flags)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return 0;
    std::vector<FormulaTreeRecord> records;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        CFormulaFileHeader header;
        header.Serialize(ar);
        if (!header.IsValid() || header.m_nReserved < 0)
            return 0;
        // The count is checked against the file before memory is reserved for it: a record takes
        // at least 12 bytes, so a count of 1000 asks for 12000. The cast comes before the product,
        // which could overflow 32 bits.
        ar.EnsureAvailable(static_cast<ULONGLONG>(header.m_nReserved) * kMinRecordBytes);
        records.reserve(static_cast<size_t>(header.m_nReserved));
        for (int32_t i = 0; i < header.m_nReserved; ++i) {
            FormulaTreeRecord record;
            record.Serialize(ar);
            records.push_back(record);
            if ((flags & kLoadTemporary) && record.m_pValue)
                if (CExpression* pFormula = record.m_pValue->GetFormula())
                    pFormula->SetFlags(pFormula->GetFlags() | kFormulaTemporary);
        }
        ar.Close();
        file.Close();
    } catch (...) {
        // Nothing of a file that does not read whole is placed.
        DeleteRecordValues(records);
        file.Abort();
        throw;
    }

    // The file holds a flat list; the levels alone rebuild the tree. Root R, formula f, group G,
    // formula g give f and G below R, and g below G. A group goes below the latest root, not below
    // the group before it.
    HTREEITEM hRoot = nullptr;
    HTREEITEM hParent = nullptr;
    for (FormulaTreeRecord& record : records) {
        HTREEITEM h = nullptr;
        if (record.m_level == kLevelRoot) {
            // A root is the parent of what follows too: a formula after the
            // recycle bin's root never lands in the group before it.
            h = InsertRecord(nullptr, record, 0x10000);
            hRoot = hParent = h;
        } else if (record.m_level == kLevelGroup) {
            h = InsertRecord(hRoot, record, 0);
            hParent = h;
        } else {
            h = InsertRecord(hParent, record, 0);
        }
        // Told with the value the map keeps (a loaded duplicate is gone).
        const CFormulaTreeItem* pNode = GetNode(h);
        const CExpression* pFormula = pNode && pNode->m_kind == kNodeFormula ? pNode->GetExpression() : nullptr;
        if (pFormula && (pFormula->GetFlags() & kFormulaCommon) && m_mode != kTreeModeCheck)
            NotifyHostLoadedFormula(pNode->GetValue(), kLoadNotifyCode);
    }
    // Also the result for a valid file with no records.
    return 1;
}

// Records are to be written only through here: the count has to equal the number of records in the
// file, because it becomes the header's count.
void CFormulaTreeCore::WriteRecord(CArchive& ar, FormulaTreeRecord& record, int& rCount)
{
    record.Serialize(ar);
    ++rCount;
}

void CFormulaTreeCore::SerializeRoots(CArchive& ar, int& rCount)
{
    for (HTREEITEM hRoot = m_pStore->GetRoot(); hRoot; hRoot = m_pStore->GetNext(hRoot)) {
        FormulaTreeRecord record;
        record.m_text = m_pStore->GetText(hRoot);
        record.m_level = kLevelRoot;
        if (m_pStore->HasImageList())
            m_pStore->GetImages(hRoot, record.m_image, record.m_selectedImage);
        // The type comes from the root's text and is handed down through the child records, so
        // items take the type of the root they lie under now.
        record.m_type = GetGroupType(record.m_text);
        // In check mode a root is left out only when its own box is off and nothing checked is
        // found for it. Its children are walked even then, each with its own test.
        const bool bSkip = m_mode == kTreeModeCheck && GetCheckState(hRoot) == kCheckOff && !HasCheckedItem(hRoot);
        if (!bSkip)
            WriteRecord(ar, record, rCount);
        SerializeChildren(ar, hRoot, record, rCount);
    }
}

void CFormulaTreeCore::SerializeChildren(CArchive& ar, HTREEITEM hItem, FormulaTreeRecord& record, int& rCount)
{
    // These are the images of hItem; they go into the records of its direct children.
    int nImage = 0, nSelected = 0;
    if (m_pStore->HasImageList())
        m_pStore->GetImages(hItem, nImage, nSelected);
    // Formulas before groups: a reader puts a formula below the last group
    // it read, so a formula written after a group would move into it.
    for (int pass = 0; pass < 2; ++pass) {
        for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c)) {
            const CFormulaTreeItem* pNode = GetNode(c);
            CExpression* pFormula = pNode && pNode->m_kind == kNodeFormula ? pNode->GetExpression() : nullptr;
            // Pass 0 takes the formulas and pass 1 the rest: children G1, f, G2 are written as f,
            // G1, G2.
            if ((pFormula != nullptr) != (pass == 0))
                continue;
            FormulaTreeRecord child;
            child.m_type = record.m_type;
            child.m_image = nImage;
            child.m_selectedImage = nSelected;
            bool bWrite = true;
            if (pFormula) {
                child.m_pValue = pNode->GetValue();
                child.m_level = kLevelFormula;
                child.m_text = pFormula->GetName();
                // The formula takes its root's type: 16 in the recycle bin,
                // the page's type after a move between pages.
                if (record.m_type)
                    pFormula->SetType(record.m_type);
                // A formula needs its own box on, while a group is written as soon as
                // HasCheckedItem finds something for it. SetType has run by then, so a formula
                // that is not written gets the root's type too.
                if (m_mode == kTreeModeCheck)
                    bWrite = GetCheckState(c) == kCheckOn;
            } else {
                child.m_level = kLevelGroup;
                child.m_text = m_pStore->GetText(c);
                if (m_mode == kTreeModeCheck)
                    bWrite = HasCheckedItem(c);
            }
            if (bWrite)
                WriteRecord(ar, child, rCount);
            SerializeChildren(ar, c, child, rCount);
        }
    }
}

// Hands the items to the manager, parents before their children. Unlike a save, it leaves out the
// recycle bin with all that lies below it.
void CFormulaTreeCore::TransferToManager(CFormulaManagerBase* pManager, DWORD flags)
{
    if (!pManager || !m_pStore)
        return;
    // Bit 0x10 of the flags switches the check filter off, so a tree in check mode then hands over
    // unchecked items too.
    const bool bChecked = m_mode == kTreeModeCheck && !(flags & 0x10);
    for (HTREEITEM hRoot = m_pStore->GetRoot(); hRoot; hRoot = m_pStore->GetNext(hRoot)) {
        FormulaTreeRecord record;
        record.m_text = m_pStore->GetText(hRoot);
        if (GetGroupType(record.m_text) == kTreeTypeRecycle)
            continue;
        record.m_level = kLevelRoot;
        m_pStore->GetImages(hRoot, record.m_image, record.m_selectedImage);
        record.m_type = GetGroupType(record.m_text);
        // The record is a local of this loop, so the manager must not keep its address after the
        // call.
        if (!bChecked || HasCheckedItem(hRoot))
            pManager->AddNodeFormula(&record, flags);
        TransferChildrenToManager(pManager, flags, hRoot, record);
    }
}

void CFormulaTreeCore::TransferChildrenToManager(CFormulaManagerBase* pManager, DWORD flags, HTREEITEM hItem,
                                                 FormulaTreeRecord& record)
{
    const bool bChecked = m_mode == kTreeModeCheck && !(flags & 0x10);
    int nImage = 0, nSelected = 0;
    m_pStore->GetImages(hItem, nImage, nSelected);
    // One pass in the tree's own order, without the formulas-first rule that the file needs.
    for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c)) {
        const CFormulaTreeItem* pNode = GetNode(c);
        CExpression* pFormula = pNode && pNode->m_kind == kNodeFormula ? pNode->GetExpression() : nullptr;
        FormulaTreeRecord child;
        child.m_type = record.m_type;
        child.m_image = nImage;
        child.m_selectedImage = nSelected;
        if (pFormula) {
            child.m_pValue = pNode->GetValue();
            child.m_level = kLevelFormula;
            // A formula's record carries the text of the item above it here, where
            // SerializeChildren stores the formula's own name.
            child.m_text = m_pStore->GetText(hItem);
            if (record.m_type)
                pFormula->SetType(record.m_type);
        } else {
            child.m_level = kLevelGroup;
            child.m_text = m_pStore->GetText(c);
        }
        if (!bChecked || HasCheckedItem(c))
            pManager->AddNodeFormula(&child, flags);
        TransferChildrenToManager(pManager, flags, c, child);
    }
}
