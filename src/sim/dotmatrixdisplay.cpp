// The dot-matrix display.
#include "sim/dotmatrixdisplay.h"

#include "ui/dlgitem.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

// Turns a packed 1-bit picture into a scaled off-screen image and copies that image to the widget
// on paint. Create sizes the dot buffer, margins and image; after that SetBits, SetColours and
// resizeEvent each change their part, set m_bDirty and call Redraw, which draws once and asks for
// a paint. Columns, rows and the stretch flag must be set before Create, which derives its sizes
// from them.
CDotMatrixDisplay::CDotMatrixDisplay(QWidget* pParent) : QWidget(pParent)
{
    hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CDotMatrixDisplay::Create(const QRect& rect, int nMarginX, int nMarginY, QWidget* pParent)
{
    // A row must fill whole bytes, because Redraw gives QImage a stride of m_nColumns / 8.
    if (m_nColumns <= 0 || m_nRows <= 0 || m_nColumns % 8 != 0)
        return false;
    m_nBytes = m_nColumns * m_nRows / 8;
    m_dots.resize(static_cast<size_t>(m_nBytes), 0);
    m_nMarginX = nMarginX;
    m_nMarginY = nMarginY;
    if (!m_bStretch) {
        // The largest whole dot size that fits inside the margins, centred.
        const int size =
            std::max(1, std::min((rect.width() - 2 * nMarginX) / m_nColumns, (rect.height() - 2 * nMarginY) / m_nRows));
        // In a 300 x 150 rectangle with margins of 4, 128 x 64 dots get size min(292 / 128, 142 /
        // 64) = 2 and margins of 22 and 11.
        m_nMarginX = std::max(0, (rect.width() - size * m_nColumns) / 2);
        m_nMarginY = std::max(0, (rect.height() - size * m_nRows) / 2);
    }
    if (parentWidget() != pParent)
        setParent(pParent);
    setGeometry(rect);
    SetDlgCtrlID(this, 1000);
    m_image = QImage(std::max(1, rect.width()), std::max(1, rect.height()), QImage::Format_RGB32);
    m_bDirty = true;
    show();
    Redraw();
    return true;
}

void CDotMatrixDisplay::SetBits(const uint8_t* pBits)
{
    // The caller's buffer must hold as many bytes as m_dots; its length is not known here.
    if (pBits && !m_dots.empty())
        std::memcpy(m_dots.data(), pBits, m_dots.size());
    m_bDirty = true;
    Redraw();
}

void CDotMatrixDisplay::SetColours(const QColor& back, const QColor& dotOff, const QColor& dotOn)
{
    if (back == m_crBack && dotOff == m_crDotOff && dotOn == m_crDotOn)
        return;
    m_crBack = back;
    m_crDotOff = dotOff;
    m_crDotOn = dotOn;
    m_bDirty = true;
    Redraw();
}

void CDotMatrixDisplay::Redraw()
{
    // Before Create there is no image; m_bDirty then stays set, so the drawing is not lost.
    if (!m_bDirty || m_image.isNull())
        return;
    m_bDirty = false;
    m_image.fill(m_crBack);
    QRect area = QRect(QPoint(0, 0), m_image.size()).adjusted(m_nMarginX, m_nMarginY, -m_nMarginX, -m_nMarginY);
    if (!m_bStretch) {
        // The centred margin is rounded down: 256 pixels of dots in a width of 301 get margins of
        // 22 and an area of 257, cut here to 256 so that the dots keep a whole size.
        if (area.width() % 2)
            area.setWidth(area.width() - 1);
        if (area.height() % 2)
            area.setHeight(area.height() - 1);
    }
    if (area.isEmpty() || m_dots.empty()) {
        update();
        return;
    }
    // This QImage wraps m_dots without copying it, and the stride is given because QImage would
    // otherwise expect rows padded to 32 bits.
    QImage dots(m_dots.data(), m_nColumns, m_nRows, m_nColumns / 8, QImage::Format_Mono);
    dots.setColorTable({m_crDotOff.rgb(), m_crDotOn.rgb()});
    QPainter p(&m_image);
    p.fillRect(area, m_crDotOff);
    p.drawImage(area, dots);
    p.end();
    update();
}

void CDotMatrixDisplay::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    if (m_image.size() != size() && !size().isEmpty())
        m_image = QImage(size(), QImage::Format_RGB32);
    m_bDirty = true;
    Redraw();
}

void CDotMatrixDisplay::paintEvent(QPaintEvent*)
{
    ++m_nPaintCount;
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void CDotMatrixDisplay::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton && parentWidget()) {
        // The parent expects the position in its own coordinates.
        QMouseEvent forwarded(QEvent::MouseButtonPress, mapToParent(pEvent->position()), pEvent->globalPosition(),
                              pEvent->button(), pEvent->buttons(), pEvent->modifiers());
        QCoreApplication::sendEvent(parentWidget(), &forwarded);
    }
}
