// The data images of the online engines: what each family engine's passes read and what
// its pass handler derives, laid out once for the engines, the operation and diagnosis
// views and the simulation views. Every image is plain memory, zeroed when the engine is
// made; views keep pointers into it and copy out of it under the engine's data lock.
//
// The engine owns its image; the worker writes it and the GUI thread reads it, both
// under the engine's data lock (COnlineCycle::LockData). The m_b fields are uint8_t:
// flags 0 or 1, except in the counter and identification areas of the device memory and
// m_bBytes, where they hold the device's raw bytes.
#pragma once

#include <cstdint>

namespace onlineimage {

// No value, or the function is off.
inline constexpr float kNoValue = -32000.0f;
// Shown in place of the process value of a failed input.
inline constexpr float kSensorFailure = -31000.0f;

// Limit display states.
enum : uint8_t { LIM_OK = 0, LIM_STATE_1 = 1, LIM_STATE_2 = 2, LIM_ALARM = 3, LIM_OFF = 4 };

inline constexpr int kMaxInputs = 4;
inline constexpr int kMaxChannels = 30;
inline constexpr int kMaxModules = 32;
inline constexpr int kModuleValues = 15;
inline constexpr int kFbFloats = 1024;
inline constexpr int kFbWords = 1024;

} // namespace onlineimage

// The head every controller channel shares, from the channel's status block. Status bits
// of value 0 are bytes (0 or 1); the bits not named are kept in the order of their masks.
struct CChannelHead
{
    float m_fXeff;
    float m_fWeff;
    float m_fY;
    float m_fXw;
    uint8_t m_bFail;   // sensor failure
    uint8_t m_bManual; // manual operation
    uint8_t m_bOff;    // controller off
    uint8_t m_bStat1;
    uint8_t m_bStat2;
    uint8_t m_bStat16;
    uint8_t m_bStat32;
    uint8_t m_bStat128;
    uint8_t m_bStat256;
    uint8_t m_bStat512;
    uint8_t m_bStat1024;
    uint8_t m_reserved;
};

// The read values of one controller channel behind its head.
struct CControllerValues
{
    float m_fCntr[7];        // the status block's values as read (values 5 and 6 where the block has them)
    float m_fInput[3][3];    // per input: physical value, corrected value, failure
    uint8_t m_bInputFail[3]; // failure flags of the inputs
    uint8_t m_reserved0;
    int16_t m_wLimStatus[3]; // limit status words 1 to 3
    int16_t m_wLocalRemote[4];
    float m_fSetpInterface; // setpoint by interface
    int16_t m_wBoost;
    int16_t m_wPrgRunStop;
    float m_fTune[10]; // tuning status values (element 0 as bits below)
    uint8_t m_bTuneBits[8];
    float m_fProg[8]; // program status values (element 0 as bits below)
    uint8_t m_bProgBits[8];
    float m_fTempPrg; // temperature program
};

// The diagnosis values of a device: error words, change flag, versions, the counter and
// identification areas of the device memory and the texts formatted from them.
struct CDiagValues
{
    int16_t m_wErr[21];
    int16_t m_wErr17[5];
    int16_t m_wE5[7]; // E5, failures of inputs 1 and 2, E4, F and (compact controllers) words 20, 21
    int16_t m_wDp[4]; // display errors dP1-dP4
    int16_t m_wChangeFlag;
    int16_t m_wSwVersion[2];
    int16_t m_wIntTemp[7]; // device temperature, memory version, diagnosis and tests
    float m_fCounters[8];  // operating-hour and switching counters read as signals
    // Counter area of the device memory.
    uint8_t m_bMaxTemperatur;
    uint8_t m_bEepVersion;
    uint8_t m_bTestDaten;
    uint8_t m_bTestProzessor;
    uint8_t m_bTestRam;
    uint8_t m_bTestEeprom;
    uint8_t m_bDiagnose;
    uint8_t m_reserved0;
    uint8_t m_bCountAllHour[4];
    uint8_t m_bCountPerHour[4];
    uint8_t m_bSwitchAll[6][4];
    uint8_t m_bSwitchPer[6][4];
    // Identification area of the device memory.
    char m_rawOrderCode[16]; // 15 bytes and a terminating zero
    uint8_t m_bIdent15[4];
    uint8_t m_bIdent19[4];
    uint8_t m_bIdent21[4]; // serial number and date words
    uint8_t m_bIdent25[6];
    uint8_t m_reserved1[2];
    // Texts (zero-terminated).
    char m_szOrderCode[48];
    char m_szSerial[32];
    char m_szArticle[32];
    char m_szSwVersion[16];
    float m_fCheckCountHour;
    float m_fCheckCountSwitch;
};

// What the pass handler derives for one channel.
struct CDisplayRecord
{
    float m_fX;          // process value, kSensorFailure for a failed input
    float m_fDevPercent; // deviation in percent of the setpoint range
    uint8_t m_bManualAllowed;
    uint8_t m_bSecondOutput;
    uint8_t m_bGroup; // member of a tuning group
    uint8_t m_nTuneGroup;
    uint8_t m_bTuning;
    uint8_t m_nLimState[4]; // LIM_* per limit (the fourth: the loop alarm)
    uint8_t m_bAlarmReset;
    uint8_t m_bCorrConfigured[3];
    uint8_t m_bTwoPoint[3];
    float m_fPoint[3][2]; // two-point values per input (written by the views)
    uint8_t m_bPointCmd[3][3];
    uint8_t m_bTareEnable;
    uint8_t m_bHoldEnable;
    uint8_t m_bZeroEnable;
    uint8_t m_bTestEnable;
    uint8_t m_bSetpIntEnable;
    uint8_t m_bFunc[4]; // function flags of the family
    uint8_t m_nHeatCurrentState;
    float m_fInput[3];    // scaled input values
    float m_fProgTime[2]; // program times (minutes, or hours with the hour time base)
};

// The single-channel controllers (Qvx1 family) and the Sinta line.
struct CImageQvx1
{
    CChannelHead m_head;
    CControllerValues m_values;
    CDiagValues m_diag;
    // Sinta line: the function values and what the types add.
    float m_fFuncValues[5]; // effective, lowest, highest, output, input 1
    float m_fCntFrqEff;
    int16_t m_wTara[2];
    int16_t m_wLC;
    int16_t m_wFunc;
    float m_fAout;
    CDisplayRecord m_display;
    uint8_t m_bGroupStart;
    uint8_t m_bTriggerAllowed;
};

// One channel of the multi-channel families (Npx, Mrx, Mrx2, Qv800).
struct CMultiChannel
{
    CChannelHead m_head;
    float m_fValues[10];  // the channel's part of its status block
    int16_t m_wAlarmBits; // the channel's alarm bit fields
    int16_t m_wBoost;
    float m_fSetpInterface;
    float m_fTune[8];
    float m_fHeatCurrent;
    float m_fInput;
    CDisplayRecord m_display;
    // Npx, Mrx, Mrx2: the bit values of the status block behind its floats (value 4: up to
    // three bits, value 5: two bits; Npx: values 4 and 5 are one bit each, values 6 and 7
    // bytes), the channel's limit statuses and alarm bits from its alarm bit fields.
    uint8_t m_bBits4[3];
    uint8_t m_bBits5[2];
    uint8_t m_bBytes[2];
    uint8_t m_bLoopAlarm;
    uint8_t m_bHeatAlarm;
    uint8_t m_bActive; // Mrx: the channel has a cycle time
    uint8_t m_reserved[2];
    int16_t m_wLimStatus[3];
    int16_t m_reserved1;
};

// What a Qv800 channel reads beyond the shared channel record, and what its handler adds.
struct CQv800Channel
{
    float m_fState[10];         // block 8195 (type 13)
    uint8_t m_bStateBits[2][8]; // its two status-bit groups (values 0 and 1)
    int16_t m_wState;           // word 0x2643 (other types)
    int16_t m_wStatus802;       // word 0x802
    float m_fCntr[10];          // block 0x5B1003
    uint8_t m_bCntrBits[8];     // its value 0 as bits
    float m_fSetp[10];          // block 0x5B5003
    float m_fParams[9];         // block 0x5B5782
    float m_fValue5B41;
    float m_fValue5AC1;
    float m_fAlarm[10];      // block 0x2E0003
    uint8_t m_bAlarmBits[8]; // its value 0 as bits: low-low, low, high, high-high, heating current
    float m_fValue700343;
    float m_fOutput[2]; // the two outputs scaled by the output range
    uint8_t m_nLimHc;   // limit display state of the heating-current alarm (type 13)
    uint8_t m_reserved[3];
};

struct CImageMulti
{
    CMultiChannel m_channels[onlineimage::kMaxChannels];
    int16_t m_wStatusAlarms[16];
    int16_t m_wOutputSig[6];
    int16_t m_wGuided;
    uint8_t m_bGroupStart;
    uint8_t m_bTriggerAllowed;
    // Npx: the heating-current block (status, the currents of channels 1 to 8, alarms).
    float m_fStatusHC[10];
    // Mrx: the heating-current measurement the device runs on request (0: none running).
    int16_t m_wHcTrigger;
    int16_t m_reserved;
};

// The Qv800 image: the multi-channel image, then what the Qv800 channels add.
struct CImageQv800
{
    CImageMulti m_multi;
    CQv800Channel m_qv800[onlineimage::kMaxChannels];
};

// Sinta system modules with inputs.
struct CModuleInput
{
    float m_fXerg;
    int16_t m_wFail;
    int16_t m_reserved;
    float m_fXphys;
    float m_fScaled;
    uint8_t m_bCorrection; // a correction is configured (offset or two-point)
    uint8_t m_bTwoPoint;   // the two-point correction
    uint8_t m_bRead;       // the input is enabled and read
    uint8_t m_reserved1;
};

struct CImageModule
{
    CModuleInput m_inputs[onlineimage::kMaxInputs];
};

// Sinta couplers: one status word and up to 15 values per module.
struct CImageSintaSystem
{
    int16_t m_wModuleStatus[onlineimage::kMaxModules];
    float m_fModuleValues[onlineimage::kMaxModules][onlineimage::kModuleValues];
    // The values of the modules that deliver 16-bit words (the others stay 0 here).
    int16_t m_wModuleWords[onlineimage::kMaxModules][onlineimage::kModuleValues];
    int32_t m_nModules; // modules polled
    // Values polled per module (0: none; at most kModuleValues).
    int16_t m_nModuleValues[onlineimage::kMaxModules];
};

// Function-block engineering: the signals in list order, floats and words apart.
struct CImageFb
{
    float m_fFloats[onlineimage::kFbFloats];
    float m_fWords[onlineimage::kFbWords];
};

// The Hlm controllers (and the Qv98, which reads nothing into it): the value the trend
// records first, then the controller's status block, its values and the display state.
struct CImageHlm
{
    float m_fValue; // process value, kSensorFailure for a failed input
    CChannelHead m_head;
    CControllerValues m_values;
    CDisplayRecord m_display;
};
