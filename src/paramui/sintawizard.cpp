// CSintaWizardFrame and CSintaWizardView: the Sinta system wizard.
#include "paramui/sintawizard.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/sintasystemview.h"
#include "paramui/sintawizgrid.h"
#include "platform/messages.h"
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

IMPLEMENT_DYNCREATE(CSintaWizardView)
IMPLEMENT_DYNCREATE(CSintaWizardFrame)

namespace {

struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

constexpr unsigned kMergeMenus[7] = {383, 381, 385, 380, 382, 387, 384};

} // namespace

// ---- view ---------------------------------------------------------------------------------

CSintaWizardView::CSintaWizardView()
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

CSintaWizardView::~CSintaWizardView()
{
    DeletePageGrid();
}

void CSintaWizardView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (m_pSplitter)
        return;
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    m_pParamSet = pDoc ? pDoc->m_pParamSet : nullptr;
    ApplyDialogTexts(this, IDD_SINTA_WIZARD);
    {
        const QSignalBlocker block(m_pTabCtrl);
        for (int t = 0; t < kTabs; ++t)
            m_pTabCtrl->addTab(QString::fromStdString(LoadResString(kTabTitle[t])));
    }
    m_pTabCtrl->setFixedHeight(std::max(m_pTabCtrl->sizeHint().height(), m_pTabCtrl->fontMetrics().height() + 10));
    m_pSplitter = new QSplitter(Qt::Horizontal, m_pPage);
    m_pPage->layout()->addWidget(m_pSplitter);
    CCreateContext ctx;
    ctx.m_pCurrentDoc = GetDocument();
    ctx.m_pCurrentFrame = GetParentFrame();
    auto* pFrame = dynamic_cast<CMDIChildWndX*>(GetParentFrame());
    m_pTree = dynamic_cast<CCategoryView*>(CView::CreateFromContext(RUNTIME_CLASS(CCategoryView), &ctx, m_pSplitter));
    m_pTable =
        dynamic_cast<CSintaSystemView*>(CView::CreateFromContext(RUNTIME_CLASS(CSintaSystemView), &ctx, m_pSplitter));
    if (m_pTree && m_pTable) {
        m_pSplitter->addWidget(m_pTree);
        m_pSplitter->addWidget(m_pTable);
        m_pSplitter->setSizes({220, 500});
        if (pFrame) {
            pFrame->SetViewName(m_pTree, "Tree");
            pFrame->SetViewName(m_pTable, "Table");
        }
        m_pTable->OnInitialUpdate();
        m_pTree->m_nTableKind = kTableKind;
        m_pTree->OnInitialUpdate();
        m_pTree->SetTableKind(kTableKind);
    }
    FocusLater();
}

void CSintaWizardView::OnUpdate(CView*, intptr_t)
{
    if (m_pPageGrid)
        m_pPageGrid->Refresh();
}

intptr_t CSintaWizardView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == platform::WM_GET_SELECTED_DEVICE)
        return m_pTable ? m_pTable->SendMessage(msg, wParam, lParam) : -1;
    return CView::SendMessage(msg, wParam, lParam);
}

int CSintaWizardView::GetCurrentTab() const
{
    return m_pTabCtrl ? m_pTabCtrl->currentIndex() : -1;
}

unsigned CSintaWizardView::CurrentHelp() const
{
    const int t = GetCurrentTab();
    return t >= 0 && t < kTabs ? kTabHelp[t] : 0;
}

void CSintaWizardView::DeletePageGrid()
{
    if (!m_pPageGrid)
        return;
    m_pPageGrid->hide();
    delete m_pPageGrid;
    m_pPageGrid = nullptr;
}

void CSintaWizardView::SelectTab(int nTab)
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
        // What tab 1 changed shows in the module rows.
        if (m_pTable)
            m_pTable->FillModuleRows();
    } else {
        m_pPageGrid = new CSintaModuleParaGrid;
        if (m_pSplitter)
            m_pSplitter->hide();
        m_pPageGrid->Setup(0, m_pPage, pDoc);
        m_pPage->layout()->addWidget(m_pPageGrid);
        m_pPageGrid->show();
    }
    FocusLater();
}

void CSintaWizardView::FocusLater()
{
    QTimer::singleShot(100, this, [this] {
        if (GetCurrentTab() == 0) {
            if (m_pTree)
                m_pTree->setFocus();
        } else if (m_pPageGrid)
            m_pPageGrid->setFocus();
    });
}

void CSintaWizardView::DestroyStep()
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

void CSintaWizardFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    m_pParamSet = doc.m_pParamSet;
}

CSintaWizardFrame::CSintaWizardFrame()
{
    for (int t = 0; t < CSintaWizardView::kTabs; ++t) {
        const unsigned id = CSintaWizardView::kTabCommand[t];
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

intptr_t CSintaWizardFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == platform::WM_GET_SELECTED_DEVICE)
        return m_pWizardView ? m_pWizardView->SendMessage(msg, wParam, lParam) : -1;
    return CMDIChildWndX::SendMessage(msg, wParam, lParam);
}

bool CSintaWizardFrame::PreCreateWindow()
{
    SetWindowClassName("WndCls:Vaskora:SintaWizardFrame");
    return CMDIChildWndX::PreCreateWindow();
}

bool CSintaWizardFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("SintaWizard");
    SetTitleFormatRes(kTitle);
    if (!CreatePaneView(RUNTIME_CLASS(CSintaWizardView), pContext, 0, 0))
        return false;
    m_pWizardView = dynamic_cast<CSintaWizardView*>(GetPaneView(0, 0));
    const bool t40 = g_options.m_bQv108Supported;
    const int first = (g_options.m_bEditionBrisa || g_options.m_bEditionVkm400) ? 6 : (t40 ? 2 : 9);
    const int subs[7] = {first, 11, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        AddMenuMerge(i, kMergeMenus[i], subs[i]);
    MergeMenus();
    m_nIconId = kIcon;
    SetActiveView(m_pWizardView);
    return m_pWizardView != nullptr;
}

int CSintaWizardFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    m_pToolBar = PutToolBarAboveClient();
    if (!m_pToolBar->LoadToolBar(kToolbar, GetMDIFrame()))
        return -1;
    return 0;
}

void CSintaWizardFrame::OnFrameDestroy()
{
    if (m_pWizardView)
        m_pWizardView->DestroyStep();
    CMDIChildWndX::OnFrameDestroy();
}
