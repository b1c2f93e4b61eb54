// A misbehaving server for the call-channel tests. Environment:
//   VASKORA_FAULTSERVER_MODE  echo (default: result = function number + argument), noack (never
//                             answers), slow (answers after 3 s), log (appends every
//                             function number to VASKORA_FAULTSERVER_LOG, stays after
//                             goodbye), fill (fills the data area without a zero byte)
//   VASKORA_FAULTSERVER_NAME  server name (default DevLib)
//   VASKORA_FAULTSERVER_BYHAND=1  register under process id 0
#include "devmodel/callprotocol.h"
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

} // namespace

int main()
{
    const std::string mode = Env("VASKORA_FAULTSERVER_MODE", "echo");
    const bool byHand = Env("VASKORA_FAULTSERVER_BYHAND", "0") == "1";
    const std::string base = callproto::BaseName(
        Env("VASKORA_FAULTSERVER_NAME", callproto::kDevLibName), byHand ? 0UL : static_cast<unsigned long>(getpid()),
        byHand ? std::string() : callproto::ChannelKeyFromEnvironment(std::getenv(callproto::kChannelKeyEnv)));
    struct sigaction sa
    {
    };
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    const pid_t parent = getppid();

    platform::CSharedMemory memory;
    platform::CNamedEvent access, ack, request;
    // The request event last: a client that finds it finds the rest.
    const std::string names[4] = {platform::IpcObjectName(base, callproto::kMemorySuffix),
                                  platform::IpcObjectName(base, callproto::kAccessSuffix),
                                  platform::IpcObjectName(base, callproto::kAckSuffix),
                                  platform::IpcObjectName(base, callproto::kRequestSuffix)};
    if (!memory.Create(names[0], callproto::kBlockSize) || !access.Create(names[1], 1) || !ack.Create(names[2]) ||
        !request.Create(names[3]))
        return 1;
    uint8_t* block = memory.Data();
    while (!g_stop) {
        if (!request.Wait(200)) {
            if (!byHand && getppid() != parent)
                break;
            continue;
        }
        int32_t number = 0, argument = 0;
        std::memcpy(&number, block + callproto::kFunctionOffset, 4);
        std::memcpy(&argument, block + callproto::kArgumentOffset, 4);
        const ECallFn function = static_cast<ECallFn>(number);
        if (mode == "log") {
            std::ofstream(Env("VASKORA_FAULTSERVER_LOG", "/dev/null"), std::ios::app) << number << "\n";
        } else if (mode == "noack" && function != ECallFn::Hello) {
            continue;
        } else if (mode == "slow" && function != ECallFn::Hello) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        } else if (mode == "fill") {
            std::memset(block + callproto::kDataOffset, 'A', callproto::kDataSize);
        }
        const int32_t result = number + argument;
        std::memcpy(block + callproto::kResultOffset, &result, 4);
        ack.Set();
        if (function == ECallFn::Goodbye && mode != "log" && !byHand)
            break;
    }
    for (const std::string& n : names)
        platform::IpcUnlink(n);
    return 0;
}
