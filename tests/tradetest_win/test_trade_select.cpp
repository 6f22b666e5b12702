// The trading-system selection and the test stock list under the window
// system, with the sample host answering the engine's requests over its
// market (formulas evaluated on its bars) and the worker on its own thread:
// the batch to "完成优选!" with the best of each formula, stops between and
// inside a run, the period check, and the stock list's fixed row,
// duplicates, removal and Escape.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/MessageBox.h"
#include "host/HostAlarmAnswers.h"
#include "host/SampleHost.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "tests/core/TempFile.h"
#include "tests/harness/Screenshot.h"
#include "tests/screening/win/ScreeningWinSupport.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tradetest/ExchOptimize.h"
#include "tradetest/win/DlgExchOptimize.h"
#include "tradetest/win/DlgStockList.h"
#include "tradetest/win/ExchSelectResource.h"

namespace {

using harness::StepScript;

using screenwin::Boxes;
using screenwin::Pump;

// The tests run real modal dialogs: a step script is started, DoModal blocks, and the steps click,
// read controls into locals and finally close the dialog, so nearly all checks come after the
// modal loop has returned. The fixture supplies the sample host, three compiled formulas and a
// message box recorder, and resets the global batch state before and after each test. A selection
// dialog is loaded with the formulas before it is shown, and a subclass of it records the engine's
// notifications on their way to the real handler. The recorded codes, the stored best results and
// the host's request log are then compared with what the script did.
struct Seen {
    WPARAM code;
    LPARAM value;
};

// The selection as the test watches it: every notification, and at each
// run's end the combination the engine's results make best (the first of
// the highest values), before the dialog takes it.
class CWatchedSelection : public CDlgExchOptimize {
public:
    CWatchedSelection() : CDlgExchOptimize(nullptr) {}

    std::vector<Seen> seen;
    // Runs after the notification is recorded and before the dialog handles it, so a test can
    // change the state the dialog is about to act on.
    std::function<void(WPARAM, LPARAM)> onNotice;
    // Keyed by formula; the id is -1 when a run ended without any result.
    std::map<CExpression*, int> bestIds;
    // The bar's position after the dialog has handled each progress notification, not the value
    // the notification carried.
    std::vector<int> progress;

    // Leaves progress out, so the order of the remaining codes can be compared exactly however
    // many progress steps a run reports.
    std::vector<WPARAM> Codes() const
    {
        std::vector<WPARAM> v;
        for (const Seen& s : seen)
            if (s.code != CDC_EXCH_PROGRESS)
                v.push_back(s.code);
        return v;
    }

protected:
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // Only the engine's message is watched; every other registered message goes straight to
        // the dialog.
        if (message == GetHostMessageId(HostMessage::CompileData)) {
            seen.push_back({wParam, lParam});
            if (onNotice)
                onNotice(wParam, lParam);
            if (wParam == CDC_EXCH_DONE) {
                int bestId = -1;
                double bestValue = 0;
                for (int i = 0; i < m_calc.GetResultCount(); ++i) {
                    const CExchResult* r = static_cast<const CExchResult*>(m_calc.m_results[i]);
                    // The first result is taken whatever its value, even zero or below. After that
                    // only a strictly higher value replaces it, so for values 3, 5, 5 the second
                    // result stays the best.
                    if (bestId < 0 || r->GetValue(m_calc.m_criterion) > bestValue) {
                        bestId = r->m_id;
                        bestValue = r->GetValue(m_calc.m_criterion);
                    }
                }
                bestIds[m_calc.GetCurrentFormula()] = bestId;
            }
            // The answer is held back until the bar has been read, because the bar shows the new
            // position only once the dialog has handled the notification.
            const BOOL handled = CDlgExchOptimize::OnRegisteredMessage(message, wParam, lParam, pResult);
            if (wParam == CDC_EXCH_PROGRESS)
                progress.push_back(static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_EO_PROGRESS, PBM_GETPOS, 0, 0)));
            return handled;
        }
        return CDlgExchOptimize::OnRegisteredMessage(message, wParam, lParam, pResult);
    }
};

// Returns a new object that the caller must hand on; Add passes it to the formula and keeps no
// pointer itself.
CNumericValue* Number(double value, double min, double max, double step)
{
    auto* n = new CNumericValue;
    n->SetValue(value);
    n->SetMin(min);
    n->SetMax(max);
    n->SetStep(step);
    return n;
}

// Each test gets its own host, formulas and temp folder. Globals that outlive a test, such as the
// batch state and the box responder, are set in SetUp and put back in TearDown.
class TradeSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temp path is turned into a folder here, which is why TearDown removes it with its
        // contents.
        m_dir = std::make_unique<TempFile>("tradeselect");
        std::filesystem::create_directory(m_dir->path());
        SetModuleFilePath((m_dir->path() + kPathSep + "FormulaModule.dll").c_str());
        // If this fails, gtest skips the test body but still calls TearDown.
        ASSERT_TRUE(host.Create(false));
        AttachHost(host.GetWindow());
        // Message boxes are answered by the recorder, so no box waits for a user while a script
        // runs; the tests read the texts and captions afterwards.
        AfxSetMessageBoxResponder(&Boxes::Respond, &boxes);
        ExchBatchState = kBatchIdle;
        // Crossing averages: the trades change with N. The second formula's
        // parameter changes nothing, so its combinations are all alike.
        // Ranges of at most 5 keep their own steps: three combinations,
        // three and two.
        Add("SYSCROSS", "N", "ENTERLONG: CROSS(MA(C,N),MA(C,20)); EXITLONG: CROSS(MA(C,20),MA(C,N));", 4, 8, 2);
        // M does not occur in the text, so all three combinations tie and the first, id 0, has to
        // win.
        Add("SYSBAR", "M", "ENTERLONG: C>O; EXITLONG: C<O;", 1, 3, 1);
        Add("SYSWIDE", "N", "ENTERLONG: CROSS(C,MA(C,N)); EXITLONG: CROSS(MA(C,N),C);", 5, 10, 5);
    }
    // The order matters: the formulas go while the host is still attached, and the host is
    // detached before its window is destroyed, so nothing is left pointing at a dead window.
    void TearDown() override
    {
        AfxSetMessageBoxResponder(nullptr, nullptr);
        formulas.clear();
        DetachHost();
        SetHostMainWindow(nullptr);
        host.Destroy();
        // Handles messages still queued after the windows are gone, so they do not reach the next
        // test.
        Pump();
        SetModuleFilePath(nullptr);
        ExchBatchState = kBatchIdle;
        // With an error code remove_all does not throw, so a file still in use cannot fail the
        // test here.
        std::error_code ec;
        std::filesystem::remove_all(m_dir->path(), ec);
    }
    // The parameter starts at its minimum. It is added before compiling because the text may refer
    // to it by name, as MA(C,N) does. A failed compile leaves only this helper, without storing
    // the formula; SetUp runs on, but gtest then skips the test body. The order of the calls gives
    // the indexes that F() takes.
    void Add(const char* name, const char* param, const char* text, double min, double max, double step)
    {
        auto f = std::make_unique<CExpression>(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
        f->SetName(name);
        f->SetType(4);
        f->AddParameter(param, Number(min, min, max, step));
        ASSERT_EQ(f->Compile(text), 0) << name;
        formulas.push_back(std::move(f));
    }
    CExpression* F(int i) { return formulas[static_cast<size_t>(i)].get(); }
    // Passes plain pointers; the fixture keeps ownership and frees the formulas only in TearDown,
    // after the test's dialog is gone. Call it before Run, since the first step already reads the
    // list's rows.
    void Load(CDlgExchOptimize& dialog)
    {
        CPtrArray all;
        for (auto& f : formulas)
            all.Add(f.get());
        dialog.m_calc.LoadFormulas(all);
    }
    // Sends the click, so the button's handler has finished when this returns. Where a click
    // starts a batch or opens another dialog, the tests mostly post it instead, so that the step
    // can end first.
    static void Click(HWND hDialog, int nId) { ::SendMessageA(::GetDlgItem(hDialog, nId), BM_CLICK, 0, 0); }
    // Takes the date as yyyymmdd: 20240105 gives year 2024, month 202401 % 100 = 1 and day 5. The
    // time fields stay zero.
    static void SetPicker(HWND hDialog, int nId, int32_t date)
    {
        SYSTEMTIME st = {};
        st.wYear = static_cast<WORD>(date / 10000);
        st.wMonth = static_cast<WORD>(date / 100 % 100);
        st.wDay = static_cast<WORD>(date % 100);
        ::SendMessageA(::GetDlgItem(hDialog, nId), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
    // The sample bars' period on the pickers, criterion "交易数", the rows
    // checked.
    static void Prepare(HWND hDialog, int nChecked)
    {
        // The click toggles the box, so Prepare may run only once for each dialog shown.
        Click(hDialog, IDC_EO_ALL_DATA);  // unchecked: the pickers count
        SetPicker(hDialog, IDC_EO_START, 20230102);
        SetPicker(hDialog, IDC_EO_END, 20240301);
        ::SendDlgItemMessageA(hDialog, IDC_EO_CRITERION, CB_SETCURSEL, 3, 0);
        HWND hList = ::GetDlgItem(hDialog, IDC_EO_LIST);
        // Checks rows from the top; with 0 none is checked and the caller chooses the rows itself.
        for (int row = 0; row < nChecked; ++row)
            ListView_SetCheckState(hList, row, TRUE);
    }
    // The script has to start before DoModal, which returns only when a step has closed the
    // dialog. An unfinished script is reported without ending the test, so the dialog's result
    // still comes back.
    int Run(CKivBaseDialog& dialog, StepScript& script)
    {
        script.Start();
        const int n = dialog.DoModal();
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return n;
    }
    static std::string Cell(HWND hDialog, int row, int column)
    {
        // Text longer than 63 bytes would be cut.
        char text[64] = {0};
        ListView_GetItemText(::GetDlgItem(hDialog, IDC_EO_LIST), row, column, text, sizeof text);
        return text;
    }
    const CStockInfo* Stock(const char* code) { return host.Market().Store().FindStock(code); }

    CSampleHost host;
    Boxes boxes;
    std::vector<std::unique_ptr<CExpression>> formulas;
    // Filled in by the DialogShown condition; later conditions take its address and the actions
    // read it, so it is valid only from that step on.
    HWND hDialog = nullptr;

private:
    std::unique_ptr<TempFile> m_dir;
};

// All three formulas run to the end. The cells are copied while the dialog is still open, because
// the list control is gone once DoModal returns.
TEST_F(TradeSelect, TheBatchKeepsEachFormulasBestAndEndsWithItsMessage)
{
    CWatchedSelection dialog;
    Load(dialog);
    std::string hintBefore, button, firstName;
    std::vector<std::vector<std::string>> cells(3);
    bool progressHidden = false;
    // Starts at a value the bar cannot have, so a step that never ran does not pass for a reading.
    LRESULT lastPos = -1;
    bool picture = false;
    StepScript script("batch");
    script.Step("dialog", StepScript::DialogShown(nullptr, "交易优选", &hDialog), [&] {
              // Has to be read before the start, as the batch writes its own text into the same
              // control.
              hintBefore = harness::ControlTextBytes(hDialog, IDC_EO_HINT);
              firstName = Cell(hDialog, 0, 0);
              Prepare(hDialog, 0);
              Click(hDialog, IDC_EO_CHECK_ALL);  // every row
              ::PostMessageA(::GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
          })
        .Step("finished", StepScript::ControlTextIs(&hDialog, IDC_EO_HINT, "完成优选!"),
              [&] {
                  button = harness::ControlTextBytes(hDialog, IDOK);
                  progressHidden = !::IsWindowVisible(::GetDlgItem(hDialog, IDC_EO_PROGRESS));
                  // A hidden control still answers messages, so the position can be read after the
                  // bar has disappeared.
                  lastPos = ::SendDlgItemMessageA(hDialog, IDC_EO_PROGRESS, PBM_GETPOS, 0, 0);
                  harness::Image image;
                  ::CreateDirectoryA("artifacts", nullptr);
                  picture = harness::CaptureWindow(hDialog, image) &&
                            harness::SavePng(image, "artifacts\\trade-select.png");
                  // Column 0 holds the name, column 1 stays empty here and columns 2 to 6 hold the
                  // five values.
                  for (int row = 0; row < 3; ++row)
                      for (int c = 0; c < 7; ++c)
                          cells[static_cast<size_t>(row)].push_back(Cell(hDialog, row, c));
                  ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
              },
              90000);
    EXPECT_EQ(Run(dialog, script), IDCANCEL);
    EXPECT_EQ(hintBefore, "测试前，请保证盘后数据完整");
    EXPECT_EQ(firstName, "SYSCROSS");
    EXPECT_EQ(button, "停止");  // until the user presses it
    EXPECT_TRUE(progressHidden);
    // One started and done pair for each formula, inside a single batch start and end.
    EXPECT_EQ(dialog.Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_START, CDC_EXCH_STARTED, CDC_EXCH_DONE,
                                                   CDC_EXCH_STARTED, CDC_EXCH_DONE, CDC_EXCH_STARTED, CDC_EXCH_DONE,
                                                   CDC_OPT_BATCH_DONE}));
    // Each formula keeps the combination with the most trades, the first
    // of equals; its row shows the five values of that combination.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(F(i)->GetName().GetString());
        const CExchResult* best = dialog.m_calc.GetStoredBest(F(i));
        ASSERT_NE(best, nullptr);
        // The expected id was worked out separately from the engine's results at the run's end, so
        // this checks the dialog's own choice.
        EXPECT_EQ(best->m_id, dialog.bestIds[F(i)]);
        EXPECT_EQ(cells[static_cast<size_t>(i)][0], F(i)->GetName().GetString());
        EXPECT_EQ(cells[static_cast<size_t>(i)][1], "");
        // Value k stands in column k + 1, so value 1 is in column 2 and value 5 in column 6.
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(cells[static_cast<size_t>(i)][static_cast<size_t>(k + 1)],
                      ExchBestValueText(*best, k).GetString());
    }
    EXPECT_EQ(dialog.m_calc.GetStoredBest(F(1))->m_id, 0);
    // Runs in which nothing happened could pass the comparisons above as well, so one value has to
    // be above zero.
    EXPECT_GT(dialog.m_calc.GetStoredBest(F(0))->GetValue(4), 0);
    // The bar: the whole batch, never falling, full at the end.
    ASSERT_FALSE(dialog.progress.empty());
    // Equal neighbours are allowed; only a step backwards fails, for instance a bar that starts
    // again with the next formula.
    EXPECT_TRUE(std::is_sorted(dialog.progress.begin(), dialog.progress.end()));
    EXPECT_EQ(lastPos, 100);
    EXPECT_TRUE(picture);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

// Both cases request a stop from within a progress notification. They differ in whether a
// combination is cut short and whether another checked formula is still waiting, and this decides
// the codes that end the run and the batch.
TEST_F(TradeSelect, AStopBetweenOrInsideARunEndsTheBatch)
{
    // One stock and three combinations: 33 ends the first combination, 40
    // lies inside the second.
    struct Case {
        const char* name;
        // Compared for equality, so it must be a value the engine really reports. Three
        // combinations put the first end at 100 / 3 = 33 and the second at 66.
        int stopAt;
        // With 2 a second formula is still to come when the stop arrives; with 1 the stopped
        // formula is the last.
        int checked;
        bool storesFirst;
        WPARAM runEnd, batchEnd;
    } cases[] = {
        {"between", 33, 2, true, CDC_EXCH_DONE, CDC_OPT_ABORTED},
        {"inside, the last formula", 40, 1, false, CDC_EXCH_FAILED, CDC_OPT_BATCH_DONE},
    };
    // Each case has its own dialog, so best results stored by the first are not seen in the
    // second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWatchedSelection dialog;
        Load(dialog);
        bool requested = false;
        dialog.onNotice = [&](WPARAM code, LPARAM value) {
            // The flag keeps a repeated progress value from requesting the stop twice.
            if (!requested && code == CDC_EXCH_PROGRESS && value == c.stopAt) {
                // The worker waits in this notification: the stop request is
                // where the test wants it, and the click follows.
                requested = true;
                // Changes the state only if the calculation is still running. The click is posted,
                // so the dialog handles it after this notification has returned.
                ExchCalcLock.CompareAndSet(kCalcRunning, kCalcPending);
                ::PostMessageA(::GetDlgItem(dialog.m_hWnd, IDOK), BM_CLICK, 0, 0);
            }
        };
        const WPARAM end = c.batchEnd;
        std::string button;
        StepScript script("stop");
        script.Step("dialog", StepScript::DialogShown(nullptr, "交易优选", &hDialog), [&] {
                  Prepare(hDialog, c.checked);
                  ::PostMessageA(::GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
              })
            .Step("batch end",
                  [&] {
                      // Waits for the recorded end code, since the two cases end the batch with
                      // different ones.
                      for (const Seen& s : dialog.seen)
                          if (s.code == end)
                              return true;
                      return false;
                  },
                  [&] {
                      button = harness::ControlTextBytes(hDialog, IDOK);
                      ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
                  },
                  60000);
        Run(dialog, script);
        // Shows that the progress value was met; without it the batch would have run through
        // unstopped.
        EXPECT_TRUE(requested);
        // There is one started code only: the second formula is never begun, even where its row
        // was checked.
        EXPECT_EQ(dialog.Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_START, CDC_EXCH_STARTED, c.runEnd, c.batchEnd}));
        EXPECT_EQ(button, "开始");
        if (c.storesFirst) {
            ASSERT_NE(dialog.m_calc.GetStoredBest(F(0)), nullptr);
            // Only combination 0 had finished when the stop came, so it is the best whatever its
            // value.
            EXPECT_EQ(dialog.m_calc.GetStoredBest(F(0))->m_id, 0);
        } else {
            // Progress 40 is past the end of the first combination, yet a run broken off inside
            // the second stores nothing.
            EXPECT_EQ(dialog.m_calc.GetStoredBest(F(0)), nullptr);
        }
        // Checked but not reached in the first case, not checked at all in the second.
        EXPECT_EQ(dialog.m_calc.GetStoredBest(F(1)), nullptr);
        EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    }
}

// Presses the start button twice without any row checked: first with equal dates, which is
// refused, then with dates one day apart.
TEST_F(TradeSelect, NoCheckedRowEndsAtOnceAndAPeriodWithoutADayIsRefused)
{
    CWatchedSelection dialog;
    Load(dialog);
    std::string button, buttonAfter;
    bool datesOff = false, datesOn = false;
    size_t boxesAfterRefusal = 0;
    StepScript script("empty");
    script.Step("dialog", StepScript::DialogShown(nullptr, "交易优选", &hDialog), [&] {
              // The pickers start disabled and become usable only when the all-data box is
              // cleared.
              datesOff = !::IsWindowEnabled(::GetDlgItem(hDialog, IDC_EO_START));
              Click(hDialog, IDC_EO_ALL_DATA);
              datesOn = ::IsWindowEnabled(::GetDlgItem(hDialog, IDC_EO_END)) != FALSE;
              SetPicker(hDialog, IDC_EO_START, 20240105);
              SetPicker(hDialog, IDC_EO_END, 20240105);
              // The click is sent and the box is answered by the recorder, so the refusal is
              // complete when the next two lines read its effects.
              Click(hDialog, IDOK);
              boxesAfterRefusal = boxes.texts.size();
              button = harness::ControlTextBytes(hDialog, IDOK);
              // One day earlier makes the length 20240105 - 20240104 = 1 day, the shortest period
              // accepted here.
              SetPicker(hDialog, IDC_EO_START, 20240104);
              Click(hDialog, IDOK);
          })
        .Step("finished", StepScript::ControlTextIs(&hDialog, IDC_EO_HINT, "完成优选!"), [&] {
            buttonAfter = harness::ControlTextBytes(hDialog, IDOK);
            ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
        });
    Run(dialog, script);
    EXPECT_TRUE(datesOff);
    EXPECT_TRUE(datesOn);
    // Must hold before the first text and caption are read below.
    ASSERT_EQ(boxesAfterRefusal, 1u);
    EXPECT_EQ(boxes.texts[0], "测试时间长度不能为0!");
    EXPECT_EQ(boxes.captions[0], "评测系统提示");
    EXPECT_EQ(button, "开始");  // nothing started
    EXPECT_EQ(buttonAfter, "停止");  // an empty batch ends at once
    // Neither click gives a batch start: the refused one reports nothing and the empty batch
    // reports only its end.
    EXPECT_EQ(dialog.Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_DONE}));
    EXPECT_EQ(dialog.m_calc.m_moneyRule.m_days, 1);
}

// The rows begin as fixed, late and index at 0, 1 and 2. The search adds noBars as row 3, and
// deleting row 2 leaves fixed, late and noBars.
TEST_F(TradeSelect, TheStockListKeepsItsFixedRowAndRefusesDuplicates)
{
    const CStockInfo* fixed = Stock(CSampleMarket::kDefaultCode);
    const CStockInfo* late = Stock(CSampleMarket::kLateCode);
    const CStockInfo* index = Stock(CSampleMarket::kIndexCode);
    const CStockInfo* noBars = Stock(CSampleMarket::kNoBarsCode);
    // The pointers are dereferenced in the steps below, so a missing stock has to end the test
    // here.
    ASSERT_TRUE(fixed && late && index && noBars);
    CPtrArray given;
    given.Add(const_cast<CStockInfo*>(late));
    given.Add(const_cast<CStockInfo*>(index));
    std::vector<std::string> rows;
    std::vector<std::string> boxTexts;
    bool openAfterEscape = false;
    size_t keysAfterEscape = 0;
    int countAfterDuplicate = 0, countAfterFixed = 0;
    CDlgStockList dialog(nullptr);
    dialog.SetStocks(const_cast<CStockInfo*>(fixed), given);
    HWND hList = nullptr;
    // A list view keeps the selected state and the selection mark apart, so both are set to the
    // same row.
    auto select = [&](int row) {
        ListView_SetItemState(hList, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetSelectionMark(hList, row);
    };
    StepScript script("stocks");
    script.Step("dialog", StepScript::DialogShown(nullptr, "测试股票", &hDialog), [&] {
              // The list exists only once the dialog is shown. Escape is posted, not sent, so that
              // it passes through the message loop as a real key does.
              hList = ::GetDlgItem(hDialog, IDC_SL_LIST);
              ::PostMessageA(hDialog, WM_KEYDOWN, VK_ESCAPE, 1);
          })
        .Step("escape", StepScript::Always(), [&] {
            openAfterEscape = ::IsWindowVisible(hDialog) != FALSE;
            keysAfterEscape = host.Log().Find("Compile Data", CDC_KEY_TO_HOST).size();
            // The host's search hands a stock back, then one listed already.
            host.Alarms().HandStock(*noBars);
            // This stock is already row 1: a box appears and the count stays at 4.
            host.Alarms().HandStock(*late);
            countAfterDuplicate = ListView_GetItemCount(hList);
            // Row 0 is the fixed stock, so the delete brings the second box and removes nothing.
            select(0);
            Click(hDialog, IDC_SL_DELETE);
            countAfterFixed = ListView_GetItemCount(hList);
            select(2);
            Click(hDialog, IDC_SL_DELETE);
            for (int i = 0; i < ListView_GetItemCount(hList); ++i) {
                char text[32] = {0};
                ListView_GetItemText(hList, i, 0, text, sizeof text);
                rows.push_back(text);
            }
            ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(Run(dialog, script), IDOK);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_GE(keysAfterEscape, 1u);
    EXPECT_EQ(countAfterDuplicate, 4);
    EXPECT_EQ(countAfterFixed, 4);
    // Exactly two boxes, in the order of the steps: the duplicate first, then the fixed row.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "重复加入");
    EXPECT_EQ(boxes.captions[0], "提示");
    EXPECT_EQ(boxes.texts[1], "固定股票，不能删除!");
    EXPECT_EQ(rows, (std::vector<std::string>{ExchStockName(fixed).GetString(), ExchStockName(late).GetString(),
                                              ExchStockName(noBars).GetString()}));
    CPtrArray out;
    dialog.GetStocks(out);
    // The fixed stock is a row on screen but is not handed back, so three rows give two stocks.
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(out[0], late);
    // A stock from the search is the record the host's look-up gives (19).
    EXPECT_STREQ(ExchStockCode(out[1]), CSampleMarket::kNoBarsCode);
}

// Opens the stock list twice and adds the same stock each time: Cancel must drop it and OK must
// keep it. Then the default strategy is chosen.
TEST_F(TradeSelect, StrategiesKeepAnEditedListsFirstStockAsTheDefault)
{
    const CStockInfo* late = Stock(CSampleMarket::kLateCode);
    CWatchedSelection dialog;
    Load(dialog);
    // Holds the nested stock dialog, not a list control. The second opening overwrites it, and the
    // steps wait for the old window to be gone before they go on.
    HWND hList = nullptr;
    int rowsAtFirst = -1;
    INT_PTR afterCancel = -1, afterOk = -1;
    StepScript script("strategies");
    // The click that opens the nested dialog is posted; a sent one would keep this step waiting
    // until that dialog closed.
    script.Step("dialog", StepScript::DialogShown(nullptr, "交易优选", &hDialog), [&] {
              ::PostMessageA(::GetDlgItem(hDialog, IDC_EO_CUSTOM), BM_CLICK, 0, 0);
          })
        .Step("list", StepScript::DialogShown(nullptr, "测试股票", &hList), [&] {
            rowsAtFirst = ListView_GetItemCount(::GetDlgItem(hList, IDC_SL_LIST));
            ::PostMessageA(hList, WM_COMMAND, IDC_SL_ADD, 0);
        })
        .Step("added, cancelled", StepScript::Always(), [&] {
            host.Alarms().HandStock(*late);
            ::PostMessageA(hList, WM_COMMAND, IDC_SL_CANCEL, 0);
        })
        .Step("again", [&] { return !::IsWindow(hList); }, [&] {
            // Read after the nested dialog has closed, when its result has been either taken over
            // or dropped.
            afterCancel = dialog.m_calc.m_stocks.GetSize();
            ::PostMessageA(::GetDlgItem(hDialog, IDC_EO_CUSTOM), BM_CLICK, 0, 0);
        })
        .Step("list again", StepScript::DialogShown(nullptr, "测试股票", &hList),
              [&] { ::PostMessageA(hList, WM_COMMAND, IDC_SL_ADD, 0); })
        .Step("added, kept", StepScript::Always(), [&] {
            host.Alarms().HandStock(*late);
            ::PostMessageA(hList, WM_COMMAND, IDOK, 0);
        })
        .Step("default", [&] { return !::IsWindow(hList); }, [&] {
            // Read before the next click, which empties the list.
            afterOk = dialog.m_calc.m_stocks.GetSize();
            Click(hDialog, IDC_EO_DEFAULT);
            ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
        });
    Run(dialog, script);
    EXPECT_EQ(rowsAtFirst, 0);  // no default stock yet
    EXPECT_EQ(afterCancel, 0);
    EXPECT_EQ(afterOk, 1);
    // 缺省测试策略: the list's first stock becomes the default, the list empty.
    EXPECT_STREQ(ExchStockCode(dialog.m_calc.m_fixedStock), CSampleMarket::kLateCode);
    EXPECT_EQ(dialog.m_calc.m_stocks.GetSize(), 0);
    // In this whole course the host is never asked for its default test stocks.
    EXPECT_TRUE(host.Log().Find("Compile Data", CDC_GET_DEFAULT_TEST_STOCKS).empty());
}

// No stock list is set up, so the batch has to get its stock from the host when it starts.
TEST_F(TradeSelect, ABatchWithoutTestStocksRunsOnTheHostsDefaultStock)
{
    const CStockInfo* fixed = Stock(CSampleMarket::kDefaultCode);
    CWatchedSelection dialog;
    Load(dialog);
    StepScript script("default stock");
    script.Step("dialog", StepScript::DialogShown(nullptr, "交易优选", &hDialog), [&] {
              Prepare(hDialog, 1);
              ::PostMessageA(::GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
          })
        .Step("finished", StepScript::ControlTextIs(&hDialog, IDC_EO_HINT, "完成优选!"),
              [&] { ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0); }, 60000);
    Run(dialog, script);
    // The host's default test stock is the record its look-up gives.
    StockCode key = fixed->key;
    // Compares addresses: the engine must hold the very record the host's look-up returns for this
    // key, not merely one with the same code.
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.m_calc.m_fixedStock),
              host.CompileDataHandler(CDC_FIND_STOCK)(reinterpret_cast<LPARAM>(&key)));
    // One request serves the whole batch.
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_GET_DEFAULT_TEST_STOCKS).size(), 1u);
    const CExchResult* best = dialog.m_calc.GetStoredBest(F(0));
    ASSERT_NE(best, nullptr);
    // Must hold before the first stock is read below.
    ASSERT_EQ(best->m_stocks.GetCount(), 1);
    EXPECT_STREQ(best->m_stocks.GetAt(0)->m_code.GetCode(), CSampleMarket::kDefaultCode);
}

}  // namespace
