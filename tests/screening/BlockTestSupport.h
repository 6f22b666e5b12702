// A block class laid out as a host hands it over: stock records, weights,
// value arrays and blocks, all owned by the builder.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/StockInfo.h"
#include "screening/BlockAnalysisCore.h"

namespace block_test {

class ClassBuilder {
public:
    explicit ClassBuilder(const char* name = "行业") { m_class.name = name; m_class.formulaNames = nullptr; }
    ~ClassBuilder()
    {
        for (BlockRecord* p : m_blocks)
            delete p;
    }
    ClassBuilder(const ClassBuilder&) = delete;
    ClassBuilder& operator=(const ClassBuilder&) = delete;

    // A stock of the class; no values when the list is empty. Its position.
    int Stock(uint16_t market, const char* code, const char* name, double weight, std::vector<double> values)
    {
        CStockInfo& s = m_stocks.emplace_back();
        s.key.market = market;
        std::memcpy(s.key.code, code, 6);
        SetName(s, name);
        m_weights.push_back(weight);
        CBlockValueArray& a = m_values.emplace_back();
        for (double v : values)
            a.Add(v);
        m_class.stocks.Add(&s);
        m_class.weights.Add(&m_weights.back());
        m_class.values.Add(&a);
        return static_cast<int>(m_class.stocks.GetSize()) - 1;
    }
    // A block of stocks given by their positions in the class; extra
    // records (not in the class) may be appended with Foreign.
    BlockRecord& Block(const char* name, std::initializer_list<int> positions)
    {
        auto* p = new BlockRecord;
        p->name = name;
        for (int k : positions)
            p->stocks.Add(m_class.stocks.GetAt(k));
        m_blocks.push_back(p);
        m_class.blocks.Add(p);
        return *p;
    }
    // A stock record the class does not hold.
    const CStockInfo* Foreign(uint16_t market, const char* code, const char* name)
    {
        CStockInfo& s = m_foreign.emplace_back();
        s.key.market = market;
        std::memcpy(s.key.code, code, 6);
        SetName(s, name);
        return &s;
    }

    BlockClassRecord& Class() { return m_class; }
    CBlockCodeIndex Index()
    {
        CBlockCodeIndex index;
        index.Build(m_class);
        return index;
    }

private:
    // Sixteen bytes, not terminated when the name fills them.
    static void SetName(CStockInfo& s, const char* name)
    {
        std::memset(s.name, 0, sizeof s.name);
        std::memcpy(s.name, name, std::min(std::strlen(name), sizeof s.name));
    }

    BlockClassRecord m_class;
    std::deque<CStockInfo> m_stocks, m_foreign;
    std::deque<double> m_weights;
    std::deque<CBlockValueArray> m_values;
    std::vector<BlockRecord*> m_blocks;
};

inline BlockColumn Column(const char* title, const char* formula, int statistic, int format = 1)
{
    BlockColumn c;
    c.title = title;
    c.formula = formula;
    c.statistic = statistic;
    c.format = format;
    return c;
}

}  // namespace block_test
