// The section choice of the project printout (CPrintSelectDlg) and the printout of a Q90P
// project through the File menu into a PDF file, whose pages are read back as text and
// rendered to pictures.
#include "app/mainframe.h"
#include "appcore/locstring.h"
#include "common/answermodal.h"
#include "common/dialogtexts.h"
#include "common/shippeddevice.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/printselectdlg.h"
#include "paramui/projectprinter.h"
#include "paramui/projectprinter_print.h"
#include "platform/registry.h"
#include "program/printsections.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/printsetup.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace projecttest;
using namespace printsect;

namespace {

// Runs four rounds of event processing rather than one, because an event handled in one round can
// post another that only a later round delivers. The tests call it after a command so that windows
// and print jobs settle before the checks.
void Pump()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Presses a button of the dialog as the user does.
void Press(CPrintSelectDlg& dlg, int nId)
{
    // A missing button is skipped silently, and click() does nothing on a disabled one. The tests
    // therefore check the effect of the press, such as the kept choice or a fired answer, and not
    // the press itself.
    if (auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(nId)))
        button->click();
}

// A missing OK button reads as disabled too, so a test that expects false also expects true at
// another moment.
bool OkEnabled(CPrintSelectDlg& dlg)
{
    auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK));
    return ok && ok->isEnabled();
}

// The order matters: the tests address list rows by position, so row 0 is the device page, row 1
// the configuration, row 2 program 1 and row 3 channel 1. An id carries the section in its low 16
// bits and the number above them; channel 1 is 1 * 65536 + 62771 = 128307.
std::vector<uint32_t> SomeSections()
{
    return {MakeId(kDevicePage, 0), MakeId(kConfiguration, 0), MakeId(kProgram, 1), MakeId(kChannel, 1)};
}

class PrintSelectDlgTest : public ProjectTest
{
};

TEST_F(PrintSelectDlgTest, NeverPrintedSectionsAreSelectedAndTheChoiceIsKept)
{
    CRegistry& reg = CRegistry::Instance();
    // The stored 0 has to be there before Create(), which fills the list and its initial
    // selection. It belongs to the configuration in row 1; the device page gets no entry here, so
    // its row shows the default for a section without a stored choice.
    ASSERT_TRUE(reg.WriteProfileInt("PrintSelect", "Item.62770", 0));
    CPrintSelectDlg dlg;
    dlg.m_aSections = SomeSections();
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.m_list->count(), 4);
    EXPECT_EQ(dlg.m_list->item(0)->text(), "Device page");
    EXPECT_EQ(dlg.m_list->item(2)->text(), "Program 1");
    EXPECT_EQ(dlg.m_list->item(3)->text(), "Channel 1");
    EXPECT_TRUE(dlg.m_list->item(0)->isSelected()) << "never printed";
    EXPECT_FALSE(dlg.m_list->item(1)->isSelected()) << "deselected last time";
    EXPECT_TRUE(OkEnabled(dlg));

    dlg.m_list->clearSelection();
    EXPECT_FALSE(OkEnabled(dlg)) << "nothing selected";
    dlg.m_list->item(3)->setSelected(true);
    EXPECT_TRUE(OkEnabled(dlg));
    // Row 3 was selected before row 1, yet the result expected below has the configuration first:
    // the chosen ids follow the list order, not the order of the clicks.
    dlg.m_list->item(1)->setSelected(true);
    Press(dlg, IDOK);
    EXPECT_EQ(dlg.m_aSections, (std::vector<uint32_t>{MakeId(kConfiguration, 0), 128307u}));
    EXPECT_EQ(reg.GetProfileInt("PrintSelect", "Item.128307", -1), 1) << "channel 1 of 62771";
    // The device page was offered but left unselected, so OK stores a 0 for it. With -1 as the
    // default, a stored 0 can be told from an entry that does not exist.
    EXPECT_EQ(reg.GetProfileInt("PrintSelect", "Item.62779", -1), 0);
    EXPECT_EQ(reg.GetProfileInt("PrintSelect", "Item.62770", -1), 1);
    EXPECT_EQ(reg.GetProfileInt("PrintSelect", "Item.62775", -1), -1) << "a section not offered stays untouched";
}

TEST_F(PrintSelectDlgTest, TextsAndScreenshot)
{
    CPrintSelectDlg dlg;
    dlg.m_aSections = SomeSections();
    ASSERT_TRUE(dlg.Create());
    dialogtest::ExpectTextsInEveryLanguage(dlg);
    dlg.resize(360, 380);
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "printselect_E"));
}

TEST_F(PrintSelectDlgTest, CancelChangesNothing)
{
    CRegistry& reg = CRegistry::Instance();
    std::vector<int> before;
    // The default of -1 keeps "no entry" apart from a stored 0 or 1, so the comparison also
    // notices a Cancel that merely creates entries.
    for (uint32_t id : SomeSections())
        before.push_back(reg.GetProfileInt("PrintSelect", CPrintSelectDlg::ProfileKey(id), -1));
    CPrintSelectDlg dlg;
    dlg.m_aSections = SomeSections();
    ASSERT_TRUE(dlg.Create());
    dlg.m_list->clearSelection();
    dlg.m_list->item(1)->setSelected(true);
    Press(dlg, IDCANCEL);
    std::vector<int> after;
    for (uint32_t id : SomeSections())
        after.push_back(reg.GetProfileInt("PrintSelect", CPrintSelectDlg::ProfileKey(id), -1));
    EXPECT_EQ(after, before);
    // One row was selected at the time of Cancel, so a dialog that copied its selection back would
    // leave a single id here instead of the four offered.
    EXPECT_EQ(dlg.m_aSections, SomeSections());
}

// Fixture for printing through the main window's menu into a file. It installs the project printer
// once the base class has set up the frame, and reads the resulting PDF with the poppler command
// line tools, which must be on the path.
class ProjectPrintPath : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1200, 800);
        InstallProjectPrinter();
    }
    void TearDown() override
    {
        // The print file is set through a free function and not held in the fixture, so it is
        // cleared here to keep one test's path from reaching the next.
        SetProjectPrintFile("");
        MainWindowTest::TearDown();
    }
    // The text of the PDF's page (all pages with 0).
    std::string PdfText(const std::string& pdf, int page = 0)
    {
        // Each call overwrites the same text file; the content is returned as a string, so earlier
        // results stay valid. The -layout option keeps texts printed side by side on one line,
        // which the check of the version row depends on.
        const std::string out = Path("page.txt");
        std::string cmd = "pdftotext -layout ";
        if (page > 0)
            cmd += "-f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
        cmd += pdf + " " + out;
        // A failed conversion gives an empty text, in which every search for a label fails.
        if (std::system(cmd.c_str()) != 0)
            return {};
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts the pages by asking pdftotext for one page after another until it fails, which it
    // does for a first page beyond the end. With three pages the call for page 4 fails and the
    // result is 3; a file that cannot be read gives 0. The count stops at 199.
    int PdfPages(const std::string& pdf)
    {
        int pages = 0;
        for (int p = 1; p < 200; ++p) {
            const std::string cmd = "pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + pdf +
                                    " /dev/null 2>/dev/null";
            if (std::system(cmd.c_str()) != 0)
                break;
            pages = p;
        }
        return pages;
    }
};

} // namespace

TEST_F(ProjectPrintPath, ProgrammerProjectPrintsEverySectionToPdf)
{
    CDeviceType device = testutil::ShippedDevice(TYPE_QV90P, 2);
    device.m_nSwOption = 2;
    CVaskoraDoc* pDoc = NewProject(device);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    CParamSet& set = *pDoc->m_pParamSet;
    ASSERT_EQ(set.m_nProgCount, 16);
    // Program 1 climbs from the start to 100 and holds.
    ASSERT_TRUE(set.SetValue("PArA_ProG_SegTyp01", 2, 1));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP01", 100, 1));
    ASSERT_TRUE(set.SetValue("PArA_ProG_Pt01", 60, 1));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SegTyp02", 1, 1));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP02", 100, 1));
    ASSERT_TRUE(set.SetValue("PArA_ProG_Pt02", 30, 1));
    // Program 2 climbs to 50 in 20 minutes: a chart of its own scales.
    ASSERT_TRUE(set.SetValue("PArA_ProG_SegTyp01", 2, 2));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP01", 50, 2));
    ASSERT_TRUE(set.SetValue("PArA_ProG_Pt01", 20, 2));
    // The parameter window may already be open with the new project; the command runs only when it
    // is not.
    if (!pDoc->m_pParameterFrame) {
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    }
    Pump();
    ASSERT_NE(pDoc->m_pParameterFrame, nullptr);
    ASSERT_TRUE(IsEnabled(ID_FILE_PRINT)) << "the parameter frame's views forward their print steps";
    ASSERT_TRUE(IsEnabled(ID_FILE_PRINT_PREVIEW));

    const std::string pdf = Path("q90p.pdf");
    SetProjectPrintFile(pdf);
    int offered = 0;
    // The answer must be in place before the print command, because the section dialog is modal
    // and ExecuteCommand does not get past it until it is closed. The handler stores the row count
    // for a check after the job.
    testutil::AnswerModal<CPrintSelectDlg> answer([&](CPrintSelectDlg& dlg) {
        offered = dlg.m_list->count();
        dlg.m_list->selectAll();
        Press(dlg, IDOK);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT));
    Pump();
    ASSERT_TRUE(answer.Fired());
    EXPECT_EQ(offered, 21);
    EXPECT_FALSE(IsProjectGraphViewAlive()) << "the hidden graph view ends with the job";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Setting this environment variable to a file path keeps a copy of the printout for viewing;
    // an older copy there is replaced.
    if (const char* keep = std::getenv("VASKORA_KEEP_PRINTOUT"))
        std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);

    const int pages = PdfPages(pdf);
    EXPECT_GE(pages, 20);
    const std::string all = PdfText(pdf);
    EXPECT_NE(all.find("Device"), std::string::npos);
    // The device page names the program's version beside its label.
    const std::string first = PdfText(pdf, 1);
    const size_t label = first.find("Program version");
    ASSERT_NE(label, std::string::npos);
    const size_t eol = first.find('\n', label);
    // Cuts the line from the label to its end, then drops the label and the blanks after it, so
    // that only the version remains. The comparison is exact: any further text on that row would
    // make it fail.
    std::string versionRow = first.substr(label, eol == std::string::npos ? std::string::npos : eol - label);
    versionRow.erase(0, std::string("Program version").size());
    versionRow.erase(0, versionRow.find_first_not_of(' '));
    EXPECT_EQ(versionRow, VASKORA_TEST_PROGRAM_VERSION);
    char footer[64];
    // The total comes from the pages counted in the PDF, so this also checks that the printout's
    // own page count agrees with the file.
    std::snprintf(footer, sizeof footer, "Page 2 of %d", pages);
    EXPECT_NE(PdfText(pdf, 2).find(footer), std::string::npos) << footer;

    // Programs 1 and 2: each its table, then (the 16 slots pass the half page) its graph
    // on the next page under the repeated heading.
    auto graphPage = [&](const char* node) {
        std::string title;
        set.GetNodeTitle(node, title);
        // Takes the part of the title after its first bar, or the whole title when it has none.
        // The closing line break makes the match end with the title, so one that ends in 1 is not
        // found in one that ends in 10.
        const std::string heading = " | " + title.substr(title.find('|') + 1) + "\n";
        std::vector<int> found;
        for (int p = 1; p <= pages; ++p) {
            std::string text = PdfText(pdf, p);
            for (char& c : text)
                if (c == '\r')
                    c = '\n';
            if (text.find(heading) != std::string::npos)
                found.push_back(p);
        }
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only stand in a function
        // returning void. The 0 returned on failure is no valid page number and is caught by the
        // assertion after the calls.
        EXPECT_EQ(found.size(), 2u) << heading;
        return found.size() == 2u ? found[1] : 0;
    };
    const int programPage = graphPage("PRG_PROG1");
    const int secondPage = graphPage("PRG_PROG2");
    ASSERT_GT(programPage, 0);
    ASSERT_GT(secondPage, programPage);
    // Program 1's setpoint curve drawn in RGB 0, 128, 0.
    const std::string png = Path("prog");
    const std::string cmd = "pdftoppm -r 100 -png -f " + std::to_string(programPage) + " -l " +
                            std::to_string(programPage) + " -singlefile " + pdf + " " + png;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QImage image(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(image.isNull());
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The margin of 40 accepts the pure colour (128 against 0) and a half blend with white
            // (about 192 against 128), but no grey, whose channels are equal. A quarter blend,
            // about 223 against 191, is no longer counted.
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) // the green curve, smoothed
                ++green;
        }
    EXPECT_GT(green, 20) << "the curve (RGB 0, 128, 0) on page " << programPage;

    // The graphs go to the file as lines and text, no picture: each program's page carries
    // its own chart's axis texts, never the chart of the program before. Program 1 runs
    // 90 minutes up to 100, program 2 20 minutes up to 50.
    const std::string list = Path("images.txt");
    ASSERT_EQ(std::system(("pdfimages -list " + pdf + " > " + list).c_str()), 0);
    std::ifstream images(list);
    std::string line;
    int pictures = 0;
    while (std::getline(images, line)) {
        std::istringstream fields(line);
        std::string page, num, type;
        // The heading row of the pdfimages list has "type" in the third column and the dashed row
        // has a single field, so neither counts as a picture.
        if (fields >> page >> num >> type && type == "image")
            ++pictures;
    }
    EXPECT_EQ(pictures, 0) << "the graphs are drawn, not pasted as pictures";
    const std::string firstGraph = PdfText(pdf, programPage);
    const std::string secondGraph = PdfText(pdf, secondPage);
    // A label at 80 minutes fits only a time axis that covers program 1's 60 + 30 minutes; program
    // 2 ends after 20. The checks on the second graph look for the same text to be absent.
    EXPECT_NE(firstGraph.find("01:20:00"), std::string::npos) << firstGraph;
    EXPECT_NE(firstGraph.find("100.00"), std::string::npos) << firstGraph;
    // The label is searched with its three decimals, so a "50.00" on program 1's scale would not
    // match.
    EXPECT_EQ(firstGraph.find("50.000"), std::string::npos) << firstGraph;
    EXPECT_NE(secondGraph.find("50.000"), std::string::npos) << secondGraph;
    EXPECT_EQ(secondGraph.find("01:20:00"), std::string::npos) << secondGraph;
    EXPECT_EQ(secondGraph.find("100.00"), std::string::npos) << secondGraph;

    // A later print asks again: the preview's choice is reused only from the preview.
    g_projectPrinter.m_bWasPreview = true;
    testutil::AnswerModal<CPrintSelectDlg> again([](CPrintSelectDlg& dlg) { Press(dlg, IDCANCEL); });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT));
    Pump();
    EXPECT_TRUE(again.Fired()) << "a print that is not from the preview window asks for the sections";
}

// A modular system's project through File > Print: its alarm, output, module and
// input/output lists reach the PDF, each under its title, and no page runs over its footer.
TEST_F(ProjectPrintPath, ModularSystemPrintsItsModuleLists)
{
    CVaskoraDoc* pDoc = NewProject(testutil::ShippedDevice(TYPE_MRX));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    CParamSet& set = *pDoc->m_pParamSet;
    // Output 3 on the master module's first switching position; an alarm source.
    ASSERT_TRUE(set.SetValue("ConF_Out1_OutputModul", 1, 3));
    ASSERT_TRUE(set.SetValue("ConF_Out1_OutputIndex", 1, 3));
    ASSERT_TRUE(set.SetValue("ConF_SamAlar_SrcSignal1", 1, 1));
    ASSERT_TRUE(set.SetValue("ConF_SamAlar_SrcZone1", 4, 1));
    if (!pDoc->m_pParameterFrame) {
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    }
    Pump();
    ASSERT_TRUE(IsEnabled(ID_FILE_PRINT));
    const std::string pdf = Path("mrx.pdf");
    SetProjectPrintFile(pdf);
    std::vector<std::string> offered;
    testutil::AnswerModal<CPrintSelectDlg> answer([&](CPrintSelectDlg& dlg) {
        for (int i = 0; i < dlg.m_list->count(); ++i) {
            offered.push_back(dlg.m_list->item(i)->text().toStdString());
            // Row i of the list stands for m_aSections[i] only until OK, which reduces the vector
            // to the chosen ids. The loop therefore reads it before pressing the button.
            const uint32_t id = dlg.m_aSections[static_cast<size_t>(i)];
            const unsigned s = id & 0xFFFF;
            // Passing false matters as much as true: sections without a stored choice start out
            // selected and have to be switched off here.
            dlg.m_list->item(i)->setSelected(s == kAlarmAssignment || s == kOutputAssignment || s == kModuleList ||
                                             s == kModuleIo || s == kDevicePage);
        }
        Press(dlg, IDOK);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT));
    Pump();
    ASSERT_TRUE(answer.Fired());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    if (const char* keep = std::getenv("VASKORA_KEEP_MODULE_PRINTOUT"))
        std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
    const std::string text = PdfText(pdf);
    // The expected titles are loaded from the string resources, so the check follows the program's
    // language instead of fixed words.
    for (unsigned id : {62820u, 62837u, 62818u}) {
        CLocString s;
        s.LoadRes(id);
        EXPECT_NE(text.find(s), std::string::npos) << id << " " << std::string(s);
    }
    CLocString position;
    position.FormatRes(62808, 1);
    EXPECT_NE(text.find(position), std::string::npos) << "output 3 at position 1 of the master module";
    // Started in English, the device server names the modules and signals in English too.
    EXPECT_NE(text.find("Master module"), std::string::npos);
    for (const char* german : {"Mastermodul", "keins", "gemischt"})
        EXPECT_EQ(text.find(german), std::string::npos) << german;
    EXPECT_GE(PdfPages(pdf), 4) << "the device page, the alarm and output assignments, the lists";
}

// File > Print Setup in the main window: enabled in every File menu, its page (A5 in
// landscape) is the page of the project printout. Printing from the preview window prints
// the preview's sections on that page without asking for them again (the preview prints
// its own pages; no print preparation runs).
TEST_F(ProjectPrintPath, PrintSetupServesTheProjectPrintoutAndThePreviewPrintsItsOwnSections)
{
    // The print setup is one shared instance. Resetting it first makes the test independent of
    // earlier ones; the reset at the end keeps the A5 page out of later ones.
    CPrintSetup::Instance().Reset();
    CVaskoraDoc* pDoc = NewProject(testutil::ShippedDevice(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    if (!pDoc->m_pParameterFrame) {
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    }
    Pump();
    ASSERT_TRUE(IsEnabled(ID_FILE_PRINT_SETUP));
    {
        testutil::AnswerModal<QPageSetupDialog> answer([](QPageSetupDialog& dialog) {
            // These are the object names Qt itself gives the controls of its page setup dialog, so
            // the test needs Qt's own dialog and not a native one.
            auto* pSizes = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            auto* pLandscape = dialog.findChild<QRadioButton*>(QStringLiteral("landscape"));
            ASSERT_NE(pSizes, nullptr);
            ASSERT_NE(pLandscape, nullptr);
            pSizes->setCurrentIndex(pSizes->findText(QStringLiteral("A5"), Qt::MatchStartsWith));
            pLandscape->click();
            dialog.accept();
        });
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT_SETUP));
        ASSERT_TRUE(answer.Fired());
    }
    // Reads the size that pdfinfo reports, which is that of the first page. The offset of 10 skips
    // the text "Page size:", and the "x" between the numbers is read as a word of its own. Without
    // such a line the result is 0 by 0, which fails the A5 check.
    auto pageSize = [](const std::string& pdf) {
        std::FILE* p = popen(("pdfinfo " + pdf).c_str(), "r");
        std::string info;
        char buffer[256];
        while (p && std::fgets(buffer, sizeof buffer, p))
            info += buffer;
        if (p)
            pclose(p);
        // "Page size:  595.276 x 419.528 pts (A5)": width and height in points.
        const size_t at = info.find("Page size:");
        double w = 0, h = 0;
        if (at != std::string::npos) {
            std::istringstream fields(info.substr(at + 10));
            std::string x;
            fields >> w >> x >> h;
        }
        return std::make_pair(w, h);
    };
    // A5 is 148 by 210 mm; at 72 points per 25.4 mm that is 419.5 by 595.3 points. The width is
    // the long side in landscape, so a portrait page fails, while rounding within one point
    // passes.
    auto isA5Landscape = [](std::pair<double, double> size) {
        return std::abs(size.first - 595.3) < 1.0 && std::abs(size.second - 419.5) < 1.0;
    };
    auto chooseDevicePage = [](CPrintSelectDlg& dlg) {
        for (int i = 0; i < dlg.m_list->count(); ++i)
            dlg.m_list->item(i)->setSelected((dlg.m_aSections[static_cast<size_t>(i)] & 0xFFFF) == kDevicePage);
        Press(dlg, IDOK);
    };

    const std::string pdf = Path("setup_a5.pdf");
    SetProjectPrintFile(pdf);
    {
        testutil::AnswerModal<CPrintSelectDlg> answer(chooseDevicePage);
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT));
        Pump();
        ASSERT_TRUE(answer.Fired());
    }
    EXPECT_TRUE(isA5Landscape(pageSize(pdf))) << pageSize(pdf).first << " x " << pageSize(pdf).second;

    // The preview asks for its sections once; its own print asks nothing and prints them.
    const std::string fromPreview = Path("from_preview.pdf");
    // Removes any earlier file, so that its existence afterwards proves that the print from the
    // preview wrote it.
    std::filesystem::remove(fromPreview);
    SetProjectPrintFile(fromPreview);
    // Answers each section dialog instead of just one, so a second question would be answered and
    // counted rather than left open, and the count of 1 below can tell the difference.
    testutil::AnswerModal<CPrintSelectDlg> sections(chooseDevicePage, testutil::EAnswer::Each);
    bool bPrinted = false;
    // Both answers are installed before the command, since the section dialog and the preview open
    // while it runs. Closing the preview at the end lets the command return.
    testutil::AnswerModal<QPrintPreviewDialog> preview([&](QPrintPreviewDialog& dialog) {
        auto* pWidget = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pWidget, nullptr);
        pWidget->print();
        // Reached only when the preview widget was found and its print() has returned; a failed
        // assertion leaves the handler early and the flag stays false.
        bPrinted = true;
        dialog.close();
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_PRINT_PREVIEW));
    Pump();
    ASSERT_TRUE(bPrinted);
    EXPECT_EQ(sections.Count(), 1) << "the preview's print does not ask again";
    ASSERT_TRUE(std::filesystem::exists(fromPreview));
    EXPECT_NE(PdfText(fromPreview).find("Device"), std::string::npos);
    // Compares with the PDF printed from the menu using the same device page choice and page
    // setup, so the two must have equal page counts.
    EXPECT_EQ(PdfPages(fromPreview), PdfPages(pdf)) << "the same sections";
    EXPECT_TRUE(isA5Landscape(pageSize(fromPreview)))
        << pageSize(fromPreview).first << " x " << pageSize(fromPreview).second;
    CPrintSetup::Instance().Reset();
}
