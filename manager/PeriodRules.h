// The rules of the period dialog without its window: the ten analysis
// periods with their check boxes and bits, the disabled mask of a set of
// checks, the default period of a chosen name, and what the default-period
// list holds and selects after a check box changed.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/CString.h"

namespace periodrules {

struct PeriodEntry {
    const char* name;
    int nCheckId;
    uint16_t bit;
};

constexpr int kPeriodCount = 10;
// In the order of the dialog (and of its list): tick, 1, 5, 15, 30, 60
// minutes, day, week, month, multi-day.
const PeriodEntry* Periods() noexcept;
// "日线", the period chosen when nothing else is.
const char* DayName() noexcept;
constexpr uint16_t kDayBit = 64;

// The mask of the checked periods (checks in table order, non-zero is set).
uint16_t MaskOfChecks(const int* pChecks) noexcept;
// The checks of a mask, in table order (bits outside the table ignored).
void ChecksOfMask(uint16_t mask, int* pChecks) noexcept;
// The bit of a period name (white space around it ignored); 0 for a name
// outside the table or none.
uint16_t PeriodOfName(LPCSTR name);
// The name of a period bit, or null.
const char* NameOfPeriod(uint16_t bit) noexcept;

// The default-period list for a disabled mask: the names of the periods
// left, in table order.
std::vector<CString> DefaultNames(uint16_t disabledMask);
// The index to select in a refilled list: the first name that begins with
// the kept text (trimmed); with no kept text, "日线" when it is listed; else
// -1 (nothing selected).
int SelectAfterRefill(const std::vector<CString>& names, LPCSTR keptText);

}  // namespace periodrules
