// The batch run without windows: a line's fields and checks as a table (the edge cases of
// the format and the numbers read wide), the interface settings a line gives, and runs
// of whole files through a host that records what the run asks of the program.
#include "comm/batchinterface.h"
#include "comm/interfacesettings.h"
#include "platform/transferstop.h"
#include "platform/registry.h"
#include "project/batchfile.h"
#include "project/batchrun.h"
#include "projecttest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace projecttest;

namespace {

struct SLineCase
{
    const char* name;
    const char* line;
    unsigned nMessage; // 0: accepted
    long nCode;        // the notification's result code of the message
    bool bRead;
    long long nPort, nAddress, nTcpPort;
    const char* ip;
};

std::ostream& operator<<(std::ostream& os, const SLineCase& c)
{
    return os << c.name;
}

class BatchLineTable : public ::testing::TestWithParam<SLineCase>
{
};

TEST_P(BatchLineTable, FieldsAndChecks)
{
    const SLineCase& c = GetParam();
    CBatchLine line;
    line.Parse(c.line);
    EXPECT_EQ(line.Check(), c.nMessage);
    EXPECT_EQ(BatchResultCode(line.Check()), c.nCode);
    EXPECT_EQ(line.m_bRead, c.bRead);
    EXPECT_EQ(line.m_nPort, c.nPort);
    EXPECT_EQ(line.m_nAddress, c.nAddress);
    EXPECT_EQ(line.m_nTcpPort, c.nTcpPort);
    EXPECT_EQ(line.m_strIpAddress, c.ip);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchLineTable,
    ::testing::Values(
        SLineCase {"SixSeparatorsWrite", "C:\\p\\a.vkt|1|2|9600|1|0|0", 0, 0, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"SevenSeparatorsRead", "a.vkt|1|2|9600|1|0|0|read", 0, 0, true, 1, 1, 0, "0.0.0.0"},
        // Mended: only a lower-case "r" read; "Read", "READ" or "R" wrote the project over
        // the device. The first letter reads in either case; every other text writes.
        SLineCase {"CapitalizedReadReads", "a.vkt|1|2|9600|1|0|0|Read", 0, 0, true, 1, 1, 0, "0.0.0.0"},
        SLineCase {"UpperCaseReadReads", "a.vkt|1|2|9600|1|0|0|READ", 0, 0, true, 1, 1, 0, "0.0.0.0"},
        SLineCase {"LetterRReads", "a.vkt|61|0|0|1;127.0.0.1|0|0|R", 0, 0, true, 61, 1, 502, "127.0.0.1"},
        SLineCase {"WriteWordWrites", "a.vkt|1|2|9600|1|0|0|write", 0, 0, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"OtherWordWrites", "a.vkt|1|2|9600|1|0|0|Xread", 0, 0, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"EmptyDirectionWrites", "a.vkt|1|2|9600|1|0|0|", 0, 0, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"Port9Refused", "a.vkt|9|2|9600|1|0|0", 63025, 1, false, 9, 1, 0, "0.0.0.0"},
        SLineCase {"RelaySimulationAccepted", "a.vkt|19|2|9600|1|0|0", 0, 0, false, 19, 1, 0, "0.0.0.0"},
        SLineCase {"ParityAbove2", "a.vkt|1|3|9600|1|0|0", 63026, 2, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"Baud38400Serial", "a.vkt|1|2|38400|1|0|0", 63027, 3, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"Baud38400EthernetIgnored", "a.vkt|61|2|38400|1;127.0.0.1|0|0", 0, 0, false, 61, 1, 502,
                   "127.0.0.1"},
        SLineCase {"EthernetOneSemicolon502", "a.vkt|61|0|0|3; 10.1.2.3 |0|0", 0, 0, false, 61, 3, 502, "10.1.2.3"},
        SLineCase {"EthernetSecondSemicolon5020", "a.vkt|62|0|0|3;10.1.2.3;5020|0|0", 0, 0, false, 62, 3, 5020,
                   "10.1.2.3"},
        SLineCase {"EthernetAddressAlone", "a.vkt|61|0|0|3|0|0", 0, 0, false, 61, 3, 0, "0.0.0.0"},
        SLineCase {"EthernetBadIp", "a.vkt|61|0|0|3;10.1.2|0|0", 63028, 4, false, 61, 3, 502, "10.1.2"},
        SLineCase {"EthernetTcpPortTooBig", "a.vkt|61|0|0|3;10.1.2.3;65536|0|0", 63029, 5, false, 61, 3, 65536,
                   "10.1.2.3"},
        SLineCase {"SerialIgnoresIp", "a.vkt|2|0|4800|3;10.1.2.3;5020|0|0", 0, 0, false, 2, 3, 0, "0.0.0.0"},
        SLineCase {"SerialAddress248", "a.vkt|2|0|4800|248|0|0", 63030, 6, false, 2, 248, 0, "0.0.0.0"},
        SLineCase {"EthernetAddressNotTested", "a.vkt|61|0|0|248;10.1.2.3|0|0", 0, 0, false, 61, 248, 502,
                   "10.1.2.3"},
        SLineCase {"SemicolonFirstIsNoIp", "a.vkt|61|0|0|;10.1.2.3|0|0", 0, 0, false, 61, 0, 0, "0.0.0.0"},
        SLineCase {"FirstErrorWins", "a.vkt|1|5|38400|300|0|0", 63026, 2, false, 1, 300, 0, "0.0.0.0"},
        // Read wide: 65537 is no port code, though its low 16 bits are COM1.
        SLineCase {"WidePortNotNarrowed", "a.vkt|65537|2|9600|1|0|0", 63025, 1, false, 65537, 1, 0, "0.0.0.0"},
        // Read wide: 40000 is a TCP port, not a negative 16-bit number.
        SLineCase {"TcpPort40000Accepted", "a.vkt|61|0|0|1;127.0.0.1;40000|0|0", 0, 0, false, 61, 1, 40000,
                   "127.0.0.1"},
        SLineCase {"WideAddressNotNarrowed", "a.vkt|1|2|9600|65537|0|0", 63030, 6, false, 1, 65537, 0, "0.0.0.0"},
        // A port that is no number would be the simulation.
        SLineCase {"PortNoNumberRefused", "a.vkt|COM1|2|9600|1|0|0", 63025, 1, false, 0, 1, 0, "0.0.0.0"},
        SLineCase {"PortEmptyRefused", "a.vkt||2|9600|1|0|0", 63025, 1, false, 0, 1, 0, "0.0.0.0"},
        SLineCase {"PortZeroIsSimulation", "a.vkt|0|2|9600|1|0|0", 0, 0, false, 0, 1, 0, "0.0.0.0"},
        // Other fields keep the rule: no number reads as 0.
        SLineCase {"ParityNoNumberIsZero", "a.vkt|1|x|9600|1|0|0", 0, 0, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"DownloadFieldsNoNumberAreNo", "a.vkt|1|2|9600|1|x||read", 0, 0, true, 1, 1, 0, "0.0.0.0"},
        // Mended: the two download switches took any number (a "no" unless 1).
        SLineCase {"ComParaHugeRefused", "a.vkt|1|2|9600|1|99999999999|0", 63447, 63447, false, 1, 1, 0,
                   "0.0.0.0"},
        SLineCase {"ComParaNegativeRefused", "a.vkt|61|0|0|1;10.1.2.3|-5|1", 63447, 63447, false, 61, 1, 502,
                   "10.1.2.3"},
        SLineCase {"XcorrPara2Refused", "a.vkt|1|2|9600|1|1|2", 63448, 63448, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"XcorrParaNegativeRefused", "a.vkt|1|2|9600|1|0|-5|read", 63448, 63448, true, 1, 1, 0,
                   "0.0.0.0"},
        // Mended: an Ethernet address was not looked at; a negative or wide one reached the
        // driver cut to 16 bits ("Device error -1." or another unit).
        SLineCase {"EthernetNegativeAddress", "a.vkt|61|0|0|-5;10.1.2.3|0|0", 63030, 6, false, 61, -5, 502,
                   "10.1.2.3"},
        SLineCase {"EthernetAddress256", "a.vkt|62|0|0|256;10.1.2.3;5020|0|0", 63030, 6, false, 62, 256, 5020,
                   "10.1.2.3"},
        SLineCase {"EthernetAddressWide", "a.vkt|61|0|0|65537;10.1.2.3|0|0", 63030, 6, false, 61, 65537, 502,
                   "10.1.2.3"},
        SLineCase {"EthernetAddress255Accepted", "a.vkt|62|0|0|255;10.1.2.3|0|0", 0, 0, false, 62, 255, 502,
                   "10.1.2.3"},
        SLineCase {"SerialNegativeAddress", "a.vkt|1|2|9600|-1|0|0", 63030, 6, false, 1, -1, 0, "0.0.0.0"},
        // Mended: a number field took whatever followed its digits ("62abc" was port 62).
        // Such a field is refused, naming it; the notification gets the field's code.
        SLineCase {"PortWithJunkRefused", "a.vkt|62abc|0|0|1;127.0.0.1|0|0|read", 63502, 1, true, 62, 1, 502,
                   "127.0.0.1"},
        SLineCase {"InvalidPortWithJunkNamesTheJunk", "a.vkt|9x|2|9600|1|0|0", 63502, 1, false, 9, 1, 0, "0.0.0.0"},
        SLineCase {"ParityWithJunkRefused", "a.vkt|1|1x|9600|1|0|0", 63503, 2, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"BaudrateWithJunkRefused", "a.vkt|1|2|9600baud|1|0|0", 63504, 3, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"BaudrateDecimalRefused", "a.vkt|1|2|9600.5|1|0|0", 63504, 3, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"SerialAddressWithJunkRefused", "a.vkt|1|2|9600|1abc|0|0", 63505, 6, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"EthernetAddressWithJunkRefused", "a.vkt|61|0|0|1abc;127.0.0.1;5020|0|0", 63505, 6, false, 61, 1,
                   5020, "127.0.0.1"},
        SLineCase {"TcpPortWithJunkRefused", "a.vkt|62|0|0|1;127.0.0.1;502x|0|0", 63506, 5, false, 62, 1, 502,
                   "127.0.0.1"},
        SLineCase {"ComParaWithJunkRefused", "a.vkt|1|2|9600|1|1x|0", 63507, 63447, false, 1, 1, 0, "0.0.0.0"},
        SLineCase {"XcorrParaWithJunkRefused", "a.vkt|1|2|9600|1|0|0y|read", 63508, 63448, true, 1, 1, 0,
                   "0.0.0.0"},
        // The first field in the table's order is named.
        SLineCase {"FirstFieldWithJunkNamed", "a.vkt|1|0x|9600|1y|0|0", 63503, 2, false, 1, 1, 0, "0.0.0.0"},
        // Blanks around the digits are no junk.
        SLineCase {"BlanksAroundNumbersAccepted", "a.vkt| 62 | 0 | 0 | 1 ;127.0.0.1; 5020 | 1 | 0 |read", 0, 0,
                   true, 62, 1, 5020, "127.0.0.1"}),
    [](const ::testing::TestParamInfo<SLineCase>& info) { return std::string(info.param.name); });

TEST(BatchLine, HugeNumbersSaturateInsteadOfWrapping)
{
    bool bNumber = false;
    EXPECT_EQ(LeadingInteger("99999999999999999999999", &bNumber), LLONG_MAX);
    EXPECT_TRUE(bNumber);
    EXPECT_EQ(LeadingInteger(" -12x"), -12);
    EXPECT_EQ(LeadingInteger("x12", &bNumber), 0);
    EXPECT_FALSE(bNumber);
    CBatchLine line;
    line.Parse("a.vkt|18446744073709551617|2|9600|1|0|0");
    EXPECT_EQ(line.Check(), IDS_BATCH_BAD_PORT);
}

TEST(BatchLine, InterfaceSettingsFromTheLine)
{
    CBatchLine line;
    line.Parse("a.vkt|61|1|0|7;127.0.0.1;40000|1|0");
    ASSERT_EQ(line.Check(), 0u);
    CInterfaceSettings s;
    ApplyBatchLine(line, s);
    EXPECT_EQ(s.m_bFront, 0);
    EXPECT_EQ(s.m_nPort, 61);
    EXPECT_EQ(s.m_nParity, 1);
    EXPECT_EQ(s.m_nAddress, 7);
    EXPECT_EQ(s.m_dwIpAddress, 0x7F000001u);
    EXPECT_EQ(s.m_nPortAddress, 40000);
    EXPECT_EQ(s.m_bDownloadComPara, 1);
    EXPECT_EQ(s.m_bDownloadXcorrPara, 0);

    line.Parse("a.vkt|3|2|19200|247|0|1");
    ASSERT_EQ(line.Check(), 0u);
    ApplyBatchLine(line, s);
    EXPECT_EQ(s.m_nPort, 3);
    EXPECT_EQ(s.m_lBaudrate, 19200);
    EXPECT_EQ(s.m_nAddress, 247);
    EXPECT_EQ(s.m_dwIpAddress, 0u);
    EXPECT_EQ(s.m_nPortAddress, 0);
    EXPECT_EQ(s.m_bDownloadComPara, 0);
    EXPECT_EQ(s.m_bDownloadXcorrPara, 1);
}

TEST(BatchLine, FileNameAndPortTexts)
{
    CBatchLine line;
    line.Parse("C:\\jobs\\plant 1.vkt|4|2|9600|1|0|0");
    EXPECT_EQ(line.FileName(), "plant 1.vkt");
    EXPECT_EQ(line.PortText(), "COM4");
    line.Parse("/home/plant/line 2.vkt|4|2|9600|1|0|0");
    EXPECT_EQ(line.FileName(), "line 2.vkt");
}

// A host that plays the program: per path whether it opens, per call what the transfer
// returns and logs; it records what the run asked for.
class CFakeHost : public CBatchHost
{
public:
    struct STransfer
    {
        int nResult = 0;
        std::string log; // appended to the progress log by the transfer
    };
    bool OpenProject(const std::string& path) override
    {
        calls.push_back("open " + path);
        return !unopenable.count(path);
    }
    bool NewProject() override
    {
        calls.push_back("new");
        return bNewWorks;
    }
    void ApplyInterface(const CBatchLine& line) override { ports.push_back(line.m_nPort); }
    int Write() override { return Transfer("write"); }
    int Read() override { return Transfer("read"); }
    void ClearProgressLog() override { progressLog.clear(); }
    std::string ProgressLogText() override { return progressLog; }
    std::string ProgressLastMessage() override { return lastMessage; }
    void CloseProgress() override {}
    bool SaveProject(const std::string& path) override
    {
        calls.push_back("save " + path);
        return bSaveWorks;
    }
    void Wait(unsigned nMs) override
    {
        nWaited += nMs;
        if (onWait)
            onWait();
    }
    void AddRow(int nRow, const CBatchLine& line) override { rows[nRow] = line.FileName(); }
    void SetStatus(int nRow, const std::string& status, bool bFailed, const std::string& hidden) override
    {
        statuses[nRow] = status;
        failed[nRow] = bFailed;
        hiddens[nRow] = hidden;
    }
    void Log(const std::string& text) override { log.push_back(text); }
    void Report(const std::string& text) override { reports.push_back(text); }
    // How much of the log stood at each line's end.
    void EndLine() override { lineEnds.push_back(log.size()); }

    int Transfer(const char* what)
    {
        calls.push_back(what);
        if (onTransfer)
            onTransfer();
        STransfer t = transfers.empty() ? STransfer {} : transfers.front();
        if (!transfers.empty())
            transfers.erase(transfers.begin());
        if (!t.log.empty()) {
            progressLog += t.log;
            lastMessage = t.log;
        }
        return t.nResult;
    }

    std::set<std::string> unopenable;
    bool bNewWorks = true, bSaveWorks = true;
    std::vector<STransfer> transfers;
    std::function<void()> onWait, onTransfer;
    std::vector<std::string> calls, log, reports;
    std::vector<size_t> lineEnds;
    std::vector<long long> ports;
    std::map<int, std::string> rows, statuses, hiddens;
    std::map<int, bool> failed;
    std::string progressLog, lastMessage;
    unsigned nWaited = 0;
};

class BatchRunTest : public ProjectTest
{
protected:
    std::string Job(const std::string& text)
    {
        const std::string path = Path("job.txt");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Res(unsigned id)
    {
        CLocString s;
        s.LoadRes(id);
        return s;
    }
    CFakeHost m_host;
};

TEST_F(BatchRunTest, AnUnopenableFileRunsNothing)
{
    CBatchRun run(m_host);
    EXPECT_FALSE(run.Run(Path("missing.txt")));
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_TRUE(m_host.log.empty());
}

// A job without a job line runs without rows and says so, in the log and to whoever
// started it (a quiet run's stderr): an empty job is not taken for a done one.
TEST_F(BatchRunTest, AJobWithoutJobLinesMakesNoRowsAndSaysSo)
{
    for (const char* text : {"", "; only a comment\r\n\r\n   \n  ; another\n"}) {
        SCOPED_TRACE(text);
        m_host = CFakeHost();
        CBatchRun run(m_host);
        const std::string job = Job(text);
        ASSERT_TRUE(run.Run(job));
        EXPECT_TRUE(m_host.rows.empty());
        CLocString none;
        none.FormatRes(IDS_BATCH_NO_JOB_LINE, job);
        EXPECT_EQ(m_host.log, std::vector<std::string>({none}));
        EXPECT_EQ(m_host.reports, std::vector<std::string>({none}));
        EXPECT_EQ(m_host.lineEnds, std::vector<size_t>({1}));
        EXPECT_EQ(run.Failures(), 0);
        EXPECT_EQ(run.LastResultCode(), 0);
    }
}

// Each line ends with its result in the log (so a host can keep it on the disk before
// the next line starts), and a failed line is reported with the file and its line in the
// file (comments and empty lines counted), its reason in one line.
TEST_F(BatchRunTest, EachLineEndsWithItsResultAndAFailedOneIsReportedWithItsPlace)
{
    m_host.unopenable.insert("b.vkt");
    m_host.transfers = {{0, "The transfer is complete.\n"}, {-3, "Connecting...\n\n  device silent  \n"}};
    CBatchRun run(m_host);
    const std::string job = Job("; plant 3\na.vkt|61|0|0|1;127.0.0.1;5020|0|0\n\nb.vkt|1|2|9600|1|0|0\n"
                                "c.vkt|9|2|9600|1|0|0\nd.vkt|1|2|9600|1|0|0\n");
    ASSERT_TRUE(run.Run(job));
    ASSERT_EQ(m_host.lineEnds.size(), 4u);
    // Each line's log part: header, line text, then its result last.
    const std::vector<std::string> results = {"The transfer is complete.\n", Res(IDS_BATCH_NO_PROJECT),
                                              Res(IDS_BATCH_BAD_PORT), "Connecting...\n\n  device silent  \n"};
    size_t from = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(m_host.lineEnds[i], from + 2);
        CLocString header;
        header.FormatRes(IDS_BATCH_LINE_HEADER, static_cast<int>(i + 1), "");
        EXPECT_EQ(m_host.log[from].rfind(header, 0), 0u) << m_host.log[from];
        EXPECT_EQ(m_host.log[m_host.lineEnds[i] - 1], results[i]);
        from = m_host.lineEnds[i];
    }
    EXPECT_EQ(from, m_host.log.size()) << "nothing is logged after the last line's end";
    const auto report = [&](int nLine, const std::string& reason) {
        CLocString text;
        text.FormatRes(IDS_BATCH_LINE_FAILED, job, nLine, reason);
        return std::string(text);
    };
    EXPECT_EQ(m_host.reports, std::vector<std::string>({report(4, Res(IDS_BATCH_NO_PROJECT)),
                                                        report(5, Res(IDS_BATCH_BAD_PORT)),
                                                        report(6, "Connecting... device silent")}));
}

TEST_F(BatchRunTest, LinesAreLoggedNumberedAndJudged)
{
    m_host.unopenable.insert("b.vkt");
    m_host.transfers = {{0, "The transfer is complete.\n"}};
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(Job("  a.vkt|61|0|0|1;127.0.0.1;5020|0|0  \n; skipped\nb.vkt|1|2|9600|1|0|0\n"
                            "c.vkt|9|2|9600|1|0|0\n")));
    ASSERT_EQ(m_host.rows.size(), 3u);
    EXPECT_EQ(m_host.rows[1], "a.vkt");
    EXPECT_EQ(m_host.statuses[1], Res(IDS_BATCH_STATUS_DONE));
    EXPECT_FALSE(m_host.failed[1]);
    EXPECT_EQ(m_host.statuses[2], Res(IDS_BATCH_STATUS_FAILED));
    EXPECT_EQ(m_host.hiddens[2], Res(IDS_BATCH_NO_PROJECT));
    EXPECT_EQ(m_host.hiddens[3], Res(IDS_BATCH_BAD_PORT));
    EXPECT_TRUE(m_host.failed[3]);
    EXPECT_EQ(run.Failures(), 2);
    EXPECT_EQ(run.LastResultCode(), 1);
    // Only the line that passed its checks and opened was sent, with its own port.
    EXPECT_EQ(m_host.ports, std::vector<long long>({61}));
    ASSERT_GE(m_host.log.size(), 2u);
    CLocString header;
    header.FormatRes(IDS_BATCH_LINE_HEADER, 1, "");
    EXPECT_EQ(m_host.log[0].rfind(header, 0), 0u) << m_host.log[0];
    EXPECT_GT(m_host.log[0].size(), header.size()) << "the time follows the number";
    CLocString text;
    text.FormatRes(IDS_BATCH_LINE_TEXT, "a.vkt|61|0|0|1;127.0.0.1;5020|0|0");
    EXPECT_EQ(m_host.log[1], text);
    EXPECT_EQ(m_host.log[2], "The transfer is complete.\n");
    // The third line is the third processed one: the comment is not counted.
    CLocString third;
    third.FormatRes(IDS_BATCH_LINE_HEADER, 3, "");
    EXPECT_NE(std::find_if(m_host.log.begin(), m_host.log.end(),
                           [&](const std::string& l) { return l.rfind(third, 0) == 0; }),
              m_host.log.end());
}

TEST_F(BatchRunTest, ATransferFailingSilentlyAfterASuccessFails)
{
    // The first line leaves its text behind; the second transfer fails without a word.
    m_host.transfers = {{0, Res(IDS_BATCH_TRANSFER_DONE)}, {-1, ""}};
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(Job("a.vkt|1|2|9600|1|0|0\nb.vkt|1|2|9600|1|0|0\n")));
    EXPECT_EQ(m_host.statuses[1], Res(IDS_BATCH_STATUS_DONE));
    EXPECT_EQ(m_host.statuses[2], Res(IDS_BATCH_STATUS_FAILED));
    EXPECT_TRUE(m_host.failed[2]);
    EXPECT_EQ(run.Failures(), 1);
    EXPECT_EQ(run.LastResultCode(), 12);
}

TEST_F(BatchRunTest, AFailedTransferShowsItsOwnLogOnly)
{
    m_host.transfers = {{0, "first line's text\n"}, {-3, "device silent\n"}};
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(Job("a.vkt|1|2|9600|1|0|0\nb.vkt|1|2|9600|1|0|0\n")));
    EXPECT_EQ(m_host.hiddens[2], "device silent\n");
}

TEST_F(BatchRunTest, ReadCreatesAndSavesUnderThePath)
{
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(Job("/x/new.vkt|1|2|9600|1|0|0|read\n")));
    EXPECT_EQ(m_host.calls, std::vector<std::string>({"new", "read", "save /x/new.vkt"}));
    EXPECT_EQ(m_host.statuses[1], Res(IDS_BATCH_STATUS_DONE));
    EXPECT_EQ(run.Failures(), 0);
    EXPECT_EQ(m_host.nWaited, 300u);
}

struct SReadFailure
{
    const char* name;
    bool bNew, bSave;
    int nTransfer;
    long nCode;
};

class BatchReadFailures : public BatchRunTest, public ::testing::WithParamInterface<SReadFailure>
{
};

TEST_P(BatchReadFailures, CountedWithTheirCode)
{
    const SReadFailure& c = GetParam();
    m_host.bNewWorks = c.bNew;
    m_host.bSaveWorks = c.bSave;
    m_host.transfers = {{c.nTransfer, ""}};
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(Job("/x/new.vkt|1|2|9600|1|0|0|read\n")));
    EXPECT_EQ(run.Failures(), 1);
    EXPECT_EQ(run.LastResultCode(), c.nCode);
    EXPECT_TRUE(m_host.failed[1]);
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchReadFailures,
                         ::testing::Values(SReadFailure {"NoNewProject", false, true, 0, 62938},
                                           SReadFailure {"NotSaved", true, false, 0, 11},
                                           SReadFailure {"TransferFailed", true, true, -1, 12}),
                         [](const ::testing::TestParamInfo<SReadFailure>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BatchRunTest, StopEndsAfterTheCurrentLine)
{
    CBatchRun run(m_host);
    // Cancel arrives during the first line's waits.
    m_host.onWait = [&] { run.Stop(); };
    m_host.transfers = {{-1, "failed\n"}};
    ASSERT_TRUE(run.Run(Job("a.vkt|1|2|9600|1|0|0\nb.vkt|1|2|9600|1|0|0\n")));
    EXPECT_EQ(m_host.rows.size(), 1u);
    EXPECT_EQ(run.Failures(), 1);
    EXPECT_EQ(run.LastResultCode(), 12);
}

// Mended: a signal to a quiet run said of every stopped write that the device may hold
// part of the project, also when nothing had been sent (a stop while the device was being
// reached, or before the transfer), and a read done before the signal was saved or not
// without a word. The stopped line says what reached the device: nothing (before the
// transfer, or a transfer stopped before sending), part of the project, or for a read
// done before the stop that its project was not saved. No further line runs.
struct SStopCase
{
    const char* name;
    bool bRead;
    bool bStopBeforeTransfer; // the signal comes during the line's waits
    int nTransferResult;
    bool bNothingSent; // the transfer stopped before it sent anything
    unsigned nText;    // the line's closing text
    const char* calls; // what the run asked of the program for the line
    long nCode;        // the notification's result code
};

std::ostream& operator<<(std::ostream& os, const SStopCase& c)
{
    return os << c.name;
}

class BatchRunStop : public BatchRunTest, public ::testing::WithParamInterface<SStopCase>
{
protected:
    void TearDown() override
    {
        platform::ClearTransferStop();
        BatchRunTest::TearDown();
    }
};

TEST_P(BatchRunStop, TheStoppedLineSaysWhatReachedTheDevice)
{
    const SStopCase& c = GetParam();
    platform::ClearTransferStop();
    CBatchRun run(m_host);
    if (c.bStopBeforeTransfer)
        m_host.onWait = [] { platform::RequestTransferStop(SIGTERM); };
    m_host.onTransfer = [&c] {
        platform::RequestTransferStop(SIGTERM);
        if (c.bNothingSent)
            platform::MarkStoppedBeforeSending();
    };
    m_host.transfers = {{c.nTransferResult, "stopped\n"}};
    const std::string direction = c.bRead ? "|read" : "";
    ASSERT_TRUE(run.Run(Job(Path("a.vkt") + "|1|2|9600|1|0|0" + direction + "\n" + Path("b.vkt") + "|1|2|9600|1|0|0" +
                            direction + "\n")));
    EXPECT_EQ(m_host.rows.size(), 1u) << "no further line ran";
    std::string calls;
    for (const std::string& call : m_host.calls)
        calls += (calls.empty() ? "" : ",") + call.substr(0, call.find(' '));
    EXPECT_EQ(calls, c.calls);
    CLocString text;
    text.FormatRes(c.nText, 1, Path("a.vkt"), static_cast<int>(SIGTERM));
    ASSERT_FALSE(m_host.log.empty());
    EXPECT_EQ(m_host.log.back(), std::string(text));
    EXPECT_TRUE(m_host.failed[1]);
    EXPECT_EQ(run.Failures(), 1);
    EXPECT_EQ(run.LastResultCode(), c.nCode);
    const bool bReported = std::any_of(m_host.reports.begin(), m_host.reports.end(),
                                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
    EXPECT_TRUE(bReported) << "said to whoever started the run";
    // A write that sent nothing says nothing of a device holding part of the project.
    if (c.nText != IDS_BATCH_WRITE_STOPPED) {
        CLocString part;
        part.FormatRes(IDS_BATCH_WRITE_STOPPED, 1, Path("a.vkt"), static_cast<int>(SIGTERM));
        EXPECT_EQ(std::find(m_host.log.begin(), m_host.log.end(), std::string(part)), m_host.log.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchRunStop,
                         ::testing::Values(SStopCase{"WriteStoppedBeforeItsTransfer", false, true, 0, false,
                                                     IDS_BATCH_WRITE_STOPPED_NOTHING_SENT, "", 12},
                                           SStopCase{"ReadStoppedBeforeItsTransfer", true, true, 0, false,
                                                     IDS_BATCH_READ_STOPPED, "", 12},
                                           SStopCase{"WriteStoppedBeforeSending", false, false, -1, true,
                                                     IDS_BATCH_WRITE_STOPPED_NOTHING_SENT, "open,write", 12},
                                           SStopCase{"WriteStoppedAfterPartOfTheProject", false, false, -1, false,
                                                     IDS_BATCH_WRITE_STOPPED, "open,write", 12},
                                           SStopCase{"ReadStoppedInItsTransfer", true, false, -1, false,
                                                     IDS_BATCH_READ_STOPPED, "new,read", 12},
                                           SStopCase{"ReadDoneButStoppedBeforeItsSave", true, false, 0, false,
                                                     IDS_BATCH_READ_NOT_SAVED_STOPPED, "new,read", 11}),
                         [](const ::testing::TestParamInfo<SStopCase>& info) { return std::string(info.param.name); });

// ---- the batch file as a file ------------------------------------------------------------

// The limit of a batch file's size the messages name (the README says it too).
constexpr int kLimitMiB = 32;

// A job of `count` write lines that fail at their port code (nothing is opened for them).
std::string FailingLines(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "/plant/area 7/line 12/controller-" + std::to_string(100000 + i) + ".vkt|9|0|9600|1|0|0\r\n";
    return text;
}

// Mended: a FIFO as the batch file blocked for ever, a device (/dev/zero) was read without
// end into memory. Neither is opened: the test and the run say at once that it is no
// regular file, naming it. A link to a job is read as the job.
TEST_F(BatchRunTest, OnlyARegularFileIsReadAndNothingWaitsForIt)
{
    const std::string fifo = Path("jobs.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink(fifo, Path("fifo-link.txt"));
    for (const std::string& path : {fifo, std::string("/dev/zero"), Path("folder"), Path("fifo-link.txt")}) {
        SCOPED_TRACE(path);
        m_host = CFakeHost();
        EXPECT_EQ(IsBatchFile(path), -1);
        CBatchRun run(m_host);
        EXPECT_FALSE(run.Run(path));
        EXPECT_TRUE(m_host.calls.empty());
        EXPECT_TRUE(m_host.log.empty()) << "nothing ran";
        CLocString text;
        text.FormatRes(IDS_BATCH_FILE_NOT_REGULAR, path);
        EXPECT_EQ(m_host.reports, std::vector<std::string>({text}));
    }
    m_host = CFakeHost();
    const std::string job = Job("a.vkt|1|2|9600|1|0|0\n");
    fs::create_symlink(job, Path("job-link.txt"));
    EXPECT_EQ(IsBatchFile(Path("job-link.txt")), 1);
    CBatchRun run(m_host);
    EXPECT_TRUE(run.Run(Path("job-link.txt")));
    EXPECT_EQ(m_host.calls, std::vector<std::string>({"open a.vkt", "write"}));
}

// Mended: a job line of many MiB was read whole and cost many times its size in memory.
// A line longer than any job line is skipped as it is read, refused with its number, and
// the next line runs; a line at the limit is still a line.
TEST_F(BatchRunTest, ALineFarLongerThanAnyJobLineIsRefusedWithItsNumber)
{
    const std::string longPath = std::string(kBatchLineLimit + 1, 'x') + ".vkt";
    const std::string atLimit = std::string(kBatchLineLimit - std::string("|1|2|9600|1|0|0").size(), 'y');
    const struct
    {
        const char* name;
        std::string text;
        int nLongLine;
        std::vector<std::string> calls;
    } cases[] = {
        {"a long line between two",
         "a.vkt|1|2|9600|1|0|0\n" + longPath + "|1|2|9600|1|0|0\n; comment\nb.vkt|1|2|9600|1|0|0\n",
         2,
         {"open a.vkt", "write", "open b.vkt", "write"}},
        {"many MiB without a line end, last",
         "a.vkt|1|2|9600|1|0|0\r\n" + std::string(8 << 20, '|'),
         2,
         {"open a.vkt", "write"}},
        {"a long first line",
         std::string(3 * kBatchLineLimit, 'z') + "\nb.vkt|1|2|9600|1|0|0\n",
         1,
         {"open b.vkt", "write"}},
        {"a line at the limit", atLimit + "|1|2|9600|1|0|0\n", 0, {"open " + atLimit, "write"}},
        {"a long comment",
         " ; " + std::string(3 * kBatchLineLimit, 'c') + "\nb.vkt|1|2|9600|1|0|0\n",
         0,
         {"open b.vkt", "write"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = CFakeHost();
        const std::string job = Job(c.text);
        EXPECT_EQ(IsBatchFile(job), 1);
        CBatchRun run(m_host);
        ASSERT_TRUE(run.Run(job));
        EXPECT_EQ(m_host.calls, c.calls);
        if (c.nLongLine == 0) {
            EXPECT_EQ(run.Failures(), 0);
            continue;
        }
        CLocString text;
        text.FormatRes(IDS_BATCH_LINE_TOO_LONG, c.nLongLine, static_cast<int>(kBatchLineLimit));
        EXPECT_NE(text.find(std::to_string(c.nLongLine)), std::string::npos) << text;
        EXPECT_EQ(m_host.reports, std::vector<std::string>({text}));
        EXPECT_NE(std::find(m_host.log.begin(), m_host.log.end(), text), m_host.log.end());
        EXPECT_EQ(run.Failures(), 1);
        EXPECT_EQ(run.LastResultCode(), static_cast<long>(IDS_BATCH_LINE_TOO_LONG));
    }
}

// A job of 100,000 lines runs (each line is run: here each fails at its port); a job
// beyond the limit is refused before its first line, with the limit named.
TEST_F(BatchRunTest, AJobOf100000LinesRunsAndOneBeyondTheLimitIsRefused)
{
    const std::string job = Job(FailingLines(100000));
    EXPECT_EQ(IsBatchFile(job), 1);
    {
        CBatchRun run(m_host);
        ASSERT_TRUE(run.Run(job));
        EXPECT_EQ(run.Lines(), 100000);
        EXPECT_EQ(run.Failures(), 100000);
        EXPECT_EQ(m_host.rows.size(), 100000u);
    }
    // Whole job lines up to beyond the limit.
    const std::string lines = FailingLines(100000);
    {
        std::ofstream out(job, std::ios::binary);
        for (size_t size = 0; size <= static_cast<size_t>(kLimitMiB) * 1024 * 1024; size += lines.size())
            out << lines;
    }
    EXPECT_EQ(IsBatchFile(job), -1);
    m_host = CFakeHost();
    CBatchRun run(m_host);
    EXPECT_FALSE(run.Run(job));
    EXPECT_TRUE(m_host.rows.empty()) << "no line ran";
    CLocString text;
    text.FormatRes(IDS_BATCH_FILE_TOO_LARGE, job, kLimitMiB);
    EXPECT_NE(text.find(std::to_string(kLimitMiB)), std::string::npos) << text;
    EXPECT_EQ(m_host.reports, std::vector<std::string>({text}));
}

// A job that grows beyond the limit while it runs (something keeps writing to it) stops
// at the limit, says so, and does not count as done.
TEST_F(BatchRunTest, AJobGrowingBeyondTheLimitWhileItRunsStopsThere)
{
    const std::string job = Job("a.vkt|1|2|9600|1|0|0\nb.vkt|1|2|9600|1|0|0\n");
    bool bGrown = false;
    m_host.onWait = [&] {
        if (bGrown)
            return;
        bGrown = true;
        std::ofstream out(job, std::ios::binary | std::ios::app);
        const std::string comment = "; " + std::string(1024 * 1024, 'x') + "\n";
        for (int i = 0; i <= kLimitMiB; ++i)
            out << comment;
        out << "c.vkt|1|2|9600|1|0|0\n";
    };
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(job));
    EXPECT_EQ(run.Lines(), 2) << "the line beyond the limit did not run";
    EXPECT_EQ(run.Failures(), 1);
    EXPECT_EQ(run.LastResultCode(), static_cast<long>(IDS_BATCH_FILE_GREW));
    CLocString text;
    text.FormatRes(IDS_BATCH_FILE_GREW, job, kLimitMiB);
    ASSERT_FALSE(m_host.log.empty());
    EXPECT_EQ(m_host.log.back(), text);
    EXPECT_EQ(m_host.reports, std::vector<std::string>({text}));
}

// Mended: a UTF-8 byte-order mark (an editor's) was taken as the start of the first line:
// its project path failed, and a first comment line made the file no batch file.
TEST_F(BatchRunTest, AByteOrderMarkIsNoPartOfTheFirstLine)
{
    const struct
    {
        const char* name;
        const char* text;
        std::vector<std::string> calls;
    } cases[] = {
        {"job line first", "\xEF\xBB\xBF" "a.vkt|1|2|9600|1|0|0\r\n", {"open a.vkt", "write"}},
        {"comment first", "\xEF\xBB\xBF; plant 3\r\nb.vkt|1|2|9600|1|0|0|read\r\n", {"new", "read", "save b.vkt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = CFakeHost();
        const std::string job = Job(c.text);
        EXPECT_EQ(IsBatchFile(job), 1);
        CBatchRun run(m_host);
        ASSERT_TRUE(run.Run(job));
        EXPECT_EQ(m_host.calls, c.calls);
        EXPECT_EQ(run.Lines(), 1);
        EXPECT_EQ(run.Failures(), 0);
    }
}

// Mended: an empty project file named on the command line was run as a batch file (an
// empty file is one). A project file (".vkt") without a job line is a damaged project;
// other files keep the rule.
TEST_F(BatchRunTest, AProjectFileWithoutAJobLineIsNoBatchFile)
{
    const struct
    {
        const char* name;
        const char* text;
        int nResult;
    } cases[] = {
        {"p.vkt", "", 0},
        {"P.VKT", "", 0},
        {"blank.vkt", "  \r\n; a comment\r\n", 0},
        {"job.vkt", "a.vkt|1|2|9600|1|0|0\r\n", 1},
        {"empty.txt", "", 1},
        {"empty", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(IsBatchFile(path), c.nResult);
    }
}

// ---- project paths a line may not use ------------------------------------------------------

struct SPathRow
{
    std::string line;   // {D} is the job's folder
    unsigned nMessage;  // 0: the line runs
    int nWrittenBy = 0; // the line in the file that wrote the project (the message's number)
    std::string path;   // the project as the message names it (as written in the line)
};

struct SPathCase
{
    const char* name;
    std::vector<SPathRow> rows;
};

std::ostream& operator<<(std::ostream& os, const SPathCase& c)
{
    return os << c.name;
}

const std::string kWhere = "|61|0|0|1;127.0.0.1;5020|0|0";

// Mended: a read line whose project was the batch log saved the project there, and the
// run's log was then appended to it; the batch file itself, or a project an earlier read
// line of the run had saved, was written over the same way. Such a line fails, named,
// before anything is opened or created; reading a project and writing it back still runs.
class BatchProjectPaths : public BatchRunTest, public ::testing::WithParamInterface<SPathCase>
{
};

TEST_P(BatchProjectPaths, RefusedWithTheirReason)
{
    const SPathCase& c = GetParam();
    const std::string dir = m_dir.string();
    fs::create_directory(m_dir / "sub");
    fs::create_directory_symlink(m_dir, m_dir / "link");
    // The run's settings file ({S}), and a link to it under another name.
    CRegistry& reg = CRegistry::Instance();
    const fs::path settings = reg.GetFilePath();
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(reg.WriteProfileString("Batch", "Seen", "1") && reg.Save()) << "the settings file is there";
    fs::create_symlink(settings, m_dir / "settings.vkt");
    const auto expand = [&](std::string text) {
        for (size_t at; (at = text.find("{D}")) != std::string::npos;)
            text.replace(at, 3, dir);
        for (size_t at; (at = text.find("{S}")) != std::string::npos;)
            text.replace(at, 3, settings.parent_path().string());
        return text;
    };
    std::string text;
    for (const SPathRow& row : c.rows)
        text += expand(row.line) + "\n";
    CBatchRun run(m_host);
    ASSERT_TRUE(run.Run(Job(text)));
    int nFailed = 0, nRow = 0;
    size_t nTransfers = 0;
    for (const SPathRow& row : c.rows) {
        if (row.line[0] == ';')
            continue;
        ++nRow;
        SCOPED_TRACE(expand(row.line));
        if (row.nMessage == 0) {
            ++nTransfers;
            EXPECT_FALSE(m_host.failed[nRow]) << m_host.hiddens[nRow];
            continue;
        }
        ++nFailed;
        CLocString message;
        if (row.nMessage == IDS_BATCH_PROJECT_WRITTEN_BEFORE)
            message.FormatRes(row.nMessage, expand(row.path), row.nWrittenBy);
        else
            message.FormatRes(row.nMessage, expand(row.path));
        EXPECT_TRUE(m_host.failed[nRow]);
        EXPECT_EQ(m_host.hiddens[nRow], message);
        EXPECT_NE(std::find(m_host.log.begin(), m_host.log.end(), message), m_host.log.end());
    }
    EXPECT_EQ(run.Failures(), nFailed);
    // Only the lines that run reach a project and a device.
    const size_t nReached = static_cast<size_t>(
        std::count_if(m_host.calls.begin(), m_host.calls.end(), [](const std::string& call) {
            return call == "read" || call == "write";
        }));
    EXPECT_EQ(nReached, nTransfers);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchProjectPaths,
    ::testing::Values(
        SPathCase{"ReadIntoTheBatchLog",
                  {{"{D}/VaskBatch.prt" + kWhere + "|read", IDS_BATCH_PROJECT_IS_LOG, 0, "{D}/VaskBatch.prt"}}},
        SPathCase{"WriteFromTheBatchLogByAnotherName",
                  {{"{D}/sub/../VaskBatch.prt" + kWhere, IDS_BATCH_PROJECT_IS_LOG, 0, "{D}/sub/../VaskBatch.prt"}}},
        SPathCase{"ReadIntoTheBatchFile",
                  {{"{D}/link/job.txt" + kWhere + "|read", IDS_BATCH_PROJECT_IS_JOB, 0, "{D}/link/job.txt"}}},
        // Mended: a read into the settings file ended "OK", and the settings saved at the
        // program's end replaced the project.
        SPathCase{"ReadIntoTheSettingsFile",
                  {{"{S}/registry.txt" + kWhere + "|read", IDS_BATCH_PROJECT_IS_SETTINGS, 0, "{S}/registry.txt"}}},
        SPathCase{"ReadIntoTheSettingsFileThroughALink",
                  {{"{D}/settings.vkt" + kWhere + "|read", IDS_BATCH_PROJECT_IS_SETTINGS, 0, "{D}/settings.vkt"},
                   {"{D}/p.vkt" + kWhere + "|read", 0, 0, ""}}},
        SPathCase{"SecondReadIntoOneProject",
                  {{"{D}/p.vkt" + kWhere + "|read", 0, 0, ""},
                   {"; the same device again", 0, 0, ""},
                   {"{D}/./p.vkt" + kWhere + "|read", IDS_BATCH_PROJECT_WRITTEN_BEFORE, 1, "{D}/./p.vkt"}}},
        SPathCase{"ReadThroughALinkedFolder",
                  {{"{D}/p.vkt" + kWhere + "|read", 0, 0, ""},
                   {"{D}/q.vkt" + kWhere + "|read", 0, 0, ""},
                   {"{D}/link/q.vkt" + kWhere + "|read", IDS_BATCH_PROJECT_WRITTEN_BEFORE, 2, "{D}/link/q.vkt"}}},
        SPathCase{"ReadThenWriteBack",
                  {{"{D}/p.vkt" + kWhere + "|read", 0, 0, ""},
                   {"{D}/p.vkt" + kWhere, 0, 0, ""},
                   {"{D}/p.vkt" + kWhere, 0, 0, ""}}},
        SPathCase{"OtherFoldersOtherProjects",
                  {{"{D}/p.vkt" + kWhere + "|read", 0, 0, ""},
                   {"{D}/sub/p.vkt" + kWhere + "|read", 0, 0, ""},
                   {"{D}/sub/VaskBatch.prt" + kWhere + "|read", 0, 0, ""}}}),
    [](const ::testing::TestParamInfo<SPathCase>& info) { return std::string(info.param.name); });

} // namespace
