// Packed DIBs made into pictures, painted and made from pictures (see dibimage.h).
#include "ui/dibimage.h"

#include "platform/palette.h"
#include "platform/resmodule.h"
#include "ui/memorydc.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

// The pixel formats below read DIB bytes (blue, green, red) as 32-bit words.
static_assert(std::endian::native == std::endian::little);

namespace {

// The colour table of a DIB padded (with black) or cut to the 2^bits entries its pixels
// can address, so that no pixel value reads past it.
QList<QRgb> ColorTable(const uint8_t* pDib, const SDibLayout& layout)
{
    const int nEntries = 1 << layout.nBitCount;
    QList<QRgb> table(nEntries, qRgb(0, 0, 0));
    const int nUsed = std::min(nEntries, layout.nColors);
    const uint8_t* p = pDib + layout.nColorsOffset;
    for (int i = 0; i < nUsed; ++i, p += 4)
        table[i] = qRgb(p[2], p[1], p[0]);
    return table;
}

// A picture over the stored rows of a locked DIB, in the order they are stored (a
// bottom-up DIB appears upside down). It shares the block's bytes where a picture format
// matches the DIB's (1, 8, 16, 24 and 32 bits); 4-bit rows are unpacked into a copy.
QImage WrapRows(uint8_t* pDib, const SDibLayout& layout)
{
    uint8_t* bits = pDib + layout.nBitsOffset;
    const auto stride = static_cast<qsizetype>(layout.nStride);
    switch (layout.nBitCount) {
    case 1: {
        QImage image(bits, layout.nWidth, layout.nHeight, stride, QImage::Format_Mono);
        image.setColorTable(ColorTable(pDib, layout));
        return image;
    }
    case 4: {
        QImage image(layout.nWidth, layout.nHeight, QImage::Format_Indexed8);
        if (image.isNull())
            return image;
        image.setColorTable(ColorTable(pDib, layout));
        for (int row = 0; row < layout.nHeight; ++row) {
            const uint8_t* src = bits + static_cast<size_t>(row) * layout.nStride;
            uchar* dst = image.scanLine(row);
            for (int x = 0; x < layout.nWidth; ++x)
                dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
        }
        return image;
    }
    case 8: {
        QImage image(bits, layout.nWidth, layout.nHeight, stride, QImage::Format_Indexed8);
        image.setColorTable(ColorTable(pDib, layout));
        return image;
    }
    case 16:
        return QImage(bits, layout.nWidth, layout.nHeight, stride, QImage::Format_RGB555);
    case 24:
        return QImage(bits, layout.nWidth, layout.nHeight, stride, QImage::Format_BGR888);
    case 32:
        return QImage(bits, layout.nWidth, layout.nHeight, stride, QImage::Format_RGB32);
    default:
        return QImage();
    }
}

// Targets up to this many pixels are stretched into a picture of their own; the
// picture of targets up to the smaller size is kept for the next call.
constexpr int64_t kMaxStretchPixels = int64_t{16} << 20;
constexpr int64_t kKeptScratchPixels = int64_t{4} << 20;

// Nearest-pixel (colour-on-colour) stretch of the DIB into a top-down RGB32 picture of
// w x h: target column i shows source column (2i + 1) * width / 2w, the column under the
// target pixel's centre, and the same for rows. Only the sampled pixels are read.
//
// Only the part `visible` of the w x h target (in target coordinates) is made; its
// first pixel goes to dst0, rows nDstStride bytes apart.
bool StretchRowsInto(const uint8_t* pDib, const SDibLayout& layout, int nTargetWidth, int h, const QRect& visible,
                     uchar* dst0, qsizetype nDstStride)
{
    const int x0 = visible.left();
    const int nCols = visible.width();
    const int nBits = layout.nBitCount;
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32)
        return false;
    // Per target column the byte of the source row it reads (the column itself below 8
    // bits a pixel). The source columns grow with the target's, so the columns whose
    // four bytes from there lie inside the row are the first nWide of them.
    const uint32_t nBytes = nBits >= 8 ? static_cast<uint32_t>(nBits / 8) : 1;
    std::vector<uint32_t> columns(static_cast<size_t>(nCols));
    int nWide = 0;
    for (int i = 0; i < nCols; ++i) {
        const auto c = static_cast<uint32_t>((2 * static_cast<int64_t>(x0 + i) + 1) * layout.nWidth /
                                             (2 * static_cast<int64_t>(nTargetWidth)));
        const uint32_t at = nBits >= 8 ? c * nBytes : c;
        columns[static_cast<size_t>(i)] = at;
        if (size_t{at} + 4 <= layout.nStride)
            nWide = i + 1;
    }
    QList<QRgb> table;
    if (nBits <= 8)
        table = ColorTable(pDib, layout);
    const QRgb* colours = table.constData();
    const uint32_t* col = columns.data();
    const uint8_t* bits = pDib + layout.nBitsOffset;
    const int w = nCols;
    int previous = -1;
    for (int j = visible.top(); j <= visible.bottom(); ++j) {
        const int sy =
            static_cast<int>((2 * static_cast<int64_t>(j) + 1) * layout.nHeight / (2 * static_cast<int64_t>(h)));
        auto* dst = reinterpret_cast<QRgb*>(dst0 + (j - visible.top()) * nDstStride);
        if (sy == previous) {
            std::memcpy(dst, reinterpret_cast<const uchar*>(dst) - nDstStride, static_cast<size_t>(w) * 4);
            continue;
        }
        previous = sy;
        const int stored = layout.bTopDown ? sy : layout.nHeight - 1 - sy;
        const uint8_t* row = bits + static_cast<size_t>(stored) * layout.nStride;
        switch (nBits) {
        case 32:
            for (int i = 0; i < w; ++i) {
                uint32_t v;
                std::memcpy(&v, row + col[i], 4);
                dst[i] = 0xFF000000u | v;
            }
            break;
        case 24: {
            // Four bytes at once where the row holds them (blue, green, red and one byte
            // more), byte by byte at the row's end.
            int i = 0;
            for (; i < nWide; ++i) {
                uint32_t v;
                std::memcpy(&v, row + col[i], 4);
                dst[i] = 0xFF000000u | (v & 0x00FFFFFFu);
            }
            for (; i < w; ++i) {
                const uint8_t* p = row + col[i];
                dst[i] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            }
            break;
        }
        case 16:
            for (int i = 0; i < w; ++i) {
                const uint8_t* p = row + col[i];
                const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
                const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                dst[i] = 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
            }
            break;
        case 8:
            for (int i = 0; i < w; ++i)
                dst[i] = colours[row[col[i]]];
            break;
        case 4:
            for (int i = 0; i < w; ++i) {
                const uint32_t c = col[i];
                dst[i] = colours[(c & 1) ? (row[c / 2] & 0x0F) : (row[c / 2] >> 4)];
            }
            break;
        default: // 1
            for (int i = 0; i < w; ++i) {
                const uint32_t c = col[i];
                dst[i] = colours[(row[c / 8] >> (7 - c % 8)) & 1];
            }
            break;
        }
    }
    return true;
}

// The whole w x h target as a picture of its own.
bool StretchRows(const uint8_t* pDib, const SDibLayout& layout, int w, int h, QImage& out)
{
    if (out.width() != w || out.height() != h || out.format() != QImage::Format_RGB32) {
        out = QImage(w, h, QImage::Format_RGB32);
        if (out.isNull())
            return false;
    }
    return StretchRowsInto(pDib, layout, w, h, QRect(0, 0, w, h), out.bits(), out.bytesPerLine());
}

// The picture a painter draws straight into, when nothing of the painter's state would
// change what a copy of opaque pixels gives: a 32-bit picture, no transform beyond a
// shift by whole pixels, no clip or a rectangular one, plain source-over at full opacity.
// That is a picture the painter was opened on, or the picture behind a window's paint
// event where the window system lets the raster engine paint into one (the window's
// backing store), inside the part of it the paint event may touch (its system clip).
// The part of the target the copy may touch goes to pVisible, in device pixels.
QImage* DirectTarget(QPainter* pPainter, const QRect& target, QRect* pVisible)
{
    QPaintEngine* engine = pPainter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const bool bRedirected = device != pPainter->device();
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (image->devicePixelRatio() != 1.0 || pPainter->opacity() != 1.0 ||
        pPainter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    const QTransform t = pPainter->deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return nullptr;
    QRect visible = target.translated(static_cast<int>(t.dx()), static_cast<int>(t.dy())) & image->rect();
    if (pPainter->hasClipping()) {
        const QRegion clip = pPainter->clipRegion() * t;
        if (clip.rectCount() != 1)
            return nullptr;
        visible &= clip.boundingRect();
    }
    // The system clip, in device pixels: for a window the part being painted. A window's
    // picture without one is left to the painter.
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1)
            return nullptr;
        visible &= system.boundingRect();
    } else if (bRedirected) {
        return nullptr;
    }
    *pVisible = visible;
    return image;
}

// Locks a block for the life of the object and checks it as a DIB.
class CLockedDib
{
public:
    explicit CLockedDib(HDIB hDib) : m_hDib(hDib), m_pBytes(DibLock(hDib))
    {
        if (m_pBytes)
            m_layout = DibGetLayout(m_pBytes, DibSize(hDib));
    }
    ~CLockedDib()
    {
        if (m_pBytes)
            DibUnlock(m_hDib);
    }
    CLockedDib(const CLockedDib&) = delete;
    CLockedDib& operator=(const CLockedDib&) = delete;

    bool IsValid() const { return m_layout.has_value(); }
    const SDibLayout& Layout() const { return *m_layout; }
    uint8_t* Bytes() const { return m_pBytes; }

private:
    HDIB m_hDib;
    uint8_t* m_pBytes;
    std::optional<SDibLayout> m_layout;
};

// MulDiv's rounding: a * b / c to the nearest whole number.
int ScaleRounded(int a, int b, int c)
{
    const int64_t num = static_cast<int64_t>(a) * b;
    const int64_t half = c / 2;
    const int64_t q = (num >= 0 ? num + half : num - half) / c;
    return static_cast<int>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The target size PaintDib draws: a width of 0 follows the height by the DIB's aspect
// ratio, a height of 0 the width, both 0 give the DIB's own size.
void TargetSize(const SDibLayout& layout, int& nWidth, int& nHeight)
{
    if (nWidth == 0 && nHeight == 0) {
        nWidth = layout.nWidth;
        nHeight = layout.nHeight;
    } else if (nWidth == 0) {
        nWidth = ScaleRounded(nHeight, layout.nWidth, layout.nHeight);
    } else if (nHeight == 0) {
        nHeight = ScaleRounded(nWidth, layout.nHeight, layout.nWidth);
    }
}

QList<QRgb> PaletteTable(const CPalette* pPalette, int nBitCount)
{
    const int nEntries = 1 << nBitCount;
    QList<QRgb> table(nEntries, qRgb(0, 0, 0));
    if (pPalette) {
        const int n = std::min(nEntries, pPalette->GetEntryCount());
        for (int i = 0; i < n; ++i) {
            const SPaletteEntry& e = pPalette->m_entries[static_cast<size_t>(i)];
            table[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
        }
        return table;
    }
    if (nBitCount == 1) {
        table[1] = qRgb(255, 255, 255);
    } else if (nBitCount == 4) {
        static const QRgb standard[16] = {
            qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
        std::copy(std::begin(standard), std::end(standard), table.begin());
    } else {
        const auto cube = CreateDefaultPalette();
        for (int i = 0; i < nEntries; ++i) {
            const SPaletteEntry& e = cube->m_entries[static_cast<size_t>(i)];
            table[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
        }
    }
    return table;
}

} // namespace

QImage DibToBitmap(HDIB hDib, const CPalette* /*pPalette*/)
{
    CLockedDib dib(hDib);
    if (!dib.IsValid())
        return QImage();
    const SDibLayout& layout = dib.Layout();
    QImage rows = WrapRows(dib.Bytes(), layout);
    if (rows.isNull())
        return QImage();
    // The conversion copies, so the picture outlives the block.
    QImage image = rows.convertToFormat(QImage::Format_RGB32);
    if (!layout.bTopDown)
        image.mirror(false, true);
    if (image.constBits() == rows.constBits())
        image.detach();
    return image;
}

HDIB BitmapToDib(const QImage& bitmap, const CPalette* pPalette, int nBitCount, uint32_t nCompression)
{
    if (bitmap.isNull())
        return 0;
    if (nBitCount == 0)
        nBitCount = bitmap.depth();
    if (nCompression != BI_RGB)
        return 0;
    if (nBitCount != 1 && nBitCount != 4 && nBitCount != 8 && nBitCount != 16 && nBitCount != 24 && nBitCount != 32)
        return 0;
    const int w = bitmap.width();
    const int h = bitmap.height();
    const int nColors = nBitCount <= 8 ? 1 << nBitCount : 0;
    const size_t stride = (static_cast<size_t>(nBitCount) * static_cast<size_t>(w) + 31) / 32 * 4;
    const size_t nImage = stride * static_cast<size_t>(h);
    const size_t nBitsOffset = sizeof(BitmapInfoHeader) + 4 * static_cast<size_t>(nColors);

    const HDIB hDib = DibAlloc(nBitsOffset + nImage);
    if (!hDib)
        return 0;
    uint8_t* p = DibLock(hDib);
    BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(nBitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<uint32_t>(nImage);
    header.biXPelsPerMeter = 2953;
    header.biYPelsPerMeter = 2953;
    header.biClrUsed = static_cast<uint32_t>(nColors);
    std::memcpy(p, &header, sizeof header);

    uint8_t* bits = p + nBitsOffset;
    if (nBitCount <= 8) {
        const QList<QRgb> table = PaletteTable(pPalette, nBitCount);
        for (int i = 0; i < nColors; ++i) {
            uint8_t* q = p + sizeof header + 4 * static_cast<size_t>(i);
            q[0] = static_cast<uint8_t>(qBlue(table[i]));
            q[1] = static_cast<uint8_t>(qGreen(table[i]));
            q[2] = static_cast<uint8_t>(qRed(table[i]));
            q[3] = 0;
        }
        const QImage indexed = bitmap.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
        for (int y = 0; y < h; ++y) {
            const uchar* src = indexed.constScanLine(h - 1 - y);
            uint8_t* dst = bits + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                if (nBitCount == 8)
                    dst[x] = src[x];
                else if (nBitCount == 4)
                    dst[x / 2] |= static_cast<uint8_t>((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
                else
                    dst[x / 8] |= static_cast<uint8_t>((src[x] & 1) << (7 - x % 8));
            }
        }
    } else {
        const QImage::Format format = nBitCount == 16   ? QImage::Format_RGB555
                                      : nBitCount == 24 ? QImage::Format_BGR888
                                                        : QImage::Format_RGB32;
        const QImage converted = bitmap.convertToFormat(format);
        const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(nBitCount / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(bits + static_cast<size_t>(y) * stride, converted.constScanLine(h - 1 - y), rowBytes);
    }
    DibUnlock(hDib);
    return hDib;
}

int PaintDib(QPainter* pTarget, int x, int y, int nWidth, int nHeight, HDIB hDib, bool /*bUsePalette*/)
{
    if (!pTarget || !pTarget->isActive())
        return 0;
    CLockedDib dib(hDib);
    if (!dib.IsValid())
        return 0;
    const SDibLayout& layout = dib.Layout();
    TargetSize(layout, nWidth, nHeight);
    const QRect target(x, y, nWidth, nHeight);

    // The usual case: the picture sampled straight from the block into a picture of the
    // target's size, which is then copied unscaled.
    if (nWidth > 0 && nHeight > 0) {
        QRect visible;
        if (QImage* direct = DirectTarget(pTarget, target, &visible)) {
            // Straight into the picture under the painter: only the visible part is made.
            if (!visible.isEmpty()) {
                const QPoint shift = visible.topLeft() - pTarget->deviceTransform().map(target.topLeft());
                const qsizetype stride = direct->bytesPerLine();
                uchar* first = direct->bits() + visible.top() * stride + 4 * static_cast<qsizetype>(visible.left());
                if (!StretchRowsInto(dib.Bytes(), layout, nWidth, nHeight, QRect(shift, visible.size()), first, stride))
                    return 0;
            }
            return layout.nHeight;
        }
    }
    if (nWidth > 0 && nHeight > 0 && static_cast<int64_t>(nWidth) * nHeight <= kMaxStretchPixels) {
        thread_local QImage scratch;
        const bool bKeep = static_cast<int64_t>(nWidth) * nHeight <= kKeptScratchPixels;
        QImage local;
        QImage& stretched = bKeep ? scratch : local;
        if (!StretchRows(dib.Bytes(), layout, nWidth, nHeight, stretched))
            return 0;
        pTarget->drawImage(target.topLeft(), stretched);
        return layout.nHeight;
    }

    // Mirrored or very large targets: the raster engine scales the rows itself.
    const QImage rows = WrapRows(dib.Bytes(), layout);
    if (rows.isNull())
        return 0;
    pTarget->save();
    pTarget->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (layout.bTopDown) {
        pTarget->drawImage(target, rows);
    } else {
        // The stored rows run bottom-up: mirror them into place while drawing.
        pTarget->translate(0, 2 * y + nHeight);
        pTarget->scale(1, -1);
        pTarget->drawImage(target, rows);
    }
    pTarget->restore();
    return layout.nHeight;
}

int PaintDib(QPaintDevice* pTarget, int x, int y, int nWidth, int nHeight, HDIB hDib, bool bUsePalette)
{
    if (!pTarget)
        return 0;
    QPainter painter;
    if (!painter.begin(pTarget))
        return 0;
    return PaintDib(&painter, x, y, nWidth, nHeight, hDib, bUsePalette);
}

int PaintDibFrame(CMemoryDC& dc, int x, int y, int nWidth, int nHeight, HDIB hDib, const QColor& background)
{
    const bool bOwnDrawing = !dc.IsDrawing();
    if (bOwnDrawing && !dc.Begin())
        return 0;
    QPainter* painter = dc.GetPainter();
    // The part of the surface the picture will cover pixel for pixel: known where the
    // stretch goes straight into the surface (a painter without transform or clip) and
    // the background is opaque. Otherwise the whole surface is filled first.
    QRect covered;
    if (background.alpha() == 255 && painter->deviceTransform().isIdentity() && !painter->hasClipping()) {
        CLockedDib dib(hDib);
        if (dib.IsValid()) {
            int w = nWidth, h = nHeight;
            TargetSize(dib.Layout(), w, h);
            QRect visible;
            if (w > 0 && h > 0 && DirectTarget(painter, QRect(x, y, w, h), &visible))
                covered = visible;
        }
    }
    if (covered.isEmpty()) {
        dc.Fill(nullptr, background);
    } else {
        // The bands above and below the picture, then left and right of it.
        const QRect all(0, 0, dc.GetWidth(), dc.GetHeight());
        const QRect bands[] = {
            QRect(QPoint(all.left(), all.top()), QPoint(all.right(), covered.top() - 1)),
            QRect(QPoint(all.left(), covered.bottom() + 1), QPoint(all.right(), all.bottom())),
            QRect(QPoint(all.left(), covered.top()), QPoint(covered.left() - 1, covered.bottom())),
            QRect(QPoint(covered.right() + 1, covered.top()), QPoint(all.right(), covered.bottom())),
        };
        for (const QRect& band : bands)
            if (!band.isEmpty())
                dc.Fill(&band, background);
    }
    const int nLines = PaintDib(painter, x, y, nWidth, nHeight, hDib, false);
    if (bOwnDrawing)
        dc.End();
    return nLines;
}

QImage LoadPaletteBitmap(const CResModule* pModule, const CResName& name)
{
    const HDIB hDib = LoadDibResource(pModule, name);
    if (!hDib)
        return QImage();
    QImage image = DibToBitmap(hDib, nullptr);
    DibFree(hDib);
    return image;
}
