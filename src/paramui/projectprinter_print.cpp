// The project printout on the print path of the views: the row drawn on the printer's page,
// the page set-up, the hidden graph view of the program graphs, the section choice and the
// four print steps the views hand to g_projectPrinter.
#include "appcore/options.h"
#include "appcore/timetext.h"
#include "appcore/versiontext.h"
#include "devmodel/paramset.h"
#include "online/trendgrafview.h"
#include "paramui/printselectdlg.h"
#include "paramui/projectprinter.h"
#include "paramui/projectprinter_print.h"
#include "program/printsections.h"
#include "project/vaskoradoc.h"
#include "ui/printdc.h"
#include "ui/printinfo.h"
#include "ui/printrow.h"
#include "ui/view.h"

#include <QPainter>
#include <QPdfWriter>

#include <ctime>
#include <memory>

CProjectPrinter g_projectPrinter;

namespace {
constexpr int kOriginX = 2500; // hundredths of a millimetre from the paper's left edge
constexpr int kOriginY = 2000; // ... and from its top edge

// The printer's row on a print device context.
class CPageRow : public CPrintSurface
{
public:
    void SetFont(const char* pszFace, int nSize, bool bBold) override { m_row.SetFont(pszFace, nSize, bBold, false); }
    void SetColWidths(const char* pszWidths) override { m_row.SetColWidths(pszWidths); }
    void SetAlignments(const char* pszAligns) override { m_row.SetAlignments(pszAligns); }
    void SetColors(uint32_t crText, uint32_t crFill, uint32_t crBorder, uint32_t crGrid) override
    {
        m_row.SetColors(crText, crFill, crBorder, crGrid);
    }
    void SetMargins(int l, int t, int r, int b) override { m_row.SetMargins(l, t, r, b); }
    void SetBorders(int l, int t, int r, int b, int g) override { m_row.SetBorders(l, t, r, b, g); }
    int GetTotalWidth() const override { return m_row.m_nTotalWidth; }
    void Draw() override
    {
        Sync();
        m_row.Draw(m_pDC);
    }
    int DrawCell(int nCol, const std::string& text, bool bWordBreak, bool bMeasure) override
    {
        Sync();
        return m_row.DrawCell(m_pDC, nCol, text, bWordBreak, bMeasure);
    }
    int TextNeed(const std::string& text) const override { return m_row.TextNeed(QString::fromStdString(text)); }
    void DrawGraph(CProgGraph& graph, int x, int y, int nWidth, int nHeight) override
    {
        if (m_bSuppress || !m_pGraphView || !m_pDC)
            return;
        QPainter* p = m_pDC->GetPainter();
        if (!p)
            return;
        graph.Update(m_pGraphView);
        // The chart goes onto the page as lines and text, laid out as the graph view shows
        // it and stretched over the graph's place: no picture, so the page stays sharp and
        // the file small.
        m_pGraphView->DrawChart(*p, QRectF(x, y, nWidth, nHeight));
    }
    void Sync()
    {
        m_row.m_x = m_x;
        m_row.m_y = m_y;
        m_row.m_bSuppress = m_bSuppress;
        m_row.m_nHeight = m_nHeight;
    }

    CPrintRow m_row;
    CPrintDC* m_pDC = nullptr;
    CTrendGrafView* m_pGraphView = nullptr;
};

class CProjectPrintHook : public CPrintHook
{
public:
    bool OnPreparePrinting(CView* pView, CPrintInfo* pInfo) override;
    void OnBeginPrinting(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo) override;

    void SetupPage(CPrintDC* pDC);

    CPageRow m_row;
    // The hidden graph view; exists only between begin and end of a job.
    std::unique_ptr<CTrendGrafView> m_pGraphView;
    std::string m_strPrintFile;
};

CProjectPrintHook g_hook;

void CProjectPrintHook::SetupPage(CPrintDC* pDC)
{
    m_row.m_pDC = pDC;
    SetupPageMapping(pDC, MM_TWIPS);
    SetPageOrigin(pDC, kOriginX, kOriginY);
    const QSize extent = GetPrintableExtent(pDC, kOriginX, kOriginY);
    g_projectPrinter.m_pRow = &m_row;
    g_projectPrinter.m_nPageWidth = extent.width();
    g_projectPrinter.m_nPageHeight = extent.height();
    m_row.m_x = 0;
}

bool CProjectPrintHook::OnPreparePrinting(CView* pView, CPrintInfo* pInfo)
{
    auto* pDoc = pView ? dynamic_cast<CVaskoraDoc*>(pView->GetDocument()) : nullptr;
    if (!pDoc || !pDoc->m_pParamSet || !pInfo)
        return false;
    CProjectPrinter& printer = g_projectPrinter;
    printer.SetParamSet(pDoc->m_pParamSet);
    printer.m_strDocTitle = pDoc->GetTitle();
    printer.m_strAppTitle = g_options.m_strAppTitle;
    pDoc->m_pParamSet->PackValues(false);
    // Every job asks for its sections. Printing from a preview window does not come here:
    // the preview prints its own pages, so the sections chosen for it, without asking again.
    CPrintSelectDlg dlg(pView->window());
    dlg.m_aSections = printsect::OfferedSections(*pDoc->m_pParamSet);
    if (dlg.DoModal() != IDOK)
        return false;
    printer.m_aChosen = dlg.m_aSections;
    if (!m_strPrintFile.empty())
        pInfo->m_strOutputFile = m_strPrintFile;
    const bool bOk = pView->DoPreparePrinting(pInfo);
    if (!bOk)
        printer.m_bWasPreview = false;
    return bOk;
}

void CProjectPrintHook::OnBeginPrinting(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo)
{
    CProjectPrinter& printer = g_projectPrinter;
    m_pGraphView = std::make_unique<CTrendGrafView>();
    m_pGraphView->setParent(pView, Qt::Widget);
    m_pGraphView->resize(800, 600);
    m_pGraphView->hide();
    m_row.m_pGraphView = m_pGraphView.get();
    printer.m_graph.m_pView = nullptr;
    std::string version;
    GetModuleVersionText(nullptr, &version, false);
    printer.m_strProgramVersion = version;
    FormatTimeText(&printer.m_strTime, std::time(nullptr));
    SetupPage(pDC);
    const int pages = printer.ComposePages(0);
    if (pInfo)
        pInfo->SetMaxPage(static_cast<unsigned>(std::max(pages, 1)));
}

void CProjectPrintHook::OnPrint(CView*, CPrintDC* pDC, CPrintInfo* pInfo)
{
    SetupPage(pDC);
    g_projectPrinter.ComposePages(pInfo ? static_cast<int>(pInfo->m_nCurPage) : 1);
}

void CProjectPrintHook::OnEndPrinting(CView*, CPrintDC*, CPrintInfo* pInfo)
{
    CProjectPrinter& printer = g_projectPrinter;
    // The next job asks the server again: the user may change the device in between.
    printer.ReleaseServerFacts();
    if (m_pGraphView) {
        printer.m_graph.m_pView = nullptr;
        m_row.m_pGraphView = nullptr;
        m_pGraphView.reset();
        printer.m_bWasPreview = pInfo && pInfo->m_bPreview;
    } else {
        printer.m_bWasPreview = false;
    }
    m_row.m_pDC = nullptr;
}
} // namespace

void InstallProjectPrinter()
{
    CView::SetProjectPrintHook(&g_hook);
}

void SetProjectPrintFile(const std::string& path)
{
    g_hook.m_strPrintFile = path;
}

namespace {
// The program links this library whole: the project printer is in place once it loads.
[[maybe_unused]] const bool g_bInstalled = (InstallProjectPrinter(), true);
} // namespace

bool IsProjectGraphViewAlive()
{
    return g_hook.m_pGraphView != nullptr;
}

int PrintProjectToPdf(CParamSet& set, const std::vector<uint32_t>& sections, const std::string& title,
                      const std::string& path)
{
    // A PDF file at the resolution of a printer's (1200 dpi).
    QPdfWriter printer(QString::fromStdString(path));
    printer.setResolution(1200);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    CProjectPrinter& p = g_projectPrinter;
    p.SetParamSet(&set);
    p.m_aChosen = sections;
    p.m_strDocTitle = title;
    p.m_strAppTitle = g_options.m_strAppTitle;
    CPrintDC dc(&painter, &printer);
    CPrintInfo info;
    g_hook.OnBeginPrinting(nullptr, &dc, &info);
    const int pages = static_cast<int>(info.GetMaxPage());
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer.newPage();
        painter.resetTransform();
        info.m_nCurPage = static_cast<unsigned>(page);
        g_hook.OnPrint(nullptr, &dc, &info);
    }
    g_hook.OnEndPrinting(nullptr, &dc, &info);
    painter.end();
    return pages;
}
