// The access-code dialog.
#include "ui/accesscodedlg.h"

#include "appcore/locstring.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Asks for an access code or password, with a second field when the confirming template is used.
// CreateControls builds the fields, OnInitDialog empties them and sets prompt, echo and title,
// FilterDigits runs on each edit, and OnOK stores the entries as the result. The mode steers all
// but the first of these steps, so mode and title id must be set before the dialog is initialised.
// Only password mode pads the entries and compares the two.
enum : unsigned {
    IDS_CODES_DIFFER = 62736,
    IDS_ENTER_CODE = 62741,
    IDS_ENTER_PASSWORD = 62742,
};
enum : int { IDC_CODE_LABEL = 4001, IDC_CONFIRM_LABEL = 4002 };

std::string Res(unsigned nId)
{
    CLocString s;
    s.LoadRes(nId);
    return s;
}

// A password as it is compared and sent: filled up with blanks to 16 characters, cut to 16.
std::string Padded(std::string text)
{
    // Shorter entries gain trailing blanks, so "abc" and "abc " compare equal and an empty entry
    // becomes all blanks.
    text.resize(CAccessCodeDlg::kMaxChars, ' ');
    return text;
}

} // namespace

CAccessCodeDlg::CAccessCodeDlg(QWidget* pParent, unsigned nTemplateId) : CDialog(nTemplateId, pParent)
{
    m_bConfirm = nTemplateId == IDD_ACCESS_CODE_CONFIRM;
    SetHelpTopic(kHelpTopic);
}

void CAccessCodeDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pInfo = AddControl(new QLabel(this), IDC_ACCESS_CODE_INFO);
    pInfo->setWordWrap(true);
    pLayout->addWidget(pInfo);
    auto* pGrid = new QGridLayout;
    QLineEdit* pCode = AddEdit(IDC_ACCESS_CODE, kMaxChars);
    pGrid->addWidget(AddStatic(IDC_CODE_LABEL, pCode), 0, 0);
    pGrid->addWidget(pCode, 0, 1);
    // textEdited reports the user's edits only, so the setText in FilterDigits does not call the
    // filter again.
    connect(pCode, &QLineEdit::textEdited, this, [this] { FilterDigits(IDC_ACCESS_CODE); });
    if (m_bConfirm) {
        QLineEdit* pConfirm = AddEdit(IDC_ACCESS_CODE_CONFIRM, kMaxChars);
        pGrid->addWidget(AddStatic(IDC_CONFIRM_LABEL, pConfirm), 1, 0);
        pGrid->addWidget(pConfirm, 1, 1);
        connect(pConfirm, &QLineEdit::textEdited, this, [this] { FilterDigits(IDC_ACCESS_CODE_CONFIRM); });
    }
    pLayout->addLayout(pGrid);
    pLayout->addStretch(1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

void CAccessCodeDlg::SetInfo(const std::string& text)
{
    m_strInfo = text;
    if (auto* p = GetItem<QLabel>(IDC_ACCESS_CODE_INFO))
        p->setText(QString::fromStdString(text));
}

bool CAccessCodeDlg::OnInitDialog()
{
    HideHelpButton(this);
    m_strCode.clear();
    m_strConfirm.clear();
    // Without the confirming template the second field does not exist and is passed over.
    for (int id : {IDC_ACCESS_CODE, IDC_ACCESS_CODE_CONFIRM})
        if (auto* p = GetItem<QLineEdit>(id)) {
            p->clear();
            if (m_nMode == kModePassword)
                p->setEchoMode(QLineEdit::Password);
        }
    // A mode other than these two starts with an empty prompt.
    SetInfo(m_nMode == kModePassword  ? Res(IDS_ENTER_PASSWORD)
            : m_nMode == kModeNumeric ? Res(IDS_ENTER_CODE)
                                      : std::string());
    setWindowTitle(QString::fromStdString(Res(m_nTitleId)));
    return true;
}

void CAccessCodeDlg::FilterDigits(int nId)
{
    if (m_nMode != kModeNumeric)
        return;
    auto* p = GetItem<QLineEdit>(nId);
    if (!p)
        return;
    QString text = p->text();
    int caret = p->cursorPosition();
    if (text.size() > kCodeDigits)
        text.truncate(kCodeDigits);
    for (int i = 0; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') {
            text.remove(i, 1);
            // Keeps the caret at the same digit: an "a" typed into "123" after the 2 gives "12a3"
            // with the caret at 3; removing index 2 moves it back to 2.
            if (caret > i)
                --caret;
            break;
        }
    // setText puts the caret at the end, so an unchanged text is left alone and a changed one gets
    // its caret back, limited to the new length.
    if (text != p->text()) {
        p->setText(text);
        p->setCursorPosition(std::min(caret, static_cast<int>(text.size())));
    }
}

void CAccessCodeDlg::OnOK()
{
    auto* pCode = GetItem<QLineEdit>(IDC_ACCESS_CODE);
    auto* pConfirm = GetItem<QLineEdit>(IDC_ACCESS_CODE_CONFIRM);
    m_strCode = pCode ? pCode->text().toStdString() : std::string();
    m_strConfirm = pConfirm ? pConfirm->text().toStdString() : std::string();
    if (m_nMode == kModePassword) {
        m_strCode = Padded(m_strCode);
        if (m_bConfirm) {
            m_strConfirm = Padded(m_strConfirm);
            // On a mismatch both fields and both stored strings are emptied, and returning before
            // CDialog::OnOK keeps the dialog open for another try.
            if (m_strConfirm != m_strCode) {
                if (pCode)
                    pCode->clear();
                if (pConfirm)
                    pConfirm->clear();
                m_strCode.clear();
                m_strConfirm.clear();
                SetInfo(m_strInfo + " " + Res(IDS_CODES_DIFFER));
                return;
            }
        }
    }
    CDialog::OnOK();
}
