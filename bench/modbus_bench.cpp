// Modbus round trips: the access library against a raw libmodbus loop of the same
// requests to the emulator over TCP, in turns in every iteration; the emulator against a plain libmodbus server with
// the same client loop; RTU at 19200 baud against the line time of the frames.
#include "common/testpaths.h"
#include "comm/tolvane.h"
#include "emulatorprocess.h"
#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

CEmulatorProcess& Emulator()
{
    static CEmulatorProcess* emulator = [] {
        auto* e = new CEmulatorProcess();
        if (!e->Start({"--unit", "1:Q90S", "--tcp", "--rtu", "19200:N:8:1"})) {
            std::fprintf(stderr, "emulator: %s\n", e->Error().c_str());
            std::exit(1);
        }
        return e;
    }();
    return *emulator;
}

const tolvane::Api& Api()
{
    // The access library is bound from the program folder, build/bin, not the bench's own.
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    const tolvane::Api* api = tolvane::Bind();
    if (!api) {
        std::fprintf(stderr, "%s\n", tolvane::BindError().c_str());
        std::exit(1);
    }
    return *api;
}

// One request of every kind the comparisons use: 8 registers from 200.
constexpr int kReg = 200, kCount = 8;

// Counter "ratio": the access library's read over raw libmodbus's same read to the same
// emulator, each on a line of its own opened once, in turns in every iteration (64 reads a
// side, so that the clock's own cost stays out of the few tens of microseconds a read takes).
void BM_TolvaneReadTcp(benchmark::State& state)
{
    constexpr int kBatch = 64;
    const tolvane::Api& api = Api();
    const int32_t h = api.OpenEthernet("127.0.0.1", Emulator().TcpPort(), 2, 1000, 0);
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", Emulator().TcpPort());
    modbus_set_slave(ctx, 1);
    if (h == 0 || modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        if (h != 0)
            api.ClosePort(h);
        return;
    }
    uint8_t buffer[2 * kCount];
    uint16_t words[kCount];
    auto library = [&] {
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                for (int i = 0; i < kBatch; ++i)
                    if (api.Read(h, 1, kReg, kCount, buffer) != 0)
                        return false;
                return true;
            },
            ok);
        return ok ? t / kBatch : -1;
    };
    auto raw = [&] {
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                for (int i = 0; i < kBatch; ++i)
                    if (modbus_read_registers(ctx, kReg, kCount, words) != kCount)
                        return false;
                return true;
            },
            ok);
        return ok ? t / kBatch : -1;
    };
    benchturns::InTurns(state, library, raw);
    modbus_close(ctx);
    modbus_free(ctx);
    api.ClosePort(h);
}
BENCHMARK(BM_TolvaneReadTcp)->UseManualTime()->Iterations(40);

void RawLoop(benchmark::State& state, int port)
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        return;
    }
    uint16_t words[kCount];
    for (auto _ : state)
        if (modbus_read_registers(ctx, kReg, kCount, words) != kCount)
            state.SkipWithError("read failed");
    modbus_close(ctx);
    modbus_free(ctx);
}

void BM_RawLibmodbusReadEmulator(benchmark::State& state)
{
    RawLoop(state, Emulator().TcpPort());
}
BENCHMARK(BM_RawLibmodbusReadEmulator)->UseRealTime();

// A plain libmodbus server in a process of its own, as the emulator is: a register table
// and modbus_reply for one client, ending when the client goes.
class CPlainServer
{
public:
    CPlainServer()
    {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
        int listener = modbus_tcp_listen(ctx, 1);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with the bench, also when it aborts
            modbus_mapping_t* map = modbus_mapping_new(0, 0, 1000, 0);
            modbus_tcp_accept(ctx, &listener);
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            while (true) {
                const int rc = modbus_receive(ctx, query);
                if (rc > 0)
                    modbus_reply(ctx, query, rc, map);
                else if (rc == -1)
                    break;
            }
            _exit(0);
        }
        close(listener);
        modbus_free(ctx);
    }
    ~CPlainServer()
    {
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

void BM_RawLibmodbusReadPlainServer(benchmark::State& state)
{
    CPlainServer server;
    RawLoop(state, server.Port());
}
BENCHMARK(BM_RawLibmodbusReadPlainServer)->UseRealTime();

// RTU at 19200 8N1: a read of 8 registers is 8 request and 21 answer bytes of 10 bits.
void BM_TolvaneReadRtu19200(benchmark::State& state)
{
    const tolvane::Api& api = Api();
    setenv("VASKORA_PORT_MAP", ("6=" + Emulator().PtyPath()).c_str(), 1);
    const int32_t h = api.OpenPort(5, 19200, 0, 8, 1, 2, 1000);
    if (h == 0) {
        state.SkipWithError("open failed");
        return;
    }
    uint8_t buffer[2 * kCount];
    for (auto _ : state)
        if (api.Read(h, 1, kReg, kCount, buffer) != 0)
            state.SkipWithError("read failed");
    api.ClosePort(h);
    const double lineSeconds = (8.0 + 5.0 + 2.0 * kCount) * 10.0 / 19200.0;
    state.counters["line_ms"] = lineSeconds * 1000.0;
    state.counters["x_line_time"] = benchmark::Counter(lineSeconds * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TolvaneReadRtu19200)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
