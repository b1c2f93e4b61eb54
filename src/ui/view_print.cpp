// The print path of the views: printer choice (the system's print dialog, or a PDF file
// where no printer is set up), the page loop and the print preview.
#include "devmodel/coreprompts.h"
#include "ui/document.h"
#include "ui/printdc.h"
#include "ui/printinfo.h"
#include "ui/printsetup.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
CPrintHook* g_pProjectPrintHook = nullptr;
} // namespace

void CView::SetProjectPrintHook(CPrintHook* pHook)
{
    g_pProjectPrintHook = pHook;
}

CPrintHook* CView::GetProjectPrintHook()
{
    return g_pProjectPrintHook;
}

void CView::ForwardPrinting(bool bPrepareOnly)
{
    m_nPrintForward = bPrepareOnly ? 2 : 1;
    EnablePrinting();
}

bool CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (m_nPrintForward && g_pProjectPrintHook)
        return g_pProjectPrintHook->OnPreparePrinting(this, pInfo);
    return false;
}

void CView::OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo)
{
    if (m_nPrintForward == 1 && g_pProjectPrintHook)
        g_pProjectPrintHook->OnBeginPrinting(this, pDC, pInfo);
}

void CView::OnPrepareDC(CPrintDC* pDC, CPrintInfo*)
{
    if (pDC)
        pDC->SetMapMode(MM_TEXT);
}

void CView::OnPrint(CPrintDC* pDC, CPrintInfo* pInfo)
{
    if (m_nPrintForward == 1 && g_pProjectPrintHook)
        g_pProjectPrintHook->OnPrint(this, pDC, pInfo);
}

void CView::OnEndPrinting(CPrintDC* pDC, CPrintInfo* pInfo)
{
    if (m_nPrintForward == 1 && g_pProjectPrintHook)
        g_pProjectPrintHook->OnEndPrinting(this, pDC, pInfo);
}

void CView::EnablePrinting()
{
    OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    OnCommand(ID_FILE_PRINT + 1, [this] { OnFilePrint(); }); // print without asking (57608)
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

namespace {
std::unique_ptr<QPrinter> MakePdfPrinter(const std::string& path, QPageLayout::Orientation orientation)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(path));
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(orientation);
    return printer;
}

bool HasSystemPrinter()
{
    return !QPrinterInfo::availablePrinters().isEmpty();
}

// "The file could not be created or written."
constexpr unsigned kIdpFileNotWritten = 62515;

// A PDF printout goes to a temporary file beside its target first, which replaces the
// target only once it is complete: Qt reports no failed write, so a job on a full disk
// would otherwise leave a truncated PDF in place of the old file.
class CPdfTarget
{
public:
    // Points the printer at a new temporary file when it writes a PDF file; false when
    // that file cannot be created.
    bool Begin(QPrinter& printer)
    {
        if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
            return true;
        m_strTarget = printer.outputFileName().toStdString();
        std::string temp = m_strTarget + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            m_strTarget.clear();
            return false;
        }
        ::close(fd);
        m_strTemp = temp;
        m_pPrinter = &printer;
        printer.setOutputFileName(QString::fromStdString(m_strTemp));
        return true;
    }
    // After the job: a whole PDF (Qt's last line, "%%EOF", on the disk) is flushed and
    // renamed over the target; otherwise the temporary file goes and the target stays as
    // it was. False when the file was not written.
    bool Finish(bool bPrinted)
    {
        if (!m_pPrinter)
            return true;
        m_pPrinter->setOutputFileName(QString::fromStdString(m_strTarget));
        bool ok = bPrinted && m_pPrinter->printerState() != QPrinter::Error && EndsWhole() && Flush();
        if (ok) {
            // The rights of the file it replaces, else those of any new file.
            struct stat st{};
            mode_t mode = 0;
            if (::stat(m_strTarget.c_str(), &st) == 0) {
                mode = st.st_mode & 07777;
            } else {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                mode = 0666 & ~mask;
            }
            ok = ::chmod(m_strTemp.c_str(), mode) == 0 && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0;
        }
        if (!ok) {
            ::unlink(m_strTemp.c_str());
            return false;
        }
        const std::string folder = std::filesystem::path(m_strTarget).parent_path().string();
        const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return true;
    }

private:
    bool EndsWhole() const
    {
        const int fd = ::open(m_strTemp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char tail[16] = {};
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const off_t from = std::max<off_t>(0, size - static_cast<off_t>(sizeof tail));
        const ssize_t n = size > 0 ? ::pread(fd, tail, sizeof tail, from) : 0;
        ::close(fd);
        return n > 0 && std::string_view(tail, static_cast<size_t>(n)).find("%%EOF") != std::string_view::npos;
    }
    bool Flush() const
    {
        const int fd = ::open(m_strTemp.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::fsync(fd) == 0;
        return ::close(fd) == 0 && ok;
    }

    QPrinter* m_pPrinter = nullptr; // set while a PDF file is written
    std::string m_strTarget, m_strTemp;
};
} // namespace

bool CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return false;
    m_pPrinter.reset();
    if (!pInfo->m_strOutputFile.empty()) {
        m_pPrinter = MakePdfPrinter(pInfo->m_strOutputFile, pInfo->m_orientation);
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
    } else if (pInfo->m_bPreview) {
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!HasSystemPrinter()) {
            m_pPrinter->setPageSize(QPageSize(QPageSize::A4));
            m_pPrinter->setPageOrientation(pInfo->m_orientation);
        }
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
    } else if (HasSystemPrinter()) {
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The print dialog starts on the printer and page of the printer set-up.
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
        QPrintDialog dialog(m_pPrinter.get(), window());
        dialog.setMinMax(static_cast<int>(pInfo->GetMinPage()), static_cast<int>(std::min(pInfo->GetMaxPage(), 9999u)));
        if (dialog.exec() != QDialog::Accepted) {
            m_pPrinter.reset();
            return false;
        }
    } else {
        // No printer: the printout is written as a PDF file.
        std::string proposed = GetDocument() ? GetDocument()->GetTitle() : std::string();
        if (proposed.empty())
            proposed = "Printout";
        proposed = std::filesystem::path(proposed).replace_extension(".pdf").string();
        CCorePrompts* pPrompts = GetCorePrompts();
        std::string path;
        if (!pPrompts || !pPrompts->ChooseSaveFile("PDF (*.pdf)|*.pdf|", ".pdf", proposed, path) || path.empty())
            return false;
        if (std::filesystem::path(path).extension().empty())
            path += ".pdf";
        m_pPrinter = MakePdfPrinter(path, pInfo->m_orientation);
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
    }
    pInfo->m_pPrinter = m_pPrinter.get();
    return true;
}

bool CView::PrintPages(QPrinter* pPrinter, CPrintInfo* pInfo)
{
    if (!pPrinter || !pInfo)
        return false;
    pInfo->m_pPrinter = pPrinter;
    CPdfTarget pdf;
    // A PDF file that could not be written is reported; a printer reports on its own.
    const bool bToFile = !pInfo->m_bPreview && pPrinter->outputFormat() == QPrinter::PdfFormat &&
                         !pPrinter->outputFileName().isEmpty();
    auto failed = [&pdf, bToFile] {
        pdf.Finish(false);
        CCorePrompts* pPrompts = GetCorePrompts();
        if (bToFile && pPrompts)
            pPrompts->AskMessage(kIdpFileNotWritten, CCorePrompts::kOk);
        return false;
    };
    if (bToFile && !pdf.Begin(*pPrinter))
        return failed();
    QPainter painter;
    if (!painter.begin(pPrinter))
        return failed();
    CPrintDC dc(&painter, pPrinter);
    pInfo->m_bContinuePrinting = true;
    OnBeginPrinting(&dc, pInfo);
    unsigned first = pInfo->GetMinPage();
    unsigned last = pInfo->GetMaxPage();
    if (!pInfo->m_bPreview && pPrinter->printRange() == QPrinter::PageRange && pPrinter->fromPage() > 0) {
        first = std::max(first, static_cast<unsigned>(pPrinter->fromPage()));
        last = std::min(last, static_cast<unsigned>(pPrinter->toPage()));
    }
    for (unsigned page = first; page <= last; ++page) {
        pInfo->m_nCurPage = page;
        if (page != first)
            pPrinter->newPage();
        painter.resetTransform();
        OnPrepareDC(&dc, pInfo);
        if (!pInfo->m_bContinuePrinting)
            break;
        OnPrint(&dc, pInfo);
    }
    OnEndPrinting(&dc, pInfo);
    const bool bEnded = painter.end();
    if (!pdf.Finish(bEnded))
        return failed();
    return true;
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    if (!OnPreparePrinting(&info) || !info.m_pPrinter)
        return;
    PrintPages(info.m_pPrinter, &info);
    m_pPrinter.reset();
}

void CView::OnFilePrintPreview()
{
    CPrintInfo info;
    info.m_bPreview = true;
    if (!OnPreparePrinting(&info) || !info.m_pPrinter)
        return;
    QPrintPreviewDialog dialog(info.m_pPrinter, window());
    dialog.setObjectName("PrintPreview");
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this, info](QPrinter* pPrinter) {
        CPrintInfo job = info;
        PrintPages(pPrinter, &job);
    });
    dialog.exec();
    m_pPrinter.reset();
}
