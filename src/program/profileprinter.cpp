// CProfilePrinter: page set-up, header and footer, and the lines of the profile printout.
#include "program/profileprinter.h"

#include "appcore/locstring.h"
#include "appcore/timetext.h"
#include "appcore/uilibrary.h"
#include "program/profile.h"
#include "program/profileitems.h"
#include "ui/printdc.h"
#include "ui/printdib.h"
#include "ui/printinfo.h"

#include <QImage>

#include <algorithm>
#include <ctime>

namespace {
constexpr int kOriginX = 2500; // hundredths of a millimetre from the paper's left edge
constexpr int kOriginY = 2000; // ... and from its top edge
constexpr unsigned kTitleLine = 128;
constexpr unsigned kPageOf = 62809;
// What rows leave free at the page's foot: the footer's row and 150 twips above it.
constexpr int kFooterGap = 450;
} // namespace

void CProfilePrinter::SetupPage(CPrintDC* pDC)
{
    SetupPageMapping(pDC, MM_TWIPS);
    SetPageOrigin(pDC, kOriginX, kOriginY);
    const QSize extent = GetPrintableExtent(pDC, kOriginX, kOriginY);
    m_nPageWidth = extent.width();
    m_nPageHeight = extent.height();
    m_row.SetFont("Arial", 8, false, false);
    m_row.SetMargins(60, 20, 60, 0);
    m_row.SetColors(0, 0xFFFFFF, 0, 0);
}

int CProfilePrinter::OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo)
{
    SetupPage(pDC);
    FormatTimeText(&m_strDate, std::time(nullptr));
    Compose(pDC, 0);
    if (pInfo)
        pInfo->SetMaxPage(static_cast<unsigned>(m_nPageCount));
    return m_nPageCount;
}

void CProfilePrinter::OnPrint(CPrintDC* pDC, CPrintInfo* pInfo)
{
    SetupPage(pDC);
    Compose(pDC, pInfo ? static_cast<int>(pInfo->m_nCurPage) : 1);
}

void CProfilePrinter::NewPage(CPrintDC* pDC, int nRows)
{
    if (nRows != 0 && m_nPageHeight >= m_row.m_y + nRows * 300 + kFooterGap)
        return;
    ++m_nPage;
    m_row.m_bSuppress = m_nPage != m_nPrintPage;
    HeaderAndFooter(pDC);
}

void CProfilePrinter::ContinueOnNewPage(CPrintDC* pDC)
{
    const int page = m_nPage;
    NewPage(pDC, 1);
    if (m_nPage == page)
        return;
    // The header and footer took the row: the table's look again.
    m_row.SetBorders(10, 20, 10, 20, 1);
    m_row.SetColWidths("3500, 5000");
    m_row.SetAlignments("1, 1");
    m_row.SetFont("Arial", 8, false, false);
    m_row.m_x = 250;
}

void CProfilePrinter::HeaderAndFooter(CPrintDC* pDC)
{
    m_row.SetColWidths(std::vector<int>{m_nPageWidth - 3000, 3000});
    m_row.SetFont("Arial", 9, true, false);
    m_row.SetAlignments("1,3");
    m_row.m_x = 0;
    m_row.m_y = 0;
    m_row.SetBorders(0, 0, 0, 8, 0);
    m_row.DrawCell(pDC, 0, std::string(m_pProfile ? m_pProfile->m_szName : ""));
    m_row.DrawCellRes(pDC, 1, kTitleLine);
    m_row.Draw(pDC);

    m_row.m_y = m_nPageHeight - 300;
    m_row.SetBorders(0, 8, 0, 0, 0);
    m_row.DrawCell(pDC, 0, m_strDate);
    CLocString page;
    page.FormatRes(kPageOf, m_nPage, m_nPageCount);
    m_row.DrawCell(pDC, 1, static_cast<const std::string&>(page));
    m_row.Draw(pDC);

    m_row.m_y = 0;
    m_row.Advance(150);
    m_nBodyTop = m_row.m_y;
}

void CProfilePrinter::PrintLine(CPrintDC* pDC, const std::string& line)
{
    // The painter prints "&" as it stands: no doubling.
    const size_t tab = line.find('\t');
    m_row.DrawCell(pDC, 0, line.substr(0, tab));
    m_row.DrawCell(pDC, 1, tab == std::string::npos ? std::string() : line.substr(tab + 1));
    m_row.Draw(pDC);
    m_row.Advance(100);
}

void CProfilePrinter::Compose(CPrintDC* pDC, int nPage)
{
    if (!m_pProfile)
        return;
    m_nPrintPage = nPage;
    const bool bLandscape = m_nPageHeight < m_nPageWidth;
    m_nPage = 0;
    NewPage(pDC, 0);

    // Header parameters.
    m_row.SetBorders(10, 20, 10, 20, 1);
    m_row.SetColWidths("3500, 5000");
    m_row.SetAlignments("1, 1");
    m_row.SetFont("Arial", 9, true, false);
    m_row.DrawCellRes(pDC, 0, IDS_PROFILE_PARAMETERS);
    m_row.Advance(100);
    m_row.Advance(10);
    m_row.SetFont("Arial", 8, false, false);
    m_row.m_x = 250;
    for (const std::string& line : m_pProfile->m_astrParaLines) {
        // A page too short for every line (A5 landscape) goes on on the next.
        ContinueOnNewPage(pDC);
        PrintLine(pDC, line);
    }
    m_row.m_x = 0;
    m_row.Advance(300);

    // The chart: in landscape on a page of its own, in portrait three quarters of the
    // page's width high below the parameters, or from the top of the next page when it
    // does not fit there; never lower than the footer's top.
    int chartHeight = m_nPageWidth * 3 / 4;
    if (bLandscape || m_row.m_y + 300 + chartHeight > m_nPageHeight - kFooterGap)
        NewPage(pDC, 0);
    chartHeight = bLandscape ? m_nPageHeight - m_row.m_y - 900
                             : std::min(chartHeight, m_nPageHeight - kFooterGap - m_row.m_y - 300);
    // On the page being drawn only.
    if (!m_row.m_bSuppress && m_pChart && !m_pChart->isNull()) {
        CPrintDib dib;
        if (dib.FromBitmap(m_pChart, nullptr, 24))
            dib.Stretch(pDC, m_row.m_x, m_row.m_y + 300, m_nPageWidth, chartHeight);
    }

    // The segments start on a new page.
    NewPage(pDC, 0);
    m_row.SetBorders(10, 20, 10, 20, 1);
    m_row.SetColWidths("3500, 5000");
    m_row.SetAlignments("1, 1");
    m_row.SetFont("Arial", 9, true, false);
    m_row.DrawCellRes(pDC, 0, IDS_PROFILE_SEGMENTS);
    m_row.Advance(80);
    m_row.SetFont("Arial", 8, false, false);
    for (const std::string& line : m_pProfile->m_astrSegmLines) {
        if (line.find('\t') == std::string::npos) {
            // A segment heading: room for it and six rows, or the next page.
            m_row.Advance(30);
            NewPage(pDC, 6);
            m_row.SetBorders(10, 20, 10, 20, 1);
            m_row.SetColWidths("8500");
            m_row.SetAlignments("1");
            m_row.SetFont("Arial", 8, true, false);
        } else {
            ContinueOnNewPage(pDC);
        }
        m_row.m_x = 250;
        PrintLine(pDC, line);
        m_row.SetColWidths("3500, 5000");
        m_row.SetAlignments("1, 1");
        m_row.SetFont("Arial", 8, false, false);
    }
    m_row.m_x = 0;
    if (nPage == 0) {
        int count = m_nPage;
        if (m_row.m_y == m_nBodyTop && count > 1)
            --count;
        m_nPageCount = count;
    }
}
