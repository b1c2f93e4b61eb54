// CRecentFileList: the most recently opened or saved projects, newest first, kept in the
// settings section "Recent File List" as "File1", "File2", ...
// GUI thread only; the application owns it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CRecentFileList
{
public:
    explicit CRecentFileList(size_t nSize = 8) : m_nSize(nSize) {}

    // Reads the list from the settings (entries beyond the size and empty ones skipped).
    void ReadList();
    // Writes the list (entries no longer in it are removed from the settings).
    void WriteList() const;

    // Puts the path first (an entry of the same path moves up); the oldest falls off.
    void Add(const std::string& path);
    void Remove(size_t nIndex);

    size_t GetSize() const { return m_nSize; }
    size_t GetCount() const { return m_files.size(); }
    const std::string& operator[](size_t nIndex) const { return m_files[nIndex]; }
    // The menu text of entry nIndex: "&<n> <file name>" (the full path when names repeat).
    std::string GetMenuText(size_t nIndex) const;

private:
    size_t m_nSize;
    std::vector<std::string> m_files;
};
