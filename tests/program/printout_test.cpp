// The sections a device offers to the printout, the root section by edition, the
// program number of a section name and the pagination of a printout without pages.
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/shippeddevice.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "program/printpager.h"
#include "program/printsections.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace printsect;

// Each test gets a fresh m_set and fills it through Open; the global options, device types and
// language are prepared once for the suite and shared.
class PrintSectionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    // An ASSERT in here returns from this function only, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would run on with a half-opened set.
    void Open(CDeviceType d)
    {
        m_set.m_Device = d;
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        m_set.UpdateAvailability();
    }
    CParamSet m_set;
};

TEST_F(PrintSectionsTest, ProgrammerWithBusOptionTwoOffersItsPrograms)
{
    CDeviceType d = testutil::ShippedDevice(TYPE_QV90P, 2);
    d.m_nSwOption = 2;
    ASSERT_NO_FATAL_FAILURE(Open(d));
    ASSERT_EQ(m_set.m_nProgCount, 16);
    // The vectors must match in order as well as content. A program's id carries its number from
    // bit 16 up, so program 1 is 65536 + kProgram.
    std::vector<uint32_t> expected = {kDevicePage, kConfiguration};
    for (uint32_t p = 1; p <= 16; ++p)
        expected.push_back((p << 16) | kProgram);
    expected.insert(expected.end(), {kLevelLists, kFieldbus, kConnectors});
    EXPECT_EQ(OfferedSections(m_set), expected);
}

TEST_F(PrintSectionsTest, DeviceWithoutProgrammerOffersNoProgram)
{
    ASSERT_NO_FATAL_FAILURE(Open(testutil::ShippedDevice(TYPE_QV90)));
    const std::vector<uint32_t> offered = OfferedSections(m_set);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), kDevicePage);
    EXPECT_EQ(offered.back(), kConnectors);
    // Compares the string part, since a numbered program such as (1 << 16) | kProgram differs from
    // the bare kProgram and would slip through.
    for (uint32_t id : offered)
        EXPECT_NE(StringOf(id), kProgram);
}

TEST(PrintSections, RootSectionByEdition)
{
    struct SCase
    {
        bool edit, only, withParams;
        const char* root;
    };
    // Without the edit flag the root is root.data although both other flags are set. With it, the
    // program number 4 is appended only where m_bProgramOnly is set; the last row gets the nopara
    // root in spite of withParams.
    const SCase cases[] = {{false, true, true, "root.data"},
                           {true, true, true, "root.prog_4"},
                           {true, true, false, "root.prog_nopara_4"},
                           {true, false, true, "root.prog_nopara"}};
    for (const SCase& c : cases) {
        COptions o;
        o.m_bEditionHalvexEdit = c.edit;
        o.m_bProgramOnly = c.only;
        o.m_bProgramWithParams = c.withParams;
        EXPECT_EQ(RootSection(o, 4), c.root) << c.edit << c.only << c.withParams;
    }
}

TEST(PrintSections, ProgramOfSectionName)
{
    // The digits are read as a whole, so PROG12 gives 12 and not 2; a name without digits, or an
    // empty one, gives 0.
    const std::pair<const char*, int> cases[] = {
        {"PRG_PROG12", 12}, {"PRG_PROG3", 3}, {"PROG_G3", 3}, {"PRG_PROG", 0}, {"", 0}};
    for (const auto& [name, program] : cases)
        EXPECT_EQ(ProgramOfSection(name), program) << name;
    // Channel 1 packs to 1 * 65536 + 62771 = 128307, and IndexOf gets the 1 back.
    EXPECT_EQ(IndexOf(MakeId(kChannel, 1)), 1);
    EXPECT_EQ(MakeId(kChannel, 1), 128307u) << "channel 1 of 62771 is kept as Item.128307";
}

// A row that records what reaches the page.
class CRecordingRow : public CPrintSurface
{
public:
    struct SCell
    {
        int page, y, col;
        std::string text;
    };
    void SetFont(const char*, int, bool) override {}
    void SetColWidths(const char*) override {}
    void SetAlignments(const char*) override {}
    void SetColors(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void SetMargins(int, int, int, int) override {}
    void SetBorders(int, int, int, int, int) override {}
    int GetTotalWidth() const override { return 9000; }
    void Draw() override
    {
        if (!m_bSuppress)
            ++m_nFrames;
    }
    // A suppressed call returns 0 and a measuring call returns the height of 200; neither is
    // recorded, so m_cells holds just what was drawn on the page.
    int DrawCell(int nCol, const std::string& text, bool, bool bMeasure) override
    {
        if (m_bSuppress)
            return 0;
        if (!bMeasure)
            m_cells.push_back({*m_pPage, m_y, nCol, text});
        return 200;
    }
    void DrawGraph(CProgGraph&, int, int, int, int) override {}
    // Points at the pager's page counter, so each cell is stored with the page current at that
    // moment. It must be set before a cell is drawn, which the CTestPager constructor does.
    int* m_pPage = nullptr;
    int m_nFrames = 0;
    std::vector<SCell> m_cells;
};

class CTestPager : public CPrintPager
{
public:
    explicit CTestPager(CRecordingRow* pRow) : CPrintPager(pRow), m_rec(pRow)
    {
        pRow->m_pPage = &m_nPage;
        m_nPageWidth = 9000;
        m_nPageHeight = 3000; // room for a few rows: header bottom 600, rows of 300
    }
    // Lays out nRows rows (a new page where one does not fit) and nGaps section starts.
    int Layout(int nTarget, int nRows, bool bSectionAtEnd)
    {
        BeginPass(nTarget);
        // Opens page 1 whatever the position; NewPage(1) in the loop breaks only when another row
        // does not fit. That check comes before the cell is drawn, so the cell lands on the new
        // page.
        NewPage(0);
        for (int i = 0; i < nRows; ++i) {
            NewPage(1);
            m_pRow->DrawCell(0, "row " + std::to_string(i));
            m_pRow->Advance(100);
        }
        if (bSectionAtEnd)
            StartSection();
        return EndPass();
    }
    CRecordingRow* m_rec;

protected:
    // Advance(200) is two rows of 300, so the rows of a page start at 600. m_nHeaderBottom keeps
    // that position for the tests to compare with m_y.
    void PageHeader(int nPage) override
    {
        m_pRow->m_y = 0;
        m_pRow->DrawCell(0, "page " + std::to_string(nPage));
        m_pRow->Advance(200);
        m_nHeaderBottom = m_pRow->m_y;
    }
};

TEST(PrintPager, RowsBreakToNewPagesAndOnlyTheTargetPageDraws)
{
    CRecordingRow row;
    CTestPager pager(&row);
    // A page holds rows while y + 300 + 450 <= 3000: from 600 rows at 600..1950, 6 rows.
    EXPECT_EQ(pager.Layout(0, 13, false), 3);
    EXPECT_TRUE(row.m_cells.empty()) << "the counting pass draws nothing";

    // The 13 rows fall as 6, 6 and 1, so page 2 holds its header and rows 6 to 11. The pass still
    // runs on to page 3, which is why the flags below describe that page.
    pager.Layout(2, 13, false);
    std::vector<std::string> texts;
    for (const auto& c : row.m_cells) {
        EXPECT_EQ(c.page, 2);
        texts.push_back(c.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"page 2", "row 6", "row 7", "row 8", "row 9", "row 10", "row 11"}));
    EXPECT_FALSE(pager.m_bOnPage) << "page 3 is not the requested one";
    EXPECT_TRUE(pager.m_bPastPage) << "page 3 begun after the requested one";
}

TEST(PrintPager, EmptyLastPageIsNotCounted)
{
    CRecordingRow row;
    CTestPager pager(&row);
    // 12 rows fill two pages exactly; a section starting then opens a third page that
    // holds only its header.
    EXPECT_EQ(pager.Layout(0, 12, true), 2);
    // Row 13 stands on page 3; the section start then opens page 4 with a header alone, and that
    // one is left out.
    EXPECT_EQ(pager.Layout(0, 13, true), 3) << "a page with rows on it counts";
}

TEST(PrintPager, GapAndSectionStartLeaveAnEmptyPageAlone)
{
    CRecordingRow row;
    CTestPager pager(&row);
    pager.BeginPass(0);
    pager.NewPage(0);
    pager.NewPage(0);
    ASSERT_EQ(pager.m_nPage, 2);
    ASSERT_TRUE(pager.IsPageEmpty());
    pager.Gap();
    pager.StartSection();
    EXPECT_EQ(pager.m_nPage, 2);
    EXPECT_EQ(row.m_y, pager.m_nHeaderBottom);
    // Advance moves m_y in a counting pass too. One row of 300 and the gap of 300 give the 600
    // below, and the page is no longer empty, so StartSection now opens page 3.
    row.Advance(100);
    pager.Gap();
    EXPECT_EQ(row.m_y, pager.m_nHeaderBottom + 600);
    pager.StartSection();
    EXPECT_EQ(pager.m_nPage, 3);
}

TEST(PrintPager, AdvanceRoundsAsMulDiv)
{
    CRecordingRow row;
    // The argument is a percentage of the row height: 10 % of the initial 300 is 30, and of 480 it
    // is 48.
    EXPECT_EQ(row.Advance(10), 30);
    row.SetRowHeight(480);
    EXPECT_EQ(row.Advance(10), 48);
    row.SetRowHeight(305);
    EXPECT_EQ(row.Advance(10), 31) << "30.5 rounds away from zero";
}

} // namespace
