// Conversion between UTF-8 (all text inside the program) and code page 1252
// (archive files, device registers, the call channel and files given in 1252).
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every byte of code page 1252 maps to one character; the five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number, so
// the conversion from 1252 is lossless and reversible.
std::string Cp1252ToUtf8(std::string_view text);

// Characters without a 1252 byte, and malformed UTF-8 sequences, become `replacement`.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

} // namespace platform
