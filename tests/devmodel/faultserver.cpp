// A misbehaving server for the call-channel tests. Environment:
//   VASKORA_FAULTSERVER_MODE  echo (default: result = function + argument), noack (never
//                             answers), slow (answers after 3 s), log (appends every
//                             function number to VASKORA_FAULTSERVER_LOG, stays after
//                             goodbye), fill (fills the data area without a zero byte)
//   VASKORA_FAULTSERVER_NAME  server name (default DevLib)
//   VASKORA_FAULTSERVER_BYHAND=1  register under process id 0
#include "platform/ipc.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int)
{
    g_stop = 1;
}

std::string Env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string Hex8(unsigned long value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = digits[value & 0xF];
    return text;
}

} // namespace

int main()
{
    const std::string mode = Env("VASKORA_FAULTSERVER_MODE", "echo");
    const bool byHand = Env("VASKORA_FAULTSERVER_BYHAND", "0") == "1";
    const std::string base = "CServerApp::" + Env("VASKORA_FAULTSERVER_NAME", "DevLib") + "." +
                             Hex8(byHand ? 0UL : static_cast<unsigned long>(getpid()));
    struct sigaction sa
    {
    };
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    const pid_t parent = getppid();

    platform::CSharedMemory memory;
    platform::CNamedEvent access, ack, request;
    const std::string names[4] = {platform::IpcObjectName(base, ".Memory"), platform::IpcObjectName(base, ".Access"),
                                  platform::IpcObjectName(base, ".Ack"), platform::IpcObjectName(base, ".Request")};
    if (!memory.Create(names[0], 65536) || !access.Create(names[1], 1) || !ack.Create(names[2]) ||
        !request.Create(names[3]))
        return 1;
    uint8_t* block = memory.Data();
    while (!g_stop) {
        if (!request.Wait(200)) {
            if (!byHand && getppid() != parent)
                break;
            continue;
        }
        int32_t function = 0, argument = 0;
        std::memcpy(&function, block, 4);
        std::memcpy(&argument, block + 4, 4);
        if (mode == "log") {
            std::ofstream(Env("VASKORA_FAULTSERVER_LOG", "/dev/null"), std::ios::app) << function << "\n";
        } else if (mode == "noack" && function != -2) {
            continue;
        } else if (mode == "slow" && function != -2) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        } else if (mode == "fill") {
            std::memset(block + 12, 'A', 65536 - 12);
        }
        const int32_t result = function + argument;
        std::memcpy(block + 8, &result, 4);
        ack.Set();
        if (function == -1 && mode != "log" && !byHand)
            break;
    }
    for (const std::string& n : names)
        platform::IpcUnlink(n);
    return 0;
}
