/*
 * Feeds one byte string to the import twice and compares the outcomes. The bytes are first cut in
 * memory, and the cut records are checked against the buffer before they are imported into a
 * preview. The same bytes then go to a scratch file, which the preview loader reads; a foreign
 * file may not show more formulas there than the first import took. A preview that loaded with
 * items is stored and loaded once more. The first broken rule ends the check with its text, which
 * the libFuzzer entry turns into a trap.
 */
#include "tests/manager/FormulaFileFuzz.h"

#include <cstdio>
#include <vector>

#include "formula/ExprNameMap.h"
#include "manager/FormulaImport.h"
#include "manager/FormulaTreeCore.h"

namespace fuzz {

namespace {


// The offset of p is checked first, so the subtraction in the last line cannot wrap, and n is
// compared with the rest instead of being added to p. With nSize 10 and p at offset 8, n = 2
// passes and n = 3 fails.
bool Inside(const BYTE* pBegin, size_t nSize, const BYTE* p, size_t n)
{
    if (p < pBegin || static_cast<size_t>(p - pBegin) > nSize)
        return false;
    return n <= nSize - static_cast<size_t>(p - pBegin);
}

std::string CheckRecord(const LegacyFormulaRecord& r, const BYTE* pData, size_t nLength)
{
    // The record's own span is proven first, because the later checks measure against the record
    // and not the file.
    if (!Inside(pData, nLength, r.pRecord, r.nRecordSize))
        return "a record outside the file";
    const BYTE* pBegin = r.pRecord;
    const size_t nSpan = r.nRecordSize;
    // Must come before the loop, which uses the count to index params.
    if (r.nParams < 0 || r.nParams > kForeignMaxParams)
        return "a parameter count outside 0 to 4";
    for (int i = 0; i < r.nParams; ++i)
        if (!Inside(pBegin, nSpan, r.params[i], kForeignParamEntrySize))
            return "a parameter entry outside its record";
    struct Block {
        const BYTE* p;
        size_t head;
        int32_t length;
    };
    // A block takes head plus length bytes from p: with a length of 10 the source needs 14 bytes
    // and the wizard block 23.
    const Block blocks[] = {{r.pDescription, 4, r.nDescriptionLength}, {r.pSource, 4, r.nSourceLength},
                            {r.pNotes, 4, r.nNotesLength}, {r.pWizard, 13, r.nWizardLength},
                            {r.pGroup, 4, r.nGroupLength}};
    for (const Block& b : blocks) {
        if (!b.p)
            continue;
        // The sign is tested before the cast: with head 4, a length of -4 would wrap the sum to 0
        // and pass.
        if (b.length < 0 || !Inside(pBegin, nSpan, b.p, b.head + static_cast<size_t>(b.length)))
            return "a text block outside its record";
    }
    // The group is not in this list, so a record may lack it.
    if (!r.pDescription || !r.pSource || !r.pNotes || !r.pWizard)
        return "a cut record without one of its texts";
    if (r.name.GetLength() > kForeignNameField)
        return "a name longer than its field";
    return std::string();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a failed write, and its own
    // failure counts too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string CheckFormulaFileBytes(const std::string& bytes, const std::string& scratch)
{
    // An exact copy: a read past its end is the sanitizer's.
    std::vector<BYTE> data(bytes.begin(), bytes.end());
    const BYTE* pData = data.empty() ? nullptr : data.data();
    LegacyRecordList records;
    const int kind = CutForeignFile(pData, data.size(), records);
    if (kind != ClassifyFormulaFile(pData, data.size()))
        return "the cut and the classification differ";
    if (kind != kFormulaFileForeign && !records.empty())
        return "records cut from a file that is not foreign";
    for (const LegacyFormulaRecord& r : records) {
        const std::string fault = CheckRecord(r, pData, data.size());
        if (!fault.empty())
            return fault;
    }
    int imported = 0;
    {
        CMemImportPreview tree;
        for (const LegacyFormulaRecord& r : records)
            imported += ImportLegacyRecord(tree.m_ownMap, 0, r, &tree) ? 1 : 0;
        if (tree.CountFormulas() > imported)
            return "more formulas in the preview than records imported";
    }

    const std::string path = scratch + "fuzz.exp";
    const std::string stored = scratch + "fuzz-stored.exp";
    if (!WriteFile(path, bytes))
        return "the scratch file cannot be written";
    CMemImportPreview tree;
    // Starts at -1 so that a loader which leaves the count unset fails the comparison below.
    int formulas = -1;
    const int result = LoadFormulaFilePreview(tree, path.c_str(), 0, &formulas);
    if (formulas != tree.CountFormulas())
        return "the formula count differs from the preview";
    if (result == kPreviewForeign && formulas > imported)
        return "the file's preview differs from the buffer's";
    if ((result == kPreviewForeign || result == kPreviewArchive) && tree.GetStore()->GetCount() > 0) {
        // The marks are set before storing, since the number of checked formulas is the limit for
        // the reload.
        tree.SetCheckRecursive(nullptr, kCheckOn);
        if (!tree.LoadSaveGroupFile(FALSE, stored.c_str(), 0))
            return "a loaded preview does not store";
        CMemImportPreview again;
        int reloaded = -1;
        if (LoadFormulaFilePreview(again, stored.c_str(), 0, &reloaded) != kPreviewArchive)
            return "a stored preview does not load as an archive";
        // Protected formulas stay unchecked without their password; two
        // items of one value (a key twice in the file) may become one.
        if (reloaded > tree.CountFormulas(true))
            return "a stored preview loads with more formulas than were checked";
    }
    std::remove(path.c_str());
    std::remove(stored.c_str());
    return std::string();
}

}  // namespace fuzz

#ifdef FM_LIBFUZZER
#include <unistd.h>

#include "shell/HostHandshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once, at the first input, and sets up the shared maps that the group-file loader needs.
    static bool s_init = [] {
        SetBuiltinRegistration([](CExprNameMap*) {});
        AttachHost(nullptr);
        return true;
    }();
    (void)s_init;
    // Files of this process only, so that parallel fuzzing jobs do not meet.
    static const std::string s_scratch = "/tmp/fm-file-fuzz-" + std::to_string(getpid()) + "-";
    const std::string fault =
        fuzz::CheckFormulaFileBytes(std::string(reinterpret_cast<const char*>(data), size), s_scratch);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
#endif
