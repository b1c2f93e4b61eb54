// plctool: our stand-in for the outside PLC programming tool the Qv108 is engineered with.
//
//   plctool <project.pro> /noinfo /show hide /cmd <command file>   batch mode
//   plctool <project.pro> [--set <entry>=<value>]...               resident mode
//   plctool --register                                             registers the tool
//
// See README.md for the command file, the log and the resident window.
#include "plcproject.h"

#include "platform/plccoupling.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/windowrecord.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a project either once through a command file or behind a published window until told to
// stop. main reads the arguments and picks the mode; both modes load a CPlcProject, change it in
// memory and write the project file only on a save command. The batch mode gathers a log and an
// error count that decides the exit code; the resident mode answers window messages and polls
// g_bStop, which the signal handler sets. A third path writes the file association that starts the
// resident mode.
constexpr const char* kToolName = "CoDeSys";
constexpr const char* kClassKey = "CoDeSysProject";
std::atomic<bool> g_bStop {false};

fs::path OwnProgram()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

// The quoted path after a command's keyword: `"path"`; empty when the quotes are missing.
std::string QuotedArgument(const std::string& line, size_t from)
{
    const size_t open = line.find('"', from);
    if (open == std::string::npos)
        return {};
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Returns 0 without errors and 1 otherwise; warnings alone do not fail the run. A failed load does
// not end it at once: the commands are still read, so that an "out open" among them can name the
// log that carries the error.
int RunBatch(const std::string& projectPath, const std::string& commandFile)
{
    CPlcProject project;
    std::string loadError;
    const bool bLoaded = project.Load(projectPath, loadError);
    std::string commands;
    const bool bCommands = platform::ReadWholeFile(commandFile, commands) && commands.size() <= CPlcProject::kMaxFile;
    int errors = 0, warnings = 0;
    std::vector<std::string> log;
    std::string logPath;
    if (!bLoaded) {
        ++errors;
        log.push_back("Error: project " + projectPath + ": " + loadError);
    }
    if (!bCommands) {
        ++errors;
        log.push_back("Error: the command file cannot be read");
    }
    for (const std::string& raw : bCommands ? PlcLines(commands) : std::vector<std::string>()) {
        const std::vector<std::string> w = PlcWords(raw);
        if (w.empty())
            continue;
        // Logged before the command runs, so that its messages stand below it; for echo this is
        // the whole effect.
        log.push_back("> " + raw);
        if (w[0] == "echo") {
            continue;
        } else if (w.size() >= 2 && w[0] == "out" && w[1] == "open") {
            // Only the path is noted here. The log is written once, after the last command, so
            // lines gathered before this one are in it too, and a later "out open" replaces the
            // path.
            logPath = QuotedArgument(raw, raw.find("open") + 4);
        } else if (w.size() >= 2 && w[0] == "project" && (w[1] == "export" || w[1] == "import")) {
            const std::string file = QuotedArgument(raw, raw.find(w[1]) + w[1].size());
            if (!bLoaded || file.empty()) {
                ++errors;
                log.push_back("Error: no project or no file");
            } else if (w[1] == "export") {
                if (!platform::WriteFileAtomic(file, project.Text())) {
                    ++errors;
                    log.push_back("Error: cannot write " + file);
                } else {
                    log.push_back("Exported " + std::to_string(project.Blocks().size()) + " blocks");
                }
            } else {
                std::string text;
                if (!platform::ReadWholeFile(file, text)) {
                    ++errors;
                    log.push_back("Error: cannot read " + file);
                } else {
                    std::vector<std::string> messages;
                    // The import changes the project in memory only; a "file save" has to follow
                    // to keep it. The result can be ignored because each false return has already
                    // raised errors.
                    project.Import(text, errors, warnings, messages);
                    log.insert(log.end(), messages.begin(), messages.end());
                }
            }
        } else if (w.size() == 2 && w[0] == "file" && w[1] == "save") {
            if (!bLoaded || !project.Save(projectPath)) {
                ++errors;
                log.push_back("Error: cannot save " + projectPath);
            }
        } else if (w.size() == 2 && w[0] == "file" && w[1] == "quit") {
            break;
        } else {
            ++errors;
            log.push_back("Error: unknown command");
        }
    }
    log.push_back(std::string(kToolName) + ": batch: " + std::to_string(errors) + " errors, " +
                  std::to_string(warnings) + " warnings");
    if (!logPath.empty()) {
        // Saved like every file: a link written through, anything but a regular file refused.
        std::string text;
        for (const std::string& line : log)
            text += line + "\n";
        platform::WriteFileAtomic(logPath, text);
    }
    return errors == 0 ? 0 : 1;
}

// The window's menu bar: the file popup (save after the first separator, reload after the
// fourth) and an edit popup.
std::vector<std::vector<int>> MenuBar()
{
    const int S = platform::kMenuSeparator;
    return {{45001, 45002, S, plc::kCmdSaveProject, 45004, S, 45005, S, 45010, S, plc::kCmdReloadProject, 45030},
            {45101, 45102, S, 45103}};
}

// Puts the project at the head of the recent projects ("Project0".."Project8") of the
// settings file beside the program.
void RememberProject(const fs::path& ini, const std::string& project)
{
    // The old list is read whole before any key is written, since the writes reuse the same keys.
    // With A, B, C stored, opening B gives B, A, C and opening a new D gives D, A, B, C. An entry
    // pushed past the last key is dropped, and keys left over are blanked.
    std::vector<std::string> recent {project};
    for (int i = 0; i < plc::kIniProjectKeys; ++i) {
        const std::string p =
            platform::GetPrivateProfileString(plc::kIniSection, "Project" + std::to_string(i), "", ini);
        if (!p.empty() && p != project)
            recent.push_back(p);
    }
    for (int i = 0; i < plc::kIniProjectKeys; ++i)
        platform::WritePrivateProfileString(plc::kIniSection, "Project" + std::to_string(i),
                                            i < static_cast<int>(recent.size()) ? recent[static_cast<size_t>(i)] : "",
                                            ini);
}

int RunResident(const std::string& projectPath, const std::vector<std::pair<std::string, std::string>>& sets)
{
    // Made absolute once, so that the path put into the recent list does not depend on the working
    // directory.
    const std::string full = fs::absolute(projectPath).lexically_normal().string();
    CPlcProject project;
    std::string error;
    if (!project.Load(full, error)) {
        std::fprintf(stderr, "plctool: %s\n", error.c_str());
        return 2;
    }
    bool bModified = false;
    for (const auto& [name, value] : sets) {
        project.SetValue(name, value);
        // The --set values live in memory until a save command; until then the title carries the
        // asterisk.
        bModified = true;
    }
    RememberProject(OwnProgram().parent_path() / plc::kIniName, full);
    const std::string fileName = fs::path(full).filename().string();
    auto title = [&] { return std::string(kToolName) + " - " + fileName + (bModified ? "*" : ""); };
    platform::CWindowEndpoint window;
    if (!window.Publish(platform::NewWindowHandle(), plc::kWindowClass, title(), MenuBar(), &error)) {
        std::fprintf(stderr, "plctool: %s\n", error.c_str());
        return 2;
    }
    // Printed only after the window is published, and flushed because a piped stdout is buffered:
    // whoever waits for this line can use the handle at once.
    std::printf("ready %lld\n", static_cast<long long>(window.Handle()));
    std::fflush(stdout);
    while (!g_bStop) {
        // An empty result leads back to the test of g_bStop, so a stop signal is noticed without a
        // message arriving.
        const std::optional<platform::SWindowMessage> m = window.Receive(200);
        if (!m)
            continue;
        if (m->m_nMsg == platform::kWmClose)
            break;
        if (m->m_nMsg != platform::kWmCommand)
            continue;
        if (m->m_wParam == plc::kCmdSaveProject) {
            // The mark is cleared only when the file was written; after a failed save the changes
            // still count as unsaved.
            if (project.Save(full))
                bModified = false;
        } else if (m->m_wParam == plc::kCmdReloadProject) {
            // Loaded into a second object because Parse clears its project first: a broken file
            // leaves the current project and its mark as they are. A good one discards unsaved
            // changes, the --set values included.
            CPlcProject again;
            if (again.Load(full, error)) {
                project = std::move(again);
                bModified = false;
            }
        }
        window.SetTitle(title());
    }
    return 0;
}

int Register()
{
    const std::string exe = OwnProgram().string();
    CRegistry& reg = CRegistry::Instance();
    bool ok = reg.SetString(HKey::ClassesRoot, plc::kProjectExtensionKey, "", kClassKey);
    // The call stands before "&& ok" so that this key is still written after an earlier failure,
    // while ok, once false, stays false.
    ok = reg.SetString(HKey::ClassesRoot, kClassKey, "", plc::kProjectClassValue) && ok;
    // Both paths are quoted so that one with blanks stays a single argument. The document's path
    // takes the place of %1, arrives as args[0] and so starts the resident mode.
    ok = reg.SetString(HKey::ClassesRoot, std::string(kClassKey) + plc::kOpenCommandKey, "",
                       "\"" + exe + "\" \"%1\"") &&
         ok;
    ok = reg.Save() && ok;
    if (!ok)
        std::fprintf(stderr, "plctool: the registration cannot be written: %s\n", reg.GetLastSaveError().c_str());
    return ok ? 0 : 2;
}

void OnStop(int)
{
    g_bStop = true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--register")
        return Register();
    if (args.empty() || StartsWith(args[0], "--")) {
        std::fprintf(stderr, "usage: plctool <project.pro> [/noinfo /show hide /cmd <file>] [--set <entry>=<value>]\n"
                             "       plctool --register\n");
        return 2;
    }
    std::string commandFile;
    std::vector<std::pair<std::string, std::string>> sets;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "/cmd" && i + 1 < args.size()) {
            commandFile = args[++i];
        } else if (args[i] == "--set" && i + 1 < args.size()) {
            const std::string& s = args[++i];
            // Split at the first '=', so the value may hold more of them: "a=b=c" sets a to "b=c".
            // An empty name is refused.
            const size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "plctool: --set wants <entry>=<value>\n");
                return 2;
            }
            sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (args[i] == "/show" && i + 1 < args.size()) {
            ++i;
        }
    }
    if (!commandFile.empty())
        return RunBatch(args[0], commandFile);
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return RunResident(args[0], sets);
}
