// The ISO 1745 driver: its codes, group words, digit fields and conversions; Ostrel's line
// settings; and the driver through Ostrel against the real emulator on a pseudo-terminal
// (values, blocks, identification, the line-speed search, refusals, a missing library).
#include "common/testpaths.h"
#include "emulatorprocess.h"

#include "comm/deviceconnectioniso1745.h"
#include "comm/onlinecycleqv98.h"
#include "onlinecycletest.h"
#include "devices/famdata.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "ostrelline.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

using Iso = CDeviceConnectionIso1745;

// Address word of an entry: type, selector, index, group, instance information.
uint32_t Address(int type, int index, int group = 0, uint32_t info = 0, int selector = 0)
{
    // The type takes bits 0 to 1, the selector 2 to 5, the index 6 to 11, the group 12 to 15 and
    // the instance information the bits above. Nothing is masked, so an index over 63 would run
    // into the group. Type 2 with index 20 gives 0x502.
    return info << 16 | static_cast<uint32_t>(group) << 12 | static_cast<uint32_t>(index) << 6 |
           static_cast<uint32_t>(selector) << 2 | static_cast<uint32_t>(type);
}

// read and write hold the packed form of the codes, in which the hexadecimal digits look like the
// decimal number: code 83 is 0x83.
struct CodeCase
{
    int type, index, read, write;
};
class IsoCodes : public ::testing::TestWithParam<CodeCase>
{
};
TEST_P(IsoCodes, ReadAndWriteCodesArePackedAsDecimalDigits)
{
    const CodeCase c = GetParam();
    const uint32_t a = Address(c.type, c.index);
    EXPECT_EQ(Iso::PackDigits(Iso::ReadCode(a)), c.read);
    EXPECT_EQ(Iso::PackDigits(Iso::WriteCode(a)), c.write);
}
// The pair at type 2 marks a boundary: index 20 is read and written at the same code, while index
// 21 is read at 21 and written at 51. Type 0 with index 12 is read at 12 and written at 83.
INSTANTIATE_TEST_SUITE_P(Edges, IsoCodes,
                         ::testing::Values(CodeCase{0, 12, 0x12, 0x83}, CodeCase{2, 20, 0x20, 0x20},
                                           CodeCase{2, 21, 0x21, 0x51}, CodeCase{1, 3, 0x03, 0x44},
                                           CodeCase{3, 45, 0x45, 0x45}));

TEST(IsoGroupWord, InstancesAbove255SetBit15)
{
    // 300 is 0x12C. Its low byte 0x2C stays, group 2 goes into the high byte, and bit 15 stands
    // for the part above 255, giving 0x822C. Instance 255 is the last one without that bit.
    EXPECT_EQ(Iso::GroupWord(2, 300), 0x822C);
    EXPECT_EQ(Iso::GroupWord(1, 92), 0x015C);
    EXPECT_EQ(Iso::GroupWord(0, 255), 0x00FF);
}

TEST(IsoDigitFields, FieldsOfTheDecimalTextReadAsHexadecimal)
{
    // Fields 1 to 4 are single digits counted from the right, 5 is the lowest pair, 7 the highest
    // pair and 10 all four. The pair 60 of 4660 is returned as 0x60, not as decimal 60. An unknown
    // field reads as 0xFFFF.
    EXPECT_EQ(Iso::GetDigitField(4660, 5), 0x60);
    EXPECT_EQ(Iso::GetDigitField(4660, 1), 0);
    EXPECT_EQ(Iso::GetDigitField(4660, 4), 4);
    EXPECT_EQ(Iso::GetDigitField(4660, 10), 0x4660);
    EXPECT_EQ(Iso::GetDigitField(4660, 11), 0xFFFF);
    int16_t w = 4660;
    ASSERT_TRUE(Iso::SetDigitField(&w, 7, 1));
    EXPECT_EQ(w, 4667);
    // The value is given in the same packed form: 0x12 in the upper pair turns 4667 into 1267 and
    // leaves the lower two digits alone.
    ASSERT_TRUE(Iso::SetDigitField(&w, 0x12, 7));
    EXPECT_EQ(w, 1267);
}

TEST(IsoDigitFields, ANibbleAbove9OrAWordOutsideTheDigitsIsRefused)
{
    int16_t w = 4660;
    EXPECT_FALSE(Iso::SetDigitField(&w, 0xA, 1)); // would make 466A
    // 0x1F is refused for its second nibble, so both digits of a pair are checked before the word
    // is touched.
    EXPECT_FALSE(Iso::SetDigitField(&w, 0x1F, 5));
    EXPECT_FALSE(Iso::SetDigitField(&w, 3, 0));
    EXPECT_EQ(w, 4660) << "a refused field leaves the word";
    // A negative word or one with more than four decimal digits has no digit fields, which is
    // reported as no value; this differs from the 0xFFFF of an unknown field.
    EXPECT_FALSE(Iso::GetDigitField(-5, 1).has_value());
    EXPECT_FALSE(Iso::GetDigitField(12000, 1).has_value());
}

TEST(IsoConversions, FloatsSaturateInto16BitsAndNonFiniteIsUndefined)
{
    // The fraction is cut toward zero for both signs, not rounded. Values beyond 16 bits stop at
    // the limits, whereas NaN and infinity become -32000, a number apart from both limits.
    EXPECT_EQ(Iso::FloatToShort(12.9f), 12);
    EXPECT_EQ(Iso::FloatToShort(-12.9f), -12);
    EXPECT_EQ(Iso::FloatToShort(1e6f), 32767);
    EXPECT_EQ(Iso::FloatToShort(-1e6f), -32768);
    EXPECT_EQ(Iso::FloatToShort(std::numeric_limits<float>::quiet_NaN()), -32000);
    EXPECT_EQ(Iso::FloatToShort(std::numeric_limits<float>::infinity()), -32000);
}

TEST(IsoConversions, OnlySpeedCodes1To5GiveALineSpeed)
{
    // Checks both ends and the middle of the valid codes. The codes next to the ends, 0 and 6,
    // give no speed at all instead of a default one.
    EXPECT_EQ(Iso::SpeedOfCode(1), 2400);
    EXPECT_EQ(Iso::SpeedOfCode(3), 9600);
    EXPECT_EQ(Iso::SpeedOfCode(5), 38400);
    EXPECT_FALSE(Iso::SpeedOfCode(0).has_value());
    EXPECT_FALSE(Iso::SpeedOfCode(6).has_value());
    EXPECT_FALSE(Iso::SpeedOfCode(40).has_value());
}

TEST(IsoAccessCode, TheCodeCannotChangeTheTextRequest)
{
    // Blanks are dropped at the end only: the inner blank of "a b" is refused, and a code of
    // nothing but blanks is refused because none of it is left.
    EXPECT_EQ(Iso::CleanAccessCode("Secret1   "), "Secret1");
    // These are the first and the last printable ASCII characters besides the blank, so they mark
    // the limits of what a code may contain.
    EXPECT_EQ(Iso::CleanAccessCode("!~"), "!~");
    EXPECT_FALSE(Iso::CleanAccessCode("a,b").has_value());
    EXPECT_FALSE(Iso::CleanAccessCode("a=b").has_value());
    EXPECT_FALSE(Iso::CleanAccessCode("a b").has_value());
    EXPECT_FALSE(Iso::CleanAccessCode("   ").has_value());
    EXPECT_FALSE(Iso::CleanAccessCode("12345678901234567").has_value());
    // The two UTF-8 bytes of one accented letter, both outside ASCII and therefore refused.
    EXPECT_FALSE(Iso::CleanAccessCode("\xC3\xA4").has_value());
}

TEST(OstrelLineSettings, SevenDataBitsRunEvenParityWithOneStopBit)
{
    termios t{};
    ASSERT_TRUE(ostrel::MakeLineSettings(9600, 7, t));
    // CSIZE is a mask over several bits, so the size is compared after masking. Parity enabled
    // without PARODD means even parity.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_TRUE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & PARODD);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    termios u{};
    ASSERT_TRUE(ostrel::MakeLineSettings(2400, 8, u));
    EXPECT_EQ(u.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(u.c_cflag & PARENB);
    termios v{};
    // A speed or a data size outside the supported ones is refused instead of being replaced by a
    // near one.
    EXPECT_FALSE(ostrel::MakeLineSettings(1200, 7, v));
    EXPECT_FALSE(ostrel::MakeLineSettings(9600, 6, v));
}

// The driver through Ostrel against an emulated QV800 on a pseudo-terminal.
class IsoEmulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetProgressSink(0, &m_sink);
        ASSERT_TRUE(ostrel::BindFrom((platform::ProgramDir() / ostrel::kLibraryFile).string())) << ostrel::BindError();
    }
    // The port map is an environment variable and the interface settings are global, so both would
    // outlive the test and point the next one at a terminal that is gone.
    void TearDown() override
    {
        platform::SetProgressSink(0, nullptr);
        unsetenv("VASKORA_PORT_MAP");
        g_InterfaceSettings = CInterfaceSettings();
    }
    // Describes the unit as "1:Q800", with the keys after another colon when there are any, such
    // as "1:Q800:firmware=19". Port 7 is then mapped to the emulator's terminal, and the parameter
    // set is built before the driver receives it.
    void StartUnit(int baud, const std::string& keys = "")
    {
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q800" + (keys.empty() ? "" : ":" + keys), "--iso",
                                      std::to_string(baud)}))
            << m_emulator.Error();
        setenv("VASKORA_PORT_MAP", ("7=" + m_emulator.PtyPath()).c_str(), 1);
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = 7;
        g_InterfaceSettings.m_nAddress = 1;
        // Stays at 9600 whatever speed the emulator was started with, so a unit at another speed
        // forces the driver to search for it.
        g_InterfaceSettings.m_lBaudrate = 9600;
        // A short timeout and a single retry keep probes at the wrong speed brief. The retry count
        // also enters the number of log lines expected in the speed test.
        g_InterfaceSettings.m_lTimeout = 150;
        g_InterfaceSettings.m_nRetries = 1;
        g_InterfaceSettings.m_bFront = 0;
        BuildSet();
        m_conn.SetParamSet(&m_set);
    }
    // The program's entries of the QV800, from the family source itself.
    void BuildSet()
    {
        std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/qv800.fam", std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        famdata::Family family;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(source, "Q800", family, error)) << error;
        m_set.m_Device.m_nType = 13;
        m_set.m_Device.UpdateFamilyFlags();
        for (const famdata::EntryDef& d : family.entries) {
            // An entry without an ISO number cannot be reached by this driver, so it is left out
            // of the set.
            if (d.isoNumber == 0)
                continue;
            auto e = std::make_unique<CParamEntry>();
            e->m_strEntryName = d.name;
            e->m_nId = d.id;
            e->m_nTypeWord = d.TypeWord();
            e->m_bFloat = d.kind == famdata::Kind::Float;
            e->m_bReadOnly = d.readOnly;
            e->m_bSignal = d.cls == famdata::kClassSignal;
            // Signals are not marked for transfer; the other entries are.
            e->m_bTransfer = e->m_bSignal ? 0 : 1;
            m_set.m_Entries.push_back(std::move(e));
        }
    }
    // An unknown name fails the test but still has to return a reference, so the first entry is
    // handed out. That needs a set that is not empty.
    CParamEntry& Entry(const std::string& name)
    {
        for (auto& e : m_set.m_Entries)
            if (e->m_strEntryName == name)
                return *e;
        ADD_FAILURE() << "no entry " << name;
        return *m_set.m_Entries.front();
    }

    platform::CConsoleProgressSink m_sink;
    CEmulatorProcess m_emulator;
    CParamSet m_set;
    Iso m_conn;
};

TEST_F(IsoEmulator, ABlockReadGivesTheValuesSetOnTheControlChannel)
{
    StartUnit(9600);
    m_emulator.Ok("set 1 par_w100.2 250.5");
    m_emulator.Ok("set 1 c106_2.2 7");
    ASSERT_EQ(m_conn.Open(), 0) << m_sink.GetLog();
    float floats[20] = {};
    // Channel 2's float block: instance 93, its second float the setpoint's high end.
    ASSERT_EQ(m_conn.ReadFloats(static_cast<uint32_t>(Entry("par_w0.2").m_nId), floats, 20), 0);
    EXPECT_FLOAT_EQ(floats[1], 250.5f);
    int16_t words[20] = {};
    ASSERT_EQ(m_conn.ReadInts(static_cast<uint32_t>(Entry("par_w0.2").m_nId), words, 20), 0);
    EXPECT_EQ(words[1], 250) << "a float read as 16-bit drops the fraction";
    m_conn.Close();
    // The log proves which block was asked for: 93 belongs to channel 2, as 92 belongs to channel
    // 1 and 94 to channel 3.
    EXPECT_FALSE(m_emulator.LogLines({"block read C6 instance 93 group 0"}).empty());
}

TEST_F(IsoEmulator, ReadAllTakesEachBlockOnceAndItsDigitFields)
{
    StartUnit(9600);
    m_emulator.Ok("set 1 par_w0.1 12.5");
    // The two c106 entries get different values, 3 and 8, so that mixing them up would be noticed.
    m_emulator.Ok("set 1 c106_1.1 3");
    m_emulator.Ok("set 1 c106_2.1 8");
    m_emulator.Ok("set 1 c205_2.3 1");
    // Drops the lines logged so far, because the counts below must cover ReadAll alone. No Open
    // comes first, as ReadAll sees to the line itself.
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    EXPECT_FLOAT_EQ(Entry("par_w0.1").m_fValue, 12.5f);
    EXPECT_EQ(Entry("c106_1.1").m_nValue, 3);
    EXPECT_EQ(Entry("c106_2.1").m_nValue, 8);
    EXPECT_EQ(Entry("c205_2.3").m_nValue, 1);
    // Eight channels, two float and two word blocks each; of the device its interface
    // block, its heating-current settings, its configuration words and floats and the four
    // blocks of the fieldbus lists: each read once.
    EXPECT_EQ(m_emulator.LogLines({"block read"}).size(), 8u * 4u + 8u);
    // These seven groups and group 7 of the float kind are the eight blocks of the device, all
    // under instance 0.
    for (int group : {5, 6, 9, 11, 12, 13, 14})
        EXPECT_EQ(m_emulator.LogLines({"block read C7 instance 0 group " + std::to_string(group)}).size(), 1u)
            << group;
    EXPECT_EQ(m_emulator.LogLines({"block read C6 instance 0 group 7"}).size(), 1u);
    // The four blocks of channel 1, instance 92, stand for the channels: two of kind C6 with
    // floats and two of kind C7 with words.
    EXPECT_EQ(m_emulator.LogLines({"block read C6 instance 92 group 0"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"block read C7 instance 92 group 1"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"block read C7 instance 92 group 3"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"block read C6 instance 92 group 4"}).size(), 1u);
}

TEST_F(IsoEmulator, ARefusedBlockLeavesItEmptyAndTheReadGoesOn)
{
    StartUnit(9600);
    m_emulator.Ok("set 1 par_w0.2 33");
    // Channel 1's float block: refused with "no such block".
    m_emulator.Ok("fault 1 66 " + std::to_string(0x005C00C6) + " once exception 108");
    // A refused block does not turn into an error of the whole read. Channel 2, whose block is
    // intact, has to arrive with its 33.
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    EXPECT_FLOAT_EQ(Entry("par_w0.2").m_fValue, 33.0f);
}

TEST_F(IsoEmulator, TheLineSpeedIsFoundOnTheThirdProbeAndStored)
{
    StartUnit(2400);
    ASSERT_EQ(m_conn.Open(), 0) << m_sink.GetLog();
    EXPECT_EQ(m_conn.FoundBaudrate(), 2400);
    // The speed found replaces the configured 9600 in the shared settings, so a later open can
    // start from the right one.
    EXPECT_EQ(g_InterfaceSettings.m_lBaudrate, 2400);
    m_conn.Close();
    EXPECT_EQ(m_emulator.LogLines({"iso unit 1 r code 21"}).size(), 1u) << "only the probe at 2400 is answered";
    // Two probes at the wrong speeds, each tried once more (one retry).
    EXPECT_EQ(m_emulator.LogLines({"line speed differs"}).size(), 4u);
}

TEST_F(IsoEmulator, IdentificationTakesTypeBusAndVersionFromTheRecord)
{
    struct Case
    {
        int firmware, version;
        const char* keys;
    };
    // Firmware 19 has to give version 1 and 22 version 2. The third case places the identification
    // in group 0, so the driver has to find it there when the other group does not have it.
    for (const Case c : {Case{19, 1, "firmware=19"}, Case{22, 2, "firmware=22"}, Case{19, 1, "firmware=19,identgroup=0"}}) {
        SCOPED_TRACE(c.keys);
        // The emulator of the pass before has to end first, since StartUnit starts a new one with
        // its own terminal and maps port 7 to it.
        m_emulator.Stop();
        StartUnit(9600, c.keys);
        CDeviceType device;
        ASSERT_EQ(m_conn.IdentifyDevice(&device, false), 0) << m_sink.GetLog();
        EXPECT_EQ(device.m_nType, 13);
        EXPECT_EQ(device.m_nBus, 6);
        EXPECT_EQ(device.m_nOpVersion, c.version);
        // No Open was called here: IdentifyDevice opens the line itself and must leave it closed
        // again.
        EXPECT_EQ(m_conn.GetOpenCount(), 0);
    }
}

TEST_F(IsoEmulator, AUnitSilentInBothGroupsIsNotIdentified)
{
    StartUnit(9600);
    // Silences code 87 for any block and for good, so neither group answers and the retries do not
    // help either.
    m_emulator.Ok("fault 1 87 * always silence");
    CDeviceType device;
    EXPECT_EQ(m_conn.IdentifyDevice(&device, false), -1);
    EXPECT_NE(m_sink.GetLog().find("62492"), std::string::npos) << m_sink.GetLog();
}

TEST_F(IsoEmulator, ALimitPairAcrossTheDevicesGoesInTwoSteps)
{
    StartUnit(9600);
    m_emulator.Ok("set 1 par_w0.1 10");
    m_emulator.Ok("set 1 par_w100.1 50");
    ASSERT_EQ(m_conn.Open(), 0);
    const uint32_t a = static_cast<uint32_t>(Entry("par_w0.1").m_nId);
    const int instance = m_set.GetFunctionBlockNo(static_cast<int32_t>(a));
    // The unit holds 10 and 50. Writing the new low of 60 while the high is still 50 would be
    // refused, although the final pair 60 and 80 is valid. The other twelve floats are zero and
    // are part of the write.
    float floats[14] = {60, 80};
    EXPECT_EQ(m_conn.BlockWrite(static_cast<int>((a >> 16) & 0xFF), instance, 0, ostrel::kFloatBlock, 14, floats, 0,
                                nullptr, 0),
              0)
        << m_sink.GetLog();
    // Without the first step the unit refuses a low above its high.
    float bad[14] = {90, 10};
    // With -1 as the last argument the pair is sent as it stands, without the extra step that 0
    // asked for above, so the unit's own refusal of -105 comes through.
    EXPECT_EQ(m_conn.BlockWrite(static_cast<int>((a >> 16) & 0xFF), instance, 0, ostrel::kFloatBlock, 14, bad, 0,
                                nullptr, -1),
              -105);
    m_conn.Close();
    // Read back over the control channel after both writes: the pair is the one from the first
    // call, so the refused write changed nothing.
    EXPECT_EQ(m_emulator.Ok("get 1 par_w0.1"), "60");
    EXPECT_EQ(m_emulator.Ok("get 1 par_w100.1"), "80");
    // Two accepted writes belong to the one two-step call; the refused one is not logged as ok.
    EXPECT_EQ(m_emulator.LogLines({"block write C6 instance 92 group 0 ok"}).size(), 2u);
}

TEST_F(IsoEmulator, AClientOfItsOwnReadsAValueFromTheFramingReadme)
{
    StartUnit(9600);
    m_emulator.Ok("set 1 c202.3 61.5");
    // Reads the unit without the driver or Ostrel, so a mistake shared by library and emulator
    // would show here. Start waits for the line beginning with "value".
    CReadyProcess client;
    // Channel 3's float block (instance 94, group 0): its ninth float.
    ASSERT_TRUE(client.Start("/usr/bin/python3",
                             {std::string(VASKORA_TEST_SOURCE_DIR) + "/tests/comm/peers/iso_read.py",
                              m_emulator.PtyPath(), "9600", "1", "B005EC65C"},
                             "value"))
        << (client.Lines().empty() ? "" : client.Lines().back());
    const std::string line = client.Lines().back();
    // rfind with position 0 tests for a beginning. 198 is 0xC6 in decimal, followed by the
    // instance 94.
    ASSERT_EQ(line.rfind("value 198,94,14,", 0), 0u) << line;
    // The commas on both sides make 61.5 match a whole field and not part of a longer number.
    EXPECT_NE(line.find(",61.5,"), std::string::npos) << line;
}

// A Qv98 (type 16) text unit from the fixture family: its values as text requests, and the
// device lock, whose access code goes as a text request and whose state is read and
// restored at code 23 of group 4.
class IsoTextUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetProgressSink(0, &m_sink);
        ASSERT_TRUE(ostrel::BindFrom((platform::ProgramDir() / ostrel::kLibraryFile).string())) << ostrel::BindError();
        m_set.m_Device.m_nType = 16;
        m_set.m_Device.UpdateFamilyFlags();
        m_conn.SetParamSet(&m_set);
    }
    void TearDown() override
    {
        platform::SetProgressSink(0, nullptr);
        unsetenv("VASKORA_PORT_MAP");
        g_InterfaceSettings = CInterfaceSettings();
    }
    // A unit at address 4; `code` its access code (empty: never locked).
    // `keys`: further unit settings ("engineering=<file>").
    void StartUnit(const std::string& code, const std::string& keys = "")
    {
        // Joins the settings with a comma only when both are present. With neither of them the
        // unit is named "4:TQ98" without a further colon.
        std::string settings = code.empty() ? "" : "isocode=" + code;
        if (!keys.empty())
            settings += (settings.empty() ? "" : ",") + keys;
        ASSERT_TRUE(m_emulator.Start({"--family", std::string(VASKORA_TEST_DATA_DIR) + "/iso/qv98text.fam", "--unit",
                                      "4:TQ98" + (settings.empty() ? "" : ":" + settings), "--iso", "9600"}))
            << m_emulator.Error();
        setenv("VASKORA_PORT_MAP", ("7=" + m_emulator.PtyPath()).c_str(), 1);
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = 7;
        g_InterfaceSettings.m_nAddress = 4;
        g_InterfaceSettings.m_lBaudrate = 9600;
        g_InterfaceSettings.m_lTimeout = 300;
        g_InterfaceSettings.m_nRetries = 1;
    }
    // Starts from -1 so that a failed read is not taken for a state. The tests below use 0 for
    // locked, 1 for opened by the code and 2 for never locked.
    int16_t LockState()
    {
        int16_t state = -1;
        EXPECT_EQ(m_conn.ReadLockState(&state), 0) << m_sink.GetLog();
        return state;
    }
    bool Logged(const std::string& what) const { return m_sink.GetLog().find(what) != std::string::npos; }

    platform::CConsoleProgressSink m_sink;
    CEmulatorProcess m_emulator;
    CParamSet m_set;
    Iso m_conn;
};

TEST_F(IsoTextUnit, AWrongCodeLeavesTheDeviceLockedAndTheRightOneOpensIt)
{
    StartUnit("Secret9");
    EXPECT_EQ(LockState(), 0) << "locked";
    // A wrong code gives 1, which differs from the -1 of a code that was not sent at all.
    EXPECT_EQ(m_conn.SendAccessCode("Secret8"), 1);
    EXPECT_TRUE(Logged("62950")) << m_sink.GetLog();
    EXPECT_EQ(LockState(), 0) << "still locked";
    // The unit logs the request as ok even though the code was wrong, so the answer to the request
    // does not tell whether the device opened; the lock state does.
    EXPECT_EQ(m_emulator.LogLines({"text access code ok"}).size(), 1u);

    // Emptied because the failed attempt left 62950 in the text, and the next check demands that
    // it is absent.
    m_sink.SetLogText("");
    // The type-16 password keeps trailing blanks, which are not part of the code.
    EXPECT_EQ(m_conn.SendAccessCode("Secret9   "), 0) << m_sink.GetLog();
    EXPECT_FALSE(Logged("62950")) << m_sink.GetLog();
    EXPECT_EQ(LockState(), 1) << "opened by the code";
    for (const auto& line : m_emulator.LogLines({""}))
        EXPECT_EQ(line.find("Secret"), std::string::npos) << "the code in the emulator's log: " << line;
    EXPECT_EQ(m_sink.GetLog().find("Secret"), std::string::npos) << m_sink.GetLog();
}

TEST_F(IsoTextUnit, RestoreLockLocksOnlyADeviceThatWasLocked)
{
    struct Case
    {
        const char* code;
        bool locked;
    };
    for (const Case c : {Case{"Secret9", true}, Case{"", false}}) {
        SCOPED_TRACE(c.code);
        m_emulator.Stop();
        StartUnit(c.code);
        // m_conn lives through both passes. A mark left by the locked unit would make RestoreLock
        // lock the one that has no code.
        m_conn.m_bWasLocked = 0;
        if (c.locked)
            ASSERT_EQ(m_conn.SendAccessCode(c.code), 0) << m_sink.GetLog();
        else
            EXPECT_EQ(LockState(), 2) << "never locked";
        // Leaves only what RestoreLock sends in the log, so the write at code 23 can be counted:
        // one for the unit that was locked, none for the other.
        m_emulator.Ok("log clear");
        EXPECT_EQ(m_conn.RestoreLock(), 0) << m_sink.GetLog();
        EXPECT_EQ(m_emulator.LogLines({"w code 23 instance 0 group 4 ok"}).size(), c.locked ? 1u : 0u);
        // Reads the state from the unit once more: 0 means the opened device is locked again, 2
        // that the other was left as it was.
        EXPECT_EQ(LockState(), c.locked ? 0 : 2);
    }
}

TEST_F(IsoTextUnit, ACodeThatWouldChangeTheRequestIsNotSent)
{
    StartUnit("Secret9");
    // Covers the separators, codes with nothing left after the blanks are dropped, an inner blank,
    // and a length of 17.
    for (const char* code : {"Sec,ret9", "Se=cret9", "", "    ", "Sec ret9", "12345678901234567"}) {
        SCOPED_TRACE(code);
        m_sink.SetLogText("");
        m_emulator.Ok("log clear");
        EXPECT_EQ(m_conn.SendAccessCode(code), -1);
        EXPECT_TRUE(Logged("62950")) << m_sink.GetLog();
        // Result and message alone would not prove that the line stayed quiet; the emulator's log
        // does.
        EXPECT_TRUE(m_emulator.LogLines({"iso unit"}).empty()) << "nothing sent";
    }
    EXPECT_EQ(LockState(), 0) << "still locked";
}

// Text requests name the value by code (decimal for floats and texts, hexadecimal for
// 16-bit values), function block and group; a read answers "<code>=<value>", a text in 16
// characters; a write lands in the unit.
TEST_F(IsoTextUnit, TextRequestsReadAndWriteTheUnitsValues)
{
    StartUnit("");
    m_emulator.Ok("set 4 ConF_Fb1_Mode 7");
    // Goes to the library's functions directly, past the driver, so the texts of request and
    // answer can be checked character by character.
    const ostrel::Api* api = ostrel::Bind();
    ASSERT_NE(api, nullptr);
    int32_t h = 0;
    // The library counts ports from 0, so 6 here is port 7 of the port map set in StartUnit.
    ASSERT_EQ(api->Open(6, 9600, 7, 1, 300, &h), 0);
    auto ask = [&](const std::string& request, std::string& answer) {
        char buffer[64] = {};
        // Passed in as the size of the buffer and returned as the length of the answer. After an
        // error it describes no answer, so the text is left empty.
        int32_t length = sizeof buffer;
        const int16_t rc = api->Text(h, 255, buffer, request.c_str(), &length);
        answer.assign(buffer, rc == 0 ? static_cast<size_t>(length) : 0);
        return rc;
    };
    // The order of the rows matters, since later ones read what earlier ones wrote: 12 goes from
    // 20 to 5.5 and the text from Ramp to Soak. Four letters are filled up with twelve blanks.
    const struct
    {
        const char* request;
        int16_t result;
        const char* answer;
    } cases[] = {
        {"QV0412,1,2", 0, "12=20"},               // the float at code 12, group 2 of block 1
        {"QV041f,1,1", 0, "1f=7"},                // the 16-bit value at code 31 (hexadecimal)
        {"QV04 c,1,2", -108, ""},                 // code 12 as hexadecimal names no 16-bit value
        {"QV0440,1,3", 0, "40=Ramp            "}, // a text, 16 characters
        {"QV0412,2,2", -108, ""},                 // another block
        {"QV0412,1,2=5.500", 0, ""},
        {"QV0412,1,2", 0, "12=5.5"},
        {"QV041f,1,1=3", 0, ""},
        {"QV041f,1,1=3.5", -105, ""}, // not a 16-bit value
        {"QV0440,1,3=Soak", 0, ""},
        {"QV0440,1,3", 0, "40=Soak            "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        std::string answer;
        EXPECT_EQ(ask(c.request, answer), c.result);
        EXPECT_EQ(answer, c.answer);
    }
    api->Close(h);
    EXPECT_EQ(m_emulator.Ok("get 4 PArA_Fb1_SP"), "5.5");
    // The value is the 3 written as a whole number, so the refused 3.5 after it left no trace.
    EXPECT_EQ(m_emulator.Ok("get 4 ConF_Fb1_Mode"), "3");
}

// A unit built from an ".edg" file: the file's blocks, each on the family's block of its
// type with its number moved in, hold the file's values; the family's own block is gone.
TEST_F(IsoTextUnit, AUnitFromAnEngineeringFileServesItsBlocksAndValues)
{
    // The process number in the name keeps test runs at the same time from overwriting each
    // other's file.
    const std::string edg = ::testing::TempDir() + "/qv98-" + std::to_string(::getpid()) + ".edg";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the emulator opens it.
    std::ofstream(edg) << "engineering 1\nblock 2 type 7\nblock 5 type 7\n"
                          "value PArA_Fb2_SP 42.5\nvalue PArA_Fb5_Name Soak\n";
    StartUnit("", "engineering=" + edg);
    const ostrel::Api* api = ostrel::Bind();
    ASSERT_NE(api, nullptr);
    int32_t h = 0;
    ASSERT_EQ(api->Open(6, 9600, 7, 1, 300, &h), 0);
    // Blocks 2 and 5 share a type but must keep separate values: the file sets the float of block
    // 2 to 42.5, while block 5 still has the default of 20. Block 1 has to be refused.
    const struct
    {
        const char* request;
        int16_t result;
        const char* answer;
    } cases[] = {
        {"QV0412,2,2", 0, "12=42.5"},               // the file's value
        {"QV0412,5,2", 0, "12=20"},                 // the family's default
        {"QV0440,5,3", 0, "40=Soak            "},   // a text of the file
        {"QV041f,2,1", 0, "1f=1"},
        {"QV0412,1,2", -108, ""},                   // the family's block 1 is not the file's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        char buffer[64] = {};
        int32_t length = sizeof buffer;
        EXPECT_EQ(api->Text(h, 255, buffer, c.request, &length), c.result);
        EXPECT_EQ(std::string(buffer, c.result == 0 ? static_cast<size_t>(length) : 0), c.answer);
    }
    api->Close(h);
    EXPECT_EQ(m_emulator.Ok("get 4 PArA_Fb2_SP"), "42.5");
    std::remove(edg.c_str());

    // A file the server would refuse starts no emulator.
    m_emulator.Stop();
    // Opening the file again replaces its contents, and type 99 is now the reason for the refusal.
    // The emulator was stopped before, so the failed start cannot be blamed on one still running.
    std::ofstream(edg) << "engineering 1\nblock 2 type 99\n";
    EXPECT_FALSE(m_emulator.Start({"--family", std::string(VASKORA_TEST_DATA_DIR) + "/iso/qv98text.fam", "--unit",
                                   "4:TQ98:engineering=" + edg, "--iso", "9600"}));
    std::remove(edg.c_str());
}

// The Qv98's online engine on its ISO 1745 line: no blocks, recorder 0 of one analog and one
// digital channel under "Trend.Dev.QV98.1" with the cycle list of 2 to 20 seconds; a pass
// opens the line, reads nothing and hands the image's value to the recorder.
TEST_F(IsoTextUnit, TheQv98EngineReadsNoBlocksAndRecordsOneValue)
{
    StartUnit("");
    auto engine = std::make_unique<enginetest::CProbe<COnlineCycleQv98>>();
    // The engine waits on this clock instead of real time, so the test decides when a pass may run
    // and does not need to wait for the two-second period.
    enginetest::CStepClock clock;
    engine->SetConnection(&m_conn);
    engine->SetParamSet(&m_set);
    engine->SetRefParamSet(&m_set);
    engine->SetTickSource(&clock);
    engine->CreateWnd(nullptr);
    EXPECT_EQ(engine->GetPeriod(), 2000);
    EXPECT_EQ(engine->GetMargin(), 200);
    engine->BuildReadLists();
    EXPECT_TRUE(engine->GetHighBlocks().empty());
    EXPECT_TRUE(engine->GetRoundRobinBlocks().empty());
    const CTrendRecorder& r = *engine->GetTrendRecorder(0);
    EXPECT_EQ(r.m_strSection, "Trend.Dev.QV98.1");
    EXPECT_EQ(r.m_strCycleList, "2000;5000;10000;20000");
    EXPECT_EQ(r.m_nCycle, 2000u);
    EXPECT_EQ(r.m_nAnalog, 1);
    EXPECT_EQ(r.m_nDigital, 1);
    EXPECT_EQ(r.m_fAnalogMin[0], 0.0f);
    EXPECT_EQ(r.m_fAnalogMax[0], 900.0f);
    EXPECT_NE(r.m_hTrend, 0u);
    // The second recorder object can be fetched but has no trend handle, which is how an unused
    // one is recognised.
    EXPECT_EQ(engine->GetTrendRecorder(1)->m_hTrend, 0u) << "one recorder";
    {
        // The image is shared with the engine's thread, so it is changed under the data lock. The
        // inner braces release the lock before the engine runs and needs it.
        const auto lock = engine->LockData();
        engine->GetImage()->m_fValue = 321.5f;
    }
    m_emulator.Ok("log clear");
    engine->Run(true, true);
    // AwaitEntered returns once the engine has come to its wait of that number, and Release lets
    // it go on. Reaching the third wait and one counted pass shows that a whole pass is over.
    ASSERT_TRUE(clock.AwaitEntered(1));
    clock.Release();
    ASSERT_TRUE(clock.AwaitEntered(2));
    clock.Release();
    ASSERT_TRUE(clock.AwaitEntered(3));
    ASSERT_TRUE(engine->AwaitPasses(1));
    // The engine is stopped before the pass result and the recorder are looked at, so they cannot
    // change during the checks.
    engine->Run(false, false);
    EXPECT_EQ(engine->m_passes[0], 0u) << "the pass succeeded";
    EXPECT_EQ(engine->GetTrendRecorder(0)->m_fAnalog[0], 321.5f);
    EXPECT_TRUE(m_emulator.LogLines({"iso unit"}).empty()) << "nothing was asked of the unit";
}

TEST(IsoWithoutLibrary, EveryOperationFailsAndTheProgramRunsOn)
{
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    // The failed bind takes away the library an earlier test may have bound, and this is the state
    // the calls below are checked in.
    ASSERT_FALSE(ostrel::BindFrom(""));
    Iso conn;
    EXPECT_NE(conn.Open(), 0);
    EXPECT_NE(sink.GetLog().find("62496"), std::string::npos) << sink.GetLog();
    // Real variables are passed, so the failures come from the absent library and not from a bad
    // pointer.
    int16_t w = 0;
    float f = 0;
    EXPECT_NE(conn.ReadInts(0, &w, 1), 0);
    EXPECT_NE(conn.ReadFloats(0, &f, 1), 0);
    EXPECT_NE(conn.WriteInts(0, &w, 1), 0);
    CDeviceType device;
    EXPECT_EQ(conn.IdentifyDevice(&device, false), -1);
    // The sink is a local object and has to be unregistered before the test returns.
    platform::SetProgressSink(0, nullptr);
    // Binds the real library again, because the binding belongs to the whole process and later
    // tests count on it.
    ASSERT_TRUE(ostrel::BindFrom((platform::ProgramDir() / ostrel::kLibraryFile).string()));
}

} // namespace
