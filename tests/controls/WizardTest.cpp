// The wizard sheet with its pages: Back, Next and Execute through a
// three-page and a one-page sheet, moves that a page refuses, pages made only
// when first shown, the order in which Execute and Cancel ask the pages, a
// sheet without pages, and closing; with a screenshot of a three-page sheet
// on its middle page.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlsTestIds.h"
#include "ControlsTestSupport.h"
#include "shell/win/KivWizardPage.h"
#include "shell/win/KivWizardSheet.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"

namespace {

using ctltest::HostWindowTest;
using harness::StepScript;

constexpr int kBack = 12323;
constexpr int kNext = 12324;
constexpr int kExecute = 12325;
const char* const kCaption = "交易系统测试向导";

struct CallLog {
    std::vector<std::string> lines;
    std::string Take()
    {
        std::string s;
        for (const std::string& line : lines)
            s += (s.empty() ? "" : " ") + line;
        lines.clear();
        return s;
    }
};

// A page whose answers the test sets and whose calls go to the log.
class CTestPage : public CKivWizardPage {
public:
    CTestPage(UINT nTemplate, std::string name, CallLog& log) : CKivWizardPage(nTemplate), m_name(std::move(name)), m_log(log) {}
    ~CTestPage() override { m_log.lines.push_back("deleted " + m_name); }

    BOOL createAnswer = TRUE;
    BOOL killAnswer = TRUE;
    BOOL executeAnswer = TRUE;
    BOOL cancelAnswer = TRUE;
    int backAnswer = 0;
    int nextAnswer = 0;

    BOOL OnPageCreated() override { return Log("created " + m_name, createAnswer); }
    void OnPageClose() override { Log("close " + m_name, TRUE); }
    BOOL OnKillActive(int d) override { return Log("kill " + m_name + ":" + std::to_string(d), killAnswer); }
    void OnSetActive() override { Log("set " + m_name, TRUE); }
    void OnActivated(CKivWizardPage* pPrevious, int d) override
    {
        const CTestPage* p = static_cast<const CTestPage*>(pPrevious);
        Log("activated " + m_name + "<" + (p ? p->m_name : std::string("none")) + ":" + std::to_string(d), TRUE);
    }
    BOOL QueryExecute() override { return Log("exec? " + m_name, executeAnswer); }
    BOOL QueryCancel() override { return Log("cancel? " + m_name, cancelAnswer); }
    int GetBackPage() override { return backAnswer; }
    int GetNextPage() override { return nextAnswer; }

private:
    BOOL Log(const std::string& line, BOOL result)
    {
        m_log.lines.push_back(line);
        return result;
    }
    std::string m_name;
    CallLog& m_log;
};

class WizardTest : public HostWindowTest {
protected:
    void TearDown() override
    {
        sheet.reset();
        HostWindowTest::TearDown();
    }
    // A sheet with up to three pages, not yet shown. A page's id is the
    // template its window is made from.
    void Make(int nPages)
    {
        static const int kTemplates[] = {IDD_PAGE_STOCKS, IDD_PAGE_RULES, IDD_PAGE_REPORT};
        sheet = std::make_unique<CKivWizardSheet>(IDD_SHEET);
        sheet->SetParentHandle(host.Handle());
        sheet->SetPageFrameId(IDC_PAGE_FRAME);
        pages.clear();
        for (int i = 0; i < nPages; ++i) {
            // Constructed with another template: AddPage's id is the one used.
            auto* p = new CTestPage(IDD_SHEET, "p" + std::to_string(i + 1), log);
            pages.push_back(p);
            sheet->AddPage(p, kTemplates[i]);
        }
    }
    void MakeShown(int nPages)
    {
        Make(nPages);
        ASSERT_TRUE(sheet->Create(IDD_SHEET, host.Handle()));
        sheet->ShowWindow(SW_SHOW);
        sheet->UpdateWindow();
    }
    // "bNe": capital for a button that is on.
    std::string Buttons() const
    {
        std::string s;
        const std::pair<int, char> order[] = {{kBack, 'b'}, {kNext, 'n'}, {kExecute, 'e'}};
        for (const auto& [id, c] : order)
            s += ::IsWindowEnabled(sheet->GetDlgItemHandle(id)) ? static_cast<char>(c - 32) : c;
        return s;
    }
    void Click(int nId) { sheet->SendMessage(WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(sheet->GetDlgItemHandle(nId))); }
    bool Shown(int i) const { return pages[i]->m_hWnd && ::IsWindowVisible(pages[i]->m_hWnd); }

    CallLog log;
    std::unique_ptr<CKivWizardSheet> sheet;
    std::vector<CTestPage*> pages;
};

TEST_F(WizardTest, ThreePagesStepForwardAndBackWithTheirButtons)
{
    MakeShown(3);
    EXPECT_EQ(Buttons(), "bNe");
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(pages[1]->m_bCreated);  // made only when first shown
    EXPECT_EQ(sheet->GetActivePage(), pages[0]);
    EXPECT_EQ(log.Take(), "created p1 set p1 activated p1<none:-1");
    EXPECT_TRUE(sheet->GetExStyle() & WS_EX_CONTROLPARENT);
    // The page lies on the frame.
    RECT rcFrame, rcPage;
    ::GetWindowRect(sheet->GetDlgItemHandle(IDC_PAGE_FRAME), &rcFrame);
    pages[0]->GetWindowRect(&rcPage);
    EXPECT_TRUE(::EqualRect(&rcFrame, &rcPage));

    Click(kNext);
    EXPECT_EQ(Buttons(), "BNe");
    EXPECT_FALSE(Shown(0));
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    EXPECT_EQ(log.Take(), "created p2 kill p1:1 set p2 activated p2<p1:1");
    ::RedrawWindow(sheet->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(sheet->m_hWnd, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("wizard_sheet.png")));

    Click(kNext);
    EXPECT_EQ(Buttons(), "BnE");
    EXPECT_TRUE(Shown(2));
    Click(kNext);  // the last page: nothing
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    log.Take();

    Click(kBack);
    EXPECT_EQ(Buttons(), "BNE");
    EXPECT_EQ(log.Take(), "kill p3:0 set p2 activated p2<p3:0");  // made once only
    Click(kBack);
    EXPECT_EQ(Buttons(), "bNe");
    EXPECT_TRUE(Shown(0));
    Click(kBack);  // the first page: nothing
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
}

TEST_F(WizardTest, OnePageOffersOnlyExecute)
{
    MakeShown(1);
    EXPECT_EQ(Buttons(), "bnE");
    Click(kNext);
    Click(kBack);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(Buttons(), "bnE");
    sheet->SetExecuteText("开始测试");
    EXPECT_EQ(harness::ControlTextBytes(sheet->m_hWnd, kExecute), "开始测试");
}

TEST_F(WizardTest, APageThatWillNotBeLeftOrABadTargetRefusesTheMove)
{
    MakeShown(3);
    Click(kNext);
    pages[1]->killAnswer = FALSE;
    log.Take();
    const std::string buttons = Buttons();
    Click(kNext);
    Click(kBack);
    Click(kExecute);
    EXPECT_FALSE(sheet->ActivatePageById(IDD_PAGE_REPORT));
    EXPECT_FALSE(sheet->ShowFirstPage());
    EXPECT_FALSE(sheet->ShowLastPage());
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ(Buttons(), buttons);
    EXPECT_TRUE(sheet->IsWindowVisible());  // Execute did not end the sheet

    pages[1]->killAnswer = TRUE;
    pages[1]->nextAnswer = 99;  // no page has this id
    Click(kNext);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    pages[1]->nextAnswer = -1;  // stay
    Click(kNext);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    pages[1]->nextAnswer = IDD_PAGE_REPORT;
    Click(kNext);
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    pages[2]->backAnswer = IDD_PAGE_STOCKS;  // straight back to the first page
    Click(kBack);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(Buttons(), "bNe");
    EXPECT_TRUE(sheet->ActivatePageById(IDD_PAGE_REPORT));
    EXPECT_EQ(sheet->GetActivePage(), pages[2]);
    EXPECT_EQ(sheet->FindPage(IDD_PAGE_RULES), pages[1]);
    EXPECT_EQ(sheet->FindPage(1), nullptr);
}

TEST_F(WizardTest, WithoutPagesNothingShowsAndEveryButtonIsOff)
{
    MakeShown(0);
    EXPECT_EQ(Buttons(), "bne");
    Click(kNext);
    Click(kBack);
    Click(kExecute);
    EXPECT_TRUE(sheet->IsWindowVisible());
    EXPECT_EQ(sheet->GetActivePage(), nullptr);
    EXPECT_EQ(sheet->GetActiveIndex(), -1);
}

TEST_F(WizardTest, WithoutAnActivePageBackNextAndExecuteDoNothing)
{
    Make(2);
    pages[0]->createAnswer = FALSE;  // the first page refuses to be shown
    ASSERT_TRUE(sheet->Create(IDD_SHEET, host.Handle()));
    EXPECT_EQ(sheet->GetActiveIndex(), -1);
    log.Take();
    Click(kNext);
    Click(kBack);
    Click(kExecute);
    EXPECT_EQ(log.Take(), "");
    EXPECT_TRUE(sheet->ActivatePageById(IDD_PAGE_RULES));
    EXPECT_EQ(sheet->GetActivePage(), pages[1]);
}

// Runs a three-page sheet modally: Next, then the command, which the first
// page refuses once through its answer field (the log must then read
// refusal), then the command again with the answer back to TRUE. Returns the
// modal result.
class ModalWizardTest : public WizardTest {
protected:
    int RunWithOneRefusal(WPARAM wCommand, BOOL CTestPage::*pAnswer, const std::string& refusal)
    {
        Make(3);
        HWND hSheet = nullptr;
        StepScript script("wizard run");
        script.Step("the sheet is up", StepScript::DialogShown(host.Handle(), kCaption, &hSheet),
                    StepScript::PostCommand(&hSheet, kNext));
        script.Step("the second page is shown", [&]() { return sheet->GetActiveIndex() == 1; }, [&]() {
            log.Take();
            pages[0]->*pAnswer = FALSE;
            ::PostMessageA(hSheet, WM_COMMAND, wCommand, 0);
        });
        script.Step("the first page refused", [&]() { return !log.lines.empty(); }, [&]() {
            EXPECT_EQ(log.Take(), refusal);
            EXPECT_TRUE(::IsWindowVisible(hSheet));
            pages[0]->*pAnswer = TRUE;
            ::PostMessageA(hSheet, WM_COMMAND, wCommand, 0);
        });
        script.Start();
        const int nResult = sheet->DoModal();
        script.Stop();
        EXPECT_FALSE(script.Failed()) << script.Failure();
        return nResult;
    }
};

TEST_F(ModalWizardTest, ExecuteAsksThePagesInOrderAndEndsTheModalRunWith12325)
{
    EXPECT_EQ(RunWithOneRefusal(MAKEWPARAM(kExecute, BN_CLICKED), &CTestPage::executeAnswer, "kill p2:-1 exec? p1"),
              kExecute);
    // The third page was never shown, so it is neither made nor asked.
    const std::string calls = log.Take();
    EXPECT_EQ(calls.rfind("kill p2:-1 exec? p1 exec? p2", 0), 0u) << calls;
    EXPECT_FALSE(pages[2]->m_bCreated);
}

TEST_F(ModalWizardTest, CancelAsksTheShownPagesAndTheFirstRefusalKeepsTheSheet)
{
    EXPECT_EQ(RunWithOneRefusal(IDCANCEL, &CTestPage::cancelAnswer, "cancel? p1"), IDCANCEL);
    EXPECT_EQ(log.Take().rfind("cancel? p1 cancel? p2", 0), 0u);
}

TEST_F(WizardTest, EscInsideAPageDoesNotCloseIt)
{
    MakeShown(2);
    pages[0]->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(Shown(0));
    EXPECT_TRUE(sheet->IsWindowVisible());
}

TEST_F(WizardTest, ClosingTheSheetClosesThePagesThatAgreeAndDeletesEveryPage)
{
    MakeShown(3);
    Click(kNext);
    pages[0]->killAnswer = FALSE;  // keeps its window until the sheet's goes
    log.Take();
    HWND hFirst = pages[0]->m_hWnd;
    sheet->DestroyWindow();
    EXPECT_EQ(log.Take(), "kill p1:-1 kill p2:-1 close p2");
    EXPECT_FALSE(::IsWindow(hFirst));
    sheet.reset();
    EXPECT_EQ(log.Take(), "deleted p1 deleted p2 deleted p3");
}

}  // namespace
