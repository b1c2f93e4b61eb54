// The standard system beep, through a hook: the GUI or a test installs what a beep does.
// Any thread; the hook is swapped and called under a lock of its own.
#pragma once

#include <functional>

namespace platform {

// Installs the beep (null: none).
void SetBeepHook(std::function<void()> hook);
// Sounds the beep through the hook; false when none is installed.
bool MessageBeep();

} // namespace platform
