// The Lumo slot system without a window, on the shipped modular support and the real
// device-library server: palette filters, slot deletes and moves with references and HC
// settings, the branch rule, the per-slot I/O counts, the signal selector, output moves
// and forcing addresses.
#include "appcore/options.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/lumosystem.h"
#include "paramui/shippedset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives CLumoSystem directly on a parameter set and checks the results in the raw values read
// back from the server. Each test starts from a freshly opened shipped set, to which SetUp
// attaches m_sys before filling it, and from a table of the four I/O counts of each kind, so
// modules are chosen by count pattern and not by fixed numbers. Slot kinds and references are
// written through m_set, one operation runs on m_sys, and RawOf or KindIn shows what arrived.
// Whoever changes slots through m_set has to call Fill before m_sys works on them, as Build does.
const char* const kNodes[] = {"CNF_AI_MODUL", "CNF_DI_MODUL",    "CNF_AO_MODUL", "CNF_DO_MODUL",
                              "CNF_IO_MODUL", "CNF_STICH_MODUL", "CNF_OEM_MODUL"};

class LumoSystemTest : public ::testing::Test
{
protected:
    // Runs once per suite, before the first SetUp opens a device. LumoBranchTest is a suite of its
    // own, so it runs this again.
    static void SetUpTestSuite() { CDeviceType::DetectDeviceSupport(); }
    void SetUp() override
    {
        // A fatal failure inside a helper only leaves the helper; the wrapper makes SetUp stop
        // too, instead of attaching m_sys to a set that did not open.
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, paramtest::ShippedDevice(TYPE_MRX)));
        m_sys.Attach(&m_set);
        ASSERT_TRUE(m_sys.Fill());
        // The longest module list of the delete and move tests reaches slot 6; Build would
        // silently drop kinds that lie beyond the last slot.
        ASSERT_GE(m_sys.SlotCount(), 7);
        const CParamEntry* slot2 = m_set.FindEntry(m_sys.Slot(2)->strName);
        ASSERT_NE(slot2, nullptr);
        // The kinds of the enumeration, sorted by what the server counts for them.
        for (const auto& [kind, text] : m_set.FindEntry(m_sys.Slot(2)->strName)->EnumItems()) {
            std::array<int, 4> w{};
            ASSERT_TRUE(m_sys.KindCounts(kind, w));
            m_counts[kind] = w;
        }
    }
    // A kind (not 0, not HC, not a branch) whose counts have the given non-zero pattern.
    int KindWith(bool ai, bool di, bool ao, bool dout) const
    {
        // The map is walked in ascending order, so the lowest matching kind wins. A false flag
        // demands a count of zero: (true, false, false, false) rejects a mixed module. Without a
        // match the answer is -1, which callers rule out before using it as a kind.
        for (const auto& [kind, w] : m_counts)
            if (kind != 0 && (kind < 40 || kind > 49) && (w[0] != 0) == ai && (w[1] != 0) == di &&
                (w[2] != 0) == ao && (w[3] != 0) == dout)
                return kind;
        return -1;
    }
    // nth counts from 0. The increment stands last in the condition, so only kinds from 40 to 49
    // are counted; HcKind(1) is the second of them in ascending order.
    int HcKind(int nth) const
    {
        int n = 0;
        for (const auto& [kind, w] : m_counts)
            if (kind >= 40 && kind <= 49 && n++ == nth)
                return kind;
        return -1;
    }
    // Reads through ReadRaw, so a write that reached only the program's copy shows up as a
    // difference. A missing entry is recorded as a failure, but the test goes on.
    int RawOf(const std::string& name, int index = 0)
    {
        CParamEntry* e = m_set.FindEntry(name, index);
        CParamEntry::CRawValue raw;
        EXPECT_TRUE(e && e->ReadRaw(raw)) << name << "." << index;
        return raw.nNumber;
    }
    // The assertion returns from Put alone; after a refused write the calling test continues,
    // marked as failed.
    void Put(const std::string& name, int index, float v) { ASSERT_TRUE(m_set.SetValue(name, v, index)) << name; }
    // Fills slots 2.. with the kinds given, the rest empty, and reads them back.
    void Build(const std::vector<int>& kinds)
    {
        for (int s = 2; s <= m_sys.SlotCount(); ++s) {
            // The list starts at slot 2: {ai, 0, dout} puts ai in slot 2, leaves slot 3 empty,
            // puts dout in slot 4 and clears the rest. Slot 1 keeps its module.
            const int k = s - 2 < static_cast<int>(kinds.size()) ? kinds[static_cast<size_t>(s - 2)] : 0;
            ASSERT_TRUE(m_set.SetValueById(m_sys.Slot(s)->nId, static_cast<float>(k)));
        }
        ASSERT_TRUE(m_sys.Fill());
    }
    // The kind comes from the server, so it is current right after a delete or move; only the
    // entry's name is taken from the last Fill.
    int KindIn(int s) { return RawOf(m_sys.Slot(s)->strName); }

    CParamSet m_set;
    // Declared after m_set so that it is destroyed first, while the set it is attached to still
    // exists.
    CLumoSystem m_sys;
    std::map<int, std::array<int, 4>> m_counts;
};

TEST_F(LumoSystemTest, EachPaletteNodeListsExactlyTheKindsItsCountsAccept)
{
    const std::string entry = m_sys.Slot(2)->strName;
    const int first = m_set.FindEntry(entry)->EnumItems().front().first;
    std::set<int> covered;
    for (const char* node : kNodes) {
        SCOPED_TRACE(node);
        std::set<int> listed;
        for (const auto& [kind, text] : m_sys.PaletteKinds(node, entry, false)) {
            listed.insert(kind);
            EXPECT_FALSE(text.empty());
        }
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(listed.count(first), 0u) << "the first enumeration value is never offered";
        for (const auto& [kind, w] : m_counts) {
            if (kind == first)
                continue;
            // Checks both directions: a kind listed though its counts do not fit the node fails
            // just as a fitting kind that is not listed.
            EXPECT_EQ(listed.count(kind) == 1, CLumoSystem::NodeAccepts(node, w, false)) << "kind " << kind;
        }
        // Being a set, it counts a kind listed under several nodes once, which the comparison of
        // sizes below relies on.
        covered.insert(listed.begin(), listed.end());
    }
    // Every kind but the first has a palette node.
    EXPECT_EQ(covered.size(), m_counts.size() - 1);
}

TEST_F(LumoSystemTest, OemNodeIsEmptyInTheCorielEditionOnly)
{
    const std::string entry = m_sys.Slot(2)->strName;
    EXPECT_FALSE(m_sys.PaletteKinds("CNF_OEM_MODUL", entry, false).empty());
    EXPECT_TRUE(m_sys.PaletteKinds("CNF_OEM_MODUL", entry, true).empty());
    EXPECT_FALSE(m_sys.PaletteKinds("CNF_DI_MODUL", entry, true).empty());
    EXPECT_TRUE(m_sys.PaletteKinds("CNF_UNKNOWN", entry, false).empty());
}

TEST_F(LumoSystemTest, ConnectionTableCountsFollowTheCurrentSlotKinds)
{
    const int ai = KindWith(true, false, false, false), dout = KindWith(false, false, false, true);
    ASSERT_GT(ai, 0);
    ASSERT_GT(dout, 0);
    // The gap in slot 3 shows that the table keeps its rows by slot number and does not close up
    // over empty slots.
    ASSERT_NO_FATAL_FAILURE(Build({ai, 0, dout, HcKind(0)}));
    std::vector<std::array<int, 4>> table;
    ASSERT_TRUE(m_sys.ConnectionCounts(table));
    for (int s = 1; s <= m_sys.SlotCount(); ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        // Row s - 1 belongs to slot s. For a kind that SetUp did not find in slot 2's enumeration,
        // the map answers four zeros.
        EXPECT_EQ(table[static_cast<size_t>(s - 1)], m_counts[KindIn(s)]);
    }
    // The table is longer than the slot list: a 64th row must exist and stay zero.
    EXPECT_EQ(table[63], (std::array<int, 4>{}));
}

TEST_F(LumoSystemTest, DeletingSlotsThreeAndFiveCompactsAndRemapsReferences)
{
    const int ai = KindWith(true, false, false, false), di = KindWith(false, true, false, false);
    const int dout = KindWith(false, false, false, true), ao = KindWith(false, false, true, false);
    const int io = KindWith(true, false, false, true);
    ASSERT_TRUE(ai > 0 && di > 0 && dout > 0 && ao > 0 && io > 0);
    const std::vector<int> kinds = {ai, di, dout, ao, io}; // slots 2-6
    ASSERT_NO_FATAL_FAILURE(Build(kinds));
    const int slot1 = KindIn(1);
    // An input, a logic function and an output pair referring to slots 6, 5 and 1.
    Put("ConF_InP_InputModul", 1, 6);
    Put("ConF_InP_InputModul", 2, 5);
    Put("ConF_InP_InputModul", 3, 1);
    Put("ConF_ohnE_InpModulW2", 0, 6);
    Put("ConF_ohnE_InpModulCoff", 0, 5);
    Put("ConF_Out1_OutputModul", 1, 6);
    Put("ConF_Out2_OutputModul", 7, 5);
    Put("ConF_Out1_OutputModul", 2, 1);

    // Slots 1, 2, 4 and 6 remain and become 1, 2, 3 and 4. A reference drops by the number of
    // deleted slots below it, so 6 becomes 4; one to a deleted slot becomes 0, and 1 stays.
    m_sys.DeleteSlots({3, 5});

    // The modules of slots 1, 2, 4, 6 in slots 1-4, the rest empty.
    EXPECT_EQ(KindIn(1), slot1);
    EXPECT_EQ(KindIn(2), kinds[0]);
    // The list index is the old slot minus 2: kinds[2] stood in slot 4 and kinds[4] in slot 6.
    EXPECT_EQ(KindIn(3), kinds[2]);
    EXPECT_EQ(KindIn(4), kinds[4]);
    for (int s = 5; s <= m_sys.SlotCount(); ++s)
        EXPECT_EQ(KindIn(s), 0) << "slot " << s;
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 1), 4);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 2), 0);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 3), 1);
    EXPECT_EQ(RawOf("ConF_ohnE_InpModulW2"), 4);
    EXPECT_EQ(RawOf("ConF_ohnE_InpModulCoff"), 0);
    EXPECT_EQ(RawOf("ConF_Out1_OutputModul", 1), 4);
    EXPECT_EQ(RawOf("ConF_Out2_OutputModul", 7), 0);
    EXPECT_EQ(RawOf("ConF_Out1_OutputModul", 2), 1);
    // The set holds what the server holds.
    EXPECT_EQ(m_set.GetValue("ConF_InP_InputModul", 1), 4.0);
}

TEST_F(LumoSystemTest, DeletingHcModuleOneMovesItsSettingsToTheLastIndex)
{
    const int ai = KindWith(true, false, false, false);
    ASSERT_NO_FATAL_FAILURE(Build({HcKind(0), HcKind(1), ai, HcKind(2)}));
    EXPECT_EQ(m_sys.Slot(2)->nHc, 1);
    EXPECT_EQ(m_sys.Slot(3)->nHc, 2);
    EXPECT_EQ(m_sys.Slot(5)->nHc, 3);
    // Holds the HC modules' slots counted from 0, so slots 2, 3 and 5 read 1, 2 and 4.
    EXPECT_EQ(m_set.m_HcModule, (std::vector<uint8_t>{1, 2, 4}));
    // HC module n keeps its settings at index n + 1. Index 1 belongs to none of the modules and
    // has to keep its values 10 and 101. Each index gets its own pair, so the origin of a moved
    // value can be read from it.
    for (int i = 1; i <= 6; ++i) {
        Put("ConF_HC_HcCy", i, static_cast<float>(10 * i));
        Put("ConF_HC_HcTi", i, static_cast<float>(100 + i));
    }
    m_sys.DeleteSlots({2});
    // Index 2 (HC module 1) goes to 6; 3 to 6 move down by one.
    const int cy[7] = {0, 10, 30, 40, 50, 60, 20};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(RawOf("ConF_HC_HcCy", i), cy[i]) << "index " << i;
        // Both settings must travel together: a HcCy of 30 came from old index 3, so HcTi beside
        // it has to be 100 + 30 / 10 = 103.
        EXPECT_EQ(RawOf("ConF_HC_HcTi", i), cy[i] == 0 ? 101 : 100 + cy[i] / 10) << "index " << i;
    }
    ASSERT_TRUE(m_sys.Fill());
    EXPECT_EQ(m_sys.Slot(2)->nHc, 1);
    EXPECT_EQ(m_sys.Slot(4)->nHc, 2);
    EXPECT_EQ(m_set.m_HcModule, (std::vector<uint8_t>{1, 3}));
}

TEST_F(LumoSystemTest, MovingABlockUpPutsTheDisplacedModuleBelowIt)
{
    const int ai = KindWith(true, false, false, false), di = KindWith(false, true, false, false);
    const int dout = KindWith(false, false, false, true), ao = KindWith(false, false, true, false);
    ASSERT_NO_FATAL_FAILURE(Build({ai, di, dout, ao}));
    Put("ConF_InP_InputModul", 1, 2); // the module of slot 2
    Put("ConF_InP_InputModul", 2, 4);
    // The block rises by one slot and the module above it drops past the whole block, from slot 2
    // to 5. References follow their modules: 2 becomes 5 and 4 becomes 3. The answer is the
    // block's new slots, for selecting it again.
    const std::vector<int> now = m_sys.MoveUp({3, 4, 5});
    EXPECT_EQ(now, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(KindIn(2), di);
    EXPECT_EQ(KindIn(3), dout);
    EXPECT_EQ(KindIn(4), ao);
    EXPECT_EQ(KindIn(5), ai);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 1), 5);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 2), 3);
    // Slot 2 selected: nothing moves up; the last used slot selected: nothing moves down.
    ASSERT_TRUE(m_sys.Fill());
    // Slot 1 is fixed, so a block that includes slot 2 stays where it is as a whole; slot 3 does
    // not move alone.
    m_sys.MoveUp({2, 3});
    EXPECT_EQ(KindIn(2), di);
    ASSERT_TRUE(m_sys.Fill());
    m_sys.MoveDown({4, 5});
    EXPECT_EQ(KindIn(5), ai);
    ASSERT_TRUE(m_sys.Fill());
    // The slots now hold di, dout, ao, ai. Moving slot 2 down exchanges di and dout, so input 2,
    // which refers to dout in slot 3, ends at 2.
    EXPECT_EQ(m_sys.MoveDown({2}), (std::vector<int>{3}));
    EXPECT_EQ(KindIn(3), di);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 2), 2);
}

TEST_F(LumoSystemTest, MovingHcModulesExchangesTheirSettingsAndNumbers)
{
    ASSERT_NO_FATAL_FAILURE(Build({HcKind(0), HcKind(1)}));
    Put("ConF_HC_HcCy", 2, 22);
    Put("ConF_HC_HcCy", 3, 33);
    // The modules of slots 2 and 3 change places, and with them HC numbers 1 and 2, so indices 2
    // and 3 must swap their settings.
    m_sys.MoveUp({3});
    EXPECT_EQ(KindIn(2), HcKind(1));
    EXPECT_EQ(RawOf("ConF_HC_HcCy", 2), 33);
    EXPECT_EQ(RawOf("ConF_HC_HcCy", 3), 22);
}

struct SBranchCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* what;
    int before; // kind pattern: 0 empty system, 1 a branch, 2 a branch end, 3 an analog module
    // The answer expected from CanAddKind; AddModule is expected to write the branch in each case.
    bool allowed;
};

// Adds WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class LumoBranchTest : public LumoSystemTest, public ::testing::WithParamInterface<SBranchCase>
{};

TEST_P(LumoBranchTest, BranchKindOnlyAfterEmptyBranchOrIntoSlotTwo)
{
    const SBranchCase& c = GetParam();
    const int kinds[] = {0, CLumoSystem::kBranch, CLumoSystem::kBranchEnd, KindWith(true, false, false, false)};
    // The preceding module goes into slot 2, which makes slot 3 the first free one; the empty
    // system leaves slot 2 itself free.
    ASSERT_NO_FATAL_FAILURE(Build(c.before == 0 ? std::vector<int>{} : std::vector<int>{kinds[c.before]}));
    EXPECT_EQ(m_sys.CanAddKind(CLumoSystem::kBranch), c.allowed);
    EXPECT_TRUE(m_sys.CanAddKind(KindWith(true, false, false, false)));
    // AddModule does not apply the branch rule: after an analog module CanAddKind says no, yet the
    // branch is written to slot 3. Callers have to ask CanAddKind first.
    const int s = m_sys.AddModule(CLumoSystem::kBranch);
    EXPECT_EQ(s, c.before == 0 ? 2 : 3);
    EXPECT_EQ(KindIn(s), CLumoSystem::kBranch);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LumoBranchTest,
                         ::testing::Values(SBranchCase{"slot2", 0, true}, SBranchCase{"afterBranch", 1, true},
                                           SBranchCase{"afterBranchEnd", 2, true},
                                           SBranchCase{"afterAnalog", 3, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(LumoSystemTest, AddWritesNothingWhenNoSlotIsFree)
{
    const int ai = KindWith(true, false, false, false);
    // One module for each slot from 2 to the last; slot 1 is already taken.
    ASSERT_NO_FATAL_FAILURE(Build(std::vector<int>(static_cast<size_t>(m_sys.SlotCount() - 1), ai)));
    // 0 stands for no free slot, both here and as the answer of AddModule; slots count from 1.
    EXPECT_EQ(m_sys.FirstEmptySlot(), 0);
    EXPECT_EQ(m_sys.AddModule(KindWith(false, true, false, false)), 0);
    EXPECT_EQ(KindIn(m_sys.SlotCount()), ai);
}

TEST_F(LumoSystemTest, SlotListLongerThanTheDeviceIsCutAndLogged)
{
    m_set.m_nTableSixRows = 5;
    // Fill still succeeds when it cuts the list; the only sign is the entry in m_faults.
    ASSERT_TRUE(m_sys.Fill());
    EXPECT_EQ(m_sys.SlotCount(), 5);
    ASSERT_EQ(m_sys.m_faults.size(), 1u);
    EXPECT_NE(m_sys.m_faults[0].find("damaged description"), std::string::npos);
}

TEST_F(LumoSystemTest, RemapLeavesAReferenceOutsideTheSlotsUnchanged)
{
    const int ai = KindWith(true, false, false, false);
    // Must come before the table is shortened, since Build writes only up to SlotCount. Slots 6 to
    // 9 thus hold modules that m_sys no longer sees afterwards.
    ASSERT_NO_FATAL_FAILURE(Build({ai, ai, ai, ai, ai, ai, ai, ai}));
    m_set.m_nTableSixRows = 5;
    ASSERT_TRUE(m_sys.Fill());
    Put("ConF_InP_InputModul", 4, 9);  // a slot of the device the short table does not show
    Put("ConF_InP_InputModul", 5, 21); // the device's last slot
    Put("ConF_InP_InputModul", 6, 5);
    // Only references within the five known slots are remapped: 5 becomes 4, while 9 and 21 stay
    // although a lower slot was deleted.
    m_sys.DeleteSlots({3});
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 4), 9);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 5), 21);
    EXPECT_EQ(RawOf("ConF_InP_InputModul", 6), 4);
}

TEST_F(LumoSystemTest, SignalSelectorOffersTheSignalsOfTheKindInTheNamedSlot)
{
    const int ao = KindWith(false, false, true, false), dout = KindWith(false, false, false, true);
    ASSERT_NO_FATAL_FAILURE(Build({ao, dout}));
    // The selector's list depends on the module and zone written just before, so both are set
    // ahead of each EnumItems call and the values are copied out before the next call changes
    // them.
    auto signals = [&](int slot, int zone) {
        Put("ConF_Tool_OutputModul", 0, static_cast<float>(slot));
        Put("ConF_Tool_ZoneSrc", 0, static_cast<float>(zone));
        std::vector<int> values;
        for (const auto& item : m_set.FindEntry("ConF_Tool_SignalSrc")->EnumItems())
            values.push_back(item.first);
        return values;
    };
    const auto ao0 = signals(2, 0), ao1 = signals(2, 1), do0 = signals(3, 0), do1 = signals(3, 1);
    const auto empty = signals(4, 1);
    // An empty slot still offers one item, so a list with real signals has to be longer than one.
    EXPECT_EQ(empty.size(), 1u);
    for (const auto* list : {&ao0, &ao1, &do0, &do1})
        EXPECT_GT(list->size(), 1u);
    EXPECT_NE(ao0, ao1);
    EXPECT_NE(do0, do1);
    EXPECT_NE(ao1, do1);
    // Switching signals (below 15) for the digital module, continuous ones for the analog.
    EXPECT_TRUE(std::all_of(do1.begin(), do1.end(), [](int v) { return v < 15; }));
    // Starts at the second item: the first one of the analog list is not held to the limit of 15.
    EXPECT_TRUE(std::all_of(ao1.begin() + 1, ao1.end(), [](int v) { return v >= 15; }));
    // A channel zone beyond the first counts as a channel.
    EXPECT_EQ(signals(3, 7), do1);
}

TEST_F(LumoSystemTest, MovingOutputsFiveAndSixUpExchangesAllTwelveItems)
{
    // Distinct values in every item of outputs 4, 5, 6.
    auto value = [](int n, int k) { return k == 2 ? (n == 4 ? 1 : n == 5 ? 2 : 3) : n * 3 + k % 3 + 1; };
    for (int n : {4, 5, 6})
        for (int k = 0; k < CLumoSystem::kOutputParams; ++k) {
            std::string name;
            int index = 0;
            CLumoSystem::OutputParam(n, k, name, index);
            // Apart from item 2, which gets 1, 2 or 3, the values are 13 to 15 for output 4, 16 to
            // 18 for output 5 and 19 to 21 for output 6, so each value tells which output it came
            // from.
            Put(name, index, static_cast<float>(value(n, k)));
        }
    // Indexed by output number, 1 to 60; element 0 is unused.
    std::vector<bool> selected(61, false);
    std::vector<int> assigned(61, 0);
    selected[5] = selected[6] = true;
    assigned[4] = assigned[5] = assigned[6] = 1;
    // Changes selected in place, so the selection follows the block to outputs 4 and 5.
    m_sys.MoveOutputsUp(selected, assigned);
    EXPECT_TRUE(selected[4] && selected[5] && !selected[6]);
    // from[n] is the output whose old values n must now hold: 5 and 6 moved up, and the former 4
    // went below them.
    const int from[7] = {0, 0, 0, 0, 5, 6, 4};
    for (int n : {4, 5, 6})
        for (int k = 0; k < CLumoSystem::kOutputParams; ++k) {
            std::string name;
            int index = 0;
            CLumoSystem::OutputParam(n, k, name, index);
            CParamEntry* e = m_set.FindEntry(name, index);
            ASSERT_NE(e, nullptr);
            CParamEntry::CRawValue raw;
            ASSERT_TRUE(e->ReadRaw(raw));
            // For a float entry the raw number carries the float's bits and not its value, so that
            // value is taken from the set instead.
            const double got = e->m_bFloat ? static_cast<double>(m_set.GetValue(name, index)) : raw.nNumber;
            EXPECT_EQ(got, value(from[n], k)) << name << "." << index;
        }
}

TEST_F(LumoSystemTest, MovingOutputThirtyDownCrossesIntoTheSecondSet)
{
    // Output 30 is the last index of the Out1 entries and output 31 is index 1 of Out2, so this
    // move has to exchange values between differently named entries.
    Put("ConF_Out1_Phase", 30, 2);
    Put("ConF_Out2_Phase", 1, 3);
    std::vector<bool> selected(61, false);
    std::vector<int> assigned(61, 1);
    selected[30] = true;
    m_sys.MoveOutputsDown(selected, assigned);
    EXPECT_TRUE(selected[31]);
    EXPECT_EQ(RawOf("ConF_Out1_Phase", 30), 3);
    EXPECT_EQ(RawOf("ConF_Out2_Phase", 1), 2);
}

TEST_F(LumoSystemTest, ForcingTextsNameTheEntryAndBit)
{
    // The forcing text shows only the low 16 bits of the entry id, so the rest is masked off
    // before comparing.
    const int group17 = static_cast<int>(m_set.GetEntryId("Signal_Visual_ForcDigAus17_32") & 0xFFFF);
    const int group49 = static_cast<int>(m_set.GetEntryId("Signal_Visual_ForcDigAus49_60") & 0xFFFF);
    const int analog9 = static_cast<int>(m_set.GetEntryId("Signal_Visual_fOForcing", 9) & 0xFFFF);
    ASSERT_TRUE(group17 != 0 && group49 != 0 && analog9 != 0);
    EXPECT_EQ(m_sys.ForcingText(17, true, true), std::to_string(group17) + "#00");
    // The bit is the output minus the first one of its group, in two digits: 32 - 17 = 15, and
    // below 60 - 49 = 11.
    EXPECT_EQ(m_sys.ForcingText(32, true, true), std::to_string(group17) + "#15");
    EXPECT_EQ(m_sys.ForcingText(60, true, true), std::to_string(group49) + "#11");
    // An analog output has its own indexed entry, so the text has no bit number and ends with a
    // space.
    EXPECT_EQ(m_sys.ForcingText(9, true, false), std::to_string(analog9) + " ");
    EXPECT_EQ(m_sys.ForcingText(9, false, true), "-");
}

} // namespace
