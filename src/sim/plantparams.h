// The parameter blocks of the built-in plant model: what the plant and disturbance
// lists edit and what the running state is reset from. Plain values only, so that a
// block is copied as a whole between the edit buffers and the running state.
// Plain values; copied between threads only under the simulation's lock.
#pragma once

inline constexpr int kPlantMaxOrder = 10;  // lag chains and transfer functions
inline constexpr int kPlantMaxStates = 10; // state-space models
inline constexpr int kPlantZones = 8;      // the coupled-zone model
inline constexpr int kPlantTypeCount = 9;

// Two time constants from delay time Tu and balance time Tg, one path.
struct PlantTutgPath
{
    double dGain = 1.0;
    double dTu = 12.0;
    double dTg = 600.0;
};

// Lag chain of order 0..10, one path.
struct PlantLagPath
{
    double dGain = 12.0;
    int nOrder = 2;
    double adT[kPlantMaxOrder] = {15.0, 542.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0};
};

// Continuous or discrete transfer function, one path: denominator a0..an, numerator
// b0..bm (m <= n).
struct PlantTransferPath
{
    double dGain = 12.0;
    int nDen = 2;
    double adA[kPlantMaxOrder + 1] = {1.0, 557.0, 8130.0};
    int nNum = 0;
    double adB[kPlantMaxOrder + 1] = {1.0};
};

// State-space model with two inputs (heating, cooling) and one output.
struct PlantStateSpace
{
    int nStates = 4;
    double dInputs = 2.0;
    double dOutputs = 1.0;
    double adA[kPlantMaxStates][kPlantMaxStates] = {};
    double adB[kPlantMaxStates][2] = {};
    double adC[1][kPlantMaxStates] = {};
    double adD[1][2] = {};
};

// Zone with cooling water.
struct PlantWaterZone
{
    int nChoice = 0; // 0: process value from the last stage, 1: from the water stage
    double dM = 0.8;
    double dPhi = 0.15;
    double dP = 2.0;
    double dKk = 0.1;
    double dTempWater = 10.0;
    double dTWe = 20.0;
    double dKWe = 0.04;
    double dT0We = 0.0;
    double dKPu = 1.7;
};

// One zone of the coupled-zone model, fields in the order of the list items.
struct PlantZone
{
    double dKh = 12.0;   // heating gain
    double dT2 = 200.0;  // heating stage
    double dT3 = 2000.0; // second heating stage
    double dKc = 12.0;   // cooling gain
    double dT4 = 200.0;  // cooling stage
    double dT5 = 2000.0; // second cooling stage
    double dCl = 0.45;   // coupling from the left neighbour
    double dT0 = 1000.0; // left coupling stage
    double dCr = 0.45;   // coupling from the right neighbour
    double dT1 = 1000.0; // right coupling stage
};

struct PlantZones
{
    int nOutputZone = 4; // 1..8
    PlantZone aZone[kPlantZones];
};

// The thermal model with pulse disturbance.
struct PlantPulseModel
{
    int nChoice = 1; // 1: feedback value, 0: inner stage
    double dP1 = 30.0;
    double dP2 = 20.0;
    double dP3 = 1.0; // minutes
    double dP4 = 30.0;
    double dStart = 20.0; // start value, not in the list
};

struct PlantParamBlock
{
    int nModelType = 1; // 1..9
    double dOffset = 0.0;
    double dStepTime = 0.1;
    double dDeadHeat = 0.0;
    double dDeadCool = 0.0;
    int nActuator = 0;
    double dActuatorTime = 60.0;

    PlantTutgPath aTutg[2];         // type 1: heating, cooling
    PlantLagPath aLag[2];           // type 2
    PlantTransferPath aTransfer[2]; // types 3 and 4
    PlantStateSpace space;          // types 5 and 6
    PlantWaterZone water;           // type 7
    PlantZones zones;               // type 8
    PlantPulseModel pulse;          // type 9
};

// Disturbance list: curve 0 square, 1 sine, 2 triangle, 3 random; target 0 process
// value, 1 heating input, 2 cooling input.
struct PlantDisturbBlock
{
    int nActive = 0;
    double dAmplitude = 0.0;
    double dPeriod = 0.0;
    int nTarget = 0;
    int nCurve = 0;
};

// Pulse disturbance of type 9.
struct PlantPulseExtra
{
    double dStrength = 40.0; // 0..304
    double dDuration = 10.0; // s, 0..100
    int nSwitch = 0;
};
