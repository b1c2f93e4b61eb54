// Message pumping during long work on the GUI thread. The GUI installs a hook that
// dispatches pending events (QCoreApplication::processEvents); without a hook, or
// off the GUI thread, pumping only sleeps.
// Any thread may call; only the thread that installed the hook (the GUI thread) pumps.
// The hook is kept under a lock.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

using PumpHook = std::function<void()>;

// Installs the hook and records the calling thread as the GUI thread.
void SetPumpHook(PumpHook hook);
void ClearPumpHook();
bool IsGuiThread();

// Dispatches pending events once when called on the GUI thread with a hook installed.
// Returns true when it dispatched.
bool PumpOnce();

// True while a PumpOnce dispatches events: a long operation on the GUI thread waits
// below, so work that must not run in its middle waits until it has ended.
bool IsPumping();

// Pumps (or sleeps) for `duration`, in slices of at most 10 ms.
void PumpFor(std::chrono::milliseconds duration);

} // namespace platform
