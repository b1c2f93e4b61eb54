// The display widgets of the simulated front panels, the front key and the numeric
// entry field, as real widgets on the offscreen platform: what they show (rendered
// pixels), their geometry and what they read.
#include "sim/checkbutton.h"
#include "sim/dotmatrixdisplay.h"
#include "sim/faceplatekey.h"
#include "sim/familyfaceplate.h"
#include "sim/lcddisplay.h"
#include "sim/lcdfont.h"
#include "sim/ledindicator.h"
#include "sim/numericedit.h"
#include "sim/segmentdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>

namespace {

// Runs the event loop for ms milliseconds.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    // processEvents can return at once when nothing is pending, so the loop keeps calling it until
    // the time is up. This lets timers that fall due in between fire.
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Draws the widget into an image of its own size without needing it on screen. The magenta ground
// makes pixels the widget leaves unpainted differ from the colours the tests expect.
QImage Render(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

// Index 0 is the rightmost digit, so walking down from the highest index gives the text as it is
// read, left to right.
QString Digits(const CSegmentDisplay& d)
{
    QString s;
    for (int k = d.m_nDigits - 1; k >= 0; --k)
        s += QChar(d.m_aChars[k]);
    return s;
}

// Uses the same order as Digits, so both strings line up: a '.' at a position belongs to the digit
// at that position.
QString Points(const CSegmentDisplay& d)
{
    QString s;
    for (int k = d.m_nDigits - 1; k >= 0; --k)
        s += d.m_aPoints[k] ? '.' : '_';
    return s;
}

// ---- segment display ------------------------------------------------------------------------

struct STextCase
{
    const char* text;
    const char* digits; // left to right
    const char* points;
};

// GoogleTest finds this overload by argument lookup and names a failing case by its text instead
// of dumping the bytes of the struct.
void PrintTo(const STextCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class SegmentText : public ::testing::TestWithParam<STextCase>
{
};

TEST_P(SegmentText, FillsTheDigitsFromTheRight)
{
    CSegmentDisplay d;
    d.SetText(GetParam().text);
    EXPECT_EQ(Digits(d), GetParam().digits);
    EXPECT_EQ(Points(d), GetParam().points);
}

// A point takes no digit of its own but belongs to the digit on its left. In "1234.5" the 5 fills
// digit 0, the point goes to the 4 in digit 1, then 3 and 2 follow and the 1 finds no place. In
// "8..8" the second point from the right cannot share digit 1, so that digit stays blank with its
// point, and the left 8 takes digit 2 with the other.
INSTANTIATE_TEST_SUITE_P(Texts, SegmentText,
                         ::testing::Values(STextCase{"12.5", " 125", "__._"}, STextCase{"1234.5", "2345", "__._"},
                                           STextCase{"8..8", " 8 8", "_.._"}, STextCase{"", "    ", "____"}));

TEST(SegmentDisplay, SintaGeometryGivesItsWidthAndDigitPlaces)
{
    QWidget parent;
    CSegmentDisplay d;
    d.m_nPointMask = 14;
    ASSERT_EQ(d.SetGeometry(14, 2, 4, 2, 2, 1), 68);
    ASSERT_TRUE(d.Create(QRect(0, 0, 68, 20), &parent));
    EXPECT_EQ(d.m_nDigitWidth, 14);
    // The places run from the rightmost digit to the leftmost at a pitch of 18. Three pitches plus
    // one digit of 14 make up the 68 that SetGeometry returned.
    const int expected[4] = {54, 36, 18, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d.m_aDigitX[k], expected[k]) << k;
}

TEST(SegmentDisplay, DefaultDigitHasItsThicknessAndMiddleBar)
{
    QWidget parent;
    CSegmentDisplay d;
    ASSERT_TRUE(d.Create(QRect(0, 0, 70, 20), &parent));
    EXPECT_EQ(d.m_nThick, 3);
    // The middle bar is a hexagon pointed at both ends, at x 2 and x 11. It covers rows 8 to 10,
    // which are the three pixels of thickness checked above.
    const QPolygon bar({QPoint(2, 9), QPoint(4, 10), QPoint(9, 10), QPoint(11, 9), QPoint(9, 8), QPoint(4, 8)});
    EXPECT_EQ(d.m_aSegment[6], bar);
}

TEST(SegmentDisplay, FontsHoldTheirTables)
{
    EXPECT_EQ(SegmentBits7('A'), 0xFE);
    EXPECT_EQ(SegmentBits7('0'), 0x3F);
    EXPECT_EQ(SegmentBits7(0x17), 0x46);
    // A code without a pattern gives 0 instead of failing, here as for 0x16 in the 14-segment font
    // below.
    EXPECT_EQ(SegmentBits7(0x80), 0);
    EXPECT_EQ(SegmentBits14('A'), 0x223E);
    EXPECT_EQ(SegmentBits14(0x1F), 0x1C80);
    EXPECT_EQ(SegmentBits14('~'), 0x2224);
    EXPECT_EQ(SegmentBits14(0x16), 0);
}

// Lit segments take the on colour, unlit ones the off colour, the rest the background.
TEST(SegmentDisplay, PaintsLitAndUnlitSegments)
{
    QWidget parent;
    CSegmentDisplay d;
    d.m_nDigits = 1;
    d.m_nPointMask = 0;
    d.m_crBack = QColor(10, 10, 10);
    d.m_crOn = QColor(250, 0, 0);
    d.m_crOff = QColor(60, 0, 0);
    ASSERT_TRUE(d.Create(QRect(0, 0, 30, 50), &parent));
    d.SetText("1");
    QImage img = Render(d);
    // The sample points follow from the digit's size. This one lies on the middle bar, which "1"
    // leaves off and "8" lights, and the next lies on the upper right bar, which "1" lights. The
    // pixel at half the width and a quarter of the height falls in the open space between the
    // bars.
    const QPoint middle(d.m_nDigitWidth / 2, (d.m_nDigitHeight - 1) / 2);
    const QPoint upperRight(d.m_nDigitWidth - 2, d.m_nDigitHeight / 4);
    EXPECT_EQ(img.pixelColor(middle), d.m_crOff);
    EXPECT_EQ(img.pixelColor(upperRight), d.m_crOn);
    EXPECT_EQ(img.pixelColor(d.m_nDigitWidth / 2, d.m_nDigitHeight / 4), d.m_crBack);
    d.SetText("8");
    img = Render(d);
    EXPECT_EQ(img.pixelColor(middle), d.m_crOn);
}

// A text that does not change paints nothing.
TEST(SegmentDisplay, UnchangedTextPaintsNothing)
{
    QWidget parent;
    parent.resize(100, 40);
    // Paint events reach only visible widgets, so the parent is shown here, while the tests using
    // Render can leave it hidden.
    parent.show();
    CSegmentDisplay d;
    ASSERT_TRUE(d.Create(QRect(0, 0, 70, 20), &parent));
    d.SetText("1.0");
    Pump(30);
    // The baseline is taken after the first paints have been delivered. Otherwise a pending one
    // would be counted against the unchanged texts.
    const int painted = d.m_nPaintCount;
    for (int i = 0; i < 5; ++i) {
        d.SetText("1.0");
        Pump(5);
    }
    EXPECT_EQ(d.m_nPaintCount, painted);
    d.SetText("2.0");
    Pump(30);
    EXPECT_GT(d.m_nPaintCount, painted);
}

TEST(SegmentDisplay, RefusesAnInvalidGeometry)
{
    QWidget parent;
    CSegmentDisplay thick;
    // One above the largest accepted thickness: 400 succeeds further down on the same object.
    thick.m_nThickness = 401;
    EXPECT_FALSE(thick.Create(QRect(0, 0, 70, 20), &parent));
    // A refused Create leaves the widget without a parent, so the same object can be given valid
    // values and created again.
    EXPECT_EQ(thick.parentWidget(), nullptr);
    CSegmentDisplay none;
    none.m_nDigits = 0;
    EXPECT_FALSE(none.Create(QRect(0, 0, 70, 20), &parent));
    CSegmentDisplay kind;
    kind.m_nKind = 9;
    EXPECT_FALSE(kind.Create(QRect(0, 0, 70, 20), &parent));
    // The text is kept for a later Create that succeeds.
    thick.SetText("42");
    thick.m_nThickness = 400;
    EXPECT_TRUE(thick.Create(QRect(0, 0, 70, 20), &parent));
    EXPECT_EQ(Digits(thick), "  42");
}

// A 14-segment digit too narrow or too thick for slanted diagonals (the centre bar's
// edge at or left of the outer bar's inner edge) draws them straight: every corner
// stays inside the digit.
TEST(SegmentDisplay, NarrowOrThick14SegmentDigitsKeepTheirDiagonalsInside)
{
    for (const int width : {10, 8, 6}) {
        for (const int thickness : {400, 300}) {
            SCOPED_TRACE(std::to_string(width) + " at " + std::to_string(thickness));
            QWidget parent;
            CSegmentDisplay d;
            d.m_nKind = 14;
            d.m_nDigits = 1;
            d.m_nPointMask = 0;
            d.m_nThickness = thickness;
            ASSERT_TRUE(d.Create(QRect(0, 0, width, 20), &parent));
            // The loop covers segments 6 to 13, which include the diagonals. The bounds leave one
            // digit size of room on each side, so for a digit width of 10 an x from -10 to 20
            // passes. They catch a slope that throws a corner far away, not a deviation of a pixel
            // or two.
            for (int j = 6; j < 14; ++j)
                for (const QPoint& p : d.m_aSegment[j]) {
                    EXPECT_GE(p.x(), -d.m_nDigitWidth) << j;
                    EXPECT_LE(p.x(), 2 * d.m_nDigitWidth) << j;
                    EXPECT_GE(p.y(), -d.m_nDigitHeight) << j;
                    EXPECT_LE(p.y(), 2 * d.m_nDigitHeight) << j;
                }
            d.SetText("X");
            Render(d); // paints without trouble
        }
    }
}

// ---- LED, check button -----------------------------------------------------------------------

TEST(LedIndicator, ShowsTheImageOfItsStateAndTheOtherImageBeyondThree)
{
    QWidget parent;
    CLedIndicator led;
    led.m_nBorder = 0;
    led.m_crState1 = Qt::green;
    led.m_crState2 = Qt::red;
    led.m_crState3 = Qt::yellow;
    // This colour stands for state 0 and also for values outside 1 to 3, as the cases 7 and -1
    // check.
    led.m_crState0 = Qt::darkGray;
    ASSERT_TRUE(led.Create(QRect(0, 0, 8, 8), &parent));
    const struct
    {
        int state;
        QColor colour;
    } cases[] = {{0, Qt::darkGray}, {1, Qt::green},    {2, Qt::red},
                 {3, Qt::yellow},   {7, Qt::darkGray}, {-1, Qt::darkGray}};
    for (const auto& c : cases) {
        led.SetState(c.state);
        EXPECT_EQ(Render(led).pixelColor(4, 4), c.colour) << c.state;
    }
}

TEST(LedIndicator, RingTakesTheFrameColour)
{
    QWidget parent;
    CLedIndicator led;
    led.m_nBorder = 250;
    led.m_crFrame = Qt::blue;
    led.m_crState1 = Qt::green;
    // The state is set before the window exists, and Create must keep it: the centre is expected
    // in the colour of state 1.
    led.SetState(1);
    ASSERT_TRUE(led.Create(QRect(0, 0, 12, 12), &parent));
    const QImage img = Render(led);
    // The leftmost pixel of the middle row lies on the ring, while (6, 6) is the centre of the
    // lamp.
    EXPECT_EQ(img.pixelColor(0, 6), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(6, 6), QColor(Qt::green));
}

TEST(CheckButton, SetsOnlyAChangedState)
{
    CCheckButton b;
    // A new button is already at 0, so this call is no change. Of the four calls in this test only
    // 0 to 1 and 1 to 0 count, which gives 2.
    b.SetCheck(0);
    EXPECT_EQ(b.m_nChangeCount, 0);
    b.SetCheck(1);
    b.SetCheck(1);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(b.m_nChangeCount, 1);
    b.SetCheck(0);
    EXPECT_EQ(b.m_nChangeCount, 2);
}

// ---- dot matrix -----------------------------------------------------------------------------

TEST(DotMatrixDisplay, TakesItsBytesAndShowsTheDots)
{
    QWidget parent;
    CDotMatrixDisplay d;
    d.m_nColumns = 160;
    d.m_nRows = 80;
    d.m_crBack = Qt::black;
    d.m_crDotOff = QColor(153, 153, 0);
    d.m_crDotOn = Qt::black;
    d.m_bStretch = true;
    ASSERT_TRUE(d.Create(QRect(0, 0, 320, 160), 0, 0, &parent));
    // One bit per dot: 160 * 80 / 8 = 1600. SetBits is given no length, so the caller's buffer has
    // to hold this many bytes.
    EXPECT_EQ(d.m_nBytes, 1600);
    std::vector<uint8_t> bits(1600, 0);
    // The highest bit of a byte is its leftmost dot.
    bits[0] = 0x80; // dot (0, 0)
    d.SetBits(bits.data());
    QImage img = d.m_image;
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    // With 320 pixels for 160 columns each dot is two pixels wide, so x = 3 belongs to the second
    // dot, which is off.
    EXPECT_EQ(img.pixelColor(3, 0), QColor(153, 153, 0));
    // The display redraws from the bits it kept: the dot that is off changes colour without
    // another SetBits.
    d.SetColours(Qt::black, QColor(153, 0, 0), Qt::black);
    EXPECT_EQ(d.m_image.pixelColor(3, 0), QColor(153, 0, 0));
}

TEST(DotMatrixDisplay, CentresWholeDotsWithoutStretch)
{
    QWidget parent;
    CDotMatrixDisplay d;
    // The window is 11 and 7 pixels larger than 256 by 128. Half of each rest, rounded down,
    // becomes the left and top margin, 5 and 3, and the odd pixel is left over on the far side.
    ASSERT_TRUE(d.Create(QRect(0, 0, 256 + 11, 128 + 7), 1, 1, &parent));
    EXPECT_EQ(d.m_nMarginX, 5);
    EXPECT_EQ(d.m_nMarginY, 3);
}

// ---- LCD ------------------------------------------------------------------------------------

TEST(LcdDisplay, Qv90LineOneHasEightSpreadCells)
{
    QWidget parent;
    CLcdDisplay lcd;
    lcd.m_nChars = 8;
    ASSERT_TRUE(lcd.Create(QRect(0, 0, 87, 14), &parent));
    EXPECT_EQ(lcd.m_nCellWidth, 10);
    EXPECT_EQ(lcd.m_nCellHeight, 14);
    // Eight cells of 10 pixels and seven gaps of 1 fill the 87 pixels exactly, so cells start 11
    // apart and the last one runs from 77 to 86.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lcd.m_aCellX[i], 11 * i) << i;
}

TEST(LcdDisplay, FontHasTheBlankCellAndTheLettersAtTheirCells)
{
    // Counts the lit pixels of one 5 by 7 cell. The font sheet holds 16 codes per column, so the
    // high half of the code picks the column and the low half the row. 'A' is 0x41, column 4 and
    // row 1, which puts its corner at (20, 7).
    auto cellPixels = [](int c) {
        int n = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                n += LcdFontPixel(5 * (c / 16) + x, 7 * (c % 16) + y);
        return n;
    };
    EXPECT_EQ(cellPixels(0x20), 0);
    EXPECT_GT(cellPixels('A'), 10);
    // 'A' at (20, 7): its left column is lit below the top row, its top row in the middle.
    EXPECT_FALSE(LcdFontPixel(20, 7));
    EXPECT_TRUE(LcdFontPixel(20, 8));
    EXPECT_TRUE(LcdFontPixel(22, 7));
    // Each printable ASCII character after the space needs at least one lit pixel, so a gap in the
    // table shows up with its code.
    for (int c = '!'; c <= '~'; ++c)
        EXPECT_GT(cellPixels(c), 0) << c;
}

// Cells after the text are blank; a code above 0x7F takes its own cell.
TEST(LcdDisplay, ShowsBlankCellsAfterTheTextAndHighCodesUnsigned)
{
    QWidget parent;
    CLcdDisplay lcd;
    lcd.m_nChars = 8;
    lcd.m_crBack = Qt::black;
    lcd.m_crCell = QColor(40, 0, 0);
    lcd.m_crText = Qt::red;
    ASSERT_TRUE(lcd.Create(QRect(0, 0, 87, 14), &parent));
    // Where char is signed, 0xB0 is a negative number and would point outside the font. Read as
    // unsigned it is 176, column 11 and row 0.
    lcd.SetText("AB\xB0");
    const QImage img = Render(lcd);
    auto cell = [&](int i) { return img.copy(lcd.m_aCellX[i], 0, lcd.m_nCellWidth, lcd.m_nCellHeight); };
    // Cuts the cell of a code out of the display's own scaled font, so the comparison is pixel for
    // pixel and needs no copy of the glyphs here.
    auto fontCell = [&](unsigned char c) {
        return lcd.m_font.copy((c / 16) * lcd.m_nCellWidth, (c % 16) * lcd.m_nCellHeight, lcd.m_nCellWidth,
                               lcd.m_nCellHeight);
    };
    EXPECT_EQ(cell(0), fontCell('A'));
    EXPECT_EQ(cell(2), fontCell(0xB0));
    // Guards the comparison above, which would also hold if the font cell of 0xB0 were blank.
    EXPECT_NE(cell(2), fontCell(' '));
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(cell(i), fontCell(' ')) << i;
}

TEST(LcdDisplay, RefusesTooSmallAWindow)
{
    QWidget parent;
    CLcdDisplay lcd;
    lcd.m_nChars = 8;
    // Eight cells of the font's 5 pixels with gaps of 1 need 47, so 46 is one too few. The next
    // call is one row short of the font's 7.
    EXPECT_FALSE(lcd.Create(QRect(0, 0, 46, 14), &parent));
    EXPECT_FALSE(lcd.Create(QRect(0, 0, 87, 6), &parent));
    lcd.m_nChars = 0;
    EXPECT_FALSE(lcd.Create(QRect(0, 0, 87, 14), &parent));
}

// A display field without terminator is read only up to the field's 32 bytes.
TEST(DisplayField, ReadsAtMostTheFieldWhenItsTerminatorIsMissing)
{
    std::vector<uint8_t> status(2560, 'x');
    EXPECT_EQ(CFamilyFaceplate::FieldText(status.data(), status.size(), 512).size(), 32);
    // With a terminator at the fourth byte of the field, the text ends before it and is "xxx".
    status[512 + 3] = 0;
    EXPECT_EQ(CFamilyFaceplate::FieldText(status.data(), status.size(), 512), QByteArray("xxx"));
    // The buffer's end limits the field as well: from 2550 only 10 of the 2560 bytes remain, and
    // from 2560 none, which gives an empty text.
    EXPECT_EQ(CFamilyFaceplate::FieldText(status.data(), status.size(), 2550).size(), 10);
    EXPECT_TRUE(CFamilyFaceplate::FieldText(status.data(), status.size(), 2560).isEmpty());
}

// ---- front key ------------------------------------------------------------------------------

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // A move is not caused by a button, so it carries NoButton here. The buttons still held are
    // passed separately, and they tell a drag from a plain move.
    QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the key's state can be checked right after.
    QApplication::sendEvent(&w, &e);
}

TEST(FaceplateKey, FollowsTheMouseWhileHeld)
{
    QWidget parent;
    CFaceplateKey key;
    key.Create("P", QRect(10, 10, 39, 39), &parent, 104);
    Mouse(key, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    EXPECT_TRUE(key.m_bPressed);
    // Positions are relative to the key, not its parent: with a size of 39 by 39, x = 60 and x =
    // -5 lie outside wherever the key is placed.
    Mouse(key, QEvent::MouseMove, {60, 5}, Qt::LeftButton);
    EXPECT_FALSE(key.m_bPressed) << "dragged out";
    Mouse(key, QEvent::MouseMove, {20, 20}, Qt::LeftButton);
    EXPECT_TRUE(key.m_bPressed) << "back in";
    Mouse(key, QEvent::MouseMove, {-5, 20}, Qt::LeftButton);
    Mouse(key, QEvent::MouseButtonRelease, {-5, 20}, Qt::NoButton);
    EXPECT_FALSE(key.m_bPressed) << "released outside";
    Mouse(key, QEvent::MouseMove, {20, 20}, Qt::NoButton);
    EXPECT_FALSE(key.m_bPressed) << "a move after the release presses nothing";
}

TEST(FaceplateKey, WithoutPicturesIsAFramedRectangleThatInvertsWhenPressed)
{
    QWidget parent;
    CFaceplateKey key;
    key.Create("P", QRect(0, 0, 30, 20), &parent, 104);
    QImage img = Render(key);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(3, 3), QColor(Qt::white));
    key.SetPressed(true);
    img = Render(key);
    EXPECT_EQ(img.pixelColor(3, 3), QColor(Qt::black));
}

// ---- numeric entry --------------------------------------------------------------------------

void Type(CNumericEdit& edit, const QString& text)
{
    for (const QChar c : text) {
        // The character travels only in the event's text, as the key code is 0. This way
        // characters such as ',' and '#' need no key codes of their own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

// Deletes through a key event instead of setting the text, so the edit sees it the way it sees a
// user's key.
void Clear(CNumericEdit& edit)
{
    edit.selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&edit, &del);
}

struct SEntryCase
{
    const char* text;
    float value;
    bool bF, bHash, bEmpty;
};

void PrintTo(const SEntryCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class NumericEntry : public ::testing::TestWithParam<SEntryCase>
{
};

// Read without the locale: the same under a German locale.
TEST_P(NumericEntry, ReadsTheNumberAndItsFlags)
{
    const SEntryCase& c = GetParam();
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        // setlocale returns null and changes nothing when the locale is not installed. The case
        // then still runs with the German QLocale, and the log line below says what was not
        // covered.
        const char* set = std::setlocale(LC_ALL, locale);
        QLocale::setDefault(QLocale(locale[0] == 'C' ? QLocale::C : QLocale::German));
        const SNumericEntry e = ParseNumericEntry(c.text);
        EXPECT_FLOAT_EQ(e.fValue, c.value) << c.text;
        // Checked for each case because overflowing input must end at the largest float and not at
        // infinity.
        EXPECT_TRUE(std::isfinite(e.fValue));
        EXPECT_EQ(e.bPrefixF, c.bF) << c.text;
        EXPECT_EQ(e.bPrefixHash, c.bHash) << c.text;
        EXPECT_EQ(e.bEmpty, c.bEmpty) << c.text;
        if (!set)
            GTEST_LOG_(INFO) << "locale " << locale << " is not installed";
    }
    // Both locales are global to the process, so they are put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

// Reading stops at the first character that does not fit: "-3.5e2x" gives -350, and "0x10" gives
// the 0 before the x. 1e39 still fits a double but not a float, and 1e999 fits neither, yet both
// end at the largest float. After an F the digits are ignored, while after a # the number is read,
// so "#,5" gives 0.5. "abc" and "nan" give 0 without the empty flag, which is kept for blank text.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumericEntry,
    ::testing::Values(SEntryCase{"12,5", 12.5f, false, false, false}, SEntryCase{" 12.5 ", 12.5f, false, false, false},
                      SEntryCase{"#7", 7.0f, false, true, false}, SEntryCase{"f", 0.0f, true, false, false},
                      SEntryCase{"F12", 0.0f, true, false, false}, SEntryCase{"", 0.0f, false, false, true},
                      SEntryCase{"   ", 0.0f, false, false, true}, SEntryCase{"abc", 0.0f, false, false, false},
                      SEntryCase{"-3.5e2x", -350.0f, false, false, false},
                      SEntryCase{"1e39", 3.40282347e38f, false, false, false},
                      SEntryCase{"-1e39", -3.40282347e38f, false, false, false},
                      SEntryCase{"1e999", 3.40282347e38f, false, false, false},
                      SEntryCase{"1e-999", 0.0f, false, false, false}, SEntryCase{"nan", 0.0f, false, false, false},
                      SEntryCase{"inf", 0.0f, false, false, false}, SEntryCase{"-INF", 0.0f, false, false, false},
                      SEntryCase{"0x10", 0.0f, false, false, false}, SEntryCase{"#,5", 0.5f, false, true, false}));

TEST(NumericEdit, TakesTheValueAfterASecondOfSilence)
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    CNumericEdit edit;
    Type(edit, "12,5");
    // m_bEmpty is true until a first value is taken, so it serves as the sign that the delay is
    // still running. The two pumps add up to 1300 ms, past the second.
    Pump(600);
    EXPECT_TRUE(edit.m_bEmpty) << "not yet: the pause is shorter than the delay";
    Pump(700);
    EXPECT_FALSE(edit.m_bEmpty);
    EXPECT_FLOAT_EQ(edit.m_fValue, 12.5f);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(NumericEdit, KeysWithinTheDelayKeepRestartingIt)
{
    CNumericEdit edit;
    edit.m_nDelay = 400;
    // The keys span about 800 ms, twice the delay, but none is followed by 400 ms of silence. If a
    // key did not restart the delay, a part such as "12" would be taken on the way.
    for (const char* key : {"1", "2", "3", "4"}) {
        Type(edit, key);
        Pump(200);
        EXPECT_TRUE(edit.m_bEmpty) << key;
    }
    // Together with the 200 ms after the last key this makes 600, enough for the delay of 400.
    Pump(400);
    EXPECT_FLOAT_EQ(edit.m_fValue, 1234.0f);
    // Cleared: the empty flag.
    Clear(edit);
    Pump(600);
    EXPECT_TRUE(edit.m_bEmpty);
    EXPECT_EQ(edit.m_fValue, 0.0f);
    // Prefixes.
    Type(edit, "#7");
    Pump(600);
    EXPECT_TRUE(edit.m_bPrefixHash);
    EXPECT_FLOAT_EQ(edit.m_fValue, 7.0f);
    Clear(edit);
    // No pause lies between clearing and typing, so only the final text "f" is read.
    Type(edit, "f");
    Pump(600);
    EXPECT_TRUE(edit.m_bPrefixF);
    // The flags are set afresh with each reading: the one left by "#7" must be gone.
    EXPECT_FALSE(edit.m_bPrefixHash);
    EXPECT_EQ(edit.m_fValue, 0.0f);
}

} // namespace
