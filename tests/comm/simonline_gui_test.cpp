// Going online with the device's own simulation in the program's main window (offscreen):
// a new project, the interface dialog set to the simulation port, the simulation's
// switches in the Extras menu, the Online command, and the simulation's process value and
// setpoint in the trend window; offline and online again from the menus.
#include "app/commsetup.h"
#include "app/enginesetup.h"
#include "app/interfacedialogsetup.h"
#include "app/mainframe.h"
#include "appcore/locstring.h"
#include "comm/interfacedlg.h"
#include "comm/onlinecycle.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/tolvane.h"
#include "common/programpump.h"
#include "devmodel/paramset.h"
#include "online/trendframe.h"
#include "online/trendtextview.h"
#include "project/projectids.h"
#include "project/vaskoradoc.h"
#include "projecttest.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"
#include "ui/doctemplate.h"
#include "ui/vsflexgridx.h"
#include "ui/waitdlg.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <functional>

using namespace projecttest;

namespace {

class SimOnlineGui : public ProjectTest
{
protected:
    CProgramPump m_pump; // the program's pumping
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        InstallOnlineEngines();
        InstallSimulations();
        InstallInterfaceDialog();
        m_bTrendOption = g_options.m_bVisibleConnectionTrend;
        g_options.m_bVisibleConnectionTrend = false;
        m_pApp = std::make_unique<CWinApp>();
        m_pFrame = new CMainFrame;
        ASSERT_TRUE(m_pFrame->Create(137));
        m_pApp->m_pMainWnd = m_pFrame;
        m_pTemplate = CVaskoraDoc::RegisterTemplate(*m_pApp, 349);
        m_pFrame->ShowWindow(SW_SHOW);
        m_pFrame->resize(1200, 800);
        g_options.m_bVisibleNewInfo = false;
    }
    void TearDown() override
    {
        delete m_pAnswer;
        m_pAnswer = nullptr;
        m_pFrame->DestroyWindow();
        m_pApp->m_pMainWnd = nullptr;
        delete m_pFrame;
        m_pApp.reset();
        QApplication::processEvents();
        CVaskoraDoc::SetInterfaceDialogRunner(nullptr);
        g_options.m_bVisibleConnectionTrend = m_bTrendOption;
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
    static bool PumpUntil(const std::function<bool()>& condition, int ms = 20000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            QApplication::processEvents();
            if (condition())
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    QAction* Action(unsigned nId)
    {
        QAction* pAction = m_pFrame->GetCommandAction(nId);
        m_pFrame->UpdateCmdUI();
        return pAction;
    }
    // The person's answers to the modal windows that come up: the interface dialog gets
    // the simulation port and the direction, the wait dialog of going offline OK.
    void AnswerDialogs(int direction)
    {
        delete m_pAnswer;
        m_pAnswer = new QTimer;
        QObject::connect(m_pAnswer, &QTimer::timeout, [this, direction] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!dynamic_cast<CWaitDlg*>(pModal))
                m_pLastWait = nullptr;
            if (auto* pDlg = dynamic_cast<CInterfaceDlg*>(pModal)) {
                ++m_nInterfaceDialogs;
                m_nPortBefore = pDlg->GetPort();
                pDlg->m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_SIMULATION, false);
                pDlg->OnGridChanged(CInterfaceSetup::ROW_PORT);
                pDlg->GetItem<QRadioButton>(direction == 0 ? IDC_INTERFACE_DOWNLOAD : IDC_INTERFACE_UPLOAD)->click();
                if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
                    pDlg->grab().save(QString::fromUtf8(dir) + "/simonline_interface.png");
                pDlg->GetItem<QPushButton>(IDOK)->click();
            } else if (auto* pWait = dynamic_cast<CWaitDlg*>(pModal)) {
                // OK is taken once the engine's worker has ended.
                if (pWait != m_pLastWait)
                    ++m_nWaitDialogs;
                m_pLastWait = pWait;
                pWait->GetItem<QPushButton>(IDOK)->click();
            }
        });
        m_pAnswer->start(20);
    }
    CVaskoraDoc* NewProject()
    {
        auto* pDoc =
            dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(TYPE_QV90))));
        QApplication::processEvents();
        return pDoc;
    }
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

    std::unique_ptr<CWinApp> m_pApp;
    CMainFrame* m_pFrame = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
    QTimer* m_pAnswer = nullptr;
    int m_nInterfaceDialogs = 0;
    int m_nWaitDialogs = 0;
    const QWidget* m_pLastWait = nullptr;
    int m_nPortBefore = -1;
    bool m_bTrendOption = false;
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
    ASSERT_TRUE(PumpUntil([&] { return pSim->IsPaused(true); }));
    const unsigned held = pSim->GetCycleCount();
    QThread::msleep(300);
    EXPECT_EQ(pSim->GetCycleCount(), held);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SIMULATION_PAUSE));
    EXPECT_FALSE(Action(CVaskoraDoc::ID_SIMULATION_PAUSE)->isChecked());
    ASSERT_TRUE(PumpUntil([&] { return pSim->GetCycleCount() > held; }));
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
        EXPECT_TRUE(PumpUntil([&] { return pSim->IsOnlineAttached(); }))
            << "the engine takes its values from the simulation";

        // Window > Trend: the simulation's recorder with W and a live X.
        ASSERT_TRUE(PumpUntil([&] { return Action(CVaskoraDoc::ID_WINDOW_TREND)->isEnabled(); }));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_TREND));
        auto* pTrend = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[0]);
        ASSERT_NE(pTrend, nullptr);
        pTrend->resize(900, 520);
        QString w, x;
        const QString expectedW = CTrendTextView::ValueText(150.0f);
        EXPECT_TRUE(PumpUntil([&] { return Shown(*pTrend, w, x) && w == expectedW && x.trimmed().toFloat() > 0.0f; }))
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
        EXPECT_TRUE(PumpUntil([&] { return Shown(*pTrend, w, x) && x != first; })) << x.toStdString();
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
        EXPECT_TRUE(PumpUntil([&] { return pDoc->m_pTrendFrame[0] == nullptr; }));
        // The simulation runs on by itself.
        const unsigned cycles = pSim->GetCycleCount();
        EXPECT_TRUE(PumpUntil([&] { return pSim->GetCycleCount() > cycles + 10; }));
    }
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
    EXPECT_TRUE(PumpUntil([&] { return pPane->isVisible() && pPane->text().toStdString() == lost; }, 5000))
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
    EXPECT_TRUE(PumpUntil([&] { return !pPane->isVisible(); }, 2000));
    const unsigned cycles = pSim->GetCycleCount();
    EXPECT_TRUE(PumpUntil([&] { return pSim->GetCycleCount() > cycles + 3; }));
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
    CLocString question;
    question.FormatRes(IDP_ASK_TO_SAVE, pDoc->GetTitle());
    m_prompts.m_texts.clear();
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], std::string(question));
    EXPECT_TRUE(PumpUntil([&] { return m_pTemplate->GetDocuments().empty(); }));
}

} // namespace
