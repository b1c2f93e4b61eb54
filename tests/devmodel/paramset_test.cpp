// The parameter set and its entries against the real device-library server and the
// device support the build puts into the program folder.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "appcore/resformat.h"
#include "common/plctool.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/entrylistsink.h"
#include "devmodel/paramset.h"
#include "devmodel/vyarchive.h"
#include "platform/plccoupling.h"
#include "platform/progresssink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every type with installed support in the program folder (found by the discovery).
std::vector<int> ShippedTypes()
{
    std::vector<int> types;
    for (int t = 0; t <= TYPE_UJ45; ++t) // every number up to the highest type
        if (CDeviceType::FindSupportVersion(t, 0) != 0)
            types.push_back(t);
    return types;
}

CDeviceType Device(int type, int version = 0)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = version ? version : CDeviceType::FindSupportVersion(type, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    return d;
}

class ParamSetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
    }

    // An open, enumerated set of a type with its identity sent and values read.
    void OpenSet(CParamSet& set, const CDeviceType& device)
    {
        set.m_Device = device;
        ASSERT_TRUE(set.Open(nullptr)) << device.m_nType;
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
        set.UpdateAvailability();
    }

    // The value as the server holds it (a fresh read into a scratch entry state).
    static CParamEntry::CRawValue ServerValue(CParamSet& set, const char* name, int index = 0)
    {
        CParamEntry::CRawValue raw;
        CParamEntry* e = set.FindEntry(name, index);
        EXPECT_NE(e, nullptr) << name;
        if (e) {
            EXPECT_TRUE(e->ReadRaw(raw)) << name;
        }
        return raw;
    }
};

// ---- enumeration -----------------------------------------------------------------------------

TEST_F(ParamSetTest, LoadEntriesOnEveryShippedType)
{
    // The entries each shipped type's family source enumerates (the Qv40 compact 157 and
    // the Qv50 160 with their enumerated error blocks): Q90S 172 (its linearisation table among them), Q90P with
    // programmer and fieldbus data 1386, the Q97 at its newest version (5) with its carbon
    // programs 1528 (five keys a segment where the others have four), the Sinta line 149 (one channel each; the WD45 on
    // the same data, its device password and key lock among them), the Npx 4 of the device and 10 in each of its 8
    // channels plus the values of its online engine (8 alarm limits, 14 device signals, 74 signals per channel) and
    // 7 per channel of its simulation firmware (controller values, manual, self-tuning start) and what its
    // operation window writes (the group start, and per channel 7: switches, manual output, tuning group), the
    // Hlm family at its first version (the HLM stem for four types, the KLD for its own) 55, the Orsolan modular family
    // (the modular system, the RWBX on its files, the soft controller, the MRX-E, the Wko and the DOV, all on one
    // shared part) 17 device entries (the address and 16 communication settings), 15 per
    // channel and the signals of its online engines (22 device signals, 18 per
    // channel) for 30 channels, and its system (21 slots, module references, HC settings, 60 outputs of twelve
    // values, 6 x 32 alarm sources, selectors, load, the digital input functions per channel and the forcing entries
    // of outputs and inputs) and what its operation window writes (5 device signals, 10 per channel): 2802 in all;
    // with the read and write group lists (8 slots of 20 groups each) 3122, which the DOV has not (2802); the MRX-E
    // with its four values of its own 3126 and the Wko with its process-data maps (4 x 4 transmit and receive) 3158;
    // the OQX on the same data
    // with its own slot names), the Qv800 22 settings and status heads in each of its 8 channels and the Qv816 and the
    // VN816 on its data 20 in each of its 16, at version 2 each channel with the 9 signals and settings its operation
    // view writes (each with 8 interface entries: the line speeds and the fieldbus settings with their variants, and
    // the device's group start of self-tuning), the FY45 116 (the keys of its ".edw" files, its tare and counter-input
    // functions, 62 online values of the line, the four its view writes and, at version 2, its counter and
    // frequency value), the Sinta couplers 1938
    // (count and address, 62 status words, per slot the table's five entries and 25 module values, 14 palette entries),
    // the modules 54 (function key, group parameter, 11 per input, 4 outputs, the 4 correction limits), the LP45 and
    // TX38 with their calibration keys 171, and the Qv108F 166 (four function blocks: 15 tree nodes, 21 parameters and
    // texts, 130 signals).
    const std::map<int, size_t> kEntries = {
        {TYPE_QV90, 172},     {TYPE_QV90D, 172},  {TYPE_QV90P, 1386}, {TYPE_QV92C, 1386},   {TYPE_WD45, 163},
        {TYPE_QV40, 157},     {TYPE_QV41, 157},   {TYPE_QV42, 157},   {TYPE_QV40B, 157},    {TYPE_QV40WH, 157},
        {TYPE_QV20B, 157},    {TYPE_WD40, 157},   {TYPE_N280, 166},   {TYPE_QV50, 160},     {TYPE_QV50_2, 160},
        {TYPE_QV52, 160},     {TYPE_QV50A, 160},  {TYPE_QV50B, 160},  {TYPE_QV92, 172},     {TYPE_QV92P, 1386},
        {TYPE_QV94, 1271},    {TYPE_QV90S, 287},  {TYPE_QV97, 1528},  {TYPE_QV99, 1271},    {TYPE_QV45, 188},
        {TYPE_LP45, 171},     {TYPE_TX38, 171},   {TYPE_FY35, 149},   {TYPE_FY35X, 149},    {TYPE_NPX, 811},
        {TYPE_MRX, 3122},     {TYPE_MRX_E, 3126}, {TYPE_WKO, 3158},   {TYPE_RWBX, 3122},    {TYPE_HLM4, 55},
        {TYPE_HLM6, 55},      {TYPE_HLMP, 55},    {TYPE_HLMV, 55},    {TYPE_KLD96, 55},     {TYPE_MRX_SPS, 3122},
        {TYPE_OQX, 3122},     {TYPE_DOV, 2802},   {TYPE_QV800, 948},  {TYPE_QV816, 1756},   {TYPE_VN816, 1756},
        {TYPE_SN40_C2, 1938}, {TYPE_UJ40, 54},    {TYPE_FY45, 116},   {TYPE_SN40_C1, 1938}, {TYPE_SN40_C3, 1938},
        {TYPE_SN40_C4, 1938}, {TYPE_UJ20, 54},    {TYPE_UJ22, 54},    {TYPE_UJ25, 54},      {TYPE_UJ26, 54},
        {TYPE_UJ30, 54},      {TYPE_UJ31, 54},    {TYPE_UJ35, 54},    {TYPE_UJ36, 54},      {TYPE_UJ41, 54},
        {TYPE_UJ43, 54}};
    // The Qv108 family's one server serves both models; the type 40 opens only through
    // a PLC project, the Qv98 (type 16) only through an ".edg" file (below).
    const std::map<int, size_t> kFunctionBlockEntries = {{TYPE_QV98, 0}, {TYPE_QV108, 0}, {TYPE_QV108F, 166}};
    // The Irv models ship a simulation server alone: no set opens for them.
    const std::map<int, size_t> kSimulationOnly = {{TYPE_IRV1, 0}, {TYPE_IRV2, 0}};
    std::map<int, size_t> entries = kEntries;
    entries.insert(kFunctionBlockEntries.begin(), kFunctionBlockEntries.end());
    entries.insert(kSimulationOnly.begin(), kSimulationOnly.end());
    const std::vector<int> types = ShippedTypes();
    std::vector<int> listed;
    for (const auto& [type, count] : entries)
        listed.push_back(type);
    ASSERT_EQ(types, listed);
    for (int type : types) {
        SCOPED_TRACE("type " + std::to_string(type));
        CParamSet set;
        platform::CConsoleProgressSink progress;
        set.SetProgressSink(&progress);
        set.m_Device = Device(type);
        if (kSimulationOnly.count(type)) {
            EXPECT_FALSE(set.Open(nullptr));
            EXPECT_TRUE(set.m_Device.m_strDevServer.empty()) << "no device-library server";
            EXPECT_FALSE(set.m_Device.m_strSimServer.empty());
            EXPECT_FALSE(set.m_Server.IsConnected());
            continue;
        }
        if (type == TYPE_QV108 || type == TYPE_QV98) {
            // Its engineering comes from a PLC project or an ".edg" file, which nobody is
            // asked for here.
            EXPECT_FALSE(set.Open(nullptr));
            EXPECT_EQ(set.m_Device.m_nOpVersion, 0);
            continue;
        }
        ASSERT_TRUE(set.Open(nullptr));
        EXPECT_TRUE(set.m_Server.IsConnected());
        EXPECT_GT(set.m_DescTree.GetSectionCount(), 0u) << "description tree read";
        ASSERT_TRUE(set.LoadEntries());

        const size_t expected = entries.at(type);
        EXPECT_EQ(set.m_Entries.size(), expected);
        EXPECT_EQ(progress.GetPos(), static_cast<int>(expected)) << "progress reaches the total";
        EXPECT_EQ(set.m_mapByName.size(), set.m_Entries.size());

        // Names ignore case; ids map back, also module-relative ones.
        CParamEntry* addr = set.FindEntry("ConF_othr_Addr");
        if (addr) {
            EXPECT_EQ(set.FindEntry("conf_othr_addr"), addr);
        }
        const uint16_t base = set.m_Device.m_wLayout[LW_FLOAT_BASE];
        size_t relativeChecked = 0;
        for (const auto& e : set.m_Entries) {
            std::string upper = e->m_strEntryName;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_EQ(set.FindEntry(upper), e.get()) << e->m_strEntryName;
            if (e->m_bTreeNode)
                continue;
            ASSERT_EQ(set.FindEntryById(e->m_nId), e.get()) << e->m_strEntryName;
            const uint32_t low = static_cast<uint32_t>(e->m_nId) & 0xFFFF;
            const uint32_t relLow = base + 2 * low;
            if (!set.m_Device.m_bIsQv800Or98 && base != 0 && low != 0 && relLow <= 65519) {
                const int32_t rel = static_cast<int32_t>((static_cast<uint32_t>(e->m_nId) & 0xFFFF0000u) | relLow);
                EXPECT_TRUE(set.IsModuleRelativeId(rel));
                EXPECT_EQ(set.FindEntryById(rel), e.get()) << e->m_strEntryName;
                ++relativeChecked;
            }
        }
        if (base != 0 && !set.m_Device.m_bIsQv800Or98) {
            EXPECT_GT(relativeChecked, 0u);
        }
    }
}

TEST_F(ParamSetTest, IndexedNamesAndTransferExclusion)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90P));
    CParamEntry* plain = set.FindEntry("PArA_ProG_ProgNo", 0);
    ASSERT_NE(plain, nullptr);
    CParamEntry* second = set.FindEntry("pArA_prog_sp01", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_strEntryName, "PArA_ProG_SP01.2");
    EXPECT_EQ(set.GetEntryId("PArA_ProG_SP01", 2), second->m_nId);
    EXPECT_EQ(second->m_wBlock, 2);
    EXPECT_EQ(set.FindEntry("PArA_ProG_SP01", 17), nullptr);
    EXPECT_EQ(set.GetEntryId("no_such_entry"), 0);
    EXPECT_EQ(set.GetValue("no_such_entry"), 0.0);
    EXPECT_FALSE(set.SetValue("no_such_entry", 1.0f));
    EXPECT_FALSE(set.IsEntryAvailable("no_such_entry"));

    // Signals and the server's id range are not transferred; ordinary values are.
    CParamEntry* pv = set.FindEntry("Signal_InP1_PV");
    ASSERT_NE(pv, nullptr);
    EXPECT_TRUE(pv->m_bSignal);
    EXPECT_FALSE(pv->IsTransferable(false));
    EXPECT_FALSE(pv->m_bSave);
    EXPECT_GE(pv->m_wRegister, set.m_nMinId);
    EXPECT_TRUE(set.FindEntry("PArA_SetP_SP1")->IsTransferable(true));
    EXPECT_TRUE(set.FindEntry("bus_read1")->m_bBus);
    EXPECT_FALSE(set.FindEntry("bus_read1")->m_bHasValue);
}

// ---- failures of Open --------------------------------------------------------------------------

class ParamSetOpenFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* dir = std::getenv("VASKORA_PROGRAM_DIR"))
            m_oldDir = dir;
        m_dir = fs::temp_directory_path() / ("vaskora-paramset-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ::setenv("VASKORA_PROGRAM_DIR", m_dir.c_str(), 1);
        CDeviceType::SetSupportVersionLookup([](int, int v) { return v == 0 || v == 3 ? 3 : 0; });
    }
    void TearDown() override
    {
        CDeviceType::SetSupportVersionLookup(nullptr);
        ::setenv("VASKORA_PROGRAM_DIR", m_oldDir.c_str(), 1);
        ::unsetenv("VASKORA_FAULTSERVER_MODE");
        ::unsetenv(CServerLink::kAckTimeoutEnv);
        fs::remove_all(m_dir);
    }
    void Install(const fs::path& from, const std::string& name)
    {
        fs::copy_file(from, m_dir / name, fs::copy_options::overwrite_existing);
        fs::permissions(m_dir / name, fs::perms::owner_all);
    }
    static void ExpectEmpty(CParamSet& set)
    {
        EXPECT_FALSE(set.m_Server.IsConnected());
        EXPECT_TRUE(set.m_Entries.empty());
        EXPECT_TRUE(set.m_mapByName.empty());
        EXPECT_TRUE(set.m_mapById.empty());
        EXPECT_EQ(set.m_DescTree.GetSectionCount(), 0u);
        EXPECT_FALSE(set.LoadEntries()) << "nothing to enumerate without a server";
        EXPECT_TRUE(set.m_Entries.empty());
    }

    fs::path m_dir;
    std::string m_oldDir;
};

TEST_F(ParamSetOpenFailure, ServerMissing)
{
    std::ofstream(m_dir / "MTQ90S03.vkm") << "x";
    CParamSet set;
    set.m_Device = Device(TYPE_QV90, 3);
    EXPECT_FALSE(set.Open(nullptr));
    ExpectEmpty(set);
}

TEST_F(ParamSetOpenFailure, DescriptionTreeUnreadable)
{
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    Install(bin / "DTQ90S03.vkl", "DTQ90S03.vkl");
    std::ofstream(m_dir / "MTQ90S03.vkm", std::ios::binary) << std::string("\x01\x02 no archive", 13);
    CParamSet set;
    set.m_Device = Device(TYPE_QV90, 3);
    EXPECT_FALSE(set.Open(nullptr));
    ExpectEmpty(set);

    // The same folder with a readable tree opens.
    Install(bin / "MTQ90S03.vkm", "MTQ90S03.vkm");
    EXPECT_TRUE(set.Open(nullptr));
    EXPECT_TRUE(set.LoadEntries());
    EXPECT_FALSE(set.m_Entries.empty());
}

TEST_F(ParamSetOpenFailure, ServerNotAnswering)
{
    Install(std::string(VASKORA_TEST_TOOL_DIR) + "/faultserver", "DTQ90S03.vkl");
    Install(fs::path(VASKORA_TEST_BIN_DIR) / "MTQ90S03.vkm", "MTQ90S03.vkm");
    ::setenv("VASKORA_FAULTSERVER_MODE", "noack", 1);
    // A short acknowledge limit through the service setting: the first call after hello
    // times out and the open fails, as it does after the default 5000 ms.
    const int limit = 300;
    ::setenv(CServerLink::kAckTimeoutEnv, std::to_string(limit).c_str(), 1);
    CParamSet set;
    set.m_Device = Device(TYPE_QV90, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(set.Open(nullptr));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(limit - 50)) << "the open waited for the answer";
    EXPECT_LT(waited, std::chrono::milliseconds(CServerLink::kAckTimeoutMs)) << "with the shorter limit";
    const pid_t pid = set.m_Server.GetServerPid();
    ExpectEmpty(set);
    if (pid > 0)
        ::kill(pid, SIGTERM);
}

TEST_F(ParamSetOpenFailure, FunctionBlockEngineeringWithoutImporter)
{
    // A PLC-engineered type with an answering server but no engineering to import.
    CParamSet set;
    set.m_Device = Device(TYPE_QV108, 3);
    set.m_Device.ResolveSupportFiles();
    ASSERT_FALSE(set.m_Device.m_strDevServer.empty());
    Install(std::string(VASKORA_TEST_TOOL_DIR) + "/faultserver", fs::path(set.m_Device.m_strDevServer).filename().string());
    EXPECT_FALSE(set.Open(nullptr));
    EXPECT_EQ(set.m_Device.m_nOpVersion, 0) << "a failed import clears the operating version";
    ExpectEmpty(set);
}

// The entry lists of a server that breaks its walk: the fault server in front of the real
// one gives the list out in parts of 40 records and, at the second list call, cuts the
// list off (-1 after records were given), gives the records before once more (for ever:
// a client that takes them would never end; the proxy ends the walk after a thousand), or
// says the next record does not fit the data area. A cut or repeated list fails the load
// and leaves no set; the record that does not fit comes by itself, and the set is whole:
// the same entries, in the same order, as the real server's own lists give.
struct SListFault
{
    const char* name;
    const char* fault;
    bool bLoads;
};

std::ostream& operator<<(std::ostream& out, const SListFault& row)
{
    return out << row.name;
}

class ParamSetEntryListFault : public ParamSetOpenFailure, public ::testing::WithParamInterface<SListFault>
{
protected:
    void TearDown() override
    {
        for (const char* name : {"VASKORA_FAULTSERVER_SERVER_DIR", "VASKORA_FAULTSERVER_LIST",
                                 "VASKORA_FAULTSERVER_LIST_BATCH", "VASKORA_FAULTSERVER_LIST_AT"})
            ::unsetenv(name);
        ParamSetOpenFailure::TearDown();
    }
    static std::vector<std::pair<int32_t, std::string>> EntriesOf(const CParamSet& set)
    {
        std::vector<std::pair<int32_t, std::string>> entries;
        for (const auto& e : set.m_Entries)
            entries.emplace_back(e->m_nId, e->m_strEntryName);
        return entries;
    }
};

TEST_P(ParamSetEntryListFault, ShortOrRepeatedListFailsTheLoadAndARecordThatDoesNotFitComesAlone)
{
    ASSERT_TRUE(CParamSet::EntryListsOn());
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    // The real server's own lists, from the program folder.
    ::setenv("VASKORA_PROGRAM_DIR", bin.c_str(), 1);
    CParamSet whole;
    whole.m_Device = Device(TYPE_QV90, 3);
    ASSERT_TRUE(whole.Open(nullptr));
    ASSERT_TRUE(whole.LoadEntries());
    const auto expected = EntriesOf(whole);
    ASSERT_GT(expected.size(), 80u) << "more entries than two parts of the list";

    ::setenv("VASKORA_PROGRAM_DIR", m_dir.c_str(), 1);
    Install(std::string(VASKORA_TEST_TOOL_DIR) + "/faultserver", "DTQ90S03.vkl");
    Install(bin / "MTQ90S03.vkm", "MTQ90S03.vkm");
    ::setenv("VASKORA_FAULTSERVER_MODE", "proxy", 1);
    ::setenv("VASKORA_FAULTSERVER_SERVER_DIR", bin.c_str(), 1);
    ::setenv("VASKORA_FAULTSERVER_LIST", GetParam().fault, 1);
    ::setenv("VASKORA_FAULTSERVER_LIST_BATCH", "40", 1);
    ::setenv("VASKORA_FAULTSERVER_LIST_AT", "2", 1);
    CParamSet set;
    set.m_Device = Device(TYPE_QV90, 3);
    ASSERT_TRUE(set.Open(nullptr));
    EXPECT_EQ(set.LoadEntries(), GetParam().bLoads);
    if (GetParam().bLoads) {
        EXPECT_TRUE(EntriesOf(set) == expected) << set.m_Entries.size() << " entries of " << expected.size();
    } else {
        EXPECT_TRUE(set.m_Entries.empty()) << set.m_Entries.size() << " entries of " << expected.size();
        EXPECT_TRUE(set.m_mapByName.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ParamSetEntryListFault,
                         ::testing::Values(SListFault{"InParts", "parts", true}, SListFault{"CutShort", "cut", false},
                                           SListFault{"RepeatedRecords", "repeat", false},
                                           SListFault{"RecordDoesNotFit", "noroom", true}),
                         [](const ::testing::TestParamInfo<SListFault>& info) { return std::string(info.param.name); });

// A name with an index is found alike given whole or as name and index, in any case,
// with indexes of one and two digits; indexes the family lacks find nothing.
TEST_F(ParamSetTest, IndexedNamesAreFoundWholeOrByNameAndIndex)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_SN40_C2));
    for (int index : {1, 9, 10, 62}) {
        SCOPED_TRACE(index);
        CParamEntry* e = set.FindEntry("ConF_Modl_HWTp", index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_strEntryName, "ConF_Modl_HWTp." + std::to_string(index));
        EXPECT_EQ(set.FindEntry("CONF_MODL_HWTP." + std::to_string(index)), e);
        EXPECT_EQ(set.FindEntry("conf_modl_hwtp", index), e);
        const CParamEntry* other = set.FindEntry("PArA_Modl_FKen", index);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->m_strEntryName, "PArA_Modl_FKen." + std::to_string(index));
    }
    for (int index : {63, 100, -1})
        EXPECT_EQ(set.FindEntry("ConF_Modl_HWTp", index), nullptr) << index;
    EXPECT_EQ(set.FindEntry("ConF_Modl_HWTp"), nullptr) << "the table has no entry without an index";
    EXPECT_NE(set.FindEntry("conf_cplr_mcnt"), nullptr);
}

// The entries of an indexed name are given by position, as the name and index find them,
// up to the first index the set lacks; once the set's entries are built anew (loaded
// again, copied from another set, closed) the positions name the new entries.
TEST_F(ParamSetTest, IndexedEntriesFollowTheSetsEntriesWhenTheyAreBuiltAnew)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_SN40_C2));
    auto expectLikeFindEntry = [](CParamSet& s, const char* name, size_t count) {
        SCOPED_TRACE(name);
        const std::vector<CParamEntry*>& entries = s.IndexedEntries(name);
        ASSERT_EQ(entries.size(), count);
        for (size_t i = 0; i < count; ++i) {
            CParamEntry* found = s.FindEntry(name, static_cast<int>(i + 1));
            EXPECT_EQ(entries[i], found) << i + 1;
            // Read through the given entry too: a position kept from entries since freed
            // can be handed out again at the same place, which the comparison alone would
            // miss (the sanitizer build keeps freed places and reports the read).
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(entries[i]->m_nId, found->m_nId) << i + 1;
            EXPECT_EQ(entries[i]->m_strEntryName, found->m_strEntryName) << i + 1;
        }
    };
    expectLikeFindEntry(set, "ConF_Modl_HWTp", 62);
    expectLikeFindEntry(set, "PARA_MODL_FKEN", 62);
    EXPECT_EQ(&set.IndexedEntries("conf_modl_hwtp"), &set.IndexedEntries("ConF_Modl_HWTp"))
        << "found by name once, in any case";
    EXPECT_TRUE(set.IndexedEntries("ConF_Cplr_MCnt").empty()) << "a name without indexes has none";
    EXPECT_TRUE(set.IndexedEntries("NoSuchEntry").empty());

    const struct
    {
        const char* what;
        std::function<void(CParamSet&)> rebuild;
        size_t count;
    } steps[] = {
        {"loaded again", [](CParamSet& s) { ASSERT_TRUE(s.LoadEntries()); }, 62},
        {"copied from another set",
         [](CParamSet& s) {
             CParamSet other;
             other.m_Device = s.m_Device;
             ASSERT_TRUE(other.Open(nullptr));
             ASSERT_TRUE(other.LoadEntries());
             s.CopyStructure(other);
         },
         62},
        {"closed", [](CParamSet& s) { s.Close(); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        (void)set.IndexedEntries("ConF_Modl_HWTp");
        step.rebuild(set);
        expectLikeFindEntry(set, "ConF_Modl_HWTp", step.count);
    }
}

// The PLC project chosen for a PLC-engineered type is exported through the PLC tool into a
// temporary file, which is imported and then deleted; the project is remembered (as the
// import file and the last PLC project) only once its import succeeded: a failed import
// leaves the folder of the next choice as it was.
TEST_F(ParamSetTest, ImportFileIsRememberedOnlyAfterASuccessfulImport)
{
    struct SChooser : CCorePrompts
    {
        int AskMessage(unsigned nId, unsigned) override
        {
            m_asked.push_back(nId);
            return kIdOk;
        }
        int AskText(const std::string& text, unsigned) override
        {
            m_texts.push_back(text);
            return kIdOk;
        }
        bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
        {
            path = m_strPath;
            return true;
        }
        std::string m_strPath;
        std::vector<unsigned> m_asked;
        std::vector<std::string> m_texts;
    } chooser;
    static bool s_bImports = false;
    static std::string s_file, s_text;
    CParamSet::SetFunctionBlockImporter([](CParamSet&, CVyArchive*, const std::string& file) {
        s_file = file;
        std::ifstream in(file, std::ios::binary);
        s_text.assign(std::istreambuf_iterator<char>(in), {});
        return s_bImports;
    });
    const fs::path dir = fs::path(::testing::TempDir()) / ("plcchoice-" + std::to_string(::getpid()));
    fs::create_directories(dir / "new");
    CTestPlcTool tool(dir / "tool");
    ASSERT_TRUE(tool.Ok());
    SetCorePrompts(&chooser);
    const std::string before = g_options.m_strImportFile, beforeProject = g_options.m_strCoDeSysProject;
    g_options.m_strImportFile = "/plant/older/line.pro";
    g_options.m_strCoDeSysProject = "/plant/older/line.pro";
    for (const bool bImports : {false, true}) {
        s_bImports = bImports;
        s_file.clear();
        chooser.m_strPath = (dir / "new" / (bImports ? "good.pro" : "broken.pro")).string();
        std::ofstream(chooser.m_strPath, std::ios::binary) << "plcexport 1\nblock 3 type 7 hierarchy A.B\n";
        CParamSet set;
        set.m_Device = Device(TYPE_QV108);
        EXPECT_EQ(set.Open(nullptr), bImports);
        EXPECT_NE(s_file, chooser.m_strPath) << "the tool's export is imported, not the project";
        EXPECT_EQ(s_text, "plcexport 1\nblock 3 type 7 hierarchy A.B\n");
        EXPECT_FALSE(fs::exists(s_file)) << "the export is deleted";
        const std::string remembered = bImports ? chooser.m_strPath : "/plant/older/line.pro";
        EXPECT_EQ(g_options.m_strImportFile, remembered);
        EXPECT_EQ(g_options.m_strCoDeSysProject, remembered);
        EXPECT_TRUE(chooser.m_asked.empty());
        set.Close();
    }
    // A project the tool cannot export: a warning that names the export file and the
    // cause, nothing imported or remembered.
    std::ofstream(chooser.m_strPath, std::ios::binary) << "no project\n";
    s_file.clear();
    CParamSet set;
    set.m_Device = Device(TYPE_QV108);
    EXPECT_FALSE(set.Open(nullptr));
    EXPECT_TRUE(chooser.m_asked.empty());
    ASSERT_EQ(chooser.m_texts.size(), 1u);
    EXPECT_NE(chooser.m_texts[0].find(plc::TempFolder() + "/CDS"), std::string::npos) << chooser.m_texts[0];
    EXPECT_NE(chooser.m_texts[0].find(FileErrorText(EIO)), std::string::npos) << chooser.m_texts[0];
    EXPECT_TRUE(s_file.empty());
    SetCorePrompts(nullptr);
    CParamSet::SetFunctionBlockImporter(nullptr);
    g_options.m_strImportFile = before;
    g_options.m_strCoDeSysProject = beforeProject;
    fs::remove_all(dir);
}

// ---- values ---------------------------------------------------------------------------------------

TEST_F(ParamSetTest, ConfigurationChangeRecalculatesAvailabilityAndLimits)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    ASSERT_EQ(set.GetValue("ConF_InP1_SEnS"), 0.0);
    CParamEntry* inL = set.FindEntry("PArA_InP1_InL");
    CParamEntry* spLo = set.FindEntry("PArA_InP1_SPLo");
    ASSERT_TRUE(inL && spLo);
    EXPECT_FALSE(inL->m_bAvailable);
    float lo0 = 0, hi0 = 0, lo1 = 0, hi1 = 0;
    int16_t off = 0;
    spLo->GetLimits(lo0, hi0, off);
    std::string limits0;
    spLo->FormatLimits(limits0, '.');

    // A sensor type of 10 and above is a standard signal: scaling appears, range widens.
    ASSERT_TRUE(set.SetValue("ConF_InP1_SEnS", 10.0f));
    EXPECT_TRUE(set.IsEntryAvailable("PArA_InP1_InL")) << "server answers after the recalculation";
    set.UpdateAvailability();
    EXPECT_TRUE(inL->m_bAvailable);
    EXPECT_FALSE(set.FindEntry("ConF_InP1_Unit")->m_bAvailable);
    spLo->GetLimits(lo1, hi1, off);
    EXPECT_NE(lo0, lo1);
    EXPECT_NE(hi0, hi1);
    std::string limits1;
    spLo->FormatLimits(limits1, '.');
    EXPECT_NE(limits0, limits1);
    EXPECT_EQ(limits1, "-1999...9999") << "decimals follow the recalculated entry";
    EXPECT_EQ(ServerValue(set, "ConF_InP1_SEnS").nNumber, 10);

    // Back again.
    ASSERT_TRUE(set.SetValue("ConF_InP1_SEnS", 0.0f));
    set.UpdateAvailability();
    EXPECT_FALSE(inL->m_bAvailable);
}

// The Npx multi-channel controller: a channel's values lie on its page (the id's high
// word), the used channels are the server's channel count after the identity and decide
// which channels' values are available; its float bit field takes one 0/1 digit per output.
TEST_F(ParamSetTest, NpxChannelsArePagesAndUsedChannelsDecideAvailability)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_NPX));
    ASSERT_TRUE(set.m_Device.m_bIsNpx);
    const int channels = set.m_iChannel;
    ASSERT_GT(channels, 1) << "a multi-channel family";
    EXPECT_EQ(set.GetUsedChannels(), channels) << "the identity sets the used channels";
    size_t perChannel = 0;
    for (const auto& e : set.m_Entries) {
        const std::string& name = e->m_strEntryName;
        const size_t dot = name.rfind('.');
        const uint32_t page = static_cast<uint32_t>(e->m_nId) >> 16;
        if (dot == std::string::npos) {
            EXPECT_EQ(page, 0u) << name << ": the device's values lie on page 0";
            continue;
        }
        ++perChannel;
        EXPECT_EQ(std::to_string(page), name.substr(dot + 1)) << name << ": channel c on page c";
        EXPECT_NE(set.FindEntry(name.substr(0, dot) + "." + std::to_string(channels)), nullptr)
            << name << " exists in every channel";
    }
    EXPECT_EQ(perChannel % static_cast<size_t>(channels), 0u);
    EXPECT_GT(perChannel, 0u);

    // Fewer used channels: the values of the others are not available.
    ASSERT_TRUE(set.SetValue("ConF_othr_MaxUsedChannels", 2.0f));
    set.Recalculate();
    set.UpdateAvailability();
    EXPECT_EQ(set.GetUsedChannels(), 2);
    EXPECT_TRUE(set.FindEntry("PArA_Chan_SP1.2")->m_bAvailable);
    EXPECT_FALSE(set.FindEntry("PArA_Chan_SP1.3")->m_bAvailable);
    EXPECT_FALSE(set.FindEntry("ConF_Chan_SEnS." + std::to_string(channels))->m_bAvailable);

    // The float bit field (maximum 111): typed digits above 1 count as 1, three digits.
    CParamEntry* mask = set.FindEntry("ConF_othr_OutMask");
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->m_bBitField && mask->m_bFloat);
    ASSERT_TRUE(mask->ParseText("1234"));
    EXPECT_EQ(mask->m_fValue, 111.0f);
    ASSERT_TRUE(mask->ParseText("10"));
    EXPECT_EQ(mask->m_fValue, 10.0f);
}

TEST_F(ParamSetTest, SetValueMarksUndefinedScalesAndNarrowsByKind)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));

    // -32000 marks the entry undefined and sends nothing.
    ASSERT_TRUE(set.SetValue("PArA_Alrm_AL1", 55.5f));
    EXPECT_EQ(set.GetValue("PArA_Alrm_AL1"), 55.5);
    const int32_t before = ServerValue(set, "PArA_Alrm_AL1").nNumber;
    ASSERT_TRUE(set.SetValue("PArA_Alrm_AL1", -32000.0f));
    EXPECT_TRUE(set.FindEntry("PArA_Alrm_AL1")->m_bUndefined);
    EXPECT_EQ(set.GetValue("PArA_Alrm_AL1"), -32000.0);
    EXPECT_EQ(ServerValue(set, "PArA_Alrm_AL1").nNumber, before) << "nothing written";

    // Fixed point: scaled by its decimals (one) and cut toward zero.
    CParamEntry* cy = set.FindEntry("PArA_Cntr_Cy");
    ASSERT_TRUE(cy && cy->m_bFixed);
    ASSERT_EQ(cy->GetDecimals(), 1);
    ASSERT_TRUE(set.SetValue("PArA_Cntr_Cy", 12.345f));
    EXPECT_EQ(cy->m_nValue, 123);
    EXPECT_EQ(ServerValue(set, "PArA_Cntr_Cy").nNumber, 123);
    EXPECT_NEAR(set.GetValue("PArA_Cntr_Cy"), 12.3, 1e-9);

    // Narrowed by the entry's kind: 32 bits stay whole, 16-bit entries wrap as before.
    struct Row
    {
        const char* name;
        float value;
        int32_t stored;
    };
    const Row rows[] = {
        {"PArA_othr_Hours", 40000.0f, 40000},    {"PArA_othr_Hours", 123456.7f, 123456},
        {"ConF_Tool_Extopl1", 40000.0f, -25536}, {"ConF_Tool_Extopl1", -7.9f, -7},
        {"PArA_Cntr_Ymax", 80.0f, 80},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(set.SetValue(r.name, r.value)) << r.name;
        EXPECT_EQ(set.FindEntry(r.name)->m_nValue, r.stored) << r.name << " " << r.value;
        EXPECT_EQ(ServerValue(set, r.name).nNumber, r.stored) << r.name << " read back";
        set.RefreshEntry(r.name);
        EXPECT_EQ(set.GetValue(r.name), r.stored) << r.name;
    }
}

TEST_F(ParamSetTest, SwapValuesExchangesOnTheServer)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90P));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP01", 11.0f, 1));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP01", 22.0f, 2));
    ASSERT_TRUE(set.SetValue("PArA_ProG_Pt01", -32000.0f, 2));
    set.FindEntry("PArA_ProG_Pt01", 2)->Write(); // SetValue marks it off without writing
    ASSERT_TRUE(set.SetValue("PArA_ProG_Pt01", 30.0f, 1));
    ASSERT_TRUE(set.SwapValues("PArA_ProG_SP01", 1, 2));
    ASSERT_TRUE(set.SwapValues("PArA_ProG_Pt01", 1, 2));
    EXPECT_FALSE(set.SwapValues("PArA_ProG_SP01", 1, 99));

    // What the server holds now.
    for (int i : {1, 2}) {
        set.FindEntry("PArA_ProG_SP01", i)->m_fValue = 0;
        set.FindEntry("PArA_ProG_Pt01", i)->m_fValue = -32000.0f;
        set.FindEntry("PArA_ProG_Pt01", i)->m_bUndefined = 0;
        set.RefreshEntry("PArA_ProG_SP01", i);
        set.RefreshEntry("PArA_ProG_Pt01", i);
    }
    std::string shown;
    ASSERT_TRUE(set.FindEntry("PArA_ProG_Pt01", 1)->FormatValue(shown, ','));
    EXPECT_EQ(shown, "off") << "a time switched off shows the off text, not its minutes";
    ASSERT_TRUE(set.FindEntry("PArA_ProG_Pt01", 2)->FormatValue(shown, ','));
    EXPECT_EQ(shown, "00:30");
    EXPECT_EQ(set.GetValue("PArA_ProG_SP01", 1), 22.0);
    EXPECT_EQ(set.GetValue("PArA_ProG_SP01", 2), 11.0);
    EXPECT_EQ(set.GetValue("PArA_ProG_Pt01", 1), -32000.0);
    EXPECT_EQ(set.GetValue("PArA_ProG_Pt01", 2), 30.0);
}

// ---- formatting and parsing ---------------------------------------------------------------------

struct RecordingSink : CEntryListSink
{
    void ClearList(int, int) override { items.clear(); }
    void AddListItem(int, int, const std::string& text, int32_t data) override { items.emplace_back(text, data); }
    void SelectListItem(int, int, int32_t data) override { selected = data; }
    std::vector<std::pair<std::string, int32_t>> items;
    int32_t selected = -1;
};

TEST_F(ParamSetTest, TypedTextIsWrittenReadBackAndFormatted)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    struct Row
    {
        const char* name;
        const char* typed;
        const char* shownComma; // after a write, a fresh read from the server and formatting
        const char* shownPoint;
    };
    const Row rows[] = {
        {"PArA_SetP_SP1", "12,5", "12,5", "12.5"},
        {"PArA_SetP_SP1", "  -7.26 ", "-7,3", "-7.3"},
        {"PArA_Alrm_AL1", "OFF", "off", "off"},
        {"PArA_Alrm_AL1", "-32000", "off", "off"},
        {"PArA_Alrm_AL1", "99,9", "99,9", "99.9"},
        {"PArA_Cntr_Cy", "12,34", "12,3", "12.3"},
        {"PArA_Cntr_Cy", "-0,04", "0,0", "0.0"},
        {"PArA_Cntr_Cy", "-0,05", "-0,1", "-0.1"},
        {"PArA_Cntr_Cy", "3276,8", "3277", "3277"}, // clamped to 32767, shown in its width
        {"PArA_Cntr_Ramp", "1:30", "01:30", "01:30"},
        {"PArA_Cntr_Ramp", "2:05:30", "02:05", "02:05"},
        {"PArA_Cntr_Ramp", "45", "00:45", "00:45"},
        {"ConF_othr_LockMask", "10100000", "10100000", "10100000"},
        {"ConF_othr_LockMask", "6", "01100000", "01100000"},
        {"ConF_othr_Name", "ab", "ab              ", "ab              "},
        {"ConF_othr_Name", "a name longer than sixteen", "a name longer th", "a name longer th"},
        {"ConF_othr_Addr", "17", "17", "17"},
        {"ConF_othr_Addr", "12abc", "12", "12"},
        {"PArA_othr_Hours", "40000", "40000", "40000"},
        {"PArA_Cntr_Ymax", "80", "80", "80"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " <- \"" + r.typed + "\"");
        CParamEntry* e = set.FindEntry(r.name);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->ParseText(r.typed));
        e->Write();
        // Forget the local value, then take it from the server again.
        e->m_nValue = 4711;
        e->m_fValue = 4711.0f;
        e->m_strValue = "local";
        e->m_bUndefined = 0;
        e->Read();
        std::string comma, point;
        ASSERT_TRUE(e->FormatValue(comma, ','));
        ASSERT_TRUE(e->FormatValue(point, '.'));
        EXPECT_EQ(comma, r.shownComma);
        EXPECT_EQ(point, r.shownPoint);
    }

    // Text in which no number starts changes nothing, "off" on an entry without off too,
    // so the no-value marker never reaches the server; a stray undefined flag on such an
    // entry is cleared by the validation.
    struct Refused
    {
        const char* name;
        const char* typed;
    };
    const Refused refused[] = {{"PArA_SetP_SP1", "off"}, {"PArA_SetP_SP1", "abc"},  {"PArA_SetP_SP1", "-"},
                               {"PArA_SetP_SP1", ""},    {"ConF_othr_Addr", "OFF"}, {"ConF_othr_Addr", "x1"},
                               {"PArA_Cntr_Cy", "-,"},   {"PArA_Cntr_Ramp", "h:m"}, {"ConF_othr_LockMask", "abc"}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(std::string(r.name) + " <- \"" + r.typed + "\"");
        CParamEntry* e = set.FindEntry(r.name);
        ASSERT_NE(e, nullptr);
        e->m_nValue = 17;
        e->m_fValue = 17.0f;
        e->m_bUndefined = 0;
        EXPECT_FALSE(e->ParseText(r.typed));
        EXPECT_EQ(e->m_nValue, 17);
        EXPECT_EQ(e->m_fValue, 17.0f);
        EXPECT_EQ(e->m_bUndefined, 0);
    }
    CParamEntry* addr = set.FindEntry("ConF_othr_Addr");
    addr->m_bUndefined = 1;
    set.FindEntry("PArA_Alrm_AL1")->m_bUndefined = 1;
    set.ValidateValues();
    EXPECT_EQ(addr->m_bUndefined, 0) << "an entry without off is never left undefined";
    EXPECT_EQ(set.FindEntry("PArA_Alrm_AL1")->m_bUndefined, 1) << "an entry with off keeps its off state";

    // Limits in the same number forms.
    std::string limits;
    set.FindEntry("PArA_SetP_SP1")->FormatLimits(limits, ',');
    EXPECT_EQ(limits, "-200,0...850,0");
    set.FindEntry("PArA_Cntr_Ramp")->FormatLimits(limits, ',');
    EXPECT_EQ(limits, "00:00...9999:00");
    set.FindEntry("ConF_othr_Name")->FormatLimits(limits, ',');
    EXPECT_EQ(limits, "");
}

TEST_F(ParamSetTest, OutlandishTimesAndNumbersStayDefined)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    CParamEntry* ramp = set.FindEntry("PArA_Cntr_Ramp");
    ASSERT_TRUE(ramp && ramp->m_bTime);
    // A stored time may hold any float; the display stays whole hours and minutes.
    struct Row
    {
        float minutes;
        const char* shown;
    };
    const Row rows[] = {
        {1e30f, "16666666666:40"},
        {std::numeric_limits<float>::quiet_NaN(), "00:00"},
        {std::numeric_limits<float>::infinity(), "00:00"},
        {90.0f, "01:30"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        ramp->m_fValue = r.minutes;
        ramp->m_bUndefined = 0;
        std::string shown;
        ASSERT_TRUE(ramp->FormatValue(shown, '.'));
        EXPECT_EQ(shown, r.shown);
    }
    // Seconds and numbers beyond every range are held, not converted out of range.
    ASSERT_TRUE(ramp->ParseText("1:00:1e30"));
    EXPECT_TRUE(std::isfinite(ramp->m_fValue));
    EXPECT_GT(ramp->m_fValue, 1e20f);
    CParamEntry* sp = set.FindEntry("PArA_SetP_SP1");
    ASSERT_TRUE(sp && sp->m_bFloat);
    ASSERT_TRUE(sp->ParseText("-1e300"));
    EXPECT_EQ(sp->m_fValue, -std::numeric_limits<float>::max());
    ASSERT_TRUE(sp->ParseText("1e300"));
    EXPECT_EQ(sp->m_fValue, std::numeric_limits<float>::max());
}

TEST_F(ParamSetTest, EnumerationsByTextListAndNumber)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    CParamEntry* e = set.FindEntry("ConF_Cntr_CtrlType");
    ASSERT_TRUE(e && e->m_bEnum);

    // The list as the server gives it.
    RecordingSink sink;
    const int count = e->FillList(sink, 3, 2, true);
    ASSERT_GE(count, 2);
    ASSERT_EQ(sink.items.size(), static_cast<size_t>(count));
    EXPECT_EQ(sink.selected, e->m_nValue);
    EXPECT_EQ(sink.items[1], (std::pair<std::string, int32_t>{"Zweipunktregler", 1}));
    RecordingSink numbered;
    e->FillList(numbered, 3, 2, false);
    EXPECT_EQ(numbered.items[1].first, "1: Zweipunktregler");

    // Chosen by its text (any case), shown as "<value>: <text>" after a read-back.
    const auto [text, value] = sink.items[1];
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(e->ParseText(lower));
    EXPECT_EQ(e->m_nValue, value);
    e->Write();
    e->m_nValue = -1;
    e->Read();
    std::string shown;
    ASSERT_TRUE(e->FormatValue(shown, ','));
    EXPECT_EQ(shown, "1: Zweipunktregler");
    std::string unit, valueText;
    e->GetValueTexts(&unit, &valueText);
    EXPECT_EQ(valueText, text);

    // By number and by the list form; an unknown text changes nothing.
    ASSERT_TRUE(e->ParseText(std::to_string(sink.items[0].second)));
    EXPECT_EQ(e->m_nValue, sink.items[0].second);
    ASSERT_TRUE(e->ParseText(numbered.items[1].first));
    EXPECT_EQ(e->m_nValue, value);
    EXPECT_FALSE(e->ParseText("no such value"));
    EXPECT_FALSE(e->ParseText("999"));
    EXPECT_EQ(e->m_nValue, value);

    // A value outside the list shows "???".
    e->m_nValue = 999;
    ASSERT_TRUE(e->FormatValue(shown, ','));
    EXPECT_EQ(shown, "???");
}

TEST(ParamEntry, BitTextsAndDefaultsWithoutServer)
{
    EXPECT_EQ(CParamEntry::FormatBitDigits(1203, 4), "1101");
    EXPECT_EQ(CParamEntry::FormatBitDigits(1203.9, 6), "001101");
    EXPECT_EQ(CParamEntry::FormatBitDigits(-25, 2), "11");
    EXPECT_EQ(CParamEntry::FormatBitField(6, 4), "0110");
    EXPECT_EQ(CParamEntry::FormatBitField(-1, 3), "111");
    EXPECT_EQ(CParamEntry::FormatBitField(6, 0), "");

    CParamEntry e;
    ASSERT_TRUE(e.Init(nullptr, "Tree_Root", 5, false));
    EXPECT_TRUE(e.m_bTreeNode);
    EXPECT_FALSE(e.m_bHasValue);
    EXPECT_FALSE(e.m_bTransfer);
    EXPECT_EQ(e.GetDecimals(), 3);
    float lo = 1, hi = 1;
    int16_t off = 1;
    e.GetLimits(lo, hi, off);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    EXPECT_EQ(off, 0);

    CParamEntry s;
    s.Init(nullptr, "sig_Thing", 0x12345678, false);
    EXPECT_TRUE(s.m_bSignal);
    EXPECT_EQ(s.m_wRegister, 0x5678);
    EXPECT_EQ(s.m_wBlock, 0x1234);
    CParamEntry n;
    n.Init(nullptr, "Par_W0.1", 0x12345678, true);
    EXPECT_TRUE(n.m_bScaledPar);
    EXPECT_EQ(n.m_wRegister, 0);
}

// ---- identity and counts ----------------------------------------------------------------------

TEST_F(ParamSetTest, IdentityDecidesCountsAndConfiguration)
{
    CParamSet set;
    CDeviceType d = Device(TYPE_QV90P);
    d.m_nBus = 0;
    d.m_nSwOption = 0;
    d.UpdateFamilyFlags();
    OpenSet(set, d);
    ASSERT_TRUE(d.m_bHasProgrammer);
    EXPECT_EQ(set.m_nProgCount, 8);
    EXPECT_FALSE(set.IsEntryAvailable("ConF_othr_DpAdr"));

    // Without reloading: the server adopts the identity (fieldbus on) and keeps values.
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", 42.0f));
    d.m_nBus = 2;
    d.m_nSwOption = 2;
    d.UpdateFamilyFlags();
    set.SendDeviceIdentity(d, false);
    EXPECT_TRUE(set.IsEntryAvailable("ConF_othr_DpAdr"));
    set.RefreshEntry("PArA_SetP_SP1");
    EXPECT_EQ(set.GetValue("PArA_SetP_SP1"), 42.0);
    EXPECT_EQ(set.m_iChannel, 1);
    EXPECT_EQ(set.m_nProgCount, 16);
    EXPECT_EQ(set.m_nSegCount, 16);
    EXPECT_EQ(set.m_nBusRefCount, 57);
    EXPECT_EQ(set.m_nScreenCount, 8);
    EXPECT_EQ(set.m_pExtScreens.size(), 8u);
}

TEST(ParamSetCounts, ProgramsOfTheQv94FollowTheOperatingVersion)
{
    // Counts that come from the descriptor alone (no server needed).
    for (int version : {1, 2}) {
        CParamSet set;
        CDeviceType d;
        d.m_nType = TYPE_QV94;
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        set.SendDeviceIdentity(d, false);
        if (!d.m_bHasProgrammer)
            GTEST_SKIP() << "the QV94 has no programmer in this catalogue";
        EXPECT_EQ(set.m_nProgCount, version == 1 ? 8 : 16);
        EXPECT_EQ(set.m_nSegCount, version == 1 ? 32 : 16);
    }
}

TEST(ParamSetIds, FunctionBlocksModuleIdsAndOrderCodes)
{
    CParamSet set;
    set.m_Device.m_bIsQv800 = 1;
    set.m_Device.m_bIsQv800Or98 = 1;
    struct Row
    {
        uint32_t id;
        int block;
    };
    const Row rows[] = {{0x00050000, 5},   {0x002E0000, 70}, {0x005B0000, 50},  {0x00700000, 60}, {0x00710000, 80},
                        {0x00FF0000, 100}, {0x03050000, 7},  {0x09050000, 105}, {0x0A2E0000, 171}};
    for (const Row& r : rows)
        EXPECT_EQ(set.GetFunctionBlockNo(static_cast<int32_t>(r.id)), r.block) << std::hex << r.id;
    EXPECT_FALSE(set.IsModuleRelativeId(0x8010)) << "no register numbers";

    CParamSet qv98;
    qv98.m_Device.m_bIsQv98 = 1;
    EXPECT_EQ(qv98.GetFunctionBlockNo(static_cast<int32_t>(0x00C00000)), 3);
    CParamSet qv108;
    qv108.m_Device.m_bIsQv108 = 1;
    EXPECT_EQ(qv108.GetFunctionBlockNo(static_cast<int32_t>(0x00600000)), 3);
    CParamSet plain;
    EXPECT_EQ(plain.GetFunctionBlockNo(0x00050000), 0);
    plain.m_Device.m_wLayout[LW_FLOAT_BASE] = 0x8000;
    EXPECT_FALSE(plain.IsModuleRelativeId(0x8000));
    EXPECT_TRUE(plain.IsModuleRelativeId(0x8001));
    EXPECT_TRUE(plain.IsModuleRelativeId(65519));
    EXPECT_FALSE(plain.IsModuleRelativeId(65520));

    EXPECT_EQ(CParamSet::NormaliseOrderCode("7045-224-23000-000"), "7045-1x5-23000-000");
    EXPECT_EQ(CParamSet::NormaliseOrderCode("JR58-224-23000-000"), "JR58-224-23000-000");
    EXPECT_EQ(CParamSet::NormaliseOrderCode("70"), "7045-1xx-2x000-000");
}

TEST_F(ParamSetTest, TextsFromTheServer)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    std::string text;
    EXPECT_TRUE(set.QueryNameText("ConF_othr_Addr", text));
    EXPECT_EQ(text, "Adr|Ger\xC3\xA4teadresse");
    EXPECT_EQ(set.FindEntry("ConF_othr_Addr")->m_strDisplayName, "Adr");
    EXPECT_EQ(set.FindEntry("ConF_othr_Addr")->m_strDescription, "Ger\xC3\xA4teadresse");
    EXPECT_FALSE(set.QueryNameText("No_Such_Symbol_At_All", text));
    EXPECT_TRUE(set.GetOptionText(1, text));
    EXPECT_NE(text, "unbekannt");
    EXPECT_FALSE(set.GetOptionText(999, text));
    std::string unit;
    set.FindEntry("PArA_SetP_SP1")->GetValueTexts(&unit, nullptr);
    EXPECT_FALSE(unit.empty());
    EXPECT_GT(set.GetEntryAddress("PArA_SetP_SP1"), 0);
    EXPECT_EQ(set.GetEntryAddress("no_such_entry"), 0);
}

// ---- storing, archive and reference copy ----------------------------------------------------------

TEST_F(ParamSetTest, StoreValuesPacksTheValueBlock)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    CParamEntry* sp = set.FindEntry("PArA_SetP_SP1");
    ASSERT_NE(sp, nullptr);
    sp->m_fValue = 42.0f;
    sp->m_bUndefined = 0;
    set.StoreValues();
    ASSERT_EQ(set.m_nValueBlockLen, 512) << "block 0 of the family";
    ASSERT_EQ(set.m_pValueBlock.size(), 512u);
    // 42.0 as a float, most significant byte first, at the entry's offset 128.
    EXPECT_EQ(std::vector<uint8_t>(set.m_pValueBlock.begin() + 128, set.m_pValueBlock.begin() + 132),
              (std::vector<uint8_t>{0x42, 0x28, 0x00, 0x00}));
    EXPECT_EQ(set.RefreshFromServer(true), 512);
    EXPECT_EQ(set.GetValue("PArA_SetP_SP1"), 42.0);
}

TEST_F(ParamSetTest, ProgramValuesTravelInThePackedValueBlock)
{
    // Q90P (qv90.fam): block 0 runs from 0x0040 for 4416 bytes; block 2 (the programs) starts
    // at 0x0400 with the 8-byte records of the 16 programs, then the segments from its
    // offset 128, 208 bytes per program: the 16 segment types, then the setpoints. Setpoint
    // 5 of program 3 lies at 0x0400 + 128 + 2 * 208 + 32 + 4 * 4 = 0x0650, offset 0x0610
    // of block 0.
    constexpr size_t kSetpoint5Of3 = 0x0610;
    CParamSet set;
    OpenSet(set, Device(3));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP05", 400.0f, 3));
    set.StoreValues();
    ASSERT_EQ(set.m_nValueBlockLen, 4416);
    ASSERT_EQ(set.m_pValueBlock.size(), 4416u);
    const std::vector<uint8_t> stored(set.m_pValueBlock.begin() + kSetpoint5Of3,
                                      set.m_pValueBlock.begin() + kSetpoint5Of3 + 4);
    EXPECT_EQ(stored, (std::vector<uint8_t>{0x43, 0xC8, 0x00, 0x00})) << "400.0, most significant byte first";

    // The server's block 0 is the same image; a change of the program shows in it at once.
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP05", 12.5f, 3));
    std::vector<uint8_t> fromServer(4416);
    {
        auto ex = set.m_Server.Lock();
        ASSERT_EQ(ex.Call(ECallFn::BlockLength, 0), 4416);
        ASSERT_EQ(ex.Call(ECallFn::BlockAddress, 0), 0x0040);
        ex.Call(ECallFn::PackBlock, 0);
        ex.GetBytes(0, fromServer.data(), fromServer.size());
    }
    EXPECT_EQ(std::vector<uint8_t>(fromServer.begin() + kSetpoint5Of3, fromServer.begin() + kSetpoint5Of3 + 4),
              (std::vector<uint8_t>{0x41, 0x48, 0x00, 0x00}))
        << "12.5";
    EXPECT_NE(fromServer, set.m_pValueBlock) << "a reference comparison of block 0 sees the program change";

    // Block 0 read back from the device takes the program values back.
    {
        auto ex = set.m_Server.Lock();
        ex.PutBytes(0, set.m_pValueBlock.data(), set.m_pValueBlock.size());
        EXPECT_EQ(ex.Call(ECallFn::UnpackBlock, 0), 0);
    }
    EXPECT_EQ(set.RefreshFromServer(false), 4416);
    EXPECT_EQ(set.GetValue("PArA_ProG_SP05", 3), 400.0);
}

TEST_F(ParamSetTest, ArchiveRoundTripAndStringPadding)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90));
    set.SetValue("PArA_SetP_SP2", 123.5f);
    set.SetValue("PArA_Alrm_AL2", -32000.0f);
    set.SetValue("ConF_othr_Addr", 9.0f);
    set.FindEntry("ConF_othr_Name")->m_strValue = "Kiln 3          ";
    CVyArchive ar;
    ar.OpenSection("Data");
    for (const auto& e : set.m_Entries)
        e->Save(ar, false);

    CParamSet other;
    OpenSet(other, Device(TYPE_QV90));
    ASSERT_FALSE(other.IsEqual(set));
    ar.EnterSection("Data");
    for (const auto& e : other.m_Entries)
        e->Load(ar, false);
    EXPECT_EQ(other.GetValue("PArA_SetP_SP2"), 123.5);
    EXPECT_EQ(other.GetValue("PArA_Alrm_AL2"), -32000.0);
    EXPECT_EQ(other.GetValue("ConF_othr_Addr"), 9.0);
    std::string name;
    other.GetStringValue(name, "ConF_othr_Name");
    EXPECT_EQ(name, "Kiln 3          ");

    // A short stored text is padded to the entry's size; a missing key pads what is there.
    CVyArchive small;
    small.OpenSection("Data");
    small.PutString("ConF_othr_Name", "ab");
    CParamEntry* text = other.FindEntry("ConF_othr_Name");
    text->Load(small, false);
    EXPECT_EQ(text->m_strValue, "ab" + std::string(14, ' '));
    text->m_strValue = "x";
    CVyArchive empty;
    empty.OpenSection("Data");
    text->Load(empty, false);
    EXPECT_EQ(text->m_strValue, "x" + std::string(15, ' '));

    // A pair whose flag does not parse is not taken.
    CVyArchive bad;
    bad.OpenSection("Data");
    bad.PutString("ConF_othr_Addr", "12;x");
    other.FindEntry("ConF_othr_Addr")->Load(bad, false);
    EXPECT_EQ(other.GetValue("ConF_othr_Addr"), 9.0);
}

TEST_F(ParamSetTest, ReferenceCopyEqualsAndNoticesOneChange)
{
    CParamSet set;
    OpenSet(set, Device(TYPE_QV90P));
    set.SetValue("PArA_SetP_SP1", 77.0f);
    set.m_strName = "Line 4";
    set.m_strDevicePassword = "secret";

    CParamSet ref;
    ref.CopyStructure(set);
    ASSERT_EQ(ref.m_Entries.size(), set.m_Entries.size());
    EXPECT_FALSE(ref.m_Server.IsConnected());
    EXPECT_GT(ref.m_DescTree.GetSectionCount(), 0u);
    ref.CopyValues(set);
    EXPECT_TRUE(ref.IsEqual(set));
    EXPECT_TRUE(set.IsEqual(ref));
    EXPECT_EQ(ref.m_strName, "Line 4");
    EXPECT_TRUE(ref.m_strDevicePassword.empty()) << "passwords stay with their set";
    EXPECT_EQ(ref.m_pValueBlock, set.m_pValueBlock);
    EXPECT_EQ(ref.FindEntry("pArA_setp_sp1")->m_fValue, 77.0f);

    ASSERT_TRUE(set.SetValue("PArA_ProG_SP16", 5.5f, 16));
    EXPECT_FALSE(set.IsEqual(ref));
    size_t differing = 0;
    for (size_t i = 0; i < set.m_Entries.size(); ++i)
        if (set.m_Entries[i]->Differs(*ref.m_Entries[i])) {
            ++differing;
            EXPECT_EQ(set.m_Entries[i]->m_strEntryName, "PArA_ProG_SP16.16");
        }
    EXPECT_EQ(differing, 1u);
    ref.CopyValues(set);
    EXPECT_TRUE(ref.IsEqual(set));

    // Off in both, whatever number each keeps behind the mark: equal. Off in one: differs.
    CParamEntry* mine = set.FindEntry("PArA_Cntr_ti");
    CParamEntry* theirs = ref.FindEntry("PArA_Cntr_ti");
    ASSERT_TRUE(mine && theirs);
    mine->m_bUndefined = theirs->m_bUndefined = 1;
    mine->m_fValue = 1.0f;
    theirs->m_fValue = 200.0f;
    EXPECT_TRUE(mine->IsEqual(*theirs));
    theirs->m_bUndefined = 0;
    EXPECT_TRUE(mine->Differs(*theirs));
}

} // namespace
