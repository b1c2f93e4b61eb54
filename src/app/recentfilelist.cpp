// The recent-file list.
#include "app/recentfilelist.h"

#include "platform/registry.h"

#include <algorithm>
#include <filesystem>

namespace {
// Keeps a bounded list of distinct paths, newest first, and builds the menu text for its entries.
// Add and Remove change only the list in memory, so WriteList must follow for a change to reach
// the settings. ReadList drops what is in memory and takes the stored list instead.
constexpr const char* kSection = "Recent File List";
std::string Key(size_t n)
{
    return "File" + std::to_string(n + 1);
}
} // namespace

void CRecentFileList::ReadList()
{
    m_files.clear();
    const CRegistry& reg = CRegistry::Instance();
    for (size_t i = 0; i < m_nSize; ++i) {
        const std::string path = reg.GetProfileString(kSection, Key(i));
        // Skipped entries leave no gap: with File1 = a, File2 empty and File3 = b, b gets index 1,
        // and the next WriteList stores it as File2.
        if (!path.empty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
            m_files.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    CRegistry& reg = CRegistry::Instance();
    for (size_t i = 0; i < m_nSize; ++i) {
        // Slots behind the last entry are deleted, or a removed path would come back with the next
        // ReadList.
        if (i < m_files.size())
            reg.WriteProfileString(kSection, Key(i), m_files[i]);
        else
            reg.DeleteProfileValue(kSection, Key(i));
    }
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty() || m_nSize == 0)
        return;
    // Paths are compared as exact text, so two spellings of one file make two entries.
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), path);
    if (m_files.size() > m_nSize)
        m_files.resize(m_nSize);
}

void CRecentFileList::Remove(size_t nIndex)
{
    if (nIndex < m_files.size())
        m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(nIndex));
}

std::string CRecentFileList::GetMenuText(size_t nIndex) const
{
    if (nIndex >= m_files.size())
        return {};
    const std::string name = std::filesystem::path(m_files[nIndex]).filename().string();
    bool bRepeated = false;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (i != nIndex && std::filesystem::path(m_files[i]).filename().string() == name)
            bRepeated = true;
    std::string text = bRepeated ? m_files[nIndex] : name;
    // A '&' of the file name is no mnemonic.
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += '&';
        escaped += c;
    }
    // Index 0 with "a&b.vkt" gives "&1 a&&b.vkt": the number is the mnemonic.
    return "&" + std::to_string(nIndex + 1) + " " + escaped;
}
