// The project information window.
#include "project/projectinfoframe.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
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

#include <array>

// Shows the texts and dates of one parameter set in a form and writes each edit straight back into
// it. The frame holds the borrowed set and uses it for the menus and the title; the view keeps no
// pointer of its own but asks its parent frame each time. Values reach the controls through Reload
// and return through TakeEdits, with m_bLoading stopping a load from being taken for an edit. The
// frame needs its set before the client area is created if the device's menus are to be merged.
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

// Looks up one submenu number per popup position; the result depends only on nType and the global
// options. With the type-40 support, type 27 gives {4, 4, 3, 0, 0, 1}: popup 0 takes submenu 4 of
// menu 383, popup 5 submenu 1 of menu 384.
std::vector<CProjectInfoFrame::SMerge> CProjectInfoFrame::MenuMerges(int nType)
{
    // Runs parallel to sub: entry i is the menu whose submenu sub[i] goes to popup i, so both must
    // keep the same order.
    static constexpr unsigned kMenus[6] = {383, 385, 380, 382, 387, 384};
    const COptions& o = g_options;
    // File menu: the first of a pair with the type-40 support installed.
    const int s2 = o.m_bQv108Supported ? 2 : 9;
    const int s4 = o.m_bQv108Supported ? 4 : 11;
    std::array<int, 6> sub{};
    switch (nType) {
    case 5:
        sub = {s4, 2, 1, 0, 0, 1};
        break;
    case 10:
        sub = {s4, 1, 0, 0, 0, 2};
        break;
    case 13:
        sub = {s2, 2, 1, 0, 0, 0};
        break;
    case 14:
    case 19:
        sub = {s2, 3, 2, 0, 0, 0};
        break;
    case 21:
    case 30:
    case 31:
    case 44:
        sub = {s2, 4, 3, 0, 0, 0};
        break;
    case 25:
    case 26:
    case 43:
        sub = {7, 1, 0, 0, 0, 0};
        break;
    case 27:
        sub = {s4, 4, 3, 0, 0, 1};
        break;
    case 32:
        sub = {s4, 4, 3, 0, 0, 0};
        break;
    default: {
        // These editions take submenu 6 whether or not the type-40 support is installed; for the
        // help popup the Tx38 edition wins over Pardell.
        const bool bOwnFile = o.m_bEditionBrisa || o.m_bEditionVkm400 || o.m_bEditionTx38;
        const int help = o.m_bEditionTx38 ? 1 : o.m_bEditionPardell ? 5 : 0;
        sub = {bOwnFile ? 6 : s2, 1, 0, 0, 0, help};
        break;
    }
    }
    std::vector<SMerge> merges;
    for (size_t i = 0; i < sub.size(); ++i)
        merges.push_back({static_cast<int>(i), kMenus[i], sub[i]});
    return merges;
}

bool CProjectInfoFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName(kFrameName);
    if (!CreatePaneView(RUNTIME_CLASS(CProjectInfoView), pContext, 0, 0))
        return false;
    // The merges have to be registered before MergeMenus runs; without a set it runs with none
    // added here.
    if (m_pParamSet)
        for (const SMerge& m : MenuMerges(m_pParamSet->m_Device.m_nType))
            AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
    m_nIconId = kFrameIcon;
    return true;
}

// Builds the title format from the set's device index. Index 2 adds the device text formatted with
// 2 before the " - %s"; an index of 0 or below, or no set, leaves that part out.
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
    // Reached only when the format already matches, which is what ends the nested call made by
    // SetTitleFormat.
    CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
}

CProjectInfoView::CProjectInfoView()
{
    ForwardPrinting();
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
        // textEdited reports typing only, not setText, so filling a field from Reload does not
        // come back as an edit; the read-only dates are not connected at all.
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
    // Unlike textEdited, textChanged also fires when the program sets the text, so this connection
    // relies on m_bLoading while the description is loaded.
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
    connect(pHelp, &QPushButton::clicked, this, [] { ShowHelp(kHelpTopic); });
    OnCommand(IDHELP, [] { ShowHelp(kHelpTopic); });
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpTopic); });
    // Comes after all controls exist with their ids, since none of the labels and buttons was
    // given a text above.
    ApplyDialogTexts(this, IDD_PROJECT_INFO);
    HideHelpButton(this);
}

// Null when the parent is another kind of frame or has no set yet; callers must check. Looking it
// up on each call means that a set exchanged in the frame is used from the next call on.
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
    // Loaded only for the first display. On a later refresh setPlainText would throw away the
    // cursor position and the undo history of a description being typed.
    if (bDescription)
        m_pDescription->setPlainText(QString::fromStdString(pSet->m_strDescription));
    m_bLoading = false;
}

// Writes all four editable texts whichever control changed, so every one of them must already show
// the set's value before an edit is accepted. Returns without touching the set during a load.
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
    // A refresh is answered here and not passed to the base class; it leaves the description
    // alone.
    if (msg == platform::WM_REFRESH_DATA) {
        Reload(false);
        return 0;
    }
    return CView::SendMessage(msg, wParam, lParam);
}
