// The off-screen drawing surface (see memorydc.h).
#include "ui/memorydc.h"

#include <cmath>
#include <cstring>

#include <QGuiApplication>
#include <QPaintEngine>
#include <QWidget>

namespace {

// What a new painter starts with beyond the pen, brush and font that Begin sets: a frame
// drawn into a window starts from the same state.
struct SFreshPainter
{
    QPainter::RenderHints hints;
    QBrush background;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
};

const SFreshPainter& FreshPainter()
{
    static const SFreshPainter fresh = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        QPainter painter(&image);
        return SFreshPainter{painter.renderHints(), painter.background(), painter.backgroundMode()};
    }();
    return fresh;
}

// The pen, brush and font a frame starts with. The font is marked as set in every
// property, so that a window's own font does not fill in what the application's leaves
// open (a picture has no font of its own).
void SetStartState(QPainter& painter)
{
    painter.setPen(QPen(Qt::black));
    painter.setBrush(QBrush(Qt::white));
    QFont font = QGuiApplication::font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    painter.setFont(font);
}

} // namespace

CMemoryDC::~CMemoryDC()
{
    End();
}

bool CMemoryDC::SetSize(int nWidth, int nHeight)
{
    if (IsDrawing() || nWidth <= 0 || nHeight <= 0)
        return false;
    // The same size again keeps the picture's memory (a new one would be mapped and
    // faulted in afresh): only its pixels start over.
    if (m_pBitmap && m_pBitmap->width() == nWidth && m_pBitmap->height() == nHeight) {
        m_pBitmap->fill(Qt::white);
        return true;
    }
    // RGB32 is what the raster engine draws fastest into and what a window copies from
    // without conversion.
    auto bitmap = std::make_unique<QImage>(nWidth, nHeight, QImage::Format_RGB32);
    if (bitmap->isNull())
        return false;
    bitmap->fill(Qt::white);
    m_pBitmap = std::move(bitmap);
    return true;
}

int CMemoryDC::GetWidth() const
{
    return m_pBitmap ? m_pBitmap->width() : 0;
}

int CMemoryDC::GetHeight() const
{
    return m_pBitmap ? m_pBitmap->height() : 0;
}

bool CMemoryDC::Begin(QPaintDevice* /*pReference*/)
{
    if (IsDrawing() || !m_pBitmap)
        return false;
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(m_pBitmap.get()))
        return false;
    SetStartState(*painter);
    m_pPainter = std::move(painter);
    return true;
}

bool CMemoryDC::CanDrawIntoWindow(QPainter& window) const
{
    // The paint event of a widget whose painter writes into a picture (the raster
    // backing store) of 32 bits, opaque or of a window without translucency (the
    // window system may keep an opaque window's pixels with an alpha channel, all
    // opaque), at the picture's resolution.
    QPaintDevice* device = window.device();
    QPaintEngine* engine = window.paintEngine();
    if (!device || device->devType() != QInternal::Widget || !engine || engine->type() != QPaintEngine::Raster)
        return false;
    const QWidget* widget = static_cast<const QWidget*>(device);
    QPaintDevice* store = engine->paintDevice();
    if (!store || store->devType() != QInternal::Image)
        return false;
    const QImage* image = static_cast<const QImage*>(store);
    if (image->devicePixelRatio() != 1.0)
        return false;
    if (image->format() != QImage::Format_RGB32 &&
        !(image->format() == QImage::Format_ARGB32_Premultiplied &&
          !widget->window()->testAttribute(Qt::WA_TranslucentBackground)))
        return false;
    // Fonts in points come out at the same size.
    if (widget->logicalDpiX() != m_pBitmap->logicalDpiX() || widget->logicalDpiY() != m_pBitmap->logicalDpiY())
        return false;
    // Nothing of the caller's painter state that the frame's own drawing could undo or
    // that a copy would apply once to the finished picture: no transform beyond the
    // widget's place by whole pixels, no clip, full opacity, plain source-over.
    if (!window.worldTransform().isIdentity() || window.hasClipping() || window.opacity() != 1.0 ||
        window.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = window.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return false;
    // The frame is the widget's size and the whole widget is painted: the raster engine
    // cuts shapes at the widget's edges as it cuts them at the picture's (smoothed edges
    // cut at a part's edge come out a shade different from the same edge copied).
    if (m_pBitmap->rect() != widget->rect())
        return false;
    const QRegion system = engine->systemClip();
    return system.rectCount() == 1 &&
           system.boundingRect() == widget->rect().translated(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
}

bool CMemoryDC::BeginPaint(QPainter* pWindow)
{
    if (IsDrawing() || !m_pBitmap || !pWindow || !pWindow->isActive())
        return false;
    if (!CanDrawIntoWindow(*pWindow)) {
        if (!Begin())
            return false;
        m_pWindow = pWindow;
        return true;
    }
    pWindow->save();
    const SFreshPainter& fresh = FreshPainter();
    pWindow->setRenderHints(pWindow->renderHints(), false);
    pWindow->setRenderHints(fresh.hints, true);
    pWindow->setBackground(fresh.background);
    pWindow->setBackgroundMode(fresh.backgroundMode);
    pWindow->setBrushOrigin(0, 0);
    SetStartState(*pWindow);
    m_pWindow = pWindow;
    m_bIntoWindow = true;
    m_bFrameStarted = false;
    return true;
}

void CMemoryDC::PutPictureUnderFrame()
{
    if (!m_bIntoWindow || m_bFrameStarted)
        return;
    m_bFrameStarted = true;
    // The painter is still in the frame's start state: a plain copy.
    m_pWindow->drawImage(0, 0, *m_pBitmap);
}

QPainter* CMemoryDC::GetPainter()
{
    if (m_bIntoWindow) {
        PutPictureUnderFrame();
        return m_pWindow;
    }
    return m_pPainter.get();
}

QPainter* CMemoryDC::GetPainterForWholeFrame()
{
    if (m_bIntoWindow) {
        m_bFrameStarted = true;
        return m_pWindow;
    }
    return m_pPainter.get();
}

bool CMemoryDC::End()
{
    // The window's painter may have ended already (a caller that broke the order): then
    // nothing more is drawn through it.
    if (m_bIntoWindow) {
        if (m_pWindow->isActive()) {
            PutPictureUnderFrame();
            m_pWindow->restore();
        }
        m_pWindow = nullptr;
        m_bIntoWindow = false;
        return true;
    }
    if (!m_pPainter)
        return false;
    m_pPainter->end();
    m_pPainter.reset();
    if (m_pWindow) {
        // A frame of a paint event drawn into the picture: shown now.
        if (m_pWindow->isActive())
            m_pWindow->drawImage(0, 0, *m_pBitmap);
        m_pWindow = nullptr;
    }
    return true;
}

void CMemoryDC::FillBrush(const QRect* pRect, const QBrush& brush)
{
    if (!m_pBitmap)
        return;
    const QRect all = m_pBitmap->rect();
    const QRect rect = (!pRect || pRect->isEmpty()) ? all : *pRect;
    if (m_bIntoWindow) {
        // A whole opaque fill as the frame's first drawing is its start; anything else
        // draws over the picture.
        if (rect.contains(all) && brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 &&
            !m_bFrameStarted)
            m_bFrameStarted = true;
        else
            PutPictureUnderFrame();
        m_pWindow->fillRect(rect, brush);
        return;
    }
    if (rect == all && FillWholeAsBytes(brush))
        return;
    if (m_pPainter) {
        m_pPainter->fillRect(rect, brush);
        return;
    }
    if (rect == all && brush.style() == Qt::SolidPattern) {
        m_pBitmap->fill(brush.color());
        return;
    }
    QPainter painter(m_pBitmap.get());
    painter.fillRect(rect, brush);
}

bool CMemoryDC::FillWholeAsBytes(const QBrush& brush)
{
    // A plain opaque colour over the whole picture whose pixel is one byte four times
    // (white, the views' background) is a byte fill of the whole memory, which the C
    // library does with the widest stores the processor has. The painter on the picture
    // must not change where or how the colour lands (a clip, a transform, another
    // composition); then it is the same as its fillRect.
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255 || !brush.transform().isIdentity())
        return false;
    const QImage::Format format = m_pBitmap->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (m_pPainter && (m_pPainter->hasClipping() || m_pPainter->opacity() < 1.0 ||
                       !m_pPainter->deviceTransform().isIdentity() ||
                       (m_pPainter->compositionMode() != QPainter::CompositionMode_SourceOver &&
                        m_pPainter->compositionMode() != QPainter::CompositionMode_Source)))
        return false;
    const QRgb pixel = brush.color().rgba();
    const auto byte = static_cast<unsigned char>(pixel & 0xFF);
    if (pixel != byte * 0x01010101u)
        return false;
    // bits() on the only holder of the pixels copies nothing.
    uchar* bits = m_pBitmap->bits();
    if (!bits)
        return false;
    std::memset(bits, byte, static_cast<size_t>(m_pBitmap->sizeInBytes()));
    return true;
}

void CMemoryDC::Fill(const QRect* pRect, const QColor& colour)
{
    FillBrush(pRect, QBrush(colour));
}
