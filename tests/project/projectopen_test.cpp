// Opening projects of many QV 90P devices against the real device-library servers: every
// device listed, loaded and switchable with its own values, the values the same as the
// open that exchanges every entry one by one gives on the same file, the progress counter
// in order, few round trips per device, and a damaged device anywhere in the list failing
// the whole open without a server left running.
#include "devmodel/paramset.h"
#include "common/manydevices.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "projecttest.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace projecttest;

namespace {

// Records the counter texts the open shows, in order.
class CCounterSink : public platform::CConsoleProgressSink
{
public:
    void SetCounter(int n, int nTotal) override
    {
        m_counters.emplace_back(n, nTotal);
        CConsoleProgressSink::SetCounter(n, nTotal);
    }
    std::vector<std::pair<int, int>> m_counters;
};

// The entries go one by one while alive (the exchange before the lists).
class CEntryByEntry
{
public:
    CEntryByEntry() { CParamSet::SetEntryLists(false); }
    ~CEntryByEntry() { CParamSet::SetEntryLists(true); }
    CEntryByEntry(const CEntryByEntry&) = delete;
    CEntryByEntry& operator=(const CEntryByEntry&) = delete;
};

class ManyDevices : public ProjectTest
{
protected:
    // One QV 90P created and saved once; a project of n devices made from its section, the
    // address of device i set to 10 + i % 200 and its description to "Device i".
    static void SetUpTestSuite()
    {
        ProjectTest::SetUpTestSuite();
        char tmpl[] = "/tmp/vaskora-many-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        s_dir = tmpl;
        platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        CProjectCore project;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV90P)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        ASSERT_TRUE(project.SaveProject((s_dir / "one.vkt").string(), -1));
        platform::SetProgressSink(0, nullptr);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }
    static int Address(int i) { return 10 + i % 200; }
    // The project file of n devices; `edit` may change device i's section afterwards.
    std::string MakeProject(int n, const std::function<void(CVyArchive&, int)>& edit = {})
    {
        CVyArchive one;
        one.m_bEscape = 1;
        EXPECT_TRUE(one.Read((s_dir / "one.vkt").c_str()));
        CVyArchive arc;
        testutil::FillManyDevices(arc, one, n, [&](CVyArchive& out, int i, const std::string& base) {
            EXPECT_TRUE(out.EnterSection(base + "\\Entries"));
            long value = 0, undefined = 0;
            EXPECT_TRUE(out.GetLongPair("ConF_othr_Addr", value, undefined));
            out.PutLongPair("ConF_othr_Addr", Address(i), 0);
            EXPECT_TRUE(out.EnterSection(base + "\\ProjectInfo"));
            out.PutString("Description", "Device " + std::to_string(i));
            if (edit) {
                EXPECT_TRUE(out.EnterSection(base));
                edit(out, i);
            }
        });
        const std::string path = (m_dir / ("devices" + std::to_string(n) + ".vkt")).string();
        EXPECT_TRUE(arc.Write(path.c_str()));
        return path;
    }
    // The text a slot's save writes (a parked slot's text as it stands).
    static std::string SlotText(CProjectDevice& slot)
    {
        CVyArchive arc;
        arc.m_nFileVersion = 3;
        arc.m_bEscape = 1;
        arc.OpenSection("\\Slot");
        EXPECT_TRUE(slot.Save(arc));
        std::string text;
        EXPECT_TRUE(arc.WriteToText(text, "slot"));
        // Past the header, which names the time of writing.
        return text.substr(text.find("[\\Slot]"));
    }
    static void ExpectSameValues(const CParamSet& a, const CParamSet& b, int i)
    {
        ASSERT_EQ(a.m_Entries.size(), b.m_Entries.size()) << "device " << i;
        for (size_t k = 0; k < a.m_Entries.size(); ++k) {
            const CParamEntry& x = *a.m_Entries[k];
            const CParamEntry& y = *b.m_Entries[k];
            ASSERT_EQ(x.m_strEntryName, y.m_strEntryName) << "device " << i;
            EXPECT_TRUE(x.IsEqual(y)) << "device " << i << " " << x.m_strEntryName;
            EXPECT_EQ(x.m_nAttributes, y.m_nAttributes) << "device " << i << " " << x.m_strEntryName;
            EXPECT_EQ(x.m_nTypeWord, y.m_nTypeWord) << "device " << i << " " << x.m_strEntryName;
            EXPECT_EQ(x.m_strDisplayName, y.m_strDisplayName) << "device " << i << " " << x.m_strEntryName;
            EXPECT_EQ(x.m_strDescription, y.m_strDescription) << "device " << i << " " << x.m_strEntryName;
        }
        EXPECT_EQ(a.m_pValueBlock, b.m_pValueBlock) << "device " << i;
        EXPECT_EQ(a.m_pDiagBlock, b.m_pDiagBlock) << "device " << i;
        EXPECT_EQ(a.m_iChannel, b.m_iChannel) << "device " << i;
        EXPECT_EQ(a.m_strDescription, b.m_strDescription) << "device " << i;
    }

    static inline fs::path s_dir;
};

TEST_F(ManyDevices, EveryDeviceListedSwitchableAndAsTheEntryByEntryOpenGivesIt)
{
    const int n = kManyDevices;
    const std::string file = MakeProject(n);
    CCounterSink counters;
    platform::SetProgressSink(0, &counters);
    CProjectCore p;
    ASSERT_TRUE(p.ReadProject(file));
    platform::SetProgressSink(0, &m_progress);

    // Every device listed; 0 to 3 open, the rest parked; the counter shown in order.
    ASSERT_EQ(p.GetDeviceCount(), n);
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < n; ++i) {
        expected.emplace_back(i + 1, n);
        EXPECT_EQ(p.GetDevice(i)->m_nState, i < 4 ? CProjectDevice::kOpen : CProjectDevice::kParked) << i;
        EXPECT_EQ(p.m_arrDescriptions[static_cast<size_t>(i)], "Device " + std::to_string(i));
    }
    EXPECT_EQ(counters.m_counters, expected);

    // The same file opened with every entry exchanged one by one: the same values in the
    // open sets and their reference copies, the same text in every parked slot.
    CProjectCore q;
    {
        CEntryByEntry one;
        ASSERT_TRUE(q.ReadProject(file));
    }
    ASSERT_EQ(q.GetDeviceCount(), n);
    for (int i = 0; i < n; ++i) {
        CProjectDevice& a = *p.GetDevice(i);
        CProjectDevice& b = *q.GetDevice(i);
        ASSERT_EQ(a.m_nState, b.m_nState) << i;
        if (a.m_nState == CProjectDevice::kOpen) {
            ExpectSameValues(*a.GetParamSet(), *b.GetParamSet(), i);
            ExpectSameValues(*a.m_pRefParamSet, *b.m_pRefParamSet, i);
        } else {
            EXPECT_EQ(SlotText(a), SlotText(b)) << "device " << i;
        }
    }

    // Every device can be made current, with its own values.
    for (int i = n - 1; i >= 0; --i) {
        p.SelectDevice(i, false);
        ASSERT_EQ(p.m_nDevice, i);
        ASSERT_NE(p.m_pParamSet, nullptr);
        EXPECT_EQ(p.m_pParamSet->GetValue("ConF_othr_Addr"), Address(i)) << i;
        EXPECT_EQ(p.m_pParamSet->m_strDescription, "Device " + std::to_string(i));
    }
}

TEST_F(ManyDevices, ADeviceOpensInAFewRoundTripsNotSomeForEachEntry)
{
    const std::string file = MakeProject(2);
    CProjectCore p;
    ASSERT_TRUE(p.ReadProject(file));
    const CParamSet& set = *p.GetDevice(1)->GetParamSet();
    ASSERT_GT(set.m_Entries.size(), 1000u);
    // Before the lists a QV 90P made about fifteen round trips for each of its entries.
    EXPECT_LT(set.m_Server.GetCallCount(), set.m_Entries.size() / 10);
}

TEST_F(ManyDevices, ADamagedDeviceAnywhereFailsTheOpenAndLeavesNoServer)
{
    const int n = 8;
    // A device of a version that is not installed, at the first, the last open, the first
    // parked and the last place.
    for (const int damaged : {0, 3, 4, n - 1}) {
        const std::string file = MakeProject(n, [damaged](CVyArchive& arc, int i) {
            if (i == damaged)
                arc.PutLong("DeviceOpVersion", 77);
        });
        m_prompts.m_ids.clear();
        CCounterSink counters;
        platform::SetProgressSink(0, &counters);
        CProjectCore p;
        EXPECT_FALSE(p.ReadProject(file)) << damaged;
        platform::SetProgressSink(0, &m_progress);
        EXPECT_EQ(p.GetDeviceCount(), 0) << damaged;
        EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{IDP_NO_DEVICE_SUPPORT}) << damaged;
        // The open went as far as the damaged device, in order.
        ASSERT_FALSE(counters.m_counters.empty());
        EXPECT_EQ(counters.m_counters.back(), std::make_pair(damaged + 1, n)) << damaged;
        EXPECT_EQ(WaitForChildren(0), 0) << "a server left running after device " << damaged;
    }
}

} // namespace
