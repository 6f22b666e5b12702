// The base of the test sheet's wizard pages. Every page edits its own copy
// of one settings block of the sheet's engine: the sheet copies the engine's
// block in (SetBlock) when it makes the page, the page shows and edits the
// copy, and hands it back (ApplyBlock) when it is left or Execute is
// pressed on it. Enter on a page is the sheet's Enter; the sheet's caption
// names the formula under test and the page.
//
// A page is made by its own New... function (tradetest/win/ExchPages.h)
// with the sheet as parent; the sheet appends it under its page id
// (CKivWizardSheet::AddPage) and hands it its block.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "shell/win/KivWizardPage.h"

class CExchCalcMain;
class CExchSettingBlock;

// The engine of the open test sheet: set by the sheet when its window is
// initialised, cleared by the sheet's destructor (while it still names that
// sheet's engine). Pages reach the engine through it when they are not
// handed one.
extern CExchCalcMain* ExchSheetEngine;

// The pages' ids (their templates), in the sheet's order.
enum : int {
    kExchPageMethod = 134,
    kExchPageBuy = 135,
    kExchPageClose = 136,
    kExchPageModel = 137,
    kExchPageTest = 138,
    kExchPageOptimize = 7121,
};

// The caption and title of the pages' message boxes.
extern const char kExchBoxCaption[];  // "评测系统提示"
// A warning box of the sheet or a page (caption kExchBoxCaption).
int ExchWarningBox(CWnd* pOwner, LPCSTR lpszText);

// "系统评测-" + (the formula's name + "-" when the engine's formula is set)
// + the page title.
CString ExchSheetCaption(const CExchCalcMain* pEngine, LPCSTR lpszPageTitle);

class CExchPage : public CKivWizardPage {
    DECLARE_DYNAMIC(CExchPage)
public:
    // pBlock: the page's block (a member of the derived page) or null;
    // lpszTitle: the page's title in the sheet's caption (a literal).
    CExchPage(UINT nIDTemplate, CWnd* pSheet, CExchSettingBlock* pBlock, LPCSTR lpszTitle);
    ~CExchPage() override;

    // Hands the page's block to pEngine, or without one to ExchSheetEngine
    // (CExchCalcMain::SetSettingBlock: copied only while no calculation
    // runs). 0 without an engine or a block.
    virtual int ApplyBlock(CExchCalcMain* pEngine = nullptr);
    // ApplyBlock, then the engine rebuilds its optimisation parameter set
    // from the header block's formula; 1 only when both succeed.
    virtual int ApplyBlockAndParams(CExchCalcMain* pEngine = nullptr);
    // Checks the controls (a failed check has shown its box and answers
    // FALSE), writes them into the block and applies it. Base: TRUE.
    virtual BOOL SaveToBlock();
    // Copies the given block (of the page's block type) into the page's
    // block; 1. Base: nothing, 0.
    virtual int SetBlock(CExchSettingBlock* pBlock);
    // Refills the controls from the block (called only while the page's
    // window exists). Base: nothing.
    virtual void Refresh();

    // The sheet's caption with this page's title.
    void OnSetActive() override;
    // Enter (WM_KEYDOWN or WM_CHAR 13) goes to the sheet as its Enter.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CExchSettingBlock* m_pBlock;
    LPCSTR m_lpszTitle;

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

// The page the sheet appends after a run with optimised parameters: the
// list of the run's results.
class CExchOptimizePage : public CExchPage {
    DECLARE_DYNAMIC(CExchOptimizePage)
public:
    using CExchPage::CExchPage;

    // The result list's columns; FALSE when they cannot be made (the page's
    // window exists when this is called).
    virtual BOOL SetupList() = 0;
    // Empties the result list and fills it from the engine's results.
    virtual void FillList() = 0;
    // The single-result dialog for the selected row (Execute reads "详情").
    virtual void ShowDetails() = 0;
};
