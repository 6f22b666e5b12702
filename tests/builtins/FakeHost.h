// A fake host for the data source's tests: the system seam's window test and
// SendMessage are routed to a market-data store, the way the sample host's
// window answers "Compile Data". The seam and the data-source window before
// are put back at the end of the scope.
#pragma once

#include <gtest/gtest.h>

#include "formula/Allocators.h"
#include "formula/SystemSeam.h"
#include "host/store/MarketStore.h"
#include "shell/base/HostLink.h"

class FakeHost {
public:
    static HWND Window() { return reinterpret_cast<HWND>(0x4711); }

    FakeHost() : m_saved(GetSystemSeam()), m_savedWindow(GetDataSourceWindow())
    {
        Current() = this;
        SystemSeam seam = m_saved;
        seam.pfnIsWindow = &IsWindow;
        seam.pfnSendMessage = &Send;
        SetSystemSeam(seam);
        SetDataSourceWindow(Window());
    }
    ~FakeHost()
    {
        SetSystemSeam(m_saved);
        SetDataSourceWindow(m_savedWindow);
        Current() = nullptr;
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    CMarketStore store;
    bool windowAlive = true;

    // The codes of the requests received so far, in order.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const CMarketStore::Request& r : store.Requests())
            codes.push_back(r.code);
        return codes;
    }

private:
    static FakeHost*& Current()
    {
        static FakeHost* s_host = nullptr;
        return s_host;
    }
    static BOOL IsWindow(HWND hWnd) { return Current() && Current()->windowAlive && hWnd == Window(); }
    static LRESULT Send(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        if (!IsWindow(hWnd) || nMsg != GetHostMessageId(HostMessage::CompileData))
            return 0;
        return Current()->store.Answer(static_cast<UINT>(wParam), lParam);
    }

    SystemSeam m_saved;
    HWND m_savedWindow;
};

// The module's allocator pair for the scope (series and attachments need one).
class ModulePairScope {
public:
    ModulePairScope() : m_alloc(g_pfnAllocByKind), m_free(g_pfnFreeByKind) { SetAllocatorPair(AllocByKind, FreeByKind); }
    ~ModulePairScope() { SetAllocatorPair(m_alloc, m_free); }
    ModulePairScope(const ModulePairScope&) = delete;
    ModulePairScope& operator=(const ModulePairScope&) = delete;

private:
    PFN_ALLOC_BY_KIND m_alloc;
    PFN_FREE_BY_KIND m_free;
};
