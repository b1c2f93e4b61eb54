// Orvandel's entry point: loads the user-interface language library, creates the
// application object and the main window and runs the event loop.
#include "app/mainframe.h"
#include "app/uilibrary.h"
#include "platform/paths.h"
#include "ui/progressdlg.h"
#include "ui/toolicons.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The first language library that loads, English first.
std::shared_ptr<CUiLibrary> LoadLanguageLibrary()
{
    for (const char letter : std::string("EGFDISZPXC")) {
        auto lib = CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + letter + ".so"));
        if (lib)
            return lib;
    }
    return nullptr;
}

} // namespace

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

    auto library = LoadLanguageLibrary();
    if (!library) {
        // The program's own copy of string 63112: no language library is there to ask.
        const char* text = "The language library is not installed. Please reinstall the program.";
        std::fprintf(stderr, "%s\n", text);
        QMessageBox::critical(nullptr, QStringLiteral("Orvandel"), QString::fromUtf8(text));
        return 1;
    }
    SetResourceModule(library);
    QApplication::setWindowIcon(LoadToolIcon("Vaskora"));
    CProgressDlg::InstallGlobalSinks();

    CWinApp theApp;
    auto* pFrame = new CMainFrame;
    if (!pFrame->Create(137)) {
        delete pFrame;
        return 1;
    }
    theApp.m_pMainWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    pFrame->StartReadmeTimer();
    const int rc = QApplication::exec();
    theApp.m_pMainWnd = nullptr;
    delete pFrame;
    return rc;
}
