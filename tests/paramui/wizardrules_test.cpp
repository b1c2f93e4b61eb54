// The set-up wizard's rules without a window: the navigation table, the sensor groups of
// the input page, the range table, the manual-mode values, and the parameter set the
// device page builds on the shipped support and the real device-library server.
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/wizardrules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One row of the table: page, key and type go into Navigate, the rest is what must come back. The
// members stand in the order in which the rows fill them, so a new member in the middle shifts
// every row. The last three count only where move is true; the zeros and None in the other rows
// are never compared.
struct SNavCase
{
    // Page and type are plain ints, so that rows can also ask about a page number 7 and a type -1.
    int page;
    unsigned key;
    int type;
    bool move;
    int target;
    unsigned buttons;
    EWizardHandOver handOver;
};

// Pins the whole route. The type decides only on Next from the scaling page: TYPE_FY35 leads to
// WIZ_PAGE_OUTPUT with Finish, TYPE_QV90 to WIZ_PAGE_CONTROLLER with Next, and the unknown type -1
// takes the controller route too.
TEST(WizardRules, NavigationTableByPageKeyAndDeviceType)
{
    // The buttons belong to the page arrived at, not the one left: BF for the two last pages,
    // output and manual, BN for those in between. The device page has Next alone.
    constexpr unsigned BN = WIZ_BTN_BACK | WIZ_BTN_NEXT;
    constexpr unsigned BF = WIZ_BTN_BACK | WIZ_BTN_FINISH;
    using H = EWizardHandOver;
    // Each Next that enters the scaling, output or controller page asks for that page to be set up
    // again, while each Back hands over None, so going back alone resets nothing.
    const SNavCase cases[] = {
        {WIZ_PAGE_DEVICE, WIZ_KEY_NEXT, TYPE_QV90, true, WIZ_PAGE_INPUT, BN, H::TakeDeviceSet},
        {WIZ_PAGE_DEVICE, WIZ_KEY_NEXT, TYPE_FY35, true, WIZ_PAGE_INPUT, BN, H::TakeDeviceSet},
        {WIZ_PAGE_INPUT, WIZ_KEY_NEXT, TYPE_QV90, true, WIZ_PAGE_SCALING, BN, H::ReinitScaling},
        // The output-only types leave the scaling page for the output page and end there.
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, TYPE_FY45, true, WIZ_PAGE_OUTPUT, BF, H::ReinitOutput},
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, TYPE_WD45, true, WIZ_PAGE_OUTPUT, BF, H::ReinitOutput},
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, TYPE_FY35, true, WIZ_PAGE_OUTPUT, BF, H::ReinitOutput},
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, TYPE_FY35X, true, WIZ_PAGE_OUTPUT, BF, H::ReinitOutput},
        // Every other type goes through the controller and manual-mode pages.
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, TYPE_QV90, true, WIZ_PAGE_CONTROLLER, BN, H::ReinitController},
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, TYPE_QV45, true, WIZ_PAGE_CONTROLLER, BN, H::ReinitController},
        {WIZ_PAGE_SCALING, WIZ_KEY_NEXT, -1, true, WIZ_PAGE_CONTROLLER, BN, H::ReinitController},
        {WIZ_PAGE_CONTROLLER, WIZ_KEY_NEXT, TYPE_QV90, true, WIZ_PAGE_MANUAL, BF, H::None},
        {WIZ_PAGE_CONTROLLER, WIZ_KEY_PRIOR, TYPE_QV90, true, WIZ_PAGE_SCALING, BN, H::None},
        {WIZ_PAGE_SCALING, WIZ_KEY_PRIOR, TYPE_FY35, true, WIZ_PAGE_INPUT, BN, H::None},
        {WIZ_PAGE_INPUT, WIZ_KEY_PRIOR, TYPE_QV90, true, WIZ_PAGE_DEVICE, WIZ_BTN_NEXT, H::None},
        {WIZ_PAGE_OUTPUT, WIZ_KEY_PRIOR, TYPE_FY35, true, WIZ_PAGE_SCALING, BN, H::None},
        {WIZ_PAGE_MANUAL, WIZ_KEY_PRIOR, TYPE_QV90, true, WIZ_PAGE_CONTROLLER, BN, H::None},
        // No move: the first page has no Back, the last pages no Next, other keys nothing.
        {WIZ_PAGE_DEVICE, WIZ_KEY_PRIOR, TYPE_QV90, false, 0, 0, H::None},
        {WIZ_PAGE_MANUAL, WIZ_KEY_NEXT, TYPE_QV90, false, 0, 0, H::None},
        {WIZ_PAGE_OUTPUT, WIZ_KEY_NEXT, TYPE_FY35, false, 0, 0, H::None},
        {WIZ_PAGE_INPUT, 0x0D, TYPE_QV90, false, 0, 0, H::None},
        {7, WIZ_KEY_NEXT, TYPE_QV90, false, 0, 0, H::None},
    };
    for (const SNavCase& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " key " + std::to_string(c.key) + " type " +
                     std::to_string(c.type));
        const SWizardMove m = CWizardRules::Navigate(c.page, c.key, c.type);
        EXPECT_EQ(m.m_bMove, c.move);
        // For a refused move only the flag is checked; what Navigate leaves in the other members
        // is not fixed by this test.
        if (!c.move)
            continue;
        EXPECT_EQ(m.m_nPage, c.target);
        EXPECT_EQ(m.m_nButtons, c.buttons);
        EXPECT_EQ(m.m_handOver, c.handOver);
    }
}

// The group comes from how the text begins, and the shown text loses only a "TC " prefix: "TC J
// Fe-CuNi" is listed as "J Fe-CuNi". That prefix matches in any case, but "PT100" does not, since
// "Pt100" gives -1.
TEST(WizardRules, SensorTextsGoToTheirListsByTheirBeginnings)
{
    struct SCase
    {
        const char* text;
        int group;
        const char* shown;
    };
    // The accented text is split into two literals because the c of "ciale" is a hex digit and
    // would otherwise be read as part of the escape \xA9.
    const SCase cases[] = {
        {"TC J Fe-CuNi", WIZ_GROUP_THERMOCOUPLE, "J Fe-CuNi"},
        {"tc B Pt30Rh-Pt6Rh", WIZ_GROUP_THERMOCOUPLE, "B Pt30Rh-Pt6Rh"}, // any case
        {"TCX", -1, ""},                                                 // no blank
        {"Ter thermocouple, customer table", WIZ_GROUP_THERMOCOUPLE, "Ter thermocouple, customer table"},
        {"ter", -1, ""},
        {"PT100 -200...850 °C", WIZ_GROUP_PT100, "PT100 -200...850 °C"},
        {"Pt100", -1, ""},
        {"special characteristic", WIZ_GROUP_SPECIAL, "special characteristic"},
        {"sp\xC3\xA9"
         "ciale Kennlinie",
         WIZ_GROUP_SPECIAL,
         "sp\xC3\xA9"
         "ciale Kennlinie"},
        {"Spezial", -1, ""},
        {"sp", -1, ""},
        {"4...20 mA", -1, ""},
        {"", -1, ""},
    };
    for (const SCase& c : cases) {
        // Starts non-empty, so the rows that expect "" prove that a text without a group clears
        // the output.
        std::string shown = "x";
        EXPECT_EQ(CWizardRules::SensorGroupOfText(c.text, &shown), c.group) << c.text;
        EXPECT_EQ(shown, c.shown) << c.text;
    }
    EXPECT_EQ(CWizardRules::FixedSensorType(WIZ_GROUP_4_20MA), 23);
    EXPECT_EQ(CWizardRules::FixedSensorType(WIZ_GROUP_0_20MA), 30);
    EXPECT_EQ(CWizardRules::FixedSensorType(WIZ_GROUP_0_10V), 40);
    // These groups offer a list instead of one fixed type, and 6 and -1 are no groups at all; all
    // give -1. The casts keep one element type in the braced list, which the loop needs.
    for (const int g : {int(WIZ_GROUP_THERMOCOUPLE), int(WIZ_GROUP_PT100), int(WIZ_GROUP_SPECIAL), 6, -1})
        EXPECT_EQ(CWizardRules::FixedSensorType(g), -1) << g;
}

// SensorRange has three outcomes: a pair from the table, 0 to 100 for a type it does not know, and
// false for 30 and 40, whose range the caller must take from the scaling.
TEST(WizardRules, RangesBySensorTypeOnBothPages)
{
    struct SCase
    {
        int sensor;
        // low and high are expected with the second argument false (controller page), outLow and
        // outHigh with true (output page).
        float low, high, outLow, outHigh;
    };
    // Type 22 gives -200 to 200 for the set point but -200 to 850 for the output. The last four
    // types have no range of their own and get 0 to 100, even -1, so an unknown sensor is not an
    // error.
    const SCase cases[] = {
        {0, -100, 900, -100, 900},   {1, -100, 1200, -100, 1200}, {2, -100, 1350, -100, 1350},
        {3, -100, 1300, -100, 1300}, {4, 0, 1760, 0, 1760},       {5, 0, 1760, 0, 1760},
        {6, -200, 400, -200, 400},   {7, 0, 2315, 0, 2315},       {8, 0, 2315, 0, 2315},
        {9, -100, 1000, -100, 1000}, {10, 0, 1820, 0, 1820},      {20, -200, 100, -200, 100},
        {21, -200, 850, -200, 850},  {22, -200, 200, -200, 850}, // the one row whose pages differ
        {11, 0, 100, 0, 100},        {23, 0, 100, 0, 100},        {50, 0, 100, 0, 100},
        {-1, 0, 100, 0, 100},
    };
    for (const SCase& c : cases) {
        // No row has 1 as a limit, so a call that returned true without writing its results would
        // fail here.
        float lo = 1, hi = 1;
        ASSERT_TRUE(CWizardRules::SensorRange(c.sensor, false, lo, hi)) << c.sensor;
        EXPECT_EQ(lo, c.low) << c.sensor;
        EXPECT_EQ(hi, c.high) << c.sensor;
        ASSERT_TRUE(CWizardRules::SensorRange(c.sensor, true, lo, hi)) << c.sensor;
        EXPECT_EQ(lo, c.outLow) << c.sensor;
        EXPECT_EQ(hi, c.outHigh) << c.sensor;
    }
    // The standard signals take their ranges from the scaling.
    for (const int s : {30, 40}) {
        // After false, lo must still hold its 7: the caller's value is left alone.
        float lo = 7, hi = 7;
        EXPECT_FALSE(CWizardRules::SensorRange(s, false, lo, hi)) << s;
        EXPECT_FALSE(CWizardRules::SensorRange(s, true, lo, hi)) << s;
        EXPECT_EQ(lo, 7);
    }
    EXPECT_EQ(CWizardRules::ScalingInputHigh(30), 20);
    EXPECT_EQ(CWizardRules::ScalingInputHigh(40), 10);
    // A negative result means that the sensor has no scaling input limit. Type 23 is such a case
    // although it is a current signal, and only the sign is fixed here.
    EXPECT_LT(CWizardRules::ScalingInputHigh(23), 0);
}

TEST(WizardRules, OutputsAndManualModeValues)
{
    EXPECT_EQ(CWizardRules::OutputCount(TYPE_FY45), 2);
    EXPECT_EQ(CWizardRules::OutputCount(TYPE_QV45), 2);
    EXPECT_EQ(CWizardRules::OutputCount(TYPE_QV90), 3);
    // The result always differs from the output passed in and is 1 or 2, so it also exists on the
    // types with two outputs.
    EXPECT_EQ(CWizardRules::OtherOutput(1), 2);
    EXPECT_EQ(CWizardRules::OtherOutput(2), 1);
    EXPECT_EQ(CWizardRules::OtherOutput(3), 1);
    // Each row is the pair cntr, logi for one choice. Choice 3 gives 1 and 2, the values the
    // wizard test reads back from the server after clicking the manual page's radio 3. Choices 4
    // and 5 share a pair.
    const int expected[6][2] = {{0, -1}, {1, 0}, {1, 6}, {1, 2}, {1, 5}, {1, 5}};
    for (int choice = 0; choice < 6; ++choice) {
        // -9 is in no row, so both values must be written for every choice, including the -1 of
        // choice 0.
        int cntr = -9, logi = -9;
        CWizardRules::ManualValues(choice, cntr, logi);
        EXPECT_EQ(cntr, expected[choice][0]) << choice;
        EXPECT_EQ(logi, expected[choice][1]) << choice;
    }
}

class WizardSet : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, because CreateSet gives no set for a type whose
    // support was not detected. The plain WizardRules tests above use only fixed rules and need
    // none of this.
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
    }
};

// The device page's set is connected, holds the entries and carries the fresh identity;
// a type without support gives none.
TEST_F(WizardSet, CreatedForInstalledTypesOnly)
{
    for (const int type : {TYPE_QV90, TYPE_QV90P, TYPE_FY35, TYPE_WD45}) {
        SCOPED_TRACE(type);
        auto pSet = CWizardRules::CreateSet(type);
        ASSERT_NE(pSet, nullptr);
        EXPECT_EQ(pSet->m_Device.m_nType, type);
        EXPECT_EQ(pSet->m_Device.m_nOpVersion, CDeviceType::FindSupportVersion(type, 0));
        EXPECT_TRUE(pSet->m_Server.IsConnected());
        ASSERT_NE(pSet->FindEntry("ConF_InP1_StYP"), nullptr);
        ASSERT_NE(pSet->FindEntry("PArA_InP1_tF"), nullptr);
        // The flag is compared with 0 first, so any non-zero value counts as set. It must be on
        // for TYPE_FY35 and TYPE_WD45 and off for the two Qv90 types.
        EXPECT_EQ(pSet->m_Device.m_bIsSintaLine != 0, type == TYPE_FY35 || type == TYPE_WD45);
    }
    // Version 0 stands for no installed support, and CreateSet answers the same case with a null
    // pointer, which callers have to check.
    EXPECT_EQ(CDeviceType::FindSupportVersion(TYPE_IRV3, 0), 0);
    EXPECT_EQ(CWizardRules::CreateSet(TYPE_IRV3), nullptr);
}

// The shipped sensor types: the Qv90 family's cover every row of the range table, the
// standard signals and a type outside it; both families have the three fixed groups;
// every list group has texts.
TEST_F(WizardSet, ShippedSensorTypesCoverTheRangeTable)
{
    // The sensor types with a row of their own in the range table. Keep it in step with the cases
    // of RangesBySensorTypeOnBothPages; 11, 23 and 50 are left out because they get the general 0
    // to 100.
    const std::set<int> table{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 22};
    for (const int type : {TYPE_QV90, TYPE_FY35}) {
        SCOPED_TRACE(type);
        auto pSet = CWizardRules::CreateSet(type);
        ASSERT_NE(pSet, nullptr);
        CParamEntry* e = pSet->FindEntry("ConF_InP1_StYP");
        ASSERT_NE(e, nullptr);
        std::set<int> values;
        std::set<int> groups;
        int value = 0;
        std::string text;
        for (bool ok = e->FirstEnum(value, &text); ok; ok = e->NextEnum(value, &text)) {
            values.insert(value);
            // Texts of no list group, such as "4...20 mA", put -1 into the set; that does no harm,
            // as only the three list groups are looked up.
            groups.insert(CWizardRules::SensorGroupOfText(text, nullptr));
        }
        // The numbers FixedSensorType returns. A family lacking one would leave the input page
        // with a radio button whose type the device does not know.
        for (const int fixed : {23, 30, 40})
            EXPECT_TRUE(values.count(fixed)) << fixed;
        for (const int g : {WIZ_GROUP_THERMOCOUPLE, WIZ_GROUP_PT100, WIZ_GROUP_SPECIAL})
            EXPECT_TRUE(groups.count(g)) << g;
        // Only this family has to cover the full table; the other is held to the fixed types and
        // the list groups above.
        if (type == TYPE_QV90) {
            for (const int row : table)
                EXPECT_TRUE(values.count(row)) << row;
            // Looks for a type that reaches the 0 to 100 fallback without being a fixed one: 11 or
            // 50 would do, while 21 is in the table and 23 is fixed.
            bool bOther = false;
            for (const int v : values)
                bOther = bOther || (!table.count(v) && v != 23 && v != 30 && v != 40);
            EXPECT_TRUE(bOther) << "a sensor type outside the table";
        }
    }
}

} // namespace
