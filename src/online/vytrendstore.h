// Process-side store of trend blocks for the exported trend interface: creating,
// opening by handle, locking and releasing the per-user shared-memory objects, and the
// header checks every function makes before it touches a block.
//
// Any thread: this process's mappings are kept in a map under a process-wide mutex, with
// a per-thread cache of the last one used. Locking a block pins its mapping (a count);
// it keeps no other thread or process from the contents, so whoever writes a block
// serialises its own writers (CTrendRecorder's mutex). A CLockedBlock pins its block
// while alive; m_p is valid only that long.
#pragma once

#include "online/vytrend.h"

#include <cstddef>
#include <cstdint>

namespace vytrend {

// Largest block VyTrendCreate makes (and VyTrendAlloc accepts).
constexpr uint32_t kMaxBlockSize =
    VYTREND_MAX_SAMPLES * (VYTREND_MAX_DIGITAL + 4 * VYTREND_MAX_ANALOG + 1) + VYTREND_HEADER_SIZE;

// Creates a zero-filled block of `size` bytes with magic, size and own handle written;
// 0 when it cannot be made.
VYTREND_HANDLE CreateBlock(uint32_t size);
// Releases a block (any process of the user may); unknown handles are ignored.
void DestroyBlock(VYTREND_HANDLE h);

// Locks a live block of this user whose magic and size field agree with the object;
// null otherwise. Every successful Lock needs one Unlock.
VyTrendBlock* LockBlock(VYTREND_HANDLE h);
// Returns the lock count left (0 when the block was not locked).
int UnlockBlock(VYTREND_HANDLE h);

// True when the channel layout (counts, samples, ring index, stored and fill count) fits
// the block's size, so the buffers may be used.
bool LayoutFits(const VyTrendBlock* b);
// Byte offsets of the channel buffers computed from the counts (LayoutFits first).
inline uint32_t AnalogBufferOffset(const VyTrendBlock* b, unsigned i)
{
    return VYTREND_HEADER_SIZE + 4u * b->samples * i;
}
inline uint32_t DigitalBufferOffset(const VyTrendBlock* b, unsigned j)
{
    return VYTREND_HEADER_SIZE + 4u * b->samples * b->nAnalog + static_cast<uint32_t>(b->samples) * j;
}

// Locks for the length of a scope.
class CLockedBlock
{
public:
    explicit CLockedBlock(VYTREND_HANDLE h) : m_h(h), m_p(LockBlock(h)) {}
    ~CLockedBlock()
    {
        if (m_p)
            UnlockBlock(m_h);
    }
    CLockedBlock(const CLockedBlock&) = delete;
    CLockedBlock& operator=(const CLockedBlock&) = delete;
    VyTrendBlock* operator->() const { return m_p; }
    VyTrendBlock* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(m_p); }

private:
    VYTREND_HANDLE m_h;
    VyTrendBlock* m_p;
};

} // namespace vytrend
