// Requests to the device emulator: any bytes as a request to its units (a PDU, an RTU
// frame through the framing and CRC check) or as a control command; the line is built
// once from the shipped family data with one unit of every stem.
#include "fuzz_util.h"

#include "devlib_driver.h"
#include "line.h"
#include "transports.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

CEmulatedLine& Line()
{
    static CEmulatedLine* line = [] {
        auto* l = new CEmulatedLine(true);
        int address = 1;
        for (const char* file : {"qv90.fam", "sinta.fam"}) {
            std::string source, error;
            FUZZ_CHECK(fuzzutil::ReadFile(fuzzutil::SourceDir() / "support/devices" / file, source), file);
            std::vector<famdata::StemDef> stems;
            FUZZ_CHECK(famdata::ReadStems(source, stems, error), error);
            for (const famdata::StemDef& stem : stems) {
                famdata::Family family;
                FUZZ_CHECK(famdata::ParseFamily(source, stem.stem, family, error), error);
                UnitConfig config;
                config.address = address++;
                config.stem = stem.stem;
                config.accessCode = 12;
                auto unit = std::make_unique<CEmulatedUnit>();
                FUZZ_CHECK(unit->Init(family, fuzzdev::Texts(), config, error), error);
                l->AddUnit(std::move(unit));
            }
        }
        return l;
    }();
    return *line;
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
    const uint8_t mode = data[0] % 3;
    data += 1;
    size -= 1;
    if (mode == 0) {
        // A PDU to a unit (the first byte picks the unit, 0 the front's).
        const CEmulatedLine::Reply reply = line.Handle(data[0] % 5, data + 1, size - 1, "fuzz");
        FUZZ_CHECK(reply.pdu.size() <= 253, "answer longer than a PDU");
        if (!reply.silent && !reply.pdu.empty() && size > 1)
            FUZZ_CHECK((reply.pdu[0] & 0x7F) == (data[1] & 0x7F), "answer to another function");
    } else if (mode == 1) {
        // An RTU frame as the line would take it.
        const int length = CTransports::RtuRequestLength(data, size);
        if (length >= 4 && static_cast<size_t>(length) <= size) {
            const uint16_t crc = CTransports::Crc16(data, static_cast<size_t>(length) - 2);
            if (data[length - 2] == (crc & 0xFF) && data[length - 1] == (crc >> 8))
                line.Handle(data[0], data + 1, static_cast<size_t>(length) - 3, "fuzz");
        }
    } else {
        // Control commands, without ending the emulator or arming faults that last.
        std::string command(reinterpret_cast<const char*>(data), size);
        if (command.rfind("quit", 0) == 0)
            return 0;
        line.Command(command);
        line.Command("clear");
        line.Command("log clear");
    }
    return 0;
}
