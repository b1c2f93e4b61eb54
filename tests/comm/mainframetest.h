// The program's main window around new projects, for the GUI tests of the communication
// commands (offscreen): the communication installed, the emulator as the interface, and
// the way offline through the command with the wait window confirmed.
#pragma once

#include "app/commsetup.h"
#include "appcore/options.h"
#include "comm/interfacesettings.h"
#include "comm/tolvane.h"
#include "common/answermodal.h"
#include "common/waituntil.h"
#include "emulatorsettings.h"
#include "project/mainwindowtest.h"
#include "project/runtimefactory.h"
#include "ui/dlgitem.h"
#include "ui/waitdlg.h"

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <vector>

namespace mainframetest {

using namespace std::chrono_literals;
using testutil::WaitUntil;

// How long a test waits for an online window or the engine's passes to show something:
// only the guard against a hang (a wait ends as soon as what it waits for is shown).
inline constexpr std::chrono::milliseconds kOnlineDeadline = testutil::kWaitDeadline;

class MainFrameTest : public projecttest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_options.m_bVisibleNewInfo = false;
    }
    void TearDown() override
    {
        CVaskoraDoc::SetInterfaceDialogRunner(nullptr);
        // Closing the main window closes every project in it: one left open would keep its
        // online engine's worker polling past the test, into the process's end.
        const std::vector<CDocument*> docs = m_pTemplate ? m_pTemplate->GetDocuments() : std::vector<CDocument*>();
        CloseMainWindow();
        for (const CDocument* pDoc : docs)
            EXPECT_FALSE(CDocument::IsAlive(pDoc)) << "a project outlived the main window: " << pDoc;
        CRuntimeFactory::SetEngineFactory(nullptr);
        g_InterfaceSettings = CInterfaceSettings();
        MainWindowTest::TearDown();
    }
    // The interface the person would choose: the test's emulator over Modbus TCP.
    void UseEmulator()
    {
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator, 1000, CInterfaceSettings().m_nRetries);
    }
    // The Online command again, with OK in the wait window (taken once the engine's
    // worker has ended); what the command returned.
    bool GoOfflineByCommand()
    {
        testutil::AnswerModal<CWaitDlg> ok([](CWaitDlg& wait) { wait.GetItem<QPushButton>(IDOK)->click(); });
        return m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE);
    }

    CEmulatorProcess m_emulator;
};

} // namespace mainframetest
