// Tables the sample host lends in the handshake: the field-name dictionary
// (slot 7) and the finance-field table (slot 10). Both are framework maps
// the module walks by layout, so they are built from the framework classes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/core/Types.h"

// One entry of a dictionary group: the module reads the caption, its first
// field.
struct HostFieldName {
    CString caption;
};

// Group name ("股本数据", "财务数据", "股票行情字段", "联动分析") -> a
// CMapWordToPtr from a 16-bit field id to a HostFieldName.
class CHostFieldNames {
public:
    CHostFieldNames();
    ~CHostFieldNames();
    CHostFieldNames(const CHostFieldNames&) = delete;
    CHostFieldNames& operator=(const CHostFieldNames&) = delete;

    // The object lent in slot 7.
    CMapStringToPtr* Dictionary() noexcept { return &m_groups; }
    // The caption of a field of a group, or null.
    const HostFieldName* Find(LPCSTR lpszGroup, WORD nId) const;

private:
    void AddGroup(LPCSTR lpszGroup, const struct FieldCaption* pFirst, size_t nCount);

    CMapStringToPtr m_groups;
    std::vector<std::unique_ptr<CMapWordToPtr>> m_idMaps;
    std::deque<HostFieldName> m_names;  // stable addresses: the maps point into it
};

// Upper-cased finance item name -> two int32, the first the field id.
class CHostFinanceFields {
public:
    CHostFinanceFields();
    CHostFinanceFields(const CHostFinanceFields&) = delete;
    CHostFinanceFields& operator=(const CHostFinanceFields&) = delete;

    CMapStringToPtr* Table() noexcept { return &m_table; }
    // What slot 10 holds: the address of the table pointer.
    CMapStringToPtr** TablePointer() noexcept { return &m_pTable; }

private:
    CMapStringToPtr m_table;
    CMapStringToPtr* m_pTable;
    std::vector<std::array<int32_t, 2>> m_entries;  // sized once: the map points into it
};
