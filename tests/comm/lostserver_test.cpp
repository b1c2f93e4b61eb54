// A device-library server that is killed while its device is open: every path that needs
// it (save, write, read, going online, an edit with recalculation, the XML export) fails
// with the message naming the lost device support, and the project's values and file
// stay byte for byte as they were. Started again on the person's Yes, the server takes
// the project's own values, and the next write sends them to the device.
#include "app/commsetup.h"
#include "comm/deviceconnectionmodbus.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "platform/numtext.h"
#include "project/projectcore.h"
#include "projecttest.h"

#include <csignal>
#include <cstring>
#include <functional>

using namespace projecttest;

namespace {

// Everything of one entry that a project file or a transfer can carry.
struct SEntryState
{
    std::string name;
    int32_t nValue;
    uint32_t fBits;
    int16_t bUndefined;
    int nAttributes;
    std::string strValue;
    bool operator==(const SEntryState&) const = default;
};

std::vector<SEntryState> ValuesOf(const CParamSet& set)
{
    std::vector<SEntryState> values;
    for (const auto& e : set.m_Entries) {
        uint32_t bits = 0;
        std::memcpy(&bits, &e->m_fValue, 4);
        values.push_back({e->m_strEntryName, e->m_nValue, bits, e->m_bUndefined, e->m_nAttributes, e->m_strValue});
    }
    return values;
}

class CLostServerProject : public CProjectCore
{
protected:
    int AskDeviceDifference(const CDeviceType&, const CDeviceType&, unsigned, bool) override
    {
        return CCorePrompts::kIdNo;
    }
};

class LostServerFixture : public ProjectTest
{
protected:
    static constexpr float kSetpoint = 123.5f;
    static constexpr float kRangeHigh = 600.0f;

    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S", "--tcp"})) << m_emulator.Error();
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV90)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator, 1000, 2);

        // The project's own values differ from the family's defaults and the device's.
        ASSERT_TRUE(Set().SetValue("PArA_SetP_SP1", kSetpoint));
        ASSERT_TRUE(Set().SetValue("PArA_InP1_SPHi", kRangeHigh));
        m_strFile = Path("project.vkt");
        m_strXml = Path("export.xml");
        ASSERT_TRUE(m_project.SaveProject(m_strFile, -1));
        ASSERT_TRUE(Set().ExportXml(m_strXml.c_str()));
        m_strFileBytes = ReadFile(m_strFile);
        m_strXmlBytes = ReadFile(m_strXml);
        m_values = ValuesOf(Set());
        m_prompts.m_texts.clear();
        m_prompts.m_nAnswer = CCorePrompts::kIdNo; // no restart unless a test says so
    }
    void TearDown() override
    {
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    CParamSet& Set() { return *m_project.m_pParamSet; }

    // The device-library server dies as a crash or the out-of-memory killer ends it.
    void KillServer()
    {
        const pid_t pid = Set().m_Server.GetServerPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(WaitProcessGone(pid));
    }

    int CountLostMessages() const
    {
        const std::string lost = lostserver::LostText(*m_project.m_pParamSet);
        int n = 0;
        for (const std::string& text : m_prompts.m_texts)
            if (text.find(lost) != std::string::npos)
                ++n;
        return n;
    }

    CLostServerProject m_project;
    CEmulatorProcess m_emulator;
    std::string m_strFile, m_strXml, m_strFileBytes, m_strXmlBytes;
    std::vector<SEntryState> m_values;
};

// What a path of the table works on.
struct SLostContext
{
    CLostServerProject& project;
    CParamSet& set;
    const std::string& file;
    const std::string& xml;
};

// One path that needs the server: it runs and says whether it succeeded.
struct SLostPath
{
    const char* name;
    std::function<bool(SLostContext&)> run;
};

std::ostream& operator<<(std::ostream& out, const SLostPath& path)
{
    return out << path.name;
}

class LostServer : public LostServerFixture, public ::testing::WithParamInterface<SLostPath>
{
};

TEST_P(LostServer, FailsWithTheMessageAndKeepsTheProjectsValuesAndFiles)
{
    KillServer();
    SLostContext context{m_project, Set(), m_strFile, m_strXml};
    EXPECT_FALSE(GetParam().run(context)) << "a path without its server cannot succeed";
    EXPECT_EQ(CountLostMessages(), 1) << "one message, naming the device support: " << m_progress.GetLog();
    EXPECT_NE(lostserver::LostText(Set()).find(".vkl"), std::string::npos) << lostserver::LostText(Set());
    EXPECT_TRUE(ValuesOf(Set()) == m_values) << "no value changes because the server is gone";
    EXPECT_EQ(ReadFile(m_strFile), m_strFileBytes) << "the project file is untouched";
    EXPECT_EQ(ReadFile(m_strXml), m_strXmlBytes) << "the export is untouched";
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty()) << "nothing was written into the device";
    EXPECT_EQ(m_project.m_bOnline, 0);
    EXPECT_TRUE(Set().IsServerLost()) << "No was answered: the server stays gone";
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, LostServer,
    ::testing::Values(SLostPath{"Save", [](SLostContext& c) { return c.project.SaveProject(c.file, -1); }},
                      SLostPath{"WriteToDevice", [](SLostContext& c) { return c.project.WriteToDevice(false) == 0; }},
                      SLostPath{"ReadFromDevice", [](SLostContext& c) { return c.project.ReadFromDevice(false) == 0; }},
                      SLostPath{"GoOnlineWriting", [](SLostContext& c) { return c.project.GoOnline(0) == 0; }},
                      SLostPath{"GoOnlineReading", [](SLostContext& c) { return c.project.GoOnline(1) == 0; }},
                      // An edit of a configuration value recalculates and reads the dependent values back.
                      SLostPath{"EditWithRecalculation",
                                [](SLostContext& c) {
                                    const bool ok = c.set.SetValue("ConF_InP1_SEnS", 10.0f);
                                    if (!ok)
                                        lostserver::StopForLostServer(&c.set);
                                    return ok;
                                }},
                      SLostPath{"XmlExport", [](SLostContext& c) { return c.set.ExportXml(c.xml.c_str()); }}),
    [](const ::testing::TestParamInfo<SLostPath>& info) { return std::string(info.param.name); });

TEST_F(LostServerFixture, RestartedOnYesTheServerTakesTheProjectsValuesAndTheWriteSendsThem)
{
    const pid_t before = Set().m_Server.GetServerPid();
    KillServer();
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    EXPECT_NE(m_project.WriteToDevice(false), 0) << "the command itself fails";
    EXPECT_EQ(CountLostMessages(), 1);
    ASSERT_FALSE(Set().IsServerLost()) << "started again: " << m_progress.GetLog();
    EXPECT_NE(Set().m_Server.GetServerPid(), before);
    EXPECT_TRUE(ValuesOf(Set()) == m_values) << "the project's values, never the new server's";
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty());

    EXPECT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "123.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_SPHi"), "600");
    EXPECT_TRUE(ValuesOf(Set()) == m_values) << "validated by the new server, the values are the same";
    // And the project saves as before.
    EXPECT_TRUE(m_project.SaveProject(m_strFile, -1));
    EXPECT_EQ(ReadFile(m_strFile).size(), m_strFileBytes.size());
}

} // namespace
