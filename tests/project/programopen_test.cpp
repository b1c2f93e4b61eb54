// A project of many QV 90P devices opened the way the program opens it (File Open through
// the document, the progress window, the family simulations registered), against the core
// open of the same file: every device listed with the same values, the parked devices'
// text the same plus their simulation's part as the file holds it, the progress counter in
// order, a simulation made only for the slots that stay open, nothing of any device's
// simulation lost by a save, and a damaged device failing the whole open as before.
#include "devmodel/paramset.h"
#include "devmodel/vyarchive.h"
#include "common/manydevices.h"
#include "mainwindowtest.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "project/vaskoradoc.h"
#include "projecttest.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"
#include "ui/progressdlg.h"

#include <QApplication>
#include <QDialog>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace projecttest;

namespace {

constexpr int kOpenSlots = static_cast<int>(CProjectCore::kOpenListSize);

// The program's progress window, recording the counter texts it is given, in order.
class CCounterDlg : public CProgressDlg
{
public:
    void SetCounter(int n, int nTotal) override
    {
        m_counters.emplace_back(n, nTotal);
        CProgressDlg::SetCounter(n, nTotal);
    }
    std::vector<std::pair<int, int>> m_counters;
};

// The family simulations as the program registers them, counting those made.
int g_nSimulationsMade = 0;
void InstallCountedSimulations()
{
    CRuntimeFactory::SetSimulationFactory(
        [](CRuntimeFactory::ESimulation kind, const CDeviceType& device) -> std::unique_ptr<ISimulationControl> {
            std::unique_ptr<CSimulation> sim(NewFamilySimulation(kind));
            if (!sim)
                return nullptr;
            ++g_nSimulationsMade;
            sim->SetPause(1);
            sim->Attach(&device);
            return sim;
        });
}

using testutil::DeviceSection;
using testutil::IsBelow;

// The sections of `arc` below `from` (with it), re-rooted at "\Slot" and written as text:
// with bSimulation only the subsection "Simulation" and below, else everything but it.
std::string PartText(CVyArchive& arc, const std::string& from, bool bSimulation)
{
    CVyArchive part;
    part.m_nFileVersion = 3;
    part.m_bEscape = 1;
    const std::string simulation = from + "\\Simulation";
    for (size_t s = 0; s < arc.GetSectionCount(); ++s) {
        const std::string& path = arc.GetSectionPath(s);
        if (!IsBelow(path, from) || IsBelow(path, simulation) != bSimulation)
            continue;
        part.OpenSection("\\Slot" + path.substr(from.size()));
        arc.GetSection(s)->CopyInto(*part.GetCurrentSection());
    }
    std::string text;
    EXPECT_TRUE(part.WriteToText(text, "slot"));
    const size_t first = text.find("[\\Slot");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The text a slot's save writes, without or only with its simulation's part.
std::string SlotText(CProjectDevice& slot, bool bSimulation)
{
    CVyArchive arc;
    arc.m_nFileVersion = 3;
    arc.m_bEscape = 1;
    arc.OpenSection("\\Slot");
    EXPECT_TRUE(slot.Save(arc));
    return PartText(arc, "\\Slot", bSimulation);
}

void ExpectSameValues(const CParamSet& a, const CParamSet& b, int i)
{
    ASSERT_EQ(a.m_Entries.size(), b.m_Entries.size()) << "device " << i;
    for (size_t k = 0; k < a.m_Entries.size(); ++k) {
        const CParamEntry& x = *a.m_Entries[k];
        const CParamEntry& y = *b.m_Entries[k];
        ASSERT_EQ(x.m_strEntryName, y.m_strEntryName) << "device " << i;
        EXPECT_TRUE(x.IsEqual(y)) << "device " << i << " " << x.m_strEntryName;
        EXPECT_EQ(x.m_nAttributes, y.m_nAttributes) << "device " << i << " " << x.m_strEntryName;
    }
    EXPECT_EQ(a.m_iChannel, b.m_iChannel) << "device " << i;
    EXPECT_EQ(a.m_strDescription, b.m_strDescription) << "device " << i;
}

class ProgramOpen : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_options.m_bVisibleOpenInfo = false;
        g_nSimulationsMade = 0;
        InstallCountedSimulations();
        platform::SetProgressSink(0, &m_dlg);
    }
    void TearDown() override
    {
        m_dlg.Close();
        platform::SetProgressSink(0, &m_progress);
        MainWindowTest::TearDown();
    }
    CVaskoraDoc* Doc() const
    {
        const auto& docs = m_pTemplate->GetDocuments();
        return docs.empty() ? nullptr : dynamic_cast<CVaskoraDoc*>(docs.front());
    }
    // A project of n QV 90P made from one device saved with its simulation: device i
    // with the address 10 + i % 200, the description "Device i" and its simulation's
    // plant named "Plant i"; `edit` may change device i's section afterwards.
    std::string MakeProject(int n, const std::function<void(CVyArchive&, int)>& edit = {})
    {
        const std::string one = Path("one.vkt");
        if (!fs::exists(one)) {
            CProjectCore project;
            auto slot = std::make_unique<CProjectDevice>();
            EXPECT_TRUE(slot->Create(Device(TYPE_QV90P)));
            EXPECT_NE(slot->GetSimulation(), nullptr);
            project.AppendDevice(std::move(slot));
            project.SetCurrentDevice(0);
            EXPECT_TRUE(project.SaveProject(one, -1));
        }
        CVyArchive src;
        src.m_bEscape = 1;
        EXPECT_TRUE(src.Read(one.c_str()));
        CVyArchive arc;
        testutil::FillManyDevices(arc, src, n, [&](CVyArchive& out, int i, const std::string& base) {
            EXPECT_TRUE(out.EnterSection(base + "\\Entries"));
            out.PutLongPair("ConF_othr_Addr", 10 + i % 200, 0);
            EXPECT_TRUE(out.EnterSection(base + "\\ProjectInfo"));
            out.PutString("Description", "Device " + std::to_string(i));
            EXPECT_TRUE(out.EnterSection(base + "\\Simulation\\Plant"));
            out.PutString("Name", "Plant " + std::to_string(i));
            if (edit) {
                EXPECT_TRUE(out.EnterSection(base));
                edit(out, i);
            }
        });
        const std::string path = Path(("devices" + std::to_string(n) + ".vkt").c_str());
        EXPECT_TRUE(arc.Write(path.c_str()));
        return path;
    }

    CCounterDlg m_dlg;
};

TEST_F(ProgramOpen, EveryDeviceAsTheCoreOpensItCounterInOrderSimulationsOnlyForTheOpenSlots)
{
    const int n = kManyDevices;
    const std::string file = MakeProject(n);
    g_nSimulationsMade = 0;
    ASSERT_EQ(WaitForChildren(0), 0);

    ASSERT_NE(m_pApp->OpenDocumentFile(file.c_str()), nullptr);
    QApplication::processEvents();
    CVaskoraDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->GetDeviceCount(), n);
    EXPECT_FALSE(m_dlg.IsOpen());

    // The counter in order, each device once.
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < n; ++i)
        expected.emplace_back(i + 1, n);
    EXPECT_EQ(m_dlg.m_counters, expected);

    // A simulation (with its server) only for the slots that stay open; the parked slots'
    // device servers have ended: one device server and one simulation server per open slot.
    EXPECT_EQ(g_nSimulationsMade, kOpenSlots);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(pDoc->GetDevice(i)->m_nState, i < kOpenSlots ? CProjectDevice::kOpen : CProjectDevice::kParked) << i;
        EXPECT_EQ(pDoc->GetDevice(i)->GetSimulation() != nullptr, i < kOpenSlots) << i;
        EXPECT_EQ(pDoc->m_arrDescriptions[static_cast<size_t>(i)], "Device " + std::to_string(i));
    }
    EXPECT_EQ(WaitForChildren(2 * kOpenSlots), 2 * kOpenSlots);

    // The core open of the same file (no simulations): the same values in the open sets
    // and their reference copies, the same parked text apart from the simulation's part,
    // which in the program is the device's simulation section of the file as it stands.
    CRuntimeFactory::Reset();
    CProjectCore core;
    {
        platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        ASSERT_TRUE(core.ReadProject(file));
        platform::SetProgressSink(0, &m_dlg);
    }
    ASSERT_EQ(core.GetDeviceCount(), n);
    CVyArchive source;
    source.m_bEscape = 1;
    ASSERT_TRUE(source.Read(file.c_str()));
    for (int i = 0; i < n; ++i) {
        CProjectDevice& a = *pDoc->GetDevice(i);
        CProjectDevice& b = *core.GetDevice(i);
        ASSERT_EQ(a.m_nState, b.m_nState) << i;
        if (a.m_nState == CProjectDevice::kOpen) {
            ExpectSameValues(*a.GetParamSet(), *b.GetParamSet(), i);
            ExpectSameValues(*a.GetRefParamSet(), *b.GetRefParamSet(), i);
        } else {
            EXPECT_EQ(SlotText(a, false), SlotText(b, false)) << "device " << i;
            const std::string simulation = SlotText(a, true);
            EXPECT_NE(simulation.find("Plant " + std::to_string(i)), std::string::npos) << i;
            EXPECT_EQ(simulation, PartText(source, DeviceSection(i), true)) << "device " << i;
        }
    }

    // Saved again, every device keeps its own simulation's part: the parked ones as the
    // file held it, the open ones through their simulation.
    const std::string saved = Path("saved.vkt");
    ASSERT_TRUE(pDoc->OnSaveDocument(saved));
    CVyArchive again;
    again.m_bEscape = 1;
    ASSERT_TRUE(again.Read(saved.c_str()));
    for (int i = 0; i < n; ++i) {
        const std::string base = DeviceSection(i);
        ASSERT_TRUE(again.EnterSection(base + "\\Simulation\\Plant")) << i;
        std::string name;
        EXPECT_TRUE(again.GetString("Name", name));
        EXPECT_EQ(name, "Plant " + std::to_string(i));
        if (i >= kOpenSlots) {
            EXPECT_EQ(PartText(again, base, true), PartText(source, base, true)) << "device " << i;
        }
    }

    // A parked device opened: its simulation is made then, with the project's part.
    InstallCountedSimulations();
    pDoc->SelectDevice(n - 1, false);
    ASSERT_EQ(pDoc->m_nDevice, n - 1);
    EXPECT_EQ(pDoc->m_pParamSet->GetValue("ConF_othr_Addr"), 10 + (n - 1) % 200);
    EXPECT_EQ(g_nSimulationsMade, kOpenSlots + 1);
    ASSERT_NE(pDoc->GetDevice(n - 1)->GetSimulation(), nullptr);
    auto* pSim = dynamic_cast<CSimulation*>(pDoc->GetDevice(n - 1)->GetSimulation());
    ASSERT_NE(pSim, nullptr);
    ASSERT_NE(pSim->GetPlantAdapter(0), nullptr);
    EXPECT_EQ(pSim->GetPlantAdapter(0)->m_strName, "Plant " + std::to_string(n - 1));
}

TEST_F(ProgramOpen, ADamagedDeviceFailsTheOpenAsBeforeAndLeavesNoServer)
{
    const int n = 8;
    // A device of a version that is not installed: the first, the last open, the first
    // parked and the last place.
    for (const int damaged : {0, kOpenSlots - 1, kOpenSlots, n - 1}) {
        const std::string file = MakeProject(n, [damaged](CVyArchive& arc, int i) {
            if (i == damaged)
                arc.PutLong("DeviceOpVersion", 77);
        });
        ASSERT_EQ(WaitForChildren(0), 0);
        m_prompts.m_ids.clear();
        m_dlg.m_counters.clear();
        EXPECT_EQ(m_pApp->OpenDocumentFile(file.c_str()), nullptr) << damaged;
        QApplication::processEvents();
        EXPECT_EQ(Doc(), nullptr) << damaged;
        EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{IDP_NO_DEVICE_SUPPORT}) << damaged;
        // The open went as far as the damaged device, in order.
        ASSERT_FALSE(m_dlg.m_counters.empty());
        EXPECT_EQ(m_dlg.m_counters.back(), std::make_pair(damaged + 1, n)) << damaged;
        EXPECT_FALSE(m_dlg.IsOpen());
        EXPECT_EQ(WaitForChildren(0), 0) << "a server left running after device " << damaged;
    }
}

} // namespace
