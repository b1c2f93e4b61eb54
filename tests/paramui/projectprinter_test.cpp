// The project printout composed through a recording row: page header and footer, the
// device page, the configuration passes and the program pages, without the GUI.
#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/projectprinter.h"
#include "program/printsections.h"
#include "program/progsegments.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace printsect;

// A row that records what reaches the requested page: frames (with the row height) and
// cells (with the column widths in force). A measured text is 200 twips per line.
class CRecordingRow : public CPrintSurface
{
public:
    struct SCell
    {
        int y, col;
        std::string text, widths;
    };
    void SetFont(const char*, int, bool) override {}
    void SetColWidths(const char* pszWidths) override { m_strWidths = pszWidths; }
    void SetAlignments(const char*) override {}
    void SetColors(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void SetMargins(int, int, int, int) override {}
    void SetBorders(int, int, int, int, int) override {}
    int GetTotalWidth() const override { return 9000; }
    void Draw() override
    {
        if (!m_bSuppress)
            m_frames.push_back({m_y, m_nHeight});
    }
    int DrawCell(int nCol, const std::string& text, bool, bool bMeasure) override
    {
        if (bMeasure)
            return 200 * static_cast<int>(1 + std::count(text.begin(), text.end(), '\n'));
        if (m_bSuppress)
            return 0;
        m_cells.push_back({m_y, nCol, text, m_strWidths});
        return 200;
    }
    void DrawGraph(CProgGraph& graph, int, int y, int, int) override
    {
        if (!m_bSuppress)
            m_graphs.push_back({y, graph.m_nPoints});
    }
    void Clear()
    {
        m_frames.clear();
        m_cells.clear();
        m_graphs.clear();
    }
    // The row of cells at y, column by column.
    std::vector<std::string> RowAt(int y) const
    {
        std::vector<std::string> row;
        for (const SCell& c : m_cells)
            if (c.y == y) {
                row.resize(std::max<size_t>(row.size(), static_cast<size_t>(c.col) + 1));
                row[static_cast<size_t>(c.col)] = c.text;
            }
        return row;
    }
    const SCell* Find(const std::string& text) const
    {
        for (const SCell& c : m_cells)
            if (c.text == text)
                return &c;
        return nullptr;
    }
    std::string m_strWidths;
    std::vector<std::pair<int, int>> m_frames;
    std::vector<SCell> m_cells;
    std::vector<std::pair<int, int>> m_graphs;
};

std::string Res(unsigned id)
{
    CLocString s;
    s.LoadRes(id);
    return s;
}

class ProjectPrinterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void Open(CDeviceType d)
    {
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, d));
        m_printer.m_pRow = &m_row;
        // A4 portrait from 25 mm left and 20 mm top, as the page set-up gives it.
        m_printer.m_nPageWidth = 9071;
        m_printer.m_nPageHeight = 14570;
        m_printer.SetParamSet(&m_set);
        m_printer.m_strDocTitle = "Q90P.vkp";
        m_printer.m_strAppTitle = "TAVU";
        m_printer.m_strTime = "15.12.2026 10:00";
    }
    void OpenProgrammer()
    {
        CDeviceType d = paramtest::ShippedDevice(TYPE_QV90P, 2);
        d.m_nSwOption = 2;
        ASSERT_NO_FATAL_FAILURE(Open(d));
        ASSERT_EQ(m_set.m_nProgCount, 16);
    }
    // Composes page n after counting; the recorded row holds that page.
    void Page(int n)
    {
        m_printer.ComposePages(0);
        m_row.Clear();
        m_printer.ComposePages(n);
    }
    CParamSet m_set;
    CRecordingRow m_row;
    CProjectPrinter m_printer;
};

TEST_F(ProjectPrinterTest, HeaderAndFooterOfEveryPage)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    m_printer.m_aChosen = OfferedSections(m_set);
    const int pages = m_printer.ComposePages(0);
    ASSERT_GE(pages, 5);
    m_row.Clear();
    m_printer.ComposePages(2);
    const CRecordingRow::SCell* title = m_row.Find("Q90P.vkp");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->y, 0);
    EXPECT_EQ(title->widths, "6071, 3000");
    CLocString footer;
    footer.FormatRes(62809, 2, pages);
    const CRecordingRow::SCell* f = m_row.Find(footer);
    ASSERT_NE(f, nullptr) << footer;
    EXPECT_EQ(f->y, 14270);
    EXPECT_EQ(f->col, 1);
    EXPECT_EQ(m_row.RowAt(14270), (std::vector<std::string>{"15.12.2026 10:00", footer}));
    for (const auto& c : m_row.m_cells)
        EXPECT_LE(c.y, 14270) << c.text << " below the footer";
    m_row.Clear();
    m_printer.ComposePages(pages + 1);
    EXPECT_TRUE(m_row.m_cells.empty()) << "nothing beyond the last page";
}

TEST_F(ProjectPrinterTest, DevicePageRowsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(Open(paramtest::ShippedDevice(TYPE_QV90)));
    m_set.m_strDescription = "first line\nsecond line\nthird line";
    m_printer.m_aChosen = {MakeId(kDevicePage, 0)};
    Page(1);
    std::vector<std::string> labels;
    for (const auto& c : m_row.m_cells)
        if (c.col == 0 && c.y > 0 && c.y < 14270)
            labels.push_back(c.text);
    std::vector<unsigned> ids = {62823, 62804, 62842, 62790, 62805, 62806, 62792, 62796, 62795, 62793, 62791};
    if (m_set.m_Device.m_bHasBusSystem)
        ids.push_back(62798);
    ids.insert(ids.end(), {62794, 62797, 62810, 62802, 62846, 62788, 62787, 62789});
    std::vector<std::string> expected;
    for (unsigned id : ids)
        expected.push_back(Res(id));
    EXPECT_EQ(labels, expected);
    const CRecordingRow::SCell* version = m_row.Find(Res(62805));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(m_row.RowAt(version->y), (std::vector<std::string>{Res(62805), "3"}));
    // The description row: three lines of 200 twips and 120 more.
    const CRecordingRow::SCell* description = m_row.Find(Res(62789));
    ASSERT_NE(description, nullptr);
    const auto frame = std::find_if(m_row.m_frames.begin(), m_row.m_frames.end(),
                                    [&](const auto& f) { return f.first == description->y - 60; });
    ASSERT_NE(frame, m_row.m_frames.end());
    EXPECT_EQ(frame->second, 3 * 200 + 120);
}

TEST_F(ProjectPrinterTest, ProgramNodesStartNewPagesWithTableAndGraph)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    // Program 3: a setpoint change of 10 over 5 minutes, then none over 0 minutes.
    ASSERT_TRUE(m_set.SetValue("PArA_ProG_SegTyp01", 2, 3));
    ASSERT_TRUE(m_set.SetValue("PArA_ProG_SP01", 10, 3));
    ASSERT_TRUE(m_set.SetValue("PArA_ProG_Pt01", 5, 3));
    ASSERT_TRUE(m_set.SetValue("PArA_ProG_SegTyp02", 2, 3));
    ASSERT_TRUE(m_set.SetValue("PArA_ProG_SP02", 20, 3));
    ASSERT_TRUE(m_set.SetValue("PArA_ProG_Pt02", 0, 3));
    m_printer.m_aChosen = {MakeId(kProgram, 2), MakeId(kProgram, 3)};
    // Each program's 16 rows pass the half page: its graph follows on a page of its own.
    const int pages = m_printer.ComposePages(0);
    EXPECT_EQ(pages, 4);
    m_row.Clear();
    m_printer.ComposePages(2);
    ASSERT_EQ(m_row.m_graphs.size(), 1u) << "program 2's graph";
    EXPECT_LT(m_row.m_graphs[0].first, 2500 + 300) << "at the top of its page";
    m_row.Clear();
    m_printer.ComposePages(3);
    EXPECT_TRUE(m_row.m_graphs.empty());
    CLocString heading;
    std::string title;
    m_set.GetNodeTitle("PRG_PROG3", title);
    ASSERT_NE(m_row.Find(title.substr(0, title.find('|'))), nullptr) << "program 3 from a new page: " << title;
    const CRecordingRow::SCell* seg1 = nullptr;
    for (const auto& c : m_row.m_cells)
        if (c.col == 0 && c.text == "1" && c.widths.find("1133") != std::string::npos) {
            seg1 = &c;
            break;
        }
    ASSERT_NE(seg1, nullptr);
    const std::vector<std::string> row1 = m_row.RowAt(seg1->y);
    ASSERT_GE(row1.size(), 5u);
    EXPECT_EQ(row1[4], "(120.0)") << "gradient of 10 over 5 minutes, per hour";
    const std::vector<std::string> row2 = m_row.RowAt(seg1->y + 300);
    ASSERT_GE(row2.size(), 5u);
    EXPECT_EQ(row2[0], "2");
    EXPECT_EQ(row2[4], "(9999)") << "a time of 0 shows the cap";
    m_row.Clear();
    m_printer.ComposePages(4);
    ASSERT_EQ(m_row.m_graphs.size(), 1u);
    EXPECT_EQ(m_row.m_graphs[0].second, 1 + 16) << "the start point and every segment";
    const std::string name = title.substr(title.find('|') + 1);
    EXPECT_TRUE(std::any_of(m_row.m_cells.begin(), m_row.m_cells.end(),
                            [&](const auto& c) { return c.text.find(" | " + name) != std::string::npos; }))
        << "the graph page repeats the heading " << name;
}

TEST_F(ProjectPrinterTest, ConfigurationNodesOnlyWhenChosenForAProgrammer)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    m_printer.m_aChosen = {MakeId(kProgram, 1)};
    const int programOnly = m_printer.ComposePages(0);
    m_printer.m_aChosen = {MakeId(kProgram, 1), MakeId(kConfiguration, 0)};
    const int withConfiguration = m_printer.ComposePages(0);
    EXPECT_EQ(programOnly, 2) << "the table, then the graph";
    EXPECT_GT(withConfiguration, programOnly);
}

TEST_F(ProjectPrinterTest, ChannelNodesInChannelPassesOnly)
{
    ASSERT_NO_FATAL_FAILURE(Open(paramtest::ShippedDevice(TYPE_NPX)));
    ASSERT_GT(m_set.m_iChannel, 1);
    CLocString channel2;
    channel2.FormatRes(62210, 2);
    auto headings = [&](std::vector<uint32_t> chosen) {
        m_printer.m_aChosen = chosen;
        const int pages = m_printer.ComposePages(0);
        std::vector<std::string> out;
        for (int p = 1; p <= pages; ++p) {
            m_row.Clear();
            m_printer.ComposePages(p);
            for (const auto& c : m_row.m_cells)
                if (c.widths == "9000" && c.col == 0 && c.text.find(" | ") != std::string::npos)
                    out.push_back(c.text);
        }
        return out;
    };
    const std::vector<std::string> general = headings({MakeId(kGeneralPart, 0)});
    ASSERT_FALSE(general.empty());
    for (const std::string& h : general)
        EXPECT_EQ(h.find("(" + channel2 + ")"), std::string::npos) << h;
    const std::vector<std::string> second = headings({MakeId(kChannel, 2)});
    ASSERT_FALSE(second.empty());
    for (const std::string& h : second)
        EXPECT_NE(h.find("(" + channel2 + ")"), std::string::npos) << h;
    for (const std::string& h : second)
        EXPECT_EQ(std::count(general.begin(), general.end(), h), 0) << h << " in both passes";
}

TEST_F(ProjectPrinterTest, ConnectorListBreaksItsPagesAndRepeatsItsHeader)
{
    ASSERT_NO_FATAL_FAILURE(Open(paramtest::ShippedDevice(TYPE_QV90)));
    m_printer.m_nPageHeight = 3000; // a short page: the list does not fit one
    m_printer.m_aChosen = {MakeId(kConnectors, 0)};
    const int pages = m_printer.ComposePages(0);
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        m_row.Clear();
        m_printer.ComposePages(p);
        bool header = false;
        for (const auto& c : m_row.m_cells) {
            EXPECT_LE(c.y, 3000 - 300) << c.text << " below the footer on page " << p;
            if (c.text == Res(62830))
                header = true;
            if (c.widths == "450, 1850, 6700" && c.col == 0 && c.text != Res(62830)) {
                EXPECT_TRUE(header) << "pin " << c.text << " before a header on page " << p;
            }
        }
    }
}

} // namespace

// Every page is laid out from the start: what the counting pass asked the server is not
// asked again. The last page of sixteen programs (the graph of the last one) lays out the
// fifteen program tables before it without a round trip for their segments.
TEST_F(ProjectPrinterTest, LaterPagesDoNotAskTheServerForTheProgramsBeforeThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    for (int p = 1; p <= 16; ++p)
        m_printer.m_aChosen.push_back(MakeId(kProgram, p));
    const int pages = m_printer.ComposePages(0);
    ASSERT_EQ(pages, 32);
    m_row.Clear();
    const uint64_t before = m_set.m_Server.GetCallCount();
    m_printer.ComposePages(pages);
    const uint64_t asked = m_set.m_Server.GetCallCount() - before;
    ASSERT_EQ(m_row.m_graphs.size(), 1u) << "the last program's graph";
    EXPECT_LT(asked, 16u) << "round trips for one page of a graph";
}
