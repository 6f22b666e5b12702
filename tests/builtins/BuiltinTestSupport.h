// Helpers of the built-in tests: a help file written from bytes, and a
// function map installed as the shared one for a test's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "tests/core/TempFile.h"

namespace builtintest {

// A help file at a temporary path, made the descriptors' help file until
// the object goes.
class HelpFile {
public:
    explicit HelpFile(const std::string& bytes) : m_file("FunctionHelp.cfg")
    {
        Write(bytes);
        SetFunctionHelpFile(m_file.c_str());
    }
    ~HelpFile() { SetFunctionHelpFile(nullptr); }
    HelpFile(const HelpFile&) = delete;
    HelpFile& operator=(const HelpFile&) = delete;

    void Write(const std::string& bytes)
    {
        std::FILE* f = std::fopen(m_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const char* Path() const { return m_file.c_str(); }

private:
    TempFile m_file;
};

// The descriptor stored under name, or null.
inline CFunExpresion* FunctionIn(const CExprNameMap& map, const char* name)
{
    CObject* p = nullptr;
    if (!map.Lookup(name, p) || !p)
        return nullptr;
    return DYNAMIC_DOWNCAST(CFunExpresion, p);
}

// The three shared maps with the given function map for the scope.
class SharedFunctions {
public:
    explicit SharedFunctions(CExprNameMap* pFunctions)
    {
        InstallNameMapValueHooks();
        m_pVariables = new CExprNameMap;
        SetSharedNameMaps(nullptr, m_pVariables, pFunctions);
    }
    ~SharedFunctions()
    {
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        CExprNameMap::RemoveAll(m_pVariables, TRUE);
    }
    SharedFunctions(const SharedFunctions&) = delete;
    SharedFunctions& operator=(const SharedFunctions&) = delete;

private:
    CExprNameMap* m_pVariables;
};

}  // namespace builtintest
