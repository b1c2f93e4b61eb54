// The device library in the fuzz targets (see devlib_driver.h).
#include "devlib_driver.h"

#include "fuzz_util.h"

#include <algorithm>
#include <cstring>

namespace fuzzdev {

using F = ECallFn;

// Zeroes the whole area, all kDataSize bytes, so that the next call finds nothing left over from
// an earlier answer.
void CDataArea::Clear()
{
    std::memset(m_data.get(), 0, CDevLibrary::kDataSize);
}

const famdata::CTextTable& Texts()
{
    // Built on the first call and shared from then on. The three files are read from the source
    // tree at run time, so a missing or malformed one stops the run here, not in the middle of an
    // input.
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
    // Each family sits in its own heap object, so its address stays the same while the vector
    // grows and references to it remain good.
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
                // The family as its last version has it (a stem's content may differ by version).
                f->version = s.versions.empty() ? 1 : s.versions.back();
                // A stem that lists no versions is parsed with version 0 but keeps 1 as its
                // version; one that lists 1 and 3 uses 3 for both.
                FUZZ_CHECK(famdata::ParseFamily(source, s.stem, f->family, error, s.versions.empty() ? 0 : f->version),
                           error);
                list.push_back(std::move(f));
            }
        }
        return list;
    }();
    return families;
}

namespace {

// Stores v in the machine's byte order at byte offset at; memcpy makes any alignment allowed.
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
    lib.Call(F::Hello, 0, d);
    lib.Call(F::SetLanguage, 1, d);
    // Any answer but 0 means the version was not loaded, and nothing further is asked, not even
    // Goodbye.
    if (lib.Call(F::LoadDescription, version, d) != 0)
        return;
    area.Clear();
    lib.Call(F::TakeIdentity, 0, d);
    lib.Call(F::RecalcDevice, 0, d);
    lib.Call(F::RecalcNextChannel, 0, d);
    for (const F fn : {F::ChannelCount, F::IdentAreaAddress, F::IdentAreaLength, F::CounterAreaLength,
                       F::CounterAreaAddress, F::TransferBlockCount, F::ImageLength, F::IdRange})
        lib.Call(fn, 0, d);
    for (int32_t arg : {0, 1, 2, 3})
        for (const F fn :
             {F::OptionText, F::ScreenFromStored, F::ScreenToStored, F::ModuleRecord, F::ModuleChannelCounts})
            lib.Call(fn, arg, d);
    lib.Call(F::ConnectionTable, 0, d);

    // Enumeration, then every per-entry function on each entry.
    std::vector<int32_t> ids;
    // NextEntry leaves an id in the first four bytes and returns 0 while there are more. The ids
    // are collected first because the per-entry calls below use the same area. The cap of 100000
    // ends an enumeration that would not stop by itself.
    lib.Call(F::StartEnumeration, 0, d);
    while (ids.size() < 100000 && lib.Call(F::NextEntry, 0, d) == 0)
        ids.push_back(Get32(d, 0));
    for (size_t i = 0; i < ids.size() && i < maxEntries; ++i) {
        if (lib.Call(F::SelectEntry, ids[i], d) != 0)
            continue;
        for (const F fn : {F::TypeWord, F::NameTexts, F::IsAvailable, F::Decimals, F::EntryAddress, F::ReadAttributes,
                           F::Limits, F::IsoAddress, F::IsoWriteParam1, F::IsoWriteParam2, F::NodeValue})
            lib.Call(fn, ids[i], d);
        // The return values run opposite ways: FirstEnumValue goes on with 0, while NextEnumValue
        // ends the loop with 0. The 300 steps bound a list that never ends.
        if (lib.Call(F::FirstEnumValue, 0, d) == 0)
            for (int step = 0; step < 300 && lib.Call(F::NextEnumValue, 0, d) != 0; ++step) {
            }
        area.Clear();
        if (lib.Call(F::ReadValue, 0, d) == 0)
            lib.Call(F::WriteValue, 0, d); // the value read, written back
        // Runs even when ReadValue failed, with whatever the area then holds.
        lib.Call(F::WriteAttributes, 1, d);
    }

    // Blocks one by one, then the whole memory image, and recalculation.
    const int32_t blocks = lib.Call(F::TransferBlockCount, 0, d);
    // The bound is inclusive: a count of 3 asks for blocks 0 to 3. A negative count asks for none,
    // and no more than 64 are visited.
    for (int32_t b = 0; b <= blocks && b < 64; ++b) {
        lib.Call(F::BlockLength, b, d);
        lib.Call(F::BlockAddress, b, d);
        area.Clear();
        // UnpackBlock takes its input from the bytes PackBlock just left in the area, so nothing
        // may touch the area between the two.
        if (lib.Call(F::PackBlock, b, d) >= 0)
            lib.Call(F::UnpackBlock, b, d);
    }
    area.Clear();
    if (lib.Call(F::ReadImage, 0, d) >= 0) {
        lib.Call(F::WriteImage, 0, d);
        lib.Call(F::AdoptIdentityOrImage, 0, d);
    }
    // The facts of the entries in one list, in two languages: the second answer is sent
    // from what the first one made.
    for (const int32_t language : {1, 0, 1}) {
        lib.Call(F::SetLanguage, language, d);
        area.Clear();
        // The request is a count at offset 0 followed by the ids from offset 4, so two ids fill
        // bytes 0 to 11. Capping n at kEntryFactsMax as well keeps the list within one request,
        // however large maxEntries is.
        const size_t n = std::min({ids.size(), maxEntries, static_cast<size_t>(callproto::kEntryFactsMax)});
        Put32(d, 0, static_cast<int32_t>(n));
        for (size_t i = 0; i < n; ++i)
            Put32(d, 4 + 4 * i, ids[i]);
        lib.Call(F::ReadEntryFacts, 0, d);
    }
    area.Clear();
    std::strcpy(reinterpret_cast<char*>(d), "Unit_s");
    lib.Call(F::QueryText, 3, d);
    Put32(d, 0, 0);
    lib.Call(F::Goodbye, 0, d);
}

} // namespace fuzzdev
