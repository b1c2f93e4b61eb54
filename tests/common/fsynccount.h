// Counts the flushes to disk that the code under test asks for: this test program's own
// fsync takes the place of the C library's for everything linked into the program,
// counts the call by the kind of file and passes it on. Include in one file of a test
// program only.
#pragma once

#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fsynccount {

inline std::atomic<int> g_files{0};
inline std::atomic<int> g_folders{0};

inline void Reset()
{
    g_files = 0;
    g_folders = 0;
}

} // namespace fsynccount

extern "C" int fsync(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            ++fsynccount::g_folders;
        else
            ++fsynccount::g_files;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
