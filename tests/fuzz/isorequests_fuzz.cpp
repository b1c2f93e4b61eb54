// ISO 1745 requests to the device emulator: any bytes through its framing (EOT, address,
// STX, body, ETX, BCC) to its QV800, QV816 and Qv98 text units, or any body straight to a
// unit. An
// answer is silence or a body beginning "=" or "?" in 7-bit printable characters.
#include "fuzz_util.h"

#include "line.h"
#include "transports.h"

#include "famdata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

CEmulatedLine& Line()
{
    static CEmulatedLine* line = [] {
        auto* l = new CEmulatedLine(true);
        std::string source, error;
        FUZZ_CHECK(fuzzutil::ReadFile(fuzzutil::SourceDir() / "support/devices/qv800.fam", source), "qv800.fam");
        int address = 1;
        for (const char* stem : {"Q800", "Q816"}) {
            famdata::Family family;
            FUZZ_CHECK(famdata::ParseFamily(source, stem, family, error), error);
            IsoUnitConfig config;
            config.address = address++;
            config.stem = stem;
            config.accessCode = "Code-7";
            auto unit = std::make_unique<CIsoUnit>();
            FUZZ_CHECK(unit->Init(family, config, error), error);
            l->AddIsoUnit(std::move(unit));
        }
        // A Qv98 text unit (values as text requests).
        FUZZ_CHECK(fuzzutil::ReadFile(fuzzutil::SourceDir() / "tests/data/iso/qv98text.fam", source), "qv98text.fam");
        famdata::Family text;
        FUZZ_CHECK(famdata::ParseFamily(source, "TQ98", text, error), error);
        IsoUnitConfig config;
        config.address = address;
        config.stem = "TQ98";
        config.accessCode = "Code-7";
        auto unit = std::make_unique<CIsoUnit>();
        FUZZ_CHECK(unit->Init(text, config, error), error);
        l->AddIsoUnit(std::move(unit));
        return l;
    }();
    return *line;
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
    Line();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CEmulatedLine& line = Line();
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
                Check(line.HandleIso(address, body));
        }
        return 0;
    }
    const int address = data[0] % 4;
    Check(line.HandleIso(address, std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
    return 0;
}
