// Orvandel's entry point: loads the user-interface language library, checks the
// installed device support, creates the application object and the main window and
// runs the event loop.
#include "app/mainframe.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype_support.h"
#include "project/vaskoradoc.h"
#include "ui/guiprompts.h"
#include "ui/progressdlg.h"
#include "ui/toolicons.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Orvandel %s\n", VASKORA_VERSION_TEXT);
            return 0;
        }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvandel"));
    QApplication::setApplicationVersion(QStringLiteral(VASKORA_VERSION_TEXT));

    // The edition, the settings root and the options come first; then the language
    // library chosen from the settings or "/language=" becomes the resource module.
    const std::string title = FindOwnString(IDS_APP_TITLE).value_or("Orvandel");
    g_options.InitForStartup(title);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!InitUiLanguage(args)) {
        // No language library is there to ask: the program's own copy of the text.
        const std::string text = FindOwnString(IDS_NO_LANGUAGE_LIBRARY).value_or("");
        std::fprintf(stderr, "%s\n", text.c_str());
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
        return 1;
    }
    // Without any installed device support the program does not start.
    if (!InitDeviceSupport()) {
        const std::string text = FindOwnString(IDS_NO_DEVICE_SUPPORT).value_or("");
        std::fprintf(stderr, "%s\n", text.c_str());
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
        return 1;
    }
    QApplication::setWindowIcon(LoadToolIcon("Vaskora"));
    CProgressDlg::InstallGlobalSinks();
    CGuiPrompts prompts;
    SetCorePrompts(&prompts);

    CWinApp theApp;
    // The project document: File Open, Save, Save As and Close of a project.
    CVaskoraDoc::RegisterTemplate(theApp, g_options.m_bEditionTavu ? 349 : 341);
    auto* pFrame = new CMainFrame(CFrameEdition::FromOptions());
    if (!pFrame->Create(137)) {
        delete pFrame;
        return 1;
    }
    theApp.m_pMainWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    pFrame->StartReadmeTimer();
    const int rc = QApplication::exec();
    // Normally closed by the user already; when the loop ended otherwise (a quit from
    // the session), the frames still save their places before they go.
    pFrame->DestroyWindow();
    theApp.m_pMainWnd = nullptr;
    delete pFrame;
    SetCorePrompts(nullptr);
    // What the session changed in the options (the options dialog writes only the
    // members) reaches the settings here, once.
    g_options.Save();
    return rc;
}
