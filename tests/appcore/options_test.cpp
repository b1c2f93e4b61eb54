// COptions: first-start defaults, brand reloads, edition variants of Load and Save,
// edition flags, marker files.
#include "appcore/options.h"
#include "appcore/ownstrings.h"

#include "platform/paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks how program options are loaded, saved and varied by edition, and how the title shapes the
// settings key. The fixture deletes the stored options before a test, so Load meets a first start
// unless the test writes values beforehand. Tests pick an edition, run Load or Save, then look at
// the object and at the stored keys. The registry object, its profile root and the program folder
// variable are shared by the whole process, so tests that move the root or the folder put them
// back.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& reg = CRegistry::Instance();
        reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey("Options"));
    }
    void TearDown() override { g_options = COptions(); }

    // Tells a missing value from a stored 0, which matters when a test asks whether Save wrote a
    // key at all.
    static bool HasValue(const char* key)
    {
        uint32_t v = 0;
        auto& reg = CRegistry::Instance();
        return reg.GetDword(HKey::CurrentUser, reg.GetProfileKey("Options"), key, v);
    }
    // A result of -99 stands for a missing value.
    static int Value(const char* key) { return CRegistry::Instance().GetProfileInt("Options", key, -99); }
};

bool IsTavuSwitch(int i)
{
    return i == DEV_HLM4 || i == DEV_HLM6;
}

} // namespace

TEST_F(OptionsTest, FirstStartDefaults)
{
    COptions o;
    o.Load(false);
    for (int i = 0; i < DEV_SWITCH_COUNT; ++i) {
        // With nothing stored, the device switches start on, except the two TAVU ones, the OEM
        // Vuda one and the Pardell one.
        const bool expected = !(IsTavuSwitch(i) || i == DEV_OEM_VUDA || i == DEV_PARDELL);
        EXPECT_EQ(o.m_devSwitches[static_cast<size_t>(i)], expected) << DevSwitchKey(i);
    }
    EXPECT_TRUE(o.m_bVisibleNewInfo);
    EXPECT_FALSE(o.m_bVisibleOpenInfo);
    EXPECT_TRUE(o.m_bVisibleConnectionBargraf);
    EXPECT_FALSE(o.m_bVisibleConnectionTune);
    EXPECT_EQ(o.m_bWindowToolbar, 1);
    EXPECT_EQ(o.m_nStartup, 0);
    EXPECT_TRUE(o.m_bTooltipsParameter);
    EXPECT_TRUE(o.m_bBuiltInPlant);
    EXPECT_FALSE(o.m_bCustomerVariant);
}

TEST_F(OptionsTest, TavuOnlyBrandReloadsSwitches)
{
    COptions o;
    o.Load(false);
    auto& reg = CRegistry::Instance();
    // These three values leave TAVU as the only brand switched on. The reload then has to turn on
    // the two TAVU switches and turn off the others, the reverse of the state the first load left.
    reg.WriteProfileInt("Options", "DevBrandJvk", 0);
    reg.WriteProfileInt("Options", "DevBrandVuda", 0);
    reg.WriteProfileInt("Options", "DevBrandTavu", 1);
    o.m_nStartup = 4; // not touched by a switches-only load
    o.Load(true);
    EXPECT_EQ(o.m_nStartup, 4);
    // The Pardell switch is left out of the comparison, so this test fixes no value for it.
    for (int i = 0; i < DEV_SWITCH_COUNT; ++i)
        if (i != DEV_PARDELL) {
            EXPECT_EQ(o.m_devSwitches[static_cast<size_t>(i)], IsTavuSwitch(i)) << DevSwitchKey(i);
        }
}

TEST_F(OptionsTest, SaveAndLoadRoundTrip)
{
    COptions o;
    o.Load(false);
    // The three switches were on after the first-start load, so finding them off in the second
    // object proves that the values were stored and not just defaulted.
    o.m_devSwitches[DEV_QV94] = false;
    o.m_devSwitches[DEV_UJ31] = false;
    o.m_devSwitches[DEV_OEM_C] = false;
    o.m_nStartup = 3;
    o.m_strLastFile = "/home/u/plant.vkd";
    o.m_bVisibleConnectionTrend = true;
    o.m_bWindowToolbar = 2;
    o.Save();
    EXPECT_FALSE(HasValue("")); // the Pardell switch has no key of its own
    COptions r;
    r.Load(false);
    EXPECT_EQ(r.m_devSwitches, o.m_devSwitches);
    EXPECT_EQ(r.m_nStartup, 3);
    EXPECT_EQ(r.m_strLastFile, "/home/u/plant.vkd");
    EXPECT_TRUE(r.m_bVisibleConnectionTrend);
    EXPECT_EQ(r.m_bWindowToolbar, 2);
    EXPECT_EQ(Value("DevOemC"), 0);
}

TEST_F(OptionsTest, BrisaReadsAndSavesOnlyTheCommonGroup)
{
    auto& reg = CRegistry::Instance();
    // Stored as on, yet expected off after the load, because this edition does not read the
    // switch. Qv45 is read and its stored 0 is kept, and Uj20, which has no stored value, gets its
    // default of on.
    reg.WriteProfileInt("Options", "DevQv40", 1);
    reg.WriteProfileInt("Options", "DevQv45", 0);
    COptions o;
    o.SetEdition("brisa");
    ASSERT_TRUE(o.m_bEditionBrisa);
    o.Load(false);
    EXPECT_FALSE(o.m_devSwitches[DEV_QV40]);
    EXPECT_FALSE(o.m_devSwitches[DEV_QV45]);
    EXPECT_TRUE(o.m_devSwitches[DEV_UJ20]);
    EXPECT_FALSE(o.m_devSwitches[DEV_FY35]); // outside the common group
    // Removes the values written above, so the list below holds only what Save writes.
    reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey("Options"));
    o.Save();
    std::vector<std::string> saved;
    // Save also writes options that are not device switches; the "Dev" prefix keeps those out of
    // the list.
    for (const std::string& name : reg.EnumValues(HKey::CurrentUser, reg.GetProfileKey("Options")))
        if (name.rfind("Dev", 0) == 0)
            saved.push_back(name);
    // Sorted so that the comparison does not depend on the order in which the names are
    // enumerated.
    std::sort(saved.begin(), saved.end());
    const std::vector<std::string> common = {"DevFy45", "DevLp45", "DevQv45", "DevSinta40", "DevTx38",
                                             "DevUj20", "DevUj22", "DevUj25", "DevUj26",    "DevUj30",
                                             "DevUj31", "DevUj35", "DevUj36", "DevUj40",    "DevUj41",
                                             "DevUj42", "DevUj43", "DevUj44", "DevUj45",    "DevWd45"};
    EXPECT_EQ(saved, common);
}

TEST_F(OptionsTest, PardellSavesItsSwitchUnderHlm4Only)
{
    COptions o;
    o.SetEdition("Vaskora Pardell");
    o.Load(false);
    EXPECT_TRUE(o.m_devSwitches[DEV_PARDELL]);
    EXPECT_FALSE(o.m_devSwitches[DEV_QV40]); // nothing else is read
    o.Save();
    // The switch has no key of its own and is stored under the name of another one. DEV_HLM4 is
    // therefore skipped in the loop below along with DEV_PARDELL.
    EXPECT_EQ(Value("DevHlm4"), 1);
    for (int i = 0; i < DEV_SWITCH_COUNT; ++i)
        if (i != DEV_PARDELL && i != DEV_HLM4) {
            EXPECT_FALSE(HasValue(std::string(DevSwitchKey(i)).c_str())) << DevSwitchKey(i);
        }
    EXPECT_TRUE(HasValue("TooltipsParameter"));
}

TEST_F(OptionsTest, Vkm400SavesItsElevenSwitches)
{
    COptions o;
    o.SetEdition("VKM-400");
    o.Load(false);
    o.Save();
    int saved = 0;
    // The Pardell switch is passed over because its key name is empty.
    for (int i = 0; i < DEV_SWITCH_COUNT; ++i)
        if (i != DEV_PARDELL && HasValue(std::string(DevSwitchKey(i)).c_str()))
            ++saved;
    EXPECT_EQ(saved, 11);
    EXPECT_TRUE(HasValue("DevN280"));
    EXPECT_FALSE(HasValue("DevQv45"));
    EXPECT_EQ(o.m_strDeviceName1, "VKD-400");
}

TEST_F(OptionsTest, TooltipsOffInArdomatHalvexExpert)
{
    // Stored as on, so a result of off can only come from the edition. The TAVU object at the end
    // reads the same stored value and keeps it.
    CRegistry::Instance().WriteProfileInt("Options", "TooltipsParameter", 1);
    for (const char* title : {"Ardomat", "HALVEX202Config", "Vaskora Expert QV40-108"}) {
        COptions o;
        o.SetEdition(title);
        o.Load(false);
        EXPECT_FALSE(o.m_bTooltipsParameter) << title;
    }
    COptions o;
    o.SetEdition("TAVU Vadavoziduzi");
    o.Load(false);
    EXPECT_TRUE(o.m_bTooltipsParameter);
}

TEST(OptionsEdition, FlagsFromTitle)
{
    struct Row
    {
        const char* title;
        bool special, standard, help, halvex, halvexEdit;
    };
    // The rows show that the flags are not simple opposites: "VKM-400" is special and standard at
    // once. Letter case does not matter for the Halvex title, as "hALVEX202edit" is still
    // recognised.
    const Row rows[] = {
        {"Something else", false, true, true, false, false},  {"hALVEX202edit", true, false, false, true, true},
        {"HALVEX202Config", true, false, false, true, false}, {"VKM-400", true, true, true, false, false},
        {"TX38/10", true, false, false, false, false},        {"TAVU Vadavoziduzi", true, false, true, false, false},
    };
    for (const auto& r : rows) {
        COptions o;
        o.SetEdition(r.title);
        EXPECT_EQ(o.m_bSpecialEdition, r.special) << r.title;
        EXPECT_EQ(o.m_bStandardEdition, r.standard) << r.title;
        EXPECT_EQ(o.m_bHelpAvailable, r.help) << r.title;
        EXPECT_EQ(o.m_bEditionHalvex, r.halvex) << r.title;
        EXPECT_EQ(o.m_bEditionHalvexEdit, r.halvexEdit) << r.title;
        // Only the Halvex edit title gives a program without parameters, so both program flags are
        // checked against that one column.
        EXPECT_EQ(o.m_bProgramOnly, r.halvexEdit) << r.title;
        EXPECT_EQ(o.m_bProgramWithParams, !r.halvexEdit) << r.title;
    }
}

// A title is cut after its 64th character where it is shown and where it names the
// settings key: whole UTF-8 characters, no blank left at the end of a cut.
TEST(AppTitle, ALongTitleIsCutAfterItsSixtyFourthCharacter)
{
    const std::string a64(64, 'a');
    const std::string umlaut = "\xC3\xA4"; // one character, two bytes
    std::string umlauts;
    for (int i = 0; i < 70; ++i)
        umlauts += umlaut;
    struct SCase
    {
        std::string title, cut;
    };
    // The limit counts characters, not bytes: 70 umlauts take 140 bytes and are cut to 128, which
    // is 64 characters. Blanks are dropped after the cut: 60 letters and four blanks fill the 64
    // characters, and only the 60 letters remain.
    const SCase cases[] = {
        {"Vaskora", "Vaskora"},
        {a64, a64},
        {a64 + "b", a64},
        {std::string(600, 'x'), std::string(64, 'x')},
        {umlauts, umlauts.substr(0, 128)},
        {std::string(63, 'a') + umlaut + "tail", std::string(63, 'a') + umlaut},
        {std::string(60, 'a') + "    tail", std::string(60, 'a')},
        {std::string(64, 'a') + " ", std::string(64, 'a')},
        {"", ""},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CutAppTitle(c.title), c.cut) << c.title;
        EXPECT_EQ(CutAppTitle(c.cut), c.cut) << "a cut title stays as it is";
    }
    // A UTF-8 character takes at most four bytes, so this is the byte limit that follows from the
    // character limit.
    EXPECT_LE(AppTitle().size(), kMaxAppTitleChars * 4);
    EXPECT_FALSE(AppTitle().empty());
}

// A title too long for the settings file's key path still names a key that is saved:
// the key is the cut title.
TEST(OptionsStartup, ALongTitleNamesASettingsKeyThatCanBeSaved)
{
    auto& reg = CRegistry::Instance();
    // The title has 608 characters; the cut keeps "Vaskora " and 56 of the x, 64 in all.
    const std::string title = "Vaskora " + std::string(600, 'x');
    COptions o;
    o.InitForStartup(title);
    EXPECT_TRUE(o.m_bStandardEdition);
    EXPECT_EQ(reg.GetProfileKey("Options"), "Software\\Dravek\\" + CutAppTitle(title) + "\\Options");
    EXPECT_EQ(CutAppTitle(title).size(), kMaxAppTitleChars);
    reg.WriteProfileInt("Options", "Startup", 3);
    EXPECT_TRUE(reg.Save()) << reg.GetLastSaveError();
    EXPECT_FALSE(reg.LastSaveFailed());
    // Deletes the whole key of the long title, not just its options, and must come before the root
    // is changed, because the key path is built from the current root.
    reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey(""));
    reg.SetProfileRoot("", "Vaskora");
}

TEST(OptionsStartup, NeutralBrandingDropsTheCompanyKey)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vaskora-startup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string savedDir = std::getenv("VASKORA_PROGRAM_DIR") ? std::getenv("VASKORA_PROGRAM_DIR") : "";
    setenv("VASKORA_PROGRAM_DIR", dir.c_str(), 1);
    auto& reg = CRegistry::Instance();

    COptions o;
    o.InitForStartup("TAVU Vadavoziduzi");
    EXPECT_TRUE(o.m_bEditionTavu);
    EXPECT_FALSE(o.m_bNeutralBranding);
    EXPECT_EQ(o.m_strTemplateDir, dir.string() + "/Template/");
    EXPECT_EQ(reg.GetProfileKey("Options"), "Software\\Dravek\\TAVU Vadavoziduzi\\Options");

    // Written only after the first start-up, so that one runs without the marker and keeps the
    // company part of the key. The temporary stream closes at the end of the statement, so the
    // bytes are in the file before the next start-up looks for them.
    std::ofstream(dir / "VaskoraNeutral.dat", std::ios::binary) << "VNtr";
    COptions n;
    n.InitForStartup("Coriel");
    EXPECT_TRUE(n.m_bNeutralBranding);
    EXPECT_EQ(reg.GetProfileKey("Options"), "Software\\Coriel\\Options");

    // InitForStartup moved the profile root of the shared registry object; later tests expect it
    // back here.
    reg.SetProfileRoot("", "Vaskora");
    setenv("VASKORA_PROGRAM_DIR", savedDir.c_str(), 1);
    fs::remove_all(dir);
}

TEST(MarkerFile, FirstFourBytesDecide)
{
    const fs::path dir = fs::temp_directory_path() / ("vaskora-marker-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string savedDir = std::getenv("VASKORA_PROGRAM_DIR") ? std::getenv("VASKORA_PROGRAM_DIR") : "";
    setenv("VASKORA_PROGRAM_DIR", dir.c_str(), 1);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    // Content after the first four bytes is ignored.
    write("VaskTorel.dat", std::string("VTor") + "further content\n");
    write("VaskoraNeutral.dat", "VNt"); // three bytes
    write("vaskanyaddr.DAT", "VAny");   // other letter case
    write("VaskoraDSD.dat", "VTor");    // another file's value
    EXPECT_TRUE(IsMarkerFile(kMarkerCustomerFile, kMarkerCustomer));
    EXPECT_FALSE(IsMarkerFile(kMarkerNeutralFile, kMarkerNeutral));
    EXPECT_TRUE(IsMarkerFile(kMarkerAnyAddrFile, kMarkerAnyAddr));
    EXPECT_FALSE(IsMarkerFile(kMarkerDsdFile, kMarkerDsd));
    EXPECT_FALSE(IsMarkerFile(kMarkerSimExtFile, kMarkerSimExt)); // missing
    // The bytes 56 54 6F 72 spell "VTor" in file order, and the first one is the lowest byte of
    // the number.
    EXPECT_EQ(kMarkerCustomer, 0x726F5456u);                      // "VTor" little-endian

    CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey("Options"));
    COptions o;
    // The stored options were just deleted, so the customer flag, which is off on a plain first
    // start, comes from the marker file.
    o.Load(false);
    EXPECT_TRUE(o.m_bCustomerVariant);

    setenv("VASKORA_PROGRAM_DIR", savedDir.c_str(), 1);
    fs::remove_all(dir);
}
