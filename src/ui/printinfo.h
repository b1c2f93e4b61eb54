// CPrintInfo: the state of one print job as the views see it: page range, the page
// being printed, whether it is a preview, and where the output goes.
// GUI thread (printing). m_pPrinter borrows the job's printer (a printer of the system or
// a PDF file), which the printing view owns for the length of the job.
#pragma once

#include <QPageLayout>

#include <string>

class QPagedPaintDevice;

struct CPrintInfo
{
    void SetMinPage(unsigned nPage) { m_nMinPage = nPage; }
    void SetMaxPage(unsigned nPage) { m_nMaxPage = nPage; }
    unsigned GetMinPage() const { return m_nMinPage; }
    unsigned GetMaxPage() const { return m_nMaxPage; }

    // The page to print, 1-based; set by the print loop before every OnPrint.
    unsigned m_nCurPage = 1;
    unsigned m_nMinPage = 1;
    // 0xFFFF while unknown: the loop then runs while m_bContinuePrinting stays set.
    unsigned m_nMaxPage = 0xFFFF;
    bool m_bContinuePrinting = true;
    bool m_bPreview = false;
    // The job's printer; set by the print command before OnBeginPrinting.
    QPagedPaintDevice* m_pPrinter = nullptr;
    // When not empty the job writes this PDF file without asking (batch runs, tests).
    std::string m_strOutputFile;
    // Orientation for a PDF written without a printer dialog.
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
};
