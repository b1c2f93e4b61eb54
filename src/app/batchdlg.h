// CBatchDlg: runs a batch file (CBatchRun) on the program's documents and shows a row per
// line with its interface, status and, behind a failed status, the reason (a quiet run,
// whose dialog is never shown, keeps no rows). Each line's project closes with its windows
// when the line ends, so a long job holds one at most.
// At the end it ends the program (quiet or a batch that closes by itself) or leaves batch
// mode, tells the controlling program and closes the run's log with its end line.
// GUI thread only. Lives on the stack of the main frame's handler.
#pragma once

#include "project/batchrun.h"
#include "ui/dialog.h"

#include <memory>
#include <string>

class CVSFlexGridX;
class CVaskoraDoc;

enum : unsigned { IDD_BATCH = 244 };
enum : int { IDC_BATCH_GRID = 1166 };

class CBatchDlg : public CDialog, private CBatchHost
{
public:
    explicit CBatchDlg(const std::string& path, QWidget* pParent = nullptr);
    ~CBatchDlg() override;

    // Runs the dialog modally; in quiet mode it stays hidden.
    int RunModal();
    // The run itself (the timer's work): false when the batch file cannot be opened.
    bool RunBatch();
    // A failed row's reason in the progress window, under the line's transfer (a read or
    // a write).
    void OnResultClick(int nRow);

    CVSFlexGridX* GetGrid() const { return m_grid; }
    const CBatchRun& GetRun() const { return m_run; }
    bool IsStopped() const { return m_run.IsStopped(); }

    // Colour of a failed row's status button.
    static constexpr unsigned kFailedBackColor = 0xC0FFFF;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void showEvent(QShowEvent* event) override;
    // Return on a failed status shows its reason.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnTimer();
    // The row's line has failed: its status is a button cell.
    bool IsFailedRow(int nRow) const;
    // Widens the grid to the sum of its shown columns.
    void FitGridWidth();
    void Finish();
    // Ends the dialog and closes the main window, which ends the program.
    void EndProgram();

    // CBatchHost
    bool OpenProject(const std::string& path) override;
    bool NewProject() override;
    void ApplyInterface(const CBatchLine& line) override;
    int Write() override;
    int Read() override;
    void ClearProgressLog() override;
    std::string ProgressLogText() override;
    std::string ProgressLastMessage() override;
    void CloseProgress() override;
    bool SaveProject(const std::string& path) override;
    void Wait(unsigned nMs) override;
    void AddRow(int nRow, const CBatchLine& line) override;
    void SetStatus(int nRow, const std::string& status, bool bFailed, const std::string& hidden) override;
    void Log(const std::string& text) override;
    void Report(const std::string& text) override;
    void EndLine() override;

    CVaskoraDoc* LiveDocument() const;
    // Closes the line's project and deletes the windows the line has closed.
    void ReleaseProject();

    std::string m_strPath;
    CBatchRun m_run;
    bool m_bRunning = false;
    bool m_bPlaced = false;
    CVaskoraDoc* m_pDoc = nullptr;
    CVSFlexGridX* m_grid = nullptr;
};
