// Views: document link, parent frame and the initial update.
#include "ui/view.h"

#include "ui/document.h"
#include "ui/mdichildwnd.h"

#include <QPointer>
#include <QPagedPaintDevice>

#include <vector>

// Ties a view widget to its document and frame. CreateFromContext makes the view from its runtime
// class, parents it and adds it to the document; SendInitialUpdate later reaches it through
// OnInitialUpdate, which the base passes to OnUpdate and so to a repaint. The destructor takes the
// view out of its document again.
CView::CView(QWidget* pParent) : QWidget(pParent), CWndMessageTarget(this) {}

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CMDIChildWnd* CView::GetParentFrame() const
{
    // Walks up the parents, so the nearest enclosing child frame wins even with other widgets
    // between.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* pFrame = dynamic_cast<CMDIChildWnd*>(w))
            return pFrame;
    return nullptr;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0);
}

void CView::OnUpdate(CView*, intptr_t)
{
    update();
}

CView* CView::CreateFromContext(const CRuntimeClass* pClass, CCreateContext* pContext, QWidget* pParent)
{
    if (!pClass)
        return nullptr;
    CCmdTarget* pObject = pClass->CreateObject();
    auto* pView = dynamic_cast<CView*>(pObject);
    if (!pView) {
        // An object of another class has no owner yet, so it is deleted here.
        delete pObject;
        return nullptr;
    }
    pView->setParent(pParent);
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(pView);
    return pView;
}

void SendInitialUpdate(QWidget* pWidget)
{
    if (!pWidget)
        return;
    if (auto* pView = dynamic_cast<CView*>(pWidget))
        pView->OnInitialUpdate();
    // A view may delete widgets of its own while it updates (a list it does not need):
    // those are passed over.
    std::vector<QPointer<QWidget>> children;
    // The search is recursive and runs after pWidget's own update, so it also finds widgets
    // created there.
    for (QWidget* w : pWidget->findChildren<QWidget*>())
        children.emplace_back(w);
    for (const QPointer<QWidget>& w : children)
        if (auto* pView = w ? dynamic_cast<CView*>(w.data()) : nullptr)
            pView->OnInitialUpdate();
}
