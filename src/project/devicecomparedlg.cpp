// The device compare dialog.
#include "project/devicecomparedlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows two device descriptors side by side in a read-only grid, under a message. The caller fills
// m_strMessage, m_bQuestion and both descriptors before the modal loop; OnInitDialog then hands
// them to the grid. Yes and No end the dialog with their own ids, while the information form
// offers Cancel instead.
CDeviceCompareDlg::CDeviceCompareDlg(QWidget* pParent) : CDialog(IDD_DEVICE_COMPARE, pParent)
{
    SetHelpTopic(kHelpTopic);
}

void CDeviceCompareDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pMessage = AddControl(new QLabel(this), IDC_DEVICE_COMPARE_MESSAGE);
    pMessage->setWordWrap(true);
    pLayout->addWidget(pMessage);
    m_grid = AddControl(new CDeviceSelectGrid(this), IDC_DEVICE_COMPARE_GRID);
    m_grid->setMinimumSize(620, 300);
    pLayout->addWidget(m_grid, 1);
    pLayout->addLayout(CreateButtonRow({IDYES, IDNO, IDCANCEL, IDHELP}));
    for (int id : {IDYES, IDNO})
        if (auto* pButton = GetItem<QPushButton>(id))
            connect(pButton, &QPushButton::clicked, this, [this, id] { EndDialog(id); });
}

bool CDeviceCompareDlg::OnInitDialog()
{
    HideHelpButton(this);
    if (auto* pMessage = GetItem<QLabel>(IDC_DEVICE_COMPARE_MESSAGE))
        pMessage->setText(QString::fromStdString(m_strMessage));
    for (int id : {IDYES, IDNO})
        if (QWidget* p = GetDlgItem(id))
            p->setVisible(m_bQuestion);
    if (QWidget* p = GetDlgItem(IDCANCEL))
        p->setVisible(!m_bQuestion);
    m_grid->m_pDevice = &m_project;
    m_grid->m_pCompareDevice = &m_device;
    // Both types are preset so that the type lists offer them even when they are switched off in
    // this installation.
    m_grid->m_nPresetType = m_project.m_nType;
    m_grid->m_nPresetType2 = m_device.m_nType;
    m_grid->m_bEditable = false;
    m_grid->m_bShowIdentity[0] = m_grid->m_bShowIdentity[1] = false;
    m_grid->m_bShowHeader = true;
    // The grid's fields must be set by now, since Refresh builds the rows from them.
    m_grid->Setup(0, nullptr);
    m_grid->Refresh(false);
    return true;
}
