// Helpers of the formula, tree and value tests: archives over memory, byte
// builders for expected records, small trees, and a fixture that keeps the
// module-wide maps and hooks of each test to itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formula/CompileError.h"
#include "formula/ExprNode.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/File.h"

namespace exprtest {

// The bytes a storing archive writes.
template <class F>
std::string Store(F&& write)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        write(ar);
        ar.Close();
    }
    return std::string(reinterpret_cast<const char*>(mem.GetBuffer()), static_cast<size_t>(mem.GetLength()));
}

// Reads bytes with a loading archive; returns the bytes left unread.
template <class F>
ULONGLONG Load(const std::string& bytes, F&& read)
{
    std::vector<BYTE> buffer(bytes.begin(), bytes.end());
    CMemFile mem(buffer.empty() ? nullptr : buffer.data(), static_cast<UINT>(buffer.size()));
    CArchive ar(&mem, CArchive::load);
    read(ar);
    return ar.GetBytesLeft();
}

// Little-endian record builder.
struct Bytes {
    std::string s;
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& I16(int16_t v) { return Raw(&v, 2); }
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    Bytes& F64(double v) { return Raw(&v, 8); }
    // The archive's string form for texts below 255 bytes.
    Bytes& Str(const std::string& text)
    {
        U8(static_cast<uint8_t>(text.size()));
        s += text;
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        s += text;
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        s.append(n, '\0');
        return *this;
    }
    Bytes& Raw(const void* p, size_t n)
    {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

// The numeric parameter record: value, maximum, minimum, description, step.
inline std::string NumericRecord(double value, double max, double min, const std::string& description,
                                 double step)
{
    return Bytes().F64(value).F64(max).F64(min).Str(description).F64(step).s;
}

inline CExprNode* Leaf(const char* name, BYTE code = kNodeName)
{
    CExprNode* p = new CExprNode;
    p->m_nCode = code;
    p->SetText(name);
    return p;
}

inline CExprNode* Number(double d)
{
    CExprNode* p = new CExprNode;
    p->m_nCode = kNodeNumber;
    p->SetConstant(d);
    return p;
}

inline CExprNode* Node(BYTE code, CExprNode* pLeft, CExprNode* pRight)
{
    CExprNode* p = new CExprNode;
    p->m_nCode = code;
    p->m_pLeft = pLeft;
    p->m_pRight = pRight;
    return p;
}

inline CNumericValue* NewNumber(double value, double min = 0, double max = 0)
{
    CNumericValue* p = new CNumericValue;
    p->SetValue(value);
    p->SetMin(min);
    p->SetMax(max);
    return p;
}

// A formula value holding a new formula of that type and name.
inline CExpValue* NewFormulaValue(BYTE type, const char* name)
{
    CExpression* pFormula = new CExpression;
    pFormula->SetType(type);
    pFormula->SetName(name);
    CExpValue* pValue = new CExpValue;
    pValue->SetData(pFormula);
    return pValue;
}

inline CExpression* FormulaOf(CObject* pValue)
{
    return pValue ? static_cast<CValue*>(pValue)->GetFormula() : nullptr;
}

// Each test starts with no shared maps, no data source, the value hooks of
// the name maps installed and an empty compile-error list, and leaves them so.
class ModuleStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallNameMapValueHooks();
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        SetDefaultDataSource(nullptr, 0);
        ClearCompileErrors();
    }
    void TearDown() override
    {
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        SetDefaultDataSource(nullptr, 0);
        ClearCompileErrors();
    }
};

}  // namespace exprtest
