// Trend blocks as per-user shared-memory objects "/u<uid>.VyTrend.<handle>", created
// exclusively with mode 0600 and opened only when they belong to this user and nobody
// else may open them. Behind the block each object carries a small trailer naming the
// creating process, so that a later VyTrendAlloc can reclaim the blocks of a creator
// that died. Mappings are kept per process until the block is destroyed.
#include "online/vytrendstore.h"

#include "platform/ipc.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vytrend {

namespace {

constexpr uint32_t kTrailerMagic = 0x54525456; // "VTRT"

struct STrailer
{
    uint32_t magic;
    uint32_t pid;
    uint64_t startTicks; // the creator's start time, against a reused process id
};
static_assert(sizeof(STrailer) == 16);

struct SMapping
{
    uint8_t* base = nullptr;
    size_t objectSize = 0; // block plus trailer
    uint32_t blockSize = 0;
    std::atomic<int> lockCount{0};
    std::atomic<bool> destroyed{false}; // unlinked while locked; unmapped at the last unlock
};

std::mutex g_mutex;
// Raised whenever a mapping is released, so that the per-thread caches below never
// hand out a mapping that is gone. (Using a block while another thread of the process
// destroys it remains the caller's fault, as with any handle.)
std::atomic<uint64_t> g_generation{1};

// The mapping each thread used last: a block fed sample by sample is found without
// the process-wide lock.
struct SCache
{
    uint32_t handle = 0;
    SMapping* mapping = nullptr;
    uint64_t generation = 0;
};
// Initial-exec: the cache is reached without a call into the dynamic loader.
__attribute__((tls_model("initial-exec"))) thread_local SCache t_cache;

SMapping* Cached(uint32_t h)
{
    if (h == 0 || t_cache.handle != h || t_cache.generation != g_generation.load(std::memory_order_acquire))
        return nullptr;
    SMapping* m = t_cache.mapping;
    if (m->destroyed.load(std::memory_order_relaxed))
        return nullptr;
    const auto* b = reinterpret_cast<const VyTrendBlock*>(m->base);
    return b->magic == VYTREND_MAGIC && b->size == m->blockSize ? m : nullptr;
}

void Remember(uint32_t h, SMapping* m)
{
    t_cache.handle = h;
    t_cache.mapping = m;
    t_cache.generation = g_generation.load(std::memory_order_acquire);
}
std::unordered_map<uint32_t, std::unique_ptr<SMapping>>& Mappings()
{
    static auto* map = new std::unordered_map<uint32_t, std::unique_ptr<SMapping>>;
    return *map;
}

std::string ObjectName(uint32_t h)
{
    return platform::IpcObjectName("VyTrend.", std::to_string(h));
}

// Start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat);
// 0 when the process does not exist.
uint64_t ProcessStartTicks(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name in parentheses may hold blanks; count fields after its end.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    int field = 2;
    for (++p; *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    return std::strtoull(p, nullptr, 10);
}

bool ProcessAlive(uint32_t pid, uint64_t startTicks)
{
    if (pid == 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        return false;
    const uint64_t now = ProcessStartTicks(static_cast<pid_t>(pid));
    return now == 0 ? true : now == startTicks; // unreadable /proc: assume alive
}

// Removes this user's blocks whose creator has ended (not those mapped here).
void ReclaimOrphansLocked()
{
    for (const std::string& name : platform::IpcListObjects("VyTrend.")) {
        const size_t dot = name.rfind('.');
        const unsigned long h = std::strtoul(name.c_str() + dot + 1, nullptr, 10);
        if (Mappings().count(static_cast<uint32_t>(h)))
            continue;
        const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        STrailer t{};
        bool orphan = false;
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && S_ISREG(st.st_mode) &&
            st.st_size >= static_cast<off_t>(sizeof t)) {
            if (pread(fd, &t, sizeof t, st.st_size - static_cast<off_t>(sizeof t)) == static_cast<ssize_t>(sizeof t))
                orphan = t.magic == kTrailerMagic && !ProcessAlive(t.pid, t.startTicks);
        }
        close(fd);
        if (orphan)
            shm_unlink(name.c_str());
    }
}

void Unmap(SMapping& m)
{
    if (m.base)
        munmap(m.base, m.objectSize);
    m.base = nullptr;
}

// Maps the existing object of a handle after checking owner, mode, size and header.
std::unique_ptr<SMapping> OpenExisting(uint32_t h)
{
    const std::string name = ObjectName(h);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return nullptr;
    struct stat st
    {
    };
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
                    st.st_size >= static_cast<off_t>(VYTREND_HEADER_SIZE + sizeof(STrailer)) &&
                    st.st_size <= static_cast<off_t>(kMaxBlockSize + sizeof(STrailer));
    if (!ok) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    auto m = std::make_unique<SMapping>();
    m->base = static_cast<uint8_t*>(p);
    m->objectSize = static_cast<size_t>(st.st_size);
    m->blockSize = static_cast<uint32_t>(m->objectSize - sizeof(STrailer));
    STrailer t{};
    std::memcpy(&t, m->base + m->blockSize, sizeof t);
    const auto* b = reinterpret_cast<const VyTrendBlock*>(m->base);
    if (t.magic != kTrailerMagic || b->magic != VYTREND_MAGIC || b->size != m->blockSize) {
        Unmap(*m);
        return nullptr;
    }
    return m;
}

// The live mapping of a handle, opened when needed; null when there is no live block.
SMapping* FindLocked(uint32_t h)
{
    if (h == 0)
        return nullptr;
    auto& map = Mappings();
    auto it = map.find(h);
    if (it != map.end()) {
        SMapping& m = *it->second;
        if (m.destroyed)
            return nullptr;
        const auto* b = reinterpret_cast<const VyTrendBlock*>(m.base);
        if (b->magic == VYTREND_MAGIC)
            return b->size == m.blockSize ? &m : nullptr;
        // Destroyed by another process: drop the stale mapping and look again.
        if (m.lockCount > 0)
            return nullptr;
        g_generation.fetch_add(1, std::memory_order_acq_rel);
        Unmap(m);
        map.erase(it);
    }
    std::unique_ptr<SMapping> opened = OpenExisting(h);
    if (!opened)
        return nullptr;
    SMapping* raw = opened.get();
    map.emplace(h, std::move(opened));
    return raw;
}

} // namespace

VYTREND_HANDLE CreateBlock(uint32_t size)
{
    if (size < VYTREND_HEADER_SIZE || size > kMaxBlockSize)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    ReclaimOrphansLocked();
    const size_t objectSize = size + sizeof(STrailer);
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint32_t h = 0;
        if (getrandom(&h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
            return 0;
        h &= 0x7FFFFFFF; // stays positive where a caller prints it as a signed long
        if (h == 0 || Mappings().count(h))
            continue;
        const std::string name = ObjectName(h);
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return 0;
        }
        if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(objectSize)) != 0) {
            close(fd);
            shm_unlink(name.c_str());
            return 0;
        }
        void* p = mmap(nullptr, objectSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) {
            shm_unlink(name.c_str());
            return 0;
        }
        auto m = std::make_unique<SMapping>();
        m->base = static_cast<uint8_t*>(p);
        m->objectSize = objectSize;
        m->blockSize = size;
        const STrailer t{kTrailerMagic, static_cast<uint32_t>(getpid()), ProcessStartTicks(getpid())};
        std::memcpy(m->base + size, &t, sizeof t);
        auto* b = reinterpret_cast<VyTrendBlock*>(m->base);
        b->size = size;
        b->handle = h;
        b->magic = VYTREND_MAGIC;
        Mappings().emplace(h, std::move(m));
        return h;
    }
    return 0;
}

void DestroyBlock(VYTREND_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (h == 0)
        return;
    const std::string name = ObjectName(h);
    auto& map = Mappings();
    auto it = map.find(h);
    if (it == map.end()) {
        // Not mapped here: release it when it is a block object of this user.
        if (std::unique_ptr<SMapping> m = OpenExisting(h)) {
            reinterpret_cast<VyTrendBlock*>(m->base)->magic = 0;
            Unmap(*m);
            shm_unlink(name.c_str());
        }
        return;
    }
    SMapping& m = *it->second;
    if (m.destroyed)
        return;
    // Released even when its header was damaged: the mapping is known to be the block.
    reinterpret_cast<VyTrendBlock*>(m.base)->magic = 0; // other processes see it gone
    shm_unlink(name.c_str());
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    if (m.lockCount > 0) {
        m.destroyed = true;
        return;
    }
    Unmap(m);
    map.erase(it);
}

VyTrendBlock* LockBlock(VYTREND_HANDLE h)
{
    if (SMapping* m = Cached(h)) {
        m->lockCount.fetch_add(1, std::memory_order_relaxed);
        return reinterpret_cast<VyTrendBlock*>(m->base);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    SMapping* m = FindLocked(h);
    if (!m)
        return nullptr;
    m->lockCount.fetch_add(1, std::memory_order_relaxed);
    Remember(h, m);
    return reinterpret_cast<VyTrendBlock*>(m->base);
}

int UnlockBlock(VYTREND_HANDLE h)
{
    if (SMapping* m = Cached(h)) {
        int count = m->lockCount.load(std::memory_order_relaxed);
        while (count > 0 && !m->lockCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
        }
        return count > 0 ? count - 1 : 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& map = Mappings();
    auto it = map.find(h);
    if (it == map.end() || it->second->lockCount == 0)
        return 0;
    SMapping& m = *it->second;
    const int left = --m.lockCount;
    if (left == 0 && m.destroyed) {
        Unmap(m);
        map.erase(it);
    }
    return left;
}

bool LayoutFits(const VyTrendBlock* b)
{
    if (b->nAnalog > VYTREND_MAX_ANALOG || b->nDigital > VYTREND_MAX_DIGITAL || b->samples == 0)
        return false;
    const uint64_t need =
        static_cast<uint64_t>(b->samples) * (b->nDigital + 4u * b->nAnalog + 1u) + VYTREND_HEADER_SIZE;
    return need <= b->size && b->ringIndex < b->samples && b->stored <= b->samples && b->fill <= b->samples;
}

} // namespace vytrend
