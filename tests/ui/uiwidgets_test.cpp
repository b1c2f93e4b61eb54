// Status bar, toolbars, control tool tips and the dialog layout helper.
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "ui/combotoolbar.h"
#include "ui/dialogplace.h"
#include "ui/commstatusbar.h"
#include "ui/dlgitem.h"
#include "ui/dlglayout.h"
#include "ui/dlgtoolbarctrl.h"
#include "ui/toolicons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

class UiWidgets : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so")); }
    void TearDown() override { SetResourceModule(nullptr); }
};

TEST_F(UiWidgets, CommStatusBarAnimatesAndColoursByState)
{
    QMainWindow frame;
    auto* pBar = new CCommStatusBar; // the frame takes it over at Create
    CCommStatusBar& bar = *pBar;
    bar.SetState(1, nullptr); // no window yet: nothing changes
    bar.SetState(2, nullptr);
    EXPECT_EQ(bar.GetText(), "");
    EXPECT_EQ(bar.GetAnimationFrame(), 0);

    ASSERT_TRUE(bar.Create(&frame));
    EXPECT_EQ(frame.statusBar(), pBar);
    const QString frames[8] = {
        " Communication ...|||... Device  ", " Communication ....|||.. Device  ", " Communication .....|||. Device  ",
        " Communication ....|||.. Device  ", " Communication ...|||... Device  ", " Communication ..|||.... Device  ",
        " Communication .|||..... Device  ", " Communication ..|||.... Device  ",
    };
    for (int i = 0; i < 9; ++i) {
        bar.SetState(2, nullptr);
        EXPECT_EQ(bar.GetText(), frames[i % 8]) << i;
    }
    EXPECT_EQ(bar.GetBackColor(), QColor(0, 128, 0));
    bar.SetState(2, "sim");
    EXPECT_EQ(bar.GetText(), QString(frames[1]).replace("Device", "Simulation"));
    EXPECT_EQ(bar.GetBackColor(), QColor(0, 128, 128));
    bar.SetState(1, nullptr);
    EXPECT_EQ(bar.GetText(), "  Communication ......... Device  ");
    EXPECT_EQ(bar.GetBackColor(), QColor(128, 0, 0));
    bar.SetState(3, "Port closed");
    EXPECT_EQ(bar.GetText(), "Port closed");
    EXPECT_EQ(bar.GetBackColor(), QColor(0, 128, 128));
    bar.SetState(0, nullptr);
    EXPECT_EQ(bar.GetText(), "");
    EXPECT_FALSE(bar.GetBackColor().isValid());
}

TEST_F(UiWidgets, ComboToolBarTurnsAButtonIntoAList)
{
    CComboToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(137));
    const int count = bar.actions().size();
    EXPECT_EQ(bar.AddCombo(40999, 150), nullptr);
    EXPECT_EQ(bar.actions().size(), count);
    EXPECT_EQ(bar.GetControl(40999), nullptr);

    QComboBox* pCombo = bar.AddCombo(57601, 150);
    ASSERT_TRUE(pCombo);
    EXPECT_EQ(bar.GetControl(57601), pCombo);
    EXPECT_EQ(GetDlgCtrlID(pCombo), 57601);
    EXPECT_EQ(bar.FindButton(57601), nullptr);
    EXPECT_EQ(bar.actions().size(), count);
    EXPECT_EQ(pCombo->parentWidget()->width(), 150);
    EXPECT_FALSE(pCombo->isEditable());
    // An item longer than the width: the list grows to show it whole.
    bar.show();
    pCombo->addItem("Short");
    QCoreApplication::processEvents();
    EXPECT_EQ(pCombo->parentWidget()->width(), 150) << "short items keep the given width";
    const QString longText = "Configuration and parameters of a long family name";
    pCombo->addItem(longText);
    pCombo->setCurrentIndex(1);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_GE(pCombo->width(), pCombo->fontMetrics().horizontalAdvance(longText)) << pCombo->width();
    EXPECT_GT(pCombo->parentWidget()->width(), 150);
    EXPECT_FALSE(bar.LoadToolBar(4242));
}

TEST_F(UiWidgets, DialogToolBarButtonsAndTips)
{
    CDlgToolBarCtrl empty;
    EXPECT_FALSE(empty.CreateButtons(137));

    QDialog dialog;
    CDlgToolBarCtrl bar;
    ASSERT_TRUE(bar.Create(&dialog, 4, 2));
    EXPECT_EQ(GetDlgCtrlID(&bar), 59392);
    bar.AddButton(57600u);
    bar.AddButton(0);
    bar.AddButton(57601u);
    ASSERT_TRUE(bar.CreateButtons(137));
    const auto actions = bar.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_FALSE(actions[0]->isSeparator());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[0]->toolTip(), "New");
    EXPECT_EQ(actions[2]->toolTip(), "Open");
    unsigned clicked = 0;
    bar.m_onCommand = [&](unsigned id) { clicked = id; };
    actions[2]->trigger();
    EXPECT_EQ(clicked, static_cast<unsigned>(57601u));
    bar.EnableButton(57601u, false);
    EXPECT_FALSE(actions[2]->isEnabled());

    // A string without a newline is the tip as a whole.
    EXPECT_EQ(CDlgToolBarCtrl::GetToolTipText(57345), "Ready");
    EXPECT_EQ(CDlgToolBarCtrl::GetToolTipText(62202), "Do you want to close the project?");
    EXPECT_EQ(CDlgToolBarCtrl::GetToolTipText(1), "");
}

// A button is found by its command id whenever it was asked for: before the buttons
// were made (none), after them, after it left the bar (another button of the id on the
// bar is found, or none), and with a second set of buttons (the first one made).
TEST_F(UiWidgets, DialogToolBarFindsTheButtonOfAnIdOnTheBar)
{
    QDialog dialog;
    CDlgToolBarCtrl bar;
    ASSERT_TRUE(bar.Create(&dialog, 4, 2));
    bar.AddButton(57600u);
    bar.AddButton(57601u);
    EXPECT_EQ(bar.GetButton(57601u), nullptr) << "no buttons yet";
    bar.EnableButton(57601u, false); // nothing to change yet
    ASSERT_TRUE(bar.CreateButtons(137));
    QAction* pOpen = bar.GetButton(57601u);
    ASSERT_NE(pOpen, nullptr);
    EXPECT_EQ(pOpen->data().toUInt(), 57601u);
    EXPECT_TRUE(pOpen->isEnabled()) << "a button made after an early ask is enabled";
    bar.EnableButton(57601u, false);
    EXPECT_FALSE(pOpen->isEnabled());

    // The ids listed again make a second set: the first button of an id stays the one found.
    ASSERT_TRUE(bar.CreateButtons(137));
    ASSERT_EQ(bar.actions().size(), 4);
    EXPECT_EQ(bar.GetButton(57601u), pOpen);
    QAction* pSecond = bar.actions()[3];
    ASSERT_NE(pSecond, pOpen);

    // The first one leaves the bar: the second of that id is found, then none.
    bar.removeAction(pOpen);
    EXPECT_EQ(bar.GetButton(57601u), pSecond);
    bar.EnableButton(57601u, false);
    EXPECT_FALSE(pSecond->isEnabled());
    bar.removeAction(pSecond);
    EXPECT_EQ(bar.GetButton(57601u), nullptr);
    delete pOpen;
    delete pSecond;
    EXPECT_EQ(bar.GetButton(57601u), nullptr);
    EXPECT_NE(bar.GetButton(57600u), nullptr);
}

TEST_F(UiWidgets, ControlToolTipsComeFromTheControlId)
{
    QDialog dialog;
    auto* pButton = new QPushButton(&dialog);
    SetDlgCtrlID(pButton, 57600);
    auto* pNoId = new QPushButton(&dialog);
    QString text;
    ASSERT_TRUE(OnControlToolTipText(pButton, text));
    EXPECT_EQ(text, "Create a new project\nNew");
    EXPECT_FALSE(OnControlToolTipText(pNoId, text));
    EXPECT_FALSE(OnControlToolTipText(nullptr, text));
    EXPECT_EQ(GetDlgItem(&dialog, 57600), pButton);
}

TEST_F(UiWidgets, DlgLayoutReadsAndMovesControls)
{
    QDialog dialog;
    dialog.resize(300, 200);
    auto* pEdit = new QPushButton(&dialog);
    SetDlgCtrlID(pEdit, 1000);
    pEdit->setGeometry(30, 40, 20, 10);

    CDlgLayout layout;
    ASSERT_TRUE(layout.Attach(&dialog));
    EXPECT_EQ(layout.GetLeft(1000), 30);
    EXPECT_EQ(layout.GetRight(1000), 49);
    EXPECT_EQ(layout.GetBottom(1000), 49);
    EXPECT_EQ(layout.GetWidth(0), 300);
    EXPECT_EQ(layout.GetWidth(1001), 0);

    struct Row
    {
        int nLeft, nRight;
        int left, width;
    };
    const Row rows[] = {
        {LAYOUT_KEEP_SIZE, 5, 1, 20},     // would start left of 0: put at 1
        {LAYOUT_KEEP_SIZE, 200, 180, 20}, // right edge at 200, same width
        {100, LAYOUT_KEEP_SIZE, 100, 20}, // left edge at 100, same width
        {LAYOUT_KEEP, 150, 30, 120},      // left kept
        {10, 60, 10, 50},
    };
    for (const Row& r : rows) {
        pEdit->setGeometry(30, 40, 20, 10);
        layout.MoveX(1000, r.nLeft, r.nRight);
        EXPECT_EQ(pEdit->geometry(), QRect(r.left, 40, r.width, 10)) << r.nLeft << "," << r.nRight;
    }
    pEdit->setGeometry(30, 40, 20, 10);
    layout.Move(1000, LAYOUT_KEEP, LAYOUT_KEEP_SIZE, LAYOUT_KEEP, 100);
    EXPECT_EQ(pEdit->geometry(), QRect(30, 90, 20, 10));
}

// Every toolbar icon has a disabled look of its own: grey, lighter and of less than
// half the contrast of the normal one, on the toolbar's background.
TEST_F(UiWidgets, ToolIconsLookDisabledWhenDisabled)
{
    struct Look
    {
        double mean = 0, spread = 0;
        int chroma = 0;
    };
    const auto look = [](const QPixmap& pm) {
        QImage canvas(pm.size(), QImage::Format_ARGB32);
        canvas.fill(QColor(239, 239, 239)); // a light toolbar
        QPainter(&canvas).drawPixmap(0, 0, pm);
        double sum = 0, sumSq = 0;
        Look l;
        const int n = canvas.width() * canvas.height();
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QRgb c = canvas.pixel(x, y);
                sum += qGray(c);
                sumSq += double(qGray(c)) * qGray(c);
                l.chroma = std::max(l.chroma, std::max({qRed(c), qGreen(c), qBlue(c)}) -
                                                  std::min({qRed(c), qGreen(c), qBlue(c)}));
            }
        l.mean = sum / n;
        l.spread = std::sqrt(std::max(0.0, sumSq / n - l.mean * l.mean));
        return l;
    };
    // The drawn icons and the library's pictures of the main and the trend toolbar.
    std::vector<std::pair<std::string, QIcon>> icons;
    for (const char* name : {"new", "open", "save", "print", "cut", "copy", "paste", "help", "about", "tilehorz",
                             "tilevert", "cascade", "options", "page", "unknown name"})
        icons.emplace_back(name, LoadToolIcon(name));
    for (const unsigned toolbar : {128u, 412u})
        for (int i = 0; !LoadToolbarPicture(toolbar, i).isNull(); ++i)
            icons.emplace_back(std::to_string(toolbar) + "/" + std::to_string(i), LoadToolbarIcon(toolbar, i, ""));
    ASSERT_GT(icons.size(), 30u);
    for (const auto& [name, icon] : icons) {
        const QPixmap normal = icon.pixmap(QSize(16, 16), QIcon::Normal);
        const QPixmap disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled);
        ASSERT_EQ(disabled.size(), normal.size()) << name;
        EXPECT_NE(disabled.toImage(), normal.toImage()) << name;
        const Look n = look(normal);
        const Look d = look(disabled);
        EXPECT_LT(d.spread, n.spread * 0.5) << name << ": " << d.spread << " / " << n.spread;
        EXPECT_GE(d.mean, n.mean) << name;
        EXPECT_LE(d.chroma, 4) << name;
    }
}

// A window moved as little as it takes into an area; a larger one keeps its top-left
// corner inside.
TEST(DialogPlacement, FitInsideMovesTheLeastIntoTheArea)
{
    const QRect area(0, 20, 800, 580);
    const struct
    {
        QRect in, out;
    } cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}}, // inside: unchanged
        {{100, -70, 300, 200}, {100, 20, 300, 200}},  // above the top
        {{-40, 100, 300, 200}, {0, 100, 300, 200}},   // left of the area
        {{650, 500, 300, 200}, {500, 400, 300, 200}}, // past the right and bottom
        {{-10, -10, 900, 700}, {0, 20, 900, 700}},    // larger than the area
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitRectInside(c.in, area), c.out) << c.in.x() << "," << c.in.y();
}

// Mended: a dialog over a child window was centred on the child's position inside its
// parent, read as screen coordinates, and came up partly above the screen.
TEST(DialogPlacement, ADialogOverAChildWindowIsCentredOnItOnTheScreen)
{
    QWidget top;
    top.setGeometry(200, 150, 400, 300);
    auto* pChild = new QWidget(&top);
    pChild->setGeometry(300, 10, 80, 40);
    top.show();
    QApplication::processEvents();
    QDialog dlg(&top, Qt::Dialog);
    dlg.resize(300, 200);
    PlaceDialogOver(&dlg, pChild);
    const QPoint centre = top.geometry().topLeft() + QPoint(300, 10) + QRect(0, 0, 80, 40).center();
    const QRect screen = top.screen()->availableGeometry();
    ASSERT_TRUE(screen.contains(QRect(centre - QPoint(150, 100), QSize(300, 200)))) << "the fixture fits the screen";
    // Centred (its frame, known from the window it comes up over, counts to its size).
    const QSize frame = top.frameGeometry().size() - top.size();
    const QRect placed(dlg.pos(), dlg.size() + frame);
    EXPECT_LE((placed.center() - centre).manhattanLength(), 2) << placed.x() << "," << placed.y();
    // Over a child near the screen's edge: the dialog with its frame inside the screen.
    pChild->setGeometry(0, 0, 10, 10);
    top.move(screen.topLeft());
    QApplication::processEvents();
    PlaceDialogOver(&dlg, pChild);
    EXPECT_TRUE(screen.contains(QRect(dlg.pos(), dlg.size() + frame))) << dlg.pos().x() << "," << dlg.pos().y();
}

} // namespace
