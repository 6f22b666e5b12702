// The report edits of the trading tester: a read-only rich edit that
// appends text in colours, and its kind that explains the report's labels
// in a tip read from "EXCHTIP.INI" in the module's Setting folder.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/RichEdit.h"

class CExchReport;
class CZRDataTip;

class CRichEditCtrlEx : public CRichEditCtrl {
    DECLARE_DYNAMIC(CRichEditCtrlEx)
public:
    // A visible bordered child with both scroll bars, read-only and
    // multi-line, in the stock GUI font, with an empty rectangle.
    virtual BOOL Create(CWnd* pParentWnd, UINT nID);
    void Clear();
    void AppendText(LPCSTR lpszText, COLORREF colour);
    void AppendLine(LPCSTR lpszText, COLORREF colour);
    // A report page as it was built: a clear when it asks for one, its runs
    // in order, the caret back to the start when it asks.
    void ShowReport(const CExchReport& report);

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
};

// The explanation of a report label (its text without the colon); empty
// when the file or the key is missing.
CString GetExchTip(LPCSTR lpszKey);

class CExchResultEdit : public CRichEditCtrlEx {
    DECLARE_DYNAMIC(CExchResultEdit)
public:
    CExchResultEdit() = default;
    ~CExchResultEdit() override;

    // Makes the tip once and shortens the module's tip delay to 50 ms.
    void InitTip();
    CZRDataTip* GetTip() const { return m_pTip; }

    // The word under a client point and, unless kWordOnly is given, its tip
    // text (both empty when there is none).
    enum : UINT { kWordOnly = 2 };
    CString WordAtPoint(CPoint point, UINT nFlags, CString* pWord = nullptr);

protected:
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnDestroy() override;

private:
    CZRDataTip* m_pTip = nullptr;
};
