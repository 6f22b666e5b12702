/*
 * Keeps constructed elements in one malloc block behind a 4-byte count, tearing the old block down
 * before a new one is built.
 */
#include "formula/SeriesArray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

SeriesValue* SeriesArray::SetSize(int n, int nCurrent)
{
    if (n <= 0) {
        RemoveAll();
        return nullptr;
    }
    if (n != nCurrent || n != m_nCount || !m_pData) {
        RemoveAll();
        // 64-bit arithmetic keeps the product from wrapping: n = 100 needs 4 + 100 * 12 = 1204
        // bytes, and the limit below admits at most 178956970 elements.
        const uint64_t bytes = sizeof(int32_t) + static_cast<uint64_t>(n) * sizeof(SeriesValue);
        if (bytes > 0x7FFFFFFFu)
            return nullptr;
        char* block = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
        if (!block)
            return nullptr;
        const int32_t count = n;
        std::memcpy(block, &count, sizeof count);
        m_pData = reinterpret_cast<SeriesValue*>(block + sizeof(int32_t));
        for (int i = 0; i < n; ++i)
            ::new (static_cast<void*>(m_pData + i)) SeriesValue();
        m_nCount = n;
    }
    FillSeriesValues(m_pData, m_nCount, static_cast<double>(kNoDataMarker));
    return m_pData;
}

void SeriesArray::RemoveAll() noexcept
{
    if (m_pData) {
        for (int i = 0; i < m_nCount; ++i)
            m_pData[i].~SeriesValue();
        // malloc returned the address 4 bytes below the data, so that is the one to free.
        std::free(reinterpret_cast<char*>(m_pData) - sizeof(int32_t));
    }
    m_pData = nullptr;
    m_nCount = 0;
}
