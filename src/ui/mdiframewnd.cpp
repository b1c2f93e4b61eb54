// The MDI main frame: MDI area, menus, toolbars, command route and child tracking.
#include "ui/mdiframewnd.h"

#include "appcore/uilibrary.h"
#include "ui/dlgtoolbarctrl.h"
#include "ui/document.h"
#include "ui/mdichildwnd.h"
#include "ui/showcommand.h"
#include "ui/toolicons.h"
#include "ui/winapp.h"
#include "ui/windowplacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {
// The style of the menus: the pointer and the keys may rest on a greyed entry, as on the
// platform the menus come from, so that its prompt (often why it is greyed) can be read in
// the status bar. Choosing it still does nothing.
class CMenuStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override
    {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, pOption, pWidget, pReturn);
    }
    // The greyed entry the pointer or the keys rest on is framed in the highlight colour
    // (the base style highlights only entries that can be chosen).
    void drawControl(ControlElement element, const QStyleOption* pOption, QPainter* pPainter,
                     const QWidget* pWidget) const override
    {
        QProxyStyle::drawControl(element, pOption, pPainter, pWidget);
        if (element != CE_MenuItem || !(pOption->state & State_Selected) || (pOption->state & State_Enabled))
            return;
        pPainter->save();
        pPainter->setPen(pOption->palette.color(QPalette::Active, QPalette::Highlight));
        pPainter->setBrush(Qt::NoBrush);
        pPainter->drawRect(pOption->rect.adjusted(1, 0, -2, -1));
        pPainter->restore();
    }
};

// One for the program, owned by the application (menus only borrow it).
QStyle* MenuStyle()
{
    static QPointer<QStyle> s_pStyle;
    if (!s_pStyle) {
        s_pStyle = new CMenuStyle;
        s_pStyle->setParent(QCoreApplication::instance());
    }
    return s_pStyle;
}
} // namespace

CMDIFrameWnd::CMDIFrameWnd() : CWndMessageTarget(this)
{
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_pMdiArea);
    QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, m_pMdiArea, [this] { OnSubWindowActivated(); });
    // Toolbar buttons get their states on an idle timer, as menus get theirs when they open.
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(250);
    QObject::connect(m_pIdleTimer, &QTimer::timeout, m_pIdleTimer, [this] { UpdateToolBars(); });
    m_pIdleTimer->start();
    // The window keys: Ctrl+F6 and Ctrl+Tab to the next window, with Shift back.
    auto* pNext = new QAction(this);
    pNext->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    QObject::connect(pNext, &QAction::triggered, this, [this] { MDINext(false); });
    addAction(pNext);
    auto* pPrevious = new QAction(this);
    pPrevious->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    QObject::connect(pPrevious, &QAction::triggered, this, [this] { MDINext(true); });
    addAction(pPrevious);
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    Unregister(); // no post reaches a frame that is going
    m_bDestroyed = true;
    for (CMDIChildWnd* pChild : m_children)
        pChild->DetachMDIFrame();
    m_children.clear();
    m_pActiveChild = nullptr;
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this)
        AfxGetApp()->m_pMainWnd = nullptr;
}

bool CMDIFrameWnd::LoadFrame(unsigned nIDResource)
{
    m_nIDHelp = nIDResource;
    CMenuTemplate menu;
    menu.Load(nIDResource);
    SetOwnMenu(menu);
    OnUpdateFrameTitle(true);
    return true;
}

void CMDIFrameWnd::SetOwnMenu(const CMenuTemplate& menu)
{
    m_ownMenu = menu;
    RefreshMenu();
}

void CMDIFrameWnd::RefreshMenu()
{
    const CMenuTemplate* pMenu = &m_ownMenu;
    CMDIChildWnd* pOwner = nullptr;
    if (m_pActiveChild && !m_pActiveChild->GetMenu().IsEmpty()) {
        pMenu = &m_pActiveChild->GetMenu();
        pOwner = m_pActiveChild;
    }
    QMenuBar* pBar = menuBar();
    pBar->clear();
    for (QMenu* m : m_menus)
        m->deleteLater();
    m_menus.clear();
    for (const CMenuItem& item : pMenu->m_items) {
        if (item.m_kind == CMenuItem::Popup) {
            QMenu* pPopup = new QMenu(QString::fromStdString(item.m_strText), pBar);
            FillMenu(pPopup, item.m_items);
            // Out of the menus the status bar says "Ready" again.
            QObject::connect(pPopup, &QMenu::aboutToHide, this, [this] { SetMessageText(std::string()); });
            pBar->addMenu(pPopup);
            m_menus.push_back(pPopup);
        } else if (item.m_kind == CMenuItem::Command) {
            pBar->addAction(GetCommandAction(item.m_nId));
        }
    }
    m_pMenuOwner = pOwner;
}

void CMDIFrameWnd::FillMenu(QMenu* pMenu, const std::vector<CMenuItem>& items)
{
    pMenu->setStyle(MenuStyle());
    // The entry under the pointer or the keys puts its prompt in the status bar (an entry
    // without one, a submenu or a listed window, empties it).
    QObject::connect(pMenu, &QMenu::hovered, this,
                     [this](QAction* pAction) { SetMessageText(pAction->statusTip().toStdString()); });
    for (const CMenuItem& item : items) {
        switch (item.m_kind) {
        case CMenuItem::Separator:
            pMenu->addSeparator();
            break;
        case CMenuItem::Popup: {
            QMenu* pSub = pMenu->addMenu(QString::fromStdString(item.m_strText));
            FillMenu(pSub, item.m_items);
            break;
        }
        case CMenuItem::Command: {
            QAction* pAction = GetCommandAction(item.m_nId);
            const QString text = QString::fromStdString(item.m_strText);
            const int tab = text.indexOf(QLatin1Char('\t'));
            pAction->setText(tab >= 0 ? text.left(tab) : text);
            if (tab >= 0)
                pAction->setShortcut(QKeySequence(text.mid(tab + 1)));
            pMenu->addAction(pAction);
            break;
        }
        }
    }
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [this, pMenu] {
        FillWindowList(pMenu);
        UpdateActions(pMenu->actions());
        OnInitMenuPopup(pMenu);
    });
}

namespace {
constexpr unsigned kFirstWindowCommand = 57648; // New Window, Arrange, Cascade, Tile ...
constexpr unsigned kLastWindowCommand = 57663;
constexpr const char* kWindowListProperty = "vaskoraWindowList";
} // namespace

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetUserWindows() const
{
    std::vector<CMDIChildWnd*> frames;
    for (CMDIChildWnd* pChild : m_children)
        if (pChild->IsWindowVisible() && pChild->IsUserWindow())
            frames.push_back(pChild);
    return frames;
}

void CMDIFrameWnd::MDINext(bool bPrevious)
{
    const std::vector<CMDIChildWnd*> frames = GetUserWindows();
    if (frames.empty())
        return;
    const auto it = std::find(frames.begin(), frames.end(), m_pActiveChild);
    const int n = static_cast<int>(frames.size());
    int i = it == frames.end() ? (bPrevious ? 0 : n - 1) : static_cast<int>(it - frames.begin());
    i = (i + (bPrevious ? n - 1 : 1)) % n;
    frames[static_cast<size_t>(i)]->MDIActivate();
}

void CMDIFrameWnd::FillWindowList(QMenu* pMenu)
{
    for (QAction* pAction : pMenu->actions())
        if (pAction->property(kWindowListProperty).toBool()) {
            pMenu->removeAction(pAction);
            pAction->deleteLater();
        }
    bool bWindowMenu = false;
    for (QAction* pAction : pMenu->actions()) {
        const unsigned id = pAction->data().toUInt();
        bWindowMenu = bWindowMenu || (id >= kFirstWindowCommand && id <= kLastWindowCommand);
    }
    const std::vector<CMDIChildWnd*> frames = GetUserWindows();
    if (!bWindowMenu || frames.empty())
        return;
    QAction* pSeparator = pMenu->addSeparator();
    pSeparator->setProperty(kWindowListProperty, true);
    int n = 0;
    for (CMDIChildWnd* pChild : frames) {
        ++n;
        QString title = pChild->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString text = n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title;
        auto* pAction = new QAction(text, pMenu);
        pAction->setProperty(kWindowListProperty, true);
        pAction->setCheckable(true);
        pAction->setChecked(pChild == m_pActiveChild);
        const QPointer<CMDIChildWnd> pFrame(pChild);
        QObject::connect(pAction, &QAction::triggered, this, [pFrame] {
            if (pFrame && pFrame->IsWindowVisible())
                pFrame->MDIActivate();
        });
        pMenu->addAction(pAction);
    }
}

void CMDIFrameWnd::SetMessageText(const std::string& text)
{
    if (auto* pBar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        pBar->showMessage(QString::fromStdString(text));
}

std::string CMDIFrameWnd::GetMessageText() const
{
    if (auto* pBar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        return pBar->currentMessage().toStdString();
    return std::string();
}

QAction* CMDIFrameWnd::GetCommandAction(unsigned nId)
{
    const auto it = m_actions.find(nId);
    if (it != m_actions.end())
        return it->second;
    auto* pAction = new QAction(this);
    pAction->setData(nId);
    const QString prompt = LoadPromptText(nId);
    if (!prompt.isEmpty())
        pAction->setStatusTip(prompt);
    const QString tip = LoadToolTipText(nId);
    if (!tip.isEmpty())
        pAction->setToolTip(tip);
    QObject::connect(pAction, &QAction::triggered, this, [this, nId] {
        ExecuteCommand(nId);
        UpdateCmdUI();
    });
    addAction(pAction); // shortcuts work without the menu open
    m_actions[nId] = pAction;
    return pAction;
}

bool CMDIFrameWnd::LoadToolBar(QToolBar* pBar, unsigned nId)
{
    std::vector<CToolbarButton> buttons;
    if (!pBar || !LoadToolbarTemplate(nId, buttons))
        return false;
    pBar->clear();
    int nImage = 0; // the toolbar's bitmap holds one picture per button, in order
    for (const CToolbarButton& button : buttons) {
        if (button.m_nId == 0) {
            pBar->addSeparator();
            continue;
        }
        QAction* pAction = GetCommandAction(button.m_nId);
        pAction->setIcon(LoadToolbarIcon(nId, nImage++, button.m_strIcon));
        if (pAction->text().isEmpty())
            pAction->setText(LoadToolTipText(button.m_nId));
        pBar->addAction(pAction);
    }
    UpdateActions(pBar->actions());
    return true;
}

bool CMDIFrameWnd::ExecuteCommand(unsigned nId)
{
    return OnCmdMsg(nId, ECmdCode::Command, nullptr);
}

void CMDIFrameWnd::UpdateActions(const QList<QAction*>& actions)
{
    for (QAction* pAction : actions) {
        if (pAction->isSeparator() || pAction->menu() || !pAction->data().isValid())
            continue;
        CCmdUI ui(pAction->data().toUInt());
        DoCmdUpdate(*this, ui);
        pAction->setEnabled(ui.m_bEnabled);
        if (ui.m_bCheckSet) {
            pAction->setCheckable(true);
            pAction->setChecked(ui.m_nCheck != 0);
        } else if (pAction->isCheckable()) {
            pAction->setChecked(false);
            pAction->setCheckable(false);
        }
        if (ui.m_text)
            pAction->setText(QString::fromStdString(*ui.m_text));
    }
}

void CMDIFrameWnd::UpdateToolBars()
{
    QList<QAction*> actions;
    // A view's own button bar (CDlgToolBarCtrl) is driven by its view, which sets each
    // button from its selection; its ids do not run through the frame's command route.
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (bar->window() == this && !dynamic_cast<CDlgToolBarCtrl*>(bar))
            actions += bar->actions();
    UpdateActions(actions);
}

void CMDIFrameWnd::UpdateCmdUI()
{
    QList<QAction*> actions;
    for (const auto& [id, pAction] : m_actions)
        actions.push_back(pAction);
    UpdateActions(actions);
}

bool CMDIFrameWnd::OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI)
{
    if (m_pActiveChild && m_pActiveChild->OnCmdMsg(nId, code, pCmdUI))
        return true;
    if (DispatchOwn(nId, code, pCmdUI))
        return true;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nId, code, pCmdUI);
}

intptr_t CMDIFrameWnd::SendMessage(uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

void CMDIFrameWnd::OnUpdateFrameTitle(bool)
{
    std::string title = LoadResString(m_nIDHelp);
    title = title.substr(0, title.find('\n'));
    if (m_pActiveChild)
        if (CDocument* pDoc = m_pActiveChild->GetActiveDocument())
            title += " - " + pDoc->GetTitle();
    setWindowTitle(QString::fromStdString(title));
}

void CMDIFrameWnd::ShowWindow(int nCmdShow)
{
    ApplyShowCommand(*this, nCmdShow);
    const bool bVisible = !isHidden();
    if (bVisible != m_bReportedVisible) {
        m_bReportedVisible = bVisible;
        OnShowWindow(bVisible, 0);
    }
}

void CMDIFrameWnd::OnShowWindow(bool, unsigned) {}

void CMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (!m_bDestroyed)
        OnClose();
    if (m_bDestroyed)
        event->accept();
}

void CMDIFrameWnd::OnClose()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp && !pApp->SaveAllModified())
        return;
    // A document that refused to close keeps the program running.
    if (pApp && !pApp->CloseAllDocuments())
        return;
    DestroyWindow();
}

void CMDIFrameWnd::OnDestroy() {}

void CMDIFrameWnd::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    OnDestroy();
    // Child frames still open go first (their documents close with them).
    const auto children = m_children;
    for (CMDIChildWnd* pChild : children)
        pChild->DestroyWindow();
    m_bDestroyed = true;
    m_pIdleTimer->stop();
    hide();
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd* pChild)
{
    if (!pChild || std::find(m_children.begin(), m_children.end(), pChild) != m_children.end())
        return;
    m_pMdiArea->addSubWindow(pChild);
    m_children.push_back(pChild);
}

QRect CMDIFrameWnd::GetDefaultChildRect() const
{
    // Cascaded like the default position of a new MDI child: each new frame a title
    // bar's height further down and to the right, starting over after eight.
    const int n = static_cast<int>(m_children.size() > 0 ? m_children.size() - 1 : 0) % 8;
    const int step = 24;
    QSize area = m_pMdiArea->viewport()->size();
    if (area.width() < 200 || area.height() < 150)
        area = QSize(800, 500);
    return QRect(n * step, n * step, area.width() * 3 / 4, area.height() * 3 / 4);
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* pChild)
{
    if (!pChild || !pChild->IsWindowVisible())
        return;
    if (!m_bFollowingArea)
        ++m_nCodeActivations;
    m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), pChild), m_activation.end());
    m_activation.push_back(pChild);
    const bool changed = m_pActiveChild != pChild;
    m_pActiveChild = pChild;
    if (m_pMdiArea->activeSubWindow() != pChild)
        m_pMdiArea->setActiveSubWindow(pChild);
    if (changed || m_pMenuOwner != pChild)
        RefreshMenu();
    OnUpdateFrameTitle(true);
}

void CMDIFrameWnd::OnSubWindowActivated()
{
    auto* pChild = dynamic_cast<CMDIChildWnd*>(m_pMdiArea->activeSubWindow());
    if (pChild && pChild != m_pActiveChild && pChild->IsWindowVisible()) {
        m_bFollowingArea = true;
        MDIActivate(pChild);
        m_bFollowingArea = false;
    }
}

void CMDIFrameWnd::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || m_bDestroyed)
        return;
    if (!isActiveWindow()) {
        m_pHeldActive = m_pActiveChild;
        m_nHeldActivations = m_nCodeActivations;
        return;
    }
    // Back in front: the focus the window gets back may lie in another project window,
    // which the MDI area would then bring forward. Once that has happened, the window the
    // user worked in is put back in front.
    QTimer::singleShot(0, this, [this, pHeld = m_pHeldActive, nHeld = m_nHeldActivations] {
        if (!pHeld || m_bDestroyed || !isActiveWindow() || nHeld != m_nCodeActivations)
            return;
        if (pHeld == m_pActiveChild && m_pMdiArea->activeSubWindow() == pHeld)
            return;
        if (!pHeld->IsWindowVisible() || !pHeld->IsUserWindow())
            return;
        MDIActivate(pHeld);
        m_nCodeActivations = nHeld; // putting it back is no activation of the program's
    });
}

void CMDIFrameWnd::OnChildVisibilityChanged(CMDIChildWnd* pChild, bool bVisible)
{
    if (bVisible || pChild != m_pActiveChild)
        return;
    // The active child was hidden: the most recently active visible one follows.
    m_pActiveChild = nullptr;
    for (auto it = m_activation.rbegin(); it != m_activation.rend(); ++it)
        if (*it != pChild && (*it)->IsWindowVisible()) {
            MDIActivate(*it);
            return;
        }
    RefreshMenu();
    OnUpdateFrameTitle(true);
}

void CMDIFrameWnd::OnChildDestroyed(CMDIChildWnd* pChild)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), pChild), m_children.end());
    m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), pChild), m_activation.end());
    if (m_bDestroyed)
        return;
    if (m_pActiveChild == pChild) {
        m_pActiveChild = nullptr;
        for (auto it = m_activation.rbegin(); it != m_activation.rend(); ++it)
            if ((*it)->IsWindowVisible()) {
                MDIActivate(*it);
                return;
            }
        RefreshMenu();
        OnUpdateFrameTitle(true);
    } else if (m_pMenuOwner == pChild) {
        RefreshMenu();
    }
}
