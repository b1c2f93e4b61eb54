// The archive's text edge: archive bytes are code page 1252 with C-style escapes, texts
// inside the program are UTF-8.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

// True when the text holds no byte above 127 (it is then the same in UTF-8 and 1252).
bool ArcIsAscii(std::string_view text);
// UTF-8 -> code page 1252 bytes (pure ASCII passes unchanged).
std::string ArcToFile(std::string_view utf8);
// As ArcToFile, without a copy when the text is pure ASCII (the result then views the
// text itself; otherwise it views buffer).
std::string_view ArcToFileView(std::string_view utf8, std::string& buffer);
// Code page 1252 bytes -> UTF-8.
std::string ArcFromFile(std::string_view cp1252);
// As ArcFromFile, without a copy when the text is pure ASCII (the result then views
// the text itself; otherwise it views buffer).
std::string_view ArcFromFileView(std::string_view cp1252, std::string& buffer);
// Escapes a UTF-8 text for the file: the 1252 bytes with C-style escapes.
std::string ArcEscapeText(std::string_view utf8);
// As ArcEscapeText, appending to out.
void ArcAppendEscaped(std::string& out, std::string_view utf8);
// As ArcAppendEscaped, writing to out, which has room for 4 * utf8.size() bytes (no byte
// takes more); gives the number of bytes written.
size_t ArcEscapeTo(char* out, std::string_view utf8);
// Decodes the escapes of a held UTF-8 text (escapes name 1252 bytes); result UTF-8.
std::string ArcUnescapeText(std::string_view utf8);
