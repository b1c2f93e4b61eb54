// Windows that end while their project is built or changed, in the program's main window
// with the program's pumping (offscreen): File New of three device families from the
// menu and from the welcome dialog; a close posted to every window of the project in the
// middle of creating, loading and refreshing a device; Change Type and a device switch,
// which must leave a parameter window; and the end of the session asked for while a
// dialog is open.
#include "app/mainframe.h"
#include "app/optionsdlg.h"
#include "app/quitrequest.h"
#include "app/vaskoraapp.h"
#include "app/welcomedlg.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "common/optionsguard.h"
#include "common/programpump.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetypes.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "project/deviceselectdlg.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"
#include "project/projectids.h"
#include "project/projecttest.h"
#include "project/vaskoradoc.h"
#include "ui/doctemplate.h"
#include "ui/mdichildwndx.h"
#include "ui/progressdlg.h"
#include "ui/propertygrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testutil::CModalSteps;

// Every question answered as set (Yes unless told otherwise); each one asked is kept.
class CAnsweringPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned) override
    {
        m_asked.push_back(nMessageId);
        return m_nMessageAnswer;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return m_nTextAnswer;
    }
    bool ChooseSaveFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    int m_nMessageAnswer = kIdYes;
    int m_nTextAnswer = kIdNo; // the save question: the changes are let go
    std::vector<unsigned> m_asked;
    std::vector<std::string> m_texts;
};

// The device selection's step: the device of `type` with its default options, OK.
std::function<void(QWidget*)> ChooseDevice(int type)
{
    return [type](QWidget* pModal) {
        auto* pSelect = dynamic_cast<CDeviceSelectDlg*>(pModal);
        ASSERT_NE(pSelect, nullptr) << pModal->metaObject()->className();
        pSelect->m_device = projecttest::Device(type);
        pSelect->accept();
    };
}

void ProcessEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Where in a device's build the test acts. The progress window tells the stages apart by
// its status text and the ranges set after it: creating (62762) sets the device's range,
// then the entry list's, the server refresh's and the validation's; loading (62763) the
// device's, the entry list's, the server refresh's and the read of the project's values.
enum class EStage { None, CreateRefresh, CreateValidate, LoadRefresh, LoadRead };

struct SStageMark
{
    unsigned nStatusText;
    int nRange; // 1-based, counted from the status text
};

SStageMark MarkOf(EStage stage)
{
    switch (stage) {
    case EStage::CreateRefresh:
        return {IDS_PROGRESS_CREATING, 3};
    case EStage::CreateValidate:
        return {IDS_PROGRESS_CREATING, 4};
    case EStage::LoadRefresh:
        return {IDS_PROGRESS_LOADING, 3};
    case EStage::LoadRead:
        return {IDS_PROGRESS_LOADING, 4};
    case EStage::None:
        break;
    }
    return {0, 0};
}

// The program's progress window with a watch on it: at the first bar step of the chosen
// stage, a close is posted to every window in the main window (as its close button would
// send one), and the window's own pumping runs it in the middle of the operation.
class CStageSink : public platform::CProgressSink
{
public:
    explicit CStageSink(CProgressDlg& dlg) : m_dlg(dlg) {}

    void Arm(EStage stage)
    {
        m_mark = MarkOf(stage);
        m_nRanges = -1;
        m_nPosted = 0;
    }
    int Posted() const { return m_nPosted; }

    bool Show(unsigned nTemplateId) override { return m_dlg.Show(nTemplateId); }
    void Close() override { m_dlg.Close(); }
    bool IsOpen() const override { return m_dlg.IsOpen(); }
    void SetCaption(const std::string& text) override { m_dlg.SetCaption(text); }
    void SetTitle(const std::string& text) override { m_dlg.SetTitle(text); }
    void SetInfo(const std::string& text) override
    {
        if (m_mark.nStatusText != 0 && text == LoadResString(m_mark.nStatusText))
            m_nRanges = 0;
        m_dlg.SetInfo(text);
    }
    void SetRange(int nMin, int nMax, int nStep) override
    {
        if (m_nRanges >= 0)
            ++m_nRanges;
        m_dlg.SetRange(nMin, nMax, nStep);
    }
    void SetPos(int nPos) override
    {
        if (m_nRanges == m_mark.nRange && m_nPosted == 0)
            PostCloses();
        m_dlg.SetPos(nPos);
    }
    int StepIt() override { return m_dlg.StepIt(); }
    bool SetBarActive(bool bActive) override { return m_dlg.SetBarActive(bActive); }
    void SetCounter(int n, int nTotal) override { m_dlg.SetCounter(n, nTotal); }
    void AppendLog(const std::string& text) override { m_dlg.AppendLog(text); }
    void AppendLogRes(unsigned nId) override { m_dlg.AppendLogRes(nId); }
    void SetLogText(const std::string& text) override { m_dlg.SetLogText(text); }
    void EnableOk(bool bEnable) override { m_dlg.EnableOk(bEnable); }
    void SetOkCaption(const std::string& text) override { m_dlg.SetOkCaption(text); }
    std::string GetLastMessage() const override { return m_dlg.GetLastMessage(); }

private:
    void PostCloses()
    {
        if (CMDIFrameWnd* pMain = AfxGetMainWnd())
            for (CMDIChildWnd* pFrame : pMain->GetChildFrames())
                if (pFrame->IsWindow()) {
                    QCoreApplication::postEvent(pFrame, new QCloseEvent);
                    ++m_nPosted;
                }
        // Counted also when no window stood, so that it happens once per stage.
        m_nPosted = std::max(m_nPosted, 1);
    }

    CProgressDlg& m_dlg;
    SStageMark m_mark{0, 0};
    int m_nRanges = -1;
    int m_nPosted = 0;
};

class Reentry : public ::testing::Test
{
public:                  // the cases' steps are lambdas that take the fixture
    CProgramPump m_pump; // the program's pumping
    testutil::COptionsGuard m_options; // the options as the test found them

    static void SetUpTestSuite()
    {
        // The parameter window comes from the program's own frame class (created by name).
        ASSERT_NE(CRuntimeClass::FromName("CParameterFrame"), nullptr);
    }
    void SetUp() override
    {
        SetCorePrompts(&m_prompts);
        g_options = COptions();
        g_options.InitForStartup("TAVU Vadavoziduzi");
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        CRegistry& reg = CRegistry::Instance();
        reg.WriteProfileInt("Startup", "WelcomeSelect", 2);
        reg.WriteProfileInt("Options", "Startup", 2); // the last project, of which there is none
        reg.WriteProfileString("Options", "LastFile", "");
        platform::SetProgressSink(0, &m_stages);
        platform::SetProgressSink(1, &g_progressDlg2);
        m_dir = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "reentry";
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        m_pApp.reset();
        ProcessEvents();
        platform::SetProgressSink(0, nullptr);
        platform::SetProgressSink(1, nullptr);
        SetCorePrompts(nullptr);
        g_options = COptions();
    }

    // An English start in the Tavu edition; with bWelcome the welcome dialog asks first.
    bool Start(bool bWelcome, std::vector<std::function<void(QWidget*)>> dialogs = {})
    {
        CRegistry::Instance().WriteProfileInt("Options", "Startup", bWelcome ? 0 : 2);
        m_pApp = std::make_unique<CVaskoraApp>();
        CModalSteps steps(std::move(dialogs));
        const bool ok = m_pApp->InitInstance({"/language=english"});
        if (ok)
            m_pApp->GetMainFrame()->resize(1024, 768);
        return ok;
    }
    void SetWindowOptions(bool bInfo)
    {
        g_options.m_bVisibleNewInfo = bInfo;
        g_options.m_bVisibleOpenInfo = bInfo;
        g_options.m_bVisibleNewSimulation = false;
        g_options.m_bVisibleOpenSimulation = false;
    }
    std::vector<CDocument*> Documents() const
    {
        std::vector<CDocument*> docs;
        for (CMultiDocTemplate* pTemplate : m_pApp->GetDocTemplates())
            for (CDocument* pDoc : pTemplate->GetDocuments())
                docs.push_back(pDoc);
        return docs;
    }
    CVaskoraDoc* Project() const
    {
        const auto docs = Documents();
        return docs.size() == 1 ? dynamic_cast<CVaskoraDoc*>(docs.front()) : nullptr;
    }
    // File New through the menu command and the device selection.
    void NewFromMenu(int type)
    {
        CModalSteps steps({ChooseDevice(type)});
        m_pApp->GetMainFrame()->ExecuteCommand(ID_FILE_NEW);
        EXPECT_EQ(steps.Handled(), 1u);
        ProcessEvents();
    }
    std::string SavedProject(const char* name, int type)
    {
        CProjectCore project;
        auto slot = std::make_unique<CProjectDevice>();
        EXPECT_TRUE(slot->Create(projecttest::Device(type)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(project.SaveProject(path, -1));
        return path;
    }
    static bool IsLive(const CMDIChildWndX* pFrame) { return pFrame && pFrame->IsWindow() && !pFrame->IsClosing(); }

    // What every step must leave: no window in the main window that is gone, every
    // project with a window of its own, its remembered windows either none or live, and
    // no progress window holding the main window.
    void ExpectConsistent(const std::string& what)
    {
        SCOPED_TRACE(what);
        CMainFrame* pMain = m_pApp->GetMainFrame();
        ASSERT_NE(pMain, nullptr);
        for (CMDIChildWnd* pFrame : pMain->GetChildFrames())
            EXPECT_TRUE(pFrame->IsWindow());
        for (CDocument* pDoc : Documents()) {
            EXPECT_FALSE(pDoc->GetFrames().empty()) << "a project without a window";
            auto* pProject = dynamic_cast<CVaskoraDoc*>(pDoc);
            if (!pProject)
                continue;
            for (const CMDIChildWndX* pFrame :
                 {pProject->m_pParameterFrame, pProject->m_pProjectInfoFrame, pProject->m_pAnchorFrame}) {
                EXPECT_TRUE(!pFrame || pFrame->IsWindow());
            }
        }
        EXPECT_FALSE(g_progressDlg.IsOpen());
        EXPECT_TRUE(pMain->isEnabled());
    }

    CAnsweringPrompts m_prompts;
    CStageSink m_stages{g_progressDlg};
    EStage m_stage = EStage::None;
    std::unique_ptr<CVaskoraApp> m_pApp;
    fs::path m_dir;
};

// Mended: File New crashed on a real X server. The new project posts its anchor's close
// once its own windows stand, and the rest of the build dispatched messages: the close
// ran, and the initial update went to the deleted anchor. Each family, from the menu and
// from the welcome dialog, with and without the information window.
TEST_F(Reentry, FileNewOfEachFamilyFromMenuAndWelcomeLeavesItsWindows)
{
    struct SCase
    {
        int nType;
        bool bWelcome;
        bool bInfo;
    };
    std::vector<SCase> cases;
    for (const int type : {TYPE_QV90, TYPE_QV90P, TYPE_FY35}) // Q90S, Q90P, FY35
        for (const bool bWelcome : {false, true})
            for (const bool bInfo : {false, true})
                cases.push_back({type, bWelcome, bInfo});
    for (const SCase& c : cases) {
        const std::string what = "type " + std::to_string(c.nType) + (c.bWelcome ? ", welcome" : ", menu") +
                                 (c.bInfo ? ", information window" : "");
        SCOPED_TRACE(what);
        if (c.bWelcome) {
            ASSERT_TRUE(Start(true, {[](QWidget* pModal) {
                                         auto* pWelcome = dynamic_cast<CWelcomeDlg*>(pModal);
                                         ASSERT_NE(pWelcome, nullptr) << pModal->metaObject()->className();
                                         pWelcome->GetItem<QRadioButton>(IDC_WELCOME_NEW)->setChecked(true);
                                         pWelcome->accept();
                                     },
                                     ChooseDevice(c.nType)}));
            SetWindowOptions(c.bInfo);
            ProcessEvents(); // the deferred File New
        } else {
            ASSERT_TRUE(Start(false));
            SetWindowOptions(c.bInfo);
            NewFromMenu(c.nType);
        }
        CVaskoraDoc* pDoc = Project();
        ASSERT_NE(pDoc, nullptr);
        ASSERT_GT(pDoc->GetDeviceCount(), 0);
        EXPECT_EQ(pDoc->GetDevice(0)->m_devType.m_nType, c.nType);
        EXPECT_TRUE(IsLive(pDoc->m_pParameterFrame));
        EXPECT_EQ(IsLive(pDoc->m_pProjectInfoFrame), c.bInfo);
        EXPECT_EQ(pDoc->m_pAnchorFrame, nullptr) << "the anchor goes once the project's windows stand";
        CMDIChildWnd* pActive = m_pApp->GetMainFrame()->MDIGetActive();
        ASSERT_NE(pActive, nullptr);
        EXPECT_TRUE(pActive->IsWindow());
        EXPECT_EQ(pActive->GetActiveDocument(), pDoc);
        ExpectConsistent(what);
        m_pApp.reset();
        ProcessEvents();
    }
}

// A close posted to every window of the project while a device is created, loaded or
// refreshed from its server (the progress window dispatches it there): nothing uses a
// window that has gone, and the project either keeps windows of its own or is closed.
TEST_F(Reentry, ClosesPostedInTheMiddleOfABuildLeaveAConsistentProgram)
{
    struct SCase
    {
        const char* what;
        EStage stage;
        std::function<void(Reentry&)> run;
    };
    const std::string saved = SavedProject("saved.vkt", TYPE_QV90P);
    const auto fileNew = [](Reentry& t) { t.NewFromMenu(TYPE_QV90P); };
    const auto open = [saved](Reentry& t) {
        t.m_pApp->OpenDocumentFile(saved.c_str());
        ProcessEvents();
    };
    const auto changeType = [](Reentry& t) {
        t.m_stages.Arm(EStage::None);
        t.NewFromMenu(TYPE_QV90);
        ASSERT_NE(t.Project(), nullptr);
        t.m_stages.Arm(t.m_stage);
        CModalSteps steps({ChooseDevice(TYPE_QV90P)});
        t.m_pApp->GetMainFrame()->ExecuteCommand(CProjectCore::ID_DEVICE_CHANGE_TYPE);
        ProcessEvents();
    };
    const SCase cases[] = {
        {"File New, refresh", EStage::CreateRefresh, fileNew},
        {"File New, validation", EStage::CreateValidate, fileNew},
        {"open, refresh", EStage::LoadRefresh, open},
        {"open, read", EStage::LoadRead, open},
        {"Change Type, refresh", EStage::CreateRefresh, changeType},
        {"Change Type, validation", EStage::CreateValidate, changeType},
    };
    for (const SCase& c : cases) {
        for (const bool bInfo : {false, true}) {
            const std::string what = std::string(c.what) + (bInfo ? ", information window" : "");
            SCOPED_TRACE(what);
            ASSERT_TRUE(Start(false));
            SetWindowOptions(bInfo);
            m_stage = c.stage;
            m_stages.Arm(c.stage);
            c.run(*this);
            EXPECT_GT(m_stages.Posted(), 0) << "the stage was not reached";
            m_stages.Arm(EStage::None);
            ProcessEvents();
            ExpectConsistent(what);
            // The program goes on: a new project opens its windows as ever.
            NewFromMenu(TYPE_FY35);
            ASSERT_NE(Project(), nullptr);
            EXPECT_TRUE(IsLive(Project()->m_pParameterFrame));
            ExpectConsistent(what + ", then File New");
            m_pApp.reset();
            ProcessEvents();
        }
    }
}

// Mended: after Change Type and after a device switch the rebuilt windows asked for the
// parameter window while the old one was only about to close, activated that one, and
// the project was left without a parameter window.
TEST_F(Reentry, ChangeTypeAndDeviceSwitchLeaveAParameterWindow)
{
    for (const bool bInfo : {false, true}) {
        SCOPED_TRACE(bInfo ? "information window" : "parameter window only");
        ASSERT_TRUE(Start(false));
        SetWindowOptions(bInfo);
        NewFromMenu(TYPE_QV90);
        CVaskoraDoc* pDoc = Project();
        ASSERT_NE(pDoc, nullptr);
        const QPointer<CMDIChildWndX> pFirst = pDoc->m_pParameterFrame;
        ASSERT_TRUE(IsLive(pFirst));
        {
            CModalSteps steps({ChooseDevice(TYPE_QV90P)});
            m_pApp->GetMainFrame()->ExecuteCommand(CProjectCore::ID_DEVICE_CHANGE_TYPE);
            EXPECT_EQ(steps.Handled(), 1u);
        }
        ProcessEvents();
        ASSERT_EQ(Project(), pDoc);
        EXPECT_EQ(pDoc->GetDevice(0)->m_devType.m_nType, TYPE_QV90P);
        EXPECT_TRUE(IsLive(pDoc->m_pParameterFrame)) << "no parameter window after Change Type";
        EXPECT_TRUE(!pFirst || !pFirst->IsWindow()) << "the old parameter window stays";
        EXPECT_NE(pDoc->m_pParameterFrame, pFirst.data());
        ExpectConsistent("Change Type");

        // A second device, made current with its windows.
        pDoc->AddDevice(projecttest::Device(TYPE_FY35));
        const QPointer<CMDIChildWndX> pBefore = pDoc->m_pParameterFrame;
        pDoc->SelectDevice(1, true);
        ProcessEvents();
        EXPECT_EQ(pDoc->m_nDevice, 1);
        EXPECT_TRUE(IsLive(pDoc->m_pParameterFrame)) << "no parameter window after the device switch";
        EXPECT_TRUE(!pBefore || !pBefore->IsWindow()) << "the old parameter window stays";
        EXPECT_NE(pDoc->m_pParameterFrame, pBefore.data());
        EXPECT_EQ(IsLive(pDoc->m_pProjectInfoFrame), bInfo);
        ExpectConsistent("device switch");
        m_pApp.reset();
        ProcessEvents();
    }
}

// The end of the session while the options dialog is open: the request waits for the
// dialog, then the close command runs with its save question, and the settings the
// dialog changed are written at the exit.
TEST_F(Reentry, TerminationSignalWhileADialogIsOpenClosesAfterTheDialog)
{
    ASSERT_TRUE(Start(false));
    SetWindowOptions(false);
    NewFromMenu(TYPE_QV90);
    ASSERT_NE(Project(), nullptr);
    Project()->SetModifiedFlag(true);
    g_options.m_bTooltipsParameter = true;
    CQuitRequest quit;
    ASSERT_TRUE(quit.InstallSignalHandlers());
    const QPointer<CMainFrame> pMain = m_pApp->GetMainFrame();

    bool bWaitedForTheDialog = false;
    size_t nQuestionsWhileOpen = 1;
    {
        CModalSteps steps({[&](QWidget* pModal) {
            auto* pDlg = dynamic_cast<COptionsDlg*>(pModal);
            ASSERT_NE(pDlg, nullptr) << pModal->metaObject()->className();
            ASSERT_EQ(std::raise(SIGTERM), 0);
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 400)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            bWaitedForTheDialog = quit.IsRequested() && pModal->isVisible() && pMain && !pMain->IsDestroyed();
            nQuestionsWhileOpen = m_prompts.m_texts.size();
            // Tooltips off, then OK.
            CPropertyGrid& grid = *pDlg->GetGrid();
            const std::string label = LoadResString(62610);
            for (int r = 1; r < grid.GetRows(); ++r)
                if (grid.GetRowKind(r) != CPropertyGrid::ROW_GROUP && grid.GetTextMatrix(r, 0) == label)
                    grid.SetListSelection(r, 1, 0, false);
            pDlg->GetItem<QPushButton>(IDOK)->click();
        }});
        pMain->ExecuteCommand(ID_VIEW_OPTIONS);
        EXPECT_EQ(steps.Handled(), 1u);
    }
    EXPECT_TRUE(bWaitedForTheDialog) << "the request ran, or was dropped, while the dialog was open";
    EXPECT_EQ(nQuestionsWhileOpen, 0u);
    EXPECT_FALSE(g_options.m_bTooltipsParameter);
    QElapsedTimer t;
    t.start();
    while (pMain && !pMain->IsDestroyed() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(pMain.isNull());
    EXPECT_TRUE(pMain->IsDestroyed()) << "the program did not close after the dialog";
    ASSERT_EQ(m_prompts.m_texts.size(), 1u) << "the save question of the close command";
    EXPECT_TRUE(Documents().empty());
    // The exit as the program runs it: the changed setting reaches the settings file.
    m_pApp->ExitInstance();
    const CRegistry& reg = CRegistry::Instance();
    std::ifstream in(reg.GetFilePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"TooltipsParameter\"=dword:00000000"), std::string::npos) << text;
}

} // namespace
