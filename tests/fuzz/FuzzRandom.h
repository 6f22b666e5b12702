// The fixed-seed generator of the fuzz tests (xorshift): the same sequence
// with every standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed ? seed : 1) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<uint32_t>(m_state >> 16);
    }
    // 0 to n - 1.
    size_t Below(size_t n) { return n ? Next() % n : 0; }
    bool OneIn(size_t n) { return Below(n) == 0; }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Below(N)];
    }

private:
    uint64_t m_state;
};

}  // namespace fuzz
