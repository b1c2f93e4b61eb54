// The device information dialog.
#include "project/deviceinfodlg.h"

#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "project/sintamodulegrid.h"
#include "project/sintamodulelist.h"
#include "project/vaskoradoc.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

// Shows an identified device read-only, with a second grid of modules when a module list is
// attached. RegisterAsDeviceInfo installs the function that builds the dialog for a document;
// DoModal picks the template from m_pModuleList, CreateControls creates the grids for that
// template, and OnInitDialog fills them and fits the width.
CDeviceInfoDlg::CDeviceInfoDlg(QWidget* pParent) : CDialog(IDD_DEVICE_INFO, pParent)
{
    SetHelpTopic(kHelpTopic);
}

void CDeviceInfoDlg::RegisterAsDeviceInfo()
{
    CVaskoraDoc::SetDeviceInfoRunner([](CVaskoraDoc& doc, const CDeviceType& device) {
        CDeviceInfoDlg dlg(AfxGetMainWnd());
        dlg.m_device = device;
        dlg.m_pParamSet = doc.m_pParamSet;
        // A coupler of the project's type: the modules read from its bus below it.
        CSintaModuleList modules;
        if (IsSintaCouplerType(device.m_nType) && doc.m_pMainParamSet &&
            device.m_nType == doc.m_pMainParamSet->m_Device.m_nType) {
            // The dialog only points to this local list, which therefore has to live until DoModal
            // returns.
            modules.m_arrModules = doc.m_arrIdentModules;
            dlg.m_pModuleList = &modules;
            dlg.m_pParamSet = doc.m_pMainParamSet;
        }
        dlg.DoModal();
    });
}

int CDeviceInfoDlg::DoModal()
{
    // Chosen before the loop starts, because CreateControls decides by the template id whether to
    // create the module grid.
    SetTemplateId(m_pModuleList ? IDD_DEVICE_INFO_MODULES : IDD_DEVICE_INFO);
    return CDialog::DoModal();
}

void CDeviceInfoDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_grid = AddControl(new CDeviceSelectGrid(this), IDC_DEVICE_INFO_GRID);
    m_grid->setMinimumHeight(300);
    pLayout->addWidget(m_grid, 1);
    if (GetTemplateId() == IDD_DEVICE_INFO_MODULES) {
        m_moduleGrid = AddControl(new CSintaModuleGrid(this), IDC_DEVICE_INFO_MODULES);
        m_moduleGrid->setMinimumHeight(180);
        pLayout->addWidget(m_moduleGrid, 1);
    }
    pLayout->addLayout(CreateButtonRow({IDOK, IDHELP}));
}

bool CDeviceInfoDlg::OnInitDialog()
{
    HideHelpButton(this);
    // The descriptor alone, read-only, with its identity lines.
    m_grid->m_pDevice = &m_device;
    m_grid->m_pCompareDevice = nullptr;
    m_grid->m_nPresetType = m_device.m_nType;
    m_grid->m_bEditable = false;
    m_grid->m_bFixedType = true;
    m_grid->m_bShowIdentity[0] = true;
    m_grid->m_bShowIdentity[1] = false;
    m_grid->m_bShowHeader = false;
    m_grid->Setup(0, nullptr);
    m_grid->Refresh(false);
    // Labels in full, and the dialog as wide as the table.
    int label = 0;
    // Measured after Refresh, when the label column has its texts.
    const QFontMetrics metrics(m_grid->font());
    for (int r = 0; r < m_grid->GetRows(); ++r)
        label = std::max(label, metrics.horizontalAdvance(QString::fromStdString(m_grid->GetTextMatrix(r, 0))));
    label += 12;
    // SetColWidth takes twips, 1440 to the inch: a label of 150 pixels at 96 dpi gives 2250. The
    // lower bound of 1 keeps the division defined.
    if (label > m_grid->columnWidth(0))
        m_grid->SetColWidth(0, label * 1440 / std::max(1, m_grid->logicalDpiX()));
    // Hidden columns are left out, otherwise the minimum width would reserve empty space for them.
    int width = 2 * m_grid->frameWidth() + 4;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c))
            width += m_grid->columnWidth(c);
    m_grid->setMinimumWidth(width);
    // The pointer is null in the form without modules.
    if (m_moduleGrid) {
        m_moduleGrid->m_pModuleList = m_pModuleList;
        m_moduleGrid->m_pParamSet = m_pParamSet;
        m_moduleGrid->Setup(0, nullptr);
        m_moduleGrid->Fill();
    }
    adjustSize();
    return true;
}
