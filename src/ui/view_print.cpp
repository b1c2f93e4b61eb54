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

#include <filesystem>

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
    QPainter painter;
    if (!painter.begin(pPrinter))
        return false;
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
    painter.end();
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
