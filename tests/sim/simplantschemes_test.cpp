// The stored schemes of the built-in plant's settings: the registry layout, the round
// trip of a list that changes the model type, the names typed, deleting and listing.
#include "sim/simplantschemes.h"

#include "platform/registry.h"
#include "sim/plantmodel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The list constant picks the registry section: schemes built with kPlant are stored under
// Settings\SimPlant, those built with kDisturb under Settings\SimPlantDisturb.
constexpr int kPlant = CPlantModel::kPlantList;
constexpr int kDisturb = CPlantModel::kDisturbList;

CRegistry& Reg()
{
    return CRegistry::Instance();
}

// Schemes outlive the process in the current user's registry, so the fixture runs this before and
// after each test. The run before also removes what an aborted test left behind, which would
// otherwise show up in the key listings.
void Clear()
{
    for (const char* section : {CSimPlantSchemes::kPlantSection, CSimPlantSchemes::kDisturbSection})
        Reg().DeleteTree(HKey::CurrentUser, Reg().GetProfileKey(section));
}

// Three models stand for three channels, and index 0 is channel 1. The constructor uses EXPECT
// because the ASSERT macros contain a return and do not compile in a constructor.
struct Models
{
    std::array<CPlantModel, 3> m;
    Models()
    {
        for (CPlantModel& model : m) {
            // The language matters: the tests look up registry names by their English texts, such
            // as "Model type" and "Heating".
            EXPECT_TRUE(model.LoadTextLibrary(1)); // English
            model.Create();
        }
    }
};

class SimPlantSchemes : public ::testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
};

} // namespace

TEST_F(SimPlantSchemes, AListOfAnotherTypeRoundTripsThroughTheRegistry)
{
    Models a;
    // Channel 2 of another type with a value of that type; channel 1 with its defaults.
    a.m[1].GetParam().nModelType = 2;
    ASSERT_EQ(a.m[1].Validate(kPlant), 3);
    a.m[1].GetParam().aLag[0].dGain = 3.5;
    a.m[1].Validate(kPlant);
    const CSimPlantSchemes schemes(kPlant);
    // The count is 2 although the array holds three models, so Channel.03 must not appear below.
    ASSERT_TRUE(schemes.SaveAll("Oven", a.m.data(), 2));
    // Each entry a string value below "Values", each group a subkey named by its text.
    EXPECT_EQ(Reg().GetProfileString("Settings\\SimPlant\\Oven\\Channel.02\\Values", "Model type"), "2");
    EXPECT_EQ(Reg().GetProfileString("Settings\\SimPlant\\Oven\\Channel.01\\Values", "Model type"), "1");
    EXPECT_FALSE(Reg().KeyExists(HKey::CurrentUser, Reg().GetProfileKey("Settings\\SimPlant\\Oven\\Channel.03")));
    // EnumKeys returns subkeys only, so "Model type", a value in the same key, is not in the
    // expected list.
    EXPECT_EQ(Reg().EnumKeys(HKey::CurrentUser, Reg().GetProfileKey("Settings\\SimPlant\\Oven\\Channel.02\\Values")),
              (std::vector<std::string>{"Cooling", "Heating"}));

    // Fresh models start with type 1, so loading channel 2 has to change the type before the
    // stored gain has an entry to go into.
    Models b;
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(schemes.Load("Oven", c + 1, b.m[static_cast<size_t>(c)])) << c;
    EXPECT_EQ(b.m[0].GetParam().nModelType, 1);
    EXPECT_EQ(b.m[1].GetParam().nModelType, 2);
    EXPECT_DOUBLE_EQ(b.m[1].GetParam().aLag[0].dGain, 3.5) << "the second pass fills the new type's list";
    // A channel the scheme does not hold keeps its values.
    b.m[2].GetParam().dOffset = 0;
    EXPECT_FALSE(schemes.Load("Oven", 3, b.m[2]));
    EXPECT_EQ(b.m[2].GetParam().nModelType, 1);
    EXPECT_FALSE(schemes.Load("Nothing", 1, b.m[2]));
}

TEST_F(SimPlantSchemes, SavingAgainReplacesTheChannelsAndStandardIsNeverStored)
{
    Models a;
    const CSimPlantSchemes schemes(kDisturb);
    ASSERT_TRUE(schemes.SaveAll("Gusts", a.m.data(), 3));
    // Saving one channel over three must remove Channel.02 and Channel.03, or a later load would
    // still find their old values.
    ASSERT_TRUE(schemes.SaveAll("Gusts", a.m.data(), 1));
    EXPECT_EQ(Reg().EnumKeys(HKey::CurrentUser, Reg().GetProfileKey("Settings\\SimPlantDisturb\\Gusts")),
              (std::vector<std::string>{"Channel.01"}));
    EXPECT_FALSE(schemes.SaveAll("(Standard)", a.m.data(), 3));
    EXPECT_FALSE(schemes.SaveAll("(standard)", a.m.data(), 3));
    EXPECT_FALSE(Reg().KeyExists(HKey::CurrentUser, Reg().GetProfileKey("Settings\\SimPlantDisturb\\(Standard)")));
    EXPECT_FALSE(Reg().KeyExists(HKey::CurrentUser, Reg().GetProfileKey("Settings\\SimPlant\\Gusts")))
        << "the disturbance schemes have a section of their own";
}

TEST_F(SimPlantSchemes, UserSchemesLeaveOutTheBuiltInNamesAndDeleteTakesEveryChannel)
{
    Models a;
    const CSimPlantSchemes schemes(kPlant);
    // "(Previous)" can be saved, unlike "(Standard)", but UserSchemes leaves it out.
    for (const char* name : {"(Previous)", "Kiln", "Oven"})
        ASSERT_TRUE(schemes.SaveAll(name, a.m.data(), 3)) << name;
    EXPECT_EQ(schemes.UserSchemes(), (std::vector<std::string>{"Kiln", "Oven"}));
    EXPECT_TRUE(schemes.Delete("Kiln"));
    EXPECT_EQ(schemes.UserSchemes(), (std::vector<std::string>{"Oven"}));
    EXPECT_FALSE(Reg().KeyExists(HKey::CurrentUser, Reg().GetProfileKey("Settings\\SimPlant\\Kiln\\Channel.02")));
    EXPECT_FALSE(schemes.Delete("Kiln"));
    // Clear removed the section, so no last scheme is stored and the standard name is the
    // fallback.
    EXPECT_EQ(schemes.GetLastScheme(), "(Standard)");
    schemes.SetLastScheme("Oven");
    EXPECT_EQ(Reg().GetProfileString("Settings\\SimPlant", "LastSheme"), "Oven");
}

// SchemeName is static and the test stores nothing, so it needs no fixture.
TEST(SimPlantSchemeNames, TypedNamesBecomeSchemeNames)
{
    const struct
    {
        const char* typed;
        const char* name;
    } cases[] = {
        {"Oven", "Oven"},         {"  Oven 2 ", "Oven 2"}, {"(a.b", "_a_b"}, {"a(b)", "a(b)"},
        {"left\\right", "left_right"}, {"   ", ""},      {"", ""},        {"((x", "_(x"},
    };
    // Only a leading parenthesis is replaced: "((x" becomes "_(x" and "a(b)" stays, so a typed
    // name cannot match a built-in one such as "(Standard)". A backslash would split the registry
    // path into two keys.
    for (const auto& c : cases)
        EXPECT_EQ(CSimPlantSchemes::SchemeName(c.typed), c.name) << '"' << c.typed << '"';
}
