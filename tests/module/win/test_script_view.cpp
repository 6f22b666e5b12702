// The editor's script view in the module DLL under the sample host: colours
// while typing (read back from the control), keywords respelled without
// losing the undo history, comment brackets re-colouring the whole text,
// cut and paste, double-byte characters typed in both message forms, the
// context menu, formula bodies inserted after their password, the trees'
// delete question and hover help.
#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>
#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <cstring>
#include <utility>

#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "manager/FormulaEditCore.h"
#include "manager/FormulaTreeItem.h"
#include "manager/ScriptEditCore.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/EditorTestSupport.h"

namespace {

using harness::StepScript;

// A COLORREF holds its bytes as 0x00BBGGRR, so blue is 0xFF0000 and not 0x0000FF; green here is
// the half-bright 0x80, and magenta is full blue plus full red.
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x008000;
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kBlack = 0x000000;

// Reads everything back from the control itself, so a test sees what the user would see. Positions
// passed to Select and ColourOf count characters, while Text() returns bytes; the two differ once
// the script holds double-byte characters.
class ScriptView : public moduletest::EditorTest {
protected:
    // Looked up on each call, so no handle is kept from before the editor exists.
    HWND View() const { return ::GetDlgItem(m_hEditor, moduletest::kEditorScript); }
    // The control's text, lines ending in CR.
    std::string Text() const
    {
        const int n = static_cast<int>(::SendMessageA(View(), WM_GETTEXTLENGTH, 0, 0));
        // The length counts characters; a character may take two bytes.
        std::string s(static_cast<size_t>(n) * 2 + 2, '\0');
        ::SendMessageA(View(), WM_GETTEXT, static_cast<WPARAM>(s.size()), reinterpret_cast<LPARAM>(&s[0]));
        // Cuts the oversized buffer at its terminating NUL, so that Text() compares equal to plain
        // literals and its size() is the number of bytes received.
        s.resize(std::strlen(s.c_str()));
        return s;
    }
    // Counts in characters, the unit of the selection messages: code page 1200 asks for UTF-16
    // units. "\xD6\xD0\xD6\xD0:MA" is 7 bytes in Text() but 5 here, so the end of the script must
    // be taken from this and not from Text().size().
    long Length() const
    {
        GETTEXTLENGTHEX g = {GTL_NUMCHARS, 1200};
        return static_cast<long>(::SendMessageA(View(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&g), 0));
    }
    // With a == b nothing is selected and the caret stands before character a.
    void Select(long a, long b) const
    {
        CHARRANGE r = {a, b};
        ::SendMessageA(View(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    }
    // The colour of characters [a, b) when they all share one, else -1.
    long ColourOf(long a, long b) const
    {
        // The format can only be asked for the selection, so the selection is moved and then put
        // back. Without that, a condition polling a colour would shift the caret under the
        // characters still to be typed.
        CHARRANGE saved = {};
        ::SendMessageA(View(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
        Select(a, b);
        CHARFORMAT2A cf = {};
        cf.cbSize = sizeof(cf);
        cf.dwMask = CFM_COLOR | CFM_BOLD;
        ::SendMessageA(View(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        ::SendMessageA(View(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
        // On return the mask keeps only the attributes that are the same over the whole range, so
        // a missing CFM_COLOR means mixed colours. The automatic colour also gives -1: a match
        // with kBlack needs black to have been set explicitly.
        if (!(cf.dwMask & CFM_COLOR) || (cf.dwEffects & CFE_AUTOCOLOR))
            return -1;
        return static_cast<long>(cf.crTextColor);
    }
    // Posts the characters, so they take effect only when the message loop runs again; a test must
    // wait for the result in its next step. The cast keeps bytes from 0x80 up from being
    // sign-extended into a wrong WPARAM.
    void Type(const char* pszText) const
    {
        for (const char* p = pszText; *p; ++p)
            ::PostMessageA(View(), WM_CHAR, static_cast<unsigned char>(*p), 1);
    }
    // Focus into the view, caret at the end.
    void CaretToEnd() const
    {
        ::SetFocus(View());
        Select(Length(), Length());
    }
    // Takes and captures the text by value, because the condition is evaluated long after the
    // caller's argument is gone.
    StepScript::Condition TextIs(std::string text)
    {
        return [this, text]() { return Text() == text; };
    }
};

TEST_F(ScriptView, TypedKeywordsTurnBlueInTheListsSpellingAndStayUndoable)
{
    std::vector<std::string> undone;
    // -2 is a value ColourOf cannot return, so it tells "never passed through ma" from "mixed
    // colours", which is -1.
    long nUndoneColour = -2;
    StepScript script("typing");
    script.Step("the editor is up", EditorShown(), [&]() {
        CaretToEnd();
        Type("ma(");
    });
    // Waiting for the bracket as well as the capitals makes sure all three posted characters have
    // been handled before the undo history is walked.
    script.Step("ma becomes MA", TextIs("MA("), [&]() {
        EXPECT_EQ(ColourOf(0, 2), static_cast<long>(kBlue));
        EXPECT_EQ(ColourOf(2, 3), static_cast<long>(kBlack));
        // Four undos are expected; the limit of six ends the loop even if an undo kept adding new
        // steps to the history.
        for (int i = 0; i < 6 && ::SendMessageA(View(), EM_CANUNDO, 0, 0); ++i) {
            ::SendMessageA(View(), EM_UNDO, 0, 0);
            undone.push_back(Text());
            if (Text() == "ma")
                nUndoneColour = ColourOf(0, 2);
        }
    });
    Run(script);
    // Each undo takes back one step of the text (the colour changes are no
    // steps of their own), and an undone respelling is not done again.
    EXPECT_EQ(undone, (std::vector<std::string>{"MA", "ma", "m", ""}));
    // The colour was read in the middle of the undoing, when the text was back to "ma": the old
    // spelling returns, but the word stays marked as a keyword.
    EXPECT_EQ(nUndoneColour, static_cast<long>(kBlue));
}

TEST_F(ScriptView, CommentBracketsReColourTheWholeText)
{
    // "X:MA(C,5);" is characters 0-9, the CR 10, "Y:2;" 11-14.
    StepScript script("brackets");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetScript("X:MA(C,5);\rY:2;");
        CaretToEnd();
        Type(" ");
    });
    // Character 13 is the 2 of "Y:2;", on the second line; its number colour shows that the
    // colouring has reached the end of the text.
    script.Step("the text is coloured", [&]() { return ColourOf(13, 14) == static_cast<long>(kMagenta); }, [&]() {
        EXPECT_EQ(ColourOf(2, 4), static_cast<long>(kBlue));
        ::SetFocus(View());
        // The brace goes in front of everything, so each position from here on is one higher: the
        // 2 moves from 13 to 14.
        Select(0, 0);
        Type("{");
    });
    script.Step("an open brace makes the rest a comment",
                [&]() { return ColourOf(14, 15) == static_cast<long>(kGreen); }, [&]() {
                    // One colour over the full length also covers the line end, so the comment
                    // runs across lines without a gap.
                    EXPECT_EQ(ColourOf(0, Length()), static_cast<long>(kGreen));
                    // Typing on a later line inside the comment keeps it green.
                    CaretToEnd();
                    Type("z");
                });
    script.Step("typed inside the comment", [&]() { return Text().size() > 0 && Text().back() == 'z'; }, [&]() {
        EXPECT_EQ(ColourOf(Length() - 1, Length()), static_cast<long>(kGreen));
        ::SetFocus(View());
        // Position 3 lies between "{X:" and "MA". The text becomes "{X:}MA(C,5);" and so on, which
        // puts MA at 4-5 and the 2, shifted by both braces, at 15.
        Select(3, 3);
        Type("}");
    });
    script.Step("the closing brace gives the rest its colours back",
                [&]() { return ColourOf(4, 6) == static_cast<long>(kBlue); }, [&]() {
                    EXPECT_EQ(ColourOf(0, 4), static_cast<long>(kGreen));
                    EXPECT_EQ(ColourOf(15, 16), static_cast<long>(kMagenta));
                    // Deleting the opening brace: nothing is a comment any more.
                    ::SetFocus(View());
                    // Selects just the opening brace, so that the Delete key takes out one
                    // character. The closing brace stays behind without a partner.
                    Select(0, 1);
                    ::PostMessageA(View(), WM_KEYDOWN, VK_DELETE, 0x01530001);
                });
    // Before the deletion character 0 is the green brace, afterwards it is the X, so black here
    // proves both the deletion and the new colouring. MA has moved back by one, to 3-4.
    script.Step("the deleted brace takes the comment along",
                [&]() { return ColourOf(0, 1) == static_cast<long>(kBlack); },
                [&]() { EXPECT_EQ(ColourOf(3, 5), static_cast<long>(kBlue)); });
    Run(script);
}

TEST_F(ScriptView, CutAndPasteReColourBothPlaces)
{
    // "X:MA;" 0-4, CR 5, "Y:2//MA;" 6-13: the second MA is in a comment.
    StepScript script("cut and paste");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetScript("X:MA;\rY:2//MA;");
        CaretToEnd();
        Type(" ");
    });
    // Characters 9-13 are "//MA;", the whole comment up to the space typed after it.
    script.Step("the line comment is green", [&]() { return ColourOf(9, 14) == static_cast<long>(kGreen); }, [&]() {
        // Takes only the two slashes. They go to the clipboard, where the paste in the next step
        // finds them, and MA closes up from 11 to 9.
        Select(9, 11);
        ::SendMessageA(View(), WM_CUT, 0, 0);
    });
    script.Step("without the slashes MA is blue where they were cut",
                [&]() { return ColourOf(9, 11) == static_cast<long>(kBlue); }, [&]() {
                    // An empty selection between "X:" and "MA", so the paste inserts and
                    // overwrites nothing.
                    Select(2, 2);
                    ::SendMessageA(View(), WM_PASTE, 0, 0);
                });
    script.Step("the pasted slashes make a comment", [&]() { return ColourOf(2, 7) == static_cast<long>(kGreen); },
                [&]() {
                    EXPECT_EQ(Text().substr(0, 7), "X://MA;");
                    // The second line starts at 8 now that the first has grown by two characters,
                    // which puts its MA at 11-12. It must stay blue: the pasted comment ends with
                    // its own line.
                    EXPECT_EQ(ColourOf(11, 13), static_cast<long>(kBlue));
                });
    Run(script);
}

TEST_F(ScriptView, ADoubleByteCharacterTypedInEitherFormIsOneCharacter)
{
    std::vector<std::string> undone;
    StepScript script("double-byte");
    script.Step("the editor is up", EditorShown(), [&]() {
        CaretToEnd();
        // Sent, as the system hands a window typed characters: a posted
        // lone lead byte is converted by the system's queue on its own.
        ::SendMessageA(View(), WM_CHAR, 0xD6D0, 1);  // 中 in one message
        ::SendMessageA(View(), WM_CHAR, 0xD6, 1);    // and in two
        ::SendMessageA(View(), WM_CHAR, 0xD0, 1);
        // Posted after the sent characters, which have already been handled by now, so the order
        // in the script is certain. Nothing follows the keyword: it is respelled without waiting
        // for a character that ends the word.
        Type(":ma");
    });
    script.Step("two characters and a keyword", TextIs("\xD6\xD0\xD6\xD0:MA"), [&]() {
        // Two double-byte characters, the colon and MA. A lead and a trail byte taken as separate
        // characters would give 7.
        EXPECT_EQ(Length(), 5);
        EXPECT_EQ(ColourOf(3, 5), static_cast<long>(kBlue));
        EXPECT_EQ(ColourOf(0, 3), static_cast<long>(kBlack));
        for (int i = 0; i < 10 && ::SendMessageA(View(), EM_CANUNDO, 0, 0); ++i) {
            ::SendMessageA(View(), EM_UNDO, 0, 0);
            undone.push_back(Text());
        }
    });
    Run(script);
    // Each character typed is one step of the undo history, taken back whole.
    ASSERT_GE(undone.size(), 3u);
    // Counted from the end, because the number of undo steps for the respelled keyword before it
    // is not what this test is about. The last three states drop the colon, then one double-byte
    // character at a time.
    EXPECT_EQ(undone[undone.size() - 3], "\xD6\xD0\xD6\xD0");
    EXPECT_EQ(undone[undone.size() - 2], "\xD6\xD0");
    EXPECT_EQ(undone.back(), "");
}

TEST_F(ScriptView, ContextMenuGreysCutAndCopyWithoutASelectionAndShowsTheArrow)
{
    // What one showing of the menu looked like. The starting values are the opposite of what is
    // expected without a selection, so those checks cannot pass on a menu that was never read.
    struct Seen {
        std::string items;
        bool cutGrey = false;
        bool copyGrey = false;
        bool pasteGrey = true;
    };
    Seen empty;
    Seen selected;
    HCURSOR hAfterMenu = nullptr;
    HCURSOR hAfterClick = nullptr;
    HWND hMenuWnd = nullptr;
    // Takes the window by reference, since the handle is filled in only when a step has found the
    // menu. It ends by closing the menu, which the following step waits for.
    const auto read = [&hMenuWnd](Seen& seen) {
        const HMENU hMenu = reinterpret_cast<HMENU>(::SendMessageA(hMenuWnd, MN_GETHMENU, 0, 0));
        // The texts are joined in menu order, each followed by a bar, so one comparison checks
        // names, order and count. A separator would show up as an empty entry.
        for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
            char text[64] = {};
            ::GetMenuStringA(hMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            seen.items += std::string(text) + "|";
        }
        // GetMenuState answers with all bits set for a command the menu lacks, so a missing item
        // reads as grey.
        seen.cutGrey = (::GetMenuState(hMenu, 57635, MF_BYCOMMAND) & MF_GRAYED) != 0;
        seen.copyGrey = (::GetMenuState(hMenu, 57634, MF_BYCOMMAND) & MF_GRAYED) != 0;
        seen.pasteGrey = (::GetMenuState(hMenu, 57637, MF_BYCOMMAND) & MF_GRAYED) != 0;
        ::EndMenu();
    };
    StepScript script("context menu");
    script.Step("the editor is up", EditorShown(), [&]() {
        // An empty selection leaves nothing to cut or copy. The right click is posted and not
        // sent: the menu runs a loop of its own, and a sent message would hold up this step until
        // the menu closed.
        SetScript("X:MA(C,5);");
        Select(1, 1);
        ::PostMessageA(View(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    });
    script.Step("the menu without a selection", StepScript::PopupMenuShown(&hMenuWnd), [&]() { read(empty); });
    script.Step("the menu is gone", [&]() { return !harness::FindPopupMenuWindow(); }, [&]() {
        ::SendMessageA(View(), WM_SETCURSOR, reinterpret_cast<WPARAM>(View()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // Read straight after WM_SETCURSOR, which makes the view choose its cursor anew. The same
        // is done after a left click, to show that the arrow does not stay.
        hAfterMenu = ::GetCursor();
        ::SendMessageA(View(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageA(View(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ::SendMessageA(View(), WM_SETCURSOR, reinterpret_cast<WPARAM>(View()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        hAfterClick = ::GetCursor();
        // Set after the left click, which would otherwise have dropped the selection. It covers
        // MA.
        Select(2, 4);
        ::PostMessageA(View(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    });
    script.Step("the menu with a selection", StepScript::PopupMenuShown(&hMenuWnd), [&]() { read(selected); });
    script.Step("the second menu is gone", [&]() { return !harness::FindPopupMenuWindow(); }, StepScript::Nothing());
    Run(script);
    EXPECT_EQ(empty.items, "剪切|复制|粘贴|全选|");
    EXPECT_TRUE(empty.cutGrey);
    EXPECT_TRUE(empty.copyGrey);
    EXPECT_FALSE(empty.pasteGrey);
    EXPECT_FALSE(selected.cutGrey);
    EXPECT_FALSE(selected.copyGrey);
    // System cursors are shared, so loading one again gives the same handle and handles can be
    // compared.
    EXPECT_EQ(hAfterMenu, ::LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(hAfterClick, ::LoadCursorA(nullptr, IDC_IBEAM));
}

TEST_F(ScriptView, AFormulaBodyIsInsertedOnlyAfterItsPassword)
{
    // The body uses N, a parameter of its own. Once inserted elsewhere it can compile only if the
    // parameter comes along, which the last step checks.
    CExpression* pBody = AddHostFormula("BODY", "X: C*N;");
    auto* pN = new CNumericValue;
    pN->SetValue(7);
    pN->SetMin(1);
    pN->SetMax(100);
    pN->SetStep(1);
    pBody->AddParameter("N", pN);
    pBody->SetPassword("PW");
    // Posted by address, so it has to stay alive until the view has handled the message; as a
    // local of the test it outlasts Run.
    InsertRequest request = {};
    const auto post = [&]() {
        // Filled in again for each request, because a cancelled one comes back with pData cleared.
        request.nCaretOffset = 0;
        request.pData = pBody;
        ::PostMessageA(View(), 0x467, 0x800000, reinterpret_cast<LPARAM>(&request));
    };
    HWND hPrompt = nullptr;
    StepScript script("formula body");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetField(1074, "OUTER");
        SetScript("Y: 1;");
        post();
    });
    script.Step("the password is asked", StepScript::DialogShown(nullptr, "请输入公式密码", &hPrompt), [&]() {
        // Either sign is enough: the formula's name in the prompt's field, or the question in the
        // window text.
        EXPECT_EQ(harness::ControlTextBytes(hPrompt, 1001).find("BODY") != std::string::npos ||
                      harness::WindowTextBytes(hPrompt).find("请输入公式密码") != std::string::npos,
                  true);
        ::PostMessageA(hPrompt, WM_COMMAND, IDCANCEL, 0);
    });
    // The prompt's window being gone shows that the cancel has been carried out; only then is an
    // unchanged script meaningful.
    script.Step("a cancel inserts nothing", [&]() { return !::IsWindow(hPrompt); }, [&]() {
        EXPECT_EQ(Text(), "Y: 1;");
        EXPECT_EQ(request.pData, nullptr);  // the request no longer refers to it
        post();
    });
    script.Step("asked again", StepScript::DialogShown(nullptr, "请输入公式密码", &hPrompt), [&]() {
        ::SetDlgItemTextA(hPrompt, 1000, "PW");
        ::PostMessageA(hPrompt, WM_COMMAND, IDOK, 0);
    });
    script.Step("the body is at the end of the script",
                [&]() { return Text().find("X: C*N;") != std::string::npos; }, [&]() {
                    const std::string text = Text();
                    // Offset 0: the script that was there is kept and the body is added behind it.
                    EXPECT_EQ(text.find("Y: 1;"), 0u);
                    const size_t nBegin = text.find("{ 插入BODY公式体开始 }");
                    const size_t nEnd = text.find("{ 插入BODY公式体结束 }");
                    ASSERT_NE(nBegin, std::string::npos);
                    ASSERT_NE(nEnd, std::string::npos);
                    EXPECT_LT(nBegin, text.find("X: C*N;"));
                    EXPECT_LT(text.find("X: C*N;"), nEnd);
                    // The inserted body is coloured like typed text.
                    const long nComment = static_cast<long>(text.find("{")) ;
                    // A byte offset serves as a character position here because only single-byte
                    // text stands before the first brace.
                    EXPECT_EQ(ColourOf(nComment, nComment + 1), static_cast<long>(kGreen));
                    // The body's text is undoable: the script before it is one undo away.
                    ::SendMessageA(View(), EM_UNDO, 0, 0);
                });
    script.Step("one undo takes the body out", TextIs("Y: 1;"), [&]() {
        ::SendMessageA(View(), EM_REDO, 0, 0);
        // Replaces the script, inserted body included, by one that merely uses N. The parameter
        // can then come only from the earlier insertion, as the test never enters it in the grid.
        SetScript("Y: N;");
        Command(1006);
    });
    script.Step("the grid's appended parameter is compiled in", [&]() { return HostFormula("OUTER") != nullptr; },
                [&]() {
                    CExprNameMap* pParams = HostFormula("OUTER")->GetParamMap();
                    CObject* pValue = nullptr;
                    ASSERT_NE(pParams, nullptr);
                    EXPECT_TRUE(pParams->Lookup("N", pValue));
                });
    Run(script);
}

TEST_F(ScriptView, TheTreesDeleteQuestionAsksForThePassword)
{
    CExpression* pLocked = AddHostFormula("LOCKED", "X: C;");
    pLocked->SetPassword("PW");
    CObject* pValue = nullptr;
    // Fetches the object the host's map holds under that name, so the tree node below refers to
    // the stored formula.
    ASSERT_TRUE(host.ExprMap().LookupFormula("LOCKED", 1, pValue));
    CFormulaTreeItem node;
    node.m_kind = kNodeFormula;
    node.m_value = reinterpret_cast<DWORD_PTR>(pValue);
    TreeDeleteQuery query = {&node, nullptr};
    CFormulaTreeItem group;
    group.m_kind = kNodeGroup;
    TreeDeleteQuery groupQuery = {&group, nullptr};
    // -1 stands for "no answer yet"; the steps below wait for these to change.
    LRESULT lRefused = -1;
    LRESULT lGiven = -1;
    LRESULT lGroup = -1;
    HWND hPrompt = nullptr;
    std::vector<std::thread> askers;
    // SendMessage returns only after the prompt is answered. The thread keeps references to query
    // and the result, so it must be joined before those locals go out of scope.
    const auto ask = [&](LRESULT* pResult) {
        // From another thread, so that this one runs the prompt's loop.
        HWND hView = View();
        askers.emplace_back([hView, &query, pResult]() {
            *pResult = ::SendMessageA(hView, 0x469, 0, reinterpret_cast<LPARAM>(&query));
        });
    };
    StepScript script("delete query");
    script.Step("the editor is up", EditorShown(), [&]() {
        // Sent directly from this thread, with no helper: a group is answered at once, without a
        // prompt that would need the loop.
        lGroup = ::SendMessageA(View(), 0x469, 1, reinterpret_cast<LPARAM>(&groupQuery));
        ask(&lRefused);
    });
    script.Step("the password is asked", StepScript::DialogShown(nullptr, "请输入公式密码", &hPrompt),
                [&]() { ::PostMessageA(hPrompt, WM_COMMAND, IDCANCEL, 0); });
    script.Step("a cancel refuses", [&]() { return lRefused != -1; }, [&]() { ask(&lGiven); });
    script.Step("asked again", StepScript::DialogShown(nullptr, "请输入公式密码", &hPrompt), [&]() {
        ::SetDlgItemTextA(hPrompt, 1000, "PW");
        ::PostMessageA(hPrompt, WM_COMMAND, IDOK, 0);
    });
    script.Step("the password lets it go", [&]() { return lGiven != -1; }, StepScript::Nothing());
    Run(script);
    // A thread object destroyed without being joined ends the process, and the results are final
    // only after the join.
    for (std::thread& t : askers)
        t.join();
    EXPECT_EQ(lGroup, 0);
    // 2 refuses the deletion and 0 allows it, the same answer the group got without a password.
    EXPECT_EQ(lRefused, 2);
    EXPECT_EQ(lGiven, 0);
    EXPECT_NE(HostFormula("LOCKED"), nullptr);  // a password check only
}

// The visible tip window and its text field's text.
BOOL CALLBACK TipFieldText(HWND hChild, LPARAM lParam)
{
    // Empty children are passed over; if several have text, the last one enumerated wins.
    const std::string text = harness::WindowTextBytes(hChild);
    if (!text.empty())
        *reinterpret_cast<std::string*>(lParam) = text;
    return TRUE;
}

BOOL CALLBACK FindShownTip(HWND hWnd, LPARAM lParam)
{
    // Hidden windows are skipped as well, so a tip that exists but is not shown counts as no tip.
    if (!::IsWindowVisible(hWnd) || harness::ClassNameOf(hWnd) != "CZRDataTip")
        return TRUE;
    ::EnumChildWindows(hWnd, &TipFieldText, lParam);
    // Ends the enumeration: the first shown tip is the one read.
    return FALSE;
}

// Empty when no tip is shown or it has no text yet, so a condition can poll it. It sees only
// windows of the calling thread and must run on the one that owns the editor.
std::string ShownTipText()
{
    std::string text;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindShownTip, reinterpret_cast<LPARAM>(&text));
    return text;
}

TEST_F(ScriptView, HoverHelpShowsTheFunctionsHelpInTheDataTip)
{
    CObject* pObject = nullptr;
    ASSERT_TRUE(host.FuncMap().Lookup("EMA", pObject));
    // The test sets its own help text, so the expected string does not depend on what the built-in
    // function brings along.
    static_cast<CFunExpresion*>(static_cast<CValue*>(pObject))->SetHelpText("指数平滑移动平均");
    std::string tip;
    StepScript script("hover");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetScript("X:EMA(C,5);");
        POINTL pt = {};
        ::SendMessageA(View(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), 3);
        // Character 3 is the M of EMA. The small offset leads from its top left corner into the
        // letter, and the real cursor and the posted message are given the same point, so they
        // agree whichever the view reads.
        POINT screen = {pt.x + 2, pt.y + 3};
        ::ClientToScreen(View(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::PostMessageA(View(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x + 2, pt.y + 3));
    });
    // The assignment keeps the text that ended the wait, so the check after Run does not need the
    // tip to be still showing.
    script.Step("the tip shows the help", [&]() { return !(tip = ShownTipText()).empty(); }, StepScript::Nothing(),
                10000);
    Run(script);
    EXPECT_EQ(tip, "指数平滑移动平均");
}

TEST_F(ScriptView, ScreenshotOfColouredSourceWithAnError)
{
    bool bSaved = false;
    StepScript script("screenshot");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetField(1074, "SHOT");
        // One source with both kinds of comment, keywords, numbers and a string; FOO1 is no known
        // function, so the compile fails and the formula does not reach the host.
        SetScript("{ 均线与通道 }\rMA5:MA(CLOSE,5);\rUP:MA5*1.05; // 上轨\rX:FOO1(C);\rTXT:\"注释\";");
        Command(1006);
    });
    script.Step("the error pane is shown", [&]() { return HostFormula("SHOT") == nullptr && ColourOf(0, 1) == static_cast<long>(kGreen); },
                [&]() {
                    ::RedrawWindow(m_hEditor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                });
    script.Step("captured", Always(), [&]() {
        harness::Image image;
        // Saves only what was captured; a failure of either leaves the result false.
        bSaved = harness::CaptureWindow(m_hEditor, image) &&
                 harness::SavePng(image, harness::ArtifactPath("formula-editor.png"));
    });
    Run(script);
    EXPECT_TRUE(bSaved);
}

// The visible completion list: a popup list view owned by the editor.
BOOL CALLBACK FindShownList(HWND hWnd, LPARAM lParam)
{
    // The popup style tells the completion list from ordinary list views that sit inside a dialog.
    if (::IsWindowVisible(hWnd) && harness::ClassNameOf(hWnd) == "SysListView32" &&
        (::GetWindowLongA(hWnd, GWL_STYLE) & WS_POPUP)) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Null when no list is shown, so it serves both as a condition and to fetch the handle.
HWND ShownCompletionList()
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindShownList, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<std::string> ListTexts(HWND hList)
{
    std::vector<std::string> texts;
    // A null list gives an empty result, so a failed wait leads to failed expectations and not to
    // a call on no window.
    const int n = hList ? ListView_GetItemCount(hList) : 0;
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        ListView_GetItemText(hList, i, 0, text, sizeof text);
        texts.emplace_back(text);
    }
    return texts;
}

// Compares whole entries: "EMA" does not count as "MA", nor "EMA-指数平均" as "EMA".
bool HasText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(ScriptView, CompletionFollowsTheWordBeingTypedAndHidesWithoutMatches)
{
    std::vector<std::string> offered;
    std::string chosen;
    HWND hList = nullptr;
    StepScript script("completion while typing");
    script.Step("the editor is up", EditorShown(), [&]() {
        CaretToEnd();
        Type("X:EM");
    });
    script.Step("the list offers the matching functions", [&]() { return (hList = ShownCompletionList()) != nullptr; },
                [&]() {
                    // Read before the next characters go out, since they change what the list
                    // holds.
                    offered = ListTexts(hList);
                    EXPECT_EQ(::GetFocus(), View());  // typing goes on in the script
                    Type("QQ");
                });
    script.Step("a word no function holds hides it", [&]() { return !ShownCompletionList(); }, [&]() {
        EXPECT_EQ(Text(), "X:EMQQ");
        // The semicolon starts a new word, so the list looks for MA and no longer for EMQQ.
        Type(";MA");
    });
    script.Step("shown again", [&]() { return (hList = ShownCompletionList()) != nullptr; }, [&]() {
        // Choosing with Enter replaces the word being typed.
        ::PostMessageA(View(), WM_KEYDOWN, VK_DOWN, 1);
    });
    script.Step("Down moves into the list", [&]() { return ::GetFocus() == hList; }, [&]() {
        // -1 means that no row is selected; the first row is then taken as the one Enter will
        // choose.
        const int nMark = ListView_GetNextItem(hList, -1, LVNI_SELECTED);
        char text[64] = {};
        ListView_GetItemText(hList, nMark < 0 ? 0 : nMark, 0, text, sizeof text);
        chosen = text;
        ::PostMessageA(hList, WM_KEYDOWN, VK_RETURN, 1);
    });
    script.Step("the chosen name replaced the word", [&]() { return !ShownCompletionList(); }, [&]() {
        // MA is replaced and not added to: the chosen name follows the semicolon directly.
        EXPECT_EQ(Text(), "X:EMQQ;" + chosen);
        EXPECT_EQ(::GetFocus(), View());
    });
    Run(script);
    EXPECT_TRUE(HasText(offered, "EMA"));
    EXPECT_FALSE(HasText(offered, "MA"));
}

TEST_F(ScriptView, CtrlSpaceListsTheWordAtTheCaretOrEveryFunction)
{
    CObject* pObject = nullptr;
    ASSERT_TRUE(host.FuncMap().Lookup("EMA", pObject));
    auto* pEma = static_cast<CFunExpresion*>(static_cast<CValue*>(pObject));
    // A raw pointer owned by the function: the old text is freed before the new one is set, and
    // delete does nothing on null. The usage appears in the list behind the name and a dash.
    delete pEma->m_pUsage;
    pEma->m_pUsage = new CString("指数平均");
    std::vector<std::string> all;
    std::vector<std::string> atWord;
    HWND hList = nullptr;
    StepScript script("ctrl+space");
    script.Step("the editor is up", EditorShown(), [&]() {
        SetScript("X:1+;");
        ::SetFocus(View());
        // Position 4 lies between the plus sign and the semicolon, so no word touches the caret
        // and the list is not narrowed.
        Select(4, 4);
        ::PostMessageA(View(), WM_COMMAND, 32774, 0);
    });
    script.Step("every function on no word", [&]() { return (hList = ShownCompletionList()) != nullptr; }, [&]() {
        all = ListTexts(hList);
        ::PostMessageA(hList, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    script.Step("Esc hides it", [&]() { return !ShownCompletionList(); }, [&]() {
        SetScript("X:CRO(C,O);");
        ::SetFocus(View());
        Select(3, 3);  // inside CRO
        ::PostMessageA(View(), WM_COMMAND, 32774, 0);
    });
    script.Step("the word at the caret", [&]() { return (hList = ShownCompletionList()) != nullptr; }, [&]() {
        atWord = ListTexts(hList);
        ::PostMessageA(hList, WM_KEYDOWN, VK_RETURN, 1);
    });
    // The caret stood between C and RO, and both parts are gone: Enter replaces the word on both
    // sides of the caret. Without a Down key it takes the first row, CROSS.
    script.Step("the whole word is replaced", TextIs("X:CROSS(C,O);"), [&]() {
        // A left click in the script hides a shown list.
        ::PostMessageA(View(), WM_COMMAND, 32774, 0);
    });
    script.Step("shown once more", [&]() { return ShownCompletionList() != nullptr; }, [&]() {
        ::PostMessageA(View(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        ::PostMessageA(View(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    });
    script.Step("a click hides it", [&]() { return !ShownCompletionList(); }, StepScript::Nothing());
    Run(script);
    EXPECT_GT(all.size(), 100u);
    EXPECT_TRUE(HasText(all, "EMA-指数平均"));
    EXPECT_TRUE(HasText(all, "MA"));
    EXPECT_EQ(atWord, (std::vector<std::string>{"CROSS", "CROSSDOT"}));
}

TEST_F(ScriptView, AFormulaNameAndAPointListItsLinesAndABrokenOneLeavesTheEditorAlone)
{
    ASSERT_TRUE(AddHostFormula("TWO", "DIF:1+2;DEA:DIF*2;")->IsCompiled());
    // FOO9 is unknown, so this formula does not compile.
    AddHostFormula("BROKEN", "X:FOO9(C);");
    std::vector<std::string> lines;
    HWND hList = nullptr;
    long nSelStart = -1;
    long nSelEnd = -1;
    bool bStatusShown = false;
    StepScript script("formula lines");
    script.Step("the editor is up", EditorShown(), [&]() {
        CaretToEnd();
        Type("Y:TWO.");
    });
    script.Step("the formula's lines", [&]() { return (hList = ShownCompletionList()) != nullptr; }, [&]() {
        lines = ListTexts(hList);
        ::SetFocus(hList);
        // The rows are sorted by name and not in the formula's order, so row 1 is DIF, although
        // DIF is the first line of the source. Selection, focus and mark are all set, so the row
        // is current in every sense Enter may go by.
        ListView_SetItemState(hList, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetSelectionMark(hList, 1);
        ::PostMessageA(hList, WM_KEYDOWN, VK_RETURN, 1);
    });
    // Only the name is inserted; the dash and the word behind it in the list stay out.
    script.Step("the line name goes after the point", TextIs("Y:TWO.DIF"), [&]() {
        Type(";Z:BROKEN.");
    });
    script.Step("a formula that does not compile offers nothing", [&]() { return Text() == "Y:TWO.DIF;Z:BROKEN."; },
                [&]() {
                    CHARRANGE r = {};
                    ::SendMessageA(View(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
                    nSelStart = r.cpMin;
                    nSelEnd = r.cpMax;
                    EXPECT_FALSE(ShownCompletionList());
                    bStatusShown = ::IsWindowVisible(::GetDlgItem(m_hEditor, 1090)) != FALSE;
                });
    Run(script);
    EXPECT_EQ(lines, (std::vector<std::string>{"DEA-绘图", "DIF-绘图"}));
    // Its errors reached neither the error pane nor the selection.
    EXPECT_EQ(nSelStart, 19);
    EXPECT_EQ(nSelEnd, 19);
    EXPECT_TRUE(bStatusShown);
}

// The first item whose text starts with the prefix, depth first.
HTREEITEM FindItemStarting(HWND hTree, HTREEITEM hFirst, const std::string& prefix)
{
    // The children of an item are searched before its next sibling. A null first item skips the
    // loop, which ends the recursion at the leaves.
    for (HTREEITEM h = hFirst; h; h = moduletest::NextItem(hTree, h, TVGN_NEXT)) {
        if (moduletest::ItemText(hTree, h).compare(0, prefix.size(), prefix) == 0)
            return h;
        if (HTREEITEM hFound = FindItemStarting(hTree, moduletest::NextItem(hTree, h, TVGN_CHILD), prefix))
            return hFound;
    }
    return nullptr;
}

TEST_F(ScriptView, InsertFormulaOffersEveryPagesFormulasAndInsertsTheChosenBody)
{
    HWND hTree = nullptr;
    std::string dump;
    StepScript script("insert formula");
    script.Step("the editor is up", EditorShown(), [&]() {
        // A formula of the editor's making goes onto its page.
        SetField(1074, "PIECE");
        SetScript("P1: 2*3;");
        Command(1006);
    });
    // The tree is opened only after the host holds the formula; before that it would have no PIECE
    // to offer.
    script.Step("the formula is stored", [&]() { return HostFormula("PIECE") != nullptr; }, [&]() {
        SetScript("Y: 1;");
        Command(10025);
    });
    script.Step("the formula tree shows", [&]() { return (hTree = moduletest::FindInsertTree(m_hEditor)) != nullptr; }, [&]() {
        dump = moduletest::DumpTree(hTree);
        const HTREEITEM hItem = FindItemStarting(hTree, moduletest::NextItem(hTree, nullptr, TVGN_ROOT), "PIECE");
        // Leaves only this step when it fails, not the whole test; the dump then shows what the
        // tree did hold.
        ASSERT_NE(hItem, nullptr) << dump;
        ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem));
        ::PostMessageA(hTree, WM_KEYDOWN, VK_RETURN, 0);
    });
    script.Step("its body is in the script", [&]() { return Text().find("P1: 2*3;") != std::string::npos; },
                [&]() {
                    // The script that was there stays at the start, and the chosen body comes
                    // after it between its marker comments, as with a body inserted by message.
                    EXPECT_EQ(Text().find("Y: 1;"), 0u);
                    EXPECT_NE(Text().find("{ 插入PIECE公式体开始 }"), std::string::npos);
                });
    Run(script);
}

}  // namespace
