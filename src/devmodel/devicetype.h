// CDeviceType: the descriptor of one device - order code, type number, options,
// versions, display texts, family and feature flags, register layout, support-file
// names and the identity values read from a real device.
//
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread). A running simulation reads its slot's descriptor on its worker
// (CSimulation::m_pDevice). The m_b flags are int 0 or 1, as the profiles and archives
// store them.
#pragma once

#include "devmodel/devicetypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct IdentRecord;
struct NameplateRecord;
struct IsoIdentRecord;
class CVyArchive;

// Indices of the nine register-layout words in CDeviceType::m_wLayout.
enum ELayoutWord {
    LW_INT_AREA_BASE1 = 0,
    LW_INT_AREA_BASE2,
    LW_INT_AREA_BASE3,
    LW_FLOAT_BASE,
    LW_MODE_REGISTER,
    LW_COMMAND_REGISTER,
    LW_FUNCTION_OFFSET,
    LW_ACCESS_CODE_REGISTER,
    LW_LOCK_STATE_REGISTER,
    LW_COUNT
};

// Indices of CDeviceType::m_strDisplayTexts: [0] type name, then one per option field.
enum EDisplayText {
    DT_TYPE = 0,
    DT_CONNECTOR,
    DT_POWER,
    DT_BUS,
    DT_INPUT,
    DT_OUTPUT,
    DT_OPTION,
    DT_HLM_OUT2,
    DT_HLM_OUT3,
    DT_HLM_OUT4,
    DT_HLM_IN1,
    DT_HLM_IN2,
    DT_HLM_IN3,
    DT_SW_OPTION,
    DT_COUNT
};

class CDeviceType
{
public:
    // Type number when no type matches.
    static constexpr int kNoType = 99;

    CDeviceType();
    CDeviceType(const CDeviceType& other);
    virtual ~CDeviceType();

    CDeviceType& operator=(const CDeviceType& other);
    // Same-device test, decided by the family of the left operand (not symmetric).
    bool operator==(const CDeviceType& other) const;
    bool operator!=(const CDeviceType& other) const { return !(*this == other); }

    void Clear();
    void UpdateFamilyFlags();
    void SetProtocolLayout();
    void UpdateFeatureFlags();
    void UpdateTexts(bool alternative);
    void SetPresetOptions();
    static bool IsTypeEnabled(int type);

    // Order codes.
    void SetFromOrderCode(bool keepType);
    void BuildOrderCode(bool keepDigits);
    void SetDefaultOrderCode();
    static void FormatRawOrderCode(std::string& out, const std::string& raw);

    // Identification records read from a device.
    void SetFromIdentRecord(const IdentRecord& record);
    void SetFromNameplate(const NameplateRecord& record);
    void SetFromIsoIdent(const IsoIdentRecord& record);

    // Partner order codes of the OEM editions (in place; none fails).
    static void ToOemOrderCode(std::string& code);
    static void FromOemOrderCode(std::string& code);
    static void ToArticleNumber(std::string& code);
    static void FromArticleNumber(std::string& code);
    static void ToZphOrderCode(std::string& code);
    static void FromZphOrderCode(std::string& code);
    static void ToCustomerOrderCode(std::string& code);
    static void FromCustomerOrderCode(std::string& code);

    // Last choice per type in the application profile.
    void LoadDefaults(int type);
    void SaveDefaults();

    // Installed support versions (devicetype_support.cpp). FindSupportVersion answers from
    // the version lists that DetectDeviceSupport fills in the options object: `version`
    // when installed, the highest for version 0, else 0. A test may put a lookup of its
    // own in their place (null restores the lists).
    using SupportVersionLookup = int (*)(int type, int version);
    static void SetSupportVersionLookup(SupportVersionLookup lookup);
    static int FindSupportVersion(int type, int version);
    // Moves m_nOpVersion to the nearest installed version below it, else to the
    // smallest installed one; unchanged when none is installed.
    void FitOpVersion();

    // Device-support files in the program folder (devicetype_support.cpp).
    // Fills the six support-file fields for the type and m_nOpVersion (moved to an
    // installed version first); a missing component gives an empty field.
    void ResolveSupportFiles();
    // True when every given file of one set exists (full stems such as "DTQ90S"; null:
    // not tested). Bit 7 of `version` asks for the library form "<stem><vv>.so".
    static bool SupportFilesExist(const char* devStem, const char* simStem, const char* descStem, const char* textStem,
                                  int version);
    // Probes every family of the edition for versions 1 to 16, fills the version lists
    // and supported flags of g_options; true when any family is supported.
    static bool DetectDeviceSupport();
    // Opens the device help at a topic (null or empty: the contents) through the
    // installed help viewer, which is given the help file and GetDeviceHelpTopic's topic;
    // false when the family has no help, no viewer is installed or the viewer refuses.
    bool ShowDeviceHelp(const char* topic) const;
    // Whether the family has device help at all (the device help command is enabled).
    bool HasDeviceHelp() const;
    using DeviceHelpViewer = std::function<bool(const std::string& file, const std::string& topic)>;
    static void SetDeviceHelpViewer(DeviceHelpViewer viewer);
    // The topic ShowDeviceHelp opens, and the help macro it forms.
    std::string GetDeviceHelpTopic(const char* topic) const;
    std::string GetDeviceHelpMacro(const char* topic) const;

    // Project archives (devicetype_archive.cpp): the "Device..." keys of the current section.
    bool WriteToArchive(CVyArchive& archive);
    bool ReadFromArchive(CVyArchive& archive);

    // Hlm packing of the output and input codes into m_nOutput / m_nInput.
    void PackHlmNibbles();
    void UnpackHlmNibbles();

    std::string m_strHwCode;
    std::string m_strSwCode;
    std::string m_strSerial;
    int m_nType = 0;
    int m_nHwOption = 0;
    int m_nHwVersion = 0;
    int m_nOpVersion = -1;
    int m_nSwVersion = -1;
    int m_nSwSubVersion = -1;
    int m_bNotIdentified = 1;
    int m_nNameplateValue = 0;
    int32_t m_nIdentBlockAddress = 0;
    int32_t m_nIdentBlockLength = 0;
    uint16_t m_wNameplateRegister = 0;
    int32_t m_nNameplateLength = 0;
    int32_t m_nRequestLimit = 0;
    int m_nConnector = 0;
    int m_nPower = 0;
    int m_nBus = 0;
    int m_nInput = 0;
    int m_nOutput = 0;
    int m_nOption = 0;
    int m_nHlmOut2 = 0;
    int m_nHlmOut3 = 0;
    int m_nHlmOut4 = 0;
    int m_nHlmIn1 = 0;
    int m_nHlmIn2 = 0;
    int m_nHlmIn3 = 0;
    int m_nSwOption = 0;
    int m_nSpecialVersion = 0;
    std::array<std::string, DT_COUNT> m_strDisplayTexts;

    // Family flags (recomputed by UpdateFamilyFlags; m_bModuleContext set by its owner).
    int m_bIsQv800Or98 = 0;
    int m_bIsQv40Family = 0;
    int m_bIsQv50Family = 0;
    int m_bIsQv90Family = 0;
    int m_bHasProgrammer = 0;
    int m_bIsStandard = 0;
    int m_bIsQv800 = 0;
    int m_bIsQv98 = 0;
    int m_bIsQv108 = 0;
    int m_bIsMultiChannel = 0;
    int m_bIsNpx = 0;
    int m_bIsOrsolanModular = 0;
    int m_bIsCompactVariant = 0;
    int m_bIsIrv = 0;
    int m_bIsSintaLine = 0;
    int m_bModuleContext = 0;
    int m_bIsSintaModule = 0;
    int m_bHasFieldbusData = 0;
    int m_bIsWko = 0;
    int m_bIsDov = 0;
    int m_bIsHlm = 0;

    // Hardware feature flags; the description tree names them "&m_bHas...".
    int m_bHasInput2 = 0;
    int m_bHasInput3 = 0;
    int m_bHasCountFreq = 0;
    int m_bHasOutput2 = 0;
    int m_bHasOutput3 = 0;
    int m_bHasOutput4 = 0;
    int m_bHasOutput5 = 0;
    int m_bHasOutput6 = 0;
    int m_bHasOutput3Analog = 0;
    int m_bHasOutput3Digital = 0;
    int m_bHasOutput4Analog = 0;
    int m_bHasOutput4Digital = 0;
    int m_bHasPower24 = 0;
    int m_bHasPower220 = 0;
    int m_bHasBusTty = 0;
    int m_bHasBus485 = 0;
    int m_bHasBusProfibus = 0;
    int m_bHasBusSystem = 0;
    int m_bHasDi1Contact = 0;
    int m_bHasDi1Opto = 0;
    int m_bHasDi3 = 0;
    int m_bHasDi3Contact = 0;

    int m_bIsSoftController = 0;
    int m_bOem1 = 0;
    int m_bOem2 = 0;
    int m_bOnlineSupported = 0;

    // Support-file paths.
    std::string m_strDescFile;
    std::string m_strSimServer;
    std::string m_strDevServer;
    std::string m_strEddiFile;
    std::string m_strPanelLib;
    std::string m_strHelpFile;

    // Register layout (ELayoutWord indices).
    std::array<uint16_t, LW_COUNT> m_wLayout{};

    int m_bDlIdent = 0;
    int m_bFwIdent = 0;
    std::string m_strHwVersion;
    int m_nDlSwVersion = -1;
    int m_nDlSwSubVersion = -1;
    int m_nDlOpVersion = -1;
    std::string m_strDlSwCode;
    int m_nPlcFileIndex = -1;
    std::string m_strPlcFile;

private:
    void ClearOptions();
    void DecodeOptions(const std::string& code, bool wasQv50);
    void SetOrdinaryOptionFlags();
};
