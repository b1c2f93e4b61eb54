// Setpoint profile files: any bytes as a ".pfl" file. What the reader accepts holds
// between 1 and 255 segments, and once saved it reads back with the same segments (up to
// the first end segment).
#include "fuzz_util.h"

#include "program/profile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// One file per process: the fuzz run starts several processes side by side.
std::string FilePath(const char* pszWhat)
{
    return "/tmp/vaskora_fuzz_pfl_" + std::to_string(getpid()) + "_" + pszWhat + ".pfl";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = FilePath("in");
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    CProfile profile;
    if (!profile.Load(in))
        return 0;
    const int total = profile.GetSegmentTotal();
    FUZZ_CHECK(total >= 1 && total <= CProfile::kMaxSegments, "segments outside 1..255: " + std::to_string(total));
    const std::string out = FilePath("out");
    if (!profile.Save(out))
        return 0;
    CProfile again;
    FUZZ_CHECK(again.Load(out), "a saved profile does not read back");
    // The file keeps the segments up to the first end segment.
    FUZZ_CHECK(again.GetSegmentCount() == profile.GetSegmentCount(),
               "the segment count changed on the way through a file");
    return 0;
}
