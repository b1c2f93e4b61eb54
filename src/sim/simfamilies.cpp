// The family simulations: trend set-ups, the per-cycle recording and the project
// storage of each family.
#include "sim/simfamilies.h"

#include "appcore/locstring.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/vyarchive.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using Setup = SSimTrendSetup;

// Red sits in the lowest byte: Rgb(0, 128, 0) is 0x008000 and Rgb(128, 0, 0) is 0x000080.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b)
{
    return r | g << 8 | b << 16;
}

// Colours for the first three curves, the ones shown at the start; SetupRecorder picks one of the
// two schemes by schemeR.
constexpr uint32_t kSchemeG[3] = {Rgb(0, 128, 0), Rgb(128, 0, 0), Rgb(0, 0, 128)};
constexpr uint32_t kSchemeR[3] = {Rgb(255, 0, 0), Rgb(0, 128, 0), Rgb(0, 0, 255)};

constexpr const char* kListL1 = "100;200;500;1000;2000;5000;10000;20000";
// Starts with 20 for the Qvx1 family, whose 20 ms mode records at a fifth of its 100 ms cycle.
constexpr const char* kListL20 = "20;100;200;500;1000;2000;5000;10000;20000";
constexpr const char* kListL50 = "50;100;200;500;1000;2000;5000;10000;20000";
constexpr const char* kListL500 = "500;1000;2000;5000;10000;20000";

constexpr unsigned kTitleText = 62923;
constexpr const char* kChannelTitle = "Trend %d (Simulation)";
// The two switch channels that take the sub-sample's switch states in 20 ms mode.
constexpr unsigned kHeatSwitchText = 62918;
constexpr unsigned kCoolSwitchText = 62919;

// The record field every analog text stands for.
int AnalogSource(unsigned text)
{
    // Results 0 to 6 are indexes that AnalogValue passes to U(); the kF constants select single
    // float fields instead. An unknown text falls back to index 0, the same as 62927.
    switch (text) {
    case 62927:
    case 62642:
        return 0;
    case 62924:
    case 62917:
        return 1;
    case 62929:
    case 62674:
        return 2;
    case 62928:
        return 3;
    case 62914:
    case 62661:
    case 63035:
        return 4;
    case 62915:
    case 62662:
    case 63036:
        return 5;
    case 62916:
    case 62644:
        return 6;
    case 63165:
        return Setup::kF258;
    case 62671:
        return Setup::kF32;
    case 62670:
        return Setup::kF36;
    default:
        return 0;
    }
}

// Finds the record byte for a switch text and whether its state counts as on only at the value 2.
// For 62900 that is byte 157, where 2 records as 1 and 1 records as 0. An unknown text gets byte
// 0.
Setup::SDigital Digital(unsigned text)
{
    struct
    {
        unsigned text;
        int byte;
        bool two;
    } static const table[] = {{62900, 157, true},  {62901, 158, true},  {62902, 159, true},  {62908, 147, false},
                              {62925, 148, false}, {62926, 149, false}, {62930, 150, false}, {62909, 152, false},
                              {62911, 153, false}, {62920, 154, false}, {62918, 155, false}, {62919, 156, false},
                              {62907, 165, false}, {62922, 174, false}, {62913, 175, false}, {62906, 160, false},
                              {62905, 161, false}, {62903, 162, false}, {62904, 163, false}};
    for (const auto& t : table)
        if (t.text == text)
            return {text, t.byte, t.two};
    return {text, 0, false};
}

// Leaves the colour and the hidden flag at their defaults; callers that need others set them on
// the returned value.
Setup::SAnalog A(unsigned text, int range, float low, float high)
{
    return {text, AnalogSource(text), range, low, high};
}

std::vector<Setup::SDigital> Digitals(std::initializer_list<unsigned> texts)
{
    std::vector<Setup::SDigital> out;
    for (unsigned t : texts)
        out.push_back(Digital(t));
    return out;
}

constexpr int kDev = Setup::kRangeDeviation;
constexpr int kFix = Setup::kRangeFixed;

// The controller set-up shared by the Qvx1, Hlm and multi-channel families: setpoint,
// process value, output and deviation first.
std::vector<Setup::SAnalog> ControllerAnalogs()
{
    return {A(62924, 1, 0, 900), A(62927, 0, 0, 900), A(62929, 2, -100, 100), A(62928, kDev, -50, 50)};
}

// Built once on first use and then copied into each set-up, so changing one set-up does not touch
// the shared list.
const std::vector<Setup::SDigital>& QvxDigitals()
{
    static const std::vector<Setup::SDigital> d =
        Digitals({62900, 62901, 62902, 62908, 62926, 62925, 62930, 62909, 62911, 62918, 62919, 62920});
    return d;
}

Setup QvxSetup(bool withF258)
{
    Setup s;
    s.section = "Trend.Sim.Qvx1";
    s.analog = ControllerAnalogs();
    s.analog.push_back(A(62914, kFix, 0, 900));
    s.analog.push_back(A(62915, kFix, 0, 900));
    s.analog.push_back(A(62916, kFix, 0, 900));
    // This is the eighth curve, the last one SetupRecorder and Record accept; a further curve
    // would be cut off.
    if (withF258)
        s.analog.push_back(A(63165, kFix, 0, 900));
    s.digital = QvxDigitals();
    return s;
}

// Picks curves and switches by device type. The helper fy sets what the FY, LP and TX types share,
// so anything a case adds must come after it, since fy assigns the analog list anew.
Setup SintaSetup(int type)
{
    Setup s;
    s.cycleList = kListL1;
    s.span = 10;
    auto fy = [&](const char* section, std::initializer_list<unsigned> digital) {
        s.section = section;
        s.analog = {A(62642, 4, 0, 900), A(62671, 4, 0, 900), A(62670, 4, 0, 900), A(62674, 2, 0, 100),
                    A(62661, 4, 0, 900)};
        s.digital = Digitals(digital);
    };
    switch (type) {
    case TYPE_FY45:
        fy("Trend.Dev.FY45", {62900, 62901, 62902, 62922, 62913});
        s.analog.push_back(A(62662, 5, 0, 900));
        s.analog.push_back(A(62644, 6, 0, 900));
        break;
    case TYPE_WD45: {
        s.section = "Trend.Sim.WD45";
        // Only the first two curves bring their own colour; the third takes its colour from the
        // scheme.
        Setup::SAnalog first = A(62917, 1, 0, 900);
        first.colour = Rgb(0, 128, 0);
        Setup::SAnalog second = A(62642, 4, 0, 900);
        second.colour = Rgb(128, 0, 0);
        s.analog = {first, second, A(62674, 2, 0, 100), A(62661, 4, 0, 900), A(62662, 5, 0, 900)};
        s.digital = Digitals({62900, 62901, 62902});
        break;
    }
    case TYPE_FY35:
    case TYPE_FY35X:
        fy("Trend.Dev.FY35", {62900});
        break;
    case TYPE_LP45:
        fy("Trend.Dev.LP45", {62900, 62901, 62902, 62922, 62913});
        break;
    case TYPE_TX38:
        fy("Trend.Dev.TX38", {62900, 62901, 62902, 62922});
        break;
    // Also serves a simulation without a device, for which OnStart passes type 0.
    default:
        s.section = "Trend.Dev.QV45";
        s.analog = ControllerAnalogs();
        s.analog.push_back(A(62914, kFix, 0, 900));
        s.analog.push_back(A(62915, kFix, 0, 900));
        s.digital = Digitals({62900, 62901, 62902, 62908, 62926, 62925, 62930, 62909, 62911, 62918, 62919});
        break;
    }
    return s;
}

float AnalogValue(const SimChannelRecord& rec, int source)
{
    switch (source) {
    case Setup::kF32:
        return rec.F(32);
    case Setup::kF36:
        return rec.F(36);
    case Setup::kF258:
        return rec.F(258);
    default:
        return rec.U(source);
    }
}

} // namespace

// ---- the shared steps -----------------------------------------------------------------------

CSimulationFamily::CSimulationFamily(int channels, unsigned period, EArchive load, EArchive save)
    : m_eLoad(load), m_eSave(save)
{
    // The load and save layouts are separate because some families read one form and write
    // another: Sinta loads as C and saves as A, Qv800 loads as D and saves as E.
    m_nChannels = channels;
    m_nCyclePeriod = period;
}

// Null for a channel beyond the last one set up, as for Irv, which sets up none. The pointer leads
// into m_setups, so it must not be kept across a SetupRecorder call that grows the vector.
const SSimTrendSetup* CSimulationFamily::GetTrendSetup(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_setups.size() ? &m_setups[static_cast<size_t>(i)] : nullptr;
}

// Runs the base cycle, then the two hooks, and records last, so a family's RecordAll sees the
// state the hooks leave behind.
void CSimulationFamily::OnCycle()
{
    if (!RunBaseCycle())
        return; // the server is lost: no device, nothing to record
    OnChannelsRead();
    OnCycleDone();
    RecordAll();
}

// Keeps the set-up for Record and turns it into the recorder's names, colours, ranges and
// visibility. Both methods must number the curves alike, so they apply the same limits of 8 analog
// and 16 digital channels.
void CSimulationFamily::SetupRecorder(int i, const SSimTrendSetup& setup, const char* title, unsigned cycleMs,
                                      int periodMs)
{
    if (i < 0 || i >= kMaxChannels)
        return;
    // Only ever grows. Setting up channel 2 first would make three entries, with default set-ups
    // for 0 and 1.
    if (m_setups.size() <= static_cast<size_t>(i))
        m_setups.resize(static_cast<size_t>(i) + 1);
    m_setups[static_cast<size_t>(i)] = setup;
    CTrendRecorder& r = m_aTrend[static_cast<size_t>(i)];
    r.m_bInfinite = 1;
    r.m_bAbsTime = 0;
    r.m_bChangeTime = 0;
    r.m_strCycleList = setup.cycleList;
    r.m_nCycle = cycleMs;
    r.m_nPeriod = periodMs;
    r.m_strSection = setup.section;
    // Without a title the text resource is used; if that is missing or empty, the recorder keeps
    // the title it has.
    if (title) {
        r.m_strTitle = title;
    } else {
        CLocString text;
        if (const char* t = text.LoadRes(kTitleText); t && *t)
            r.m_strTitle = t;
    }
    const int analog = std::min<int>(static_cast<int>(setup.analog.size()), 8);
    const int digital = std::min<int>(static_cast<int>(setup.digital.size()), 16);
    r.m_nAnalog = analog;
    r.m_nDigital = digital;
    const uint32_t* scheme = setup.schemeR ? kSchemeR : kSchemeG;
    for (int k = 0; k < 8; ++k) {
        r.m_bAnalogVisible[k] = 0;
        if (k >= analog)
            continue;
        const auto& a = setup.analog[static_cast<size_t>(k)];
        CLocString text;
        const char* name = text.LoadRes(a.textId);
        r.m_strAnalogName[k] = name ? name : "";
        // At most the first three curves start visible, and a hidden one among them stays off
        // without the fourth taking its place.
        r.m_bAnalogVisible[k] = k < 3 && !a.hidden;
        // 0xFFFFFFFF means no colour of its own. Such a curve takes the scheme's colour if it is
        // one of the first three; a later one keeps the recorder's.
        if (a.colour != 0xFFFFFFFF)
            r.m_crAnalog[k] = a.colour;
        else if (k < 3)
            r.m_crAnalog[k] = scheme[k];
        // For curves with a record range or the deviation range, these limits last only until the
        // first Record; with kRangeFixed they stay.
        r.m_fAnalogMin[k] = a.low;
        r.m_fAnalogMax[k] = a.high;
    }
    for (int k = 0; k < 16; ++k) {
        // The first visibleDigital switches start visible: Qv800 has seven and sets 4, so the last
        // three are recorded but not shown.
        r.m_bDigitalVisible[k] = k < digital && k < setup.visibleDigital;
        if (k >= digital)
            continue;
        CLocString text;
        const char* name = text.LoadRes(setup.digital[static_cast<size_t>(k)].textId);
        r.m_strDigitalName[k] = name ? name : "";
    }
    r.m_nSpan = setup.span;
    // Settings are loaded only after Create has succeeded, and after the defaults above are in
    // place, so nothing here overwrites what was loaded.
    if (r.Create())
        r.LoadSettings();
}

// Copies one channel record into recorder i and advances it. The set-up index i and the record
// index are separate arguments, though the families here pass equal ones. With bPerSubSample the
// recorder advances once for each sub-sample instead of once per call.
void CSimulationFamily::Record(int i, int record, bool bPerSubSample)
{
    // A channel that was never set up is passed over silently, so recording before OnStart has
    // filled m_setups does nothing.
    if (i < 0 || static_cast<size_t>(i) >= m_setups.size() || record < 0 || record >= kMaxChannels)
        return;
    const SSimTrendSetup& setup = m_setups[static_cast<size_t>(i)];
    CTrendRecorder& r = m_aTrend[static_cast<size_t>(i)];
    int samples = 1;
    int heat = -1, cool = -1;
    {
        // The lock covers only the copying; it is released before Cycle, so the recorder's work
        // does not hold up others that need the record.
        std::lock_guard lock(m_lock);
        const SimChannelRecord& rec = m_aChannelRecord[record];
        const int analog = std::min<int>(static_cast<int>(setup.analog.size()), 8);
        for (int k = 0; k < analog; ++k) {
            const auto& a = setup.analog[static_cast<size_t>(k)];
            r.m_fAnalog[k] = AnalogValue(rec, a.source);
            // Ranges 0 to 6 take their limits from the record on each call, so the scale follows a
            // changed device range.
            if (a.range >= 0 && a.range <= 6) {
                r.m_fAnalogMin[k] = rec.L(a.range);
                r.m_fAnalogMax[k] = rec.H(a.range);
            } else if (a.range == Setup::kRangeDeviation) {
                // Five percent of the first curve's range to either side: 0 to 900 gives -45 to
                // 45. The loop has already refreshed curve 0 by then, so the deviation curve must
                // never be placed first.
                const float x = 0.05f * (r.m_fAnalogMax[0] - r.m_fAnalogMin[0]);
                r.m_fAnalogMin[k] = -x;
                r.m_fAnalogMax[k] = x;
            }
        }
        const int digital = std::min<int>(static_cast<int>(setup.digital.size()), 16);
        for (int k = 0; k < digital; ++k) {
            const auto& d = setup.digital[static_cast<size_t>(k)];
            const int8_t b = rec.B(static_cast<size_t>(d.byte));
            // With compareTwo only the state 2 counts as on; otherwise the byte is taken as it is,
            // not reduced to 0 or 1.
            r.m_bDigital[k] = static_cast<uint8_t>(d.compareTwo ? (b == 2 ? 1 : 0) : b);
            // Remembers where the two switch channels lie in this set-up; -1 means it has none,
            // and the sub-sample loop then leaves them out.
            if (d.textId == kHeatSwitchText)
                heat = k;
            else if (d.textId == kCoolSwitchText)
                cool = k;
        }
        if (bPerSubSample)
            samples = rec.SubSamples();
    }
    if (!bPerSubSample) {
        r.Cycle(true, false);
        return;
    }
    // Only the two switch channels change from one sub-sample to the next; the analog values and
    // the other switches repeat those copied above. A count of zero records nothing in this cycle.
    for (int s = 0; s < samples; ++s) {
        {
            // Taken anew for each sub-sample, so that Cycle again runs without the lock.
            std::lock_guard lock(m_lock);
            const SimChannelRecord& rec = m_aChannelRecord[record];
            if (heat >= 0)
                r.m_bDigital[heat] = static_cast<uint8_t>(rec.HeatSwitch(s));
            if (cool >= 0)
                r.m_bDigital[cool] = static_cast<uint8_t>(rec.CoolSwitch(s));
        }
        r.Cycle(true, false);
    }
}

// ---- project archive ------------------------------------------------------------------------

namespace {

// Pairs with kPlantParas by index, so both arrays must keep the same order. The names are the keys
// in the project, and changing one would leave stored values unread.
const char* const kPlantKeys[6] = {"HeatKp", "HeatTu", "HeatTg", "CoolKp", "CoolTu", "CoolTg"};
constexpr int kPlantParas[6] = {CPlantModelAdapter::kHeatGain, CPlantModelAdapter::kHeatTu,
                                CPlantModelAdapter::kHeatTg,   CPlantModelAdapter::kCoolGain,
                                CPlantModelAdapter::kCoolTu,   CPlantModelAdapter::kCoolTg};

// Suffixed("HeatKp", 2) gives "HeatKp.2", while 0 gives the bare "HeatKp".
std::string Suffixed(const char* key, int n)
{
    return n > 0 ? std::string(key) + "." + std::to_string(n) : std::string(key);
}

} // namespace

// Writes the EEPROM image, the trends and the plant parameters below the caller's section, then
// returns to that section. The image is refreshed from the server first where possible.
bool CSimulationFamily::SaveToProject(CVyArchive& ar)
{
    const std::string base = ar.GetCurrentPath();
    // Only E is numbered per channel when saving; D occurs in this file only as a load layout.
    const bool multi = m_eSave == EArchive::E;
    ar.OpenSection(".\\Simulation");
    {
        // The simulation's lock is taken before the link's, the same order as in LoadFromProject;
        // reversing it in one place could deadlock the two.
        std::lock_guard lock(m_lock);
        auto ex = m_link.Lock();
        // A lost server is not called at all; the length of -1 makes the next test skip the
        // reading.
        const int32_t size = IsServerLost() ? -1 : ex.Call(ECallFn::ImageLength, 0);
        if (size > 0 && static_cast<size_t>(size) <= callproto::kDataSize && ex.Call(ECallFn::ReadImage, 0) != -1) {
            std::vector<uint8_t> image(static_cast<size_t>(size));
            // The link is tested again after the copy, so bytes from a link that broke meanwhile
            // never replace the image already held.
            if (ex.GetBytes(0, image.data(), image.size()) && !m_link.IsBroken())
                m_vecProjectImage = std::move(image);
        }
        // A lost server leaves the image the project holds: the project keeps its values.
        if (!m_vecProjectImage.empty())
            ar.PutBinary("Eeprom", m_vecProjectImage.data(), m_vecProjectImage.size());
    }
    if (multi) {
        for (int i = 0; i < m_nChannels; ++i)
            m_aTrend[static_cast<size_t>(i)].SaveToProject(ar, i + 1);
    } else {
        m_aTrend[0].SaveToProject(ar, 0);
    }
    const std::string simPath = ar.GetCurrentPath();
    ar.OpenSection(".\\Plant");
    ar.PutString("Name", m_aPlantAdapter[0].m_strName);
    // B stores two plant adapters although it has one trend; the numbered layout has one adapter
    // per channel, the others a single one.
    const int adapters = multi ? m_nChannels : m_eSave == EArchive::B ? 2 : 1;
    for (int i = 0; i < adapters; ++i) {
        const CPlantModelAdapter& a = m_aPlantAdapter[static_cast<size_t>(i)];
        // A and B: the first adapter's keys bare, B's second with ".2"; E: all with ".n".
        const int suffix = multi ? i + 1 : i == 0 ? 0 : i + 1;
        for (int k = 0; k < 6; ++k)
            ar.PutFloat(Suffixed(kPlantKeys[k], suffix), a.m_afPara[kPlantParas[k]]);
    }
    ar.OpenSection(simPath);
    ar.OpenSection(base);
    return true;
}

// Mirrors SaveToProject, but lets missing entries pass: a value not found leaves the present one
// in force. False is returned only for layout C without a Simulation section.
bool CSimulationFamily::LoadFromProject(CVyArchive& ar)
{
    const std::string base = ar.GetCurrentPath();
    // Layout D uses numbered keys and trends like E; it differs only in the plant name, set
    // further down.
    const bool multi = m_eLoad == EArchive::D || m_eLoad == EArchive::E;
    if (!ar.EnterSection(".\\Simulation")) {
        // Returns before the server call at the end, so nothing is adopted in this case. The other
        // layouts go on without the section and still make that call.
        if (m_eLoad == EArchive::C)
            return false;
    } else {
        {
            std::lock_guard lock(m_lock);
            auto ex = m_link.Lock();
            // The stored image goes to the server only when it is exactly as long as the
            // server's own; anything else leaves the simulated EEPROM as it is.
            const int32_t size = ex.Call(ECallFn::ImageLength, 0);
            // As large as the data area, because the stored length is known only after reading; it
            // is cut to that length before it is kept.
            std::vector<uint8_t> image(callproto::kDataSize);
            size_t len = 0;
            if (size > 0 && ar.GetBinary("Eeprom", image.data(), image.size(), len) &&
                len == static_cast<size_t>(size) && ex.PutBytes(0, image.data(), len)) {
                // WriteImage acts on the bytes that PutBytes has just placed, so the two must stay
                // together under the same link lock.
                ex.Call(ECallFn::WriteImage, 0);
                image.resize(len);
                m_vecProjectImage = std::move(image);
            }
        }
        if (multi) {
            for (int i = 0; i < m_nChannels; ++i)
                m_aTrend[static_cast<size_t>(i)].LoadFromProject(ar, i + 1);
        } else {
            m_aTrend[0].LoadFromProject(ar, 0);
        }
        const std::string simPath = ar.GetCurrentPath();
        // A missing Plant section is no failure: the adapters keep their parameters and are still
        // initialised.
        const bool plant = ar.EnterSection(".\\Plant");
        const int adapters = multi ? m_nChannels : m_eLoad == EArchive::B ? 2 : 1;
        for (int i = 0; i < adapters; ++i) {
            CPlantModelAdapter& a = m_aPlantAdapter[static_cast<size_t>(i)];
            if (plant) {
                // One name is stored for the whole section, so each adapter receives the same one.
                // An absent key leaves the adapter's name alone.
                std::string name;
                if (ar.GetString("Name", name))
                    a.m_strName = name;
                // Applied after the stored name, so in this layout the fixed name wins.
                if (m_eLoad == EArchive::D)
                    a.m_strName = "(Project)";
                // The same numbering as on saving: in layout B the adapters read "HeatKp" and
                // "HeatKp.2", in D and E "HeatKp.1", "HeatKp.2" and so on.
                const int suffix = multi ? i + 1 : i == 0 ? 0 : i + 1;
                for (int k = 0; k < 6; ++k) {
                    float f = 0.0f;
                    if (ar.GetFloat(Suffixed(kPlantKeys[k], suffix), f))
                        a.m_afPara[kPlantParas[k]] = f;
                }
            }
            // Comes after the parameters are set, so the adapter starts from the loaded values.
            a.Init();
        }
        ar.EnterSection(simPath);
    }
    ar.EnterSection(base);
    // Made outside the block above, once its lock and the link's have been released, and whether
    // or not an image was stored.
    CallServer(ECallFn::AdoptIdentityOrImage, 0);
    return true;
}

// ---- Qvx1 -----------------------------------------------------------------------------------

CSimulationQvx1::CSimulationQvx1() : CSimulationFamily(1, 100, EArchive::A, EArchive::A) {}

// Chooses the curves by device type, then the recording interval. Without a device the type is 0,
// which leads to the plain Qvx set-up.
void CSimulationQvx1::OnStart()
{
    CSimulation::OnStart();
    const int type = m_pDevice ? m_pDevice->m_nType : 0;
    SSimTrendSetup s;
    bool trend20 = m_bTrend20;
    if (type == TYPE_WD40) {
        s.section = "Trend.Sim.Wd40";
        Setup::SAnalog first = A(62917, 1, 0, 900);
        first.colour = Rgb(0, 128, 0);
        // Written out in full because A() would map text 62914 to index 4.
        Setup::SAnalog second{62914, 0, 0, 0, 900, Rgb(128, 0, 0)}; // records U0 here
        s.analog = {first, second};
        s.digital = Digitals({62900, 62901, 62902});
    } else if (type == TYPE_N280) {
        s.section = "Trend.Sim.N280";
        // Stands third, where a curve would otherwise start visible, hence the flag. It is still
        // recorded.
        Setup::SAnalog hidden = A(62924, 1, 0, 900);
        hidden.hidden = true;
        s.analog = {A(62642, 0, 0, 900), A(62914, kFix, 0, 900), hidden, A(62929, 2, 0, 100), A(62928, kDev, -50, 50)};
        s.digital = Digitals({62900, 62901, 62902, 62909, 62918, 62922, 62913});
        // RecordAll excludes this type by the same test; the interval and the number of records
        // per cycle must agree.
        trend20 = false;
    } else {
        s = QvxSetup(type == TYPE_QV97);
    }
    s.cycleList = trend20 ? kListL20 : kListL1;
    // With the period of 100 this gives 20 ms, the first entry of kListL20.
    const unsigned cycle = trend20 ? m_nCyclePeriod / 5 : m_nCyclePeriod;
    SetupRecorder(0, s, nullptr, cycle, static_cast<int>(cycle));
}

void CSimulationQvx1::RecordAll()
{
    const int type = m_pDevice ? m_pDevice->m_nType : 0;
    Record(0, 0, m_bTrend20 && type != TYPE_N280);
}

// ---- Hlm ------------------------------------------------------------------------------------

CSimulationHLM::CSimulationHLM() : CSimulationFamily(2, 100, EArchive::B, EArchive::B) {}

// Two channels but a single recorder, fed from record 0. The Qvx set-up is taken over, and its
// section and cycle list are replaced before use.
void CSimulationHLM::OnStart()
{
    CSimulation::OnStart();
    SSimTrendSetup s = QvxSetup(false);
    s.section = "Trend.Sim.HLM";
    s.cycleList = kListL1;
    SetupRecorder(0, s, nullptr, m_nCyclePeriod, static_cast<int>(m_nCyclePeriod));
}

void CSimulationHLM::RecordAll()
{
    Record(0, 0, m_bTrend20);
}

// ---- Irv: the base cycle with its hooks, nothing recorded -----------------------------------

CSimulationIrv::CSimulationIrv() : CSimulationFamily(1, 100, EArchive::A, EArchive::A) {}

// ---- Sinta ----------------------------------------------------------------------------------

CSimulationSinta::CSimulationSinta() : CSimulationFamily(1, 100, EArchive::C, EArchive::A) {}

// One recorder at the plain cycle; the device type decides only which curves it holds.
void CSimulationSinta::OnStart()
{
    CSimulation::OnStart();
    SetupRecorder(0, SintaSetup(m_pDevice ? m_pDevice->m_nType : 0), nullptr, m_nCyclePeriod,
                  static_cast<int>(m_nCyclePeriod));
}

void CSimulationSinta::RecordAll()
{
    Record(0, 0, false);
}

// ---- Qv800 ----------------------------------------------------------------------------------

CSimulationQv800::CSimulationQv800() : CSimulationFamily(8, 63, EArchive::D, EArchive::E) {}

void CSimulationQv800::OnStart()
{
    const int type = m_pDevice ? m_pDevice->m_nType : 0;
    const bool qv816 = type == TYPE_QV816 || type == TYPE_VN816;
    // Set before the base class starts, so that it already finds the final channel count; the
    // constructor's 8 is only a starting value.
    m_nChannels = qv816 ? 16 : 8;
    CSimulation::OnStart();
    for (int i = 0; i < m_nChannels; ++i) {
        SSimTrendSetup s;
        char section[40], title[40];
        // Channels are numbered from 1 in sections and titles, so recorder 0 of a Qv816 uses
        // "Trend.Sim.Qv816.1".
        std::snprintf(section, sizeof section, qv816 ? "Trend.Sim.Qv816.%d" : "Trend.Sim.Qv800.%d", i + 1);
        std::snprintf(title, sizeof title, kChannelTitle, i + 1);
        s.analog = ControllerAnalogs();
        s.digital = Digitals({62906, 62905, 62903, 62904, 62908, 62926, 62911});
        for (auto& d : s.digital)
            d.compareTwo = false;
        s.schemeR = true;
        s.cycleList = kListL500;
        s.visibleDigital = 4;
        s.section = section;
        // The display cycle is eight periods, 8 * 63 = 504 ms, close to the first entry of
        // kListL500, while the period passed beside it stays 63.
        SetupRecorder(i, s, title, 8 * m_nCyclePeriod, static_cast<int>(m_nCyclePeriod));
    }
}

void CSimulationQv800::RecordAll()
{
    for (int i = 0; i < m_nChannels; ++i)
        Record(i, i, false);
}

// ---- Mrx ------------------------------------------------------------------------------------

CSimulationMrx::CSimulationMrx() : CSimulationFamily(30, 100, EArchive::E, EArchive::E) {}

void CSimulationMrx::OnStart()
{
    CSimulation::OnStart();
    // A missing device counts as an older version and gets only the four common curves.
    const bool v5 = m_pDevice && m_pDevice->m_nOpVersion >= 5;
    for (int i = 0; i < m_nChannels; ++i) {
        SSimTrendSetup s;
        char section[40], title[40];
        std::snprintf(section, sizeof section, "Trend.Sim.Mrx.%d", i + 1);
        std::snprintf(title, sizeof title, kChannelTitle, i + 1);
        s.analog = ControllerAnalogs();
        if (v5) {
            // These become curves five and six, so they are recorded but start hidden, and their
            // fixed limits are not replaced by Record.
            s.analog.push_back(A(63035, kFix, -50, 50));
            s.analog.push_back(A(63036, kFix, -100, 100));
        }
        s.digital = Digitals({62900, 62901, 62902, 62908, 62926, 62909, 62911, 62930, 62907, 62918, 62919, 62920});
        s.schemeR = true;
        s.cycleList = kListL1;
        s.section = section;
        SetupRecorder(i, s, title, m_nCyclePeriod, static_cast<int>(m_nCyclePeriod));
    }
}

void CSimulationMrx::RecordAll()
{
    for (int i = 0; i < m_nChannels; ++i)
        Record(i, i, false);
}

// ---- Npx ------------------------------------------------------------------------------------

CSimulationNpx::CSimulationNpx() : CSimulationFamily(8, 50, EArchive::E, EArchive::E) {}

// Besides the recorders, this family opens its relay port at the start, after the base class has
// started. Its cycle of 50 ms is the first entry of kListL50.
void CSimulationNpx::OnStart()
{
    CSimulation::OnStart();
    OpenPort(kRelayPort);
    for (int i = 0; i < m_nChannels; ++i) {
        SSimTrendSetup s;
        char section[40], title[40];
        std::snprintf(section, sizeof section, "Trend.Sim.Npx2.%d", i + 1);
        std::snprintf(title, sizeof title, kChannelTitle, i + 1);
        s.analog = ControllerAnalogs();
        s.digital = Digitals({62900, 62901, 62902, 62908, 62926, 62909, 62911, 62907, 62918, 62919, 62920});
        s.schemeR = true;
        s.cycleList = kListL50;
        s.section = section;
        SetupRecorder(i, s, title, m_nCyclePeriod, static_cast<int>(m_nCyclePeriod));
    }
}

// Channel i goes from record i to recorder i, one entry per cycle, for the same channel count that
// OnStart used.
void CSimulationNpx::RecordAll()
{
    for (int i = 0; i < m_nChannels; ++i)
        Record(i, i, false);
}
