// Runs the device emulator of build/bin for a test: starts it with the given options,
// waits for its ready line (reading its output, never sleeping), talks to its control
// channel and stops it by its process id.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A child program whose standard output and error the test reads: started by fork and exec,
// ready once a line containing a given text appears, stopped by its process id; it ends
// with the process that started it, also when that one aborts.
class CReadyProcess
{
public:
    CReadyProcess() = default;
    ~CReadyProcess();
    CReadyProcess(const CReadyProcess&) = delete;
    CReadyProcess& operator=(const CReadyProcess&) = delete;

    // False when the program ends or prints no such line within 10 s; Lines() then holds
    // what it printed.
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& readyText);
    void Stop();
    pid_t Pid() const { return m_pid; }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    pid_t m_pid = 0;
    int m_nOut = -1;
    std::vector<std::string> m_lines;
};

class CEmulatorProcess
{
public:
    CEmulatorProcess() = default;
    ~CEmulatorProcess();
    CEmulatorProcess(const CEmulatorProcess&) = delete;
    CEmulatorProcess& operator=(const CEmulatorProcess&) = delete;

    // False (with the emulator's output in Error()) when it ends or is not ready in time.
    bool Start(const std::vector<std::string>& args);
    void Stop();
    bool IsRunning() const { return m_process.Pid() > 0; }
    pid_t Pid() const { return m_process.Pid(); }

    int TcpPort() const { return m_nTcpPort; }
    const std::string& PtyPath() const { return m_strPty; }
    const std::string& Error() const { return m_strError; }

    // One control command; its answer lines, the last being "ok ..." or "error ...".
    std::vector<std::string> Control(const std::string& command);
    // Sends a command and expects "ok"; the text after "ok " is returned.
    std::string Ok(const std::string& command);
    // The request log lines that contain every one of the given texts.
    std::vector<std::string> LogLines(const std::vector<std::string>& contains);

private:
    CReadyProcess m_process;
    int m_nControl = -1;
    int m_nTcpPort = 0;
    int m_nControlPort = 0;
    std::string m_strPty, m_strError;
};

// A TCP port on 127.0.0.1 that is free at the time of the call.
int FreeTcpPort();
