// The buy page and the market-model page in the test sheet: the buy
// condition's controls per formula type and operator, the money and
// continuous-signal rows, each page's boxes, the stocks chosen through the
// host's stock search, deleting rows, keys for the search, and the host's
// group stocks merged when the page is left.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ExchSheetTestSupport.h"
#include "host/HostAlarmAnswers.h"
#include "host/HostTestStocks.h"
#include "host/HostTradeFormulas.h"
#include "tests/harness/Screenshot.h"
#include "tradetest/ExchPageRules.h"
#include "tradetest/win/ExchPageBuy.h"
#include "tradetest/win/ExchPageModel.h"
#include "tradetest/win/ExchSheetIds.h"

namespace {

using namespace exchwin;

// Copies at most six bytes of the code and adds no terminator. The struct starts zeroed, so a
// shorter code is padded with zeros and "" gives six zero bytes; code that reads such a key must
// compare by length, not as a C string.
StockCode Key(uint16_t market, const char* code)
{
    StockCode key = {market, {}};
    memcpy(key.code, code, strlen(code) < 6 ? strlen(code) : 6);
    return key;
}

// Counts the Enter keys the sheet receives, and keeps them from it.
struct SheetKeys {
    // A window procedure is a plain function and gets no object, so Proc finds its counter and the
    // old procedure here. That allows one SheetKeys at a time.
    static SheetKeys* s_pActive;
    HWND hSheet;
    WNDPROC pfnOld;
    int nEnter = 0;
    explicit SheetKeys(HWND h) : hSheet(h)
    {
        // Set before the procedure is installed, because Proc reads it for whatever message the
        // window gets next.
        s_pActive = this;
        pfnOld = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    }
    // Puts the old procedure back before clearing s_pActive; in the other order a message arriving
    // in between would make Proc go through a null pointer. A test holds this object as a local,
    // so it ends before the fixture tears the sheet down.
    ~SheetKeys()
    {
        ::SetWindowLongPtrA(hSheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOld));
        s_pActive = nullptr;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        // Enter is counted and stops here, so the sheet's own handling of it cannot press a button
        // or change the page during the test. Other messages go on to the old procedure.
        if (msg == WM_KEYDOWN && w == VK_RETURN) {
            ++s_pActive->nEnter;
            return 0;
        }
        return ::CallWindowProcA(s_pActive->pfnOld, h, msg, w, l);
    }
};
SheetKeys* SheetKeys::s_pActive = nullptr;

// The helpers read and work the page that is active at the time of the call, through window
// messages and its control ids. They are public because the case table of the bad-values test
// holds lambdas that reach them through a PagesTest&, which a derived test may not do with
// protected members.
class PagesTest : public SheetTest {
public:
    void SetUp() override
    {
        SheetTest::SetUp();
        // The formulas go into the host before the sheet opens, so that ShowBuyPageFor can later
        // find them there by name and type.
        ASSERT_EQ(AddHostTradeFormulas(host), kHostTradeFormulaCount);
        ASSERT_NE(OpenSheet(), nullptr);
    }
    // Looked up anew on each call, so Item, Shown, On and Text follow a page change without a
    // stored handle going stale. With no active page it is null, and the controls then read as not
    // shown and not enabled.
    HWND Page() const { return sheet->GetActivePage() ? sheet->GetActivePage()->GetSafeHwnd() : nullptr; }
    HWND Item(int nId) const { return ::GetDlgItem(Page(), nId); }
    bool Shown(int nId) const { return ::IsWindowVisible(Item(nId)) != FALSE; }
    bool On(int nId) const { return ::IsWindowEnabled(Item(nId)) != FALSE; }
    std::string Text(int nId) const { return harness::ControlTextBytes(Page(), nId); }
    // Reads the combo's list whether or not the combo is visible, which lets tests check the
    // entries of hidden rows. A combo with an empty list gives an empty vector.
    std::vector<std::string> Entries(int nId) const
    {
        std::vector<std::string> v;
        const LRESULT n = ::SendMessageA(Item(nId), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[256] = {};
            ::SendMessageA(Item(nId), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            v.emplace_back(text);
        }
        return v;
    }
    // A choice in a combo as the user makes it.
    void Choose(int nId, int nIndex)
    {
        ::SendMessageA(Item(nId), CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
        ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(nId)));
        // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so the notice is sent to the page by hand
        // above. Pumping then lets posted work finish before the test reads the controls.
        Pump();
    }
    // Tells the page of a click without going through the button, so a check box or radio button
    // does not change its state. Tests set that state with Check first and then call this.
    void ClickItem(int nId)
    {
        ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(Item(nId)));
        Pump();
    }
    // Changes the mark alone; BM_SETCHECK sends no BN_CLICKED, so the page does not react until
    // ClickItem follows.
    void Check(int nId, bool bOn) { ::SendMessageA(Item(nId), BM_SETCHECK, bOn ? BST_CHECKED : BST_UNCHECKED, 0); }
    void SetDate(int nId, WORD y, WORD m, WORD d)
    {
        SYSTEMTIME st = {};
        st.wYear = y, st.wMonth = m, st.wDay = d;
        ::SendMessageA(Item(nId), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
    // The formula chosen on the method page, then the buy page shown.
    void ShowBuyPageFor(const char* pszName, BYTE nType)
    {
        // An ASSERT in this helper returns from the helper, not from the test that called it. The
        // engine's formula is checked before the buy page is shown, so a formula that was not
        // handed over is reported here and not as wrong controls later.
        CExpression* pFormula = FindHostTradeFormula(host, pszName, nType);
        ASSERT_NE(pFormula, nullptr) << pszName;
        ASSERT_TRUE(Activate(kExchPageMethod));
        HandFormula(pFormula);
        ASSERT_EQ(sheet->m_engine.m_header.m_formula, pFormula);
        ASSERT_TRUE(Activate(kExchPageBuy));
        Pump();
    }
    // Finds the page by id and not as the active one, so a test can reach it before it is shown,
    // as the one that calls SetBlock ahead of Activate does.
    CExchPageModel* ModelPage() const { return static_cast<CExchPageModel*>(sheet->FindPage(kExchPageModel)); }
    std::vector<std::string> ListCodes() const
    {
        std::vector<std::string> v;
        HWND hList = Item(CExchPageModel::kIdList);
        const int n = static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {};
            LVITEMA item = {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ::SendMessageA(hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            v.emplace_back(text);
        }
        return v;
    }
    // The search starts from -1, before the first row, and gives -1 when no row is selected.
    int SelectedRow() const
    {
        return static_cast<int>(::SendMessageA(Item(CExchPageModel::kIdList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               LVNI_SELECTED));
    }
    // A click on a row of the list, as the list tells its parent.
    void ClickRow(int nRow)
    {
        // The notice sent below carries the row but selects nothing, so the selection is set
        // first, as a real click would have done by the time the parent hears of it.
        ListView_SetItemState(Item(CExchPageModel::kIdList), nRow, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        NMITEMACTIVATE nm = {};
        nm.hdr.hwndFrom = Item(CExchPageModel::kIdList);
        nm.hdr.idFrom = CExchPageModel::kIdList;
        nm.hdr.code = NM_CLICK;
        nm.iItem = nRow;
        ::SendMessageA(Page(), WM_NOTIFY, CExchPageModel::kIdList, reinterpret_cast<LPARAM>(&nm));
        Pump();
    }
    // 加入股票, then the host's search hands over a stock of its market.
    LRESULT HandStock(uint16_t market, const char* code)
    {
        // Opens the host's search the way a user does, then looks the stock up through the host's
        // window, because the search has to hand over the host's own record and not one made by
        // the test.
        ClickItem(CExchPageModel::kIdAdd);
        const StockCode key = Key(market, code);
        const auto* pStock = reinterpret_cast<const CStockInfo*>(
            ::SendMessageA(host.GetWindow(), CompileData(), CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)));
        // The host does not know the stock, so nothing was handed over. The value -100 differs
        // from the page's answers that the tests expect, 0 and -1.
        if (!pStock)
            return -100;
        const LRESULT r = host.Alarms().HandStock(*pStock);
        Pump();
        return r;
    }
    // The host's log keeps growing, so tests take this count first and compare with it plus one
    // afterwards.
    size_t KeysOffered() const { return host.Log().Find("Compile Data", CDC_KEY_TO_HOST).size(); }
};

TEST_F(PagesTest, TheBuyConditionRowFollowsTheFormulaType)
{
    // Formula types and the row they give: type 1 shows the line, operator and value 1, while 4, 2
    // and 8 hide them. The line list is compared in both cases, since it is filled even when
    // hidden, and what it holds is what gets stored.
    struct Case {
        const char* name;
        BYTE type;
        bool rowShown;
        std::vector<std::string> lines;
    } cases[] = {
        {"MATWO", 1, true, {"FAST", "SLOW"}},
        {"MAONE", 1, true, {"第1条指标线"}},
        {"MACROSS", 4, false, {"ENTERLONG", "EXITLONG"}},
        {"UPDAY", 2, false, {"第1条指标线"}},
        {"REDBAR", 8, false, {"第1条指标线"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowBuyPageFor(c.name, c.type);
        EXPECT_EQ(Entries(kBuyIdLine), c.lines);
        EXPECT_EQ(Shown(kBuyIdLine), c.rowShown);
        EXPECT_EQ(Shown(kBuyIdOperator), c.rowShown);
        EXPECT_EQ(Shown(kBuyIdValue1), c.rowShown);
        for (int id : {kBuyIdValue2, kBuyIdValueLabel, kBuyIdBetween})
            EXPECT_FALSE(Shown(id)) << id;
    }
    // A single-line condition selection keeps its line and EXITLONG as value 1
    // in the hidden lists, and is stored with operator 8.
    ShowBuyPageFor("UPDAY", 2);
    EXPECT_EQ(Text(kBuyIdLine), "第1条指标线");
    EXPECT_EQ(Text(kBuyIdValue1), "EXITLONG");
    // Cleared just before the click, so an empty list afterwards proves that this leaving raised
    // no box.
    boxes.Clear();
    Click(IDC_EXCH_NEXT);
    EXPECT_TRUE(boxes.texts.empty());
    const CExchMoneyRule& stored = sheet->m_engine.m_moneyRule;
    EXPECT_EQ(stored.m_buyCompare.m_nOperator, kExchBuyCondition);
    EXPECT_EQ(std::string(stored.m_buyLine), "第1条指标线");
    EXPECT_EQ(std::string(stored.m_buyCompare.m_strValue1.Get()), "EXITLONG");
}

TEST_F(PagesTest, TheOperatorDecidesTheValuesOfATechnicalIndicator)
{
    ShowBuyPageFor("MATWO", 1);
    Choose(kBuyIdLine, 0);  // FAST
    // With FAST as the line, SLOW is the line left to compare with. Operators 0, 3 and 4 offer it
    // in value 1; 6 and 7 leave value 1 without entries, to take a typed number such as 5, and
    // offer SLOW in value 2.
    struct Case {
        int op;
        bool value2, between;
        const char* label;
        std::vector<std::string> value1, value2List;
    } cases[] = {
        {0, false, false, nullptr, {"SLOW"}, {}},
        {3, true, true, "与", {"SLOW"}, {"SLOW"}},  // value 1's entries but the one "5" names: none
        {6, true, false, "周期后上穿", {}, {"SLOW"}},
        {7, true, false, "周期后下破", {}, {"SLOW"}},
        {4, false, false, nullptr, {"SLOW"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Choose(kBuyIdOperator, c.op);
        EXPECT_EQ(Shown(kBuyIdValue2), c.value2);
        EXPECT_EQ(Shown(kBuyIdValueLabel), c.value2);
        EXPECT_EQ(Shown(kBuyIdBetween), c.between);
        if (c.label) {
            EXPECT_EQ(Text(kBuyIdValueLabel), c.label);
        }
        EXPECT_EQ(Entries(kBuyIdValue1), c.value1);
        // The text stays "5" under each operator, even when the list behind it is refilled or
        // emptied.
        EXPECT_EQ(Text(kBuyIdValue1), "5");
        if (c.value2) {
            EXPECT_EQ(Entries(kBuyIdValue2), c.value2List);
        }
    }
    // Another line under 介于: value 1 lists the other line.
    Choose(kBuyIdOperator, 3);
    Choose(kBuyIdLine, 1);
    EXPECT_EQ(Entries(kBuyIdValue1), (std::vector<std::string>{"FAST"}));
    // A stored comparison of a line with another line and a number.
    ::SetWindowTextA(Item(kBuyIdValue2), "12.5");
    Choose(kBuyIdValue1, 0);
    // Value 2 is written again after the choice in value 1, so that 12.5 is what the page holds on
    // leaving, whatever that choice did to value 2.
    boxes.Clear();
    ::SetWindowTextA(Item(kBuyIdValue2), "12.5");
    Click(IDC_EXCH_NEXT);
    EXPECT_TRUE(boxes.texts.empty());
    const CExchMoneyRule& stored = sheet->m_engine.m_moneyRule;
    EXPECT_EQ(stored.m_buyCompare.m_nOperator, 3);
    EXPECT_EQ(std::string(stored.m_buyLine), "SLOW");
    EXPECT_EQ(std::string(stored.m_buyCompare.m_strValue1.Get()), "FAST");
    EXPECT_EQ(std::string(stored.m_buyCompare.m_strValue2.Get()), "12.5");
}

TEST_F(PagesTest, ATradingSystemIsStoredWithItsOwnLines)
{
    ShowBuyPageFor("MACROSS", 4);
    ::SetWindowTextA(Item(kBuyIdValue1), "whatever");
    boxes.Clear();
    Click(IDC_EXCH_NEXT);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(ActiveId(), kExchPageClose);
    const CExchMoneyRule& stored = sheet->m_engine.m_moneyRule;
    // The text typed into the hidden value 1 is not stored: the engine gets the system's own pair,
    // ENTERLONG as the line and EXITLONG as value 1, with value 2 empty.
    EXPECT_EQ(stored.m_buyCompare.m_nOperator, kExchBuySystem);
    EXPECT_EQ(std::string(stored.m_buyLine), "ENTERLONG");
    EXPECT_EQ(std::string(stored.m_buyCompare.m_strValue1.Get()), "EXITLONG");
    EXPECT_EQ(std::string(stored.m_buyCompare.m_strValue2.Get()), "");
}

TEST_F(PagesTest, MoneyRulesSwitchTheContinuousSignalControls)
{
    ShowBuyPageFor("MATWO", 1);
    // Chosen before money rule 0 disables the row. Rule 1 below then shows the step control with
    // the label for choice 2, which proves the choice outlives being disabled.
    Choose(kBuyIdRepeat, 2);
    Choose(kBuyIdMoney, 0);
    for (int id : {kBuyIdRepeat, kBuyIdStep, kBuyIdIgnore, kBuyIdIgnoreBars})
        EXPECT_FALSE(On(id)) << id;
    EXPECT_FALSE(Shown(kBuyIdAmount));
    ::SetWindowTextA(Item(kBuyIdAmount), "77");
    Choose(kBuyIdMoney, 1);
    EXPECT_TRUE(Shown(kBuyIdAmount));
    // Changing the money rule puts in that rule's own amount, so the 77 written while the field
    // was hidden is gone.
    EXPECT_EQ(Text(kBuyIdAmount), "30");
    EXPECT_EQ(Text(1835), "每次投入");
    EXPECT_EQ(Text(kBuyIdAmountUnit), "%的可用资金");
    for (int id : {kBuyIdRepeat, kBuyIdStep, kBuyIdIgnore, kBuyIdIgnoreBars})
        EXPECT_TRUE(On(id)) << id;
    EXPECT_TRUE(Shown(kBuyIdStep));
    EXPECT_EQ(Text(kBuyIdStepLabel), "较上次递减百分之");
    Choose(kBuyIdMoney, 3);
    EXPECT_EQ(Text(1835), "每次买入");
    EXPECT_EQ(Text(kBuyIdAmountUnit), "股");
    // The ignore controls depend on two choices. Money rule 3 allows them, but repeat choice 0
    // turns them off again, and choice 3 brings them back.
    Choose(kBuyIdRepeat, 0);
    EXPECT_FALSE(Shown(kBuyIdStep));
    EXPECT_FALSE(On(kBuyIdIgnore));
    EXPECT_FALSE(On(kBuyIdIgnoreBars));
    Choose(kBuyIdRepeat, 3);
    EXPECT_EQ(Text(kBuyIdStepLabel), "较上次递增百分之");
    EXPECT_TRUE(On(kBuyIdIgnore));
}

TEST_F(PagesTest, TheBuyPageRefusesToBeLeftWithBadValues)
{
    // Nothing stored yet: the year up to today.
    ASSERT_TRUE(Activate(kExchPageBuy));
    SYSTEMTIME today = {}, shown = {};
    ::GetLocalTime(&today);
    // Dates are compared as one number, year * 10000 + month * 100 + day, so 5 March 2024 is
    // 20240305.
    const int32_t nToday = today.wYear * 10000 + today.wMonth * 100 + today.wDay;
    ASSERT_EQ(::SendMessageA(Item(1019), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_VALID);
    EXPECT_EQ(shown.wYear * 10000 + shown.wMonth * 100 + shown.wDay, ExchYearBefore(nToday));
    ASSERT_EQ(::SendMessageA(Item(1020), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_VALID);
    EXPECT_EQ(shown.wYear * 10000 + shown.wMonth * 100 + shown.wDay, nToday);
    // Before a formula is chosen there is nothing to buy on.
    SetDate(1019, 2023, 1, 5);
    SetDate(1020, 2024, 1, 5);
    boxes.Clear();
    Click(IDC_EXCH_NEXT);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"公式数据不正确!"}));
    EXPECT_EQ(ActiveId(), kExchPageBuy);

    struct Case {
        const char* what;
        std::function<void(PagesTest&)> set;
        const char* box;
    } cases[] = {
        {"same day", [](PagesTest& t) { t.SetDate(1019, 2024, 3, 5), t.SetDate(1020, 2024, 3, 5); },
         "测试时间长度不能为0!"},
        {"ignore empty",
         [](PagesTest& t) { t.Check(kBuyIdIgnore, true), ::SetWindowTextA(t.Item(kBuyIdIgnoreBars), ""); },
         "请填写忽略周期"},
        {"ignore 0",
         [](PagesTest& t) { t.Check(kBuyIdIgnore, true), ::SetWindowTextA(t.Item(kBuyIdIgnoreBars), "0"); },
         "忽略周期必须大于0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowBuyPageFor("MATWO", 1);
        // A good period and an unchecked ignore box, so that what c.set spoils is the one thing
        // wrong and the box can be traced to it.
        SetDate(1019, 2023, 1, 5);
        SetDate(1020, 2024, 1, 5);
        Check(kBuyIdIgnore, false);
        c.set(*this);
        boxes.Clear();
        Click(IDC_EXCH_NEXT);
        // Must be an ASSERT: the next two checks index the first box and would read past the end
        // if none had come.
        ASSERT_EQ(boxes.texts, (std::vector<std::string>{c.box}));
        EXPECT_EQ(boxes.captions[0], "评测系统提示");
        EXPECT_TRUE(boxes.types[0] & MB_ICONWARNING);
        EXPECT_EQ(ActiveId(), kExchPageBuy);
        // Back checks the page too.
        boxes.Clear();
        Click(IDC_EXCH_BACK);
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{c.box}));
        EXPECT_EQ(ActiveId(), kExchPageBuy);
    }
    // Good values reach the engine with the test period.
    ShowBuyPageFor("MATWO", 1);
    SetDate(1019, 2023, 1, 5);
    SetDate(1020, 2024, 1, 5);
    Check(kBuyIdIgnore, true);
    ::SetWindowTextA(Item(kBuyIdIgnoreBars), "4");
    boxes.Clear();
    Click(IDC_EXCH_NEXT);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(ActiveId(), kExchPageClose);
    EXPECT_EQ(ExchStartDate, 20230105);
    EXPECT_EQ(ExchEndDate, 20240105);
    // From 5 January 2023 to 5 January 2024 is 365 days, as 2023 has no leap day. Counting both
    // end days would give 366.
    EXPECT_EQ(sheet->m_engine.m_moneyRule.m_days, 365);
    EXPECT_EQ(sheet->m_engine.m_moneyRule.m_ignoreBars, 4);
    harness::Image image;
    // Operator 3, money rule 1 and repeat choice 2 bring up value 2, the amount and the step, so
    // the picture shows the optional controls together.
    ASSERT_TRUE(Activate(kExchPageBuy));
    Choose(kBuyIdOperator, 3);
    Choose(kBuyIdMoney, 1);
    Choose(kBuyIdRepeat, 2);
    Pump();
    ASSERT_TRUE(harness::CaptureWindow(Sheet(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("tradetest-buy-page.png")));
}

TEST_F(PagesTest, StocksComeFromTheHostsSearchOnce)
{
    sheet->m_engine.m_testRange.m_stocks.RemoveAll();
    ASSERT_TRUE(Activate(kExchPageModel));
    // Nothing stored: the host's 000001 of Shenzhen.
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"000001"}));
    EXPECT_TRUE(On(CExchPageModel::kIdAdd));
    EXPECT_FALSE(On(CExchPageModel::kIdRemove));

    const size_t nKeys = KeysOffered();
    EXPECT_EQ(HandStock(0x1101, "600000"), 0);
    ASSERT_EQ(KeysOffered(), nKeys + 1);
    EXPECT_EQ(host.Alarms().LastKeyDialog(), static_cast<void*>(sheet.get()));  // the sheet owns the search
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"000001", "600000"}));
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_TRUE(On(CExchPageModel::kIdRemove));

    // A code already listed is refused with a box.
    boxes.Clear();
    // The answer is 0 although the stock is not added: the page has dealt with the record and told
    // the user. An unknown or missing record gets -1 below instead.
    EXPECT_EQ(HandStock(0x1201, "000001"), 0);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"已包含股票000001."}));
    EXPECT_EQ(boxes.captions[0], "提示...");
    EXPECT_EQ(ListCodes().size(), 2u);
    // A record without a stock the host knows is not taken.
    DragData unknown;
    // Built by hand and sent straight to the page, because HandStock gives up with -100 before the
    // page would see a stock the host cannot find.
    unknown.kind = CDD_STOCK;
    const StockCode key = Key(0x1101, "699999");
    unknown.SetPair(&key);
    EXPECT_EQ(::SendMessageA(Page(), CompileDragData(), CDD_STOCK, reinterpret_cast<LPARAM>(&unknown)), -1);
    EXPECT_EQ(::SendMessageA(Page(), CompileDragData(), CDD_STOCK, 0), -1);
    EXPECT_EQ(ListCodes().size(), 2u);
}

TEST_F(PagesTest, AHostThatDoesNotKnowTheFirstStockGivesAnEmptyList)
{
    // The old handler is copied before it is replaced, and the new one passes other codes on to
    // it. Just 000001 is answered with 0, compared over six bytes because the key's code has no
    // terminator.
    const CSampleHost::Handler find = host.CompileDataHandler(CDC_FIND_STOCK);
    host.AnswerCompileData(CDC_FIND_STOCK, [find](LPARAM lParam) -> LRESULT {
        const auto* pKey = reinterpret_cast<const StockCode*>(lParam);
        return pKey && memcmp(pKey->code, "000001", 6) == 0 ? 0 : find(lParam);
    });
    sheet->m_engine.m_testRange.m_stocks.RemoveAll();
    ASSERT_TRUE(Activate(kExchPageModel));
    EXPECT_TRUE(ListCodes().empty());
    boxes.Clear();
    EXPECT_FALSE(ModelPage()->OnKillActive(1));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"股票不能为空"}));
}

TEST_F(PagesTest, StoredStocksTheHostNoLongerKnowsAreLeftOut)
{
    // A reference to the engine's own array, so the checks at the end see what the page wrote back
    // on leaving.
    CPtrArray& stored = sheet->m_engine.m_testRange.m_stocks;
    stored.RemoveAll();
    // The null entry between two real stocks checks that the page skips it and still lists the one
    // after it.
    for (const char* code : std::initializer_list<const char*>{"600000", nullptr, "600010"}) {
        const StockCode key = Key(0x1101, code ? code : "");
        stored.Add(code ? reinterpret_cast<void*>(::SendMessageA(host.GetWindow(), CompileData(), CDC_FIND_STOCK,
                                                                 reinterpret_cast<LPARAM>(&key)))
                        : nullptr);
    }
    ASSERT_TRUE(Activate(kExchPageModel));
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"600000", "600010"}));
    ClickRow(1);
    ClickItem(CExchPageModel::kIdRemove);
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"600000"}));
    EXPECT_TRUE(ModelPage()->OnKillActive(1));
    ASSERT_EQ(stored.GetSize(), 1);
    EXPECT_EQ(ExchStockCodeCell(*static_cast<CStockInfo*>(stored[0])), CString("600000"));
}

TEST_F(PagesTest, DeletingARowSelectsItsNeighbour)
{
    ASSERT_TRUE(Activate(kExchPageModel));
    // The code starting with 9 is looked up in market 0x1102, the others in 0x1101. They follow
    // 000001, which the page lists at the start.
    for (const char* code : {"600000", "900901", "600010"})
        HandStock(code[0] == '9' ? 0x1102 : 0x1101, code);
    ASSERT_EQ(ListCodes(), (std::vector<std::string>{"000001", "600000", "900901", "600010"}));
    ClickRow(1);
    ClickItem(CExchPageModel::kIdRemove);
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"000001", "900901", "600010"}));
    EXPECT_EQ(SelectedRow(), 1);  // the row that moved into its place
    // Remove is off again although the neighbour is selected, so the next delete starts with a
    // click on a row.
    EXPECT_FALSE(On(CExchPageModel::kIdRemove));
    ClickRow(2);
    ClickItem(CExchPageModel::kIdRemove);
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"000001", "900901"}));
    EXPECT_EQ(SelectedRow(), 1);  // the new last row
    // Row 0 is removed twice: first 000001, then 900901, which has moved up into its place.
    for (int i = 0; i < 2; ++i) {
        ClickRow(0);
        ClickItem(CExchPageModel::kIdRemove);
    }
    EXPECT_TRUE(ListCodes().empty());
    boxes.Clear();
    EXPECT_FALSE(ModelPage()->OnKillActive(1));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"股票不能为空"}));
    EXPECT_EQ(boxes.captions[0], "评测系统提示");
    EXPECT_EQ(ActiveId(), kExchPageModel);
    // Back is not checked.
    boxes.Clear();
    Click(IDC_EXCH_BACK);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(ActiveId(), kExchPageClose);
}

TEST_F(PagesTest, LeavingTheModelPageStoresItAndMergesTheHostsGroups)
{
    CExchTestRange& range = sheet->m_engine.m_testRange;
    // These three values are set to be found again at the end: storing the page into the range
    // must leave them as they were.
    range.m_randomPick = 0;
    range.m_descending = 1;
    range.m_sortCondition.m_strFormula.Set(CString("MATWO"));
    ModelPage()->SetBlock(&range);  // as the sheet hands it over
    ASSERT_TRUE(Activate(kExchPageModel));
    EXPECT_FALSE(Shown(CExchPageModel::kIdMaxHeld));
    EXPECT_EQ(Text(CExchPageModel::kIdCapitalLabel), "每只股票投入资金:");
    // Both radio buttons are set by hand, since the click sent by ClickItem does not move the mark
    // from one to the other.
    Check(CExchPageModel::kIdSingleStock, false);
    Check(CExchPageModel::kIdWholeMarket, true);
    ClickItem(CExchPageModel::kIdWholeMarket);
    for (int id : std::initializer_list<int>{CExchPageModel::kIdMaxHeld, CExchPageModel::kIdMaxBuy, 1888, 1890,
                                             CExchPageModel::kIdBuyAll})
        EXPECT_TRUE(Shown(id)) << id;
    EXPECT_EQ(Text(CExchPageModel::kIdCapitalLabel), "全部股票共投入资金:");
    ::SetWindowTextA(Item(CExchPageModel::kIdMaxHeld), "12");
    ::SetWindowTextA(Item(CExchPageModel::kIdCapital), "250000.75");
    ::SetWindowTextA(Item(CExchPageModel::kIdFeeRate), "0.0015");
    // The host's own test list holds a listed stock (the same record) and another.
    host.TestStocks().SetHostList({Key(0x1201, "000001"), Key(0x1101, "600000")});
    boxes.Clear();
    // Called directly, so the page stores its values but stays active, and its controls can still
    // be read below.
    EXPECT_TRUE(ModelPage()->OnKillActive(1));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(host.TestStocks().RequestCount(), 1);
    EXPECT_TRUE(host.TestStocks().LastGroups().empty());
    EXPECT_EQ(range.m_singleStock, 0);
    EXPECT_EQ(range.m_maxHeld, 12);
    // The fraction of 250000.75 is dropped, not rounded up to 250001.
    EXPECT_EQ(range.m_capital, 250000.0);
    EXPECT_DOUBLE_EQ(ExchFeeRate, 0.0015);
    // The page lists 000001 and the host's list holds 000001 and 600000. The shared stock is kept
    // once, so two remain and not three.
    ASSERT_EQ(range.m_stocks.GetSize(), 2);
    EXPECT_EQ(ExchStockCodeCell(*static_cast<CStockInfo*>(range.m_stocks[1])), CString("600000"));
    EXPECT_EQ(range.m_randomPick, 0);
    EXPECT_EQ(range.m_descending, 1);
    EXPECT_EQ(std::string(range.m_sortCondition.m_strFormula.Get()), "MATWO");
    // The page keeps its own list: the merged stock is not shown.
    EXPECT_EQ(ListCodes(), (std::vector<std::string>{"000001"}));
    // Back to one stock at a time: the limits hide and keep their values.
    Check(CExchPageModel::kIdWholeMarket, false);
    Check(CExchPageModel::kIdSingleStock, true);
    ClickItem(CExchPageModel::kIdSingleStock);
    EXPECT_FALSE(Shown(CExchPageModel::kIdMaxHeld));
    EXPECT_EQ(Text(CExchPageModel::kIdMaxHeld), "12");
    harness::Image image;
    Check(CExchPageModel::kIdSingleStock, false);
    Check(CExchPageModel::kIdWholeMarket, true);
    ClickItem(CExchPageModel::kIdWholeMarket);
    Pump();
    ASSERT_TRUE(harness::CaptureWindow(Sheet(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("tradetest-model-page.png")));
}

TEST_F(PagesTest, KeysTypedOnTheModelPageGoToTheSearchButNotFromItsNumbers)
{
    ASSERT_TRUE(Activate(kExchPageModel));
    HWND hCapital = Item(CExchPageModel::kIdCapital);
    HWND hFee = Item(CExchPageModel::kIdFeeRate);
    HWND hList = Item(CExchPageModel::kIdList);
    ::SetWindowTextA(hCapital, "");
    ::SetWindowTextA(hFee, "");
    // Counted after the page is shown, so keys the host was offered earlier do not matter.
    const size_t nKeys = KeysOffered();
    for (HWND h : {hCapital, hFee}) {
        ::SetFocus(h);
        ::PostMessageA(h, WM_CHAR, '7', 1);
        // The key is posted, not sent, so that it passes through the message loop run here, as
        // typed keys do.
        Pump();
    }
    EXPECT_EQ(KeysOffered(), nKeys);
    EXPECT_EQ(harness::WindowTextBytes(hCapital), "7");
    EXPECT_EQ(harness::WindowTextBytes(hFee), "7");
    // A letter on the list starts the search and the search takes it.
    ::SetFocus(hList);
    ::PostMessageA(hList, WM_CHAR, 'a', 1);
    Pump();
    ASSERT_EQ(KeysOffered(), nKeys + 1);
    // An answer of 1 means the search took the letter.
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_KEY_TO_HOST).back().answer, 1u);
    // Enter in a field is the sheet's, not the search's.
    SheetKeys keys(Sheet());
    ::SetFocus(hCapital);
    ::PostMessageA(hCapital, WM_KEYDOWN, VK_RETURN, 1);
    Pump();
    EXPECT_EQ(keys.nEnter, 1);
    // Still one more than at the start, from the letter typed on the list; Enter added none.
    EXPECT_EQ(KeysOffered(), nKeys + 1);
}

}  // namespace
