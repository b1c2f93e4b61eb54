// The project information window.
#include "project/projectinfoframe.h"

#include "appcore/locstring.h"
#include "appcore/timetext.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "platform/messages.h"
#include "ui/dialog.h"
#include "ui/dlgitem.h"
#include "ui/document.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

IMPLEMENT_DYNCREATE(CProjectInfoFrame)
IMPLEMENT_DYNCREATE(CProjectInfoView)

namespace {

// Labels of the form (texts of the template).
enum : int {
    IDC_INFO_NAME_LABEL = 4001,
    IDC_INFO_USER_LABEL,
    IDC_INFO_VERSION_LABEL,
    IDC_INFO_CREATED_LABEL,
    IDC_INFO_CHANGED_LABEL,
    IDC_INFO_DESCRIPTION_LABEL,
};

QString DateText(std::time_t t)
{
    std::string text;
    FormatCTimeText(t, &text);
    return QString::fromStdString(text);
}

} // namespace

CProjectInfoFrame::CProjectInfoFrame()
{
    SetFrameName(kFrameName);
}

bool CProjectInfoFrame::PreCreateWindow()
{
    SetWindowClassName(kClassName);
    SetFrameName(kFrameName);
    return CMDIChildWndX::PreCreateWindow();
}

bool CProjectInfoFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName(kFrameName);
    return CreatePaneView(RUNTIME_CLASS(CProjectInfoView), pContext, 0, 0);
}

void CProjectInfoFrame::OnUpdateFrameTitle(bool bAddToTitle)
{
    std::string format = LoadResString(kTitleId);
    if (m_pParamSet && m_pParamSet->m_nDeviceIndex > 0) {
        CLocString device;
        device.FormatRes(kDeviceTitleId, m_pParamSet->m_nDeviceIndex);
        format += device;
    }
    format += " - %s";
    // Setting another format brings the title up to date through this function again.
    if (format != GetTitleFormat()) {
        SetTitleFormat(format.c_str());
        return;
    }
    CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
}

CProjectInfoView::CProjectInfoView()
{
    auto* pGrid = new QGridLayout(this);
    auto addEdit = [&](int row, int label, int id, bool bReadOnly) {
        auto* pEdit = new QLineEdit(this);
        SetDlgCtrlID(pEdit, id);
        pEdit->setReadOnly(bReadOnly);
        auto* pLabel = new QLabel(this);
        SetDlgCtrlID(pLabel, label);
        SetDlgTextControl(pLabel);
        pLabel->setBuddy(pEdit);
        pGrid->addWidget(pLabel, row, 0);
        pGrid->addWidget(pEdit, row, 1);
        if (!bReadOnly)
            connect(pEdit, &QLineEdit::textEdited, this, [this] { TakeEdits(); });
        return pEdit;
    };
    m_pName = addEdit(0, IDC_INFO_NAME_LABEL, IDC_INFO_NAME, false);
    m_pVersion = addEdit(1, IDC_INFO_VERSION_LABEL, IDC_INFO_VERSION, false);
    m_pUser = addEdit(2, IDC_INFO_USER_LABEL, IDC_INFO_USER, false);
    m_pCreated = addEdit(3, IDC_INFO_CREATED_LABEL, IDC_INFO_CREATED, true);
    m_pChanged = addEdit(4, IDC_INFO_CHANGED_LABEL, IDC_INFO_CHANGED, true);
    auto* pLabel = new QLabel(this);
    SetDlgCtrlID(pLabel, IDC_INFO_DESCRIPTION_LABEL);
    SetDlgTextControl(pLabel);
    m_pDescription = new QPlainTextEdit(this);
    SetDlgCtrlID(m_pDescription, IDC_INFO_DESCRIPTION);
    pLabel->setBuddy(m_pDescription);
    pGrid->addWidget(pLabel, 5, 0, Qt::AlignTop);
    pGrid->addWidget(m_pDescription, 5, 1);
    connect(m_pDescription, &QPlainTextEdit::textChanged, this, [this] { TakeEdits(); });
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    auto* pClose = new QPushButton(this);
    SetDlgCtrlID(pClose, IDC_INFO_CLOSE);
    SetDlgTextControl(pClose);
    auto* pHelp = new QPushButton(this);
    SetDlgCtrlID(pHelp, IDHELP);
    SetDlgTextControl(pHelp);
    pButtons->addWidget(pClose);
    pButtons->addWidget(pHelp);
    pGrid->addLayout(pButtons, 6, 0, 1, 2);
    connect(pClose, &QPushButton::clicked, this, [this] {
        // The frame closes once the click is done.
        QTimer::singleShot(0, this, [this] {
            if (auto* pFrame = dynamic_cast<CMDIChildWndX*>(GetParentFrame()))
                pFrame->CloseFrame();
        });
    });
    ApplyDialogTexts(this, IDD_PROJECT_INFO);
    HideHelpButton(this);
}

CParamSet* CProjectInfoView::ParamSet() const
{
    auto* pFrame = dynamic_cast<CProjectInfoFrame*>(GetParentFrame());
    return pFrame ? pFrame->m_pParamSet : nullptr;
}

void CProjectInfoView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    Reload(true);
}

void CProjectInfoView::Reload(bool bDescription)
{
    const CParamSet* pSet = ParamSet();
    if (!pSet)
        return;
    m_bLoading = true;
    // A text being typed keeps its cursor: only texts that differ are set.
    auto show = [](QLineEdit* pEdit, const QString& text) {
        if (pEdit->text() != text)
            pEdit->setText(text);
    };
    show(m_pName, QString::fromStdString(pSet->m_strName));
    show(m_pVersion, QString::fromStdString(pSet->m_strVersion));
    show(m_pUser, QString::fromStdString(pSet->m_strUser));
    show(m_pCreated, DateText(pSet->m_tCreated));
    show(m_pChanged, DateText(pSet->m_tChanged));
    if (bDescription)
        m_pDescription->setPlainText(QString::fromStdString(pSet->m_strDescription));
    m_bLoading = false;
}

void CProjectInfoView::TakeEdits()
{
    CParamSet* pSet = ParamSet();
    if (m_bLoading || !pSet)
        return;
    pSet->m_strName = m_pName->text().toStdString();
    pSet->m_strUser = m_pUser->text().toStdString();
    pSet->m_strVersion = m_pVersion->text().toStdString();
    pSet->m_strDescription = m_pDescription->toPlainText().toStdString();
    if (CDocument* pDoc = GetDocument())
        pDoc->SetModifiedFlag(true);
}

intptr_t CProjectInfoView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == platform::WM_REFRESH_DATA) {
        Reload(false);
        return 0;
    }
    return CView::SendMessage(msg, wParam, lParam);
}
