// The device-simulation server through the call channel: snapshot blocks, run control,
// images, single values and the firmware in a closed loop with the built-in plant model.
#include "common/testpaths.h"
#include "devmodel/serverlink.h"
#include "devmodel/simprotocol.h"
#include "famdata.h"
#include "famdata_line.h"
#include "sim/plantmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace simproto;

namespace {

std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t FloatBits(float f)
{
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float BitsFloat(int32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

struct Stem
{
    const char* stem;
    const char* source;
    int version;
};

// One simulation server with the family it serves.
class SimServer
{
public:
    bool Start(const Stem& s)
    {
        std::string error;
        if (!famdata::ParseFamily(ReadSource(s.source), s.stem, m_family, error, s.version)) {
            ADD_FAILURE() << error;
            return false;
        }
        const std::string name = std::string("DS") + s.stem + (s.version < 10 ? "0" : "") + std::to_string(s.version);
        if (!m_link.Connect(callproto::kSimLibName, std::filesystem::path(VASKORA_TEST_BIN_DIR) / (name + ".vkl"),
                            10000))
            return false;
        auto ex = m_link.Lock();
        ex.PutText(0, "");
        return ex.Call(ECallFn::LoadDescription, s.version) == 0;
    }
    ~SimServer() { m_link.Disconnect(); }

    const famdata::EntryDef& Def(const std::string& name) const
    {
        for (const famdata::EntryDef& e : m_family.entries)
            if (e.name == name)
                return e;
        throw std::runtime_error("no entry " + name);
    }
    // A number written as a single value: the size word is left as the data area had it.
    int32_t Write(const std::string& name, double value, int16_t sizeWord = 0x7777)
    {
        const famdata::EntryDef& e = Def(name);
        auto ex = m_link.Lock();
        if (ex.Call(ECallFn::SelectEntry, e.id) != 0)
            return -1;
        ex.PutI16(0, sizeWord);
        if (e.kind == famdata::Kind::Float)
            ex.PutI32(2, FloatBits(static_cast<float>(value)));
        else
            ex.PutI32(2, static_cast<int32_t>(value));
        return ex.Call(ECallFn::WriteValue, 0);
    }
    double Read(const std::string& name)
    {
        const famdata::EntryDef& e = Def(name);
        auto ex = m_link.Lock();
        EXPECT_EQ(ex.Call(ECallFn::SelectEntry, e.id), 0) << name;
        EXPECT_EQ(ex.Call(ECallFn::ReadValue, 0), 0) << name;
        if (e.kind == famdata::Kind::Float)
            return BitsFloat(ex.GetI32(2));
        return e.size == 4 ? ex.GetI32(2) : e.size == 2 ? ex.GetI16(2) : ex.GetU8(2);
    }
    // One cycle as the simulation runs it: inputs, (hold,) cycle, status, records.
    void Cycle(bool stopped = false)
    {
        auto ex = m_link.Lock();
        if (stopped) {
            ASSERT_EQ(ex.Call(ECallFn::TakeChangedValues, kHoldStopped), 0);
        }
        ex.PutBytes(0, input, kInputImageSize);
        ASSERT_EQ(ex.Call(ECallFn::SimInputs, 0), 0);
        ASSERT_EQ(ex.Call(ECallFn::SimRunCycle, 0), 0);
        ASSERT_EQ(ex.Call(ECallFn::SimOutputs, 0), 0);
        ex.GetBytes(0, status, kStatusImageSize);
        ASSERT_EQ(ex.Call(ECallFn::SimStatus, 0), 0);
        ex.GetBytes(0, records, kRecordsSize);
    }
    int32_t RecordI32(size_t at) const
    {
        int32_t v;
        std::memcpy(&v, records + at, 4);
        return v;
    }
    float RecordFloat(size_t at) const { return BitsFloat(RecordI32(at)); }
    std::string Display(size_t at) const { return std::string(reinterpret_cast<const char*>(status + at)); }
    void PutInputFloat(size_t at, float v) { std::memcpy(input + at, &v, 4); }
    void PutInputWord(size_t at, uint16_t v) { std::memcpy(input + at, &v, 2); }
    // No operator entry: the plant's value counts.
    void ClearRecords()
    {
        std::memset(input, 0, kInputImageSize);
        for (int i = 0; i < kInputRecords; ++i)
            PutInputWord(kInputRecordSize * static_cast<size_t>(i) + kRecordEmpty, 1);
    }

    // Registers a block through 134 as the simulation does; the server's result.
    int32_t Register(uint32_t address, uint32_t kind, int16_t count, std::vector<uint8_t>* record = nullptr)
    {
        uint8_t rec[kBlockRecordSize];
        std::memcpy(rec + kBlockCount, &count, 2);
        std::memcpy(rec + kBlockKind, &kind, 4);
        std::memcpy(rec + kBlockAddress, &address, 4);
        if (record)
            record->assign(rec, rec + kBlockRecordSize);
        auto ex = m_link.Lock();
        ex.PutBytes(0, rec, kBlockRecordSize);
        return ex.Call(ECallFn::SimRequestBlock, 0);
    }

    CServerLink m_link;
    famdata::Family m_family;
    uint8_t input[kInputImageSize] = {};
    uint8_t status[kStatusImageSize] = {};
    uint8_t records[kRecordsSize] = {};
};

const Stem kQ90S{"Q90S", "qv90.fam", 3};
const Stem kQ90P{"Q90P", "qv90.fam", 3};
const Stem kFY35{"FY35", "sinta.fam", 3};
// The single-channel families beside them, each on its own simulation server.
const Stem kQ40{"Q40", "qv40.fam", 2};
const Stem kQ20B{"Q20B", "qv40.fam", 1};
const Stem kW40{"W40", "wd40.fam", 1};
const Stem kN280{"N280", "n280.fam", 1};
const Stem kQ50{"Q50", "qv50.fam", 2};
const Stem kQ94{"Q94", "qv90.fam", 3};
const Stem kQ9S{"Q9S", "qv90.fam", 2};
const Stem kQ97{"Q97", "qv90.fam", 5};
const Stem kQ45{"Q45", "sinta.fam", 1};
const Stem kTX38{"TX38", "sinta.fam", 1};
// The other stems of the same families, each with its controller.
const Stem kQ41{"Q41", "qv40.fam", 2};
const Stem kQ42{"Q42", "qv40.fam", 2};
const Stem kQ4B{"Q4B", "qv40.fam", 1};
const Stem kQ4W{"Q4W", "qv40.fam", 2};
const Stem kQ52{"Q52", "qv50.fam", 2};
const Stem kQ5A{"Q5A", "qv50.fam", 2};
const Stem kQ99{"Q99", "qv90.fam", 3};
const Stem kWD45{"WD45", "sinta.fam", 3};
const Stem kLP45{"LP45", "sinta.fam", 1};
const Stem kFY45v1{"FY45", "sinta.fam", 1};
const Stem kFY45v2{"FY45", "sinta.fam", 2};
// The Irv models: a simulation server alone.
const Stem kIRV{"IRV", "irv.fam", 1};

class SimLibStems : public ::testing::TestWithParam<Stem>
{
};

// The registration record, offsets (4 bytes per element whatever the kind), a block
// registered again, the refusal of a block past the data area and ClearBlocks.
TEST_P(SimLibStems, SnapshotBlocks)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    std::vector<uint8_t> record;
    EXPECT_EQ(s.Register(0x1234, kKindBytes, 10, &record), 0);
    EXPECT_EQ(record, (std::vector<uint8_t>{0x0A, 0x00, 0x00, 0x01, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00}));
    EXPECT_EQ(s.Register(0x2000, kKindWords, 3), 40);
    // The same address again: a new place behind the others.
    EXPECT_EQ(s.Register(0x1234, kKindLongs, 2), 52);
    // Kinds other than the three and empty blocks are refused.
    EXPECT_LT(s.Register(0x3000, 512, 2), 0);
    EXPECT_LT(s.Register(0x3000, kKindWords, 0), 0);
    // 60 bytes are taken: a block of (65,524 - 60) / 4 elements still fits, one more does not.
    const int16_t fits = static_cast<int16_t>((callproto::kDataSize - 60) / 4);
    EXPECT_LT(s.Register(0x4000, kKindLongs, static_cast<int16_t>(fits + 1)), 0);
    EXPECT_EQ(s.Register(0x4000, kKindLongs, fits), 60);
    EXPECT_LT(s.Register(0x5000, kKindBytes, 1), 0);
    {
        auto ex = s.m_link.Lock();
        EXPECT_EQ(ex.Call(ECallFn::SimBlockData, 0), static_cast<int32_t>(callproto::kDataSize));
        EXPECT_EQ(ex.Call(ECallFn::SimForgetBlocks, 0), 0);
        EXPECT_EQ(ex.Call(ECallFn::SimBlockData, 0), 0);
    }
    EXPECT_EQ(s.Register(0x5000, kKindBytes, 1), 0); // places start again after ClearBlocks
}

// The snapshot holds the values of the entries at the block's addresses: 32-bit elements a
// float's bits or an integer, words the number.
TEST_P(SimLibStems, SnapshotValues)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    const famdata::EntryDef& sp1 = s.Def("PArA_SetP_SP1");
    const famdata::EntryDef& sp2 = s.Def("PArA_SetP_SP2");
    ASSERT_EQ(sp2.id, sp1.id + 1);
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 123.5), 0);
    ASSERT_EQ(s.Write("PArA_SetP_SP2", -40), 0);
    const famdata::EntryDef& addr = s.Def("ConF_othr_Addr");
    ASSERT_EQ(s.Write("ConF_othr_Addr", 17), 0);
    const int32_t floats = s.Register(static_cast<uint32_t>(sp1.id), kKindLongs, 2);
    const int32_t words = s.Register(static_cast<uint32_t>(addr.id), kKindWords, 1);
    ASSERT_GE(floats, 0);
    ASSERT_GE(words, 0);
    auto ex = s.m_link.Lock();
    ASSERT_GT(ex.Call(ECallFn::SimBlockData, 0), 0);
    EXPECT_FLOAT_EQ(BitsFloat(ex.GetI32(static_cast<size_t>(floats))), 123.5f);
    EXPECT_FLOAT_EQ(BitsFloat(ex.GetI32(static_cast<size_t>(floats) + 4)), -40.0f);
    EXPECT_EQ(ex.GetI16(static_cast<size_t>(words)), 17);
}

// A single-value write takes its width from the entry, whatever the size word says; the
// value reads back in its kind.
TEST_P(SimLibStems, SingleValueWidthFromEntry)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    for (const int16_t sizeWord : {int16_t{0x7777}, int16_t{1}, int16_t{2}}) {
        ASSERT_EQ(s.Write("PArA_SetP_SP1", 317.0, sizeWord), 0);
        EXPECT_FLOAT_EQ(static_cast<float>(s.Read("PArA_SetP_SP1")), 317.0f) << sizeWord;
        ASSERT_EQ(s.Write("ConF_othr_Addr", 201, sizeWord == 2 ? int16_t{4} : sizeWord), 0);
        EXPECT_EQ(s.Read("ConF_othr_Addr"), 201) << sizeWord;
    }
}

// The memory image of the simulated device is the device library's: 108 its length, 109
// out, 110 and 111 in.
TEST_P(SimLibStems, MemoryImageRoundTrip)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    const int32_t length = s.m_link.Call(ECallFn::ImageLength, 0);
    ASSERT_EQ(length, s.m_family.ImageLength());
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 250), 0);
    std::vector<uint8_t> image(static_cast<size_t>(length));
    {
        auto ex = s.m_link.Lock();
        ASSERT_EQ(ex.Call(ECallFn::ReadImage, 0), length);
        ex.GetBytes(0, image.data(), image.size());
    }
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 30), 0);
    {
        auto ex = s.m_link.Lock();
        ex.PutBytes(0, image.data(), image.size());
        ASSERT_EQ(ex.Call(ECallFn::WriteImage, 0), 0);
        ASSERT_EQ(ex.Call(ECallFn::AdoptIdentityOrImage, 0), 0);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("PArA_SetP_SP1")), 250.0f);
}

// Display A the process value (from the plant at input byte 640, or the operator's record),
// display B the setpoint; the channel record carries 5 sub-samples and the range; while
// stopped (105 with 1 first) the clock stands and the outputs are off.
TEST_P(SimLibStems, InputsDisplaysAndStop)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 200), 0);
    s.ClearRecords();
    s.PutInputFloat(kInputPlantValue, 150.0f);
    s.Cycle();
    EXPECT_EQ(std::stof(s.Display(kStatusDisplay1)), 150.0f);
    EXPECT_EQ(std::stof(s.Display(kStatusDisplay2)), 200.0f);
    EXPECT_EQ(s.RecordI32(kRecSubSamples), 5);
    EXPECT_FLOAT_EQ(s.RecordFloat(kRecRangeStart), 0.0f);
    EXPECT_FLOAT_EQ(s.RecordFloat(kRecRangeEnd), 1200.0f);
    EXPECT_FLOAT_EQ(s.RecordFloat(kRecStepTime), 0.02f);
    // Below the setpoint the heating switches in the first sub-samples.
    int heat = 0;
    for (int k = 0; k < 5; ++k)
        heat += s.records[kRecHeatSwitch + static_cast<size_t>(k)];
    EXPECT_GT(heat, 0);

    // The operator's record: a number replaces the plant's value.
    s.PutInputFloat(kRecordValue, 321.0f);
    s.PutInputWord(kRecordEmpty, 0);
    s.Cycle();
    EXPECT_EQ(std::stof(s.Display(kStatusDisplay1)), 321.0f);

    // Stopped: no switch is on, the cycle counter does not run.
    s.Cycle(true);
    for (int k = 0; k < kMaxSubSamples; ++k) {
        EXPECT_EQ(s.records[kRecHeatSwitch + static_cast<size_t>(k)], 0);
        EXPECT_EQ(s.records[kRecCoolSwitch + static_cast<size_t>(k)], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Stems, SimLibStems,
                         ::testing::Values(kQ90S, kQ90P, kFY35, kQ40, kQ20B, kW40, kN280, kQ50, kQ94, kQ9S, kQ97, kQ45,
                                           kTX38, kIRV, kQ41, kQ42, kQ4B, kQ4W, kQ52, kQ5A, kQ99, kWD45, kLP45),
                         [](const ::testing::TestParamInfo<Stem>& info) { return std::string(info.param.stem); });

// The controller status word: F in the operator's record is a sensor failure (bit 4),
// A/H (input word 1030) switches to manual (bit 8); in manual Up steps the output.
TEST(SimLib, StatusBitsFailureAndManual)
{
    SimServer s;
    ASSERT_TRUE(s.Start(kQ90S));
    s.ClearRecords();
    s.PutInputFloat(kInputPlantValue, 100.0f);
    s.Cycle();
    EXPECT_EQ(static_cast<int>(s.Read("Signal_Cntr_CntrStatus")) & (4 | 8 | 64), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Cntr_Xeff")), 100.0f);

    s.PutInputWord(kRecordEmpty, 0);
    s.PutInputWord(kRecordPrefixF, 1);
    s.Cycle();
    EXPECT_EQ(static_cast<int>(s.Read("Signal_Cntr_CntrStatus")) & 4, 4);
    EXPECT_EQ(s.Read("Signal_INP1_Fail"), 1.0);
    s.ClearRecords();
    s.PutInputFloat(kInputPlantValue, 100.0f);

    s.PutInputWord(kInputKeys + 2 * kKeyAutoManual, 1);
    s.Cycle();
    s.PutInputWord(kInputKeys + 2 * kKeyAutoManual, 0);
    s.Cycle();
    const int status = static_cast<int>(s.Read("Signal_Cntr_CntrStatus"));
    EXPECT_EQ(status & 8, 8);
    EXPECT_EQ(status & 4, 0);
    const double y0 = s.Read("Signal_Cntr_Y");
    const double sp1 = s.Read("PArA_SetP_SP1");
    s.PutInputWord(kInputKeys + 2 * kKeyUp, 1);
    for (int i = 0; i < 10; ++i)
        s.Cycle();
    EXPECT_NEAR(s.Read("Signal_Cntr_Y"), std::min(100.0, y0 + 1.0), 1e-3);
    EXPECT_EQ(s.Read("PArA_SetP_SP1"), sp1); // in manual the setpoint stays

    // A/H again: automatic.
    s.PutInputWord(kInputKeys + 2 * kKeyUp, 0);
    s.PutInputWord(kInputKeys + 2 * kKeyAutoManual, 1);
    s.Cycle();
    EXPECT_EQ(static_cast<int>(s.Read("Signal_Cntr_CntrStatus")) & 8, 0);
}

// The channel record's digital bytes lie where the simulation's trends read them: limit 1
// at 157 (2 = on) and as the alarm at 154, the digital outputs from 160, manual 147, off
// 148, sensor failure 149, setpoint 2 at 152, the interface setpoint at 165, digital
// input 0 at 174.
TEST(SimLib, RecordDigitalsLieWhereTheTrendsReadThem)
{
    SimServer s;
    ASSERT_TRUE(s.Start(kQ90S));
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 200), 0);
    ASSERT_EQ(s.Write("PArA_Alrm_AL1", 50), 0);
    s.ClearRecords();
    s.PutInputFloat(kInputPlantValue, 100.0f);
    s.Cycle();
    const uint8_t* r = s.records;
    EXPECT_EQ(r[160], 1) << "digital output 0 heats";
    EXPECT_EQ(r[155], 1) << "the last sub-sample heats";
    EXPECT_EQ(r[157], 2) << "limit 1";
    EXPECT_EQ(r[154], 1) << "alarm";
    for (const size_t b : {147, 148, 149, 150, 152, 153, 158, 159, 161, 165, 174, 175})
        EXPECT_EQ(r[b], 0) << b;

    ASSERT_EQ(s.Write("PArA_Alrm_AL1", 500), 0);
    s.PutInputWord(kInputKeys + 2 * kKeyAutoManual, 1);
    s.PutInputWord(kInputDigital, 1);
    s.Cycle();
    EXPECT_EQ(r[157], 0);
    EXPECT_EQ(r[147], 1) << "manual";
    EXPECT_EQ(r[152], 1) << "setpoint 2";
    EXPECT_EQ(r[174], 1) << "digital input 0";

    ASSERT_EQ(s.Write("Signal_SEtP_SetpInterface", 150), 0);
    s.PutInputWord(kRecordEmpty, 0);
    s.PutInputWord(kRecordPrefixF, 1);
    s.Cycle();
    EXPECT_EQ(r[149], 1) << "sensor failure";
    EXPECT_EQ(r[165], 1) << "the interface setpoint";
}

// Up held (input word 1026) raises SP1, Down lowers it, faster the longer the key is held.
TEST(SimLib, UpAndDownStepTheSetpoint)
{
    for (const Stem& stem : {kQ90S, kFY35, kQ40, kN280, kQ50, kQ94, kQ45, kQ90P, kQ20B, kW40, kQ9S, kQ97, kQ41, kQ42,
                             kQ4B, kQ4W, kQ52, kQ5A, kQ99}) {
        SimServer s;
        ASSERT_TRUE(s.Start(stem));
        ASSERT_EQ(s.Write("PArA_SetP_SP1", 100), 0);
        s.ClearRecords();
        s.PutInputWord(kInputKeys + 2 * kKeyUp, 1);
        for (int i = 0; i < 10; ++i)
            s.Cycle();
        const double afterTen = s.Read("PArA_SetP_SP1");
        EXPECT_GT(afterTen, 100.0) << stem.stem;
        for (int i = 0; i < 40; ++i)
            s.Cycle();
        const double afterFifty = s.Read("PArA_SetP_SP1");
        EXPECT_GT(afterFifty - afterTen, 4 * (afterTen - 100.0)) << stem.stem; // it speeds up
        s.PutInputWord(kInputKeys + 2 * kKeyUp, 0);
        s.PutInputWord(kInputKeys + 2 * kKeyDown, 1);
        s.Cycle();
        EXPECT_LT(s.Read("PArA_SetP_SP1"), afterFifty) << stem.stem;
        EXPECT_EQ(std::stof(s.Display(kStatusDisplay2)), static_cast<float>(s.Read("PArA_SetP_SP1"))) << stem.stem;
    }
}

// The closed loop as the simulation runs it, the built-in plant (default type 1) stepped
// once per sub-sample with its switch states: after a simulated hour at SP1 200 the process
// value stays within 200 +-1 for ten minutes.
// One case per controller family, so the long runs go side by side.
class SimLibClosedLoop : public ::testing::TestWithParam<Stem>
{
};

TEST_P(SimLibClosedLoop, SettlesOnDefaultPlant)
{
    {
        const Stem& stem = GetParam();
        SimServer s;
        ASSERT_TRUE(s.Start(stem));
        ASSERT_EQ(s.Write("PArA_SetP_SP1", 200), 0);
        CPlantModel plant;
        plant.Create();
        s.ClearRecords();
        double lo = 1e9, hi = -1e9;
        const int hour = 36000, tenMinutes = 6000;
        for (int cycle = 0; cycle < hour + tenMinutes; ++cycle) {
            s.PutInputFloat(kInputPlantValue, static_cast<float>(plant.m_dProcessValue));
            s.Cycle();
            if (::testing::Test::HasFatalFailure())
                return;
            plant.m_dRangeStart = s.RecordFloat(kRecRangeStart);
            plant.m_dRangeEnd = s.RecordFloat(kRecRangeEnd);
            plant.m_nDirection = static_cast<int8_t>(s.records[kRecDirection]);
            plant.m_dStepTime = s.RecordFloat(kRecStepTime);
            plant.m_dHeat = s.RecordFloat(kRecHeat);
            plant.m_dCool = s.RecordFloat(kRecCool);
            const int n = std::min(s.RecordI32(kRecSubSamples), kMaxSubSamples);
            for (int k = 0; k < n; ++k) {
                plant.m_nHeatSwitch = static_cast<int8_t>(s.records[kRecHeatSwitch + static_cast<size_t>(k)]);
                plant.m_nCoolSwitch = static_cast<int8_t>(s.records[kRecCoolSwitch + static_cast<size_t>(k)]);
                plant.Step();
            }
            if (cycle >= hour) {
                lo = std::min(lo, plant.m_dProcessValue);
                hi = std::max(hi, plant.m_dProcessValue);
            }
        }
        EXPECT_GE(lo, 199.0) << stem.stem;
        EXPECT_LE(hi, 201.0) << stem.stem;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SimLibClosedLoop,
                         ::testing::Values(kQ90S, kFY35, kQ40, kN280, kQ50, kQ94, kQ45, kQ90P, kQ20B, kW40, kQ9S, kQ97,
                                           kQ41, kQ42, kQ4B, kQ4W, kQ52, kQ5A, kQ99),
                         [](const ::testing::TestParamInfo<Stem>& info) { return std::string(info.param.stem); });

// The measuring devices of the Sinta line: the effective value and display A follow the
// plant input, limit 1 comes on above its limit value and goes off below it; the trends'
// lowest and highest value (record bytes 32 and 36) are the device's.
class SimLibIndicator : public ::testing::TestWithParam<Stem>
{
};

TEST_P(SimLibIndicator, FollowsThePlantInputWithItsLimit)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    ASSERT_EQ(s.Write("PArA_Lim1_AL1", 300), 0);
    s.ClearRecords();
    struct Step
    {
        float plant;
        int limit; // the channel record's limit-1 byte
    };
    for (const Step& step : {Step{250.0f, 0}, Step{350.0f, 2}, Step{420.0f, 2}, Step{120.0f, 0}}) {
        s.PutInputFloat(kInputPlantValue, step.plant);
        s.Cycle();
        EXPECT_EQ(std::stof(s.Display(kStatusDisplay1)), step.plant);
        EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Func_Xeff")), step.plant);
        EXPECT_EQ(s.records[157], step.limit) << "plant " << step.plant;
        EXPECT_FLOAT_EQ(s.RecordFloat(kRecTrend32), static_cast<float>(s.Read("Signal_Func_Xmin")));
        EXPECT_FLOAT_EQ(s.RecordFloat(kRecTrend36), static_cast<float>(s.Read("Signal_Func_Xmax")));
    }
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Func_Xmin")), 120.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Func_Xmax")), 420.0f);
}

INSTANTIATE_TEST_SUITE_P(Families, SimLibIndicator, ::testing::Values(kFY35, kWD45, kLP45, kTX38),
                         [](const ::testing::TestParamInfo<Stem>& info) { return std::string(info.param.stem); });

// The FY45 (type 22) at each version: an indicator whose display A and effective value
// follow the plant input while display B stays dark; its limit on output 1, once the output
// carries it, has a low and a high side: below the low limit status 1 and LED 1, above the
// high limit status 2 and LED 2, each back by the hysteresis; LED 0 and digital output 0
// are output 1. The lowest and highest value reach the trends.
class SimLibFy45 : public ::testing::TestWithParam<Stem>
{
};

TEST_P(SimLibFy45, FollowsThePlantInputWithItsLowAndHighLimit)
{
    SimServer s;
    ASSERT_TRUE(s.Start(GetParam()));
    ASSERT_EQ(s.Write("PArA_Lim_L", 100), 0);
    ASSERT_EQ(s.Write("PArA_Lim_H", 300), 0);
    ASSERT_EQ(s.Write("PArA_Lim_HYS", 5), 0);
    s.ClearRecords();
    auto word = [&](size_t at) { return static_cast<int>(s.status[at] | s.status[at + 1] << 8); };
    struct Step
    {
        const char* what;
        float plant;
        int function; // "ConF_Lim_Fcn1": output 1 carries the limit
        int status;   // "Signal_Lim_LimStatus"
    };
    for (const Step& step : {Step{"output 1 without the limit", 50.0f, 0, 0}, Step{"within", 200.0f, 1, 0},
                             Step{"below the low limit", 90.0f, 1, 1}, Step{"within its hysteresis", 103.0f, 1, 1},
                             Step{"back", 106.0f, 1, 0}, Step{"above the high limit", 320.0f, 1, 2},
                             Step{"within its hysteresis", 297.0f, 1, 2}, Step{"back", 294.0f, 1, 0},
                             Step{"above, output 1 taken from the limit", 400.0f, 0, 0}}) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(s.Write("ConF_Lim_Fcn1", step.function), 0);
        s.PutInputFloat(kInputPlantValue, step.plant);
        s.Cycle();
        EXPECT_EQ(std::stof(s.Display(kStatusDisplay1)), step.plant);
        EXPECT_EQ(s.Display(kStatusDisplay2), "");
        EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Func_Xeff")), step.plant);
        EXPECT_EQ(s.Read("Signal_Lim_LimStatus"), step.status);
        EXPECT_EQ(word(kStatusLed + 2), step.status == 1 ? 1 : 0) << "LED 1: the low limit";
        EXPECT_EQ(word(kStatusLed + 4), step.status == 2 ? 1 : 0) << "LED 2: the high limit";
        EXPECT_EQ(word(kStatusLed), step.status != 0 ? 1 : 0) << "LED 0: output 1";
        EXPECT_EQ(word(kStatusDigitalOut), step.status != 0 ? 1 : 0) << "digital output 0: output 1";
        EXPECT_EQ(s.records[157], step.status != 0 ? 2 : 0) << "the trends' limit 1";
    }
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Func_Xmin")), 50.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("Signal_Func_Xmax")), 400.0f);
    EXPECT_FLOAT_EQ(s.RecordFloat(kRecTrend32), 50.0f);
    EXPECT_FLOAT_EQ(s.RecordFloat(kRecTrend36), 400.0f);

    // Display A in the decimals of the decimal-point setting.
    const struct
    {
        int dp;
        float plant;
        const char* shown;
    } decimals[] = {{0, 21.46f, "21"}, {1, 21.46f, "21.5"}, {2, 21.46f, "21.46"}, {3, 1.2344f, "1.234"},
                    {3, 123.46f, "123.5"}};
    for (const auto& d : decimals) {
        ASSERT_EQ(s.Write("ConF_othr_dP", d.dp), 0);
        s.PutInputFloat(kInputPlantValue, d.plant);
        s.Cycle();
        EXPECT_EQ(s.Display(kStatusDisplay1), d.shown) << "dP " << d.dp;
    }

    // The delay in seconds: two of them are twenty cycles above the limit before it switches.
    ASSERT_EQ(s.Write("ConF_Lim_Fcn1", 1), 0);
    ASSERT_EQ(s.Write("PArA_Lim_dEL", 2), 0);
    s.PutInputFloat(kInputPlantValue, 200.0f);
    s.Cycle();
    s.PutInputFloat(kInputPlantValue, 350.0f);
    for (int cycle = 1; cycle <= 20; ++cycle) {
        s.Cycle();
        EXPECT_EQ(s.Read("Signal_Lim_LimStatus"), cycle < 20 ? 0 : 2) << "cycle " << cycle;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SimLibFy45, ::testing::Values(kFY45v1, kFY45v2),
                         [](const ::testing::TestParamInfo<Stem>& info) {
                             return std::string(info.param.stem) + "v" + std::to_string(info.param.version);
                         });

// The WD45 (type 23) locks while a device password is set: lock state 0 until the access
// code written to its register matches, then 2; without a password 2; a password that
// guards only the front keys gives 1.
TEST(SimLib, Wd45LockFollowsTheAccessCode)
{
    SimServer s;
    ASSERT_TRUE(s.Start({"WD45", "sinta.fam", 1}));
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 2);
    ASSERT_EQ(s.Write("ConF_ohnE_Password", 1234), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 0);
    ASSERT_EQ(s.Write("ConF_ohnE_AccessCode", 1111), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 0);
    ASSERT_EQ(s.Write("ConF_ohnE_AccessCode", 1234), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 2);
    // A new password locks again.
    ASSERT_EQ(s.Write("ConF_ohnE_Password", 4321), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 0);

    // A password that guards only the front keys: state 1, Up does nothing until the
    // code opens the device.
    ASSERT_EQ(s.Write("ConF_ohnE_LockKeys", 1), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 1);
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 100), 0);
    s.ClearRecords();
    s.PutInputWord(kInputKeys + 2 * kKeyUp, 1);
    for (int i = 0; i < 5; ++i)
        s.Cycle();
    EXPECT_EQ(s.Read("PArA_SetP_SP1"), 100.0) << "the keys are locked";
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 1);
    ASSERT_EQ(s.Write("ConF_ohnE_AccessCode", 4321), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 2);
    for (int i = 0; i < 5; ++i)
        s.Cycle();
    EXPECT_GT(s.Read("PArA_SetP_SP1"), 100.0) << "open, the keys step the setpoint";
    // Without the key-only condition the same password locks the interface again.
    ASSERT_EQ(s.Write("ConF_ohnE_LockKeys", 0), 0);
    ASSERT_EQ(s.Write("ConF_ohnE_AccessCode", 0), 0);
    EXPECT_EQ(s.Read("Signal_ohnE_LockState"), 0);
}

// Port requests (112/113): a Modbus RTU frame answered over the simulated device's values
// by the emulator's request handler; a write reaches the simulated device, a frame with a
// wrong CRC gets no answer.
TEST(SimLib, PortRequestsAnswerModbusRtu)
{
    SimServer s;
    ASSERT_TRUE(s.Start(kQ90S));
    ASSERT_EQ(s.Write("PArA_SetP_SP1", 234.5), 0);
    s.ClearRecords();
    s.PutInputFloat(kInputPlantValue, 180.0f);
    s.Cycle();
    const famdata::LineLayout layout = famdata::LineLayoutOfType(s.m_family.stem.types.front());
    auto crc = [](const std::vector<uint8_t>& f) {
        uint16_t c = 0xFFFF;
        for (uint8_t b : f) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
        }
        return c;
    };
    auto exchange = [&](std::vector<uint8_t> frame, bool goodCrc = true) {
        const uint16_t c = static_cast<uint16_t>(crc(frame) ^ (goodCrc ? 0 : 1));
        frame.push_back(static_cast<uint8_t>(c));
        frame.push_back(static_cast<uint8_t>(c >> 8));
        auto ex = s.m_link.Lock();
        ex.Clear(0, kPortData + kPortBinarySize);
        ex.PutI16(kPortLength, static_cast<int16_t>(frame.size()));
        ex.PutI16(kPortBinary, 1);
        ex.PutBytes(kPortData, frame.data(), frame.size());
        EXPECT_EQ(ex.Call(ECallFn::SimPortRequest, 0), 0);
        EXPECT_EQ(ex.Call(ECallFn::SimRunCycle, 0), 0);
        const int32_t n = ex.Call(ECallFn::SimPortAnswer, 0);
        EXPECT_EQ(ex.GetI16(kPortLength), n);
        std::vector<uint8_t> answer(static_cast<size_t>(std::max(0, n)));
        ex.GetBytes(kPortData, answer.data(), answer.size());
        return answer;
    };
    auto readFloat = [&](const char* name) {
        const uint32_t reg = famdata::FloatRegister(static_cast<uint32_t>(s.Def(name).id), layout.floatBase);
        const std::vector<uint8_t> a =
            exchange({98, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 2});
        EXPECT_EQ(a.size(), 9u);
        if (a.size() != 9)
            return 0.0f;
        EXPECT_EQ(a[0], 98);
        const uint32_t bits = static_cast<uint32_t>(a[3]) << 24 | a[4] << 16 | a[5] << 8 | a[6];
        const uint16_t c = crc(std::vector<uint8_t>(a.begin(), a.end() - 2));
        EXPECT_EQ(a[7] | a[8] << 8, c);
        return BitsFloat(static_cast<int32_t>(bits));
    };
    EXPECT_FLOAT_EQ(readFloat("PArA_SetP_SP1"), 234.5f);
    EXPECT_FLOAT_EQ(readFloat("Signal_Cntr_Xeff"), 180.0f);

    const uint32_t reg = famdata::FloatRegister(static_cast<uint32_t>(s.Def("PArA_SetP_SP1").id), layout.floatBase);
    const uint32_t bits = static_cast<uint32_t>(FloatBits(210.0f));
    const std::vector<uint8_t> written = exchange(
        {98, 16, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 2, 4, static_cast<uint8_t>(bits >> 24),
         static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
    ASSERT_EQ(written.size(), 8u);
    EXPECT_EQ(written[1], 16);
    EXPECT_FLOAT_EQ(static_cast<float>(s.Read("PArA_SetP_SP1")), 210.0f);
    s.Cycle();
    EXPECT_EQ(std::stof(s.Display(kStatusDisplay2)), 210.0f);

    EXPECT_TRUE(exchange({98, 3, 0, 0, 0, 1}, false).empty());
}

// A family without firmware statements leaves every image empty; the call log lists each
// call with its argument and result.
TEST(SimLib, NoFirmwareAndCallLog)
{
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("simlib_calls_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log);
    ::setenv(kCallLogEnv, log.c_str(), 1);
    SimServer s;
    const bool started = s.Start({"SPS", "mrx.fam", 1}); // a family without firmware (the soft controller)
    ::unsetenv(kCallLogEnv);
    ASSERT_TRUE(started);
    std::memset(s.status, 0xAB, sizeof s.status);
    s.ClearRecords();
    s.Cycle();
    for (size_t i = 0; i < kStatusImageSize; ++i)
        ASSERT_EQ(s.status[i], 0) << i;
    for (size_t i = 0; i < kRecordsSize; ++i)
        ASSERT_EQ(s.records[i], 0) << i;
    {
        auto ex = s.m_link.Lock();
        ASSERT_EQ(ex.Call(ECallFn::ConnectionTable, 0), 0);
        for (size_t i = 0; i < kPanelImageSize; ++i)
            ASSERT_EQ(ex.GetU8(i), 0) << i;
    }
    s.m_link.Disconnect();
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::filesystem::remove(log);
    const std::vector<std::string> expected = {"-2 0 4",  "101 1 0", "213 0 0", "107 0 0",
                                               "214 0 0", "216 0 0", "215 0 0", "-1 0 0"};
    EXPECT_EQ(lines, expected);
}

} // namespace
