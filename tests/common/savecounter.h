// Counts the saves of a file as the file system sees them (each is a file renamed onto
// it), for the tests of the settings store and of its save timer.
#pragma once

#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

namespace testutil {

// Counts the saves of the settings file as the file system sees them: each is a file
// renamed onto it.
class CSaveCounter
{
public:
    explicit CSaveCounter(const std::filesystem::path& file) : m_name(file.filename().string())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The creations of the temporaries keep equal rename events apart (the kernel
        // merges an event with an equal one right before it).
        if (m_fd >= 0)
            inotify_add_watch(m_fd, file.parent_path().c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~CSaveCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // Saves since the last call.
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = read(m_fd, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                if ((e->mask & IN_MOVED_TO) && e->len && m_name == e->name)
                    ++count;
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return count;
    }

private:
    int m_fd = -1;
    std::string m_name;
};

} // namespace testutil
