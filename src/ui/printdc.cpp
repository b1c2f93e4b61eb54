// CPrintDC: the page metrics, the mapping modes and the page set-up helpers.
#include "ui/printdc.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {
// Converts between device units, the logical units of the mapping mode and hundredths of a
// millimetre, all by way of units per inch. The CPrintDC setters record the mode, the y direction
// and the window origin and end in ApplyTransform, which gives the painter the same mapping that
// LPtoDP computes. A page is prepared with SetupPageMapping first and SetPageOrigin second,
// because selecting a mode clears the origin. GetPrintableExtent then measures from that origin.
constexpr double kHimetricPerInch = 2540.0;

// The 0.0 for MM_TEXT and unlisted modes, MM_ANISOTROPIC included, marks device units: the
// conversions test for it before they divide.
double UnitsPerInchOf(int nMode)
{
    switch (nMode) {
    case MM_LOMETRIC:
        return 254.0;
    case MM_HIMETRIC:
        return 2540.0;
    case MM_LOENGLISH:
        return 100.0;
    case MM_HIENGLISH:
        return 1000.0;
    case MM_TWIPS:
        return 1440.0;
    default:
        return 0.0;
    }
}
} // namespace

// With a null device the 96 dpi defaults stay and the size is invalid. The painter's transform is
// untouched until the first setter runs.
CPrintDC::CPrintDC(QPainter* pPainter, QPaintDevice* pDevice) : m_pPainter(pPainter)
{
    if (pDevice) {
        m_dDpiX = pDevice->logicalDpiX();
        m_dDpiY = pDevice->logicalDpiY();
        m_physSize = QSizeF(pDevice->width(), pDevice->height());
    }
}

CPrintDC::CPrintDC(QPainter* pPainter, QPagedPaintDevice* pPrinter) : m_pPainter(pPainter)
{
    if (pPrinter) {
        // The resolution the printer or PDF file paints at (both directions alike).
        const double dpi = pPrinter->logicalDpiX();
        m_dDpiX = dpi;
        m_dDpiY = dpi;
        // The paper in millimetres as the page size defines it (the device pixel
        // rectangles of a PDF are rounded to whole points).
        const QPageLayout layout = pPrinter->pageLayout();
        const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
        const QRectF page = layout.paintRect(QPageLayout::Millimeter);
        // At 600 dpi a paper 210 mm wide becomes 210 * 600 / 25.4, about 4960.6 device units, and
        // a 5 mm left margin an offset of about 118.1.
        const double perMm = dpi / 25.4;
        m_physSize = QSizeF(paper.width() * perMm, paper.height() * perMm);
        m_physOffset = (page.topLeft() - paper.topLeft()) * perMm;
    }
}

CPrintDC::CPrintDC(QPainter* pPainter, double dDpiX, double dDpiY, QPointF physOffset, QSizeF physSize)
    : m_pPainter(pPainter), m_dDpiX(dDpiX), m_dDpiY(dDpiY), m_physOffset(physOffset), m_physSize(physSize)
{
}

void CPrintDC::SetMapMode(int nMode)
{
    m_nMapMode = nMode;
    m_dUnitsPerInch = UnitsPerInchOf(nMode);
    // Only device units start with y growing downwards, so SetYDown has to come after this call to
    // last.
    m_bYDown = m_dUnitsPerInch == 0.0;
    m_windowOrg = QPoint();
    m_windowOrgHimetric = QPointF();
    ApplyTransform();
}

void CPrintDC::SetYDown(bool bDown)
{
    m_bYDown = bDown;
    ApplyTransform();
}

void CPrintDC::SetWindowOrg(QPoint org)
{
    m_windowOrg = org;
    m_windowOrgHimetric = QPointF(LogicalToHimetricX(org.x()), LogicalToHimetricY(org.y()));
    ApplyTransform();
}

// The two origins are stored as given, without a check that they agree: org moves the drawing,
// orgHimetric only feeds GetPrintableExtent.
void CPrintDC::SetWindowOrg(QPoint org, QPointF orgHimetric)
{
    m_windowOrg = org;
    m_windowOrgHimetric = orgHimetric;
    ApplyTransform();
}

QPointF CPrintDC::LPtoDP(QPointF p) const
{
    const double sx = m_dUnitsPerInch > 0 ? m_dDpiX / m_dUnitsPerInch : 1.0;
    double sy = m_dUnitsPerInch > 0 ? m_dDpiY / m_dUnitsPerInch : 1.0;
    if (!m_bYDown)
        sy = -sy;
    // The window origin lands on device 0, 0. In twips at 600 dpi with the origin at 0, x = 720
    // gives 300. Scale and sign must stay the same as in ApplyTransform.
    return {(p.x() - m_windowOrg.x()) * sx, (p.y() - m_windowOrg.y()) * sy};
}

double CPrintDC::DeviceToLogicalX(double dx) const
{
    // Converts a length, not a position: neither the window origin nor the y direction takes part.
    return m_dUnitsPerInch > 0 ? dx * m_dUnitsPerInch / m_dDpiX : dx;
}

double CPrintDC::DeviceToLogicalY(double dy) const
{
    return m_dUnitsPerInch > 0 ? dy * m_dUnitsPerInch / m_dDpiY : dy;
}

int CPrintDC::HimetricToLogicalX(double hmm) const
{
    // In device units the resolution itself is the number of units per inch. In twips 1000 gives
    // 566.9, rounded to 567.
    const double upi = m_dUnitsPerInch > 0 ? m_dUnitsPerInch : m_dDpiX;
    return static_cast<int>(std::lround(hmm * upi / kHimetricPerInch));
}

int CPrintDC::HimetricToLogicalY(double hmm) const
{
    const double upi = m_dUnitsPerInch > 0 ? m_dUnitsPerInch : m_dDpiY;
    return static_cast<int>(std::lround(hmm * upi / kHimetricPerInch));
}

double CPrintDC::LogicalToHimetricX(double lx) const
{
    const double upi = m_dUnitsPerInch > 0 ? m_dUnitsPerInch : m_dDpiX;
    return lx * kHimetricPerInch / upi;
}

double CPrintDC::LogicalToHimetricY(double ly) const
{
    const double upi = m_dUnitsPerInch > 0 ? m_dUnitsPerInch : m_dDpiY;
    return ly * kHimetricPerInch / upi;
}

void CPrintDC::ApplyTransform()
{
    // The settings are kept even when the painter is not active, so a later call can still apply
    // them.
    if (!m_pPainter || !m_pPainter->isActive())
        return;
    const double sx = m_dUnitsPerInch > 0 ? m_dDpiX / m_dUnitsPerInch : 1.0;
    double sy = m_dUnitsPerInch > 0 ? m_dDpiY / m_dUnitsPerInch : 1.0;
    if (!m_bYDown)
        sy = -sy;
    // This replaces the painter's transform instead of combining with it, so a scaling or shift
    // set before is lost.
    m_pPainter->setTransform(QTransform(sx, 0, 0, sy, -m_windowOrg.x() * sx, -m_windowOrg.y() * sy));
}

void SetupPageMapping(CPrintDC* pDC, int nMapMode)
{
    if (!pDC)
        return;
    pDC->SetMapMode(nMapMode);
    pDC->SetYDown(true);
}

void SetPageOrigin(CPrintDC* pDC, int x, int y)
{
    if (!pDC)
        return;
    const double offX = pDC->GetPhysicalOffset().x() * kHimetricPerInch / pDC->GetDpiX();
    const double offY = pDC->GetPhysicalOffset().y() * kHimetricPerInch / pDC->GetDpiY();
    // The painter starts at the printable area, so the paper offset is taken off first. With x =
    // 2000 and an offset of 500, 1500 remain, or 850 twips; the window origin becomes -850 and
    // logical 0 falls 850 twips inside the printable area. The signs rely on y growing downwards.
    pDC->SetWindowOrg(QPoint(-pDC->HimetricToLogicalX(x - offX), -pDC->HimetricToLogicalY(y - offY)),
                      QPointF(offX - x, offY - y));
}

QSize GetPrintableExtent(CPrintDC* pDC, int x, int y)
{
    // The empty result is Qt's invalid size of -1, -1, not 0, 0.
    if (!pDC)
        return {};
    const double offX = pDC->GetPhysicalOffset().x() * kHimetricPerInch / pDC->GetDpiX();
    const double offY = pDC->GetPhysicalOffset().y() * kHimetricPerInch / pDC->GetDpiY();
    const double sizeX = pDC->GetPhysicalSize().width() * kHimetricPerInch / pDC->GetDpiX();
    const double sizeY = pDC->GetPhysicalSize().height() * kHimetricPerInch / pDC->GetDpiY();
    const QPointF org = pDC->GetWindowOrgHimetric();
    // With origin -1500, paper width 21000, offset 500 and x = 2000 this leaves 17000, which is
    // 9638 twips.
    const double w = org.x() + sizeX - offX - x;
    const double h = org.y() + sizeY - offY - y;
    return {pDC->HimetricToLogicalX(w), pDC->HimetricToLogicalY(h)};
}

QColor ColorFromRef(uint32_t cr)
{
    // The lowest byte is red and the top byte is ignored: 0x00FF8000 gives red 0, green 128, blue
    // 255.
    return QColor(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF), static_cast<int>((cr >> 16) & 0xFF));
}

// An unmapped face returns the caller's own pointer, so the result must not outlive that string.
const char* PrintFontFamily(const char* pszFace)
{
    if (!pszFace || !*pszFace || strcasecmp(pszFace, "Arial") == 0 || strcasecmp(pszFace, "Helvetica") == 0)
        return "Liberation Sans";
    if (strcasecmp(pszFace, "Times New Roman") == 0)
        return "Liberation Serif";
    if (strcasecmp(pszFace, "Courier New") == 0)
        return "Liberation Mono";
    return pszFace;
}
