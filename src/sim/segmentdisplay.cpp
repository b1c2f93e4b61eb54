// The segment display: fonts, geometry, polygons, text and painting.
#include "sim/segmentdisplay.h"

#include "devmodel/faceplatelayout.h"
#include "ui/dlgitem.h"

#include <QPainter>

#include <cmath>

namespace {

// Codes 0x20 to 0x7F.
constexpr uint8_t k7[96] = {
    0x00, 0x46, 0x14, 0x7F, 0x00, 0x5C, 0x00, 0x04, 0xB9, 0x0F, 0x00, 0x46, 0x20, 0x40, 0x00, 0x64, // 0x20
    0x3F, 0x06, 0x6D, 0x4F, 0x56, 0x5B, 0x7B, 0x0E, 0x7F, 0x5F, 0x00, 0x00, 0x00, 0x41, 0x00, 0x6C, // 0x30
    0xFD, 0xFE, 0xF3, 0xB9, 0x67, 0xF9, 0xF8, 0xBB, 0xF6, 0xB0, 0x07, 0xF5, 0xB1, 0x6A, 0xBE, 0xBF, // 0x40
    0xFC, 0x5E, 0xB8, 0xDB, 0xF1, 0xB7, 0xD5, 0x00, 0x00, 0xD7, 0x6D, 0xB9, 0xD2, 0x0F, 0x9C, 0x01, // 0x50
    0x90, 0x6F, 0xF3, 0x61, 0x67, 0xFD, 0xF8, 0xDF, 0xF2, 0x02, 0x07, 0xF5, 0xB0, 0x6A, 0x62, 0x63, // 0x60
    0xFC, 0xDE, 0x60, 0xDB, 0xF1, 0x23, 0xD5, 0x00, 0x00, 0xD7, 0x6D, 0x46, 0xB0, 0xF0, 0x08, 0x00, // 0x70
};

// Indexed by code minus 0x20, like k7; bit j belongs to m_aSegment[j], so the order of the
// polygons in BuildPolygons and the bits here must change together.
constexpr uint16_t k14[96] = {
    0x0000, 0x0006, 0x0810, 0x3FFF, 0x2A9B, 0x3752, 0x154B, 0x0400,
    0x0500, 0x1040, 0x3FC0, 0x2A80, 0x0040, 0x2200, 0x20A1, 0x0440, // 0x20
    0x003F, 0x0006, 0x222D, 0x020F, 0x2216, 0x2119, 0x223B, 0x000E,
    0xE23F, 0x221F, 0x0880, 0x0840, 0x0500, 0x2201, 0x1040, 0x028C, // 0x30
    0x0A3D, 0x223E, 0x0A8F, 0x0039, 0x088F, 0x2039, 0x2238, 0x023B,
    0x2236, 0x0880, 0x0027, 0x2530, 0x0031, 0x1436, 0x1136, 0x003F, // 0x40
    0x223C, 0x013F, 0x233C, 0x221B, 0x0888, 0x0037, 0x0470, 0x0176,
    0x1540, 0x1480, 0x0449, 0x0039, 0x1100, 0x000F, 0x044C, 0x0001, // 0x50
    0x1000, 0x222F, 0x2233, 0x2221, 0x2227, 0x223D, 0x2038, 0x221F,
    0x2232, 0x0080, 0x0003, 0x2530, 0x0030, 0x22A2, 0x2222, 0x2223, // 0x60
    0x223C, 0x221E, 0x2020, 0x221B, 0x2031, 0x0023, 0x0060, 0x00A3,
    0x1540, 0x1480, 0x0449, 0x2500, 0x0880, 0x1240, 0x2224, 0x0000, // 0x70
};

// Rounds halves upwards for negative values too: -2.5 gives -2, where std::round would give -3.
int Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

} // namespace

uint16_t SegmentBits7(unsigned char c)
{
    if (c >= 0x20 && c <= 0x7F)
        return k7[c - 0x20];
    // Outside the table only 0x17 has a picture; other codes show a blank digit.
    return c == 0x17 ? 0x46 : 0;
}

uint16_t SegmentBits14(unsigned char c)
{
    if (c >= 0x20 && c <= 0x7F)
        return k14[c - 0x20];
    // The control codes 0x17 to 0x1F select extra pictures that exist only in this font, apart
    // from 0x17; the rest stay blank.
    switch (c) {
    case 0x17:
        return 0x2006;
    case 0x18:
        return 0x2A89;
    case 0x19:
        return 0x3680;
    case 0x1A:
        return 0x2AB9;
    case 0x1B:
        return 0x221C;
    case 0x1C:
        return 0x1430;
    case 0x1D:
        return 0x2A81;
    case 0x1E:
        return 0x09C0;
    case 0x1F:
        return 0x1C80;
    default:
        return 0;
    }
}

CSegmentDisplay::CSegmentDisplay(QWidget* pParent) : QWidget(pParent)
{
    hide();
    // Qt does not erase the background with this attribute, so paintEvent has to fill the whole
    // rectangle itself, even before Create has succeeded.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // m_aChars has no initialiser in the class, unlike m_aPoints, so it is blanked here.
    for (int& c : m_aChars)
        c = ' ';
}

int CSegmentDisplay::SetGeometry(int nDigitWidth, int nThickness, int nPitch, int nPointWidth, int nPointHeight,
                                 int nPointGap)
{
    // Integer division truncates: a pitch of 8 at a digit width of 24 is stored as 333. A width of
    // zero or less keeps the previous values and avoids dividing by zero.
    if (nDigitWidth > 0) {
        m_nThickness = nThickness * 1000 / nDigitWidth;
        m_nPitch = nPitch * 1000 / nDigitWidth;
        m_nPointWidth = nPointWidth * 1000 / nDigitWidth;
        m_nPointHeight = nPointHeight * 1000 / nDigitWidth;
        m_nPointGap = nPointGap * 1000 / nDigitWidth;
    }
    // The width depends on m_nDigits and m_nPointMask, so both must be set before this call for
    // the result to fit the display.
    return SegmentDisplayWidth(m_nDigits, m_nPointMask, nDigitWidth, nPitch, nPointWidth, nPointGap);
}

bool CSegmentDisplay::Create(const QRect& rect, QWidget* pParent)
{
    // Checked before anything is changed, so a refused call leaves an earlier layout usable. The
    // digit limit also protects the arrays of kMaxDigits entries.
    if ((m_nKind != 7 && m_nKind != 14) || m_nDigits < 1 || m_nDigits > kMaxDigits || m_nPitch <= 0 ||
        m_nPointGap <= 0 || m_nColonGap <= 0 || m_nThickness <= 0 || m_nThickness > 400)
        return false;
    const int W = rect.width(), H = rect.height(), n = m_nDigits;
    const bool bPoint0 = (m_nPointMask & 1) != 0;
    const double pitch = m_nPitch / 1000.0, pw = m_nPointWidth / 1000.0, ph = m_nPointHeight / 1000.0,
                 gap = m_nPointGap / 1000.0;
    // The total width counted in digit widths. Four digits at a pitch of 333 need 4 + 3 * 0.333 =
    // 4.999 units, so a window 200 wide gives u = 40. Only a point on digit 0 adds to this, as the
    // other points lie in the gaps.
    double units = n + (n - 1) * pitch;
    if (bPoint0)
        units += gap + pw;
    const int u = Round(W / units);
    m_nDigitWidth = u;
    m_nDigitHeight = H;
    // The gap is worked out again from the pixels left after rounding u: with W = 200, n = 4 and u
    // = 40 it is 40 / 3 = 13.33. It stays 0 for a single digit without a point, where n - 1 would
    // divide by zero.
    double s = 0;
    if (bPoint0)
        s = (W + (pitch - pw - gap) * u - n * u) / static_cast<double>(n);
    else if (n > 1)
        s = (W - n * u) / static_cast<double>(n - 1);
    // Index 0 is the rightmost digit. In the same example digit 0 starts at Round(53.33 * 3) = 160
    // and ends at the window's right edge, while digit 3 starts at 0.
    for (int k = 0; k < kMaxDigits; ++k)
        m_aDigitX[k] = k < n ? Round((s + u) * (n - 1 - k)) : 0;
    m_nPointW = Round(u * pw);
    m_nPointH = Round(u * ph);
    m_nPointX = u + Round(u * gap);
    m_nThick = Round(u * (m_nThickness / 1000.0));
    // The colon gap is halved as an integer first: 133 becomes 66, which at u = 40 gives 3 pixels
    // on either side of the middle.
    const int c = Round(u * ((m_nColonGap / 2) / 1000.0));
    m_nColonLowTop = c + H / 2;
    m_nColonHighTop = H / 2 - m_nPointH - c;
    BuildPolygons();
    // Cached pictures use the old polygons and colours. The cache key holds no colour, so a colour
    // changed later shows in pictures already cached only after another Create.
    m_glyphs.clear();
    // A point place sticks out to the right of its digit, so the picture must be wide enough for
    // both.
    m_nGlyphWidth = std::max(u, m_nPointX + m_nPointW);
    // Reparenting in Qt hides the widget and resets its window flags, so it is done only when the
    // parent really changes.
    if (parentWidget() != pParent)
        setParent(pParent);
    setGeometry(rect);
    SetDlgCtrlID(this, 1000);
    m_bCreated = true;
    show();
    update();
    return true;
}

// Segments 0 to 5 run bottom, lower right, upper right, top, upper left, lower left, with y
// growing downwards. Kind 7 adds the middle bar as 6; kind 14 splits that bar into 9 (right) and
// 13 (left) and adds the verticals 7 and 11 and the diagonals 6, 8, 10 and 12.
void CSegmentDisplay::BuildPolygons()
{
    const int u = m_nDigitWidth, H = m_nDigitHeight, T = m_nThick;
    // The pen paints the outline too, so a bar T pixels thick runs from offset 0 to T - 1.
    const int f = T > 0 ? T - 1 : 0;
    const int e = (H - 1) / 2;
    // The middle bar needs an odd thickness to lie evenly around row e: T = 8 gives Tp = 7 and
    // rows e - 3 to e + 3.
    const int Tp = T % 2 == 0 && T > 0 ? T - 1 : T;
    const int m = e + Tp / 2, o = e - Tp / 2;
    auto poly = [](std::initializer_list<QPoint> pts) { return QPolygon(QList<QPoint>(pts)); };
    // Leaves segments 7 to 13 empty when a display changes from kind 14 to kind 7.
    for (QPolygon& p : m_aSegment)
        p.clear();
    m_aSegment[0] = poly({{u - 2, H - 1}, {1, H - 1}, {f + 1, H - 1 - f}, {u - 2 - f, H - 1 - f}});
    m_aSegment[1] = poly({{u - 1, H - 2}, {u - 1, e + 1}, {u - 1 - f, m + 1}, {u - 1 - f, H - 2 - f}});
    m_aSegment[2] = poly({{u - 1, 1}, {u - 1, e - 1}, {u - 1 - f, o - 1}, {u - 1 - f, f + 1}});
    m_aSegment[3] = poly({{1, 0}, {u - 2, 0}, {u - 2 - f, f}, {f + 1, f}});
    m_aSegment[4] = poly({{0, 1}, {0, e - 1}, {f, o - 1}, {f, f + 1}});
    m_aSegment[5] = poly({{0, H - 2}, {0, e + 1}, {f, m + 1}, {f, H - 2 - f}});
    if (m_nKind == 7) {
        if (Tp > 0) {
            // At Tp = 1 both m and o equal e, so the lower edge is moved down a row to keep the
            // bar from collapsing into a single line.
            const int mp = Tp == 1 ? m + 1 : m;
            m_aSegment[6] = poly({{2, e}, {f + 2, mp}, {u - 3 - f, mp}, {u - 3, e}, {u - 3 - f, o}, {f + 2, o}});
        } else {
            m_aSegment[6] = poly({{1, e}, {f + 1, m}, {u - 2 - f, m}, {u - 2, e}, {u - 2 - f, o}, {f + 1, o}});
        }
        return;
    }
    const int Cx = (u - 1) / 2;
    const int L = Cx - Tp / 2, Rt = Cx + Tp / 2;
    const int z = Tp > 0 ? 1 : 0;
    // The diagonals' slant; a digit too narrow or too thick for one (L - f not above 0)
    // gets straight diagonals.
    double slant = 0.0;
    if (L - f > 0)
        slant = static_cast<double>(o - f) / static_cast<double>(L - f);
    if (!std::isfinite(slant))
        slant = 0.0;
    // Splits the thickness into a horizontal part p and a vertical part v along the slant, so that
    // p and v together span about T. With T = 10 and a slant of 2, p = sqrt(100 / 5) cut to 4 and
    // v = 8.
    const int p = static_cast<int>(std::sqrt(static_cast<double>(T) * T / (slant * slant + 1.0)));
    const int v = static_cast<int>(p * slant);
    m_aSegment[6] = poly({{f + 2, H - 3 - f},
                          {f + 2, H - 3 - f - v},
                          {L - p - 2, m + 2},
                          {L - 2, m + 2},
                          {L - 2, m + 2 + v},
                          {f + p + 2, H - 3 - f}});
    m_aSegment[7] = poly({{Cx, e + 1}, {Rt, m + 1}, {Rt, H - 3 - f}, {L, H - 3 - f}, {L, m + 1}});
    m_aSegment[8] = poly({{u - 3 - f, H - 3 - f},
                          {u - 3 - f, H - 3 - f - v},
                          {Rt + p + 2, m + 2},
                          {Rt + 2, m + 2},
                          {Rt + 2, m + 2 + v},
                          {u - 3 - f - p, H - 3 - f}});
    m_aSegment[9] =
        poly({{u - 2 - z, e}, {u - 2 - z - f, m}, {Rt + 1, m}, {Cx + 1, e}, {Rt + 1, o}, {u - 2 - z - f, o}});
    m_aSegment[10] = poly({{Rt + 2, o - 2},
                           {Rt + 2, o - 2 - v},
                           {u - 3 - f - p, f + 2},
                           {u - 3 - f, f + 2},
                           {u - 3 - f, f + 2 + v},
                           {Rt + p + 2, o - 2}});
    m_aSegment[11] = poly({{Cx, e - 1}, {Rt, o - 1}, {Rt, f + 2}, {L, f + 2}, {L, o - 1}});
    m_aSegment[12] = poly({{L - 2, o - 2},
                           {L - 2, o - 2 - v},
                           {f + p + 2, f + 2},
                           {f + 2, f + 2},
                           {f + 2, f + 2 + v},
                           {L - p - 2, o - 2}});
    m_aSegment[13] = poly({{1 + z, e}, {f + 1 + z, m}, {L - 1, m}, {Cx - 1, e}, {L - 1, o}, {f + 1 + z, o}});
}

void CSegmentDisplay::SetText(const QString& text)
{
    // The masks are read only while a text is being split, so a mask changed later has no effect
    // on the stored points until a different text arrives.
    if (text == m_strText)
        return;
    m_strText = text;
    for (int k = 0; k < kMaxDigits; ++k) {
        m_aChars[k] = ' ';
        m_aPoints[k] = 0;
    }
    int k = 0;
    bool bPrevSeparator = false;
    // Reads from the right, and a separator belongs to the digit on its left. In "12.5" the 5
    // fills digit 0, the point lights at digit 1 without using a place, then 2 and 1 fill digits 1
    // and 2.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        // At a colon place only ':' is a separator, elsewhere only '.'; the other one is stored as
        // a character. Testing k first also keeps the shift below 32.
        const bool bColonPlace = k < kMaxDigits && ((m_nColonMask >> k) & 1) != 0;
        const bool bSeparator = bColonPlace ? c == QLatin1Char(':') : c == QLatin1Char('.');
        if (bSeparator) {
            // Two separators in a row mean an empty digit between them: "1..2" puts 2 in digit 0,
            // leaves digit 1 blank and puts 1 in digit 2.
            if (bPrevSeparator)
                ++k;
            if (k < kMaxDigits)
                m_aPoints[k] = 1;
            bPrevSeparator = true;
        } else {
            if (k < kMaxDigits)
                m_aChars[k] = c.unicode() & 0xFF;
            ++k;
            bPrevSeparator = false;
        }
    }
    if (isVisible())
        update();
}

const QImage& CSegmentDisplay::Glyph(uint16_t bits, int nPlace, bool bPoint)
{
    // nPlace: 0 no point place, 1 a point, 2 a colon.
    const uint32_t key = bits | static_cast<uint32_t>(nPlace) << 16 | (bPoint ? 1u << 18 : 0u);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return it->second;
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage img(std::max(1, m_nGlyphWidth), std::max(1, m_nDigitHeight), QImage::Format_RGB32);
    img.fill(m_crBack);
    QPainter p(&img);
    // Unlit segments are drawn as well, in m_crOff, so they can show faintly against the
    // background.
    for (int j = 0; j < m_nKind; ++j) {
        const QColor& c = (bits >> j) & 1 ? m_crOn : m_crOff;
        p.setPen(c);
        p.setBrush(c);
        p.drawPolygon(m_aSegment[j]);
    }
    if (nPlace != 0) {
        const QColor& c = bPoint ? m_crOn : m_crOff;
        if (nPlace == 2) {
            p.fillRect(m_nPointX, m_nColonHighTop, m_nPointW, m_nPointH, c);
            p.fillRect(m_nPointX, m_nColonLowTop, m_nPointW, m_nPointH, c);
        } else {
            p.fillRect(m_nPointX, m_nDigitHeight - m_nPointH, m_nPointW, m_nPointH, c);
        }
    }
    // The painter must let go of the image before the image is moved into the map.
    p.end();
    // Map nodes do not move on later insertions, so the returned reference holds until Create
    // clears the cache.
    return m_glyphs.emplace(key, std::move(img)).first->second;
}

void CSegmentDisplay::paintEvent(QPaintEvent*)
{
    ++m_nPaintCount;
    QPainter p(this);
    p.fillRect(rect(), m_crBack);
    if (!m_bCreated)
        return;
    // Table entries can carry bits beyond the segments of their kind: 0xFE for 'A' in k7 becomes
    // 0x7E. Without the mask such bits would make separate cache entries for equal pictures.
    const uint16_t mask = m_nKind == 14 ? 0x3FFF : 0x7F;
    // Right to left, so that a point place overlapping the next digit's gap is drawn
    // under that digit.
    for (int k = m_nDigits - 1; k >= 0; --k) {
        const unsigned char code = static_cast<unsigned char>(m_aChars[k] & 0xFF);
        const uint16_t bits = (m_nKind == 14 ? SegmentBits14(code) : SegmentBits7(code)) & mask;
        const int place = ((m_nPointMask >> k) & 1) ? (((m_nColonMask >> k) & 1) ? 2 : 1) : 0;
        p.drawImage(m_aDigitX[k], 0, Glyph(bits, place, m_aPoints[k] != 0));
    }
}
