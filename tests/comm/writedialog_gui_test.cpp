// The Write command of the main window with the program's own interface dialog (offscreen),
// against the emulator: Return in a cell of the dialog's grid ends that cell's edit and the
// dialog stays; Return again, on the cell, is the dialog's OK, and the transfer runs to the
// port and address the dialog shows.
#include "app/interfacedialogsetup.h"
#include "comm/interfacedlg.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "platform/registry.h"
#include "ui/vsflexgridx.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

using namespace mainframetest;
using namespace projecttest;

namespace {

class WriteDialogGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallInterfaceDialog();
    }
    // The bus interface of the Modbus families on port 62 to the emulator, as an earlier
    // transfer left it.
    void StoreInterface(int address)
    {
        CRegistry& reg = CRegistry::Instance();
        reg.WriteProfileInt("Settings\\ModbusRTU", "Front", 0);
        reg.WriteProfileInt("Settings\\ModbusRTU\\Bus", "Port", PORT_ETHERNET_VARIANT);
        reg.WriteProfileInt("Settings\\ModbusRTU\\Bus", "IpAddress", 0x7F000001);
        reg.WriteProfileInt("Settings\\ModbusRTU\\Bus", "PortAddress", m_emulator.TcpPort());
        reg.WriteProfileInt("Settings\\ModbusRTU\\Bus", "Address", address);
    }
    static void PressReturn(QWidget* pTarget)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &release);
        QApplication::processEvents(); // the editor ends its edit through a queued call
    }
};

TEST_F(WriteDialogGui, ReturnEndsTheEditThenOkWritesToTheAddressTheDialogShows)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--unit", "2:Q90S:type=2", "--tcp"}))
        << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 55.5f);
    StoreInterface(1);
    m_emulator.Ok("log clear");

    std::vector<std::string> steps;
    testutil::AnswerModal<CInterfaceDlg> answer([&](CInterfaceDlg& dlg) {
        // The address cell edited to 2 and ended with Return.
        if (!dlg.m_grid->EditCell(CInterfaceSetup::ROW_ADDRESS, 1)) {
            steps.push_back("no edit");
            return;
        }
        auto* pEdit = qobject_cast<QLineEdit*>(dlg.m_grid->GetEditor());
        if (!pEdit) {
            steps.push_back("no line editor");
            return;
        }
        pEdit->setText("2");
        PressReturn(pEdit);
        steps.push_back(dlg.isVisible() ? "open" : "closed");
        steps.push_back(dlg.m_grid->GetEditor() ? "editing" : "edit ended");
        steps.push_back(dlg.m_grid->GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1));
        // Return again, on the cell without an edit: the dialog's OK.
        PressReturn(dlg.m_grid);
        steps.push_back(dlg.isVisible() ? "open" : "closed");
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
    ASSERT_TRUE(answer.Fired());
    EXPECT_EQ(steps, (std::vector<std::string>{"open", "edit ended", "2", "closed"}));
    EXPECT_EQ(g_InterfaceSettings.m_nAddress, 2);
    EXPECT_EQ(m_emulator.Ok("get 2 PArA_SetP_SP1"), "55.5") << m_progress.GetLog();
    EXPECT_NE(m_emulator.Ok("get 1 PArA_SetP_SP1"), "55.5") << "the unit the dialog did not show";
}

} // namespace
