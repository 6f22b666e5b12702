// The test sheet of the module DLL in the sample host, opened by the
// launcher (0x950) as the host opens it: a trading system chosen, the
// market-model page reached with Next, stocks taken from the host's stock
// search (23 with the sheet as owner, the stock back as "Compile Drag
// Data" through the sheet), and one listed already refused with its box.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "host/HostAlarmAnswers.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;
using namespace moduletest;

constexpr int kNext = 12324;
constexpr int kClose = 7047;
constexpr int kList = 1335;
constexpr int kAdd = 1014;

// Copies exactly six bytes, so code must hold at least six; the terminator is not copied and the
// rest of key.code stays zero.
StockCodeRecord StockKey(uint16_t market, const char* code)
{
    StockCodeRecord key = {market, {}};
    memcpy(key.code, code, 6);
    return key;
}

// The page of the sheet that holds a control of that id.
HWND PageWith(HWND hSheet, int nId)
{
    // Only direct children are looked at, and hidden ones are passed over, so the page on show is
    // the one found. The control itself must sit directly on that page.
    for (HWND h = ::GetWindow(hSheet, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (::IsWindowVisible(h) && ::GetDlgItem(h, nId))
            return h;
    return nullptr;
}

// Reads column 0 of each row, cut at 63 bytes. A null page gives a null list, a count of 0 and so
// an empty vector, which lets a waiting step poll it.
std::vector<std::string> ListCodes(HWND hPage)
{
    std::vector<std::string> v;
    HWND hList = ::GetDlgItem(hPage, kList);
    const int n = static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[64] = {};
        LVITEMA item = {};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        v.emplace_back(text);
    }
    return v;
}

// Holds one host and one module per test. OpenSheet runs a script against request 0x950, and
// HandStock plays the host's stock search when a step of that script calls it.
class ExchSheetDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The group file is written before the module loads, since the test later takes MACROSS
        // from the host's map. A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("交易系统"), "交易系统", 4, "均线",
                                   {{"MACROSS", "ENTERLONG: CROSS(MA(C,5),MA(C,20)); EXITLONG: CROSS(MA(C,20),MA(C,5));"}}));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(host.Module().Exports().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
        Pump();
    }
    void TearDown() override
    {
        // The module goes first, while the host window still exists; the last Pump handles what
        // the two leave in the queue.
        host.Module().Unload();
        host.Destroy();
        Pump();
    }
    void OpenSheet(StepScript& script)
    {
        OpenExpressRequest request(0);
        request.code = 0x950;
        // Started before the request, so the first step is already waiting whether the sheet
        // appears inside the call or in the pump after it.
        script.Start();
        host.Module().Exports().pfnOpenExpress(0, &request);
        harness::PumpUntil([&] { return script.Finished() || script.Failed(); }, 5000);
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
    }
    LRESULT HandStock(uint16_t market, const char* code)
    {
        StockCodeRecord key = StockKey(market, code);
        const UINT nData = host.MessageId(HostMessage::CompileData);
        const auto* pStock = reinterpret_cast<const CStockInfo*>(
            ::SendMessageA(host.GetWindow(), nData, CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)));
        // -100 marks a stock the host could not find, apart from the 0 the test expects and the -1
        // it uses for "not run yet".
        return pStock ? host.Alarms().HandStock(*pStock) : -100;
    }
    static StepScript::Condition Gone(const HWND* ph)
    {
        // Takes the handle by pointer because an earlier step fills it in while the script runs; a
        // handle still null does not count as gone.
        return [ph] { return *ph && !::IsWindow(*ph); };
    }

    // Declared before host, so it is destroyed after it.
    PrivateModule module;
    CSampleHost host;
    HWND hSheet = nullptr;
    HWND hPage = nullptr;
};

TEST_F(ExchSheetDll, TheModelPageTakesStocksFromTheHostsSearch)
{
    std::vector<std::string> listed;
    LRESULT nHanded = -1, nAgain = -1;
    std::string boxText;
    HWND hBox = nullptr;
    StepScript script("sheet");
    // The caption tells the pages apart: each step waits for the next one. The formula is sent, so
    // the sheet has it before the posted Next is handled.
    script.Step("sheet", StepScript::DialogShown(nullptr, "系统评测-选择方法", &hSheet), [&] {
              CExpression* pFormula = FormulaInMap(host.ExprMap(), "MACROSS");
              ASSERT_NE(pFormula, nullptr);
              ::SendMessageA(hSheet, host.MessageId(HostMessage::CompileDragData), CDD_FORMULA,
                             reinterpret_cast<LPARAM>(pFormula));
              ::PostMessageA(hSheet, WM_COMMAND, kNext, 0);
          })
        .Step("buy page", StepScript::DialogShown(nullptr, "系统评测-MACROSS-买入设置", &hSheet),
              StepScript::PostCommand(&hSheet, kNext))
        .Step("close-out page", StepScript::DialogShown(nullptr, "系统评测-MACROSS-平仓设置", &hSheet),
              StepScript::PostCommand(&hSheet, kNext))
        .Step("model page", StepScript::DialogShown(nullptr, "系统评测-MACROSS-市场模型设置", &hSheet), [&] {
            hPage = PageWith(hSheet, kList);
            ASSERT_NE(hPage, nullptr);
            ::PostMessageA(hPage, WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), 0);
        })
        .Step("search asked", [&] { return host.Alarms().LastKeyDialog() != nullptr; },
              [&] { nHanded = HandStock(0x1101, "600000"); })
        .Step("stock listed", [&] { return ListCodes(hPage).size() == 2; }, [&] {
            listed = ListCodes(hPage);
            // The same stock again: the page says so in a box of its own.
            ::PostMessageA(hPage, WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), 0);
            // Goes through host.Post so that this step can return and the box step can run. nAgain
            // leaves -1 only when HandStock has returned, which the step after the box waits for.
            host.Post([&] { nAgain = HandStock(0x1101, "600000"); });
        })
        .Step("box", StepScript::DialogShownBy(&hSheet, "提示...", &hBox), [&] {
            boxText = harness::MessageBoxTextBytes(hBox);
            ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
        })
        .Step("box closed", [&] { return nAgain != -1; }, StepScript::PostCommand(&hSheet, kClose))
        .Step("closed", Gone(&hSheet), StepScript::Nothing());
    OpenSheet(script);
    EXPECT_EQ(nHanded, 0);
    EXPECT_EQ(nAgain, 0);
    EXPECT_EQ(listed, (std::vector<std::string>{"000001", "600000"}));
    EXPECT_EQ(boxText, "已包含股票600000.");
    // The search was asked for by the sheet (a window of the module).
    const std::vector<HostRequest> keys = host.Log().Find("Compile Data", CDC_KEY_TO_HOST);
    // One request per press of Add: the refused stock was asked for as well.
    EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
