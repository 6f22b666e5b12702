/*
 * Builds a table that sets the A, B and H shares of a company side by side. Stock triples come
 * from a profile file and columns from a binary archive; both loaders finish by calling MakeRows,
 * which recreates the rows and fills them column by column through LinkCellText. A row refers to
 * its triple by index, and its cells run parallel to the column list, so every column change must
 * touch both. Command edits the columns, while ClickSort sets the sort state that CompareRows
 * reads.
 */
#include "screening/LinkageData.h"

#include <cstring>

#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "screening/ScreeningFile.h"
#include "shell/base/DataPath.h"
#include "shell/base/Profile.h"

const char* const kLinkageStockFile = "UniteAnalyseStock.ini";
const char* const kLinkageColumnFile = "UniteAnalyseColName.def";

namespace {

constexpr const char* kUnit = "LinkageData.cpp";
constexpr int kColumnReadLine = 1;
constexpr int kColumnWriteLine = 2;
// The smallest column record: the id and an empty caption's length byte.
constexpr ULONGLONG kSmallestColumn = 3;

// The record fields are fixed-width and need not end in a zero: a six-digit code fills all its
// bytes. The scan therefore stops at the field size as well.
CString FixedText(const char* p, int nSize)
{
    int n = 0;
    while (n < nSize && p[n] != '\0')
        ++n;
    return CString(p, n);
}

}  // namespace

// Both texts are taken by value, so trimming leaves the caller's strings alone. On false the key
// has not been written.
bool LinkagePairKey(CString type, CString code, StockCode& key)
{
    type.TrimLeft();
    code.TrimLeft();
    if (type.IsEmpty() || code.IsEmpty())
        return false;
    std::memset(&key, 0, sizeof key);
    key.market = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(type.GetAt(0))));
    // A longer code is cut to its first six characters; a shorter one leaves the zeros from memset
    // behind it.
    const int n = code.GetLength() < 6 ? code.GetLength() : 6;
    std::memcpy(key.code, code.GetString(), static_cast<size_t>(n));
    return true;
}

// The range tests rely on the kLinkFirst constants rising in the order A, B, H, Other. The last
// group also answers 'A', because its columns belong to the A share.
char LinkShareOfColumn(int nId) noexcept
{
    if (nId >= kLinkFirstA && nId < kLinkFirstB)
        return 'A';
    if (nId >= kLinkFirstB && nId < kLinkFirstH)
        return 'B';
    if (nId >= kLinkFirstH && nId < kLinkFirstOther)
        return 'H';
    if (nId >= kLinkFirstOther && nId <= kLinkLastColumn)
        return 'A';
    return 0;
}

CString LinkCellText(int nId, const StockTriple& triple)
{
    const CStockInfo* pShare = nullptr;
    int nFirst = 0;
    switch (LinkShareOfColumn(nId)) {
    case 'A':
        pShare = triple.a;
        nFirst = kLinkFirstA;
        break;
    case 'B':
        pShare = triple.b;
        nFirst = kLinkFirstB;
        break;
    case 'H':
        pShare = triple.h;
        nFirst = kLinkFirstH;
        break;
    default:
        return CString();
    }
    if (!pShare)
        return CString();
    // Within a share's group the first id is the code and the next one the name; the remaining ids
    // have no text here and end in the empty string below.
    if (nId == nFirst)
        return FixedText(pShare->key.code, 6);
    if (nId == nFirst + 1)
        return FixedText(pShare->name, 16);
    return CString();
}

// The A share leads when there is one, followed by H and then B, so a full triple gives A, H, B.
// Without an A share the order is B, H. Shares that are absent leave no null entry.
std::vector<const CStockInfo*> LinkHandOverOrder(const StockTriple& triple)
{
    std::vector<const CStockInfo*> order;
    if (triple.a) {
        order.push_back(triple.a);
        if (triple.h)
            order.push_back(triple.h);
        if (triple.b)
            order.push_back(triple.b);
    } else if (triple.b) {
        order.push_back(triple.b);
        if (triple.h)
            order.push_back(triple.h);
    } else if (triple.h) {
        order.push_back(triple.h);
    }
    return order;
}

// --- the table --------------------------------------------------------------------------

LinkFileResult CLinkageTable::LoadStocks(const CString& path, const StockLookup& lookup)
{
    m_triples.clear();
    if (!PathExists(path))
        return LinkFileResult::kMissing;
    static const char* const kKeys[3][2] = {{"A-Type", "A-Code"}, {"B-Type", "B-Code"}, {"H-Type", "H-Code"}};
    // Sections are numbered from 0 without gaps, since the first one lacking a usable pair ends
    // the loop: with sections 0, 1 and 3 only two triples are loaded.
    for (int n = 0;; ++n) {
        CString section;
        section.Format("%d", n);
        StockTriple triple;
        // Pointers to the three members let one loop fill them; the order must match that of
        // kKeys.
        const CStockInfo** shares[3] = {&triple.a, &triple.b, &triple.h};
        bool bAny = false;
        for (int i = 0; i < 3; ++i) {
            const CString type = ReadIniStringEx(section, kKeys[i][0], "", path);
            const CString code = ReadIniStringEx(section, kKeys[i][1], "", path);
            StockCode key;
            if (!LinkagePairKey(type, code, key))
                continue;
            // Set before the lookup, so a section whose stocks are unknown still becomes a row and
            // does not end the reading early.
            bAny = true;
            *shares[i] = lookup ? lookup(key) : nullptr;
        }
        if (!bAny)
            break;
        m_triples.push_back(triple);
    }
    MakeRows();
    return LinkFileResult::kRead;
}

void CLinkageTable::LoadColumns(const CString& path)
{
    m_columns.clear();
    // The length is fetched beforehand because it is needed to judge the column count stored in
    // the file.
    ULONGLONG nLength = 0;
    try {
        CFile file;
        if (file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
            nLength = file.GetLength();
    } catch (CException* e) {
        e->Delete();
    }
    // Columns are collected apart and adopted only when the whole file was read, so a damaged file
    // leaves the table without columns instead of with some of them.
    std::vector<LinkColumn> read;
    const ReadResult result = ReadThroughArchive(
        path,
        [&](CArchive& ar) {
            int32_t nCount = 0;
            ar >> nCount;
            // A corrupt count is rejected before the loop starts: a file of 34 bytes has 30 after
            // the count and can hold at most 30 / 3 = 10 columns.
            if (nCount < 0 || static_cast<ULONGLONG>(nCount) > (nLength - 4) / kSmallestColumn)
                AfxThrowArchiveException(CArchiveException::badIndex, path);
            for (int32_t i = 0; i < nCount; ++i) {
                LinkColumn column;
                ar >> column.id >> column.caption;
                read.push_back(column);
            }
        },
        kUnit, kColumnReadLine);
    if (result == ReadResult::kWhole)
        m_columns = std::move(read);
    MakeRows();
}

// Gives the same layout that SaveColumns writes and LoadColumns reads: a 32-bit count, then id and
// caption per column. A change to one of them has to be made in all three.
std::string CLinkageTable::ColumnBytes(const std::vector<LinkColumn>& columns)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        ar << static_cast<int32_t>(columns.size());
        for (const LinkColumn& column : columns)
            ar << column.id << column.caption;
        // Closing flushes the archive's buffer into the memory file; without it the length taken
        // next could miss the buffered data.
        ar.Close();
    }
    const ULONGLONG n = mem.GetLength();
    std::string bytes(static_cast<size_t>(n), '\0');
    mem.SeekToBegin();
    if (n)
        mem.Read(&bytes[0], static_cast<UINT>(n));
    return bytes;
}

bool CLinkageTable::SaveColumns(const CString& path) const
{
    return WriteThroughTemp(
        path,
        [this](CArchive& ar) {
            ar << static_cast<int32_t>(m_columns.size());
            for (const LinkColumn& column : m_columns)
                ar << column.id << column.caption;
        },
        kUnit, kColumnWriteLine);
}

void CLinkageTable::MakeRows()
{
    m_rows.clear();
    m_rows.reserve(m_triples.size());
    for (size_t i = 0; i < m_triples.size(); ++i) {
        Row row;
        // The cells must exist before the columns are filled, because FillColumn skips a row that
        // has no cell at its index.
        row.cells.assign(m_columns.size(), CString());
        row.triple = static_cast<int>(i);
        row.index = static_cast<int>(i);
        m_rows.push_back(std::move(row));
    }
    for (size_t c = 0; c < m_columns.size(); ++c)
        FillColumn(c);
}

void CLinkageTable::FillColumn(size_t nColumn)
{
    if (nColumn >= m_columns.size())
        return;
    for (Row& row : m_rows) {
        if (nColumn < row.cells.size())
            row.cells[nColumn] = LinkCellText(m_columns[nColumn].id, m_triples[static_cast<size_t>(row.triple)]);
    }
}

bool CLinkageTable::Command(int nId, const CString& caption)
{
    // The clicked column decides what the command does: with a valid one it is deleted or
    // replaced, without one a deletion fails and any other id is appended as a new column.
    const bool bValid = m_nClicked >= 0 && static_cast<size_t>(m_nClicked) < m_columns.size();
    const size_t nClicked = static_cast<size_t>(m_nClicked);
    if (nId == kLinkDeleteColumn) {
        if (!bValid)
            return false;
        m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(nClicked));
        // Removing the same index from every row keeps the later cells under their own columns.
        for (Row& row : m_rows)
            if (nClicked < row.cells.size())
                row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(nClicked));
        return true;
    }
    LinkColumn column;
    column.id = static_cast<int16_t>(nId);
    column.caption = caption;
    if (bValid) {
        m_columns[nClicked] = column;
        FillColumn(nClicked);
        return true;
    }
    m_columns.push_back(column);
    // The "0" only makes room for the new cell; FillColumn overwrites it straight away, with an
    // empty text if the share is missing.
    for (Row& row : m_rows)
        row.cells.push_back(CString("0"));
    FillColumn(m_columns.size() - 1);
    return true;
}

// A newly chosen column starts with direction 0, which CompareRows treats as descending; clicking
// it again switches to ascending and back.
void CLinkageTable::ClickSort(int nColumn) noexcept
{
    if (nColumn == m_nSortColumn) {
        m_nSortDirection = m_nSortDirection ? 0 : 1;
        return;
    }
    m_nSortColumn = nColumn;
    m_nSortDirection = 0;
}

int CLinkageTable::CompareRows(int nRowA, int nRowB) const
{
    // Rows that cannot be compared, or a table with no sort column yet, count as equal.
    if (nRowA < 0 || nRowB < 0 || static_cast<size_t>(nRowA) >= m_rows.size() ||
        static_cast<size_t>(nRowB) >= m_rows.size() || m_nSortColumn < 0)
        return 0;
    const size_t c = static_cast<size_t>(m_nSortColumn);
    const Row& a = m_rows[static_cast<size_t>(nRowA)];
    const Row& b = m_rows[static_cast<size_t>(nRowB)];
    if (c >= a.cells.size() || c >= b.cells.size())
        return 0;
    // Byte order of code page 936 text is the order of its characters.
    const int n = std::strcmp(a.cells[c].GetString(), b.cells[c].GetString());
    const int sign = n < 0 ? -1 : (n > 0 ? 1 : 0);
    // With "000001" against "600000" the sign is -1: direction 1 returns it and puts "000001"
    // first, while direction 0 returns 1 and puts "600000" first.
    return m_nSortDirection == 1 ? sign : -sign;
}

const StockTriple* CLinkageTable::TripleOfRow(int nRow) const
{
    if (nRow < 0 || static_cast<size_t>(nRow) >= m_rows.size())
        return nullptr;
    // The pointer leads into m_triples, so it must not be kept across another LoadStocks.
    return &m_triples[static_cast<size_t>(m_rows[static_cast<size_t>(nRow)].triple)];
}
