// CFilePath and the path functions.
#include "appcore/filepath.h"

#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsSep(char c)
{
    return c == '/' || c == '\\';
}

// An empty path becomes "/", and a path ending with either separator stays as it is.
std::string WithSlash(std::string path)
{
    if (path.empty() || !IsSep(path.back()))
        path += '/';
    return path;
}

std::string HomeDir()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string EnvDir(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // Only an absolute value counts; a relative one is ignored like an unset variable.
    return value && *value == '/' ? value : fallback;
}

// A folder of the user's XDG folder list ("XDG_DESKTOP_DIR="$HOME/Desktop""), or the fallback.
std::string UserDir(const char* key, const std::string& fallback)
{
    // An absolute path in the environment wins over the user's list file.
    if (const char* env = std::getenv(key); env && *env == '/')
        return env;
    const fs::path file = fs::path(EnvDir("XDG_CONFIG_HOME", HomeDir() + "/.config")) / "user-dirs.dirs";
    std::string data;
    if (!platform::ReadWholeFile(file, data))
        return fallback;
    const std::string prefix = std::string(key) + "=";
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        // The last line may lack its line break; it then ends with the data, and pos moves past
        // the end to stop the loop.
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        // The key must start the line, so a line commented out with "#" does not match.
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Five is the length of "$HOME": with the home folder /home/u, "$HOME/Desktop" becomes
        // "/home/u/Desktop".
        if (value.rfind("$HOME", 0) == 0)
            value = HomeDir() + value.substr(5);
        // A value that is still not absolute is passed over, and the search goes on with the later
        // lines.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return fallback;
}

std::string TempDir()
{
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    // Symbolic links are resolved where possible; if that fails, the folder is used as it was
    // found.
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    return WithSlash((ec ? dir : canonical).string());
}

} // namespace

// Splits by text alone, without looking at the disk. "C:\proj\a.b.txt" gives the drive "C:", the
// folder "\proj\", the name "a.b" and the extension ".txt". The pieces are views into the argument
// and are copied only on return.
std::string GetPathPart(std::string_view path, int part)
{
    std::string_view drive;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        drive = path.substr(0, 2);
        rest = path.substr(2);
    }
    // The name starts after the last separator; without one it stays 0, so the folder is empty and
    // everything is the name.
    size_t nameStart = 0;
    for (size_t i = 0; i < rest.size(); ++i)
        if (IsSep(rest[i]))
            nameStart = i + 1;
    const std::string_view folder = rest.substr(0, nameStart);
    const std::string_view nameExt = rest.substr(nameStart);
    // Searching only the file name keeps a point in a folder name from starting an extension. A
    // name like ".profile" has an empty name part and is all extension.
    const size_t dot = nameExt.rfind('.');
    const std::string_view name = dot == std::string_view::npos ? nameExt : nameExt.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : nameExt.substr(dot);
    switch (part) {
    case PP_DRIVE:
        return std::string(drive);
    case PP_FOLDER:
        return std::string(folder);
    case PP_NAME:
        return std::string(name);
    case PP_EXT:
        return std::string(ext);
    case PP_DRIVE_FOLDER:
        return std::string(drive) + std::string(folder);
    case PP_NO_EXT:
        return std::string(drive) + std::string(folder) + std::string(name);
    case PP_NAME_EXT:
        return std::string(nameExt);
    default:
        return std::string(path);
    }
}

void CFilePath::SetPart(std::string_view path, int part)
{
    // The part is built as a separate string before it is assigned, so the argument may be a view
    // of this object's own text.
    m_strPath = GetPathPart(path, part);
}

void CFilePath::AddBackslash()
{
    // The size test comes first because back() must not be called on an empty string.
    if (m_strPath.size() < 2 || IsSep(m_strPath.back()))
        return;
    m_strPath += '/';
}

// Each case builds the full path of the place, and SetPart then cuts out the wanted part. A place
// that cannot be determined leaves the path empty. Folders end with a separator, so asking for
// their PP_NAME gives an empty text.
CFilePath::CFilePath(int kind, int part)
{
    std::string path;
    std::error_code ec;
    switch (kind) {
    case SP_PROGRAM_FILE:
        path = (platform::ProgramDir() / platform::ProgramFile().filename()).string();
        break;
    case SP_PROGRAM_DIR:
        path = WithSlash(platform::ProgramDir().string());
        break;
    case SP_CURRENT_DIR: {
        // The error code form reports a failure, such as a current folder that was deleted,
        // without throwing.
        const fs::path cwd = fs::current_path(ec);
        if (!ec)
            path = WithSlash(cwd.string());
        break;
    }
    case SP_WINDOWS_DIR:
        path = WithSlash(EnvDir("XDG_CONFIG_HOME", HomeDir() + "/.config"));
        break;
    case SP_SYSTEM_DIR:
        path = "/usr/lib/";
        break;
    case SP_TEMP_DIR:
        path = TempDir();
        break;
    case SP_TEMP_FILE: {
        std::string name = TempDir() + "vaskXXXXXX";
        // mkstemp replaces the six X characters in place and creates the file, so the name is
        // taken over only on success. Just the descriptor is closed: the file stays on disk, and
        // removing it is left to the caller.
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) {
            ::close(fd);
            path = name;
        }
        break;
    }
    case SP_PROGRAM_FILES:
        path = "/opt/";
        break;
    case SP_APP_DATA:
        path = WithSlash(EnvDir("XDG_DATA_HOME", HomeDir() + "/.local/share"));
        break;
    case SP_DESKTOP:
        path = WithSlash(UserDir("XDG_DESKTOP_DIR", HomeDir() + "/Desktop"));
        break;
    case SP_PERSONAL:
        path = WithSlash(UserDir("XDG_DOCUMENTS_DIR", HomeDir() + "/Documents"));
        break;
    default:
        break;
    }
    SetPart(path, part);
}

bool GetModuleDir(const CUiLibrary* module, std::string* folder)
{
    // The "x" stands in for a file name, so that cutting after the last separator leaves the
    // program folder itself.
    const std::string file = module ? module->GetFile().string() : (platform::ProgramDir() / "x").string();
    size_t sep = std::string::npos;
    for (size_t i = 0; i < file.size(); ++i)
        if (IsSep(file[i]))
            sep = i;
    if (sep == std::string::npos)
        return false;
    if (folder)
        *folder = file.substr(0, sep + 1);
    return true;
}

size_t ExpandLongPath(std::string_view path, std::string* out)
{
    std::string result;
    std::error_code ec;
    // The text is passed on unchanged, and an error during the lookup counts as missing.
    if (!path.empty() && fs::exists(fs::path(path), ec))
        result = path;
    if (out)
        *out = result;
    return result.size();
}

// The argument is rewritten only on success; each failure returns before it is touched.
bool ResolvePathCase(std::string& path)
{
    if (path.empty())
        return false;
    // Components between separators must not be empty (a trailing separator aside).
    for (size_t i = 1; i + 1 < path.size(); ++i)
        if (IsSep(path[i]) && IsSep(path[i + 1]))
            return false;
    // A lone "/" is not treated as trailing, since trimming it would leave an empty path.
    const bool trailing = path.size() > 1 && IsSep(path.back());
    const std::string trimmed = trailing ? path.substr(0, path.size() - 1) : path;
    const auto resolved = platform::ResolvePathNoCase(fs::path(trimmed));
    if (!resolved)
        return false;
    // The trailing separator comes back as "/", even if it was a "\".
    path = resolved->string() + (trailing ? "/" : "");
    return true;
}

bool CreateDirectoryChain(std::string_view folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(folder), ec);
    // The return value of create_directories is not used, because it is false for a folder that
    // already existed. The final check decides instead, so an existing folder counts as success.
    return !ec && fs::is_directory(fs::path(folder), ec);
}

std::time_t GetFileCreationTime(std::string_view path)
{
    if (path.empty())
        return 0;
    // statx needs a terminated string, which a string_view does not promise.
    const std::string p(path);
    struct statx sx
    {
    };
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) == 0) {
        // The mask tells whether the file system supplied a creation time at all.
        if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec > 0)
            return static_cast<std::time_t>(sx.stx_btime.tv_sec);
        // An existing file whose change time is not positive gives 1, because 0 means that there
        // is no file.
        return sx.stx_ctime.tv_sec > 0 ? static_cast<std::time_t>(sx.stx_ctime.tv_sec) : 1;
    }
    return 0;
}

bool IsSourceTreeBuild()
{
    std::error_code ec;
    const fs::path dir = platform::ProgramDir();
    // The parent folder is checked too, for a program built into a subfolder of the build tree; a
    // lookup error counts as not found.
    return fs::exists(dir / "CMakeCache.txt", ec) || fs::exists(dir.parent_path() / "CMakeCache.txt", ec);
}
