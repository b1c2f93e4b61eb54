// A project of six devices (Q90S, Q90P and FY35 twice each) against the real server:
// which slots an opened project keeps open, the open list while devices are selected,
// saving with parked slots, deleting slots, and the selection faults mended here.
#include "devmodel/paramset.h"
#include "project/projectcore.h"
#include "projecttest.h"
#include "recordingruntime.h"

#include <algorithm>
#include <functional>

using namespace projecttest;

namespace {

constexpr int kSixTypes[] = {TYPE_QV90, TYPE_QV90P, TYPE_FY35, TYPE_QV90, TYPE_QV90P, TYPE_FY35};

// The document's window side, recorded.
class CTestProject : public CProjectCore
{
public:
    bool m_bWizardOpen = false;
    std::vector<int> m_rebuilds;
    int m_nBatchStarts = 0;

protected:
    bool SelectMainWithWizard() override { return m_bWizardOpen; }
    void RebuildWindows(int i) override { m_rebuilds.push_back(i); }
    void StartBatch() override { ++m_nBatchStarts; }
};

class SixDevices : public ProjectTest
{
protected:
    // The six-device project file, written once: device i has the address 10 + i.
    static void SetUpTestSuite()
    {
        ProjectTest::SetUpTestSuite();
        char tmpl[] = "/tmp/vaskora-six-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        s_dir = tmpl;
        platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        CProjectCore project;
        auto first = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(first->Create(Device(kSixTypes[0])));
        project.AppendDevice(std::move(first));
        for (int i = 1; i < 6; ++i) {
            auto slot = std::make_unique<CProjectDevice>();
            slot->m_devType = Device(kSixTypes[i]);
            project.AppendDevice(std::move(slot));
        }
        for (int i = 0; i < 6; ++i) {
            project.SelectDevice(i, false);
            ASSERT_EQ(project.m_nDevice, i);
            ASSERT_TRUE(project.m_pParamSet->SetValue("ConF_othr_Addr", static_cast<float>(10 + i)));
            project.m_pParamSet->m_strDescription = "Device " + std::to_string(i);
            project.m_pParamSet->m_tCreated = project.m_pParamSet->m_tChanged = 1700000000 + i;
        }
        ASSERT_TRUE(project.SaveProject((s_dir / "six.vkt").string(), -1));
        platform::SetProgressSink(0, nullptr);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }
    static std::string SixFile() { return (s_dir / "six.vkt").string(); }
    // The file without the header lines that name the file and the time it was written.
    static std::string Body(const std::string& path)
    {
        const std::string text = ReadFile(path);
        return text.substr(text.find("[\\Devices]"));
    }
    static std::vector<int> States(const CProjectCore& p)
    {
        std::vector<int> states;
        for (const auto& slot : p.m_arrDevices)
            states.push_back(slot->m_nState);
        return states;
    }
    // Indices of the open list (-1 for an empty entry).
    static std::vector<int> OpenList(const CProjectCore& p)
    {
        std::vector<int> list;
        for (const CProjectDevice* pSlot : p.m_arrOpenDevices) {
            int index = -1;
            for (int i = 0; i < p.GetDeviceCount(); ++i)
                if (p.GetDevice(i) == pSlot)
                    index = i;
            list.push_back(pSlot ? index : -1);
        }
        return list;
    }
    static inline fs::path s_dir;
};

TEST_F(SixDevices, OpenedProjectKeepsDevicesZeroToThreeOpenAndParksTheRest)
{
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    EXPECT_EQ(States(p), (std::vector<int>{2, 2, 2, 2, 1, 1}));
    EXPECT_EQ(OpenList(p), (std::vector<int>{3, 2, 1, -1}));
    EXPECT_EQ(p.m_nDevice, 0);
    EXPECT_EQ(p.m_pDevice, p.GetDevice(0));
    EXPECT_EQ(p.m_pParamSet, p.GetDevice(0)->GetParamSet());
    EXPECT_EQ(p.m_pMainParamSet, p.m_pParamSet);
    EXPECT_EQ(p.m_pRefParamSet, p.GetDevice(0)->GetRefParamSet());
    EXPECT_EQ(p.m_arrDescriptions,
              (std::vector<std::string>{"Device 0", "Device 1", "Device 2", "Device 3", "Device 4", "Device 5"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.GetDevice(i)->GetParamSet()->m_Device.m_nType, kSixTypes[i]);
        EXPECT_EQ(p.GetDevice(i)->GetParamSet()->GetValue("ConF_othr_Addr"), 10 + i);
    }
    EXPECT_EQ(m_progress.GetCounterText(), "6 / 6");
    EXPECT_FALSE(m_progress.IsOpen());
    EXPECT_EQ(g_options.m_strLastFile, SixFile());
}

TEST_F(SixDevices, SaveWithParkedSlotsIsTheSaveWithAllSlotsOpen)
{
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    ASSERT_TRUE(p.SaveProject(Path("parked.vkt"), -1));
    EXPECT_EQ(States(p), (std::vector<int>{2, 2, 2, 2, 1, 1}));
    const std::string parked = Body(Path("parked.vkt"));
    EXPECT_EQ(parked.rfind("[\\Devices]\r\nCount=5\r\n", 0), 0u) << parked.substr(0, 40);
    for (const char* section :
         {"[\\SingleEngineering]", "[\\Device.1]", "[\\Device.2]", "[\\Device.3]", "[\\Device.4]", "[\\Device.5]"})
        EXPECT_NE(parked.find(std::string(section) + "\r\n"), std::string::npos) << section;
    EXPECT_EQ(parked.find("[\\Device.6]"), std::string::npos);
    EXPECT_EQ(parked, Body(SixFile())) << "read and written again unchanged";

    ASSERT_EQ(p.GetDevice(4)->SetOpen(true), CProjectDevice::kParked);
    ASSERT_EQ(p.GetDevice(5)->SetOpen(true), CProjectDevice::kParked);
    ASSERT_TRUE(p.SaveProject(Path("open.vkt"), -1));
    EXPECT_EQ(Body(Path("open.vkt")), parked);
}

TEST_F(SixDevices, SelectingEachModuleInTurnParksTheFirstAndKeepsSlotZero)
{
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    struct SStep
    {
        int select;
        std::vector<int> states;
        std::vector<int> list;
    };
    const SStep steps[] = {
        {1, {2, 2, 2, 2, 1, 1}, {1, 3, 2, -1}}, {2, {2, 2, 2, 2, 1, 1}, {2, 1, 3, -1}},
        {3, {2, 2, 2, 2, 1, 1}, {3, 2, 1, -1}}, {4, {2, 2, 2, 2, 2, 1}, {4, 3, 2, 1}},
        {5, {2, 1, 2, 2, 2, 2}, {5, 4, 3, 2}},
    };
    for (const SStep& step : steps) {
        p.SelectDevice(step.select, false);
        EXPECT_EQ(p.m_nDevice, step.select);
        EXPECT_EQ(States(p), step.states) << "after " << step.select;
        EXPECT_EQ(OpenList(p), step.list) << "after " << step.select;
        ASSERT_NE(p.m_pParamSet, nullptr);
        EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, kSixTypes[step.select]);
        EXPECT_EQ(p.m_pParamSet->GetValue("ConF_othr_Addr"), 10 + step.select);
        EXPECT_EQ(p.m_pParamSet->m_nDeviceIndex, step.select);
        EXPECT_EQ(p.m_pMainParamSet, p.GetDevice(0)->GetParamSet()) << "slot 0 stays open";
    }
    EXPECT_TRUE(p.m_rebuilds.empty());

    // Outside the list, or online: nothing changes.
    for (int bad : {-1, 6}) {
        p.SelectDevice(bad, true);
        EXPECT_EQ(p.m_nDevice, 5);
        EXPECT_EQ(States(p), (std::vector<int>{2, 1, 2, 2, 2, 2}));
        EXPECT_EQ(OpenList(p), (std::vector<int>{5, 4, 3, 2}));
    }
    p.m_bOnline = 1;
    p.SelectDevice(1, true);
    EXPECT_EQ(p.m_nDevice, 5);
    EXPECT_EQ(States(p)[1], 1);
    p.m_bOnline = 0;

    // With windows the progress window shows while the slot opens, then the windows follow.
    p.SelectDevice(1, true);
    EXPECT_EQ(p.m_nDevice, 1);
    EXPECT_EQ(p.m_rebuilds, std::vector<int>{1});
    EXPECT_FALSE(m_progress.IsOpen());
}

TEST_F(SixDevices, ValueChangedInAParkedDeviceSurvivesReopening)
{
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    p.SelectDevice(4, false);
    ASSERT_TRUE(p.m_pParamSet->SetValue("ConF_othr_Addr", 99));
    p.m_pParamSet->m_strDescription = "changed";
    for (int i : {5, 3, 2, 1})
        p.SelectDevice(i, false);
    ASSERT_EQ(p.GetDevice(4)->m_nState, CProjectDevice::kParked);
    p.SelectDevice(4, false);
    ASSERT_EQ(p.m_nDevice, 4);
    EXPECT_EQ(p.m_pParamSet->GetValue("ConF_othr_Addr"), 99);
    EXPECT_EQ(p.m_pParamSet->m_strDescription, "changed");
}

// Mended: a slot that could not be reopened became current with nothing behind it.
TEST_F(SixDevices, SlotThatCannotReopenDoesNotBecomeCurrentAndSavesItsText)
{
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    p.SelectDevice(2, false);
    CDeviceType::SetSupportVersionLookup(
        [](int type, int version) { return type == TYPE_FY35 ? 0 : InstalledServerVersion(type, version); });
    p.SelectDevice(5, false);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{62938});
    EXPECT_EQ(p.m_nDevice, 2);
    EXPECT_EQ(p.m_pDevice, p.GetDevice(2));
    ASSERT_NE(p.m_pParamSet, nullptr);
    EXPECT_EQ(p.m_pParamSet->GetValue("ConF_othr_Addr"), 12);
    EXPECT_EQ(p.GetDevice(5)->m_nState, CProjectDevice::kParked);
    ASSERT_TRUE(p.SaveProject(Path("kept.vkt"), -1));
    CDeviceType::SetSupportVersionLookup(nullptr);
    if (!CDeviceType::DetectDeviceSupport())
        CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
    EXPECT_EQ(Body(Path("kept.vkt")), Body(SixFile()));
}

// Mended: SelectDevice moved the current slot before it returned for the Sinta wizard.
TEST_F(SixDevices, SelectingDeviceZeroWithTheWizardOpenKeepsTheCachedMembers)
{
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    p.SelectDevice(2, false);
    const std::vector<int> list = OpenList(p);
    p.m_bWizardOpen = true;
    p.SelectDevice(0, true);
    EXPECT_EQ(p.m_nDevice, 2);
    EXPECT_EQ(p.m_pDevice, p.GetDevice(2));
    EXPECT_EQ(p.m_pParamSet, p.GetDevice(2)->GetParamSet());
    EXPECT_EQ(OpenList(p), list);
    EXPECT_TRUE(p.m_rebuilds.empty());
}

// Mended: deleted slots stayed in the open list and the cached members.
TEST_F(SixDevices, DeletedSlotLeavesTheOpenListAndTheCachedMembers)
{
    RegisterRecordingRuntime();
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    p.SelectDevice(3, false);
    // A slot before the current one goes: the current slot keeps its objects, its index moves.
    CParamSet* pCurrent = p.m_pParamSet;
    p.DeleteDevice(1);
    EXPECT_EQ(p.GetDeviceCount(), 5);
    EXPECT_EQ(p.m_arrDescriptions.size(), 5u);
    EXPECT_EQ(p.m_nDevice, 2);
    EXPECT_EQ(p.m_pParamSet, pCurrent);
    EXPECT_EQ(pCurrent->m_nDeviceIndex, 2);
    EXPECT_EQ(OpenList(p), (std::vector<int>{2, 1, -1, -1}));

    // The current slot goes: device 0 becomes current, its connection the current one.
    const CProjectDevice* pGone = p.GetDevice(2);
    p.DeleteDevice(2);
    EXPECT_EQ(p.m_nDevice, 0);
    EXPECT_EQ(p.m_pDevice, p.GetDevice(0));
    EXPECT_EQ(p.m_pParamSet, p.GetDevice(0)->GetParamSet());
    EXPECT_EQ(g_pCurrentConnection, p.GetDevice(0)->GetConnection());
    EXPECT_EQ(std::count(p.m_arrOpenDevices.begin(), p.m_arrOpenDevices.end(), pGone), 0);
    EXPECT_EQ(OpenList(p), (std::vector<int>{1, -1, -1, -1}));
    EXPECT_EQ(p.m_arrDescriptions, (std::vector<std::string>{"Device 0", "Device 2", "Device 4", "Device 5"}));

    // Device 0 goes: the next device, parked or not, becomes device 0 and is opened.
    p.DeleteDevice(0);
    p.DeleteDevice(0);
    ASSERT_EQ(p.GetDeviceCount(), 2);
    EXPECT_EQ(p.GetDevice(0)->m_nState, CProjectDevice::kOpen);
    EXPECT_EQ(p.m_pMainParamSet, p.GetDevice(0)->GetParamSet());
    EXPECT_EQ(p.m_pParamSet->GetValue("ConF_othr_Addr"), 14);

    g_runtimeLog.clear();
    p.RemoveAllDevices();
    EXPECT_EQ(p.GetDeviceCount(), 0);
    EXPECT_TRUE(p.m_arrOpenDevices.empty());
    EXPECT_TRUE(p.m_arrDescriptions.empty());
    EXPECT_EQ(p.m_pDevice, nullptr);
    EXPECT_EQ(p.m_pParamSet, nullptr);
    EXPECT_EQ(p.m_pMainParamSet, nullptr);
    EXPECT_EQ(g_pCurrentConnection, nullptr);
    // Device 5 was parked, device 4 open: only the open one had runtime objects.
    EXPECT_EQ(g_runtimeLog, (std::vector<std::string>{"delete engine", "delete connection", "delete simulation 3"}));
}

// The project hears of every simulation a slot is about to delete, before it goes and
// while it still answers: a slot deleted, a slot re-created for another type (a read that
// found another device), a slot parked, and all slots removed. The document takes the
// simulation from its window at that moment; a call on a freed simulation here would be
// caught by the sanitizer build.
class CDropListeningProject : public CTestProject
{
public:
    void OnSimulationDeleting(ISimulationControl* pSimulation) override
    {
        Log(std::string("dropping, running ") + (pSimulation->IsCounting() ? "1" : "0"));
        m_heard.push_back(pSimulation);
    }
    std::vector<ISimulationControl*> m_heard;
};

TEST_F(SixDevices, EveryPathThatDeletesASimulationTellsTheProjectFirst)
{
    RegisterRecordingRuntime();
    CDropListeningProject p;
    ASSERT_TRUE(p.ReadProject(SixFile()));
    ASSERT_EQ(States(p), (std::vector<int>{CProjectDevice::kOpen, CProjectDevice::kOpen, CProjectDevice::kOpen,
                                           CProjectDevice::kOpen, CProjectDevice::kParked, CProjectDevice::kParked}));
    // Heard once, for the slot's own simulation, and before its deletion.
    auto expectHeardFirst = [&](ISimulationControl* pSimulation, int nType) {
        ASSERT_NE(pSimulation, nullptr);
        ASSERT_FALSE(p.m_heard.empty());
        EXPECT_EQ(p.m_heard.back(), pSimulation);
        EXPECT_EQ(std::count(p.m_heard.begin(), p.m_heard.end(), pSimulation), 1);
        const auto heard = std::find(g_runtimeLog.begin(), g_runtimeLog.end(), "dropping, running 1");
        const auto deleted =
            std::find(g_runtimeLog.begin(), g_runtimeLog.end(), "delete simulation " + std::to_string(nType));
        EXPECT_NE(heard, g_runtimeLog.end());
        EXPECT_NE(deleted, g_runtimeLog.end());
        EXPECT_LT(heard, deleted);
    };
    const struct
    {
        const char* pszPath;
        int nSlot;
        int nType; // of the simulation that goes
        std::function<void()> act;
    } paths[] = {
        {"deleted", 1, TYPE_QV90P, [&] { p.DeleteDevice(1); }},
        {"re-created for another type", 0, TYPE_QV90, [&] { ASSERT_TRUE(p.GetDevice(0)->Recreate(Device(TYPE_FY35))); }},
        {"parked", 2, TYPE_QV90, [&] { EXPECT_EQ(p.GetDevice(2)->SetOpen(false), CProjectDevice::kOpen); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.pszPath);
        ISimulationControl* pSimulation = p.GetDevice(path.nSlot)->GetSimulation();
        ASSERT_NE(pSimulation, nullptr);
        ASSERT_TRUE(pSimulation->SetCounting(1) || pSimulation->IsCounting());
        g_runtimeLog.clear();
        path.act();
        expectHeardFirst(pSimulation, path.nType);
    }
    // All slots removed: each simulation still there is heard of.
    std::vector<ISimulationControl*> left;
    for (int i = 0; i < p.GetDeviceCount(); ++i)
        if (ISimulationControl* pSimulation = p.GetDevice(i)->GetSimulation())
            left.push_back(pSimulation);
    ASSERT_FALSE(left.empty());
    const size_t before = p.m_heard.size();
    p.RemoveAllDevices();
    ASSERT_EQ(p.m_heard.size(), before + left.size());
    EXPECT_TRUE(std::is_permutation(left.begin(), left.end(), p.m_heard.begin() + static_cast<std::ptrdiff_t>(before)));
}

// The simulation's worker reads the slot's descriptor. Adapting the project to the options
// of a device found on the line writes that descriptor: it does so while the worker has
// applied a pause, and the simulation runs (or stays paused) as before afterwards.
TEST_F(ProjectTest, AdaptingTheDeviceOptionsChangesTheDescriptorOnlyWhileTheSimulationIsPaused)
{
    RegisterRecordingRuntime();
    for (const bool bWasPaused : {false, true}) {
        CTestProject p;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV90)));
        p.AppendDevice(std::move(slot));
        p.SetCurrentDevice(0);
        CFakeSimulation* pSim = FakeSimulation(p.m_pSimulation);
        ASSERT_NE(pSim, nullptr);
        pSim->SetPause(bWasPaused ? 1 : 0);
        // The worker reports the pause only after a few checks.
        pSim->m_nAppliedAfter = 2;

        CDeviceType found = p.m_pParamSet->m_Device;
        g_runtimeLog.clear();
        p.AdaptDeviceOptions(found);
        EXPECT_TRUE(pSim->m_bIdentityWhilePaused) << bWasPaused;
        EXPECT_EQ(pSim->m_nPause, bWasPaused ? 1 : 0);
        const auto at = [](const std::string& entry) {
            return std::find(g_runtimeLog.begin(), g_runtimeLog.end(), entry) - g_runtimeLog.begin();
        };
        const auto identity = at("identity " + std::to_string(TYPE_QV90));
        ASSERT_LT(identity, static_cast<std::ptrdiff_t>(g_runtimeLog.size()));
        EXPECT_LT(at("pause 1"), identity);
        const auto restored = std::find(g_runtimeLog.begin() + identity, g_runtimeLog.end(),
                                        "pause " + std::to_string(bWasPaused ? 1 : 0));
        EXPECT_NE(restored, g_runtimeLog.end()) << "the pause as it was, after the identity";
        p.RemoveAllDevices();
    }
}

} // namespace
