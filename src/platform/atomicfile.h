// CAtomicFile: replaces a file so that its readers only ever see the old or the new
// content. The bytes go to a temporary file beside the target, created exclusively under
// a random name (never through a link), flushed to disk and renamed over the target;
// the folder is flushed after the rename. Temporary files that an interrupted save left
// for the same target are removed by the next save of it.
//
// The target is looked at first (ResolveSaveTarget): a symbolic link is written through,
// so the file it names is replaced in its own folder and the link stays (but not a link
// that someone else planted in a shared folder, see regularfile.h); a path that
// exists and is not a regular file (a folder, a device, a FIFO, a socket) is refused and
// nothing is created. Every save of the program that writes a temporary file and renames
// it goes through that function.
//
// One object per save, used by the thread that saves; it owns its two descriptors (the
// folder and the temporary file) and closes them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The error number of a save whose target exists and is neither a regular file nor a
// folder (a device, a FIFO, a socket): no system error says that. A folder gives EISDIR.
constexpr int kErrNotRegularFile = 0x4000;

// The file that a save of `path` replaces. A symbolic link is followed to the path it
// names (relative to the link's folder), through a chain of links too; the path found
// need not exist (a link that names no file yet creates it). Returns 0 with that path in
// `resolved`; EISDIR for a folder, kErrNotRegularFile for any other file that is not a
// regular one, ELOOP for a chain of more than 40 links, kErrForeignLink for a link in a
// sticky folder that everybody may write to which belongs to neither the user nor the
// folder's owner (regularfile.h), or the system's error of looking at a path.
int ResolveSaveTarget(const std::filesystem::path& path, std::filesystem::path& resolved);

class CAtomicFile
{
public:
    // Open flags.
    enum : unsigned {
        kCreateFolders = 1, // create missing folders of the target (mode 0700 with kPrivate)
        kPrivate = 2,       // the file gets mode 0600 (the user's alone), whatever the target had
    };

    CAtomicFile() = default;
    // An open file that was not committed is abandoned (its temporary removed).
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates the temporary file for `target` (the file ResolveSaveTarget names); false
    // when the target is refused, the folder cannot be used or the file cannot be created.
    // Removes stale temporaries of the same target first.
    bool Open(const std::filesystem::path& target, unsigned flags = 0);
    // Appends bytes; false (and the save is failed) when the disk write fails.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view data) { return Write(data.data(), data.size()); }
    // Flushes the file, gives it the target's access rights (a new file gets the usual
    // rights less the process's mask; kPrivate: 0600 always), renames it over the target and flushes the
    // folder. False when any step fails; the target then keeps its old content (unless
    // only the folder flush failed) and no temporary file is left.
    bool Commit();
    // Drops the temporary file; the target is untouched.
    void Abandon();

    bool IsOpen() const { return m_fd >= 0; }
    // The system's error number of the step that failed last (0: none, or not one the
    // system reported, such as a target without a file name).
    int GetError() const { return m_nError; }
    // Name of the temporary file inside the target's folder (empty when not open).
    const std::string& TempName() const { return m_strTemp; }

    // The name prefix of temporary files for a target named `targetName`; a temporary
    // is this prefix, the writing process's id, "." and 12 random letters or digits.
    static std::string TempPrefix(std::string_view targetName);
    // True when `fileName` is one of our temporaries for `targetName` (also the older
    // "<name>.tmp~<pid>" form of the archive writer); pid receives the writer's id.
    static bool IsTempOf(std::string_view fileName, std::string_view targetName, pid_t* pid);
    // Removes the temporaries of `target` that are no longer in use: not locked by a
    // writer, and their process gone (or its id reused by a process that started later).
    static void RemoveStaleTemps(const std::filesystem::path& target);

private:
    static void RemoveStaleTemps(int dirFd, std::string_view targetName);

    int m_dirFd = -1;
    int m_fd = -1;
    bool m_bFailed = false;
    bool m_bPrivate = false;
    int m_nError = 0;
    std::filesystem::path m_target;
    std::string m_strTarget; // file name inside the folder
    std::string m_strTemp;
};

} // namespace platform
