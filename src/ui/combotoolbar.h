// CComboToolBar: a frame toolbar from a toolbar template that can hold drop-down
// lists in place of buttons (the list takes the button's command id).
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/datacombobox.h"

#include <QToolBar>

#include <map>

class CMDIFrameWnd;

class CComboToolBar : public QToolBar
{
public:
    explicit CComboToolBar(QWidget* pParent = nullptr);
    ~CComboToolBar() override;

    // Fills the bar from toolbar template nId with the command actions of pFrame
    // (standalone actions when pFrame is null); false when the template is missing.
    bool LoadToolBar(unsigned nId, CMDIFrameWnd* pFrame = nullptr);
    // The action of a button; null when the bar has no button with the id.
    QAction* FindButton(unsigned nId) const;

    // Turns button nId into a drop-down list with item values, nWidth pixels wide (less 5
    // pixels on each side), with the same id; null, and the bar unchanged, without such a
    // button.
    CDataComboBox* AddCombo(unsigned nId, int nWidth);
    QWidget* GetControl(unsigned nId) const;

private:
    std::map<unsigned, QWidget*> m_controls;
};
