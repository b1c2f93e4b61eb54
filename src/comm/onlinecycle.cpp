// The online cycle engine: read lists, write queue, the worker's pass and the hidden
// window's message queue.
#include "comm/onlinecycle.h"

#include "comm/deviceconnection.h"
#include "comm/interfacesettings.h"
#include "devmodel/paramset.h"
#include "online/onlineimage.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// A float truncated towards zero into an int, saturating (NaN gives 0).
int TruncToInt(float value)
{
    // Converting NaN or an out-of-range float to int is undefined behaviour in C++, so these cases
    // are handled before the cast.
    if (std::isnan(value))
        return 0;
    // The literal 2147483647.0f is rounded to 2147483648.0f, the nearest float, so the test
    // catches exactly the values that no longer fit an int.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// Number of entries in the worker's buffer for a plain block kind. 0 stands for a kind without
// such a buffer, and MakeBlock then skips its range check, while ReadBlock transfers nothing for
// it.
int CapacityOf(int16_t kind)
{
    switch (kind) {
    case CReadBlock::KIND_WORDS:
    case CReadBlock::KIND_FLOATS:
        return COnlineCycle::kMaxBlockValues;
    case CReadBlock::KIND_BYTES:
        return COnlineCycle::kMaxBlockBytes;
    default:
        return 0;
    }
}

} // namespace

COnlineCycle::COnlineCycle() = default;

COnlineCycle::~COnlineCycle()
{
    // The order matters: the worker has to be joined before the lists go, because it walks them
    // without a lock and ClearReadLists asserts that the engine is stopped.
    Unregister();
    StopWorker();
    ClearReadLists();
}

// ---- window ----------------------------------------------------------------------------

void COnlineCycle::CreateWnd(std::function<void()> wake)
{
    std::lock_guard lock(m_postMutex);
    m_wakeGui = std::move(wake);
    m_bWindow = true;
}

// Does nothing without a window, so a second call is harmless. The worker is stopped before
// m_postMutex is taken, since OnPosted needs the same mutex. Messages still queued are dropped
// undelivered.
void COnlineCycle::DestroyWnd()
{
    if (!m_bWindow)
        return;
    Run(false, false);
    FreeReadLists();
    Unregister();
    std::lock_guard lock(m_postMutex);
    m_bWindow = false;
    m_wakeGui = nullptr;
    m_posted.clear();
}

// Queues a message and wakes the GUI. The callback is copied under the lock but called after its
// release, so it may itself post or dispatch without a deadlock, and DestroyWnd may clear the
// member meanwhile.
void COnlineCycle::OnPosted(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back({msg, wParam, lParam});
        wake = m_wakeGui;
    }
    if (wake)
        wake();
}

// Handles queued messages in order of arrival until the queue is empty and returns how many there
// were. The lock is held only while one message is taken out, so a handler can post again, and
// that message is handled in the same call.
size_t COnlineCycle::DispatchMessages()
{
    size_t n = 0;
    for (;;) {
        CPosted m{};
        {
            std::lock_guard lock(m_postMutex);
            if (m_posted.empty())
                break;
            m = m_posted.front();
            m_posted.pop_front();
        }
        ++n;
        if (m.msg == platform::WM_CYCLE_DONE)
            OnCycleDone(m.wParam);
        else
            OnMessage(m.msg, m.wParam, m.lParam);
    }
    return n;
}

// The error of the pass counts only while the views are being refreshed. It is cleared afterwards,
// so a RefreshViews call from elsewhere does not report an old failure.
void COnlineCycle::OnCycleDone(uintptr_t wParam)
{
    m_nLastError = static_cast<int32_t>(wParam);
    RefreshViews();
    m_nLastError = 0;
}

void COnlineCycle::OnMessage(uint32_t, uintptr_t, intptr_t) {}

void COnlineCycle::ReportCsvFailures()
{
    for (CCsvLogger& logger : m_csvLoggers)
        logger.ReportFailure();
}

int COnlineCycle::RefreshViews()
{
    // State sent to the views: 0 when not running, 1 when the pass being reported failed, 2 when
    // running without an error.
    const uintptr_t state = !m_bRunning.load() ? 0 : (m_nLastError ? 1 : 2);
    return m_viewList.Broadcast(platform::WM_REFRESH_DATA, state, IsSimulating() ? 1 : 0);
}

void COnlineCycle::DetachView(const IRefreshWindow* pWnd)
{
    if (m_bWindow)
        m_viewList.Remove(pWnd);
}

// Returns null for an index out of range, whereas Recorder treats such an index as a programming
// error and asserts. GetCsvLogger and CsvLogger differ in the same way.
CTrendRecorder* COnlineCycle::GetTrendRecorder(int i)
{
    if (i < 0 || i >= kRecorders)
        return nullptr;
    return &m_recorders[static_cast<size_t>(i)];
}

void COnlineCycle::StopLoggers(int nChannels)
{
    for (int i = 0; i < nChannels && i < kRecorders; ++i)
        m_csvLoggers[static_cast<size_t>(i)].Toggle(nullptr, 0, 0);
}

void COnlineCycle::ToggleCsvLogger(int i, const char* header, int nAnalog, int nDigital)
{
    if (CCsvLogger* pLogger = GetCsvLogger(i))
        pLogger->Toggle(header, nAnalog, nDigital);
}

bool COnlineCycle::IsCsvLoggerActive(int i) const
{
    return i >= 0 && i < kRecorders && m_csvLoggers[static_cast<size_t>(i)].IsActive();
}

CCsvLogger* COnlineCycle::GetCsvLogger(int i)
{
    if (i < 0 || i >= kRecorders)
        return nullptr;
    return &m_csvLoggers[static_cast<size_t>(i)];
}

CTrendRecorder& COnlineCycle::Recorder(int i)
{
    assert(i >= 0 && i < kRecorders);
    return m_recorders[static_cast<size_t>(i)];
}

CCsvLogger& COnlineCycle::CsvLogger(int i)
{
    assert(i >= 0 && i < kRecorders);
    return m_csvLoggers[static_cast<size_t>(i)];
}

// Looks at the live settings, not at the copy the worker took at its start. After a change of port
// during a run the two can differ until the next start.
bool COnlineCycle::IsSimulating()
{
    return g_InterfaceSettings.m_nPort == PORT_SIMULATION;
}

// ---- set-up (while stopped) -------------------------------------------------------------

void COnlineCycle::SetConnection(CDeviceConnection* pConnection)
{
    // The worker reads the members set in this section without a lock, so they may change only
    // while it is stopped. The assertion is gone in builds with NDEBUG, so callers have to keep to
    // this themselves.
    assert(IsStopped());
    m_pConnection = pConnection;
}

void COnlineCycle::SetSimulation(ISimulationLink* pSimulation)
{
    assert(IsStopped());
    m_pSimulation = pSimulation;
}

void COnlineCycle::SetParamSet(CParamSet* pSet)
{
    assert(IsStopped());
    m_pParamSet = pSet;
}

void COnlineCycle::SetRefParamSet(CParamSet* pRefSet)
{
    assert(IsStopped());
    m_pRefParamSet = pRefSet;
}

// Length of a pass in milliseconds. The worker adds it to its deadline at each pass when working
// with a real device.
void COnlineCycle::SetPeriod(int32_t nMs)
{
    assert(IsStopped());
    m_nPeriod = nMs;
}

// Time to keep free at the end of a pass. With a period of 1000 and a margin of 200, no further
// round-robin block is begun once 200 ms or less are left.
void COnlineCycle::SetMargin(int32_t nMs)
{
    assert(IsStopped());
    m_nMargin = nMs;
}

void COnlineCycle::SetTickSource(const CTickSource* pSource)
{
    assert(IsStopped());
    // Null selects the system clock, so m_pClock can be used without a check. The timer gets the
    // same source, which keeps both on one time base.
    m_pClock = pSource ? pSource : &CTickSource::System();
    m_tickTimer.SetSource(m_pClock);
}

// Replaces the image by a zeroed one, and pointers into the former image become invalid.
// Allocating in units of max_align_t gives an alignment fit for any scalar type. With a unit of 16
// bytes, a request for 20 takes 2 units, or 32 bytes, while m_nImageSize stays 20.
void COnlineCycle::AllocateImage(size_t nBytes)
{
    const size_t n = (nBytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    m_image = std::make_unique<std::max_align_t[]>(n);
    std::memset(static_cast<void*>(m_image.get()), 0, n * sizeof(std::max_align_t));
    m_nImageSize = nBytes;
}

// ---- read lists and queue ----------------------------------------------------------------

void COnlineCycle::BuildReadLists()
{
    // This implementation adds no blocks: it only leaves empty lists and destroyed recorders.
    ClearReadLists();
}

void COnlineCycle::ClearReadLists()
{
    // Every list build starts here; the worker walks the lists without a lock.
    assert(IsStopped());
    FreeReadLists();
    for (CTrendRecorder& r : m_recorders)
        r.Destroy();
}

// Unlike ClearReadLists, this leaves the trend recorders alone. m_pCurrentBlock points into one of
// the lists without owning the block, so it has to be reset with them.
void COnlineCycle::FreeReadLists()
{
    m_highBlocks.clear();
    m_rrBlocks.clear();
    m_pCurrentBlock = nullptr;
}

std::unique_ptr<CReadBlock> COnlineCycle::MakeBlock(uint32_t address, int16_t kind, int16_t count, int16_t first) const
{
    // Counts and positions come from the device-library server: a block that would not fit
    // the worker's buffers is refused rather than read past them.
    if (kind == CReadBlock::KIND_VALUE_LIST) {
        // For a value list, count packs two numbers as floats * 100 + words. For example, 305
        // means 3 floats and 5 words.
        if (count < 0 || count / 100 > kMaxListFloats || count % 100 > kMaxListWords || first < 0)
            return nullptr;
    } else {
        const int capacity = CapacityOf(kind);
        // A count of zero or less passes this check. ReadBlock then makes no transfer, and the
        // items of the block receive zeros from the cleared buffers.
        if (capacity > 0 && (first < 0 || first > capacity || (count > 0 && first + count > capacity)))
            return nullptr;
    }
    auto block = std::make_unique<CReadBlock>();
    block->m_nKind = kind;
    block->m_dwAddress = address;
    block->m_nCount = count;
    if (kind == CReadBlock::KIND_VALUE_LIST) {
        block->m_nListIndex = first;
        block->m_nFloats = static_cast<int16_t>(count / 100);
        block->m_nWords = static_cast<int16_t>(count % 100);
        // From here on the count is the plain sum, so a packed 305 becomes 8.
        block->m_nCount = static_cast<int16_t>(block->m_nFloats + block->m_nWords);
        block->m_nFirst = first; // the words follow the floats
    } else {
        block->m_nFirst = first;
    }
    return block;
}

// Takes floats and words as separate numbers, so that it is not bound to the 99 words the packed
// count of MakeBlock can express, and lets the words start at an index of their own. The block
// joins the high-priority list and becomes the target of the following AddItem calls.
bool COnlineCycle::AddValueList(uint32_t base, int16_t first, int16_t floats, int16_t words, int16_t firstWord)
{
    m_pCurrentBlock = nullptr;
    if (first < 0 || floats < 0 || words < 0 || floats > kMaxListFloats || words > kMaxListWords)
        return false;
    auto block = std::make_unique<CReadBlock>();
    block->m_nKind = CReadBlock::KIND_VALUE_LIST;
    block->m_dwAddress = base;
    block->m_nListIndex = first;
    block->m_nFloats = floats;
    block->m_nWords = words;
    block->m_nFirst = firstWord;
    block->m_nCount = static_cast<int16_t>(floats + words);
    m_pCurrentBlock = block.get();
    m_highBlocks.push_back(std::move(block));
    return true;
}

// Adds a block that is read in every reading pass (high priority) or in turn (round robin).
// AddItem calls that follow belong to it until the next block is added, so a block and its items
// have to be added together.
bool COnlineCycle::AddBlock(bool bHighPriority, uint32_t address, int16_t kind, int16_t count, int16_t first)
{
    std::unique_ptr<CReadBlock> block = MakeBlock(address, kind, count, first);
    if (!block) {
        m_pCurrentBlock = nullptr; // items meant for the refused block go nowhere
        return false;
    }
    // The raw pointer stays valid after the move below and when the vector grows, because only the
    // owning pointer moves and not the block.
    m_pCurrentBlock = block.get();
    (bHighPriority ? m_highBlocks : m_rrBlocks).push_back(std::move(block));
    if (m_pSimulation && kind != CReadBlock::KIND_VALUE_LIST) {
        const uint16_t code = kind == CReadBlock::KIND_WORDS    ? ISimulationLink::kBlockWords
                              : kind == CReadBlock::KIND_FLOATS ? ISimulationLink::kBlockFloats
                                                                : ISimulationLink::kBlockBytes;
        // The simulation is told the same start address that ReadBlock asks for later, the block
        // address plus first.
        m_pSimulation->RegisterBlock(address + static_cast<uint32_t>(first), code, count);
    }
    return true;
}

// Ties a target to a value of the current block. The worker writes through pTarget after each
// successful read, so the target has to live as long as the lists. For words and floats, offset is
// the index in the worker's buffer and not relative to first: with first 10 and count 5 the values
// lie at 10 to 14.
bool COnlineCycle::AddItem(int16_t offset, uint16_t mask, int16_t width, void* pTarget)
{
    CReadBlock* b = m_pCurrentBlock;
    if (!b || !pTarget)
        return false;
    // Items of a value list are matched by the order in which they were added, floats before
    // words. Their offset is therefore not checked, and only their number is limited.
    if (b->m_nKind == CReadBlock::KIND_VALUE_LIST) {
        if (b->m_items.size() >= static_cast<size_t>(kMaxListFloats + kMaxListWords))
            return false;
    } else if (b->m_nKind == CReadBlock::KIND_BYTES) {
        // Byte items are copied as raw memory of this width, so the whole span has to lie inside
        // the buffer.
        if (offset < 0 || width < 0 || offset + width > kMaxBlockBytes)
            return false;
    } else if (offset < 0 || offset >= kMaxBlockValues) {
        return false;
    }
    CReadItem item;
    item.m_nOffset = offset;
    item.m_wMask = mask;
    // The shift moves the lowest bit of the mask to bit 0: 0x00F0 gives 4. A zero mask is treated
    // apart, as countr_zero would return 16 for it.
    item.m_nShift = mask ? static_cast<int16_t>(std::countr_zero(mask)) : 0;
    item.m_nWidth = width;
    item.m_pTarget = pTarget;
    b->m_items.push_back(item);
    return true;
}

bool COnlineCycle::QueueWriteInt(uint32_t address, int16_t value)
{
    // Address 0 means that there is none, which is also what Addr returns without a parameter set.
    if (address == 0)
        return false;
    auto r = std::make_unique<CWriteRequest>();
    r->m_nKind = CWriteRequest::KIND_WORD;
    r->m_dwAddress = address;
    r->m_nValue = value;
    // The request is built before the lock is taken, so the worker and the GUI hold each other up
    // only for the insertion.
    const CDataLock lock = LockData();
    m_writeQueue.push_back(std::move(r));
    return true;
}

bool COnlineCycle::QueueWriteFloat(uint32_t address, float value)
{
    if (address == 0)
        return false;
    auto r = std::make_unique<CWriteRequest>();
    r->m_nKind = CWriteRequest::KIND_FLOAT;
    r->m_dwAddress = address;
    r->m_fValue = value;
    const CDataLock lock = LockData();
    m_writeQueue.push_back(std::move(r));
    return true;
}

// Empty means that the worker has taken all requests. The last one may still be on its way to the
// device, since the worker removes a request before it sends it.
bool COnlineCycle::IsWriteQueueEmpty()
{
    const CDataLock lock = LockData();
    return m_writeQueue.empty();
}

void COnlineCycle::StoreItem(const CReadItem& item, float value)
{
    if (item.m_wMask) {
        // Masked fields go through an integer: value 0x0123 with mask 0x00F0 leaves 0x0020, and
        // the shift by 4 gives 2. The cast to int16_t makes a field that includes bit 15 signed.
        const int bits = TruncToInt(value) & item.m_wMask;
        value = static_cast<float>(static_cast<int16_t>(bits) >> item.m_nShift);
    }
    switch (item.m_nWidth) {
    case 1:
        *static_cast<uint8_t*>(item.m_pTarget) = static_cast<uint8_t>(TruncToInt(value));
        break;
    case 2:
        *static_cast<int16_t*>(item.m_pTarget) = static_cast<int16_t>(TruncToInt(value));
        break;
    case 4: {
        // Such a value shows as a tiny non-zero float whose upper 16 bits are zero: raw 0x0005
        // becomes 5.0 and raw 0xFFFF becomes -1.0. Ordinary floats of that size are denormal
        // numbers near zero.
        const uint32_t raw = std::bit_cast<uint32_t>(value);
        // A 16-bit integer delivered raw in the low half of a float.
        if (value != 0.0f && raw < 0x10000u)
            value = static_cast<float>(static_cast<int16_t>(raw));
        std::memcpy(item.m_pTarget, &value, sizeof value);
        break;
    }
    default:
        break;
    }
}

// ---- start and stop --------------------------------------------------------------------------

void COnlineCycle::Run(bool bStart, bool bRebuild)
{
    // Stopping waits until the worker has ended, so afterwards the caller may change the set-up
    // and the lists. Starting while a worker is alive changes nothing.
    if (!bStart) {
        if (!m_bAlive.load()) {
            if (m_thread.joinable())
                m_thread.join();
            return;
        }
        StopWorker();
        m_bRunning = 0;
        return;
    }
    if (m_bAlive.load())
        return;
    // A worker that has ended by itself still leaves a joinable thread object, and assigning a new
    // thread to that would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    if (bRebuild) {
        BuildReadLists();
        // Recorders are reset after the build because ClearReadLists destroyed them: one for each
        // channel up to kRecorders, or just one without a parameter set. Devices flagged as Sinta
        // modules are left out.
        if (!m_pParamSet || !m_pParamSet->m_Device.m_bIsSintaModule) {
            const int channels = m_pParamSet ? m_pParamSet->m_iChannel : 1;
            for (int i = 0; i < channels && i < kRecorders; ++i)
                m_recorders[static_cast<size_t>(i)].Reset();
        }
    }
    if (m_pConnection)
        m_pConnection->SetParamSet(m_pParamSet);
    // The worker goes by this copy: a change of the settings while it runs counts from
    // the next start.
    m_runSettings = g_InterfaceSettings;
    // The GUI side owns the worker's life: stop cleared and alive set before it starts,
    // so a second Run sees it at once.
    m_bStop = false;
    m_bAlive = true;
    m_bRunning = 1;
    m_nChangeCount = 0;
    m_thread = std::thread([this] { Worker(); });
}

void COnlineCycle::StopWorker()
{
    {
        // The flag is set under the mutex of WaitStop. Otherwise the worker could check it, miss
        // the notification and sleep for its full time.
        std::lock_guard lock(m_waitMutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_bAlive = false;
}

// Sleeps up to nMs but wakes early on a stop, and returns whether a stop was asked for. With 0 it
// only reports the flag.
bool COnlineCycle::WaitStop(uint32_t nMs)
{
    std::unique_lock lock(m_waitMutex);
    if (nMs > 0 && !m_bStop.load())
        m_pClock->WaitFor(lock, m_wake, nMs, [this] { return m_bStop.load(); });
    return m_bStop.load();
}

// ---- the worker ----------------------------------------------------------------------------

void COnlineCycle::Worker()
{
    const bool simulating = m_runSettings.m_nPort == PORT_SIMULATION;
    ISimulationLink* sim = m_pSimulation;
    // A failure to open the line is kept for the whole run: each pass then skips the write queue
    // and the reads and reports error 1.
    int32_t startError = 0;
    m_bLineOpen = false;
    if (!simulating) {
        if (m_pConnection && m_pConnection->Open() == 0)
            m_bLineOpen = true;
        else
            startError = 1;
    }
    bool stop = WaitStop(kStartPauseMs);
    uint32_t deadline = m_pClock->Now();
    size_t rrIndex = 0;
    if (simulating && sim)
        sim->SetEngineAttached(true);

    // One pass: send the queued writes or, if there were none, read the blocks, then wait for the
    // deadline and report to the GUI. The stop flag is checked between these steps so that
    // Run(false) does not wait for a full period.
    while (!stop) {
        int32_t error = startError;
        if (simulating && sim && !sim->WaitDataReady(kSimulationWaitMs, m_bStop))
            error = 1;
        if (m_bStop.load())
            break;
        // The deadline advances from the previous deadline and not from the current time, so the
        // length of a pass does not add up to a drift. After a pass that ran too long the next one
        // starts without a pause.
        deadline += static_cast<uint32_t>(m_nPeriod);

        if (!error) {
            bool wrote = false;
            // Takes one request at a time and sends it without the lock, so the GUI can queue more
            // during a transfer. Requests that arrive meanwhile are sent in the same pass.
            for (;;) {
                std::unique_ptr<CWriteRequest> request;
                {
                    const CDataLock lock = LockData();
                    if (m_writeQueue.empty())
                        break;
                    request = std::move(m_writeQueue.front());
                    m_writeQueue.pop_front();
                }
                wrote = true;
                WriteRequest(*request, simulating);
            }
            // A pass that has written does not read, so the values come back with the next pass
            // that finds the queue empty.
            if (!wrote) {
                for (auto& block : m_highBlocks)
                    if (ReadBlock(*block, simulating) != 0) {
                        error = 1;
                        break;
                    }
                const size_t n = m_rrBlocks.size();
                if (!error && n > 0) {
                    rrIndex %= n;
                    // Goes round the list at most once per pass. rrIndex outlives the pass: if
                    // time runs out after blocks 0 and 1 of 5, the next pass begins with block 2.
                    for (size_t done = 0; done < n; ++done) {
                        CReadBlock& block = *m_rrBlocks[rrIndex];
                        if (ReadBlock(block, simulating) != 0) {
                            // Read once more at once (the recovery ran); the pass fails
                            // either way and the next one starts with this block.
                            ReadBlock(block, simulating);
                            error = 1;
                            break;
                        }
                        rrIndex = (rrIndex + 1) % n;
                        // Checked after a read, so at least one block gets its turn however late
                        // the pass is. The signed difference stays right when the tick counter
                        // wraps: deadline 5 and time 0xFFFFFFFB give 10. In simulation all blocks
                        // are read, as the link sets the pace.
                        if (!simulating && static_cast<int32_t>(deadline - m_pClock->Now()) <= m_nMargin)
                            break;
                    }
                }
            }
        }

        if (simulating) {
            if (sim)
                sim->SetPassDone();
        } else {
            const int32_t left = static_cast<int32_t>(deadline - m_pClock->Now());
            // A stop during this wait leaves the loop without a report for the pass.
            if (left > 0 && WaitStop(static_cast<uint32_t>(left)))
                break;
        }
        if (m_bStop.load())
            break;

        bool post = true;
        // A simulation in turbo mode or with a handshake interval below 500 can finish passes
        // quickly, so its reports go through the tick timer instead of being posted at each pass.
        if (simulating && !(sim && sim->GetHandshakeInterval() >= 500 && !sim->IsTurbo()))
            post = m_tickTimer.Elapsed(1000, true);
        if (post)
            platform::Post(GetTargetId(), platform::WM_CYCLE_DONE, static_cast<uintptr_t>(error), 0);
        stop = m_bStop.load();
    }

    if (simulating && sim)
        sim->SetEngineAttached(false);
    if (!simulating && m_bLineOpen && m_pConnection) {
        m_pConnection->Close();
        m_bLineOpen = false;
    }
    // Cleared last, after the line is closed, because Run takes a cleared flag to mean that there
    // is no active worker.
    m_bAlive = false;
}

// Recovers the line by closing and reopening it. A device that merely did not answer leaves the
// line as it is. If reopening fails, m_bLineOpen stays false, and the next error tries to open
// again without a close.
void COnlineCycle::OnCommError(int32_t code, bool bSimulating)
{
    // While simulating the connection is not the engine's: it is left alone.
    if (bSimulating || !m_pConnection || code == kNoAnswer)
        return;
    if (m_bLineOpen)
        m_pConnection->Close();
    m_bLineOpen = m_pConnection->Open() == 0;
}

int32_t COnlineCycle::WriteRequest(const CWriteRequest& r, bool bSimulating)
{
    const bool isFloat = r.m_nKind == CWriteRequest::KIND_FLOAT;
    if (bSimulating) {
        if (m_pSimulation)
            isFloat ? m_pSimulation->WriteFloat(r.m_dwAddress, r.m_fValue)
                    : m_pSimulation->WriteWord(r.m_dwAddress, r.m_nValue);
        return 0;
    }
    if (!m_pConnection)
        return kNoSource;
    int32_t rc;
    if (m_pParamSet && m_pParamSet->m_Device.m_bIsQv108) {
        // For these devices the address is packed: the low 16 bits are the index of the function
        // block and the high 16 bits the position of the value in it. 0x00030007 means value 3 of
        // block 7.
        const size_t block = r.m_dwAddress & 0xFFFF;
        CListRequest request;
        request.nFunction = CReadBlock::KIND_VALUE_LIST;
        request.nBase = block < m_pConnection->m_fbBases.size() ? m_pConnection->m_fbBases[block] : 0;
        request.nFirst = static_cast<int16_t>(r.m_dwAddress >> 16);
        request.nCount = 1;
        rc = isFloat ? m_pConnection->WriteValueList(request, 1, &r.m_fValue, 0, nullptr)
                     : m_pConnection->WriteValueList(request, 0, nullptr, 1, &r.m_nValue);
    } else {
        rc = isFloat ? m_pConnection->WriteFloats(r.m_dwAddress, &r.m_fValue, 1)
                     : m_pConnection->WriteInts(r.m_dwAddress, &r.m_nValue, 1);
    }
    if (rc != 0)
        OnCommError(rc, false);
    return rc;
}

int32_t COnlineCycle::ReadBlock(CReadBlock& block, bool bSimulating)
{
    if (block.m_nKind == CReadBlock::KIND_VALUE_LIST)
        return ReadListBlock(block, bSimulating);
    // The worker's buffers; every transfer lands at its first index.
    int16_t words[kMaxBlockValues] = {};
    float floats[kMaxBlockValues] = {};
    uint8_t bytes[kMaxBlockBytes] = {};
    const int16_t first = block.m_nFirst;
    const int16_t count = block.m_nCount;
    // The transfer starts at the block address plus first and lands at index first of the buffer,
    // so the item offsets match positions counted from the block address.
    const uint32_t address = block.m_dwAddress + static_cast<uint32_t>(first);
    ISimulationLink* sim = m_pSimulation;
    int32_t rc = 0;
    switch (block.m_nKind) {
    case CReadBlock::KIND_WORDS:
        if (count > 0)
            rc = bSimulating ? (sim ? sim->ReadWords(address, words + first, count) : kNoSource)
                             : (m_pConnection ? m_pConnection->ReadInts(address, words + first, count) : kNoSource);
        break;
    case CReadBlock::KIND_FLOATS:
        if (count > 0)
            rc = bSimulating ? (sim ? sim->ReadLongs(address, floats + first, count) : kNoSource)
                             : (m_pConnection ? m_pConnection->ReadFloats(address, floats + first, count) : kNoSource);
        break;
    case CReadBlock::KIND_BYTES:
        if (count > 0)
            rc = bSimulating
                     ? (sim ? sim->ReadBytes(address, bytes + first, count) : kNoSource)
                     : (m_pConnection ? m_pConnection->ReadEeprom(static_cast<int32_t>(address), bytes + first, count)
                                      : kNoSource);
        break;
    default:
        return 0;
    }
    // On an error nothing is stored, and the targets keep the values of the last good read.
    if (rc != 0) {
        OnCommError(rc, bSimulating);
        return rc;
    }
    StoreBlock(block, words, floats, bytes);
    return 0;
}

void COnlineCycle::StoreBlock(const CReadBlock& block, const int16_t* pWords, const float* pFloats,
                              const uint8_t* pBytes)
{
    // Taken only after the transfer, so the GUI never waits for the line, and held over all items,
    // so a reader under the same lock sees values of one read together.
    const CDataLock lock = LockData();
    for (const CReadItem& item : block.m_items) {
        const int off = item.m_nOffset;
        switch (block.m_nKind) {
        case CReadBlock::KIND_WORDS:
            StoreItem(item, static_cast<float>(pWords[off]));
            break;
        case CReadBlock::KIND_FLOATS:
            StoreItem(item, pFloats[off]);
            break;
        case CReadBlock::KIND_BYTES:
            // Bytes are copied unchanged; mask and shift play no part for this kind.
            std::memcpy(item.m_pTarget, pBytes + off, static_cast<size_t>(item.m_nWidth));
            break;
        default:
            break;
        }
    }
}

// Value lists are read over the connection in simulation too, which is why AddBlock does not
// register them with the simulation. bSimulating only decides whether an error reopens the line.
int32_t COnlineCycle::ReadListBlock(CReadBlock& block, bool bSimulating)
{
    if (!m_pConnection)
        return kNoSource;
    const int nF = std::clamp<int>(block.m_nFloats, 0, kMaxListFloats);
    const int nW = std::clamp<int>(block.m_nWords, 0, kMaxListWords);
    float floats[kMaxListFloats] = {};
    int16_t words[kMaxListWords] = {};
    // A request names its floats and words as floats * 100 + words: the floats with up to
    // 99 words first, further words in requests of their own from the word they start at.
    CListRequest request;
    request.nFunction = block.m_nKind;
    request.nBase = static_cast<int32_t>(block.m_dwAddress);
    // Example with 99 words per request, 10 floats and 150 words: the first request has count
    // 1099, and the second asks for 51 words from m_nFirst + 99.
    int done = std::min(nW, kWordsPerRequest);
    // A list without floats starts directly at its first word.
    request.nFirst = nF > 0 ? block.m_nListIndex : block.m_nFirst;
    request.nCount = static_cast<int16_t>(nF * 100 + done);
    int32_t rc = m_pConnection->ReadValueList(request, nF, floats, done, words);
    while (rc == 0 && done < nW) {
        const int n = std::min(nW - done, kWordsPerRequest);
        request.nFirst = static_cast<int16_t>(block.m_nFirst + done);
        request.nCount = static_cast<int16_t>(n);
        rc = m_pConnection->ReadValueList(request, 0, nullptr, n, words + done);
        done += n;
    }
    if (rc != 0) {
        OnCommError(rc, bSimulating);
        return rc;
    }
    // Reached only when every request succeeded, so a list is stored as a whole or not at all.
    const CDataLock lock = LockData();
    for (size_t j = 0; j < block.m_items.size() && j < static_cast<size_t>(nF + nW); ++j) {
        const int i = static_cast<int>(j);
        // Items 0 to nF - 1 take the floats and the following ones the words: with 3 floats, item
        // 4 gets words[1].
        StoreItem(block.m_items[j], i < nF ? floats[i] : static_cast<float>(words[i - nF]));
    }
    return 0;
}

IDeviceLink* COnlineCycle::GetDeviceLink()
{
    return m_pConnection;
}

bool COnlineCycle::AddControllerStatus(CChannelHead& h, CControllerValues& v, int count)
{
    // The block has to be accepted first, otherwise the items below would have no block to join.
    if (!AddBlock(true, Addr("Signal_Cntr_CntrStatus"), CReadBlock::KIND_FLOATS, static_cast<int16_t>(count), 0))
        return false;
    const struct
    {
        uint16_t mask;
        uint8_t* target;
    } bits[] = {{1, &h.m_bStat1},   {2, &h.m_bStat2}, {4, &h.m_bFail},     {8, &h.m_bManual},
                {16, &h.m_bStat16}, {64, &h.m_bOff},  {128, &h.m_bStat128}};
    // Value 0 holds the status bits as a number. Each flag is masked out and shifted down to 0 or
    // 1: status 9 with mask 8 leaves 8, and the shift by 3 gives 1.
    for (const auto& b : bits)
        AddItem(0, b.mask, 1, b.target);
    AddItem(1, 0, 4, &h.m_fWeff);
    AddItem(2, 0, 4, &h.m_fXeff);
    AddItem(3, 0, 4, &h.m_fY);
    AddItem(4, 0, 4, &h.m_fXw);
    // The same values, the status number included, are also stored unsplit in the controller
    // array, limited by its size.
    for (int i = 0; i < count && i < static_cast<int>(std::size(v.m_fCntr)); ++i)
        AddItem(static_cast<int16_t>(i), 0, 4, &v.m_fCntr[i]);
    return true;
}

uint32_t COnlineCycle::Addr(const char* key) const
{
    return GetParamSet() ? static_cast<uint32_t>(GetParamSet()->GetEntryId(key)) : 0;
}

bool COnlineCycle::Has(const char* key) const
{
    return GetParamSet() && GetParamSet()->FindEntry(key) != nullptr;
}

// Prefers the reference set but falls back to the main set when the reference lacks the key. If
// neither has it the result is 0, and the key is noted for GetMissingKeys, provided there is a
// main set.
double COnlineCycle::Ref(const char* key) const
{
    const CParamSet* set = GetRefParamSet() && GetRefParamSet()->FindEntry(key) ? GetRefParamSet() : GetParamSet();
    if (!set || !set->FindEntry(key)) {
        if (set) {
            std::lock_guard lock(m_missingMutex);
            m_missingKeys.insert(key);
        }
        return 0;
    }
    return set->GetValue(key);
}

std::vector<std::string> COnlineCycle::GetMissingKeys() const
{
    // Returns a copy made under the lock, so the caller can go through it while Ref adds further
    // keys.
    std::lock_guard lock(m_missingMutex);
    return {m_missingKeys.begin(), m_missingKeys.end()};
}

// Reads count consecutive words into consecutive targets. The array needs at least count elements
// and has to outlive the lists. If the block is refused, no target is registered and the array
// keeps its contents.
void COnlineCycle::AddWords(bool high, uint32_t address, int count, int16_t* targets)
{
    if (!AddBlock(high, address, CReadBlock::KIND_WORDS, static_cast<int16_t>(count), 0))
        return;
    for (int i = 0; i < count; ++i)
        AddItem(static_cast<int16_t>(i), 0, 2, targets + i);
}

void COnlineCycle::AddFloats(bool high, uint32_t address, int count, float* targets)
{
    if (!AddBlock(high, address, CReadBlock::KIND_FLOATS, static_cast<int16_t>(count), 0))
        return;
    // Width 4 makes StoreItem write a float, including its conversion of integers delivered raw.
    for (int i = 0; i < count; ++i)
        AddItem(static_cast<int16_t>(i), 0, 4, targets + i);
}
