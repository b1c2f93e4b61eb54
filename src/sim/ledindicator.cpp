// The LED.
#include "sim/ledindicator.h"

#include "ui/dlgitem.h"

#include <QPainter>

// Shows an LED either from four images drawn in advance or from an off and an on picture. Create
// renders the drawn images from the colour members, so later colour changes need another Create.
// LoadBitmaps or SetBitmaps switches to pictures, and SetState merely selects what paintEvent
// copies.
CLedIndicator::CLedIndicator(QWidget* pParent) : QWidget(pParent)
{
    hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CLedIndicator::Create(const QRect& rect, QWidget* pParent)
{
    const int w = std::max(1, rect.width()), h = std::max(1, rect.height());
    // State 0 comes last, so states 1 to 3 sit at index state - 1.
    const QColor fills[4] = {m_crState1, m_crState2, m_crState3, m_crState0};
    for (int i = 0; i < 4; ++i) {
        QImage& img = m_aImage[i];
        img = QImage(w, h, QImage::Format_RGB32);
        img.fill(m_crBack);
        QPainter p(&img);
        QRect shape(0, 0, w, h);
        auto draw = [&](const QColor& c) {
            p.setPen(c);
            p.setBrush(c);
            // A one-pixel pen extends the outline by a pixel to the right and below; the reduction
            // keeps it inside the image.
            const QRect r = shape.adjusted(0, 0, -1, -1);
            if (m_bRound)
                p.drawEllipse(r);
            else
                p.drawRect(r);
        };
        if (m_nBorder > 0) {
            draw(m_crFrame);
            // The ring is rounded down: at 100 thousandths, 20 pixels give 2 and 9 give 0, which
            // leaves no visible frame.
            const int ring = w * m_nBorder / 1000;
            shape.adjust(ring, ring, -ring, -ring);
        }
        if (shape.width() > 0 && shape.height() > 0)
            draw(fills[i]);
    }
    if (parentWidget() != pParent)
        setParent(pParent);
    setGeometry(rect);
    SetDlgCtrlID(this, 1000);
    show();
    update();
    return true;
}

void CLedIndicator::SetState(int nState)
{
    // An unchanged state costs no repaint, which matters when the status is shown every tick.
    if (nState == m_nState)
        return;
    m_nState = nState;
    if (isVisible())
        update();
}

bool CLedIndicator::LoadBitmaps(const CResName& off, const CResName& on, const CResModule* pModule)
{
    m_bmpOff.Load(pModule, off);
    m_bmpOn.Load(pModule, on);
    m_bPictures = true;
    return !m_bmpOff.IsNull() && !m_bmpOn.IsNull();
}

bool CLedIndicator::SetBitmaps(const CPaletteBitmap& off, const CPaletteBitmap& on, int nWidth, int nHeight,
                               int nStretchMode)
{
    // Without a given size both pictures take that of the off picture, so they cover the same
    // area.
    const int w = nWidth > 0 ? nWidth : off.GetWidth();
    const int h = nHeight > 0 ? nHeight : off.GetHeight();
    m_bmpOff.Stretch(off, w, h, nStretchMode);
    m_bmpOn.Stretch(on, w, h, nStretchMode);
    m_bPictures = true;
    return !m_bmpOff.IsNull() && !m_bmpOn.IsNull();
}

void CLedIndicator::paintEvent(QPaintEvent*)
{
    ++m_nPaintCount;
    QPainter p(this);
    if (m_bPictures) {
        // Pictures know just off and on, so states 1, 2 and 3 look alike.
        const CPaletteBitmap& bmp = m_nState != 0 ? m_bmpOn : m_bmpOff;
        if (!bmp.IsNull())
            p.drawImage(0, 0, bmp.GetImage());
        return;
    }
    // A state outside 1 to 3 falls back to the image of state 0.
    const int i = m_nState >= 1 && m_nState <= 3 ? m_nState - 1 : 3;
    if (!m_aImage[i].isNull())
        p.drawImage(0, 0, m_aImage[i]);
}
