/*
 * Converts between check boxes, bit masks and names of periods by walking one constant table, and
 * works out the default-period list and its selection from the same table. The functions keep no
 * state between calls.
 */
#include "manager/PeriodRules.h"

#include <cstring>

namespace periodrules {

namespace {

// The order matters: check arrays are indexed by it, and DayName takes entry 6.
const PeriodEntry kPeriods[kPeriodCount] = {
    {"分笔成交", 1452, 1},   {"1分钟线", 1453, 2},  {"5分钟线", 1454, 4}, {"15分钟线", 1455, 8},
    {"30分钟线", 1456, 16}, {"60分钟线", 1457, 32}, {"日线", 1458, 64},    {"周线", 1459, 128},
    {"月线", 1460, 256},    {"多日线", 1461, 512},
};

CString Trimmed(LPCSTR text)
{
    CString s(text ? text : "");
    s.Trim();
    return s;
}

}  // namespace

const PeriodEntry* Periods() noexcept
{
    return kPeriods;
}

const char* DayName() noexcept
{
    return kPeriods[6].name;
}

// Checks 0 and 6 set give 1 | 64 = 65; a null array gives 0. Otherwise the array must hold
// kPeriodCount values.
uint16_t MaskOfChecks(const int* pChecks) noexcept
{
    uint16_t mask = 0;
    for (int i = 0; pChecks && i < kPeriodCount; ++i)
        if (pChecks[i])
            mask |= kPeriods[i].bit;
    return mask;
}

void ChecksOfMask(uint16_t mask, int* pChecks) noexcept
{
    for (int i = 0; pChecks && i < kPeriodCount; ++i)
        pChecks[i] = (mask & kPeriods[i].bit) ? 1 : 0;
}

uint16_t PeriodOfName(LPCSTR name)
{
    const CString trimmed = Trimmed(name);
    for (const PeriodEntry& e : kPeriods)
        if (trimmed == e.name)
            return e.bit;
    return 0;
}

const char* NameOfPeriod(uint16_t bit) noexcept
{
    // The whole value must equal one entry's bit, so 0 or a combination such as 65 gives null.
    for (const PeriodEntry& e : kPeriods)
        if (e.bit == bit)
            return e.name;
    return nullptr;
}

std::vector<CString> DefaultNames(uint16_t disabledMask)
{
    std::vector<CString> names;
    for (const PeriodEntry& e : kPeriods)
        if (!(disabledMask & e.bit))
            names.emplace_back(e.name);
    return names;
}

int SelectAfterRefill(const std::vector<CString>& names, LPCSTR keptText)
{
    const CString kept = Trimmed(keptText);
    const char* wanted = kept.IsEmpty() ? DayName() : kept.GetString();
    const size_t n = std::strlen(wanted);
    for (size_t i = 0; i < names.size(); ++i) {
        // Kept text "15" selects "15分钟线" by its prefix, while the fallback to the day needs the
        // full name. Kept text that matches nothing does not fall back.
        const bool bMatch = kept.IsEmpty() ? names[i] == wanted : std::strncmp(names[i].GetString(), wanted, n) == 0;
        if (bMatch)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace periodrules
