#include "relayfolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pravik {

namespace {

std::string DefaultFolder()
{
    if (const char* env = std::getenv(kFolderEnv); env && *env)
        return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        return std::string(run) + "/vaskora-relay";
    return "/tmp/vaskora-relay-" + std::to_string(geteuid());
}

} // namespace

std::string RelayFolder(bool create, std::string* error)
{
    const std::string dir = DefaultFolder();
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create " + dir + ": " + std::strerror(errno);
        return {};
    }
    // The folder itself, never what a link in its place points at.
    struct stat st
    {
    };
    if (::lstat(dir.c_str(), &st) != 0) {
        if (error)
            *error = dir + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        if (error)
            *error = dir + " is not a private folder of this user (mode 0700 expected)";
        return {};
    }
    return dir;
}

std::string TerminalLink(const std::string& folder, int address)
{
    return folder + "/" + std::to_string(address);
}

} // namespace pravik
