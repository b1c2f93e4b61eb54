// Simulation-server requests: a shipped family served in-process by the simulation
// library with its firmware and its port handler, then any sequence of its own functions
// (block registration and snapshot, images in and out, run control, single values, the
// memory image 108-111, port requests 112/113) with arguments and data-area contents of
// the caller's choosing, on a data area of exactly the channel's size. Whatever arrives,
// the library stays inside its data area and its images, and the firmware's arithmetic
// stays defined.
#include "fuzz_util.h"

#include "devlib_driver.h"
#include "simlib_port.h"
#include "simlibrary.h"

#include "devmodel/simprotocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

namespace {

using namespace simproto;

// The functions of the simulation server; a selector past the list sends a raw number.
constexpr int32_t kFunctions[] = {101, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 134, 135,
                                  147, 201, 202, 203, 204, 205, 206, 211, 213, 214, 215, 216};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

// The port handler of a family, built once (the emulated unit's set-up is the costly part).
CSimPort* Port(const fuzzdev::SFamily& f)
{
    static std::map<const fuzzdev::SFamily*, std::unique_ptr<CSimPort>> ports;
    auto it = ports.find(&f);
    if (it == ports.end()) {
        auto port = std::make_unique<CSimPort>();
        std::string error;
        if (!port->Init(f.family, fuzzdev::Texts(), f.version, error))
            port.reset();
        it = ports.emplace(&f, std::move(port)).first;
    }
    return it->second.get();
}

// A float the firmware and the plant meet in real inputs, or any bit pattern.
float SomeFloat(FuzzedDataProvider& in)
{
    static constexpr float kPlain[] = {0.0f, 20.0f, 200.0f, -199.9f, 1200.0f, 1e30f, -1e30f, 1e-30f};
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return kPlain[in.ConsumeIntegralInRange<size_t>(0, std::size(kPlain) - 1)];
    case 1:
        return in.ConsumeFloatingPointInRange(-2000.0f, 2000.0f);
    default: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    }
}

// An RTU frame to the device: a read or write of registers, or any bytes, with a good
// CRC most of the time.
void PutPortRequest(FuzzedDataProvider& in, uint8_t* d)
{
    std::string frame = in.ConsumeRandomLengthString(kPortBinarySize + 8);
    const bool binary = in.ConsumeIntegralInRange(0, 7) != 0;
    if (in.ConsumeBool() && frame.size() >= 2 && frame.size() + 2 <= kPortBinarySize) {
        frame[0] = static_cast<char>(in.ConsumeIntegralInRange(0, 2) == 0 ? 0 : 98);
        const uint16_t crc = CSimPort::Crc16(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
        frame.push_back(static_cast<char>(crc & 0xFF));
        frame.push_back(static_cast<char>(crc >> 8));
    }
    const size_t n = std::min(frame.size(), kPortBinarySize);
    // The length word may claim more than the bytes that follow it.
    const uint16_t length = in.ConsumeBool() ? static_cast<uint16_t>(n) : in.ConsumeIntegral<uint16_t>();
    std::memcpy(d + kPortLength, &length, 2);
    const uint16_t flag = binary ? 1 : 0;
    std::memcpy(d + kPortBinary, &flag, 2);
    std::memcpy(d + kPortData, frame.data(), n);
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
    FuzzedDataProvider in(data, size);
    const auto& families = fuzzdev::ShippedFamilies();
    const fuzzdev::SFamily& f = *families[in.ConsumeIntegralInRange<size_t>(0, families.size() - 1)];
    static fuzzdev::CDataArea area;
    area.Clear();
    CSimLibrary sim(f.family, fuzzdev::Texts(), f.version);
    if (CSimPort* port = Port(f))
        sim.SetPortHandler([port, &sim](const uint8_t* frame, size_t length) {
            return port->Handle(sim.Library(), frame, length,
                                [&sim](long entry) { sim.Firmware().NoteWritten(entry); });
        });
    uint8_t* d = area.Data();
    if (in.ConsumeIntegralInRange(0, 7) != 0)
        sim.Call(ECallFn::LoadDescription, f.version, d);
    std::vector<int32_t> ids;
    for (const famdata::EntryDef& e : f.family.entries)
        ids.push_back(e.id);
    auto someId = [&] { return ids.empty() ? 0 : ids[in.ConsumeIntegralInRange<size_t>(0, ids.size() - 1)]; };

    for (int n = 0; n < 200 && in.remaining_bytes() > 0; ++n) {
        const uint8_t selector = in.ConsumeIntegral<uint8_t>();
        const int32_t fn = selector < kFunctionCount ? kFunctions[selector] : in.ConsumeIntegral<int32_t>();
        int32_t arg = 0;
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            arg = in.ConsumeIntegralInRange<int32_t>(-2, 3);
            break;
        case 1:
            arg = someId();
            break;
        case 2:
            arg = f.version;
            break;
        default:
            arg = in.ConsumeIntegral<int32_t>();
        }
        // What the caller puts into the data area before the call.
        switch (fn) {
        case static_cast<int32_t>(ECallFn::SimRequestBlock): {
            const int16_t count =
                in.ConsumeBool() ? in.ConsumeIntegralInRange<int16_t>(-2, 300) : in.ConsumeIntegral<int16_t>();
            static constexpr uint32_t kKinds[] = {kKindBytes, kKindWords, kKindLongs};
            const uint32_t kind = in.ConsumeIntegralInRange(0, 7) != 0 ? kKinds[in.ConsumeIntegralInRange<size_t>(0, 2)]
                                                                       : in.ConsumeIntegral<uint32_t>();
            const uint32_t address =
                in.ConsumeBool() ? static_cast<uint32_t>(someId()) : in.ConsumeIntegral<uint32_t>();
            std::memcpy(d + kBlockCount, &count, 2);
            std::memcpy(d + kBlockKind, &kind, 4);
            std::memcpy(d + kBlockAddress, &address, 4);
            break;
        }
        case static_cast<int32_t>(ECallFn::SimInputs): {
            // Operator records, the plant's values, digital inputs and held keys.
            for (int k = in.ConsumeIntegralInRange(0, 12); k > 0; --k) {
                const size_t at = in.ConsumeIntegralInRange<size_t>(0, kInputImageSize - 4);
                if (in.ConsumeBool()) {
                    const float v = SomeFloat(in);
                    std::memcpy(d + at, &v, 4);
                } else {
                    const uint16_t w = in.ConsumeIntegralInRange<uint16_t>(0, 2);
                    std::memcpy(d + at, &w, 2);
                }
            }
            break;
        }
        case static_cast<int32_t>(ECallFn::SimPortRequest):
            PutPortRequest(in, d);
            break;
        case static_cast<int32_t>(ECallFn::WriteValue): {
            const int16_t sizeWord = in.ConsumeIntegral<int16_t>();
            std::memcpy(d, &sizeWord, 2);
            if (in.ConsumeBool()) {
                const float v = SomeFloat(in);
                std::memcpy(d + 2, &v, 4);
            } else {
                const int32_t v = in.ConsumeIntegral<int32_t>();
                std::memcpy(d + 2, &v, 4);
            }
            break;
        }
        default: {
            const size_t at = in.ConsumeIntegralInRange<size_t>(0, 1024);
            const std::string bytes = in.ConsumeRandomLengthString(300);
            std::memcpy(d + at, bytes.data(), bytes.size());
        }
        }
        sim.Call(static_cast<ECallFn>(fn), arg, d);
        // A cycle now and then, as the simulation runs them between the calls.
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            sim.Call(ECallFn::SimRunCycle, 0, d);
            sim.Call(ECallFn::SimStatus, 0, d);
        }
    }
    return 0;
}
