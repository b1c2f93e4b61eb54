// Folder-tree walk for files matching a pattern list (see dirwalker.h).
#include "devmodel/dirwalker.h"

#include "devmodel/pathutil.h"
#include "platform/paths.h"

#include <filesystem>

CDirWalker::~CDirWalker() = default;

void CDirWalker::Reset()
{
    m_aStack.clear();
    m_pCurrent.reset();
}

// A relative folder, or one that cannot be resolved, is used as given.
bool CDirWalker::Start(const std::string& folder, const std::string& patterns, bool recurse)
{
    Reset();
    m_strFolder = folder;
    const std::filesystem::path p(folder);
    if (p.is_absolute()) {
        if (const auto resolved = platform::ResolvePathNoCase(p)) {
            m_strFolder = resolved->string();
            // Keeps the caller's trailing slash, which the resolved path may lack.
            if (!folder.empty() && folder.back() == '/' && m_strFolder.back() != '/')
                m_strFolder += '/';
        }
    }
    m_pCurrent = std::make_unique<CFileFinder>(m_strFolder, patterns);
    m_bRecurse = recurse;
    return true;
}

// Walks depth first without recursive calls: on a subfolder the current finder is suspended on the
// stack and a new one takes its place, until a matching file ends the loop.
bool CDirWalker::Next(std::string& path)
{
    path.clear();
    if (!m_pCurrent)
        return false;
    for (;;) {
        if (!m_pCurrent->Next()) {
            if (m_aStack.empty())
                return false;
            // The parent level resumes after the subfolder entry at which it was suspended.
            m_pCurrent = std::move(m_aStack.back());
            m_aStack.pop_back();
            continue;
        }
        const std::string& folder = m_pCurrent->m_strFolder;
        std::string entry = folder;
        if (!entry.empty() && entry.back() != '/')
            entry += '/';
        entry += m_pCurrent->m_strName;
        if (m_pCurrent->m_bDirectory) {
            if (m_bRecurse && !m_pCurrent->m_bLink) {
                // Must be built before the push below, which moves the current finder away and
                // leaves m_pCurrent null.
                auto sub = std::make_unique<CFileFinder>(entry, m_pCurrent->m_strPatterns, m_pCurrent->m_strWildcard);
                m_aStack.push_back(std::move(m_pCurrent));
                m_pCurrent = std::move(sub);
            }
            continue;
        }
        // Patterns are tested on files only; folders were dealt with above whatever their name.
        if (MatchPatternList(m_pCurrent->m_strName, m_pCurrent->m_strPatterns)) {
            m_tAccess = m_pCurrent->m_tAccess;
            m_tCreation = m_pCurrent->m_tCreation;
            m_tWrite = m_pCurrent->m_tWrite;
            m_nSize = m_pCurrent->m_nSize;
            path = std::move(entry);
            return true;
        }
    }
}
