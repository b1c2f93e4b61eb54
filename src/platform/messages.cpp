// The message-target registry: registering, unregistering and posting by target id.
#include "platform/messages.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {
std::recursive_mutex g_mutex;
std::unordered_map<TargetId, CMessageTarget*> g_targets;
std::atomic<TargetId> g_nextId{1};
} // namespace

CMessageTarget::CMessageTarget() : m_id(g_nextId++)
{
    std::lock_guard lock(g_mutex);
    g_targets[m_id] = this;
}

CMessageTarget::~CMessageTarget()
{
    Unregister();
}

void CMessageTarget::Unregister()
{
    std::lock_guard lock(g_mutex);
    g_targets.erase(m_id);
}

bool Post(TargetId target, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // The lock is held while the target queues the message, so it cannot be
    // unregistered (and destroyed) in between. OnPosted only queues; it never waits.
    std::lock_guard lock(g_mutex);
    const auto it = g_targets.find(target);
    if (it == g_targets.end())
        return false;
    it->second->OnPosted(msg, wParam, lParam);
    return true;
}

bool IsTargetAlive(TargetId target)
{
    std::lock_guard lock(g_mutex);
    return g_targets.count(target) != 0;
}

} // namespace platform
