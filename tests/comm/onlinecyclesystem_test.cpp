// The engines of the Sinta system (the coupler with its modules, the modules with inputs),
// of the Qv800 multi-channel controllers, of the Hlm indicators and of the function-block
// devices: what their lists read against the device emulator with the family data through
// the real device server, and what their pass handlers derive.
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "engineemulatortest.h"
#include "onlinecycletest.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecyclefb.h"
#include "comm/onlinecyclehlm.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecyclesintasystem.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace enginetest;

namespace {

CDeviceType InstalledDevice(int type, int version)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, version);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, version);
    d.UpdateFamilyFlags();
    return d;
}

class SystemEngine : public CEmulatorEngineTest
{
protected:
    // Opens the set of the type and version (0: the highest installed).
    void OpenSet(int type, int version = 0)
    {
        m_set.m_Device = InstalledDevice(type, version);
        ASSERT_NE(m_set.m_Device.m_nOpVersion, 0) << "support of type " << type << " installed";
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
    }
    // And an emulator unit of it at address 1 on Modbus TCP.
    void Begin(int type, const std::string& stem, int version = 0)
    {
        OpenSet(type, version);
        const std::string keys =
            ":type=" + std::to_string(type) + ",version=" + std::to_string(m_set.m_Device.m_nOpVersion);
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:" + stem + keys, "--tcp"})) << m_emulator.Error();
        CInterfaceSettings s = EmulatorTcpSettings(m_emulator);
        s.m_nDatabits = 8;
        g_InterfaceSettings = s;
    }
    uint32_t Id(const std::string& key) { return static_cast<uint32_t>(m_set.GetEntryId(key)); }
    // The coupler's table: the module codes of slots 1, 2, ... (the server describes each
    // module from its slot).
    void Configure(const std::vector<int>& codes)
    {
        for (size_t k = 0; k < codes.size(); ++k)
            ASSERT_TRUE(m_set.SetValue("ConF_Modl_HWTp", static_cast<float>(codes[k]), static_cast<int>(k) + 1));
    }
    // The module record the device-library server gives for module m.
    struct CRecord
    {
        int32_t kind = 0;
        int count = 0;
        uint32_t address = 0;
    };
    CRecord Record(int m)
    {
        CServerLink::CExchange x = m_set.m_Server.Lock();
        CRecord r;
        if (x.Call(ECallFn::ModuleRecord, m) == 0)
            r = {x.GetI32(2), x.GetI16(8), x.GetU16(10)};
        return r;
    }
};

// ---- coupler ---------------------------------------------------------------------------------

TEST_F(SystemEngine, CouplerWithoutModulesPollsNothing)
{
    OpenSet(TYPE_SN40_C2);
    ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", 0));
    auto* e = Make<COnlineCycleSintaSystem>();
    e->BuildReadLists();
    EXPECT_TRUE(e->GetHighBlocks().empty());
    EXPECT_TRUE(e->GetRoundRobinBlocks().empty());
    EXPECT_EQ(e->GetImage()->m_nModules, 0);
    EXPECT_EQ(e->GetPeriod(), 1000);
    EXPECT_EQ(e->GetMargin(), 0); // set by the test; the engine's own is 100
    EXPECT_EQ(COnlineCycleSintaSystem().GetMargin(), 100);
}

TEST_F(SystemEngine, CouplerReadsTheStatusWordsAndEachModuleAsTheServerDescribesIt)
{
    Begin(TYPE_SN40_C2, "SNK");
    // A UJ40 (four floats), a UJ36 (three words in, two out) and a UJ42 (two floats).
    Configure({40, 36, 42});
    ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", 3));
    Set("Signal_Cplr_MStat1", "1");
    Set("Signal_Cplr_MStat2", "2");
    Set("Signal_Cplr_MStat3", "3");
    auto* e = Make<COnlineCycleSintaSystem>();
    e->BuildReadLists();
    // The status block: words at address 1, one per module.
    ASSERT_EQ(e->GetHighBlocks().size(), 1u);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nKind, CReadBlock::KIND_WORDS);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_dwAddress, 1u);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nCount, 3);
    // One round-robin block per module with the code, count and address of its record.
    ASSERT_EQ(e->GetRoundRobinBlocks().size(), 3u);
    for (int m = 1; m <= 3; ++m) {
        const CRecord r = Record(m);
        ASSERT_GT(r.count, 0) << m;
        const CReadBlock& b = *e->GetRoundRobinBlocks()[static_cast<size_t>(m - 1)];
        EXPECT_EQ(b.m_nKind, r.kind == 1280 ? CReadBlock::KIND_FLOATS : CReadBlock::KIND_WORDS) << m;
        EXPECT_EQ(b.m_nCount, r.count) << m;
        EXPECT_EQ(b.m_dwAddress, r.address) << m;
    }
    EXPECT_EQ(Record(1).kind, 1280);
    EXPECT_NE(Record(2).kind, 1280);

    // A pass lands the values where the image keeps each module's.
    // 16 values a slot: module 1's second float, module 2's third word, module 3's second
    // float.
    Set("Signal_Cplr_Flt2", "12.5");
    Set("Signal_Cplr_Word19", "-7");
    Set("Signal_Cplr_Flt34", "3.25");
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u);
    CImageSintaSystem& img = *e->GetImage();
    {
        const auto lock = e->LockData();
        EXPECT_EQ(img.m_nModules, 3);
        EXPECT_EQ(img.m_wModuleStatus[0], 1);
        EXPECT_EQ(img.m_wModuleStatus[2], 3);
        EXPECT_EQ(img.m_fModuleValues[0][1], 12.5f);
        EXPECT_EQ(img.m_wModuleWords[1][2], -7);
        EXPECT_EQ(img.m_fModuleValues[2][1], 3.25f);
    }
    // No recorder of its own.
    EXPECT_EQ(e->GetTrendRecorder(0)->m_hTrend, 0u);
}

// Mended: the module count comes from the device and each module's value count from the
// server. The image holds 15 values of each of its first modules: a module reporting more
// has its first 15 polled (not skipped), a bigger system its first modules; nothing is
// written past a record.
TEST_F(SystemEngine, CouplerPollsWhatTheImageHoldsOfBiggerModulesAndSystems)
{
    Begin(TYPE_SN40_C2, "SNK");
    // Module 4, a UJ45, reports 16 values, one more than a module holds.
    Configure({40, 36, 42, 45});
    ASSERT_EQ(Record(4).count, onlineimage::kModuleValues + 1);
    ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", 4));
    auto* e = Make<COnlineCycleSintaSystem>();
    e->BuildReadLists();
    ASSERT_EQ(e->GetHighBlocks().size(), 1u);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nCount, 4);
    ASSERT_EQ(e->GetRoundRobinBlocks().size(), 4u) << "the fourth module is polled too";
    const CReadBlock& big = *e->GetRoundRobinBlocks()[3];
    EXPECT_EQ(big.m_dwAddress, Record(4).address);
    EXPECT_EQ(big.m_nKind, CReadBlock::KIND_FLOATS);
    EXPECT_EQ(big.m_nCount, onlineimage::kModuleValues) << "its first fifteen values";
    {
        const auto lock = e->LockData();
        const int16_t expected[4] = {static_cast<int16_t>(Record(1).count), static_cast<int16_t>(Record(2).count),
                                     static_cast<int16_t>(Record(3).count), onlineimage::kModuleValues};
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(e->GetImage()->m_nModuleValues[m], expected[m]) << m + 1;
    }
    // Slot 4's values 1-15 land in its record; value 16 and the next slot's first value
    // stay out of the image.
    for (int i = 1; i <= 17; ++i)
        Set("Signal_Cplr_Flt" + std::to_string(48 + i), std::to_string(100 + i));
    Set("Signal_Cplr_Flt1", "1.5");
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u);
    {
        const auto lock = e->LockData();
        EXPECT_EQ(e->GetImage()->m_fModuleValues[0][0], 1.5f);
        for (int i = 0; i < onlineimage::kModuleValues; ++i)
            EXPECT_EQ(e->GetImage()->m_fModuleValues[3][i], static_cast<float>(101 + i)) << i;
        EXPECT_EQ(e->GetImage()->m_fModuleValues[4][0], 0.0f);
    }

    // More modules than the image holds: the first ones are polled.
    std::vector<int> many(onlineimage::kMaxModules + 2, 42);
    Configure(many);
    ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", static_cast<float>(many.size())));
    e->Run(false, false);
    e->BuildReadLists();
    ASSERT_EQ(e->GetHighBlocks().size(), 1u);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nCount, onlineimage::kMaxModules);
    EXPECT_EQ(e->GetRoundRobinBlocks().size(), static_cast<size_t>(onlineimage::kMaxModules));
    const auto lock = e->LockData();
    EXPECT_EQ(e->GetImage()->m_nModules, onlineimage::kMaxModules);
}

// The coupler's operation view rebuilds the engine's lists while the engine may poll: it
// stops the engine (the stop joins the worker), rebuilds and starts it again. Run here on
// the engine itself with a worker polling the emulator in real time, so ThreadSanitizer
// sees the worker's reads against the rebuild.
class CouplerEngineLife : public SystemEngine
{
};

TEST_F(CouplerEngineLife, StopRebuildAndStartWhileTheWorkerPolls)
{
    Begin(TYPE_SN40_C2, "SNK");
    Configure({40, 36, 42});
    ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", 3));
    auto engine = std::make_unique<CProbe<COnlineCycleSintaSystem>>();
    engine->SetConnection(&m_conn);
    engine->SetParamSet(&m_set);
    engine->SetRefParamSet(&m_set);
    engine->SetPeriod(1);
    engine->SetMargin(0);
    engine->CreateWnd(nullptr);
    engine->Run(true, true);
    size_t passes = 0;
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const int modules = round % 2 ? 2 : 3;
        Set("Signal_Cplr_MStat" + std::to_string(modules), std::to_string(10 + round));
        ASSERT_TRUE(engine->IsPolling());
        // What the view does on attaching.
        engine->Run(false, false);
        ASSERT_FALSE(engine->IsWorkerAlive());
        ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", static_cast<float>(modules)));
        engine->BuildReadLists();
        engine->Run(true, false);
        // Passes of the new lists land in the image.
        bool seen = false;
        for (int wait = 0; wait < 200 && !seen; ++wait) {
            passes = engine->m_passes.size();
            ASSERT_TRUE(engine->AwaitPasses(passes + 1));
            const auto lock = engine->LockData();
            const CImageSintaSystem& img = *engine->GetImage();
            ASSERT_EQ(img.m_nModules, modules);
            seen = img.m_wModuleStatus[modules - 1] == 10 + round;
        }
        EXPECT_TRUE(seen) << "the status word of module " << modules;
        ASSERT_EQ(engine->GetHighBlocks().size(), 1u);
        EXPECT_EQ(engine->GetHighBlocks()[0]->m_nCount, modules);
    }
    engine->Run(false, false);
    EXPECT_FALSE(engine->IsWorkerAlive());
    engine->DispatchMessages();
}

// ---- modules with inputs ---------------------------------------------------------------------

TEST_F(SystemEngine, ModuleReadsInputsThreeAndFourFirstAndOnlyTheEnabledOnes)
{
    Begin(TYPE_UJ40, "SNM", 2);
    ASSERT_EQ(m_set.m_Device.m_nOpVersion, 2);
    // Input 1 enabled, input 2 neither enabled nor with a function, input 3 enabled,
    // input 4 with a function only.
    for (const auto& [key, value] : std::vector<std::pair<std::string, double>>{{"ConF_Modl_Enab1", 1},
                                                                                {"ConF_Modl_Func1", 0},
                                                                                {"ConF_Modl_Enab2", 0},
                                                                                {"ConF_Modl_Func2", 0},
                                                                                {"ConF_Modl_Enab3", 1},
                                                                                {"ConF_Modl_Enab4", 0},
                                                                                {"ConF_Modl_Func4", 3},
                                                                                {"ConF_Modl_MwKorr3", 1},
                                                                                {"ConF_MWKorr_Offs3", 2.5},
                                                                                {"ConF_Modl_MwKorr4", 2},
                                                                                {"ConF_Modl_FMiI4", 5},
                                                                                {"ConF_Modl_FMaI4", 5},
                                                                                {"ConF_Modl_PMiI4", -20},
                                                                                {"ConF_Modl_PMaI4", 80}})
        ASSERT_TRUE(m_set.SetValue(key, value)) << key;
    auto* e = Make<COnlineCycleModule>();
    e->BuildReadLists();
    EXPECT_TRUE(e->GetHighBlocks().empty());
    std::vector<uint32_t> order;
    for (const auto& b : e->GetRoundRobinBlocks()) {
        EXPECT_EQ(b->m_nCount, 1);
        order.push_back(b->m_dwAddress);
    }
    const std::vector<uint32_t> expected = {Id("Signal_InP_Xerg3"), Id("Signal_InP_Fail3"), Id("Signal_InP_Xphys3"),
                                            Id("Signal_InP_Xerg4"), Id("Signal_InP_Fail4"), Id("Signal_InP_Xphys4"),
                                            Id("Signal_InP_Xerg1"), Id("Signal_InP_Fail1"), Id("Signal_InP_Xphys1")};
    EXPECT_EQ(order, expected);

    Set("Signal_InP_Xerg1", "11.5");
    Set("Signal_InP_Fail1", "1");
    Set("Signal_InP_Xerg3", "40");
    Set("Signal_InP_Xphys3", "4");
    Set("Signal_InP_Xphys4", "7");
    Set("Signal_InP_Xerg2", "22");
    const std::filesystem::path csv =
        std::filesystem::temp_directory_path() / ("module_" + std::to_string(getpid()) + ".csv");
    ASSERT_TRUE(e->GetCsvLogger(0)->OpenPath(csv.string(), ";X1", 1, 0));
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u);
    CImageModule& img = *e->GetImage();
    {
        const auto lock = e->LockData();
        // A failed input shows the sensor-failure value.
        EXPECT_EQ(img.m_inputs[0].m_fXerg, onlineimage::kSensorFailure);
        EXPECT_EQ(img.m_inputs[0].m_fScaled, onlineimage::kSensorFailure);
        // Input 2 is not read.
        EXPECT_EQ(img.m_inputs[1].m_fXerg, 0.0f);
        EXPECT_EQ(img.m_inputs[1].m_bRead, 0);
        // Offset correction: 0..10 onto 2.5..12.5.
        EXPECT_EQ(img.m_inputs[2].m_fXerg, 40.0f);
        EXPECT_FLOAT_EQ(img.m_inputs[2].m_fScaled, 6.5f);
        EXPECT_EQ(img.m_inputs[2].m_bCorrection, 1);
        EXPECT_EQ(img.m_inputs[2].m_bTwoPoint, 0);
        // Two-point correction with an empty field range: the physical start.
        EXPECT_EQ(img.m_inputs[3].m_fScaled, -20.0f);
        EXPECT_EQ(img.m_inputs[3].m_bTwoPoint, 1);
    }
    // No recorder, no CSV line.
    EXPECT_EQ(e->GetTrendRecorder(0)->m_hTrend, 0u);
    e->Run(false, false);
    e->GetCsvLogger(0)->Toggle(nullptr, 0, 0);
    std::ifstream in(csv);
    int lines = 0;
    for (std::string l; std::getline(in, l);)
        ++lines;
    std::filesystem::remove(csv);
    EXPECT_EQ(lines, 1) << "the header only";
}

TEST_F(SystemEngine, TwoInputModulesReadInputsOneAndTwo)
{
    const struct
    {
        int type, version;
    } cases[] = {{TYPE_UJ42, 2}, {TYPE_UJ40, 1}};
    for (const auto& c : cases) {
        int order[onlineimage::kMaxInputs] = {};
        ASSERT_EQ(COnlineCycleModule::InputOrder(c.type, c.version, order), 2) << c.type;
        EXPECT_EQ(order[0], 1);
        EXPECT_EQ(order[1], 2);
    }
    // The UJ42 is installed with the edition that ships the Sinta system.
    g_options.m_bEditionBrisa = true;
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    g_options.m_bEditionBrisa = false;
    OpenSet(TYPE_UJ42);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(m_set.SetValue("ConF_Modl_Enab" + std::to_string(n), 1));
    auto* e = Make<COnlineCycleModule>();
    e->BuildReadLists();
    ASSERT_EQ(e->GetRoundRobinBlocks().size(), 6u);
    EXPECT_EQ(e->GetRoundRobinBlocks()[0]->m_dwAddress, Id("Signal_InP_Xerg1"));
    EXPECT_EQ(e->GetRoundRobinBlocks()[5]->m_dwAddress, Id("Signal_InP_Xphys2"));
}

TEST(ModuleScaling, ModesMapTheInput)
{
    const struct
    {
        int mode;
        float x, offset, fLo, fHi, pLo, pHi, out;
    } cases[] = {
        {1, 0, 3, 0, 0, 0, 0, 3},       {1, 10, 3, 0, 0, 0, 0, 13},     {1, 4, -1, 0, 0, 0, 0, 3},
        {2, 5, 0, 0, 10, 0, 100, 50},   {2, 2, 0, 2, 6, -10, 10, -10},  {2, 6, 0, 2, 6, -10, 10, 10},
        {2, 7, 0, 4, 4, 15, 30, 15}, // an empty field range gives the physical start
        {0, 7.5f, 5, 1, 2, 3, 4, 7.5f}, {3, 7.5f, 5, 1, 2, 3, 4, 7.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(COnlineCycleModule::ScaleInput(c.mode, c.x, c.offset, c.fLo, c.fHi, c.pLo, c.pHi), c.out)
            << c.mode << " " << c.x;
}

// ---- Qv800 (the ISO 1745 line comes later: lists and handler through the set and a filled image)

const CReadBlock* FindBlock(const std::vector<std::unique_ptr<CReadBlock>>& list, uint32_t address)
{
    for (const auto& b : list)
        if (b->m_dwAddress == address)
            return b.get();
    return nullptr;
}

TEST_F(SystemEngine, Qv800ListsAndRecordersPerChannelByType)
{
    const struct
    {
        int type;
        const char* section;
    } cases[] = {{TYPE_QV800, "Trend.Dev.Qv800.%d"}, {TYPE_QV816, "Trend.Dev.Qv816.%d"}};
    for (const auto& c : cases) {
        m_engine.reset();
        m_set.Close();
        OpenSet(c.type);
        auto* e = Make<COnlineCycleQv800>();
        e->BuildReadLists();
        const int channels = m_set.m_iChannel;
        ASSERT_GT(channels, 1) << c.type;
        ASSERT_EQ(e->Channels(), channels);
        EXPECT_EQ(COnlineCycleQv800().GetPeriod(), 2000);
        EXPECT_EQ(COnlineCycleQv800().GetMargin(), 200);
        for (int ch = 1; ch <= channels; ++ch) {
            char section[40];
            std::snprintf(section, sizeof section, c.section, ch);
            const CTrendRecorder& r = *e->GetTrendRecorder(ch - 1);
            EXPECT_EQ(r.m_strSection, section);
            EXPECT_EQ(r.m_strCycleList, "2000;4000;8000;16000;32000;64000");
            EXPECT_EQ(r.m_nAnalog, 4);
            EXPECT_EQ(r.m_nDigital, 7);
            EXPECT_EQ(r.m_fAnalogMin[2], -100.0f);
            EXPECT_EQ(r.m_fAnalogMax[3], 50.0f);
            // The channel's status block: 10 floats, high, at the family's code of the
            // channel (the channel in the top byte).
            const uint32_t status = COnlineCycleQv800::Code(ch, COnlineCycleQv800::kStatus);
            EXPECT_EQ(status, static_cast<uint32_t>(m_set.GetEntryId("Signal_Qv_Status", ch)));
            const CReadBlock* b = FindBlock(e->GetHighBlocks(), status);
            ASSERT_NE(b, nullptr) << ch;
            EXPECT_EQ(b->m_nCount, 10);
            EXPECT_EQ(b->m_nKind, CReadBlock::KIND_FLOATS);
            const uint32_t alarm = COnlineCycleQv800::Code(ch, COnlineCycleQv800::kAlarm);
            EXPECT_EQ(alarm, static_cast<uint32_t>(m_set.GetEntryId("Signal_Qv_Alarm", ch)));
            EXPECT_NE(FindBlock(e->GetHighBlocks(), alarm), nullptr);
            const bool q800 = c.type == TYPE_QV800;
            EXPECT_EQ(FindBlock(e->GetRoundRobinBlocks(), COnlineCycleQv800::Code(ch, COnlineCycleQv800::kState)) !=
                          nullptr,
                      q800);
            EXPECT_EQ(FindBlock(e->GetHighBlocks(), COnlineCycleQv800::Code(ch, COnlineCycleQv800::kStateWord)) !=
                          nullptr,
                      !q800);
            EXPECT_EQ(FindBlock(e->GetRoundRobinBlocks(), COnlineCycleQv800::Code(ch, COnlineCycleQv800::kValue5AC1)) !=
                          nullptr,
                      !q800);
            const CReadBlock* params =
                FindBlock(e->GetRoundRobinBlocks(), COnlineCycleQv800::Code(ch, COnlineCycleQv800::kParams));
            ASSERT_NE(params, nullptr);
            EXPECT_EQ(params->m_nCount, 9);
        }
        EXPECT_EQ(e->GetTrendRecorder(channels)->m_strSection, "") << "one recorder per channel";
    }
}

TEST_F(SystemEngine, Qv800HandlerDerivesDeviationOutputsAndLimitStates)
{
    for (const int type : {TYPE_QV800, TYPE_QV816}) {
        m_engine.reset();
        m_set.Close();
        OpenSet(type);
        // Channel 1: setpoint range 0..200, output range -50..50; channel 2: an empty
        // setpoint range.
        ASSERT_TRUE(m_set.SetValue("par_w0", 0, 1));
        ASSERT_TRUE(m_set.SetValue("par_w100", 200, 1));
        ASSERT_TRUE(m_set.SetValue("c201", -50, 1));
        ASSERT_TRUE(m_set.SetValue("c202", 50, 1));
        ASSERT_TRUE(m_set.SetValue("par_w0", 50, 2));
        ASSERT_TRUE(m_set.SetValue("par_w100", 50, 2));
        ASSERT_TRUE(m_set.SetValue("c202", 80, 2));
        // Limits of channel 1: low off, high set; high-high set where the type has it.
        ASSERT_TRUE(m_set.SetValue("par_lim_h", 300, 1));
        if (m_set.FindEntry("par_lim_hh", 1)) {
            ASSERT_TRUE(m_set.SetValue("par_lim_hh", 500, 1));
        }
        if (m_set.FindEntry("par_lim_hc", 1)) {
            ASSERT_TRUE(m_set.SetValue("par_lim_hc", 10, 1));
        }
        ASSERT_TRUE(m_set.SetValue("c102_1", 1, 1));
        // Input scaling of channel 2 with an empty input range.
        ASSERT_TRUE(m_set.SetValue("par_x1in", 5, 2));
        ASSERT_TRUE(m_set.SetValue("par_x2in", 5, 2));
        ASSERT_TRUE(m_set.SetValue("par_x1out", 7, 2));
        auto* e = Make<COnlineCycleQv800>();
        e->BuildReadLists();
        CImageQv800& img = *e->GetImage();
        CMultiChannel& c1 = img.m_multi.m_channels[0];
        CMultiChannel& c2 = img.m_multi.m_channels[1];
        {
            const auto lock = e->LockData();
            c1.m_head.m_fXeff = 120;
            c1.m_head.m_fXw = 10;
            c1.m_fValues[5] = 40;
            c1.m_fValues[7] = -20;
            img.m_qv800[0].m_bAlarmBits[2] = 1; // high
            img.m_qv800[0].m_bAlarmBits[4] = 1; // heating current
            c2.m_head.m_bFail = 1;
            c2.m_head.m_fXw = 10;
            c2.m_fValues[5] = 50;
        }
        platform::Post(e->GetTargetId(), platform::WM_CYCLE_DONE, 0, 0);
        ASSERT_TRUE(e->AwaitPasses(1));
        {
            const auto lock = e->LockData();
            const CDisplayRecord& d1 = c1.m_display;
            EXPECT_EQ(d1.m_fX, 120.0f);
            EXPECT_FLOAT_EQ(d1.m_fDevPercent, 5.0f);
            EXPECT_FLOAT_EQ(img.m_qv800[0].m_fOutput[0], 40.0f);
            EXPECT_FLOAT_EQ(img.m_qv800[0].m_fOutput[1], -20.0f);
            EXPECT_EQ(d1.m_nLimState[0], onlineimage::LIM_OFF) << "low-low switched off";
            EXPECT_EQ(d1.m_nLimState[2], onlineimage::LIM_STATE_2) << "high in alarm";
            EXPECT_EQ(d1.m_bFunc[2], 1);
            // Every type has the high-high limit; only the QV800 the heating-current limit
            // (the others keep a file's value of it, which the state never shows).
            ASSERT_NE(m_set.FindEntry("par_lim_hh", 1), nullptr);
            EXPECT_EQ(d1.m_nLimState[3], onlineimage::LIM_OK);
            EXPECT_EQ(img.m_qv800[0].m_nLimHc, type == TYPE_QV800 ? onlineimage::LIM_ALARM : onlineimage::LIM_OFF);
            // Mended: an empty setpoint range gives 0 %, an empty input range the low output.
            const CDisplayRecord& d2 = c2.m_display;
            EXPECT_EQ(d2.m_fX, onlineimage::kSensorFailure);
            EXPECT_EQ(d2.m_fDevPercent, 0.0f);
            EXPECT_EQ(c2.m_fInput, 7.0f);
            EXPECT_FLOAT_EQ(img.m_qv800[1].m_fOutput[0], 40.0f);
        }
    }
}

// The correction of these controllers is by the two scaling points: each cycle marks it
// configured and two-point on every channel, so the view's correction rows take points;
// a flag the view cleared after taking a point is set again by the next cycle.
TEST_F(SystemEngine, Qv800CycleSetsTheTwoPointCorrectionOfEveryChannelAgain)
{
    for (const int type : {TYPE_QV800, TYPE_QV816, TYPE_VN816}) {
        SCOPED_TRACE(type);
        m_engine.reset();
        m_set.Close();
        OpenSet(type);
        auto* e = Make<COnlineCycleQv800>();
        e->BuildReadLists();
        CImageQv800& img = *e->GetImage();
        const int channels = e->Channels();
        ASSERT_GT(channels, 1);
        auto cycle = [&](int passes) {
            platform::Post(e->GetTargetId(), platform::WM_CYCLE_DONE, 0, 0);
            ASSERT_TRUE(e->AwaitPasses(passes));
        };
        {
            const auto lock = e->LockData();
            for (int i = 0; i < channels; ++i)
                EXPECT_EQ(img.m_multi.m_channels[i].m_display.m_bTwoPoint[0], 0) << "nothing before a cycle";
        }
        ASSERT_NO_FATAL_FAILURE(cycle(1));
        {
            const auto lock = e->LockData();
            for (int i = 0; i < channels; ++i) {
                EXPECT_EQ(img.m_multi.m_channels[i].m_display.m_bTwoPoint[0], 1) << i + 1;
                EXPECT_EQ(img.m_multi.m_channels[i].m_display.m_bCorrConfigured[0], 1) << i + 1;
            }
            // The view took a point on channel 2.
            img.m_multi.m_channels[1].m_display.m_bTwoPoint[0] = 0;
            img.m_multi.m_channels[1].m_display.m_bCorrConfigured[0] = 0;
        }
        ASSERT_NO_FATAL_FAILURE(cycle(2));
        {
            const auto lock = e->LockData();
            EXPECT_EQ(img.m_multi.m_channels[1].m_display.m_bTwoPoint[0], 1) << "set again";
            EXPECT_EQ(img.m_multi.m_channels[1].m_display.m_bCorrConfigured[0], 1);
            EXPECT_EQ(img.m_multi.m_channels[channels].m_display.m_bTwoPoint[0], 0) << "no channel beyond the set's";
        }
    }
}

// ---- Hlm -------------------------------------------------------------------------------------

TEST_F(SystemEngine, HlmReadsTheControllerAndRecordsItsProcessValue)
{
    Begin(TYPE_HLM4, "HLM");
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    auto* e = Make<COnlineCycleHlm>();
    e->BuildReadLists();
    // The channels are named by the user-interface library's strings 62924 and 62900.
    EXPECT_EQ(e->GetTrendRecorder(0)->m_strAnalogName[0], "Setpoint W");
    EXPECT_EQ(e->GetTrendRecorder(0)->m_strDigitalName[0], "Limit 1");
    SetResourceModule(nullptr);
    const CTrendRecorder& r = *e->GetTrendRecorder(0);
    EXPECT_EQ(r.m_strSection, "Trend.Dev.HLM.1");
    EXPECT_EQ(r.m_strCycleList, "2000;5000;10000;20000");
    EXPECT_EQ(r.m_nAnalog, 1);
    EXPECT_EQ(r.m_nDigital, 1);
    EXPECT_EQ(r.m_fAnalogMin[0], 0.0f);
    EXPECT_EQ(r.m_fAnalogMax[0], 900.0f);
    EXPECT_NE(r.m_hTrend, 0u);
    EXPECT_EQ(e->GetTrendRecorder(1)->m_hTrend, 0u);
    EXPECT_EQ(COnlineCycleHlm().GetPeriod(), 2000);
    // Every pass reads the status block and the interface setpoint; the inputs, the remote
    // and limit words and the tuning status in turn.
    std::vector<uint32_t> high, roundRobin;
    for (const auto& b : e->GetHighBlocks())
        high.push_back(b->m_dwAddress);
    for (const auto& b : e->GetRoundRobinBlocks())
        roundRobin.push_back(b->m_dwAddress);
    EXPECT_EQ(high, (std::vector<uint32_t>{Id("Signal_Cntr_CntrStatus"), Id("Signal_SEtP_SetpInterface")}));
    EXPECT_EQ(roundRobin,
              (std::vector<uint32_t>{Id("Signal_INP1_Xphys"), Id("Signal_INP2_Xerg"), Id("Signal_LOGI_LocalRemote"),
                                     Id("Signal_Lim_LimStatus"), Id("Signal_Lim2_LimStatus"),
                                     Id("Signal_Lim3_LimStatus"), Id("Signal_Cntr_TuneStatus")}));
    // A pass against the device: the process value of a failed input is the sensor-failure
    // value, in the image and in the recorder.
    m_emulator.Ok("set 1 Signal_Cntr_Xeff 432.5");
    m_emulator.Ok("set 1 Signal_Cntr_CntrStatus 4");
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
    {
        const auto lock = e->LockData();
        EXPECT_EQ(e->GetImage()->m_head.m_fXeff, 432.5f);
        EXPECT_EQ(e->GetImage()->m_head.m_bFail, 1);
        EXPECT_EQ(e->GetImage()->m_fValue, onlineimage::kSensorFailure);
    }
    EXPECT_EQ(e->GetTrendRecorder(0)->m_fAnalog[0], onlineimage::kSensorFailure);
}

// ---- function blocks ------------------------------------------------------------------------

// A simulation that only counts what is registered with it.
class CCountingSimulation : public ISimulationLink
{
public:
    int ReadWords(uint32_t, int16_t*, int16_t) override { return 0; }
    int ReadLongs(uint32_t, void*, int16_t) override { return 0; }
    int ReadBytes(uint32_t, void*, int16_t) override { return 0; }
    int WriteWord(uint32_t, int16_t) override { return 0; }
    int WriteFloat(uint32_t, float) override { return 0; }
    void RegisterBlock(uint32_t, uint16_t, int16_t) override { ++m_nRegistered; }
    void ClearBlocks() override { ++m_nCleared; }
    bool IsTurbo() const override { return false; }
    void SetEngineAttached(bool) override {}
    bool WaitDataReady(uint32_t, const std::atomic<bool>&) override { return true; }
    void SetPassDone() override {}
    uint32_t GetHandshakeInterval() const override { return 0; }
    int m_nRegistered = 0, m_nCleared = 0;
};

// A function-block device with a block of 3 float and 120 word signals and a block whose
// signals are not transferable (its signal category is missing).
const char* const kFbFamily = R"(family FbEngine
date 01.12.2026 00:00:00
stem FBE types 40 versions 1
channels 1
fblock 1 type 7 base 0x10000 name Big_1
fblock 2 type 12 base 0x20400 name Quiet_2
entry Tree_FB1_0 id=0x200000 kind=int32 class=tree fb=1
entry Tree_PArA_FB1_0 id=0x200003 class=tree fb=1
entry Tree_SIGN_FB1_0 id=0x200005 class=tree fb=1
entry PArA_B1_P1 id=0x200101 kind=float fb=1 min=0 max=100 dec=1 default=4
for i 1 3
entry sig_B1_F{i} id={0x200400 + i} kind=float fb=1 default={i}.5
end
for i 1 120
entry sig_B1_W{i:03} id={0x200500 + i} kind=int16 fb=1 default={i}
end
entry Tree_FB2_0 id=0x400000 kind=int32 class=tree fb=2
entry Tree_PArA_FB2_0 id=0x400003 class=tree fb=2
for i 1 2
entry sig_B2_F{i} id={0x401400 + i} kind=float fb=2 default=7
end
)";

TEST_F(SystemEngine, FbReadsEachBlocksTransferableSignalsAsOneListWithFloatsAndWordsApart)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vaskora-fbengine-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path family = dir / "fbengine.fam";
    std::ofstream(family) << kFbFamily;
    std::filesystem::copy_file(platform::ProgramDir() / "DTQ90S03.vkl", dir / "DTFBE01.vkl",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(m_emulator.Start({"--family", family.string(), "--unit", "1:FBE", "--tcp"})) << m_emulator.Error();
    ASSERT_EQ(setenv("VASKORA_DEVSERVER_FAMILY", family.c_str(), 1), 0);
    m_set.m_Device.m_nType = 40;
    m_set.m_Device.UpdateFamilyFlags();
    m_set.m_Device.m_nOpVersion = 1;
    ASSERT_TRUE(m_set.m_Server.Connect("DevLib", dir / "DTFBE01.vkl", 10000));
    ASSERT_TRUE(m_set.LoadEntries());
    unsetenv("VASKORA_DEVSERVER_FAMILY");
    m_set.RefreshFromServer(false);
    g_InterfaceSettings = EmulatorTcpSettings(m_emulator);

    auto* e = Make<COnlineCycleFb>();
    CCountingSimulation sim;
    e->SetSimulation(&sim);
    e->BuildReadLists();
    e->SetSimulation(nullptr);
    EXPECT_EQ(sim.m_nCleared, 1);
    EXPECT_EQ(sim.m_nRegistered, 0) << "the lists are the engine's own";
    ASSERT_EQ(e->Blocks().size(), 2u);
    const COnlineCycleFb::CBlockList& big = e->Blocks()[0];
    EXPECT_EQ(big.m_nBlock, 1);
    EXPECT_EQ(big.m_dwBase, 0x10000u);
    EXPECT_EQ(big.m_nFirst, 1);
    EXPECT_EQ(big.m_nListFloats, 3);
    EXPECT_EQ(big.m_nListWords, 120);
    EXPECT_TRUE(big.m_bListed);
    EXPECT_EQ(e->Blocks()[1].m_nListFloats + e->Blocks()[1].m_nListWords, 0) << "nothing transferable";
    EXPECT_FALSE(e->Blocks()[1].m_bListed);
    ASSERT_EQ(e->GetHighBlocks().size(), 1u) << "no list for the block without transferable signals";
    const CReadBlock& list = *e->GetHighBlocks()[0];
    EXPECT_EQ(list.m_nKind, CReadBlock::KIND_VALUE_LIST);
    EXPECT_EQ(list.m_nFloats, 3);
    EXPECT_EQ(list.m_nWords, 120);
    EXPECT_TRUE(e->GetRoundRobinBlocks().empty());

    // Mended: 120 words read as 120 words, not as one more float and 20 words.
    m_emulator.Ok("log clear");
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u);
    {
        const auto lock = e->LockData();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e->GetImage()->m_fFloats[i],
                      static_cast<float>(m_set.GetValue("sig_B1_F" + std::to_string(i + 1))));
        EXPECT_EQ(e->GetImage()->m_fFloats[3], 0.0f);
        for (int i = 0; i < 120; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "sig_B1_W%03d", i + 1);
            EXPECT_EQ(e->Words()[i], static_cast<int16_t>(m_set.GetValue(name))) << name;
        }
        EXPECT_EQ(e->Words()[120], 0);
    }
    std::filesystem::remove_all(dir);
}

// The shipped Qv108F (type 41): opened through its description file on the family's
// version-less server, its engine walks the blocks in server order and reads each block's
// transferable signals, floats before words, from the emulator.
TEST_F(SystemEngine, Qv108FOpensThroughItsDescriptionFileAndReadsTheSignalsOfItsBlocks)
{
    Begin(TYPE_QV108F, "Q108");
    const CDeviceType& d = m_set.m_Device;
    ASSERT_TRUE(d.m_bIsQv108);
    EXPECT_EQ(d.m_nOpVersion, 1);
    EXPECT_EQ(std::filesystem::path(d.m_strDevServer).filename(), "DTQ108.vkl");
    EXPECT_EQ(std::filesystem::path(d.m_strDescFile).filename(), "MTQ108.vkm");
    // The description tree is the file's: the blocks under their hierarchy, each block's
    // section with its hierarchy text and its categories.
    CVyArchive& tree = m_set.m_DescTree;
    std::string value;
    ASSERT_TRUE(tree.EnterSection("FB3"));
    EXPECT_TRUE(tree.GetString("hierarchie", value));
    EXPECT_EQ(value, "Ofen.EA.EA_3");
    ASSERT_TRUE(tree.EnterSection("Ofen.Regelung"));
    std::vector<std::string> nodes;
    for (std::string key; tree.GetNextItem(key, value, "node");)
        nodes.push_back(value);
    EXPECT_EQ(nodes, (std::vector<std::string>{"FB1", "FB2"}));
    // The block nodes carry their base (server function 158).
    EXPECT_EQ(m_set.GetValue("Tree_FB2_0"), 0x20400);

    // What the device holds at the moment of the pass.
    const std::vector<std::pair<std::string, std::string>> device = {
        {"sig_PID1_X", "231.5"},  {"sig_PID1_W", "240"},    {"sig_PID1_Y", "37.25"},   {"sig_PID1_Xw", "-8.5"},
        {"sig_PID1_Status", "3"}, {"sig_PID1_Alarm", "-2"}, {"sig_Rmp2_Intern", "9"},  {"sig_Rmp2_Out", "180.5"},
        {"sig_Rmp2_Rest", "12"},  {"sig_Rmp2_State", "2"},  {"sig_EA3_AI1", "4.5"},    {"sig_EA3_AI3", "-1.25"},
        {"sig_EA3_DI001", "7"},   {"sig_EA3_DI100", "100"}, {"sig_EA3_DI120", "-120"}, {"sig_Dia4_Load", "55"},
        {"sig_Dia4_Errors", "17"}};
    for (const auto& [entry, v] : device)
        Set(entry, v);

    auto* e = Make<COnlineCycleFb>();
    CCountingSimulation sim;
    e->SetSimulation(&sim);
    e->BuildReadLists();
    e->SetSimulation(nullptr);
    EXPECT_EQ(sim.m_nCleared, 1);
    EXPECT_EQ(sim.m_nRegistered, 0) << "the lists are the engine's own";

    // Per block in server order: number, base, signals, first index, list counts, slots.
    const struct
    {
        int block;
        uint32_t base;
        int floats, words, first, listFloats, listWords, floatSlot, wordSlot;
        bool listed;
    } expected[] = {
        {1, 0x10000, 4, 2, 1, 4, 2, 0, 0, true},
        {2, 0x20400, 3, 1, 2, 2, 1, 4, 2, true}, // the internal first float is left out
        {3, 0x30800, 3, 120, 1, 3, 120, 6, 3, true},
        {4, 0x40C00, 1, 1, 0, 0, 0, 9, 123, false}, // no signal category: nothing to read
    };
    ASSERT_EQ(e->Blocks().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& x = expected[i];
        const COnlineCycleFb::CBlockList& b = e->Blocks()[i];
        SCOPED_TRACE(x.block);
        EXPECT_EQ(b.m_nBlock, x.block);
        EXPECT_EQ(b.m_dwBase, x.base);
        EXPECT_EQ(b.m_nFloats, x.floats);
        EXPECT_EQ(b.m_nWords, x.words);
        EXPECT_EQ(b.m_nFirst, x.first);
        EXPECT_EQ(b.m_nListFloats, x.listFloats);
        EXPECT_EQ(b.m_nListWords, x.listWords);
        EXPECT_EQ(b.m_bListed, x.listed);
        if (x.listed) {
            EXPECT_EQ(b.m_nFloatSlot, x.floatSlot);
            EXPECT_EQ(b.m_nWordSlot, x.wordSlot);
        }
    }
    // One high-priority value list per block with transferable signals, nothing else.
    ASSERT_EQ(e->GetHighBlocks().size(), 3u);
    EXPECT_TRUE(e->GetRoundRobinBlocks().empty());
    for (size_t i = 0; i < 3; ++i) {
        const CReadBlock& list = *e->GetHighBlocks()[i];
        EXPECT_EQ(list.m_nKind, CReadBlock::KIND_VALUE_LIST);
        EXPECT_EQ(list.m_dwAddress, expected[i].base);
        EXPECT_EQ(list.m_nListIndex, expected[i].first);
        EXPECT_EQ(list.m_nFloats, expected[i].listFloats);
        EXPECT_EQ(list.m_nWords, expected[i].listWords);
    }

    m_emulator.Ok("log clear");
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u);
    // The requests name floats x 100 + words; the block of 120 words takes its last 21
    // in a request of their own, from the word they start at.
    std::vector<std::string> lists;
    for (const std::string& line : m_emulator.LogLines({"(list 104 "}))
        lists.push_back(line.substr(line.find("(list ")));
    const std::vector<std::string> requests = {
        "(list 104 block 1 from 1 count 402 read)", "(list 104 block 2 from 2 count 201 read)",
        "(list 104 block 3 from 1 count 399 read)", "(list 104 block 3 from 103 count 21 read)"};
    ASSERT_GE(lists.size(), requests.size());
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(lists[i], requests[i % requests.size()]) << "every pass the same requests";
    {
        const auto lock = e->LockData();
        const float* f = e->GetImage()->m_fFloats;
        const int16_t* w = e->Words();
        const std::vector<float> floats = {231.5f, 240.0f, 37.25f, -8.5f, 180.5f, 12.0f, 4.5f, 200.5f, -1.25f, 0.0f};
        for (size_t i = 0; i < floats.size(); ++i)
            EXPECT_EQ(f[i], floats[i]) << "float slot " << i;
        EXPECT_EQ(w[0], 3);
        EXPECT_EQ(w[1], -2);
        EXPECT_EQ(w[2], 2);
        EXPECT_EQ(w[3], 7) << "first digital channel";
        EXPECT_EQ(w[3 + 1], 0) << "the second at its default";
        EXPECT_EQ(w[3 + 2], 1);
        EXPECT_EQ(w[3 + 99], 100);
        EXPECT_EQ(w[3 + 119], -120);
        EXPECT_EQ(w[3 + 120], 0) << "nothing of the diagnosis block";
    }
}

TEST(FbLists, PlanFollowsTheTransferableSignals)
{
    const struct
    {
        std::vector<bool> floats, words;
        int first, nF, nW;
    } cases[] = {
        {{}, {}, 0, 0, 0},
        {{false, false}, {false}, 0, 0, 0},
        {{false, true, false, true, false}, {}, 2, 3, 0}, // floats between travel along
        {{true}, {false, false, true}, 1, 1, 3},          // words from the first word on
        {{false, false}, {false, true, false, true}, 4, 0, 3},
        {std::vector<bool>(3, true), std::vector<bool>(120, true), 1, 3, 120},
    };
    for (const auto& c : cases) {
        COnlineCycleFb::CBlockList list;
        COnlineCycleFb::PlanList(c.floats, c.words, list);
        EXPECT_EQ(list.m_nFirst, c.first);
        EXPECT_EQ(list.m_nListFloats, c.nF);
        EXPECT_EQ(list.m_nListWords, c.nW);
    }
}

} // namespace
