// CDeviceType: data model, derived family and feature flags, register layout,
// copying, comparing, clearing, type switches and the last choice per type.
#include "devmodel/devicetype.h"

#include "devmodel/deviceoptions.h"
#include "devmodel/modeltable.h"
#include "platform/registry.h"

#include <string>

namespace {

// Character at a position of the order code, 0 past its end.
char At(const std::string& code, size_t pos)
{
    // The bounds test lets callers ask for a position in a code of any length. The 0 equals no
    // digit and sorts below '0', so a missing character fails tests such as c >= '2'.
    return pos < code.size() ? code[pos] : '\0';
}

} // namespace

CDeviceType::CDeviceType()
{
    Clear();
}

CDeviceType::CDeviceType(const CDeviceType& other)
{
    Clear();
    *this = other;
}

CDeviceType::~CDeviceType() = default;

// Resets the option codes alone; type, versions and order code stay as they are.
void CDeviceType::ClearOptions()
{
    m_nConnector = m_nPower = m_nBus = m_nInput = m_nOutput = m_nOption = 0;
    m_nHlmOut2 = m_nHlmOut3 = m_nHlmOut4 = 0;
    m_nHlmIn1 = m_nHlmIn2 = m_nHlmIn3 = 0;
    m_nSwOption = 0;
}

// Sets the flags to 0 without deriving them from the type, so even m_bIsStandard is 0 until
// UpdateFamilyFlags runs.
void CDeviceType::Clear()
{
    m_strHwCode.clear();
    m_strSwCode.clear();
    m_strSerial.clear();
    m_nType = 0;
    // -1 means not known. 0 would not do, as FindSupportVersion takes version 0 as the request for
    // the highest installed one.
    m_nOpVersion = m_nSwVersion = m_nSwSubVersion = -1;
    m_bNotIdentified = 1;
    m_nNameplateValue = 0;
    ClearOptions();
    m_nSpecialVersion = 0;
    for (auto& text : m_strDisplayTexts)
        text.clear();
    // The flags are reset through a list of their addresses. A new flag member has to be entered
    // here too, or it keeps its old value through Clear.
    for (int* flag : {&m_bIsQv800Or98,
                      &m_bIsQv40Family,
                      &m_bIsQv50Family,
                      &m_bIsQv90Family,
                      &m_bHasProgrammer,
                      &m_bIsStandard,
                      &m_bIsQv800,
                      &m_bIsQv98,
                      &m_bIsQv108,
                      &m_bIsMultiChannel,
                      &m_bIsNpx,
                      &m_bIsOrsolanModular,
                      &m_bIsCompactVariant,
                      &m_bIsIrv,
                      &m_bIsSintaLine,
                      &m_bModuleContext,
                      &m_bIsSintaModule,
                      &m_bHasFieldbusData,
                      &m_bIsWko,
                      &m_bIsDov,
                      &m_bIsHlm,
                      &m_bHasInput2,
                      &m_bHasInput3,
                      &m_bHasCountFreq,
                      &m_bHasOutput2,
                      &m_bHasOutput3,
                      &m_bHasOutput4,
                      &m_bHasOutput5,
                      &m_bHasOutput6,
                      &m_bHasOutput3Analog,
                      &m_bHasOutput3Digital,
                      &m_bHasOutput4Analog,
                      &m_bHasOutput4Digital,
                      &m_bHasPower24,
                      &m_bHasPower220,
                      &m_bHasBusTty,
                      &m_bHasBus485,
                      &m_bHasBusProfibus,
                      &m_bHasBusSystem,
                      &m_bHasDi1Contact,
                      &m_bHasDi1Opto,
                      &m_bHasDi3,
                      &m_bHasDi3Contact,
                      &m_bIsSoftController,
                      &m_bOem1,
                      &m_bOem2,
                      &m_bOnlineSupported,
                      &m_bDlIdent,
                      &m_bFwIdent})
        *flag = 0;
    m_strHwVersion = "???";
    m_nDlSwVersion = m_nDlSwSubVersion = m_nDlOpVersion = -1;
    m_strDlSwCode.clear();
    m_nPlcFileIndex = -1;
}

// Copies identity, versions and options, then derives the flags from them. Members not named here,
// such as the support-file paths, the hardware version text and the download values, keep what the
// target had.
CDeviceType& CDeviceType::operator=(const CDeviceType& other)
{
    if (this == &other)
        return *this;
    m_strHwCode = other.m_strHwCode;
    m_strSwCode = other.m_strSwCode;
    m_strSerial = other.m_strSerial;
    m_nType = other.m_nType;
    m_nOpVersion = other.m_nOpVersion;
    m_nHwOption = other.m_nHwOption;
    m_nHwVersion = other.m_nHwVersion;
    m_nSwVersion = other.m_nSwVersion;
    m_nSwSubVersion = other.m_nSwSubVersion;
    m_bNotIdentified = other.m_bNotIdentified;
    m_nNameplateValue = other.m_nNameplateValue;
    m_nSpecialVersion = other.m_nSpecialVersion;
    m_nIdentBlockAddress = other.m_nIdentBlockAddress;
    m_nIdentBlockLength = other.m_nIdentBlockLength;
    m_nConnector = other.m_nConnector;
    m_nPower = other.m_nPower;
    m_nBus = other.m_nBus;
    m_nInput = other.m_nInput;
    m_nOutput = other.m_nOutput;
    m_nOption = other.m_nOption;
    m_nHlmOut2 = other.m_nHlmOut2;
    m_nHlmOut3 = other.m_nHlmOut3;
    m_nHlmOut4 = other.m_nHlmOut4;
    m_nHlmIn1 = other.m_nHlmIn1;
    m_nHlmIn2 = other.m_nHlmIn2;
    m_nHlmIn3 = other.m_nHlmIn3;
    m_nSwOption = other.m_nSwOption;
    // Five of the fourteen texts are taken over; the others, such as those for connector, power
    // and bus, stay those of the target.
    for (int i : {DT_TYPE, DT_INPUT, DT_OUTPUT, DT_OPTION, DT_SW_OPTION})
        m_strDisplayTexts[i] = other.m_strDisplayTexts[i];
    m_nRequestLimit = other.m_nRequestLimit;
    m_nPlcFileIndex = other.m_nPlcFileIndex;
    m_strPlcFile = other.m_strPlcFile;
    // Not derived from the type by UpdateFamilyFlags, so it has to be copied.
    m_bModuleContext = other.m_bModuleContext;
    m_bOnlineSupported = other.m_bOnlineSupported;
    // Must follow the copying, because the flags depend on the type, bus, input, output, option,
    // operating version and order code set above.
    UpdateFamilyFlags();
    return *this;
}

// Compares only what matters to the left operand's family, so its family flags must be up to date.
// The operating version counts in each branch, connector and power supply in none.
bool CDeviceType::operator==(const CDeviceType& o) const
{
    if (m_bIsNpx)
        return m_nType == o.m_nType && m_nInput == o.m_nInput && m_nOpVersion == o.m_nOpVersion;
    if (m_bIsSoftController)
        return m_nType == o.m_nType && m_nOpVersion == o.m_nOpVersion;
    if (m_bIsQv800) {
        // A type-14 descriptor accepts a type-19 device; the reverse does not hold.
        const bool sameType = m_nType == o.m_nType || (m_nType == TYPE_QV816 && o.m_nType == TYPE_VN816);
        return sameType && m_nBus == o.m_nBus && m_nOutput == o.m_nOutput && m_nOpVersion == o.m_nOpVersion;
    }
    if (m_bIsQv98)
        return m_nType == o.m_nType && m_nHwVersion == o.m_nHwVersion && m_nBus == o.m_nBus &&
               m_nOutput == o.m_nOutput && m_nOption == o.m_nOption && m_nOpVersion == o.m_nOpVersion;
    // The Hlm family is told apart by hardware and software option; its packed input and output
    // codes are not compared.
    if (m_bIsHlm)
        return m_nType == o.m_nType && m_nHwOption == o.m_nHwOption && m_nSwOption == o.m_nSwOption &&
               m_nOpVersion == o.m_nOpVersion;
    return m_nType == o.m_nType && m_nBus == o.m_nBus && m_nInput == o.m_nInput && m_nOutput == o.m_nOutput &&
           m_nOption == o.m_nOption && m_nSwOption == o.m_nSwOption && m_nOpVersion == o.m_nOpVersion;
}

// Derives everything that follows from the type and the option fields. Call it after changing
// m_nType, m_nOpVersion, an option code or the order code, or the flags and the register layout
// still describe the former device.
void CDeviceType::UpdateFamilyFlags()
{
    const int t = m_nType;
    m_bIsQv800 = IsQv800Type(t);
    m_bIsQv98 = t == TYPE_QV98;
    m_bIsQv800Or98 = m_bIsQv800 || t == TYPE_QV98;
    m_bIsQv40Family = IsQv40FamilyType(t);
    m_bIsQv50Family = IsQv50FamilyType(t);
    m_bIsQv90Family = IsQv90FamilyType(t);
    // The QV97 counts only from operating version 5: version 4, or the unknown version -1, gives
    // 0.
    m_bHasProgrammer = IsTypeIn(t, {TYPE_QV90P, TYPE_QV94, TYPE_QV92C, TYPE_QV92P, TYPE_QV99}) ||
                       (t == TYPE_QV97 && m_nOpVersion >= 5);
    m_bIsQv108 = IsQv108Type(t);
    m_bIsMultiChannel =
        t == TYPE_NPX || IsQv800Type(t) || IsOrsolanModularType(t) || t == TYPE_MRX_SPS || IsSintaCouplerType(t);
    m_bIsNpx = t == TYPE_NPX;
    m_bIsOrsolanModular = IsOrsolanModularType(t);
    m_bIsCompactVariant = IsTypeIn(t, {TYPE_QV40B, TYPE_QV40WH, TYPE_QV20B});
    m_bIsIrv = IsIrvType(t);
    m_bIsSintaLine = IsSintaLineType(t);
    m_bIsSintaModule = IsSintaModuleType(t);
    // The bus code that stands for the fieldbus depends on the type: 2 in the QV90 group, 3 for
    // the QV800 types and 0 for MRX and RWBX. Two types have the data whatever their bus code.
    m_bHasFieldbusData =
        IsTypeIn(t, {TYPE_QV90S, TYPE_SN40_C2}) ||
        (IsTypeIn(t, {TYPE_QV90, TYPE_QV90P, TYPE_QV90D, TYPE_QV92C, TYPE_QV92, TYPE_QV92P, TYPE_QV97, TYPE_QV99}) &&
         m_nBus == 2) ||
        (IsQv800Type(t) && m_nBus == 3) || (IsTypeIn(t, {TYPE_MRX, TYPE_RWBX}) && m_nBus == 0);
    m_bIsWko = t == TYPE_WKO;
    m_bIsDov = t == TYPE_DOV;
    m_bIsHlm = IsHlmType(t);
    m_bIsSoftController = t == TYPE_MRX_SPS;
    // Standard is what remains when the special families are ruled out, so this line must stay
    // below the flags it reads. kNoType is excluded by name because it belongs to none of them.
    m_bIsStandard = !(m_bIsQv800 || m_bIsNpx || m_bIsOrsolanModular || m_bIsSintaModule || m_bIsSoftController ||
                      m_bIsQv98 || m_bIsQv108 || m_bIsHlm || t == kNoType);

    // Without online operation: the QV98, the Hlm family, the soft controller and the
    // Sinta modules other than the couplers (the UJ40 and UJ41 from version 2 on).
    m_bOnlineSupported =
        !(t == TYPE_QV98 || IsHlmType(t) || t == TYPE_MRX_SPS ||
          IsTypeIn(t, {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ30, TYPE_UJ31, TYPE_UJ35, TYPE_UJ36}) ||
          IsTypeIn(t, {TYPE_UJ42, TYPE_UJ43, TYPE_UJ44, TYPE_UJ45}) ||
          (IsTypeIn(t, {TYPE_UJ40, TYPE_UJ41}) && m_nOpVersion < 2));

    // The order matters: this call reads the family flags set above and gives values from the
    // option fields, and UpdateFeatureFlags at the end replaces them where the order code says
    // more.
    SetOrdinaryOptionFlags();
    SetProtocolLayout();
    UpdateFeatureFlags();
}

// Feature flags from the numeric option fields. They are what remains in force when the order code
// is empty or, for the types that need all 18 characters, has another length.
void CDeviceType::SetOrdinaryOptionFlags()
{
    const int t = m_nType;
    // The meaning of the codes changes with the type: output code 4 takes input 2 away from the
    // listed QV50 types, while input code 0 means no input 2 for the WD40 group but an input 2 for
    // the QV20B.
    if (!m_bIsStandard)
        m_bHasInput2 = 0;
    else if (IsTypeIn(t, {TYPE_QV50, TYPE_QV50A, TYPE_QV50_2, TYPE_QV50B}))
        m_bHasInput2 = m_nOutput != 4;
    else if (IsTypeIn(t, {TYPE_WD40, TYPE_N280, TYPE_FY45, TYPE_WD45, TYPE_FY35, TYPE_FY35X, TYPE_LP45, TYPE_TX38}))
        m_bHasInput2 = m_nInput != 0;
    else if (t == TYPE_QV20B)
        m_bHasInput2 = m_nInput == 0;
    else
        m_bHasInput2 = 1;
    m_bHasInput3 = m_bIsQv90Family && m_nInput != 0;
    m_bHasCountFreq = t == TYPE_FY45 && m_nSwOption > 0;
    m_bHasOutput2 = (t == TYPE_FY45 && m_nOutput == 4) || t == TYPE_LP45 || t == TYPE_TX38;
    m_bHasOutput3 = (IsTypeIn(t, {TYPE_WD45, TYPE_QV45}) && m_nOutput != 0) || t == TYPE_LP45 || t == TYPE_TX38;
    m_bHasOutput4 = m_bIsQv90Family;
    // Outputs 5 and 6 come as a pair: any option code other than 0 gives both.
    m_bHasOutput5 = m_bHasOutput6 = (m_bIsQv50Family || m_bIsQv90Family) && m_nOption != 0;
}

// Looks up one constant row by type and copies it into the layout members. Changing a row affects
// all types that select it.
void CDeviceType::SetProtocolLayout()
{
    struct Row
    {
        int32_t identAddr, identLen;
        uint16_t nameplateReg;
        int32_t nameplateLen, requestLimit;
        // True leaves the three integer area words as they are. A descriptor changed from a kQvx
        // type to an Hlm type, for example, still holds 0x2000, 0x4000 and 0x6000 there.
        bool keepIntAreas;
        uint16_t area1, area2, area3, floatBase, mode, command, funcOffset, access, lock;
    };
    static const Row kQvx = {256, 29, 0, 0, 240, false, 0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0};
    // Differs from kQvx only in the address of the ident block, 255 instead of 256; kQv5090 has it
    // at 1.
    static const Row kQv20 = {255, 29, 0, 0, 240, false, 0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0};
    static const Row kQv5090 = {1, 29, 0, 0, 240, false, 0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0};
    static const Row kMrx = {81, 30, 360, 40, 240, false, 0x4000, 0, 0, 0x8000, 1, 97, 98, 0, 0};
    // Differs from kMrx only in the first integer area, 0x2000 instead of 0x4000.
    static const Row kOqx = {81, 30, 360, 40, 240, false, 0x2000, 0, 0, 0x8000, 1, 97, 98, 0, 0};
    // Smaller requests than the other rows that set a limit, 48 instead of 240, and the float area
    // begins at 0x4000 instead of 0x8000.
    static const Row kSintaLine = {0, 0, 360, 40, 48, false, 0x2000, 0, 0, 0x4000, 256, 258, 259, 350, 351};
    static const Row kHlm = {0, 0, 360, 40, 240, true, 0, 0, 0, 0x8000, 0, 0, 98, 0, 0};
    static const Row kSps = {0, 0, 360, 40, 240, false, 0x4000, 0, 0, 0x8000, 1, 97, 98, 0, 0};
    static const Row kModule = {0, 0, 360, 40, 240, false, 0x2000, 0, 0, 0x4000, 256, 258, 0, 0, 0};
    static const Row kIso = {0, 0, 0, 0, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The Qv108 with its engineering from a PLC project (type 40) keeps a device password:
    // its access code and lock state have registers of their own on the Modbus line, apart
    // from the list requests at register 0.
    static const Row kQv108Password = {0, 0, 0, 0, 0, true, 0, 0, 0, 0, 0, 0, 0, 350, 351};
    static const Row kDefault = {0, 0, 0, 0, 240, false, 0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0};

    const int t = m_nType;
    // The first matching test wins, and a type that matches none keeps kDefault. TYPE_QV108 has to
    // be tested before the last branch, whose kIso row would give it 0 for registers 350 and 351.
    const Row* row = &kDefault;
    if (IsQv40LineType(t))
        row = &kQvx;
    else if (t == TYPE_QV20B)
        row = &kQv20;
    else if (IsQv50FamilyType(t) || IsQv90FamilyType(t) || t == TYPE_N280)
        row = &kQv5090;
    else if (IsMrxLineType(t))
        row = &kMrx;
    else if (t == TYPE_OQX)
        row = &kOqx;
    else if (IsSintaLineType(t))
        row = &kSintaLine;
    else if (IsHlmType(t))
        row = &kHlm;
    else if (t == TYPE_MRX_SPS)
        row = &kSps;
    else if (IsSintaModuleType(t))
        row = &kModule;
    else if (t == TYPE_QV108)
        row = &kQv108Password;
    else if (IsIrvType(t) || IsQv800Type(t) || t == TYPE_QV98 || IsQv108Type(t))
        row = &kIso;

    m_nIdentBlockAddress = row->identAddr;
    m_nIdentBlockLength = row->identLen;
    m_wNameplateRegister = row->nameplateReg;
    m_nNameplateLength = row->nameplateLen;
    m_nRequestLimit = row->requestLimit;
    if (!row->keepIntAreas) {
        m_wLayout[LW_INT_AREA_BASE1] = row->area1;
        m_wLayout[LW_INT_AREA_BASE2] = row->area2;
        m_wLayout[LW_INT_AREA_BASE3] = row->area3;
    }
    m_wLayout[LW_FLOAT_BASE] = row->floatBase;
    m_wLayout[LW_MODE_REGISTER] = row->mode;
    m_wLayout[LW_COMMAND_REGISTER] = row->command;
    m_wLayout[LW_FUNCTION_OFFSET] = row->funcOffset;
    // Written for all rows, zeros included, so that registers 350 and 351 of an earlier type do
    // not stay behind after a change of type.
    m_wLayout[LW_ACCESS_CODE_REGISTER] = row->access;
    m_wLayout[LW_LOCK_STATE_REGISTER] = row->lock;
}

// Reads the features from single characters of the order code. A branch for an 18-character code
// sets its flags in both directions, to 0 as well as to 1, so that nothing of the option-field
// values or of an earlier code remains in them.
void CDeviceType::UpdateFeatureFlags()
{
    const std::string& code = m_strHwCode;
    // Without a code the values of SetOrdinaryOptionFlags stand.
    if (code.empty())
        return;
    const int t = m_nType;
    // Positions count from 0, so c7 is the eighth character.
    const char c6 = At(code, 6), c7 = At(code, 7), c9 = At(code, 9), c10 = At(code, 10);
    const bool full = code.size() == 18;

    if (IsQv40LineType(t)) {
        // A code of another length is not read in part: the flags from the option fields stay
        // whole.
        if (!full)
            return;
        m_bHasInput2 = t != TYPE_WD40;
        m_bHasInput3 = m_bHasCountFreq = m_bHasOutput4 = m_bHasOutput5 = m_bHasOutput6 = 0;
        m_bHasOutput4Analog = m_bHasOutput4Digital = m_bHasBusTty = m_bHasBusProfibus = 0;
        m_bHasBusSystem = m_bHasDi1Contact = m_bHasDi1Opto = 0;
        m_bHasOutput2 = m_bHasOutput3 = 1;
        // Character 7 carries both the kind of output 3 and the supply: '2' is analog with 220,
        // '3' analog with 24, '0' not analog with 220.
        m_bHasOutput3Analog = c7 == '2' || c7 == '3';
        // For the QV40B and QV40WH both kinds can be 0 although output 3 is present.
        m_bHasOutput3Digital = !(t == TYPE_QV40B || t == TYPE_QV40WH || m_bHasOutput3Analog);
        m_bHasPower220 = c7 == '0' || c7 == '2' || c7 == '8';
        m_bHasPower24 = !m_bHasPower220;
        m_bHasBus485 = c9 == '1';
        // '1' stands for the 485 bus together with DI3, '9' for DI3 alone.
        m_bHasDi3 = c9 == '1' || c9 == '9';
        m_bHasDi3Contact = t == TYPE_QV40B || t == TYPE_QV40WH;
    } else if (IsQv50FamilyType(t)) {
        if (!full)
            return;
        m_bHasInput2 = !(m_bIsQv50Family && c7 == '4');
        m_bHasInput3 = m_bHasCountFreq = m_bHasOutput4 = m_bHasOutput4Analog = 0;
        m_bHasOutput4Digital = m_bHasBusProfibus = m_bHasBusSystem = 0;
        m_bHasDi1Contact = m_bHasDi1Opto = 0;
        m_bHasOutput2 = m_bHasOutput3 = 1;
        // One character decides outputs 5 and 6 and DI3 together; the lines below then tell what
        // else comes with it, the 485 bus for '1' and the DI3 contact for '8'.
        m_bHasOutput5 = m_bHasOutput6 = m_bHasDi3 = c9 == '1' || c9 == '3' || c9 == '8';
        m_bHasOutput3Analog = c7 == '2' || c7 == '3';
        m_bHasOutput3Digital = !m_bHasOutput3Analog;
        m_bHasPower220 = c7 == '0' || c7 == '2' || c7 == '4';
        m_bHasPower24 = !m_bHasPower220;
        m_bHasBusTty = t == TYPE_QV52 && c9 == '3';
        m_bHasBus485 = c9 == '1';
        m_bHasDi3Contact = c9 == '8';
    } else if (IsQv90FamilyType(t)) {
        if (!full)
            return;
        m_bHasInput2 = m_bHasOutput2 = m_bHasOutput3 = m_bHasOutput4 = 1;
        m_bHasCountFreq = m_bHasBusTty = m_bHasBusSystem = m_bHasDi1Contact = 0;
        m_bHasDi1Opto = m_bHasDi3Contact = 0;
        m_bHasInput3 = c10 == '1';
        m_bHasOutput5 = m_bHasOutput6 = m_bHasDi3 = c9 == '1' || c9 == '2';
        m_bHasOutput3Analog = c7 == '4' || c7 == '5';
        m_bHasOutput3Digital = !m_bHasOutput3Analog;
        // The analog ranges overlap: '2' and '3' make only output 4 analog, '4' and '5' make
        // outputs 3 and 4 analog.
        m_bHasOutput4Analog = c7 >= '2' && c7 <= '5';
        m_bHasOutput4Digital = !m_bHasOutput4Analog;
        m_bHasPower220 = c7 == '0' || c7 == '2' || c7 == '4';
        m_bHasPower24 = !m_bHasPower220;
        m_bHasBus485 = c9 == '1';
        m_bHasBusProfibus = c9 == '2';
    } else if (t == TYPE_N280) {
        if (!full)
            return;
        m_bHasInput2 = m_bHasInput3 = m_bHasCountFreq = m_bHasOutput4 = m_bHasOutput5 = 0;
        m_bHasOutput6 = m_bHasOutput3Digital = m_bHasOutput4Analog = m_bHasOutput4Digital = 0;
        m_bHasBusTty = m_bHasBusProfibus = m_bHasBusSystem = m_bHasDi1Contact = 0;
        m_bHasDi1Opto = m_bHasDi3Contact = 0;
        // Here outputs 2 and 3 exist only with the analog output, so one test sets all three
        // flags.
        m_bHasOutput2 = m_bHasOutput3 = m_bHasOutput3Analog = c7 == '2' || c7 == '3';
        m_bHasPower220 = c7 == '0' || c7 == '2';
        m_bHasPower24 = !m_bHasPower220;
        m_bHasBus485 = m_bHasDi3 = c9 == '1';
    } else if (IsSintaLineType(t)) {
        if (!full)
            return;
        // A '1' gives the second input only to the FY45, a higher character to all types of the
        // line; the QV45 has it regardless of the code.
        m_bHasInput2 = (c10 == '1' && t == TYPE_FY45) || c10 > '1' || t == TYPE_QV45;
        m_bHasInput3 = m_bHasOutput4 = m_bHasOutput5 = m_bHasOutput6 = 0;
        m_bHasOutput4Analog = m_bHasOutput4Digital = m_bHasBusTty = m_bHasBusProfibus = 0;
        m_bHasDi3 = m_bHasDi3Contact = 0;
        m_bHasCountFreq = t == TYPE_FY45 && c10 > '0';
        if (t == TYPE_FY45)
            m_bHasOutput2 = c7 >= '4';
        else
            m_bHasOutput2 = !IsTypeIn(t, {TYPE_FY35, TYPE_FY35X});
        m_bHasOutput3 = IsTypeIn(t, {TYPE_FY45, TYPE_FY35, TYPE_FY35X}) ? 1 : c7 >= '2';
        m_bHasOutput3Analog = c7 == '2' || c7 == '3' || (c7 >= '4' && t != TYPE_QV45);
        // Needs output 3 itself: a WD45 with '0' at position 7 has no output 3 and so neither
        // kind.
        m_bHasOutput3Digital = m_bHasOutput3 && !m_bHasOutput3Analog;
        m_bHasPower220 = c7 == '0' || c7 == '2' || c7 == '4';
        // With the system bus ('2' at position 9) the 24 flag stays 0. A code with '1' at position
        // 7 and '2' at position 9 thus has neither supply flag set.
        m_bHasPower24 = !m_bHasPower220 && c9 != '2';
        m_bHasBus485 = c9 == '1';
        m_bHasBusSystem = c9 == '2';
        m_bHasDi1Contact =
            (t == TYPE_FY45 && c10 != '2') || (IsTypeIn(t, {TYPE_WD45, TYPE_QV45}) && (c10 == '0' || c10 == '2'));
        // The complement of the contact flag, so a type that the contact test does not name gets
        // the opto input.
        m_bHasDi1Opto = !m_bHasDi1Contact;
    } else if (t == TYPE_QV20B) {
        if (!full)
            return;
        // The reverse of the other families: '0' means that input 2 is there, as
        // SetOrdinaryOptionFlags has it for input code 0.
        m_bHasInput2 = c10 == '0';
        m_bHasInput3 = m_bHasCountFreq = m_bHasOutput5 = m_bHasOutput6 = m_bHasOutput3Analog = 0;
        m_bHasOutput4Digital = m_bHasBusTty = m_bHasBusProfibus = m_bHasBusSystem = 0;
        m_bHasDi1Contact = m_bHasDi1Opto = 0;
        m_bHasOutput2 = m_bHasOutput3 = m_bHasOutput3Digital = m_bHasDi3 = m_bHasDi3Contact = 1;
        m_bHasOutput4 = c7 == '2';
        m_bHasOutput4Analog = c7 >= '2' && c7 <= '5';
        m_bHasPower220 = c7 == '0' || c7 == '2' || c7 == '8';
        m_bHasPower24 = !m_bHasPower220;
        m_bHasBus485 = c9 == '1';
    } else if (IsHlmType(t)) {
        // No length is required here; a code of six characters or fewer reads as 0 and clears the
        // flag.
        m_bHasPower220 = c6 == '0';
    } else if (t == TYPE_UJ20 || t == TYPE_UJ41) {
        // The Brisa edition has the OEM character at position 6, the others at position 12.
        const char c = At(code, devopt::EditionBrisa() ? 6 : 12);
        if (t == TYPE_UJ20) {
            m_bOem1 = c == '2';
        } else {
            // Two flags in one character: '0' neither, '1' the first, '2' the second.
            switch (c) {
            case '0':
                m_bOem1 = 0;
                m_bOem2 = 0;
                break;
            case '1':
                m_bOem1 = 1;
                m_bOem2 = 0;
                break;
            case '2':
                m_bOem1 = 0;
                m_bOem2 = 1;
                break;
            // Takes in the 0 that At returns for a code too short for the position, so such a code
            // sets both flags.
            default:
                m_bOem1 = 1;
                m_bOem2 = 1;
                break;
            }
        }
    }
}

// Keeps a QV20B and turns any other type into a QV40B, then gives it a fixed set of options.
void CDeviceType::SetPresetOptions()
{
    if (m_nType == TYPE_QV20B) {
        m_nConnector = 1;
        m_nOutput = 0;
    } else {
        m_nType = TYPE_QV40B;
        m_nConnector = 0;
        m_nOutput = 8;
    }
    m_nInput = 0;
    m_nBus = 0;
    m_nOption = 9;
    m_nSwOption = 0;
    m_nOpVersion = 1;
    // The flags of the preset type decide how its code is composed.
    UpdateFamilyFlags();
    // Composes the code from the options just set; until here m_strHwCode is still that of the
    // former choice.
    BuildOrderCode(false);
    UpdateTexts(false);
    // Second run on purpose: the first one read the features from the former code, this one reads
    // them from the new code.
    UpdateFamilyFlags();
}

bool CDeviceType::IsTypeEnabled(int type)
{
    const modeltable::SModel* model = modeltable::FindModel(type);
    // A type without a model entry, or whose entry has a negative switch number, counts as not
    // enabled.
    if (!model || model->nSwitch < 0)
        return false;
    return devopt::DeviceSwitch(model->nSwitch);
}

// Puts four output codes and three input codes into one number each, four bits per code, with
// m_nOption as the lowest output code. Codes 3, 2, 1 and 0 give 3 + 32 + 256 + 0 = 291. A code
// above 15 would run into the next one.
void CDeviceType::PackHlmNibbles()
{
    m_nOutput = m_nOption + 16 * m_nHlmOut2 + 256 * m_nHlmOut3 + 4096 * m_nHlmOut4;
    m_nInput = m_nHlmIn1 + 16 * m_nHlmIn2 + 256 * m_nHlmIn3;
}

// The reverse of PackHlmNibbles: 291 gives 3, 2, 1 and 0. It overwrites m_nOption, and bits above
// the sixteenth of the output or the twelfth of the input are dropped.
void CDeviceType::UnpackHlmNibbles()
{
    m_nOption = m_nOutput & 0xF;
    m_nHlmOut2 = (m_nOutput >> 4) & 0xF;
    m_nHlmOut3 = (m_nOutput >> 8) & 0xF;
    m_nHlmOut4 = (m_nOutput >> 12) & 0xF;
    m_nHlmIn1 = m_nInput & 0xF;
    m_nHlmIn2 = (m_nInput >> 4) & 0xF;
    m_nHlmIn3 = (m_nInput >> 8) & 0xF;
}

namespace {

// One profile section per type number, such as "Devices\DeviceType.14" for type 14; loading and
// saving must use the same name.
std::string DefaultsSection(int type)
{
    return "Devices\\DeviceType." + std::to_string(type);
}

} // namespace

// With -1 the type last saved is loaded. For any other argument m_nType is not set here, so the
// caller must have set it before.
void CDeviceType::LoadDefaults(int type)
{
    CRegistry& reg = CRegistry::Instance();
    if (type == -1)
        m_nType = reg.GetProfileInt("Startup", "DeviceType", 0);
    UpdateFamilyFlags();
    const std::string section = DefaultsSection(m_nType);
    // Gives m_strHwCode a code for this type, which serves as the default when the profile has
    // none.
    BuildOrderCode(false);

    const bool brisa = devopt::EditionBrisa();
    m_strHwCode = reg.GetProfileString(section, "HwCode", m_strHwCode);
    m_nHwVersion = reg.GetProfileInt(section, "HwVersion", 0);
    m_nHwOption = reg.GetProfileInt(section, "HwOption", 0);
    m_nConnector = reg.GetProfileInt(section, "Connector", brisa ? 1 : 0);
    m_nPower = reg.GetProfileInt(section, "Power", brisa ? 1 : 0);
    m_nBus = reg.GetProfileInt(section, "Bus", brisa ? 2 : 0);
    m_nOutput = reg.GetProfileInt(section, "Output", (type == TYPE_FY35 || type == TYPE_FY35X) ? 2 : 0);
    m_nInput = reg.GetProfileInt(section, "Input", 0);
    m_nOption = reg.GetProfileInt(section, "Option", 0);
    // Must come after the output, input and option are read: the option of an Hlm type is the
    // lowest four bits of the output and replaces the value read above.
    if (IsHlmType(m_nType))
        UnpackHlmNibbles();
    m_nSwOption = reg.GetProfileInt(section, "SwOption", 0);
    m_nOpVersion = reg.GetProfileInt(section, "OpVersion", 16);

    // The profile may name a version that is not installed, and 16 is assumed when it names none.
    // FitOpVersion then moves to an installed version, or leaves the number if there is none.
    if (FindSupportVersion(m_nType, m_nOpVersion) == 0)
        FitOpVersion();
    // Composes the code again, now that the options and the version are final, and reads the
    // descriptor back from it.
    BuildOrderCode(false);
    SetFromOrderCode(false);
}

void CDeviceType::SaveDefaults()
{
    // Nothing for the numbers 1010 to 1999, the Sinta modules among them; the couplers
    // below are saved.
    if (m_nType >= 1010 && m_nType <= 1999)
        return;
    CRegistry& reg = CRegistry::Instance();
    // Lives until the method returns and so spans all the writes below.
    CRegistry::CBatch batch(reg);
    // The value that LoadDefaults(-1) reads back.
    reg.WriteProfileInt("Startup", "DeviceType", m_nType);
    const std::string section = DefaultsSection(m_nType);
    reg.WriteProfileString(section, "HwCode", m_strHwCode);
    reg.WriteProfileInt(section, "HwVersion", m_nHwVersion);
    reg.WriteProfileInt(section, "HwOption", m_nHwOption);
    reg.WriteProfileInt(section, "Connector", m_nConnector);
    reg.WriteProfileInt(section, "Power", m_nPower);
    reg.WriteProfileInt(section, "Bus", m_nBus);
    // Must precede the two writes below, since LoadDefaults unpacks the Hlm codes from these two
    // numbers. It changes m_nOutput and m_nInput of this object, so saving is not a pure read.
    if (IsHlmType(m_nType))
        PackHlmNibbles();
    reg.WriteProfileInt(section, "Output", m_nOutput);
    reg.WriteProfileInt(section, "Input", m_nInput);
    reg.WriteProfileInt(section, "Option", m_nOption);
    reg.WriteProfileInt(section, "SwOption", m_nSwOption);
    reg.WriteProfileInt(section, "OpVersion", m_nOpVersion);
}
