// File dialogs: filters and path parts by whole code page 936 characters,
// the record size, and answers from a responder.
#include <windows.h>

#include <cstring>
#include <string>

#include "WinTestSupport.h"
#include "framework/win/FileDialog.h"
#include "framework/win/Wnd.h"

namespace {

using wintest::HostTest;

// One filter in the '|' form and the bytes expected from it; the expected bytes show that literals
// here are in code page 936.
struct FilterCase {
    const char* filter;
    // A std::string, because a char pointer would end the expected value at its first inner NUL.
    std::string system;  // with its NULs
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, FilterSeparatorsAreWholeCharacters)
{
    CString s = CFileDialog::MakeSystemFilter(GetParam().filter);
    // For "a|*.a" the length is 6 (a, NUL, *.a, NUL) and the extra byte makes the 7 that are
    // compared, so a missing final NUL would show.
    std::string got(s.GetString(), static_cast<size_t>(s.GetLength()) + 1);  // the terminator too
    EXPECT_EQ(got, GetParam().system);
}

// Each value with inner NULs is built with an explicit count, since the plain constructor would
// stop at the first one. In the first case the count 9 is one NUL, five characters of *.exp and
// three NULs: two from "||" and the terminator.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTest,
    ::testing::Values(FilterCase{"公式文件 (*.exp)|*.exp||",
                                 std::string("\xB9\xAB\xCA\xBD\xCE\xC4\xBC\xFE (*.exp)") +
                                     std::string("\0*.exp\0\0\0", 9)},
                      // 0x81 0x7C is one character whose trail byte looks like '|'.
                      FilterCase{"\x81\x7C|*.x|", std::string("\x81\x7C\0*.x\0\0", 8)},
                      FilterCase{"a|*.a", std::string("a\0*.a\0\0", 7)},
                      FilterCase{"", std::string("\0", 1)}));

// Holds both the reply to give (path, result) and a record of what the dialog code passed in.
struct Answer {
    std::string path;
    int result = IDOK;
    DWORD seenSize = 0;
    std::string seenFilterHead;
    std::string seenDefExt;
    HWND seenOwner = nullptr;
    BOOL seenOpen = FALSE;

    // Takes the place of the real dialog inside DoModal. pContext must be the Answer that was
    // registered, and it must live until the responder is cleared.
    static int Respond(OPENFILENAMEA& ofn, BOOL bOpen, void* pContext)
    {
        auto* p = static_cast<Answer*>(pContext);
        p->seenSize = ofn.lStructSize;
        // The assignment stops at the first NUL, so only the description of the first filter is
        // kept.
        p->seenFilterHead = ofn.lpstrFilter ? ofn.lpstrFilter : "";
        p->seenDefExt = ofn.lpstrDefExt ? ofn.lpstrDefExt : "";
        p->seenOwner = ofn.hwndOwner;
        p->seenOpen = bOpen;
        if (p->result == IDOK) {
            // strncpy writes no terminator when the path fills the buffer, so one byte is held
            // back and set by hand. A longer path is cut.
            strncpy(ofn.lpstrFile, p->path.c_str(), ofn.nMaxFile - 1);
            ofn.lpstrFile[ofn.nMaxFile - 1] = '\0';
        }
        return p->result;
    }
};

struct PathCase {
    const char* path;
    const char* name;
    const char* ext;
    const char* title;
    const char* folder;
};

// Uses WithParamInterface because TestWithParam would bring in a second ::testing::Test base
// beside the one of HostTest.
class PathPartsTest : public HostTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathPartsTest, ChosenPathIsSplitByWholeCharacters)
{
    Answer answer;
    answer.path = GetParam().path;
    // Set before DoModal and cleared right after it, so that no pointer to the local answer stays
    // registered.
    AfxSetFileDialogResponder(&Answer::Respond, &answer);
    CWnd child;
    // The dialog gets this child as parent, so that an owner equal to the host proves the walk up
    // to the top-level window.
    ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 10, 10), host.Handle(), 1));
    CFileDialog dlg(FALSE, "exp", "均线", OFN_OVERWRITEPROMPT, "公式文件 (*.exp)|*.exp||", &child);
    int nResult = dlg.DoModal();
    AfxSetFileDialogResponder(nullptr, nullptr);

    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(answer.seenOwner, host.Handle());  // the top-level window of the parent
    EXPECT_FALSE(answer.seenOpen);
    EXPECT_EQ(answer.seenDefExt, "exp");
    EXPECT_EQ(answer.seenFilterHead, "\xB9\xAB\xCA\xBD\xCE\xC4\xBC\xFE (*.exp)");
    EXPECT_EQ(std::string(dlg.GetPathName().GetString()), GetParam().path);
    EXPECT_EQ(std::string(dlg.GetFileName().GetString()), GetParam().name);
    EXPECT_EQ(std::string(dlg.GetFileExt().GetString()), GetParam().ext);
    EXPECT_EQ(std::string(dlg.GetFileTitle().GetString()), GetParam().title);
    EXPECT_EQ(std::string(dlg.GetFolderPath().GetString()), GetParam().folder);
}

// In the second path the last real separator is at byte 4, while the 0x5C at byte 6 belongs to the
// name. Its literal is split before "b" because the hex escape would otherwise swallow that
// letter. The last path has a dot in the folder only, so its extension stays empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(
        PathCase{"C:\\公式\\均线.exp", "\xBE\xF9\xCF\xDF.exp", "exp", "\xBE\xF9\xCF\xDF",
                 "C:\\\xB9\xAB\xCA\xBD"},
        // 0x81 0x5C is one character whose trail byte looks like '\'.
        PathCase{"C:\\d\\\x81\x5C" "b.txt", "\x81\x5C" "b.txt", "txt", "\x81\x5C" "b", "C:\\d"},
        PathCase{"C:\\\x81\x5C\\a", "a", "", "a", "C:\\\x81\x5C"},
        PathCase{"noext", "noext", "", "noext", ""},
        PathCase{"C:\\a.b\\c", "c", "", "c", "C:\\a.b"}));

TEST_F(HostTest, FileDialogCancelAndRecordSize)
{
    Answer answer;
    answer.result = IDCANCEL;
    AfxSetFileDialogResponder(&Answer::Respond, &answer);
    // The last argument is the record size to report, and the responder must see it unchanged.
    CFileDialog old(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr, nullptr, 76);
    EXPECT_EQ(old.DoModal(), IDCANCEL);
    EXPECT_EQ(answer.seenSize, 76u);
    EXPECT_TRUE(answer.seenOpen);
    CFileDialog full(TRUE);
    // Reuses the same answer, still IDCANCEL, and overwrites seenSize, so the checks for the first
    // dialog have to come before this call.
    full.DoModal();
    AfxSetFileDialogResponder(nullptr, nullptr);
    // The size of OPENFILENAMEA in a 32-bit build; wider pointers would change it.
    EXPECT_EQ(answer.seenSize, 88u);
    EXPECT_EQ(std::string(full.GetPathName().GetString()), "");
}

}  // namespace
