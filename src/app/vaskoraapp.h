// CWinAppX and CVaskoraApp: the application object. CWinAppX keeps one project open at a
// time and defers File New, File Open and the recent files to the GUI thread's next
// turn; CVaskoraApp starts the program (edition, language, device support, splash,
// template, main window, command-line file or start dialogs) and ends it (options,
// batch log, restart after a language change), and carries the application commands.
//
// GUI thread only. The program's main function owns the application object. It owns the
// main frame (m_pMainFrame: made at start-up, deleted at the end, and lent to CWinApp's
// m_pMainWnd) and the deferral target. m_pTipDlg keeps its name but is a QPointer to the
// modeless tip window, which deletes itself.
#pragma once

#include "app/recentfilelist.h"
#include "project/newprojectrequest.h"
#include "ui/winapp.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class COptions;
class CParamSet;
class QObject;
class QWidget;
struct SBatchFileCheck;

// Application command ids.
enum : unsigned {
    ID_FILE_MRU_FIRST = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_LANGUAGE_PLACEHOLDER = 32908,
    ID_TIP_OF_THE_DAY = 32981,
    ID_WIZARD_PROJECT = 33039,
    ID_IMPORT_E80 = 32897,
    ID_IMPORT_EDW = 32899,
    ID_NEW_PROJECT_16 = 32898,
    ID_NEW_PROJECT_40 = 32903,
    ID_NEW_FROM_TEMPLATE_16 = 32901,
    ID_NEW_FROM_TEMPLATE_40 = 32900,
    ID_APP_README = 32905,
    ID_APP_UNUSED_32904 = 32904,
    ID_IMPORT_TEMPLATE_16 = 32907,
    ID_IMPORT_TEMPLATE_40 = 32906,
};

// Messages of the start-up and the application commands.
enum : unsigned {
    IDS_BATCH_LOG_NOT_WRITTEN = 62515,
    IDS_MAIN_WINDOW_FAILED = 63022,
    IDS_COMMAND_LINE_FILE_FAILED = 63023,
    IDS_TEMPLATE_NOT_OPENED = 62543,
    IDS_NOT_A_STORED_PLC_FILE = 62501,
    IDS_TEMPLATE_EXISTS = 62208,
    IDS_COPY_FAILED = 62246,
    IDS_TEMPLATE_FILTER_16 = 62545,
    IDS_TEMPLATE_FILTER_40 = 62544,
    IDS_TYPE_TEXT_16 = 62324,
    IDS_TYPE_TEXT_40 = 62349,
    IDS_HELP_NOT_SHOWN = 63231,
    IDS_README_MISSING = 63232,
    IDS_E80_FILTER = 62502,
    IDS_EDW_FILTER = 62505,
    IDS_ALL_FILES_FILTER = 62201,
    IDS_IMPORT_NOT_READ = 62936,
    IDS_ENDED_BY_SIGNAL = 63304,
    IDS_BATCH_LOG_CAUSE = 63305,
    IDS_BATCH_FILE_BAD_LINE = 63393,
    IDS_COMMAND_LINE_FILE_NOT_OPENED = 63394,
    IDS_COMMAND_LINE_FILE_NOT_REGULAR = 63440,
};

// The program's exit status, besides 0 (done; in a batch run that ended the program:
// every line succeeded) and 1 (the start failed). The bits add up.
enum : int {
    kExitBatchFailed = 2,  // a batch run ended the program and a line failed, or its file could not be read
    kExitBatchLogLost = 4, // the batch log could not be written (the reason is on stderr)
    kExitSignalBase = 128, // + n: a quiet run ended by signal n (its batch log written first)
};

// The switches and the file of a command line. Switches are whole arguments (in any
// letter case); every other argument is a file, so absolute paths are files.
struct SStartArgs
{
    bool m_bQuiet = false;
    bool m_bRestart = false;
    int m_nJobId = -1;     // "/id=<n>": decimal digits up to the first non-digit, 0..INT_MAX
    int m_nSimPort = -1;   // "/simadr=<n>" (the first one), read as "/id=" is; -1 when none
    std::string m_strFile; // the first plain argument; empty when none
};
SStartArgs ParseStartArgs(const std::vector<std::string>& args);

// The main frame's and the document template's resource ids of the edition set in
// g_options (first matching row of the edition table).
struct SEditionResources
{
    unsigned m_nFrameId = 389;
    unsigned m_nTemplateId = 341;
};
SEditionResources EditionResources();

// The lowest controller type (below 99) with installed support in this edition whose new
// project needs no engineering file chosen by hand (none of the QV98 and QV108); -1 when none.
int FirstSupportedControllerType();
// Whether an importer of the older tools' files has a device type with its support here
// (of the types its files hold: ".e80" a QV800 or QV816, ".edw" an FY45, ".edg" a QV98, a
// PLC project a QV108), and the message for an imported device without support: the
// missing-support text naming the device's type and order code.
bool ImportTypeOffered(const std::vector<int>& types);
std::string MissingSupportText(const CDeviceType& device);

// The new-project-by-wizard command is offered in the standard and the Expert edition.
bool WizardProjectEnabled(const COptions& options);

// The welcome dialog's template and its preselected choice for the stored choice.
unsigned WelcomeTemplate();
int WelcomePreselect(int nStored, bool bLastFileKnown, unsigned nTemplate);

class CWinAppX : public CWinApp
{
public:
    CWinAppX();
    ~CWinAppX() override;

    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }

    // File New: when the open project may close, the framework's File New a moment later.
    void OnFileNew() override;
    // File Open: the framework's File Open a moment later (it asks to close the open
    // project only once a file was chosen).
    void OnFileOpen() override;
    // A recent-file command: when the open project may close, that file a moment later.
    void OnFileMru(unsigned nId);
    // What the deferred commands do: 0 File New, 1 File Open, 2 recent file nId.
    void OnDeferredCommand(unsigned wParam, unsigned lParam);
    // Asks the open project to close first; null when it refuses or the open failed.
    CDocument* OpenDocumentFile(const char* pszPath) override;
    void AddToRecentFileList(const std::string& path) override;

    CRecentFileList& GetRecentFiles() { return m_recentFiles; }

protected:
    // Posts a deferred command to the GUI thread.
    void PostDeferred(unsigned wParam, unsigned lParam);
    CRecentFileList m_recentFiles;

private:
    std::unique_ptr<QObject> m_pDeferTarget;
};

class CVaskoraApp : public CWinAppX
{
public:
    CVaskoraApp();
    ~CVaskoraApp() override;

    // Start-up; the arguments without the program name. False: the program ends (the
    // reason is in the message log and on stderr).
    bool InitInstance(const std::vector<std::string>& args);
    bool InitInstance() override { return InitInstance(m_args); }
    // Saves the options and appends the batch log; returns the exit status (the batch
    // run's result and kExitBatchLogLost when the log could not be written).
    int ExitInstance() override;
    // The batch run that ends the program tells its result here.
    void SetBatchResult(bool bFailed) { m_bBatchFailed = bFailed; }
    // A line of the command line's batch file has ended: the message log so far is
    // appended to the batch log at once, so that a kill, a crash or a power loss keeps
    // every finished line. What cannot be written stays for the next line's try and for
    // the exit, which reports it.
    void KeepBatchLog();
    // The exit status of a start that failed (InitInstance gave false): kExitBatchFailed
    // when the command line's file could not be used, else 1.
    int StartFailureStatus() const { return m_nStartFailure; }
    // A quiet run told to end (SIGTERM, SIGHUP, SIGINT) ends at once, wherever it is: the
    // batch log gets the reason and is written, the options are saved, and the process
    // ends with kExitSignalBase + the signal.
    [[noreturn]] void EndQuietRun(int nSignal);

    CDocument* OpenDocumentFile(const char* pszPath) override;
    void OnFileNew() override;
    void OnFileOpen() override;
    // The new document of a File New takes the next new project's request.
    CMultiDocTemplate::NewDocumentSetup PrepareNewDocument() override;
    // The next new project's request, taken: the device it starts with, the queued
    // commands, the wizard's values and the title path (all but the device are emptied).
    CNewProjectRequest TakeNewProjectRequest();
    const std::vector<uint16_t>& GetPendingCommands() const { return m_pendingCommands; }
    void OnTipOfTheDay();
    // Command 33039: the controller set-up wizard; after Finish a new project with its
    // values (pending command 32894).
    void OnWizardProject();
    void OnReadme();
    void OnNewFromTemplate(int nType);
    void OnImportTemplate(int nType);
    // Commands 32897 and 32899: an ".e80" or ".edw" file of the older tools becomes a new
    // project of its device (pending command 32892 or 32893 hands it the values).
    void OnImportE80() { OnImportEngineeringFile(true); }
    void OnImportEdw() { OnImportEngineeringFile(false); }
    void OnImportEngineeringFile(bool bE80);
    // Commands 32898 and 32903: a new project of a type-16 or type-40 device, whose
    // engineering the parameter set asks for (an ".edg" file or a PLC export).
    void OnNewProject(int nType);
    // The batch run's new project: queued command 33042, File New at once, the new document.
    CDocument* NewProjectForBatch();
    // Where a batch run's read lines start, whatever the session did before the run (an
    // import leaves its type as the next new project's): the last device chosen (the
    // settings' defaults), or, where this edition cannot make that one without asking
    // (no support, or a QV98 or QV108, whose project wants its engineering file), the
    // first controller type it can. A read that finds another type hands it on to the
    // run's next lines.
    void StartBatchDevice();
    // The language command of an index (question 62546; on Yes the program restarts).
    void OnLanguage(int nIndex);

    // The start dialogs of a plain start (brand dialog on the first start, then the
    // welcome dialog and its start action).
    void RunStartDialogs();

    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    std::string m_strBatchDir;
    // The descriptor the next new project starts with: filled by the new-project
    // commands, the wizard, the batch start and a read that found another type.
    CDeviceType m_newDevice;

    // Starts the program again (after a language change); replaceable by tests.
    std::function<bool(const std::vector<std::string>& args)> m_restart;
    // Runs the controller set-up wizard modally over the main window and gives the set
    // it made after Finish (null after any other end); set by the program and by tests.
    std::function<std::unique_ptr<CParamSet>(QWidget* pParent)> m_runWizard;
    // Starts a readme program; replaceable by tests.
    std::function<bool(const std::string& program)> m_startProgram;
    // Shows the splash screen of the edition; set by the program (tests leave it empty).
    std::function<void()> m_showSplash;
    // Runs as soon as the main window exists, before a file is opened or a start dialog
    // runs: the program adds the main window's commands that live elsewhere.
    std::function<void(CMainFrame& frame)> m_onMainFrameCreated;
    // Shows a message text (error or warning box) unless quiet; stderr always.
    void ReportStartMessage(unsigned nId, bool bBox);
    // Help topics open the edition's help file in the help window, device help topics
    // the device's help file (nothing is installed when the edition has no help); a help
    // file that is missing or cannot be read gives message 63231 naming it.
    void InstallHelpHandler();
    // Topic 0 opens the contents; bIndex opens the index beside them.
    bool ShowHelpTopic(unsigned nTopic, bool bIndex = false);
    bool ShowHelpFile(const std::string& file, const std::string& topic, bool bIndex = false);

private:
    void RegisterCommands();
    bool CreateMainWindow(unsigned nFrameId);
    void StartAction(int nAction);
    // The batch log beside the batch file, and the message log appended to it and
    // emptied; false with the cause when it could not be written (the lines stay).
    std::filesystem::path BatchLogPath() const;
    bool AppendBatchLog(std::string* pCause);
    // The command line's file is neither a project nor a batch file, or cannot be read
    // (`check` is what the batch-file test found in it): said with the file's name (and the
    // line a batch file fails at); false.
    bool RefuseCommandLineFile(const std::string& file, const SBatchFileCheck& check);

    std::vector<std::string> m_args;
    int m_nStartFailure = 1;
    SStartArgs m_start;
    bool m_bBatchFailed = false;
    // Commands the next new project carries out (CMD_PENDING_...), in order.
    std::vector<uint16_t> m_pendingCommands;
    // The set-up wizard's values for the next new project (archive text).
    std::string m_wizardArchive;
    // A path whose file name titles the next new project; emptied after every File New.
    std::string m_strNewDocTitlePath;
    CMainFrame* m_pMainFrame = nullptr;
    // Named as a pointer, held as a QPointer: null once the tip window has deleted itself.
    QPointer<QWidget> m_pTipDlg;
};

// The application object of the running program (null before it exists).
CVaskoraApp* GetVaskoraApp();
