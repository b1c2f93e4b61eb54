// The LCD line.
#include "sim/lcddisplay.h"

#include "sim/lcdfont.h"
#include "ui/dlgitem.h"

#include <QPainter>

#include <cstring>

// Draws a line of text from a font picture that is scaled once. Create checks the size, places the
// cells and renders the glyph grid in the text and cell colours; paintEvent then copies one glyph
// into each cell. Those two colours must therefore be set before Create, while SetText needs no
// new rendering. The widget stays hidden until Create succeeds.
CLcdDisplay::CLcdDisplay(QWidget* pParent) : QWidget(pParent)
{
    hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CLcdDisplay::Create(const QRect& rect, QWidget* pParent)
{
    const int W = rect.width(), H = rect.height(), n = m_nChars;
    // Cells of 5 pixels with gaps of 1 need 6n - 1 pixels, 95 for 16 cells. A refusal here leaves
    // the previous layout untouched.
    if (n < 1 || n > kMaxChars || H < 7 || W < 6 * n - 1)
        return false;
    // The gap: the first whose ratio to the cell width exceeds 1/15.
    int g = 1;
    double w = W / static_cast<double>(n);
    for (g = 1; g <= 100; ++g) {
        // For W = 400 and n = 16, g = 1 gives 1 / 24.06, which is too small; g = 2 gives 2 /
        // 23.125 and ends the search. Cells become 23 wide, or 20 when unstretched.
        w = (W - (n - 1) * g) / static_cast<double>(n);
        if (g / w > 1.0 / 15.0)
            break;
    }
    g = std::min(g, 100);
    if (m_bStretchCells) {
        m_nCellWidth = static_cast<int>(w);
        m_nCellHeight = H;
        m_nCellTop = 0;
    } else {
        m_nCellWidth = static_cast<int>(w) / 5 * 5;
        m_nCellHeight = H / 7 * 7;
        m_nCellTop = (m_nAlign & 4) ? 0 : (m_nAlign & 8) ? H - m_nCellHeight : (H - m_nCellHeight) / 2;
    }
    m_nCellWidth = std::max(1, m_nCellWidth);
    m_nCellHeight = std::max(1, m_nCellHeight);
    for (int i = 0; i < kMaxChars; ++i)
        m_aCellX[i] = 0;
    if (m_bSpread) {
        // Spreading replaces g by a fractional pitch that fills the width: in the example 25.13,
        // so the last cell starts at 377 and ends at 400.
        const double pitch = n > 1 ? m_nCellWidth + (W - n * m_nCellWidth) / static_cast<double>(n - 1) : 0.0;
        for (int i = 0; i < n; ++i)
            m_aCellX[i] = static_cast<int>(pitch * i + 0.5);
    } else {
        const int x0 = m_nAlign ? 0 : (W - g * (n - 1) - n * m_nCellWidth) / 2;
        for (int i = 0; i < n; ++i)
            m_aCellX[i] = x0 + i * (m_nCellWidth + g);
    }
    // The font scaled to the cells: set pixels in the text colour over the cell colour.
    QImage mono(kLcdFont.data(), kLcdFontWidth, kLcdFontHeight, kLcdFontStride, QImage::Format_Mono);
    mono.setColorTable({m_crCell.rgb(), m_crText.rgb()});
    m_font = QImage(16 * m_nCellWidth, 16 * m_nCellHeight, QImage::Format_RGB32);
    m_font.fill(m_crCell);
    {
        QPainter p(&m_font);
        p.drawImage(m_font.rect(), mono);
    }
    // setParent hides the widget, so show() must come later.
    if (parentWidget() != pParent)
        setParent(pParent);
    setGeometry(rect);
    SetDlgCtrlID(this, 1000);
    show();
    update();
    return true;
}

void CLcdDisplay::SetText(const char* pszText)
{
    const size_t len = pszText ? strnlen(pszText, kMaxChars) : 0;
    std::memcpy(m_szText, pszText ? pszText : "", len);
    m_szText[len] = 0;
    if (isVisible())
        update();
}

void CLcdDisplay::paintEvent(QPaintEvent*)
{
    ++m_nPaintCount;
    QPainter p(this);
    p.fillRect(rect(), m_crBack);
    if (m_font.isNull())
        return;
    bool bEnded = false;
    for (int i = 0; i < m_nChars && i < kMaxChars; ++i) {
        // Cells after the terminator are drawn as spaces, so they keep the cell colour. The
        // unsigned cast keeps bytes from 0x80 up from giving negative grid positions.
        unsigned char c = bEnded ? 0x20 : static_cast<unsigned char>(m_szText[i]);
        if (c == 0) {
            bEnded = true;
            c = 0x20;
        }
        p.drawImage(QPoint(m_aCellX[i], m_nCellTop), m_font,
                    QRect((c / 16) * m_nCellWidth, (c % 16) * m_nCellHeight, m_nCellWidth, m_nCellHeight));
    }
}
