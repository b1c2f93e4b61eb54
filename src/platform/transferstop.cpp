// The stop request of a running transfer.
#include "platform/transferstop.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> g_nRunning{0};
std::atomic<int> g_nStopSignal{0};
std::atomic<bool> g_bStopped{false};
std::atomic<bool> g_bStoppedBeforeSending{false};
std::atomic<bool> g_bStopOnSignal{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "asked from a signal handler");

} // namespace

bool IsTransferRunning()
{
    return g_nRunning.load() > 0;
}

void RequestTransferStop(int nSignal)
{
    // Zero means "none pending" in g_nStopSignal, so it cannot be stored as a request.
    if (nSignal <= 0)
        return;
    int none = 0;
    // Swaps only while the value is still 0, in one atomic step: once 2 is stored, a later 15
    // leaves it in place.
    g_nStopSignal.compare_exchange_strong(none, nSignal);
}

int TransferStopSignal()
{
    return g_nStopSignal.load();
}

// Leaves g_nRunning, which belongs to the living CTransferRun objects, and the setting
// g_bStopOnSignal as they are.
void ClearTransferStop()
{
    g_nStopSignal.store(0);
    g_bStopped.store(false);
    g_bStoppedBeforeSending.store(false);
}

void MarkTransferStopped()
{
    g_bStopped.store(true);
}

bool WasTransferStopped()
{
    return g_bStopped.load();
}

void MarkStoppedBeforeSending()
{
    g_bStoppedBeforeSending.store(true);
}

bool WasStoppedBeforeSending()
{
    return g_bStoppedBeforeSending.load();
}

void SetStopOnSignal(bool bStop)
{
    g_bStopOnSignal.store(bStop);
}

bool IsStopOnSignal()
{
    return g_bStopOnSignal.load();
}

CTransferRun::CTransferRun()
{
    // A count rather than a flag: two nested runs take it through 1, 2, 1, 0, so the inner end
    // does not hide the outer run.
    ++g_nRunning;
}

CTransferRun::~CTransferRun()
{
    --g_nRunning;
}

} // namespace platform
