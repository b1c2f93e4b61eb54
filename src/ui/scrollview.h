// CScrollView: a view whose content (drawing and child windows) is larger than its
// window and scrolls with two scroll bars, shown only while the content does not fit.
// Scrolling moves the child windows with the drawing, as a scrolled window does.
// GUI thread only.
#pragma once

#include "ui/view.h"

#include <QPoint>
#include <QSize>

class QPainter;
class QScrollBar;

class CScrollView : public CView
{
public:
    explicit CScrollView(QWidget* pParent = nullptr);

    // The content's size in device units (pixels); the scroll bars follow.
    void SetScrollSizes(const QSize& total);
    QSize GetTotalSize() const { return m_total; }
    // The content point at the window's top-left corner.
    QPoint GetScrollPosition() const { return m_pos; }
    void ScrollToPosition(const QPoint& pos);
    // The client area less the shown scroll bars.
    QRect GetClientRect() const;

protected:
    // Draws the content; the painter's origin is the content's top-left corner. The base
    // draws nothing.
    virtual void OnDraw(QPainter* pDC);
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void UpdateBars();
    QScrollBar* m_pHorz;
    QScrollBar* m_pVert;
    QSize m_total{100, 100};
    QPoint m_pos;
    bool m_bUpdating = false;
};
