// Going online with the device's own simulation in the program's main window (offscreen):
// a new project, the interface dialog set to the simulation port, the simulation's
// switches in the Extras menu, the Online command, and the simulation's process value and
// setpoint in the trend window; offline and online again from the menus.
#include "app/enginesetup.h"
#include "app/interfacedialogsetup.h"
#include "appcore/locstring.h"
#include "comm/interfacedlg.h"
#include "comm/onlinecycle.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecycleqvx1.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "online/trendframe.h"
#include "online/trendtextview.h"
#include "project/projectids.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"
#include "ui/progressdlg.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>

using namespace mainframetest;
using namespace projecttest;

namespace {

class SimOnlineGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        InstallSimulations();
        InstallInterfaceDialog();
        g_options.m_bVisibleConnectionTrend = false;
        m_pFrame->resize(1200, 800);
    }
    void TearDown() override
    {
        m_pInterfaceAnswer.reset();
        m_pWaitAnswer.reset();
        MainFrameTest::TearDown();
    }
    // The person's answers to the modal windows that come up: the interface dialog gets
    // the simulation port and the direction, the wait dialog of going offline OK.
    void AnswerDialogs(int direction)
    {
        m_pInterfaceAnswer = std::make_unique<testutil::AnswerModal<CInterfaceDlg>>(
            [this, direction](CInterfaceDlg& dlg) {
                ++m_nInterfaceDialogs;
                m_nPortBefore = dlg.GetPort();
                dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_SIMULATION, false);
                dlg.OnGridChanged(CInterfaceSetup::ROW_PORT);
                dlg.GetItem<QRadioButton>(direction == 0 ? IDC_INTERFACE_DOWNLOAD : IDC_INTERFACE_UPLOAD)->click();
                if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
                    dlg.grab().save(QString::fromUtf8(dir) + "/simonline_interface.png");
                dlg.GetItem<QPushButton>(IDOK)->click();
            },
            testutil::EAnswer::Each);
        // OK is taken once the engine's worker has ended.
        m_pWaitAnswer = std::make_unique<testutil::AnswerModal<CWaitDlg>>(
            [this](CWaitDlg& wait) {
                ++m_nWaitDialogs;
                wait.GetItem<QPushButton>(IDOK)->click();
            },
            testutil::EAnswer::Each);
    }
    CVaskoraDoc* NewProject() { return MainFrameTest::NewProject(Device(TYPE_QV90)); }
    // The values the trend window's text panel shows: setpoint W, process value X.
    static bool Shown(CTrendFrame& trend, QString& w, QString& x)
    {
        QApplication::processEvents();
        if (!trend.m_pTextView || trend.m_pTextView->m_shownValues.size() < 2)
            return false;
        w = trend.m_pTextView->m_shownValues[0];
        x = trend.m_pTextView->m_shownValues[1];
        return true;
    }

    std::unique_ptr<testutil::AnswerModal<CInterfaceDlg>> m_pInterfaceAnswer;
    std::unique_ptr<testutil::AnswerModal<CWaitDlg>> m_pWaitAnswer;
    int m_nInterfaceDialogs = 0;
    int m_nWaitDialogs = 0;
    int m_nPortBefore = -1;
};

TEST_F(SimOnlineGui, OnlineOnTheSimulationPortShowsTheSimulatedSetpointAndProcessValue)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    auto* pSim = dynamic_cast<CSimulation*>(pDoc->m_pSimulation);
    ASSERT_NE(pSim, nullptr) << "a new project has its device's simulation";

    // Extras: the simulated device runs; stopped and started again from the menu.
    QAction* pRunning = Action(CVaskoraDoc::ID_SIMULATION_RUNNING);
    ASSERT_NE(pRunning, nullptr);
    ASSERT_TRUE(pRunning->isEnabled());
    EXPECT_TRUE(pRunning->isChecked());
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_RUNNING));
    EXPECT_FALSE(pSim->IsCounting());
    EXPECT_FALSE(Action(CVaskoraDoc::ID_SIMULATION_RUNNING)->isChecked());
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_RUNNING));
    EXPECT_TRUE(pSim->IsCounting());
    EXPECT_TRUE(Action(CVaskoraDoc::ID_SIMULATION_RUNNING)->isChecked());
    // Pause holds the simulated clock; the command again lets it run.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_PAUSE));
    EXPECT_TRUE(Action(CVaskoraDoc::ID_SIMULATION_PAUSE)->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return pSim->IsPaused(true); }, kOnlineDeadline));
    const unsigned held = pSim->GetCycleCount();
    QThread::msleep(300);
    EXPECT_EQ(pSim->GetCycleCount(), held);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_PAUSE));
    EXPECT_FALSE(Action(CVaskoraDoc::ID_SIMULATION_PAUSE)->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return pSim->GetCycleCount() > held; }, kOnlineDeadline));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_TURBO));
    EXPECT_TRUE(pSim->IsTurbo());
    EXPECT_TRUE(Action(CVaskoraDoc::ID_SIMULATION_TURBO)->isChecked());

    // Online twice from the menus, first writing the project into the simulation, then
    // (after an offline edit of the project) reading it back: each time the trend window
    // shows the simulation's W and a live X, and offline ends the engine's hand-over.
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction == 0 ? "write" : "read");
        pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", direction == 0 ? 150.0f : 300.0f);
        AnswerDialogs(direction);
        const int dialogs = m_nInterfaceDialogs;
        ASSERT_TRUE(Action(CProjectCore::ID_DEVICE_ONLINE)->isEnabled());
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
        EXPECT_EQ(m_nInterfaceDialogs, dialogs + 1);
        if (direction == 1) {
            EXPECT_EQ(m_nPortBefore, PORT_SIMULATION) << "the dialog offers the port chosen last";
        }
        EXPECT_EQ(g_InterfaceSettings.m_nPort, PORT_SIMULATION);
        ASSERT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
        ASSERT_EQ(pDoc->m_pSimulation, pSim);
        EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_SetP_SP1")), 150.0f)
            << "the project holds the simulated device's setpoint";
        EXPECT_TRUE(Action(CProjectCore::ID_DEVICE_ONLINE)->isChecked());
        EXPECT_TRUE(WaitUntil([&] { return pSim->IsOnlineAttached(); }, kOnlineDeadline))
            << "the engine takes its values from the simulation";

        // Window > Trend: the simulation's recorder with W and a live X.
        ASSERT_TRUE(WaitUntil([&] { return Action(CVaskoraDoc::ID_WINDOW_TREND)->isEnabled(); }, kOnlineDeadline));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_TREND));
        auto* pTrend = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[0]);
        ASSERT_NE(pTrend, nullptr);
        pTrend->resize(900, 520);
        QString w, x;
        const QString expectedW = CTrendTextView::ValueText(150.0f);
        EXPECT_TRUE(WaitUntil([&] { return Shown(*pTrend, w, x) && w == expectedW && x.trimmed().toFloat() > 0.0f; }, kOnlineDeadline))
            << "W " << w.toStdString() << " X " << x.toStdString();
        // The project window's Extras menu holds the simulation's switches, as set.
        QMenu* pExtras = nullptr;
        for (QAction* a : m_pFrame->menuBar()->actions())
            if (a->menu() && a->text().remove('&') == "Extras")
                pExtras = a->menu();
        ASSERT_NE(pExtras, nullptr);
        m_pFrame->UpdateCmdUI();
        QStringList items;
        for (QAction* a : pExtras->actions())
            if (a->data().isValid() && (a->data().toUInt() == CVaskoraDoc::ID_SIMULATION_RUNNING ||
                                        a->data().toUInt() == CVaskoraDoc::ID_SIMULATION_PAUSE ||
                                        a->data().toUInt() == CVaskoraDoc::ID_SIMULATION_TURBO))
                items << a->text().remove('&') + (a->isChecked() ? "*" : "");
        EXPECT_EQ(items, (QStringList{"Simulation Running*", "Pause", "Turbo*"}));
        ASSERT_GE(pTrend->m_pTextView->m_shownNames.size(), 2u);
        EXPECT_EQ(pTrend->m_pTextView->m_shownNames[0].toStdString(), "Setpoint W");
        EXPECT_EQ(pTrend->m_pTextView->m_shownNames[1].toStdString(), "Process value X");
        // X follows the simulated plant: it changes from sample to sample while W stays.
        const QString first = x;
        EXPECT_TRUE(WaitUntil([&] { return Shown(*pTrend, w, x) && x != first; }, kOnlineDeadline)) << x.toStdString();
        EXPECT_EQ(w, expectedW);
        if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR")) {
            const QString name =
                QString::fromUtf8(dir) + (direction == 0 ? "/simonline_main.png" : "/simonline_again.png");
            m_pFrame->grab().save(name);
        }

        // Offline from the menu: the wait dialog's OK ends the engine's passes and closes
        // the online windows.
        const int waits = m_nWaitDialogs;
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
        EXPECT_EQ(m_nWaitDialogs, waits + 1);
        ASSERT_EQ(pDoc->m_bOnline, 0);
        EXPECT_FALSE(pSim->IsOnlineAttached());
        EXPECT_TRUE(WaitUntil([&] { return pDoc->m_pTrendFrame[0] == nullptr; }, kOnlineDeadline));
        // The simulation runs on by itself.
        const unsigned cycles = pSim->GetCycleCount();
        EXPECT_TRUE(WaitUntil([&] { return pSim->GetCycleCount() > cycles + 10; }, kOnlineDeadline));
    }
}

// A QV800 project goes online from Device > Online on the simulation port: the engine reads
// the simulation's snapshot blocks at its ISO 1745 address words and holds channel 1's
// status record as the simulation has it; offline again from the same menu item.
TEST_F(SimOnlineGui, AQv800ProjectGoesOnlineFromTheDeviceMenu)
{
    CVaskoraDoc* pDoc = MainFrameTest::NewProject(Device(TYPE_QV800));
    ASSERT_NE(pDoc, nullptr);
    auto* pSim = dynamic_cast<CSimulation*>(pDoc->m_pSimulation);
    ASSERT_NE(pSim, nullptr);
    const float status = 57.5f;
    ASSERT_EQ(pSim->WriteFloat(static_cast<uint32_t>(pDoc->m_pParamSet->GetEntryId("Signal_Qv_Status.1")), status), 0);
    AnswerDialogs(1);
    ASSERT_TRUE(Action(CProjectCore::ID_DEVICE_ONLINE)->isEnabled());
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    ASSERT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
    EXPECT_TRUE(Action(CProjectCore::ID_DEVICE_ONLINE)->isChecked());
    EXPECT_TRUE(WaitUntil([&] { return pSim->IsOnlineAttached(); }, kOnlineDeadline));
    auto* pEngine = dynamic_cast<COnlineCycleQv800*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            const auto lock = pEngine->LockData();
            return pEngine->GetImage()->m_multi.m_channels[0].m_fValues[3] == status;
        },
        kOnlineDeadline));
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        m_pFrame->grab().save(QString::fromUtf8(dir) + "/qv800_online.png");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    EXPECT_EQ(pDoc->m_bOnline, 0);
    EXPECT_FALSE(Action(CProjectCore::ID_DEVICE_ONLINE)->isChecked());
}

// The simulation server killed under the main window: the status bar names the loss and
// Simulation Running is unchecked; a write on the simulation port fails and leaves the
// progress window open with the message; Simulation Running starts a new server that
// holds the project's setpoint, and the pane goes.
TEST_F(SimOnlineGui, KilledSimulationServerIsNamedInTheStatusBarAndRestartedFromTheExtrasMenu)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    auto* pSim = dynamic_cast<CSimulation*>(pDoc->m_pSimulation);
    ASSERT_NE(pSim, nullptr);
    auto* pPane = m_pFrame->findChild<QLabel*>(QStringLiteral("SimulationPane"));
    ASSERT_NE(pPane, nullptr);
    QApplication::processEvents();
    m_pFrame->UpdateSimulationPane();
    EXPECT_FALSE(pPane->isVisible()) << pPane->text().toStdString();
    const float defaultSp1 = static_cast<float>(pDoc->m_pRefParamSet->GetValue("PArA_SetP_SP1"));
    const float projectSp1 = defaultSp1 + 55.0f;
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", projectSp1));

    const pid_t pid = pSim->GetLink().GetServerPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const std::string lost = CLocString().LoadRes(IDS_SIMULATION_SERVER_LOST);
    EXPECT_TRUE(WaitUntil([&] { return pPane->isVisible() && pPane->text().toStdString() == lost; }))
        << pPane->text().toStdString();
    EXPECT_FALSE(Action(CVaskoraDoc::ID_SIMULATION_RUNNING)->isChecked());
    EXPECT_TRUE(Action(CVaskoraDoc::ID_SIMULATION_RUNNING)->isEnabled()) << "the way back";
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        m_pFrame->grab().save(QString::fromUtf8(dir) + "/simserver_lost.png");

    // Device > Write on the simulation port fails and says so.
    AnswerDialogs(0);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
    const std::string log = m_progress.GetLog();
    EXPECT_NE(log.find(CLocString().LoadRes(IDS_SIMULATION_TRANSFER_FAILED)), std::string::npos) << log;
    EXPECT_NE(log.find(lost), std::string::npos) << log;
    EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_SetP_SP1")), projectSp1);
    EXPECT_EQ(pSim->GetLink().GetServerPid(), pid) << "no server came back by itself";

    // Extras > Simulation Running: the new server holds the project's value and runs.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_RUNNING));
    EXPECT_NE(pSim->GetLink().GetServerPid(), pid);
    EXPECT_FALSE(pSim->IsServerLost());
    EXPECT_TRUE(Action(CVaskoraDoc::ID_SIMULATION_RUNNING)->isChecked());
    {
        std::lock_guard lock(pSim->GetLock());
        auto ex = pSim->GetLink().Lock();
        ex.Call(ECallFn::SelectEntry, pDoc->m_pParamSet->GetEntryId("PArA_SetP_SP1"));
        ex.Call(ECallFn::ReadValue, 0);
        float sp1 = 0.0f;
        ex.GetBytes(2, &sp1, 4);
        EXPECT_FLOAT_EQ(sp1, projectSp1) << "default " << defaultSp1;
    }
    EXPECT_TRUE(WaitUntil([&] { return !pPane->isVisible(); }));
    const unsigned cycles = pSim->GetCycleCount();
    EXPECT_TRUE(WaitUntil([&] { return pSim->GetCycleCount() > cycles + 3; }, kOnlineDeadline));
}

// Going online by reading replaces the project's values with the simulated device's: a
// project that held other values is modified afterwards, so the close asks to save it;
// going online by writing leaves the project as it was.
TEST_F(SimOnlineGui, GoingOnlineByReadingOtherValuesMarksTheProjectModified)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    struct Step
    {
        int direction;
        float projectValue; // SP1 of the project before going online
        bool modified;
    };
    // The write puts 150 into the simulation; the first read finds it where the project
    // holds 300; the second finds what the project holds already.
    const Step steps[] = {{0, 150.0f, false}, {1, 300.0f, true}, {1, 150.0f, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.direction == 0 ? "write" : "read") + " with " +
                     std::to_string(step.projectValue));
        pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", step.projectValue);
        pDoc->SetModifiedFlag(false);
        AnswerDialogs(step.direction);
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
        ASSERT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
        EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_SetP_SP1")), 150.0f);
        EXPECT_EQ(pDoc->IsModified(), step.modified);
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
        ASSERT_EQ(pDoc->m_bOnline, 0);
        if (step.modified)
            pDoc->SetModifiedFlag(true); // as the read left it, for the close below
    }

    // The close of a project whose values a read replaced asks to save it; No closes.
    pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 300.0f);
    pDoc->SetModifiedFlag(false);
    AnswerDialogs(1);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    ASSERT_EQ(pDoc->m_bOnline, 0);
    ASSERT_NO_FATAL_FAILURE(CloseAnsweringNo(*pDoc));
    EXPECT_TRUE(WaitUntil([&] { return m_pTemplate->GetDocuments().empty(); }, kOnlineDeadline));
}

} // namespace

namespace {

// The progress window as it stands when the transfer closes it: both status lines and
// the log.
class CClosingProgress : public CProgressDlg
{
public:
    void Close() override
    {
        if (QDialog* pWnd = GetWindow()) {
            auto text = [pWnd](int nId) {
                auto* pLabel = dynamic_cast<QLabel*>(GetDlgItem(pWnd, nId));
                return pLabel ? pLabel->text().toStdString() : std::string();
            };
            m_strTitle = text(IDC_PROGRESS_TITLE);
            m_strInfo = text(IDC_PROGRESS_INFO);
            m_strLog = GetLogText();
            ++m_nClosed;
        }
        CProgressDlg::Close();
    }
    std::string m_strTitle, m_strInfo, m_strLog;
    int m_nClosed = 0;
};

// Write to Device while online on the simulation writes only the values that differ from
// the device's. Whether it wrote some or found none, it says so in the progress window's
// status line and log before the window goes by itself, and the main window's status line
// keeps that line afterwards.
TEST_F(SimOnlineGui, AWriteWhileOnlineSaysWhatItWroteOrWhyItWroteNothing)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    auto* pSim = dynamic_cast<CSimulation*>(pDoc->m_pSimulation);
    ASSERT_NE(pSim, nullptr);
    AnswerDialogs(0);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    ASSERT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
    const uint32_t sp1 = static_cast<uint32_t>(pDoc->m_pParamSet->GetEntryId("PArA_SetP_SP1"));
    const float before = static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_SetP_SP1"));
    auto simulated = [&] {
        auto ex = pSim->GetLink().Lock();
        ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(sp1));
        ex.Call(ECallFn::ReadValue, 0);
        float f = 0.0f;
        ex.GetBytes(2, &f, 4);
        return f;
    };
    auto res = [](unsigned id) {
        CLocString text;
        text.LoadRes(id);
        return std::string(text);
    };
    CLocString written;
    ASSERT_TRUE(written.FormatResList(IDS_ONLINE_VALUES_WRITTEN, {1}));
    struct
    {
        const char* what;
        float sp1; // the project's setpoint before the write
        std::string text;
    } const steps[] = {
        {"nothing changed", before, res(IDS_ONLINE_NOTHING_WRITTEN)},
        {"the setpoint changed", before + 12.5f, res(IDS_TRANSFER_COMPLETE) + " " + written},
    };
    CClosingProgress progress;
    platform::SetProgressSink(0, &progress);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_FALSE(step.text.empty());
        pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", step.sp1);
        m_pFrame->SetMessageText(std::string());
        const int closed = progress.m_nClosed;
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
        EXPECT_EQ(progress.m_nClosed, closed + 1) << "the window went by itself";
        EXPECT_FALSE(progress.IsOpen());
        EXPECT_EQ(progress.m_strInfo, step.text);
        EXPECT_NE(progress.m_strLog.find(step.text + "\n"), std::string::npos) << progress.m_strLog;
        EXPECT_EQ(m_pFrame->GetMessageText(), step.text);
        EXPECT_FLOAT_EQ(simulated(), step.sp1);
        EXPECT_EQ(pDoc->m_bOnline, 1);
    }
    platform::SetProgressSink(0, &m_progress);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    EXPECT_EQ(pDoc->m_bOnline, 0);
}

} // namespace
