// Private profile (INI) files: sections and "key=value" lines, names compared
// ignoring case. Reads see the file as it is on disk; writes rewrite it atomically
// and keep every other line, comment and spelling as it was.
// Any thread for different files; two writers of one file in the same process are not
// serialised here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::filesystem::path& file);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, const std::filesystem::path& file);
// Section names in file order; key names of a section in file order.
std::vector<std::string> GetPrivateProfileSections(const std::filesystem::path& file);
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& file);
// Writes one value (creating the file and section when needed).
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::filesystem::path& file);
// Removes one key, or a whole section.
bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::filesystem::path& file);
bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file);

// Writes `data` to `file` through a temporary file in the same folder and a rename
// (CAtomicFile); missing folders are created.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view data);
// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& data);

} // namespace platform
