// The Modbus access library Tolvane as the drivers see it: its nine functions, bound by
// name from the program folder at start, and the result codes the drivers look at.
// Any thread: the library is bound once under a lock and stays loaded until the process
// ends, so the function pointers stay valid.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

// Results the drivers and their callers test; every other nonzero value is passed on.
inline constexpr int32_t kNoAnswer = -7;          // the device did not answer
inline constexpr int32_t kBadAnswer = -8;         // an answer that could not be read
inline constexpr int32_t kConnectionLost = 8200;  // the TCP connection went away
inline constexpr int32_t kExceptionBase = 8192;   // + the exception code of the reply
inline constexpr int32_t kWriteRefused = 8196;    // exception 4 on a multi-register write
inline constexpr int32_t kWriteRefusedAlt = -203; // the same from a fieldbus card
// A function-block request at an address where the device has no such block: exception 19
// of the reply, or the same from a fieldbus card.
inline constexpr int32_t kNoSuchBlock = kExceptionBase + 19;
inline constexpr int32_t kNoSuchBlockAlt = -105;

inline bool IsNoSuchBlock(int32_t code)
{
    return code == kNoSuchBlock || code == kNoSuchBlockAlt;
}

inline bool IsNoAnswer(int32_t code)
{
    return code == kNoAnswer || code == kConnectionLost;
}

// The library file in the program folder.
inline constexpr const char* kLibraryFile = "libtolvane.so";

struct Api
{
    int32_t (*OpenPort)(int32_t port, int32_t baud, int32_t parity, int32_t dataBits, int32_t stopBits, int32_t retries,
                        int32_t timeoutMs) = nullptr;
    int32_t (*OpenEthernet)(const char* address, int32_t tcpPort, int32_t retries, int32_t timeoutMs,
                            int32_t variant) = nullptr;
    int32_t (*ClosePort)(int32_t handle) = nullptr;
    int32_t (*Read)(int32_t handle, int32_t device, int32_t reg, int32_t count, void* buffer) = nullptr;
    int32_t (*Write)(int32_t handle, int32_t device, int32_t reg, int32_t count, const void* buffer) = nullptr;
    int32_t (*BlockReadWrite)(int32_t handle, int32_t device, int32_t readReg, int32_t readCount, int32_t writeReg,
                              int32_t writeCount, const void* writeBuffer, void* readBuffer,
                              uint8_t* answerCount) = nullptr;
    int32_t (*EepromRead)(int32_t handle, int32_t device, int32_t address, int32_t count, void* buffer) = nullptr;
    int32_t (*EepromWrite)(int32_t handle, int32_t device, int32_t address, int32_t count,
                           const void* buffer) = nullptr;
    int32_t (*SetFuOffset)(int32_t handle, int32_t offset) = nullptr;
};

// Binds the library (once; later calls return the first outcome). Null when the file or
// one of the functions is missing; the reason is then in BindError().
const Api* Bind();
std::string BindError();
// Binds from a given file instead of the program folder (tests); replaces any earlier
// binding. False with the reason in BindError().
bool BindFrom(const std::string& file);

} // namespace tolvane
