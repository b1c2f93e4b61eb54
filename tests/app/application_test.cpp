// The application object in the test process on the offscreen platform: the command
// line, the editions' resources, the start with its brand and welcome dialogs, the
// batch start and the batch log at exit, the language menu and commands with the
// restart, the recent files, and the deferred file commands.
#include "app/branddlg.h"
#include "app/mainframe.h"
#include "app/recentfilelist.h"
#include "app/vaskoraapp.h"
#include "app/welcomedlg.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "devmodel/coreprompts.h"
#include "platform/registry.h"
#include "ui/dialog.h"
#include "ui/doctemplate.h"
#include "ui/document.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Questions answered from a script; every question and text asked is kept.
class CScriptedPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned) override
    {
        m_asked.push_back(nMessageId);
        return Next();
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return Next();
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        ++m_nFileChoices;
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
    std::vector<unsigned> m_asked;
    std::vector<std::string> m_texts;
    int m_nFileChoices = 0;
};

// Handles the modal dialogs that come up, one handler each, in order.
class CModalScript
{
public:
    explicit CModalScript(std::vector<std::function<void(QWidget*)>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || pModal == m_pLast || m_nNext >= m_steps.size())
                return;
            m_pLast = pModal;
            m_seen.push_back(pModal->metaObject()->className());
            m_steps[m_nNext++](pModal);
        });
        m_timer.start(5);
    }
    size_t Handled() const { return m_nNext; }

private:
    std::vector<std::function<void(QWidget*)>> m_steps;
    size_t m_nNext = 0;
    QPointer<QWidget> m_pLast; // a later dialog may take the address of a deleted one
    std::vector<std::string> m_seen;
    QTimer m_timer;
};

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
    void SetUp() override
    {
        SetCorePrompts(&m_prompts);
        g_options = COptions();
    }
    void TearDown() override
    {
        m_pApp.reset();
        SetCorePrompts(nullptr);
        SetDialogHelpHandler(nullptr);
        g_options = COptions();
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
    // A start that needs no start dialog (brands chosen, start action without project).
    void PrepareQuietStartSettings()
    {
        g_options.InitForStartup("TAVU Vadavoziduzi");
        Settings().WriteProfileInt("Startup", "WelcomeSelect", 2);
        Settings().WriteProfileInt("Options", "Startup", 2);
        Settings().WriteProfileString("Options", "LastFile", "");
    }

    CScriptedPrompts m_prompts;
    std::unique_ptr<CVaskoraApp> m_pApp;
};

TEST(StartArgs, SwitchesAreWholeArgumentsAndTheJobIdIsRangeChecked)
{
    struct SCase
    {
        std::vector<std::string> args;
        bool bQuiet;
        bool bRestart;
        int nJobId;
        std::string file;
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
    };
    for (const SCase& c : cases) {
        const SStartArgs start = ParseStartArgs(c.args);
        const std::string what = c.args.front();
        EXPECT_EQ(start.m_bQuiet, c.bQuiet) << what;
        EXPECT_EQ(start.m_bRestart, c.bRestart) << what;
        EXPECT_EQ(start.m_nJobId, c.nJobId) << what;
        EXPECT_EQ(start.m_strFile, c.file) << what;
    }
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
        CModalScript script({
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
        CModalScript script({welcomeCancel});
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
        EXPECT_TRUE(g_options.m_bBatchMode);
        EXPECT_TRUE(g_options.m_bBatchAutoClose);
        EXPECT_EQ(g_options.m_strBatchFile, batch.string());
        EXPECT_EQ(g_options.m_nBatchJobId, bWithId ? 12 : -1);
        EXPECT_EQ(fs::path(App().m_strBatchDir), fs::path(dir.string() + "/"));
        if (bWithId) {
            g_options.m_messageLog = {"device 1 written", "device 2 failed"};
            App().ExitInstance();
            EXPECT_TRUE(g_options.m_messageLog.empty());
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
    EXPECT_FALSE(g_options.m_bRestart);

    m_prompts.m_answers = {CCorePrompts::kIdYes};
    pFrame->ExecuteCommand(32918);
    EXPECT_EQ(Settings().GetProfileInt("Options", "Language", -1), 0);
    EXPECT_TRUE(g_options.m_bRestart);
    ProcessEvents(); // the exit command reaches the main window
    EXPECT_TRUE(pFrame->IsDestroyed());
    App().ExitInstance();
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], (std::vector<std::string>{"/restart"}));
    EXPECT_FALSE(g_options.m_bRestart);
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

// A help topic without a help file or viewer says so instead of doing nothing.
TEST_F(Application, HelpWithoutAFileSaysSo)
{
    PrepareQuietStartSettings();
    ASSERT_TRUE(App().InitInstance({"/language=english"}));
    bool bOpened = false;
    App().m_openHelpFile = [&](const std::string&) { return bOpened = true; };
    ASSERT_TRUE(IsDialogHelpAvailable());
    if (g_language.GetHelpFile().empty()) {
        EXPECT_FALSE(ShowHelp(1082));
        ASSERT_EQ(m_prompts.m_texts.size(), 1u);
        EXPECT_NE(m_prompts.m_texts[0].find("help file"), std::string::npos) << m_prompts.m_texts[0];
        EXPECT_FALSE(bOpened);
    } else {
        EXPECT_TRUE(ShowHelp(1082));
        EXPECT_TRUE(bOpened);
    }
}

} // namespace
