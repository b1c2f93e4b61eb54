// Every path that releases or rebuilds a slot's runtime objects, run under a pump hook
// that acts as the program's pumping does: at each dispatch it checks the project's
// cached objects against what the slots hold and uses them as a message handler would
// (the engine's view list, as the document does when a window goes; the set's
// descriptor, as a view's refresh does). A cached pointer to a deleted object fails the
// check here, and its use is caught by the sanitizer build. Rows re-enter the project
// from the pump with a second type change, a device switch, a save or a deletion, which
// must be refused while the slot is rebuilt.
#include "appcore/locstring.h"
#include "devmodel/paramset.h"
#include "platform/pump.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "projecttest.h"
#include "recordingruntime.h"

#include <functional>
#include <set>

using namespace projecttest;

namespace {

// A link that identifies a device of the given type and reads its values without a line.
class CIdentifyingLink : public CFakeDeviceLink
{
public:
    CIdentifyingLink(CParamSet* pSet, int nType) : CFakeDeviceLink(pSet), m_nType(nType) {}
    int32_t IdentifyDevice(CDeviceType* pDevice, bool) override
    {
        *pDevice = Device(m_nType);
        return 0;
    }
    int32_t ReadAll(CParamSet*) override { return 0; }
    int32_t ReadLockState(int16_t* pState) override
    {
        if (pState)
            *pState = 2;
        return 0;
    }
    int32_t RestoreLock() override { return 0; }

private:
    int m_nType;
};

class CProbedProject : public CProjectCore
{
};

// The progress window as the program has it: while it is shown, each bar step dispatches
// what waits (the program's window lets one message through per step).
class CPumpingSink : public platform::CConsoleProgressSink
{
public:
    void SetPos(int nPos) override
    {
        CConsoleProgressSink::SetPos(nPos);
        if (IsOpen())
            platform::PumpOnce();
    }
    int StepIt() override
    {
        const int n = CConsoleProgressSink::StepIt();
        if (IsOpen())
            platform::PumpOnce();
        return n;
    }
};

struct SProbe
{
    int nPumps = 0;
    std::vector<std::string> faults;
};

// What every dispatch may see: each cached object is null or one that a slot holds now.
void CheckCached(CProjectCore& p, SProbe& probe, const std::string& where)
{
    ++probe.nPumps;
    std::set<const void*> live;
    for (const auto& pSlot : p.m_arrDevices) {
        live.insert(pSlot->GetParamSet());
        live.insert(pSlot->GetRefParamSet());
        live.insert(pSlot->GetSimulation());
        live.insert(pSlot->GetConnection());
        live.insert(pSlot->GetOnline());
    }
    const struct
    {
        const char* name;
        const void* p;
    } cached[] = {{"parameter set", p.m_pParamSet},          {"reference copy", p.m_pRefParamSet},
                  {"main parameter set", p.m_pMainParamSet}, {"simulation", p.m_pSimulation},
                  {"connection", p.m_pConnection},           {"online engine", p.m_pOnline}};
    for (const auto& c : cached)
        if (c.p && live.count(c.p) == 0)
            probe.faults.push_back(where + ": the cached " + c.name + " was deleted");
    if (!probe.faults.empty())
        return; // using a freed object would only crash the test
    if (p.m_pOnline)
        p.m_pOnline->DetachView(nullptr);
    if (p.m_pParamSet)
        (void)p.m_pParamSet->m_Device.m_nType;
}

class SlotRelease : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        RegisterRecordingRuntime();
        g_nNextApplyAfter = 2; // a pause is seen after two looks: parking waits and pumps
    }
    void TearDown() override
    {
        platform::ClearPumpHook();
        g_nNextApplyAfter = 0;
        ProjectTest::TearDown();
    }
    // A project of a Q90S and two Q90P modules, the first module current.
    void Build(CProbedProject& p)
    {
        auto first = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(first->Create(Device(TYPE_QV90)));
        p.AppendDevice(std::move(first));
        for (int i = 0; i < 2; ++i) {
            auto slot = std::make_unique<CProjectDevice>();
            slot->m_devType = Device(TYPE_QV90P);
            p.AppendDevice(std::move(slot));
        }
        p.SetCurrentDevice(0);
    }
};

TEST_F(SlotRelease, NothingDispatchedDuringAReleaseOrRebuildSeesADeletedObject)
{
    struct SCase
    {
        const char* what;
        // Runs the path; the progress window is open around it, as in the program.
        std::function<void(CProbedProject&)> run;
        // Called once, at the first dispatch (null: none).
        std::function<void(CProbedProject&)> reenter;
        // What must hold afterwards.
        std::function<void(CProbedProject&)> check;
    };
    const std::string saved = Path("saved.vkt");
    const SCase cases[] = {
        {"type change of the current device",
         [](CProbedProject& p) { EXPECT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false)); }, nullptr,
         [](CProbedProject& p) { EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, TYPE_FY35); }},
        {"type change of a module",
         [](CProbedProject& p) {
             p.SelectDevice(1, false);
             ASSERT_EQ(p.m_nDevice, 1);
             EXPECT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false));
         },
         nullptr,
         [](CProbedProject& p) {
             EXPECT_EQ(p.m_nDevice, 1);
             EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, TYPE_FY35);
             EXPECT_EQ(p.m_pMainParamSet, p.GetDevice(0)->GetParamSet());
         }},
        {"batch read of a device of another type",
         [](CProbedProject& p) {
             g_appState.m_bBatchMode = true;
             CRuntimeFactory::SetConnectionFactory([](CRuntimeFactory::EConnection, CParamSet& set) {
                 return std::unique_ptr<IDeviceLink>(std::make_unique<CIdentifyingLink>(&set, TYPE_QV90P));
             });
             // The slot's link is made again with the factory above.
             ASSERT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false));
             EXPECT_EQ(p.ReadFromDevice(false), 0);
         },
         nullptr, [](CProbedProject& p) { EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, TYPE_QV90P); }},
        {"device switch that parks a module",
         [](CProbedProject& p) {
             for (int i = 0; i < 4; ++i) {
                 auto slot = std::make_unique<CProjectDevice>();
                 slot->m_devType = Device(TYPE_FY35);
                 p.AppendDevice(std::move(slot));
             }
             for (int i = 1; i <= 6; ++i)
                 p.SelectDevice(i, false);
         },
         nullptr,
         [](CProbedProject& p) {
             EXPECT_EQ(p.m_nDevice, 6);
             EXPECT_EQ(p.GetDevice(1)->m_nState, CProjectDevice::kParked);
             EXPECT_EQ(p.GetDevice(2)->m_nState, CProjectDevice::kParked);
         }},
        {"current module removed",
         [](CProbedProject& p) {
             p.SelectDevice(2, false);
             p.RemoveDevice(2);
         },
         nullptr, [](CProbedProject& p) { EXPECT_EQ(p.m_nDevice, 0); }},
        {"project closed",
         [](CProbedProject& p) {
             p.SelectDevice(1, false);
             p.RemoveAllDevices();
         },
         nullptr, [](CProbedProject& p) { EXPECT_EQ(p.GetDeviceCount(), 0); }},
        {"type change, a second one asked for meanwhile",
         [](CProbedProject& p) { EXPECT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false)); },
         [](CProbedProject& p) { EXPECT_FALSE(p.ChangeDeviceType(Device(TYPE_QV90P), false)); },
         [](CProbedProject& p) { EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, TYPE_FY35); }},
        {"type change, a device switch meanwhile",
         [](CProbedProject& p) { EXPECT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false)); },
         [](CProbedProject& p) { p.SelectDevice(1, false); },
         [](CProbedProject& p) {
             EXPECT_EQ(p.m_nDevice, 0);
             EXPECT_EQ(p.GetDevice(1)->m_nState, CProjectDevice::kNotCreated);
         }},
        {"type change, a save meanwhile",
         [](CProbedProject& p) { EXPECT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false)); },
         [saved](CProbedProject& p) { EXPECT_FALSE(p.SaveProject(saved, -1)); },
         [saved](CProbedProject& p) {
             EXPECT_FALSE(fs::exists(saved));
             EXPECT_TRUE(p.SaveProject(saved, -1)) << "saved once the device stands";
         }},
        {"type change, the device deleted meanwhile",
         [](CProbedProject& p) { EXPECT_TRUE(p.ChangeDeviceType(Device(TYPE_FY35), false)); },
         [](CProbedProject& p) { p.DeleteDevice(0); },
         [](CProbedProject& p) {
             EXPECT_EQ(p.GetDeviceCount(), 3);
             EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, TYPE_FY35);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterRecordingRuntime();
        g_appState.m_bBatchMode = false;
        fs::remove(saved);
        CPumpingSink sink;
        platform::SetProgressSink(0, &sink);
        CProbedProject p;
        Build(p);
        SProbe probe;
        bool bReentered = false;
        platform::SetPumpHook([&] {
            CheckCached(p, probe, c.what);
            if (c.reenter && !bReentered) {
                bReentered = true;
                c.reenter(p);
            }
        });
        sink.Show(264);
        c.run(p);
        sink.Close();
        platform::ClearPumpHook();
        EXPECT_GT(probe.nPumps, 0) << "the path dispatched nothing";
        EXPECT_TRUE(probe.faults.empty()) << probe.faults.front();
        if (c.reenter) {
            EXPECT_TRUE(bReentered);
        }
        // Afterwards the cached objects are the current slot's again.
        CheckCached(p, probe, std::string(c.what) + ", after");
        EXPECT_TRUE(probe.faults.empty()) << probe.faults.back();
        if (p.m_pDevice) {
            EXPECT_EQ(p.m_pParamSet, p.m_pDevice->GetParamSet());
            EXPECT_EQ(p.m_pOnline, p.m_pDevice->GetOnline());
            EXPECT_EQ(p.m_pConnection, p.m_pDevice->GetConnection());
            EXPECT_EQ(p.m_pSimulation, p.m_pDevice->GetSimulation());
        }
        c.check(p);
        p.RemoveAllDevices();
        platform::SetProgressSink(0, &m_progress);
    }
    g_appState.m_bBatchMode = false;
}

// A project whose questions are recorded: a batch transfer must ask none of them.
class CAskingProject : public CProjectCore
{
public:
    std::vector<unsigned> m_asked;

protected:
    int AskDeviceDifference(const CDeviceType&, const CDeviceType&, unsigned nTextId, bool) override
    {
        m_asked.push_back(nTextId);
        return CCorePrompts::kIdYes;
    }
    bool AskAccessCode(int, std::string&) override
    {
        m_asked.push_back(0);
        return false;
    }
};

int WithoutNpxSupport(int type, int version)
{
    return type == TYPE_NPX ? 0 : InstalledServerVersion(type, version);
}

// In batch mode no transfer asks anything, whatever the device found: the answer the run
// takes and the reason go into the log. Mended: the read of a type this edition does not
// offer opened the compare dialog and waited for a click.
TEST_F(SlotRelease, BatchTransfersAskNoQuestionWhateverTheDevice)
{
    CDeviceType::SetSupportVersionLookup(WithoutNpxSupport);
    struct SCase
    {
        const char* what;
        int nDevice; // the type the line's device reports
        bool bRead;
        int nResult;    // 0 done, -1 failed
        unsigned nLog;  // a message the log must hold (0: none)
        int nTypeAfter; // the project's type afterwards
    };
    const SCase cases[] = {
        {"read, the same type", TYPE_QV90, true, 0, 0, TYPE_QV90},
        {"read, another supported type", TYPE_FY35, true, 0, 0, TYPE_FY35},
        {"read, a type without support here", TYPE_NPX, true, -1, IDP_DEVICE_NOT_SUPPORTED, TYPE_QV90},
        {"write, another supported type", TYPE_FY35, false, -1, IDS_BATCH_WRONG_DEVICE, TYPE_QV90},
        {"write, a type without support here", TYPE_NPX, false, -1, IDS_BATCH_WRONG_DEVICE, TYPE_QV90},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterRecordingRuntime();
        CRuntimeFactory::SetConnectionFactory([&c](CRuntimeFactory::EConnection, CParamSet& set) {
            return std::unique_ptr<IDeviceLink>(std::make_unique<CIdentifyingLink>(&set, c.nDevice));
        });
        g_appState.m_bBatchMode = true;
        CAskingProject p;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV90)));
        p.AppendDevice(std::move(slot));
        p.SetCurrentDevice(0);
        m_progress.SetLogText({});
        m_prompts.m_ids.clear();
        m_prompts.m_texts.clear();
        const int result = c.bRead ? p.ReadFromDevice(false) : p.WriteToDevice(false);
        EXPECT_EQ(result == 0 ? 0 : -1, c.nResult);
        EXPECT_TRUE(p.m_asked.empty()) << "asked " << p.m_asked.front();
        EXPECT_TRUE(m_prompts.m_ids.empty()) << "asked " << m_prompts.m_ids.front();
        EXPECT_TRUE(m_prompts.m_texts.empty()) << "asked " << m_prompts.m_texts.front();
        if (c.nLog != 0) {
            const std::string log = m_progress.GetLog();
            EXPECT_NE(log.find(ResText(c.nLog).substr(0, 20)), std::string::npos) << log;
            // The device found is named.
            EXPECT_NE(log.find(Device(c.nDevice).m_strDisplayTexts[0]), std::string::npos) << log;
        }
        ASSERT_NE(p.m_pParamSet, nullptr);
        EXPECT_EQ(p.m_pParamSet->m_Device.m_nType, c.nTypeAfter);
    }
    g_appState.m_bBatchMode = false;
    CDeviceType::SetSupportVersionLookup(nullptr);
    if (!CDeviceType::DetectDeviceSupport())
        CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
}

} // namespace
