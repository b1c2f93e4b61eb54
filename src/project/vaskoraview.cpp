// CVaskoraView: the anchor view.
#include "project/vaskoraview.h"

#include "devmodel/paramset.h"
#include "project/runtimefactory.h"
#include "project/vaskoradoc.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

// Passes the main window's target id on as the parent window of the parameter set's server and of
// the simulation's link, each of them just when the document has one.
IMPLEMENT_DYNCREATE(CVaskoraView)

CVaskoraView::CVaskoraView()
{
    ForwardPrinting(true);
}

void CVaskoraView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    // A document of another class makes the cast null, and then neither link is touched.
    if (!pDoc || !pMain)
        return;
    const auto window = static_cast<intptr_t>(pMain->GetTargetId());
    if (pDoc->m_pParamSet)
        pDoc->m_pParamSet->m_Server.SetParentWindow(window);
    if (pDoc->m_pSimulation)
        pDoc->m_pSimulation->GetLink().SetParentWindow(window);
}
