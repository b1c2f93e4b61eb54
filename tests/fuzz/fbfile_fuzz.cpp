// Engineering files of the function-block families (".pro" exports and ".edg" files, our
// text form): any bytes loaded by the device library of the Qv108 family, as the device
// server (functions 156 and 142) and the emulator's units built from a file load them. An
// accepted file leaves a library whose blocks each come from the file and whose every
// function the program uses stays inside the data area; a refused one leaves the shipped
// blocks in place.
#include "fuzz_util.h"

#include "devlib_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace {

const fuzzdev::SFamily* Qv108()
{
    for (const auto& f : fuzzdev::ShippedFamilies())
        if (f->family.stem.stem == "Q108")
            return f.get();
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdev::Texts();
    fuzzdev::ShippedFamilies();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzzdev::SFamily* f = Qv108();
    FUZZ_CHECK(f != nullptr, "the Qv108 family is not shipped");
    static const std::string path = "/tmp/vaskora-fuzz-fbfile-" + std::to_string(::getpid()) + ".txt";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    static fuzzdev::CDataArea area;
    for (const bool bPro : {true, false}) {
        CDevLibrary lib(f->family, fuzzdev::Texts(), f->version);
        area.Clear();
        std::memcpy(area.Data(), path.c_str(), path.size() + 1);
        const int32_t version = lib.Call(bPro ? ECallFn::ReadProFile : ECallFn::ReadEdgFile, 0, area.Data());
        const famdata::Family& served = lib.GetFamily();
        if (version == 0) {
            FUZZ_CHECK(served.functionBlocks.size() == f->family.functionBlocks.size(),
                       "a refused file changed the blocks");
            continue;
        }
        FUZZ_CHECK(version == f->version, "an accepted file under another version");
        FUZZ_CHECK(!served.functionBlocks.empty(), "an accepted file without blocks");
        std::set<int> numbers;
        for (const famdata::FunctionBlockDef& b : served.functionBlocks) {
            FUZZ_CHECK(b.number >= 1 && b.number <= 2047, "a block number outside 1 to 2047");
            FUZZ_CHECK(numbers.insert(b.number).second, "a block twice");
        }
        for (const famdata::EntryDef& e : served.entries)
            FUZZ_CHECK(e.functionBlock < 0 || numbers.count(e.functionBlock), "an entry of no block: " + e.name);
        area.Clear();
        FUZZ_CHECK(lib.Call(ECallFn::ImportedIdentity, 0, area.Data()) == 0, "no identity of the file");
        fuzzdev::ServeEverything(lib, f->version, area, 300);
    }
    return 0;
}
