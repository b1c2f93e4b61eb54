// ISO 1745 over the emulator's pseudo-terminal at 9600: ReadAll of a QV800 (type 13) through
// the driver and Ostrel, against the line time of the frames it exchanges (taken from the
// bytes the same requests carry, 10 bits a character on a 7E1 line); and the per-channel
// status and alarm records of the online engine's QV800 pass read through the driver,
// against a bare loop of the same Ostrel calls, in turns in every iteration.
#include "common/testpaths.h"
#include "benchtemp.h"
#include "comm/deviceconnectioniso1745.h"
#include "comm/onlinecycleqv800.h"
#include "devices/famdata.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "platform/progresssink.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

CEmulatorProcess& Emulator()
{
    static CEmulatorProcess* emulator = [] {
        // The driver stores the speed it found: into a folder of the run's own.
        if (!std::getenv("VASKORA_CONFIG_DIR") && !benchtemp::Folder("bench_iso1745_").empty())
            setenv("VASKORA_CONFIG_DIR", benchtemp::Folder().c_str(), 1);
        if (!ostrel::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + ostrel::kLibraryFile)) {
            std::fprintf(stderr, "%s\n", ostrel::BindError().c_str());
            std::exit(1);
        }
        // A static object: its destructor stops the emulator when the run ends.
        static CEmulatorProcess process;
        auto* e = &process;
        if (!e->Start({"--unit", "1:Q800", "--iso", "9600"})) {
            std::fprintf(stderr, "emulator: %s\n", e->Error().c_str());
            std::exit(1);
        }
        setenv("VASKORA_PORT_MAP", ("7=" + e->PtyPath()).c_str(), 1);
        g_InterfaceSettings.m_nPort = 7;
        g_InterfaceSettings.m_nAddress = 1;
        g_InterfaceSettings.m_lBaudrate = 9600;
        g_InterfaceSettings.m_lTimeout = 500;
        g_InterfaceSettings.m_bFront = 0;
        return e;
    }();
    return *emulator;
}

void BuildSet(CParamSet& set)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/qv800.fam", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    famdata::Family family;
    std::string error;
    if (!famdata::ParseFamily(source, "Q800", family, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    set.m_Device.m_nType = 13;
    set.m_Device.UpdateFamilyFlags();
    for (const famdata::EntryDef& d : family.entries) {
        if (d.isoNumber == 0)
            continue;
        auto e = std::make_unique<CParamEntry>();
        e->m_strEntryName = d.name;
        e->m_nId = d.id;
        e->m_bFloat = d.kind == famdata::Kind::Float;
        e->m_bSignal = d.cls == famdata::kClassSignal;
        e->m_bTransfer = e->m_bSignal ? 0 : 1;
        set.m_Entries.push_back(std::move(e));
    }
}

// Characters of one request and its answer on the line: EOT, 3 address digits, STX, body,
// ETX, BCC; STX, answer body, ETX, BCC.
long long FrameChars(size_t requestBody, size_t answerBody)
{
    return static_cast<long long>(requestBody + 7 + answerBody + 3);
}

void BM_ReadAllQv800Pty9600(benchmark::State& state)
{
    Emulator();
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    CParamSet set;
    BuildSet(set);
    CDeviceConnectionIso1745 conn;
    conn.SetParamSet(&set);
    if (conn.Open() != 0) {
        state.SkipWithError("no line");
        return;
    }
    // The line time of the requests ReadAll makes, their answers' lengths from the same
    // requests sent once here.
    struct CRequest
    {
        int group, instance;
        uint8_t type, instanceByte;
    };
    // The block requests ReadAll makes: one a run of entries of the same instance and
    // group, a word or float block by the entries' address type.
    std::vector<CRequest> requests;
    set.BuildTransferList(false);
    bool started = false;
    uint32_t prevInfo = 0;
    int prevGroup = -1;
    for (const auto& e : set.m_Entries) {
        if (!conn.CanTransfer(e.get(), false))
            continue;
        const auto a = static_cast<uint32_t>(e->m_nId);
        const int group = CDeviceConnectionIso1745::Group(a);
        if (started && a >> 16 == prevInfo && group == prevGroup)
            continue;
        started = true;
        prevInfo = a >> 16;
        prevGroup = group;
        const int type = CDeviceConnectionIso1745::AddressType(a);
        if (type == 0 || type == 1)
            requests.push_back({group, set.GetFunctionBlockNo(static_cast<int32_t>(a)),
                                type == 0 ? ostrel::kWordBlock : ostrel::kFloatBlock,
                                static_cast<uint8_t>((a >> 16) & 0xFF)});
    }
    long long chars = 0;
    const ostrel::Api* api = ostrel::Bind();
    for (const CRequest& q : requests) {
        {
            uint8_t record[ostrel::kBlockRecordBytes] = {};
            record[0] = q.type;
            record[2] = q.instanceByte;
            api->BlockRead(conn.m_hPort, 1, CDeviceConnectionIso1745::GroupWord(q.group, q.instance), record);
            std::string body = "=" + std::to_string(record[0]) + "," + std::to_string(record[2]) + "," +
                               std::to_string(record[3]);
            for (int i = 0; i < record[3]; ++i) {
                float f = 0;
                std::memcpy(&f, record + 4 + 4 * i, 4);
                char t[32];
                const auto r = std::to_chars(t, t + sizeof t, f);
                body += "," + std::string(t, r.ptr);
            }
            body += "," + std::to_string(record[404]);
            for (int i = 0; i < record[404]; ++i) {
                int16_t w = 0;
                std::memcpy(&w, record + 406 + 2 * i, 2);
                body += "," + std::to_string(w);
            }
            chars += FrameChars(9, body.size());
        }
    }
    conn.Close();
    const double lineMs = static_cast<double>(chars) * 10.0 * 1000.0 / 9600.0;
    // Counter "x_line": the median over the iterations of ReadAll's time over the line time.
    std::vector<double> ratios;
    for (auto _ : state) {
        bool ok = false;
        const double t = benchturns::Timed([&] { return conn.ReadAll(&set) == 0; }, ok);
        if (!ok) {
            state.SkipWithError("ReadAll failed");
            break;
        }
        state.SetIterationTime(t);
        ratios.push_back(t * 1000.0 / lineMs);
    }
    state.counters["x_line"] = benchturns::Median(ratios);
    state.counters["line_ms"] = lineMs;
    state.counters["requests"] = static_cast<double>(requests.size());
    platform::SetProgressSink(0, nullptr);
}
BENCHMARK(BM_ReadAllQv800Pty9600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine's per-channel records (status of code 0, alarm) through the driver, in turns
// with the same 16 requests as bare Ostrel calls (counter "ratio"). Each side opens the
// line for its turn and closes it after, untimed: one terminal, one reader at a time.
void BM_Qv800PassDriver(benchmark::State& state)
{
    Emulator();
    CParamSet set;
    BuildSet(set);
    const ostrel::Api* api = ostrel::Bind();
    if (!api) {
        state.SkipWithError("no Ostrel");
        return;
    }
    auto driver = [&] {
        CDeviceConnectionIso1745 conn;
        conn.SetParamSet(&set);
        if (conn.Open() != 0)
            return -1.0;
        float out[10];
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                bool good = true;
                for (int c = 1; c <= 8; ++c) {
                    good =
                        conn.ReadFloats(COnlineCycleQv800::Code(c, COnlineCycleQv800::kStatus), out, 10) == 0 && good;
                    good = conn.ReadFloats(COnlineCycleQv800::Code(c, COnlineCycleQv800::kAlarm), out, 10) == 0 && good;
                }
                return good;
            },
            ok);
        conn.Close();
        return ok ? t : -1.0;
    };
    auto bare = [&] {
        int32_t h = 0;
        if (api->Open(6, 9600, 7, 2, 500, &h) != 0)
            return -1.0;
        uint8_t record[ostrel::kIdentBytes];
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                bool good = true;
                for (int c = 1; c <= 8; ++c)
                    for (uint32_t code : {COnlineCycleQv800::kStatus, COnlineCycleQv800::kAlarm}) {
                        const uint32_t a = COnlineCycleQv800::Code(c, code);
                        const int instance = set.GetFunctionBlockNo(static_cast<int32_t>(a));
                        good =
                            api->ReadIdent(h, 1, CDeviceConnectionIso1745::GroupWord(0, instance), record, -2) == 0 &&
                            good;
                    }
                return good;
            },
            ok);
        api->Close(h);
        return ok ? t : -1.0;
    };
    benchturns::InTurns(state, driver, bare);
}
BENCHMARK(BM_Qv800PassDriver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

VASKORA_BENCHMARK_MAIN();
