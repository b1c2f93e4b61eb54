// The main window: menus, toolbar and status bar from the language library, toolbar
// exchange, button positions, title, readme timer, and a screenshot for people to see.
#include "common/testpaths.h"
#include "app/mainframe.h"
#include "appcore/appstate.h"
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "common/optionsguard.h"
#include "devmodel/devicetypes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "ui/dialog.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/mdichildwndx.h"
#include "ui/menutemplate.h"
#include "ui/toolicons.h"
#include "ui/view.h"
#include "ui/winapp.h"
#include "ui/windowplacement.h"
#include "ui/windowsettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCursor>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

// Runs a real CMainFrame inside a CWinApp and checks what a user would see of it: menus, title,
// toolbar, status bar prompts, stored window places and the report of unsaved settings. SetUp
// loads the English library before it makes the application, so that frames find their menus and
// texts when Create runs. The tests send commands and messages to the frame, then call UpdateCmdUI
// or process events before they read widget states. The registry, the resource module and
// g_appState are shared by the whole process, so tests that change them set their starting values
// first or put them back.
class MainFrame : public ::testing::Test
{
protected:
    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it spans
    // the whole life of the application object.
    testutil::COptionsGuard m_options; // the options as the test found them
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        // A fatal failure here makes the test framework skip the test body, so no frame is created
        // without its resources.
        ASSERT_TRUE(GetResourceModule());
        m_pApp = std::make_unique<CWinApp>();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the application goes while the library is still set. Frames are
        // locals of the test bodies and are gone by now.
        m_pApp.reset();
        SetResourceModule(nullptr);
    }
    std::unique_ptr<CWinApp> m_pApp;
};

// Works on its own copy of the text and removes every '&', so "&File" becomes "File". A doubled
// "&&" vanishes too, so this suits comparing menu titles, not texts with a real ampersand.
QString StripMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

TEST_F(MainFrame, ScreenshotShowsMenusToolbarAndStatusBar)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    // The tests set the main window by hand, since no application start-up code runs here to do
    // it.
    m_pApp->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    frame.resize(1024, 768);
    QApplication::processEvents();

    // The menu bar holds exactly the top-level menus of the library's menu 137.
    CMenuTemplate menu;
    // The expected titles come from the same resource the frame was created with, read through the
    // template class instead of the menu bar.
    ASSERT_TRUE(menu.Load(137));
    QStringList expected;
    for (const CMenuItem& item : menu.m_items)
        expected << StripMnemonic(QString::fromStdString(item.m_strText));
    QStringList shown;
    for (QAction* a : frame.menuBar()->actions())
        shown << StripMnemonic(a->text());
    EXPECT_EQ(shown, expected);
    // The fixed list guards against both sides being wrong in the same way, for instance both
    // empty.
    EXPECT_EQ(shown, (QStringList{"File", "View", "Help"}));

    ASSERT_TRUE(frame.GetToolBar());
    EXPECT_EQ(frame.GetToolBarId(), 137u);
    EXPECT_TRUE(frame.GetToolBar()->isVisible());
    ASSERT_TRUE(frame.GetStatusBarWnd());
    EXPECT_TRUE(frame.GetStatusBarWnd()->isVisible());
    EXPECT_EQ(frame.windowTitle(), "TAVU Vadavoziduzi");
    EXPECT_EQ(frame.objectName(), "WndCls:Vaskora:MainFrame");

    const QImage image = frame.grab().toImage();
    // The grabbed picture is measured in device pixels, so this equality holds at a device pixel
    // ratio of 1.
    EXPECT_EQ(image.size(), QSize(1024, 768));
    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    // Saving an image does not create folders, so the path must exist first. mkpath also succeeds
    // when the folder is already there.
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/mainframe.png"));
    frame.DestroyWindow();
}

// The smallest document a template can create by runtime class. Its one handler does nothing, but
// it gives the save command a target, which the next test relies on when it expects that command
// to be enabled.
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
        // Without this flag a child widget does not fill itself with its palette's Window colour,
        // and the white set below would not show in the screenshot.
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
    // The template ties document, frame and view classes together under resource 349. The test
    // does not delete it, and still reads it after the frame is destroyed, while the application
    // object exists.
    auto* pTemplate =
        new CMultiDocTemplate(349, RUNTIME_CLASS(CPlainDoc), RUNTIME_CLASS(CPlainFrame), RUNTIME_CLASS(CPlainView));
    m_pApp->AddDocTemplate(pTemplate);
    frame.ShowWindow(SW_SHOW);
    frame.resize(1024, 768);
    EXPECT_TRUE(frame.ExecuteCommand(ID_FILE_NEW));
    // Opens a second window on the same document, so that tiling has two children to arrange. The
    // title expected below still names just "Plant 1", without a window number.
    EXPECT_TRUE(frame.ExecuteCommand(ID_WINDOW_NEW));
    EXPECT_TRUE(frame.ExecuteCommand(ID_WINDOW_TILE_HORZ));
    QApplication::processEvents();
    // Brings the command states up to date now instead of waiting for idle time, so the check on
    // the save command reads a settled value.
    frame.UpdateCmdUI();
    EXPECT_EQ(frame.windowTitle(), "TAVU Vadavoziduzi - Plant 1");
    QStringList shown;
    for (QAction* a : frame.menuBar()->actions())
        shown << StripMnemonic(a->text());
    // With a child active the bar has gained Edit and Window, compared with the three menus of the
    // empty frame in the first test.
    EXPECT_EQ(shown, (QStringList{"File", "Edit", "View", "Window", "Help"}));
    EXPECT_TRUE(frame.GetCommandAction(ID_FILE_SAVE)->isEnabled());
    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(frame.grab().toImage().save(dir + "/mainframe_project.png"));
    frame.DestroyWindow();
    // Destroying the main window must also close the open documents, leaving the template with
    // none.
    EXPECT_TRUE(pTemplate->GetDocuments().empty());
}

TEST_F(MainFrame, Vkm400TitleNamesTheDeviceWhileAFrameIsActive)
{
    // With these flags the title depends on the child: empty while none is active, then device
    // name, dash and document name. The default edition shows its program name even without a
    // document.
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
    // Asks for the title directly, so the check does not depend on when the activation of the new
    // child would refresh it.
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
    // The flag is global. Clearing it first proves that close() sets it, and clearing it at the
    // end keeps later tests from seeing a program that is closing.
    g_appState.m_bClosing = false;
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(g_appState.m_bClosing);
    EXPECT_TRUE(frame.isHidden());
    g_appState.m_bClosing = false;
}

TEST_F(MainFrame, GermanLibraryGivesGermanMenus)
{
    // Replaces the English library from SetUp. This must come before Create, where the frame
    // builds its menus; TearDown clears whichever library is set.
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
    // One case of the choice: device type and edition in, toolbar resource out. Both inputs count:
    // TYPE_QV800 gives 133, 132 or 137 in three editions, and TYPE_QV40 gives 137, 136 or 128.
    struct Row
    {
        int type;
        CFrameEdition edition;
        unsigned toolbar;
    };
    CFrameEdition tavu;
    CFrameEdition standard;
    standard.m_bTavu = false;
    // Copied from standard, so m_bTavu is already off and the edition differs from it by a single
    // flag. The next edition is made the same way.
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
    // The choice is a static function, so the table is checked without a window. The type is
    // printed on failure because several rows share a toolbar number.
    for (const Row& r : rows)
        EXPECT_EQ(CMainFrame::SelectToolBar(r.type, r.edition), r.toolbar) << r.type;

    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    // The message carries the new device type as its parameter, and the frame exchanges its
    // toolbar before SendMessage returns. TYPE_MRX leads to 379, as in the table.
    EXPECT_EQ(frame.SendMessage(platform::WM_REFRESH_DATA, TYPE_MRX), 0);
    QToolBar* pBar = frame.GetToolBar();
    EXPECT_EQ(frame.GetToolBarId(), 379u);
    EXPECT_EQ(frame.SendMessage(platform::WM_REFRESH_DATA, TYPE_MRX_E), 0);
    // Comparing pointers shows that the bar was kept and not rebuilt: both types lead to 379. An
    // equal id alone would not prove that.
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
    // Toolbar actions carry their command id in data(), which is how a button is found without
    // knowing its place in the bar.
    for (QAction* a : pBar->actions())
        if (a->data().toUInt() == ID_FILE_OPEN)
            pOpen = a;
    ASSERT_TRUE(pOpen);
    QWidget* pButton = pBar->widgetForAction(pOpen);
    ASSERT_TRUE(pButton);
    // A button's geometry is relative to the bar, hence the mapping to screen coordinates. QRect's
    // bottom is the last row inside, so one is added to get the first row below: top 2 and height
    // 24 give bottom 25, and the point lies at 26.
    const QPoint expected = pBar->mapToGlobal(pButton->geometry().bottomLeft() + QPoint(0, 1));
    const intptr_t packed = frame.SendMessage(platform::WM_GET_BUTTON_POS, ID_FILE_OPEN);
    // The answer packs x into the low 16 bits and y into the next 16: x 100 and y 50 travel as 50
    // * 65536 + 100 = 3276900. The masks give values from 0 to 65535, so the comparison needs a
    // window at non-negative coordinates.
    EXPECT_EQ(static_cast<int>(packed & 0xFFFF), expected.x());
    EXPECT_EQ(static_cast<int>((packed >> 16) & 0xFFFF), expected.y());
    // An id without a button in the bar gives 0, which a caller cannot tell from the screen
    // position 0,0.
    EXPECT_EQ(frame.SendMessage(platform::WM_GET_BUTTON_POS, 4711), 0);
    frame.DestroyWindow();
}

TEST_F(MainFrame, ViewCommandsToggleToolbarAndStatusBarWithCheckMarks)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    // isVisible() is true just for widgets whose window is shown too, so without this the
    // visibility checks below would say nothing about the commands.
    frame.ShowWindow(SW_SHOW);
    QAction* pToolbarItem = frame.GetCommandAction(ID_VIEW_TOOLBAR);
    frame.UpdateCmdUI();
    EXPECT_TRUE(pToolbarItem->isChecked());
    EXPECT_TRUE(frame.ExecuteCommand(ID_VIEW_TOOLBAR));
    // The command changes the bar, while the check mark is brought into line by the command
    // update, so the update runs before both are read.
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
    // The options and the About box (with the problem report behind it) are the frame's.
    ASSERT_TRUE(frame.GetCommandAction(ID_VIEW_OPTIONS));
    ASSERT_TRUE(frame.GetCommandAction(ID_APP_ABOUT));
    EXPECT_TRUE(frame.GetCommandAction(ID_VIEW_OPTIONS)->isEnabled());
    EXPECT_TRUE(frame.GetCommandAction(ID_APP_ABOUT)->isEnabled());
    QString shown;
    // The handler must be in place before the command runs, because a modal dialog holds
    // ExecuteCommand until it is closed. It notes the template number and rejects the dialog; if
    // no dialog came up, the text would stay empty and the comparison with "256" would fail.
    testutil::AnswerModal<CDialog> options([&](CDialog& dialog) {
        shown = QString::number(dialog.GetTemplateId());
        dialog.reject();
    });
    EXPECT_TRUE(frame.ExecuteCommand(ID_VIEW_OPTIONS));
    EXPECT_EQ(shown, "256") << "the options dialog";
    frame.DestroyWindow();
}

// Mended: menu entries never put their prompt in the status bar: the pointer and the
// keys passed over greyed entries (so the prompt that says why an entry is greyed was
// never read), and the import entries had no prompt. In both main menus (the main
// window's own and the project's) every entry, greyed or not, reached by the keys and
// under the pointer, shows its prompt; out of the menu the status bar is "Ready" again.
TEST_F(MainFrame, EveryMenuEntryPutsItsPromptInTheStatusBar)
{
    for (const unsigned nMenu : {137u, 349u}) {
        SCOPED_TRACE(nMenu);
        CMainFrame frame;
        ASSERT_TRUE(frame.Create(nMenu));
        m_pApp->m_pMainWnd = &frame;
        frame.ShowWindow(SW_SHOW);
        QApplication::processEvents();
        QStatusBar* pBar = frame.GetStatusBarWnd();
        ASSERT_TRUE(pBar);
        // These counts show at the end that the walk really met entries, greyed ones among them. A
        // menu that came up empty would otherwise pass unnoticed.
        int nEntries = 0, nGreyed = 0;
        // Held in a std::function because the lambda calls itself for submenus. A failed ASSERT
        // inside returns from the walk of that one menu and leaves the rest of the test running.
        std::function<void(QMenu*, const QString&, bool)> walk = [&](QMenu* pMenu, const QString& path, bool bTop) {
            // The pointer away from where the menu comes up (a menu takes no pointer that
            // has not moved since it opened).
            QCursor::setPos(frame.mapToGlobal(QPoint(frame.width() - 20, frame.height() - 20)));
            // popup() returns at once, unlike exec(), so the test can send keys and pointer moves
            // while the menu is open.
            pMenu->popup(frame.mapToGlobal(QPoint(10, 10)));
            QApplication::processEvents();
            ASSERT_TRUE(pMenu->isVisible()) << path.toStdString();
            std::vector<QAction*> entries, submenus;
            for (QAction* pAction : pMenu->actions()) {
                if (pAction->isSeparator() || !pAction->isVisible())
                    continue;
                (pAction->menu() ? submenus : entries).push_back(pAction);
            }
            // The keys: Down from the top reaches every entry, greyed ones too.
            std::set<QAction*> reached;
            // Bounds the key presses in case some entry is never reached: a menu with 8 actions,
            // separators included, gets at most 16. The loop ends sooner once all entries and
            // submenu titles have been active.
            const size_t nKeys = 2 * static_cast<size_t>(pMenu->actions().size());
            for (size_t i = 0; i < nKeys && reached.size() < entries.size() + submenus.size(); ++i) {
                QTest::keyClick(pMenu, Qt::Key_Down);
                QAction* pActive = pMenu->activeAction();
                if (!pActive)
                    continue;
                reached.insert(pActive);
                // Submenu titles count as reached, but their prompts are not compared; they have
                // no entry checks below either.
                if (!pActive->menu()) {
                    EXPECT_EQ(pBar->currentMessage(), pActive->statusTip())
                        << (path + " > " + pActive->text()).toStdString();
                }
            }
            for (QAction* pAction : entries) {
                const std::string name = (path + " > " + pAction->text()).toStdString();
                EXPECT_TRUE(reached.count(pAction)) << name << ": not reached by the keys";
                const unsigned nId = pAction->data().toUInt();
                const QString prompt = pAction->statusTip();
                EXPECT_FALSE(prompt.isEmpty()) << name << " (" << nId << ") has no prompt";
                // The tip must be the library's prompt for the command id, so a prompt taken from
                // another entry fails even though it is not empty.
                EXPECT_EQ(prompt, LoadPromptText(nId)) << name;
                // The pointer resting on it.
                pBar->clearMessage();
                QTest::mouseMove(pMenu, pMenu->actionGeometry(pAction).center());
                QApplication::processEvents();
                EXPECT_EQ(pBar->currentMessage(), prompt) << name << " under the pointer";
                ++nEntries;
                nGreyed += pAction->isEnabled() ? 0 : 1;
            }
            pMenu->hide();
            QApplication::processEvents();
            // currentMessage() covers temporary messages, so empty means the bar's normal text
            // shows again. This is asked of top-level menus and not of submenus.
            if (bTop) {
                EXPECT_TRUE(pBar->currentMessage().isEmpty()) << "out of " << path.toStdString();
            }
            // Submenus are walked once their parent is hidden, and pop up on their own at the same
            // spot. The path grows with each step, so a failure names the full way to the entry.
            for (QAction* pAction : submenus)
                walk(pAction->menu(), path + " > " + pAction->text(), false);
        };
        for (QAction* pTop : frame.menuBar()->actions())
            if (pTop->menu())
                walk(pTop->menu(), pTop->text(), true);
        EXPECT_GT(nEntries, 20);
        EXPECT_GT(nGreyed, 0) << "greyed entries were among them";
        frame.DestroyWindow();
    }
}

TEST_F(MainFrame, ReadmeRunsOnceWhenTheSettingAsks)
{
    int readme = 0;
    // The handler sits on the application while the timer function belongs to the frame, so the
    // count also shows that the command gets from one to the other.
    m_pApp->OnCommand(ID_HELP_README, [&] { ++readme; });
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    CRegistry& reg = CRegistry::Instance();
    // The timer function is called directly in this test, so nothing waits for a real timer. With
    // 0 stored it must not run the command.
    reg.WriteProfileInt("Settings", "ReadMe", 0);
    frame.OnReadmeTimer();
    EXPECT_EQ(readme, 0);
    reg.WriteProfileInt("Settings", "ReadMe", 1);
    frame.OnReadmeTimer();
    EXPECT_EQ(readme, 1);
    // The default of -1 tells a stored 0 from a missing value. This written 0 is what keeps the
    // next call from running the command again.
    EXPECT_EQ(reg.GetProfileInt("Settings", "ReadMe", -1), 0);
    frame.OnReadmeTimer();
    EXPECT_EQ(readme, 1);
}

// A stored place out of sight or of a garbage size comes back onto the primary
// screen; a place the user can reach stays as it is.
TEST_F(MainFrame, SavedPlaceIsBroughtOntoThePrimaryScreen)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected places below assume that a 640 by 480 window fits on the screen, so a smaller
    // one stops the test here.
    ASSERT_GE(avail.width(), 640);
    ASSERT_GE(avail.height(), 480);
    // Builds the ten stored fields: flags, show command, two unused positions as -1 pairs, then
    // left, top, right and bottom. Right and bottom lie just outside: a 500 by 400 window at 40,30
    // shown normally becomes "0,1,-1,-1,-1,-1,40,30,540,430".
    const auto place = [](int showCmd, const QRect& r) {
        return "0," + std::to_string(showCmd) + ",-1,-1,-1,-1," + std::to_string(r.left()) + "," +
               std::to_string(r.top()) + "," + std::to_string(r.left() + r.width()) + "," +
               std::to_string(r.top() + r.height());
    };
    // The size is kept and the spare room halved: on a free area of 1920 by 1080 starting at 0,0
    // the window lands at 640,300.
    const QRect centred(avail.x() + (avail.width() - 640) / 2, avail.y() + (avail.height() - 480) / 2, 640, 480);
    const QRect reachable(avail.x() + 40, avail.y() + 30, 500, 400);
    // Hanging off the right edge, with 100 pixels of its title bar on the screen.
    const QRect partly(avail.right() + 1 - 100, avail.y() + 20, 640, 480);
    struct Case
    {
        const char* pszName;
        std::string stored;
        QRect expected;
        bool bMaximised;
    };
    const Case cases[] = {
        {"far out of sight", place(SW_SHOWNORMAL, QRect(5000, 4000, 640, 480)), centred, false},
        {"left of and above the screen", place(SW_SHOWNORMAL, QRect(-6000, -5000, 640, 480)), centred, false},
        {"out of sight, maximised", place(SW_SHOWMAXIMIZED, QRect(5000, 4000, 640, 480)), centred, true},
        {"garbage size", "0,1,-1,-1,-1,-1,0,0,32767,32767", avail, false},
        {"garbage size far away", "0,1,-1,-1,-1,-1,-30000,-30000,32767,32767", avail, false},
        {"on the screen", place(SW_SHOWNORMAL, reachable), reachable, false},
        {"partly off the screen", place(SW_SHOWNORMAL, partly), partly, false},
    };
    CRegistry& reg = CRegistry::Instance();
    for (const Case& c : cases) {
        // Stored before Create and ShowWindow, so that the frame picks it up as the place of its
        // previous run.
        reg.WriteProfileString("WindowSettings", "WindowPos.MainFrame", c.stored);
        CMainFrame frame;
        ASSERT_TRUE(frame.Create(137));
        frame.ShowWindow(SW_SHOW);
        EXPECT_EQ(frame.isMaximized(), c.bMaximised) << c.pszName;
        // normalGeometry() is the place a maximised window would return to, so the maximised case
        // can be checked against the centred rectangle as well.
        EXPECT_EQ(frame.normalGeometry(), c.expected) << c.pszName;
        frame.DestroyWindow();
        // What is stored next is the place the window really had.
        std::vector<int> fields;
        // DestroyWindow has written the place back by now. The field count is asserted next
        // because the fields are then read by index.
        ASSERT_TRUE(ParseIntList(reg.GetProfileString("WindowSettings", "WindowPos.MainFrame"), fields));
        ASSERT_EQ(fields.size(), 10u) << c.pszName;
        // This QRect constructor takes corners that lie inside the rectangle, hence the 1 taken
        // off: left 40 and right 540 give a last column of 539 and a width of 500.
        EXPECT_EQ(QRect(QPoint(fields[6], fields[7]), QPoint(fields[8] - 1, fields[9] - 1)), c.expected) << c.pszName;
    }
}

// A plain window (a dialog) keeps its stored place where it can be reached and comes
// back onto the primary screen from out of sight.
TEST_F(MainFrame, DialogPlaceIsBroughtOntoThePrimaryScreen)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        QRect stored;
        QRect expected;
    };
    // Position and size are stored as four numbers here, not as the ten fields of the main window.
    // A 300 by 200 dialog out of sight is centred: on a free area of 1920 by 1080 at 0,0 it comes
    // to 810,440.
    const Case cases[] = {
        {QRect(avail.x() + 30, avail.y() + 40, 300, 200), QRect(avail.x() + 30, avail.y() + 40, 300, 200)},
        {QRect(5000, 4000, 300, 200),
         QRect(avail.x() + (avail.width() - 300) / 2, avail.y() + (avail.height() - 200) / 2, 300, 200)},
        // No width: as wide as the screen; the height fits and stays.
        {QRect(10, 10, -300, 200), QRect(avail.x(), avail.y() + (avail.height() - 200) / 2, avail.width(), 200)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWindowPosProfile("Dialog", c.stored.x(), c.stored.y(), c.stored.width(), c.stored.height()));
        QDialog dialog;
        ASSERT_TRUE(RestoreWindowPos(&dialog, "Dialog"));
        EXPECT_EQ(dialog.geometry(), c.expected);
        // Saving and reading back checks that the corrected place replaces the stored one, so the
        // next restore starts from a reachable position.
        ASSERT_TRUE(SaveWindowPos(&dialog, "Dialog"));
        int x, y, cx, cy;
        ASSERT_TRUE(ReadWindowPosProfile("Dialog", x, y, cx, cy));
        EXPECT_EQ(QRect(x, y, cx, cy), c.expected);
    }
}

// A settings folder that cannot be written: the loss is said once, on stderr and in a
// message box naming the file, or on stderr only when quiet.
TEST_F(MainFrame, SettingsThatCannotBeSavedAreReportedOnce)
{
    CRegistry& reg = CRegistry::Instance();
    const std::string saved = getenv("VASKORA_CONFIG_DIR");
    // An ordinary file takes the name of the settings folder. No folder can be made in its place,
    // so saving fails whatever rights the user running the test has.
    const std::filesystem::path blocked = std::filesystem::path(saved) / "blocked";
    std::ofstream(blocked) << "a file where the settings folder should be";
    setenv("VASKORA_CONFIG_DIR", blocked.c_str(), 1);
    // Makes the registry take up the changed folder; the check after it shows that this alone does
    // not count as a failed save.
    reg.Reload();
    EXPECT_FALSE(ReportSettingsNotSaved(false)) << "nothing failed yet";

    reg.WriteProfileString("Options", "LastFile", "plant.vkt");
    ASSERT_TRUE(reg.LastSaveFailed());
    const std::string file = (blocked / "registry.txt").string();
    QStringList boxes;
    // A modal message box keeps ReportSettingsNotSaved from returning, so it has to be closed from
    // within its own event loop. The visibility test keeps a box that was already closed from
    // being noted twice.
    const auto closeBoxes = [&boxes] {
        for (QWidget* pWnd : QApplication::topLevelWidgets())
            if (auto* pBox = qobject_cast<QMessageBox*>(pWnd); pBox && pBox->isVisible()) {
                boxes << pBox->text();
                pBox->done(QMessageBox::Ok);
            }
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, closeBoxes);
    // Started before the report, because no line of the test runs while the box is open. The timer
    // repeats, so a box that appears later is met by a later tick.
    timer.start(50);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReportSettingsNotSaved(false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file), std::string::npos) << err;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromStdString(file))) << boxes[0].toStdString();

    // Said once: a second failure of the same kind says nothing more.
    reg.WriteProfileString("Options", "LastFile", "other.vkt");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReportSettingsNotSaved(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(boxes.size(), 1);

    // Saved again, then failing again: said again, quietly this time (stderr only).
    std::filesystem::remove(blocked);
    ASSERT_TRUE(reg.Save());
    EXPECT_FALSE(ReportSettingsNotSaved(false));
    // The name now belongs to a folder with the saved settings in it, so it is removed with its
    // contents before a file can take its place again.
    std::filesystem::remove_all(blocked);
    std::ofstream(blocked) << "blocked again";
    reg.WriteProfileString("Options", "LastFile", "third.vkt");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReportSettingsNotSaved(true));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file), std::string::npos) << err;
    QApplication::processEvents();
    EXPECT_EQ(boxes.size(), 1) << "no message box when quiet";

    // The environment belongs to the whole process. Later tests need the real folder back, and the
    // registry has to read it again.
    setenv("VASKORA_CONFIG_DIR", saved.c_str(), 1);
    reg.Reload();
}

// Lightness spread and the strongest colour of the middle of a button (its icon).
struct Look
{
    double spread = 0;
    int chroma = 0;
};

// Takes the 16 by 16 pixels in the middle, leaving out the button's border, so the image must be
// at least that large. The spread is the standard deviation of the grey values: half 0 and half
// 200 give a mean of 100, a mean square of 20000 and a spread of 100.
Look LookOf(const QImage& image)
{
    const QRect icon(image.width() / 2 - 8, image.height() / 2 - 8, 16, 16);
    double sum = 0, sumSq = 0;
    int n = 0;
    Look look;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int grey = qGray(c);
            sum += grey;
            sumSq += double(grey) * grey;
            ++n;
            // Chroma is the gap between a pixel's largest and smallest channel: 200,40,40 gives
            // 160 and any pure grey gives 0. The strongest pixel counts, so even a small coloured
            // spot is noticed.
            look.chroma = std::max(look.chroma,
                                   std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}));
        }
    // Rounding can push the difference slightly below zero for an even area, and the square root
    // of that would not be a number.
    look.spread = std::sqrt(std::max(0.0, sumSq / n - (sum / n) * (sum / n)));
    return look;
}

// A toolbar button that cannot be used looks so: grey and faint beside the coloured
// buttons that can.
TEST_F(MainFrame, DisabledToolbarButtonsLookDisabled)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create(137));
    m_pApp->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    frame.resize(640, 200);
    QApplication::processEvents();
    frame.UpdateCmdUI();
    QToolBar* pBar = frame.GetToolBar();
    ASSERT_TRUE(pBar);
    int nDisabled = 0;
    for (QAction* pAction : pBar->actions()) {
        if (pAction->isSeparator())
            continue;
        QWidget* pButton = pBar->widgetForAction(pAction);
        ASSERT_TRUE(pButton);
        // Remembered because the action is switched both ways for the two pictures and must end as
        // it was found; the count of disabled buttons uses it too.
        const bool bEnabled = pAction->isEnabled();
        EXPECT_EQ(pButton->isEnabled(), bEnabled);
        // The button follows its action at once; no events run between setting and
        // grabbing, so the frame's idle command update cannot set the action back.
        pAction->setEnabled(true);
        const Look enabled = LookOf(pButton->grab().toImage());
        pAction->setEnabled(false);
        const Look disabled = LookOf(pButton->grab().toImage());
        pAction->setEnabled(bEnabled);
        nDisabled += bEnabled ? 0 : 1;
        const std::string name = pAction->toolTip().toStdString();
        // The comparison is relative to the same icon when enabled: a spread of 50 demands less
        // than 30. Since it is strict, a button with a blank middle fails too, as 0 is not less
        // than 0.
        EXPECT_LT(disabled.spread, enabled.spread * 0.6) << name << ": " << disabled.spread << " / " << enabled.spread;
        // Leaves a little room for tinted greys; an icon that kept its colours would lie far above
        // this.
        EXPECT_LE(disabled.chroma, 8) << name;
    }
    EXPECT_GT(nDisabled, 0) << "without a project some buttons cannot be used";
    // The toolbar with every other button usable, four times enlarged, for people to
    // compare the two looks.
    bool bEnable = true;
    // The switch flips at buttons and not at separators, so usable and unusable buttons alternate
    // across gaps, starting with a usable one.
    for (QAction* pAction : pBar->actions())
        if (!pAction->isSeparator()) {
            pAction->setEnabled(bEnable);
            bEnable = !bEnable;
        }
    QApplication::processEvents();
    const QImage bar = pBar->grab().toImage();
    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Fast scaling repeats pixels instead of blending them, so the enlarged icons keep their exact
    // colours.
    EXPECT_TRUE(bar.scaled(bar.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(dir + "/toolbar.png"));
    frame.DestroyWindow();
}

} // namespace
