// A fake host for the alarm records (it knows a few stocks and records every
// "Compile Data" request), a module folder of its own, and the byte builders
// the golden files are written with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "builtins/StockInfo.h"
#include "formula/SystemSeam.h"
#include "screening/AlarmData.h"
#include "tests/shell_base/ModuleFolderFixture.h"

namespace alarm_test {

// --- bytes as the archive writes them ---

inline std::string U8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
// Copies the integer as it lies in memory, so the bytes follow the machine's order: 0x1101 becomes
// 01 11 on little-endian Windows. I32 and F64 do the same.
inline std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
inline std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string F64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
// A string below 255 bytes: its one-byte length, then the bytes.
inline std::string Str(const std::string& s) { return U8(static_cast<uint8_t>(s.size())) + s; }

// A CLineCondition on file: formula, type, period, line, operator, values.
inline std::string LineBytes(const std::string& formula, int32_t type, int16_t period, const std::string& line,
                             uint8_t op, const std::string& v1, const std::string& v2)
{
    // Order and widths must match the record on file. The cast keeps the bits of a negative
    // period, so -1 becomes FF FF.
    return Str(formula) + I32(type) + U16(static_cast<uint16_t>(period)) + Str(line) + U8(op) + Str(v1) + Str(v2);
}

// Allocates with new and hands the raw pointer to the caller. The second comparison value stays as
// the constructor left it.
inline CLineCondition* MakeLine(const char* formula, int32_t type, int16_t period, const char* line, BYTE op,
                                const char* v1)
{
    auto* p = new CLineCondition;
    p->m_strFormula.Set(formula);
    p->m_nType = type;
    p->m_nPeriod = period;
    p->m_strLine.Set(line);
    p->m_compare.m_nOperator = op;
    p->m_compare.m_strValue1.Set(v1);
    return p;
}

// --- the host ---

struct SentRequest {
    int32_t code;
    // Kept as a number: it may point into the sender's memory, which need not outlive the call, so
    // a test must not dereference it later.
    LPARAM lParam;
    StockCode key;  // code 19: the key asked for
};

// Takes the host's place from construction to destruction by swapping the system seam. Send
// reaches the object through one static pointer, so two hosts must not live at once.
class FakeAlarmHost {
public:
    FakeAlarmHost()
    {
        s_pHost = this;
        m_old = GetSystemSeam();
        // Starting from the old seam leaves its other entries as they were; just these two are
        // replaced.
        SystemSeam seam = m_old;
        seam.pfnRegisterWindowMessage = &PortableRegisterWindowMessage;
        seam.pfnSendMessage = &Send;
        SetSystemSeam(seam);
        SetHostMainWindow(reinterpret_cast<HWND>(0x4321));
    }
    ~FakeAlarmHost()
    {
        SetHostMainWindow(nullptr);
        SetSystemSeam(m_old);
        s_pHost = nullptr;
    }
    FakeAlarmHost(const FakeAlarmHost&) = delete;
    FakeAlarmHost& operator=(const FakeAlarmHost&) = delete;

    // Copies exactly 6 bytes of code, so it needs at least that many; a name filling its field
    // gets no terminator. The pointer stays valid for the host's lifetime.
    CStockInfo* AddStock(uint16_t market, const char* code, const char* name)
    {
        CStockInfo* p = &m_records.emplace_back();
        p->key.market = market;
        std::memcpy(p->key.code, code, 6);
        std::memcpy(p->name, name, std::min(std::strlen(name), sizeof p->name));
        m_stocks.push_back(p);
        return p;
    }

    std::vector<SentRequest> sent;

private:
    static LRESULT Send(HWND, UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        FakeAlarmHost* self = s_pHost;
        if (!self || nMsg != GetHostMessageId(HostMessage::CompileData))
            return 0;
        SentRequest request{static_cast<int32_t>(wParam), lParam, {}};
        if (request.code == CDC_FIND_STOCK && lParam) {
            request.key = *reinterpret_cast<const StockCode*>(lParam);
            for (CStockInfo* p : self->m_stocks)
                if (std::memcmp(&p->key, &request.key, sizeof(StockCode)) == 0) {
                    self->sent.push_back(request);
                    return reinterpret_cast<LRESULT>(p);
                }
        }
        // An unknown stock or another code is recorded too, then answered with 0.
        self->sent.push_back(request);
        return 0;
    }

    static inline FakeAlarmHost* s_pHost = nullptr;
    SystemSeam m_old{};
    std::vector<CStockInfo*> m_stocks;
    // A list never moves its elements, so the pointers in m_stocks and those given to tests
    // survive later additions.
    std::list<CStockInfo> m_records;
};

// A module folder of its own, the fake host, and the module-wide alarm
// values back at their initial state.
class AlarmTest : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        // These values outlive a test within the process, so both ends of it reset them.
        SetAlarmPeriod(kAlarmPeriodInitial);
        SetAlarmRunning(FALSE);
    }
    void TearDown() override
    {
        SetAlarmPeriod(kAlarmPeriodInitial);
        SetAlarmRunning(FALSE);
        ModuleFolderTest::TearDown();
    }

    std::string SettingFile(const char* name) const { return Folder() + "Setting" + kPathSep + name; }
    std::string ConditionFile() const { return SettingFile(kAlarmConditionFileName); }
    std::string HitFile() const { return SettingFile(kAlarmHitFileName); }
    void WriteSetting(const char* name, const std::string& bytes)
    {
        std::filesystem::create_directories(Folder() + "Setting");
        WriteAll(SettingFile(name), bytes);
    }

    std::vector<int32_t> SentCodes() const
    {
        std::vector<int32_t> codes;
        for (const SentRequest& r : host.sent)
            codes.push_back(r.code);
        return codes;
    }

    // A member, so the seam is in place before SetUp and until after TearDown.
    FakeAlarmHost host;
};

}  // namespace alarm_test
