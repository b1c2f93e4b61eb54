// The connector list on Qv90 parameter sets served by the real device-library server:
// the condition language of the pin fields, the connectors of the shipped description
// and the check of a description with faults.
#include "common/testpaths.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/connectorlist.h"
#include "platform/paths.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The header of a description file as the generator writes it.
const char* const kHeader = "[VyArcHdr]\r\nFileType=Vaskora DeviceDescription\r\nFileVersion=1\r\nCheckSum=0\r\n"
                            "DataCrypt=0\r\n\r\n";

// Each test gets its own parameter set and list, while the device support and the language are
// loaded once for the suite. The list only holds a pointer to the set. Members are destroyed in
// reverse order of declaration, so m_set must stay declared before m_list for that pointer to
// remain valid as long as the list exists.
class ConnectorListTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void Open(int type)
    {
        // A fatal failure inside the helper would only return from the helper. The macro makes
        // Open return too, before it writes to a set that did not open.
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, paramtest::ShippedDevice(type)));
        // The option flags the shipped connectors depend on, known in every test.
        m_set.m_Device.m_bHasOutput2 = 0;
        m_set.m_Device.m_bHasOutput4 = 0;
        // The list works on the live set, so a value or flag changed after Open shows in the next
        // call without opening the set again.
        m_list.m_pParamSet = &m_set;
    }
    // Storing the value alone is not enough: the recalculation and then the availability update
    // must follow, because the fields under test depend on whether an entry is available. Option
    // flags in m_Device do not pass through here and are written directly by the tests.
    void SetValue(const char* name, float value)
    {
        ASSERT_TRUE(m_set.SetValue(name, value));
        m_set.Recalculate();
        m_set.UpdateAvailability();
    }
    CParamSet m_set;
    CConnectorList m_list;
};

// One row of the table: a field text, the device state it is resolved in, the text it must give
// and the one problem it may record.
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
    // The second text filled in here belongs to ConF_InP2_FnC and is what the "$" row expects. Its
    // copy fnc must outlive the table, because that row keeps a pointer into it.
    m_set.FindEntry("ConF_InP2_FnC")->GetNameTexts(nameText, sensorDescription);
    const std::string fnc = sensorDescription;
    // Parts are separated by "|" and joined with a comma, or with just a space after a colon. An
    // empty part, a cleared "&" flag or an unavailable "~" entry ends the list, so
    // "A"|~ConF_InP1_dP|"B" gives "A" for sensor 0 and "A, B" for sensor 10. An unknown flag also
    // ends it, but an unknown "~" entry is only recorded and the next part still appears. Ranges
    // include both ends: 1...2 accepts 1 and 2, while the reversed 2...1 is recorded as a problem
    // and gives no text.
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
        // Both numbers must be read, so "10,0" gives sensor 10 and function 0, and a mistyped row
        // stops the test instead of running with zeros.
        ASSERT_EQ(std::sscanf(c.sensorAndFunction, "%d,%d", &sensor, &function), 2);
        SetValue("ConF_InP1_SEnS", static_cast<float>(sensor));
        SetValue("ConF_InP2_FnC", static_cast<float>(function));
        // The flag is written for every row, so a row with output 2 does not affect the one after
        // it.
        m_set.m_Device.m_bHasOutput2 = c.output2;
        // Problems collect in the list, so it is emptied to compare this row's problem alone.
        m_list.m_arrErrors.clear();
        EXPECT_EQ(m_list.ResolveField(c.field), c.expected);
        // A row with a problem must record exactly that one. In the other branch front() is
        // evaluated only when the expectation fails, which means the vector has an element.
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
    // Connectors are read by an index from 0, so index 1 is the second one. Each read replaces the
    // previous result: five pins are counted here, not the two of the first connector plus five.
    ASSERT_TRUE(m_list.ReadConnector(1));
    EXPECT_EQ(m_list.GetPinCount(), 5);
    // The pin, designation and use arrays run in parallel. The fourth pin has an empty designation
    // but keeps its place, so "Output 1" stays at index 4.
    EXPECT_EQ(m_list.m_arrDesignation,
              (std::vector<std::string>{"Input 1: resistance thermometer", "Input 1", "Input 2", "", "Output 1"}));
    // A pin whose designation is empty gets no use.
    EXPECT_EQ(m_list.m_arrUse, (std::vector<std::string>{"Pt100", "", "not used", "", ""}));
    // The inputs' pins follow the configuration: the kind of sensor on input 1, the
    // function of input 2 (an analog input: none, the external setpoint or the position).
    struct SInputCase
    {
        int sensor, function;
        const char* input1, *sensorText, *input2, *use2;
    };
    // Sensor 2 with function 1, for example, turns pin 0 into a thermocouple input with the use
    // "Fe-CuNi J" and gives pin 2 the use "external setpoint". The designation of input 2 is the
    // same in all rows; only its use changes.
    const SInputCase inputs[] = {
        {1, 0, "Input 1: resistance thermometer", "Pt1000", "Input 2", "not used"},
        {2, 1, "Input 1: thermocouple", "Fe-CuNi J", "Input 2", "external setpoint"},
        {4, 2, "Input 1: thermocouple", "Pt10Rh-Pt S", "Input 2", "position feedback"},
        {11, 0, "Input 1: standard signal", "4...20 mA", "Input 2", "not used"},
    };
    for (const SInputCase& c : inputs) {
        SCOPED_TRACE(std::to_string(c.sensor) + "," + std::to_string(c.function));
        SetValue("ConF_InP1_SEnS", static_cast<float>(c.sensor));
        SetValue("ConF_InP2_FnC", static_cast<float>(c.function));
        // The arrays hold the result of the last read, so the connector must be read again after
        // the values change.
        ASSERT_TRUE(m_list.ReadConnector(1));
        EXPECT_EQ(m_list.m_arrDesignation[0], c.input1);
        EXPECT_EQ(m_list.m_arrUse[0], c.sensorText);
        EXPECT_EQ(m_list.m_arrDesignation[2], c.input2);
        EXPECT_EQ(m_list.m_arrUse[2], c.use2);
    }
    SetValue("ConF_InP1_SEnS", 0);
    SetValue("ConF_InP2_FnC", 0);
    // The output connector is not visible without output 4: its name and no pins.
    ASSERT_TRUE(m_list.ReadConnector(2));
    // The read succeeded although no pin is listed: its result tells whether the connector is
    // described, not whether it is visible.
    EXPECT_EQ(m_list.m_strName, "X3 output 4");
    EXPECT_EQ(m_list.GetPinCount(), 0);
    // A connector that is not described: its number and no pins.
    EXPECT_FALSE(m_list.ReadConnector(7));
    // The name falls back to the index plus one, so index 7 becomes "8".
    EXPECT_EQ(m_list.m_strName, "8");
    // The shipped description has no faults.
    m_list.Check();
    EXPECT_TRUE(m_list.m_arrErrors.empty()) << m_list.m_arrErrors.front();

    // With outputs 2 and 4 the output connector shows and output 1's pin says more.
    m_set.m_Device.m_bHasOutput2 = 1;
    // Both flags are set before SetValue, so its recalculation and availability update already run
    // with them.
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

// The entries still come from the shipped set; only the description file is exchanged. Check reads
// whichever file m_strDescFile names when it is called.
TEST_F(ConnectorListTest, CheckReportsTheFaultsOfADescription)
{
    Open(TYPE_QV90);
    const fs::path dir = fs::path(VASKORA_TEST_BUILD_DIR) / "connectorlist";
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& body) {
        const fs::path path = dir / name;
        // Binary mode keeps the line ends as written. The temporary stream is destroyed at the end
        // of this statement, so the file is complete and closed before Check opens it.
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
    // Check starts with an empty problem list: the ConnectorCount problem of the first file is not
    // expected again below.
    m_list.Check();
    // Problems come in the order of the description. With Count=3, connector 1 lacks P3 and has a
    // P4 too many, yet P4 is still resolved and its reversed range 3...1 is recorded. Section
    // Connector.3 is counted but absent. Of the logic signals, ConF_InP2_FnC is named in P4's
    // condition and passes, while ConF_Cntr_Inverse is named by no pin and is recorded in lower
    // case.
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
