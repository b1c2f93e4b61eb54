// The batch run without windows: a line's fields and checks as a table (the edge cases of
// the format and the numbers read wide), the interface settings a line gives, and runs
// of whole files through a host that records what the run asks of the program.
#include "comm/batchinterface.h"
#include "comm/interfacesettings.h"
#include "project/batchrun.h"
#include "projecttest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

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
        SLineCase {"UpperCaseReadWrites", "a.vkt|1|2|9600|1|0|0|Read", 0, 0, false, 1, 1, 0, "0.0.0.0"},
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
        SLineCase {"ParityNoNumberIsZero", "a.vkt|1|x|9600|1|0|0", 0, 0, false, 1, 1, 0, "0.0.0.0"}),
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
    std::function<void()> onWait;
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

} // namespace
