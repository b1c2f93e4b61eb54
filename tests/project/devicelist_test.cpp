// The device list operations on shipped devices (add, swap, remove and the module-table
// rebuild decision) and the stored PLC engineering files of a template folder.
#include "devmodel/paramset.h"
#include "devmodel/vyarchive.h"
#include "project/projectcore.h"
#include "project/storedplcfiles.h"
#include "projecttest.h"

#include <algorithm>

using namespace projecttest;

namespace {

// Four devices, device 0 open and created, the others not created yet.
class DeviceList : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        auto first = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(first->Create(Device(TYPE_QV90)));
        m_project.AppendDevice(std::move(first));
        m_project.SetCurrentDevice(0);
        for (int type : {TYPE_QV90P, TYPE_FY35, TYPE_QV90})
            m_project.AddDevice(Device(type));
        for (int i = 0; i < 4; ++i)
            m_project.m_arrDescriptions[static_cast<size_t>(i)] = "D" + std::to_string(i);
    }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const auto& slot : m_project.m_arrDevices)
            types.push_back(slot->m_devType.m_nType);
        return types;
    }
    // Every pointer of the open list names a slot of the list.
    bool OpenListHoldsOnlySlots() const
    {
        return std::all_of(m_project.m_arrOpenDevices.begin(), m_project.m_arrOpenDevices.end(),
                           [&](const CProjectDevice* p) {
                               if (!p)
                                   return true;
                               for (const auto& slot : m_project.m_arrDevices)
                                   if (slot.get() == p)
                                       return true;
                               return false;
                           });
    }
    CProjectCore m_project;
};

TEST_F(DeviceList, AddSwapAndRemoveKeepTheListsAndTheCurrentDeviceInStep)
{
    CProjectCore& p = m_project;
    EXPECT_EQ(Types(), (std::vector<int>{TYPE_QV90, TYPE_QV90P, TYPE_FY35, TYPE_QV90}));
    EXPECT_EQ(p.GetDevice(3)->m_nState, CProjectDevice::kNotCreated);

    p.SelectDevice(2, false);
    ASSERT_EQ(p.m_nDevice, 2);
    CParamSet* pCurrent = p.m_pParamSet;
    ASSERT_NE(pCurrent, nullptr);

    // The current slot moves to index 3 and stays current there.
    p.SwapDevices(2, 3);
    EXPECT_EQ(Types(), (std::vector<int>{TYPE_QV90, TYPE_QV90P, TYPE_QV90, TYPE_FY35}));
    EXPECT_EQ(p.m_arrDescriptions, (std::vector<std::string>{"D0", "D1", "D3", "D2"}));
    EXPECT_EQ(p.m_nDevice, 3);
    EXPECT_EQ(p.m_pParamSet, pCurrent);
    EXPECT_EQ(pCurrent->m_nDeviceIndex, 3);

    // Slot 0 never moves and indexes outside the list do nothing.
    for (auto [a, b] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 4}, std::pair{-1, 2}, std::pair{2, 2}})
        p.SwapDevices(a, b);
    EXPECT_EQ(Types(), (std::vector<int>{TYPE_QV90, TYPE_QV90P, TYPE_QV90, TYPE_FY35}));

    // A slot below the current one goes: the current index follows.
    p.RemoveDevice(1);
    EXPECT_EQ(Types(), (std::vector<int>{TYPE_QV90, TYPE_QV90, TYPE_FY35}));
    EXPECT_EQ(p.m_arrDescriptions, (std::vector<std::string>{"D0", "D3", "D2"}));
    EXPECT_EQ(p.m_nDevice, 2);
    EXPECT_EQ(p.m_pParamSet, pCurrent);
    EXPECT_EQ(pCurrent->m_nDeviceIndex, 2);
    EXPECT_TRUE(OpenListHoldsOnlySlots());

    // The current slot goes: device 0 becomes current; the slot leaves the open list.
    const CProjectDevice* pGone = p.GetDevice(2);
    p.RemoveDevice(2);
    EXPECT_EQ(p.GetDeviceCount(), 2);
    EXPECT_EQ(p.m_nDevice, 0);
    EXPECT_EQ(p.m_pParamSet, p.GetDevice(0)->GetParamSet());
    EXPECT_EQ(std::count(p.m_arrOpenDevices.begin(), p.m_arrOpenDevices.end(), pGone), 0);
    EXPECT_TRUE(OpenListHoldsOnlySlots());

    // Slot 0 and indexes outside the list stay.
    for (int i : {0, -1, 2, 7})
        p.RemoveDevice(i);
    EXPECT_EQ(Types(), (std::vector<int>{TYPE_QV90, TYPE_QV90}));
    EXPECT_EQ(p.m_pMainParamSet, p.GetDevice(0)->GetParamSet());
}

TEST_F(DeviceList, ProjectWithoutCouplerLosesItsExtraSlotsOnSync)
{
    CProjectCore& p = m_project;
    p.SelectDevice(3, false);
    p.SelectDevice(0, false);
    p.SyncModuleDevices();
    EXPECT_EQ(p.GetDeviceCount(), 1);
    EXPECT_EQ(p.m_arrDescriptions.size(), 1u);
    EXPECT_EQ(p.m_nDevice, 0);
    EXPECT_TRUE(OpenListHoldsOnlySlots());
    // A single device stays as it is.
    CParamSet* pSet = p.m_pParamSet;
    p.SyncModuleDevices();
    EXPECT_EQ(p.GetDeviceCount(), 1);
    EXPECT_EQ(p.m_pParamSet, pSet);
}

TEST(ModuleTable, RebuildDecisionFollowsTheOccupiedPositions)
{
    using E = CProjectCore::SModuleEntry;
    // Slot 0 is the coupler; slots 1 and 2 hold modules with code and version.
    const std::vector<std::pair<int32_t, int>> slots{{0, 0}, {420, 2}, {430, 1}};
    struct Case
    {
        std::vector<E> table;
        bool matches;
    } cases[] = {
        {{{1, 420, 2}, {2, 430, 1}}, true},
        // Empty positions and slots after the last module do not count.
        {{{1, 420, 2}, {2, 0, 0}}, true},
        {{}, true},
        {{{1, 420, 3}, {2, 430, 1}}, false},              // another version
        {{{1, 421, 2}, {2, 430, 1}}, false},              // another module
        {{{1, 420, 2}, {2, 430, 1}, {5, 440, 1}}, false}, // a third module without a slot
        // Mended: a rebuild drops the gaps, so the k-th occupied position is slot k; the
        // table it was built from matches again instead of rebuilding the slots each time.
        {{{1, 420, 2}, {3, 0, 0}, {5, 430, 1}}, true},
        {{{2, 420, 2}, {7, 430, 1}}, true},
        {{{2, 430, 1}, {7, 420, 2}}, false}, // the two modules exchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProjectCore::ModuleTableMatches(c.table, slots), c.matches);
}

TEST_F(ProjectTest, ModulesOfTheOccupiedPositionsFollowInOrder)
{
    // A coupler's table with modules at positions 1, 2 and 5: three module slots.
    std::vector<CProjectCore::SModuleEntry> table{{1, 1, 3}, {2, 2, 1}, {5, 3, 4}};
    const std::vector<std::string> codes{"FY45-000-00000-000", "QV45-000-00000-000", "FY35-000-00000-000"};
    CProjectCore p;
    for (size_t k = 0; k < table.size(); ++k)
        p.AddDevice(CProjectCore::MakeModuleDevice(codes[k], table[k].nOpVersion));
    ASSERT_EQ(p.GetDeviceCount(), 3);
    EXPECT_EQ(p.GetDevice(0)->m_devType.m_nType, TYPE_FY45);
    EXPECT_EQ(p.GetDevice(0)->m_devType.m_nOpVersion, 3);
    // The first releases of the Sinta line are version 2.
    EXPECT_EQ(p.GetDevice(1)->m_devType.m_nType, TYPE_QV45);
    EXPECT_EQ(p.GetDevice(1)->m_devType.m_nOpVersion, 2);
    EXPECT_EQ(p.GetDevice(2)->m_devType.m_nType, TYPE_FY35);
    EXPECT_EQ(p.GetDevice(2)->m_devType.m_nOpVersion, 4);
    EXPECT_EQ(CProjectCore::MakeModuleDevice(codes[0], 1).m_nOpVersion, 2);
    EXPECT_EQ(CProjectCore::MakeModuleDevice("QV90-000-00000-000", 1).m_nOpVersion, 1);
    EXPECT_EQ(p.m_arrDescriptions, (std::vector<std::string>{" ", " ", " "}));
}

// Stored PLC files of a template folder.
class StoredPlcFiles : public ProjectTest
{
protected:
    // A project archive naming the device type, scrambled or not.
    void WriteProject(const char* name, int type, bool scrambled)
    {
        CVyArchive arc;
        arc.m_bDataCrypt = scrambled ? 1 : 0;
        ASSERT_TRUE(arc.OpenSection("\\Devices\\Device0"));
        ASSERT_TRUE(arc.PutString("DeviceCode", "X"));
        ASSERT_TRUE(arc.PutLong("DeviceType", type));
        ASSERT_TRUE(arc.Write(Path(name).c_str()));
    }
    // A header, `blanks` lines, then the scramble switch and the type.
    void WriteLines(const char* name, int blanks, const std::string& type)
    {
        std::string text = "[VyArcHdr]\r\n";
        for (int i = 0; i < blanks; ++i)
            text += "FileName=x\r\n";
        text += "DataCrypt=0\r\n[\\Devices]\r\nDeviceType=" + type + "\r\n";
        WriteFile(m_dir / name, text);
    }
};

TEST_F(StoredPlcFiles, ListsFilesOfTheTypeSortedIgnoringCase)
{
    // The function-block devices' support is taken as installed; files of the folder
    // decide the rest.
    CDeviceType::SetSupportVersionLookup(
        [](int type, int version) { return type == TYPE_QV98 || type == TYPE_QV108 ? (version ? version : 1) : 0; });
    WriteProject("b plain.vkd", TYPE_QV98, false);
    WriteProject("A scrambled.VKD", TYPE_QV98, true);
    WriteProject("c other type.vkd", TYPE_QV108, true);
    WriteProject("d wrong ext.vkt", TYPE_QV98, false);
    WriteLines("e crypt at 20.vkd", 19, "16");
    WriteLines("f crypt after 20.vkd", 20, "16");
    WriteFile(m_dir / "g no header.vkd", "DataCrypt=0\r\nDeviceType=16\r\n");
    WriteFile(m_dir / "h one line.vkd", "[VyArcHdr]" + std::string(1 << 20, 'x'));
    WriteFile(m_dir / "i no type.vkd", "[VyArcHdr]\r\nDataCrypt=0\r\nX=1\r\n");
    fs::create_directory(m_dir / "sub");
    WriteLines("sub/j in a subfolder.vkd", 0, "16");

    std::vector<std::string> files{"stale"};
    const int n = ListStoredPlcFiles(m_dir.string(), "*.VKD", TYPE_QV98, files);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(files,
              (std::vector<std::string>{Path("A scrambled.VKD"), Path("b plain.vkd"), Path("e crypt at 20.vkd")}));

    // The scrambled file's type line is unreadable without unscrambling.
    const std::string scrambled = ReadFile(m_dir / "A scrambled.VKD");
    EXPECT_EQ(scrambled.find("DeviceType"), std::string::npos);

    // Only the two function-block types have stored files.
    files = {"kept"};
    EXPECT_EQ(ListStoredPlcFiles(m_dir.string(), "*.VKD", TYPE_QV90S, files), 0);
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
    CDeviceType::SetSupportVersionLookup(nullptr);
    SetUpTestSuite();
}

} // namespace
