// The identity block as each server reads it, for every type of every family the device
// data in support/devices describes: the words of each family kind, the order code at its
// place, and nothing else set.
#include "common/testpaths.h"
#include "devicetest.h"

#include "devmodel/devicetype.h"
#include "devmodel/identityblock.h"
#include "famdata.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace callproto;

namespace {

int Word(const IdentityBlock& b, size_t offset)
{
    return b[offset] | b[offset + 1] << 8;
}

// The family kinds whose blocks differ, and the words 10 to 16 (by their offsets) of the
// descriptor MakeDevice fills: [0] as the device library reads them, [1] as the simulation.
enum class EKind { Standard, Hlm, FunctionBlocks };

struct SKindWords
{
    EKind kind;
    const char* name;
    int input[2];
    int output;
    int option;
    int swOption[2];
};

const SKindWords kKindWords[] = {
    {EKind::Standard, "standard", {0x0102, 0x0102}, 0x0304, 4, {7, 7}},
    // Input nibbles 1, 2 (and 3 for the simulation); output nibbles 4 (kept in the option
    // field), 5, 6, 7; the hardware option in the option word.
    {EKind::Hlm, "Hlm", {0x21, 0x321}, 0x7654, 9, {7, 7}},
    // Qv98 and Qv108: the device library takes the option as software option.
    {EKind::FunctionBlocks, "function blocks", {0x0102, 0x0102}, 0x0304, 4, {4, 7}},
};

// A descriptor of the type with a distinct value in every field the block carries.
CDeviceType MakeDevice(int type, int version)
{
    CDeviceType d;
    d.m_nType = type;
    d.UpdateFamilyFlags();
    d.m_nOpVersion = version;
    d.m_nConnector = 3;
    d.m_nPower = 2;
    d.m_nBus = 5;
    d.m_nInput = 0x0102;
    d.m_nOutput = 0x0304;
    d.m_nOption = 4;
    d.m_nHwOption = 9;
    d.m_nSwOption = 7;
    d.m_nHlmIn1 = 1;
    d.m_nHlmIn2 = 2;
    d.m_nHlmIn3 = 3;
    d.m_nHlmOut2 = 5;
    d.m_nHlmOut3 = 6;
    d.m_nHlmOut4 = 7;
    return d;
}

std::vector<std::string> FamilySources()
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(VASKORA_TEST_DEVICES_DIR))
        if (item.path().extension() == ".fam")
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class IdentityBlockTest : public DeviceTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(IdentityBlockTest, EveryTypeOfTheFamilyPacksItsKindsWords)
{
    std::vector<famdata::StemDef> stems;
    std::string error;
    ASSERT_TRUE(famdata::ReadStems(ReadSource(GetParam()), stems, error)) << error;
    ASSERT_FALSE(stems.empty());
    int checked = 0;
    for (const famdata::StemDef& stem : stems)
        for (const int type : stem.types) {
            SCOPED_TRACE("type " + std::to_string(type));
            ASSERT_FALSE(stem.versions.empty());
            const CDeviceType d = MakeDevice(type, stem.versions.back());
            const EKind kind = d.m_bIsHlm                                ? EKind::Hlm
                               : type == TYPE_QV98 || type == TYPE_QV108 ? EKind::FunctionBlocks
                                                                         : EKind::Standard;
            const SKindWords& want = kKindWords[static_cast<int>(kind)];
            SCOPED_TRACE(want.name);

            CDeviceType forCode = d;
            forCode.BuildOrderCode(true);
            const std::string code = platform::Utf8ToCp1252(forCode.m_strHwCode);
            ASSERT_FALSE(code.empty());
            ASSERT_LT(code.size(), kIdentOrderCodeField);

            for (const int r : {0, 1}) {
                SCOPED_TRACE(r == 0 ? "device library" : "simulation");
                const IdentityBlock b =
                    PackDeviceIdentity(d, r == 0 ? EIdentityReader::DeviceLibrary : EIdentityReader::Simulation);
                EXPECT_EQ(Word(b, kIdentType), type);
                EXPECT_EQ(Word(b, kIdentOpVersion), stem.versions.back());
                EXPECT_EQ(Word(b, kIdentConnector), 3);
                EXPECT_EQ(Word(b, kIdentPower), 2);
                EXPECT_EQ(Word(b, kIdentBus), 5);
                EXPECT_EQ(Word(b, kIdentInput), want.input[r]);
                EXPECT_EQ(Word(b, kIdentOutput), want.output);
                EXPECT_EQ(Word(b, kIdentOption), want.option);
                EXPECT_EQ(Word(b, kIdentSwOption), want.swOption[r]);
                // What only the device gives back (serial, firmware) stays zero.
                for (size_t i = kIdentSerial; i < kIdentOrderCode; ++i)
                    EXPECT_EQ(b[i], 0) << "byte " << i;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + kIdentOrderCode)), code);
                for (size_t i = kIdentOrderCode + code.size(); i < kIdentitySize; ++i)
                    EXPECT_EQ(b[i], 0) << "byte " << i;
            }
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, IdentityBlockTest, ::testing::ValuesIn(FamilySources()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return fs::path(info.param).stem().string();
                         });

// The families in support/devices cover every kind of block, so the table above is used
// whole (a family dropped from the data would leave a kind untested).
TEST(IdentityBlockKinds, TheFamilyDataHoldsEveryKind)
{
    std::set<EKind> kinds;
    for (const std::string& source : FamilySources()) {
        std::vector<famdata::StemDef> stems;
        std::string error;
        ASSERT_TRUE(famdata::ReadStems(ReadSource(source), stems, error)) << error;
        for (const famdata::StemDef& stem : stems)
            for (const int type : stem.types) {
                const CDeviceType d = MakeDevice(type, 1);
                kinds.insert(d.m_bIsHlm                                ? EKind::Hlm
                             : type == TYPE_QV98 || type == TYPE_QV108 ? EKind::FunctionBlocks
                                                                       : EKind::Standard);
            }
    }
    EXPECT_EQ(kinds.size(), std::size(kKindWords));
}

} // namespace
