// The program-transfer port against the device emulator's program memory (an Hlm unit over
// Modbus TCP): opening, the mailbox requests and their answers, the record variants, the
// device's error words and the mended handling of one-word answers to reads.
#include "comm/emulatorprocess.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "comm/interfacesettings.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "program/profile.h"
#include "program/programport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ProgramPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        platform::SetProgressSink(1, &m_sink);
    }
    void TearDown() override
    {
        platform::SetProgressSink(1, nullptr);
        SetResourceModule(nullptr);
        g_ModbusPortSettings = CModbusPortSettings();
    }

    void Start(const std::string& unit = "1:HLM")
    {
        ASSERT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        CModbusPortSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        s.m_nAddress = 1;
        s.m_lTimeout = 1000;
        s.m_nRetries = 1;
        g_ModbusPortSettings = s;
    }

    // A profile of `segments` segments (the last an end segment) with per-type values.
    static std::unique_ptr<CProfile> MakeProfile(int segments, int tracks)
    {
        auto p = std::make_unique<CProfile>();
        p->SetName("Kiln A");
        p->m_nStart = 1;
        p->m_nStartTime1 = 90;
        p->m_nStartDay = 3;
        p->m_nStartingSetpoint = 1;
        p->m_nRecovery = 2;
        p->m_nRecoveryTime = 45;
        p->m_nAbort = 1;
        p->m_nCycles = 4;
        p->m_nTracks = tracks;
        p->DeleteAllSegments();
        p->InsertSegments(0, segments);
        for (int i = 0; i < segments; ++i) {
            CProfileSegment& s = *p->GetSegment(i);
            s.m_nSegmentType = i + 1 == segments ? 7 : i % 2;
            s.m_nDuration = 60 * (i + 1);
            s.m_fRate = 2.5f + static_cast<float>(i);
            s.m_fTarget = 100.0f + 10.0f * static_cast<float>(i);
            s.m_nAutoHold = i % 3;
            s.m_fAutoHoldBand = 1.5f * static_cast<float>(i + 1);
            s.m_fInfoB2 = 300.0f - static_cast<float>(i);
            s.m_nAutoHold2 = (i + 1) % 3;
            s.m_fAutoHoldBand2 = 0.25f * static_cast<float>(i + 1);
            s.m_abEvent[i % 16] = 1;
            s.m_abEvent[15] = i % 2;
        }
        return p;
    }

    // Writes the profile into a slot as the profile editor does: header, then the segments
    // (the line held open around them).
    int WriteProgram(CProgramPort& port, short program, CProfile& profile)
    {
        if (port.Open() != 0)
            return -1;
        int result = port.WriteProgramHeader(program, profile);
        for (int i = 0; result == 0 && i < profile.GetSegmentCount(); ++i)
            result = port.WriteSegment(program, *profile.GetSegment(i));
        port.Close();
        return result;
    }

    size_t LogCount(const std::vector<std::string>& texts) { return m_emulator.LogLines(texts).size(); }
    std::string Text(unsigned id) { return LoadResString(id); }

    CEmulatorProcess m_emulator;
    platform::CConsoleProgressSink m_sink;
};

TEST_F(ProgramPortTest, NestedOpensOpenTheLineOnceAndProbeOnce)
{
    Start();
    CProgramPort port;
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.GetPortIndex(), PORT_ETHERNET - 1);
    EXPECT_EQ(port.GetDevAddress(), 1);
    port.Close();
    EXPECT_TRUE(port.IsOpen());
    short words[8] = {};
    EXPECT_EQ(port.ReadWords(200, words, 8), 0);
    EXPECT_EQ(words[3], 350);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // One probe of one word at 200, the read of eight words beside it.
    EXPECT_EQ(LogCount({"fc 3 reg 200 count 1 "}), 1u);
    EXPECT_EQ(LogCount({"fc 3 reg 200 count 8 "}), 1u);
}

struct RelayCase
{
    int16_t port;
    int16_t address;
    uint16_t wantAddress;
};
class ProgramPortRelay : public ::testing::TestWithParam<RelayCase>
{
};

TEST_P(ProgramPortRelay, RelayLineTakesItsAddressFromThePortCode)
{
    const RelayCase c = GetParam();
    CModbusPortSettings s;
    s.m_nPort = c.port;
    s.m_nAddress = c.address;
    s.m_lTimeout = 100;
    s.m_nRetries = 0;
    g_ModbusPortSettings = s;
    CProgramPort port;
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.GetPortIndex(), 18);
    EXPECT_EQ(port.GetDevAddress(), c.wantAddress);
    port.Close();
    g_ModbusPortSettings = CModbusPortSettings();
}

INSTANTIATE_TEST_SUITE_P(Codes, ProgramPortRelay,
                         ::testing::Values(RelayCase{PORT_SIMULATION, 7, 98}, RelayCase{PORT_RELAY, 7, 7}));

// The requests answered by one word (write header, write segment, delete one, delete all):
// the device's word is judged, and an error word gives 1, as the device's own judgement.
struct OneWordAnswer
{
    const char* name;
    int word;
    int result;
    unsigned message; // 0: nothing logged
    unsigned text;    // the error text shown in it (0: empty)
};
class ProgramPortOneWord : public ProgramPortTest, public ::testing::WithParamInterface<OneWordAnswer>
{
};

TEST_P(ProgramPortOneWord, OneWordAnswerIsJudged)
{
    const OneWordAnswer c = GetParam();
    Start();
    auto profile = MakeProfile(2, 1);
    // Slot 0: the reference word of every one of these requests is 0.
    const std::vector<std::pair<const char*, std::function<int(CProgramPort&)>>> requests = {
        {"WP", [&](CProgramPort& port) { return port.WriteProgramHeader(0, *profile); }},
        {"WS", [&](CProgramPort& port) { return port.WriteSegment(0, *profile->GetSegment(0)); }},
        {"DP", [](CProgramPort& port) { return port.DeleteProgram(0); }},
        {"DA", [](CProgramPort& port) { return port.DeleteAllPrograms(); }},
    };
    for (const auto& [pszRequest, run] : requests) {
        m_sink.SetLogText("");
        m_emulator.Ok("fault 1 23 8198 once word " + std::to_string(c.word));
        CProgramPort port;
        EXPECT_EQ(run(port), c.result) << pszRequest;
        EXPECT_FALSE(port.IsOpen()) << pszRequest;
        if (c.message == 0) {
            EXPECT_EQ(m_sink.GetLog(), "") << pszRequest;
        } else {
            CLocString expected;
            expected.FormatRes(c.message, static_cast<long>(c.word), c.text ? Text(c.text) : std::string());
            EXPECT_EQ(m_sink.GetLog(), expected + "\n") << pszRequest;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramPortOneWord,
                         ::testing::Values(OneWordAnswer{"Zero", 0, 0, 0, 0}, OneWordAnswer{"Ok", 0x4F4B, 0, 0, 0},
                                           OneWordAnswer{"Warning", 0xF013, 0, 63156, 63140},
                                           OneWordAnswer{"NoText", 0xF016, 1, 63141, 0},
                                           OneWordAnswer{"Full", 0xF001, 1, 63141, 63122},
                                           OneWordAnswer{"Unknown", 0xFFFF, 1, 63141, 63120}),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer of neither one word nor the full length is a line failure: -1.
TEST_F(ProgramPortTest, DeleteAnsweredWithoutAWordFailsOnTheLine)
{
    Start();
    m_emulator.Ok("fault 1 23 8198 once short");
    CProgramPort port;
    EXPECT_EQ(port.DeleteProgram(0), -1);
}

TEST_F(ProgramPortTest, SegmentEchoNamingAnotherSegmentFails)
{
    Start();
    CProgramPort port;
    auto profile = MakeProfile(4, 1);
    ASSERT_EQ(WriteProgram(port, 2, *profile), 0) << m_sink.GetLog();
    m_emulator.Ok("fault 1 23 8198 once echo 4");
    CProfileSegment segment;
    EXPECT_EQ(port.ReadSegment(2, 3, segment), -1);
    CLocString expected;
    expected.FormatRes(63116, 4);
    EXPECT_EQ(m_sink.GetLog(), expected + "\n");
    // Without the fault the same read names segment 3 and succeeds.
    EXPECT_EQ(port.ReadSegment(2, 3, segment), 0);
}

TEST_F(ProgramPortTest, IdentWord2PicksTheRecordVariant)
{
    Start();
    CProgramPort port;
    short type = 0;
    ASSERT_EQ(port.ReadDeviceType(&type), 0);
    EXPECT_EQ(type, 350);
    EXPECT_EQ(port.GetFormat(), 1);
    auto profile = MakeProfile(2, 2);
    ASSERT_EQ(WriteProgram(port, 0, *profile), 0);
    // Variant 1: 20 words for the header, 11 per segment.
    EXPECT_EQ(LogCount({"fc 23 reg 8198 count 20 ", "WP"}), 1u);
    EXPECT_EQ(LogCount({"fc 23 reg 8198 count 11 ", "WS"}), 2u);

    m_emulator.Ok("ident 1 2 3");
    ASSERT_EQ(port.ReadDeviceType(&type), 0);
    EXPECT_EQ(port.GetFormat(), 2);
    ASSERT_EQ(WriteProgram(port, 1, *profile), 0);
    EXPECT_EQ(LogCount({"fc 23 reg 8198 count 21 ", "WP"}), 1u);
    EXPECT_EQ(LogCount({"fc 23 reg 8198 count 16 ", "WS"}), 2u);
    CProfile read;
    read.m_nTracks = 1;
    ASSERT_EQ(port.ReadProgramHeader(1, read), 0);
    EXPECT_EQ(read.m_nTracks, 2);
    // The device answers 19 words now: a port still expecting 18 takes no header.
    EXPECT_EQ(LogCount({"program request RP program 1"}), 1u);
    CProgramPort stale; // variant 1 until it reads the device type
    CProfile none;
    none.SetName("untouched");
    EXPECT_EQ(stale.ReadProgramHeader(1, none), -1);
    EXPECT_STREQ(none.m_szName, "untouched");
    EXPECT_EQ(LogCount({"fc 23 reg 8198 ", "answer longer than the read count"}), 1u);
}

// Two units behind one Modbus TCP endpoint: the program port reaches the unit the device
// connection reaches with the same settings, so a profile goes where the parameters go.
// Port 62 sends the address as the unit identifier; port 61 sends 255 (the endpoint as its
// own server, the first unit here) for an address below 2, and the address from 2 on. The
// units tell themselves apart by their program record variant (unit 2 has the second track).
TEST(ProgramPortTcp, EachEthernetPortReachesTheUnitItsInterfaceMeans)
{
    struct SRow
    {
        int16_t port;
        int16_t address;
        int lineUnit;  // the unit identifier on the line
        int answering; // the emulated unit that answers
    };
    const SRow rows[] = {
        {PORT_ETHERNET_VARIANT, 1, 1, 1}, {PORT_ETHERNET_VARIANT, 2, 2, 2}, {PORT_ETHERNET, 0, 255, 1},
        {PORT_ETHERNET, 1, 255, 1},       {PORT_ETHERNET, 2, 2, 2},
    };
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:HLM", "--unit", "2:HLM", "--tcp"})) << emulator.Error();
    emulator.Ok("ident 1 2 1");
    emulator.Ok("ident 2 2 3");
    const int formats[3] = {0, 1, 2};
    for (const SRow& row : rows) {
        SCOPED_TRACE("port " + std::to_string(row.port) + ", address " + std::to_string(row.address));
        emulator.Ok("log clear");
        CModbusPortSettings s;
        s.m_nPort = row.port;
        s.m_nAddress = row.address;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
        s.m_lTimeout = 1000;
        s.m_nRetries = 1;
        g_ModbusPortSettings = s;
        CProgramPort port;
        short status = -1;
        ASSERT_TRUE(port.ReadDirectory(&status)) << sink.GetLog();
        EXPECT_EQ(port.GetFormat(), formats[row.answering]);
        CProfile profile;
        profile.SetName("Kiln B");
        ASSERT_EQ(port.WriteProgramHeader(4, profile), 0) << sink.GetLog();
        const std::vector<std::string> all = emulator.LogLines({"tcp unit "});
        const std::vector<std::string> mine = emulator.LogLines({"tcp unit " + std::to_string(row.lineUnit) + " "});
        EXPECT_FALSE(emulator.LogLines({"program request WP program 4"}).empty());
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine.size(), all.size()) << "no request to another unit: " << (all.empty() ? "" : all.front());
    }
    platform::SetProgressSink(1, nullptr);
    SetResourceModule(nullptr);
    g_ModbusPortSettings = CModbusPortSettings();
}

TEST_F(ProgramPortTest, DirectoryStopsOnAnotherDeviceCode)
{
    Start("1:Q90S");
    CProgramPort port;
    short status = -1;
    EXPECT_FALSE(port.ReadDirectory(&status));
    EXPECT_NE(m_sink.GetLog().find(Text(62389)), std::string::npos);
    EXPECT_TRUE(m_sink.IsOkEnabled());
    EXPECT_EQ(LogCount({"fc 23"}), 0u);
}

TEST_F(ProgramPortTest, DirectoryNamesEmptySlotsWithoutAsking)
{
    Start();
    CProgramPort port;
    auto profile = MakeProfile(3, 1);
    ASSERT_EQ(WriteProgram(port, 2, *profile), 0);
    ASSERT_EQ(WriteProgram(port, 63, *profile), 0);
    short status = -1;
    ASSERT_TRUE(port.ReadDirectory(&status)) << m_sink.GetLog();
    const CProgramSlot* dir = port.GetDirectory();
    for (int i = 0; i < CProgramPort::kSlots; ++i) {
        const bool used = i == 2 || i == 63;
        EXPECT_EQ(dir[i].m_nFlag, used ? 1 : 0) << i;
        EXPECT_EQ(dir[i].m_strName, used ? "Kiln A" : "---") << i;
    }
    EXPECT_EQ(status, 500 - 6);
    EXPECT_EQ(LogCount({"program request PN"}), 2u);
    EXPECT_EQ(LogCount({"program request PN program 0"}), 0u);
}

struct StartCase
{
    int start;
    int wantTime;
};
class ProgramPortStart : public ProgramPortTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(ProgramPortStart, HeaderSendsTheStartTimeOfItsStartMode)
{
    Start();
    CProgramPort port;
    auto profile = MakeProfile(1, 1);
    profile->m_nStart = GetParam().start;
    profile->m_nStartTime1 = 111;
    profile->m_nStartTime2 = 222;
    ASSERT_EQ(port.WriteProgramHeader(4, *profile), 0);
    CProfile read;
    read.m_nStartTime1 = -5;
    ASSERT_EQ(port.ReadProgramHeader(4, read), 0);
    // A read puts the device's start time into the second word and leaves the first.
    EXPECT_EQ(read.m_nStartTime2, GetParam().wantTime);
    EXPECT_EQ(read.m_nStartTime1, -5);
    EXPECT_EQ(read.m_nStart, GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Modes, ProgramPortStart,
                         ::testing::Values(StartCase{0, 111}, StartCase{1, 111}, StartCase{2, 222}));

// The requests that read: a one-word answer, even one equal to the request's letters, is a
// failure; nothing read is taken.
struct ReadCase
{
    const char* name;
    uint16_t letters;
};
class ProgramPortOneWordRead : public ProgramPortTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ProgramPortOneWordRead, OneWordAnswerToAReadFails)
{
    Start();
    CProgramPort port;
    auto profile = MakeProfile(3, 1);
    ASSERT_EQ(WriteProgram(port, 0, *profile), 0);
    const uint16_t letters = GetParam().letters;
    for (uint16_t word : {letters, uint16_t{0xF002}}) {
        m_sink.SetLogText("");
        m_emulator.Ok("fault 1 23 8198 once word " + std::to_string(word));
        int result = 0;
        CProfile read;
        read.SetName("untouched");
        CProfileSegment segment;
        segment.m_nSegmentType = 5;
        std::string name = "untouched";
        CProgramSlot slots[CProgramPort::kSlots];
        switch (letters) {
        case 0x5053:
            result = port.ReadDirectoryFlags(slots);
            EXPECT_EQ(slots[0].m_nFlag, 255);
            break;
        case 0x504E:
            result = port.ReadProgramName(0, name);
            EXPECT_EQ(name, "untouched");
            break;
        case 0x5250:
            result = port.ReadProgramHeader(0, read);
            EXPECT_STREQ(read.m_szName, "untouched");
            break;
        default:
            result = port.ReadSegment(0, 1, segment);
            EXPECT_EQ(segment.m_nSegmentType, 5);
        }
        EXPECT_EQ(result, -1) << word;
        EXPECT_FALSE(port.IsOpen());
        // The error word is shown with its text; the request's own letters show nothing.
        if (word == 0xF002) {
            EXPECT_NE(m_sink.GetLog().find(Text(63123)), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ProgramPortOneWordRead,
                         ::testing::Values(ReadCase{"PS", 0x5053}, ReadCase{"PN", 0x504E}, ReadCase{"RP", 0x5250},
                                           ReadCase{"RS", 0x5253}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramPortTest, TwoTrackProfileRoundTripsInVariant2)
{
    Start();
    m_emulator.Ok("ident 1 2 3");
    CProgramPort port;
    short type = 0;
    ASSERT_EQ(port.ReadDeviceType(&type), 0);
    auto profile = MakeProfile(3, 2);
    ASSERT_EQ(WriteProgram(port, 5, *profile), 0) << m_sink.GetLog();
    CProfile read;
    ASSERT_EQ(port.ReadProgramHeader(5, read), 0);
    EXPECT_STREQ(read.m_szName, "Kiln A");
    EXPECT_EQ(read.m_nStart, 1);
    EXPECT_EQ(read.m_nStartTime2, 90);
    EXPECT_EQ(read.m_nStartDay, 3);
    EXPECT_EQ(read.m_nStartingSetpoint, 1);
    EXPECT_EQ(read.m_nRecovery, 2);
    EXPECT_EQ(read.m_nRecoveryTime, 45);
    EXPECT_EQ(read.m_nAbort, 1);
    EXPECT_EQ(read.m_nCycles, 4);
    EXPECT_EQ(read.m_nTracks, 2);
    for (int i = 0; i < 3; ++i) {
        CProfileSegment got;
        ASSERT_EQ(port.ReadSegment(5, static_cast<short>(i + 1), got), 0);
        const CProfileSegment& want = *profile->GetSegment(i);
        EXPECT_EQ(got.m_nSegmentType, want.m_nSegmentType) << i;
        EXPECT_EQ(got.m_fInfoA, want.m_fInfoA) << i;
        EXPECT_EQ(got.m_fInfoB, want.m_fInfoB) << i;
        EXPECT_EQ(got.m_nAutoHold, want.m_nAutoHold) << i;
        EXPECT_EQ(got.m_fAutoHoldBand, want.m_fAutoHoldBand) << i;
        EXPECT_EQ(got.m_nEvents, want.m_nEvents) << i;
        EXPECT_EQ(got.m_fInfoB2, want.m_fInfoB2) << i;
        EXPECT_EQ(got.m_nAutoHold2, want.m_nAutoHold2) << i;
        EXPECT_EQ(got.m_fAutoHoldBand2, want.m_fAutoHoldBand2) << i;
    }
    // Past the program's end the device refuses with its own error word.
    CProfileSegment none;
    EXPECT_EQ(port.ReadSegment(5, 4, none), -1);
    EXPECT_NE(m_sink.GetLog().find(Text(63124)), std::string::npos);
}

TEST_F(ProgramPortTest, FullMemoryRefusesASegment)
{
    Start();
    CProgramPort port;
    auto big = MakeProfile(250, 1);
    ASSERT_EQ(WriteProgram(port, 0, *big), 0);
    ASSERT_EQ(WriteProgram(port, 1, *big), 0);
    short status = -1;
    ASSERT_EQ(port.ReadStatus(&status), 0);
    EXPECT_EQ(status, 0);
    auto one = MakeProfile(1, 1);
    ASSERT_EQ(port.WriteProgramHeader(2, *one), 0);
    EXPECT_EQ(port.WriteSegment(2, *one->GetSegment(0)), 1);
    EXPECT_NE(m_sink.GetLog().find(Text(63122)), std::string::npos);
}

} // namespace
