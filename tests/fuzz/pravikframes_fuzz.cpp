// The relay's frame splitter on any byte stream, read in any pieces with any pauses: every
// frame it passes on has a right CRC, fits an RTU frame, has the length its function
// calls for, and is a piece of the stream after the frame before it; it never keeps more
// than one frame; and after a quiet moment a whole request always goes through again.
#include "fuzz_util.h"

#include "rtuframe.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct CCheck : CRtuFrameSplitter::ISink
{
    const std::vector<uint8_t>* stream = nullptr;
    size_t searchFrom = 0;
    bool idle = false;
    std::vector<std::vector<uint8_t>> frames;

    void OnFrame(const uint8_t* p, size_t n) override
    {
        FUZZ_CHECK(n >= 4 && n <= CRtuFrameSplitter::kMaxFrame, std::to_string(n));
        FUZZ_CHECK(CRtuFrameSplitter::CrcOk(p, n), "a frame with a bad CRC");
        const int need = CRtuFrameSplitter::RequestLength(p, n);
        FUZZ_CHECK(need == static_cast<int>(n) || (need < 0 && idle),
                   "length " + std::to_string(n) + " for " + std::to_string(need));
        const auto at = std::search(stream->begin() + static_cast<long>(searchFrom), stream->end(), p, p + n);
        FUZZ_CHECK(at != stream->end(), "a frame that is not a piece of the stream");
        searchFrom = static_cast<size_t>(at - stream->begin()) + n;
        frames.emplace_back(p, p + n);
    }
    void OnDrop(CRtuFrameSplitter::EDrop, size_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CRtuFrameSplitter splitter;
    std::vector<uint8_t> stream;
    stream.reserve(size);
    CCheck check;
    check.stream = &stream;
    uint64_t now = 0;
    uint64_t lastFed = 0;
    bool fed = false;
    while (in.remaining_bytes() > 0) {
        now += in.ConsumeIntegralInRange<uint64_t>(0, 700);
        if (in.ConsumeBool()) {
            check.idle = true;
            splitter.Idle(now, check);
            check.idle = false;
        } else {
            const std::vector<uint8_t> piece = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 400));
            stream.insert(stream.end(), piece.begin(), piece.end());
            // Bytes after a long pause end the frame before them as the silence does.
            check.idle = fed && now >= lastFed + CRtuFrameSplitter::kStaleMs;
            splitter.Feed(piece.data(), piece.size(), now, check);
            check.idle = false;
            fed = true;
            lastFed = now;
        }
        FUZZ_CHECK(splitter.Pending() <= CRtuFrameSplitter::kMaxFrame, std::to_string(splitter.Pending()));
    }
    // After a quiet moment a whole request goes through, whatever came before.
    now += CRtuFrameSplitter::kSilenceMs;
    check.idle = true;
    splitter.Idle(now, check);
    check.idle = false;
    std::vector<uint8_t> request = {98, 3, 0x80, 0x00, 0x00, 0x02};
    const uint16_t crc = CRtuFrameSplitter::Crc16(request.data(), request.size());
    request.push_back(static_cast<uint8_t>(crc & 0xFF));
    request.push_back(static_cast<uint8_t>(crc >> 8));
    const size_t before = check.frames.size();
    check.searchFrom = stream.size();
    stream.insert(stream.end(), request.begin(), request.end());
    splitter.Feed(request.data(), request.size(), now + 1, check);
    FUZZ_CHECK(check.frames.size() == before + 1 && check.frames.back() == request, "the relay stopped working");
    return 0;
}
