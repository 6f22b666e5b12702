// A fake host for the trading-test engine: stock records, bars and the
// three series per stock, answering "Compile Data" 19, 29, 66, 68 and
// 0x10002; notifications are recorded. Installs its seams for its life.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "formula/SeriesValue.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "tradetest/ExchCalcMain.h"

// Plays the host's side of the engine. FakeHost puts its seams in place when built and restores
// the previous ones when destroyed; in between, engine requests land in Request, which finds the
// stock by its code and answers from that FakeStock, while notices, request codes and log lines
// are kept for the test to read. The stocks belong to the test and are passed on as pointers into
// their own memory, so they must stay alive and unchanged while the engine may read them.
// SetCloses and FillParamSet prepare bars and parameter ranges before a run.
struct FakeBar {
    int32_t date, open, high, low, close;
    int32_t rest[5];
};
// Request hands the vector's storage over as BarRecord, so a different size would misplace every
// bar after the first.
static_assert(sizeof(FakeBar) == kExchBarSize, "host bar");

struct FakeStock {
    BYTE info[52] = {0};  // host stock record: table, key at 4, name at 12
    std::vector<FakeBar> bars;
    std::vector<double> series[3];
    int answer = 0;       // answer to 66
    int divisor = 100;

    FakeStock(const char* code, uint16_t market = 0x1101, const char* name = nullptr)
    {
        std::memcpy(info + 4, &market, 2);
        // A short code or name leaves the zeros of the initialiser behind it. A code of six bytes
        // fills its field without a terminator, while a name cut at 16 bytes still has a zero at
        // offset 28.
        std::memcpy(info + 6, code, std::strlen(code) < 6 ? std::strlen(code) : 6);
        const char* n = name ? name : code;
        std::memcpy(info + 12, n, std::strlen(n) < 16 ? std::strlen(n) : 16);
    }
    const void* Key() const { return info + 4; }
    // Closes (in yuan, divisor 100) on consecutive weekdays from 20200102;
    // high and low 1 % around the close; series 0 the given values.
    void SetCloses(const std::vector<double>& closes, int firstDate = 20200102)
    {
        bars.clear();
        int date = firstDate;
        for (double c : closes) {
            FakeBar b{};
            // The date is counted up as a plain integer, so 30 bars from 20200102 end at 20200131.
            b.date = date++;
            // Adding 0.5 before the cast rounds a positive price to the nearest unit: 10.0 becomes
            // 1000, with high 1010 and low 990. The divisor is read now, so changing it later does
            // not rescale bars already made.
            b.close = static_cast<int32_t>(c * divisor + 0.5);
            b.open = b.close;
            b.high = b.close + b.close / 100;
            b.low = b.close - b.close / 100;
            bars.push_back(b);
        }
    }
};

struct Notice {
    WPARAM code;
    LPARAM value;
};

// The codes of the notices but the progress ones, in order.
inline std::vector<WPARAM> NoticeCodes(const std::vector<Notice>& notices)
{
    std::vector<WPARAM> v;
    for (const Notice& n : notices)
        if (n.code != CDC_EXCH_PROGRESS)
            v.push_back(n.code);
    return v;
}

#ifdef _WIN32
// Runs the calling thread's messages until the notices (which its window
// procedure records) hold one with the code from position from on, or 20 s
// have passed.
inline bool PumpUntilNotice(const std::vector<Notice>& received, WPARAM code, size_t from = 0)
{
    const DWORD start = GetTickCount();
    // The unsigned subtraction gives the right elapsed time even when the tick count wraps around
    // to zero.
    while (GetTickCount() - start < 20000) {
        for (size_t i = from; i < received.size(); ++i)
            if (received[i].code == code)
                return true;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until a message arrives or 10 ms pass, so the loop neither spins nor misses the
        // time limit.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
}
#endif

// An optimisation parameter set of the given entries (name, first value,
// last value, step, flag 'y' or 'n').
struct ExchParamRow {
    const char* name;
    double from, to, step;
    char flag;
};
inline bool FillParamSet(CExchParamSet& set, const std::vector<ExchParamRow>& rows)
{
    if (!set.Allocate(static_cast<int>(rows.size())))
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        set.m_entries[i].SetName(rows[i].name);
        set.m_entries[i].m_from = rows[i].from;
        set.m_entries[i].m_to = rows[i].to;
        set.m_entries[i].m_step = rows[i].step;
        set.m_flags[i] = rows[i].flag;
    }
    // Allocate only makes room; without the count the set would still pass for one without
    // entries.
    set.m_count = static_cast<int>(rows.size());
    return true;
}

class FakeHost {
public:
    FakeHost()
    {
        // The seams carry this object's address, so it must stay where it is until the destructor
        // has put the old ones back.
        m_oldHost = SetExchHostSeam(ExchHostSeam{this, &HostExists, &Request});
        m_oldNotify = SetExchNotifySeam(ExchNotifySeam{this, &IsWindow, &Send});
        m_oldService = SetExchServiceSeam(ExchServiceSeam{this, &Log, &Path});
        // With the inline worker the run happens inside StartCalc, which lets tests read results
        // as soon as it returns.
        m_oldWorker = SetExchWorkerSeam(GetInlineExchWorkerSeam());
        m_oldFile = SetExchFileSeam(ExchFileSeam{this, &AskFile});
        Reset();
    }
    ~FakeHost()
    {
        SetExchHostSeam(m_oldHost);
        SetExchNotifySeam(m_oldNotify);
        SetExchServiceSeam(m_oldService);
        SetExchWorkerSeam(m_oldWorker);
        SetExchFileSeam(m_oldFile);
    }
    // Engine-wide values back to their initial state.
    static void Reset() { ResetExchEngineValues(); }
    // Only a value to compare with, never a real window; IsWindow accepts this handle and no
    // other.
    static HWND Window() { return reinterpret_cast<HWND>(0x1234); }
    void Attach(CExchCalcMain& engine)
    {
        engine.m_notify.m_hwnd = Window();
        engine.m_notify.m_message = 0xC123;
    }

    std::vector<FakeStock*> stocks;
    bool present = true;
    std::vector<Notice> notices;
    std::vector<std::string> log;
    std::vector<UINT> requests;
    std::string settingPath;
    std::string resultPath;  // the save dialog's answer; empty: cancelled
    std::function<void(const Notice&)> onNotice;
    std::function<void(CExchFormulaRequest*)> onRequest;

    FakeStock* Find(const void* key)
    {
        // Compares the six code bytes after the two market bytes, so the market plays no part and
        // the first stock with the code wins.
        for (FakeStock* s : stocks)
            if (std::memcmp(s->info + 6, static_cast<const BYTE*>(key) + 2, 6) == 0)
                return s;
        return nullptr;
    }
    std::vector<WPARAM> Codes() const { return NoticeCodes(notices); }

private:
    static FakeHost* Self(void* c) { return static_cast<FakeHost*>(c); }
    static BOOL HostExists(void* c) { return Self(c)->present; }
    static LRESULT Request(void* c, UINT code, LPARAM lParam)
    {
        FakeHost* h = Self(c);
        h->requests.push_back(code);
        switch (code) {
        case CDC_FIND_STOCK:
        case CDC_GET_STOCK_INFO: {
            FakeStock* s = h->Find(reinterpret_cast<const void*>(lParam));
            return s ? reinterpret_cast<LRESULT>(s->info) : 0;
        }
        case CDC_GET_PRICE_DIVISOR: {
            for (FakeStock* s : h->stocks) {
                uint16_t m;
                std::memcpy(&m, s->info + 4, 2);
                // Both sides are cut to 16 bits, so a sign-extended market number still matches.
                // The first stock of a market answers for all of them: 600000 and 600002 share the
                // divisor of whichever is listed first.
                if (static_cast<int16_t>(m) == static_cast<int16_t>(lParam))
                    return s->divisor;
            }
            return 100;
        }
        case CDC_DS_PRICE_UNIT: return 1000;
        case CDC_CALC_FORMULA: {
            auto* r = reinterpret_cast<CExchFormulaRequest*>(lParam);
            // Runs before anything is filled in, so a test sees the request just as the engine
            // sent it. Bars and series counts set by the callback are overwritten below when the
            // request succeeds.
            if (h->onRequest)
                h->onRequest(r);
            FakeStock* s = h->Find(r->m_stock);
            if (!s)
                return 1;
            if (s->answer != 0)
                return s->answer;
            CExchSeriesSet* set = r->m_seriesSet;
            const int n = static_cast<int>(s->bars.size()) < set->m_capacity ? static_cast<int>(s->bars.size())
                                                                               : set->m_capacity;
            // Ten bars with room for five give n = 5 and skip = 5, so bars 5 to 9 are handed over.
            const int skip = static_cast<int>(s->bars.size()) - n;  // the latest bars
            r->m_bars = reinterpret_cast<const BarRecord*>(s->bars.data() + skip);
            for (int k = 0; k < 3; ++k) {
                // Series are aligned with the bars from the first one, so they lose the same
                // leading values. With skip 5, a series of 8 values leaves 3, and an empty one
                // gives -5, which becomes a count of 0.
                const int c = static_cast<int>(s->series[k].size()) - skip;
                set->m_series[k].count = c < 0 ? 0 : (c < n ? c : n);
                for (int j = 0; j < set->m_series[k].count; ++j)
                    set->m_series[k].data[j].value = s->series[k][skip + j];
            }
            return 0;
        }
        }
        return 0;
    }
    static BOOL IsWindow(void*, HWND w) { return w == Window(); }
    static LRESULT Send(void* c, HWND, UINT, WPARAM w, LPARAM l)
    {
        FakeHost* h = Self(c);
        h->notices.push_back({w, l});
        // The notice is stored first, so the callback finds it in the list too. Its reference
        // points into the vector and holds only until another notice is added.
        if (h->onNotice)
            h->onNotice(h->notices.back());
        return 0;
    }
    static void Log(void* c, LPCSTR line) { Self(c)->log.push_back(line); }
    static CString Path(void* c) { return CString(Self(c)->settingPath.c_str()); }
    static BOOL AskFile(void* c, HWND, CString& path)
    {
        path = Self(c)->resultPath.c_str();
        return !Self(c)->resultPath.empty();
    }

    ExchHostSeam m_oldHost;
    ExchNotifySeam m_oldNotify;
    ExchServiceSeam m_oldService;
    ExchWorkerSeam m_oldWorker;
    ExchFileSeam m_oldFile;
};
