// The project's transfer commands against the emulator: a device of another type offered
// for adaptation and the command repeated, the batch write that refuses another type, an
// option difference adapted before the write, and a read that lands in the project and
// its device-library server.
#include "app/commsetup.h"
#include "appcore/locstring.h"
#include "comm/deviceconnectioniso1745.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "common/importfixtures.h"
#include "common/plctool.h"
#include "common/scopedenv.h"
#include "appcore/uilibrary.h"
#include "devmodel/passwordprotect.h"
#include "project/fbimport.h"
#include "devmodel/paramset.h"
#include "devmodel/transferlist.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "platform/numtext.h"
#include "platform/pump.h"
#include "project/onlineengine.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "projecttest.h"

#include <map>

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
    bool AskAccessCode(int nMode, std::string& code) override
    {
        m_codeModes.push_back(nMode);
        code = m_strCode;
        return !m_strCode.empty();
    }

    std::string GetProjectPath() const override { return m_strPath; }
    void OnNextProjectChosen(const CDeviceType& device, const std::string& titlePath) override
    {
        m_nextProjects.emplace_back(device.m_nType, titlePath);
    }

public:
    std::vector<int> m_codeModes;
    std::string m_strCode;
    std::string m_strPath;
    // What the project handed to the next new project: device type and title path.
    std::vector<std::pair<int, std::string>> m_nextProjects;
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

// A read that finds another type and is answered Yes changes the project's type and
// hands the found device and the project's path to the next new project; a write hands
// nothing over.
TEST_F(TransferCommands, AReadOfAnotherTypeHandsItsDeviceAndPathToTheNextProject)
{
    Start({"--unit", "1:Q90S:type=2"}, Device(TYPE_QV90D));
    m_project.m_strPath = "/projects/plant.vkt";
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    EXPECT_TRUE(m_project.m_nextProjects.empty());

    m_project.RemoveAllDevices();
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV90D)));
    m_project.AppendDevice(std::move(slot));
    m_project.SetCurrentDevice(0);
    UseEmulator();
    m_project.m_asked.clear();
    EXPECT_EQ(m_project.ReadFromDevice(false), -1);
    ASSERT_EQ(m_project.m_asked.size(), 1u);
    EXPECT_EQ(m_project.m_asked[0].nText, static_cast<unsigned>(IDP_ADAPT_PROJECT));
    EXPECT_EQ(m_project.m_posted.back(), CProjectCore::ID_DEVICE_READ);
    EXPECT_EQ(m_project.m_nextProjects, (std::vector<std::pair<int, std::string>>{{TYPE_QV90, "/projects/plant.vkt"}}));
}

TEST_F(TransferCommands, ABatchWriteToAnotherTypeIsRefusedWithALogLine)
{
    Start({"--unit", "1:Q90S:type=2"}, Device(TYPE_QV90D));
    g_appState.m_bBatchMode = true;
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

// An online engine that only knows whether it polls.
class CPollingEngine : public IOnlineEngine
{
public:
    void BuildReadLists() override {}
    void Run(bool bStart, bool) override { m_bPolling = bStart; }
    bool QueueWriteInt(uint32_t, int16_t) override { return false; }
    void StopLoggers(int) override {}
    CTrendRecorder* GetTrendRecorder(int) override { return nullptr; }
    void AttachView(IRefreshWindow*) override {}
    void DetachView(const IRefreshWindow*) override {}
    void StopCycle() override { m_bPolling = false; }
    bool IsWorkerAlive() const override { return m_bPolling; }
    bool m_bPolling = true;
};

// Mended: a transfer made while online stopped the online polling and left it stopped
// when it ended early (the adaption declined, the device silent): the online windows
// froze without a word. Every way a write or read ends, the polling runs again.
TEST_F(TransferCommands, AnOnlineTransferThatEndsEarlyLetsTheOnlinePollingRunAgain)
{
    Start({"--unit", "1:Q90S:type=2,order=QV90-000-01000-000"}, Device(TYPE_QV90));
    CPollingEngine engine;
    IOnlineEngine* const pSlotEngine = m_project.m_pOnline;
    m_project.m_bOnline = 1;
    m_project.m_pOnline = &engine;
    struct SCase
    {
        const char* what;
        bool bWrite;
        int nAnswer;
        bool bSilent; // the device does not answer
        int nResult;
    };
    const SCase cases[] = {
        {"write, adaption declined", true, CCorePrompts::kIdNo, false, -1},
        {"read, adaption declined", false, CCorePrompts::kIdNo, false, -1},
        {"write, device silent", true, CCorePrompts::kIdYes, true, -1},
        {"read, device silent", false, CCorePrompts::kIdYes, true, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bSilent)
            g_InterfaceSettings.m_nPortAddress = 1; // nothing listens there
        else
            UseEmulator();
        m_project.m_nAnswer = c.nAnswer;
        engine.m_bPolling = true;
        EXPECT_EQ(c.bWrite ? m_project.WriteToDevice(true) : m_project.ReadFromDevice(true), c.nResult);
        EXPECT_TRUE(engine.m_bPolling);
    }
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty()) << "nothing was written";
    // And a write that goes through.
    UseEmulator();
    m_project.m_nAnswer = CCorePrompts::kIdYes;
    EXPECT_EQ(m_project.WriteToDevice(true), 0) << m_progress.GetLog();
    EXPECT_TRUE(engine.m_bPolling);
    m_project.m_bOnline = 0;
    m_project.m_pOnline = pSlotEngine;
}

TEST_F(TransferCommands, AWriteToALockedDeviceAsksForTheCodeAndSendsIt)
{
    Start({"--unit", "1:WD45:code=4711,version=3"}, Device(TYPE_WD45));
    m_emulator.Ok("set 1 Signal_ohnE_LockState 0");

    // Cancelled: nothing sent, nothing written.
    EXPECT_EQ(m_project.WriteToDevice(false), -1) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_codeModes, (std::vector<int>{1})) << "four digits";
    EXPECT_TRUE(m_emulator.LogLines({"reg 350 "}).empty());

    // A wrong code: refused, nothing written.
    m_project.m_strCode = "1234";
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    EXPECT_EQ(m_emulator.LogLines({"access code refused"}).size(), 1u);
    EXPECT_TRUE(m_emulator.LogLines({"configuration mode"}).empty());

    m_project.m_strCode = "4711";
    m_project.m_pParamSet->SetValue("PArA_InP1_dF", 2.5f);
    EXPECT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.LogLines({"access granted"}).size(), 1u);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_dF"), "2.5");
    // Unlocked: the next write asks nothing.
    EXPECT_EQ(m_project.WriteToDevice(false), 0);
    EXPECT_EQ(m_project.m_codeModes.size(), 3u);
    // A read of this type asks for no code.
    m_emulator.Ok("set 1 Signal_ohnE_LockState 0");
    EXPECT_EQ(m_project.ReadFromDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_codeModes.size(), 3u);
    // Codes never reach the log.
    EXPECT_EQ(m_progress.GetLog().find("4711"), std::string::npos);
    EXPECT_EQ(m_progress.GetLog().find("1234"), std::string::npos);
}

// A type-40 project from a PLC export, on an emulator unit built from the same file and
// locked with the code 4711. The stored device password is offered first (62740 and 62951)
// and goes to the device without the blanks that pad it to 16 characters; a password that
// is no access code of one to four digits is refused before anything is sent.
TEST_F(TransferCommands, AType40ProjectSendsItsStoredPasswordWithoutItsBlanks)
{
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    RegisterFunctionBlockImporters();
    importfixtures::SFbFile file;
    file.strIdent.clear();
    file.blocks = {{1, 7, "Ofen.Regelung.PID_1"}, {3, 20, "Ofen.EA.EA_3"}};
    file.values = {{"PArA_PID1_SP", "250"}, {"PArA_EA3_Filter", "4.5"}};
    const std::string pro = Path("plant.pro");
    WriteFile(pro, importfixtures::MakeFbFile(file));
    // A chosen ".pro" is exported through the PLC tool: ours, registered for the test.
    CTestPlcTool tool(Path("tool"));
    ASSERT_TRUE(tool.Ok());
    m_prompts.m_strOpenPath = pro;
    Start({"--unit", "1:Q108:type=40,code=4711,engineering=" + pro}, Device(TYPE_QV108));
    ASSERT_NE(m_project.m_pParamSet, nullptr);
    CParamSet& set = *m_project.m_pParamSet;
    ASSERT_EQ(set.m_Device.m_nType, TYPE_QV108);
    ASSERT_EQ(m_emulator.Ok("get 1 PArA_EA3_Filter"), "4.5") << "the unit holds the file's values";
    EXPECT_EQ(set.m_Device.m_wLayout[LW_ACCESS_CODE_REGISTER], 350);
    EXPECT_EQ(set.m_Device.m_wLayout[LW_LOCK_STATE_REGISTER], 351);
    ASSERT_TRUE(set.SetValue("PArA_PID1_SP", 123.5f));
    m_project.m_nAnswer = CCorePrompts::kIdYes; // adapting the project's options, if asked
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the stored password: use it

    // A password that is no access code: -1, the wrong-code message, nothing sent.
    set.m_strDevicePassword = CPasswordProtect::Pad("secret");
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    EXPECT_NE(m_progress.GetLog().find(CLocString().LoadRes(62950)), std::string::npos) << m_progress.GetLog();
    EXPECT_TRUE(m_emulator.LogLines({"reg 350 "}).empty()) << "nothing sent";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PID1_SP"), "250") << "nothing written";
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0],
              std::string(CLocString().LoadRes(62740)) + "\n" + CLocString().LoadRes(62951));
    EXPECT_TRUE(m_project.m_codeModes.empty()) << "the stored password was taken";

    // The stored "4711": sent as four digits, the device opens and takes the values.
    set.m_strDevicePassword = CPasswordProtect::Pad("4711");
    ASSERT_EQ(set.m_strDevicePassword.size(), 16u);
    EXPECT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.LogLines({"reg 350 count 1 access granted"}).size(), 1u);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PID1_SP"), "123.5");
    EXPECT_EQ(m_progress.GetLog().find("4711"), std::string::npos) << "the code in no log";
    EXPECT_EQ(m_progress.GetLog().find("secret"), std::string::npos) << "the code in no log";

    // Declined: the access-code dialog asks in password mode; its code, padded to 16
    // characters as the dialog gives it, goes without the blanks as well.
    m_emulator.Stop();
    m_project.RemoveAllDevices();
    Start({"--unit", "1:Q108:type=40,code=4711,engineering=" + pro}, Device(TYPE_QV108));
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    m_project.m_strCode = CPasswordProtect::Pad("4711");
    m_project.m_pParamSet->m_strDevicePassword = CPasswordProtect::Pad("1234");
    EXPECT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_codeModes, (std::vector<int>{0})) << "password mode";
    EXPECT_EQ(m_emulator.LogLines({"reg 350 count 1 access granted"}).size(), 1u);
    SetResourceModule(nullptr);
    CParamSet::SetFunctionBlockImporter(nullptr);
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

// The Sinta system has no request window: the coupler's and a module's parameters go to
// the device and come back through their registers alone, inside the configuration mode of
// their layout, and nothing is asked of the device memory. A module's input corrections
// travel only with the transfer option for them.
TEST_F(TransferCommands, SintaSystemDevicesTransferTheirParametersThroughTheirRegisters)
{
    struct SValue
    {
        const char* name;
        const char* text;
        bool bCorrection; // written only with the input-correction option
    };
    struct Row
    {
        int type;
        const char* stem;
        bool bBrisa; // the edition that ships the type
        std::vector<SValue> values;
    };
    const Row rows[] = {
        {TYPE_SN40_C2, "SNK", false, {{"ConF_Cplr_MCnt", "4", false}, {"ConF_othr_Addr", "12", false}}},
        {TYPE_UJ40,
         "SNM",
         false,
         {{"ConF_Modl_Enab3", "0", false},
          {"ConF_Modl_Func1", "3", false},
          {"ConF_Modl_MwKorr4", "2", true},
          {"ConF_MWKorr_Offs2", "-12.5", true},
          {"ConF_Modl_PMaI1", "75.5", true}}},
        {TYPE_UJ42, "SNM", true, {{"ConF_Modl_Func2", "7", false}, {"ConF_Modl_FMiI1", "2.5", true}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        g_options.m_bEditionBrisa = r.bBrisa;
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        const CDeviceType d = Device(r.type);
        ASSERT_GT(d.m_nOpVersion, 0) << "installed";
        const std::string unit = std::string("1:") + r.stem + ":type=" + std::to_string(r.type) +
                                 ",version=" + std::to_string(d.m_nOpVersion) + ",order=" + d.m_strHwCode;
        Start({"--unit", unit}, d);
        CParamSet& written = *m_project.m_pParamSet;
        std::map<std::string, std::string> before;
        for (const SValue& v : r.values) {
            before[v.name] = m_emulator.Ok(std::string("get 1 ") + v.name);
            CParamEntry* e = written.FindEntry(v.name);
            ASSERT_NE(e, nullptr) << v.name;
            ASSERT_TRUE(e->ParseText(v.text)) << v.name;
            e->Write();
        }
        auto deviceHolds = [&](const SValue& v) {
            const CParamEntry* e = written.FindEntry(v.name);
            const std::string device = m_emulator.Ok(std::string("get 1 ") + v.name);
            return e->m_bFloat ? std::stof(device) == static_cast<float>(e->m_fValue)
                               : device == std::to_string(e->m_nValue);
        };
        for (bool bCorrections : {false, true}) {
            g_transferOptions.m_bInputCorrections = bCorrections;
            ASSERT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
            for (const SValue& v : r.values)
                if (bCorrections || !v.bCorrection)
                    EXPECT_TRUE(deviceHolds(v)) << v.name << " written";
                else
                    EXPECT_EQ(m_emulator.Ok(std::string("get 1 ") + v.name), before[v.name])
                        << v.name << " kept without the option";
        }
        g_transferOptions = CTransferOptions();
        const CDeviceType& layout = written.m_Device;
        EXPECT_FALSE(
            m_emulator.LogLines({"fc 16 reg " + std::to_string(layout.m_wLayout[LW_MODE_REGISTER]) + " "}).empty())
            << "configuration mode";
        EXPECT_FALSE(
            m_emulator.LogLines({"fc 16 reg " + std::to_string(layout.m_wLayout[LW_COMMAND_REGISTER]) + " "}).empty())
            << "the reset after a full write";

        // A new project of the same device reads them back.
        CTestProject fresh;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(d));
        fresh.AppendDevice(std::move(slot));
        fresh.SetCurrentDevice(0);
        UseEmulator(); // the new project's current device set its own interface
        CParamSet& read = *fresh.m_pParamSet;
        for (const SValue& v : r.values)
            ASSERT_FALSE(read.FindEntry(v.name)->IsEqual(*written.FindEntry(v.name))) << v.name << " starts different";
        ASSERT_EQ(fresh.ReadFromDevice(false), 0) << m_progress.GetLog();
        for (const SValue& v : r.values)
            EXPECT_TRUE(read.FindEntry(v.name)->IsEqual(*written.FindEntry(v.name))) << v.name;
        EXPECT_TRUE(m_emulator.LogLines({"device memory"}).empty()) << "nothing asked of the device memory";
        EXPECT_TRUE(m_emulator.LogLines({"exception"}).empty()) << "every request was answered";
        fresh.RemoveAllDevices();
        m_project.RemoveAllDevices();
        m_emulator.Stop();
    }
    g_options.m_bEditionBrisa = false;
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
}

// A coupler that refuses its parameters: the driver names the register, the entry and the
// value it could not write, and the write reports failure.
TEST_F(TransferCommands, ACouplerThatRefusesItsParametersFailsTheWriteNamingThem)
{
    Start({"--unit", "1:SNK:type=1000"}, Device(TYPE_SN40_C2));
    CParamSet& set = *m_project.m_pParamSet;
    ASSERT_TRUE(set.SetValue("ConF_Cplr_MCnt", 5));
    const int32_t reg = set.GetEntryId("ConF_Cplr_MCnt");
    m_emulator.Ok("fault 1 16 " + std::to_string(reg) + " always exception 2");
    EXPECT_NE(m_project.WriteToDevice(false), 0);
    const CParamEntry& e = *set.FindEntry("ConF_Cplr_MCnt");
    CLocString refused;
    ASSERT_TRUE(refused.FormatRes(62494, reg, e.m_strDisplayName.empty() ? e.m_strEntryName : e.m_strDisplayName, 5));
    EXPECT_NE(m_progress.GetLog().find(refused), std::string::npos) << m_progress.GetLog();
    CLocString complete;
    complete.LoadRes(62240);
    EXPECT_EQ(m_progress.GetLog().find(complete), std::string::npos) << "never reported as complete";
    EXPECT_NE(m_emulator.Ok("get 1 ConF_Cplr_MCnt"), "5");
}

} // namespace

namespace {

enum class ELine { Tcp, Rtu };

// A Q90P project with a changed value of every kind goes to the device and comes back
// into a new project whole, over Modbus TCP and over RTU at 19200 baud.
class EndToEnd : public ProjectTest, public ::testing::WithParamInterface<ELine>
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        std::vector<std::string> args = {"--unit", "1:Q90P:type=3"};
        if (GetParam() == ELine::Tcp)
            args.push_back("--tcp");
        else
            args.insert(args.end(), {"--rtu", "19200:E:8:1"});
        ASSERT_TRUE(m_emulator.Start(args)) << m_emulator.Error();
        if (GetParam() == ELine::Rtu)
            m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", ("3=" + m_emulator.PtyPath()).c_str());
    }
    void TearDown() override
    {
        m_written.RemoveAllDevices();
        m_read.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
    void UseEmulator()
    {
        CInterfaceSettings s;
        s.m_nAddress = 1;
        s.m_nModuleIndex = -1;
        s.m_lTimeout = 1000;
        s.m_nDatabits = 8;
        if (GetParam() == ELine::Tcp) {
            s.m_nPort = PORT_ETHERNET;
            s.m_dwIpAddress = 0x7F000001u;
            s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        } else {
            s.m_nPort = 3;
            s.m_lBaudrate = 19200;
            s.m_nParity = 2;
            s.m_nStopbits = 1;
        }
        g_InterfaceSettings = s;
    }
    static void Open(CTestProject& project)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV90P)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
    }
    // A QV800 with the given bus option, its fieldbus variants worked out.
    static void OpenBus(CTestProject& project, int bus)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(testutil::ShippedDevice(TYPE_QV800, bus)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        project.m_pParamSet->UpdateAvailability();
    }
    std::string AllLog()
    {
        std::string all;
        for (const auto& l : m_emulator.LogLines({""}))
            all += l + "\n";
        return all;
    }
    static void SetText(CParamSet& set, const char* name, const char* text)
    {
        CParamEntry* e = set.FindEntry(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_TRUE(e->ParseText(text)) << name;
        e->Write();
    }

    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
    CTestProject m_written, m_read;
};

TEST_P(EndToEnd, EveryKindWrittenIsReadBackIntoANewProject)
{
    Open(m_written);
    CParamSet& a = *m_written.m_pParamSet;
    SetText(a, "PArA_SetP_SP1", "234.5");           // float
    SetText(a, "PArA_Cntr_Cy", "45.5");             // fixed point
    SetText(a, "PArA_Cntr_Ymax", "77");             // byte
    SetText(a, "PArA_othr_Hours", "70000");         // 32-bit
    SetText(a, "PArA_Cntr_Ramp", "1:30");           // time
    SetText(a, "ConF_othr_Name", "Ofen 7");         // text
    SetText(a, "ConF_Cntr_CtrlType", "2");          // enumeration
    SetText(a, "ConF_othr_LockMask", "01011010");   // bit field
    CParamEntry* off = a.FindEntry("PArA_Cntr_ti"); // off
    off->m_bUndefined = 1;
    off->Write();
    SetText(a, "PArA_ProG_SP01.1", "100");  // program 1
    SetText(a, "PArA_ProG_SP03.2", "250");  // program 2
    SetText(a, "PArA_ProG_Pt02.2", "2:15"); // program 2, time
    SetText(a, "PArA_ProG_SegTyp02.2", "3");         // program 2, segment type
    SetText(a, "PArA_ProG_Spuren02.2", "0101");      // program 2, control tracks
    SetText(a, "PArA_ProG_SpurenReset.2", "1001");   // program 2, track reset
    SetText(a, "ConF_othr_Addr", "9");        // a communication parameter
    a.Recalculate();
    UseEmulator();
    ASSERT_EQ(m_written.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_othr_Addr"), "1") << "the device keeps its own address";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_othr_Hours"), "70000");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_ProG_SP03.2"), "250") << "the device holds the program under its key";

    Open(m_read);
    UseEmulator();
    ASSERT_EQ(m_read.ReadFromDevice(false), 0) << m_progress.GetLog();
    CParamSet& b = *m_read.m_pParamSet;
    ASSERT_EQ(a.m_Entries.size(), b.m_Entries.size());
    a.BuildTransferList(true);
    int compared = 0;
    for (size_t i = 0; i < a.m_Entries.size(); ++i) {
        const CParamEntry& x = *a.m_Entries[i];
        if (!x.IsTransferable(true))
            continue;
        ++compared;
        EXPECT_TRUE(x.IsEqual(*b.m_Entries[i]))
            << x.m_strEntryName << ": " << x.m_nValue << "/" << x.m_fValue << "/" << x.m_strValue << " read "
            << b.m_Entries[i]->m_nValue << "/" << b.m_Entries[i]->m_fValue << "/" << b.m_Entries[i]->m_strValue;
    }
    EXPECT_GT(compared, 400);
    EXPECT_EQ(b.FindEntry("PArA_othr_Hours")->m_nValue, 70000);
    EXPECT_TRUE(b.FindEntry("PArA_Cntr_ti")->m_bUndefined);
    // The programs come back under the segment keys, program 2 apart from program 1.
    EXPECT_EQ(b.GetValue("PArA_ProG_SP01.1"), 100.0);
    EXPECT_EQ(b.GetValue("PArA_ProG_SP03.2"), 250.0);
    EXPECT_EQ(b.GetValue("PArA_ProG_SP03.1"), a.GetValue("PArA_ProG_SP03.1"));
    EXPECT_EQ(b.GetValue("PArA_ProG_Pt02.2"), 135.0);
    EXPECT_EQ(b.GetValue("PArA_ProG_SegTyp02.2"), 3.0);
    ASSERT_NE(a.GetValue("PArA_ProG_Spuren02.2"), 0.0);
    EXPECT_EQ(b.GetValue("PArA_ProG_Spuren02.2"), a.GetValue("PArA_ProG_Spuren02.2"));
    EXPECT_EQ(b.GetValue("PArA_ProG_SpurenReset", 2), 9.0);
    EXPECT_EQ(b.GetValue("ConF_othr_Addr"), 1.0);
    EXPECT_EQ(a.GetValue("ConF_othr_Addr"), 9.0) << "the project keeps its own";
}

INSTANTIATE_TEST_SUITE_P(Lines, EndToEnd, ::testing::Values(ELine::Tcp, ELine::Rtu),
                         [](const auto& info) { return info.param == ELine::Tcp ? "Tcp" : "Rtu"; });

} // namespace

namespace {

// A QV800 project with a changed value of every kind its blocks hold (a float, a word, a
// digit field, a limit pair across the device's) goes to an emulated QV800 over a
// pseudo-terminal at 9600 and comes back into a new project whole.
class Qv800EndToEnd : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        // The unit reports firmware 20, operating version 2: the version the projects
        // open at (the highest installed).
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"})) << m_emulator.Error();
        m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", EmulatorPortMap(m_emulator).c_str());
    }
    void TearDown() override
    {
        m_written.RemoveAllDevices();
        m_read.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
    static void UseEmulator(int32_t baud = 9600)
    {
        g_InterfaceSettings = EmulatorIsoSettings(baud);
    }
    static void Open(CTestProject& project)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV800)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
    }
    // A QV800 with the given bus option, its fieldbus variants worked out.
    static void OpenBus(CTestProject& project, int bus)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(testutil::ShippedDevice(TYPE_QV800, bus)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        project.m_pParamSet->UpdateAvailability();
    }
    std::string AllLog()
    {
        std::string all;
        for (const auto& l : m_emulator.LogLines({""}))
            all += l + "\n";
        return all;
    }
    static void SetText(CParamSet& set, const char* name, const char* text)
    {
        CParamEntry* e = set.FindEntry(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_TRUE(e->ParseText(text)) << name;
        e->Write();
    }

    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
    CTestProject m_written, m_read;
};

TEST_F(Qv800EndToEnd, EveryKindWrittenIsReadBackIntoANewProject)
{
    m_emulator.Ok("set 1 par_w0.4 10");
    m_emulator.Ok("set 1 par_w100.4 50");
    Open(m_written);
    CParamSet& a = *m_written.m_pParamSet;
    SetText(a, "c202.2", "42.5");      // a float of a float block
    SetText(a, "c205_2.3", "1");       // a word of a word block
    SetText(a, "c106_1.5", "4");       // a digit field
    SetText(a, "c106_2.5", "7");       // the other field of the same word
    SetText(a, "par_w0.4", "60");      // a limit pair above the device's (10, 50)
    SetText(a, "par_w100.4", "80");
    a.Recalculate();
    UseEmulator();
    m_emulator.Ok("log clear");
    {
        const int rc = m_written.WriteToDevice(false);
        std::string all;
        for (const auto& l : m_emulator.LogLines({""}))
            all += l + "\n";
        ASSERT_EQ(rc, 0) << m_progress.GetLog() << all;
    }
    EXPECT_EQ(m_emulator.Ok("get 1 c106_1.5"), "4");
    EXPECT_EQ(m_emulator.Ok("get 1 c106_2.5"), "7");
    EXPECT_EQ(m_emulator.Ok("get 1 par_w0.4"), "60");
    EXPECT_EQ(m_emulator.Ok("get 1 par_w100.4"), "80");
    // The word blocks go first, inside configuration mode; the pair in two steps.
    const std::vector<std::string> log = m_emulator.LogLines({"iso unit 1"});
    std::string all;
    for (const auto& l : log)
        all += l + "\n";
    const size_t enter = all.find("w code 31 instance 0 group 0");
    const size_t word = all.find("block write C7");
    const size_t floats = all.find("block write C6");
    ASSERT_NE(enter, std::string::npos) << all;
    ASSERT_NE(word, std::string::npos) << all;
    ASSERT_NE(floats, std::string::npos) << all;
    EXPECT_LT(enter, word);
    EXPECT_LT(word, floats);
    EXPECT_EQ(m_emulator.LogLines({"block write C6 instance 95 group 0"}).size(), 2u) << all;

    Open(m_read);
    UseEmulator();
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_read.ReadFromDevice(false), 0) << m_progress.GetLog();
    // One read per run: the two float blocks of each of the eight channels, the device's.
    EXPECT_EQ(m_emulator.LogLines({"block read C6"}).size(), 2u * 8u + 1u) << "one read per run";
    CParamSet& b = *m_read.m_pParamSet;
    ASSERT_EQ(a.m_Entries.size(), b.m_Entries.size());
    a.BuildTransferList(true);
    int compared = 0;
    for (size_t i = 0; i < a.m_Entries.size(); ++i) {
        const CParamEntry& x = *a.m_Entries[i];
        if (!x.IsTransferable(true))
            continue;
        ++compared;
        EXPECT_TRUE(x.IsEqual(*b.m_Entries[i])) << x.m_strEntryName << ": " << x.m_nValue << "/" << x.m_fValue
                                                << " read " << b.m_Entries[i]->m_nValue << "/"
                                                << b.m_Entries[i]->m_fValue;
    }
    EXPECT_GT(compared, 100);
}

// A QV800 with the ISO 1745 bus (bus 6): the bus speed the project sets in "c902_32_iso"
// goes to the device as the common fieldbus entry's pair of words inside configuration
// mode; the CAN variant, which this device does not have, never reaches it. When
// configuration mode ends the device answers at the new speed, and the program keeps it in
// the bus settings; a read at that speed brings the setting back into the variant.
TEST_F(Qv800EndToEnd, TheBusSpeedGoesAsAFieldbusPairAndTheLineTakesIt)
{
    OpenBus(m_written, 6);
    CParamSet& a = *m_written.m_pParamSet;
    ASSERT_TRUE(a.FindEntry("c902_32_iso") && a.FindEntry("c902_32_can"));
    SetText(a, "c902_32_iso", "4"); // 19200 bit/s
    a.FindEntry("c902_32_can")->m_nValue = 7;
    UseEmulator();
    m_emulator.Ok("log clear");
    ASSERT_EQ(m_written.WriteToDevice(false), 0) << m_progress.GetLog() << AllLog();
    EXPECT_EQ(m_emulator.Ok("get 1 c902_32"), "4") << "the ISO variant, not the CAN one";
    EXPECT_EQ(m_emulator.LogLines({"line speed now 19200"}).size(), 1u) << AllLog();
    const std::string all = AllLog();
    EXPECT_LT(all.find("w code 31 instance 0 group 0 ok"), all.find("block write C7 instance 0 group 9"));
    EXPECT_LT(all.find("block write C7 instance 0 group 9"), all.find("line speed now"));
    EXPECT_EQ(g_InterfaceSettings.m_lBaudrate, 19200);
    CInterfaceSettings stored;
    stored.Load("Settings\\Iso1745\\Bus");
    EXPECT_EQ(stored.m_lBaudrate, 19200);

    // The device's pair is the setting and its complement.
    {
        CDeviceConnectionIso1745 conn;
        conn.SetParamSet(&a);
        ASSERT_EQ(conn.Open(), 0) << m_progress.GetLog();
        EXPECT_EQ(conn.FoundBaudrate(), 19200);
        CDeviceConnectionIso1745::CBlock block;
        ASSERT_EQ(conn.BlockRead(ostrel::kWordBlock, 0, 0, 9, block), 0) << m_progress.GetLog();
        conn.Close();
        ASSERT_EQ(block.WordCount(), 5);
        EXPECT_EQ(block.Word(1), 4);
        EXPECT_EQ(static_cast<uint16_t>(block.Word(2)), 0xFFFB);
    }

    OpenBus(m_read, 6);
    UseEmulator(19200);
    m_emulator.Ok("set 1 c902_32 2");
    ASSERT_EQ(m_read.ReadFromDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_read.m_pParamSet->FindEntry("c902_32_iso")->m_nValue, 2);
    EXPECT_EQ(m_read.m_pParamSet->FindEntry("c902_32")->m_nValue, 2);
}

// A speed code outside 1 to 5 leaves the line as it was on both sides, and the logs say so.
TEST_F(Qv800EndToEnd, ASpeedCodeOutsideOneToFiveLeavesTheLineSpeed)
{
    OpenBus(m_written, 6);
    CParamSet& a = *m_written.m_pParamSet;
    // A value outside the entry's range, as a device or an imported file may hold it.
    a.FindEntry("c902_32_iso")->m_nValue = 7;
    a.FindEntry("c902_32_iso")->m_bUndefined = 0;
    UseEmulator();
    CDeviceConnectionIso1745 conn;
    m_emulator.Ok("log clear");
    ASSERT_EQ(conn.WriteAll(&a, nullptr), 0) << m_progress.GetLog() << AllLog();
    EXPECT_EQ(m_emulator.Ok("get 1 c902_32"), "7");
    EXPECT_EQ(g_InterfaceSettings.m_lBaudrate, 9600);
    EXPECT_NE(m_progress.GetLog().find("line speed code 7 ignored"), std::string::npos) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.LogLines({"speed code 7 ignored"}).size(), 1u) << AllLog();
    EXPECT_TRUE(m_emulator.LogLines({"line speed now"}).empty());
    m_emulator.Ok("log clear");
    ASSERT_EQ(conn.ReadAll(&a), 0) << m_progress.GetLog();
    EXPECT_TRUE(m_emulator.LogLines({"line speed differs"}).empty()) << AllLog();
}

// An undefined fieldbus setting goes as two undefined words, whatever value the entry
// kept, and comes back undefined.
TEST_F(Qv800EndToEnd, AnUndefinedFieldbusSettingGoesAsUndefinedWords)
{
    OpenBus(m_written, 6);
    CParamSet& a = *m_written.m_pParamSet;
    a.FindEntry("c902_32_iso")->m_nValue = 4;
    a.FindEntry("c902_32_iso")->m_bUndefined = 1;
    UseEmulator();
    CDeviceConnectionIso1745 conn;
    ASSERT_EQ(conn.WriteAll(&a, nullptr), 0) << m_progress.GetLog() << AllLog();
    EXPECT_EQ(m_emulator.Ok("get 1 c902_32"), "-32000");
    EXPECT_TRUE(m_emulator.LogLines({"line speed now"}).empty()) << AllLog();
    EXPECT_EQ(g_InterfaceSettings.m_lBaudrate, 9600) << "an undefined entry names no speed";
    EXPECT_NE(m_progress.GetLog().find("line speed code undefined ignored"), std::string::npos) << m_progress.GetLog();
    ASSERT_EQ(conn.ReadAll(&a), 0) << m_progress.GetLog();
    EXPECT_TRUE(a.FindEntry("c902_32")->m_bUndefined);
}

// Against a reference, only the blocks that differ from it are written: a float changed
// in one channel writes that channel's float block alone, without configuration mode.
TEST_F(Qv800EndToEnd, BlocksEqualToTheReferenceAreNotWritten)
{
    OpenBus(m_written, 6);
    OpenBus(m_read, 6);
    CParamSet& a = *m_written.m_pParamSet;
    CParamSet& reference = *m_read.m_pParamSet;
    SetText(a, "c201.3", "-12.5");
    UseEmulator();
    m_emulator.Ok("log clear");
    {
        CDeviceConnectionIso1745 conn;
        ASSERT_EQ(conn.WriteAll(&a, &reference), 0) << m_progress.GetLog() << AllLog();
    }
    EXPECT_EQ(m_emulator.LogLines({"block write"}).size(), 1u) << AllLog();
    EXPECT_EQ(m_emulator.LogLines({"block write C6 instance 94 group 0 ok"}).size(), 1u) << AllLog();
    EXPECT_TRUE(m_emulator.LogLines({"w code 31"}).empty()) << AllLog();
    EXPECT_EQ(m_emulator.Ok("get 1 c201.3"), "-12.5");

    // The same set against itself writes nothing.
    m_emulator.Ok("log clear");
    {
        CDeviceConnectionIso1745 conn;
        ASSERT_EQ(conn.WriteAll(&a, &a), 0) << m_progress.GetLog();
    }
    EXPECT_TRUE(m_emulator.LogLines({"block write"}).empty()) << AllLog();
}

// A block write the device refuses (-105) is accepted and the write goes on; one it does
// not answer (-7) shows the device-error box on this (the GUI) thread and fails the write.
TEST_F(Qv800EndToEnd, ARefusedBlockWriteIsAcceptedAndASilentOneShowsTheBoxAndFails)
{
    platform::SetPumpHook([] {});
    OpenBus(m_written, 6);
    CParamSet& a = *m_written.m_pParamSet;
    SetText(a, "c202.2", "41");
    SetText(a, "c202.3", "43");
    UseEmulator();
    // Channel 2's float block (instance 93) refused once.
    m_emulator.Ok("fault 1 83 " + std::to_string(0x005D00C6) + " once exception 105");
    m_emulator.Ok("log clear");
    EXPECT_EQ(m_written.WriteToDevice(false), 0) << m_progress.GetLog() << AllLog();
    EXPECT_EQ(m_emulator.LogLines({"S fault exception 105"}).size(), 1u) << AllLog();
    EXPECT_EQ(m_emulator.LogLines({"W code 10 instance 0 group 0 ok"}).size(), 1u) << "the refusal's detail is read";
    // The error line: the refusal with its detail and the block's prefix.
    EXPECT_NE(m_progress.GetLog().find("-105/"), std::string::npos) << m_progress.GetLog();
    EXPECT_NE(m_progress.GetLog().find("W:C6,93,00"), std::string::npos) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 c202.3"), "43") << "the blocks after the refused one are written";
    EXPECT_TRUE(m_prompts.m_texts.empty());

    // Channel 3's float block (instance 94) unanswered.
    SetText(a, "c202.3", "44");
    m_emulator.Ok("fault 1 83 " + std::to_string(0x005E00C6) + " always silence");
    EXPECT_EQ(m_written.WriteToDevice(false), -1);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u) << m_progress.GetLog();
    // The block's code and why the write failed, once.
    EXPECT_NE(m_prompts.m_texts[0].find(std::to_string(0xC6)), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(m_prompts.m_texts[0].find("-7"), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(m_emulator.Ok("get 1 c202.3"), "43");
    platform::ClearPumpHook();
}

} // namespace

namespace {

// An imported Qv98 project (type 16, from an ".edg" file) goes over ISO 1745 to an emulated
// Qv98 built from the same file and locked with its password: the stored password is
// offered and sent as text without the blanks that pad it, and the file's blocks take the
// project's values.
class Qv98EndToEnd : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        RegisterFunctionBlockImporters();
    }
    void TearDown() override
    {
        m_project.RemoveAllDevices();
        CParamSet::SetFunctionBlockImporter(nullptr);
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
    CTestProject m_project;
};

TEST_F(Qv98EndToEnd, AnImportedProjectIsWrittenWithItsPassword)
{
    const std::string edg = Path("line.edg");
    WriteFile(edg, "engineering 1\nident version=1 order=QV98-000-00000-000\n"
                   "block 1 type 7\nblock 4 type 12\n"
                   "value PArA_PID1_SP 250\nvalue PArA_PID1_Tag Kiln\n");
    ASSERT_TRUE(m_emulator.Start(
        {"--unit", "1:Q98:isocode=Secret9,devcode=7384,engineering=" + edg, "--iso", "9600"}))
        << m_emulator.Error();
    m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", EmulatorPortMap(m_emulator).c_str());
    ASSERT_EQ(m_emulator.Ok("get 1 PArA_PID1_SP"), "250") << "the unit holds the file's values";

    m_prompts.m_strOpenPath = edg;
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV98)));
    m_project.AppendDevice(std::move(slot));
    m_project.SetCurrentDevice(0);
    CParamSet& set = *m_project.m_pParamSet;
    ASSERT_EQ(set.m_Device.m_nType, TYPE_QV98);
    EXPECT_EQ(set.m_nFunctionCount, 2);
    std::string title;
    EXPECT_TRUE(set.GetNodeTitle("FB4", title));
    EXPECT_NE(title.find("Block 4: Ramp"), std::string::npos) << title;
    ASSERT_TRUE(set.SetValue("PArA_PID1_SP", 123.5f));
    ASSERT_TRUE(set.SetValue("PArA_Rmp4_Rate", 7.5f));
    ASSERT_TRUE(set.SetValue("ConF_PID1_Mode", 2)); // a 16-bit value, named by its code in hexadecimal
    set.m_strDevicePassword = CPasswordProtect::Pad("Secret9");

    g_InterfaceSettings = EmulatorIsoSettings();
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the stored password: use it
    m_project.m_nAnswer = CCorePrompts::kIdYes; // adapting the project's options, if asked
    // Declined, and the access-code dialog cancelled: nothing sent, nothing written.
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    m_project.m_nAnswer = CCorePrompts::kIdYes;
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    EXPECT_EQ(m_project.m_codeModes, (std::vector<int>{0})) << "asked in password mode";
    EXPECT_TRUE(m_emulator.LogLines({"text"}).empty()) << "nothing sent";
    m_prompts.m_texts.clear();

    std::string all;
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the stored password: use it
    const int rc = m_project.WriteToDevice(false);
    for (const auto& l : m_emulator.LogLines({""}))
        all += l + "\n";
    ASSERT_EQ(rc, 0) << m_progress.GetLog() << all;
    ASSERT_FALSE(m_prompts.m_texts.empty());
    EXPECT_EQ(m_prompts.m_texts[0], std::string(CLocString().LoadRes(62740)) + "\n" + CLocString().LoadRes(62951));
    EXPECT_EQ(m_emulator.LogLines({"text access code ok"}).size(), 1u) << all;
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PID1_SP"), "123.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_Rmp4_Rate"), "7.5");
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_PID1_Mode"), "2");
    EXPECT_EQ(m_emulator.LogLines({"download mode on ok"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"download mode off ok"}).size(), 1u);
    EXPECT_TRUE(m_emulator.LogLines({"locked"}).empty()) << "opened before the first value";
    EXPECT_EQ(m_progress.GetLog().find("Secret9"), std::string::npos) << "the password in no log";
    EXPECT_EQ(all.find("Secret9"), std::string::npos) << "the password in no line log";
}

// Mended: a value the Qv98 refused ended the write with the device left in its download
// mode and nothing said about what it held. The device leaves the download mode, and the
// final line says how much was sent.
TEST_F(Qv98EndToEnd, ARefusedValueEndsTheWriteLeavesTheDownloadModeAndSaysWhatWasSent)
{
    const std::string edg = Path("line.edg");
    WriteFile(edg, "engineering 1\nident version=1 order=QV98-000-00000-000\n"
                   "block 1 type 7\nblock 4 type 12\nvalue PArA_PID1_SP 250\n");
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q98:isocode=Secret9,devcode=7384,engineering=" + edg, "--iso", "9600"}))
        << m_emulator.Error();
    m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", EmulatorPortMap(m_emulator).c_str());
    m_prompts.m_strOpenPath = edg;
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV98)));
    m_project.AppendDevice(std::move(slot));
    m_project.SetCurrentDevice(0);
    CParamSet& set = *m_project.m_pParamSet;
    ASSERT_TRUE(set.SetValue("PArA_PID1_SP", 123.5f));
    set.m_strDevicePassword = CPasswordProtect::Pad("Secret9");
    g_InterfaceSettings = EmulatorIsoSettings();
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the stored password: use it
    m_project.m_nAnswer = CCorePrompts::kIdYes;

    // Text requests: the access code, the first value, then the second one refused.
    m_emulator.Ok("fault * 84 * once@3 exception 105");
    m_emulator.Ok("log clear");
    EXPECT_EQ(m_project.WriteToDevice(false), -1);
    m_emulator.Ok("clear");
    std::string all;
    for (const auto& l : m_emulator.LogLines({""}))
        all += l + "\n";
    ASSERT_EQ(m_emulator.LogLines({"fault exception 105"}).size(), 1u) << all;
    const std::string log = m_progress.GetLog();
    EXPECT_EQ(log.find(CLocString().LoadRes(62240)), std::string::npos) << "never \"complete\"\n" << log;
    const STransferTally tally = m_project.GetDevice(0)->GetConnection()->LastTransfer();
    EXPECT_EQ(tally.nValuesDone, 1) << log;
    CLocString text;
    text.FormatRes(63490, tally.SentText());
    std::string last = log.substr(0, log.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last, std::string(text)) << log;
    // On, and off again after the refusal.
    EXPECT_EQ(m_emulator.LogLines({"download mode on ok"}).size(), 1u) << all;
    EXPECT_EQ(m_emulator.LogLines({"download mode off ok"}).size(), 1u) << all;
    EXPECT_GT(all.find("download mode off ok"), all.find("fault exception 105")) << all;
}

} // namespace
