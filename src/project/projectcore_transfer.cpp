// CProjectCore: the transfer of the current device between the project and a connected
// device. Every transfer identifies the device first and compares it with the project's
// descriptor; a different type or different options are offered for adaptation, then the
// device password is checked and the connection moves the whole set. The windows (compare
// dialog, access-code dialog, the main window's command queue) are reached through hooks
// the document overrides.
#include "project/projectcore.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetypes.h"
#include "devmodel/lostserver.h"
#include "devmodel/modeltable.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/projectids.h"
#include "project/runtimefactory.h"

#include <algorithm>

namespace {

constexpr int kTypePlc = 16;
constexpr int kTypePlcBig = 40;
constexpr int kTypeLocked = 23;
constexpr int kLockUnlocked = 2;

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

bool Among(int value, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void CurrentInterface(int& nPort, bool& bFront)
{
    nPort = 1;
    bFront = true;
    CRuntimeFactory::Environment().GetCurrentInterface(nPort, bFront);
}

// Stops or restarts the online engine's polling while a transfer uses the line.
void RunEngine(IOnlineEngine* pOnline, bool bStart)
{
    if (pOnline)
        pOnline->Run(bStart, false);
}

// The online engine stopped for a transfer on the line and started again however the
// transfer ends (a refused adaption, a device that does not answer, a password not
// given): an online window never stays frozen behind a transfer that gave up. A transfer
// that rebuilt the slot (a type change) releases it: the old engine is gone.
class CEnginePause
{
public:
    CEnginePause(const int& bOnline, IOnlineEngine* const& pOnline)
        : m_bOnline(bOnline), m_pCurrent(pOnline), m_pEngine(bOnline ? pOnline : nullptr)
    {
        RunEngine(m_pEngine, false);
    }
    ~CEnginePause()
    {
        if (m_pEngine && m_bOnline && m_pCurrent == m_pEngine)
            RunEngine(m_pEngine, true);
    }
    CEnginePause(const CEnginePause&) = delete;
    CEnginePause& operator=(const CEnginePause&) = delete;
    void Release() { m_pEngine = nullptr; }

private:
    const int& m_bOnline;
    IOnlineEngine* const& m_pCurrent;
    IOnlineEngine* m_pEngine;
};

// The sentence naming what the connected device has other than the project's device
// (order code, options), for a device of the project's type and version, whose line
// would otherwise name the project's own type as the reason; empty for another type or
// version, which the line names itself.
std::string DifferenceText(const CDeviceType& projectDevice, const CDeviceType& connected)
{
    if (projectDevice.m_nType != connected.m_nType || projectDevice.m_nOpVersion != connected.m_nOpVersion)
        return {};
    // The option texts of both as they stand now.
    CDeviceType project = projectDevice, device = connected;
    for (CDeviceType* d : {&project, &device})
        d->UpdateTexts(devopt::EditionBrisa());
    struct SField
    {
        unsigned nLabel;
        int CDeviceType::* pField;
        int nText; // display text of the value, -1: none
        bool bHlm; // 1: Hlm family only, 0: all others
    };
    // The labels are those of the rows of the compare dialog, in its order.
    enum : unsigned {
        kOrderCode = 62359,
        kHwOption = 62361,
        kConnector = 62277,
        kPower = 62435,
        kOutput = 62412,
        kHlmOutput1 = 62991, // outputs 2 to 4 follow
        kInput = 62363,
        kHlmInput1 = 62995,
        kHlmInput2 = 63205,
        kHlmInput2Counter = 62997, // up to operating version 2
        kHlmInput3 = 63202,
        kBus = 62257,
        kOption = 62360,
        kSwOption = 62451,
    };
    static const SField kFields[] = {
        {kHwOption, &CDeviceType::m_nHwOption, -1, true},
        {kConnector, &CDeviceType::m_nConnector, 1, false},
        {kPower, &CDeviceType::m_nPower, 2, false},
        {kPower, &CDeviceType::m_nPower, 2, true},
        {kOutput, &CDeviceType::m_nOutput, 5, false},
        {kHlmOutput1, &CDeviceType::m_nOption, 6, true},
        {kHlmOutput1 + 1, &CDeviceType::m_nHlmOut2, 7, true},
        {kHlmOutput1 + 2, &CDeviceType::m_nHlmOut3, 8, true},
        {kHlmOutput1 + 3, &CDeviceType::m_nHlmOut4, 9, true},
        {kInput, &CDeviceType::m_nInput, 4, false},
        {kHlmInput1, &CDeviceType::m_nHlmIn1, 10, true},
        {kHlmInput2, &CDeviceType::m_nHlmIn2, 11, true},
        {kHlmInput3, &CDeviceType::m_nHlmIn3, 12, true},
        {kBus, &CDeviceType::m_nBus, 3, false},
        {kOption, &CDeviceType::m_nOption, 6, false},
        {kSwOption, &CDeviceType::m_nSwOption, 13, false},
        {kSwOption, &CDeviceType::m_nSwOption, 13, true},
    };
    const auto item = [](unsigned nLabel, const std::string& onDevice, const std::string& inProject) {
        CLocString text;
        if (!text.FormatResList(IDS_DIFFERENCE_ITEM, {ResText(nLabel), onDevice, inProject}))
            text.assign(ResText(nLabel) + ": " + onDevice + ", " + inProject);
        return std::string(text);
    };
    const auto valueText = [](const CDeviceType& d, const SField& f) {
        const std::string& text = f.nText >= 0 ? d.m_strDisplayTexts[static_cast<size_t>(f.nText)] : std::string();
        return text.empty() || text == "???" ? std::to_string(d.*f.pField) : text;
    };
    std::string items;
    const auto add = [&items](const std::string& text) { items += (items.empty() ? "" : "; ") + text; };
    if (project.m_strHwCode != device.m_strHwCode)
        add(item(kOrderCode, device.m_strHwCode, project.m_strHwCode));
    const bool hlm = project.m_bIsHlm != 0;
    for (const SField& f : kFields)
        if (f.bHlm == hlm && project.*f.pField != device.*f.pField) {
            const unsigned label = f.nLabel == kHlmInput2 && project.m_nOpVersion <= 2 ? kHlmInput2Counter : f.nLabel;
            add(item(label, valueText(device, f), valueText(project, f)));
        }
    if (items.empty())
        return {};
    CLocString sentence;
    if (!sentence.FormatResList(IDS_DEVICE_DIFFERENCES, {items}))
        sentence.assign(items);
    return sentence;
}

// The line of a transfer the connected device refused: the device's type and version.
std::string NotAdoptedLine(const CDeviceType& device, unsigned nTextId)
{
    return FormatResOrId(nTextId, {device.m_strDisplayTexts[0], device.m_nOpVersion});
}

// That line in the log, with what the device has other than the project's device.
std::string NotAdoptedLogLine(const CDeviceType& project, const CDeviceType& device, unsigned nTextId)
{
    const std::string line = NotAdoptedLine(device, nTextId);
    const std::string differences = DifferenceText(project, device);
    return (differences.empty() ? line : line + " " + differences) + "\n";
}

// A transfer the user did not let adapt the project to the connected device ends in the
// progress window with its status text and log line naming the device (the log line also
// what differs): nothing waits behind "Please wait." any more.
void ReportNotAdopted(const CDeviceType& project, const CDeviceType& device, unsigned nTextId)
{
    platform::CProgressSink& sink = Sink();
    sink.SetInfo(NotAdoptedLine(device, nTextId));
    sink.AppendLog(NotAdoptedLogLine(project, device, nTextId));
    sink.Refresh();
}

// The Qv108 family reports one device code for both its models, which identification
// takes for the type-40 model; the line cannot tell the Qv108F (type 41) apart. A device
// of the family identified for a type-41 project is therefore that model, with the
// model's own order code, rather than a type change that would replace the project's
// fixed engineering with a PLC project's.
void KeepQv108Model(const CDeviceType& project, CDeviceType& device)
{
    if (project.m_nType != TYPE_QV108F || device.m_nType != TYPE_QV108)
        return;
    device.m_nType = TYPE_QV108F;
    device.UpdateFamilyFlags();
    device.SetDefaultOrderCode();
    device.UpdateFamilyFlags();
    device.UpdateTexts(false);
    // The software code names the model's software article too.
    const modeltable::SModel* from = modeltable::FindModel(TYPE_QV108);
    const modeltable::SModel* to = modeltable::FindModel(TYPE_QV108F);
    if (from && to && from->pszSwArticle && to->pszSwArticle) {
        const std::string article = from->pszSwArticle;
        if (device.m_strSwCode.compare(0, article.size(), article) == 0)
            device.m_strSwCode = to->pszSwArticle + device.m_strSwCode.substr(article.size());
    }
}

// A batch run asks nothing: the device found and why the line ends go into its log.
void LogUnsupportedDevice(platform::CProgressSink& sink, const CDeviceType& device)
{
    const std::string line =
        FormatResOrId(IDS_CONNECTED_DEVICE, {device.m_strDisplayTexts[0], device.m_nType, device.m_nOpVersion});
    sink.AppendLog(ResText(IDP_DEVICE_NOT_SUPPORTED) + "\n" + line + "\n");
}

} // namespace

// ---- comparison ---------------------------------------------------------------------------

CProjectCore::EDifference CProjectCore::CompareDevices(const CDeviceType& project, const CDeviceType& device,
                                                       char command)
{
    if (project.m_nType != device.m_nType || project.m_nOpVersion != device.m_nOpVersion)
        return EDifference::TypeChange;
    const int type = project.m_nType;
    if (Among(type, {36, 45, 46})) {
        if (project.m_nHwOption != device.m_nHwOption || project.m_nOption != device.m_nOption ||
            project.m_nHlmOut2 != device.m_nHlmOut2 || project.m_nHlmOut3 != device.m_nHlmOut3 ||
            project.m_nHlmOut4 != device.m_nHlmOut4)
            return EDifference::TypeChange;
        if (command == 'C' && project.m_nInput != device.m_nInput)
            return EDifference::TypeChange;
    }
    if (Among(type, {21, 27, 30, 31, 32, 44}) && project.m_nInput != device.m_nInput) {
        if (command == 'C')
            return EDifference::TypeChange;
        const bool a = project.m_nInput == 6 || project.m_nInput == 7;
        const bool b = device.m_nInput == 6 || device.m_nInput == 7;
        if (a != b)
            return EDifference::TypeChange;
    }
    return project == device ? EDifference::None : EDifference::Options;
}

void CProjectCore::ApplyType19Rule(const CDeviceType& project, CDeviceType& device)
{
    if (project.m_nType == 19 && device.m_nType == 14) {
        device.m_nType = 19;
        device.m_strDisplayTexts[0] = project.m_strDisplayTexts[0];
    }
}

// ---- hooks without windows ----------------------------------------------------------------

int CProjectCore::AskDeviceDifference(const CDeviceType&, const CDeviceType&, unsigned nTextId, bool bQuestion)
{
    return ShowProjectMessage(nTextId, bQuestion ? CCorePrompts::kYesNo : CCorePrompts::kOk);
}

bool CProjectCore::AskAccessCode(int, std::string&)
{
    return false;
}

bool CProjectCore::RecreateCurrentDevice(const CDeviceType& type)
{
    if (!m_pDevice)
        return false;
    const bool bDone = m_pDevice->Recreate(type);
    SetCurrentDevice(m_nDevice);
    return bDone;
}

// ---- adapting the project -----------------------------------------------------------------

void CProjectCore::AdaptDeviceOptions(const CDeviceType& type)
{
    if (!m_pParamSet || !m_pDevice)
        return;
    const bool bBar = Sink().SetBarActive(false);
    {
        // The simulation's worker reads the set's descriptor (it records by its type) and
        // the slot's: both change only while the worker has applied a pause.
        const int nPause = PauseSimulation();
        m_pParamSet->m_Device = type;
        m_pParamSet->m_Device.UpdateFamilyFlags();
        m_pParamSet->SendDeviceIdentity(m_pParamSet->m_Device, false);
        m_pParamSet->m_Device.SaveDefaults();
        m_pDevice->m_devType = type;
        if (m_pSimulation)
            m_pSimulation->SetDeviceIdentity(m_pParamSet->m_Device, false);
        RestoreSimulationPause(nPause);
    }
    m_pDevice->InitSimulationValues();
    OnDeviceOptionsAdapted();
    m_pParamSet->ValidateValues();
    Sink().SetBarActive(bBar);
}

bool CProjectCore::ChangeDeviceType(const CDeviceType& type, bool bAsk)
{
    // A change asked for again while one is under way (dispatched by its progress window).
    if (IsRebuildingDevice())
        return false;
    if (bAsk) {
        if (ShowProjectMessage(IDP_CHANGE_DEVICE_TYPE, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
            return false;
        if (!SaveModifiedBeforeChange())
            return false;
    }
    if (!RecreateCurrentDevice(type))
        return false;
    if (!g_appState.m_bBatchMode)
        SetProjectModified(true);
    return true;
}

// ---- device password ----------------------------------------------------------------------

bool CProjectCore::CheckDevicePassword(bool bWrite)
{
    if (!m_pParamSet)
        return false;
    const int type = m_pParamSet->m_Device.m_nType;
    const bool bPassword = type == kTypePlc || type == kTypePlcBig;
    if (!bPassword && type != kTypeLocked)
        return true;
    if (!bWrite && type == kTypeLocked)
        return true;
    int nPort = 1;
    bool bFront = true;
    CurrentInterface(nPort, bFront);
    int16_t state = 0;
    if (nPort == 0) {
        // The simulation of a password device has no lock to open.
        if (bPassword || ReadSimulationLockState(&state) != 0)
            return false;
    } else {
        if (!m_pConnection || m_pConnection->ReadLockState(&state) != 0)
            return false;
    }
    if (state == kLockUnlocked)
        return true;
    std::string code;
    bool bHaveCode = false;
    if (bPassword && !m_pParamSet->m_strDevicePassword.empty()) {
        const std::string question = ResText(IDS_STORED_PASSWORD) + "\n" + ResText(IDP_USE_STORED_PASSWORD);
        if (ShowProjectText(question, CCorePrompts::kYesNo) == CCorePrompts::kIdYes) {
            code = m_pParamSet->m_strDevicePassword;
            bHaveCode = true;
        }
    }
    if (!bHaveCode) {
        if (g_appState.m_bBatchMode) {
            code = std::to_string(static_cast<long>(m_pParamSet->GetValue("ConF_ohnE_Password")));
        } else if (bFront && nPort == 0) {
            if (ReadSimulatedPassword(code) != 0 && state == 0)
                return false;
        } else if (state == 0) {
            if (!AskAccessCode(bPassword ? 0 : 1, code))
                return false;
        }
    }
    if (state != 0)
        return true;
    // A password is kept blank-padded to its 16 characters; the blanks are no part of the code.
    code.erase(code.find_last_not_of(' ') + 1);
    if (nPort == 0)
        return SendAccessCodeToSimulation(code) == 0;
    return m_pConnection && m_pConnection->SendAccessCode(code) == 0;
}

// ---- write --------------------------------------------------------------------------------

int CProjectCore::WriteToDevice(bool bFromOnline)
{
    if (!m_pParamSet || !m_pConnection)
        return -1;
    // The values that go to the device are the server's packed image of them: without
    // the server nothing is written, and the device is not even asked.
    if (lostserver::StopForLostServer(m_pParamSet))
        return -1;
    CEnginePause pause(m_bOnline, m_pOnline);
    platform::CProgressSink& sink = Sink();
    sink.SetBarActive(false);
    if (!m_pParamSet->ValidateValues()) {
        lostserver::ReportLostServer(*m_pParamSet);
        return -1;
    }
    sink.SetTitle(ResText(IDS_WRITING_DEVICE));
    sink.SetInfo(ResText(IDS_PLEASE_WAIT));
    sink.Refresh();
    int nPort = 1;
    bool bFront = true;
    CurrentInterface(nPort, bFront);
    const bool bAnyAddress = m_pParamSet->m_nDeviceIndex != 0 && bFront;
    m_pConnection->SetParamSet(m_pParamSet);
    const int32_t ident = m_pConnection->IdentifyDevice(&m_devIdent, bAnyAddress);
    sink.SetBarActive(true);
    if (ident != 0)
        return -1;
    KeepQv108Model(m_pParamSet->m_Device, m_devIdent);

    const CDeviceType project = m_pParamSet->m_Device;
    if (project != m_devIdent) {
        EDifference diff = CompareDevices(project, m_devIdent, 'W');
        if (diff == EDifference::None)
            diff = EDifference::Options;
        if (g_appState.m_bBatchMode) {
            sink.AppendLog(NotAdoptedLogLine(project, m_devIdent, IDS_BATCH_WRONG_DEVICE));
            return -1;
        }
        if (diff == EDifference::TypeChange) {
            const bool bSupported = CDeviceType::FindSupportVersion(m_devIdent.m_nType, m_devIdent.m_nOpVersion) ==
                                        m_devIdent.m_nOpVersion &&
                                    m_devIdent.m_nOpVersion != 0 && m_devIdent.m_nType != kTypePlc;
            if (!bSupported) {
                AskDeviceDifference(project, m_devIdent, IDP_DEVICE_NOT_SUPPORTED, false);
                ReportNotAdopted(project, m_devIdent, IDS_BATCH_WRONG_DEVICE);
                return -1;
            }
            if (AskDeviceDifference(project, m_devIdent, IDP_ADAPT_PROJECT, true) != CCorePrompts::kIdYes) {
                ReportNotAdopted(project, m_devIdent, IDS_BATCH_WRONG_DEVICE);
                return -1;
            }
            CDeviceType found = m_devIdent;
            ApplyType19Rule(project, found);
            m_devIdent = found;
            if (ChangeDeviceType(found, true)) {
                pause.Release();
                PostMainCommand(bFromOnline ? ID_DEVICE_ONLINE : ID_DEVICE_WRITE);
                UpdateModuleEntry(found);
            }
            return -1;
        }
        if (AskDeviceDifference(project, m_devIdent, IDP_ADAPT_PROJECT, true) != CCorePrompts::kIdYes) {
            ReportNotAdopted(project, m_devIdent, IDS_BATCH_WRONG_DEVICE);
            return -1;
        }
        AdaptDeviceOptions(m_devIdent);
        UpdateModuleEntry(m_devIdent);
    }

    if (!CheckDevicePassword(true))
        return -1;
    // Adapting the options above talks to the server again.
    if (lostserver::StopForLostServer(m_pParamSet))
        return -1;
    int32_t result = m_pConnection->WriteAll(m_pParamSet, m_bOnline ? m_pRefParamSet : nullptr);
    m_pConnection->RestoreLock();
    // The blocks and counts the write sends come from the server: one that went away
    // during the write stopped it, and the write failed, never done. The one final line
    // says what reached the device.
    if (m_pParamSet->IsServerLost()) {
        const STransferTally tally = m_pConnection->LastTransfer();
        const lostserver::ESent sent = tally.Nothing() ? lostserver::ESent::Nothing
                                       : tally.All()   ? lostserver::ESent::All
                                                       : lostserver::ESent::Part;
        lostserver::ReportLostServer(*m_pParamSet, lostserver::LostWriteText(*m_pParamSet, sent, tally.SentText()));
        result = -1;
    }
    if (m_pMainParamSet)
        m_pMainParamSet->m_Device.SaveDefaults();
    return result;
}

// ---- read ---------------------------------------------------------------------------------

namespace {

// Writes the four byte entries of an address to the server and reads the combined entry.
void CombineAddress(CParamSet& set, const char* const parts[4], const char* combined)
{
    for (int k = 0; k < 4; ++k)
        if (CParamEntry* e = set.FindEntry(parts[k]))
            e->Write();
    set.RefreshEntry(combined);
}

void PostProcessRead(CParamSet& set)
{
    const CDeviceType& d = set.m_Device;
    if (d.m_bIsQv800Or98) {
        std::vector<CParamEntry*> excluded;
        for (const auto& e : set.m_Entries)
            if (((static_cast<uint32_t>(e->m_nId) >> 16) & 0xFF) == 0xFF && e->m_bHasValue) {
                e->m_bHasValue = 0;
                excluded.push_back(e.get());
            }
        set.StoreValues();
        for (CParamEntry* e : excluded)
            e->m_bHasValue = 1;
        set.RefreshFromServer(false);
    } else if (d.m_bIsSintaLine) {
        set.m_bSkipToolEntries = 1;
        set.StoreValues();
        set.m_bSkipToolEntries = 0;
        if (CParamEntry* e = set.FindEntry("ConF_ohnE_VisibleMaskSinta"))
            e->Write();
        set.RefreshFromServer(false);
    } else if (d.m_bIsOrsolanModular || d.m_bIsSintaModule) {
        static const char* const kAddr[4] = {"ConF_othr_EthAdrHH", "ConF_othr_EthAdrH", "ConF_othr_EthAdrL",
                                             "ConF_othr_EthAdrLL"};
        static const char* const kSub[4] = {"ConF_othr_SubNetHH", "ConF_othr_SubNetH", "ConF_othr_SubNetL",
                                            "ConF_othr_SubNetLL"};
        static const char* const kGate[4] = {"ConF_othr_GateAdrHH", "ConF_othr_GateAdrH", "ConF_othr_GateAdrL",
                                             "ConF_othr_GateAdrLL"};
        static const char* const kMaster[4] = {"ConF_othr_MasterAdrHH", "ConF_othr_MasterAdrH", "ConF_othr_MasterAdrL",
                                               "ConF_othr_MasterAdrLL"};
        if (set.FindEntry(kAddr[0])) {
            CombineAddress(set, kAddr, "ConF_Tool_IPAdresse");
            CombineAddress(set, kSub, "ConF_Tool_IPSubNet");
        }
        if (set.FindEntry(kGate[0])) {
            CombineAddress(set, kGate, "ConF_Tool_IPGateway");
            CombineAddress(set, kMaster, "ConF_Tool_IPMaster");
        }
        set.StoreValues();
    } else {
        set.StoreValues();
    }
}

} // namespace

int CProjectCore::ReadFromDevice(bool bFromOnline)
{
    if (!m_pParamSet || !m_pConnection)
        return -1;
    // What is read goes through the server into the set: without it nothing is read.
    if (lostserver::StopForLostServer(m_pParamSet))
        return -1;
    CEnginePause pause(m_bOnline, m_pOnline);
    platform::CProgressSink& sink = Sink();
    const CDeviceType project = m_pParamSet->m_Device;
    sink.SetTitle(ResText(IDS_READING_DEVICE));
    sink.SetInfo(ResText(IDS_PLEASE_WAIT));
    sink.Refresh();
    int nPort = 1;
    bool bFront = true;
    CurrentInterface(nPort, bFront);
    const bool bAnyAddress = m_pParamSet->m_nDeviceIndex != 0 && bFront;
    m_pConnection->SetParamSet(m_pParamSet);
    const int32_t ident = m_pConnection->IdentifyDevice(&m_devIdent, bAnyAddress);
    sink.SetBarActive(true);
    if (ident != 0)
        return ident;
    KeepQv108Model(project, m_devIdent);

    const bool bBatch = g_appState.m_bBatchMode;
    if (project != m_devIdent) {
        EDifference diff = CompareDevices(project, m_devIdent, 'R');
        if (diff == EDifference::None)
            diff = EDifference::Options;
        if (diff == EDifference::TypeChange) {
            const bool bSupported =
                m_devIdent.m_nOpVersion != 0 &&
                CDeviceType::FindSupportVersion(m_devIdent.m_nType, m_devIdent.m_nOpVersion) == m_devIdent.m_nOpVersion;
            if (!bSupported) {
                if (bBatch) {
                    LogUnsupportedDevice(sink, m_devIdent);
                } else {
                    AskDeviceDifference(project, m_devIdent, IDP_DEVICE_NOT_SUPPORTED, false);
                    ReportNotAdopted(project, m_devIdent, IDS_DEVICE_NOT_READ);
                }
                return -1;
            }
            if (!bBatch && AskDeviceDifference(project, m_devIdent, IDP_ADAPT_PROJECT, true) != CCorePrompts::kIdYes) {
                ReportNotAdopted(project, m_devIdent, IDS_DEVICE_NOT_READ);
                return -1;
            }
            const std::string titlePath = GetProjectPath();
            SetProjectModified(false);
            CDeviceType found = m_devIdent;
            if (!bBatch)
                ApplyType19Rule(project, found);
            m_devIdent = found;
            CDeviceType next = found;
            next.SaveDefaults();
            OnNextProjectChosen(next, titlePath);
            // The rebuilt slot loads its family's interface settings: a batch line goes on
            // through the interface the line names.
            IConnectionEnvironment& environment = CRuntimeFactory::Environment();
            const std::unique_ptr<IConnectionEnvironment::CSavedInterface> line = environment.SaveInterface();
            const bool bChanged = ChangeDeviceType(found, false);
            if (bChanged)
                pause.Release();
            if (bBatch && line)
                environment.RestoreInterface(*line);
            if (bBatch && !bChanged) {
                // A device whose type the run cannot take (a QV108 wants its PLC project
                // file): the job's next lines start from this line's type, not from the
                // one that could not be made.
                CDeviceType back = project;
                back.SaveDefaults();
                OnNextProjectChosen(back, titlePath);
            }
            if (!bBatch) {
                PostMainCommand(bFromOnline ? ID_DEVICE_ONLINE : ID_DEVICE_READ);
                return -1;
            }
            // A batch read goes on with the new type, but never into the old structure.
            if (!bChanged || !m_pParamSet || !m_pConnection)
                return -1;
        } else if (!bBatch &&
                   AskDeviceDifference(project, m_devIdent, IDP_ADAPT_PROJECT, true) != CCorePrompts::kIdYes) {
            ReportNotAdopted(project, m_devIdent, IDS_DEVICE_NOT_READ);
            return -1;
        }
    }

    CDeviceType found = m_devIdent;
    ApplyType19Rule(m_pParamSet->m_Device, found);
    m_devIdent = found;
    AdaptDeviceOptions(found);
    UpdateModuleEntry(found);
    sink.SetPos(0);
    sink.SetBarActive(false);
    int32_t result = -1;
    if (CheckDevicePassword(false)) {
        m_pConnection->SetParamSet(m_pParamSet);
        result = m_pConnection->ReadAll(m_pParamSet);
        m_pConnection->RestoreLock();
    }
    sink.SetBarActive(false);
    PostProcessRead(*m_pParamSet);
    sink.SetBarActive(true);
    // A server that went away during the read leaves the read failed, never done.
    if (lostserver::StopForLostServer(m_pParamSet))
        result = -1;
    if (m_pMainParamSet)
        m_pMainParamSet->m_Device.SaveDefaults();
    return result;
}

int CProjectCore::ReadCommand()
{
    if (!m_pParamSet || !m_pConnection)
        return -1;
    SetProjectModified(true);
    const int result = ReadFromDevice(false);
    if (m_pParamSet)
        m_pParamSet->ConvertModuleReferences();
    SyncModuleDevices();
    if (m_bOnline && m_pParamSet && m_pRefParamSet) {
        m_pParamSet->UpdateAvailability();
        m_pRefParamSet->CopyValues(*m_pParamSet);
    }
    return result;
}
