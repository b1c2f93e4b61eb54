// CWizardRules: navigation, sensor groups, ranges and the device page's parameter set.
#include "paramui/wizardrules.h"

#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"

#include <array>
#include <cctype>

namespace {

// One row of the navigation: on a page, a key, for the output-only types or the others
// (or both), leads to a page with its buttons and hand-over.
struct SNavRow
{
    int m_nPage;
    unsigned m_nKey;
    // Compared with the 1 or 0 that Navigate derives from the device type; -1 skips that
    // comparison.
    int m_nOutputOnly; // 1 output-only types, 0 the others, -1 both
    int m_nTarget;
    // Buttons for the target page, not for the page the key was pressed on.
    unsigned m_nButtons;
    EWizardHandOver m_handOver;
};

// Navigate takes the first row that fits, so page, key and type class together should pick one
// row. Only Next on the scaling page depends on the type and therefore has two rows, 1 and 0. The
// output and manual pages have no Next row and the device page has no Prior row, so those keys
// make no move. The array size must grow with a new row, or the code does not compile.
constexpr std::array<SNavRow, 10> kNavigation{{
    {WIZ_PAGE_DEVICE, WIZ_KEY_NEXT, -1, WIZ_PAGE_INPUT, WIZ_BTN_BACK | WIZ_BTN_NEXT, EWizardHandOver::TakeDeviceSet},
    {WIZ_PAGE_INPUT, WIZ_KEY_NEXT, -1, WIZ_PAGE_SCALING, WIZ_BTN_BACK | WIZ_BTN_NEXT, EWizardHandOver::ReinitScaling},
    {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, 1, WIZ_PAGE_OUTPUT, WIZ_BTN_BACK | WIZ_BTN_FINISH, EWizardHandOver::ReinitOutput},
    {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, 0, WIZ_PAGE_CONTROLLER, WIZ_BTN_BACK | WIZ_BTN_NEXT,
     EWizardHandOver::ReinitController},
    {WIZ_PAGE_CONTROLLER, WIZ_KEY_NEXT, -1, WIZ_PAGE_MANUAL, WIZ_BTN_BACK | WIZ_BTN_FINISH, EWizardHandOver::None},
    {WIZ_PAGE_CONTROLLER, WIZ_KEY_PRIOR, -1, WIZ_PAGE_SCALING, WIZ_BTN_BACK | WIZ_BTN_NEXT, EWizardHandOver::None},
    {WIZ_PAGE_SCALING, WIZ_KEY_PRIOR, -1, WIZ_PAGE_INPUT, WIZ_BTN_BACK | WIZ_BTN_NEXT, EWizardHandOver::None},
    {WIZ_PAGE_INPUT, WIZ_KEY_PRIOR, -1, WIZ_PAGE_DEVICE, WIZ_BTN_NEXT, EWizardHandOver::None},
    {WIZ_PAGE_OUTPUT, WIZ_KEY_PRIOR, -1, WIZ_PAGE_SCALING, WIZ_BTN_BACK | WIZ_BTN_NEXT, EWizardHandOver::None},
    {WIZ_PAGE_MANUAL, WIZ_KEY_PRIOR, -1, WIZ_PAGE_CONTROLLER, WIZ_BTN_BACK | WIZ_BTN_NEXT, EWizardHandOver::None},
}};

// Range rows: sensor type, controller low/high, output low/high.
struct SRangeRow
{
    int m_nSensor;
    float m_fLow, m_fHigh, m_fOutLow, m_fOutHigh;
};

// Controller and output ranges are equal except for type 22, which has -200 to 200 on the
// controller page but -200 to 850 on the output page. A type without a row gets the default set in
// SensorRange.
constexpr std::array<SRangeRow, 14> kRanges{{
    {0, -100, 900, -100, 900},
    {1, -100, 1200, -100, 1200},
    {2, -100, 1350, -100, 1350},
    {3, -100, 1300, -100, 1300},
    {4, 0, 1760, 0, 1760},
    {5, 0, 1760, 0, 1760},
    {6, -200, 400, -200, 400},
    {7, 0, 2315, 0, 2315},
    {8, 0, 2315, 0, 2315},
    {9, -100, 1000, -100, 1000},
    {10, 0, 1820, 0, 1820},
    {20, -200, 100, -200, 100},
    {21, -200, 850, -200, 850},
    {22, -200, 200, -200, 850},
}};

bool StartsWith(std::string_view text, std::string_view head)
{
    // substr clamps to the text's length, so a text shorter than the head compares unequal without
    // a separate length check.
    return text.substr(0, head.size()) == head;
}

bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    // The loop below indexes text by the head's length and would read past the end of a shorter
    // text.
    if (text.size() < head.size())
        return false;
    // tolower is undefined for negative values other than EOF; the casts keep bytes above 127, as
    // in UTF-8 letters, in range.
    for (size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(head[i])))
            return false;
    return true;
}

} // namespace

// The answer decides in Navigate whether Next on the scaling page leads to the output page with
// Finish or to the controller page.
bool CWizardRules::IsOutputOnlyType(int nDeviceType)
{
    return nDeviceType == TYPE_FY45 || nDeviceType == TYPE_WD45 || nDeviceType == TYPE_FY35 ||
           nDeviceType == TYPE_FY35X;
}

// Scans the table in order. Next on the scaling page with TYPE_FY45 gives outputOnly 1 and stops
// at the row for the output page; a type outside IsOutputOnlyType skips that row and gets the
// controller page.
SWizardMove CWizardRules::Navigate(int nPage, unsigned nKey, int nDeviceType)
{
    const int outputOnly = IsOutputOnlyType(nDeviceType) ? 1 : 0;
    for (const SNavRow& row : kNavigation) {
        if (row.m_nPage != nPage || row.m_nKey != nKey)
            continue;
        if (row.m_nOutputOnly != -1 && row.m_nOutputOnly != outputOnly)
            continue;
        return {true, row.m_nTarget, row.m_nButtons, row.m_handOver};
    }
    // Callers must test m_bMove: the default target is WIZ_PAGE_DEVICE, which is also a real
    // destination.
    return {};
}

int CWizardRules::SensorGroupOfText(std::string_view text, std::string* pShown)
{
    int group = -1;
    std::string_view shown = text;
    // Only this test ignores case, and the blank is part of it: "tc K" is shown as "K", while
    // "TCK" belongs to no group.
    if (StartsWithNoCase(text, "TC ")) {
        group = WIZ_GROUP_THERMOCOUPLE;
        shown = text.substr(3);
    } else if (StartsWith(text, "Ter")) {
        group = WIZ_GROUP_THERMOCOUPLE;
    } else if (StartsWith(text, "PT100")) {
        group = WIZ_GROUP_PT100;
    } else if (StartsWith(text, "spe") || StartsWith(text, "sp\xC3\xA9")) {
        // "sp" followed by the letter e with acute accent (the texts arrive in UTF-8)
        group = WIZ_GROUP_SPECIAL;
    }
    // Without a group the caller's string is emptied, so no earlier text stays in it. A null
    // pShown is allowed.
    if (pShown)
        *pShown = group < 0 ? std::string() : std::string(shown);
    return group;
}

int CWizardRules::FixedSensorType(int nGroup)
{
    switch (nGroup) {
    case WIZ_GROUP_4_20MA:
        return kSensor4to20;
    case WIZ_GROUP_0_20MA:
        return kSensor0to20;
    case WIZ_GROUP_0_10V:
        return kSensor0to10;
    default:
        return -1;
    }
}

bool CWizardRules::SensorRange(int nSensorType, bool bOutputPage, float& fLow, float& fHigh)
{
    // Returns before the references are written, so fLow and fHigh keep the caller's values.
    if (nSensorType == kSensor0to20 || nSensorType == kSensor0to10)
        return false;
    // Default for types without a row, such as kSensor4to20; the result is still true.
    fLow = 0;
    fHigh = 100;
    for (const SRangeRow& row : kRanges) {
        if (row.m_nSensor != nSensorType)
            continue;
        fLow = bOutputPage ? row.m_fOutLow : row.m_fLow;
        fHigh = bOutputPage ? row.m_fOutHigh : row.m_fHigh;
        break;
    }
    return true;
}

float CWizardRules::ScalingInputHigh(int nSensorType)
{
    if (nSensorType == kSensor0to20)
        return 20;
    if (nSensorType == kSensor0to10)
        return 10;
    return -1;
}

// The conditional operator binds more loosely than ||, so both types give 2. TYPE_QV45 has two
// outputs here although it is not an output-only type.
int CWizardRules::OutputCount(int nDeviceType)
{
    return nDeviceType == TYPE_FY45 || nDeviceType == TYPE_QV45 ? 2 : 3;
}

void CWizardRules::ManualValues(int nChoice, int& nCntrMan, int& nLogiMan)
{
    // Indexed by the choice: 3 gives 2, while 4 and 5 both give 5. Entry 0 is never read, since
    // choice 0 returns early.
    static constexpr std::array<int, 6> kLogi{-1, 0, 6, 2, 5, 5};
    // Choices outside 1 to 5 are treated like 0, which also keeps the array index in bounds.
    if (nChoice <= 0 || nChoice > 5) {
        nCntrMan = 0;
        nLogiMan = -1;
        return;
    }
    nCntrMan = 1;
    nLogiMan = kLogi[static_cast<size_t>(nChoice)];
}

std::unique_ptr<CParamSet> CWizardRules::CreateSet(int nDeviceType)
{
    const int version = CDeviceType::FindSupportVersion(nDeviceType, 0);
    // Version 0 means no support for the type, so no set is created.
    if (version == 0)
        return nullptr;
    auto pSet = std::make_unique<CParamSet>();
    pSet->m_Device.m_nType = nDeviceType;
    pSet->m_Device.m_nOpVersion = version;
    pSet->m_Device.UpdateFamilyFlags();
    // LoadEntries runs only once Open has succeeded; on failure of either, the unique_ptr destroys
    // the half-built set.
    if (!pSet->Open(nullptr) || !pSet->LoadEntries())
        return nullptr;
    pSet->PackValues(true);
    // A separate descriptor with the same type and version as the set's own; for TYPE_QV52 it also
    // carries option 3, which this method does not put into m_Device.
    CDeviceType fresh;
    fresh.m_nType = nDeviceType;
    fresh.m_nOpVersion = version;
    if (nDeviceType == TYPE_QV52)
        fresh.m_nOption = 3;
    fresh.UpdateFamilyFlags();
    pSet->SendDeviceIdentity(fresh, false);
    return pSet;
}
