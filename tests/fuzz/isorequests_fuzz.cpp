// ISO 1745 requests to the device emulator: any bytes through its framing (EOT, address,
// STX, body, ETX, BCC) to its QV800, QV816 and Qv98 text units, or bodies straight to the
// units, on a line made afresh for every input. An answer is silence or a body beginning
// "=" or "?" in 7-bit printable characters.
#include "fuzz_util.h"

#include "line.h"
#include "transports.h"

#include "famdata.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The units in their starting state, made once from their families.
const std::vector<CIsoUnit>& Prototypes()
{
    static const std::vector<CIsoUnit>* units = [] {
        auto* made = new std::vector<CIsoUnit>;
        std::string source, error;
        FUZZ_CHECK(fuzzutil::ReadFile(fuzzutil::SourceDir() / "support/devices/qv800.fam", source), "qv800.fam");
        std::string text;
        // A Qv98 text unit (values as text requests).
        FUZZ_CHECK(fuzzutil::ReadFile(fuzzutil::SourceDir() / "tests/data/iso/qv98text.fam", text), "qv98text.fam");
        int address = 1;
        for (const auto& [stem, from] :
             {std::pair{"Q800", &source}, std::pair{"Q816", &source}, std::pair{"TQ98", &text}}) {
            famdata::Family family;
            FUZZ_CHECK(famdata::ParseFamily(*from, stem, family, error), error);
            IsoUnitConfig config;
            config.address = address++;
            config.stem = stem;
            config.accessCode = "Code-7";
            CIsoUnit& unit = made->emplace_back();
            FUZZ_CHECK(unit.Init(family, config, error), error);
        }
        return made;
    }();
    return *units;
}

// A line in its starting state, made for each input: what one input leaves in a unit
// must not meet the next, or a fault found would not show again from its input alone
// (an input holds a whole sequence of requests instead).
std::unique_ptr<CEmulatedLine> NewLine()
{
    auto line = std::make_unique<CEmulatedLine>(true);
    for (const CIsoUnit& unit : Prototypes())
        line->AddIsoUnit(std::make_unique<CIsoUnit>(unit));
    return line;
}

void Check(const CEmulatedLine::IsoReply& reply)
{
    if (reply.silent || reply.nak)
        return;
    FUZZ_CHECK(!reply.body.empty() && (reply.body[0] == '=' || reply.body[0] == '?'), reply.body);
    for (char c : reply.body)
        FUZZ_CHECK(c >= 0x20 && c < 0x7F, "a character that is no 7-bit text in an answer");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Prototypes();
    return 0;
}

// The first byte picks the form: framed requests (EOT, address, STX, body, ETX, BCC) one
// after another, or bodies straight to the units, one a line, each line's first byte the
// unit's address.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::unique_ptr<CEmulatedLine> line = NewLine();
    const uint8_t mode = data[0] % 2;
    ++data;
    --size;
    if (mode == 0) {
        std::vector<uint8_t> buffer(data, data + size);
        for (int guard = 0; guard < 1000 && !buffer.empty(); ++guard) {
            const size_t before = buffer.size();
            int address = 0;
            std::string body;
            const int got = CTransports::IsoRequest(buffer, address, body);
            FUZZ_CHECK(buffer.size() <= before, "the framing grew its buffer");
            if (got == 0)
                break;
            if (got == 1)
                Check(line->HandleIso(address, body));
        }
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            Check(line->HandleIso(static_cast<unsigned char>(text[start]) % 4,
                                  std::string(text.substr(start + 1, end - start - 1))));
        start = end + 1;
    }
    return 0;
}
