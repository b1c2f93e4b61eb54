// COptions: loading and saving the profile section "Options", the edition flags,
// and the marker-file test.
#include "appcore/options.h"

#include "appcore/ownstrings.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <fstream>

// Holds the program's options: edition flags derived from the application title, device switches,
// and window and file choices kept in the profile. InitForStartup runs the steps in the order they
// need: SetEdition first, because Load and Save branch on the edition flags, then the profile
// root, because it decides where the keys are read, then Load. The tables of switches and window
// choices drive both Load and Save, which keeps keys and members paired. Marker files in the
// program folder set two further flags.
COptions g_options;

namespace {

constexpr const char* kSection = "Options";

// Default of a switch: the brand whose value it takes.
enum class EBrand { Jvk, Vuda, Tavu, None };

// The brand names the DevBrand setting whose value the switch takes when its own key is not
// stored.
struct SwitchInfo
{
    const char* key;
    EBrand brand;
};

// The row number is the DEV_ index used for m_devSwitches, so rows must stay in the order of those
// constants. The Pardell row is never read or written through this table: the loops in Load and
// Save pass over DEV_PARDELL.
constexpr SwitchInfo kSwitches[DEV_SWITCH_COUNT] = {
    {"DevQv20B", EBrand::Jvk},  {"DevQv40", EBrand::Jvk},     {"DevQv40B", EBrand::Jvk},  {"DevQv40Wh", EBrand::Jvk},
    {"DevQv41", EBrand::Jvk},   {"DevQv42", EBrand::Jvk},     {"DevQv50", EBrand::Jvk},   {"DevQv52", EBrand::Jvk},
    {"DevQv50Ab", EBrand::Jvk}, {"DevQv90", EBrand::Jvk},     {"DevQv90p", EBrand::Jvk},  {"DevQv90s", EBrand::Jvk},
    {"DevQv90d", EBrand::Jvk},  {"DevQv92", EBrand::Jvk},     {"DevQv92p", EBrand::Jvk},  {"DevQv92c", EBrand::Jvk},
    {"DevQv94", EBrand::Jvk},   {"DevQv98", EBrand::Jvk},     {"DevQv108", EBrand::Jvk},  {"DevWd40", EBrand::Jvk},
    {"DevNpx", EBrand::Jvk},    {"DevMrx", EBrand::Jvk},      {"DevRwbx", EBrand::Jvk},   {"DevOqx", EBrand::Jvk},
    {"DevQv800", EBrand::Jvk},  {"DevQv816", EBrand::Jvk},    {"DevVn816", EBrand::Jvk},  {"DevHlm4", EBrand::Tavu},
    {"DevKld96", EBrand::Jvk},  {"DevOemVuda", EBrand::Vuda}, {"", EBrand::None}, // Pardell
    {"DevHlm6", EBrand::Tavu},  {"DevN280", EBrand::Jvk},     {"DevQv45", EBrand::Jvk},   {"DevWd45", EBrand::Jvk},
    {"DevFy45", EBrand::Jvk},   {"DevFy35", EBrand::Jvk},     {"DevLp45", EBrand::Jvk},   {"DevTx38", EBrand::Jvk},
    {"DevOemB", EBrand::Jvk},   {"DevOemC", EBrand::Jvk},     {"DevOemD", EBrand::Jvk},   {"DevSinta40", EBrand::Jvk},
    {"DevUj20", EBrand::Jvk},   {"DevUj22", EBrand::Jvk},     {"DevUj25", EBrand::Jvk},   {"DevUj26", EBrand::Jvk},
    {"DevUj30", EBrand::Jvk},   {"DevUj31", EBrand::Jvk},     {"DevUj35", EBrand::Jvk},   {"DevUj36", EBrand::Jvk},
    {"DevUj40", EBrand::Jvk},   {"DevUj41", EBrand::Jvk},     {"DevUj42", EBrand::Jvk},   {"DevUj43", EBrand::Jvk},
    {"DevUj44", EBrand::Jvk},   {"DevUj45", EBrand::Jvk},     {"DevMrxSps", EBrand::Jvk},
};

// The switches Save writes in the VKM-400 edition. Load still reads the full set there, so stored
// values of the others stay as they were.
constexpr int kVkm400Switches[] = {DEV_QV40, DEV_QV41,  DEV_QV42, DEV_QV90, DEV_QV90P, DEV_QV90D,
                                   DEV_QV92, DEV_QV92P, DEV_QV94, DEV_N280, DEV_FY45};

// The member pointer lets one loop in Load and one in Save handle all rows; a new choice needs
// only a row here and its member.
struct BoolValue
{
    const char* key;
    bool COptions::*member;
    bool def;
};

constexpr BoolValue kWindowChoices[] = {
    {"VisibleNewInfo", &COptions::m_bVisibleNewInfo, true},
    {"VisibleNewSimulation", &COptions::m_bVisibleNewSimulation, true},
    {"VisibleOpenInfo", &COptions::m_bVisibleOpenInfo, false},
    {"VisibleOpenSimulation", &COptions::m_bVisibleOpenSimulation, true},
    {"VisibleConnectionOperation", &COptions::m_bVisibleConnectionOperation, true},
    {"VisibleConnectionTrend", &COptions::m_bVisibleConnectionTrend, false},
    {"VisibleConnectionDiagnostic", &COptions::m_bVisibleConnectionDiagnostic, false},
    {"VisibleConnectionAlarm", &COptions::m_bVisibleConnectionAlarm, false},
    {"VisibleConnectionBargraf", &COptions::m_bVisibleConnectionBargraf, true},
    {"VisibleConnectionTune", &COptions::m_bVisibleConnectionTune, false},
};

bool ReadBool(const char* key, bool def)
{
    // Any stored number other than 0 counts as true; the default applies when the key is absent.
    return CRegistry::Instance().GetProfileInt(kSection, key, def ? 1 : 0) != 0;
}

void WriteInt(const char* key, int value)
{
    CRegistry::Instance().WriteProfileInt(kSection, key, value);
}

} // namespace

std::string_view DevSwitchKey(int index)
{
    if (index < 0 || index >= DEV_SWITCH_COUNT)
        return {};
    // The view refers to a string literal, so it stays valid for the whole run.
    return kSwitches[index].key;
}

// These are the only switches the Brisa edition loads and saves. Adding one here also moves it to
// the second group that Save writes.
bool IsCommonDevSwitch(int index)
{
    switch (index) {
    case DEV_QV45:
    case DEV_WD45:
    case DEV_FY45:
    case DEV_LP45:
    case DEV_TX38:
    case DEV_SINTA40:
    case DEV_UJ20:
    case DEV_UJ22:
    case DEV_UJ25:
    case DEV_UJ26:
    case DEV_UJ30:
    case DEV_UJ31:
    case DEV_UJ35:
    case DEV_UJ36:
    case DEV_UJ40:
    case DEV_UJ41:
    case DEV_UJ42:
    case DEV_UJ43:
    case DEV_UJ44:
    case DEV_UJ45:
        return true;
    default:
        return false;
    }
}

// True only when the file exists in the program folder and its first four bytes hold the value. A
// missing, unreadable or shorter file gives false; bytes after the fourth are ignored.
bool IsMarkerFile(const char* name, uint32_t value)
{
    if (!name || !*name)
        return false;
    const auto file = platform::FindFileNoCase(platform::ProgramDir(), name);
    if (!file)
        return false;
    std::ifstream in(*file, std::ios::binary);
    unsigned char bytes[4];
    if (!in || !in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    // Put together byte by byte, least significant first, so the result does not depend on the
    // machine's byte order: 78 56 34 12 is 0x12345678.
    const uint32_t found = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return found == value;
}

COptions::COptions()
{
    // There are no drive letters here: the drive part of every path is empty.
    m_strExeDrive.clear();
}

void COptions::SetEdition(std::string_view appTitle)
{
    // The whole title must match, in any letter case. An unknown title sets none of the edition
    // flags and so counts as the standard edition.
    const auto is = [&](std::string_view name) { return platform::EqualsNoCase(appTitle, name); };
    m_bEditionArdomat = is("Ardomat");
    // The Edit title sets both Halvex flags, so tests for m_bEditionHalvex cover it too.
    m_bEditionHalvex = is("HALVEX202Config") || is("HALVEX202Edit");
    m_bEditionHalvexEdit = is("HALVEX202Edit");
    m_bEditionExpert = is("Vaskora Expert QV40-108");
    m_bEditionTavu = is("TAVU Vadavoziduzi");
    m_bEditionBrisa = is("Brisa");
    m_bEditionCoriel = is("Coriel");
    m_bEditionVkm400 = is("VKM-400");
    m_bEditionTx38 = is("TX38/10");
    m_bEditionPardell = is("Vaskora Pardell");
    if (m_bEditionVkm400) {
        m_strDeviceName1 = "VKD-400";
        m_strDeviceName2 = "VKB-400";
        m_strDeviceName3 = "VKM-400";
    } else {
        // Cleared so that a second call with another title leaves no names of the previous
        // edition.
        m_strDeviceName1.clear();
        m_strDeviceName2.clear();
        m_strDeviceName3.clear();
    }
    m_bSpecialEdition = m_bEditionArdomat || m_bEditionHalvex || m_bEditionExpert || m_bEditionTavu ||
                        m_bEditionBrisa || m_bEditionCoriel || m_bEditionVkm400 || m_bEditionTx38 || m_bEditionPardell;
    // Not simply the opposite of m_bSpecialEdition: VKM-400 is not in this list, so it counts as
    // special and standard at once. A new edition must be considered for both lists.
    m_bStandardEdition = !(m_bEditionArdomat || m_bEditionHalvex || m_bEditionExpert || m_bEditionTavu ||
                           m_bEditionBrisa || m_bEditionTx38 || m_bEditionPardell || m_bEditionCoriel);
    m_bHelpAvailable = !m_bEditionHalvex && !m_bEditionTx38 && !m_bEditionPardell;
    m_bProgramOnly = m_bEditionHalvexEdit;
    m_bProgramWithParams = !m_bEditionHalvexEdit;
}

void COptions::InitForStartup(std::string_view appTitle)
{
    m_bNeutralBranding = IsMarkerFile(kMarkerNeutralFile, kMarkerNeutral);
    SetEdition(appTitle);
    m_strTemplateDir = (platform::ProgramDir() / "Template").string() + "/";
    // With neutral branding the company part of the profile root is empty, so the flag has to be
    // known before the root is set.
    const std::string company = m_bNeutralBranding ? std::string() : FindOwnString(IDS_COMPANY_KEY, 'E').value_or("");
    // The settings key is the title as it is shown: a long title is cut by the one rule
    // (CutAppTitle), so its key path stays within what the settings file can hold.
    CRegistry::Instance().SetProfileRoot(company, CutAppTitle(appTitle));
    // Comes last, as it reads through the root set above and depends on the edition flags.
    Load(false);
}

void COptions::Load(bool switchesOnly)
{
    auto& reg = CRegistry::Instance();
    // The brand settings are only read here, as defaults for switches without a stored key. With
    // nothing stored, DevQv40 takes Jvk's true and DevHlm4 takes Tavu's false; a stored switch
    // value wins over its brand.
    const bool brandJvk = ReadBool("DevBrandJvk", true);
    const bool brandVuda = ReadBool("DevBrandVuda", false);
    const bool brandTavu = ReadBool("DevBrandTavu", false);
    const auto brandValue = [&](EBrand brand) {
        return brand == EBrand::Tavu ? brandTavu : brand == EBrand::Vuda ? brandVuda : brandJvk;
    };

    // The Pardell edition turns on its one switch without asking the profile and leaves the others
    // as they are.
    if (m_bEditionPardell) {
        m_devSwitches[DEV_PARDELL] = true;
    } else {
        for (int i = 0; i < DEV_SWITCH_COUNT; ++i) {
            // Skipped switches are not reset; they keep the value they had before the call.
            if (i == DEV_PARDELL || (m_bEditionBrisa && !IsCommonDevSwitch(i)))
                continue;
            m_devSwitches[static_cast<size_t>(i)] = ReadBool(kSwitches[i].key, brandValue(kSwitches[i].brand));
        }
    }
    // A caller that wants only the switches keeps its current window choices, files and other
    // options.
    if (switchesOnly)
        return;

    for (const auto& v : kWindowChoices)
        this->*v.member = ReadBool(v.key, v.def);
    m_nStartup = reg.GetProfileInt(kSection, "Startup", 0);
    m_strLastFile = reg.GetProfileString(kSection, "LastFile", "");
    m_strCoDeSysProject = reg.GetProfileString(kSection, "CoDeSysProjekt", "");
    m_strImportFile = reg.GetProfileString(kSection, "ImportFile", "");
    m_bWindowToolbar = reg.GetProfileInt(kSection, "WindowToolbar", 1);
    m_bTrendStandard = ReadBool("TrendStandard", false);
    m_bDownloadComPara = reg.GetProfileInt(kSection, "DownloadComPara", 0);
    m_bDownloadXcorr = reg.GetProfileInt(kSection, "DownloadXcorr", 0);
    // These editions ignore the stored value. Save still writes the member, so the profile then
    // holds 0.
    if (m_bEditionArdomat || m_bEditionHalvex || m_bEditionExpert)
        m_bTooltipsParameter = false;
    else
        m_bTooltipsParameter = ReadBool("TooltipsParameter", true);
    // Set on each full load and not stored in the profile; Save has no key for it. The same goes
    // for the customer flag below, which comes from its marker file.
    m_bBuiltInPlant = true;
    m_bCustomerVariant = IsMarkerFile(kMarkerCustomerFile, kMarkerCustomer);
}

void COptions::Save() const
{
    auto& reg = CRegistry::Instance();
    // The batch object lives until the function returns, so it spans all the writes below; it must
    // stay a named variable, as a temporary would end at once.
    CRegistry::CBatch batch(reg);
    const auto writeSwitch = [&](int i) { WriteInt(kSwitches[i].key, m_devSwitches[static_cast<size_t>(i)] ? 1 : 0); };
    // Each edition writes only the switches that belong to it, so keys left out here keep their
    // stored values.
    if (m_bEditionVkm400) {
        for (const int i : kVkm400Switches)
            writeSwitch(i);
    } else if (m_bEditionPardell) {
        // The Pardell switch is written under another switch's key. Load does not read it back in
        // this edition but sets the switch itself.
        WriteInt("DevHlm4", m_devSwitches[DEV_PARDELL] ? 1 : 0);
    } else {
        // Brisa skips this first group, matching Load, which leaves those switches unread; writing
        // them would replace stored values with ones that were never loaded.
        if (!m_bEditionBrisa)
            for (int i = 0; i < DEV_SWITCH_COUNT; ++i)
                if (i != DEV_PARDELL && !IsCommonDevSwitch(i))
                    writeSwitch(i);
        for (int i = 0; i < DEV_SWITCH_COUNT; ++i)
            if (IsCommonDevSwitch(i))
                writeSwitch(i);
    }
    // Same table as in Load, so keys cannot drift apart here. The keys written below are spelled
    // out in both functions and have to be changed together.
    for (const auto& v : kWindowChoices)
        WriteInt(v.key, this->*v.member ? 1 : 0);
    WriteInt("Startup", m_nStartup);
    reg.WriteProfileString(kSection, "LastFile", m_strLastFile);
    reg.WriteProfileString(kSection, "CoDeSysProjekt", m_strCoDeSysProject);
    reg.WriteProfileString(kSection, "ImportFile", m_strImportFile);
    WriteInt("WindowToolbar", m_bWindowToolbar);
    WriteInt("TrendStandard", m_bTrendStandard ? 1 : 0);
    WriteInt("DownloadComPara", m_bDownloadComPara);
    WriteInt("DownloadXcorr", m_bDownloadXcorr);
    WriteInt("TooltipsParameter", m_bTooltipsParameter ? 1 : 0);
}
