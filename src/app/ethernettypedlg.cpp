// The Ethernet variant choice.
#include "app/ethernettypedlg.h"

#include "ui/datacombobox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Lets the user pick one of two Ethernet variants in a combo box, with m_nType giving the
// preselection and taking the result on OK.
CEthernetTypeDlg::CEthernetTypeDlg(QWidget* pParent) : CDialog(IDD_ETHERNET_TYPE, pParent) {}

void CEthernetTypeDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_combo = AddControl(new CDataComboBox(this), IDC_ETHERNET_TYPE_COMBO);
    m_combo->setMinimumWidth(200);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(AddStatic(IDC_ETHERNET_TYPE_LABEL, m_combo));
    pRow->addWidget(m_combo, 1);
    pLayout->addLayout(pRow);
    pLayout->addStretch(1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
}

bool CEthernetTypeDlg::OnInitDialog()
{
    m_combo->clear();
    // The data values 0 and 1 are what m_nType receives, so the items may change places but must
    // keep their numbers.
    m_combo->AddItemRes(0, 62504);
    m_combo->AddItemRes(1, 62503);
    m_combo->FitDropHeight(0);
    m_combo->SelectByData(m_nType, true);
    return true;
}

void CEthernetTypeDlg::OnOK()
{
    m_nType = m_combo->GetSelData();
    CDialog::OnOK();
}
