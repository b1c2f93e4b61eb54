// Control ids of dialog controls (kept as a widget property, as a dialog template
// would give them), lookup by id, and tool tips of controls from the string resource
// of the same id.
// GUI thread only.
#pragma once

#include <QString>

class QWidget;

void SetDlgCtrlID(QWidget* pControl, int nId);
// 0 when the widget has no id.
int GetDlgCtrlID(const QWidget* pControl);
// The descendant of pParent with control id nId; null when none.
QWidget* GetDlgItem(QWidget* pParent, int nId);

// The tool tip of a control: the string resource whose id is the control's id; false
// for a null control, a control with id 0, or no such string.
bool OnControlToolTipText(const QWidget* pControl, QString& text);
// Makes the controls of pDialog show those tool tips when the mouse rests on them.
void EnableControlToolTips(QWidget* pDialog);
