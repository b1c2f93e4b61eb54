// CConnectorListDlg: the terminal-list window, its service export and the report window.
#include "paramui/connectorlistdlg.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "project/vaskoradoc.h"
#include "ui/windowsettings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Reports and exports a device's terminal list. An export checks the marker, writes the text file
// and then the CSV file, and once both are written refills a single modeless report window, which
// it creates when there is none. Counting, reading, reporting and exporting first call Bind(), so
// a changed m_pParamSet takes effect on the next call. g_pReport is shared by all instances and
// turns null by itself when the window is deleted.
QPointer<CConnectorListDlg> g_pReport;
CConnectorListDlg::MessageHook g_messageHook;

void ShowExportMessage(const std::string& text)
{
    if (g_messageHook) {
        g_messageHook(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QString(), QString::fromStdString(text));
}

std::string CannotOpen(const std::filesystem::path& path)
{
    // The bytes C3 B6 are the UTF-8 form of the umlaut. The literal is split after them because a
    // hex escape would otherwise take in the following "ff" as further digits.
    return "Kann '" + path.string() +
           "' nicht \xC3\xB6"
           "ffnen.";
}

} // namespace

CConnectorListDlg::CConnectorListDlg(QWidget* pParent) : CDialog(IDD_CONNECTOR_LIST, pParent) {}

CConnectorListDlg::~CConnectorListDlg()
{
    // Covers a report window destroyed without done(), for example along with its parent. The
    // temporary dialog of the export is not modeless and leaves the stored position alone.
    if (m_bModeless)
        SaveWindowPos(this, kWindowName);
}

void CConnectorListDlg::SetMessageHook(MessageHook hook)
{
    g_messageHook = std::move(hook);
}

CConnectorListDlg* CConnectorListDlg::ReportWindow()
{
    return g_pReport.data();
}

std::filesystem::path CConnectorListDlg::TextPath()
{
    return platform::DocumentsDir() / CConnectorList::kTextFile;
}

std::filesystem::path CConnectorListDlg::CsvPath()
{
    return platform::DocumentsDir() / CConnectorList::kCsvFile;
}

int CConnectorListDlg::GetConnectorCount()
{
    Bind();
    return m_list.GetConnectorCount();
}

bool CConnectorListDlg::ReadConnector(int nIndex)
{
    Bind();
    return m_list.ReadConnector(nIndex);
}

void CConnectorListDlg::CreateControls()
{
    AddControl(&m_grid, IDC_CONNECTOR_GRID);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_grid, 1);
    layout->addLayout(CreateButtonRow({IDCANCEL}));
}

bool CConnectorListDlg::OnInitDialog()
{
    m_grid.SetFixedCols(0);
    m_grid.SetCols(3);
    m_grid.SetRows(1);
    m_grid.SetFixedRows(1);
    m_grid.SetColWidths(kReportWidths);
    m_grid.SetCellTextRes(0, 0, 62830);
    m_grid.SetCellTextRes(0, 1, 62821);
    m_grid.SetCellTextRes(0, 2, 62826);
    resize(560, 420);
    return true;
}

void CConnectorListDlg::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CConnectorListDlg::done(int r)
{
    CDialog::done(r);
    if (m_bModeless) {
        SaveWindowPos(this, kWindowName);
        // Deletion waits for the event loop, because done() can run inside the window's own event
        // handling. It then clears g_pReport.
        deleteLater();
    }
}

void CConnectorListDlg::RegisterAsExport()
{
    CVaskoraDoc::SetConnectorExport([](CParamSet* pParamSet) {
        // This dialog only carries the parameter set; the report window is a separate heap object
        // and outlives it.
        CConnectorListDlg dlg;
        dlg.m_pParamSet = pParamSet;
        dlg.ExportDebugLists();
    });
}

void CConnectorListDlg::FillReport()
{
    Bind();
    m_list.Check();
    CVSFlexGridX& g = m_grid;
    const int top = g.GetTopRow();
    g.SetRedraw(false);
    g.SetRows(1);
    auto addRow = [&](const std::string& a, const std::string& b, const std::string& c) {
        const int r = g.GetRows();
        g.SetRows(r + 1);
        g.SetTextMatrix(r, 0, a);
        g.SetTextMatrix(r, 1, b);
        g.SetTextMatrix(r, 2, c);
    };
    int n = 0;
    for (const std::string& problem : m_list.m_arrErrors) {
        // Splits at the first '=': "A=b=c" gives "A" and "b=c". Without one the whole text goes to
        // column 1 and column 2 stays empty.
        const size_t eq = problem.find('=');
        addRow("ERR." + std::to_string(++n), problem.substr(0, eq),
               eq == std::string::npos ? std::string() : problem.substr(eq + 1));
    }
    addRow("", "", "");
    const int count = m_list.GetConnectorCount();
    for (int c = 0; c < count; ++c) {
        m_list.ReadConnector(c);
        for (int p = 0; p < m_list.m_nPins; ++p)
            addRow(m_list.m_arrPin[static_cast<size_t>(p)], m_list.m_arrDesignation[static_cast<size_t>(p)],
                   m_list.m_arrUse[static_cast<size_t>(p)]);
        addRow("", "", "");
    }
    g.SetRedraw(true);
    // Restores the scroll position within the new size: an old top row of 40 becomes 11 in a grid
    // of 12 rows, and 0 becomes 1.
    g.SetTopRow(std::min(std::max(top, 1), g.GetRows() - 1));
}

void CConnectorListDlg::ExportDebugLists()
{
    if (!IsMarkerFile(CConnectorList::kMarkerFile, CConnectorList::kMarkerValue))
        return;
    Bind();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::filesystem::path text = TextPath();
    const std::filesystem::path csv = CsvPath();
    const bool textOk = CConnectorList::WriteFile(text, m_list.BuildText());
    // The CSV file is not attempted after a failed text file, so one message is shown at most.
    const bool csvOk = textOk && CConnectorList::WriteFile(csv, m_list.BuildCsv());
    QApplication::restoreOverrideCursor();
    if (!textOk) {
        ShowExportMessage(CannotOpen(text));
        return;
    }
    if (!csvOk) {
        ShowExportMessage(CannotOpen(csv));
        return;
    }
    CConnectorListDlg* report = g_pReport.data();
    if (!report) {
        report = new CConnectorListDlg(QApplication::activeWindow());
        report->m_bModeless = true;
        report->setModal(false);
        report->Create();
        report->setWindowTitle(kWindowName);
        RestoreWindowPos(report, kWindowName);
        g_pReport = report;
    }
    // An open window may still hold the set of an earlier export.
    report->m_pParamSet = m_pParamSet;
    report->FillReport();
    report->show();
    report->raise();
}
