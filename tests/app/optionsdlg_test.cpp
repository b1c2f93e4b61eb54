// The options dialog: rows by edition and installed device support, OK writes the
// members of the options object (not the settings), Cancel nothing.
#include "app/optionsdlg.h"
#include "common/dialogtexts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/supporttable.h"
#include "platform/registry.h"
#include "ui/propertygrid.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds the options dialog from COptions objects filled by hand and checks its grid rows, and
// then what OK and Cancel leave behind. Install marks a device family as present, Create makes the
// rows from edition and families, and RowsOfGroup and FindRow look rows up by their text. Those
// lookups read labels from the resource module set at that moment, so it must be the language the
// grid was built in. SetUp chooses English.
class OptionsDlg : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceModule(dialogtest::LoadLanguage('E')); }
    void TearDown() override { SetResourceModule(nullptr); }

    // Several types can share a family, so the type is first turned into the family's index. A
    // type without one gives a negative index; the assertion then leaves this function before the
    // array is touched, but the calling test goes on.
    static void Install(COptions& options, int type)
    {
        const int list = supporttable::ListIndex(type);
        ASSERT_GE(list, 0);
        options.m_bFamilySupported[static_cast<size_t>(list)] = true;
    }

    // The labels of the rows under the group row with the text of nGroupText, up to the
    // next row of that group's level or above.
    static std::vector<std::string> RowsOfGroup(CPropertyGrid& grid, unsigned nGroupText)
    {
        const std::string title = LoadResString(nGroupText);
        std::vector<std::string> labels;
        int level = -1;
        // Row 0 holds the column headings, so the search starts at row 1, as it does in FindRow.
        for (int r = 1; r < grid.GetRows(); ++r) {
            const bool isGroup = grid.GetRowKind(r) == CPropertyGrid::ROW_GROUP;
            if (level < 0) {
                if (isGroup && grid.GetTextMatrix(r, 0) == title)
                    level = grid.GetRowOutlineLevel(r);
                continue;
            }
            if (isGroup && grid.GetRowOutlineLevel(r) <= level)
                break;
            labels.push_back(grid.GetTextMatrix(r, 0));
        }
        return labels;
    }

    // Group titles are passed over, so a setting with the same text as its group is still found.
    // The result is -1 when no row matches, which callers use to show that a row is absent.
    static int FindRow(CPropertyGrid& grid, unsigned nLabel, int nFrom = 1)
    {
        const std::string label = LoadResString(nLabel);
        for (int r = nFrom; r < grid.GetRows(); ++r)
            if (grid.GetRowKind(r) != CPropertyGrid::ROW_GROUP && grid.GetTextMatrix(r, 0) == label)
                return r;
        return -1;
    }
};

} // namespace

TEST_F(OptionsDlg, BrisaDeviceGroupHoldsOnlyTheSintaSwitchWhenItsFamilyIsInstalled)
{
    COptions options;
    options.m_bEditionBrisa = true;
    Install(options, TYPE_QV40);
    // QV40 is installed as well but must not appear: the group's expected list has a single label.
    Install(options, TYPE_SN40_C2);
    COptionsDlg dlg(options);
    ASSERT_TRUE(dlg.Create());
    CPropertyGrid& grid = *dlg.GetGrid();
    EXPECT_EQ(RowsOfGroup(grid, 62582), std::vector<std::string>{LoadResString(62288)});
    const int row = FindRow(grid, 62288);
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid.GetRowKind(row), CPropertyGrid::ROW_CHECK);
    EXPECT_TRUE(grid.IsCellEditable(row, 1));

    // The counterpart without the second family: the group has no rows left, although QV40 is
    // still installed.
    COptions without;
    without.m_bEditionBrisa = true;
    Install(without, TYPE_QV40);
    COptionsDlg dlgWithout(without);
    ASSERT_TRUE(dlgWithout.Create());
    EXPECT_TRUE(RowsOfGroup(*dlgWithout.GetGrid(), 62582).empty());
}

TEST_F(OptionsDlg, RowsFollowTheEditionAndTheInstalledSupport)
{
    COptions options; // the edition with the brand subgroups
    Install(options, TYPE_QV40);
    Install(options, TYPE_DOV); // one of the modular system's four families
    COptionsDlg dlg(options);
    ASSERT_TRUE(dlg.Create());
    CPropertyGrid& grid = *dlg.GetGrid();
    EXPECT_EQ(RowsOfGroup(grid, 63149), (std::vector<std::string>{LoadResString(62283), LoadResString(62330)}));
    EXPECT_TRUE(RowsOfGroup(grid, 63150).empty());
    EXPECT_TRUE(RowsOfGroup(grid, 63151).empty());
    EXPECT_EQ(FindRow(grid, 62287), -1) << "Sinta not installed";
    EXPECT_GT(FindRow(grid, 62610), 0) << "tooltips row";
    EXPECT_GT(FindRow(grid, 62625), 0) << "trend window row";
    const int startup = FindRow(grid, 62600);
    ASSERT_GT(startup, 0);
    // Six choices for the start here; the edition checked further down offers five. The row has to
    // be found first, since the count is asked for by row number.
    EXPECT_EQ(grid.GetListCount(startup, 1), 6);

    // The same options gain a family, and a second dialog is created to show it, as the rows are
    // made in Create.
    Install(options, TYPE_HLM6);
    COptionsDlg dlgHlm(options);
    ASSERT_TRUE(dlgHlm.Create());
    const auto tavuRows = RowsOfGroup(*dlgHlm.GetGrid(), 63151);
    // Looks for the one label and leaves other rows of the group open, unlike the exact lists
    // compared above.
    EXPECT_NE(std::find(tavuRows.begin(), tavuRows.end(), LoadResString(62399)), tavuRows.end());

    COptions ardomat;
    ardomat.m_bEditionArdomat = true;
    Install(ardomat, TYPE_QV40);
    COptionsDlg dlgArdomat(ardomat);
    ASSERT_TRUE(dlgArdomat.Create());
    CPropertyGrid& g2 = *dlgArdomat.GetGrid();
    EXPECT_EQ(FindRow(g2, 62283), -1) << "no device group";
    EXPECT_EQ(FindRow(g2, 62610), -1) << "no tooltips row";
    EXPECT_EQ(FindRow(g2, 62625), -1) << "no trend window row";
    EXPECT_GT(FindRow(g2, 62623), 0);
    EXPECT_EQ(g2.GetListCount(FindRow(g2, 62600), 1), 5) << "no wizard start";

    COptions pardell;
    pardell.m_bEditionPardell = true;
    Install(pardell, TYPE_HLMP);
    COptionsDlg dlgPardell(pardell);
    ASSERT_TRUE(dlgPardell.Create());
    CPropertyGrid& g3 = *dlgPardell.GetGrid();
    EXPECT_EQ(RowsOfGroup(g3, 62582), std::vector<std::string>{LoadResString(63161)});
    EXPECT_EQ(FindRow(g3, 62623), -1) << "the grid ends after the open windows";
    EXPECT_EQ(FindRow(g3, 62583), -1);
}

TEST_F(OptionsDlg, OkWritesTheMembersButNotTheSettingsAndCancelNothing)
{
    COptions options;
    Install(options, TYPE_QV40);
    // The starting values all differ from what change() sets, so each write can be seen: the
    // switch goes from off to on, tooltips from on to off, startup from 0 to 5 and the download
    // choice from 1 to 2.
    options.m_devSwitches[DEV_QV40] = false;
    options.m_bTooltipsParameter = true;
    options.m_nStartup = 0;
    options.m_bDownloadXcorr = 1;
    // Edits the grid and not the options, as a user would. Both halves of the test use it, so they
    // differ just in the button pressed.
    const auto change = [](COptionsDlg& dlg) {
        CPropertyGrid& grid = *dlg.GetGrid();
        grid.SetCellCheck(FindRow(grid, 62283), 1, true);
        grid.SetListSelection(FindRow(grid, 62610), 1, 0, false);
        grid.SetListSelection(FindRow(grid, 62600), 1, 5, false);
        grid.SetListSelection(FindRow(grid, 62587), 1, 2, false);
    };
    CRegistry& reg = CRegistry::Instance();
    // The stored value is noted before either dialog, with "absent" standing for no entry, so the
    // later comparison works whether or not one existed.
    const std::string before = reg.GetProfileString("Options", "DevQv40", "absent");

    {
        COptionsDlg dlg(options);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.GetGrid()->GetListSelection(FindRow(*dlg.GetGrid(), 62587), 1), 1u) << "loaded";
        change(dlg);
        dlg.GetItem<QPushButton>(IDCANCEL)->click();
        EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    }
    // The edits were made in the grid, so unchanged members show that nothing is copied before OK.
    EXPECT_FALSE(options.m_devSwitches[DEV_QV40]);
    EXPECT_TRUE(options.m_bTooltipsParameter);
    EXPECT_EQ(options.m_nStartup, 0);
    EXPECT_EQ(options.m_bDownloadXcorr, 1);

    {
        COptionsDlg dlg(options);
        ASSERT_TRUE(dlg.Create());
        change(dlg);
        dlg.GetItem<QPushButton>(IDOK)->click();
        EXPECT_EQ(dlg.GetResult(), IDOK);
    }
    EXPECT_TRUE(options.m_devSwitches[DEV_QV40]);
    EXPECT_FALSE(options.m_bTooltipsParameter);
    EXPECT_EQ(options.m_nStartup, 5);
    EXPECT_EQ(options.m_bDownloadXcorr, 2);
    // OK changed the switch in the options object, yet the stored value is the same as before:
    // saving is a separate step.
    EXPECT_EQ(reg.GetProfileString("Options", "DevQv40", "absent"), before);
    EXPECT_EQ(reg.GetProfileString("Options", "TooltipsParameter", "absent"), "absent");
    // The placement is kept under the window's name.
    EXPECT_FALSE(reg.GetProfileString("WindowSettings", "WindowPos.Options", "").empty());
}

TEST_F(OptionsDlg, TextsInEveryLanguageAndScreenshotsOfTheTavuEdition)
{
    COptions options;
    options.m_bEditionTavu = true;
    for (const int type : {TYPE_QV40, TYPE_QV50, TYPE_QV90, TYPE_HLM4, TYPE_HLM6, TYPE_SN40_C2})
        Install(options, type);
    COptionsDlg dlg(options);
    ASSERT_TRUE(dlg.Create());
    dialogtest::ExpectTextsInEveryLanguage(dlg);
    CPropertyGrid& grid = *dlg.GetGrid();
    // The resource text holds the headings of both columns parted by '|', and the first part
    // belongs to column 0: "Name|Value" would give "Name".
    EXPECT_EQ(grid.GetTextMatrix(0, 0), LoadResString(62866).substr(0, LoadResString(62866).find('|')));
    EXPECT_EQ(grid.GetColWidth(0), 3500);
    EXPECT_EQ(grid.GetColWidth(1), 2500);
    // Opens every group, so the screenshot shows the rows inside them.
    for (int r = 1; r < grid.GetRows(); ++r)
        if (grid.GetIsSubtotal(r))
            grid.SetIsCollapsed(r, 0);
    dlg.resize(520, 640);
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "options_tavu_E"));
    // Switched after the English dialog was built. Its grid keeps the English texts, which lets
    // the two first rows be compared below, while LoadResString now answers in German.
    SetResourceModule(dialogtest::LoadLanguage('G'));
    COptionsDlg german(options);
    ASSERT_TRUE(german.Create());
    CPropertyGrid& germanGrid = *german.GetGrid();
    EXPECT_EQ(germanGrid.GetTextMatrix(1, 0), LoadResString(62592));
    EXPECT_NE(germanGrid.GetTextMatrix(1, 0), grid.GetTextMatrix(1, 0)) << "the rows follow the language";
    german.resize(520, 640);
    EXPECT_TRUE(dialogtest::SaveScreenshot(german, "options_tavu_G"));
    // Asks whether the grid would show if its dialog were shown, so the dialog itself need not be
    // on the screen.
    EXPECT_TRUE(grid.isVisibleTo(&dlg));
}
