// The project printout composed through a recording row: page header and footer, the
// device page, the configuration passes and the program pages, without the GUI.
#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/serverlink.h"
#include "paramui/lumosystem.h"
#include "paramui/projectprinter.h"
#include "platform/paths.h"
#include "program/printsections.h"
#include "program/progsegments.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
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
    // A font of 110 twips per character (bold or not) in cells of 60-twip margins.
    int TextNeed(const std::string& text) const override
    {
        return text.empty() ? 0 : 110 * static_cast<int>(text.size()) + 121;
    }
    void DrawGraph(CProgGraph& graph, int, int y, int, int nHeight) override
    {
        if (!m_bSuppress) {
            m_graphs.push_back({y, graph.m_nPoints});
            m_graphBoxes.push_back({y, nHeight});
        }
    }
    void Clear()
    {
        m_frames.clear();
        m_cells.clear();
        m_graphs.clear();
        m_graphBoxes.clear();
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
    std::vector<std::pair<int, int>> m_graphBoxes; // top and height of each graph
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

// The printable extent of a paper (millimetres) as the page set-up gives it: from 25 mm
// left and 20 mm top to as far from the right and bottom edges, in twips.
struct SPaper
{
    const char* name;
    double widthMm, heightMm;
};
constexpr SPaper kPapers[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}};

int Twips(double mm)
{
    return static_cast<int>(mm * 1440 / 25.4);
}

// Every page of every section of the printout, on A4, A5 and Letter, portrait and
// landscape: each row (frame, text and graph) lies inside the body the page leaves,
// above the footer's top line (and so above the page's bottom).
TEST_F(ProjectPrinterTest, EveryRowStaysAboveTheFooterOnEveryPageSize)
{
    struct SDevice
    {
        int type, busOption;
    };
    const SDevice devices[] = {{TYPE_QV90, -1}, {TYPE_QV90P, 2}, {TYPE_MRX, -1}, {TYPE_SN40_C2, -1}, {TYPE_HLM4, -1}};
    for (const SDevice& device : devices) {
        CDeviceType d = paramtest::ShippedDevice(device.type, device.busOption);
        if (device.type == TYPE_QV90P)
            d.m_nSwOption = 2;
        ASSERT_NO_FATAL_FAILURE(Open(d));
        m_set.m_strDescription = "A description\nof several lines\nthat the device page\nprints whole\nas far as\n"
                                 "the page holds it\nseven\neight\nnine\nten\neleven\ntwelve\nthirteen\nfourteen\n"
                                 "fifteen\nsixteen\nseventeen\neighteen\nnineteen\ntwenty\ntwenty-one\ntwenty-two";
        m_printer.m_aChosen = OfferedSections(m_set);
        for (const SPaper& paper : kPapers)
            for (const bool landscape : {false, true}) {
                const double across = landscape ? paper.heightMm : paper.widthMm;
                const double down = landscape ? paper.widthMm : paper.heightMm;
                m_printer.m_nPageWidth = Twips(across - 50);
                m_printer.m_nPageHeight = Twips(down - 40);
                const int footerTop = m_printer.m_nPageHeight - CPrintPager::kRowHeight;
                const std::string where = std::string(paper.name) + (landscape ? " landscape" : " portrait") +
                                          ", device type " + std::to_string(device.type);
                const int pages = m_printer.ComposePages(0);
                ASSERT_GE(pages, 1) << where;
                for (int p = 1; p <= pages; ++p) {
                    m_row.Clear();
                    m_printer.ComposePages(p);
                    CLocString footer;
                    footer.FormatRes(62809, p, pages);
                    int footerFrames = 0;
                    for (const auto& [y, height] : m_row.m_frames) {
                        if (y == footerTop && height == CPrintPager::kRowHeight && footerFrames++ == 0)
                            continue; // the footer itself
                        EXPECT_LE(y + height, footerTop) << where << ", page " << p << ": a frame at " << y;
                    }
                    for (const CRecordingRow::SCell& c : m_row.m_cells) {
                        if (c.y == footerTop && (c.text == footer || c.text == m_printer.m_strTime))
                            continue;
                        // A text line is 200 twips high.
                        EXPECT_LE(c.y + 200, footerTop) << where << ", page " << p << ": \"" << c.text << "\"";
                    }
                    for (const auto& [y, height] : m_row.m_graphBoxes)
                        EXPECT_LE(y + height, footerTop) << where << ", page " << p << ": a graph at " << y;
                    if (HasFailure())
                        return; // one page size's report is enough
                }
            }
    }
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

// The Q97 at version 5 prints its programs from the carbon keys: the carbon level and the
// temperature of each segment in the program's table, nothing unknown on the page.
TEST_F(ProjectPrinterTest, CarbonProgramsPrintTheirCarbonLevelAndTemperature)
{
    CDeviceType d = paramtest::ShippedDevice(TYPE_QV97);
    d.m_nOpVersion = 5;
    d.UpdateFamilyFlags();
    ASSERT_NO_FATAL_FAILURE(Open(d));
    ASSERT_EQ(m_set.m_nProgCount, 8);
    for (int s = 1; s <= 2; ++s) {
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_SegTyp_Carbon", s, 3), 2));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_SP_Carbon", s, 3), 0.35f * s));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_TempSp", s, 3), 870.0f + s));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_Pt_Carbon", s, 3), 30));
    }
    m_printer.m_aChosen = {MakeId(kProgram, 3)};
    const int pages = m_printer.ComposePages(0);
    ASSERT_GE(pages, 1);
    std::vector<std::string> texts;
    for (int n = 1; n <= pages; ++n) {
        m_row.Clear();
        m_printer.ComposePages(n);
        for (const auto& c : m_row.m_cells)
            texts.push_back(c.text);
    }
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("0.35") && has("0.70")) << "the carbon levels";
    EXPECT_TRUE(has("871") && has("872")) << "the temperatures";
    for (const std::string& t : texts)
        EXPECT_EQ(t.find("???"), std::string::npos) << t;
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

// ---- lists of a slot system ---------------------------------------------------------------

// The connection table as the server gives it, or damaged: negative counts size nothing;
// modules and positions outside the arrays are not stored.
TEST(ModuleAssignmentTest, CountsAndAssignmentsStayInsideTheArrays)
{
    std::vector<int16_t> words(4 * CModuleAssignment::kSlots, 0);
    words[0] = 4;                                      // module 1: four analog inputs
    words[CModuleAssignment::kSlots + 1] = -3;         // module 2: a negative digital-input count
    words[2 * CModuleAssignment::kSlots + 1] = 2;      // module 2: two analog outputs
    words[3 * CModuleAssignment::kSlots + 20] = 8;     // module 21: eight digital outputs
    words[3 * CModuleAssignment::kSlots + 21] = 8;     // slot 22 of the table: no module of the printout
    CModuleAssignment a;
    a.SetCounts(words.data(), words.size());
    EXPECT_EQ(a.Array(0, CModuleAssignment::AnalogIn).size(), 4u);
    EXPECT_TRUE(a.Array(1, CModuleAssignment::DigitalIn).empty());
    EXPECT_EQ(a.Total(1), 2);
    EXPECT_EQ(a.Total(20), 8);
    EXPECT_EQ(a.Total(21), 0) << "there is no 22nd module";
    struct SCase
    {
        int module;
        CModuleAssignment::EKind kind;
        int position, number;
        bool stored;
    };
    const SCase cases[] = {
        {1, CModuleAssignment::AnalogIn, 4, 7, true},     // the last position
        {1, CModuleAssignment::AnalogIn, 5, 8, false},    // past the module's count
        {1, CModuleAssignment::AnalogIn, 0, 9, false},    // position 0: not assigned
        {2, CModuleAssignment::DigitalIn, 1, 1, false},   // the negative count holds nothing
        {2, CModuleAssignment::AnalogOut, 2, 45, true},
        {21, CModuleAssignment::DigitalOut, 8, 60, true}, // the last module
        {22, CModuleAssignment::DigitalOut, 1, 3, false}, // past module 21
        {0, CModuleAssignment::AnalogIn, 1, 3, false},
        {-1, CModuleAssignment::AnalogIn, 1, 3, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(a.Assign(c.module, c.kind, c.position, c.number), c.stored)
            << "module " << c.module << " position " << c.position;
    EXPECT_EQ(a.Array(0, CModuleAssignment::AnalogIn), (std::vector<int>{0, 0, 0, 7}));
    EXPECT_EQ(a.Array(1, CModuleAssignment::AnalogOut), (std::vector<int>{0, 45}));
    EXPECT_EQ(a.Array(20, CModuleAssignment::DigitalOut).back(), 60);
    // A short answer: what it lacks counts 0.
    CModuleAssignment shortTable;
    shortTable.SetCounts(words.data(), 10);
    EXPECT_EQ(shortTable.Array(0, CModuleAssignment::AnalogIn).size(), 4u);
    EXPECT_EQ(shortTable.Total(20), 0);
}

class ModularListsTest : public ProjectPrinterTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Open(paramtest::ShippedDevice(TYPE_MRX)));
        ASSERT_TRUE(m_sys.Fill());
        ASSERT_GE(m_sys.SlotCount(), 4);
        for (const auto& [kind, text] : m_set.FindEntry(m_sys.Slot(2)->strName)->EnumItems()) {
            std::array<int, 4> w{};
            ASSERT_TRUE(m_sys.KindCounts(kind, w));
            m_counts[kind] = w;
        }
    }
    // A kind other than 0 whose non-zero counts follow the pattern (analog inputs, digital
    // inputs, analog outputs, digital outputs), by the server's counts.
    int KindWith(bool ai, bool di, bool ao, bool dout) const
    {
        for (const auto& [kind, w] : m_counts)
            if (kind != 0 && (w[0] != 0) == ai && (w[1] != 0) == di && (w[2] != 0) == ao && (w[3] != 0) == dout)
                return kind;
        return -1;
    }
    void Put(const std::string& name, int index, float v)
    {
        ASSERT_TRUE(m_set.SetValue(name, v, index)) << name << "." << index;
    }
    // Every page of the printout of the sections, one after the other.
    std::vector<CRecordingRow::SCell> AllPages(std::vector<uint32_t> chosen, int* pPages = nullptr)
    {
        m_printer.m_aChosen = chosen;
        const int pages = m_printer.ComposePages(0);
        if (pPages)
            *pPages = pages;
        std::vector<CRecordingRow::SCell> cells;
        for (int p = 1; p <= pages; ++p) {
            m_row.Clear();
            m_printer.ComposePages(p);
            for (CRecordingRow::SCell c : m_row.m_cells) {
                c.y += 100000 * p;
                cells.push_back(c);
            }
        }
        return cells;
    }
    static std::vector<std::string> RowAt(const std::vector<CRecordingRow::SCell>& cells, int y)
    {
        std::vector<std::string> row;
        for (const auto& c : cells)
            if (c.y == y) {
                row.resize(std::max<size_t>(row.size(), static_cast<size_t>(c.col) + 1));
                row[static_cast<size_t>(c.col)] = c.text;
            }
        return row;
    }
    CLumoSystem m_sys{&m_set};
    std::map<int, std::array<int, 4>> m_counts;
};

TEST_F(ModularListsTest, OutputsGoToTheirModulesPositionsWithTheirForcingAddresses)
{
    const int analogOut = KindWith(false, false, true, false);
    const int digitalOut = KindWith(false, false, false, true);
    ASSERT_GT(analogOut, 0);
    ASSERT_GT(digitalOut, 0);
    ASSERT_GE(m_counts[analogOut][2], 3);
    // Module 2 takes analog outputs, module 3 switching ones.
    ASSERT_TRUE(m_set.SetValueById(m_sys.Slot(2)->nId, static_cast<float>(analogOut)));
    ASSERT_TRUE(m_set.SetValueById(m_sys.Slot(3)->nId, static_cast<float>(digitalOut)));
    // Output 45 at module 2, position 3; output 20 at module 3, position 1; output 7 past
    // module 2's positions.
    Put("ConF_Out2_OutputModul", 15, 2);
    Put("ConF_Out2_OutputIndex", 15, 3);
    Put("ConF_Out2_Out100", 15, 77);
    Put("ConF_Out1_OutputModul", 20, 3);
    Put("ConF_Out1_OutputIndex", 20, 1);
    Put("ConF_Out1_OutputModul", 7, 2);
    Put("ConF_Out1_OutputIndex", 7, static_cast<float>(m_counts[analogOut][2] + 1));
    m_set.UpdateAvailability();

    // Inputs, outputs and forcing: output 45 in the analog-output list of module 2 at
    // position 3 with the forcing entry's server id; output 20 as bit 3 of the second
    // switching forcing word.
    const auto io = AllPages({MakeId(kModuleIo, 0)});
    const CParamEntry* forcing45 = m_set.FindEntry("Signal_Visual_fOForcing", 45);
    const CParamEntry* forcing17 = m_set.FindEntry("Signal_Visual_ForcDigAus17_32");
    ASSERT_NE(forcing45, nullptr);
    ASSERT_NE(forcing17, nullptr);
    const std::string id45 = std::to_string(forcing45->m_nId & 0xFFFF);
    char bit[32];
    std::snprintf(bit, sizeof bit, "%d#%02d", static_cast<int>(forcing17->m_nId & 0xFFFF), 3);
    int found45 = 0, found20 = 0, positions2 = 0;
    for (const auto& c : io) {
        if (c.col == 2 && c.text == id45) {
            ++found45;
            EXPECT_EQ(RowAt(io, c.y)[0], "3") << "output 45 at position 3";
        }
        if (c.col == 2 && c.text == bit) {
            ++found20;
            EXPECT_EQ(RowAt(io, c.y)[0], "1") << "output 20 at position 1";
        }
    }
    EXPECT_EQ(found45, 1);
    EXPECT_EQ(found20, 1) << bit;
    // Module 2's analog-output list has exactly its count of rows; output 7 is nowhere.
    for (const auto& c : io)
        if (c.col == 0 && c.widths == "1000, 3400, 2000" && c.text == std::to_string(m_counts[analogOut][2] + 1) &&
            RowAt(io, c.y).size() > 2)
            ++positions2;
    EXPECT_EQ(positions2, 0) << "a position past the module's count";

    // Output assignment: the output's settings under module 2's heading, channel 15 of
    // the second bank.
    const auto out = AllPages({MakeId(kOutputAssignment, 0)});
    CLocString position3;
    position3.FormatRes(62808, 3);
    const auto at = std::find_if(out.begin(), out.end(), [&](const auto& c) { return c.text == position3; });
    ASSERT_NE(at, out.end());
    const bool value = std::any_of(out.begin(), out.end(), [&](const auto& c) {
        return c.col == 2 && c.y > at->y && c.text.rfind("77", 0) == 0;
    });
    EXPECT_TRUE(value) << "Out100 of output 45 (bank 2, index 15)";
    std::string name, description;
    m_set.FindEntry(m_sys.Slot(2)->strName)->GetNameTexts(name, description);
    const bool heading = std::any_of(out.begin(), out.end(), [&](const auto& c) {
        return c.widths == "9000" && c.y < at->y && c.text.find(description) != std::string::npos;
    });
    EXPECT_TRUE(heading) << "the module's heading above the output";
    CLocString position1;
    position1.FormatRes(62808, 1);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [&](const auto& c) { return c.text == position1; }), 1)
        << "output 20 at module 3, nothing of output 7";
}

TEST_F(ModularListsTest, AlarmSourcesSortedPerGroupWithTheirZones)
{
    // Group 2: two sources of different signals and zones 10 and 2.
    Put("ConF_SamAlar_SrcSignal1", 2, 2);
    Put("ConF_SamAlar_SrcZone1", 2, 2);
    Put("ConF_SamAlar_SrcSignal2", 2, 1);
    Put("ConF_SamAlar_SrcZone2", 2, 10);
    auto text = [&](int s) {
        std::string shown;
        m_set.FindEntry("ConF_SamAlar_SrcSignal" + std::to_string(s), 2)->FormatValue(shown);
        const size_t colon = shown.find(": ");
        return colon == std::string::npos ? shown : shown.substr(colon + 2);
    };
    std::vector<std::string> expected = {text(1) + ".2", text(2) + ".10"};
    if (text(2) + ".##10" < text(1) + ".##02")
        std::swap(expected[0], expected[1]);
    const auto cells = AllPages({MakeId(kAlarmAssignment, 0)});
    std::vector<std::string> column2;
    int rows = 0;
    for (const auto& c : cells) {
        if (c.col == 2 && c.widths.rfind("360,", 0) == 0 && c.text != "2")
            column2.push_back(c.text);
        if (c.col == 0 && c.widths.rfind("360,", 0) == 0)
            ++rows;
    }
    EXPECT_EQ(column2, expected);
    EXPECT_EQ(rows, 2) << "as many rows as the longest group";
}

TEST_F(ModularListsTest, ModuleListNamesTheFilledSlots)
{
    const int kind = KindWith(false, false, true, false);
    ASSERT_TRUE(m_set.SetValueById(m_sys.Slot(2)->nId, static_cast<float>(kind)));
    const auto cells = AllPages({MakeId(kModuleList, 0)});
    std::vector<std::string> numbers;
    for (const auto& c : cells)
        if (c.col == 0 && c.widths == "400, 6000" && c.text != Res(62827))
            numbers.push_back(c.text);
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1"})) << "the master module and slot 2, then the empty slot ends";
}

// A coupler's module table longer than a page goes on with its header on the next one.
TEST_F(ProjectPrinterTest, CouplerModulesBreakThePageAndRepeatTheHeader)
{
    ASSERT_NO_FATAL_FAILURE(Open(paramtest::ShippedDevice(TYPE_SN40_C2)));
    // A UJ40, a UJ41 and a UJ43 in slots 1 to 3.
    for (int a = 1; a <= 3; ++a)
        ASSERT_TRUE(m_set.SetValue("ConF_Modl_HWTp", static_cast<float>(a == 1 ? 40 : a == 2 ? 41 : 43), a));
    std::vector<std::string> shown;
    for (int a = 1; m_set.GetValue("ConF_Modl_HWTp", a) != 0; ++a)
        shown.push_back(std::to_string(a));
    ASSERT_GE(shown.size(), 2u);
    m_printer.m_nPageHeight = 2300; // room for the header and one module a page
    m_printer.m_aChosen = {MakeId(kModuleList, 0)};
    const int pages = m_printer.ComposePages(0);
    EXPECT_GE(pages, static_cast<int>(shown.size()));
    std::vector<std::string> numbers;
    for (int p = 1; p <= pages; ++p) {
        m_row.Clear();
        m_printer.ComposePages(p);
        bool header = false;
        for (const auto& c : m_row.m_cells) {
            EXPECT_LE(c.y, 2300 - 300) << c.text << " below the footer on page " << p;
            if (c.text == Res(62827))
                header = true;
            else if (c.col == 0 && c.widths == "400, 2700, 1000, 1800, 900, 2000") {
                EXPECT_TRUE(header) << "module " << c.text << " before a header on page " << p;
                numbers.push_back(c.text);
                EXPECT_FALSE(m_row.RowAt(c.y)[3].empty()) << "order code of module " << c.text;
            }
        }
    }
    EXPECT_EQ(numbers, shown);
}

// The list request tells of each entry whether it exists now, as its own question does;
// the printout takes those answers instead of a round trip per entry.
TEST_F(ProjectPrinterTest, TheValueListTellsAvailabilityAsEachEntryDoes)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    std::vector<int32_t> ids;
    std::vector<int> asked;
    for (const auto& e : m_set.m_Entries) {
        ids.push_back(e->m_nId);
        asked.push_back(e->IsAvailable() != 0 ? 1 : 2);
    }
    ASSERT_TRUE(std::count(asked.begin(), asked.end(), 2) > 0) << "some entries do not exist in this configuration";
    ASSERT_LE(ids.size(), static_cast<size_t>(callproto::kValueListMax));
    std::vector<uint8_t> records(callproto::kValueListRecord * ids.size());
    {
        auto ex = m_set.m_Server.Lock();
        ex.PutI32(0, static_cast<int32_t>(ids.size()));
        for (size_t k = 0; k < ids.size(); ++k)
            ex.PutI32(4 + 4 * k, ids[k]);
        ASSERT_EQ(ex.Call(ECallFn::ReadValueList, 0), static_cast<int32_t>(ids.size()));
        ex.GetBytes(0, records.data(), records.size());
    }
    size_t told = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        const uint8_t* r = records.data() + callproto::kValueListRecord * k;
        int32_t status = -1;
        std::memcpy(&status, r, 4);
        if (status != 0)
            continue; // a text entry: asked on its own
        ++told;
        EXPECT_EQ(r[callproto::kValueListAvailable], asked[k]) << m_set.m_Entries[k]->m_strEntryName;
    }
    EXPECT_GT(told, ids.size() / 2);
    // The job asks no entry on its own whose answer the list gave: the counting pass of
    // the configuration took 155 round trips when every entry was asked, 64 with the list.
    m_printer.m_aChosen = {MakeId(kConfiguration, 0)};
    const uint64_t before = m_set.m_Server.GetCallCount();
    m_printer.ComposePages(0);
    EXPECT_LT(m_set.m_Server.GetCallCount() - before, 100u) << "the counting pass of the configuration";
}

// A node whose entries are all missing in the configuration still prints its heading, the
// column header and its own row, and no value row.
TEST_F(ProjectPrinterTest, NodeWithEveryEntryUnavailablePrintsHeadingHeaderAndNodeRow)
{
    // The first tree item of a shipped device whose value entries exist, none available.
    auto findEmpty = [&]() {
        std::vector<std::string> pending = {"root.data"};
        for (size_t i = 0; i < pending.size() && i < 600; ++i) {
            CVyArchive& tree = m_set.m_DescTree;
            tree.PushSection();
            std::vector<std::pair<std::string, std::string>> items;
            if (tree.EnterSection(pending[i])) {
                std::string key, value;
                while (tree.GetNextItem(key, value, "node|item|value"))
                    items.emplace_back(platform::ToLowerAscii(key), value);
            }
            tree.PopSection();
            int values = 0, available = 0;
            for (const auto& [key, value] : items) {
                if (key == "value") {
                    CParamEntry* e = m_set.FindEntry(value);
                    values += e ? 1 : 0;
                    available += e && e->IsAvailable() ? 1 : 0;
                } else if (key == "item") {
                    pending.push_back(value);
                } else if (key == "node") {
                    pending.push_back(value);
                }
            }
            if (i > 0 && values > 0 && available == 0)
                return pending[i];
        }
        return std::string();
    };
    std::string empty;
    for (int type : {TYPE_QV90, TYPE_QV90P, TYPE_NPX, TYPE_WD45, TYPE_FY35}) {
        ASSERT_NO_FATAL_FAILURE(Open(paramtest::ShippedDevice(type)));
        empty = findEmpty();
        if (!empty.empty())
            break;
    }
    ASSERT_FALSE(empty.empty()) << "no shipped device with a node of unavailable entries";
    m_printer.m_aChosen = {MakeId(kConfiguration, 0), MakeId(kGeneralPart, 0)};
    m_printer.ComposePages(0);
    m_printer.BeginPass(1);
    m_printer.NewPage(0);
    m_row.Clear();
    m_printer.m_aPath.clear();
    m_printer.m_nChannel = 0;
    m_printer.PrintNode(empty, nullptr);
    std::string title;
    m_set.GetNodeTitle(empty, title);
    ASSERT_EQ(m_row.m_frames.size(), 3u) << empty << ": heading, header and node row";
    EXPECT_EQ(m_row.RowAt(m_row.m_frames[1].first)[0], Res(62834)) << "the column header";
    EXPECT_EQ(m_row.RowAt(m_row.m_frames[2].first)[0], title.substr(0, title.find('|'))) << "the node's row";
}

// What an entry asks the server on its own: type word, decimals, limits, name texts and
// the enumeration walk.
struct SAsked
{
    uint32_t typeWord = 0;
    int decimals = 0;
    float min = 0, max = 0;
    int16_t off = 0;
    std::string name, description;
    std::vector<std::pair<int, std::string>> items;
    bool operator==(const SAsked&) const = default;
};

SAsked Ask(CParamEntry& e)
{
    SAsked a;
    e.ReadType();
    a.typeWord = e.m_nTypeWord;
    a.decimals = e.GetDecimals();
    e.GetLimits(a.min, a.max, a.off);
    e.GetNameTexts(a.name, a.description);
    a.items = e.EnumItems();
    return a;
}

// The facts the link keeps for a job answer each entry as its own questions do, for
// programmer, modular and multi-channel families, and take a handful of round trips.
TEST_F(ProjectPrinterTest, KeptEntryFactsAnswerAsEachEntryAsksItself)
{
    const int types[] = {TYPE_QV90P, TYPE_MRX, TYPE_NPX};
    for (const int type : types) {
        SCOPED_TRACE(type);
        CParamSet set;
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, paramtest::ShippedDevice(type)));
        set.m_Server.DropEntryFacts();
        std::vector<SAsked> asked;
        std::vector<int32_t> ids;
        for (const auto& e : set.m_Entries) {
            asked.push_back(Ask(*e));
            ids.push_back(e->m_nId);
        }
        const uint64_t before = set.m_Server.GetCallCount();
        ASSERT_EQ(set.m_Server.HoldEntryFacts(ids), ids.size());
        const uint64_t trips = set.m_Server.GetCallCount() - before;
        EXPECT_LE(trips, 1 + ids.size() / 200) << ids.size() << " entries";
        size_t enums = 0, texts = 0;
        for (size_t i = 0; i < set.m_Entries.size(); ++i) {
            CParamEntry& e = *set.m_Entries[i];
            ASSERT_NE(set.m_Server.FindFacts(e.m_nId), nullptr) << e.m_strEntryName;
            const uint64_t at = set.m_Server.GetCallCount();
            EXPECT_EQ(Ask(e), asked[i]) << e.m_strEntryName;
            EXPECT_EQ(set.m_Server.GetCallCount(), at) << e.m_strEntryName << " asked the server";
            enums += asked[i].items.size() > 1;
            texts += !asked[i].description.empty();
        }
        EXPECT_GT(enums, 0u);
        EXPECT_GT(texts, set.m_Entries.size() / 2);
    }
}

// The facts follow the server's language: asked after a switch, and again after switching
// back, each entry's texts are those it asks for itself in that language.
TEST_F(ProjectPrinterTest, KeptEntryFactsSpeakTheLanguageTheServerSpeaksNow)
{
    CParamSet set;
    ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, paramtest::ShippedDevice(TYPE_MRX)));
    std::vector<int32_t> ids;
    for (const auto& e : set.m_Entries)
        ids.push_back(e->m_nId);
    std::vector<std::vector<SAsked>> byLanguage;
    for (const int32_t language : {1, 0, 1}) {
        SCOPED_TRACE(language);
        set.m_Server.DropEntryFacts();
        set.m_Server.Call(ECallFn::SetLanguage, language);
        std::vector<SAsked> asked;
        for (const auto& e : set.m_Entries)
            asked.push_back(Ask(*e));
        ASSERT_EQ(set.m_Server.HoldEntryFacts(ids), ids.size());
        for (size_t i = 0; i < set.m_Entries.size(); ++i)
            EXPECT_EQ(Ask(*set.m_Entries[i]), asked[i]) << set.m_Entries[i]->m_strEntryName;
        byLanguage.push_back(std::move(asked));
    }
    set.m_Server.DropEntryFacts();
    EXPECT_EQ(byLanguage[0], byLanguage[2]);
    size_t differ = 0;
    for (size_t i = 0; i < byLanguage[0].size(); ++i)
        differ += byLanguage[0][i].name != byLanguage[1][i].name ? 1 : 0;
    EXPECT_GT(differ, byLanguage[0].size() / 10) << "the languages' names";
}

// Kept facts never outlive a change: a value written, a language switched or the end of
// the job drops them, and the entries ask the server again.
TEST_F(ProjectPrinterTest, KeptEntryFactsGoWithAWriteALanguageSwitchAndTheJob)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    CParamEntry* e = m_set.FindEntry("PArA_ProG_SP01", 1);
    ASSERT_NE(e, nullptr);
    auto held = [&] { return m_set.m_Server.FindFacts(e->m_nId) != nullptr; };
    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a value written", [&] { ASSERT_TRUE(m_set.SetValue("PArA_ProG_SP01", 123, 1)); e->Write(); }},
        {"the language switched", [&] { m_set.m_Server.Call(ECallFn::SetLanguage, g_language.GetIndex()); }},
        {"the job's end", [&] { m_printer.ReleaseServerFacts(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_printer.m_aChosen = {MakeId(kConfiguration, 0)};
        m_printer.ComposePages(0);
        ASSERT_TRUE(held()) << "the job keeps the facts";
        // Reads keep them.
        std::string shown;
        e->FormatValue(shown);
        EXPECT_TRUE(held());
        c.change();
        EXPECT_FALSE(held());
    }
    // Without the facts the job asks entry by entry.
    m_printer.m_bServerFacts = false;
    m_printer.ComposePages(0);
    EXPECT_FALSE(held());
}

// The whole printout reads the same with the kept facts as entry by entry, in a fraction
// of the round trips.
TEST_F(ProjectPrinterTest, WholePrintoutIsTheSameWithKeptFacts)
{
    ASSERT_NO_FATAL_FAILURE(OpenProgrammer());
    m_printer.m_aChosen = OfferedSections(m_set);
    m_printer.m_bGraphs = false;
    auto print = [&](bool facts, uint64_t& trips) {
        m_printer.m_bServerFacts = facts;
        const uint64_t before = m_set.m_Server.GetCallCount();
        const int pages = m_printer.ComposePages(0);
        std::vector<std::string> lines;
        for (int p = 1; p <= pages; ++p) {
            m_row.Clear();
            m_printer.ComposePages(p);
            for (const auto& c : m_row.m_cells)
                lines.push_back(std::to_string(p) + "/" + std::to_string(c.y) + "/" + std::to_string(c.col) + " " + c.text);
        }
        trips = m_set.m_Server.GetCallCount() - before;
        m_printer.ReleaseServerFacts();
        return lines;
    };
    uint64_t byEntry = 0, kept = 0;
    const auto expected = print(false, byEntry);
    const auto lines = print(true, kept);
    ASSERT_GT(expected.size(), 500u);
    EXPECT_EQ(lines, expected);
    EXPECT_LT(kept * 4, byEntry) << kept << " round trips against " << byEntry;
}

// In English the module kinds, their headings and the outputs' settings read in English.
TEST_F(ModularListsTest, ModuleTextsFollowTheUserInterfaceLanguage)
{
    const int analogOut = KindWith(false, false, true, false);
    ASSERT_GT(analogOut, 0);
    ASSERT_TRUE(m_set.SetValueById(m_sys.Slot(2)->nId, static_cast<float>(analogOut)));
    Put("ConF_Out1_OutputModul", 1, 1);
    Put("ConF_Out1_OutputIndex", 1, 1);
    Put("ConF_Out2_OutputModul", 15, 2);
    Put("ConF_Out2_OutputIndex", 15, 1);
    m_set.UpdateAvailability();
    std::string all;
    for (const auto& c : AllPages(OfferedSections(m_set)))
        all += c.text + "\n";
    EXPECT_NE(all.find("Master module"), std::string::npos);
    for (const char* german : {"Mastermodul", "keins", "Platz "})
        EXPECT_EQ(all.find(german), std::string::npos) << german;
}

// Mended: the parameter tables' name column kept its 800 twips and printed node titles as
// "Contr..." and "Set-poi...". Every page of every shipped family's printout, in English
// and in German: a text put into the name column of a parameter table (its header, a
// node's title, an entry's name) fits the column's width, and the row keeps the page's
// width.
TEST_F(ProjectPrinterTest, TheNameColumnFitsItsLongestTextInBothLanguages)
{
    const int types[] = {TYPE_QV90, TYPE_QV90S, TYPE_QV50, TYPE_NPX, TYPE_QV800, TYPE_MRX, TYPE_HLM4};
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(g_language.Init({std::string("/language=") + language}));
        for (int type : types) {
            SCOPED_TRACE(type);
            CParamSet set;
            ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, paramtest::ShippedDevice(type)));
            CProjectPrinter printer;
            CRecordingRow row;
            printer.m_pRow = &row;
            printer.m_nPageWidth = 9071;
            printer.m_nPageHeight = 14570;
            printer.SetParamSet(&set);
            printer.m_aChosen = OfferedSections(set);
            const int pages = printer.ComposePages(0);
            ASSERT_GT(pages, 0);
            const std::string table = printer.TreeWidths(false);
            const std::string nodeRow = printer.TreeWidths(true);
            const int column = printer.NameColumn();
            ASSERT_EQ(table.substr(0, table.find(',')), std::to_string(column));
            ASSERT_EQ(nodeRow.substr(0, nodeRow.find(',')), std::to_string(column));
            auto total = [](const std::string& widths) {
                int sum = 0;
                for (size_t at = 0; at < widths.size();) {
                    sum += std::atoi(widths.c_str() + at);
                    const size_t comma = widths.find(',', at);
                    at = comma == std::string::npos ? widths.size() : comma + 1;
                }
                return sum;
            };
            EXPECT_EQ(total(table), 9000);
            EXPECT_EQ(total(nodeRow), 9000);
            int named = 0;
            std::string longest;
            for (int p = 1; p <= pages; ++p) {
                row.Clear();
                ASSERT_EQ(printer.ComposePages(p), pages);
                for (const CRecordingRow::SCell& c : row.m_cells) {
                    if (c.col != 0 || (c.widths != table && c.widths != nodeRow))
                        continue;
                    ++named;
                    if (c.text.size() > longest.size())
                        longest = c.text;
                    EXPECT_LE(row.TextNeed(c.text), column) << "page " << p << ": " << c.text;
                }
            }
            EXPECT_GT(named, 0) << "no parameter table printed";
            // The column is as wide as its longest text needs, or the layout's own width.
            EXPECT_EQ(column, std::max(CProjectPrinter::kNameColumn, row.TextNeed(longest))) << longest;
        }
    }
    ASSERT_TRUE(g_language.Init({"/language=english"}));
}
