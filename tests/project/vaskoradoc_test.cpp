// The project document in the program's main window (offscreen): new, File Open, Save,
// Save As and Close from the menus, the save question, the anchor frame, the closing
// order and the document faults mended here, and a screenshot of an open project.
#include "common/testpaths.h"
#include "app/mainframe.h"
#include "appcore/locstring.h"
#include "appcore/timetext.h"
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "common/dialogtexts.h"
#include "common/programpump.h"
#include "devmodel/paramset.h"
#include "online/trendrecorder.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "project/childframe.h"
#include "project/projectframe.h"
#include "project/projectinfoframe.h"
#include "project/runtimefactory.h"
#include "project/simulationframehook.h"
#include "project/tableeditcommit.h"
#include "project/vaskoradoc.h"
#include "app/batchdlg.h"
#include "common/answermodal.h"
#include "common/waituntil.h"
#include "ui/vsflexgridx.h"
#include <QPushButton>
#include "project/vaskoraview.h"
#include "mainwindowtest.h"
#include "projecttest.h"
#include "recordingruntime.h"
#include "ui/doctemplate.h"
#include "ui/winapp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <vector>

using namespace projecttest;

namespace {

// A main frame that notes the messages posted to it.
class CTestMainFrame : public CMainFrame
{
public:
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        m_messages.push_back(msg);
        return CMainFrame::SendMessage(msg, wParam, lParam);
    }
    std::vector<uint32_t> m_messages;
};

// A visible project window with a view that commits its cell edit and counts refreshes.
class CTestTableView : public CView, public CTableEditCommit
{
    DECLARE_DYNCREATE(CTestTableView)
public:
    void CommitEdit() override { Log("commit edit"); }
    intptr_t SendMessage(uint32_t msg, uintptr_t, intptr_t) override
    {
        if (msg == platform::WM_REFRESH_DATA)
            ++m_nRefreshes;
        return 0;
    }
    int m_nRefreshes = 0;
};
IMPLEMENT_DYNCREATE(CTestTableView)

class CTestTableFrame : public CMDIChildWndX, public CSimulationFrameHook
{
    DECLARE_DYNCREATE(CTestTableFrame)
public:
    CTestTableFrame() { SetFrameName("Parameter"); }
    bool OnCreateClient(CCreateContext* pContext) override
    {
        return CreatePaneView(RUNTIME_CLASS(CTestTableView), pContext, 0, 0);
    }
    void DropSimulation() override
    {
        Log("drop simulation");
        m_pShown = nullptr;
    }
    const ISimulationControl* GetShownSimulation() const override { return m_pShown; }
    const ISimulationControl* m_pShown = nullptr;
};
IMPLEMENT_DYNCREATE(CTestTableFrame)

class VaskoraDoc : public MainWindowTest
{
protected:
    CMainFrame* MakeFrame() override { return new CTestMainFrame; }
    // The main window as the fixture made it, with the messages it was sent.
    CTestMainFrame* TestFrame() const { return static_cast<CTestMainFrame*>(m_pFrame); }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1024, 768);
        g_runtimeLog.clear();
        // The anchor tests start without default windows; the project information
        // tests switch it on.
        g_options.m_bVisibleNewInfo = false;
        g_options.m_bVisibleOpenInfo = false;
    }
    CVaskoraDoc* Doc() const
    {
        const auto& docs = m_pTemplate->GetDocuments();
        return docs.empty() ? nullptr : dynamic_cast<CVaskoraDoc*>(docs.front());
    }
    CVaskoraDoc* NewProject()
    {
        auto* pDoc =
            dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(TYPE_QV90))));
        EXPECT_NE(pDoc, nullptr);
        QApplication::processEvents();
        return pDoc;
    }
    // A saved project file of one device with a distinct address.
    std::string SavedProject(const char* name, float address)
    {
        CProjectCore p;
        auto slot = std::make_unique<CProjectDevice>();
        EXPECT_TRUE(slot->Create(Device(TYPE_QV90P)));
        p.AppendDevice(std::move(slot));
        p.SetCurrentDevice(0);
        p.m_pParamSet->SetValue("ConF_othr_Addr", address);
        p.m_pParamSet->m_strDescription = "Drying line";
        EXPECT_TRUE(p.SaveProject(Path(name), -1));
        return Path(name);
    }
    CTestTableFrame* OpenTableFrame(CVaskoraDoc* pDoc)
    {
        auto* pFrame = static_cast<CTestTableFrame*>(RUNTIME_CLASS(CTestTableFrame)->CreateObject());
        EXPECT_TRUE(pFrame->CreateFrame(pDoc, 367));
        pFrame->ShowWindow(SW_SHOW);
        QApplication::processEvents();
        return pFrame;
    }
    std::vector<std::string> MenuTitles() const
    {
        m_pFrame->UpdateCmdUI();
        std::vector<std::string> titles;
        for (QAction* a : m_pFrame->menuBar()->actions())
            titles.push_back(a->text().remove(QLatin1Char('&')).toStdString());
        return titles;
    }
    bool Enabled(unsigned nId) const
    {
        m_pFrame->UpdateCmdUI();
        return m_pFrame->GetCommandAction(nId)->isEnabled();
    }

};

TEST_F(VaskoraDoc, NewProjectHoldsItsDeviceInTheHiddenAnchorFrame)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->GetDeviceCount(), 1);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV90);
    EXPECT_EQ(pDoc->m_pParamSet->m_strName, pDoc->GetTitle());
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_FALSE(m_progress.IsOpen());

    auto* pAnchor = dynamic_cast<CChildFrame*>(pDoc->m_pAnchorFrame);
    ASSERT_NE(pAnchor, nullptr) << "the template's frame is the anchor";
    EXPECT_EQ(pAnchor->GetFrameName(), "Dummy");
    EXPECT_EQ(pAnchor->objectName(), "WndCls:Vaskora:ChildFrame");
    EXPECT_EQ(pAnchor->geometry(), QRect(30000, 30000, 200, 100));
    EXPECT_NE(dynamic_cast<CVaskoraView*>(pAnchor->GetActiveView()), nullptr);
    EXPECT_EQ(m_pFrame->MDIGetActive(), pAnchor);
    // The main window learnt the device type for its toolbar.
    EXPECT_NE(std::find(TestFrame()->m_messages.begin(), TestFrame()->m_messages.end(), platform::WM_REFRESH_DATA),
              TestFrame()->m_messages.end());

    // The template's menu is the one shown, with the project's file commands.
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    for (unsigned id : {ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(ID_FILE_NEW));
}

TEST_F(VaskoraDoc, SaveAsFromTheMenuWritesAVktAndTakesItsPath)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    pDoc->m_pParamSet->SetValue("ConF_othr_Addr", 21);
    pDoc->SetModifiedFlag(true);
    const std::string title = pDoc->GetTitle();
    EXPECT_EQ(title, "Plant 1");
    m_prompts.m_strSavePath = Path("hall");
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(m_prompts.m_strSaveFilter, "Project files (*.vkt)|*.vkt|");
    EXPECT_EQ(m_prompts.m_strSaveExt, ".vkt");
    EXPECT_EQ(m_prompts.m_strProposed, title + ".vkt");
    ASSERT_TRUE(fs::exists(Path("hall.vkt")));
    EXPECT_EQ(pDoc->GetPathName(), Path("hall.vkt"));
    EXPECT_EQ(pDoc->GetTitle(), "hall.vkt");
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(g_options.m_strLastFile, Path("hall.vkt"));

    // Save goes to the same file without asking.
    m_prompts.m_strSavePath.clear();
    pDoc->m_pParamSet->SetValue("ConF_othr_Addr", 22);
    pDoc->SetModifiedFlag(true);
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_FALSE(pDoc->IsModified());
    CProjectCore check;
    ASSERT_TRUE(check.ReadProject(Path("hall.vkt")));
    EXPECT_EQ(check.m_pParamSet->GetValue("ConF_othr_Addr"), 22);

    // Saving to a temporary file does not move the remembered last file.
    EXPECT_TRUE(pDoc->DoSave(Path("copy.tmp").c_str(), false));
    EXPECT_EQ(g_options.m_strLastFile, Path("hall.vkt"));
    EXPECT_EQ(pDoc->GetPathName(), Path("hall.vkt"));
}

// Mended: a Save As that failed still became the last project, which the next start
// then offered and could not open. A target that cannot be written (its folder is a
// file) leaves the last file as it was; the next Save As that writes its file moves it.
TEST_F(VaskoraDoc, AFailedSaveAsDoesNotBecomeTheLastFile)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    g_options.m_strLastFile = Path("before.vkt");
    WriteFile(Path("plain"), "a file, no folder");
    m_prompts.m_strSavePath = Path("plain") + "/hall";
    m_prompts.m_texts.clear();
    EXPECT_FALSE(m_pFrame->ExecuteCommand(ID_FILE_SAVE_AS) && fs::exists(Path("plain") + "/hall.vkt"));
    EXPECT_FALSE(m_prompts.m_texts.empty()) << "the failed save says so";
    EXPECT_EQ(g_options.m_strLastFile, Path("before.vkt"));
    EXPECT_TRUE(pDoc->GetPathName().empty());

    m_prompts.m_strSavePath = Path("hall");
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_SAVE_AS));
    ASSERT_TRUE(fs::exists(Path("hall.vkt")));
    EXPECT_EQ(g_options.m_strLastFile, Path("hall.vkt"));
}

TEST_F(VaskoraDoc, FileOpenFromTheMenuShowsTheProject)
{
    const std::string file = SavedProject("drying.vkt", 31);
    m_prompts.m_strOpenPath = file;
    g_appState.m_bOpenAsTemplate = true;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_OPEN));
    QApplication::processEvents();
    EXPECT_FALSE(g_appState.m_bOpenAsTemplate) << "File Open clears the template mode";
    CVaskoraDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetTitle(), "drying.vkt");
    EXPECT_EQ(pDoc->GetPathName(), file);
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(pDoc->m_pParamSet->GetValue("ConF_othr_Addr"), 31);
    EXPECT_EQ(pDoc->m_arrDescriptions, std::vector<std::string>{"Drying line"});
    EXPECT_EQ(g_options.m_strLastFile, file);
    EXPECT_EQ(m_pFrame->windowTitle().toStdString(), "TAVU Vadavoziduzi - drying.vkt");
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));

    const QImage image = m_pFrame->grab().toImage();
    EXPECT_EQ(image.size(), QSize(1024, 768));
    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/project_open.png"));

    // A second File Open replaces the project: one project at a time.
    const std::string other = SavedProject("other.vkt", 32);
    m_prompts.m_strOpenPath = other;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_OPEN));
    QApplication::processEvents();
    ASSERT_EQ(m_pTemplate->GetDocuments().size(), 1u);
    EXPECT_EQ(Doc()->m_pParamSet->GetValue("ConF_othr_Addr"), 32);
}

// Mended: File > Open of a FIFO froze the whole program (its open waited for a writer),
// of a device node it read until memory ran out and crashed; a recent-file entry replaced
// by such a file did the same. Each is refused at once with a box that names the file and
// the reason, and no project is opened. A watchdog gives a FIFO's waiting open a writer
// after the deadline, so that a program that waits fails here instead of hanging.
TEST_F(VaskoraDoc, FileOpenOfAFifoOrADeviceIsRefusedAtOnceWithTheReason)
{
    const std::string fifo = Path("fifo.vkt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = Path("zero.vkt");
    const bool bDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    if (!bDevice) {
        ASSERT_NE(::geteuid(), 0u) << "root makes device nodes";
    }
    std::vector<std::string> paths = {fifo};
    if (bDevice)
        paths.push_back(device);
    for (const bool bRecent : {false, true}) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(path + (bRecent ? " from the recent list" : " from File Open"));
            m_prompts.m_texts.clear();
            std::atomic<bool> bDone{false}, bHung{false};
            std::thread watchdog([&] {
                testutil::WaitUntil([&] { return bDone.load(); }, std::chrono::seconds(20));
                if (bDone.load())
                    return;
                bHung = true;
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            });
            if (bRecent) {
                EXPECT_EQ(m_pApp->OpenDocumentFile(path.c_str()), nullptr);
            } else {
                m_prompts.m_strOpenPath = path;
                m_pFrame->ExecuteCommand(ID_FILE_OPEN);
            }
            bDone = true;
            watchdog.join();
            QApplication::processEvents();
            EXPECT_FALSE(bHung.load()) << "the open waited for a writer";
            EXPECT_TRUE(m_pTemplate->GetDocuments().empty()) << "no project opened";
            CLocString cause, said;
            cause.LoadRes(63472);
            said.FormatRes(63482, path, cause);
            EXPECT_EQ(m_prompts.m_texts, std::vector<std::string>({said}));
        }
    }
}

TEST_F(VaskoraDoc, OpeningAVkdKeepsTheLastFile)
{
    const std::string file = SavedProject("template.vkd", 5);
    g_options.m_strLastFile = "/projects/last.vkt";
    ASSERT_NE(m_pApp->OpenDocumentFile(file.c_str()), nullptr);
    EXPECT_EQ(g_options.m_strLastFile, "/projects/last.vkt");
}

TEST_F(VaskoraDoc, SaveQuestionCancelKeepsTheProjectAndNoClosesItUnwritten)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetPathName(Path("kept.vkt"));
    pDoc->SetModifiedFlag(true);

    m_prompts.m_nAnswer = CCorePrompts::kIdCancel;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
    ASSERT_EQ(Doc(), pDoc);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], "Save the changes to " + pDoc->GetTitle() + "?");
    // Closing the main window asks the same and stays.
    m_pFrame->close();
    EXPECT_EQ(Doc(), pDoc);
    EXPECT_FALSE(m_pFrame->IsDestroyed());

    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
    QApplication::processEvents();
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_FALSE(fs::exists(Path("kept.vkt")));
}

TEST_F(VaskoraDoc, SaveQuestionYesSavesBeforeClosing)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetPathName(Path("saved.vkt"));
    pDoc->SetModifiedFlag(true);
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
    QApplication::processEvents();
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_TRUE(fs::exists(Path("saved.vkt")));
}

// Mended: a failed save cleared the modified flag.
TEST_F(VaskoraDoc, FailedSaveLeavesTheProjectModifiedAndTheOldFile)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    m_prompts.m_strSavePath = Path("line.vkt");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_SAVE_AS));
    const std::string before = ReadFile(Path("line.vkt"));
    pDoc->m_pParamSet->m_strDescription.assign(40000, 'd');
    pDoc->SetModifiedFlag(true);
    pDoc->m_pParamSet->m_tChanged = 0;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    CLocString said; // the file and the cause (a text longer than a file may hold)
    said.FormatRes(63471, Path("line.vkt"), std::strerror(EINVAL));
    EXPECT_EQ(m_prompts.m_texts, std::vector<std::string>{said});
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_NE(pDoc->m_pParamSet->m_tChanged, 0) << "the change time is stamped before writing";
    EXPECT_EQ(ReadFile(Path("line.vkt")), before);
}

TEST_F(VaskoraDoc, ModifiedFlagStampsTheChangeTimeAndRefreshesTheProjectInformation)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    CTestTableFrame* pInfo = OpenTableFrame(pDoc);
    pDoc->m_pProjectInfoFrame = pInfo;
    pInfo->SetOwnerRef(&pDoc->m_pProjectInfoFrame);
    auto* pView = dynamic_cast<CTestTableView*>(pInfo->GetActiveView());
    ASSERT_NE(pView, nullptr);
    for (bool b : {true, false}) {
        pDoc->m_pParamSet->m_tChanged = 0;
        pDoc->SetModifiedFlag(b);
        EXPECT_EQ(pDoc->IsModified(), b);
        EXPECT_NE(pDoc->m_pParamSet->m_tChanged, 0) << b;
    }
    EXPECT_EQ(pView->m_nRefreshes, 2);

    // Saving commits the table edit first.
    g_runtimeLog.clear();
    EXPECT_TRUE(pDoc->DoSave(Path("x.vkt").c_str()));
    EXPECT_EQ(g_runtimeLog, std::vector<std::string>{"commit edit"});
}

TEST_F(VaskoraDoc, AnchorKeepsTheDocumentWhileAllVisibleFramesClose)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    CTestTableFrame* pFrame = OpenTableFrame(pDoc);
    // With a visible window the default windows step lets the anchor go.
    pDoc->OpenDefaultWindows(false);
    EXPECT_EQ(pDoc->m_pAnchorFrame, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(pDoc->GetFrames(), std::vector<CMDIChildWnd*>{pFrame});

    // All visible frames close and come back under the anchor's protection.
    pDoc->ShowAnchorFrame(true);
    CMDIChildWndX* pAnchor = pDoc->m_pAnchorFrame;
    ASSERT_NE(pAnchor, nullptr);
    EXPECT_NE(dynamic_cast<CChildFrame*>(pAnchor), nullptr);
    EXPECT_EQ(pAnchor->geometry(), QRect(30000, 30000, 200, 100));
    pDoc->ShowAnchorFrame(true);
    EXPECT_EQ(pDoc->m_pAnchorFrame, pAnchor) << "one anchor";
    pFrame->close();
    QApplication::processEvents();
    ASSERT_EQ(Doc(), pDoc);
    EXPECT_EQ(pDoc->GetFrames(), std::vector<CMDIChildWnd*>{pAnchor});

    // Without another window the default windows step keeps the anchor.
    pDoc->OpenDefaultWindows(false);
    QApplication::processEvents();
    EXPECT_EQ(pDoc->m_pAnchorFrame, pAnchor);
    ASSERT_EQ(Doc(), pDoc);

    // The anchor turned off as the last frame: the document goes with it.
    pDoc->ShowAnchorFrame(false);
    EXPECT_EQ(pDoc->m_pAnchorFrame, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Doc(), nullptr);
}

// Mended: closing deleted the slots before the simulation window let go of the simulation.
TEST_F(VaskoraDoc, ClosingDropsTheSimulationWindowFirstThenReleasesEngineConnectionSimulation)
{
    RegisterRecordingRuntime();
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pSimulation, nullptr);
    ASSERT_NE(pDoc->m_pOnline, nullptr);
    EXPECT_EQ(g_pCurrentConnection, pDoc->m_pConnection);
    CTestTableFrame* pSimFrame = OpenTableFrame(pDoc);
    pDoc->m_pSimulationFrame = pSimFrame;
    pSimFrame->SetOwnerRef(&pDoc->m_pSimulationFrame);
    // Views coming and going make the engine drop views that are gone.
    EXPECT_EQ(g_runtimeLog.back(), "detach null view");

    g_runtimeLog.clear();
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
    QApplication::processEvents();
    EXPECT_EQ(Doc(), nullptr);
    ASSERT_GE(g_runtimeLog.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(g_runtimeLog.begin(), g_runtimeLog.begin() + 4),
        (std::vector<std::string>{"drop simulation", "delete engine", "delete connection", "delete simulation 2"}));
    EXPECT_EQ(g_pCurrentConnection, nullptr);
}

TEST_F(VaskoraDoc, BatchFileOpenedFromTheMenuStartsTheBatchAndLeavesNoDocument)
{
    WriteFile(Path("line3.txt"), "/tmp/a.vkt|1|0|9600|1|0|0\n");
    m_prompts.m_strOpenPath = Path("line3.txt");
    TestFrame()->m_messages.clear();
    // The batch dialog runs the job; once it is done, OK closes it.
    int nRows = 0;
    testutil::AnswerModal<CBatchDlg> done([&nRows](CBatchDlg& dlg) {
        testutil::WaitUntil([&dlg] { return dlg.IsStopped() && dlg.GetDlgItem(IDOK)->isEnabled(); },
                            std::chrono::milliseconds(60000));
        nRows = dlg.GetGrid()->GetRows();
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_OPEN));
    testutil::WaitUntil([&done] { return done.Fired() && !QApplication::activeModalWidget(); },
                        std::chrono::milliseconds(60000));
    EXPECT_EQ(nRows, 2);
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_FALSE(g_appState.m_bBatchMode) << "a job from File Open leaves batch mode at its end";
    EXPECT_EQ(g_appState.m_strBatchFile, Path("line3.txt"));
    EXPECT_NE(std::find(TestFrame()->m_messages.begin(), TestFrame()->m_messages.end(), platform::WM_START_BATCH),
              TestFrame()->m_messages.end());
    EXPECT_TRUE(m_prompts.m_ids.empty());
}

} // namespace

namespace {

// File New from the menu: the device-type selection comes first; Cancel creates
// nothing, OK creates the project with the chosen device.
TEST_F(VaskoraDoc, FileNewFromTheMenuCreatesTheChosenDevice)
{
    g_options.m_devSwitches.fill(true);
    CDeviceType last = Device(TYPE_QV90P);
    last.SaveDefaults();
    CRegistry::Instance().WriteProfileInt("Startup", "DeviceType", TYPE_QV90P);
    {
        testutil::AnswerModal<QDialog> cancel([](QDialog& dlg) { dlg.reject(); });
        EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_NEW));
    }
    EXPECT_EQ(Doc(), nullptr);

    {
        testutil::AnswerModal<QDialog> ok([](QDialog& dlg) { dlg.accept(); });
        EXPECT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_NEW));
    }
    QApplication::processEvents();
    CVaskoraDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV90P);
    EXPECT_EQ(pDoc->GetNewProjectRequest().m_device.m_nType, TYPE_QV90P);
}

} // namespace

namespace {

// The project information window of a new project and its window command.
class ProjectInfo : public VaskoraDoc
{
protected:
    void SetUp() override
    {
        VaskoraDoc::SetUp();
        g_options.m_bVisibleNewInfo = true;
        m_nMode = g_options.m_bWindowToolbar;
    }
    void TearDown() override
    {
        g_options.m_bWindowToolbar = m_nMode;
        VaskoraDoc::TearDown();
    }
    static CProjectInfoView* View(CVaskoraDoc* pDoc)
    {
        auto* pFrame = dynamic_cast<CProjectInfoFrame*>(pDoc->m_pProjectInfoFrame);
        return pFrame ? dynamic_cast<CProjectInfoView*>(pFrame->GetActiveView()) : nullptr;
    }
    void Command(unsigned nId)
    {
        EXPECT_TRUE(m_pFrame->ExecuteCommand(nId));
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    int m_nMode = 1;
};

TEST_F(ProjectInfo, NewProjectOpensItAndTheAnchorGoes)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pProjectInfoFrame));
    EXPECT_EQ(pDoc->m_pProjectInfoFrame->GetFrameName(), "ProjectInfo");
    EXPECT_EQ(pDoc->m_pProjectInfoFrame->objectName(), "WndCls:Vaskora:ProjectInfoFrame");
    EXPECT_EQ(pDoc->m_pAnchorFrame, nullptr);
    EXPECT_NE(std::find(TestFrame()->m_messages.begin(), TestFrame()->m_messages.end(), platform::WM_REFRESH_DATA),
              TestFrame()->m_messages.end());
    CProjectInfoView* pView = View(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->m_pName->text().toStdString(), pDoc->m_pParamSet->m_strName);
    // The window brings its own menus, filled by the device type; the window commands,
    // its own among them, stay in the window menu.
    EXPECT_EQ(m_pFrame->MDIGetActive(), pDoc->m_pProjectInfoFrame);
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Device", "Extras", "View", "Window", "Help"}));
    EXPECT_TRUE(m_pFrame->GetCommandAction(CVaskoraDoc::ID_WINDOW_PROJECT_INFO)->isChecked());
    EXPECT_FALSE(Enabled(CVaskoraDoc::ID_WINDOW_OPERATION)) << "no operation window in the program yet";
    // The command is checked while the window is open, and enabled always.
    CCmdUI ui(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    DoCmdUpdate(*m_pFrame, ui);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 1);
    OpenTableFrame(pDoc);
    pDoc->m_pProjectInfoFrame->CloseFrame();
    QApplication::processEvents();
    CCmdUI closed(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    DoCmdUpdate(*m_pFrame, closed);
    EXPECT_TRUE(closed.m_bEnabled);
    EXPECT_EQ(closed.m_nCheck, 0);
}

// A quiet batch run shows nothing: its new project opens none of the default windows and
// keeps the anchor that holds it; a batch run that is shown opens them as File New does.
TEST_F(ProjectInfo, AQuietBatchRunsProjectOpensNoWindow)
{
    struct SCase
    {
        bool bQuiet;
        bool bWindows;
    };
    g_appState.m_bBatchMode = true;
    for (const SCase c : {SCase{false, true}, SCase{true, false}}) {
        g_appState.m_bQuiet = c.bQuiet;
        CVaskoraDoc* pDoc = NewProject();
        ASSERT_NE(pDoc, nullptr);
        QApplication::processEvents();
        int nOpen = 0;
        for (CMDIChildWnd* pFrame : pDoc->GetFrames())
            nOpen += pFrame->IsWindow() && !pFrame->IsClosing() ? 1 : 0;
        EXPECT_EQ(CVaskoraDoc::IsWindowAlive(pDoc->m_pProjectInfoFrame), c.bWindows) << "quiet " << c.bQuiet;
        EXPECT_EQ(CVaskoraDoc::IsWindowAlive(pDoc->m_pAnchorFrame), !c.bWindows) << "quiet " << c.bQuiet;
        EXPECT_EQ(nOpen, 1) << "quiet " << c.bQuiet << ": the information window or the anchor";
        EXPECT_EQ(pDoc->GetDeviceCount(), 1);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
}

TEST_F(ProjectInfo, WindowCommandTogglesActivatesOrClosesTheActiveOneByMode)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pProjectInfoFrame));
    // Another window holds the project while the information window is closed.
    CTestTableFrame* pOther = OpenTableFrame(pDoc);
    // Mode 0: the command closes the open window and opens it again.
    g_options.m_bWindowToolbar = 0;
    Command(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    EXPECT_EQ(pDoc->m_pProjectInfoFrame, nullptr);
    ASSERT_EQ(Doc(), pDoc) << "the project stays open";
    Command(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pProjectInfoFrame));
    CMDIChildWndX* pInfo = pDoc->m_pProjectInfoFrame;

    // Mode 1: activated again, never closed.
    g_options.m_bWindowToolbar = 1;
    pOther->MDIActivate();
    QApplication::processEvents();
    EXPECT_EQ(m_pFrame->MDIGetActive(), pOther);
    Command(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    EXPECT_EQ(pDoc->m_pProjectInfoFrame, pInfo);
    EXPECT_EQ(m_pFrame->MDIGetActive(), pInfo);
    Command(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    EXPECT_EQ(pDoc->m_pProjectInfoFrame, pInfo);

    // Mode 2: a window behind another is activated, the active one closes.
    g_options.m_bWindowToolbar = 2;
    pOther->MDIActivate();
    QApplication::processEvents();
    Command(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    EXPECT_EQ(pDoc->m_pProjectInfoFrame, pInfo);
    EXPECT_EQ(m_pFrame->MDIGetActive(), pInfo);
    Command(CVaskoraDoc::ID_WINDOW_PROJECT_INFO);
    EXPECT_EQ(pDoc->m_pProjectInfoFrame, nullptr);
}

TEST_F(ProjectInfo, EditsReachTheSetAtOnceAndTheDatesAreShownOnly)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    CProjectInfoView* pView = View(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_FALSE(pDoc->IsModified());
    pView->m_pName->setFocus();
    pView->m_pName->selectAll();
    QTest::keyClicks(pView->m_pName, "Kiln 4");
    EXPECT_EQ(pDoc->m_pParamSet->m_strName, "Kiln 4");
    EXPECT_TRUE(pDoc->IsModified());
    QTest::keyClicks(pView->m_pUser, "M. Ruhe");
    EXPECT_EQ(pDoc->m_pParamSet->m_strUser, "M. Ruhe");
    pView->m_pDescription->setPlainText("Second kiln of the drying line");
    EXPECT_EQ(pDoc->m_pParamSet->m_strDescription, "Second kiln of the drying line");
    // Each field carries its own label.
    int nLabels = 0;
    for (auto [pEdit, label] : {std::pair{pView->m_pName, "&Name:"}, std::pair{pView->m_pUser, "&User:"},
                                std::pair{pView->m_pVersion, "&Version:"}})
        for (QLabel* pLabel : pView->findChildren<QLabel*>())
            if (pLabel->buddy() == pEdit) {
                EXPECT_EQ(pLabel->text().toStdString(), label);
                ++nLabels;
            }
    EXPECT_EQ(nLabels, 3);
    EXPECT_TRUE(pView->m_pCreated->isReadOnly());
    EXPECT_TRUE(pView->m_pChanged->isReadOnly());

    // A save stamps the change time; the refresh shows it.
    pDoc->m_pParamSet->m_tChanged = 1000000000;
    pView->SendMessage(platform::WM_REFRESH_DATA);
    const QString before = pView->m_pChanged->text();
    ASSERT_TRUE(pDoc->DoSave(Path("kiln.vkt").c_str()));
    EXPECT_FALSE(pDoc->IsModified());
    pView->SendMessage(platform::WM_REFRESH_DATA);
    std::string now;
    FormatCTimeText(pDoc->m_pParamSet->m_tChanged, &now);
    EXPECT_NE(pView->m_pChanged->text(), before);
    EXPECT_EQ(pView->m_pChanged->text().toStdString(), now);

    // The close asks to save after another edit.
    QTest::keyClicks(pView->m_pVersion, "b");
    EXPECT_TRUE(pDoc->IsModified());
    m_prompts.m_nAnswer = CCorePrompts::kIdCancel;
    EXPECT_FALSE(pDoc->SaveModified());
    EXPECT_FALSE(m_prompts.m_texts.empty());

    pDoc->m_pProjectInfoFrame->resize(520, 360);
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(*pDoc->m_pProjectInfoFrame, "project_info_E"));
}

TEST_F(ProjectInfo, TitleNamesTheDeviceAboveZero)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    CMDIChildWndX* pInfo = pDoc->m_pProjectInfoFrame;
    ASSERT_NE(pInfo, nullptr);
    const std::string title = LoadResString(CProjectInfoFrame::kTitleId);
    EXPECT_EQ(pInfo->windowTitle().toStdString(), title + " - " + pDoc->GetTitle());
    CLocString device;
    device.FormatRes(CProjectInfoFrame::kDeviceTitleId, 3);
    pDoc->m_pParamSet->m_nDeviceIndex = 3;
    pInfo->OnUpdateFrameTitle(true);
    EXPECT_EQ(pInfo->windowTitle().toStdString(), title + device + " - " + pDoc->GetTitle());
    EXPECT_NE(device.find('3'), std::string::npos);
}

} // namespace

// Frames of later parts of the program, as they register themselves by class name.
// Like every real frame they hold a view of the document.
class CLumoWizardFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CLumoWizardFrame)
public:
    bool OnCreateClient(CCreateContext* pContext) override
    {
        return CreatePaneView(RUNTIME_CLASS(CVaskoraView), pContext, 0, 0);
    }
};
IMPLEMENT_DYNCREATE(CLumoWizardFrame)

class CTrendFrame : public CMDIChildWndX, public CLiveTrendHook
{
    DECLARE_DYNCREATE(CTrendFrame)
public:
    bool OnCreateClient(CCreateContext* pContext) override
    {
        return CreatePaneView(RUNTIME_CLASS(CVaskoraView), pContext, 0, 0);
    }
    void SetLiveRecorderInfo(int nIndex, const CTrendRecorder& recorder) override
    {
        m_nChannel = nIndex;
        m_strCycles = recorder.m_strCycleList;
        m_bCreatedYet = IsWindow();
    }
    void SetLiveDevice(int nDeviceType, int) override { m_nDeviceType = nDeviceType; }
    void SetRecorder(CTrendRecorder* pRecorder) override
    {
        m_pRecorder = pRecorder;
        m_bCreatedFirst = IsWindow();
    }
    int m_nChannel = -2;
    std::string m_strCycles;
    int m_nDeviceType = -1;
    CTrendRecorder* m_pRecorder = nullptr;
    bool m_bCreatedYet = true;    // when told its recorder's identity
    bool m_bCreatedFirst = false; // when given the recorder
};
IMPLEMENT_DYNCREATE(CTrendFrame)

namespace {

class WindowCommands : public ProjectInfo
{
protected:
    CCmdUI Update(unsigned nId)
    {
        CCmdUI ui(nId);
        DoCmdUpdate(*m_pFrame, ui);
        return ui;
    }
};

TEST_F(WindowCommands, KindsWithoutAFrameClassAreDisabledAndRegisteredOnesOpen)
{
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    // No operation frame class exists: its command stays disabled even online.
    pDoc->m_bOnline = 1;
    EXPECT_FALSE(Update(CVaskoraDoc::ID_WINDOW_OPERATION).m_bEnabled);
    pDoc->m_bOnline = 0;
    EXPECT_FALSE(Update(CVaskoraDoc::ID_WINDOW_SINTA_WIZARD).m_bEnabled);
    Command(CVaskoraDoc::ID_WINDOW_OPERATION);
    EXPECT_EQ(pDoc->m_pOperationFrame, nullptr);

    // The Lumo wizard's frame class exists: enabled, opened once, and the parameter
    // windows of the project close when it opens.
    CTestTableFrame* pParameter = OpenTableFrame(pDoc);
    QPointer<CTestTableFrame> watch(pParameter);
    CCmdUI before = Update(CVaskoraDoc::ID_WINDOW_LUMO_WIZARD);
    EXPECT_TRUE(before.m_bEnabled);
    EXPECT_EQ(before.m_nCheck, 0);
    g_options.m_bWindowToolbar = 1;
    Command(CVaskoraDoc::ID_WINDOW_LUMO_WIZARD);
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pLumoWizardFrame));
    EXPECT_NE(dynamic_cast<CLumoWizardFrame*>(pDoc->m_pLumoWizardFrame), nullptr);
    EXPECT_TRUE(!watch || !watch->IsWindow()) << "the parameter window closes";
    EXPECT_EQ(Update(CVaskoraDoc::ID_WINDOW_LUMO_WIZARD).m_nCheck, 1);
    CMDIChildWndX* pWizard = pDoc->m_pLumoWizardFrame;
    Command(CVaskoraDoc::ID_WINDOW_LUMO_WIZARD);
    EXPECT_EQ(pDoc->m_pLumoWizardFrame, pWizard);

    // Closing all frames closes it too and keeps the project.
    pDoc->CloseAllFrames();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(pDoc->m_pLumoWizardFrame, nullptr);
    EXPECT_EQ(pDoc->m_pProjectInfoFrame, nullptr);
    EXPECT_EQ(Doc(), pDoc);
}

TEST_F(WindowCommands, TrendPopupOfFourChannelsOpensChannelsZeroToThree)
{
    RegisterRecordingRuntime();
    CVaskoraDoc* pDoc = NewProject();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pOnline, nullptr);
    // The engine's recorders, one per channel, and the frames it refreshes.
    CFakeOnlineEngine* pEngine = FakeEngine(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    static std::array<CTrendRecorder, 4> recorders;
    for (size_t i = 0; i < recorders.size(); ++i) {
        recorders[i].m_strCycleList = "1000;" + std::to_string(2000 + i);
        pEngine->m_recorders.push_back(&recorders[i]);
    }
    const std::vector<IRefreshWindow*>& attached = pEngine->m_attached;
    pDoc->m_pParamSet->m_iChannel = 4;
    const auto items = pDoc->GetTrendPopupItems();
    ASSERT_EQ(items.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].first, 33004u + i);
        CLocString text;
        text.FormatRes(CVaskoraDoc::IDS_TREND_CHANNEL, static_cast<int>(i + 1));
        EXPECT_EQ(items[i].second, text);
    }
    // Offline there is no recorder to show: nothing opens.
    pDoc->OpenTrendFrame(0);
    EXPECT_EQ(pDoc->m_pTrendFrame[0], nullptr);
    pDoc->m_bOnline = 1;
    for (unsigned i = 0; i < 4; ++i) {
        pDoc->OpenTrendFrame(static_cast<int>(i));
        auto* pTrend = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[i]);
        ASSERT_NE(pTrend, nullptr) << i;
        EXPECT_EQ(pTrend->m_nChannel, static_cast<int>(i));
        EXPECT_EQ(pTrend->m_strCycles, recorders[i].m_strCycleList);
        EXPECT_EQ(pTrend->m_nDeviceType, pDoc->m_pParamSet->m_Device.m_nType);
        EXPECT_EQ(pTrend->m_pRecorder, &recorders[i]);
        EXPECT_FALSE(pTrend->m_bCreatedYet) << "identity before the window exists";
        EXPECT_TRUE(pTrend->m_bCreatedFirst) << "the recorder once the window exists";
        ASSERT_EQ(attached.size(), i + 1);
        EXPECT_EQ(attached.back()->GetRefreshTargetId(), pTrend->GetTargetId()) << "the trend frame is refreshed";
    }
    // The single trend of a one-channel device uses channel 0's place and recorder, told -1.
    pDoc->CloseAllFrames();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    pDoc->OpenTrendFrame(-1);
    auto* pSingle = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[0]);
    ASSERT_NE(pSingle, nullptr);
    EXPECT_EQ(pSingle->m_nChannel, -1);
    EXPECT_EQ(pSingle->m_pRecorder, &recorders[0]);
    pDoc->m_bOnline = 0;
}

} // namespace
