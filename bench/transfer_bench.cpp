// The whole-set transfer of a Q90P against the same requests sent raw. The program side is
// `ReadAll` alone, and `WriteAll` followed by `ReadAll`, inside one open line (the device
// memory blocks, the server's packing and refresh, configuration mode, the grouped
// register requests and the reset). Its requests are taken from the emulator's request
// log and sent again, the same functions, registers and lengths, by a raw libmodbus loop
// to the same emulator (written words are zeros, except the mode and command words, which
// are the program's; the 500 ms the protocol waits before the reset is waited there too).
// Both sides take turns in every iteration, and the protocol's wait is taken off both
// before their ratio. Over RTU at 19200 baud the program is set against the line time of
// those frames.
// Before timing, the register requests of the log are checked against the count the
// grouping rules give for the set's entries, computed here on their own.
#include "common/testpaths.h"
#include "benchtemp.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/tolvane.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "inturns.h"
#include "platform/progresssink.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

enum EDirection { kRead = 0, kWriteRead = 1 };
enum ELine { kTcp = 0, kRtu = 1 };
constexpr int kBaud = 19200;
constexpr int kBitsPerChar = 11; // start, 8 data, even parity, stop
constexpr int kResetWaitMs = 500;
// The request window's functions (support/tolvane/README.md).
enum : uint16_t { kWinEepromRead = 1, kWinEepromWrite = 2, kWinRegisterRead = 3, kWinRegisterWrite = 4 };

CEmulatorProcess& Emulator(ELine line)
{
    static CEmulatorProcess* emulators[2] = {};
    if (!emulators[line]) {
        auto* e = new CEmulatorProcess();
        std::vector<std::string> args = {"--unit", "1:Q90P:type=3"};
        if (line == kTcp)
            args.push_back("--tcp");
        else
            args.insert(args.end(), {"--rtu", "19200:E:8:1"});
        if (!e->Start(args)) {
            std::fprintf(stderr, "emulator: %s\n", e->Error().c_str());
            std::exit(1);
        }
        emulators[line] = e;
    }
    return *emulators[line];
}

// The Q90P parameter set of the installed device support.
CParamSet& Set()
{
    static CParamSet* set = [] {
        if (!benchtemp::Folder().empty())
            ::setenv("VASKORA_CONFIG_DIR", benchtemp::Folder().c_str(), 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        static platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        CDeviceType::DetectDeviceSupport();
        auto* s = new CParamSet();
        CDeviceType& d = s->m_Device;
        d.m_nType = TYPE_QV90P;
        d.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV90P, 0);
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.UpdateFamilyFlags();
        if (!s->Open(nullptr)) {
            std::fprintf(stderr, "the Q90P device support does not open\n");
            std::exit(1);
        }
        s->SendDeviceIdentity(d, true);
        if (!s->LoadEntries()) {
            std::fprintf(stderr, "the Q90P entries do not load\n");
            std::exit(1);
        }
        s->SendDeviceIdentity(d, false);
        s->RefreshFromServer(true);
        return s;
    }();
    return *set;
}

void UseEmulator(ELine line)
{
    CInterfaceSettings s;
    s.m_nAddress = 1;
    s.m_nModuleIndex = -1;
    s.m_lTimeout = 1000;
    s.m_nDatabits = 8;
    if (line == kTcp) {
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(Emulator(kTcp).TcpPort());
    } else {
        static const std::string map = "3=" + Emulator(kRtu).PtyPath();
        ::setenv("VASKORA_PORT_MAP", map.c_str(), 1);
        s.m_nPort = 3;
        s.m_lBaudrate = kBaud;
        s.m_nParity = 2;
        s.m_nStopbits = 1;
    }
    g_InterfaceSettings = s;
}

// One request of the log, as the raw loop sends it again.
struct CRequest
{
    enum EKind { Read, Write, WindowRead, WindowWrite } kind = Read;
    int function = 0;       // on the line
    uint32_t reg = 0;       // plain register, or the window's address
    int count = 0;          // registers, or the window's units
    uint16_t window = 0;    // window function
    int value = 0;          // the word of a mode or command write
    bool resetWait = false; // the protocol's wait before it
};

// The requests of one transfer from the emulator's request log: those to the unit the
// connection sends on the line (on port 61 a device at address 1 is its own server, unit
// 255; on a serial line the address itself).
std::vector<CRequest> Recorded(ELine line, uint16_t unit)
{
    std::vector<CRequest> out;
    for (const std::string& l : Emulator(line).LogLines({" unit " + std::to_string(unit) + " fc "})) {
        std::istringstream in(l.substr(l.find(" fc ")));
        std::string word;
        CRequest r;
        in >> word >> r.function >> word >> r.reg >> word >> r.count;
        std::string text;
        std::getline(in, text);
        auto has = [&](const char* t) { return text.find(t) != std::string::npos; };
        if (has("(device memory read)") || has("(paged read)")) {
            r.kind = CRequest::WindowRead;
            r.window = has("(paged") ? kWinRegisterRead : kWinEepromRead;
        } else if (has("(device memory write)") || has("(paged write)")) {
            r.kind = CRequest::WindowWrite;
            r.window = has("(paged") ? kWinRegisterWrite : kWinEepromWrite;
        } else if (r.function == 3) {
            r.kind = CRequest::Read;
        } else {
            r.kind = CRequest::Write;
            r.value = has("left without reset") ? 2 : has("left, restart") ? 0 : has("configuration mode") ? 1 : 0;
            if (has("reset") && !has("without reset")) {
                r.value = 1;
                r.resetWait = true;
            }
        }
        out.push_back(r);
    }
    return out;
}

// The register requests (entries' values, not the device memory, mode or command) the
// grouping rules give for the set: texts and 32-bit values alone, floats and 16-bit values
// in runs of neighbouring registers on one page up to the request limit.
int GroupedRequests(CDeviceConnectionModbus& conn, const CParamSet& set, bool bDownload)
{
    const auto& entries = set.m_Entries;
    const bool sameRegister = !set.m_Device.m_bIsOrsolanModular;
    int requests = 0;
    for (size_t i = 0; i < entries.size();) {
        const CParamEntry& head = *entries[i];
        if (!conn.CanTransfer(&head, bDownload)) {
            ++i;
            continue;
        }
        ++requests;
        const bool isFloat = head.m_bFloat != 0;
        if (head.m_bString || (!isFloat && head.GetKind() == CParamEntry::kKindInt32)) {
            ++i;
            continue;
        }
        const int limit = std::max(1, isFloat ? conn.m_nRequestLimit / 4 : conn.m_nRequestLimit / 2);
        int registers = 1;
        uint16_t last = head.m_wRegister;
        size_t j = i + 1;
        for (; j < entries.size(); ++j) {
            const CParamEntry& e = *entries[j];
            const bool sameKind =
                isFloat ? e.m_bFloat != 0 : !e.m_bFloat && !e.m_bString && e.GetKind() != CParamEntry::kKindInt32;
            if (!conn.CanTransfer(&e, bDownload) || !sameKind || e.m_wBlock != head.m_wBlock)
                break;
            const bool next = e.m_wRegister == static_cast<uint16_t>(last + 1);
            if (!next && !(sameRegister && e.m_wRegister == last))
                break;
            if (next && registers >= limit)
                break;
            registers += next ? 1 : 0;
            last = e.m_wRegister;
        }
        i = j;
    }
    return requests;
}

// Before the device-memory blocks of a download are packed, each value the download leaves
// out (the communication parameters, say) is read alone from the device.
int KeptFromDevice(CDeviceConnectionModbus& conn, const CParamSet& set)
{
    bool blocks = false;
    for (const CTransferBlock& b : set.m_TransferBlocks)
        blocks = blocks || b.nLength > 0;
    int n = 0;
    for (const auto& p : set.m_Entries) {
        const CParamEntry& e = *p;
        if (blocks && !e.m_bString && !e.m_bTreeNode && e.m_bHasValue && e.m_bTransfer && !conn.CanTransfer(&e, true))
            ++n;
    }
    return n;
}

// The requests of a log that carry entry values: all but the device-memory windows and
// the mode and command words.
int ValueRequests(const std::vector<CRequest>& requests, bool writes, uint16_t modeRegister, uint16_t commandRegister)
{
    int n = 0;
    for (const CRequest& r : requests) {
        const bool window = (r.kind == CRequest::WindowRead || r.kind == CRequest::WindowWrite) &&
                            (r.window == kWinEepromRead || r.window == kWinEepromWrite);
        const bool isWrite = r.kind == CRequest::Write || r.kind == CRequest::WindowWrite;
        if (window || isWrite != writes || (isWrite && (r.reg == modeRegister || r.reg == commandRegister)))
            continue;
        ++n;
    }
    return n;
}

// Line time of the frames of the requests at 19200 baud 8E1: every request and answer
// frame (address, PDU, CRC), and the protocol's wait before a reset. The silence of 3.5
// characters that a line keeps between frames comes on top (`gapMs`); the emulator
// answers after the frames' own time.
double LineMs(const std::vector<CRequest>& requests, double& gapMs)
{
    long chars = 0;
    double waitMs = 0;
    for (const CRequest& r : requests) {
        int request = 0, answer = 0;
        switch (r.kind) {
        case CRequest::Read:
            request = 1 + 5 + 2, answer = 1 + 2 + 2 * r.count + 2;
            break;
        case CRequest::Write:
            request = 1 + 6 + 2 * r.count + 2, answer = 1 + 5 + 2;
            break;
        case CRequest::WindowRead: {
            const int words = r.window == kWinEepromRead ? (r.count + 1) / 2 : r.count;
            request = 1 + 10 + 8 + 2, answer = 1 + 2 + 2 * words + 2;
            break;
        }
        case CRequest::WindowWrite: {
            const int words = r.window == kWinEepromWrite ? (r.count + 1) / 2 : r.count;
            request = 1 + 6 + 2 * (4 + words) + 2, answer = 1 + 5 + 2;
            break;
        }
        }
        chars += request + answer;
        waitMs += r.resetWait ? kResetWaitMs : 0;
    }
    const double charMs = 1000.0 * kBitsPerChar / kBaud;
    gapMs = static_cast<double>(requests.size()) * 2 * 3.5 * charMs;
    return chars * charMs + waitMs;
}

struct CRecording
{
    std::vector<CRequest> requests;
    bool checked = false;
};
CRecording& Recording(EDirection dir, ELine line)
{
    static CRecording r[2][2];
    return r[dir][line];
}

void AddMinMax(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_ProgramQ90P(benchmark::State& state)
{
    const auto dir = static_cast<EDirection>(state.range(0));
    const auto line = static_cast<ELine>(state.range(1));
    UseEmulator(line);
    CParamSet& set = Set();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    // One open around the run: the closing pause of the line is not timed.
    if (conn.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    CRecording& rec = Recording(dir, line);
    const uint64_t callsBefore = set.m_Server.GetCallCount();
    for (auto _ : state) {
        state.PauseTiming();
        Emulator(line).Ok("log clear");
        state.ResumeTiming();
        if ((dir == kWriteRead && conn.WriteAll(&set, nullptr) != 0) || conn.ReadAll(&set) != 0)
            state.SkipWithError("transfer failed");
        state.PauseTiming();
        rec.requests = Recorded(line, conn.LineUnit());
        state.ResumeTiming();
    }
    const uint16_t unit = conn.LineUnit();
    conn.Close();
    if (rec.requests.empty()) {
        const std::string text = "no requests of unit " + std::to_string(unit) + " in the emulator's log";
        state.SkipWithError(text.c_str());
        return;
    }
    // Round trips to the device server a transfer makes beside its requests on the line.
    state.counters["server_calls"] =
        static_cast<double>(set.m_Server.GetCallCount() - callsBefore) / static_cast<double>(state.iterations());
    // The register requests on the line against the grouping rules, counted apart.
    const uint16_t mode = set.m_Device.m_wLayout[LW_MODE_REGISTER];
    const uint16_t command = set.m_Device.m_wLayout[LW_COMMAND_REGISTER];
    set.BuildTransferList(false);
    int readsExpected = GroupedRequests(conn, set, false);
    int writesExpected = 0;
    if (dir == kWriteRead) {
        set.BuildTransferList(true);
        writesExpected = GroupedRequests(conn, set, true);
        readsExpected += KeptFromDevice(conn, set);
    }
    const int reads = ValueRequests(rec.requests, false, mode, command);
    const int writes = ValueRequests(rec.requests, true, mode, command);
    state.counters["requests"] = static_cast<double>(rec.requests.size());
    state.counters["value_reads"] = reads;
    state.counters["value_writes"] = writes;
    if (reads != readsExpected || writes != writesExpected) {
        char text[128];
        std::snprintf(text, sizeof text, "grouping: %d reads and %d writes on the line, the rules give %d and %d",
                      reads, writes, readsExpected, writesExpected);
        state.SkipWithError(text);
    }
    rec.checked = true;
    if (line == kRtu) {
        double gapMs = 0;
        state.counters["line_ms"] = LineMs(rec.requests, gapMs);
        state.counters["gap_ms"] = gapMs;
    }
}
BENCHMARK(BM_ProgramQ90P)
    ->ArgNames({"write", "rtu"})
    ->Args({kRead, kTcp})
    ->Args({kWriteRead, kTcp})
    ->Apply(AddMinMax)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramQ90P)
    ->ArgNames({"write", "rtu"})
    ->Args({kRead, kRtu})
    ->Args({kWriteRead, kRtu})
    ->Iterations(1)
    ->Apply(AddMinMax)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

const CRecording& RecordTransfer(EDirection dir)
{
    CRecording& rec = Recording(dir, kTcp);
    if (!rec.requests.empty())
        return rec;
    UseEmulator(kTcp);
    CParamSet& set = Set();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    if (conn.Open() != 0)
        return rec;
    Emulator(kTcp).Ok("log clear");
    if (!((dir == kWriteRead && conn.WriteAll(&set, nullptr) != 0) || conn.ReadAll(&set) != 0))
        rec.requests = Recorded(kTcp, conn.LineUnit());
    conn.Close();
    return rec;
}

// The recorded requests sent again by a raw libmodbus loop on a connected context.
bool RawSameRequests(modbus_t* ctx, const CRecording& rec, uint16_t window)
{
    uint16_t words[128] = {};
    uint16_t out[128] = {};
    for (const CRequest& r : rec.requests) {
        int result = 0;
        const uint16_t header[4] = {r.window, static_cast<uint16_t>(r.reg >> 16), static_cast<uint16_t>(r.reg),
                                    static_cast<uint16_t>(r.count)};
        switch (r.kind) {
        case CRequest::Read:
            result = modbus_read_registers(ctx, static_cast<int>(r.reg), r.count, words) == r.count;
            break;
        case CRequest::Write:
            if (r.resetWait)
                std::this_thread::sleep_for(std::chrono::milliseconds(kResetWaitMs));
            std::fill(out, out + r.count, static_cast<uint16_t>(r.value));
            result = (r.function == 6 ? modbus_write_register(ctx, static_cast<int>(r.reg), out[0])
                                      : modbus_write_registers(ctx, static_cast<int>(r.reg), r.count, out)) >= 0;
            break;
        case CRequest::WindowRead: {
            const int n = r.window == kWinEepromRead ? (r.count + 1) / 2 : r.count;
            result = modbus_write_and_read_registers(ctx, window, 4, header, window + 4, n, words) == n;
            break;
        }
        case CRequest::WindowWrite: {
            const int n = r.window == kWinEepromWrite ? (r.count + 1) / 2 : r.count;
            std::copy(header, header + 4, out);
            std::fill(out + 4, out + 4 + n, 0);
            result = modbus_write_registers(ctx, window, 4 + n, out) >= 0;
            break;
        }
        }
        if (!result)
            return false;
    }
    return true;
}

// The program's transfer over TCP and the raw loop of its requests, in turns in every
// iteration. Counter "ratio": program over raw of the same iteration; with the write,
// the protocol's 500 ms before the reset (waited on both sides) is taken off both.
void BM_TransferAgainstRawTcp(benchmark::State& state)
{
    const auto dir = static_cast<EDirection>(state.range(0));
    const CRecording& rec = RecordTransfer(dir);
    if (rec.requests.empty()) {
        state.SkipWithError("no requests recorded");
        return;
    }
    int resets = 0;
    for (const CRequest& r : rec.requests)
        resets += r.resetWait ? 1 : 0;
    UseEmulator(kTcp);
    CParamSet& set = Set();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    if (conn.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    const uint16_t window = set.m_Device.m_wLayout[LW_FUNCTION_OFFSET];
    // The raw loop asks the unit the program's connection asks.
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", Emulator(kTcp).TcpPort());
    if (modbus_set_slave(ctx, conn.LineUnit()) != 0 || modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        conn.Close();
        return;
    }
    auto program = [&] {
        Emulator(kTcp).Ok("log clear");
        bool ok = false;
        const double s = benchturns::Timed(
            [&] { return !((dir == kWriteRead && conn.WriteAll(&set, nullptr) != 0) || conn.ReadAll(&set) != 0); }, ok);
        return ok ? s : -1;
    };
    auto raw = [&] {
        bool ok = false;
        const double s = benchturns::Timed([&] { return RawSameRequests(ctx, rec, window); }, ok);
        return ok ? s : -1;
    };
    benchturns::InTurns(state, program, raw, "ratio", resets * kResetWaitMs / 1000.0);
    modbus_close(ctx);
    modbus_free(ctx);
    conn.Close();
    state.counters["requests"] = static_cast<double>(rec.requests.size());
    state.counters["pause_ms"] = resets * kResetWaitMs;
}
BENCHMARK(BM_TransferAgainstRawTcp)->ArgNames({"write"})->Arg(kRead)->UseManualTime()->Unit(benchmark::kMillisecond);
// Half a second a side: two iterations, so that each side goes first once.
BENCHMARK(BM_TransferAgainstRawTcp)
    ->ArgNames({"write"})
    ->Arg(kWriteRead)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
