// CVaskoraDoc: the window commands whose frames other parts of the program provide, the
// trend channel popup and closing groups of windows.
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "devmodel/paramset.h"
#include "platform/messages.h"
#include "project/projectframe.h"
#include "project/runtimefactory.h"
#include "project/vaskoradoc.h"
#include "ui/doctemplate.h"
#include "ui/framerefreshlink.h"
#include "ui/mdichildwndx.h"
#include "ui/mdiframewnd.h"
#include "ui/menutemplate.h"
#include "ui/showcommand.h"
#include "ui/winapp.h"

#include <QCursor>
#include <QMenu>

namespace {

constexpr unsigned kParameterResource = 367;
constexpr unsigned kOnlineResource = 334;
// Both parameter window commands give their frames this name, and CloseParameterFrames finds them
// by it. That is the only handle on the additional windows, because no document member points to
// them.
constexpr const char* kParameterFrameName = "Parameter";

// One window kind: command, frame class, resource.
struct SWindowKind
{
    // A row alone does not make a command work: OnWindowCommand and UpdateWindowCommand each need
    // a case for the id, since their default branches open and update nothing.
    unsigned nCommand;
    const char* pszClass;
    unsigned nResource;
};

// Holds the commands whose frame class is fixed. ID_WINDOW_PROGRAM is left out because its class
// depends on the device, and the trend commands because they open through OpenTrendFrame.
constexpr SWindowKind kKinds[] = {
    {CVaskoraDoc::ID_WINDOW_PARAMETERS, "CParameterFrame", kParameterResource},
    {CVaskoraDoc::ID_WINDOW_NEW_PARAMETERS, "CParameterFrame", kParameterResource},
    {CVaskoraDoc::ID_WINDOW_SIMULATION, "CSimulationFrame", kOnlineResource},
    {CVaskoraDoc::ID_WINDOW_OPERATION, "COperationFrame", kOnlineResource},
    {CVaskoraDoc::ID_WINDOW_DIAGNOSIS, "CDiagFrame", kOnlineResource},
    {CVaskoraDoc::ID_WINDOW_LUMO_WIZARD, "CLumoWizardFrame", kParameterResource},
    {CVaskoraDoc::ID_WINDOW_LUMO_OUTPUTS, "CLumoOutputFrame", kOnlineResource},
    {CVaskoraDoc::ID_WINDOW_SINTA_WIZARD, "CSintaWizardFrame", kParameterResource},
};

// Returns null for the program and trend commands, so callers must test the result before they use
// the class or resource.
const SWindowKind* FindKind(unsigned nId)
{
    for (const SWindowKind& k : kKinds)
        if (k.nCommand == nId)
            return &k;
    return nullptr;
}

// Frame classes are looked up by name at run time, so this code needs no header of theirs. A
// command whose class is not registered is shown disabled and does nothing.
bool ClassExists(const char* pszClass)
{
    return CRuntimeClass::FromName(pszClass) != nullptr;
}

} // namespace

void CVaskoraDoc::RegisterWindowCommands()
{
    for (const SWindowKind& k : kKinds) {
        // The id is copied into the handler, which runs long after the loop variable has gone.
        OnCommand(k.nCommand, [this, id = k.nCommand] { OnWindowCommand(id); });
        OnUpdateCommand(k.nCommand, [this](CCmdUI& ui) { UpdateWindowCommand(ui); });
    }
    OnCommand(ID_WINDOW_PROGRAM, [this] { OnWindowCommand(ID_WINDOW_PROGRAM); });
    OnUpdateCommand(ID_WINDOW_PROGRAM, [this](CCmdUI& ui) { UpdateWindowCommand(ui); });
    // The range starts with ID_WINDOW_TREND itself, so the plain trend command and the channel
    // commands share one handler that tells them apart by id.
    OnCommandRange(ID_WINDOW_TREND, ID_WINDOW_TREND_LAST_CHANNEL, [this](unsigned id) { OnWindowCommand(id); });
    OnUpdateCommandRange(ID_WINDOW_TREND, ID_WINDOW_TREND_LAST_CHANNEL,
                         [this](CCmdUI& ui) { UpdateWindowCommand(ui); });
}

// Creates one frame by class name and returns it, or null if the class is unknown, is no child
// frame or its window cannot be created. With a null ppMember the document keeps no pointer, so
// the call can be repeated for further windows. Name, menu and document hook are set before
// CreateFrame; the online hook follows once the window exists.
CMDIChildWndX* CVaskoraDoc::CreateKindFrame(const char* pszClass, CMDIChildWndX** ppMember, unsigned nResource,
                                            const char* pszFrameName, unsigned nCommand, int nChannel)
{
    const CRuntimeClass* pClass = CRuntimeClass::FromName(pszClass);
    if (!pClass)
        return nullptr;
    CCmdTarget* pObject = pClass->CreateObject();
    auto* pFrame = dynamic_cast<CMDIChildWndX*>(pObject);
    if (!pFrame) {
        // The object was created but is no child frame, so nobody else owns it. Deleting null is
        // harmless if CreateObject gave nothing.
        delete pObject;
        return nullptr;
    }
    if (pszFrameName)
        pFrame->SetFrameName(pszFrameName);
    ChooseFrameMenu(pFrame, nResource);
    if (auto* pHook = dynamic_cast<CProjectFrameHook*>(pFrame))
        pHook->PrepareFrame(*this, nCommand, nChannel);
    if (ppMember) {
        *ppMember = pFrame;
        // The member is registered before CreateFrame, so that a creation that fails clears it
        // again instead of leaving a dangling pointer.
        pFrame->SetOwnerRef(ppMember);
    }
    if (!pFrame->CreateFrame(this, nResource))
        return nullptr; // the frame is gone and has cleared the member
    if (auto* pOnline = dynamic_cast<COnlineFrameHook*>(pFrame))
        pOnline->AttachToDocument(*this);
    pFrame->MDIActivate();
    pFrame->ShowFrame(SW_SHOW);
    return pFrame;
}

// Must run before CreateFrame, as both callers do, and never overrides a menu id the frame already
// has.
void CVaskoraDoc::ChooseFrameMenu(CMDIChildWndX* pFrame, unsigned nResource)
{
    // A frame that names no menu takes the language library's menu of its resource, whose
    // popups its merges fill by device type; without one the project's menus stay.
    if (pFrame->m_nMenuId != 0)
        return;
    // The template is loaded only to find out whether it exists; the frame keeps just the id.
    if (CMenuTemplate own; own.Load(nResource))
        pFrame->m_nMenuId = nResource;
    else if (CMultiDocTemplate* pTemplate = GetDocTemplate())
        pFrame->m_nMenuId = pTemplate->GetResourceId();
}

std::vector<std::pair<unsigned, std::string>> CVaskoraDoc::GetTrendPopupItems() const
{
    std::vector<std::pair<unsigned, std::string>> items;
    if (!m_pParamSet)
        return items;
    // Capped at the number of trend frames the document holds. With m_iChannel 3, and at least
    // three frames, the items are ID_WINDOW_TREND + 1 to + 3, with texts numbered 1 to 3.
    const int channels = std::min(m_pParamSet->m_iChannel, kTrendFrames);
    for (int i = 1; i <= channels; ++i) {
        CLocString text;
        text.FormatRes(IDS_TREND_CHANNEL, i);
        items.emplace_back(ID_WINDOW_TREND + static_cast<unsigned>(i), text);
    }
    return items;
}

CTrendRecorder* CVaskoraDoc::GetTrendRecorder(int nChannel) const
{
    // Live trends come from the engine while the document is online; on the simulation's
    // port 0 the simulation records them and its recorders are shown.
    if (!m_bOnline || !m_pOnline)
        return nullptr;
    // A negative channel stands for the plain trend window and uses the recorder of channel 0.
    const int channel = nChannel < 0 ? 0 : nChannel;
    if (CRuntimeFactory::CurrentPort() == 0 && m_pSimulation)
        return m_pSimulation->GetTrendRecorder(channel);
    return m_pOnline->GetTrendRecorder(channel);
}

// Opens the trend window of a channel, or activates the one already open. Channels -1 and 0 share
// slot 0, so only one of the two can be open at a time, but the hook still receives the original
// number.
void CVaskoraDoc::OpenTrendFrame(int nChannel)
{
    const size_t index = nChannel < 0 ? 0 : static_cast<size_t>(nChannel);
    if (index >= m_pTrendFrame.size() || !m_pParamSet)
        return;
    if (IsWindowAlive(m_pTrendFrame[index])) {
        ActivateFrame(m_pTrendFrame[index]);
        return;
    }
    // Fetched before the frame is created, so an offline document returns here with nothing to
    // undo.
    CTrendRecorder* pRecorder = GetTrendRecorder(nChannel);
    if (!pRecorder)
        return; // a trend window without samples to show is never opened
    const CRuntimeClass* pClass = CRuntimeClass::FromName("CTrendFrame");
    if (!pClass)
        return;
    CCmdTarget* pObject = pClass->CreateObject();
    auto* pFrame = dynamic_cast<CMDIChildWndX*>(pObject);
    auto* pHook = dynamic_cast<CLiveTrendHook*>(pObject);
    // Both casts look at the same object, so deleting pObject is right whichever of them failed.
    if (!pFrame || !pHook) {
        delete pObject;
        return;
    }
    // Channel and device details go in before the window is created; the recorder itself and the
    // link to the online engine follow only after creation has succeeded.
    pHook->SetLiveRecorderInfo(nChannel, *pRecorder);
    pHook->SetLiveDevice(m_pParamSet->m_Device.m_nType, m_pParamSet->m_nDeviceIndex);
    ChooseFrameMenu(pFrame, kParameterResource);
    m_pTrendFrame[index] = pFrame;
    // The frame is given the address of this array element, so the elements must not move while a
    // trend window is open.
    pFrame->SetOwnerRef(&m_pTrendFrame[index]);
    if (!pFrame->CreateFrame(this, kParameterResource))
        return; // the frame is gone and has cleared the member
    pFrame->MDIActivate();
    pFrame->ShowFrame(SW_SHOW);
    pHook->SetRecorder(pRecorder);
    if (m_pOnline)
        m_pOnline->AttachView(&CFrameRefreshLink::Of(*pFrame));
}

// Trend commands are dealt with first and return. For the others, the first switch picks the
// member and class, a live window is then activated instead of duplicated, and the second switch
// creates the frame along with the window changes it requires.
void CVaskoraDoc::OnWindowCommand(unsigned nId)
{
    if (!m_pParamSet)
        return;
    const CDeviceType& device = m_pParamSet->m_Device;
    if (nId >= ID_WINDOW_TREND && nId <= ID_WINDOW_TREND_LAST_CHANNEL) {
        if (nId != ID_WINDOW_TREND) {
            OpenTrendFrame(static_cast<int>(nId - ID_WINDOW_TREND_FIRST_CHANNEL));
            return;
        }
        if (!device.m_bIsMultiChannel) {
            OpenTrendFrame(-1);
            return;
        }
        // The channel popup below the toolbar button.
        QPoint pos = QCursor::pos();
        if (CMDIFrameWnd* pMain = AfxGetMainWnd()) {
            // The answer packs x into the low word and y into the high word, and zero leaves the
            // cursor position in use. The int16_t casts keep negative coordinates, as on a screen
            // left of the primary one: 0x0064FFF0 gives x = -16, y = 100.
            const auto answer = static_cast<uint32_t>(pMain->SendMessage(platform::WM_GET_BUTTON_POS, nId, 0));
            if (answer != 0)
                pos = QPoint(static_cast<int16_t>(answer & 0xFFFF), static_cast<int16_t>(answer >> 16));
        }
        QMenu menu;
        for (const auto& [id, text] : GetTrendPopupItems())
            menu.addAction(QString::fromStdString(text))->setData(id);
        // A dismissed menu returns null. The item ids start at ID_WINDOW_TREND + 1, so this nested
        // call takes the channel branch and cannot open the popup again.
        if (QAction* pChosen = menu.exec(pos))
            OnWindowCommand(pChosen->data().toUInt());
        return;
    }
    const SWindowKind* pKind = FindKind(nId);
    CMDIChildWndX** ppMember = nullptr;
    const char* pszClass = pKind ? pKind->pszClass : nullptr;
    unsigned nResource = pKind ? pKind->nResource : kParameterResource;
    const char* pszName = nullptr;
    switch (nId) {
    case ID_WINDOW_PARAMETERS:
        ppMember = &m_pParameterFrame;
        pszName = kParameterFrameName;
        if (!IsWindowAlive(m_pParameterFrame) && IsWindowAlive(m_pSintaWizardFrame)) {
            // The wizard's selected module becomes current instead.
            const auto selected = m_pSintaWizardFrame->SendMessage(platform::WM_GET_SELECTED_DEVICE, 0, 0);
            // -1 means the wizard has no module selected; the command then goes on to open a
            // parameter window.
            if (selected != -1) {
                SelectDevice(static_cast<int>(selected), true);
                return;
            }
        }
        break;
    case ID_WINDOW_NEW_PARAMETERS:
        // Returns before the check for a live window, so each call opens one more.
        CreateKindFrame(pszClass, nullptr, nResource, kParameterFrameName, nId, -1);
        return;
    case ID_WINDOW_SIMULATION:
        if (!m_pSimulation)
            return;
        ppMember = &m_pSimulationFrame;
        break;
    case ID_WINDOW_PROGRAM:
        // There is no table row for this command, so the class is set here and the resource stays
        // kParameterResource.
        ppMember = device.m_bIsHlm ? &m_pProfileFrame : &m_pProgFrame;
        pszClass = device.m_bIsHlm ? "CProfileFrame" : "CProgFrame";
        break;
    case ID_WINDOW_OPERATION:
        ppMember = &m_pOperationFrame;
        break;
    case ID_WINDOW_DIAGNOSIS:
        ppMember = &m_pDiagFrame;
        break;
    case ID_WINDOW_LUMO_WIZARD:
        ppMember = &m_pLumoWizardFrame;
        break;
    case ID_WINDOW_LUMO_OUTPUTS:
        ppMember = &m_pLumoOutputFrame;
        break;
    case ID_WINDOW_SINTA_WIZARD:
        ppMember = &m_pSintaWizardFrame;
        break;
    default:
        // Thanks to this return, ppMember is never null below the switch.
        return;
    }
    if (IsWindowAlive(*ppMember)) {
        ActivateFrame(*ppMember);
        return;
    }
    // Tested before the second switch, whose cases close other windows or change the current
    // device; a missing class must not trigger that.
    if (!ClassExists(pszClass))
        return;
    switch (nId) {
    case ID_WINDOW_PARAMETERS:
        // The anchor frame is switched on before the wizards are asked to close and off again
        // after the new frame has been created.
        ShowAnchorFrame(true);
        for (CMDIChildWndX* pWizard : {m_pLumoWizardFrame, m_pSintaWizardFrame})
            if (IsWindowAlive(pWizard))
                PostClose(pWizard);
        CreateKindFrame(pszClass, ppMember, nResource, pszName, nId, -1);
        ShowAnchorFrame(false);
        break;
    case ID_WINDOW_LUMO_WIZARD:
        CreateKindFrame(pszClass, ppMember, nResource, pszName, nId, -1);
        CloseParameterFrames();
        break;
    case ID_WINDOW_SINTA_WIZARD:
        // The device reference taken at the top belongs to the parameter set that was current
        // before this call, so do not use it from here on.
        SetCurrentDevice(0);
        // The other frames are closed only if the wizard was created; otherwise they stay open.
        if (CMDIChildWndX* pWizard = CreateKindFrame(pszClass, ppMember, nResource, pszName, nId, -1)) {
            CloseAllFrames();
            // The wizard stays: CloseAllFrames leaves it open.
            (void)pWizard;
            ShowAnchorFrame(false);
        }
        break;
    default:
        CreateKindFrame(pszClass, ppMember, nResource, pszName, nId, -1);
        break;
    }
}

void CVaskoraDoc::UpdateWindowCommand(CCmdUI& ui)
{
    const unsigned nId = ui.m_nID;
    const CDeviceType* pDevice = m_pParamSet ? &m_pParamSet->m_Device : nullptr;
    // Takes the member by reference so that a pointer whose window no longer exists is reset to
    // null here, before the check mark is set.
    auto state = [&](CMDIChildWndX*& member, bool bEnabled) {
        if (member && !member->IsWindow())
            member = nullptr;
        ui.SetCheck(IsWindowAlive(member) ? 1 : 0);
        ui.Enable(bEnabled);
    };
    if (!pDevice) {
        ui.Enable(false);
        return;
    }
    const CDeviceType& d = *pDevice;
    if (nId >= ID_WINDOW_TREND && nId <= ID_WINDOW_TREND_LAST_CHANNEL) {
        const int channel = nId == ID_WINDOW_TREND ? 0 : static_cast<int>(nId - ID_WINDOW_TREND_FIRST_CHANNEL);
        bool bEnabled = ClassExists("CTrendFrame") && !d.m_bIsSintaModule && !d.m_bIsQv108 && !d.m_bIsQv98;
        if (bEnabled) {
            // The popup only needs the document online. A modular device needs a non-zero value in
            // the reference set, indexed from 1, so channel 2 reads index 3. Other devices get
            // channel 0 whenever online and higher ones below the used count: with 2 used,
            // channels 0 and 1. Outside the popup case a recorder is required too, which also ties
            // modular devices to being online.
            if (nId == ID_WINDOW_TREND && d.m_bIsMultiChannel)
                bEnabled = m_bOnline != 0;
            else if (d.m_bIsOrsolanModular)
                bEnabled = m_pRefParamSet && m_pRefParamSet->GetValue("ConF_Cntr_Zykluszeit", channel + 1) != 0;
            else
                bEnabled = m_bOnline && (channel == 0 || channel < m_pParamSet->GetUsedChannels());
        }
        // A channel's window needs a recorder to show; the channel popup opens none itself.
        if (bEnabled && !(nId == ID_WINDOW_TREND && d.m_bIsMultiChannel))
            bEnabled = GetTrendRecorder(channel) != nullptr;
        state(m_pTrendFrame[static_cast<size_t>(channel)], bEnabled);
        return;
    }
    const SWindowKind* pKind = FindKind(nId);
    const bool bExists = nId == ID_WINDOW_PROGRAM ? ClassExists(d.m_bIsHlm ? "CProfileFrame" : "CProgFrame")
                                                  : (pKind && ClassExists(pKind->pszClass));
    // Judged by the main parameter set, because the current one may belong to a module behind the
    // coupler.
    const bool bMainIsSinta = m_pMainParamSet && IsSintaCouplerType(m_pMainParamSet->m_Device.m_nType);
    switch (nId) {
    case ID_WINDOW_PARAMETERS: {
        bool bEnabled = !g_options.m_bProgramOnly;
        // While the wizard is open its selection alone decides, replacing the program-only option.
        // Online, device 0 is excluded as well.
        if (IsWindowAlive(m_pSintaWizardFrame))
            bEnabled = m_pSintaWizardFrame->SendMessage(platform::WM_GET_SELECTED_DEVICE, 0, 0) != -1 &&
                       (!m_bOnline || m_nDevice != 0);
        state(m_pParameterFrame, bExists && bEnabled);
        break;
    }
    case ID_WINDOW_NEW_PARAMETERS:
        ui.Enable(bExists && !g_options.m_bProgramOnly);
        break;
    case ID_WINDOW_SIMULATION:
        state(m_pSimulationFrame, bExists && m_pSimulation != nullptr);
        if (!m_pSimulation)
            ui.SetCheck(0);
        break;
    case ID_WINDOW_PROGRAM:
        // Hlm devices always qualify; others need m_bHasProgrammer.
        state(d.m_bIsHlm ? m_pProfileFrame : m_pProgFrame, bExists && (d.m_bHasProgrammer || d.m_bIsHlm));
        break;
    case ID_WINDOW_OPERATION:
        state(m_pOperationFrame, bExists && m_bOnline);
        break;
    case ID_WINDOW_DIAGNOSIS:
        state(m_pDiagFrame, bExists && m_bOnline && d.m_bIsStandard);
        break;
    case ID_WINDOW_LUMO_WIZARD:
        state(m_pLumoWizardFrame, bExists);
        break;
    case ID_WINDOW_LUMO_OUTPUTS:
        state(m_pLumoOutputFrame, bExists && d.m_bIsOrsolanModular);
        break;
    case ID_WINDOW_SINTA_WIZARD:
        state(m_pSintaWizardFrame, bExists && bMainIsSinta && (!m_bOnline || m_nDevice == 0));
        break;
    default:
        break;
    }
}

// Closes the trend, operation and diagnosis windows; the simulation window is not among them.
void CVaskoraDoc::CloseOnlineFrames()
{
    for (CMDIChildWndX* pFrame : m_pTrendFrame)
        if (IsWindowAlive(pFrame))
            PostClose(pFrame);
    for (CMDIChildWndX* pFrame : {m_pOperationFrame, m_pDiagFrame})
        if (IsWindowAlive(pFrame))
            PostClose(pFrame);
}

void CVaskoraDoc::CloseParameterFrames()
{
    CFrameList frames;
    CFrameList::POSITION pos = frames.Collect(this, kParameterFrameName);
    // GetNext also advances pos, so it must run exactly once per pass, even when the frame is then
    // skipped.
    while (pos != CFrameList::npos)
        if (auto* pFrame = dynamic_cast<CMDIChildWndX*>(frames.GetNext(pos)); IsWindowAlive(pFrame))
            PostClose(pFrame);
}
