// CPlantState: the running state of one built-in plant model and the arithmetic of
// one model step (actuator, disturbance generator, dead-time lines, the nine model
// types, output scaling). A step allocates nothing.
// One thread at a time: the simulation's worker steps it under the simulation's lock.
#pragma once

#include "sim/plantparams.h"

#include <cstdint>

// A dead time as a ring of 200 slots; longer dead times are averaged over k steps.
class CDeadTimeLine
{
public:
    static constexpr int kSlots = 200;
    void Reset(double deadTime, double dt);
    double Step(double w);
    double GetOutput() const { return m_dOutput; }
    long long GetSteps() const { return m_nSteps; } // m: dead time in steps
    int GetFactor() const { return m_nFactor; }     // k
    int GetLength() const { return m_nLength; }     // n

private:
    double m_adSlot[kSlots] = {};
    long long m_nSteps = 0;
    int m_nFactor = 1;
    int m_nLength = 0;
    int m_nWrite = 0;
    int m_nRead = 0;
    double m_dSum = 0.0;
    int m_nCount = 0;
    double m_dOutput = 0.0;
};

// The disturbance generator: square, sine, triangle or random curve onto the process
// value, the heating or the cooling input.
class CPlantDisturbance
{
public:
    void Set(const PlantDisturbBlock& settings) { m_settings = settings; }
    const PlantDisturbBlock& Get() const { return m_settings; }
    void Reset(double dt);
    void Step();
    double GetValue() const { return m_dValue; }
    double GetOutput(int target) const { return target >= 0 && target < 3 ? m_adOut[target] : 0.0; }

private:
    int NextRandom();
    PlantDisturbBlock m_settings;
    double m_dt = 0.1;
    int m_nLastCurve = -1;
    double m_dLastAmplitude = 0.0;
    double m_dValue = 0.0;
    double m_dPhase = 0.0;
    double m_dTimer = 0.0;
    double m_adOut[3] = {};
    uint32_t m_nSeed = 1;
};

// Time constants of a second-order lag whose inflection tangent gives the delay time
// tu and the balance time tg (tu below about 0.1 * tg).
struct PlantTimeConstants
{
    double dT1 = 0.0;
    double dT2 = 0.0;
};
PlantTimeConstants TutgToTimeConstants(double tu, double tg);
// Tu / Tg and Tg of a second-order lag with time constants a and b (a != b).
double PlantLagRatio(double a, double b);
double PlantLagBalance(double a, double b);

// The inputs the owner writes before a step.
struct PlantInputs
{
    int nHeatSwitch = 0;
    int nCoolSwitch = 0;
    double dHeat = 0.0;
    double dCool = 0.0;
    int nDirection = 1;
    int nActuator = 0;
    double dActuatorTime = 60.0;
    double dStepTime = 0.1;
    double dRangeStart = 0.0;
    double dRangeEnd = 1200.0;
};

class CPlantState
{
public:
    CPlantState();

    // The applied parameter block; Reset takes its working copy from it.
    PlantParamBlock& Applied() { return m_applied; }
    const PlantParamBlock& Applied() const { return m_applied; }
    const PlantParamBlock& Working() const { return m_work; }

    // Disturbance settings (without a reset); arm: a pulse of type 9 is started when
    // its switch is on.
    void SetDisturbance(const PlantDisturbBlock& settings, const PlantPulseExtra& pulse, bool arm);
    const PlantDisturbBlock& GetDisturbance() const { return m_disturb.Get(); }
    const PlantPulseExtra& GetPulse() const { return m_pulseExtra; }

    void Reset();
    // One model step. A step time of 0 or less (or not a number) leaves everything as
    // it is; so does a step whose result would not be a finite number.
    void Step(const PlantInputs& in);

    double GetProcessValue() const { return m_dProcessValue; }
    double GetOutput2() const { return m_dOutput2; }
    double GetActuator() const { return m_dY; }
    // Remaining pulse time of type 9 (s).
    const double* GetPulseTimeAddress() const { return &m_dPulseTimer; }
    // False when the model's parameters cannot be stepped (a divisor of 0); the
    // process value then stays where it was.
    bool IsRunnable() const { return m_bRunnable; }
    // The dead time of type 9's own line (s), from its reset.
    double GetPulseDeadTime() const { return m_dPulseDead; }
    const PlantTimeConstants& GetTutgConstants(int path) const { return m_aTutg[path & 1]; }
    const CDeadTimeLine& GetDeadLine(int path) const { return path ? m_deadCool : m_deadHeat; }
    const CPlantDisturbance& GetDisturbanceGenerator() const { return m_disturb; }

private:
    double StepModel(double xh, double xc);
    void ResetPulseModel();

    PlantParamBlock m_applied;
    PlantParamBlock m_work;
    PlantPulseExtra m_pulseExtra;
    CPlantDisturbance m_disturb;
    CDeadTimeLine m_deadHeat;
    CDeadTimeLine m_deadCool;

    double m_dProcessValue = 0.0;
    double m_dOutput2 = 0.0;
    double m_dY = 0.0;
    double m_dModelOut = 0.0;
    bool m_bRunnable = true;

    // Type model states.
    PlantTimeConstants m_aTutg[2];
    double m_aadLag[2][kPlantMaxOrder + 1] = {}; // types 1 and 2
    double m_aadTf[2][kPlantMaxOrder + 1] = {};  // type 3 states, type 4 history
    double m_adSpace[kPlantMaxStates] = {};      // types 5 and 6
    double m_adWater[4] = {};                    // type 7: A, Z1, Z2, B
    double m_aadZone[kPlantZones][6] = {};       // type 8
    double m_adZoneOut[kPlantZones] = {};        // type 8 zone outputs
    double m_adPulse[6] = {};                    // type 9 stages
    double m_adPulseRate[6] = {};                // type 9: dt / T_i
    double m_dPulseFeedback = 0.0;
    double m_dPulseTimer = 0.0;
    bool m_bPulseArmed = false;
    double m_dPulseK = 0.0;
    double m_dPulseC1 = 0.0;
    double m_dPulseDead = 0.0;
    CDeadTimeLine m_pulseLine;
};
