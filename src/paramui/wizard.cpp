// CWizard: the sheet of the controller set-up wizard and its navigation.
#include "paramui/wizard.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "paramui/wizardrules.h"
#include "ui/dialogplace.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Runs the set-up wizard as a stack of pages with one shared row of buttons. A button press calls
// the active page's handler, the page posts a key, and once the handler has returned OnKeyDown
// asks CWizardRules for the move, passes the change flags on and switches the page. The sheet owns
// the parameter set, and the pages hold plain pointers to it that are replaced together. Create
// must come before anything that touches the buttons, and TakeParamSet before the wizard is
// destroyed if the set is to survive.
QString SheetText(int nId, const char* pszDefault)
{
    const auto text = FindDlgText(IDD_WIZARD_DEVICE, static_cast<unsigned>(nId));
    return QString::fromStdString(text ? *text : std::string(pszDefault));
}

} // namespace

CWizard::CWizard(unsigned nCaptionId, QWidget* pParent, int nStartPage)
    : QDialog(pParent), m_device(this), m_input(this), m_scaling(this), m_controller(this), m_manual(this),
      m_output(this), m_nCaptionId(nCaptionId), m_nStartPage(nStartPage)
{
    setObjectName(QStringLiteral("Wizard"));
}

CWizard::~CWizard()
{
    // Done here while the pages still exist. Members are destroyed in reverse order, so the set
    // would otherwise go first and leave the pages with pointers to it during their own
    // destruction.
    ReplaceParamSet(nullptr);
}

std::unique_ptr<CParamSet> CWizard::TakeParamSet()
{
    // Ownership moves out before the pointers are cleared, so the destructor finds nothing to
    // delete; a second call returns null.
    std::unique_ptr<CParamSet> pSet = std::move(m_pOwnedSet);
    m_pParamSet = nullptr;
    for (int i = 0; i < WIZ_PAGE_COUNT; ++i)
        GetPage(i)->m_pParamSet = nullptr;
    return pSet;
}

CWizardPage* CWizard::GetPage(int nIndex)
{
    // Every index below WIZ_PAGE_COUNT needs a case here, because the loops over the pages use the
    // result without a null check.
    switch (nIndex) {
    case WIZ_PAGE_DEVICE:
        return &m_device;
    case WIZ_PAGE_INPUT:
        return &m_input;
    case WIZ_PAGE_SCALING:
        return &m_scaling;
    case WIZ_PAGE_CONTROLLER:
        return &m_controller;
    case WIZ_PAGE_MANUAL:
        return &m_manual;
    case WIZ_PAGE_OUTPUT:
        return &m_output;
    default:
        return nullptr;
    }
}

void CWizard::Create()
{
    if (m_bCreated)
        return;
    m_bCreated = true;
    setWindowTitle(QString::fromStdString(LoadResString(m_nCaptionId)));
    auto* pLayout = new QVBoxLayout(this);
    m_pStack = new QStackedWidget(this);
    for (int i = 0; i < WIZ_PAGE_COUNT; ++i) {
        CWizardPage* pPage = GetPage(i);
        // Makes the page an embedded child instead of a window of its own.
        pPage->setWindowFlags(Qt::Widget);
        pPage->Create();
        // The stack becomes the page's Qt parent, although the page is a member of the sheet. The
        // members are destroyed before the QDialog base deletes its children, and a page leaves
        // its parent as it goes, so it is not deleted twice.
        m_pStack->addWidget(pPage);
    }
    pLayout->addWidget(m_pStack, 1);
    auto* pLine = new QFrame(this);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pLayout->addWidget(pLine);
    auto* pRow = new QHBoxLayout;
    pRow->addStretch(1);
    m_pBack = new QPushButton(SheetText(IDC_WIZ_TEXT_BACK, "< Back"), this);
    m_pNext = new QPushButton(SheetText(IDC_WIZ_TEXT_NEXT, "Next >"), this);
    m_pFinish = new QPushButton(SheetText(IDC_WIZ_TEXT_FINISH, "Finish"), this);
    m_pCancel = new QPushButton(SheetText(IDCANCEL, "Cancel"), this);
    m_pHelp = new QPushButton(SheetText(IDHELP, "Help"), this);
    for (QPushButton* pButton : {m_pBack, m_pNext, m_pFinish, m_pCancel, m_pHelp}) {
        // In a QDialog push buttons are auto-default, and the focused one would take Enter.
        // Switching that off leaves the choice to SetWizardButtons.
        pButton->setAutoDefault(false);
        pRow->addWidget(pButton);
    }
    pLayout->addLayout(pRow);
    connect(m_pBack, &QPushButton::clicked, this, [this] { PressBack(); });
    connect(m_pNext, &QPushButton::clicked, this, [this] { PressNext(); });
    connect(m_pFinish, &QPushButton::clicked, this, [this] { PressFinish(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { PressCancel(); });
    connect(m_pHelp, &QPushButton::clicked, this, [] { ShowHelp(kHelpTopic); });
    m_pHelp->setVisible(IsDialogHelpAvailable());

    // What the sheet does once it exists: the pages take its set, Next only, and the input
    // page counts as changed.
    for (int i = 0; i < WIZ_PAGE_COUNT; ++i)
        GetPage(i)->m_pParamSet = m_pParamSet;
    // This makes the first hand-over to a later page ask for reinitialisation.
    m_input.m_bChanged = true;
    // A start page out of range, such as -1, falls back to page 0.
    const int start = m_nStartPage >= 0 && m_nStartPage < WIZ_PAGE_COUNT ? m_nStartPage : 0;
    SetActivePage(start);
    SetWizardButtons(WIZ_BTN_NEXT);
    adjustSize();
}

int CWizard::DoModal()
{
    if (!parentWidget()) {
        // The window flags are passed along because setParent without them would turn the dialog
        // into an embedded child.
        if (CWinApp* pApp = CWinApp::Instance(); pApp && pApp->m_pMainWnd)
            setParent(pApp->m_pMainWnd, windowFlags() | Qt::Dialog);
    }
    Create();
    // Placement comes after Create, which has built the contents and fixed the size.
    if (QWidget* pParent = parentWidget())
        PlaceDialogOver(this, pParent);
    setModal(true);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::unique_ptr<CParamSet> CWizard::RunForNewProject(QWidget* pParent)
{
    CWizard wizard(kCaptionId, pParent, 0);
    if (wizard.DoModal() != IDOK)
        return nullptr;
    // The wizard is a local object, so the set must be moved out before it is destroyed.
    return wizard.TakeParamSet();
}

int CWizard::GetActiveIndex() const
{
    return m_pStack ? m_pStack->currentIndex() : -1;
}

int CWizard::GetDeviceType() const
{
    return m_pParamSet ? m_pParamSet->m_Device.m_nType : -1;
}

QPushButton* CWizard::GetButton(int nWhich) const
{
    switch (nWhich) {
    case 0:
        return m_pBack;
    case 1:
        return m_pNext;
    case 2:
        return m_pFinish;
    case 3:
        return m_pCancel;
    case 4:
        return m_pHelp;
    default:
        return nullptr;
    }
}

void CWizard::ReplaceParamSet(std::unique_ptr<CParamSet> pSet)
{
    // The old set is deleted by this assignment, so the pointers below must be replaced before
    // anything else uses them.
    m_pOwnedSet = std::move(pSet);
    m_pParamSet = m_pOwnedSet.get();
    for (int i = 0; i < WIZ_PAGE_COUNT; ++i)
        GetPage(i)->m_pParamSet = m_pParamSet;
}

void CWizard::SetActivePage(int nIndex)
{
    if (!m_pStack)
        return;
    m_pStack->setCurrentIndex(nIndex);
    // The page is already current when its handler runs. The index must be valid, as GetPage
    // returns null for others.
    GetPage(nIndex)->OnSetActive();
}

void CWizard::SetWizardButtons(unsigned nButtons)
{
    m_nButtons = nButtons;
    m_pBack->setEnabled((nButtons & WIZ_BTN_BACK) != 0);
    // Finish takes the place of Next, as a wizard sheet shows it.
    const bool bFinish = (nButtons & WIZ_BTN_FINISH) != 0;
    // With Back and Finish set, for example, Next is hidden and Finish is shown as the default
    // button.
    m_pNext->setVisible(!bFinish);
    m_pNext->setEnabled((nButtons & WIZ_BTN_NEXT) != 0);
    m_pFinish->setVisible(bFinish);
    (bFinish ? m_pFinish : m_pNext)->setDefault(true);
}

void CWizard::PostKey(unsigned nKey)
{
    // There is one slot, and 0 means no key: a second key posted within the same handler replaces
    // the first. Outside a handler the move is made at once.
    m_nPendingKey = nKey;
    if (!m_bInHandler)
        RunPendingKeys();
}

void CWizard::RunPendingKeys()
{
    while (m_nPendingKey != 0) {
        const unsigned nKey = m_nPendingKey;
        // Cleared before the move; otherwise the loop would run the same key for ever.
        m_nPendingKey = 0;
        OnKeyDown(nKey);
    }
}

void CWizard::OnKeyDown(unsigned nKey)
{
    const int page = GetActiveIndex();
    const SWizardMove move = CWizardRules::Navigate(page, nKey, GetDeviceType());
    if (!move.m_bMove)
        return;
    // The hand-over comes before the page switch so that the target page finds its flags set when
    // it becomes active.
    switch (move.m_handOver) {
    case EWizardHandOver::TakeDeviceSet:
        // The set is the sheet's already (the device page gave it over as it made it).
        m_input.Prepare();
        break;
    case EWizardHandOver::ReinitScaling:
        // Scaling only copies the change flag, while output and controller also clear it. After an
        // input change, going to scaling and then to the controller reinitialises both; a later
        // move to the controller without a new change does not.
        m_scaling.m_bReinit = m_input.m_bChanged;
        break;
    case EWizardHandOver::ReinitOutput:
        m_output.m_bReinit = m_input.m_bChanged;
        m_input.m_bChanged = false;
        break;
    case EWizardHandOver::ReinitController:
        m_controller.m_bReinit = m_input.m_bChanged;
        m_input.m_bChanged = false;
        break;
    case EWizardHandOver::None:
        break;
    }
    SetActivePage(move.m_nPage);
    SetWizardButtons(move.m_nButtons);
}

void CWizard::PressBack()
{
    if (!(m_nButtons & WIZ_BTN_BACK))
        return;
    // While the flag is set a posted key waits, so the page is not switched in the middle of its
    // own handler.
    m_bInHandler = true;
    GetPage(GetActiveIndex())->OnWizardBack();
    m_bInHandler = false;
    RunPendingKeys();
}

void CWizard::PressNext()
{
    if (!(m_nButtons & WIZ_BTN_NEXT) || (m_nButtons & WIZ_BTN_FINISH))
        return;
    m_bInHandler = true;
    GetPage(GetActiveIndex())->OnWizardNext();
    m_bInHandler = false;
    RunPendingKeys();
}

void CWizard::PressFinish()
{
    if (!(m_nButtons & WIZ_BTN_FINISH))
        return;
    // The page can refuse by returning false, and the sheet stays open. The base accept is called
    // because the override would lead back here without end. The set stays owned until
    // TakeParamSet.
    if (GetPage(GetActiveIndex())->OnWizardFinish())
        QDialog::accept();
}

void CWizard::PressCancel()
{
    // A cancelled wizard leaves no set behind.
    ReplaceParamSet(nullptr);
    // The base version again, since the override calls PressCancel.
    QDialog::reject();
}

void CWizard::accept()
{
    // An accept from outside acts as the forward button now shown, so it cannot close the sheet
    // before the last page.
    if (m_nButtons & WIZ_BTN_FINISH)
        PressFinish();
    else
        PressNext();
}

void CWizard::reject()
{
    // Escape and the window's close button arrive here as well, so they drop the set just like
    // Cancel.
    PressCancel();
}

bool CWizard::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::WhatsThis) {
        ShowHelp(kHelpTopic);
        return true;
    }
    return QDialog::event(pEvent);
}

void CWizard::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F1) {
        ShowHelp(kHelpTopic);
        return;
    }
    QDialog::keyPressEvent(pEvent);
}
