// The help window over the shipped help files of the program folder: a topic opens its
// page, an unknown topic the contents with a note in the status line, a missing or damaged
// file no window; the device help files carry a page for every parameter of the family.
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "common/scopedenv.h"
#include "devices/famdata.h"
#include "devmodel/devicetypes.h"
#include "devmodel/supporttable.h"
#include "platform/paths.h"
#include "ui/helpcontentsview.h"
#include "ui/helpfilereader.h"
#include "ui/helpwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QDialog>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpEngineCore>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStatusBar>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <typeinfo>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kBin = VASKORA_TEST_BIN_DIR;
const fs::path kDevices = fs::path(VASKORA_TEST_SOURCE_DIR) / "support" / "devices";

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HelpWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so")); }
    void TearDown() override
    {
        CHelpWindow::CloseInstance();
        SetResourceModule(nullptr);
    }
};

// Each language's program help opens at the page of a topic, in its own language.
TEST_F(HelpWindowTest, ATopicOpensItsPageInTheFilesLanguage)
{
    struct Row
    {
        const char* file;
        const char* topic;
        const char* page;
        const char* title;
    };
    const Row rows[] = {
        {"QelhenE.hlp", "1072", "interface.html", "Interface"},
        {"QelhenG.hlp", "1072", "interface.html", "Schnittstelle"},
        {"VaskhenE.hlp", "1030", "projectinfo.html", "Project Information"},
        {"VaskhenG.hlp", "1030", "projectinfo.html", "Projektinformation"},
        {"CorihenE.hlp", "1080", "options.html", "Options"},
        {"BrishenG.hlp", "1026", "wizard.html", "Einrichtungsassistent"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(CHelpWindow::Open((kBin / r.file).string(), r.topic)) << r.file;
        CHelpWindow* w = CHelpWindow::Instance();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->PageUrl().fileName().toStdString(), r.page) << r.file << " " << r.topic;
        EXPECT_EQ(w->PageTitle().toStdString(), r.title) << r.file;
        EXPECT_FALSE(w->Browser()->toPlainText().isEmpty());
        EXPECT_TRUE(w->StatusText().isEmpty());
    }
    // One window serves every call.
    EXPECT_EQ(CHelpWindow::Instance()->File(), (kBin / "BrishenG.hlp").string());
}

// No topic, or one the file has no page for: the first page of the contents; for an
// unknown topic the status line names it. The index pane opens on request.
// A device's help names the device as the program's type list does, in the file's
// language: the types the file serves (a file of several lists each), not the family
// data's name of the description tree, which several families share.
TEST(DeviceHelp, TheContentsNameTheDevicesTheFileServes)
{
    struct SRow
    {
        const char* file;
        std::vector<QString> names;
    };
    const SRow rows[] = {
        {"MTQ40E.hlp", {"QV 40 controller"}},
        {"MTQ40G.hlp", {"QV 40 Regler"}},
        {"MTQ90SE.hlp", {"QV 90 controller", "QV 90d controller"}},
        {"MTN280E.hlp", {"N280 limiter"}},
    };
    for (const SRow& row : rows) {
        CHelpFileReader reader;
        ASSERT_TRUE(reader.Open(QString::fromStdString((kBin / row.file).string()))) << row.file;
        const std::vector<CHelpFileReader::SContentsEntry> contents = reader.Contents();
        ASSERT_FALSE(contents.empty()) << row.file;
        const QString title = contents.front().title;
        for (const QString& name : row.names)
            EXPECT_TRUE(title.contains(name)) << row.file << ": " << title.toStdString();
        for (const char* internal : {"Qv90", "Qv40", "Regler-", "Q90S"})
            EXPECT_FALSE(title.contains(QLatin1String(internal))) << row.file << ": " << title.toStdString();
    }
}

TEST_F(HelpWindowTest, AnUnknownTopicShowsTheContentsAndSaysSo)
{
    const std::string file = (kBin / "QelhenE.hlp").string();
    ASSERT_TRUE(CHelpWindow::Open(file, ""));
    CHelpWindow* w = CHelpWindow::Instance();
    EXPECT_EQ(w->PageUrl().fileName(), "index.html");
    EXPECT_TRUE(w->StatusText().isEmpty());

    ASSERT_TRUE(CHelpWindow::Open(file, "1999", CHelpWindow::Pane::Index));
    EXPECT_EQ(w->PageUrl().fileName(), "index.html");
    QString expected = QString::fromStdString(LoadResString(IDS_HELP_NO_TOPIC));
    expected.replace("%s", "1999");
    EXPECT_EQ(w->StatusText(), expected);
    // The note is on screen, in the open window and in a new one.
    const auto shownNote = [](CHelpWindow* window) {
        QApplication::processEvents();
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->window() == window && !label->text().isEmpty())
                return label->text();
        return QString();
    };
    EXPECT_EQ(shownNote(w), expected) << "in the open window";
    EXPECT_TRUE(w->StatusText().contains("\"1999\"")) << w->StatusText().toStdString();
    EXPECT_EQ(w->Tabs()->currentIndex(), 0) << "the contents, for an unknown topic";

    ASSERT_TRUE(CHelpWindow::Open(file, "", CHelpWindow::Pane::Index));
    EXPECT_EQ(w->Tabs()->currentIndex(), 1);
    EXPECT_TRUE(w->StatusText().isEmpty()) << "a later topic clears the note";
    EXPECT_TRUE(shownNote(w).isEmpty()) << "a later topic clears the note";

    CHelpWindow::CloseInstance();
    ASSERT_TRUE(CHelpWindow::Open(file, "1999"));
    EXPECT_EQ(shownNote(CHelpWindow::Instance()), expected) << "in a new window";

    // The note is in a status line across the window's foot, with its size grip, the
    // panes above it down to its top.
    w = CHelpWindow::Instance();
    QApplication::processEvents();
    auto* status = w->findChild<QStatusBar*>();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->geometry(), QRect(0, w->height() - status->sizeHint().height(), w->width(),
                                        status->sizeHint().height()));
    EXPECT_TRUE(status->isSizeGripEnabled());
    EXPECT_EQ(w->Browser()->mapTo(w, QPoint(0, w->Browser()->height())).y(), status->y());
    EXPECT_EQ(w->Tabs()->mapTo(w, QPoint(0, 0)), QPoint(0, 0));
    // A screen reader sees a window named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_FALSE(w->windowTitle().isEmpty());
    EXPECT_EQ(window->text(QAccessible::Name), w->windowTitle());
}

// A click on a tab of the help window's side pane, sent the way the window system
// delivers it (so that a window a modal blocks does not get it); the tab shown after it.
int ClickSideTab(CHelpWindow* w, int tab)
{
    QTabBar* bar = w->Tabs();
    const QPoint at = bar->mapTo(w, bar->tabRect(tab).center());
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    return w->Tabs()->currentIndex();
}

// Help asked from a modal dialog (its Help button) comes up above the dialog and takes
// the user's clicks while the dialog's loop runs; the dialog stays the modal window, and
// the help window stays open and usable when it closes. Help asked again from a second
// modal (a message box over the dialog) passes to that one.
TEST_F(HelpWindowTest, HelpAskedFromAModalStaysUsableAboveIt)
{
    const std::string file = (kBin / "QelhenE.hlp").string();
    QDialog dialog;
    dialog.setWindowTitle("modal");
    auto* help = new QPushButton("Help", &dialog);
    QObject::connect(help, &QPushButton::clicked, &dialog, [&] { CHelpWindow::Open(file, "1072"); });
    dialog.resize(300, 200);

    struct Seen
    {
        bool visible = false;
        QWidget* modal = nullptr;
        QWindow* transientParent = nullptr;
        int tabAfterClick = -1;
        QWidget* activeAfterNested = nullptr;
        QWindow* transientInNested = nullptr;
        QWindow* transientAfterNested = nullptr;
        int tabInNested = -1;
    } seen;
    QTimer::singleShot(0, &dialog, [&] {
        help->click();
        CHelpWindow* w = CHelpWindow::Instance();
        if (!w) {
            dialog.reject();
            return;
        }
        QApplication::processEvents();
        seen.visible = w->isVisible();
        seen.modal = QApplication::activeModalWidget();
        seen.transientParent = w->windowHandle()->transientParent();
        seen.tabAfterClick = ClickSideTab(w, 1);

        // A message box over the dialog: help asked there serves that one, and goes back
        // to the dialog when the message box closes.
        QMessageBox box(QMessageBox::Information, "nested", "text", QMessageBox::Ok, &dialog);
        QTimer::singleShot(0, &box, [&] {
            CHelpWindow::Open(file, "1030");
            QApplication::processEvents();
            seen.transientInNested = w->windowHandle()->transientParent();
            seen.tabInNested = ClickSideTab(w, 2);
            box.accept();
        });
        box.exec();
        QApplication::processEvents();
        seen.activeAfterNested = QApplication::activeModalWidget();
        seen.transientAfterNested = w->windowHandle()->transientParent();
        dialog.accept();
    });
    dialog.exec();

    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.modal, &dialog) << "the dialog stays the modal window";
    EXPECT_EQ(seen.transientParent, dialog.windowHandle()) << "kept above the dialog";
    EXPECT_EQ(seen.tabAfterClick, 1) << "a click reaches the help window while the dialog runs";
    EXPECT_NE(seen.transientInNested, nullptr);
    EXPECT_NE(seen.transientInNested, dialog.windowHandle()) << "above the message box";
    EXPECT_EQ(seen.tabInNested, 2) << "usable while the message box runs";
    EXPECT_EQ(seen.activeAfterNested, &dialog);
    EXPECT_EQ(seen.transientAfterNested, dialog.windowHandle()) << "back to the dialog";

    // The dialog has closed: the help window is still there, on its own, and usable.
    CHelpWindow* w = CHelpWindow::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->PageUrl().fileName(), "projectinfo.html");
    EXPECT_EQ(w->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the help window is no modal";
    EXPECT_EQ(ClickSideTab(w, 0), 0);
}

// The side tabs look as a tab widget's in document mode (the tabs drawn over the frame of
// its pages) and lay out their pages as it does; Ctrl+Tab and Ctrl+Shift+Tab turn them
// from the page in front, which keeps the focus; Tab goes from the page to the contents,
// the tabs and back to the page; a screen reader sees a list of three page tabs.
TEST_F(HelpWindowTest, TheSideTabsLookAndWorkAsATabWidgets)
{
    const std::string file = (kBin / "QelhenE.hlp").string();
    ASSERT_TRUE(CHelpWindow::Open(file, "1072"));
    CHelpWindow* w = CHelpWindow::Instance();
    QWidget* side = w->Tabs()->parentWidget();
    ASSERT_EQ(w->Contents()->parentWidget(), side);
    QApplication::processEvents();

    // A tab widget of the side's size, tabs and current tab, in front of it.
    const auto compare = [&](const std::string& what) {
        QTabWidget theirs(side);
        theirs.setDocumentMode(true);
        for (int tab = 0; tab < w->Tabs()->count(); ++tab)
            theirs.addTab(new QWidget, w->Tabs()->tabText(tab));
        theirs.setCurrentIndex(w->Tabs()->currentIndex());
        theirs.setGeometry(side->rect());
        theirs.show();
        QApplication::processEvents();
        EXPECT_EQ(w->Tabs()->geometry(), theirs.tabBar()->geometry()) << what;
        QWidget* page = theirs.currentWidget();
        const QRect pageRect(page->mapTo(&theirs, QPoint(0, 0)), page->size());
        if (w->Tabs()->currentIndex() == 0) {
            EXPECT_EQ(w->Contents()->geometry(), pageRect) << what;
        }
        const QImage theirBar = theirs.tabBar()->grab().toImage();
        theirs.hide();
        QApplication::processEvents();
        const QImage mine = w->Tabs()->grab().toImage();
        ASSERT_EQ(mine.size(), theirBar.size()) << what;
        int differing = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x)
                differing += mine.pixel(x, y) != theirBar.pixel(x, y);
        EXPECT_EQ(differing, 0) << what;
    };
    compare("the contents in front");
    w->Tabs()->setCurrentIndex(2);
    compare("the search in front");
    w->resize(700, 500);
    QApplication::processEvents();
    compare("a smaller window");
    EXPECT_TRUE(w->Contents()->isHidden());
    w->Tabs()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(w->Contents()->isVisible());
    EXPECT_EQ(w->Contents()->geometry().bottom(), side->height() - 1) << "the contents at the window's new size";

    // Keys.
    w->activateWindow();
    QApplication::processEvents();
    w->Contents()->setFocus();
    const auto turn = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
        return w->Tabs()->currentIndex();
    };
    EXPECT_EQ(turn(Qt::Key_Tab, Qt::ControlModifier), 1);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_NE(w->Engine(), nullptr);
    EXPECT_TRUE(w->Engine()->indexWidget()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == w->Engine()->indexWidget())
        << "the focus on the index";
    EXPECT_EQ(turn(Qt::Key_Tab, Qt::ControlModifier), 2);
    EXPECT_EQ(turn(Qt::Key_Tab, Qt::ControlModifier), 0) << "round to the first";
    EXPECT_EQ(QApplication::focusWidget(), w->Contents());
    EXPECT_EQ(turn(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier), 2);
    EXPECT_EQ(turn(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier), 1);
    EXPECT_EQ(turn(Qt::Key_Tab, Qt::NoModifier), 1) << "Tab alone turns no tab";
    w->Tabs()->setCurrentIndex(0);
    w->Contents()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(w->Contents(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->Tabs()) << "from the contents to the tabs";
    QTest::keyClick(w->Tabs(), Qt::Key_Right);
    EXPECT_EQ(w->Tabs()->currentIndex(), 1) << "the arrow keys on the tabs";
    QTest::keyClick(w->Tabs(), Qt::Key_Left);
    EXPECT_EQ(w->Tabs()->currentIndex(), 0);
    QTest::keyClick(w->Tabs(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->Browser()) << "from the tabs to the page";

    // What a screen reader sees.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(w->Tabs());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->role(), QAccessible::PageTabList);
    std::vector<std::string> pageTabs; // (the bar's scroll buttons are children too)
    for (int child = 0; child < tabs->childCount(); ++child)
        if (QAccessibleInterface* tab = tabs->child(child); tab && tab->role() == QAccessible::PageTab)
            pageTabs.push_back(tab->text(QAccessible::Name).toStdString());
    EXPECT_EQ(pageTabs, (std::vector<std::string>{LoadResString(IDS_HELP_CONTENTS), LoadResString(IDS_HELP_INDEX),
                                                  LoadResString(IDS_HELP_SEARCH)}));
}

// What a new window shows on screen is what it paints afresh, in states the tabs and the
// contents' frame are kept for and in others: the same window again, another tab in front,
// the tabs with the keyboard focus, the window's own background colour, another size.
TEST_F(HelpWindowTest, ANewWindowShowsWhatItPaints)
{
    const std::string file = (kBin / "QelhenE.hlp").string();
    const auto compare = [&](const std::string& what) {
        CHelpWindow* w = CHelpWindow::Instance();
        ASSERT_NE(w, nullptr) << what;
        QApplication::processEvents();
        // On an X server the window is activated and focused a little later than asked, and
        // the screen then catches up: look again until it has, or for at most the hang
        // guard on a busy machine. A picture copied in a wrong state stays on the screen,
        // since nothing paints over it.
        int differing = 0;
        QRect where;
        QElapsedTimer looking;
        looking.start();
        for (int look = 0; look == 0 || looking.elapsed() < 30000; ++look) {
            if (look > 0)
                QTest::qWait(20);
            const QImage shown = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), painted.size()) << what;
            differing = 0;
            where = QRect();
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != painted.pixel(x, y)) {
                        ++differing;
                        where |= QRect(x, y, 1, 1);
                    }
            if (differing == 0)
                break;
        }
        EXPECT_EQ(differing, 0) << what << " at " << where.x() << "," << where.y() << " " << where.width() << "x"
                                << where.height();
    };
    const auto reopen = [&](const std::string& topic, CHelpWindow::Pane pane = CHelpWindow::Pane::Contents) {
        CHelpWindow::CloseInstance();
        QApplication::processEvents();
        ASSERT_TRUE(CHelpWindow::Open(file, topic, pane));
    };
    reopen("1072");
    compare("the first window");
    reopen("1072");
    compare("the same window again");
    reopen("1030", CHelpWindow::Pane::Search);
    compare("the search in front");
    reopen("1030");
    compare("the contents in front again");
    reopen("1072");
    CHelpWindow::Instance()->activateWindow();
    CHelpWindow::Instance()->Tabs()->setFocus(Qt::TabFocusReason);
    compare("the tabs with the focus");
    reopen("1072");
    CHelpWindow::Instance()->Contents()->setFocus(Qt::TabFocusReason);
    compare("the contents with the focus");
    for (const QColor& colour : {QColor(200, 230, 200), QColor(240, 240, 240)}) {
        reopen("1072");
        QPalette palette = CHelpWindow::Instance()->palette();
        palette.setColor(QPalette::Window, colour);
        CHelpWindow::Instance()->setPalette(palette);
        compare("a background of the window's own " + colour.name().toStdString());
    }
    // The same palette as before for the tabs and the contents, over another background.
    reopen("1072");
    compare("the window as at first");
    {
        CHelpWindow* w = CHelpWindow::Instance();
        // (set as their own: the window's colour is theirs as before)
        QPalette before = w->Tabs()->palette();
        before.setColor(QPalette::Window, before.color(QPalette::Window));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, QColor(200, 200, 240));
        w->setPalette(palette);
        w->Tabs()->setPalette(before);
        w->Contents()->setPalette(before);
        ASSERT_EQ(w->Tabs()->palette().color(QPalette::Window), before.color(QPalette::Window));
        ASSERT_NE(w->palette().color(QPalette::Window), before.color(QPalette::Window));
        compare("the same tabs and contents over another background");
    }
    reopen("1072");
    CHelpWindow::Instance()->resize(700, 450);
    compare("another size");
    reopen("1072");
    CHelpWindow::Instance()->resize(700, 450);
    compare("another size again");
}

// Waits (processing events) until a condition holds, for at most five seconds.
template <class F>
bool WaitFor(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The contents beside the page are those of the file, as the Qt help engine reads them
// (each entry's title and page, in the same tree), in each language and for a device's
// file, each entry's own opened as a user opens it; they are there with the page, one
// level open, without the help engine, at the entry of the page shown (below a level not
// yet opened too); an entry clicked shows its page. The index pane sets up the
// engine when first shown, and an index entry chosen shows its page.
TEST_F(HelpWindowTest, TheContentsAreTheFilesAndFollowThePage)
{
    for (const char* name : {"QelhenE.hlp", "QelhenG.hlp", "MTQ90SE.hlp"}) {
        const std::string file = (kBin / name).string();
        // The engine's reading of the same contents.
        QTemporaryDir dir;
        QHelpEngine engine(dir.filePath("c.qhc"));
        engine.setReadOnly(false);
        ASSERT_TRUE(engine.setupData());
        ASSERT_TRUE(engine.registerDocumentation(QString::fromStdString(file))) << name;
        QHelpContentModel* model = engine.contentModel();
        bool created = false;
        QObject::connect(model, &QHelpContentModel::contentsCreated, [&] { created = true; });
        model->createContents(QString());
        ASSERT_TRUE(WaitFor([&] { return created; })) << name;

        ASSERT_TRUE(CHelpWindow::Open(file, name[0] == 'M' ? "_Contents" : "1072")) << name;
        CHelpWindow* w = CHelpWindow::Instance();
        EXPECT_EQ(w->Engine(), nullptr) << "no help engine for the page and its contents";
        CHelpContentsView* view = w->Contents();
        // One level open, the page's entry selected (below a level not yet opened too).
        ASSERT_FALSE(view->Children(-1).empty()) << name;
        for (int entry : view->Children(-1))
            EXPECT_EQ(view->IsOpen(entry), !view->Children(entry).empty()) << name;
        ASSERT_GE(view->Current(), 0) << name;
        QUrl page = w->PageUrl();
        page.setFragment(QString());
        QUrl current = view->Url(view->Current());
        current.setFragment(QString());
        EXPECT_EQ(current, page) << name << " the entry of the page shown";
        EXPECT_FALSE(view->EntryRect(view->Current()).isEmpty()) << name << " the page's entry in view";

        std::function<void(const QModelIndex&, int, const std::string&)> compare =
            [&](const QModelIndex& parent, int entry, const std::string& where) {
                const int rows = model->rowCount(parent);
                if (entry >= 0) {
                    // An entry with entries below it shows an arrow, and a click on it
                    // opens it; one without shows none.
                    view->ScrollTo(entry);
                    const QRect arrow = view->ArrowRect(entry);
                    EXPECT_EQ(arrow.isEmpty(), rows == 0) << name << " " << where;
                    if (rows > 0 && !view->IsOpen(entry))
                        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, arrow.center());
                    EXPECT_EQ(view->IsOpen(entry), rows > 0) << name << " " << where;
                }
                const std::vector<int> children = view->Children(entry);
                ASSERT_EQ(children.size(), static_cast<size_t>(rows)) << name << " " << where;
                for (int i = 0; i < rows; ++i) {
                    const QModelIndex index = model->index(i, 0, parent);
                    const std::string title = model->data(index, Qt::DisplayRole).toString().toStdString();
                    EXPECT_EQ(view->Title(children[static_cast<size_t>(i)]).toStdString(), title) << name << " " << where;
                    EXPECT_EQ(view->Url(children[static_cast<size_t>(i)]), model->contentItemAt(index)->url())
                        << name << " " << title;
                    compare(index, children[static_cast<size_t>(i)], where + "/" + title);
                }
            };
        const int selected = view->Current();
        compare(QModelIndex(), -1, "");
        EXPECT_EQ(view->Current(), selected) << name << " opening entries selects none";
        EXPECT_EQ(w->PageUrl().adjusted(QUrl::RemoveFragment), page) << name << " opening entries shows no page";

        // A click on another entry shows its page.
        int other = -1;
        for (size_t entry = 0; entry < view->Tree()->Count() && other < 0; ++entry)
            if (view->Url(static_cast<int>(entry)).fileName() != page.fileName() && view->Tree()->parents[entry] >= 0)
                other = static_cast<int>(entry);
        ASSERT_GE(other, 0) << name;
        view->ScrollTo(other);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->EntryRect(other).center());
        EXPECT_EQ(w->PageUrl(), view->Url(other)) << name;
        EXPECT_EQ(w->PageTitle().isEmpty(), false) << name;
        EXPECT_EQ(view->Current(), other) << name;
    }

    // The index: the engine is set up when its pane is first shown.
    const std::string file = (kBin / "QelhenE.hlp").string();
    ASSERT_TRUE(CHelpWindow::Open(file, "1030"));
    CHelpWindow* w = CHelpWindow::Instance();
    w->Tabs()->setCurrentIndex(1);
    ASSERT_NE(w->Engine(), nullptr);
    EXPECT_TRUE(w->PanesReady());
    QHelpIndexWidget* index = w->Engine()->indexWidget();
    ASSERT_TRUE(WaitFor([&] { return w->Engine()->indexModel()->rowCount() > 0; }));
    index->filterIndices("baud rate");
    ASSERT_TRUE(WaitFor([&] { return index->model()->rowCount() > 0; }));
    index->setCurrentIndex(index->model()->index(0, 0));
    index->activateCurrentItem();
    EXPECT_EQ(w->PageUrl().fileName().toStdString(), "interface.html");
    EXPECT_EQ(w->PageTitle().toStdString(), "Interface");
}

// The help file reader (Qt Sql) and the help engine (Qt Help) are modules of the program
// folder that the window loads when help is first shown and when its index or search is
// first shown: the program's start maps neither library, and a module that cannot be
// loaded is named, with no window or an empty pane and no crash.
TEST_F(HelpWindowTest, TheHelpModulesAreLoadedOnFirstNeedAndNamedWhenMissing)
{
    // What the dynamic loader maps for the program, without running it.
    std::string loaded;
    {
        const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + (kBin / "Orvandel").string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            loaded += buffer;
        ::pclose(pipe);
    }
    ASSERT_NE(loaded.find("libQt6Widgets"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libQt6Help"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libQt6Sql"), std::string::npos) << loaded;

    // A copy of a help file under a path of its own: no file read before stands in for it.
    QTemporaryDir files;
    const std::string file = files.filePath(QStringLiteral("QelhenE.hlp")).toStdString();
    fs::copy_file(kBin / "QelhenE.hlp", file);
    QTemporaryDir folder;
    {
        // A program folder without the modules: no window, and the reason names the
        // module.
        CScopedEnv program("VASKORA_PROGRAM_DIR", folder.path().toUtf8().constData());
        EXPECT_FALSE(CHelpWindow::Open(file, "1030"));
        EXPECT_EQ(CHelpWindow::Instance(), nullptr);
        EXPECT_NE(CHelpWindow::ModuleProblem().find("libVaskoraHelpFile.so"), std::string::npos)
            << CHelpWindow::ModuleProblem();

        // With the reader alone: the page and contents, an empty index pane and the
        // status line saying why.
        fs::create_symlink(kBin / "libVaskoraHelpFile.so", folder.filePath(QStringLiteral("libVaskoraHelpFile.so")).toStdString());
        ASSERT_TRUE(CHelpWindow::Open(file, "1030"));
        EXPECT_TRUE(CHelpWindow::ModuleProblem().empty()) << CHelpWindow::ModuleProblem();
        CHelpWindow* w = CHelpWindow::Instance();
        EXPECT_FALSE(w->PageTitle().isEmpty());
        EXPECT_FALSE(w->Contents()->Children(-1).empty());
        EXPECT_EQ(ClickSideTab(w, 1), 1);
        EXPECT_EQ(w->Engine(), nullptr);
        const std::string text = LoadResString(IDS_HELP_NO_ENGINE);
        const QString said = QString::fromStdString(text.substr(0, text.find("%s")));
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(w->StatusText().startsWith(said)) << w->StatusText().toStdString();
        EXPECT_TRUE(w->StatusText().contains(QStringLiteral("libVaskoraHelpEngine.so")))
            << w->StatusText().toStdString();
    }
    // With the engine's module back, the next pane shown gets the engine.
    CHelpWindow* w = CHelpWindow::Instance();
    EXPECT_EQ(ClickSideTab(w, 2), 2);
    ASSERT_NE(w->Engine(), nullptr);
    EXPECT_TRUE(w->PanesReady());
}

// The search finds the file's pages and speaks the program's language: its button, the
// count of hits above the list, and what the list says when nothing is found.
TEST_F(HelpWindowTest, TheSearchFindsPagesInTheProgramsLanguage)
{
    struct Row
    {
        char language;
        const char* file;
        const char* word;
        const char* button;
        const char* noHits;    // before a search
        const char* hitsWord;  // in the count of hits
        const char* title;     // of a page found
        const char* nothing;   // the list when nothing is found
    };
    const Row rows[] = {
        {'G', "QelhenG.hlp", "Schnittstelle", "Suchen", "0 - 0 von 0 Treffern", " von ", "Schnittstelle",
         "Die Suche hat keine Seite gefunden."},
        {'E', "QelhenE.hlp", "interface", "Search", "0 - 0 of 0 hits", " of ", "Interface",
         "The search found no page."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + r.language + ".so")));
        ASSERT_TRUE(CHelpWindow::Open((kBin / r.file).string(), "1030", CHelpWindow::Pane::Search));
        CHelpWindow* w = CHelpWindow::Instance();
        ASSERT_NE(w->Engine(), nullptr);
        QHelpSearchQueryWidget* query = w->Engine()->searchEngine()->queryWidget();
        QHelpSearchResultWidget* result = w->Engine()->searchEngine()->resultWidget();
        ASSERT_TRUE(query->isVisible());
        QPushButton* button = query->findChild<QPushButton*>();
        QLineEdit* edit = query->findChild<QLineEdit*>();
        ASSERT_NE(button, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(button->text().toStdString(), r.button);
        const auto count = [result] {
            for (QLabel* label : result->findChildren<QLabel*>())
                if (label->text().contains(" - "))
                    return label->text().toStdString();
            return std::string();
        };
        EXPECT_EQ(count(), r.noHits);
        // Before a search nothing says that nothing was found.
        QTextBrowser* list = result->findChild<QTextBrowser*>();
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isVisible() && list->toPlainText().contains(QString::fromUtf8(r.nothing)))
            << list->toPlainText().toStdString();

        // Searched as a user does; until the index is written a search finds nothing.
        bool searching = false;
        QHelpSearchEngine* engine = w->Engine()->searchEngine();
        QObject::connect(engine, &QHelpSearchEngine::searchingStarted, w, [&searching] { searching = true; });
        QObject::connect(engine, &QHelpSearchEngine::searchingFinished, w, [&searching] { searching = false; });
        edit->setText(r.word);
        ASSERT_TRUE(WaitFor([&] {
            if (!searching && count() == r.noHits)
                QTest::mouseClick(button, Qt::LeftButton);
            return count() != r.noHits;
        }));
        const std::string hits = count();
        EXPECT_EQ(hits.rfind("1 - ", 0), 0u) << hits;
        EXPECT_NE(hits.find(r.hitsWord), std::string::npos) << hits;
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(list->toPlainText().contains(QString::fromUtf8(r.title))) << list->toPlainText().toStdString();

        edit->setText("qxzvwq");
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !searching && count() == r.noHits; })) << count();
        EXPECT_TRUE(list->toPlainText().contains(QString::fromUtf8(r.nothing))) << list->toPlainText().toStdString();
        CHelpWindow::CloseInstance();
    }
}

// The contents in use: keys move the selection, open and close entries and choose one
// (Enter shows its page, moving alone does not); a click on an arrow opens or closes the
// entry without showing a page; a double-click shows the page and opens or closes the
// entry; the wheel and the scroll bar scroll; a page shown in a short window has its
// entry scrolled into view.
TEST_F(HelpWindowTest, TheContentsAreUsedWithKeysMouseAndWheel)
{
    const std::string file = (kBin / "QelhenE.hlp").string();
    const auto find = [](CHelpContentsView* view, const QString& title) {
        for (size_t entry = 0; entry < view->Tree()->Count(); ++entry)
            if (view->Title(static_cast<int>(entry)) == title)
                return static_cast<int>(entry);
        return -1;
    };
    struct Row
    {
        std::vector<int> keys;
        const char* current;    // the entry selected after them
        const char* page;       // the page shown after them
        const char* closed;     // an entry then closed, or null
    };
    // From the page "Interface", below the open "Transfer to and from the device".
    const Row rows[] = {
        {{Qt::Key_Down}, "Export Download List", "interface.html", nullptr},
        {{Qt::Key_Up}, "Transfer to and from the device", "interface.html", nullptr},
        {{Qt::Key_Left}, "Transfer to and from the device", "interface.html", nullptr},
        {{Qt::Key_Left, Qt::Key_Left}, "Transfer to and from the device", "interface.html",
         "Transfer to and from the device"},
        {{Qt::Key_Left, Qt::Key_Left, Qt::Key_Down}, "Online and trends", "interface.html",
         "Transfer to and from the device"},
        {{Qt::Key_Up, Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Down}, "Interface", "interface.html", nullptr},
        {{Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down}, "Interface", "interface.html", nullptr},
        {{Qt::Key_Home}, "Orvandel help", "interface.html", nullptr},
        {{Qt::Key_Home, Qt::Key_Left}, "Orvandel help", "interface.html", "Orvandel help"},
        {{Qt::Key_End}, "About Orvandel", "interface.html", nullptr},
        {{Qt::Key_Down, Qt::Key_Return}, "Export Download List", "downloadlist.html", nullptr},
        {{Qt::Key_End, Qt::Key_Enter}, "About Orvandel", "about.html", nullptr},
        {{Qt::Key_O}, "Online and trends", "interface.html", nullptr},
        {{Qt::Key_O, Qt::Key_P}, "Options", "interface.html", nullptr},
        {{Qt::Key_Home, Qt::Key_PageDown}, "About Orvandel", "interface.html", nullptr},
    };
    for (const Row& r : rows) {
        std::string what;
        for (int key : r.keys)
            what += QKeySequence(key).toString().toStdString() + " ";
        ASSERT_TRUE(CHelpWindow::Open(file, "1072")) << what;
        CHelpContentsView* view = CHelpWindow::Instance()->Contents();
        view->setFocus();
        for (int key : r.keys)
            QTest::keyClick(view, static_cast<Qt::Key>(key));
        EXPECT_EQ(view->Title(view->Current()).toStdString(), r.current) << what;
        EXPECT_EQ(CHelpWindow::Instance()->PageUrl().fileName().toStdString(), r.page) << what;
        if (r.closed) {
            EXPECT_FALSE(view->IsOpen(find(view, r.closed))) << what;
            EXPECT_TRUE(view->EntryRect(view->Current()).isValid()) << what << " the selected entry is shown";
        }
        CHelpWindow::CloseInstance();
    }

    ASSERT_TRUE(CHelpWindow::Open(file, "1072"));
    CHelpWindow* w = CHelpWindow::Instance();
    CHelpContentsView* view = w->Contents();
    EXPECT_EQ(view->accessibleName().toStdString(), LoadResString(IDS_HELP_CONTENTS));
    const int interface = view->Current();
    const int started = find(view, "Getting started");
    ASSERT_GE(started, 0);
    ASSERT_FALSE(view->IsOpen(started));
    // The arrow opens and closes, nothing else.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ArrowRect(started).center());
    EXPECT_TRUE(view->IsOpen(started));
    EXPECT_EQ(view->Current(), interface);
    EXPECT_EQ(w->PageUrl().fileName(), "interface.html");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ArrowRect(started).center());
    EXPECT_FALSE(view->IsOpen(started));
    // A double-click on the title shows the page and opens; again, closes.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->EntryRect(started).center());
    EXPECT_TRUE(view->IsOpen(started));
    EXPECT_EQ(view->Current(), started);
    EXPECT_EQ(w->PageUrl(), view->Url(started));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->EntryRect(started).center());
    EXPECT_FALSE(view->IsOpen(started));
    EXPECT_EQ(view->Current(), started);

    // A short window, more entries open: the wheel scrolls by rows, the bar to the end
    // shows the last entry.
    for (int entry : view->Children(view->Children(-1).front()))
        view->SetOpen(entry, true);
    w->resize(900, 240);
    QApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    const int first = view->Children(-1).front();
    EXPECT_TRUE(view->EntryRect(first).isValid());
    const QPoint at = view->viewport()->rect().center();
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    ASSERT_GT(bar->maximum(), QApplication::wheelScrollLines());
    EXPECT_EQ(bar->value(), QApplication::wheelScrollLines());
    EXPECT_FALSE(view->EntryRect(first).isValid()) << "scrolled out of view";
    const int last = find(view, "About Orvandel");
    bar->setValue(bar->maximum());
    EXPECT_TRUE(view->EntryRect(last).isValid());
    EXPECT_TRUE(view->viewport()->rect().contains(view->EntryRect(last)));
    // The page's entry is brought into view.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(CHelpWindow::Open(file, "1072"));
    EXPECT_TRUE(view->viewport()->rect().contains(view->EntryRect(interface)));
    ASSERT_TRUE(CHelpWindow::Open(file, "1082"));
    EXPECT_EQ(view->Current(), last);
    EXPECT_TRUE(view->viewport()->rect().contains(view->EntryRect(last)));
    EXPECT_GT(bar->value(), 0);
    // A page shown while the index tab is in front: its entry is in view once the
    // contents tab comes to the front again, at the size the view had.
    ASSERT_FALSE(view->viewport()->rect().contains(view->EntryRect(interface)));
    ASSERT_TRUE(CHelpWindow::Open(file, "1072", CHelpWindow::Pane::Index));
    QApplication::processEvents();
    ASSERT_EQ(w->Tabs()->currentIndex(), 1);
    EXPECT_FALSE(view->isVisible());
    w->Tabs()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(view->Current(), interface);
    EXPECT_TRUE(view->viewport()->rect().contains(view->EntryRect(interface)));
}

// What a screen reader is told of the contents, caught in place of the platform's bridge
// (which the offscreen platform does not have).
struct SHeard
{
    QAccessible::Event type;
    QString name; // of the entry the event is about
    int change = -1;
    int firstRow = -1;
    int lastRow = -1;
};
std::vector<SHeard> g_heard;

void Hear(QAccessibleEvent* pEvent)
{
    SHeard heard{pEvent->type(), {}};
    if (pEvent->child() >= 0)
        if (QAccessibleInterface* pIface = pEvent->accessibleInterface())
            heard.name = pIface->text(QAccessible::Name);
    if (pEvent->type() == QAccessible::TableModelChanged) {
        const auto* pChange = static_cast<QAccessibleTableModelChangeEvent*>(pEvent);
        heard.change = pChange->modelChangeType();
        heard.firstRow = pChange->firstRow();
        heard.lastRow = pChange->lastRow();
    }
    g_heard.push_back(heard);
}

class ContentsAccessibilityTest : public HelpWindowTest
{
protected:
    void SetUp() override
    {
        HelpWindowTest::SetUp();
        g_heard.clear();
        CHelpContentsView::SetAccessibleSink(&Hear);
    }
    void TearDown() override
    {
        HelpWindowTest::TearDown();
        CHelpContentsView::SetAccessibleSink(nullptr);
        g_heard.clear();
    }
    static bool Heard(QAccessible::Event type, const QString& name)
    {
        return std::any_of(g_heard.begin(), g_heard.end(),
                           [&](const SHeard& h) { return h.type == type && h.name == name; });
    }
};

// The contents are a tree whose children are the shown entries, top to bottom, each with
// its title, its open or closed state and the selection and focus; they follow entries
// opened and closed, the keys, and the actions a tool offers (show the page, open/close).
TEST_F(ContentsAccessibilityTest, AScreenReaderSeesTheEntriesOfTheContents)
{
    const std::string file = (kBin / "QelhenE.hlp").string();
    ASSERT_TRUE(CHelpWindow::Open(file, "1072"));
    CHelpWindow* w = CHelpWindow::Instance();
    CHelpContentsView* view = w->Contents();
    QApplication::processEvents();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(tree->text(QAccessible::Name).toStdString(), LoadResString(IDS_HELP_CONTENTS));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view), tree) << "one interface for the view";

    // The titles of the shown entries, worked out from the tree and what is open.
    const auto shown = [view] {
        std::vector<int> entries;
        std::function<void(int)> walk = [&](int parent) {
            for (int entry : view->Children(parent)) {
                entries.push_back(entry);
                if (view->IsOpen(entry))
                    walk(entry);
            }
        };
        walk(-1);
        return entries;
    };
    const auto childOf = [&](const QString& title) -> QAccessibleInterface* {
        for (int i = 0; i < tree->childCount(); ++i)
            if (QAccessibleInterface* child = tree->child(i); child && child->text(QAccessible::Name) == title)
                return child;
        return nullptr;
    };
    const auto compare = [&](const std::string& when) {
        const std::vector<int> entries = shown();
        ASSERT_EQ(tree->childCount(), static_cast<int>(entries.size())) << when;
        for (int i = 0; i < tree->childCount(); ++i) {
            const int entry = entries[static_cast<size_t>(i)];
            const std::string title = view->Title(entry).toStdString();
            QAccessibleInterface* child = tree->child(i);
            ASSERT_NE(child, nullptr) << when << " " << i;
            EXPECT_EQ(child->role(), QAccessible::TreeItem) << when << " " << title;
            EXPECT_EQ(child->text(QAccessible::Name).toStdString(), title) << when;
            EXPECT_EQ(child->parent(), tree) << when << " " << title;
            EXPECT_EQ(tree->indexOfChild(child), i) << when << " " << title;
            const QAccessible::State st = child->state();
            const bool parent = !view->Children(entry).empty();
            EXPECT_EQ(bool(st.expandable), parent) << when << " " << title;
            EXPECT_EQ(bool(st.expanded), parent && view->IsOpen(entry)) << when << " " << title;
            EXPECT_EQ(bool(st.collapsed), parent && !view->IsOpen(entry)) << when << " " << title;
            EXPECT_EQ(bool(st.selected), entry == view->Current()) << when << " " << title;
            EXPECT_EQ(bool(st.focused), entry == view->Current() && view->hasFocus()) << when << " " << title;
            EXPECT_TRUE(st.selectable && st.focusable) << when << " " << title;
            const QRect rect = view->EntryRect(entry);
            if (!rect.isEmpty()) {
                EXPECT_EQ(child->rect(), QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size()))
                    << when << " " << title;
                EXPECT_EQ(tree->childAt(child->rect().center().x(), child->rect().center().y()), child)
                    << when << " " << title;
            }
        }
    };
    compare("as opened");
    QAccessibleInterface* page = childOf("Interface");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->state().selected);
    QAccessibleInterface* transfer = childOf("Transfer to and from the device");
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(transfer->state().expanded);
    EXPECT_FALSE(transfer->state().collapsed);

    // Opening an entry with the tool's toggle: its entries come right after its row, and
    // the tool is told which rows came; closing it with the keys takes them away again.
    QAccessibleInterface* started = childOf("Getting started");
    ASSERT_NE(started, nullptr);
    ASSERT_TRUE(started->state().collapsed);
    const int startedRow = tree->indexOfChild(started);
    const int countBefore = tree->childCount();
    QAccessibleActionInterface* actions = started->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    g_heard.clear();
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(started->state().expanded);
    EXPECT_FALSE(started->state().collapsed);
    const int startedEntry = view->EntryOfRow(startedRow);
    const int below = static_cast<int>(view->Children(startedEntry).size());
    ASSERT_GT(below, 0);
    EXPECT_EQ(tree->childCount(), countBefore + below);
    EXPECT_EQ(tree->child(startedRow + 1)->text(QAccessible::Name), view->Title(view->Children(startedEntry).front()));
    const auto rowsChanged = [](int change) {
        return std::find_if(g_heard.begin(), g_heard.end(), [&](const SHeard& h) {
            return h.type == QAccessible::TableModelChanged && h.change == change;
        });
    };
    auto inserted = rowsChanged(QAccessibleTableModelChangeEvent::RowsInserted);
    ASSERT_NE(inserted, g_heard.end());
    EXPECT_EQ(inserted->firstRow, startedRow + 1);
    EXPECT_EQ(inserted->lastRow, startedRow + below);
    EXPECT_TRUE(Heard(QAccessible::StateChanged, "Getting started"));
    compare("an entry opened");

    view->setFocus();
    view->SetCurrent(startedEntry);
    g_heard.clear();
    QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_TRUE(started->state().collapsed);
    EXPECT_EQ(tree->childCount(), countBefore);
    auto removed = rowsChanged(QAccessibleTableModelChangeEvent::RowsRemoved);
    ASSERT_NE(removed, g_heard.end());
    EXPECT_EQ(removed->firstRow, startedRow + 1);
    EXPECT_EQ(removed->lastRow, startedRow + below);
    compare("an entry closed");

    // A key moves the selection: the tool hears of the entry now selected and focused.
    g_heard.clear();
    QTest::keyClick(view, Qt::Key_Down);
    const QString next = view->Title(view->Current());
    ASSERT_NE(next, "Getting started");
    EXPECT_TRUE(Heard(QAccessible::Focus, next)) << next.toStdString();
    EXPECT_TRUE(Heard(QAccessible::Selection, next)) << next.toStdString();
    EXPECT_FALSE(Heard(QAccessible::Focus, "Getting started"));
    EXPECT_TRUE(childOf(next)->state().focused);
    EXPECT_FALSE(started->state().focused);
    ASSERT_NE(tree->focusChild(), nullptr);
    EXPECT_EQ(tree->focusChild()->text(QAccessible::Name), next);
    compare("after a key");

    // Pressing an entry shows its page.
    QAccessibleInterface* download = childOf("Transfer to and from the device");
    ASSERT_NE(download, nullptr);
    download->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->Title(view->Current()).toStdString(), "Transfer to and from the device");
    EXPECT_EQ(w->PageUrl(), view->Url(view->Current()));
    EXPECT_TRUE(download->state().selected);
    EXPECT_TRUE(download->state().expanded) << "pressed, not opened or closed";
    compare("an entry pressed");

    // Another file in the window: the entries of the other tree are gone, the new ones told.
    const QAccessible::Id old = QAccessible::uniqueId(download);
    g_heard.clear();
    ASSERT_TRUE(CHelpWindow::Open((kBin / "QelhenG.hlp").string(), "1072"));
    ASSERT_NE(rowsChanged(QAccessibleTableModelChangeEvent::ModelReset), g_heard.end());
    ASSERT_NE(childOf("Schnittstelle"), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(old), nullptr) << "the old tree's entries are let go";
    EXPECT_TRUE(childOf("Schnittstelle")->state().selected);
    compare("another file");
}

// The contents look as a tree view of the same entries draws them (frame, scroll bar,
// arrows, rows, titles), pixel for pixel: as opened with the page's entry selected, with
// the keyboard focus, an entry opened and one closed and opened again, in another font (the titles shaped anew), too
// narrow for the titles (elided), scrolled, in the next window of the file (the shaped
// titles kept), and in German.
TEST_F(HelpWindowTest, TheContentsLookAsATreeViewOfTheSameEntries)
{
    ASSERT_EQ(QApplication::style()->name().toStdString(), "fusion") << "the style the rows are drawn for";
    // A tree view beside the contents, of their size, font, entries, open entries,
    // selection and scroll position; the grab of each with the focus as asked.
    const auto compare = [&](const std::string& what, bool focus = false) {
        CHelpWindow* w = CHelpWindow::Instance();
        ASSERT_NE(w, nullptr) << what;
        CHelpContentsView* view = w->Contents();
        ASSERT_GE(view->Current(), 0) << what;
        QTreeWidget tree(view->parentWidget());
        tree.setHeaderHidden(true);
        tree.setUniformRowHeights(true);
        tree.setFont(view->font());
        tree.setPalette(view->palette());
        tree.setGeometry(view->geometry());
        std::vector<QTreeWidgetItem*> items(view->Tree()->Count(), nullptr);
        std::function<void(int, QTreeWidgetItem*)> add = [&](int parent, QTreeWidgetItem* parentItem) {
            for (int entry : view->Children(parent)) {
                auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(&tree);
                item->setText(0, view->Title(entry));
                items[static_cast<size_t>(entry)] = item;
                add(entry, item);
            }
        };
        add(-1, nullptr);
        for (size_t entry = 0; entry < items.size(); ++entry)
            items[entry]->setExpanded(view->IsOpen(static_cast<int>(entry)));
        tree.setCurrentItem(items[static_cast<size_t>(view->Current())]);
        tree.show();
        tree.verticalScrollBar()->setValue(view->verticalScrollBar()->value());
        if (focus)
            tree.setFocus();
        QApplication::processEvents();
        const QImage theirs = tree.grab().toImage();
        if (focus)
            view->setFocus();
        QApplication::processEvents();
        const QImage mine = view->grab().toImage();
        ASSERT_EQ(mine.size(), theirs.size()) << what;
        // Titles were drawn: the rows are not one colour.
        int differing = 0, inked = 0;
        QRect where;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x) {
                if (mine.pixel(x, y) != theirs.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
                inked += theirs.pixel(x, y) != theirs.pixel(mine.width() / 2, mine.height() - 3);
            }
        EXPECT_GT(inked, 100) << what;
        EXPECT_EQ(differing, 0) << what << ": pixels unlike the tree view's in " << where.x() << "," << where.y()
                                << " " << where.width() << "x" << where.height();
        w->Browser()->setFocus();
    };

    const std::string file = (kBin / "QelhenE.hlp").string();
    ASSERT_TRUE(CHelpWindow::Open(file, "1072"));
    compare("as opened");
    compare("with the keyboard focus", true);
    CHelpWindow* w = CHelpWindow::Instance();
    CHelpContentsView* view = w->Contents();
    // An entry opened above the selected one, the open entry of the selected one closed
    // and opened again.
    int above = -1;
    for (int entry : view->Children(view->Children(-1).front()))
        if (above < 0 && !view->Children(entry).empty())
            above = entry;
    ASSERT_GE(above, 0);
    ASSERT_FALSE(view->IsOpen(above));
    view->SetOpen(above, true);
    compare("an entry opened");
    const int parent = view->Tree()->parents[static_cast<size_t>(view->Current())];
    view->SetOpen(parent, false);
    view->SetOpen(parent, true);
    compare("an entry closed and opened again");
    QFont font = view->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setItalic(true);
    view->setFont(font);
    compare("in another font");
    view->setFont(QFont());
    auto* splitter = w->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({70, 830});
    compare("too narrow for the titles");
    splitter->setSizes({260, 640});
    w->resize(900, 200);
    QApplication::processEvents();
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "the entries do not fit";
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    compare("scrolled to the end");
    CHelpWindow::CloseInstance();
    ASSERT_TRUE(CHelpWindow::Open(file, "1030"));
    compare("the next window of the file");
    ASSERT_TRUE(CHelpWindow::Open((kBin / "QelhenG.hlp").string(), "1072"));
    compare("in German");
    // Windows of a file after others: the rows as an earlier window showed them, at a
    // topic shown before and another, with an entry opened, in a palette of their own,
    // the window inactive and active again.
    CHelpWindow::CloseInstance();
    ASSERT_TRUE(CHelpWindow::Open(file, "1072"));
    compare("a window again at a topic shown before");
    CHelpWindow::CloseInstance();
    ASSERT_TRUE(CHelpWindow::Open(file, "1030"));
    compare("a window again at the other topic");
    view = CHelpWindow::Instance()->Contents();
    for (int entry : view->Children(view->Children(-1).front()))
        if (!view->Children(entry).empty()) {
            view->SetOpen(entry, !view->IsOpen(entry));
            break;
        }
    compare("an entry in view opened or closed");
    CHelpWindow::CloseInstance();
    ASSERT_TRUE(CHelpWindow::Open(file, "1030"));
    view = CHelpWindow::Instance()->Contents();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(250, 240, 200));
    palette.setColor(QPalette::Text, QColor(20, 60, 140));
    palette.setColor(QPalette::Highlight, QColor(160, 30, 30));
    view->setPalette(palette);
    compare("in a palette of its own");
    view->setPalette(QPalette());
    compare("in the palette of the others again");
    auto* other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    other->activateWindow();
    QApplication::processEvents();
    compare("behind another window");
    other->close();
    CHelpWindow::Instance()->activateWindow();
    QApplication::processEvents();
    compare("in front again");
    // Only the selection moved, the rows in view the same.
    const int selectedRow = view->RowOf(view->Current());
    ASSERT_GE(selectedRow, 0);
    view->SetCurrent(view->EntryOfRow(selectedRow + 1 < view->RowCount() ? selectedRow + 1 : selectedRow - 1));
    compare("the selection a row further");
    // An entry in the half-shown row at the foot of the view opened or closed: the rows it
    // adds or takes are below the view, its arrow turns.
    w = CHelpWindow::Instance();
    for (int entry = 0; entry < static_cast<int>(view->Tree()->Count()); ++entry)
        if (!view->Children(entry).empty())
            view->SetOpen(entry, true);
    w->resize(900, 200);
    QApplication::processEvents();
    const int rowHeight = view->RowHeight();
    w->resize(900, 200 + (view->viewport()->height() / rowHeight) * rowHeight + rowHeight / 2 - view->viewport()->height());
    QApplication::processEvents();
    const int inView = view->viewport()->height() / rowHeight;
    ASSERT_GT(view->viewport()->height() % rowHeight, 0);
    int foot = -1;
    for (int row = inView; row < view->RowCount() && foot < 0; ++row)
        if (!view->Children(view->EntryOfRow(row)).empty())
            foot = row;
    ASSERT_GE(foot, 0) << "no entry with entries below it far enough down";
    view->verticalScrollBar()->setValue(foot - inView);
    ASSERT_EQ(view->verticalScrollBar()->value(), foot - inView);
    compare("an entry at the foot of the view");
    const int footEntry = view->EntryOfRow(foot);
    view->SetOpen(footEntry, !view->IsOpen(footEntry));
    ASSERT_EQ(view->verticalScrollBar()->value(), foot - inView);
    compare("the entry at the foot of the view opened or closed");
}

// The collections of the files shown live in the user's help cache, one per file: a file
// opened again uses its collection, a rebuilt file gets a new one in place of the old, and
// the window leaves nothing in the temporary folder.
TEST_F(HelpWindowTest, EachFileKeepsOneCollectionInTheHelpCache)
{
    QTemporaryDir tmp, work;
    CScopedEnv tmpdir("TMPDIR", tmp.path().toLocal8Bit().constData());
    const fs::path cache = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "helpcache";
    const auto collections = [&cache](const std::string& stem) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& e : fs::directory_iterator(cache, error))
            if (e.path().extension() == ".qhc" && e.path().filename().string().rfind(stem + "-", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    };
    const fs::path copy = fs::path(work.path().toStdString()) / "CopyE.hlp";
    fs::copy_file(kBin / "QelhenE.hlp", copy);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(CHelpWindow::Open(copy.string(), "1072", CHelpWindow::Pane::Search));
        EXPECT_EQ(CHelpWindow::Instance()->PageTitle().toStdString(), "Interface");
        EXPECT_TRUE(CHelpWindow::Instance()->PanesReady());
        CHelpWindow::CloseInstance();
    }
    const std::vector<std::string> first = collections("CopyE");
    EXPECT_EQ(first.size(), 1u);

    // The file rebuilt (here: the German one in its place).
    fs::copy_file(kBin / "QelhenG.hlp", copy, fs::copy_options::overwrite_existing);
    fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(2));
    ASSERT_TRUE(CHelpWindow::Open(copy.string(), "1072", CHelpWindow::Pane::Search));
    EXPECT_EQ(CHelpWindow::Instance()->PageTitle().toStdString(), "Schnittstelle");
    CHelpWindow::CloseInstance();
    const std::vector<std::string> second = collections("CopyE");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "the temporary folder";
}

// Without a help cache (the settings folder cannot be made) the collection goes to a
// temporary folder, which is removed with the window even while its search index is
// still being written.
TEST_F(HelpWindowTest, WithoutAHelpCacheTheTemporaryCollectionGoesWithTheWindow)
{
    QTemporaryDir tmp, blocked;
    const std::string file = (fs::path(blocked.path().toStdString()) / "file").string();
    std::ofstream(file) << "a file where the settings folder would be";
    CScopedEnv config("VASKORA_CONFIG_DIR", (file + "/config").c_str());
    CScopedEnv tmpdir("TMPDIR", tmp.path().toLocal8Bit().constData());
    for (int i = 0; i < 10; ++i) {
        // Closed at once: the indexer has only just started.
        ASSERT_TRUE(CHelpWindow::Open((kBin / "QelhenE.hlp").string(), "1072", CHelpWindow::Pane::Search));
        const bool bReady = CHelpWindow::Instance()->PanesReady();
        const bool bInTemp = !QDir(tmp.path()).isEmpty();
        CHelpWindow::CloseInstance();
        ASSERT_TRUE(bReady);
        EXPECT_TRUE(bInTemp) << "the collection is in the temporary folder";
        EXPECT_TRUE(QDir(tmp.path()).isEmpty())
            << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

// A file that is missing, empty, not a help file or truncated opens no window.
TEST_F(HelpWindowTest, AMissingOrDamagedFileOpensNothing)
{
    QTemporaryDir dir;
    const fs::path d = dir.path().toStdString();
    const std::string good = ReadAll(kBin / "QelhenE.hlp");
    ASSERT_GT(good.size(), 4096u);
    std::ofstream(d / "Empty.hlp");
    std::ofstream(d / "Text.hlp") << "<html>not a help file</html>";
    std::ofstream(d / "Cut.hlp", std::ios::binary) << good.substr(0, 2048);
    for (const char* name : {"Missing.hlp", "Empty.hlp", "Text.hlp", "Cut.hlp"}) {
        EXPECT_FALSE(CHelpWindow::Open((d / name).string(), "1072")) << name;
        EXPECT_EQ(CHelpWindow::Instance(), nullptr) << name;
    }
    // An open window keeps its file when another cannot be read.
    ASSERT_TRUE(CHelpWindow::Open((kBin / "QelhenE.hlp").string(), "1072"));
    EXPECT_FALSE(CHelpWindow::Open((d / "Text.hlp").string(), "1030"));
    ASSERT_NE(CHelpWindow::Instance(), nullptr);
    EXPECT_EQ(CHelpWindow::Instance()->PageUrl().fileName(), "interface.html");
}

// Device help, for every shipped family stem whose types have it: every parameter name
// (a multi-channel family's without the channel ending) and every tree category has a
// page in both languages, found by its name and, for a parameter, by "value_" and its
// name; a type without device help ships no file.
TEST_F(HelpWindowTest, EveryParameterOfAFamilyWithHelpHasAPage)
{
    famdata::CTextTable texts;
    for (const char letter : {'G', 'E'}) {
        std::string error;
        ASSERT_TRUE(texts.Add(letter, ReadAll(kDevices / "texts" / (std::string(1, letter) + ".tsv")), error)) << error;
    }
    int families = 0;
    std::set<std::string> checked; // help stems several types share
    for (const auto& entry : fs::directory_iterator(kDevices)) {
        if (entry.path().extension() != ".fam")
            continue;
        const std::string source = ReadAll(entry.path());
        std::vector<famdata::StemDef> stems;
        std::string error;
        ASSERT_TRUE(famdata::ReadStems(source, stems, error)) << error;
        for (const famdata::StemDef& stem : stems) {
            // Every version's entries: one help file serves a stem at all its versions.
            std::vector<std::pair<int, famdata::Family>> versions;
            for (const int version : stem.versions) {
                famdata::Family f;
                ASSERT_TRUE(famdata::ParseFamily(source, stem.stem, f, error, version)) << error;
                versions.emplace_back(version, std::move(f));
            }
            for (int type : stem.types) {
                const supporttable::SSupportStems* s = supporttable::FindStems(type);
                if (!supporttable::HasDeviceHelp(type)) {
                    if (s && s->pszHelp) {
                        for (const char* letter : {"G", "E"}) {
                            EXPECT_FALSE(fs::exists(kBin / (std::string(s->pszHelp) + letter + ".hlp")))
                                << "type " << type << " has no device help";
                        }
                    }
                    continue;
                }
                if (!checked.insert(s->pszHelp).second)
                    continue;
                ++families;
                for (const char letter : {'G', 'E'}) {
                    const fs::path file = kBin / (std::string(s->pszHelp) + letter + ".hlp");
                    ASSERT_TRUE(fs::exists(file)) << file;
                    QTemporaryDir dir;
                    QHelpEngineCore engine(dir.filePath("c.qhc"));
                    engine.setReadOnly(false);
                    ASSERT_TRUE(engine.setupData());
                    ASSERT_TRUE(engine.registerDocumentation(QString::fromStdString(file.string())))
                        << file << " " << engine.error().toStdString();
                    auto found = [&](const std::string& id) {
                        return !engine.documentsForIdentifier(QString::fromStdString(id)).isEmpty();
                    };
                    EXPECT_TRUE(found("_Contents")) << file;
                    for (const auto& [version, f] : versions)
                        for (const famdata::EntryDef& e : f.entries) {
                            if (e.cls == famdata::kClassTree)
                                continue;
                            std::string topic = e.name.str();
                            if (const size_t dot = topic.rfind('.');
                                f.channels > 1 && dot != std::string::npos &&
                                topic.find_first_not_of("0", dot + 1) != std::string::npos)
                                topic.erase(dot);
                            EXPECT_TRUE(found(topic)) << file << " " << e.name << " version " << version;
                            EXPECT_TRUE(found("value_" + topic)) << file << " " << e.name << " version " << version;
                        }
                }
            }
        }
    }
    EXPECT_GE(families, 8) << "the shipped families with device help";
}

// The Q90S family and the shipped texts of both languages, as the help generator reads them.
void LoadQ90s(famdata::CTextTable& texts, famdata::Family& f)
{
    std::string error;
    for (const char letter : {'G', 'E'})
        ASSERT_TRUE(texts.Add(letter, ReadAll(kDevices / "texts" / (std::string(1, letter) + ".tsv")), error));
    ASSERT_TRUE(famdata::ParseFamily(ReadAll(kDevices / "qv90.fam"), "Q90S", f, error)) << error;
}

// The Q90S's proportional band: its page in the help window shows the texts and limits
// of the family data, in each language.
TEST_F(HelpWindowTest, ADeviceParameterPageShowsTheFamilysValues)
{
    famdata::CTextTable texts;
    famdata::Family f;
    ASSERT_NO_FATAL_FAILURE(LoadQ90s(texts, f));
    const famdata::EntryDef* pb = nullptr;
    for (const famdata::EntryDef& e : f.entries)
        if (e.name == "PArA_Cntr_Pb")
            pb = &e;
    ASSERT_NE(pb, nullptr);
    char range[64];
    std::snprintf(range, sizeof range, "%.*f … %.*f", pb->decimals, pb->min, pb->decimals, pb->max);
    for (const char letter : {'G', 'E'}) {
        const std::string name = famdata::EntryNameText(texts, letter, pb->name);
        const std::string longName = name.substr(name.find('|') + 1);
        const std::string file = (kBin / (std::string("MTQ90S") + letter + ".hlp")).string();
        ASSERT_TRUE(CHelpWindow::Open(file, "value_PArA_Cntr_Pb")) << file;
        CHelpWindow* w = CHelpWindow::Instance();
        EXPECT_TRUE(w->PageTitle().startsWith(QString::fromStdString(longName))) << w->PageTitle().toStdString();
        EXPECT_TRUE(w->Browser()->toPlainText().contains(QString::fromStdString(range)))
            << w->Browser()->toPlainText().toStdString();
        EXPECT_TRUE(w->StatusText().isEmpty());
        const fs::path shots = fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
        fs::create_directories(shots);
        w->grab().save(QString::fromStdString((shots / (std::string("devicehelp_") + letter + ".png")).string()));
    }
}

// A limit that depends on another value names that value as the reader knows it: the
// entry's long name and the enumerated value's text, never the family's internal key.
TEST_F(HelpWindowTest, ADependentLimitNamesTheValueItDependsOn)
{
    famdata::CTextTable texts;
    famdata::Family f;
    ASSERT_NO_FATAL_FAILURE(LoadQ90s(texts, f));
    // The first rule of the family whose condition compares an enumerated entry with one value.
    const famdata::RuleDef* rule = nullptr;
    const famdata::EntryDef* compared = nullptr;
    for (const famdata::RuleDef& r : f.rules) {
        if (r.when.terms.size() != 1 || r.when.terms[0].op != "==" || r.when.terms[0].values.size() != 1)
            continue;
        for (const famdata::EntryDef& e : f.entries)
            if (e.name == r.when.terms[0].name && e.IsEnum())
                compared = &e;
        if (compared) {
            rule = &r;
            break;
        }
    }
    ASSERT_NE(rule, nullptr);
    const int value = static_cast<int>(rule->when.terms[0].values[0]);
    for (const char letter : {'G', 'E'}) {
        const std::string name = famdata::EntryNameText(texts, letter, compared->name);
        const std::string longName = name.substr(name.find('|') + 1);
        const famdata::TextItem* valueText =
            texts.Find(letter, compared->enumList + "_" + std::to_string(value), "enum");
        ASSERT_NE(valueText, nullptr);
        const std::string file = (kBin / (std::string("MTQ90S") + letter + ".hlp")).string();
        ASSERT_TRUE(CHelpWindow::Open(file, "value_" + rule->target)) << file;
        const QString page = CHelpWindow::Instance()->Browser()->toPlainText();
        EXPECT_FALSE(page.contains(QString::fromStdString(compared->name.str()))) << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromStdString(longName))) << longName << "\n" << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromStdString(std::to_string(value) + " (" + std::string(valueText->text) +
                                                         ")")))
            << page.toStdString();
    }
}

} // namespace

namespace {

// Texts of the family data are shown as text: a parameter or enumeration text with "<",
// "&" or quotes reaches the generated page escaped, never as markup.
TEST(DeviceHelpGenerator, TextsWithMarkupCharactersAreEscaped)
{
    QTemporaryDir dir;
    const fs::path d = dir.path().toStdString();
    std::string english = ReadAll(kDevices / "texts" / "E.tsv");
    const std::string planted = "PArA_Cntr_Pb\tname\tPb|Band <b>&amp; \"x\" 'y'</b>\n"
                                "SensorType_0\tenum\t<i>Pt100</i> & Co\n";
    for (const char* symbol : {"PArA_Cntr_Pb\tname\t", "SensorType_0\tenum\t"}) {
        const size_t at = english.find(std::string("\n") + symbol);
        ASSERT_NE(at, std::string::npos) << symbol;
        english.erase(at + 1, english.find('\n', at + 1) - at);
    }
    std::ofstream(d / "E.tsv") << english << planted;
    std::ofstream(d / "P.tsv") << "# none\n";
    const std::string command = std::string("\"") + VASKORA_TEST_BUILD_DIR + "/support/devices/helpgen\" \"" +
                                VASKORA_QHELPGENERATOR + "\" \"" + d.string() + "\" \"" + (d / "work").string() +
                                "\" \"" + (d / "stamp").string() + "\" G=\"" + (kDevices / "texts" / "G.tsv").string() +
                                "\" E=\"" + (d / "E.tsv").string() + "\" E:\"" + (d / "P.tsv").string() +
                                "\" -- \"" + (kDevices / "qv90.fam").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string pb = ReadAll(d / "work" / "MTQ90SE" / "PArA_Cntr_Pb.html");
    EXPECT_NE(pb.find("<h1>Band &lt;b&gt;&amp;amp; &quot;x&quot; &#39;y&#39;&lt;/b&gt; (Pb)</h1>"), std::string::npos)
        << pb;
    EXPECT_EQ(pb.find("<b>"), std::string::npos) << pb;
    const std::string sensor = ReadAll(d / "work" / "MTQ90SE" / "ConF_InP1_SEnS.html");
    EXPECT_NE(sensor.find("&lt;i&gt;Pt100&lt;/i&gt; &amp; Co"), std::string::npos) << sensor;
    EXPECT_EQ(sensor.find("<i>"), std::string::npos);
    EXPECT_TRUE(fs::exists(d / "MTQ90SE.hlp"));

    // The compiled file shows the text as text.
    ASSERT_TRUE(CHelpWindow::Open((d / "MTQ90SE.hlp").string(), "value_PArA_Cntr_Pb"));
    EXPECT_EQ(CHelpWindow::Instance()->PageTitle().toStdString(), "Band <b>&amp; \"x\" 'y'</b> (Pb)");
    CHelpWindow::CloseInstance();
}

} // namespace
