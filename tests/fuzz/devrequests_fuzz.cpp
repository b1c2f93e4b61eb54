// Device-library requests: a shipped family served in-process, then any sequence of
// function numbers, arguments and data-area contents, on a data area of exactly the
// library's size. Whatever the caller sends, the library stays inside its data area.
#include "fuzz_util.h"

#include "devlib_driver.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

namespace {

// The functions the library answers; a selector past the list sends a raw number.
constexpr int32_t kFunctions[] = {-3,  -2,  -1,  101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 114, 115, 116,
                                  117, 118, 119, 120, 122, 123, 127, 128, 129, 130, 131, 132, 133, 136, 137, 138,
                                  139, 140, 142, 143, 144, 145, 146, 148, 149, 152, 153, 154, 156, 157, 158, 201,
                                  202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 215, 217, 218, 302, 303,
                                  401, 402, 403, 404};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdev::Texts();
    fuzzdev::ShippedFamilies();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const auto& families = fuzzdev::ShippedFamilies();
    const fuzzdev::SFamily& f = *families[in.ConsumeIntegralInRange<size_t>(0, families.size() - 1)];
    static fuzzdev::CDataArea area;
    area.Clear();
    CDevLibrary lib(f.family, fuzzdev::Texts(), f.version);
    uint8_t* d = area.Data();
    if (in.ConsumeBool())
        lib.Call(ECallFn::LoadDescription, f.version, d);
    // The ids the library enumerates, so that selections hit real entries.
    std::vector<int32_t> ids;
    for (const famdata::EntryDef& e : f.family.entries)
        ids.push_back(e.id);

    for (int n = 0; n < 256 && in.remaining_bytes() > 0; ++n) {
        const uint8_t selector = in.ConsumeIntegral<uint8_t>();
        const int32_t fn = selector < kFunctionCount ? kFunctions[selector] : in.ConsumeIntegral<int32_t>();
        int32_t arg = 0;
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            arg = in.ConsumeIntegralInRange<int32_t>(-2, 20);
            break;
        case 1:
            arg = ids.empty() ? 0 : ids[in.ConsumeIntegralInRange<size_t>(0, ids.size() - 1)];
            break;
        case 2:
            arg = f.version;
            break;
        default:
            arg = in.ConsumeIntegral<int32_t>();
        }
        // Data-area contents: some bytes at an offset the caller chooses.
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, 1024);
        const std::string bytes = in.ConsumeRandomLengthString(300);
        std::memcpy(d + at, bytes.data(), bytes.size());
        lib.Call(static_cast<ECallFn>(fn), arg, d);
    }
    return 0;
}
