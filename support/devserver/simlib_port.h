// CSimPort: answers the port requests other programs send to a simulated device (Modbus
// RTU frames through the relay) with the device emulator's request handler, over the
// simulated device's own values: they go into the emulated unit before each request, and
// what a write request changed comes back.
#pragma once

#include "devlibrary.h"
#include "isounit.h"
#include "unit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSimPort
{
public:
    bool Init(const famdata::Family& family, const famdata::CTextTable& texts, int version, std::string& error);

    // Answers one RTU frame (address, PDU, CRC); empty: no answer (bad CRC, broadcast, too
    // short). `written` is called with each entry a write request changed.
    std::vector<uint8_t> Handle(CDevLibrary& lib, const uint8_t* frame, size_t length,
                                const std::function<void(long entry)>& written);

    // Answers one ISO 1745 request body with the emulator's ISO 1745 unit over the same
    // values; the answer body, empty for none (a family without ISO 1745 addresses).
    std::string HandleText(CDevLibrary& lib, const std::string& body, const std::function<void(long entry)>& written);

    // What the ISO 1745 driver's read of `count` values at an address word gives from the
    // simulated device (the snapshot blocks of an ISO 1745 family): floats or 16-bit values
    // of a float block (its floats, then its words), of the record of code 0 (its three
    // bytes, then its seven floats), of a record of a code ending in 0, or of a single value.
    // `bSync` puts the simulated values into the unit first. False when the family has no
    // ISO 1745 unit or the unit refuses the read.
    bool IsoRead(CDevLibrary& lib, uint32_t address, bool bFloats, bool bSync, std::vector<double>& values);

    static uint16_t Crc16(const uint8_t* data, size_t length);

private:
    bool IsoReady(CDevLibrary& lib);
    void SyncIso(CDevLibrary& lib);

    CIsoUnit m_iso;
    bool m_bIsoTried = false, m_bIsoReady = false;
    CEmulatedUnit m_unit;
    bool m_bReady = false;
};
