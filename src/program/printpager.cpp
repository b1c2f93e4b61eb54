/*
 * Divides a printout into pages and decides which of them is really drawn. A composer runs the
 * same drawing between BeginPass and EndPass, once with target 0 to count and again with a page
 * number to show that page. The surface's m_y and m_bSuppress carry the state between the two
 * classes. PageHeader must leave m_nHeaderBottom at the current m_y, because IsPageEmpty compares
 * them.
 */
#include "program/printpager.h"

#include "appcore/locstring.h"

#include <cmath>

int CPrintSurface::DrawCellRes(int nCol, unsigned nStringId, bool bWordBreak, bool bMeasure)
{
    CLocString text;
    text.LoadRes(nStringId);
    return DrawCell(nCol, text, bWordBreak, bMeasure);
}

int CPrintSurface::Advance(int nPercent)
{
    // MulDiv: multiplied, then divided with rounding half away from zero.
    const long long product = static_cast<long long>(m_nHeight) * nPercent;
    const long long step = product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100);
    m_y += static_cast<int>(step);
    return static_cast<int>(step);
}

void CPrintPager::BeginPass(int nTarget)
{
    m_nTargetPage = nTarget;
    m_nPage = 0;
    m_bOnPage = false;
    m_bPastPage = false;
    m_nHeaderBottom = 0;
    if (m_pRow) {
        m_pRow->m_y = 0;
        m_pRow->m_bSuppress = true;
    }
}

int CPrintPager::EndPass()
{
    if (m_nTargetPage == 0) {
        int pages = m_nPage;
        if (pages > 1 && IsPageEmpty())
            --pages;
        m_nPageCount = pages;
    }
    if (m_pRow)
        m_pRow->m_bSuppress = false;
    return m_nPageCount;
}

int CPrintPager::RoomLeft() const
{
    return m_pRow ? m_nPageHeight - kFooterGap - m_pRow->m_y : 0;
}

void CPrintPager::NewPage(int nRows)
{
    if (!m_pRow)
        return;
    // With a page height of 15000 and m_y at 14000, 550 twips are left: one row fits, two start a
    // page.
    if (nRows > 0 && m_nPage > 0 && nRows * kRowHeight <= RoomLeft())
        return;
    ++m_nPage;
    m_bOnPage = m_nPage == m_nTargetPage;
    m_bPastPage = m_nTargetPage != 0 && m_nPage > m_nTargetPage;
    m_pRow->m_bSuppress = m_nPage != m_nTargetPage;
    PageHeader(m_nPage);
}

bool CPrintPager::IsPageEmpty() const
{
    return m_pRow && m_pRow->m_y == m_nHeaderBottom && m_nPage > 1;
}

void CPrintPager::Gap()
{
    if (!IsPageEmpty() && m_pRow)
        m_pRow->Advance(100);
}

void CPrintPager::StartSection()
{
    if (!IsPageEmpty())
        NewPage(0);
}
