// Engineering files of the function-block families (".pro" exports and ".edg" files, our
// text form): any bytes loaded by the device libraries of the Qv108 family (as an export)
// and of the Qv98 family (as an ".edg" file), as the device server (functions 156 and 142)
// and the emulator's units built from a file load them. An
// accepted file leaves a library whose blocks each come from the file and whose every
// function the program uses stays inside the data area; a refused one leaves the shipped
// blocks in place.
#include "fuzz_util.h"

#include "devlib_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// The shipped function-block families: the Qv108 (its PLC exports) and the Qv98 (its
// ".edg" files).
const fuzzdev::SFamily& Shipped(const char* file, const char* stem)
{
    auto f = std::make_unique<fuzzdev::SFamily>();
    std::string source, error;
    const auto path = fuzzutil::SourceDir() / "support/devices" / file;
    FUZZ_CHECK(fuzzutil::ReadFile(path, source), "missing " + path.string());
    FUZZ_CHECK(famdata::ParseFamily(source, stem, f->family, error), error);
    f->version = 1;
    return *f.release(); // lives as long as the process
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
    static const fuzzdev::SFamily& qv108 = Shipped("qv108.fam", "Q108");
    static const fuzzdev::SFamily& qv98 = Shipped("qv98.fam", "Q98");
    static const std::string path = (fuzzutil::ScratchDir() / "fbfile.txt").string();
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    static fuzzdev::CDataArea area;
    for (const bool bPro : {true, false}) {
        const fuzzdev::SFamily* f = bPro ? &qv108 : &qv98;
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
            // The block number in the id's top 11 bits (Qv108) or 10 bits (Qv98).
            FUZZ_CHECK(b.number >= 1 && b.number <= (bPro ? 2047 : 1023), "a block number the ids cannot carry");
            FUZZ_CHECK(lib.EntryByName("Tree_FB" + std::to_string(b.number) + "_0") >= 0, "a block without its node");
            FUZZ_CHECK(numbers.insert(b.number).second, "a block twice");
        }
        for (const famdata::EntryDef& e : served.entries) {
            FUZZ_CHECK(e.functionBlock < 0 || numbers.count(e.functionBlock), "an entry of no block: " + e.name);
            if (e.functionBlock > 0)
                FUZZ_CHECK(static_cast<int>(static_cast<uint32_t>(e.id) >> (bPro ? 21 : 22)) == e.functionBlock,
                           "an id that names another block: " + e.name);
        }
        area.Clear();
        FUZZ_CHECK(lib.Call(ECallFn::ImportedIdentity, 0, area.Data()) == 0, "no identity of the file");
        fuzzdev::ServeEverything(lib, f->version, area, 300);
    }
    return 0;
}
