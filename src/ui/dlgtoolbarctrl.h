// CDlgToolBarCtrl: a flat toolbar inside a dialog or form view; its buttons come from
// a list of command ids, their images from a toolbar template, their tool tips from the
// string resources of the ids. A button click is sent to the owner's handler by id.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include <QPointer>
#include <QToolBar>

#include <functional>
#include <utility>
#include <vector>

class CDlgToolBarCtrl : public QToolBar
{
public:
    CDlgToolBarCtrl();

    // A flat bar with tool tips at (x, y) in pParent, id 59392.
    virtual bool Create(QWidget* pParent, int x, int y);
    // Appends a command id; 0 adds a separator.
    void AddButton(unsigned nCmdId);
    // One button per listed id (a separator for 0), images in the order of the
    // non-separator ids taken from toolbar template nBitmapId; false when no id was added.
    bool CreateButtons(unsigned nBitmapId);

    QAction* GetButton(unsigned nCmdId) const;
    void EnableButton(unsigned nCmdId, bool bEnable);
    void HideButton(unsigned nCmdId, bool bHide);
    // The tool tip of a command (string resource; the part after the newline).
    static QString GetToolTipText(unsigned nCmdId);

    // Called with the command id when a button is clicked.
    std::function<void(unsigned)> m_onCommand;

private:
    std::vector<unsigned> m_ids;
    // The button made for each command id by CreateButtons (the first one of an id), so
    // that a view enabling its buttons after every change does not search the bar's
    // actions; a button no longer on the bar is searched for again.
    std::vector<std::pair<unsigned, QPointer<QAction>>> m_buttons;
};
