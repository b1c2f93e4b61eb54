// The real program runs a batch job quietly against the device emulator: a read line that
// creates and saves a project, a write over Modbus TCP, a write over Modbus RTU on a
// pseudo-terminal named through VASKORA_PORT_MAP, a line error and a silent device last.
// The batch log beside the job, the emulators' request logs and the notification that a
// controlling program receives through its window record tell what happened; the
// program ends by itself.
#include "../comm/emulatorprocess.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "common/scopedenv.h"
#include "platform/paths.h"
#include "platform/windowrecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SRun
{
    bool bEnded = false;
    int nExitCode = -1;
    std::string err;
};

// The program with the arguments, its own settings folder, stderr into a file; killed
// after the time-out.
SRun RunProgram(const fs::path& dir, const std::vector<std::string>& args, std::chrono::seconds timeout)
{
    SRun run;
    const fs::path configDir = dir / "config";
    fs::create_directories(configDir);
    // A user who worked with a Q90S before: the new project of a read starts as one.
    if (!fs::exists(configDir / "registry.txt"))
        std::ofstream(configDir / "registry.txt", std::ios::binary)
            << "[HKEY_CURRENT_USER\\Software\\Dravek\\TAVU Vadavoziduzi\\Startup]\n\"DeviceType\"=dword:00000002\n";
    const fs::path errFile = dir / "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VASKORA_CONFIG_DIR=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("VASKORA_CONFIG_DIR=" + configDir.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {ORVANDEL_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.bEnded = true;
    run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
                                std::chrono::seconds(120));
    ASSERT_TRUE(run.bEnded) << "the program did not end by itself\n" << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;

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
    EXPECT_NE(log.find(Res(62465)), std::string::npos) << log;
    EXPECT_NE(log.find(Res(63025)), std::string::npos) << log;
    EXPECT_NE(log.find(Res(62463)), std::string::npos) << log;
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

} // namespace
