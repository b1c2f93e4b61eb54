// The beep hook.
#include "platform/beep.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex g_beepMutex;
std::function<void()> g_beepHook;

} // namespace

void SetBeepHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_beepMutex);
    g_beepHook = std::move(hook);
}

bool MessageBeep()
{
    // The lock is held while the hook runs, so a hook must not call SetBeepHook or MessageBeep
    // itself: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_beepMutex);
    if (!g_beepHook)
        return false;
    g_beepHook();
    return true;
}

} // namespace platform
