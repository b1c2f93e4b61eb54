// Shared pieces of the online engine tests: a clock the test steps by hand, a connection
// that counts its calls and lets time pass, a simulation link, a refresh window, and an
// engine whose read lists the test builds.
#pragma once

#include "comm/deviceconnection.h"
#include "comm/onlinecycle.h"
#include "comm/simulationlink.h"
#include "comm/ticktimer.h"
#include "comm/viewlist.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace enginetest {

// A tick source whose time passes only when the test or a wait lets it: every wait adds
// its length to the time, records it and then holds the worker until the test releases
// one wait (or the engine is stopped).
class CStepClock : public CTickSource
{
public:
    uint32_t Now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t nMs,
                 const std::function<bool()>& woken) const override
    {
        {
            std::lock_guard l(m_mutex);
            m_now += nMs;
            m_waits.push_back(nMs);
            ++m_entered;
        }
        while (!woken()) {
            {
                std::lock_guard l(m_mutex);
                if (m_permits > 0) {
                    --m_permits;
                    return;
                }
            }
            cv.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
    void Advance(uint32_t ms)
    {
        std::lock_guard lock(m_mutex);
        m_now += ms;
    }
    void Release(int n = 1)
    {
        std::lock_guard lock(m_mutex);
        m_permits += n;
    }
    int Entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    std::vector<uint32_t> Waits() const
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    // Waits (real time, bounded) until the worker has entered its n-th wait.
    bool AwaitEntered(int n) const
    {
        for (int i = 0; i < 20000; ++i) {
            if (Entered() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    mutable uint32_t m_now = 0xFFFFF000u; // close to the wrap, on purpose
    mutable std::vector<uint32_t> m_waits;
    mutable int m_entered = 0;
    mutable int m_permits = 0;
};

// A connection without a line: counts opens, closes and reads, answers reads with the
// address as value, fails where the test says and lets the step clock run per read.
class CFakeConnection : public CDeviceConnection
{
public:
    int32_t Open() override
    {
        ++m_nOpens;
        if (m_openResult == 0)
            ++m_nOpenCount;
        return m_openResult;
    }
    int32_t Close() override
    {
        ++m_nCloses;
        if (m_nOpenCount > 0)
            --m_nOpenCount;
        return 0;
    }
    int32_t ReadFloats(uint32_t address, float* pOut, int nCount) override
    {
        for (int i = 0; i < nCount; ++i)
            pOut[i] = static_cast<float>(address + static_cast<uint32_t>(i));
        return Read(address);
    }
    int32_t ReadInts(uint32_t address, int16_t* pOut, int nCount) override
    {
        for (int i = 0; i < nCount; ++i)
            pOut[i] = static_cast<int16_t>(address + static_cast<uint32_t>(i));
        return Read(address);
    }
    int32_t ReadEeprom(int32_t address, void*, int) override { return Read(static_cast<uint32_t>(address)); }
    int32_t WriteInts(uint32_t address, const int16_t*, int) override
    {
        std::lock_guard lock(m_mutex);
        m_writes.push_back(address);
        return 0;
    }

    int32_t Read(uint32_t address)
    {
        if (m_pClock && m_nReadMs && m_nSlowReads != 0) {
            m_pClock->Advance(m_nReadMs);
            if (m_nSlowReads > 0)
                --m_nSlowReads;
        }
        std::lock_guard lock(m_mutex);
        m_reads.push_back(address);
        if (m_failAt.load() != address || m_nFailures == 0)
            return 0;
        if (m_nFailures > 0)
            --m_nFailures;
        return m_failCode.load();
    }
    std::vector<uint32_t> Reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

    std::atomic<int> m_nOpens{0}, m_nCloses{0};
    std::atomic<int32_t> m_openResult{0};
    std::atomic<uint32_t> m_failAt{0};
    std::atomic<int32_t> m_failCode{-1};
    CStepClock* m_pClock = nullptr;
    uint32_t m_nReadMs = 0;
    int m_nSlowReads = -1; // reads that let m_nReadMs pass (-1: every read)
    int m_nFailures = -1;  // reads at m_failAt that fail (-1: every one)
    std::mutex m_mutex;
    std::vector<uint32_t> m_reads, m_writes;
};

// A window that counts the refresh messages it gets and may run something from its handler.
class CTestWindow : public platform::CMessageTarget, public IRefreshWindow
{
public:
    platform::TargetId GetRefreshTargetId() const override { return GetTargetId(); }
    intptr_t SendRefreshMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        m_got.push_back({msg, wParam, lParam});
        if (m_onMessage)
            m_onMessage();
        return 0;
    }
    void OnPosted(uint32_t, uintptr_t, intptr_t) override {}
    struct CGot
    {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<CGot> m_got;
    std::function<void()> m_onMessage;
};

// An engine whose lists the test gives as a function; it records every handled pass.
class CTestEngine : public COnlineCycle
{
public:
    explicit CTestEngine(size_t imageBytes = 1024) { AllocateImage(imageBytes); }
    ~CTestEngine() override { StopWorker(); }
    void BuildReadLists() override
    {
        ClearReadLists();
        if (m_build)
            m_build(*this);
    }
    template <class T> T* Img() { return Image<T>(); }
    using COnlineCycle::ReadBlock;
    std::function<void(CTestEngine&)> m_build;
    std::vector<uintptr_t> m_passes;

    // Dispatches until n passes were handled (real time, bounded).
    bool AwaitPasses(size_t n)
    {
        for (int i = 0; i < 30000 && m_passes.size() < n; ++i) {
            if (DispatchMessages() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_passes.size() >= n;
    }

protected:
    void OnCycleDone(uintptr_t wParam) override
    {
        m_passes.push_back(wParam);
        COnlineCycle::OnCycleDone(wParam);
    }
};

// Records the handled passes of a family engine.
template <class Base> class CProbe : public Base
{
public:
    std::vector<uintptr_t> m_passes;
    bool AwaitPasses(size_t n)
    {
        for (int i = 0; i < 30000 && m_passes.size() < n; ++i)
            if (this->DispatchMessages() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_passes.size() >= n;
    }

protected:
    void OnCycleDone(uintptr_t wParam) override
    {
        m_passes.push_back(wParam);
        Base::OnCycleDone(wParam);
    }
};

} // namespace enginetest
