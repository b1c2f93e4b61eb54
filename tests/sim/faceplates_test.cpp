// The family faceplates on the shipped front-panel libraries and the simulation view
// base on a running simulation: controls at their places, keys from the keyboard,
// colours, neutral branding, the 16-colour path, the zoomed HLM front, the missing
// library and front, the view's tick, commands, background and its drop.
#include "common/testpaths.h"
#include "common/optionsguard.h"
#include "common/shippeddevice.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetypes.h"
#include "devmodel/panellibrary.h"
#include "devmodel/simprotocol.h"
#include "devmodel/vyarchive.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "project/runtimefactory.h"
#include "sim/dotmatrixdisplay.h"
#include "sim/faceplatekey.h"
#include "sim/familyfaceplate.h"
#include "sim/lcddisplay.h"
#include "sim/ledindicator.h"
#include "sim/segmentdisplay.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"
#include "sim/simulationview.h"
#include "ui/cmdtarget.h"
#include "ui/dibimage.h"
#include "ui/dlgitem.h"
#include "ui/wndmessagetarget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paints a widget off screen into an image of its own size, so tests can compare pixels without
// showing a window.
QImage Render(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    // Pixels that the widget leaves unpainted stay magenta and fail a comparison with a front's
    // colour.
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

// Fetches the device description and then resolves its support files on it, so that a faceplate
// made from it can find its panel library.
CDeviceType Shipped(int type)
{
    CDeviceType d = testutil::ShippedDevice(type);
    d.ResolveSupportFiles();
    return d;
}

// Shared ground of the faceplate tests: Make builds a faceplate below m_parent, Key feeds it
// keyboard events, and a test reads the result through the faceplate's getters or its input image.
class FaceplateTest : public ::testing::Test
{
protected:
    // The depth override is static and would outlast the test that set it to 4 or 24. gtest runs
    // TearDown after a failed ASSERT too, so the next test starts without it.
    void TearDown() override { CFaceplateWnd::SetDisplayDepthOverride(0); }
    // A faceplate of the device's family, created in m_parent; null when Create failed.
    CFamilyFaceplate* Make(const CDeviceType& d)
    {
        // The unique_ptr owns the faceplate until Create has succeeded, so a failed Create deletes
        // it on the way out.
        std::unique_ptr<CFamilyFaceplate> f = CreateFamilyFaceplate(d.m_nType);
        if (!f)
            return nullptr;
        // The device goes in before Create, because Create opens the panel library and lays out
        // the controls by it.
        f->SetDevice(&d);
        if (!f->Create(&m_parent))
            return nullptr;
        return f.release(); // the parent owns it now
    }
    // sendEvent calls the widget's handler directly and returns when it is done, so the key state
    // can be read on the next line without focus or an event loop. With repeat set, the event
    // carries Qt's auto-repeat flag.
    void Key(QWidget* w, QEvent::Type type, int key, bool repeat = false)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(w, &e);
    }
    // Declared before m_parent and so destroyed after it: the faceplates are gone before the guard
    // ends.
    testutil::COptionsGuard m_options;
    // Parent and owner of the faceplates that Make returns. It stays hidden unless a test shows
    // it.
    QWidget m_parent;
};

// The N280 from its shipped picture library: one display of five digits, and its LEDs
// drawn in the display's colours (no output LEDs).
TEST_F(FaceplateTest, N280HasOneFiveDigitDisplayAndNoOutputLeds)
{
    // The switches are filled before the detection runs, and the device is fetched after both, so
    // that its m_nOpVersion can be checked.
    g_options.m_devSwitches.fill(true);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    const CDeviceType d = Shipped(TYPE_N280);
    ASSERT_EQ(d.m_nOpVersion, 1) << "the N280 ships at version 1";
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    // ASSERT rather than EXPECT, since the next lines index and dereference the display.
    ASSERT_EQ(f->GetDisplayCount(), 1u);
    ASSERT_NE(f->GetSegmentDisplay(0), nullptr);
    EXPECT_EQ(f->GetSegmentDisplay(0)->m_nDigits, 5);
    // The Qv40 is the contrast to the N280. Both faceplates live side by side below m_parent.
    const CDeviceType q = Shipped(TYPE_QV40);
    CFamilyFaceplate* g = Make(q);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->GetLedCount(), 4u) << "the Qv40 has its output LEDs";
}

// Mended: the arrow keys of the simulated front panel read "Down" and "Up" in the German
// interface too. They are named in the interface's language; the other keys keep the
// letters printed on the device.
TEST_F(FaceplateTest, ArrowKeysAreNamedInTheInterfaceLanguage)
{
    const CDeviceType d = Shipped(TYPE_QV90);
    // Filled in loop order: Down and Up from the first library at 0 and 1, Down and Up from the
    // second at 2 and 3. The comparisons at the end rely on this.
    std::vector<QString> titles;
    for (const char* lib : {"Hullan2E.so", "Hullan2G.so"}) {
        SCOPED_TRACE(lib);
        // The language library is set before Make, so that the keys are created with it in place.
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / lib));
        CFamilyFaceplate* f = Make(d);
        ASSERT_NE(f, nullptr);
        // Pairs of a key's control id and the id of the string that names it.
        for (const auto& [id, text] : {std::pair{102, 63527u}, std::pair{103, 63528u}}) {
            auto* key = dynamic_cast<CFaceplateKey*>(GetDlgItem(f, id));
            ASSERT_NE(key, nullptr) << id;
            // With a missing string both sides of the next comparison would be empty and it would
            // pass, so the string itself is checked first.
            EXPECT_FALSE(LoadResString(text).empty());
            EXPECT_EQ(key->windowTitle().toStdString(), LoadResString(text)) << id;
            titles.push_back(key->windowTitle());
        }
        auto* p = dynamic_cast<CFaceplateKey*>(GetDlgItem(f, 104));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->windowTitle(), "P");
    }
    // Takes the language library away again. The Qv90 layout test sets none itself and expects the
    // titles "Down" and "Up".
    SetResourceModule(nullptr);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_NE(titles[0], titles[2]) << "Down in German";
    EXPECT_NE(titles[1], titles[3]) << "Up in German";
}

// Pins the Qv90 layout in pixels and then the offsets at which the status image feeds its LEDs and
// displays. A change to the layout table or to an offset shows up here.
TEST_F(FaceplateTest, Qv90TypeTwoHasItsKeysLedsAndDisplaysAtTheirPlaces)
{
    const CDeviceType d = Shipped(TYPE_QV90);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), QSize(160, 320));
    // Control id, top left corner and title. The size is 39 x 39 throughout; the columns are 48
    // pixels apart (11, 59, 107) and the rows 44 (201, 245).
    const struct
    {
        int id;
        QPoint at;
        const char* text;
    } keys[] = {{102, {59, 245}, "Down"},
                {103, {107, 245}, "Up"},
                {104, {107, 201}, "P"},
                {106, {59, 201}, "A/H"},
                {107, {11, 201}, "F"}};
    for (const auto& k : keys) {
        // The cast gives null both for a missing control and for one that is not a faceplate key.
        auto* key = dynamic_cast<CFaceplateKey*>(GetDlgItem(f, k.id));
        ASSERT_NE(key, nullptr) << k.id;
        EXPECT_EQ(key->geometry(), QRect(k.at, QSize(39, 39))) << k.id;
        EXPECT_EQ(key->windowTitle(), k.text);
        // isVisible would be false here because m_parent is not shown; isHidden asks about the
        // key's own state.
        EXPECT_FALSE(key->isHidden());
        EXPECT_FALSE(key->m_bmpUp.IsNull());
    }
    EXPECT_EQ(GetDlgItem(f, 101), nullptr) << "no BK key";
    // Four output LEDs, the unit LEDs, four bar and five row LEDs.
    ASSERT_EQ(f->GetLedCount(), 15u);
    // LEDs are numbered in the order named above: outputs 0 to 3, then the unit LEDs from 4, then
    // the bar, and the row last. With 15 in total, 15 - 4 - 4 - 5 leaves two unit LEDs.
    EXPECT_EQ(f->GetLed(0)->geometry(), QRect(65, 33, 8, 8));
    EXPECT_TRUE(f->GetLed(4)->m_bPictures) << "degrees Celsius";
    // The fifth row LED. The row starts at x = 42 with a pitch of 19, so the last one sits at 42 +
    // 76 = 118.
    EXPECT_EQ(f->GetLed(14)->geometry(), QRect(42 + 19 * 4, 153, 12, 8));
    ASSERT_EQ(f->GetDisplayCount(), 3u);
    ASSERT_NE(f->GetSegmentDisplay(0), nullptr);
    EXPECT_EQ(f->GetSegmentDisplay(0)->geometry(), QRect(28, 67, 102, 32));
    EXPECT_EQ(f->GetSegmentDisplay(1)->geometry(), QRect(48, 102, 82, 26));
    // The displays share one numbering whatever their class: 0 and 1 are segment displays, 2 is
    // the LCD, fetched through the getter for its own class.
    ASSERT_NE(f->GetLcdDisplay(2), nullptr);
    EXPECT_EQ(f->GetLcdDisplay(2)->geometry(), QRect(43, 132, 87, 14));
    EXPECT_EQ(f->GetLcdDisplay(2)->m_nChars, 8);

    // The status image drives LEDs and displays.
    std::vector<uint8_t> status(CSimulation::kStatusImageSize, 0);
    // Display texts lie in fields of 32 bytes from offset 512: display 0 at 512, display 1 at 544,
    // display 2 at 576. The copied length includes the terminating zero.
    std::memcpy(&status[512], "12.5", 5);
    std::memcpy(&status[544], "AbC", 4);
    std::memcpy(&status[576], "SP1", 4);
    // LED states lie two bytes apart from offset 384, so LED 4 is at 384 + 2 * 4 = 392. LED 1, at
    // 386, is left at 0 and must stay dark.
    status[384] = 1;
    status[392] = 1;
    f->ShowStatus(status.data(), status.size());
    EXPECT_EQ(f->GetSegmentDisplay(0)->m_strText, "12.5");
    EXPECT_EQ(f->GetSegmentDisplay(1)->m_strText, "AbC");
    EXPECT_STREQ(f->GetLcdDisplay(2)->m_szText, "SP1");
    EXPECT_EQ(f->GetLed(0)->GetState(), 1);
    EXPECT_EQ(f->GetLed(4)->GetState(), 1);
    EXPECT_EQ(f->GetLed(1)->GetState(), 0);
}

// A status image that did not change repaints no display; a changed field shows its new
// text, shorter or cut at the field's 32 bytes.
TEST_F(FaceplateTest, UnchangedStatusPaintsNoDisplay)
{
    const CDeviceType d = Shipped(TYPE_QV90);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    // Events for a while, so that pending paints are done.
    auto pump = [](int ms) {
        // One processEvents call may return as soon as the queue is empty, so the loop goes on
        // until the time is up and catches paints that arrive late.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    m_parent.resize(400, 400);
    // Qt sends no paint events to widgets below a hidden parent, so without this the counters
    // would stand still and the test would prove nothing.
    m_parent.show();
    pump(50);
    CLcdDisplay* lcd = f->GetLcdDisplay(2);
    CSegmentDisplay* seg = f->GetSegmentDisplay(0);
    ASSERT_NE(lcd, nullptr);
    ASSERT_NE(seg, nullptr);
    std::vector<uint8_t> status(CSimulation::kStatusImageSize, 0);
    std::memcpy(&status[512], "12.5", 5);
    std::memcpy(&status[576], "SP1", 4);
    f->ShowStatus(status.data(), status.size());
    pump(50);
    // The baseline is taken after the first texts have been painted. From here an identical image
    // must not raise either counter.
    const int lcdPainted = lcd->m_nPaintCount, segPainted = seg->m_nPaintCount;
    for (int i = 0; i < 3; ++i) {
        f->ShowStatus(status.data(), status.size());
        // Events are run after each call, so that repaints requested one after the other are not
        // merged into one.
        pump(20);
    }
    EXPECT_EQ(lcd->m_nPaintCount, lcdPainted);
    EXPECT_EQ(seg->m_nPaintCount, segPainted);

    struct SCase
    {
        const char* lcdField; // up to 32 bytes, unterminated at 32
        const char* lcdShown;
        const char* segField;
    };
    // Each text differs from the one before it, the first one from the "SP1" and "12.5" already
    // shown, so each step has something to repaint. The long LCD text is 26 letters and 6 digits,
    // exactly 32 bytes, and fills its field without a terminator.
    const SCase cases[] = {
        {"S", "S", "1.5"},
        {"", "", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "99.9"},
        {"SP1", "SP1", "12.5"},
    };
    for (const SCase& c : cases) {
        // The whole field is cleared first, since the copies below bring no terminating zero.
        // Otherwise "SP1" after the 32-byte text would read "SP1DEFGH...".
        std::memset(&status[512], 0, 32);
        std::memset(&status[576], 0, 32);
        std::memcpy(&status[576], c.lcdField, std::strlen(c.lcdField));
        std::memcpy(&status[512], c.segField, std::strlen(c.segField));
        // Read anew for each case, so that the paint counted below belongs to this change and not
        // to an earlier one.
        const int before = lcd->m_nPaintCount;
        f->ShowStatus(status.data(), status.size());
        pump(30);
        EXPECT_STREQ(lcd->m_szText, c.lcdShown);
        EXPECT_EQ(seg->m_strText, QString::fromLatin1(c.segField));
        EXPECT_GT(lcd->m_nPaintCount, before) << c.lcdShown;
    }
}

// Holding the right arrow keeps P pressed through the key's repeats until it is let go.
TEST_F(FaceplateTest, HeldRightArrowKeepsPPressed)
{
    const CDeviceType d = Shipped(TYPE_QV90);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    // Filled with 0xEE so that a 0 written by ReadKeys can be told from a byte it did not touch.
    std::vector<uint8_t> input(CSimulation::kInputImageSize, 0xEE);
    Key(f, QEvent::KeyPress, Qt::Key_Right);
    for (int i = 0; i < 3; ++i) {
        // A held key arrives as pairs of release and press with the auto-repeat flag. Taking such
        // a release for a real one would let P go while the arrow is still down.
        Key(f, QEvent::KeyRelease, Qt::Key_Right, true);
        Key(f, QEvent::KeyPress, Qt::Key_Right, true);
    }
    f->ReadKeys(input.data(), input.size());
    // Each key has a 16-bit word with the low byte first: pressed is 1 at 1024 and 0 at 1025.
    EXPECT_EQ(input[1024], 1);
    EXPECT_EQ(input[1025], 0);
    // The other four keys of the family are not pressed, but their words must be written as 0, not
    // left at 0xEE.
    for (size_t at : {1026u, 1028u, 1030u, 1032u})
        EXPECT_EQ(input[at], 0) << at;
    // Five words of two bytes from 1024 end at 1033, so 1034 is the first byte that ReadKeys must
    // leave alone.
    EXPECT_EQ(input[1034], 0xEE) << "nothing past the family's keys";
    // A release without the repeat flag is the real one and frees P.
    Key(f, QEvent::KeyRelease, Qt::Key_Right);
    f->ReadKeys(input.data(), input.size());
    EXPECT_EQ(input[1024], 0);
    // Two keys held at once must show up together in their two words.
    Key(f, QEvent::KeyPress, Qt::Key_PageDown);
    Key(f, QEvent::KeyPress, Qt::Key_Left);
    f->ReadKeys(input.data(), input.size());
    EXPECT_EQ(input[1030], 1) << "A/H";
    EXPECT_EQ(input[1032], 1) << "F";
}

// One case of the status LED test: the device type, the edition, and the colour expected behind
// the lamp.
struct SLedBack
{
    int type;
    bool bBrisa;
    QColor back;
};

// gtest finds this by argument lookup and uses it to name the case in its messages; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const SLedBack& c, std::ostream* os)
{
    *os << c.type << (c.bBrisa ? " Brisa" : "");
}

// Adds GetParam to the fixture, so that the parametrised test keeps Make, the options guard and
// the TearDown.
class SintaStatusLed : public FaceplateTest, public ::testing::WithParamInterface<SLedBack>
{
};

TEST_P(SintaStatusLed, SitsOnItsFrontsColour)
{
    // Set before Make, because the same device type gets another front colour in this edition.
    g_options.m_bEditionBrisa = GetParam().bBrisa;
    const CDeviceType d = Shipped(GetParam().type);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    // The status LED is the last of nine, index 8, so the count is asserted before it is fetched.
    ASSERT_EQ(f->GetLedCount(), 9u);
    CLedIndicator* led = f->GetLed(8);
    EXPECT_EQ(led->m_crBack, GetParam().back);
    EXPECT_TRUE(led->m_bRound);
    EXPECT_EQ(led->geometry(), QRect(17, 60, 10, 10));
    // Pixel (0, 0) of the 10 x 10 widget lies outside the circle. It must have the front's colour;
    // an unpainted corner would still be magenta from Render.
    EXPECT_EQ(Render(*led).pixelColor(0, 0), GetParam().back) << "the corner outside the round lamp";
    // The segment displays of the front.
    ASSERT_NE(f->GetSegmentDisplay(0), nullptr);
    EXPECT_EQ(f->GetSegmentDisplay(0)->geometry(), QRect(8, 85, 68, 20));
    ASSERT_NE(f->GetSegmentDisplay(1), nullptr);
    EXPECT_EQ(f->GetSegmentDisplay(1)->m_nKind, 14);
    EXPECT_EQ(f->GetSegmentDisplay(1)->geometry(), QRect(9, 106, 67, 15));
}

// TYPE_FY35 appears twice, with the edition as the one difference, which shows that the colour
// depends on the edition as well as on the type.
INSTANTIATE_TEST_SUITE_P(Types, SintaStatusLed,
                         ::testing::Values(SLedBack{TYPE_FY35, false, QColor(0, 124, 195)},
                                           SLedBack{TYPE_FY35X, false, QColor(128, 128, 128)},
                                           SLedBack{TYPE_FY35, true, QColor(68, 68, 68)}));

TEST_F(FaceplateTest, NeutralBrandingPaintsOverTheMakersMarks)
{
    const CDeviceType d = Shipped(TYPE_QV90);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    // Counts the pixels of the covering colour in the mark's area, x 10 to 34 and y 15 to 43: 25 *
    // 29 = 725 when it is fully covered.
    auto markPixels = [&](const QImage& img) {
        int n = 0;
        for (int y = 15; y < 44; ++y)
            for (int x = 10; x < 35; ++x)
                n += img.pixelColor(x, y) == QColor(34, 34, 34);
        return n;
    };
    g_options.m_bNeutralBranding = false;
    // The front may contain some pixels of this colour itself, so the limit is half the area, 725
    // / 2 = 362, and not 0.
    EXPECT_LT(markPixels(Render(*f)), 25 * 29 / 2) << "the maker's mark shows";
    // Switched on the existing faceplate, which is not rebuilt: the marks are painted over when
    // the window paints, not when it is created.
    g_options.m_bNeutralBranding = true;
    const QImage img = Render(*f);
    EXPECT_EQ(markPixels(img), 25 * 29);
    EXPECT_NE(img.pixelColor(35, 44), QColor(34, 34, 34)) << "right and bottom edges excluded";
    // A second area near the lower edge of the 320 pixel high front is covered as well.
    EXPECT_EQ(img.pixelColor(10, 295), QColor(34, 34, 34));
}

// On a 16-colour display the low-colour library is loaded and every stretch is plain.
TEST_F(FaceplateTest, SixteenColourDisplayLoadsTheLowColourLibrary)
{
    // The override must stand before Make, since the depth decides which library file Create
    // opens. Four bits per pixel give 2^4 = 16 colours.
    CFaceplateWnd::SetDisplayDepthOverride(4);
    const CDeviceType d = Shipped(TYPE_QV90);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->m_bHighColour);
    EXPECT_EQ(f->m_nStretchMode, STRETCH_PLAIN);
    // The letter before the extension tells the two libraries apart: L for low colour here, H for
    // high colour in the next test.
    EXPECT_TRUE(f->GetLibraryPath().ends_with("RSQ90SL.vkr")) << f->GetLibraryPath();
    ASSERT_NE(f->m_front.GetPalette(), nullptr);
    EXPECT_EQ(f->m_front.GetPalette()->GetEntryCount(), 16);
    EXPECT_EQ(f->m_front.GetBitCount(), 4);
    // Display colours of a 16-colour display.
    EXPECT_EQ(f->GetSegmentDisplay(0)->m_crOn, QColor(255, 0, 0));
    EXPECT_EQ(f->GetSegmentDisplay(0)->m_crBack, QColor(Qt::black));
}

TEST_F(FaceplateTest, HighColourDisplayLoadsTheHighColourLibrary)
{
    CFaceplateWnd::SetDisplayDepthOverride(24);
    const CDeviceType d = Shipped(TYPE_QV90);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->GetLibraryPath().ends_with("RSQ90SH.vkr"));
    EXPECT_EQ(f->m_nStretchMode, STRETCH_SMOOTH);
    // The high-colour front carries no palette, so code that uses GetPalette must expect null.
    EXPECT_EQ(f->m_front.GetPalette(), nullptr);
    // The lit colour depends on the depth too: (255, 0, 51) here, plain (255, 0, 0) on 16 colours.
    EXPECT_EQ(f->GetSegmentDisplay(0)->m_crOn, QColor(255, 0, 51));
}

TEST_F(FaceplateTest, HlmFrontIsZoomedAndItsKeypadPressesKeys)
{
    CFaceplateWnd::SetDisplayDepthOverride(24);
    const CDeviceType d = Shipped(TYPE_HLM4);
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), QSize(474, 474));
    // Width of the unzoomed front picture. Control positions are given in its pixels and scaled by
    // 474 / 2000.
    EXPECT_EQ(f->m_nFrontWidth, 2000);
    auto* ok = GetDlgItem(f, 104);
    ASSERT_NE(ok, nullptr);
    // The product comes first, because 474 / 2000 alone is 0 in integers: 1258 * 474 / 2000 = 298
    // and 1648 * 474 / 2000 = 390, both rounded down.
    EXPECT_EQ(ok->pos(), QPoint(1258 * 474 / 2000, 1648 * 474 / 2000));
    EXPECT_EQ(ok->width(), 340 * 474 / 2000);
    ASSERT_NE(GetDlgItem(f, 101), nullptr) << "BK";
    ASSERT_NE(f->GetDotDisplay(0), nullptr);
    EXPECT_EQ(f->GetDotDisplay(0)->m_nBytes, 1600);
    EXPECT_EQ(f->GetLed(1)->GetState(), 1) << "the second LED starts lit";

    std::vector<uint8_t> input(CSimulation::kInputImageSize, 0);
    Key(f, QEvent::KeyPress, Qt::Key_5);
    // The left arrow goes to BK on this front. BK uses the word at 1030, which holds A/H on the
    // Qv90.
    Key(f, QEvent::KeyPress, Qt::Key_Left);
    f->ReadKeys(input.data(), input.size());
    EXPECT_EQ(input[1054], 1) << "keypad key 5";
    EXPECT_EQ(input[1030], 1) << "BK";
    Key(f, QEvent::KeyRelease, Qt::Key_5);
    f->ReadKeys(input.data(), input.size());
    EXPECT_EQ(input[1054], 0);
    // Keypad keys are known by the faceplate without a child window of their own. A key child with
    // control id 0 would be one that was made a window by mistake.
    for (QObject* child : f->children()) {
        if (auto* key = dynamic_cast<CFaceplateKey*>(child)) {
            EXPECT_NE(GetDlgCtrlID(key), 0) << "no keypad key is a window";
        }
    }

    // Word 384 turns the unlit dots from olive to dark red.
    std::vector<uint8_t> status(CSimulation::kStatusImageSize, 0);
    // The image is shown with the word at 0 first, so that the olive is tested as a colour set by
    // ShowStatus and the later change has a defined start.
    f->ShowStatus(status.data(), status.size());
    EXPECT_EQ(f->GetDotDisplay(0)->m_crDotOff, QColor(153, 153, 0));
    status[384] = 1;
    f->ShowStatus(status.data(), status.size());
    EXPECT_EQ(f->GetDotDisplay(0)->m_crDotOff, QColor(153, 0, 0));
}

TEST_F(FaceplateTest, IrvWithoutTextStemLoadsTheShippedIrvLibrary)
{
    // Built by hand instead of through Shipped, so that m_strPanelLib stays empty and the
    // faceplate has to choose the library by the type.
    CDeviceType d;
    d.m_nType = TYPE_IRV1;
    d.UpdateFamilyFlags();
    ASSERT_TRUE(d.m_strPanelLib.empty());
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->GetLibraryPath().find("RSIRV"), std::string::npos);
    EXPECT_EQ(f->GetDisplayCount(), 3u);
    EXPECT_NE(GetDlgItem(f, 107), nullptr) << "F";
    EXPECT_EQ(GetDlgItem(f, 106), nullptr) << "no A/H";
    std::vector<uint8_t> input(CSimulation::kInputImageSize, 0xEE);
    f->ReadKeys(input.data(), input.size());
    // The buffer started at 0xEE, so the 0 shows that the word is written although this front has
    // no such key.
    EXPECT_EQ(input[1030], 0) << "the A/H word stays 0";
}

TEST_F(FaceplateTest, WithoutLibraryThereIsNoWindow)
{
    CDeviceType d = Shipped(TYPE_QV90);
    // Points at a library that does not exist, so that Create has nothing to open.
    d.m_strPanelLib = (fs::temp_directory_path() / "no-such-panel").string();
    // Make is not used here: it would delete the faceplate after the failure, and the test wants
    // to look at it afterwards.
    std::unique_ptr<CFamilyFaceplate> f = CreateFamilyFaceplate(d.m_nType);
    f->SetDevice(&d);
    EXPECT_FALSE(f->Create(&m_parent));
    // A failed Create must not leave the window below the parent; the unique_ptr remains its
    // owner.
    EXPECT_EQ(f->parentWidget(), nullptr);
    EXPECT_FALSE(f->isVisible());
}

// A library without a front: the front's size is 0 and no key or picture LED is made
// (nothing divides by it).
TEST_F(FaceplateTest, WithoutFrontTheSizeIsZeroAndThereAreNoControls)
{
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("nofront_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        CVyArchive from, to;
        ASSERT_TRUE(from.Read((platform::ProgramDir() / "RSQ90SH.vkr").c_str()));
        ASSERT_TRUE(from.EnterSection("Pictures"));
        to.m_strFileType = "Vaskora PanelLibrary";
        to.OpenSection("Pictures");
        std::vector<uint8_t> bytes(CPanelLibrary::kChunk);
        // Builds a library that has key and LED pictures but no FRONT, so that the failures below
        // come from the missing front and not from a missing picture.
        for (const char* name : {"KEY_UP_U", "KEY_UP_D", "KEY_DN_U", "KEY_DN_D", "GRD_C_0", "GRD_C_1"}) {
            size_t len = 0;
            // GetBinary takes the size of the buffer and returns the length of the picture in len.
            // Just those len bytes are written on, not the whole buffer.
            ASSERT_TRUE(from.GetBinary(name, bytes.data(), bytes.size(), len));
            to.PutBinary(name, bytes.data(), len);
        }
        ASSERT_TRUE(to.Write((dir / "RSNOFH.vkr").c_str()));
    }
    CDeviceType d = Shipped(TYPE_QV90);
    // m_strPanelLib holds the path without the depth letter and the extension: "RSNOF" leads to
    // the file RSNOFH.vkr written above.
    d.m_strPanelLib = (dir / "RSNOF").string();
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr) << "the library opens";
    EXPECT_EQ(f->m_nFrontWidth, 0);
    EXPECT_EQ(f->size(), QSize(0, 0));
    CFaceplateKey key;
    // Both pictures are in the library, so false is the answer to the front's zero size. The key
    // must then stay without a parent.
    EXPECT_FALSE(f->CreateKey(key, "KEY_UP_U", "KEY_UP_D", 10, 10, 103));
    EXPECT_EQ(key.parentWidget(), nullptr);
    CLedIndicator led;
    EXPECT_FALSE(f->CreateLed(led, "GRD_C_0", "GRD_C_1", 10, 10));
    // The key objects of the layout exist in any case, so GetKey can be dereferenced; a missing
    // parent shows that no window was made of them.
    for (const SKeyPlace& k : f->GetLayout().keys)
        EXPECT_EQ(f->GetKey(k.nId)->parentWidget(), nullptr) << k.pszText << ": no key without a front";
    fs::remove_all(dir);
}

// The small Hlm (type 37) on its shipped KLD library: 80 x 40 dots, Down, Up and OK, no BK
// key and no LEDs; the numeric keypad's 5 still presses keypad key 5.
TEST_F(FaceplateTest, TheShippedKldFaceplateHasThreeKeysAndTheSmallDotDisplay)
{
    CFaceplateWnd::SetDisplayDepthOverride(24);
    // The same order as in the N280 test: switches, detection, then the device, whose version
    // tells whether it is installed.
    g_options.m_devSwitches.fill(true);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    const CDeviceType d = Shipped(TYPE_KLD96);
    ASSERT_NE(d.m_nOpVersion, 0) << "the KLD is installed";
    CFamilyFaceplate* f = Make(d);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->GetLibraryPath().ends_with("RSKLDH.vkr")) << f->GetLibraryPath();
    EXPECT_EQ(f->size(), QSize(237, 237)) << "158 at 150 %";
    EXPECT_EQ(GetDlgItem(f, 101), nullptr) << "no BK key";
    for (const int key : {102, 103, 104})
        EXPECT_NE(GetDlgItem(f, key), nullptr) << key;
    EXPECT_EQ(f->GetLedCount(), 0u);
    ASSERT_NE(f->GetDotDisplay(0), nullptr);
    // One bit per dot: 80 * 40 / 8 = 400 bytes.
    EXPECT_EQ(f->GetDotDisplay(0)->m_nBytes, 400) << "80 x 40 dots";

    std::vector<uint8_t> input(CSimulation::kInputImageSize, 0);
    Key(f, QEvent::KeyPress, Qt::Key_5);
    // Sent although this front has no BK, to show that the key is ignored and the word at 1030
    // stays 0.
    Key(f, QEvent::KeyPress, Qt::Key_Left);
    f->ReadKeys(input.data(), input.size());
    EXPECT_EQ(input[1054], 1) << "keypad key 5";
    EXPECT_EQ(input[1030], 0) << "the left arrow has no BK to press";
    Key(f, QEvent::KeyRelease, Qt::Key_5);
    f->ReadKeys(input.data(), input.size());
    EXPECT_EQ(input[1054], 0);
}

// Faceplates of types without a shipped library, on libraries the generator draws on
// request: the small HLM (type 37) and the N280 (type 20) with its neutral front.
TEST_F(FaceplateTest, SmallHlmAndN280BuildOnGeneratedLibraries)
{
    const fs::path dir = fs::temp_directory_path() / ("panels_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    platform::CChildProcess gen;
    // Runs the generator as a process of its own, with the target directory and one name=type pair
    // for each library wanted.
    ASSERT_TRUE(gen.Start(fs::path(VASKORA_TEST_BUILD_DIR) / "support/devices/panelgen",
                          {dir.string(), "HLM=37", "N280=20"}));
    // The exit status is read after the wait has succeeded, and the libraries are used after the
    // status was 0.
    ASSERT_TRUE(gen.WaitExit(120000));
    ASSERT_EQ(gen.ExitStatus(), 0);

    CDeviceType hlm;
    hlm.m_nType = TYPE_KLD96;
    hlm.UpdateFamilyFlags();
    // The path decides which pictures are used: type 37 runs on the generated RSHLM here and on
    // RSKLD in the test before.
    hlm.m_strPanelLib = (dir / "RSHLM").string();
    CFamilyFaceplate* f = Make(hlm);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), QSize(237, 237)) << "158 at 150 %";
    EXPECT_EQ(GetDlgItem(f, 101), nullptr) << "no BK key";
    EXPECT_NE(GetDlgItem(f, 104), nullptr);
    EXPECT_EQ(f->GetLedCount(), 0u);
    ASSERT_NE(f->GetDotDisplay(0), nullptr);
    EXPECT_EQ(f->GetDotDisplay(0)->m_nBytes, 400);

    CDeviceType n280;
    n280.m_nType = TYPE_N280;
    n280.UpdateFamilyFlags();
    n280.m_strPanelLib = (dir / "RSN280").string();
    // Set before Make, because the choice between the pictures FRONT_N and FRONT is made when the
    // faceplate is created.
    g_options.m_bNeutralBranding = true;
    // Reusing f loses nothing: the first faceplate still belongs to m_parent.
    f = Make(n280);
    ASSERT_NE(f, nullptr);
    CPaletteBitmap neutral, branded;
    ASSERT_TRUE(neutral.Load(f->GetLibrary(), "FRONT_N"));
    ASSERT_TRUE(branded.Load(f->GetLibrary(), "FRONT"));
    EXPECT_EQ(f->m_front.GetImage(), neutral.GetImage()) << "the neutral front";
    // If both pictures were the same, the comparison above would pass with the wrong front too.
    // This line rules that out.
    EXPECT_NE(f->m_front.GetImage(), branded.GetImage());
    ASSERT_EQ(f->GetDisplayCount(), 1u) << "one display";
    EXPECT_EQ(f->GetSegmentDisplay(0)->m_nDigits, 5);
    EXPECT_EQ(f->GetLedCount(), 6u) << "no output LEDs, the six small ones";
    EXPECT_EQ(GetDlgItem(f, 106), nullptr) << "no A/H key";
    EXPECT_NE(GetDlgItem(f, 107), nullptr) << "F";
    fs::remove_all(dir);
}

// Every kind builds on its shipped library.
TEST_F(FaceplateTest, EveryKindBuildsOnItsShippedLibrary)
{
    const struct
    {
        int type;
        size_t leds;
        size_t displays;
    } kinds[] = {{TYPE_QV90P, 15, 3}, {TYPE_QV90D, 15, 3}, {TYPE_WD45, 9, 2},    {TYPE_MRX, 20, 0}, {TYPE_NPX, 20, 0},
                 {TYPE_QV800, 32, 0}, {TYPE_QV108F, 0, 0}, {TYPE_SN40_C2, 0, 0}, {TYPE_IRV2, 0, 1}, {TYPE_IRV3, 0, 1}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        CDeviceType d = Shipped(k.type);
        CFamilyFaceplate* f = Make(d);
        ASSERT_NE(f, nullptr);
        // A width of 0 would mean a library without a front, which Create accepts.
        EXPECT_GT(f->width(), 0);
        EXPECT_EQ(f->GetLedCount(), k.leds);
        EXPECT_EQ(f->GetDisplayCount(), k.displays);
    }
}

// ---- the view base --------------------------------------------------------------------------

// A frame that records what it is sent.
class CRecordingFrame : public QWidget, public CWndMessageTarget
{
public:
    CRecordingFrame() : CWndMessageTarget(this) {}
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        // lParam is the address of the sender's string, so the text is copied while the call is
        // still running. Messages other than a status text with wParam 3 are ignored.
        if (msg == WM_SIM_STATUS && wParam == 3)
            m_texts.push_back(*reinterpret_cast<const std::string*>(lParam));
        return 0;
    }
    // The texts in the order they came; back() is the latest.
    std::vector<std::string> m_texts;
};

// A family view that counts the calls of the family operations.
class CTestFamilyView : public CSimulationView
{
public:
    using CSimulationView::CSimulationView;
    bool CreatePanels(CSimulation* pSimulation) override
    {
        // The simulation is attached first, then the faceplate is made for m_nDeviceType and gets
        // the same simulation before its window is created.
        AttachSimulation(pSimulation);
        m_pFaceplate = CreateFamilyFaceplate(m_nDeviceType).release();
        m_pFaceplate->SetSimulation(pSimulation);
        // With Create the view becomes the faceplate's parent and, from then on, its owner.
        return m_pFaceplate->Create(this);
    }
    // The four operations just note their names, so that a test can check which ones a tick called
    // and in what order.
    void ShowPanelElements() override { m_calls.push_back("show"); }
    void ReadInputs() override { m_calls.push_back("inputs"); }
    void UpdateReadouts() override { m_calls.push_back("readouts"); }
    void UpdateIndicators() override { m_calls.push_back("indicators"); }
    std::vector<std::string> m_calls;
    // Owned by the view as its child window; kept here so that tests can reach it.
    CFamilyFaceplate* m_pFaceplate = nullptr;
};

// Runs the view on a real simulation that is paused from the start, so its images and its clock
// stand still while a test drives OnTick by hand.
class SimulationViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        CDeviceType::DetectDeviceSupport();
    }
    static void TearDownTestSuite() { SetResourceModule(nullptr); }
    void SetUp() override
    {
        g_options.m_devSwitches.fill(true);
        m_device = testutil::ShippedDevice(TYPE_QV90);
        m_device.ResolveSupportFiles(); // a copy leaves the file names behind
        m_pSim.reset(NewFamilySimulation(CRuntimeFactory::ESimulation::Qvx1));
        ASSERT_NE(m_pSim, nullptr);
        // Paused before Attach, so that not even one cycle runs. The tests rely on it: the panel
        // image is still zero and the time reads 00:00:00.
        m_pSim->SetPause(1); // paused before its first cycle
        ASSERT_TRUE(m_pSim->Attach(&m_device)) << m_device.m_strSimServer;
        m_frame.resize(400, 400);
        // The frame owns the view as its child; m_pView is a plain pointer to it.
        m_pView = new CTestFamilyView(&m_frame);
        m_pView->resize(400, 400);
        ASSERT_TRUE(m_pView->CreatePanels(m_pSim.get()));
        // Comes after CreatePanels, when the simulation is attached and the faceplate exists.
        m_pView->OnInitialUpdate();
    }
    void TearDown() override
    {
        // The view lets go before the simulation shuts down. The checks are needed because SetUp
        // may have stopped early and a test may have reset m_pSim. A test may also have dropped
        // the simulation already, so a second drop must do no harm.
        if (m_pView)
            m_pView->DropSimulation();
        if (m_pSim)
            m_pSim->Shutdown();
    }
    int Shows() const { return static_cast<int>(std::count(m_pView->m_calls.begin(), m_pView->m_calls.end(), "show")); }
    // The members below are destroyed from last to first: the frame with its view, then the
    // simulation, then the device it was attached to, and the options guard at the end.
    testutil::COptionsGuard m_options;
    CDeviceType m_device;
    std::unique_ptr<CSimulation> m_pSim;
    CRecordingFrame m_frame;
    CTestFamilyView* m_pView = nullptr;
};

TEST_F(SimulationViewTest, ShowsThePanelImageFirstAndOnlyWhenItChanges)
{
    {
        // The panel image is shared with the simulation, so it is read and written under the
        // simulation's lock. The block releases the lock before the view ticks.
        std::lock_guard<std::recursive_mutex> lock(m_pSim->GetLock());
        const std::vector<uint8_t> zero(sizeof m_pSim->m_abyPanelImage, 0);
        ASSERT_EQ(std::memcmp(m_pSim->m_abyPanelImage, zero.data(), zero.size()), 0) << "no cycle ran";
    }
    m_pView->OnTick();
    // The first tick shows the image although it is still all zeros, so the view cannot rely on a
    // comparison with a zeroed copy alone.
    EXPECT_EQ(m_pView->m_calls, (std::vector<std::string>{"show", "inputs", "readouts", "indicators"}));
    m_pView->OnTick();
    m_pView->OnTick();
    EXPECT_EQ(Shows(), 1) << "an unchanged image is not shown again";
    // Four calls from the first tick and three from each of the next two, which leave out "show":
    // 4 + 3 + 3 = 10.
    EXPECT_EQ(m_pView->m_calls.size(), 10u);
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSim->GetLock());
        m_pSim->m_abyPanelImage[130] = 1;
    }
    m_pView->OnTick();
    EXPECT_EQ(Shows(), 2);
    // The view keeps a copy of what it last showed. It has taken over the new byte, so the next
    // tick finds no difference.
    EXPECT_EQ(m_pSim->m_abyPanelShown[130], 1);
    m_pView->OnTick();
    EXPECT_EQ(Shows(), 2);
}

TEST_F(SimulationViewTest, PausedTheFrameGetsThePauseText)
{
    m_pView->OnTick();
    ASSERT_FALSE(m_frame.m_texts.empty());
    EXPECT_TRUE(m_frame.m_texts.back().ends_with(" (Pause)")) << m_frame.m_texts.back();
    EXPECT_TRUE(m_frame.m_texts.back().starts_with("00:00:00")) << "no cycle ran";
}

TEST_F(SimulationViewTest, CommandsToggleWithCheckMarksAndAreOffForHlmAndWithoutSimulation)
{
    // Asks the view for the state of a command as a menu would, and returns the enabled flag and
    // the check mark it filled in.
    auto update = [this](unsigned id) {
        CCmdUI ui(id);
        DoCmdUpdate(*m_pView, ui);
        return ui;
    };
    for (const unsigned id : {32971u, 32979u, 32980u}) {
        SCOPED_TRACE(id);
        const CCmdUI before = update(id);
        EXPECT_TRUE(before.m_bEnabled);
        ASSERT_TRUE(m_pView->OnCmdMsg(id, ECmdCode::Command, nullptr));
        const CCmdUI after = update(id);
        EXPECT_NE(after.m_nCheck, before.m_nCheck);
        // The second command undoes the first, so each command ends as it began and the simulation
        // is paused again after the loop.
        m_pView->OnCmdMsg(id, ECmdCode::Command, nullptr);
        EXPECT_EQ(update(id).m_nCheck, before.m_nCheck);
    }
    EXPECT_EQ(update(32979).m_nCheck, 1) << "the pause the test asked for";
    for (const int type : {TYPE_HLM4, TYPE_HLM6, TYPE_HLMP, TYPE_HLMV}) {
        // The type is changed on the live view without rebuilding it, so the command handlers have
        // to look at m_nDeviceType at each call.
        m_pView->m_nDeviceType = type;
        for (const unsigned id : {32971u, 32979u, 32980u}) {
            const CCmdUI ui = update(id);
            EXPECT_FALSE(ui.m_bEnabled) << type;
            EXPECT_EQ(ui.m_nCheck, 0) << type;
        }
        const bool paused = m_pSim->IsPaused(false);
        // A disabled command may still be sent, so the handler itself must refuse it as well and
        // leave the pause as it was.
        m_pView->OnCmdMsg(32979, ECmdCode::Command, nullptr);
        EXPECT_EQ(m_pSim->IsPaused(false), paused) << "no toggle for " << type;
    }
    // The type is put back first, so that the command is off because the simulation is missing and
    // not because of the type.
    m_pView->m_nDeviceType = TYPE_QV90;
    m_pView->DropSimulation();
    EXPECT_FALSE(update(32971).m_bEnabled);
}

// After the drop the view and its faceplate let go of the simulation: later ticks do
// nothing, even once the simulation is gone.
TEST_F(SimulationViewTest, AfterDropSimulationNothingHappens)
{
    // One tick before the drop makes sure that the counts compared at the end are not simply zero.
    m_pView->OnTick();
    const size_t calls = m_pView->m_calls.size();
    const size_t texts = m_frame.m_texts.size();
    m_pView->DropSimulation();
    EXPECT_EQ(m_pView->m_pSimulation, nullptr);
    ASSERT_NE(m_pView->m_pFaceplate, nullptr);
    EXPECT_EQ(m_pView->m_pFaceplate->m_pSimulation, nullptr);
    EXPECT_EQ(m_pView->m_pFaceplate->GetDevice(), nullptr);
    m_pSim->Shutdown();
    // The simulation is really destroyed here, so a pointer still held by the view or its
    // faceplate would dangle in the ticks that follow.
    m_pSim.reset();
    m_pView->OnTick();
    // Lets queued events and timers run as well, in case one of them would still reach the
    // simulation.
    QApplication::processEvents();
    m_pView->OnTick();
    EXPECT_EQ(m_pView->m_calls.size(), calls);
    EXPECT_EQ(m_frame.m_texts.size(), texts);
    m_pView->m_pFaceplate->repaint(); // paints from its own pictures
}

// The pattern holds the background bitmap's quarters crosswise in its corners, and is
// tiled over the view.
TEST_F(SimulationViewTest, BackgroundHasItsCornersCrosswise)
{
    // Converted to RGB32 because QImage compares formats along with pixels, and Render delivers
    // that format.
    const QImage bitmap = LoadPaletteBitmap(GetResourceModule().get(), CResName(IDB_SIM_BACKGROUND))
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(bitmap.isNull()) << "bitmap 201 of the language library";
    // The faceplate would cover part of the background.
    m_pView->m_pFaceplate->hide();
    const QImage view = Render(*m_pView);
    const QImage& pattern = m_pView->m_background.GetPattern();
    ASSERT_EQ(pattern.size(), bitmap.size());
    // Quarters are rounded down and measured from the outer edges. With an odd width such as 5, qw
    // is 2: columns 0 to 1 and 3 to 4 are compared, the middle one is left out.
    const int w = bitmap.width(), h = bitmap.height(), qw = w / 2, qh = h / 2;
    EXPECT_EQ(pattern.copy(0, 0, qw, qh), bitmap.copy(w - qw, h - qh, qw, qh)) << "bottom-right to top-left";
    EXPECT_EQ(pattern.copy(w - qw, 0, qw, qh), bitmap.copy(0, h - qh, qw, qh)) << "bottom-left to top-right";
    EXPECT_EQ(pattern.copy(0, h - qh, qw, qh), bitmap.copy(w - qw, 0, qw, qh)) << "top-right to bottom-left";
    EXPECT_EQ(pattern.copy(w - qw, h - qh, qw, qh), bitmap.copy(0, 0, qw, qh)) << "top-left to bottom-right";
    EXPECT_EQ(view.copy(0, 0, w, h), pattern);
    // The tile diagonally below the first one, which shows the repeat in both directions at once.
    EXPECT_EQ(view.copy(w, h, w, h), pattern) << "tiled";
}

} // namespace
