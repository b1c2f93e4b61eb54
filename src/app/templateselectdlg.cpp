// The template chooser.
#include "app/templateselectdlg.h"

#include "appcore/options.h"
#include "devmodel/coreprompts.h"
#include "project/storedplcfiles.h"
#include "ui/datacombobox.h"

#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

// Offers the stored PLC files of one type from the template folder in a combo box and hands back
// the path of the picked one. OnInitDialog fills m_files and gives each item its index there as
// data, which OnOK turns back into a path. m_strPath is set only when OnOK accepts, so it means
// something only after IDOK.
CTemplateSelectDlg::CTemplateSelectDlg(int nType, QWidget* pParent)
    : CDialog(IDD_TEMPLATE_SELECT, pParent), m_nType(nType)
{
}

void CTemplateSelectDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_pCombo = new CDataComboBox(this);
    m_pCombo->setMinimumWidth(280);
    pLayout->addWidget(AddStatic(4001, m_pCombo));
    pLayout->addWidget(AddControl(m_pCombo, IDC_TEMPLATE_COMBO, false));
    pLayout->addSpacing(12);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
}

bool CTemplateSelectDlg::OnInitDialog()
{
    if (ListStoredPlcFiles(g_options.m_strTemplateDir, "*.vkd", m_nType, m_files) <= 0) {
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskMessage(IDS_NO_TEMPLATE, CCorePrompts::kOk);
        EndDialog(IDCANCEL);
        return true;
    }
    for (size_t i = 0; i < m_files.size(); ++i)
        m_pCombo->AddItem(static_cast<int>(i),
                          QString::fromStdString(std::filesystem::path(m_files[i]).stem().string()));
    m_pCombo->FitDropHeight();
    // Preselects the first file; m_nChosen is then 0 even if the user cancels, so only the dialog
    // result tells whether a choice was made.
    m_nChosen = 0;
    m_pCombo->setCurrentIndex(0);
    return true;
}

void CTemplateSelectDlg::OnOK()
{
    const int nData = m_pCombo->GetSelData();
    // Without a valid selection the dialog stays open. The negative test comes first because the
    // cast would turn -1 into a huge index.
    if (nData < 0 || static_cast<size_t>(nData) >= m_files.size())
        return;
    m_nChosen = nData;
    m_strPath = m_files[static_cast<size_t>(nData)];
    EndDialog(IDOK);
}
