// Helpers shared by the libFuzzer targets (see fuzz_util.h).
#include "fuzz_util.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fuzzutil {

namespace {

// Makes a new directory under the first base that applies: the environment variable if set and not
// empty, then /dev/shm if it is a writable directory, then the system's temporary directory.
// mkdtemp creates just the last path component, so a base given by the variable must already
// exist.
std::filesystem::path MakeScratch()
{
    const char* given = std::getenv("VASKORA_FUZZ_SCRATCH");
    std::string base = given && *given ? std::string(given)
                       : std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vaskora-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void RemoveScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

} // namespace

const std::filesystem::path& ScratchDir()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = MakeScratch();
        std::atexit(RemoveScratch);
        return d;
    }();
    return dir;
}

// Leaves data untouched when the file cannot be opened; an empty file succeeds and gives an empty
// string.
bool ReadFile(const std::filesystem::path& file, std::string& data)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    data = s.str();
    return true;
}

bool WriteFile(const std::filesystem::path& file, std::string_view data)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

void Fail(const char* file, int line, const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fwrite(detail.data(), 1, detail.size(), stderr); // the detail may hold zero bytes
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // abort raises SIGABRT, which libFuzzer reports as a crash, saving the input. Exit handlers do
    // not run on this path.
    std::abort();
}

std::filesystem::path SourceDir()
{
    return VASKORA_FUZZ_SOURCE_DIR;
}

std::filesystem::path BinDir()
{
    return VASKORA_FUZZ_BIN_DIR;
}

} // namespace fuzzutil
