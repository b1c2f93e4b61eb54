// The version text of a program or library: read from the version marker that the
// build embeds in every binary we make (a fixed magic followed by major, minor,
// build and revision as 16-bit little-endian numbers; cmake/VersionMarker.cmake).
// Pure functions over files; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class CUiLibrary;

struct CFileVersion
{
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};

// The marker's magic (16 bytes), assembled at run time so that the reader itself
// carries no copy of it.
std::string VersionMarkerMagic();

// The version in the file's marker; nullopt when the file cannot be read or has none.
std::optional<CFileVersion> ReadFileVersion(const std::filesystem::path& file);

// The version text of a file: "2.0 SR1" (the service-release text from the file of
// the same name with ".dat", section "Version", key "ServiceRelease", else "SR" and
// the revision), "2.0.100" with threePart, "2.0.100 Beta" for revision 0. Returns
// the packed version (one byte each for major, minor, build, revision, from the most
// significant down; parts above 255 count as 255); 0 and an empty text when the
// file has no marker.
uint32_t GetFileVersionText(const std::filesystem::path& file, std::string* text, bool threePart);
// The same for a loaded library, or for the running program (null).
uint32_t GetModuleVersionText(const CUiLibrary* module, std::string* text, bool threePart);
