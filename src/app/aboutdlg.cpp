// The About box.
#include "app/aboutdlg.h"

#include "app/problemreportdlg.h"
#include "appcore/options.h"
#include "appcore/versiontext.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows a modal box whose template is picked from the edition flags before the base class is
// constructed, which is why TemplateFor is static. Run drives it: the controls are created, the
// version text is filled in, and the button that ends the box decides what follows. The report
// button only ends the box with its own id; Run sees that id and opens the report dialog.
CAboutDlg::CAboutDlg(const COptions& options, QWidget* pParent)
    : CDialog(TemplateFor(options), pParent), m_options(options)
{
    SetHelpTopic(1082);
}

// The order matters when several flags are set: with both Halvex flags the edit edition wins.
// Without a flag the general template is used.
unsigned CAboutDlg::TemplateFor(const COptions& o)
{
    if (o.m_bEditionArdomat)
        return IDD_ABOUT_ARDOMAT;
    if (o.m_bEditionHalvexEdit)
        return IDD_ABOUT_HALVEX_EDIT;
    if (o.m_bEditionHalvex)
        return IDD_ABOUT_HALVEX;
    if (o.m_bEditionExpert)
        return IDD_ABOUT_EXPERT;
    if (o.m_bEditionTavu)
        return IDD_ABOUT_TAVU;
    if (o.m_bEditionCoriel)
        return IDD_ABOUT_CORIEL;
    if (o.m_bEditionBrisa)
        return IDD_ABOUT_BRISA;
    if (o.m_bEditionTx38)
        return IDD_ABOUT_TX38;
    if (o.m_bEditionPardell)
        return IDD_ABOUT_PARDELL;
    if (o.m_bEditionVkm400)
        return IDD_ABOUT_VKM400;
    return IDD_ABOUT;
}

void CAboutDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddStatic(IDC_ABOUT_TEXT));
    pLayout->addWidget(AddStatic(IDC_ABOUT_VERSION));
    pLayout->addSpacing(12);
    QBoxLayout* pButtons = CreateButtonRow({IDOK, IDHELP});
    QPushButton* pReport = AddButton(IDC_ABOUT_PROBLEM_REPORT);
    connect(pReport, &QPushButton::clicked, this, [this] { EndDialog(IDC_ABOUT_PROBLEM_REPORT); });
    pButtons->insertWidget(0, pReport);
    pLayout->addLayout(pButtons);
}

bool CAboutDlg::OnInitDialog()
{
    HideHelpButton(this);
    std::string version;
    if (m_strVersionFile.empty())
        GetModuleVersionText(nullptr, &version, false);
    else
        GetFileVersionText(m_strVersionFile, &version, false);
    auto* pVersion = GetItem<QLabel>(IDC_ABOUT_VERSION);
    const QString text = QString::fromStdString(version);
    // The label's template text decides the form: one starting with "Version" becomes "Version
    // 2.1", another gets the application title in front.
    if (pVersion->text().startsWith(QLatin1String("Version")))
        pVersion->setText(QStringLiteral("Version ") + text);
    else
        pVersion->setText(QString::fromStdString(m_options.m_strAppTitle) + QStringLiteral(" Version ") + text);
    return true;
}

int CAboutDlg::Run(const COptions& options, QWidget* pParent)
{
    int result = IDCANCEL;
    {
        // The scope destroys the box before the report dialog opens.
        CAboutDlg about(options, pParent);
        result = about.DoModal();
    }
    if (result == IDC_ABOUT_PROBLEM_REPORT) {
        // the About box is closed with OK first
        CProblemReportDlg report(pParent);
        report.DoModal();
        return IDOK;
    }
    return result;
}
