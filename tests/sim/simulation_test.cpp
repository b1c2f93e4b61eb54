// The simulation engine and the family simulations: status text, plant stepping from
// the channel records, recorder set-ups, recording and the project archive.
#include "common/optionsguard.h"
#include "sim/plantmodeladapter.h"
#include "sim/simfamilies.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "comm/ticktimer.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/textfile.h"
#include "devmodel/vyarchive.h"
#include "online/trendrecorder.h"
#include "platform/paths.h"
#include "project/projectids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Opens the engine's protected parts to the tests; the device is set without a server.
template <class Base> class CProbe : public Base
{
public:
    explicit CProbe(const CDeviceType* device = nullptr) { this->m_pDevice = device; }
    ~CProbe() override { this->Shutdown(); }
    void SetCount(unsigned n) { this->m_nCycleCount = n; }
    void SetPeriod(unsigned ms) { this->m_nCyclePeriod = ms; }
    void RunStart() { this->OnStart(); }
    void Plants(bool running) { this->StepPlants(running); }
    void RecordNow() { this->RecordAll(); }
    void SetTrend20(bool on) { this->m_bTrend20 = on; }
    // The clock the turbo factor of the status text is measured on.
    void SetTurboClock(const CTickSource* source) { this->m_turboWatch.SetSource(source); }
    SimChannelRecord& Rec(int i) { return this->m_aChannelRecord[i]; }
    float Input(size_t offset) const
    {
        float f = 0;
        std::memcpy(&f, this->m_abyInputImage + offset, 4);
        return f;
    }
};

void PutF(SimChannelRecord& r, size_t at, float v)
{
    std::memcpy(r.m_data + at, &v, 4);
}

void PutI(SimChannelRecord& r, size_t at, int32_t v)
{
    std::memcpy(r.m_data + at, &v, 4);
}

CDeviceType Device(int type, int version = 1)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = version;
    d.UpdateFamilyFlags();
    return d;
}

// A millisecond tick that moves only when the test moves it.
class CHandTicks : public CTickSource
{
public:
    uint32_t Now() const override { return m_now; }
    uint32_t m_now = 0xFFFFFC00u; // the wrap a second ahead
};

class SimulationTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    static void SetUpTestSuite() { SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so")); }
    static void TearDownTestSuite() { SetResourceModule(nullptr); }
    void SetUp() override { m_bBuiltIn = g_options.m_bBuiltInPlant; }
    void TearDown() override { g_options.m_bBuiltInPlant = m_bBuiltIn; }
    bool m_bBuiltIn = false;
};

// ---- status text ----------------------------------------------------------------------------

TEST_F(SimulationTest, StatusTextShowsSimulatedTimePauseAndTurbo)
{
    CProbe<CSimulationQvx1> sim;
    CHandTicks ticks;
    sim.SetTurboClock(&ticks);
    sim.SetCount(123);
    std::string text;
    ASSERT_TRUE(sim.GetStatusText(text));
    EXPECT_EQ(text, "00:00:12.3");
    sim.SetPause(1);
    ASSERT_TRUE(sim.GetStatusText(text));
    EXPECT_EQ(text, "00:00:12.3 (Pause)");
    sim.SetPause(0);
    sim.SetTurbo(1);
    ASSERT_TRUE(sim.GetStatusText(text));
    EXPECT_EQ(text, "00:00:12 (Turbo)") << "the first turbo text has no factor";
    // Within the second of real time nothing new.
    sim.SetCount(173);
    ticks.m_now += 999;
    text = "unchanged";
    EXPECT_FALSE(sim.GetStatusText(text));
    EXPECT_EQ(text, "unchanged");
    // A second later: 50 cycles of 100 ms in it, five times real time (across the wrap).
    ticks.m_now += 1;
    ASSERT_TRUE(sim.GetStatusText(text));
    EXPECT_NE(text.find("(Turbo x 5.0)"), std::string::npos) << text;
    ticks.m_now += 500;
    EXPECT_FALSE(sim.GetStatusText(text));
}

// The text of a tick with nothing new is kept, never one made for another count, period,
// mode or language.
TEST_F(SimulationTest, StatusTextFollowsCountPeriodModeAndLanguage)
{
    CProbe<CSimulationQvx1> sim;
    std::string text;
    struct SStep
    {
        unsigned count, period;
        int pause;
        const char* expected;
    };
    const SStep steps[] = {
        {123, 100, 0, "00:00:12.3"}, {123, 100, 0, "00:00:12.3"},         {124, 100, 0, "00:00:12.4"},
        {124, 200, 0, "00:00:24.8"}, {124, 200, 1, "00:00:24.8 (Pause)"}, {125, 200, 1, "00:00:25.0 (Pause)"},
        {125, 200, 0, "00:00:25.0"},
    };
    for (const SStep& step : steps) {
        sim.SetCount(step.count);
        sim.SetPeriod(step.period);
        sim.SetPause(step.pause);
        ASSERT_TRUE(sim.GetStatusText(text));
        EXPECT_EQ(text, step.expected) << step.count << " " << step.period << " " << step.pause;
    }
    sim.SetPause(0);

    // A lost server (bound to a device, no server behind it) names the loss in the
    // language library of the moment.
    const CDeviceType device = Device(TYPE_QV90);
    CProbe<CSimulationQvx1> lost(&device);
    const std::string english = CLocString().LoadRes(IDS_SIMULATION_SERVER_LOST);
    ASSERT_FALSE(english.empty());
    ASSERT_TRUE(lost.GetStatusText(text));
    EXPECT_EQ(text, english);
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2G.so"));
    const std::string german = CLocString().LoadRes(IDS_SIMULATION_SERVER_LOST);
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    ASSERT_FALSE(german.empty());
    ASSERT_NE(german, english);
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2G.so"));
    ASSERT_TRUE(lost.GetStatusText(text));
    EXPECT_EQ(text, german);
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    ASSERT_TRUE(lost.GetStatusText(text));
    EXPECT_EQ(text, english);
}

// ---- plant stepping -------------------------------------------------------------------------

// A channel record of a heating channel: range 0..1000, direct, step 0.1 s, 100 % heat.
void HeatingRecord(SimChannelRecord& r, int subSamples)
{
    std::memset(r.m_data, 0, sizeof r.m_data);
    PutF(r, 4, 1000.0f);
    PutF(r, 8, 60.0f);
    PutF(r, 12, 100.0f);
    PutF(r, 20, 0.1f);
    r.m_data[145] = 1;
    PutI(r, 176, subSamples);
    for (int s = 0; s < 32; ++s)
        r.m_data[180 + s] = 1;
}

// The reference: a model of its own with the same inputs, stepped `steps` times.
void StepReference(CPlantModel& ref, double heat, int heatSwitch, int steps)
{
    ref.m_dRangeStart = 0.0;
    ref.m_dRangeEnd = 1000.0;
    ref.m_nDirection = 1;
    ref.m_dStepTime = static_cast<double>(0.1f); // as the record carries it
    ref.m_dActuatorTime = 60.0;
    ref.m_nActuator = 0;
    ref.m_dHeat = heat;
    ref.m_dCool = 0.0;
    ref.m_nHeatSwitch = heatSwitch;
    ref.m_nCoolSwitch = 0;
    for (int i = 0; i < steps; ++i)
        ref.Step();
}

TEST_F(SimulationTest, BuiltInPlantStepsOncePerSubSampleAndOnceWhenStopped)
{
    g_options.m_bBuiltInPlant = true;
    CProbe<CSimulationQvx1> sim;
    CPlantModel ref;
    ref.LoadTextLibrary(0);
    ref.Create();

    HeatingRecord(sim.Rec(0), 3);
    sim.Plants(true);
    StepReference(ref, 100.0, 1, 3);
    const float afterThree = static_cast<float>(ref.m_dProcessValue);
    EXPECT_EQ(sim.Input(640), afterThree);
    EXPECT_EQ(sim.Input(644), static_cast<float>(ref.m_dOutput2)) << "one channel: the second output at 644";

    // 0 sub-samples: no step, the process value stays.
    HeatingRecord(sim.Rec(0), 0);
    sim.Plants(true);
    EXPECT_EQ(sim.Input(640), afterThree);

    // Stopped: outputs and switches 0, exactly one step.
    sim.Plants(false);
    StepReference(ref, 0.0, 0, 1);
    EXPECT_EQ(sim.Input(640), static_cast<float>(ref.m_dProcessValue));
    EXPECT_NE(static_cast<float>(ref.m_dProcessValue), afterThree);

    // A count above the switch arrays' 32 is held to 32.
    HeatingRecord(sim.Rec(0), 1000);
    sim.Plants(true);
    StepReference(ref, 100.0, 1, 32);
    EXPECT_EQ(sim.Input(640), static_cast<float>(ref.m_dProcessValue));
}

// The plant library's plant takes the record's step time, one sub-sample's: it is
// stepped once per sub-sample with that sub-sample's switches, so that it keeps the
// simulated time and sees the switching output's pulses; without sub-samples once with
// the switches as they were; stopped once with everything off.
TEST_F(SimulationTest, PlantLibraryStepsOncePerSubSampleWithItsSwitches)
{
    g_options.m_bBuiltInPlant = false;
    CProbe<CSimulationQvx1> sim;
    CPlantModelAdapter ref;
    ref.m_fRangeStart = 0.0f;
    ref.m_fRangeEnd = 1000.0f;
    ref.m_fStepTime = 0.1f;
    ref.m_fActuatorTime = 60.0f;
    ref.m_cDirection = 1;
    ref.Init();
    auto step = [&ref](float heat, int heatSwitch) {
        ref.m_fHeat = heat;
        ref.m_cHeatSwitch = static_cast<int8_t>(heatSwitch);
        ref.Cycle();
    };

    // Three sub-samples, the middle one off: three steps, each with its own switch.
    HeatingRecord(sim.Rec(0), 3);
    PutF(sim.Rec(0), 12, 0.0f);
    sim.Rec(0).m_data[181] = 0;
    for (int i = 0; i < 60; ++i) // past the dead time, so that the inputs show
        sim.Plants(true);
    for (int i = 0; i < 60; ++i)
        for (const int s : {1, 0, 1})
            step(0.0f, s);
    ASSERT_GT(ref.m_fProcessValue, 0.0f);
    EXPECT_EQ(sim.Input(640), ref.m_fProcessValue);
    EXPECT_EQ(sim.Input(644), ref.m_fOutput2) << "one channel: the library's second output at 644";

    // No sub-samples: one step, the switch of the last sub-sample kept.
    HeatingRecord(sim.Rec(0), 0);
    PutF(sim.Rec(0), 12, 0.0f);
    sim.Plants(true);
    step(0.0f, 1);
    EXPECT_EQ(sim.Input(640), ref.m_fProcessValue);

    // Stopped: one step with outputs and switches off.
    sim.Plants(false);
    step(0.0f, 0);
    EXPECT_EQ(sim.Input(640), ref.m_fProcessValue);
}

TEST_F(SimulationTest, TwoChannelsPutTheSecondProcessValueAt644)
{
    g_options.m_bBuiltInPlant = true;
    CProbe<CSimulationHLM> sim;
    HeatingRecord(sim.Rec(0), 0);
    HeatingRecord(sim.Rec(1), 5);
    sim.Plants(true);
    CPlantModel ref;
    ref.LoadTextLibrary(0);
    ref.Create();
    StepReference(ref, 100.0, 1, 5);
    EXPECT_EQ(sim.Input(644), static_cast<float>(ref.m_dProcessValue));
    EXPECT_NE(sim.Input(644), sim.Input(640));
}

// ---- recorder set-ups -----------------------------------------------------------------------

TEST_F(SimulationTest, RecorderSetUpsOfTheFamilies)
{
    struct Case
    {
        int type;
        int version;
        const char* section;
        int channels;
        int recorders;
        int analog;
        int digital;
        int span;
    };
    const Case cases[] = {
        {TYPE_QV90S, 3, "Trend.Sim.Qvx1", 1, 1, 7, 12, 20},   {TYPE_QV97, 1, "Trend.Sim.Qvx1", 1, 1, 8, 12, 20},
        {TYPE_WD40, 1, "Trend.Sim.Wd40", 1, 1, 2, 3, 20},     {TYPE_N280, 1, "Trend.Sim.N280", 1, 1, 5, 7, 20},
        {TYPE_FY35, 1, "Trend.Dev.FY35", 1, 1, 5, 1, 10},     {TYPE_FY45, 1, "Trend.Dev.FY45", 1, 1, 7, 5, 10},
        {TYPE_WD45, 1, "Trend.Sim.WD45", 1, 1, 5, 3, 10},     {TYPE_QV45, 1, "Trend.Dev.QV45", 1, 1, 6, 11, 10},
        {TYPE_QV800, 1, "Trend.Sim.Qv800.8", 8, 8, 4, 7, 20}, {TYPE_QV816, 1, "Trend.Sim.Qv816.16", 16, 16, 4, 7, 20},
        {TYPE_MRX, 4, "Trend.Sim.Mrx.30", 30, 30, 4, 12, 20}, {TYPE_MRX, 5, "Trend.Sim.Mrx.30", 30, 30, 6, 12, 20},
        {TYPE_NPX, 1, "Trend.Sim.Npx2.8", 8, 8, 4, 11, 20},   {TYPE_HLM4, 1, "Trend.Sim.HLM", 2, 1, 7, 12, 20},
        {TYPE_VN816, 1, "Trend.Sim.Qv816.16", 16, 16, 4, 7, 20}, {TYPE_QV816, 2, "Trend.Sim.Qv816.16", 16, 16, 4, 7, 20},
        {TYPE_NPX, 2, "Trend.Sim.Npx2.8", 8, 8, 4, 11, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const CDeviceType d = Device(c.type, c.version);
        std::unique_ptr<CSimulation> owner;
        CSimulationFamily* sim = nullptr;
        switch (c.type) {
        case TYPE_FY35:
        case TYPE_FY45:
        case TYPE_WD45:
        case TYPE_QV45:
            sim = new CProbe<CSimulationSinta>(&d);
            static_cast<CProbe<CSimulationSinta>*>(sim)->RunStart();
            break;
        case TYPE_QV800:
        case TYPE_QV816:
        case TYPE_VN816:
            sim = new CProbe<CSimulationQv800>(&d);
            static_cast<CProbe<CSimulationQv800>*>(sim)->RunStart();
            break;
        case TYPE_MRX:
            sim = new CProbe<CSimulationMrx>(&d);
            static_cast<CProbe<CSimulationMrx>*>(sim)->RunStart();
            break;
        case TYPE_NPX:
            sim = new CProbe<CSimulationNpx>(&d);
            static_cast<CProbe<CSimulationNpx>*>(sim)->RunStart();
            break;
        case TYPE_HLM4:
            sim = new CProbe<CSimulationHLM>(&d);
            static_cast<CProbe<CSimulationHLM>*>(sim)->RunStart();
            break;
        default:
            sim = new CProbe<CSimulationQvx1>(&d);
            static_cast<CProbe<CSimulationQvx1>*>(sim)->RunStart();
            break;
        }
        owner.reset(sim);
        ASSERT_EQ(sim->GetChannelCount(), c.channels);
        EXPECT_EQ(sim->GetTrendRecorder(c.channels), nullptr);
        EXPECT_NE(sim->GetTrendSetup(c.recorders - 1), nullptr);
        EXPECT_EQ(sim->GetTrendSetup(c.recorders), nullptr);
        CTrendRecorder* r = sim->GetTrendRecorder(c.recorders - 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_strSection, c.section);
        EXPECT_EQ(r->m_nAnalog, c.analog);
        EXPECT_EQ(r->m_nDigital, c.digital);
        EXPECT_EQ(r->m_nSpan, c.span);
        EXPECT_FALSE(r->m_strAnalogName[c.analog - 1].empty()) << "channel names come from the language library";
        EXPECT_FALSE(r->m_strDigitalName[c.digital - 1].empty());
        EXPECT_EQ(r->m_bAbsTime, 0);
        EXPECT_EQ(r->m_bChangeTime, 0);
    }
}

// The WD40 (type 4) records its setpoint (text 62917) and input 2 (text 62914), by the
// names the language library gives them, in its own recorder section.
TEST_F(SimulationTest, Wd40RecordsItsSetpointAndInputTwo)
{
    const CDeviceType d = Device(TYPE_WD40, 1);
    CProbe<CSimulationQvx1> sim(&d);
    sim.RunStart();
    CTrendRecorder* r = sim.GetTrendRecorder(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_strSection, "Trend.Sim.Wd40");
    ASSERT_EQ(r->m_nAnalog, 2);
    for (const auto& [channel, text] : {std::pair{0, 62917u}, std::pair{1, 62914u}}) {
        const std::string name = CLocString().LoadRes(text);
        ASSERT_FALSE(name.empty()) << text;
        EXPECT_EQ(r->m_strAnalogName[channel], name) << "channel " << channel;
    }
}

TEST_F(SimulationTest, Qv800RecordsEveryEighthCycleWithItsTitle)
{
    const CDeviceType d = Device(TYPE_QV800);
    CProbe<CSimulationQv800> sim(&d);
    sim.RunStart();
    CTrendRecorder* r = sim.GetTrendRecorder(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_strTitle, "Trend 3 (Simulation)");
    EXPECT_EQ(r->m_nPeriod, 63);
    // 504 ms is not in the list: the recorder falls back to its first entry.
    EXPECT_EQ(r->m_nCycle, 500u);
    EXPECT_EQ(r->m_bDigitalVisible[3], 1);
    EXPECT_EQ(r->m_bDigitalVisible[4], 0);
}

// ---- recording ------------------------------------------------------------------------------

unsigned Stored(CTrendRecorder& r)
{
    VyTrendBlock* b = r.Lock();
    const unsigned n = b ? b->stored : 0;
    r.Unlock();
    return n;
}

TEST_F(SimulationTest, Qvx1RecordsRecordFieldsAndSubSamplesIn20msMode)
{
    const CDeviceType d = Device(TYPE_QV90S, 3);
    CProbe<CSimulationQvx1> sim(&d);
    SimChannelRecord& rec = sim.Rec(0);
    PutI(rec, 176, 5);
    sim.SetTrend20(true);
    sim.RunStart(); // without the marker file the start step turns 20 ms mode off again
    CTrendRecorder* r = sim.GetTrendRecorder(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_strCycleList, "100;200;500;1000;2000;5000;10000;20000");

    // Setpoint U1 with its range, process value U0, deviation +-5 % of channel 0's range.
    PutF(rec, 40 + 15, 321.0f);
    PutF(rec, 44 + 15, 0.0f);
    PutF(rec, 48 + 15, 1000.0f);
    PutF(rec, 40, 123.5f);
    rec.m_data[157] = 2; // limit 1 lit
    rec.m_data[158] = 1; // not lit: only 2 counts
    PutI(rec, 176, 5);
    sim.RecordNow();
    EXPECT_EQ(r->m_fAnalog[0], 321.0f);
    EXPECT_EQ(r->m_fAnalog[1], 123.5f);
    EXPECT_EQ(r->m_fAnalogMax[0], 1000.0f);
    EXPECT_EQ(r->m_fAnalogMin[3], -50.0f);
    EXPECT_EQ(r->m_fAnalogMax[3], 50.0f);
    EXPECT_EQ(r->m_bDigital[0], 1);
    EXPECT_EQ(r->m_bDigital[1], 0);
    EXPECT_EQ(Stored(*r), 1u) << "outside 20 ms mode one sample per cycle";

    // 20 ms mode: one sample per sub-sample, the switch channels from the sub-sample.
    sim.SetTrend20(true);
    for (int s = 0; s < 5; ++s)
        rec.m_data[180 + s] = static_cast<uint8_t>(s == 4);
    sim.RecordNow();
    EXPECT_EQ(Stored(*r), 6u);
    EXPECT_EQ(r->m_bDigital[9], 1) << "the heating switch of the last sub-sample";
    PutI(rec, 176, 0);
    sim.RecordNow();
    EXPECT_EQ(Stored(*r), 6u) << "no sub-samples, no sample";
}

// ---- project archive ------------------------------------------------------------------------

TEST_F(SimulationTest, VariantARoundTripKeepsPlantParametersAndTrend)
{
    const CDeviceType d = Device(TYPE_QV90S, 3);
    CVyArchive ar;
    ar.OpenSection("Device.1");
    {
        CProbe<CSimulationQvx1> sim(&d);
        sim.RunStart();
        CPlantModelAdapter* a = sim.GetPlantAdapter(0);
        a->m_strName = "Furnace";
        a->m_afPara[CPlantModelAdapter::kHeatGain] = 2.5f;
        a->m_afPara[CPlantModelAdapter::kCoolTg] = 77.0f;
        ASSERT_TRUE(sim.SaveToProject(ar));
        EXPECT_EQ(ar.GetCurrentPath(), "Device.1") << "the section the caller had stays current";
    }
    ASSERT_TRUE(ar.EnterSection("Device.1\\Simulation\\Plant"));
    float f = 0;
    ASSERT_TRUE(ar.GetFloat("HeatKp", f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(ar.GetFloat("HeatKp.2", f)) << "variant A: one adapter";
    ar.EnterSection("Device.1");
    CProbe<CSimulationQvx1> loaded(&d);
    loaded.RunStart();
    ASSERT_TRUE(loaded.LoadFromProject(ar));
    EXPECT_EQ(loaded.GetPlantAdapter(0)->m_strName, "Furnace");
    EXPECT_EQ(loaded.GetPlantAdapter(0)->m_afPara[CPlantModelAdapter::kHeatGain], 2.5f);
    EXPECT_EQ(loaded.GetPlantAdapter(0)->m_afPara[CPlantModelAdapter::kCoolTg], 77.0f);
    EXPECT_EQ(ar.GetCurrentPath(), "Device.1");
}

TEST_F(SimulationTest, MultiChannelArchiveKeepsEveryAdapterAndQv800ShowsProject)
{
    const CDeviceType mrx = Device(TYPE_MRX, 5);
    CVyArchive ar;
    ar.OpenSection("Dev");
    {
        CProbe<CSimulationMrx> sim(&mrx);
        sim.RunStart();
        sim.GetPlantAdapter(0)->m_strName = "Line";
        for (int i = 0; i < 30; ++i)
            sim.GetPlantAdapter(i)->m_afPara[CPlantModelAdapter::kHeatTu] = static_cast<float>(i + 1);
        sim.SaveToProject(ar);
    }
    ASSERT_TRUE(ar.EnterSection("Dev\\Simulation\\Plant"));
    float f = 0;
    ASSERT_TRUE(ar.GetFloat("HeatTu.30", f));
    EXPECT_EQ(f, 30.0f);
    ar.EnterSection("Dev");
    {
        CProbe<CSimulationMrx> sim(&mrx);
        sim.RunStart();
        ASSERT_TRUE(sim.LoadFromProject(ar));
        EXPECT_EQ(sim.GetPlantAdapter(29)->m_strName, "Line");
        EXPECT_EQ(sim.GetPlantAdapter(29)->m_afPara[CPlantModelAdapter::kHeatTu], 30.0f);
    }
    const CDeviceType qv800 = Device(TYPE_QV800);
    CProbe<CSimulationQv800> sim(&qv800);
    sim.RunStart();
    ASSERT_TRUE(sim.LoadFromProject(ar));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sim.GetPlantAdapter(i)->m_strName, "(Project)");
    EXPECT_EQ(sim.GetPlantAdapter(7)->m_afPara[CPlantModelAdapter::kHeatTu], 8.0f);
}

TEST_F(SimulationTest, SintaProjectWithoutSimulationDataLoadsFalse)
{
    const CDeviceType d = Device(TYPE_FY35);
    CVyArchive ar;
    ar.OpenSection("Dev");
    ar.PutLong("Other", 1);
    CProbe<CSimulationSinta> sinta(&d);
    EXPECT_FALSE(sinta.LoadFromProject(ar));
    EXPECT_EQ(ar.GetCurrentPath(), "Dev");
    CProbe<CSimulationQvx1> qvx(&d);
    EXPECT_TRUE(qvx.LoadFromProject(ar)) << "the other families go on without it";
}

} // namespace

namespace {

// The family simulation of a device type with its start step run (recorders set up), with
// its first channel record and its recording step at hand.
struct SStartedFamily
{
    std::unique_ptr<CSimulationFamily> sim;
    std::function<SimChannelRecord&()> record;
    std::function<void()> recordNow;
};

SStartedFamily StartedFamily(const CDeviceType& d)
{
    auto start = [](auto* p) {
        p->RunStart();
        return SStartedFamily{std::unique_ptr<CSimulationFamily>(p), [p]() -> SimChannelRecord& { return p->Rec(0); },
                              [p] { p->RecordNow(); }};
    };
    switch (d.m_nType) {
    case TYPE_FY35:
    case TYPE_FY45:
    case TYPE_WD45:
    case TYPE_QV45:
    case TYPE_LP45:
        return start(new CProbe<CSimulationSinta>(&d));
    case TYPE_QV800:
    case TYPE_QV816:
        return start(new CProbe<CSimulationQv800>(&d));
    case TYPE_MRX:
        return start(new CProbe<CSimulationMrx>(&d));
    case TYPE_NPX:
        return start(new CProbe<CSimulationNpx>(&d));
    case TYPE_HLM4:
        return start(new CProbe<CSimulationHLM>(&d));
    default:
        return start(new CProbe<CSimulationQvx1>(&d));
    }
}

// The record field a trend channel's text stands for (the device type 4 records its
// "Input 2" from the process value's block).
float FieldOf(const SimChannelRecord& rec, unsigned text, int type)
{
    switch (text) {
    case 62927:
    case 62642:
        return rec.U(0);
    case 62924:
    case 62917:
        return rec.U(1);
    case 62929:
    case 62674:
        return rec.U(2);
    case 62928:
        return rec.U(3);
    case 62914:
        return type == TYPE_WD40 ? rec.U(0) : rec.U(4);
    case 62661:
    case 63035:
        return rec.U(4);
    case 62915:
    case 62662:
    case 63036:
        return rec.U(5);
    case 62916:
    case 62644:
        return rec.U(6);
    case 62671:
        return rec.F(32);
    case 62670:
        return rec.F(36);
    case 63165:
        return rec.F(258);
    default:
        ADD_FAILURE() << "no field for text " << text;
        return -1.0f;
    }
}

} // namespace

// Every recorder layout of the families (the Qv800's, which records every eighth cycle,
// is the Npx's first four), exported as CSV: column i of the data carries the header's
// channel, each value from the record field its channel's text stands for (each
// field holds a value of its own, so a channel recorded from another field shows).
TEST_F(SimulationTest, EachCsvColumnHoldsTheChannelItsHeaderNames)
{
    const struct
    {
        int type, version;
    } layouts[] = {{TYPE_QV90S, 3}, {TYPE_QV97, 1}, {TYPE_WD40, 1}, {TYPE_N280, 1}, {TYPE_FY35, 1}, {TYPE_FY45, 1},
                   {TYPE_WD45, 1},  {TYPE_QV45, 1}, {TYPE_LP45, 1}, {TYPE_MRX, 5},  {TYPE_NPX, 1},
                   {TYPE_HLM4, 1}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.type);
        const CDeviceType d = Device(l.type, l.version);
        SStartedFamily started = StartedFamily(d);
        CSimulationFamily* sim = started.sim.get();
        const SSimTrendSetup* setup = sim->GetTrendSetup(0);
        ASSERT_NE(setup, nullptr);
        CTrendRecorder* r = sim->GetTrendRecorder(0);
        ASSERT_NE(r, nullptr);
        // Distinct values in every field the channels may come from, in every record.
        SimChannelRecord& rec = started.record();
        for (int k = 0; k < 7; ++k) {
            PutF(rec, 40 + 15 * static_cast<size_t>(k), 100.0f + 10.0f * static_cast<float>(k) + 0.25f);
            PutF(rec, 44 + 15 * static_cast<size_t>(k), -1000.0f);
            PutF(rec, 48 + 15 * static_cast<size_t>(k), 1000.0f);
        }
        PutF(rec, 32, 232.5f);
        PutF(rec, 36, 236.5f);
        PutF(rec, 258, 258.5f);
        started.recordNow();
        CTextFile out;
        ASSERT_TRUE(out.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
        ASSERT_TRUE(r->WriteFile(out));
        std::istringstream in(out.MemoryData());
        std::string line, caption, last;
        bool data = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "%BeginData%") {
                std::getline(in, caption);
                if (!caption.empty() && caption.back() == '\r')
                    caption.pop_back();
                data = true;
            } else if (data && line != "%EndData%") {
                last = line;
            }
        }
        ASSERT_FALSE(last.empty());
        std::vector<std::string> header, values;
        for (std::string* text : {&caption, &last}) {
            std::vector<std::string>& fields = text == &caption ? header : values;
            std::istringstream f(*text);
            std::string field;
            while (std::getline(f, field, ';'))
                fields.push_back(field);
        }
        const size_t nAnalog = std::min<size_t>(setup->analog.size(), 8);
        ASSERT_GE(header.size(), 1 + nAnalog);
        ASSERT_EQ(values.size(), header.size());
        for (size_t k = 0; k < nAnalog; ++k) {
            const unsigned text = setup->analog[k].textId;
            EXPECT_EQ(header[1 + k], "\"" + std::string(CLocString().LoadRes(text)) + "\"") << "column " << k + 1;
            std::string v = values[1 + k];
            std::replace(v.begin(), v.end(), ',', '.');
            EXPECT_NEAR(std::stod(v), FieldOf(rec, text, l.type), 1e-3)
                << "column " << k + 1 << " " << header[1 + k];
        }
    }
}
