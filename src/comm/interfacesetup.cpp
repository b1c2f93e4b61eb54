// CInterfaceSetup: records, card slots, port list, row rules and checks.
#include "comm/interfacesetup.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <algorithm>

namespace {

// Both ends belong to the range. Refresh relies on this test before it turns a port code into an
// index of m_cards.
bool IsProfibus(int port)
{
    return port >= PORT_PROFIBUS_FIRST && port <= PORT_PROFIBUS_LAST;
}
bool IsEthernet(int port)
{
    return port == PORT_ETHERNET || port == PORT_ETHERNET_VARIANT;
}
// Registry value names count the slots from 1: "PbHiLoFormat" and 2 give "PbHiLoFormat2".
std::string Numbered(const char* name, int n)
{
    return std::string(name) + std::to_string(n);
}
constexpr unsigned kEthernetText = 62224;
constexpr unsigned kEthernetVariantText = 62220;

} // namespace

// Overlays the slots with what the machine-wide registry key holds. A value that cannot be read
// leaves its field as it was, so the caller's defaults survive. Slot n of the registry is cards[n
// - 1].
void CInterfaceSetup::LoadCards(CCardSlot (&cards)[kCards])
{
    CRegistry& reg = CRegistry::Instance();
    for (int n = 1; n <= kCards; ++n) {
        CCardSlot& c = cards[n - 1];
        std::string text;
        uint32_t value = 0;
        // The comparison ignores case, and a stored name other than this one selects company 2.
        if (reg.GetString(HKey::LocalMachine, kCardKey, Numbered("PbCardCompany", n), text))
            c.nCompany = platform::EqualsNoCase(text, "Hilscher") ? 1 : 2;
        if (reg.GetDword(HKey::LocalMachine, kCardKey, Numbered("PbHiLoFormat", n), value)) {
            // One number packs two choices. 0 is order 2 with format 1, 2 is order 1 with format
            // 2, and 3 is order 2 with format 2. The default branch takes 1, and unknown numbers
            // with it, as order 1 with format 1. SaveCard holds the reverse mapping, so the two
            // must change together.
            switch (value) {
            case 0:
                c.nByteOrder = 2, c.nFormat = 1;
                break;
            case 2:
                c.nByteOrder = 1, c.nFormat = 2;
                break;
            case 3:
                c.nByteOrder = 2, c.nFormat = 2;
                break;
            default:
                c.nByteOrder = 1, c.nFormat = 1;
                break;
            }
        }
        // The server name is taken only when the switch is present and not zero; a name left in
        // the registry with the switch off is ignored.
        if (reg.GetDword(HKey::LocalMachine, kCardKey, Numbered("UseSiemensOPC", n), value) && value != 0 &&
            reg.GetString(HKey::LocalMachine, kCardKey, Numbered("SiemensOPC", n), text))
            c.strOpcServer = text;
        // The text has the form SaveCard writes. "DP2:[AB]" gives variant 2, and with the brackets
        // at positions 4 and 7 the two characters between them become the card type. Without a
        // bracket pair in that order the card type keeps its value.
        if (reg.GetString(HKey::LocalMachine, kCardKey, Numbered("OPCItemPrefix", n), text)) {
            c.nDpVariant = text.rfind("DP2", 0) == 0 ? 2 : 1;
            const size_t open = text.find('['), close = text.find(']');
            if (open != std::string::npos && close != std::string::npos && close > open)
                c.strCardType = text.substr(open + 1, close - open - 1);
        }
        if (reg.GetDword(HKey::LocalMachine, kCardKey, Numbered("WaitAfterAddItem", n), value))
            c.nWaitAfterAdd = static_cast<int>(value);
    }
}

// Takes the slot number counted from 1, not the array index. For company 1 the OPC values already
// in the registry stay untouched.
void CInterfaceSetup::SaveCard(int n, const CCardSlot& c)
{
    CRegistry& reg = CRegistry::Instance();
    reg.CreateKey(HKey::LocalMachine, kCardKey);
    reg.SetString(HKey::LocalMachine, kCardKey, Numbered("PbCardCompany", n), c.nCompany == 1 ? "Hilscher" : "Siemens");
    // Packs order and format into the number LoadCards unpacks: order 1 stores the format itself,
    // order 2 stores 0 for format 1 and 3 otherwise.
    const uint32_t format = c.nByteOrder == 1 ? static_cast<uint32_t>(c.nFormat) : (c.nFormat == 1 ? 0u : 3u);
    reg.SetDword(HKey::LocalMachine, kCardKey, Numbered("PbHiLoFormat", n), format);
    if (c.nCompany == 2) {
        // An empty server name is saved as switch 0. The old name stays in the registry, but
        // LoadCards skips it because of the switch.
        const bool opc = !c.strOpcServer.empty();
        reg.SetDword(HKey::LocalMachine, kCardKey, Numbered("UseSiemensOPC", n), opc ? 1 : 0);
        if (opc)
            reg.SetString(HKey::LocalMachine, kCardKey, Numbered("SiemensOPC", n), c.strOpcServer);
        reg.SetString(HKey::LocalMachine, kCardKey, Numbered("OPCItemPrefix", n),
                      std::string(c.nDpVariant == 2 ? "DP2" : "DP") + ":[" + c.strCardType + "]");
        // Clamped before the cast, since -1 would otherwise be stored as 4294967295.
        reg.SetDword(HKey::LocalMachine, kCardKey, Numbered("WaitAfterAddItem", n),
                     static_cast<uint32_t>(std::max(c.nWaitAfterAdd, 0)));
    }
}

// Prepares the setup for a device: family first, then the front and bus records of that family,
// the cards, and last the current record. Both records are loaded so that switching sides needs no
// further profile read. Calling it again drops unsaved edits in the records it reloads.
void CInterfaceSetup::LoadSettings(const CDeviceType& device)
{
    m_device = device;
    // The family choice below reads these flags, so they are brought up to date first.
    m_device.UpdateFamilyFlags();
    // Family 2 is tested first and wins if both flags are set. Families 0 and 1 share the Modbus
    // records and sections.
    m_nFamily = m_device.m_bIsQv800Or98 ? 2 : m_device.m_bIsNpx ? 1 : 0;
    CRegistry& reg = CRegistry::Instance();
    const bool hlm = m_device.m_bIsHlm != 0;
    if (m_nFamily == 2) {
        m_bFront = reg.GetProfileInt("Settings\\Iso1745", "Front", 1) != 0 ? 1 : 0;
        // Index 0 is the bus record and index 1 the front record; SelectCurrent and SaveSettings
        // count on this order.
        for (int f = 0; f < 2; ++f) {
            CInterfaceSettings& r = m_iso[f];
            // Reset before loading, because Load keeps a field whose key is missing and would
            // otherwise carry over values from an earlier device.
            r = CInterfaceSettings();
            r.m_bFront = f;
            r.m_nAddress = 0;
            r.m_nDatabits = 7;
            r.Load(f ? "Settings\\Iso1745\\Front" : "Settings\\Iso1745\\Bus");
        }
    } else {
        m_bFront = reg.GetProfileInt("Settings\\ModbusRTU", "Front", 1) != 0 ? 1 : 0;
        for (int f = 0; f < 2; ++f) {
            CInterfaceSettings& r = m_modbus[f];
            r = CInterfaceSettings();
            r.m_bFront = f;
            // An HLM device starts with address 1 on both sides, another device with 0 on the
            // front and 1 on the bus. The stored values then go over these.
            r.m_nAddress = f ? (hlm ? 1 : 0) : 1;
            r.m_nParity = hlm ? 0 : 2;
            r.m_nDatabits = 8;
            r.m_lBaudrate = hlm ? 19200 : 9600;
            r.Load(f ? "Settings\\ModbusRTU\\Front" : "Settings\\ModbusRTU\\Bus");
        }
    }
    LoadCards(m_cards);
    // Comes last because it needs the family and side decided above.
    SelectCurrent();
}

// Points m_pCurrent at the record for the family and side. It has to run again after either of
// them changes, or Refresh would go on working on the previous record.
void CInterfaceSetup::SelectCurrent()
{
    m_pCurrent = m_nFamily == 2 ? &m_iso[m_bFront ? 1 : 0] : &m_modbus[m_bFront ? 1 : 0];
    // Overrides the module index loaded from the profile: the preset counts on the system bus, and
    // -1 stands for no module.
    m_pCurrent->m_nModuleIndex = static_cast<int16_t>(m_bSystemBus ? m_nModuleIndexPreset : -1);
}

// Returns pairs of port code and label in display order: serial ports, simulation entries, then
// PROFIBUS and Ethernet. A null scan result lists COM1 to COM8, while an empty one lists no serial
// ports.
std::vector<std::pair<int, std::string>>
CInterfaceSetup::BuildPortList(const std::vector<CSerialPortInfo>* pScanned) const
{
    std::vector<std::pair<int, std::string>> ports;
    if (pScanned) {
        // Every port carries its own number from the map, never a guessed one.
        for (const CSerialPortInfo& p : *pScanned)
            ports.emplace_back(p.nCom, PortListText(p));
    } else {
        for (int n = 1; n <= 8; ++n)
            ports.emplace_back(n, "COM" + std::to_string(n));
    }
    const CDeviceType& d = m_device;
    // With the marker file a QV108 device gets no relay entry; a QV98 device gets its own entry
    // with or without the file.
    if (IsMarkerFile(kMarkerSimExtFile, kMarkerSimExt)) {
        if (d.m_bIsQv98)
            ports.emplace_back(PORT_RELAY, "SIM/QV98");
        else if (!d.m_bIsQv108)
            ports.emplace_back(PORT_RELAY, "SIM (extern)");
    } else if (d.m_bIsQv98) {
        ports.emplace_back(PORT_RELAY, "SIM/QV98");
    }
    // For an HLM device the simulation entry carries the relay code 19 instead of 0, so the rules
    // for PORT_RELAY apply to it in Refresh and CheckAddress.
    if (d.m_bIsHlm)
        ports.emplace_back(PORT_RELAY, "Simulation");
    else if (!d.m_bIsSintaModule && !d.m_bIsQv98 && !d.m_bIsQv108)
        ports.emplace_back(PORT_SIMULATION, "Simulation");
    if (!g_options.m_bEditionArdomat && !g_options.m_bEditionHalvex && !g_options.m_bEditionExpert) {
        // Card 1 gets code 41 and card 2 code 42; Refresh subtracts 41 again to find the slot.
        for (int n = 1; n <= kCards; ++n)
            ports.emplace_back(PORT_PROFIBUS_FIRST + n - 1, "PROFIBUS " + std::to_string(n));
        ports.emplace_back(PORT_ETHERNET, ResText(kEthernetText));
        ports.emplace_back(PORT_ETHERNET_VARIANT, ResText(kEthernetVariantText));
    }
    return ports;
}

// Decides which rows show and which can be edited for port p, and also writes forced values into
// the current record. Passing through a port that fixes parity, baud rate or address therefore
// replaces what was entered there. m_pCurrent must be set beforehand.
void CInterfaceSetup::Refresh(int p)
{
    CInterfaceSettings& r = *m_pCurrent;
    const bool hlm = m_device.m_bIsHlm != 0;
    const bool orsolan = m_device.m_bIsOrsolanModular != 0;
    const bool front = m_bFront != 0;
    // Starts with rows shown and locked; the lines below make the exceptions, so this has to come
    // first.
    std::fill(std::begin(m_bRowVisible), std::end(m_bRowVisible), true);
    std::fill(std::begin(m_bRowEditable), std::end(m_bRowEditable), false);
    m_bRowVisible[2] = false;
    m_bRowEditable[ROW_FAMILY] = m_bFamilySelectable;
    m_bRowEditable[ROW_INTERFACE] = m_nFamily != 1;
    m_bRowEditable[ROW_PORT] = true;
    m_bRowEditable[ROW_DATABITS] = false;
    // Parity is free for family 0 on the bus with a serial or Ethernet port, and for HLM devices
    // outside the two simulation codes. Family 0 on the bus with COM3 stays editable, but with
    // port 41 it is forced to 2.
    const bool parityFixed =
        (((m_nFamily != 0 || front || IsProfibus(p)) && !hlm) || p == PORT_SIMULATION || p == PORT_RELAY);
    if (parityFixed)
        r.m_nParity = static_cast<int16_t>(hlm ? 0 : 2);
    m_bRowEditable[ROW_PARITY] = !parityFixed;
    // Unlike parity, the baud rate stays free on a serial port for family 2 and for Orsolan
    // devices, even on the front. Family 0 on the front with COM1 is fixed at 9600.
    const bool baudFixed = ((((m_nFamily != 0 || front) && m_nFamily != 2 && !orsolan) || IsProfibus(p)) && !hlm) ||
                           p == PORT_SIMULATION || p == PORT_RELAY;
    if (baudFixed)
        r.m_lBaudrate = hlm ? 19200 : 9600;
    m_bRowEditable[ROW_BAUD] = !baudFixed;
    // An address that cannot be edited is set to 0: family 0 on the front with COM1 turns a stored
    // 5 into 0. Port 19 and HLM devices keep the address open in every family.
    const bool addressEditable =
        (((m_nFamily == 0 && !front) || orsolan) && p != PORT_SIMULATION && p != PORT_ETHERNET) ||
        (m_nFamily == 2 && p != PORT_SIMULATION) || hlm || p == PORT_RELAY;
    if (!addressEditable)
        r.m_nAddress = 0;
    m_bRowEditable[ROW_ADDRESS] = addressEditable;
    m_bRowVisible[ROW_ADDRESS] = p != PORT_ETHERNET;
    m_bRowVisible[ROW_MODULE] = m_bSystemBus;
    m_bRowEditable[ROW_MODULE] = m_bModuleIndexEditable;
    m_bRowVisible[ROW_IPADDRESS] = m_bRowEditable[ROW_IPADDRESS] = IsEthernet(p);
    m_bRowVisible[ROW_TCPPORT] = m_bRowEditable[ROW_TCPPORT] = IsEthernet(p);
    // Runs over a range of row numbers, so the line setting rows must stay together between these
    // two constants. It hides rows only; their edit flags keep the values set above.
    for (int row = ROW_STARTBITS; row <= ROW_BAUD; ++row)
        if (IsProfibus(p) || IsEthernet(p))
            m_bRowVisible[row] = false;
    const bool cardRows = IsProfibus(p);
    // The port test comes first and guards the index: COM3 would give 3 - 41 = -38.
    const bool company2 = cardRows && m_cards[p - PORT_PROFIBUS_FIRST].nCompany == 2;
    for (int row = ROW_CARD_COMPANY; row <= ROW_CARD_WAIT; ++row) {
        // Rows from ROW_CARD_OPC on belong to company 2 only, so the order of the row constants
        // carries meaning.
        const bool opcRow = row >= ROW_CARD_OPC;
        m_bRowVisible[row] = cardRows && (!opcRow || company2);
        m_bRowEditable[row] = m_bRowVisible[row];
    }
}

// Returns 0 for an accepted address and a message number otherwise. The limits are filled in
// before the early return, so the caller gets them in either case. It does not ask whether the row
// is editable: outside family 2 the 0 that Refresh forces is below the range.
unsigned CInterfaceSetup::CheckAddress(int nAddress, int nPort, int& nLow, int& nHigh) const
{
    nLow = m_nFamily == 2 ? 0 : 1;
    nHigh = m_nFamily == 2 ? 99 : 247;
    if (nPort == PORT_RELAY || IsMarkerFile(kMarkerAnyAddrFile, kMarkerAnyAddr))
        return 0;
    return nAddress >= nLow && nAddress <= nHigh ? 0 : kBadAddressMessage;
}

std::filesystem::path CInterfaceSetup::CardListFile()
{
    return platform::ProgramDir() / kCardListFile;
}

// Lists the keys whose value is not zero, numbered by their place in the result. With A=1, B=0 and
// C=1 it gives 1 for A and 2 for C, so a number shifts when an earlier key is switched off.
std::vector<std::pair<int, std::string>> CInterfaceSetup::ListFromIni(std::string_view section,
                                                                      const std::filesystem::path& file)
{
    std::vector<std::pair<int, std::string>> items;
    for (const std::string& key : platform::GetPrivateProfileKeys(section, file))
        if (platform::GetPrivateProfileInt(section, key, 0, file) != 0)
            items.emplace_back(static_cast<int>(items.size()) + 1, key);
    return items;
}

namespace {

// A download box's check from its option: 1 checked, 2 the last choice, 0 unchecked.
bool OptionCheck(int option, const char* lastChoice)
{
    // A last choice that was not yet stored counts as unchecked.
    if (option == 2)
        return CRegistry::Instance().GetProfileInt("Settings", lastChoice, 0) != 0;
    return option == 1;
}

} // namespace

// Works by overriding: direction first, then edition, programmer and the caller's hide requests.
// Later rules replace earlier ones, so their order decides the outcome.
COptionBoxes CInterfaceSetup::DecideOptionBoxes(bool bDownload, bool bShowDiagnose, bool bHideComPara,
                                                bool bHideXcorr) const
{
    const CDeviceType& d = m_device;
    const int type = d.m_nType;
    const bool coupler = type == 1000 || type == 1001 || type == 1003 || type == 1004;
    const bool hlm = d.m_bIsHlm != 0;
    COptionBoxes b;
    if (bDownload) {
        // Families whose communication parameters always travel: checked, fixed.
        const bool fixedCom = m_nFamily == 1 || m_nFamily == 2;
        b.comPara.bVisible = !coupler && !hlm;
        b.comPara.bEnabled = !fixedCom;
        b.comPara.bChecked = fixedCom || OptionCheck(g_options.m_bDownloadComPara, "DownloadComPara");
        b.xcorr.bVisible = !hlm;
        b.xcorr.bChecked = OptionCheck(g_options.m_bDownloadXcorr, "DownloadXcorrPara");
    } else {
        b.diagnose.bVisible = bShowDiagnose;
        // Without a current record the box is simply unchecked.
        b.diagnose.bChecked = m_pCurrent && m_pCurrent->m_bDiagnose != 0;
    }
    if (g_options.m_bEditionHalvexEdit) {
        b.comPara.bVisible = b.xcorr.bVisible = b.diagnose.bVisible = false;
        b.bProgramChoice = g_options.m_bProgramOnly;
    }
    // For a download this replaces the visibility set at the top. A coupler with operating version
    // 2, hidden there, is shown here, while another device loses the box unless the Brisa edition
    // is active.
    if (d.m_bHasProgrammer) {
        b.diagnose.bVisible = false;
        if (bDownload && !g_options.m_bEditionHalvexEdit)
            b.comPara.bVisible = g_options.m_bEditionBrisa ? true : d.m_nOpVersion < 2 ? false : coupler;
    }
    // Placed after the programmer rule, which could otherwise show the box again.
    if (g_options.m_bEditionExpert || bHideComPara)
        b.comPara.bVisible = false;
    if (bHideXcorr)
        b.xcorr.bVisible = false;
    // A hidden box takes no part.
    for (COptionBox* box : {&b.comPara, &b.xcorr, &b.diagnose})
        if (!box->bVisible)
            box->bChecked = false;
    return b;
}

// Stores only boxes the user could change, so the forced check of a fixed box does not overwrite
// the last choice. OptionCheck reads these keys back when the option is 2.
void CInterfaceSetup::SaveOptionChoices(const COptionBoxes& boxes)
{
    CRegistry& reg = CRegistry::Instance();
    if (boxes.xcorr.bVisible && boxes.xcorr.bEnabled)
        reg.WriteProfileInt("Settings", "DownloadXcorrPara", boxes.xcorr.bChecked ? 1 : 0);
    if (boxes.comPara.bVisible && boxes.comPara.bEnabled)
        reg.WriteProfileInt("Settings", "DownloadComPara", boxes.comPara.bChecked ? 1 : 0);
}

// Writes both sides of the family, not just the current one, so edits made before switching sides
// are kept. The card slots are not included; SaveCard stores those.
void CInterfaceSetup::SaveSettings() const
{
    CRegistry& reg = CRegistry::Instance();
    reg.WriteProfileInt("Settings", "Family", m_nFamily);
    if (m_nFamily == 2) {
        reg.WriteProfileInt("Settings\\Iso1745", "Front", m_bFront);
        m_iso[1].Save("Settings\\Iso1745\\Front");
        m_iso[0].Save("Settings\\Iso1745\\Bus");
    } else {
        // LoadFamilyInterface reads this key too, so the next load starts with the side chosen
        // here.
        reg.WriteProfileInt("Settings\\ModbusRTU", "Front", m_bFront);
        m_modbus[1].Save("Settings\\ModbusRTU\\Front");
        m_modbus[0].Save("Settings\\ModbusRTU\\Bus");
    }
}
