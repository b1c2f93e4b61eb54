// CCommStatusBar: the status bar of the online, trend and simulation frames that shows
// the state of the connection to a device: a coloured background and, while running,
// a small animation of three bars moving between dots.
// GUI thread only.
#pragma once

#include <QColor>
#include <QStatusBar>

class CCommStatusBar : public QStatusBar
{
public:
    CCommStatusBar();

    // Creates the bar as a child of pParent (a main window takes it as its status bar).
    bool Create(QWidget* pParent, unsigned nId = 59393);
    bool IsCreated() const { return m_bCreated; }

    // 0 empty, 1 connecting (dark red), 2 running (next animation frame; teal with
    // pszText, else green), 3 the text pszText on teal. Does nothing before Create.
    void SetState(int nState, const char* pszText);

    const QString& GetText() const { return m_strText; }
    int GetAnimationFrame() const { return m_nFrame; }
    // The background colour set by the last SetState; invalid for the default.
    QColor GetBackColor() const { return m_crBack; }

    static const char* const kFrames[8];

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    int m_nFrame = 0;
    QColor m_crBack;
    bool m_bCreated = false;
};
