// The simulation view base.
#include "sim/simulationview.h"

#include "devmodel/devicetype.h"
#include "project/simulationswitches.h"
#include "sim/faceplatewnd.h"
#include "sim/simulation.h"
#include "ui/mdichildwnd.h"

#include <QPainter>
#include <QTimerEvent>

#include <cstring>
#include <mutex>

// Runs the timer loop behind the family views. A family view stores its simulation through
// AttachSimulation, and OnInitialUpdate starts the timer. Each tick first sends the status text to
// the frame without the lock, then takes the simulation's lock and calls the family's hooks in a
// fixed order: panel elements if changed, inputs, readouts, indicators. DropSimulation ends this
// by stopping the timer before it clears the pointers.
IMPLEMENT_DYNCREATE(CSimulationView)

CSimulationView::CSimulationView(QWidget* pParent) : CScrollView(pParent)
{
    // The handlers read m_pSimulation and m_nDeviceType when a command arrives, so they can be
    // registered here, before a simulation is attached.
    for (const unsigned id : {IDC_SIM_RUNNING, IDC_SIM_PAUSE, IDC_SIM_TURBO}) {
        OnCommand(id, [this, id] { ToggleSimulationSwitch(id, m_pSimulation, m_nDeviceType); });
        OnUpdateCommand(id, [this, id](CCmdUI& ui) { UpdateSimulationSwitch(id, m_pSimulation, m_nDeviceType, ui); });
    }
    // Print, preview and set-up print the project (every family view with it).
    ForwardPrinting();
}

CSimulationView::~CSimulationView()
{
    m_timer.stop();
    m_pSimulation = nullptr;
}

bool CSimulationView::CreatePanels(CSimulation*)
{
    return false;
}

void CSimulationView::AttachSimulation(CSimulation* pSimulation)
{
    m_pSimulation = pSimulation;
    const CDeviceType* device = pSimulation ? pSimulation->GetDevice() : nullptr;
    // -1 stands for no simulation or no device.
    m_nDeviceType = device ? device->m_nType : -1;
}

void CSimulationView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    SetScrollSizes(QSize(100, 100));
    m_timer.start(kTickMs, this);
    // Forces the first tick to show the panel: m_abyPanelShown lives in the simulation and may
    // already equal the image, while this view's controls are still unset.
    m_bFirstShow = 1;
}

void CSimulationView::OnActivateView(bool bActivate)
{
    if (!bActivate)
        return;
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* faceplate = dynamic_cast<CFaceplateWnd*>(child))
            faceplate->OnPaletteNotify();
}

void CSimulationView::DropSimulation()
{
    // The timer stops first, so no tick runs while the children and then the family let go.
    m_timer.stop();
    m_pSimulation = nullptr;
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* faceplate = dynamic_cast<CFaceplateWnd*>(child))
            faceplate->DropSimulation();
    OnDropSimulation();
}

void CSimulationView::OnTick()
{
    if (!m_pSimulation)
        return;
    // The text's buffer is kept from tick to tick.
    std::string& text = m_strStatus;
    if (m_pSimulation->GetStatusText(text)) {
        if (CWndMessageTarget* frame = StatusTarget())
            frame->SendMessage(WM_SIM_STATUS, 3, reinterpret_cast<intptr_t>(&text));
        if (!m_pSimulation) // the frame let go of it meanwhile
            return;
    }
    CSimulation* sim = m_pSimulation;
    // The mutex is recursive, so a hook may lock it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(sim->GetLock());
    if (m_bFirstShow || std::memcmp(sim->m_abyPanelImage, sim->m_abyPanelShown, sizeof sim->m_abyPanelShown) != 0) {
        m_bFirstShow = 0;
        std::memcpy(sim->m_abyPanelShown, sim->m_abyPanelImage, sizeof sim->m_abyPanelShown);
        ShowPanelElements();
    }
    ReadInputs();
    UpdateReadouts();
    UpdateIndicators();
}

CWndMessageTarget* CSimulationView::StatusTarget()
{
    // The same chain of parents (none of them gone) gives the same frame: the lookup
    // casts run only when the view or one of its parents moved.
    size_t i = 0;
    bool bSame = m_bStatusTargetKnown;
    for (QWidget* w = parentWidget(); bSame && w; w = w->parentWidget(), ++i)
        bSame = i < m_statusChain.size() && m_statusChain[i].data() == w;
    // The count must match too: if the view was taken out of its outer parents, each remaining one
    // matches but i ends below the stored size.
    if (bSame && i == m_statusChain.size())
        return m_pStatusTarget;
    m_statusChain.clear();
    // QPointers turn null when a parent is deleted, so a new widget at the same address is not
    // taken for the old one.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        m_statusChain.emplace_back(w);
    CWndMessageTarget* frame = GetParentFrame();
    if (!frame)
        frame = dynamic_cast<CWndMessageTarget*>(parentWidget());
    m_pStatusTarget = frame;
    m_bStatusTargetKnown = true;
    return frame;
}

void CSimulationView::OnDraw(QPainter* pDC)
{
    // Covers the larger of content and window, leaving no unpainted strip.
    const QRect area(QPoint(0, 0), GetTotalSize().expandedTo(size()));
    m_background.Paint(pDC, area.translated(0, 0), IDB_SIM_BACKGROUND, 0, 0, CTiledBackground::kTileFill, true);
}

void CSimulationView::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() == m_timer.timerId())
        OnTick();
    else
        CScrollView::timerEvent(pEvent);
}

void CSimulationView::closeEvent(QCloseEvent* pEvent)
{
    DropSimulation();
    CScrollView::closeEvent(pEvent);
}
