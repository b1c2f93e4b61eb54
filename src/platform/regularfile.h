// The one way a file that a user or another file names is read or opened for writing.
//
// Reading looks at the path first and opens only a regular file, without waiting (a FIFO,
// a socket, a device or a folder is refused before anything is opened), confirms after the
// open that the descriptor is a regular file, and reads no more than a limit that fits the
// kind of file; a longer file is refused, not cut. Nothing here waits for a peer.
//
// Writing (OpenRegularFileForWriting) and the savers in atomicfile.h and appendfile.h all
// look at the target with ResolveSaveTarget: a symbolic link is written through, except a
// link in a folder that everybody may write to and that has the sticky bit (like /tmp),
// which is followed only when it belongs to the user or to the folder's owner (the
// system's own rule for such folders; otherwise anyone could plant a link there that turns
// a save against the user who runs it). Reading follows the same rule.
//
// Any thread; no state. The functions return 0 or an error number: the system's, or one
// of the program's own below (FileErrorText in appcore gives the texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <sys/types.h>

struct stat;

namespace platform {

// A path that names a symbolic link in a sticky folder that everybody may write to, the
// link belonging to neither the user nor the folder's owner.
constexpr int kErrForeignLink = 0x4001;
// A file longer than the limit of its kind.
constexpr int kErrFileTooLarge = 0x4002;

// Limits of the files the program reads whole, by kind; each is far above any file of
// that kind the program writes, and named in a refusal.
constexpr std::uintmax_t kProjectFileLimit = std::uintmax_t{256} << 20; // projects and archives
constexpr std::uintmax_t kSettingsFileLimit = std::uintmax_t{64} << 20; // settings and INI files
constexpr std::uintmax_t kImportFileLimit = std::uintmax_t{256} << 20;  // imported and other data files
constexpr std::uintmax_t kTemplateFileLimit = std::uintmax_t{16} << 20; // lists, templates, profiles

// Reads the regular file `path` into `data`, followed by `nPadding` zero bytes that `size`
// does not count. 0 on success; else ENOENT and the system's other errors, EISDIR,
// kErrNotRegularFile (a FIFO, socket or device, also behind a link), ELOOP,
// kErrForeignLink, or kErrFileTooLarge (more than nLimit bytes). `info` (when given)
// receives the status of the file as it was opened.
int ReadRegularFile(const std::filesystem::path& path, std::uintmax_t nLimit, std::unique_ptr<char[]>& data,
                    size_t& size, size_t nPadding = 0, struct stat* info = nullptr);
// The same into a string.
int ReadRegularFile(const std::filesystem::path& path, std::uintmax_t nLimit, std::string& text);

// Opens the regular file `path` for reading without waiting and after the same checks,
// for a reader that streams; the caller closes `fd`. nLimit as above (checked at the open).
int OpenRegularFile(const std::filesystem::path& path, std::uintmax_t nLimit, int& fd);

// An input stream on a regular file opened by OpenRegularFile, for readers that parse as
// they go (imports whose layout is read piece by piece). Failed (and Error() set) when the
// path is refused or cannot be opened.
class CRegularFileStream : public std::istream
{
public:
    CRegularFileStream(const std::filesystem::path& path, std::uintmax_t nLimit);
    ~CRegularFileStream() override;
    int Error() const { return m_nError; }

private:
    std::unique_ptr<std::streambuf> m_pBuf;
    int m_nError = 0;
};

// Opens the file a save of `path` writes in place (a log, a recording): the target that
// ResolveSaveTarget names, never through a link and without waiting. Flags: kCreate makes
// a missing file (mode 0666 less the process's mask), kTruncate drops the old content but
// only after the file was found to be a regular one, kAlsoRead opens it for reading too;
// the position is the file's start. The caller closes `fd`. 0 or the errors
// of ResolveSaveTarget and of the open (kErrNotRegularFile for anything but a regular file).
enum : unsigned {
    kCreate = 1,
    kTruncate = 2,
    kAlsoRead = 4,
};
int OpenRegularFileForWriting(const std::filesystem::path& path, unsigned flags, int& fd);

// True for an error that says the path names no regular file the program may use (a
// folder, a FIFO, socket or device, a chain of links, someone else's link in a shared
// folder, a file too large), as opposed to one the system gave for a file as such.
bool IsRefusedPath(int nError);

// The cause of a failed read or write as an English text (the system's text, or the
// program's own for the errors above and kErrNotRegularFile), for logs and stderr; the
// interface's texts come from appcore's FileErrorText. nLimit: the limit a file that was
// too large went past.
std::string FileErrorCause(int nError, std::uintmax_t nLimit = 0);

} // namespace platform
