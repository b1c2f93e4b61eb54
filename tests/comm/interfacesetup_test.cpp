// What the interface dialog decides: the address ranges of OK, the rows a port shows,
// the fieldbus-card format kept as it was read, the port list with the map's numbers,
// and the records loaded with the family's defaults and saved back.
#include "comm/interfacesetup.h"

#include "appcore/options.h"
#include "common/optionsguard.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace {

// Sets the type before refreshing the family flags and returns the record by value, so each
// LoadSettings call below starts from a device with nothing but the type chosen.
CDeviceType Typed(int type)
{
    CDeviceType d;
    d.m_nType = type;
    d.UpdateFamilyFlags();
    return d;
}

TEST(InterfaceSetup, AddressRangesOfModbusAndIso1745AndThePortThatTakesAny)
{
    struct Case
    {
        // A message of 0 stands for an accepted address. The limits low and high are expected in
        // both outcomes: port 19 accepts 100 for type 14 and still reports 0 to 99.
        int type, address, port;
        unsigned message;
        int low, high;
    } cases[] = {
        {14, 100, 3, 61715, 0, 99}, // ISO 1745: 0 to 99
        {14, 99, 3, 0, 0, 99},      //
        {14, 100, 19, 0, 0, 99},    // the simulated device behind the relay takes any
        {2, 0, 3, 61715, 1, 247},   // Modbus: 1 to 247
        {2, 247, 3, 0, 1, 247},     //
        {2, 248, 61, 61715, 1, 247},
    };
    for (const Case& c : cases) {
        CInterfaceSetup setup;
        setup.LoadSettings(Typed(c.type));
        // No case expects -1, so a CheckAddress that filled the limits only for refused addresses
        // would fail here on the accepted ones.
        int low = -1, high = -1;
        // Type 2 with address 248 on port 61 must give 61715: the Modbus range holds on an
        // Ethernet port too, and only port 19 lifts the limit in this table.
        EXPECT_EQ(setup.CheckAddress(c.address, c.port, low, high), c.message) << c.type << " " << c.address;
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(InterfaceSetup, RowsOfSerialProfibusAndEthernetPorts)
{
    CInterfaceSetup setup;
    // Must be stored before LoadSettings, which takes the front choice from this section. The
    // ASSERT below stops the test if the stored 0 was not picked up.
    CRegistry::Instance().WriteProfileInt("Settings\\ModbusRTU", "Front", 0);
    setup.LoadSettings(Typed(2));
    setup.m_bSystemBus = true;
    ASSERT_EQ(setup.m_bFront, 0);
    // 7 is a marker: the serial refresh has to leave it alone, while the Ethernet refresh at the
    // end has to replace it with 0. That is why the Ethernet port comes last.
    setup.m_pCurrent->m_nAddress = 7;

    setup.Refresh(3);
    EXPECT_TRUE(setup.m_bRowVisible[CInterfaceSetup::ROW_BAUD]);
    EXPECT_TRUE(setup.m_bRowEditable[CInterfaceSetup::ROW_ADDRESS]);
    EXPECT_FALSE(setup.m_bRowVisible[CInterfaceSetup::ROW_IPADDRESS]);
    EXPECT_FALSE(setup.m_bRowVisible[CInterfaceSetup::ROW_CARD_COMPANY]);
    EXPECT_EQ(setup.m_pCurrent->m_nAddress, 7);

    // A PROFIBUS port: family, interface, port, card and address rows, no line, no Ethernet.
    setup.Refresh(41);
    // Visibility alone is checked for this port. The row number is streamed because a failure
    // inside the loop would otherwise not tell which row it was.
    for (int row : {CInterfaceSetup::ROW_FAMILY, CInterfaceSetup::ROW_INTERFACE, CInterfaceSetup::ROW_PORT,
                    CInterfaceSetup::ROW_CARD_COMPANY, CInterfaceSetup::ROW_ADDRESS, CInterfaceSetup::ROW_MODULE})
        EXPECT_TRUE(setup.m_bRowVisible[row]) << row;
    for (int row : {CInterfaceSetup::ROW_STARTBITS, CInterfaceSetup::ROW_BAUD, CInterfaceSetup::ROW_IPADDRESS,
                    CInterfaceSetup::ROW_TCPPORT})
        EXPECT_FALSE(setup.m_bRowVisible[row]) << row;

    // Ethernet: the address row is hidden and fixed at 0; address and TCP port rows shown.
    setup.Refresh(61);
    EXPECT_FALSE(setup.m_bRowVisible[CInterfaceSetup::ROW_ADDRESS]);
    EXPECT_EQ(setup.m_pCurrent->m_nAddress, 0);
    EXPECT_TRUE(setup.m_bRowEditable[CInterfaceSetup::ROW_IPADDRESS]);
    EXPECT_TRUE(setup.m_bRowEditable[CInterfaceSetup::ROW_TCPPORT]);
    // Removes the value stored at the top, so that later tests loading the Modbus section do not
    // inherit this front choice.
    CRegistry::Instance().DeleteProfileValue("Settings\\ModbusRTU", "Front");
}

TEST(InterfaceSetup, ACardFormatReadAndWrittenBackStaysAsItWas)
{
    CRegistry& reg = CRegistry::Instance();
    // Runs the round trip for the four formats 0 to 3. Each pass overwrites the same five values,
    // so nothing from the pass before can satisfy the checks.
    for (uint32_t format : {0u, 1u, 2u, 3u}) {
        // The digit at the end of a value name is the card number counted from 1, so these values
        // belong to the second card and are expected in cards[1].
        reg.SetDword(HKey::LocalMachine, CInterfaceSetup::kCardKey, "PbHiLoFormat2", format);
        reg.SetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "PbCardCompany2", "Siemens");
        reg.SetDword(HKey::LocalMachine, CInterfaceSetup::kCardKey, "UseSiemensOPC2", 1);
        reg.SetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "SiemensOPC2", "OPC.SimaticNET");
        reg.SetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "OPCItemPrefix2", "DP2:[CP5613]");
        CCardSlot cards[CInterfaceSetup::kCards];
        CInterfaceSetup::LoadCards(cards);
        EXPECT_EQ(cards[1].nCompany, 2);
        // The item prefix "DP2:[CP5613]" is taken apart on loading: the 2 after DP becomes
        // nDpVariant and the text in brackets becomes strCardType.
        EXPECT_EQ(cards[1].nDpVariant, 2);
        EXPECT_EQ(cards[1].strCardType, "CP5613");
        EXPECT_EQ(cards[1].strOpcServer, "OPC.SimaticNET");
        EXPECT_EQ(cards[0].nCompany, 1) << "a card without values keeps its defaults";
        // SaveCard takes the card number from 1, whereas the array counts from 0, hence 2 together
        // with cards[1]. A mismatch would write one card's data under another card's names.
        CInterfaceSetup::SaveCard(2, cards[1]);
        // 99 lies outside the formats tried, so a read that left the variable untouched could not
        // pass for a stored format.
        uint32_t back = 99;
        ASSERT_TRUE(reg.GetDword(HKey::LocalMachine, CInterfaceSetup::kCardKey, "PbHiLoFormat2", back));
        EXPECT_EQ(back, format);
        std::string prefix;
        reg.GetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "OPCItemPrefix2", prefix);
        // SaveCard has to put the prefix together again from the variant and the card type, giving
        // exactly the text that was loaded.
        EXPECT_EQ(prefix, "DP2:[CP5613]");
    }
    reg.DeleteTree(HKey::LocalMachine, CInterfaceSetup::kCardKey);
}

TEST(InterfaceSetup, ScannedPortsCarryTheirNumbersAndTheRestFollows)
{
    CInterfaceSetup setup;
    setup.LoadSettings(Typed(2));
    CSerialPortInfo usb;
    usb.nCom = 7;
    usb.strPortName = "COM7";
    usb.strFriendlyName = "FT232R USB UART (COM7)";
    usb.bUsb = true;
    CSerialPortInfo plain;
    plain.nCom = 12;
    plain.strPortName = "COM12";
    plain.strFriendlyName = "serial";
    const std::vector<CSerialPortInfo> scanned = {usb, plain};
    // The scanned ports are handed over by pointer, which leaves null free to mean that there is
    // no scan; that case is built further down.
    const auto ports = setup.BuildPortList(&scanned);
    ASSERT_GE(ports.size(), 2u);
    // The scanned ports come first and in scan order, with the real COM number as id. The USB port
    // is labelled by its port name plus a mark, the other one by its friendly name, so COM12
    // appears as "serial".
    EXPECT_EQ(ports[0], (std::pair<int, std::string>{7, "COM7 (USB)"}));
    EXPECT_EQ(ports[1], (std::pair<int, std::string>{12, "serial"}));
    // Looks at the ids alone, because the position and the label of the ports after the scanned
    // ones are not what this test fixes.
    auto has = [&](int id) {
        return std::any_of(ports.begin(), ports.end(), [id](const auto& p) { return p.first == id; });
    };
    EXPECT_TRUE(has(0)) << "the built-in simulation";
    // None of these ids was in the scan. They have to be offered regardless, or a user could not
    // choose a fieldbus or Ethernet port on a computer with two serial ports.
    EXPECT_TRUE(has(41) && has(44) && has(61) && has(62));
    // Without a scan the list starts with the fixed names, id n at index n - 1. Index 0 and index
    // 7 check both ends of COM1 to COM8.
    const auto fixed = setup.BuildPortList(nullptr);
    EXPECT_EQ(fixed[0], (std::pair<int, std::string>{1, "COM1"}));
    EXPECT_EQ(fixed[7], (std::pair<int, std::string>{8, "COM8"}));
}

TEST(InterfaceSetup, RecordsLoadWithTheFamilysDefaultsAndSaveBack)
{
    CRegistry& reg = CRegistry::Instance();
    // Clears the section first, since the checks that follow are about defaults and values left by
    // an earlier run would replace them. GetProfileKey turns the section name into the key path
    // DeleteTree needs.
    reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey("Settings\\Iso1745"));
    CInterfaceSetup setup;
    setup.LoadSettings(Typed(14));
    EXPECT_EQ(setup.m_nFamily, 2);
    EXPECT_EQ(setup.m_pCurrent, &setup.m_iso[1]) << "the front interface by default";
    EXPECT_EQ(setup.m_pCurrent->m_nDatabits, 7);
    setup.m_bFront = 0;
    // m_pCurrent is a plain pointer, so changing m_bFront does not move it. Without this call the
    // address 42 would be put into the front record, and the reload with m_bFront 0 would not find
    // it.
    setup.SelectCurrent();
    setup.m_pCurrent->m_nAddress = 42;
    setup.SaveSettings();
    // A second object has only the registry to draw on, which proves that SaveSettings stored both
    // the interface choice and the address of the chosen record.
    CInterfaceSetup again;
    again.LoadSettings(Typed(14));
    EXPECT_EQ(again.m_bFront, 0);
    EXPECT_EQ(again.m_pCurrent->m_nAddress, 42);
    // The fallback of -1 is no family number here, so a value that was not written shows up as a
    // failure.
    EXPECT_EQ(reg.GetProfileInt("Settings", "Family", -1), 2);
    reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey("Settings\\Iso1745"));
}

} // namespace

// The card list file: keys whose number is not 0, in file order, ids from 1.
TEST(InterfaceSetup, CardListsTakeTheKeysWhoseNumberIsNotZero)
{
    // mkdtemp replaces the six X characters in place, so this has to be a writable array.
    // Afterwards it holds the real directory name, which the path below and the final removal use.
    char tmpl[] = "/tmp/vaskora-cards-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path file = std::filesystem::path(tmpl) / "PROFIBUS-Siemens.ini";
    // The entries are chosen to tell rules apart: B before A shows that nothing is sorted, the 0
    // in the middle shows that a dropped key uses up no id, and the 7 shows that the id is not the
    // number.
    ASSERT_TRUE(platform::WriteFileAtomic(file, "[OPC Server]\nB.Server=1\nOff.Server=0\nA.Server=7\n"
                                                "[Card Type]\nOnly=1\n"));
    using Items = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(CInterfaceSetup::ListFromIni("OPC Server", file), (Items{{1, "B.Server"}, {2, "A.Server"}}));
    EXPECT_EQ(CInterfaceSetup::ListFromIni("Card Type", file), (Items{{1, "Only"}}));
    // A missing section and a missing file both give an empty list, so a caller need not check for
    // either beforehand.
    EXPECT_TRUE(CInterfaceSetup::ListFromIni("Other", file).empty());
    EXPECT_TRUE(CInterfaceSetup::ListFromIni("OPC Server", file.parent_path() / "none.ini").empty());
    std::filesystem::remove_all(tmpl);
}

// The option boxes of the two directions by edition, device and option.
TEST(InterfaceSetup, OptionBoxesFollowDirectionEditionDeviceAndOptions)
{
    testutil::COptionsGuard options;
    // The loop below overwrites several options, and this copy gives the second half of the test a
    // clean start before the guard's scope ends.
    const COptions saved = g_options;
    struct Case
    {
        const char* what;
        int type;
        int family;
        bool download;
        int comOption, xcorrOption;
        bool brisa, expert, editOnly, hideCom;
        // comPara visible/enabled/checked, xcorr visible/checked, diagnose visible, program
        bool comV, comE, comC, xV, xC, dV, prog;
    };
    // A hidden box is expected unchecked even with its option at 1, as in the coupler and
    // programmer rows. The ISO 1745 row is the reverse: its communication box is checked with the
    // option at 0, and disabled so that it stays so.
    const Case cases[] = {
        {"download, options checked", 2, 0, true, 1, 1, false, false, false, false, true, true, true, true, true, false,
         false},
        {"download, options off", 2, 0, true, 0, 0, false, false, false, false, true, true, false, true, false, false,
         false},
        {"ISO 1745 sends its communication parameters", 16, 2, true, 0, 0, false, false, false, false, true, false,
         true, true, false, false, false},
        {"upload shows the diagnosis box", 2, 0, false, 1, 1, false, false, false, false, false, true, false, false,
         false, true, false},
        {"Hlm: neither download box", 36, 0, true, 1, 1, false, false, false, false, false, true, false, false, false,
         false, false},
        {"coupler: no communication box", 1000, 0, true, 1, 1, false, false, false, false, false, true, false, true,
         true, false, false},
        {"programmer: communication box hidden", 3, 0, true, 1, 1, false, false, false, false, false, true, false, true,
         true, false, false},
        {"programmer in the Brisa edition: shown", 3, 0, true, 1, 1, true, false, false, false, true, true, true, true,
         true, false, false},
        {"Expert edition hides it", 2, 0, true, 1, 1, false, true, false, false, false, true, false, true, true, false,
         false},
        {"the caller hides it", 2, 0, true, 1, 1, false, false, false, true, false, true, false, true, true, false,
         false},
        {"program-editing edition", 3, 0, true, 1, 1, false, false, true, false, false, true, false, false, false,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the same six options in every pass, so no case depends on the one before it.
        // editOnly drives two of them together.
        g_options.m_bDownloadComPara = c.comOption;
        g_options.m_bDownloadXcorr = c.xcorrOption;
        g_options.m_bEditionBrisa = c.brisa;
        g_options.m_bEditionExpert = c.expert;
        g_options.m_bEditionHalvexEdit = c.editOnly;
        g_options.m_bProgramOnly = c.editOnly;
        CInterfaceSetup setup;
        CDeviceType d;
        d.m_nType = c.type;
        d.m_nOpVersion = 3;
        d.UpdateFamilyFlags();
        setup.LoadSettings(d);
        // Has to follow LoadSettings, which picks a family from the device itself; set earlier,
        // the table's family would be overwritten.
        setup.m_nFamily = c.family;
        const COptionBoxes b = setup.DecideOptionBoxes(c.download, true, c.hideCom, false);
        EXPECT_EQ(b.comPara.bVisible, c.comV);
        EXPECT_EQ(b.comPara.bEnabled, c.comE);
        EXPECT_EQ(b.comPara.bChecked, c.comC);
        EXPECT_EQ(b.xcorr.bVisible, c.xV);
        EXPECT_EQ(b.xcorr.bChecked, c.xC);
        EXPECT_EQ(b.diagnose.bVisible, c.dV);
        EXPECT_EQ(b.bProgramChoice, c.prog);
    }
    // Option 2: the last choice, kept when the box was enabled.
    g_options = saved;
    g_options.m_bDownloadComPara = 2;
    g_options.m_bDownloadXcorr = 2;
    CInterfaceSetup setup;
    CDeviceType d;
    d.m_nType = 2;
    d.UpdateFamilyFlags();
    setup.LoadSettings(d);
    // The decided boxes serve as a filled structure in which only the two check marks are changed.
    // Opposite marks would reveal it if the two stored choices were swapped.
    COptionBoxes b = setup.DecideOptionBoxes(true, false, false, false);
    b.comPara.bChecked = true;
    b.xcorr.bChecked = false;
    CInterfaceSetup::SaveOptionChoices(b);
    const COptionBoxes next = setup.DecideOptionBoxes(true, false, false, false);
    EXPECT_TRUE(next.comPara.bChecked);
    EXPECT_FALSE(next.xcorr.bChecked);
    // Saving a disabled, unchecked box must leave the stored choice from the first save in place,
    // so the next decision still comes out checked.
    b.comPara.bEnabled = false;
    b.comPara.bChecked = false;
    CInterfaceSetup::SaveOptionChoices(b);
    EXPECT_TRUE(setup.DecideOptionBoxes(true, false, false, false).comPara.bChecked) << "a fixed box keeps no choice";
    // SaveOptionChoices stores under these two names; they are removed so that option 2 in a later
    // test does not find this test's choices.
    CRegistry::Instance().DeleteProfileValue("Settings", "DownloadComPara");
    CRegistry::Instance().DeleteProfileValue("Settings", "DownloadXcorrPara");
    g_options = saved;
}
