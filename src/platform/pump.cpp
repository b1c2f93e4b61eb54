// The pump hook, the GUI thread's identity and the pumping waits.
#include "platform/pump.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {
namespace {
// Keeps one hook and the id of the thread that installed it, both under one mutex, so that long
// work on that thread can dispatch events while it waits. PumpOnce runs the hook with a depth
// counter raised, and PumpFor calls PumpOnce between short sleeps. IsPumping reads the counter
// alone and takes no lock.
std::mutex g_mutex;
PumpHook g_hook;
std::thread::id g_guiThread;
std::atomic<int> g_nPumpDepth{0};

// Counts the dispatching for as long as the hook runs (also when it throws).
class CPumpDepth
{
public:
    CPumpDepth() { ++g_nPumpDepth; }
    ~CPumpDepth() { --g_nPumpDepth; }
    CPumpDepth(const CPumpDepth&) = delete;
    CPumpDepth& operator=(const CPumpDepth&) = delete;
};
} // namespace

void SetPumpHook(PumpHook hook)
{
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
    g_guiThread = std::this_thread::get_id();
}

void ClearPumpHook()
{
    std::lock_guard lock(g_mutex);
    g_hook = nullptr;
    g_guiThread = std::thread::id();
}

bool IsGuiThread()
{
    std::lock_guard lock(g_mutex);
    return g_hook && g_guiThread == std::this_thread::get_id();
}

bool PumpOnce()
{
    PumpHook hook;
    {
        std::lock_guard lock(g_mutex);
        if (!g_hook || g_guiThread != std::this_thread::get_id())
            return false;
        // The call below uses a copy made under the lock, so a hook that calls PumpOnce or
        // ClearPumpHook itself does not take the non-recursive mutex twice.
        hook = g_hook;
    }
    const CPumpDepth depth;
    hook();
    return true;
}

bool IsPumping()
{
    return g_nPumpDepth.load() > 0;
}

void PumpFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        // Pumping comes before the time check: a zero duration still dispatches once.
        PumpOnce();
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

} // namespace platform
