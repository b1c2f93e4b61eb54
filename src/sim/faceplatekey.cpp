// The front key.
#include "sim/faceplatekey.h"

#include "platform/resmodule.h"
#include "ui/dlgitem.h"

#include <QMouseEvent>
#include <QPainter>

// Holds a pressed flag, set by the mouse or by SetPressed, and paints the key from it. A left
// press captures the key; while it is captured, moving off the rectangle lifts it and moving back
// presses it again, until the release clears both flags. The key stays hidden until Create gives
// it a parent, a place and an id.
CFaceplateKey::CFaceplateKey(QWidget* pParent) : QWidget(pParent)
{
    hide();
}

bool CFaceplateKey::Create(const QString& text, const QRect& rect, QWidget* pParent, int nId)
{
    // Qt hides a widget when its parent is set, so this is done just for a real change, and before
    // show.
    if (parentWidget() != pParent)
        setParent(pParent);
    setWindowTitle(text);
    setGeometry(rect);
    SetDlgCtrlID(this, nId);
    show();
    return true;
}

bool CFaceplateKey::LoadBitmaps(const CResName& up, const CResName& down, const CResModule* pModule)
{
    m_bmpUp.Load(pModule, up);
    m_bmpDown.Load(pModule, down);
    // Set even when a picture failed to load: paintEvent then leaves that state unpainted instead
    // of drawing the text frame.
    m_bHasBitmaps = true;
    return !m_bmpUp.IsNull() && !m_bmpDown.IsNull();
}

bool CFaceplateKey::SetBitmaps(const CPaletteBitmap& up, const CPaletteBitmap& down, int nWidth, int nHeight,
                               int nStretchMode)
{
    // Both pictures take the down picture's size by default, so the key does not change size when
    // pressed.
    const int w = nWidth > 0 ? nWidth : down.GetWidth();
    const int h = nHeight > 0 ? nHeight : down.GetHeight();
    m_bmpUp.Stretch(up, w, h, nStretchMode);
    m_bmpDown.Stretch(down, w, h, nStretchMode);
    m_bHasBitmaps = true;
    update();
    return !m_bmpUp.IsNull() && !m_bmpDown.IsNull();
}

void CFaceplateKey::SetPressed(bool bPressed)
{
    if (bPressed == m_bPressed)
        return;
    m_bPressed = bPressed;
    if (isVisible())
        repaint();
}

void CFaceplateKey::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    // Qt sends a double click in place of the second press of a fast pair, so both events must
    // press the key.
    mouseDoubleClickEvent(pEvent);
    if (parentWidget())
        parentWidget()->setFocus(Qt::MouseFocusReason);
}

void CFaceplateKey::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    m_bCaptured = true;
    m_bPressed = true;
    update();
}

void CFaceplateKey::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    m_bCaptured = false;
    m_bPressed = false;
    update();
}

void CFaceplateKey::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Qt keeps sending moves to the pressed widget while the button is held, even from outside its
    // rectangle, which makes this test possible.
    if (m_bCaptured && (pEvent->buttons() & Qt::LeftButton))
        SetPressed(rect().contains(pEvent->position().toPoint()));
}

void CFaceplateKey::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_bHasBitmaps) {
        const CPaletteBitmap& bmp = m_bPressed ? m_bmpDown : m_bmpUp;
        if (!bmp.IsNull())
            p.drawImage(0, 0, bmp.GetImage());
        return;
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the given width: at a width of 20 this frame covers
    // columns 0 to 19 and the inner one 1 to 18.
    p.drawRect(0, 0, width() - 1, height() - 1);
    p.setPen(Qt::white);
    p.setBrush(m_bPressed ? Qt::black : Qt::white);
    p.drawRect(1, 1, width() - 3, height() - 3);
    p.setPen(m_bPressed ? Qt::white : Qt::black);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, windowTitle());
}
