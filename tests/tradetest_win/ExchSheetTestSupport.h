// The trading-test sheet in this program (not through the module DLL): a
// sample host with its trading-test answers, a module folder of its own
// (the engine's exchsetting.cfg goes there), message boxes answered and
// noted, a formula in the host's maps, and the sheet made modeless so that
// a test drives it with messages.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/App.h"
#include "framework/win/MessageBox.h"
#include "host/HostTradeAnswers.h"
#include "host/SampleHost.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"
#include "tests/core/TempFile.h"
#include "tests/harness/WindowFind.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/win/ExchPage.h"
#include "tradetest/win/SheetExchMain.h"

namespace exchwin {

inline void Pump()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

// Every message box: its text and caption noted, answered IDOK.
struct Boxes {
    std::vector<std::string> texts, captions;
    std::vector<UINT> types;
    static int Respond(HWND, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType, void* pContext)
    {
        auto* self = static_cast<Boxes*>(pContext);
        self->texts.push_back(lpszText ? lpszText : "");
        self->captions.push_back(lpszCaption ? lpszCaption : "");
        self->types.push_back(nType);
        return IDOK;
    }
    void Clear()
    {
        texts.clear();
        captions.clear();
        types.clear();
    }
};

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<TempFile>("exchsheet");
        std::filesystem::create_directory(m_dir->path());
        m_folder = m_dir->path() + kPathSep;
        std::filesystem::create_directory(m_folder + "Setting");
        SetModuleFilePath((m_folder + "FormulaModule.dll").c_str());
        ASSERT_TRUE(host.Create(false));
        AttachHost(host.GetWindow());
        ResetExchEngineValues();
        rules = InstallTradeAnswers(host);
        AfxSetMessageBoxResponder(&Boxes::Respond, &boxes);
        formula = AddFormula("T", "X: C; Y: MA(C,5);");
        other = AddFormula("U", "Z: O;");
    }
    void TearDown() override
    {
        CloseSheet();
        AfxSetMessageBoxResponder(nullptr, nullptr);
        DetachHost();
        SetHostMainWindow(nullptr);
        host.Destroy();
        Pump();
        SetModuleFilePath(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_dir->path(), ec);
    }

    // A formula of the host's maps under its key, compiled (the map owns it).
    CExpression* AddFormula(const char* pszName, const char* pszSource, BYTE nType = 1)
    {
        auto* pFormula = new CExpression(&host.ExprMap(), &host.VarMap(), &host.FuncMap());
        pFormula->SetName(pszName);
        pFormula->SetType(nType);
        EXPECT_EQ(pFormula->Compile(pszSource), 0) << pszName;
        auto* pValue = new CExpValue;
        pValue->SetData(pFormula);
        host.ExprMap().SetAt(pFormula->GetKey(), pValue);
        return pFormula;
    }

    // The sheet (of class T), modeless and shown, parent pParent.
    template <class T = CSheetExchMain>
    T* OpenSheet(CWnd* pParent = nullptr)
    {
        auto* pSheet = new T(pParent);
        sheet.reset(pSheet);
        sheet->m_nShowMode = 2;  // no animation
        if (!sheet->Create(IDD_EXCH_SHEET, pParent))
            return nullptr;
        sheet->ShowWindow(SW_SHOW);
        Pump();
        return pSheet;
    }
    void CloseSheet()
    {
        if (!sheet)
            return;
        if (sheet->GetSafeHwnd())
            sheet->DestroyWindow();
        sheet.reset();
        Pump();
    }

    HWND Sheet() const { return sheet ? sheet->GetSafeHwnd() : nullptr; }
    UINT CompileData() const { return host.MessageId(HostMessage::CompileData); }
    UINT CompileDragData() const { return host.MessageId(HostMessage::CompileDragData); }
    LRESULT Notify(int nCode, LPARAM lParam) { return ::SendMessageA(Sheet(), CompileData(), nCode, lParam); }
    // The formula handed to the sheet as the formula search hands it.
    void HandFormula(CExpression* pFormula)
    {
        ::SendMessageA(Sheet(), CompileDragData(), CDD_FORMULA, reinterpret_cast<LPARAM>(pFormula));
    }
    void Click(int nId)
    {
        ::SendMessageA(Sheet(), WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(Sheet(), nId)));
        Pump();
    }
    std::string Caption() const { return harness::WindowTextBytes(Sheet()); }
    std::string ExecuteText() const { return harness::ControlTextBytes(Sheet(), IDC_EXCH_EXECUTE); }
    bool Enabled(int nId) const { return ::IsWindowEnabled(::GetDlgItem(Sheet(), nId)) != FALSE; }
    bool Visible(int nId) const { return ::IsWindowVisible(::GetDlgItem(Sheet(), nId)) != FALSE; }
    int ActiveId() const
    {
        CKivWizardPage* pPage = sheet->GetActivePage();
        return pPage ? pPage->m_nPageId : -1;
    }
    // Shows the page as the sheet itself does (no page is asked).
    bool Activate(int nPageId)
    {
        CKivWizardPage* pPage = sheet->FindPage(nPageId);
        return pPage && sheet->SetActivePage(pPage, -1);
    }
    // Every stock of the host's market with bars, nRepeat times over.
    void TestAllStocks(int nRepeat = 1)
    {
        CMarketStore& store = host.Market().Store();
        CExchTestRange& range = sheet->m_engine.m_testRange;
        range.m_stocks.RemoveAll();
        for (int r = 0; r < nRepeat; ++r)
            for (int i = 0; i < store.GetStockCount(); ++i)
                if (!host.Market().BarsOf(store.GetStockAt(i).key.code).empty())
                    range.m_stocks.Add(const_cast<CStockInfo*>(&store.GetStockAt(i)));
    }
    // A test that buys whenever X (the close) is above 1, over every stock
    // of the market nRepeat times over.
    void PrepareRun(int nRepeat = 1)
    {
        TestAllStocks(nRepeat);
        CExchMoneyRule& rule = sheet->m_engine.m_moneyRule;
        rule.m_days = 100;
        rule.m_buyLine = "X";
        rule.m_buyCompare.m_nOperator = 0;
        rule.m_buyCompare.m_strValue1.Set(CString("1"));
        sheet->m_engine.m_testRange.m_singleStock = 0;
    }
    // One parameter flagged for optimisation in the engine's set.
    void FlagOneParameter()
    {
        CExchParamSet& set = sheet->m_engine.m_paramSet;
        ASSERT_TRUE(set.Allocate(1));
        set.m_count = 1;
        set.m_entries[0].SetName("N");
        set.m_entries[0].m_from = 3;
        set.m_entries[0].m_to = 5;
        set.m_entries[0].m_step = 1;
        set.m_flags[0] = 'y';
    }
    std::string SettingFile() const { return m_folder + "Setting" + kPathSep + "exchsetting.cfg"; }

    CSampleHost host;
    std::shared_ptr<CExchHostRules> rules;
    Boxes boxes;
    CExpression* formula = nullptr;
    CExpression* other = nullptr;
    std::unique_ptr<CSheetExchMain> sheet;

private:
    std::unique_ptr<TempFile> m_dir;
    std::string m_folder;
};

}  // namespace exchwin
