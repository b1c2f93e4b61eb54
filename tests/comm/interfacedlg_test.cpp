// The interface dialog offscreen: the address range of OK and the port that takes any
// address, the rows of an Ethernet port, the record handed to the caller, and the
// direction chosen in connect mode.
#include "appcore/locstring.h"
#include "comm/interfacedlg.h"
#include "platform/registry.h"
#include "projecttest.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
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
    EXPECT_EQ(m_prompts.m_ids, (std::vector<unsigned>{62948}));
    dlg.m_grid->SetCellText(CInterfaceSetup::ROW_IPADDRESS, 1, "10.0.0.30");
    Shot(dlg, "interface_ethernet");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_result.m_nPort, PORT_ETHERNET);
    EXPECT_EQ(dlg.m_result.m_dwIpAddress, 0x0A00001Eu);
    EXPECT_EQ(dlg.m_result.m_nAddress, 0);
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

} // namespace
