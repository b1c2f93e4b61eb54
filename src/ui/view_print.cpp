// The print path of the views: printer choice (the system's print dialog, or a PDF file
// where no printer is set up), the page loop and the print preview. What needs Qt's print
// support comes from its module (printsupport.h), loaded by the first job that needs it.
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "platform/atomicfile.h"
#include "ui/document.h"
#include "ui/printdc.h"
#include "ui/printinfo.h"
#include "ui/printsetup.h"
#include "ui/printsupport.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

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

// A file that remembers any write that failed: the file forgets it on a later write or on
// a close that goes through.
class CCheckedFile : public QFile
{
public:
    bool HasFailed() const { return m_bFailed; }
    // The system's error number of the write that failed first (0: none).
    int GetError() const { return m_nError; }

protected:
    qint64 writeData(const char* pData, qint64 nLen) override
    {
        errno = 0;
        const qint64 written = QFile::writeData(pData, nLen);
        if (written != nLen) {
            if (!m_bFailed)
                m_nError = errno != 0 ? errno : EIO;
            m_bFailed = true;
        }
        return written;
    }

private:
    bool m_bFailed = false;
    int m_nError = 0;
};

// A printout that goes to a PDF file without a dialog: Qt's PDF writer at a printer's
// resolution (1200 dpi), on A4 in the printout's orientation, into a file that CPdfTarget
// opens beside the target when the job starts.
class CPdfFile : public QPdfWriter
{
public:
    CPdfFile(std::string target, QPageLayout::Orientation orientation)
        : QPdfWriter(&m_file), m_strTarget(std::move(target))
    {
        setResolution(1200);
        setPageSize(QPageSize(QPageSize::A4));
        setPageOrientation(orientation);
    }
    const std::string& GetTarget() const { return m_strTarget; }
    // The job's file: an open descriptor the file takes over; false when it cannot.
    bool Open(int fd)
    {
        if (m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        return false;
    }
    // Closes the file after the job; false when a write failed.
    bool Close()
    {
        if (!m_file.isOpen())
            return false;
        errno = 0;
        const bool bFlushed = m_file.flush();
        if (!bFlushed)
            m_nFlushError = errno;
        m_file.close();
        return bFlushed && !m_file.HasFailed() && m_file.error() == QFileDevice::NoError;
    }
    // The system's error number of a failed write (EIO when the system gave none).
    int GetError() const
    {
        if (m_file.GetError() != 0)
            return m_file.GetError();
        return m_nFlushError != 0 ? m_nFlushError : EIO;
    }

private:
    // The writer only keeps the address: it writes into the file once the job opened it.
    CCheckedFile m_file;
    std::string m_strTarget;
    int m_nFlushError = 0;
};

// A PDF printout goes to a temporary file beside its target first, which replaces the
// target only once it is complete: Qt reports no failed write, so a job on a full disk
// would otherwise leave a truncated PDF in place of the old file. Its printer is a PDF
// file of the view's (CPdfFile) or a printer of the system the print dialog set to write
// a PDF file.
class CPdfTarget
{
public:
    // Points the printer at a new temporary file when it writes a PDF file; false when
    // that file cannot be created. A file name that is a link is written through; one
    // that names anything but a regular file is refused.
    bool Begin(QPagedPaintDevice& printer, IPrintSupport* pSupport)
    {
        m_pFile = dynamic_cast<CPdfFile*>(&printer);
        if (m_pFile)
            m_strNamed = m_pFile->GetTarget();
        else if (pSupport)
            m_strNamed = pSupport->PdfFileName(&printer).toStdString();
        if (m_strNamed.empty()) {
            m_pFile = nullptr;
            return true;
        }
        std::filesystem::path target;
        m_nError = platform::ResolveSaveTarget(m_strNamed, target);
        m_strTarget = target.string();
        if (m_nError != 0 || m_strTarget.empty() || target.filename().empty()) {
            m_nError = m_nError != 0 ? m_nError : EINVAL;
            m_strTarget.clear();
            m_pFile = nullptr;
            return false;
        }
        std::string temp = m_strTarget + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            m_nError = errno;
            m_strTarget.clear();
            m_pFile = nullptr;
            return false;
        }
        m_strTemp = temp;
        if (m_pFile) {
            if (!m_pFile->Open(fd)) {
                m_nError = EIO;
                ::unlink(m_strTemp.c_str());
                m_pFile = nullptr;
                m_strTemp.clear();
                return false;
            }
        } else {
            ::close(fd);
            m_pSupport = pSupport;
            m_pPrinter = &printer;
            pSupport->SetPdfFileName(&printer, QString::fromStdString(m_strTemp));
        }
        return true;
    }
    // After the job: a whole PDF (Qt's last line, "%%EOF", on the disk) is flushed and
    // renamed over the target; otherwise the temporary file goes and the target stays as
    // it was. False when the file was not written.
    bool Finish(bool bPrinted)
    {
        bool ok = bPrinted;
        m_nError = 0;
        if (m_pFile) {
            if (!m_pFile->Close())
                m_nError = m_pFile->GetError();
            ok = m_nError == 0 && ok;
        } else if (m_pPrinter) {
            m_pSupport->SetPdfFileName(m_pPrinter, QString::fromStdString(m_strNamed));
            ok = ok && !m_pSupport->HasFailed(m_pPrinter);
        } else {
            return true;
        }
        m_pFile = nullptr;
        m_pPrinter = nullptr;
        ok = ok && EndsWhole() && Flush();
        if (ok) {
            // The rights of the file it replaces, else those of any new file. What stands
            // at the target must still be a regular file (or nothing).
            struct stat st{};
            mode_t mode = 0;
            if (::lstat(m_strTarget.c_str(), &st) == 0) {
                if (!S_ISREG(st.st_mode))
                    m_nError = S_ISDIR(st.st_mode) ? EISDIR : platform::kErrNotRegularFile;
                mode = st.st_mode & 07777;
            } else {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                mode = 0666 & ~mask;
            }
            ok = m_nError == 0 && ::chmod(m_strTemp.c_str(), mode) == 0 &&
                 ::rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0;
            if (!ok && m_nError == 0)
                m_nError = errno;
        }
        if (!ok) {
            if (m_nError == 0)
                m_nError = EIO;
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
    // Whether the job writes a PDF file (between Begin and Finish).
    bool ToFile() const { return m_pFile || m_pPrinter; }
    // The file the user named, and why it was not written (a system error number or
    // platform::kErrNotRegularFile; EIO when nothing more is known).
    const std::string& NamedFile() const { return m_strNamed; }
    int GetError() const { return m_nError; }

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
    bool Flush()
    {
        const int fd = ::open(m_strTemp.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            m_nError = errno;
            return false;
        }
        bool ok = ::fsync(fd) == 0;
        if (!ok)
            m_nError = errno;
        if (::close(fd) != 0 && ok) {
            m_nError = errno;
            ok = false;
        }
        return ok;
    }

    // Set while a PDF file is written: the view's file, or a printer of the module's.
    CPdfFile* m_pFile = nullptr;
    QPagedPaintDevice* m_pPrinter = nullptr;
    IPrintSupport* m_pSupport = nullptr;
    std::string m_strNamed; // the file the job was given
    std::string m_strTarget, m_strTemp;
    int m_nError = 0;
};
} // namespace

bool CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return false;
    m_pPrinter.reset();
    if (!pInfo->m_strOutputFile.empty() && !pInfo->m_bPreview) {
        // A named PDF file needs no dialog, and so nothing of the print support.
        m_pPrinter = std::make_unique<CPdfFile>(pInfo->m_strOutputFile, pInfo->m_orientation);
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
        pInfo->m_pPrinter = m_pPrinter.get();
        return true;
    }
    IPrintSupport* pSupport = PrintSupportOrSay();
    if (!pSupport)
        return false;
    if (!pInfo->m_strOutputFile.empty()) {
        // The preview of a printout into a named PDF file: a print from the preview writes it.
        m_pPrinter.reset(pSupport->NewPrinter(true));
        pSupport->SetPdfFileName(m_pPrinter.get(), QString::fromStdString(pInfo->m_strOutputFile));
        m_pPrinter->setPageSize(QPageSize(QPageSize::A4));
        m_pPrinter->setPageOrientation(pInfo->m_orientation);
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
    } else if (pInfo->m_bPreview) {
        m_pPrinter.reset(pSupport->NewPrinter(false));
        if (!pSupport->HasSystemPrinter()) {
            m_pPrinter->setPageSize(QPageSize(QPageSize::A4));
            m_pPrinter->setPageOrientation(pInfo->m_orientation);
        }
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
    } else if (pSupport->HasSystemPrinter()) {
        m_pPrinter.reset(pSupport->NewPrinter(false));
        // The print dialog starts on the printer and page of the printer set-up.
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
        if (!pSupport->RunPrintDialog(m_pPrinter.get(), window(), static_cast<int>(pInfo->GetMinPage()),
                                      static_cast<int>(std::min(pInfo->GetMaxPage(), 9999u)))) {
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
        m_pPrinter = std::make_unique<CPdfFile>(path, pInfo->m_orientation);
        CPrintSetup::Instance().ApplyTo(*m_pPrinter);
    }
    pInfo->m_pPrinter = m_pPrinter.get();
    return true;
}

bool CView::PrintPages(QPagedPaintDevice* pPrinter, CPrintInfo* pInfo)
{
    if (!pPrinter || !pInfo)
        return false;
    pInfo->m_pPrinter = pPrinter;
    // Only a printer the print support made knows a file or a page range of its own: a
    // device other than the view's PDF file comes from it when it is loaded.
    IPrintSupport* pSupport = LoadedPrintSupport();
    CPdfTarget pdf;
    // A PDF file that could not be written is reported; a printer reports on its own.
    auto failed = [&pdf] {
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskText(FileNotWrittenText(pdf.NamedFile(), pdf.GetError()),
                              CCorePrompts::kOk | CCorePrompts::kIconWarning);
        return false;
    };
    if (!pInfo->m_bPreview && !pdf.Begin(*pPrinter, pSupport))
        return failed();
    QPainter painter;
    if (!painter.begin(pPrinter)) {
        if (!pdf.ToFile())
            return false;
        pdf.Finish(false);
        return failed();
    }
    CPrintDC dc(&painter, pPrinter);
    pInfo->m_bContinuePrinting = true;
    OnBeginPrinting(&dc, pInfo);
    unsigned first = pInfo->GetMinPage();
    unsigned last = pInfo->GetMaxPage();
    int from = 0, to = 0;
    if (!pInfo->m_bPreview && pSupport && pSupport->GetPageRange(pPrinter, &from, &to)) {
        first = std::max(first, static_cast<unsigned>(from));
        last = std::min(last, static_cast<unsigned>(to));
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
    const bool bToFile = pdf.ToFile();
    const bool bEnded = painter.end();
    if (!pdf.Finish(bEnded))
        return bToFile ? failed() : false;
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
    // The preview's printer came from the print support, which is loaded then.
    if (IPrintSupport* pSupport = LoadedPrintSupport())
        pSupport->RunPreview(info.m_pPrinter, window(), QStringLiteral("PrintPreview"),
                             [this, info](QPagedPaintDevice* pPrinter) {
                                 CPrintInfo job = info;
                                 PrintPages(pPrinter, &job);
                             });
    m_pPrinter.reset();
}
