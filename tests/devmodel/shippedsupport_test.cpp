// The device support the build puts into the program folder: what the Tavu edition
// finds there, the files each shipped type resolves to, and that those files work: the
// server starts from the resolved path and serves the family's data, the description
// tree reads as an archive and names only entries the server has.
#include "common/testpaths.h"
#include "serverlink_fixture.h"

#include "appcore/options.h"
#include "devicetest.h"
#include "devmodel/devicetype.h"
#include "devmodel/simprotocol.h"
#include "devmodel/vyarchive.h"
#include "famdata.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace testing_serverlink;

namespace {

struct SShipped
{
    int type;
    int version;
    const char* source; // family source in support/devices
    const char* stem;
    const char* server; // the device-library server's file
    int entries;        // what the family source enumerates for the stem
};

// Every type of the Tavu edition's families at every version the build ships.
const SShipped kShipped[] = {
    {TYPE_FY35, 1, "sinta.fam", "FY35", "DTFY3501.vkl", 149},
    {TYPE_FY35X, 1, "sinta.fam", "FY35", "DTFY3501.vkl", 149},
    {TYPE_FY35, 3, "sinta.fam", "FY35", "DTFY3503.vkl", 149},
    {TYPE_FY35X, 3, "sinta.fam", "FY35", "DTFY3503.vkl", 149},
    {TYPE_QV90, 3, "qv90.fam", "Q90S", "DTQ90S03.vkl", 172},
    {TYPE_QV90D, 3, "qv90.fam", "Q90S", "DTQ90S03.vkl", 172},
    {TYPE_QV90P, 3, "qv90.fam", "Q90P", "DTQ90P03.vkl", 1386},
    {TYPE_QV92C, 3, "qv90.fam", "Q90P", "DTQ90P03.vkl", 1386},
};

std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

float Bits(int32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

class ShippedSupportTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The real program folder of this build.
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 1);
        CDeviceType::SetSupportVersionLookup(nullptr);
        g_options.m_bEditionTavu = true;
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    }
    void TearDown() override
    {
        g_options.m_bEditionTavu = false;
        for (auto& list : g_options.m_familyVersions)
            list.clear();
        g_options.m_bFamilySupported.fill(false);
        DeviceTest::TearDown();
    }

    static CDeviceType Resolved(int type, int version)
    {
        CDeviceType d;
        d.m_nType = type;
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        d.SetProtocolLayout();
        d.ResolveSupportFiles();
        return d;
    }
};

// The identity block of TakeIdentity: type and operating version.
void PutIdentity(CServerLink& link, int type, int version)
{
    auto ex = link.Lock();
    ex.Clear(0, callproto::kIdentitySize);
    ex.PutI16(0, static_cast<int16_t>(type));
    ex.PutI16(2, static_cast<int16_t>(version));
    ex.Call(ECallFn::TakeIdentity, 0);
    ex.Call(ECallFn::AdoptIdentityOrImage, 0);
}

} // namespace

TEST_F(ShippedSupportTest, TavuFindsExactlyTheShippedFamilies)
{
    using V = std::vector<int>;
    auto versions = [](int type) {
        V out;
        for (int v = 1; v <= 16; ++v)
            if (CDeviceType::FindSupportVersion(type, v) == v)
                out.push_back(v);
        return out;
    };
    EXPECT_EQ(versions(TYPE_FY35), (V{1, 3}));
    EXPECT_EQ(versions(TYPE_FY35X), (V{1, 3}));
    EXPECT_EQ(versions(TYPE_QV90), (V{3}));
    EXPECT_EQ(versions(TYPE_QV90D), (V{3}));
    EXPECT_EQ(versions(TYPE_QV90P), (V{3}));
    EXPECT_EQ(versions(TYPE_QV92C), (V{3}));
    // Every edition takes the Qv108 when its version-less server is installed.
    EXPECT_EQ(versions(TYPE_QV108), (V{1}));
    EXPECT_EQ(versions(TYPE_QV108F), (V{1}));
    int supported = 0;
    for (bool flag : g_options.m_bFamilySupported)
        supported += flag ? 1 : 0;
    EXPECT_EQ(supported, 4) << "the Sinta line, Qv90, Qv90P and Qv108 lists";

    // A Sinta line device saved with a version between the shipped ones moves down.
    CDeviceType d = Resolved(TYPE_FY35, 2);
    EXPECT_EQ(d.m_nOpVersion, 1);
    CDeviceType e = Resolved(TYPE_FY35X, 16);
    EXPECT_EQ(e.m_nOpVersion, 3);

    // The last choice in the profile loads with the nearest installed version below it.
    CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey());
    CDeviceType saved;
    saved.m_nType = TYPE_FY35;
    saved.m_nOpVersion = 2;
    saved.UpdateFamilyFlags();
    saved.BuildOrderCode(false);
    saved.SaveDefaults();
    CDeviceType loaded;
    loaded.LoadDefaults(-1);
    EXPECT_EQ(loaded.m_nType, TYPE_FY35);
    EXPECT_EQ(loaded.m_nOpVersion, 1);
    CDeviceType fresh;
    fresh.m_nType = TYPE_QV90;
    fresh.LoadDefaults(TYPE_QV90);
    EXPECT_EQ(fresh.m_nOpVersion, 3) << "nothing saved: version 16 moves to the highest installed";
}

TEST_F(ShippedSupportTest, EveryShippedTypeResolvesToFilesThatExist)
{
    for (const SShipped& s : kShipped) {
        SCOPED_TRACE(std::to_string(s.type) + " v" + std::to_string(s.version));
        const CDeviceType d = Resolved(s.type, s.version);
        EXPECT_EQ(d.m_nOpVersion, s.version);
        for (const std::string* file : {&d.m_strDevServer, &d.m_strSimServer, &d.m_strDescFile}) {
            EXPECT_TRUE(fs::is_regular_file(*file)) << *file;
            EXPECT_EQ(fs::path(*file).parent_path(), fs::path(VASKORA_TEST_BIN_DIR));
        }
        EXPECT_TRUE(fs::is_regular_file(d.m_strPanelLib + "H.vkr")) << d.m_strPanelLib;
        EXPECT_TRUE(fs::is_regular_file(d.m_strPanelLib + "L.vkr")) << d.m_strPanelLib;
        EXPECT_EQ(fs::path(d.m_strDevServer).filename().string(), s.server);
    }
}

TEST_F(ShippedSupportTest, ServersStartFromTheResolvedPathsAndServeTheirFamily)
{
    for (const SShipped& s : kShipped) {
        SCOPED_TRACE(std::to_string(s.type) + " v" + std::to_string(s.version));
        const CDeviceType d = Resolved(s.type, s.version);
        famdata::Family family;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(ReadSource(s.source), s.stem, family, error)) << error;

        // Block 0 is the whole packed value block: every value of the packed image lies in
        // it, and no two values share a byte of the device memory.
        const famdata::BlockDef* whole = family.FindBlock(0);
        ASSERT_NE(whole, nullptr);
        std::map<int64_t, std::string> owner;
        for (const famdata::EntryDef& e : family.entries) {
            if (e.block < 0)
                continue;
            const int64_t at = int64_t{family.FindBlock(e.block)->address} + e.offset;
            EXPECT_GE(at, whole->address) << e.name;
            EXPECT_LE(at + e.size, int64_t{whole->address} + whole->length) << e.name;
            for (int k = 0; k < e.size; ++k) {
                const auto [it, fresh] = owner.emplace(at + k, e.name);
                ASSERT_TRUE(fresh) << e.name << " shares a byte with " << it->second;
            }
        }

        CServerLink link;
        ASSERT_TRUE(link.Connect(callproto::kDevLibName, d.m_strDevServer, 10000));
        EXPECT_EQ(link.GetHelloResult(), 4);
        {
            auto ex = link.Lock();
            ex.PutText(0, "");
            ASSERT_EQ(ex.Call(ECallFn::LoadDescription, s.version), 0);
        }
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), 1);
        int32_t count = 0;
        const auto entries = Enumerate(link, &count);
        EXPECT_EQ(entries.size(), static_cast<size_t>(s.entries));
        EXPECT_EQ(count, s.entries) << "one channel: no per-channel count in the high word";
        std::set<std::string> names;
        for (const auto& [name, id] : entries)
            names.insert(platform::ToLowerAscii(name));

        // The description tree reads as an archive; every value it lists is an entry.
        CVyArchive tree;
        ASSERT_TRUE(tree.Read(d.m_strDescFile.c_str()));
        EXPECT_EQ(tree.m_strFileType, "Vaskora DeviceDescription");
        ASSERT_TRUE(tree.EnterSection("Root.Data"));
        std::string title;
        EXPECT_TRUE(tree.GetString("title", title));
        int values = 0;
        for (size_t i = 0; i < tree.GetSectionCount(); ++i) {
            ASSERT_TRUE(tree.EnterSection(tree.GetSectionPath(i)));
            std::string key, value;
            while (tree.GetNextItem(key, value))
                if (platform::EqualsNoCase(key, "value")) {
                    ++values;
                    EXPECT_TRUE(names.count(platform::ToLowerAscii(value))) << value;
                }
        }
        EXPECT_GT(values, 20);

        // The simulation-server name starts the same program, which runs the family's
        // firmware: one cycle fills channel record 0 with the plant's measuring range.
        CServerLink sim;
        ASSERT_TRUE(sim.Connect(callproto::kSimLibName, d.m_strSimServer, 10000));
        EXPECT_EQ(sim.GetHelloResult(), 4);
        {
            auto ex = sim.Lock();
            ex.PutText(0, "");
            ASSERT_EQ(ex.Call(ECallFn::LoadDescription, s.version), 0);
            ex.Clear(0, simproto::kInputImageSize);
            ASSERT_EQ(ex.Call(ECallFn::SimInputs, 0), 0);
            ASSERT_EQ(ex.Call(ECallFn::SimRunCycle, 0), 0);
            ASSERT_EQ(ex.Call(ECallFn::SimStatus, 0), 0);
            int32_t low = 0, high = 0;
            ex.GetBytes(simproto::kRecRangeStart, &low, 4);
            ex.GetBytes(simproto::kRecRangeEnd, &high, 4);
            float fLow = 0, fHigh = 0;
            std::memcpy(&fLow, &low, 4);
            std::memcpy(&fHigh, &high, 4);
            EXPECT_LT(fLow, fHigh);
        }
        sim.Disconnect();
        link.Disconnect();
    }
}

TEST_F(ShippedSupportTest, SintaLineDataMatchesTheDescriptor)
{
    famdata::Family family;
    std::string error;
    ASSERT_TRUE(famdata::ParseFamily(ReadSource("sinta.fam"), "FY35", family, error)) << error;

    for (int version : {1, 3}) {
        SCOPED_TRACE("v" + std::to_string(version));
        const CDeviceType d = Resolved(TYPE_FY35, version);
        // Request limit, access-code and lock-state registers: one truth in the family
        // data and the descriptor's layout.
        EXPECT_EQ(d.m_nRequestLimit, 48);
        EXPECT_EQ(family.requestLimit, d.m_nRequestLimit);
        EXPECT_EQ(d.m_wLayout[LW_ACCESS_CODE_REGISTER], 350);
        EXPECT_EQ(d.m_wLayout[LW_LOCK_STATE_REGISTER], 351);

        CServerLink link;
        ASSERT_TRUE(link.Connect(callproto::kDevLibName, d.m_strDevServer, 10000));
        {
            auto ex = link.Lock();
            ex.PutText(0, "");
            ASSERT_EQ(ex.Call(ECallFn::LoadDescription, version), 0);
            EXPECT_NE(ex.Call(ECallFn::LoadDescription, version == 1 ? 3 : 1), 0) << "one server per operating version";
        }
        PutIdentity(link, TYPE_FY35, version);
        std::map<std::string, int32_t> ids;
        for (const auto& [name, id] : Enumerate(link))
            ids[name] = id;
        {
            auto ex = link.Lock();
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, d.m_wLayout[LW_ACCESS_CODE_REGISTER]), 0);
            EXPECT_NE(ex.Call(ECallFn::IsAvailable, 0), 0);
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, d.m_wLayout[LW_LOCK_STATE_REGISTER]), 0);
            ex.Call(ECallFn::ReadValue, 0);
            EXPECT_EQ(ex.GetI16(2), 2) << "an unlocked device";
            // The id range that is not transferred holds both registers.
            ex.Call(ECallFn::IdRange, 0);
            EXPECT_LE(ex.GetI32(4), 350);
            EXPECT_GE(ex.GetI32(8), 351);
            // Tare values from operating version 2 on.
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, ids.at("Signal_LOGI_Tara")), 0);
            EXPECT_EQ(ex.Call(ECallFn::IsAvailable, 0) != 0, version > 1);
        }
        // The online blocks of the Sinta line engine are consecutive entries.
        EXPECT_EQ(ids.at("Signal_othr_Err21") - ids.at("Signal_othr_Err1"), 20);
        EXPECT_EQ(ids.at("Signal_ohnE_TestEeprom") - ids.at("Signal_ohnE_IntTemp"), 6);
        EXPECT_EQ(ids.at("Signal_Func_Inp1") - ids.at("Signal_Func_Xeff"), 4) << "five floats, one address each";
        EXPECT_TRUE(ids.count("ConF_othr_DataLesenPr15") && !ids.count("ConF_othr_DataLesenPr16"))
            << "15 fieldbus slots";

        // Recalculation: a PT100 sensor narrows the setpoint to -200..850 with one decimal.
        {
            auto ex = link.Lock();
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, ids.at("ConF_InP1_StYP")), 0);
            ex.Clear(0, 16);
            ex.PutI16(0, 2);
            ex.PutI16(2, 10);
            ASSERT_EQ(ex.Call(ECallFn::WriteValue, 0), 0);
        }
        link.Call(ECallFn::RecalcDevice, 0);
        link.Call(ECallFn::RecalcNextChannel, 0);
        {
            auto ex = link.Lock();
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, ids.at("PArA_SetP_SP1")), 0);
            ex.Call(ECallFn::Limits, 0);
            EXPECT_FLOAT_EQ(Bits(ex.GetI32(4)), -200.0f);
            EXPECT_FLOAT_EQ(Bits(ex.GetI32(8)), 850.0f);
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, ids.at("ConF_InP1_Unit")), 0);
            EXPECT_NE(ex.Call(ECallFn::IsAvailable, 0), 0) << "a temperature sensor has a unit";
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, ids.at("ConF_InP1_dP")), 0);
            EXPECT_EQ(ex.Call(ECallFn::IsAvailable, 0), 0) << "decimals belong to the special signals";
        }
        // Enumeration texts follow the sensor groups the setup wizard sorts by.
        {
            auto ex = link.Lock();
            link.Call(ECallFn::SetLanguage, 1);
            ASSERT_EQ(ex.Call(ECallFn::SelectEntry, ids.at("ConF_InP1_StYP")), 0);
            std::vector<std::string> sensorTexts;
            if (ex.Call(ECallFn::FirstEnumValue, 0) == 0) {
                sensorTexts.push_back(ex.GetText(6, 256));
                while (ex.Call(ECallFn::NextEnumValue, 0) != 0 && sensorTexts.size() < 100)
                    sensorTexts.push_back(ex.GetText(6, 256));
            }
            // ... and the wizard's three fixed groups (23, 30 and 40) at the end.
            ASSERT_EQ(sensorTexts.size(), 11u);
            EXPECT_EQ(sensorTexts[0].rfind("TC ", 0), 0u);
            EXPECT_EQ(sensorTexts[3].rfind("PT100", 0), 0u);
            EXPECT_EQ(sensorTexts[5].rfind("spe", 0), 0u);
            for (size_t i = 8; i < 11; ++i)
                EXPECT_EQ(sensorTexts[i].rfind("standard ", 0), 0u) << sensorTexts[i];
        }
        link.Disconnect();
    }
}
