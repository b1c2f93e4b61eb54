// Where family entries lie on the Modbus line: the register map the emulator answers from
// and the generator's check that nothing shares a register.
#include "common/testpaths.h"
#include "famdata.h"
#include "famdata_line.h"
#include "shippedstems.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string Source(int type, const std::string& entries)
{
    return "family T\nstem TT types " + std::to_string(type) + " versions 1\nblock 0 address 0 length 64\n" + entries;
}

TEST(FamilyLine, EntriesThatShareARegisterAreRefusedNamingBoth)
{
    struct Row
    {
        int type;
        const char* entries;
        const char* clash; // "" when the family is accepted
    };
    const Row rows[] = {
        // A 16-byte text covers registers 44 to 51.
        {2,
         "entry ConF_Name id=44 kind=string size=16 class=conf default=x block=0 offset=0\n"
         "entry ConF_Quick id=50 kind=int16 class=conf default=0 block=0 offset=16\n",
         "\"ConF_Quick\" and \"ConF_Name\" share register 50"},
        {2,
         "entry ConF_Name id=44 kind=string size=16 class=conf default=x block=0 offset=0\n"
         "entry ConF_Quick id=52 kind=int16 class=conf default=0 block=0 offset=16\n",
         ""},
        // The identification record, registers 200 to 207.
        {2, "entry Signal_State id=202 kind=int16 class=signal ro default=0\n",
         "\"Signal_State\" and \"identification record\" share register 202"},
        // A 32-bit entry takes two registers.
        {2,
         "entry PArA_Hours id=10 kind=int32 default=0 block=0 offset=0\n"
         "entry PArA_Next id=11 kind=int16 default=0 block=0 offset=4\n",
         "\"PArA_Next\" and \"PArA_Hours\" share register 11"},
        // Floats lie at the float base + 2 x id: value 5 of type 2 at 0x800A and 0x800B.
        {2,
         "entry PArA_F id=5 kind=float default=0 block=0 offset=0\n"
         "entry PArA_W id=32779 kind=int16 default=0 block=0 offset=4\n",
         "\"PArA_W\" and \"PArA_F\" share register 32779"},
        // The Sinta line's float area starts at 0x4000, its nameplate at 360 (20 registers).
        {42,
         "entry PArA_F id=5 kind=float default=0 block=0 offset=0\nentry PArA_W id=16395 kind=int16 default=0 block=0 "
         "offset=4\n",
         "share register 16395"},
        {42, "entry Signal_Lim id=362 kind=int16 class=signal ro default=0\n",
         "\"Signal_Lim\" and \"nameplate\" share register 362"},
        {2, "entry Signal_Lim id=362 kind=int16 class=signal ro default=0\n", ""},
        // The request window: four registers from the function offset (98 for type 2).
        {2, "entry ConF_W id=99 kind=int16 class=conf default=0 block=0 offset=0\n",
         "\"ConF_W\" and \"request window\" share register 99"},
        // Pages and programs in the high word keep entries apart; within one they clash.
        {2,
         "entry PArA_A.1 id=65546 kind=int16 default=0 block=0 offset=0\n"
         "entry PArA_A.2 id=131082 kind=int16 default=0 block=0 offset=2\n",
         ""},
        {2,
         "entry PArA_T.1 id=65580 kind=string size=16 default=x block=0 offset=0\n"
         "entry PArA_Q.1 id=65586 kind=int16 default=0 block=0 offset=16\n",
         "share register 50 of page 1"},
    };
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(Source(r.type, r.entries), "TT", f, error)) << error;
        const bool ok = famdata::CheckLine(f, error);
        if (*r.clash == 0) {
            EXPECT_TRUE(ok) << r.entries << error;
        } else {
            EXPECT_FALSE(ok) << r.entries;
            EXPECT_NE(error.find(r.clash), std::string::npos) << error;
            EXPECT_NE(error.find("type " + std::to_string(r.type)), std::string::npos) << error;
        }
    }
}

// The device memory travels through the request window only: a Modbus type whose layout has
// none (the Sinta system, function offset 0) is refused with a family that keeps values
// there, and accepted with "memory none"; an ISO 1745 type has no window either, and its
// driver never asks for the device memory.
TEST(FamilyLine, ATypeWithoutRequestWindowHasNoDeviceMemory)
{
    const std::string entry = "entry ConF_a id=1 kind=int16 class=conf default=0";
    struct Row
    {
        int type;
        std::string memory; // the statements of the device memory
        std::string placed; // the entry's placement
        bool ok;
    };
    const Row rows[] = {
        {1000, "block 0 address 0 length 8", " block=0 offset=0", false},
        {1040, "block 0 address 0 length 8", " block=0 offset=0", false},
        {1000, "memory none", "", true},
        {1042, "memory none", "", true},
        {1000, "block 0 address 0 length 8\narea ident 16 29", "", false},
        {2, "block 0 address 0 length 8", " block=0 offset=0", true},  // window at register 98
        {42, "block 0 address 0 length 8", " block=0 offset=0", true}, // the Sinta line: at 259
        {13, "block 0 address 0 length 8", " block=0 offset=0", true}, // ISO 1745
        {2, "memory none", "", true},
        // The Irv models are on no line: a simulation-only stem keeps the simulated EEPROM.
        {9, "block 0 address 0 length 8", " block=0 offset=0", false},
        {-9, "block 0 address 0 length 8", " block=0 offset=0", true},
    };
    for (const Row& r : rows) {
        const int type = std::abs(r.type); // negative: the stem is simulation-only
        const std::string source = "family T\nstem TT types " + std::to_string(type) + " versions 1" +
                                   (r.type < 0 ? " features simonly" : "") + "\n" + r.memory + "\n" + entry + r.placed +
                                   "\n";
        famdata::Family f;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(source, "TT", f, error)) << source << error;
        const bool ok = famdata::CheckLine(f, error);
        EXPECT_EQ(ok, r.ok) << source << error;
        if (!r.ok) {
            EXPECT_NE(error.find("type " + std::to_string(type) + " has no request window"), std::string::npos)
                << error;
            EXPECT_NE(error.find("memory none"), std::string::npos) << error;
        }
    }
}

TEST(FamilyLine, MapPlacesEachKindAndTheDeviceMemory)
{
    famdata::Family f;
    std::string error;
    ASSERT_TRUE(
        famdata::ParseFamily(Source(2, "entry PArA_B id=10 kind=byte default=0 block=0 offset=3\n"
                                       "entry PArA_F id=7 kind=float default=0 block=0 offset=4\n"
                                       "entry ConF_S id=20 kind=string size=3 class=conf default=x block=0 offset=8\n"
                                       "entry Signal_V id=250 kind=int16 class=signal ro default=0\n"),
                             "TT", f, error))
        << error;
    famdata::LineMap map;
    ASSERT_TRUE(famdata::BuildLineMap(f, famdata::LineLayoutOfType(2), map, error)) << error;
    const famdata::LineCell& b = map.cells.at(10);
    EXPECT_TRUE(b.eeprom);
    EXPECT_EQ(b.hi, -1);
    EXPECT_EQ(b.lo, 3) << "a byte entry is the low byte of its register";
    const famdata::LineCell& f0 = map.cells.at(0x8000 + 14);
    const famdata::LineCell& f1 = map.cells.at(0x8000 + 15);
    EXPECT_EQ(f0.hi, 4);
    EXPECT_EQ(f1.lo, 7);
    EXPECT_EQ(map.cells.at(21).hi, 10);
    EXPECT_EQ(map.cells.at(21).lo, -1) << "the odd text byte is padded";
    const famdata::LineCell& v = map.cells.at(250);
    EXPECT_FALSE(v.eeprom) << "a value outside the image lives in the unit's own memory";
    EXPECT_TRUE(v.readOnly);
    EXPECT_EQ(famdata::FloatRegister((1u << 16) | 301, 0x8000), (2u << 16) | (0x8000 + 602));
}

TEST(FamilyLine, ShippedFamiliesKeepTheirEntriesApart)
{
    std::vector<SShippedStem> shipped;
    std::string error;
    ASSERT_TRUE(ReadShippedStems(VASKORA_TEST_DEVICES_DIR, shipped, error)) << error;
    int checked = 0;
    for (const SShippedStem& s : shipped) {
        const std::string& source = s.source;
        const famdata::StemDef& stem = s.stem;
        famdata::Family f;
        ASSERT_TRUE(famdata::ParseFamily(source, stem.stem, f, error)) << error;
        EXPECT_TRUE(famdata::CheckLine(f, error)) << stem.stem << ": " << error;
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

} // namespace
