// The program, configuration and documents folders and the case-insensitive file lookup
// (the ASCII case helpers declared beside them are in nocase.cpp).
#include "platform/paths.h"

#include "platform/privatefolder.h"
#include "platform/programfile.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

fs::path ProgramFile()
{
    return fs::path(ProgramFilePath());
}

fs::path ProgramDir()
{
    if (const char* dir = std::getenv("VASKORA_PROGRAM_DIR"); dir && *dir)
        return fs::path(dir);
    return ProgramFile().parent_path();
}

fs::path ConfigDir(std::string* problem)
{
    fs::path dir;
    if (const char* env = std::getenv("VASKORA_CONFIG_DIR"); env && *env)
        dir = env;
    else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        dir = fs::path(xdg) / "Vaskora";
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = fs::path(home) / ".config" / "Vaskora";
    else {
        // The shared temporary folder: only a folder of our own that nobody else can
        // reach, or another user could plant a link there and receive the settings.
        std::error_code tempError;
        fs::path temp = fs::temp_directory_path(tempError);
        if (tempError)
            temp = "/tmp";
        dir = temp / ("vaskora-" + std::to_string(geteuid()));
        if (!EnsurePrivateFolder(dir, true, problem))
            return {};
        return dir;
    }
    // The settings are the user's alone: missing folders are made with mode 0700.
    CreatePrivateFolders(dir);
    return dir;
}

fs::path DocumentsDir()
{
    std::error_code ec;
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env && fs::is_directory(env, ec))
        return fs::path(env);
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return fs::temp_directory_path();
    const fs::path documents = fs::path(home) / "Documents";
    if (fs::is_directory(documents, ec))
        return documents;
    return fs::path(home);
}

namespace {

// The names of a folder by their lower-case form (the first in name order of each),
// as listed while the folder's modification time was `mtime`.
struct SFolderNames
{
    fs::file_time_type mtime;
    std::unordered_map<std::string, std::string> folded;
};

// The listings kept, by folder (made on first use: a look-up may come before this file's
// globals are made).
struct SFolderListings
{
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const SFolderNames>> byFolder;
};

SFolderListings& Listings()
{
    static SFolderListings* listings = new SFolderListings; // never destroyed: look-ups may come at exit
    return *listings;
}

constexpr size_t kMaxFoldersKept = 64;
// A folder changed this recently may change again within the file system's time
// resolution without its time moving: its listing is not kept.
constexpr auto kSettledFor = std::chrono::seconds(2);

// The folder's names when a listing of them is kept and the folder has not changed since
// (adding, removing or renaming an entry moves the folder's modification time); else a
// fresh listing, kept when the folder had been left alone for a while before it.
std::shared_ptr<const SFolderNames> FolderNames(const fs::path& dir)
{
    std::error_code ec;
    const fs::file_time_type mtime = fs::last_write_time(dir, ec);
    if (ec)
        return nullptr;
    // A relative folder is another one after a change of the working folder.
    const std::string key = fs::absolute(dir, ec).string();
    if (ec)
        return nullptr;
    SFolderListings& kept = Listings();
    {
        const std::lock_guard<std::mutex> lock(kept.lock);
        const auto it = kept.byFolder.find(key);
        if (it != kept.byFolder.end() && it->second->mtime == mtime)
            return it->second;
    }
    const fs::file_time_type listedAt = fs::file_time_type::clock::now();
    auto names = std::make_shared<SFolderNames>();
    names->mtime = mtime;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        auto [slot, added] = names->folded.try_emplace(ToLowerAscii(entry), entry);
        if (!added && entry < slot->second)
            slot->second = std::move(entry);
    }
    if (ec)
        return nullptr;
    if (mtime + kSettledFor < listedAt) {
        const std::lock_guard<std::mutex> lock(kept.lock);
        if (kept.byFolder.size() >= kMaxFoldersKept)
            kept.byFolder.clear();
        kept.byFolder[key] = names;
    }
    return names;
}

} // namespace

std::optional<fs::path> FindFileNoCase(const fs::path& dir, std::string_view name)
{
    std::error_code ec;
    const fs::path exact = dir / fs::path(std::string(name));
    if (fs::exists(exact, ec))
        return exact;
    // Take the first match in name order, so the answer does not depend on the order the
    // file system lists entries in. A name with a separator is no entry of the folder.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    const std::shared_ptr<const SFolderNames> names = FolderNames(dir);
    if (!names)
        return std::nullopt;
    const auto it = names->folded.find(ToLowerAscii(name));
    if (it == names->folded.end())
        return std::nullopt;
    return dir / it->second;
}

std::optional<fs::path> ResolvePathNoCase(const fs::path& path)
{
    fs::path result = path.root_path();
    if (result.empty())
        result = ".";
    for (const fs::path& part : path.relative_path()) {
        const std::string name = part.string();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            result /= "..";
            continue;
        }
        const auto found = FindFileNoCase(result, name);
        if (!found)
            return std::nullopt;
        result = *found;
    }
    return result;
}

} // namespace platform
