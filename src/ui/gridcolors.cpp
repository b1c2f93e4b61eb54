// Grid colour values to Qt colours, with the system colours taken from the palette.
#include "ui/gridcolors.h"

#include <QApplication>
#include <QPalette>

namespace {

QColor SystemColor(unsigned index)
{
    const QPalette pal = QApplication::palette();
    switch (index) {
    case 0:
        return pal.color(QPalette::Window); // scroll bar
    case 1:
        return pal.color(QPalette::Dark); // desktop
    case 2:
    case 27:
        return pal.color(QPalette::Highlight); // active caption
    case 3:
    case 28:
        return pal.color(QPalette::Mid); // inactive caption
    case 4:
        return pal.color(QPalette::Window); // menu
    case 5:
        return pal.color(QPalette::Base); // window
    case 6:
        return pal.color(QPalette::Shadow); // window frame
    case 7:
        return pal.color(QPalette::WindowText); // menu text
    case 8:
        return pal.color(QPalette::Text); // window text
    case 9:
        return pal.color(QPalette::HighlightedText); // caption text
    case 10:
    case 11:
        return pal.color(QPalette::Mid); // borders
    case 12:
        return pal.color(QPalette::Dark); // MDI background
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button); // button face
    case 16:
        return pal.color(QPalette::Dark); // button shadow
    case 17:
        return pal.color(QPalette::Disabled, QPalette::Text); // grey text
    case 18:
        return pal.color(QPalette::ButtonText);
    case 19:
        return pal.color(QPalette::Disabled, QPalette::WindowText); // inactive caption text
    case 20:
        return pal.color(QPalette::Light); // button highlight
    case 21:
        return pal.color(QPalette::Shadow); // 3D dark shadow
    case 22:
        return pal.color(QPalette::Midlight); // 3D light
    case 23:
        return pal.color(QPalette::ToolTipText);
    case 24:
        return pal.color(QPalette::ToolTipBase);
    case 26:
        return pal.color(QPalette::Link); // hot light
    case 29:
        return pal.color(QPalette::Highlight); // menu highlight
    case 30:
        return pal.color(QPalette::Window); // menu bar
    default:
        return pal.color(QPalette::Base);
    }
}

} // namespace

QColor GridColorToQColor(COLORREF color)
{
    if (color & kSysColorFlag)
        return SystemColor(color & 0xFF);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

COLORREF QColorToGridColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}
