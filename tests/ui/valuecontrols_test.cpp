// The value edit (number texts with the locale's separator, no repaint for an unchanged
// text, its own colours even when disabled) and the drop-down list with item values
// (selection by value, refills in deferred mode that leave an unchanged list alone).
#include "appcore/uilibrary.h"
#include "common/dialogtexts.h"
#include "common/scopedenv.h"
#include "ui/combotoolbar.h"
#include "ui/datacombobox.h"
#include "ui/valueedit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Checks the two controls from outside: the text an edit ends up with, how often it repaints,
// which pixels it draws, and which item and value a list reports. A counting event filter, signal
// spies and grabbed images supply the evidence. Pending events are worked off first where earlier
// painting or an unfinished popup would spoil a count or a scroll position. Tests that need string
// or toolbar resources set the global resource module before use and reset it at the end.
class PaintCounter : public QObject
{
public:
    int m_nPaints = 0;
    // Counts the paint event and passes it on: the base class returns false, so the watched widget
    // still paints and the filter does not alter what it measures.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            ++m_nPaints;
        return QObject::eventFilter(pObject, pEvent);
    }
};

// Handling an event can post further ones, such as a layout request that leads to a paint, so one
// pass may not be enough.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Adds 1 for each pixel of exactly this colour, alpha left out. Smoothed glyph edges are blends
// and do not count, so callers ask for a modest minimum rather than the full area of the text.
int CountPixels(const QImage& image, const QColor& color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb();
    return n;
}

} // namespace

TEST(ValueEdit, FormatsToTheWidthAndNeverPrintsDefaultDecimals)
{
    struct Case
    {
        double x;
        int width, precision;
        const char* text;
    };
    // The separator is not counted in the width: 12.345 at width 3 keeps one decimal, three digits
    // in all. A negative width also pads with decimals up to its size, whatever smaller precision
    // is given: 12 at -4 becomes 12,00 and 5 at -6 becomes 5,00000.
    const Case cases[] = {
        {3.14159, 5, 3, "3,142"},
        {2, -4, 0, "2,000"},
        {-0.5, 6, 2, "-0,50"},
        {1e-9, 4, 2, "0,00"},
        {-1e-9, 4, 2, "0,00"}, // shown as 0, without a sign
        {12.345, 3, 3, "12,3"},
        // The text never fits: the precision stops at 0, not at printf's default of six.
        {123456.789, 2, 3, "123457"},
        {-98765.4321, 3, 2, "-98765"},
        // A negative precision is the least, 0.
        {7.25, 5, -2, "7"},
        {5, -6, 1, "5,00000"},
        {123, -4, 0, "123"}, // w - 1 characters without a point: no padding
        {12, -4, 0, "12,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CValueEdit::FormatValue(c.x, c.width, c.precision, ','), c.text)
            << c.x << " (" << c.width << ", " << c.precision << ")";
    EXPECT_EQ(CValueEdit::FormatValue(3.14159, 5, 3, '.'), "3.142");
}

TEST(ValueEdit, SeparatorComesFromTheUserLocale)
{
    {
        // The variable is set before the edit is made. The inner block ends this edit and its
        // environment object before the second one sets LC_ALL to C.
        CScopedEnv german("LC_ALL", "de_DE.UTF-8");
        CValueEdit edit;
        EXPECT_EQ(edit.GetSeparator(), ',');
        const struct
        {
            double x;
            int width, precision;
            const char* text;
        } cases[] = {{3.14159, 5, 3, "3,142"}, {2, -4, 0, "2,000"}, {-0.5, 6, 2, "-0,50"}, {1e-9, 4, 2, "0,00"}};
        for (const auto& c : cases) {
            edit.SetValue(c.x, c.width, c.precision);
            EXPECT_EQ(edit.text(), c.text);
        }
        edit.SetValue(3.14159, 5, 3);
        edit.resize(100, 28);
        dialogtest::SaveScreenshot(edit, "valueedit_de_DE");
    }
    CScopedEnv plain("LC_ALL", "C");
    CValueEdit edit;
    EXPECT_EQ(edit.GetSeparator(), '.');
    edit.SetValue(3.14159, 5, 3);
    EXPECT_EQ(edit.text(), "3.142");
}

TEST(ValueEdit, UnchangedTextCausesNoRepaint)
{
    CValueEdit edit;
    edit.resize(120, 28);
    edit.show();
    edit.SetValue(21.5, 5, 1);
    // Showing the edit and giving it a first value bring paints of their own. They are handled
    // before the counter goes in, so that the counts below start clear of them.
    Settle();
    PaintCounter counter;
    edit.installEventFilter(&counter);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    edit.SetValue(21.5, 5, 1);
    edit.SetText(edit.text());
    Settle();
    EXPECT_EQ(counter.m_nPaints, 0);
    EXPECT_EQ(changes.count(), 0);
    // Another text must be noticed, once as a change and at least once as a paint. This proves
    // that the zeros above do not come from watchers that see nothing.
    edit.SetValue(21.6, 5, 1);
    Settle();
    EXPECT_GT(counter.m_nPaints, 0);
    EXPECT_EQ(changes.count(), 1);
}

TEST(ValueEdit, DisabledEditShowsItsTextInItsOwnColour)
{
    const QColor red(220, 0, 0), yellow(255, 255, 192);
    CValueEdit edit;
    // At first the system's window-text and window colours; each setter returns the old one.
    EXPECT_EQ(edit.GetTextColor(), QApplication::palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(edit.SetTextColor(red), QApplication::palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(edit.SetBackColor(yellow), QApplication::palette().color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(edit.SetTextColor(red), red);
    QFont big = edit.font();
    big.setPixelSize(20);
    edit.setFont(big);
    edit.resize(140, 34);
    edit.setText("8888");
    const QImage enabled = edit.grab().toImage();
    edit.setEnabled(false);
    const QImage disabled = edit.grab().toImage();
    dialogtest::SaveScreenshot(edit, "valueedit_disabled");
    // Both show the text in red on the back colour; a plain disabled edit greys it.
    EXPECT_GT(CountPixels(enabled, red), 20);
    EXPECT_GT(CountPixels(disabled, red), 20);
    EXPECT_GT(CountPixels(disabled, yellow), 1000);
    QLineEdit plain;
    QPalette pal = plain.palette();
    // Red is set for the Active group only. A disabled widget draws from the Disabled group, so
    // the plain edit shows no red and serves as the counterexample to the checks above.
    pal.setColor(QPalette::Active, QPalette::Text, red);
    plain.setPalette(pal);
    plain.setFont(big);
    plain.resize(140, 34);
    plain.setText("8888");
    plain.setEnabled(false);
    EXPECT_EQ(CountPixels(plain.grab().toImage(), red), 0);

    // Right alignment puts the text at the right edge.
    edit.setAlignment(Qt::AlignRight);
    const QImage right = edit.grab().toImage();
    // Starts past the last column and falls to the first one with pure red. In an image 140 wide
    // that column must lie beyond 46, while left-aligned text would begin near 0.
    int leftmost = right.width();
    for (int y = 0; y < right.height(); ++y)
        for (int x = 0; x < right.width(); ++x)
            if (right.pixelColor(x, y).rgb() == red.rgb())
                leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, right.width() / 3);
}

TEST(DataComboBox, SelectsByValueWithOrWithoutFallback)
{
    CDataComboBox box;
    // Here -1 means no selection, yet it is also a legal item value, as the second item below
    // shows. GetSelData cannot tell the two apart; currentIndex can, with -1 for nothing and 1 for
    // that item.
    EXPECT_EQ(box.GetSelData(), -1);
    EXPECT_EQ(box.SelectByData(5, true), -1);
    EXPECT_EQ(box.SelectByData(5, false), -1);
    // Connected before the items are added, so the zero count at the end covers adding too. A
    // plain QComboBox selects the first item put into an empty list and sends this signal.
    QSignalSpy changes(&box, qOverload<int>(&QComboBox::currentIndexChanged));
    EXPECT_EQ(box.AddItem(10, "ten"), 0);
    EXPECT_EQ(box.AddItem(-1, "none"), 1);
    EXPECT_EQ(box.AddItem(30, "thirty"), 2);
    EXPECT_EQ(box.GetSelData(), -1) << "adding selects nothing";
    EXPECT_EQ(box.SelectByData(-1, false), 1);
    EXPECT_EQ(box.GetSelData(), -1);
    EXPECT_EQ(box.currentIndex(), 1);
    // Without fallback the result is the index, 2 for value 30. With fallback, as below, it is the
    // selected value: 10 from item 0 when 99 is not found.
    EXPECT_EQ(box.SelectByData(30, false), 2);
    EXPECT_EQ(box.GetSelData(), 30);
    // Missing value: with fallback item 0 and its value, else no selection.
    EXPECT_EQ(box.SelectByData(99, true), 10);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.SelectByData(99, false), -1);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(changes.count(), 0) << "selecting by value sends no notification";
    // A string resource as the text.
    SetResourceModule(dialogtest::LoadLanguage('E'));
    EXPECT_EQ(box.AddItemRes(4, 62504), 3);
    EXPECT_EQ(box.itemText(3), "Standard Ethernet");
    SetResourceModule(nullptr);
}

TEST(DataComboBox, DeferredRefillLeavesAnUnchangedListAlone)
{
    CDataComboBox box;
    // Sends 60 items with the values 100 to 159; -1 matches no index and so changes no text. While
    // deferred, AddItem returns 0 instead of the item's index. The result of SetDeferred(false)
    // tells whether the list was refilled.
    const auto fill = [&](int changedItem) {
        box.SetDeferred(true);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(box.AddItem(100 + i, i == changedItem ? QString("new") : QString("Item %1").arg(i)), 0);
        return box.SetDeferred(false);
    };
    EXPECT_TRUE(fill(-1)); // the first fill differs from the empty list
    ASSERT_EQ(box.count(), 60);
    box.SelectByData(140, false);
    box.FitDropHeight(0);
    // Comes after FitDropHeight, which sets the same property. Eight rows for 60 items force a
    // scroll range, so there is a position that a refill could lose.
    box.setMaxVisibleItems(8);
    box.resize(160, 28);
    box.show();
    box.showPopup();
    Settle();
    QScrollBar* pScroll = box.view()->verticalScrollBar();
    pScroll->setValue(pScroll->maximum() / 2);
    const int scrolled = pScroll->value();
    ASSERT_GT(scrolled, 0);

    // The model is watched because a list cleared and filled with the same items would look
    // unchanged, yet report rows removed and inserted.
    QSignalSpy removed(box.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(box.model(), &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(fill(-1));
    EXPECT_EQ(removed.count() + inserted.count(), 0);
    EXPECT_EQ(box.GetSelData(), 140);
    EXPECT_EQ(pScroll->value(), scrolled);
    box.hidePopup();

    // One text changed: refilled, the value selected again.
    EXPECT_TRUE(fill(7));
    EXPECT_GT(removed.count(), 0);
    EXPECT_EQ(box.itemText(7), "new");
    EXPECT_EQ(box.GetSelData(), 140);
    // The selected value gone: the first item.
    box.SetDeferred(true);
    box.AddItem(1, "one");
    box.AddItem(2, "two");
    EXPECT_TRUE(box.SetDeferred(false));
    EXPECT_EQ(box.GetSelData(), 1);
    // Same texts but another value also refills; no selection stays none.
    box.SelectByData(0, false);
    // No item has the value 0, so nothing is selected now. That differs from a selected value that
    // vanished: there the refill takes the first item, here the index stays -1.
    box.SetDeferred(true);
    box.AddItem(1, "one");
    box.AddItem(3, "two");
    EXPECT_TRUE(box.SetDeferred(false));
    EXPECT_EQ(box.itemData(1).toInt(), 3);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST(DataComboBox, DropHeightFitsEveryItemUpToTheLimit)
{
    CDataComboBox box;
    for (int i = 0; i < 5; ++i)
        box.AddItem(i, QString("Entry %1").arg(i));
    box.FitDropHeight(0);
    // The height holds two item heights beyond the rows, so 5 items give 7. With a limit of 4 item
    // heights the same two come off and 2 rows remain.
    const int item = box.GetDropHeight() / 7;
    ASSERT_GT(item, 0);
    EXPECT_EQ(box.GetDropHeight(), item * 7);
    EXPECT_GE(box.maxVisibleItems(), 5);
    box.FitDropHeight(item * 4);
    EXPECT_EQ(box.GetDropHeight(), item * 4);
    EXPECT_EQ(box.maxVisibleItems(), 2);
}

TEST(DataComboBox, ComboToolBarListsCarryValues)
{
    SetResourceModule(dialogtest::LoadLanguage('E'));
    CComboToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(137));
    // The list takes the place of toolbar button 57601 and comes back as a CDataComboBox, so the
    // toolbar's owner can select by value.
    CDataComboBox* pCombo = bar.AddCombo(57601, 150);
    ASSERT_TRUE(pCombo);
    EXPECT_EQ(bar.GetControl(57601), pCombo);
    pCombo->AddItem(7, "Channel 7");
    EXPECT_EQ(pCombo->SelectByData(7, false), 0);
    EXPECT_EQ(pCombo->GetSelData(), 7);
    SetResourceModule(nullptr);
}
