// The module list of a Sinta coupler with 62 modules (couplermodules::Read: open, the
// count, three words per module, the status words, close) through the Modbus connection
// from the emulator over TCP, in turns in each iteration with a raw libmodbus loop of the
// same requests to the same emulator:
// - on a line the caller holds open (the read's open and close only count), against the
//   same reads on one connected libmodbus context (the aim's pair);
// - opening and closing the line each time (over TCP the close no longer waits: only a
//   serial port opened again within its settle time waits), against connect, the
//   identification word the open asks, the same reads and close. The requests are checked against the
// emulator's request log of one list read.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "project/couplermodules.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kModules = 62;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

struct CSetup
{
    CParamSet set;
    CEmulatorProcess emulator;
    CDeviceConnectionModbus conn;
    int countReg = 0;
    std::vector<int> addressRegs;
};

CSetup* g_pSetup = nullptr;

CSetup& Setup()
{
    static CSetup* s = [] {
        auto* s = g_pSetup = new CSetup();
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        g_options.m_devSwitches.fill(true);
        if (!CDeviceType::DetectDeviceSupport())
            Fail("no device support");
        CDeviceType& d = s->set.m_Device;
        d.m_nType = TYPE_SN40_C2;
        d.m_nOpVersion = CDeviceType::FindSupportVersion(d.m_nType, 0);
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.UpdateFamilyFlags();
        if (!s->set.Open(nullptr) || !s->set.LoadEntries())
            Fail("the coupler's set does not open");
        std::string modules;
        const int types[] = {TYPE_UJ40, TYPE_UJ41, TYPE_UJ36, TYPE_UJ20, TYPE_UJ43, TYPE_UJ30};
        for (int k = 0; k < kModules; ++k)
            modules += (k ? "," : "") + std::to_string(types[k % 6]);
        if (!s->emulator.Start({"--sinta", "1:" + std::to_string(TYPE_SN40_C2) + ":" + modules, "--tcp"}))
            Fail("emulator: " + s->emulator.Error());
        std::atexit([] { g_pSetup->emulator.Stop(); });
        g_InterfaceSettings = EmulatorTcpSettings(s->emulator);
        g_InterfaceSettings.m_nModuleIndex = 0;
        s->conn.SetParamSet(&s->set);
        s->countReg = s->set.GetEntryId("ConF_Cplr_MCnt") & 0xFFFF;
        for (int i = 1; i <= kModules; ++i)
            s->addressRegs.push_back(s->set.GetEntryId("ConF_Modl_MAdr", i) & 0xFFFF);
        s->emulator.Ok("log clear");
        std::vector<SCouplerModule> list;
        if (couplermodules::Read(s->conn, s->set, list) != 0 || list.size() != kModules)
            Fail("the module list was not read");
        const std::vector<std::string> lines = s->emulator.LogLines({"tcp unit 1 fc"});
        if (lines.size() != kModules + 3) {
            for (const std::string& l : lines)
                std::fprintf(stderr, "%s\n", l.c_str());
            Fail("the list read made " + std::to_string(lines.size()) + " requests, the loop " +
                 std::to_string(kModules + 3));
        }
        return s;
    }();
    return *s;
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same reads as one list read on a connected libmodbus context; false when one failed.
bool RawReads(CSetup& s, modbus_t* ctx)
{
    uint16_t words[kModules];
    bool ok = modbus_read_registers(ctx, s.countReg, 1, words) == 1;
    for (int reg : s.addressRegs)
        ok = modbus_read_registers(ctx, reg, 3, words) == 3 && ok;
    return modbus_read_registers(ctx, 1, kModules, words) == kModules && ok;
}

// Opening and closing the line each time, in turns in each iteration with raw libmodbus:
// connect, the identification word the open asks (register 200), the same reads, close.
void BM_ModuleListRead62(benchmark::State& state)
{
    CSetup& s = Setup();
    std::vector<SCouplerModule> list;
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            return couplermodules::Read(s.conn, s.set, list) == 0 ? Since(t0) : -1.0;
        },
        [&] {
            const auto t0 = Clock::now();
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", s.emulator.TcpPort());
            modbus_set_slave(ctx, 1);
            bool ok = modbus_connect(ctx) == 0;
            uint16_t word = 0;
            ok = ok && modbus_read_registers(ctx, 200, 1, &word) == 1 && RawReads(s, ctx);
            modbus_close(ctx);
            modbus_free(ctx);
            return ok ? Since(t0) : -1.0;
        });
}
BENCHMARK(BM_ModuleListRead62)->UseManualTime()->Unit(benchmark::kMillisecond);

// On a line the caller holds open, in turns in each iteration with the same reads on one
// connected libmodbus context.
void BM_ModuleListRead62OnAnOpenLine(benchmark::State& state)
{
    CSetup& s = Setup();
    if (s.conn.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", s.emulator.TcpPort());
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        s.conn.Close();
        return;
    }
    std::vector<SCouplerModule> list;
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            return couplermodules::Read(s.conn, s.set, list) == 0 ? Since(t0) : -1.0;
        },
        [&] {
            const auto t0 = Clock::now();
            return RawReads(s, ctx) ? Since(t0) : -1.0;
        });
    modbus_close(ctx);
    modbus_free(ctx);
    s.conn.Close();
}
BENCHMARK(BM_ModuleListRead62OnAnOpenLine)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
