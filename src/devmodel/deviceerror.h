// The log line of a device error: the message with the access library's code and the
// sentence that says what the code means, so that no error is reported as a bare number.
// Any thread (the texts come from the resource module through its lock).
#pragma once

#include <cstdint>
#include <string>

inline constexpr unsigned kDeviceErrorMessage = 62489;    // Modbus driver, program port: "Device error %d."
inline constexpr unsigned kIsoDeviceErrorMessage = 62492; // ISO 1745 driver: "Device error %d (ISO 1745)."

// The sentence of an access library's result code (the Modbus library's for
// kDeviceErrorMessage, the ISO 1745 library's for kIsoDeviceErrorMessage); empty for a code
// that says nothing more than its number.
std::string DeviceErrorCause(unsigned nMessageId, int32_t code);

// The message with the code, followed by `cause` or, when that is empty, by the code's
// own sentence: the cause stands once.
std::string DeviceErrorText(unsigned nMessageId, int32_t code, const std::string& cause = {});
