// The interface dialog offscreen: the address range of OK and the port that takes any
// address, the rows of an Ethernet port, the record handed to the caller, and the
// direction chosen in connect mode.
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "comm/interfacedlg.h"
#include "devmodel/paramset.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "project/projectdevice.h"
#include "projecttest.h"
#include "ui/dialog.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace projecttest;

namespace {

class InterfaceDialog : public ProjectTest
{
protected:
    static CDeviceType Typed(int type)
    {
        CDeviceType d;
        d.m_nType = type;
        d.UpdateFamilyFlags();
        return d;
    }
    static void Shot(QWidget& w, const char* name)
    {
        if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
            w.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }
};

TEST_F(InterfaceDialog, AnIso1745AddressOf100IsRefusedButTakenOnTheRelayPort)
{
    CRegistry::Instance().WriteProfileInt("Settings\\Iso1745", "Front", 0);
    CInterfaceDlg dlg;
    // The Qv98 unit speaks ISO 1745 and lists the simulated device behind the relay (19).
    dlg.m_device = Typed(16);
    dlg.m_bReadMode = true;
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.m_setup.m_nFamily, 2);
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, 3, false);
    dlg.Refresh();
    ASSERT_TRUE(dlg.m_grid->IsCellEditable(CInterfaceSetup::ROW_ADDRESS, 1));
    dlg.m_grid->SetCellText(CInterfaceSetup::ROW_ADDRESS, 1, "100");
    Shot(dlg, "interface_iso");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDCANCEL) << "the dialog stays open";
    CLocString refusal;
    ASSERT_TRUE(refusal.FormatResList(61715, {0, 99}));
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], refusal);
    // A warning whose help is the address topic.
    EXPECT_EQ(m_prompts.m_helpContexts, (std::vector<unsigned>{61714}));

    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_RELAY, false);
    ASSERT_EQ(dlg.GetPort(), PORT_RELAY);
    dlg.Refresh();
    dlg.m_grid->SetCellText(CInterfaceSetup::ROW_ADDRESS, 1, "100");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_result.m_nPort, PORT_RELAY);
    EXPECT_EQ(dlg.m_result.m_nAddress, 100);
    EXPECT_EQ(dlg.m_result.m_nDatabits, 7);
    CRegistry::Instance().DeleteProfileValue("Settings\\Iso1745", "Front");
}

TEST_F(InterfaceDialog, AnEthernetPortHidesTheAddressAndShowsItsOwnRows)
{
    CInterfaceDlg dlg;
    dlg.m_device = Typed(2);
    dlg.m_bWriteMode = true;
    ASSERT_TRUE(dlg.Create());
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_ETHERNET, false);
    dlg.Refresh();
    EXPECT_TRUE(dlg.m_grid->GetRowHidden(CInterfaceSetup::ROW_ADDRESS));
    EXPECT_FALSE(dlg.m_grid->GetRowHidden(CInterfaceSetup::ROW_IPADDRESS));
    EXPECT_TRUE(dlg.m_grid->GetRowHidden(CInterfaceSetup::ROW_BAUD));
    dlg.m_grid->SetCellText(CInterfaceSetup::ROW_IPADDRESS, 1, "10.0.0.300");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDCANCEL) << "a bad address keeps the dialog open";
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], ResText(62948));
    EXPECT_EQ(m_prompts.m_helpContexts, (std::vector<unsigned>{61714}));
    dlg.m_grid->SetCellText(CInterfaceSetup::ROW_IPADDRESS, 1, "10.0.0.30");
    Shot(dlg, "interface_ethernet");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_result.m_nPort, PORT_ETHERNET);
    EXPECT_EQ(dlg.m_result.m_dwIpAddress, 0x0A00001Eu);
    EXPECT_EQ(dlg.m_result.m_nAddress, 0);
}

// Mended: switching the interface between front and bus dropped the Ethernet address the
// user had typed. What is typed stays with the interface it was typed for while the
// dialog is open (port, Ethernet address and TCP port, device address), a text that is
// not an address included, and OK takes the one of the interface shown.
TEST_F(InterfaceDialog, TypedValuesStayWithTheirInterfaceWhenSwitching)
{
    // Records as a first start has them (an earlier OK may have stored others).
    for (const char* section : {"Settings\\ModbusRTU\\Front", "Settings\\ModbusRTU\\Bus"})
        for (const char* key : {"IpAddress", "Port", "Address", "PortAddress", "ScanPorts"})
            CRegistry::Instance().DeleteProfileValue(section, key);
    CInterfaceDlg dlg;
    dlg.m_device = Typed(2);
    dlg.m_bWriteMode = true;
    ASSERT_TRUE(dlg.Create());
    CVSFlexGridX& g = *dlg.m_grid;
    auto choose = [&](int row, uint32_t id) {
        g.SetListSelection(row, 1, id, false);
        dlg.OnGridChanged(row);
    };
    auto type = [&](int row, const char* text) {
        g.SetCellText(row, 1, text);
        dlg.OnGridChanged(row);
    };
    choose(CInterfaceSetup::ROW_INTERFACE, 1);
    // A record nobody typed into shows the default address 192.128.128.0.
    EXPECT_EQ(g.GetTextMatrix(CInterfaceSetup::ROW_IPADDRESS, 1), "192.128.128.0");
    choose(CInterfaceSetup::ROW_PORT, PORT_ETHERNET);
    type(CInterfaceSetup::ROW_IPADDRESS, "10.1.2.3");
    type(CInterfaceSetup::ROW_TCPPORT, "1502");
    choose(CInterfaceSetup::ROW_INTERFACE, 0);
    choose(CInterfaceSetup::ROW_PORT, 3);
    type(CInterfaceSetup::ROW_ADDRESS, "7");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        choose(CInterfaceSetup::ROW_INTERFACE, 1);
        EXPECT_EQ(dlg.GetPort(), PORT_ETHERNET);
        EXPECT_EQ(g.GetTextMatrix(CInterfaceSetup::ROW_IPADDRESS, 1), "10.1.2.3");
        EXPECT_EQ(g.GetTextMatrix(CInterfaceSetup::ROW_TCPPORT, 1), "1502");
        choose(CInterfaceSetup::ROW_INTERFACE, 0);
        EXPECT_EQ(dlg.GetPort(), 3);
        EXPECT_EQ(g.GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1), "7");
    }
    // A text that is no address stays too, and OK still refuses it.
    choose(CInterfaceSetup::ROW_INTERFACE, 1);
    type(CInterfaceSetup::ROW_IPADDRESS, "10.1.2.300");
    choose(CInterfaceSetup::ROW_INTERFACE, 0);
    choose(CInterfaceSetup::ROW_INTERFACE, 1);
    EXPECT_EQ(g.GetTextMatrix(CInterfaceSetup::ROW_IPADDRESS, 1), "10.1.2.300");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    type(CInterfaceSetup::ROW_IPADDRESS, "10.1.2.4");
    Shot(dlg, "interface_switched");
    dlg.accept();
    ASSERT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_result.m_bFront, 1);
    EXPECT_EQ(dlg.m_result.m_nPort, PORT_ETHERNET);
    EXPECT_EQ(dlg.m_result.m_dwIpAddress, 0x0A010204u);
    EXPECT_EQ(dlg.m_result.m_nPortAddress, 1502);
}

TEST_F(InterfaceDialog, ConnectModeStartsWithTheGivenDirectionAndHandsBackTheChoice)
{
    for (int preset : {0, 1}) {
        CInterfaceDlg dlg;
        dlg.m_device = Typed(2);
        dlg.m_nDirection = preset;
        ASSERT_TRUE(dlg.Create());
        CLocString caption;
        caption.LoadRes(62855); // the connect caption
        EXPECT_EQ(dlg.windowTitle().toStdString(), std::string(caption));
        auto* download = dlg.GetItem<QRadioButton>(IDC_INTERFACE_DOWNLOAD);
        auto* upload = dlg.GetItem<QRadioButton>(IDC_INTERFACE_UPLOAD);
        ASSERT_NE(download, nullptr);
        ASSERT_NE(upload, nullptr);
        EXPECT_TRUE(download->isEnabled() && upload->isEnabled()) << "both directions offered";
        EXPECT_EQ(download->isChecked(), preset == 0);
        EXPECT_EQ(upload->isChecked(), preset == 1);
        if (preset == 0)
            Shot(dlg, "interface_connect");
        // The user picks the other direction.
        (preset == 0 ? upload : download)->click();
        dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_ETHERNET, false);
        dlg.Refresh();
        dlg.m_grid->SetCellText(CInterfaceSetup::ROW_IPADDRESS, 1, "10.0.0.30");
        dlg.accept();
        ASSERT_EQ(dlg.GetResult(), IDOK);
        EXPECT_EQ(dlg.m_nDirection, 1 - preset);
    }
}

// F1 in the settings grid opens the dialog's help topic.
TEST_F(InterfaceDialog, F1InTheGridOpensTheHelpTopic)
{
    std::vector<unsigned> topics;
    SetDialogHelpHandler([&](unsigned topic) {
        topics.push_back(topic);
        return true;
    });
    CInterfaceDlg dlg;
    dlg.m_device = Typed(2);
    ASSERT_TRUE(dlg.Create());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dlg.m_grid, &f1);
    SetDialogHelpHandler(nullptr);
    EXPECT_EQ(topics, (std::vector<unsigned>{CInterfaceDlg::kHelpTopic}));
}

// A card of the second maker offers the OPC servers and card types of the list file in
// the program folder (keys whose number is not 0), and stores the chosen ones.
TEST_F(InterfaceDialog, TheCardRowsOfferTheListFilesServersAndCardTypes)
{
    const std::filesystem::path file = CInterfaceSetup::CardListFile();
    const auto servers = CInterfaceSetup::ListFromIni(CInterfaceSetup::kOpcSection, file);
    const auto types = CInterfaceSetup::ListFromIni(CInterfaceSetup::kCardTypeSection, file);
    ASSERT_GE(servers.size(), 2u) << "the shipped list file";
    ASSERT_GE(types.size(), 2u);
    CRegistry& reg = CRegistry::Instance();
    reg.SetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "PbCardCompany2", "Siemens");
    reg.SetDword(HKey::LocalMachine, CInterfaceSetup::kCardKey, "UseSiemensOPC2", 0);
    CInterfaceDlg dlg;
    dlg.m_device = Typed(2);
    dlg.m_bWriteMode = true;
    ASSERT_TRUE(dlg.Create());
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_PROFIBUS_FIRST + 1, false);
    dlg.OnGridChanged(CInterfaceSetup::ROW_PORT);
    ASSERT_FALSE(dlg.m_grid->GetRowHidden(CInterfaceSetup::ROW_CARD_OPC));
    // "None" first, then the servers in file order.
    EXPECT_EQ(dlg.m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_OPC, 1), 0u);
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_CARD_OPC, 1, static_cast<uint32_t>(servers[1].first), false);
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_CARD_TYPE, 1, static_cast<uint32_t>(types[1].first), false);
    EXPECT_EQ(dlg.m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_OPC, 1), servers[1].second);
    Shot(dlg, "interface_card");
    dlg.accept();
    ASSERT_EQ(dlg.GetResult(), IDOK);
    std::string text;
    uint32_t used = 0;
    EXPECT_TRUE(reg.GetDword(HKey::LocalMachine, CInterfaceSetup::kCardKey, "UseSiemensOPC2", used) && used == 1);
    EXPECT_TRUE(reg.GetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "SiemensOPC2", text));
    EXPECT_EQ(text, servers[1].second);
    EXPECT_TRUE(reg.GetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "OPCItemPrefix2", text));
    EXPECT_EQ(text, "DP:[" + types[1].second + "]");

    // A server stored that the list no longer offers stays listed and chosen.
    reg.SetDword(HKey::LocalMachine, CInterfaceSetup::kCardKey, "UseSiemensOPC2", 1);
    reg.SetString(HKey::LocalMachine, CInterfaceSetup::kCardKey, "SiemensOPC2", "OPC.Elsewhere");
    CInterfaceDlg again;
    again.m_device = Typed(2);
    ASSERT_TRUE(again.Create());
    again.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_PROFIBUS_FIRST + 1, false);
    again.OnGridChanged(CInterfaceSetup::ROW_PORT);
    EXPECT_EQ(again.m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_OPC, 1), "OPC.Elsewhere");
    reg.DeleteKey(HKey::LocalMachine, CInterfaceSetup::kCardKey);
}

// The program-editing edition in program-only mode offers the device's programs; OK takes
// the chosen one into the set.
TEST_F(InterfaceDialog, ProgramOnlyTransfersChooseTheirProgram)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90P)));
    CParamSet& set = *slot.GetParamSet();
    ASSERT_GT(set.m_nProgCount, 1);
    const bool edit = g_options.m_bEditionHalvexEdit, only = g_options.m_bProgramOnly;
    g_options.m_bEditionHalvexEdit = g_options.m_bProgramOnly = true;
    CInterfaceDlg dlg;
    dlg.m_pParamSet = &set;
    dlg.m_device = set.m_Device;
    dlg.m_bWriteMode = true;
    ASSERT_TRUE(dlg.Create());
    auto* programs = dlg.GetItem<QComboBox>(IDC_INTERFACE_PROGRAM);
    ASSERT_NE(programs, nullptr);
    EXPECT_FALSE(programs->isHidden());
    EXPECT_EQ(programs->count(), set.m_nProgCount);
    CLocString second;
    ASSERT_TRUE(second.FormatResList(62766, {2}));
    EXPECT_EQ(programs->itemText(1).toStdString(), std::string(second));
    for (int id : {IDC_INTERFACE_COMPARA, IDC_INTERFACE_XCORR, IDC_INTERFACE_DIAGNOSE})
        EXPECT_TRUE(dlg.GetDlgItem(id)->isHidden()) << id;
    programs->setCurrentIndex(1);
    Shot(dlg, "interface_program");
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, PORT_ETHERNET, false);
    dlg.Refresh();
    dlg.accept();
    g_options.m_bEditionHalvexEdit = edit;
    g_options.m_bProgramOnly = only;
    ASSERT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(set.GetValue("PArA_ProG_ProgNo"), 2.0);

    // Outside that edition there is no program choice.
    CInterfaceDlg plain;
    plain.m_pParamSet = &set;
    plain.m_device = set.m_Device;
    ASSERT_TRUE(plain.Create());
    EXPECT_TRUE(plain.GetItem<QComboBox>(IDC_INTERFACE_PROGRAM)->isHidden());
}

// Return in a cell of the settings grid ends the edit of a typed cell, of a list cell and of
// a cell whose edit began with typing, and the dialog stays open; Return on a cell without
// an edit is the dialog's OK, which closes it with what the cells hold.
TEST_F(InterfaceDialog, ReturnInACellEndsItsEditAndTheDialogStaysOpen)
{
    CRegistry::Instance().WriteProfileInt("Settings\\ModbusRTU", "Front", 0);
    CInterfaceDlg dlg;
    dlg.m_device = Typed(2);
    dlg.m_bWriteMode = true;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    dlg.m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, 3, false);
    dlg.Refresh();
    ASSERT_TRUE(dlg.m_grid->IsCellEditable(CInterfaceSetup::ROW_ADDRESS, 1));
    auto pressReturn = [&](QWidget* pTarget) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &release);
        QApplication::processEvents(); // the edit ends through a queued call
    };
    auto stillOpen = [&](const char* where) {
        EXPECT_TRUE(dlg.isVisible()) << where;
        EXPECT_EQ(dlg.GetResult(), IDCANCEL) << where;
        EXPECT_EQ(dlg.m_grid->GetEditor(), nullptr) << where << ": the edit has ended";
    };

    ASSERT_TRUE(dlg.m_grid->EditCell(CInterfaceSetup::ROW_ADDRESS, 1));
    auto* pEdit = qobject_cast<QLineEdit*>(dlg.m_grid->GetEditor());
    ASSERT_NE(pEdit, nullptr);
    pEdit->setText("17");
    pressReturn(pEdit);
    stillOpen("a typed cell");
    EXPECT_EQ(dlg.m_grid->GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1), "17");

    for (const int row : {CInterfaceSetup::ROW_BAUD, CInterfaceSetup::ROW_PORT}) {
        ASSERT_TRUE(dlg.m_grid->EditCell(row, 1));
        auto* pList = qobject_cast<QComboBox*>(dlg.m_grid->GetEditor());
        ASSERT_NE(pList, nullptr);
        pList->hidePopup();
        pressReturn(pList);
        stillOpen(row == CInterfaceSetup::ROW_PORT ? "the port cell" : "a list cell");
    }
    EXPECT_EQ(dlg.GetPort(), 3);

    dlg.m_grid->setCurrentCell(CInterfaceSetup::ROW_ADDRESS, 1);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
    QApplication::sendEvent(dlg.m_grid, &digit);
    ASSERT_NE(dlg.m_grid->GetEditor(), nullptr) << "typing starts the edit";
    pressReturn(dlg.m_grid->GetEditor());
    stillOpen("an edit begun by typing");

    pressReturn(dlg.m_grid);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_result.m_nAddress, 3);
    EXPECT_EQ(dlg.m_result.m_nPort, 3);
    CRegistry::Instance().DeleteProfileValue("Settings\\ModbusRTU", "Front");
}

} // namespace
