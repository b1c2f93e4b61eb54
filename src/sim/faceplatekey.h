// CFaceplateKey: a front key of a simulated device, drawn from its released and pressed
// pictures (or, without pictures, as a framed rectangle with its text). It only holds
// its pressed state, which the family view reads every tick; it sends nothing.
// GUI thread only. A member of its faceplate; the widget is a child of the faceplate.
#pragma once

#include "sim/palettebitmap.h"

#include <QWidget>

class CResModule;
class CResName;

class CFaceplateKey : public QWidget
{
public:
    explicit CFaceplateKey(QWidget* pParent = nullptr);

    // Creates (or moves) the visible child window with the text at the rectangle.
    bool Create(const QString& text, const QRect& rect, QWidget* pParent, int nId);
    bool LoadBitmaps(const CResName& up, const CResName& down, const CResModule* pModule);
    // Stretched copies (0 for width or height: the down picture's own size).
    bool SetBitmaps(const CPaletteBitmap& up, const CPaletteBitmap& down, int nWidth, int nHeight, int nStretchMode);
    void SetPressed(bool bPressed);
    bool IsPressed() const { return m_bPressed; }
    bool HasBitmaps() const { return m_bHasBitmaps; }

    bool m_bPressed = false;
    CPaletteBitmap m_bmpUp;
    CPaletteBitmap m_bmpDown;
    bool m_bHasBitmaps = false;

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool m_bCaptured = false;
};
