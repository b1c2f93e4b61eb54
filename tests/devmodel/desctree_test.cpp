// Description-tree walk: filters, descent through "node"/"item", bad trees (cycles,
// endless chains, missing sections, sections named more than once) reported and
// skipped; node titles, visibility and the condition terms; the walk over the shipped
// trees.
#include "common/testpaths.h"
#include "devmodel/desctree.h"
#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"
#include "devmodel/vyarcsection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

void Section(CVyArchive& a, const char* path, const Items& items)
{
    ASSERT_TRUE(a.OpenSection(path));
    for (const auto& [k, v] : items)
        a.PutString(k, v);
}

Items Walk(CDescTree& t, const char* filter)
{
    Items out;
    std::string k, v;
    while (t.NextTreeItem(k, v, filter) && out.size() < 1000)
        out.emplace_back(k, v);
    return out;
}

// Keys repeat within a section; the item log keeps every put.
TEST(DescTree, FilteredWalkDescendsIntoNodesAndItems)
{
    CVyArchive a;
    Section(a, "Root", {{"title", "R"}, {"node", "A"}, {"value", "v_root"}, {"item", "B"}});
    Section(a, "A", {{"title", "A"}, {"value", "v_a1"}, {"evalue", "e_a"}, {"value", "v_a2"}});
    Section(a, "B", {{"Value", "v_b"}, {"node", "C"}});
    Section(a, "C", {{"value", "v_c"}});
    CDescTree t(a);
    ASSERT_TRUE(t.Start("Root"));
    EXPECT_EQ(Walk(t, "value"),
              (Items{{"value", "v_a1"}, {"value", "v_a2"}, {"value", "v_root"}, {"Value", "v_b"}, {"value", "v_c"}}));
    EXPECT_TRUE(t.GetFaults().empty());

    ASSERT_TRUE(t.Start("root"));
    const Items all = Walk(t, nullptr);
    EXPECT_EQ(all.size(), 11u);
    EXPECT_EQ(all[1], (std::pair<std::string, std::string>{"node", "A"}));

    ASSERT_TRUE(t.Start("Root"));
    EXPECT_EQ(Walk(t, "VALUE|evalue").size(), 6u);
    EXPECT_FALSE(t.Start("Nowhere"));
    EXPECT_TRUE(Walk(t, nullptr).empty());
}

TEST(DescTree, CyclesAndMissingSectionsAreReportedAndSkipped)
{
    CVyArchive a;
    Section(a, "Root", {{"node", "A"}, {"value", "after"}});
    Section(a, "A", {{"value", "a"}, {"node", "B"}, {"item", "A"}, {"item", "Missing"}});
    Section(a, "B", {{"value", "b"}, {"node", "Root"}});
    CDescTree t(a);
    ASSERT_TRUE(t.Start("Root"));
    EXPECT_EQ(Walk(t, "value"), (Items{{"value", "a"}, {"value", "b"}, {"value", "after"}}));
    EXPECT_EQ(t.GetFaults().size(), 3u); // B -> Root, A -> A, Missing
}

TEST(DescTree, EndlessChainStopsAtTheDepthLimit)
{
    // S0 -> S1 -> ... -> S199: no cycle, just too deep for a description tree.
    CVyArchive a;
    for (int i = 0; i < 200; ++i)
        Section(a, ("S" + std::to_string(i)).c_str(),
                {{"value", "v" + std::to_string(i)}, {"node", "S" + std::to_string(i + 1)}});
    CDescTree t(a);
    ASSERT_TRUE(t.Start("S0"));
    const Items items = Walk(t, "value");
    EXPECT_EQ(items.size(), CDescTree::kMaxDepth);
    ASSERT_FALSE(t.GetFaults().empty());
    EXPECT_NE(t.GetFaults().front().find("deeply"), std::string::npos);
}

// Each section names the next one twice: no cycle, but the walk unfolds to 2^n items
// (2^16 for the first file, an endless walk for the second). The item limit ends it.
TEST(DescTree, SectionsNamedTwiceEndAtTheItemLimit)
{
    for (const char* name : {"dag_16.vkm", "dag_40.vkm"}) {
        const std::filesystem::path file = std::filesystem::path(VASKORA_TEST_DATA_DIR) / "desctree" / name;
        CVyArchive a;
        ASSERT_TRUE(a.Read(file.c_str())) << name;
        CDescTree t(a);
        ASSERT_TRUE(t.Start("S0")) << name;
        size_t items = 0;
        std::string k, v;
        while (t.NextTreeItem(k, v, nullptr) && items <= 2 * CDescTree::kMaxItems)
            ++items;
        EXPECT_EQ(items, CDescTree::kMaxItems) << name;
        ASSERT_EQ(t.GetFaults().size(), 1u) << name;
        EXPECT_NE(t.GetFaults().front().find("items"), std::string::npos) << t.GetFaults().front();
        EXPECT_FALSE(t.NextTreeItem(k, v, nullptr)) << "the walk stays ended";

        // A new start walks again from the beginning, with the limit counted afresh.
        ASSERT_TRUE(t.Start("S1"));
        EXPECT_TRUE(t.GetFaults().empty());
        EXPECT_TRUE(t.NextTreeItem(k, v, "node"));
    }
}

// Items a complete walk from a section visits, counted over the archive without the
// walk: each item, and for "node"/"item" the items of the section it names.
size_t CountItems(CVyArchive& a, const std::string& path, std::vector<std::string>& way)
{
    if (!a.EnterSection(path))
        return 0;
    CVyArcSection* s = a.GetCurrentSection();
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(way.begin(), way.end(), lower) != way.end())
        return 0; // a cycle: the walk skips it (and records a fault)
    way.push_back(lower);
    size_t n = 0;
    for (size_t i = 0; i < s->GetLogCount(); ++i) {
        ++n;
        std::string key(s->GetLogName(i));
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "node" || key == "item")
            n += CountItems(a, std::string(s->GetLogValue(i)), way);
    }
    way.pop_back();
    return n;
}

// Every shipped tree walks completely from each of its sections, without a fault, and
// far below the item limit.
TEST(DescTree, ShippedTreesWalkCompletely)
{
    int trees = 0;
    for (const auto& f : std::filesystem::directory_iterator(VASKORA_TEST_BIN_DIR)) {
        const std::string name = f.path().filename().string();
        if (name.size() < 4 || name.compare(0, 2, "MT") != 0 || name.compare(name.size() - 4, 4, ".vkm") != 0)
            continue;
        ++trees;
        CVyArchive a;
        ASSERT_TRUE(a.Read(f.path().c_str())) << name;
        size_t largest = 0;
        for (size_t i = 0; i < a.GetSectionCount(); ++i) {
            const std::string section = a.GetSectionPath(i);
            std::vector<std::string> way;
            const size_t expected = CountItems(a, section, way);
            CDescTree t(a);
            ASSERT_TRUE(t.Start(section)) << name << " " << section;
            size_t items = 0;
            std::string k, v;
            while (t.NextTreeItem(k, v, nullptr))
                ++items;
            EXPECT_EQ(items, expected) << name << " " << section;
            EXPECT_TRUE(t.GetFaults().empty()) << name << " " << section;
            largest = std::max(largest, items);
        }
        EXPECT_GT(largest, 0u) << name;
        // The Q90P tree (16 programs of 16 segments of four values) holds about 1,300 items.
        EXPECT_LT(largest * 50, CDescTree::kMaxItems) << name << ": the limit is to stay well above real trees";
    }
    EXPECT_GE(trees, 4) << "the build ships the Sinta and Qv90 trees";
}

class DescTreeQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Section(a, "Mod", {{"title", "Module %d"}, {"index", "&m_HcModule[1]"}});
        Section(a, "ModOut", {{"title", "Module %d"}, {"index", "&m_HcModule[7]"}});
        Section(a, "Prog", {{"title", "Prog. %d|Program %d"}, {"index", "12"}});
        Section(a, "Ids", {{"title", "IDS_TREE_CONF"}, {"Visible", "ConF_othr_DpAdr"}});
        Section(a, "NoTitle", {{"Visible", "&m_bHasOutput2"}});
        dev.m_bHasOutput2 = 1;
        ctx.pDevice = &dev;
        ctx.isAvailable = [this](const std::string& n) { return available.count(n) > 0; };
        ctx.queryNameText = [](const std::string& key, std::string& text) {
            if (key != "IDS_TREE_CONF")
                return false;
            text = "Configuration";
            return true;
        };
        ctx.pHcModule = &modules;
        ctx.nChannels = 1;
        ctx.nProgCount = 16;
    }
    CVyArchive a;
    CDeviceType dev;
    std::set<std::string> available;
    std::vector<uint8_t> modules{3, 5};
    CDescTree::CContext ctx;
};

TEST_F(DescTreeQueries, TitlesVisibilityAndConditions)
{
    CDescTree t(a);
    std::string title;
    EXPECT_TRUE(t.GetNodeTitle("Mod", title, ctx));
    EXPECT_EQ(title, "Module 5");
    EXPECT_TRUE(t.GetNodeTitle("ModOut", title, ctx));
    EXPECT_EQ(title, "Module 7") << "an index past the list selects the number itself";
    EXPECT_TRUE(t.GetNodeTitle("Prog", title, ctx));
    EXPECT_EQ(title, "Prog. 12|Program 12") << "a plain index is the number shown, in every field";
    EXPECT_TRUE(t.GetNodeTitle("Ids", title, ctx));
    EXPECT_EQ(title, "Configuration");
    EXPECT_FALSE(t.GetNodeTitle("NoTitle", title, ctx));
    EXPECT_FALSE(t.GetNodeTitle("Absent", title, ctx));

    EXPECT_FALSE(t.IsNodeVisible("Ids", ctx));
    available.insert("ConF_othr_DpAdr");
    EXPECT_TRUE(t.IsNodeVisible("Ids", ctx));
    EXPECT_TRUE(t.IsNodeVisible("NoTitle", ctx));
    EXPECT_TRUE(t.IsNodeVisible("Mod", ctx)) << "no condition: visible";

    const struct
    {
        const char* text;
        bool result, unknown;
    } cases[] = {
        {"&m_iChannel>=2", false, false}, {"&m_iChannel>=1", true, false},  {"&M_ICHANNEL>=1", true, false},
        {"&m_HcModule>=2", true, false},  {"&m_HcModule>=3", false, false}, {"&m_nProgCount>=16", true, false},
        {"&m_bHasOutput2", true, false},  {"&m_bhasoutput3", false, false}, {"&m_bSomethingElse", false, true},
        {"ConF_othr_DpAdr", true, false}, {"ConF_othr_Addr", false, false},
    };
    for (const auto& c : cases) {
        bool unknown = false;
        EXPECT_EQ(CDescTree::EvalCondition(c.text, &unknown, ctx), c.result) << c.text;
        EXPECT_EQ(unknown, c.unknown) << c.text;
    }
}

// The tree the build ships for the Qv90 programmer device: the program section lists
// every segment value of program 3 and nothing of other programs.
TEST(DescTree, ShippedTreeProgramSection)
{
    const std::filesystem::path file = std::filesystem::path(VASKORA_TEST_BIN_DIR) / "MTQ90P03.vkm";
    CVyArchive a;
    ASSERT_TRUE(a.Read(file.c_str()));
    CDescTree t(a);
    ASSERT_TRUE(t.Start("PRG_PROG3"));
    const Items items = Walk(t, "value|evalue");
    ASSERT_FALSE(items.empty());
    for (const auto& [k, v] : items)
        EXPECT_EQ(v.substr(v.size() - 2), ".3") << v;
    ASSERT_TRUE(t.Start("root.prog"));
    const Items all = Walk(t, "value|evalue");
    EXPECT_GT(all.size(), items.size());
    EXPECT_TRUE(t.GetFaults().empty());
}

} // namespace
