// The print path: page mapping and origin, print rows drawn on rendered pages, printer
// DIBs, and whole print jobs written as PDF files read back with pdftotext.
#include "common/answermodal.h"
#include "common/savefaults.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"
#include "ui/printdc.h"
#include "ui/printdib.h"
#include "ui/printinfo.h"
#include "ui/printrow.h"
#include "ui/printsetup.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A white page of w x h pixels at 144 pixels per inch: 10 twips per pixel.
struct SPage
{
    explicit SPage(int w = 1000, int h = 200) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        image.setDotsPerMeterX(5669); // 144 dpi
        image.setDotsPerMeterY(5669);
        painter.begin(&image);
        dc = std::make_unique<CPrintDC>(&painter, 144.0, 144.0, QPointF(), QSizeF(w, h));
        SetupPageMapping(dc.get(), MM_TWIPS);
    }
    QImage Finish()
    {
        painter.end();
        return image;
    }
    QImage image;
    QPainter painter;
    std::unique_ptr<CPrintDC> dc;
};

bool IsDark(QRgb c)
{
    return qGray(c) < 160;
}

// Columns of the image with a dark pixel in row y.
std::vector<int> DarkColumns(const QImage& image, int y)
{
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x)
        if (IsDark(image.pixel(x, y)))
            xs.push_back(x);
    return xs;
}

bool AllWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

std::string RunText(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), f)) > 0)
            out.append(buf.data(), n);
        pclose(f);
    }
    return out;
}

// The page count pdfinfo reports; -1 when it reports none.
int PdfPages(const fs::path& pdf)
{
    const std::string info = RunText("pdfinfo '" + pdf.string() + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

fs::path TempDir()
{
    fs::path dir = fs::path(getenv("VASKORA_CONFIG_DIR")) / "print";
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(PrintRow, AdvanceMovesByPercentOfRowHeightRounded)
{
    struct SCase
    {
        int nHeight, nPercent, nStep;
    };
    for (const SCase& c : {SCase{300, 10, 30}, SCase{480, 10, 48}, SCase{300, 150, 450}, SCase{300, 80, 240},
                           SCase{305, 10, 31}, SCase{300, 100, 300}, SCase{300, -50, -150}}) {
        CPrintRow row;
        row.m_y = 1000;
        row.SetRowHeight(c.nHeight);
        EXPECT_EQ(row.Advance(c.nPercent), c.nStep) << c.nHeight << " " << c.nPercent;
        EXPECT_EQ(row.m_y, 1000 + c.nStep);
    }
}

TEST(PrintRow, WidthAndAlignmentListsStopAtZeroAndAtOneHundred)
{
    CPrintRow row;
    EXPECT_EQ(row.m_nTotalWidth, 9000);
    row.SetColWidths("450, 1850, 6700");
    EXPECT_EQ(row.m_aWidth, (std::vector<int32_t>{450, 1850, 6700}));
    EXPECT_EQ(row.m_nTotalWidth, 9000);
    row.SetColWidths("3500,0,5000");
    EXPECT_EQ(row.m_aWidth, (std::vector<int32_t>{3500}));
    EXPECT_EQ(row.m_nTotalWidth, 3500);
    std::vector<int> many(130, 10);
    row.SetColWidths(many);
    EXPECT_EQ(row.GetColumnCount(), 100);
    EXPECT_EQ(row.m_nTotalWidth, 1000);
    row.SetAlignments("1, 2,3");
    EXPECT_EQ(row.m_aAlign, (std::vector<uint16_t>{1, 2, 3}));
}

TEST(PrintRow, ColumnLinesAtTheInnerColumnBoundaries)
{
    SPage page(1000, 60);
    CPrintRow row;
    row.m_x = 0;
    row.m_y = 100;
    row.SetBorders(0, 0, 0, 0, 2);
    row.SetColWidths("450, 1850, 6700");
    row.Draw(page.dc.get());
    const QImage image = page.Finish();
    // 10 twips per pixel: lines at 450 and 2300 twips, nothing else.
    EXPECT_EQ(DarkColumns(image, 25), (std::vector<int>{45, 230}));
    EXPECT_TRUE(IsDark(image.pixel(45, 11)));
    EXPECT_TRUE(IsDark(image.pixel(45, 39)));
    EXPECT_FALSE(IsDark(image.pixel(45, 5)));
}

TEST(PrintRow, BordersAndFillFollowTheirStyles)
{
    SPage page(1000, 60);
    CPrintRow row;
    row.m_x = 1000;
    row.m_y = 100;
    row.SetColWidths("2000, 3000");
    row.SetColors(0, 0x00FF00, 0, 0); // green fill
    row.SetBorders(2, 2, 0, 0, 0);
    row.Draw(page.dc.get());
    const QImage image = page.Finish();
    EXPECT_EQ(image.pixel(300, 25), qRgb(0, 255, 0));     // fill inside
    EXPECT_TRUE(IsDark(image.pixel(100, 25)));            // left border
    EXPECT_TRUE(IsDark(image.pixel(300, 10)));            // top border
    EXPECT_EQ(image.pixel(200, 25), qRgb(0, 255, 0));     // no column line at 2000
    EXPECT_EQ(image.pixel(300, 45), qRgb(255, 255, 255)); // below the row
}

TEST(PrintRow, SuppressedRowDrawsNothingWhileYAdvances)
{
    SPage page(1000, 60);
    CPrintRow row;
    row.m_y = 100;
    row.SetColWidths("3000, 6000");
    row.SetColors(0, 0xC0C0C0, 0, 0);
    row.m_bSuppress = true;
    row.Draw(page.dc.get());
    EXPECT_EQ(row.DrawCell(page.dc.get(), 0, QStringLiteral("Hidden text")), 0);
    EXPECT_EQ(row.Advance(100), 300);
    EXPECT_EQ(row.m_y, 400);
    EXPECT_TRUE(AllWhite(page.Finish()));

    // The same row drawn for real leaves marks.
    SPage shown(1000, 60);
    row.m_bSuppress = false;
    row.m_y = 100;
    row.Draw(shown.dc.get());
    EXPECT_GT(row.DrawCell(shown.dc.get(), 0, QStringLiteral("Shown text")), 0);
    EXPECT_FALSE(AllWhite(shown.Finish()));
}

TEST(PrintRow, TooWideTextEndsInDotsWithItsLeadingCharacters)
{
    CPrintRow row;
    row.SetFont("Arial", 8, false, false);
    const QString text = QStringLiteral("Ramp to the target value in a given time");
    const double width = 1500;
    const QString fitted = row.FitText(text, width);
    ASSERT_TRUE(fitted.endsWith(QStringLiteral("...")));
    const QString kept = fitted.left(fitted.size() - 3);
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_TRUE(text.startsWith(kept));
    const QFontMetricsF fm(row.m_font);
    EXPECT_LE(fm.horizontalAdvance(fitted), width);
    // One more character would not fit.
    EXPECT_GT(fm.horizontalAdvance(text.left(kept.size() + 1) + QStringLiteral("...")), width);
    // Texts that fit, and texts of 3 characters or fewer, stay as they are.
    EXPECT_EQ(row.FitText(QStringLiteral("Ramp"), width), QStringLiteral("Ramp"));
    EXPECT_EQ(row.FitText(QStringLiteral("WWW"), 10), QStringLiteral("WWW"));
    EXPECT_EQ(row.FitText(QStringLiteral("WWWW"), 1), QStringLiteral("..."));
}

TEST(PrintRow, CellTextIsClippedToItsColumnAndAligned)
{
    SPage page(1000, 60);
    CPrintRow row;
    row.m_y = 100;
    row.SetBorders(0, 0, 0, 0, 0);
    row.SetColWidths("2000, 3000");
    row.SetAlignments("1, 3");
    row.DrawCell(page.dc.get(), 0, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    row.DrawCell(page.dc.get(), 1, QStringLiteral("Right"));
    EXPECT_EQ(row.DrawCell(page.dc.get(), 2, QStringLiteral("No column")), 0);
    const QImage image = page.Finish();
    int firstInk = -1, lastInk = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (IsDark(image.pixel(x, y))) {
                if (firstInk < 0)
                    firstInk = x;
                lastInk = x;
            }
    // Column 0 starts after its 60-twip margin; column 1 is right-aligned against its
    // right margin at 5000 - 60 twips; nothing spills over from column 0 into column 1.
    EXPECT_GE(firstInk, 6);
    EXPECT_LE(firstInk, 9);
    EXPECT_LE(lastInk, 494);
    EXPECT_GE(lastInk, 485);
    for (int x = 195; x < 205; ++x)
        for (int y = 0; y < image.height(); ++y)
            EXPECT_FALSE(IsDark(image.pixel(x, y))) << x << "," << y;
}

TEST(PageHelpers, TwipsGrowDownwardsFromTheOriginOnThePaper)
{
    // A printer of 600 dpi whose printable area starts 4 mm right and 5 mm down.
    const double dpi = 600;
    const QPointF off(4.0 / 25.4 * dpi, 5.0 / 25.4 * dpi);
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    CPrintDC dc(&painter, dpi, dpi, off, QSizeF(210.0 / 25.4 * dpi, 297.0 / 25.4 * dpi));
    SetupPageMapping(&dc, MM_TWIPS);
    SetPageOrigin(&dc, 2500, 2000);
    // Logical 0, 0 lies 25 mm, 20 mm from the paper edge: 21 mm, 15 mm into the
    // printable area; one inch (1440 twips) further right and down is 600 pixels more.
    const QPointF origin = dc.LPtoDP(QPointF(0, 0));
    EXPECT_NEAR(origin.x(), 21.0 / 25.4 * dpi, 0.5);
    EXPECT_NEAR(origin.y(), 15.0 / 25.4 * dpi, 0.5);
    const QPointF inch = dc.LPtoDP(QPointF(1440, 1440));
    EXPECT_NEAR(inch.x() - origin.x(), 600, 0.01);
    EXPECT_NEAR(inch.y() - origin.y(), 600, 0.01);
    EXPECT_EQ(painter.transform().map(QPointF(1440, 1440)), inch);
    // The printable extent: 210 - 2 x 25 mm wide, 297 - 2 x 20 mm high.
    const QSize extent = GetPrintableExtent(&dc, 2500, 2000);
    EXPECT_EQ(extent, QSize(9071, 14570));
}

TEST(PageHelpers, PrintableExtentOfAnA4PdfPage)
{
    for (auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((TempDir() / "extent.pdf").string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(orientation);
        CPrintDC dc(nullptr, &printer);
        SetupPageMapping(&dc, MM_TWIPS);
        SetPageOrigin(&dc, 2500, 2000);
        const QSize extent = GetPrintableExtent(&dc, 2500, 2000);
        if (orientation == QPageLayout::Portrait)
            EXPECT_EQ(extent, QSize(9071, 14570));
        else
            EXPECT_EQ(extent, QSize(14003, 9638)); // 247 mm x 170 mm
    }
}

TEST(PrintDib, StretchesThePictureOntoThePageAndKeepsTheOldOneOnFailure)
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    picture.setPixel(3, 1, qRgb(0, 0, 255));
    CPrintDib dib;
    SPage empty(100, 100);
    dib.Stretch(empty.dc.get(), 0, 0, 800, 800); // no DIB: nothing
    EXPECT_TRUE(AllWhite(empty.Finish()));

    ASSERT_TRUE(dib.FromBitmap(&picture, nullptr, 24));
    const HDIB first = dib.m_hDib;
    ASSERT_NE(first, 0u);
    const QImage none;
    EXPECT_FALSE(dib.FromBitmap(&none, nullptr, 24));
    EXPECT_EQ(dib.m_hDib, first);
    EXPECT_FALSE(dib.FromBitmap(&picture, nullptr, 7));
    EXPECT_EQ(dib.m_hDib, first);

    // 4000 x 2000 twips from 1000, 1000: 400 x 200 pixels from 100, 100.
    SPage page(600, 400);
    dib.Stretch(page.dc.get(), 1000, 1000, 4000, 2000);
    const QImage image = page.Finish();
    EXPECT_EQ(image.pixel(150, 150), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(480, 280), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(550, 350), qRgb(255, 255, 255));
}

namespace {

// A view that prints "Page n of m" on every page of a job of m pages, at 25 mm, 20 mm.
class CNumberedView : public CView
{
public:
    explicit CNumberedView(unsigned nPages) : m_nPages(nPages) { EnablePrinting(); }
    bool OnPreparePrinting(CPrintInfo* pInfo) override
    {
        pInfo->m_strOutputFile = m_strOutput;
        pInfo->m_orientation = m_orientation;
        return DoPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CPrintDC*, CPrintInfo* pInfo) override
    {
        pInfo->SetMaxPage(m_nPages);
        ++m_nBegin;
    }
    void OnPrint(CPrintDC* pDC, CPrintInfo* pInfo) override
    {
        SetupPageMapping(pDC, MM_TWIPS);
        SetPageOrigin(pDC, 2500, 2000);
        m_extent = GetPrintableExtent(pDC, 2500, 2000);
        CPrintRow row;
        row.SetColWidths("6000, 3000");
        row.DrawCell(pDC, 0, QStringLiteral("Page %1 of %2 & more").arg(pInfo->m_nCurPage).arg(m_nPages));
        row.Draw(pDC);
        m_pages.push_back(pInfo->m_nCurPage);
    }
    void OnEndPrinting(CPrintDC*, CPrintInfo*) override { ++m_nEnd; }

    unsigned m_nPages;
    std::string m_strOutput;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    std::vector<unsigned> m_pages;
    QSize m_extent;
    int m_nBegin = 0;
    int m_nEnd = 0;
};

// Save-file answers for the PDF written where no printer is set up.
class CPdfPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nId, unsigned) override
    {
        m_ids.push_back(nId);
        return kIdCancel;
    }
    int AskText(const std::string& text, unsigned nButtons) override
    {
        m_texts.push_back(text);
        m_buttons.push_back(nButtons);
        return kIdCancel;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    bool ChooseSaveFile(const std::string& filter, const std::string& ext, const std::string& proposed,
                        std::string& path) override
    {
        m_filter = filter;
        m_ext = ext;
        m_proposed = proposed;
        if (m_answer.empty())
            return false;
        path = m_answer;
        return true;
    }
    std::string m_answer, m_filter, m_ext, m_proposed;
    std::vector<unsigned> m_ids; // the messages asked
    std::vector<std::string> m_texts; // the formatted messages shown
    std::vector<unsigned> m_buttons;  // and their buttons and icon
};

} // namespace

TEST(PrintJob, EveryPageIsPrintedOnceIntoThePdfWithArialAsLiberationSans)
{
    const fs::path pdf = TempDir() / "numbered.pdf";
    fs::remove(pdf);
    CNumberedView view(3);
    view.m_strOutput = pdf.string();
    view.OnCmdMsg(57607, ECmdCode::Command, nullptr);
    EXPECT_EQ(view.m_pages, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(view.m_nBegin, 1);
    EXPECT_EQ(view.m_nEnd, 1);
    EXPECT_EQ(view.m_extent, QSize(9071, 14570));
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = RunText("pdftotext -layout '" + pdf.string() + "' -");
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(text.find("Page " + std::to_string(n) + " of 3 & more"), std::string::npos) << text;
    // Three pages, A4.
    const std::string info = RunText("pdfinfo '" + pdf.string() + "'");
    EXPECT_EQ(PdfPages(pdf), 3) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    const std::string fonts = RunText("pdffonts '" + pdf.string() + "'");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
}

TEST(PrintJob, WithoutAPrinterThePrintoutGoesToAChosenPdfFile)
{
    CPdfPrompts prompts;
    SetCorePrompts(&prompts);
    CNumberedView view(2);
    // Cancelled: no pages, nothing written.
    view.OnFilePrint();
    EXPECT_TRUE(view.m_pages.empty());
    EXPECT_EQ(prompts.m_ext, ".pdf");
    EXPECT_EQ(prompts.m_proposed, "Printout.pdf");
    // A name without extension gets ".pdf".
    const fs::path chosen = TempDir() / "chosen";
    fs::remove(fs::path(chosen.string() + ".pdf"));
    prompts.m_answer = chosen.string();
    view.OnFilePrint();
    SetCorePrompts(nullptr);
    EXPECT_EQ(view.m_pages, (std::vector<unsigned>{1, 2}));
    ASSERT_TRUE(fs::exists(chosen.string() + ".pdf"));
    EXPECT_NE(RunText("pdftotext '" + chosen.string() + ".pdf' -").find("Page 2 of 2"), std::string::npos);
}

namespace {
constexpr const char* kPdfFullDiskEnv = "VASKORA_PDF_FULLDISK_INNER";
}

// A printout to a PDF file on a full file system: a tmpfs in a private mount namespace
// (the job below runs in this program again under "unshare -rm"), filled up after the
// first printout. The second must say that the file could not be written and why, keep
// the first PDF byte for byte and leave no temporary file beside it.
TEST(PrintJob, OnAFullDiskThePdfFailsAndTheOldFileStaysWhole)
{
    EXPECT_TRUE(savefaults::RunAloneInMountNamespace("PrintJobInner.PdfOnATinyTmpfs", kPdfFullDiskEnv));
}

TEST(PrintJobInner, PdfOnATinyTmpfs)
{
    if (!std::getenv(kPdfFullDiskEnv))
        GTEST_SKIP() << "run by PrintJob.OnAFullDiskThePdfFailsAndTheOldFileStaysWhole in a namespace";
    const fs::path mnt = TempDir() / "tiny";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) {
        std::fprintf(stderr, "mount: %s\n", std::strerror(errno));
        std::fflush(nullptr);
        std::_Exit(77);
    }
    const fs::path pdf = mnt / "printout.pdf";
    CPdfPrompts prompts;
    SetCorePrompts(&prompts);
    CNumberedView first(2);
    first.m_strOutput = pdf.string();
    first.OnFilePrint();
    EXPECT_TRUE(prompts.m_ids.empty());
    std::ifstream in(pdf, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(old.size(), 100u);
    const std::vector<fs::path> before = {pdf};
    // Full: every byte taken.
    {
        const int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "x", 1) == 1) {
        }
        ::close(fd);
    }
    CNumberedView second(5);
    second.m_strOutput = pdf.string();
    second.OnFilePrint();
    SetCorePrompts(nullptr);
    // The failure is told with a warning, naming the file and the system's cause.
    EXPECT_TRUE(prompts.m_ids.empty());
    ASSERT_EQ(prompts.m_texts.size(), 1u) << "the failed printout was not reported";
    EXPECT_NE(prompts.m_texts[0].find(pdf.string()), std::string::npos) << prompts.m_texts[0];
    EXPECT_NE(prompts.m_texts[0].find(std::strerror(ENOSPC)), std::string::npos) << prompts.m_texts[0];
    EXPECT_TRUE(prompts.m_buttons[0] & CCorePrompts::kIconWarning);
    std::ifstream again(pdf, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(now == old) << "the old PDF was changed: " << old.size() << " bytes, now " << now.size();
    fs::remove(mnt / "filler");
    std::vector<fs::path> after;
    for (const auto& e : fs::directory_iterator(mnt))
        after.push_back(e.path());
    EXPECT_EQ(after, before) << "a temporary file was left";
    ::umount(mnt.c_str());
}

// Mended: a PDF file name that was a link had the link replaced by the printout (the
// linked file kept its old bytes), and a FIFO was replaced by a file. The printout goes
// into the file the link names and the link stays; a FIFO is refused with a warning that
// names it, and stays.
TEST(PrintJob, APdfIsWrittenThroughALinkAndAFifoIsRefused)
{
    const fs::path dir = TempDir() / "pdflink";
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    std::ofstream(dir / "real" / "p.pdf") << "old";
    fs::create_symlink("../real/p.pdf", dir / "links" / "p.pdf");
    const fs::path fifo = dir / "links" / "f.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CPdfPrompts prompts;
    SetCorePrompts(&prompts);
    CNumberedView linked(1);
    linked.m_strOutput = (dir / "links" / "p.pdf").string();
    linked.OnFilePrint();
    CNumberedView special(1);
    special.m_strOutput = fifo.string();
    special.OnFilePrint();
    SetCorePrompts(nullptr);

    EXPECT_TRUE(fs::is_symlink(dir / "links" / "p.pdf")) << "the link was replaced";
    EXPECT_EQ(savefaults::ReadBytes(dir / "real" / "p.pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << "the FIFO was replaced";
    ASSERT_EQ(prompts.m_texts.size(), 1u) << "the refused printout was not reported";
    EXPECT_NE(prompts.m_texts[0].find(fifo.string()), std::string::npos) << prompts.m_texts[0];
    EXPECT_TRUE(prompts.m_buttons[0] & CCorePrompts::kIconWarning);
    EXPECT_EQ(savefaults::FilesIn(dir / "links"), (std::vector<std::string>{"f.pdf", "p.pdf"}));
    EXPECT_EQ(savefaults::FilesIn(dir / "real"), std::vector<std::string>{"p.pdf"});
    fs::remove_all(dir);
}

TEST(PrintJob, ViewsWithoutPrintingPrepareNothing)
{
    CView view;
    CPrintInfo info;
    EXPECT_FALSE(view.OnPreparePrinting(&info));
    EXPECT_FALSE(view.OnCmdMsg(57607, ECmdCode::Query, nullptr));
    CNumberedView printing(1);
    EXPECT_TRUE(printing.OnCmdMsg(57607, ECmdCode::Query, nullptr));
    EXPECT_TRUE(printing.OnCmdMsg(57609, ECmdCode::Query, nullptr));
}

TEST(PrintJob, PreviewDrawsThePagesIntoThePreviewDialog)
{
    CNumberedView view(2);
    bool bShown = false;
    testutil::AnswerModal<QWidget> preview([&](QWidget& dialog) {
        bShown = dialog.objectName() == QStringLiteral("PrintPreview");
        dialog.close();
    });
    view.OnFilePrintPreview();
    EXPECT_TRUE(bShown);
    ASSERT_GE(view.m_pages.size(), 2u);
    EXPECT_EQ(view.m_pages[0], 1u);
    EXPECT_EQ(view.m_pages[1], 2u);
}

namespace {

// The page size of the PDF's first page in points, as pdfinfo gives it ("595.276 x 419.528").
QSizeF PdfPageSize(const fs::path& pdf)
{
    std::istringstream info(RunText("pdfinfo '" + pdf.string() + "'"));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("Page size:", 0) == 0) {
            std::istringstream fields(line.substr(10));
            double w = 0, h = 0;
            std::string x;
            fields >> w >> x >> h;
            return {w, h};
        }
    return {};
}

// Answers the page set-up dialog as a person does: a page size from its list and an
// orientation by its button, then OK.
void ChoosePage(QPageSetupDialog& dialog, const QString& size, const char* pszOrientation)
{
    auto* pSizes = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    ASSERT_NE(pSizes, nullptr);
    const int index = pSizes->findText(size, Qt::MatchStartsWith);
    ASSERT_GE(index, 0) << size.toStdString();
    pSizes->setCurrentIndex(index);
    auto* pOrientation = dialog.findChild<QRadioButton*>(QString::fromLatin1(pszOrientation));
    ASSERT_NE(pOrientation, nullptr) << pszOrientation;
    pOrientation->click();
    dialog.accept();
}

} // namespace

// File > Print Setup (57606) is the application's command: it runs the page set-up dialog,
// and the page chosen there is the page of every later print and preview, whatever the
// printout's own orientation; a cancelled set-up keeps the choice.
TEST(PrintSetup, TheChosenPageReachesEveryLaterPrintAndPreview)
{
    CPrintSetup::Instance().Reset();
    CWinApp app;
    ASSERT_TRUE(app.OnCmdMsg(ID_FILE_PRINT_SETUP, ECmdCode::Query, nullptr)) << "the command has its handler";
    // Before a choice: the printout's own page, A4 portrait.
    const fs::path before = TempDir() / "setup_before.pdf";
    CNumberedView view(1);
    view.m_strOutput = before.string();
    view.OnFilePrint();
    const QSizeF a4 = PdfPageSize(before);
    EXPECT_NEAR(a4.width(), 595.3, 0.5);
    EXPECT_NEAR(a4.height(), 841.9, 0.5);

    {
        testutil::AnswerModal<QPageSetupDialog> answer(
            [](QPageSetupDialog& dialog) { ChoosePage(dialog, QStringLiteral("A5"), "landscape"); });
        ASSERT_TRUE(app.OnCmdMsg(ID_FILE_PRINT_SETUP, ECmdCode::Command, nullptr));
        EXPECT_TRUE(answer.Fired());
    }
    ASSERT_TRUE(CPrintSetup::Instance().HasChoice());
    const fs::path a5 = TempDir() / "setup_a5.pdf";
    view.m_strOutput = a5.string();
    view.OnFilePrint();
    const QSizeF landscape = PdfPageSize(a5);
    EXPECT_NEAR(landscape.width(), 595.3, 0.5) << "A5 in landscape";
    EXPECT_NEAR(landscape.height(), 419.5, 0.5);
    // A printout that asks for landscape itself gets the same page.
    const fs::path own = TempDir() / "setup_own.pdf";
    CNumberedView wide(1);
    wide.m_strOutput = own.string();
    wide.m_orientation = QPageLayout::Landscape;
    wide.OnFilePrint();
    EXPECT_EQ(PdfPageSize(own), landscape);

    // The preview shows the chosen page.
    {
        QPageLayout shown;
        testutil::AnswerModal<QPrintPreviewDialog> preview([&](QPrintPreviewDialog& dialog) {
            shown = dialog.printer()->pageLayout();
            dialog.close();
        });
        CNumberedView previewed(1);
        previewed.OnFilePrintPreview();
        ASSERT_TRUE(preview.Fired());
        EXPECT_EQ(shown.pageSize().id(), QPageSize::A5);
        EXPECT_EQ(shown.orientation(), QPageLayout::Landscape);
    }

    // Cancel keeps the earlier choice.
    {
        testutil::AnswerModal<QPageSetupDialog> cancel([](QPageSetupDialog& dialog) {
            if (auto* pSizes = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo")))
                pSizes->setCurrentIndex(pSizes->findText(QStringLiteral("Letter"), Qt::MatchStartsWith));
            dialog.reject();
        });
        ASSERT_TRUE(app.OnCmdMsg(ID_FILE_PRINT_SETUP, ECmdCode::Command, nullptr));
        EXPECT_TRUE(cancel.Fired());
    }
    const fs::path again = TempDir() / "setup_again.pdf";
    view.m_strOutput = again.string();
    view.OnFilePrint();
    EXPECT_EQ(PdfPageSize(again), landscape);
    CPrintSetup::Instance().Reset();
}

// The page set-up dialog in the program's language: caption, its labels, buttons and the
// orientation choices come from the language library.
TEST(PrintSetup, TheDialogSpeaksTheProgramsLanguage)
{
    struct SLanguage
    {
        const char* pszLibrary;
        QString caption, portrait, landscape, orientation, cancel;
    };
    const SLanguage languages[] = {
        {"Hullan2E.so", "Print Setup", "Portrait", "Landscape", "Orientation", "Cancel"},
        {"Hullan2G.so", "Druckereinrichtung", "Hochformat", "Querformat", "Ausrichtung", "Abbrechen"},
    };
    // Nothing of it reaches stderr: Qt's messages are collected while the dialog runs (but
    // for what the offscreen platform of the tests says of windows, which a display's
    // platform does not).
    static std::vector<QString> s_messages;
    s_messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (!message.startsWith(QLatin1String("This plugin does not support")))
                s_messages.push_back(message);
        });
    for (const SLanguage& l : languages) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / l.pszLibrary));
        CPrintSetup setup;
        bool bSeen = false;
        testutil::AnswerModal<QPageSetupDialog> answer([&](QPageSetupDialog& dialog) {
            bSeen = true;
            EXPECT_EQ(dialog.windowTitle(), l.caption) << l.pszLibrary;
            auto* pPortrait = dialog.findChild<QRadioButton*>(QStringLiteral("portrait"));
            auto* pLandscape = dialog.findChild<QRadioButton*>(QStringLiteral("landscape"));
            ASSERT_NE(pPortrait, nullptr);
            ASSERT_NE(pLandscape, nullptr);
            EXPECT_EQ(pPortrait->text(), l.portrait) << l.pszLibrary;
            EXPECT_EQ(pLandscape->text(), l.landscape) << l.pszLibrary;
            bool bOrientation = false;
            for (const QGroupBox* pBox : dialog.findChildren<QGroupBox*>())
                bOrientation = bOrientation || pBox->title() == l.orientation;
            EXPECT_TRUE(bOrientation) << l.pszLibrary;
            auto* pButtons = dialog.findChild<QDialogButtonBox*>();
            ASSERT_NE(pButtons, nullptr);
            ASSERT_NE(pButtons->button(QDialogButtonBox::Cancel), nullptr);
            EXPECT_EQ(pButtons->button(QDialogButtonBox::Cancel)->text(), l.cancel) << l.pszLibrary;
            if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
                dialog.grab().save(QString::fromLatin1(dir) + "/printsetup_" + QString::fromLatin1(l.pszLibrary) +
                                   ".png");
            dialog.reject();
        });
        EXPECT_FALSE(setup.DoModal(nullptr));
        EXPECT_TRUE(bSeen) << l.pszLibrary;
        EXPECT_FALSE(setup.HasChoice());
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(s_messages.empty()) << s_messages.front().toStdString();
    SetResourceModule(nullptr);
}
