// The fixture of the formula-tree window tests: a host window, a module
// folder of its own, the module's own shared maps (no host answers the
// handshake) and formulas put into the expression map.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/core/TempFile.h"
#include "tests/manager/FormulaValueSupport.h"

class TreeWindowTest : public ctltest::HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        m_dir = std::make_unique<TempFile>("module");
        std::filesystem::create_directory(m_dir->path());
        SetModuleFilePath((m_dir->path() + "\\formula.dll").c_str());
        DetachHost();
        SetBuiltinRegistration([](CExprNameMap*) {});
        AttachHost(nullptr);
    }
    void TearDown() override
    {
        DetachHost();
        SetBuiltinRegistration(nullptr);
        SetModuleFilePath(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_dir->path(), ec);
        HostWindowTest::TearDown();
    }
    // A formula stored in the shared expression map under its key.
    static CExpValue* Add(LPCSTR name, BYTE type, LPCSTR description, DWORD flags)
    {
        CExpValue* pValue = MakeTestFormulaValue(name, type, description, flags);
        GetHostExprMap()->SetAt(pValue->GetFormula()->GetKey(), pValue);
        return pValue;
    }

    std::unique_ptr<TempFile> m_dir;
};
