// CFolderIndex: the names of one folder, listed once, for many look-ups ignoring case.
// A value that does not change after it is made; any thread may read it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

// A snapshot of a folder's entries. Find answers as FindFileNoCase would have at the
// time of the listing: an exact match wins, else the first name in name order that
// equals `name` ignoring ASCII letter case.
class CFolderIndex
{
public:
    explicit CFolderIndex(std::filesystem::path dir);

    std::optional<std::filesystem::path> Find(std::string_view name) const;
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    std::unordered_set<std::string> m_exact;
    std::unordered_map<std::string, std::string> m_folded; // lower-case -> first name in name order
};

} // namespace platform
