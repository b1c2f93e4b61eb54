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

#include <algorithm>

namespace {
// Runs dialogs built from numbered templates and places windows on the screen. DoModal goes
// through Create, which builds the controls once but calls OnInitDialog each time, then through
// PlaceDialogOver and Qt's exec; EndDialog stores the result that DoModal hands back. Template
// texts reach the child widgets that are marked as text controls and have a positive id. A single
// help handler, shared by the dialogs, decides whether F1 and the Help button have an effect.
// PlaceDialogOver and PlaceWindowOnScreen share the code that centres a window with its frame.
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
        // A missing text shows as its key, for example #271.1319 for control 1319 of template 271,
        // so the gap can be seen and traced.
        return QStringLiteral("#%1.%2").arg(nTemplateId).arg(nId);
    };
    // Id 0 stands for the window title, which is why a control needs a positive id to receive a
    // text.
    pDialog->setWindowTitle(text(0));
    // The search covers all levels of children, so controls inside a group box get their texts
    // too.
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
    // Create calls this on its first run, so a handler installed later does not bring the button
    // back.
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
    // A dialog object that runs again keeps its controls and what they hold. CreateControls has to
    // come first, because the texts and the help button are looked up among existing children.
    if (!m_bCreated) {
        m_bCreated = true;
        CreateControls();
        ApplyDialogTexts(this, m_nTemplateId);
        HideHelpButton(this);
        adjustSize();
    }
    // Reset before OnInitDialog, which may itself call EndDialog and set both fields again.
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
        // Create is not reached on this path, so OnInitDialog does not run.
        m_nResult = IDCANCEL;
        return IDCANCEL;
    }
    if (!parentWidget()) {
        // The flags are passed along because setParent with a parent alone clears the window type
        // and would turn the dialog into an embedded child.
        if (CWinApp* pApp = CWinApp::Instance(); pApp && pApp->m_pMainWnd)
            setParent(pApp->m_pMainWnd, windowFlags());
    }
    // A false from OnInitDialog ends the run with -1, before anything is shown.
    if (!Create())
        return -1;
    // Ended already by its initialisation: the dialog is not shown at all.
    if (m_bEnded)
        return m_nResult;
    if (QWidget* pParent = parentWidget())
        PlaceDialogOver(this, pParent);
    setModal(true);
    QDialog::exec();
    // Create preset IDCANCEL, so a dialog that Qt closes without EndDialog still gives that
    // answer, whatever exec returned.
    return m_nResult;
}

QRect FitRectInside(QRect rect, const QRect& area)
{
    // Left and top are corrected last, so a rectangle larger than the area keeps its top left
    // corner inside. With an area from 0 to 99 and a rectangle 120 wide starting at 10, the right
    // edge moves to 99, the left becomes -20 and is then moved to 0.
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

QSize WindowDecoration(const QWidget* pWindow, const QWidget* pOver)
{
    const auto frameOf = [](const QWidget* p) { return (p->frameGeometry().size() - p->size()).expandedTo(QSize(0, 0)); };
    // The frame of a window is not known until it is shown, so a hidden one borrows the measure of
    // the visible window it belongs over, or of the main window.
    if (pWindow && pWindow->isVisible())
        return frameOf(pWindow);
    const QWidget* pTop = pOver ? pOver->window() : nullptr;
    if (!pTop || !pTop->isVisible())
        pTop = AfxGetMainWnd();
    return pTop && pTop->isVisible() ? frameOf(pTop) : QSize();
}

QRect ContentsArea(const QRect& area, const QSize& decoration)
{
    // The frame's sides and bottom are alike; the rest of its height is the title bar.
    const int side = decoration.width() / 2;
    const int top = std::max(0, decoration.height() - side);
    return area.adjusted(side, top, -side, -side);
}

namespace {
// Centres the window (its frame included) over the point, inside the area: shrunk to it
// where it is larger (no smaller than its least size), moved as little as it takes.
void PlaceCentred(QWidget* pWindow, QPoint centre, QSize size, const QSize& decoration, const QRect& area)
{
    // The size passed in is without the frame, so it is compared with the area less the frame.
    const QSize room = ContentsArea(area, decoration).size();
    if (size.width() > room.width() || size.height() > room.height()) {
        // The minimum size is applied last and wins over the area. The window may then still be
        // too large, and FitRectInside keeps its top left corner in view.
        size = size.boundedTo(room).expandedTo(pWindow->minimumSize());
        pWindow->resize(size);
    }
    // From here the size includes the frame, because move sets the frame's corner for a top-level
    // window.
    size += decoration;
    const QRect wanted(centre - QPoint(size.width() / 2, size.height() / 2), size);
    pWindow->move(FitRectInside(wanted, area).topLeft());
}
} // namespace

void PlaceDialogOver(QWidget* pDialog, QWidget* pWindow)
{
    // The parent's geometry is relative to its own parent unless it is a window: the
    // centre is taken in screen coordinates.
    const QPoint centre = pWindow->mapToGlobal(pWindow->rect().center());
    // Null when the centre lies on no screen, for example when the parent has been dragged largely
    // off the desktop.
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
    const QSize size =
        pDialog->size().expandedTo(pDialog->minimumSize()).expandedTo(pDialog->minimumSizeHint());
    const QSize decoration = WindowDecoration(pDialog, pWindow);
    if (pScreen)
        PlaceCentred(pDialog, centre, size, decoration, pScreen->availableGeometry());
    else
        pDialog->move(centre - QPoint(size.width() / 2, size.height() / 2));
}

void PlaceWindowOnScreen(QWidget* pWindow, QWidget* pOver)
{
    if (!pOver) {
        QWidget* pMain = AfxGetMainWnd();
        // The main window steps in if it is visible and is not the very window being placed;
        // otherwise the window goes to the middle of the primary screen.
        pOver = pMain && pMain != pWindow && pMain->isVisible() ? pMain : nullptr;
    }
    QScreen* pScreen = nullptr;
    QPoint centre;
    if (pOver) {
        centre = pOver->mapToGlobal(pOver->rect().center());
        pScreen = QGuiApplication::screenAt(centre);
        if (!pScreen)
            pScreen = pOver->screen();
    }
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect area = pScreen->availableGeometry();
    // A centre taken from pOver is kept even if the primary screen had to stand in; PlaceCentred
    // then moves the window into that screen's area.
    if (!pOver)
        centre = area.center();
    pWindow->ensurePolished();
    if (QLayout* pLayout = pWindow->layout())
        pLayout->activate();
    PlaceCentred(pWindow, centre, pWindow->size().expandedTo(pWindow->minimumSize()),
                 WindowDecoration(pWindow, pOver), area);
}

void CDialog::EndDialog(int nResult)
{
    // Both fields are set before done, which hides the dialog and ends exec, so DoModal finds the
    // result ready. In a call from OnInitDialog exec has not started yet, and m_bEnded is what
    // keeps DoModal from showing the dialog.
    m_nResult = nResult;
    m_bEnded = true;
    done(nResult);
}

QWidget* CDialog::GetDlgItem(int nId) const
{
    // The leading :: selects the free function; without it name lookup would stop at this member.
    return ::GetDlgItem(const_cast<CDialog*>(this), nId);
}

void CDialog::OnHelp()
{
    if (g_helpHandler && m_nHelpTopic != 0)
        g_helpHandler(m_nHelpTopic);
}

void CDialog::keyPressEvent(QKeyEvent* pEvent)
{
    // Without a topic or a handler F1 is passed on like other keys. QDialog needs those for Enter
    // and Escape.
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
    // A control that already has a parent, such as one made inside a group box, stays there.
    if (pControl->parentWidget() == nullptr)
        pControl->setParent(this);
    SetDlgCtrlID(pControl, nId);
    if (bText)
        SetDlgTextControl(pControl);
}

QLabel* CDialog::AddStatic(int nId, QWidget* pBuddy)
{
    auto* p = AddControl(new QLabel(this), nId, true);
    // Typing the label's shortcut key moves the focus to the buddy.
    if (pBuddy)
        p->setBuddy(pBuddy);
    return p;
}

QPushButton* CDialog::AddButton(int nId)
{
    auto* p = AddControl(new QPushButton(this), nId, true);
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever has the
    // focus. With this off, Enter goes to the default button chosen in CreateButtonRow.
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
    // Zero or a negative number leaves Qt's own length limit in force.
    if (nMaxChars > 0)
        p->setMaxLength(nMaxChars);
    return p;
}

QBoxLayout* CDialog::CreateButtonRow(std::initializer_list<int> ids)
{
    // The row has no parent here, so the caller has to add it to a layout, which then owns it. The
    // buttons belong to the dialog from the start.
    auto* pRow = new QHBoxLayout;
    pRow->addStretch(1);
    bool bFirst = true;
    for (const int nId : ids) {
        QPushButton* pButton = AddButton(nId);
        // The first id in the list becomes the default button, so the order of the ids matters to
        // the keyboard as well as to the eye.
        if (bFirst)
            pButton->setDefault(true);
        bFirst = false;
        switch (nId) {
        case IDOK:
            // OnOK is virtual, so the override of a derived dialog runs and can check the input
            // before it closes.
            connect(pButton, &QPushButton::clicked, this, [this] { OnOK(); });
            break;
        case IDCANCEL:
            connect(pButton, &QPushButton::clicked, this, [this] { OnCancel(); });
            break;
        case IDHELP:
            connect(pButton, &QPushButton::clicked, this, [this] { OnHelp(); });
            break;
        default:
            // Any other id closes the dialog and becomes the result of DoModal, so such a button
            // needs no handler in the derived class.
            connect(pButton, &QPushButton::clicked, this, [this, nId] { EndDialog(nId); });
            break;
        }
        pRow->addWidget(pButton);
    }
    return pRow;
}
