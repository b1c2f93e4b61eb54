// CPrintDC: a painter on a page with the page's physical metrics (device units per inch,
// the paper size and the offset of the printable area from the paper edge) and a
// mapping mode from logical units to device units. The page helpers set up the
// printouts' coordinate system: twips growing downwards from an origin measured from the
// paper's top left corner.
//
// GUI thread (printing). It borrows the painter it was made on (m_pPainter), which the
// print job keeps while the page is drawn.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <cstdint>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

// Mapping modes (logical units).
enum : int {
    MM_TEXT = 1,      // device units
    MM_LOMETRIC = 2,  // 0.1 mm
    MM_HIMETRIC = 3,  // 0.01 mm
    MM_LOENGLISH = 4, // 0.01 inch
    MM_HIENGLISH = 5, // 0.001 inch
    MM_TWIPS = 6,     // 1/1440 inch
    MM_ANISOTROPIC = 8,
};

class CPrintDC
{
public:
    // A page that is the whole device: no offset, the device's size and resolution.
    CPrintDC(QPainter* pPainter, QPaintDevice* pDevice);
    // A printer page (a printer's or a PDF file's): the painter's origin is the printable
    // area, which lies at the page layout's offset from the paper edge.
    CPrintDC(QPainter* pPainter, QPagedPaintDevice* pPrinter);
    // Explicit metrics (device units).
    CPrintDC(QPainter* pPainter, double dDpiX, double dDpiY, QPointF physOffset, QSizeF physSize);

    QPainter* GetPainter() const { return m_pPainter; }
    double GetDpiX() const { return m_dDpiX; }
    double GetDpiY() const { return m_dDpiY; }
    QPointF GetPhysicalOffset() const { return m_physOffset; }
    QSizeF GetPhysicalSize() const { return m_physSize; }

    // Selects a mapping mode; the metric modes start with y growing upwards, as
    // SetupPageMapping turns around. The window origin goes back to 0, 0.
    void SetMapMode(int nMode);
    int GetMapMode() const { return m_nMapMode; }
    // Logical units per inch of the mode (0 for device units).
    double UnitsPerInch() const { return m_dUnitsPerInch; }
    void SetYDown(bool bDown);
    bool IsYDown() const { return m_bYDown; }
    void SetWindowOrg(QPoint org);
    // The same with the exact origin in hundredths of a millimetre, which the printable
    // extent is measured from (logical units are rounded).
    void SetWindowOrg(QPoint org, QPointF orgHimetric);
    QPoint GetWindowOrg() const { return m_windowOrg; }
    QPointF GetWindowOrgHimetric() const { return m_windowOrgHimetric; }

    // Logical to device units and back (for tests and for drawing pictures pixel-exact).
    QPointF LPtoDP(QPointF logical) const;
    // Device units to logical units along x or y, and hundredths of a millimetre to
    // logical units (rounded).
    double DeviceToLogicalX(double dx) const;
    double DeviceToLogicalY(double dy) const;
    int HimetricToLogicalX(double hmm) const;
    int HimetricToLogicalY(double hmm) const;
    double LogicalToHimetricX(double lx) const;
    double LogicalToHimetricY(double ly) const;

    // Puts the mapping onto the painter (every setter does this).
    void ApplyTransform();

private:
    QPainter* m_pPainter = nullptr;
    double m_dDpiX = 96.0;
    double m_dDpiY = 96.0;
    QPointF m_physOffset;
    QSizeF m_physSize;
    int m_nMapMode = MM_TEXT;
    double m_dUnitsPerInch = 0.0;
    bool m_bYDown = true;
    QPoint m_windowOrg;
    QPointF m_windowOrgHimetric;
};

// Selects the mapping mode, then makes y grow downwards with the same extents.
void SetupPageMapping(CPrintDC* pDC, int nMapMode);
// Puts logical 0, 0 at x, y hundredths of a millimetre from the paper's top left corner.
void SetPageOrigin(CPrintDC* pDC, int x, int y);
// The logical width and height from the origin to the right and bottom paper edges,
// less x and y hundredths of a millimetre.
QSize GetPrintableExtent(CPrintDC* pDC, int x, int y);

// A Windows colour value (0x00BBGGRR) as a Qt colour, and the font family that stands in
// for a face name of the printouts ("Arial" is Liberation Sans here).
class QColor;
QColor ColorFromRef(uint32_t cr);
const char* PrintFontFamily(const char* pszFace);
