// The project printout of every shipped controller type at every shipped version, through
// the program's File menu into a PDF file read back with pdftotext: the device page, every
// visible node of the description tree (of the general part and every channel for the
// multi-channel Npx) and, for a programmer, its programs, with no "???" anywhere. One named
// row per stem, type and version, taken from the family sources themselves. Then the
// sections the Npx and the Hlm have of their own, in both languages: the channel passes,
// the Hlm's device page, its screen lists and its connector list.
// Before any Qt header: the family data has members named as Qt's keywords.
#include "common/testpaths.h"
#include "famdata.h"

#include "app/mainframe.h"
#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "common/answermodal.h"
#include "common/shippeddevice.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/connectorlist.h"
#include "paramui/printselectdlg.h"
#include "paramui/projectprinter.h"
#include "paramui/projectprinter_print.h"
#include "paramui/shippedset.h"
#include "platform/textutil.h"
#include "program/printsections.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/printrow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace projecttest;

namespace {

struct SPrintRow
{
    std::string name; // stem, type, version
    int type;
    int version;
};

// The family sources of the controllers (the Irv has no project).
const char* const kSources[] = {"wd40.fam", "n280.fam", "qv40.fam", "qv50.fam", "qv90.fam", "sinta.fam", "npx.fam", "hlm.fam"};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<SPrintRow> Rows()
{
    std::vector<SPrintRow> rows;
    for (const char* source : kSources) {
        std::vector<famdata::StemDef> stems;
        std::string error;
        if (!famdata::ReadStems(ReadFile(std::filesystem::path(VASKORA_TEST_SOURCE_DIR) / "support" / "devices" / source),
                                stems, error)) {
            // A row that fails names the source that could not be read.
            rows.push_back({std::string("unreadable_") + source, -1, 0});
            continue;
        }
        for (const famdata::StemDef& stem : stems)
            for (const int type : stem.types)
                for (const int version : stem.versions)
                    rows.push_back({stem.stem + "_t" + std::to_string(type) + "_v" + std::to_string(version), type,
                                    version});
    }
    return rows;
}

// Runs of blanks and line ends as one blank: a cell's text may be laid out over lines.
std::string Squeezed(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The part of a node title after its first bar (what the printout shows of it).
std::string AfterBar(const std::string& title)
{
    const size_t bar = title.find('|');
    return bar == std::string::npos ? title : title.substr(bar + 1);
}

// The program's main window with the project printer writing to a PDF file.
class PrintToPdf : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallProjectPrinter();
    }
    void TearDown() override
    {
        SetProjectPrintFile("");
        MainWindowTest::TearDown();
    }
    std::string PdfText(const std::string& pdf, int page = 0)
    {
        const std::string out = Path("page.txt");
        std::string cmd = "pdftotext -layout ";
        if (page > 0)
            cmd += "-f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
        cmd += pdf + " " + out;
        if (std::system(cmd.c_str()) != 0)
            return {};
        return ReadFile(out);
    }
    // The visible item nodes under a section of the description tree, depth first.
    void VisibleItems(CParamSet& set, const std::string& section, std::vector<std::string>& items, int depth = 0)
    {
        if (depth > 32 || !set.m_DescTree.EnterSection(section))
            return;
        std::vector<std::pair<std::string, std::string>> children;
        std::string key, value;
        while (set.m_DescTree.GetNextItem(key, value))
            if (platform::EqualsNoCase(key, "node") || platform::EqualsNoCase(key, "item"))
                children.emplace_back(key, value);
        for (const auto& [k, child] : children) {
            if (!set.IsNodeVisible(child))
                continue;
            if (platform::EqualsNoCase(k, "item"))
                items.push_back(child);
            else
                VisibleItems(set, child, items, depth + 1);
        }
    }
};

class FamilyPrint : public PrintToPdf, public ::testing::WithParamInterface<SPrintRow>
{
};

TEST_P(FamilyPrint, PrintsDevicePageTreeAndProgramsToPdf)
{
    const SPrintRow& r = GetParam();
    ASSERT_GE(r.type, 0) << r.name;
    CDeviceType device = testutil::ShippedDevice(r.type);
    device.m_nOpVersion = r.version;
    device.UpdateFamilyFlags();
    CVaskoraDoc* pDoc = NewProject(device);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    CParamSet& set = *pDoc->m_pParamSet;
    ASSERT_EQ(set.m_Device.m_nOpVersion, r.version);
    if (!pDoc->m_pParameterFrame) {
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    }
    QApplication::processEvents();
    ASSERT_TRUE(IsEnabled(ID_FILE_PRINT));

    const std::string pdf = Path((r.name + ".pdf").c_str());
    SetProjectPrintFile(pdf);
    testutil::AnswerModal<CPrintSelectDlg> answer([](CPrintSelectDlg& dlg) {
        dlg.m_list->selectAll();
        if (auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK)))
            ok->click();
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT));
    QApplication::processEvents();
    ASSERT_TRUE(answer.Fired());
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const std::string all = PdfText(pdf);
    ASSERT_FALSE(all.empty());
    if (const size_t bad = all.find("???"); bad != std::string::npos) {
        const size_t from = all.rfind('\n', bad);
        const size_t to = all.find('\n', bad);
        ADD_FAILURE() << "a text or value the printout could not fill: "
                      << all.substr(from == std::string::npos ? 0 : from + 1,
                                    to == std::string::npos ? std::string::npos : to - (from + 1));
    }
    const std::string text = Squeezed(all);

    // The device page: its title, the device type and the operating version.
    const std::string first = Squeezed(PdfText(pdf, 1));
    for (const unsigned label : {62823u, 62790u, 62805u}) {
        CLocString s;
        ASSERT_TRUE(s.LoadRes(label));
        EXPECT_NE(first.find(Squeezed(s)), std::string::npos) << label;
    }
    CLocString version;
    ASSERT_TRUE(version.LoadRes(62805));
    EXPECT_NE(first.find(Squeezed(version) + " " + std::to_string(r.version)), std::string::npos) << first;

    // Every visible node of the tree under its title; a programmer's programs among them,
    // as many as the device has (the printout offers no more).
    std::vector<std::string> items;
    VisibleItems(set, "Root.Data", items);
    EXPECT_GT(items.size(), 2u);
    const bool programmer = set.m_Device.m_bHasProgrammer != 0;
    bool program = false;
    for (const std::string& item : items) {
        if (item.rfind("PRG_PROG", 0) == 0 && std::atoi(item.c_str() + 8) > set.m_nProgCount)
            continue;
        std::string title;
        set.GetNodeTitle(item, title);
        const std::string shown = Squeezed(AfterBar(title));
        ASSERT_FALSE(shown.empty()) << item;
        EXPECT_NE(text.find(shown), std::string::npos) << item << ": " << shown;
        program = program || item == "PRG_PROG1";
    }
    EXPECT_EQ(program, programmer) << "the programs are in the tree exactly when the device has them";
    if (programmer) {
        // The program table's header: its type and time columns.
        for (const unsigned header : {62839u, 62838u}) {
            CLocString s;
            ASSERT_TRUE(s.LoadRes(header));
            EXPECT_NE(text.find(Squeezed(s)), std::string::npos) << header;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, FamilyPrint, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<SPrintRow>& info) { return info.param.name; });

// ---- no text cut on the page ----------------------------------------------------------------

// A row that draws nothing but measures every cell with the printer's own row: the font,
// margins and column widths the printout sets, and the fitting the page applies to a
// single-line cell. Every cell whose text the page would shorten is recorded.
class CCutFindingRow : public CPrintSurface
{
public:
    void SetFont(const char* pszFace, int nSize, bool bBold) override { m_row.SetFont(pszFace, nSize, bBold, false); }
    void SetColWidths(const char* pszWidths) override
    {
        m_row.SetColWidths(pszWidths);
        m_strWidths = pszWidths;
    }
    void SetAlignments(const char* pszAligns) override { m_row.SetAlignments(pszAligns); }
    void SetColors(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void SetMargins(int l, int t, int r, int b) override { m_row.SetMargins(l, t, r, b); }
    void SetBorders(int l, int t, int r, int b, int g) override { m_row.SetBorders(l, t, r, b, g); }
    int GetTotalWidth() const override { return m_row.m_nTotalWidth; }
    void Draw() override {}
    int DrawCell(int nCol, const std::string& text, bool bWordBreak, bool bMeasure) override
    {
        if (bMeasure)
            return 200 * static_cast<int>(1 + std::count(text.begin(), text.end(), '\n'));
        if (m_bSuppress || bWordBreak || nCol < 0 || nCol >= m_row.GetColumnCount())
            return 200;
        const QString q = QString::fromStdString(text);
        const int cell = m_row.m_aWidth[static_cast<size_t>(nCol)] - m_row.m_nMarginLeft - m_row.m_nMarginRight;
        ++m_nCells;
        if (m_row.FitText(q, cell) != q)
            m_cut.push_back("\"" + text + "\" in column " + std::to_string(nCol) + " of \"" + m_strWidths + "\"");
        return 200;
    }
    int TextNeed(const std::string& text) const override { return m_row.TextNeed(QString::fromStdString(text)); }
    void DrawGraph(CProgGraph&, int, int, int, int) override {}

    CPrintRow m_row;
    std::string m_strWidths;
    std::vector<std::string> m_cut;
    int m_nCells = 0;
};

class PrintCut : public ::testing::TestWithParam<SPrintRow>
{
};

TEST_P(PrintCut, EveryTableCellShowsItsWholeTextInBothLanguages)
{
    const SPrintRow& r = GetParam();
    ASSERT_GE(r.type, 0) << r.name;
    g_options.m_devSwitches.fill(true);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(g_language.Init({std::string("/language=") + language}));
        CParamSet set;
        CDeviceType device = testutil::ShippedDevice(r.type);
        device.m_nOpVersion = r.version;
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, device));
        CProjectPrinter printer;
        CCutFindingRow row;
        printer.m_pRow = &row;
        printer.m_nPageWidth = 9071;
        printer.m_nPageHeight = 14570;
        printer.m_bGraphs = false;
        printer.SetParamSet(&set);
        printer.m_aChosen = printsect::OfferedSections(set);
        const int pages = printer.ComposePages(0);
        ASSERT_GT(pages, 0);
        for (int p = 1; p <= pages; ++p)
            ASSERT_EQ(printer.ComposePages(p), pages);
        EXPECT_GT(row.m_nCells, 0);
        for (const std::string& cut : row.m_cut)
            ADD_FAILURE() << cut;
    }
    ASSERT_TRUE(g_language.Init({"/language=english"}));
}

INSTANTIATE_TEST_SUITE_P(Shipped, PrintCut, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<SPrintRow>& info) { return info.param.name; });

// ---- the sections of the Npx and the Hlm ---------------------------------------------------

std::string ResText(unsigned id)
{
    CLocString s;
    s.LoadRes(id);
    return Squeezed(s);
}

template <typename... Args>
std::string ResFormat(unsigned id, Args... args)
{
    CLocString s;
    s.FormatRes(id, args...);
    return Squeezed(s);
}

// The pages of a printout read back (pdftotext ends each page with a form feed), each
// with its blanks squeezed.
std::vector<std::string> Pages(const std::string& all)
{
    std::vector<std::string> pages;
    std::string page;
    for (const char c : all) {
        if (c == '\f') {
            pages.push_back(Squeezed(page));
            page.clear();
        } else {
            page += c;
        }
    }
    if (!Squeezed(page).empty())
        pages.push_back(Squeezed(page));
    return pages;
}

// The part of a text from the first mark on up to the next one (to the end without it).
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t a = text.find(from);
    if (a == std::string::npos)
        return {};
    const size_t b = to.empty() ? std::string::npos : text.find(to, a + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

struct SSectionRow
{
    std::string name;
    int type;
    int version;
    char language;
};

void PrintTo(const SSectionRow& row, std::ostream* os)
{
    *os << row.name;
}

class FamilySections : public PrintToPdf, public ::testing::WithParamInterface<SSectionRow>
{
protected:
    FamilySections() { m_cLanguage = GetParam().language; }
    const SSectionRow& Row() const { return GetParam(); }
    // A new project of the row's device with its parameter frame open; the Hlm with a
    // text of its own for each output and input, so that a text under the wrong label shows.
    CVaskoraDoc* Open()
    {
        CDeviceType device = testutil::ShippedDevice(Row().type);
        device.m_nOpVersion = Row().version;
        device.UpdateFamilyFlags();
        if (device.m_bIsHlm) {
            device.m_nOption = 1;
            device.m_nHlmOut2 = 2;
            device.m_nHlmOut3 = 4;
            device.m_nHlmOut4 = 3;
            device.m_nHlmIn1 = 1;
            device.m_nHlmIn2 = 1;
            device.m_nHlmIn3 = 3;
        }
        CVaskoraDoc* pDoc = NewProject(device);
        if (pDoc && pDoc->m_pParamSet && !pDoc->m_pParameterFrame)
            m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS);
        QApplication::processEvents();
        return pDoc && pDoc->m_pParamSet ? pDoc : nullptr;
    }
    // File > Print into a PDF: the sections offered are kept, every one is chosen but
    // those left out. The PDF's text, empty when nothing was printed.
    std::string Print(std::vector<uint32_t>& offered, const std::vector<uint32_t>& leftOut = {})
    {
        const std::string pdf = Path((Row().name + ".pdf").c_str());
        SetProjectPrintFile(pdf);
        testutil::AnswerModal<CPrintSelectDlg> answer([&](CPrintSelectDlg& dlg) {
            offered = dlg.m_aSections;
            dlg.m_list->selectAll();
            for (size_t i = 0; i < offered.size(); ++i)
                if (std::find(leftOut.begin(), leftOut.end(), offered[i]) != leftOut.end())
                    dlg.m_list->item(static_cast<int>(i))->setSelected(false);
            if (auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK)))
                ok->click();
        });
        if (!IsEnabled(ID_FILE_PRINT) || !m_pFrame->ExecuteCommand(ID_FILE_PRINT))
            return {};
        QApplication::processEvents();
        if (!answer.Fired() || !std::filesystem::exists(pdf))
            return {};
        return PdfText(pdf);
    }
};

using printsect::MakeId;

// The Npx prints its device-wide values once, then each chosen channel on pages of its own
// with that channel's values; a channel left out is not printed, and a multi-channel
// device has no connector list.
class NpxSections : public FamilySections
{
};

TEST_P(NpxSections, GeneralPartThenEachChosenChannelWithItsOwnValues)
{
    CVaskoraDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    CParamSet& set = *pDoc->m_pParamSet;
    ASSERT_TRUE(set.m_Device.m_bIsNpx);
    const int channels = set.m_iChannel;
    ASSERT_GT(channels, 2);
    // A setpoint of its own in every channel: one printed in another channel's pass shows.
    std::vector<std::string> setpoints(static_cast<size_t>(channels) + 1);
    for (int c = 1; c <= channels; ++c) {
        CParamEntry* e = set.FindEntry("PArA_Chan_SP1", c);
        ASSERT_NE(e, nullptr) << c;
        ASSERT_TRUE(set.SetValue("PArA_Chan_SP1", 300.5f + static_cast<float>(c), c)) << c;
        ASSERT_TRUE(e->FormatValue(setpoints[static_cast<size_t>(c)]));
    }
    const int leftOut = 3;
    std::vector<uint32_t> offered;
    const std::string all = Print(offered, {MakeId(printsect::kChannel, leftOut)});
    ASSERT_FALSE(all.empty());

    std::vector<uint32_t> expected = {MakeId(printsect::kDevicePage, 0), MakeId(printsect::kGeneralPart, 0)};
    for (int c = 1; c <= channels; ++c)
        expected.push_back(MakeId(printsect::kChannel, c));
    EXPECT_EQ(offered, expected) << "device page, general part and one section per channel; no connector list";

    const std::vector<std::string> pages = Pages(all);
    ASSERT_GE(pages.size(), static_cast<size_t>(channels) + 1);
    // The device page: the channel variant under its label.
    CDeviceType shown = set.m_Device;
    shown.BuildOrderCode(true);
    shown.UpdateTexts(true);
    EXPECT_NE(pages[0].find(ResText(62793) + " " + Squeezed(shown.m_strDisplayTexts[4])), std::string::npos)
        << pages[0];
    EXPECT_EQ(all.find(Squeezed(ResText(62782))), std::string::npos) << "no connector list";

    // Each channel's pass: its pages name the channel in every heading and hold its setpoint.
    for (int c = 1; c <= channels; ++c) {
        const std::string mark = "(" + ResFormat(62210, c) + ")";
        std::string pass;
        for (const std::string& page : pages)
            if (page.find(mark) != std::string::npos)
                pass += page + "\n";
        if (c == leftOut) {
            EXPECT_TRUE(pass.empty()) << "channel " << c << " was not chosen";
            EXPECT_EQ(Squeezed(all).find(setpoints[static_cast<size_t>(c)]), std::string::npos) << c;
            continue;
        }
        ASSERT_FALSE(pass.empty()) << "no pages of channel " << c;
        EXPECT_NE(pass.find(setpoints[static_cast<size_t>(c)]), std::string::npos) << "channel " << c << ": " << pass;
        for (int other = 1; other <= channels; ++other)
            if (other != c) {
                EXPECT_EQ(pass.find(setpoints[static_cast<size_t>(other)]), std::string::npos)
                    << "the setpoint of channel " << other << " among channel " << c << "'s";
            }
    }
    // The general part: the device's values, with no channel named in its headings.
    std::string title;
    ASSERT_TRUE(set.GetNodeTitle("NPX_PARA_HC", title));
    bool general = false;
    for (const std::string& page : pages) {
        if (page.find(Squeezed(AfterBar(title))) == std::string::npos)
            continue;
        general = true;
        EXPECT_EQ(page.find("(" + ResFormat(62210, 1) + ")"), std::string::npos) << page;
        for (int c = 1; c <= channels; ++c) {
            std::string name, description;
            CParamEntry* e = set.FindEntry("PArA_HC_HcA" + std::to_string(c));
            ASSERT_NE(e, nullptr) << c;
            e->GetNameTexts(name, description);
            EXPECT_NE(page.find(Squeezed(description)), std::string::npos) << c;
        }
    }
    EXPECT_TRUE(general) << "the heating-current alarms of the general part";
}

INSTANTIATE_TEST_SUITE_P(Npx, NpxSections,
                         ::testing::Values(SSectionRow{"NPX_t5_v1_E", 5, 1, 'E'}, SSectionRow{"NPX_t5_v2_G", 5, 2, 'G'}),
                         [](const ::testing::TestParamInfo<SSectionRow>& info) { return info.param.name; });

// The Hlm prints its hardware on the device page, its two screen lists up to the first
// free slot and its terminal blocks, the seventh from a new page.
class HlmSections : public FamilySections
{
};

TEST_P(HlmSections, DevicePageScreenListsAndConnectors)
{
    CVaskoraDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    CParamSet& set = *pDoc->m_pParamSet;
    ASSERT_TRUE(set.m_Device.m_bIsHlm);
    // Screens: two on the supervisor list, a free slot, one more after it (not shown);
    // one on the extended list.
    auto id = [&](const char* name) {
        CParamEntry* e = set.FindEntry(name);
        return e ? e->m_nId : 0;
    };
    const int sp1 = id("PArA_SetP_SP1"), pb = id("PArA_Cntr_Pb"), al1 = id("PArA_Alrm_AL1"), addr = id("ConF_othr_Addr");
    ASSERT_TRUE(sp1 && pb && al1 && addr);
    ASSERT_GE(set.m_pSupScreens.size(), 4u);
    ASSERT_GE(set.m_pExtScreens.size(), 1u);
    std::fill(set.m_pSupScreens.begin(), set.m_pSupScreens.end(), 0);
    std::fill(set.m_pExtScreens.begin(), set.m_pExtScreens.end(), 0);
    set.m_pSupScreens[0] = pb;
    set.m_pSupScreens[1] = sp1;
    set.m_pSupScreens[3] = al1;
    set.m_pExtScreens[0] = addr;

    std::vector<uint32_t> offered;
    const std::string all = Print(offered);
    ASSERT_FALSE(all.empty());
    for (const uint32_t section : {MakeId(printsect::kDevicePage, 0), MakeId(printsect::kConfiguration, 0),
                                   MakeId(printsect::kScreenLists, 0), MakeId(printsect::kConnectors, 0)})
        EXPECT_NE(std::find(offered.begin(), offered.end(), section), offered.end()) << section;
    for (const uint32_t section : {MakeId(printsect::kGeneralPart, 0), MakeId(printsect::kChannel, 1),
                                   MakeId(printsect::kLevelLists, 0)})
        EXPECT_EQ(std::find(offered.begin(), offered.end(), section), offered.end()) << section;
    const std::vector<std::string> pages = Pages(all);
    ASSERT_FALSE(pages.empty());

    // The device page: the hardware rows in their order, each label with its text.
    CDeviceType shown = set.m_Device;
    shown.BuildOrderCode(true);
    shown.UpdateTexts(true);
    auto text = [&](int k) { return Squeezed(shown.m_strDisplayTexts[static_cast<size_t>(k)]); };
    std::vector<std::pair<unsigned, std::string>> rows = {{62361, ResText(62998)}, {62796, text(2)}, {62991, text(6)},
                                                          {62992, text(7)}, {62993, text(8)}, {62994, text(9)},
                                                          {62995, text(10)}};
    if (Row().version >= 3) {
        rows.push_back({63205, text(11)});
        rows.push_back({63202, text(12)});
    } else {
        rows.push_back({62997, text(11)});
    }
    rows.push_back({62797, text(13)});
    EXPECT_EQ(std::set<std::string>({text(6), text(7), text(8), text(9)}).size(), 4u) << "four outputs apart";
    EXPECT_NE(text(10), text(12)) << "inputs 1 and 3 apart";
    size_t at = 0;
    for (const auto& [label, value] : rows) {
        EXPECT_EQ(value.find("???"), std::string::npos) << label << ": the descriptor has a text for it";
        const size_t found = pages[0].find(ResText(label) + " " + value, at);
        EXPECT_NE(found, std::string::npos) << label << " " << value << " after position " << at << ": " << pages[0];
        if (found != std::string::npos)
            at = found + 1;
    }

    // The screen lists: numbered rows with the screens' names and descriptions.
    auto screen = [&](int screenId) {
        std::string name, description;
        if (CParamEntry* e = set.FindEntryById(screenId))
            e->GetNameTexts(name, description);
        return Squeezed(name + " " + description);
    };
    const std::string text2 = Squeezed(all);
    const std::string supervisor = Between(text2, ResText(63055), ResText(63056));
    ASSERT_FALSE(supervisor.empty()) << "no supervisor screens";
    const size_t first = supervisor.find("1 " + screen(pb));
    const size_t second = supervisor.find("2 " + screen(sp1));
    EXPECT_NE(first, std::string::npos) << supervisor;
    EXPECT_NE(second, std::string::npos) << supervisor;
    EXPECT_LT(first, second) << supervisor;
    EXPECT_EQ(supervisor.find(screen(al1)), std::string::npos) << "the list ends at its first free slot";
    const std::string extended = Between(text2, ResText(63056), ResText(62782));
    EXPECT_NE(extended.find("1 " + screen(addr)), std::string::npos) << extended;
    EXPECT_EQ(extended.find(screen(pb)), std::string::npos) << "the lists are apart: " << extended;

    // The connector list: every terminal block of the family with its pins, as the
    // connector list of the device gives them; the seventh block begins a page.
    CConnectorList list;
    list.m_pParamSet = &set;
    list.Check();
    EXPECT_TRUE(list.m_arrErrors.empty()) << "the description of the terminal blocks: " << (list.m_arrErrors.empty() ? "" : list.m_arrErrors.front());
    const int count = list.GetConnectorCount();
    ASSERT_GE(count, 7) << "the Hlm's terminal blocks";
    const std::string connectors = Between(text2, ResText(62782), "");
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(list.ReadConnector(i)) << i;
        ASSERT_GT(list.GetPinCount(), 0) << i;
        titles.push_back(ResFormat(62781, list.m_strName));
        const std::string block = Between(connectors, titles.back(), i + 1 < count ? ResFormat(62781, std::string()) : "");
        ASSERT_FALSE(block.empty()) << titles.back();
        for (int j = 0; j < list.GetPinCount(); ++j) {
            const std::string pin = Squeezed(list.m_arrPin[static_cast<size_t>(j)] + " " +
                                             list.m_arrDesignation[static_cast<size_t>(j)] + " " +
                                             list.m_arrUse[static_cast<size_t>(j)]);
            EXPECT_NE(block.find(pin), std::string::npos) << titles.back() << ": " << pin << " in " << block;
        }
    }
    for (const std::string& page : pages)
        if (page.find(titles[6]) != std::string::npos) {
            EXPECT_EQ(page.find(titles[5]), std::string::npos) << "blocks 6 and 7 on one page: " << page;
        }
}

INSTANTIATE_TEST_SUITE_P(Hlm, HlmSections,
                         ::testing::Values(SSectionRow{"HLM_t36_v3_E", 36, 3, 'E'}, SSectionRow{"HLM_t36_v1_G", 36, 1, 'G'},
                                           SSectionRow{"KLD_t37_v2_G", 37, 2, 'G'},
                                           SSectionRow{"HLM_t51_v3_G", 51, 3, 'G'}),
                         [](const ::testing::TestParamInfo<SSectionRow>& info) { return info.param.name; });

} // namespace
