// Reading and writing a 5 MB archive file, each against its floor measured in the same
// run and in turn with it: for reading, the file read into one buffer and split into
// lines; for writing, the same bytes written to a temporary file that is renamed over
// the target (once without and once with flushing it to disk, which the archive's save
// does). The counters give the archive's time as a multiple of each floor.
#include "devmodel/vyarchive.h"

#include "floors.h"
#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A folder of this run, removed when the program ends.
struct CBenchDir
{
    std::filesystem::path path;
    CBenchDir() : path(std::filesystem::temp_directory_path() / ("vaskora_bench_archive_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~CBenchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::filesystem::path BenchDir()
{
    static const CBenchDir dir;
    return dir.path;
}

// A project-like archive: device sections with numbers, short and long texts (some
// with umlauts and characters to escape) and binary images.
void Fill(CVyArchive& a, bool crypt)
{
    std::mt19937 rng(99);
    a.m_strFileType = "Vaskora ProjectFile";
    a.m_nFileVersion = 3;
    a.m_bEscape = 1;
    a.m_bDataCrypt = crypt ? 1 : 0;
    a.m_bCheckSum = 1;
    std::string text;
    std::vector<uint8_t> image(512);
    for (int dev = 0; dev < 560; ++dev) {
        a.OpenSection("\\Devices\\Device" + std::to_string(dev) + "\\Parameters");
        for (int p = 0; p < 150; ++p) {
            const std::string key = "P" + std::to_string(p);
            switch (p % 6) {
            case 0:
                a.PutLong(key, static_cast<long>(rng() % 100000));
                break;
            case 1:
                a.PutDouble(key, static_cast<double>(rng()) / 1000.0);
                break;
            case 2:
                a.PutString(key, "Regler K\xC3\xBChlung \"" + std::to_string(p) + "\"\tZone");
                break;
            case 3:
                a.PutLongPair(key, static_cast<long>(rng() % 1000), 0);
                break;
            case 4:
                text.assign(100 + rng() % 200, 'x');
                for (char& c : text)
                    c = static_cast<char>('a' + rng() % 26);
                a.PutString(key, text);
                break;
            default:
                a.PutFloat(key, static_cast<float>(rng() % 1000) / 7.0f);
                break;
            }
        }
        a.OpenSection("\\Devices\\Device" + std::to_string(dev) + "\\Image");
        for (auto& b : image)
            b = static_cast<uint8_t>(rng());
        a.PutBinary("Data", image.data(), image.size());
    }
}

const std::filesystem::path& SampleFile(bool crypt)
{
    static std::filesystem::path files[2];
    std::filesystem::path& f = files[crypt ? 1 : 0];
    if (f.empty()) {
        f = BenchDir() / (crypt ? "sample_crypt.vpf" : "sample.vpf");
        CVyArchive a;
        Fill(a, crypt);
        a.Write(f.c_str());
    }
    return f;
}

std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Floor of writing: the bytes to a temporary file beside the target, flushed to disk
// when asked, and renamed over the target.
void FloorWrite(const std::filesystem::path& target, const std::string& bytes, bool sync)
{
    const std::string temp = target.string() + ".floor";
    std::FILE* fp = std::fopen(temp.c_str(), "wb");
    if (!fp)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fflush(fp);
    if (sync)
        ::fsync(fileno(fp));
    std::fclose(fp);
    std::rename(temp.c_str(), target.c_str());
}

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The read and its floor (the file read into one buffer and split into lines) in turns in
// each iteration; "x_floor" is the median of the iterations' ratios.
void BM_ArchiveRead(benchmark::State& state)
{
    const bool crypt = state.range(0) != 0;
    const auto& file = SampleFile(crypt);
    const auto size = std::filesystem::file_size(file);
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            CVyArchive a;
            a.m_bEscape = 1;
            if (!a.Read(file.c_str()))
                return -1.0;
            benchmark::DoNotOptimize(a.GetSectionCount());
            return Since(t0);
        },
        [&] {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(benchfloor::ReadAndSplitLines(file));
            return Since(t0);
        },
        "x_floor");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The write and its floor (the same bytes to a temporary beside the target, flushed to
// disk and renamed over it) in turns in each iteration.
void BM_ArchiveWrite(benchmark::State& state)
{
    const bool crypt = state.range(0) != 0;
    CVyArchive a;
    Fill(a, crypt);
    const auto out = BenchDir() / "written.vpf";
    const auto floorOut = BenchDir() / "floor.vpf";
    a.Write(out.c_str());
    const std::string bytes = FileBytes(out);
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            if (!a.Write(out.c_str()))
                return -1.0;
            return Since(t0);
        },
        [&] {
            const auto t0 = Clock::now();
            FloorWrite(floorOut, bytes, true);
            return Since(t0);
        },
        "x_floor_sync");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}

// The archive text alone, as the writer builds it in memory before the file is written.
void BM_ArchiveToText(benchmark::State& state)
{
    const bool crypt = state.range(0) != 0;
    CVyArchive a;
    Fill(a, crypt);
    std::string text;
    for (auto _ : state) {
        if (!a.WriteToText(text, "written.vpf"))
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ArchiveRead)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveWrite)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveToText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
