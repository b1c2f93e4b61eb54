// Coupling to the outside PLC programming tool (the Qv108's engineering): finding the
// tool through the classes root of the settings store, finding its running main window
// through the window records, posting menu commands to it, and driving it in batch mode
// with a command file, an argument vector and a time-out (CProcessRunner).
//
// Every function reports failure by false and shows nothing; the callers tell the user.
// Any thread, but the batch calls block their caller up to the time-out given.
//
// Temporary files live in the user's private folder "Vaskora-<uid>" below the temporary
// folder ($TMPDIR, else /tmp): made with mode 0700, owned by the user and never a link;
// each file is created exclusively (an existing name or a link in its place is never
// opened) with the prefix "CDS".
#pragma once

#include <string>
#include <vector>

namespace plc {

// Outside names fixed by the tool.
inline constexpr const char* kProjectExtensionKey = ".PRO";
inline constexpr const char* kProjectClassValue = "CoDeSys-Project";
inline constexpr const char* kOpenCommandKey = "\\shell\\open\\command";
inline constexpr const char* kWindowClass = "CoDeSys_Frame";
inline constexpr const char* kIniName = "CoDeSys.ini";
inline constexpr const char* kIniSection = "CoDeSys";
inline constexpr int kIniProjectKeys = 9; // "Project0" .. "Project8"
inline constexpr int kCmdSaveProject = 45003;
inline constexpr int kCmdReloadProject = 45020;
// The time-out the callers give a batch run.
inline constexpr int kBatchTimeoutMs = 30000;

// The program path of a registered command line: the text between the first two quotes
// when it begins with one, else the text up to the first blank or tab.
std::string CutCommandLine(const std::string& commandLine);
// The project file name a main window's title names ("<tool> - <file>", "*" after the file
// while it is modified); false when the title has no " - " or no ".pro" name.
bool ProjectNameFromTitle(const std::string& title, std::string& name, bool& modified);
// Whether menu command `id` is the item after the n-th separator of the popup searched (the
// first, or the second when the first has fewer than 10 items; the bar needs two popups).
bool MenuHasCommandAfterSeparator(const std::vector<std::vector<int>>& menu, int separator, int id);
// The error and warning counts of a batch log's last non-empty line
// ("<...>:<...>: <errors> <word> <warnings> <word>"); each -1 when not found.
void ReadBatchCounts(const std::string& logText, int& errors, int& warnings);
// Whether a path may go into the command file: no quote, CR, LF or NUL (each would end
// the quoted path and start commands of its own).
bool IsSafeCommandPath(const std::string& path);
// The command file's text for an import or export of `file` with the log at `log`; empty
// when either path is refused by IsSafeCommandPath.
std::string MakeCommandFileText(bool bImport, const std::string& log, const std::string& file);
// The tool's arguments after its program: project, "/noinfo", "/show", "hide", "/cmd", file.
std::vector<std::string> BatchArguments(const std::string& project, const std::string& commandFile);

// The tool's program path when the classes-root chain is complete (".PRO" names a class
// whose default value is "CoDeSys-Project" ignoring case and which has an open command).
bool FindCoDeSysExe(std::string& path);
// The tool's program folder and the settings file "CoDeSys.ini" in it.
bool GetCoDeSysFolder(std::string& folder);
bool GetCoDeSysIni(std::string& path);
// Number of live main windows of the tool (class "CoDeSys_Frame", ignoring case).
int CountCoDeSysWindows();
// The project the one running tool has open and whether it is modified; false with no or
// several tool windows, a title that names no project, or a path that cannot be read.
// The path is the first of the settings file's recent projects with the title's file
// name; a name not found there counts only when it is an absolute path.
bool GetCoDeSysProject(std::string& path, bool& modified);
// Posts "save" (only when the running tool's project was found) or "reload" to the one
// running tool; true when the command was posted.
bool SaveCoDeSysProject();
bool ReloadCoDeSysProject();
// Runs the tool in batch mode: true when it ended within the time-out and its log's last
// line reports no errors and no warnings. An export that fails leaves no `file`. On a
// failure `pError` (when given) gets its cause as an errno value: the system's error of
// the call that failed, ETIMEDOUT when the tool did not end in time, EIO when it ended
// reporting errors or warnings, ENOENT when no tool is registered.
bool ExportCoDeSysProject(const std::string& project, const std::string& file, int timeoutMs, int* pError = nullptr);
bool ImportIntoCoDeSysProject(const std::string& project, const std::string& file, int timeoutMs);
bool RunCoDeSysBatch(bool bImport, const std::string& project, const std::string& file, int timeoutMs,
                     int* pError = nullptr);

// The private folder of the temporary files (created when missing); empty, with the
// reason in `error`, when it is refused.
std::string TempFolder(std::string* error = nullptr);
// Creates a new empty temporary file (mode 0600, exclusive) and gives its path.
bool MakeTempFileName(std::string& path);

} // namespace plc
