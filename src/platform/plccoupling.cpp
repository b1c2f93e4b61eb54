// Coupling to the PLC programming tool.
#include "platform/plccoupling.h"

#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/processrunner.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "platform/textutil.h"
#include "platform/windowrecord.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plc {

namespace {

// The project files named in a title end with this extension.
constexpr std::string_view kProExtension = ".pro";

// The menu functions and GetCoDeSysProject all pick their window here, so with two instances of
// the tool running each of them gives up instead of guessing which one is meant.
std::optional<platform::SWindowRecord> TheToolWindow()
{
    std::vector<platform::SWindowRecord> windows = platform::FindWindowRecordsByClass(kWindowClass);
    if (windows.size() != 1)
        return std::nullopt;
    return std::move(windows.front());
}

// The menu recorded with the window is checked first: `id` is posted only when it sits right after
// the given separator, so a menu laid out differently gets no command at all.
bool PostMenuCommand(const platform::SWindowRecord& window, int separator, int id)
{
    if (!MenuHasCommandAfterSeparator(window.m_menu, separator, id))
        return false;
    platform::SWindowMessage m;
    m.m_nMsg = platform::kWmCommand;
    m.m_wParam = id;
    return platform::PostToWindowRecord(window.m_nHandle, m);
}

// An integer at the start of `text` (after blanks); the rest after it.
bool TakeInt(std::string_view& text, int& value)
{
    // The blanks go even when no number follows. from_chars takes a leading '-' but no '+', and
    // leaves `value` as it was when there are no digits or the number does not fit an int.
    text = platform::TrimLeft(text);
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc())
        return false;
    text.remove_prefix(static_cast<size_t>(p - text.data()));
    return true;
}

// Skips one word (a run of characters other than blanks) after blanks.
bool SkipWord(std::string_view& text)
{
    text = platform::TrimLeft(text);
    size_t n = 0;
    while (n < text.size() && text[n] != ' ' && text[n] != '\t')
        ++n;
    text.remove_prefix(n);
    return n > 0;
}

// Fills a file that MakeTempFileName has already made. There is no O_CREAT, so a file that has
// gone missing is a failure and is not made anew under default permissions.
bool WriteNewFile(const std::string& path, const std::string& text)
{
    // The name was made exclusively in the private folder; a link put in its place since
    // is not followed.
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from `done` until all of it is
    // out.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // An error in storing the data may surface only at close, so its result counts as part of the
    // write.
    return close(fd) == 0;
}

// Gives an empty text for a missing, empty or refused file. ReadBatchCounts turns that into -1 for
// both counts, so an unreadable log does not pass for a good run.
std::string ReadSmallFile(const std::string& path)
{
    // A log is read up to 1 MiB from its end: the last line is what counts.
    constexpr std::streamoff kMax = 1 << 20;
    // A regular file only, opened without waiting (platform/regularfile.h); its size
    // does not matter, only its end is read.
    platform::CRegularFileStream in(path, UINTMAX_MAX);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    // In a longer log the cut may fall inside a line, which does no harm as long as the last line
    // fits in the part read. A log of 1,500,000 bytes is read from offset 451,424.
    const std::streamoff from = size > kMax ? size - kMax : 0;
    in.seekg(from);
    std::string text(static_cast<size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since its size was taken; the bytes not read are dropped so that no
    // NUL padding is parsed as log text.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

} // namespace

// For `"/opt/my tool/x" "%1"` the result is `/opt/my tool/x`, while `/opt/x %1` gives `/opt/x`.
// With no closing quote everything after the first one is taken, and a text that starts with a
// blank gives an empty path, which FindCoDeSysExe reports as a failure.
std::string CutCommandLine(const std::string& commandLine)
{
    if (!commandLine.empty() && commandLine.front() == '"') {
        const size_t close = commandLine.find('"', 1);
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return commandLine.substr(0, commandLine.find_first_of(" \t"));
}

// "Tool - Pump.pro*" gives "Pump.pro" with `modified` set, and "Tool - Pump.pro - [MAIN]" gives
// "Pump.pro" without it. The outputs are reset first, but may hold something after a false return,
// so they count only on true.
bool ProjectNameFromTitle(const std::string& title, std::string& name, bool& modified)
{
    name.clear();
    modified = false;
    const size_t dash = title.find(" - ");
    if (dash == std::string::npos)
        return false;
    const std::string rest = title.substr(dash + 3);
    // The ".pro" that ends the file name: followed by the end, the "*" or a blank.
    size_t end = std::string::npos;
    for (size_t at = 0; at + kProExtension.size() <= rest.size(); ++at) {
        if (!platform::EqualsNoCase(std::string_view(rest).substr(at, kProExtension.size()), kProExtension))
            continue;
        const size_t after = at + kProExtension.size();
        // The check of the next character passes over a ".pro" inside a longer word, as in
        // "a.project.pro", where only the second one ends the name.
        if (after == rest.size() || rest[after] == '*' || rest[after] == ' ' || rest[after] == '\t') {
            end = after;
            break;
        }
    }
    if (end == std::string::npos)
        return false;
    // One character more than the name is taken when there is one, so that a "*" right behind it
    // can be seen; a blank taken this way is trimmed off below.
    std::string text = rest.substr(0, end + 1 <= rest.size() ? end + 1 : end);
    if (!text.empty() && text.back() == '*') {
        modified = true;
        text.pop_back();
    }
    name = std::string(platform::Trim(text));
    // A bare ".pro" with nothing before it is no file name.
    return platform::EndsWithNoCase(name, kProExtension) && name.size() > kProExtension.size();
}

// Separators are counted from 1. For a popup of {10, separator, 20, 21, separator, 30}, separator
// 2 with id 30 matches, but separator 1 with id 21 does not, as only the item directly behind the
// separator is compared.
bool MenuHasCommandAfterSeparator(const std::vector<std::vector<int>>& menu, int separator, int id)
{
    if (menu.size() <= 1)
        return false;
    const std::vector<int>& popup = menu[0].size() < 10 ? menu[1] : menu[0];
    int seen = 0;
    for (size_t i = 0; i < popup.size(); ++i) {
        if (popup[i] != platform::kMenuSeparator)
            continue;
        // The n-th separator settles the answer either way: a separator that ends the popup has no
        // item behind it and gives false.
        if (++seen == separator)
            return i + 1 < popup.size() && popup[i + 1] == id;
    }
    return false;
}

// For "a:b: 0 errors 2 warnings" the counts are 0 and 2. A line that breaks off after the first
// number leaves `warnings` at -1, so a caller must test both counts for 0 and not merely for "no
// errors found".
void ReadBatchCounts(const std::string& logText, int& errors, int& warnings)
{
    errors = warnings = -1;
    std::string_view text(logText);
    // The last line that holds more than blanks.
    std::string_view last;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        if (!platform::Trim(line, " \t\r").empty())
            last = line;
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    // "<...>:<...>: <errors> <word> <warnings> <word>", both parts before the colons
    // not empty.
    const size_t first = last.find(':');
    if (first == 0 || first == std::string_view::npos)
        return;
    const size_t second = last.find(':', first + 1);
    if (second == first + 1 || second == std::string_view::npos)
        return;
    std::string_view rest = last.substr(second + 1);
    int e = 0, w = 0;
    if (!TakeInt(rest, e))
        return;
    errors = e;
    if (!SkipWord(rest) || !TakeInt(rest, w))
        return;
    warnings = w;
}

bool IsSafeCommandPath(const std::string& path)
{
    // The length 4 is given because the NUL is one of the characters sought; without it the string
    // would end before the NUL and such a path would pass.
    return !path.empty() && path.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos;
}

// The log is opened before the project command so that the command's outcome lands in it. "file
// quit" must stay last: RunCoDeSysBatch waits for the tool to end and would otherwise run into its
// time-out.
std::string MakeCommandFileText(bool bImport, const std::string& log, const std::string& file)
{
    if (!IsSafeCommandPath(log) || !IsSafeCommandPath(file))
        return {};
    std::string text;
    text += "echo onerror continue\n";
    text += "echo replace yesall\n";
    text += "echo query off ok\n";
    text += "out open \"" + log + "\"\n";
    text += std::string(bImport ? "project import \"" : "project export \"") + file + "\"\n";
    text += "file save\n";
    text += "file quit\n";
    return text;
}

std::vector<std::string> BatchArguments(const std::string& project, const std::string& commandFile)
{
    // Each element is an argument of its own, so a project path with blanks needs no quotes here,
    // unlike the paths inside the command file.
    return {project, "/noinfo", "/show", "hide", "/cmd", commandFile};
}

// Three look-ups build on each other: the extension's default value names the class, the class's
// default value must be the expected one, and the class's open command holds the program. Whether
// the program exists is not checked here; a stale entry shows up when it is started.
bool FindCoDeSysExe(std::string& path)
{
    path.clear();
    const CRegistry& reg = CRegistry::Instance();
    std::string cls, value, command;
    if (!reg.GetString(HKey::ClassesRoot, kProjectExtensionKey, "", cls) || cls.empty())
        return false;
    if (!reg.GetString(HKey::ClassesRoot, cls, "", value) || !platform::EqualsNoCase(value, kProjectClassValue))
        return false;
    if (!reg.GetString(HKey::ClassesRoot, cls + kOpenCommandKey, "", command))
        return false;
    path = CutCommandLine(command);
    return !path.empty();
}

bool GetCoDeSysFolder(std::string& folder)
{
    std::string exe;
    if (!FindCoDeSysExe(exe))
        return false;
    folder = fs::path(exe).parent_path().string();
    // A command registered as a bare program name has no folder part and counts as a failure.
    return !folder.empty();
}

bool GetCoDeSysIni(std::string& path)
{
    std::string folder;
    if (!GetCoDeSysFolder(folder))
        return false;
    path = (fs::path(folder) / kIniName).string();
    return true;
}

int CountCoDeSysWindows()
{
    return static_cast<int>(platform::FindWindowRecordsByClass(kWindowClass).size());
}

// The title gives only the name and the "*", so the folder has to come from the tool's settings
// file. `modified` is set from the title before the path is found, so it means something only when
// the result is true.
bool GetCoDeSysProject(std::string& path, bool& modified)
{
    path.clear();
    modified = false;
    const std::optional<platform::SWindowRecord> window = TheToolWindow();
    if (!window)
        return false;
    std::string name;
    if (!ProjectNameFromTitle(window->m_strTitle, name, modified))
        return false;
    std::string found;
    std::string ini;
    if (GetCoDeSysIni(ini) && fs::is_regular_file(ini)) {
        for (int i = 0; i < kIniProjectKeys && found.empty(); ++i) {
            std::string key = platform::GetPrivateProfileString(kIniSection, "Project" + std::to_string(i), "", ini);
            if (key.size() > 260)
                key.resize(260);
            // Only the last component of the stored path is compared, so a title that shows a full
            // path matches no entry and is left to the absolute-path case below.
            if (!key.empty() && platform::EqualsNoCase(fs::path(key).filename().string(), name))
                found = key;
        }
    }
    if (found.empty() && fs::path(name).is_absolute())
        found = name;
    if (found.empty())
        return false;
    // Only a regular file counts, looked at before it is opened (a FIFO's open waits).
    if (int fd = -1; platform::OpenRegularFile(found, UINTMAX_MAX, fd) == 0)
        close(fd);
    else
        return false;
    path = found;
    return true;
}

bool SaveCoDeSysProject()
{
    std::string path;
    bool modified = false;
    if (!GetCoDeSysProject(path, modified))
        return false;
    // The window is looked up afresh, as the tool may have been closed or a second one started
    // since the project was found.
    const std::optional<platform::SWindowRecord> window = TheToolWindow();
    return window && PostMenuCommand(*window, 1, kCmdSaveProject);
}

bool ReloadCoDeSysProject()
{
    const std::optional<platform::SWindowRecord> window = TheToolWindow();
    return window && PostMenuCommand(*window, 4, kCmdReloadProject);
}

bool ExportCoDeSysProject(const std::string& project, const std::string& file, int timeoutMs, int* pError)
{
    return RunCoDeSysBatch(false, project, file, timeoutMs, pError);
}

bool ImportIntoCoDeSysProject(const std::string& project, const std::string& file, int timeoutMs)
{
    return RunCoDeSysBatch(true, project, file, timeoutMs);
}

// Works through two temporary files: the command file tells the tool what to do, and the log, made
// empty beforehand, brings back the result. Both are removed on each path that made them.
bool RunCoDeSysBatch(bool bImport, const std::string& project, const std::string& file, int timeoutMs, int* pError)
{
    // The cause of a failure: the system's error where a call failed, else what stands for
    // the tool's own failure.
    int error = 0;
    // Returns false so that callers can write `return fail(...)`. A cause of 0 becomes EIO, so a
    // failure is not reported as "no error".
    const auto fail = [&](int nError) {
        if (pError)
            *pError = nError != 0 ? nError : EIO;
        return false;
    };
    std::string exe, folder;
    if (!FindCoDeSysExe(exe) || !GetCoDeSysFolder(folder))
        return fail(ENOENT);
    if (!IsSafeCommandPath(project) || !IsSafeCommandPath(file))
        return fail(EINVAL);
    std::string commandFile, logFile;
    if (!MakeTempFileName(commandFile))
        return fail(errno);
    bool ok = false;
    if (MakeTempFileName(logFile)) {
        const std::string text = MakeCommandFileText(bImport, logFile, file);
        if (text.empty()) {
            error = EINVAL;
        } else if (!WriteNewFile(commandFile, text)) {
            error = errno;
        } else {
            // An older export is removed before the run, so that a file found afterwards comes
            // from this run.
            if (!bImport)
                unlink(file.c_str());
            CProcessRunner runner;
            if (runner.Start(exe, BatchArguments(project, commandFile), folder)) {
                if (runner.Wait(timeoutMs)) {
                    int errors = -1, warnings = -1;
                    ReadBatchCounts(ReadSmallFile(logFile), errors, warnings);
                    // Counts of -1 fail this test as well, so a tool that ended without writing a
                    // complete result line counts as failed.
                    ok = errors == 0 && warnings == 0;
                    // The tool ended and reported errors: it could not write the file.
                    error = EIO;
                } else {
                    // The tool is stopped before its command file, log and export are removed
                    // below.
                    runner.Kill();
                    error = ETIMEDOUT;
                }
            } else {
                error = errno != 0 ? errno : ENOEXEC;
            }
        }
        unlink(logFile.c_str());
    } else {
        error = errno;
    }
    unlink(commandFile.c_str());
    // A failed export leaves nothing that could pass for its result.
    if (!ok && !bImport)
        unlink(file.c_str());
    // `pError` is left untouched on success, so callers should look at it only after false.
    return ok || fail(error);
}

// A TMPDIR that is not absolute is ignored, since it would depend on the working folder. With
// "/var/tmp//" and user id 1000 the folder is "/var/tmp/Vaskora-1000"; the user id keeps the
// folders of different users apart.
std::string TempFolder(std::string* error)
{
    std::string base = "/tmp";
    if (const char* env = std::getenv("TMPDIR"); env && *env == '/')
        base = env;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string dir = base + "/Vaskora-" + std::to_string(geteuid());
    return platform::EnsurePrivateFolder(dir, true, error) ? dir : std::string();
}

bool MakeTempFileName(std::string& path)
{
    path.clear();
    const std::string folder = TempFolder();
    if (folder.empty())
        return false;
    // mkstemps replaces the six X in place, and its 4 is the length of ".tmp"; a change to the
    // suffix must change both.
    std::string name = folder + "/CDSXXXXXX.tmp";
    // mkstemps creates exclusively: an existing name, a link among them, is never opened.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return false;
    // Only the name is handed on, and the empty file stays to keep it taken. Removing it is up to
    // the caller.
    close(fd);
    path = name;
    return true;
}

} // namespace plc
