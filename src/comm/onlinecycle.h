// COnlineCycle: polls one device while its window is online. A worker thread reads the
// device's values block by block into the engine's data image once per period, or first
// carries out the writes queued for it, and posts WM_CYCLE_DONE to the engine's hidden
// window; the family engine handles that message on the GUI thread. With the simulation
// interface (port 0) the values come from the device simulation instead.
//
// Threads. The GUI thread builds the read lists, sets up, starts and stops the worker and
// handles the posted messages; only the worker (one std::thread, started by Run and joined
// by every stop) talks to the device. What the worker touches comes in three kinds:
//  - the set-up (connection, simulation, parameter sets, period and margin, clock) and the
//    read lists: the GUI thread changes them only while the worker is stopped, the worker
//    reads them without a lock;
//  - the data image and the write queue: shared, only under the data lock (LockData, a
//    guard over m_lock); m_waitMutex serves the worker's waits, m_postMutex the queue of
//    posted messages;
//  - the interface settings: Run copies them for the worker, which never reads
//    g_InterfaceSettings, so a change of the settings counts from the next start.
// Everything else (views, recorders, CSV loggers, the pass handler's state) is the GUI
// thread's alone; the pass handler fills the recorders under the data lock.
// Ownership: the project slot owns the engine and deletes it before its connection and
// simulation. The engine owns its read lists, image, recorders and loggers; the
// connection, the simulation, the parameter sets and the clock are borrowed (the clock is
// the machine's or a test's). A CReadItem's m_pTarget points into the engine's image,
// m_pCurrentBlock into the read lists. m_bRunning keeps its name but is an
// atomic<int32_t>.
#pragma once

#include "comm/csvlogger.h"
#include "comm/interfacesettings.h"
#include "comm/simulationlink.h"
#include "comm/ticktimer.h"
#include "comm/viewlist.h"
#include "online/trendrecorder.h"
#include "platform/messages.h"
#include "project/onlineengine.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CDeviceConnection;
class CParamSet;

// One value taken from a block into the data image.
struct CReadItem
{
    int16_t m_nOffset = 0; // in values of the block's kind (bytes for byte blocks)
    uint16_t m_wMask = 0;  // 0: the whole value
    int16_t m_nShift = 0;  // zero bits below the mask's lowest set bit
    int16_t m_nWidth = 0;  // 1 byte, 2 word, 4 float; bytes copied for byte blocks
    void* m_pTarget = nullptr;
};

// One read transfer.
struct CReadBlock
{
    enum : int16_t { KIND_WORDS = 1, KIND_FLOATS = 2, KIND_BYTES = 3, KIND_VALUE_LIST = 104 };
    int16_t m_nKind = 0;
    int16_t m_nListIndex = 0;
    uint32_t m_dwAddress = 0;
    int16_t m_nCount = 0; // value lists: floats + words
    int16_t m_nFirst = 0; // value lists: the index of the list's first word
    // Value lists: the floats and the words the list reads, apart (a list may hold 100
    // words or more, which one number of floats * 100 + words could not tell).
    int16_t m_nFloats = 0;
    int16_t m_nWords = 0;
    std::vector<CReadItem> m_items;
};

// One queued write.
struct CWriteRequest
{
    enum : int32_t { KIND_WORD = 0, KIND_FLOAT = 1 };
    int32_t m_nKind = KIND_WORD;
    uint32_t m_dwAddress = 0;
    float m_fValue = 0;
    int16_t m_nValue = 0;
};

struct CChannelHead;
struct CControllerValues;

class COnlineCycle : public platform::CMessageTarget, public IOnlineEngine
{
public:
    // Capacity of the worker's block buffers and of a function-block value list.
    static constexpr int kMaxBlockValues = 64;
    static constexpr int kMaxBlockBytes = 512;
    static constexpr int kMaxListFloats = 57;
    static constexpr int kMaxListWords = 128;
    static constexpr int kRecorders = 30;
    // Start pause of the worker and the longest wait for the simulation's data.
    static constexpr uint32_t kStartPauseMs = 500;
    static constexpr uint32_t kSimulationWaitMs = 3000;
    // Error code of a transfer the device did not answer (the line stays open).
    static constexpr int32_t kNoAnswer = -7;
    // Read code of a block whose source is missing (simulating without a simulation).
    static constexpr int32_t kNoSource = -1;

    // The held data lock; it is released when the guard goes.
    using CDataLock = std::unique_lock<std::recursive_mutex>;
    using CBlockList = std::vector<std::unique_ptr<CReadBlock>>;

    COnlineCycle();
    ~COnlineCycle() override;

    // The hidden window. Posted messages wait in the engine's queue; `wake` (given by
    // the GUI) is called from the posting thread and makes the GUI thread call
    // DispatchMessages. Tests call DispatchMessages themselves.
    void CreateWnd(std::function<void()> wake);
    // Window destruction: stops the worker, frees the read lists, takes no more posts.
    void DestroyWnd();
    bool IsWindowAlive() const { return m_bWindow; }
    // Handles the queued messages on the calling (GUI) thread; returns how many.
    size_t DispatchMessages();
    void OnPosted(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

    // Start (after BuildReadLists with bRebuild) or stop the worker. A start takes a copy
    // of g_InterfaceSettings for the worker. A stop wakes the worker from any wait and
    // returns after it has ended.
    void Run(bool bStart, bool bRebuild) override;
    // Builds the read lists; only while the worker is stopped.
    void BuildReadLists() override;

    // A value list's count is given as floats * 100 + words (fewer than 100 words).
    bool AddBlock(bool bHighPriority, uint32_t address, int16_t kind, int16_t count, int16_t first);
    // Appends a high-priority value list of a function block (base, first index, floats
    // and words, and the index of the list's first word) without registering it with the
    // simulation; false when it does not fit the list buffers. Its items follow with
    // AddItem: the floats, then the words.
    bool AddValueList(uint32_t base, int16_t first, int16_t floats, int16_t words, int16_t firstWord);
    // The most words one list request names: its count is floats * 100 + words.
    static constexpr int kWordsPerRequest = 99;
    bool AddItem(int16_t offset, uint16_t mask, int16_t width, void* pTarget);
    // Queue a write for the worker's next pass (any time; under the data lock).
    bool QueueWriteInt(uint32_t address, int16_t value) override;
    bool QueueWriteFloat(uint32_t address, float value) override;
    bool IsWriteQueueEmpty();

    // Recorder and CSV logger i (null outside 0 ... kRecorders - 1); GUI thread.
    CTrendRecorder* GetTrendRecorder(int i) override;
    CCsvLogger* GetCsvLogger(int i);
    // Stops the CSV loggers of channels 0 .. nChannels - 1 (GUI thread).
    void StopLoggers(int nChannels) override;
    void ToggleCsvLogger(int i, const char* header, int nAnalog, int nDigital) override;
    bool IsCsvLoggerActive(int i) const override;
    void AttachView(IRefreshWindow* pWnd) override { m_viewList.Add(pWnd); }
    // Drops the window (null: only the windows that are gone).
    void DetachView(const IRefreshWindow* pWnd) override;
    // Takes the data lock (recursive) over the data image, the write queue and the
    // recorders; the views read the image under it.
    [[nodiscard]] CDataLock LockData() override { return CDataLock(m_lock); }

    // ICycleControl
    void StopCycle() override { Run(false, false); }
    bool IsWorkerAlive() const override { return m_bAlive.load(); }
    // Between a start and a stop (the worker may have ended on its own meanwhile).
    bool IsRunning() const { return m_bRunning.load() != 0; }
    bool IsPolling() const override { return IsRunning(); }

    // Stores one value into an item's target (exposed for the families and tests).
    static void StoreItem(const CReadItem& item, float value);

    // Whether the current interface is the built-in simulation (g_InterfaceSettings; GUI
    // thread: the worker asks its own copy).
    static bool IsSimulating();

    // ---- Set up only while the worker is stopped -------------------------------------
    // The worker reads these and the read lists without a lock: the setters are called
    // only while IsWorkerAlive() is false (checked in debug builds); the getters any time
    // on the GUI thread.
    void SetConnection(CDeviceConnection* pConnection);
    CDeviceConnection* GetConnection() const { return m_pConnection; }
    IDeviceLink* GetDeviceLink() override;
    void SetSimulation(ISimulationLink* pSimulation);
    ISimulationLink* GetSimulation() const { return m_pSimulation; }
    // The set the engine reads for and the reference set (the device image).
    void SetParamSet(CParamSet* pSet);
    CParamSet* GetParamSet() const { return m_pParamSet; }
    void SetRefParamSet(CParamSet* pRefSet);
    CParamSet* GetRefParamSet() const { return m_pRefParamSet; }
    // The pass period and the time a pass leaves free of round-robin reads (ms).
    void SetPeriod(int32_t nMs);
    int32_t GetPeriod() const { return m_nPeriod; }
    void SetMargin(int32_t nMs);
    int32_t GetMargin() const { return m_nMargin; }
    // The clock of the worker and of m_tickTimer (null: the machine's).
    void SetTickSource(const CTickSource* pSource);
    // The read lists as built.
    const CBlockList& GetHighBlocks() const { return m_highBlocks; }
    const CBlockList& GetRoundRobinBlocks() const { return m_rrBlocks; }

    // The pass handler's count of passes with the device's change flag, and whether the
    // question was asked (GUI thread).
    int32_t GetChangeCount() const { return m_nChangeCount; }
    bool IsChangeAsked() const { return m_bChangeAsked != 0; }

    // The keys the engine asked `Ref` for that neither set has (they read as 0), in order
    // of their names; any thread.
    std::vector<std::string> GetMissingKeys() const;

protected:
    // The address of the set's entry with the key (0 without a set or such an entry), and
    // whether the set has it.
    uint32_t Addr(const char* key) const;
    bool Has(const char* key) const;
    // A setting from the device image (the reference set), else from the parameter set.
    double Ref(const char* key) const;
    // A block of count words or floats at the address (or the key's), value i into targets[i].
    void AddWords(bool high, uint32_t address, int count, int16_t* targets);
    void AddFloats(bool high, uint32_t address, int count, float* targets);
    void AddWords(bool high, const char* key, int count, int16_t* targets)
    {
        AddWords(high, Addr(key), count, targets);
    }
    void AddFloats(bool high, const char* key, int count, float* targets)
    {
        AddFloats(high, Addr(key), count, targets);
    }
    // A controller's status block of count floats (up to seven) at "Signal_Cntr_CntrStatus":
    // value 0 as the head's status bits, values 1 to 4 the effective setpoint, process value,
    // output and deviation, and every value into the controller values. False when the
    // block is not polled.
    bool AddControllerStatus(CChannelHead& h, CControllerValues& v, int count);

    // Handles one posted WM_CYCLE_DONE (wParam 1: the pass failed). The base sets
    // m_nLastError, refreshes the views and clears it again.
    virtual void OnCycleDone(uintptr_t wParam);
    // Other posted messages; the base ignores them.
    virtual void OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // WM_REFRESH_DATA to the attached views with the engine's state; returns how many got it.
    int RefreshViews();

    // Recorder and logger i of the family's channels (0 ... kRecorders - 1); GUI thread,
    // filled by the pass handler under the data lock.
    CTrendRecorder& Recorder(int i);
    CCsvLogger& CsvLogger(int i);
    // Shows the write failures of the CSV loggers (outside the data lock).
    void ReportCsvFailures();

    void ClearReadLists();
    void FreeReadLists();

    // The data image: raw storage the family lays out, zeroed when it is made. Items
    // point into it, so it lives as long as the engine and the worker has ended before
    // it goes. The worker writes it under the data lock.
    void AllocateImage(size_t nBytes);
    template <class T> T* Image() { return reinterpret_cast<T*>(m_image.get()); }
    size_t ImageSize() const { return m_nImageSize; }

    // Worker steps (worker thread).
    int32_t ReadBlock(CReadBlock& block, bool bSimulating);
    void OnCommError(int32_t code, bool bSimulating);

    // Stops the worker; family destructors call it before anything the worker uses goes.
    void StopWorker();

    // ---- The pass handler's state (GUI thread only) ----------------------------------
    int32_t m_nLastError = 0;   // the pass being handled failed (1) while the views refresh
    int32_t m_nChangeCount = 0; // passes with the change flag set (reset by each start)
    int32_t m_bChangeAsked = 0;

private:
    void Worker();
    int32_t ReadListBlock(CReadBlock& block, bool bSimulating);
    void StoreBlock(const CReadBlock& block, const int16_t* pWords, const float* pFloats, const uint8_t* pBytes);
    int32_t WriteRequest(const CWriteRequest& request, bool bSimulating);
    // Waits up to nMs; true when a stop was requested.
    bool WaitStop(uint32_t nMs);
    std::unique_ptr<CReadBlock> MakeBlock(uint32_t address, int16_t kind, int16_t count, int16_t first) const;
    // No worker is running: what the setters of the set-up assert.
    bool IsStopped() const { return !m_bAlive.load(); }

    // ---- Set up while stopped; the worker reads it without a lock ----------------------
    int32_t m_nPeriod = 2000;
    int32_t m_nMargin = 200;
    CDeviceConnection* m_pConnection = nullptr; // lent
    ISimulationLink* m_pSimulation = nullptr;   // lent
    CParamSet* m_pParamSet = nullptr;           // lent
    CParamSet* m_pRefParamSet = nullptr;        // lent
    const CTickSource* m_pClock = &CTickSource::System();
    CBlockList m_highBlocks;               // read every pass
    CBlockList m_rrBlocks;                 // read round-robin within the pass's budget
    CReadBlock* m_pCurrentBlock = nullptr; // the block AddItem appends to (list building)
    // The worker's copy of g_InterfaceSettings, taken by Run before the worker starts.
    CInterfaceSettings m_runSettings;

    // ---- Shared under the data lock ----------------------------------------------------
    std::recursive_mutex m_lock;
    std::deque<std::unique_ptr<CWriteRequest>> m_writeQueue;
    // The data image; its storage is made while stopped (AllocateImage), its values change
    // under the lock.
    std::unique_ptr<std::max_align_t[]> m_image;
    size_t m_nImageSize = 0;

    // ---- The worker's life ---------------------------------------------------------------
    std::thread m_thread;
    // Named as a flag, held as an atomic<int32_t>: 1 from a start to the next stop.
    std::atomic<int32_t> m_bRunning{0};
    std::atomic<bool> m_bAlive{false}; // the worker has not ended yet (set by Run)
    std::atomic<bool> m_bStop{false};
    std::mutex m_waitMutex; // the worker's waits; a stop notifies m_wake under it
    std::condition_variable m_wake;

    // ---- Worker thread only ---------------------------------------------------------------
    bool m_bLineOpen = false;
    CTickTimer m_tickTimer; // posts of the simulated passes (its clock is set while stopped)

    // ---- GUI thread only -------------------------------------------------------------------
    std::array<CTrendRecorder, kRecorders> m_recorders;
    std::array<CCsvLogger, kRecorders> m_csvLoggers;
    CViewList m_viewList;

    // ---- The hidden window's queue (any thread posts, the GUI thread dispatches) -------------
    std::mutex m_postMutex;
    struct CPosted
    {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::deque<CPosted> m_posted;
    std::function<void()> m_wakeGui;
    bool m_bWindow = false;

    // ---- Keys `Ref` did not find (any thread) -------------------------------------------------
    mutable std::mutex m_missingMutex;
    mutable std::set<std::string> m_missingKeys;
};
