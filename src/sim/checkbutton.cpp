// The output check box.
#include "sim/checkbutton.h"

// Translates Qt's three check states to the numbers 0, 1 and 2 and back, and counts the changes
// made through SetCheck.
CCheckButton::CCheckButton(QWidget* pParent) : QCheckBox(pParent) {}

int CCheckButton::GetCheck() const
{
    const Qt::CheckState state = checkState();
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

void CCheckButton::SetCheck(int nState)
{
    if (nState == GetCheck())
        return;
    if (nState == 2)
        setTristate(true);
    // Values other than 1 and 2 uncheck the box.
    setCheckState(nState == 1 ? Qt::Checked : nState == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    ++m_nChangeCount;
}
