// The simulation frame: family table, toolbar, status bar, title, help and the drop of
// the simulation.
#include "sim/simulationframe.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "sim/plantparamdlg.h"
#include "sim/simplantsettingsdlg.h"
#include "sim/simulation.h"
#include "sim/simulationview.h"
#include "ui/combotoolbar.h"
#include "ui/commstatusbar.h"
#include "ui/dialog.h"
#include "ui/document.h"
#include "ui/winapp.h"

#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <mutex>

// Chooses the view class, icon and menus of a simulation window from the device's type number,
// wraps the view with a toolbar and status bar, and opens the plant dialogs. PrepareFrame stores
// the simulation and a few device facts, which creation then reads, so it has to run first. The
// simulation is only borrowed: DropSimulation clears the pointer here and in the view, after which
// the stored facts answer for the device and the plant commands do nothing.
IMPLEMENT_DYNCREATE(CSimulationFrame)

namespace {

// The merges of the usual order: file 383, device 385, extras 380, view 382, window 387,
// help 384.
std::vector<CSimulationFrame::SMerge> Merges(int file, int device, int extras, int help)
{
    // Each entry is position, menu resource, submenu index. Merges(2, 1, 0, 0) therefore takes
    // submenu 2 of menu 383 at position 0 and submenu 1 of menu 385 at position 1; view and window
    // use submenu 0 in every case.
    return {{0, 383, file}, {1, 385, device}, {2, 380, extras}, {3, 382, 0}, {4, 387, 0}, {5, 384, help}};
}

bool In(int t, std::initializer_list<int> types)
{
    for (int x : types)
        if (x == t)
            return true;
    return false;
}

constexpr const char* kBaseFrameName = "ChildFrame";
constexpr unsigned kIconCompact = 361;
constexpr unsigned kIconMultiChannel = 362;
constexpr unsigned kIcon800 = 363;
constexpr unsigned kIconModular = 366;

} // namespace

// The first matching test wins and the last return catches every type not listed, so a new type
// needs its test above that return. The submenu numbers depend on the option flags and are worked
// out anew on each call.
CSimulationFrame::SKind CSimulationFrame::KindOf(int t)
{
    const COptions& o = g_options;
    const bool s = o.m_bQv108Supported;
    const int s4 = s ? 4 : 11;
    const int s2 = s ? 2 : 9;
    // Qv108 support takes precedence over the expert edition: with both set q is 2, with only the
    // expert edition 14, with neither 9.
    const int q = s ? 2 : o.m_bEditionExpert ? 14 : 9;
    const std::vector<SMerge> compact = Merges(q, 1, 0, 0);
    if (t == 5)
        return {"SimulationNpx", "CSimulationViewNpx", kIconMultiChannel, Merges(s4, 2, 1, 1)};
    if (t == 6)
        return {"SimulationQv41", "CSimulationViewQvx1", kIconCompact, compact};
    if (In(t, {7, 28, 29, 35, 39, 47, 52}))
        return {"SimulationQv42", "CSimulationViewQvx1", kIconCompact, compact};
    if (t == 20)
        return {"SimulationN280", "CSimulationViewQvx1", kIconCompact, compact};
    // A single merge from another menu resource replaces the usual six, so these types get no
    // file, extras, view, window or help entry from the table.
    if (In(t, {9, 17, 49}))
        return {"SimulationIRV", "CSimulationViewIrv", kIconCompact, {{1, 386, 5}}};
    if (t == 10)
        return {"Simulation", "CSimulationViewQvx1", kIconCompact, Merges(s4, 1, 0, 2)};
    if (t == 13)
        return {"SimulationQv800", "CSimulationViewQv800", kIcon800, Merges(s2, 2, 1, 0)};
    if (In(t, {14, 19}))
        return {"SimulationQv816", "CSimulationViewQv800", kIcon800, Merges(s2, 3, 2, 0)};
    if (In(t, {21, 30, 31, 44}))
        return {"SimulationMrx", "CSimulationViewMrx", kIconModular, Merges(s2, 4, 3, 0)};
    // Shares frame name and view with the types above, but takes the multi-channel icon, the s4
    // file menu and help submenu 1.
    if (t == 27)
        return {"SimulationMrx", "CSimulationViewMrx", kIconMultiChannel, Merges(s4, 4, 3, 1)};
    if (t == 32)
        return {"SimulationMrx", "CSimulationViewMrx", kIconModular, Merges(s4, 4, 3, 0)};
    if (t == 100)
        return {"SimulationSps", "CSimulationViewMrx", kIconModular, Merges(s2, 4, 3, 0)};
    if (In(t, {22, 23, 24, 42, 43, 48, 50})) {
        const bool partner = o.m_bEditionBrisa || o.m_bEditionVkm400 || o.m_bEditionTx38;
        // A partner edition outranks the type: type 43 gets 6 there and 7 elsewhere, while the
        // other types of this group fall back to s2.
        const int r = partner ? 6 : t == 43 ? 7 : s2;
        return {"SimulationSinta", "CSimulationViewSinta", kIconCompact, Merges(r, 1, 0, o.m_bEditionTx38 ? 1 : 0)};
    }
    if (In(t, {25, 26}))
        return {"SimulationQvx1", "CSimulationViewQvx1", kIconCompact, Merges(7, 1, 0, 0)};
    if (In(t, {36, 37, 45, 46, 51}))
        return {"SimulationHLM", "CSimulationViewHLM", kIconCompact, Merges(s4, 1, 0, o.m_bEditionPardell ? 5 : 0)};
    // The empty name is deliberate: OnCreateClient replaces it with kBaseFrameName.
    if (t == 41)
        return {"", "CSimulationViewQv108", kIconCompact, {{1, 386, 0}}};
    if (In(t, {1000, 1001, 1003, 1004}))
        return {"SimulationSintaSystem", "CSimulationViewSintaSystem", kIconCompact,
                Merges(o.m_bEditionBrisa ? 6 : s2, 1, 0, 0)};
    return {"SimulationQvx1", "CSimulationViewQvx1", kIconCompact, compact};
}

CSimulationFrame::CSimulationFrame()
{
    OnCommand(ID_SIM_HELP, [this] { OnSimulationHelp(); });
    OnCommand(ID_SIM_PLANT, [this] { OnPlantDialog(); });
    OnUpdateCommand(ID_SIM_PLANT, [this](CCmdUI& ui) { ui.Enable(IsPlantCommandEnabled()); });
    OnCommand(ID_SIM_DISTURBANCE, [this] { OnDisturbanceDialog(); });
    // Always enabled; checked while the first channel's disturbance is on.
    OnUpdateCommand(ID_SIM_DISTURBANCE, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(IsDisturbanceActive() ? 1 : 0);
    });
}

CSimulationFrame::~CSimulationFrame()
{
    m_pSimulation = nullptr;
}

bool CSimulationFrame::PreCreateWindow()
{
    SetWindowClassName(kClassName);
    return CMDIChildWndX::PreCreateWindow();
}

void CSimulationFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    // The cast gives null when the document has no simulation or one of another class, so later
    // code tests the pointer before using it.
    m_pSimulation = dynamic_cast<CSimulation*>(doc.m_pSimulation);
    // These copies keep type, title and help topic answerable without a simulation. Without a
    // parameter set the members keep their earlier values.
    if (const CParamSet* pSet = doc.m_pParamSet) {
        m_nDeviceIndex = pSet->m_nDeviceIndex;
        m_nPreparedType = pSet->m_Device.m_nType;
        m_bPreparedQv108 = pSet->m_Device.m_bIsQv108 != 0;
        m_bPreparedModular = pSet->m_Device.m_bIsOrsolanModular != 0;
    }
}

int CSimulationFrame::GetDeviceType() const
{
    // The attached device takes precedence; the prepared type serves before a device is bound and
    // after the simulation is dropped.
    const CDeviceType* pDevice = m_pSimulation ? m_pSimulation->GetDevice() : nullptr;
    return pDevice ? pDevice->m_nType : m_nPreparedType;
}

int CSimulationFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    const CDeviceType* pDevice = m_pSimulation ? m_pSimulation->GetDevice() : nullptr;
    const bool bQv108 = pDevice ? pDevice->m_bIsQv108 != 0 : m_bPreparedQv108;
    QWidget* pClient = widget();
    auto* pHolder = new QWidget;
    auto* pLayout = new QVBoxLayout(pHolder);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    // Qv108 devices get no toolbar, so m_pToolBar can be null for the whole life of the frame.
    if (!bQv108) {
        m_pToolBar = new CComboToolBar(pHolder);
        m_pToolBar->setObjectName("SimulationToolBar");
        pLayout->addWidget(m_pToolBar);
    }
    // The view moves from the frame into the holder, between toolbar and status bar. Stretch 1
    // gives it all the spare height. It must be detached first, since the holder takes its place
    // as the frame's widget.
    if (pClient) {
        setWidget(nullptr); // takes the view back without deleting it
        pLayout->addWidget(pClient, 1);
    }
    m_pStatusBar = new CCommStatusBar;
    if (!m_pStatusBar->Create(pHolder, AFX_IDW_STATUS_BAR)) {
        // The toolbar is a child of the holder and is deleted with it, hence the cleared pointers.
        delete pHolder;
        m_pStatusBar = nullptr;
        m_pToolBar = nullptr;
        return -1;
    }
    pLayout->addWidget(m_pStatusBar);
    setWidget(pHolder);
    // The plant option picks the toolbar here, at creation; changing the option later does not
    // reload it in this code. A toolbar that fails to load makes the frame creation fail.
    if (m_pToolBar && !m_pToolBar->LoadToolBar(g_options.m_bBuiltInPlant ? kToolBarBuiltInPlant : kToolBarPlantLibrary,
                                               GetMDIFrame()))
        return -1;
    return 0;
}

bool CSimulationFrame::OnCreateClient(CCreateContext* pContext)
{
    const SKind kind = KindOf(GetDeviceType());
    // A type without a name of its own keeps the base name.
    SetFrameName(kind.strFrameName.empty() ? kBaseFrameName : kind.strFrameName.c_str());
    // A family view not built yet gives the compact controllers' view.
    const CRuntimeClass* pClass = CRuntimeClass::FromName(kind.strViewClass.c_str());
    if (!pClass)
        pClass = CRuntimeClass::FromName("CSimulationViewQvx1");
    if (!pClass || !CreatePaneView(pClass, pContext, 0, 0))
        return false;
    m_nIconId = kind.nIcon;
    // All merges are registered before MergeMenus builds the menu from them.
    for (const SMerge& m : kind.merges)
        AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
    SetTitleFormatRes(kTitle);
    m_pView = dynamic_cast<CSimulationView*>(GetPaneView(0, 0));
    // The view may receive a null simulation here, as the frame can be created without one.
    if (m_pView)
        m_pView->CreatePanels(m_pSimulation);
    return true;
}

// Puts the numbered device text between the base title and " - %s" when the index is above 0. A
// changed format takes two passes: the first sets it and returns, the second finds it equal and
// lets the base class write the title.
void CSimulationFrame::OnUpdateFrameTitle(bool bAddToTitle)
{
    std::string format = LoadResString(kTitle);
    if (m_nDeviceIndex > 0) {
        CLocString index;
        index.FormatRes(kTitleDevice, m_nDeviceIndex);
        format += index;
    }
    format += " - %s";
    // Setting another format retitles the frame through this function again.
    if (format != GetTitleFormat()) {
        SetTitleFormat(format.c_str());
        return;
    }
    CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
}

void CSimulationFrame::OnFrameClose()
{
    // Closing may only hide the frame or be cancelled: the simulation stays until the
    // window is destroyed or the document takes it away.
    CMDIChildWndX::OnFrameClose();
}

void CSimulationFrame::OnFrameDestroy()
{
    // The view lets go of the simulation before the base class tears the window down.
    DropSimulation();
    CMDIChildWndX::OnFrameDestroy();
}

void CSimulationFrame::DropSimulation()
{
    // Nothing is deleted, because the frame does not own the simulation. With the pointer null,
    // the plant commands are disabled and GetDeviceType returns the prepared type.
    m_pSimulation = nullptr;
    if (m_pView)
        m_pView->DropSimulation();
}

const ISimulationControl* CSimulationFrame::GetShownSimulation() const
{
    return m_pSimulation;
}

intptr_t CSimulationFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // wParam carries the state number and lParam the address of the text, where 0 means no text.
    // The message counts as handled even while there is no status bar.
    if (msg == WM_SIM_STATUS) {
        // The view's text is a std::string valid during the call.
        const auto* pText = reinterpret_cast<const std::string*>(lParam);
        if (m_pStatusBar)
            m_pStatusBar->SetState(static_cast<int>(wParam), pText ? pText->c_str() : nullptr);
        return 0;
    }
    return CMDIChildWndX::SendMessage(msg, wParam, lParam);
}

unsigned CSimulationFrame::GetHelpTopic() const
{
    const CDeviceType* pDevice = m_pSimulation ? m_pSimulation->GetDevice() : nullptr;
    const bool bModular = pDevice ? pDevice->m_bIsOrsolanModular != 0 : m_bPreparedModular;
    return bModular ? kHelpTopicModular : kHelpTopic;
}

void CSimulationFrame::OnSimulationHelp()
{
    ShowHelp(GetHelpTopic());
}

bool CSimulationFrame::HasBuiltInPlant() const
{
    // The models exist once the simulation has started on the built-in plant.
    return m_pSimulation && m_pSimulation->GetChannelCount() > 0 && m_pSimulation->m_aPlant[0].IsCreated();
}

bool CSimulationFrame::IsPlantCommandEnabled() const
{
    // Type 4 never offers the command. Otherwise a plant library needs only a simulation, while
    // the built-in plant also needs its models created.
    if (!m_pSimulation || GetDeviceType() == 4)
        return false;
    return !g_options.m_bBuiltInPlant || HasBuiltInPlant();
}


bool CSimulationFrame::IsDisturbanceActive() const
{
    if (!HasBuiltInPlant())
        return false;
    // The worker steps the plant models during its cycle, so their state is read under the
    // simulation's lock.
    std::lock_guard<std::recursive_mutex> lock(m_pSimulation->GetLock());
    return m_pSimulation->m_aPlant[0].IsDisturbanceActive();
}

// Callers must have checked that a simulation exists. True means the dialog ended with OK and the
// same simulation is still attached, so the caller may go on using m_pSimulation.
bool CSimulationFrame::RunPlantSettings(bool bDisturbance)
{
    CSimulation* pSimulation = m_pSimulation;
    // The clamp keeps the dialog within m_aPlant, which holds kMaxChannels models.
    const int channels = std::clamp(pSimulation->GetChannelCount(), 0, CSimulation::kMaxChannels);
    CSimPlantSettingsDlg dlg(this);
    dlg.m_bDisturbance = bDisturbance;
    dlg.m_pPlant = pSimulation->m_aPlant.data();
    dlg.m_nChannels = channels;
    // Only the two pointers are compared, and the old simulation is not touched, as it may be gone
    // by now.
    dlg.m_pLock = &pSimulation->GetLock();
    // The simulation may have been taken away while the dialog ran.
    return dlg.DoModal() == IDOK && m_pSimulation == pSimulation;
}

void CSimulationFrame::OnPlantDialog()
{
    // The condition is tested again here, so the handler does not depend on the menu item having
    // been disabled in time.
    if (!IsPlantCommandEnabled())
        return;
    if (g_options.m_bBuiltInPlant) {
        if (RunPlantSettings(false)) {
            // The settings are applied to each channel only after OK; a cancelled dialog or a
            // dropped simulation skips this loop.
            const int channels = std::clamp(m_pSimulation->GetChannelCount(), 0, CSimulation::kMaxChannels);
            for (int c = 0; c < channels; ++c)
                m_pSimulation->m_aPlant[static_cast<size_t>(c)].ApplySettings(CPlantModel::kPlantList);
        }
        return;
    }
    // The plant library's dialog gets the document's path, or an empty one when no document is
    // active. Its result is not used here.
    CDocument* pDoc = GetActiveDocument();
    CPlantParamDlg dlg(m_pSimulation, pDoc ? pDoc->GetPathName() : std::string(), this);
    dlg.DoModal();
}

void CSimulationFrame::OnDisturbanceDialog()
{
    // The dialog edits the built-in plant models' disturbances; without them (a plant
    // library of its own, or no simulation) there is nothing to edit.
    if (HasBuiltInPlant())
        RunPlantSettings(true);
}
