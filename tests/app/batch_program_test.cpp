// The real program runs a batch job quietly against the device emulator: a read line that
// creates and saves a project, a write over Modbus TCP, a write over Modbus RTU on a
// pseudo-terminal named through VASKORA_PORT_MAP, a line error and a silent device last.
// The batch log beside the job, the emulators' request logs and the notification that a
// controlling program receives through its window record tell what happened; the
// program ends by itself.
#include "common/testpaths.h"
#include "../comm/emulatorprocess.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "common/loopbacklisten.h"
#include "common/scopedenv.h"
#include "devmodel/devicetype.h"
#include "platform/paths.h"
#include "platform/windowrecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where `line` stands as a whole line of the log `text` (npos when it does not). A status
// ("OK", "Error") is judged as a line of its own: the job line logged before it holds the
// project's path, whose temporary folder name may hold the same letters.
size_t FindLine(const std::string& text, const std::string& line)
{
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const size_t end = at + line.size();
        const bool bStarts = at == 0 || text[at - 1] == '\n';
        const bool bEnds = end == text.size() || text[end] == '\n' || text.compare(end, 2, "\r\n") == 0;
        if (bStarts && bEnds)
            return at;
    }
    return std::string::npos;
}

// The hang guard of a program run: well under CTest's time-out of 120 s for a test
// (cmake/VaskoraHelpers.cmake), so that a run that waits fails with this file's own
// message and what the program said, not as a bare time-out.
constexpr std::chrono::seconds kGuard(90);

struct SRun
{
    bool bEnded = false;
    int nExitCode = -1;
    int nSignal = 0; // the signal that ended it (0: it exited)
    std::string err;
};

// The program with the arguments, its own settings folder, stderr into a file; killed
// after the time-out (a hang guard). `whileRunning` is called every few milliseconds with
// the process id while the program runs (a test may signal it). Without bFreshSettings
// the settings are those of a user who worked with a Q90S before. `extraEnv` sets ("NAME=value")
// or removes ("!NAME") variables of the program's environment. With `stderrFd` (0 or
// more) stderr goes there in place of the file.
SRun RunProgram(const fs::path& dir, const std::vector<std::string>& args, std::chrono::seconds timeout,
                bool bFreshSettings = false, const std::function<void(pid_t)>& whileRunning = nullptr,
                const std::vector<std::string>& extraEnv = {}, int stderrFd = -1)
{
    SRun run;
    const fs::path configDir = dir / "config";
    fs::create_directories(configDir);
    // A user who worked with a Q90S before: the new project of a read starts as one.
    if (!bFreshSettings && !fs::exists(configDir / "registry.txt"))
        std::ofstream(configDir / "registry.txt", std::ios::binary)
            << "[HKEY_CURRENT_USER\\Software\\Dravek\\TAVU Vadavoziduzi\\Startup]\n\"DeviceType\"=dword:00000002\n";
    const fs::path errFile = dir / "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VASKORA_CONFIG_DIR=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("VASKORA_CONFIG_DIR=" + configDir.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // An extra "NAME=value" takes the place of NAME's value; "!NAME" removes NAME.
    for (const std::string& extra : extraEnv) {
        const std::string name = extra[0] == '!' ? extra.substr(1) + "=" : extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (extra[0] != '!')
            env.push_back(extra);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {std::string(VASKORA_TEST_PROGRAM)};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > timeout) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.err = ReadText(errFile);
            return run;
        }
        if (whileRunning)
            whileRunning(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.bEnded = true;
    run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.nSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = ReadText(errFile);
    return run;
}

std::string Res(unsigned id)
{
    CLocString s;
    s.LoadRes(id);
    return s;
}

class BatchProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        char tmpl[] = "/tmp/vaskora-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directories(m_dir / "windows");
        fs::permissions(m_dir / "windows", fs::perms::owner_all, fs::perm_options::replace);
        m_windows = std::make_unique<CScopedEnv>(platform::kWindowFolderEnv, (m_dir / "windows").c_str());
    }
    void TearDown() override
    {
        m_windows.reset();
        SetResourceModule(nullptr);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
    std::unique_ptr<CScopedEnv> m_windows;
};

TEST_F(BatchProgram, QuietJobAgainstTheEmulatorLogsNotifiesAndEnds)
{
    CEmulatorProcess tcp, rtu;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    ASSERT_TRUE(rtu.Start({"--unit", "1:Q90S:type=2", "--rtu", "9600:E:8:1"})) << rtu.Error();
    CScopedEnv map("VASKORA_PORT_MAP", ("3=" + rtu.PtyPath()).c_str());

    // The controlling program: its window record, the handle given as the job id.
    const int64_t handle = 700000 + getpid();
    platform::CWindowEndpoint window;
    std::string error;
    ASSERT_TRUE(window.Publish(handle, "Controller", "Batch control", &error)) << error;

    const std::string project = (m_dir / "plant.vkt").string();
    const std::string eth = "61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0";
    const std::string silent = "61|0|0|1;127.0.0.1;" + std::to_string(FreeTcpPort()) + "|0|0";
    const std::vector<std::string> lines = {
        project + "|" + eth + "|read",   // a new project from the device, saved
        project + "|" + eth,             // written over TCP
        project + "|3|2|9600|1|0|0",     // written over RTU
        project + "|9|2|9600|1|0|0",     // no such port: 63025
        project + "|" + silent,          // nobody answers
    };
    const fs::path job = m_dir / "job.txt";
    {
        std::ofstream out(job, std::ios::binary);
        out << "; the plant's controllers\r\n";
        for (const std::string& l : lines)
            out << l << "\r\n";
    }
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", "/id=" + std::to_string(handle), job.string()},
                                kGuard);
    ASSERT_TRUE(run.bEnded) << "the program did not end by itself\n" << run.err;
    // Two lines failed: the status says so (the notification as ever).
    EXPECT_EQ(run.nExitCode, 2) << run.err;

    // The notification: two failed lines, the last one's transfer failed.
    const std::optional<platform::SWindowMessage> msg = window.Receive(5000);
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->m_nMsg, 0x464u);
    EXPECT_EQ(msg->m_wParam, 2);
    EXPECT_EQ(msg->m_lParam, 12);

    EXPECT_TRUE(fs::exists(project)) << "the read line saves its project";
    EXPECT_FALSE(tcp.LogLines({"fc 16"}).empty()) << "TCP write reached the device";
    EXPECT_FALSE(rtu.LogLines({"fc 16"}).empty()) << "RTU write reached the device";

    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    ASSERT_FALSE(log.empty()) << run.err;
    for (size_t i = 0; i < lines.size(); ++i) {
        CLocString header;
        header.FormatRes(63033, static_cast<int>(i + 1), "");
        const size_t at = log.find(header);
        ASSERT_NE(at, std::string::npos) << header << "\n" << log;
        // The date and time follow the number: " 5-MAR-2004 14:07:09" with its year.
        const std::string rest = log.substr(at + header.size(), 24);
        EXPECT_NE(rest.find(':'), std::string::npos) << rest;
        CLocString text;
        text.FormatRes(63024, lines[i]);
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    EXPECT_NE(FindLine(log, Res(62465)), std::string::npos) << log;
    EXPECT_NE(log.find(Res(63025)), std::string::npos) << log;
    EXPECT_NE(FindLine(log, Res(62463)), std::string::npos) << log;
    EXPECT_NE(log.find("##############################\r\n"), std::string::npos) << log;
    // The comment line is not counted.
    CLocString sixth;
    sixth.FormatRes(63033, 6, "");
    EXPECT_EQ(log.find(sixth), std::string::npos) << log;
    // A quiet run's stderr holds the program's own lines: nothing from Qt's plugins
    // about windows that nobody sees.
    EXPECT_EQ(run.err.find("propagateSizeHints"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("QStandardPaths"), std::string::npos) << run.err;
}

TEST_F(BatchProgram, NoLiveRecordNoNotification)
{
    // A record left by an ended process is ignored and removed; nothing is sent.
    const int64_t handle = 800000 + getpid();
    const fs::path record = m_dir / "windows" / (std::to_string(handle) + ".window");
    {
        std::ofstream out(record);
        out << "handle=" << handle << "\npid=999999999\nendpoint=" << (m_dir / "windows" / "x.sock").string() << "\n";
    }
    platform::SWindowMessage msg;
    msg.m_nMsg = 0x464;
    EXPECT_FALSE(platform::PostToWindowRecord(handle, msg));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(platform::PostToWindowRecord(handle + 1, msg));
    // A live one takes it.
    platform::CWindowEndpoint window;
    ASSERT_TRUE(window.Publish(handle, "Controller", "t"));
    msg.m_wParam = 3;
    msg.m_lParam = 62938;
    ASSERT_TRUE(platform::PostToWindowRecord(handle, msg));
    const auto got = window.Receive(2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->m_wParam, 3);
    EXPECT_EQ(got->m_lParam, 62938);
}

// The batch log's part of each processed line (from its header to the next one).
std::vector<std::string> LogParts(const std::string& log)
{
    CLocString first;
    first.FormatRes(63033, 1, "");
    const std::string marker = first.substr(0, first.find('1'));
    std::vector<std::string> parts;
    for (size_t at = log.find(marker); at != std::string::npos;) {
        const size_t next = log.find(marker, at + marker.size());
        parts.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return parts;
}

// The "DeviceType" of a saved project's main device (-1 when the file holds none).
int SavedDeviceType(const fs::path& file)
{
    const std::string text = ReadText(file);
    const size_t section = text.find("[\\SingleEngineering]");
    const size_t key = text.find("DeviceType=", section == std::string::npos ? 0 : section);
    if (key == std::string::npos)
        return -1;
    return std::atoi(text.c_str() + key + 11);
}

void WriteJob(const fs::path& job, const std::vector<std::string>& lines)
{
    std::ofstream out(job, std::ios::binary);
    for (const std::string& l : lines)
        out << l << "\r\n";
}

// A quiet run's settings go to the disk once, when its lines are done, not after every
// line; they are all there when it has ended. Its main window's record stays published
// for a controlling program throughout.
TEST_F(BatchProgram, QuietRunWritesItsSettingsOnceItsLinesAreDone)
{
    // The first line reads a Q90P (its type's settings are new to this user); the second
    // reads a Q90S that answers slowly, so that the run is seen between its lines.
    CEmulatorProcess first, slow;
    ASSERT_TRUE(first.Start({"--unit", "1:Q90P", "--tcp"})) << first.Error();
    ASSERT_TRUE(slow.Start({"--unit", "1:Q90S:type=2", "--tcp", "--exec", "fault 1 * * always delay 30"}))
        << slow.Error();
    const auto line = [](const fs::path& project, int port) {
        return project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(port) + "|0|0|read";
    };
    WriteJob(m_dir / "job.txt", {line(m_dir / "p1.vkt", first.TcpPort()), line(m_dir / "p2.vkt", slow.TcpPort())});
    const fs::path settings = m_dir / "config" / "registry.txt";
    const std::string typeKey = "\\Devices\\DeviceType.3]";
    bool bBetweenLines = false, bWrittenBetween = false, bRecordBetween = false;
    const SRun run =
        RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard, false, [&](pid_t pid) {
            // The first line is logged, the second is not yet.
            const std::string log = ReadText(m_dir / "VaskBatch.prt");
            const size_t at = FindLine(log, Res(62465));
            if (at == std::string::npos || FindLine(log.substr(at + 1), Res(62465)) != std::string::npos)
                return;
            bBetweenLines = true;
            if (ReadText(settings).find(typeKey) != std::string::npos)
                bWrittenBetween = true;
            for (const platform::SWindowRecord& r : platform::FindWindowRecordsByClass("VaskoraMainFrame"))
                if (r.m_nPid == pid)
                    bRecordBetween = true;
        });
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    ASSERT_TRUE(bBetweenLines) << "the run was not seen after its first line";
    EXPECT_FALSE(bWrittenBetween) << "the settings were written after the first line";
    EXPECT_TRUE(bRecordBetween) << "the main window's record was not there during the run";
    EXPECT_NE(ReadText(settings).find(typeKey), std::string::npos) << "the run's settings were not written";
    EXPECT_TRUE(fs::exists(m_dir / "p1.vkt"));
    EXPECT_TRUE(fs::exists(m_dir / "p2.vkt"));
}

// Mended: a read line from a device of another supported type than the new project's
// (a Q90P for a user whose last device was a Q90S) killed the program: the type change
// deleted the online engine that the windows' changes then reached while the new device
// was built. The line reads the device into a project of its own type.
TEST_F(BatchProgram, ReadOfAnotherSupportedTypeMakesAProjectOfThatType)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90P", "--tcp"})) << tcp.Error();
    const fs::path project = m_dir / "p.vkt";
    WriteJob(m_dir / "job.txt",
             {project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read"});
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()},
                                kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(SavedDeviceType(project), 3) << "a project of the device's type (Q90P)";
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    EXPECT_NE(FindLine(log, Res(62465)), std::string::npos) << log;
    EXPECT_EQ(FindLine(log, Res(62463)), std::string::npos) << log;
}

// Mended: a project read from a device could not be written back to it: a QV 90p that
// reports its standard software ('0' in its order code) was read into a project of
// software option 1, and the write line was refused for the difference. For the shipped
// types and the order codes their units report (software option, supply, interface),
// a read line and a write line of the same project against the same unit both succeed,
// and the project keeps the unit's order code.
TEST_F(BatchProgram, AProjectReadFromAUnitIsWrittenBackToIt)
{
    const struct
    {
        const char* unit;
        const char* order; // the unit's raw order code; empty: the emulator's own
    } rows[] = {
        {"Q90P", ""}, {"Q90P", "QV9P00100210000"}, {"Q90P", "QV9P00020S10000"},       {"Q90S:type=2", ""},
        {"Q90S:type=2", "QV9000100110000"},       {"Q90S:type=2", "QV9000010200000"}, {"FY35", ""},
        {"FY35", "FY3500123000000"},
    };
    std::vector<std::unique_ptr<CEmulatorProcess>> units;
    std::vector<std::string> lines, codes;
    for (const auto& row : rows) {
        std::string unit = std::string("1:") + row.unit;
        if (*row.order)
            unit += std::string(row.unit[4] == ':' ? "," : ":") + "order=" + row.order;
        units.push_back(std::make_unique<CEmulatorProcess>());
        ASSERT_TRUE(units.back()->Start({"--unit", unit, "--tcp"})) << units.back()->Error();
        std::string raw;
        for (const std::string& l : units.back()->Control("units"))
            if (const size_t at = l.find(" order "); l.rfind("unit 1 ", 0) == 0 && at != std::string::npos)
                raw = l.substr(at + 7, l.find(' ', at + 7) - at - 7);
        std::string code;
        CDeviceType::FormatRawOrderCode(code, raw);
        codes.push_back(code);
        const std::string project = (m_dir / ("p" + std::to_string(lines.size() / 2) + ".vkt")).string();
        const std::string where = "|61|0|0|1;127.0.0.1;" + std::to_string(units.back()->TcpPort()) + "|0|0";
        lines.push_back(project + where + "|read");
        lines.push_back(project + where);
    }
    WriteJob(m_dir / "job.txt", lines);
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()},
                                std::chrono::seconds(300));
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(log);
    ASSERT_EQ(parts.size(), lines.size()) << log;
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(std::string(rows[i].unit) + " " + rows[i].order);
        EXPECT_NE(FindLine(parts[2 * i], Res(62465)), std::string::npos) << "read\n" << parts[2 * i];
        EXPECT_NE(FindLine(parts[2 * i + 1], Res(62240)), std::string::npos) << "written back\n" << parts[2 * i + 1];
        EXPECT_EQ(FindLine(parts[2 * i + 1], Res(62463)), std::string::npos) << parts[2 * i + 1];
        EXPECT_FALSE(units[i]->LogLines({"fc 16 "}).empty()) << "the write reached the unit";
        const std::string saved = ReadText(m_dir / ("p" + std::to_string(i) + ".vkt"));
        EXPECT_NE(FindLine(saved, "DeviceCode=" + codes[i]), std::string::npos) << "the unit's own code";
    }
}

// Mended: a read line from a QV108, whose project the run cannot make (it wants the PLC
// project file), left the QV108 as the type of the next new project, so every later read
// line of the job failed before it reached its device. That line fails, naming the file it
// would need; the next line reads its Q90P into a project of its own.
TEST_F(BatchProgram, ALineThatCannotBeTakenLeavesTheNextLinesTheirProjects)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q108", "--unit", "2:Q90P", "--tcp"})) << tcp.Error();
    const std::string where = ";127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read";
    const fs::path plc = m_dir / "plc.vkt", q90p = m_dir / "q90p.vkt";
    // Two units behind one endpoint: the port whose address reaches the line.
    WriteJob(m_dir / "job.txt", {plc.string() + "|62|0|0|1" + where, q90p.string() + "|62|0|0|2" + where});
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()},
                                kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << "a line failed\n" << run.err;
    const std::vector<std::string> parts = LogParts(ReadText(m_dir / "VaskBatch.prt"));
    ASSERT_EQ(parts.size(), 2u) << ReadText(m_dir / "VaskBatch.prt");
    EXPECT_NE(FindLine(parts[0], Res(62463)), std::string::npos) << parts[0];
    EXPECT_NE(parts[0].find("*.pro"), std::string::npos) << "the file the line would need\n" << parts[0];
    EXPECT_FALSE(fs::exists(plc));
    EXPECT_NE(FindLine(parts[1], Res(62465)), std::string::npos) << parts[1];
    EXPECT_EQ(SavedDeviceType(q90p), 3) << "a project of the device's type (Q90P)";
}

// Mended: a read line from a device whose type this edition does not offer (an NPX in
// this edition) waited for ever in the compare dialog, and SIGTERM did not end it. The
// line fails with the device named in the log, nothing waits, and the status says a line
// failed.
TEST_F(BatchProgram, ReadOfAnUnsupportedTypeFailsWithTheDeviceNamedAndNoWindow)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:NPX", "--tcp"})) << tcp.Error();
    const fs::path project = m_dir / "p.vkt";
    WriteJob(m_dir / "job.txt",
             {project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read"});
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()},
                                kGuard);
    ASSERT_TRUE(run.bEnded) << "the program waited\n" << run.err;
    EXPECT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    EXPECT_FALSE(fs::exists(project));
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    EXPECT_NE(log.find(Res(62389)), std::string::npos) << log;
    EXPECT_NE(FindLine(log, Res(62463)), std::string::npos) << log;
    EXPECT_EQ(log.find("not shown"), std::string::npos) << "a window was asked for\n" << log;
    EXPECT_EQ(run.err.find("not shown"), std::string::npos) << run.err;
}

// Mended: a batch log that could not be written was not reported, because the stream
// was looked at before its buffer went out. The message names the file and the cause, and
// the status has the log's bit beside the failed line's. Here the log is a link to a
// device (/dev/full), which the log writer refuses to write through, and says so; the
// full disk itself is FullDisk's (tests/project).
TEST_F(BatchProgram, BatchLogThatCannotBeWrittenIsReportedAndInTheStatus)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", m_dir / "VaskBatch.prt");
    WriteJob(m_dir / "job.txt", {(m_dir / "p.vkt").string() + "|9|0|0|1|0|0"}); // fails at once
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()},
                                std::chrono::seconds(60));
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2 | 4) << run.err;
    EXPECT_NE(run.err.find(Res(62515)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((m_dir / "VaskBatch.prt").string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_symlink(m_dir / "VaskBatch.prt"));
}

// Mended: a read line whose project path was a symbolic link replaced the link by a
// regular file (the linked file kept its old text) and a FIFO by a regular file, with
// status 0. The file a link names is written and the link stays; a FIFO is refused, named
// in the log with the cause, and stays a FIFO.
TEST_F(BatchProgram, AReadLineSavesThroughALinkAndRefusesAFifo)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    fs::create_directories(m_dir / "real");
    fs::create_directories(m_dir / "links");
    std::ofstream(m_dir / "real" / "t.vkt") << "old\n";
    fs::create_symlink("../real/t.vkt", m_dir / "links" / "t.vkt");
    const fs::path fifo = m_dir / "links" / "f.vkt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string where = "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read";
    WriteJob(m_dir / "job.txt", {(m_dir / "links" / "t.vkt").string() + where, fifo.string() + where});
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << "the FIFO's line failed\n" << run.err;
    EXPECT_TRUE(fs::is_symlink(m_dir / "links" / "t.vkt")) << "the link was replaced";
    EXPECT_EQ(SavedDeviceType(m_dir / "real" / "t.vkt"), 2) << "the linked file holds the project";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << "the FIFO was replaced";
    const std::vector<std::string> parts = LogParts(ReadText(m_dir / "VaskBatch.prt"));
    ASSERT_EQ(parts.size(), 2u) << ReadText(m_dir / "VaskBatch.prt");
    EXPECT_NE(FindLine(parts[0], Res(62465)), std::string::npos) << parts[0];
    CLocString said;
    said.FormatRes(63471, fifo.string(), Res(63472));
    EXPECT_NE(FindLine(parts[1], said), std::string::npos) << parts[1];
}

// A device node of the test's own with the zero device's numbers (read, it never ends),
// so that nothing reaches a device of the machine; empty where no node can be made.
fs::path ZeroNode(const fs::path& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 ? path : fs::path();
}

// Mended: a write line whose project was a FIFO blocked the run for ever in its open, one
// whose project was a link to a device that never ends read it until memory ran out, and
// neither ended on SIGTERM; a read line saved through a link that someone else planted in
// a folder everybody may write to. Each such line is refused with the path and the reason
// in the batch log and on stderr, nothing changes, and the next line runs.
TEST_F(BatchProgram, ProjectPathsThatAreNoRegularFileAreRefusedAndTheNextLineRuns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes device nodes and gives a link another owner";
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const std::string where = "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0";
    const fs::path fifo = m_dir / "fifo.vkt", zero = m_dir / "zero.vkt", folder = m_dir / "folder.vkt",
                   loop = m_dir / "loop.vkt", big = m_dir / "big.vkt", share = m_dir / "share",
                   planted = share / "line1.vkt", privateFile = m_dir / "notes.txt", good = m_dir / "good.vkt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_FALSE(ZeroNode(m_dir / "zero-device").empty());
    fs::create_symlink(m_dir / "zero-device", zero);
    fs::create_directory(folder);
    fs::create_symlink("loop2.vkt", loop);
    fs::create_symlink("loop.vkt", m_dir / "loop2.vkt");
    std::ofstream(big) << "[VyArcHdr]\n";
    fs::resize_file(big, (std::uintmax_t{256} << 20) + 1); // sparse, past a project's limit
    std::ofstream(privateFile) << "PRIVATE-NOTES\n";
    fs::create_directory(share);
    fs::permissions(share, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    fs::create_symlink(privateFile, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    struct SRow
    {
        fs::path path;
        bool bRead;
        unsigned nCause; // the reason's text; 0: the system's text of nErrno
        int nErrno;
    };
    const SRow rows[] = {
        {fifo, false, 63472, 0}, {zero, false, 63472, 0}, {folder, false, 0, EISDIR},
        {loop, false, 0, ELOOP}, {big, false, 63481, 0},  {planted, true, 63480, 0},
    };
    std::vector<std::string> lines;
    for (const SRow& row : rows)
        lines.push_back(row.path.string() + where + (row.bRead ? "|read" : ""));
    lines.push_back(good.string() + where + "|read");
    WriteJob(m_dir / "job.txt", lines);
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << "the run waited\n" << run.err;
    EXPECT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    const std::vector<std::string> parts = LogParts(ReadText(m_dir / "VaskBatch.prt"));
    ASSERT_EQ(parts.size(), lines.size()) << ReadText(m_dir / "VaskBatch.prt");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const SRow& row = rows[i];
        SCOPED_TRACE(row.path.string());
        CLocString cause;
        if (row.nCause == 63481) // the limit of a project named
            cause.FormatRes(row.nCause, "256");
        else if (row.nCause != 0)
            cause.LoadRes(row.nCause);
        else
            cause.assign(std::strerror(row.nErrno));
        CLocString said;
        said.FormatRes(row.bRead ? 63471 : 63482, row.path.string(), cause);
        EXPECT_NE(parts[i].find(said), std::string::npos) << parts[i];
        EXPECT_NE(run.err.find(row.path.string()), std::string::npos) << run.err;
    }
    EXPECT_NE(FindLine(parts.back(), Res(62465)), std::string::npos) << "the last line ran\n" << parts.back();
    EXPECT_EQ(SavedDeviceType(good), 2);
    EXPECT_EQ(ReadText(privateFile), "PRIVATE-NOTES\n") << "the planted link turned the save";
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::file_size(big), (std::uintmax_t{256} << 20) + 1);
    EXPECT_EQ(fs::read_symlink(planted), privateFile);
}

// Mended: a settings file that was a FIFO blocked the start for ever, one that was a link
// to a device that never ends was read until memory ran out. The run goes on with the
// defaults, says that the settings could not be read and why, and runs its job; the
// settings file stays what it was.
TEST_F(BatchProgram, ASettingsFileThatIsNoRegularFileMeansDefaultsAndAMessage)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const std::string where = "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read";
    const fs::path config = m_dir / "config", settings = config / "registry.txt";
    fs::create_directories(config);
    const std::function<bool()> kinds[] = {
        [&] { return ::mkfifo(settings.c_str(), 0600) == 0; },
        [&] {
            if (ZeroNode(m_dir / "zero-device").empty())
                return false;
            fs::create_symlink(m_dir / "zero-device", settings);
            return true;
        },
    };
    int nKind = 0;
    for (const auto& make : kinds) {
        SCOPED_TRACE(nKind++);
        std::error_code ec;
        fs::remove(settings, ec);
        fs::remove(m_dir / "zero-device", ec);
        fs::remove(m_dir / "p.vkt", ec);
        if (!make()) {
            ASSERT_NE(::geteuid(), 0u) << "the settings file could not be made";
            continue; // no device node without root
        }
        const fs::file_type type = fs::symlink_status(settings).type();
        WriteJob(m_dir / "job.txt", {(m_dir / "p.vkt").string() + where});
        const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
        ASSERT_TRUE(run.bEnded) << "the start waited\n" << run.err;
        EXPECT_EQ(run.nSignal, 0) << run.err;
        EXPECT_EQ(run.nExitCode, 0) << run.err;
        EXPECT_NE(run.err.find(settings.string() + ": the settings file could not be read (not a regular file)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(SavedDeviceType(m_dir / "p.vkt"), 2) << "the job ran";
        EXPECT_EQ(fs::symlink_status(settings).type(), type) << "the settings file was replaced";
    }
}

// Mended: a project file cut short inside its entries opened without a word, and its
// write line sent every value after the cut as the type's default and said the transfer
// was complete. A file whose last line has no line end fails to open with the
// damaged-file text and its line fails before anything reaches the device; a file that
// merely lacks values (an older file) still opens and its log says how many took their
// defaults.
TEST_F(BatchProgram, ACutProjectFailsItsWriteAndAnOlderOneSaysHowManyValuesTookDefaults)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const std::string where = "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0";
    const fs::path read = m_dir / "read.vkt";
    WriteJob(m_dir / "job.txt", {read.string() + where + "|read"});
    SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const std::string whole = ReadText(read);
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(whole.back(), '\n') << "every project file ends with a line end";
    const size_t entries = whole.find("[\\SingleEngineering\\Entries]\r\n");
    ASSERT_NE(entries, std::string::npos);
    const size_t first = entries + whole.substr(entries).find('\n') + 1;

    // Cut in the middle of the fourth entry line, after its "=".
    size_t line = first;
    for (int i = 0; i < 3; ++i)
        line = whole.find('\n', line) + 1;
    const fs::path cut = m_dir / "cut.vkt";
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.find('=', line) + 1);
    // The first three entry lines gone, the file whole.
    const fs::path older = m_dir / "older.vkt";
    std::ofstream(older, std::ios::binary) << whole.substr(0, first) + whole.substr(line);

    fs::remove(m_dir / "VaskBatch.prt");
    tcp.Ok("log clear");
    WriteJob(m_dir / "job.txt", {cut.string() + where});
    run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    CLocString damaged;
    damaged.FormatRes(63473, cut.string());
    EXPECT_NE(FindLine(ReadText(m_dir / "VaskBatch.prt"), damaged), std::string::npos)
        << ReadText(m_dir / "VaskBatch.prt");
    EXPECT_EQ(FindLine(ReadText(m_dir / "VaskBatch.prt"), Res(62240)), std::string::npos)
        << "the transfer is complete?";
    EXPECT_TRUE(tcp.LogLines({"fc 16 "}).empty()) << "the cut project reached the device";

    fs::remove(m_dir / "VaskBatch.prt");
    WriteJob(m_dir / "job.txt", {older.string() + where});
    run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    CLocString defaults;
    defaults.FormatRes(63474, 3);
    EXPECT_NE(FindLine(ReadText(m_dir / "VaskBatch.prt"), defaults), std::string::npos)
        << ReadText(m_dir / "VaskBatch.prt");
}

// A quiet run ends on SIGTERM wherever it is: here in the middle of its reads. Its batch
// log is written with the reason, and the status is 128 + 15.
TEST_F(BatchProgram, QuietRunEndsOnSigtermWithItsBatchLog)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back((m_dir / ("p" + std::to_string(i) + ".vkt")).string() + "|61|0|0|1;127.0.0.1;" +
                        std::to_string(tcp.TcpPort()) + "|0|0|read");
    WriteJob(m_dir / "job.txt", lines);
    bool bSent = false;
    const SRun run = RunProgram(
        m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard, false,
        [&](pid_t pid) {
            // Once the device is being read: the run is inside a transfer.
            if (!bSent && !tcp.LogLines({"fc 3"}).empty()) {
                bSent = true;
                kill(pid, SIGTERM);
            }
        });
    ASSERT_TRUE(bSent) << "the run ended before it read the device\n" << run.err;
    ASSERT_TRUE(run.bEnded) << "SIGTERM did not end it\n" << run.err;
    EXPECT_EQ(run.nSignal, 0) << "it ended through its handler, not killed";
    EXPECT_EQ(run.nExitCode, 128 + SIGTERM) << run.err;
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    CLocString ended;
    ended.FormatRes(63304, static_cast<int>(SIGTERM));
    EXPECT_NE(log.find(ended), std::string::npos) << log;
    EXPECT_NE(log.find("##############################\r\n"), std::string::npos) << log;
    EXPECT_LT(LogParts(log).size(), lines.size()) << "the lines after the signal did not run";
}

// Mended: a signal in the middle of a quiet run's transfer ended the program about 70 ms
// later, with the device half-written and still in its configuration mode, and the log
// named no line. The transfer stops at its next block boundary, the device leaves the
// configuration mode without a reset, the log names the line and what may be in the
// device (a read: that nothing was saved), no further line runs, and the status is
// 128 + the signal. The emulator answers each request after 60 ms, so that the signal
// comes while the transfer runs.
struct SSignalRow
{
    const char* name;
    int signal;
    bool bRead;
};

std::ostream& operator<<(std::ostream& out, const SSignalRow& row)
{
    return out << row.name;
}

class BatchSignal : public BatchProgram, public ::testing::WithParamInterface<SSignalRow>
{
};

TEST_P(BatchSignal, TransferStopsAtABlockLeavesConfigurationModeAndNamesTheLine)
{
    const SSignalRow& row = GetParam();
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const fs::path project = m_dir / "p.vkt";
    const std::string line = project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0";
    // A whole read first: the project to write, and the requests of a whole read.
    tcp.Ok("log clear");
    WriteJob(m_dir / "read.txt", {line + "|read"});
    const SRun read = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "read.txt").string()}, kGuard);
    ASSERT_TRUE(read.bEnded && read.nExitCode == 0) << read.err;
    const size_t wholeRead = tcp.LogLines({" fc 3 "}).size();
    if (row.bRead)
        fs::remove(project);
    else
        tcp.Ok("set 1 PArA_Cntr_Pb 55");
    tcp.Ok("log clear");
    tcp.Ok("fault * * * always delay 60");
    const char* request = row.bRead ? " fc 3 " : " fc 16 ";
    // The signal half-way through a read, or at the seventh write request.
    const size_t signalAt = row.bRead ? wholeRead / 2 : 7;
    // The second line names the same device: it must not run.
    WriteJob(m_dir / "job.txt", {line + (row.bRead ? "|read" : ""), line + (row.bRead ? "|read" : "")});
    fs::remove(m_dir / "VaskBatch.prt");
    bool bSent = false;
    const SRun run =
        RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard, false, [&](pid_t pid) {
            if (!bSent && tcp.LogLines({request}).size() >= signalAt) {
                bSent = true;
                kill(pid, row.signal);
            }
        });
    ASSERT_TRUE(bSent) << "the run ended before its transfer\n" << run.err;
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nSignal, 0) << "it ended through its handler";
    EXPECT_EQ(run.nExitCode, 128 + row.signal) << run.err;
    tcp.Ok("clear");

    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(log);
    EXPECT_EQ(parts.size(), 1u) << "no further line ran\n" << log;
    CLocString stopped;
    stopped.FormatRes(row.bRead ? 63469 : 63468, 1, project.string(), row.signal);
    const size_t at = FindLine(log, stopped);
    EXPECT_NE(at, std::string::npos) << log;
    CLocString ended;
    ended.FormatRes(63304, row.signal);
    EXPECT_GT(log.find(ended), at) << "the run ends after the line said what became of it\n" << log;
    EXPECT_NE(run.err.find(stopped), std::string::npos) << run.err;
    if (row.bRead) {
        EXPECT_FALSE(fs::exists(project)) << "nothing was saved";
        return;
    }
    EXPECT_LT(tcp.LogLines({request}).size(), 20u) << "the write stopped at the next block";
    const std::vector<std::string> modes = tcp.LogLines({"configuration mode"});
    ASSERT_FALSE(modes.empty());
    EXPECT_NE(modes.back().find("configuration mode left without reset"), std::string::npos) << modes.back();
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, BatchSignal,
                         ::testing::Values(SSignalRow{"WriteSigterm", SIGTERM, false},
                                           SSignalRow{"WriteSighup", SIGHUP, false},
                                           SSignalRow{"WriteSigint", SIGINT, false},
                                           SSignalRow{"ReadSigterm", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<SSignalRow>& info) { return std::string(info.param.name); });

// Mended: a quiet write whose device refused a command or whose connection dropped left the
// device in its configuration mode, and a refusal passed as success: a dropped Modbus TCP
// connection ended with "The connection to the device was lost." and the mode entered; a
// refused entry into the mode was ignored and every value written, a refused reset at the
// end gave status 0 and "The transfer is complete.". Each now fails the line (status 2)
// with one final line: a refused entry sends no value; a dropped connection is made anew,
// the device leaves the mode without a reset, and the line says how much was sent; a
// refused reset says that the device may still be in its configuration mode.
struct SRefusalRow
{
    const char* name;
    const char* fault;
    unsigned nFinal; // the final line's text
};

std::ostream& operator<<(std::ostream& out, const SRefusalRow& row)
{
    return out << row.name;
}

class BatchWriteFailure : public BatchProgram, public ::testing::WithParamInterface<SRefusalRow>
{
};

TEST_P(BatchWriteFailure, FailsTheLineSaysWhatTheDeviceHoldsAndLeavesTheMode)
{
    const SRefusalRow& row = GetParam();
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const fs::path project = m_dir / "p.vkt";
    const std::string line = project.string() + "|62|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0";
    WriteJob(m_dir / "read.txt", {line + "|read"});
    const SRun read = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "read.txt").string()}, kGuard);
    ASSERT_TRUE(read.bEnded && read.nExitCode == 0) << read.err;
    tcp.Ok("log clear");
    tcp.Ok(row.fault);
    WriteJob(m_dir / "job.txt", {line});
    fs::remove(m_dir / "VaskBatch.prt");
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    tcp.Ok("clear");
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;

    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(log);
    ASSERT_EQ(parts.size(), 1u) << log;
    EXPECT_NE(FindLine(parts[0], Res(62463)), std::string::npos) << "the line failed\n" << log;
    EXPECT_EQ(log.find(Res(62240)), std::string::npos) << "never \"complete\"\n" << log;
    // The final line of the transfer, around the count of what was sent.
    CLocString text;
    text.FormatRes(row.nFinal, "\x01");
    const size_t count = text.find('\x01');
    const std::string head = text.substr(0, count);
    const std::string tail = count == std::string::npos ? std::string() : text.substr(count + 1);
    std::string last;
    std::istringstream lines(parts[0]);
    for (std::string l; std::getline(lines, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.size() >= head.size() + tail.size() && l.rfind(head, 0) == 0 &&
            l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            last = l;
    }
    ASSERT_FALSE(last.empty()) << text << "\n" << log;

    const std::vector<std::string> writes = tcp.LogLines({" fc 16 "});
    const std::vector<std::string> modes = tcp.LogLines({"configuration mode"});
    if (row.nFinal == 63494) {
        // A refused entry: no value went.
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.size(), 1u) << writes.back();
        return;
    }
    ASSERT_FALSE(modes.empty());
    if (row.nFinal == 63490) {
        // Some of the project went: "0 of" would be a failure before any value.
        EXPECT_EQ(last.find(head + "0 "), std::string::npos) << last;
        EXPECT_NE(modes.back().find("configuration mode left without reset"), std::string::npos) << modes.back();
        for (const std::string& l : writes)
            EXPECT_TRUE(l.find(" reset") == std::string::npos || l.find("without reset") != std::string::npos)
                << "no reset after a part of the project: " << l;
        return;
    }
    // The whole project went, but the device did not take the reset that ends the mode.
    EXPECT_EQ(modes.back().find("left"), std::string::npos) << modes.back();
}

INSTANTIATE_TEST_SUITE_P(DropEntryReset, BatchWriteFailure,
                         ::testing::Values(SRefusalRow{"ConnectionDroppedMidWrite", "fault 1 16 * once@12 drop", 63490},
                                           SRefusalRow{"EntryRefused", "fault 1 16 1 once exception 4", 63494},
                                           SRefusalRow{"ResetRefused", "fault 1 16 97 once exception 4", 63495}),
                         [](const ::testing::TestParamInfo<SRefusalRow>& info) {
                             return std::string(info.param.name);
                         });

// A Modbus TCP device that takes the connection and every request but never answers: a
// listening socket on loopback. Poll() takes the connection and reads what came; true once a
// request has come.
class CSilentTcpDevice
{
public:
    CSilentTcpDevice() { m_listen = testutil::ListenOnLoopback(m_nPort); }
    ~CSilentTcpDevice()
    {
        for (const int fd : m_peers)
            ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    CSilentTcpDevice(const CSilentTcpDevice&) = delete;
    CSilentTcpDevice& operator=(const CSilentTcpDevice&) = delete;
    int Port() const { return m_nPort; }
    bool Poll()
    {
        for (int fd; (fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            m_peers.push_back(fd);
        char buffer[256];
        for (const int fd : m_peers)
            while (::read(fd, buffer, sizeof buffer) > 0)
                m_bRequest = true;
        return m_bRequest;
    }

private:
    int m_listen = -1;
    int m_nPort = 0;
    std::vector<int> m_peers;
    bool m_bRequest = false;
};

// Mended: a signal while a quiet run waited for a silent device ended the run only after
// the identification's retries (17 s over Modbus TCP), with "ended by signal" and no word
// about the line. A stop ends the wait at once: the run ends within 2 s of the signal, with
// status 128 + the signal, and the line is named as stopped before anything was sent (a
// write says nothing of a device that may hold part of the project; a read that nothing
// was saved).
class BatchSignalSilent : public BatchProgram, public ::testing::WithParamInterface<SSignalRow>
{
};

TEST_P(BatchSignalSilent, AWaitForASilentDeviceEndsAtTheSignalWithTheLineNamed)
{
    const SSignalRow& row = GetParam();
    const fs::path project = m_dir / "p.vkt";
    if (!row.bRead) {
        // The project to write: read from a device that answers.
        CEmulatorProcess tcp;
        ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
        WriteJob(m_dir / "read.txt",
                 {project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read"});
        const SRun read = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "read.txt").string()}, kGuard);
        ASSERT_TRUE(read.bEnded && read.nExitCode == 0) << read.err;
        fs::remove(m_dir / "VaskBatch.prt");
    }
    CSilentTcpDevice silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string line = project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(silent.Port()) + "|0|0";
    const std::string other =
        (m_dir / "q.vkt").string() + "|61|0|0|1;127.0.0.1;" + std::to_string(silent.Port()) + "|0|0|read";
    // The second line must not run.
    WriteJob(m_dir / "job.txt", {line + (row.bRead ? "|read" : ""), other});
    std::chrono::steady_clock::time_point signalled;
    bool bSent = false;
    const SRun run =
        RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard, false, [&](pid_t pid) {
            // Once the program's first request has come, it waits for the answer.
            if (!bSent && silent.Poll()) {
                bSent = true;
                signalled = std::chrono::steady_clock::now();
                kill(pid, row.signal);
            }
        });
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(bSent) << "no request reached the silent device\n" << run.err;
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_LT(ended - signalled, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled).count() << " ms\n"
        << run.err;
    EXPECT_EQ(run.nSignal, 0) << "it ended through its handler";
    EXPECT_EQ(run.nExitCode, 128 + row.signal) << run.err;

    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    EXPECT_EQ(LogParts(log).size(), 1u) << "no further line ran\n" << log;
    CLocString stopped;
    stopped.FormatRes(row.bRead ? 63469 : 63500, 1, project.string(), row.signal);
    const size_t at = FindLine(log, stopped);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_NE(run.err.find(stopped), std::string::npos) << run.err;
    CLocString endedBySignal;
    endedBySignal.FormatRes(63304, row.signal);
    EXPECT_GT(log.find(endedBySignal), at) << "the run ends after the line said what became of it\n" << log;
    // Nothing was sent: no word of a device that may hold part of the project.
    CLocString part;
    part.FormatRes(63468, 1, project.string(), row.signal);
    EXPECT_EQ(log.find(part), std::string::npos) << log;
    const std::string mayHold = Res(63461);
    EXPECT_EQ(log.find(mayHold.substr(mayHold.find(';'))), std::string::npos) << log;
    if (row.bRead) {
        EXPECT_FALSE(fs::exists(project)) << "nothing was saved";
    }
}

INSTANTIATE_TEST_SUITE_P(TermHup, BatchSignalSilent,
                         ::testing::Values(SSignalRow{"WriteSigterm", SIGTERM, false},
                                           SSignalRow{"ReadSighup", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<SSignalRow>& info) { return std::string(info.param.name); });

// Mended: with stderr going into a pipe whose reader had gone (`2>&1 | head -n 1`, a log
// collector that ended), the run died of SIGPIPE (status 141) when it reported its first
// failed line: the next lines never ran and no batch log was written. stderr is only a
// copy: every line runs and the log is written.
TEST_F(BatchProgram, AClosedStderrPipeEndsNoLine)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const fs::path good = m_dir / "good.vkt";
    const std::string eth = "|62|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read";
    // The first line fails (no such port) and is reported on stderr; two more follow.
    WriteJob(m_dir / "job.txt", {(m_dir / "bad.vkt").string() + "|99|0|0|1|0|0", good.string() + eth,
                                 (m_dir / "bad2.vkt").string() + "|9|0|0|1|0|0"});
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ::close(pipeFds[0]); // the reader is gone before the first line
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard, false,
                                nullptr, {}, pipeFds[1]);
    ::close(pipeFds[1]);
    ASSERT_TRUE(run.bEnded);
    EXPECT_EQ(run.nSignal, 0) << "not ended by SIGPIPE";
    EXPECT_EQ(run.nExitCode, 2) << "two lines failed";
    EXPECT_EQ(SavedDeviceType(good), 2) << "the line after the first failure ran";
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(log);
    ASSERT_EQ(parts.size(), 3u) << log;
    EXPECT_NE(parts[0].find(Res(63025)), std::string::npos) << parts[0];
    EXPECT_NE(FindLine(parts[1], Res(62465)), std::string::npos) << parts[1];
    EXPECT_NE(parts[2].find(Res(63025)), std::string::npos) << parts[2];
    EXPECT_NE(log.find("##############################\r\n"), std::string::npos) << log;
}

// Mended: a read line whose direction was spelled "READ" (or "Read", "R") wrote the old
// project over the device, status 0; a number field took what followed its digits ("62abc"
// was port 62). The first letter reads in either case: the device keeps its value and the
// project gets it. A number field with something after its digits is refused, the line
// and the field named, and nothing reaches the device.
TEST_F(BatchProgram, AReadLineInAnyLetterCaseReadsAndANumberWithJunkIsRefused)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const fs::path project = m_dir / "p.vkt";
    const std::string where = "|62|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|";
    WriteJob(m_dir / "read.txt", {project.string() + where + "read"});
    const SRun first = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "read.txt").string()}, kGuard);
    ASSERT_TRUE(first.bEnded && first.nExitCode == 0) << first.err;
    const std::string before = ReadText(project);
    for (const char* spelling : {"READ", "Read", "R"}) {
        SCOPED_TRACE(spelling);
        // The device's value changes; a read takes it into the project.
        tcp.Ok("set 1 PArA_Cntr_Pb 77");
        fs::remove(m_dir / "VaskBatch.prt");
        std::ofstream(project, std::ios::binary | std::ios::trunc) << before;
        tcp.Ok("log clear");
        WriteJob(m_dir / "job.txt", {project.string() + where + spelling});
        const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
        ASSERT_TRUE(run.bEnded) << run.err;
        EXPECT_EQ(run.nExitCode, 0) << run.err;
        EXPECT_TRUE(tcp.LogLines({" fc 16 "}).empty()) << "nothing was written to the device";
        const std::vector<std::string> value = tcp.Control("get 1 PArA_Cntr_Pb");
        ASSERT_FALSE(value.empty());
        EXPECT_EQ(value.front().rfind("ok 77", 0), 0u) << value.front();
        EXPECT_NE(ReadText(project), before) << "the project took the device's values";
        tcp.Ok("set 1 PArA_Cntr_Pb 55");
    }

    // Number fields with something after their digits: each line refused, naming its
    // field; the device is not asked.
    const std::string ip = "127.0.0.1;" + std::to_string(tcp.TcpPort());
    const struct
    {
        std::string line;
        unsigned nMessage;
    } rows[] = {
        {project.string() + "|62abc|0|0|1;" + ip + "|0|0|read", 63502},
        {project.string() + "|62|0|0|1abc;" + ip + "|0|0|read", 63505},
        {project.string() + "|62|0|0|1;" + ip + "x|0|0|read", 63506},
        {project.string() + "|62|0|0|1;" + ip + "|1x|0", 63507},
    };
    std::vector<std::string> lines;
    for (const auto& row : rows)
        lines.push_back(row.line);
    tcp.Ok("log clear");
    fs::remove(m_dir / "VaskBatch.prt");
    WriteJob(m_dir / "job.txt", lines);
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    EXPECT_TRUE(tcp.LogLines({" fc "}).empty()) << "no line reached the device";
    const std::vector<std::string> parts = LogParts(ReadText(m_dir / "VaskBatch.prt"));
    ASSERT_EQ(parts.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].line);
        EXPECT_NE(FindLine(parts[i], Res(rows[i].nMessage)), std::string::npos) << parts[i];
        CLocString failed;
        failed.FormatRes(63391, (m_dir / "job.txt").string(), static_cast<int>(i + 1), Res(rows[i].nMessage));
        EXPECT_NE(run.err.find(failed), std::string::npos) << run.err;
    }
}

// Mended: a batch run killed half-way (SIGKILL, a crash, a power loss) left no batch log
// at all, as the log was kept in memory and written at exit. Each line's result is in the
// file as the line ends: every line whose project was saved before the kill (but perhaps
// the one being logged) is there with its result, and nothing of a line is cut in two.
TEST_F(BatchProgram, KilledRunKeepsTheLinesItFinishedInTheLog)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    constexpr int kLines = 30, kKillAfter = 4;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back((m_dir / ("p" + std::to_string(i) + ".vkt")).string() + "|61|0|0|1;127.0.0.1;" +
                        std::to_string(tcp.TcpPort()) + "|0|0|read");
    WriteJob(m_dir / "job.txt", lines);
    const auto saved = [&] {
        int n = 0;
        for (int i = 0; i < kLines; ++i)
            n += fs::exists(m_dir / ("p" + std::to_string(i) + ".vkt")) ? 1 : 0;
        return n;
    };
    int nSavedAtKill = -1;
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard, false,
                                [&](pid_t pid) {
                                    if (nSavedAtKill < 0 && saved() >= kKillAfter) {
                                        kill(pid, SIGKILL);
                                        nSavedAtKill = saved();
                                    }
                                });
    ASSERT_GE(nSavedAtKill, kKillAfter) << "the run ended before it was killed\n" << run.err;
    ASSERT_TRUE(run.bEnded) << run.err;
    ASSERT_EQ(run.nSignal, SIGKILL);
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(log);
    EXPECT_GE(static_cast<int>(parts.size()), nSavedAtKill - 1) << log;
    EXPECT_LT(static_cast<int>(parts.size()), kLines) << "the run was killed before its end";
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(FindLine(parts[i], Res(62465)), std::string::npos) << parts[i];
        EXPECT_EQ(parts[i].compare(parts[i].size() - 2, 2, "\r\n"), 0) << "whole lines only\n" << parts[i];
        EXPECT_TRUE(fs::exists(m_dir / ("p" + std::to_string(i) + ".vkt")));
    }
    EXPECT_EQ(log.find("##############################"), std::string::npos) << "the run did not end\n" << log;
}

// Mended: a quiet run on a display showed its progress windows ("Read from Device", the
// project's loading and saving), and printed nothing on stderr for a failed line. No
// window is shown at all (the program's window trace lists every window shown), and each
// failed line is on stderr with the job file and its line in the file.
TEST_F(BatchProgram, QuietRunShowsNoWindowAndReportsEachFailedLineOnStderr)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const fs::path project = m_dir / "p.vkt";
    const std::string job = (m_dir / "job.txt").string();
    WriteJob(job, {"; the plant's controller, read and written", project.string() + "|61|0|0|1;127.0.0.1;" +
                                                                    std::to_string(tcp.TcpPort()) + "|0|0|read",
                   project.string() + "|9|2|9600|1|0|0", "",
                   project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(FreeTcpPort()) + "|0|0"});
    const fs::path trace = m_dir / "windows.trace";
    // The trace's windows of the display (top-level windows, dialogs and menus) shown or
    // activated; project windows inside the hidden main window are no windows there.
    const auto windowEvents = [&] {
        std::string events;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string ms, event, kind;
            fields >> ms >> event >> kind;
            if ((event == "show" || event == "activate") && kind != "child")
                events += line + "\n";
        }
        return events;
    };
    SRun run = RunProgram(m_dir, {"/quiet", "/language=english", job}, kGuard, false, nullptr,
                          {"VASKORA_WINDOW_TRACE=" + trace.string()});
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    ASSERT_TRUE(fs::exists(trace)) << "the trace was written";
    EXPECT_EQ(windowEvents(), "") << "windows shown by the quiet run";
    ASSERT_TRUE(fs::exists(project)) << ReadText(m_dir / "VaskBatch.prt");
    // The failed lines, each once, with their lines in the file (the comment and the empty
    // line counted) and their reasons; the line that succeeded is not on stderr.
    CLocString port;
    port.FormatRes(63391, job, 3, Res(63025));
    EXPECT_NE(run.err.find("Orvandel: " + std::string(port) + "\n"), std::string::npos) << run.err;
    CLocString silentPrefix;
    silentPrefix.FormatRes(63391, job, 5, "");
    const size_t silent = run.err.find("Orvandel: " + std::string(silentPrefix));
    ASSERT_NE(silent, std::string::npos) << run.err;
    const std::string refused = Res(63302);
    EXPECT_NE(run.err.find(refused, silent), std::string::npos) << "the reason follows\n" << run.err;
    CLocString first;
    first.FormatRes(63391, job, 2, "");
    EXPECT_EQ(run.err.find(first), std::string::npos) << run.err;

    // A project opened quietly: no window either.
    fs::remove(trace);
    run = RunProgram(m_dir, {"/quiet", "/language=english", project.string()}, kGuard, false, nullptr,
                     {"VASKORA_WINDOW_TRACE=" + trace.string()});
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    ASSERT_TRUE(fs::exists(trace));
    EXPECT_EQ(windowEvents(), "") << "windows shown by the quiet project open";
}

// Mended: a batch file that was not one (a line with the wrong number of separators) ended
// the run with status 1 and named neither the file nor the line, a missing one was not
// named, an empty one ended with 0 and not a word, and binary bytes of a line went into
// the log as they stood. A bad or missing batch file ends with 2 (the job failed, not the
// program) and says which file and line; an empty one says it holds no job line; the
// log's non-printable bytes are escaped. In English and German.
// Mended too: /dev/zero as the batch file grew the program by gigabytes and a FIFO blocked
// it for ever (neither ended on SIGTERM), and an empty project file was run as an empty
// job. A file that is not a regular one is not read, a job larger than a batch file may be
// is not run (each named, status 2), and an empty project fails to open as a project.
TEST_F(BatchProgram, BadMissingEmptyAndBinaryBatchFilesAreNamedAndEscaped)
{
    const fs::path bad = m_dir / "bad.txt", empty = m_dir / "empty.txt", junk = m_dir / "junk.txt";
    WriteJob(bad, {"; the plant", "", "/tmp/a.vkt|1|0|9600|1|0|0", "/tmp/b.vkt|1|0|9600|1|0"});
    WriteJob(empty, {});
    const fs::path fifo = m_dir / "jobs.fifo", folder = m_dir / "jobs", big = m_dir / "big.txt",
                   emptyProject = m_dir / "empty.vkt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    WriteJob(emptyProject, {});
    {
        // Job lines to beyond 32 MiB, the most a batch file may hold.
        std::string lines;
        for (int i = 0; i < 10000; ++i)
            lines += "/tmp/plant/controller-" + std::to_string(i) + ".vkt|9|0|9600|1|0|0\r\n";
        std::ofstream out(big, std::ios::binary);
        for (size_t size = 0; size <= 32u * 1024 * 1024; size += lines.size())
            out << lines;
    }
    // A job line with terminal controls and a byte of no UTF-8 sequence in its path; it
    // fails at its port.
    WriteJob(junk, {std::string("/tmp/p\x1b[31m\x01\xff.vkt|9|0|0|1|0|0")});
    struct SCase
    {
        const char* name;
        const char* language;
        fs::path job;
        int nExit;
        unsigned nMessage;
    };
    const SCase cases[] = {
        {"bad", "english", bad, 2, 63393},       {"bad, German", "german", bad, 2, 63393},
        {"missing", "english", m_dir / "missing.txt", 2, 63394},
        {"missing, German", "german", m_dir / "missing.txt", 2, 63394},
        {"empty", "english", empty, 0, 63392},   {"empty, German", "german", empty, 0, 63392},
        {"binary", "english", junk, 2, 63391},
        {"FIFO", "english", fifo, 2, 63440},     {"device", "english", "/dev/zero", 2, 63440},
        {"device, German", "german", "/dev/zero", 2, 63440},
        {"folder", "english", folder, 2, 63440}, {"too large", "english", big, 2, 63442},
        {"too large, German", "german", big, 2, 63442},
        {"empty project", "english", emptyProject, 1, 63023},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "VaskBatch.prt");
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() /
                                           (std::string(c.language) == "german" ? "Hullan2G.so" : "Hullan2E.so")));
        CLocString text;
        switch (c.nMessage) {
        case 63393:
            text.FormatRes(c.nMessage, c.job.string(), 4, 5);
            break;
        case 63394:
            text.FormatRes(c.nMessage, c.job.string(), std::strerror(ENOENT));
            break;
        case 63392:
        case 63440:
            text.FormatRes(c.nMessage, c.job.string());
            break;
        case 63442:
            text.FormatRes(c.nMessage, c.job.string(), 32);
            break;
        case 63023:
            text = Res(c.nMessage);
            break;
        default:
            text.FormatRes(c.nMessage, c.job.string(), 1, Res(63025));
            break;
        }
        const SRun run = RunProgram(m_dir, {"/quiet", std::string("/language=") + c.language, c.job.string()}, kGuard);
        ASSERT_TRUE(run.bEnded) << run.err;
        EXPECT_EQ(run.nExitCode, c.nExit) << run.err;
        EXPECT_NE(run.err.find("Orvandel: " + std::string(text) + "\n"), std::string::npos) << text << "\n" << run.err;
        const std::string log = ReadText(m_dir / "VaskBatch.prt");
        if (c.nMessage == 63392) {
            // The log of the run says it too.
            EXPECT_NE(FindLine(log, text), std::string::npos) << log;
        } else if (c.nMessage == 63391) {
            CLocString line;
            line.FormatRes(63024, "/tmp/p\\x1B[31m\\x01\\xFF.vkt|9|0|0|1|0|0");
            EXPECT_NE(FindLine(log, line), std::string::npos) << log;
            for (const char raw : {'\x1b', '\x01', '\xff'})
                EXPECT_EQ(log.find(raw), std::string::npos) << "a raw byte " << int(static_cast<unsigned char>(raw));
        } else {
            // A file that could not be run leaves no log (nothing ran).
            EXPECT_FALSE(fs::exists(m_dir / "VaskBatch.prt")) << log;
        }
    }
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
}

// Mended: a read line whose project was the batch log saved the project there, and the
// run's log was then appended to it; the batch file itself could be written over in the
// same way, and so could a project that an earlier read line of the run had saved. Such a
// line fails, named (on stderr with its line in the file), and touches nothing; reading
// a project and writing it back runs as before.
TEST_F(BatchProgram, ALineMayNotWriteOverTheLogTheJobOrAProjectOfTheRun)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const std::string where = "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0";
    const fs::path project = m_dir / "p.vkt", log = m_dir / "VaskBatch.prt", job = m_dir / "job.txt";
    const std::vector<std::string> lines = {
        project.string() + where + "|read",                    // 1: read and saved
        (m_dir / "." / "p.vkt").string() + where + "|read",   // 2: p.vkt again
        log.string() + where + "|read",                        // 3: the batch log
        job.string() + where + "|read",                        // 4: the batch file
        project.string() + where,                              // 5: written back
    };
    WriteJob(job, lines);
    const std::string jobText = ReadText(job);
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", job.string()}, kGuard);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    EXPECT_EQ(ReadText(job), jobText) << "the job is as it was";
    const std::string logText = ReadText(log);
    EXPECT_EQ(logText.find("[\\SingleEngineering]"), std::string::npos) << "no project in the log";
    const std::vector<std::string> parts = LogParts(logText);
    ASSERT_EQ(parts.size(), lines.size()) << logText;
    EXPECT_NE(FindLine(parts[0], Res(62465)), std::string::npos) << parts[0];
    EXPECT_NE(FindLine(parts[4], Res(62240)), std::string::npos) << "written back\n" << parts[4];
    EXPECT_EQ(SavedDeviceType(project), 2);
    CLocString again, isLog, isJob;
    again.FormatRes(63446, (m_dir / "." / "p.vkt").string(), 1);
    isLog.FormatRes(63444, log.string());
    isJob.FormatRes(63445, job.string());
    const std::pair<int, std::string> refused[] = {{2, again}, {3, isLog}, {4, isJob}};
    for (const auto& [nLine, text] : refused) {
        SCOPED_TRACE(nLine);
        EXPECT_NE(FindLine(parts[nLine - 1], text), std::string::npos) << parts[nLine - 1];
        CLocString report;
        report.FormatRes(63391, job.string(), nLine, text);
        EXPECT_NE(run.err.find("Orvandel: " + std::string(report) + "\n"), std::string::npos) << run.err;
    }
}

// Mended: a quiet run under a DISPLAY whose server does not answer (a scheduler's
// inherited environment) aborted in Qt's start (status 134, no log). A quiet run needs no
// display and runs; a start whose platform cannot start (the display named by
// QT_QPA_PLATFORM, or a start with windows) ends with status 1 and the reason, no abort.
TEST_F(BatchProgram, AStartUnderADisplayThatDoesNotAnswer)
{
    // A display number nobody serves: no socket, no TCP port of that number.
    std::string display;
    for (int n = 4711; n < 4811 && display.empty(); ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            display = ":" + std::to_string(n);
    ASSERT_FALSE(display.empty());
    const fs::path job = m_dir / "job.txt";
    WriteJob(job, {(m_dir / "p.vkt").string() + "|9|0|9600|1|0|0"}); // fails at its port, at once
    const struct
    {
        const char* name;
        std::vector<std::string> args, env;
        int nExit;
        bool bRan;
    } cases[] = {
        {"quiet", {"/quiet", "/language=english", job.string()}, {"!QT_QPA_PLATFORM", "!WAYLAND_DISPLAY"}, 2, true},
        {"quiet, platform named", {"/quiet", "/language=english", job.string()},
         {"QT_QPA_PLATFORM=xcb", "!WAYLAND_DISPLAY"}, 1, false},
        {"with windows", {"/language=english", job.string()}, {"!QT_QPA_PLATFORM", "!WAYLAND_DISPLAY"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "VaskBatch.prt");
        std::vector<std::string> env = c.env;
        env.push_back("DISPLAY=" + display);
        const SRun run = RunProgram(m_dir, c.args, kGuard, false, nullptr, env);
        ASSERT_TRUE(run.bEnded) << run.err;
        EXPECT_EQ(run.nSignal, 0) << "no abort\n" << run.err;
        EXPECT_EQ(run.nExitCode, c.nExit) << run.err;
        EXPECT_EQ(fs::exists(m_dir / "VaskBatch.prt"), c.bRan) << run.err;
        if (c.bRan) {
            CLocString failed;
            failed.FormatRes(63391, job.string(), 1, Res(63025));
            EXPECT_NE(run.err.find(failed), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find("Orvandel: the program could not start: "), std::string::npos) << run.err;
        }
    }
}

// A first batch run on a new installation: no device type stored yet. The read takes the
// device's type; a line to a port where nothing listens, and one to an address where no
// device answers, say where and why.
TEST_F(BatchProgram, FirstReadOnFreshSettingsWorksAndAFailedConnectionNamesItsCause)
{
    CEmulatorProcess tcp;
    ASSERT_TRUE(tcp.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << tcp.Error();
    const int nFree = FreeTcpPort();
    const fs::path project = m_dir / "p.vkt";
    WriteJob(m_dir / "job.txt",
             {project.string() + "|61|0|0|1;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read",
              (m_dir / "q.vkt").string() + "|61|0|0|1;127.0.0.1;" + std::to_string(nFree) + "|0|0|read",
              (m_dir / "r.vkt").string() + "|61|0|0|9;127.0.0.1;" + std::to_string(tcp.TcpPort()) + "|0|0|read"});
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()},
                                kGuard, true);
    ASSERT_TRUE(run.bEnded) << run.err;
    EXPECT_EQ(run.nExitCode, 2) << run.err;
    EXPECT_EQ(SavedDeviceType(project), 2) << ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(ReadText(m_dir / "VaskBatch.prt"));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(FindLine(parts[0], Res(62465)), std::string::npos) << parts[0];
    EXPECT_EQ(parts[0].find(Res(62938)), std::string::npos) << parts[0];
    // Address, port and cause of the refused connection.
    CLocString refused;
    refused.FormatRes(63301, "127.0.0.1", nFree, Res(63302));
    EXPECT_NE(parts[1].find(refused), std::string::npos) << parts[1];
    // No unit at address 9: the device named by address and port, and the time-out.
    const std::string where = "127.0.0.1, TCP port " + std::to_string(tcp.TcpPort()) + ", address 9";
    EXPECT_NE(parts[2].find(where), std::string::npos) << parts[2];
    const std::string silent = Res(63306);
    EXPECT_NE(parts[2].find(silent.substr(0, silent.find('%'))), std::string::npos) << parts[2];
}

// Read lines of every shipped device type against the emulator, in this build's edition
// (scripts/test runs them in the default and in the standard edition). The table says per
// family stem what a read line of it must give in each edition:
// - Project: a project of the device's type (as the emulator reports it), status OK;
// - Unsupported: the edition does not offer the type: the line fails and names the
//   device by its type and operating version (as the emulator reports them);
// - NoModbusCode: the unit reports device code 0 on its Modbus identification (the ISO
//   1745 families, the Irv actuators that ship a simulation alone, the function-block
//   Qv98), which the line takes for a gateway in front of address 2, where nobody
//   answers: the line fails with the silent device named;
// - PlcFile: the Qv108's project starts from its PLC project file, which a batch run
//   cannot choose: the line fails naming the file kind (*.pro).
// The stems are dealt round kChunks jobs, so that each job stays short on a busy machine.
constexpr int kChunks = 8;

enum class EShipped { Project, Unsupported, NoModbusCode, PlcFile };

struct SShippedRow
{
    const char* stem;
    EShipped tavu;     // the default edition
    EShipped standard; // the standard edition
};

constexpr EShipped P = EShipped::Project, U = EShipped::Unsupported, S = EShipped::NoModbusCode,
                   F = EShipped::PlcFile;
constexpr SShippedRow kShipped[] = {
    {"DOV", U, P},  {"FY35", P, P}, {"FY45", U, P}, {"HLM", U, P},  {"IRV", S, S},  {"KLD", U, P},
    {"LP45", U, P}, {"MRX", U, P},  {"MRXE", U, P}, {"N280", U, P}, {"NPX", U, P},  {"OQX", U, P},
    {"Q108", F, F}, {"Q20B", U, P}, {"Q40", U, P},  {"Q41", U, P},  {"Q42", U, P},  {"Q45", U, P},
    {"Q4B", U, P},  {"Q4W", U, P},  {"Q50", U, P},  {"Q52", U, P},  {"Q5A", U, P},  {"Q800", S, S},
    {"Q816", S, S}, {"Q90P", P, P}, {"Q90S", P, P}, {"Q94", U, P},  {"Q97", U, P},  {"Q98", S, S},
    {"Q99", U, P},  {"Q9S", U, P},  {"SNK", U, P},  {"SNM", U, P},  {"SPS", U, P},  {"TX38", U, P},
    {"V816", S, S}, {"W40", U, P},  {"WD45", U, P}, {"WKO", U, P},
};

// The stems of the shipped families, from the family data, sorted.
std::vector<std::string> ShippedStems()
{
    std::vector<std::string> stems;
    for (const auto& entry : fs::directory_iterator(std::string(VASKORA_TEST_DEVICES_DIR))) {
        if (entry.path().extension() != ".fam")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("stem ", 0) == 0)
                stems.push_back(line.substr(5, line.find(' ', 5) - 5));
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// The emulator's word on its unit 1: "type", "code", "version", ... (empty when missing).
std::string UnitField(CEmulatorProcess& device, const std::string& key)
{
    for (const std::string& u : device.Control("units")) {
        if (u.rfind("unit 1 ", 0) != 0)
            continue;
        std::istringstream words(u);
        for (std::string word, value; words >> word;)
            if (word == key && words >> value)
                return value;
    }
    return {};
}

// The edition of this build, by its title (the program's own string 57344).
bool IsStandardEdition()
{
    COptions options;
    options.SetEdition(FindOwnString(IDS_APP_TITLE, 'E').value_or(std::string()));
    return options.m_bStandardEdition;
}

bool IsTavuEdition()
{
    COptions options;
    options.SetEdition(FindOwnString(IDS_APP_TITLE, 'E').value_or(std::string()));
    return options.m_bEditionTavu;
}

// The table and the family data name the same stems: a new family needs its row.
TEST(BatchReadShippedTable, NamesEveryShippedStemOnce)
{
    std::vector<std::string> rows;
    for (const SShippedRow& r : kShipped)
        rows.emplace_back(r.stem);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(rows, ShippedStems());
    EXPECT_TRUE(IsTavuEdition() || IsStandardEdition())
        << "the table holds the default and the standard edition; this build's title is "
        << FindOwnString(IDS_APP_TITLE, 'E').value_or("?");
}

class BatchReadShipped : public BatchProgram, public ::testing::WithParamInterface<int>
{
};

TEST_P(BatchReadShipped, EachTypeGivesItsProjectOrItsNamedFailure)
{
    const bool bStandard = IsStandardEdition();
    ASSERT_TRUE(bStandard || IsTavuEdition()) << FindOwnString(IDS_APP_TITLE, 'E').value_or("?");
    const std::vector<std::string> stems = ShippedStems();
    ASSERT_GE(stems.size(), static_cast<size_t>(kChunks));
    // This job's share, each unit on an emulator of its own: a line's read never reaches
    // another line's device (the front interface takes any address that answers).
    std::vector<const SShippedRow*> chosen;
    std::vector<std::unique_ptr<CEmulatorProcess>> devices;
    for (size_t i = static_cast<size_t>(GetParam()); i < stems.size(); i += kChunks) {
        const auto row = std::find_if(std::begin(kShipped), std::end(kShipped),
                                      [&](const SShippedRow& r) { return stems[i] == r.stem; });
        ASSERT_NE(row, std::end(kShipped)) << "no row for the stem " << stems[i];
        auto device = std::make_unique<CEmulatorProcess>();
        ASSERT_TRUE(device->Start({"--unit", "1:" + stems[i], "--tcp"})) << stems[i] << ": " << device->Error();
        chosen.push_back(&*row);
        devices.push_back(std::move(device));
    }
    ASSERT_FALSE(chosen.empty());
    std::vector<std::string> lines;
    bool bAllProjects = true;
    for (size_t i = 0; i < chosen.size(); ++i) {
        lines.push_back((m_dir / (std::string(chosen[i]->stem) + ".vkt")).string() + "|61|0|0|1;127.0.0.1;" +
                        std::to_string(devices[i]->TcpPort()) + "|0|0|read");
        bAllProjects = bAllProjects && (bStandard ? chosen[i]->standard : chosen[i]->tavu) == EShipped::Project;
    }
    WriteJob(m_dir / "job.txt", lines);
    const SRun run = RunProgram(m_dir, {"/quiet", "/language=english", (m_dir / "job.txt").string()}, kGuard);
    std::string names;
    for (const SShippedRow* c : chosen)
        names += std::string(" ") + c->stem;
    SCOPED_TRACE("units:" + names);
    ASSERT_TRUE(run.bEnded) << "the program waited\n" << run.err;
    ASSERT_EQ(run.nSignal, 0) << run.err;
    EXPECT_EQ(run.nExitCode, bAllProjects ? 0 : 2) << run.err;
    const std::string log = ReadText(m_dir / "VaskBatch.prt");
    const std::vector<std::string> parts = LogParts(log);
    ASSERT_EQ(parts.size(), chosen.size()) << log;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const EShipped expected = bStandard ? chosen[i]->standard : chosen[i]->tavu;
        SCOPED_TRACE(std::string(chosen[i]->stem) + (bStandard ? " in the standard edition" : " in the default edition"));
        const fs::path project = m_dir / (std::string(chosen[i]->stem) + ".vkt");
        const std::string type = UnitField(*devices[i], "type");
        ASSERT_FALSE(type.empty());
        const std::string& part = parts[i];
        if (expected == EShipped::Project) {
            EXPECT_NE(FindLine(part, Res(62465)), std::string::npos) << part;
            EXPECT_EQ(FindLine(part, Res(62463)), std::string::npos) << part;
            EXPECT_EQ(SavedDeviceType(project), std::stoi(type)) << part;
            continue;
        }
        // Failed, with its own reason.
        EXPECT_NE(FindLine(part, Res(62463)), std::string::npos) << part;
        EXPECT_FALSE(fs::exists(project));
        switch (expected) {
        case EShipped::Unsupported: {
            EXPECT_NE(part.find(Res(62389)), std::string::npos) << part;
            // "The connected device is a <name> (device type T, operating version V)."
            CLocString device;
            device.FormatRes(63300, "\x01", std::stoi(type), std::stoi(UnitField(*devices[i], "version")));
            const std::string tail = device.substr(device.find('\x01') + 1);
            EXPECT_NE(part.find(tail), std::string::npos) << tail << "\n" << part;
            break;
        }
        case EShipped::NoModbusCode: {
            EXPECT_EQ(UnitField(*devices[i], "code"), "0") << "the row says the unit has no Modbus device code";
            const std::string silent = Res(63306);
            EXPECT_NE(part.find(silent.substr(0, silent.find('%'))), std::string::npos) << part;
            EXPECT_NE(part.find("127.0.0.1, TCP port " + std::to_string(devices[i]->TcpPort())), std::string::npos)
                << part;
            const std::string within = Res(63303);
            EXPECT_NE(part.find(within.substr(0, within.find('%'))), std::string::npos) << part;
            break;
        }
        case EShipped::PlcFile:
            EXPECT_NE(part.find("*.pro"), std::string::npos) << "the file the line would need\n" << part;
            break;
        case EShipped::Project:
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, BatchReadShipped, ::testing::Range(0, kChunks));

} // namespace
