// Toolbar pictures from the language library, drawn window icons, and tips from
// resource strings.
#include "ui/toolicons.h"

#include "appcore/uilibrary.h"
#include "platform/dib.h"
#include "platform/resmodule.h"
#include "ui/dibimage.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <memory>
#include <string>

namespace {

void DrawPage(QPainter& p)
{
    QPainterPath path;
    path.moveTo(4, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(13, 4.5);
    path.lineTo(13, 14.5);
    path.lineTo(4, 14.5);
    path.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawPath(path);
    p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
}

QPixmap DrawLetter(std::string_view name)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 60), 1));
    p.setBrush(QColor(120, 190, 140));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(10);
    p.setFont(f);
    const QString letter = name.empty() ? QStringLiteral("?") : QString(QChar(name.front())).toUpper();
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, letter);
    return pm;
}

// The look of a button that cannot be used: grey, lighter and of lower contrast, and
// half transparent, so that it stands back from the coloured icons beside it on any
// toolbar background.
QPixmap DisabledPixmap(const QPixmap& normal)
{
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = 128 + qGray(line[x]) / 2; // 128..255: light, half the contrast
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    return QPixmap::fromImage(image);
}

// Both modes of a toolbar icon.
QIcon MakeToolIcon(const QPixmap& normal)
{
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(DisabledPixmap(normal), QIcon::Disabled);
    return icon;
}

// The toolbar's bitmap as a picture with opacity: a 32-bit DIB keeps its fourth byte as
// the opacity; any other depth is opaque. A null image when the module has none.
QImage LoadToolbarStrip(const CResModule* pModule, unsigned nToolbar)
{
    const HDIB hDib = LoadDibResource(pModule, CResName(nToolbar));
    if (!hDib)
        return QImage();
    QImage strip;
    const auto layout = DibGetLayout(hDib);
    if (layout && layout->nBitCount == 32) {
        strip = QImage(layout->nWidth, layout->nHeight, QImage::Format_ARGB32);
        uint8_t* pDib = DibLock(hDib);
        for (int y = 0; y < layout->nHeight && !strip.isNull(); ++y) {
            const uint8_t* row = DibPixelPtr(pDib, 0, y);
            if (!row) {
                strip = QImage();
                break;
            }
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < layout->nWidth; ++x) {
                const uint8_t* p = row + 4 * static_cast<size_t>(x);
                line[x] = qRgba(p[2], p[1], p[0], p[3]);
            }
        }
        DibUnlock(hDib);
    } else if (layout) {
        strip = DibToBitmap(hDib, nullptr).convertToFormat(QImage::Format_ARGB32);
    }
    DibFree(hDib);
    return strip;
}

} // namespace

QImage LoadToolbarPicture(unsigned nToolbar, int nImage)
{
    constexpr int kSize = 16;
    // The strips of the current library, read again only when the library changed.
    static std::weak_ptr<CUiLibrary> loadedFrom;
    static std::map<unsigned, QImage> strips;
    const std::shared_ptr<CUiLibrary> library = GetResourceModule();
    if (library != loadedFrom.lock() || !library) {
        strips.clear();
        loadedFrom = library;
    }
    if (!library || nImage < 0)
        return QImage();
    auto it = strips.find(nToolbar);
    if (it == strips.end())
        it = strips.emplace(nToolbar, LoadToolbarStrip(library.get(), nToolbar)).first;
    const QImage& strip = it->second;
    if (strip.height() < kSize || strip.width() < (nImage + 1) * kSize)
        return QImage();
    return strip.copy(nImage * kSize, 0, kSize, kSize);
}

QIcon LoadToolbarIcon(unsigned nToolbar, int nImage, std::string_view name)
{
    const QImage picture = LoadToolbarPicture(nToolbar, nImage);
    if (picture.isNull())
        return LoadToolIcon(name);
    return MakeToolIcon(QPixmap::fromImage(picture));
}

QIcon LoadToolIcon(std::string_view name)
{
    if (name != "page")
        return MakeToolIcon(DrawLetter(name));
    // Every child window shows this one picture. Qt keeps the pixmaps it scales for an
    // icon in its pixmap cache under the icon's own key, after the window has gone: an
    // icon drawn per window would leave one more there with every window opened.
    static QIcon* pPage = nullptr;
    if (!pPage) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawPage(p);
        p.end();
        pPage = new QIcon(MakeToolIcon(pm));
        // Released with the application, while its pixmaps may still be freed.
        qAddPostRoutine([] {
            delete pPage;
            pPage = nullptr;
        });
    }
    return *pPage;
}

QString LoadToolTipText(unsigned nId)
{
    const auto text = FindResString(nId);
    if (!text)
        return {};
    // The text is cut first, as a tip buffer of 80 characters would.
    QString s = QString::fromStdString(*text).left(79);
    const int nl = s.indexOf(QLatin1Char('\n'));
    if (nl >= 0)
        s = s.mid(nl + 1);
    return s;
}

QString LoadPromptText(unsigned nId)
{
    const auto text = FindResString(nId);
    if (!text)
        return {};
    QString s = QString::fromStdString(*text);
    return s.left(s.indexOf(QLatin1Char('\n')));
}
