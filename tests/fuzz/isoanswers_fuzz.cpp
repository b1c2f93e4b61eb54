// Ostrel's reading of ISO 1745 answers: any bytes through the answer scanner, and any
// answer body through the readers of values, records, the identification and blocks.
// An answer the scanner passes is 7-bit text within the body limit; a reader either
// refuses a body or fills its buffer within its bounds (a block's counts at most 100).
#include "fuzz_util.h"

#include "ostrelframe.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 2;
    ++data;
    --size;
    std::string body;
    if (mode == 0) {
        ostrelframe::CAnswerScanner scanner;
        for (size_t i = 0; i < size; ++i) {
            const auto state = scanner.Feed(data[i]);
            if (state == ostrelframe::CAnswerScanner::EState::Answer) {
                body = scanner.Body();
                FUZZ_CHECK(body.size() <= ostrelframe::kMaxBody, std::to_string(body.size()));
                for (char c : body)
                    FUZZ_CHECK((static_cast<uint8_t>(c) & 0x80) == 0, "an 8-bit character in an answer");
                break;
            }
            if (state == ostrelframe::CAnswerScanner::EState::Garbled)
                return 0;
        }
    } else {
        body.assign(reinterpret_cast<const char*>(data), size);
    }
    int16_t w = 0;
    float f = 0;
    ostrelframe::ParseWord(body, w);
    ostrelframe::ParseFloat(body, f);
    uint8_t ident[ostrelframe::kIdentBytes];
    ostrelframe::ParseIdent(body, ident);
    float floats[ostrelframe::kMaxRecordValues];
    ostrelframe::ParseFloatRecord(body, floats);
    int16_t words[ostrelframe::kMaxRecordValues];
    ostrelframe::ParseWordRecord(body, words);
    uint8_t block[ostrelframe::kBlockBytes] = {0xC6};
    if (ostrelframe::ParseBlock(body, block)) {
        FUZZ_CHECK(block[0] == 0xC6, "the request type was overwritten");
        FUZZ_CHECK(block[3] <= ostrelframe::kMaxBlockValues, std::to_string(block[3]));
        FUZZ_CHECK(block[404] <= ostrelframe::kMaxBlockValues, std::to_string(block[404]));
    }
    return 0;
}
