// Statement records and files for the tests of the record array, the
// statement-file reader and the data source's statement operations.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/StatementFile.h"

inline FinanceStatementRecord MakeStatement(const char* code, int32_t date, float item0 = 0.0f, float item1 = 0.0f)
{
    FinanceStatementRecord r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.code, code, 6);
    r.date = date;
    r.items[0] = item0;
    r.items[1] = item1;
    return r;
}

inline std::string StatementBytes(const std::vector<FinanceStatementRecord>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(FinanceStatementRecord));
}

// A block file of the current format listing the codes (market 0x1101).
inline std::string BlockFileBytes(const std::vector<const char*>& codes)
{
    std::string bytes("\x78\x03\x00\x00", 4);
    for (const char* c : codes) {
        bytes += std::string("\x01\x11", 2);
        bytes += std::string(c, 6);
    }
    return bytes;
}

inline void FillArray(CStockRecordArray& array, const std::vector<FinanceStatementRecord>& records)
{
    array.Free();
    for (const FinanceStatementRecord& r : records)
        array.Append(&r, sizeof r);
}

inline int32_t DateOf(const CStockRecordArray& array, int i)
{
    int32_t d = 0;
    if (const BYTE* p = array.GetAt(i))
        std::memcpy(&d, p + 6, 4);
    return d;
}

// Item k of record i (records are packed: read by copying).
inline float ItemOf(const CStockRecordArray& array, int i, int k)
{
    float v = 0.0f;
    if (const BYTE* p = array.GetAt(i))
        std::memcpy(&v, p + 14 + 4 * k, 4);
    return v;
}

inline std::vector<int32_t> DatesOf(const CStockRecordArray& array)
{
    std::vector<int32_t> dates;
    for (int i = 0; i < array.GetCount(); ++i)
        dates.push_back(DateOf(array, i));
    return dates;
}

// Quarterly reports of three years from 2021.
inline std::vector<FinanceStatementRecord> QuarterlyStatements(const char* code, float base = 0.0f)
{
    std::vector<FinanceStatementRecord> records;
    for (int y = 2021; y <= 2023; ++y)
        for (const int md : {331, 630, 930, 1231})
            records.push_back(MakeStatement(code, y * 10000 + md, base + static_cast<float>(y - 2021),
                                            static_cast<float>(md)));
    return records;
}
