// What a widget painted, kept as pictures copied from the window's surface: the same
// widget in the same state over the same pixels beneath it (the next window of its kind)
// copies them in place of painting again. Only for a surface that is an image at one pixel
// a point; anything else paints as usual.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>

#include <vector>

class QPainter;
class QRegion;
class QWidget;

class CSurfacePictures
{
public:
    explicit CSurfacePictures(size_t kept = 4) : m_kept(kept) {}

    // A painting begun: what End needs to keep it.
    struct SPending
    {
        QImage* pSurface = nullptr;
        QPoint at;
        std::vector<QRect> areas;
        std::vector<QImage> beneath;
        QByteArray key;
        QPalette palette;
        QFont font;
        const void* style = nullptr;
        bool bKeep = false;
    };

    // Before a widget paints `areas` (its own coordinates) in the state `key` names
    // (everything its look depends on but its palette, font and style, which are
    // compared here): true when a picture of them over the same pixels was copied onto
    // the surface through the painter (nothing is left to paint). Else the widget
    // paints (the painter may be ended first) and calls End.
    bool Begin(QPainter& p, const QWidget* pWidget, const QRegion& painted, std::vector<QRect> areas,
               QByteArray key, SPending& pending);
    // After the painting: kept when it covered the areas whole.
    void End(SPending& pending);
    void Clear() { m_pictures.clear(); }
    // Copies a picture onto a surface of its format at a point, row by row (the painter's
    // image drawing splits a tall picture among threads, whose hand-over costs more than
    // the copy); false when it does not fit there.
    static bool CopyOnto(QImage& surface, const QImage& picture, const QPoint& at);
    size_t Count() const { return m_pictures.size(); }
    // A state key made of numbers.
    static QByteArray KeyOf(const std::vector<int>& values)
    {
        return QByteArray(reinterpret_cast<const char*>(values.data()),
                          static_cast<qsizetype>(values.size() * sizeof(int)));
    }

private:
    struct SPicture
    {
        QByteArray key;
        QPalette palette;
        QFont font;
        const void* style = nullptr;
        QImage::Format format = QImage::Format_Invalid;
        std::vector<QRect> areas;
        std::vector<QImage> beneath;
        std::vector<QImage> painted;
    };
    std::vector<SPicture> m_pictures;
    size_t m_kept;
};
