// CProjectDevice: creating, loading, saving, parking and releasing one device slot.
#include "project/projectdevice.h"

#include "appcore/appstate.h"
#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/callprotocol.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "project/fbimport.h"
#include "project/projectids.h"

#include <ctime>
#include <filesystem>

namespace {

// Tries and interval of WaitSimulationPaused.
constexpr int kPauseTries = 20;
constexpr uint32_t kPauseWaitMs = 100;

platform::CProgressSink& Progress()
{
    return platform::GetProgressSink(0);
}

void SetProgressText(unsigned nId)
{
    Progress().SetInfo(LoadResString(nId));
}

// The progress unit: the device entries plus the channel entries of every channel.
int ProgressSteps(CParamSet& set)
{
    const int32_t r = set.m_Server.Call(ECallFn::StartEnumeration, 0);
    const int32_t c = set.m_Server.Call(ECallFn::ChannelCount, 0);
    return (r & 0xFFFF) + c * ((r >> 16) & 0xFFFF);
}

bool StartsWithSection(const std::string& path, const std::string& section)
{
    if (path.size() < section.size() || !platform::StartsWithNoCase(path, section))
        return false;
    return path.size() == section.size() || path[section.size()] == '\\';
}

} // namespace

CProjectDevice::CProjectDevice()
{
    m_arcParked.m_nFileVersion = 3;
    m_arcParked.m_bEscape = 1;
}

CProjectDevice::~CProjectDevice()
{
    Release();
}

bool CProjectDevice::Create(const CDeviceType& type)
{
    // Everything is built in local objects: a failure leaves the slot as it was.
    auto pSet = std::make_unique<CParamSet>();
    pSet->m_Device = type;
    if (!pSet->Open(nullptr))
        return false;
    pSet->SendDeviceIdentity(pSet->m_Device, true);
    platform::CProgressSink& sink = Progress();
    SetProgressText(IDS_PROGRESS_CREATING);
    sink.SetRange(0, 3 * ProgressSteps(*pSet), 1);
    sink.SetBarActive(true);
    pSet->SetProgressSink(&sink);
    if (!pSet->LoadEntries()) {
        pSet->SetProgressSink(nullptr);
        return false;
    }
    pSet->SendDeviceIdentity(pSet->m_Device, false);
    pSet->RefreshFromServer(true);
    pSet->SendDeviceIdentity(pSet->m_Device, false);
    pSet->StoreValues();
    pSet->ValidateValues();
    pSet->ScatterFieldbusValues();
    pSet->SetProgressSink(nullptr);

    auto pRef = std::make_unique<CParamSet>();
    pRef->CopyStructure(*pSet);
    pRef->CopyValues(*pSet);

    m_devType = type;
    if (m_pParamSet || m_pRefParamSet)
        NotifyReleasing();
    m_pParamSet = std::move(pSet);
    m_pRefParamSet = std::move(pRef);
    m_nState = kOpen;
    CreateRuntime();
    if (m_pSimulation) {
        m_pSimulation->SetDeviceIdentity(m_devType, false);
        m_pSimulation->SetPause(0);
    }
    InitSimulationValues();
    m_pParamSet->m_strVersion = "1.0";
    m_pParamSet->m_tCreated = std::time(nullptr);
    m_pParamSet->m_tChanged = m_pParamSet->m_tCreated;
    return true;
}

bool CProjectDevice::Load(CVyArchive& arc)
{
    const std::string base = arc.GetCurrentPath();
    platform::CProgressSink& sink = Progress();
    SetProgressText(IDS_PROGRESS_LOADING);

    auto pSet = std::make_unique<CParamSet>();
    CDeviceType& d = pSet->m_Device;
    long value = 0;
    if (arc.GetLong("DeviceType", value))
        d.m_nType = static_cast<int>(value);
    d.m_nOpVersion = 1;
    if (arc.GetLong("DeviceOpVersion", value))
        d.m_nOpVersion = static_cast<int>(value);
    auto fail = [&]() {
        sink.Close();
        ShowProjectMessage(IDP_NO_DEVICE_SUPPORT);
        return false;
    };
    if (CDeviceType::FindSupportVersion(d.m_nType, d.m_nOpVersion) == 0)
        return fail();
    d.UpdateFamilyFlags();
    // A server that cannot be started or a description it cannot give counts as missing
    // support too: the slot stays as it was.
    if (!pSet->Open(&arc))
        return fail();
    d.ReadFromArchive(arc);
    pSet->SendDeviceIdentity(d, false);
    sink.SetRange(0, 3 * ProgressSteps(*pSet), 1);
    pSet->SetProgressSink(&sink);
    if (!pSet->LoadEntries()) {
        pSet->SetProgressSink(nullptr);
        return fail();
    }
    pSet->SendDeviceIdentity(d, false);

    // The reference copy holds the server's values, the set the project's.
    pSet->RefreshFromServer(false);
    auto pRef = std::make_unique<CParamSet>();
    pRef->CopyStructure(*pSet);
    pRef->CopyValues(*pSet);
    const bool bRead = pSet->Read(arc);
    pSet->SetProgressSink(nullptr);
    if (!bRead)
        return fail();
    // An older file lacks values of today's set: they keep their defaults, and the open's
    // log says how many (the document tells the person too).
    m_nDefaultedValues = pSet->GetMissingValueCount();
    if (const int nMissing = m_nDefaultedValues; nMissing > 0) {
        const std::string text = FormatResOrId(IDS_VALUES_DEFAULTED, {nMissing}, " " + std::to_string(nMissing));
        sink.AppendLog(text + "\n");
        // A batch run's log keeps it; the progress window closes with the open.
        if (g_appState.m_bBatchMode)
            g_appState.m_messageLog.push_back(text);
    }
    d.SaveDefaults();

    m_devType = d;
    if (m_pParamSet || m_pRefParamSet)
        NotifyReleasing();
    m_pParamSet = std::move(pSet);
    m_pRefParamSet = std::move(pRef);
    m_nState = kOpen;
    CreateRuntime();
    if (m_pSimulation) {
        arc.EnterSection(base);
        m_pSimulation->LoadFromProject(arc);
        m_pSimulation->SetDeviceIdentity(m_pParamSet->m_Device, false);
        m_pSimulation->SetPause(0);
    }
    return true;
}

bool CProjectDevice::Save(CVyArchive& arc)
{
    // Half rebuilt: there is nothing whole to write (the rebuild's caller saves later).
    if (m_bRebuilding)
        return false;
    // A parked slot's text is what a save of the opened slot writes: it goes out as it
    // stands (also when the slot could not be opened again).
    if (m_nState == kParked) {
        WriteParkedText(arc);
        return true;
    }
    const std::string base = arc.GetCurrentPath();
    const int prev = SetOpen(true);
    if (prev == kOpenFailed) {
        // Never created and cannot be: the descriptor is all there is.
        CDeviceType type = m_devType;
        type.WriteToArchive(arc);
        return true;
    }
    m_pParamSet->BuildTransferList(false);
    int nPause = 0;
    if (m_pSimulation)
        nPause = m_pSimulation->SetPause(1);
    WaitSimulationPaused();

    platform::CProgressSink& sink = Progress();
    sink.SetRange(0, 2 * GetProgressSteps(), 1);
    SetProgressText(IDS_PROGRESS_SAVING);
    // The values go out as the server validated them; without the server nothing does.
    // The validation stored them and read them back: the write takes them as they stand.
    bool bWritten = m_pParamSet->ValidateValues();
    m_pParamSet->SetProgressSink(&sink);
    bWritten = bWritten && m_pParamSet->WriteAsStored(arc);
    m_pParamSet->SetProgressSink(nullptr);
    if (!bWritten) {
        if (m_pSimulation)
            m_pSimulation->SetPause(nPause);
        SetOpen(prev == kOpen);
        return false;
    }

    if (m_pSimulation) {
        arc.OpenSection(base);
        m_pSimulation->SaveToProject(arc);
        m_pSimulation->SetPause(nPause);
    }
    SetOpen(prev == kOpen);
    return true;
}

void CProjectDevice::WriteParkedText(CVyArchive& arc)
{
    const std::string base = arc.GetCurrentPath();
    const std::string parked = kParkedSection;
    // Straight from the packed text: the slot stays packed.
    for (size_t s = 0; s < m_arcParked.GetSectionCount(); ++s) {
        const std::string& path = m_arcParked.GetSectionPath(s);
        if (!StartsWithSection(path, parked))
            continue;
        arc.OpenSection(base + path.substr(parked.size()));
        m_arcParked.GetSection(s)->CopyInto(*arc.GetCurrentSection());
    }
    arc.OpenSection(base);
}

void CProjectDevice::NotifySimulationDeleting()
{
    if (m_pSimulation && m_pDropListener)
        m_pDropListener->OnSimulationDeleting(m_pSimulation.get());
}

void CProjectDevice::NotifyReleasing()
{
    if (m_pDropListener)
        m_pDropListener->OnSlotReleasing(this);
}

void CProjectDevice::DeleteRuntime()
{
    if (m_pOnline || m_pConnection || m_pSimulation || m_pParamSet || m_pRefParamSet)
        NotifyReleasing();
    NotifySimulationDeleting();
    // The engine first: its worker uses the connection and the simulation.
    m_pOnline.reset();
    if (m_pConnection) {
        m_pConnection.reset();
        CRuntimeFactory::Environment().SetCurrent(nullptr);
    }
    m_pSimulation.reset();
}

void CProjectDevice::Release()
{
    DeleteRuntime();
    if (m_pParamSet) {
        const CDeviceType& d = m_pParamSet->m_Device;
        // The description trees these types build are per-project working copies; the
        // shipped tree a descriptor may still name stays.
        if ((d.m_nType == TYPE_QV98 || d.m_nType == TYPE_QV108) && IsTreeWorkingCopy(d.m_strDescFile)) {
            std::error_code ec;
            std::filesystem::remove(d.m_strDescFile, ec);
        }
    }
    m_pParamSet.reset();
    m_pRefParamSet.reset();
    m_nState = kNotCreated;
}

bool CProjectDevice::Recreate(const CDeviceType& type)
{
    if (m_bRebuilding || SetOpen(true) == kOpenFailed)
        return false;
    // Creating and loading dispatch messages: the slot is held until it stands again, and
    // the listener has let go of its objects before they go (Release tells it).
    struct CRebuildHold
    {
        explicit CRebuildHold(bool& flag) : m_flag(flag) { m_flag = true; }
        ~CRebuildHold() { m_flag = false; }
        CRebuildHold(const CRebuildHold&) = delete;
        CRebuildHold& operator=(const CRebuildHold&) = delete;
        bool& m_flag;
    } hold(m_bRebuilding);
    CVyArchive scratch;
    scratch.m_nFileVersion = 3;
    scratch.m_bEscape = 1;
    scratch.OpenSection(kParkedSection);
    m_pParamSet->Write(scratch);
    scratch.EnterSection(kParkedSection);
    Release();
    if (Create(type)) {
        m_pParamSet->Read(scratch);
        return true;
    }
    // The new type cannot be built: the previous device comes back with its values.
    scratch.EnterSection(kParkedSection);
    Load(scratch);
    return false;
}

int CProjectDevice::SetOpen(bool bOpen)
{
    // Something dispatched while the slot is rebuilt: it is neither opened nor parked.
    if (m_bRebuilding)
        return kOpenFailed;
    const int prev = m_nState;
    if (bOpen && m_nState == kNotCreated) {
        if (!Create(m_devType))
            return kOpenFailed;
    } else if (bOpen && m_nState == kParked) {
        m_arcParked.UnpackSections();
        bool ok = m_arcParked.EnterSection(kParkedSection) && Load(m_arcParked);
        if (!ok) {
            // The values stay parked: nothing the user set is lost.
            m_arcParked.PackSections();
            return kOpenFailed;
        }
        m_arcParked.RemoveAll();
    } else if (!bOpen && m_nState == kOpen) {
        m_arcParked.RemoveAll();
        m_arcParked.OpenSection(kParkedSection);
        Save(m_arcParked);
        m_arcParked.PackSections();
        Release();
        m_nState = kParked;
    }
    return prev;
}

void CProjectDevice::CreateRuntime()
{
    if (!m_pParamSet || !m_pRefParamSet)
        return;
    CDeviceType& d = m_pParamSet->m_Device;

    const CRuntimeFactory::ESimulation simClass = CRuntimeFactory::ChooseSimulation(d);
    if (simClass == CRuntimeFactory::ESimulation::None && d.m_bIsSintaModule && !IsSintaCouplerType(d.m_nType))
        d.m_bModuleContext = 1; // the module stands inside a Sinta system
    if (m_pSimulation || m_pConnection || m_pOnline)
        NotifyReleasing();
    NotifySimulationDeleting();
    // The engine first: its worker uses the connection and the simulation.
    m_pOnline.reset();
    m_pSimulation.reset();
    m_pSimulation = CRuntimeFactory::CreateSimulation(simClass, d);

    IConnectionEnvironment& environment = CRuntimeFactory::Environment();
    if (m_pConnection) {
        m_pConnection.reset();
        environment.SetCurrent(nullptr);
    }
    m_pConnection = CRuntimeFactory::CreateConnection(CRuntimeFactory::ChooseConnection(d), *m_pParamSet);
    environment.SetCurrent(m_pConnection.get());

    m_pOnline.reset();
    m_pOnline = CRuntimeFactory::CreateEngine(CRuntimeFactory::ChooseEngine(d), m_pConnection.get(),
                                              m_pSimulation.get(), *m_pParamSet, *m_pRefParamSet);
    if (m_pOnline)
        m_pOnline->BuildReadLists();
    // Every slot that is set up makes its interface the current one.
    environment.LoadInterfaceSettings(d);
}

int CProjectDevice::GetProgressSteps() const
{
    return m_pParamSet ? ProgressSteps(*m_pParamSet) : 0;
}

void CProjectDevice::InitSimulationValues()
{
    if (!m_pParamSet || !m_pParamSet->m_Device.m_bIsMultiChannel)
        return;
    m_pParamSet->StoreValues();
    if (!m_pSimulation || !m_pParamSet->FindEntry("ConF_othr_MaxUsedChannels"))
        return;
    m_pSimulation->WriteWord(static_cast<uint32_t>(m_pParamSet->GetEntryAddress("ConF_othr_MaxUsedChannels")),
                             static_cast<int16_t>(m_pParamSet->m_iChannel));
    m_pSimulation->CallServer(ECallFn::RecalcDevice, 0);
    m_pSimulation->CallServer(ECallFn::TakeChangedValues, 0);
}

bool CProjectDevice::WaitSimulationPaused()
{
    if (!m_pSimulation)
        return true;
    for (int i = 0; i < kPauseTries; ++i) {
        if (m_pSimulation->IsPaused(true))
            return true;
        WaitPumping(kPauseWaitMs, true);
    }
    return false;
}
