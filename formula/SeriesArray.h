// The element array that the data source keeps per series type. Unlike the
// series handed to the host, it lives on the module's own heap.
#pragma once

#include "formula/SeriesValue.h"

class SeriesArray {
public:
    SeriesArray() noexcept = default;
    ~SeriesArray() { RemoveAll(); }
    SeriesArray(const SeriesArray&) = delete;
    SeriesArray& operator=(const SeriesArray&) = delete;

    // n <= 0 empties the array and returns null. Otherwise the array is made
    // anew when n differs from nCurrent or from the array's own count (so a
    // wrong nCurrent never lets the fill pass the end), or when there is no
    // data; then every value becomes the no-data marker. Returns the data
    // (null when the allocation failed: the array is then empty).
    SeriesValue* SetSize(int n, int nCurrent);
    // Destroys the elements (releasing their attachments) and frees the array.
    void RemoveAll() noexcept;

    SeriesValue* GetData() const noexcept { return m_pData; }
    int GetCount() const noexcept { return m_nCount; }
    bool IsEmpty() const noexcept { return m_pData == nullptr; }

private:
    SeriesValue* m_pData = nullptr;  // element count stored in the 4 bytes before it
    int m_nCount = 0;
};
static_assert(sizeof(SeriesArray) == 8, "data pointer and count");
