// The slot of a virtual member function in its class's virtual table, for
// the tests that pin the slot order the host relies on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// In the C++ ABI both lanes use, a pointer to a virtual member holds 1 + the
// slot's byte offset (the destructor takes two slots).
template <class PMF>
int SlotOf(PMF pmf)
{
    static_assert(sizeof(PMF) == 2 * sizeof(void*), "pointer to member: function word and adjustment");
    uintptr_t word = 0;
    std::memcpy(&word, &pmf, sizeof word);
    EXPECT_EQ(word % sizeof(void*), 1u) << "not a virtual member";
    return static_cast<int>((word - 1) / sizeof(void*));
}
