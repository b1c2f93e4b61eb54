// The program preview graph shown in a trend graph view.
#include "online/trendgrafview.h"
#include "program/proggraph.h"
#include "ui/mdichildwndx.h"

#include <QWidget>

// A trend view passed in is always adopted; the lookup by name runs only while no view is known,
// so later calls keep the one found.
void CProgGraph::Update(QWidget* pWnd)
{
    if (auto* view = dynamic_cast<CTrendGrafView*>(pWnd)) {
        m_pView = view;
        view->m_pRecorder = &m_recorder;
        view->m_bNoMouse = true;
    } else if (!m_pView && pWnd) {
        if (auto* named = dynamic_cast<CTrendGrafView*>(CMDIChildWndX::FindNamedView(pWnd, "Graf"))) {
            m_pView = named;
            named->m_pRecorder = &m_recorder;
            named->m_bNoMouse = true;
        }
    }
    if (!m_pView)
        return;
    if (m_nPoints == 0 || !Build()) {
        m_pView->SetBlank(true);
        return;
    }
    m_pView->m_pRecorder = &m_recorder;
    m_pView->SetBlank(false);
    m_pView->m_bProgramGraph = true;
    // Build left the recorder without an owner while filling; the view becomes its target only
    // once the samples are in.
    m_recorder.SetOwner(m_pView->GetTargetId());
    m_pView->m_bFirstUse = true;
    m_pView->update();
}
