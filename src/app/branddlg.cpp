// The device-brand dialog.
#include "app/branddlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

// Offers three check boxes that start from the public brand flags and are copied back to them on
// OK, so the caller sets the flags before the dialog runs and reads them afterwards. OnInitDialog
// and OnOK find the boxes by their ids, so CreateControls has to run first.
CBrandDlg::CBrandDlg(QWidget* pParent) : CDialog(IDD_BRAND, pParent)
{
    SetHelpTopic(kHelpTopic);
}

void CBrandDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    QLabel* pText = AddStatic(4001);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    pLayout->addSpacing(6);
    pLayout->addWidget(AddCheck(IDC_BRAND_JVK));
    pLayout->addWidget(AddCheck(IDC_BRAND_VUDA));
    pLayout->addWidget(AddCheck(IDC_BRAND_TAVU));
    pLayout->addSpacing(12);
    pLayout->addLayout(CreateButtonRow({IDOK, IDHELP}));
}

bool CBrandDlg::OnInitDialog()
{
    HideHelpButton(this);
    GetItem<QCheckBox>(IDC_BRAND_JVK)->setChecked(m_bJvk);
    GetItem<QCheckBox>(IDC_BRAND_VUDA)->setChecked(m_bVuda);
    GetItem<QCheckBox>(IDC_BRAND_TAVU)->setChecked(m_bTavu);
    return true;
}

void CBrandDlg::OnOK()
{
    // The flags change only here, so until OK they keep the values the caller gave.
    m_bJvk = GetItem<QCheckBox>(IDC_BRAND_JVK)->isChecked();
    m_bVuda = GetItem<QCheckBox>(IDC_BRAND_VUDA)->isChecked();
    m_bTavu = GetItem<QCheckBox>(IDC_BRAND_TAVU)->isChecked();
    EndDialog(IDOK);
}
