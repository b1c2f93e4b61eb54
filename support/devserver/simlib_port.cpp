// CSimPort: Modbus RTU requests to a simulated device.
#include "simlib_port.h"

#include "platform/numtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Answers Modbus RTU frames and text requests of a second protocol for a simulated device. Two
// protocol units do the decoding, while the values themselves live in the CDevLibrary passed to
// each call. Both request handlers work in the same order: copy the library's numbers into the
// unit, let it handle the request, then copy back what a write changed and report each changed
// entry through `written`. The Modbus unit must be set up by Init first, whereas the other one is
// set up on first use by IsoReady. String entries are left out of the copying in both directions.
bool CSimPort::Init(const famdata::Family& family, const famdata::CTextTable& texts, int version, std::string& error)
{
    UnitConfig config;
    config.stem = family.stem.stem;
    config.version = version;
    m_bReady = m_unit.Init(family, texts, config, error);
    return m_bReady;
}

// Bitwise CRC, low bit first, with the reflected polynomial 0xA001 and start value 0xFFFF. Handle
// uses it both to check requests and to seal answers.
uint16_t CSimPort::Crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> CSimPort::Handle(CDevLibrary& lib, const uint8_t* frame, size_t length,
                                      const std::function<void(long entry)>& written)
{
    // Four bytes are the shortest frame: address, function and two CRC bytes. This check also
    // keeps `length - 2` and `length - 3` below from wrapping around.
    if (!m_bReady || !lib.IsLoaded() || length < 4)
        return {};
    // The CRC travels low byte first, so the last byte of the frame is the high half.
    const uint16_t crc = static_cast<uint16_t>(frame[length - 2] | frame[length - 1] << 8);
    // Address 0 is the Modbus broadcast, which gets no answer; here it is dropped before anything
    // is written. Any other address is accepted and echoed in the answer.
    if (Crc16(frame, length - 2) != crc || frame[0] == 0)
        return {};
    const famdata::Family& family = lib.GetFamily();
    // Entries that are not floats are rounded to whole numbers, halves away from zero: 2.5 is
    // passed on as "3".
    std::string error;
    // The simulated device's values into the unit.
    for (size_t i = 0; i < family.entries.size(); ++i)
        if (family.entries[i].kind != famdata::Kind::String)
            m_unit.SetValue(family.entries[i].name.str(),
                            family.entries[i].kind == famdata::Kind::Float
                                ? platform::FormatG8(lib.GetNumber(i))
                                : std::to_string(static_cast<long long>(std::llround(lib.GetNumber(i)))),
                            error);
    CEmulatedUnit::Outcome outcome;
    // The unit sees only function code and data, so the address byte and the two CRC bytes are
    // taken off.
    std::vector<uint8_t> pdu = m_unit.Handle(frame + 1, length - 3, outcome);
    if (pdu.empty())
        return {};
    // What a write changed goes back into the simulated device.
    const int function = frame[1];
    if (function == 6 || function == 16 || function == 23)
        for (size_t i = 0; i < family.entries.size(); ++i) {
            if (family.entries[i].kind == famdata::Kind::String)
                continue;
            std::string text;
            double value = 0;
            if (!m_unit.GetValue(family.entries[i].name.str(), text, error) || !platform::ParseDoubleText(text, value))
                continue;
            const double before = lib.GetNumber(i);
            // The value has been through text, so a float entry counts as changed only if it
            // differs at float precision. A stored 0.10000000149 that comes back as 0.1 is the
            // same float and triggers no write.
            if (value != before && !(family.entries[i].kind == famdata::Kind::Float &&
                                     static_cast<float>(value) == static_cast<float>(before))) {
                // The library is updated before the callback runs, so `written` already finds the
                // new value there.
                lib.PutNumber(i, value);
                written(static_cast<long>(i));
            }
        }
    std::vector<uint8_t> answer;
    answer.reserve(pdu.size() + 3);
    answer.push_back(frame[0]);
    answer.insert(answer.end(), pdu.begin(), pdu.end());
    const uint16_t c = Crc16(answer.data(), answer.size());
    answer.push_back(static_cast<uint8_t>(c));
    answer.push_back(static_cast<uint8_t>(c >> 8));
    return answer;
}

bool CSimPort::IsoReady(CDevLibrary& lib)
{
    if (!lib.IsLoaded())
        return false;
    // Setup is tried once and its result kept, so a failed Init is not repeated by later calls. A
    // call before the library is loaded does not use up the attempt.
    if (!m_bIsoTried) {
        m_bIsoTried = true;
        IsoUnitConfig config;
        config.address = 98;
        config.stem = lib.GetFamily().stem.stem;
        std::string error;
        m_bIsoReady = m_iso.Init(lib.GetFamily(), config, error);
    }
    return m_bIsoReady;
}

// The simulated device's values into the unit.
void CSimPort::SyncIso(CDevLibrary& lib)
{
    const famdata::Family& family = lib.GetFamily();
    std::string error;
    for (size_t i = 0; i < family.entries.size(); ++i)
        if (family.entries[i].isoNumber != 0 && family.entries[i].kind != famdata::Kind::String)
            m_iso.SetValue(family.entries[i].name.str(), platform::FormatG8(lib.GetNumber(i)), error);
}

bool CSimPort::IsoRead(CDevLibrary& lib, uint32_t address, bool bFloats, bool bSync, std::vector<double>& values)
{
    values.clear();
    if (!IsoReady(lib))
        return false;
    // Without `bSync` the unit answers from the values of the last copy, which spares a pass over
    // the entries when several addresses are read in a row.
    if (bSync)
        SyncIso(lib);
    const int type = static_cast<int>(address & 3);
    const int code = static_cast<int>((address >> 6) & 0x3F);
    const int group = static_cast<int>((address >> 12) & 0xF);
    const int instance = CIsoUnit::InstanceOf(address);
    // Instances above 255 keep their low eight bits and set the top bit: group 3, instance 300
    // gives 0x832C.
    const int gw = group << 8 | (instance & 0xFF) | (instance > 255 ? 0x8000 : 0);
    // The code is packed as two decimal digits, one per nibble: 23 becomes 0x23.
    const int packed = (code / 10) << 4 | (code % 10);
    char body[24];
    if (type == 1)
        std::snprintf(body, sizeof body, "B%04X%02X%02X", gw, 0xC6, static_cast<unsigned>((address >> 16) & 0xFF));
    else if (code == 0)
        std::snprintf(body, sizeof body, "i%04X0000", gw);
    else if (code % 10 == 0)
        std::snprintf(body, sizeof body, "%c%04X%04X", bFloats ? 'F' : 'W', gw, packed);
    else
        std::snprintf(body, sizeof body, "%c%04X%04X", bFloats ? 'f' : 'r', gw, packed);
    std::string what;
    const std::string answer = m_iso.Handle(body, what);
    if (answer.empty() || answer[0] != '=')
        return false;
    // The answer's numbers; a block answer's head (type, instance) and counts are dropped.
    std::vector<double> numbers;
    size_t at = 1;
    while (at < answer.size()) {
        // After the last number `find` returns npos, which `min` turns into the end of the answer.
        const size_t comma = std::min(answer.find(',', at), answer.size());
        double v = 0;
        if (!platform::ParseDoubleText(answer.substr(at, comma - at), v))
            return false;
        numbers.push_back(v);
        at = comma + 1;
    }
    if (type != 1) {
        values = std::move(numbers);
        return true;
    }
    if (numbers.size() < 4)
        return false;
    // A block answer holds type, instance, a count, that many values, a second count and the
    // remaining values. With a first count of 2, the values are numbers 3 and 4, the second count
    // is number 5 and the rest starts at 6.
    const size_t nf = static_cast<size_t>(numbers[2]);
    if (numbers.size() < 3 + nf + 1)
        return false;
    values.assign(numbers.begin() + 3, numbers.begin() + 3 + static_cast<long>(nf));
    values.insert(values.end(), numbers.begin() + 4 + static_cast<long>(nf), numbers.end());
    return true;
}

std::string CSimPort::HandleText(CDevLibrary& lib, const std::string& body,
                                 const std::function<void(long entry)>& written)
{
    if (!IsoReady(lib))
        return {};
    const famdata::Family& family = lib.GetFamily();
    std::string error;
    // The simulated device's values into the unit, and what a write changed back.
    auto numeric = [&](size_t i) {
        return family.entries[i].isoNumber != 0 && family.entries[i].kind != famdata::Kind::String;
    };
    SyncIso(lib);
    std::string what;
    const std::string answer = m_iso.Handle(body, what);
    const char op = body.empty() ? 0 : body[0];
    // Only requests starting with these letters have their changes copied back; after others the
    // library stays as it was.
    if (op == 'w' || op == 'g' || op == 'S')
        for (size_t i = 0; i < family.entries.size(); ++i) {
            if (!numeric(i))
                continue;
            std::string text;
            double value = 0;
            if (!m_iso.GetValue(family.entries[i].name.str(), text, error) || !platform::ParseDoubleText(text, value))
                continue;
            const double before = lib.GetNumber(i);
            if (value != before && static_cast<float>(value) != static_cast<float>(before)) {
                lib.PutNumber(i, value);
                written(static_cast<long>(i));
            }
        }
    return answer;
}
