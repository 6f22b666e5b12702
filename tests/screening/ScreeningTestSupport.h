// Builders shared by the selection and combined-condition tests: line
// conditions, groups, a field-name dictionary laid out as the host lends it,
// and the bytes of a combined-condition record.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "formula/Condition.h"
#include "framework/core/Maps.h"
#include "tests/screening/AlarmTestSupport.h"

namespace screening_test {

using alarm_test::I32;
using alarm_test::LineBytes;
using alarm_test::MakeLine;
using alarm_test::Str;
using alarm_test::U16;
using alarm_test::U8;

inline std::string I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }

inline CConditionGroup* MakeGroup(const char* name, BYTE allOf, int16_t from = 0, int16_t to = 0)
{
    auto* g = new CConditionGroup;
    g->m_strName.Set(name);
    g->m_bAnyOf = allOf;
    g->m_nFirstDay = from;
    g->m_nSecondDay = to;
    return g;
}

// The bytes of a group record with the third and fourth numbers 0.
inline std::string GroupBytes(const std::string& name, int16_t from, int16_t to, uint8_t allOf,
                              const std::vector<std::string>& lines)
{
    std::string b = Str(name) + I16(from) + I16(to) + I16(0) + I32(0) + U8(allOf) +
                    I32(static_cast<int32_t>(lines.size()));
    for (const std::string& l : lines)
        b += l;
    return b;
}

inline std::string UnionBytes(const std::string& name, const std::vector<std::string>& groups)
{
    std::string b = Str(name) + I32(static_cast<int32_t>(groups.size()));
    for (const std::string& g : groups)
        b += g;
    return b;
}

// A field-name dictionary: group name -> field id -> {caption}.
class FieldNames {
public:
    void Add(const char* group, WORD id, const char* caption)
    {
        void* p = nullptr;
        if (!m_groups.Lookup(group, p)) {
            p = &m_maps.emplace_back();
            m_groups.SetAt(group, p);
        }
        m_captions.push_back(CString(caption));
        static_cast<CMapWordToPtr*>(p)->SetAt(id, &m_captions.back());
    }
    const void* Dictionary() const { return &m_groups; }

private:
    CMapStringToPtr m_groups;
    std::deque<CMapWordToPtr> m_maps;
    std::deque<CString> m_captions;
};

}  // namespace screening_test
