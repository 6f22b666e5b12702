/*
 * Loads a named stock list from disk and either tests one stock for membership or copies the
 * entries into the caller's lists. The name is trimmed and checked before it becomes part of a
 * path; the file is then read whole, recognised by its leading mark and turned into StockCode
 * entries, whichever of the two formats it has. Loading an old-format file can also rewrite it on
 * disk, once FindStock has supplied the market of each entry. A file that cannot be loaded and a
 * caught exception both end as a result of 0.
 */
#include "builtins/BlockFile.h"

#include <cstring>
#include <new>
#include <vector>

#include "framework/core/Cp936.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"

namespace {

constexpr int kOldEntrySize = 12;
// No block holds this many stocks; a longer file is not a block file.
constexpr ULONGLONG kMaxBlockFileBytes = 64u << 20;

struct BlockEntries {
    std::vector<StockCode> codes;
    bool oldFormat = false;  // market words of unknown entries are 0
};

bool ReadWholeFile(const CString& path, std::vector<BYTE>& bytes)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return false;
    const ULONGLONG nLength = file.GetLength();
    // The upper limit also keeps the length within a UINT for the read below.
    if (nLength < 1 || nLength > kMaxBlockFileBytes)
        return false;
    bytes.assign(static_cast<size_t>(nLength), 0);
    const UINT nRead = file.Read(bytes.data(), static_cast<UINT>(nLength));
    file.Close();
    // A short read fails the load: the rest of the buffer is still zero and would otherwise pass
    // for entries.
    return nRead == nLength;
}

// The older format in the current one, written to a temporary file that
// takes the block file's place only once it is complete.
void WriteConverted(const CString& path, const std::vector<StockCode>& codes)
{
    const CString temp = path + ".tmp";
    try {
        CFile out(temp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
        const int32_t mark = kBlockFileMark;
        out.Write(&mark, sizeof mark);
        if (!codes.empty())
            out.Write(codes.data(), static_cast<UINT>(codes.size() * sizeof(StockCode)));
        out.Close();
        CFile::Replace(temp, path);
    } catch (CException* e) {
        // Unwinding has already destroyed out when this handler runs. The failure is not reported,
        // because the caller has its entries in memory and the block file is not touched before
        // Replace.
        e->Delete();
        try {
            CFile::Remove(temp);
        } catch (CException* e2) {
            e2->Delete();
        }
    }
}

bool LoadBlock(const CString& path, BlockEntries& block)
{
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    const size_t n = bytes.size();
    int32_t mark = 0;
    if (n >= sizeof mark)
        std::memcpy(&mark, bytes.data(), sizeof mark);
    if (n >= sizeof mark && mark == kBlockFileMark) {
        // The division drops a partial entry: 30 bytes leave 26 after the mark, which makes 3
        // entries and 2 unused bytes.
        block.codes.resize((n - 4) / sizeof(StockCode));
        if (!block.codes.empty())
            std::memcpy(block.codes.data(), bytes.data() + 4, block.codes.size() * sizeof(StockCode));
        return true;
    }
    int16_t oldMark = 0;
    if (n < sizeof oldMark)
        return false;
    std::memcpy(&oldMark, bytes.data(), sizeof oldMark);
    if (oldMark != kOldBlockFileMark)
        return false;

    block.oldFormat = true;
    // With 28 bytes this gives (28 - 4) / 12 = 2 entries, whose codes are read at offsets 6 and
    // 18. A file of 2 or 3 bytes counts as an empty list.
    const size_t count = n >= 4 ? (n - 4) / kOldEntrySize : 0;
    block.codes.resize(count);
    bool allKnown = true;
    for (size_t k = 0; k < count; ++k) {
        StockCode& entry = block.codes[k];
        entry.market = 0;
        std::memcpy(entry.code, bytes.data() + 6 + k * kOldEntrySize, sizeof entry.code);
        // Market word 0 matches any market in the lookup.
        if (const CStockInfo* pStock = FindStock(&entry, FALSE))
            entry.market = pStock->key.market;
        else
            allKnown = false;
    }
    // An entry whose market is not known would be written as another
    // stock: the file then stays as it is.
    if (allKnown)
        WriteConverted(path, block.codes);
    return true;
}

bool SameEntry(const StockCode& entry, const StockCode& key, bool anyMarketWhenZero) noexcept
{
    // The zero wildcard works on the entry's side only: a key with market word 0 does not match an
    // entry that has a market.
    if (std::memcmp(entry.code, key.code, sizeof entry.code) != 0)
        return false;
    return entry.market == key.market || (anyMarketWhenZero && entry.market == 0);
}

}  // namespace

bool IsSafeBlockName(const char* pszName) noexcept
{
    if (!pszName || !*pszName || *pszName == '.')
        return false;
    const char* end = pszName + std::strlen(pszName);
    for (const char* p = pszName; p < end; p = NextChar936(p, end)) {
        if (CharLength936(p, end) == 2)
            continue;
        const unsigned char c = static_cast<unsigned char>(*p);
        // c cannot be 0 here, as p stays before the end; strchr would otherwise report a match on
        // its own terminator.
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c))
            return false;
        // A single dot inside the name passes: "a.b" is accepted, "a..b" is not.
        if (c == '.' && p + 1 < end && p[1] == '.')
            return false;
    }
    return true;
}

int ReadBlockFile(CPtrArray* pRecords, const char* pszBlockName, BOOL bTest, const StockCode* pKey,
                  CStringArray* pNames, CStringArray* pCodes)
{
    if (!pszBlockName)
        return 0;
    try {
        CString name(pszBlockName);
        name.Trim();
        if (!IsSafeBlockName(name))
            return 0;
        BlockEntries block;
        if (!LoadBlock(GetDataPath(kDataBlock, 0) + name + ".blk", block))
            return 0;

        if (bTest) {
            if (!pKey)
                return 0;
            for (const StockCode& entry : block.codes)
                if (SameEntry(entry, *pKey, block.oldFormat))
                    return 1;
            return 0;
        }
        for (const StockCode& entry : block.codes) {
            if (CStockInfo* pStock = FindStock(&entry, FALSE)) {
                if (pRecords)
                    pRecords->Add(pStock);
                if (pNames)
                    pNames->Add(pStock->GetName());
                if (pCodes)
                    pCodes->Add(pStock->GetCode());
            } else if (pCodes) {
                pCodes->Add(CString(StockCodeText(&entry)));
            }
        }
        // Unresolved and repeated entries count too, so the result can exceed the number of stocks
        // added to pRecords.
        return static_cast<int>(block.codes.size());
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
