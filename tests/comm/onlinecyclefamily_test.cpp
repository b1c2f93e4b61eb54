// The compact-controller and Sinta-line engines against the device emulator: the lists
// their passes read land where the image says (controller status, program status, both
// device-memory areas, the Sinta function values), the pass handler's display state and
// CSV line, and the question about parameters changed at the device.
#include "common/shippeddevice.h"
#include "emulatorprocess.h"
#include "engineemulatortest.h"
#include "onlinecycletest.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "common/scopedenv.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "online/trendrecorder.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace enginetest;

namespace {

CDeviceType InstalledDevice(int type)
{
    return testutil::ShippedDevice(type);
}

class AnsweringPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned id, unsigned) override
    {
        m_asked.push_back(id);
        return m_answer;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    std::vector<unsigned> m_asked;
    int m_answer = kIdNo;
};

// A main window that records the commands posted to it.
class CMainTarget : public platform::CMessageTarget
{
public:
    void OnPosted(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        std::lock_guard lock(m_mutex);
        m_posted.emplace_back(msg, wParam);
    }
    std::vector<std::pair<uint32_t, uintptr_t>> Posted()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, uintptr_t>> m_posted;
};

enum class ELine { Tcp, Rtu };

class FamilyEngine : public CEmulatorEngineTest
{
protected:
    void TearDown() override
    {
        if (m_engine)
            m_engine->Run(false, false);
        SetCorePrompts(nullptr);
        COnlineCycleQvx1::SetMainWindow(0);
        g_InterfaceSettings = CInterfaceSettings();
    }

    // Opens the set of the type (at its first installed version unless one is given) and an
    // emulator unit of it at address 1.
    void Begin(int type, const std::string& stem, ELine line = ELine::Tcp, int version = 0)
    {
        m_set.m_Device = InstalledDevice(type);
        if (version > 0) {
            m_set.m_Device.m_nOpVersion = version;
            m_set.m_Device.UpdateFamilyFlags();
        }
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        // The unit at the set's version: a newer version reads blocks an older one lacks.
        std::vector<std::string> args = {"--unit", "1:" + stem + ":type=" + std::to_string(type) + ",version=" +
                                                       std::to_string(m_set.m_Device.m_nOpVersion)};
        if (line == ELine::Tcp)
            args.insert(args.end(), {"--tcp"});
        else
            args.insert(args.end(), {"--rtu", "19200:E:8:1"});
        ASSERT_TRUE(m_emulator.Start(args)) << m_emulator.Error();
        CInterfaceSettings s;
        s.m_nAddress = 1;
        s.m_nModuleIndex = -1;
        s.m_lTimeout = 1000;
        s.m_nRetries = 1;
        s.m_nDatabits = 8;
        if (line == ELine::Tcp) {
            s.m_nPort = PORT_ETHERNET;
            s.m_dwIpAddress = 0x7F000001u;
            s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        } else {
            m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", ("3=" + m_emulator.PtyPath()).c_str());
            s.m_nPort = 3;
            s.m_lBaudrate = 19200;
            s.m_nParity = 2;
            s.m_nStopbits = 1;
        }
        g_InterfaceSettings = s;
    }
    void Start()
    {
        m_engine->Run(true, true);
        ASSERT_TRUE(m_clock.AwaitEntered(1));
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(2));
    }
    // Ends the pass the worker sleeps in; it then reads the next one and sleeps again.
    void NextPass(int sleepIndex)
    {
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(sleepIndex + 1));
    }
    void ChangedQuestion(int answer);
    void TareFlags(int type, const char* stem);

public:
    std::string RawOrderCode()
    {
        for (const std::string& line : m_emulator.Control("units"))
            if (line.rfind("unit 1 ", 0) == 0) {
                const size_t at = line.find(" order ") + 7;
                return line.substr(at, line.find(' ', at) - at);
            }
        return {};
    }

protected:
    std::unique_ptr<CScopedEnv> m_portMap;
};

void CheckQ90PLists(FamilyEngine& t, CProbe<COnlineCycleQvx1>& e, CImageQvx1& img)
{
    const CChannelHead& h = img.m_head;
    // Status element 0 = 1 + 4 + 8 + 64: bits 1, fail, manual and off.
    EXPECT_EQ(h.m_bStat1, 1);
    EXPECT_EQ(h.m_bStat2, 0);
    EXPECT_EQ(h.m_bFail, 1);
    EXPECT_EQ(h.m_bManual, 1);
    EXPECT_EQ(h.m_bStat16, 0);
    EXPECT_EQ(h.m_bOff, 1);
    EXPECT_EQ(h.m_bStat128, 0);
    EXPECT_EQ(h.m_fWeff, 50.0f);
    EXPECT_EQ(h.m_fXeff, 48.5f);
    EXPECT_EQ(h.m_fY, 33.0f);
    EXPECT_EQ(h.m_fXw, -1.5f);
    // Program status with the programmer: eight values, the bits one higher (2 and 8 set).
    EXPECT_EQ(img.m_values.m_bProgBits[0], 1);
    EXPECT_EQ(img.m_values.m_bProgBits[1], 0);
    EXPECT_EQ(img.m_values.m_bProgBits[2], 1);
    EXPECT_EQ(img.m_values.m_fProg[7], 12.5f);
    EXPECT_EQ(img.m_values.m_wLimStatus[1], 2);
    EXPECT_EQ(img.m_values.m_fInput[0][0], 48.25f);
    EXPECT_EQ(img.m_diag.m_wErr[18], 7);
    // The counter area of the device memory: bytes as the device keeps them.
    EXPECT_EQ(img.m_diag.m_bMaxTemperatur, 77);
    const uint8_t* c = img.m_diag.m_bCountAllHour;
    EXPECT_EQ(c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3], 123456);
    const uint8_t* s6 = img.m_diag.m_bSwitchPer[5];
    EXPECT_EQ(s6[0] << 24 | s6[1] << 16 | s6[2] << 8 | s6[3], 4242);
    // The identification area: the order code as the unit keeps it, formatted.
    std::string formatted;
    CDeviceType::FormatRawOrderCode(formatted, t.RawOrderCode());
    EXPECT_EQ(std::string(img.m_diag.m_szOrderCode), formatted);
    (void)e;
}

TEST_F(FamilyEngine, Q90PListsLandInTheImageAndTheHandlerDerivesTheDisplay)
{
    Begin(TYPE_QV92C, "Q90P");
    Set("Signal_Cntr_CntrStatus", "77");
    Set("Signal_Cntr_Weff", "50");
    Set("Signal_Cntr_Xeff", "48.5");
    Set("Signal_Cntr_Y", "33");
    Set("Signal_Cntr_Xw", "-1.5");
    Set("Signal_ProG_ProgStatus", "10");
    Set("Signal_ProG_Prog7", "12.5");
    Set("Signal_Lim2_LimStatus", "2");
    Set("Signal_INP1_Xphys", "48.25");
    Set("Signal_othr_Err19", "7");
    Set("ConF_Tool_MaxTemperatur", "77");
    Set("ConF_Tool_CountAllHour", "123456");
    Set("ConF_Tool_SwitchPerOut6", "4242");
    ASSERT_TRUE(m_set.SetValue("PArA_SEtP_SPLo", 0));
    ASSERT_TRUE(m_set.SetValue("PArA_SEtP_SPHi", 150));
    ASSERT_TRUE(m_set.SetValue("ConF_Lim2_Fcn", 1));
    auto* e = Make<COnlineCycleQvx1>();
    Start();
    ASSERT_TRUE(e->AwaitPasses(0));
    NextPass(2);
    ASSERT_TRUE(e->AwaitPasses(1));
    EXPECT_EQ(e->m_passes[0], 0u);
    CImageQvx1& img = *e->GetImage();
    {
        const auto lock = e->LockData();
        CheckQ90PLists(*this, *e, img);
        // The handler: a failed sensor shows -31000, the deviation in percent of 0..150, the
        // limit states from the functions (limit 1 off, limit 2 in state 2).
        EXPECT_EQ(img.m_display.m_fX, onlineimage::kSensorFailure);
        EXPECT_FLOAT_EQ(img.m_display.m_fDevPercent, -1.0f);
        EXPECT_EQ(img.m_display.m_nLimState[0], onlineimage::LIM_OFF);
        EXPECT_EQ(img.m_display.m_nLimState[1], onlineimage::LIM_STATE_2);
    }
    // The lists: the status block high (5 floats), the program status 8 floats.
    ASSERT_FALSE(e->GetHighBlocks().empty());
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nCount, 5);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_dwAddress, static_cast<uint32_t>(m_set.GetEntryId("Signal_Cntr_CntrStatus")));
    bool prog = false;
    for (auto& b : e->GetRoundRobinBlocks())
        if (b->m_dwAddress == static_cast<uint32_t>(m_set.GetEntryId("Signal_ProG_ProgStatus")))
            prog = b->m_nCount == 8;
    EXPECT_TRUE(prog);
}

TEST_F(FamilyEngine, Q90PListsOverRtu)
{
    Begin(TYPE_QV92C, "Q90P", ELine::Rtu);
    Set("Signal_Cntr_CntrStatus", "77");
    Set("Signal_Cntr_Weff", "50");
    Set("Signal_Cntr_Xeff", "48.5");
    Set("Signal_Cntr_Y", "33");
    Set("Signal_Cntr_Xw", "-1.5");
    Set("Signal_ProG_ProgStatus", "10");
    Set("Signal_ProG_Prog7", "12.5");
    Set("Signal_Lim2_LimStatus", "2");
    Set("Signal_INP1_Xphys", "48.25");
    Set("Signal_othr_Err19", "7");
    Set("ConF_Tool_MaxTemperatur", "77");
    Set("ConF_Tool_CountAllHour", "123456");
    Set("ConF_Tool_SwitchPerOut6", "4242");
    auto* e = Make<COnlineCycleQvx1>();
    Start();
    NextPass(2);
    ASSERT_TRUE(e->AwaitPasses(1));
    EXPECT_EQ(e->m_passes[0], 0u);
    {
        const auto lock = e->LockData();
        CheckQ90PLists(*this, *e, *e->GetImage());
    }
}

TEST_F(FamilyEngine, FY35ReadsItsFiveFunctionValuesAndWritesItsCsvColumns)
{
    Begin(TYPE_FY35, "FY35");
    Set("Signal_Func_Xeff", "21.5");
    Set("Signal_Func_Xmin", "5");
    Set("Signal_Func_Xmax", "100");
    Set("Signal_Func_Yout", "12345.6");
    Set("Signal_Func_Inp1", "0.004");
    Set("Signal_Lim_LimStatus", "1");
    Set("Signal_othr_Err21", "9");
    ASSERT_TRUE(m_set.SetValue("ConF_Lim_Fcn", 2));
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    auto* e = Make<COnlineCycleSinta>();
    const std::filesystem::path csv =
        std::filesystem::temp_directory_path() / ("fy35_" + std::to_string(getpid()) + ".csv");
    ASSERT_TRUE(e->GetCsvLogger(0)->OpenPath(csv.string(), ";Xeff;Min;Max;Out;Inp1;Lim1", 5, 1));
    CScopedEnv c("LC_ALL", "C.UTF-8");
    Start();
    NextPass(2);
    ASSERT_TRUE(e->AwaitPasses(1));
    // The recorder's channels are named after the function values and the limit it records.
    {
        CTrendRecorder& r = *e->GetTrendRecorder(0);
        const std::vector<std::string> analog(r.m_strAnalogName, r.m_strAnalogName + r.m_nAnalog);
        EXPECT_EQ(analog,
                  (std::vector<std::string>{"Process value", "Minimum value", "Maximum value", "Output", "Input 1"}));
        ASSERT_EQ(r.m_nDigital, 1);
        EXPECT_EQ(r.m_strDigitalName[0], "Limit 1");
        EXPECT_EQ(r.m_strSection, "Trend.Dev.FY35");
    }
    SetResourceModule(nullptr);
    CImageQvx1& img = *e->GetImage();
    {
        const auto lock = e->LockData();
        EXPECT_EQ(img.m_fFuncValues[0], 21.5f);
        EXPECT_EQ(img.m_fFuncValues[4], 0.004f);
        EXPECT_EQ(img.m_values.m_wLimStatus[0], 1);
        EXPECT_EQ(img.m_diag.m_wErr[20], 9);
        EXPECT_EQ(img.m_display.m_nLimState[0], onlineimage::LIM_STATE_1);
    }
    for (auto& b : e->GetRoundRobinBlocks())
        EXPECT_NE(b->m_dwAddress, static_cast<uint32_t>(m_set.GetEntryId("Signal_Lim2_LimStatus")))
            << "no second limit on the FY35";
    // A failed pass writes zeros.
    platform::Post(e->GetTargetId(), platform::WM_CYCLE_DONE, 1, 0);
    ASSERT_TRUE(e->AwaitPasses(2));
    e->Run(false, false);
    e->GetCsvLogger(0)->Toggle(nullptr, 0, 0);
    std::ifstream in(csv);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::filesystem::remove(csv);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(8), ";21,50;5,0;100,0;12346;0,004;1");
    EXPECT_EQ(lines[2].substr(8), ";0,0;0,0;0,0;0,0;0,0;0");
}

// The FY45 switches its one limit on under the key its older tool's files set: with the
// limit on, a value past the low or high limit lights lamp 1 in that state; off, the lamp
// stays off whatever the device reports. It has no second and third limit functions, so
// their lamps stay off even when their status words are set.
TEST_F(FamilyEngine, FY45LightsItsLimitLampFromItsOwnLimitSwitch)
{
    ASSERT_NO_FATAL_FAILURE(Begin(TYPE_FY45, "FY45"));
    ASSERT_NE(m_set.FindEntry(COnlineCycleSinta::Limit1FunctionKey(TYPE_FY45)), nullptr);
    EXPECT_EQ(m_set.FindEntry("ConF_Lim_Fcn"), nullptr) << "the FY45 keeps its own name";
    const struct
    {
        double function;
        const char* status;
        uint8_t lamp;
    } cases[] = {
        {1, "1", onlineimage::LIM_STATE_1}, // below the low limit
        {1, "2", onlineimage::LIM_STATE_2}, // above the high limit
        {1, "0", onlineimage::LIM_OK},
        {0, "1", onlineimage::LIM_OFF},
        {0, "2", onlineimage::LIM_OFF},
        {1, "2", onlineimage::LIM_STATE_2}, // on again
    };
    Set("Signal_Lim2_LimStatus", "1");
    Set("Signal_Lim3_LimStatus", "2");
    auto* e = Make<COnlineCycleSinta>();
    Start();
    int sleep = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " status " << c.status);
        ASSERT_TRUE(m_set.SetValue("ConF_Lim_Fcn1", c.function));
        Set("Signal_Lim_LimStatus", c.status);
        // The pass read after the change is handled once the sleep behind it ends; the one
        // after it reads the same values.
        const size_t passes = static_cast<size_t>(sleep);
        NextPass(sleep++);
        NextPass(sleep++);
        ASSERT_TRUE(e->AwaitPasses(passes));
        const auto lock = e->LockData();
        const CImageQvx1& img = *e->GetImage();
        EXPECT_EQ(e->m_passes.back(), 0u) << "every block answered";
        EXPECT_EQ(img.m_values.m_wLimStatus[0], std::stoi(c.status));
        EXPECT_EQ(img.m_display.m_nLimState[0], c.lamp);
        EXPECT_EQ(img.m_values.m_wLimStatus[1], 1) << "read, but no function of its own";
        EXPECT_EQ(img.m_display.m_nLimState[1], onlineimage::LIM_OFF);
        EXPECT_EQ(img.m_display.m_nLimState[2], onlineimage::LIM_OFF);
    }
    e->Run(false, false);
}

// The limit switch the engine reads is an entry of every Sinta line type's shipped data
// (a name the type lacks reads as 0 and leaves the lamp off for good).
TEST_F(FamilyEngine, EverySintaTypeHasTheLimitOneKeyTheEngineReads)
{
    for (int type : {TYPE_FY45, TYPE_WD45, TYPE_QV45, TYPE_FY35, TYPE_FY35X, TYPE_LP45, TYPE_TX38}) {
        CParamSet set;
        set.m_Device = InstalledDevice(type);
        ASSERT_TRUE(set.Open(nullptr)) << type;
        ASSERT_TRUE(set.LoadEntries()) << type;
        EXPECT_NE(set.FindEntry(COnlineCycleSinta::Limit1FunctionKey(type)), nullptr)
            << type << ": " << COnlineCycleSinta::Limit1FunctionKey(type);
    }
}

// Every key the Sinta engine reads by name in a pass is an entry of its type's shipped data
// at each version (a key a type lacks reads as 0: a lamp, a function flag or a correction
// flag that never follows its setting); what a type has not got, the engine does not read.
struct SSintaRow
{
    int type;
    const char* stem;
    int version;
};

class SintaEngineKeys : public FamilyEngine, public ::testing::WithParamInterface<SSintaRow>
{
};

TEST_P(SintaEngineKeys, APassReadsOnlyKeysOfItsType)
{
    const SSintaRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin(row.type, row.stem, ELine::Tcp, row.version));
    ASSERT_EQ(m_set.m_Device.m_nOpVersion, row.version);
    auto* e = Make<COnlineCycleSinta>();
    Start();
    NextPass(2);
    ASSERT_TRUE(e->AwaitPasses(1));
    e->Run(false, false);
    EXPECT_EQ(e->m_passes.back(), 0u) << "every block answered";
    EXPECT_EQ(e->GetMissingKeys(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Types, SintaEngineKeys,
                         ::testing::Values(SSintaRow{TYPE_FY45, "FY45", 1}, SSintaRow{TYPE_FY45, "FY45", 2},
                                           SSintaRow{TYPE_WD45, "WD45", 1}, SSintaRow{TYPE_WD45, "WD45", 3},
                                           SSintaRow{TYPE_QV45, "Q45", 1}, SSintaRow{TYPE_FY35, "FY35", 1},
                                           SSintaRow{TYPE_FY35X, "FY35", 3}, SSintaRow{TYPE_LP45, "LP45", 1},
                                           SSintaRow{TYPE_TX38, "TX38", 1}),
                         [](const ::testing::TestParamInfo<SSintaRow>& info) {
                             return std::string(info.param.stem) + "_t" + std::to_string(info.param.type) + "_v" +
                                    std::to_string(info.param.version);
                         });

// The measuring devices with tare: the handler sets the flags the operation view enables
// its zero, calibration-test and correction rows by, from the configuration each pass.
struct SFlagCase
{
    double fnc1, calMode, corr;
    uint8_t zero, test, corrConfigured, twoPoint;
};

void FamilyEngine::TareFlags(int type, const char* stem)
{
    ASSERT_NO_FATAL_FAILURE(Begin(type, stem));
    const uint8_t lp45 = type == 48;
    const SFlagCase cases[] = {
        {1, 0, 0, 1, 0, 0, 0},
        {0, 1, 1, 0, lp45, 1, 0},
        {1, 2, 2, 1, lp45, 1, 1},
        {2, 0, 0, 0, 0, 0, 0},
    };
    auto* e = Make<COnlineCycleSinta>();
    Start();
    int sleep = 2;
    for (const SFlagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "Fnc1 " << c.fnc1 << " CalMode " << c.calMode << " Corr " << c.corr);
        ASSERT_TRUE(m_set.SetValue("ConF_Func_Fnc1", c.fnc1));
        ASSERT_TRUE(m_set.SetValue("ConF_othr_CalMode", c.calMode));
        ASSERT_TRUE(m_set.SetValue("ConF_InP1_Corr", c.corr));
        // The pass read after the change (the first one ends at the second sleep) is
        // handled after it.
        const size_t passes = static_cast<size_t>(sleep - 1);
        NextPass(sleep++);
        ASSERT_TRUE(e->AwaitPasses(passes));
        const auto lock = e->LockData();
        const CDisplayRecord& d = e->GetImage()->m_display;
        EXPECT_EQ(d.m_bZeroEnable, c.zero);
        EXPECT_EQ(d.m_bTestEnable, c.test);
        EXPECT_EQ(d.m_bCorrConfigured[0], c.corrConfigured);
        EXPECT_EQ(d.m_bTwoPoint[0], c.twoPoint);
        EXPECT_EQ(d.m_bFunc[3], c.calMode != 0 ? 1 : 0);
    }
    e->Run(false, false);
}

TEST_F(FamilyEngine, LP45SetsTheZeroTestAndCorrectionFlagsFromItsConfiguration)
{
    TareFlags(48, "LP45");
}

TEST_F(FamilyEngine, TX38SetsTheZeroAndCorrectionFlagsButNoTestFlag)
{
    TareFlags(50, "TX38");
}

void FamilyEngine::ChangedQuestion(int answer)
{
    Begin(TYPE_QV92C, "Q90P");
    AnsweringPrompts prompts;
    prompts.m_answer = answer;
    SetCorePrompts(&prompts);
    CMainTarget main;
    COnlineCycleQvx1::SetMainWindow(main.GetTargetId());
    Set("Signal_ohnE_Aenderungsflag", "1");
    auto* e = Make<COnlineCycleQvx1>();
    Start();
    NextPass(2);
    ASSERT_TRUE(e->AwaitPasses(1));
    NextPass(3);
    ASSERT_TRUE(e->AwaitPasses(2));
    EXPECT_TRUE(prompts.m_asked.empty()) << "two passes with the flag ask nothing";
    NextPass(4);
    ASSERT_TRUE(e->AwaitPasses(3));
    EXPECT_EQ(prompts.m_asked, (std::vector<unsigned>{COnlineCycleQvx1::IDS_PARAMS_CHANGED}));
    EXPECT_EQ(e->GetChangeCount(), 0);
    EXPECT_FALSE(e->IsChangeAsked());
    const auto posted = main.Posted();
    if (answer == CCorePrompts::kIdYes) {
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].first, 0x0111u);
        EXPECT_EQ(posted[0].second, COnlineCycleQvx1::ID_READ_FROM_DEVICE);
    } else {
        EXPECT_TRUE(posted.empty());
    }
    // The queued reset: the worker's next pass writes 0 to the flag and reads nothing.
    NextPass(5);
    EXPECT_EQ(m_emulator.Ok("get 1 Signal_ohnE_Aenderungsflag"), "0");
    NextPass(6);
    ASSERT_TRUE(e->AwaitPasses(5));
    EXPECT_EQ(prompts.m_asked.size(), 1u) << "the flag is clear again";
    m_engine->Run(false, false);
    SetCorePrompts(nullptr);
}

TEST_F(FamilyEngine, ChangedParametersAskedOnTheThirdPassYesReadsFromTheDevice)
{
    ChangedQuestion(CCorePrompts::kIdYes);
}

TEST_F(FamilyEngine, ChangedParametersAskedOnTheThirdPassNoStillResetsTheFlag)
{
    ChangedQuestion(CCorePrompts::kIdNo);
}

// Mended: the deviation percent divided by zero when both setpoint limits were equal.
TEST(FamilyHandlers, DeviationWithEqualSetpointLimitsIsZero)
{
    EXPECT_EQ(COnlineCycleQvx1::DeviationPercent(5.0f, 100.0, 100.0), 0.0f);
    EXPECT_FLOAT_EQ(COnlineCycleQvx1::DeviationPercent(5.0f, 0.0, 200.0), 2.5f);
    EXPECT_FLOAT_EQ(COnlineCycleQvx1::DeviationPercent(-3.0f, -100.0, 200.0), -1.0f);
}

TEST(FamilyHandlers, LimitStateFollowsTheFunctionAndTheStatus)
{
    const struct
    {
        double function;
        int status;
        uint8_t state;
    } cases[] = {{0, 1, onlineimage::LIM_OFF},     {0, 0, onlineimage::LIM_OFF}, {1, 1, onlineimage::LIM_STATE_1},
                 {3, 2, onlineimage::LIM_STATE_2}, {2, 0, onlineimage::LIM_OK},  {2, 5, onlineimage::LIM_OK}};
    for (const auto& c : cases)
        EXPECT_EQ(COnlineCycleQvx1::LimitState(c.function, c.status), c.state) << c.function << " " << c.status;
    EXPECT_STREQ(COnlineCycleSinta::TrendSection(22), "Trend.Dev.FY45");
    EXPECT_STREQ(COnlineCycleSinta::TrendSection(43), "Trend.Dev.FY35");
    EXPECT_STREQ(COnlineCycleSinta::TrendSection(24), "Trend.Dev.QV45");
}

} // namespace
