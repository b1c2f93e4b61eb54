// CSimFirmware: the firmware of a simulated controller over its family data. The family's
// description tree carries the firmware statements in its section "[Firmware]" (format in
// support/devices/README.md): the cycle period, the controller sub-samples and which entry
// plays which role (setpoints, PID, limit, signals). A family without that section has no
// firmware: its images stay empty.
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

// The firmware statements of a family.
struct SimFirmwareConfig
{
    bool present = false;
    int periodMs = 100;
    int subSamples = 5; // capped at simproto::kMaxSubSamples
    double rangeLow = 0, rangeHigh = 1200;
    double actuatorTime = 60;
    int setpointStep = 0;                                 // 0: one unit of the setpoint's last decimal
    std::map<std::string, std::string> roles;             // role -> entry name
    std::vector<std::string> leds;                        // LED i shows this state ("heat", "cool", ...)
    std::vector<std::string> digitalOut;                  // digital output i shows this state
    std::vector<std::string> analogOut;                   // analog output i shows this value ("y", "x", "w")
    std::map<std::string, famdata::Condition> conditions; // condition roles ("off", "showanalogout", ...)
    int analogIn = 1;                                     // operator records offered (panel)
    int digitalIn = 1;                                    // digital inputs offered (panel); input 0 selects SP2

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
    long Role(const char* role) const;
    double Value(const char* role, double fallback) const;
    bool Put(const char* role, double value);
    double MeasuredValue(const uint8_t* input, bool& fail);
    void Keys(const uint8_t* input, bool manualAllowed);
    double Pid(double w, double x, double dt);
    void Outputs(double y, bool hold);
    void Display(double x, double w, bool fail);
    void Record(double x, double w, double y, bool fail);
    bool StateOf(const std::string& name) const;
    // A condition role over the current values and identity; `absent` without the role.
    bool Holds(const char* role, bool absent) const;

    CDevLibrary& m_lib;
    SimFirmwareConfig m_config;
    std::string m_strConfigError;
    std::map<std::string, long> m_roleIndex;

    std::vector<uint8_t> m_status, m_records;
    uint64_t m_nCycles = 0;

    // Controller state.
    double m_dIntegral = 0, m_dLastX = 0, m_dDerivative = 0;
    bool m_bFirst = true;
    double m_dY = 0;       // output -100..100 (negative: cooling)
    double m_dManualY = 0; // the manual output
    bool m_bManual = false, m_bOff = false, m_bFail = false, m_bSp2 = false;
    bool m_bLimit = false;
    bool m_bInterfaceSet = false;
    bool m_bDigitalIn[2] = {};
    double m_dX = 0, m_dW = 0;
    double m_dPwmPhase = 0; // ms into the PWM period
    std::array<uint8_t, simproto::kMaxSubSamples> m_heat{}, m_cool{};
    int m_nSubSamples = 0;
    bool m_bHeatOn = false, m_bCoolOn = false;
    std::array<uint16_t, simproto::kFrontKeys> m_lastKeys{};
    int m_nHeld = 0; // cycles Up or Down has been held
};
