// The simulation server's firmware on families made in the test, without a server process:
// its statements, the sub-sample cap, output kinds, off, the setpoint sources, the limit
// and the clock that stands while the device is stopped; the channel patterns of the
// statements and the shipped families' statements.
#include "common/testpaths.h"
#include "devserver/simlibrary.h"
#include "famdata.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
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
           "entry TuneStart id=110 kind=int16 class=signal min=0 max=1 default=0\n"
           "entry Tu1 id=120 kind=float class=signal ro min=-999999 max=999999 default=0\n"
           "entry Tu2 id=121 kind=float class=signal ro min=-999999 max=999999 default=0\n"
           "entry Tu3 id=122 kind=float class=signal ro min=-999999 max=999999 default=0\n"
           "entry Tu4 id=123 kind=float class=signal ro min=-999999 max=999999 default=0\n"
           "entry HC id=130 kind=float class=signal ro min=0 max=999 default=0\n"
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
    explicit Firmware(const std::string& firmware) : Firmware(Source(firmware), "TT") {}
    // A shipped family's stem, its first version.
    Firmware(const std::string& source, const char* stem)
    {
        std::string error;
        EXPECT_TRUE(famdata::ParseFamily(source, stem, m_family, error)) << error;
        const int version = m_family.stem.versions.empty() ? 1 : m_family.stem.versions.front();
        m_lib = std::make_unique<CSimLibrary>(m_family, m_texts, version);
        m_data.assign(callproto::kDataSize, 0);
        EXPECT_EQ(m_lib->Call(ECallFn::LoadDescription, version, m_data.data()), 0);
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
    int32_t IdOf(const std::string& name) const
    {
        for (const auto& e : m_family.entries)
            if (e.name == name)
                return e.id;
        ADD_FAILURE() << name;
        return -1;
    }
    void Keypad(int key, bool down) { m_input[kInputKeypad + 2 * static_cast<size_t>(key)] = down ? 1 : 0; }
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
    for (const char* bad :
         {"period=fast\n", "sp1=NoSuchEntry\n", "range=5,1\n", "leds=blink\n", "onoff=Mode=\n", "dots=161,80\n",
          "dots=160,101\n", "dots=160\n", "dots=128,64,500\n", "dots=160,80,1000\n", "dots=128,64,512,1\n",
          "lcd=none\n", "lcd=q\n", "modules=slots\n", "digitalinputs=Off:Mode\n", "outputs=Mode:Mode:Mode:Mode\n",
          "outputs=Mode:Mode:Mode:Nope:1\n", "off=Off==1|\n", "off=|Off==1\n", "off=Off==1||Mode==1\n",
          "off=Off==1|Mode=\n", "limitcodes=1\n", "limitcodes=0,2\n", "limitcodes=1,2.5\n", "leds=limitmid\n",
          "display2=q\n", "trend=x\n", "trend=x,q\n", "limitoff=Off=\n", "limitlow=NoSuchEntry\n"}) {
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

// A condition with alternatives holds while any of them holds: off by the switch or by
// the output kind 3 here; neither: the channel controls.
TEST(SimFirmware, ConditionAlternativesHoldWhenAnyHolds)
{
    Firmware fw(std::string(kFirmware) + "off=Off==1|Mode==3\n");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    const struct
    {
        int off, mode;
        bool isOff;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 3, true}, {1, 3, true}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "off " << c.off << " mode " << c.mode);
        fw.Write(5, c.off);
        fw.Write(4, c.mode);
        fw.Cycle(20);
        EXPECT_EQ(static_cast<int>(fw.Read(103)) & 64, c.isOff ? 64 : 0);
        EXPECT_EQ(fw.Text(kStatusDisplay2) == "oFF", c.isOff);
    }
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

// A measuring device's limit 1 with a low and a high side (the FY45's): entries for both
// values, hysteresis, on-delay and the output function that carries the limit; the lowest
// and highest value with their resets.
std::string IndicatorSource()
{
    return "family T\n"
           "stem TT types 22 versions 1\n"
           "channels 1\n"
           "block 0 address 0 length 64\n"
           "entry LimH id=1 kind=float off min=-1999 max=9999 default=-32000 block=0 offset=0\n"
           "entry LimL id=2 kind=float off min=-1999 max=9999 default=-32000 block=0 offset=4\n"
           "entry Hys id=3 kind=float min=0 max=999 default=1 block=0 offset=8\n"
           "entry Del id=4 kind=float min=0 max=9999 default=0 block=0 offset=12\n"
           "entry Fcn id=5 kind=int16 min=0 max=1 default=1 block=0 offset=16\n"
           "entry X id=100 kind=float class=signal ro min=-2000 max=9999 default=0\n"
           "entry Xmin id=101 kind=float class=signal ro min=-2000 max=9999 default=0\n"
           "entry Xmax id=102 kind=float class=signal ro min=-2000 max=9999 default=0\n"
           "entry Stat id=103 kind=int16 class=signal ro min=0 max=32767 default=0\n"
           "entry ResL id=104 kind=int16 class=signal min=0 max=1 default=0\n"
           "entry ResH id=105 kind=int16 class=signal min=0 max=1 default=0\n"
           "tree\n"
           "[Root.Data]\n"
           "value=LimH\n"
           "[Firmware]\n"
           "off=Fcn>=0\nx=X\nxmin=Xmin\nxmax=Xmax\nresetmin=ResL\nresetmax=ResH\n"
           "limit=LimH\nlimitlow=LimL\nlimithyst=Hys\nlimitdelay=Del\nlimitoff=Fcn==0\nlimitcodes=1,2\n"
           "limstatus=Stat\ndisplay2=none\ntrend=xmin,xmax\n"
           "leds=limit,limitlow,limithigh\ndigitalout=limit\n"
           "endtree\n";
}

// Each side switches at its value and back by the hysteresis; its status code, its LED and
// the limit's output and LED; an off value leaves its side out, the output function "no
// limit" both; a side comes on after its delay and goes off at once.
TEST(SimFirmware, LowAndHighLimitWithHysteresisDelayAndTheirCodes)
{
    Firmware fw(IndicatorSource(), "TT");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    const struct Step
    {
        const char* what;
        int id;      // entry written first (0: none)
        double value;
        float x;
        int status;  // the limit status entry
        int low, high; // LEDs 1 and 2
    } steps[] = {
        {"no limit set", 0, 0, 50.0f, 0, 0, 0},
        {"low limit 100", 2, 100, 150.0f, 0, 0, 0},
        {"high limit 300", 1, 300, 200.0f, 0, 0, 0},
        {"hysteresis 5", 3, 5, 200.0f, 0, 0, 0},
        {"below the low limit", 0, 0, 99.0f, 1, 1, 0},
        {"within the hysteresis", 0, 0, 104.0f, 1, 1, 0},
        {"low limit plus hysteresis", 0, 0, 105.0f, 0, 0, 0},
        {"at the low limit", 0, 0, 100.0f, 0, 0, 0},
        {"above the high limit", 0, 0, 301.0f, 2, 0, 1},
        {"within the hysteresis", 0, 0, 296.0f, 2, 0, 1},
        {"high limit less hysteresis", 0, 0, 295.0f, 0, 0, 0},
        {"at the high limit", 0, 0, 300.0f, 0, 0, 0},
        {"low limit off", 2, -32000, 20.0f, 0, 0, 0},
        {"output without the limit", 5, 0, 400.0f, 0, 0, 0},
        {"output with the limit", 5, 1, 400.0f, 2, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.id != 0)
            fw.Write(s.id, s.value);
        fw.Cycle(s.x);
        EXPECT_EQ(fw.Read(103), s.status);
        EXPECT_EQ(fw.StatusWord(kStatusLed + 2), s.low);
        EXPECT_EQ(fw.StatusWord(kStatusLed + 4), s.high);
        const int either = s.low || s.high ? 1 : 0;
        EXPECT_EQ(fw.StatusWord(kStatusLed), either);
        EXPECT_EQ(fw.StatusWord(kStatusDigitalOut), either);
        EXPECT_EQ(fw.m_records[157], either ? 2 : 0);
        EXPECT_EQ(fw.Text(kStatusDisplay1), std::to_string(static_cast<int>(s.x)));
        EXPECT_EQ(fw.Text(kStatusDisplay2), "") << "display B stays dark";
    }

    // A delay of 1 s: ten cycles of 100 ms above the limit, then on; off at once below it.
    fw.Write(4, 1);
    fw.Cycle(200.0f);
    EXPECT_EQ(fw.Read(103), 0);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        fw.Cycle(400.0f);
        EXPECT_EQ(fw.Read(103), cycle < 10 ? 0 : 2) << "cycle " << cycle;
    }
    fw.Cycle(200.0f);
    EXPECT_EQ(fw.Read(103), 0);
    // The delay counts anew each time; a stopped device's clock stands, and the delay with it.
    for (int cycle = 1; cycle <= 5; ++cycle)
        fw.Cycle(400.0f);
    for (int cycle = 1; cycle <= 20; ++cycle)
        fw.Cycle(400.0f, true);
    EXPECT_EQ(fw.Read(103), 0) << "stopped half way";
    for (int cycle = 1; cycle <= 5; ++cycle)
        fw.Cycle(400.0f);
    EXPECT_EQ(fw.Read(103), 2);
}

// The lowest and highest value follow the process value; each reset sets its own back to
// the present value and its command entry back to 0; the trends take them from bytes 32
// and 36.
TEST(SimFirmware, LowestAndHighestValueWithTheirResets)
{
    Firmware fw(IndicatorSource(), "TT");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    const struct Step
    {
        int reset; // entry written before the cycle (0: none)
        float x, low, high;
    } steps[] = {{0, 200, 200, 200}, {0, 150, 150, 200}, {0, 250, 150, 250}, {0, 180, 150, 250},
                 {104, 220, 220, 250}, {0, 210, 210, 250}, {105, 230, 210, 230}, {0, 240, 210, 240}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "x " << s.x << " reset " << s.reset);
        if (s.reset)
            fw.Write(s.reset, 1);
        fw.Cycle(s.x);
        EXPECT_EQ(fw.Read(101), s.low);
        EXPECT_EQ(fw.Read(102), s.high);
        EXPECT_EQ(fw.RecordFloat(kRecTrend32), s.low);
        EXPECT_EQ(fw.RecordFloat(kRecTrend36), s.high);
        if (s.reset) {
            EXPECT_EQ(fw.Read(s.reset), 0) << "the command is taken";
        }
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
        int period;
    } cases[] = {{"Q90S", "qv90.fam", 1, 100},  {"Q90P", "qv90.fam", 1, 100},  {"FY35", "sinta.fam", 1, 100},
                 {"WD45", "sinta.fam", 1, 100}, {"NPX", "npx.fam", 8, 50},     {"HLM", "hlm.fam", 1, 100},
                 {"Q800", "qv800.fam", 8, 63},  {"Q816", "qv800.fam", 16, 63}, {"MRX", "mrx.fam", 30, 100},
                 {"OQX", "mrx.fam", 30, 100},   {"MRXE", "lumo.fam", 30, 100}, {"WKO", "lumo.fam", 30, 100},
                 {"DOV", "dov.fam", 30, 100},   {"IRV", "irv.fam", 1, 100},    {"V816", "qv800.fam", 16, 63},
                 {"KLD", "hlm.fam", 1, 100},    {"FY45", "sinta.fam", 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        famdata::Family family;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(ReadDeviceSource(c.source), c.stem, family, error)) << error;
        SimFirmwareConfig config;
        EXPECT_TRUE(SimFirmwareConfig::FromFamily(family, config, error)) << error;
        EXPECT_TRUE(config.present);
        EXPECT_EQ(config.channels, c.channels);
        EXPECT_EQ(config.periodMs, c.period);
    }
    // The soft controller has no simulation: its family, the system's data, has no firmware.
    famdata::Family soft;
    std::string error;
    ASSERT_TRUE(famdata::ParseFamily(ReadDeviceSource("mrx.fam"), "SPS", soft, error)) << error;
    SimFirmwareConfig config;
    EXPECT_TRUE(SimFirmwareConfig::FromFamily(soft, config, error)) << error;
    EXPECT_FALSE(config.present);
}

// The Hlm models' displays: the HLM's 160 x 80 dots with its LEDs, the small KLD's 80 x 40
// dots without LEDs, at every version.
TEST(SimFirmware, TheHlmModelsHaveTheirDotDisplaysAndTheKldNoLeds)
{
    const struct
    {
        const char* stem;
        int width, height;
        bool leds;
    } cases[] = {{"HLM", 160, 80, true}, {"KLD", 80, 40, false}};
    for (const auto& c : cases)
        for (int version = 1; version <= 3; ++version) {
            SCOPED_TRACE(std::string(c.stem) + " " + std::to_string(version));
            famdata::Family family;
            std::string error;
            ASSERT_TRUE(famdata::ParseFamily(ReadDeviceSource("hlm.fam"), c.stem, family, error, version)) << error;
            SimFirmwareConfig config;
            ASSERT_TRUE(SimFirmwareConfig::FromFamily(family, config, error)) << error;
            EXPECT_EQ(config.dotsWidth, c.width);
            EXPECT_EQ(config.dotsHeight, c.height);
            EXPECT_EQ(!config.leds.empty(), c.leds);
        }
}

// ---- heating current, self-tuning, dot picture and keypad, the panel of a slot system ----------

// The heating current is the heating output times the rated current: full at full output,
// a share in between, none while the controller is off.
TEST(SimFirmware, HeatingCurrentIsTheHeatingOutputTimesTheRatedCurrent)
{
    Firmware fw(std::string(kFirmware) + "heatcurrent=HC\nratedcurrent=12.5\n");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    fw.Cycle(20); // far below the setpoint 200
    EXPECT_FLOAT_EQ(fw.Read(102), 100.0f);
    EXPECT_FLOAT_EQ(fw.Read(130), 12.5f);
    fw.Cycle(197);
    const double y = fw.Read(102);
    ASSERT_GT(y, 0.0);
    ASSERT_LT(y, 100.0);
    EXPECT_NEAR(fw.Read(130), y / 100.0 * 12.5, 1e-3);
    fw.Write(5, 1); // off
    fw.Cycle(20);
    EXPECT_FLOAT_EQ(fw.Read(130), 0.0f);
}

namespace {

// A plant of one lag T behind a dead time L: 100 % output lifts the process value by 100
// units above its start; one step per firmware cycle of 100 ms.
class LagPlant
{
public:
    LagPlant(double start, double lag, double delay) : m_x(start), m_start(start), m_lag(lag), m_delayed(static_cast<size_t>(delay / 0.1), 0.0) {}
    float Step(double y)
    {
        m_delayed.push_back(y);
        const double late = m_delayed.front();
        m_delayed.erase(m_delayed.begin());
        m_x += (m_start + late - m_x) * 0.1 / m_lag;
        return static_cast<float>(m_x);
    }

private:
    double m_x, m_start, m_lag;
    std::vector<double> m_delayed;
};

const char* const kTuning = "tunestart=TuneStart\ntune=Tu1\n";

} // namespace

// A self-tuning on a lag of 200 s behind a dead time of 20 s: the output steps to 100 %,
// the tangent at the steepest point finds the dead time, and Ziegler and Nichols' rules give
// Pb = R L 100 / 1.2 (R = 100 units / 200 s / 100 %), ti = 2 L, td = L / 2; the start entry
// goes back to 0, the state to 2, the record's tuning byte back to 0.
TEST(SimFirmware, SelfTuningFindsTheDelayOfTheStepResponse)
{
    Firmware fw(std::string(kFirmware) + kTuning);
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    fw.Write(1, 1000); // a setpoint the plant never reaches: the turning point ends the tuning
    LagPlant plant(20, 200, 20);
    float x = 20;
    fw.Cycle(x);
    fw.Write(110, 1);
    int cycles = 0;
    for (; cycles < 20000 && fw.Read(110) != 0; ++cycles) {
        fw.Cycle(x);
        if (cycles == 10) {
            EXPECT_FLOAT_EQ(fw.Read(102), 100.0f) << "the step";
            EXPECT_EQ(fw.m_records[150], 1);
            EXPECT_FLOAT_EQ(fw.Read(123), 1.0f) << "running";
        }
        x = plant.Step(fw.Read(102));
    }
    ASSERT_LT(cycles, 20000) << "the tuning never ended";
    EXPECT_GT(cycles, 200) << "not before the dead time has passed";
    EXPECT_FLOAT_EQ(fw.Read(123), 2.0f);
    const double pb = 0.5 / 100.0 * 20.0 * 100.0 / 1.2;
    EXPECT_NEAR(fw.Read(120), pb, 0.15 * pb);
    EXPECT_NEAR(fw.Read(121), 40.0, 4.0);
    EXPECT_NEAR(fw.Read(122), 10.0, 1.0);
    EXPECT_EQ(fw.m_records[150], 0);
    EXPECT_FLOAT_EQ(fw.Read(3), 10.0f) << "the controller's own band stays";
}

// A tuning the controller's switching off ends fails (state 3, no values); one whose
// process value never rises fails too.
TEST(SimFirmware, SelfTuningFailsWhenEndedOrWithoutARise)
{
    {
        Firmware fw(std::string(kFirmware) + kTuning);
        fw.Write(110, 1);
        for (int i = 0; i < 20; ++i)
            fw.Cycle(20);
        EXPECT_FLOAT_EQ(fw.Read(123), 1.0f);
        fw.Write(5, 1); // off
        fw.Cycle(20);
        EXPECT_FLOAT_EQ(fw.Read(123), 3.0f);
        EXPECT_FLOAT_EQ(fw.Read(120), 0.0f);
        EXPECT_EQ(fw.Read(110), 0);
    }
    {
        Firmware fw(std::string(kFirmware) + kTuning);
        fw.Write(110, 1);
        for (int i = 0; i < 4 * 36000 + 10 && fw.Read(110) != 0; ++i)
            fw.Cycle(20); // no rise at all
        EXPECT_EQ(fw.Read(110), 0);
        EXPECT_FLOAT_EQ(fw.Read(123), 3.0f);
    }
}

namespace {

int DotsIn(const std::vector<uint8_t>& status, int firstRow, int rows)
{
    int n = 0;
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int b = 0; b < 20; ++b)
            n += std::popcount(status[kStatusDisplay2 + 20 * static_cast<size_t>(r) + static_cast<size_t>(b)]);
    return n;
}

} // namespace

// The dot display: the process value in large figures at the top (an 8 has more dots than
// a 1), nothing past the picture's 1600 bytes; the keypad types a setpoint into the last
// line, Enter takes it (held to the limits), "/" clears it.
TEST(SimFirmware, DotPictureShowsTheValuesAndTheKeypadTypesTheSetpoint)
{
    Firmware fw(std::string(kFirmware) + "dots=160,80\n");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    fw.Cycle(111.1f);
    const int ones = DotsIn(fw.m_status, 0, 18);
    fw.Cycle(888.8f);
    const int eights = DotsIn(fw.m_status, 0, 18);
    EXPECT_GT(ones, 20);
    EXPECT_GT(eights, ones);
    EXPECT_GT(DotsIn(fw.m_status, 18, 10), 0) << "the setpoint line";
    for (size_t at = kStatusDisplay2 + 1600; at < kStatusImageSize; ++at)
        ASSERT_EQ(fw.m_status[at], 0) << at;
    EXPECT_EQ(DotsIn(fw.m_status, 71, 9), 0) << "nothing typed";

    auto press = [&](int key) {
        fw.Keypad(key, true);
        fw.Cycle(100);
        fw.Keypad(key, false);
        fw.Cycle(100);
    };
    for (int key : {1, 2, 5, 10, 5})
        press(key);
    EXPECT_GT(DotsIn(fw.m_status, 71, 9), 0) << "the number being typed";
    EXPECT_FLOAT_EQ(fw.Read(1), 200.0f) << "not before Enter";
    press(12);
    EXPECT_FLOAT_EQ(fw.Read(1), 125.5f);
    EXPECT_EQ(DotsIn(fw.m_status, 71, 9), 0);
    // Held to the entry's limits; a cleared number is not taken.
    for (int key : {9, 9, 9, 9, 12})
        press(key);
    EXPECT_FLOAT_EQ(fw.Read(1), 1200.0f);
    for (int key : {3, 13, 12})
        press(key);
    EXPECT_FLOAT_EQ(fw.Read(1), 1200.0f);
    // A key held down counts once.
    fw.Keypad(4, true);
    for (int i = 0; i < 5; ++i)
        fw.Cycle(100);
    fw.Keypad(4, false);
    press(12);
    EXPECT_FLOAT_EQ(fw.Read(1), 4.0f);
}

// Models of one stem whose fronts differ: the text displays with the output on the LCD
// line while "dotdisplay" does not hold, the dot picture at its own status byte (512,
// over display A and the LCD line) while it does; the unit LEDs follow "fahrenheit".
TEST(SimFirmware, ADotPictureByConditionAtItsOwnByteTheLcdLineAndTheUnitLeds)
{
    Firmware fw(std::string(kFirmware) +
                "dots=128,64,512\ndotdisplay=TuneStart==1\nlcd=y\nfahrenheit=Mode==2\nleds=celsius,fahrenheit,heat\n");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    fw.Cycle(150);
    EXPECT_EQ(fw.Text(kStatusDisplay1), "150.0");
    EXPECT_EQ(fw.Text(kStatusDisplay2), "200.0");
    char lcd[32];
    std::snprintf(lcd, sizeof lcd, "Y %.1f", fw.Read(102));
    EXPECT_EQ(fw.Text(kStatusText1), lcd);
    EXPECT_GT(fw.Read(102), 0) << "heating below the setpoint";
    EXPECT_EQ(fw.StatusWord(kStatusLed), 1) << "degrees Celsius";
    EXPECT_EQ(fw.StatusWord(kStatusLed + 2), 0);
    EXPECT_EQ(fw.StatusWord(kStatusLed + 4), 1);
    fw.Write(4, 2);
    fw.Cycle(150);
    EXPECT_EQ(fw.StatusWord(kStatusLed), 0);
    EXPECT_EQ(fw.StatusWord(kStatusLed + 2), 1) << "degrees Fahrenheit";

    fw.Write(110, 1);
    fw.Cycle(888.8f);
    int dots = 0;
    for (size_t at = kStatusDisplay1; at < kStatusDisplay1 + 16 * 64; ++at)
        dots += std::popcount(fw.m_status[at]);
    EXPECT_GT(dots, 40) << "the figures of the picture";
    EXPECT_NE(fw.Text(kStatusDisplay1).rfind("888", 0), 0u) << "no text under the picture";
    for (size_t at = kStatusDisplay1 + 16 * 64; at < kStatusImageSize; ++at)
        ASSERT_EQ(fw.m_status[at], 0) << at;
    EXPECT_EQ(fw.StatusWord(kStatusLed + 2), 1) << "the LEDs stay";
}

// The modular family's panel: counts of the slots' kinds; the channels' inputs at their
// channel's place, the digital-input functions and the outputs in their tables, with their
// names; the outputs' states and values in the status image.
TEST(SimFirmware, SlotSystemPanelListsTheModulesSignals)
{
    Firmware fw(ReadDeviceSource("mrx.fam"), "MRX");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    const struct
    {
        const char* name;
        double value;
    } settings[] = {
        {"ConF_othr_IntMasterMod1", 2},   {"ConF_othr_IntMasterMod2", 30},   {"ConF_othr_IntMasterMod3", 10},
        {"ConF_InP_InputModul.1", 2},     {"ConF_InP_InputIndex.1", 3},      {"ConF_InP_InputModul.4", 1},
        {"ConF_InP_InputIndex.4", 2},     {"ConF_ohnE_InpModulCoff", 4},     {"ConF_ohnE_InpIndexCoff", 5},
        {"ConF_Out1_OutputModul.1", 3},   {"ConF_Out1_OutputIndex.1", 1},    {"ConF_Out1_SignalSrc.1", 1},
        {"ConF_Out1_ZoneSrc.1", 1},       {"ConF_Out2_OutputModul.5", 1},    {"ConF_Out2_OutputIndex.5", 2},
        {"ConF_Out2_SignalSrc.5", 15},    {"ConF_Out2_ZoneSrc.5", 4},        {"ConF_Out1_OutputModul.2", 3},
        {"ConF_Out1_OutputIndex.2", 2},   {"ConF_Out1_SignalSrc.2", 0}, // no signal: not listed
    };
    for (const auto& s : settings)
        fw.Write(fw.IdOf(s.name), s.value);
    ASSERT_EQ(fw.m_lib->Call(ECallFn::ConnectionTable, 0, fw.m_data.data()), 0);
    const std::vector<uint8_t> panel(fw.m_data.begin(), fw.m_data.begin() + kPanelImageSize);
    auto word = [&](size_t at) { return panel[at] | panel[at + 1] << 8; };
    auto name = [&](size_t at) { return std::string(reinterpret_cast<const char*>(&panel[at])); };
    // Slot 1 the master (kind 35 by default: 4 analog inputs, 4 digital outputs).
    EXPECT_EQ(word(0), 4);
    EXPECT_EQ(word(384), 4);
    EXPECT_EQ(word(2), 8);       // slot 2: 8 analog inputs
    EXPECT_EQ(word(384 + 4), 8); // slot 3: 8 digital outputs
    EXPECT_EQ(word(128 + 6), 8); // slot 4: 8 digital inputs
    EXPECT_EQ(word(8), 0);
    // Analog inputs: channel 1 at place 0, channel 4 at place 3, the places between free.
    EXPECT_EQ(panel[512], 2);
    EXPECT_EQ(panel[513], 3);
    EXPECT_EQ(name(1024), "X1");
    EXPECT_EQ(panel[514], 0);
    EXPECT_EQ(panel[518], 1);
    EXPECT_EQ(panel[519], 2);
    EXPECT_EQ(name(1024 + 3 * 32), "X4");
    EXPECT_EQ(panel[520], 0);
    // The one digital-input function with a module.
    EXPECT_EQ(panel[640], 4);
    EXPECT_EQ(panel[641], 5);
    EXPECT_EQ(name(3072), "Off");
    EXPECT_EQ(panel[642], 0);
    // Output 1 switches channel 1's heating; output 35 (the fifth of the second set) is
    // channel 4's heating output in %.
    EXPECT_EQ(panel[896], 3);
    EXPECT_EQ(panel[897], 1);
    EXPECT_EQ(name(7168), "Out1");
    EXPECT_EQ(panel[898], 0);
    EXPECT_EQ(panel[768], 1);
    EXPECT_EQ(panel[769], 2);
    EXPECT_EQ(name(5120), "Out35");

    fw.Cycle(20); // channel 1 far below its setpoint; channel 4's plant value 0
    float y4;
    std::memcpy(&y4, &fw.m_status[kStatusAnalogOut], 4);
    EXPECT_FLOAT_EQ(y4, 100.0f);
    EXPECT_EQ(fw.StatusWord(kStatusDigitalOut), 1);
}

// The modular family's digital-input functions: with "Off", "Boost" and "A/H" on module
// inputs, setting the module grid's input of a function acts on the channels that follow
// it (and only while it is set); the others run on.
TEST(SimFirmware, SlotSystemDigitalInputFunctionsActOnTheChannelsThatFollowThem)
{
    Firmware fw(ReadDeviceSource("mrx.fam"), "MRX");
    ASSERT_TRUE(fw.m_lib->Firmware().HasFirmware()) << fw.m_lib->Firmware().ConfigError();
    const struct
    {
        const char* name;
        double value;
    } settings[] = {
        {"ConF_othr_IntMasterMod1", 10}, // slot 2: 8 digital inputs
        {"ConF_ohnE_InpModulCoff", 2},   {"ConF_ohnE_InpIndexCoff", 1},   {"ConF_ohnE_InpModulBoost", 2},
        {"ConF_ohnE_InpIndexBoost", 2},  {"ConF_ohnE_InpModulAH", 2},     {"ConF_ohnE_InpIndexAH", 3},
        {"ConF_LOGI_CoFF.1", 1},         {"ConF_LOGI_booS.2", 1},         {"ConF_LOGI_mAn.3", 1},
    };
    for (const auto& s : settings)
        fw.Write(fw.IdOf(s.name), s.value);
    const int32_t w1 = fw.IdOf("Signal_Visual_Weff.1"), w2 = fw.IdOf("Signal_Visual_Weff.2");
    const int32_t status[4] = {fw.IdOf("Signal_Visual_CntrStatus.1"), fw.IdOf("Signal_Visual_CntrStatus.2"),
                               fw.IdOf("Signal_Visual_CntrStatus.3"), fw.IdOf("Signal_Visual_CntrStatus.4")};
    const int32_t y3 = fw.IdOf("Signal_Visual_Y.3");
    auto off = [&](int ch) { return (static_cast<int>(fw.Read(status[ch - 1])) & 64) != 0; };
    auto manual = [&](int ch) { return (static_cast<int>(fw.Read(status[ch - 1])) & 8) != 0; };
    // The table of the digital inputs: Off, Boost, A/H in the order of the statement.
    ASSERT_EQ(fw.m_lib->Call(ECallFn::ConnectionTable, 0, fw.m_data.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fw.m_data[3072])), "Off");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fw.m_data[3072 + 32])), "Boost");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fw.m_data[3072 + 64])), "A/H");
    auto input = [&](int e, bool on) { fw.m_input[kInputDigital + 2 * static_cast<size_t>(e)] = on ? 1 : 0; };
    for (int i = 0; i < 3; ++i)
        fw.Cycle(20);
    const double w = fw.Read(w2);
    EXPECT_FALSE(off(1));
    EXPECT_FALSE(manual(3));
    EXPECT_GT(fw.Read(y3), 0.0) << "channel 3 heats toward its setpoint";

    struct
    {
        int place;
        const char* what;
    } const cases[] = {{0, "Off"}, {1, "Boost"}, {2, "A/H"}};
    for (const auto& c : cases) {
        input(c.place, true);
        fw.Cycle(20);
        EXPECT_EQ(off(1), c.place == 0) << c.what;
        EXPECT_FALSE(off(2)) << c.what;
        EXPECT_DOUBLE_EQ(fw.Read(w2), c.place == 1 ? w + 20 : w) << c.what;
        EXPECT_DOUBLE_EQ(fw.Read(w1), w) << c.what << ": channel 1 does not follow the boost";
        EXPECT_EQ(manual(3), c.place == 2) << c.what;
        EXPECT_FALSE(manual(4)) << c.what;
        input(c.place, false);
        fw.Cycle(20);
        EXPECT_FALSE(off(1)) << c.what;
        EXPECT_DOUBLE_EQ(fw.Read(w2), w) << c.what;
        EXPECT_FALSE(manual(3)) << c.what;
    }
}

// The channel record's blocks 4 to 6 are what the trends record under the device's further
// inputs ("Input 2" to "Input 4" of a controller, "Input 1" to "Input 3" of a measuring
// module): each holds the input its trend channel names, as the device's input records
// give it (its own input: the measured value; an input the device does not have: 0),
// never the process value or the output under another input's name.
TEST(SimFirmware, RecordBlocksOfTheFurtherInputsHoldTheInputsTheTrendsName)
{
    const struct
    {
        const char* stem;
        const char* source;
        int inputs[3]; // the input each of blocks 4, 5 and 6 holds
    } cases[] = {
        {"Q90S", "qv90.fam", {2, 3, 4}}, {"Q90P", "qv90.fam", {2, 3, 4}}, {"HLM", "hlm.fam", {2, 3, 4}},
        {"IRV", "irv.fam", {2, 3, 4}},   {"Q45", "sinta.fam", {2, 3, 4}}, {"FY35", "sinta.fam", {1, 2, 3}},
        {"WD45", "sinta.fam", {1, 2, 3}}, {"FY45", "sinta.fam", {1, 2, 3}}, {"LP45", "sinta.fam", {1, 2, 3}},
    };
    const float given[4] = {0.0f, 11.5f, 22.5f, 33.5f}; // inputs 2 to 4 as their records hold them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        Firmware fw(ReadDeviceSource(c.source), c.stem);
        SimFirmwareConfig config;
        std::string error;
        ASSERT_TRUE(SimFirmwareConfig::FromFamily(fw.m_family, config, error)) << error;
        ASSERT_TRUE(config.present);
        for (int n = 2; n <= 4; ++n) {
            uint8_t* record = &fw.m_input[kInputRecordSize * static_cast<size_t>(n - 1)];
            std::memcpy(record + kRecordValue, &given[n - 1], 4);
            record[kRecordEmpty] = 0;
        }
        for (int k = 0; k < 20; ++k)
            fw.Cycle(123.25f);
        const float x = fw.RecordFloat(kRecAnalog);
        ASSERT_NE(x, 0.0f);
        for (int b = 0; b < 3; ++b) {
            const int n = c.inputs[b];
            const float expected = n == 1 ? x : n <= config.analogIn ? given[n - 1] : 0.0f;
            EXPECT_EQ(fw.RecordFloat(kRecAnalog + kRecAnalogSize * static_cast<size_t>(4 + b)), expected)
                << "block " << 4 + b << " (input " << n << ")";
        }
    }
    // A statement that names no value is refused.
    for (const char* bad : {"recordinputs=in2,in3\n", "recordinputs=in0,in2,in3\n", "recordinputs=in2,in3,q\n"}) {
        SCOPED_TRACE(bad);
        SimFirmwareConfig config;
        std::string error;
        EXPECT_FALSE(ReadConfig(std::string("[Firmware]\nchannels=2\n") + bad, config, error));
    }
}
