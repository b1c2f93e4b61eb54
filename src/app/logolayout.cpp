// The splash screen.
#include "app/logolayout.h"

#include "app/apputil.h"

#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "appcore/versiontext.h"
#include "appcore/waiting.h"
#include "ui/dibimage.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <utility>

namespace {

// Red is in the lowest byte, then green, then blue: 0xC64900 gives red 0, green 73 and blue 198.
QColor ToColor(uint32_t cr)
{
    return QColor(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF), static_cast<int>((cr >> 16) & 0xFF));
}

constexpr uint32_t K = LogoRgb(0, 0, 0);
constexpr uint32_t W = LogoRgb(255, 255, 255);
constexpr uint32_t G = LogoRgb(128, 128, 128);
constexpr uint32_t N = LogoRgb(0, 0, 128);
constexpr uint32_t B = LogoRgb(0, 0, 255);
constexpr uint32_t D = LogoRgb(0, 128, 0);
constexpr uint32_t C = LogoRgb(0, 73, 198);

} // namespace

// Items are drawn in the order they are added, and an item's pause follows its drawing. The
// initialiser puts both colours before the position, unlike the parameters here.
void CLogoLayout::AddText(const std::string& text, int x, int y, uint32_t crText, uint32_t crShadow, int nSize,
                          int nEscapement, uint16_t nWeight, int nPauseMs)
{
    m_items.push_back({text, crText, crShadow, x, y, nSize, nEscapement, nWeight, nPauseMs});
}

// The program's own string wins over the resource string. The resource is loaded in either case,
// because the argument of value_or is evaluated first.
void CLogoLayout::AddTextRes(unsigned nId, int x, int y, uint32_t crText, uint32_t crShadow, int nSize, int nEscapement,
                             uint16_t nWeight, int nPauseMs)
{
    AddText(FindOwnString(nId).value_or(LoadResString(nId)), x, y, crText, crShadow, nSize, nEscapement, nWeight,
            nPauseMs);
}

// Builds the timed list of texts for one edition. The options are not const because the last
// branch changes the application title.
CLogoLayout CLogoLayout::ForEdition(COptions& o, const std::string& versionText)
{
    CLogoLayout l;
    const std::string version = "Version " + versionText;
    const std::string& title = o.m_strAppTitle;
    // An empty text draws nothing, but Run still honours its pause, so this is a pure wait.
    const auto pause = [&l](uint32_t text, uint32_t shadow, int ms) {
        l.AddText("", 0, 0, text, shadow, 1, 0, 400, ms);
    };
    // The first flag set in this chain decides, so the order of the tests matters if several are
    // set.
    if (o.m_bEditionArdomat) {
        pause(D, G, 500);
        l.AddText(title, 10, 10, D, G, 26, 0, 700, 0);
        l.AddText(version, 313, 323, D, G, 14, 0, 400, 0);
        l.AddTextRes(IDS_RIGHTS_LINE, 5, 322, D, D, 10, 0, 400, 0);
        l.AddTextRes(IDS_COMPANY_LINE, 5, 333, D, D, 10, 0, 400, 0);
        pause(D, G, 3500);
    } else if (o.m_bEditionHalvex) {
        pause(N, G, 500);
        l.AddText(title, 22, 15, B, G, 24, 0, 700, 0);
        l.AddText(version, 22, 258, B, G, 18, 0, 700, 0);
        l.AddTextRes(IDS_RIGHTS_LINE, 22, 283, B, B, 10, 0, 400, 0);
        l.AddTextRes(IDS_COMPANY_LINE, 22, 295, B, B, 10, 0, 400, 0);
        pause(B, G, 3500);
    } else if (o.m_bEditionExpert) {
        pause(K, G, 500);
        l.AddText(version, 8, 275, K, K, 16, 0, 400, 0);
        pause(K, G, 3500);
    } else if (o.m_bEditionTavu) {
        pause(N, G, 500);
        l.AddText(version, 12, 84, N, G, 16, 0, 700, 0);
        pause(N, G, 3500);
    } else if (o.m_bEditionBrisa) {
        l.AddText(version, 20, 60, K, W, 16, 0, 700, 0);
        pause(N, G, 3500);
    } else if (o.m_bEditionCoriel) {
        pause(C, W, 500);
        l.AddText(version, 110, 310, C, W, 14, 0, 700, 0);
        pause(C, W, 3500);
    } else if (o.m_bEditionVkm400) {
        pause(N, G, 500);
        l.AddText("VKM - 400", 268, 283, N, G, 26, 0, 700, 0);
        l.AddText(version, 268, 318, N, G, 18, 0, 700, 0);
        l.AddTextRes(IDS_RIGHTS_LINE, 5, 332, N, N, 10, 0, 400, 0);
        l.AddTextRes(IDS_COMPANY_LINE, 5, 343, N, N, 10, 0, 400, 0);
        pause(N, G, 3500);
    } else if (o.m_bEditionTx38) {
        l.AddText(title, 185, 125, K, W, 14, 0, 700, 0);
        l.AddText(version, 185, 145, K, W, 14, 0, 400, 0);
        l.AddTextRes(IDS_RIGHTS_LINE, 185, 185, K, W, 14, 0, 400, 0);
        const char* const address[] = {"Tormek Regeltechnik GmbH", "Industriestrasse 12", "D-47110 Kaldern",
                                       "www.tormek-regeltechnik.example", "All rights reserved."};
        // Five lines, 20 pixels apart, at 205, 225, 245, 265 and 285.
        int y = 205;
        for (const char* line : address) {
            l.AddText(line, 185, y, K, W, 14, 0, 400, 0);
            y += 20;
        }
        pause(K, W, 3500);
    } else if (o.m_bEditionPardell) {
        // The title is split at its first blank: "Alpha Beta Two" gives "Alpha" and "Beta Two".
        // Without a blank the whole title is on the first line and the second is empty, which
        // draws nothing.
        const size_t blank = title.find(' ');
        l.AddText(title.substr(0, blank), 268, 263, N, G, 26, 0, 700, 0);
        l.AddText(blank == std::string::npos ? std::string() : title.substr(blank + 1), 268, 294, N, G, 26, 0, 700, 0);
        l.AddText(version, 269, 333, N, G, 16, 0, 700, 0);
        pause(K, W, 3500);
    } else {
        // This changes the options themselves, so the window title and later readers get the sign
        // too. Call this once per start, as each further call appends another sign.
        o.m_strAppTitle += " \xC2\xAE"; // the registered sign
        pause(N, G, 500);
        // With neutral branding only the two pauses remain, and the picture stands without text
        // for 4 seconds.
        if (!o.m_bNeutralBranding) {
            l.AddText(o.m_strAppTitle, 268, 283, N, G, 26, 0, 700, 0);
            l.AddText(version, 268, 318, N, G, 18, 0, 700, 0);
            l.AddTextRes(IDS_RIGHTS_LINE, 5, 332, N, N, 10, 0, 400, 0);
            l.AddTextRes(IDS_COMPANY_LINE, 5, 343, N, N, 10, 0, 400, 0);
        }
        pause(N, G, 3500);
    }
    return l;
}

// Blocks until the sequence has run; the window works on its own copy of the items and is
// destroyed on return.
void CLogoLayout::Show(unsigned nPictureId, const std::string& title) const
{
    CLogoWindow window(m_items, nPictureId, title);
    window.Run();
    WaitPumping(10, true);
}

CLogoWindow::CLogoWindow(std::vector<CLogoText> items, unsigned nPictureId, const std::string& title)
    : QWidget(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint), m_items(std::move(items))
{
    setObjectName(QStringLiteral("LogoWindow"));
    setWindowTitle(QString::fromStdString(title));
    m_canvas = LoadPicture(nPictureId);
    if (m_canvas.isNull()) {
        m_canvas = QImage(320, 200, QImage::Format_RGB32);
        m_canvas.fill(Qt::white);
    } else {
        // A painter cannot draw on a palette image, so the picture becomes 32-bit before any text
        // goes on it.
        m_canvas = m_canvas.convertToFormat(QImage::Format_RGB32);
    }
    setFixedSize(m_canvas.size());
    // Centred on the work area.
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect area = pScreen->availableGeometry();
        // On a 1920 x 1040 area at the origin the centre is (959, 519), so a 320 x 200 window goes
        // to (799, 419).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Tries the program's module first and the resource module second. When neither has the picture
// the result is null and the constructor uses a white canvas.
QImage CLogoWindow::LoadPicture(unsigned nPictureId)
{
    QImage picture = LoadPaletteBitmap(&GetProgramModule(), CResName(nPictureId));
    if (picture.isNull())
        if (const auto library = GetResourceModule())
            picture = LoadPaletteBitmap(library.get(), CResName(nPictureId));
    return picture;
}

void CLogoWindow::DrawItem(QImage& canvas, const CLogoText& item)
{
    if (item.m_strText.empty())
        return;
    QFont font;
    // Points become pixels at 96 per inch in whole numbers: 14 gives 18, 26 gives 34.
    CreateAppFont(font, "Arial", item.m_nSize * 96 / 72, false, item.m_nSize > 30);
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(item.m_nWeight, 100, 900)));
    // Whole pixels in the text's colour, as the layouts ask.
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter p(&canvas);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // The escapement is in tenths of a degree, counterclockwise: 900 gives a step of (0, -1),
    // straight up, since y grows downwards. The painter turns clockwise, hence the negated angle
    // in rotate.
    const double angle = item.m_nEscapement / 10.0 * M_PI / 180.0;
    const double dx = std::cos(angle), dy = -std::sin(angle);
    double x = item.m_nX, y = item.m_nY;
    const QString text = QString::fromStdString(item.m_strText);
    for (const QChar ch : text) {
        const auto drawAt = [&](double px, double py, uint32_t cr) {
            p.save();
            p.translate(px, py);
            p.rotate(-item.m_nEscapement / 10.0);
            p.setPen(ToColor(cr));
            p.drawText(0, metrics.ascent(), QString(ch)); // the cell's top at (px, py)
            p.restore();
        };
        // The shadow goes one pixel right and down and comes first, so that the text covers it;
        // equal colours mean no shadow.
        if (item.m_crShadow != item.m_crText)
            drawAt(x + 1, y + 1, item.m_crShadow);
        drawAt(x, y, item.m_crText);
        const int advance = metrics.horizontalAdvance(ch);
        // The position stays fractional, so slanted text does not drift through rounding.
        x += dx * advance;
        y += dy * advance;
    }
}

// Draws on a copy, so m_canvas stays as it was and the finished picture is available without
// showing the window or waiting.
QImage CLogoWindow::Render() const
{
    QImage canvas = m_canvas;
    for (const CLogoText& item : m_items)
        DrawItem(canvas, item);
    return canvas;
}

// Plays the items one after another on m_canvas itself, so each repaint shows everything drawn so
// far.
void CLogoWindow::Run()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    raise();
    // Paints at once, so the bare picture is visible before the first item and its pause.
    repaint();
    for (const CLogoText& item : m_items) {
        DrawItem(m_canvas, item);
        repaint();
        if (item.m_nPauseMs > 0)
            WaitPumping(static_cast<uint32_t>(item.m_nPauseMs), true);
        else
            QApplication::processEvents();
    }
    // Pairs with setOverrideCursor above; Qt stacks these cursors, so a missing restore would
    // leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    // Held Control keeps the splash up.
    while (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
        WaitPumping(50, true);
    hide();
}

void CLogoWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_canvas);
}

// The layout has to be built before the title is passed to Show, because ForEdition may extend
// that title.
void ShowStartSplash()
{
    std::string version;
    GetModuleVersionText(nullptr, &version, false);
    const CLogoLayout layout = CLogoLayout::ForEdition(g_options, version);
    layout.Show(CLogoLayout::kPictureId, g_options.m_strAppTitle);
}
