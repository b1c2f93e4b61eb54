// The ISO 1745 access library Ostrel as the driver sees it: its functions by ordinal,
// bound from the library's one exported table on first use, and the results the driver
// looks at. Any thread: the library is bound once under a lock and stays loaded until the
// process ends, so the function pointers stay valid.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// Results the driver tests; every other nonzero value is passed on.
inline constexpr int32_t kNoAnswer = -7;
inline constexpr int32_t kRefused = -105;  // the device refused a request (detail in code 10)
inline constexpr int32_t kNoBlock = -108;  // the device has no such block or value
// The device address on the relay line and the relay's port index.
inline constexpr int kRelayIndex = 18;
inline constexpr int kRelayAddress = 98;
// The identification buffer of ordinal 5 and the block record of ordinals 14 and 15.
inline constexpr int kIdentBytes = 32;
inline constexpr int kIdentFloats = 7;
inline constexpr int kRecordValues = 10;
inline constexpr int kBlockRecordBytes = 606;
inline constexpr int kBlockMaxValues = 100;
inline constexpr int kBlockFloatOffset = 4;
inline constexpr int kBlockWordCountOffset = 404;
inline constexpr int kBlockWordOffset = 406;
// Block request types.
inline constexpr uint8_t kFloatBlock = 0xC6;
inline constexpr uint8_t kWordBlock = 0xC7;
inline constexpr uint8_t kBlockDirectory = 0xB4;

// The library file in the program folder and its table symbol.
inline constexpr const char* kLibraryFile = "libostrel.so";
inline constexpr const char* kTableSymbol = "OstrelOrdinals";
inline constexpr int kTableSize = 29;

struct Api
{
    int16_t (*Open)(int32_t port, int32_t baud, int32_t dataBits, int32_t retries, int32_t timeoutMs,
                    int32_t* handle) = nullptr;                                              // 1
    int16_t (*Close)(int32_t handle) = nullptr;                                              // 3
    int16_t (*ReadIdent)(int32_t handle, int32_t device, int32_t group, uint8_t* buffer, int32_t mode) = nullptr; // 5
    int16_t (*ReadFloatRecord)(int32_t handle, int32_t device, int32_t group, int32_t code, float* buffer,
                               int32_t zero) = nullptr;                                      // 7
    int16_t (*ReadWordRecord)(int32_t handle, int32_t device, int32_t group, int32_t code, int16_t* buffer,
                              int32_t zero) = nullptr;                                       // 8
    int16_t (*Text)(int32_t handle, int32_t device, char* answer, const char* request, int32_t* length) = nullptr; // 13
    int16_t (*BlockRead)(int32_t handle, int32_t device, int32_t group, uint8_t* record) = nullptr;         // 14
    int16_t (*BlockWrite)(int32_t handle, int32_t device, int32_t group, const uint8_t* record) = nullptr;  // 15
    int16_t (*ReadInt)(int32_t handle, int32_t device, int32_t group, int32_t code, int16_t* value,
                       int32_t zero) = nullptr;                                              // 20
    int16_t (*WriteInt)(int32_t handle, int32_t device, int32_t group, int32_t code, int32_t value,
                        int32_t zero) = nullptr;                                             // 21
    int16_t (*ReadFloat)(int32_t handle, int32_t device, int32_t group, int32_t code, float* value,
                         int32_t zero) = nullptr;                                            // 22
    int16_t (*WriteFloat)(int32_t handle, int32_t device, int32_t group, int32_t code, uint32_t bits,
                          int32_t zero) = nullptr;                                           // 23
    int16_t (*SelectFront)(int32_t port) = nullptr;                                          // 28
};

// Binds the library (once; later calls return the first outcome). Null when the file, its
// table or one of the ordinals is missing; the reason is then in BindError().
const Api* Bind();
std::string BindError();
// Binds from a given file instead of the program folder (tests; an empty name: no
// library); replaces any earlier binding. False with the reason in BindError().
bool BindFrom(const std::string& file);

} // namespace ostrel
