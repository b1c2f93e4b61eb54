// The program's main window around new projects, for the GUI tests of the communication
// commands (offscreen): the application, the main frame with the project template and
// the program's pumping; a new project of a device, the state of a command as its menu
// shows it, the emulator as the interface, and the way offline through the command with
// the wait window confirmed.
#pragma once

#include "app/commsetup.h"
#include "app/mainframe.h"
#include "appcore/options.h"
#include "comm/interfacesettings.h"
#include "comm/tolvane.h"
#include "common/answermodal.h"
#include "common/programpump.h"
#include "common/waituntil.h"
#include "emulatorsettings.h"
#include "project/runtimefactory.h"
#include "project/vaskoradoc.h"
#include "projecttest.h"
#include "ui/dlgitem.h"
#include "ui/doctemplate.h"
#include "ui/waitdlg.h"
#include "ui/winapp.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <memory>

namespace mainframetest {

using namespace std::chrono_literals;
using testutil::WaitUntil;

// How long a test waits for an online window or the engine's passes to show something.
inline constexpr std::chrono::milliseconds kOnlineDeadline = 20000ms;

class MainFrameTest : public projecttest::ProjectTest
{
protected:
    CProgramPump m_pump; // the program's pumping
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        m_pApp = std::make_unique<CWinApp>();
        m_pFrame = new CMainFrame;
        ASSERT_TRUE(m_pFrame->Create(137));
        m_pApp->m_pMainWnd = m_pFrame;
        m_pTemplate = CVaskoraDoc::RegisterTemplate(*m_pApp, 349);
        m_pFrame->ShowWindow(SW_SHOW);
        g_options.m_bVisibleNewInfo = false;
    }
    void TearDown() override
    {
        CVaskoraDoc::SetInterfaceDialogRunner(nullptr);
        if (m_pFrame) {
            m_pFrame->DestroyWindow();
            if (m_pApp)
                m_pApp->m_pMainWnd = nullptr;
            delete m_pFrame;
            m_pFrame = nullptr;
        }
        m_pApp.reset();
        QApplication::processEvents();
        CRuntimeFactory::SetEngineOps({});
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
    // The interface the person would choose: the test's emulator over Modbus TCP.
    void UseEmulator()
    {
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator, 1000, CInterfaceSettings().m_nRetries);
    }
    CVaskoraDoc* NewProject(const CDeviceType& device)
    {
        g_newDevice = device;
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(nullptr));
        QApplication::processEvents();
        return pDoc;
    }
    // The command's action as the menu shows it now.
    QAction* Action(unsigned nId)
    {
        m_pFrame->UpdateCmdUI();
        return m_pFrame->GetCommandAction(nId);
    }
    bool IsEnabled(unsigned nId)
    {
        QAction* pAction = Action(nId);
        return pAction && pAction->isEnabled();
    }
    // The Online command again, with OK in the wait window (taken once the engine's
    // worker has ended); what the command returned.
    bool GoOfflineByCommand()
    {
        testutil::AnswerModal<CWaitDlg> ok([](CWaitDlg& wait) { wait.GetItem<QPushButton>(IDOK)->click(); });
        return m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE);
    }

    std::unique_ptr<CWinApp> m_pApp;
    CMainFrame* m_pFrame = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
    CEmulatorProcess m_emulator;
};

} // namespace mainframetest
