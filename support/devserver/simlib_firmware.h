// CSimFirmware: the firmware of a simulated controller over its family data, one or several
// control channels. The family's description tree carries the firmware statements in its
// section "[Firmware]" (format in support/devices/README.md): the cycle period, the
// controller sub-samples, the channels and which entry plays which role (setpoints, PID,
// limit, signals). A family without that section has no firmware: its images stay empty.
//
// The firmware's clock is the number of cycles times the period; it never reads the wall
// clock, so a simulation in turbo runs the same course as one in real time.
#pragma once

#include "devlibrary.h"

#include "devmodel/simprotocol.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The firmware statements of a family. A device of several control channels names its
// entries by patterns: "%d" in a role's entry name or a condition stands for the channel
// number (1 to `channels`).
struct SimFirmwareConfig
{
    // A block of controller values of several channels that the device keeps at consecutive
    // ids (the status blocks the online engine reads): channel `first` + j puts its values
    // (`statusValues`) at the id of `entry` + j * the number of values; with "%d" in the
    // entry every channel's page holds the block.
    struct StatusBlock
    {
        std::string entry;
        int first = 1, count = 1;
    };

    bool present = false;
    int periodMs = 100;
    int subSamples = 5; // capped at simproto::kMaxSubSamples
    int channels = 1;   // control channels, at most simproto::kChannels
    double rangeLow = 0, rangeHigh = 1200;
    double actuatorTime = 60;
    int setpointStep = 0;                          // 0: one unit of the setpoint's last decimal
    std::map<std::string, std::string> roles;      // role -> entry name (pattern)
    std::map<std::string, double> constants;       // role -> fixed value (a role given as a number)
    std::vector<std::string> leds;                 // LED i shows this state ("heat", "cool.3", ...)
    std::vector<std::string> digitalOut;           // digital output i shows this state
    std::vector<std::string> analogOut;            // analog output i shows this value ("y", "x.2", "w")
    std::map<std::string, std::string> conditions; // condition roles ("off", ...) -> condition (pattern);
                                                   // alternatives joined by "|": any of them holds
    std::vector<StatusBlock> statusBlocks;         // "statusblock..." statements
    std::vector<std::string> statusValues;         // the values of one channel in a status block
    std::string alarms;                            // first alarm word: two channels per word
    int analogIn = 1;                              // operator records offered (panel)
    int digitalIn = 1;                             // digital inputs offered (panel); input 0 selects SP2
    // The display as a dot picture of width x height dots at status byte `dotsAt` (544,
    // display B's place, unless given), one bit a dot, rows of width / 8 bytes; 0: text
    // displays. With the condition "dotdisplay" the picture is shown while it holds (the
    // models of a family that differ in their display), else the text displays.
    int dotsWidth = 0, dotsHeight = 0;
    size_t dotsAt = simproto::kStatusDisplay2;
    // The LCD line 1 (status byte 576) shows this value ("y", "x", "w", ...): its letter and
    // the value; empty: the line stays blank.
    std::string lcd;
    // Display B shows this value ("x", "xmax", ...; "none" blanks it); empty: the setpoint,
    // "H" and the manual output in manual, "oFF" while off.
    std::string display2;
    // The values the channel record carries at bytes 32 and 36 for the trends (a measuring
    // device records its lowest and highest value there).
    std::vector<std::string> trendValues{"w", "y"};
    // The values of the channel record's analog blocks 4, 5 and 6, which the trends record
    // under the device's further inputs ("Input 2" to "Input 4" of a controller, "Input 1"
    // to "Input 3" of a measuring module): "in<n>" the device's analog input n as its
    // input record holds it (its own input: the measured value; an input without a value
    // or beyond the device's inputs: 0), or a channel value ("x", "y", ..., "none").
    std::vector<std::string> recordInputs{"in2", "in3", "in4"};
    // The value the "limstatus" entry takes while the low limit ("limitlow") or the high
    // limit ("limit") is on.
    int limitCodeLow = 1, limitCodeHigh = 1;
    // The panel of a slot system: module counts from the slots' kinds, the module tables
    // and their names from the channels' inputs, the digital-input functions and the
    // outputs of the family's slot statements ("modules=slots").
    bool slotPanel = false;
    // The digital-input functions of a slot system: a name and the entries of its module
    // and its input number ("digitalinputs=SP2:<module entry>:<index entry>,...").
    struct SlotInput
    {
        std::string name, module, index;
    };
    std::vector<SlotInput> slotInputs;
    // The outputs of a slot system, in groups: the patterns of module, output number,
    // signal and zone over "%d" = 1..count ("outputs=<m>:<i>:<s>:<z>:<count>,...").
    struct SlotOutputs
    {
        std::string module, index, signal, zone;
        int count = 0;
    };
    std::vector<SlotOutputs> slotOutputs;

    // The pattern for one channel: every "%d" becomes the channel number.
    static std::string ForChannel(const std::string& pattern, int channel);
    // Reads the section "[Firmware]" of the family's tree; false with a reason when a
    // statement is malformed (the firmware then stays absent).
    static bool FromFamily(const famdata::Family& family, SimFirmwareConfig& config, std::string& error);
};

class CSimFirmware
{
public:
    // Bits of the controller status word.
    enum : int {
        kStatusHeat = 1,
        kStatusCool = 2,
        kStatusFail = 4,
        kStatusManual = 8,
        kStatusSp2 = 16,
        kStatusLimit = 32,
        kStatusOff = 64,
    };

    explicit CSimFirmware(CDevLibrary& library);

    bool HasFirmware() const { return m_config.present; }
    const SimFirmwareConfig& Config() const { return m_config; }
    const std::string& ConfigError() const { return m_strConfigError; }

    // A cold start (the description was loaded again) or a warm restart: controller state
    // back to its start; the clock starts again with a cold start only.
    void Restart(bool cold);
    // Runs one cycle over the input image; `hold`: the device is stopped (no control, the
    // clock stands). Fills the status image and the channel records.
    void Cycle(const uint8_t* input, bool hold);
    // A value was written through the call channel: an interface setpoint takes over, an
    // access code may unlock the device.
    void NoteWritten(long entry);
    // The lock state: with a device password set, 0 until the access code matches it,
    // then 2; without a password 2. A password that guards only the front keys (the
    // condition "keylock") gives 1 instead of 0: the keys do nothing, the interface
    // needs no code.
    void UpdateLock();
    bool KeysLocked() const;

    // The images the cycle fills (sizes of simprotocol.h).
    const uint8_t* Status() const { return m_status.data(); }
    const uint8_t* Records() const { return m_records.data(); }
    void FillPanel(uint8_t* panel) const;
    uint64_t Cycles() const { return m_nCycles; }
    uint64_t ClockMs() const { return m_nCycles * static_cast<uint64_t>(m_config.periodMs); }

private:
    // One control channel: the entries of its roles, its conditions and its state.
    struct Channel
    {
        // Self-tuning: started through the channel's "tunestart" entry; the output steps to
        // its maximum and the firmware follows the process value's rise (SelfTuning).
        struct Tuning
        {
            bool running = false;
            double elapsed = 0; // s
            double x0 = 0, lastX = 0, slope = 0;
            double maxSlope = 0, tAtMax = 0, xAtMax = 0;
        };

        int number = 1; // 1-based; channel record number - 1, input record and plant value number - 1
        std::map<std::string, long> roleIndex;
        std::map<std::string, std::vector<famdata::Condition>> conditions; // the alternatives of each role

        double integral = 0, lastX = 0, derivative = 0;
        bool first = true;
        double y = 0;             // output -100..100 (negative: cooling)
        double manualY = 0;       // the manual output
        bool manualKey = false;   // A/H
        bool manualEntry = false; // by the channel's entry ("manualon")
        bool manual = false, off = false, fail = false, sp2 = false;
        // Limit 1: its high side ("limit"), its low side ("limitlow"), either of them; how
        // long (s) each side's condition has held while its on-delay runs.
        bool limit = false, limitHigh = false, limitLow = false;
        double limitHighFor = 0, limitLowFor = 0;
        // The lowest and highest process value since the start or their reset.
        double xmin = 0, xmax = 0;
        bool seenX = false;
        bool heatAlarm = false; // heating, with a heating current below its alarm limit
        bool interfaceSet = false;
        double x = 0, w = 0;
        double pwmPhase = 0; // ms into the PWM period
        std::array<uint8_t, simproto::kMaxSubSamples> heat{}, cool{};
        int subSamples = 0;
        bool heatOn = false, coolOn = false;
        Tuning tuning;
    };
    // A place in a status block: the entry and which value of which channel it holds.
    struct BlockCell
    {
        long entry;
        int channel; // 0-based
        int value;   // index into the status values
    };

    long Role(const Channel& c, const char* role) const;
    double Value(const Channel& c, const char* role, double fallback) const;
    bool Put(const Channel& c, const char* role, double value);
    bool Holds(const Channel& c, const char* role, bool absent) const;
    double MeasuredValue(Channel& c, const uint8_t* input, bool& fail);
    void Keys(Channel& c, const uint8_t* input, bool manualAllowed);
    double Pid(Channel& c, double w, double x, double dt);
    void Outputs(Channel& c, double y, bool hold);
    void Control(Channel& c, const uint8_t* input, bool hold, double dt);
    void Display(const Channel& c);
    void DrawDots(const Channel& c);
    void Keypad(Channel& c, const uint8_t* input);
    bool SelfTuning(Channel& c, double x, double w, double dt, double& y);
    void FinishTuning(Channel& c, bool done);
    void HeatingCurrent(Channel& c);
    void InputFunctions(const uint8_t* input);
    void FillSlotPanel(uint8_t* panel) const;
    // The module tables of a slot system: one place (module, number in the module) per
    // signal, and the signal's name; outputs with the signal and the zone they show.
    struct SlotSignal
    {
        int module = 0, index = 0;
        std::string name;
        int signal = 0, zone = 0;
    };
    struct SlotTables
    {
        std::vector<SlotSignal> analogIn, digitalIn, analogOut, digitalOut;
    };
    SlotTables Tables() const;
    double EntryValue(const std::string& name, double fallback) const;
    bool SlotState(const SlotSignal& s) const;
    double SlotValue(const SlotSignal& s) const;
    void Record(const Channel& c);
    // A value of recordinputs for the channel, from the input image of the cycle.
    double RecordInput(const Channel& c, const std::string& v) const;
    // The input image of the current cycle (null outside it).
    const uint8_t* m_pCycleInput = nullptr;
    void StatusBlocks();
    static int StatusWord(const Channel& c);
    // A state ("heat", "manual.2", several joined by "|": any of them) or a value ("y",
    // "x.3") of the channels.
    bool StateOf(const std::string& name) const;
    double ValueOf(const std::string& name) const;
    static double ChannelValue(const Channel& c, const std::string& value);
    void Limits(Channel& c, double x, bool fail, double dt);
    bool TakePulse(const Channel& c, const char* role);
    const Channel* ChannelOf(const std::string& name, std::string& base) const;

    CDevLibrary& m_lib;
    SimFirmwareConfig m_config;
    std::string m_strConfigError;
    std::vector<Channel> m_channels;
    std::vector<BlockCell> m_blockCells;
    std::vector<long> m_alarmWords; // entry per word, -1: none

    std::vector<uint8_t> m_status, m_records;
    uint64_t m_nCycles = 0;

    bool m_bDigitalIn[2] = {}; // the device's digital inputs 0 and 1
    // A slot system's digital-input functions that are on now (by their module input):
    // controller off, boost and manual of the channels that follow them.
    bool m_bInputOff = false, m_bInputBoost = false, m_bInputManual = false;

    // Front keys (they act on the first channel).
    std::array<uint16_t, simproto::kFrontKeys> m_lastKeys{};
    int m_nHeld = 0; // cycles Up or Down has been held

    // The keypad (Hlm family): the keys held in the last cycle and the number being typed.
    std::array<uint16_t, 16> m_lastKeypad{};
    std::string m_strTyped;
};
