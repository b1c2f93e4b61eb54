// The data-logger upload: 1 MiB of records read from the emulator's logger over Modbus TCP
// by CLoggerUpload::Upload (with its raw image and CSV files) against a raw libmodbus loop
// of the same reads (pointer request, then 240-byte reads at 8191); and the decoder's CSV
// files of that 1 MiB against writing the same CSV bytes.
#include "comm/interfacesettings.h"
#include "emulatorprocess.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "program/loggerupload.h"

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMemory = CLoggerUpload::kMemory;

// 1 MiB of two-item records, 16 bytes each, sixteen to a page.
std::vector<uint8_t> Ring()
{
    std::vector<uint8_t> image(kMemory, 0xFF);
    for (uint32_t page = 0; page < kMemory; page += 256)
        for (uint32_t at = page, i = 0; at + 16 <= page + 256; at += 16, ++i) {
            uint8_t* p = image.data() + at;
            p[0] = 0x14 | (i > 0 ? 8 : 0);
            p[1] = 0x29;
            p[2] = 0x45;
            p[3] = 0x37;
            p[4] = 0x98;
            const float values[2] = {static_cast<float>(i) * 1.25f, static_cast<float>(page % 1000)};
            const uint8_t ids[2] = {0, 3};
            for (int k = 0; k < 2; ++k) {
                uint32_t raw;
                std::memcpy(&raw, &values[k], 4);
                p[5 + 5 * k] = ids[k];
                for (int b = 0; b < 4; ++b)
                    p[6 + 5 * k + b] = static_cast<uint8_t>(raw >> (24 - 8 * b));
            }
            p[15] = 0xAA;
        }
    return image;
}

fs::path Folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vaskora-bench-logger-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] { std::error_code ec; fs::remove_all(fs::temp_directory_path() / ("vaskora-bench-logger-" + std::to_string(::getpid())), ec); });
        return d;
    }();
    return dir;
}

CEmulatorProcess& Emulator()
{
    static CEmulatorProcess* emulator = [] {
        auto* e = new CEmulatorProcess();
        if (!e->Start({"--unit", "1:HLM", "--tcp"})) {
            std::fprintf(stderr, "emulator: %s\n", e->Error().c_str());
            std::exit(1);
        }
        const std::vector<uint8_t> ring = Ring();
        const fs::path file = Folder() / "ring.bin";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ring.data()), ring.size());
        // The whole ring: start 0, end at its size.
        e->Ok("logger 1 " + file.string() + " 0 " + std::to_string(kMemory));
        return e;
    }();
    return *emulator;
}

void BM_LoggerUpload1MiB(benchmark::State& state)
{
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    CModbusPortSettings s;
    s.m_nPort = PORT_ETHERNET;
    s.m_dwIpAddress = 0x7F000001u;
    s.m_nPortAddress = static_cast<uint16_t>(Emulator().TcpPort());
    s.m_nAddress = 1; // the unit the floor asks too
    g_ModbusPortSettings = s;
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    platform::SetPumpHook([&sink] { sink.Close(); });
    for (auto _ : state) {
        CLoggerUpload upload;
        upload.m_strCsvPath = (Folder() / "Upload.csv").string();
        sink.Show(265);
        if (upload.Upload() != 0)
            state.SkipWithError("upload failed");
    }
    platform::ClearPumpHook();
    platform::SetProgressSink(1, nullptr);
}
BENCHMARK(BM_LoggerUpload1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The upload's line work done straight with libmodbus: the same reads and writes in the
// same order, and the same three closes, each followed by the program port's pause of
// 200 ms (a close before the read for its retries of 0, one after it for the retries of
// 2, and the last); what is left between the two is the port, the progress and the files.
void BM_RawLibmodbusLoggerReads(benchmark::State& state)
{
    using namespace std::chrono_literals;
    const int tcpPort = Emulator().TcpPort();
    auto connect = [tcpPort] {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", tcpPort);
        if (ctx && (modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0)) {
            modbus_free(ctx);
            ctx = nullptr;
        }
        return ctx;
    };
    auto close = [](modbus_t* ctx) {
        modbus_close(ctx);
        modbus_free(ctx);
        std::this_thread::sleep_for(200ms);
    };
    std::vector<uint16_t> words(125);
    for (auto _ : state) {
        modbus_t* ctx = connect();
        if (!ctx) {
            state.SkipWithError("no connection");
            return;
        }
        bool ok = modbus_read_registers(ctx, 200, 1, words.data()) == 1; // the probe
        ok = ok && modbus_read_registers(ctx, 200, CLoggerUpload::kIdentWords, words.data()) > 0;
        for (const int reg : {7868, 8199, 7553})
            ok = ok && modbus_read_registers(ctx, reg, 1, words.data()) == 1;
        ok = ok && modbus_read_registers(ctx, 0x8000 + 2 * 7550, 14, words.data()) == 14;
        ok = ok && modbus_read_registers(ctx, 0x8000 + 2 * 7589, 20, words.data()) == 20;
        const uint16_t unlock = static_cast<uint16_t>(CLoggerUpload::kUnlockWord), pointer[3] = {7, 0, 0}, lock = 0;
        ok = ok && modbus_write_registers(ctx, CLoggerUpload::kUnlockRegister, 1, &unlock) == 1;
        close(ctx);
        ctx = connect();
        ok = ok && ctx && modbus_read_registers(ctx, 200, 1, words.data()) == 1;
        ok = ok && modbus_write_registers(ctx, CLoggerUpload::kPointerRegister, 3, pointer) == 3;
        for (uint32_t at = 0; ok && at < kMemory; at += 240) {
            const int n = static_cast<int>(std::min<uint32_t>(240, kMemory - at));
            ok = modbus_read_registers(ctx, CLoggerUpload::kPointerRegister, (n + 1) / 2, words.data()) == (n + 1) / 2;
        }
        if (ctx)
            close(ctx);
        ctx = connect();
        ok = ok && ctx && modbus_read_registers(ctx, 200, 1, words.data()) == 1;
        ok = ok && modbus_write_registers(ctx, CLoggerUpload::kUnlockRegister, 1, &lock) == 1;
        if (ctx)
            close(ctx);
        if (!ok) {
            state.SkipWithError("a request failed");
            return;
        }
    }
}
BENCHMARK(BM_RawLibmodbusLoggerReads)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeCsv1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> ring = Ring();
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    CLoggerUpload upload;
    upload.m_bEvents = 1;
    upload.m_strCsvBase = (Folder() / "Decode").string();
    upload.m_strCsvExt = ".csv";
    for (auto _ : state)
        upload.WriteCsvFiles(ring.data(), 0.0f, static_cast<float>(kMemory));
    platform::SetProgressSink(1, nullptr);
}
BENCHMARK(BM_DecodeCsv1MiB)->Unit(benchmark::kMillisecond);

void BM_WriteSameCsvBytes(benchmark::State& state)
{
    // The decoder's files once, then their bytes written again as they are.
    const std::vector<uint8_t> ring = Ring();
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    CLoggerUpload upload;
    upload.m_bEvents = 1;
    upload.m_strCsvBase = (Folder() / "Same").string();
    upload.m_strCsvExt = ".csv";
    upload.WriteCsvFiles(ring.data(), 0.0f, static_cast<float>(kMemory));
    platform::SetProgressSink(1, nullptr);
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& e : fs::directory_iterator(Folder()))
        if (e.path().filename().string().rfind("Same.", 0) == 0) {
            std::ifstream in(e.path(), std::ios::binary);
            files.emplace_back(e.path(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
    for (auto _ : state)
        for (const auto& [path, bytes] : files) {
            FILE* f = std::fopen(path.c_str(), "w");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
}
BENCHMARK(BM_WriteSameCsvBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
