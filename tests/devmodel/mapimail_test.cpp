// The mail sender against a stand-in xdg-email on PATH that records its arguments.
#include "devmodel/mapimail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, just like an empty one, so tests that ask whether the
// client ran check that the log exists. The bytes are read in binary mode, zero bytes included.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Characters outside the alphabet are skipped, so line breaks and '=' padding need no handling of
// their own. Each character adds 6 bits and a byte is put out once 8 are there: "eA==" gives 30
// and 0, 12 bits in all, of which the upper 8 are 120, 'x', and the last 4 are dropped.
std::string DecodeBase64(const std::string& text)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        // The accumulator is never cleared. Old bits leave at the top of the unsigned value, and
        // the mask below picks just the current byte.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// The base64 body of the MIME part whose headers contain `marker`.
std::string PartBody(const std::string& message, const std::string& marker)
{
    const size_t at = message.find(marker);
    if (at == std::string::npos)
        return "<no part>";
    const size_t start = message.find("\r\n\r\n", at);
    // The base64 alphabet has no '-', so the first "--" after the headers is the next boundary.
    // The line break before it stays in the range and is skipped by the decoder.
    const size_t end = message.find("--", start);
    return DecodeBase64(message.substr(start + 4, end - start - 4));
}

// Points PATH, TMPDIR and FAKE_MAIL_LOG to a folder of its own for each test and puts them back
// afterwards. The environment belongs to the whole process, so these tests must not run side by
// side in threads. The log doubles as proof that the client ran: it exists only after a run.
class MapiMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is chosen before TMPDIR is changed, because temp_directory_path reads that
        // variable. mkdtemp replaces the X characters in place and therefore needs a writable
        // string.
        std::string tmpl = (fs::temp_directory_path() / "vaskora-mail-test-XXXXXX").string();
        m_dir = mkdtemp(tmpl.data());
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        m_savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // Kept apart from the saved text, which is empty both for an unset and for an empty
        // variable; TearDown must unset the first and restore the second.
        m_hadTmp = std::getenv("TMPDIR") != nullptr;
        m_log = m_dir / "args.log";
        setenv("FAKE_MAIL_LOG", m_log.c_str(), 1);
        // The sender's private folders go below the test's own folder.
        m_tmp = m_dir / "tmp";
        fs::create_directories(m_tmp);
        setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_savedPath.c_str(), 1);
        if (m_hadTmp)
            setenv("TMPDIR", m_savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        unsetenv("FAKE_MAIL_LOG");
        // With an error code the removal does not throw, so a leftover file cannot turn a passed
        // test into a failed one.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // A stand-in mail client that writes each argument followed by a NUL byte, then runs `tail`.
    void InstallClient(const std::string& tail)
    {
        const fs::path bin = m_dir / "bin";
        fs::create_directories(bin);
        const fs::path script = bin / "xdg-email";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete before it can be run. The script's ">" empties the log on each start, so the
        // log holds the arguments of the last call alone.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_MAIL_LOG\"\n"
                              << tail << "\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    }

    // Splitting at NUL bytes keeps blanks, quotes and line breaks inside an argument and shows
    // where each one ends, which a log of lines could not. Empty arguments are kept too.
    std::vector<std::string> LoggedArgs() const
    {
        const std::string data = ReadFile(m_log);
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '\0') {
                args.push_back(data.substr(start, i - start));
                start = i + 1;
            }
        }
        return args;
    }

    // The entries of the sender's temporary folder.
    std::vector<std::string> TempEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_tmp))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
    fs::path m_tmp;
    fs::path m_log;
    std::string m_savedPath;
    std::string m_savedTmp;
    bool m_hadTmp = false;
};

} // namespace

TEST_F(MapiMailTest, AttachmentReachesTheClientAsOneArgumentDespiteBlanksAndQuotes)
{
    InstallClient("exit 0");
    // The blanks, quotes and $HOME are part of the real folder name. If the command went through a
    // shell unquoted, the path would be split or expanded and the argument list below would
    // differ.
    const fs::path tmp = m_dir / "temp 'single' \"double\" $HOME";
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    const fs::path folder = m_dir / "deep folder" / "it's \"here\"";
    fs::create_directories(folder);
    const fs::path report = folder / "my \"report\" 1.txt";
    std::string content = "line 1\r\nbytes \x01\xFF\x80 end\n";
    // The zero byte is added by itself, since a string built from a literal ends at the first one.
    // It shows that the attachment is handled by length.
    content += '\0';
    content += "after a zero byte";
    std::ofstream(report, std::ios::binary) << content;

    CMapiMail mail;
    ASSERT_TRUE(mail.IsAvailable());
    ASSERT_EQ(
        mail.Send("support@example.com", "Problem report", "See the attached file.\nThanks", report.c_str(), true), 0);

    const std::string eml = mail.GetMessageFile();
    ASSERT_FALSE(eml.empty());
    // Two levels up lies the temporary folder, as each message gets a private folder of its own.
    // The file name there is the attachment's with the extension changed to .eml.
    EXPECT_EQ(fs::path(eml).parent_path().parent_path(), tmp);
    EXPECT_EQ(fs::path(eml).filename(), "my \"report\" 1.eml");
    const std::vector<std::string> expected = {
        "--utf8",   "--subject", "Problem report",     "--body", "See the attached file.\nThanks",
        "--attach", eml,         "support@example.com"};
    EXPECT_EQ(LoggedArgs(), expected);

    // The message file carries the attachment under its bare name, byte for byte.
    const std::string msg = ReadFile(eml);
    EXPECT_NE(msg.find("To: support@example.com\r\n"), std::string::npos);
    EXPECT_NE(msg.find("Subject: Problem report\r\n"), std::string::npos);
    EXPECT_NE(msg.find("filename*=UTF-8''my%20%22report%22%201.txt\r\n"), std::string::npos);
    EXPECT_EQ(msg.find("deep folder"), std::string::npos);
    EXPECT_EQ(PartBody(msg, "Content-Disposition: attachment"), content);
    // The text part gets mail line ends, so the single \n comes back as \r\n, whereas the
    // attachment above keeps its bytes unchanged.
    EXPECT_EQ(PartBody(msg, "Content-Type: text/plain"), "See the attached file.\r\nThanks");
}

TEST_F(MapiMailTest, WithoutAttachmentNoFileIsWrittenOrOffered)
{
    InstallClient("exit 0");
    CMapiMail mail;
    ASSERT_EQ(mail.Send("support@example.com", "Subject", "Text", nullptr, false), 0);
    EXPECT_EQ(mail.GetMessageFile(), "");
    EXPECT_EQ(LoggedArgs(),
              (std::vector<std::string>{"--utf8", "--subject", "Subject", "--body", "Text", "support@example.com"}));
    const std::string msg = CMapiMail::BuildMessage("a@b", "S", "T", nullptr, nullptr);
    EXPECT_EQ(msg.find("Content-Disposition"), std::string::npos);
    EXPECT_EQ(msg.find("multipart"), std::string::npos);
}

TEST_F(MapiMailTest, EveryFailureOfTheHandOverIsAFailureAndLeavesNoFolder)
{
    const fs::path report = m_dir / "report.txt";
    std::ofstream(report) << "data";
    struct Case
    {
        const char* pszName;
        const char* pszTail;
        bool bRemoveClient; // the client goes between the look-up and the send
    };
    const Case cases[] = {
        {"client reports failure", "exit 4", false},
        {"client exits with 1", "exit 1", false},
        {"client killed", "kill -9 $$", false},
        {"client cannot be started", "exit 0", true},
    };
    for (const Case& c : cases) {
        InstallClient(c.pszTail);
        // Takes away the log of the previous case; otherwise the check for its existence below
        // would report that earlier run.
        fs::remove(m_log);
        CMapiMail mail;
        ASSERT_TRUE(mail.IsAvailable()) << c.pszName;
        if (c.bRemoveClient)
            fs::remove(m_dir / "bin" / "xdg-email");
        EXPECT_EQ(mail.Send("support@example.com", "S", "T", report.c_str(), true), -1) << c.pszName;
        EXPECT_EQ(fs::exists(m_log), !c.bRemoveClient) << c.pszName; // whether the client did run
        // Nobody reads the message now: its private folder is gone.
        EXPECT_EQ(mail.GetMessageFile(), "") << c.pszName;
        // The whole temporary folder is compared, not one known path, so a folder left behind by
        // an earlier case would show up as well.
        EXPECT_EQ(TempEntries(), std::vector<std::string>()) << c.pszName;
    }
    // A client that takes the mail keeps its file until it has read it.
    InstallClient("exit 0");
    CMapiMail mail;
    ASSERT_EQ(mail.Send("support@example.com", "S", "T", report.c_str(), true), 0);
    EXPECT_TRUE(fs::exists(mail.GetMessageFile()));
    // One entry is the private folder of this message; the failed sends above must have added
    // nothing.
    EXPECT_EQ(TempEntries().size(), 1u);
}

TEST_F(MapiMailTest, MissingClientOrAttachmentFailsWithoutRunningAnything)
{
    setenv("PATH", (m_dir / "nothing-here").c_str(), 1);
    CMapiMail none;
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_EQ(none.Send("support@example.com", "S", "T", nullptr, true), -1);

    InstallClient("exit 0");
    CMapiMail mail;
    // The client is installed this time, so the missing log shows that the attachment is checked
    // before anything is started.
    EXPECT_EQ(mail.Send("support@example.com", "S", "T", (m_dir / "no such file.txt").c_str(), true), -1);
    EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(MapiMailTest, RecipientIsNeverTakenAsAnOptionOrLink)
{
    InstallClient("exit 0");
    CMapiMail mail;
    // Such recipients are refused as a whole, not cleaned up: a leading dash, a mailto: prefix in
    // either case, and a line break. The log is never removed in the loop, so one started client
    // would fail the later rounds too.
    for (const char* recipient :
         {"--attach=/etc/passwd", "-x", "mailto:a@b?attach=/etc/passwd", "MAILTO:a@b", "a@b\nBcc: c@d"}) {
        EXPECT_EQ(mail.Send(recipient, "S", "T", nullptr, true), -1) << recipient;
        EXPECT_FALSE(fs::exists(m_log)) << recipient;
    }
}

TEST_F(MapiMailTest, HeaderValuesStayOnOneLine)
{
    const std::string name = "r.txt";
    const std::string data = "x";
    const std::string msg = CMapiMail::BuildMessage("a@b", "Hi\r\nBcc: evil@example.com", "T", &name, &data);
    EXPECT_EQ(msg.find("\r\nBcc:"), std::string::npos);
    // CR and LF each become a blank, which gives the two blanks after "Hi". The text stays in the
    // subject but can no longer start a header line.
    EXPECT_NE(msg.find("Subject: Hi  Bcc: evil@example.com\r\n"), std::string::npos);
    // Text outside ASCII goes as an encoded word.
    const std::string german = CMapiMail::BuildMessage("a@b", "Fehlerbericht \xC3\xBC", "T", nullptr, nullptr);
    EXPECT_NE(german.find("Subject: =?UTF-8?B?"), std::string::npos);
}
