// The identification records a device connection reads from a device and hands to
// CDeviceType: the Modbus identification record, the nameplate and the ISO 1745
// identification.
// Plain records; any thread.
#pragma once

#include <cstdint>
#include <cstring>

// Registers 200 to 207: eight signed 16-bit words in host order.
struct IdentRecord
{
    static constexpr int16_t kDlMarker = 0x444C; // "DL"
    static constexpr int16_t kFwMarker = 0x4657; // "FW"
    static constexpr int16_t kNoValue = -32500;

    int16_t wWords[8] = {};
};
static_assert(sizeof(IdentRecord) == 16);

// 29 bytes from the EEPROM identification block or the nameplate registers; the
// numbers are in host order and unaligned.
struct NameplateRecord
{
    static constexpr size_t kTextLength = 15;

    uint8_t bytes[29] = {};

    int32_t Serial() const { return Read<int32_t>(15); }
    uint16_t Serial2() const { return Read<uint16_t>(19); }
    int32_t Value() const { return Read<int32_t>(21); }
    void SetSerial(int32_t v) { Write(15, v); }
    void SetSerial2(uint16_t v) { Write(19, v); }
    void SetValue(int32_t v) { Write(21, v); }

private:
    template <typename T> T Read(size_t offset) const
    {
        T v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    template <typename T> void Write(size_t offset, T v) { std::memcpy(bytes + offset, &v, sizeof v); }
};
static_assert(sizeof(NameplateRecord) == 29);

// Filled by the ISO 1745 driver: words 0 (variant number), 3 (device code),
// 4 (firmware version) and 5 (operating version), and the four digit characters
// of a version word ('0' each when that word was -31000).
struct IsoIdentRecord
{
    int16_t wWords[6] = {};
    char cDigits[4] = {'0', '0', '0', '0'};
};
