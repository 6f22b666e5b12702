// The module's one message box function: owners, captions, responders, and a
// real box answered by a step script with its text read back as bytes.
#include <windows.h>

#include <string>

#include "WinTestSupport.h"
#include "framework/win/App.h"
#include "framework/win/MessageBox.h"
#include "framework/win/Wnd.h"
#include "tests/harness/StepScript.h"

namespace {

using harness::StepScript;
using wintest::HostTest;

// Gives a preset answer and keeps the arguments of the last call.
struct Seen {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    int answer = IDYES;
    int calls = 0;
    static int Respond(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType, void* pContext)
    {
        auto* p = static_cast<Seen*>(pContext);
        p->owner = hOwner;
        // Copies the text, as the pointers need not outlive the call. Neither may be null: a
        // caller's null caption has to be replaced by the default before it gets here.
        p->text = lpszText;
        p->caption = lpszCaption;
        p->type = nType;
        ++p->calls;
        return p->answer;
    }
};

class MessageBoxTest : public HostTest {
protected:
    // Clears the responder even when an ASSERT has left the test early, because it points to a
    // local Seen. This comes before the base class dispatches the remaining messages.
    void TearDown() override
    {
        AfxSetMessageBoxResponder(nullptr, nullptr);
        HostTest::TearDown();
    }
};

TEST_F(MessageBoxTest, ResponderAnswersWithTheTopLevelOwnerAndTheDefaultCaption)
{
    Seen seen;
    AfxSetMessageBoxResponder(&Seen::Respond, &seen);
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 10, 10), host.Handle(), 1));
    // Called on the child with a null caption, so both the top-level owner and the default caption
    // must be filled in on the way.
    EXPECT_EQ(child.MessageBox("确认删除？", nullptr, MB_YESNO), IDYES);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.owner, host.Handle());
    EXPECT_EQ(seen.text, "\xC8\xB7\xC8\xCF\xC9\xBE\xB3\xFD\xA3\xBF");
    EXPECT_EQ(seen.caption, "\xCC\xE1\xCA\xBE");  // 提示
    EXPECT_EQ(seen.type, static_cast<UINT>(MB_YESNO));
}

TEST_F(MessageBoxTest, CaptionDefaultsToTheApplicationName)
{
    Seen seen;
    AfxSetMessageBoxResponder(&Seen::Respond, &seen);
    // While this object exists, its name is the caption used when none is given.
    CWinApp app("评测系统提示");
    EXPECT_EQ(AfxMessageBox("完成"), IDYES);
    EXPECT_EQ(seen.caption, "评测系统提示");
}

enum class Answer { CommandNo, EscapeKey };

struct BoxCase {
    Answer answer;
    UINT type;
    int result;
};

// Takes over the responder clean-up, though its own boxes are real ones.
class RealBoxTest : public MessageBoxTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(RealBoxTest, RealMessageBoxIsAnsweredByAStepAndItsTextReadAsBytes)
{
    HWND hBox = nullptr;
    std::string text;
    StepScript script("message box");
    // DialogShown fills hBox before the action runs, so the action can use it directly.
    script.Step("the box is up", StepScript::DialogShown(host.Handle(), "提示", &hBox), [&]() {
        // Read before answering, as the answer closes the box.
        text = harness::MessageBoxTextBytes(hBox);
        // Both helpers return a callable; the trailing () runs it at once, within this step.
        if (GetParam().answer == Answer::CommandNo)
            StepScript::PostCommand(&hBox, IDNO)();
        else
            StepScript::PostKey(&hBox, VK_ESCAPE)();
    });
    script.Start();
    // Blocks in the box's own loop until the step has answered it.
    int nResult = AfxModuleMessageBox(host.Handle(), "公式已存在，是否覆盖？", "提示", GetParam().type);
    script.Stop();
    ASSERT_FALSE(script.Failed()) << script.Failure();
    EXPECT_EQ(nResult, GetParam().result);
    EXPECT_EQ(text, "\xB9\xAB\xCA\xBD\xD2\xD1\xB4\xE6\xD4\xDA\xA3\xAC\xCA\xC7\xB7\xF1\xB8\xB2\xB8\xC7\xA3\xBF");
    // The box disables its owner while it is up, and the owner must be usable again afterwards.
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
}

// Escape works only on a box with a Cancel button. MB_YESNO has none, so that case uses
// MB_OKCANCEL.
INSTANTIATE_TEST_SUITE_P(Answers, RealBoxTest,
                         ::testing::Values(BoxCase{Answer::CommandNo, MB_YESNO | MB_ICONQUESTION, IDNO},
                                           BoxCase{Answer::EscapeKey, MB_OKCANCEL, IDCANCEL}));

}  // namespace
