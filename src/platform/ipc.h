// Named kernel objects shared between processes: events and semaphores (a process-shared
// semaphore in a small shared-memory object) and shared-memory mappings, all per user.
//
// Each object is used by one thread at a time (its owner: a server link, a trend store),
// which serialises it; the objects own their mappings and descriptors and release them
// when they go. The kernel objects themselves are shared with the peer process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// The POSIX object name for one object of a server instance: "/u<uid>." + base + suffix,
// with every character outside [A-Za-z0-9._:-] replaced by '_'. The user id keeps the
// objects of different users apart; the name never holds a second '/'.
std::string IpcObjectName(std::string_view base, std::string_view suffix);

// Removes a named object (shared memory or event); true when it existed and is gone.
bool IpcUnlink(const std::string& name);
// Removes the object only when it belongs to this user (stale objects of a dead server).
bool IpcUnlinkOwned(const std::string& name);
// Names (as IpcObjectName forms them) of this user's objects whose base begins with
// `basePrefix`.
std::vector<std::string> IpcListObjects(std::string_view basePrefix);

// Why an Open failed.
enum class IpcOpenError { None, Missing, NotOwned, BadObject };

// A shared-memory mapping of a fixed size.
class CSharedMemory
{
public:
    CSharedMemory() = default;
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    // Creates the object exclusively with mode 0600 (a stale object of the same name
    // that belongs to this user is removed first) and maps it for reading and writing.
    bool Create(const std::string& name, size_t size);
    // Opens an existing object of exactly `size` bytes that belongs to this user and
    // is not accessible to others, and maps it.
    IpcOpenError Open(const std::string& name, size_t size);
    void Close();

    bool IsOpen() const { return m_pData != nullptr; }
    uint8_t* Data() const { return static_cast<uint8_t*>(m_pData); }
    size_t Size() const { return m_nSize; }
    const std::string& Name() const { return m_strName; }

private:
    void* m_pData = nullptr;
    size_t m_nSize = 0;
    std::string m_strName;
};

// An auto-reset event or a counting semaphore with a name. Set() on an event that is
// already set leaves it set once; Release() on a semaphore adds one.
class CNamedEvent
{
public:
    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    bool Create(const std::string& name, unsigned initialCount = 0);
    IpcOpenError Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_pBlock != nullptr; }

    void Set();     // auto-reset event: signalled at most once
    void Release(); // semaphore: count + 1
    // Waits for the event: timeoutMs < 0 waits without limit; false on time-out or
    // when interrupted by a signal.
    bool Wait(int timeoutMs);
    // Takes a signal that is already there without waiting.
    bool TryWait();

private:
    struct Block;
    Block* m_pBlock = nullptr;
    std::string m_strName;
};

// A wait for named objects that another process is setting up (a server that is starting):
// sleeps until an object has been set up in the folder that holds them, the given child
// process has ended or the time is up, instead of waking in steps to look. A waiter that
// woke in steps took the processor from the starting server again and again. Opened before
// the other process starts, it misses nothing that process sets up; the caller looks again
// after every wait (a wake-up may be for another object).
class CIpcObjectWatch
{
public:
    CIpcObjectWatch();
    ~CIpcObjectWatch();
    CIpcObjectWatch(const CIpcObjectWatch&) = delete;
    CIpcObjectWatch& operator=(const CIpcObjectWatch&) = delete;

    // False where the system gives no watch (its limit reached): Wait then sleeps a short
    // step, as a waiter that looks in steps.
    bool IsOpen() const { return m_fd >= 0; }
    // Sleeps until an object has been set up since the last wait (or since the watch was
    // opened), `child` (a child process of this one that has not been reaped; 0 for none)
    // has ended, or timeoutMs (> 0) has passed. `lastOpen` is what the caller's last open
    // found: an object there but not yet set up by its creator (BadObject) is a few
    // microseconds from ready and is looked at again after a short step.
    void Wait(IpcOpenError lastOpen, pid_t child, int timeoutMs);

private:
    int m_fd = -1;
    pid_t m_childPid = 0;
    int m_childFd = -1;
};

} // namespace platform
