// CPlantModel: the plant's texts, parameter items and their checks, settings and one
// model step under its lock.
#include "sim/plantmodel.h"

#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/vyarchive.h"
#include "platform/paths.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// Offsets of the plant texts from kPlantTextBase.
enum : unsigned {
    // These offsets are added to kPlantTextBase to look texts up in the library, so an entry must
    // keep its number; 46 has no name here.
    TX_MODEL_TYPE = 0,
    TX_HEATING = 1,
    TX_COOLING = 2,
    TX_TYPE_FIRST = 3, // 3..11: the nine model types
    TX_OFFSET = 12,
    TX_DISTURBANCE = 13,
    TX_CURVE = 14,
    TX_CURVE_FIRST = 15, // 15..18: square, sine, triangle, random
    TX_TARGET = 19,
    TX_TARGET_FIRST = 20, // 20..22: process value, heating, cooling
    TX_PERIOD = 23,
    TX_AMPLITUDE = 24,
    TX_ACTIVE = 25,
    TX_PULSE = 26,
    TX_PULSE_LEFT = 27,
    TX_PULSE_STRENGTH = 28,
    TX_GAIN = 29,
    TX_TU = 30,
    TX_TG = 31,
    TX_DEAD_TIME = 32,
    TX_ORDER = 33,
    TX_TIME_CONSTANT = 34,
    TX_DENOMINATOR = 35,
    TX_NUMERATOR = 36,
    TX_SAMPLE_TIME = 37,
    TX_WATER = 38,
    TX_WATER_OUTPUT = 39,
    TX_WATER_OUT_ZONE = 40,
    TX_WATER_OUT_WATER = 41,
    TX_SPACE = 42,
    TX_STATES = 43,
    TX_DEAD_HEAT = 44,
    TX_DEAD_COOL = 45,
    TX_INPUTS = 47,
    TX_OUTPUTS = 48,
    TX_MATRIX_A = 49,
    TX_ROW_A = 50,
    TX_MATRIX_B = 51,
    TX_ROW_B = 52,
    TX_MATRIX_C = 53,
    TX_ROW_C = 54,
    TX_MATRIX_D = 55,
    TX_ROW_D = 56,
    TX_THERMAL = 57,
    TX_THERMAL_OUTPUT = 58,
    TX_THERMAL_OUT_FEEDBACK = 59,
    TX_THERMAL_OUT_INNER = 60,
    TX_P1 = 61,
    TX_P2 = 62,
    TX_P3 = 63,
    TX_P4 = 64,
    TX_OUTPUT_ZONE = 65,
    TX_ZONE = 66,
    TX_ZONE_FIRST = 67, // 67..76: the ten values of a zone
};

// They are the coefficients of (15s + 1)(542s + 1) = 8130s² + 557s + 1, the two lags from which
// the typical values of types 4, 5 and 6 are derived.
constexpr double kT1T2 = 8130.0, kT1PlusT2 = 557.0; // 15 * 542, 15 + 542

std::string Digits(int n)
{
    return std::to_string(n);
}

std::string IndexName(char letter, int i)
{
    return std::string(1, letter) + std::to_string(i);
}

std::string MatrixName(char letter, int row, int column)
{
    return std::string(1, letter) + "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

// Range checks of an edit against the value before it: 0 unchanged, 1 changed and in
// range, 2 clamped (a value that is not a number becomes the lower limit).
int CheckRange(double& v, double prev, double lo, double hi)
{
    // An unchanged value is accepted even outside the limits, so a limit applies only to an edit.
    // With limits 0 and 1000, going from 500 to 1200 stores 1000 and returns 2.
    if (v == prev)
        return 0;
    // Written as a negation because ordered comparisons with NaN are false: NaN fails v >= lo and
    // lands on the lower limit, where a test of v < lo would let it through.
    if (!(v >= lo)) {
        v = lo;
        return 2;
    }
    if (v > hi) {
        v = hi;
        return 2;
    }
    return 1;
}

int CheckFree(double& v, double prev)
{
    if (v == prev)
        return 0;
    if (!std::isfinite(v)) {
        v = 0.0;
        return 2;
    }
    return 1;
}

int CheckInt(int& v, int prev, int lo, int hi)
{
    if (v == prev)
        return 0;
    if (v < lo) {
        v = lo;
        return 2;
    }
    if (v > hi) {
        v = hi;
        return 2;
    }
    return 1;
}

void SetTypicalSpace(PlantStateSpace& s, int type, double dt)
{
    // The two paths share the matrices: states 0 and 1 belong to input column 0, states 2 and 3 to
    // column 1, and the output row adds both. Entries not written below keep the struct's
    // defaults.
    s = PlantStateSpace{};
    s.nStates = 4;
    if (type == 5) {
        // Read as x' = Ax + Bu, each path settles with its second state equal to its input, so the
        // factor 12 in C is its static gain.
        s.adA[0][0] = s.adA[2][2] = -kT1PlusT2 / kT1T2;
        s.adA[0][1] = s.adA[2][3] = -1.0 / kT1T2;
        s.adA[1][0] = s.adA[3][2] = 1.0;
        s.adB[0][0] = s.adB[2][1] = 1.0 / kT1T2;
        s.adC[0][1] = s.adC[0][3] = 12.0;
    } else {
        // The same lags stepped by forward differences. 1 - A[0][0] - A[0][1] is dt²/8130, which
        // the dt² in C cancels, so the static gain is again 12. With dt = 0.1, A[0][0] is about
        // 1.99315 and the entries of C about 0.0000148.
        s.adA[0][0] = s.adA[2][2] = 2.0 - kT1PlusT2 * dt / kT1T2;
        s.adA[0][1] = s.adA[2][3] = (kT1PlusT2 * dt - dt * dt) / kT1T2 - 1.0;
        s.adA[1][0] = s.adA[3][2] = 1.0;
        s.adB[0][0] = s.adB[2][1] = 1.0;
        s.adC[0][1] = s.adC[0][3] = 12.0 * dt * dt / kT1T2;
    }
}

} // namespace

CPlantModel::CPlantModel()
{
    // Loaded before Create, which builds its lists with these texts. A failure is ignored: Text
    // then gives ids as labels.
    LoadTextLibrary(0);
    Create();
}

CPlantModel::~CPlantModel() = default;

bool CPlantModel::LoadTextLibrary(int languageIndex)
{
    if (languageIndex < 0 || languageIndex >= kLanguageCount)
        return false;
    const std::string name = std::string("Plant") + kLanguageLetters[languageIndex] + ".so";
    const auto file = platform::FindFileNoCase(platform::ProgramDir(), name);
    if (!file)
        return false;
    auto library = CUiLibrary::Load(*file);
    if (!library)
        return false;
    // Replaced only once the new library has loaded, so each failure above leaves the old texts in
    // use. Lists already built keep their old labels until they are built again.
    m_textLib = std::move(library);
    if (m_bCreated) {
        m_strHeatText = Text(TX_HEATING);
        m_strCoolText = Text(TX_COOLING);
    }
    return true;
}

// A label of the plant-text library. Without the library (or without the text) the
// label is the text's id, so that every value still has a name of its own.
std::string CPlantModel::Text(unsigned offset) const
{
    // The labels also serve as section and value names in ReadSettings and WriteSettings, so
    // stored settings are found again only under the same labels.
    if (m_textLib)
        if (auto text = m_textLib->GetString(kPlantTextBase + offset); text && !text->empty())
            return *text;
    return std::to_string(kPlantTextBase + offset);
}

std::string CPlantModel::TextNumber(unsigned offset, int number) const
{
    // The text is a format that takes the number. The fallback appends it instead, so that
    // numbered labels in one group, such as two time constants, stay distinct archive names.
    if (m_textLib)
        if (auto text = m_textLib->GetString(kPlantTextBase + offset); text && !text->empty())
            return FormatChecked(*text, {CFormatArg(number)});
    return std::to_string(kPlantTextBase + offset) + "_" + std::to_string(number);
}

void CPlantModel::Create()
{
    // The list items hold raw pointers into these blocks. A repeated call frees the old blocks, so
    // both lists must be rebuilt, which the two InitDefaults calls below do.
    m_pState = std::make_unique<CPlantState>();
    m_pParam = std::make_unique<PlantParamBlock>();
    m_pParamPrev = std::make_unique<PlantParamBlock>();
    m_pDisturb = std::make_unique<PlantDisturbBlock>();
    m_pDisturbPrev = std::make_unique<PlantDisturbBlock>();
    m_pPulse = std::make_unique<PlantPulseExtra>();
    m_pPulsePrev = std::make_unique<PlantPulseExtra>();
    m_bCreated = true;
    m_strHeatText = Text(TX_HEATING);
    m_strCoolText = Text(TX_COOLING);
    // All blocks must exist by now: BuildDisturbList reads the model type from m_pParam and, for
    // type 9, an address from m_pState.
    InitDefaults(kDisturbList);
    ApplySettings(kDisturbList);
    InitDefaults(kPlantList);
    m_dStepTime = 0.1;
    m_dActuatorTime = 60.0;
    m_dRangeStart = 0.0;
    m_dRangeEnd = 1200.0;
    m_nDirection = 1;
    m_nActuator = 0;
    // Comes after the settings above because it copies m_dStepTime, m_nActuator and
    // m_dActuatorTime into the block it hands to the state.
    ApplySettings(kPlantList);
    m_dProcessValue = m_pState->GetProcessValue();
    m_dOutput2 = m_pState->GetOutput2();
}

void CPlantModel::Step()
{
    PlantInputs in;
    in.nHeatSwitch = m_nHeatSwitch;
    in.nCoolSwitch = m_nCoolSwitch;
    in.dHeat = m_dHeat;
    in.dCool = m_dCool;
    in.nDirection = m_nDirection;
    in.nActuator = m_nActuator;
    in.dActuatorTime = m_dActuatorTime;
    in.dStepTime = m_dStepTime;
    in.dRangeStart = m_dRangeStart;
    in.dRangeEnd = m_dRangeEnd;
    m_pState->Step(in);
    m_dProcessValue = m_pState->GetProcessValue();
    m_dOutput2 = m_pState->GetOutput2();
}

void CPlantModel::RunLocked(const std::function<void()>& work)
{
    // The hook must run the work before it returns: RevertSettings reads the copied blocks
    // straight afterwards. Without a hook the work is called directly, with no lock taken here.
    if (m_runLocked)
        m_runLocked(work);
    else
        work();
}

bool CPlantModel::ApplySettings(int list)
{
    if (list == kPlantList) {
        // These three are members, not editable list values, so they enter the block at the moment
        // of applying. A later change of m_dStepTime does not recompute coefficients already
        // written for types 4 to 6.
        m_pParam->dStepTime = m_dStepTime;
        m_pParam->nActuator = m_nActuator;
        m_pParam->dActuatorTime = m_dActuatorTime;
        // Copy and reset share one locked call, so a step under the same lock never sees new
        // parameters with the old state.
        RunLocked([this] {
            m_pState->Applied() = *m_pParam;
            m_pState->Reset();
        });
        return true;
    }
    if (list == kDisturbList) {
        RunLocked([this] { m_pState->SetDisturbance(*m_pDisturb, *m_pPulse, true); });
        return true;
    }
    return false;
}

void CPlantModel::RevertSettings(int list)
{
    if (list == kDisturbList) {
        // Discards the edits by taking the applied blocks back. The previous values are then set
        // equal, so the next Validate finds no change.
        RunLocked([this] {
            *m_pDisturb = m_pState->GetDisturbance();
            *m_pPulse = m_pState->GetPulse();
        });
        *m_pDisturbPrev = *m_pDisturb;
        *m_pPulsePrev = *m_pPulse;
        BuildDisturbList();
    } else if (list == kPlantList) {
        RunLocked([this] { *m_pParam = m_pState->Applied(); });
        *m_pParamPrev = *m_pParam;
        // The previous block must equal the reverted one before this call; if the types differed,
        // the build would write the type's defaults over the values just restored.
        BuildPlantList();
    }
}

void CPlantModel::InitDefaults(int list)
{
    if (list == kDisturbList) {
        *m_pDisturb = PlantDisturbBlock{};
        *m_pPulse = PlantPulseExtra{};
        *m_pDisturbPrev = *m_pDisturb;
        *m_pPulsePrev = *m_pPulse;
        BuildDisturbList();
    } else if (list == kPlantList) {
        m_pParam->nModelType = 1;
        m_pParamPrev->nModelType = 0; // so that the type's defaults are written
        BuildPlantList();
    }
}

bool CPlantModel::IsDisturbanceActive() const
{
    if (!m_pState)
        return false;
    // Asks the state, not the edited blocks: a tick that has not been applied does not count.
    return m_pState->GetDisturbance().nActive != 0 || m_pState->GetPulse().nSwitch != 0;
}

int CPlantModel::GetItemCount(int list) const
{
    return static_cast<int>(List(list).size());
}

PlantParamItem* CPlantModel::GetItem(int list, int i)
{
    auto& items = List(list);
    // The pointer leads into the vector and goes stale with the next rebuild, for instance after
    // Validate has returned 3.
    return i >= 0 && i < static_cast<int>(items.size()) ? &items[static_cast<size_t>(i)] : nullptr;
}

const PlantParamItem* CPlantModel::GetItem(int list, int i) const
{
    const auto& items = List(list);
    return i >= 0 && i < static_cast<int>(items.size()) ? &items[static_cast<size_t>(i)] : nullptr;
}

// ---- list building ----

void CPlantModel::WriteTypeDefaults(int type)
{
    PlantParamBlock& p = *m_pParam;
    const double dt = m_pParam->dStepTime;
    switch (type) {
    case 1:
        for (auto& path : p.aTutg)
            path = PlantTutgPath{};
        break;
    case 2:
        p.dDeadHeat = p.dDeadCool = 0.0;
        for (auto& path : p.aLag)
            path = PlantLagPath{};
        break;
    case 3:
        p.dDeadHeat = p.dDeadCool = 0.0;
        for (auto& path : p.aTransfer)
            path = PlantTransferPath{};
        break;
    case 4:
        p.dDeadHeat = p.dDeadCool = 0.0;
        for (auto& path : p.aTransfer) {
            path = PlantTransferPath{};
            std::fill(std::begin(path.adA), std::end(path.adA), 0.0);
            std::fill(std::begin(path.adB), std::end(path.adB), 0.0);
            path.nDen = 2;
            path.nNum = 2;
            // The lags 15 and 542 by forward differences. With dt = 0.1 the three values are about
            // -1.993149, 0.993150 and 0.00000123. With a leading 1 the denominator sums to adB[2],
            // which is a static gain of 1.
            path.adA[0] = kT1PlusT2 * dt / kT1T2 - 2.0;
            path.adA[1] = (dt * dt - kT1PlusT2 * dt) / kT1T2 + 1.0;
            path.adB[2] = dt * dt / kT1T2;
        }
        break;
    case 5:
    case 6:
        p.dDeadHeat = p.dDeadCool = 0.0;
        SetTypicalSpace(p.space, type, dt);
        break;
    case 7:
        p.dOffset = 20.0;
        p.water = PlantWaterZone{};
        break;
    case 8:
        p.zones = PlantZones{};
        break;
    case 9:
        p.pulse = PlantPulseModel{};
        break;
    default:
        break;
    }
}

void CPlantModel::BuildPlantList()
{
    // Rebuilds the flat list from the block. A group item with a text opens a level and one with
    // an empty text closes it, so group and end calls must pair up, or ReadSettings and
    // WriteSettings would use the wrong section path. The last step makes the previous block equal
    // to the current one, so the next Validate starts from no change.
    PlantParamBlock& p = *m_pParam;
    auto& items = m_aParam;
    items.clear();
    auto add = [&](int type, std::string text, int* pi = nullptr, double* pd = nullptr, int value = 0) {
        PlantParamItem item;
        item.nType = type;
        item.strText = std::move(text);
        item.pInt = pi;
        item.pDouble = pd;
        item.nValue = value;
        items.push_back(std::move(item));
    };
    auto group = [&](std::string text) { add(PlantParamItem::kGroup, std::move(text)); };
    auto end = [&] { add(PlantParamItem::kGroup, std::string()); };
    auto number = [&](std::string text, double* v) { add(PlantParamItem::kNumber, std::move(text), nullptr, v); };
    auto shown = [&](std::string text, double* v) { add(PlantParamItem::kReadOnly, std::move(text), nullptr, v); };
    auto choice = [&](std::string text, int* v) { add(PlantParamItem::kChoice, std::move(text), v); };
    auto option = [&](std::string text, int value) {
        add(PlantParamItem::kOption, std::move(text), nullptr, nullptr, value);
    };
    auto orderChoice = [&](std::string text, int* v, int first, int last) {
        choice(std::move(text), v);
        for (int i = first; i <= last; ++i)
            option(Digits(i), i);
    };

    // The type comes first, and each order comes before its coefficients, because ReadSettings and
    // CopySettings walk the list while their edits rebuild what follows.
    choice(Text(TX_MODEL_TYPE), &p.nModelType);
    for (int t = 1; t <= kPlantTypeCount; ++t)
        option(Text(TX_TYPE_FIRST + t - 1), t);

    // ValidatePlant leaves the old type in the previous block, so a new type shows here and its
    // defaults are written once. A build after a change of order finds equal types and keeps the
    // entered values.
    const bool typeChanged = p.nModelType != m_pParamPrev->nModelType;
    if (p.nModelType < 1 || p.nModelType > kPlantTypeCount)
        p.nModelType = 1;
    const int type = p.nModelType;
    if (typeChanged) {
        // Zeroed before the defaults, because type 7 then sets its own offset of 20.
        p.dOffset = 0.0;
        WriteTypeDefaults(type);
    }
    if (type >= 2)
        number(Text(TX_OFFSET), &p.dOffset);

    const std::string pathText[2] = {m_strHeatText, m_strCoolText};
    double* dead[2] = {&p.dDeadHeat, &p.dDeadCool};
    auto transferPath = [&](int path) {
        PlantTransferPath& t = p.aTransfer[path];
        group(pathText[path]);
        number(Text(TX_DEAD_TIME), dead[path]);
        number(Text(TX_GAIN), &t.dGain);
        group(Text(TX_DENOMINATOR));
        orderChoice(Text(TX_ORDER), &t.nDen, 0, kPlantMaxOrder);
        // An order of n has n + 1 coefficients: order 2 lists a0, a1 and a2. The clamp bounds the
        // index even when the order has not been checked yet.
        for (int i = 0; i <= std::clamp(t.nDen, 0, kPlantMaxOrder); ++i)
            number(IndexName('a', i), &t.adA[i]);
        end();
        group(Text(TX_NUMERATOR));
        orderChoice(Text(TX_ORDER), &t.nNum, 0, std::clamp(t.nDen, 0, kPlantMaxOrder));
        for (int i = 0; i <= std::clamp(t.nNum, 0, kPlantMaxOrder); ++i)
            number(IndexName('b', i), &t.adB[i]);
        end();
        end();
    };
    auto matrix = [&](unsigned groupText, unsigned rowText, char letter, double* first, int rows, int columns,
                      int stride) {
        group(Text(groupText));
        // stride is the width of a row in storage, not the number of columns shown. In B, with a
        // stride of 2, b(3, 2) is first + 2 * 2 + 1 = first + 5; in A the rows lie kPlantMaxStates
        // apart even when n is 2.
        for (int r = 0; r < rows; ++r) {
            group(TextNumber(rowText, r + 1));
            for (int c = 0; c < columns; ++c)
                number(MatrixName(letter, r + 1, c + 1), first + r * stride + c);
            end();
        }
        end();
    };

    switch (type) {
    case 1:
        for (int path = 0; path < 2; ++path) {
            group(pathText[path]);
            number(Text(TX_GAIN), &p.aTutg[path].dGain);
            number(Text(TX_TU), &p.aTutg[path].dTu);
            number(Text(TX_TG), &p.aTutg[path].dTg);
            end();
        }
        break;
    case 2:
        for (int path = 0; path < 2; ++path) {
            PlantLagPath& lag = p.aLag[path];
            group(pathText[path]);
            number(Text(TX_DEAD_TIME), dead[path]);
            number(Text(TX_GAIN), &lag.dGain);
            orderChoice(Text(TX_ORDER), &lag.nOrder, 0, kPlantMaxOrder);
            for (int i = 0; i < std::clamp(lag.nOrder, 0, kPlantMaxOrder); ++i)
                number(TextNumber(TX_TIME_CONSTANT, i + 1), &lag.adT[i]);
            end();
        }
        break;
    case 3:
        transferPath(0), transferPath(1);
        break;
    case 4:
        // Read-only items are not stored, read or copied; this value follows m_dStepTime when the
        // settings are applied.
        shown(Text(TX_SAMPLE_TIME), &p.dStepTime);
        transferPath(0);
        transferPath(1);
        break;
    case 5:
    case 6: {
        PlantStateSpace& s = p.space;
        const int n = std::clamp(s.nStates, 1, kPlantMaxStates);
        number(Text(TX_DEAD_HEAT), &p.dDeadHeat);
        number(Text(TX_DEAD_COOL), &p.dDeadCool);
        if (type == 6)
            shown(Text(TX_SAMPLE_TIME), &p.dStepTime);
        group(Text(TX_SPACE));
        choice(Text(TX_STATES), &s.nStates);
        for (int i = 1; i <= kPlantMaxStates; ++i)
            option(Digits(i), i);
        shown(Text(TX_INPUTS), &s.dInputs);
        shown(Text(TX_OUTPUTS), &s.dOutputs);
        matrix(TX_MATRIX_A, TX_ROW_A, 'a', &s.adA[0][0], n, n, kPlantMaxStates);
        matrix(TX_MATRIX_B, TX_ROW_B, 'b', &s.adB[0][0], n, 2, 2);
        matrix(TX_MATRIX_C, TX_ROW_C, 'c', &s.adC[0][0], 1, n, kPlantMaxStates);
        matrix(TX_MATRIX_D, TX_ROW_D, 'c', &s.adD[0][0], 1, 2, 2);
        end();
        break;
    }
    case 7: {
        PlantWaterZone& w = p.water;
        group(Text(TX_WATER));
        choice(Text(TX_WATER_OUTPUT), &w.nChoice);
        option(Text(TX_WATER_OUT_ZONE), 0);
        option(Text(TX_WATER_OUT_WATER), 1);
        number("dM [kg]", &w.dM);
        number("dPhi [l/sek]", &w.dPhi);
        number("dP [kW]", &w.dP);
        number("dKk", &w.dKk);
        // The literal is split after \xB0 because a hex escape takes in all hex digits that follow
        // it, and the C of the unit is one.
        number("dTempKuehlwasser [\xC2\xB0"
               "C]",
               &w.dTempWater);
        number("dTWe [s]", &w.dTWe);
        number("dKWe", &w.dKWe);
        number("dT0We [\xC2\xB0"
               "C]",
               &w.dT0We);
        number("dKPu", &w.dKPu);
        end();
        break;
    }
    case 8:
        orderChoice(Text(TX_OUTPUT_ZONE), &p.zones.nOutputZone, 1, kPlantZones);
        for (int z = 0; z < kPlantZones; ++z) {
            PlantZone& zone = p.zones.aZone[z];
            // The array's order must match the texts at offsets 67 to 76, since values[i] gets the
            // label TX_ZONE_FIRST + i.
            double* values[10] = {&zone.dKh, &zone.dT2, &zone.dT3, &zone.dKc, &zone.dT4,
                                  &zone.dT5, &zone.dCl, &zone.dT0, &zone.dCr, &zone.dT1};
            group(TextNumber(TX_ZONE, z + 1));
            for (unsigned i = 0; i < 10; ++i)
                number(Text(TX_ZONE_FIRST + i), values[i]);
            end();
        }
        break;
    case 9:
        group(Text(TX_THERMAL));
        choice(Text(TX_THERMAL_OUTPUT), &p.pulse.nChoice);
        option(Text(TX_THERMAL_OUT_FEEDBACK), 1);
        option(Text(TX_THERMAL_OUT_INNER), 0);
        number(Text(TX_P1), &p.pulse.dP1);
        number(Text(TX_P2), &p.pulse.dP2);
        number(Text(TX_P3), &p.pulse.dP3);
        number(Text(TX_P4), &p.pulse.dP4);
        end();
        break;
    default:
        break;
    }
    *m_pParamPrev = p;
}

void CPlantModel::BuildDisturbList()
{
    auto& items = m_aDisturbParam;
    items.clear();
    auto add = [&](int type, std::string text, int* pi = nullptr, double* pd = nullptr, int value = 0) {
        PlantParamItem item;
        item.nType = type;
        item.strText = std::move(text);
        item.pInt = pi;
        item.pDouble = pd;
        item.nValue = value;
        items.push_back(std::move(item));
    };
    PlantDisturbBlock& d = *m_pDisturb;
    add(PlantParamItem::kGroup, Text(TX_DISTURBANCE));
    add(PlantParamItem::kCheck, Text(TX_ACTIVE), &d.nActive);
    add(PlantParamItem::kChoice, Text(TX_CURVE), &d.nCurve);
    for (int i = 0; i < 4; ++i)
        add(PlantParamItem::kOption, Text(TX_CURVE_FIRST + static_cast<unsigned>(i)), nullptr, nullptr, i);
    add(PlantParamItem::kChoice, Text(TX_TARGET), &d.nTarget);
    for (int i = 0; i < 3; ++i)
        add(PlantParamItem::kOption, Text(TX_TARGET_FIRST + static_cast<unsigned>(i)), nullptr, nullptr, i);
    add(PlantParamItem::kNumber, Text(TX_PERIOD), nullptr, &d.dPeriod);
    add(PlantParamItem::kNumber, Text(TX_AMPLITUDE), nullptr, &d.dAmplitude);
    add(PlantParamItem::kGroup, std::string());
    // This group exists only while the edited plant type is 9, so the plant settings must be read
    // or copied before the disturbance settings, or the pulse values are passed over.
    if (m_pParam->nModelType == 9) {
        add(PlantParamItem::kTimer, std::string(), nullptr, nullptr, 500);
        add(PlantParamItem::kGroup, Text(TX_PULSE));
        add(PlantParamItem::kCheck, Text(TX_ACTIVE), &m_pPulse->nSwitch);
        // Points into the live state, so the item gives the running value without a rebuild. The
        // cast only fits the item's pointer type: reading, copying and validating never write
        // through a read-only item.
        add(PlantParamItem::kReadOnly, Text(TX_PULSE_LEFT), nullptr,
            const_cast<double*>(m_pState->GetPulseTimeAddress()));
        add(PlantParamItem::kNumber, Text(TX_PERIOD), nullptr, &m_pPulse->dDuration);
        add(PlantParamItem::kNumber, Text(TX_PULSE_STRENGTH), nullptr, &m_pPulse->dStrength);
        add(PlantParamItem::kGroup, std::string());
    }
}

// ---- validation ----

int CPlantModel::Validate(int list)
{
    // Returns 0 for no change, 1 for an accepted edit, 2 for a clamped one and 3 when a list was
    // rebuilt and item pointers are stale. Call it after every single edit: the first changed
    // number decides the result, and later ones enter the previous block without a check.
    if (list == kPlantList)
        return ValidatePlant();
    if (list == kDisturbList)
        return ValidateDisturb();
    return 0;
}

int CPlantModel::ValidateDisturb()
{
    PlantDisturbBlock& d = *m_pDisturb;
    PlantPulseExtra& x = *m_pPulse;
    int r = 0;
    if (d.nActive != m_pDisturbPrev->nActive || d.nCurve != m_pDisturbPrev->nCurve ||
        d.nTarget != m_pDisturbPrev->nTarget || x.nSwitch != m_pPulsePrev->nSwitch)
        r = 1;
    int c = CheckRange(d.dPeriod, m_pDisturbPrev->dPeriod, 0.0, 1000.0);
    if (!c)
        c = CheckRange(d.dAmplitude, m_pDisturbPrev->dAmplitude, -1000.0, 1000.0);
    if (!c && m_pParam->nModelType == 9) {
        c = CheckRange(x.dDuration, m_pPulsePrev->dDuration, 0.0, 100.0);
        if (!c)
            c = CheckRange(x.dStrength, m_pPulsePrev->dStrength, 0.0, 304.0);
    }
    // The stronger result wins: a new curve (1) together with an amplitude of 1500, clamped to
    // 1000 (2), gives 2.
    r = std::max(r, c);
    *m_pDisturbPrev = d;
    *m_pPulsePrev = x;
    return r;
}

int CPlantModel::ValidatePlant()
{
    PlantParamBlock& p = *m_pParam;
    const PlantParamBlock& prev = *m_pParamPrev;
    if (p.nModelType < 1 || p.nModelType > kPlantTypeCount)
        p.nModelType = 1;
    if (p.nModelType != prev.nModelType) {
        BuildPlantList();
        BuildDisturbList(); // the pulse group comes and goes with type 9
        return 3;
    }
    int r = CheckRange(p.dOffset, prev.dOffset, -2000.0, 2000.0);
    if (!r)
        r = CheckRange(p.dDeadHeat, prev.dDeadHeat, 0.0, 1000.0);
    if (!r)
        r = CheckRange(p.dDeadCool, prev.dDeadCool, 0.0, 1000.0);
    if (!r)
        r = ValidateType(p, prev);
    // After a 3 the rebuild has already copied the block.
    if (r != 3)
        *m_pParamPrev = p;
    return r;
}

int CPlantModel::ValidateType(PlantParamBlock& p, const PlantParamBlock& prev)
{
    int r = 0;
    auto range = [&](double& v, double old, double lo, double hi) {
        if (!r)
            r = CheckRange(v, old, lo, hi);
    };
    auto free = [&](double& v, double old) {
        if (!r)
            r = CheckFree(v, old);
    };
    switch (p.nModelType) {
    case 1:
        for (int i = 0; i < 2; ++i) {
            PlantTutgPath& t = p.aTutg[i];
            const PlantTutgPath& o = prev.aTutg[i];
            range(t.dGain, o.dGain, 0.001, 100.0);
            // The two limits hold Tg at 10 times Tu or more. With Tg = 100, a Tu of 15 becomes 10;
            // with Tu = 10, a Tg of 50 becomes 100.
            range(t.dTu, o.dTu, 1.0, 0.1 * t.dTg);
            range(t.dTg, o.dTg, 10.0 * t.dTu, 10000.0);
        }
        break;
    case 2:
        for (int i = 0; i < 2 && !r; ++i) {
            PlantLagPath& t = p.aLag[i];
            const PlantLagPath& o = prev.aLag[i];
            range(t.dGain, o.dGain, -100.0, 100.0);
            if (!r && t.nOrder != o.nOrder) {
                // Called for its clamp alone, since a changed order returns 3 in any case. Going
                // from order 2 to 4 then fills adT[2] and adT[3] with 10, so no older value
                // reappears in them.
                CheckInt(t.nOrder, o.nOrder, 0, kPlantMaxOrder);
                for (int k = std::max(o.nOrder, 0); k < t.nOrder; ++k)
                    t.adT[k] = 10.0;
                // prev refers to the block that this build overwrites, so nothing can be compared
                // after it and the method returns at once.
                BuildPlantList();
                return 3;
            }
            for (int k = 0; k < std::clamp(t.nOrder, 0, kPlantMaxOrder); ++k)
                range(t.adT[k], o.adT[k], 1.0, 10000.0);
        }
        break;
    case 3:
    case 4:
        for (int i = 0; i < 2 && !r; ++i) {
            PlantTransferPath& t = p.aTransfer[i];
            const PlantTransferPath& o = prev.aTransfer[i];
            const double fill = p.nModelType == 3 ? 1.0 : 0.0;
            range(t.dGain, o.dGain, -100.0, 100.0);
            if (r)
                break;
            if (t.nDen != o.nDen) {
                CheckInt(t.nDen, o.nDen, 0, kPlantMaxOrder);
                // Going from order 1 to 3 fills a2 and a3, with 1 for type 3 and 0 for type 4.
                for (int k = std::max(o.nDen, 0) + 1; k <= t.nDen; ++k)
                    t.adA[k] = fill;
                if (t.nNum > t.nDen)
                    t.nNum = t.nDen;
                for (int k = t.nNum + 1; k <= kPlantMaxOrder; ++k) // hidden coefficients play no part
                    t.adB[k] = 0.0;
                // A zero top coefficient would lower the real order of a type 3 denominator, for
                // example when order 3 drops to 2 and a2 is 0.
                if (p.nModelType == 3 && t.adA[t.nDen] == 0.0)
                    t.adA[t.nDen] = 0.001;
                BuildPlantList();
                return 3;
            }
            if (t.nNum != o.nNum) {
                CheckInt(t.nNum, o.nNum, 0, t.nDen);
                for (int k = t.nNum + 1; k <= kPlantMaxOrder; ++k)
                    t.adB[k] = 0.0;
                // Coefficients that come into view start at 0, so a raised order adds nothing
                // until they are entered.
                for (int k = std::max(o.nNum, 0) + 1; k <= t.nNum; ++k)
                    t.adB[k] = 0.0;
                BuildPlantList();
                return 3;
            }
            for (int k = 0; k <= t.nDen && !r; ++k) {
                if (t.adA[k] == o.adA[k])
                    continue;
                r = CheckFree(t.adA[k], o.adA[k]);
                // Zero is finite and passes CheckFree, but not as the top coefficient of type 3;
                // the replacement is reported as a clamp. An infinite entry arrives here as 0 and
                // is treated alike.
                if (p.nModelType == 3 && k == t.nDen && t.adA[k] == 0.0) {
                    t.adA[k] = 0.001;
                    r = 2;
                }
            }
            for (int k = 0; k <= t.nNum; ++k)
                free(t.adB[k], o.adB[k]);
        }
        break;
    case 5:
    case 6: {
        PlantStateSpace& s = p.space;
        if (s.nStates != prev.space.nStates) {
            CheckInt(s.nStates, prev.space.nStates, 1, kPlantMaxStates);
            const int n = s.nStates;
            // A new number of states discards the entered matrices; these two read-only values
            // survive the reset through the copies.
            const double inputs = s.dInputs, outputs = s.dOutputs;
            s = PlantStateSpace{};
            s.nStates = n;
            s.dInputs = inputs;
            s.dOutputs = outputs;
            BuildPlantList();
            return 3;
        }
        const int n = std::clamp(s.nStates, 1, kPlantMaxStates);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                free(s.adA[i][j], prev.space.adA[i][j]);
            free(s.adB[i][0], prev.space.adB[i][0]);
            free(s.adB[i][1], prev.space.adB[i][1]);
            free(s.adC[0][i], prev.space.adC[0][i]);
        }
        free(s.adD[0][0], prev.space.adD[0][0]);
        free(s.adD[0][1], prev.space.adD[0][1]);
        break;
    }
    case 7: {
        PlantWaterZone& w = p.water;
        const PlantWaterZone& o = prev.water;
        if (w.nChoice != o.nChoice)
            r = 1;
        // Both arrays must keep the same order, since v[i] is compared with old[i]. A changed
        // choice has set r already, so the numbers are then skipped.
        double* v[] = {&w.dM, &w.dPhi, &w.dP, &w.dKk, &w.dTempWater, &w.dTWe, &w.dKWe, &w.dT0We, &w.dKPu};
        const double old[] = {o.dM, o.dPhi, o.dP, o.dKk, o.dTempWater, o.dTWe, o.dKWe, o.dT0We, o.dKPu};
        for (size_t i = 0; i < std::size(v); ++i)
            free(*v[i], old[i]);
        break;
    }
    case 8: {
        r = CheckInt(p.zones.nOutputZone, prev.zones.nOutputZone, 1, kPlantZones);
        for (int z = 0; z < kPlantZones; ++z) {
            PlantZone& t = p.zones.aZone[z];
            const PlantZone& o = prev.zones.aZone[z];
            free(t.dKh, o.dKh);
            range(t.dT2, o.dT2, 1.0, 10000.0);
            range(t.dT3, o.dT3, 1.0, 10000.0);
            free(t.dKc, o.dKc);
            range(t.dT4, o.dT4, 1.0, 10000.0);
            range(t.dT5, o.dT5, 1.0, 10000.0);
            free(t.dCl, o.dCl);
            range(t.dT0, o.dT0, 1.0, 10000.0);
            free(t.dCr, o.dCr);
            range(t.dT1, o.dT1, 1.0, 10000.0);
        }
        break;
    }
    case 9: {
        PlantPulseModel& t = p.pulse;
        const PlantPulseModel& o = prev.pulse;
        r = CheckInt(t.nChoice, o.nChoice, 0, 1);
        range(t.dP1, o.dP1, 0.0, 100.0);
        range(t.dP2, o.dP2, 0.0, 1000.0);
        range(t.dP3, o.dP3, 0.0, 60.0);
        range(t.dP4, o.dP4, 0.1, 100.0);
        break;
    }
    default:
        break;
    }
    return r;
}

// ---- archive ----

bool CPlantModel::ReadSettings(CVyArchive& ar, int list)
{
    // Sections are entered by their whole path, so that leaving a group never depends
    // on the archive holding the level above.
    const std::string start = ar.GetCurrentPath();
    std::string path = start;
    std::vector<std::string> outer;
    int missing = 0; // levels of groups the archive does not hold
    // The count is asked anew in each round, because a validated type or order can lengthen or
    // shorten the list behind i. Reading a denominator order of 3 makes a0 to a3 items that the
    // loop then reaches.
    for (int i = 0; i < GetItemCount(list); ++i) {
        const PlantParamItem item = List(list)[static_cast<size_t>(i)]; // a validation may rebuild the list
        switch (item.nType) {
        case PlantParamItem::kGroup:
            if (!item.strText.empty()) {
                const std::string sub = path.empty() ? item.strText : path + "\\" + item.strText;
                // Values below a missing group keep what they hold. With an absent group and one
                // group nested in it, missing rises to 2, and the two end items bring it back to 0
                // before reading goes on.
                if (missing == 0 && ar.EnterSection(sub)) {
                    outer.push_back(path);
                    path = sub;
                } else {
                    ++missing;
                }
            } else if (missing > 0) {
                --missing;
            } else if (!outer.empty()) {
                path = outer.back();
                outer.pop_back();
                if (!path.empty())
                    ar.EnterSection(path);
            }
            break;
        case PlantParamItem::kCheck:
        case PlantParamItem::kChoice: {
            long v = 0;
            // A long can be wider than int, so it is clamped before the cast; Validate then
            // applies the item's own limits.
            if (missing == 0 && item.pInt && ar.GetLong(item.strText, v)) {
                *item.pInt = static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
                Validate(list);
            }
            break;
        }
        case PlantParamItem::kNumber: {
            double v = 0.0;
            if (missing == 0 && item.pDouble && ar.GetDouble(item.strText, v)) {
                *item.pDouble = v;
                Validate(list);
            }
            break;
        }
        default:
            break;
        }
    }
    if (!start.empty() && path != start)
        ar.EnterSection(start);
    // Absent values are no error. Only the edited blocks have changed; the state takes them with
    // ApplySettings.
    return true;
}

bool CPlantModel::WriteSettings(CVyArchive& ar, int list)
{
    const std::string start = ar.GetCurrentPath();
    std::string path = start;
    std::vector<std::string> outer;
    bool ok = true;
    // Stores the edited values, applied or not. No value changes in this loop, so the list is not
    // rebuilt and a reference is enough.
    for (const PlantParamItem& item : List(list)) {
        switch (item.nType) {
        case PlantParamItem::kGroup:
            if (!item.strText.empty()) {
                const std::string sub = path.empty() ? item.strText : path + "\\" + item.strText;
                // The call stands left of && so that it runs even after an earlier failure; one
                // failed write still lets the rest be tried.
                ok = ar.OpenSection(sub) && ok;
                outer.push_back(path);
                path = sub;
            } else if (!outer.empty()) {
                path = outer.back();
                outer.pop_back();
                if (!path.empty())
                    ar.EnterSection(path);
            }
            break;
        case PlantParamItem::kCheck:
        case PlantParamItem::kChoice:
            if (item.pInt)
                ok = ar.PutLong(item.strText, *item.pInt) && ok;
            break;
        case PlantParamItem::kNumber:
            if (item.pDouble)
                ok = ar.PutDouble(item.strText, *item.pDouble) && ok;
            break;
        default:
            break;
        }
    }
    if (!start.empty() && path != start)
        ar.EnterSection(start);
    return ok;
}

void CPlantModel::CopySettings(const CPlantModel& source, int list)
{
    // Both counts are checked each round because Validate may rebuild this list. The type and the
    // orders come before the values that depend on them, so copying them gives this list the
    // source's layout in time.
    for (int i = 0; i < GetItemCount(list) && i < source.GetItemCount(list); ++i) {
        PlantParamItem& mine = List(list)[static_cast<size_t>(i)];
        const PlantParamItem& theirs = source.List(list)[static_cast<size_t>(i)];
        if (mine.nType != theirs.nType)
            continue;
        if ((mine.nType == PlantParamItem::kCheck || mine.nType == PlantParamItem::kChoice) && mine.pInt && theirs.pInt)
            *mine.pInt = *theirs.pInt;
        else if (mine.nType == PlantParamItem::kNumber && mine.pDouble && theirs.pDouble)
            *mine.pDouble = *theirs.pDouble;
        else
            continue;
        // Each copy is one edit, so it is validated by itself before the next item is looked up.
        Validate(list);
    }
}
