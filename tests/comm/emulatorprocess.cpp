// Runs the device emulator for a test.
#include "common/testpaths.h"
#include "emulatorprocess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child program with its output on a pipe and holds the caller until a line with the
// ready text arrives. The emulator wrapper takes its ports and terminal path from the lines kept
// up to that point, so they must be printed no later than the ready line. It then opens one
// control connection, where a command is sent as a line and answered by lines up to one that
// begins with ok or error. Both Start methods end an earlier run first.
extern char** environ;

namespace {

// The caller owns the returned descriptor; on failure the result is -1 and nothing stays open.
int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Reads one line (without its end); false at the end of the stream or after the time.
bool ReadLine(int fd, std::string& buffer, std::string& line, int timeoutMs)
{
    // The deadline is fixed once, so a line that arrives in small pieces does not extend the time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Bytes behind the line end stay in buffer, so the caller passes the same buffer again:
        // with "a\nb\n" in it, one call gives "a" and the next "b" without reading.
        const size_t eol = buffer.find('\n');
        if (eol != std::string::npos) {
            line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A time-out or an interrupted poll goes round again; the check of the time left ends the
        // loop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

} // namespace

int FreeTcpPort()
{
    // The port in addr stays 0, so bind lets the kernel choose one and getsockname tells which.
    // Closing the socket gives up the claim on the port; the result is 0 when either call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

CReadyProcess::~CReadyProcess()
{
    Stop();
}

bool CReadyProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& readyText)
{
    Stop();
    m_lines.clear();
    int pipeFds[2];
    // Both ends close on exec, so the new program keeps just the copies dup2 makes as its
    // descriptors 1 and 2.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv, which must stay unchanged until execve. The
    // list is built before the fork, since the child should not allocate memory.
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // The child ends with this process, also when it aborts or is killed: the parent-death
    // signal is set between fork and exec (only calls safe after a fork in between). The
    // signal follows the thread that forks; tests and benches start emulators from their
    // main thread.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect sends no signal any more; the changed parent
        // id reveals that case.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::execve(program.c_str(), cargv.data(), environ);
        ::_exit(127);
    }
    const int rc = pid > 0 ? 0 : errno;
    // The write end is closed here in the parent, because while it is open the pipe never reports
    // its end after the child has exited.
    m_pid = pid > 0 ? pid : 0;
    ::close(pipeFds[1]);
    m_nOut = pipeFds[0];
    if (rc != 0) {
        m_pid = 0;
        m_lines.push_back("cannot start " + program);
        return false;
    }
    std::string buffer, line;
    // The 10 s count for one line at a time. A failed execve shows here as the end of the stream,
    // since the child exits with 127.
    while (ReadLine(m_nOut, buffer, line, 10000)) {
        m_lines.push_back(line);
        if (line.find(readyText) != std::string::npos)
            return true;
    }
    Stop();
    return false;
}

void CReadyProcess::Stop()
{
    // The test for a positive id matters: kill with 0 would signal the whole process group.
    // waitpid blocks until the child has ended and removes its zombie.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
    if (m_nOut >= 0)
        ::close(m_nOut);
    m_nOut = -1;
}

CEmulatorProcess::~CEmulatorProcess()
{
    Stop();
}

bool CEmulatorProcess::Start(const std::vector<std::string>& args)
{
    Stop();
    if (!m_process.Start(std::string(VASKORA_TEST_BIN_DIR) + "/emulator", args, "ready")) {
        m_strError.clear();
        for (const std::string& l : m_process.Lines())
            m_strError += l + "\n";
        return false;
    }
    for (const std::string& line : m_process.Lines()) {
        if (line.rfind("tcp 127.0.0.1:", 0) == 0)
            m_nTcpPort = std::stoi(line.substr(14));
        else if (line.rfind("rtu ", 0) == 0 || line.rfind("iso ", 0) == 0)
            m_strPty = line.substr(4);
        else if (line.rfind("control 127.0.0.1:", 0) == 0)
            m_nControlPort = std::stoi(line.substr(18));
    }
    m_nControl = Connect(m_nControlPort);
    return m_nControl >= 0;
}

void CEmulatorProcess::Stop()
{
    if (m_nControl >= 0)
        ::close(m_nControl);
    m_nControl = -1;
    m_process.Stop();
}

std::vector<std::string> CEmulatorProcess::Control(const std::string& command)
{
    // Each return path gives at least one line; Ok and LogLines rely on that when they use the
    // last one.
    std::vector<std::string> lines;
    if (m_nControl < 0)
        return {"error not running"};
    const std::string text = command + "\n";
    if (::write(m_nControl, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {"error write"};
    std::string buffer, line;
    while (ReadLine(m_nControl, buffer, line, 10000)) {
        lines.push_back(line);
        if (line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0)
            return lines;
    }
    lines.push_back("error no answer");
    return lines;
}

std::string CEmulatorProcess::Ok(const std::string& command)
{
    const std::vector<std::string> lines = Control(command);
    const std::string& last = lines.back();
    // "ok 42" gives "42", a bare "ok" gives an empty text, and "error x" gives "!error x", so a
    // failure can be told from an empty answer.
    if (last.rfind("ok", 0) != 0)
        return "!" + last;
    return last.size() > 3 ? last.substr(3) : std::string();
}

std::vector<std::string> CEmulatorProcess::LogLines(const std::vector<std::string>& contains)
{
    std::vector<std::string> out;
    std::vector<std::string> lines = Control("log");
    // The last line is the ok or error status, not a log entry.
    lines.pop_back();
    for (const std::string& l : lines) {
        bool all = true;
        for (const std::string& c : contains)
            all = all && l.find(c) != std::string::npos;
        if (all)
            out.push_back(l);
    }
    return out;
}
