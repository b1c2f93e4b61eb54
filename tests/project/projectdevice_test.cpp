// One device slot against the real device-library server and the shipped support:
// creating, parking and reopening, saving, re-creation, the runtime objects the slot gets
// from the registered factories, and the slot's faults that are mended here.
#include "devmodel/paramset.h"
#include "project/projectdevice.h"
#include "projecttest.h"
#include "recordingruntime.h"

#include <algorithm>

using namespace projecttest;

namespace {

class ProjectDeviceTest : public ProjectTest
{
protected:
    static float Value(CProjectDevice& slot, const char* name) { return slot.GetParamSet()->GetValue(name); }
    // The archive text of one slot saved into the section "\Slot".
    static std::string SavedText(CProjectDevice& slot)
    {
        CVyArchive arc;
        arc.m_nFileVersion = 3;
        arc.m_bEscape = 1;
        arc.OpenSection("\\Slot");
        EXPECT_TRUE(slot.Save(arc));
        std::string text;
        EXPECT_TRUE(arc.WriteToText(text, "slot"));
        return text.substr(text.find("[\\Slot]"));
    }
    // A device of a type without shipped support.
    static CDeviceType Unsupported()
    {
        CDeviceType d;
        d.m_nType = TYPE_IRV3;
        d.m_nOpVersion = 1;
        d.UpdateFamilyFlags();
        return d;
    }
    // Makes the type unknown to the support lookup for the scope of the object.
    struct CHiddenType
    {
        explicit CHiddenType(int type)
        {
            s_nHidden = type;
            CDeviceType::SetSupportVersionLookup(
                [](int t, int v) { return t == s_nHidden ? 0 : InstalledServerVersion(t, v); });
        }
        ~CHiddenType()
        {
            s_nHidden = -1;
            CDeviceType::SetSupportVersionLookup(nullptr);
            if (!CDeviceType::DetectDeviceSupport())
                CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
        }
        static inline int s_nHidden = -1;
    };
};

TEST_F(ProjectDeviceTest, CreatedSlotIsOpenWithDefaultsAndAReferenceCopy)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    EXPECT_EQ(slot.m_nState, CProjectDevice::kOpen);
    ASSERT_NE(slot.GetParamSet(), nullptr);
    ASSERT_NE(slot.GetRefParamSet(), nullptr);
    EXPECT_GT(slot.GetParamSet()->m_Entries.size(), 20u);
    EXPECT_TRUE(slot.GetRefParamSet()->IsEqual(*slot.GetParamSet()));
    EXPECT_EQ(Value(slot, "ConF_othr_Addr"), 1.0f) << "the family's default";
    EXPECT_EQ(slot.GetParamSet()->m_strVersion, "1.0");
    EXPECT_EQ(slot.GetParamSet()->m_tCreated, slot.GetParamSet()->m_tChanged);
    EXPECT_EQ(slot.m_devType.m_nType, TYPE_QV90);
    EXPECT_EQ(slot.m_devType.m_nOpVersion, 3);
    // Without registered subsystems the slot has its two sets and nothing else.
    EXPECT_EQ(slot.GetSimulation(), nullptr);
    EXPECT_EQ(slot.GetConnection(), nullptr);
    EXPECT_EQ(slot.GetOnline(), nullptr);
    // The progress unit: the device's entries (one channel) as the server counts them.
    EXPECT_EQ(slot.GetProgressSteps(), static_cast<int>(slot.GetParamSet()->m_Entries.size()));
    EXPECT_EQ(m_progress.GetInfo(), LoadResString(62762));
}

TEST_F(ProjectDeviceTest, ParkedSlotHoldsOnlyTextAndReopensWithItsValues)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90P)));
    CParamSet* pSet = slot.GetParamSet();
    ASSERT_TRUE(pSet->SetValue("ConF_othr_Addr", 17));
    pSet->FindEntry("ConF_othr_Name")->m_strValue = "Oven \"3\"";
    pSet->FindEntry("ConF_othr_Name")->Write();
    pSet->m_strDescription = "Zone 2; line A";
    const std::string before = SavedText(slot);
    const pid_t server = pSet->m_Server.GetServerPid();

    EXPECT_EQ(slot.SetOpen(false), CProjectDevice::kOpen);
    EXPECT_EQ(slot.m_nState, CProjectDevice::kParked);
    EXPECT_EQ(slot.GetParamSet(), nullptr);
    EXPECT_EQ(slot.GetRefParamSet(), nullptr);
    ASSERT_GE(slot.m_arcParked.GetSectionCount(), 3u) << "Data, its project information and its entries";
    EXPECT_EQ(slot.m_arcParked.GetSectionPath(0), "Data");
    for (size_t i = 0; i < slot.m_arcParked.GetSectionCount(); ++i)
        EXPECT_EQ(slot.m_arcParked.GetSection(i)->GetCount(), 0u) << "packed: the values are held as text only";
    EXPECT_TRUE(slot.m_arcParked.GetSection(0)->IsPacked());
    EXPECT_TRUE(WaitProcessGone(server)) << "the server went with the set";

    // A saved parked slot writes what an open one does, and stays parked.
    EXPECT_EQ(SavedText(slot), before);
    EXPECT_EQ(slot.m_nState, CProjectDevice::kParked);

    EXPECT_EQ(slot.SetOpen(true), CProjectDevice::kParked);
    ASSERT_EQ(slot.m_nState, CProjectDevice::kOpen);
    EXPECT_EQ(slot.m_arcParked.GetSectionCount(), 0u);
    EXPECT_EQ(Value(slot, "ConF_othr_Addr"), 17.0f);
    std::string name;
    slot.GetParamSet()->GetStringValue(name, "ConF_othr_Name");
    EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), "Oven \"3\"");
    EXPECT_EQ(slot.GetParamSet()->m_strDescription, "Zone 2; line A");
    EXPECT_EQ(SavedText(slot), before);
    // The reference copy of a reopened slot holds the server's values, not the project's.
    EXPECT_EQ(slot.GetRefParamSet()->GetValue("ConF_othr_Addr"), 1.0);
    // Opening an open slot or parking a parked one changes nothing.
    EXPECT_EQ(slot.SetOpen(true), CProjectDevice::kOpen);
}

TEST_F(ProjectDeviceTest, SaveValidatesAndWritesOnceWithoutASecondStoreAndReadBack)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90P)));
    CParamSet* pSet = slot.GetParamSet();
    ASSERT_TRUE(pSet->SetValue("ConF_othr_Addr", 17));
    CServerLink& server = pSet->m_Server;
    const std::string first = SavedText(slot);

    // The same work step by step: the validation (which stores the values and reads them
    // back) and the writing of the values as they stand. The values go entry by entry
    // here, so that a store and a read-back show in the round trips.
    struct SEntryByEntry
    {
        SEntryByEntry() { CParamSet::SetEntryLists(false); }
        ~SEntryByEntry() { CParamSet::SetEntryLists(true); }
    } entryByEntry;
    uint64_t calls = server.GetCallCount();
    const std::string second = SavedText(slot);
    const uint64_t saveCalls = server.GetCallCount() - calls;
    calls = server.GetCallCount();
    ASSERT_TRUE(pSet->ValidateValues());
    const uint64_t validateCalls = server.GetCallCount() - calls;
    calls = server.GetCallCount();
    ASSERT_TRUE(pSet->StoreValues());
    ASSERT_GE(pSet->RefreshFromServer(false), 0);
    const uint64_t storeAndReadCalls = server.GetCallCount() - calls;

    EXPECT_EQ(second, first);
    EXPECT_GT(storeAndReadCalls, pSet->m_Entries.size()) << "a store and read-back call the server per entry";
    // What the save asks of the server beyond the validation is the writing alone: far
    // less than another store and read-back of every value.
    ASSERT_GE(saveCalls, validateCalls);
    EXPECT_LT(saveCalls - validateCalls, storeAndReadCalls / 4)
        << "save " << saveCalls << " calls, validation " << validateCalls << ", store and read-back "
        << storeAndReadCalls;
    // The validation asks for limits and enumerations in lists: the whole save costs
    // hardly more calls than the one store and read-back.
    EXPECT_LT(saveCalls, storeAndReadCalls + storeAndReadCalls / 20)
        << "save " << saveCalls << " calls, store and read-back " << storeAndReadCalls;
    EXPECT_EQ(Value(slot, "ConF_othr_Addr"), 17.0f);
}

TEST_F(ProjectDeviceTest, SavingANeverCreatedSlotCreatesItWithDefaultsAndParksIt)
{
    CProjectDevice slot;
    slot.m_devType = Device(TYPE_FY35);
    const std::string text = SavedText(slot);
    EXPECT_EQ(slot.m_nState, CProjectDevice::kParked);
    EXPECT_NE(text.find("DeviceType=42"), std::string::npos);

    CProjectDevice fresh;
    ASSERT_TRUE(fresh.Create(Device(TYPE_FY35)));
    fresh.GetParamSet()->m_tCreated = fresh.GetParamSet()->m_tChanged = 0;
    ASSERT_EQ(slot.SetOpen(true), CProjectDevice::kParked);
    EXPECT_TRUE(slot.GetParamSet()->IsEqual(*fresh.GetParamSet())) << "default values";
}

// Mended: Create set state 2 before the server opened and SetOpen ignored the result.
TEST_F(ProjectDeviceTest, FailedCreateAllocatesNothingAndIsReportedBySetOpen)
{
    CProjectDevice slot;
    const CDeviceType missing = Unsupported();
    EXPECT_FALSE(slot.Create(missing));
    EXPECT_EQ(slot.m_nState, CProjectDevice::kNotCreated);
    EXPECT_EQ(slot.GetParamSet(), nullptr);
    EXPECT_EQ(slot.GetRefParamSet(), nullptr);

    slot.m_devType = missing;
    EXPECT_EQ(slot.SetOpen(true), CProjectDevice::kOpenFailed);
    EXPECT_EQ(slot.m_nState, CProjectDevice::kNotCreated);
    EXPECT_EQ(slot.GetParamSet(), nullptr);
}

// Mended: saving a slot that could not be built wrote an empty set as if it were the
// device's values.
TEST_F(ProjectDeviceTest, SaveNeverWritesDefaultsForASlotThatCannotBeBuilt)
{
    CProjectDevice slot;
    slot.m_devType = Unsupported();
    const std::string text = SavedText(slot);
    EXPECT_EQ(slot.m_nState, CProjectDevice::kNotCreated);
    EXPECT_NE(text.find("DeviceType=49"), std::string::npos);
    EXPECT_EQ(text.find("Entries"), std::string::npos) << text;
    EXPECT_EQ(text.find("ProjectInfo"), std::string::npos) << text;
}

// Mended: a parked slot whose Load failed lost its parked text and state.
TEST_F(ProjectDeviceTest, ParkedSlotThatCannotReopenKeepsItsText)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_FY35)));
    ASSERT_TRUE(slot.GetParamSet()->SetValue("ConF_othr_Addr", 33));
    slot.SetOpen(false);
    const std::string parked = SavedText(slot);
    {
        CHiddenType hidden(TYPE_FY35);
        EXPECT_EQ(slot.SetOpen(true), CProjectDevice::kOpenFailed);
        EXPECT_EQ(slot.m_nState, CProjectDevice::kParked);
        EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{62938});
        EXPECT_EQ(SavedText(slot), parked) << "saved back unchanged";
    }
    ASSERT_EQ(slot.SetOpen(true), CProjectDevice::kParked);
    EXPECT_EQ(Value(slot, "ConF_othr_Addr"), 33.0f);
}

TEST_F(ProjectDeviceTest, RecreateKeepsTheValuesTheNewTypeHas)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    ASSERT_TRUE(slot.GetParamSet()->SetValue("ConF_othr_Addr", 44));
    ASSERT_TRUE(slot.GetParamSet()->SetValue("PArA_Cntr_Pb", 12.5f));
    ASSERT_TRUE(slot.Recreate(Device(TYPE_QV90P)));
    EXPECT_EQ(slot.m_nState, CProjectDevice::kOpen);
    EXPECT_EQ(slot.m_devType.m_nType, TYPE_QV90P);
    EXPECT_EQ(slot.GetParamSet()->m_Device.m_nType, TYPE_QV90P);
    EXPECT_EQ(Value(slot, "ConF_othr_Addr"), 44.0f);
    EXPECT_EQ(Value(slot, "PArA_Cntr_Pb"), 12.5f);
    EXPECT_NE(slot.GetParamSet()->FindEntry("ConF_othr_DpAdr"), nullptr) << "the Q90P's own entries";
}

// Mended: Recreate released the old device first and left nothing when the new one
// could not be built.
TEST_F(ProjectDeviceTest, RecreateThatFailsRebuildsThePreviousDevice)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    ASSERT_TRUE(slot.GetParamSet()->SetValue("ConF_othr_Addr", 45));
    EXPECT_FALSE(slot.Recreate(Unsupported()));
    ASSERT_EQ(slot.m_nState, CProjectDevice::kOpen);
    EXPECT_EQ(slot.m_devType.m_nType, TYPE_QV90);
    EXPECT_EQ(Value(slot, "ConF_othr_Addr"), 45.0f);
}

TEST_F(ProjectDeviceTest, RuntimeObjectsComeFromTheFactoriesInOrder)
{
    RegisterRecordingRuntime();
    {
        CProjectDevice slot;
        ASSERT_TRUE(slot.Create(Device(TYPE_FY35)));
        ASSERT_NE(slot.GetSimulation(), nullptr);
        ASSERT_NE(slot.GetConnection(), nullptr);
        ASSERT_NE(slot.GetOnline(), nullptr);
        ASSERT_NE(FakeLink(slot.GetConnection()), nullptr);
        ASSERT_NE(FakeEngine(slot.GetOnline()), nullptr);
        EXPECT_EQ(FakeLink(slot.GetConnection())->m_pParamSet, slot.GetParamSet());
        EXPECT_EQ(FakeEngine(slot.GetOnline())->m_pConnection, slot.GetConnection());
        EXPECT_EQ(FakeEngine(slot.GetOnline())->m_pSimulation, slot.GetSimulation());
        EXPECT_EQ(g_pCurrentConnection, slot.GetConnection());
        EXPECT_EQ(g_lastSimulationClass, CRuntimeFactory::ESimulation::Sinta);
        EXPECT_EQ(g_lastEngineClass, CRuntimeFactory::EEngine::Sinta);
        EXPECT_EQ(g_runtimeLog,
                  (std::vector<std::string>{"create simulation 4", "create connection 0", "create engine 4",
                                            "read lists", "interface 42", "identity 42", "pause 0"}));

        // Saving pauses the simulation and waits for the pause before writing.
        g_runtimeLog.clear();
        CVyArchive arc;
        arc.OpenSection("\\Slot");
        ASSERT_TRUE(slot.Save(arc));
        EXPECT_EQ(g_runtimeLog, (std::vector<std::string>{"pause 1", "save state, paused 1", "pause 0"}));
        g_runtimeLog.clear();
        slot.Release();
        EXPECT_EQ(g_runtimeLog,
                  (std::vector<std::string>{"delete engine", "delete connection", "delete simulation 42"}));
        EXPECT_EQ(g_pCurrentConnection, nullptr) << "deleting a connection clears the current one";

        // Loading hands the saved state to the new simulation.
        g_runtimeLog.clear();
        ASSERT_TRUE(arc.EnterSection("\\Slot"));
        ASSERT_TRUE(slot.Load(arc));
        EXPECT_EQ(g_runtimeLog, (std::vector<std::string>{"create simulation 4", "create connection 0",
                                                          "create engine 4", "read lists", "interface 42",
                                                          "load state running", "identity 42", "pause 0"}));
        g_runtimeLog.clear();
    }
    EXPECT_EQ(g_runtimeLog, (std::vector<std::string>{"delete engine", "delete connection", "delete simulation 42"}));
}

TEST_F(ProjectDeviceTest, SintaModuleGetsNoSimulationAndStandsInItsSystem)
{
    RegisterRecordingRuntime();
    struct SCase
    {
        int type;
        bool simulation;
        int moduleContext;
        CRuntimeFactory::EEngine engine;
    };
    for (const SCase& c : {SCase{TYPE_UJ20, false, 1, CRuntimeFactory::EEngine::Module},
                           SCase{TYPE_SN40_C1, false, 0, CRuntimeFactory::EEngine::SintaSystem},
                           SCase{TYPE_QV90, true, 0, CRuntimeFactory::EEngine::Qvx1}}) {
        // The runtime objects need only the two sets, not their server.
        CProjectDevice slot;
        slot.m_pParamSet = std::make_unique<CParamSet>();
        slot.m_pRefParamSet = std::make_unique<CParamSet>();
        slot.m_pParamSet->m_Device.m_nType = c.type;
        slot.m_pParamSet->m_Device.UpdateFamilyFlags();
        slot.CreateRuntime();
        EXPECT_EQ(slot.GetSimulation() != nullptr, c.simulation) << c.type;
        EXPECT_EQ(slot.GetParamSet()->m_Device.m_bModuleContext, c.moduleContext) << c.type;
        EXPECT_EQ(g_lastEngineClass, c.engine) << c.type;
    }
}

TEST_F(ProjectDeviceTest, FamilyClassesFollowTheFirstMatchingRow)
{
    using S = CRuntimeFactory::ESimulation;
    using E = CRuntimeFactory::EEngine;
    struct SCase
    {
        int CDeviceType::*flag; // null: type only
        int type;
        S sim;
        E engine;
    };
    const SCase cases[] = {
        {&CDeviceType::m_bIsNpx, 0, S::Npx, E::Npx},
        {&CDeviceType::m_bIsOrsolanModular, 0, S::Mrx, E::Mrx},
        {&CDeviceType::m_bIsQv800, 0, S::Qv800, E::Qv800},
        {&CDeviceType::m_bIsSintaLine, 0, S::Sinta, E::Sinta},
        {&CDeviceType::m_bIsIrv, 0, S::Irv, E::Qvx1},
        {&CDeviceType::m_bIsSintaModule, 0, S::None, E::Module},
        {&CDeviceType::m_bIsSoftController, 0, S::None, E::Mrx2},
        {&CDeviceType::m_bIsQv98, 0, S::None, E::Qv98},
        {&CDeviceType::m_bIsQv108, 0, S::None, E::Fb},
        {&CDeviceType::m_bIsHlm, 0, S::Hlm, E::Hlm},
        {nullptr, TYPE_SN40_C3, S::None, E::SintaSystem},
        {nullptr, TYPE_QV90, S::Qvx1, E::Qvx1},
    };
    for (const SCase& c : cases) {
        CDeviceType d;
        d.m_nType = c.type;
        if (c.flag)
            d.*c.flag = 1;
        EXPECT_EQ(CRuntimeFactory::ChooseSimulation(d), c.sim) << c.type << " " << (c.flag != nullptr);
        EXPECT_EQ(CRuntimeFactory::ChooseEngine(d), c.engine) << c.type << " " << (c.flag != nullptr);
    }
    // Earlier rows win: a soft controller of the modular family is simulated as modular
    // and polled by its own engine.
    CDeviceType soft;
    soft.m_bIsOrsolanModular = soft.m_bIsSoftController = 1;
    EXPECT_EQ(CRuntimeFactory::ChooseSimulation(soft), S::Mrx);
    EXPECT_EQ(CRuntimeFactory::ChooseEngine(soft), E::Mrx2);
    CDeviceType iso;
    iso.m_bIsQv800Or98 = 1;
    EXPECT_EQ(CRuntimeFactory::ChooseConnection(iso), CRuntimeFactory::EConnection::Iso1745);
    EXPECT_EQ(CRuntimeFactory::ChooseConnection(CDeviceType()), CRuntimeFactory::EConnection::Modbus);
}

TEST_F(ProjectDeviceTest, MultiChannelSimulationGetsTheChannelCount)
{
    RegisterRecordingRuntime();
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    CParamSet* pSet = slot.GetParamSet();
    ASSERT_NE(pSet->AddEntry("ConF_othr_MaxUsedChannels", 77), nullptr);
    pSet->m_iChannel = 4;
    g_runtimeLog.clear();
    slot.InitSimulationValues();
    EXPECT_TRUE(g_runtimeLog.empty()) << "a single-channel device";
    pSet->m_Device.m_bIsMultiChannel = 1;
    pSet->m_iChannel = 4;
    slot.InitSimulationValues();
    const std::string address =
        std::to_string(static_cast<uint32_t>(pSet->GetEntryAddress("ConF_othr_MaxUsedChannels")));
    EXPECT_EQ(g_runtimeLog, (std::vector<std::string>{"write word " + address + " 4", "server 106", "server 105"}));
}

TEST_F(ProjectDeviceTest, WaitSimulationPausedGivesUpAfterTwentyTries)
{
    RegisterRecordingRuntime();
    CProjectDevice slot;
    EXPECT_TRUE(slot.WaitSimulationPaused()) << "no simulation";
    g_nNextApplyAfter = 3;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    CFakeSimulation* pSim = FakeSimulation(slot.GetSimulation());
    ASSERT_NE(pSim, nullptr);
    pSim->m_nPause = 1;
    EXPECT_TRUE(slot.WaitSimulationPaused());
    EXPECT_EQ(pSim->m_nPauseChecks, 4);
    pSim->m_nAppliedAfter = -1;
    pSim->m_nPauseChecks = 0;
    EXPECT_FALSE(slot.WaitSimulationPaused());
    EXPECT_EQ(pSim->m_nPauseChecks, 20);
    g_nNextApplyAfter = 0;
}

} // namespace
