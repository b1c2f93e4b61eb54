// The problem report: the report file's header and records in code page 1252 with CR LF,
// the missing-field message, and Send through a stand-in mail client on PATH.
#include "app/aboutdlg.h"
#include "app/problemreportdlg.h"
#include "appcore/options.h"
#include "appcore/versiontext.h"
#include "common/answermodal.h"
#include "common/dialogtexts.h"
#include "devmodel/coreprompts.h"
#include "platform/registry.h"
#include "ui/datacombobox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CRecordingPrompts : public CCorePrompts
{
public:
    // Message ids and ready-made texts are kept apart, each in the order asked: a missing field
    // shows up here as an id, a failed mail or write as a text in m_texts.
    std::vector<unsigned> m_messages;
    std::vector<std::string> m_texts;
    int AskMessage(unsigned nMessageId, unsigned) override
    {
        m_messages.push_back(nMessageId);
        return kIdOk;
    }
    // False stands for a cancelled choice, and the path argument stays as the caller passed it.
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
};

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened reads as an
// empty string, so tests that care about the difference also ask fs::exists.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The expected header as raw bytes: \xE4 is the single code page 1252 byte for a-umlaut. The
// source must not hold the letter itself, which would become two bytes in UTF-8.
constexpr const char* kHeader =
    "\"ID\";\"Produkt-Nr\";\"SW-Version\";\"Klassifizierung-Nr\";\"Priorit\xE4t-Nr\";\"Status-Nr\";\"Firma\";"
    "\"Ansprechpartner\";\"Kurz-Titel\";\"Datum Erfassung\";\"Name Erfassung\";\"Beschreibung\";"
    "\"Datum Stellungnahme\";\"Name Stellungnahme\";\"Stellungnahme\";\"Datum Abschluss\";\"Name Abschluss\";"
    "\"Version Abschluss\";\"Abschlussbericht\"\r\n";

// GoogleTest builds a new fixture for each test, so the folder, the log and the recorder start
// empty. The settings belong to a shared instance and outlive the fixture, which is why SetUp
// writes them anew.
class ProblemReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath("reports").toStdString();
        fs::create_directories(m_folder);
        m_bin = m_dir.filePath("bin").toStdString();
        fs::create_directories(m_bin);
        m_mailLog = m_dir.filePath("mail.log").toStdString();
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_bin + ":" + m_oldPath).c_str(), 1);
        CRegistry::Instance().WriteProfileString("PrCr", "FilePath", m_folder);
        // The dialog stores company and name when it records, so values from an earlier test would
        // otherwise fill the fields here.
        CRegistry::Instance().WriteProfileString("PrCr", "Company", "");
        CRegistry::Instance().WriteProfileString("PrCr", "Name", "");
        // English texts are loaded because tests look for English words such as "could not be
        // sent".
        SetResourceModule(dialogtest::LoadLanguage('E'));
        SetCorePrompts(&m_prompts);
    }
    // The prompts pointer refers to a member of this fixture, so it has to be withdrawn before the
    // fixture is destroyed.
    void TearDown() override
    {
        SetCorePrompts(nullptr);
        SetResourceModule(nullptr);
        setenv("PATH", m_oldPath.c_str(), 1);
    }

    // A mail client that logs its arguments and ends with the exit code.
    void InstallMailClient(int nExitCode)
    {
        const std::string script = m_bin + "/xdg-email";
        std::ofstream out(script);
        // Quoting "$@" keeps an argument with spaces in one piece, and each argument is appended
        // to the log as its own line.
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_mailLog << "'; done\nexit " << nExitCode
            << "\n";
        // The script is closed before anything runs it: this flushes the text, and Linux refuses
        // to execute a file that is still open for writing.
        out.close();
        fs::permissions(script, fs::perms::owner_all);
    }

    std::string ReportFile() const { return m_folder + "/VaskPrCr.vkp"; }
    std::string BackupFile() const { return m_folder + "/VaskPrCrBak.vkp"; }

    // Sets the texts untrimmed, so that trimming is left to the dialog and can be tested.
    static void Fill(CProblemReportDlg& dlg, const QString& company, const QString& name, const QString& title,
                     const QString& description)
    {
        dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_COMPANY)->setText(company);
        dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_NAME)->setText(name);
        dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_TITLE)->setText(title);
        dlg.GetItem<QPlainTextEdit>(IDC_PROBLEM_REPORT_DESCRIPTION)->setPlainText(description);
    }
    static void ClickOk(CProblemReportDlg& dlg) { dlg.GetItem<QPushButton>(IDOK)->click(); }
    static QPushButton* Send(CProblemReportDlg& dlg) { return dlg.GetItem<QPushButton>(IDC_PROBLEM_REPORT_SEND); }

    // The record's date field in local time with the clock part fixed at midnight: 5 March 2024
    // gives "05.03.2024 00:00:00".
    static std::string Today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%d.%m.%Y", &local);
        return std::string(buffer) + " 00:00:00";
    }

    QTemporaryDir m_dir;
    std::string m_folder, m_bin, m_mailLog, m_oldPath;
    CRecordingPrompts m_prompts;
};

} // namespace

TEST_F(ProblemReport, FirstRecordWritesTheHeaderTheSecondOnlyARecord)
{
    CProblemReportDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dialogtest::ExpectTextsInEveryLanguage(dlg);
    EXPECT_EQ(dlg.m_strReportFile, ReportFile());
    EXPECT_EQ(dlg.m_strBackupFile, BackupFile());
    auto* pClass = dlg.GetItem<CDataComboBox>(IDC_PROBLEM_REPORT_CLASS);
    ASSERT_TRUE(pClass);
    EXPECT_EQ(pClass->count(), 3);
    EXPECT_EQ(pClass->GetSelData(), 2) << "the middle classification is preselected";
    EXPECT_FALSE(Send(dlg)->isEnabled()) << "no report file yet";
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "problem_report_E"));

    // One input for several rules: outer blanks to trim, an umlaut to convert, a quote to double
    // and a bare line feed to turn into CR LF.
    Fill(dlg, "  M\u00fcller GmbH ", "Jo", "a\"b", "line 1\nline 2");
    pClass->SelectByData(3, false);
    ClickOk(dlg);
    EXPECT_TRUE(m_prompts.m_messages.empty());
    EXPECT_NE(dlg.GetResult(), IDOK) << "OK records and keeps the dialog open";
    EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_COMPANY)->text(), "M\u00fcller GmbH") << "trimmed";
    // Title and description are cleared for the next report, while company and name stay.
    EXPECT_TRUE(dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_TITLE)->text().isEmpty());
    EXPECT_TRUE(dlg.GetItem<QPlainTextEdit>(IDC_PROBLEM_REPORT_DESCRIPTION)->toPlainText().isEmpty());
    // The settings keep UTF-8, where u-umlaut is C3 BC; the report file holds the same letter as
    // the one byte FC.
    EXPECT_EQ(CRegistry::Instance().GetProfileString("PrCr", "Company", ""), "M\xC3\xBCller GmbH");
    EXPECT_EQ(CRegistry::Instance().GetProfileString("PrCr", "Name", ""), "Jo");
    EXPECT_TRUE(Send(dlg)->isEnabled());

    std::string version;
    GetModuleVersionText(nullptr, &version, false);
    // The ID column is empty, and the 3 after the version is the class selected above. The title
    // a"b becomes "a""b", the date and the fixed name are unquoted, and the columns after the
    // description are empty.
    const std::string record1 = ";1;\"" + version + "\";3;1;1;\"M\xFCller GmbH\";\"Jo\";\"a\"\"b\";" + Today() +
                                ";Automatische Erfassung;\"line 1\r\nline 2\";;;;;;;;\r\n";
    EXPECT_EQ(ReadBytes(ReportFile()), kHeader + record1);

    Fill(dlg, "M\u00fcller GmbH", "Jo", "second", "text");
    ClickOk(dlg);
    // The class was not selected again, yet 3 is expected: the choice survives recording.
    const std::string record2 = ";1;\"" + version + "\";3;1;1;\"M\xFCller GmbH\";\"Jo\";\"second\";" + Today() +
                                ";Automatische Erfassung;\"text\";;;;;;;;\r\n";
    EXPECT_EQ(ReadBytes(ReportFile()), kHeader + record1 + record2);
}

TEST_F(ProblemReport, AnEmptyFieldGivesTheMessageAndWritesNothing)
{
    CRegistry::Instance().WriteProfileString("PrCr", "Company", "Acme");
    CRegistry::Instance().WriteProfileString("PrCr", "Name", "Jo");
    CProblemReportDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_COMPANY)->text(), "Acme") << "from the settings";
    EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_NAME)->text(), "Jo");
    const QString fields[4] = {"Acme", "Jo", "title", "text"};
    for (int blank = 0; blank < 4; ++blank) {
        // A fresh copy per round restores the field blanked before, so exactly one is blank each
        // time.
        QString f[4] = {fields[0], fields[1], fields[2], fields[3]};
        f[blank] = "   ";
        Fill(dlg, f[0], f[1], f[2], f[3]);
        ClickOk(dlg);
        // The recorder is never cleared, so the count grows by one per click: after the round with
        // blank = 2 it must be 3.
        ASSERT_EQ(m_prompts.m_messages.size(), static_cast<size_t>(blank + 1)) << "field " << blank;
        EXPECT_EQ(m_prompts.m_messages.back(), 62756u);
    }
    EXPECT_FALSE(fs::exists(ReportFile()));
    EXPECT_FALSE(Send(dlg)->isEnabled());
}

TEST_F(ProblemReport, SendIsOnlyPossibleWithReportsInTheFile)
{
    {
        std::ofstream(ReportFile(), std::ios::binary).flush(); // an empty file
        CProblemReportDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_FALSE(Send(dlg)->isEnabled());
    }
    {
        // Any content enables Send; these three bytes are no valid header or record.
        std::ofstream(ReportFile(), std::ios::binary) << "x\r\n";
        CProblemReportDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_TRUE(Send(dlg)->isEnabled());
    }
}

TEST_F(ProblemReport, AGoodMailMovesTheReportsToTheBackup)
{
    InstallMailClient(0);
    // Earlier content in the backup shows that sending appends to it instead of replacing it.
    std::ofstream(BackupFile(), std::ios::binary) << "old\r\n";
    CRegistry::Instance().WriteProfileString("PrCr", "SupportAddress", "help@example.org");
    CProblemReportDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Fill(dlg, "Acme", "Jo", "title", "text");
    ClickOk(dlg);
    // Read before sending, because a successful Send empties the file.
    const std::string reports = ReadBytes(ReportFile());
    ASSERT_FALSE(reports.empty());

    Send(dlg)->click();
    EXPECT_TRUE(m_prompts.m_texts.empty());
    EXPECT_EQ(ReadBytes(BackupFile()), "old\r\n" + reports);
    EXPECT_TRUE(fs::exists(ReportFile()));
    EXPECT_EQ(fs::file_size(ReportFile()), 0u);
    EXPECT_FALSE(Send(dlg)->isEnabled());
    const std::string log = ReadBytes(m_mailLog);
    EXPECT_NE(log.find("help@example.org"), std::string::npos) << log;
    EXPECT_NE(log.find("Automatische Erfassung PrCr"), std::string::npos) << log;

    // The next record starts a new file with its header again.
    Fill(dlg, "Acme", "Jo", "again", "text");
    ClickOk(dlg);
    // rfind with position 0 only tests the start of the text, so 0 means the file begins with the
    // header. The file exists but is empty at this point, which must count as new.
    EXPECT_EQ(ReadBytes(ReportFile()).rfind(kHeader, 0), 0u);
}

TEST_F(ProblemReport, AFailingMailSaysSoAndKeepsTheReports)
{
    InstallMailClient(1);
    CProblemReportDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Fill(dlg, "Acme", "Jo", "title", "text");
    ClickOk(dlg);
    const std::string reports = ReadBytes(ReportFile());

    Send(dlg)->click();
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("could not be sent"), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(ReadBytes(ReportFile()), reports);
    EXPECT_FALSE(fs::exists(BackupFile()));
    EXPECT_TRUE(Send(dlg)->isEnabled());
}

TEST_F(ProblemReport, WithoutAFolderSettingTheReportsGoToTheDocumentsFolder)
{
    CRegistry::Instance().WriteProfileString("PrCr", "FilePath", "");
    const std::string home = m_dir.filePath("home").toStdString();
    fs::create_directories(home + "/Documents");
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const std::string folder = CProblemReportDlg::ReportFolder();
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(fs::path(folder).filename(), "Vaskora");
    // Only a place somewhere below the test's home is required, not Documents itself. Since that
    // home is new, the folder found below must have been made by the call.
    EXPECT_EQ(folder.rfind(home, 0), 0u) << folder;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

TEST_F(ProblemReport, TheAboutBoxOfTheEditionLeadsToTheProblemReport)
{
    const struct
    {
        // A pointer to member lets the loop set one edition flag per row on fresh options, so no
        // flag carries over from the previous row.
        bool COptions::*edition;
        unsigned nTemplate;
    } editions[] = {{&COptions::m_bEditionArdomat, 212}, {&COptions::m_bEditionHalvexEdit, 214},
                    {&COptions::m_bEditionHalvex, 213},  {&COptions::m_bEditionExpert, 215},
                    {&COptions::m_bEditionTavu, 216},    {&COptions::m_bEditionCoriel, 210},
                    {&COptions::m_bEditionBrisa, 211},   {&COptions::m_bEditionTx38, 429},
                    {&COptions::m_bEditionPardell, 433}, {&COptions::m_bEditionVkm400, 417}};
    for (const auto& e : editions) {
        COptions options;
        options.*e.edition = true;
        EXPECT_EQ(CAboutDlg::TemplateFor(options), e.nTemplate);
        CAboutDlg about(options);
        ASSERT_TRUE(about.Create());
        dialogtest::ExpectTextsInEveryLanguage(about);
        if (e.nTemplate == 216) {
            EXPECT_TRUE(dialogtest::SaveScreenshot(about, "about_tavu_E"));
        }
    }
    COptions none;
    EXPECT_EQ(CAboutDlg::TemplateFor(none), 209u);
    COptions both; // the first matching edition decides
    both.m_bEditionTavu = true;
    both.m_bEditionHalvex = true;
    // The order of checks in TemplateFor decides, not the order of setting: Halvex (213) wins over
    // Tavu (216).
    EXPECT_EQ(CAboutDlg::TemplateFor(both), 213u);

    COptions tavu;
    tavu.m_bEditionTavu = true;
    std::string version;
    GetModuleVersionText(nullptr, &version, false);
    QString versionLine;
    bool bReportShown = false;
    // Both answers are set up before Run, which blocks while the box is open. The one for the
    // report must already be waiting when the about box's handler clicks the button that opens it.
    testutil::AnswerModal<CProblemReportDlg> report([&](CProblemReportDlg& dlg) {
        bReportShown = true;
        dlg.GetItem<QPushButton>(IDCANCEL)->click();
    });
    testutil::AnswerModal<CAboutDlg> about([&](CAboutDlg& dlg) {
        versionLine = dlg.GetItem<QLabel>(IDC_ABOUT_VERSION)->text();
        dlg.GetItem<QPushButton>(IDC_ABOUT_PROBLEM_REPORT)->click();
    });
    EXPECT_EQ(CAboutDlg::Run(tavu, nullptr), IDOK);
    EXPECT_TRUE(bReportShown);
    EXPECT_EQ(versionLine.toStdString(), "Version " + version);
}

TEST_F(ProblemReport, AReportThatCannotBeWrittenIsSaidAndStaysInTheDialog)
{
    // A folder of that name makes opening the file fail even for root, whom missing write
    // permission would not stop.
    fs::create_directories(ReportFile()); // the file's name is taken by a folder
    CProblemReportDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Fill(dlg, "Acme", "Jo", "title", "text");
    ClickOk(dlg);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find(ReportFile()), std::string::npos) << m_prompts.m_texts[0];
    // The typed text must survive a failed write, unlike a successful one, which clears both
    // fields.
    EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_PROBLEM_REPORT_TITLE)->text(), "title");
    EXPECT_EQ(dlg.GetItem<QPlainTextEdit>(IDC_PROBLEM_REPORT_DESCRIPTION)->toPlainText(), "text");
    EXPECT_FALSE(Send(dlg)->isEnabled());
}
