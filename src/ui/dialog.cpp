// The dialog base: building a template's controls and texts, modal runs, help.
#include "ui/dialog.h"

#include "appcore/uilibrary.h"
#include "ui/dialogplace.h"
#include "ui/dlgitem.h"
#include "ui/mdiframewnd.h"
#include "ui/quietgate.h"
#include "ui/winapp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
const char* const kTextProperty = "vaskoraDlgText";
DialogHelpHandler g_helpHandler;

void SetControlText(QWidget* pControl, const QString& text)
{
    if (auto* p = qobject_cast<QLabel*>(pControl))
        p->setText(text);
    else if (auto* p = qobject_cast<QAbstractButton*>(pControl))
        p->setText(text);
    else if (auto* p = qobject_cast<QGroupBox*>(pControl))
        p->setTitle(text);
    else if (auto* p = qobject_cast<QLineEdit*>(pControl))
        p->setText(text);
    else
        pControl->setWindowTitle(text);
}
} // namespace

void SetDlgTextControl(QWidget* pControl)
{
    if (pControl)
        pControl->setProperty(kTextProperty, true);
}

bool IsDlgTextControl(const QWidget* pControl)
{
    return pControl && pControl->property(kTextProperty).toBool();
}

std::vector<int> GetDlgTextControlIds(const QWidget* pDialog)
{
    std::vector<int> ids;
    if (!pDialog)
        return ids;
    for (const QWidget* w : pDialog->findChildren<QWidget*>())
        if (IsDlgTextControl(w) && GetDlgCtrlID(w) > 0)
            ids.push_back(GetDlgCtrlID(w));
    return ids;
}

void ApplyDialogTexts(QWidget* pDialog, unsigned nTemplateId)
{
    if (!pDialog)
        return;
    const auto text = [nTemplateId](int nId) {
        if (const auto found = FindDlgText(nTemplateId, static_cast<unsigned>(nId)))
            return QString::fromStdString(*found);
        return QStringLiteral("#%1.%2").arg(nTemplateId).arg(nId);
    };
    pDialog->setWindowTitle(text(0));
    for (QWidget* w : pDialog->findChildren<QWidget*>())
        if (IsDlgTextControl(w) && GetDlgCtrlID(w) > 0)
            SetControlText(w, text(GetDlgCtrlID(w)));
}

void SetDialogHelpHandler(DialogHelpHandler handler)
{
    g_helpHandler = std::move(handler);
}

bool IsDialogHelpAvailable()
{
    return static_cast<bool>(g_helpHandler);
}

bool ShowHelp(unsigned nTopic)
{
    return g_helpHandler ? g_helpHandler(nTopic) : false;
}

void HideHelpButton(QWidget* pDialog)
{
    if (QWidget* pHelp = GetDlgItem(pDialog, IDHELP); pHelp && !IsDialogHelpAvailable())
        pHelp->hide();
}

CDialog::CDialog(unsigned nTemplateId, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_nTemplateId(nTemplateId)
{
}

CDialog::~CDialog() = default;

bool CDialog::Create()
{
    if (!m_bCreated) {
        m_bCreated = true;
        CreateControls();
        ApplyDialogTexts(this, m_nTemplateId);
        HideHelpButton(this);
        adjustSize();
    }
    m_nResult = IDCANCEL;
    m_bEnded = false;
    return OnInitDialog();
}

int CDialog::DoModal()
{
    // A quiet run waits for no click: the dialog is not shown, its Cancel answers.
    const std::string caption = FindDlgText(m_nTemplateId, 0).value_or(std::string());
    if (quietgate::Refuse(quietgate::EKind::Dialog,
                          (caption.empty() ? std::string(metaObject()->className()) : caption) + " (" +
                              std::to_string(m_nTemplateId) + ")")) {
        m_nResult = IDCANCEL;
        return IDCANCEL;
    }
    if (!parentWidget()) {
        if (CWinApp* pApp = CWinApp::Instance(); pApp && pApp->m_pMainWnd)
            setParent(pApp->m_pMainWnd, windowFlags());
    }
    if (!Create())
        return -1;
    // Ended already by its initialisation: the dialog is not shown at all.
    if (m_bEnded)
        return m_nResult;
    if (QWidget* pParent = parentWidget())
        PlaceDialogOver(this, pParent);
    setModal(true);
    QDialog::exec();
    return m_nResult;
}

QRect FitRectInside(QRect rect, const QRect& area)
{
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

void PlaceDialogOver(QWidget* pDialog, QWidget* pWindow)
{
    // The parent's geometry is relative to its own parent unless it is a window: the
    // centre is taken in screen coordinates.
    const QPoint centre = pWindow->mapToGlobal(pWindow->rect().center());
    QScreen* pScreen = QGuiApplication::screenAt(centre);
    if (!pScreen)
        pScreen = pWindow->screen();
    // The size it is shown at: showing polishes a window and, unless it was resized on
    // purpose, fits it to its contents again.
    pDialog->ensurePolished();
    if (!pDialog->testAttribute(Qt::WA_Resized))
        pDialog->adjustSize();
    // Its layout, activated on showing, keeps it at least at the layout's least size.
    if (QLayout* pLayout = pDialog->layout())
        pLayout->activate();
    QSize size =
        pDialog->size().expandedTo(pDialog->minimumSize()).expandedTo(pDialog->minimumSizeHint());
    // The frame a window manager puts around it is known once it is shown: until then the
    // frame of the window it comes up over stands in for it.
    const QWidget* pTop = pWindow->window();
    const QSize decoration = pDialog->isVisible() ? pDialog->frameGeometry().size() - pDialog->size()
                             : pTop->isVisible()  ? pTop->frameGeometry().size() - pTop->size()
                                                  : QSize();
    size += decoration.expandedTo(QSize(0, 0));
    QRect wanted(centre - QPoint(size.width() / 2, size.height() / 2), size);
    if (pScreen)
        wanted = FitRectInside(wanted, pScreen->availableGeometry());
    pDialog->move(wanted.topLeft());
}

void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    done(nResult);
}

QWidget* CDialog::GetDlgItem(int nId) const
{
    return ::GetDlgItem(const_cast<CDialog*>(this), nId);
}

void CDialog::OnHelp()
{
    if (g_helpHandler && m_nHelpTopic != 0)
        g_helpHandler(m_nHelpTopic);
}

void CDialog::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F1 && pEvent->modifiers() == Qt::NoModifier && m_nHelpTopic != 0 &&
        IsDialogHelpAvailable()) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void CDialog::PlaceControl(QWidget* pControl, int nId, bool bText)
{
    if (!pControl)
        return;
    if (pControl->parentWidget() == nullptr)
        pControl->setParent(this);
    SetDlgCtrlID(pControl, nId);
    if (bText)
        SetDlgTextControl(pControl);
}

QLabel* CDialog::AddStatic(int nId, QWidget* pBuddy)
{
    auto* p = AddControl(new QLabel(this), nId, true);
    if (pBuddy)
        p->setBuddy(pBuddy);
    return p;
}

QPushButton* CDialog::AddButton(int nId)
{
    auto* p = AddControl(new QPushButton(this), nId, true);
    p->setAutoDefault(false);
    return p;
}

QCheckBox* CDialog::AddCheck(int nId)
{
    return AddControl(new QCheckBox(this), nId, true);
}

QRadioButton* CDialog::AddRadio(int nId)
{
    return AddControl(new QRadioButton(this), nId, true);
}

QGroupBox* CDialog::AddGroup(int nId)
{
    return AddControl(new QGroupBox(this), nId, true);
}

QLineEdit* CDialog::AddEdit(int nId, int nMaxChars)
{
    auto* p = AddControl(new QLineEdit(this), nId);
    if (nMaxChars > 0)
        p->setMaxLength(nMaxChars);
    return p;
}

QBoxLayout* CDialog::CreateButtonRow(std::initializer_list<int> ids)
{
    auto* pRow = new QHBoxLayout;
    pRow->addStretch(1);
    bool bFirst = true;
    for (const int nId : ids) {
        QPushButton* pButton = AddButton(nId);
        if (bFirst)
            pButton->setDefault(true);
        bFirst = false;
        switch (nId) {
        case IDOK:
            connect(pButton, &QPushButton::clicked, this, [this] { OnOK(); });
            break;
        case IDCANCEL:
            connect(pButton, &QPushButton::clicked, this, [this] { OnCancel(); });
            break;
        case IDHELP:
            connect(pButton, &QPushButton::clicked, this, [this] { OnHelp(); });
            break;
        default:
            connect(pButton, &QPushButton::clicked, this, [this, nId] { EndDialog(nId); });
            break;
        }
        pRow->addWidget(pButton);
    }
    return pRow;
}
