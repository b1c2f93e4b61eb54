// Walks a folder tree for the files that match a ";"-separated pattern list; with
// recursion, a subfolder's files come before the rest of its parent folder. The order
// is the same on every run (see CFileFinder).
// One thread at a time; it owns the finders of its stack.
#pragma once

#include "devmodel/filefinder.h"

#include <memory>
#include <string>
#include <vector>

class CDirWalker
{
public:
    CDirWalker() = default;
    virtual ~CDirWalker();
    CDirWalker(const CDirWalker&) = delete;
    CDirWalker& operator=(const CDirWalker&) = delete;

    // Drops any walk in progress and starts one in `folder` (written with the letter case
    // the file system stores when every component can be found). Always true.
    bool Start(const std::string& folder, const std::string& patterns, bool recurse);

    // The full path of the next matching file; false and "" at the end. Folders reached
    // through a symbolic link are not entered, so a link cycle cannot trap the walk.
    bool Next(std::string& path);

    const std::string& GetFolder() const { return m_strFolder; }

    // Times and size of the last file returned.
    std::time_t m_tAccess = 0;
    std::time_t m_tCreation = 0;
    std::time_t m_tWrite = 0;
    uint32_t m_nSize = 0;

private:
    void Reset();

    std::vector<std::unique_ptr<CFileFinder>> m_aStack; // suspended levels, last in first out
    std::unique_ptr<CFileFinder> m_pCurrent;
    std::string m_strFolder;
    bool m_bRecurse = false;
};
