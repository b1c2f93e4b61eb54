// The whole-set upload of a Q90P (ReadAll over Modbus TCP inside one open line: the
// device-memory block, the server refresh and the grouped register reads) against a raw
// libmodbus loop that sends the same register reads, taken from the emulator's request
// log, to the same emulator.
#include "comm/deviceconnectionmodbus.h"
#include "comm/tolvane.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "platform/progresssink.h"

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

CEmulatorProcess& Emulator()
{
    static CEmulatorProcess* emulator = [] {
        auto* e = new CEmulatorProcess();
        if (!e->Start({"--unit", "1:Q90P:type=3", "--tcp"})) {
            std::fprintf(stderr, "emulator: %s\n", e->Error().c_str());
            std::exit(1);
        }
        return e;
    }();
    return *emulator;
}

// The Q90P parameter set of the installed device support.
CParamSet& Set()
{
    static CParamSet* set = [] {
        std::string tmpl = (fs::temp_directory_path() / "vaskora-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            ::setenv("VASKORA_CONFIG_DIR", tmpl.c_str(), 1);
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

void UseEmulator()
{
    CInterfaceSettings s;
    s.m_nPort = PORT_ETHERNET;
    s.m_dwIpAddress = 0x7F000001u;
    s.m_nPortAddress = static_cast<uint16_t>(Emulator().TcpPort());
    s.m_nAddress = 1;
    s.m_nModuleIndex = -1;
    s.m_lTimeout = 1000;
    g_InterfaceSettings = s;
}

// The register reads of one upload, from the request log: register and count.
std::vector<std::pair<int, int>>& Reads()
{
    static std::vector<std::pair<int, int>> reads;
    return reads;
}

void BM_ReadAllQ90PTcp(benchmark::State& state)
{
    UseEmulator();
    CParamSet& set = Set();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    // One open around the run: the closing pause of the line is not timed.
    if (conn.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Emulator().Ok("log clear");
        state.ResumeTiming();
        if (conn.ReadAll(&set) != 0)
            state.SkipWithError("ReadAll failed");
        state.PauseTiming();
        Reads().clear();
        for (const std::string& line : Emulator().LogLines({"tcp unit 1 fc 3 "})) {
            std::istringstream in(line.substr(line.find(" reg ")));
            std::string word;
            int reg = 0, count = 0;
            in >> word >> reg >> word >> count;
            Reads().emplace_back(reg, count);
        }
        state.ResumeTiming();
    }
    conn.Close();
    state.counters["reads"] = static_cast<double>(Reads().size());
}
BENCHMARK(BM_ReadAllQ90PTcp)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawLibmodbusSameReadsTcp(benchmark::State& state)
{
    if (Reads().empty()) {
        state.SkipWithError("no requests recorded");
        return;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", Emulator().TcpPort());
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        return;
    }
    uint16_t words[125];
    for (auto _ : state)
        for (const auto& [reg, count] : Reads())
            if (modbus_read_registers(ctx, reg, count, words) != count)
                state.SkipWithError("read failed");
    modbus_close(ctx);
    modbus_free(ctx);
    state.counters["reads"] = static_cast<double>(Reads().size());
}
BENCHMARK(BM_RawLibmodbusSameReadsTcp)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
