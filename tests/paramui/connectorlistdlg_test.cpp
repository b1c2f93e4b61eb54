// The connector list's service export on a Q90S parameter set served by the real
// device-library server: the marker file, both files byte for byte, the report window and
// the message of a folder that cannot take the files.
#include "common/testpaths.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "common/scopedenv.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/connectorlist.h"
#include "paramui/connectorlistdlg.h"
#include "platform/paths.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The header of a description file as the generator writes it.
const char* const kHeader = "[VyArcHdr]\r\nFileType=Vaskora DeviceDescription\r\nFileVersion=1\r\nCheckSum=0\r\n"
                            "DataCrypt=0\r\n\r\n";

// Reads in binary mode so that line ends are compared exactly. A file that cannot be opened gives
// an empty string, so a missing export shows up as a failed comparison with the expected text.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Besides the device support, the dialogs need the resource module of a language, which is loaded
// once for the suite along with the language texts. Both are shared by the tests, so a test that
// switches them has to switch them back.
class ConnectorListDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        SetResourceModule(dialogtest::LoadLanguage('E'));
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void Open(int type)
    {
        // Without the macro a fatal failure in the helper would end only the helper, and Open
        // would go on with a set that is not open.
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, paramtest::ShippedDevice(type)));
        // The option flags the shipped connectors depend on, known in every test.
        m_set.m_Device.m_bHasOutput2 = 0;
        m_set.m_Device.m_bHasOutput4 = 0;
        m_list.m_pParamSet = &m_set;
    }
    void SetValue(const char* name, float value)
    {
        ASSERT_TRUE(m_set.SetValue(name, value));
        m_set.Recalculate();
        m_set.UpdateAvailability();
    }
    CParamSet m_set;
    CConnectorList m_list;
};

} // namespace

// Four exports run in sequence on one set: without the marker, with it, with a faulty description
// and into an unusable folder. Each builds on what the one before left behind, such as the report
// window and the written files, so their order matters.
TEST_F(ConnectorListDlgTest, ExportWritesBothFilesAndTheReport)
{
    Open(TYPE_QV90);
    const fs::path docs = fs::path(VASKORA_TEST_BUILD_DIR) / "connectorlist" / "documents";
    // Files left by an earlier run would make the check that nothing was exported fail.
    fs::remove_all(docs);
    fs::create_directories(docs);
    CScopedEnv env("XDG_DOCUMENTS_DIR", docs.string().c_str());
    std::vector<std::string> messages;
    // The hook collects the messages in a local vector, which it captures by reference, so it must
    // be removed before this test returns.
    CConnectorListDlg::SetMessageHook([&](const std::string& text) { messages.push_back(text); });
    // The marker lies in the program folder, not among the documents. It is removed first so that
    // the first export really runs without it.
    const fs::path marker = platform::ProgramDir() / CConnectorList::kMarkerFile;
    fs::remove(marker);

    // Without the marker file nothing happens.
    {
        CConnectorListDlg dlg;
        dlg.m_pParamSet = &m_set;
        dlg.ExportDebugLists();
    }
    EXPECT_FALSE(fs::exists(docs / "ConnectorList.txt"));
    EXPECT_EQ(CConnectorListDlg::ReportWindow(), nullptr);

    {
        std::ofstream out(marker, std::ios::binary);
        const uint32_t v = CConnectorList::kMarkerValue;
        // The value is written byte by byte with the lowest byte first, whatever the byte order of
        // the host: 0x11223344 would be stored as 44 33 22 11. The enclosing block closes the
        // stream, so the bytes are on file before the export looks for them.
        const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                               static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        out.write(bytes, 4);
    }
    {
        CConnectorListDlg dlg;
        dlg.m_pParamSet = &m_set;
        dlg.ExportDebugLists();
    }
    EXPECT_TRUE(messages.empty());
    // The designation starts at column 7 and the use at column 26. A designation longer than 18
    // characters, such as "Input 1: resistance thermometer", pushes the use to the right with one
    // space between. A blank line closes each connector, so the third one, which shows no pins
    // without output 4, leaves only its blank line.
    EXPECT_EQ(ReadBytes(docs / "ConnectorList.txt"), "1     L                  Supply voltage\n"
                                                     "2     N                  Supply voltage\n"
                                                     "\n"
                                                     "10    Input 1: resistance thermometer Pt100\n"
                                                     "11    Input 1            \n"
                                                     "12    Input 2            not used\n"
                                                     "13                       \n"
                                                     "14    Output 1           \n"
                                                     "\n"
                                                     "\n");
    // Each cell below the header is quoted and begins with a space, so an empty use is written as
    // a single space in quotes. Blank lines follow the header and each connector.
    EXPECT_EQ(ReadBytes(docs / "ConnectorList.csv"), "PIN;Bezeichnung;Verwendung\n"
                                                     "\n"
                                                     "\" 1\";\" L\";\" Supply voltage\"\n"
                                                     "\" 2\";\" N\";\" Supply voltage\"\n"
                                                     "\n"
                                                     "\" 10\";\" Input 1: resistance thermometer\";\" Pt100\"\n"
                                                     "\" 11\";\" Input 1\";\" \"\n"
                                                     "\" 12\";\" Input 2\";\" not used\"\n"
                                                     "\" 13\";\" \";\" \"\n"
                                                     "\" 14\";\" Output 1\";\" \"\n"
                                                     "\n"
                                                     "\n");
    // The report window: no problems, then the pins of every connector.
    CConnectorListDlg* report = CConnectorListDlg::ReportWindow();
    // The exporting dialog is already gone here, so the report must be a window of its own that
    // outlives it.
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle().toStdString(), CConnectorListDlg::kWindowName);
    // The reference stays in use after the next export, which works only because that export
    // refills this window instead of making another.
    CVSFlexGridX& g = report->m_grid;
    ASSERT_EQ(g.GetCols(), 3);
    EXPECT_EQ(g.GetTextMatrix(0, 1), "Designation");
    EXPECT_EQ(g.GetTextMatrix(1, 0), "");
    EXPECT_EQ(g.GetTextMatrix(2, 0), "1");
    EXPECT_EQ(g.GetTextMatrix(2, 2), "Supply voltage");
    // The rows are the header, an empty row where problems would end, two pins and a blank, five
    // pins and a blank, and the lone blank of the connector without pins: 12 in all.
    EXPECT_EQ(g.GetRows(), 1 + 1 + 3 + 6 + 1);
    dialogtest::SaveScreenshot(*report, "connectorlist_report");

    // A second export with faults refills the same window: "ERR.%d" rows come first.
    const fs::path faulty = fs::path(VASKORA_TEST_BUILD_DIR) / "connectorlist" / "count0.vkm";
    // The unknown entry is recorded as a problem, but the part after it still counts, so the pin
    // keeps the designation "A".
    std::ofstream(faulty, std::ios::binary) << kHeader
                                            << "[Connectors]\r\nCount=1\r\n"
                                               "[Connector.1]\r\nCount=1\r\nP1=1;~NoSuchEntry|\"A\";u\r\n";
    m_set.m_Device.m_strDescFile = faulty.string();
    {
        CConnectorListDlg dlg;
        dlg.m_pParamSet = &m_set;
        dlg.ExportDebugLists();
    }
    EXPECT_EQ(CConnectorListDlg::ReportWindow(), report);
    // The problem "Date nicht gefunden=NoSuchEntry" is split at the equals sign: the kind goes
    // into the second column and the name into the third.
    EXPECT_EQ(g.GetTextMatrix(1, 0), "ERR.1");
    EXPECT_EQ(g.GetTextMatrix(1, 1), "Date nicht gefunden");
    EXPECT_EQ(g.GetTextMatrix(1, 2), "NoSuchEntry");
    // The second export replaces the text file; nothing of the first one remains.
    EXPECT_EQ(ReadBytes(docs / "ConnectorList.txt"), "1     A                  u\n\n");

    // A documents folder that cannot take the file: the message names the path.
    fs::remove_all(docs);
    // A plain file now takes the folder's place, so no file can be created beneath that path.
    std::ofstream(docs.string(), std::ios::binary) << "not a folder";
    CScopedEnv env2("XDG_DOCUMENTS_DIR", nullptr);
    CScopedEnv home("HOME", docs.string().c_str());
    {
        CConnectorListDlg dlg;
        dlg.m_pParamSet = &m_set;
        dlg.ExportDebugLists();
    }
    // One failed export gives a single message, and the three exports before it gave none.
    ASSERT_EQ(messages.size(), 1u);
    // The literal is split after the two bytes of the umlaut because a hex escape takes in every
    // hex digit that follows, and the next letters, "ff", are hex digits.
    EXPECT_EQ(messages[0], "Kann '" + (docs / "ConnectorList.txt").string() +
                               "' nicht \xC3\xB6"
                               "ffnen.");
    // The report window does not close with the dialogs that filled it, so it is closed here and
    // pending events are handled before the test ends.
    report->reject();
    QApplication::processEvents();
    // A marker left in the program folder would switch the export on for later runs.
    fs::remove(marker);
    fs::remove(docs);
    CConnectorListDlg::SetMessageHook(nullptr);
}

// The report of every shipped family's connectors, in English and in German, shows every
// problem, pin, designation and use whole.
TEST_F(ConnectorListDlgTest, TheReportCutsNoCellTextInEitherLanguage)
{
    const int types[] = {TYPE_QV90,  TYPE_QV90P, TYPE_QV90S, TYPE_QV50, TYPE_NPX,
                         TYPE_QV800, TYPE_QV816, TYPE_MRX,   TYPE_HLM4};
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(letter);
        // The resource module and the language texts are switched together, so the report is not
        // measured in a mixture of two languages.
        SetResourceModule(dialogtest::LoadLanguage(letter));
        ASSERT_TRUE(g_language.Init({letter == 'G' ? "/language=german" : "/language=english"}));
        int reported = 0;
        for (const int type : types) {
            SCOPED_TRACE(type);
            // Each family gets a fresh set, declared before the dialog so that it outlives the
            // dialog that points to it.
            CParamSet set;
            ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, paramtest::ShippedDevice(type)));
            CConnectorListDlg dlg;
            dlg.m_pParamSet = &set;
            ASSERT_TRUE(dlg.Create());
            // The report is filled directly here, with no marker file set up and no documents
            // folder redirected.
            dlg.FillReport();
            dlg.show();
            // Showing the window only starts its layout; the events must be handled before the
            // cell widths are measured.
            QApplication::processEvents();
            // The header and the empty row after the problems are there even without connectors,
            // so only more than two rows count as a report with content.
            if (dlg.m_grid.GetRows() > 2)
                ++reported;
            EXPECT_EQ(testutil::CutCells(dlg.m_grid), std::vector<std::string>());
        }
        // Empty grids have no cut texts and would pass unnoticed, so at least four families must
        // have reported something in each language.
        EXPECT_GT(reported, 3) << "families with connectors";
    }
    // The loop ends in German, and both settings are shared by the whole process, so English is
    // restored for the tests that follow.
    SetResourceModule(dialogtest::LoadLanguage('E'));
    ASSERT_TRUE(g_language.Init({"/language=english"}));
}
