// The whole-set Modbus transfer against the real emulator, on a small fixture family whose
// entries the program side builds from the same source: which requests the grouping makes
// (from the emulator's request log), refused and failing writes, a device that stops
// answering, 32-bit values, changed-only writes, and data blocks in chunks.
#include "common/testpaths.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "comm/deviceconnectionmodbus.h"
#include "devices/famdata.h"
#include "devices/famdata_line.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/progresssink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// The emulator gets this path on its command line and BuildSet parses the same file, so ids,
// types, read-only marks and the request limit agree on both sides.
const std::string kFixture = std::string(VASKORA_TEST_DATA_DIR) + "/transfer/grouping.fam";

// The register a float entry's value lies at on the line of the fixture's type.
uint32_t FloatReg(uint32_t id)
{
    // The 2 is the type number BuildSet stores in m_nType. Both have to change together, or the
    // tests look for requests at the wrong registers.
    return famdata::FloatRegister(id, famdata::LineLayoutOfType(2).floatBase);
}

// Every test gets a new fixture object and with it a newly started emulator, so values, faults and
// the request log never carry over from one test to the next.
class ModbusTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink collects the progress text that Logged searches, so it has to be in place
        // before a transfer runs.
        platform::SetProgressSink(0, &m_sink);
        // Text formats its expected messages from this module, so without it the log comparisons
        // would have nothing to compare with.
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        ASSERT_TRUE(m_emulator.Start({"--family", kFixture, "--unit", "1:XFR", "--tcp"})) << m_emulator.Error();
        // The settings are taken from the running emulator and therefore follow Start. They are
        // global, which is why TearDown puts default settings back.
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator, 400);
        BuildSet(m_set);
        m_conn.SetParamSet(&m_set);
    }
    void TearDown() override
    {
        // m_sink is a member and is destroyed after TearDown, so the global pointer to it has to
        // be withdrawn here.
        platform::SetProgressSink(0, nullptr);
        SetResourceModule(nullptr);
        g_InterfaceSettings = CInterfaceSettings();
    }

    // The program's entries of the fixture, from the family source itself.
    static void BuildSet(CParamSet& set)
    {
        std::ifstream in(kFixture, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        famdata::Family family;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(source, "XFR", family, error)) << error;
        // The type is stored first because UpdateFamilyFlags works on the device object it belongs
        // to.
        set.m_Device.m_nType = 2;
        set.m_Device.UpdateFamilyFlags();
        set.m_Device.m_nRequestLimit = family.requestLimit;
        for (const famdata::EntryDef& d : family.entries) {
            auto e = std::make_unique<CParamEntry>();
            e->m_strEntryName = d.name;
            e->m_nId = d.id;
            // The id is split into its low 16 bits here and its high 16 bits in m_wBlock. An id of
            // 0x0001000A would give register 10 in block 1. The id is made unsigned before the
            // shift, so a sign bit is not smeared into the result.
            e->m_wRegister = static_cast<uint16_t>(d.id);
            e->m_wBlock = static_cast<uint16_t>(static_cast<uint32_t>(d.id) >> 16);
            e->m_nTypeWord = d.TypeWord();
            e->m_nSize = d.size;
            // An entry that is neither float nor string leaves both flags false; the tests use
            // m_nValue for those.
            e->m_bFloat = d.kind == famdata::Kind::Float;
            e->m_bString = d.kind == famdata::Kind::String;
            e->m_bReadOnly = d.readOnly;
            e->m_bConfig = d.cls == famdata::kClassConf;
            e->m_bSignal = d.cls == famdata::kClassSignal;
            // Entries keep the order of the family source. The test with a reference set relies on
            // this when it pairs two sets by index.
            set.m_Entries.push_back(std::move(e));
        }
    }

    CParamEntry& Entry(const std::string& name)
    {
        // An unknown name is reported as a non-fatal failure and the first entry is returned, so
        // callers still get a valid reference. That needs a set with at least one entry.
        for (auto& e : m_set.m_Entries)
            if (e->m_strEntryName == name)
                return *e;
        ADD_FAILURE() << "no entry " << name;
        return *m_set.m_Entries.front();
    }

    // Request log lines of one function at one register (any count and outcome).
    std::vector<std::string> Requests(int function, uint32_t reg)
    {
        // The blank after the register number keeps register 30 from also matching 300.
        return m_emulator.LogLines({"fc " + std::to_string(function) + " reg " + std::to_string(reg) + " "});
    }
    std::vector<std::string> AllRequests(int function)
    {
        return m_emulator.LogLines({"tcp unit 1 fc " + std::to_string(function) + " "});
    }

    static std::string Text(unsigned id, std::initializer_list<CFormatArg> args)
    {
        // Expected messages are built from the resource text by id, so the tests hold no wording
        // of their own. A failed formatting is reported with the id but does not stop the test.
        CLocString s;
        EXPECT_TRUE(s.FormatResList(id, args)) << id;
        return s;
    }
    // The whole request log, for failure messages.
    std::string RequestLog()
    {
        std::string all;
        for (const std::string& line : m_emulator.LogLines({"unit"}))
            all += line + "\n";
        return all;
    }
    bool Logged(const std::string& text) const { return m_sink.GetLog().find(text) != std::string::npos; }

    // Members are destroyed in reverse order, so the connection goes first, while the set it was
    // given and the emulator it talks to still exist.
    platform::CConsoleProgressSink m_sink;
    CEmulatorProcess m_emulator;
    CParamSet m_set;
    CDeviceConnectionModbus m_conn;
};

// The three floats have the consecutive ids 10, 11 and 12, and each takes two registers, so their
// values lie side by side on the line.
TEST_F(ModbusTransfer, NeighbouringFloatsAreReadInRequestsUpToTheLimit)
{
    m_emulator.Ok("set 1 PArA_Test_F1 11.25");
    m_emulator.Ok("set 1 PArA_Test_F2 -2.5");
    m_emulator.Ok("set 1 PArA_Test_F3 1000.125");
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    EXPECT_FLOAT_EQ(Entry("PArA_Test_F1").m_fValue, 11.25f);
    EXPECT_FLOAT_EQ(Entry("PArA_Test_F2").m_fValue, -2.5f);
    EXPECT_FLOAT_EQ(Entry("PArA_Test_F3").m_fValue, 1000.125f);
    const auto reads = Requests(3, FloatReg(10));
    ASSERT_EQ(reads.size(), 1u);
    // Three floats of two registers each make a count of 6 in a single request.
    EXPECT_NE(reads[0].find("count 6 ok"), std::string::npos) << reads[0];
    // No request may start at the second or third float, since the first one already covers them.
    EXPECT_TRUE(Requests(3, FloatReg(11)).empty());
    EXPECT_TRUE(Requests(3, FloatReg(12)).empty());
    // The 16-bit run travels as one request as well; every read-only value is read too.
    EXPECT_EQ(Requests(3, 30).size(), 1u);
    EXPECT_EQ(Requests(3, FloatReg(20)).size(), 1u);
    EXPECT_TRUE(Logged(Text(62240, {})));

    // With 8 bytes a request holds two floats: two, then one.
    m_emulator.Ok("log clear");
    // Two floats are 4 registers or 8 bytes, which just fills the limit. The first request
    // therefore has count 4 and the third float follows alone with count 2. The log was cleared
    // before, so only this second read is counted.
    m_set.m_Device.m_nRequestLimit = 8;
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    const auto first = Requests(3, FloatReg(10));
    const auto second = Requests(3, FloatReg(12));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].find("count 4 ok"), std::string::npos) << first[0];
    EXPECT_NE(second[0].find("count 2 ok"), std::string::npos) << second[0];
    EXPECT_FLOAT_EQ(Entry("PArA_Test_F3").m_fValue, 1000.125f);
}

TEST_F(ModbusTransfer, AReadOnlyFloatSplitsTheWriteGroupAndIsNotSent)
{
    // The ids are 20, 21 and 22, with the read-only one in the middle. Its local value of 99
    // differs from the device's 5, so sending it by mistake would show.
    Entry("PArA_Test_G1").m_fValue = 40.5f;
    Entry("PArA_Test_G2").m_fValue = 99.0f;
    Entry("PArA_Test_G3").m_fValue = 60.25f;
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0) << m_sink.GetLog();
    const auto g1 = Requests(16, FloatReg(20));
    const auto g3 = Requests(16, FloatReg(22));
    ASSERT_EQ(g1.size(), 1u);
    ASSERT_EQ(g3.size(), 1u);
    // A count of 2 is a single float. An unsplit group would appear as one request of count 6 at
    // id 20, with nothing starting at id 22.
    EXPECT_NE(g1[0].find("count 2 ok"), std::string::npos) << g1[0];
    EXPECT_NE(g3[0].find("count 2 ok"), std::string::npos) << g3[0];
    EXPECT_TRUE(Requests(16, FloatReg(21)).empty());
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_G1"), "40.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_G2"), "5") << "the read-only value stays the device's";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_G3"), "60.25");
    // Writable neighbours go together; configuration mode before, reset after.
    const auto f = Requests(16, FloatReg(10));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("count 6 ok"), std::string::npos);
    // Without a reference the whole set is written inside one configuration mode, which ends in
    // exactly one reset however many groups were sent.
    EXPECT_EQ(m_emulator.LogLines({"configuration mode"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"count 1 reset"}).size(), 1u);
}

TEST_F(ModbusTransfer, ARefusedGroupWriteGoesValueByValueLastFirstAndFailuresAreCounted)
{
    Entry("PArA_Test_F1").m_fValue = 1.0f;
    Entry("PArA_Test_F2").m_fValue = 2.0f;
    Entry("PArA_Test_F3").m_fValue = 3.0f;
    // The group request starts at id 10 and uses up this fault, so the later single write of id 10
    // gets through.
    m_emulator.Ok("fault 1 16 " + std::to_string(FloatReg(10)) + " once exception 4");
    // A fault applies to requests that start at its register. The group starts at id 10 and passes
    // this one by; only the single write of id 11 meets it.
    m_emulator.Ok("fault 1 16 " + std::to_string(FloatReg(11)) + " once exception 2");
    EXPECT_EQ(m_conn.WriteAll(&m_set, nullptr), -1) << "a value that was refused is no success";

    // The order of the float writes on the line: the group, then 12, 11, 10 alone.
    std::vector<std::string> floats;
    // Each float write is reduced to its id and outcome, in log order. Requests for other
    // registers are skipped, and an outcome that fits no case becomes a question mark, so it shows
    // in the comparison.
    for (const std::string& line : AllRequests(16))
        for (uint32_t id : {10u, 11u, 12u})
            if (line.find("reg " + std::to_string(FloatReg(id)) + " ") != std::string::npos)
                floats.push_back(std::to_string(id) + (line.find("fault exception 4") != std::string::npos ? " refused"
                                                       : line.find("fault exception 2") != std::string::npos ? " failed"
                                                       : line.find("count 2 ok") != std::string::npos        ? " alone"
                                                                                                             : " ?"));
    // The fallback runs from the last value of the group to the first, and a failure in the middle
    // does not keep id 10 from being sent.
    EXPECT_EQ(floats, (std::vector<std::string>{"10 refused", "12 alone", "11 failed", "10 alone"})) << RequestLog();
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_F1"), "1");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_F2"), "2.5") << "the failed value is not the device's";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_F3"), "3");
    EXPECT_TRUE(Logged(Text(62493, {11, "PArA_Test_F2", "2.000"}))) << m_sink.GetLog();
    // Only id 11 counts as failed. The refused group adds nothing, because its values were then
    // sent one by one.
    EXPECT_TRUE(Logged(Text(62466, {1}))) << m_sink.GetLog();
    EXPECT_FALSE(Logged(Text(62240, {})));
    // The connection is given back on the failing path too, so the count of openings returns to
    // zero.
    EXPECT_EQ(m_conn.GetOpenCount(), 0);
}

TEST_F(ModbusTransfer, ADeviceThatStopsAnsweringAbortsTheReadAndKeepsWhatWasRead)
{
    m_emulator.Ok("set 1 PArA_Test_F1 77.5");
    m_emulator.Ok("set 1 PArA_Test_I1 123");
    // The local value differs from the device's 123, so an unchanged -5 proves that the entry was
    // not read.
    Entry("PArA_Test_I1").m_nValue = -5;
    // The read goes from the floats at id 10 to those at id 20 and then to the 16-bit run at 30.
    // Silence in the middle leaves something read before it and something unread after it.
    m_emulator.Ok("fault 1 3 " + std::to_string(FloatReg(20)) + " always silence");
    EXPECT_EQ(m_conn.ReadAll(&m_set), -1);
    EXPECT_FLOAT_EQ(Entry("PArA_Test_F1").m_fValue, 77.5f) << "values read before stay";
    EXPECT_EQ(Entry("PArA_Test_I1").m_nValue, -5) << "nothing after the silence was read";
    EXPECT_TRUE(Requests(3, 30).empty());
    EXPECT_TRUE(Logged(Text(62489, {-7}))) << m_sink.GetLog();
    EXPECT_EQ(m_conn.GetOpenCount(), 0);
    EXPECT_EQ(m_conn.m_hPort, 0) << "the line is closed";
}

TEST_F(ModbusTransfer, AGroupThatCannotBeReadIsLoggedAndTheReadGoesOnButFails)
{
    m_emulator.Ok("set 1 PArA_Test_I3 42");
    Entry("PArA_Test_F2").m_fValue = -1.0f;
    // The fault lasts for one request only. F2 keeping its -1 therefore also shows that a failed
    // group read is not repeated value by value, unlike a refused group write.
    m_emulator.Ok("fault 1 3 " + std::to_string(FloatReg(10)) + " once exception 2");
    EXPECT_EQ(m_conn.ReadAll(&m_set), -1);
    EXPECT_FLOAT_EQ(Entry("PArA_Test_F2").m_fValue, -1.0f) << "the group keeps its values";
    EXPECT_EQ(Entry("PArA_Test_I3").m_nValue, 42) << "the entries after the group are read";
    // The logged code 8194 is 0x2000 plus the exception code 2. The data block test sees 8196 for
    // exception 4 in the same way.
    EXPECT_TRUE(Logged(Text(62495, {10, 8194}))) << m_sink.GetLog();
    // All three floats of the group count as failed, not just one request.
    EXPECT_TRUE(Logged(Text(62466, {3}))) << m_sink.GetLog();
}

TEST_F(ModbusTransfer, A32BitValueTravelsAsTwoRegistersMostSignificantFirst)
{
    // 70000 does not fit into 16 bits: it is 1 * 65536 + 4464, so the registers hold 1 and then
    // 4464.
    m_emulator.Ok("set 1 PArA_Test_L1 70000");
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    EXPECT_EQ(Entry("PArA_Test_L1").m_nValue, 70000);
    const auto reads = Requests(3, 40);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(reads[0].find("count 2 ok"), std::string::npos) << reads[0];

    // 987654 is 15 * 65536 + 4614, so both words are non-zero and a swapped order would give
    // another number.
    Entry("PArA_Test_L1").m_nValue = 987654;
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0) << m_sink.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_L1"), "987654");
    // The text goes whole, zero-padded to its size.
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_T1"), "abc");
    Entry("PArA_Test_T1").m_strValue = "Ofen 4";
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_T1"), "Ofen 4");
}

TEST_F(ModbusTransfer, WithAReferenceOnlyChangedValuesAreWrittenAndNoResetFollows)
{
    // Reading first makes the set equal to the device, so that after the copy only the two values
    // edited below differ from the reference.
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    CParamSet reference;
    BuildSet(reference);
    // Pairing by index is valid because BuildSet made both sets from the same source in the same
    // order.
    for (size_t i = 0; i < m_set.m_Entries.size(); ++i)
        reference.m_Entries[i]->CopyFrom(*m_set.m_Entries[i]);
    Entry("PArA_Test_F2").m_fValue = 8.75f;
    Entry("PArA_Test_I3").m_nValue = 333;
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_conn.WriteAll(&m_set, &reference), 0) << m_sink.GetLog();
    // Configuration mode, the two changed values, the end of configuration mode.
    std::vector<std::string> writes;
    for (const std::string& l : m_emulator.LogLines({"fc 16 "}))
        writes.push_back(l.substr(l.find("reg ")));
    // Two of the four writes carry values, the other two open and close configuration mode. Any
    // unchanged value sent along would raise the number.
    EXPECT_EQ(writes.size(), 4u) << RequestLog();
    EXPECT_EQ(Requests(16, FloatReg(11)).size(), 1u);
    EXPECT_EQ(Requests(16, 32).size(), 1u);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_F2"), "8.75");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Test_I3"), "333");
    EXPECT_EQ(m_emulator.LogLines({"configuration mode left without reset"}).size(), 1u);
    EXPECT_TRUE(m_emulator.LogLines({"count 1 reset"}).empty());
}

TEST_F(ModbusTransfer, ADataBlockGoesInChunksAfterAnUnlockAndARefusedChunkIsSentAgain)
{
    std::vector<uint8_t> data(100);
    // The bytes wrap at 256, but a step of 3 gives 100 different values, so a swapped or misplaced
    // chunk cannot go unnoticed.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(3 * i + 1);
    // 100 bytes in chunks of 32 give 32, 32, 32 and 4 bytes, at the offsets 256, 288, 320 and 352.
    ASSERT_EQ(m_conn.WriteDataBlock(5, 0x100, data.data(), 100, 32), 0) << m_sink.GetLog() << RequestLog();
    std::vector<std::string> order;
    // Only unlocks and chunk writes are kept, in log order. One unlock at the start is enough for
    // all chunks as long as none is refused.
    for (const std::string& line : m_emulator.LogLines({"tcp unit 1 "}))
        if (line.find("reg 98 ") != std::string::npos)
            order.push_back("unlock");
        else if (line.find("reg 8191 ") != std::string::npos)
            order.push_back(line.substr(line.find("(data block")));
    EXPECT_EQ(order,
              (std::vector<std::string>{"unlock", "(data block 5 at 256, 16 words)", "(data block 5 at 288, 16 words)",
                                        "(data block 5 at 320, 16 words)", "(data block 5 at 352, 2 words)"}));
    std::string hex;
    for (uint8_t b : data)
        hex += platform::FormatHex(b, 2, false);
    EXPECT_EQ(m_emulator.Ok("datablock 1 5 256 100"), hex);
    EXPECT_TRUE(Logged(Text(62240, {})));

    // Read back through the block's read request.
    ASSERT_EQ(m_conn.Open(), 0);
    uint8_t back[100] = {};
    // The length is in words here, 50 for the 100 bytes, while WriteDataBlock takes bytes. This
    // call also needs the line opened beforehand, which WriteDataBlock does by itself.
    EXPECT_EQ(m_conn.ReadDataBlock(5, 0x100, back, 50), 0);
    m_conn.Close();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back));

    // A chunk refused once goes again after a new unlock.
    m_emulator.Ok("log clear");
    m_emulator.Ok("fault 1 16 8191 once exception 4");
    // Eight bytes fit into one chunk, so each further request in the log is a repeat.
    ASSERT_EQ(m_conn.WriteDataBlock(6, 0, data.data(), 8, 32), 0) << m_sink.GetLog();
    EXPECT_EQ(m_emulator.LogLines({"reg 98 ", "unlocked"}).size(), 2u);
    EXPECT_EQ(m_emulator.LogLines({"reg 8191 "}).size(), 2u);

    // Refused every time: the first try and three more, each after an unlock, then -1.
    m_emulator.Ok("log clear");
    m_emulator.Ok("fault 1 16 8191 always exception 4");
    EXPECT_EQ(m_conn.WriteDataBlock(6, 0, data.data(), 8, 32), -1);
    // The fault never ends, so the four requests show where the repeating stops.
    EXPECT_EQ(m_emulator.LogLines({"reg 8191 "}).size(), 4u);
    EXPECT_EQ(m_emulator.LogLines({"reg 98 ", "unlocked"}).size(), 4u);
    EXPECT_TRUE(Logged(Text(62489, {8196}))) << m_sink.GetLog();
    EXPECT_EQ(m_conn.GetOpenCount(), 0);
}

} // namespace
