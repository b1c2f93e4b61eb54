// The main of every bench program: Google Benchmark's, except that a run that reported an
// error (a set that did not open, a log without the requests looked for, a measure or a
// floor that failed) or a selection that ran nothing ends the program with status 1 and
// names what failed on stderr. A bench that gives no figure so fails its own run, and
// scripts/bench names it, besides the row without a result in the table.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace benchmain {

// The display reporter the command line asks for (--benchmark_format: console or json),
// noting every run that reported an error.
template <class Base> class CErrorNoting : public Base
{
public:
    using Base::Base;
    std::vector<std::string> m_errors;

    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.error_occurred)
                m_errors.push_back(r.benchmark_name() + ": " + r.error_message);
        Base::ReportRuns(runs);
    }
};

// The value of --benchmark_format in argv (before Initialize takes it out), "console"
// without one.
inline std::string FormatOf(int argc, char** argv)
{
    const char* flag = "--benchmark_format=";
    std::string format = "console";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            format = argv[i] + std::strlen(flag);
    return format;
}

inline int Finish(const std::vector<std::string>& errors, size_t ran)
{
    for (const std::string& e : errors)
        std::fprintf(stderr, "bench: FAILED: %s\n", e.c_str());
    if (ran == 0)
        std::fprintf(stderr, "bench: FAILED: no benchmark ran\n");
    return errors.empty() && ran > 0 ? 0 : 1;
}

// Runs the benchmarks the command line selects (after benchmark::Initialize); the exit
// status: 0, or 1 when a run reported an error or none ran.
inline int RunSpecified(const std::string& format)
{
    if (format == "json") {
        CErrorNoting<benchmark::JSONReporter> r;
        const size_t ran = benchmark::RunSpecifiedBenchmarks(&r);
        return Finish(r.m_errors, ran);
    }
    // Any other format (the library's CSV output is deprecated) is shown on the console;
    // colours only on a terminal, as the library's own console output does.
    CErrorNoting<benchmark::ConsoleReporter> r(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                       : benchmark::ConsoleReporter::OO_None);
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&r);
    return Finish(r.m_errors, ran);
}

} // namespace benchmain

// In place of BENCHMARK_MAIN().
#define VASKORA_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        const std::string format = benchmain::FormatOf(argc, argv);                                                    \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        const int status = benchmain::RunSpecified(format);                                                            \
        benchmark::Shutdown();                                                                                         \
        return status;                                                                                                 \
    }                                                                                                                  \
    int main(int, char**)
