// One folder level of a folder walk: lists the entries of a folder one by one, in a
// fixed order (names compared ignoring ASCII case, then byte by byte).
// One thread at a time; no lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CFileFinder
{
public:
    CFileFinder(std::string folder, std::string patterns, std::string wildcard = "*.*");
    virtual ~CFileFinder();

    // The next entry of the folder that matches the wildcard, "." and ".." passed over.
    // False at the end (or when the folder cannot be listed), with the name "" and the
    // directory flag cleared.
    bool Next();

    std::string m_strFolder;   // folder being listed
    std::string m_strName;     // name of the current entry, "" when none
    std::string m_strWildcard; // search pattern of the listing
    std::string m_strPatterns; // ";"-separated file patterns of the walk
    std::time_t m_tAccess = 0; // times of the current entry, local time as seconds since 1970
    std::time_t m_tCreation = 0;
    std::time_t m_tWrite = 0;
    uint32_t m_nSize = 0;      // size of the current entry, lower 32 bits
    bool m_bDirectory = false; // the current entry is a folder
    bool m_bLink = false;      // the current entry is a symbolic link
    bool m_bFirstCall = true;  // until the first listing call

private:
    std::vector<std::string> m_aEntries; // the listing, read at the first call
    size_t m_nPos = 0;
};
