// The data-logger upload: 1 MiB of records read from the emulator's logger over Modbus TCP
// by CLoggerUpload::Upload (with its raw image and CSV files) against a raw libmodbus loop
// of the same reads (pointer request, then 240-byte reads at 8191), in turns in every
// iteration, the port's three 200-ms pauses taken off both sides; and the decoder's CSV
// files of that 1 MiB against the same CSV bytes saved safely, in turns.
#include "common/testpaths.h"
#include "comm/interfacesettings.h"
#include "emulatorprocess.h"
#include "inturns.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "program/loggerupload.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// The least a safe save of `bytes` to `path` takes, as the decoder's files are saved: a
// new file beside it, the bytes written, the file flushed to disk, renamed over the
// target, the folder flushed.
bool DurableWrite(const fs::path& path, const std::string& bytes)
{
    const std::string temp = path.string() + ".floor";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

// A file of `bytes` written and removed, as the upload's raw image is.
bool PlainWriteAndRemove(const fs::path& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    std::error_code ec;
    fs::remove(path, ec);
    return ok;
}

CEmulatorProcess& Emulator()
{
    static CEmulatorProcess* emulator = [] {
        auto* e = new CEmulatorProcess();
        // The ring's file lies in the folder the emulator may read files from.
        if (!e->Start({"--unit", "1:HLM", "--tcp", "--files", Folder().string()})) {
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

// The upload as the program makes it; seconds, or -1 when it failed.
class CUploadSide
{
public:
    CUploadSide()
    {
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        CModbusPortSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(Emulator().TcpPort());
        s.m_nAddress = 1; // the unit the floor asks too
        g_ModbusPortSettings = s;
        platform::SetProgressSink(1, &m_sink);
        platform::SetPumpHook([this] { m_sink.Close(); });
    }
    ~CUploadSide()
    {
        platform::ClearPumpHook();
        platform::SetProgressSink(1, nullptr);
    }
    double operator()()
    {
        CLoggerUpload upload;
        upload.m_strCsvPath = (Folder() / "Upload.csv").string();
        m_sink.Show(265);
        bool ok = false;
        const double s = benchturns::Timed([&] { return upload.Upload() == 0; }, ok);
        return ok ? s : -1;
    }

private:
    platform::CConsoleProgressSink m_sink;
};

// The decoder's files once, their names and bytes kept for the floor.
std::vector<std::pair<fs::path, std::string>> SameCsvFiles(const std::vector<uint8_t>& ring)
{
    CLoggerUpload upload;
    upload.m_bEvents = 1;
    upload.m_strCsvBase = (Folder() / "Same").string();
    upload.m_strCsvExt = ".csv";
    upload.WriteCsvFiles(ring.data(), 0.0f, static_cast<float>(kMemory));
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& e : fs::directory_iterator(Folder()))
        if (e.path().filename().string().rfind("Same.", 0) == 0) {
            std::ifstream in(e.path(), std::ios::binary);
            files.emplace_back(e.path(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
    return files;
}

// The upload's line work done straight with libmodbus: the same reads and writes in the
// same order, and the same three closes, each followed by the program port's pause of
// 200 ms (a close before the read for its retries of 0, one after it for the retries of
// 2, and the last); then its files: the raw image of 1 MiB written and removed, and the
// same CSV bytes saved safely (`files`). What is left between the two is the port, the
// progress, the decoding and the file handling.
constexpr double kClosePauses = 3 * 0.2;

bool RawLoggerReads(const std::vector<std::pair<fs::path, std::string>>& files, const std::string& rawImage)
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
    modbus_t* ctx = connect();
    if (!ctx)
        return false;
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
    ok = ok && PlainWriteAndRemove(Folder() / "floor.raw", rawImage);
    for (const auto& [path, bytes] : files)
        ok = ok && DurableWrite(path, bytes);
    return ok;
}

// Counter "ratio": the upload over the raw reads and file writes of the same iteration,
// both less the port's three pauses (the ratio of the rest).
void BM_LoggerUpload1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> ring = Ring();
    std::vector<std::pair<fs::path, std::string>> files;
    {
        platform::CConsoleProgressSink sink;
        platform::SetProgressSink(1, &sink);
        files = SameCsvFiles(ring);
        platform::SetProgressSink(1, nullptr);
    }
    const std::string rawImage(ring.begin(), ring.end());
    CUploadSide upload;
    auto raw = [&] {
        bool ok = false;
        const double s = benchturns::Timed([&] { return RawLoggerReads(files, rawImage); }, ok);
        return ok ? s : -1;
    };
    benchturns::InTurns(state, upload, raw, "ratio", kClosePauses);
}
BENCHMARK(BM_LoggerUpload1MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// Counter "ratio": the decoder's CSV files of 1 MiB of records over the same CSV bytes
// saved safely into files of the same names (written, flushed, renamed, the folder
// flushed, as the decoder's files are), in turns; counter "plain_ms": the same bytes
// written without the flushes (fopen, fwrite, fclose), once an iteration, untimed.
void BM_DecodeCsv1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> ring = Ring();
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    const auto files = SameCsvFiles(ring);
    CLoggerUpload upload;
    upload.m_bEvents = 1;
    upload.m_strCsvBase = (Folder() / "Decode").string();
    upload.m_strCsvExt = ".csv";
    auto decode = [&] {
        bool ok = false;
        const double s =
            benchturns::Timed([&] { return upload.WriteCsvFiles(ring.data(), 0.0f, static_cast<float>(kMemory)); }, ok);
        return ok ? s : -1;
    };
    std::vector<double> plain;
    auto write = [&] {
        bool ok = false;
        const double s = benchturns::Timed(
            [&] {
                for (const auto& [path, bytes] : files)
                    if (!DurableWrite(path, bytes))
                        return false;
                return true;
            },
            ok);
        plain.push_back(benchturns::Timed(
            [&] {
                for (const auto& [path, bytes] : files) {
                    FILE* f = std::fopen(path.c_str(), "w");
                    if (!f)
                        return false;
                    std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                }
                return true;
            },
            ok));
        return ok ? s : -1;
    };
    benchturns::InTurns(state, decode, write);
    state.counters["plain_ms"] = benchturns::Median(plain) * 1000.0;
    platform::SetProgressSink(1, nullptr);
}
BENCHMARK(BM_DecodeCsv1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
