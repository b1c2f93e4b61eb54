// The download-list format choice.
#include "app/downloadlistformatdlg.h"

#include "ui/datacombobox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Fills a combo box with the export formats the caller has enabled and returns the chosen one
// through m_nFormat. The caller sets the entry flags and the preselected format before the dialog
// runs, since OnInitDialog reads them once. OnOK then overwrites the same field.
CDownloadListFormatDlg::CDownloadListFormatDlg(QWidget* pParent) : CDialog(IDD_DOWNLOAD_LIST_FORMAT, pParent)
{
    SetHelpTopic(1029);
}

void CDownloadListFormatDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_combo = AddControl(new CDataComboBox(this), IDC_DOWNLOAD_LIST_FORMAT_COMBO);
    m_combo->setMinimumWidth(260);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(AddStatic(IDC_DOWNLOAD_LIST_FORMAT_LABEL, m_combo));
    pRow->addWidget(m_combo, 1);
    pLayout->addLayout(pRow);
    pLayout->addStretch(1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

bool CDownloadListFormatDlg::OnInitDialog()
{
    struct Entry
    {
        bool bOffered;
        int nFormat;
        unsigned nText;
    };
    // Each item carries its format number as data, so skipped entries do not shift the result:
    // with the default flags the first item shown is format 1, not 0.
    const Entry entries[] = {{m_bEntry0, 0, 62506},
                             {m_bEntry1, 1, 62507},
                             {m_bEntry2, 2, 62508},
                             {m_bEntry3, 3, 62509},
                             {m_bEntryXml, -1, 62510}};
    m_combo->clear();
    for (const Entry& e : entries)
        if (e.bOffered)
            m_combo->AddItemRes(e.nFormat, e.nText);
    m_combo->FitDropHeight(0);
    m_combo->SelectByData(m_nFormat, true);
    return true;
}

void CDownloadListFormatDlg::OnOK()
{
    m_nFormat = m_combo->GetSelData();
    CDialog::OnOK();
}
