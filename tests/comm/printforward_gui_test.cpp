// Print from the operation, diagnosis and simulation windows prints the project: the
// commands are enabled where these views hand their print steps to the project printer,
// the section choice is asked and the PDF file holds the chosen sections.
#include "app/enginesetup.h"
#include "appcore/uilibrary.h"
#include "comm/interfacesettings.h"
#include "common/answermodal.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "paramui/printselectdlg.h"
#include "paramui/projectprinter_print.h"
#include "sim/simfactory.h"
#include "ui/mdichildwndx.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace mainframetest;
using namespace projecttest;

namespace {

// Drives File > Print from three windows of one online project and reads the resulting PDFs back
// as text. The fixture installs the engines, simulations and project printer that the test needs
// before it creates a project. The test goes online on the simulation port, then activates each
// window in turn, answers the section dialog from a callback and checks the file that was written.
// The print file path is program-wide state, set anew for each window and cleared in TearDown.
class PrintForward : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        InstallSimulations();
        InstallProjectPrinter();
        g_options.m_bVisibleConnectionOperation = true;
        g_options.m_bVisibleConnectionDiagnostic = true;
        g_options.m_bVisibleConnectionTrend = false;
        m_pFrame->resize(1200, 900);
    }
    void TearDown() override
    {
        // The path outlives the fixture, so it is cleared here to keep a later test from printing
        // into this one's file.
        SetProjectPrintFile("");
        MainFrameTest::TearDown();
    }
    // Converts the PDF with the external pdftotext tool into a file beside it, for example
    // operation.pdf.txt. A failed conversion gives an empty string, so the text searches in the
    // test then fail.
    static std::string PdfText(const std::string& pdf)
    {
        const std::string out = pdf + ".txt";
        if (std::system(("pdftotext -layout " + pdf + " " + out).c_str()) != 0)
            return {};
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST_F(PrintForward, OperationDiagnosisAndSimulationWindowsPrintTheProject)
{
    // Online on the device's own simulation: the operation and diagnosis windows open.
    CVaskoraDoc::SetInterfaceDialogRunner([](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
        // Takes the place of the interface dialog: default settings, the simulation port, and
        // direction 0, which writes the project into the device.
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = PORT_SIMULATION;
        doc.m_nConnectDirection = 0;
        return true;
    });
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    if (!pDoc->m_pSimulationFrame) {
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_SIMULATION));
    }
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    ASSERT_NE(pDoc->m_pSimulationFrame, nullptr);
    ASSERT_NE(pDoc->m_pOperationFrame, nullptr);
    ASSERT_NE(pDoc->m_pDiagFrame, nullptr);
    struct SWindow
    {
        const char* name;
        CMDIChildWndX* pFrame;
    };
    // The frame pointers are copied here, so the table has to come after going online and the null
    // checks above.
    const SWindow windows[] = {{"operation", pDoc->m_pOperationFrame},
                               {"diagnosis", pDoc->m_pDiagFrame},
                               {"simulation", pDoc->m_pSimulationFrame}};
    for (const SWindow& w : windows) {
        SCOPED_TRACE(w.name);
        w.pFrame->MDIActivate();
        QApplication::processEvents();
        ASSERT_TRUE(IsEnabled(ID_FILE_PRINT));
        EXPECT_TRUE(IsEnabled(ID_FILE_PRINT_PREVIEW));
        // One file per window, so the existence check cannot be met by the PDF of the window
        // before.
        const std::string pdf = Path((std::string(w.name) + ".pdf").c_str());
        SetProjectPrintFile(pdf);
        int offered = 0;
        // Set up before the command runs, because the dialog is modal and ExecuteCommand does not
        // return until it is answered.
        testutil::AnswerModal<CPrintSelectDlg> answer([&](CPrintSelectDlg& dlg) {
            offered = dlg.m_list->count();
            dlg.m_list->clearSelection();
            dlg.m_list->item(0)->setSelected(true);                       // the device page
            dlg.m_list->item(dlg.m_list->count() - 1)->setSelected(true); // the connector list
            if (auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK)))
                ok->click();
        });
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT));
        QApplication::processEvents();
        ASSERT_TRUE(answer.Fired());
        // With at least three sections offered, picking the first and the last leaves at least one
        // out. The count stays 0 if the callback never ran.
        EXPECT_GE(offered, 3);
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const std::string text = PdfText(pdf);
        EXPECT_NE(text.find(LoadResString(62823)), std::string::npos) << "the device page";
        EXPECT_NE(text.find(LoadResString(62782)), std::string::npos) << "the connector list";
        EXPECT_NE(text.find("Page 2 of "), std::string::npos) << "the connector list on its own page";
    }
    ASSERT_TRUE(GoOfflineByCommand());
}
