// CDescTree: walks a device-description tree (an archive whose sections are nodes) and
// answers the node queries of the parameter editors: titles, visibility conditions.
//
// One thread at a time (the GUI thread in the program). It borrows the archive it walks
// (m_Tree, the parameter set's description tree), which outlives the walker; the stack
// points into that archive's sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CVyArchive;
class CVyArcSection;
class CDeviceType;

class CDescTree
{
public:
    // Deepest chain of "node"/"item" sections followed; a deeper branch is a bad file.
    static constexpr size_t kMaxDepth = 64;
    // Most items one walk visits. Sections may name the same section more than once
    // (no cycle), so a small file can unfold into an endless walk; the largest shipped
    // tree visits under a thousand items.
    static constexpr size_t kMaxItems = 100000;

    // What conditions and titles need of the device beside the tree.
    struct CContext
    {
        const CDeviceType* pDevice = nullptr;
        // Whether an entry exists in the device's configuration (server function IsAvailable).
        std::function<bool(const std::string&)> isAvailable;
        // Text of an "IDS_" title (false when there is none).
        std::function<bool(const std::string&, std::string&)> queryNameText;
        int nChannels = 1;
        int nProgCount = 0;
        const std::vector<uint8_t>* pHcModule = nullptr;
    };

    explicit CDescTree(CVyArchive& tree) : m_Tree(tree) {}

    // Starts a walk in the named section (false when it does not exist; the walk is then
    // empty). StartAtCurrent starts in the archive's current section.
    bool Start(std::string_view section);
    bool StartAtCurrent();
    // The next item of the walk; "node"/"item" items enter the section they name. With a
    // filter ("|"-separated keys) only items with one of those keys are returned, the
    // walk still descends. A section already on the way down (a cycle), a chain deeper
    // than kMaxDepth and a missing section are recorded as faults and skipped; a walk
    // past kMaxItems items is recorded as a fault and ends there.
    bool NextTreeItem(std::string& key, std::string& value, const char* filter);
    // Faults met since the last Start, one text each.
    const std::vector<std::string>& GetFaults() const { return m_Faults; }

    // Title of a node with its module number put in; false when the node has no title.
    bool GetNodeTitle(std::string_view node, std::string& title, const CContext& ctx) const;
    // The node's "Visible" condition; visible when it has none or the node is absent.
    bool IsNodeVisible(std::string_view node, const CContext& ctx) const;
    // A condition text of the tree (an entry name, or one of the "&" device terms).
    static bool EvalCondition(std::string_view text, bool* pUnknown, const CContext& ctx);

private:
    struct CLevel
    {
        CVyArcSection* pSection;
        size_t nPos;
    };
    bool Enter(std::string_view name);
    static bool MatchesFilter(const std::string& key, const char* filter);
    CVyArcSection* FindSection(std::string_view name) const;

    CVyArchive& m_Tree;
    std::vector<CLevel> m_Stack; // the way down; back() is the section being read
    size_t m_nItems = 0;         // items visited since the last Start
    std::vector<std::string> m_Faults;
};
