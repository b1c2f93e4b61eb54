// Floors the benchmarks measure their paths against, in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace benchfloor {

// Floor of reading a text file: the whole file into a new buffer, then every line found.
// Returns the number of lines.
inline size_t ReadAndSplitLines(const std::filesystem::path& file)
{
    std::FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp)
        return 0;
    struct stat st
    {
    };
    ::fstat(fileno(fp), &st);
    const auto size = static_cast<size_t>(st.st_size);
    std::unique_ptr<char[]> buf(new char[size]);
    const size_t n = std::fread(buf.get(), 1, size, fp);
    std::fclose(fp);
    size_t lines = 0, length = 0;
    const char* p = buf.get();
    const char* end = p + n;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        length += static_cast<size_t>(stop - p);
        ++lines;
        p = stop + 1;
    }
    benchmark::DoNotOptimize(length);
    return lines;
}

} // namespace benchfloor
