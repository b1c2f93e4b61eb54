// Orvandel's entry point: answers --help and --version, loads the user-interface
// language library, checks the installed device support, creates the application
// object and the main window, runs the event loop (ended like a close by the end of
// the session, too), writes the settings that wait and says at exit when they could
// not be saved. Damaged lines of the settings file are named on stderr at the start.
#include "app/commsetup.h"
#include "app/enginesetup.h"
#include "app/interfacedialogsetup.h"
#include "program/loggeruploadsetup.h"
#include "app/logolayout.h"
#include "app/mainframe.h"
#include "app/ownbitmaps.h"
#include "app/quitrequest.h"
#include "app/vaskoraapp.h"
#include "app/windowtrace.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype_support.h"
#include "devmodel/paramset.h"
#include "online/trenddoc.h"
#include "online/trendframe.h"
#include "paramui/bitfielddlg.h"
#include "paramui/connectorlistdlg.h"
#include "paramui/parameterframe.h"
#include "paramui/wizard.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "project/deviceinfodlg.h"
#include "project/sintamodulegrid.h"
#include "project/vaskoradoc.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"
#include "ui/guiprompts.h"
#include "ui/progressdlg.h"
#include "ui/settingssavetimer.h"
#include "ui/systemclipboard.h"
#include "ui/toolicons.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The command line as the start-up reads it (see InitUiLanguage and the quiet switch
// below): switches are whole arguments, in any letter case; anything else is a file.
void PrintUsage()
{
    std::printf("Usage: Orvandel [switch...] [file]\n"
                "\n"
                "Starts the Vaskora engineering environment. It is a Qt program and needs a\n"
                "display (DISPLAY or WAYLAND_DISPLAY), or QT_QPA_PLATFORM=offscreen; without\n"
                "one it says so and ends with status 1. /quiet runs without a display.\n"
                "\n"
                "  file               a project (.vkt) or batch file to open\n"
                "  /language=<word>   user-interface language of this start: german or english\n"
                "                     (a language whose library is missing falls back to the\n"
                "                     first one installed); without it the setting\n"
                "                     \"Options\"/\"Language\" counts (0 german, 1 english)\n"
                "  /quiet             quiet mode (batch runs): no window and no message box;\n"
                "                     start-up and exit messages go to stderr; without a batch\n"
                "                     file the program ends at once (status 0); it needs no\n"
                "                     display and runs on Qt's offscreen platform unless\n"
                "                     QT_QPA_PLATFORM names another\n"
                "  /id=<n>            job number of a batch run, told to the controlling program\n"
                "  /simadr=<n>        a running simulation answers other Modbus tools on the\n"
                "                     port relay at address <n> too, besides address 98\n"
                "                     (none for 98 or a negative number)\n"
                "  /restart           marks the start that follows a change of language\n"
                "  --version          prints the version and exits\n"
                "  --help, -h, /help  prints this text and exits\n"
                "\n"
                "Settings: registry.txt in $VASKORA_CONFIG_DIR, else $XDG_CONFIG_HOME/Vaskora,\n"
                "else ~/.config/Vaskora.\n"
                "\n"
                "Exit status: 0 done (a batch run: every line succeeded); 1 the start failed;\n"
                "otherwise the sum of 2 (a batch line failed, or the batch file could not be\n"
                "read) and 4 (the batch log VaskBatch.prt could not be written); 128 + n when\n"
                "a quiet run was ended by signal n (its batch log is written first).\n");
}

bool IsHelpSwitch(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || platform::EqualsNoCase(arg, "/help");
}

bool IsVariableSet(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    return pszValue && *pszValue;
}

// Qt aborts when its platform finds no display; a start without one is told what to do.
bool HasDisplay()
{
    return IsVariableSet("DISPLAY") || IsVariableSet("WAYLAND_DISPLAY") || IsVariableSet("QT_QPA_PLATFORM");
}

void ReportNoDisplay()
{
    std::fprintf(stderr, "Orvandel: no display: neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set.\n"
                         "Start it in a desktop session, on a virtual display (xvfb-run -a Orvandel), or on\n"
                         "Qt's offscreen platform (QT_QPA_PLATFORM=offscreen Orvandel; nothing is shown);\n"
                         "batch runs with /quiet need no display.\n");
}

// A developer setting for the start-up benchmark (bench/startup_bench.cpp):
// VASKORA_EXIT_AT_FIRST_PAINT=1 ends the process at once when the first widget paints (the
// splash, where one is shown); =2 when the first widget of the main window paints; =3 when
// the first widget of a parameter window paints (a project opened from the command line).
class CExitAtFirstPaint : public QObject
{
public:
    bool m_bMainWindowOnly = false;
    bool m_bParameterWindowOnly = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_bMainWindowOnly) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || !qobject_cast<QMainWindow*>(widget->window()))
                return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::Paint && m_bParameterWindowOnly) {
            const QWidget* widget = qobject_cast<QWidget*>(watched);
            while (widget && !dynamic_cast<const CParameterFrame*>(widget))
                widget = widget->parentWidget();
            if (!widget)
                return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::Paint) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }
};

// While the application object starts: a platform that cannot start (a display that does
// not answer) ends the program with status 1 and Qt's reason, not with an abort and a
// core. Other messages go where they went before.
QtMessageHandler g_startMessages = nullptr;

void StartQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Orvandel: the program could not start: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_startMessages)
        g_startMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

// A quiet run's stderr carries the program's own lines: what the windowing system's
// plugin says about windows nobody sees (the offscreen platform's size hints, fonts) is
// dropped; Qt's critical and fatal messages still go out.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // stderr (or stdout) may be a pipe whose reader has gone (`2>&1 | head -n 1`, a log
    // collector that ended): what goes there is only a copy of what the batch log and the
    // windows hold, so a write there fails with EPIPE, which nobody looks at, instead of
    // ending the program half-way through a job. Children start with the default again
    // (platform/process.cpp, the mail client's start).
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Orvandel %s\n", VASKORA_VERSION_TEXT);
            return 0;
        }
        if (IsHelpSwitch(argv[i])) {
            PrintUsage();
            return 0;
        }
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool bQuiet = ParseStartArgs(args).m_bQuiet;
    if (bQuiet) {
        // Quiet runs show nothing and need no display (a scheduler's DISPLAY may name a
        // server that is gone): Qt's offscreen platform serves them unless one is named.
        if (!IsVariableSet("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!HasDisplay()) {
        ReportNoDisplay();
        return 1;
    }

    if (bQuiet)
        qInstallMessageHandler(QuietQtMessages);
    g_startMessages = qInstallMessageHandler(StartQtMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_startMessages);
    QApplication::setApplicationName(QStringLiteral("Orvandel"));
    QApplication::setApplicationVersion(QStringLiteral(VASKORA_VERSION_TEXT));
    CExitAtFirstPaint exitAtFirstPaint;
    if (const int exitAt = qEnvironmentVariableIntValue("VASKORA_EXIT_AT_FIRST_PAINT"); exitAt >= 1 && exitAt <= 3) {
        exitAtFirstPaint.m_bMainWindowOnly = exitAt == 2;
        exitAtFirstPaint.m_bParameterWindowOnly = exitAt == 3;
        app.installEventFilter(&exitAtFirstPaint);
    }
    // VASKORA_WINDOW_TRACE=<file>: window events for a script that drives the program.
    CWindowTrace windowTrace;
    windowTrace.InstallFromEnvironment();
    // The end of the session (SIGTERM, SIGHUP) or Ctrl+C closes the program as closing
    // the main window does, once a dialog or operation that runs has ended: the exit
    // below then runs as usual, and the settings changed just before are written.
    CQuitRequest quitRequest;
    quitRequest.InstallSignalHandlers();
    SetProgramModule(&GetOwnBitmaps());
    // A burst of settings changes is saved once, a moment after its first change; at
    // the end of main (or at an early return) what waits is written.
    CSettingsSaveTimer settingsSaver;

    QApplication::setWindowIcon(LoadToolIcon("Vaskora"));
    CProgressDlg::InstallGlobalSinks();
    CGuiPrompts prompts;
    SetCorePrompts(&prompts);
    // Copies go to the desktop's clipboard.
    CSystemClipboard::SInstallation systemClipboard;
    // Device slots get their connection through the document's seam.
    InstallCommunication();
    // The interface dialog before every transfer.
    InstallInterfaceDialog();
    // The dialogs of the document's exports and data blocks.
    InstallDocumentCommandDialogs();
    // The data-logger upload of the Hlm devices.
    InstallLoggerUpload();
    // The identity of a device after the identify command.
    CDeviceInfoDlg::RegisterAsDeviceInfo();
    CSintaModuleSelectDlg::RegisterAsModuleSelect();
    InstallOnlineEngines();
    InstallSimulations();
    CBitFieldDlg::RegisterAsEditor();
    CConnectorListDlg::RegisterAsExport();
    CTrendFrame::RegisterAsSettingsCopier();

    // A simulation opens the command line's relay port beside its own.
    CSimulation::SetCommandLinePort(ParseStartArgs(args).m_nSimPort);
    int rc = 0;
    {
        CVaskoraApp theApp;
        theApp.m_showSplash = [] { ShowStartSplash(); };
        theApp.m_runWizard = [](QWidget* pParent) { return CWizard::RunForNewProject(pParent); };
        // Open Trend File: recorded trends in a template of their own.
        theApp.m_onMainFrameCreated = [](CMainFrame& frame) { CTrendDoc::RegisterCommand(frame); };
        // A quiet run ends on a signal wherever it is, its batch log written.
        quitRequest.SetQuietEnd([&theApp](int nSignal) { theApp.EndQuietRun(nSignal); });
        const bool bStarted = theApp.InitInstance(args);
        // Lines of the settings file that could not be read were skipped: name them
        // (the start-up chose the settings root).
        {
            const CRegistry& reg = CRegistry::Instance();
            const std::string file = reg.GetFilePath().string();
            for (const std::string& problem : reg.GetLoadProblems()) {
                if (file.empty()) // no settings folder to name: the problem says why
                    std::fprintf(stderr, "Orvandel: %s\n", problem.c_str());
                else
                    std::fprintf(stderr, "Orvandel: %s: %s\n", file.c_str(), problem.c_str());
            }
        }
        if (!bStarted) {
            SetCorePrompts(nullptr);
            return theApp.StartFailureStatus();
        }
        // A quit asked for while starting ends the program as soon as it is up: through
        // the close command when the main window stands, else at once.
        const CMainFrame* pMain = theApp.GetMainFrame();
        if (quitRequest.IsRequested() && (!pMain || pMain->IsDestroyed())) {
            rc = 0;
        } else {
            quitRequest.Resume();
            rc = QApplication::exec();
        }
        const int nStatus = theApp.ExitInstance();
        if (rc == 0)
            rc = nStatus;
        quitRequest.SetQuietEnd(nullptr);
        SetCorePrompts(nullptr);
    }
    // Everything still waiting for the save timer is written now (a save of the
    // session that failed is tried again).
    settingsSaver.Stop();
    // A settings folder that cannot be written loses the session's settings: say so.
    ReportSettingsNotSaved(g_appState.m_bQuiet);
    return rc;
}
