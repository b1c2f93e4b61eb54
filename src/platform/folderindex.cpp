// CFolderIndex: listing one folder and finding names in it ignoring case.
#include "platform/folderindex.h"

#include "platform/paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace platform {

CFolderIndex::CFolderIndex(fs::path dir) : m_dir(std::move(dir))
{
    std::error_code ec;
    for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        auto [slot, added] = m_folded.try_emplace(ToLowerAscii(entry), entry);
        if (!added && entry < slot->second)
            slot->second = entry;
        m_exact.insert(std::move(entry));
    }
}

std::optional<fs::path> CFolderIndex::Find(std::string_view name) const
{
    if (name.empty() || name.find('/') != std::string_view::npos)
        return FindFileNoCase(m_dir, name); // not a plain entry name: ask the disk
    const std::string key(name);
    if (m_exact.count(key))
        return m_dir / key;
    const auto it = m_folded.find(ToLowerAscii(name));
    if (it == m_folded.end())
        return std::nullopt;
    return m_dir / it->second;
}

} // namespace platform
