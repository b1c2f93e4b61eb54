// The connector list on Qv90 parameter sets served by the real device-library server:
// the condition language of the pin fields, the connectors of the shipped description,
// the check of a description with faults, and the service export with its report window.
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/dialogtexts.h"
#include "common/scopedenv.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/connectorlist.h"
#include "paramui/connectorlistdlg.h"
#include "platform/paths.h"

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

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConnectorListTest : public ::testing::Test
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
        CDeviceType d;
        d.m_nType = type;
        d.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.UpdateFamilyFlags();
        m_set.m_Device = d;
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        m_set.UpdateAvailability();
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

struct SFieldCase
{
    const char* field;
    const char* sensorAndFunction; // "s,f": values of ConF_InP1_SEnS and ConF_InP2_FnC
    bool output2;
    const char* expected;
    const char* problem; // "" when none
};

} // namespace

TEST_F(ConnectorListTest, ConditionLanguageTable)
{
    Open(TYPE_QV90);
    std::string sensorDescription, nameText;
    m_set.FindEntry("ConF_InP2_FnC")->GetNameTexts(nameText, sensorDescription);
    const std::string fnc = sensorDescription;
    const SFieldCase cases[] = {
        {"\"A\"|\"B\"", "0,0", false, "A, B", ""},
        {"Conn_Input1Label|\"x\"", "0,0", false, "Input 1: x", ""},
        {" \"A\" | | \"B\"", "0,0", false, "A", ""},
        {"\"A\"|&m_bHasOutput2|\"B\"", "0,0", false, "A", ""},
        {"\"A\"|&m_bHasOutput2|\"B\"", "0,0", true, "A, B", ""},
        {"\"A\"|&m_bNoSuchFlag|\"B\"", "0,0", false, "A", "Flag nicht gefunden=&m_bNoSuchFlag"},
        {"~NoSuchEntry|\"A\"", "0,0", false, "A", "Date nicht gefunden=NoSuchEntry"},
        {"\"A\"|~ConF_InP1_dP|\"B\"", "0,0", false, "A", ""},
        {"\"A\"|~ConF_InP1_dP|\"B\"", "10,0", false, "A, B", ""},
        {"?ConF_InP2_FnC=1...2:\"R\"", "0,0", false, "", ""},
        {"?ConF_InP2_FnC=1...2:\"R\"", "0,1", false, "R", ""},
        {"?ConF_InP2_FnC=1...2:\"R\"", "0,2", false, "R", ""},
        {"?ConF_InP2_FnC=2:\"R\"", "0,1", false, "", ""},
        {"?ConF_InP2_FnC=2...1:\"R\"", "0,2", false, "", "Bedingung falsch=2...1"},
        {"?NoSuchEntry=1:\"R\"", "0,0", false, "", "Date nicht gefunden=NoSuchEntry"},
        {"?ConF_InP1_dP=0...2:\"R\"", "0,0", false, "", ""},
        {"?&m_bHasOutput2=1:\"P\"", "0,0", false, "", ""},
        {"?&m_bHasOutput2=1:\"P\"", "0,0", true, "P", ""},
        {"?&m_bHasOutput2=0:\"P\"", "0,0", false, "P", ""},
        {"?&m_bNoSuchFlag=1:\"P\"", "0,0", false, "", "Flag nicht gefunden=&m_bNoSuchFlag"},
        {"?ConF_InP2_FnC=1:$", "0,1", false, fnc.c_str(), ""},
        {"*ConF_InP1_SEnS", "0,0", false, "Pt100", ""},
        {"*ConF_InP2_FnC", "0,1", false, "external setpoint", ""},
        {"?ConF_InP2_FnC=1:*", "0,1", false, "external setpoint", ""},
        {"$ConF_InP1_dP", "0,0", false, "", ""},
        {"Conn_Thermo", "0,0", false, "thermocouple", ""},
    };
    for (const SFieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " with " + c.sensorAndFunction);
        int sensor = 0, function = 0;
        ASSERT_EQ(std::sscanf(c.sensorAndFunction, "%d,%d", &sensor, &function), 2);
        SetValue("ConF_InP1_SEnS", static_cast<float>(sensor));
        SetValue("ConF_InP2_FnC", static_cast<float>(function));
        m_set.m_Device.m_bHasOutput2 = c.output2;
        m_list.m_arrErrors.clear();
        EXPECT_EQ(m_list.ResolveField(c.field), c.expected);
        if (*c.problem)
            EXPECT_EQ(m_list.m_arrErrors, std::vector<std::string>{c.problem});
        else
            EXPECT_TRUE(m_list.m_arrErrors.empty()) << m_list.m_arrErrors.front();
    }
}

TEST_F(ConnectorListTest, ShippedConnectorsOfQ90sAndQ90p)
{
    Open(TYPE_QV90);
    ASSERT_EQ(m_list.GetConnectorCount(), 3);
    ASSERT_TRUE(m_list.ReadConnector(0));
    EXPECT_EQ(m_list.m_strName, "X1 supply");
    EXPECT_EQ(m_list.m_arrPin, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(m_list.m_arrDesignation, (std::vector<std::string>{"L", "N"}));
    EXPECT_EQ(m_list.m_arrUse, (std::vector<std::string>{"Supply voltage", "Supply voltage"}));
    ASSERT_TRUE(m_list.ReadConnector(1));
    EXPECT_EQ(m_list.GetPinCount(), 5);
    EXPECT_EQ(m_list.m_arrDesignation,
              (std::vector<std::string>{"Input 1: thermocouple", "Input 1", "Input 2", "", "Output 1"}));
    // A pin whose designation is empty gets no use.
    EXPECT_EQ(m_list.m_arrUse, (std::vector<std::string>{"Pt100", "", "logic input", "", ""}));
    // The output connector is not visible without output 4: its name and no pins.
    ASSERT_TRUE(m_list.ReadConnector(2));
    EXPECT_EQ(m_list.m_strName, "X3 output 4");
    EXPECT_EQ(m_list.GetPinCount(), 0);
    // A connector that is not described: its number and no pins.
    EXPECT_FALSE(m_list.ReadConnector(7));
    EXPECT_EQ(m_list.m_strName, "8");
    // The shipped description has no faults.
    m_list.Check();
    EXPECT_TRUE(m_list.m_arrErrors.empty()) << m_list.m_arrErrors.front();

    // With outputs 2 and 4 the output connector shows and output 1's pin says more.
    m_set.m_Device.m_bHasOutput2 = 1;
    m_set.m_Device.m_bHasOutput4 = 1;
    SetValue("ConF_Cntr_Inverse", 1);
    ASSERT_TRUE(m_list.ReadConnector(2));
    EXPECT_EQ(m_list.m_strName, "X3 output 4");
    EXPECT_EQ(m_list.m_arrPin, std::vector<std::string>{"20"});
    EXPECT_EQ(m_list.m_arrUse, std::vector<std::string>{"inverse, yes"});
    ASSERT_TRUE(m_list.ReadConnector(1));
    EXPECT_EQ(m_list.m_arrDesignation[4], "Output 1, output 2");
    EXPECT_EQ(m_list.m_arrUse[4], "relay");
}

TEST_F(ConnectorListTest, CheckReportsTheFaultsOfADescription)
{
    Open(TYPE_QV90);
    const fs::path dir = fs::path(VASKORA_TEST_BUILD_DIR) / "connectorlist";
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& body) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << kHeader << body;
        return path.string();
    };
    m_set.m_Device.m_strDescFile = write("none.vkm", "[Connectors]\r\nCount=0\r\n");
    m_list.Check();
    EXPECT_EQ(m_list.m_arrErrors, std::vector<std::string>{"ConnectorCount=0"});

    m_set.m_Device.m_strDescFile =
        write("faults.vkm", "[Connectors]\r\nCount=3\r\n"
                            "[Connector.1]\r\nName=Conn_Supply\r\nCount=3\r\n"
                            "P1=1;\"L\"|&m_bNoSuchFlag;x\r\n"
                            "P2=;\"N\";y\r\n"
                            "P4=4;?ConF_InP2_FnC=3...1:\"R\";z\r\n"
                            "[Connector.2]\r\nCount=0\r\n"
                            "[CNF_LOGI]\r\nvalue=ConF_InP2_FnC\r\nvalue=ConF_Cntr_Inverse\r\n"
                            "value=Conf_LOGI_diFn\r\n");
    m_list.Check();
    const std::vector<std::string> expected = {
        "Flag nicht gefunden=&m_bNoSuchFlag",
        "Pin fehlt=;\"N\";y",
        "PinCount falsch=Connector.1 P3",
        "PinCount falsch=Connector.1 P4",
        "Bedingung falsch=3...1",
        "[Connector.2] Count=0 falsch",
        "Connector nicht gefunden=Connector.3",
        "Logiksignal nicht gefunden=conf_cntr_inverse",
    };
    EXPECT_EQ(m_list.m_arrErrors, expected);
}

TEST_F(ConnectorListTest, ExportWritesBothFilesAndTheReport)
{
    Open(TYPE_QV90);
    const fs::path docs = fs::path(VASKORA_TEST_BUILD_DIR) / "connectorlist" / "documents";
    fs::remove_all(docs);
    fs::create_directories(docs);
    CScopedEnv env("XDG_DOCUMENTS_DIR", docs.string().c_str());
    std::vector<std::string> messages;
    CConnectorListDlg::SetMessageHook([&](const std::string& text) { messages.push_back(text); });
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
    EXPECT_EQ(ReadBytes(docs / "ConnectorList.txt"), "1     L                  Supply voltage\n"
                                                     "2     N                  Supply voltage\n"
                                                     "\n"
                                                     "10    Input 1: thermocouple Pt100\n"
                                                     "11    Input 1            \n"
                                                     "12    Input 2            logic input\n"
                                                     "13                       \n"
                                                     "14    Output 1           \n"
                                                     "\n"
                                                     "\n");
    EXPECT_EQ(ReadBytes(docs / "ConnectorList.csv"), "PIN;Bezeichnung;Verwendung\n"
                                                     "\n"
                                                     "\" 1\";\" L\";\" Supply voltage\"\n"
                                                     "\" 2\";\" N\";\" Supply voltage\"\n"
                                                     "\n"
                                                     "\" 10\";\" Input 1: thermocouple\";\" Pt100\"\n"
                                                     "\" 11\";\" Input 1\";\" \"\n"
                                                     "\" 12\";\" Input 2\";\" logic input\"\n"
                                                     "\" 13\";\" \";\" \"\n"
                                                     "\" 14\";\" Output 1\";\" \"\n"
                                                     "\n"
                                                     "\n");
    // The report window: no problems, then the pins of every connector.
    CConnectorListDlg* report = CConnectorListDlg::ReportWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle().toStdString(), CConnectorListDlg::kWindowName);
    CVSFlexGridX& g = report->m_grid;
    ASSERT_EQ(g.GetCols(), 3);
    EXPECT_EQ(g.GetTextMatrix(0, 1), "Designation");
    EXPECT_EQ(g.GetTextMatrix(1, 0), "");
    EXPECT_EQ(g.GetTextMatrix(2, 0), "1");
    EXPECT_EQ(g.GetTextMatrix(2, 2), "Supply voltage");
    EXPECT_EQ(g.GetRows(), 1 + 1 + 3 + 6 + 1);
    dialogtest::SaveScreenshot(*report, "connectorlist_report");

    // A second export with faults refills the same window: "ERR.%d" rows come first.
    const fs::path faulty = fs::path(VASKORA_TEST_BUILD_DIR) / "connectorlist" / "count0.vkm";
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
    EXPECT_EQ(g.GetTextMatrix(1, 0), "ERR.1");
    EXPECT_EQ(g.GetTextMatrix(1, 1), "Date nicht gefunden");
    EXPECT_EQ(g.GetTextMatrix(1, 2), "NoSuchEntry");
    EXPECT_EQ(ReadBytes(docs / "ConnectorList.txt"), "1     A                  u\n\n");

    // A documents folder that cannot take the file: the message names the path.
    fs::remove_all(docs);
    std::ofstream(docs.string(), std::ios::binary) << "not a folder";
    CScopedEnv env2("XDG_DOCUMENTS_DIR", nullptr);
    CScopedEnv home("HOME", docs.string().c_str());
    {
        CConnectorListDlg dlg;
        dlg.m_pParamSet = &m_set;
        dlg.ExportDebugLists();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Kann '" + (docs / "ConnectorList.txt").string() +
                               "' nicht \xC3\xB6"
                               "ffnen.");
    report->reject();
    QApplication::processEvents();
    fs::remove(marker);
    fs::remove(docs);
    CConnectorListDlg::SetMessageHook(nullptr);
}
