// The welcome dialog.
#include "app/welcomedlg.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// The template number decides, before any control exists, whether the empty function-block choice
// is offered. CreateControls then builds the radio buttons, OnInitDialog adapts them to the
// edition and the caller's fields, and OnOK turns the checked button back into m_nChoice.
CWelcomeDlg::CWelcomeDlg(unsigned nTemplate, QWidget* pParent) : CDialog(nTemplate, pParent)
{
    SetTemplate(nTemplate);
    SetHelpTopic(kHelpTopic);
}

void CWelcomeDlg::SetTemplate(unsigned nTemplate)
{
    // CreateControls reads this flag while it builds the buttons, so a later call does not change
    // controls that already exist.
    m_bOffer40 = nTemplate == IDD_WELCOME_40;
}

void CWelcomeDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddStatic(4001));
    pLayout->addSpacing(6);
    for (const int nId : kRadioIds) {
        if (nId == IDC_WELCOME_NEW_40 && !m_bOffer40)
            continue;
        pLayout->addWidget(AddRadio(nId));
        if (nId == IDC_WELCOME_WIZARD) {
            QLabel* pText = AddStatic(IDC_WELCOME_WIZARD_TEXT);
            pText->setWordWrap(true);
            pText->setContentsMargins(22, 0, 0, 4);
            pLayout->addWidget(pText);
        }
    }
    pLayout->addSpacing(12);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

bool CWelcomeDlg::OnInitDialog()
{
    HideHelpButton(this);
    // The caller sets m_bLastFile before the dialog is initialised; it is read only here.
    GetDlgItem(IDC_WELCOME_LAST)->setEnabled(m_bLastFile);
    setWindowTitle(QString::fromStdString(LoadResString(IDS_WELCOME_CAPTION) + " " + g_options.m_strAppTitle));
    const COptions& o = g_options;
    if (o.m_bEditionArdomat || o.m_bEditionHalvex || o.m_bEditionTavu || o.m_bEditionBrisa || o.m_bEditionTx38 ||
        o.m_bEditionPardell || o.m_bEditionCoriel) {
        GetDlgItem(IDC_WELCOME_WIZARD)->hide();
        GetDlgItem(IDC_WELCOME_WIZARD_TEXT)->hide();
    }
    // A choice outside 0 to 4, such as the initial -1, preselects index 2, File New.
    const int nChoice = m_nChoice >= 0 && m_nChoice < 5 ? m_nChoice : 2;
    if (auto* pRadio = GetItem<QRadioButton>(kRadioIds[nChoice]))
        pRadio->setChecked(true);
    return true;
}

void CWelcomeDlg::OnOK()
{
    // The index is the stored choice, so the order of kRadioIds must match the meanings of
    // m_nChoice: a checked IDC_WELCOME_WIZARD stores 3.
    for (int i = 0; i < 5; ++i)
        if (auto* pRadio = GetItem<QRadioButton>(kRadioIds[i]); pRadio && pRadio->isChecked())
            m_nChoice = i;
    EndDialog(IDOK);
}
