// The main window: menus, toolbar and status bar from the language library, toolbar
// exchange, button positions, title, readme timer, and a screenshot for people to see.
#include "app/mainframe.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetypes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/mdichildwndx.h"
#include "ui/menutemplate.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>

namespace {

class MainFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        ASSERT_TRUE(GetResourceModule());
        m_pApp = std::make_unique<CWinApp>();
    }
    void TearDown() override
    {
        m_pApp.reset();
        SetResourceModule(nullptr);
    }
    std::unique_ptr<CWinApp> m_pApp;
};

QString StripMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

TEST_F(MainFrame, ScreenshotShowsMenusToolbarAndStatusBar)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    frame.resize(1024, 768);
    QApplication::processEvents();

    // The menu bar holds exactly the top-level menus of the library's menu 137.
    CMenuTemplate menu;
    ASSERT_TRUE(menu.Load(137));
    QStringList expected;
    for (const CMenuItem& item : menu.m_items)
        expected << StripMnemonic(QString::fromStdString(item.m_strText));
    QStringList shown;
    for (QAction* a : frame.menuBar()->actions())
        shown << StripMnemonic(a->text());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown, (QStringList{"File", "View", "Help"}));

    ASSERT_TRUE(frame.GetToolBar());
    EXPECT_EQ(frame.GetToolBarId(), 137u);
    EXPECT_TRUE(frame.GetToolBar()->isVisible());
    ASSERT_TRUE(frame.GetStatusBarWnd());
    EXPECT_TRUE(frame.GetStatusBarWnd()->isVisible());
    EXPECT_EQ(frame.windowTitle(), "TAVU Vadavoziduzi");
    EXPECT_EQ(frame.objectName(), "WndCls:Vaskora:MainFrame");

    const QImage image = frame.grab().toImage();
    EXPECT_EQ(image.size(), QSize(1024, 768));
    const QString dir = QStringLiteral(VASKORA_TEST_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/mainframe.png"));
    frame.DestroyWindow();
}

class CPlainDoc : public CDocument
{
    DECLARE_DYNCREATE(CPlainDoc)
public:
    CPlainDoc()
    {
        OnCommand(ID_FILE_SAVE, [] {});
    }
};
IMPLEMENT_DYNCREATE(CPlainDoc)

class CPlainView : public CView
{
    DECLARE_DYNCREATE(CPlainView)
public:
    CPlainView()
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
};
IMPLEMENT_DYNCREATE(CPlainView)

class CPlainFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CPlainFrame)
public:
    CPlainFrame() { SetFrameName("Parameter"); }
};
IMPLEMENT_DYNCREATE(CPlainFrame)

TEST_F(MainFrame, WithADocumentTheTitleAndMenusFollowTheActiveChild)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    auto* pTemplate =
        new CMultiDocTemplate(349, RUNTIME_CLASS(CPlainDoc), RUNTIME_CLASS(CPlainFrame), RUNTIME_CLASS(CPlainView));
    m_pApp->AddDocTemplate(pTemplate);
    frame.ShowWindow(SW_SHOW);
    frame.resize(1024, 768);
    EXPECT_TRUE(frame.ExecuteCommand(ID_FILE_NEW));
    EXPECT_TRUE(frame.ExecuteCommand(ID_WINDOW_NEW));
    EXPECT_TRUE(frame.ExecuteCommand(ID_WINDOW_TILE_HORZ));
    QApplication::processEvents();
    frame.UpdateCmdUI();
    EXPECT_EQ(frame.windowTitle(), "TAVU Vadavoziduzi - Plant 1");
    QStringList shown;
    for (QAction* a : frame.menuBar()->actions())
        shown << StripMnemonic(a->text());
    EXPECT_EQ(shown, (QStringList{"File", "Edit", "View", "Window", "Help"}));
    EXPECT_TRUE(frame.GetCommandAction(ID_FILE_SAVE)->isEnabled());
    const QString dir = QStringLiteral(VASKORA_TEST_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(frame.grab().toImage().save(dir + "/mainframe_project.png"));
    frame.DestroyWindow();
    EXPECT_TRUE(pTemplate->GetDocuments().empty());
}

TEST_F(MainFrame, Vkm400TitleNamesTheDeviceWhileAFrameIsActive)
{
    CFrameEdition vkm;
    vkm.m_bTavu = false;
    vkm.m_bVkm400 = true;
    vkm.m_strDeviceName1 = "VKD-400";
    CMainFrame frame(vkm);
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    m_pApp->AddDocTemplate(
        new CMultiDocTemplate(349, RUNTIME_CLASS(CPlainDoc), RUNTIME_CLASS(CPlainFrame), RUNTIME_CLASS(CPlainView)));
    frame.ShowWindow(SW_SHOW);
    EXPECT_EQ(frame.windowTitle(), "");
    EXPECT_TRUE(frame.ExecuteCommand(ID_FILE_NEW));
    QApplication::processEvents();
    frame.OnUpdateFrameTitle(true);
    EXPECT_EQ(frame.windowTitle(), "VKD-400 - Plant 1");
    frame.DestroyWindow();
}

TEST_F(MainFrame, CloseRequestTellsTheOptionsTheProgramIsClosing)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    g_options.m_bClosing = false;
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(g_options.m_bClosing);
    EXPECT_TRUE(frame.isHidden());
    g_options.m_bClosing = false;
}

TEST_F(MainFrame, GermanLibraryGivesGermanMenus)
{
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2G.so"));
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    QStringList shown;
    for (QAction* a : frame.menuBar()->actions())
        shown << StripMnemonic(a->text());
    EXPECT_EQ(shown, (QStringList{"Datei", "Ansicht", "Hilfe"}));
}

TEST_F(MainFrame, ToolbarFollowsTheDeviceTypeAndEdition)
{
    struct Row
    {
        int type;
        CFrameEdition edition;
        unsigned toolbar;
    };
    CFrameEdition tavu;
    CFrameEdition standard;
    standard.m_bTavu = false;
    CFrameEdition halvex = standard;
    halvex.m_bHalvex = true;
    CFrameEdition brisa = standard;
    brisa.m_bBrisa = true;
    const Row rows[] = {
        {TYPE_NPX, tavu, 129},     {TYPE_MRX, tavu, 379},      {TYPE_DOV, standard, 379},  {TYPE_OQX, tavu, 377},
        {TYPE_SN40_C3, tavu, 378}, {TYPE_QV40, tavu, 137},     {TYPE_QV800, halvex, 133},  {TYPE_QV800, standard, 132},
        {TYPE_QV40, brisa, 136},   {TYPE_HLMP, standard, 425}, {TYPE_TX38, standard, 429}, {TYPE_QV40, standard, 128},
        {TYPE_QV800, tavu, 137},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CMainFrame::SelectToolBar(r.type, r.edition), r.toolbar) << r.type;

    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    EXPECT_EQ(frame.SendMessage(platform::WM_REFRESH_DATA, TYPE_MRX), 0);
    QToolBar* pBar = frame.GetToolBar();
    EXPECT_EQ(frame.GetToolBarId(), 379u);
    EXPECT_EQ(frame.SendMessage(platform::WM_REFRESH_DATA, TYPE_MRX_E), 0);
    EXPECT_EQ(frame.GetToolBar(), pBar) << "the same resource keeps the same toolbar";
    EXPECT_EQ(frame.SendMessage(platform::WM_REFRESH_DATA, TYPE_QV40), 0);
    EXPECT_EQ(frame.GetToolBarId(), 137u);
}

TEST_F(MainFrame, ButtonPositionIsBelowAButtonOfTheTopBar)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    QToolBar* pBar = frame.GetToolBar();
    QAction* pOpen = nullptr;
    for (QAction* a : pBar->actions())
        if (a->data().toUInt() == ID_FILE_OPEN)
            pOpen = a;
    ASSERT_TRUE(pOpen);
    QWidget* pButton = pBar->widgetForAction(pOpen);
    ASSERT_TRUE(pButton);
    const QPoint expected = pBar->mapToGlobal(pButton->geometry().bottomLeft() + QPoint(0, 1));
    const intptr_t packed = frame.SendMessage(platform::WM_GET_BUTTON_POS, ID_FILE_OPEN);
    EXPECT_EQ(static_cast<int>(packed & 0xFFFF), expected.x());
    EXPECT_EQ(static_cast<int>((packed >> 16) & 0xFFFF), expected.y());
    EXPECT_EQ(frame.SendMessage(platform::WM_GET_BUTTON_POS, 4711), 0);
    frame.DestroyWindow();
}

TEST_F(MainFrame, ViewCommandsToggleToolbarAndStatusBarWithCheckMarks)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    QAction* pToolbarItem = frame.GetCommandAction(ID_VIEW_TOOLBAR);
    frame.UpdateCmdUI();
    EXPECT_TRUE(pToolbarItem->isChecked());
    EXPECT_TRUE(frame.ExecuteCommand(ID_VIEW_TOOLBAR));
    frame.UpdateCmdUI();
    EXPECT_FALSE(frame.GetToolBar()->isVisible());
    EXPECT_FALSE(pToolbarItem->isChecked());
    EXPECT_TRUE(frame.ExecuteCommand(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(frame.GetStatusBarWnd()->isVisible());
    // Closing the active child needs one; Exit is the application's.
    QAction* pCloseChild = frame.GetCommandAction(ID_CLOSE_ACTIVE_CHILD);
    frame.UpdateCmdUI();
    EXPECT_FALSE(pCloseChild->isEnabled());
    EXPECT_TRUE(frame.GetCommandAction(ID_APP_EXIT)->isEnabled());
    frame.DestroyWindow();
}

TEST_F(MainFrame, ReadmeRunsOnceWhenTheSettingAsks)
{
    int readme = 0;
    m_pApp->OnCommand(ID_HELP_README, [&] { ++readme; });
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    CRegistry& reg = CRegistry::Instance();
    reg.WriteProfileInt("Settings", "ReadMe", 0);
    frame.OnReadmeTimer();
    EXPECT_EQ(readme, 0);
    reg.WriteProfileInt("Settings", "ReadMe", 1);
    frame.OnReadmeTimer();
    EXPECT_EQ(readme, 1);
    EXPECT_EQ(reg.GetProfileInt("Settings", "ReadMe", -1), 0);
    frame.OnReadmeTimer();
    EXPECT_EQ(readme, 1);
}

} // namespace
