// The dialog toolbar.
#include "ui/dlgtoolbarctrl.h"

#include "ui/dlgitem.h"
#include "ui/menutemplate.h"
#include "ui/toolicons.h"

#include <QAction>

#include <algorithm>

// Builds a fixed, icon-only toolbar from a list of command ids and reports clicks by id. Create
// places the bar in its parent, AddButton collects the ids, and CreateButtons then turns the whole
// list into actions, so the ids are added before it is called. Later enabling and hiding find the
// action again by its command id.
CDlgToolBarCtrl::CDlgToolBarCtrl()
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
}

bool CDlgToolBarCtrl::Create(QWidget* pParent, int x, int y)
{
    if (!pParent)
        return false;
    setParent(pParent);
    SetDlgCtrlID(this, 59392);
    // The size reaches to x 320 and y 15 but is at least 1 by 1: at (10, 5) it is 310 by 10.
    // CreateButtons later fits it to the buttons.
    setGeometry(x, y, std::max(320 - x, 1), std::max(15 - y, 1));
    // setParent hides a widget, so it has to be shown again.
    show();
    return true;
}

void CDlgToolBarCtrl::AddButton(unsigned nCmdId)
{
    m_ids.push_back(nCmdId);
}

bool CDlgToolBarCtrl::CreateButtons(unsigned nBitmapId)
{
    if (m_ids.empty())
        return false;
    // The bitmap holds one picture per listed command, numbered over the commands; the
    // template of the same id names them for the drawn stand-in.
    std::vector<CToolbarButton> images;
    LoadToolbarTemplate(nBitmapId, images);
    std::vector<std::string> names;
    for (const auto& image : images)
        if (image.m_nId != 0)
            names.push_back(image.m_strIcon);
    int nImage = 0;
    for (const unsigned id : m_ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        const size_t nName = static_cast<size_t>(nImage);
        // Ids 100, 0, 101 use images 0 and 1; an image beyond the template's names is named by its
        // number.
        const std::string name = nName < names.size() ? names[nName] : std::to_string(nImage);
        QAction* pAction = addAction(LoadToolbarIcon(nBitmapId, nImage++, name), QString());
        pAction->setData(id);
        if (std::none_of(m_buttons.begin(), m_buttons.end(), [id](const auto& b) { return b.first == id; }))
            m_buttons.emplace_back(id, pAction);
        pAction->setToolTip(GetToolTipText(id));
        pAction->setEnabled(true);
        // The handler is tested at the click, so the owner may set it after the buttons are made.
        connect(pAction, &QAction::triggered, this, [this, id] {
            if (m_onCommand)
                m_onCommand(id);
        });
    }
    adjustSize();
    return true;
}

QAction* CDlgToolBarCtrl::GetButton(unsigned nCmdId) const
{
    for (const auto& [id, pButton] : m_buttons)
        if (id == nCmdId) {
            // The QPointer is null once the action is deleted; an action taken off the bar still
            // exists but no longer counts.
            if (pButton && pButton->associatedObjects().contains(this))
                return pButton;
            break;
        }
    // Separators are skipped because their missing data reads as 0 and would match command 0.
    for (QAction* pAction : actions())
        if (!pAction->isSeparator() && pAction->data().toUInt() == nCmdId)
            return pAction;
    return nullptr;
}

void CDlgToolBarCtrl::EnableButton(unsigned nCmdId, bool bEnable)
{
    if (QAction* pAction = GetButton(nCmdId))
        pAction->setEnabled(bEnable);
}

void CDlgToolBarCtrl::HideButton(unsigned nCmdId, bool bHide)
{
    if (QAction* pAction = GetButton(nCmdId))
        pAction->setVisible(!bHide);
}

QString CDlgToolBarCtrl::GetToolTipText(unsigned nCmdId)
{
    return LoadToolTipText(nCmdId);
}
