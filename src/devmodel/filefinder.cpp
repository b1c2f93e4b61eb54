// One folder level of a folder walk (see filefinder.h).
#include "devmodel/filefinder.h"

#include "devmodel/pathutil.h"
#include "platform/paths.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

// The byte comparison breaks ties between names that differ only in case, such as "A.txt" and
// "a.txt". std::sort is not stable, so without it their order would not be fixed.
bool LessNoCaseThenBytes(const std::string& a, const std::string& b)
{
    const int order = platform::CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b;
}

// No slash is added after an empty folder, where it would turn the name into a path from the root,
// nor after a folder that already ends in one, such as "/".
std::string JoinNative(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

} // namespace

CFileFinder::CFileFinder(std::string folder, std::string patterns, std::string wildcard)
    : m_strFolder(std::move(folder)), m_strWildcard(std::move(wildcard)), m_strPatterns(std::move(patterns))
{
}

CFileFinder::~CFileFinder() = default;

bool CFileFinder::Next()
{
    // The whole folder is read here once, so entries created later are not reported. Set
    // m_strFolder and m_strWildcard before the first call and leave the folder alone afterwards,
    // because every later path is built from it.
    if (m_bFirstCall) {
        m_bFirstCall = false;
        if (DIR* dir = opendir(m_strFolder.c_str())) {
            while (const dirent* ent = readdir(dir)) {
                const std::string name = ent->d_name;
                if (name != "." && name != ".." && MatchPatternList(name, m_strWildcard))
                    m_aEntries.push_back(name);
            }
            closedir(dir);
        }
        std::sort(m_aEntries.begin(), m_aEntries.end(), LessNoCaseThenBytes);
    }
    while (m_nPos < m_aEntries.size()) {
        const std::string& name = m_aEntries[m_nPos++];
        const std::string path = JoinNative(m_strFolder, name);
        struct stat lst;
        // lstat looks at the entry itself and the statx below follows links, so a link to a folder
        // is reported with both m_bLink and m_bDirectory set.
        if (lstat(path.c_str(), &lst) != 0)
            continue; // gone since the listing
        struct statx stx;
        if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
            // A dangling link: report the link itself.
            if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
                continue;
        }
        m_strName = name;
        m_bLink = S_ISLNK(lst.st_mode);
        m_bDirectory = S_ISDIR(stx.stx_mode);
        m_tAccess = FileTimeToTime(stx.stx_atime.tv_sec);
        m_tWrite = FileTimeToTime(stx.stx_mtime.tv_sec);
        // Not every file system records a creation time; the returned mask tells, and the write
        // time stands in when it is missing.
        m_tCreation = FileTimeToTime((stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec);
        m_nSize = static_cast<uint32_t>(stx.stx_size);
        return true;
    }
    // The times and the size keep the values of the last entry. m_nPos stays at the end, so
    // further calls return false again.
    m_strName.clear();
    m_bDirectory = false;
    m_bLink = false;
    return false;
}
