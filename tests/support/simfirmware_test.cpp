// The simulation server's firmware on families made in the test, without a server process:
// its statements, the sub-sample cap, output kinds, off, the setpoint sources, the limit
// and the clock that stands while the device is stopped; the channel patterns of the
// statements and the shipped families' statements.
#include "devserver/simlibrary.h"
#include "famdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace simproto;

namespace {

// Entries: the two setpoints, the proportional band, the output kind (0 PID switching,
// 1 on/off, 2 heating/cooling, 3 continuous), an off switch, a limit and the signals.
std::string Source(const std::string& firmware)
{
    return "family T\n"
           "stem TT types 2 versions 1\n"
           "channels 1\n"
           "block 0 address 0 length 64\n"
           "entry SP1 id=1 kind=float min=-200 max=1200 dec=1 default=200 block=0 offset=0\n"
           "entry SP2 id=2 kind=float min=-200 max=1200 dec=1 default=300 block=0 offset=4\n"
           "entry Pb id=3 kind=float min=0.1 max=999 dec=1 default=10 block=0 offset=8\n"
           "entry Mode id=4 kind=int16 min=0 max=3 default=0 block=0 offset=12\n"
           "entry Off id=5 kind=int16 min=0 max=1 default=0 block=0 offset=14\n"
           "entry AL id=6 kind=float off min=-200 max=1200 default=-32000 block=0 offset=16\n"
           "entry X id=100 kind=float class=signal ro min=-2000 max=9999 default=0\n"
           "entry W id=101 kind=float class=signal ro min=-2000 max=9999 default=0\n"
           "entry Y id=102 kind=float class=signal ro min=-100 max=100 default=0\n"
           "entry Status id=103 kind=int16 class=signal ro min=0 max=32767 default=0\n"
           "entry SPI id=104 kind=float class=signal min=-2000 max=9999 default=0\n"
           "tree\n"
           "[Root.Data]\n"
           "value=SP1\n" +
           firmware + "endtree\n";
}

const char* const kFirmware = "[Firmware]\n"
                              "sp1=SP1\nsp2=SP2\npb=Pb\nlimit=AL\nspinterface=SPI\n"
                              "onoff=Mode==1\nheatcool=Mode==2\ncontinuous=Mode==3\noff=Off==1\n"
                              "x=X\nw=W\ny=Y\nstatus=Status\n"
                              "leds=heat,cool,limit\ndigitalout=heat\nanalogout=y\n";

class Firmware
{
public:
    explicit Firmware(const std::string& firmware)
    {
        std::string error;
        EXPECT_TRUE(famdata::ParseFamily(Source(firmware), "TT", m_family, error)) << error;
        m_lib = std::make_unique<CSimLibrary>(m_family, m_texts, 1);
        m_data.assign(callproto::kDataSize, 0);
        EXPECT_EQ(m_lib->Call(ECallFn::LoadDescription, 1, m_data.data()), 0);
        m_input.assign(kInputImageSize, 0);
        for (int i = 0; i < kInputRecords; ++i)
            m_input[kInputRecordSize * static_cast<size_t>(i) + kRecordEmpty] = 1;
    }
    void Write(int32_t id, double v)
    {
        ASSERT_EQ(m_lib->Call(ECallFn::SelectEntry, id, m_data.data()), 0);
        const famdata::EntryDef* e = nullptr;
        for (const auto& x : m_family.entries)
            if (x.id == id)
                e = &x;
        if (e->kind == famdata::Kind::Float) {
            const float f = static_cast<float>(v);
            std::memcpy(&m_data[2], &f, 4);
        } else {
            const int16_t n = static_cast<int16_t>(v);
            std::memcpy(&m_data[2], &n, 2);
        }
        ASSERT_EQ(m_lib->Call(ECallFn::WriteValue, 0, m_data.data()), 0);
    }
    double Read(int32_t id)
    {
        EXPECT_EQ(m_lib->Call(ECallFn::SelectEntry, id, m_data.data()), 0);
        EXPECT_EQ(m_lib->Call(ECallFn::ReadValue, 0, m_data.data()), 0);
        const int16_t size = static_cast<int16_t>(m_data[0] | m_data[1] << 8);
        if (size == 4 && id != 103) {
            float f;
            std::memcpy(&f, &m_data[2], 4);
            return f;
        }
        int16_t n;
        std::memcpy(&n, &m_data[2], 2);
        return n;
    }
    void Cycle(float x, bool hold = false)
    {
        std::memcpy(&m_input[kInputPlantValue], &x, 4);
        if (hold)
            m_lib->Call(ECallFn::TakeChangedValues, kHoldStopped, m_data.data());
        std::memcpy(m_data.data(), m_input.data(), kInputImageSize);
        m_lib->Call(ECallFn::SimInputs, 0, m_data.data());
        m_lib->Call(ECallFn::SimRunCycle, 0, m_data.data());
        m_lib->Call(ECallFn::SimOutputs, 0, m_data.data());
        m_status.assign(m_data.begin(), m_data.begin() + kStatusImageSize);
        m_lib->Call(ECallFn::SimStatus, 0, m_data.data());
        m_records.assign(m_data.begin(), m_data.begin() + kRecordSize);
    }
    int32_t SubSamples() const
    {
        int32_t n;
        std::memcpy(&n, &m_records[kRecSubSamples], 4);
        return n;
    }
    int Switches(size_t base) const
    {
        int n = 0;
        for (int k = 0; k < kMaxSubSamples; ++k)
            n += m_records[base + static_cast<size_t>(k)];
        return n;
    }
    float RecordFloat(size_t at) const
    {
        float f;
        std::memcpy(&f, &m_records[at], 4);
        return f;
    }
    uint16_t StatusWord(size_t at) const { return static_cast<uint16_t>(m_status[at] | m_status[at + 1] << 8); }
    std::string Text(size_t at) const { return std::string(reinterpret_cast<const char*>(&m_status[at])); }

    famdata::Family m_family;
    famdata::CTextTable m_texts;
    std::unique_ptr<CSimLibrary> m_lib;
    std::vector<uint8_t> m_data, m_input, m_status, m_records;
};

} // namespace

// The sub-sample count of the statements reaches the channel record, at most 32; with
// none the record carries no switch states, so the plant is not stepped.
TEST(SimFirmware, SubSamplesCappedAtTheSwitchArrays)
{
    const struct
    {
        const char* statement;
        int32_t expected;
    } cases[] = {{"", 5}, {"subsamples=0\n", 0}, {"subsamples=7\n", 7}, {"subsamples=40\n", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        Firmware fw(std::string(kFirmware) + c.statement);
        ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
        fw.Cycle(20); // far below the setpoint: full heating
        EXPECT_EQ(fw.SubSamples(), c.expected);
        EXPECT_EQ(fw.Switches(kRecHeatSwitch), c.expected);
        EXPECT_EQ(fw.Switches(kRecCoolSwitch), 0);
    }
}

// A malformed statement leaves the family without firmware: every image stays empty.
TEST(SimFirmware, MalformedStatementsMeanNoFirmware)
{
    for (const char* bad : {"period=fast\n", "sp1=NoSuchEntry\n", "range=5,1\n", "leds=blink\n", "onoff=Mode=\n"}) {
        SCOPED_TRACE(bad);
        Firmware fw(std::string(kFirmware) + bad);
        EXPECT_FALSE(fw.m_lib->Firmware().HasFirmware());
        EXPECT_FALSE(fw.m_lib->Firmware().ConfigError().empty());
        fw.Cycle(20);
        EXPECT_EQ(fw.SubSamples(), 0);
        EXPECT_EQ(fw.Text(kStatusDisplay1), "");
    }
}

// The output kinds: on/off switches fully, heating/cooling cools above the setpoint,
// continuous puts the percentage into the record without switch states.
TEST(SimFirmware, OutputKinds)
{
    Firmware fw(kFirmware);
    fw.Write(4, 1); // on/off
    fw.Cycle(100);
    EXPECT_EQ(fw.Switches(kRecHeatSwitch), 5);
    EXPECT_EQ(fw.StatusWord(kStatusLed), 1);
    EXPECT_EQ(fw.StatusWord(kStatusDigitalOut), 1);
    fw.Cycle(250);
    EXPECT_EQ(fw.Switches(kRecHeatSwitch), 0);

    fw.Write(4, 2); // heating and cooling
    fw.Cycle(400);
    EXPECT_EQ(fw.Switches(kRecHeatSwitch), 0);
    EXPECT_GT(fw.Switches(kRecCoolSwitch), 0);
    EXPECT_LT(fw.Read(102), 0);
    EXPECT_EQ(static_cast<int>(fw.Read(103)) & 3, 2);
    EXPECT_EQ(fw.StatusWord(kStatusLed + 2), 1);

    fw.Write(4, 3); // continuous
    fw.Cycle(150);
    EXPECT_EQ(fw.Switches(kRecHeatSwitch), 0);
    EXPECT_NEAR(fw.RecordFloat(kRecHeat), fw.Read(102), 1e-3);
    EXPECT_GT(fw.RecordFloat(kRecHeat), 0);
    float out;
    std::memcpy(&out, &fw.m_status[kStatusAnalogOut], 4);
    EXPECT_NEAR(out, fw.RecordFloat(kRecHeat), 1e-3);
}

// Off: no output, status bit 64, display B "oFF".
TEST(SimFirmware, ControllerOff)
{
    Firmware fw(kFirmware);
    fw.Write(5, 1);
    fw.Cycle(20);
    EXPECT_EQ(fw.Switches(kRecHeatSwitch), 0);
    EXPECT_EQ(static_cast<int>(fw.Read(103)) & 64, 64);
    EXPECT_EQ(fw.Text(kStatusDisplay2), "oFF");
    EXPECT_EQ(fw.Text(kStatusDisplay1), "20.0");
}

// The setpoint: SP1; SP2 while digital input 0 is on; the interface setpoint once written.
TEST(SimFirmware, SetpointSources)
{
    Firmware fw(kFirmware);
    fw.Cycle(20);
    EXPECT_EQ(fw.Read(101), 200);
    fw.m_input[kInputDigital] = 1;
    fw.Cycle(20);
    EXPECT_EQ(fw.Read(101), 300);
    EXPECT_EQ(static_cast<int>(fw.Read(103)) & 16, 16);
    fw.Write(104, 123);
    fw.Cycle(20);
    EXPECT_EQ(fw.Read(101), 123);
    EXPECT_EQ(fw.Text(kStatusDisplay2), "123.0");
}

// Limit 1 is a high alarm with a hysteresis of one unit; off while the limit is off.
TEST(SimFirmware, LimitWithHysteresis)
{
    Firmware fw(kFirmware);
    fw.Cycle(500);
    EXPECT_EQ(static_cast<int>(fw.Read(103)) & 32, 0);
    fw.Write(6, 400);
    const struct
    {
        float x;
        bool on;
    } steps[] = {{399.5f, false}, {400.5f, true}, {399.5f, true}, {398.9f, false}, {400.0f, false}};
    for (const auto& s : steps) {
        fw.Cycle(s.x);
        EXPECT_EQ((static_cast<int>(fw.Read(103)) & 32) != 0, s.on) << s.x;
    }
}

// The clock counts running cycles only; a cold start sets it back.
TEST(SimFirmware, ClockCountsRunningCycles)
{
    Firmware fw(std::string(kFirmware) + "period=50\n");
    for (int i = 0; i < 10; ++i)
        fw.Cycle(20);
    for (int i = 0; i < 5; ++i)
        fw.Cycle(20, true);
    EXPECT_EQ(fw.m_lib->Firmware().Cycles(), 10u);
    EXPECT_EQ(fw.m_lib->Firmware().ClockMs(), 500u);
    EXPECT_EQ(fw.Switches(kRecHeatSwitch), 0); // the last cycle was held
    fw.m_data[0] = 0;
    ASSERT_EQ(fw.m_lib->Call(ECallFn::LoadDescription, 1, fw.m_data.data()), 0);
    EXPECT_EQ(fw.m_lib->Firmware().Cycles(), 0u);
}

// Outputs the device's options leave out are not on the panel: the analog output only with
// the output option 3 of the identity.
TEST(SimFirmware, PanelFollowsTheOptions)
{
    Firmware fw(std::string(kFirmware) + "showanalogout=opt.output==3\n");
    auto panel = [&fw](size_t at) {
        EXPECT_EQ(fw.m_lib->Call(ECallFn::ConnectionTable, 0, fw.m_data.data()), 0);
        return static_cast<int>(fw.m_data[at] | fw.m_data[at + 1] << 8);
    };
    EXPECT_EQ(panel(kPanelAnalogOut), 0);
    EXPECT_EQ(panel(kPanelDigitalOut), 1);
    EXPECT_EQ(panel(kPanelAnalogIn), 1);
    EXPECT_EQ(panel(kPanelDigitalIn), 1);
    std::memset(fw.m_data.data(), 0, callproto::kIdentitySize);
    fw.m_data[12] = 3; // output option
    ASSERT_EQ(fw.m_lib->Call(ECallFn::TakeIdentity, 0, fw.m_data.data()), 0);
    ASSERT_EQ(fw.m_lib->Call(ECallFn::TakeChangedValues, kTakeValues, fw.m_data.data()), 0);
    EXPECT_EQ(panel(kPanelAnalogOut), 1);
    EXPECT_EQ(panel(kPanelAnalogOut + 2), 0);
}

// Snapshot elements of values past the element's range: integers are held to the 32-bit
// range (then cut to their width), no number gives 0, a float past the float range is
// its infinity. Whatever an entry holds, the conversion stays defined.
TEST(SimFirmware, SnapshotElementsOfValuesPastTheirRange)
{
    Firmware f(kFirmware);
    CDevLibrary& lib = f.m_lib->Library();
    lib.PutNumber(static_cast<size_t>(lib.EntryByName("X")), 1e300);
    lib.PutNumber(static_cast<size_t>(lib.EntryByName("Status")), -1e12);
    lib.PutNumber(static_cast<size_t>(lib.EntryByName("W")), std::nan(""));
    lib.PutNumber(static_cast<size_t>(lib.EntryByName("Y")), 1e12);
    auto registerBlock = [&](uint32_t address, uint32_t kind, int16_t count) {
        std::fill(f.m_data.begin(), f.m_data.end(), 0);
        std::memcpy(&f.m_data[kBlockCount], &count, 2);
        std::memcpy(&f.m_data[kBlockKind], &kind, 4);
        std::memcpy(&f.m_data[kBlockAddress], &address, 4);
        return f.m_lib->Call(ECallFn::SimRequestBlock, 0, f.m_data.data());
    };
    // X, W, Y, Status as 32-bit values; W and Y as bytes; Status as a word.
    const int32_t longs = registerBlock(100, kKindLongs, 4);
    const int32_t bytes = registerBlock(101, kKindBytes, 2);
    const int32_t words = registerBlock(103, kKindWords, 1);
    ASSERT_GE(longs, 0);
    ASSERT_GE(bytes, 0);
    ASSERT_GE(words, 0);
    ASSERT_GT(f.m_lib->Call(ECallFn::SimBlockData, 0, f.m_data.data()), 0);
    float x = 0;
    std::memcpy(&x, &f.m_data[static_cast<size_t>(longs)], 4);
    EXPECT_EQ(x, std::numeric_limits<float>::infinity());
    int32_t status = 0;
    std::memcpy(&status, &f.m_data[static_cast<size_t>(longs) + 12], 4);
    EXPECT_EQ(status, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(f.m_data[static_cast<size_t>(bytes)], 0) << "W is no number";
    EXPECT_EQ(f.m_data[static_cast<size_t>(bytes) + 1], 0xFF) << "Y held to the 32-bit range, cut to a byte";
    int16_t word = -1;
    std::memcpy(&word, &f.m_data[static_cast<size_t>(words)], 2);
    EXPECT_EQ(word, 0) << "the 32-bit minimum cut to a word";
}

// ---- channel patterns ---------------------------------------------------------------------

namespace {

// Two channels, "<name>.<c>", and a device-wide value.
std::string TwoChannelSource(const std::string& firmware)
{
    std::string s = "family T2\n"
                    "stem T2 types 2 versions 1\n"
                    "channels 2\n"
                    "block 0 address 0 length 64\n"
                    "entry Used id=1 kind=int16 min=1 max=2 default=2 block=0 offset=0\n";
    for (int c = 1; c <= 2; ++c) {
        const std::string n = std::to_string(c);
        s += "entry SP1." + n + " id=" + std::to_string(c << 16 | 10) +
             " kind=float chan min=-200 max=1200 default=100 block=0 offset=" + std::to_string(8 * c) + "\n";
        s += "entry X." + n + " id=" + std::to_string(c << 16 | 100) +
             " kind=float class=signal ro min=-2000 max=9999 default=0\n";
    }
    return s + "tree\n[Root.Data]\nvalue=Used\n" + firmware + "endtree\n";
}

bool ReadConfig(const std::string& firmware, SimFirmwareConfig& config, std::string& error)
{
    famdata::Family family;
    if (!famdata::ParseFamily(TwoChannelSource(firmware), "T2", family, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return SimFirmwareConfig::FromFamily(family, config, error);
}

std::string ReadDeviceSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SimFirmware, PatternNamesTheEntryOfEachChannel)
{
    EXPECT_EQ(SimFirmwareConfig::ForChannel("PArA_Chan_SP1.%d", 3), "PArA_Chan_SP1.3");
    EXPECT_EQ(SimFirmwareConfig::ForChannel("Used<%d&X.%d>0", 12), "Used<12&X.12>0");
    EXPECT_EQ(SimFirmwareConfig::ForChannel("Signal_Cntr_Y", 2), "Signal_Cntr_Y");

    SimFirmwareConfig config;
    std::string error;
    ASSERT_TRUE(ReadConfig("[Firmware]\nchannels=2\nsp1=SP1.%d\nx=X.%d\noff=Used<%d\n"
                           "leds=heat.2,manual.1|manual.2\nanalogout=x.2\n",
                           config, error))
        << error;
    EXPECT_EQ(config.channels, 2);
    EXPECT_EQ(config.roles["sp1"], "SP1.%d");
}

// A pattern must name an entry for every channel, states and values a channel there is,
// and the channel count lie within the records.
TEST(SimFirmware, MalformedChannelStatementsMeanNoFirmware)
{
    for (const char* bad :
         {"channels=0\n", "channels=31\n", "channels=3\nsp1=SP1.%d\n", "sp1=SP1.%d\nx=Y.%d\n", "leds=heat.3\n",
          "leds=heat.1|blink\n", "digitalout=heat.x\n", "analogout=y.0\n", "statusvalues=status,q\n",
          "statusblock1=X.%d,1\n", "statusblock1=Z.%d,1,2\n", "alarms=NoWord\n", "off=Used<\n"}) {
        SCOPED_TRACE(bad);
        SimFirmwareConfig config;
        std::string error;
        EXPECT_FALSE(ReadConfig(std::string("[Firmware]\nchannels=2\n") + bad, config, error));
        EXPECT_FALSE(error.empty());
    }
}

// The firmware statements of the shipped families are well formed (a malformed one would
// silently leave the simulated device without firmware).
TEST(SimFirmware, ShippedFirmwareStatementsAreWellFormed)
{
    const struct
    {
        const char* stem;
        const char* source;
        int channels;
    } cases[] = {{"Q90S", "qv90.fam", 1},
                 {"Q90P", "qv90.fam", 1},
                 {"FY35", "sinta.fam", 1},
                 {"WD45", "sinta.fam", 1},
                 {"NPX", "npx.fam", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        famdata::Family family;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(ReadDeviceSource(c.source), c.stem, family, error)) << error;
        SimFirmwareConfig config;
        EXPECT_TRUE(SimFirmwareConfig::FromFamily(family, config, error)) << error;
        EXPECT_TRUE(config.present);
        EXPECT_EQ(config.channels, c.channels);
    }
}
