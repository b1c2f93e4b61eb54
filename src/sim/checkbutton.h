// CCheckButton: a check box that only shows an output state; setting the state it
// already has does nothing (no repaint, no signal).
// GUI thread only.
#pragma once

#include <QCheckBox>

class CCheckButton : public QCheckBox
{
public:
    explicit CCheckButton(QWidget* pParent = nullptr);
    // 0 unchecked, 1 checked, 2 indeterminate.
    void SetCheck(int nState);
    int GetCheck() const;
    // State changes made (for the checks that an unchanged state does nothing).
    int m_nChangeCount = 0;
};
