// The ".e80" import: `Import` (from the file) and `TransferTo` of a sixteen-channel file
// into an open QV816 set, against its floor, as many entry writes as the transfer makes
// (the same entries, values set and `Write` to the server), in turns in each iteration.
// The time reported is the import's; "ratio" is import / writes.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "common/importfixtures.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/e80import.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

CParamSet* OpenQv816()
{
    std::string tmpl = (fs::temp_directory_path() / "vaskora-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()))
        ::setenv("VASKORA_CONFIG_DIR", tmpl.c_str(), 1);
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    static platform::CConsoleProgressSink quiet;
    platform::SetProgressSink(0, &quiet);
    g_options.m_devSwitches.fill(true);
    // The QV816 belongs to no family of the default edition: the program folder says
    // which versions are installed.
    CDeviceType::SetSupportVersionLookup([](int type, int version) {
        const std::string stem = type == TYPE_QV816 ? "Q816" : "";
        return !stem.empty() && fs::exists(fs::path(VASKORA_TEST_BIN_DIR) / ("DT" + stem + "01.vkl")) &&
                       (version == 0 || version == 1)
                   ? 1
                   : 0;
    });
    auto* s = new CParamSet();
    CDeviceType& d = s->m_Device;
    d.m_nType = TYPE_QV816;
    d.m_nOpVersion = 1;
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.m_nBus = 0;
    d.UpdateFamilyFlags();
    if (!s->Open(nullptr) || !s->LoadEntries()) {
        std::fprintf(stderr, "the QV816 device support does not open\n");
        std::exit(1);
    }
    s->SendDeviceIdentity(d, true);
    return s;
}

void BM_E80ImportAgainstEntryWrites(benchmark::State& state)
{
    CParamSet* pSet = OpenQv816();
    importfixtures::SE80File f;
    f.nVariant = 1;
    f.nFileVersion = 5;
    const std::vector<uint8_t> bytes = importfixtures::MakeE80(f);
    const fs::path file = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "bench.e80";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    CE80Import imp;
    if (!imp.Import(file.string())) {
        state.SkipWithError("the file was not read");
        return;
    }
    // The entries the transfer writes: records with a value whose name the set has.
    std::vector<CParamEntry*> written;
    for (const CE80ParamRecord& r : imp.m_records)
        if (r.m_nKind != 0)
            if (CParamEntry* e = pSet->FindEntry(r.m_strName))
                written.push_back(e);

    using Clock = std::chrono::steady_clock;
    double importTime = 0, writeTime = 0;
    bool importFirst = true;
    uint64_t importCalls = 0, writeCalls = 0;
    for (auto _ : state) {
        double t[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool bImport = (k == 0) == importFirst;
            const uint64_t calls = pSet->m_Server.GetCallCount();
            const auto start = Clock::now();
            if (bImport) {
                CE80Import one;
                benchmark::DoNotOptimize(one.Import(file.string()));
                one.TransferTo(*pSet);
            } else {
                for (CParamEntry* e : written) {
                    e->m_fValue += 0.0f;
                    benchmark::DoNotOptimize(e->Write());
                }
            }
            t[bImport ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
            (bImport ? importCalls : writeCalls) += pSet->m_Server.GetCallCount() - calls;
        }
        importFirst = !importFirst;
        importTime += t[0];
        writeTime += t[1];
        state.SetIterationTime(t[0]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["entries_written"] = static_cast<double>(written.size());
    state.counters["import_calls"] = static_cast<double>(importCalls) / n;
    state.counters["write_calls"] = static_cast<double>(writeCalls) / n;
    state.counters["import_ms"] = 1e3 * importTime / n;
    state.counters["writes_ms"] = 1e3 * writeTime / n;
    state.counters["ratio"] = writeTime > 0 ? importTime / writeTime : 0;
    pSet->Close();
    delete pSet;
    std::error_code ec;
    fs::remove_all(fs::path(std::getenv("VASKORA_CONFIG_DIR")), ec);
}
BENCHMARK(BM_E80ImportAgainstEntryWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

VASKORA_BENCHMARK_MAIN();
