// The program folder, the configuration folder and case-insensitive file lookup.
// Any thread: the folders are worked out per call, the case helpers are pure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Folder of the running program (the folder that holds Orvandel, its libraries and
// the device-support files). VASKORA_PROGRAM_DIR overrides it (tests, developer runs).
std::filesystem::path ProgramDir();
// The running program's own file.
std::filesystem::path ProgramFile();

// Per-user configuration folder: VASKORA_CONFIG_DIR, else $XDG_CONFIG_HOME/Vaskora,
// else ~/.config/Vaskora, else (no home at all) <temp>/vaskora-<uid>. Created on first
// use, missing levels with mode 0700. The last one lies in a folder every user may write to, so it is taken only as a
// private folder of this user (made with mode 0700): a link, another user's folder or
// one open to the group or others is refused, the result is empty and `problem` (when
// given) says why.
std::filesystem::path ConfigDir(std::string* problem = nullptr);
// The user's documents folder (where a file the user is to find is written):
// $XDG_DOCUMENTS_DIR when it names a folder, else ~/Documents when it exists, else the
// home folder.
std::filesystem::path DocumentsDir();

// Looks `name` up in `dir` ignoring letter case; an exact match wins.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& dir, std::string_view name);
// Resolves every component of `path` ignoring letter case; nullopt when one is missing.
std::optional<std::filesystem::path> ResolvePathNoCase(const std::filesystem::path& path);

// Lower-cases ASCII letters (names, keys and section paths are compared this way).
std::string ToLowerAscii(std::string_view text);
// Upper-cases ASCII letters (order codes, file-name patterns).
std::string ToUpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
bool ContainsNoCase(std::string_view text, std::string_view part);
// Orders as unsigned bytes with 'A' to 'Z' taken as 'a' to 'z'; a text before every longer
// one it begins. Negative, zero or positive, as strcmp.
int CompareNoCase(std::string_view a, std::string_view b);

} // namespace platform
