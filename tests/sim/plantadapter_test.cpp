// The plant-model library adapter with our plant-model library kavorm.so.
#include "common/testpaths.h"
#include "sim/plantmodeladapter.h"

#include "common/scopedenv.h"
#include "kavorm/kavorm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <vector>

namespace {

// The library as the test loads it itself, to look at the adapter's plant from outside.
struct Library
{
    // Members are initialised in the order of declaration, so the handle must stay first: the
    // function pointers below are looked up through it. Loading a library that is already loaded
    // gives the same instance, which is why plants made by an adapter can be queried here.
    void* handle = dlopen((std::filesystem::path(VASKORA_TEST_BIN_DIR) / "kavorm.so").c_str(), RTLD_NOW);
    int (*getPara)(void*, float*) = handle ? reinterpret_cast<int (*)(void*, float*)>(dlsym(handle, "PlantTutgGetPara"))
                                           : nullptr;
    int (*destroy)(void*) = handle ? reinterpret_cast<int (*)(void*)>(dlsym(handle, "PlantTutgDestroy")) : nullptr;
    int (*cycle)(void*, const void*,
                 void*) = handle ? reinterpret_cast<int (*)(void*, const void*, void*)>(dlsym(handle, "PlantTutgCycle"))
                                 : nullptr;
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    // If the library refuses the handle, the expectation fails and the zeros set here are
    // returned. getPara must not be null.
    std::array<float, 8> Para(void* plant) const
    {
        std::array<float, 8> p{};
        EXPECT_EQ(getPara(plant, p.data()), KAVORM_OK);
        return p;
    }
};

// The defaults give a range of 0 to 1200 and a step of 0.1 s, so ten cycles are one simulated
// second. Direction 1 makes heating raise the process value, 0 makes it fall from the range end.
void SetStart(CPlantModelAdapter& a, float start = 0.0f, float end = 1200.0f, float dt = 0.1f, int direction = 1)
{
    a.m_fRangeStart = start;
    a.m_fRangeEnd = end;
    a.m_fStepTime = dt;
    a.m_fActuatorTime = 60.0f;
    a.m_cDirection = static_cast<int8_t>(direction);
    a.m_cActuator = 0;
}

// Sets the heating path only; the cooling parameters keep what they had.
void SetPath(CPlantModelAdapter& a, float gain, float tu, float tg)
{
    a.m_afPara[CPlantModelAdapter::kHeatGain] = gain;
    a.m_afPara[CPlantModelAdapter::kHeatTu] = tu;
    a.m_afPara[CPlantModelAdapter::kHeatTg] = tg;
}

} // namespace

TEST(PlantAdapter, ParametersReachTheLibraryInItsOrder)
{
    Library lib;
    ASSERT_NE(lib.getPara, nullptr);
    CPlantModelAdapter a;
    ASSERT_TRUE(a.IsConnected());
    SetStart(a);
    const float para[8] = {0.0f, 2.0f, 30.0f, 300.0f, 0.0f, 3.0f, 40.0f, 500.0f};
    std::copy(para, para + 8, a.m_afPara);
    a.Init();
    // The adapter holds gain, Tu, Tg for a path, the library Tu, Tg, gain: 2, 30, 300 arrives as
    // 30, 300, 2. The first of each four values keeps its place.
    const std::array<float, 8> expected = {0.0f, 30.0f, 300.0f, 2.0f, 0.0f, 40.0f, 500.0f, 3.0f};
    EXPECT_EQ(lib.Para(a.m_hPlant), expected);

    // Stored and loaded: the enabled flag and the library's block.
    std::vector<uint8_t> stored;
    a.Serialize(stored);
    ASSERT_EQ(stored.size(), CPlantModelAdapter::kSerialSize);
    EXPECT_EQ(stored[0], 1);
    EXPECT_EQ(stored[1], 0);
    // No Init() for this one: its plant must get the parameters from the stored block alone.
    CPlantModelAdapter b;
    ASSERT_TRUE(b.Deserialize(stored.data(), stored.size()));
    EXPECT_EQ(lib.Para(b.m_hPlant), expected);
    // A block one byte short is refused as a whole.
    EXPECT_FALSE(b.Deserialize(stored.data(), stored.size() - 1));
}

TEST(PlantAdapter, SettlesAtGainTimesOutputOnTheRange)
{
    CPlantModelAdapter a;
    SetStart(a);
    SetPath(a, 2.0f, 1.0f, 10.0f);
    a.m_fHeat = 50.0f;
    // 2000 steps of 0.1 s are 200 s, twenty times Tg, so the value has settled. Gain 2 times 50 %
    // output is 100 % of the range, hence 1200 and a heating share of 1000.
    for (int i = 0; i < 2000; ++i)
        a.Cycle();
    EXPECT_NEAR(a.m_fProcessValue, 1200.0f, 0.5f);
    EXPECT_NEAR(a.m_fOutput2, 50.0f, 1e-4f); // the heating in effect
    EXPECT_NEAR(a.m_nOut3, 1000, 1);         // heating share, 0.1 %

    // Cooling pulls it down.
    a.m_afPara[CPlantModelAdapter::kCoolGain] = 1.0f;
    a.m_afPara[CPlantModelAdapter::kCoolTu] = 1.0f;
    a.m_afPara[CPlantModelAdapter::kCoolTg] = 10.0f;
    a.Init();
    a.m_fCool = 25.0f;
    for (int i = 0; i < 2000; ++i)
        a.Cycle();
    // Heating still gives 2 * 50 = 100 % and cooling takes off 1 * 25 %, which leaves 75 % of
    // 1200, or 900. The cooling share is reported as a negative number.
    EXPECT_NEAR(a.m_fProcessValue, 1200.0f * 0.75f, 0.5f);
    EXPECT_NEAR(a.m_nOut4, -250, 1);
}

// With direction 0 the range is run through backwards: no output gives 500, and full heating at
// gain 1 takes off the whole span of 400.
TEST(PlantAdapter, DirectionZeroWithoutOutputGivesTheRangeEnd)
{
    CPlantModelAdapter a;
    SetStart(a, 100.0f, 500.0f, 0.1f, 0);
    a.Cycle();
    EXPECT_FLOAT_EQ(a.m_fProcessValue, 500.0f);
    SetPath(a, 1.0f, 0.5f, 5.0f);
    a.Init();
    a.m_fHeat = 100.0f;
    for (int i = 0; i < 2000; ++i)
        a.Cycle();
    EXPECT_NEAR(a.m_fProcessValue, 100.0f, 0.1f); // inverse: full heating gives the start
}

// Draws the tangent at the steepest point of the step response. It must cut the start value at Tu
// and reach the end value Tg later, each within 5 %.
TEST(PlantAdapter, StepResponseShowsTuAndTgByItsInflectionTangent)
{
    struct Case
    {
        float tu, tg;
    };
    for (const Case c : {Case{20.0f, 200.0f}, Case{12.0f, 600.0f}, Case{3.0f, 40.0f}}) {
        CPlantModelAdapter a;
        SetStart(a);
        SetPath(a, 1.0f, c.tu, c.tg);
        a.m_fHeat = 100.0f;
        const float dt = 0.1f;
        std::vector<double> y;
        // Eight times Tg after the delay lets the curve flatten out, so that its last value can
        // serve as the end value. For 20/200 that is 1620 s, about 16200 steps.
        const int steps = static_cast<int>((c.tu + 8 * c.tg) / dt);
        for (int i = 0; i < steps; ++i) {
            a.Cycle();
            y.push_back(a.m_fProcessValue);
        }
        // Starts at 1 because each rise is taken against the value before it.
        size_t steepest = 1;
        for (size_t i = 1; i < y.size(); ++i)
            if (y[i] - y[i - 1] > y[steepest] - y[steepest - 1])
                steepest = i;
        const double slope = (y[steepest] - y[steepest - 1]) / dt;
        const double t = (steepest + 1) * dt; // y[i] is the value after i + 1 steps
        // Going back from the steepest point to zero works without an offset only because the
        // range starts at 0.
        const double tangentZero = t - y[steepest] / slope;
        const double tangentEnd = t + (y.back() - y[steepest]) / slope;
        EXPECT_NEAR(tangentZero, c.tu, 0.05 * c.tu) << c.tu << "/" << c.tg;
        EXPECT_NEAR(tangentEnd - tangentZero, c.tg, 0.05 * c.tg) << c.tu << "/" << c.tg;
        EXPECT_NEAR(y.back(), 1200.0, 1.0);
    }
}

TEST(PlantAdapter, ChangedActuatorTimeAloneRestartsThePlant)
{
    CPlantModelAdapter a, fresh;
    SetStart(a);
    SetStart(fresh);
    SetPath(a, 1.0f, 1.0f, 20.0f);
    SetPath(fresh, 1.0f, 1.0f, 20.0f);
    a.m_fHeat = fresh.m_fHeat = 100.0f;
    fresh.m_fActuatorTime = 90.0f;
    // One step of a new plant with 90 s is the reference value for the end of the test.
    fresh.Cycle();
    for (int i = 0; i < 500; ++i)
        a.Cycle();
    // Makes sure that the first plant has moved well away from the reference; otherwise the
    // equality below would also hold without a restart.
    ASSERT_GT(a.m_fProcessValue, 10 * fresh.m_fProcessValue + 1);
    a.m_fActuatorTime = 90.0f;
    a.Cycle();
    EXPECT_EQ(a.m_fProcessValue, fresh.m_fProcessValue);
}

TEST(PlantAdapter, MotorActuatorIsTheSecondOutput)
{
    CPlantModelAdapter a;
    SetStart(a);
    a.m_cActuator = 1;
    a.m_fActuatorTime = 10.0f;
    a.m_cHeatSwitch = 1;
    // The motor needs 10 s for its full travel, so 50 steps of 0.1 s with the heating switch on
    // bring it to 50 %.
    for (int i = 0; i < 50; ++i)
        a.Cycle();
    EXPECT_NEAR(a.m_fOutput2, 50.0f, 0.01f);
    // This makes 15 s in all, more than the full travel: the position must stop at 100 and not run
    // on to 150.
    for (int i = 0; i < 100; ++i)
        a.Cycle();
    EXPECT_FLOAT_EQ(a.m_fOutput2, 100.0f);
}

TEST(PlantAdapter, DisabledAdapterCallsNothing)
{
    Library lib;
    CPlantModelAdapter a;
    a.m_nEnabled = 0;
    SetStart(a);
    SetPath(a, 5.0f, 2.0f, 50.0f);
    a.Init();
    // The plant exists although the adapter is disabled, but Init() has passed nothing on: these
    // are the library's own values, not the 5, 2 and 50 set above.
    const std::array<float, 8> defaults = {0.0f, 12.0f, 600.0f, 1.0f, 0.0f, 12.0f, 600.0f, 1.0f};
    EXPECT_EQ(lib.Para(a.m_hPlant), defaults);
    a.m_fHeat = 100.0f;
    // A marker value: if a cycle wrote its outputs, 42 would be gone.
    a.m_fProcessValue = 42.0f;
    for (int i = 0; i < 10; ++i)
        a.Cycle();
    EXPECT_EQ(a.m_fProcessValue, 42.0f);
    EXPECT_EQ(a.m_fOutput2, 0.0f);
    a.m_nEnabled = 1;
    a.Init();
    a.Cycle();
    EXPECT_NE(a.m_fProcessValue, 42.0f);
}

TEST(PlantAdapter, FailedLibraryLoadMeansNoCalls)
{
    // VASKORA_CONFIG_DIR must be set, since a path can't be made from the null that getenv() would
    // return.
    const auto empty = std::filesystem::path(std::getenv("VASKORA_CONFIG_DIR")) / "no-library";
    std::filesystem::create_directories(empty);
    // Has to come before the adapter, which looks for its library while it is constructed.
    CScopedEnv env("VASKORA_PROGRAM_DIR", empty.c_str());
    CPlantModelAdapter a;
    EXPECT_FALSE(a.IsConnected());
    EXPECT_EQ(a.m_hLibrary, nullptr);
    SetStart(a);
    a.m_fHeat = 100.0f;
    a.Init();
    a.Cycle();
    EXPECT_EQ(a.m_fProcessValue, 0.0f);
    std::vector<uint8_t> stored;
    a.Serialize(stored);
    // The stored size stays the same without a library, so the layout around it doesn't shift.
    EXPECT_EQ(stored.size(), CPlantModelAdapter::kSerialSize);
}

TEST(PlantAdapter, LibraryKeepsManyPlantsAndRefusesUnknownHandles)
{
    Library lib;
    void* gone = nullptr;
    {
        CPlantModelAdapter a, b;
        SetStart(a);
        SetStart(b);
        SetPath(a, 1.0f, 1.0f, 10.0f);
        SetPath(b, 0.5f, 1.0f, 10.0f);
        a.m_fHeat = b.m_fHeat = 100.0f;
        // The two plants are stepped in turn, so state shared between them would show. After 100
        // s, ten times Tg, each must stand at its own gain: 1200 and 600.
        for (int i = 0; i < 1000; ++i) {
            a.Cycle();
            b.Cycle();
        }
        EXPECT_NEAR(a.m_fProcessValue, 1200.0f, 0.5f);
        EXPECT_NEAR(b.m_fProcessValue, 600.0f, 0.5f);
        // Copied out before the scope ends, because the adapter's destructor gives the plant up.
        gone = a.m_hPlant;
    }
    // The adapter destroyed its plant: the handle is refused now.
    uint8_t in[CPlantModelAdapter::kInputSize] = {}, out[CPlantModelAdapter::kOutputSize] = {};
    EXPECT_EQ(lib.cycle(gone, in, out), KAVORM_BAD_HANDLE);
    EXPECT_EQ(lib.destroy(gone), KAVORM_BAD_HANDLE);
    // A valid address that was never a plant: the library must recognise its own handles, not just
    // reject null.
    int notAPlant = 0;
    EXPECT_EQ(lib.cycle(&notAPlant, in, out), KAVORM_BAD_HANDLE);
    float para[8];
    EXPECT_EQ(lib.getPara(nullptr, para), KAVORM_BAD_HANDLE);
}
