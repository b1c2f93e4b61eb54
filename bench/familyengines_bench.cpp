// The multi-channel family engines.
// - One pass of the Npx lists (both status blocks, the alarm words, the heating currents
//   and the three blocks of each of the eight channels on its page) read by the engine
//   through the Modbus connection from the emulator over TCP, against a raw libmodbus
//   loop of the same requests (the page writes and reads of the engine's blocks, checked
//   against the emulator's request log of one engine pass) to the same emulator, in turns.
// - The pass handler of the Orsolan modular system for 30 channels (derivations, recorder
//   cycles, CSV lines), against its period of 2000 ms.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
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
#include <filesystem>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

void OpenSet(CParamSet& set, int type)
{
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    g_options.m_devSwitches.fill(true);
    static const bool detected = CDeviceType::DetectDeviceSupport();
    if (!detected)
        Fail("no device support");
    CDeviceType& d = set.m_Device;
    d.m_nType = type;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    if (!set.Open(nullptr) || !set.LoadEntries())
        Fail("the set of type " + std::to_string(type) + " does not open");
    set.SendDeviceIdentity(set.m_Device, true);
    set.RefreshFromServer(false);
}

class CBenchNpx : public COnlineCycleNpx
{
public:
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
    int page; // page number written first, -1 = none
    int reg, count;
};

struct CNpxSetup
{
    CParamSet set;
    CEmulatorProcess emulator;
    CDeviceConnectionModbus conn;
    CBenchNpx engine;
    std::vector<CRequest> requests;
};

CNpxSetup& NpxSetup()
{
    static CNpxSetup* s = [] {
        auto* s = new CNpxSetup();
        OpenSet(s->set, TYPE_NPX);
        if (!s->emulator.Start({"--unit", "1:NPX:type=5", "--tcp"}))
            Fail("emulator: " + s->emulator.Error());
        // The set-up lives to the end of the run; its emulator must not outlive it.
        std::atexit([] { NpxSetup().emulator.Stop(); });
        g_InterfaceSettings = EmulatorTcpSettings(s->emulator);
        s->conn.SetParamSet(&s->set);
        s->engine.SetConnection(&s->conn);
        s->engine.SetParamSet(&s->set);
        s->engine.SetRefParamSet(&s->set);
        s->engine.BuildReadLists();
        if (s->conn.Open() != 0)
            Fail("the connection does not open");
        // A first pass leaves the last channel's page selected, as every later pass does.
        if (!s->engine.Pass())
            Fail("a pass failed");
        // The same requests from the blocks: a page write where the page changes, then the
        // read of the block's registers.
        const uint16_t floatBase = s->set.m_Device.m_wLayout[LW_FLOAT_BASE];
        int page = s->conn.m_nPage;
        auto add = [&](const CReadBlock& b) {
            const uint32_t address = b.m_dwAddress + static_cast<uint32_t>(b.m_nFirst);
            const uint32_t pageWord = address >> 16;
            CRequest r{-1, 0, 0};
            if (pageWord != 0) {
                const int number = static_cast<int8_t>(pageWord >> 8) * 10 + static_cast<int>(pageWord & 0xFF) % 10;
                if (number != page)
                    r.page = page = number;
            }
            const bool floats = b.m_nKind == CReadBlock::KIND_FLOATS;
            r.reg =
                floats ? static_cast<uint16_t>(2 * (address & 0xFFFF) + floatBase) : static_cast<int>(address & 0xFFFF);
            r.count = floats ? 2 * b.m_nCount : b.m_nCount;
            s->requests.push_back(r);
        };
        for (auto& b : s->engine.GetHighBlocks())
            add(*b);
        for (auto& b : s->engine.GetRoundRobinBlocks())
            add(*b);
        s->emulator.Ok("log clear");
        if (!s->engine.Pass())
            Fail("a pass failed");
        size_t expected = 0;
        for (const CRequest& r : s->requests)
            expected += r.page >= 0 ? 2 : 1;
        const size_t logged = s->emulator.LogLines({"tcp unit 1 fc"}).size();
        if (logged != expected)
            Fail("the engine sent " + std::to_string(logged) + " requests, the loop has " + std::to_string(expected));
        std::fprintf(stderr, "one Npx pass: %zu blocks, %zu requests\n", s->requests.size(), expected);
        return s;
    }();
    return *s;
}

bool RawPassNpx(modbus_t* ctx, const CNpxSetup& s)
{
    uint16_t words[128];
    for (const CRequest& r : s.requests) {
        if (r.page >= 0) {
            const auto number = static_cast<uint16_t>(r.page);
            if (modbus_write_registers(ctx, 49, 1, &number) != 1)
                return false;
        }
        if (modbus_read_registers(ctx, r.reg, r.count, words) != r.count)
            return false;
    }
    return true;
}

// Counter "ratio": the engine's pass over a raw libmodbus loop of the same requests, in
// turns in every iteration.
void BM_EnginePassNpx(benchmark::State& state)
{
    CNpxSetup& s = NpxSetup();
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", s.emulator.TcpPort());
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        return;
    }
    auto engine = [&] { return benchturns::Seconds([&] { return s.engine.Pass(); }); };
    auto raw = [&] { return benchturns::Seconds([&] { return RawPassNpx(ctx, s); }); };
    benchturns::InTurns(state, engine, raw);
    modbus_close(ctx);
    modbus_free(ctx);
}
BENCHMARK(BM_EnginePassNpx)->UseManualTime();

class CBenchMrx : public COnlineCycleMrx
{
public:
    void Handle() { OnCycleDone(0); }
};

void BM_MrxHandler30Channels(benchmark::State& state)
{
    static CParamSet* set = [] {
        auto* p = new CParamSet();
        OpenSet(*p, TYPE_MRX);
        return p;
    }();
    // A device line (not the simulation), so every channel's recorder and CSV logger runs.
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    CBenchMrx engine;
    engine.SetParamSet(set);
    engine.SetRefParamSet(set);
    engine.BuildReadLists();
    if (engine.Channels() != 30)
        Fail("the modular set has " + std::to_string(engine.Channels()) + " channels");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mrxbench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (int ch = 0; ch < 30; ++ch)
        if (!engine.GetCsvLogger(ch)->OpenPath((dir / ("ch" + std::to_string(ch + 1) + ".csv")).string(),
                                               ";W;X;Y;F;O;M", 3, 3))
            Fail("CSV log does not open");
    for (auto _ : state)
        engine.Handle();
    for (int ch = 0; ch < 30; ++ch)
        engine.GetCsvLogger(ch)->Toggle(nullptr, 0, 0);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MrxHandler30Channels)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
