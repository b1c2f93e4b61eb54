// Reading and moving dialog controls.
#include "ui/dlglayout.h"

#include "ui/dlgitem.h"

#include <QWidget>

// Reads and changes the geometry of a window's controls by id, in the client coordinates of the
// bound window. Attach comes first and keeps the pointer even when it returns false; without a
// window the getters give 0 and the moves do nothing. Each move reads the current rectangle, works
// out the new edges of one axis and sets the geometry through the control's own parent.
bool CDlgLayout::Attach(QWidget* pWnd)
{
    m_pWnd = pWnd;
    return pWnd && !pWnd->rect().isEmpty();
}

QWidget* CDlgLayout::Item(unsigned nId) const
{
    if (!m_pWnd)
        return nullptr;
    return nId == 0 ? m_pWnd : GetDlgItem(m_pWnd, static_cast<int>(nId));
}

bool CDlgLayout::GetItemRect(unsigned nId, QRect& rect) const
{
    QWidget* pItem = Item(nId);
    if (!pItem)
        return false;
    if (pItem == m_pWnd) {
        rect = m_pWnd->rect();
        return true;
    }
    // A control may sit inside a nested container, so its own position is not enough; mapTo adds
    // up the offsets to the bound window.
    const QPoint topLeft = pItem->mapTo(m_pWnd, QPoint(0, 0));
    rect = QRect(topLeft, pItem->size());
    return true;
}

int CDlgLayout::GetWidth(unsigned nId) const
{
    QRect r;
    return GetItemRect(nId, r) ? r.width() : 0;
}

int CDlgLayout::GetLeft(unsigned nId) const
{
    QRect r;
    return GetItemRect(nId, r) ? r.left() : 0;
}

int CDlgLayout::GetTop(unsigned nId) const
{
    QRect r;
    return GetItemRect(nId, r) ? r.top() : 0;
}

int CDlgLayout::GetRight(unsigned nId) const
{
    QRect r;
    // Inclusive edge: left 10 and width 50 give 59. MoveX takes an exclusive right edge, 60 for
    // the same place.
    return GetItemRect(nId, r) ? r.left() + r.width() - 1 : 0;
}

int CDlgLayout::GetBottom(unsigned nId) const
{
    QRect r;
    return GetItemRect(nId, r) ? r.top() + r.height() - 1 : 0;
}

namespace {
// New edges of one axis; right/bottom are exclusive here (left + width).
void NewEdges(int curLow, int curSize, int nLow, int nHigh, int& low, int& high)
{
    // With a size of 50, KEEP_SIZE as low edge and 200 as high edge give 150 to 200.
    const bool keepSize = nLow == LAYOUT_KEEP_SIZE || nHigh == LAYOUT_KEEP_SIZE;
    low = nLow == LAYOUT_KEEP ? curLow : nLow == LAYOUT_KEEP_SIZE ? nHigh - curSize : nLow;
    high = nHigh == LAYOUT_KEEP ? curLow + curSize : nHigh == LAYOUT_KEEP_SIZE ? low + curSize : nHigh;
    // A control moved at constant size starts at 1 or later: size 50 ending at 40 would start at
    // -10 and becomes 1 to 51.
    if (keepSize && low <= 0) {
        low = 1;
        high = 1 + curSize;
    }
}

void Place(QWidget* pItem, QWidget* pWnd, const QRect& r)
{
    // Client coordinates of the bound window to the control's parent.
    QWidget* pParent = pItem->parentWidget();
    QPoint topLeft = r.topLeft();
    if (pParent && pParent != pWnd)
        topLeft = pParent->mapFrom(pWnd, topLeft);
    pItem->setGeometry(QRect(topLeft, r.size()));
    pItem->update();
}
} // namespace

void CDlgLayout::MoveX(unsigned nId, int nLeft, int nRight)
{
    QWidget* pItem = Item(nId);
    QRect r;
    if (!pItem || pItem == m_pWnd || !GetItemRect(nId, r))
        return;
    int left, right;
    NewEdges(r.left(), r.width(), nLeft, nRight, left, right);
    // Crossed edges, such as left 100 and right 80, give width 0 instead of a negative one.
    Place(pItem, m_pWnd, QRect(left, r.top(), std::max(right - left, 0), r.height()));
}

void CDlgLayout::MoveY(unsigned nId, int nTop, int nBottom)
{
    QWidget* pItem = Item(nId);
    QRect r;
    if (!pItem || pItem == m_pWnd || !GetItemRect(nId, r))
        return;
    int top, bottom;
    NewEdges(r.top(), r.height(), nTop, nBottom, top, bottom);
    Place(pItem, m_pWnd, QRect(r.left(), top, r.width(), std::max(bottom - top, 0)));
}

void CDlgLayout::Move(unsigned nId, int nLeft, int nTop, int nRight, int nBottom)
{
    // MoveY reads the rectangle again, so it keeps the horizontal edges that MoveX has just set.
    MoveX(nId, nLeft, nRight);
    MoveY(nId, nTop, nBottom);
}
