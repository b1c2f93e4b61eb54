// The list requests of the function-block family and the function-block transfers against
// the real emulator, on a fixture family with two function blocks: the program's entries
// come from the real device server loaded with the same family (a copy of the server
// program under the fixture's support-file name), the device's answers from the emulator.
#include "common/testpaths.h"
#include "common/optionsguard.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "comm/deviceconnectionmodbus.h"
#include "devices/famdata.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "platform/progresssink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

const std::string kFixture = std::string(VASKORA_TEST_DATA_DIR) + "/transfer/fblocks.fam";

famdata::Family FixtureFamily()
{
    std::ifstream in(kFixture, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    famdata::Family family;
    std::string error;
    EXPECT_TRUE(famdata::ParseFamily(source, "FBT", family, error)) << error;
    return family;
}

class ModbusLists : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    void SetUp() override
    {
        platform::SetProgressSink(0, &m_sink);
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        ASSERT_TRUE(m_emulator.Start({"--family", kFixture, "--unit", "1:FBT", "--tcp"})) << m_emulator.Error();
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator, 400);
        ASSERT_NO_FATAL_FAILURE(OpenSet(m_set));
        m_conn.SetParamSet(&m_set);
    }
    void TearDown() override
    {
        m_set.m_Server.Disconnect();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        platform::SetProgressSink(0, nullptr);
        SetResourceModule(nullptr);
        g_InterfaceSettings = CInterfaceSettings();
    }

    // The set of the fixture's function-block device, its entries enumerated by the
    // device server that loads the fixture.
    void OpenSet(CParamSet& set)
    {
        if (m_dir.empty()) {
            m_dir = std::filesystem::temp_directory_path() / ("vaskora-fblists-" + std::to_string(getpid()));
            std::filesystem::create_directories(m_dir);
            std::filesystem::copy_file(platform::ProgramDir() / "DTQ90S03.vkl", m_dir / "DTFBT01.vkl",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        ASSERT_EQ(setenv("VASKORA_DEVSERVER_FAMILY", kFixture.c_str(), 1), 0);
        set.m_Device.m_nType = 40;
        set.m_Device.UpdateFamilyFlags();
        set.m_Device.m_nOpVersion = 1;
        ASSERT_TRUE(set.m_Server.Connect("DevLib", m_dir / "DTFBT01.vkl", 10000));
        ASSERT_TRUE(set.LoadEntries());
        unsetenv("VASKORA_DEVSERVER_FAMILY");
        ASSERT_EQ(set.m_Entries.size(), m_family.entries.size());
    }

    CParamEntry& Entry(const std::string& name)
    {
        for (auto& e : m_set.m_Entries)
            if (e->m_strEntryName == name)
                return *e;
        ADD_FAILURE() << "no entry " << name;
        return *m_set.m_Entries.front();
    }
    double Default(const std::string& name) const
    {
        for (const famdata::EntryDef& e : m_family.entries)
            if (e.name == name)
                return e.defNumber;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    int32_t Base(int block) const
    {
        const famdata::FunctionBlockDef* b = m_family.FindFunctionBlock(block);
        return b ? b->base : -1;
    }
    // The list requests of the log: "<code> block <n> from <first> count <count> read|written".
    std::vector<std::string> Lists()
    {
        std::vector<std::string> out;
        for (const std::string& line : m_emulator.LogLines({"(list "})) {
            const size_t at = line.find("(list ") + 6;
            out.push_back(line.substr(at, line.find(')', at) - at));
        }
        return out;
    }
    static std::string Text(unsigned id, std::initializer_list<CFormatArg> args)
    {
        CLocString s;
        EXPECT_TRUE(s.FormatResList(id, args)) << id;
        return s;
    }
    bool Logged(const std::string& text) const { return m_sink.GetLog().find(text) != std::string::npos; }

    const famdata::Family m_family = FixtureFamily();
    platform::CConsoleProgressSink m_sink;
    CEmulatorProcess m_emulator;
    std::filesystem::path m_dir;
    CParamSet m_set;
    CDeviceConnectionModbus m_conn;
};

TEST_F(ModbusLists, ValueTextAndSignalListsAreReadAndWrittenAndAShortAnswerIsRefused)
{
    m_emulator.Ok("set 1 PArA_Fb1_F59 -12.25");
    m_emulator.Ok("set 1 PArA_Fb1_F60 99.5");
    m_emulator.Ok("set 1 ConF_Fb1_Mode 4");
    m_emulator.Ok("set 1 PArA_Fb1_T11 Ofen Nord");
    m_emulator.Ok("set 1 sig_Fb1_F3 7.75");
    m_emulator.Ok("set 1 sig_Fb1_W4 -300");
    ASSERT_EQ(m_conn.Open(), 0);

    // Values: two floats and the first two words in one request (floats first).
    CListRequest values{CDeviceConnectionModbus::kListValues, Base(1), 59, 4};
    float f[2] = {};
    int16_t w[2] = {};
    ASSERT_EQ(m_conn.ReadValueList(values, 2, f, 2, w), 0);
    EXPECT_FLOAT_EQ(f[0], -12.25f);
    EXPECT_FLOAT_EQ(f[1], 99.5f);
    EXPECT_EQ(w[0], 4);
    EXPECT_EQ(w[1], 102) << "PArA_Fb1_W2 at its default";

    // Texts: 20-byte fields, zero-padded.
    char texts[40];
    std::memset(texts, 'x', sizeof texts);
    ASSERT_EQ(m_conn.ReadStringList({CDeviceConnectionModbus::kListTexts, Base(1), 11, 2}, 2, texts), 0);
    EXPECT_STREQ(texts, "Ofen Nord");
    EXPECT_STREQ(texts + 20, "text12");

    // Signals: floats and words counted apart (floats x 100 + words).
    float sf[2] = {};
    int16_t sw[4] = {};
    ASSERT_EQ(m_conn.ReadValueList({104, Base(1), 2, 2 * 100 + 4}, 2, sf, 4, sw), 0);
    EXPECT_FLOAT_EQ(sf[0], 2.5f);
    EXPECT_FLOAT_EQ(sf[1], 7.75f);
    EXPECT_EQ(sw[0], 10);
    EXPECT_EQ(sw[3], -300);

    // Writes land in the entries of the block the base names.
    const float nf[1] = {3.5f};
    const int16_t nw[1] = {-7};
    ASSERT_EQ(m_conn.WriteValueList({CDeviceConnectionModbus::kListValues, Base(2), 3, 2}, 1, nf, 1, nw), 0);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb2_F3"), "3.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb2_W1"), "-7");
    char field[20] = "Rampe Ost";
    ASSERT_EQ(m_conn.WriteStringList({CDeviceConnectionModbus::kListTexts, Base(2), 1, 1}, 1, field), 0);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb2_T1"), "Rampe Ost");
    const int16_t signal[1] = {55};
    ASSERT_EQ(m_conn.WriteValueList({104, Base(2), 3, 1}, 0, nullptr, 1, signal), 0);
    EXPECT_EQ(m_emulator.Ok("get 1 sig_Fb2_W1"), "55");

    // The block header: the type in the field after the 16-bit and the 32-bit one.
    uint16_t header[CDeviceConnectionModbus::kBlockHeaderWords] = {};
    ASSERT_EQ(m_conn.ReadBlockHeader(Base(2), header), 0);
    EXPECT_EQ(header[3], m_family.FindFunctionBlock(2)->type);

    // An answer of the wrong length: -1 and nothing stored.
    m_emulator.Ok("fault 1 23 0 once short");
    f[0] = f[1] = 0;
    w[0] = w[1] = 0;
    EXPECT_EQ(m_conn.ReadValueList(values, 2, f, 2, w), -1);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(w[1], 0);
    m_emulator.Ok("fault 1 23 0 once short");
    std::memset(texts, 'x', sizeof texts);
    EXPECT_EQ(m_conn.ReadStringList({CDeviceConnectionModbus::kListTexts, Base(1), 11, 2}, 2, texts), -1);
    EXPECT_EQ(texts[0], 'x');
    // A request beyond the list is the device's error.
    EXPECT_EQ(m_conn.ReadValueList({CDeviceConnectionModbus::kListValues, Base(2), 5, 2}, 0, nullptr, 2, w), 8194);
    m_conn.Close();
}

TEST_F(ModbusLists, AnUploadReadsEachBlockInBatchesAndADownloadWritesThem)
{
    m_emulator.Ok("set 1 PArA_Fb1_F01 1001.5");
    m_emulator.Ok("set 1 PArA_Fb1_F57 -57.125");
    m_emulator.Ok("set 1 PArA_Fb1_F58 58.25");
    m_emulator.Ok("set 1 PArA_Fb1_W5 -555");
    m_emulator.Ok("set 1 PArA_Fb1_T12 zwoelf");
    m_emulator.Ok("set 1 PArA_Fb2_F1 -1.5");
    m_emulator.Ok("set 1 PArA_Fb2_T1 Rampe");
    m_emulator.Ok("set 1 sig_Fb1_F1 42");
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    EXPECT_FLOAT_EQ(Entry("PArA_Fb1_F01").m_fValue, 1001.5f);
    EXPECT_FLOAT_EQ(Entry("PArA_Fb1_F57").m_fValue, -57.125f);
    EXPECT_FLOAT_EQ(Entry("PArA_Fb1_F58").m_fValue, 58.25f);
    EXPECT_EQ(Entry("PArA_Fb1_W5").m_nValue, -555);
    EXPECT_EQ(Entry("PArA_Fb1_T12").m_strValue.substr(0, 6), "zwoelf");
    EXPECT_EQ(Entry("PArA_Fb1_T12").m_strValue.size(), 16u) << "padded to the entry's length";
    EXPECT_FLOAT_EQ(Entry("PArA_Fb2_F1").m_fValue, -1.5f);
    EXPECT_EQ(Entry("PArA_Fb2_T1").m_strValue.substr(0, 5), "Rampe");
    EXPECT_NE(Entry("sig_Fb1_F1").m_fValue, 42.0f) << "signals are not part of the upload";
    // Each block's header, then its lists: 57 floats fill one value request (228 bytes),
    // ten texts one text request; the batch still pending at the end goes too.
    const std::vector<std::string> expected = {"101 block 1 from 1 count 13 read", "101 block 2 from 1 count 13 read",
                                               "102 block 1 from 1 count 57 read", "102 block 1 from 58 count 8 read",
                                               "103 block 1 from 1 count 10 read", "103 block 1 from 11 count 2 read",
                                               "102 block 2 from 1 count 5 read",  "103 block 2 from 1 count 1 read"};
    EXPECT_EQ(Lists(), expected);
    EXPECT_TRUE(Logged(Text(62240, {})));

    // Download: every value and text back, the same batches written.
    for (int i = 1; i <= 60; ++i)
        Entry("PArA_Fb1_F" + std::string(i < 10 ? "0" : "") + std::to_string(i)).m_fValue = 0.5f * i;
    Entry("PArA_Fb1_W3").m_nValue = 333;
    Entry("PArA_Fb2_T1").m_strValue = "Rampe West";
    Entry("PArA_Fb2_W2").m_nValue = 999;
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0) << m_sink.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb1_F60"), "30");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb1_F57"), "28.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb1_W3"), "333");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb1_T12"), "zwoelf");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb2_T1"), "Rampe West");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb2_W2"), "999");
    const std::vector<std::string> written = {
        "101 block 1 from 1 count 13 read",    "101 block 2 from 1 count 13 read",
        "102 block 1 from 1 count 57 written", "102 block 1 from 58 count 8 written",
        "103 block 1 from 1 count 10 written", "103 block 1 from 11 count 2 written",
        "102 block 2 from 1 count 5 written",  "103 block 2 from 1 count 1 written"};
    EXPECT_EQ(Lists(), written);

    // With a reference only what changed goes, each at its own index.
    CParamSet reference;
    ASSERT_NO_FATAL_FAILURE(OpenSet(reference));
    for (size_t i = 0; i < m_set.m_Entries.size(); ++i)
        reference.m_Entries[i]->CopyFrom(*m_set.m_Entries[i]);
    Entry("PArA_Fb1_F30").m_fValue = -30.0f;
    Entry("PArA_Fb1_T05").m_strValue = "fuenf";
    Entry("PArA_Fb2_W1").m_nValue = 11;
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_conn.WriteAll(&m_set, &reference), 0) << m_sink.GetLog();
    const std::vector<std::string> changed = {"102 block 1 from 30 count 1 written",
                                              "103 block 1 from 5 count 1 written",
                                              "102 block 2 from 4 count 1 written"};
    EXPECT_EQ(Lists(), changed);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb1_F30"), "-30");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb1_T05"), "fuenf");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Fb2_W1"), "11");
    reference.m_Server.Disconnect();
}

// The same transfers on the shipped data: the Qv108F (type 41) opened as a user opens it,
// through the installed support and its description file, against an emulated unit of
// the shipped family.
TEST_F(ModbusLists, AnUploadAndADownloadOfTheShippedQv108FGoBlockByBlock)
{
    m_set.m_Server.Disconnect();
    m_emulator.Stop();
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q108:type=41", "--tcp"})) << m_emulator.Error();
    g_InterfaceSettings.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
    g_options.m_devSwitches.fill(true);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    CParamSet set;
    set.m_Device.m_nType = TYPE_QV108F;
    set.m_Device.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV108F, 0);
    ASSERT_EQ(set.m_Device.m_nOpVersion, 1) << "the version-less server is installed";
    set.m_Device.UpdateFamilyFlags();
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    set.RefreshFromServer(false);
    m_conn.SetParamSet(&set);
    auto entry = [&](const std::string& name) -> CParamEntry& {
        CParamEntry* e = set.FindEntry(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? *e : *set.m_Entries.front();
    };

    m_emulator.Ok("set 1 PArA_PID1_SP 412.5");
    m_emulator.Ok("set 1 PArA_PID1_YMax 75");
    m_emulator.Ok("set 1 ConF_PID1_Dir 1");
    m_emulator.Ok("set 1 PArA_PID1_Tag Zone Nord");
    m_emulator.Ok("set 1 PArA_Rmp2_Target 333");
    m_emulator.Ok("set 1 PArA_EA3_Debounce 45");
    m_emulator.Ok("set 1 PArA_Dia4_Note Filter");
    m_emulator.Ok("set 1 sig_PID1_X 99");
    ASSERT_EQ(m_conn.ReadAll(&set), 0) << m_sink.GetLog();
    EXPECT_FLOAT_EQ(entry("PArA_PID1_SP").m_fValue, 412.5f);
    EXPECT_FLOAT_EQ(entry("PArA_PID1_YMax").m_fValue, 75.0f);
    EXPECT_EQ(entry("ConF_PID1_Dir").m_nValue, 1);
    EXPECT_EQ(entry("PArA_PID1_Tag").m_strValue.substr(0, 9), "Zone Nord");
    EXPECT_FLOAT_EQ(entry("PArA_Rmp2_Target").m_fValue, 333.0f);
    EXPECT_EQ(entry("PArA_EA3_Debounce").m_nValue, 45);
    EXPECT_EQ(entry("PArA_Dia4_Note").m_strValue.substr(0, 6), "Filter");
    EXPECT_NE(entry("sig_PID1_X").m_fValue, 99.0f) << "signals are not part of the upload";
    // Each block's header, then per block its values (floats and words in one request)
    // and its texts (the diagnosis block: its limit and its self-test bit field).
    const std::vector<std::string> read = {"101 block 1 from 1 count 13 read", "101 block 2 from 1 count 13 read",
                                           "101 block 3 from 1 count 13 read", "101 block 4 from 1 count 13 read",
                                           "102 block 1 from 1 count 7 read",  "103 block 1 from 1 count 1 read",
                                           "102 block 2 from 1 count 3 read",  "102 block 3 from 1 count 2 read",
                                           "102 block 4 from 1 count 2 read",  "103 block 4 from 1 count 1 read"};
    EXPECT_EQ(Lists(), read);

    entry("PArA_PID1_Tn").m_fValue = 240.0f;
    entry("ConF_PID1_Mode").m_nValue = 2;
    entry("PArA_Rmp2_Rate").m_fValue = 7.5f;
    entry("PArA_EA3_Filter").m_fValue = 2.5f;
    entry("PArA_Dia4_Note").m_strValue = "Luefter";
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_conn.WriteAll(&set, nullptr), 0) << m_sink.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PID1_Tn"), "240");
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_PID1_Mode"), "2");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PID1_SP"), "412.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Rmp2_Rate"), "7.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_EA3_Filter"), "2.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Dia4_Note"), "Luefter");
    std::vector<std::string> written = read;
    for (size_t i = 4; i < written.size(); ++i)
        written[i].replace(written[i].rfind("read"), 4, "written");
    written[8] = "102 block 4 from 1 count 1 written"; // the read-only bit field is not written
    EXPECT_EQ(Lists(), written);
    m_conn.SetParamSet(&m_set);
    set.m_Server.Disconnect();
}

TEST_F(ModbusLists, AListAnswerOfTheWrongLengthAbortsTheUploadAndKeepsTheEntries)
{
    m_emulator.Ok("set 1 PArA_Fb1_F01 11.5");
    m_emulator.Ok("set 1 PArA_Fb1_F58 58.5");
    m_emulator.Ok("set 1 PArA_Fb2_F1 -2.5");
    // The two headers and the first value list pass; the second value list comes short.
    // The entries hold the set's own values (the server's) until the device's arrive.
    m_emulator.Ok("fault 1 23 0 once@4 short");
    EXPECT_EQ(m_conn.ReadAll(&m_set), -1);
    EXPECT_FLOAT_EQ(Entry("PArA_Fb1_F01").m_fValue, 11.5f) << "the batch before stays stored";
    EXPECT_FLOAT_EQ(Entry("PArA_Fb1_F58").m_fValue, static_cast<float>(Default("PArA_Fb1_F58")))
        << "the short batch stores nothing";
    EXPECT_FLOAT_EQ(Entry("PArA_Fb2_F1").m_fValue, static_cast<float>(Default("PArA_Fb2_F1")))
        << "nothing after it is read";
    EXPECT_EQ(Lists().size(), 4u);
    EXPECT_TRUE(Logged(Text(62489, {-1}))) << m_sink.GetLog();
    EXPECT_FALSE(Logged(Text(62240, {})));
    EXPECT_EQ(m_conn.GetOpenCount(), 0);
}

TEST_F(ModbusLists, ABlockWhoseHeaderNamesAnotherTypeEndsTheTransfer)
{
    // A device whose block 2 is of another type than the engineering's.
    std::ifstream in(kFixture, std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "fblock 2 type 12 ", to = "fblock 2 type 13 ";
    ASSERT_NE(source.find(from), std::string::npos);
    source.replace(source.find(from), from.size(), to);
    const std::filesystem::path other = m_dir / "other.fam";
    std::ofstream(other, std::ios::binary) << source;
    m_emulator.Stop();
    ASSERT_TRUE(m_emulator.Start({"--family", other.string(), "--unit", "1:FBT", "--tcp"})) << m_emulator.Error();
    g_InterfaceSettings.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
    m_emulator.Ok("set 1 PArA_Fb1_F01 -1.5");
    EXPECT_EQ(m_conn.ReadAll(&m_set), -1);
    EXPECT_TRUE(Logged(Text(62491, {}))) << m_sink.GetLog();
    EXPECT_EQ(Lists().size(), 2u) << "the headers only";
    EXPECT_FLOAT_EQ(Entry("PArA_Fb1_F01").m_fValue, static_cast<float>(Default("PArA_Fb1_F01")));
    EXPECT_EQ(m_conn.GetOpenCount(), 0);

    // A header that is refused is the device's error.
    m_emulator.Ok("fault 1 23 0 once exception 4");
    EXPECT_EQ(m_conn.ReadAll(&m_set), -1);
    EXPECT_TRUE(Logged(Text(62489, {8196}))) << m_sink.GetLog();
}

} // namespace
