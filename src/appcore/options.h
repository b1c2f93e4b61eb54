// COptions: the program's settings (g_options): the profile section "Options" with the
// device switches, and what the start-up reads once and keeps for the run: the edition
// flags the title sets, the marker files, the device support found and the program's
// paths. The run's changing state is CAppState's (appcore/appstate.h); what one command
// hands to the next new project travels in that project's request. IsMarkerFile tests
// the marker files that switch service functions.
// Used on the GUI thread only (start-up, dialogs, commands); core code reads it there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/locstring.h"

// Device switches, in member order (profile section "Options", key "Dev" + model).
enum EDevSwitch : int {
    DEV_QV20B,
    DEV_QV40,
    DEV_QV40B,
    DEV_QV40WH,
    DEV_QV41,
    DEV_QV42,
    DEV_QV50,
    DEV_QV52,
    DEV_QV50AB,
    DEV_QV90,
    DEV_QV90P,
    DEV_QV90S,
    DEV_QV90D,
    DEV_QV92,
    DEV_QV92P,
    DEV_QV92C,
    DEV_QV94,
    DEV_QV98,
    DEV_QV108,
    DEV_WD40,
    DEV_NPX,
    DEV_MRX,
    DEV_RWBX,
    DEV_OQX,
    DEV_QV800,
    DEV_QV816,
    DEV_VN816,
    DEV_HLM4,
    DEV_KLD96,
    DEV_OEM_VUDA, // the OEM model of the Vuda brand
    DEV_PARDELL,  // the Pardell edition's switch (no key of its own)
    DEV_HLM6,
    DEV_N280,
    DEV_QV45,
    DEV_WD45,
    DEV_FY45,
    DEV_FY35,
    DEV_LP45,
    DEV_TX38,
    DEV_OEM_B,
    DEV_OEM_C,
    DEV_OEM_D, // three further OEM models (Jvk brand)
    DEV_SINTA40,
    DEV_UJ20,
    DEV_UJ22,
    DEV_UJ25,
    DEV_UJ26,
    DEV_UJ30,
    DEV_UJ31,
    DEV_UJ35,
    DEV_UJ36,
    DEV_UJ40,
    DEV_UJ41,
    DEV_UJ42,
    DEV_UJ43,
    DEV_UJ44,
    DEV_UJ45,
    DEV_MRXSPS,
    DEV_SWITCH_COUNT
};
static_assert(DEV_SWITCH_COUNT == 58);

// The profile key of a switch ("DevQv40", ...); empty for the Pardell switch.
std::string_view DevSwitchKey(int index);
// Whether the switch belongs to the group every edition but Pardell reads and saves.
bool IsCommonDevSwitch(int index);

// Marker files in the program folder, each with its fixed first four bytes (read as
// a 32-bit little-endian number; the values spell four ASCII characters).
constexpr uint32_t MarkerValue(const char (&tag)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(tag[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(tag[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(tag[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(tag[3])) << 24;
}
inline constexpr const char* kMarkerNeutralFile = "VaskoraNeutral.dat";
inline constexpr uint32_t kMarkerNeutral = MarkerValue("VNtr");
inline constexpr const char* kMarkerCustomerFile = "VaskTorel.dat";
inline constexpr uint32_t kMarkerCustomer = MarkerValue("VTor");
inline constexpr const char* kMarkerConnListFile = "VaskConnList.dat";
inline constexpr uint32_t kMarkerConnList = MarkerValue("VCnL");
inline constexpr const char* kMarkerAnyAddrFile = "VaskAnyAddr.dat";
inline constexpr uint32_t kMarkerAnyAddr = MarkerValue("VAny");
inline constexpr const char* kMarkerSimExtFile = "VaskSimExt.dat";
inline constexpr uint32_t kMarkerSimExt = MarkerValue("VSmX");
inline constexpr const char* kMarkerTrend20File = "VaskTrend20.dat";
inline constexpr uint32_t kMarkerTrend20 = MarkerValue("VT20");
inline constexpr const char* kMarkerDsdFile = "VaskoraDSD.dat";
inline constexpr uint32_t kMarkerDsd = MarkerValue("VDsd");
inline constexpr const char* kMarkerModbusDelayFile = "VaskModbusDelay.dat";
inline constexpr uint32_t kMarkerModbusDelay = MarkerValue("VMbD");

// True when the file of that name in the program folder can be read and its first
// four bytes, as a 32-bit little-endian number, equal `value`.
bool IsMarkerFile(const char* name, uint32_t value);

class COptions
{
public:
    static constexpr int kFamilyCount = 65;
    static constexpr int kFamilyVersionLists = 60;

    COptions();

    // Reads the profile section "Options"; with switchesOnly only the device switches.
    void Load(bool switchesOnly);
    // Writes the profile values back.
    void Save() const;

    // Start-up: the edition flags and the flags derived from them, from the
    // application title (compared ignoring case).
    void SetEdition(std::string_view appTitle);

    // The start-up steps before the language is chosen: neutral branding from its
    // marker file, the edition flags, the template folder, the settings store's
    // root (company key 62849 of the program's own table, none under neutral
    // branding, then the title), the profile values.
    void InitForStartup(std::string_view appTitle);

    std::array<bool, kFamilyCount> m_bFamilySupported{};
    // The support files of the function-block family (device type 40) are installed.
    bool m_bQv108Supported = false;
    std::array<bool, DEV_SWITCH_COUNT> m_devSwitches{};

    bool m_bEditionArdomat = false;
    bool m_bEditionHalvex = false;
    bool m_bEditionHalvexEdit = false;
    bool m_bEditionExpert = false;
    bool m_bEditionTavu = false;
    bool m_bEditionBrisa = false;
    bool m_bEditionCoriel = false;
    bool m_bEditionVkm400 = false;
    bool m_bEditionTx38 = false;
    bool m_bEditionPardell = false;
    bool m_bSpecialEdition = false;
    bool m_bStandardEdition = true;

    bool m_bVisibleNewInfo = true;
    bool m_bVisibleNewSimulation = true;
    bool m_bVisibleOpenInfo = false;
    bool m_bVisibleOpenSimulation = true;
    bool m_bVisibleConnectionOperation = true;
    bool m_bVisibleConnectionTrend = false;
    bool m_bVisibleConnectionDiagnostic = false;
    bool m_bVisibleConnectionAlarm = false;
    bool m_bVisibleConnectionBargraf = true;
    bool m_bVisibleConnectionTune = false;
    int m_bWindowToolbar = 1;
    bool m_bTrendStandard = false;
    bool m_bHelpAvailable = true;
    bool m_bProgramWithParams = true;
    bool m_bProgramOnly = false;
    bool m_bBuiltInPlant = false;
    bool m_bTooltipsParameter = true;
    bool m_bCustomerVariant = false;
    bool m_bNeutralBranding = false;
    int m_bDownloadXcorr = 0;
    int m_bDownloadComPara = 0;
    int m_nStartup = 0;

    std::string m_strAppTitle;
    std::string m_strLastFile;
    std::string m_strCoDeSysProject;
    std::string m_strImportFile;
    std::string m_strExeDrive;
    std::string m_strTemplateDir;
    std::string m_strDeviceName1;
    std::string m_strDeviceName2;
    std::string m_strDeviceName3;
    std::array<std::vector<uint8_t>, kFamilyVersionLists> m_familyVersions{};
};

extern COptions g_options;
