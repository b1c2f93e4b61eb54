// The device identity block that TakeIdentity hands to a server (and ImportedIdentity
// gives back): its layout and the one function that packs it from a device descriptor.
// Both the parameter set (device-library server) and the simulation (simulation server)
// send it through this function. Pure function, no state: any thread.
#pragma once

#include "devmodel/callprotocol.h"

#include <array>
#include <cstddef>
#include <cstdint>

class CDeviceType;

namespace callproto {

// Byte offsets inside the identity block (kIdentitySize bytes; 16-bit words little-endian).
inline constexpr size_t kIdentType = 0;
inline constexpr size_t kIdentOpVersion = 2;
inline constexpr size_t kIdentConnector = 4;
inline constexpr size_t kIdentPower = 6;
inline constexpr size_t kIdentBus = 8;
inline constexpr size_t kIdentInput = 10;
inline constexpr size_t kIdentOutput = 12;
inline constexpr size_t kIdentOption = 14;
inline constexpr size_t kIdentSwOption = 16;
inline constexpr size_t kIdentSerial = 18;       // 32-bit, ImportedIdentity only
inline constexpr size_t kIdentSerialSuffix = 22; // ImportedIdentity only
inline constexpr size_t kIdentSwVersion = 24;    // firmware version times ten, ImportedIdentity only
inline constexpr size_t kIdentSwSubVersion = 26; // ImportedIdentity only
inline constexpr size_t kIdentOrderCode = 28;    // zero-terminated single-byte text
inline constexpr size_t kIdentOrderCodeField = 64;
inline constexpr size_t kIdentSwCode = 92; // zero-terminated single-byte text, ImportedIdentity only
inline constexpr size_t kIdentSwCodeField = 32;
static_assert(kIdentOrderCode + kIdentOrderCodeField == kIdentSwCode);
static_assert(kIdentSwCode + kIdentSwCodeField <= kIdentitySize);

// The server that reads the block. The two servers read two words differently:
//   - the input word of the Hlm family: the device library takes input nibbles 1 and 2,
//     the simulation nibbles 1 to 3;
//   - the software-option word: the device library takes the option there for the
//     function-block types (Qv98, Qv108), the simulation always the software option.
enum class EIdentityReader { DeviceLibrary, Simulation };

using IdentityBlock = std::array<uint8_t, kIdentitySize>;

// The block for `device` as `reader` expects it: all zero, then type, operating version,
// connector, power, bus, input, output, option and software-option words, and the order
// code rebuilt by BuildOrderCode(true) (keeping the digits no option covers), in code
// page 1252, at kIdentOrderCode.
IdentityBlock PackDeviceIdentity(const CDeviceType& device, EIdentityReader reader);

} // namespace callproto
