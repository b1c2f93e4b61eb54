// Family sources: any text through the stem reader and the parser with its checks; a
// family the checker accepts is served by the device library, every function on every
// entry, on a data area of exactly the library's size; and as a server takes it: from its
// image without the description tree, with the entry index given.
#include "fuzz_util.h"

#include "devlib_driver.h"
#include "famdata_image.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdev::Texts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    std::vector<famdata::StemDef> stems;
    std::string error;
    if (!famdata::ReadStems(source, stems, error))
        return 0;
    static fuzzdev::CDataArea area;
    for (size_t s = 0; s < stems.size() && s < 3; ++s) {
        famdata::Family family;
        // The stem at its last version: features that come from a version on are expanded.
        if (!famdata::ParseFamily(source, stems[s].stem, family, error, stems[s].versions.back()))
            continue;
        for (size_t v = 0; v < family.stem.versions.size() && v < 2; ++v) {
            CDevLibrary lib(family, fuzzdev::Texts(), family.stem.versions[v]);
            fuzzdev::ServeEverything(lib, family.stem.versions[v], area, 64);
        }
        famdata::Family loaded;
        FUZZ_CHECK(famdata::LoadImage(famdata::SaveImage(family), loaded, error, famdata::ImageParts::WithoutTree),
                   error);
        std::vector<famdata::IdSlot> byId;
        std::vector<uint32_t> byName;
        famdata::BuildEntryIndex(loaded, byId, byName);
        const famdata::EntryIndex index{byId, byName};
        FUZZ_CHECK(famdata::IsEntryIndexOf(loaded, index), "the built index is not well formed");
        if (!loaded.stem.versions.empty()) {
            CDevLibrary lib(loaded, fuzzdev::Texts(), loaded.stem.versions[0], &index);
            fuzzdev::ServeEverything(lib, loaded.stem.versions[0], area, 64);
        }
    }
    return 0;
}
