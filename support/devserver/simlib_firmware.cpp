// CSimFirmware: one controller channel of a simulated device over its family data.
#include "simlib_firmware.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace simproto;

constexpr double kOff = -32000.0; // the off marker of an entry that may be switched off

void Put16(uint8_t* d, size_t off, int32_t v)
{
    const int16_t x = static_cast<int16_t>(v);
    std::memcpy(d + off, &x, 2);
}
void PutFloat(uint8_t* d, size_t off, double v)
{
    const float f = static_cast<float>(v);
    std::memcpy(d + off, &f, 4);
}
uint16_t GetU16(const uint8_t* d, size_t off)
{
    uint16_t v;
    std::memcpy(&v, d + off, 2);
    return v;
}
float GetFloat(const uint8_t* d, size_t off)
{
    float v;
    std::memcpy(&v, d + off, 4);
    return v;
}

std::string Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> SplitList(std::string_view s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const size_t end = comma == std::string_view::npos ? s.size() : comma;
        std::string item = Trim(s.substr(start, end - start));
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(value);
}

// Conditions of the firmware statements (roles whose value is a condition over entries).
constexpr const char* kConditionRoles[] = {"off",    "manual",        "onoff",          "heatcool", "continuous",
                                           "direct", "showanalogout", "showdigitalout", "keylock"};
// Roles with a plain number.
constexpr const char* kNumberRoles[] = {"period", "subsamples", "actuatortime", "analogin", "digitalin"};
// States the LEDs and digital outputs can show, and the values of the analog outputs.
constexpr const char* kStates[] = {"heat", "cool", "limit", "manual", "fail", "sp2", "off", "none"};
constexpr const char* kValues[] = {"y", "x", "w", "heat", "cool", "xw", "none"};

template <size_t N> bool OneOf(const char* const (&list)[N], std::string_view s)
{
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

} // namespace

bool SimFirmwareConfig::FromFamily(const famdata::Family& family, SimFirmwareConfig& config, std::string& error)
{
    config = SimFirmwareConfig();
    bool inSection = false;
    for (const std::string& line : family.tree) {
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[Firmware]";
            if (inSection)
                config.present = true;
            continue;
        }
        if (!inSection)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = "firmware: no value in \"" + line + "\"";
            return false;
        }
        const std::string key = Trim(std::string_view(line).substr(0, eq));
        const std::string value = Trim(std::string_view(line).substr(eq + 1));
        double number = 0;
        if (OneOf(kNumberRoles, key)) {
            if (!ParseNumber(value, number) || number < 0 || number > 100000) {
                error = "firmware: " + key + " is not a number: " + value;
                return false;
            }
            if (key == "period")
                config.periodMs = std::max(1, static_cast<int>(number));
            else if (key == "subsamples")
                config.subSamples = std::min(static_cast<int>(number), kMaxSubSamples);
            else if (key == "actuatortime")
                config.actuatorTime = number;
            else if (key == "analogin")
                config.analogIn = std::min(static_cast<int>(number), kInputRecords);
            else
                config.digitalIn = std::min(static_cast<int>(number), 64);
        } else if (key == "range") {
            const std::vector<std::string> parts = SplitList(value);
            double low = 0, high = 0;
            if (parts.size() != 2 || !ParseNumber(parts[0], low) || !ParseNumber(parts[1], high) || !(low < high)) {
                error = "firmware: range needs two rising numbers: " + value;
                return false;
            }
            config.rangeLow = low;
            config.rangeHigh = high;
        } else if (key == "leds" || key == "digitalout") {
            std::vector<std::string> list = SplitList(value);
            for (const std::string& s : list)
                if (!OneOf(kStates, s)) {
                    error = "firmware: unknown state " + s;
                    return false;
                }
            (key == "leds" ? config.leds : config.digitalOut) = std::move(list);
        } else if (key == "analogout") {
            config.analogOut = SplitList(value);
            for (const std::string& s : config.analogOut)
                if (!OneOf(kValues, s)) {
                    error = "firmware: unknown value " + s;
                    return false;
                }
        } else if (OneOf(kConditionRoles, key)) {
            famdata::Condition cond;
            if (!famdata::ParseCondition(value, cond, error)) {
                error = "firmware: " + key + ": " + error;
                return false;
            }
            config.conditions[key] = std::move(cond);
        } else {
            // A role played by an entry.
            if (std::none_of(family.entries.begin(), family.entries.end(),
                             [&](const famdata::EntryDef& e) { return e.name == value; })) {
                error = "firmware: " + key + " names no entry: " + value;
                return false;
            }
            config.roles[key] = value;
        }
    }
    return true;
}

CSimFirmware::CSimFirmware(CDevLibrary& library)
    : m_lib(library), m_status(kStatusImageSize, 0), m_records(kRecordsSize, 0)
{
    if (!SimFirmwareConfig::FromFamily(m_lib.GetFamily(), m_config, m_strConfigError))
        m_config = SimFirmwareConfig();
    for (const auto& [role, name] : m_config.roles)
        if (!OneOf(kConditionRoles, role))
            m_roleIndex[role] = m_lib.EntryByName(name);
}

void CSimFirmware::Restart(bool cold)
{
    m_dIntegral = 0;
    m_dDerivative = 0;
    m_bFirst = true;
    m_dY = 0;
    m_dPwmPhase = 0;
    m_bManual = false;
    m_nHeld = 0;
    m_lastKeys.fill(0);
    UpdateLock();
    if (cold) {
        m_nCycles = 0;
        m_bInterfaceSet = false;
        std::fill(m_status.begin(), m_status.end(), 0);
        std::fill(m_records.begin(), m_records.end(), 0);
    }
}

void CSimFirmware::NoteWritten(long entry)
{
    if (entry >= 0 && entry == Role("spinterface"))
        m_bInterfaceSet = true;
    UpdateLock();
}

void CSimFirmware::UpdateLock()
{
    if (Role("lockstate") < 0 || Role("password") < 0)
        return;
    const double password = Value("password", kOff);
    const bool open = password == kOff || Value("accesscode", kOff) == password;
    // A password that guards only the front keys leaves the interface open (state 1).
    Put("lockstate", open ? 2 : Holds("keylock", false) ? 1 : 0);
}

bool CSimFirmware::KeysLocked() const
{
    return Role("lockstate") >= 0 && Role("password") >= 0 && Value("lockstate", 2) == 1;
}

long CSimFirmware::Role(const char* role) const
{
    auto it = m_roleIndex.find(role);
    return it == m_roleIndex.end() ? -1 : it->second;
}

// The role's entry as a number in its units (fixed-point entries scaled by their decimals);
// the fallback without the role or when the entry is switched off.
double CSimFirmware::Value(const char* role, double fallback) const
{
    const long index = Role(role);
    if (index < 0)
        return fallback;
    const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
    double v = m_lib.GetNumber(static_cast<size_t>(index));
    if (e.offAllowed && v == kOff)
        return fallback;
    if (e.kind == famdata::Kind::Fixed)
        v /= std::pow(10.0, e.decimals);
    return v;
}

bool CSimFirmware::Put(const char* role, double value)
{
    const long index = Role(role);
    if (index < 0)
        return false;
    const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
    if (e.kind == famdata::Kind::Fixed)
        value *= std::pow(10.0, e.decimals);
    m_lib.PutNumber(static_cast<size_t>(index), value);
    return true;
}

bool CSimFirmware::Holds(const char* role, bool absent) const
{
    auto it = m_config.conditions.find(role);
    return it == m_config.conditions.end() ? absent : m_lib.Evaluate(it->second);
}

// Operator's record 0 (F: sensor failure; #: a raw value; a number; empty: the plant's
// value), then the correction: an offset, or the two-point line of the correction entries.
double CSimFirmware::MeasuredValue(const uint8_t* input, bool& fail)
{
    fail = false;
    double raw = GetFloat(input, kInputPlantValue);
    if (GetU16(input, kRecordEmpty) == 0) {
        if (GetU16(input, kRecordPrefixF) != 0)
            fail = true;
        else
            raw = GetFloat(input, kRecordValue);
    }
    if (!std::isfinite(raw))
        fail = true;
    if (fail)
        return 0.0;
    Put("xphys", raw);
    Put("pv", raw);
    const int corr = Role("corr") >= 0 ? static_cast<int>(Value("corr", 0)) : 1;
    double x = raw;
    if (corr == 1)
        x = raw + Value("offset", 0);
    else if (corr == 2) {
        const double inL = Value("inlow", 0), inH = Value("inhigh", 100);
        const double ouL = Value("outlow", 0), ouH = Value("outhigh", 100);
        if (inH != inL)
            x = ouL + (raw - inL) * (ouH - ouL) / (inH - inL);
    }
    Put("xkorr", x);
    return x;
}

// Front keys: A/H switches between automatic and manual (when manual operation is allowed);
// Up and Down held step the setpoint, in manual the output, faster the longer they are held.
void CSimFirmware::Keys(const uint8_t* input, bool manualAllowed)
{
    std::array<uint16_t, kFrontKeys> keys{};
    for (int k = 0; k < kFrontKeys; ++k)
        keys[static_cast<size_t>(k)] = GetU16(input, kInputKeys + 2 * static_cast<size_t>(k));
    if (KeysLocked()) {
        // The keys do nothing until the access code opens the device.
        m_nHeld = 0;
        m_lastKeys = keys;
        return;
    }
    if (keys[kKeyAutoManual] && !m_lastKeys[kKeyAutoManual] && manualAllowed && !m_bOff) {
        m_bManual = !m_bManual;
        if (m_bManual)
            m_dManualY = m_dY; // bumpless
        else
            m_bFirst = true;
    }
    if (!manualAllowed)
        m_bManual = false;
    const int dir = (keys[kKeyUp] ? 1 : 0) - (keys[kKeyDown] ? 1 : 0);
    if (dir == 0) {
        m_nHeld = 0;
    } else {
        ++m_nHeld;
        const double speed = m_nHeld > 50 ? 100 : m_nHeld > 20 ? 10 : 1;
        if (m_bManual) {
            const double low = Holds("heatcool", false) ? -100 : 0;
            m_dManualY = std::clamp(m_dManualY + dir * 0.1 * speed, low, 100.0);
        } else {
            const char* role = m_bSp2 ? "sp2" : "sp1";
            const long index = Role(role);
            if (index >= 0) {
                const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
                const double unit = std::pow(10.0, -std::max(0, e.decimals));
                // On the grid of the last decimal, as the display shows it.
                const double v = std::round(Value(role, 0) / unit + dir * speed) * unit;
                Put(role, std::clamp(v, e.min, e.max));
            }
        }
    }
    m_lastKeys = keys;
}

// PID on the control deviation, the proportional band in the process value's units; the
// integral stops while the output is at a limit and the deviation would push it further.
double CSimFirmware::Pid(double w, double x, double dt)
{
    const bool direct = Holds("direct", false);
    const double e = direct ? x - w : w - x;
    const double pb = std::max(0.1, Value("pb", 10));
    const double kp = 100.0 / pb;
    const double ti = Value("ti", 0), td = Value("td", 0);
    if (m_bFirst) {
        m_dLastX = x;
        m_dDerivative = 0;
        m_bFirst = false;
    }
    const double dx = direct ? x - m_dLastX : m_dLastX - x;
    m_dLastX = x;
    // The derivative on the process value, filtered over a quarter of td.
    if (td > 0) {
        const double tf = std::max(dt, td / 4);
        m_dDerivative += (td * dx / dt - m_dDerivative) * (dt / tf);
    } else
        m_dDerivative = 0;
    const bool heatCool = Holds("heatcool", false);
    const double ymax = std::clamp(Value("ymax", 100), 0.0, 100.0);
    const double low = heatCool ? -100.0 : 0.0;
    double y = kp * (e + m_dIntegral + m_dDerivative);
    if (ti > 0) {
        const double step = e * dt / ti;
        const bool windsUp = (y >= ymax && step > 0) || (y <= low && step < 0);
        if (!windsUp)
            m_dIntegral += step;
        y = kp * (e + m_dIntegral + m_dDerivative);
    } else
        m_dIntegral = 0;
    return std::clamp(y, low, ymax);
}

// Switching outputs: pulse-width modulation over the cycle time, one switch state per
// sub-sample; continuous outputs put the percentage into the channel record instead.
void CSimFirmware::Outputs(double y, bool hold)
{
    const int n = std::clamp(m_config.subSamples, 0, kMaxSubSamples);
    m_nSubSamples = n;
    m_heat.fill(0);
    m_cool.fill(0);
    m_bHeatOn = m_bCoolOn = false;
    if (hold || n == 0)
        return;
    const bool continuous = Holds("continuous", false);
    if (continuous) {
        m_bHeatOn = y > 0;
        m_bCoolOn = y < 0;
        return;
    }
    const bool onOff = Holds("onoff", false);
    const double cycleMs = std::max(0.1, Value("cy", 2.0)) * 1000.0;
    const double subMs = static_cast<double>(m_config.periodMs) / n;
    for (int s = 0; s < n; ++s) {
        bool heat = false, cool = false;
        if (onOff) {
            heat = y > 0;
            cool = y < 0;
        } else {
            const double duty = std::abs(y) / 100.0;
            const bool on = m_dPwmPhase < duty * cycleMs;
            heat = on && y > 0;
            cool = on && y < 0;
            m_dPwmPhase += subMs;
            if (m_dPwmPhase >= cycleMs)
                m_dPwmPhase -= cycleMs;
        }
        m_heat[static_cast<size_t>(s)] = heat ? 1 : 0;
        m_cool[static_cast<size_t>(s)] = cool ? 1 : 0;
        m_bHeatOn = m_bHeatOn || heat;
        m_bCoolOn = m_bCoolOn || cool;
    }
}

bool CSimFirmware::StateOf(const std::string& name) const
{
    if (name == "heat")
        return m_bHeatOn;
    if (name == "cool")
        return m_bCoolOn;
    if (name == "limit")
        return m_bLimit;
    if (name == "manual")
        return m_bManual;
    if (name == "fail")
        return m_bFail;
    if (name == "sp2")
        return m_bSp2;
    if (name == "off")
        return m_bOff;
    return false;
}

// Display A the process value, display B the setpoint, in the setpoint's decimals while
// they fit four digits.
void CSimFirmware::Display(double x, double w, bool fail)
{
    const long sp = Role("sp1");
    const int decimals = sp >= 0 ? std::max(0, m_lib.GetFamily().entries[static_cast<size_t>(sp)].decimals) : 0;
    auto format = [&](size_t at, double v) {
        char text[kDisplayField] = {};
        int d = decimals;
        while (d > 0 && std::abs(v) * std::pow(10.0, d) >= 9999.5)
            --d;
        std::snprintf(text, sizeof text, "%.*f", d, v);
        std::memset(m_status.data() + at, 0, kDisplayField);
        std::memcpy(m_status.data() + at, text, std::strlen(text));
    };
    if (fail) {
        std::memset(m_status.data() + kStatusDisplay1, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusDisplay1, "----", 4);
    } else
        format(kStatusDisplay1, x);
    if (m_bManual) {
        char text[kDisplayField] = {};
        std::snprintf(text, sizeof text, "H%.0f", m_dManualY);
        std::memset(m_status.data() + kStatusDisplay2, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusDisplay2, text, std::strlen(text));
    } else if (m_bOff) {
        std::memset(m_status.data() + kStatusDisplay2, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusDisplay2, "oFF", 3);
    } else
        format(kStatusDisplay2, w);
}

void CSimFirmware::Record(double x, double w, double y, bool fail)
{
    uint8_t* r = m_records.data(); // channel 0
    std::memset(r, 0, kRecordSize);
    const double low = m_config.rangeLow, high = m_config.rangeHigh;
    PutFloat(r, kRecRangeStart, low);
    PutFloat(r, kRecRangeEnd, high);
    PutFloat(r, kRecActuatorTime, m_config.actuatorTime);
    const bool continuous = Holds("continuous", false);
    PutFloat(r, kRecHeat, continuous && y > 0 ? y : 0.0);
    PutFloat(r, kRecCool, continuous && y < 0 ? -y : 0.0);
    const int n = std::max(1, m_config.subSamples);
    PutFloat(r, kRecStepTime, m_config.periodMs / 1000.0 / n);
    PutFloat(r, kRecTrend32, w);
    PutFloat(r, kRecTrend36, y);
    const double analog[kRecAnalogBlocks][3] = {
        {fail ? low : x, low, high},
        {w, low, high},
        {y, -100, 100},
        {x - w, -0.05 * (high - low), 0.05 * (high - low)},
        {fail ? low : x, low, high},
        {std::max(0.0, y), 0, 100},
        {std::max(0.0, -y), 0, 100},
    };
    for (int k = 0; k < kRecAnalogBlocks; ++k)
        for (int f = 0; f < 3; ++f)
            PutFloat(r, kRecAnalog + kRecAnalogSize * static_cast<size_t>(k) + 4 * static_cast<size_t>(f),
                     analog[k][f]);
    r[kRecDirection] = 1;
    r[kRecActuator] = 0;
    // Digital states of the trends, where the simulation's recorders read them: 147
    // manual, 148 off, 149 sensor failure, 150 self-tuning (none here), 152 setpoint 2,
    // 153 ramp (none), 154 alarm (limit 1), 155/156 the switches of the last sub-sample,
    // 157-159 limits 1-3 (2 = on), 160-163 digital outputs 0-3, 165 the interface setpoint
    // in use, 174/175 digital inputs 0 and 1.
    r[147] = m_bManual;
    r[148] = m_bOff;
    r[149] = m_bFail;
    r[152] = m_bSp2;
    r[154] = m_bLimit;
    r[155] = m_nSubSamples > 0 ? m_heat[static_cast<size_t>(m_nSubSamples - 1)] : 0;
    r[156] = m_nSubSamples > 0 ? m_cool[static_cast<size_t>(m_nSubSamples - 1)] : 0;
    r[157] = m_bLimit ? 2 : 0;
    for (size_t i = 0; i < m_config.digitalOut.size() && 160 + i < 164; ++i)
        r[160 + i] = StateOf(m_config.digitalOut[i]) ? 1 : 0;
    r[165] = m_bInterfaceSet;
    r[174] = m_bDigitalIn[0];
    r[175] = m_bDigitalIn[1];
    const int32_t count = m_nSubSamples;
    std::memcpy(r + kRecSubSamples, &count, 4);
    std::memcpy(r + kRecHeatSwitch, m_heat.data(), kMaxSubSamples);
    std::memcpy(r + kRecCoolSwitch, m_cool.data(), kMaxSubSamples);
    PutFloat(r, kRecTrend258, Value("xphys", x));
}

void CSimFirmware::FillPanel(uint8_t* panel) const
{
    if (!m_config.present)
        return;
    for (int i = 0; i < m_config.analogIn; ++i)
        Put16(panel, kPanelAnalogIn + 2 * static_cast<size_t>(i), 1);
    for (int i = 0; i < m_config.digitalIn; ++i)
        Put16(panel, kPanelDigitalIn + 2 * static_cast<size_t>(i), 1);
    // Outputs the device's options leave out are not shown.
    if (Holds("showanalogout", true))
        for (size_t i = 0; i < m_config.analogOut.size(); ++i)
            Put16(panel, kPanelAnalogOut + 2 * i, 1);
    if (Holds("showdigitalout", true))
        for (size_t i = 0; i < m_config.digitalOut.size(); ++i)
            Put16(panel, kPanelDigitalOut + 2 * i, 1);
}

void CSimFirmware::Cycle(const uint8_t* input, bool hold)
{
    if (!m_config.present)
        return;
    UpdateLock();
    const double dt = m_config.periodMs / 1000.0;
    if (!hold)
        ++m_nCycles;

    bool fail = false;
    const double x = MeasuredValue(input, fail);
    m_bFail = fail;
    m_bOff = Holds("off", false);
    const bool manualAllowed = Holds("manual", true);
    m_bSp2 = m_config.digitalIn > 0 && GetU16(input, kInputDigital) != 0 && Role("sp2") >= 0;
    for (int k = 0; k < 2; ++k)
        m_bDigitalIn[k] = m_config.digitalIn > k && GetU16(input, kInputDigital + 2 * static_cast<size_t>(k)) != 0;
    if (!hold)
        Keys(input, manualAllowed);

    // The effective setpoint: the interface setpoint once one was written, else SP2 while
    // digital input 0 is on, else SP1; held to the setpoint limits.
    double w = m_bInterfaceSet ? Value("spinterface", 0) : Value(m_bSp2 ? "sp2" : "sp1", 0);
    const double spLow = Value("splow", -1e30), spHigh = Value("sphigh", 1e30);
    if (spLow <= spHigh)
        w = std::clamp(w, spLow, spHigh);

    double y = 0;
    if (hold || m_bOff)
        y = 0;
    else if (m_bManual)
        y = m_dManualY;
    else if (fail)
        y = 0;
    else if (Holds("onoff", false)) {
        const double hyst = std::max(0.0, Value("hyst", 1));
        const bool direct = Holds("direct", false);
        const double e = direct ? x - w : w - x;
        const bool wasOn = m_dY > 0;
        y = (e >= hyst || (wasOn && e > 0)) ? 100 : 0;
    } else
        y = Pid(w, x, dt);
    if (!hold && !m_bManual)
        m_dManualY = y;
    m_dY = y;
    m_dX = x;
    m_dW = w;
    Outputs(y, hold);

    // Limit 1: a high alarm with hysteresis.
    const double limit = Value("limit", kOff);
    if (limit == kOff || fail)
        m_bLimit = false;
    else {
        const double hyst = std::max(0.0, Value("limithyst", 1));
        m_bLimit = m_bLimit ? x > limit - hyst : x > limit;
    }

    int status = 0;
    status |= m_bHeatOn ? kStatusHeat : 0;
    status |= m_bCoolOn ? kStatusCool : 0;
    status |= fail ? kStatusFail : 0;
    status |= m_bManual ? kStatusManual : 0;
    status |= m_bSp2 ? kStatusSp2 : 0;
    status |= m_bLimit ? kStatusLimit : 0;
    status |= m_bOff ? kStatusOff : 0;
    Put("status", status);
    Put("x", fail ? 0 : x);
    Put("w", w);
    Put("y", y);
    Put("yout", std::max(0.0, y));
    Put("xw", fail ? 0 : x - w);
    Put("fail", fail ? 1 : 0);
    Put("limstatus", m_bLimit ? 1 : 0);
    if (!fail && Role("xmin") >= 0 && (m_nCycles <= 1 || x < Value("xmin", x)))
        Put("xmin", x);
    if (!fail && Role("xmax") >= 0 && (m_nCycles <= 1 || x > Value("xmax", x)))
        Put("xmax", x);

    // Status image: analog and digital outputs, LEDs, displays.
    std::fill(m_status.begin(), m_status.end(), 0);
    for (size_t i = 0; i < m_config.analogOut.size(); ++i) {
        const std::string& v = m_config.analogOut[i];
        const double out = v == "y"      ? y
                           : v == "x"    ? x
                           : v == "w"    ? w
                           : v == "heat" ? std::max(0.0, y)
                           : v == "cool" ? std::max(0.0, -y)
                           : v == "xw"   ? x - w
                                         : 0.0;
        PutFloat(m_status.data(), kStatusAnalogOut + 4 * i, out);
    }
    for (size_t i = 0; i < m_config.digitalOut.size(); ++i)
        Put16(m_status.data(), kStatusDigitalOut + 2 * i, StateOf(m_config.digitalOut[i]) ? 1 : 0);
    for (size_t i = 0; i < m_config.leds.size(); ++i)
        Put16(m_status.data(), kStatusLed + 2 * i, StateOf(m_config.leds[i]) ? 1 : 0);
    Display(x, w, fail);
    Record(x, w, y, fail);
}
