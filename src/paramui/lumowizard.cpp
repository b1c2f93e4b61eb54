// CLumoWizardFrame and CLumoWizardView: the Lumo system wizard.
#include "paramui/lumowizard.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/connwizgrid.h"
#include "paramui/tablesystemview.h"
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

IMPLEMENT_DYNCREATE(CLumoWizardView)
IMPLEMENT_DYNCREATE(CLumoWizardFrame)

namespace {

struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

constexpr unsigned kMergeMenus[7] = {383, 381, 385, 380, 382, 387, 384};

} // namespace

// ---- view ---------------------------------------------------------------------------------

CLumoWizardView::CLumoWizardView()
{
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
    connect(m_pTabCtrl, &QTabBar::tabBarClicked, this, [this](int n) { SelectTab(n); });
}

CLumoWizardView::~CLumoWizardView()
{
    DeletePageGrid();
}

void CLumoWizardView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (m_pSplitter)
        return;
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    m_pParamSet = pDoc ? pDoc->m_pParamSet : nullptr;
    ApplyDialogTexts(this, IDD_LUMO_WIZARD);
    {
        const QSignalBlocker block(m_pTabCtrl);
        for (int t = 0; t < kTabs; ++t)
            m_pTabCtrl->addTab(QString::fromStdString(LoadResString(kTabTitle[t])));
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
    m_pTable =
        dynamic_cast<CTableSystemView*>(CView::CreateFromContext(RUNTIME_CLASS(CTableSystemView), &ctx, m_pSplitter));
    if (m_pTree && m_pTable) {
        m_pSplitter->addWidget(m_pTree);
        m_pSplitter->addWidget(m_pTable);
        m_pSplitter->setSizes({220, 500});
        if (pFrame) {
            pFrame->SetViewName(m_pTree, "Tree");
            pFrame->SetViewName(m_pTable, "Table");
        }
        m_pTable->OnInitialUpdate();
        m_pTree->m_nTableKind = 6;
        m_pTree->OnInitialUpdate();
        m_pTree->SetTableKind(6);
    }
    FocusLater();
}

void CLumoWizardView::OnUpdate(CView*, intptr_t)
{
    if (m_pPageGrid)
        m_pPageGrid->Refresh();
}

int CLumoWizardView::GetCurrentTab() const
{
    return m_pTabCtrl ? m_pTabCtrl->currentIndex() : -1;
}

unsigned CLumoWizardView::CurrentHelp() const
{
    const int t = GetCurrentTab();
    return t >= 0 && t < kTabs ? kTabHelp[t] : 0;
}

void CLumoWizardView::DeletePageGrid()
{
    if (!m_pPageGrid)
        return;
    m_pPageGrid->hide();
    delete m_pPageGrid;
    m_pPageGrid = nullptr;
}

void CLumoWizardView::SelectTab(int nTab)
{
    if (nTab < 0 || nTab >= kTabs)
        return;
    const CWaitCursor wait;
    {
        const QSignalBlocker block(m_pTabCtrl);
        m_pTabCtrl->setCurrentIndex(nTab);
    }
    DeletePageGrid();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    if (nTab == 0 || !pDoc) {
        if (m_pSplitter)
            m_pSplitter->show();
    } else {
        switch (nTab) {
        case 1:
            m_pPageGrid = new CConnWizCycleGrid;
            break;
        case 2:
            m_pPageGrid = new CConnWizInputGrid;
            break;
        case 3:
            m_pPageGrid = new CConnWizLogicGrid;
            break;
        case 4:
            m_pPageGrid = new CConnWizOutputGrid;
            break;
        default:
            m_pPageGrid = new CConnWizAlarmGrid;
            break;
        }
        if (m_pSplitter)
            m_pSplitter->hide();
        m_pPageGrid->Setup(0, m_pPage, pDoc);
        m_pPage->layout()->addWidget(m_pPageGrid);
        m_pPageGrid->show();
    }
    FocusLater();
}

void CLumoWizardView::FocusLater()
{
    QTimer::singleShot(100, this, [this] {
        if (GetCurrentTab() == 0) {
            if (m_pTree)
                m_pTree->setFocus();
        } else if (m_pPageGrid)
            m_pPageGrid->setFocus();
    });
}

void CLumoWizardView::DestroyStep()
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
    if (!pDoc || !pDoc->m_pParamSet || !pDoc->HoldsParamSet(m_pParamSet))
        return;
    const CWaitCursor wait;
    pDoc->m_pParamSet->PackValues(false);
    pDoc->m_pParamSet->ValidateValues();
}

// ---- frame --------------------------------------------------------------------------------

void CLumoWizardFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    m_pParamSet = doc.m_pParamSet;
}

CLumoWizardFrame::CLumoWizardFrame()
{
    for (int t = 0; t < CLumoWizardView::kTabs; ++t) {
        const unsigned id = CLumoWizardView::kTabCommand[t];
        OnCommand(id, [this, t] {
            if (m_pWizardView)
                m_pWizardView->SelectTab(t);
        });
        OnUpdateCommand(id, [this, t](CCmdUI& ui) {
            ui.SetCheck(m_pWizardView && m_pWizardView->GetCurrentTab() == t ? 1 : 0);
            ui.Enable(m_pWizardView != nullptr);
        });
    }
}

bool CLumoWizardFrame::PreCreateWindow()
{
    SetWindowClassName("WndCls:Vaskora:LumoWizardFrame");
    return CMDIChildWndX::PreCreateWindow();
}

bool CLumoWizardFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("LumoWizard");
    SetTitleFormatRes(kTitle);
    if (!CreatePaneView(RUNTIME_CLASS(CLumoWizardView), pContext, 0, 0))
        return false;
    m_pWizardView = dynamic_cast<CLumoWizardView*>(GetPaneView(0, 0));
    const int type = m_pParamSet ? m_pParamSet->m_Device.m_nType : 0;
    const bool t40 = g_options.m_bQv108Supported;
    const int first = (type == 27 || type == 32) ? (t40 ? 4 : 11) : (t40 ? 2 : 9);
    const int subs[7] = {first, 7, 4, 3, 0, 0, type == 27 ? 1 : 0};
    for (int i = 0; i < 7; ++i)
        AddMenuMerge(i, kMergeMenus[i], subs[i]);
    MergeMenus();
    m_nIconId = kIcon;
    SetActiveView(m_pWizardView);
    return m_pWizardView != nullptr;
}

int CLumoWizardFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    m_pToolBar = PutToolBarAboveClient();
    if (!m_pToolBar->LoadToolBar(kToolbar, GetMDIFrame()))
        return -1;
    return 0;
}

void CLumoWizardFrame::OnFrameDestroy()
{
    if (m_pWizardView)
        m_pWizardView->DestroyStep();
    CMDIChildWndX::OnFrameDestroy();
}

void CLumoWizardFrame::OnFrameClose()
{
    CMDIChildWndX::OnFrameClose();
}
