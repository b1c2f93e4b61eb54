// CProblemReportDlg: records problem reports. Each OK appends one line to a semicolon-
// separated report file in the user's documents (the header first when the file is new
// or empty); Send mails the collected file to the support address and, once the mail
// client has taken it, moves its lines to a backup file.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

#include <QString>

#include <string>

class CDataComboBox;
class QPlainTextEdit;
class QPushButton;

enum : unsigned { IDD_PROBLEM_REPORT = 263 };
enum : int {
    IDC_PROBLEM_REPORT_CLASS = 1126,
    IDC_PROBLEM_REPORT_COMPANY = 1147,
    IDC_PROBLEM_REPORT_DESCRIPTION = 1154,
    IDC_PROBLEM_REPORT_SEND = 1159,
    IDC_PROBLEM_REPORT_NAME = 1250,
    IDC_PROBLEM_REPORT_TITLE = 1388,
    IDC_PROBLEM_REPORT_COMPANY_LABEL = 4001,
    IDC_PROBLEM_REPORT_NAME_LABEL = 4002,
    IDC_PROBLEM_REPORT_CLASS_LABEL = 4003,
    IDC_PROBLEM_REPORT_TITLE_LABEL = 4004,
    IDC_PROBLEM_REPORT_DESCRIPTION_LABEL = 4005,
    IDC_PROBLEM_REPORT_SEND_FAILED = 4090,  // message text only
    IDC_PROBLEM_REPORT_MOVE_FAILED = 4091,  // message text only
    IDC_PROBLEM_REPORT_WRITE_FAILED = 4092, // message text only
};

// The settings of the problem report.
inline constexpr const char* kProblemReportSection = "PrCr";
// The address the reports are mailed to unless "PrCr"/"SupportAddress" names another.
inline constexpr const char* kDefaultSupportAddress = "support@vaskora.example";

class CProblemReportDlg : public CDialog
{
public:
    explicit CProblemReportDlg(QWidget* pParent = nullptr);
    ~CProblemReportDlg() override;

    QString m_strCompany;
    QString m_strDescription;
    QString m_strName;
    QString m_strShortTitle;
    std::string m_strReportFile;
    std::string m_strBackupFile;
    std::string m_strWriteCause; // why the last AppendReport failed

    // The folder of the report files: "PrCr"/"FilePath", else the documents folder's
    // "Vaskora" (created when missing).
    static std::string ReportFolder();
    // A text field as the report file holds it: quoted, inner quotes doubled.
    static std::string QuoteField(const std::string& text);

    // Appends the report of the members (the header first when the file is empty);
    // false when the file cannot be written.
    // Appends the report to the report file; false with m_strWriteCause set.
    bool AppendReport(int nClassification);
    // Mails the report file; when the mail client took it, moves its lines to the backup
    // file. False, the report file kept as it was, on any failure.
    bool SendReports();

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    // Records one report; the dialog stays open for the next.
    void OnOK() override;
    void OnSend();
    void UpdateSendButton();

private:
    void ShowWaitCursor();

    QPlainTextEdit* m_pDescription = nullptr;
    CDataComboBox* m_pClass = nullptr;
    QPushButton* m_pSend = nullptr;
};
