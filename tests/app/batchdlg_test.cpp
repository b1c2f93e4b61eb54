// The batch dialog in the program's main window (offscreen) against the emulator: File
// Open of a job runs it and the program stays, a failed row's click shows its reason, the
// first Cancel ends the run after the current line and the notification counts the
// failures so far, a document a line left modified is dropped without a question, and a
// job of many lines leaves no more open than its first line did.
#include "app/batchdlg.h"
#include "app/vaskoraapp.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "platform/windowrecord.h"
#include "project/projectids.h"
#include "ui/dlgitem.h"
#include "ui/progressdlg.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <optional>

using namespace mainframetest;
using namespace projecttest;

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BatchDialog : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        const fs::path windows = m_dir / "windows";
        fs::create_directories(windows);
        fs::permissions(windows, fs::perms::owner_all, fs::perm_options::replace);
        setenv(platform::kWindowFolderEnv, windows.c_str(), 1);
        m_nHandle = 900000 + getpid();
        std::string error;
        ASSERT_TRUE(m_window.Publish(m_nHandle, "Controller", "Batch control", &error)) << error;
        g_appState.m_nBatchJobId = static_cast<int>(m_nHandle);
        g_appState.m_bBatchMode = false;
    }
    void TearDown() override
    {
        m_window.Withdraw();
        unsetenv(platform::kWindowFolderEnv);
        g_appState.m_nBatchJobId = -1;
        g_appState.m_bBatchMode = false;
        g_appState.m_messageLog.clear();
        MainFrameTest::TearDown();
    }
    // A saved project of the emulator's device type, closed again.
    std::string SavedProject(const char* name)
    {
        CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
        EXPECT_NE(pDoc, nullptr);
        const std::string path = Path(name);
        EXPECT_TRUE(pDoc && pDoc->DoSave(path.c_str(), true));
        if (pDoc)
            pDoc->OnCloseDocument();
        QApplication::processEvents();
        return path;
    }
    std::string Job(const std::vector<std::string>& lines)
    {
        const std::string path = Path("job.txt");
        std::ofstream out(path, std::ios::binary);
        for (const std::string& l : lines)
            out << l << "\n";
        return path;
    }
    std::string Tcp(int port) const { return "61|0|0|1;127.0.0.1;" + std::to_string(port) + "|0|0"; }
    static std::string Res(unsigned id)
    {
        CLocString s;
        s.LoadRes(id);
        return s;
    }
    // Opens the job through File Open's path and runs `inside` with the dialog once its
    // run has ended (or, with bBeforeEnd, as soon as it shows).
    void RunJob(const std::string& job, std::function<void(CBatchDlg&)> inside)
    {
        bool bSeen = false;
        testutil::AnswerModal<CBatchDlg> answer([&](CBatchDlg& dlg) {
            bSeen = true;
            inside(dlg);
        });
        EXPECT_EQ(m_pApp->OpenDocumentFile(job.c_str()), nullptr) << "a job leaves no document";
        WaitUntil([&] { return bSeen && !QApplication::activeModalWidget(); }, 60000ms);
        EXPECT_TRUE(bSeen);
    }
    static void WaitForEnd(CBatchDlg& dlg)
    {
        WaitUntil([&] { return dlg.IsStopped() && dlg.GetDlgItem(IDOK)->isEnabled(); }, 60000ms);
    }

    // A job of a line that succeeds and two that fail, by serial port and over TCP: once
    // the run has ended, no title, project, port, setting or result is cut.
    void ExpectNoCellTextIsCut()
    {
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
        const std::string project = SavedProject("a plant with a rather long project name.vkt");
        const std::string job = Job({project + "|" + Tcp(m_emulator.TcpPort()), project + "|9|2|9600|1|0|0",
                                     project + "|" + Tcp(FreeTcpPort())});
        RunJob(job, [&](CBatchDlg& dlg) {
            WaitForEnd(dlg);
            CVSFlexGridX& g = *dlg.GetGrid();
            EXPECT_EQ(g.GetRows(), 4);
            EXPECT_EQ(testutil::CutCells(g), std::vector<std::string>());
            // Every shown column, the status last, lies inside the grid: none scrolled away.
            for (int c = 0; c < g.GetCols(); ++c) {
                if (!g.GetColHidden(c)) {
                    EXPECT_LE(g.columnViewportPosition(c) + g.columnWidth(c), g.viewport()->width())
                        << "column " << c << " (" << g.GetTextMatrix(0, c) << ") is out of sight";
                }
            }
            dlg.GetItem<QPushButton>(IDOK)->click();
        });
    }

    int64_t m_nHandle = 0;
    platform::CWindowEndpoint m_window;
};

class BatchDialogGerman : public BatchDialog
{
protected:
    BatchDialogGerman() { m_cLanguage = 'G'; }
};

TEST_F(BatchDialog, FileOpenRunsTheJobShowsFailuresAndTheProgramStays)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    const std::string project = SavedProject("plant.vkt");
    const std::string job = Job({project + "|" + Tcp(m_emulator.TcpPort()), project + "|9|2|9600|1|0|0",
                                 project + "|" + Tcp(FreeTcpPort())});
    std::string silentReason;
    RunJob(job, [&](CBatchDlg& dlg) {
        EXPECT_FALSE(dlg.isHidden());
        EXPECT_EQ(dlg.pos(), QPoint(0, 0));
        WaitForEnd(dlg);
        CVSFlexGridX& g = *dlg.GetGrid();
        ASSERT_EQ(g.GetRows(), 4);
        EXPECT_TRUE(g.GetColHidden(8));
        EXPECT_EQ(g.GetTextMatrix(0, 0), "Project");
        EXPECT_EQ(g.GetTextMatrix(1, 0), "plant.vkt");
        EXPECT_EQ(g.GetTextMatrix(1, 1), Res(62224));
        EXPECT_EQ(g.GetTextMatrix(1, 5), "127.0.0.1 ");
        EXPECT_EQ(g.GetTextMatrix(1, 6), std::to_string(m_emulator.TcpPort()) + " ");
        EXPECT_EQ(g.GetTextMatrix(1, 7), Res(62465));
        EXPECT_EQ(g.GetTextMatrix(2, 1), "COM9");
        EXPECT_EQ(g.GetTextMatrix(2, 3), "9600 ");
        EXPECT_EQ(g.GetTextMatrix(2, 4), "1 ");
        EXPECT_EQ(g.GetListSelection(2, 2), 2u);
        EXPECT_EQ(g.GetTextMatrix(2, 7), Res(62463));
        EXPECT_EQ(g.GetCellType(2, 7), static_cast<unsigned>(GCT_BUTTON));
        EXPECT_EQ(g.GetCellBackColor(2, 7), CBatchDlg::kFailedBackColor);
        EXPECT_EQ(g.GetTextMatrix(2, 8), Res(63025));
        EXPECT_EQ(g.GetTextMatrix(3, 7), Res(62463));
        silentReason = g.GetTextMatrix(3, 8);
        EXPECT_FALSE(silentReason.empty());
        // A failed row's click: its reason in the progress window.
        m_progress.SetLogText(std::string());
        dlg.OnResultClick(2);
        EXPECT_NE(m_progress.GetLog().find(Res(63025)), std::string::npos) << m_progress.GetLog();
        EXPECT_TRUE(m_progress.IsOkEnabled());
        dialogtest::SaveScreenshot(dlg, "batch_dialog");
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_FALSE(g_appState.m_bBatchMode) << "a job from File Open leaves batch mode";
    EXPECT_TRUE(m_pFrame->isVisible()) << "the program stays";
    const auto msg = m_window.Receive(2000);
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->m_nMsg, 0x464u);
    EXPECT_EQ(msg->m_wParam, 2);
    EXPECT_EQ(msg->m_lParam, 12);
    ASSERT_FALSE(g_appState.m_messageLog.empty());
    EXPECT_EQ(g_appState.m_messageLog.back(), "##############################");
    EXPECT_FALSE(m_emulator.LogLines({"fc 16"}).empty());
}

// What a person does on a finished run's grid: a click on a failed status, or Return on
// it, shows that line's reason in the progress window under the line's own transfer; the
// dialog stays (Return is no OK). A succeeded status and the other cells of a failed row
// show nothing.
TEST_F(BatchDialog, AClickOrReturnOnAFailedStatusShowsItsReasonUnderItsTransfer)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    const std::string project = SavedProject("plant.vkt");
    // A write that succeeds, then a write and a read that fail their checks (port 9).
    const std::string job = Job({project + "|" + Tcp(m_emulator.TcpPort()), project + "|9|2|9600|1|0|0",
                                 Path("read.vkt") + "|9|2|9600|1|0|0|read"});
    RunJob(job, [&](CBatchDlg& dlg) {
        WaitForEnd(dlg);
        CVSFlexGridX& g = *dlg.GetGrid();
        ASSERT_EQ(g.GetRows(), 4);
        ASSERT_EQ(g.GetTextMatrix(1, 7), Res(62465));
        ASSERT_EQ(g.GetTextMatrix(2, 7), Res(62463));
        ASSERT_EQ(g.GetTextMatrix(3, 7), Res(62463));
        const auto reset = [&] {
            m_progress.Close();
            m_progress.SetLogText(std::string());
            m_progress.SetTitle(std::string());
        };
        const auto click = [&](int nRow, int nCol) {
            reset();
            const QRect cell = g.visualItemRect(g.item(nRow, nCol));
            ASSERT_TRUE(g.viewport()->rect().contains(cell.center())) << "row " << nRow << ", column " << nCol;
            QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QApplication::processEvents();
        };
        struct SCase
        {
            int nRow, nCol;
            bool bShown;
            unsigned nTitle; // the progress window's title when shown
        };
        const SCase clicks[] = {
            {1, 7, false, 0}, {2, 0, false, 0}, {2, 7, true, IDS_WRITING_DEVICE}, {3, 7, true, IDS_READING_DEVICE}};
        for (const SCase& c : clicks) {
            SCOPED_TRACE("click on row " + std::to_string(c.nRow) + ", column " + std::to_string(c.nCol));
            click(c.nRow, c.nCol);
            EXPECT_EQ(m_progress.IsOpen(), c.bShown);
            if (c.bShown) {
                EXPECT_EQ(m_progress.GetLog(), Res(63025));
                EXPECT_EQ(m_progress.GetTitle(), Res(c.nTitle));
                EXPECT_TRUE(m_progress.IsOkEnabled());
            } else {
                EXPECT_EQ(m_progress.GetLog(), "");
            }
        }
        // Return on the failed read's status, with the grid in focus as after the click.
        for (const int nRow : {3, 1}) {
            SCOPED_TRACE("Return on row " + std::to_string(nRow));
            reset();
            g.setFocus();
            g.setCurrentCell(nRow, 7);
            QTest::keyClick(&g, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(m_progress.IsOpen(), nRow == 3);
            if (nRow == 3) {
                EXPECT_EQ(m_progress.GetTitle(), Res(IDS_READING_DEVICE));
                EXPECT_EQ(m_progress.GetLog(), Res(63025));
                EXPECT_TRUE(dlg.isVisible()) << "Return on a failed status is no OK";
            }
        }
        // The program's own progress window: it comes over the dialog, which it disables, and
        // its OK closes it and gives the dialog back.
        CProgressDlg window;
        platform::SetProgressSink(0, &window);
        click(2, 7);
        platform::SetProgressSink(0, &m_progress);
        ASSERT_TRUE(window.IsOpen());
        QDialog* pWnd = window.GetWindow();
        ASSERT_TRUE(pWnd && pWnd->isVisible());
        EXPECT_EQ(window.GetLogText(), Res(63025));
        EXPECT_FALSE(dlg.isEnabled());
        // A window system lets no input reach a window outside the modal dialog (on X the
        // reason window over the main window kept its OK out of reach).
        bool bWithin = false;
        for (QWidget* p = pWnd; p && !bWithin; p = p->parentWidget())
            bWithin = p == &dlg;
        EXPECT_TRUE(bWithin) << "the reason window is outside the modal dialog";
        QWidget* pOk = GetDlgItem(pWnd, IDC_PROGRESS_OK);
        ASSERT_NE(pOk, nullptr);
        ASSERT_TRUE(pOk->isEnabled());
        QTest::mouseClick(pWnd->windowHandle(), Qt::LeftButton, Qt::NoModifier, pOk->mapTo(pWnd, pOk->rect().center()));
        QApplication::processEvents();
        EXPECT_FALSE(window.IsOpen()) << "its OK is out of reach";
        EXPECT_TRUE(dlg.isEnabled());
        window.Close();
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
}

TEST_F(BatchDialog, NoCellTextIsCut)
{
    ExpectNoCellTextIsCut();
}

TEST_F(BatchDialogGerman, NoCellTextIsCut)
{
    ExpectNoCellTextIsCut();
}

TEST_F(BatchDialog, FirstCancelEndsAfterTheCurrentLine)
{
    const std::string project = SavedProject("plant.vkt");
    const std::string silent = project + "|" + Tcp(FreeTcpPort());
    const std::string job = Job({silent, silent, silent});
    RunJob(job, [&](CBatchDlg& dlg) {
        // Cancel while the first line runs: as soon as its row is there, seen by the
        // run's next wait.
        bool bCancelled = false;
        QObject::connect(dlg.GetGrid()->model(), &QAbstractItemModel::rowsInserted, &dlg, [&dlg, &bCancelled] {
            if (bCancelled || dlg.GetGrid()->GetRows() < 2)
                return;
            bCancelled = true;
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.GetItem<QPushButton>(IDCANCEL)->click(); });
        });
        WaitForEnd(dlg);
        EXPECT_TRUE(bCancelled);
        EXPECT_TRUE(dlg.isVisible()) << "the first Cancel only stops";
        EXPECT_EQ(dlg.GetGrid()->GetRows(), 2);
        EXPECT_EQ(dlg.GetGrid()->GetTextMatrix(1, 7), Res(62463));
        // The second Cancel closes.
        dlg.GetItem<QPushButton>(IDCANCEL)->click();
    });
    const auto msg = m_window.Receive(2000);
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->m_wParam, 1);
    EXPECT_EQ(msg->m_lParam, 12);
}

TEST_F(BatchDialog, ADocumentALineLeftModifiedIsDroppedUnasked)
{
    const std::string first = SavedProject("first.vkt");
    const std::string second = SavedProject("second.vkt");
    const std::string before = ReadBytes(first);
    // A write to the simulation leaves the project modified.
    const std::string job = Job({first + "|0|2|9600|1|0|0", second + "|9|2|9600|1|0|0", second + "|0|2|9600|1|0|0"});
    m_prompts.m_texts.clear();
    RunJob(job, [&](CBatchDlg& dlg) {
        WaitForEnd(dlg);
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
    CLocString question;
    question.FormatRes(IDP_ASK_TO_SAVE, "first.vkt");
    for (const std::string& t : m_prompts.m_texts)
        EXPECT_NE(t, std::string(question));
    EXPECT_EQ(ReadBytes(first), before) << "its file stays as it was";
}

// What is open: the projects, the main window's project windows, and the top-level
// windows, a closed one not yet deleted among them (it still holds its memory, and every
// progress window's show and close walks it).
struct SOpen
{
    size_t nProjects = 0;
    qsizetype nProjectWindows = 0;
    qsizetype nTopLevel = 0;
    bool operator==(const SOpen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SOpen& open)
{
    return out << open.nProjects << " projects, " << open.nProjectWindows << " project windows, " << open.nTopLevel
               << " top-level windows";
}

// The program's own application object: a read line makes its project through the
// program's New, starting as a Q90S (the emulator's device).
class BatchDialogOfTheProgram : public BatchDialog
{
protected:
    std::unique_ptr<CWinApp> MakeApp() override
    {
        auto pApp = std::make_unique<CVaskoraApp>();
        pApp->m_newDevice = Device(TYPE_QV90);
        return pApp;
    }
    SOpen Open() const
    {
        return {m_pTemplate->GetDocuments().size(), m_pFrame->GetMdiArea()->subWindowList().size(),
                QApplication::topLevelWidgets().size()};
    }
};

TEST_F(BatchDialogOfTheProgram, TwentyReadLinesLeaveNoMoreOpenThanTheFirst)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    constexpr int kLines = 20;
    std::vector<std::string> projects, lines;
    for (int i = 1; i <= kLines; ++i) {
        projects.push_back(Path(("plant" + std::to_string(i) + ".vkt").c_str()));
        lines.push_back(projects.back() + "|" + Tcp(m_emulator.TcpPort()) + "|read");
    }
    std::optional<SOpen> afterFirst, afterAll;
    RunJob(Job(lines), [&](CBatchDlg& dlg) {
        // The second line's row comes once the first line has ended.
        QObject::connect(dlg.GetGrid()->model(), &QAbstractItemModel::rowsInserted, &dlg, [&] {
            if (!afterFirst && dlg.GetGrid()->GetRows() == 3)
                afterFirst = Open();
        });
        // However long a line takes on a busy machine: only a run whose rows stop coming fails.
        EXPECT_TRUE(testutil::WaitWhileMoving([&] { return dlg.IsStopped() && dlg.GetDlgItem(IDOK)->isEnabled(); },
                                              [&] { return static_cast<long long>(dlg.GetGrid()->GetRows()); }));
        afterAll = Open();
        CVSFlexGridX& g = *dlg.GetGrid();
        ASSERT_EQ(g.GetRows(), kLines + 1);
        for (int row = 1; row <= kLines; ++row)
            EXPECT_EQ(g.GetTextMatrix(row, 7), Res(62465)) << "line " << row << ": " << g.GetTextMatrix(row, 8);
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
    ASSERT_TRUE(afterFirst.has_value());
    ASSERT_TRUE(afterAll.has_value());
    EXPECT_EQ(*afterAll, *afterFirst) << "after " << kLines << " lines against after the first";
    EXPECT_EQ(afterAll->nProjects, 0u) << "each line's project closes when the line ends";
    for (const std::string& project : projects)
        EXPECT_TRUE(fs::exists(project)) << project << ": each read project is saved";
}

} // namespace
