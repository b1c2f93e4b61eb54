// The progress and log dialog: parent disabling, log lines, the counter, pumping
// during long loops, quiet mode and minimising.
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "ui/dlgitem.h"
#include "ui/mdiframewndx.h"
#include "ui/progressdlg.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

class ProgressDlg : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        CProgressDlg::InstallGlobalSinks();
        m_pApp = std::make_unique<CWinApp>();
        m_pMain = std::make_unique<CMDIFrameWndX>();
        m_pMain->LoadFrame(137);
        m_pApp->m_pMainWnd = m_pMain.get();
        m_pMain->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        g_progressDlg.Close();
        g_progressDlg2.Close();
        CProgressDlg::SetQuietMode(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_pMain->DestroyWindow();
        m_pMain.reset();
        m_pApp.reset();
        platform::SetProgressSink(0, nullptr);
        platform::SetProgressSink(1, nullptr);
        platform::ClearPumpHook();
        SetResourceModule(nullptr);
    }
    template <class T> T* Ctrl(CProgressDlg& dlg, int id) { return dynamic_cast<T*>(GetDlgItem(dlg.GetWindow(), id)); }

    std::unique_ptr<CWinApp> m_pApp;
    std::unique_ptr<CMDIFrameWndX> m_pMain;
};

TEST_F(ProgressDlg, ShowDisablesTheMainWindowButNotItselfAndCloseEnablesIt)
{
    EXPECT_EQ(&platform::GetProgressSink(0), &g_progressDlg);
    EXPECT_EQ(&platform::GetProgressSink(1), &g_progressDlg2);
    g_progressDlg.m_strTitle = "Writing parameters";
    ASSERT_TRUE(g_progressDlg.Show(264, nullptr));
    QDialog* pWnd = g_progressDlg.GetWindow();
    ASSERT_TRUE(pWnd);
    EXPECT_TRUE(pWnd->isVisible());
    EXPECT_FALSE(m_pMain->isEnabled());
    EXPECT_TRUE(pWnd->isEnabled());
    EXPECT_EQ(pWnd->parentWidget(), m_pMain.get());
    EXPECT_EQ(pWnd->windowTitle(), "TAVU Vadavoziduzi"); // no caption: the application name
    EXPECT_EQ(Ctrl<QLabel>(g_progressDlg, IDC_PROGRESS_TITLE)->text(), "Writing parameters");

    // The second dialog can open over the first one's parent meanwhile.
    ASSERT_TRUE(g_progressDlg2.Show(265, nullptr));
    EXPECT_TRUE(g_progressDlg2.GetWindow()->isEnabled());
    g_progressDlg2.Close();
    EXPECT_FALSE(m_pMain->isEnabled()) << "the parent stays disabled while the first is open";

    // OK closes it with result 1 and enables the parent again.
    g_progressDlg.EnableOk(true);
    QPushButton* pOk = Ctrl<QPushButton>(g_progressDlg, IDC_PROGRESS_OK);
    ASSERT_TRUE(pOk && pOk->isEnabled());
    pOk->click();
    EXPECT_FALSE(g_progressDlg.IsOpen());
    EXPECT_EQ(g_progressDlg.GetResult(), 1);
    EXPECT_TRUE(m_pMain->isEnabled());
}

TEST_F(ProgressDlg, LogLinesCounterAndASecondShow)
{
    ASSERT_TRUE(g_progressDlg.Show(265, nullptr));
    g_progressDlg.AppendLog("a\nb");
    auto* pLog = Ctrl<QPlainTextEdit>(g_progressDlg, IDC_PROGRESS_LOG);
    ASSERT_TRUE(pLog);
    EXPECT_EQ(pLog->document()->blockCount(), 2);
    EXPECT_EQ(pLog->toPlainText(), "a\nb");
    g_progressDlg.AppendLog("\r\nc\r\n");
    EXPECT_EQ(pLog->toPlainText(), "a\nb\nc\n");
    EXPECT_EQ(g_progressDlg.GetLastMessage(), "\r\nc\r\n");
    g_progressDlg.AppendLogRes(62202);
    EXPECT_EQ(g_progressDlg.GetLastMessage(), "Do you want to close the project?");

    g_progressDlg.SetRange(10, 50, 5);
    g_progressDlg.SetPos(30);
    g_progressDlg.SetCounter(3, 12);
    auto* pCounter = Ctrl<QLabel>(g_progressDlg, IDC_PROGRESS_COUNTER);
    EXPECT_EQ(pCounter->text(), "3 / 12");
    auto* pBar = Ctrl<QProgressBar>(g_progressDlg, IDC_PROGRESS_BAR);
    EXPECT_EQ(pBar->value(), 30);

    // Open already: only the counter is emptied; range, bar and log stay.
    EXPECT_FALSE(g_progressDlg.Show(265, nullptr));
    EXPECT_EQ(pCounter->text(), "");
    EXPECT_EQ(pBar->value(), 30);
    EXPECT_EQ(pBar->minimum(), 10);
    EXPECT_EQ(pLog->document()->blockCount(), 4);

    // SetRange puts the bar back to its minimum; an inactive bar only stores positions.
    g_progressDlg.SetRange(0, 100, 10);
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_TRUE(g_progressDlg.SetBarActive(false));
    g_progressDlg.SetPos(70);
    EXPECT_EQ(g_progressDlg.GetPos(), 70);
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_EQ(g_progressDlg.StepIt(), 0);
    g_progressDlg.SetBarActive(true);
    g_progressDlg.SetPos(90);
    EXPECT_EQ(g_progressDlg.StepIt(), 100);
    EXPECT_EQ(pBar->value(), 100);
    EXPECT_EQ(g_progressDlg.StepIt(), 110); // at the maximum the bar stays
    EXPECT_EQ(pBar->value(), 100);

    g_progressDlg.SetLogText("x\ny");
    EXPECT_EQ(pLog->toPlainText(), "x\ny");
    g_progressDlg.EnableOk(false);
    EXPECT_FALSE(pLog->isEnabled());
}

// A worker (the online engine opening its line) reports through PostLog: the text reaches
// the log when the GUI thread dispatches its events, never from the worker itself. On the
// GUI thread it is appended at once, like AppendLog; a dialog object that is gone by the
// time the text arrives drops it.
TEST_F(ProgressDlg, LogPostedFromAWorkerIsAppendedByTheGuiThread)
{
    ASSERT_TRUE(g_progressDlg.Show(264, nullptr));
    auto* pLog = Ctrl<QPlainTextEdit>(g_progressDlg, IDC_PROGRESS_LOG);
    ASSERT_TRUE(pLog);
    g_progressDlg.PostLog("here\n");
    EXPECT_EQ(pLog->toPlainText(), "here\n");

    std::thread([] { platform::GetProgressSink(0).PostLog("from the worker\n"); }).join();
    EXPECT_EQ(pLog->toPlainText(), "here\n") << "not yet dispatched";
    EXPECT_EQ(g_progressDlg.GetLastMessage(), "here\n");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pLog->toPlainText(), "here\nfrom the worker\n");
    EXPECT_EQ(g_progressDlg.GetLastMessage(), "from the worker\n");

    auto pGone = std::make_unique<CProgressDlg>();
    std::thread([&pGone] { pGone->PostLog("late\n"); }).join();
    pGone.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pLog->toPlainText(), "here\nfrom the worker\n");
}

TEST_F(ProgressDlg, OtherWindowsKeepRunningDuringALongSetPosLoop)
{
    // A timer of another window, as an online view's refresh would be.
    QWidget other;
    other.show();
    int ticks = 0;
    QTimer timer(&other);
    QObject::connect(&timer, &QTimer::timeout, &other, [&] { ++ticks; });
    timer.start(20);

    ASSERT_TRUE(g_progressDlg.Show(265, nullptr));
    g_progressDlg.SetRange(0, 1000, 1);
    QElapsedTimer clock;
    clock.start();
    int i = 0;
    while (clock.elapsed() < 1000) {
        g_progressDlg.SetPos(i++ % 1000);
        // The operation's own work between two positions.
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 200000) {
        }
    }
    // The positions dispatch at most every 50 ms: about 20 ticks in one second; far
    // fewer would mean the pump starves.
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(g_progressDlg.IsOpen());
    g_progressDlg.Close();
    EXPECT_TRUE(m_pMain->isEnabled());
}

// An operation that reports every entry (a device's open: thousands of positions in a
// fraction of a second) has the bar painted and the messages dispatched at a rate a person
// can follow, not at every position: the first position of a range, at most one every
// 50 ms, and the end of the range, which the bar then shows.
TEST_F(ProgressDlg, PositionsInQuickSuccessionDispatchAtAHumanRate)
{
    ASSERT_TRUE(g_progressDlg.Show(265, nullptr));
    auto* pBar = Ctrl<QProgressBar>(g_progressDlg, IDC_PROGRESS_BAR);
    ASSERT_TRUE(pBar);
    int pumps = 0;
    platform::SetPumpHook([&pumps] {
        ++pumps;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    constexpr int kPositions = 5000;
    g_progressDlg.SetRange(0, kPositions, 1);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i < kPositions; ++i) {
        g_progressDlg.SetPos(i);
        EXPECT_EQ(g_progressDlg.GetPos(), i);
    }
    const qint64 elapsed = clock.elapsed();
    // The first position, then one a 50 ms (however long the loop took).
    EXPECT_GE(pumps, 1);
    EXPECT_LE(pumps, 2 + elapsed / 50) << elapsed << " ms";
    g_progressDlg.SetPos(kPositions);
    EXPECT_EQ(pBar->value(), kPositions) << "the end of the range is shown";
    // A new range shows its first position at once.
    g_progressDlg.SetRange(0, 100, 1);
    g_progressDlg.SetPos(7);
    EXPECT_EQ(pBar->value(), 7);
    platform::ClearPumpHook();
}

TEST_F(ProgressDlg, QuietModeKeepsTheWindowHiddenAndStillCollectsTheLog)
{
    CProgressDlg::SetQuietMode(true);
    ASSERT_TRUE(g_progressDlg2.Show(265, nullptr));
    ASSERT_TRUE(g_progressDlg2.GetWindow());
    EXPECT_FALSE(g_progressDlg2.GetWindow()->isVisible());
    g_progressDlg2.AppendLog("line\n");
    EXPECT_EQ(Ctrl<QPlainTextEdit>(g_progressDlg2, IDC_PROGRESS_LOG)->toPlainText(), "line\n");
    g_progressDlg2.Close();
    EXPECT_TRUE(m_pMain->isEnabled());
    // Text added while closed is kept only as the last message.
    g_progressDlg2.AppendLog("after");
    EXPECT_EQ(g_progressDlg2.GetLastMessage(), "after");
}

TEST_F(ProgressDlg, MinimisingMinimisesTheMainWindowAndLeavesItEnabled)
{
    ASSERT_TRUE(g_progressDlg.Show(265, nullptr));
    QDialog* pWnd = g_progressDlg.GetWindow();
    pWnd->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_pMain->isMinimized());
    EXPECT_TRUE(m_pMain->isEnabled());
    EXPECT_FALSE(pWnd->isVisible());
    // Shown again: the parent is disabled again.
    pWnd->show();
    EXPECT_FALSE(m_pMain->isEnabled());
    EXPECT_TRUE(pWnd->isEnabled());
    g_progressDlg.Close();
    EXPECT_TRUE(m_pMain->isEnabled());
}

TEST_F(ProgressDlg, TheParentIsEnabledAfterwardsOnlyWhenItWasBefore)
{
    QWidget parent;
    parent.show();
    parent.setEnabled(false);
    ASSERT_TRUE(g_progressDlg.Show(265, &parent));
    EXPECT_TRUE(m_pMain->isEnabled()) << "an explicit parent replaces the main window";
    g_progressDlg.Close();
    EXPECT_FALSE(parent.isEnabled());
}

} // namespace
