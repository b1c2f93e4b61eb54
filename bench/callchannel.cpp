// Round trips per second: CServerLink::Call of a trivial function against the real device
// server, and the same exchange as a raw semaphore ping-pong between two processes.
#include "common/testpaths.h"
#include "devmodel/serverlink.h"
#include "devmodel/simprotocol.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <semaphore.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

void BM_ServerLinkCall(benchmark::State& state)
{
    CServerLink link;
    if (!link.Connect(callproto::kDevLibName, std::filesystem::path(VASKORA_TEST_BIN_DIR) / "DTQ90S03.vkl", 10000) ||
        link.Call(ECallFn::LoadDescription, 3) != 0) {
        state.SkipWithError("no device server");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(link.Call(ECallFn::ChannelCount, 0));
    state.SetItemsProcessed(state.iterations());
    link.Disconnect();
}
BENCHMARK(BM_ServerLinkCall)->UseRealTime();

// One cycle of a simulated device as the simulation runs it: the input image in (213), one
// firmware cycle (107), the status image (214) and the channel records (216) out. Next to
// BM_ServerLinkCall: the Q90S cycle against four bare round trips; the Npx cycle runs
// eight channels and their status blocks.
void SimLibCycle(benchmark::State& state, const char* server, int version)
{
    CServerLink link;
    if (!link.Connect(callproto::kSimLibName, std::filesystem::path(VASKORA_TEST_BIN_DIR) / server, 10000) ||
        link.Call(ECallFn::LoadDescription, version) != 0) {
        state.SkipWithError("no simulation server");
        return;
    }
    std::vector<uint8_t> input(simproto::kInputImageSize, 0), status(simproto::kStatusImageSize),
        records(simproto::kRecordsSize);
    for (auto _ : state) {
        auto ex = link.Lock();
        ex.PutBytes(0, input.data(), input.size());
        ex.Call(ECallFn::SimInputs, 0);
        ex.Call(ECallFn::SimRunCycle, 0);
        ex.Call(ECallFn::SimOutputs, 0);
        ex.GetBytes(0, status.data(), status.size());
        ex.Call(ECallFn::SimStatus, 0);
        ex.GetBytes(0, records.data(), records.size());
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations());
    link.Disconnect();
}

void BM_SimLibCycle(benchmark::State& state)
{
    SimLibCycle(state, "DSQ90S03.vkl", 3);
}
BENCHMARK(BM_SimLibCycle)->UseRealTime();

void BM_SimLibCycleNpx(benchmark::State& state)
{
    SimLibCycle(state, "DSNPX01.vkl", 1);
}
BENCHMARK(BM_SimLibCycleNpx)->UseRealTime();

struct PingPong
{
    sem_t request;
    sem_t ack;
    volatile int stop;
};

// A raw semaphore ping-pong with a child process: the floor of one round trip.
class CRawPingPong
{
public:
    CRawPingPong()
    {
        void* mem = mmap(nullptr, sizeof(PingPong), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED)
            return;
        m_pp = static_cast<PingPong*>(mem);
        sem_init(&m_pp->request, 1, 0);
        sem_init(&m_pp->ack, 1, 0);
        m_pp->stop = 0;
        m_child = fork();
        if (m_child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with the bench, also when it aborts
            for (;;) {
                sem_wait(&m_pp->request);
                if (m_pp->stop)
                    _exit(0);
                sem_post(&m_pp->ack);
            }
        }
    }
    ~CRawPingPong()
    {
        if (!m_pp)
            return;
        if (m_child > 0) {
            m_pp->stop = 1;
            sem_post(&m_pp->request);
            waitpid(m_child, nullptr, 0);
        }
        munmap(m_pp, sizeof(PingPong));
    }
    bool Ok() const { return m_pp && m_child > 0; }
    void RoundTrip()
    {
        sem_post(&m_pp->request);
        sem_wait(&m_pp->ack);
    }

private:
    PingPong* m_pp = nullptr;
    pid_t m_child = -1;
};

void BM_RawSemaphorePingPong(benchmark::State& state)
{
    CRawPingPong raw;
    if (!raw.Ok()) {
        state.SkipWithError("no ping-pong child");
        return;
    }
    for (auto _ : state)
        raw.RoundTrip();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSemaphorePingPong)->UseRealTime();

// The call and its floor in one run, in turns: each iteration times a batch of calls to the
// device server and a batch of raw round trips (which one first alternates), so both see
// the same load. The time reported is a batch of calls; "call_us" and "raw_us" are per
// round trip, "ratio" is calls / raw round trips.
void BM_CallAgainstRawPingPong(benchmark::State& state)
{
    CServerLink link;
    CRawPingPong raw;
    if (!raw.Ok() ||
        !link.Connect(callproto::kDevLibName, std::filesystem::path(VASKORA_TEST_BIN_DIR) / "DTQ90S03.vkl", 10000) ||
        link.Call(ECallFn::LoadDescription, 3) != 0) {
        state.SkipWithError("no device server");
        return;
    }
    constexpr int kBatch = 64;
    using Clock = std::chrono::steady_clock;
    double callTime = 0, rawTime = 0;
    bool callFirst = true;
    for (auto _ : state) {
        double t[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool calls = (k == 0) == callFirst;
            const auto start = Clock::now();
            for (int i = 0; i < kBatch; ++i) {
                if (calls)
                    benchmark::DoNotOptimize(link.Call(ECallFn::ChannelCount, 0));
                else
                    raw.RoundTrip();
            }
            t[calls ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        callFirst = !callFirst;
        callTime += t[0];
        rawTime += t[1];
        state.SetIterationTime(t[0]);
    }
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["call_us"] = 1e6 * callTime / n;
    state.counters["raw_us"] = 1e6 * rawTime / n;
    state.counters["ratio"] = rawTime > 0 ? callTime / rawTime : 0;
    link.Disconnect();
}
BENCHMARK(BM_CallAgainstRawPingPong)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
