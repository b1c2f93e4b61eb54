// CDlgLayout: reads the edges of a dialog's controls in the dialog's client
// coordinates and moves them, for dialogs that lay themselves out on resize.
// GUI thread only. It borrows the dialog it lays out (m_pWnd), which outlives it.
#pragma once

#include <QRect>

class QWidget;

// Edge values that keep an edge, or move it so that the size stays.
inline constexpr int LAYOUT_KEEP = static_cast<int>(0x80000001u);
inline constexpr int LAYOUT_KEEP_SIZE = static_cast<int>(0x80000002u);

class CDlgLayout
{
public:
    virtual ~CDlgLayout() = default;

    // Binds the window; true when its client area is not empty.
    bool Attach(QWidget* pWnd);
    QWidget* GetWindow() const { return m_pWnd; }

    // Control nId (0 = the bound window) in client coordinates; false when missing.
    bool GetItemRect(unsigned nId, QRect& rect) const;
    int GetWidth(unsigned nId) const;
    int GetLeft(unsigned nId) const;
    int GetTop(unsigned nId) const;
    // The last pixel inside (right and bottom edge minus 1).
    int GetRight(unsigned nId) const;
    int GetBottom(unsigned nId) const;

    void MoveX(unsigned nId, int nLeft, int nRight);
    void MoveY(unsigned nId, int nTop, int nBottom);
    void Move(unsigned nId, int nLeft, int nTop, int nRight, int nBottom);

private:
    QWidget* Item(unsigned nId) const;
    QWidget* m_pWnd = nullptr;
};
