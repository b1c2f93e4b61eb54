// The problem report dialog and its report files.
#include "app/problemreportdlg.h"

#include "appcore/filepath.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "appcore/versiontext.h"
#include "devmodel/coreprompts.h"
#include "devmodel/mapimail.h"
#include "platform/appendfile.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "ui/datacombobox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportFileName = "VaskPrCr.vkp";
constexpr const char* kBackupFileName = "VaskPrCrBak.vkp";
constexpr const char* kMailSubject = "Automatische Erfassung PrCr";
// Written to the record without quotes, so it must not contain a semicolon, a quote or a line
// break.
constexpr const char* kCapturedBy = "Automatische Erfassung";
constexpr unsigned kMissingFieldMessage = 62756;
// Must be one of the data values 1 to 3 that OnInitDialog gives the classification box.
constexpr int kDefaultClassification = 2;

// The titles of the report file's columns (code page 1252: 0xE4 is the a-umlaut).
constexpr const char* kTitles[] = {
    "ID",
    "Produkt-Nr",
    "SW-Version",
    "Klassifizierung-Nr",
    "Priorit\xE4t-Nr",
    "Status-Nr",
    "Firma",
    "Ansprechpartner",
    "Kurz-Titel",
    "Datum Erfassung",
    "Name Erfassung",
    "Beschreibung",
    "Datum Stellungnahme",
    "Name Stellungnahme",
    "Stellungnahme",
    "Datum Abschluss",
    "Name Abschluss",
    "Version Abschluss",
    "Abschlussbericht",
};
// Ties the header to the record built in AppendReport: twelve fields written one by one plus seven
// empty ones make 19. A new column needs a change in both places.
static_assert(std::size(kTitles) == 19);

// Line breaks of the file are CR LF, inside a text field too.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "a\r\nb" and "a\nb" both come out as "a\r\nb". A carriage return without a line feed
        // after it, also one at the very end, is copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the "\n" that follows writes the pair
        if (text[i] == '\n')
            out += "\r\n";
        else
            out += text[i];
    }
    return out;
}

// The text fields must be in the same code page as the titles in kTitles, or the file would mix
// two encodings.
std::string Cp1252(const QString& text)
{
    return platform::Utf8ToCp1252(text.toStdString());
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // The local date with a fixed midnight time: 5 March 2024 gives "05.03.2024 00:00:00", 19
    // characters, which fits the buffer.
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y 00:00:00", &local);
    return buffer;
}

std::string DialogMessage(int nId, const char* fallback)
{
    // Looks the text up among those of this dialog's resource; the English fallback serves when
    // there is none.
    return FindDlgText(IDD_PROBLEM_REPORT, static_cast<unsigned>(nId)).value_or(fallback);
}

void Tell(const std::string& text)
{
    // Without registered prompts the message is dropped silently, so callers must not rely on the
    // user having seen it.
    if (CCorePrompts* pPrompts = GetCorePrompts())
        pPrompts->AskText(text, CCorePrompts::kOk);
}

uintmax_t FileSizeOr0(const std::string& path)
{
    // The error_code overload does not throw. A file that is missing or cannot be examined thus
    // counts as empty, which callers read as "no reports yet".
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

CProblemReportDlg::CProblemReportDlg(QWidget* pParent) : CDialog(IDD_PROBLEM_REPORT, pParent) {}

CProblemReportDlg::~CProblemReportDlg() = default;

// A folder from the settings is returned as it stands and is not created here. Only the default,
// "Vaskora" below the personal folder, is created on demand.
std::string CProblemReportDlg::ReportFolder()
{
    std::string folder = CRegistry::Instance().GetProfileString(kProblemReportSection, "FilePath", "");
    if (!folder.empty())
        return folder;
    CFilePath documents(SP_PERSONAL, PP_WHOLE);
    documents.AddBackslash();
    folder = documents.Get() + "Vaskora";
    CreateDirectoryChain(folder);
    return folder;
}

// Doubles each quote inside the text and encloses the whole: say "hi" becomes "say ""hi""".
// Semicolons and line breaks within the quotes then belong to the field instead of ending it.
std::string CProblemReportDlg::QuoteField(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

void CProblemReportDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pFields = new QGridLayout;
    auto addLine = [&](int nRow, int nLabelId, QWidget* pControl) {
        pFields->addWidget(AddStatic(nLabelId, pControl), nRow, 0);
        pFields->addWidget(pControl, nRow, 1);
    };
    addLine(0, IDC_PROBLEM_REPORT_COMPANY_LABEL, AddEdit(IDC_PROBLEM_REPORT_COMPANY, 255));
    addLine(1, IDC_PROBLEM_REPORT_NAME_LABEL, AddEdit(IDC_PROBLEM_REPORT_NAME, 255));
    m_pClass = AddControl(new CDataComboBox(this), IDC_PROBLEM_REPORT_CLASS);
    addLine(2, IDC_PROBLEM_REPORT_CLASS_LABEL, m_pClass);
    addLine(3, IDC_PROBLEM_REPORT_TITLE_LABEL, AddEdit(IDC_PROBLEM_REPORT_TITLE, 255));
    m_pDescription = AddControl(new QPlainTextEdit(this), IDC_PROBLEM_REPORT_DESCRIPTION);
    // Tab moves on to the next control instead of entering a tab character, so the dialog can be
    // worked by keyboard alone.
    m_pDescription->setTabChangesFocus(true);
    m_pDescription->setMinimumSize(420, 160);
    auto* pDescriptionLabel = AddStatic(IDC_PROBLEM_REPORT_DESCRIPTION_LABEL, m_pDescription);
    pFields->addWidget(pDescriptionLabel, 4, 0, Qt::AlignTop);
    pFields->addWidget(m_pDescription, 4, 1);
    // Only the description row grows when the dialog is enlarged.
    pFields->setRowStretch(4, 1);
    pLayout->addLayout(pFields, 1);

    QBoxLayout* pButtons = CreateButtonRow({IDOK, IDCANCEL});
    m_pSend = AddButton(IDC_PROBLEM_REPORT_SEND);
    // The dialog is the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    connect(m_pSend, &QPushButton::clicked, this, [this] { OnSend(); });
    pButtons->insertWidget(2, m_pSend); // between OK and Close
    pLayout->addLayout(pButtons);
}

// Company and name come from the settings, where OnOK stored them with the last report. Title and
// description come from the members, which nothing here reads from the settings.
bool CProblemReportDlg::OnInitDialog()
{
    const CRegistry& reg = CRegistry::Instance();
    m_strCompany = QString::fromStdString(reg.GetProfileString(kProblemReportSection, "Company", ""));
    m_strName = QString::fromStdString(reg.GetProfileString(kProblemReportSection, "Name", ""));
    GetItem<QLineEdit>(IDC_PROBLEM_REPORT_COMPANY)->setText(m_strCompany);
    GetItem<QLineEdit>(IDC_PROBLEM_REPORT_NAME)->setText(m_strName);
    GetItem<QLineEdit>(IDC_PROBLEM_REPORT_TITLE)->setText(m_strShortTitle);
    m_pDescription->setPlainText(m_strDescription);

    m_pClass->clear();
    m_pClass->AddItemRes(1, 62757);
    m_pClass->AddItemRes(2, 62755);
    m_pClass->AddItemRes(3, 62758);
    m_pClass->SelectByData(kDefaultClassification, true);
    GetItem<QLineEdit>(IDC_PROBLEM_REPORT_TITLE)->setFocus();

    const std::string folder = ReportFolder();
    // Both paths must be set before UpdateSendButton, which looks at the size of the report file.
    m_strReportFile = (fs::path(folder) / kReportFileName).string();
    m_strBackupFile = (fs::path(folder) / kBackupFileName).string();
    UpdateSendButton();
    return true;
}

// Works from the members that OnOK has trimmed and checked, not from the edit fields. On failure
// it returns false, with the reason in m_strWriteCause for OnOK to show.
bool CProblemReportDlg::AppendReport(int nClassification)
{
    // The record goes to the end of the file in one checked write (platform/appendfile.h):
    // a FIFO or a device in the file's place is refused, not waited for, and so is
    // someone else's link in a shared folder.
    std::string out;
    // The titles are written only into a missing or empty file. SendReports empties the file, so
    // the next report starts it with titles again, and the backup file collects one title line per
    // batch sent.
    if (FileSizeOr0(m_strReportFile) == 0) {
        std::string header;
        for (const char* title : kTitles) {
            if (!header.empty())
                header += ';';
            header += QuoteField(title);
        }
        out += header + "\r\n";
    }
    std::string version;
    GetModuleVersionText(nullptr, &version, false);
    std::string record;
    // Ends each field with its semicolon. The calls below must keep the order of kTitles, and a
    // text that may hold a semicolon must go through QuoteField first.
    auto field = [&record](const std::string& text) { record += text + ';'; };
    field("");                                             // ID
    field(g_options.m_bEditionArdomat ? "8" : "1");        // product
    field(QuoteField(platform::Utf8ToCp1252(version)));    // program version
    field(std::to_string(nClassification));                // classification
    field("1");                                            // priority
    field("1");                                            // status
    field(QuoteField(Cp1252(m_strCompany)));               //
    field(QuoteField(Cp1252(m_strName)));                  // contact
    field(QuoteField(Cp1252(m_strShortTitle)));            //
    field(Today());                                        // recorded on
    field(kCapturedBy);                                    // recorded by
    // The only field taken from a multi-line control, hence the only one whose line breaks are
    // converted.
    field(WithCrLf(QuoteField(Cp1252(m_strDescription)))); //
    // Seven empty fields, columns 13 to 19, from "Datum Stellungnahme" to "Abschlussbericht".
    record += ";;;;;;;\r\n";                               // the answer and closing fields
    out += record;
    return platform::AppendToFile(m_strReportFile, out, &m_strWriteCause);
}

// Stores one report and leaves the dialog open for the next: the base class's OnOK is deliberately
// not called on any path.
void CProblemReportDlg::OnOK()
{
    auto* pCompany = GetItem<QLineEdit>(IDC_PROBLEM_REPORT_COMPANY);
    auto* pName = GetItem<QLineEdit>(IDC_PROBLEM_REPORT_NAME);
    auto* pTitle = GetItem<QLineEdit>(IDC_PROBLEM_REPORT_TITLE);
    m_strCompany = pCompany->text().trimmed();
    m_strName = pName->text().trimmed();
    m_strShortTitle = pTitle->text().trimmed();
    m_strDescription = m_pDescription->toPlainText().trimmed();
    // The trimmed texts go back into the fields, so the user sees what is checked and stored. A
    // field holding only blanks becomes empty and is reported as missing.
    pCompany->setText(m_strCompany);
    pName->setText(m_strName);
    pTitle->setText(m_strShortTitle);
    m_pDescription->setPlainText(m_strDescription);

    if (m_strCompany.isEmpty() || m_strName.isEmpty() || m_strShortTitle.isEmpty() || m_strDescription.isEmpty()) {
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskMessage(kMissingFieldMessage, CCorePrompts::kOk);
        return;
    }

    ShowWaitCursor();
    CRegistry& reg = CRegistry::Instance();
    // Saved before the report is written, so both are remembered even when writing fails.
    reg.WriteProfileString(kProblemReportSection, "Company", m_strCompany.toStdString());
    reg.WriteProfileString(kProblemReportSection, "Name", m_strName.toStdString());
    if (AppendReport(m_pClass->GetSelData())) {
        // Company and name stay in their fields for a further report by the same person.
        pTitle->clear();
        m_pDescription->clear();
    } else {
        // the texts stay in the dialog, so the report is not lost
        Tell(DialogMessage(IDC_PROBLEM_REPORT_WRITE_FAILED, "The problem report could not be written to the file.") +
             "\n" + m_strReportFile + ": " + m_strWriteCause);
    }
    UpdateSendButton();
}

// Returns true once the mail call has succeeded, even if moving the reports to the backup fails
// afterwards. False means there was nothing to send or the sending failed; the report file is then
// unchanged and can be sent again.
bool CProblemReportDlg::SendReports()
{
    if (FileSizeOr0(m_strReportFile) == 0)
        return false;
    const std::string address =
        CRegistry::Instance().GetProfileString(kProblemReportSection, "SupportAddress", kDefaultSupportAddress);
    CMapiMail mail;
    if (mail.Send(address, kMailSubject, "", m_strReportFile.c_str(), true) != 0) {
        Tell(DialogMessage(IDC_PROBLEM_REPORT_SEND_FAILED, "The problem reports could not be sent."));
        return false;
    }
    // The mail client has the reports: keep them in the backup file, then empty the
    // report file. Nothing is emptied unless the backup holds every line.
    // Both files only as regular files (platform/regularfile.h).
    std::string content;
    // A failed read leaves the content empty, which makes bMoved false below and so keeps the
    // report file from being emptied.
    if (platform::ReadRegularFile(m_strReportFile, platform::kImportFileLimit, content) != 0)
        content.clear();
    bool bMoved = !content.empty() && platform::AppendToFile(m_strBackupFile, content);
    if (bMoved) {
        int fd = -1;
        // Opening with kTruncate is what empties the file; nothing is written through the
        // descriptor, which is only closed again.
        bMoved = platform::OpenRegularFileForWriting(m_strReportFile, platform::kTruncate, fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    // One message covers three failures: reading the reports, appending them to the backup and
    // emptying the report file.
    if (!bMoved)
        Tell(DialogMessage(IDC_PROBLEM_REPORT_MOVE_FAILED,
                           "The problem reports were sent but could not be moved to the backup file."));
    return true;
}

void CProblemReportDlg::OnSend()
{
    // The result is not needed: SendReports has already told the user of a failed sending or move,
    // and the button follows the file's size.
    SendReports();
    ShowWaitCursor();
    UpdateSendButton();
}

void CProblemReportDlg::UpdateSendButton()
{
    // Sending is possible only while the report file has content, so this must run after each step
    // that may fill or empty the file.
    if (m_pSend)
        m_pSend->setEnabled(FileSizeOr0(m_strReportFile) > 0);
}

void CProblemReportDlg::ShowWaitCursor()
{
    // Qt stacks override cursors, so each call here is matched by exactly one restore a second
    // later, and overlapping calls unwind properly. The timer's context is the application, not
    // the dialog, so the cursor is restored even if the dialog has gone by then.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(1000, qApp, [] { QApplication::restoreOverrideCursor(); });
}
