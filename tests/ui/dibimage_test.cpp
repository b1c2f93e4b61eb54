// The off-screen drawing surface and packed DIBs as pictures: drawing between Begin and
// End, fills, pictures to DIBs and back, scaled painting with its aspect rules.
#include "common/testpaths.h"
#include "app/ownbitmaps.h"
#include "common/dibbytes.h"
#include "devmodel/palettebitmap.h"
#include "platform/dib.h"
#include "platform/palette.h"
#include "platform/resmodule.h"
#include "ui/dibimage.h"
#include "ui/memorydc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// How many pixels of the picture have the colour.
int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
    return n;
}

// The smallest rectangle holding every pixel of the colour.
QRect ExtentOf(const QImage& image, QRgb colour)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u))
                r |= QRect(x, y, 1, 1);
    return r;
}

BitmapInfoHeader HeaderOf(HDIB h)
{
    BitmapInfoHeader header{};
    std::memcpy(&header, DibLock(h), sizeof header);
    DibUnlock(h);
    return header;
}

// A picture with a different colour in every pixel.
QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y + 5) % 256));
    return image;
}

// Shows the window and waits (up to five seconds) until the window system exposes it, so
// that a repaint paints; true when it is exposed.
bool ShowExposed(QWidget& window)
{
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && timer.elapsed() < 60000) { // a hang guard
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return window.windowHandle() && window.windowHandle()->isExposed();
}

} // namespace

TEST(MemoryDC, BeginTwiceFailsAndLeavesTheFirstDrawingIntact)
{
    CMemoryDC dc;
    EXPECT_EQ(dc.GetWidth(), 0);
    EXPECT_EQ(dc.GetBitmap(), nullptr);
    EXPECT_FALSE(dc.Begin()); // nothing to draw into
    EXPECT_FALSE(dc.End());
    ASSERT_TRUE(dc.SetSize(30, 10));
    EXPECT_EQ(dc.GetWidth(), 30);
    EXPECT_EQ(dc.GetHeight(), 10);

    ASSERT_TRUE(dc.Begin());
    QPainter* painter = dc.GetPainter();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->pen().color(), QColor(Qt::black));
    EXPECT_EQ(painter->brush().color(), QColor(Qt::white));
    painter->fillRect(0, 0, 10, 10, Qt::red);
    EXPECT_FALSE(dc.Begin());
    EXPECT_EQ(dc.GetPainter(), painter);
    EXPECT_TRUE(painter->isActive());
    EXPECT_FALSE(dc.SetSize(50, 50)); // the picture in use stays
    painter->fillRect(20, 0, 10, 10, Qt::blue);
    EXPECT_TRUE(dc.End());
    EXPECT_FALSE(dc.End());
    EXPECT_EQ(dc.GetPainter(), nullptr);

    const QImage& image = *dc.GetBitmap();
    EXPECT_EQ(image.size(), QSize(30, 10));
    EXPECT_EQ(ExtentOf(image, qRgb(255, 0, 0)), QRect(0, 0, 10, 10));
    EXPECT_EQ(ExtentOf(image, qRgb(0, 0, 255)), QRect(20, 0, 10, 10));
    EXPECT_EQ(CountColour(image, qRgb(255, 255, 255)), 100);

    EXPECT_FALSE(dc.SetSize(0, 10));
    EXPECT_FALSE(dc.SetSize(10, -1));
    EXPECT_EQ(dc.GetWidth(), 30);
    ASSERT_TRUE(dc.SetSize(8, 6)); // replaced
    EXPECT_EQ(dc.GetBitmap()->size(), QSize(8, 6));
    ASSERT_TRUE(dc.Begin()); // left open: the destructor ends it
}

// A new size of the same extent keeps the picture's memory but not its pixels: the
// picture is white again, and a copy taken before keeps what it showed.
TEST(MemoryDC, SetSizeOfTheSameExtentStartsWhite)
{
    CMemoryDC dc;
    ASSERT_TRUE(dc.SetSize(12, 8));
    ASSERT_TRUE(dc.Begin());
    dc.GetPainter()->fillRect(0, 0, 12, 8, Qt::red);
    ASSERT_TRUE(dc.End());
    const QImage before = *dc.GetBitmap();
    const QImage* pPicture = dc.GetBitmap();
    ASSERT_TRUE(dc.SetSize(12, 8));
    EXPECT_EQ(dc.GetBitmap(), pPicture) << "the same picture, not a new one";
    EXPECT_EQ(dc.GetBitmap()->size(), QSize(12, 8));
    EXPECT_EQ(CountColour(*dc.GetBitmap(), qRgb(255, 255, 255)), 96);
    EXPECT_EQ(CountColour(before, qRgb(255, 0, 0)), 96) << "a copy taken before keeps its pixels";
    ASSERT_TRUE(dc.Begin());
    EXPECT_FALSE(dc.SetSize(12, 8)) << "not while drawing";
    dc.GetPainter()->fillRect(0, 0, 2, 2, Qt::blue);
    ASSERT_TRUE(dc.End());
    EXPECT_EQ(CountColour(*dc.GetBitmap(), qRgb(0, 0, 255)), 4);
}

TEST(MemoryDC, FillWithANullOrEmptyRectangleFillsAll)
{
    for (bool bDrawing : {false, true}) {
        CMemoryDC dc;
        ASSERT_TRUE(dc.SetSize(20, 10));
        if (bDrawing) {
            ASSERT_TRUE(dc.Begin());
        }
        dc.Fill(nullptr, Qt::green);
        EXPECT_EQ(CountColour(*dc.GetBitmap(), qRgb(0, 255, 0)), 200) << bDrawing;
        for (const QRect empty : {QRect(3, 3, 0, 5), QRect(3, 3, 5, 0), QRect()}) {
            dc.Fill(nullptr, Qt::white);
            dc.Fill(&empty, Qt::red);
            EXPECT_EQ(CountColour(*dc.GetBitmap(), qRgb(255, 0, 0)), 200) << bDrawing;
        }
        const QRect part(2, 1, 3, 4);
        dc.FillBrush(&part, QBrush(Qt::blue));
        if (bDrawing) {
            EXPECT_TRUE(dc.End());
        }
        EXPECT_EQ(ExtentOf(*dc.GetBitmap(), qRgb(0, 0, 255)), part);
        EXPECT_EQ(CountColour(*dc.GetBitmap(), qRgb(255, 0, 0)), 200 - 12);
    }
    CMemoryDC none;
    none.Fill(nullptr, Qt::red); // no picture: nothing happens
    EXPECT_EQ(none.GetBitmap(), nullptr);
}

// A whole fill while drawing lands where and how the painter's own fill would: only
// inside its clip, moved with its transform, blended at its opacity, and white and black
// alike (white goes another, faster way).
TEST(MemoryDC, WholeFillWhileDrawingFollowsThePainter)
{
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    for (const QRgb colour : {white, black}) {
        const QRgb ground = colour == white ? black : white;
        CMemoryDC dc;
        ASSERT_TRUE(dc.SetSize(20, 10));
        ASSERT_TRUE(dc.Begin());
        dc.GetPainter()->fillRect(0, 0, 20, 10, QColor(ground));
        dc.GetPainter()->setClipRect(QRect(2, 3, 4, 5));
        dc.Fill(nullptr, QColor(colour));
        EXPECT_EQ(ExtentOf(*dc.GetBitmap(), colour), QRect(2, 3, 4, 5)) << colour;
        EXPECT_EQ(CountColour(*dc.GetBitmap(), colour), 20) << colour;

        dc.GetPainter()->setClipping(false);
        dc.GetPainter()->fillRect(0, 0, 20, 10, QColor(ground));
        dc.GetPainter()->translate(15, 0);
        dc.Fill(nullptr, QColor(colour));
        EXPECT_EQ(ExtentOf(*dc.GetBitmap(), colour), QRect(15, 0, 5, 10)) << colour;

        dc.GetPainter()->resetTransform();
        dc.GetPainter()->fillRect(0, 0, 20, 10, QColor(ground));
        dc.GetPainter()->setOpacity(0.5);
        dc.Fill(nullptr, QColor(colour));
        EXPECT_EQ(CountColour(*dc.GetBitmap(), colour), 0) << "blended, not replaced: " << colour;
        EXPECT_EQ(CountColour(*dc.GetBitmap(), ground), 0) << colour;

        dc.GetPainter()->setOpacity(1.0);
        dc.Fill(nullptr, QColor(colour));
        EXPECT_EQ(CountColour(*dc.GetBitmap(), colour), 200) << colour;
        // A half-transparent brush blends over what is there in place of replacing it.
        dc.GetPainter()->fillRect(0, 0, 20, 10, QColor(ground));
        QColor half(colour);
        half.setAlpha(128);
        dc.Fill(nullptr, half);
        EXPECT_EQ(CountColour(*dc.GetBitmap(), colour), 0) << colour;
        EXPECT_EQ(CountColour(*dc.GetBitmap(), ground), 0) << colour;
        ASSERT_TRUE(dc.End());
    }
}

TEST(DibImage, BitmapToDibHeaderAndRoundTrips)
{
    const QImage image = Gradient(13, 7);
    const HDIB h = BitmapToDib(image, nullptr, 0, BI_RGB);
    ASSERT_NE(h, 0u);
    const BitmapInfoHeader header = HeaderOf(h);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 13);
    EXPECT_EQ(header.biHeight, 7);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 32); // the picture's own depth
    EXPECT_EQ(header.biCompression, BI_RGB);
    EXPECT_EQ(header.biSizeImage, 13u * 4 * 7);
    EXPECT_EQ(header.biXPelsPerMeter, 2953);
    EXPECT_EQ(header.biYPelsPerMeter, 2953);
    EXPECT_EQ(header.biClrUsed, 0u);
    // Bottom-up: the bottom row of the picture is stored first.
    uint8_t* p = DibLock(h);
    EXPECT_EQ(p[40 + 0], qBlue(image.pixel(0, 6)));
    EXPECT_EQ(p[40 + 2], qRed(image.pixel(0, 6)));
    EXPECT_EQ(*DibPixelPtr(p, 5, 0), qBlue(image.pixel(5, 0)));
    DibUnlock(h);
    EXPECT_EQ(DibToBitmap(h, nullptr), image);
    DibFree(h);

    const HDIB h24 = BitmapToDib(image, nullptr, 24, BI_RGB);
    ASSERT_NE(h24, 0u);
    EXPECT_EQ(HeaderOf(h24).biSizeImage, 40u * 7); // 39 bytes padded to 40
    EXPECT_EQ(DibToBitmap(h24, nullptr), image);
    DibFree(h24);

    // Up to 8 bits: the palette's colours, each pixel the nearest one.
    const auto cube = CreateDefaultPalette();
    QImage cubeColours(9, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const SPaletteEntry& e = cube->m_entries[static_cast<size_t>((x * 29 + y * 53) % 256)];
            cubeColours.setPixel(x, y, qRgb(e.peRed, e.peGreen, e.peBlue));
        }
    const HDIB h8 = BitmapToDib(cubeColours, cube.get(), 8, BI_RGB);
    ASSERT_NE(h8, 0u);
    EXPECT_EQ(HeaderOf(h8).biClrUsed, 256u);
    EXPECT_EQ(DibToBitmap(h8, nullptr), cubeColours);
    DibFree(h8);

    QImage blackWhite(11, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x)
            blackWhite.setPixel(x, y, (x + y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    for (int nBits : {1, 4}) {
        const HDIB hSmall = BitmapToDib(blackWhite, nullptr, nBits, BI_RGB);
        ASSERT_NE(hSmall, 0u);
        EXPECT_EQ(HeaderOf(hSmall).biClrUsed, 1u << nBits);
        EXPECT_EQ(DibToBitmap(hSmall, nullptr), blackWhite) << nBits;
        DibFree(hSmall);
    }
    QImage nearBlue(2, 1, QImage::Format_RGB32);
    nearBlue.setPixel(0, 0, qRgb(10, 0, 250));
    nearBlue.setPixel(1, 0, qRgb(250, 240, 10));
    const HDIB hNear = BitmapToDib(nearBlue, nullptr, 4, BI_RGB);
    const QImage nearest = DibToBitmap(hNear, nullptr);
    EXPECT_EQ(nearest.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(nearest.pixel(1, 0), qRgb(255, 255, 0));
    DibFree(hNear);

    EXPECT_EQ(BitmapToDib(QImage(), nullptr, 0, BI_RGB), 0u);
    EXPECT_EQ(BitmapToDib(image, nullptr, 8, BI_RLE8), 0u); // compressed rows are not made
    EXPECT_EQ(BitmapToDib(image, nullptr, 12, BI_RGB), 0u);
}

TEST(DibImage, DibToBitmapReadsEveryDepthTheRightWayUp)
{
    // 2 x 2, top row red / green, bottom row blue / white, in each depth and row order.
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const QRgb expect[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}};
    for (int nBits : {1, 4, 8, 16, 24, 32}) {
        for (bool bTopDown : {false, true}) {
            const auto entry = [&](int i) { return nBits == 1 ? (i ? 0xFFFFFF : 0x0000FF) : colours[i % 4]; };
            // index of the colour at (x, picture row)
            const auto index = [&](int x, int row) { return row * 2 + x; };
            const auto byte = [&](int stored, size_t b) -> uint8_t {
                const int row = bTopDown ? stored : 1 - stored;
                auto rgb = [&](int x) { return colours[index(x, row)]; };
                switch (nBits) {
                case 4:
                    return b == 0 ? static_cast<uint8_t>(index(0, row) << 4 | index(1, row)) : 0;
                case 8:
                    return b < 2 ? static_cast<uint8_t>(index(static_cast<int>(b), row)) : 0;
                case 16: {
                    if (b >= 4)
                        return 0;
                    const uint32_t c = rgb(static_cast<int>(b / 2));
                    const uint16_t v =
                        static_cast<uint16_t>(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
                    return static_cast<uint8_t>(b % 2 ? v >> 8 : v);
                }
                case 24:
                    return b < 6 ? static_cast<uint8_t>(rgb(static_cast<int>(b / 3)) >> (8 * (b % 3))) : 0;
                case 32:
                    return b % 4 == 3 ? 0 : static_cast<uint8_t>(rgb(static_cast<int>(b / 4)) >> (8 * (b % 4)));
                }
                return 0;
            };
            if (nBits == 1) {
                // Only two colours: the bottom row white / blue.
                const std::vector<uint8_t> bytes =
                    MakeDibBytes({2, bTopDown ? -2 : 2, 1}, entry, [&](int stored, size_t b) -> uint8_t {
                        const int row = bTopDown ? stored : 1 - stored;
                        return b == 0 ? (row == 0 ? 0x80 : 0x40) : 0;
                    });
                const HDIB h = DibCreate(bytes);
                const QImage image = DibToBitmap(h, nullptr);
                EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << bTopDown;
                EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255)) << bTopDown;
                EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255)) << bTopDown;
                EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255)) << bTopDown;
                DibFree(h);
                continue;
            }
            const HDIB h = DibCreate(MakeDibBytes({2, bTopDown ? -2 : 2, nBits}, entry, byte));
            const QImage image = DibToBitmap(h, nullptr);
            ASSERT_EQ(image.size(), QSize(2, 2)) << nBits;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    EXPECT_EQ(image.pixel(x, y), expect[y][x])
                        << nBits << " bits, top-down " << bTopDown << " at " << x << "," << y;
            DibFree(h);
        }
    }

    // A colour table shorter than the pixel values reach: the rest reads as black.
    const HDIB shortTable = DibCreate(MakeDibBytes(
        {2, 1, 8, 1}, [](int) { return 0xFF0000; },
        [](int, size_t b) { return static_cast<uint8_t>(b == 1 ? 200 : 0); }));
    const QImage image = DibToBitmap(shortTable, nullptr);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
    DibFree(shortTable);
    EXPECT_TRUE(DibToBitmap(shortTable, nullptr).isNull()); // freed
    EXPECT_TRUE(DibToBitmap(0, nullptr).isNull());
}

TEST(DibImage, PaintDibScalesByTheAspectRules)
{
    // 200 x 50, bottom-up: the upper half red, the lower half blue.
    const HDIB h = DibCreate(MakeDibBytes(
        {200, 50, 8, 2}, [](int i) { return i ? 0x0000FF : 0xFF0000; },
        [](int stored, size_t) { return static_cast<uint8_t>(stored < 25 ? 1 : 0); }));
    ASSERT_NE(h, 0u);
    struct Row
    {
        int w, h;
        QRect drawn;
    };
    const Row rows[] = {
        {0, 100, QRect(5, 7, 400, 100)}, {100, 0, QRect(5, 7, 100, 25)}, {0, 0, QRect(5, 7, 200, 50)},
        {30, 80, QRect(5, 7, 30, 80)},   {0, 3, QRect(5, 7, 12, 3)},
    };
    for (const Row& r : rows) {
        QImage target(500, 200, QImage::Format_RGB32);
        target.fill(Qt::white);
        EXPECT_EQ(PaintDib(static_cast<QPaintDevice*>(&target), 5, 7, r.w, r.h, h, true), 50);
        const QRect red = ExtentOf(target, qRgb(255, 0, 0));
        const QRect blue = ExtentOf(target, qRgb(0, 0, 255));
        EXPECT_EQ(red | blue, r.drawn) << r.w << " x " << r.h;
        EXPECT_EQ(red.top(), r.drawn.top()) << "the picture is upright";
        EXPECT_EQ(blue.bottom(), r.drawn.bottom());
        EXPECT_EQ(CountColour(target, qRgb(255, 255, 255)), 500 * 200 - r.drawn.width() * r.drawn.height());
    }

    QImage untouched(50, 50, QImage::Format_RGB32);
    untouched.fill(Qt::white);
    const QImage before = untouched.copy();
    QPainter painter(&untouched);
    DibFree(h);
    EXPECT_EQ(PaintDib(&painter, 0, 0, 10, 10, h, false), 0); // a freed handle
    EXPECT_EQ(PaintDib(&painter, 0, 0, 10, 10, HDIB{12345}, false), 0);
    painter.end();
    EXPECT_EQ(untouched, before);
    EXPECT_EQ(PaintDib(static_cast<QPainter*>(nullptr), 0, 0, 0, 0, h, false), 0);
    QWidget widget; // not in a paint event: no painter opens on it
    const HDIB small = DibCreate(MakeDibBytes({2, 2, 24}));
    EXPECT_EQ(PaintDib(&widget, 0, 0, 0, 0, small, false), 0);
    DibFree(small);
}

TEST(DibImage, MemoryFrameCopiedToAWidgetShowsWhatWasDrawn)
{
    // A view's paint: the DIB into the surface, the surface onto the window.
    const QImage picture = Gradient(40, 20);
    const HDIB h = BitmapToDib(picture, nullptr, 24, BI_RGB);
    CMemoryDC dc;
    ASSERT_TRUE(dc.SetSize(100, 50));

    class CView : public QWidget
    {
    public:
        explicit CView(CMemoryDC& dc) : m_dc(dc) {}
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.drawImage(0, 0, *m_dc.GetBitmap());
        }
        CMemoryDC& m_dc;
    } view(dc);
    view.resize(100, 50);

    ASSERT_TRUE(dc.Begin(&view));
    dc.Fill(nullptr, Qt::yellow);
    EXPECT_EQ(PaintDib(dc.GetPainter(), 10, 5, 0, 0, h, false), 20);
    ASSERT_TRUE(dc.End());
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(10, 5, 40, 20), picture);
    EXPECT_EQ(CountColour(shown, qRgb(255, 255, 0)), 100 * 50 - 40 * 20);
    DibFree(h);
}

TEST(DibImage, LoadPaletteBitmapFromAModule)
{
    const std::vector<uint8_t> bytes = MakeDibBytes(
        {3, 2, 8, 2}, [](int i) { return i ? 0x00FF00 : 0x000080; },
        [](int stored, size_t b) { return static_cast<uint8_t>(stored == 1 && b == 0); });
    std::vector<uint8_t> cut = bytes;
    cut.resize(cut.size() - 1);
    const SResBitmap table[] = {{200, nullptr, bytes.data(), bytes.size()}, {201, nullptr, cut.data(), cut.size()}};
    const CResTable module(table);
    const QImage image = LoadPaletteBitmap(&module, 200);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 128));
    EXPECT_TRUE(LoadPaletteBitmap(&module, 201).isNull());
    EXPECT_TRUE(LoadPaletteBitmap(&module, 202).isNull());
    EXPECT_TRUE(LoadPaletteBitmap(nullptr, 200).isNull());
}

TEST(DibImage, TheProgramsStartPictureLeavesTheVersionBandLight)
{
    const CResModule& own = GetOwnBitmaps();
    const HDIB hDib = LoadDibResource(&own, 200);
    ASSERT_NE(hDib, 0u);
    const auto layout = DibGetLayout(hDib);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->nBitCount, 24);
    DibFree(hDib);
    const auto palette = CreatePaletteFromBitmapRes(&own, 200);
    ASSERT_TRUE(palette); // a true-colour picture: the colour cube
    EXPECT_EQ(palette->GetEntryCount(), 256);

    const QImage picture = LoadPaletteBitmap(&own, 200);
    ASSERT_EQ(picture.size(), QSize(400, 260));
    // The start-up writes the version line at (12, 84) in navy, 16 points bold: the
    // picture behind it must be light, and the picture as a whole is not blank.
    double sum = 0;
    int n = 0;
    for (int y = 84; y < 108; ++y)
        for (int x = 12; x < 240; ++x, ++n)
            sum += qGray(picture.pixel(x, y));
    EXPECT_GT(sum / n, 200.0);
    EXPECT_LT(CountColour(picture, picture.pixel(0, 0)), 400 * 260 / 2);
    const QString folder = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    picture.save(folder + QStringLiteral("/start_picture.png"));
    EXPECT_TRUE(LoadPaletteBitmap(&own, 201).isNull());
}

TEST(DibImage, PaintDibDrawsTheSameStraightIntoAPictureAsThroughACopy)
{
    // 8-bit, 60 x 30, every pixel its own mix of column and row.
    const HDIB h = DibCreate(MakeDibBytes(
        {60, 30, 8}, [](int i) { return static_cast<uint32_t>((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | i); },
        [](int stored, size_t b) { return static_cast<uint8_t>((b * 5 + static_cast<size_t>(stored) * 17) % 256); }));
    ASSERT_NE(h, 0u);
    struct Row
    {
        const char* what;
        QRect target;
        QPoint shift; // painter translation
        QRegion clip; // empty: none
    };
    const Row rows[] = {
        {"inside", QRect(10, 5, 120, 60), {}, {}},
        {"shrunk", QRect(3, 4, 25, 11), {}, {}},
        {"over the top-left edge", QRect(-30, -10, 250, 90), {}, {}},
        {"over the bottom-right edge", QRect(150, 70, 100, 80), {}, {}},
        {"shifted painter", QRect(10, 5, 77, 33), {7, 3}, {}},
        {"clipped", QRect(0, 0, 180, 90), {}, QRegion(20, 20, 100, 50)},
        {"two clip rectangles", QRect(0, 0, 180, 90), {}, QRegion(20, 20, 30, 30) + QRegion(90, 40, 30, 30)},
        {"nothing visible", QRect(300, 300, 50, 50), {}, {}},
    };
    for (const Row& r : rows) {
        // Drawn straight into an RGB32 picture; and into a picture the painter has to
        // convert into, which takes the copy.
        QImage direct(200, 100, QImage::Format_RGB32);
        QImage copied(200, 100, QImage::Format_ARGB32);
        for (QImage* image : {&direct, &copied}) {
            image->fill(Qt::white);
            QPainter painter(image);
            painter.translate(r.shift);
            if (!r.clip.isEmpty())
                painter.setClipRegion(r.clip);
            EXPECT_EQ(PaintDib(&painter, r.target.x(), r.target.y(), r.target.width(), r.target.height(), h, false),
                      30);
        }
        EXPECT_EQ(direct, copied.convertToFormat(QImage::Format_RGB32)) << r.what;
        // No colour of the table is white: what is white was not drawn on.
        QRegion drawn = QRegion(r.target.translated(r.shift)) & direct.rect();
        if (!r.clip.isEmpty())
            drawn &= r.clip;
        int area = 0;
        for (const QRect& part : drawn)
            area += part.width() * part.height();
        EXPECT_EQ(CountColour(direct, qRgb(255, 255, 255)), 200 * 100 - area) << r.what;
        if (!r.clip.isEmpty()) {
            for (const QPoint outside : {QPoint(19, 19), QPoint(10, 60), QPoint(150, 20)})
                EXPECT_EQ(direct.pixel(outside), qRgb(255, 255, 255)) << r.what;
        }
    }

    // A whole-number enlargement repeats each pixel.
    const QImage source = DibToBitmap(h, nullptr);
    QImage twice(120, 90, QImage::Format_RGB32);
    QPainter painter(&twice);
    PaintDib(&painter, 0, 0, 120, 90, h, false);
    painter.end();
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(twice.pixel(x, y), source.pixel(x / 2, y / 3)) << x << "," << y;
    DibFree(h);
}

TEST(DibImage, PaintDibSamplesTheSourcePixelUnderEachTargetPixelAtEveryDepth)
{
    // Every depth, bottom-up and top-down, 13 x 7 (odd, so that 24-bit rows end in
    // padding and the last columns are read byte by byte): stretched to an enlargement,
    // a reduction and the own size, each target pixel must be the source pixel under its
    // centre, as the DIB's own picture shows it.
    for (const int nBits : {1, 4, 8, 16, 24, 32}) {
        for (const bool bTopDown : {false, true}) {
            const HDIB h = DibCreate(MakeDibBytes(
                {13, bTopDown ? -7 : 7, nBits},
                [](int i) { return static_cast<uint32_t>((i * 53 % 256) << 16 | (i * 29 % 256) << 8 | (i * 71 % 256)); },
                [](int stored, size_t b) { return static_cast<uint8_t>(b * 41 + static_cast<size_t>(stored) * 97 + 3); }));
            ASSERT_NE(h, 0u);
            const QImage source = DibToBitmap(h, nullptr);
            ASSERT_EQ(source.size(), QSize(13, 7));
            for (const QSize size : {QSize(40, 23), QSize(5, 3), QSize(13, 7), QSize(1, 1)}) {
                QImage target(size, QImage::Format_RGB32);
                target.fill(Qt::white);
                QPainter painter(&target);
                EXPECT_EQ(PaintDib(&painter, 0, 0, size.width(), size.height(), h, false), 7);
                painter.end();
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        const int sx = (2 * x + 1) * 13 / (2 * size.width());
                        const int sy = (2 * y + 1) * 7 / (2 * size.height());
                        ASSERT_EQ(target.pixel(x, y), source.pixel(sx, sy))
                            << nBits << " bits, top-down " << bTopDown << ", " << size.width() << " x "
                            << size.height() << " at " << x << "," << y;
                    }
                }
            }
            DibFree(h);
        }
    }
}

TEST(DibImage, PictureFrameGivesThePixelsOfAFillFollowedByPaintDib)
{
    // 24-bit 30 x 20 with a different colour in every pixel, none of them the
    // background's or the surface's earlier colour.
    const HDIB h = BitmapToDib(Gradient(30, 20), nullptr, 24, BI_RGB);
    ASSERT_NE(h, 0u);
    const HDIB freed = BitmapToDib(Gradient(4, 4), nullptr, 24, BI_RGB);
    DibFree(freed);
    const QColor background(12, 200, 34);
    struct Row
    {
        const char* what;
        QRect target; // width or height 0: by the aspect rules
        HDIB hDib;
        bool bDrawing;  // inside Begin/End
        QPoint shift;   // painter translation
        QColor colour;  // of the fill
        int nLines;     // PaintDib's answer
    };
    const Row rows[] = {
        {"covers the surface exactly", QRect(0, 0, 80, 50), h, true, {}, background, 20},
        {"inside, bands on all four sides", QRect(10, 5, 45, 30), h, true, {}, background, 20},
        {"over the top-left edge", QRect(-7, -4, 50, 30), h, true, {}, background, 20},
        {"over the bottom-right edge", QRect(60, 35, 50, 30), h, true, {}, background, 20},
        {"larger than the surface", QRect(-5, -5, 100, 70), h, true, {}, background, 20},
        {"own size from zeros", QRect(3, 9, 0, 0), h, true, {}, background, 20},
        {"height from the width", QRect(20, 2, 15, 0), h, true, {}, background, 20},
        {"beside the surface", QRect(90, 60, 20, 20), h, true, {}, background, 20},
        {"outside Begin and End", QRect(10, 5, 45, 30), h, false, {}, background, 20},
        {"shifted painter", QRect(10, 5, 45, 30), h, true, {4, 3}, background, 20},
        {"translucent background", QRect(10, 5, 45, 30), h, true, {}, QColor(200, 10, 10, 100), 20},
        {"no picture", QRect(10, 5, 45, 30), freed, true, {}, background, 0},
    };
    for (const Row& r : rows) {
        QImage result[2];
        for (int path = 0; path < 2; ++path) {
            CMemoryDC dc;
            ASSERT_TRUE(dc.SetSize(80, 50));
            dc.Fill(nullptr, QColor(250, 240, 5)); // what the previous frame left
            if (r.bDrawing) {
                ASSERT_TRUE(dc.Begin());
                dc.GetPainter()->translate(r.shift);
            }
            const QRect& t = r.target;
            if (path == 0) {
                // As the views drew before: the whole surface, then the picture.
                const bool bOwn = !dc.IsDrawing();
                if (bOwn) {
                    ASSERT_TRUE(dc.Begin());
                }
                dc.Fill(nullptr, r.colour);
                EXPECT_EQ(PaintDib(dc.GetPainter(), t.x(), t.y(), t.width(), t.height(), r.hDib, false), r.nLines)
                    << r.what;
                if (bOwn)
                    dc.End();
            } else {
                EXPECT_EQ(PaintDibFrame(dc, t.x(), t.y(), t.width(), t.height(), r.hDib, r.colour), r.nLines)
                    << r.what;
                EXPECT_EQ(dc.IsDrawing(), r.bDrawing) << r.what;
            }
            if (r.bDrawing)
                dc.End();
            result[path] = dc.GetBitmap()->copy();
        }
        EXPECT_EQ(result[1], result[0]) << r.what;
        // An opaque frame under a painter that is not shifted leaves nothing of the
        // previous one.
        if (r.colour.alpha() == 255 && r.shift.isNull()) {
            EXPECT_EQ(CountColour(result[1], qRgb(250, 240, 5)), 0) << r.what;
        }
    }
    EXPECT_EQ(CountColour(Gradient(30, 20), background.rgb()), 0);

    CMemoryDC none;
    EXPECT_EQ(PaintDibFrame(none, 0, 0, 10, 10, h, background), 0);
    DibFree(h);
}

TEST(DibImage, PaintDibInAPaintEventDrawsWhatItDrawsIntoAPicture)
{
    // A view inside a window paints the DIB in its paint event: shown (the stretch may go
    // straight into the window's backing store), grabbed, and repainted in part. What it
    // shows must be what the same calls draw into a picture of the view's size.
    const HDIB h = BitmapToDib(Gradient(30, 20), nullptr, 24, BI_RGB);
    ASSERT_NE(h, 0u);
    class CView : public QWidget
    {
    public:
        using QWidget::QWidget;
        QRect m_target;
        void Draw(QPainter& painter) const
        {
            painter.fillRect(QRect(0, 0, 120, 80), Qt::white);
            PaintDib(&painter, m_target.x(), m_target.y(), m_target.width(), m_target.height(), m_hDib, false);
        }
        HDIB m_hDib = 0;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            Draw(painter);
        }
    };
    QWidget window;
    window.resize(200, 120);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 250));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    CView view(&window);
    view.m_hDib = h;
    view.setGeometry(30, 20, 120, 80);
    ASSERT_TRUE(ShowExposed(window));

    const auto expected = [&view](const QRect& target) {
        QImage image(120, 80, QImage::Format_RGB32);
        QPainter painter(&image);
        const QRect kept = view.m_target;
        view.m_target = target;
        view.Draw(painter);
        view.m_target = kept;
        return image;
    };
    const auto shown = [&window] {
        return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    const QRect targets[] = {QRect(10, 5, 45, 30), QRect(-8, -6, 60, 40), QRect(90, 60, 50, 40),
                             QRect(-10, -10, 140, 100)};
    for (const QRect& target : targets) {
        SCOPED_TRACE(testing::Message() << target.x() << "," << target.y() << " " << target.width() << " x "
                                        << target.height());
        view.m_target = target;
        view.repaint();
        const QImage screen = shown();
        ASSERT_EQ(screen.size(), QSize(200, 120));
        EXPECT_EQ(screen.copy(30, 20, 120, 80), expected(target)) << "window";
        // Nothing of the window around the view is drawn on.
        int around = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (!QRect(30, 20, 120, 80).contains(x, y))
                    around += screen.pixel(x, y) != qRgb(10, 20, 250);
        EXPECT_EQ(around, 0) << "window";
        EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), expected(target)) << "grab";
    }

    // A repaint of part of the view touches only that part.
    view.m_target = targets[0];
    view.repaint();
    const QImage before = shown();
    view.m_target = targets[3];
    const QRect part(20, 10, 40, 30);
    view.repaint(part);
    const QImage after = shown();
    const QImage whole = expected(targets[3]);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(after.pixel(30 + x, 20 + y), part.contains(x, y) ? whole.pixel(x, y) : before.pixel(30 + x, 20 + y))
                << x << "," << y;
    DibFree(h);
}
