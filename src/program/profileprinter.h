// CProfilePrinter: the printout of the current profile: page header and footer on every
// page, the header parameters as a two-column table, the chart, and the segments with a
// heading per segment. Every page is composed from the start with drawing suppressed
// for the other pages, after a first pass that only counts them.
//
// GUI thread (printing). It borrows the profile and the chart picture (m_pProfile,
// m_pChart) for the length of the print job.
#pragma once

#include "ui/printrow.h"

#include <string>

class CPrintDC;
class CProfile;
class QImage;
struct CPrintInfo;

class CProfilePrinter
{
public:
    CProfilePrinter() = default;
    virtual ~CProfilePrinter() = default;

    // Sets the page up, counts the pages (stored as the job's last page) and returns them.
    int OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo);
    // Composes the job's current page.
    void OnPrint(CPrintDC* pDC, CPrintInfo* pInfo);

    CProfile* m_pProfile = nullptr;
    // The chart surface the chart view drew for this job; null prints no chart.
    const QImage* m_pChart = nullptr;
    CPrintRow m_row;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    std::string m_strDate;
    int m_nPrintPage = 0;
    int m_nPage = 0;
    int m_nPageCount = 0;
    int m_nBodyTop = 0;

private:
    void SetupPage(CPrintDC* pDC);
    void NewPage(CPrintDC* pDC, int nRows);
    // A new page unless a row still fits; a new page's table rows look as before it.
    void ContinueOnNewPage(CPrintDC* pDC);
    void HeaderAndFooter(CPrintDC* pDC);
    void Compose(CPrintDC* pDC, int nPage);
    void PrintLine(CPrintDC* pDC, const std::string& line);
};
