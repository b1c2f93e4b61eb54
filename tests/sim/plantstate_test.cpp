// Numerics of the built-in plant model: dead-time lines, actuator, disturbance, the
// Tu/Tg conversion, the model types and output scaling.
#include "sim/plantstate.h"

#include "sim/plantmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A state of the given type with its block prepared by the caller and reset.
struct StateFixture
{
    CPlantState state;
    PlantInputs in;
    explicit StateFixture(int type)
    {
        state.Applied().nModelType = type;
        state.Reset();
    }
    void Apply(const PlantParamBlock& block)
    {
        state.Applied() = block;
        state.Reset();
    }
    double Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            state.Step(in);
        return state.GetProcessValue();
    }
};

// Two tangent points of a sampled step response: where the tangent at the steepest
// point meets 0 and the final value (times in samples from the step).
struct Tangent
{
    double start = 0, end = 0;
};

} // namespace

TEST(PlantNumerics, DeadTimeLineDelaysAndAveragesLongDeadTimes)
{
    CDeadTimeLine line;
    line.Reset(25.0, 0.1);
    EXPECT_EQ(line.GetSteps(), 250);
    EXPECT_EQ(line.GetFactor(), 2);
    EXPECT_EQ(line.GetLength(), 125);
    std::vector<double> out;
    out.push_back(0.0); // step numbers from 1
    for (int step = 1; step <= 300; ++step)
        out.push_back(line.Step(step == 1 ? 1.0 : 0.0));
    for (int step = 1; step <= 300; ++step) {
        const double expected = step == 252 || step == 253 ? 0.5 : 0.0;
        EXPECT_EQ(out[static_cast<size_t>(step)], expected) << "step " << step;
    }

    line.Reset(0.0, 0.1); // no delay at all
    EXPECT_EQ(line.Step(3.0), 3.0);
    EXPECT_EQ(line.Step(-1.0), -1.0);

    line.Reset(300.0, 0.1); // m 3000: the smallest k with m / k below 200
    EXPECT_EQ(line.GetFactor(), 16);
    EXPECT_EQ(line.GetLength(), 187);
    line.Reset(19.9, 0.1); // m 199 still fits without averaging
    EXPECT_EQ(line.GetFactor(), 1);
    EXPECT_EQ(line.GetLength(), 199);
}

TEST(PlantNumerics, MotorActuatorRunsToItsEndAndStays)
{
    StateFixture f(1);
    f.in.nActuator = 1;
    f.in.dActuatorTime = 60.0;
    f.in.nHeatSwitch = 1;
    f.Run(599);
    EXPECT_LT(f.state.GetActuator(), 100.0);
    EXPECT_NEAR(f.state.GetActuator(), 99.8333, 0.001);
    f.Run(1);
    EXPECT_NEAR(f.state.GetActuator(), 100.0, 1e-9);
    f.Run(100);
    EXPECT_EQ(f.state.GetActuator(), 100.0);
    EXPECT_EQ(f.state.GetOutput2(), 100.0);
    // The cooling switch runs it back down, to 0 and not below.
    f.in.nHeatSwitch = 0;
    f.in.nCoolSwitch = 1;
    f.Run(300);
    EXPECT_NEAR(f.state.GetActuator(), 50.0, 1e-6);
    f.Run(400);
    EXPECT_EQ(f.state.GetActuator(), 0.0);
}

TEST(PlantNumerics, DisturbanceCurves)
{
    PlantDisturbBlock sine;
    sine.nActive = 1;
    sine.nCurve = 1;
    sine.dAmplitude = 10.0;
    sine.dPeriod = 0.0;
    StateFixture f(2);
    f.state.SetDisturbance(sine, PlantPulseExtra{}, false);
    for (int i = 0; i < 500; ++i) {
        f.Run(1);
        ASSERT_EQ(f.state.GetDisturbanceGenerator().GetValue(), 0.0) << "step " << i + 1;
    }

    // Random, period 10 s: a new value at step 101, then every 101 steps.
    PlantDisturbBlock random = sine;
    random.nCurve = 3;
    random.dPeriod = 10.0;
    random.dAmplitude = 50.0;
    StateFixture r(2);
    r.state.SetDisturbance(random, PlantPulseExtra{}, false);
    std::vector<double> values{0.0};
    for (int step = 1; step <= 420; ++step) {
        r.Run(1);
        values.push_back(r.state.GetDisturbanceGenerator().GetValue());
    }
    for (int step = 1; step <= 420; ++step) {
        const bool change = step == 101 || step == 202 || step == 303 || step == 404;
        if (change)
            EXPECT_NE(values[static_cast<size_t>(step)], values[static_cast<size_t>(step - 1)]) << "step " << step;
        else
            EXPECT_EQ(values[static_cast<size_t>(step)], values[static_cast<size_t>(step - 1)]) << "step " << step;
        EXPECT_LE(std::fabs(values[static_cast<size_t>(step)]), 50.0);
    }

    // A square wave of period 10 s on the process value: +A for the first half, -A after.
    PlantDisturbBlock square = sine;
    square.nCurve = 0;
    square.dPeriod = 10.0;
    square.dAmplitude = 5.0;
    StateFixture q(2);
    q.state.SetDisturbance(square, PlantPulseExtra{}, false);
    EXPECT_DOUBLE_EQ(q.Run(10), 5.0);
    EXPECT_DOUBLE_EQ(q.Run(45), -5.0);
    // Switched off, nothing reaches the process value.
    square.nActive = 0;
    q.state.SetDisturbance(square, PlantPulseExtra{}, false);
    EXPECT_DOUBLE_EQ(q.Run(10), 0.0);
}

TEST(PlantNumerics, TuTgConversionReproducesTheInflectionTangent)
{
    const PlantTimeConstants t = TutgToTimeConstants(12.0, 600.0);
    EXPECT_NEAR(t.dT1, 14.958, 0.001);
    EXPECT_NEAR(t.dT2, 541.81, 0.01);
    EXPECT_NEAR(PlantLagRatio(t.dT1, t.dT2), 0.02, 0.0001);
    EXPECT_NEAR(PlantLagBalance(t.dT1, t.dT2), 600.0, 0.06);
    for (const auto& [tu, tg] : {std::pair{1.0, 10.0}, {50.0, 1000.0}, {3.0, 10000.0}}) {
        const PlantTimeConstants c = TutgToTimeConstants(tu, tg);
        EXPECT_NEAR(PlantLagRatio(c.dT1, c.dT2), tu / tg, 0.0001) << tu << "/" << tg;
        EXPECT_NEAR(PlantLagBalance(c.dT1, c.dT2), tg, 0.0001 * tg) << tu << "/" << tg;
    }
}

TEST(PlantNumerics, TypeOneScalesOntoTheRange)
{
    StateFixture f(1);
    f.in.nDirection = 0;
    EXPECT_DOUBLE_EQ(f.Run(1), 1200.0); // inverse, no output: the range end
    f.in.nDirection = 1;
    EXPECT_DOUBLE_EQ(f.Run(1), 0.0);
    f.in.dHeat = 100.0;
    EXPECT_NEAR(f.Run(60000), 1200.0, 0.05); // 6000 s, ten balance times
    f.in.dRangeStart = 100.0;
    f.in.dRangeEnd = 300.0;
    EXPECT_NEAR(f.Run(1), 300.0, 0.01);
    f.in.nDirection = 0;
    EXPECT_NEAR(f.Run(1), 100.0, 0.01);
}

// Types 3 to 6 are written with defaults that describe the same second-order plant as
// the lag chain of type 2 (gain 12, 15 s and 542 s); their step responses agree. The
// discrete defaults (types 4 and 6) are made for the step time in force.
TEST(PlantNumerics, DefaultModelsOfTypesTwoToSixAgree)
{
    for (const double dt : {1.0, 0.5}) {
        auto response = [dt](int type) {
            CPlantModel m;
            m.m_dStepTime = dt;
            m.ApplySettings(CPlantModel::kPlantList);
            m.GetParam().nModelType = type;
            EXPECT_EQ(m.Validate(CPlantModel::kPlantList), 3);
            m.ApplySettings(CPlantModel::kPlantList);
            m.m_dHeat = 10.0;
            std::vector<double> out;
            for (int i = 0; i < 4; ++i) {
                for (int k = 0; k < static_cast<int>(500 / dt); ++k)
                    m.Step();
                out.push_back(m.m_dProcessValue);
            }
            return out;
        };
        const std::vector<double> reference = response(2);
        EXPECT_GT(reference[0], 30.0);
        EXPECT_LT(reference[3], 120.0);
        for (int type = 3; type <= 6; ++type) {
            const std::vector<double> out = response(type);
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_NEAR(out[i], reference[i], 0.04 * reference[i])
                    << "type " << type << " dt " << dt << " at " << i;
        }
    }
}

TEST(PlantNumerics, LagChainWithDeadTimeAndOffset)
{
    PlantParamBlock b;
    b.nModelType = 2;
    b.dOffset = 20.0;
    b.dDeadHeat = 5.0;
    for (PlantLagPath& path : b.aLag) {
        path.nOrder = 1;
        path.dGain = 2.0;
        path.adT[0] = 10.0;
    }
    StateFixture f(2);
    f.Apply(b);
    f.in.dHeat = 100.0;
    EXPECT_DOUBLE_EQ(f.Run(50), 20.0); // the input is still in the dead time
    EXPECT_DOUBLE_EQ(f.Run(1), 20.0 + 2.0 * 0.01 * 100.0);
    EXPECT_NEAR(f.Run(3000), 220.0, 0.01);
    // Cooling works against it.
    f.in.dCool = 50.0;
    EXPECT_NEAR(f.Run(3000), 220.0 - 2.0 * 50.0, 0.01);
}

TEST(PlantNumerics, CoupledZonesRespondAtTheOutputZone)
{
    StateFixture f(8);
    f.in.dStepTime = 1.0;
    f.in.dHeat = 10.0;
    const double early = f.Run(100);
    const double later = f.Run(20000);
    EXPECT_GT(early, 0.0);
    EXPECT_GT(later, early);
    EXPECT_TRUE(std::isfinite(later));
    f.in.dHeat = 0.0;
    f.in.dCool = 10.0;
    EXPECT_LT(f.Run(40000), 0.0);
}

TEST(PlantNumerics, StepTimeOfZeroOrLessKeepsTheLastState)
{
    StateFixture f(1);
    f.in.dHeat = 100.0;
    const double pv = f.Run(100);
    ASSERT_GT(pv, 0.0);
    for (const double dt : {0.0, -0.1, std::nan("")}) {
        f.in.dStepTime = dt;
        EXPECT_EQ(f.Run(10), pv);
        EXPECT_EQ(f.state.Working().dStepTime, 0.1);
    }
    // A new step time resets the model and goes on from there.
    f.in.dStepTime = 0.2;
    f.Run(1);
    EXPECT_EQ(f.state.Working().dStepTime, 0.2);
    EXPECT_LT(f.state.GetProcessValue(), pv);
}

TEST(PlantNumerics, TypeSevenWithZeroDivisorsKeepsTheLastState)
{
    for (int field = 0; field < 3; ++field) {
        PlantParamBlock b;
        b.nModelType = 7;
        b.dOffset = 20.0;
        (field == 0 ? b.water.dM : field == 1 ? b.water.dPhi : b.water.dTWe) = 0.0;
        StateFixture f(7);
        f.Apply(b);
        EXPECT_FALSE(f.state.IsRunnable());
        f.in.dHeat = 100.0;
        for (int i = 0; i < 100; ++i) {
            const double pv = f.Run(1);
            ASSERT_TRUE(std::isfinite(pv)) << "field " << field;
            ASSERT_EQ(pv, 20.0) << "field " << field;
        }
    }
    // With its defaults the zone warms up.
    PlantParamBlock b;
    b.nModelType = 7;
    StateFixture f(7);
    f.Apply(b);
    EXPECT_TRUE(f.state.IsRunnable());
    f.in.dHeat = 100.0;
    const double pv = f.Run(2000);
    EXPECT_TRUE(std::isfinite(pv));
    EXPECT_GT(pv, 0.0);
}

TEST(PlantNumerics, TypeNineWithZeroP1KeepsTheLastState)
{
    PlantParamBlock b;
    b.nModelType = 9;
    b.pulse.dP1 = 0.0;
    StateFixture f(9);
    f.Apply(b);
    EXPECT_FALSE(f.state.IsRunnable());
    EXPECT_EQ(f.state.GetProcessValue(), 20.0); // the start value
    f.in.dHeat = 100.0;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(f.Run(1), 20.0);
}

TEST(PlantNumerics, TypeNineResetSearchIsBounded)
{
    // Parameter sets whose copy keeps rising: the search ends at its bound and takes
    // what it has; the model steps on with finite values.
    struct Case
    {
        double p1, p2, p3, p4, dt;
    };
    for (const Case& c : {Case{30, 20, 1, 30, 0.1}, Case{100, 1000, 60, 0.1, 0.1}, Case{0.5, 0, 0, 100, 0.01}}) {
        PlantParamBlock b;
        b.nModelType = 9;
        b.dStepTime = c.dt;
        b.pulse.dP1 = c.p1;
        b.pulse.dP2 = c.p2;
        b.pulse.dP3 = c.p3;
        b.pulse.dP4 = c.p4;
        StateFixture f(9);
        f.Apply(b); // would not return if the search were unbounded
        EXPECT_GE(f.state.GetPulseDeadTime(), 0.0);
        if (c.p3 == 1.0) { // the model's own delay is about 17 s; the rest of the minute is dead time
            EXPECT_NEAR(f.state.GetPulseDeadTime(), 60.0 - 16.6, 1.0);
        }
        EXPECT_LE(f.state.GetPulseDeadTime(), 60.0 * c.p3);
        f.in.dStepTime = c.dt;
        f.in.dHeat = 50.0;
        EXPECT_TRUE(std::isfinite(f.Run(1000)));
    }
}

TEST(PlantNumerics, PulseOfTypeNineRunsForItsDuration)
{
    PlantParamBlock b;
    b.nModelType = 9;
    StateFixture f(9);
    f.Apply(b);
    PlantPulseExtra pulse;
    pulse.nSwitch = 1;
    pulse.dDuration = 1.0;
    f.state.SetDisturbance(PlantDisturbBlock{}, pulse, true);
    f.Run(1);
    EXPECT_NEAR(*f.state.GetPulseTimeAddress(), 0.9, 1e-9);
    f.Run(20);
    EXPECT_EQ(*f.state.GetPulseTimeAddress(), 0.0);
    // Not armed again without a new application of the settings.
    f.Run(5);
    EXPECT_EQ(*f.state.GetPulseTimeAddress(), 0.0);
}
