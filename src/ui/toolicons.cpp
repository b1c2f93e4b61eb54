// Icons drawn for the toolbar template names and tips from resource strings.
#include "ui/toolicons.h"

#include "appcore/uilibrary.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <map>
#include <string>

namespace {

using Painter = void (*)(QPainter&);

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

void DrawNew(QPainter& p)
{
    DrawPage(p);
    p.setPen(QPen(QColor(230, 170, 0), 1.5));
    p.drawLine(QPointF(2, 2), QPointF(6, 6));
    p.drawLine(QPointF(6, 2), QPointF(2, 6));
}

void DrawOpen(QPainter& p)
{
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    p.setBrush(QColor(250, 220, 130));
    QPolygonF flap{{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}};
    p.drawPolygon(flap);
}

void DrawSave(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 90), 1));
    p.setBrush(QColor(60, 80, 170));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

void DrawPrint(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
}

void DrawCut(QPainter& p)
{
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.drawLine(QPointF(5, 1), QPointF(10, 10));
    p.drawLine(QPointF(11, 1), QPointF(6, 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 12), 2.2, 2.2);
    p.drawEllipse(QPointF(11.5, 12), 2.2, 2.2);
}

void DrawCopy(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 8, 10));
    p.drawRect(QRectF(6.5, 4.5, 8, 10));
}

void DrawPaste(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 20), 1));
    p.setBrush(QColor(200, 150, 80));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 6.5, 8, 8));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(4.5, 1.5, 4, 2));
}

// A white letter on a blue disc (help, about).
void DrawLetterDisc(QPainter& p, const QString& letter)
{
    p.setPen(QPen(QColor(20, 60, 140), 1));
    p.setBrush(QColor(70, 130, 220));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, letter);
}

void DrawHelp(QPainter& p)
{
    DrawLetterDisc(p, QStringLiteral("?"));
}

void DrawAbout(QPainter& p)
{
    DrawLetterDisc(p, QStringLiteral("i"));
}

void DrawTileH(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(220, 230, 245));
    p.drawRect(QRectF(1.5, 2.5, 6, 11));
    p.drawRect(QRectF(8.5, 2.5, 6, 11));
}

void DrawTileV(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(220, 230, 245));
    p.drawRect(QRectF(1.5, 1.5, 13, 6));
    p.drawRect(QRectF(1.5, 8.5, 13, 6));
}

void DrawCascade(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(220, 230, 245));
    p.drawRect(QRectF(1.5, 1.5, 9, 7));
    p.drawRect(QRectF(5.5, 7.5, 9, 7));
}

void DrawOptions(QPainter& p)
{
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(170, 170, 180));
    p.drawEllipse(QPointF(8, 8), 6, 6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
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

} // namespace

QIcon LoadToolIcon(std::string_view name)
{
    static const std::map<std::string, Painter, std::less<>> painters = {
        {"new", DrawNew},         {"open", DrawOpen},      {"save", DrawSave},      {"print", DrawPrint},
        {"cut", DrawCut},         {"copy", DrawCopy},      {"paste", DrawPaste},    {"help", DrawHelp},
        {"about", DrawAbout},     {"tilehorz", DrawTileH}, {"tilevert", DrawTileV}, {"cascade", DrawCascade},
        {"options", DrawOptions}, {"page", DrawPage},
    };
    const auto it = painters.find(name);
    if (it == painters.end())
        return MakeToolIcon(DrawLetter(name));
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    it->second(p);
    p.end();
    return MakeToolIcon(pm);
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
