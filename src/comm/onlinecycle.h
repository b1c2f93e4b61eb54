// COnlineCycle: polls one device while its window is online. A worker thread reads the
// device's values block by block into the engine's data image once per period, or first
// carries out the writes queued for it, and posts WM_CYCLE_DONE to the engine's hidden
// window; the family engine handles that message on the GUI thread. With the simulation
// interface (port 0) the values come from the device simulation instead.
//
// Threads: the GUI thread builds the read lists, starts and stops the worker and handles
// the posted messages; only the worker talks to the device. m_lock (LockData) guards the
// data image and the write queue; m_waitMutex the worker's waits, m_postMutex the queue
// of posted messages. The read lists, the clock and the borrowed pointers change only
// while the worker is stopped.
// Ownership: the project slot owns the engine and deletes it before its connection and
// simulation. m_pConnection, m_pParamSet, m_pRefParamSet and m_pSimulation borrow the
// slot's objects; a CReadItem's m_pTarget points into the engine's image,
// m_pCurrentBlock into the read lists, and the clock is borrowed (the machine's, or a
// test's). m_bRunning keeps its name but is an atomic<int32_t>.
#pragma once

#include "comm/csvlogger.h"
#include "comm/simulationlink.h"
#include "comm/ticktimer.h"
#include "comm/viewlist.h"
#include "online/trendrecorder.h"
#include "platform/messages.h"
#include "ui/cyclecontrol.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

class COnlineCycle : public platform::CMessageTarget, public ICycleControl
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

    // Start (after BuildReadLists with bRebuild) or stop the worker. A stop wakes the
    // worker from any wait and returns after it has ended.
    void Run(bool bStart, bool bRebuild);
    virtual void BuildReadLists();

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
    bool QueueWriteInt(uint32_t address, int16_t value);
    bool QueueWriteFloat(uint32_t address, float value);

    CTrendRecorder* GetTrendRecorder(int i);
    void AttachView(IRefreshWindow* pWnd) { m_viewList.Add(pWnd); }
    // Drops the window (null: only the windows that are gone).
    void DetachView(const IRefreshWindow* pWnd);
    void LockData() { m_lock.lock(); }
    void UnlockData() { m_lock.unlock(); }

    // ICycleControl
    void StopCycle() override { Run(false, false); }
    bool IsWorkerAlive() const override { return m_bAlive.load(); }

    // Stores one value into an item's target (exposed for the families and tests).
    static void StoreItem(const CReadItem& item, float value);
    // The clock of the worker and of m_tickTimer (null: the machine's); set while stopped.
    void SetTickSource(const CTickSource* pSource);

    // Whether the current interface is the built-in simulation.
    static bool IsSimulating();

    std::array<CTrendRecorder, kRecorders> m_recorders;
    int32_t m_nPeriod = 2000;
    int32_t m_nMargin = 200;
    CDeviceConnection* m_pConnection = nullptr;
    std::atomic<int32_t> m_bRunning{0};
    int32_t m_nLastError = 0;
    CParamSet* m_pParamSet = nullptr;
    CParamSet* m_pRefParamSet = nullptr;
    ISimulationLink* m_pSimulation = nullptr;
    std::array<CCsvLogger, kRecorders> m_csvLoggers;
    std::deque<std::unique_ptr<CWriteRequest>> m_writeQueue;
    CViewList m_viewList;
    std::vector<std::unique_ptr<CReadBlock>> m_highBlocks;
    std::vector<std::unique_ptr<CReadBlock>> m_rrBlocks;
    CTickTimer m_tickTimer;
    std::atomic<bool> m_bAlive{false};
    std::atomic<bool> m_bStop{false};
    CReadBlock* m_pCurrentBlock = nullptr;
    int32_t m_nChangeCount = 0;
    int32_t m_bChangeAsked = 0;
    std::recursive_mutex m_lock;

protected:
    // Handles one posted WM_CYCLE_DONE (wParam 1: the pass failed). The base sets
    // m_nLastError, refreshes the views and clears it again.
    virtual void OnCycleDone(uintptr_t wParam);
    // Other posted messages; the base ignores them.
    virtual void OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // WM_REFRESH_DATA to the attached views with the engine's state; returns how many got it.
    int RefreshViews();

    // Shows the write failures of the CSV loggers (outside the data lock).
    void ReportCsvFailures();

    void ClearReadLists();
    void FreeReadLists();

    // The data image: raw storage the family lays out, zeroed when it is made. Items
    // point into it, so it lives as long as the engine and the worker has ended before
    // it goes.
    void AllocateImage(size_t nBytes);
    template <class T> T* Image() { return reinterpret_cast<T*>(m_image.get()); }
    size_t ImageSize() const { return m_nImageSize; }

    // Worker steps (worker thread).
    int32_t ReadBlock(CReadBlock& block, bool bSimulating);
    void OnCommError(int32_t code, bool bSimulating);

    // Stops the worker; family destructors call it before anything the worker uses goes.
    void StopWorker();

private:
    void Worker();
    int32_t ReadListBlock(CReadBlock& block);
    void StoreBlock(const CReadBlock& block, const int16_t* pWords, const float* pFloats, const uint8_t* pBytes);
    int32_t WriteRequest(const CWriteRequest& request, bool bSimulating);
    // Waits up to nMs; true when a stop was requested.
    bool WaitStop(uint32_t nMs);
    std::unique_ptr<CReadBlock> MakeBlock(uint32_t address, int16_t kind, int16_t count, int16_t first) const;

    const CTickSource* m_pClock = &CTickSource::System();
    std::thread m_thread;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    bool m_bLineOpen = false;

    std::unique_ptr<std::max_align_t[]> m_image;
    size_t m_nImageSize = 0;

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
};
