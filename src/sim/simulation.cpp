// CSimulation: start and stop, the server, the cycle with its plant models and port
// requests, the snapshots for the online engine and the operator inputs.
#include "sim/simulation.h"

#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "appcore/options.h"
#include "appcore/timetext.h"
#include "appcore/uilibrary.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/identityblock.h"
#include "devmodel/vyarchive.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "project/projectids.h"
#include "sim/plantschemestore.h"
#include "sim/pravikrelay.h"
#include "sim/simplantschemes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using callproto::kDataSize;

// The simulation server answers ConnectionTable with its panel image.
constexpr ECallFn kFnPanelImage = ECallFn::ConnectionTable;

// The further relay port the command line names, kept for the start step (-1: none).
std::atomic<int> g_commandLinePort{-1};
// Handed to the relay when OpenPort creates it, so a window set later reaches only a relay created
// after Shutdown has dropped the present one.
std::atomic<intptr_t> g_mainWindow{0};

// The plant library's model takes its range, times and actuator from the channel record.
void TakeChannelRecord(CPlantModelAdapter& a, const SimChannelRecord& rec)
{
    a.m_fRangeStart = rec.RangeStart();
    a.m_fRangeEnd = rec.RangeEnd();
    a.m_fStepTime = rec.StepTime();
    a.m_fExtra1 = rec.F(24);
    a.m_fExtra2 = rec.F(28);
    a.m_fActuatorTime = rec.ActuatorTime();
    a.m_cDirection = rec.Direction();
    a.m_cActuator = rec.Actuator();
}

} // namespace

// Stores the number and opens nothing: OnStart reads it, so a port set while the simulation runs
// waits for the next start.
void CSimulation::SetCommandLinePort(int port)
{
    g_commandLinePort = port;
}

int CSimulation::GetCommandLinePort()
{
    return g_commandLinePort.load();
}

void CSimulation::SetMainWindow(intptr_t window)
{
    g_mainWindow = window;
}

// The choice between built-in models and the plant library made here is provisional, because
// InitPlants reads the option again at each start. Index 0 loads a first set of texts; InitPlants
// loads those of the current language for the channels in use.
CSimulation::CSimulation() : m_bBuiltInPlant(g_options.m_bBuiltInPlant)
{
    for (CPlantModel& plant : m_aPlant) {
        plant.LoadTextLibrary(0);
        plant.Create();
        // Lets a model run work under the simulation's lock, so that settings applied from a
        // dialog cannot change halfway through StepPlants. The lock has to be recursive:
        // InitPlants already holds it when it calls into the models. The call-back keeps this
        // object's address, so the simulation must stay where it was constructed.
        plant.SetOwnerLock([this](const std::function<void()>& work) {
            std::lock_guard lock(m_lock);
            work();
        });
    }
}

CSimulation::~CSimulation()
{
    Shutdown();
}

// ---- attach, identity, start ----------------------------------------------------------------

bool CSimulation::Attach(const CDeviceType* pDevice)
{
    if (!pDevice)
        return false;
    // Kept even when the connect below fails, because RestartServer needs the device to try again.
    m_pDevice = pDevice;
    {
        std::lock_guard lock(m_lock);
        m_link.Connect(callproto::kSimLibName, m_pDevice->m_strSimServer, kStartTimeoutMs);
        m_link.Call(ECallFn::SetLanguage, g_language.GetIndex());
    }
    SetDeviceIdentity(*m_pDevice, true);
    if (!m_link.IsConnected())
        return false;
    {
        // The images are reset before Start, while no worker uses them, so the first cycle sends
        // clean inputs and shows nothing of an earlier device.
        std::lock_guard lock(m_lock);
        std::memset(m_abyInputImage, 0, sizeof m_abyInputImage);
        // No operator entry yet: every analog input takes the plant's value.
        for (int i = 0; i < simproto::kInputRecords; ++i) {
            const uint16_t empty = 1;
            // The flag is two bytes at kRecordEmpty within each record. It is copied bytewise
            // because the image is a plain byte array with no promise of alignment.
            std::memcpy(m_abyInputImage + simproto::kInputRecordSize * static_cast<size_t>(i) + simproto::kRecordEmpty,
                        &empty, 2);
        }
        std::memset(m_abyStatusImage, 0, sizeof m_abyStatusImage);
        std::memset(m_abyPanelImage, 0, sizeof m_abyPanelImage);
        std::memset(m_abyPanelShown, 0, sizeof m_abyPanelShown);
    }
    return Start(m_nCyclePeriod);
}

// Does nothing without a connection, which is why Attach may call it before testing the link. With
// bColdStart the server loads the description for the device's operating version; otherwise it
// adopts the identity or the image it was given.
void CSimulation::SetDeviceIdentity(const CDeviceType& d, bool bColdStart)
{
    std::lock_guard lock(m_lock);
    if (!m_link.IsConnected())
        return;
    const callproto::IdentityBlock block = callproto::PackDeviceIdentity(d, callproto::EIdentityReader::Simulation);
    // The link's lock is held from the first byte put to the last call: arguments and answers
    // share one data area, and another caller in between would overwrite it.
    auto ex = m_link.Lock();
    ex.PutBytes(0, block.data(), block.size());
    ex.Call(ECallFn::TakeIdentity, 0);
    if (bColdStart) {
        ex.PutText(0, "");
        ex.Call(ECallFn::LoadDescription, d.m_nOpVersion);
    } else {
        ex.Call(ECallFn::AdoptIdentityOrImage, 0);
    }
}

// Creates the relay on the first call and adds further ports to the same one. True means that the
// relay took this port.
bool CSimulation::OpenPort(int port)
{
    if (!m_pRelay) {
        m_pRelay = CPravikRelay::Create(g_mainWindow.load());
        if (!m_pRelay)
            return false;
    }
    const int rc = m_pRelay->AddPort(port);
    m_nPort = port;
    return rc == 0;
}

void CSimulation::OnStart()
{
    OpenPort(kRelayPort);
    // A port equal to kRelayPort is skipped, as it was opened just above; -1 means that none was
    // named.
    if (const int port = g_commandLinePort.load(); port >= 0 && port != kRelayPort)
        OpenPort(port);
    {
        // OnStopRequest left m_bSyncStop set at the last stop. Without this reset each wait in
        // HandOver would end at once and the engine would get no time for its pass.
        std::lock_guard lock(m_syncMutex);
        m_bSyncRequest = false;
        m_bSyncDone = false;
        m_bSyncStop = false;
    }
    // Has to come before the trend test and InitPlants, since both work with the channel records.
    ReadChannelRecords();
    {
        std::lock_guard lock(m_lock);
        m_bTrend20 = IsMarkerFile(kMarkerTrend20File, kMarkerTrend20) && m_aChannelRecord[0].I(176) == 5;
    }
    // Makes the first cycle fetch the panel at once instead of waiting for the interval.
    m_bPanelRead = false;
    m_nTurboBase = 0;
    InitPlants();
}

// Prepares the models of the channels in use: the named schemes supply the settings, the channel
// records the device's own times and actuator. Only the kind of model chosen by the option is set
// up, and StepPlants keeps to that choice until the next start.
void CSimulation::InitPlants()
{
    std::lock_guard lock(m_lock);
    // The channel count is limited to the size of the model and record arrays, so a count outside
    // their range cannot index past them.
    const int n = std::clamp(m_nChannels, 0, kMaxChannels);
    m_bBuiltInPlant = g_options.m_bBuiltInPlant;
    if (m_bBuiltInPlant) {
        const CSimPlantSchemes schemes[2] = {CSimPlantSchemes(CPlantModel::kPlantList),
                                             CSimPlantSchemes(CPlantModel::kDisturbList)};
        const std::string names[2] = {schemes[0].GetLastScheme(), schemes[1].GetLastScheme()};
        for (int i = 0; i < n; ++i) {
            CPlantModel& plant = m_aPlant[static_cast<size_t>(i)];
            plant.LoadTextLibrary(g_language.GetIndex());
            plant.Create();
            // The plant list and the disturbance list are loaded separately, each from its own
            // last scheme; schemes count channels from 1. When one cannot be loaded, the model
            // keeps what it has for that list.
            for (int list = 0; list < 2; ++list)
                if (schemes[list].Load(names[list], i + 1, plant))
                    plant.ApplySettings(list);
            const SimChannelRecord& rec = m_aChannelRecord[i];
            // Comes after the schemes so that the device's times win over stored ones. A time of 0
            // means the record holds none, and the model's value stays.
            if (rec.StepTime() > 0.0f)
                plant.m_dStepTime = rec.StepTime();
            if (rec.ActuatorTime() > 0.0f)
                plant.m_dActuatorTime = rec.ActuatorTime();
            plant.m_nActuator = rec.Actuator();
        }
    } else {
        for (int i = 0; i < n; ++i) {
            CPlantModelAdapter& a = m_aPlantAdapter[static_cast<size_t>(i)];
            const SimChannelRecord& rec = m_aChannelRecord[i];
            TakeChannelRecord(a, rec);
        }
        // The order matters: the record's values first, then the current scheme over the adapters,
        // and Init last, when both are in place.
        CPlantSchemeStore store(m_aPlantAdapter.data(), n);
        store.ApplyCurrentScheme();
        for (int i = 0; i < n; ++i)
            m_aPlantAdapter[static_cast<size_t>(i)].Init();
    }
}

void CSimulation::Shutdown()
{
    // Stop is called without m_lock, because a cycle in progress needs that lock to finish. The
    // link, snapshot and relay are given up afterwards, when the worker no longer uses them. The
    // destructor may repeat the whole sequence after an explicit call: the link is tested first
    // and the rest bears repetition.
    Stop();
    {
        std::lock_guard lock(m_lock);
        if (m_link.IsConnected())
            m_link.Disconnect();
        m_pSnapshot.clear();
        m_pSnapshot.shrink_to_fit();
    }
    m_pRelay.reset();
}

void CSimulation::OnStopRequest()
{
    {
        // The flag changes under the mutex so that HandOver cannot miss it between testing its
        // condition and going to sleep; otherwise a stop could be held up for as long as
        // kHandOverWaitMs.
        std::lock_guard lock(m_syncMutex);
        m_bSyncStop = true;
    }
    m_syncCv.notify_all();
}

// ---- the cycle ------------------------------------------------------------------------------

void CSimulation::OnCycle()
{
    RunBaseCycle();
}

// More than a query: the first caller to notice the loss also records it through MarkServerLost.
// From then on the flag alone answers, until RestartServer clears it.
bool CSimulation::IsServerLost()
{
    if (m_bServerLost.load())
        return true;
    if (!m_pDevice)
        return false; // never attached: there is no server to lose
    // A server of this link's own that has ended counts as lost before any call tells
    // (a paused simulation makes none); a server started by hand (process id 0) is lost
    // only when a call failed.
    const pid_t pid = m_link.GetServerPid();
    if (m_link.IsBroken() || !m_link.IsConnected() || (pid > 0 && platform::ChildHasEnded(pid))) {
        MarkServerLost();
        return true;
    }
    return false;
}

void CSimulation::MarkServerLost()
{
    // The exchange lets one caller through, so that the worker and the status display noticing the
    // loss together do not both switch the modes.
    if (m_bServerLost.exchange(true))
        return;
    // The simulated device stops where it was; turbo off, so that the worker does not
    // spin through empty cycles.
    SetCounting(0);
    SetTurbo(0);
}

// Brings up a new server and gives it back what the old one held: language, identity, project
// image and registered blocks, in that order. False leaves the loss in force, so the call can be
// repeated. With a server still there it returns true and changes nothing.
bool CSimulation::RestartServer()
{
    if (!m_pDevice)
        return false;
    if (!IsServerLost())
        return true;
    // No cycle runs meanwhile: the worker sees the loss and calls nothing until it is
    // cleared below, and every call here holds the simulation's lock.
    std::lock_guard lock(m_lock);
    // A server seen gone before any call failed leaves the link looking sound: it is
    // closed first, so that the connect below starts a new server.
    if (m_link.IsConnected() && !m_link.IsBroken())
        m_link.Disconnect();
    if (!m_link.Connect(callproto::kSimLibName, m_pDevice->m_strSimServer, kStartTimeoutMs) || m_link.IsBroken())
        return false;
    m_link.Call(ECallFn::SetLanguage, g_language.GetIndex());
    SetDeviceIdentity(*m_pDevice, true);
    {
        auto ex = m_link.Lock();
        const int32_t size = ex.Call(ECallFn::ImageLength, 0);
        // The stored image is written only if its size is exactly what the new server reports.
        // With 4000 bytes stored and 4096 reported it is left out, and the server keeps the values
        // of the cold start.
        if (!m_vecProjectImage.empty() && size > 0 && static_cast<size_t>(size) == m_vecProjectImage.size() &&
            ex.PutBytes(0, m_vecProjectImage.data(), m_vecProjectImage.size()))
            ex.Call(ECallFn::WriteImage, 0);
        ex.Call(ECallFn::AdoptIdentityOrImage, 0);
    }
    // The online engine's blocks, registered again in their order.
    m_mapBlockOffset.clear();
    m_nSnapshotSize = 0;
    // The list is moved out first because RegisterBlock changes m_vecBlockRequests itself, which
    // would upset a loop running over it. The clear after the move gives the member a definite
    // empty state.
    const std::vector<SBlockRequest> blocks = std::move(m_vecBlockRequests);
    m_vecBlockRequests.clear();
    for (const SBlockRequest& b : blocks)
        RegisterBlock(b.address, b.code, b.count);
    if (m_link.IsBroken())
        return false;
    m_bPanelRead = false;
    // A port request passed to the old server has no answer waiting in the new one.
    m_nPendingRequests = 0;
    // Cleared last, once the server holds the project's state, because cycles resume from here.
    // Counting and turbo, switched off at the loss, are not switched on again here.
    m_bServerLost = false;
    // A server that could not be started at the attach left the task unstarted.
    return IsRunning() || Start(m_nCyclePeriod);
}

// Puts a value into the input image that goes to the server with the next SimInputs. A value that
// would not fit whole before the end of the image is dropped.
void CSimulation::StoreFloat(size_t offset, float value)
{
    if (offset + 4 <= kInputImageSize)
        std::memcpy(m_abyInputImage + offset, &value, 4);
}

void CSimulation::ReadChannelRecords()
{
    std::lock_guard lock(m_lock);
    auto ex = m_link.Lock();
    // When the call fails the records keep their previous contents.
    if (ex.Call(ECallFn::SimStatus, 0) != -1)
        ex.GetBytes(0, m_aChannelRecord, kRecordsSize);
}

// One exchange with the server: inputs and a port request go in, the cycle runs, then answer,
// outputs and records come back and the plants are stepped with them. The plant values therefore
// reach the server in the following cycle. Returns false when the server is lost before or during
// the cycle.
bool CSimulation::RunBaseCycle()
{
    // A lost server stays lost until the explicit restart: a new server here would hold
    // the family's defaults in place of the project's values.
    if (IsServerLost())
        return false;
    // Read once, so that a change of mode during the cycle cannot mix running and stopped steps.
    const bool running = IsCounting();
    {
        std::lock_guard lock(m_lock);
        auto ex = m_link.Lock();
        // A stopped device is still served: the run call below is made as well, and only the cycle
        // count is held at 0.
        if (!running) {
            ex.Call(ECallFn::TakeChangedValues, simproto::kHoldStopped);
            m_nCycleCount = 0;
        }
        // On the first pass the watch is not asked, so it is started here by hand. If the call
        // fails, the image read before stays in place.
        if (!m_bPanelRead || m_panelWatch.Elapsed(kPanelIntervalMs, true)) {
            if (!m_bPanelRead)
                m_panelWatch.Restart();
            m_bPanelRead = true;
            if (ex.Call(kFnPanelImage, 0) != -1)
                ex.GetBytes(0, m_abyPanelImage, kPanelImageSize);
        }
        // Must precede SimRunCycle, which is to work with these operator inputs and plant values.
        ex.PutBytes(0, m_abyInputImage, kInputImageSize);
        ex.Call(ECallFn::SimInputs, 0);

        const bool relay = m_pRelay != nullptr;
        if (relay) {
            uint8_t request[CPravikRelay::kBinarySize] = {};
            char text[CPravikRelay::kTextSize] = {};
            uint16_t length = 0;
            bool binary = false;
            int32_t from = -1;
            if (m_pRelay->GetRequest(request, length, binary, from, text)) {
                m_bBinaryRequest = binary;
                // Layout of the data area for requests and answers alike: length at 0, the binary
                // flag at 2, the contents from 4. A text length larger than the buffer is cut to
                // what the buffer can hold.
                ex.PutI16(0, static_cast<int16_t>(length));
                ex.PutI16(2, binary ? 1 : 0);
                if (binary)
                    ex.PutBytes(4, request, CPravikRelay::kBinarySize);
                else
                    ex.PutText(4, std::string_view(text, std::min<size_t>(length, sizeof text - 1)),
                               CPravikRelay::kTextSize);
                ex.Call(ECallFn::SimPortRequest, 0);
                ++m_nPendingRequests;
            }
        }
        ex.Call(ECallFn::SimRunCycle, 0);
        // The answer is fetched in the same cycle that passed the request on. The count returns to
        // 0 below even if none came, so a late answer is not asked for and cannot be taken for
        // that of a later request.
        if (relay && m_nPendingRequests == 1) {
            if (ex.Call(ECallFn::SimPortAnswer, 0) != -1) {
                uint8_t answer[CPravikRelay::kBinarySize] = {};
                char text[CPravikRelay::kTextSize] = {};
                const uint16_t length = ex.GetU16(0);
                const bool binary = ex.GetU16(2) != 0;
                if (binary) {
                    ex.GetBytes(4, answer, sizeof answer);
                } else {
                    // An ISO 1745 answer: text, never longer than the relay takes.
                    const std::string t = ex.GetText(4, CPravikRelay::kTextSize - 1);
                    // The buffer was zeroed and its last byte stays free, so strlen below finds
                    // the end of the text.
                    std::memcpy(text, t.data(), std::min(t.size(), sizeof text - 1));
                }
                // An answer of the other kind than the request is not passed on.
                if (binary == m_bBinaryRequest)
                    m_pRelay->SetResponse(answer, binary ? length : static_cast<uint16_t>(std::strlen(text)), binary,
                                          text);
            }
            m_nPendingRequests = 0;
        }
        if (running) {
            if (ex.Call(ECallFn::SimOutputs, 0) != -1)
                ex.GetBytes(0, m_abyStatusImage, kStatusImageSize);
        } else {
            std::memset(m_abyStatusImage, 0, sizeof m_abyStatusImage);
        }
        if (ex.Call(ECallFn::SimStatus, 0) != -1)
            ex.GetBytes(0, m_aChannelRecord, kRecordsSize);
        // One test after the last call covers the whole exchange. Returning here leaves the plants
        // unstepped, so they keep the state of the last good cycle.
        if (m_link.IsBroken()) {
            // The server went during this cycle: what it gave is not the device's.
            MarkServerLost();
            return false;
        }
        StepPlants(running);
    }
    // Outside the block above, so that both locks are released: HandOver waits for the engine,
    // whose reads and writes need m_lock.
    if (m_bOnlineAttached.load() && running)
        HandOver();
    return true;
}

// The caller holds m_lock. Feeds each channel's record into its model, steps it and stores the
// process value in the input image. The ranges, times and actuator are taken again in each cycle,
// so a change made in the device reaches the model without a restart.
void CSimulation::StepPlants(bool bRunning)
{
    const int n = std::clamp(m_nChannels, 0, kMaxChannels);
    const bool builtIn = m_bBuiltInPlant;
    for (int i = 0; i < n; ++i) {
        const SimChannelRecord& rec = m_aChannelRecord[i];
        // One four-byte float per channel: the fourth channel, i = 3, lies 12 bytes after
        // kInputPlantOffset.
        const size_t at = kInputPlantOffset + 4 * static_cast<size_t>(i);
        const int samples = rec.SubSamples();
        if (builtIn) {
            CPlantModel& p = m_aPlant[static_cast<size_t>(i)];
            p.m_dRangeStart = rec.RangeStart();
            p.m_dRangeEnd = rec.RangeEnd();
            p.m_nDirection = rec.Direction();
            // A record without a step or running time (no server data) keeps the model's.
            if (rec.StepTime() > 0.0f)
                p.m_dStepTime = rec.StepTime();
            if (rec.ActuatorTime() > 0.0f)
                p.m_dActuatorTime = rec.ActuatorTime();
            p.m_nActuator = rec.Actuator();
            if (bRunning) {
                // The output levels hold for the whole cycle, while the switches differ per
                // sub-sample. With 5 sub-samples the model takes 5 steps, each with its own pair
                // of switches.
                p.m_dHeat = rec.HeatOutput();
                p.m_dCool = rec.CoolOutput();
                for (int s = 0; s < samples; ++s) {
                    p.m_nHeatSwitch = rec.HeatSwitch(s);
                    p.m_nCoolSwitch = rec.CoolSwitch(s);
                    p.Step();
                }
            } else {
                // Stopped, the model still takes one step per cycle with its outputs off, so the
                // plant goes on moving while the device stands still.
                p.m_dHeat = 0.0;
                p.m_dCool = 0.0;
                p.m_nHeatSwitch = 0;
                p.m_nCoolSwitch = 0;
                p.Step();
            }
            StoreFloat(at, static_cast<float>(p.m_dProcessValue));
            // The second output uses the slot of the second channel, which is free only when there
            // is a single one.
            if (n == 1)
                StoreFloat(kInputPlantOffset + 4, static_cast<float>(p.m_dOutput2));
        } else {
            CPlantModelAdapter& a = m_aPlantAdapter[static_cast<size_t>(i)];
            TakeChannelRecord(a, rec);
            std::fill(std::begin(a.m_afSpare), std::end(a.m_afSpare), 0.0f);
            if (bRunning && samples > 0) {
                // The library's step time is one sub-sample's (the record's), so it takes
                // a step per sub-sample with that sub-sample's switches: stepped once per
                // cycle it would run at a fraction of the simulated time and see the
                // switching outputs' pulses only at the end of each cycle.
                a.m_fHeat = rec.HeatOutput();
                a.m_fCool = rec.CoolOutput();
                for (int s = 0; s < samples; ++s) {
                    a.m_cHeatSwitch = rec.HeatSwitch(s);
                    a.m_cCoolSwitch = rec.CoolSwitch(s);
                    a.Cycle();
                }
            } else {
                // Without sub-samples the switches stay as they were; stopped, everything
                // is off. One step either way.
                if (bRunning) {
                    a.m_fHeat = rec.HeatOutput();
                    a.m_fCool = rec.CoolOutput();
                } else {
                    a.m_fHeat = 0.0f;
                    a.m_fCool = 0.0f;
                    a.m_cHeatSwitch = 0;
                    a.m_cCoolSwitch = 0;
                }
                a.Cycle();
            }
            StoreFloat(at, a.m_fProcessValue);
            if (n == 1)
                StoreFloat(kInputPlantOffset + 4, a.m_fOutput2);
        }
    }
}

// ---- status text ----------------------------------------------------------------------------

bool CSimulation::GetStatusText(std::string& text)
{
    // True means that text holds something to show; false tells the caller to keep the text it
    // has. The loss is tested first, as it overrides pause and turbo.
    if (IsServerLost()) {
        // The text of the loss is looked up again only when the language library changed.
        const uint64_t generation = GetResourceModuleGeneration();
        if (m_nLostTextGeneration != generation) {
            m_strLostText = FormatResOrId(IDS_SIMULATION_SERVER_LOST);
            m_nLostTextGeneration = generation;
        }
        text = m_strLostText;
        // Discards the turbo measurement and the kept text, so that nothing from before the loss
        // is shown after a restart.
        m_nTurboBase = 0;
        m_nStatusKind = kStatusNone;
        return true;
    }
    const unsigned count = GetCycleCount();
    // The same kind of text for the same count and period is the text made last time.
    auto formatted = [&](int kind, int digits, const char* suffix) {
        if (m_nStatusKind != kind || m_nStatusCount != count || m_nStatusPeriod != m_nCyclePeriod) {
            FormatDuration(&m_strStatusText, count, m_nCyclePeriod, digits);
            m_strStatusText += suffix;
            m_nStatusKind = kind;
            m_nStatusCount = count;
            m_nStatusPeriod = m_nCyclePeriod;
        }
        text = m_strStatusText;
    };
    // Tested before turbo, so a simulation paused in turbo shows the pause. The base is reset
    // because the time spent paused would spoil the next factor.
    if (CCyclicTask::IsPaused(false)) {
        formatted(kStatusPaused, 1, " (Pause)");
        m_nTurboBase = 0;
        return true;
    }
    if (CCyclicTask::IsTurbo()) {
        // A base of 0 means no measurement is under way. The first text comes without a factor,
        // since there is no earlier count to compare with.
        if (m_nTurboBase == 0) {
            m_nTurboBase = count;
            m_turboWatch.Restart();
            formatted(kStatusTurboStart, 0, " (Turbo)");
            return true;
        }
        if (!m_turboWatch.Elapsed(1000, true))
            return false;
        // Cycles done in about a second, divided by those real time would allow. With a period of
        // 500 ms real time gives 2 cycles a second, so 20 cycles show as 10.0. The lower limit of
        // 1 keeps a period of 0 from dividing by zero.
        const double factor =
            static_cast<double>(count - m_nTurboBase) / (1000.0 / static_cast<double>(std::max(1u, m_nCyclePeriod)));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", factor);
        std::string time;
        FormatDuration(&time, count, m_nCyclePeriod, 0);
        text = time + " (Turbo x " + buf + ")";
        // The next factor covers just the interval from here, not the average since turbo began.
        m_nTurboBase = count;
        return true;
    }
    formatted(kStatusRunning, 1, "");
    return true;
}

CTrendRecorder* CSimulation::GetTrendRecorder(int i)
{
    return i >= 0 && i < m_nChannels && i < kMaxChannels ? &m_aTrend[static_cast<size_t>(i)] : nullptr;
}

// Unlike GetTrendRecorder this is bounded by the array alone, so adapters beyond the channels in
// use can be reached too.
CPlantModelAdapter* CSimulation::GetPlantAdapter(int i)
{
    return i >= 0 && i < kMaxChannels ? &m_aPlantAdapter[static_cast<size_t>(i)] : nullptr;
}

bool CSimulation::LoadFromProject(CVyArchive&)
{
    return false;
}

bool CSimulation::SaveToProject(CVyArchive&)
{
    return false;
}

// For calls that need nothing but one number. A call with contents in the data area has to hold
// the link's lock across its steps, as WriteWord does.
int32_t CSimulation::CallServer(ECallFn function, int32_t argument)
{
    std::lock_guard lock(m_lock);
    return m_link.Call(function, argument);
}

// ---- snapshot blocks ------------------------------------------------------------------------

void CSimulation::RegisterBlock(uint32_t address, uint16_t code, int16_t count)
{
    std::lock_guard lock(m_lock);
    if (!m_link.IsConnected() || count < 0)
        return;
    auto ex = m_link.Lock();
    ex.PutI16(0, count);
    ex.PutI32(2, static_cast<int32_t>(code));
    ex.PutI32(6, static_cast<int32_t>(address));
    const int32_t offset = ex.Call(ECallFn::SimRequestBlock, 0);
    // A block the server refuses, or one whose data would end past the data area that
    // carries the snapshot, is not registered.
    if (offset < 0 || static_cast<size_t>(offset) + 4 * static_cast<size_t>(count) > kDataSize)
        return;
    // Registering an address again replaces its request, so RestartServer does not ask for the
    // same block twice.
    std::erase_if(m_vecBlockRequests, [address](const SBlockRequest& b) { return b.address == address; });
    m_vecBlockRequests.push_back({address, code, count});
    m_mapBlockOffset[address] = offset;
    // Four bytes are reserved per value whatever its type: a block at offset 40 with 3 values ends
    // at 52, which becomes the size HandOver copies.
    m_nSnapshotSize = offset + 4 * count;
}

int32_t CSimulation::GetBlockOffset(uint32_t address)
{
    std::lock_guard lock(m_lock);
    const auto it = m_mapBlockOffset.find(address);
    return it == m_mapBlockOffset.end() ? -1 : it->second;
}

void CSimulation::ClearBlocks()
{
    // Server list, requests, offsets and size are dropped under one lock, so that no hand-over
    // works with half of them. The old bytes stay in m_pSnapshot but cannot be read, as no address
    // leads to them.
    std::lock_guard lock(m_lock);
    m_link.Call(ECallFn::SimForgetBlocks, 0);
    m_vecBlockRequests.clear();
    m_mapBlockOffset.clear();
    m_nSnapshotSize = 0;
}

namespace {

// Common part of the reads: finds the block by its start address and copies from its beginning. An
// address inside a block is not found. Returns 0, or -1 with the destination untouched.
int CopyBlock(const std::unordered_map<uint32_t, int32_t>& map, const std::vector<uint8_t>& snapshot, int size,
              uint32_t address, void* pDest, size_t bytes)
{
    const auto it = map.find(address);
    if (it == map.end() || snapshot.empty() || !pDest)
        return -1;
    const size_t offset = static_cast<size_t>(it->second);
    // Both limits are needed, because the registered size and the bytes received can differ. A
    // block at 40 with 12 bytes, registered when the snapshot held 40 bytes, fails with 52 > 40
    // until the next HandOver has enlarged it.
    if (offset + bytes > static_cast<size_t>(size) || offset + bytes > snapshot.size())
        return -1;
    std::memcpy(pDest, snapshot.data() + offset, bytes);
    return 0;
}

} // namespace

// Reads come from the snapshot, not from the server, so they show the state of the last hand-over
// copy.
int CSimulation::ReadBytes(uint32_t address, void* pBuffer, int16_t count)
{
    // Tested before the cast: a negative count would become a huge unsigned size.
    if (count < 0)
        return -1;
    std::lock_guard lock(m_lock);
    return CopyBlock(m_mapBlockOffset, m_pSnapshot, m_nSnapshotSize, address, pBuffer, static_cast<size_t>(count));
}

int CSimulation::ReadWords(uint32_t address, int16_t* pBuffer, int16_t count)
{
    if (count < 0)
        return -1;
    std::lock_guard lock(m_lock);
    return CopyBlock(m_mapBlockOffset, m_pSnapshot, m_nSnapshotSize, address, pBuffer, 2 * static_cast<size_t>(count));
}

int CSimulation::ReadLongs(uint32_t address, void* pBuffer, int16_t count)
{
    if (count < 0)
        return -1;
    std::lock_guard lock(m_lock);
    return CopyBlock(m_mapBlockOffset, m_pSnapshot, m_nSnapshotSize, address, pBuffer, 4 * static_cast<size_t>(count));
}

// Goes straight to the server; the snapshot is not changed, so ReadWords gives the old value until
// the next HandOver. The link's lock joins the selection and the write, as another SelectEntry in
// between would send the value to a different entry.
int CSimulation::WriteWord(uint32_t address, int16_t value)
{
    std::lock_guard lock(m_lock);
    auto ex = m_link.Lock();
    ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(address));
    ex.PutI16(2, value);
    return ex.Call(ECallFn::WriteValue, 0);
}

int CSimulation::WriteFloat(uint32_t address, float value)
{
    std::lock_guard lock(m_lock);
    auto ex = m_link.Lock();
    ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(address));
    // The float's four bytes are put unconverted where WriteWord puts its two.
    ex.PutBytes(2, &value, 4);
    return ex.Call(ECallFn::WriteValue, 0);
}

// ---- hand-over ------------------------------------------------------------------------------

void CSimulation::HandOver()
{
    {
        std::lock_guard lock(m_lock);
        auto ex = m_link.Lock();
        const int32_t rc = ex.Call(ECallFn::SimBlockData, 0);
        const size_t size = std::min(static_cast<size_t>(std::max(m_nSnapshotSize, 0)), kDataSize);
        // A failed call leaves the previous snapshot in place. The buffer grows when needed and
        // does not shrink; m_nSnapshotSize limits what is read from it.
        if (rc != -1 && size > 0) {
            if (m_pSnapshot.size() < size)
                m_pSnapshot.resize(size);
            ex.GetBytes(0, m_pSnapshot.data(), size);
        }
    }
    if (!m_bOnlineAttached.load())
        return;
    // Counts simulated time and carries the rest over. With a period of 200 and an interval of
    // 500, the third cycle reaches 600 and hands over, leaving 100; two cycles later 500 is
    // reached again.
    m_nSyncElapsed += m_nCyclePeriod;
    if (m_nSyncElapsed < m_nSyncInterval)
        return;
    m_nSyncElapsed -= m_nSyncInterval;
    std::unique_lock lock(m_syncMutex);
    // Cleared before the request is raised, so that a late SetPassDone for an earlier pass cannot
    // end this wait.
    m_bSyncDone = false;
    m_bSyncRequest = true;
    m_syncCv.notify_all();
    // Without the simulation's lock: the engine's pass uses the link meanwhile.
    m_syncCv.wait_for(lock, std::chrono::milliseconds(kHandOverWaitMs),
                      [this] { return m_bSyncDone || m_bSyncStop || !m_bOnlineAttached.load(); });
    m_bSyncDone = false;
}

void CSimulation::SetEngineAttached(bool bAttached)
{
    // Set before the mutex is taken: a waiting HandOver then either sees the change in its
    // condition or is already asleep when the notification comes.
    m_bOnlineAttached = bAttached;
    if (!bAttached) {
        // An engine that leaves releases a hand-over in progress at once.
        {
            std::lock_guard lock(m_syncMutex);
            // A request left standing would start a pass at once for the next engine to attach,
            // without a fresh hand-over.
            m_bSyncRequest = false;
        }
        m_syncCv.notify_all();
    }
}

// The engine's side of HandOver. After true the engine does its pass and must call SetPassDone, or
// the worker waits out its time limit. False means that the time ran out or a stop was asked for.
bool CSimulation::WaitDataReady(uint32_t nMs, const std::atomic<bool>& stop)
{
    using clock = std::chrono::steady_clock;
    // The deadline is fixed once, so wake-ups do not prolong the wait: 120 ms are waited as slices
    // of 50, 50 and 20.
    const auto deadline = clock::now() + std::chrono::milliseconds(nMs);
    std::unique_lock lock(m_syncMutex);
    // The engine's stop flag is not signalled here: look at it in short slices.
    while (!m_bSyncRequest) {
        if (stop.load())
            return false;
        const auto now = clock::now();
        if (now >= deadline)
            return false;
        m_syncCv.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    // Taken back here so that one request starts one pass.
    m_bSyncRequest = false;
    return true;
}

void CSimulation::SetPassDone()
{
    {
        // Set under the mutex for the same reason as in OnStopRequest: the worker must not miss it
        // just before it sleeps.
        std::lock_guard lock(m_syncMutex);
        m_bSyncDone = true;
    }
    m_syncCv.notify_all();
}
