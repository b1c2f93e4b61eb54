// CSimulation: one simulated device of the project. The device's firmware runs in the
// simulation server of its family; this task feeds it the operator inputs and the plant
// process values, runs one firmware cycle per task cycle, reads back the status, panel
// and channel images, relays port requests of other programs, closes each channel's
// loop through a plant model, and hands snapshots of registered memory blocks to the
// online engine.
//
// Threads: the GUI thread attaches, starts, stops and restarts the simulation and reads
// its images; the task's worker runs the cycle; the online engine's worker reads
// snapshots and does the hand-shake. m_lock (recursive) guards the images, channel
// records, plants and adapters, the snapshot, the block registry, the relay and the
// server link; the views take it through GetLock. m_syncMutex guards the hand-shake
// flags. m_bServerLost and m_bOnlineAttached are atomics.
// Ownership: the project slot owns the simulation (through its runtime handle) and
// Shutdown ends the worker before anything goes. m_pDevice borrows the slot's
// descriptor, which outlives the simulation; the worker reads it while recording. The
// simulation owns its server link, relay, plants, adapters and recorders.
#pragma once

#include "comm/simulationlink.h"
#include "comm/ticktimer.h"
#include "devmodel/serverlink.h"
#include "devmodel/simprotocol.h"
#include "online/trendrecorder.h"
#include "project/simulationcontrol.h"
#include "sim/cyclictask.h"
#include "sim/plantmodel.h"
#include "sim/plantmodeladapter.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CDeviceType;
class CVyArchive;
class CPravikRelay;

// One channel record of the server (262 bytes, packed, little-endian), read-only here.
struct SimChannelRecord
{
    static constexpr size_t kSize = simproto::kRecordSize;
    static constexpr size_t kMaxSubSamples = simproto::kMaxSubSamples;
    uint8_t m_data[kSize] = {};

    float F(size_t offset) const
    {
        float f = 0.0f;
        if (offset + 4 <= kSize)
            std::memcpy(&f, m_data + offset, 4);
        return f;
    }
    int8_t B(size_t offset) const { return offset < kSize ? static_cast<int8_t>(m_data[offset]) : 0; }
    int32_t I(size_t offset) const
    {
        int32_t v = 0;
        if (offset + 4 <= kSize)
            std::memcpy(&v, m_data + offset, 4);
        return v;
    }
    float RangeStart() const { return F(0); }
    float RangeEnd() const { return F(4); }
    float ActuatorTime() const { return F(8); }
    float HeatOutput() const { return F(12); }
    float CoolOutput() const { return F(16); }
    float StepTime() const { return F(20); }
    int8_t Direction() const { return B(145); }
    int8_t Actuator() const { return B(146); }
    // Analog block k (0..6): value, range low, range high.
    float U(int k) const { return F(40 + 15 * static_cast<size_t>(k)); }
    float L(int k) const { return F(44 + 15 * static_cast<size_t>(k)); }
    float H(int k) const { return F(48 + 15 * static_cast<size_t>(k)); }
    // Sub-samples of this cycle, at most 32 (the switch arrays hold no more).
    int SubSamples() const
    {
        const int32_t n = I(176);
        return n < 0 ? 0 : n > static_cast<int32_t>(kMaxSubSamples) ? static_cast<int>(kMaxSubSamples) : n;
    }
    int8_t HeatSwitch(int s) const { return B(180 + static_cast<size_t>(s)); }
    int8_t CoolSwitch(int s) const { return B(212 + static_cast<size_t>(s)); }
};
static_assert(sizeof(SimChannelRecord) == SimChannelRecord::kSize);

class CSimulation : public CCyclicTask, public ISimulationLink, public ISimulationControl
{
public:
    static constexpr int kMaxChannels = simproto::kChannels;
    static constexpr size_t kInputImageSize = simproto::kInputImageSize;
    static constexpr size_t kStatusImageSize = simproto::kStatusImageSize;
    static constexpr size_t kPanelImageSize = simproto::kPanelImageSize;
    static constexpr size_t kRecordsSize = simproto::kRecordsSize;
    static constexpr size_t kInputPlantOffset = simproto::kInputPlantValue;
    static constexpr int kStartTimeoutMs = 10000;
    static constexpr uint32_t kPanelIntervalMs = 500;
    static constexpr uint32_t kHandOverWaitMs = 3000;
    static constexpr int kRelayPort = 98;
    static constexpr size_t kRelayBinarySize = 256;
    static constexpr size_t kRelayTextSize = 1024;

    CSimulation();
    // A subclass whose cycle is its own calls Shutdown in its destructor, so that the
    // worker has ended before the subclass goes.
    ~CSimulation() override;

    // Binds the simulation to the device, connects its server and starts the task.
    bool Attach(const CDeviceType* pDevice);
    // Creates the relay once and adds a port; true when the relay took the port.
    bool OpenPort(int port);
    void Shutdown();
    // Status-bar text of the simulated time; false when there is nothing new. Once the
    // server is lost the text names the loss instead.
    bool GetStatusText(std::string& text);

    // The simulation server ended (killed, crashed) or stopped answering. The first one
    // to notice (the cycle, a call that failed, or this look at the server process) makes
    // the loss stick: the simulated device stops (not running, no turbo), the cycle calls
    // nothing, and no server is started behind the project's back. A server that could
    // not be started at the attach counts as lost as well. Any thread.
    bool IsServerLost() override;
    // The explicit restart of a lost server (GUI thread): a new server, cold-started with
    // the device's identity, then the simulated EEPROM the project last loaded or saved
    // and the registered snapshot blocks. The project's parameter values follow from the
    // document. False when the server cannot be started; the loss then stays.
    bool RestartServer() override;
    CTrendRecorder* GetTrendRecorder(int i) override;
    CPlantModelAdapter* GetPlantAdapter(int i);
    int GetChannelCount() const { return m_nChannels; }

    void SetDeviceIdentity(const CDeviceType& device, bool bColdStart) override;
    virtual void OnCycleDone() {}
    virtual void OnChannelsRead() {}
    bool LoadFromProject(CVyArchive& ar) override;
    bool SaveToProject(CVyArchive& ar) override;

    // The task's switches as the project document uses them. A simulation whose worker
    // does not run counts as having applied its pause: no cycle can be in progress.
    bool SetPause(int nMode) override { return CCyclicTask::SetPause(nMode); }
    bool IsPaused(bool bApplied) const override
    {
        return CCyclicTask::IsPaused(bApplied) || (bApplied && !IsRunning());
    }
    bool SetCounting(int nMode) override { return CCyclicTask::SetCounting(nMode); }
    bool IsCounting() const override { return CCyclicTask::IsCounting(); }
    bool SetTurbo(int nMode) override { return CCyclicTask::SetTurbo(nMode); }

    // Snapshot blocks and writes (the online engine and the project document).
    int ReadWords(uint32_t address, int16_t* pBuffer, int16_t count) override;
    int ReadLongs(uint32_t address, void* pBuffer, int16_t count) override;
    int ReadBytes(uint32_t address, void* pBuffer, int16_t count) override;
    int WriteWord(uint32_t address, int16_t value) override;
    int WriteFloat(uint32_t address, float value) override;
    void RegisterBlock(uint32_t address, uint16_t code, int16_t count) override;
    void ClearBlocks() override;
    bool IsTurbo() const override { return CCyclicTask::IsTurbo(); }
    void SetEngineAttached(bool bAttached) override;
    bool WaitDataReady(uint32_t nMs, const std::atomic<bool>& stop) override;
    void SetPassDone() override;
    uint32_t GetHandshakeInterval() const override { return m_nSyncInterval; }

    // One call of the simulation server under the simulation's lock (-1 without a link).
    int32_t CallServer(ECallFn function, int32_t argument) override;
    CServerLink& GetLink() override { return m_link; }
    // The lock over images, records, plants, snapshot, blocks and link.
    std::recursive_mutex& GetLock() { return m_lock; }
    int GetSnapshotSize() const { return m_nSnapshotSize; }
    // The snapshot offset of a registered block; -1 when none is registered there.
    int32_t GetBlockOffset(uint32_t address);
    bool IsOnlineAttached() const { return m_bOnlineAttached.load(); }
    const CDeviceType* GetDevice() const { return m_pDevice; }

    // The further relay port the program's command line names ("/simadr="), opened
    // beside port 98 when a simulation starts; -1 (or 98) for none.
    static void SetCommandLinePort(int port);
    static int GetCommandLinePort();
    // The window handle the relay is created on (the main window; 0 for none).
    static void SetMainWindow(intptr_t window);

    // Images and channel records, read by the views under the lock.
    std::array<CPlantModel, kMaxChannels> m_aPlant;
    uint8_t m_abyInputImage[kInputImageSize] = {};
    uint8_t m_abyStatusImage[kStatusImageSize] = {};
    uint8_t m_abyPanelImage[kPanelImageSize] = {};
    uint8_t m_abyPanelShown[kPanelImageSize] = {};
    SimChannelRecord m_aChannelRecord[kMaxChannels];

protected:
    void OnStart() override;
    void OnCycle() override;
    void OnStopRequest() override;

    // The base cycle's steps; the families run them and then their recording. False
    // when the server is lost: nothing was called and nothing is to be recorded.
    bool RunBaseCycle();
    // The simulated EEPROM as the project holds it (the image last loaded from or saved
    // into the project); callers hold m_lock.
    std::vector<uint8_t> m_vecProjectImage;
    // Recorder helpers of the families.
    void StoreFloat(size_t offset, float value);

    CServerLink m_link;
    const CDeviceType* m_pDevice = nullptr;
    std::recursive_mutex m_lock;
    // The snapshot of the registered blocks (m_nSnapshotSize bytes, under m_lock): named
    // as a pointer, held as a vector.
    std::vector<uint8_t> m_pSnapshot;
    std::unordered_map<uint32_t, int32_t> m_mapBlockOffset;
    int m_nSnapshotSize = 0;
    std::atomic<bool> m_bOnlineAttached{false};
    unsigned m_nCyclePeriod = 100;
    unsigned m_nSyncInterval = 1000;
    int m_nPort = 0;
    bool m_bTrend20 = false;
    bool m_bBinaryRequest = false;
    CTickTimer m_turboWatch;
    CTickTimer m_panelWatch;
    bool m_bPanelRead = false;
    unsigned m_nTurboBase = 0;
    // The last status text made (GUI thread): its kind, cycle count and period, so that
    // a tick with nothing new formats nothing; the text of a lost server with the count
    // of the language library it came from.
    enum : int { kStatusNone, kStatusRunning, kStatusPaused, kStatusTurboStart };
    std::string m_strStatusText;
    int m_nStatusKind = kStatusNone;
    unsigned m_nStatusCount = 0;
    unsigned m_nStatusPeriod = 0;
    std::string m_strLostText;
    uint64_t m_nLostTextGeneration = 0; // none yet (the count starts at 1)
    std::unique_ptr<CPravikRelay> m_pRelay;
    std::array<CPlantModelAdapter, kMaxChannels> m_aPlantAdapter;
    std::array<CTrendRecorder, kMaxChannels> m_aTrend;
    int m_nChannels = 1;
    int m_nPendingRequests = 0;
    unsigned m_nSyncElapsed = 0;
    // The plant option as the start step found it (the worker never reads the options).
    bool m_bBuiltInPlant = false;

    // Feeds the channel records into the plant models and their process values into
    // the input image (one plant step per sub-sample of a running channel).
    void StepPlants(bool bRunning);

private:
    void ReadChannelRecords();
    void HandOver();
    void InitPlants();
    // Makes the loss stick and stops the simulated device.
    void MarkServerLost();

    // The hand-over: data ready (set by the simulation), pass done (set by the engine).
    std::mutex m_syncMutex;
    std::condition_variable m_syncCv;
    bool m_bSyncRequest = false;
    bool m_bSyncDone = false;
    bool m_bSyncStop = false;

    std::atomic<bool> m_bServerLost{false};
    // The blocks registered on the server, in order, so that a restarted server serves
    // the same snapshot (under m_lock).
    struct SBlockRequest
    {
        uint32_t address;
        uint16_t code;
        int16_t count;
    };
    std::vector<SBlockRequest> m_vecBlockRequests;
};
