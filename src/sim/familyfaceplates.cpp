// The family faceplates: colours, keyboard and key order of each family.
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "sim/dotmatrixdisplay.h"
#include "sim/familyfaceplate.h"
#include "sim/lcddisplay.h"
#include "sim/ledindicator.h"
#include "sim/segmentdisplay.h"

#include <QKeyEvent>

namespace {

// Supplies the parts in which the families differ: LED and display colours, the PC-key mapping and
// the order of the key words. The style methods just write colour and shape members of the control
// they are given; Create of the LED and LCD classes renders these into images, so styling has to
// come first. The key methods return 0 for no front key and -1 for no keypad key. HLM alone keeps
// state of its own, a start flag shared by its display styling and its step after creation.
const QColor kGrey(128, 128, 128);

// Gives state 1 the lit colour and states 0, 2 and 3 the unlit one. A caller that wants other
// colours for states 2 and 3 must set them after this call. nBorder is in thousandths of the LED's
// width.
void DrawnLed(CLedIndicator& led, const QColor& back, const QColor& lit, const QColor& unlit, bool bRound = false,
              int nBorder = 0)
{
    led.m_nBorder = nBorder;
    led.m_bRound = bRound;
    led.m_crBack = back;
    led.m_crState1 = lit;
    led.m_crState2 = unlit;
    led.m_crState3 = unlit;
    led.m_crState0 = unlit;
}

// Finds the kind of display at run time, as the style hooks get a plain QWidget. On an LCD the
// unlit colour becomes the cell colour. A dot-matrix display is left unchanged, so callers style
// it in a branch of their own.
void DisplayColours(QWidget& display, const QColor& back, const QColor& lit, const QColor& unlit)
{
    if (auto* seg = dynamic_cast<CSegmentDisplay*>(&display)) {
        seg->m_crBack = back;
        seg->m_crOn = lit;
        seg->m_crOff = unlit;
    } else if (auto* lcd = dynamic_cast<CLcdDisplay*>(&display)) {
        lcd->m_crBack = back;
        lcd->m_crText = lit;
        lcd->m_crCell = unlit;
    }
}

} // namespace

// ---- Sinta ----------------------------------------------------------------------------------

void CFaceplateSinta::StyleLed(size_t i, CLedIndicator& led)
{
    // Unlit equals the background here, so the first eight LEDs vanish into the grey when off and
    // turn black when lit.
    if (i < 8) {
        DrawnLed(led, kGrey, Qt::black, kGrey);
        return;
    }
    // The round status LED over the front's colour.
    const int type = GetDeviceType();
    QColor back;
    // The device type is tested before the edition, so these two types keep their front colour in
    // either edition.
    if (type == TYPE_FY35X)
        back = kGrey;
    else if (type == TYPE_TX38)
        back = m_bHighColour ? QColor(238, 238, 238) : QColor(Qt::white);
    else if (g_options.m_bEditionBrisa)
        back = m_bHighColour ? QColor(68, 68, 68) : kGrey;
    else
        back = m_bHighColour ? QColor(0, 124, 195) : QColor(0, 0, 255);
    DrawnLed(led, back, QColor(0, 255, 0), kGrey, true);
    // Replaces the grey that DrawnLed gave states 2 and 3, so it must follow that call. The result
    // is 0 grey, 1 green, 2 red, 3 yellow.
    led.m_crState2 = QColor(255, 0, 0);
    led.m_crState3 = QColor(255, 255, 0);
}

void CFaceplateSinta::StyleDisplay(size_t, QWidget& display)
{
    DisplayColours(display, kGrey, Qt::black, kGrey);
}

int CFaceplateSinta::KeyOfPcKey(int nQtKey) const
{
    switch (nQtKey) {
    case Qt::Key_Up:
        return IDK_UP;
    case Qt::Key_Down:
        return IDK_DOWN;
    case Qt::Key_Right:
        return IDK_OK;
    default:
        return 0;
    }
}

// The position in the list selects the input word, so reordering it would swap the keys for
// whoever reads the image.
std::vector<int> CFaceplateSinta::KeyWordOrder() const
{
    return {IDK_OK, IDK_UP, IDK_DOWN};
}

// ---- Qvx1 -----------------------------------------------------------------------------------

QColor CFaceplateQvx1::LitColour() const
{
    return m_bHighColour ? QColor(255, 0, 51) : QColor(255, 0, 0);
}

QColor CFaceplateQvx1::BackColour() const
{
    if (!m_bHighColour)
        return Qt::black;
    const int type = GetDeviceType();
    return type == 25 || type == 26 || type == 43 ? QColor(102, 51, 51) : QColor(50, 25, 25);
}

QColor CFaceplateQvx1::UnlitColour() const
{
    if (!m_bHighColour)
        return Qt::black;
    // Types 25, 26 and 43 get a grey that stands out from their background, (85, 85, 85) on (102,
    // 51, 51). For the others both colours are (50, 25, 25), so unlit segments disappear.
    const int type = GetDeviceType();
    return type == 25 || type == 26 || type == 43 ? QColor(85, 85, 85) : QColor(50, 25, 25);
}

void CFaceplateQvx1::StyleLed(size_t i, CLedIndicator& led)
{
    const int type = GetDeviceType();
    // On TYPE_N280 the first four LEDs take the display colours, as LEDs from 4 upwards do on the
    // other types.
    const bool bOutput = type != TYPE_N280 && i < 4;
    if (bOutput) {
        // LED 3 is green except in the Qv90 family, where it is yellow like LEDs 0 to 2.
        const bool bGreen = i == 3 && !IsQv90FamilyType(type);
        const QColor lit = bGreen ? QColor(0, 255, 0) : m_bHighColour ? QColor(255, 236, 0) : QColor(255, 255, 0);
        const QColor unlit = bGreen ? QColor(0, 128, 0) : QColor(128, 128, 0);
        DrawnLed(led, unlit, lit, unlit);
        return;
    }
    DrawnLed(led, BackColour(), LitColour(), UnlitColour());
}

void CFaceplateQvx1::StyleDisplay(size_t, QWidget& display)
{
    DisplayColours(display, BackColour(), LitColour(), UnlitColour());
}

int CFaceplateQvx1::KeyOfPcKey(int nQtKey) const
{
    switch (nQtKey) {
    case Qt::Key_Up:
        return IDK_UP;
    case Qt::Key_Down:
        return IDK_DOWN;
    case Qt::Key_Right:
        return IDK_OK;
    case Qt::Key_Left:
        return IDK_AH;
    case Qt::Key_PageDown:
        return IDK_FK;
    default:
        return 0;
    }
}

std::vector<int> CFaceplateQvx1::KeyWordOrder() const
{
    return {IDK_OK, IDK_UP, IDK_DOWN, IDK_AH, IDK_FK};
}

// ---- HLM ------------------------------------------------------------------------------------

CFaceplateHlm::CFaceplateHlm() = default;

void CFaceplateHlm::StyleLed(size_t, CLedIndicator&) {}

void CFaceplateHlm::StyleDisplay(size_t, QWidget& display)
{
    if (auto* dots = dynamic_cast<CDotMatrixDisplay*>(&display)) {
        dots->m_bStretch = true;
        dots->m_crBack = Qt::black;
        dots->m_crDotOn = Qt::black;
        // The off dots form the visible yellow ground. Once AfterCreate has set the flag, styling
        // again leaves their current colour alone.
        if (!m_bStarted)
            dots->m_crDotOff = QColor(153, 153, 0);
    }
}

void CFaceplateHlm::AfterCreate()
{
    // The second LED starts lit, once.
    if (!m_bStarted && m_leds.size() > 1)
        m_leds[1]->SetState(1);
    // Set even when there is no second LED; later calls then keep the LED's state.
    m_bStarted = true;
}

// After the shared update, a nonzero word at offset 384 selects red for display 0 and zero selects
// yellow. Nothing is recoloured if display 0 is not a dot-matrix display.
void CFaceplateHlm::ShowStatus(const uint8_t* pStatus, size_t nSize)
{
    CFamilyFaceplate::ShowStatus(pStatus, nSize);
    if (CDotMatrixDisplay* dots = GetDotDisplay(0))
        dots->SetColours(Qt::black, Word(pStatus, nSize, 384) ? QColor(153, 0, 0) : QColor(153, 153, 0), Qt::black);
}

int CFaceplateHlm::KeyOfPcKey(int nQtKey) const
{
    switch (nQtKey) {
    case Qt::Key_Left:
        // Tests for the key first, so on a front without it the PC key counts as unmapped.
        return GetKey(IDK_BK) ? IDK_BK : 0;
    case Qt::Key_Up:
        return IDK_UP;
    case Qt::Key_Down:
        return IDK_DOWN;
    case Qt::Key_Right:
        return IDK_OK;
    default:
        return 0;
    }
}

// Returns keypad indices 0 to 15. No key has to be -1, because 0 is the digit key 0. Qt's digit
// codes are consecutive, so Key_7 - Key_0 gives 7.
int CFaceplateHlm::KeypadOfPcKey(int nQtKey) const
{
    if (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9)
        return nQtKey - Qt::Key_0;
    switch (nQtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 12;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return 10;
    case Qt::Key_Minus:
        return 11;
    case Qt::Key_Slash:
        return 13;
    case Qt::Key_Asterisk:
        return 14;
    case Qt::Key_Plus:
        return 15;
    default:
        return -1;
    }
}

std::vector<int> CFaceplateHlm::KeyWordOrder() const
{
    return {IDK_OK, IDK_UP, IDK_DOWN, IDK_BK};
}

// ---- Irv ------------------------------------------------------------------------------------

namespace {

QColor IrvBack(bool bHigh)
{
    return bHigh ? QColor(102, 51, 51) : QColor(Qt::black);
}
QColor IrvLit(bool bHigh)
{
    return bHigh ? QColor(255, 0, 51) : QColor(255, 0, 0);
}
QColor IrvUnlit(bool bHigh)
{
    return bHigh ? QColor(128, 63, 63) : QColor(Qt::black);
}

} // namespace

// The unlit colour doubles as background, so an LED that is off is one even patch.
void CFaceplateIrv::StyleLed(size_t, CLedIndicator& led)
{
    DrawnLed(led, IrvUnlit(m_bHighColour), IrvLit(m_bHighColour), IrvUnlit(m_bHighColour));
}

void CFaceplateIrv::StyleDisplay(size_t, QWidget& display)
{
    if (auto* dots = dynamic_cast<CDotMatrixDisplay*>(&display)) {
        const QColor back = GetDeviceType() == TYPE_IRV2 ? QColor(128, 128, 0) : QColor(240, 250, 250);
        dots->m_crBack = back;
        dots->m_crDotOff = back;
        dots->m_crDotOn = Qt::black;
        return;
    }
    DisplayColours(display, IrvBack(m_bHighColour), IrvLit(m_bHighColour), IrvUnlit(m_bHighColour));
}

int CFaceplateIrv::KeyOfPcKey(int nQtKey) const
{
    switch (nQtKey) {
    case Qt::Key_Up:
        return IDK_UP;
    case Qt::Key_Down:
        return IDK_DOWN;
    case Qt::Key_Right:
        return IDK_OK;
    case Qt::Key_PageDown:
        return IDK_FK;
    default:
        return 0;
    }
}

// The 0 is a placeholder that keeps IDK_FK in the fifth word, where Qvx1 has it too.
std::vector<int> CFaceplateIrv::KeyWordOrder() const
{
    // The Irv front has no A/H key: its word stays 0.
    return {IDK_OK, IDK_UP, IDK_DOWN, 0, IDK_FK};
}

// ---- Mrx and 800 ----------------------------------------------------------------------------

void CFaceplateMrx::StyleLed(size_t i, CLedIndicator& led)
{
    // The colours repeat in groups of five: three green, one yellow, one red. LED 8 has place 3
    // and is yellow, LED 9 has place 4 and is red.
    const int place = static_cast<int>(i % 5);
    const QColor lit = place < 3 ? QColor(0, 255, 0) : place == 3 ? QColor(255, 255, 0) : QColor(255, 0, 0);
    DrawnLed(led, kGrey, lit, kGrey);
}

void CFaceplateQv800::StyleLed(size_t, CLedIndicator& led)
{
    const QColor silver(192, 192, 192);
    // A border of 100 is a tenth of the width, so an LED 20 pixels wide gets a ring of 2.
    DrawnLed(led, Qt::white, QColor(255, 255, 0), silver, true, 100);
    // DrawnLed does not set the frame colour. Silver matches the unlit fill, so ring and disc
    // merge when the LED is off.
    led.m_crFrame = silver;
}
