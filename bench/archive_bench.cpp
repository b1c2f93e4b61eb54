// Reading and writing a 5 MB archive file, against a plain read of the same file.
#include "devmodel/vyarchive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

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

void BM_PlainRead(benchmark::State& state)
{
    const auto& file = SampleFile(false);
    const auto size = std::filesystem::file_size(file);
    std::string buf(size, '\0');
    for (auto _ : state) {
        std::FILE* fp = std::fopen(file.c_str(), "rb");
        const size_t n = std::fread(buf.data(), 1, buf.size(), fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["file_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}

void BM_ArchiveRead(benchmark::State& state)
{
    const bool crypt = state.range(0) != 0;
    const auto& file = SampleFile(crypt);
    const auto size = std::filesystem::file_size(file);
    for (auto _ : state) {
        CVyArchive a;
        a.m_bEscape = 1;
        const bool ok = a.Read(file.c_str());
        if (!ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(a.GetSectionCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_ArchiveWrite(benchmark::State& state)
{
    const bool crypt = state.range(0) != 0;
    CVyArchive a;
    Fill(a, crypt);
    const auto out = BenchDir() / "written.vpf";
    for (auto _ : state) {
        if (!a.Write(out.c_str()))
            state.SkipWithError("write failed");
    }
    const auto size = std::filesystem::file_size(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["file_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
