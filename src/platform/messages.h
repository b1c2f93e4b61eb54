// Window messages by number across threads. A receiver (a Qt window, or a test's
// queue) implements CMessageTarget and registers itself; senders post by target id,
// so a post to a target that was destroyed meanwhile is dropped, never delivered to
// freed memory. Workers only ever post; nothing blocks a worker on the GUI thread.
//
// Any thread posts; the target registry takes one lock. The registry does not own the
// targets: a target registers itself when made and leaves (Unregister) before it goes.
#pragma once

#include <cstdint>

namespace platform {

// Message numbers shared between subsystems.
enum : uint32_t {
    WM_GET_SELECTED_DEVICE = 0x7F4,
    WM_GET_BUTTON_POS = 0x7F1,
    WM_SELECT_PROGRAM = 0x7F2,
    WM_CYCLE_DONE = 0x465,
    WM_REFRESH_DATA = 0x7EA,
    WM_START_BATCH = 0x7F3,
    WM_QUERY_CLOSE_PROJECT = 0x784,
    WM_PALETTE_NOTIFY = 0xF64,
    // A window's content must be erased and drawn again (an invalidation).
    WM_PAINT = 0x000F,
    // Trend recorder to its owner window; wParam 1 = forced after a sample, 0 = timed or reset.
    WM_TREND_NOTIFY = 0x915,
    // Between the trend windows (WM_TREND_SAMPLE shares its number with WM_CYCLE_DONE).
    WM_TREND_SAMPLE = 0x465,
    WM_TREND_RESET = 0x466,
    WM_TREND_LANGUAGE = 0x467,
    WM_TREND_GET_PANEL = 0x468,
    WM_TREND_PRINT_PANEL = 0x469,
};

using TargetId = uint64_t; // 0 is no target

class CMessageTarget
{
public:
    CMessageTarget();
    virtual ~CMessageTarget();
    CMessageTarget(const CMessageTarget&) = delete;
    CMessageTarget& operator=(const CMessageTarget&) = delete;

    TargetId GetTargetId() const { return m_id; }

    // Called on the receiver's own thread (the GUI thread for windows) for every
    // message posted to it. Implementations queue the message to their thread in
    // OnPosted; a window does so with QCoreApplication::postEvent.
    virtual void OnPosted(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;

    // Removes the target from the registry: later posts are dropped. Destructors of
    // derived classes call it first, before their own members go.
    void Unregister();

private:
    TargetId m_id;
};

// Posts to a registered target; false when the target no longer exists.
bool Post(TargetId target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
bool IsTargetAlive(TargetId target);

} // namespace platform
