// The toolbar with embedded drop-down lists.
#include "ui/combotoolbar.h"

#include "ui/dlgitem.h"
#include "ui/mdiframewnd.h"
#include "ui/menutemplate.h"
#include "ui/toolicons.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>

#include <algorithm>

// Builds a toolbar from a template and swaps chosen buttons for drop-down lists. LoadToolBar has
// to run before AddCombo, which looks for the action whose data is the id and puts the list in its
// place. The action then leaves the bar, and GetControl reaches the list through the map of
// controls.
CComboToolBar::CComboToolBar(QWidget* pParent) : QToolBar(pParent)
{
    setObjectName(QStringLiteral("ComboToolBar"));
}

CComboToolBar::~CComboToolBar() = default; // the controls are children of the bar

bool CComboToolBar::LoadToolBar(unsigned nId, CMDIFrameWnd* pFrame)
{
    if (pFrame)
        return pFrame->LoadToolBar(this, nId);
    std::vector<CToolbarButton> buttons;
    if (!LoadToolbarTemplate(nId, buttons))
        return false;
    clear();
    // Counts icons without the separators: in the row button, separator, button the second button
    // takes image 1.
    int nImage = 0;
    for (const CToolbarButton& button : buttons) {
        if (button.m_nId == 0) {
            addSeparator();
            continue;
        }
        QAction* pAction = addAction(LoadToolbarIcon(nId, nImage++, button.m_strIcon), LoadToolTipText(button.m_nId));
        pAction->setData(button.m_nId);
    }
    return true;
}

QAction* CComboToolBar::FindButton(unsigned nId) const
{
    // An action without data would convert to 0 and match an id of 0, hence the isValid test.
    for (QAction* pAction : actions())
        if (!pAction->isSeparator() && pAction->data().isValid() && pAction->data().toUInt() == nId)
            return pAction;
    return nullptr;
}

CDataComboBox* CComboToolBar::AddCombo(unsigned nId, int nWidth)
{
    QAction* pButton = FindButton(nId);
    // Tested before a widget is made, so a refused call leaves nothing behind on the bar.
    if (!pButton || m_controls.count(nId))
        return nullptr;
    // A holder of the separator's width with the list narrowed by 5 pixels each side; it
    // grows where the list's longest item would be cut at that width.
    auto* pHolder = new QWidget(this);
    pHolder->setFixedWidth(nWidth);
    auto* pLayout = new QHBoxLayout(pHolder);
    pLayout->setContentsMargins(5, 0, 5, 0);
    auto* pCombo = new CDataComboBox(pHolder);
    pCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The 10 is the two margins of 5. With nWidth 100, a size hint of 120 makes the holder 130
    // wide, while a hint of 80 leaves it at 100.
    const auto fit = [pHolder, pCombo, nWidth] { pHolder->setFixedWidth(std::max(nWidth, pCombo->sizeHint().width() + 10)); };
    QAbstractItemModel* pModel = pCombo->model();
    // The holder is the context object of these connections, so they end with it and fit does not
    // run on a deleted widget.
    connect(pModel, &QAbstractItemModel::rowsInserted, pHolder, fit);
    connect(pModel, &QAbstractItemModel::rowsRemoved, pHolder, fit);
    connect(pModel, &QAbstractItemModel::dataChanged, pHolder, fit);
    connect(pModel, &QAbstractItemModel::modelReset, pHolder, fit);
    pCombo->setFont(font());
    SetDlgCtrlID(pCombo, static_cast<int>(nId));
    pLayout->addWidget(pCombo);
    // The button marks the position, so it is removed after the holder has been inserted before
    // it.
    insertWidget(pButton, pHolder);
    removeAction(pButton);
    m_controls[nId] = pCombo;
    return pCombo;
}

QWidget* CComboToolBar::GetControl(unsigned nId) const
{
    const auto it = m_controls.find(nId);
    return it == m_controls.end() ? nullptr : it->second;
}
