/*
 * Drives the page-switching functions of a wizard against a fake sheet and checks which page ends
 * up active, which buttons are on and in what order the pages were called. Each test sets the
 * answers of its pages, calls functions such as GoNext or ApproveExecute, and then compares the
 * joined call log. Those functions take the sheet as an argument and read the created and active
 * flags back from it, so the fake must keep these flags in step with the calls it receives.
 * TakeLog empties the log, so each comparison covers just the calls since the previous one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/ctlcore/WizardFlow.h"

namespace {

using namespace wizard;

// The defaults describe a willing page: it agrees to every question and leaves Back and Next to
// the list order. A test changes just the answer it is about.
struct FakePage {
    int id;
    bool created = false;
    bool active = false;
    BOOL killAnswer = TRUE;
    int backAnswer = kTargetListOrder;
    int nextAnswer = kTargetListOrder;
    BOOL executeAnswer = TRUE;
    BOOL cancelAnswer = TRUE;
    BOOL createAnswer = TRUE;
};

// A sheet whose pages answer from their fields and whose window work is a
// log line, so that tests read the order of the calls.
class FakeSheet : public WizardPages {
public:
    explicit FakeSheet(std::vector<int> ids)
    {
        for (int id : ids)
            pages.push_back(FakePage{id});
    }

    int PageCount() const override { return static_cast<int>(pages.size()); }
    int PageIdAt(int i) const override { return pages[i].id; }
    bool IsCreated(int i) const override { return pages[i].created; }
    bool IsActive(int i) const override { return pages[i].active; }

    BOOL KillActive(int i, int d) override { return Log("kill" + Id(i) + ":" + std::to_string(d), pages[i].killAnswer); }
    // The two target questions leave no log line, so an empty log does not show that they were not
    // asked.
    int BackTarget(int i) override { return pages[i].backAnswer; }
    int NextTarget(int i) override { return pages[i].nextAnswer; }
    BOOL QueryExecute(int i) override { return Log("exec?" + Id(i), pages[i].executeAnswer); }
    BOOL QueryCancel(int i) override { return Log("cancel?" + Id(i), pages[i].cancelAnswer); }

    BOOL CreatePage(int i) override
    {
        // The flag is set whatever the answer is, so a page that refuses creation still counts as
        // created in this fake.
        pages[i].created = true;
        return Log("create" + Id(i), pages[i].createAnswer);
    }
    void HidePage(int i) override
    {
        // Hiding is what clears the active flag, and MarkActive sets it; ShowPage changes neither,
        // so a switch needs all three calls.
        pages[i].active = false;
        Log("hide" + Id(i), TRUE);
    }
    void ShowPage(int i) override { Log("show" + Id(i), TRUE); }
    void NotifyShown(int i, int prev, int d) override
    {
        // A negative prev means that no page was active before. It must not reach Id, which would
        // index the vector with it.
        Log("shown" + Id(i) + "<" + (prev < 0 ? std::string("none") : Id(prev)) + ":" + std::to_string(d), TRUE);
    }
    void MarkActive(int i) override { pages[i].active = true; }
    void ClosePage(int i) override
    {
        pages[i].created = false;
        Log("close" + Id(i), TRUE);
    }
    // Button changes are kept out of the log, and the last state set for each id wins.
    void EnableButton(UINT id, BOOL b) override { buttons[id] = b != FALSE; }

    // "BNE" with capitals for buttons that are on, lower case for off, '?'
    // for never set.
    std::string Buttons() const
    {
        std::string s;
        const std::pair<UINT, char> order[] = {{kIdBack, 'b'}, {kIdNext, 'n'}, {kIdExecute, 'e'}};
        for (const auto& [id, c] : order) {
            auto it = buttons.find(id);
            // In ASCII a capital is 32 below its small letter, so 'b' (98) becomes 'B' (66).
            s += it == buttons.end() ? '?' : it->second ? static_cast<char>(c - 32) : c;
        }
        return s;
    }
    std::string TakeLog()
    {
        std::string s;
        for (const std::string& line : log)
            s += (s.empty() ? "" : " ") + line;
        log.clear();
        return s;
    }

    std::vector<FakePage> pages;
    std::map<UINT, bool> buttons;
    std::vector<std::string> log;

private:
    // The interface passes list indexes, but the log shows page ids, so index 0 of {101, 102}
    // reads as 101.
    std::string Id(int i) const { return std::to_string(pages[i].id); }
    // Hands the result back so that an override can record the call and answer it in one
    // expression.
    BOOL Log(const std::string& line, BOOL result)
    {
        log.push_back(line);
        return result;
    }
};

TEST(WizardFlow, ThreePagesForwardAndBackWithTheButtons)
{
    FakeSheet sheet({101, 102, 103});
    ASSERT_TRUE(ShowFirstPage(sheet));
    EXPECT_EQ(sheet.Buttons(), "bNe");
    EXPECT_EQ(sheet.TakeLog(), "create101 show101 shown101<none:-1");
    EXPECT_EQ(ActiveIndex(sheet), 0);

    GoNext(sheet);
    EXPECT_EQ(sheet.Buttons(), "BNe");
    // The direction is 1 for Next, 0 for Back and -1 for moves that are neither. The new page is
    // created while the old one is still active, and the old one is hidden before the new one is
    // shown.
    EXPECT_EQ(sheet.TakeLog(), "create102 kill101:1 hide101 show102 shown102<101:1");
    GoNext(sheet);
    EXPECT_EQ(sheet.Buttons(), "BnE");
    EXPECT_EQ(ActiveIndex(sheet), 2);
    GoNext(sheet);  // at the end: nothing
    EXPECT_EQ(ActiveIndex(sheet), 2);
    sheet.TakeLog();

    GoBack(sheet);
    // The middle page had "BNe" on the way forward, so the Execute button depends on the path
    // taken and not just on the position.
    EXPECT_EQ(sheet.Buttons(), "BNE");  // Execute stays on away from the first page
    EXPECT_EQ(sheet.TakeLog(), "kill103:0 hide103 show102 shown102<103:0");  // made once only
    GoBack(sheet);
    EXPECT_EQ(sheet.Buttons(), "bNe");
    EXPECT_EQ(ActiveIndex(sheet), 0);
    GoBack(sheet);  // at the head: nothing
    EXPECT_EQ(ActiveIndex(sheet), 0);
}

TEST(WizardFlow, OnePageStartsWithOnlyExecute)
{
    FakeSheet sheet({7});
    ASSERT_TRUE(ShowFirstPage(sheet));
    // The only page is first and last at once, which turns Back and Next off and Execute on.
    EXPECT_EQ(sheet.Buttons(), "bnE");
    GoNext(sheet);
    GoBack(sheet);
    EXPECT_EQ(ActiveIndex(sheet), 0);
    EXPECT_EQ(sheet.Buttons(), "bnE");
    EXPECT_TRUE(ApproveExecute(sheet));
}

TEST(WizardFlow, NoPagesShowNothingAndTurnEveryButtonOff)
{
    FakeSheet sheet({});
    // All buttons start on, so "bne" proves that they were switched off; the later clear() would
    // show '?' for a button left untouched.
    sheet.buttons = {{kIdBack, true}, {kIdNext, true}, {kIdExecute, true}};
    EXPECT_FALSE(ShowFirstPage(sheet));
    EXPECT_EQ(sheet.Buttons(), "bne");
    sheet.buttons.clear();
    EXPECT_FALSE(ShowLastPage(sheet));
    EXPECT_EQ(sheet.Buttons(), "bne");
    GoNext(sheet);
    GoBack(sheet);
    EXPECT_FALSE(ApproveExecute(sheet));
    // Cancel passes when there is nobody to refuse it, while Execute needs an active page.
    EXPECT_TRUE(ApproveCancel(sheet));
    EXPECT_EQ(sheet.TakeLog(), "");
}

TEST(WizardFlow, WithoutAnActivePageBackNextAndExecuteDoNothing)
{
    FakeSheet sheet({1, 2});
    sheet.pages[0].createAnswer = FALSE;  // the first page refuses to be made
    EXPECT_FALSE(ShowFirstPage(sheet));
    EXPECT_EQ(ActiveIndex(sheet), -1);
    sheet.TakeLog();
    GoNext(sheet);
    GoBack(sheet);
    EXPECT_FALSE(ApproveExecute(sheet));
    EXPECT_EQ(sheet.TakeLog(), "");
    // A page by id leaves the state.
    EXPECT_TRUE(ActivatePageById(sheet, 2));
    EXPECT_EQ(ActiveIndex(sheet), 1);
}

TEST(WizardFlow, APageThatWillNotBeLeftBlocksEveryMove)
{
    FakeSheet sheet({1, 2, 3});
    ASSERT_TRUE(ShowFirstPage(sheet));
    // From the middle page both Next and Back have a neighbour, so it is the refusal and not the
    // end of the list that stops them.
    GoNext(sheet);
    sheet.pages[1].killAnswer = FALSE;
    sheet.TakeLog();
    const std::string buttons = sheet.Buttons();

    GoNext(sheet);
    GoBack(sheet);
    EXPECT_FALSE(ActivatePageById(sheet, 3));
    EXPECT_FALSE(ShowFirstPage(sheet));
    EXPECT_FALSE(ShowLastPage(sheet));
    EXPECT_FALSE(ApproveExecute(sheet));
    EXPECT_EQ(ActiveIndex(sheet), 1);
    EXPECT_EQ(sheet.Buttons(), buttons);
    // Next makes the new page before it asks the old one to go; nothing
    // else happened but the six questions.
    EXPECT_EQ(sheet.TakeLog(), "create3 kill2:1 kill2:0 kill2:-1 kill2:-1 kill2:-1 kill2:-1");
}

TEST(WizardFlow, PagesRedirectBackAndNextById)
{
    FakeSheet sheet({10, 20, 30});
    ASSERT_TRUE(ShowFirstPage(sheet));
    // Targets are page ids, not indexes: 30 leads to index 2. The skipped page is never created,
    // since pages are made when first needed.
    sheet.pages[0].nextAnswer = 30;  // skip the middle page
    GoNext(sheet);
    EXPECT_EQ(ActiveIndex(sheet), 2);
    EXPECT_EQ(sheet.Buttons(), "BnE");
    EXPECT_FALSE(sheet.pages[1].created);

    sheet.pages[2].backAnswer = 10;
    GoBack(sheet);
    EXPECT_EQ(ActiveIndex(sheet), 0);
    EXPECT_EQ(sheet.Buttons(), "bNe");

    sheet.pages[0].nextAnswer = kTargetStay;
    GoNext(sheet);
    EXPECT_EQ(ActiveIndex(sheet), 0);
    sheet.pages[0].nextAnswer = 99;  // no page has it
    sheet.TakeLog();
    GoNext(sheet);
    EXPECT_EQ(ActiveIndex(sheet), 0);
    // An unknown id is found out before the active page is asked to leave, so not even a kill line
    // appears.
    EXPECT_EQ(sheet.TakeLog(), "");
}

TEST(WizardFlow, ARefusedNewPageKeepsTheOldOneAndTheButtons)
{
    FakeSheet sheet({1, 2});
    ASSERT_TRUE(ShowFirstPage(sheet));
    // Creation comes before the old page is asked to go, so a refusal here finds page 1 still
    // active and shown.
    sheet.pages[1].createAnswer = FALSE;
    GoNext(sheet);
    EXPECT_EQ(ActiveIndex(sheet), 0);
    EXPECT_EQ(sheet.Buttons(), "bNe");
}

TEST(WizardFlow, ExecuteAsksTheActivePageThenEveryVisitedPageInListOrder)
{
    FakeSheet sheet({1, 2, 3, 4});
    ASSERT_TRUE(ShowFirstPage(sheet));
    sheet.pages[2].nextAnswer = 0;
    // Jumping straight to page 3 leaves page 2 uncreated, which gives the list a gap.
    ASSERT_TRUE(ActivatePageById(sheet, 3));
    sheet.TakeLog();
    EXPECT_TRUE(ApproveExecute(sheet));
    // Page 2 and 4 were never shown, so they are not asked.
    EXPECT_EQ(sheet.TakeLog(), "kill3:-1 exec?1 exec?3");

    sheet.pages[0].executeAnswer = FALSE;
    EXPECT_FALSE(ApproveExecute(sheet));
    EXPECT_EQ(sheet.TakeLog(), "kill3:-1 exec?1");  // the first refusal stops

    sheet.pages[2].killAnswer = FALSE;
    EXPECT_FALSE(ApproveExecute(sheet));
    // When the active page refuses to be left, no page gets the execute question.
    EXPECT_EQ(sheet.TakeLog(), "kill3:-1");
}

TEST(WizardFlow, CancelAsksVisitedPagesAndStopsAtTheFirstRefusal)
{
    FakeSheet sheet({1, 2, 3});
    ASSERT_TRUE(ShowFirstPage(sheet));
    GoNext(sheet);
    sheet.TakeLog();
    EXPECT_TRUE(ApproveCancel(sheet));
    // Unlike Execute, Cancel does not ask the active page whether it can be left.
    EXPECT_EQ(sheet.TakeLog(), "cancel?1 cancel?2");
    sheet.pages[0].cancelAnswer = FALSE;
    EXPECT_FALSE(ApproveCancel(sheet));
    EXPECT_EQ(sheet.TakeLog(), "cancel?1");
}

TEST(WizardFlow, ShowLastPageAndClosingThePages)
{
    FakeSheet sheet({1, 2, 3});
    ASSERT_TRUE(ShowFirstPage(sheet));
    ASSERT_TRUE(ShowLastPage(sheet));
    EXPECT_EQ(sheet.Buttons(), "BnE");
    EXPECT_EQ(ActiveIndex(sheet), 2);

    sheet.pages[0].killAnswer = FALSE;  // keeps its window until the sheet's goes
    sheet.TakeLog();
    ClosePages(sheet);
    // Every created page is asked, hidden ones too. A refusal keeps that page but does not stop
    // the loop: page 1 stays and page 3 still closes. Page 2 was never created and is passed over.
    EXPECT_EQ(sheet.TakeLog(), "kill1:-1 kill3:-1 close3");
    EXPECT_TRUE(sheet.pages[0].created);
    EXPECT_FALSE(sheet.pages[2].created);

    // ShowLastPage also works as the very first call, and a single page keeps Back off although it
    // was reached as the last one.
    FakeSheet single({5});
    ASSERT_TRUE(ShowLastPage(single));
    EXPECT_EQ(single.Buttons(), "bnE");
}

}  // namespace
