// The device support the build puts into the program folder: what the Tavu edition
// finds there, the files each shipped type resolves to, and that those files work: the
// server starts from the resolved path and serves the family's data, the description
// tree reads as an archive and names only entries the server has.
#include "serverlink_fixture.h"

#include "appcore/options.h"
#include "devicetest.h"
#include "devmodel/devicetype.h"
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
    const char* server; // the device-library server's file
    int entries;        // what the family source (sinta.fam, qv90.fam) enumerates for the stem
};

// Every type of the Tavu edition's families at every version the build ships.
const SShipped kShipped[] = {
    {42, 1, "DTFY3501.vkl", 128}, {43, 1, "DTFY3501.vkl", 128}, {42, 3, "DTFY3503.vkl", 128},
    {43, 3, "DTFY3503.vkl", 128}, {2, 3, "DTQ90S03.vkl", 48},   {25, 3, "DTQ90S03.vkl", 48},
    {3, 3, "DTQ90P03.vkl", 676},  {26, 3, "DTQ90P03.vkl", 676},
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

// The identity block of function 102: type and operating version.
void PutIdentity(CServerLink& link, int type, int version)
{
    auto ex = link.Lock();
    ex.Clear(0, 156);
    ex.PutI16(0, static_cast<int16_t>(type));
    ex.PutI16(2, static_cast<int16_t>(version));
    ex.Call(102, 0);
    ex.Call(111, 0);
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
    EXPECT_EQ(versions(42), (V{1, 3}));
    EXPECT_EQ(versions(43), (V{1, 3}));
    EXPECT_EQ(versions(2), (V{3}));
    EXPECT_EQ(versions(25), (V{3}));
    EXPECT_EQ(versions(3), (V{3}));
    EXPECT_EQ(versions(26), (V{3}));
    int supported = 0;
    for (bool flag : g_options.m_bFamilySupported)
        supported += flag ? 1 : 0;
    EXPECT_EQ(supported, 3) << "the Sinta line, Qv90 and Qv90P lists";

    // A Sinta line device saved with a version between the shipped ones moves down.
    CDeviceType d = Resolved(42, 2);
    EXPECT_EQ(d.m_nOpVersion, 1);
    CDeviceType e = Resolved(43, 16);
    EXPECT_EQ(e.m_nOpVersion, 3);

    // The last choice in the profile loads with the nearest installed version below it.
    CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey());
    CDeviceType saved;
    saved.m_nType = 42;
    saved.m_nOpVersion = 2;
    saved.UpdateFamilyFlags();
    saved.BuildOrderCode(false);
    saved.SaveDefaults();
    CDeviceType loaded;
    loaded.LoadDefaults(-1);
    EXPECT_EQ(loaded.m_nType, 42);
    EXPECT_EQ(loaded.m_nOpVersion, 1);
    CDeviceType fresh;
    fresh.m_nType = 2;
    fresh.LoadDefaults(2);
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

        CServerLink link;
        ASSERT_TRUE(link.Connect("DevLib", d.m_strDevServer, 10000));
        EXPECT_EQ(link.GetHelloResult(), 4);
        {
            auto ex = link.Lock();
            ex.PutText(0, "");
            ASSERT_EQ(ex.Call(101, s.version), 0);
        }
        EXPECT_EQ(link.Call(118, 0), 1);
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

        // The simulation-server name starts the same program, which answers the
        // simulation's own functions as absent.
        CServerLink sim;
        ASSERT_TRUE(sim.Connect("SimLib", d.m_strSimServer, 10000));
        EXPECT_EQ(sim.GetHelloResult(), 4);
        {
            auto ex = sim.Lock();
            ex.PutText(0, "");
            ASSERT_EQ(ex.Call(101, s.version), 0);
        }
        EXPECT_EQ(sim.Call(216, 0), -1);
        EXPECT_EQ(sim.Call(214, 0), -1);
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
        const CDeviceType d = Resolved(42, version);
        // Request limit, access-code and lock-state registers: one truth in the family
        // data and the descriptor's layout.
        EXPECT_EQ(d.m_nRequestLimit, 48);
        EXPECT_EQ(family.requestLimit, d.m_nRequestLimit);
        EXPECT_EQ(d.m_wLayout[LW_ACCESS_CODE_REGISTER], 350);
        EXPECT_EQ(d.m_wLayout[LW_LOCK_STATE_REGISTER], 351);

        CServerLink link;
        ASSERT_TRUE(link.Connect("DevLib", d.m_strDevServer, 10000));
        {
            auto ex = link.Lock();
            ex.PutText(0, "");
            ASSERT_EQ(ex.Call(101, version), 0);
            EXPECT_NE(ex.Call(101, version == 1 ? 3 : 1), 0) << "one server per operating version";
        }
        PutIdentity(link, 42, version);
        std::map<std::string, int32_t> ids;
        for (const auto& [name, id] : Enumerate(link))
            ids[name] = id;
        {
            auto ex = link.Lock();
            ASSERT_EQ(ex.Call(203, d.m_wLayout[LW_ACCESS_CODE_REGISTER]), 0);
            EXPECT_NE(ex.Call(211, 0), 0);
            ASSERT_EQ(ex.Call(203, d.m_wLayout[LW_LOCK_STATE_REGISTER]), 0);
            ex.Call(205, 0);
            EXPECT_EQ(ex.GetI16(2), 2) << "an unlocked device";
            // The id range that is not transferred holds both registers.
            ex.Call(132, 0);
            EXPECT_LE(ex.GetI32(4), 350);
            EXPECT_GE(ex.GetI32(8), 351);
            // Tare values from operating version 2 on.
            ASSERT_EQ(ex.Call(203, ids.at("Signal_LOGI_Tara")), 0);
            EXPECT_EQ(ex.Call(211, 0) != 0, version > 1);
        }
        // The online blocks of the Sinta line engine are consecutive entries.
        EXPECT_EQ(ids.at("Signal_othr_Err21") - ids.at("Signal_othr_Err1"), 20);
        EXPECT_EQ(ids.at("Signal_ohnE_TestEeprom") - ids.at("Signal_ohnE_IntTemp"), 6);
        EXPECT_TRUE(ids.count("ConF_othr_DataLesenPr15") && !ids.count("ConF_othr_DataLesenPr16"))
            << "15 fieldbus slots";

        // Recalculation: a PT100 sensor narrows the setpoint to -200..850 with one decimal.
        {
            auto ex = link.Lock();
            ASSERT_EQ(ex.Call(203, ids.at("ConF_InP1_StYP")), 0);
            ex.Clear(0, 16);
            ex.PutI16(0, 2);
            ex.PutI16(2, 10);
            ASSERT_EQ(ex.Call(204, 0), 0);
        }
        link.Call(106, 0);
        link.Call(107, 0);
        {
            auto ex = link.Lock();
            ASSERT_EQ(ex.Call(203, ids.at("PArA_SetP_SP1")), 0);
            ex.Call(206, 0);
            EXPECT_FLOAT_EQ(Bits(ex.GetI32(4)), -200.0f);
            EXPECT_FLOAT_EQ(Bits(ex.GetI32(8)), 850.0f);
            ASSERT_EQ(ex.Call(203, ids.at("ConF_InP1_Unit")), 0);
            EXPECT_NE(ex.Call(211, 0), 0) << "a temperature sensor has a unit";
            ASSERT_EQ(ex.Call(203, ids.at("ConF_InP1_dP")), 0);
            EXPECT_EQ(ex.Call(211, 0), 0) << "decimals belong to the special signals";
        }
        // Enumeration texts follow the sensor groups the setup wizard sorts by.
        {
            auto ex = link.Lock();
            link.Call(104, 1);
            ASSERT_EQ(ex.Call(203, ids.at("ConF_InP1_StYP")), 0);
            std::vector<std::string> sensorTexts;
            if (ex.Call(209, 0) == 0) {
                sensorTexts.push_back(ex.GetText(6, 256));
                while (ex.Call(210, 0) != 0 && sensorTexts.size() < 100)
                    sensorTexts.push_back(ex.GetText(6, 256));
            }
            ASSERT_EQ(sensorTexts.size(), 8u);
            EXPECT_EQ(sensorTexts[0].rfind("TC ", 0), 0u);
            EXPECT_EQ(sensorTexts[3].rfind("PT100", 0), 0u);
            EXPECT_EQ(sensorTexts[5].rfind("spe", 0), 0u);
        }
        link.Disconnect();
    }
}

TEST_F(ShippedSupportTest, PanelLibrariesHoldNamedPictures)
{
    for (const char* stem : {"FY35", "Q90S", "Q90P"}) {
        for (const char* res : {"H", "L"}) {
            SCOPED_TRACE(std::string(stem) + res);
            CVyArchive a;
            ASSERT_TRUE(a.Read((fs::path(VASKORA_TEST_BIN_DIR) / (std::string("RS") + stem + res + ".vkr")).c_str()));
            EXPECT_EQ(a.m_strFileType, "Vaskora PanelLibrary");
            ASSERT_TRUE(a.EnterSection("Pictures"));
            for (const char* name : {"Front", "Display", "Key", "KeyDown", "LampOff", "LampOn"}) {
                size_t len = 0;
                a.GetBinary(name, nullptr, 0, len);
                ASSERT_GT(len, 54u) << name;
                std::vector<uint8_t> bmp(len);
                ASSERT_TRUE(a.GetBinary(name, bmp.data(), bmp.size(), len)) << name;
                EXPECT_EQ(bmp[0], 'B');
                EXPECT_EQ(bmp[1], 'M');
                const uint32_t size = bmp[2] | bmp[3] << 8 | bmp[4] << 16 | static_cast<uint32_t>(bmp[5]) << 24;
                EXPECT_EQ(size, len) << name;
            }
            // The high-resolution front is twice as wide as the low-resolution one.
            size_t len = 0;
            a.GetBinary("Front", nullptr, 0, len);
            std::vector<uint8_t> bmp(len);
            a.GetBinary("Front", bmp.data(), bmp.size(), len);
            const uint32_t width = bmp[18] | bmp[19] << 8;
            EXPECT_EQ(width, std::string(res) == "H" ? 192u : 96u);
        }
    }
}

TEST(FamilyFormat, RequestLimitStatement)
{
    const std::string base = "family T\nstem TT types 42 versions 1\nblock 0 address 0 length 4\n"
                             "entry ConF_a id=1 kind=int16 class=conf default=0 block=0 offset=0\n";
    struct Row
    {
        const char* line;
        bool ok;
        int limit;
    };
    const Row rows[] = {{"", true, 240},
                        {"requestlimit 48\n", true, 48},
                        {"requestlimit 240\n", true, 240},
                        {"requestlimit 7\n", false, 0},
                        {"requestlimit 0\n", false, 0},
                        {"requestlimit 242\n", false, 0},
                        {"requestlimit\n", false, 0}};
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        EXPECT_EQ(famdata::ParseFamily(base + r.line, "TT", f, error), r.ok) << r.line << error;
        if (r.ok) {
            EXPECT_EQ(f.requestLimit, r.limit) << r.line;
        }
    }
}
