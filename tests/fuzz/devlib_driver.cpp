// The device library in the fuzz targets (see devlib_driver.h).
#include "devlib_driver.h"

#include "fuzz_util.h"

#include <cstring>

namespace fuzzdev {

void CDataArea::Clear()
{
    std::memset(m_data.get(), 0, CDevLibrary::kDataSize);
}

const famdata::CTextTable& Texts()
{
    static const famdata::CTextTable texts = [] {
        famdata::CTextTable t;
        for (const char letter : {'G', 'E', 'I'}) {
            std::string tsv, error;
            const auto file = fuzzutil::SourceDir() / "support/devices/texts" / (std::string(1, letter) + ".tsv");
            FUZZ_CHECK(fuzzutil::ReadFile(file, tsv), "missing " + file.string());
            FUZZ_CHECK(t.Add(letter, tsv, error), error);
        }
        return t;
    }();
    return texts;
}

const std::vector<std::unique_ptr<SFamily>>& ShippedFamilies()
{
    static const std::vector<std::unique_ptr<SFamily>> families = [] {
        std::vector<std::unique_ptr<SFamily>> list;
        for (const char* name : {"qv90.fam", "sinta.fam"}) {
            std::string source, error;
            const auto file = fuzzutil::SourceDir() / "support/devices" / name;
            FUZZ_CHECK(fuzzutil::ReadFile(file, source), "missing " + file.string());
            std::vector<famdata::StemDef> stems;
            FUZZ_CHECK(famdata::ReadStems(source, stems, error), error);
            for (const famdata::StemDef& s : stems) {
                auto f = std::make_unique<SFamily>();
                FUZZ_CHECK(famdata::ParseFamily(source, s.stem, f->family, error), error);
                f->version = s.versions.empty() ? 1 : s.versions.back();
                list.push_back(std::move(f));
            }
        }
        return list;
    }();
    return families;
}

namespace {

void Put32(uint8_t* d, size_t at, int32_t v)
{
    std::memcpy(d + at, &v, 4);
}

int32_t Get32(const uint8_t* d, size_t at)
{
    int32_t v;
    std::memcpy(&v, d + at, 4);
    return v;
}

} // namespace

void ServeEverything(CDevLibrary& lib, int version, CDataArea& area, size_t maxEntries)
{
    uint8_t* d = area.Data();
    lib.Call(-2, 0, d);
    lib.Call(104, 1, d);
    if (lib.Call(101, version, d) != 0)
        return;
    area.Clear();
    lib.Call(102, 0, d);
    lib.Call(106, 0, d);
    lib.Call(107, 0, d);
    for (const int32_t fn : {118, 119, 120, 122, 123, 129, 108, 132})
        lib.Call(fn, 0, d);
    for (int32_t arg : {0, 1, 2, 3})
        for (const int32_t fn : {138, 148, 149, 218, 133})
            lib.Call(fn, arg, d);
    lib.Call(215, 0, d);

    // Enumeration, then every per-entry function on each entry.
    std::vector<int32_t> ids;
    lib.Call(201, 0, d);
    while (ids.size() < 100000 && lib.Call(202, 0, d) == 0)
        ids.push_back(Get32(d, 0));
    for (size_t i = 0; i < ids.size() && i < maxEntries; ++i) {
        if (lib.Call(203, ids[i], d) != 0)
            continue;
        for (const int32_t fn : {207, 208, 211, 212, 217, 302, 206, 146, 127, 128, 158})
            lib.Call(fn, ids[i], d);
        if (lib.Call(209, 0, d) == 0)
            for (int step = 0; step < 300 && lib.Call(210, 0, d) != 0; ++step) {
            }
        area.Clear();
        if (lib.Call(205, 0, d) == 0)
            lib.Call(204, 0, d); // the value read, written back
        lib.Call(303, 1, d);
    }

    // Blocks one by one, then the whole memory image, and recalculation.
    const int32_t blocks = lib.Call(129, 0, d);
    for (int32_t b = 0; b <= blocks && b < 64; ++b) {
        lib.Call(114, b, d);
        lib.Call(115, b, d);
        area.Clear();
        if (lib.Call(116, b, d) >= 0)
            lib.Call(117, b, d);
    }
    area.Clear();
    if (lib.Call(109, 0, d) >= 0) {
        lib.Call(110, 0, d);
        lib.Call(111, 0, d);
    }
    area.Clear();
    std::strcpy(reinterpret_cast<char*>(d), "Unit_s");
    lib.Call(136, 3, d);
    Put32(d, 0, 0);
    lib.Call(-1, 0, d);
}

} // namespace fuzzdev
