// The device-type selection dialog.
#include "project/deviceselectdlg.h"

#include <QVBoxLayout>

// Lets the user edit a device type and its options in a grid bound directly to m_device.
// OnInitDialog passes the caller's settings on before Refresh builds the rows, and OnOK completes
// the descriptor before the dialog closes.
CDeviceSelectDlg::CDeviceSelectDlg(QWidget* pParent) : CDialog(IDD_DEVICE_SELECT, pParent)
{
    SetHelpTopic(kHelpTopic);
}

void CDeviceSelectDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_grid = AddControl(new CDeviceSelectGrid(this), IDC_DEVICE_SELECT_GRID);
    m_grid->setMinimumSize(560, 360);
    pLayout->addWidget(m_grid, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

bool CDeviceSelectDlg::OnInitDialog()
{
    HideHelpButton(this);
    m_grid->m_bEditable = true;
    m_grid->m_pDevice = &m_device;
    m_grid->m_bHideEmptyRows = true;
    m_grid->m_bHideEmptyColumns = true;
    m_grid->m_nPresetType = m_nPresetType;
    m_grid->m_bFixedType = m_bFixedType;
    if (m_bModuleMode)
        m_grid->m_bModuleMode = true;
    // Must precede Refresh: the type list leaves out module types unless the descriptor has this
    // flag.
    m_device.m_bModuleContext = m_grid->m_bModuleMode;
    m_grid->Setup(0, nullptr);
    m_grid->Refresh(true);
    return true;
}

void CDeviceSelectDlg::OnOK()
{
    // An edit still open in a cell has to reach m_device before anything is derived from it.
    m_grid->CommitEdit();
    m_device.UpdateFamilyFlags();
    m_device.SaveDefaults();
    const int type = m_device.m_nType;
    if ((type == TYPE_QV98 || type == TYPE_QV108) && m_device.m_nPlcFileIndex != -1) {
        const auto& files = m_grid->GetPlcFiles(type);
        // The index refers to the grid's file list for this type; one past its end gives an empty
        // path.
        const auto i = static_cast<size_t>(m_device.m_nPlcFileIndex);
        m_device.m_strPlcFile = i < files.size() ? files[i] : std::string();
    }
    CDialog::OnOK();
}
