// Build-time generator of the front-panel libraries "RS<stem>H.vkr" (24-bit pictures)
// and "RS<stem>L.vkr" (the same pictures in 16 colours with a colour table): archives
// of named BMP files in the section "Pictures". Each library holds the pictures its
// faceplate loads (the device front "FRONT", for type 20 also "FRONT_N", the key, LED
// and unit pictures), drawn from the faceplate layouts so that every key, LED and
// display sits on its place in the front. After writing, each library is read back and
// checked: every picture in both depths, the same sizes in both, every element inside
// the front. Drawn with QPainter on the offscreen platform.
//
//   panelgen <program folder> <stem>=<type>[,<type>...] ...
//
// The faceplate kind follows from the first type, so any kind can be drawn under any
// stem (a test asks for "N280=20" or "HLM=37").
#include "devmodel/faceplatelayout.h"
#include "devmodel/panellibrary.h"
#include "devmodel/vyarchive.h"
#include "platform/dib.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// The 16 colours of the low-colour libraries (the standard VGA colours).
const QRgb k16[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                      0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

void U16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

// The nearest of the 16 colours; a colour without hue keeps to the greys (black, the two
// greys, white), so that grey fronts do not turn blue.
int Nearest16(QRgb c)
{
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)}), lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    const bool bGrey = hi - lo < 24;
    int best = 0, bestDist = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        if (bGrey && i != 0 && i != 7 && i != 8 && i != 15)
            continue;
        const int dr = qRed(c) - qRed(k16[i]), dg = qGreen(c) - qGreen(k16[i]), db = qBlue(c) - qBlue(k16[i]);
        const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestDist)
            bestDist = d, best = i;
    }
    return best;
}

// A BMP file of the picture: 24 bits per pixel, or 4 bits with the 16-colour table.
std::vector<uint8_t> Bmp(const QImage& picture, bool high)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const uint32_t bits = high ? 24 : 4;
    const uint32_t row = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
    const uint32_t colours = high ? 0 : 16;
    const uint32_t offset = 14 + 40 + 4 * colours;
    std::vector<uint8_t> out;
    out.reserve(offset + row * static_cast<uint32_t>(h));
    out.push_back('B');
    out.push_back('M');
    U32(out, offset + row * static_cast<uint32_t>(h));
    U32(out, 0);
    U32(out, offset);
    U32(out, 40);
    U32(out, static_cast<uint32_t>(w));
    U32(out, static_cast<uint32_t>(h));
    U16(out, 1);
    U16(out, bits);
    U32(out, 0);
    U32(out, row * static_cast<uint32_t>(h));
    U32(out, 2835);
    U32(out, 2835);
    U32(out, colours);
    U32(out, colours);
    for (uint32_t i = 0; i < colours; ++i) {
        out.push_back(static_cast<uint8_t>(qBlue(k16[i])));
        out.push_back(static_cast<uint8_t>(qGreen(k16[i])));
        out.push_back(static_cast<uint8_t>(qRed(k16[i])));
        out.push_back(0);
    }
    std::map<QRgb, int> cache;
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        std::vector<uint8_t> bytes(row, 0);
        for (int x = 0; x < w; ++x) {
            if (high) {
                bytes[3 * x] = static_cast<uint8_t>(qBlue(line[x]));
                bytes[3 * x + 1] = static_cast<uint8_t>(qGreen(line[x]));
                bytes[3 * x + 2] = static_cast<uint8_t>(qRed(line[x]));
            } else {
                auto it = cache.find(line[x]);
                if (it == cache.end())
                    it = cache.emplace(line[x], Nearest16(line[x])).first;
                bytes[x / 2] |= static_cast<uint8_t>(x % 2 ? it->second : it->second << 4);
            }
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

struct SStyle
{
    QColor body, bezel, edge, window, recess, print;
};

SStyle StyleOf(EFaceplateKind kind)
{
    switch (kind) {
    case EFaceplateKind::Sinta:
        return {QColor(0, 124, 195),   QColor(0, 92, 150), QColor(10, 30, 60),
                QColor(128, 128, 128), QColor(0, 60, 100), QColor(255, 255, 255)};
    case EFaceplateKind::Hlm:
        return {QColor(214, 218, 222), QColor(188, 192, 198), QColor(90, 94, 100),
                QColor(20, 20, 16),    QColor(150, 154, 160), QColor(40, 44, 48)};
    case EFaceplateKind::Mrx:
    case EFaceplateKind::SintaSystem:
        return {QColor(200, 204, 196), QColor(170, 174, 166), QColor(70, 74, 70),
                QColor(40, 40, 40),    QColor(120, 124, 118), QColor(30, 30, 30)};
    case EFaceplateKind::Qv800:
        return {QColor(232, 232, 228), QColor(204, 204, 200), QColor(90, 90, 90),
                QColor(40, 40, 40),    QColor(170, 170, 170), QColor(20, 20, 20)};
    case EFaceplateKind::Qv108:
        return {QColor(60, 66, 72), QColor(40, 46, 52), QColor(10, 10, 10),
                QColor(20, 30, 20), QColor(30, 34, 38), QColor(220, 220, 220)};
    default:
        return {QColor(58, 58, 60), QColor(44, 44, 46), QColor(10, 10, 12),
                QColor(50, 25, 25), QColor(28, 28, 30), QColor(200, 200, 200)};
    }
}

// Text in the rectangle, its size cut down until it fits the width.
void Text(QPainter& p, const QRect& r, const QString& text, const QColor& colour, double size,
          int flags = Qt::AlignCenter)
{
    QFont f("DejaVu Sans");
    f.setBold(true);
    int pixels = std::max(6, static_cast<int>(size));
    for (;; --pixels) {
        f.setPixelSize(pixels);
        if (pixels <= 6 || QFontMetrics(f).horizontalAdvance(text) <= r.width())
            break;
    }
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

QRect Q(const SPanelRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The device front: body and bezel, display windows, key recesses, LED holes, unit
// marks, the maker's marks and a type plate.
QImage DrawFront(const SFaceplateLayout& layout, int type, int w, int h, bool neutral, bool high)
{
    const SStyle s = StyleOf(layout.kind);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(s.edge);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = std::max(1.0, w / 160.0);
    QLinearGradient g(0, 0, 0, h);
    // 16 colours take flat surfaces: a shade would fall apart into bands.
    g.setColorAt(0, high ? s.body.lighter(118) : s.body);
    g.setColorAt(1, high ? s.body.darker(112) : s.body);
    p.setPen(QPen(s.edge, unit));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(unit / 2, unit / 2, w - unit, h - unit), 4 * unit, 4 * unit);
    p.setPen(Qt::NoPen);
    p.setBrush(s.bezel);
    p.drawRoundedRect(QRectF(4 * unit, 4 * unit, w - 8 * unit, h - 8 * unit), 3 * unit, 3 * unit);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(6 * unit, 6 * unit, w - 12 * unit, h - 12 * unit), 3 * unit, 3 * unit);

    // The display area: one window around all displays, then each display's glass.
    if (!layout.displays.empty()) {
        QRect all;
        for (const SDisplayPlace& d : layout.displays)
            all = all.united(Q(d.rect));
        const int m = static_cast<int>(3 * unit);
        p.setBrush(s.edge);
        p.drawRoundedRect(all.adjusted(-m, -m, m, m), 2 * unit, 2 * unit);
        for (const SDisplayPlace& d : layout.displays)
            p.fillRect(Q(d.rect).adjusted(-1, -1, 1, 1), s.window.darker(130));
    }
    // Key recesses and LED holes.
    for (const SKeyPlace& k : layout.keys) {
        p.setBrush(s.recess);
        const int m = std::max(1, static_cast<int>(unit));
        p.drawRoundedRect(Q(k.rect).adjusted(-m, -m, m, m), 2 * unit, 2 * unit);
    }
    for (const SLedPlace& l : layout.leds) {
        p.setBrush(s.edge);
        p.drawRect(Q(l.rect).adjusted(-1, -1, 1, 1));
        if (l.pszOff && std::strncmp(l.pszOff, "GRD_", 4) == 0)
            continue;
    }
    // Unit marks beside the unit LEDs; labels over the keys.
    for (const SLedPlace& l : layout.leds)
        if (l.pszOff && std::strncmp(l.pszOff, "GRD_", 4) == 0) {
            const QRect r = Q(l.rect);
            Text(p, QRect(r.left() - r.height() * 2 - 2, r.top(), r.height() * 2, r.height()),
                 l.pszOff[4] == 'C' ? "\u00B0C" : "\u00B0F", s.print, r.height() * 0.9,
                 Qt::AlignRight | Qt::AlignVCenter);
        }
    for (size_t i = 0; i < layout.keys.size(); ++i) {
        // Not on the bezel: a label needs the front's flat part.
        const SPanelRect label = KeyLabelRect(layout, i, w, h, static_cast<int>(4 * unit) + 1);
        if (label.Width() > 0)
            Text(p, Q(label), layout.keys[i].pszText, s.print, layout.keys[i].rect.Height() / 4.0);
    }
    // The maker's marks where neutral branding paints over them: a round emblem and
    // the maker's name.
    // The N280 has its marks in its own place; its neutral front ("FRONT_N") leaves them out.
    SBrandMarks marks = NeutralBrandMarks(type);
    if (type == 20)
        marks.rects = {{8, h - 34, 30, h - 12}, {36, h - 30, 150, h - 16}};
    if (!neutral && marks.rects.size() == 2) {
        QRect a = Q(marks.rects[0]);
        const QRect b = Q(marks.rects[1]);
        // Where the emblem's place (that neutral branding paints over) lies on the LEDs,
        // as on the Qv800 fronts, the emblem stands left of the maker's name instead: the
        // LED row stays clear.
        const bool bOnLeds = std::any_of(layout.leds.begin(), layout.leds.end(), [&a](const SLedPlace& l) {
            return Q(l.rect).adjusted(-2, -2, 2, 2).intersects(a);
        });
        if (bOnLeds)
            a.moveTo(b.left() - a.width() - 4, b.center().y() - a.height() / 2);
        p.setBrush(QColor(230, 40, 40));
        p.drawEllipse(a.adjusted(1, 1, -1, -1));
        Text(p, a, "V", Qt::white, a.height() * 0.7);
        Text(p, b, "VASKORA", s.print, b.height() * 0.8);
    }
    // A type plate at the bottom.
    const QString plate = QString("%1").arg(type);
    Text(p, QRect(0, h - static_cast<int>(10 * unit), w - static_cast<int>(8 * unit), static_cast<int>(6 * unit)),
         plate, s.print.darker(150), 5 * unit, Qt::AlignRight | Qt::AlignVCenter);
    p.end();
    return img;
}

void DrawSymbol(QPainter& p, const QRectF& r, int id, const QColor& c, bool hlm)
{
    const double cx = r.center().x(), cy = r.center().y(), a = std::min(r.width(), r.height()) * 0.22;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    if (id == IDK_UP || id == IDK_DOWN) {
        const double d = id == IDK_UP ? -1 : 1;
        QPolygonF tri;
        tri << QPointF(cx - a, cy - d * a * 0.6) << QPointF(cx + a, cy - d * a * 0.6) << QPointF(cx, cy + d * a * 0.8);
        p.drawPolygon(tri);
        return;
    }
    const char* text = id == IDK_OK ? (hlm ? "OK" : "P") : id == IDK_AH ? "A/H" : id == IDK_FK ? "F" : "BK";
    QFont f("DejaVu Sans");
    f.setPixelSize(std::max(6, static_cast<int>(a * (id == IDK_AH ? 1.4 : 2.0))));
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// A key picture: raised (released) or pushed in (pressed).
QImage DrawKey(const SKeyPlace& k, EFaceplateKind kind, bool down, bool high)
{
    const int w = k.rect.Width(), h = k.rect.Height();
    QImage img(w, h, QImage::Format_RGB32);
    const SStyle s = StyleOf(kind);
    img.fill(s.recess);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double e = std::max(1.0, std::min(w, h) / 14.0);
    QLinearGradient g(0, 0, 0, h);
    const QColor face = kind == EFaceplateKind::Hlm ? QColor(96, 100, 108) : QColor(150, 152, 156);
    g.setColorAt(0, down ? face.darker(130) : high ? face.lighter(125) : face);
    g.setColorAt(1, down ? (high ? face.darker(110) : face.darker(130)) : high ? face.darker(120) : face);
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(g);
    const QRectF body = QRectF(0.5, 0.5, w - 1, h - 1).adjusted(down ? e : 0, down ? e : 0, 0, 0);
    p.drawRoundedRect(body, e * 2, e * 2);
    DrawSymbol(p, body, k.nId, down ? QColor(230, 230, 230) : QColor(30, 30, 30), kind == EFaceplateKind::Hlm);
    p.end();
    return img;
}

// An LED picture (green lamp) or a unit mark ("GRD_C_1": lit degrees Celsius).
QImage DrawLed(const SLedPlace& l, bool on, const char* name)
{
    const int w = l.rect.Width(), h = l.rect.Height();
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(28, 28, 30));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (std::strncmp(name, "GRD_", 4) == 0) {
        Text(p, img.rect(), name[4] == 'C' ? "\u00B0C" : "\u00B0F", on ? QColor(255, 0, 51) : QColor(90, 40, 40),
             h * 0.95);
    } else {
        QRadialGradient g(w / 2.0, h / 2.0, std::max(w, h) / 2.0);
        g.setColorAt(0, on ? QColor(180, 255, 160) : QColor(40, 80, 40));
        g.setColorAt(1, on ? QColor(0, 200, 0) : QColor(10, 40, 10));
        p.setPen(QPen(QColor(10, 10, 10), std::max(1, h / 12)));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), h / 3.0, h / 3.0);
    }
    p.end();
    return img;
}

// The front size of a kind, enlarged so that every element of every type fits.
QSize FrontSize(EFaceplateKind kind, const std::vector<int>& types)
{
    QSize size;
    switch (kind) {
    case EFaceplateKind::Sinta:
        size = {82, 300};
        break;
    case EFaceplateKind::Qvx1:
        size = {160, 320};
        break;
    case EFaceplateKind::Hlm:
        size = std::all_of(types.begin(), types.end(), [](int t) { return t == 37; }) ? QSize(1000, 1000)
                                                                                      : QSize(2000, 2000);
        break;
    case EFaceplateKind::Irv:
        size = {420, 420};
        break;
    case EFaceplateKind::Mrx:
        size = {150, 110};
        break;
    case EFaceplateKind::Qv800:
        size = {220, 230};
        break;
    case EFaceplateKind::Qv108:
        size = {360, 240};
        break;
    default:
        size = {120, 300};
        break;
    }
    for (int type : types) {
        const SFaceplateLayout l = FaceplateLayout(type);
        auto grow = [&size](const SPanelRect& r) { size = size.expandedTo(QSize(r.right + 2, r.bottom + 2)); };
        for (const SKeyPlace& k : l.keys)
            grow(k.rect);
        for (const SLedPlace& led : l.leds)
            grow(led.rect);
        for (const SDisplayPlace& d : l.displays)
            grow(d.rect);
        for (const SPanelRect& r : NeutralBrandMarks(type).rects)
            grow(r);
    }
    return size;
}

bool Put(CVyArchive& a, const std::string& name, const std::vector<uint8_t>& bmp)
{
    for (size_t at = 0, part = 0; at < bmp.size(); at += CPanelLibrary::kChunk, ++part) {
        const std::string key = part == 0 ? name : name + "." + std::to_string(part);
        if (!a.PutBinary(key, bmp.data() + at, std::min(CPanelLibrary::kChunk, bmp.size() - at)))
            return false;
    }
    return true;
}

bool WriteLibrary(const std::string& folder, const std::string& stem, const std::vector<int>& types, bool high)
{
    const EFaceplateKind kind = FaceplateKindOf(types.front());
    const QSize size = FrontSize(kind, types);
    // The front of the first type, with the display windows of every type of the stem.
    SFaceplateLayout layout = FaceplateLayout(types.front());
    for (size_t i = 1; i < types.size(); ++i) {
        const SFaceplateLayout more = FaceplateLayout(types[i]);
        layout.displays.insert(layout.displays.end(), more.displays.begin(), more.displays.end());
    }
    CVyArchive a;
    a.m_strFileType = "Vaskora PanelLibrary";
    a.m_nFileVersion = 2;
    a.m_strToolVersion = "panelgen 2";
    a.OpenSection("Info");
    a.PutString("Stem", stem);
    a.PutString("Colours", high ? "24 bit" : "16");
    a.OpenSection("Pictures");

    std::map<std::string, QImage> pictures;
    pictures["FRONT"] = DrawFront(layout, types.front(), size.width(), size.height(), false, high);
    for (int type : types) {
        if (type == 20)
            pictures["FRONT_N"] = DrawFront(FaceplateLayout(type), type, size.width(), size.height(), true, high);
        const SFaceplateLayout l = FaceplateLayout(type);
        for (const SKeyPlace& k : l.keys)
            if (!pictures.count(k.pszUp)) {
                pictures[k.pszUp] = DrawKey(k, kind, false, high);
                pictures[k.pszDown] = DrawKey(k, kind, true, high);
            }
        for (const SLedPlace& led : l.leds)
            if (led.pszOff && !pictures.count(led.pszOff)) {
                pictures[led.pszOff] = DrawLed(led, false, led.pszOff);
                pictures[led.pszOn] = DrawLed(led, true, led.pszOn);
            }
    }
    for (const auto& [name, img] : pictures)
        if (!Put(a, name, Bmp(img, high)))
            return false;
    const std::string path = folder + "/RS" + stem + (high ? "H.vkr" : "L.vkr");
    return a.Write(path.c_str());
}

// The size of a library's picture; (0, 0) when missing.
QSize PictureSize(const CPanelLibrary& lib, const char* name, int* pBits = nullptr)
{
    const std::span<const uint8_t> dib = lib.FindBitmap(name);
    const std::optional<SDibLayout> layout = DibGetLayout(dib.data(), dib.size());
    if (!layout)
        return {};
    if (pBits)
        *pBits = layout->nBitCount;
    return {layout->nWidth, layout->nHeight};
}

// The build's check of one stem's two libraries.
bool CheckLibraries(const std::string& folder, const std::string& stem, const std::vector<int>& types)
{
    CPanelLibrary h, l;
    const std::string base = folder + "/RS" + stem;
    if (!h.Open(base + "H.vkr") || !l.Open(base + "L.vkr")) {
        std::cerr << "panelgen: " << stem << ": a library cannot be read back\n";
        return false;
    }
    bool ok = true;
    for (int type : types) {
        for (bool neutral : {false, true})
            for (const char* name : FaceplatePictures(type, neutral)) {
                int bitsH = 0, bitsL = 0;
                const QSize sh = PictureSize(h, name, &bitsH), sl = PictureSize(l, name, &bitsL);
                if (sh.isEmpty() || sl.isEmpty() || sh != sl || bitsH != 24 || bitsL != 4) {
                    std::cerr << "panelgen: " << stem << " type " << type << ": picture " << name
                              << " missing or not the same in both depths\n";
                    ok = false;
                }
            }
        const QSize front = PictureSize(h, "FRONT");
        const SFaceplateLayout layout = FaceplateLayout(type);
        std::vector<SPanelRect> rects;
        for (const SKeyPlace& k : layout.keys) {
            const QSize key = PictureSize(h, k.pszDown);
            rects.push_back({k.rect.left, k.rect.top, k.rect.left + key.width(), k.rect.top + key.height()});
        }
        for (const SLedPlace& led : layout.leds)
            rects.push_back(led.rect);
        for (const SDisplayPlace& d : layout.displays)
            rects.push_back(d.rect);
        for (const SPanelRect& r : NeutralBrandMarks(type).rects)
            rects.push_back(r);
        for (const SPanelRect& r : rects)
            if (!r.Inside(front.width(), front.height())) {
                std::cerr << "panelgen: " << stem << " type " << type << ": (" << r.left << ", " << r.top << ")-("
                          << r.right << ", " << r.bottom << ") lies outside the front of " << front.width() << " x "
                          << front.height() << "\n";
                ok = false;
            }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "panelgen <program folder> <stem>=<type>[,<type>...] ...\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        std::vector<int> types;
        if (eq != std::string::npos)
            for (size_t at = eq + 1; at < arg.size();) {
                const size_t comma = std::min(arg.find(',', at), arg.size());
                types.push_back(std::atoi(arg.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        const std::string stem = arg.substr(0, eq);
        if (types.empty() || stem.empty() || FaceplateKindOf(types.front()) == EFaceplateKind::None) {
            std::cerr << "panelgen: " << arg << ": no faceplate for that type\n";
            return 2;
        }
        for (bool high : {true, false})
            if (!WriteLibrary(argv[1], stem, types, high)) {
                std::cerr << "panelgen: cannot write the panel library of " << stem << "\n";
                return 1;
            }
        if (!CheckLibraries(argv[1], stem, types))
            return 1;
    }
    return 0;
}
