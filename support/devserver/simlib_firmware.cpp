// CSimFirmware: the control channels of a simulated device over its family data.
#include "simlib_firmware.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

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

// The alternatives of a condition role, joined by "|" (each one a condition of terms
// joined by "&"); an empty alternative stays, so that the check refuses it.
std::vector<std::string> Alternatives(std::string_view s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = s.find('|', start);
        out.push_back(Trim(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos)
            return out;
        start = bar + 1;
    }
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
constexpr const char* kConditionRoles[] = {
    "off",      "manual",  "onoff",      "heatcool",   "continuous", "direct",     "showanalogout", "showdigitalout",
    "manualon", "keylock", "fahrenheit", "dotdisplay", "inputoff",   "inputboost", "inputmanual", "limitoff"};
// Roles with a plain number.
constexpr const char* kNumberRoles[] = {"period", "subsamples", "actuatortime", "analogin", "digitalin", "channels"};
// States the LEDs and digital outputs can show, and the values of the analog outputs.
constexpr const char* kStates[] = {"heat",    "cool",       "limit", "limitlow", "limithigh", "manual",
                                   "fail",    "sp2",        "off",   "celsius",  "fahrenheit", "none"};
constexpr const char* kValues[] = {"y", "x", "w", "heat", "cool", "xw", "xmin", "xmax", "none"};
// Values of a channel in a status block: the controller status word, output, process value,
// setpoint, deviation, or nothing.
constexpr const char* kBlockValues[] = {"status", "y", "x", "w", "xw", "none"};

// The input number n of "in<n>" (1 to the input records), else 0.
int InputNumber(const std::string& v)
{
    if (v.size() < 3 || v.compare(0, 2, "in") != 0)
        return 0;
    int n = 0;
    for (size_t i = 2; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9' || n > kInputRecords)
            return 0;
        n = n * 10 + (v[i] - '0');
    }
    return n >= 1 && n <= kInputRecords ? n : 0;
}

template <size_t N> bool OneOf(const char* const (&list)[N], std::string_view s)
{
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

// A state or value list item: alternatives joined by "|", each a name with an optional
// ".<channel>" ending within the channels.
template <size_t N>
bool ListItemOk(const char* const (&names)[N], const std::string& item, int channels, bool alternatives)
{
    size_t start = 0;
    while (true) {
        const size_t bar = alternatives ? item.find('|', start) : std::string::npos;
        const std::string part = item.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        const size_t dot = part.find('.');
        if (!OneOf(names, part.substr(0, dot)))
            return false;
        if (dot != std::string::npos) {
            double channel = 0;
            if (!ParseNumber(part.substr(dot + 1), channel) || channel < 1 || channel > channels ||
                channel != std::floor(channel))
                return false;
        }
        if (bar == std::string::npos)
            return true;
        start = bar + 1;
    }
}

bool HasEntry(const famdata::Family& family, const std::string& name)
{
    return std::any_of(family.entries.begin(), family.entries.end(),
                       [&](const famdata::EntryDef& e) { return e.name == name; });
}

} // namespace

std::string SimFirmwareConfig::ForChannel(const std::string& pattern, int channel)
{
    std::string out;
    size_t start = 0;
    for (size_t at = pattern.find("%d"); at != std::string::npos; at = pattern.find("%d", start)) {
        out.append(pattern, start, at - start);
        out += std::to_string(channel);
        start = at + 2;
    }
    out.append(pattern, start, std::string::npos);
    return out;
}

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
            else if (key == "channels") {
                if (number < 1 || number > kChannels) {
                    error = "firmware: channels must be 1 to " + std::to_string(kChannels) + ": " + value;
                    return false;
                }
                config.channels = static_cast<int>(number);
            } else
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
            (key == "leds" ? config.leds : config.digitalOut) = SplitList(value);
        } else if (key == "analogout") {
            config.analogOut = SplitList(value);
        } else if (key == "statusvalues") {
            config.statusValues = SplitList(value);
            for (const std::string& v : config.statusValues)
                if (!OneOf(kBlockValues, v)) {
                    error = "firmware: unknown status block value " + v;
                    return false;
                }
        } else if (key.rfind("statusblock", 0) == 0) {
            const std::vector<std::string> parts = SplitList(value);
            double first = 0, count = 0;
            if (parts.size() != 3 || !ParseNumber(parts[1], first) || !ParseNumber(parts[2], count) || first < 1 ||
                count < 1 || first > kChannels || count > kChannels) {
                error = "firmware: " + key + " needs an entry, the first channel and the channels: " + value;
                return false;
            }
            config.statusBlocks.push_back({parts[0], static_cast<int>(first), static_cast<int>(count)});
        } else if (key == "alarms") {
            config.alarms = value;
        } else if (key == "dots") {
            const std::vector<std::string> parts = SplitList(value);
            double w = 0, h = 0, at = static_cast<double>(kStatusDisplay2);
            // The picture lies between its status byte (from display A's place on, behind the
            // outputs and LEDs) and the end of the status image.
            if ((parts.size() != 2 && parts.size() != 3) || !ParseNumber(parts[0], w) || !ParseNumber(parts[1], h) ||
                (parts.size() == 3 && !ParseNumber(parts[2], at)) || w < 8 || h < 8 || w != std::floor(w) ||
                h != std::floor(h) || at != std::floor(at) || static_cast<int>(w) % 8 != 0 ||
                at < static_cast<double>(kStatusDisplay1) || at + w / 8 * h > static_cast<double>(kStatusImageSize)) {
                error = "firmware: dots needs a width (a multiple of 8), a height and a status byte that fit the "
                        "status image: " +
                        value;
                return false;
            }
            config.dotsWidth = static_cast<int>(w);
            config.dotsHeight = static_cast<int>(h);
            config.dotsAt = static_cast<size_t>(at);
        } else if (key == "limitcodes") {
            const std::vector<std::string> parts = SplitList(value);
            double low = 0, high = 0;
            if (parts.size() != 2 || !ParseNumber(parts[0], low) || !ParseNumber(parts[1], high) || low < 1 ||
                high < 1 || low > 32767 || high > 32767 || low != std::floor(low) || high != std::floor(high)) {
                error = "firmware: limitcodes needs two whole numbers 1 to 32767: " + value;
                return false;
            }
            config.limitCodeLow = static_cast<int>(low);
            config.limitCodeHigh = static_cast<int>(high);
        } else if (key == "display2") {
            if (!OneOf(kValues, value)) {
                error = "firmware: display2 names no value: " + value;
                return false;
            }
            config.display2 = value;
        } else if (key == "trend") {
            config.trendValues = SplitList(value);
            if (config.trendValues.size() != 2) {
                error = "firmware: trend needs two values: " + value;
                return false;
            }
        } else if (key == "recordinputs") {
            config.recordInputs = SplitList(value);
            bool ok = config.recordInputs.size() == 3;
            for (const std::string& v : config.recordInputs)
                ok = ok && (OneOf(kValues, v) || InputNumber(v) > 0);
            if (!ok) {
                error = "firmware: recordinputs needs three values (in<n> or a channel value): " + value;
                return false;
            }
        } else if (key == "lcd") {
            if (!OneOf(kValues, value) || value == "none") {
                error = "firmware: lcd names no value: " + value;
                return false;
            }
            config.lcd = value;
        } else if (key == "digitalinputs") {
            for (const std::string& item : SplitList(value)) {
                const size_t a = item.find(':'), b = a == std::string::npos ? a : item.find(':', a + 1);
                if (b == std::string::npos || item.find(':', b + 1) != std::string::npos ||
                    !HasEntry(family, item.substr(a + 1, b - a - 1)) || !HasEntry(family, item.substr(b + 1))) {
                    error = "firmware: digitalinputs needs <name>:<module entry>:<index entry>: " + item;
                    return false;
                }
                config.slotInputs.push_back({item.substr(0, a), item.substr(a + 1, b - a - 1), item.substr(b + 1)});
            }
        } else if (key == "outputs") {
            for (const std::string& item : SplitList(value)) {
                std::vector<std::string> parts;
                for (size_t start = 0;;) {
                    const size_t colon = item.find(':', start);
                    parts.push_back(item.substr(start, colon == std::string::npos ? colon : colon - start));
                    if (colon == std::string::npos)
                        break;
                    start = colon + 1;
                }
                double count = 0;
                bool ok = parts.size() == 5 && ParseNumber(parts[4], count) && count >= 1 && count <= 64 &&
                          count == std::floor(count);
                for (int i = 1; ok && i <= static_cast<int>(count); ++i)
                    for (size_t k = 0; k < 4 && ok; ++k)
                        ok = HasEntry(family, ForChannel(parts[k], i));
                if (!ok) {
                    error = "firmware: outputs needs <module>:<number>:<signal>:<zone>:<count> naming entries: " + item;
                    return false;
                }
                config.slotOutputs.push_back({parts[0], parts[1], parts[2], parts[3], static_cast<int>(count)});
            }
        } else if (key == "modules") {
            if (value != "slots" || family.slots.empty()) {
                error = "firmware: modules=slots needs the family's slot statements: " + value;
                return false;
            }
            config.slotPanel = true;
        } else if (OneOf(kConditionRoles, key)) {
            config.conditions[key] = value;
        } else if (ParseNumber(value, number)) {
            // A role the family has no entry for: a fixed value.
            config.constants[key] = number;
        } else {
            // A role played by an entry (checked below, once the channels are known).
            config.roles[key] = value;
        }
    }
    if (!config.present)
        return true;
    const int n = config.channels;
    // Names and conditions for every channel.
    for (const auto& [role, pattern] : config.roles)
        for (int c = 1; c <= n; ++c)
            if (!HasEntry(family, ForChannel(pattern, c))) {
                error = "firmware: " + role + " names no entry: " + ForChannel(pattern, c);
                return false;
            }
    for (const auto& [role, pattern] : config.conditions)
        for (int c = 1; c <= n; ++c)
            for (const std::string& alternative : Alternatives(ForChannel(pattern, c))) {
                famdata::Condition cond;
                if (alternative.empty() && pattern.find('|') != std::string::npos) {
                    error = "firmware: " + role + ": an empty alternative";
                    return false;
                }
                if (!famdata::ParseCondition(alternative, cond, error)) {
                    error = "firmware: " + role + ": " + error;
                    return false;
                }
            }
    for (const std::vector<std::string>* list : {&config.leds, &config.digitalOut})
        for (const std::string& s : *list)
            if (!ListItemOk(kStates, s, n, true)) {
                error = "firmware: unknown state " + s;
                return false;
            }
    for (const std::string& s : config.analogOut)
        if (!ListItemOk(kValues, s, n, false)) {
            error = "firmware: unknown value " + s;
            return false;
        }
    for (const std::string& s : config.trendValues)
        if (!OneOf(kValues, s)) {
            error = "firmware: unknown value " + s;
            return false;
        }
    for (const StatusBlock& b : config.statusBlocks)
        for (int c = 1; c <= n; ++c)
            if (!HasEntry(family, ForChannel(b.entry, c))) {
                error = "firmware: status block names no entry: " + ForChannel(b.entry, c);
                return false;
            }
    if (!config.alarms.empty() && !HasEntry(family, config.alarms)) {
        error = "firmware: alarms names no entry: " + config.alarms;
        return false;
    }
    return true;
}

CSimFirmware::CSimFirmware(CDevLibrary& library)
    : m_lib(library), m_status(kStatusImageSize, 0), m_records(kRecordsSize, 0)
{
    if (!SimFirmwareConfig::FromFamily(m_lib.GetFamily(), m_config, m_strConfigError))
        m_config = SimFirmwareConfig();
    if (!m_config.present)
        return;
    const famdata::Family& family = m_lib.GetFamily();
    m_channels.resize(static_cast<size_t>(m_config.channels));
    for (int i = 0; i < m_config.channels; ++i) {
        Channel& c = m_channels[static_cast<size_t>(i)];
        c.number = i + 1;
        for (const auto& [role, pattern] : m_config.roles)
            c.roleIndex[role] = m_lib.EntryByName(SimFirmwareConfig::ForChannel(pattern, c.number));
        for (const auto& [role, pattern] : m_config.conditions) {
            std::vector<famdata::Condition>& alternatives = c.conditions[role];
            for (const std::string& text : Alternatives(SimFirmwareConfig::ForChannel(pattern, c.number))) {
                std::string error;
                famdata::ParseCondition(text, alternatives.emplace_back(), error);
            }
        }
    }
    // The places of the status blocks: channel first + j at the block's id + j * values.
    const int values = static_cast<int>(m_config.statusValues.size());
    for (const SimFirmwareConfig::StatusBlock& b : m_config.statusBlocks) {
        const bool perPage = b.entry.find("%d") != std::string::npos;
        for (int page = 1; page <= (perPage ? m_config.channels : 1); ++page) {
            const long start = m_lib.EntryByName(SimFirmwareConfig::ForChannel(b.entry, page));
            if (start < 0)
                continue;
            const int32_t id = family.entries[static_cast<size_t>(start)].id;
            for (int j = 0; j < b.count && b.first + j <= m_config.channels; ++j)
                for (int k = 0; k < values; ++k) {
                    if (m_config.statusValues[static_cast<size_t>(k)] == "none")
                        continue;
                    const long entry = m_lib.EntryById(id + j * values + k);
                    if (entry >= 0)
                        m_blockCells.push_back({entry, b.first + j - 1, k});
                }
        }
    }
    if (!m_config.alarms.empty()) {
        const int32_t id = family.entries[static_cast<size_t>(m_lib.EntryByName(m_config.alarms))].id;
        for (int w = 0; w < (m_config.channels + 1) / 2; ++w)
            m_alarmWords.push_back(m_lib.EntryById(id + w));
    }
}

void CSimFirmware::Restart(bool cold)
{
    for (Channel& c : m_channels) {
        c.integral = 0;
        c.derivative = 0;
        c.first = true;
        c.y = 0;
        c.pwmPhase = 0;
        c.manualKey = false;
        c.manualEntry = false;
        c.manual = false;
        c.limitHighFor = c.limitLowFor = 0;
        if (cold) {
            c.interfaceSet = false;
            c.limit = c.limitHigh = c.limitLow = false;
            c.seenX = false;
        }
    }
    m_nHeld = 0;
    m_lastKeys.fill(0);
    m_lastKeypad.fill(0);
    m_strTyped.clear();
    for (Channel& c : m_channels)
        c.tuning = Channel::Tuning();
    UpdateLock();
    if (cold) {
        m_nCycles = 0;
        std::fill(m_status.begin(), m_status.end(), 0);
        std::fill(m_records.begin(), m_records.end(), 0);
    }
}

void CSimFirmware::NoteWritten(long entry)
{
    for (Channel& c : m_channels)
        if (entry >= 0 && entry == Role(c, "spinterface"))
            c.interfaceSet = true;
    UpdateLock();
}

void CSimFirmware::UpdateLock()
{
    if (m_channels.empty())
        return;
    const Channel& c = m_channels.front();
    if (Role(c, "lockstate") < 0 || Role(c, "password") < 0)
        return;
    const double password = Value(c, "password", kOff);
    const bool open = password == kOff || Value(c, "accesscode", kOff) == password;
    // A password that guards only the front keys leaves the interface open (state 1).
    Put(c, "lockstate", open ? 2 : Holds(c, "keylock", false) ? 1 : 0);
}

bool CSimFirmware::KeysLocked() const
{
    if (m_channels.empty())
        return false;
    const Channel& c = m_channels.front();
    return Role(c, "lockstate") >= 0 && Role(c, "password") >= 0 && Value(c, "lockstate", 2) == 1;
}

long CSimFirmware::Role(const Channel& c, const char* role) const
{
    auto it = c.roleIndex.find(role);
    return it == c.roleIndex.end() ? -1 : it->second;
}

// The role's entry as a number in its units (fixed-point entries scaled by their decimals);
// the fallback without the role or when the entry is switched off.
double CSimFirmware::Value(const Channel& c, const char* role, double fallback) const
{
    const long index = Role(c, role);
    if (index < 0) {
        const auto fixed = m_config.constants.find(role);
        return fixed == m_config.constants.end() ? fallback : fixed->second;
    }
    const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
    double v = m_lib.GetNumber(static_cast<size_t>(index));
    if (e.offAllowed && v == kOff)
        return fallback;
    if (e.kind == famdata::Kind::Fixed)
        v /= std::pow(10.0, e.decimals);
    return v;
}

bool CSimFirmware::Put(const Channel& c, const char* role, double value)
{
    const long index = Role(c, role);
    if (index < 0)
        return false;
    const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
    if (e.kind == famdata::Kind::Fixed)
        value *= std::pow(10.0, e.decimals);
    m_lib.PutNumber(static_cast<size_t>(index), value);
    return true;
}

bool CSimFirmware::Holds(const Channel& c, const char* role, bool absent) const
{
    auto it = c.conditions.find(role);
    if (it == c.conditions.end())
        return absent;
    for (const famdata::Condition& alternative : it->second)
        if (m_lib.Evaluate(alternative))
            return true;
    return false;
}

// The channel's operator record (F: sensor failure; #: a raw value; a number; empty: the
// plant's value), then the correction: an offset, or the two-point line of the correction
// entries.
double CSimFirmware::MeasuredValue(Channel& c, const uint8_t* input, bool& fail)
{
    fail = false;
    const size_t i = static_cast<size_t>(c.number - 1);
    const size_t record = kInputRecordSize * i;
    double raw = GetFloat(input, kInputPlantValue + 4 * i);
    if (GetU16(input, record + kRecordEmpty) == 0) {
        if (GetU16(input, record + kRecordPrefixF) != 0)
            fail = true;
        else
            raw = GetFloat(input, record + kRecordValue);
    }
    if (!std::isfinite(raw))
        fail = true;
    if (fail)
        return 0.0;
    Put(c, "xphys", raw);
    Put(c, "pv", raw);
    const int corr = Role(c, "corr") >= 0 ? static_cast<int>(Value(c, "corr", 0)) : 1;
    double x = raw;
    if (corr == 1)
        x = raw + Value(c, "offset", 0);
    else if (corr == 2) {
        const double inL = Value(c, "inlow", 0), inH = Value(c, "inhigh", 100);
        const double ouL = Value(c, "outlow", 0), ouH = Value(c, "outhigh", 100);
        if (inH != inL)
            x = ouL + (raw - inL) * (ouH - ouL) / (inH - inL);
    }
    Put(c, "xkorr", x);
    return x;
}

// Front keys: A/H switches between automatic and manual (when manual operation is allowed);
// Up and Down held step the setpoint, in manual the output, faster the longer they are held.
void CSimFirmware::Keys(Channel& c, const uint8_t* input, bool manualAllowed)
{
    std::array<uint16_t, kFrontKeys> keys{};
    for (int k = 0; k < kFrontKeys; ++k)
        keys[static_cast<size_t>(k)] = GetU16(input, kInputKeys + 2 * static_cast<size_t>(k));
    if (KeysLocked()) {
        // The keys do nothing until the access code opens the device.
        m_nHeld = 0;
        m_lastKeys = keys;
        c.manual = c.manualKey || c.manualEntry;
        return;
    }
    if (keys[kKeyAutoManual] && !m_lastKeys[kKeyAutoManual] && manualAllowed && !c.off) {
        c.manualKey = !c.manualKey;
        if (c.manualKey && !c.manualEntry) {
            c.manualY = c.y; // bumpless
            Put(c, "ymanual", c.manualY);
        } else if (!c.manualKey && !c.manualEntry)
            c.first = true;
    }
    if (!manualAllowed)
        c.manualKey = false;
    c.manual = c.manualKey || c.manualEntry;
    const int dir = (keys[kKeyUp] ? 1 : 0) - (keys[kKeyDown] ? 1 : 0);
    if (dir == 0) {
        m_nHeld = 0;
    } else {
        ++m_nHeld;
        const double speed = m_nHeld > 50 ? 100 : m_nHeld > 20 ? 10 : 1;
        if (c.manual) {
            const double low = Holds(c, "heatcool", false) ? -100 : 0;
            c.manualY = std::clamp(c.manualY + dir * 0.1 * speed, low, 100.0);
            Put(c, "ymanual", c.manualY);
        } else {
            const char* role = c.sp2 ? "sp2" : "sp1";
            const long index = Role(c, role);
            if (index >= 0) {
                const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
                const double unit = std::pow(10.0, -std::max(0, e.decimals));
                // On the grid of the last decimal, as the display shows it.
                const double v = std::round(Value(c, role, 0) / unit + dir * speed) * unit;
                Put(c, role, std::clamp(v, e.min, e.max));
            }
        }
    }
    m_lastKeys = keys;
}

// PID on the control deviation, the proportional band in the process value's units; the
// integral stops while the output is at a limit and the deviation would push it further.
double CSimFirmware::Pid(Channel& c, double w, double x, double dt)
{
    const bool direct = Holds(c, "direct", false);
    const double e = direct ? x - w : w - x;
    const double pb = std::max(0.1, Value(c, "pb", 10));
    const double kp = 100.0 / pb;
    const double ti = Value(c, "ti", 0), td = Value(c, "td", 0);
    if (c.first) {
        c.lastX = x;
        c.derivative = 0;
        c.first = false;
    }
    const double dx = direct ? x - c.lastX : c.lastX - x;
    c.lastX = x;
    // The derivative on the process value, filtered over a quarter of td.
    if (td > 0) {
        const double tf = std::max(dt, td / 4);
        c.derivative += (td * dx / dt - c.derivative) * (dt / tf);
    } else
        c.derivative = 0;
    const bool heatCool = Holds(c, "heatcool", false);
    const double ymax = std::clamp(Value(c, "ymax", 100), 0.0, 100.0);
    const double low = heatCool ? -100.0 : 0.0;
    double y = kp * (e + c.integral + c.derivative);
    if (ti > 0) {
        const double step = e * dt / ti;
        const bool windsUp = (y >= ymax && step > 0) || (y <= low && step < 0);
        if (!windsUp)
            c.integral += step;
        y = kp * (e + c.integral + c.derivative);
    } else
        c.integral = 0;
    return std::clamp(y, low, ymax);
}

// Switching outputs: pulse-width modulation over the cycle time, one switch state per
// sub-sample; continuous outputs put the percentage into the channel record instead.
void CSimFirmware::Outputs(Channel& c, double y, bool hold)
{
    const int n = std::clamp(m_config.subSamples, 0, kMaxSubSamples);
    c.subSamples = n;
    c.heat.fill(0);
    c.cool.fill(0);
    c.heatOn = c.coolOn = false;
    if (hold || n == 0)
        return;
    if (Holds(c, "continuous", false)) {
        c.heatOn = y > 0;
        c.coolOn = y < 0;
        return;
    }
    const bool onOff = Holds(c, "onoff", false);
    const double cycleMs = std::max(0.1, Value(c, "cy", 2.0)) * 1000.0;
    const double subMs = static_cast<double>(m_config.periodMs) / n;
    for (int s = 0; s < n; ++s) {
        bool heat = false, cool = false;
        if (onOff) {
            heat = y > 0;
            cool = y < 0;
        } else {
            const double duty = std::abs(y) / 100.0;
            const bool on = c.pwmPhase < duty * cycleMs;
            heat = on && y > 0;
            cool = on && y < 0;
            c.pwmPhase += subMs;
            if (c.pwmPhase >= cycleMs)
                c.pwmPhase -= cycleMs;
        }
        c.heat[static_cast<size_t>(s)] = heat ? 1 : 0;
        c.cool[static_cast<size_t>(s)] = cool ? 1 : 0;
        c.heatOn = c.heatOn || heat;
        c.coolOn = c.coolOn || cool;
    }
}

// The channel a state or value names ("heat.3": channel 3; no ending: the first channel)
// and the name without its ending.
const CSimFirmware::Channel* CSimFirmware::ChannelOf(const std::string& name, std::string& base) const
{
    const size_t dot = name.find('.');
    base = name.substr(0, dot);
    const int number = dot == std::string::npos ? 1 : std::atoi(name.c_str() + dot + 1);
    if (number < 1 || number > static_cast<int>(m_channels.size()))
        return nullptr;
    return &m_channels[static_cast<size_t>(number - 1)];
}

bool CSimFirmware::StateOf(const std::string& name) const
{
    const size_t bar = name.find('|');
    if (bar != std::string::npos)
        return StateOf(name.substr(0, bar)) || StateOf(name.substr(bar + 1));
    std::string state;
    const Channel* c = ChannelOf(name, state);
    if (!c)
        return false;
    if (state == "heat")
        return c->heatOn;
    if (state == "cool")
        return c->coolOn;
    if (state == "limit")
        return c->limit;
    if (state == "limitlow")
        return c->limitLow;
    if (state == "limithigh")
        return c->limitHigh;
    if (state == "manual")
        return c->manual;
    if (state == "fail")
        return c->fail;
    if (state == "sp2")
        return c->sp2;
    if (state == "off")
        return c->off;
    if (state == "celsius" || state == "fahrenheit")
        return Holds(*c, "fahrenheit", false) == (state == "fahrenheit");
    return false;
}

double CSimFirmware::ValueOf(const std::string& name) const
{
    std::string v;
    const Channel* c = ChannelOf(name, v);
    return c ? ChannelValue(*c, v) : 0.0;
}

double CSimFirmware::ChannelValue(const Channel& c, const std::string& v)
{
    return v == "y"      ? c.y
           : v == "x"    ? c.x
           : v == "w"    ? c.w
           : v == "heat" ? std::max(0.0, c.y)
           : v == "cool" ? std::max(0.0, -c.y)
           : v == "xw"   ? c.x - c.w
           : v == "xmin" ? c.xmin
           : v == "xmax" ? c.xmax
                         : 0.0;
}

// Display A the process value, display B the setpoint of the first channel, in the
// decimals of the entry of the role "dp" (0 to 3) or else the setpoint's, while they fit
// four digits.
void CSimFirmware::Display(const Channel& c)
{
    const long sp = Role(c, "sp1");
    int decimals = sp >= 0 ? std::max(0, m_lib.GetFamily().entries[static_cast<size_t>(sp)].decimals) : 0;
    if (Role(c, "dp") >= 0) {
        const double dp = Value(c, "dp", 0);
        decimals = std::isfinite(dp) ? static_cast<int>(std::clamp(dp, 0.0, 3.0)) : 0;
    }
    auto format = [&](size_t at, double v) {
        char text[kDisplayField] = {};
        int d = decimals;
        while (d > 0 && std::abs(v) * std::pow(10.0, d) >= 9999.5)
            --d;
        std::snprintf(text, sizeof text, "%.*f", d, v);
        std::memset(m_status.data() + at, 0, kDisplayField);
        std::memcpy(m_status.data() + at, text, std::strlen(text));
    };
    if (c.fail) {
        std::memset(m_status.data() + kStatusDisplay1, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusDisplay1, "----", 4);
    } else
        format(kStatusDisplay1, c.x);
    if (m_config.dotsWidth > 0 && Holds(c, "dotdisplay", true)) {
        DrawDots(c);
        return;
    }
    if (!m_config.lcd.empty()) {
        // LCD line 1: the value's letter and the value, one decimal.
        char text[kDisplayField] = {};
        const double v = ValueOf(m_config.lcd);
        std::snprintf(text, sizeof text, "%c %.1f", std::toupper(static_cast<unsigned char>(m_config.lcd.front())),
                      std::isfinite(v) ? std::clamp(v, -99999.0, 99999.0) : 0.0);
        std::memset(m_status.data() + kStatusText1, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusText1, text, std::strlen(text));
    }
    if (!m_config.display2.empty()) {
        // A measuring device: display B shows the value its statement names, or nothing.
        if (m_config.display2 == "none")
            std::memset(m_status.data() + kStatusDisplay2, 0, kDisplayField);
        else
            format(kStatusDisplay2, ChannelValue(c, m_config.display2));
    } else if (c.manual) {
        char text[kDisplayField] = {};
        std::snprintf(text, sizeof text, "H%.0f", c.manualY);
        std::memset(m_status.data() + kStatusDisplay2, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusDisplay2, text, std::strlen(text));
    } else if (c.off) {
        std::memset(m_status.data() + kStatusDisplay2, 0, kDisplayField);
        std::memcpy(m_status.data() + kStatusDisplay2, "oFF", 3);
    } else
        format(kStatusDisplay2, c.w);
}

void CSimFirmware::Record(const Channel& c)
{
    uint8_t* r = m_records.data() + kRecordSize * static_cast<size_t>(c.number - 1);
    std::memset(r, 0, kRecordSize);
    const double x = c.x, w = c.w, y = c.y;
    const bool fail = c.fail;
    const double low = m_config.rangeLow, high = m_config.rangeHigh;
    PutFloat(r, kRecRangeStart, low);
    PutFloat(r, kRecRangeEnd, high);
    PutFloat(r, kRecActuatorTime, m_config.actuatorTime);
    const bool continuous = Holds(c, "continuous", false);
    PutFloat(r, kRecHeat, continuous && y > 0 ? y : 0.0);
    PutFloat(r, kRecCool, continuous && y < 0 ? -y : 0.0);
    const int n = std::max(1, m_config.subSamples);
    PutFloat(r, kRecStepTime, m_config.periodMs / 1000.0 / n);
    PutFloat(r, kRecTrend32, ChannelValue(c, m_config.trendValues[0]));
    PutFloat(r, kRecTrend36, ChannelValue(c, m_config.trendValues[1]));
    const double analog[kRecAnalogBlocks][3] = {
        {fail ? low : x, low, high},
        {w, low, high},
        {y, -100, 100},
        {x - w, -0.05 * (high - low), 0.05 * (high - low)},
        // The device's further inputs, each under the name its trend channel gives it.
        {RecordInput(c, m_config.recordInputs[0]), low, high},
        {RecordInput(c, m_config.recordInputs[1]), low, high},
        {RecordInput(c, m_config.recordInputs[2]), low, high},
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
    // in use, 174/175 digital inputs 0 and 1. The outputs and inputs are the device's:
    // the first channel's record carries them.
    r[147] = c.manual;
    r[148] = c.off;
    r[149] = c.fail;
    r[150] = c.tuning.running;
    r[152] = c.sp2;
    r[154] = c.limit;
    r[155] = c.subSamples > 0 ? c.heat[static_cast<size_t>(c.subSamples - 1)] : 0;
    r[156] = c.subSamples > 0 ? c.cool[static_cast<size_t>(c.subSamples - 1)] : 0;
    r[157] = c.limit ? 2 : 0;
    r[165] = c.interfaceSet;
    if (c.number == 1) {
        for (size_t i = 0; i < m_config.digitalOut.size() && 160 + i < 164; ++i)
            r[160 + i] = StateOf(m_config.digitalOut[i]) ? 1 : 0;
        r[174] = m_bDigitalIn[0];
        r[175] = m_bDigitalIn[1];
    }
    const int32_t count = c.subSamples;
    std::memcpy(r + kRecSubSamples, &count, 4);
    std::memcpy(r + kRecHeatSwitch, c.heat.data(), kMaxSubSamples);
    std::memcpy(r + kRecCoolSwitch, c.cool.data(), kMaxSubSamples);
    PutFloat(r, kRecTrend258, Value(c, "xphys", x));
}

double CSimFirmware::RecordInput(const Channel& c, const std::string& v) const
{
    const int n = InputNumber(v);
    if (n == 0)
        return ChannelValue(c, v);
    // The channel's own input: what it measured.
    if (n == c.number)
        return c.fail ? 0.0 : Value(c, "xphys", c.x);
    if (n > m_config.analogIn || !m_pCycleInput)
        return 0.0;
    const uint8_t* record = m_pCycleInput + kInputRecordSize * static_cast<size_t>(n - 1);
    if (GetU16(record, kRecordEmpty) != 0 || GetU16(record, kRecordPrefixF) != 0)
        return 0.0;
    const double value = GetFloat(record, kRecordValue);
    return std::isfinite(value) ? value : 0.0;
}

void CSimFirmware::FillPanel(uint8_t* panel) const
{
    if (!m_config.present)
        return;
    if (m_config.slotPanel) {
        FillSlotPanel(panel);
        return;
    }
    for (int i = 0; i < m_config.analogIn; ++i)
        Put16(panel, kPanelAnalogIn + 2 * static_cast<size_t>(i), 1);
    for (int i = 0; i < m_config.digitalIn; ++i)
        Put16(panel, kPanelDigitalIn + 2 * static_cast<size_t>(i), 1);
    // Outputs the device's options leave out are not shown.
    const Channel& c = m_channels.front();
    if (Holds(c, "showanalogout", true))
        for (size_t i = 0; i < m_config.analogOut.size(); ++i)
            Put16(panel, kPanelAnalogOut + 2 * i, 1);
    if (Holds(c, "showdigitalout", true))
        for (size_t i = 0; i < m_config.digitalOut.size(); ++i)
            Put16(panel, kPanelDigitalOut + 2 * i, 1);
}

// One channel's control: process value, manual, setpoint, output, limit and its signals.
void CSimFirmware::Control(Channel& c, const uint8_t* input, bool hold, double dt)
{
    bool fail = false;
    const double x = MeasuredValue(c, input, fail);
    c.fail = fail;
    // The digital-input functions act on the channels whose condition says they follow them.
    c.off = Holds(c, "off", false) || (m_bInputOff && Holds(c, "inputoff", false));
    const bool manualAllowed = Holds(c, "manual", true);
    c.sp2 = m_config.digitalIn > 0 && GetU16(input, kInputDigital) != 0 && Role(c, "sp2") >= 0;
    // Manual by the channel's entry: taken over bumpless, the output then follows the
    // manual output entry.
    const bool byEntry =
        manualAllowed && !c.off && (Holds(c, "manualon", false) || (m_bInputManual && Holds(c, "inputmanual", false)));
    if (byEntry && !c.manualEntry && !c.manualKey) {
        c.manualY = c.y;
        Put(c, "ymanual", c.manualY);
    } else if (!byEntry && c.manualEntry && !c.manualKey)
        c.first = true;
    c.manualEntry = byEntry;
    c.manual = c.manualKey || c.manualEntry;
    if (!hold && c.number == 1) {
        Keys(c, input, manualAllowed);
        Keypad(c, input);
    }
    if (c.manual && Role(c, "ymanual") >= 0)
        c.manualY = std::clamp(Value(c, "ymanual", c.manualY), Holds(c, "heatcool", false) ? -100.0 : 0.0, 100.0);

    // The effective setpoint: the interface setpoint once one was written, else SP2 while
    // digital input 0 is on, else SP1; held to the setpoint limits.
    double w = c.interfaceSet ? Value(c, "spinterface", 0) : Value(c, c.sp2 ? "sp2" : "sp1", 0);
    // Boost: the setpoint raised by the boost value while the function's input is on.
    if (m_bInputBoost && Holds(c, "inputboost", false))
        w += Value(c, "boost", 0);
    const double spLow = Value(c, "splow", -1e30), spHigh = Value(c, "sphigh", 1e30);
    if (spLow <= spHigh)
        w = std::clamp(w, spLow, spHigh);

    // A self-tuning ends when the channel goes to manual, off or into sensor failure; it
    // waits while the device is stopped.
    if (c.tuning.running && (c.manual || c.off || fail))
        FinishTuning(c, false);
    double y = 0;
    if (hold || c.off)
        y = 0;
    else if (c.manual)
        y = c.manualY;
    else if (fail)
        y = 0;
    else if (SelfTuning(c, x, w, dt, y)) {
        // The output is the tuning's step.
    } else if (Holds(c, "onoff", false)) {
        const double hyst = std::max(0.0, Value(c, "hyst", 1));
        const bool direct = Holds(c, "direct", false);
        const double e = direct ? x - w : w - x;
        const bool wasOn = c.y > 0;
        y = (e >= hyst || (wasOn && e > 0)) ? 100 : 0;
    } else
        y = Pid(c, w, x, dt);
    if (!hold && !c.manual)
        c.manualY = y;
    c.y = y;
    c.x = x;
    c.w = w;
    Outputs(c, y, hold);

    Limits(c, x, fail, hold ? 0.0 : dt);

    Put(c, "status", StatusWord(c));
    Put(c, "x", fail ? 0 : x);
    Put(c, "w", w);
    Put(c, "y", y);
    Put(c, "yout", std::max(0.0, y));
    Put(c, "xw", fail ? 0 : x - w);
    Put(c, "fail", fail ? 1 : 0);
    Put(c, "limstatus", c.limitLow ? m_config.limitCodeLow : c.limitHigh ? m_config.limitCodeHigh : 0);
    HeatingCurrent(c);
    // The lowest and highest value: from the first valid value on, each set back to the
    // present value by a 1 written to its reset entry.
    const bool resetMin = TakePulse(c, "resetmin"), resetMax = TakePulse(c, "resetmax");
    if (!fail) {
        c.xmin = !c.seenX || resetMin ? x : std::min(c.xmin, x);
        c.xmax = !c.seenX || resetMax ? x : std::max(c.xmax, x);
        c.seenX = true;
    }
    if (c.seenX) {
        Put(c, "xmin", c.xmin);
        Put(c, "xmax", c.xmax);
    }
}

// A command entry written with a value other than 0: taken (back to 0) and reported once.
bool CSimFirmware::TakePulse(const Channel& c, const char* role)
{
    if (Role(c, role) < 0 || Value(c, role, 0) == 0)
        return false;
    Put(c, role, 0);
    return true;
}

// Limit 1: a high alarm ("limit": on above the value, off again at the value less the
// hysteresis) and a low alarm ("limitlow": on below the value, off again at the value plus
// the hysteresis), each unless its value is off; none on a sensor failure or while the
// condition "limitoff" holds. With an on-delay ("limitdelay", s) a side comes on only once
// its condition has held that long; it goes off at once. `dt` is 0 while the device is
// stopped, so the delay stands with the clock.
void CSimFirmware::Limits(Channel& c, double x, bool fail, double dt)
{
    const bool active = !fail && !Holds(c, "limitoff", false);
    const double high = Value(c, "limit", kOff), low = Value(c, "limitlow", kOff);
    const double hyst = std::max(0.0, Value(c, "limithyst", 1));
    const double delay = std::max(0.0, Value(c, "limitdelay", 0));
    const bool wantHigh = active && high != kOff && (c.limitHigh ? x > high - hyst : x > high);
    const bool wantLow = active && low != kOff && (c.limitLow ? x < low + hyst : x < low);
    auto follow = [&](bool want, bool& on, double& heldFor) {
        if (!want) {
            on = false;
            heldFor = 0;
        } else if (!on) {
            // Counted in cycles of the period, so that a delay of n periods takes n cycles.
            heldFor += dt;
            on = heldFor >= delay - 1e-9;
        }
    };
    follow(wantHigh, c.limitHigh, c.limitHighFor);
    follow(wantLow, c.limitLow, c.limitLowFor);
    c.limit = c.limitHigh || c.limitLow;
}

int CSimFirmware::StatusWord(const Channel& c)
{
    int status = 0;
    status |= c.heatOn ? kStatusHeat : 0;
    status |= c.coolOn ? kStatusCool : 0;
    status |= c.fail ? kStatusFail : 0;
    status |= c.manual ? kStatusManual : 0;
    status |= c.sp2 ? kStatusSp2 : 0;
    status |= c.limit ? kStatusLimit : 0;
    status |= c.off ? kStatusOff : 0;
    return status;
}

// The controller values of the channels into the status blocks, the limit states into the
// alarm words (two channels a word, the odd channel in the low byte; bits 0-1 limit 1,
// bit 7 the heating-current alarm).
void CSimFirmware::StatusBlocks()
{
    for (const BlockCell& cell : m_blockCells) {
        const Channel& c = m_channels[static_cast<size_t>(cell.channel)];
        const std::string& v = m_config.statusValues[static_cast<size_t>(cell.value)];
        const double value = v == "status" ? StatusWord(c)
                             : v == "y"    ? c.y
                             : v == "x"    ? (c.fail ? 0.0 : c.x)
                             : v == "w"    ? c.w
                             : v == "xw"   ? (c.fail ? 0.0 : c.x - c.w)
                                           : 0.0;
        m_lib.PutNumber(static_cast<size_t>(cell.entry), value);
    }
    for (size_t w = 0; w < m_alarmWords.size(); ++w) {
        if (m_alarmWords[w] < 0)
            continue;
        int word = 0;
        for (size_t k = 0; k < 2 && 2 * w + k < m_channels.size(); ++k)
            word |= ((m_channels[2 * w + k].limit ? 1 : 0) | (m_channels[2 * w + k].heatAlarm ? 0x80 : 0)) << (8 * k);
        m_lib.PutNumber(static_cast<size_t>(m_alarmWords[w]), word);
    }
}

// A slot system's digital-input functions: the function at place e of the digital-input
// table is on while the module grid's input e is set ("Off", "Boost", "A/H"; the others
// have no action in the simulation).
void CSimFirmware::InputFunctions(const uint8_t* input)
{
    m_bInputOff = m_bInputBoost = m_bInputManual = false;
    if (!m_config.slotPanel || m_config.slotInputs.empty())
        return;
    const SlotTables tables = Tables();
    for (size_t e = 0; e < tables.digitalIn.size() && e < 64; ++e) {
        if (GetU16(input, kInputDigital + 2 * e) == 0)
            continue;
        const std::string& name = tables.digitalIn[e].name;
        m_bInputOff = m_bInputOff || name == "Off";
        m_bInputBoost = m_bInputBoost || name == "Boost";
        m_bInputManual = m_bInputManual || name == "A/H";
    }
}

void CSimFirmware::Cycle(const uint8_t* input, bool hold)
{
    if (!m_config.present)
        return;
    UpdateLock();
    const double dt = m_config.periodMs / 1000.0;
    if (!hold)
        ++m_nCycles;
    for (int k = 0; k < 2; ++k)
        m_bDigitalIn[k] = m_config.digitalIn > k && GetU16(input, kInputDigital + 2 * static_cast<size_t>(k)) != 0;
    InputFunctions(input);
    for (Channel& c : m_channels)
        Control(c, input, hold, dt);
    StatusBlocks();

    // Status image: analog and digital outputs, LEDs, displays.
    std::fill(m_status.begin(), m_status.end(), 0);
    for (size_t i = 0; i < m_config.analogOut.size(); ++i)
        PutFloat(m_status.data(), kStatusAnalogOut + 4 * i, ValueOf(m_config.analogOut[i]));
    for (size_t i = 0; i < m_config.digitalOut.size(); ++i)
        Put16(m_status.data(), kStatusDigitalOut + 2 * i, StateOf(m_config.digitalOut[i]) ? 1 : 0);
    for (size_t i = 0; i < m_config.leds.size(); ++i)
        Put16(m_status.data(), kStatusLed + 2 * i, StateOf(m_config.leds[i]) ? 1 : 0);
    if (m_config.slotPanel) {
        // A slot system's outputs are its module tables' entries.
        const SlotTables tables = Tables();
        for (size_t e = 0; e < tables.analogOut.size(); ++e)
            PutFloat(m_status.data(), kStatusAnalogOut + 4 * e, SlotValue(tables.analogOut[e]));
        for (size_t e = 0; e < tables.digitalOut.size(); ++e)
            Put16(m_status.data(), kStatusDigitalOut + 2 * e, SlotState(tables.digitalOut[e]) ? 1 : 0);
    }
    Display(m_channels.front());
    m_pCycleInput = input;
    for (const Channel& c : m_channels)
        Record(c);
    m_pCycleInput = nullptr;
}

// ---- heating current and self-tuning ----------------------------------------------------------

// The heating current of a channel: its heating output times the rated current of its
// heater (0 while off, stopped or cooling). With an alarm limit (its "heatalarm" entry,
// off: none) the channel's heating-current alarm is set while it heats and its current
// stays below the limit, the way a broken heater shows.
void CSimFirmware::HeatingCurrent(Channel& c)
{
    c.heatAlarm = false;
    if (Role(c, "heatcurrent") < 0)
        return;
    const double rated = std::max(0.0, Value(c, "ratedcurrent", 0));
    const double current = c.off ? 0.0 : std::max(0.0, c.y) / 100.0 * rated;
    Put(c, "heatcurrent", current);
    const double limit = Value(c, "heatalarm", kOff);
    c.heatAlarm = limit != kOff && !c.off && c.y > 0 && current < limit;
}

namespace {
// Tuning states in the fourth tuning value.
constexpr double kTuneRunning = 1, kTuneDone = 2, kTuneFailed = 3;
// A self-tuning gives up after four simulated hours.
constexpr double kTuneLimit = 4 * 3600.0;
} // namespace

// Self-tuning by the step response: the output steps to its maximum; the firmware follows
// the slope of the process value (filtered over 2 s) and finds its steepest point. Once
// the slope has fallen to 70 % of that (past the turning point) or the process value has
// reached the setpoint, the tangent at the steepest point gives the delay time L and the
// rate R (units per s and % output), and the rules of Ziegler and Nichols the values:
// Pb = 1.2^-1 * R * L * 100 %, ti = 2 L, td = L / 2. True while the tuning drives the output.
bool CSimFirmware::SelfTuning(Channel& c, double x, double w, double dt, double& y)
{
    Channel::Tuning& t = c.tuning;
    if (!t.running) {
        if (Role(c, "tunestart") < 0 || Value(c, "tunestart", 0) == 0)
            return false;
        t = Channel::Tuning();
        t.running = true;
        t.x0 = t.lastX = x;
        const long first = Role(c, "tune");
        if (first >= 0)
            for (int k = 0; k < 4; ++k)
                if (const long e = m_lib.EntryById(m_lib.GetFamily().entries[static_cast<size_t>(first)].id + k);
                    e >= 0)
                    m_lib.PutNumber(static_cast<size_t>(e), k == 3 ? kTuneRunning : 0.0);
    }
    t.elapsed += dt;
    const double raw = (x - t.lastX) / dt;
    t.lastX = x;
    t.slope += (raw - t.slope) * std::min(1.0, dt / 2.0);
    if (t.slope > t.maxSlope) {
        t.maxSlope = t.slope;
        t.tAtMax = t.elapsed;
        t.xAtMax = x;
    }
    const bool pastTurn = t.maxSlope > 0 && t.elapsed > t.tAtMax && t.slope < 0.7 * t.maxSlope;
    const bool reached = x >= w;
    if (pastTurn || reached || t.elapsed > kTuneLimit) {
        FinishTuning(c, t.maxSlope > 0 && (pastTurn || reached));
        return false;
    }
    y = std::clamp(Value(c, "ymax", 100), 0.0, 100.0);
    return true;
}

// Ends a self-tuning: done, the found values and state 2 into the tuning values; failed
// (no rise, gave up, or ended by manual, off or a sensor failure), state 3. The start entry
// goes back to 0 and the controller takes over again from a fresh start.
void CSimFirmware::FinishTuning(Channel& c, bool done)
{
    Channel::Tuning& t = c.tuning;
    double values[4] = {0, 0, 0, kTuneFailed};
    if (done) {
        const double rate = t.maxSlope / 100.0; // units per s and % output
        const double delay = std::max(m_config.periodMs / 1000.0, t.tAtMax - (t.xAtMax - t.x0) / t.maxSlope);
        values[0] = std::round(rate * delay * 100.0 / 1.2 * 10) / 10;
        values[1] = std::round(2 * delay);
        values[2] = std::round(delay / 2);
        values[3] = kTuneDone;
    }
    const long first = Role(c, "tune");
    if (first >= 0)
        for (int k = 0; k < 4; ++k)
            if (const long e = m_lib.EntryById(m_lib.GetFamily().entries[static_cast<size_t>(first)].id + k); e >= 0)
                m_lib.PutNumber(static_cast<size_t>(e), values[k]);
    Put(c, "tunestart", 0);
    t.running = false;
    c.first = true;
    c.integral = 0;
}

// ---- the keypad and the dot picture (Hlm family) ------------------------------------------------

// Keypad keys 0-9 type digits, 10 the point, 11 the sign; 12 (Enter) makes the number the
// first setpoint (held to its limits), 13 clears it. A key counts when it goes down.
void CSimFirmware::Keypad(Channel& c, const uint8_t* input)
{
    std::array<uint16_t, 16> keys{};
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k] = GetU16(input, kInputKeypad + 2 * k);
    for (size_t k = 0; k < keys.size() && !KeysLocked(); ++k) {
        if (!keys[k] || m_lastKeypad[k])
            continue;
        if (k <= 9 && m_strTyped.size() < 7)
            m_strTyped += static_cast<char>('0' + k);
        else if (k == 10 && m_strTyped.find('.') == std::string::npos && m_strTyped.size() < 7)
            m_strTyped += m_strTyped.empty() || m_strTyped == "-" ? "0." : ".";
        else if (k == 11)
            m_strTyped = !m_strTyped.empty() && m_strTyped[0] == '-' ? m_strTyped.substr(1) : "-" + m_strTyped;
        else if (k == 12) {
            double v = 0;
            const long index = Role(c, "sp1");
            if (index >= 0 && ParseNumber(m_strTyped, v)) {
                const famdata::EntryDef& e = m_lib.GetFamily().entries[static_cast<size_t>(index)];
                Put(c, "sp1", std::clamp(v, e.min, e.max));
            }
            m_strTyped.clear();
        } else if (k == 13)
            m_strTyped.clear();
    }
    m_lastKeypad = keys;
}

namespace {
// A 5 x 7 font: seven rows of five dots (bit 4 the left one).
struct Glyph
{
    char c;
    uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'=', {0, 0, 0x1F, 0, 0x1F, 0, 0}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

// Text into a picture of `width` dots a row (bytes of 8 dots, the left one in bit 7), each
// font dot `scale` x `scale` dots; what leaves the picture is cut off.
void DrawText(uint8_t* picture, int width, int height, int x, int y, const std::string& text, int scale)
{
    for (char ch : text) {
        const Glyph* g = std::find_if(std::begin(kFont), std::end(kFont), [&](const Glyph& f) { return f.c == ch; });
        if (g != std::end(kFont))
            for (int r = 0; r < 7 * scale; ++r)
                for (int col = 0; col < 5 * scale; ++col) {
                    const int px = x + col, py = y + r;
                    if (px < 0 || py < 0 || px >= width || py >= height ||
                        !(g->rows[r / scale] & (0x10 >> (col / scale))))
                        continue;
                    picture[static_cast<size_t>(py * (width / 8) + px / 8)] |= static_cast<uint8_t>(0x80 >> (px % 8));
                }
        x += 6 * scale;
    }
}

std::string Fixed(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}
} // namespace

// The dot picture of the first channel: the process value large, the setpoint (in manual
// the manual output) and the output below, then the states, then the number being typed.
void CSimFirmware::DrawDots(const Channel& c)
{
    const int width = m_config.dotsWidth, height = m_config.dotsHeight;
    uint8_t* picture = m_status.data() + m_config.dotsAt;
    std::memset(picture, 0, static_cast<size_t>(width / 8 * height));
    const long sp = Role(c, "sp1");
    const int decimals = sp >= 0 ? std::clamp(m_lib.GetFamily().entries[static_cast<size_t>(sp)].decimals, 0, 3) : 0;
    const int big = height >= 80 ? 2 : 1;
    DrawText(picture, width, height, 2, 2, "X", 1);
    DrawText(picture, width, height, 10, 2, c.fail ? "----" : Fixed(c.x, decimals), big);
    int y = 4 + 7 * big + 4;
    if (c.manual)
        DrawText(picture, width, height, 2, y, "H " + Fixed(c.manualY, 1) + "%", 1);
    else
        DrawText(picture, width, height, 2, y, (c.off ? std::string("W OFF") : "W " + Fixed(c.w, decimals)), 1);
    y += 10;
    DrawText(picture, width, height, 2, y, "Y " + Fixed(c.y, 1) + "%", 1);
    y += 10;
    std::string states;
    const std::pair<bool, const char*> shown[] = {{c.manual, "MAN"}, {c.limit, "AL1"}, {c.sp2, "SP2"},
                                                  {c.off, "OFF"},    {c.fail, "FAIL"}, {c.tuning.running, "TUNE"}};
    for (const auto& [on, text] : shown)
        if (on)
            states += (states.empty() ? "" : " ") + std::string(text);
    DrawText(picture, width, height, 2, y, states, 1);
    if (!m_strTyped.empty())
        DrawText(picture, width, height, 2, height - 9, "SP1=" + m_strTyped, 1);
}

// ---- the panel of a slot system ------------------------------------------------------------

namespace {
// A setting as a whole number, held to the 16-bit range (what a slot, number, signal or
// zone entry can hold), also for values no entry should carry.
int Whole(double v)
{
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -32768.0, 32767.0)) : 0;
}
} // namespace

double CSimFirmware::EntryValue(const std::string& name, double fallback) const
{
    const long index = m_lib.EntryByName(name);
    return index < 0 ? fallback : m_lib.GetNumber(static_cast<size_t>(index));
}

// The module tables: analog input c - 1 is the input of channel c (its module reference;
// none: a free place), then the digital-input functions in their statement's order, then
// the outputs of the groups, switching signals (below 15) as digital outputs, continuous
// ones as analog outputs. Names: "X<channel>", the function's name, "Out<n>" counting all
// outputs of the groups.
CSimFirmware::SlotTables CSimFirmware::Tables() const
{
    SlotTables t;
    const int modules = static_cast<int>(m_lib.GetFamily().slots.size());
    auto place = [&](double module, double index) {
        return module >= 1 && module <= modules && index >= 1 && index <= 255;
    };
    for (const Channel& c : m_channels) {
        SlotSignal s;
        const double module = Value(c, "inputmodule", 0), index = Value(c, "inputindex", 0);
        if (place(module, index)) {
            s.module = static_cast<int>(module);
            s.index = static_cast<int>(index);
            s.name = "X" + std::to_string(c.number);
        }
        t.analogIn.push_back(s);
    }
    while (!t.analogIn.empty() && t.analogIn.back().module == 0)
        t.analogIn.pop_back();
    for (const SimFirmwareConfig::SlotInput& in : m_config.slotInputs) {
        const double module = EntryValue(in.module, 0), index = EntryValue(in.index, 0);
        if (place(module, index))
            t.digitalIn.push_back({static_cast<int>(module), static_cast<int>(index), in.name});
    }
    int n = 0;
    for (const SimFirmwareConfig::SlotOutputs& g : m_config.slotOutputs)
        for (int i = 1; i <= g.count; ++i) {
            ++n;
            const double module = EntryValue(SimFirmwareConfig::ForChannel(g.module, i), 0);
            const double index = EntryValue(SimFirmwareConfig::ForChannel(g.index, i), 0);
            const int signal = Whole(EntryValue(SimFirmwareConfig::ForChannel(g.signal, i), 0));
            if (!place(module, index) || signal <= 0)
                continue;
            SlotSignal s{static_cast<int>(module), static_cast<int>(index), "Out" + std::to_string(n), signal,
                         Whole(EntryValue(SimFirmwareConfig::ForChannel(g.zone, i), 0))};
            (signal < 15 ? t.digitalOut : t.analogOut).push_back(s);
        }
    return t;
}

// Switching signals of an output: of the zone's channel 1 heating, 2 cooling, 3 limit 1,
// 4 manual, 5 sensor failure; of the whole device 10 a limit of any channel, 11 a sensor
// failure of any channel.
bool CSimFirmware::SlotState(const SlotSignal& s) const
{
    if (s.signal >= 10) {
        for (const Channel& c : m_channels)
            if (s.signal == 10 ? c.limit : c.fail)
                return true;
        return false;
    }
    if (s.zone < 1 || s.zone > static_cast<int>(m_channels.size()))
        return false;
    const Channel& c = m_channels[static_cast<size_t>(s.zone - 1)];
    switch (s.signal) {
    case 1:
        return c.heatOn;
    case 2:
        return c.coolOn;
    case 3:
        return c.limit;
    case 4:
        return c.manual;
    case 5:
        return c.fail;
    default:
        return false;
    }
}

// Continuous signals: of the zone's channel 15 the heating output, 16 the cooling output
// (in %), 17 the process value; of the whole device 20 the largest heating output.
double CSimFirmware::SlotValue(const SlotSignal& s) const
{
    if (s.signal == 20) {
        double most = 0;
        for (const Channel& c : m_channels)
            most = std::max(most, c.y);
        return most;
    }
    if (s.zone < 1 || s.zone > static_cast<int>(m_channels.size()))
        return 0.0;
    const Channel& c = m_channels[static_cast<size_t>(s.zone - 1)];
    return s.signal == 15 ? std::max(0.0, c.y) : s.signal == 16 ? std::max(0.0, -c.y) : s.signal == 17 ? c.x : 0.0;
}

// The panel of a slot system: per slot a (0..20) its counts of analog inputs (2a), digital
// inputs (128 + 2a), analog outputs (256 + 2a) and digital outputs (384 + 2a) by its
// module kind; the tables of 64 places (module, number) at 512, 640, 768 and 896; the
// places' names, 32 bytes each, from 1024, 3072, 5120 and 7168.
void CSimFirmware::FillSlotPanel(uint8_t* panel) const
{
    const famdata::Family& family = m_lib.GetFamily();
    for (size_t a = 0; a < family.slots.size() && a < 64; ++a) {
        const std::array<int, 4> counts = m_lib.KindCounts(Whole(EntryValue(family.slots[a], 0)));
        for (size_t t = 0; t < 4; ++t)
            Put16(panel, 128 * t + 2 * a, counts[t]);
    }
    const SlotTables tables = Tables();
    const std::vector<SlotSignal>* lists[4] = {&tables.analogIn, &tables.digitalIn, &tables.analogOut,
                                               &tables.digitalOut};
    for (size_t t = 0; t < 4; ++t)
        for (size_t e = 0; e < lists[t]->size() && e < 64; ++e) {
            const SlotSignal& s = (*lists[t])[e];
            if (s.module == 0)
                continue;
            panel[512 + 128 * t + 2 * e] = static_cast<uint8_t>(s.module);
            panel[512 + 128 * t + 2 * e + 1] = static_cast<uint8_t>(s.index);
            const size_t name = 1024 + 2048 * t + 32 * e;
            std::memcpy(panel + name, s.name.data(), std::min<size_t>(s.name.size(), 31));
        }
}
