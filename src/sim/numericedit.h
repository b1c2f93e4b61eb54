// CNumericEdit: an entry field of a simulation panel that reads its number once the
// operator has paused typing for m_nDelay ms. The family views copy its value and flags
// into the input image.
// GUI thread only.
#pragma once

#include "sim/numericentry.h"

#include <QBasicTimer>
#include <QLineEdit>

class CNumericEdit : public QLineEdit
{
public:
    explicit CNumericEdit(QWidget* pParent = nullptr);

    float m_fValue = 0.0f;
    bool m_bPrefixF = false;
    bool m_bPrefixHash = false;
    bool m_bEmpty = true;
    int m_nTimer = 0;
    int m_nDelay = 1000;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;

private:
    QBasicTimer m_timer;
};
