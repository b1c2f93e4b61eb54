// The program's main window around the tests of a project's windows (offscreen): the
// application, the main frame with the project template, and the program's pumping,
// on top of the project tests' set-up; a new project of a device as File New makes it.
#pragma once

#include "app/mainframe.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/locstring.h"
#include "common/programpump.h"
#include "project/projectids.h"
#include "project/projecttest.h"
#include "project/vaskoradoc.h"
#include "ui/doctemplate.h"
#include "ui/winapp.h"

#include <QAction>
#include <QApplication>

#include <memory>

namespace projecttest {

class MainWindowTest : public ProjectTest
{
protected:
    CProgramPump m_pump; // the program's pumping
    void SetUp() override
    {
        ProjectTest::SetUp();
        m_savedLanguage = g_language;
        if (m_cLanguage == 'E' || m_cLanguage == 'G') {
            ASSERT_TRUE(g_language.Init({m_cLanguage == 'G' ? "/language=german" : "/language=english"}));
        }
        g_appState.m_bClosing = false;
        m_pApp = MakeApp();
        m_pFrame = MakeFrame();
        ASSERT_TRUE(m_pFrame->Create(137));
        m_pApp->m_pMainWnd = m_pFrame;
        m_pTemplate = CVaskoraDoc::RegisterTemplate(*m_pApp, 349);
        m_pFrame->ShowWindow(SW_SHOW);
    }
    // The application and the main window the fixture creates (a test may watch the
    // window's messages, or need the program's own application object).
    virtual std::unique_ptr<CWinApp> MakeApp() { return std::make_unique<CWinApp>(); }
    virtual CMainFrame* MakeFrame() { return new CMainFrame; }
    void TearDown() override
    {
        CloseMainWindow();
        g_language = m_savedLanguage;
        ProjectTest::TearDown();
    }
    // The main window and the application gone, with the projects in it.
    void CloseMainWindow()
    {
        if (m_pFrame) {
            m_pFrame->DestroyWindow();
            if (m_pApp)
                m_pApp->m_pMainWnd = nullptr;
            delete m_pFrame;
            m_pFrame = nullptr;
        }
        m_pApp.reset();
        QApplication::processEvents();
    }
    // A new project of the device, as File New makes it once the device is chosen.
    CVaskoraDoc* NewProject(const CDeviceType& device)
    {
        CNewProjectRequest request;
        request.m_device = device;
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(request)));
        QApplication::processEvents();
        return pDoc;
    }
    // File Close of the active project, answering No when it asks to save (call under
    // ASSERT_NO_FATAL_FAILURE): exactly that question is asked once.
    void CloseAnsweringNo(CVaskoraDoc& doc)
    {
        CLocString question;
        question.FormatRes(IDP_ASK_TO_SAVE, doc.GetTitle());
        m_prompts.m_texts.clear();
        m_prompts.m_nAnswer = CCorePrompts::kIdNo;
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
        ASSERT_EQ(m_prompts.m_texts.size(), 1u);
        EXPECT_EQ(m_prompts.m_texts[0], std::string(question));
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

    // The language a test runs in, set before SetUp: 'E' or 'G' loads that library and
    // has the servers answer the device texts in it; 0 leaves both as they are.
    char m_cLanguage = 0;
    CLanguage m_savedLanguage;
    std::unique_ptr<CWinApp> m_pApp;
    CMainFrame* m_pFrame = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
};

} // namespace projecttest
