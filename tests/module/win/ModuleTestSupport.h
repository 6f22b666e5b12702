// Helpers of the tests that load the module DLL into the sample host.
#pragma once

#include <windows.h>

#include <string>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/SampleHost.h"

namespace moduletest {

// A file beside the test program (the module DLL, its Setting folder).
inline std::string BesideProgram(const char* pszName)
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/") + 1) + pszName;
}

// Dispatches what is queued (a WM_QUIT is dropped).
inline void Pump()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// A formula of the host's own making in its map under its key, compiled.
inline CExpression* AddHostFormula(CSampleHost& host, const char* pszName, const char* pszSource, BYTE nType = 1)
{
    auto* pFormula = new CExpression(&host.ExprMap(), &host.VarMap(), &host.FuncMap());
    pFormula->SetName(pszName);
    pFormula->SetType(nType);
    pFormula->Compile(pszSource);
    auto* pValue = new CExpValue;
    pValue->SetData(pFormula);
    host.ExprMap().SetAt(pFormula->GetKey(), pValue);
    return pFormula;
}

}  // namespace moduletest
