// One pass of the Q90P online lists (every high-priority and round-robin block, both
// device-memory areas) read by the engine through the Modbus connection from the emulator
// over TCP, against a raw libmodbus loop of the same requests (taken from the emulator's
// request log of one engine pass) to the same emulator, in turns in every iteration.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecycleqvx1.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

class CBenchEngine : public COnlineCycleQvx1
{
public:
    // Reads every block once, as a pass with a long period does; false when one failed.
    bool Pass()
    {
        bool ok = true;
        for (auto& b : GetHighBlocks())
            ok = ReadBlock(*b, false) == 0 && ok;
        for (auto& b : GetRoundRobinBlocks())
            ok = ReadBlock(*b, false) == 0 && ok;
        return ok;
    }
};

struct CRequest
{
    int function, reg, count;
};

struct CSetup
{
    CParamSet set;
    CEmulatorProcess emulator;
    CDeviceConnectionModbus conn;
    CBenchEngine engine;
    std::vector<CRequest> requests;
    int functionOffset = 0;
};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

CSetup& Setup()
{
    static CSetup* s = [] {
        auto* s = new CSetup();
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        g_options.m_devSwitches.fill(true);
        if (!CDeviceType::DetectDeviceSupport())
            Fail("no device support");
        CDeviceType& d = s->set.m_Device;
        d.m_nType = TYPE_QV92C;
        d.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV92C, 0);
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.UpdateFamilyFlags();
        if (!s->set.Open(nullptr) || !s->set.LoadEntries())
            Fail("the Q90P set does not open");
        if (!s->emulator.Start({"--unit", "1:Q90P:type=26", "--tcp"}))
            Fail("emulator: " + s->emulator.Error());
        // The set-up lives to the end of the run; its emulator must not outlive it.
        std::atexit([] { Setup().emulator.Stop(); });
        g_InterfaceSettings = EmulatorTcpSettings(s->emulator);
        s->conn.SetParamSet(&s->set);
        s->engine.SetConnection(&s->conn);
        s->engine.SetParamSet(&s->set);
        s->engine.SetRefParamSet(&s->set);
        s->engine.BuildReadLists();
        if (s->conn.Open() != 0)
            Fail("the connection does not open");
        s->functionOffset = d.m_wLayout[LW_FUNCTION_OFFSET];
        s->emulator.Ok("log clear");
        if (!s->engine.Pass())
            Fail("a pass failed");
        // The requests of that pass: "... fc <f> reg <r> count <n> ok ...".
        for (const std::string& line : s->emulator.LogLines({"tcp unit 1 fc"})) {
            std::istringstream in(line.substr(line.find(" fc ")));
            std::string fc, reg, count;
            CRequest r{};
            in >> fc >> r.function >> reg >> r.reg >> count >> r.count;
            s->requests.push_back(r);
        }
        if (s->requests.empty())
            Fail("no requests logged");
        std::fprintf(stderr, "one pass: %zu blocks, %zu requests\n",
                     s->engine.GetHighBlocks().size() + s->engine.GetRoundRobinBlocks().size(), s->requests.size());
        return s;
    }();
    return *s;
}

// The raw loop of one pass's requests on a connected context; false when one failed.
bool RawPass(modbus_t* ctx, const CSetup& s)
{
    uint16_t words[128];
    for (const CRequest& r : s.requests) {
        int rc;
        if (r.function == 3) {
            rc = modbus_read_registers(ctx, r.reg, r.count, words) == r.count ? 0 : -1;
        } else {
            // The device-memory window: the header at the function offset, the bytes
            // from four registers on.
            const uint16_t header[4] = {1, static_cast<uint16_t>(static_cast<uint32_t>(r.reg) >> 16),
                                        static_cast<uint16_t>(r.reg & 0xFFFF), static_cast<uint16_t>(r.count)};
            const int n = (r.count + 1) / 2;
            rc = modbus_write_and_read_registers(ctx, s.functionOffset, 4, header, s.functionOffset + 4, n, words) == n
                     ? 0
                     : -1;
        }
        if (rc != 0)
            return false;
    }
    return true;
}

// Counter "ratio": the engine's pass over the raw loop of the same requests to the same
// emulator, in turns in every iteration.
void BM_EnginePassQ90P(benchmark::State& state)
{
    CSetup& s = Setup();
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", s.emulator.TcpPort());
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        return;
    }
    auto engine = [&] { return benchturns::Seconds([&] { return s.engine.Pass(); }); };
    auto raw = [&] { return benchturns::Seconds([&] { return RawPass(ctx, s); }); };
    benchturns::InTurns(state, engine, raw);
    modbus_close(ctx);
    modbus_free(ctx);
    state.counters["requests"] = static_cast<double>(s.requests.size());
}
BENCHMARK(BM_EnginePassQ90P)->UseManualTime();

} // namespace

VASKORA_BENCHMARK_MAIN();
