// The project's transfer commands against the emulator: a device of another type offered
// for adaptation and the command repeated, the batch write that refuses another type, an
// option difference adapted before the write, and a read that lands in the project and
// its device-library server.
#include "app/commsetup.h"
#include "comm/deviceconnectionmodbus.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "platform/numtext.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "projecttest.h"

using namespace projecttest;

namespace {

// A project without windows that records what its hooks are asked.
class CTestProject : public CProjectCore
{
public:
    struct SAsked
    {
        unsigned nText;
        int nProjectType;
        int nDeviceType;
        bool bQuestion;
    };
    std::vector<SAsked> m_asked;
    std::vector<unsigned> m_posted;
    int m_nAnswer = CCorePrompts::kIdYes;
    bool m_bModified = false;

protected:
    int AskDeviceDifference(const CDeviceType& project, const CDeviceType& device, unsigned nTextId,
                            bool bQuestion) override
    {
        m_asked.push_back({nTextId, project.m_nType, device.m_nType, bQuestion});
        return bQuestion ? m_nAnswer : CCorePrompts::kIdCancel;
    }
    void PostMainCommand(unsigned nId) override { m_posted.push_back(nId); }
    void SetProjectModified(bool bModified) override { m_bModified = bModified; }
};

class TransferCommands : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
    }
    void TearDown() override
    {
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    // The emulator with one unit at address 1 and a project of the descriptor on it.
    void Start(const std::vector<std::string>& unit, const CDeviceType& device)
    {
        std::vector<std::string> args = unit;
        args.push_back("--tcp");
        ASSERT_TRUE(m_emulator.Start(args)) << m_emulator.Error();
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(device));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        UseEmulator();
    }
    void UseEmulator()
    {
        CInterfaceSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        s.m_nAddress = 1;
        s.m_nModuleIndex = -1;
        s.m_lTimeout = 1000;
        g_InterfaceSettings = s;
    }

    CTestProject m_project;
    CEmulatorProcess m_emulator;
};

TEST_F(TransferCommands, AnotherDeviceTypeIsOfferedAndTheRepeatedWriteFindsTheTypesEqual)
{
    Start({"--unit", "1:Q90S:type=2"}, Device(TYPE_QV90D));
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the type-change question
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    ASSERT_EQ(m_project.m_asked.size(), 1u);
    EXPECT_EQ(m_project.m_asked[0].nText, static_cast<unsigned>(IDP_ADAPT_PROJECT));
    EXPECT_EQ(m_project.m_asked[0].nProjectType, TYPE_QV90D);
    EXPECT_EQ(m_project.m_asked[0].nDeviceType, TYPE_QV90);
    EXPECT_EQ(m_prompts.m_ids, (std::vector<unsigned>{IDP_CHANGE_DEVICE_TYPE}));
    EXPECT_EQ(m_project.m_posted, (std::vector<unsigned>{CProjectCore::ID_DEVICE_WRITE}));
    ASSERT_NE(m_project.m_pParamSet, nullptr);
    EXPECT_EQ(m_project.m_pParamSet->m_Device.m_nType, TYPE_QV90);
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty()) << "nothing was written before the repeat";
    // The new device loaded its family's interface; the repeated command uses the test's.
    UseEmulator();

    // The repeated command: equal types, no question, the set goes to the device.
    m_project.m_asked.clear();
    m_project.m_pParamSet->SetValue("PArA_SetP_SP1", 123.5f);
    EXPECT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_TRUE(m_project.m_asked.empty());
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "123.5");
}

TEST_F(TransferCommands, ABatchWriteToAnotherTypeIsRefusedWithALogLine)
{
    Start({"--unit", "1:Q90S:type=2"}, Device(TYPE_QV90D));
    g_options.m_bBatchMode = true;
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    EXPECT_TRUE(m_project.m_asked.empty());
    EXPECT_TRUE(m_prompts.m_ids.empty());
    CLocString line;
    ASSERT_TRUE(line.FormatResList(IDS_BATCH_WRONG_DEVICE,
                                   {m_project.m_devIdent.m_strDisplayTexts[0], m_project.m_devIdent.m_nOpVersion}));
    EXPECT_NE(m_progress.GetLog().find(line), std::string::npos) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_pParamSet->m_Device.m_nType, TYPE_QV90D) << "the project keeps its type";
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty());
}

TEST_F(TransferCommands, AnOptionDifferenceAnsweredYesAdaptsTheProjectAndWrites)
{
    // The unit has another output option than the project.
    Start({"--unit", "1:Q90S:type=2,order=QV90-000-01000-000"}, Device(TYPE_QV90));

    // No keeps the project and writes nothing.
    m_project.m_nAnswer = CCorePrompts::kIdNo;
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    EXPECT_EQ(m_project.m_devIdent.m_nType, TYPE_QV90);
    EXPECT_NE(m_project.m_devIdent, m_project.m_pParamSet->m_Device);
    ASSERT_EQ(m_project.m_asked.size(), 1u);
    EXPECT_EQ(m_project.m_asked[0].nText, static_cast<unsigned>(IDP_ADAPT_PROJECT));
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty());

    m_project.m_nAnswer = CCorePrompts::kIdYes;
    m_project.m_pParamSet->SetValue("PArA_SetP_SP1", 77.25f);
    EXPECT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_pParamSet->m_Device, m_project.m_devIdent);
    EXPECT_EQ(m_project.m_pDevice->m_devType, m_project.m_devIdent);
    EXPECT_TRUE(m_project.m_posted.empty()) << "an option difference is no type change";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "77.25");
}

TEST_F(TransferCommands, AReadFillsTheProjectAndItsServer)
{
    Start({"--unit", "1:Q90S:type=2"}, Device(TYPE_QV90));
    m_emulator.Ok("set 1 PArA_SetP_SP1 321.5");
    m_emulator.Ok("set 1 PArA_othr_Hours 70000");
    EXPECT_EQ(m_project.ReadFromDevice(false), 0) << m_progress.GetLog();
    CParamSet& set = *m_project.m_pParamSet;
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_SetP_SP1")), 321.5f);
    EXPECT_EQ(set.FindEntry("PArA_othr_Hours")->m_nValue, 70000);
    // The values went to the device-library server as well: a refresh from it keeps them.
    set.RefreshFromServer(false);
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_SetP_SP1")), 321.5f);
    EXPECT_EQ(set.FindEntry("PArA_othr_Hours")->m_nValue, 70000);
}

} // namespace
