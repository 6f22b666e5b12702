/*
 * Holds what is exchanged with the host: the message texts, the drag and calculation records, the
 * decoding of the handshake answer and three window handles. The records are plain bytes that are
 * zeroed before they are filled, so nothing from an earlier use remains. The handles are separate
 * atomics, each null until set.
 */
#include "shell/base/HostLink.h"

#include <atomic>
#include <cstring>

// A text's position is its index, so inserting or reordering entries changes what existing indexes
// refer to.
const char* const kHostMessageTexts[kHostMessageCount] = {
    "Compile Data",
    "Compile Drag Data",
    "Compile Update Data",
    "KIV WINDOW DATA EXCHANGE",
    "KIV_ALL_MSG_DATA",
    "KIV_GET_KIVMAIN",
    "KIV Comm Data",
    "Open DataTip",
    "DLL MSG NOTIFY",
    "DataTip Explorer",
    "DataTip Pre",
    "DataTip Next",
    "DataTip Close",
    "KIV NumEdit EditUpdate",
    "KIV_FIND_DATA_MSG",
    "KIV_ZiXun_Data_Request",
    "KIV_DOWNLOADDATA_MSG",
    "KIV_DOWNLOADDATA_Other_MSG",
    "DOWNLOAD_ZR_MESSAGE",
};

// --- DragData -------------------------------------------------------------------------------

DragData::DragData() noexcept : kind(-1)
{
    Clear();
}

// Leaves kind alone, and so do the setters that call it; whoever fills the record sets kind
// separately.
void DragData::Clear() noexcept
{
    std::memset(name, 0, sizeof name);
    std::memset(values, 0, sizeof values);
    std::memset(itemHead, 0, kBlockSize);
}

void DragData::SetName(const char* pszName) noexcept
{
    // Clearing comes first, so pszName must not point into this object's own fields. The same
    // holds for the sources of SetPair and SetBlock.
    Clear();
    if (!pszName)
        return;
    // Stops one byte short of the field, where the cleared zero ends the name; longer names are
    // cut.
    const size_t n = strnlen(pszName, kNameSize - 1);
    std::memcpy(name, pszName, n);
}

void DragData::SetPair(const void* pSource) noexcept
{
    Clear();
    if (pSource)
        std::memcpy(values, pSource, sizeof values);
}

void DragData::SetBlock(const void* pSource) noexcept
{
    Clear();
    if (pSource)
        std::memcpy(itemHead, pSource, kBlockSize);
}

void CalcRequest::Clear() noexcept
{
    // Wipes the object's raw bytes, so a member that needs its constructor or a virtual function
    // must not be added.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

// --- the handshake answer -------------------------------------------------------------------

SharedObjects ReadSharedObjectArray(const void* pAnswer) noexcept
{
    SharedObjects out;
    if (!pAnswer)
        return out;
    const char* p = static_cast<const char*>(pAnswer);
    void* const* pSlots;
    int32_t count;
    std::memcpy(&pSlots, p + 4, sizeof pSlots);
    std::memcpy(&count, p + 8, sizeof count);
    if (!pSlots || count <= 0)
        return out;
    // The reported count is kept unreduced while the copying stops at kSharedSlotCount, so code
    // that walks the slots needs that bound as well.
    out.count = count;
    const int n = count < kSharedSlotCount ? count : kSharedSlotCount;
    for (int i = 0; i < n; ++i)
        std::memcpy(&out.slots[i], &pSlots[i], sizeof(void*));
    return out;
}

// --- host windows ---------------------------------------------------------------------------

namespace {

// Read by the trading worker as well as the user-interface thread.
std::atomic<HWND> g_hHostMain{nullptr};
std::atomic<HWND> g_hDataSourceWindow{nullptr};
std::atomic<HWND> g_hKeyWizardReply{nullptr};

}  // namespace

void SetHostMainWindow(HWND hWnd) noexcept { g_hHostMain = hWnd; }
HWND GetHostMainWindow() noexcept { return g_hHostMain; }
void SetDataSourceWindow(HWND hWnd) noexcept { g_hDataSourceWindow = hWnd; }
HWND GetDataSourceWindow() noexcept { return g_hDataSourceWindow; }
void SetKeyWizardReplyWindow(HWND hWnd) noexcept { g_hKeyWizardReply = hWnd; }
HWND GetKeyWizardReplyWindow() noexcept { return g_hKeyWizardReply; }
