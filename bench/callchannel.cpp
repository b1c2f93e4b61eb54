// Round trips per second: CServerLink::Call of a trivial function against the real device
// server, and the same exchange as a raw semaphore ping-pong between two processes.
#include "devmodel/serverlink.h"
#include "devmodel/simprotocol.h"

#include <benchmark/benchmark.h>

#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

void BM_ServerLinkCall(benchmark::State& state)
{
    CServerLink link;
    if (!link.Connect(callproto::kDevLibName, std::filesystem::path(VASKORA_BENCH_BIN_DIR) / "DTQ90S03.vkl", 10000) ||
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
    if (!link.Connect(callproto::kSimLibName, std::filesystem::path(VASKORA_BENCH_BIN_DIR) / server, 10000) ||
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

void BM_RawSemaphorePingPong(benchmark::State& state)
{
    void* mem = mmap(nullptr, sizeof(PingPong), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        state.SkipWithError("mmap");
        return;
    }
    auto* pp = static_cast<PingPong*>(mem);
    sem_init(&pp->request, 1, 0);
    sem_init(&pp->ack, 1, 0);
    pp->stop = 0;
    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            sem_wait(&pp->request);
            if (pp->stop)
                _exit(0);
            sem_post(&pp->ack);
        }
    }
    for (auto _ : state) {
        sem_post(&pp->request);
        sem_wait(&pp->ack);
    }
    state.SetItemsProcessed(state.iterations());
    pp->stop = 1;
    sem_post(&pp->request);
    waitpid(child, nullptr, 0);
    munmap(mem, sizeof(PingPong));
}
BENCHMARK(BM_RawSemaphorePingPong)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
