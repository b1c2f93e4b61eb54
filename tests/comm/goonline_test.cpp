// Going online and offline on a line port against the emulator: online by read reads the
// device once and then the engine polls, clearing the device's change flag first; offline
// ends the polling and the CSV logs; a failed go-online leaves the project offline.
#ifdef VASKORA_TEST_ENGINE_SETUP
#include "app/commsetup.h"
#include "app/enginesetup.h"
#include "appcore/locstring.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/onlinecyclefb.h"
#include "comm/onlinecyclehlm.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecycleqv98.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "comm/onlinecyclesintasystem.h"
#include "comm/tolvane.h"
#include "common/importfixtures.h"
#include "common/plctool.h"
#include "common/scopedenv.h"
#include "devmodel/passwordprotect.h"
#include "devmodel/modeltable.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "project/fbimport.h"
#include "project/projectcore.h"
#include "projecttest.h"
#include "steppedengine.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <typeinfo>
#include <unistd.h>

using namespace projecttest;
using namespace std::chrono_literals;
using testutil::WaitUntil;

namespace {

class CQuietProject : public CProjectCore
{
protected:
    int AskDeviceDifference(const CDeviceType&, const CDeviceType&, unsigned, bool) override
    {
        return CCorePrompts::kIdCancel;
    }
};

class GoOnline : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        InstallOnlineEngines();
    }
    void TearDown() override
    {
        m_project.RemoveAllDevices();
        CRuntimeFactory::SetEngineFactory(nullptr);
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
    void Open(int port, int type = TYPE_QV90)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(type)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        CInterfaceSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(port);
        s.m_nAddress = 1;
        s.m_nModuleIndex = -1;
        s.m_lTimeout = 500;
        g_InterfaceSettings = s;
    }
    // The engine of the test's project waits on the stepped clock: it runs its passes only
    // as the test lets them.
    void UseSteppedClock(COnlineCycle& engine)
    {
        engine.SetTickSource(&m_clock);
        m_bStepped = true;
    }
    // Until `done` holds: passes let run one by one on the stepped clock where the test
    // set it, else the engine's own time (bounded).
    bool Await(const std::function<bool()>& done)
    {
        return m_bStepped ? enginetest::RunPassesUntil(m_clock, done) : WaitUntil(done);
    }
    // Until the engine's image, under its lock, holds what the test waits for.
    template <class E, class F> bool AwaitImage(E& engine, F holds)
    {
        return Await([&] {
            const auto lock = engine.LockData();
            return holds();
        });
    }
    // Until the emulator logged a line with the text.
    bool AwaitLogged(const std::string& text)
    {
        return Await([&] { return !m_emulator.LogLines({text}).empty(); });
    }

    enginetest::CStepClock m_clock; // outlives the project's engine
    bool m_bStepped = false;
    CQuietProject m_project;
    CEmulatorProcess m_emulator;
};

TEST_F(GoOnline, OnlineByReadReadsTheDeviceThenPollsAndOfflineEndsIt)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    Open(m_emulator.TcpPort());
    m_emulator.Ok("set 1 PArA_SetP_SP1 321.5");
    m_emulator.Ok("set 1 Signal_ohnE_Aenderungsflag 1");
    auto* engine = dynamic_cast<COnlineCycleQvx1*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    // A CSV log open from an earlier session of the window.
    const std::filesystem::path csv =
        std::filesystem::temp_directory_path() / ("goonline_" + std::to_string(getpid()) + ".csv");
    ASSERT_TRUE(engine->GetCsvLogger(0)->OpenPath(csv.string(), ";X", 1, 0));
    UseSteppedClock(*engine);

    ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_bOnline, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(m_project.m_pParamSet->GetValue("PArA_SetP_SP1")), 321.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(m_project.m_pRefParamSet->GetValue("PArA_SetP_SP1")), 321.5f)
        << "the reference copy holds what was read";
    EXPECT_TRUE(engine->IsWorkerAlive());
    EXPECT_FALSE(m_emulator.LogLines({"device memory read"}).empty()) << "going online read the device first";
    // The worker's first pass writes the flag's reset, the next ones poll.
    const std::string flag = std::to_string(m_project.m_pParamSet->GetEntryId("Signal_ohnE_Aenderungsflag"));
    ASSERT_TRUE(AwaitLogged("fc 16 reg " + flag + " "));
    EXPECT_EQ(m_emulator.Ok("get 1 Signal_ohnE_Aenderungsflag"), "0");
    const std::string status = "reg " + std::to_string(m_project.m_pParamSet->m_Device.m_wLayout[LW_FLOAT_BASE] +
                                                       2 * m_project.m_pParamSet->GetEntryId("Signal_Cntr_CntrStatus"));
    ASSERT_TRUE(AwaitLogged("fc 3 " + status + " ")) << "polling";

    m_project.GoOffline();
    EXPECT_EQ(m_project.m_bOnline, 0);
    EXPECT_FALSE(engine->IsWorkerAlive());
    EXPECT_FALSE(engine->GetCsvLogger(0)->IsActive()) << "the CSV log of the channel is closed";
    m_emulator.Ok("log clear");
    EXPECT_TRUE(enginetest::NoPassAfterOffline(m_clock)) << "passes let run after offline run nowhere";
    EXPECT_TRUE(m_emulator.LogLines({"fc 3"}).empty()) << "no polling after going offline";
    std::filesystem::remove(csv);
}

// A QV800 online on an ISO 1745 line: the engine reads each channel's status record at its
// instance (code 0x5B0003 of channel 2 at instance 51) and shows what the control channel set.
TEST_F(GoOnline, AQv800OnAnIsoLineShowsEachChannelsStatusRecord)
{
    // The unit reports the project's own order code (no bus card) and its operating version
    // (firmware 20: version 2, the highest installed), so no question comes.
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q800:devcode=7275,version=2,firmware=20", "--iso", "19200"}))
        << m_emulator.Error();
    CScopedEnv map("VASKORA_PORT_MAP", ("6=" + m_emulator.PtyPath()).c_str());
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV800)));
    m_project.AppendDevice(std::move(slot));
    m_project.SetCurrentDevice(0);
    CInterfaceSettings s;
    s.m_nPort = 6;
    s.m_nAddress = 1;
    s.m_bFront = 0;
    s.m_lBaudrate = 19200;
    s.m_lTimeout = 300;
    s.m_nRetries = 0;
    g_InterfaceSettings = s;
    m_emulator.Ok("set 1 Signal_Qv_Status.2 57.5");
    m_emulator.Ok("set 1 Signal_Qv_Status.5 12");
    auto* engine = dynamic_cast<COnlineCycleQv800*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    UseSteppedClock(*engine);
    const int rc = m_project.GoOnline(1);
    std::string requests;
    for (const auto& l : m_emulator.LogLines({"iso"}))
        requests += l + "\n";
    ASSERT_EQ(rc, 0) << m_progress.GetLog() << requests;
    EXPECT_TRUE(AwaitImage(*engine, [&] {
        const CImageQv800* img = engine->GetImage();
        return img->m_multi.m_channels[1].m_fValues[3] == 57.5f && img->m_multi.m_channels[4].m_fValues[3] == 12.0f;
    })) << m_progress.GetLog();
    EXPECT_FALSE(m_emulator.LogLines({"i code 0 instance 51 group 0 ok"}).empty());
    m_project.GoOffline();
    EXPECT_FALSE(engine->IsWorkerAlive());
}

TEST_F(GoOnline, AFailedGoOnlineLeavesTheProjectOffline)
{
    Open(FreeTcpPort()); // nobody answers there
    EXPECT_NE(m_project.GoOnline(1), 0);
    EXPECT_EQ(m_project.m_bOnline, 0);
    ASSERT_NE(m_project.m_pOnline, nullptr);
    EXPECT_FALSE(dynamic_cast<COnlineCycle*>(m_project.m_pOnline)->IsWorkerAlive()) << "nothing polls";
}

// The engine a slot gets is the class of the first row of the family table whose
// condition holds; a descriptor in two rows gets the class of the earlier one.
TEST_F(GoOnline, EachFamilyGetsTheEngineClassOfItsRow)
{
    CDeviceType soft = Device(TYPE_MRX_SPS);
    soft.m_bIsOrsolanModular = 1; // rows 3 and 4
    const struct
    {
        CDeviceType device;
        const std::type_info& cls;
    } cases[] = {{Device(TYPE_NPX), typeid(COnlineCycleNpx)},
                 {Device(TYPE_MRX), typeid(COnlineCycleMrx)},
                 {Device(TYPE_MRX_E), typeid(COnlineCycleMrx)},
                 {Device(TYPE_WKO), typeid(COnlineCycleMrx)},
                 {Device(TYPE_RWBX), typeid(COnlineCycleMrx)},
                 {Device(TYPE_DOV), typeid(COnlineCycleMrx)},
                 {Device(TYPE_MRX_SPS), typeid(COnlineCycleMrx2)},
                 {soft, typeid(COnlineCycleMrx2)},
                 {Device(TYPE_QV90), typeid(COnlineCycleQvx1)}};
    for (const auto& c : cases) {
        CParamSet set, ref;
        set.m_Device = c.device;
        auto engine =
            CRuntimeFactory::CreateEngine(CRuntimeFactory::ChooseEngine(c.device), nullptr, nullptr, set, ref);
        ASSERT_NE(engine.get(), nullptr) << c.device.m_nType;
        EXPECT_EQ(typeid(*engine), c.cls) << c.device.m_nType;
        EXPECT_EQ(dynamic_cast<COnlineCycle&>(*engine).GetParamSet(), &set);
    }
}

// An Npx and an Orsolan modular project go online and their engines poll the status blocks.
TEST_F(GoOnline, MultiChannelProjectsGoOnlineAndPoll)
{
    const struct
    {
        int type;
        const char* unit;
        const char* status;
        int registers; // of the status block
    } cases[] = {{TYPE_NPX, "1:NPX:type=5", "Signal_ohnE_CntrStatus.1", 64},
                 {TYPE_MRX, "1:MRX:type=21", "Signal_Visual_CntrStatus.1", 112}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // The unit as the project's descriptor: its operating version and order code.
        const CDeviceType d = Device(c.type);
        const std::string unit =
            std::string(c.unit) + ",version=" + std::to_string(d.m_nOpVersion) + ",order=" + d.m_strHwCode;
        ASSERT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        Open(m_emulator.TcpPort(), c.type);
        ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
        auto* engine = dynamic_cast<COnlineCycle*>(m_project.m_pOnline);
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(engine->IsWorkerAlive());
        const CParamSet& set = *m_project.m_pParamSet;
        // The status block's float registers (a paged one through the request window).
        const uint32_t doubled = 2 * static_cast<uint32_t>(set.GetEntryId(c.status));
        const uint32_t reg =
            (doubled & 0xFFFF0000u) | static_cast<uint16_t>(doubled + set.m_Device.m_wLayout[LW_FLOAT_BASE]);
        ASSERT_TRUE(AwaitLogged("reg " + std::to_string(reg) + " count " + std::to_string(c.registers) + " ok"))
            << "polling";
        m_project.GoOffline();
        EXPECT_FALSE(engine->IsWorkerAlive());
        m_project.RemoveAllDevices();
        m_emulator.Stop();
    }
}

// A Qv108F project (type 41, opened through its description file) goes online: the read
// takes the function blocks, and the function-block engine polls each block's signals.
TEST_F(GoOnline, AQv108FProjectGoesOnlineAndPollsTheSignalsOfItsBlocks)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q108:type=41", "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 PArA_PID1_SP 275.5");
    m_emulator.Ok("set 1 sig_PID1_X 251.25");
    m_emulator.Ok("set 1 sig_EA3_DI120 -9");
    Open(m_emulator.TcpPort(), TYPE_QV108F);
    auto* engine = dynamic_cast<COnlineCycleFb*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    // Mended: the family's one device code identifies the type-40 model; the line cannot
    // tell the Qv108F apart, so its project goes online without a type change (which this
    // project would refuse) and keeps its type.
    ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_bOnline, 1);
    EXPECT_EQ(m_project.m_pParamSet->m_Device.m_nType, TYPE_QV108F);
    EXPECT_EQ(m_project.m_devIdent.m_nType, TYPE_QV108F);
    EXPECT_EQ(m_project.m_devIdent.m_strHwCode, m_project.m_pParamSet->m_Device.m_strHwCode);
    const std::string article = modeltable::FindModel(TYPE_QV108F)->pszSwArticle;
    EXPECT_EQ(m_project.m_devIdent.m_strSwCode.substr(0, article.size()), article) << "the model's software article";
    EXPECT_FLOAT_EQ(static_cast<float>(m_project.m_pParamSet->GetValue("PArA_PID1_SP")), 275.5f)
        << "going online read the blocks";
    EXPECT_TRUE(engine->IsWorkerAlive());
    ASSERT_TRUE(AwaitLogged("(list 104 block 3 from 103 count 21 read)")) << "polling the signals";
    EXPECT_TRUE(AwaitImage(*engine, [&] {
        return engine->GetImage()->m_fFloats[0] == 251.25f && engine->Words()[3 + 119] == -9;
    })) << "the process value and the last digital channel in the image";
    m_project.GoOffline();
    EXPECT_FALSE(engine->IsWorkerAlive());
}

// A type-40 project from a PLC export goes online to a unit built from the same file and
// locked: the stored password opens it for the read, and the function-block engine polls
// the signals of the file's blocks.
TEST_F(GoOnline, AType40ProjectFromAPlcExportGoesOnlineWithItsPassword)
{
    importfixtures::SFbFile file;
    file.strIdent.clear();
    file.blocks = {{1, 7, "Ofen.Regelung.PID_1"}, {3, 20, "Ofen.EA.EA_3"}};
    file.values = {{"PArA_PID1_SP", "275.5"}};
    const std::string pro = Path("plant.pro");
    WriteFile(pro, importfixtures::MakeFbFile(file));
    RegisterFunctionBlockImporters();
    // A chosen ".pro" is exported through the PLC tool: ours, registered for the test.
    CTestPlcTool tool(Path("tool"));
    ASSERT_TRUE(tool.Ok());
    m_prompts.m_strOpenPath = pro;
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the stored password: use it
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q108:type=40,code=4711,engineering=" + pro, "--tcp"}))
        << m_emulator.Error();
    m_emulator.Ok("set 1 sig_PID1_X 251.25");
    m_emulator.Ok("set 1 sig_EA3_DI120 -9");
    Open(m_emulator.TcpPort(), TYPE_QV108);
    ASSERT_EQ(m_project.m_pParamSet->m_Device.m_nType, TYPE_QV108);
    m_project.m_pParamSet->m_strDevicePassword = CPasswordProtect::Pad("4711");
    auto* engine = dynamic_cast<COnlineCycleFb*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_bOnline, 1);
    EXPECT_EQ(m_emulator.LogLines({"access granted"}).size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(m_project.m_pParamSet->GetValue("PArA_PID1_SP")), 275.5f);
    ASSERT_EQ(engine->Blocks().size(), 2u) << "the file's two blocks with signals";
    EXPECT_EQ(engine->Blocks()[0].m_nBlock, 1);
    EXPECT_EQ(engine->Blocks()[1].m_nBlock, 3);
    ASSERT_TRUE(AwaitLogged("(list 104 block 3 from")) << "polling the signals of block 3";
    EXPECT_TRUE(AwaitImage(*engine, [&] {
        return engine->GetImage()->m_fFloats[0] == 251.25f && engine->Words()[2 + 119] == -9;
    })) << "the process value and the last digital channel in the image";
    m_project.GoOffline();
    EXPECT_FALSE(engine->IsWorkerAlive());
    EXPECT_EQ(m_progress.GetLog().find("4711"), std::string::npos) << "the code in no log";
    CParamSet::SetFunctionBlockImporter(nullptr);
}

// The engine factory creates the class of each family the table chooses.
TEST_F(GoOnline, TheFactoryCreatesTheEngineOfEachFamily)
{
    using E = CRuntimeFactory::EEngine;
    CParamSet set, ref;
    const struct
    {
        E kind;
        std::function<bool(IOnlineEngine*)> is;
    } cases[] = {
        {E::Qvx1, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleQvx1*>(p) != nullptr; }},
        {E::Sinta, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleSinta*>(p) != nullptr; }},
        {E::SintaSystem, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleSintaSystem*>(p) != nullptr; }},
        {E::Module, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleModule*>(p) != nullptr; }},
        {E::Qv800, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleQv800*>(p) != nullptr; }},
        {E::Qv98, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleQv98*>(p) != nullptr; }},
        {E::Hlm,
         [](IOnlineEngine* p) {
             return dynamic_cast<COnlineCycleHlm*>(p) && !dynamic_cast<COnlineCycleFb*>(p) &&
                    !dynamic_cast<COnlineCycleQv98*>(p);
         }},
        {E::Fb, [](IOnlineEngine* p) { return dynamic_cast<COnlineCycleFb*>(p) != nullptr; }},
    };
    for (const auto& c : cases) {
        auto engine = CRuntimeFactory::CreateEngine(c.kind, nullptr, nullptr, set, ref);
        ASSERT_NE(engine.get(), nullptr) << static_cast<int>(c.kind);
        EXPECT_TRUE(c.is(engine.get())) << static_cast<int>(c.kind);
        EXPECT_EQ(dynamic_cast<COnlineCycle&>(*engine).GetParamSet(), &set);
        EXPECT_EQ(dynamic_cast<COnlineCycle&>(*engine).GetRefParamSet(), &ref);
    }
}

// A Sinta coupler project's slot creates the coupler engine, which polls the module
// status words and the modules the server describes on the project's connection.
TEST_F(GoOnline, ACouplerProjectPollsItsModules)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SNK:type=1000", "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 Signal_Cplr_MStat2 5");
    m_emulator.Ok("set 1 Signal_Cplr_Flt3 -4.5");
    Open(m_emulator.TcpPort(), TYPE_SN40_C2);
    auto* engine = dynamic_cast<COnlineCycleSintaSystem*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->GetConnection(), nullptr);
    // A UJ40 (four floats), a UJ20 and a UJ41 in slots 1 to 3.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(m_project.m_pParamSet->SetValue("ConF_Modl_HWTp", i == 1 ? 40.0f : i == 2 ? 20.0f : 41.0f, i));
    ASSERT_TRUE(m_project.m_pParamSet->SetValue("ConF_Cplr_MCnt", 3));
    m_project.m_pRefParamSet->CopyValues(*m_project.m_pParamSet);
    m_project.m_pOnline->Run(true, true);
    ASSERT_TRUE(AwaitLogged("fc 3 reg 1 count 3 ok")) << "polling the module status words";
    EXPECT_TRUE(AwaitImage(*engine, [&] {
        return engine->GetImage()->m_wModuleStatus[1] == 5 && engine->GetImage()->m_fModuleValues[0][2] == -4.5f;
    })) << "the status word and a module value in the image";
    m_project.GoOffline();
    EXPECT_FALSE(engine->IsWorkerAlive());
}

// A Sinta coupler has no request window (its layout's function offset is 0): going online
// reads and writes its parameters through their registers alone, never the device memory,
// and then the coupler engine polls the module status words and the module values.
TEST_F(GoOnline, ACouplerProjectGoesOnlineByReadingItsRegistersAndPollsItsModules)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SNK:type=1000", "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 ConF_Cplr_MCnt 2");
    // The coupler's table: a UJ40 (four floats) and a UJ20.
    m_emulator.Ok("set 1 ConF_Modl_HWTp.1 40");
    m_emulator.Ok("set 1 ConF_Modl_HWTp.2 20");
    m_emulator.Ok("set 1 ConF_othr_Addr 7");
    m_emulator.Ok("set 1 Signal_Cplr_MStat2 5");
    m_emulator.Ok("set 1 Signal_Cplr_Flt3 -4.5");
    Open(m_emulator.TcpPort(), TYPE_SN40_C2);
    auto* engine = dynamic_cast<COnlineCycleSintaSystem*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    const CParamSet& set = *m_project.m_pParamSet;
    ASSERT_NE(set.GetValue("ConF_Cplr_MCnt"), 2) << "the project starts with another count";
    UseSteppedClock(*engine);

    ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_bOnline, 1);
    EXPECT_EQ(set.GetValue("ConF_Cplr_MCnt"), 2);
    EXPECT_EQ(set.GetValue("ConF_othr_Addr"), 7);
    EXPECT_EQ(m_project.m_pRefParamSet->GetValue("ConF_Cplr_MCnt"), 2) << "the reference copy holds what was read";
    EXPECT_FALSE(m_emulator.LogLines({"fc 3 reg " + std::to_string(set.GetEntryId("ConF_Cplr_MCnt")) + " "}).empty())
        << "the count came from its register";
    EXPECT_TRUE(m_emulator.LogLines({"device memory"}).empty()) << "nothing asked of the device memory";
    EXPECT_TRUE(m_emulator.LogLines({"exception"}).empty()) << "every request was answered";

    // The engine polls with the count read: two status words, the modules' values.
    EXPECT_TRUE(engine->IsWorkerAlive());
    ASSERT_TRUE(AwaitLogged("fc 3 reg 1 count 2 ok")) << "polling the module status words";
    EXPECT_TRUE(AwaitImage(*engine, [&] {
        return engine->GetImage()->m_wModuleStatus[1] == 5 && engine->GetImage()->m_fModuleValues[0][2] == -4.5f;
    })) << "the status word and a module value in the image";

    m_project.GoOffline();
    EXPECT_EQ(m_project.m_bOnline, 0);
    EXPECT_FALSE(engine->IsWorkerAlive());
    m_emulator.Ok("log clear");
    EXPECT_TRUE(enginetest::NoPassAfterOffline(m_clock)) << "passes let run after offline run nowhere";
    EXPECT_TRUE(m_emulator.LogLines({"fc 3"}).empty()) << "no polling after going offline";
}

// Online by writing: the project's parameters reach the coupler's registers inside the
// configuration mode of its layout, and the engine polls with the project's count.
TEST_F(GoOnline, ACouplerProjectGoesOnlineByWritingItsRegisters)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SNK:type=1000", "--tcp"})) << m_emulator.Error();
    Open(m_emulator.TcpPort(), TYPE_SN40_C2);
    CParamSet& set = *m_project.m_pParamSet;
    ASSERT_TRUE(set.SetValue("ConF_Cplr_MCnt", 1));
    ASSERT_TRUE(set.SetValue("ConF_othr_Addr", 9));

    ASSERT_EQ(m_project.GoOnline(0), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_bOnline, 1);
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_Cplr_MCnt"), "1");
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_othr_Addr"), "9");
    const std::string mode = std::to_string(set.m_Device.m_wLayout[LW_MODE_REGISTER]);
    EXPECT_FALSE(m_emulator.LogLines({"fc 16 reg " + mode + " "}).empty()) << "the configuration mode of the layout";
    EXPECT_TRUE(m_emulator.LogLines({"device memory"}).empty());
    ASSERT_TRUE(AwaitLogged("fc 3 reg 1 count 1 ok")) << "polling one module";
    m_project.GoOffline();
    EXPECT_FALSE(dynamic_cast<COnlineCycle*>(m_project.m_pOnline)->IsWorkerAlive());
}

// A coupler that stops answering while its parameters are read: the driver's message with
// the library's code, and the project stays offline with nothing polling.
TEST_F(GoOnline, ACouplerThatDoesNotAnswerLeavesTheProjectOffline)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SNK:type=1000", "--tcp"})) << m_emulator.Error();
    Open(m_emulator.TcpPort(), TYPE_SN40_C2);
    const int32_t count = m_project.m_pParamSet->GetEntryId("ConF_Cplr_MCnt");
    m_emulator.Ok("fault 1 3 " + std::to_string(count) + " always silence");
    EXPECT_NE(m_project.GoOnline(1), 0);
    EXPECT_EQ(m_project.m_bOnline, 0);
    CLocString expected;
    ASSERT_TRUE(expected.FormatRes(IDS_CONN_DEVICE_ERROR, -7));
    EXPECT_NE(m_progress.GetLog().find(expected), std::string::npos) << m_progress.GetLog();
    EXPECT_FALSE(dynamic_cast<COnlineCycle*>(m_project.m_pOnline)->IsWorkerAlive()) << "nothing polls";
}

// A Sinta input module as a project of its own (the UJ40 from operating version 2, the one
// module type that goes online) goes online the same way: its parameters through their
// registers, then the module engine polls the enabled inputs into the image.
TEST_F(GoOnline, AnInputModuleProjectGoesOnlineAndPollsItsInputs)
{
    const CDeviceType d = Device(TYPE_UJ40);
    ASSERT_GE(d.m_nOpVersion, 2);
    ASSERT_TRUE(d.m_bOnlineSupported);
    const std::string unit = "1:SNM:type=1040,version=" + std::to_string(d.m_nOpVersion) + ",order=" + d.m_strHwCode;
    ASSERT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 ConF_Modl_Enab1 0");
    m_emulator.Ok("set 1 ConF_Modl_Enab3 1");
    m_emulator.Ok("set 1 Signal_InP_Xerg3 42.25");
    m_emulator.Ok("set 1 Signal_InP_Fail3 0");
    Open(m_emulator.TcpPort(), TYPE_UJ40);
    auto* engine = dynamic_cast<COnlineCycleModule*>(m_project.m_pOnline);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(m_project.m_pParamSet->SetValue("ConF_Modl_Enab3", 0)) << "the project starts with input 3 off";

    ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
    EXPECT_EQ(m_project.m_pParamSet->GetValue("ConF_Modl_Enab3"), 1) << "read from the module";
    EXPECT_EQ(m_project.m_pParamSet->GetValue("ConF_Modl_Enab1"), 0);
    EXPECT_TRUE(m_emulator.LogLines({"device memory"}).empty());
    const std::string xerg3 = std::to_string(m_project.m_pParamSet->m_Device.m_wLayout[LW_FLOAT_BASE] +
                                             2 * m_project.m_pParamSet->GetEntryId("Signal_InP_Xerg3"));
    ASSERT_TRUE(AwaitLogged("fc 3 reg " + xerg3 + " count 2 ok")) << "polling input 3";
    EXPECT_TRUE(AwaitImage(*engine, [&] {
        const CModuleInput& in = engine->GetImage()->m_inputs[2];
        return in.m_bRead && in.m_fXerg == 42.25f;
    })) << "input 3 in the image";
    m_project.GoOffline();
    EXPECT_FALSE(engine->IsWorkerAlive());
}

// Writing while the coupler is online sends only what differs from the reference copy,
// through its register, and the engine polls again afterwards.
TEST_F(GoOnline, AWriteWhileTheCouplerIsOnlineSendsOnlyTheChangedParameter)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SNK:type=1000", "--tcp"})) << m_emulator.Error();
    // Three modules on the coupler.
    m_emulator.Ok("set 1 ConF_Cplr_MCnt 3");
    Open(m_emulator.TcpPort(), TYPE_SN40_C2);
    ASSERT_EQ(m_project.GoOnline(1), 0) << m_progress.GetLog();
    auto* engine = dynamic_cast<COnlineCycle*>(m_project.m_pOnline);
    CParamSet& set = *m_project.m_pParamSet;
    const int count = static_cast<int>(set.GetValue("ConF_Cplr_MCnt"));
    ASSERT_TRUE(set.SetValue("ConF_Cplr_MCnt", count - 1));
    m_emulator.Ok("log clear");

    ASSERT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_Cplr_MCnt"), std::to_string(count - 1));
    const std::string reg = std::to_string(set.GetEntryId("ConF_Cplr_MCnt"));
    EXPECT_EQ(m_emulator.LogLines({"fc 16 reg " + reg + " count 1 ok"}).size(), 1u) << "the changed value alone";
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 reg " + std::to_string(set.GetEntryId("ConF_othr_Addr")) + " "}).empty())
        << "the unchanged address is not sent";
    EXPECT_TRUE(m_emulator.LogLines({"device memory"}).empty());
    EXPECT_TRUE(engine->IsWorkerAlive()) << "polling again";
    m_emulator.Ok("log clear");
    EXPECT_TRUE(AwaitLogged("fc 3 reg 1 ")) << "the module status words";
    m_project.GoOffline();
}

} // namespace
#endif
