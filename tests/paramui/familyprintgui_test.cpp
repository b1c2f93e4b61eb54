// The project printout of every shipped single-channel controller type at every shipped
// version, through the program's File menu into a PDF file read back with pdftotext: the
// device page, every visible node of the description tree and, for a programmer, its
// programs, with no "???" anywhere. One named row per stem, type and version, taken from
// the family sources themselves.
// Before any Qt header: the family data has members named as Qt's keywords.
#include "famdata.h"

#include "app/mainframe.h"
#include "appcore/locstring.h"
#include "common/answermodal.h"
#include "common/shippeddevice.h"
#include "devmodel/paramset.h"
#include "paramui/printselectdlg.h"
#include "paramui/projectprinter_print.h"
#include "platform/textutil.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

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

// The family sources of the single-channel controllers (the Irv has no project).
const char* const kSources[] = {"wd40.fam", "n280.fam", "qv40.fam", "qv50.fam", "qv90.fam", "sinta.fam"};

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

class FamilyPrint : public MainWindowTest, public ::testing::WithParamInterface<SPrintRow>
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

} // namespace
