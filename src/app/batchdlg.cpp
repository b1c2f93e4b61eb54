// The batch dialog.
#include "app/batchdlg.h"

#include "app/mainframe.h"
#include "app/vaskoraapp.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/waiting.h"
#include "comm/batchinterface.h"
#include "comm/interfacesettings.h"
#include "devmodel/transferlist.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "platform/textutil.h"
#include "platform/transferstop.h"
#include "platform/windowrecord.h"
#include "project/projectids.h"
#include "project/vaskoradoc.h"
#include "ui/progressdlg.h"
#include "ui/vsflexgridx.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

constexpr int kCols = 9;
constexpr int kStatusCol = 7;
constexpr int kHiddenCol = 8;
constexpr const char* kColWidths = "2300,1600,800,    800,     800,    1400,      1000,        1000,  3000";
constexpr int kStartDelayMs = 100;
constexpr unsigned kEndWaitMs = 1000;
// The window-text colour (a system colour index).
constexpr unsigned kWindowTextColor = 0x80000008u;
// What the controlling program is told at the end of a run.
constexpr uint32_t kMsgBatchDone = 0x464;

std::string Text(unsigned nId)
{
    CLocString s;
    s.LoadRes(nId);
    return s;
}

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

} // namespace

CBatchDlg::CBatchDlg(const std::string& path, QWidget* pParent)
    : CDialog(IDD_BATCH, pParent), m_strPath(path), m_run(*this)
{
}

CBatchDlg::~CBatchDlg() = default;

void CBatchDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_grid = AddControl(new CVSFlexGridX(this), IDC_BATCH_GRID);
    m_grid->setMinimumSize(640, 240);
    pLayout->addWidget(m_grid, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
}

bool CBatchDlg::OnInitDialog()
{
    m_grid->SetCols(kCols);
    m_grid->SetRows(1);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    m_grid->SetRowTextsRes(0, 0, IDS_BATCH_COLUMN_TITLES, false);
    m_grid->SetColWidths(kColWidths);
    m_grid->SetColHidden(kHiddenCol, true);
    // The grid shows every column, the status last among them, without scrolling sideways:
    // it grows with its columns, which widen to the texts of the lines run.
    FitGridWidth();
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { FitGridWidth(); });
    m_grid->SetCellCallback(
        [this](int nRow, int nCol, unsigned nType, void*) {
            if (nType == GCT_BUTTON && nCol == kStatusCol)
                OnResultClick(nRow);
        },
        nullptr);
    // A failed status is no cell to edit: a click on it, or Return on it, shows its reason.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int nRow, int nCol) {
        if (nCol == kStatusCol && IsFailedRow(nRow))
            OnResultClick(nRow);
    });
    m_grid->installEventFilter(this);
    if (QWidget* pOk = GetDlgItem(IDOK))
        pOk->setEnabled(false);
    QTimer::singleShot(kStartDelayMs, this, [this] { OnTimer(); });
    return true;
}

void CBatchDlg::FitGridWidth()
{
    int nWidth = 2 * m_grid->frameWidth() + m_grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < kCols; ++c)
        if (!m_grid->GetColHidden(c))
            nWidth += m_grid->columnWidth(c);
    if (nWidth <= m_grid->minimumWidth())
        return;
    // A shown dialog that grows keeps its frame where it is.
    const QPoint framePos = pos();
    m_grid->setMinimumWidth(nWidth);
    if (isVisible()) {
        adjustSize();
        move(framePos);
    }
}

void CBatchDlg::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    // The top left corner of the screen, the size kept.
    if (!m_bPlaced) {
        m_bPlaced = true;
        move(0, 0);
    }
}

int CBatchDlg::RunModal()
{
    if (!g_appState.m_bQuiet)
        return DoModal();
    // Quiet: the dialog runs without ever being shown.
    if (!Create())
        return -1;
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return GetResult();
}

void CBatchDlg::OnTimer()
{
    RunBatch();
}

bool CBatchDlg::RunBatch()
{
    // Nobody waits for a quiet run: a signal stops its transfer at the next block.
    platform::SetStopOnSignal(g_appState.m_bQuiet);
    m_bRunning = true;
    bool bOpened = false;
    {
        // Every line of a quiet run changes settings and the main window's title: both go
        // to the disk once, when the lines are done, not with every line (a run ended by a
        // signal writes the settings on its way out).
        std::optional<CRegistry::CBatch> settings;
        auto* pApp = dynamic_cast<CVaskoraApp*>(CWinApp::Instance());
        QPointer<CMainFrame> pFrame = g_appState.m_bQuiet && pApp ? pApp->GetMainFrame() : nullptr;
        if (g_appState.m_bQuiet)
            settings.emplace(CRegistry::Instance());
        if (pFrame)
            pFrame->HoldRecordTitle(true);
        bOpened = m_run.Run(m_strPath);
        if (pFrame)
            pFrame->HoldRecordTitle(false);
    }
    m_bRunning = false;
    platform::SetStopOnSignal(false);
    if (bOpened) {
        Finish();
    } else if (g_appState.m_bQuiet) {
        if (auto* pApp = dynamic_cast<CVaskoraApp*>(CWinApp::Instance()))
            pApp->SetBatchResult(true);
        EndProgram();
    }
    return bOpened;
}

void CBatchDlg::Finish()
{
    const bool bQuiet = g_appState.m_bQuiet;
    if ((!IsStopped() && m_run.Failures() == 0 && g_appState.m_bBatchAutoClose) || bQuiet) {
        // The program's exit status tells a scheduler whether every line succeeded.
        if (auto* pApp = dynamic_cast<CVaskoraApp*>(CWinApp::Instance()))
            pApp->SetBatchResult(m_run.Failures() > 0);
        WaitPumping(kEndWaitMs, true);
        EndProgram();
    } else {
        g_appState.m_bBatchMode = false;
    }
    if (QWidget* pOk = GetDlgItem(IDOK))
        pOk->setEnabled(true);
    m_run.Stop();
    if (g_appState.m_nBatchJobId != -1) {
        platform::SWindowMessage msg;
        msg.m_nMsg = kMsgBatchDone;
        msg.m_wParam = m_run.Failures();
        msg.m_lParam = m_run.Failures() > 0 ? m_run.LastResultCode() : 0;
        platform::PostToWindowRecord(g_appState.m_nBatchJobId, msg);
    }
    Log(kBatchEndLine);
}

void CBatchDlg::EndProgram()
{
    EndDialog(IDOK);
    if (CVaskoraDoc* pDoc = LiveDocument())
        pDoc->SetModifiedFlag(false);
    auto* pApp = dynamic_cast<CVaskoraApp*>(CWinApp::Instance());
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    if (!pFrame)
        return;
    // Closed once the handler that runs this dialog has returned.
    QMetaObject::invokeMethod(
        pFrame,
        [pFrame = QPointer<CMainFrame>(pFrame)] {
            if (pFrame)
                pFrame->close();
            // A hidden window's close does not end the loop by itself.
            if (!pFrame || pFrame->IsDestroyed())
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void CBatchDlg::OnOK()
{
    CDialog::OnOK();
}

void CBatchDlg::OnCancel()
{
    // The first Cancel lets the current line end; after that Cancel closes.
    if (!IsStopped()) {
        m_run.Stop();
        return;
    }
    CDialog::OnCancel();
}

bool CBatchDlg::IsFailedRow(int nRow) const
{
    return nRow >= 1 && nRow < m_grid->GetRows() && m_grid->GetCellType(nRow, kStatusCol) == GCT_BUTTON;
}

bool CBatchDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_grid && pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        const bool bReturn = pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter;
        // Taken here: the grid would pass Return on to the dialog, whose OK ends it.
        if (bReturn && pKey->modifiers() == Qt::NoModifier && m_grid->currentColumn() == kStatusCol &&
            IsFailedRow(m_grid->currentRow())) {
            OnResultClick(m_grid->currentRow());
            return true;
        }
    }
    return CDialog::eventFilter(pWatched, pEvent);
}

void CBatchDlg::OnResultClick(int nRow)
{
    if (nRow < 1 || nRow >= m_grid->GetRows())
        return;
    platform::CProgressSink& sink = Sink();
    // The line's own transfer: the row keeps whether it read.
    sink.SetTitle(Text(m_grid->GetCellData(nRow, kHiddenCol) != 0 ? IDS_READING_DEVICE : IDS_WRITING_DEVICE));
    sink.SetInfo(Text(IDS_PLEASE_WAIT));
    // Over this dialog: over the main window it would stay behind the modal dialog's block,
    // its OK out of reach, with this dialog disabled beneath it.
    if (auto* pDlg = dynamic_cast<CProgressDlg*>(&sink))
        pDlg->Show(IDD_TRANSFER_PROGRESS, this);
    else
        sink.Show(IDD_TRANSFER_PROGRESS);
    sink.AppendLog(m_grid->GetTextMatrix(nRow, kHiddenCol));
    sink.EnableOk(true);
}

// ---- the run's host ----------------------------------------------------------------------

CVaskoraDoc* CBatchDlg::LiveDocument() const
{
    return m_pDoc && CDocument::IsAlive(m_pDoc) ? m_pDoc : nullptr;
}

bool CBatchDlg::OpenProject(const std::string& path)
{
    CWinApp* pApp = CWinApp::Instance();
    m_pDoc = pApp ? dynamic_cast<CVaskoraDoc*>(pApp->OpenDocumentFile(path.c_str())) : nullptr;
    return m_pDoc != nullptr;
}

bool CBatchDlg::NewProject()
{
    auto* pApp = dynamic_cast<CVaskoraApp*>(CWinApp::Instance());
    m_pDoc = pApp ? dynamic_cast<CVaskoraDoc*>(pApp->NewProjectForBatch()) : nullptr;
    return m_pDoc != nullptr;
}

void CBatchDlg::ApplyInterface(const CBatchLine& line)
{
    ApplyBatchLine(line, g_InterfaceSettings);
    g_transferOptions.m_bCommParams = line.m_bDownloadComPara ? 1 : 0;
    g_transferOptions.m_bInputCorrections = line.m_bDownloadXcorrPara ? 1 : 0;
}

int CBatchDlg::Write()
{
    CVaskoraDoc* pDoc = LiveDocument();
    return pDoc ? pDoc->DeviceWrite() : -1;
}

int CBatchDlg::Read()
{
    CVaskoraDoc* pDoc = LiveDocument();
    return pDoc ? pDoc->DeviceRead() : -1;
}

void CBatchDlg::ClearProgressLog()
{
    Sink().SetLogText(std::string());
}

std::string CBatchDlg::ProgressLogText()
{
    platform::CProgressSink& sink = Sink();
    if (const auto* pDlg = dynamic_cast<const CProgressDlg*>(&sink))
        return pDlg->GetLogText();
    if (const auto* pConsole = dynamic_cast<const platform::CConsoleProgressSink*>(&sink))
        return pConsole->GetLog();
    return sink.GetLastMessage();
}

std::string CBatchDlg::ProgressLastMessage()
{
    return Sink().GetLastMessage();
}

void CBatchDlg::CloseProgress()
{
    if (Sink().IsOpen())
        Sink().Close();
}

bool CBatchDlg::SaveProject(const std::string& path)
{
    CVaskoraDoc* pDoc = LiveDocument();
    return pDoc && pDoc->DoSave(path.c_str(), true);
}

void CBatchDlg::Wait(unsigned nMs)
{
    WaitPumping(nMs, true);
}

void CBatchDlg::AddRow(int nRow, const CBatchLine& line)
{
    // Nobody sees the rows of a quiet run: its results go to the log and the exit status,
    // and a row kept per line would let a long job's memory grow with its lines.
    if (g_appState.m_bQuiet)
        return;
    if (m_grid->GetRows() <= nRow)
        m_grid->SetRows(nRow + 1);
    m_grid->SetTextMatrix(nRow, 0, line.FileName());
    m_grid->SetTextMatrix(nRow, 1, line.PortText());
    m_grid->SetCellType(nRow, 2, GCT_LIST);
    m_grid->AddListItemRes(nRow, 2, 0, 62234);
    m_grid->AddListItemRes(nRow, 2, 2, 62233);
    m_grid->AddListItemRes(nRow, 2, 1, 62235);
    m_grid->SetListSelection(nRow, 2, static_cast<uint32_t>(line.m_nParity), false);
    m_grid->SetTextMatrix(nRow, 3, line.m_strBaudrate + " ");
    m_grid->SetTextMatrix(nRow, 4, std::to_string(line.m_nAddress) + " ");
    if (line.IsEthernet()) {
        m_grid->SetTextMatrix(nRow, 5, line.m_strIpAddress + " ");
        m_grid->SetTextMatrix(nRow, 6, std::to_string(line.m_nTcpPort) + " ");
    }
    m_grid->SetCellData(nRow, kHiddenCol, line.m_bRead ? 1 : 0);
    m_grid->SetRow(nRow);
}

void CBatchDlg::SetStatus(int nRow, const std::string& status, bool bFailed, const std::string& hidden)
{
    if (g_appState.m_bQuiet)
        return;
    if (bFailed) {
        m_grid->SetCellType(nRow, kStatusCol, GCT_BUTTON);
        m_grid->SetCellBackColor(nRow, kStatusCol, kFailedBackColor);
        m_grid->SetCellForeColor(nRow, kStatusCol, kWindowTextColor);
    }
    m_grid->SetTextMatrix(nRow, kStatusCol, status);
    m_grid->SetTextMatrix(nRow, kHiddenCol, hidden);
    setFocus();
}

void CBatchDlg::Log(const std::string& text)
{
    g_appState.m_messageLog.push_back(text);
}

void CBatchDlg::Report(const std::string& text)
{
    // The grid shows it; a quiet run has nobody looking at one.
    if (g_appState.m_bQuiet) {
        std::fprintf(stderr, "Orvandel: %s\n", platform::PrintableText(text).c_str());
        std::fflush(stderr);
    }
}

void CBatchDlg::EndLine()
{
    CVaskoraApp* pApp = GetVaskoraApp();
    if (pApp)
        pApp->KeepBatchLog();
    ReleaseProject();
    // A signal that stopped the line's transfer ends the run now that the line is logged.
    if (const int nSignal = platform::TransferStopSignal(); pApp && nSignal != 0 && g_appState.m_bQuiet)
        pApp->EndQuietRun(nSignal);
}

void CBatchDlg::ReleaseProject()
{
    // The line's result is in its row and the log, and a read project is saved: the
    // project goes with its windows, so that a job of many lines holds no more than one.
    if (CVaskoraDoc* pDoc = LiveDocument())
        pDoc->OnCloseDocument();
    m_pDoc = nullptr;
    // What the line closed (its windows, the progress window) is deleted only once the
    // event loop that asked for it gets control again, and the run keeps it until the
    // job's end: deleted now, before the next line walks a tree holding it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
