// The trend recorder against its floors, each measured in the same run and in turn
// with it: CTrendRecorder::Cycle of 8 analog and 16 digital values against storing the
// same values into a preallocated ring; WriteFile / ReadFile of a full 65535-sample
// recording of 8 + 16 channels against converting the same numbers with to_chars /
// from_chars (with a point, as those functions write and read them) plus a raw write /
// read of the file's bytes. The counters give the recorder's time as a multiple of its
// floor.
#include "devmodel/textfile.h"
#include "online/trendrecorder.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds as a double, so the callers scale by 1e9 or 1000 for their counters. The steady clock
// cannot be set back in the middle of a run.
double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct CBenchDir
{
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // files.
    std::filesystem::path path;
    CBenchDir() : path(std::filesystem::temp_directory_path() / ("vaskora_bench_trend_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~CBenchDir()
    {
        // With an error code remove_all reports a failure there instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The folder is made at the first call and removed with its files when the static is destroyed at
// normal program exit, so paths built from it hold for every benchmark of the run.
const std::filesystem::path& BenchDir()
{
    static const CBenchDir dir;
    return dir.path;
}

// Called before Create. The 8 and 16 set here are repeated as plain numbers in CPlainRing, Fill
// and FloorWrite, so a change of the channel counts has to be made in all of them.
void Configure(CTrendRecorder& r, int length)
{
    r.m_nAnalog = 8;
    r.m_nDigital = 16;
    r.m_nLength = length;
    r.m_nCycle = r.m_nPeriod = 100;
    r.m_strCycleList = "100";
}

// The plain ring the recorder is measured against: the same channels, preallocated.
struct CPlainRing
{
    // One run of `samples` values per channel: value s of channel i lies at i * samples + s. With
    // 7200 samples channel 2 starts at 14400.
    std::vector<float> analog;
    std::vector<uint8_t> digital;
    unsigned samples, index = 0;
    explicit CPlainRing(unsigned n) : analog(8 * n), digital(16 * n), samples(n) {}
    void Store(const float* a, const uint8_t* d)
    {
        for (unsigned i = 0; i < 8; ++i)
            analog[i * samples + index] = a[i];
        for (unsigned j = 0; j < 16; ++j)
            digital[j * samples + index] = d[j] ? 1 : 0;
        // Wraps to 0 after the last slot, so the oldest sample is overwritten next. The remainder
        // needs a ring of at least one sample.
        index = (index + 1) % samples;
    }
};

// Each iteration times a batch of 1000 stores into the plain ring, then a batch of 1000 recorder
// cycles. Only the second goes to SetIterationTime, so the reported time is for 1000 cycles, while
// the counters are per cycle.
void BM_TrendCycle(benchmark::State& state)
{
    CTrendRecorder r;
    Configure(r, 7200);
    if (!r.Create()) {
        state.SkipWithError("no block");
        return;
    }
    CPlainRing ring(7200);
    constexpr int kBatch = 1000;
    double floorTime = 0, cycleTime = 0;
    float step = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            // One analog and one digital channel change per step: k = 9 sets analog 1 and flips
            // digital 9. The recorder's loop makes the same changes, so their cost is in both
            // times.
            r.m_fAnalog[k & 7] = step;
            r.m_bDigital[k & 15] ^= 1;
            ring.Store(r.m_fAnalog, r.m_bDigital);
            // Makes the compiler treat memory as read here, so that it cannot drop or merge the
            // stores of successive steps.
            benchmark::ClobberMemory();
        }
        floorTime += Since(t0);
        t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            r.m_fAnalog[k & 7] = step;
            r.m_bDigital[k & 15] ^= 1;
            r.Cycle(true, false);
            benchmark::ClobberMemory();
        }
        const double t = Since(t0);
        cycleTime += t;
        state.SetIterationTime(t);
        step += 1;
    }
    // Single cycles over all iterations: 0.002 s in 10 iterations is 0.002 / 10000, or 200 ns a
    // cycle.
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["cycle_ns"] = 1e9 * cycleTime / n;
    state.counters["floor_ns"] = 1e9 * floorTime / n;
    state.counters["x_floor"] = cycleTime / floorTime;
}

// A full recording with varied values.
void Fill(CTrendRecorder& r)
{
    Configure(r, 65535);
    r.Create();
    // Analog values run from -300 to 950.625 in steps of 0.0625: k = 10000 on channel 7 gives
    // 100000 % 20011 = 19956, thus 947.25. Digital channel j is bit j of k, so channel 0 changes
    // at every sample and channel 15 once, at 32768.
    for (int k = 0; k < 65535; ++k) {
        for (int i = 0; i < 8; ++i)
            r.m_fAnalog[i] = static_cast<float>((k * (i + 3)) % 20011) * 0.0625f - 300.0f;
        for (int j = 0; j < 16; ++j)
            r.m_bDigital[j] = static_cast<uint8_t>((k >> j) & 1);
        r.Cycle(true, false);
    }
}

std::string FileBytes(const std::filesystem::path& file)
{
    // Binary mode keeps the line ends as they are, so the size is that on disk.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Floor of writing: every sample value through to_chars, then the file's bytes written.
double FloorWrite(CTrendRecorder& r, const std::string& bytes, const std::filesystem::path& out)
{
    const auto t0 = Clock::now();
    char buf[64];
    size_t total = 0;
    // The lock is held over the whole loop, since the sample count and the values are both read
    // from the block.
    VyTrendBlock* b = r.Lock();
    for (int p = 0; p < b->stored; ++p) {
        for (int i = 0; i < 8; ++i) {
            const float v = r.GetAnalogValue(i, p, true);
            total += static_cast<size_t>(
                std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 3).ptr - buf);
        }
        for (int j = 0; j < 16; ++j)
            total += static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, r.GetDigitalValue(j, p, true)).ptr - buf);
    }
    r.Unlock();
    // The texts in `buf` are overwritten each time. Using their summed length keeps the
    // conversions from being optimised away.
    benchmark::DoNotOptimize(total);
    std::FILE* fp = std::fopen(out.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    // Closing flushes the stdio buffer, so it belongs to the timed part.
    std::fclose(fp);
    return Since(t0);
}

// The numbers of the file's data lines as from_chars reads them (a point for the
// comma), one after the other with a separator, made once before timing.
std::string NumberTexts(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line, texts;
    bool data = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "%EndData%")
            break;
        if (data) {
            // The field before the first semicolon is skipped. "12;1,500;0" has semicolons at 2
            // and 8, so it gives "1.500 0 ".
            for (size_t pos = line.find(';'); pos != std::string::npos;) {
                const size_t next = line.find(';', pos + 1);
                std::string field = line.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
                for (char& c : field)
                    if (c == ',')
                        c = '.';
                texts += field;
                texts += ' ';
                pos = next;
            }
        }
        // Tested after the fields are taken, so the caption line itself adds none.
        if (line.size() > 1 && line[0] == ';')
            data = true; // the caption line: data follows
    }
    return texts;
}

// Floor of reading: the file's bytes read, then the same numbers parsed with from_chars.
double FloorRead(const std::filesystem::path& file, const std::string& numbers)
{
    const auto t0 = Clock::now();
    std::FILE* fp = std::fopen(file.c_str(), "rb");
    std::fseek(fp, 0, SEEK_END);
    const auto size = static_cast<size_t>(std::ftell(fp));
    std::fseek(fp, 0, SEEK_SET);
    std::unique_ptr<char[]> buf(new char[size]);
    const size_t n = std::fread(buf.get(), 1, size, fp);
    std::fclose(fp);
    benchmark::DoNotOptimize(n);
    // The numbers come from the prepared text, not from the buffer just read, so finding the
    // fields in the file is no part of the floor.
    double sum = 0;
    const char* p = numbers.data();
    const char* end = p + numbers.size();
    while (p < end) {
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        sum += v;
        // from_chars skips no leading blanks and stops at the separator. The step of one lands on
        // the next number, and after the last separator exactly on `end`.
        p = r.ptr + 1;
    }
    benchmark::DoNotOptimize(sum);
    return Since(t0);
}

void BM_TrendWriteFile(benchmark::State& state)
{
    CTrendRecorder r;
    Fill(r);
    const auto out = BenchDir() / "trend.txt";
    const auto floorOut = BenchDir() / "floor.txt";
    {
        CTextFile f;
        f.Open(out.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
        r.WriteFile(f);
    }
    // The floor writes exactly the bytes the recorder produced, so both sides put the same amount
    // on disk.
    const std::string bytes = FileBytes(out);
    double floorTime = 0, writeTime = 0;
    for (auto _ : state) {
        floorTime += FloorWrite(r, bytes, floorOut);
        const auto t0 = Clock::now();
        CTextFile f;
        f.Open(out.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
        if (!r.WriteFile(f))
            state.SkipWithError("write failed");
        // Closed before the clock is read, as the floor's file is.
        f.Close();
        const double t = Since(t0);
        writeTime += t;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["floor_ms"] = 1000.0 * floorTime / static_cast<double>(state.iterations());
    state.counters["x_floor"] = writeTime / floorTime;
}

void BM_TrendReadFile(benchmark::State& state)
{
    CTrendRecorder r;
    Fill(r);
    const auto file = BenchDir() / "trend_read.txt";
    {
        CTextFile f;
        f.Open(file.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
        r.WriteFile(f);
    }
    const std::string numbers = NumberTexts(file);
    double floorTime = 0, readTime = 0;
    for (auto _ : state) {
        floorTime += FloorRead(file, numbers);
        const auto t0 = Clock::now();
        {
            // The inner scope ends before the clock is read, so destroying the recorder and the
            // file object is timed too. A new recorder each time keeps one read from building on
            // the last.
            CTextFile f;
            f.Open(file.c_str(), CTextFile::modeRead | CTextFile::typeText);
            CTrendRecorder back;
            if (!back.ReadFile(f))
                state.SkipWithError("read failed");
        }
        const double t = Since(t0);
        readTime += t;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
    state.counters["floor_ms"] = 1000.0 * floorTime / static_cast<double>(state.iterations());
    state.counters["x_floor"] = readTime / floorTime;
}

} // namespace

// Manual time, because each iteration also runs the floor, which wall time would count in. The
// library picks the iteration count from the recorder's share alone, so a run lasts longer than
// its reported time.
BENCHMARK(BM_TrendCycle)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TrendWriteFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendReadFile)->UseManualTime()->Unit(benchmark::kMillisecond);
VASKORA_BENCHMARK_MAIN();
