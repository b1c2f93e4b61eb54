// CSimPort: Modbus RTU requests to a simulated device.
#include "simlib_port.h"

#include "platform/numtext.h"

#include <cmath>
#include <cstdlib>

bool CSimPort::Init(const famdata::Family& family, const famdata::CTextTable& texts, int version, std::string& error)
{
    UnitConfig config;
    config.stem = family.stem.stem;
    config.version = version;
    m_bReady = m_unit.Init(family, texts, config, error);
    return m_bReady;
}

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
    if (!m_bReady || !lib.IsLoaded() || length < 4)
        return {};
    const uint16_t crc = static_cast<uint16_t>(frame[length - 2] | frame[length - 1] << 8);
    if (Crc16(frame, length - 2) != crc || frame[0] == 0)
        return {};
    const famdata::Family& family = lib.GetFamily();
    std::string error;
    // The simulated device's values into the unit.
    for (size_t i = 0; i < family.entries.size(); ++i)
        if (family.entries[i].kind != famdata::Kind::String)
            m_unit.SetValue(family.entries[i].name,
                            family.entries[i].kind == famdata::Kind::Float
                                ? platform::FormatG8(lib.GetNumber(i))
                                : std::to_string(static_cast<long long>(std::llround(lib.GetNumber(i)))),
                            error);
    CEmulatedUnit::Outcome outcome;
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
            if (!m_unit.GetValue(family.entries[i].name, text, error) || !platform::ParseDoubleText(text, value))
                continue;
            const double before = lib.GetNumber(i);
            if (value != before && !(family.entries[i].kind == famdata::Kind::Float &&
                                     static_cast<float>(value) == static_cast<float>(before))) {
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

std::string CSimPort::HandleText(CDevLibrary& lib, const std::string& body,
                                 const std::function<void(long entry)>& written)
{
    if (!lib.IsLoaded())
        return {};
    const famdata::Family& family = lib.GetFamily();
    if (!m_bIsoTried) {
        m_bIsoTried = true;
        IsoUnitConfig config;
        config.address = 98;
        config.stem = family.stem.stem;
        std::string error;
        m_bIsoReady = m_iso.Init(family, config, error);
    }
    if (!m_bIsoReady)
        return {};
    std::string error;
    // The simulated device's values into the unit, and what a write changed back.
    auto numeric = [&](size_t i) {
        return family.entries[i].isoNumber != 0 && family.entries[i].kind != famdata::Kind::String;
    };
    for (size_t i = 0; i < family.entries.size(); ++i)
        if (numeric(i))
            m_iso.SetValue(family.entries[i].name, platform::FormatG8(lib.GetNumber(i)), error);
    std::string what;
    const std::string answer = m_iso.Handle(body, what);
    const char op = body.empty() ? 0 : body[0];
    if (op == 'w' || op == 'g' || op == 'S')
        for (size_t i = 0; i < family.entries.size(); ++i) {
            if (!numeric(i))
                continue;
            std::string text;
            double value = 0;
            if (!m_iso.GetValue(family.entries[i].name, text, error) || !platform::ParseDoubleText(text, value))
                continue;
            const double before = lib.GetNumber(i);
            if (value != before && static_cast<float>(value) != static_cast<float>(before)) {
                lib.PutNumber(i, value);
                written(static_cast<long>(i));
            }
        }
    return answer;
}
