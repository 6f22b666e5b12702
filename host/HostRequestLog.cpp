/*
 * Turns each request the host receives into an entry that no longer depends on the sender's
 * memory. ReadRequestRecord chooses by message and code how lParam is read: as a string, a
 * formula, a record of fixed size or not at all, and returns a copy of the bytes. CHostRequestLog
 * collects the entries in memory and, while a file is open, also writes each one there as a line.
 * The two are independent: entries are kept without a file, and clearing them leaves the file
 * alone.
 */
#include "host/HostRequestLog.h"

#include <cstring>

#include "formula/Expression.h"
#include "framework/core/CString.h"

const char kHostCallbackName[] = "HostNotifyProc";

namespace {

// The data source's own stock record, the lParam of its bar request.
constexpr size_t kDataSourceStockSize = 28;

// Sizes of the records the module sends by pointer, by "Compile Data" code.
// A quote request carries only the six code characters.
size_t CompileDataRecordSize(uint32_t nCode)
{
    // A code without a case gets size 0 and is logged with no bytes. That many bytes are copied
    // from the sender's memory, so a size given here must not exceed what the sender provides.
    switch (nCode) {
    case CDC_FIND_STOCK:
    case CDC_GET_STOCK_INFO:
    case CDC_DS_PRICE_UNIT:
    case CDC_DS_STOCK_VALUE:
    case CDC_DS_GET_FINANCE:
    case CDC_DS_GET_BLOCK_MEMBERS:
        return sizeof(StockCodeRecord);
    case CDC_DS_GET_QUOTE:
        return sizeof StockCodeRecord().code;
    case CDC_DS_GET_BARS:
        return kDataSourceStockSize;
    case CDC_KEY_TO_HOST:
        return sizeof(KeyHandOver);
    case CDC_RUN_COND_SELECT:
    case CDC_RUN_INDICATOR_SELECT:
    case CDC_BATCH_SELECT:
        return sizeof(CalcRequest);
    default:
        return 0;
    }
}

bool CompileDataSendsString(uint32_t nCode)
{
    return nCode == CDC_DS_FIND_STOCK || nCode == CDC_GET_BLOCK_COUNT;
}

bool DragKindSendsRecord(uint32_t nKind, UINT nDragMessageId)
{
    switch (nKind) {
    case CDD_STOCK:
    case CDD_SHOW_BLOCK:
    case CDD_TEXT2:
    case CDD_PAGE:
        return true;
    default:
        // These two kinds are computed from the registered message id, so they cannot be case
        // labels. With an id of 0 neither is compared.
        return nDragMessageId != 0 &&
               (nKind == DragKindShowStock(nDragMessageId) || nKind == DragKindShowBlockName(nDragMessageId));
    }
}

std::string StringText(LPARAM lParam)
{
    const CString* pText = reinterpret_cast<const CString*>(lParam);
    return std::string(pText->GetString(), static_cast<size_t>(pText->GetLength()));
}

// A formula handed over by pointer (a drag out of a formula tree): its name.
std::string FormulaName(LPARAM lParam)
{
    const CString name = reinterpret_cast<const CExpression*>(lParam)->GetName();
    return std::string(name.GetString(), static_cast<size_t>(name.GetLength()));
}

}  // namespace

std::string ReadRequestRecord(HostMessage m, WPARAM wParam, LPARAM lParam, UINT nDragMessageId)
{
    if (!lParam)
        return std::string();
    const char* p = reinterpret_cast<const char*>(lParam);
    const uint32_t code = static_cast<uint32_t>(wParam);
    if (m == HostMessage::CompileData) {
        if (CompileDataSendsString(code))
            return StringText(lParam);
        // Size 0 reads nothing, so a plain value in lParam is not followed as a pointer.
        return std::string(p, CompileDataRecordSize(code));
    }
    if (m == HostMessage::CompileDragData) {
        if (code == CDD_TREE_TEXT)
            return StringText(lParam);
        if (code == CDD_FORMULA_DROPPED)
            return FormulaName(lParam);
        if (DragKindSendsRecord(code, nDragMessageId))
            return std::string(p, sizeof(DragData));
    }
    return std::string();
}

CHostRequestLog::~CHostRequestLog()
{
    CloseFile();
}

bool CHostRequestLog::OpenFile(const char* pszPath)
{
    CloseFile();
    if (!pszPath || !*pszPath)
        return false;
    // Binary mode keeps the line ends exactly as Add writes them.
    m_pFile = std::fopen(pszPath, "wb");
    return m_pFile != nullptr;
}

void CHostRequestLog::CloseFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
    // Lets OpenFile, the destructor and a caller each close without closing the same file twice.
    m_pFile = nullptr;
}

void CHostRequestLog::Add(HostRequest request)
{
    // The line is formatted before the request is moved into m_entries, because the move may empty
    // its strings.
    if (m_pFile) {
        const std::string line = FormatLine(request) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), m_pFile);
        // A host that is killed keeps what it logged.
        std::fflush(m_pFile);
    }
    m_entries.push_back(std::move(request));
}

std::vector<HostRequest> CHostRequestLog::Find(const char* pszMessage) const
{
    // The result holds copies, which stay valid when the log grows or is cleared.
    std::vector<HostRequest> found;
    for (const HostRequest& r : m_entries) {
        if (r.message == pszMessage)
            found.push_back(r);
    }
    return found;
}

std::vector<HostRequest> CHostRequestLog::Find(const char* pszMessage, uint32_t wParam) const
{
    std::vector<HostRequest> found;
    for (const HostRequest& r : m_entries) {
        if (r.message == pszMessage && r.wParam == wParam)
            found.push_back(r);
    }
    return found;
}

std::string CHostRequestLog::FormatLine(const HostRequest& request)
{
    // A request "M" with wParam 22, lParam 0x1000, the single byte 0x3F and answer 1 gives the
    // fields M, 22, 0x00001000, 3F and 0x00000001.
    static const char kHex[] = "0123456789ABCDEF";
    char head[64];
    std::snprintf(head, sizeof head, "\t%u\t0x%08X\t", request.wParam, request.lParam);
    std::string line = request.message + head;
    if (request.bytes.empty())
        line += '-';
    // The bytes must be unsigned here: a negative char would index before the start of kHex.
    for (unsigned char c : request.bytes) {
        line += kHex[c >> 4];
        line += kHex[c & 15];
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "\t0x%08X", request.answer);
    return line + tail;
}
