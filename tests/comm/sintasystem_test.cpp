// A Sinta system on the line: the coupler's server answers (order codes to hardware codes
// and back, module records by slot), the module list the coupler reports, the transfer of
// every module behind the coupler over Modbus TCP, and the project's module slots kept in
// step with the coupler's table. Everything the devices answer comes from the family data
// through the real servers and the emulator.
#include "app/commsetup.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "comm/interfacesettings.h"
#include "comm/tolvane.h"
#include "devmodel/callprotocol.h"
#include "devmodel/desctree.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "project/couplermodules.h"
#include "project/projectcore.h"
#include "project/runtimefactory.h"
#include "project/sintamodulelist.h"
#include "projecttest.h"

#include <map>
#include <set>

using namespace projecttest;

namespace {

class CSystemProject : public CProjectCore
{
public:
    // The module selection: records chosen by the test (empty: the core's own choice).
    std::vector<int> m_choose;
    bool m_bCancel = false;
    std::vector<SCouplerModule> m_offered;

protected:
    bool ChooseModules(std::vector<SCouplerModule>& modules) override
    {
        m_offered = modules;
        if (m_bCancel)
            return false;
        if (m_choose.empty())
            return CProjectCore::ChooseModules(modules);
        for (size_t k = 0; k < modules.size(); ++k)
            modules[k].dwSelected = 0;
        for (int k : m_choose)
            if (k >= 0 && static_cast<size_t>(k) < modules.size())
                modules[static_cast<size_t>(k)].dwSelected = 1;
        return true;
    }
};

class SintaSystem : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
    }
    void TearDown() override
    {
        m_project.RemoveAllDevices();
        m_second.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        g_appState.m_bBatchMode = false;
        ProjectTest::TearDown();
    }
    // The emulator with a system of the coupler type and the module types from address 1.
    void StartSystem(int coupler, const std::vector<int>& modules)
    {
        std::string system = "1:" + std::to_string(coupler) + ":";
        for (size_t k = 0; k < modules.size(); ++k)
            system += (k ? "," : "") + std::to_string(modules[k]);
        ASSERT_TRUE(m_emulator.Start({"--sinta", system, "--tcp"})) << m_emulator.Error();
        UseEmulator();
    }
    void UseEmulator()
    {
        CInterfaceSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        s.m_nAddress = 1;
        s.m_nModuleIndex = 0;
        s.m_lTimeout = 500;
        g_InterfaceSettings = s;
    }
    // A project of the coupler with its table filled for the modules and a slot for each.
    void MakeSystem(CProjectCore& p, int coupler, const std::vector<int>& modules)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(coupler)));
        p.AppendDevice(std::move(slot));
        p.SetCurrentDevice(0);
        CParamSet& set = *p.m_pParamSet;
        for (size_t k = 0; k < modules.size(); ++k) {
            const CDeviceType module = Device(modules[k]);
            const int i = static_cast<int>(k) + 1;
            ASSERT_TRUE(set.SetValue("ConF_Modl_HWTp", static_cast<float>(set.SendOrderCode(module.m_strHwCode)), i));
            ASSERT_TRUE(set.SetValue("ConF_Modl_MAdr", static_cast<float>(i), i));
            ASSERT_TRUE(set.SetValue("ConF_Modl_Aend", static_cast<float>(module.m_nOpVersion), i));
            p.AddDevice(module);
        }
        ASSERT_TRUE(set.SetValue("ConF_Cplr_MCnt", static_cast<float>(modules.size())));
        // The slot loaded its family's interface.
        if (m_emulator.IsRunning())
            UseEmulator();
    }
    // The units the log shows requests for.
    std::map<int, int> RequestsPerUnit(const char* function)
    {
        std::map<int, int> units;
        for (const std::string& l : m_emulator.LogLines({function}))
            if (const size_t at = l.find(" unit "); at != std::string::npos)
                ++units[std::atoi(l.c_str() + at + 6)];
        return units;
    }
    static std::string Text(unsigned nId, std::initializer_list<CFormatArg> args)
    {
        CLocString s;
        s.FormatResList(nId, args);
        return s;
    }

    CSystemProject m_project, m_second;
    CEmulatorProcess m_emulator;
};

// ---- the coupler's server ------------------------------------------------------------------

TEST_F(SintaSystem, ServerTurnsOrderCodesIntoHardwareCodesAndBack)
{
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_SN40_C2)));
    CParamSet& set = *slot->GetParamSet();
    struct Case
    {
        std::string code;
        int32_t hw;
    } cases[] = {
        {"SN40-000-20000-000", 20}, {"SN40-000-41000-000", 41}, {"SN40-000-40020-000", 40},
        {"JR58420000", 42},         {"JR58450000", 45},         {"JR58400000", 40},
        // The line devices on the bus, as the set sends them (normalised).
        {"QV45-111-20000-B00", 50}, {"FY45-000-00000-000", 51}, {"FY35-000-00000-043", 52},
        // Nothing the coupler knows.
        {"QV90-000-00000-000", 0},  {"SN40-112-00000-000", 0},  {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.SendOrderCode(c.code), c.hw) << c.code;
    // 138 gives each module's order code, which 137 turns back into the code; the types
    // sold outside the customer's edition decode from it.
    for (int t : {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ30, TYPE_UJ31, TYPE_UJ35, TYPE_UJ36, TYPE_UJ40,
                  TYPE_UJ41, TYPE_UJ42, TYPE_UJ43, TYPE_UJ44, TYPE_UJ45}) {
        const int code = t - 1000;
        std::string text;
        ASSERT_TRUE(set.GetOptionText(code, text));
        EXPECT_EQ(set.SendOrderCode(text), code) << text;
        if (t <= TYPE_UJ41) {
            CDeviceType d;
            d.m_strHwCode = text;
            d.SetFromOrderCode(false);
            EXPECT_EQ(d.m_nType, t) << text;
        }
    }
    std::string unknown;
    EXPECT_FALSE(set.GetOptionText(99, unknown));
    EXPECT_EQ(unknown, "unbekannt");
}

// The UJ42, UJ44 and UJ45 are sold in the customer's edition only: there their support
// is found and the coupler's order codes of them, the customer's, decode to them.
TEST_F(SintaSystem, CustomerOnlyModulesAreFoundAndDecodedInTheBrisaEdition)
{
    for (int t : {TYPE_UJ42, TYPE_UJ44, TYPE_UJ45})
        EXPECT_EQ(CDeviceType::FindSupportVersion(t, 0), 0) << t << " outside the edition";
    g_options.m_bEditionBrisa = true;
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_SN40_C2)));
    CParamSet& set = *slot->GetParamSet();
    for (int t : {TYPE_UJ42, TYPE_UJ44, TYPE_UJ45}) {
        EXPECT_EQ(CDeviceType::FindSupportVersion(t, 0), 2) << t;
        std::string code;
        ASSERT_TRUE(set.GetOptionText(t - 1000, code));
        CDeviceType d;
        d.m_strHwCode = code;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, t) << code;
        // The edition's own code of the type gives the same hardware code.
        const CDeviceType shipped = Device(t);
        EXPECT_EQ(set.SendOrderCode(shipped.m_strHwCode), t - 1000) << shipped.m_strHwCode;
    }
    slot.reset();
    g_options.m_bEditionBrisa = false;
    CDeviceType::DetectDeviceSupport();
}

TEST_F(SintaSystem, ServerDescribesEachModuleFromTheTypeInItsSlot)
{
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_SN40_C2)));
    CParamSet& set = *slot->GetParamSet();
    // Slots 1, 2 and 4 filled, slot 3 empty.
    const int codes[] = {40, 36, 0, 45};
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(set.SetValue("ConF_Modl_HWTp", static_cast<float>(codes[i - 1]), i));
    struct Expect
    {
        int n;
        int32_t result, code, kind;
        int in, inAddr, out, outAddr;
    } cases[] = {
        // Floats by float index from 0x100, 16 a slot; words by register from 0x1000 and
        // outputs from 0x1400.
        {1, 0, 40, 1280, 4, 0x100, 0, 0},
        {2, 0, 36, 256, 3, 0x1010, 2, 0x1410},
        {3, -1, 0, 0, 0, 0, 0, 0},
        {4, 0, 45, 1280, 16, 0x130, 0, 0},
        {0, -1, 0, 0, 0, 0, 0, 0},
        {63, -1, 0, 0, 0, 0, 0, 0},
    };
    for (const Expect& e : cases) {
        auto x = set.m_Server.Lock();
        ASSERT_TRUE(x.IsConnected());
        EXPECT_EQ(x.Call(ECallFn::ModuleRecord, e.n), e.result) << e.n;
        if (e.result != 0)
            continue;
        EXPECT_EQ(x.GetI16(0), e.code) << e.n;
        EXPECT_EQ(x.GetI32(2), e.kind) << e.n;
        EXPECT_EQ(x.GetU16(8), e.in) << e.n;
        EXPECT_EQ(x.GetU16(10), e.inAddr) << e.n;
        EXPECT_EQ(x.GetU16(14), e.out) << e.n;
        EXPECT_EQ(x.GetU16(16), e.outAddr) << e.n;
    }
}

// ---- the module list -----------------------------------------------------------------------

TEST_F(SintaSystem, ModuleListHoldsTypeAddressAndStateOfEachModuleInBusOrder)
{
    StartSystem(TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ36, TYPE_UJ20});
    MakeSystem(m_project, TYPE_SN40_C2, {});
    m_emulator.Ok("modulestate 2 0 5");
    m_emulator.Ok("modulestate 3 7 0");
    m_emulator.Ok("modulestate 4 2 8");
    std::vector<SCouplerModule> list;
    ASSERT_EQ(m_project.ReadModuleList(list), 0) << m_progress.GetLog();
    ASSERT_EQ(list.size(), 3u);
    const uint16_t hw[] = {40, 36, 20}, block[] = {0x100, 0x1010, 0x120}, state[] = {0, 7, 2}, errors[] = {5, 0, 8};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(list[k].wHwType, hw[k]) << k;
        EXPECT_EQ(list[k].wBlock, block[k]) << k;
        EXPECT_EQ(list[k].wBusAddress, k + 1) << k;
        EXPECT_EQ(list[k].wState, state[k]) << k;
        EXPECT_EQ(list[k].wErrors, errors[k]) << k;
        EXPECT_EQ(list[k].dwSelected, 0u) << k;
    }
    // The coupler answered, no module.
    const std::map<int, int> reads = RequestsPerUnit("fc 3 ");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads.begin()->first, 1);
}

TEST_F(SintaSystem, ModuleListWithoutModulesIsEmpty)
{
    StartSystem(TYPE_SN40_C2, {});
    MakeSystem(m_project, TYPE_SN40_C2, {});
    std::vector<SCouplerModule> list(2);
    EXPECT_EQ(m_project.ReadModuleList(list), 0) << m_progress.GetLog();
    EXPECT_TRUE(list.empty());
}

// Mended: the count and every read are checked; a failure closes the line, keeps no
// records and says why in exactly one log line: the count read, or the driver's error.
TEST_F(SintaSystem, ModuleListRefusesABadCountAndFailedReads)
{
    StartSystem(TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41, TYPE_UJ20});
    MakeSystem(m_project, TYPE_SN40_C2, {});
    const CParamSet& set = *m_project.m_pParamSet;
    const auto countReg = std::to_string(set.GetEntryId("ConF_Cplr_MCnt") & 0xFFFF);
    const auto second = std::to_string(set.GetEntryId("ConF_Modl_MAdr", 2) & 0xFFFF);
    struct Case
    {
        std::string fault;
        std::string line; // the one log line the failure writes
    } cases[] = {
        {"fault 1 3 " + countReg + " once word 63", Text(63310, {63})},     // more than a coupler holds
        {"fault 1 3 " + countReg + " once word 65535", Text(63310, {-1})},  // a negative count
        {"fault 1 3 " + countReg + " once word 32768", Text(63310, {-32768})},
        {"fault 1 3 " + second + " once exception 2", ""},                  // module 2's words
        {"fault 1 3 1 always silence", ""},                                 // the status words
    };
    for (const Case& c : cases) {
        m_emulator.Ok(c.fault);
        m_progress.SetLogText("");
        std::vector<SCouplerModule> list(1);
        EXPECT_EQ(m_project.ReadModuleList(list), -1) << c.fault;
        EXPECT_TRUE(list.empty()) << c.fault;
        const std::string log = m_progress.GetLog();
        if (c.line.empty())
            EXPECT_NE(log.find(Text(62489, {0}).substr(0, 6)), std::string::npos) << c.fault << ": " << log;
        else
            EXPECT_EQ(log, c.line + "\n") << c.fault;
        // The line was closed: the next read works.
        m_emulator.Ok("clear");
        ASSERT_EQ(m_project.ReadModuleList(list), 0) << c.fault << ": " << m_progress.GetLog();
        EXPECT_EQ(list.size(), 3u);
    }
}

// Mended: a module whose address entry the set lacks fails the read instead of shifting
// the later records onto other slots, and a set without the count fails it too; the log
// names the entry that is missing.
TEST_F(SintaSystem, ModuleListFailsWhenAnEntryIsMissingAndNamesIt)
{
    StartSystem(TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41, TYPE_UJ20});
    MakeSystem(m_project, TYPE_SN40_C2, {});
    CParamSet& set = *m_project.m_pParamSet;
    // The set of an older description without the entry: it cannot be found by name.
    auto forget = [&set](const char* pszName, int index) {
        const CParamEntry* gone = set.FindEntry(pszName, index);
        ASSERT_NE(gone, nullptr);
        std::erase_if(set.m_mapByName, [gone](const auto& item) { return item.second == gone; });
        ASSERT_EQ(set.FindEntry(pszName, index), nullptr);
    };
    std::vector<SCouplerModule> list;
    forget("ConF_Modl_MAdr", 2);
    m_progress.SetLogText("");
    EXPECT_EQ(m_project.ReadModuleList(list), -1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_progress.GetLog(), Text(63311, {"ConF_Modl_MAdr.2"}) + "\n");
    forget("ConF_Cplr_MCnt", 0);
    m_progress.SetLogText("");
    EXPECT_EQ(m_project.ReadModuleList(list), -1);
    EXPECT_EQ(m_progress.GetLog(), Text(63311, {"ConF_Cplr_MCnt"}) + "\n");
}

// Mended: a whole-system transfer whose module list cannot be read ends with the list's
// reason and the transfer's failure line, in the window and in a batch run alike.
TEST_F(SintaSystem, TransferWithAnUnreadableModuleListSaysWhy)
{
    const std::vector<int> types{TYPE_UJ40, TYPE_UJ41, TYPE_UJ20};
    StartSystem(TYPE_SN40_C2, types);
    MakeSystem(m_project, TYPE_SN40_C2, types);
    const auto countReg = std::to_string(m_project.m_pParamSet->GetEntryId("ConF_Cplr_MCnt") & 0xFFFF);
    for (const bool batch : {false, true}) {
        g_appState.m_bBatchMode = batch;
        m_emulator.Ok("fault 1 3 " + countReg + " once word 99");
        m_progress.SetLogText("");
        EXPECT_EQ(m_project.TransferAllModules(true), -1) << batch;
        EXPECT_EQ(m_progress.GetLog(), Text(63310, {99}) + "\n" + Text(62463, {}) + "\n") << batch;
        m_emulator.Ok("clear");
    }
    g_appState.m_bBatchMode = false;
}

// ---- module transfers ----------------------------------------------------------------------

TEST_F(SintaSystem, ThreeModulesWrittenAndReadOverModbusTcpBehindTheCoupler)
{
    const std::vector<int> types{TYPE_UJ40, TYPE_UJ41, TYPE_UJ20};
    StartSystem(TYPE_SN40_C2, types);
    MakeSystem(m_project, TYPE_SN40_C2, types);
    // Distinct values in each module.
    for (int i = 1; i <= 3; ++i) {
        m_project.SelectDevice(i, false);
        ASSERT_EQ(m_project.m_nDevice, i);
        ASSERT_TRUE(m_project.m_pParamSet->SetValue("ConF_Modl_Func1", static_cast<float>(i + 4)));
        ASSERT_TRUE(m_project.m_pParamSet->SetValue("ConF_Modl_FMaI2", 100.0f * i));
    }
    m_project.SelectDevice(0, false);
    UseEmulator(); // the module slots opened with their family's interface
    EXPECT_EQ(m_project.TransferAllModules(true), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_nDevice, 0) << "the coupler is current again";
    ASSERT_EQ(m_project.m_offered.size(), 3u);
    // Each module's requests went to the coupler's address plus its index.
    const std::map<int, int> writes = RequestsPerUnit("fc 16 ");
    for (int unit : {2, 3, 4})
        EXPECT_GT(writes.count(unit) ? writes.at(unit) : 0, 0) << unit;
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(m_emulator.Ok("get " + std::to_string(1 + i) + " ConF_Modl_Func1"), std::to_string(i + 4));
    EXPECT_NE(m_progress.GetLog().find("[3] "), std::string::npos);

    // Read into a new project of the same system: every transferable entry is equal.
    MakeSystem(m_second, TYPE_SN40_C2, types);
    EXPECT_EQ(m_second.TransferAllModules(false), 0) << m_progress.GetLog();
    for (int i = 1; i <= 3; ++i) {
        const CParamSet* a = m_project.GetDevice(i)->GetParamSet();
        m_second.SelectDevice(i, false);
        const CParamSet* b = m_second.GetDevice(i)->GetParamSet();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        int compared = 0;
        for (const auto& e : a->m_Entries) {
            if (!e->IsTransferable(true))
                continue;
            const CParamEntry* other = b->FindEntry(e->m_strEntryName);
            ASSERT_NE(other, nullptr) << e->m_strEntryName;
            EXPECT_TRUE(e->IsEqual(*other)) << "module " << i << " " << e->m_strEntryName;
            ++compared;
        }
        EXPECT_GT(compared, 0);
        EXPECT_EQ(b->GetValue("ConF_Modl_Func1"), i + 4);
    }
}

// Mended: a failed module no longer leaves the result 0: the others are transferred,
// the log counts the failures and a batch run ends with its failure line.
TEST_F(SintaSystem, SilentModuleLeavesTheOthersTransferredAndFailsTheTransfer)
{
    const std::vector<int> types{TYPE_UJ40, TYPE_UJ41, TYPE_UJ20};
    StartSystem(TYPE_SN40_C2, types);
    MakeSystem(m_project, TYPE_SN40_C2, types);
    for (const bool batch : {false, true}) {
        g_appState.m_bBatchMode = batch;
        m_emulator.Ok("log clear");
        m_emulator.Ok("fault 3 * * always silence");
        m_progress.SetLogText("");
        EXPECT_EQ(m_project.TransferAllModules(true), -1) << batch;
        const std::map<int, int> writes = RequestsPerUnit("fc 16 ");
        EXPECT_GT(writes.count(2) ? writes.at(2) : 0, 0) << batch;
        EXPECT_GT(writes.count(4) ? writes.at(4) : 0, 0) << batch;
        const std::string log = m_progress.GetLog();
        EXPECT_NE(log.find(Text(63290, {1, 3})), std::string::npos) << log;
        if (batch)
            EXPECT_EQ(m_progress.GetLastMessage(), Text(62463, {}) + "\n") << log;
        else
            EXPECT_NE(m_progress.GetLastMessage(), Text(62463, {}) + "\n") << log;
        m_emulator.Ok("clear");
    }
}

// Mended: a system transfer with a failed module logged "The transfer is complete." after
// the count of modules that were not transferred (a read: "... 1 of 3 modules were not
// transferred. The transfer is complete."). The count is the final line, read or write.
TEST_F(SintaSystem, FailedModulesEndTheLogWithTheirCountNeverWithComplete)
{
    const std::vector<int> types{TYPE_UJ40, TYPE_UJ41, TYPE_UJ20};
    StartSystem(TYPE_SN40_C2, types);
    MakeSystem(m_project, TYPE_SN40_C2, types);
    for (const bool write : {true, false}) {
        m_emulator.Ok("fault 3 * * always silence");
        m_progress.SetLogText("");
        EXPECT_EQ(m_project.TransferAllModules(write), -1) << write;
        const std::string log = m_progress.GetLog();
        const std::string count = Text(63290, {1, 3});
        const size_t at = log.find(count);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(at), count + "\n") << "the count is the final line\n" << log;
        m_emulator.Ok("clear");
    }
}

// Mended: a listed module whose slot the project lacks is not transferred (the previous
// module's values would go to it) and counts as failed.
TEST_F(SintaSystem, ModuleWithoutASlotIsNotWrittenAndCountsAsFailed)
{
    StartSystem(TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41, TYPE_UJ20});
    MakeSystem(m_project, TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41});
    EXPECT_EQ(m_project.TransferAllModules(true), -1);
    const std::map<int, int> writes = RequestsPerUnit("fc 16 ");
    EXPECT_EQ(writes.count(4), 0u) << "module 3 got nothing";
    EXPECT_GT(writes.count(3) ? writes.at(3) : 0, 0);
    EXPECT_NE(m_progress.GetLog().find(Text(63291, {3})), std::string::npos) << m_progress.GetLog();
    EXPECT_NE(m_progress.GetLog().find(Text(63290, {1, 3})), std::string::npos) << m_progress.GetLog();
}

TEST_F(SintaSystem, OnlyTheChosenModulesAreTransferredAndCancelTransfersNone)
{
    StartSystem(TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41, TYPE_UJ20});
    MakeSystem(m_project, TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41, TYPE_UJ20});
    m_project.m_choose = {1};
    EXPECT_EQ(m_project.TransferAllModules(true), 0) << m_progress.GetLog();
    EXPECT_EQ(RequestsPerUnit("fc 16 ").count(2), 0u);
    EXPECT_EQ(RequestsPerUnit("fc 16 ").count(4), 0u);
    EXPECT_GT(RequestsPerUnit("fc 16 ").count(3), 0u);
    m_emulator.Ok("log clear");
    m_project.m_bCancel = true;
    EXPECT_EQ(m_project.TransferAllModules(true), -1);
    EXPECT_TRUE(RequestsPerUnit("fc 16 ").empty());
    // A project that is no Sinta system transfers nothing.
    CSystemProject single;
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV90)));
    single.AppendDevice(std::move(slot));
    single.SetCurrentDevice(0);
    EXPECT_EQ(single.TransferAllModules(true), -1);
    single.RemoveAllDevices();
}

// ---- module slots and the coupler's table --------------------------------------------------

TEST_F(SintaSystem, SyncBuildsTheSlotsOfTheOccupiedPositionsAndKeepsAnEqualTable)
{
    MakeSystem(m_project, TYPE_SN40_C2, {});
    CParamSet& coupler = *m_project.m_pParamSet;
    // Modules at positions 1, 2 and 5.
    const std::map<int, int> table{{1, 40}, {2, 41}, {5, 36}};
    for (const auto& [i, code] : table) {
        ASSERT_TRUE(coupler.SetValue("ConF_Modl_HWTp", static_cast<float>(code), i));
        ASSERT_TRUE(coupler.SetValue("ConF_Modl_Aend", 2.0f, i));
    }
    m_project.SyncModuleDevices();
    ASSERT_EQ(m_project.GetDeviceCount(), 4);
    int k = 1;
    for (const auto& [i, code] : table) {
        std::string text;
        ASSERT_TRUE(coupler.GetOptionText(code, text));
        EXPECT_EQ(m_project.GetDevice(k)->m_devType.m_strHwCode, text) << i;
        EXPECT_EQ(m_project.GetDevice(k)->m_devType.m_nType, 1000 + code) << i;
        EXPECT_EQ(m_project.GetDevice(k)->m_devType.m_nOpVersion, 2) << i;
        ++k;
    }
    // Opened slots stay when the table is equal to the slots, gaps and all.
    m_project.SelectDevice(3, false);
    m_project.SelectDevice(0, false);
    const CProjectDevice* third = m_project.GetDevice(3);
    const CParamSet* thirdSet = third->GetParamSet();
    ASSERT_NE(thirdSet, nullptr);
    m_project.SyncModuleDevices();
    EXPECT_EQ(m_project.GetDevice(3), third);
    EXPECT_EQ(m_project.GetDevice(3)->GetParamSet(), thirdSet);
    // Another module in a position rebuilds.
    ASSERT_TRUE(coupler.SetValue("ConF_Modl_HWTp", 20.0f, 5));
    m_project.SyncModuleDevices();
    ASSERT_EQ(m_project.GetDeviceCount(), 4);
    EXPECT_EQ(m_project.GetDevice(3)->m_devType.m_nType, TYPE_UJ20);
}

// Mended: the server answers a module type's code in the maker's form, which the
// customer's edition does not decode (the slots came out as unknown devices). The program
// turns it into the edition's own form first.
TEST_F(SintaSystem, InTheBrisaEditionTheCouplersModulesDecodeToTheirTypes)
{
    struct CEdition
    {
        CEdition() { g_options.m_bEditionBrisa = true; }
        ~CEdition()
        {
            g_options.m_bEditionBrisa = false;
            CDeviceType::DetectDeviceSupport();
        }
    } brisa;
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    MakeSystem(m_project, TYPE_SN40_C2, {});
    CParamSet& coupler = *m_project.m_pParamSet;
    // SN40-form answers (UJ40, UJ41, UJ36) and a customer-form one (UJ42).
    const std::map<int, int> table{{1, 40}, {2, 41}, {3, 36}, {4, 42}};
    for (const auto& [i, code] : table) {
        ASSERT_TRUE(coupler.SetValue("ConF_Modl_HWTp", static_cast<float>(code), i));
        ASSERT_TRUE(coupler.SetValue("ConF_Modl_Aend", 2.0f, i));
    }
    for (const auto& [i, code] : table) {
        std::string text;
        ASSERT_TRUE(SintaModuleOrderCode(coupler, code, text));
        EXPECT_EQ(text.rfind("JR58", 0), 0u) << text;
        CDeviceType d;
        d.m_strHwCode = text;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, 1000 + code) << text;
        // The coupler's server takes the edition's form back to the same code.
        EXPECT_EQ(coupler.SendOrderCode(text), code) << text;
    }
    std::string unknown;
    EXPECT_FALSE(SintaModuleOrderCode(coupler, 99, unknown));
    m_project.SyncModuleDevices();
    ASSERT_EQ(m_project.GetDeviceCount(), 5);
    int k = 1;
    for (const auto& [i, code] : table) {
        EXPECT_EQ(m_project.GetDevice(k)->m_devType.m_nType, 1000 + code) << i;
        ++k;
    }
    // An equal table keeps the slots: their codes go back to the coupler's.
    const CProjectDevice* second = m_project.GetDevice(2);
    m_project.SyncModuleDevices();
    EXPECT_EQ(m_project.GetDevice(2), second);
    EXPECT_EQ(SintaModuleTypeText(coupler, 36, true).rfind("JR58", 0), 0u) << SintaModuleTypeText(coupler, 36, true);
    m_project.RemoveAllDevices();
}

// Each module type reads a description tree of its own: the function key, the group
// parameter and the settings of as many inputs as the type has (of the four a module
// keeps); output modules have no input settings.
TEST_F(SintaSystem, EachModuleTypeHasItsOwnDescriptionTree)
{
    struct CEdition
    {
        CEdition() { g_options.m_bEditionBrisa = true; }
        ~CEdition()
        {
            g_options.m_bEditionBrisa = false;
            CDeviceType::DetectDeviceSupport();
        }
    } brisa; // every module type is installed in the customer's edition
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    const struct
    {
        int type, inputs;
    } cases[] = {{TYPE_UJ20, 2}, {TYPE_UJ22, 4}, {TYPE_UJ25, 0}, {TYPE_UJ26, 0}, {TYPE_UJ30, 1},
                 {TYPE_UJ31, 2}, {TYPE_UJ35, 0}, {TYPE_UJ36, 3}, {TYPE_UJ40, 4}, {TYPE_UJ41, 4},
                 {TYPE_UJ42, 2}, {TYPE_UJ43, 4}, {TYPE_UJ44, 4}, {TYPE_UJ45, 4}};
    std::set<std::string> descFiles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CParamSet set;
        set.m_Device = Device(c.type);
        ASSERT_TRUE(set.Open(nullptr));
        descFiles.insert(set.m_Device.m_strDescFile);
        CDescTree walk(set.m_DescTree);
        ASSERT_TRUE(walk.Start("Root.Data"));
        std::set<std::string> values;
        std::string key, value;
        while (walk.NextTreeItem(key, value, "value"))
            values.insert(value);
        EXPECT_TRUE(walk.GetFaults().empty());
        EXPECT_EQ(values.count("PArA_Modl_FKen"), 1u);
        EXPECT_EQ(values.count("PArA_Modl_GPar"), 1u);
        for (int n = 1; n <= 4; ++n)
            for (const char* setting : {"ConF_Modl_Enab", "ConF_Modl_MwKorr", "ConF_Modl_PMaI"})
                EXPECT_EQ(values.count(setting + std::to_string(n)), n <= c.inputs ? 1u : 0u) << setting << n;
        EXPECT_EQ(values.count("ConF_Cplr_MCnt"), 0u) << "no coupler settings";
    }
    EXPECT_EQ(descFiles.size(), std::size(cases)) << "one description file per type";
}

TEST_F(SintaSystem, ModuleIdentityGoesIntoTheCouplersTableAtTheCurrentSlot)
{
    MakeSystem(m_project, TYPE_SN40_C2, {TYPE_UJ40, TYPE_UJ41});
    m_project.SelectDevice(2, false);
    ASSERT_EQ(m_project.m_nDevice, 2);
    CDeviceType other = Device(TYPE_UJ43);
    other.m_nOpVersion = 1;
    m_project.UpdateModuleEntry(other);
    const CParamSet& coupler = *m_project.m_pMainParamSet;
    EXPECT_EQ(coupler.GetValue("ConF_Modl_HWTp", 2), 43.0);
    EXPECT_EQ(coupler.GetValue("ConF_Modl_Aend", 2), 1.0);
    EXPECT_EQ(coupler.GetValue("ConF_Modl_HWTp", 1), 40.0) << "the other slots stay";
    // The coupler itself is no module.
    m_project.SelectDevice(0, false);
    m_project.UpdateModuleEntry(Device(TYPE_UJ20));
    EXPECT_EQ(coupler.GetValue("ConF_Modl_HWTp", 1), 40.0);
}

} // namespace
