// The scroll view.
#include "ui/scrollview.h"

#include <QPainter>
#include <QScrollBar>

// Shows a window onto larger content, with m_pos as the content point at the top-left corner. A
// new content size or a resize goes through UpdateBars, which decides on the bars and their ranges
// and then has ScrollToPosition clamp the position again. Moving a bar calls ScrollToPosition too,
// which shifts the child widgets, asks for a repaint and sets both bars; paintEvent then offsets
// the painter by the same position.
CScrollView::CScrollView(QWidget* pParent)
    : CView(pParent), m_pHorz(new QScrollBar(Qt::Horizontal, this)), m_pVert(new QScrollBar(Qt::Vertical, this))
{
    m_pHorz->hide();
    m_pVert->hide();
    QObject::connect(m_pHorz, &QScrollBar::valueChanged, this,
                     [this](int x) { ScrollToPosition(QPoint(x, m_pos.y())); });
    QObject::connect(m_pVert, &QScrollBar::valueChanged, this,
                     [this](int y) { ScrollToPosition(QPoint(m_pos.x(), y)); });
}

void CScrollView::SetScrollSizes(const QSize& total)
{
    // A negative width or height counts as 0.
    m_total = total.expandedTo(QSize(0, 0));
    UpdateBars();
}

QRect CScrollView::GetClientRect() const
{
    QRect r = rect();
    if (m_pVert->isVisible())
        r.setRight(r.right() - m_pVert->width());
    if (m_pHorz->isVisible())
        r.setBottom(r.bottom() - m_pHorz->height());
    return r;
}

void CScrollView::ScrollToPosition(const QPoint& pos)
{
    const QRect client = GetClientRect();
    // Content 500 wide in a client 300 wide allows x from 0 to 200, so a request for 250 gives
    // 200. Content that fits stays at 0.
    QPoint p(std::clamp(pos.x(), 0, std::max(0, m_total.width() - client.width())),
             std::clamp(pos.y(), 0, std::max(0, m_total.height() - client.height())));
    if (p == m_pos)
        return;
    const QPoint delta = m_pos - p;
    // Stored before the bars are set: their valueChanged signals call this method again, and the
    // nested call ends at the comparison above because the position already matches.
    m_pos = p;
    // Children move with the content; the scroll bars stay where they are.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != m_pHorz && w != m_pVert)
            w->move(w->pos() + delta);
    update();
    m_bUpdating = true;
    m_pHorz->setValue(m_pos.x());
    m_pVert->setValue(m_pos.y());
    m_bUpdating = false;
}

void CScrollView::UpdateBars()
{
    const int bar = style() ? m_pVert->sizeHint().width() : 16;
    bool bHorz = m_total.width() > width(), bVert = m_total.height() > height();
    // One bar takes room from the other direction. With bars 16 wide, content of 300 by 195 in a
    // window of 290 by 200 needs the horizontal bar, which leaves 184 of height, so the vertical
    // one is needed too.
    if (bHorz && !bVert)
        bVert = m_total.height() > height() - bar;
    if (bVert && !bHorz)
        bHorz = m_total.width() > width() - bar;
    const int cw = width() - (bVert ? bar : 0), ch = height() - (bHorz ? bar : 0);
    m_pHorz->setVisible(bHorz);
    m_pVert->setVisible(bVert);
    m_pHorz->setGeometry(0, height() - bar, cw, bar);
    m_pVert->setGeometry(width() - bar, 0, bar, ch);
    m_pHorz->setRange(0, std::max(0, m_total.width() - cw));
    m_pVert->setRange(0, std::max(0, m_total.height() - ch));
    m_pHorz->setPageStep(std::max(1, cw));
    m_pVert->setPageStep(std::max(1, ch));
    m_pHorz->raise();
    m_pVert->raise();
    // After the window grows or the content shrinks, the old position can lie past the new end;
    // this pulls it back.
    ScrollToPosition(m_pos);
}

void CScrollView::OnDraw(QPainter*) {}

void CScrollView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.translate(-m_pos);
    OnDraw(&p);
}

void CScrollView::resizeEvent(QResizeEvent* pEvent)
{
    CView::resizeEvent(pEvent);
    UpdateBars();
}
