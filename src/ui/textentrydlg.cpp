// The single-line text entry dialog.
#include "ui/textentrydlg.h"

#include <QLineEdit>
#include <QVBoxLayout>

// Asks for one line of text: OnInitDialog fills the edit from m_strText, and only OnOK writes the
// edit back, so a cancel leaves the caller's text alone.
CTextEntryDlg::CTextEntryDlg(QWidget* pParent) : CDialog(IDD_TEXT_ENTRY, pParent) {}

void CTextEntryDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    QLineEdit* pEdit = AddEdit(IDC_TEXT_ENTRY_EDIT, kMaxChars);
    pEdit->setMinimumWidth(320);
    pLayout->addWidget(pEdit);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
}

bool CTextEntryDlg::OnInitDialog()
{
    auto* pEdit = GetItem<QLineEdit>(IDC_TEXT_ENTRY_EDIT);
    // A proposal of 100 characters shows its first 80.
    pEdit->setText(m_strText.left(kMaxChars));
    pEdit->selectAll();
    pEdit->setFocus();
    return true;
}

void CTextEntryDlg::OnOK()
{
    m_strText = GetItem<QLineEdit>(IDC_TEXT_ENTRY_EDIT)->text().left(kMaxChars);
    CDialog::OnOK();
}
