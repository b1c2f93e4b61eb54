// Named events, semaphores and shared memory on shm_open, per user and owner-checked.
#include "platform/ipc.h"

#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <semaphore.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kEventMagic = 0x56455654; // set once the semaphore is initialised

// shm_open objects are the files of this folder on Linux.
constexpr const char* kObjectFolder = "/dev/shm";

// Opens an existing object and checks that it is a regular object of this user that
// nobody else may open, with the expected size.
IpcOpenError OpenChecked(const std::string& name, size_t size, int& fdOut)
{
    fdOut = -1;
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return errno == ENOENT ? IpcOpenError::Missing : IpcOpenError::NotOwned;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0) {
        close(fd);
        return IpcOpenError::BadObject;
    }
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return IpcOpenError::NotOwned;
    }
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) != size) {
        close(fd);
        return IpcOpenError::BadObject;
    }
    fdOut = fd;
    return IpcOpenError::None;
}

bool UnlinkIfOwned(const std::string& name)
{
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool ours = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    close(fd);
    return ours && shm_unlink(name.c_str()) == 0;
}

// Creates a new object exclusively with mode 0600. A stale one of ours under the name is
// removed and the creation tried once more; the usual free name costs no look first.
int CreateExclusive(const std::string& name, size_t size)
{
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = shm_open(name.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST && UnlinkIfOwned(name))
        fd = shm_open(name.c_str(), kFlags, 0600);
    if (fd < 0)
        return -1;
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        shm_unlink(name.c_str());
        return -1;
    }
    return fd;
}

void* MapFd(int fd, size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : p;
}

} // namespace

std::string IpcObjectName(std::string_view base, std::string_view suffix)
{
    std::string name = "/u" + std::to_string(geteuid()) + ".";
    auto append = [&name](std::string_view part) {
        for (char c : part) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                            c == '_' || c == ':' || c == '-';
            name += ok ? c : '_';
        }
    };
    append(base);
    append(suffix);
    if (name.size() > 250)
        name.resize(250);
    return name;
}

bool IpcUnlink(const std::string& name)
{
    return shm_unlink(name.c_str()) == 0;
}

bool IpcUnlinkOwned(const std::string& name)
{
    return UnlinkIfOwned(name);
}

std::vector<std::string> IpcListObjects(std::string_view basePrefix)
{
    const std::string prefix = IpcObjectName(basePrefix, "").substr(1);
    std::vector<std::string> names;
    DIR* dir = opendir(kObjectFolder);
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir)) {
        const std::string_view file(e->d_name);
        if (file.size() >= prefix.size() && file.compare(0, prefix.size(), prefix) == 0)
            names.push_back("/" + std::string(file));
    }
    closedir(dir);
    return names;
}

// ---- shared memory ------------------------------------------------------------------

CSharedMemory::~CSharedMemory()
{
    Close();
}

bool CSharedMemory::Create(const std::string& name, size_t size)
{
    Close();
    const int fd = CreateExclusive(name, size);
    if (fd < 0)
        return false;
    m_pData = MapFd(fd, size);
    if (!m_pData) {
        shm_unlink(name.c_str());
        return false;
    }
    m_nSize = size;
    m_strName = name;
    return true;
}

IpcOpenError CSharedMemory::Open(const std::string& name, size_t size)
{
    Close();
    int fd = -1;
    const IpcOpenError err = OpenChecked(name, size, fd);
    if (err != IpcOpenError::None)
        return err;
    m_pData = MapFd(fd, size);
    if (!m_pData)
        return IpcOpenError::BadObject;
    m_nSize = size;
    m_strName = name;
    return IpcOpenError::None;
}

void CSharedMemory::Close()
{
    if (m_pData)
        munmap(m_pData, m_nSize);
    m_pData = nullptr;
    m_nSize = 0;
    m_strName.clear();
}

// ---- events and semaphores ----------------------------------------------------------

struct CNamedEvent::Block
{
    std::atomic<uint32_t> magic;
    uint32_t reserved;
    sem_t sem;
};

CNamedEvent::~CNamedEvent()
{
    Close();
}

bool CNamedEvent::Create(const std::string& name, unsigned initialCount)
{
    Close();
    const int fd = CreateExclusive(name, sizeof(Block));
    if (fd < 0)
        return false;
    void* p = MapFd(fd, sizeof(Block));
    if (!p) {
        shm_unlink(name.c_str());
        return false;
    }
    Block* block = new (p) Block;
    if (sem_init(&block->sem, 1, initialCount) != 0) {
        munmap(p, sizeof(Block));
        shm_unlink(name.c_str());
        return false;
    }
    block->magic.store(kEventMagic, std::memory_order_release);
    m_pBlock = block;
    m_strName = name;
    return true;
}

IpcOpenError CNamedEvent::Open(const std::string& name)
{
    Close();
    int fd = -1;
    const IpcOpenError err = OpenChecked(name, sizeof(Block), fd);
    if (err != IpcOpenError::None)
        return err;
    void* p = MapFd(fd, sizeof(Block));
    if (!p)
        return IpcOpenError::BadObject;
    Block* block = static_cast<Block*>(p);
    if (block->magic.load(std::memory_order_acquire) != kEventMagic) {
        munmap(p, sizeof(Block));
        return IpcOpenError::BadObject; // not (yet) initialised by its creator
    }
    m_pBlock = block;
    m_strName = name;
    return IpcOpenError::None;
}

void CNamedEvent::Close()
{
    if (m_pBlock)
        munmap(m_pBlock, sizeof(Block));
    m_pBlock = nullptr;
    m_strName.clear();
}

void CNamedEvent::Set()
{
    if (!m_pBlock)
        return;
    int value = 0;
    if (sem_getvalue(&m_pBlock->sem, &value) == 0 && value > 0)
        return;
    sem_post(&m_pBlock->sem);
}

void CNamedEvent::Release()
{
    if (m_pBlock)
        sem_post(&m_pBlock->sem);
}

bool CNamedEvent::TryWait()
{
    return m_pBlock && sem_trywait(&m_pBlock->sem) == 0;
}

bool CNamedEvent::Wait(int timeoutMs)
{
    if (!m_pBlock)
        return false;
    if (timeoutMs < 0)
        return sem_wait(&m_pBlock->sem) == 0;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    return sem_clockwait(&m_pBlock->sem, CLOCK_MONOTONIC, &until) == 0;
}

// ---- waiting for objects ------------------------------------------------------------

// Woken when an object is given its size, the last change of its file that can be
// watched (an event's block is written through its mapping just after: an open in between
// finds it not yet set up, and the waiter looks again at once).
CIpcObjectWatch::CIpcObjectWatch()
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && inotify_add_watch(m_fd, kObjectFolder, IN_MODIFY) < 0) {
        close(m_fd);
        m_fd = -1;
    }
}

CIpcObjectWatch::~CIpcObjectWatch()
{
    if (m_fd >= 0)
        close(m_fd);
    if (m_childFd >= 0)
        close(m_childFd);
}

void CIpcObjectWatch::Wait(IpcOpenError lastOpen, pid_t child, int timeoutMs)
{
    constexpr auto kStep = std::chrono::microseconds(100);
    if (m_fd < 0 || lastOpen == IpcOpenError::BadObject) {
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(kStep, std::chrono::milliseconds(timeoutMs)));
        return;
    }
    if (child != m_childPid) {
        if (m_childFd >= 0)
            close(m_childFd);
        m_childFd = -1;
        m_childPid = child;
        // The child is not reaped while it is waited for, so its number is still its own.
        if (child > 0)
            m_childFd = OpenProcessFd(child);
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_childFd, POLLIN, 0}};
    const nfds_t count = m_childFd >= 0 ? 2 : 1;
    const int r = ::poll(fds, count, std::max(timeoutMs, 1));
    if (r > 0 && (fds[0].revents & POLLIN)) {
        // Taken all at once: the caller looks for its object after every wait anyway.
        alignas(inotify_event) char buffer[4096];
        while (read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }
}

} // namespace platform
