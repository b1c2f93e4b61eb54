// Setpoint profile files: any bytes as a ".pfl" file. What the reader accepts holds
// between 1 and 255 segments, and once saved it reads back with the same segments (up to
// the first end segment).
#include "fuzz_util.h"

#include "program/profile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The files go into the process's private scratch folder (made with mkdtemp, removed at
// exit): never a name in the shared temporary folder that another user could plant a
// link on.
std::string FilePath(const char* pszWhat)
{
    return (fuzzutil::ScratchDir() / (std::string("profile_") + pszWhat + ".pfl")).string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = FilePath("in");
    if (!fuzzutil::WriteFile(in, std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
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
