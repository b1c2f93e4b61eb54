// The doc/view layer and the child frame base: command routing, update handlers, menu
// merging, titles, the close query, owner references, placement and the splitter.
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "ui/dlgtoolbarctrl.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/guiprompts.h"
#include "ui/mdichildwndx.h"
#include "ui/mdiframewndx.h"
#include "ui/persistsplitterwnd.h"
#include "ui/view.h"
#include "ui/winapp.h"
#include "ui/windowplacement.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;

enum : unsigned {
    ID_BOTH_VIEW_FRAME = 40001,
    ID_FRAME_ONLY = 40002,
    ID_DOC_AND_APP = 40003,
    ID_APP_ONLY = 40004,
    ID_NOBODY = 40005,
    ID_VIEW_DISABLES = 40006,
    ID_VIEW_CHECKS = 40007,
};

// What a closing test document still held as its frame pointer (set to a marker before).
const void* const kNoDocEnd = &kNoDocEnd;
const void* g_pOwnedAtDocEnd = kNoDocEnd;

class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)
public:
    ~CTestDoc() override { g_pOwnedAtDocEnd = m_pOwned; }
    CMDIChildWndX* m_pOwned = nullptr; // a frame the document keeps a pointer to
    CTestDoc()
    {
        OnCommand(ID_DOC_AND_APP, [] { g_log.push_back("doc"); });
        OnCommand(ID_FILE_SAVE, [] { g_log.push_back("doc-save"); });
    }
    bool OnNewDocument() override
    {
        m_bBuilt = true;
        return CDocument::OnNewDocument();
    }
    bool m_bBuilt = false; // OnNewDocument has run
};
IMPLEMENT_DYNCREATE(CTestDoc)

class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)
public:
    CTestView()
    {
        OnCommand(ID_BOTH_VIEW_FRAME, [] { g_log.push_back("view"); });
        OnCommand(ID_VIEW_DISABLES, [] {});
        OnUpdateCommand(ID_VIEW_DISABLES, [](CCmdUI& ui) { ui.Enable(false); });
        OnUpdateCommand(ID_VIEW_CHECKS, [](CCmdUI& ui) {
            ui.Enable(true);
            ui.SetCheck(1);
        });
    }
    void OnInitialUpdate() override { ++m_nInitialUpdates; }
    int m_nInitialUpdates = 0;
};
IMPLEMENT_DYNCREATE(CTestView)

// Merge table applied by every parameter frame created while it is set.
struct Merge
{
    int nWhere;
    unsigned nMenu;
    int nSub;
};
std::vector<Merge> g_merges;

class CParamFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CParamFrame)
public:
    CParamFrame()
    {
        SetFrameName("Parameter");
        SetWindowClassName("WndCls:Vaskora:ParamFrame");
        OnCommand(ID_BOTH_VIEW_FRAME, [] { g_log.push_back("frame"); });
        OnCommand(ID_FRAME_ONLY, [] { g_log.push_back("frame"); });
    }
    int OnFrameCreate(CCreateContext* pContext) override
    {
        if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
            return -1;
        for (const Merge& m : g_merges)
            AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
        MergeMenus();
        return 0;
    }
};
IMPLEMENT_DYNCREATE(CParamFrame)

// A frame with a 1 x 2 splitter; pane (0, 1) holds a nested 2 x 1 splitter.
class CSplitFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CSplitFrame)
public:
    CSplitFrame() { SetFrameName("Split"); }
    bool OnCreateClient(CCreateContext* pContext) override
    {
        CreateSplitter(1, 2);
        if (!CreatePaneView(RUNTIME_CLASS(CTestView), pContext, 0, 0, 150, 0))
            return false;
        m_pInner = new CPersistSplitterWnd;
        if (!m_pInner->CreateGrid(GetWindowSettings().GetSplitter(), 2, 1, 0, CPersistSplitterWnd::IdFromRowCol(0, 1)))
            return false;
        m_pInner->CreateView(0, 0, RUNTIME_CLASS(CTestView), QSize(100, 100), pContext, true);
        m_pInner->CreateView(1, 0, RUNTIME_CLASS(CTestView), QSize(100, 100), pContext, true);
        GetWindowSettings().GetSplitter()->RestoreSizes();
        SetActiveView(GetPaneView(0, 0));
        return true;
    }
    CPersistSplitterWnd* m_pInner = nullptr;
};
IMPLEMENT_DYNCREATE(CSplitFrame)

class CTestMain : public CMDIFrameWndX
{
public:
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == platform::WM_QUERY_CLOSE_PROJECT) {
            ++m_nQueries;
            return m_nAnswer;
        }
        return CMDIFrameWndX::SendMessage(msg, wParam, lParam);
    }
    int m_nQueries = 0;
    intptr_t m_nAnswer = 0;
};

class CTestApp : public CWinApp
{
public:
    CTestApp()
    {
        OnCommand(ID_DOC_AND_APP, [] { g_log.push_back("app"); });
        OnCommand(ID_APP_ONLY, [] { g_log.push_back("app"); });
    }
};

void ProcessDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QStringList MenuTitles(QMainWindow& w)
{
    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        titles << a->text();
    return titles;
}

QList<unsigned> MenuIds(QMainWindow& w, int nPopup)
{
    QList<unsigned> ids;
    const auto actions = w.menuBar()->actions();
    if (nPopup >= actions.size() || !actions[nPopup]->menu())
        return ids;
    for (QAction* a : actions[nPopup]->menu()->actions())
        if (!a->isSeparator())
            ids << a->data().toUInt();
    return ids;
}

class DocView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        ASSERT_TRUE(GetResourceModule());
        CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey());
        g_log.clear();
        g_merges.clear();
        m_pApp = std::make_unique<CTestApp>();
        m_pMain = new CTestMain;
        m_pMain->LoadFrame(137);
        m_pMain->resize(1000, 700);
        m_pApp->m_pMainWnd = m_pMain;
        m_pTemplate =
            new CMultiDocTemplate(349, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CParamFrame), RUNTIME_CLASS(CTestView));
        m_pApp->AddDocTemplate(m_pTemplate);
        m_pMain->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_pMain->DestroyWindow();
        delete m_pMain;
        ProcessDeletes();
        m_pApp.reset();
        SetResourceModule(nullptr);
    }
    CParamFrame* Frame(CDocument* pDoc, size_t n)
    {
        const auto frames = pDoc->GetFrames();
        return n < frames.size() ? dynamic_cast<CParamFrame*>(frames[n]) : nullptr;
    }

    std::unique_ptr<CTestApp> m_pApp;
    CTestMain* m_pMain = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
};

TEST_F(DocView, CommandsTravelViewFrameDocumentApplication)
{
    ASSERT_TRUE(m_pTemplate->OpenDocumentFile(nullptr));
    struct Row
    {
        unsigned id;
        bool handled;
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {ID_BOTH_VIEW_FRAME, true, {"view"}}, // the view's handler ends the search
        {ID_FRAME_ONLY, true, {"frame"}},
        {ID_DOC_AND_APP, true, {"doc"}}, // the document comes before the application
        {ID_APP_ONLY, true, {"app"}},
        {ID_NOBODY, false, {}},
    };
    for (const Row& r : rows) {
        g_log.clear();
        EXPECT_EQ(m_pMain->ExecuteCommand(r.id), r.handled) << r.id;
        EXPECT_EQ(g_log, r.log) << r.id;
    }
    // Without a child frame only the main frame and the application remain.
    m_pApp->CloseAllDocuments();
    ProcessDeletes();
    g_log.clear();
    EXPECT_TRUE(m_pMain->ExecuteCommand(ID_DOC_AND_APP));
    EXPECT_FALSE(m_pMain->ExecuteCommand(ID_FRAME_ONLY));
    EXPECT_EQ(g_log, std::vector<std::string>{"app"});
}

TEST_F(DocView, UpdateHandlersSetMenuAndToolbarStates)
{
    QToolBar bar;
    ASSERT_TRUE(m_pMain->LoadToolBar(&bar, 137));
    QAction* pSave = m_pMain->GetCommandAction(ID_FILE_SAVE);
    ASSERT_TRUE(bar.actions().contains(pSave));
    QAction* pDisabled = m_pMain->GetCommandAction(ID_VIEW_DISABLES);
    QAction* pChecked = m_pMain->GetCommandAction(ID_VIEW_CHECKS);
    QAction* pNobody = m_pMain->GetCommandAction(ID_NOBODY);
    QAction* pApp = m_pMain->GetCommandAction(ID_APP_ONLY);

    m_pMain->UpdateCmdUI();
    EXPECT_FALSE(pSave->isEnabled()); // no document, no handler
    EXPECT_FALSE(pChecked->isChecked());

    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    m_pMain->UpdateCmdUI();
    EXPECT_TRUE(pSave->isEnabled());      // the document handles it
    EXPECT_FALSE(pDisabled->isEnabled()); // the view's update handler disables it despite its handler
    EXPECT_TRUE(pChecked->isEnabled());
    EXPECT_TRUE(pChecked->isCheckable());
    EXPECT_TRUE(pChecked->isChecked());
    EXPECT_FALSE(pNobody->isEnabled());
    EXPECT_TRUE(pApp->isEnabled());

    // A toolbar click reaches the document.
    g_log.clear();
    pSave->trigger();
    EXPECT_EQ(g_log, std::vector<std::string>{"doc-save"});

    pDoc->OnCloseDocument();
    ProcessDeletes();
    m_pMain->UpdateCmdUI();
    EXPECT_FALSE(pSave->isEnabled());
    EXPECT_FALSE(pChecked->isChecked());
}

// The idle step sets the frame's toolbars; a dialog's toolbar (a window of its own over
// the frame) keeps the states its dialog gives it, even for ids the frame does not handle.
TEST_F(DocView, IdleUpdateLeavesTheToolbarsOfDialogsAlone)
{
    QToolBar bar(m_pMain);
    ASSERT_TRUE(m_pMain->LoadToolBar(&bar, 137));
    QAction* pFrameSave = m_pMain->GetCommandAction(ID_FILE_SAVE);
    pFrameSave->setEnabled(true);
    QDialog dialog(m_pMain);
    auto* pDialogBar = new QToolBar(&dialog);
    QAction* pOwn = pDialogBar->addAction("own");
    pOwn->setData(ID_NOBODY);
    pOwn->setEnabled(true);
    dialog.show();
    m_pMain->UpdateToolBars();
    EXPECT_FALSE(pFrameSave->isEnabled()) << "no document, no handler";
    EXPECT_TRUE(pOwn->isEnabled());
    // The same toolbar inside the frame's window gets the frame's state.
    pDialogBar->setParent(m_pMain);
    m_pMain->UpdateToolBars();
    EXPECT_FALSE(pOwn->isEnabled());
}

// A view's button bar inside the frame's window keeps the states its view sets: the frame
// does not handle its ids.
TEST_F(DocView, IdleUpdateLeavesTheButtonBarsOfViewsAlone)
{
    QWidget view(m_pMain);
    auto* pViewBar = new CDlgToolBarCtrl;
    pViewBar->setParent(&view);
    QAction* pOwn = pViewBar->addAction("own");
    pOwn->setData(ID_NOBODY);
    pOwn->setEnabled(true);
    ASSERT_EQ(pViewBar->window(), m_pMain);
    m_pMain->UpdateToolBars();
    EXPECT_TRUE(pOwn->isEnabled());
}

TEST_F(DocView, ActiveChildMenuWithMergesReplacesTheFrameMenuUntilItCloses)
{
    const QStringList ownMenu = MenuTitles(*m_pMain);
    ASSERT_EQ(ownMenu, (QStringList{"&File", "&View", "&Help"}));

    struct Row
    {
        const char* name;
        int nWhere;
    };
    // By position (1 = Edit) and by the command id of the popup's first item (Cut).
    const Row rows[] = {{"position", 1}, {"first command id", static_cast<int>(ID_EDIT_CUT)}};
    for (const Row& r : rows) {
        g_merges = {{r.nWhere, 137, 2}}; // items of the Help popup of menu 137
        CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
        ASSERT_TRUE(pDoc) << r.name;
        EXPECT_EQ(MenuTitles(*m_pMain), (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"})) << r.name;
        EXPECT_EQ(MenuIds(*m_pMain, 1), (QList<unsigned>{32895, 32905, 32981, ID_APP_ABOUT})) << r.name;
        EXPECT_EQ(MenuIds(*m_pMain, 3).front(), ID_WINDOW_NEW) << r.name;

        Frame(pDoc, 0)->close();
        ProcessDeletes();
        EXPECT_EQ(MenuTitles(*m_pMain), ownMenu) << r.name;
        EXPECT_EQ(m_pMain->MDIGetActive(), nullptr);
    }
    // A merge that matches nothing leaves the menu as it is.
    g_merges = {{0x9000, 137, 2}};
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    EXPECT_EQ(MenuIds(*m_pMain, 1), (QList<unsigned>{ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}));
}

TEST_F(DocView, NumberedTitlesFollowTheShownFramesOfADocument)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    EXPECT_EQ(pDoc->GetTitle(), "Plant 1");
    CParamFrame* pFirst = Frame(pDoc, 0);
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst->windowTitle(), "Parameter - Plant 1");
    EXPECT_EQ(pFirst->objectName(), "WndCls:Vaskora:ParamFrame");

    EXPECT_TRUE(m_pMain->ExecuteCommand(ID_WINDOW_NEW));
    CParamFrame* pSecond = Frame(pDoc, 1);
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(pFirst->windowTitle(), "Parameter - Plant 1:1");
    EXPECT_EQ(pSecond->windowTitle(), "Parameter - Plant 1:2");
    EXPECT_EQ(m_pMain->MDIGetActive(), pSecond);

    // Hiding the active frame activates the other one and drops its number.
    EXPECT_TRUE(pSecond->ShowFrame(SW_HIDE));
    EXPECT_EQ(pFirst->windowTitle(), "Parameter - Plant 1");
    EXPECT_EQ(m_pMain->MDIGetActive(), pFirst);
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("WindowSettings", "WindowVisible.Parameter", -1), 0);
    EXPECT_FALSE(pSecond->ShowFrame(SW_SHOW));
    EXPECT_EQ(pFirst->windowTitle(), "Parameter - Plant 1:1");
    EXPECT_EQ(pSecond->windowTitle(), "Parameter - Plant 1:2");

    pDoc->SetTitle("Kiln");
    EXPECT_EQ(pFirst->windowTitle(), "Parameter - Kiln:1");

    CFrameList list;
    EXPECT_EQ(list.Collect(pDoc, "Parameter"), 0u);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Collect(pDoc, "ProjectInfo"), CFrameList::npos);
    EXPECT_EQ(list.Collect(nullptr, ""), 0u);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(GetFirstFrameOfDoc(pDoc), pFirst);
}

TEST_F(DocView, LastFrameAsksTheMainFrameOnceAndARefusalKeepsIt)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    m_pMain->ExecuteCommand(ID_WINDOW_NEW);
    CParamFrame* pFirst = Frame(pDoc, 0);
    CParamFrame* pSecond = Frame(pDoc, 1);
    CMDIChildWndX* pOwnerRef = pSecond;
    pSecond->SetOwnerRef(&pOwnerRef);
    m_pMain->m_nAnswer = -1;

    // Not the last frame: no question, and the owner's pointer is cleared at once.
    pSecond->close();
    EXPECT_EQ(m_pMain->m_nQueries, 0);
    EXPECT_EQ(pOwnerRef, nullptr);
    ProcessDeletes();
    ASSERT_EQ(pDoc->GetFrames().size(), 1u);

    // The last frame: asked once; the refusal keeps the frame and the document.
    pFirst->close();
    ProcessDeletes();
    EXPECT_EQ(m_pMain->m_nQueries, 1);
    ASSERT_EQ(pDoc->GetFrames().size(), 1u);
    EXPECT_TRUE(pFirst->IsWindowVisible());
    EXPECT_EQ(m_pTemplate->GetDocuments().size(), 1u);

    m_pMain->m_nAnswer = 0;
    pFirst->close();
    ProcessDeletes();
    EXPECT_EQ(m_pMain->m_nQueries, 2);
    EXPECT_TRUE(m_pTemplate->GetDocuments().empty());
    EXPECT_TRUE(m_pMain->GetChildFrames().empty());
}

TEST_F(DocView, FrameDeletedWithoutDestroyWindowClearsItsOwnerReference)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    CParamFrame* pFrame = Frame(pDoc, 0);
    ASSERT_TRUE(pFrame);
    CMDIChildWndX* pOwnerRef = pFrame;
    pFrame->SetOwnerRef(&pOwnerRef);
    // As when the main window goes while its frames are still open.
    delete pFrame;
    EXPECT_EQ(pOwnerRef, nullptr);
    EXPECT_EQ(m_pMain->MDIGetActive(), nullptr);
    ProcessDeletes();
}

// The document keeps a pointer to its only frame; when that frame goes, the document
// closes with its last view, and the frame has let go of the pointer before then (it never
// writes into the document once it is gone).
TEST_F(DocView, TheLastFrameLetsGoOfItsOwnerBeforeTheDocumentCloses)
{
    auto* pDoc = dynamic_cast<CTestDoc*>(m_pTemplate->OpenDocumentFile(nullptr));
    ASSERT_TRUE(pDoc);
    CParamFrame* pFrame = Frame(pDoc, 0);
    ASSERT_TRUE(pFrame);
    pDoc->m_pOwned = pFrame;
    pFrame->SetOwnerRef(&pDoc->m_pOwned);
    g_pOwnedAtDocEnd = kNoDocEnd;
    pFrame->DestroyWindow();
    EXPECT_TRUE(m_pTemplate->GetDocuments().empty()) << "the document closed with its last view";
    EXPECT_EQ(g_pOwnedAtDocEnd, nullptr);
    ProcessDeletes();
}

TEST_F(DocView, SecondFrameOfAKindTakesTheStoredSizeAtTheCascadedPosition)
{
    CRegistry::Instance().WriteProfileString("WindowSettings", "WindowPos.Parameter", "0,1,-1,-1,-1,-1,40,30,440,330");
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    CParamFrame* pFirst = Frame(pDoc, 0);
    EXPECT_EQ(pFirst->GetNormalRect(), QRect(40, 30, 400, 300));

    m_pMain->ExecuteCommand(ID_WINDOW_NEW);
    CParamFrame* pSecond = Frame(pDoc, 1);
    ASSERT_TRUE(pSecond);
    const QRect cascaded(24, 24, 1, 1); // the second child's default position
    EXPECT_EQ(pSecond->GetNormalRect(), QRect(cascaded.topLeft(), QSize(400, 300)));

    // A frame saved maximised comes back maximised; its placement is written on destroy.
    pFirst->ShowWindow(SW_SHOWMAXIMIZED);
    pSecond->close();
    ProcessDeletes();
    pFirst->close();
    ProcessDeletes();
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(ReadPlacementProfile("WindowSettings", "WindowPos.Parameter", &wp));
    EXPECT_EQ(wp.showCmd, static_cast<unsigned>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, 40);
    EXPECT_EQ(wp.rcNormalPosition.Width(), 400);
    pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    EXPECT_TRUE(Frame(pDoc, 0)->isMaximized());
    EXPECT_EQ(Frame(pDoc, 0)->GetNormalRect(), QRect(40, 30, 400, 300));
}

TEST_F(DocView, TilingCommandsUseTheOppositePairing)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    m_pMain->ExecuteCommand(ID_WINDOW_NEW);
    CParamFrame* a = Frame(pDoc, 0);
    CParamFrame* b = Frame(pDoc, 1);
    ASSERT_TRUE(a && b);
    const QSize area = m_pMain->GetMdiArea()->viewport()->size();

    EXPECT_TRUE(m_pMain->ExecuteCommand(ID_WINDOW_TILE_HORZ)); // side by side
    EXPECT_EQ(a->geometry().top(), b->geometry().top());
    EXPECT_NE(a->geometry().left(), b->geometry().left());
    EXPECT_EQ(a->geometry().height(), area.height());

    EXPECT_TRUE(m_pMain->ExecuteCommand(ID_WINDOW_TILE_VERT)); // one above the other
    EXPECT_EQ(a->geometry().left(), b->geometry().left());
    EXPECT_NE(a->geometry().top(), b->geometry().top());
    EXPECT_EQ(a->geometry().width(), area.width());
}

TEST_F(DocView, HiddenFrameStillGetsItsInitialUpdate)
{
    CDocument* pDoc = m_pTemplate->CreateNewDocument();
    ASSERT_TRUE(pDoc);
    auto* pFrame = new CParamFrame;
    pFrame->GetWindowSettings().SetVisible(pFrame, false);
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = m_pTemplate;
    context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
    ASSERT_TRUE(pFrame->LoadFrame(349, 0, m_pMain, &context));
    pFrame->InitialUpdateFrame(pDoc, true);
    EXPECT_TRUE(pFrame->isHidden());
    auto* pView = dynamic_cast<CTestView*>(pFrame->GetActiveView());
    ASSERT_TRUE(pView);
    EXPECT_GE(pView->m_nInitialUpdates, 1);
    EXPECT_EQ(m_pMain->MDIGetActive(), nullptr);
    pFrame->ShowFrameNow(true);
    EXPECT_FALSE(pFrame->isHidden());
    EXPECT_EQ(m_pMain->MDIGetActive(), pFrame);
}

TEST_F(DocView, SplitterPanesAreNamedAndTheirSizesKept)
{
    auto* pSplitTemplate =
        new CMultiDocTemplate(349, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CSplitFrame), RUNTIME_CLASS(CTestView));
    m_pApp->AddDocTemplate(pSplitTemplate);
    CRegistry& reg = CRegistry::Instance();
    reg.WriteProfileString("WindowSettings", "WindowSize.Split.0.0", "180,300");
    reg.WriteProfileString("WindowSettings", "WindowSize.Split.1.0", "220,300");
    reg.WriteProfileString("WindowSettings", "WindowSize.Split.59649.0.1", "220,90");

    CDocument* pDoc = pSplitTemplate->OpenDocumentFile(nullptr, false);
    ASSERT_TRUE(pDoc);
    auto* pFrame = dynamic_cast<CSplitFrame*>(pDoc->GetFrames().front());
    ASSERT_TRUE(pFrame);
    CPersistSplitterWnd* pOuter = pFrame->GetWindowSettings().GetSplitter();
    ASSERT_TRUE(pOuter && pFrame->m_pInner);
    EXPECT_TRUE(pFrame->isHidden());
    EXPECT_FALSE(pOuter->isVisible());
    EXPECT_EQ(pOuter->GetName(), "Split");
    EXPECT_EQ(pFrame->m_pInner->GetName(), "Split.59649");
    // Restored while hidden: the stored sizes are the requested ones.
    EXPECT_EQ(pOuter->GetColumnWidth(0), 180);
    EXPECT_EQ(pOuter->GetColumnWidth(1), 220);
    EXPECT_EQ(pFrame->m_pInner->GetRowHeight(1), 90);
    EXPECT_EQ(CMDIChildWndX::FindNamedView(pFrame->m_pInner->GetPane(0, 0), "Graf"), nullptr);
    pFrame->SetViewName(pFrame->GetPaneView(0, 0), "Tree");
    EXPECT_EQ(CMDIChildWndX::FindNamedView(pFrame->m_pInner->GetPane(1, 0), "Tree"), pFrame->GetPaneView(0, 0));

    // Replacing the left view keeps its pane size and gives the new view its initial update.
    CView* pOld = pFrame->GetPaneView(0, 0);
    ASSERT_TRUE(pFrame->CreatePaneView(RUNTIME_CLASS(CTestView), nullptr, 0, 0));
    auto* pNew = dynamic_cast<CTestView*>(pFrame->GetPaneView(0, 0));
    ASSERT_TRUE(pNew);
    EXPECT_NE(pNew, pOld);
    EXPECT_EQ(pNew->m_nInitialUpdates, 1);
    EXPECT_EQ(pNew->GetDocument(), pDoc);
    EXPECT_EQ(pOuter->GetColumnWidth(0), 180);

    // Destroying the frame writes the sizes of both splitters under their own names.
    reg.DeleteProfileValue("WindowSettings", "WindowSize.Split.0.0");
    pFrame->DestroyWindow();
    ProcessDeletes();
    EXPECT_EQ(reg.GetProfileString("WindowSettings", "WindowSize.Split.0.0"), "180,300");
    EXPECT_FALSE(reg.GetProfileString("WindowSettings", "WindowSize.Split.59649.0.0").empty());
}

TEST_F(DocView, MainFramePlacementHasTenFieldsAndReopensMaximised)
{
    m_pMain->DestroyWindow(); // the fixture's frame was never placed: nothing stored yet
    CRegistry& reg = CRegistry::Instance();
    reg.DeleteProfileValue("WindowSettings", "WindowPos.MainFrame");

    {
        CTestMain frame;
        frame.LoadFrame(137);
        frame.setGeometry(100, 80, 700, 500);
        frame.ShowWindow(SW_SHOW);
        frame.ShowWindow(SW_SHOWMAXIMIZED);
        frame.DestroyWindow();
    }
    const std::string text = reg.GetProfileString("WindowSettings", "WindowPos.MainFrame");
    std::vector<int> fields;
    ASSERT_TRUE(ParseIntList(text, fields)) << text;
    ASSERT_EQ(fields.size(), 10u) << text;
    EXPECT_EQ(fields[1], SW_SHOWMAXIMIZED);
    EXPECT_EQ(std::vector<int>(fields.begin() + 6, fields.end()), (std::vector<int>{100, 80, 800, 580}));

    {
        CTestMain frame;
        frame.LoadFrame(137);
        frame.ShowWindow(SW_SHOW);
        EXPECT_TRUE(frame.isMaximized());
        EXPECT_EQ(frame.normalGeometry(), QRect(100, 80, 700, 500));
        frame.DestroyWindow();
    }
    // A stored rectangle of 50 x 30 is ignored: the frame keeps its own geometry.
    reg.WriteProfileString("WindowSettings", "WindowPos.MainFrame", "0,1,-1,-1,-1,-1,10,10,60,40");
    {
        CTestMain frame;
        frame.LoadFrame(137);
        frame.setGeometry(20, 20, 640, 480);
        frame.ShowWindow(SW_SHOW);
        EXPECT_FALSE(frame.isMaximized());
        EXPECT_EQ(frame.geometry().size(), QSize(640, 480));
        frame.DestroyWindow();
    }
}

} // namespace

namespace {

// A frame made by CreateFrame: its own template, its view made in the create step.
class CInfoFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CInfoFrame)
public:
    CInfoFrame() { SetFrameName("ProjectInfo"); }
    bool OnCreateClient(CCreateContext* pContext) override
    {
        return CreatePaneView(RUNTIME_CLASS(CTestView), pContext, 0, 0);
    }
};
IMPLEMENT_DYNCREATE(CInfoFrame)

TEST_F(DocView, CreateFrameGivesADocumentAFrameOfAnotherKind)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    auto* pInfo = new CInfoFrame;
    CMDIChildWndX* pOwner = pInfo;
    pInfo->SetOwnerRef(&pOwner);
    ASSERT_TRUE(pInfo->CreateFrame(pDoc, 349));
    EXPECT_EQ(pInfo->windowTitle(), "ProjectInfo - Plant 1");
    EXPECT_EQ(pDoc->GetFrames().size(), 2u);
    EXPECT_EQ(m_pMain->MDIGetActive(), pInfo);
    EXPECT_TRUE(pInfo->GetActiveView());
    EXPECT_EQ(pInfo->GetPaneView(0, 0), pInfo->GetActiveView());
    // Its menu is the one of its own template (resource 349).
    EXPECT_EQ(MenuTitles(*m_pMain).size(), 5);
    // Closing the document takes every frame; the owner's pointer is cleared.
    pDoc->OnCloseDocument();
    EXPECT_EQ(pOwner, nullptr);
    ProcessDeletes();
    EXPECT_TRUE(m_pMain->GetChildFrames().empty());
}

TEST_F(DocView, PostedMessagesArriveOnTheGuiThread)
{
    CRegistry::Instance();
    struct CCounting : CTestMain
    {
        intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
        {
            if (msg == platform::WM_REFRESH_DATA)
                m_nSum += static_cast<int>(wParam);
            return CTestMain::SendMessage(msg, wParam, lParam);
        }
        int m_nSum = 0;
    };
    platform::TargetId id;
    {
        CCounting frame;
        id = frame.GetTargetId();
        std::thread worker([id] {
            for (int i = 1; i <= 10; ++i)
                platform::Post(id, platform::WM_REFRESH_DATA, static_cast<uintptr_t>(i));
        });
        worker.join();
        EXPECT_EQ(frame.m_nSum, 0) << "nothing arrives before the event loop runs";
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.m_nSum, 55);
        frame.DestroyWindow();
    }
    EXPECT_FALSE(platform::Post(id, platform::WM_REFRESH_DATA, 1));

    // Child frames and views take posts too, until their window is gone.
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    CParamFrame* pFrame = Frame(pDoc, 0);
    const platform::TargetId frameId = pFrame->GetTargetId();
    const platform::TargetId viewId = pFrame->GetActiveView()->GetTargetId();
    EXPECT_TRUE(platform::Post(frameId, platform::WM_REFRESH_DATA, 2));
    EXPECT_TRUE(platform::Post(viewId, platform::WM_REFRESH_DATA, 2));
    pFrame->close();
    ProcessDeletes(); // the queued posts are dropped with the windows
    EXPECT_FALSE(platform::Post(frameId, platform::WM_REFRESH_DATA, 2));
    EXPECT_FALSE(platform::Post(viewId, platform::WM_REFRESH_DATA, 2));
}

// A new document is given what its command prepared before it builds itself, once, by
// the template and by the application's File New; a file's document is not prepared.
TEST_F(DocView, NewDocumentIsPreparedBeforeItBuildsItself)
{
    std::vector<std::string> prepared;
    const auto setup = [&prepared](CDocument& doc) {
        auto* pDoc = dynamic_cast<CTestDoc*>(&doc);
        ASSERT_NE(pDoc, nullptr);
        prepared.push_back(pDoc->m_bBuilt ? "after the build" : doc.GetTitle());
    };
    CDocument* pDoc = m_pTemplate->OpenNewDocument(setup);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(dynamic_cast<CTestDoc*>(pDoc)->m_bBuilt);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], pDoc->GetTitle()) << "prepared with its default title";

    m_pApp->CloseAllDocuments();
    CDocument* pNew = m_pApp->NewDocument(setup);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(prepared.size(), 2u);
    EXPECT_NE(prepared.back(), "after the build");

    m_pApp->CloseAllDocuments();
    ASSERT_NE(m_pTemplate->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(prepared.size(), 2u) << "a plain File New prepares nothing";
    ProcessDeletes();
}

// A document whose build closes every frame it has (as a close posted to its only frame
// would when the build dispatches messages).
class CClosingDoc : public CDocument
{
    DECLARE_DYNCREATE(CClosingDoc)
public:
    bool OnNewDocument() override
    {
        for (CMDIChildWnd* pFrame : GetFrames())
            pFrame->DestroyWindow();
        return CDocument::OnNewDocument();
    }
};
IMPLEMENT_DYNCREATE(CClosingDoc)

// A document held by an operation of its own outlives the loss of its last frame and a
// close asked for meanwhile; both close it once the hold has ended, after the current
// message (the operation's callers are still on the stack).
TEST_F(DocView, HeldDocumentClosesAfterItsOperation)
{
    for (const bool bExplicitClose : {false, true}) {
        SCOPED_TRACE(bExplicitClose ? "close asked for" : "last frame gone");
        CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
        ASSERT_NE(pDoc, nullptr);
        ASSERT_EQ(pDoc->GetFrames().size(), 1u);
        {
            const CDocument::CHold hold(*pDoc);
            if (bExplicitClose)
                pDoc->OnCloseDocument();
            else
                pDoc->GetFrames().front()->DestroyWindow();
            EXPECT_TRUE(CDocument::IsAlive(pDoc)) << "closed under its operation";
        }
        EXPECT_TRUE(CDocument::IsAlive(pDoc)) << "closed before its callers returned";
        QCoreApplication::processEvents();
        EXPECT_FALSE(CDocument::IsAlive(pDoc));
        EXPECT_TRUE(m_pTemplate->GetDocuments().empty());
        ProcessDeletes();
    }
    // A hold that ends with frames again (the operation made new ones) closes nothing.
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(pDoc, nullptr);
    {
        const CDocument::CHold hold(*pDoc);
        CMDIChildWnd* pOld = pDoc->GetFrames().front();
        CMDIChildWnd* pNew = m_pTemplate->CreateNewFrame(pDoc, nullptr);
        ASSERT_NE(pNew, nullptr);
        pOld->DestroyWindow();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(CDocument::IsAlive(pDoc));
    EXPECT_EQ(pDoc->GetFrames().size(), 1u);
}

// Mended: a document whose frames all closed while it was built was shown all the same,
// its template frame updated after it had gone.
TEST_F(DocView, DocumentThatLostItsFramesWhileBuiltIsNotShown)
{
    auto* pTemplate =
        new CMultiDocTemplate(349, RUNTIME_CLASS(CClosingDoc), RUNTIME_CLASS(CParamFrame), RUNTIME_CLASS(CTestView));
    m_pApp->AddDocTemplate(pTemplate);
    EXPECT_EQ(pTemplate->OpenDocumentFile(nullptr), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pTemplate->GetDocuments().empty());
    EXPECT_TRUE(m_pMain->GetChildFrames().empty());
}

// A frame asked to close counts as closing until the close has run; a refused close
// leaves it an ordinary frame again.
TEST_F(DocView, PostedCloseMarksTheFrameUntilItRuns)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(pDoc, nullptr);
    CMDIChildWnd* pSecond = m_pTemplate->CreateNewFrame(pDoc, nullptr);
    ASSERT_NE(pSecond, nullptr);
    m_pTemplate->InitialUpdateFrame(pSecond, pDoc, true);
    const QPointer<CMDIChildWnd> pFrame = pDoc->GetFrames().front();
    pFrame->PostClose();
    EXPECT_TRUE(pFrame->IsClosing());
    EXPECT_TRUE(pFrame->IsWindow());
    QCoreApplication::processEvents();
    EXPECT_TRUE(pFrame.isNull() || !pFrame->IsWindow());
    EXPECT_TRUE(CDocument::IsAlive(pDoc)) << "the other frame keeps the document";
    ASSERT_EQ(pDoc->GetFrames().size(), 1u);
    EXPECT_FALSE(pDoc->GetFrames().front()->IsClosing());
}

} // namespace

namespace {

// A frame the user never sees (as the project's anchor frame).
class CUnseenFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CUnseenFrame)
public:
    CUnseenFrame() { SetFrameName("Dummy"); }
    bool OnCreateClient(CCreateContext* pContext) override
    {
        return CreatePaneView(RUNTIME_CLASS(CTestView), pContext, 0, 0);
    }
    bool IsUserWindow() const override { return false; }
};
IMPLEMENT_DYNCREATE(CUnseenFrame)

// The popup of the menu bar whose title is the text (mnemonic removed).
QMenu* Popup(QMainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
            return a->menu();
    return nullptr;
}

// The entries of the window list at the end of a popup as it opens: text and check.
std::vector<std::pair<QString, bool>> WindowList(QMenu& menu)
{
    emit menu.aboutToShow();
    std::vector<std::pair<QString, bool>> list;
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && !a->data().isValid())
            list.emplace_back(a->text(), a->isChecked());
    return list;
}

} // namespace

// Mended: the Window menu listed no windows and Ctrl+F6 did nothing. The Window menu
// ends with the visible windows of the user (numbered, the active one checked, a frame
// never seen left out), choosing one activates it, and Ctrl+F6 / Ctrl+Tab cycle forward
// and Ctrl+Shift+F6 / Ctrl+Shift+Tab back through the same windows.
TEST_F(DocView, TheWindowMenuListsTheWindowsAndTheWindowKeysCycleThem)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    m_pMain->ExecuteCommand(ID_WINDOW_NEW);
    auto* pUnseen = new CUnseenFrame;
    ASSERT_TRUE(pUnseen->CreateFrame(pDoc, 349));
    auto* pInfo = new CInfoFrame;
    ASSERT_TRUE(pInfo->CreateFrame(pDoc, 349));
    CParamFrame* a = Frame(pDoc, 0);
    CParamFrame* b = Frame(pDoc, 1);
    ASSERT_TRUE(a && b);
    a->MDIActivate();
    QMenu* pWindow = Popup(*m_pMain, QStringLiteral("Window"));
    ASSERT_NE(pWindow, nullptr);
    const std::vector<std::pair<QString, bool>> expected = {
        {"&1 " + a->windowTitle(), true}, {"&2 " + b->windowTitle(), false}, {"&3 " + pInfo->windowTitle(), false}};
    EXPECT_EQ(WindowList(*pWindow), expected);
    EXPECT_EQ(WindowList(*pWindow), expected) << "opened again, the list is not doubled";
    // A hidden window leaves the list; choosing an entry activates its window.
    b->ShowFrame(SW_HIDE);
    const auto shown = WindowList(*pWindow);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, "&2 " + pInfo->windowTitle());
    for (QAction* act : pWindow->actions())
        if (act->text() == shown[1].first)
            act->trigger();
    EXPECT_EQ(m_pMain->MDIGetActive(), pInfo);
    b->ShowFrame(SW_SHOW);

    // The keys, as the user presses them in the active window.
    a->MDIActivate();
    m_pMain->activateWindow();
    QApplication::setActiveWindow(m_pMain);
    auto press = [&](int key, Qt::KeyboardModifiers mods) {
        CView* pView = dynamic_cast<CMDIChildWnd*>(m_pMain->MDIGetActive())->GetActiveView();
        QTest::keyClick(pView ? static_cast<QWidget*>(pView) : m_pMain, static_cast<Qt::Key>(key), mods);
        QApplication::processEvents();
        return m_pMain->MDIGetActive();
    };
    struct Key
    {
        int key;
        Qt::KeyboardModifiers mods;
        CMDIChildWnd* after;
    };
    const Key keys[] = {
        {Qt::Key_F6, Qt::ControlModifier, b},
        {Qt::Key_F6, Qt::ControlModifier, pInfo},
        {Qt::Key_F6, Qt::ControlModifier, a}, // round again, the unseen frame passed over
        {Qt::Key_Tab, Qt::ControlModifier, b},
        {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, a},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, pInfo},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.mods).toString().toStdString());
        EXPECT_EQ(press(k.key, k.mods), k.after);
    }
    EXPECT_NE(m_pMain->MDIGetActive(), pUnseen);
    pDoc->OnCloseDocument();
    ProcessDeletes();
}

// Mended: the file dialogs started in the process's current folder. They start in the
// folder of the open project's file, else in the folder last chosen for files of that
// kind, else in the user's documents folder; a proposal with a folder of its own (the
// file saved before) starts there. Mended too: an import's Open dialog (whose caller names
// the folder of the last file imported) started there every time, although the user had
// chosen a file of that kind in another folder since (one the import then refused): the
// folder last chosen for the kind comes first, the caller's folder only before any.
TEST_F(DocView, FileDialogsStartInTheProjectsFolderElseTheLastOfTheirKindElseTheDocuments)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    char tmpl[] = "/tmp/vaskora-folders-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path root = tmpl;
    const std::filesystem::path docs = root / "Documents", csv = root / "csv", project = root / "project";
    const std::filesystem::path imported = root / "imported", plc = root / "plc";
    for (const auto& p : {docs, csv, project, imported, plc})
        std::filesystem::create_directories(p);
    std::ofstream(plc / "plant.pro") << "PLC project\n";
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(root.string()));
    CGuiPrompts prompts;
    // Each dialog as it comes up: the folder it shows; then the file the user picks.
    std::string shownFolder, pick;
    testutil::AnswerModal<QFileDialog> answer(
        [&](QFileDialog& dlg) {
            shownFolder = dlg.directory().absolutePath().toStdString();
            if (pick.empty()) {
                dlg.reject();
                return;
            }
            dlg.selectFile(QString::fromStdString(pick));
            static_cast<QDialog&>(dlg).accept(); // as the Save or Open button does
        },
        testutil::EAnswer::Each);
    std::string path;
    struct Step
    {
        const char* what;
        bool save;
        const char* ext;
        std::string proposed; // save: the proposal; open: the folder or pattern given
        std::string chosen;   // empty: cancelled
        std::filesystem::path expected;
    };
    const Step steps[] = {
        {"nothing known: documents", true, ".csv", "export.csv", (csv / "export.csv").string(), docs},
        {"the last folder of its kind", true, ".csv", "export.csv", "", csv},
        {"an open of the same kind", false, ".csv", "*.csv", "", csv},
        {"another kind: documents", true, ".pdf", "Printout.pdf", "", docs},
        {"a proposal with its folder", true, ".pdf", (project / "old.pdf").string(), "", project},
        {"an import: the folder of the last file imported", false, ".pro", imported.string(),
         (plc / "plant.pro").string(), imported},
        {"the next import: where the last was chosen", false, ".pro", imported.string(), "", plc},
        {"a missing folder given: the last of the kind", false, ".pro", (root / "gone").string(), "", plc},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        shownFolder.clear();
        pick = s.chosen;
        const bool taken = s.save
                               ? prompts.ChooseSaveFile("Files|*" + std::string(s.ext) + "|", s.ext, s.proposed, path)
                               : prompts.ChooseOpenFile("Files|*" + std::string(s.ext) + "|", s.ext, s.proposed, path);
        EXPECT_EQ(taken, !s.chosen.empty());
        EXPECT_EQ(shownFolder, s.expected.string());
    }
    // With a project saved in a folder, every kind starts there.
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    pDoc->SetPathName((project / "plant.vkt").string());
    for (const char* ext : {".csv", ".pdf", ".xml"}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(CGuiPrompts::StartFolder(ext), project.string());
        pick.clear();
        prompts.ChooseSaveFile("Files|*.x|", ext, "name.x", path);
        EXPECT_EQ(shownFolder, project.string());
    }
    pDoc->OnCloseDocument();
    ProcessDeletes();
    qputenv("HOME", oldHome);
    std::filesystem::remove_all(root);
}

// Mended: after a transfer's progress window or a dialog, another project window came to
// the front (the MDI area activated the window that held the focus before). The window the
// user worked in is in front again once the main window is, unless the program itself
// activated another window meanwhile (a window the operation opened stays in front).
TEST_F(DocView, TheWindowTheUserWorkedInIsInFrontAfterAnotherWindow)
{
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_TRUE(pDoc);
    m_pMain->ExecuteCommand(ID_WINDOW_NEW);
    m_pMain->ExecuteCommand(ID_WINDOW_NEW);
    CParamFrame* a = Frame(pDoc, 0);
    CParamFrame* b = Frame(pDoc, 1);
    CParamFrame* c = Frame(pDoc, 2);
    ASSERT_TRUE(a && b && c);
    for (bool bProgramActivates : {false, true}) {
        SCOPED_TRACE(bProgramActivates ? "the program activates another" : "the area activates another");
        QApplication::setActiveWindow(m_pMain);
        QApplication::processEvents();
        a->MDIActivate();
        ASSERT_EQ(m_pMain->MDIGetActive(), a);
        // Another window in front of the main window, as a progress window is.
        QDialog other(m_pMain);
        other.show();
        QApplication::setActiveWindow(&other);
        QApplication::processEvents();
        if (bProgramActivates)
            c->MDIActivate();
        else
            m_pMain->GetMdiArea()->setActiveSubWindow(b); // where the focus lay before
        other.hide();
        QApplication::setActiveWindow(m_pMain);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(m_pMain->MDIGetActive(), bProgramActivates ? static_cast<CMDIChildWnd*>(c) : a);
        EXPECT_EQ(m_pMain->GetMdiArea()->activeSubWindow(), m_pMain->MDIGetActive());
    }
    pDoc->OnCloseDocument();
    ProcessDeletes();
}
