// A Modbus client's round trip through the port-request relay: the client writes a read
// request to the terminal of its address, the relay hands it out whole through
// PrvGetRequest (polled as the simulation's cycle does), PrvSetResponse writes the answer
// back and the client reads it. Against it, in turns in every iteration, the floor: a
// bare pseudo-terminal echo of the same two frames (the other end read without waiting
// and answered at once). Counter "ratio": the relay's round trip over the echo's.
#include "common/testpaths.h"
#include "benchtemp.h"
#include "sim/pravikrelay.h"

#include "inturns.h"
#include "rtuframe.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> Frame(std::vector<uint8_t> body)
{
    const uint16_t crc = CRtuFrameSplitter::Crc16(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

const std::vector<uint8_t> kRequest = Frame({98, 3, 0x81, 0xBC, 0x00, 0x02});
const std::vector<uint8_t> kAnswer = Frame({98, 3, 4, 0x43, 0x48, 0x00, 0x00});

void MakeRaw(int fd)
{
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

// Reads `n` bytes from a client's terminal, waiting for them.
bool ReadAll(int fd, size_t n)
{
    uint8_t buf[256];
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

std::string Folder()
{
    static const std::string dir = [] {
        if (benchtemp::Folder("vaskora-relay-bench-").empty())
            std::exit(1);
        const char* made = benchtemp::Folder().c_str();
        ::setenv("VASKORA_RELAY_DIR", made, 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 1);
        return std::string(made);
    }();
    return dir;
}

// A bare pseudo-terminal pair, closed with the bench.
struct CBarePty
{
    int master = -1, client = -1;
    CBarePty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        client = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (client >= 0)
            MakeRaw(client);
    }
    ~CBarePty()
    {
        if (client >= 0)
            ::close(client);
        if (master >= 0)
            ::close(master);
    }
    bool Echo()
    {
        uint8_t buf[512];
        if (::write(client, kRequest.data(), kRequest.size()) != static_cast<ssize_t>(kRequest.size()))
            return false;
        size_t got = 0;
        while (got < kRequest.size()) {
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r > 0)
                got += static_cast<size_t>(r);
        }
        if (::write(master, kAnswer.data(), kAnswer.size()) != static_cast<ssize_t>(kAnswer.size()))
            return false;
        return ReadAll(client, kAnswer.size());
    }
};

// Seconds of `n` round trips by f, per round trip; -1 when one failed.
template <class F> double PerTrip(int n, F&& f)
{
    bool ok = false;
    const double t = benchturns::Timed(
        [&] {
            for (int i = 0; i < n; ++i)
                if (!f())
                    return false;
            return true;
        },
        ok);
    return ok ? t / n : -1;
}

void BM_RelayRoundTrip(benchmark::State& state)
{
    constexpr int kBatch = 16;
    const std::string folder = Folder();
    std::unique_ptr<CPravikRelay> relay = CPravikRelay::Create(0);
    if (!relay || relay->AddPort(98) != 0) {
        state.SkipWithError("no relay");
        return;
    }
    CBarePty pty;
    if (pty.client < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int client = ::open((folder + "/98").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    MakeRaw(client);
    uint8_t binary[CPravikRelay::kBinarySize];
    uint8_t answer[CPravikRelay::kBinarySize] = {};
    std::copy(kAnswer.begin(), kAnswer.end(), answer);
    char text[CPravikRelay::kTextSize];
    auto trip = [&] {
        if (::write(client, kRequest.data(), kRequest.size()) != static_cast<ssize_t>(kRequest.size()))
            return false;
        uint16_t length = 0;
        bool isBinary = false;
        int32_t port = -1;
        while (!relay->GetRequest(binary, length, isBinary, port, text)) {
        }
        if (length != kRequest.size())
            return false;
        relay->SetResponse(answer, static_cast<uint16_t>(kAnswer.size()), true, text);
        return ReadAll(client, kAnswer.size());
    };
    benchturns::InTurns(
        state, [&] { return PerTrip(kBatch, trip); }, [&] { return PerTrip(kBatch, [&] { return pty.Echo(); }); });
    ::close(client);
}
BENCHMARK(BM_RelayRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

VASKORA_BENCHMARK_MAIN();
