// Making sure a folder is private to the user before it is used.
#include "platform/privatefolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

// Creates folders with mode 0700 and checks that one is fit for private use. EnsurePrivateFolder
// makes at most the last level, then judges a single lstat result in turn: link, type, owner,
// rights; the first failed test ends it with its reason. CreatePrivateFolders makes a whole chain
// of levels but checks neither owner nor rights.
bool EnsurePrivateFolder(const std::filesystem::path& dir, bool create, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (dir.empty())
        return fail("no folder given");
    // An existing entry is no failure here, since the tests below decide whether it will do.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + dir.string() + ": " + std::strerror(errno));
    struct stat st
    {
    };
    if (::lstat(dir.c_str(), &st) != 0)
        return fail(dir.string() + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return fail(dir.string() + " is a link, not a private folder of this user");
    if (!S_ISDIR(st.st_mode))
        return fail(dir.string() + " is not a folder");
    if (st.st_uid != ::geteuid())
        return fail(dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    // Mode 0750 gives 0750 & 077 = 050, so it is refused.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail(dir.string() + " is open to the group or to others (mode " + mode + ", 0700 expected)");
    }
    return true;
}

bool CreatePrivateFolders(const std::filesystem::path& dir)
{
    std::error_code ec;
    if (dir.empty() || std::filesystem::is_directory(dir, ec))
        return !dir.empty();
    // The missing levels from the outermost in.
    std::filesystem::path path;
    for (const auto& part : dir) {
        path /= part;
        // Levels that exist already, the root included, answer EEXIST and are passed over.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return std::filesystem::is_directory(dir, ec);
}

} // namespace platform
