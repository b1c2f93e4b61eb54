// CTickTimer: a millisecond mark and the test whether a span has passed since it, on a
// 32-bit tick that may wrap. The tick comes from a CTickSource, which the online engine
// also uses for its deadline and its sleeps; tests hand in a source of their own.
//
// One thread at a time (the engine's worker, or the simulation's). The source is
// borrowed and outlives every timer on it (the machine's clock is static; a test keeps
// its own).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class CTickSource
{
public:
    virtual ~CTickSource() = default;
    // The millisecond tick (wraps after 2^32 ms).
    virtual uint32_t Now() const;
    // Waits up to nMs or until `woken` holds; `lock` holds the mutex `cv` is notified
    // under. A test source may let its own time pass instead of waiting.
    virtual void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t nMs,
                         const std::function<bool()>& woken) const;

    // The steady clock of the machine.
    static const CTickSource& System();
};

class CTickTimer
{
public:
    explicit CTickTimer(const CTickSource* pSource = nullptr);

    // True when at least nMs passed since the mark; with bRestart the mark then moves to now.
    bool Elapsed(uint32_t nMs, bool bRestart);
    void Restart();
    void SetSource(const CTickSource* pSource);

    uint32_t m_dwMark = 0;

private:
    const CTickSource* m_pSource;
};
