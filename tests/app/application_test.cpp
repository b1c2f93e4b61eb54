// The application object in the test process on the offscreen platform: the command
// line, the editions' resources, the start with its brand and welcome dialogs, the
// batch start and the batch log at exit, the language menu and commands with the
// restart, the recent files, and the deferred file commands.
#include "common/testpaths.h"
#include "app/aboutdlg.h"
#include "app/apputil.h"
#include "app/batchdlg.h"
#include "app/branddlg.h"
#include "app/commsetup.h"
#include "app/logolayout.h"
#include "app/mainframe.h"
#include "app/ownbitmaps.h"
#include "app/recentfilelist.h"
#include "app/templateselectdlg.h"
#include "app/tipdlg.h"
#include "app/vaskoraapp.h"
#include "app/welcomedlg.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "appcore/versiontext.h"
#include "comm/emulatorprocess.h"
#include "comm/tolvane.h"
#include "common/answermodal.h"
#include "common/importfixtures.h"
#include "common/plctool.h"
#include "common/dialogtexts.h"
#include "common/optionsguard.h"
#include "common/programpump.h"
#include "common/scopedenv.h"
#include "common/waituntil.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/passwordprotect.h"
#include "ui/accesscodedlg.h"
#include "ui/textentrydlg.h"
#include "devmodel/vyarchive.h"
#include "paramui/categoryview.h"
#include "paramui/parameterframe.h"
#include "paramui/wizard.h"
#include "paramui/wizardrules.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/plccoupling.h"
#include "platform/process.h"
#include "platform/progresssink.h"
#include "platform/windowrecord.h"
#include "platform/registry.h"
#include "project/deviceselectdlg.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"
#include "project/batchrun.h"
#include "project/projectids.h"
#include "project/projecttest.h"
#include "project/vaskoradoc.h"
#include "ui/datacombobox.h"
#include "ui/dialog.h"
#include "ui/helpwindow.h"
#include "ui/progressdlg.h"
#include "ui/doctemplate.h"
#include "ui/dlgitem.h"
#include "ui/document.h"
#include "ui/guiprompts.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QAbstractButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QDir>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

using testutil::CModalSteps;

// Questions answered from a script; every question and text asked is kept.
class CScriptedPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned nButtons) override
    {
        m_asked.push_back(nMessageId);
        m_buttons.push_back(nButtons);
        return Next();
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return Next();
    }
    bool ChooseSaveFile(const std::string&, const std::string&, const std::string& proposed, std::string& path) override
    {
        m_proposed.push_back(proposed);
        if (m_saveFiles.empty())
            return false;
        path = m_saveFiles.front();
        m_saveFiles.pop_front();
        return !path.empty();
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        ++m_nFileChoices;
        if (m_onOpenChoice)
            m_onOpenChoice();
        if (m_files.empty())
            return false;
        path = m_files.front();
        m_files.pop_front();
        return !path.empty();
    }
    int Next()
    {
        if (m_answers.empty())
            return kIdCancel;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    std::deque<int> m_answers;
    std::deque<std::string> m_files;
    std::deque<std::string> m_saveFiles; // the answers of the save-file dialog
    std::vector<unsigned> m_asked;
    std::vector<unsigned> m_buttons; // the button set of each message asked
    std::vector<std::string> m_texts;
    std::vector<std::string> m_proposed;
    int m_nFileChoices = 0;
    std::function<void()> m_onOpenChoice; // called as the open-file dialog would come up
};

// A second kind of document (as a recorded trend is), with nothing to save.
class CSideDoc : public CDocument
{
    DECLARE_DYNCREATE(CSideDoc)
};
IMPLEMENT_DYNCREATE(CSideDoc)

void ProcessEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Application : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    CProgramPump m_pump; // the program's pumping
    void SetUp() override
    {
        SetCorePrompts(&m_prompts);
        g_options = COptions();
        g_appState = CAppState();
    }
    void TearDown() override
    {
        m_pApp.reset();
        SetCorePrompts(nullptr);
        SetDialogHelpHandler(nullptr);
        g_options = COptions();
        g_appState = CAppState();
    }
    // The start-up's settings for this test: the program's root below the test folder.
    CRegistry& Settings() { return CRegistry::Instance(); }
    CVaskoraApp& App()
    {
        if (!m_pApp)
            m_pApp = std::make_unique<CVaskoraApp>();
        return *m_pApp;
    }
    size_t DocumentCount() const
    {
        size_t n = 0;
        if (m_pApp)
            for (CMultiDocTemplate* pTemplate : m_pApp->GetDocTemplates())
                n += pTemplate->GetDocuments().size();
        return n;
    }
    // A start that needs no start dialog (brands chosen, start action without project,
    // no tip of the day).
    void PrepareQuietStartSettings()
    {
        g_options.InitForStartup("TAVU Vadavoziduzi");
        Settings().WriteProfileInt("Tip", "StartUp", 1);
        Settings().WriteProfileInt("Startup", "WelcomeSelect", 2);
        Settings().WriteProfileInt("Options", "Startup", 2);
        Settings().WriteProfileString("Options", "LastFile", "");
    }

    CScriptedPrompts m_prompts;
    std::unique_ptr<CVaskoraApp> m_pApp;
};

TEST(StartArgs, SwitchesAreWholeArgumentsAndTheirNumbersAreRangeChecked)
{
    struct SCase
    {
        std::vector<std::string> args;
        bool bQuiet;
        bool bRestart;
        int nJobId;
        std::string file;
        int nSimPort = -1;
    };
    const SCase cases[] = {
        {{"/QUIET"}, true, false, -1, ""},
        {{"/Restart", "/language=german"}, false, true, -1, ""},
        {{"/home/u/quiet/p.vkt"}, false, false, -1, "/home/u/quiet/p.vkt"},
        {{"/home/u/x/restart.vkt", "/quietly"}, false, false, -1, "/home/u/x/restart.vkt"},
        {{"jobs.txt", "/id=12"}, false, false, 12, "jobs.txt"},
        {{"/id=12abc", "a.vkt", "b.vkt"}, false, false, 12, "a.vkt"},
        {{"/ID=2147483647"}, false, false, INT_MAX, ""},
        {{"/id=2147483648"}, false, false, -1, ""},
        {{"/id=99999999999999999999999"}, false, false, -1, ""},
        {{"/id=-5"}, false, false, -1, ""},
        {{"/id="}, false, false, -1, ""},
        // The relay port: read as the job id is, the first switch counts.
        {{"p.vkt", "/simadr=12"}, false, false, -1, "p.vkt", 12},
        {{"/SimAdr=7", "/simadr=9"}, false, false, -1, "", 7},
        {{"/simadr=12abc"}, false, false, -1, "", 12},
        {{"/simadr=0"}, false, false, -1, "", 0},
        {{"/simadr=abc"}, false, false, -1, "", -1},
        {{"/simadr=-4"}, false, false, -1, "", -1},
        {{"/simadr=2147483648"}, false, false, -1, "", -1},
        {{"/simadr="}, false, false, -1, "", -1},
        {{"/simadr=x", "/simadr=5"}, false, false, -1, "", -1},
        // Only a whole argument is the switch: a path holding its text is a file.
        {{"/home/u/simadr=5/p.vkt"}, false, false, -1, "/home/u/simadr=5/p.vkt", -1},
        {{"x/simadr=5"}, false, false, -1, "x/simadr=5", -1},
    };
    for (const SCase& c : cases) {
        const SStartArgs start = ParseStartArgs(c.args);
        const std::string what = c.args.front();
        EXPECT_EQ(start.m_bQuiet, c.bQuiet) << what;
        EXPECT_EQ(start.m_bRestart, c.bRestart) << what;
        EXPECT_EQ(start.m_nJobId, c.nJobId) << what;
        EXPECT_EQ(start.m_strFile, c.file) << what;
        EXPECT_EQ(start.m_nSimPort, c.nSimPort) << what;
    }
}

// A start begins with no restart pending (a restart asked for before is done).
TEST_F(Application, StartBeginsWithNoRestartPending)
{
    PrepareQuietStartSettings();
    g_appState.m_bRestart = true;
    ASSERT_TRUE(App().InitInstance({"/language=english"}));
    EXPECT_FALSE(g_appState.m_bRestart);
}

TEST_F(Application, EditionsChooseTheirFrameAndTemplate)
{
    struct SCase
    {
        const char* title;
        bool bType40;
        unsigned nFrame, nTemplate;
    };
    const SCase cases[] = {
        {"HALVEX202Edit", false, 134, 347},     {"halvex202config", false, 133, 347},
        {"TAVU Vadavoziduzi", false, 137, 349}, {"Some Other Title", false, 389, 341},
        {"Some Other Title", true, 128, 341},   {"Ardomat", true, 129, 344},
        {"VKM-400", false, 139, 423},
    };
    for (const SCase& c : cases) {
        g_options = COptions();
        g_options.SetEdition(c.title);
        g_options.m_bQv108Supported = c.bType40;
        const SEditionResources res = EditionResources();
        EXPECT_EQ(res.m_nFrameId, c.nFrame) << c.title;
        EXPECT_EQ(res.m_nTemplateId, c.nTemplate) << c.title;
    }
    g_options = COptions();
    g_options.SetEdition("HALVEX202Edit");
    EXPECT_TRUE(g_options.m_bEditionHalvex);
    EXPECT_TRUE(g_options.m_bEditionHalvexEdit);
}

// The first plain start: the brand dialog, left with every box clear, counts as Jvk
// only and is not asked again; the welcome dialog comes with choice 2 preselected for a
// stored 1 without last project, whose button is disabled; Cancel opens nothing.
TEST_F(Application, FirstStartAsksTheBrandsOnceAndCancelledWelcomeOpensNothing)
{
    g_options.InitForStartup("TAVU Vadavoziduzi");
    Settings().DeleteProfileValue("Startup", "WelcomeSelect");
    Settings().WriteProfileInt("Options", "Startup", 0);
    Settings().WriteProfileString("Options", "LastFile", "");

    bool bLastEnabled = true;
    int nPreselected = -1;
    auto welcomeCancel = [&](QWidget* pModal) {
        auto* pWelcome = dynamic_cast<CWelcomeDlg*>(pModal);
        ASSERT_NE(pWelcome, nullptr) << pModal->metaObject()->className();
        bLastEnabled = pWelcome->GetDlgItem(IDC_WELCOME_LAST)->isEnabled();
        for (const int id : {IDC_WELCOME_OPEN, IDC_WELCOME_LAST, IDC_WELCOME_NEW, IDC_WELCOME_WIZARD})
            if (pWelcome->GetItem<QRadioButton>(id)->isChecked())
                nPreselected = id;
        pWelcome->reject();
    };
    {
        CModalSteps script({
            [](QWidget* pModal) {
                auto* pBrand = dynamic_cast<CBrandDlg*>(pModal);
                ASSERT_NE(pBrand, nullptr) << pModal->metaObject()->className();
                for (const int id : {IDC_BRAND_JVK, IDC_BRAND_VUDA, IDC_BRAND_TAVU})
                    pBrand->GetItem<QCheckBox>(id)->setChecked(false);
                pBrand->accept();
            },
            welcomeCancel,
        });
        ASSERT_TRUE(App().InitInstance({"/language=english"}));
        EXPECT_EQ(script.Handled(), 2u);
    }
    EXPECT_EQ(Settings().GetProfileInt("Options", "DevBrandJvk", -1), 1);
    EXPECT_EQ(Settings().GetProfileInt("Options", "DevBrandVuda", -1), 0);
    EXPECT_EQ(Settings().GetProfileInt("Options", "DevBrandTavu", -1), 0);
    EXPECT_EQ(Settings().GetProfileInt("Startup", "WelcomeSelect", -1), 2);
    EXPECT_FALSE(bLastEnabled);
    EXPECT_EQ(nPreselected, IDC_WELCOME_NEW);
    ProcessEvents();
    EXPECT_EQ(DocumentCount(), 0u);
    EXPECT_EQ(m_prompts.m_nFileChoices, 0);
    ASSERT_NE(App().GetMainFrame(), nullptr);
    EXPECT_EQ(App().GetMainFrame()->GetResourceId(), 137u);

    // The next start: stored choice 1 and still no last project: no brand question,
    // the welcome dialog preselects 2 again.
    m_pApp.reset();
    g_options = COptions();
    Settings().WriteProfileInt("Startup", "WelcomeSelect", 1);
    nPreselected = -1;
    {
        CModalSteps script({welcomeCancel});
        ASSERT_TRUE(App().InitInstance({"/language=english"}));
        EXPECT_EQ(script.Handled(), 1u);
    }
    EXPECT_EQ(nPreselected, IDC_WELCOME_NEW);
    EXPECT_EQ(Settings().GetProfileInt("Startup", "WelcomeSelect", -1), 1);
}

TEST(WelcomeChoice, StoredChoicesFallBackWhereTheyCannotBeOffered)
{
    EXPECT_EQ(WelcomePreselect(1, false, IDD_WELCOME), 2);
    EXPECT_EQ(WelcomePreselect(1, true, IDD_WELCOME), 1);
    EXPECT_EQ(WelcomePreselect(4, true, IDD_WELCOME), 2);
    EXPECT_EQ(WelcomePreselect(4, true, IDD_WELCOME_40), 4);
    EXPECT_EQ(WelcomePreselect(-1, true, IDD_WELCOME), 2);
    EXPECT_EQ(WelcomePreselect(0, false, IDD_WELCOME), 0);
}

// A batch file on the command line: batch mode with the folder and job id; the exit
// appends the message log to the folder's "VaskBatch.prt" in CR LF lines.
TEST_F(Application, BatchStartTakesTheJobIdAndExitAppendsTheLog)
{
    const fs::path dir = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "batch";
    fs::create_directories(dir);
    const fs::path batch = dir / "jobs.txt";
    std::ofstream(batch) << "; jobs\nQV40|1|COM1|9600|a.vkt|w|x\n";
    std::ofstream(dir / "VaskBatch.prt", std::ios::binary) << "earlier run\r\n";

    for (const bool bWithId : {true, false}) {
        m_pApp.reset();
        g_options = COptions();
        PrepareQuietStartSettings();
        std::vector<std::string> args = {"/language=english", batch.string()};
        if (bWithId)
            args.push_back("/id=12");
        ASSERT_TRUE(App().InitInstance(args));
        EXPECT_TRUE(g_appState.m_bBatchMode);
        EXPECT_TRUE(g_appState.m_bBatchAutoClose);
        EXPECT_EQ(g_appState.m_strBatchFile, batch.string());
        EXPECT_EQ(g_appState.m_nBatchJobId, bWithId ? 12 : -1);
        EXPECT_EQ(fs::path(App().m_strBatchDir), fs::path(dir.string() + "/"));
        if (bWithId) {
            g_appState.m_messageLog = {"device 1 written", "device 2 failed"};
            App().ExitInstance();
            EXPECT_TRUE(g_appState.m_messageLog.empty());
        }
    }
    EXPECT_EQ(ReadText(dir / "VaskBatch.prt"), "earlier run\r\ndevice 1 written\r\ndevice 2 failed\r\n");
}

// With the G and E libraries installed the language popup lists two items, the current
// one checked; choosing it asks nothing; the other asks 62546 and on Yes stores it and
// restarts with "/restart" at exit, on No nothing changes.
TEST_F(Application, LanguageMenuListsInstalledLanguagesAndRestartsOnChange)
{
    PrepareQuietStartSettings();
    Settings().WriteProfileInt("Options", "Language", 1);
    std::vector<std::vector<std::string>> restarts;
    App().m_restart = [&](const std::vector<std::string>& args) {
        restarts.push_back(args);
        return true;
    };
    ASSERT_TRUE(App().InitInstance({}));
    ASSERT_EQ(g_language.GetIndex(), 1);
    CMainFrame* pFrame = App().GetMainFrame();
    ASSERT_NE(pFrame, nullptr);

    QMenu* pLanguages = nullptr;
    for (QMenu* pMenu : pFrame->menuBar()->findChildren<QMenu*>())
        for (QAction* pAction : pMenu->actions())
            if (pAction->data().toUInt() == ID_LANGUAGE_PLACEHOLDER)
                pLanguages = pMenu;
    ASSERT_NE(pLanguages, nullptr);
    for (int round = 0; round < 2; ++round) { // pruned at each opening
        emit pLanguages->aboutToShow();
        std::vector<unsigned> ids;
        for (QAction* pAction : pLanguages->actions())
            ids.push_back(pAction->data().toUInt());
        EXPECT_EQ(ids, (std::vector<unsigned>{32918, 32915}));
    }
    QAction* pEnglish = pLanguages->actions().at(1);
    QAction* pGerman = pLanguages->actions().at(0);
    EXPECT_TRUE(pEnglish->isChecked());
    EXPECT_FALSE(pGerman->isChecked());

    pFrame->ExecuteCommand(32915);
    EXPECT_TRUE(m_prompts.m_asked.empty());

    m_prompts.m_answers = {CCorePrompts::kIdNo};
    pFrame->ExecuteCommand(32918);
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{IDS_ASK_LANGUAGE_RESTART}));
    EXPECT_EQ(Settings().GetProfileInt("Options", "Language", -1), 1);
    EXPECT_FALSE(g_appState.m_bRestart);

    m_prompts.m_answers = {CCorePrompts::kIdYes};
    pFrame->ExecuteCommand(32918);
    EXPECT_EQ(Settings().GetProfileInt("Options", "Language", -1), 0);
    EXPECT_TRUE(g_appState.m_bRestart);
    ProcessEvents(); // the exit command reaches the main window
    EXPECT_TRUE(pFrame->IsDestroyed());
    App().ExitInstance();
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], (std::vector<std::string>{"/restart"}));
    EXPECT_FALSE(g_appState.m_bRestart);
}

// The recent files: newest first, eight at most, a repeated path moves up, and the list
// comes back from the settings.
TEST_F(Application, RecentFilesKeepEightNewestFirst)
{
    g_options.InitForStartup("TAVU Vadavoziduzi");
    CRecentFileList list(8);
    for (int i = 1; i <= 10; ++i)
        list.Add("/p/project" + std::to_string(i) + ".vkt");
    list.Add("/p/project5.vkt");
    list.WriteList();
    CRecentFileList again(8);
    again.ReadList();
    ASSERT_EQ(again.GetCount(), 8u);
    EXPECT_EQ(again[0], "/p/project5.vkt");
    EXPECT_EQ(again[1], "/p/project10.vkt");
    EXPECT_EQ(again[7], "/p/project3.vkt"); // 1 and 2 fell off, 5 moved up
    EXPECT_EQ(again.GetMenuText(0), "&1 project5.vkt");
    again.Add("/q/project5.vkt");
    EXPECT_EQ(again.GetMenuText(0), "&1 /q/project5.vkt"); // two of that name: full paths
}

// A help topic opens the help window at its page; a help file that is missing or is no
// help file opens nothing and says so, naming the file.
TEST_F(Application, HelpOpensTheWindowOrSaysWhyNot)
{
    PrepareQuietStartSettings();
    ASSERT_TRUE(App().InitInstance({"/language=english"}));
    ASSERT_TRUE(IsDialogHelpAvailable());
    ASSERT_FALSE(g_language.GetHelpFile().empty()) << "the build ships the program help";
    EXPECT_TRUE(ShowHelp(1072));
    ASSERT_NE(CHelpWindow::Instance(), nullptr);
    EXPECT_EQ(CHelpWindow::Instance()->File(), g_language.GetHelpFile());
    EXPECT_EQ(CHelpWindow::Instance()->PageUrl().fileName(), "interface.html");
    EXPECT_TRUE(m_prompts.m_texts.empty());
    CHelpWindow::CloseInstance();

    const fs::path damaged = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "DamagedE.hlp";
    std::ofstream(damaged) << "no help file";
    for (const std::string& file : {std::string("/nonexistent/QelhenE.hlp"), damaged.string()}) {
        m_prompts.m_texts.clear();
        EXPECT_FALSE(App().ShowHelpFile(file, "1072")) << file;
        EXPECT_EQ(CHelpWindow::Instance(), nullptr) << file;
        ASSERT_EQ(m_prompts.m_texts.size(), 1u) << file;
        EXPECT_NE(m_prompts.m_texts[0].find("help file \"" + file + "\""), std::string::npos) << m_prompts.m_texts[0];
    }
}

// A start for the project commands: an English start without dialogs, a QV90 as the
// device of new projects.
class ProjectCommands : public Application
{
protected:
    void SetUp() override
    {
        Application::SetUp();
        PrepareQuietStartSettings();
        ASSERT_TRUE(App().InitInstance({"/language=english"}));
        g_options.m_bVisibleNewInfo = false;
        g_options.m_bVisibleOpenInfo = false;
        App().m_newDevice = projecttest::Device(TYPE_QV90);
        m_dir = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "projects";
        fs::create_directories(m_dir);
    }
    CDocument* OnlyDocument()
    {
        CDocument* pDoc = nullptr;
        for (CMultiDocTemplate* pTemplate : App().GetDocTemplates())
            for (CDocument* p : pTemplate->GetDocuments())
                pDoc = p;
        return DocumentCount() == 1 ? pDoc : nullptr;
    }
    // A modified new project, made by the deferred File New.
    CDocument* ModifiedProject()
    {
        App().OnDeferredCommand(0, 0);
        ProcessEvents();
        CDocument* pDoc = OnlyDocument();
        EXPECT_NE(pDoc, nullptr);
        if (pDoc)
            pDoc->SetModifiedFlag(true);
        return pDoc;
    }
    std::string SavedProject(const std::string& name)
    {
        CProjectCore project;
        auto slot = std::make_unique<CProjectDevice>();
        EXPECT_TRUE(slot->Create(projecttest::Device(TYPE_QV90)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(project.SaveProject(path, -1));
        return path;
    }
    fs::path m_dir;
};

// File New with a modified project: the device selection comes first; a Cancel of the
// save question keeps the project and creates nothing.
TEST_F(ProjectCommands, FileNewOnAModifiedProjectCancelledKeepsIt)
{
    CDocument* pDoc = ModifiedProject();
    ASSERT_NE(pDoc, nullptr);
    {
        CModalSteps script({[](QWidget* pModal) {
            auto* pSelect = dynamic_cast<CDeviceSelectDlg*>(pModal);
            ASSERT_NE(pSelect, nullptr) << pModal->metaObject()->className();
            pSelect->accept();
        }});
        m_prompts.m_answers = {CCorePrompts::kIdCancel};
        App().GetMainFrame()->ExecuteCommand(ID_FILE_NEW);
        EXPECT_EQ(script.Handled(), 1u);
    }
    ProcessEvents();
    ASSERT_EQ(m_prompts.m_texts.size(), 1u); // the save question, 61699
    EXPECT_NE(m_prompts.m_texts[0].find(pDoc->GetTitle()), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(OnlyDocument(), pDoc);
    EXPECT_TRUE(pDoc->IsModified());
}

// File Open asks to close the open project only once a file was chosen.
TEST_F(ProjectCommands, FileOpenAsksToCloseOnlyAfterAFileWasChosen)
{
    const std::string other = SavedProject("other.vkt");
    CDocument* pDoc = ModifiedProject();
    ASSERT_NE(pDoc, nullptr);
    App().GetMainFrame()->ExecuteCommand(ID_FILE_OPEN);
    EXPECT_EQ(m_prompts.m_nFileChoices, 0); // deferred: not inside the command
    ProcessEvents();
    EXPECT_EQ(m_prompts.m_nFileChoices, 1);
    EXPECT_TRUE(m_prompts.m_texts.empty());
    EXPECT_EQ(OnlyDocument(), pDoc);

    m_prompts.m_files = {other};
    m_prompts.m_answers = {CCorePrompts::kIdNo}; // discard the changes
    App().GetMainFrame()->ExecuteCommand(ID_FILE_OPEN);
    ProcessEvents();
    EXPECT_EQ(m_prompts.m_texts.size(), 1u);
    CDocument* pOpened = OnlyDocument();
    ASSERT_NE(pOpened, nullptr);
    EXPECT_EQ(fs::path(pOpened->GetPathName()), fs::path(other));
    // The opened project heads the recent files.
    ASSERT_GE(App().GetRecentFiles().GetCount(), 1u);
    EXPECT_EQ(fs::path(App().GetRecentFiles()[0]), fs::path(other));
}

// Mended: a project file that lacks values of its device (an older file, or one cut at a
// line end, which is not refused as damaged) opened without a word, and a later save
// replaced the person's values by the defaults the missing ones took. The open now shows a
// warning box that names the file and says how many values took their defaults; a whole
// file opens without one.
TEST_F(ProjectCommands, AProjectThatLacksValuesOpensWithAWarningThatNamesTheFile)
{
    const std::string whole = SavedProject("whole.vkt");
    const std::string text = ReadText(whole);
    const size_t entries = text.find("[\\SingleEngineering\\Entries]\r\n");
    ASSERT_NE(entries, std::string::npos);
    const size_t first = text.find('\n', entries) + 1;
    size_t fourth = first;
    for (int i = 0; i < 3; ++i)
        fourth = text.find('\n', fourth) + 1;
    const std::string older = (m_dir / "older.vkt").string();
    std::ofstream(older, std::ios::binary) << text.substr(0, first) + text.substr(fourth);

    CGuiPrompts gui;
    SetCorePrompts(&gui);
    std::vector<std::string> shown;
    std::vector<QMessageBox::Icon> icons;
    testutil::AnswerModal<QMessageBox> answer(
        [&](QMessageBox& box) {
            shown.push_back(box.text().toStdString());
            icons.push_back(box.icon());
            box.button(QMessageBox::Ok)->click();
        },
        testutil::EAnswer::Each);
    ASSERT_NE(App().OpenDocumentFile(whole.c_str()), nullptr);
    ProcessEvents();
    EXPECT_TRUE(shown.empty()) << "a whole file opens without a box";
    CDocument* pDoc = App().OpenDocumentFile(older.c_str());
    ProcessEvents();
    SetCorePrompts(&m_prompts);
    ASSERT_NE(pDoc, nullptr) << "the file opens";
    EXPECT_EQ(fs::path(pDoc->GetPathName()), fs::path(older));
    CLocString incomplete, defaulted;
    incomplete.FormatRes(63529, older);
    defaulted.FormatRes(63474, 3);
    ASSERT_FALSE(incomplete.empty());
    ASSERT_FALSE(defaulted.empty());
    EXPECT_EQ(shown, std::vector<std::string>{std::string(incomplete) + "\n" + std::string(defaulted)});
    EXPECT_EQ(icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
}

// A stored PLC file opened as a project becomes a modified new project beside the last
// one; its first save does not silently replace a file of that name there.
TEST_F(ProjectCommands, StoredPlcFileOpensAsANewProjectAndAsksBeforeReplacing)
{
    const std::string stored = SavedProject("x.vkd");
    const fs::path lastDir = m_dir / "last";
    fs::create_directories(lastDir);
    g_options.m_strLastFile = (lastDir / "previous.vkt").string();
    CDocument* pDoc = App().OpenDocumentFile(stored.c_str());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(fs::path(pDoc->GetPathName()), lastDir / "x.VKT");
    EXPECT_EQ(pDoc->GetTitle(), "x");
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(fs::path(g_options.m_strLastFile), lastDir / "x.VKT");

    std::ofstream(lastDir / "x.VKT", std::ios::binary) << "someone else's project";
    EXPECT_FALSE(pDoc->DoFileSave()); // the file choice comes up and is cancelled here
    ASSERT_EQ(m_prompts.m_proposed.size(), 1u);
    EXPECT_EQ(fs::path(m_prompts.m_proposed[0]), lastDir / "x.VKT");
    EXPECT_EQ(ReadText(lastDir / "x.VKT"), "someone else's project");

    fs::remove(lastDir / "x.VKT");
    EXPECT_TRUE(pDoc->DoFileSave()); // nothing to replace: saved where proposed
    EXPECT_EQ(m_prompts.m_proposed.size(), 1u);
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_NE(ReadText(lastDir / "x.VKT").find("[VyArcHdr]"), std::string::npos);
    // Saved documents join the recent files.
    EXPECT_EQ(fs::path(App().GetRecentFiles()[0]), lastDir / "x.VKT");
}

// The tips: line by line, the first again after the last, the position behind it.
TEST_F(Application, TipsComeRoundAgainAfterTheLast)
{
    g_options.InitForStartup("TAVU Vadavoziduzi");
    const fs::path file = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "tips.txt";
    std::ofstream(file, std::ios::binary) << "first tip\r\nsecond tip\nthird tip";
    Settings().DeleteProfileValue("Tip", "FilePos");
    std::vector<std::string> tips;
    std::string tip;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(CTipDlg::ReadNextTip(file, tip));
        tips.push_back(tip);
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"first tip", "second tip", "third tip", "first tip"}));
    EXPECT_EQ(Settings().GetProfileInt("Tip", "FilePos", -1), 11);
    const int nPos = Settings().GetProfileInt("Tip", "FilePos", -1);
    EXPECT_FALSE(CTipDlg::ReadNextTip(file.string() + ".missing", tip));
    EXPECT_EQ(Settings().GetProfileInt("Tip", "FilePos", -1), nPos);
}

// The tips come in the interface's language, each file with a position of its own: an
// English start reads the English file and leaves the German one where it was.
TEST_F(Application, TipsFollowTheInterfaceLanguage)
{
    EXPECT_EQ(CTipDlg::TipFile('G').filename(), "tipg.txt");
    EXPECT_EQ(CTipDlg::TipFile('E').filename(), "tipe.txt");
    EXPECT_NE(ReadText(CTipDlg::TipFile('E')), ReadText(CTipDlg::TipFile('G')));
    Settings().DeleteProfileValue("Tip", "FilePos");
    Settings().DeleteProfileValue("Tip", "FilePosE");
    std::string german, english;
    ASSERT_TRUE(CTipDlg::ReadNextTip(CTipDlg::TipFile('G'), german));
    const int nGerman = Settings().GetProfileInt("Tip", "FilePos", -1);
    ASSERT_TRUE(CTipDlg::ReadNextTip(CTipDlg::TipFile('E'), english));
    ASSERT_TRUE(CTipDlg::ReadNextTip(CTipDlg::TipFile('E'), english));
    EXPECT_EQ(Settings().GetProfileInt("Tip", "FilePos", -1), nGerman);
    const std::string englishText = ReadText(CTipDlg::TipFile('E'));
    EXPECT_EQ(englishText.substr(englishText.find('\n') + 1, english.size()), english) << "the second English tip";
    ASSERT_TRUE(CTipDlg::ReadNextTip(CTipDlg::TipFile('G'), german));
    const std::string germanText = ReadText(CTipDlg::TipFile('G'));
    EXPECT_EQ(germanText.substr(static_cast<size_t>(nGerman), german.size()), german) << "the second German tip";
}

// The tip command shows one tip window, with a tip of the shipped file; closing it with
// the box cleared stores that tips are not wanted at start.
TEST_F(ProjectCommands, TipOfTheDayIsOneWindow)
{
    Settings().DeleteProfileValue("Tip", "FilePos");
    App().GetMainFrame()->ExecuteCommand(ID_TIP_OF_THE_DAY);
    App().GetMainFrame()->ExecuteCommand(ID_TIP_OF_THE_DAY);
    std::vector<CTipDlg*> tips;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pTip = dynamic_cast<CTipDlg*>(pWidget); pTip && pTip->isVisible())
            tips.push_back(pTip);
    ASSERT_EQ(tips.size(), 1u);
    const std::string first = ReadText(CTipDlg::TipFile(OwnStringLanguage())).substr(0, 20);
    EXPECT_TRUE(tips[0]->GetItem<QLabel>(IDC_TIP_TEXT)->text().toStdString().starts_with(first));
    tips[0]->GetItem<QCheckBox>(IDC_TIP_SHOW_AT_START)->setChecked(false);
    tips[0]->reject();
    ProcessEvents();
    EXPECT_EQ(Settings().GetProfileInt("Tip", "StartUp", -1), 1);
}

// Mended: "Show tips at start-up" was ticked, yet no tip came at start. A plain start
// shows the tip of the day while the box is ticked (the setting "Tip"/"StartUp" 0, as it
// is before the box was ever cleared), over the main window and wholly inside the screen;
// with the box cleared none comes.
TEST_F(Application, ATickedTipBoxShowsATipAtAPlainStart)
{
    const auto shownTips = [] {
        std::vector<CTipDlg*> tips;
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (auto* pTip = dynamic_cast<CTipDlg*>(pWidget); pTip && pTip->isVisible())
                tips.push_back(pTip);
        return tips;
    };
    struct SCase
    {
        const char* pszName;
        int nStartUp; // -1: never written
        size_t nTips;
    } const cases[] = {
        {"never cleared", -1, 1},
        {"ticked", 0, 1},
        {"cleared", 1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pApp.reset();
        ProcessEvents();
        g_options = COptions();
        g_appState = CAppState();
        PrepareQuietStartSettings();
        if (c.nStartUp < 0)
            Settings().DeleteProfileValue("Tip", "StartUp");
        else
            Settings().WriteProfileInt("Tip", "StartUp", c.nStartUp);
        ASSERT_TRUE(App().InitInstance({"/language=english"}));
        ProcessEvents();
        const std::vector<CTipDlg*> tips = shownTips();
        ASSERT_EQ(tips.size(), c.nTips);
        if (tips.empty())
            continue;
        EXPECT_TRUE(tips[0]->GetItem<QCheckBox>(IDC_TIP_SHOW_AT_START)->isChecked());
        EXPECT_FALSE(tips[0]->GetItem<QLabel>(IDC_TIP_TEXT)->text().isEmpty());
        const QRect area = tips[0]->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(tips[0]->frameGeometry())) << tips[0]->frameGeometry().x() << ","
                                                               << tips[0]->frameGeometry().y();
        tips[0]->reject();
        ProcessEvents();
    }
}

// Mended: the help and readme windows opened partly below the screen. The help window,
// and every window a command of the main menus opens (dialogs and message boxes, each
// answered with Cancel or closed), without a project and with one, open wholly inside the
// available part of the screen, frame included, on this small screen too.
TEST_F(ProjectCommands, WindowsOfTheMenuCommandsOpenWhollyInsideTheScreen)
{
    CMainFrame* pFrame = App().GetMainFrame();
    ASSERT_NE(pFrame, nullptr);
    pFrame->resize(pFrame->screen()->availableGeometry().size() * 3 / 4);
    ProcessEvents();
    std::vector<std::string> outside;
    int nSeen = 0;
    const auto check = [&](QWidget* pWindow, const std::string& what) {
        ++nSeen;
        const QRect area = pWindow->screen()->availableGeometry();
        const QRect frame = pWindow->frameGeometry();
        if (!area.contains(frame))
            outside.push_back(what + " " + pWindow->metaObject()->className() + " \"" +
                              pWindow->windowTitle().toStdString() + "\" at " + std::to_string(frame.x()) + "," +
                              std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                              std::to_string(frame.height()));
    };
    std::string current;
    testutil::AnswerModal<QWidget> answer(
        [&](QWidget& modal) {
            check(&modal, current);
            if (auto* pDialog = qobject_cast<QDialog*>(&modal))
                pDialog->reject();
            else
                modal.close();
        },
        testutil::EAnswer::Each);

    // The help window (900 by 600 where the screen has room).
    current = "help";
    ASSERT_TRUE(ShowHelp(1072));
    ASSERT_NE(CHelpWindow::Instance(), nullptr);
    check(CHelpWindow::Instance(), current);
    CHelpWindow::CloseInstance();

    const std::set<unsigned> skipped = {
        ID_APP_EXIT, ID_FILE_CLOSE,
        ID_APP_README, // another program's window (its own test places it)
        57612,         // Send: the mail program
    };
    const auto runMenus = [&](const char* pszWhen) {
        std::vector<QAction*> commands;
        std::function<void(QMenu*)> collect = [&](QMenu* pMenu) {
            emit pMenu->aboutToShow(); // the entries' states, as opening the menu sets them
            for (QAction* pAction : pMenu->actions()) {
                if (pAction->menu())
                    collect(pAction->menu());
                else if (!pAction->isSeparator() && pAction->data().isValid())
                    commands.push_back(pAction);
            }
        };
        for (QAction* pTop : pFrame->menuBar()->actions())
            if (pTop->menu())
                collect(pTop->menu());
        for (QAction* pAction : commands) {
            const unsigned nId = pAction->data().toUInt();
            if (!pAction->isEnabled() || skipped.count(nId) || (nId >= 57616 && nId <= 57631) ||
                CLanguage::IndexForCommand(nId) >= 0)
                continue;
            current = std::string(pszWhen) + " " + std::to_string(nId) + " " + pAction->text().toStdString();
            const QWidgetList before = QApplication::topLevelWidgets();
            pFrame->ExecuteCommand(nId);
            ProcessEvents();
            // A window the command left open (the help, the tip): checked and closed.
            for (QWidget* pWidget : QApplication::topLevelWidgets())
                if (pWidget->isVisible() && pWidget != pFrame && !before.contains(pWidget) &&
                    !qobject_cast<QMenu*>(pWidget)) {
                    check(pWidget, current);
                    pWidget->close();
                }
            CHelpWindow::CloseInstance();
            ProcessEvents();
        }
    };
    runMenus("without a project:");
    ASSERT_EQ(DocumentCount(), 0u);
    App().m_newDevice = projecttest::Device(TYPE_QV90);
    CDocument* pDoc = ModifiedProject();
    ASSERT_NE(pDoc, nullptr) << DocumentCount();
    runMenus("with a project:");
    EXPECT_GT(nSeen, 10);
    EXPECT_TRUE(outside.empty()) << [&] {
        std::string all;
        for (const std::string& line : outside)
            all += line + "\n";
        return all;
    }();
    if (CDocument* pOpen = OnlyDocument()) {
        pOpen->SetModifiedFlag(false);
        pOpen->OnCloseDocument();
    }
    ProcessEvents();
}

// Importing template files: a type-16 PLC file is no type-40 template (62501 with the
// type's text, nothing copied); a type-40 one is copied, and a second import asks 62208
// before replacing it.
TEST_F(ProjectCommands, TemplateImportChecksTheTypeAndAsksBeforeReplacing)
{
    CDeviceType::SetSupportVersionLookup(
        [](int type, int version) { return type == TYPE_QV98 || type == TYPE_QV108 ? (version ? version : 1) : 0; });
    const auto writePlc = [this](const char* name, int type) {
        CVyArchive arc;
        ASSERT_TRUE(arc.OpenSection("\\Devices\\Device0"));
        ASSERT_TRUE(arc.PutString("DeviceCode", "X"));
        ASSERT_TRUE(arc.PutLong("DeviceType", type));
        ASSERT_TRUE(arc.Write((m_dir / name).string().c_str()));
    };
    writePlc("line 16.vkd", TYPE_QV98);
    writePlc("line 40.vkd", TYPE_QV108);
    g_options.m_strTemplateDir = (m_dir / "templates").string() + "/";
    fs::remove_all(g_options.m_strTemplateDir);

    m_prompts.m_files = {(m_dir / "line 16.vkd").string()};
    App().GetMainFrame()->ExecuteCommand(ID_IMPORT_TEMPLATE_40);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("QV108"), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_FALSE(fs::exists(fs::path(g_options.m_strTemplateDir) / "line 16.vkd"));

    m_prompts.m_texts.clear();
    m_prompts.m_files = {(m_dir / "line 40.vkd").string()};
    App().GetMainFrame()->ExecuteCommand(ID_IMPORT_TEMPLATE_40);
    EXPECT_TRUE(m_prompts.m_texts.empty());
    EXPECT_TRUE(m_prompts.m_asked.empty());
    const fs::path copied = fs::path(g_options.m_strTemplateDir) / "line 40.vkd";
    ASSERT_TRUE(fs::exists(copied));
    EXPECT_EQ(ReadText(copied), ReadText(m_dir / "line 40.vkd"));

    // The chooser lists it for type 40, and nothing for type 16.
    {
        CTemplateSelectDlg chooser(40);
        ASSERT_TRUE(chooser.Create());
        EXPECT_EQ(chooser.GetItem<QComboBox>(IDC_TEMPLATE_COMBO)->count(), 1);
        EXPECT_EQ(chooser.GetItem<QComboBox>(IDC_TEMPLATE_COMBO)->itemText(0), QStringLiteral("line 40"));
    }
    {
        CTemplateSelectDlg chooser(16);
        chooser.Create();
        EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{IDS_NO_TEMPLATE}));
        m_prompts.m_asked.clear();
    }

    std::ofstream(copied, std::ios::binary | std::ios::app) << "; changed";
    m_prompts.m_files = {(m_dir / "line 40.vkd").string()};
    m_prompts.m_answers = {CCorePrompts::kIdNo};
    App().GetMainFrame()->ExecuteCommand(ID_IMPORT_TEMPLATE_40);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("\"line 40\""), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_NE(ReadText(copied), ReadText(m_dir / "line 40.vkd")); // No: left as it was
    m_prompts.m_files = {(m_dir / "line 40.vkd").string()};
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    App().GetMainFrame()->ExecuteCommand(ID_IMPORT_TEMPLATE_40);
    EXPECT_EQ(ReadText(copied), ReadText(m_dir / "line 40.vkd"));
    CDeviceType::SetSupportVersionLookup(nullptr);
}

// Qt's own dialogs and buttons speak the interface language: a German start gives Qt's
// German texts (a button box, the message box's buttons, the file dialog's caption and
// buttons), an English start Qt's own English ones.
TEST_F(Application, QtsOwnDialogsSpeakTheInterfaceLanguage)
{
    struct SRow
    {
        const char* start;
        QString cancel, yes, no, save, saveCaption;
    };
    const SRow rows[] = {
        {"/language=german", "Abbrechen", "&Ja", "&Nein", "S&peichern", "Speichern unter"},
        {"/language=english", "Cancel", "&Yes", "&No", "&Save", "Save As"},
    };
    for (const SRow& row : rows) {
        m_pApp.reset();
        PrepareQuietStartSettings();
        ASSERT_TRUE(App().InitInstance({row.start})) << row.start;
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), row.cancel) << row.start;
        QMessageBox message(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(message.button(QMessageBox::Yes)->text(), row.yes) << row.start;
        EXPECT_EQ(message.button(QMessageBox::No)->text(), row.no) << row.start;
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        EXPECT_EQ(files.windowTitle(), row.saveCaption) << row.start;
        auto* pButtons = files.findChild<QDialogButtonBox*>();
        ASSERT_NE(pButtons, nullptr);
        EXPECT_EQ(pButtons->button(QDialogButtonBox::Save)->text(), row.save) << row.start;
        EXPECT_EQ(pButtons->button(QDialogButtonBox::Cancel)->text(), row.cancel) << row.start;
    }
}

// Help > Readme starts the viewer of the language from the program folder: "Liesmich"
// for German, "Readme" for any other language; the one started is the installed viewer
// of that language.
TEST_F(Application, ReadmeStartsTheViewerOfTheLanguage)
{
    struct Row
    {
        const char* start;
        const char* viewer;
    };
    for (const Row& row : {Row{"/language=german", "Liesmich"}, Row{"/language=english", "Readme"}}) {
        m_pApp.reset();
        PrepareQuietStartSettings();
        ASSERT_TRUE(App().InitInstance({row.start})) << row.start;
        std::vector<std::string> started;
        App().m_startProgram = [&](const std::string& program) {
            started.push_back(program);
            return true;
        };
        App().GetMainFrame()->ExecuteCommand(ID_APP_README);
        const fs::path expected = platform::ProgramDir() / row.viewer;
        ASSERT_EQ(started, std::vector<std::string>{expected.string()}) << row.start;
        EXPECT_TRUE(m_prompts.m_texts.empty()) << m_prompts.m_texts[0];

        // It is the viewer of that language: it prints the notes beside it.
        const std::string command = "'" + expected.string() + "' --text";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string text;
        char line[1024];
        while (fgets(line, sizeof line, pipe))
            text += line;
        EXPECT_EQ(pclose(pipe), 0) << text;
        EXPECT_NE(text.find(std::string(row.viewer) == "Readme" ? "Release notes" : "Versionshinweise"),
                  std::string::npos)
            << text;
    }
}

// Without the viewer in the program folder, a message names the file looked for.
TEST_F(ProjectCommands, ReadmeWithoutItsProgramSaysSo)
{
    std::vector<std::string> started;
    App().m_startProgram = [&](const std::string& program) {
        started.push_back(program);
        return true;
    };
    const fs::path empty = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "empty program folder";
    fs::create_directories(empty);
    {
        CScopedEnv dir("VASKORA_PROGRAM_DIR", empty.c_str());
        App().GetMainFrame()->ExecuteCommand(ID_APP_README);
    }
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find((empty / "Readme").string()), std::string::npos) << m_prompts.m_texts[0];
}

// Closing the last window of a project asks 62202 first; a cancelled close of the main
// window leaves the closing flag clear.
TEST_F(ProjectCommands, CloseQuestionsAndACancelledProgramClose)
{
    g_options.m_bVisibleNewInfo = true; // a window the user sees and closes
    CDocument* pDoc = ModifiedProject();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(App().GetMainFrame()->MDIGetActive(), nullptr);
    m_prompts.m_answers = {CCorePrompts::kIdNo};
    EXPECT_EQ(App().GetMainFrame()->SendMessage(platform::WM_QUERY_CLOSE_PROJECT), -1);
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{IDS_CLOSE_PROJECT}));
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    EXPECT_EQ(App().GetMainFrame()->SendMessage(platform::WM_QUERY_CLOSE_PROJECT), 0);

    m_prompts.m_answers = {CCorePrompts::kIdCancel}; // the save question of the close
    App().GetMainFrame()->close();
    EXPECT_FALSE(App().GetMainFrame()->IsDestroyed());
    EXPECT_FALSE(g_appState.m_bClosing);
    EXPECT_EQ(OnlyDocument(), pDoc);
}

// The splash layouts: the Tavu edition writes its version line navy on grey at (12, 84);
// the standard edition appends the registered sign to the title before it is written.
TEST(Splash, EditionLayoutsAndTheTavuSplashRenderedOffscreen)
{
    COptions tavu;
    tavu.SetEdition("TAVU Vadavoziduzi");
    tavu.m_strAppTitle = "TAVU Vadavoziduzi";
    CLogoLayout layout = CLogoLayout::ForEdition(tavu, "2.0 SR1");
    ASSERT_EQ(layout.Items().size(), 3u);
    const CLogoText& line = layout.Items()[1];
    EXPECT_EQ(line.m_strText, "Version 2.0 SR1");
    EXPECT_EQ(std::make_pair(line.m_nX, line.m_nY), std::make_pair(12, 84));
    EXPECT_EQ(line.m_crText, LogoRgb(0, 0, 128));
    EXPECT_EQ(line.m_crShadow, LogoRgb(128, 128, 128));
    EXPECT_EQ(line.m_nSize, 16);
    EXPECT_EQ(line.m_nWeight, 700);
    EXPECT_EQ(layout.Items()[0].m_nPauseMs + layout.Items()[2].m_nPauseMs, 4000);
    EXPECT_EQ(tavu.m_strAppTitle, "TAVU Vadavoziduzi");

    COptions standard;
    standard.SetEdition("Vaskora");
    standard.m_strAppTitle = "Vaskora";
    const CLogoLayout standardLayout = CLogoLayout::ForEdition(standard, "2.0 SR1");
    EXPECT_EQ(standard.m_strAppTitle, "Vaskora \xC2\xAE");
    ASSERT_EQ(standardLayout.Items().size(), 6u);
    EXPECT_EQ(standardLayout.Items()[1].m_strText, "Vaskora \xC2\xAE");
    COptions pardell;
    pardell.SetEdition("Vaskora Pardell");
    pardell.m_strAppTitle = "Vaskora Pardell";
    const CLogoLayout pardellLayout = CLogoLayout::ForEdition(pardell, "2.0 SR1");
    ASSERT_GE(pardellLayout.Items().size(), 2u);
    EXPECT_EQ(pardellLayout.Items()[0].m_strText, "Vaskora");
    EXPECT_EQ(pardellLayout.Items()[1].m_strText, "Pardell");

    // "Arial" is drawn with Liberation Sans.
    QFont font;
    CreateAppFont(font, "Arial", 21, true, false);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(font).pixelSize(), 21);
    EXPECT_TRUE(QFontInfo(font).bold());

    // Shown offscreen with short pauses, on the program's own start picture.
    SetProgramModule(&GetOwnBitmaps());
    for (CLogoText& item : layout.Items())
        item.m_nPauseMs = item.m_nPauseMs ? 5 : 0;
    CLogoWindow window(layout.Items(), CLogoLayout::kPictureId, "TAVU Vadavoziduzi");
    ASSERT_FALSE(CLogoWindow::LoadPicture(CLogoLayout::kPictureId).isNull());
    window.Run();
    const QImage canvas = window.Canvas();
    EXPECT_TRUE(dialogtest::SaveScreenshot(window, "splash_tavu"));
    int nText = 0, nShadowed = 0;
    for (int y = 84; y < 84 + 30 && y + 1 < canvas.height(); ++y)
        for (int x = 12; x < 220 && x + 1 < canvas.width(); ++x) {
            if (canvas.pixelColor(x, y) != QColor(0, 0, 128))
                continue;
            ++nText;
            const QColor below = canvas.pixelColor(x + 1, y + 1);
            if (below == QColor(128, 128, 128))
                ++nShadowed;
        }
    EXPECT_GT(nText, 100) << "the version line is written navy from (12, 84)";
    EXPECT_GT(nShadowed, 10) << "with a grey shadow one pixel right and down";
    // Nothing above the line's cell: the text starts at (12, 84), not above it.
    for (int x = 12; x < 220; ++x)
        EXPECT_NE(canvas.pixelColor(x, 82), QColor(0, 0, 128)) << x;
}

// The About line: "Version 2.0 SR1" from the program file's version; a ".dat" beside it
// with a service release makes it "Version 2.0 SP2".
TEST(About, VersionLineTakesTheServiceReleaseOfTheDatFile)
{
    const fs::path dir = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "about";
    fs::create_directories(dir);
    const fs::path program = dir / "Orvandel";
    {
        std::ofstream out(program, std::ios::binary);
        out << "program bytes" << VersionMarkerMagic();
        for (const uint16_t part : {2, 0, 100, 1})
            out.put(static_cast<char>(part & 0xFF)).put(static_cast<char>(part >> 8));
        out << "more bytes";
    }
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    ASSERT_TRUE(GetResourceModule());
    COptions tavu;
    tavu.SetEdition("TAVU Vadavoziduzi");
    for (const bool bDat : {false, true}) {
        if (bDat)
            std::ofstream(dir / "Orvandel.dat") << "[Version]\nServiceRelease=SP2\n";
        CAboutDlg about(tavu);
        about.m_strVersionFile = program.string();
        ASSERT_TRUE(about.Create());
        EXPECT_EQ(about.GetItem<QLabel>(IDC_ABOUT_VERSION)->text().toStdString(),
                  bDat ? "Version 2.0 SP2" : "Version 2.0 SR1");
        EXPECT_EQ(about.GetTemplateId(), 216u);
    }
}

// The start dialogs have their texts in both languages; the welcome dialog hides the
// wizard choice in the editions without the wizard and offers the new type-40 project
// only with template 310; its caption greets with the title.
TEST(StartDialogs, TextsWizardChoiceAndTheTypeFortyChoice)
{
    SetResourceModule(dialogtest::LoadLanguage('E'));
    g_options = COptions();
    g_options.SetEdition("TAVU Vadavoziduzi");
    g_options.m_strAppTitle = "TAVU Vadavoziduzi";
    {
        CWelcomeDlg welcome(IDD_WELCOME);
        welcome.m_nChoice = 2;
        ASSERT_TRUE(welcome.Create());
        dialogtest::ExpectTextsInEveryLanguage(welcome);
        welcome.Create();
        EXPECT_TRUE(welcome.GetDlgItem(IDC_WELCOME_WIZARD)->isHidden());
        EXPECT_TRUE(welcome.GetDlgItem(IDC_WELCOME_WIZARD_TEXT)->isHidden());
        EXPECT_EQ(welcome.GetDlgItem(IDC_WELCOME_NEW_40), nullptr);
        EXPECT_TRUE(dialogtest::SaveScreenshot(welcome, "welcome_tavu_E"));
    }
    g_options = COptions();
    g_options.SetEdition("Vaskora");
    g_options.m_strAppTitle = "Vaskora";
    {
        CWelcomeDlg welcome(IDD_WELCOME_40);
        welcome.m_bLastFile = true;
        welcome.m_nChoice = 4;
        ASSERT_TRUE(welcome.Create());
        dialogtest::ExpectTextsInEveryLanguage(welcome);
        welcome.Create();
        EXPECT_FALSE(welcome.GetDlgItem(IDC_WELCOME_WIZARD)->isHidden());
        ASSERT_NE(welcome.GetItem<QRadioButton>(IDC_WELCOME_NEW_40), nullptr);
        EXPECT_TRUE(welcome.GetItem<QRadioButton>(IDC_WELCOME_NEW_40)->isChecked());
        EXPECT_TRUE(welcome.GetDlgItem(IDC_WELCOME_LAST)->isEnabled());
        EXPECT_TRUE(welcome.windowTitle().endsWith(QStringLiteral(" Vaskora"))) << welcome.windowTitle().toStdString();
        welcome.GetItem<QRadioButton>(IDC_WELCOME_LAST)->setChecked(true);
        welcome.accept();
        EXPECT_EQ(welcome.m_nChoice, 1);
    }
    {
        CBrandDlg brand;
        ASSERT_TRUE(brand.Create());
        dialogtest::ExpectTextsInEveryLanguage(brand);
        EXPECT_TRUE(brand.GetItem<QCheckBox>(IDC_BRAND_JVK)->isChecked()); // the defaults
        EXPECT_FALSE(brand.GetItem<QCheckBox>(IDC_BRAND_VUDA)->isChecked());
        EXPECT_FALSE(brand.GetItem<QCheckBox>(IDC_BRAND_TAVU)->isChecked());
        brand.GetItem<QCheckBox>(IDC_BRAND_TAVU)->setChecked(true);
        EXPECT_TRUE(dialogtest::SaveScreenshot(brand, "brand_E"));
        brand.accept();
        EXPECT_TRUE(brand.m_bTavu);
        EXPECT_TRUE(brand.m_bJvk);
    }
    {
        auto* pTip = new CTipDlg; // deletes itself when closed
        ASSERT_TRUE(pTip->Create());
        EXPECT_TRUE(dialogtest::SaveScreenshot(*pTip, "tip_E")); // with a tip of the file
        dialogtest::ExpectTextsInEveryLanguage(*pTip);
        pTip->reject();
        ProcessEvents();
    }
    {
        CTemplateSelectDlg chooser(40);
        dialogtest::ExpectTextsInEveryLanguage(chooser);
    }
    g_options = COptions();
}

// The journey of a first start in the Tavu edition, with a screenshot of each step: the
// brand dialog, the welcome dialog (a new project), the device selection, the new
// project with its windows, saved; then closed and opened again from the recent files.
TEST_F(Application, JourneyFromTheFirstStartToAReopenedProject)
{
    g_options.InitForStartup("TAVU Vadavoziduzi");
    Settings().DeleteProfileValue("Startup", "WelcomeSelect");
    Settings().WriteProfileInt("Options", "Startup", 0);
    Settings().WriteProfileString("Options", "LastFile", "");
    Settings().DeleteProfileValue("Recent File List", "File1");
    const auto shot = [](QWidget* pWidget, const char* name) {
        pWidget->adjustSize();
        EXPECT_TRUE(dialogtest::SaveScreenshot(*pWidget, QString::fromLatin1(name))) << name;
    };
    int nType = -1;
    {
        CModalSteps script({
            [&](QWidget* pModal) {
                shot(pModal, "journey_1_brand");
                static_cast<CDialog*>(pModal)->accept();
            },
            [&](QWidget* pModal) {
                auto* pWelcome = dynamic_cast<CWelcomeDlg*>(pModal);
                ASSERT_NE(pWelcome, nullptr);
                pWelcome->GetItem<QRadioButton>(IDC_WELCOME_NEW)->setChecked(true);
                shot(pModal, "journey_2_welcome");
                pWelcome->accept();
            },
            [&](QWidget* pModal) {
                auto* pSelect = dynamic_cast<CDeviceSelectDlg*>(pModal);
                ASSERT_NE(pSelect, nullptr);
                QApplication::processEvents();
                EXPECT_TRUE(dialogtest::SaveScreenshot(*pSelect, "journey_3_device_selection"));
                pSelect->accept();
                nType = pSelect->m_device.m_nType;
            },
        });
        ASSERT_TRUE(App().InitInstance({"/language=english"}));
        EXPECT_EQ(script.Handled(), 3u);
    }
    ProcessEvents(); // the deferred File New
    ASSERT_EQ(DocumentCount(), 1u);
    CMainFrame* pFrame = App().GetMainFrame();
    pFrame->resize(1024, 768);
    ProcessEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(*pFrame, "journey_4_new_project"));
    CDocument* pDoc = App().GetDocTemplates().front()->GetDocuments().front();
    const fs::path file = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "journey" / "line 3.vkt";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(pDoc->DoSave(file.string().c_str()));
    EXPECT_TRUE(fs::exists(file));

    App().CloseAllDocuments();
    ProcessEvents();
    ASSERT_EQ(DocumentCount(), 0u);
    // The File menu lists the project under its name; choosing it opens it again.
    QMenu* pFileMenu = nullptr;
    for (QAction* pTop : pFrame->menuBar()->actions())
        if (pTop->menu() && !pTop->menu()->actions().isEmpty() &&
            pTop->menu()->actions().front()->data().toUInt() == ID_FILE_NEW)
            pFileMenu = pTop->menu();
    ASSERT_NE(pFileMenu, nullptr);
    emit pFileMenu->aboutToShow();
    QAction* pRecent = nullptr;
    for (QAction* pAction : pFileMenu->actions())
        if (pAction->data().toUInt() == ID_FILE_MRU_FIRST)
            pRecent = pAction;
    ASSERT_NE(pRecent, nullptr);
    EXPECT_EQ(pRecent->text(), QStringLiteral("&1 line 3.vkt"));
    EXPECT_TRUE(pRecent->isEnabled());
    shot(pFileMenu, "journey_5_recent_files");
    pRecent->trigger();
    ProcessEvents();
    ASSERT_EQ(DocumentCount(), 1u);
    CDocument* pReopened = App().GetDocTemplates().front()->GetDocuments().front();
    EXPECT_EQ(fs::path(pReopened->GetPathName()), file);
    EXPECT_EQ(pReopened->GetTitle(), "line 3.vkt");
    EXPECT_EQ(GetActiveDoc(), pReopened);
    ProcessEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(*pFrame, "journey_6_reopened"));
    auto* pProject = dynamic_cast<CVaskoraDoc*>(pReopened);
    ASSERT_NE(pProject, nullptr);
    ASSERT_GT(pProject->GetDeviceCount(), 0);
    EXPECT_EQ(pProject->GetDevice(0)->m_devType.m_nType, nType); // the chosen device
}

// Mended: the close before a new project asked only the active window's document; a
// modified project behind another document now gets its save question too.
TEST_F(ProjectCommands, EveryModifiedDocumentIsAskedBeforeTheProjectCloses)
{
    CDocument* pProject = ModifiedProject();
    ASSERT_NE(pProject, nullptr);
    auto* pSideTemplate = new CMultiDocTemplate(349, RUNTIME_CLASS(CSideDoc), nullptr, nullptr);
    App().AddDocTemplate(pSideTemplate);
    ASSERT_NE(pSideTemplate->CreateNewDocument(), nullptr); // unmodified, in front
    ASSERT_EQ(DocumentCount(), 2u);

    m_prompts.m_answers = {CCorePrompts::kIdCancel};
    EXPECT_FALSE(App().CanCloseProject());
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find(pProject->GetTitle()), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(DocumentCount(), 2u);

    m_prompts.m_answers = {CCorePrompts::kIdNo};
    EXPECT_TRUE(App().CanCloseProject());
    ProcessEvents();
    EXPECT_EQ(DocumentCount(), 0u);
}

// The private File New of the main window creates a project without the device
// selection; the start action 2 opens the last project at the next start.
TEST_F(ProjectCommands, DirectFileNewAndTheLastProjectAtTheNextStart)
{
    EXPECT_EQ(App().GetMainFrame()->SendMessage(WM_FILE_NEW_DIRECT), 0);
    ProcessEvents();
    CDocument* pDoc = OnlyDocument();
    ASSERT_NE(pDoc, nullptr);
    const fs::path file = m_dir / "last one.vkt";
    ASSERT_TRUE(pDoc->DoSave(file.string().c_str()));
    EXPECT_EQ(fs::path(g_options.m_strLastFile), file);
    g_options.Save();

    m_pApp.reset();
    g_options = COptions();
    ASSERT_TRUE(App().InitInstance({"/language=english"})); // "Options"/"Startup" is 2
    ProcessEvents();
    CDocument* pLast = OnlyDocument();
    ASSERT_NE(pLast, nullptr);
    EXPECT_EQ(fs::path(pLast->GetPathName()), file);
}

} // namespace

// Command 33039: off in this build's edition, on in the standard one. The open project is
// asked to close first; Cancel in the wizard leaves it; Finish opens a new project whose
// set holds the wizard's values on its device-library server, and is modified.
TEST_F(ProjectCommands, WizardCommandOpensANewProjectHoldingTheWizardsValues)
{
    CMainFrame* pFrame = App().GetMainFrame();
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(ID_WIZARD_PROJECT), nullptr);
    EXPECT_FALSE(pFrame->GetCommandAction(ID_WIZARD_PROJECT)->isEnabled());
    EXPECT_FALSE(WizardProjectEnabled(g_options));
    g_options.m_bStandardEdition = true;
    pFrame->UpdateCmdUI();
    EXPECT_TRUE(pFrame->GetCommandAction(ID_WIZARD_PROJECT)->isEnabled());

    App().m_runWizard = [](QWidget* pParent) { return CWizard::RunForNewProject(pParent); };
    CDocument* pOld = ModifiedProject();
    ASSERT_NE(pOld, nullptr);
    // The old project is told by its title: once it is closed, a new document may be made
    // at the address it had.
    const std::string oldTitle = "The project before the wizard";
    pOld->SetTitle(oldTitle);
    {
        CModalSteps script({[](QWidget* pModal) {
            auto* pWizard = dynamic_cast<CWizard*>(pModal);
            ASSERT_NE(pWizard, nullptr) << pModal->metaObject()->className();
            pWizard->PressCancel();
        }});
        m_prompts.m_answers = {CCorePrompts::kIdNo};
        pFrame->ExecuteCommand(ID_WIZARD_PROJECT);
        EXPECT_EQ(script.Handled(), 1u);
    }
    ProcessEvents();
    EXPECT_EQ(OnlyDocument(), pOld);
    EXPECT_TRUE(App().GetPendingCommands().empty());

    {
        CModalSteps script({[](QWidget* pModal) {
            auto* w = dynamic_cast<CWizard*>(pModal);
            ASSERT_NE(w, nullptr) << pModal->metaObject()->className();
            ASSERT_GE(w->m_device.GetList()->SelectByData(TYPE_QV90, false), 0);
            w->PressNext();
            w->m_input.GetRadio(WIZ_GROUP_0_20MA)->click();
            w->PressNext();
            w->m_scaling.GetItem<QLineEdit>(IDC_WIZ_FILTER)->setText("4");
            w->m_scaling.GetItem<QLineEdit>(IDC_WIZ_OUT_HIGH)->setText("250");
            w->PressNext();
            w->PressNext();
            ASSERT_EQ(w->GetActiveIndex(), WIZ_PAGE_MANUAL);
            w->m_manual.GetRadio(4)->click();
            w->PressFinish();
        }});
        m_prompts.m_answers = {CCorePrompts::kIdNo};
        pFrame->ExecuteCommand(ID_WIZARD_PROJECT);
        EXPECT_EQ(script.Handled(), 1u);
    }
    ProcessEvents();
    EXPECT_TRUE(App().GetPendingCommands().empty());
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    // The values travel as the archive text of the new project's request (the wizard's
    // server has ended).
    EXPECT_NE(pDoc->GetNewProjectRequest().m_wizardArchive.find("ConF_Cntr_rnGH"), std::string::npos);
    EXPECT_NE(pDoc->GetTitle(), oldTitle);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(App().m_newDevice.m_nType, TYPE_QV90);
    EXPECT_EQ(App().m_newDevice.m_nOpVersion, CDeviceType::FindSupportVersion(TYPE_QV90, 0));
    CParamSet* pSet = pDoc->m_pParamSet;
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_Device.m_nType, TYPE_QV90);
    const auto server = [pSet](const char* key) {
        CParamEntry* e = pSet->FindEntry(key);
        EXPECT_NE(e, nullptr) << key;
        if (!e)
            return -99999.0;
        e->Read();
        return pSet->GetValue(key);
    };
    EXPECT_EQ(server("ConF_InP1_StYP"), 30);
    EXPECT_EQ(server("PArA_InP1_tF"), 4);
    EXPECT_EQ(server("PArA_InP1_InH"), 20);
    EXPECT_EQ(server("PArA_InP1_OuH"), 250);
    EXPECT_EQ(server("ConF_Cntr_rnGH"), 250); // the standard signal's display range
    EXPECT_EQ(server("PArA_SEtP_SPHi"), 250);
    EXPECT_EQ(server("ConF_Cntr_CntrmAn"), 1);
    EXPECT_EQ(server("Conf_LOGI_mAn"), 5);
}

namespace {

// The main window's title names the active project under its name at every moment: after
// the first Save of an untitled project and after Save As.
TEST_F(ProjectCommands, TheMainWindowTitleFollowsSaveAndSaveAs)
{
    CDocument* pDoc = ModifiedProject();
    ASSERT_NE(pDoc, nullptr);
    CMainFrame* pFrame = App().GetMainFrame();
    const QString app = QString::fromStdString(LoadResString(IDS_APP_TITLE));
    EXPECT_EQ(pFrame->windowTitle(), app + " - " + QString::fromStdString(pDoc->GetTitle()));
    struct Step
    {
        unsigned nCommand;
        const char* file;
    };
    for (const Step& step : {Step{ID_FILE_SAVE, "first name.vkt"}, Step{ID_FILE_SAVE_AS, "second name.vkt"}}) {
        SCOPED_TRACE(step.file);
        m_prompts.m_saveFiles = {(m_dir / step.file).string()};
        ASSERT_TRUE(pFrame->ExecuteCommand(step.nCommand));
        ProcessEvents();
        EXPECT_EQ(pDoc->GetTitle(), step.file);
        EXPECT_EQ(pFrame->windowTitle(), app + " - " + step.file);
    }
}

// The File menu of an open project (the project's own menu) lists the recent files, as
// the menu without a project does, and choosing one opens it.
TEST_F(ProjectCommands, TheFileMenuOfAnOpenProjectListsTheRecentFilesAndOpensOne)
{
    const std::string first = SavedProject("first.vkt");
    const std::string second = SavedProject("second.vkt");
    App().AddToRecentFileList(first);
    App().AddToRecentFileList(second);
    CMainFrame* pFrame = App().GetMainFrame();
    auto recentItems = [pFrame](QMenu** ppMenu) {
        QStringList items;
        for (QAction* pTop : pFrame->menuBar()->actions()) {
            QMenu* pMenu = pTop->menu();
            if (!pMenu || pMenu->actions().isEmpty() || pMenu->actions().front()->data().toUInt() != ID_FILE_NEW)
                continue;
            emit pMenu->aboutToShow();
            for (QAction* pAction : pMenu->actions()) {
                const unsigned nId = pAction->data().toUInt();
                if (nId >= ID_FILE_MRU_FIRST && nId <= ID_FILE_MRU_LAST && pAction->isEnabled())
                    items << pAction->text();
            }
            if (ppMenu)
                *ppMenu = pMenu;
        }
        return items;
    };
    const QStringList expected{"&1 second.vkt", "&2 first.vkt"};
    EXPECT_EQ(recentItems(nullptr), expected) << "the File menu without a project";

    CDocument* pDoc = ModifiedProject();
    ASSERT_NE(pDoc, nullptr);
    QMenu* pFileMenu = nullptr;
    EXPECT_EQ(recentItems(&pFileMenu), expected) << "the File menu of the project";
    ASSERT_NE(pFileMenu, nullptr);
    // Shown again, the list is still there (its items are not lost to another menu).
    EXPECT_EQ(recentItems(nullptr), expected);

    // The second item opens the first project in place of the modified one (not saved).
    QAction* pItem = nullptr;
    for (QAction* pAction : pFileMenu->actions())
        if (pAction->text() == expected[1])
            pItem = pAction;
    ASSERT_NE(pItem, nullptr);
    m_prompts.m_answers = {CCorePrompts::kIdNo};
    pItem->trigger();
    ProcessEvents();
    CDocument* pOpened = OnlyDocument();
    ASSERT_NE(pOpened, nullptr);
    EXPECT_EQ(fs::path(pOpened->GetPathName()), fs::path(first));
    EXPECT_EQ(recentItems(nullptr), (QStringList{"&1 first.vkt", "&2 second.vkt"}));
}

} // namespace

namespace {

// File > Import: an ".e80" file becomes a new QV800 project holding the file's values, an
// ".edw" file a new FY45 project; a file cut short says so (62936) and opens nothing.
TEST_F(ProjectCommands, ImportCommandsOpenProjectsHoldingTheFilesValues)
{
    CDeviceType::SetSupportVersionLookup(projecttest::InstalledServerVersion);
    CMainFrame* pFrame = App().GetMainFrame();
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(ID_IMPORT_E80), nullptr);
    EXPECT_TRUE(pFrame->GetCommandAction(ID_IMPORT_E80)->isEnabled());
    EXPECT_TRUE(pFrame->GetCommandAction(ID_IMPORT_EDW)->isEnabled());
    const auto serverValue = [](CParamSet* pSet, const char* key) {
        CParamEntry* e = pSet->FindEntry(key);
        EXPECT_NE(e, nullptr) << key;
        if (!e || !e->Read())
            return -99999.0;
        return pSet->GetValue(key);
    };

    importfixtures::SE80File e80;
    e80.nVariant = 0;
    e80.nFileVersion = 1;
    e80.values["par_w0.2"] = {0, std::bit_cast<uint32_t>(55.5f), 0, ""};
    e80.values["par_w100.8"] = {0, std::bit_cast<uint32_t>(480.0f), 0, ""};
    const std::vector<uint8_t> bytes = importfixtures::MakeE80(e80);
    const fs::path e80File = m_dir / "line 3.e80";
    std::ofstream(e80File, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    // Cut short anywhere: the message, no project.
    const fs::path cutFile = m_dir / "cut.e80";
    for (size_t n : {size_t(0), size_t(30), size_t(700), bytes.size() / 2, bytes.size() - 17, bytes.size() - 1}) {
        std::ofstream(cutFile, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), n);
        m_prompts.m_asked.clear();
        m_prompts.m_files = {cutFile.string()};
        pFrame->ExecuteCommand(ID_IMPORT_E80);
        ProcessEvents();
        EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{IDP_PROJECT_WRONG_FORMAT})) << n;
        EXPECT_EQ(DocumentCount(), 0u) << n;
        EXPECT_TRUE(App().GetPendingCommands().empty());
    }

    m_prompts.m_asked.clear();
    m_prompts.m_files = {e80File.string()};
    pFrame->ExecuteCommand(ID_IMPORT_E80);
    ProcessEvents();
    EXPECT_TRUE(m_prompts.m_asked.empty());
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(App().GetPendingCommands().empty());
    EXPECT_TRUE(pDoc->IsModified());
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV800);
    EXPECT_FLOAT_EQ(serverValue(pDoc->m_pParamSet, "par_w0.2"), 55.5);
    EXPECT_FLOAT_EQ(serverValue(pDoc->m_pParamSet, "par_w100.8"), 480.0);
    EXPECT_FALSE(platform::GetProgressSink(0).IsOpen()) << "every record taken: nothing to read";

    importfixtures::CEdwRecord edw;
    edw.Text(importfixtures::edw::kName, "Kiln").I16(importfixtures::edw::kLayout, 1);
    edw.I16(importfixtures::edw::kInputKind, 1).I16(importfixtures::edw::kInputCode, 7);
    edw.Double(importfixtures::edw::kHys, 3.5);
    const fs::path edwFile = m_dir / "kiln.edw";
    std::ofstream(edwFile, std::ios::binary).write(reinterpret_cast<const char*>(edw.Bytes().data()), 3799);
    m_prompts.m_files = {edwFile.string()};
    m_prompts.m_answers = {CCorePrompts::kIdNo}; // the QV800 project is not saved
    pFrame->ExecuteCommand(ID_IMPORT_EDW);
    ProcessEvents();
    // 3799 bytes: refused after the project was closed (the file is read once closing
    // was allowed), and no new project.
    EXPECT_EQ(m_prompts.m_asked.back(), IDP_PROJECT_WRONG_FORMAT);
    EXPECT_EQ(DocumentCount(), 0u);

    std::ofstream(edwFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(edw.Bytes().data()), edw.Bytes().size());
    m_prompts.m_asked.clear();
    m_prompts.m_files = {edwFile.string()};
    pFrame->ExecuteCommand(ID_IMPORT_EDW);
    ProcessEvents();
    EXPECT_TRUE(m_prompts.m_asked.empty());
    auto* pFy45 = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pFy45, nullptr);
    ASSERT_NE(pFy45->m_pParamSet, nullptr);
    EXPECT_EQ(pFy45->m_pParamSet->m_Device.m_nType, TYPE_FY45);
    EXPECT_EQ(pFy45->m_pParamSet->m_strName, "Kiln");
    EXPECT_EQ(serverValue(pFy45->m_pParamSet, "ConF_InP1_StYP"), 8);
    EXPECT_FLOAT_EQ(serverValue(pFy45->m_pParamSet, "PArA_Lim_HYS"), 3.5);
    CDeviceType::SetSupportVersionLookup(nullptr);
}

// An ".e80" file whose records the new project has no entries for (the tool's beta wrote
// the sixteen-channel device's fieldbus lists into an eight-channel file too): the project
// opens with the values it has entries for, and the progress window stays open with its
// button, its log naming what was left out.
TEST_F(ProjectCommands, E80ImportLeavingRecordsOutKeepsItsLogOpen)
{
    CDeviceType::SetSupportVersionLookup(projecttest::InstalledServerVersion);
    CMainFrame* pFrame = App().GetMainFrame();
    importfixtures::SE80File e80;
    e80.nVariant = 0;
    e80.nFileVersion = 2;
    e80.strToolVersion = "3.3.100 Beta";
    e80.values["par_w0.3"] = {0, std::bit_cast<uint32_t>(33.5f), 0, ""};
    const std::vector<uint8_t> bytes = importfixtures::MakeE80(e80);
    const fs::path e80File = m_dir / "beta.e80";
    std::ofstream(e80File, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    m_prompts.m_files = {e80File.string()};
    pFrame->ExecuteCommand(ID_IMPORT_E80);
    ProcessEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_FLOAT_EQ(pDoc->m_pParamSet->FindEntry("par_w0.3")->m_fValue, 33.5f);
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    EXPECT_TRUE(sink.IsOpen());
    EXPECT_NE(sink.GetLastMessage().find("(128 in all)"), std::string::npos) << sink.GetLastMessage();
    // Mended: the window was captioned with the program's name only. It names the import,
    // and its last state says how it ended (the records left out), not "Please wait.".
    if (auto* pConsole = dynamic_cast<platform::CConsoleProgressSink*>(&sink)) {
        const std::string command = LoadResString(ID_IMPORT_E80);
        EXPECT_EQ(pConsole->GetCaption(), command.substr(command.find('\n') + 1));
        EXPECT_NE(pConsole->GetInfo().find("(128 in all)"), std::string::npos) << pConsole->GetInfo();
    } else {
        ADD_FAILURE() << "the test's progress sink is the console's";
    }
    sink.Close();
    CDeviceType::SetSupportVersionLookup(nullptr);
}

// The QV98's and the QV108's support, as an edition that ships them has it (the default
// edition, which the tests run as, has no QV98 support), for the life of the object.
struct SPlcTypesSupported
{
    SPlcTypesSupported()
    {
        CDeviceType::SetSupportVersionLookup([](int type, int version) {
            return type == TYPE_QV98 || type == TYPE_QV108 ? (version ? version : 1)
                                                           : projecttest::InstalledServerVersion(type, version);
        });
    }
    ~SPlcTypesSupported() { CDeviceType::SetSupportVersionLookup(nullptr); }
};

// File > Import > QV108 PLC project: a new type-40 project whose set holds the blocks of
// the file chosen, its description tree naming them.
TEST_F(ProjectCommands, NewQv108ProjectFromAPlcExportHoldsItsBlocks)
{
    SPlcTypesSupported supported;
    CMainFrame* pFrame = App().GetMainFrame();
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(ID_NEW_PROJECT_40), nullptr);
    EXPECT_TRUE(pFrame->GetCommandAction(ID_NEW_PROJECT_40)->isEnabled());
    EXPECT_TRUE(pFrame->GetCommandAction(ID_NEW_PROJECT_16)->isEnabled());
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}, {6, 12, "Oven.Control.Ramp_6"}};
    f.values = {{"PArA_PID2_SP", "180"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    // The project reaches the server through the PLC tool's export.
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    m_prompts.m_files = {pro.string()};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    EXPECT_TRUE(m_prompts.m_asked.empty());
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    CParamSet* pSet = pDoc->m_pParamSet;
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_Device.m_nType, TYPE_QV108);
    EXPECT_EQ(pSet->m_nFunctionCount, 2);
    ASSERT_NE(pSet->FindEntry("PArA_PID2_SP"), nullptr);
    EXPECT_FLOAT_EQ(pSet->FindEntry("PArA_PID2_SP")->m_fValue, 180.0f);
    EXPECT_NE(pSet->FindEntry("PArA_Rmp6_Rate"), nullptr);
    std::string title;
    EXPECT_TRUE(pSet->GetNodeTitle("FB6", title));
    EXPECT_NE(title.find("Ramp_6"), std::string::npos) << title;
    EXPECT_EQ(g_options.m_strImportFile, pro.string());
    // The category tree names each block by the name the PLC project gives it, never by
    // the name of a text entry the device does not have.
    ProcessEvents();
    std::vector<std::string> shown;
    for (QTreeWidget* pTree : pFrame->findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(pTree); *it; ++it)
            shown.push_back((*it)->text(0).toStdString());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "PID_2"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Ramp_6"), shown.end());
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("TEXT_FB"), std::string::npos) << text;
}

// A batch read line run from File Open after a QV108 PLC project or a QV98 ".edg" file was
// imported (and closed unsaved): its new project starts as any batch run's does, not as
// the import's type, whose project would ask for its file in the middle of the run. The
// line reads the QV 90 of the emulator through port 62 and saves its project.
class BatchAfterImport : public ProjectCommands, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(BatchAfterImport, AReadLineAsksForNoFileAndReadsTheDevice)
{
    const unsigned nImport = GetParam();
    SPlcTypesSupported supported;
    ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << emulator.Error();
    CMainFrame* pFrame = App().GetMainFrame();
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    fs::path file = m_dir / "oven.pro";
    if (nImport == ID_NEW_PROJECT_16) {
        f.bPro = false;
        f.strIdent = "version=1 order=QV98-000-00000-000";
        f.blocks = {{3, 7, ""}};
        file = m_dir / "kiln.edg";
    }
    std::ofstream(file) << importfixtures::MakeFbFile(f);
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    m_prompts.m_files = {file.string()};
    pFrame->ExecuteCommand(nImport);
    ProcessEvents();
    auto* pImported = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pImported, nullptr);
    ASSERT_EQ(pImported->m_pParamSet->m_Device.m_nType, nImport == ID_NEW_PROJECT_16 ? TYPE_QV98 : TYPE_QV108);
    m_prompts.m_answers = {CCorePrompts::kIdNo};
    pFrame->ExecuteCommand(ID_FILE_CLOSE);
    ProcessEvents();
    ASSERT_EQ(DocumentCount(), 0u);

    const std::string project = (m_dir / "read.vkt").string();
    const fs::path job = m_dir / "job.txt";
    std::ofstream(job) << project << "|62|0|0|1;127.0.0.1;" << emulator.TcpPort() << "|0|0|read\n";
    m_prompts.m_asked.clear();
    m_prompts.m_texts.clear();
    const int nChoicesBefore = m_prompts.m_nFileChoices;
    std::string status, reason;
    bool bSeen = false;
    testutil::AnswerModal<CBatchDlg> answer([&](CBatchDlg& dlg) {
        bSeen = true;
        testutil::WaitUntil([&] { return dlg.IsStopped() && dlg.GetDlgItem(IDOK)->isEnabled(); },
                            testutil::kWaitDeadline);
        if (dlg.GetGrid()->GetRows() == 2) {
            status = dlg.GetGrid()->GetTextMatrix(1, 7);
            reason = dlg.GetGrid()->GetTextMatrix(1, 8);
        }
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(App().OpenDocumentFile(job.c_str()), nullptr) << "a job leaves no document";
    testutil::WaitUntil([&] { return bSeen && !QApplication::activeModalWidget(); }, testutil::kWaitDeadline);
    ASSERT_TRUE(bSeen);
    EXPECT_EQ(m_prompts.m_nFileChoices, nChoicesBefore) << "no file dialog in the middle of the run";
    EXPECT_TRUE(m_prompts.m_asked.empty());
    EXPECT_TRUE(m_prompts.m_texts.empty());
    CLocString done;
    done.LoadRes(IDS_BATCH_STATUS_DONE);
    EXPECT_EQ(status, std::string(done)) << reason;
    EXPECT_TRUE(fs::exists(project));
    EXPECT_FALSE(emulator.LogLines({"fc 3 reg 200 count 8 "}).empty()) << "the device was read";
}

INSTANTIATE_TEST_SUITE_P(Imports, BatchAfterImport, ::testing::Values(ID_NEW_PROJECT_40, ID_NEW_PROJECT_16),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param == ID_NEW_PROJECT_40 ? "Qv108PlcProject" : "Qv98Edg";
                         });

// Mended: the progress window of a QV108 PLC project import said "Writing the device..."
// (left from the save before it) while the file was chosen and imported, where nothing is
// written to a device. It names the import's own work from its start.
TEST_F(ProjectCommands, APlcProjectImportsProgressWindowSaysItImports)
{
    SPlcTypesSupported supported;
    // The program's progress window, as the program installs it.
    CProgressDlg progress;
    CProgressDlg* const pProgress = &progress;
    platform::SetProgressSink(0, pProgress);
    struct SSinkBack
    {
        ~SSinkBack() { platform::SetProgressSink(0, nullptr); }
    } sinkBack;
    CDocument* pBefore = ModifiedProject();
    ASSERT_NE(pBefore, nullptr);
    ASSERT_TRUE(pBefore->DoSave((m_dir / "before.vkt").string().c_str(), true));
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    std::vector<std::string> infos;
    bool bShown = false;
    // What the progress window shows while the file is chosen.
    m_prompts.m_onOpenChoice = [&] {
        QDialog* pWnd = pProgress->GetWindow();
        bShown = pWnd && pWnd->isVisible();
        if (auto* pInfo = pWnd ? dynamic_cast<QLabel*>(GetDlgItem(pWnd, IDC_PROGRESS_INFO)) : nullptr)
            infos.push_back(pInfo->text().toStdString());
    };
    m_prompts.m_files = {pro.string()};
    App().GetMainFrame()->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    m_prompts.m_onOpenChoice = nullptr;
    EXPECT_TRUE(bShown) << "the import's progress window is up while the file is chosen";
    ASSERT_FALSE(LoadResString(63530).empty());
    EXPECT_EQ(infos, std::vector<std::string>{LoadResString(63530)});
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV108);
}

// Mended: after the box that says no PLC tool is registered, registering the tool with the
// command it gives (in another process, as the person does) changed nothing until the
// program was restarted. The next import reads the registration again and finds the tool.
TEST_F(ProjectCommands, APlcToolRegisteredWhileTheProgramRunsIsFoundByTheNextImport)
{
    SPlcTypesSupported supported;
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    std::string registered;
    ASSERT_FALSE(plc::FindCoDeSysExe(registered)) << "a fresh settings folder registers no tool";
    m_prompts.m_files = {pro.string()};
    App().GetMainFrame()->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("plctool --register"), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(DocumentCount(), 0u);

    // The person registers the tool in a terminal; this process is not told.
    const fs::path folder = m_dir / "tool";
    fs::create_directories(folder);
    fs::copy_file(fs::path(VASKORA_TEST_BIN_DIR) / "plctool", folder / "plctool");
    {
        platform::CChildProcess reg;
        ASSERT_TRUE(reg.Start(folder / "plctool", {"--register"}));
        ASSERT_TRUE(reg.WaitExit(60000));
        ASSERT_EQ(reg.ExitStatus(), 0);
    }
    m_prompts.m_texts.clear();
    m_prompts.m_files = {pro.string()};
    App().GetMainFrame()->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    EXPECT_TRUE(m_prompts.m_texts.empty()) << (m_prompts.m_texts.empty() ? "" : m_prompts.m_texts[0]);
    EXPECT_TRUE(m_prompts.m_asked.empty());
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr) << "the project was imported";
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV108);
    EXPECT_EQ(pDoc->m_pParamSet->m_nFunctionCount, 1);
    CRegistry::Instance().DeleteTree(HKey::ClassesRoot, ".PRO");
    CRegistry::Instance().DeleteTree(HKey::ClassesRoot, "CoDeSysProject");
}

// File > New > QV98 project: the ".edg" file chosen is loaded by the shipped Qv98 server; the
// new type-16 project holds its blocks under the titles "<n>|Block <n>: <name of the type>",
// the type's name in the interface language.
TEST_F(ProjectCommands, NewQv98ProjectFromAnEdgFileHoldsItsBlocks)
{
    SPlcTypesSupported supported;
    CMainFrame* pFrame = App().GetMainFrame();
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(ID_NEW_PROJECT_16), nullptr);
    ASSERT_TRUE(pFrame->GetCommandAction(ID_NEW_PROJECT_16)->isEnabled());
    importfixtures::SFbFile f;
    f.bPro = false;
    f.strIdent = "version=1 order=QV98-000-00000-000";
    f.blocks = {{3, 7, ""}, {5, 12, ""}}; // a Qv98 block is named by its type
    f.values = {{"PArA_PID3_SP", "640"}, {"PArA_PID3_Tag", "Kiln east"}};
    const fs::path edg = m_dir / "kiln.edg";
    std::ofstream(edg) << importfixtures::MakeFbFile(f);
    m_prompts.m_files = {edg.string()};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_16);
    ProcessEvents();
    EXPECT_TRUE(m_prompts.m_asked.empty());
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    CParamSet* pSet = pDoc->m_pParamSet;
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_Device.m_nType, TYPE_QV98);
    EXPECT_EQ(pSet->m_nFunctionCount, 2);
    ASSERT_NE(pSet->FindEntry("PArA_PID3_SP"), nullptr);
    EXPECT_FLOAT_EQ(pSet->FindEntry("PArA_PID3_SP")->m_fValue, 640.0f);
    ASSERT_NE(pSet->FindEntry("PArA_PID3_Tag"), nullptr);
    EXPECT_EQ(pSet->FindEntry("PArA_PID3_Tag")->m_strValue.substr(0, 9), "Kiln east");
    EXPECT_NE(pSet->FindEntry("PArA_Rmp5_Rate"), nullptr);
    EXPECT_EQ(pSet->FindEntry("PArA_PID1_SP"), nullptr) << "only the file's blocks";
    std::string title;
    EXPECT_TRUE(pSet->GetNodeTitle("FB5", title));
    // The block is named by its type, in the interface language (the server's "Rampe" is
    // the German name).
    EXPECT_NE(title.find("Block 5: Ramp"), std::string::npos) << title;
    EXPECT_EQ(title.find("Rampe"), std::string::npos) << title;
    EXPECT_EQ(g_options.m_strImportFile, edg.string());
}

// A QV98 project made from an ".edg" file is kept the way the menu the person sees offers:
// where that menu lacks "Save as PLC Engineering File", Save As writes a project file that
// opens again with the blocks and values; where it has it, Save and Save As stay greyed.
// Either way closing the unsaved import asks first, and Cancel keeps it.
TEST_F(ProjectCommands, AnImportedQv98ProjectIsKeptAndClosingItAsksFirst)
{
    SPlcTypesSupported supported;
    importfixtures::SFbFile f;
    f.bPro = false;
    f.strIdent = "version=1 order=QV98-000-00000-000";
    f.blocks = {{3, 7, ""}, {5, 12, ""}};
    f.values = {{"PArA_PID3_SP", "640"}};
    const fs::path edg = m_dir / "line.edg";
    std::ofstream(edg) << importfixtures::MakeFbFile(f);
    CMainFrame* pFrame = App().GetMainFrame();
    const auto enabled = [pFrame](unsigned nId) {
        pFrame->UpdateCmdUI();
        QAction* pAction = pFrame->GetCommandAction(nId);
        return pAction && pAction->isEnabled();
    };
    const auto shown = [pFrame](unsigned nId) {
        const CMDIChildWnd* pChild = pFrame->MDIGetActive();
        return pChild && pChild->GetMenu().FindCommand(nId) != nullptr;
    };
    const auto import = [&]() -> CVaskoraDoc* {
        m_prompts.m_files = {edg.string()};
        pFrame->ExecuteCommand(ID_NEW_PROJECT_16);
        ProcessEvents();
        return dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    };
    // With the project information window on top, the PLC engineering file command is in
    // its File menu; with only the parameter window, it is not.
    const bool bQv108Supported = g_options.m_bQv108Supported;
    struct SRestoreQv108
    {
        bool b;
        ~SRestoreQv108() { g_options.m_bQv108Supported = b; }
    } restoreQv108{bQv108Supported};
    for (const bool bInfo : {true, false}) {
        SCOPED_TRACE(bInfo ? "information window" : "parameter window");
        // With the QV108's support the information window's File menu has the command.
        g_options.m_bQv108Supported = bInfo;
        g_options.m_bVisibleNewInfo = bInfo;
        CVaskoraDoc* pDoc = import();
        ASSERT_NE(pDoc, nullptr);
        ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV98);
        if (bInfo) {
            ASSERT_NE(pDoc->m_pProjectInfoFrame, nullptr);
            pFrame->MDIActivate(pDoc->m_pProjectInfoFrame);
            ProcessEvents();
        }
        EXPECT_TRUE(pDoc->IsModified()) << "the import lives only in the program";
        const bool bPlcCommand = shown(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16);
        EXPECT_EQ(bPlcCommand, bInfo);
        if (bPlcCommand) {
            EXPECT_TRUE(enabled(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16));
        }
        EXPECT_EQ(enabled(ID_FILE_SAVE), !bPlcCommand);
        EXPECT_EQ(enabled(ID_FILE_SAVE_AS), !bPlcCommand);

        // Closing the unsaved import: the save question naming it; Cancel keeps it.
        m_prompts.m_texts.clear();
        m_prompts.m_answers = {CCorePrompts::kIdCancel};
        pFrame->ExecuteCommand(ID_FILE_CLOSE);
        ProcessEvents();
        ASSERT_EQ(m_prompts.m_texts.size(), 1u);
        CLocString question;
        question.FormatRes(IDP_ASK_TO_SAVE, pDoc->GetTitle());
        EXPECT_EQ(m_prompts.m_texts[0], question);
        ASSERT_EQ(OnlyDocument(), pDoc);
        if (bPlcCommand) {
            m_prompts.m_answers = {CCorePrompts::kIdNo};
            pFrame->ExecuteCommand(ID_FILE_CLOSE);
            ProcessEvents();
            EXPECT_EQ(DocumentCount(), 0u);
            continue;
        }
        // Save As writes a project file, which opens again as the same QV98.
        pDoc->m_pParamSet->SetValue("PArA_PID3_SP", 655.0);
        const fs::path saved = m_dir / "line.vkt";
        m_prompts.m_saveFiles = {saved.string()};
        m_prompts.m_proposed.clear();
        ASSERT_TRUE(pFrame->ExecuteCommand(ID_FILE_SAVE_AS));
        ProcessEvents();
        // The imported file's base name is proposed, not the title "line.edg (from template)".
        ASSERT_EQ(m_prompts.m_proposed.size(), 1u);
        EXPECT_EQ(fs::path(m_prompts.m_proposed[0]).filename().string(), "line.vkt");
        ASSERT_TRUE(fs::exists(saved));
        EXPECT_FALSE(pDoc->IsModified());
        m_prompts.m_texts.clear();
        pFrame->ExecuteCommand(ID_FILE_CLOSE);
        ProcessEvents();
        EXPECT_TRUE(m_prompts.m_texts.empty()) << "saved: nothing to ask";
        EXPECT_EQ(DocumentCount(), 0u);
        auto* pAgain = dynamic_cast<CVaskoraDoc*>(App().OpenDocumentFile(saved.string().c_str()));
        ASSERT_NE(pAgain, nullptr);
        ASSERT_NE(pAgain->m_pParamSet, nullptr);
        EXPECT_EQ(pAgain->m_pParamSet->m_Device.m_nType, TYPE_QV98);
        EXPECT_EQ(pAgain->m_pParamSet->m_nFunctionCount, 2);
        ASSERT_NE(pAgain->m_pParamSet->FindEntry("PArA_PID3_SP"), nullptr);
        EXPECT_FLOAT_EQ(pAgain->m_pParamSet->FindEntry("PArA_PID3_SP")->m_fValue, 655.0f);
        EXPECT_FALSE(pAgain->IsModified());
    }
}

// After a project from an ".edg" file, the next project is no template's: an imported
// ".edw" file, a File New (with the wizard's or an importer's values) and a recent project
// each take their own title and Save As, never "line.edg (from template)".
TEST_F(ProjectCommands, AProjectAfterAnEdgImportIsNoTemplate)
{
    SPlcTypesSupported supported;
    importfixtures::SFbFile f;
    f.bPro = false;
    f.strIdent = "version=1 order=QV98-000-00000-000";
    f.blocks = {{3, 7, ""}};
    const fs::path edg = m_dir / "line.edg";
    std::ofstream(edg) << importfixtures::MakeFbFile(f);
    importfixtures::CEdwRecord edw;
    edw.Text(importfixtures::edw::kName, "Kiln").I16(importfixtures::edw::kLayout, 1);
    const fs::path edwFile = m_dir / "kiln.edw";
    std::ofstream(edwFile, std::ios::binary).write(reinterpret_cast<const char*>(edw.Bytes().data()), edw.Bytes().size());
    const fs::path kept = m_dir / "kept.vkt";
    CMainFrame* pFrame = App().GetMainFrame();
    const auto enabled = [pFrame](unsigned nId) {
        pFrame->UpdateCmdUI();
        QAction* pAction = pFrame->GetCommandAction(nId);
        return pAction && pAction->isEnabled();
    };
    const struct
    {
        const char* what;
        std::function<void()> next;
        std::string title;
    } cases[] = {
        {"edw import",
         [&] {
             m_prompts.m_files = {edwFile.string()};
             pFrame->ExecuteCommand(ID_IMPORT_EDW);
         },
         ""},
        {"recent project",
         [&] { pFrame->ExecuteCommand(ID_FILE_MRU_FIRST); },
         "kept.vkt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompts.m_files = {edg.string()};
        pFrame->ExecuteCommand(ID_NEW_PROJECT_16);
        ProcessEvents();
        ASSERT_NE(OnlyDocument(), nullptr);
        ASSERT_NE(OnlyDocument()->GetTitle().find("line.edg"), std::string::npos) << OnlyDocument()->GetTitle();
        m_prompts.m_answers = {CCorePrompts::kIdNo}; // the imported QV98 is not kept
        c.next();
        ProcessEvents();
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
        ASSERT_NE(pDoc, nullptr);
        ASSERT_NE(pDoc->m_pParamSet, nullptr);
        EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_FY45);
        EXPECT_EQ(pDoc->GetTitle().find("line.edg"), std::string::npos) << pDoc->GetTitle();
        EXPECT_EQ(pDoc->GetTitle().find(LoadResString(IDS_PROJECT_FROM_TEMPLATE).substr(3)), std::string::npos)
            << pDoc->GetTitle();
        if (!c.title.empty()) {
            EXPECT_EQ(pDoc->GetTitle(), c.title);
        }
        EXPECT_TRUE(enabled(ID_FILE_SAVE_AS));
        if (c.title.empty()) {
            // Kept, for the recent-project row.
            m_prompts.m_saveFiles = {kept.string()};
            ASSERT_TRUE(pFrame->ExecuteCommand(ID_FILE_SAVE_AS));
            ProcessEvents();
            ASSERT_TRUE(fs::exists(kept));
        }
    }
    m_prompts.m_answers = {CCorePrompts::kIdNo};
    App().CloseAllDocuments();
    ProcessEvents();
}

// The importers of the older tools' files in an edition: an importer none of whose device
// types has support is greyed; a file whose own type lacks support is refused with the
// missing-support text naming that type, and no project is left.
TEST_F(ProjectCommands, ImportsOfTypesWithoutSupportSaySoOrAreGreyed)
{
    struct SRestore
    {
        ~SRestore() { CDeviceType::SetSupportVersionLookup(nullptr); }
    } restore;
    CMainFrame* pFrame = App().GetMainFrame();
    const auto enabled = [pFrame](unsigned nId) {
        pFrame->UpdateCmdUI();
        QAction* pAction = pFrame->GetCommandAction(nId);
        return pAction && pAction->isEnabled();
    };
    static int s_nSupported = 0; // the one imported type the lookup answers for (0: none)
    CDeviceType::SetSupportVersionLookup([](int type, int version) {
        if (type == TYPE_QV98 || type == TYPE_QV108) // version-less support files
            return type == s_nSupported ? (version ? version : 1) : 0;
        if (type == TYPE_QV800 || type == TYPE_QV816 || type == TYPE_FY45)
            return type == s_nSupported ? projecttest::InstalledServerVersion(type, version) : 0;
        return projecttest::InstalledServerVersion(type, version);
    });
    importfixtures::SE80File e80;
    e80.nVariant = 1; // sixteen channels: a QV816
    e80.nFileVersion = 1;
    const std::vector<uint8_t> bytes = importfixtures::MakeE80(e80);
    const fs::path e80File = m_dir / "sixteen.e80";
    std::ofstream(e80File, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const struct
    {
        int nSupported;
        bool bE80, bEdw, bEdg, bPro;
    } cases[] = {{0, false, false, false, false},          {TYPE_QV800, true, false, false, false},
                 {TYPE_QV816, true, false, false, false}, {TYPE_FY45, false, true, false, false},
                 {TYPE_QV98, false, false, true, false},  {TYPE_QV108, false, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nSupported);
        s_nSupported = c.nSupported;
        EXPECT_EQ(enabled(ID_IMPORT_E80), c.bE80);
        EXPECT_EQ(enabled(ID_IMPORT_EDW), c.bEdw);
        // An ".edg" file or a PLC project of a type without support here would make a
        // project that, once saved, could not be opened again.
        EXPECT_EQ(enabled(ID_NEW_PROJECT_16), c.bEdg);
        EXPECT_EQ(enabled(ID_NEW_PROJECT_40), c.bPro);
        if (!c.bE80)
            continue;
        m_prompts.m_texts.clear();
        m_prompts.m_asked.clear();
        m_prompts.m_files = {e80File.string()};
        pFrame->ExecuteCommand(ID_IMPORT_E80);
        ProcessEvents();
        if (c.nSupported == TYPE_QV816) {
            EXPECT_TRUE(m_prompts.m_texts.empty());
            EXPECT_EQ(DocumentCount(), 1u);
            m_prompts.m_answers = {CCorePrompts::kIdNo};
            App().CloseAllDocuments();
            ProcessEvents();
            continue;
        }
        // The QV800 family is offered, the file's QV816 is not.
        ASSERT_EQ(m_prompts.m_texts.size(), 1u);
        const std::string& text = m_prompts.m_texts[0];
        EXPECT_EQ(text.rfind(LoadResString(IDP_NO_DEVICE_SUPPORT), 0), 0u) << text;
        EXPECT_NE(text.find(LoadResString(61014)), std::string::npos) << "names the QV816: " << text;
        EXPECT_TRUE(m_prompts.m_asked.empty());
        EXPECT_EQ(DocumentCount(), 0u);
        EXPECT_TRUE(App().GetPendingCommands().empty());
    }
}

// A QV108 project from a ".pro" file without a registered PLC tool: the message names the
// cause and the command that registers the tool, and no project is made.
TEST_F(ProjectCommands, PlcProjectImportWithoutARegisteredToolSaysHowToRegisterIt)
{
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    std::string tool;
    ASSERT_FALSE(plc::FindCoDeSysExe(tool)) << "a fresh settings folder registers no tool";
    m_prompts.m_files = {pro.string()};
    App().GetMainFrame()->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("plctool --register"), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_NE(m_prompts.m_texts[0].find("No PLC programming tool is registered"), std::string::npos);
    EXPECT_TRUE(m_prompts.m_asked.empty()) << "not the write failure";
    EXPECT_EQ(DocumentCount(), 0u);
}

// The stored forms of the device and the template password in a project file's first device.
bool StoredPasswords(const fs::path& file, std::string& device, std::string& project)
{
    CVyArchive arc;
    arc.m_bEscape = 1;
    device = project = "-";
    if (!arc.Read(file.string().c_str()) || !arc.EnterSection("\\SingleEngineering\\Security"))
        return false;
    return arc.GetString("PasswordDevice", device) && arc.GetString("PasswordProject", project);
}

// The steps of the save as PLC engineering file: the name entered, and a password
// typed twice into the access-code dialog of that title.
std::function<void(QWidget*)> EnterName(const char* expectedProposal, const char* name)
{
    return [=](QWidget* pModal) {
        auto* pDlg = dynamic_cast<CTextEntryDlg*>(pModal);
        ASSERT_NE(pDlg, nullptr) << pModal->metaObject()->className();
        auto* pEdit = pDlg->GetItem<QLineEdit>(IDC_TEXT_ENTRY_EDIT);
        EXPECT_EQ(pEdit->text().toStdString(), expectedProposal);
        pEdit->setText(QString::fromUtf8(name));
        pDlg->GetItem<QAbstractButton>(IDOK)->click();
    };
}

std::function<void(QWidget*)> EnterPassword(const char* expectedTitle, const char* code, const char* again)
{
    return [=](QWidget* pModal) {
        auto* pDlg = dynamic_cast<CAccessCodeDlg*>(pModal);
        ASSERT_NE(pDlg, nullptr) << pModal->metaObject()->className();
        EXPECT_EQ(pDlg->windowTitle().toStdString(), expectedTitle);
        auto* pCode = pDlg->GetItem<QLineEdit>(IDC_ACCESS_CODE);
        auto* pConfirm = pDlg->GetItem<QLineEdit>(IDC_ACCESS_CODE_CONFIRM);
        ASSERT_NE(pConfirm, nullptr) << "the code is entered twice";
        EXPECT_EQ(pCode->echoMode(), QLineEdit::Password);
        pCode->setText(QString::fromUtf8(code));
        pConfirm->setText(QString::fromUtf8(again));
        pDlg->GetItem<QAbstractButton>(IDOK)->click();
    };
}

// File > Save as PLC Engineering File (QV98) of a project made from an ".edg" file: offered
// in PLC-file mode for the QV98 alone (Save and Save As are not), it asks a name (the
// import file's name proposed), the device password (entered twice until both agree) and
// the template password, and writes the project as "<name>.vkd" into the template folder
// with neither password in clear text. File > Templates > New from QV98 Template opens it
// again behind its template password, with the values and the device password.
TEST_F(ProjectCommands, SaveAsPlcEngineeringFileOfAQv98ProjectOpensAgainAsItsTemplate)
{
    // This build's edition probes no QV98 support; the template chooser asks for it.
    CDeviceType::SetSupportVersionLookup([](int type, int version) {
        return type == TYPE_QV98 || type == TYPE_QV108 ? (version ? version : 1) : 0;
    });
    struct SRestore
    {
        ~SRestore() { CDeviceType::SetSupportVersionLookup(nullptr); }
    } restore;
    g_options.m_bVisibleNewInfo = true;
    g_options.m_strTemplateDir = (m_dir / "templates").string() + "/";
    fs::remove_all(g_options.m_strTemplateDir);
    Settings().DeleteProfileValue("Settings", "PasswordDevice");
    Settings().DeleteProfileValue("Settings", "PasswordTemplate");
    importfixtures::SFbFile f;
    f.bPro = false;
    f.strIdent = "version=1 order=QV98-000-00000-000";
    f.blocks = {{3, 7, ""}, {5, 12, ""}};
    f.values = {{"PArA_PID3_SP", "640"}};
    const fs::path edg = m_dir / "kiln.edg";
    std::ofstream(edg) << importfixtures::MakeFbFile(f);
    CMainFrame* pFrame = App().GetMainFrame();
    m_prompts.m_files = {edg.string()};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_16);
    ProcessEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV98);
    pDoc->m_pParamSet->SetValue("PArA_PID3_SP", 655.0);
    const std::string title = pDoc->GetTitle();

    const auto enabled = [pFrame](unsigned nId) {
        pFrame->UpdateCmdUI();
        QAction* pAction = pFrame->GetCommandAction(nId);
        return pAction && pAction->isEnabled();
    };
    ASSERT_NE(pFrame->GetCommandAction(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16), nullptr) << "in the File menu";
    EXPECT_TRUE(enabled(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16));
    EXPECT_FALSE(enabled(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_40)) << "the QV108's command";
    // Save and Save As only where the window's menu lacks the PLC engineering file.
    const CMDIChildWnd* pActive = pFrame->MDIGetActive();
    ASSERT_NE(pActive, nullptr);
    const bool bInMenu = pActive->GetMenu().FindCommand(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16) != nullptr;
    EXPECT_EQ(enabled(ID_FILE_SAVE), !bInMenu);
    EXPECT_EQ(enabled(ID_FILE_SAVE_AS), !bInMenu);

    // A Cancel of the name writes nothing.
    {
        CModalSteps script({[](QWidget* pModal) { static_cast<CDialog*>(pModal)->reject(); }});
        pFrame->ExecuteCommand(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16);
        EXPECT_EQ(script.Handled(), 1u);
    }
    EXPECT_FALSE(fs::exists(g_options.m_strTemplateDir + "kiln line.vkd"));
    EXPECT_TRUE(m_prompts.m_asked.empty());

    m_prompts.m_answers = {CCorePrompts::kIdYes, CCorePrompts::kIdYes, CCorePrompts::kIdOk};
    {
        CModalSteps script({EnterName("kiln", "../kiln"), EnterName("../kiln", "kiln line"),
                            [](QWidget* pModal) {
                                // Entries that differ: the dialog stays with both fields cleared.
                                auto* pDlg = dynamic_cast<CAccessCodeDlg*>(pModal);
                                ASSERT_NE(pDlg, nullptr) << pModal->metaObject()->className();
                                pDlg->GetItem<QLineEdit>(IDC_ACCESS_CODE)->setText("Dev42");
                                pDlg->GetItem<QLineEdit>(IDC_ACCESS_CODE_CONFIRM)->setText("Dev43");
                                pDlg->GetItem<QAbstractButton>(IDOK)->click();
                                EXPECT_TRUE(pDlg->isVisible());
                                EXPECT_TRUE(pDlg->GetItem<QLineEdit>(IDC_ACCESS_CODE)->text().isEmpty());
                                EXPECT_TRUE(dialogtest::SaveScreenshot(*pDlg, "plc_file_device_password"));
                                EnterPassword("Device password", "Dev42", "Dev42")(pModal);
                            },
                            EnterPassword("Template password", "tmpl", "tmpl")});
        pFrame->ExecuteCommand(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16);
        EXPECT_EQ(script.Handled(), 4u) << "a name with a folder part is asked again";
    }
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{62205, 62206}));
    EXPECT_EQ(m_prompts.m_buttons,
              (std::vector<unsigned>{CCorePrompts::kYesNo, CCorePrompts::kYesNo | CCorePrompts::kDefButton2}))
        << "device password: Yes by default; template password: No by default";
    EXPECT_EQ(Settings().GetProfileInt("Settings", "PasswordDevice", -1), 0) << "the answer becomes the default";
    EXPECT_EQ(Settings().GetProfileInt("Settings", "PasswordTemplate", -1), 0);
    const fs::path vkd = fs::path(g_options.m_strTemplateDir) / "kiln line.vkd";
    ASSERT_TRUE(fs::exists(vkd));
    EXPECT_FALSE(fs::exists(m_dir / "kiln.vkd"));
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], "The PLC engineering file was saved:\n" + vkd.string());
    EXPECT_EQ(pDoc->GetTitle(), title);
    EXPECT_EQ(pDoc->GetPathName(), vkd.string());
    EXPECT_EQ(pDoc->m_pParamSet->m_bIsVkdFile, 0);
    const std::string text = ReadText(vkd);
    EXPECT_EQ(text.find("Dev42"), std::string::npos) << "no password in clear text";
    EXPECT_EQ(text.find("tmpl"), std::string::npos);
    {
        std::string device, project;
        ASSERT_TRUE(StoredPasswords(vkd, device, project));
        EXPECT_TRUE(device.starts_with("$VKO1$")) << "recoverable, not in clear";
        EXPECT_TRUE(CPasswordProtect::IsHash(project)) << "a one-way hash";
    }

    // A new project from that template, behind its template password.
    m_prompts.m_texts.clear();
    {
        CModalSteps script({[](QWidget* pModal) {
                                auto* pChooser = dynamic_cast<CTemplateSelectDlg*>(pModal);
                                ASSERT_NE(pChooser, nullptr) << pModal->metaObject()->className();
                                auto* pCombo = pChooser->GetItem<QComboBox>(IDC_TEMPLATE_COMBO);
                                ASSERT_EQ(pCombo->count(), 1);
                                EXPECT_EQ(pCombo->itemText(0), QStringLiteral("kiln line"));
                                pChooser->GetItem<QAbstractButton>(IDOK)->click();
                            },
                            [](QWidget* pModal) {
                                auto* pDlg = dynamic_cast<CAccessCodeDlg*>(pModal);
                                ASSERT_NE(pDlg, nullptr) << pModal->metaObject()->className();
                                pDlg->GetItem<QLineEdit>(IDC_ACCESS_CODE)->setText("tmpl");
                                pDlg->GetItem<QAbstractButton>(IDOK)->click();
                            }});
        m_prompts.m_asked.clear();
        pFrame->ExecuteCommand(ID_NEW_FROM_TEMPLATE_16);
        ProcessEvents();
        EXPECT_EQ(script.Handled(), 2u) << "the chooser and the template password";
        EXPECT_TRUE(m_prompts.m_asked.empty()) << m_prompts.m_asked[0];
    }
    EXPECT_TRUE(m_prompts.m_texts.empty()) << m_prompts.m_texts[0];
    auto* pAgain = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pAgain, nullptr);
    ASSERT_NE(pAgain->m_pParamSet, nullptr);
    EXPECT_EQ(pAgain->m_pParamSet->m_Device.m_nType, TYPE_QV98);
    EXPECT_FLOAT_EQ(static_cast<float>(pAgain->m_pParamSet->GetValue("PArA_PID3_SP")), 655.0f);
    EXPECT_EQ(pAgain->m_pParamSet->m_strDevicePassword, CPasswordProtect::Pad("Dev42"));
    EXPECT_TRUE(pAgain->m_pParamSet->CheckProjectPassword(CPasswordProtect::Pad("tmpl")));
    EXPECT_FALSE(pAgain->m_pParamSet->CheckProjectPassword(CPasswordProtect::Pad("tmpX")));
    EXPECT_TRUE(enabled(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16)) << "a template's project is in PLC-file mode";
}

// File > Save as PLC Engineering File (QV108) of a project from a PLC export: the name of
// a file that exists is asked about (62208: No asks for another name), the remembered
// default of the device-password question is kept, a device password the QV108 cannot
// take over Modbus (more than four digits or not a number) is refused (62950) and asked
// again, and without a template password the file opens without asking one.
TEST_F(ProjectCommands, SaveAsPlcEngineeringFileOfAQv108ProjectTakesOnlyAModbusCode)
{
    g_options.m_bVisibleNewInfo = true;
    g_options.m_strTemplateDir = (m_dir / "templates").string() + "/";
    fs::remove_all(g_options.m_strTemplateDir);
    fs::create_directories(g_options.m_strTemplateDir);
    std::ofstream(g_options.m_strTemplateDir + "oven.vkd") << "taken";
    Settings().WriteProfileInt("Settings", "PasswordDevice", 256);
    Settings().WriteProfileInt("Settings", "PasswordTemplate", 0);
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    f.values = {{"PArA_PID2_SP", "180"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    CMainFrame* pFrame = App().GetMainFrame();
    m_prompts.m_files = {pro.string()};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV108);
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_40), nullptr);
    EXPECT_TRUE(pFrame->GetCommandAction(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_40)->isEnabled());
    EXPECT_FALSE(pFrame->GetCommandAction(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_16)->isEnabled());

    // 62208 No, 62205 Yes, 62950 OK twice, 62206 No, then the saved message.
    m_prompts.m_answers = {CCorePrompts::kIdNo, CCorePrompts::kIdYes, CCorePrompts::kIdOk, CCorePrompts::kIdOk,
                           CCorePrompts::kIdNo, CCorePrompts::kIdOk};
    {
        CModalSteps script({EnterName("oven", "oven"), EnterName("oven", "oven 2"),
                            EnterPassword("Device password", "secret", "secret"),
                            EnterPassword("Device password", "12345", "12345"),
                            EnterPassword("Device password", "4711", "4711")});
        pFrame->ExecuteCommand(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_40);
        EXPECT_EQ(script.Handled(), 5u);
    }
    ASSERT_GE(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], "The template \"oven\" already exists. Overwrite it?");
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{62205, 62950, 62950, 62206}));
    EXPECT_EQ(m_prompts.m_buttons[0], CCorePrompts::kYesNo | CCorePrompts::kDefButton2) << "No was remembered";
    EXPECT_EQ(m_prompts.m_buttons[3], CCorePrompts::kYesNo) << "Yes was remembered";
    EXPECT_EQ(Settings().GetProfileInt("Settings", "PasswordDevice", -1), 0);
    EXPECT_EQ(Settings().GetProfileInt("Settings", "PasswordTemplate", -1), 256);
    EXPECT_EQ(ReadText(g_options.m_strTemplateDir + "oven.vkd"), "taken") << "No left the other file alone";
    const fs::path vkd = fs::path(g_options.m_strTemplateDir) / "oven 2.vkd";
    ASSERT_TRUE(fs::exists(vkd));
    std::string device, project;
    ASSERT_TRUE(StoredPasswords(vkd, device, project));
    EXPECT_TRUE(device.starts_with("$VKO1$")) << "recoverable, not in clear";
    EXPECT_EQ(project, "") << "no template password";

    // Opened as a template it asks for no password and carries the device password.
    {
        CModalSteps script({[](QWidget* pModal) {
            auto* pChooser = dynamic_cast<CTemplateSelectDlg*>(pModal);
            ASSERT_NE(pChooser, nullptr) << pModal->metaObject()->className();
            auto* pCombo = pChooser->GetItem<QComboBox>(IDC_TEMPLATE_COMBO);
            const int i = pCombo->findText(QStringLiteral("oven 2"));
            ASSERT_GE(i, 0);
            pCombo->setCurrentIndex(i);
            pChooser->GetItem<QAbstractButton>(IDOK)->click();
        }});
        pFrame->ExecuteCommand(ID_NEW_FROM_TEMPLATE_40);
        ProcessEvents();
        EXPECT_EQ(script.Handled(), 1u) << "no password dialog";
    }
    auto* pAgain = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pAgain, nullptr);
    ASSERT_NE(pAgain->m_pParamSet, nullptr);
    EXPECT_EQ(pAgain->m_pParamSet->m_Device.m_nType, TYPE_QV108);
    EXPECT_EQ(pAgain->m_pParamSet->m_strDevicePassword, CPasswordProtect::Pad("4711"));
    EXPECT_FLOAT_EQ(static_cast<float>(pAgain->m_pParamSet->GetValue("PArA_PID2_SP")), 180.0f);
}

// File > Import > QV108 PLC project with the PLC tool running on a modified project: the
// person takes its project (62216) and has it saved (62218); the tool saves it, the new
// type-40 project holds the saved values and its tree shows the blocks. Closed, nothing
// was left in the program folder.
TEST_F(ProjectCommands, NewQv108ProjectFromTheRunningPlcTool)
{
    const auto programFolder = [] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(platform::ProgramDir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = programFolder();
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}, {6, 12, "Oven.Control.Ramp_6"}};
    f.values = {{"PArA_PID2_SP", "180"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    platform::CChildProcess resident;
    ASSERT_TRUE(resident.Start(tool.Program(), {pro.string(), "--set", "PArA_PID2_SP=215.5"}));
    struct SEnd
    {
        platform::CChildProcess& p;
        ~SEnd() { p.Kill(); }
    } endResident {resident};
    // The resident tool's window comes when that process has started, however busy the machine.
    testutil::WaitUntil([] { return plc::CountCoDeSysWindows() == 1; });
    ASSERT_EQ(plc::CountCoDeSysWindows(), 1);

    g_options.m_bVisibleNewInfo = true; // the windows the user sees
    CMainFrame* pFrame = App().GetMainFrame();
    pFrame->show();
    m_prompts.m_answers = {CCorePrompts::kIdYes, CCorePrompts::kIdYes};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned> {62216, 62218}));
    EXPECT_EQ(m_prompts.m_nFileChoices, 0);
    std::string text;
    {
        std::ifstream in(pro, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("value PArA_PID2_SP 215.5\n"), std::string::npos) << "the tool saved its project";
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    CParamSet* pSet = pDoc->m_pParamSet;
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_Device.m_nType, TYPE_QV108);
    EXPECT_EQ(pSet->m_nFunctionCount, 2);
    ASSERT_NE(pSet->FindEntry("PArA_PID2_SP"), nullptr);
    EXPECT_FLOAT_EQ(pSet->FindEntry("PArA_PID2_SP")->m_fValue, 215.5f);
    EXPECT_EQ(g_options.m_strCoDeSysProject, pro.string());
    // The parameter window's tree shows both blocks under their hierarchy.
    ProcessEvents();
    auto* pParams = dynamic_cast<CParameterFrame*>(pDoc->m_pParameterFrame);
    ASSERT_NE(pParams, nullptr);
    QTreeWidget* pTree = pParams->m_pCategoryView->GetTree();
    pTree->expandAll();
    QStringList shown;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* pItem) {
        shown << pItem->text(0);
        for (int i = 0; i < pItem->childCount(); ++i)
            walk(pItem->child(i));
    };
    for (int i = 0; i < pTree->topLevelItemCount(); ++i)
        walk(pTree->topLevelItem(i));
    const QString joined = shown.join("|");
    EXPECT_TRUE(shown.contains("Oven") && shown.contains("Control")) << joined.toStdString();
    // Each block by the name the PLC project gives it, never by an entry's name.
    EXPECT_TRUE(shown.contains("PID_2")) << joined.toStdString();
    EXPECT_TRUE(shown.contains("Ramp_6")) << joined.toStdString();
    EXPECT_FALSE(joined.contains("TEXT_FB")) << joined.toStdString();
    pParams->showMaximized();
    ProcessEvents();
    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(pFrame->grab().toImage().save(dir + "/new_qv108_from_plc_tool.png"));
    // The main window's record: this process's, titled as the frame (the window adds the
    // maximised child's title after it).
    const std::vector<platform::SWindowRecord> mains = platform::FindWindowRecordsByClass(CMainFrame::kWindowClass);
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_EQ(mains[0].m_nPid, getpid());
    EXPECT_EQ(pFrame->windowTitle().toStdString().rfind(mains[0].m_strTitle, 0), 0u) << mains[0].m_strTitle;
    EXPECT_NE(mains[0].m_strTitle.find("oven.pro"), std::string::npos) << mains[0].m_strTitle;

    pDoc->SetModifiedFlag(false);
    App().CloseAllDocuments();
    ProcessEvents();
    EXPECT_EQ(DocumentCount(), 0u);
    resident.Kill();
    EXPECT_EQ(programFolder(), before) << "the program folder is unchanged";
}


// The files of the private temporary folder of the PLC coupling.
std::vector<std::string> PlcTempFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(plc::TempFolder(), ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// File > Export into the PLC Project of a QV108 project: the person takes the last PLC
// project (62219 Yes), which the running tool has open and modified: it is saved first
// (62218 Yes), the project's values are imported into it, the tool reads it again and
// 62215 says so. An import that fails (the project chosen is no PLC project) shows 62851;
// no temporary file is left in either case.
TEST_F(ProjectCommands, ExportIntoThePlcProjectSavesTheRunningToolsProjectFirst)
{
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    f.values = {{"PArA_PID2_SP", "180"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    CMainFrame* pFrame = App().GetMainFrame();
    m_prompts.m_files = {pro.string()};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV108);
    ASSERT_EQ(g_options.m_strCoDeSysProject, pro.string());
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(CVaskoraDoc::ID_EXPORT_PLC_PROJECT), nullptr) << "in the File menu";
    EXPECT_TRUE(pFrame->GetCommandAction(CVaskoraDoc::ID_EXPORT_PLC_PROJECT)->isEnabled());
    EXPECT_FALSE(pFrame->GetCommandAction(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST)->isEnabled()) << "not for a QV108";
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("PArA_PID2_SP", 300.0f));

    // The tool runs with the project, changed there and not saved.
    platform::CChildProcess resident;
    ASSERT_TRUE(resident.Start(tool.Program(), {pro.string(), "--set", "Note_Operator=Kim"}));
    struct SEnd
    {
        platform::CChildProcess& p;
        ~SEnd() { p.Kill(); }
    } endResident{resident};
    // The resident tool's window comes when that process has started, however busy the machine.
    testutil::WaitUntil([] { return plc::CountCoDeSysWindows() == 1; });
    ASSERT_EQ(plc::CountCoDeSysWindows(), 1);
    const std::vector<std::string> tempBefore = PlcTempFiles();
    m_prompts.m_asked.clear();
    m_prompts.m_texts.clear();
    m_prompts.m_answers = {CCorePrompts::kIdYes, CCorePrompts::kIdYes, CCorePrompts::kIdOk};
    pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_PLC_PROJECT);
    ProcessEvents();
    CLocString question;
    ASSERT_TRUE(question.FormatRes(62219, pro.string()));
    EXPECT_EQ(m_prompts.m_texts, (std::vector<std::string>{question}));
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{62218, 62215}));
    EXPECT_EQ(m_prompts.m_nFileChoices, 1) << "only the project's own file choice";
    const std::string text = ReadText(pro);
    EXPECT_NE(text.find("value Note_Operator Kim\n"), std::string::npos) << "saved before the import\n" << text;
    EXPECT_NE(text.find("value PArA_PID2_SP 300\n"), std::string::npos) << "the project's value imported\n" << text;
    std::string open;
    bool bModified = true;
    ASSERT_TRUE(plc::GetCoDeSysProject(open, bModified));
    EXPECT_EQ(open, pro.string());
    EXPECT_FALSE(bModified);
    EXPECT_EQ(PlcTempFiles(), tempBefore);

    // Another project chosen, which the tool cannot read: 62851, nothing remembered.
    resident.Kill();
    const fs::path broken = m_dir / "broken.pro";
    std::ofstream(broken) << "not a project\n";
    m_prompts.m_asked.clear();
    m_prompts.m_texts.clear();
    m_prompts.m_proposed.clear();
    m_prompts.m_answers = {CCorePrompts::kIdNo, CCorePrompts::kIdOk};
    m_prompts.m_saveFiles = {broken.string()};
    pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_PLC_PROJECT);
    ProcessEvents();
    EXPECT_EQ(m_prompts.m_texts, (std::vector<std::string>{question}));
    EXPECT_EQ(m_prompts.m_proposed, (std::vector<std::string>{"oven.pro"}));
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{62851}));
    EXPECT_EQ(ReadText(broken), "not a project\n");
    EXPECT_EQ(g_options.m_strCoDeSysProject, pro.string());
    EXPECT_EQ(PlcTempFiles(), tempBefore);

    // Cancel of the file choice: nothing asked further, nothing left.
    m_prompts.m_asked.clear();
    m_prompts.m_answers = {CCorePrompts::kIdNo};
    pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_PLC_PROJECT);
    EXPECT_TRUE(m_prompts.m_asked.empty());
    EXPECT_EQ(PlcTempFiles(), tempBefore);

    // Without a last PLC project there is nothing to offer: the file choice comes at once,
    // proposing the project's title.
    g_options.m_strCoDeSysProject.clear();
    m_prompts.m_texts.clear();
    m_prompts.m_proposed.clear();
    pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_PLC_PROJECT);
    EXPECT_TRUE(m_prompts.m_texts.empty());
    EXPECT_EQ(m_prompts.m_proposed, (std::vector<std::string>{pDoc->GetTitle() + ".pro"}));
    EXPECT_EQ(PlcTempFiles(), tempBefore);
    pDoc->SetModifiedFlag(false);
}

// File > Send of a PLC engineering project: it is saved as its stored PLC file first, that
// file goes to the mail client (our stand-in for xdg-email records its arguments), and the
// project has its former path name and title again. Without a mail client the command is
// not offered.
TEST_F(ProjectCommands, MailOfAPlcProjectSendsItsStoredFileAndKeepsPathAndTitle)
{
    const fs::path bin = m_dir / "mailbin";
    fs::create_directories(bin);
    const fs::path log = m_dir / "mail.log";
    {
        std::ofstream script(bin / "xdg-email");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\nexit 0\n";
    }
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    CScopedEnv path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());

    g_options.m_strTemplateDir = (m_dir / "templates").string() + "/";
    fs::remove_all(g_options.m_strTemplateDir);
    CTestPlcTool tool(m_dir / "tool");
    ASSERT_TRUE(tool.Ok());
    importfixtures::SFbFile f;
    f.blocks = {{2, 7, "Oven.Control.PID_2"}};
    f.values = {{"PArA_PID2_SP", "180"}};
    const fs::path pro = m_dir / "oven.pro";
    std::ofstream(pro) << importfixtures::MakeFbFile(f);
    CMainFrame* pFrame = App().GetMainFrame();
    m_prompts.m_files = {pro.string()};
    pFrame->ExecuteCommand(ID_NEW_PROJECT_40);
    ProcessEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(OnlyDocument());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(g_appState.m_bOpenAsTemplate);
    const std::string title = pDoc->GetTitle();
    const std::string pathName = pDoc->GetPathName();
    g_options.m_strLastFile = "/projects/last.vkt";
    pFrame->UpdateCmdUI();
    ASSERT_NE(pFrame->GetCommandAction(CVaskoraDoc::ID_FILE_SEND_MAIL), nullptr) << "in the File menu";
    EXPECT_TRUE(pFrame->GetCommandAction(CVaskoraDoc::ID_FILE_SEND_MAIL)->isEnabled());
    // Save and Save As only where the window's menu lacks the PLC engineering file.
    ASSERT_NE(pFrame->MDIGetActive(), nullptr);
    const bool bInMenu = pFrame->MDIGetActive()->GetMenu().FindCommand(CVaskoraDoc::ID_SAVE_PLC_TEMPLATE_40) != nullptr;
    EXPECT_EQ(pFrame->GetCommandAction(ID_FILE_SAVE)->isEnabled(), !bInMenu);
    EXPECT_EQ(pFrame->GetCommandAction(ID_FILE_SAVE_AS)->isEnabled(), !bInMenu);

    // 62205 No (no device password), 62206 No, the saved message.
    m_prompts.m_asked.clear();
    m_prompts.m_answers = {CCorePrompts::kIdNo, CCorePrompts::kIdNo, CCorePrompts::kIdOk};
    {
        CModalSteps script({EnterName("oven", "oven mail")});
        pFrame->ExecuteCommand(CVaskoraDoc::ID_FILE_SEND_MAIL);
        EXPECT_EQ(script.Handled(), 1u);
    }
    const fs::path vkd = fs::path(g_options.m_strTemplateDir) / "oven mail.vkd";
    ASSERT_TRUE(fs::exists(vkd));
    EXPECT_EQ(m_prompts.m_asked, (std::vector<unsigned>{62205, 62206})) << "no failure message";
    std::vector<std::string> args;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
    }
    const auto attach = std::find(args.begin(), args.end(), "--attach");
    ASSERT_NE(attach, args.end()) << ReadText(log);
    ASSERT_NE(attach + 1, args.end());
    const std::string message = ReadText(*(attach + 1));
    EXPECT_NE(message.find("filename*=UTF-8''oven%20mail.vkd"), std::string::npos) << message.substr(0, 600);
    // The attachment is the stored file as written (base64 of its first line).
    EXPECT_EQ(ReadText(vkd).substr(0, 12), "[VyArcHdr]\r\n");
    EXPECT_NE(message.find("W1Z5QXJjSGRyXQ0K"), std::string::npos);
    EXPECT_EQ(pDoc->GetTitle(), title);
    EXPECT_EQ(pDoc->GetPathName(), pathName);
    EXPECT_EQ(g_options.m_strLastFile, "/projects/last.vkt");
    fs::remove_all(fs::path(*(attach + 1)).parent_path());

    // Without a mail client.
    CScopedEnv none("PATH", (m_dir / "nothing").c_str());
    pFrame->UpdateCmdUI();
    EXPECT_FALSE(pFrame->GetCommandAction(CVaskoraDoc::ID_FILE_SEND_MAIL)->isEnabled());
    pDoc->SetModifiedFlag(false);
}

} // namespace

