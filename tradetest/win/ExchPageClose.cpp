/*
 * Keeps the close-out rules in the page's own m_block and moves them between that block and the
 * dialog controls. SetBlock copies a block in, FillControls writes it to the controls, and
 * SaveToBlock reads the controls back and hands the result on through ApplyBlock. Leaving the page
 * runs Validate first, so values that it refuses do not reach the block by that way. The id tables
 * tie array positions to controls, and both the subclassing and the filling rely on their order.
 */
#include "tradetest/win/ExchPageClose.h"

#include <cmath>
#include <cstdlib>

#include "tradetest/win/ExchPages.h"
#include "tradetest/win/ExchSheetIds.h"

namespace {

// The order is fixed by FillControls: entries 0 to 2 take the three float fields and entries 3 to
// 6 the four 16-bit ones. m_edits uses the same positions, so a new id in the middle would shift
// values into the wrong fields.
const UINT kEditIds[7] = {IDC_CLOSE_TARGET_BARS,  IDC_CLOSE_PROFIT,    IDC_CLOSE_LOSS,        IDC_CLOSE_FALL_BARS,
                          IDC_CLOSE_FALL_PERCENT, IDC_CLOSE_SIDE_BARS, IDC_CLOSE_SIDE_PERCENT};
const UINT kCheckIds[5] = {IDC_CLOSE_TARGET_ON, IDC_CLOSE_PROFIT_ON, IDC_CLOSE_LOSS_ON, IDC_CLOSE_FALL_ON,
                           IDC_CLOSE_SIDE_ON};

// A 16-bit field from a number, truncated towards zero and kept in range.
int16_t ToShort(double v)
{
    // NaN is the one value that differs from itself. It has to go first, because it would pass
    // both range tests below and its conversion to an integer is undefined.
    if (!(v == v))
        return 0;
    v = std::trunc(v);
    // The range is checked before the cast, since casting a double that does not fit is undefined.
    // 40000 becomes 32767, while -3.7 has already been cut to -3 and passes through.
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace

IMPLEMENT_DYNAMIC(CExchPageClose, CExchPage)

CExchPage* NewExchPageClose(CWnd* pSheet) { return new CExchPageClose(pSheet); }

CExchPageClose::CExchPageClose(CWnd* pSheet) : CExchPage(IDD_EXCH_PAGE_CLOSE, pSheet, &m_block, "平仓设置") {}

CExchPageClose::~CExchPageClose() = default;

int CExchPageClose::SetBlock(CExchSettingBlock* pBlock)
{
    // The type tag is what makes the downcast below valid; a null block or one of another type
    // leaves m_block as it was and gives 0.
    if (!pBlock || pBlock->m_nType != kExchBlockCloseRule)
        return 0;
    m_block.Copy(*static_cast<CExchCloseRule*>(pBlock));
    return 1;
}

BOOL CExchPageClose::OnInitDialog()
{
    CExchPage::OnInitDialog();
    for (int i = 0; i < 7; ++i)
        m_edits[i].SubclassDlgItem(kEditIds[i], this);
    for (int i = 0; i < 5; ++i)
        m_checks[i].SubclassDlgItem(kCheckIds[i], this);
    return TRUE;
}

void CExchPageClose::OnSetActive()
{
    CExchPage::OnSetActive();
    FillControls();
}

void CExchPageClose::FillControls()
{
    // Refresh comes here as well, and without a window there are no controls to write to.
    if (!GetSafeHwnd())
        return;
    const int32_t flags[5] = {m_block.m_targetOn, m_block.m_takeProfitOn, m_block.m_stopLossOn, m_block.m_fallBackOn,
                              m_block.m_sidewaysOn};
    for (int i = 0; i < 5; ++i)
        CheckDlgButton(static_cast<int>(kCheckIds[i]), flags[i] ? BST_CHECKED : BST_UNCHECKED);
    CString text;
    const float floats[3] = {m_block.m_targetBars, m_block.m_takeProfitPercent, m_block.m_stopLossPercent};
    for (int i = 0; i < 3; ++i) {
        // The format prints no decimals, which loses nothing for values that SaveToBlock stored,
        // as those are whole: 5.0 shows as "5".
        text.Format("%.f", static_cast<double>(floats[i]));
        SetDlgItemText(static_cast<int>(kEditIds[i]), text.GetString());
    }
    const int shorts[4] = {m_block.m_fallBackBars, m_block.m_fallBackPercent, m_block.m_sidewaysBars,
                           m_block.m_sidewaysPercent};
    for (int i = 0; i < 4; ++i) {
        text.Format("%d", shorts[i]);
        SetDlgItemText(static_cast<int>(kEditIds[3 + i]), text.GetString());
    }
}

namespace {

CString ItemText(CWnd& page, UINT nId)
{
    CString text;
    page.GetDlgItemText(static_cast<int>(nId), text);
    text.Trim();
    return text;
}

}  // namespace

BOOL CExchPageClose::Validate()
{
    struct Check {
        UINT nCheck;
        UINT nEdit;
        const char* empty;
        const char* notAbove;
    };
    // Values are stored by their whole part, so a value must be at least 1
    // to be above 0 once stored.
    static const Check kChecks[3] = {
        {IDC_CLOSE_TARGET_ON, IDC_CLOSE_TARGET_BARS, "平仓周期不能为空", "平仓周期必须大于0"},
        {IDC_CLOSE_PROFIT_ON, IDC_CLOSE_PROFIT, "目标利润止赢不能为空", "目标利润止赢必须大于0"},
        {IDC_CLOSE_LOSS_ON, IDC_CLOSE_LOSS, "损失止损不能为空", "最大损失止损必须大于0"},
    };
    for (const Check& c : kChecks) {
        // A rule that is switched off is not checked, so its field may stay empty or hold 0.
        if (IsDlgButtonChecked(static_cast<int>(c.nCheck)) != BST_CHECKED)
            continue;
        const CString text = ItemText(*this, c.nEdit);
        if (text.IsEmpty()) {
            ExchWarningBox(this, c.empty);
            return FALSE;
        }
        // atoi stops at the first character that is no digit, as it does in SaveToBlock: "0.9"
        // gives 0 and is refused, "1.9" gives 1, passes and is stored as 1.
        if (std::atoi(text.GetString()) < 1) {
            ExchWarningBox(this, c.notAbove);
            return FALSE;
        }
    }
    // One checked rule out of the five is enough, the fall-back and sideways ones included.
    for (UINT nId : kCheckIds)
        if (IsDlgButtonChecked(static_cast<int>(nId)) == BST_CHECKED)
            return TRUE;
    ExchWarningBox(this, "平仓条件不能为空");
    return FALSE;
}

BOOL CExchPageClose::SaveToBlock()
{
    // Without a window the controls cannot be read, so the block goes to ApplyBlock with the
    // values it already has.
    if (GetSafeHwnd()) {
        auto on = [this](UINT nId) { return IsDlgButtonChecked(static_cast<int>(nId)) == BST_CHECKED ? 1 : 0; };
        auto whole = [this](UINT nId) { return std::atoi(ItemText(*this, nId).GetString()); };
        auto number = [this](UINT nId) { return std::atof(ItemText(*this, nId).GetString()); };
        m_block.m_targetOn = on(IDC_CLOSE_TARGET_ON);
        m_block.m_takeProfitOn = on(IDC_CLOSE_PROFIT_ON);
        m_block.m_stopLossOn = on(IDC_CLOSE_LOSS_ON);
        m_block.m_fallBackOn = on(IDC_CLOSE_FALL_ON);
        m_block.m_sidewaysOn = on(IDC_CLOSE_SIDE_ON);
        m_block.m_targetBars = static_cast<float>(whole(IDC_CLOSE_TARGET_BARS));
        m_block.m_takeProfitPercent = static_cast<float>(whole(IDC_CLOSE_PROFIT));
        m_block.m_stopLossPercent = static_cast<float>(whole(IDC_CLOSE_LOSS));
        m_block.m_fallBackBars = ToShort(whole(IDC_CLOSE_FALL_BARS));
        m_block.m_sidewaysBars = ToShort(whole(IDC_CLOSE_SIDE_BARS));
        // The percentages are read as decimals and then cut by ToShort, so "2.9" is stored as 2;
        // text that is no number reads as 0.
        m_block.m_fallBackPercent = ToShort(number(IDC_CLOSE_FALL_PERCENT));
        m_block.m_sidewaysPercent = ToShort(number(IDC_CLOSE_SIDE_PERCENT));
    }
    return ApplyBlock() ? TRUE : FALSE;
}

BOOL CExchPageClose::OnKillActive(int nDirection)
{
    // A move in direction -1 is let through with nothing checked or saved, so incomplete input
    // does not hold the user on the page.
    if (nDirection == -1)
        return TRUE;
    if (!Validate())
        return FALSE;
    const BOOL bSaved = SaveToBlock();
    ApplyBlock();
    return bSaved;
}
