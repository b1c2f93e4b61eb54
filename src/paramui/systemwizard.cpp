// CSystemWizardView and CSystemWizardFrame: the shared system wizard.
#include "paramui/systemwizard.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/wizardpagegrid.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/dlgitem.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows the wait cursor for the length of a scope, so an early return restores it too. Qt stacks
// override cursors, which lets these scopes nest.
struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Paired by index with the seven sub-menus that MergeSubMenus returns; the order of both must
// match.
constexpr unsigned kMergeMenus[7] = {383, 381, 385, 380, 382, 387, 384};

} // namespace

// ---- view ---------------------------------------------------------------------------------

CSystemWizardView::CSystemWizardView(unsigned nDialog, std::span<const unsigned> tabTitles,
                                     std::span<const unsigned> tabHelp, int nTableKind)
    : m_nDialog(nDialog), m_tabTitles(tabTitles), m_tabHelp(tabHelp), m_nTableKind(nTableKind)
{
    // Builds only the shell: an empty tab bar, the page and the buttons. Tabs and views wait for
    // OnInitialUpdate, because they need the document and the virtual CreateTable, which a
    // constructor cannot reach in the derived class.
    ForwardPrinting();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_pTabCtrl = new QTabBar(this);
    SetDlgCtrlID(m_pTabCtrl, kTabControl);
    m_pTabCtrl->setExpanding(false);
    layout->addWidget(m_pTabCtrl);
    m_pPage = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(m_pPage);
    pageLayout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(m_pPage, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pBtnClose = new QPushButton(this);
    SetDlgCtrlID(m_pBtnClose, kCloseButton);
    SetDlgTextControl(m_pBtnClose);
    m_pBtnHelp = new QPushButton(this);
    SetDlgCtrlID(m_pBtnHelp, kHelpButton);
    SetDlgTextControl(m_pBtnHelp);
    buttons->addWidget(m_pBtnClose);
    buttons->addWidget(m_pBtnHelp);
    layout->addLayout(buttons);
    connect(m_pBtnClose, &QPushButton::clicked, this, [this] {
        // Closing can destroy this view and the button whose click is still being handled, so it
        // waits for the event loop. With the frame as context, the call is dropped if the frame
        // goes first.
        if (CMDIChildWnd* f = GetParentFrame())
            QTimer::singleShot(0, f, [f] { f->close(); });
    });
    connect(m_pBtnHelp, &QPushButton::clicked, this, [this] {
        if (const unsigned topic = CurrentHelp())
            ShowHelp(topic);
    });
    OnCommand(kCmdHelp, [this] {
        if (const unsigned topic = CurrentHelp())
            ShowHelp(topic);
    });
    // The signal also comes for a click on the current tab, which then builds its page anew. A
    // click beside the tabs gives -1, which SelectTab turns away.
    connect(m_pTabCtrl, &QTabBar::tabBarClicked, this, [this](int n) { SelectTab(n); });
}

CSystemWizardView::~CSystemWizardView()
{
    // Covers a view that goes without DestroyStep; after DestroyStep the pointer is null and
    // nothing happens.
    DeletePageGrid();
}

// Fills the shell once: texts, tabs, then the category tree and the system table in a splitter.
// The splitter pointer serves as the mark that this was done, so a second call returns early.
void CSystemWizardView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (m_pSplitter)
        return;
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    m_pParamSet = pDoc ? pDoc->m_pParamSet : nullptr;
    ApplyDialogTexts(this, m_nDialog);
    {
        // Adding the first tab makes it current and would signal a change; nothing should react
        // while the page is still empty.
        const QSignalBlocker block(m_pTabCtrl);
        for (const unsigned title : m_tabTitles)
            m_pTabCtrl->addTab(QString::fromStdString(LoadResString(title)));
    }
    // The bar was laid out without tabs: it takes the height its tabs need now.
    m_pTabCtrl->setFixedHeight(std::max(m_pTabCtrl->sizeHint().height(), m_pTabCtrl->fontMetrics().height() + 10));
    m_pSplitter = new QSplitter(Qt::Horizontal, m_pPage);
    m_pPage->layout()->addWidget(m_pSplitter);
    CCreateContext ctx;
    ctx.m_pCurrentDoc = GetDocument();
    ctx.m_pCurrentFrame = GetParentFrame();
    auto* pFrame = dynamic_cast<CMDIChildWndX*>(GetParentFrame());
    m_pTree = dynamic_cast<CCategoryView*>(CView::CreateFromContext(RUNTIME_CLASS(CCategoryView), &ctx, m_pSplitter));
    CView* pTable = CreateTable(&ctx, m_pSplitter);
    // Both views are needed: if either could not be made, neither is placed or given its initial
    // update.
    if (m_pTree && pTable) {
        m_pSplitter->addWidget(m_pTree);
        m_pSplitter->addWidget(pTable);
        m_pSplitter->setSizes({220, 500});
        if (pFrame) {
            pFrame->SetViewName(m_pTree, "Tree");
            pFrame->SetViewName(pTable, "Table");
        }
        // The table is initialized before the tree, so it is ready when the tree starts to work
        // with its table kind.
        pTable->OnInitialUpdate();
        m_pTree->m_nTableKind = m_nTableKind;
        m_pTree->OnInitialUpdate();
        m_pTree->SetTableKind(m_nTableKind);
    }
    FocusLater();
}

// Passes a document update on to the page grid. On tab 0 there is none, and nothing happens here.
void CSystemWizardView::OnUpdate(CView*, intptr_t)
{
    if (m_pPageGrid)
        m_pPageGrid->Refresh();
}

int CSystemWizardView::GetCurrentTab() const
{
    return m_pTabCtrl ? m_pTabCtrl->currentIndex() : -1;
}

// Checks the range, so a tab index of -1 or one beyond the topics gives 0, which the help handlers
// take as nothing to show.
unsigned CSystemWizardView::CurrentHelp() const
{
    const int t = GetCurrentTab();
    return t >= 0 && t < static_cast<int>(m_tabHelp.size()) ? m_tabHelp[static_cast<size_t>(t)] : 0;
}

void CSystemWizardView::DeletePageGrid()
{
    if (!m_pPageGrid)
        return;
    m_pPageGrid->hide();
    delete m_pPageGrid;
    // The null lets SelectTab, DestroyStep and the destructor each call this without deleting
    // twice.
    m_pPageGrid = nullptr;
}

// Serves both a click on the tab bar and the frame's tab commands. The old page grid goes first,
// then either the splitter is shown or a new grid takes its place.
void CSystemWizardView::SelectTab(int nTab)
{
    if (nTab < 0 || nTab >= TabCount())
        return;
    const CWaitCursor wait;
    {
        // A frame command has not moved the bar, so the index is set here; the signals are blocked
        // because the page is switched below.
        const QSignalBlocker block(m_pTabCtrl);
        m_pTabCtrl->setCurrentIndex(nTab);
    }
    // Runs even when the current tab is chosen again, so its grid is rebuilt from the set's
    // present values.
    DeletePageGrid();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    // Without a document no page grid can be set up, so the splitter is shown whichever tab was
    // asked for.
    if (nTab == 0 || !pDoc) {
        if (m_pSplitter)
            m_pSplitter->show();
        OnTableShown();
    } else if ((m_pPageGrid = CreatePageGrid(nTab)) != nullptr) {
        if (m_pSplitter)
            m_pSplitter->hide();
        // The grid is filled before it enters the layout and is shown. The result is not used: a
        // grid that found no parameter set is shown as well.
        m_pPageGrid->Setup(0, m_pPage, pDoc);
        m_pPage->layout()->addWidget(m_pPageGrid);
        m_pPageGrid->show();
    }
    FocusLater();
}

// Looks at the tab when the timer fires, not when it starts, so after two quick changes both
// timers give the focus to the last page. The timer is dropped with the view.
void CSystemWizardView::FocusLater()
{
    QTimer::singleShot(100, this, [this] {
        if (GetCurrentTab() == 0) {
            if (m_pTree)
                m_pTree->setFocus();
        } else if (m_pPageGrid)
            m_pPageGrid->setFocus();
    });
}

// Called by the frame while it is being destroyed, and does its work once. It deletes the page
// grid first, as its cells may point into the set, and then packs and validates the values.
void CSystemWizardView::DestroyStep()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    DeletePageGrid();
    auto* pFrame = dynamic_cast<CMDIChildWndX*>(GetParentFrame());
    // The document detaches its frames when it goes: then the set is gone too.
    if (!pFrame || !pFrame->HasOwnerRef())
        return;
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    // The test uses the set this view took at its initial update. If the document no longer holds
    // that one, nothing is stored.
    if (!pDoc || !pDoc->m_pParamSet || !pDoc->HoldsParamSet(m_pParamSet))
        return;
    const CWaitCursor wait;
    pDoc->m_pParamSet->PackValues(false);
    pDoc->m_pParamSet->ValidateValues();
}

// ---- frame --------------------------------------------------------------------------------

CSystemWizardFrame::CSystemWizardFrame(const char* pszWindowClass, const char* pszFrameName, unsigned nTitle,
                                       const CRuntimeClass* pViewClass, std::span<const unsigned> tabCommands)
    : m_pszWindowClass(pszWindowClass), m_pszFrameName(pszFrameName), m_nTitle(nTitle), m_pViewClass(pViewClass)
{
    // The position of a command is its tab number. The view is looked up when a command runs, so
    // the handlers can be registered before it exists; until then the commands are disabled and do
    // nothing.
    for (size_t i = 0; i < tabCommands.size(); ++i) {
        const int t = static_cast<int>(i);
        OnCommand(tabCommands[i], [this, t] {
            if (CSystemWizardView* pView = WizardView())
                pView->SelectTab(t);
        });
        OnUpdateCommand(tabCommands[i], [this, t](CCmdUI& ui) {
            CSystemWizardView* pView = WizardView();
            ui.SetCheck(pView && pView->GetCurrentTab() == t ? 1 : 0);
            ui.Enable(pView != nullptr);
        });
    }
}

void CSystemWizardFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    m_pParamSet = doc.m_pParamSet;
}

bool CSystemWizardFrame::PreCreateWindow()
{
    // Has to be set before the base call, which prepares the window under that name.
    SetWindowClassName(m_pszWindowClass);
    return CMDIChildWndX::PreCreateWindow();
}

// Makes the view, hands it to the derived frame and merges the menus. Creation fails when the pane
// cannot be made, or when the derived frame does not recognize the view and WizardView stays null.
bool CSystemWizardFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName(m_pszFrameName);
    SetTitleFormatRes(m_nTitle);
    if (!CreatePaneView(m_pViewClass, pContext, 0, 0))
        return false;
    SetWizardView(GetPaneView(0, 0));
    const std::array<int, 7> subs = MergeSubMenus();
    for (int i = 0; i < 7; ++i)
        AddMenuMerge(i, kMergeMenus[i], subs[static_cast<size_t>(i)]);
    MergeMenus();
    m_nIconId = kIcon;
    CSystemWizardView* pView = WizardView();
    SetActiveView(pView);
    return pView != nullptr;
}

int CSystemWizardFrame::OnFrameCreate(CCreateContext* pContext)
{
    // A result of -1 stops the creation of the frame, here and when the toolbar cannot be loaded.
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    m_pToolBar = PutToolBarAboveClient();
    if (!m_pToolBar->LoadToolBar(kToolbar, GetMDIFrame()))
        return -1;
    return 0;
}

void CSystemWizardFrame::OnFrameDestroy()
{
    // Before the base tears the frame down, since DestroyStep still needs the frame and, through
    // it, the document.
    if (CSystemWizardView* pView = WizardView())
        pView->DestroyStep();
    CMDIChildWndX::OnFrameDestroy();
}
