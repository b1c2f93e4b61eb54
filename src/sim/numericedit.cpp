// The delayed-reading entry field.
#include "sim/numericedit.h"

#include <QTimerEvent>

// Each key press restarts a wait, and the timer event that ends it parses the text into the public
// fields.
CNumericEdit::CNumericEdit(QWidget* pParent) : QLineEdit(pParent) {}

void CNumericEdit::keyPressEvent(QKeyEvent* pEvent)
{
    QLineEdit::keyPressEvent(pEvent);
    m_timer.start(m_nDelay, this);
    m_nTimer = 1;
}

void CNumericEdit::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() != m_timer.timerId()) {
        QLineEdit::timerEvent(pEvent);
        return;
    }
    m_timer.stop();
    m_nTimer = 0;
    // Keys that changed no text leave this false, so the last reading stays.
    if (!isModified())
        return;
    setModified(false);
    const SNumericEntry e = ParseNumericEntry(text().toStdString());
    m_fValue = e.fValue;
    m_bPrefixF = e.bPrefixF;
    m_bPrefixHash = e.bPrefixHash;
    m_bEmpty = e.bEmpty;
}
