// The batch run and the fields of a batch line.
#include "project/batchrun.h"

#include "appcore/ipaddress.h"
#include "appcore/locstring.h"
#include "appcore/timetext.h"
#include "platform/registry.h"
#include "platform/textutil.h"
#include "platform/transferstop.h"
#include "project/batchfile.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kFieldCount = 8;
constexpr size_t kLogTextLimit = 1000;
constexpr unsigned kWaitMs = 100;
constexpr long long kDefaultTcpPort = 502;
// The device addresses of a line: a serial bus address, or a unit identifier of one byte
// over Ethernet.
constexpr long long kMaxSerialAddress = 247;
constexpr long long kMaxEthernetAddress = 255;

std::string Text(unsigned nId)
{
    CLocString s;
    s.LoadRes(nId);
    return s;
}

bool IsValidPort(long long n)
{
    return (n >= 0 && n <= 8) || n == 19 || n == 61 || n == 62;
}

bool IsSerialBaudrate(long long n)
{
    return n == 2400 || n == 4800 || n == 9600 || n == 19200;
}

} // namespace

long long LeadingInteger(std::string_view text, bool* pbNumber, bool* pbTrailing)
{
    size_t i = 0;
    while (i < text.size() && platform::IsWhiteSpace(text[i]))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        bNegative = text[i++] == '-';
    const size_t first = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Saturated: a huge number stays huge instead of wrapping into range.
        value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
    }
    if (pbNumber)
        *pbNumber = i > first;
    if (pbTrailing) {
        const size_t digitsEnd = i;
        while (i < text.size() && platform::IsWhiteSpace(text[i]))
            ++i;
        *pbTrailing = digitsEnd > first && i < text.size();
    }
    return bNegative ? -value : value;
}

long BatchResultCode(unsigned nMessage)
{
    switch (nMessage) {
    // A field with something after its number has the code of that field.
    case IDS_BATCH_BAD_PORT:
    case IDS_BATCH_PORT_NOT_A_NUMBER:
        return 1;
    case IDS_BATCH_BAD_PARITY:
    case IDS_BATCH_PARITY_NOT_A_NUMBER:
        return 2;
    case IDS_BATCH_BAD_BAUDRATE:
    case IDS_BATCH_BAUDRATE_NOT_A_NUMBER:
        return 3;
    case IDS_BATCH_BAD_IP:
        return 4;
    case IDS_BATCH_BAD_TCP_PORT:
    case IDS_BATCH_TCP_PORT_NOT_A_NUMBER:
        return 5;
    case IDS_BATCH_BAD_ADDRESS:
    case IDS_BATCH_ADDRESS_NOT_A_NUMBER:
        return 6;
    case IDS_BATCH_COM_PARA_NOT_A_NUMBER:
        return IDS_BATCH_BAD_COM_PARA;
    case IDS_BATCH_XCORR_PARA_NOT_A_NUMBER:
        return IDS_BATCH_BAD_XCORR_PARA;
    case IDS_BATCH_NO_PROJECT:
        return 10;
    case IDS_BATCH_NOT_SAVED:
        return 11;
    case IDS_BATCH_STATUS_FAILED:
        return 12;
    default:
        return static_cast<long>(nMessage);
    }
}

bool CBatchLine::Parse(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < kFieldCount) {
        const size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    const bool bComplete = fields.size() >= kFieldCount - 1;
    // A missing field reads as an empty one: its number is 0, its port no number.
    fields.resize(kFieldCount);

    m_strPath = std::string(fields[0]);
    m_junkFields.clear();
    // A number field is its digits alone: "62abc" is a mistake in the job, not port 62.
    const auto number = [this](std::string_view text, unsigned nJunkMessage, bool* pbNumber = nullptr) {
        bool bTrailing = false;
        const long long value = LeadingInteger(text, pbNumber, &bTrailing);
        if (bTrailing)
            m_junkFields.push_back(nJunkMessage);
        return value;
    };
    m_nPort = number(fields[1], IDS_BATCH_PORT_NOT_A_NUMBER, &m_bPortIsNumber);
    m_nParity = number(fields[2], IDS_BATCH_PARITY_NOT_A_NUMBER);
    m_strBaudrate = std::string(fields[3]);
    m_lBaudrate = number(fields[3], IDS_BATCH_BAUDRATE_NOT_A_NUMBER);
    const std::string_view where = fields[4];
    const size_t semi = where.find(';');
    m_nAddress = number(where.substr(0, semi), IDS_BATCH_ADDRESS_NOT_A_NUMBER);
    m_strIpAddress = "0.0.0.0";
    m_nTcpPort = 0;
    bool bTcpPortJunk = false;
    if (semi != std::string_view::npos && semi >= 1) {
        const std::string_view rest = where.substr(semi + 1);
        const size_t semi2 = rest.find(';');
        if (semi2 == std::string_view::npos) {
            m_strIpAddress = std::string(platform::Trim(rest));
            m_nTcpPort = kDefaultTcpPort;
        } else {
            m_strIpAddress = std::string(platform::Trim(rest.substr(0, semi2)));
            m_nTcpPort = LeadingInteger(rest.substr(semi2 + 1), nullptr, &bTcpPortJunk);
        }
    }
    if (!IsEthernet()) {
        m_strIpAddress = "0.0.0.0";
        m_nTcpPort = 0;
    } else if (bTcpPortJunk) {
        m_junkFields.push_back(IDS_BATCH_TCP_PORT_NOT_A_NUMBER);
    }
    m_nDownloadComPara = number(fields[5], IDS_BATCH_COM_PARA_NOT_A_NUMBER);
    m_nDownloadXcorrPara = number(fields[6], IDS_BATCH_XCORR_PARA_NOT_A_NUMBER);
    m_bDownloadComPara = m_nDownloadComPara == 1;
    m_bDownloadXcorrPara = m_nDownloadXcorrPara == 1;
    // "read", "Read", "READ" and "r" read; every other text (stored jobs may hold any) writes.
    m_bRead = !fields[7].empty() && (fields[7][0] == 'r' || fields[7][0] == 'R');
    return bComplete;
}

unsigned CBatchLine::Check() const
{
    const auto junk = [this](unsigned nMessage) {
        return std::find(m_junkFields.begin(), m_junkFields.end(), nMessage) != m_junkFields.end();
    };
    if (junk(IDS_BATCH_PORT_NOT_A_NUMBER))
        return IDS_BATCH_PORT_NOT_A_NUMBER;
    if (!m_bPortIsNumber || !IsValidPort(m_nPort))
        return IDS_BATCH_BAD_PORT;
    if (junk(IDS_BATCH_PARITY_NOT_A_NUMBER))
        return IDS_BATCH_PARITY_NOT_A_NUMBER;
    if (m_nParity < 0 || m_nParity > 2)
        return IDS_BATCH_BAD_PARITY;
    if (junk(IDS_BATCH_BAUDRATE_NOT_A_NUMBER))
        return IDS_BATCH_BAUDRATE_NOT_A_NUMBER;
    if (IsSerial() && !IsSerialBaudrate(m_lBaudrate))
        return IDS_BATCH_BAD_BAUDRATE;
    if (IsEthernet()) {
        CIpAddress ip;
        if (ip.Parse(m_strIpAddress.c_str()) != 0)
            return IDS_BATCH_BAD_IP;
        if (junk(IDS_BATCH_TCP_PORT_NOT_A_NUMBER))
            return IDS_BATCH_TCP_PORT_NOT_A_NUMBER;
        if (m_nTcpPort < 0 || m_nTcpPort > 65535)
            return IDS_BATCH_BAD_TCP_PORT;
    }
    if (junk(IDS_BATCH_ADDRESS_NOT_A_NUMBER))
        return IDS_BATCH_ADDRESS_NOT_A_NUMBER;
    // Over Ethernet the address is the unit identifier of one byte: a wider one would reach
    // another unit, cut to 16 bits.
    if (m_nAddress < 0 || m_nAddress > (IsSerial() ? kMaxSerialAddress : kMaxEthernetAddress))
        return IDS_BATCH_BAD_ADDRESS;
    // A switch is 0 or 1: anything else is a mistake in the job, not a "no".
    if (junk(IDS_BATCH_COM_PARA_NOT_A_NUMBER))
        return IDS_BATCH_COM_PARA_NOT_A_NUMBER;
    if (m_nDownloadComPara < 0 || m_nDownloadComPara > 1)
        return IDS_BATCH_BAD_COM_PARA;
    if (junk(IDS_BATCH_XCORR_PARA_NOT_A_NUMBER))
        return IDS_BATCH_XCORR_PARA_NOT_A_NUMBER;
    if (m_nDownloadXcorrPara < 0 || m_nDownloadXcorrPara > 1)
        return IDS_BATCH_BAD_XCORR_PARA;
    return 0;
}

std::string CBatchLine::FileName() const
{
    // Either separator: a job names paths of this system too.
    const size_t slash = m_strPath.find_last_of("\\/");
    return slash == std::string::npos ? m_strPath : m_strPath.substr(slash + 1);
}

std::string CBatchLine::PortText() const
{
    if (m_nPort == 61)
        return Text(IDS_BATCH_PORT_ETHERNET);
    if (m_nPort == 62)
        return Text(IDS_BATCH_PORT_ETHERNET_VARIANT);
    return "COM" + std::to_string(m_nPort);
}

bool CBatchRun::Run(const std::string& path)
{
    CBatchFileReader reader;
    const bool bOpened = reader.Open(path);
    if (!bOpened || reader.IsTooLarge()) {
        // Said to whoever started the run; a file that is not there is the caller's to say.
        CLocString text;
        if (reader.Problem() == CBatchFileReader::EProblem::NotRegular)
            text.FormatRes(IDS_BATCH_FILE_NOT_REGULAR, path);
        else if (bOpened)
            text.FormatRes(IDS_BATCH_FILE_TOO_LARGE, path, static_cast<int>(kBatchFileLimitMiB));
        if (!text.empty())
            m_host.Report(text);
        return false;
    }
    m_strPath = path;
    m_nFailures = 0;
    m_nLastMessage = 0;
    m_nLines = 0;
    m_nFileLine = 0;
    m_writtenPaths.clear();
    m_writtenInodes.clear();
    m_jobId = SFileId::Of(path);
    m_logId = SFileId::Of((fs::path(path).parent_path() / kBatchLogName).string());
    // The settings file is written when the program ends: a project read into it would be
    // replaced by the settings.
    const fs::path settings = CRegistry::Instance().GetFilePath();
    m_settingsId = settings.empty() ? SFileId{} : SFileId::Of(settings.string());
    m_bSettingsKnown = !settings.empty();
    int nRow = 1;
    std::string raw;
    while (!m_bStop && reader.NextLine(raw)) {
        ++m_nFileLine;
        const std::string_view start = platform::Trim(raw);
        if (reader.IsLineTooLong() && (start.empty() || start.front() != ';')) {
            // Far longer than any job line: refused with its number, the next one runs.
            CLocString text;
            text.FormatRes(IDS_BATCH_LINE_TOO_LONG, m_nFileLine, static_cast<int>(kBatchLineLimit));
            ++m_nLines;
            ++m_nFailures;
            m_nLastMessage = IDS_BATCH_LINE_TOO_LONG;
            m_host.Log(text);
            m_host.Report(text);
            m_host.EndLine();
            continue;
        }
        const std::string line(platform::Trim(raw));
        if (line.empty() || line[0] == ';')
            continue;
        ++m_nLines;
        std::string now;
        FormatTimeText(&now, 0);
        CLocString header;
        header.FormatRes(IDS_BATCH_LINE_HEADER, m_nLines, now);
        m_host.Log(header);
        CLocString text;
        text.FormatRes(IDS_BATCH_LINE_TEXT, line);
        m_host.Log(text);
        RunLine(line, nRow++);
        m_host.EndLine();
    }
    if (!m_bStop && reader.Problem() == CBatchFileReader::EProblem::TooLarge) {
        // The file grew while it ran: what lies beyond the limit is not run, and the run
        // does not count as done.
        CLocString text;
        text.FormatRes(IDS_BATCH_FILE_GREW, path, static_cast<int>(kBatchFileLimitMiB));
        ++m_nFailures;
        m_nLastMessage = IDS_BATCH_FILE_GREW;
        m_host.Log(text);
        m_host.Report(text);
        m_host.EndLine();
    } else if (m_nLines == 0 && !m_bStop) {
        // Nothing to do is said, so that an empty job is not taken for a done one.
        CLocString text;
        text.FormatRes(IDS_BATCH_NO_JOB_LINE, path);
        m_host.Log(text);
        m_host.Report(text);
        m_host.EndLine();
    }
    return true;
}

CBatchRun::SFileId CBatchRun::SFileId::Of(const std::string& path)
{
    SFileId id;
    // Absolute, with ".", ".." and the links of its existing part resolved.
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        id.strResolved = path;
    } else {
        const fs::path resolved = fs::weakly_canonical(absolute, ec);
        id.strResolved = (ec ? absolute.lexically_normal() : resolved).string();
    }
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0) {
        id.bExists = true;
        id.inode = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
    return id;
}

bool CBatchRun::SFileId::Same(const SFileId& other) const
{
    return strResolved == other.strResolved || (bExists && other.bExists && inode == other.inode);
}

unsigned CBatchRun::CheckProjectPath(const CBatchLine& line, std::string* pText) const
{
    CLocString text;
    const std::string& project = line.m_strPath;
    const SFileId id = SFileId::Of(project);
    unsigned nMessage = 0;
    if (id.Same(m_logId)) {
        nMessage = IDS_BATCH_PROJECT_IS_LOG;
        text.FormatRes(nMessage, project);
    } else if (id.Same(m_jobId)) {
        nMessage = IDS_BATCH_PROJECT_IS_JOB;
        text.FormatRes(nMessage, project);
    } else if (m_bSettingsKnown && id.Same(m_settingsId)) {
        nMessage = IDS_BATCH_PROJECT_IS_SETTINGS;
        text.FormatRes(nMessage, project);
    } else if (line.m_bRead) {
        // A second read into one project would put the first one's device out of the file.
        int nWrittenBy = 0;
        if (const auto found = m_writtenPaths.find(id.strResolved); found != m_writtenPaths.end())
            nWrittenBy = found->second;
        else if (const auto inode = m_writtenInodes.find(id.inode); id.bExists && inode != m_writtenInodes.end())
            nWrittenBy = inode->second;
        if (nWrittenBy != 0) {
            nMessage = IDS_BATCH_PROJECT_WRITTEN_BEFORE;
            text.FormatRes(nMessage, project, nWrittenBy);
        }
    }
    *pText = text;
    return nMessage;
}

void CBatchRun::Fail(int nRow, unsigned nMessage, const std::string& hidden)
{
    m_host.SetStatus(nRow, Text(IDS_BATCH_STATUS_FAILED), true, hidden);
    ++m_nFailures;
    m_nLastMessage = nMessage;
    // The reason in one line: the progress log's lines one after the other.
    std::string reason;
    for (size_t start = 0; start <= hidden.size();) {
        size_t end = hidden.find('\n', start);
        if (end == std::string::npos)
            end = hidden.size();
        const std::string_view part = platform::Trim(std::string_view(hidden).substr(start, end - start));
        if (!part.empty())
            reason += (reason.empty() ? "" : " ") + std::string(part);
        start = end + 1;
    }
    CLocString report;
    report.FormatRes(IDS_BATCH_LINE_FAILED, m_strPath, m_nFileLine, reason.empty() ? Text(nMessage) : reason);
    m_host.Report(report);
}

bool CBatchRun::StoppedBeforeTransfer(int nRow, const CBatchLine& line)
{
    const int nSignal = platform::TransferStopSignal();
    if (nSignal == 0)
        return false;
    m_bStop = true;
    CLocString stopped;
    stopped.FormatRes(line.m_bRead ? IDS_BATCH_READ_STOPPED : IDS_BATCH_WRITE_STOPPED_NOTHING_SENT, m_nLines,
                      line.m_strPath, nSignal);
    Fail(nRow, IDS_BATCH_STATUS_FAILED, stopped);
    m_host.Log(Text(IDS_BATCH_STATUS_FAILED));
    m_host.Log(stopped);
    return true;
}

void CBatchRun::RunLine(const std::string& text, int nRow)
{
    CBatchLine line;
    line.Parse(text);
    m_host.AddRow(nRow, line);
    m_host.Wait(kWaitMs);
    if (const unsigned nError = line.Check()) {
        const std::string message = Text(nError);
        Fail(nRow, nError, message);
        m_host.Log(message);
        return;
    }
    std::string refusal;
    if (const unsigned nError = CheckProjectPath(line, &refusal)) {
        Fail(nRow, nError, refusal);
        m_host.Log(refusal);
        return;
    }
    m_host.Wait(kWaitMs);
    if (StoppedBeforeTransfer(nRow, line))
        return;
    const bool bDocument = line.m_bRead ? m_host.NewProject() : m_host.OpenProject(line.m_strPath);
    if (!bDocument) {
        const unsigned nError = line.m_bRead ? IDS_BATCH_NO_NEW_PROJECT : IDS_BATCH_NO_PROJECT;
        const std::string message = Text(nError);
        Fail(nRow, nError, message);
        m_host.Log(message);
        return;
    }
    m_host.Wait(kWaitMs);
    if (StoppedBeforeTransfer(nRow, line))
        return;
    m_host.ApplyInterface(line);
    // Each line is judged by what its command returns; the log holds this line's texts
    // alone, for the hidden column.
    m_host.ClearProgressLog();
    m_host.SetStatus(nRow, Text(line.m_bRead ? IDS_BATCH_STATUS_READING : IDS_BATCH_STATUS_WRITING), false, {});
    const int result = line.m_bRead ? m_host.Read() : m_host.Write();
    std::string log = m_host.ProgressLogText();
    if (log.size() > kLogTextLimit)
        log.resize(kLogTextLimit);
    const std::string last = m_host.ProgressLastMessage();
    m_host.CloseProgress();
    // A signal stopped the transfer between two blocks: no further line runs, and the
    // line says what became of the device.
    const int nStopSignal = platform::TransferStopSignal();
    if (nStopSignal != 0)
        m_bStop = true;

    if (result != 0) {
        const std::string hidden = log.empty() ? last : log;
        Fail(nRow, IDS_BATCH_STATUS_FAILED, hidden);
        m_host.Log(Text(IDS_BATCH_STATUS_FAILED));
        m_host.Log(hidden);
        if (nStopSignal != 0) {
            // A write that the stop ended before it sent anything (while the device was
            // being reached, or before its first block) left the device as it was.
            const unsigned nStopped = line.m_bRead                          ? IDS_BATCH_READ_STOPPED
                                      : platform::WasStoppedBeforeSending() ? IDS_BATCH_WRITE_STOPPED_NOTHING_SENT
                                                                            : IDS_BATCH_WRITE_STOPPED;
            CLocString stopped;
            stopped.FormatRes(nStopped, m_nLines, line.m_strPath, nStopSignal);
            m_host.Log(stopped);
            m_host.Report(stopped);
        }
        return;
    }
    if (!line.m_bRead) {
        m_host.SetStatus(nRow, Text(IDS_BATCH_STATUS_DONE), false, {});
        m_host.Log(last);
        return;
    }
    if (nStopSignal != 0) {
        // The read was done, but the run is to end: its project is not saved.
        CLocString hidden;
        hidden.FormatRes(IDS_BATCH_READ_NOT_SAVED_STOPPED, m_nLines, line.m_strPath, nStopSignal);
        Fail(nRow, IDS_BATCH_NOT_SAVED, hidden);
        m_host.Log(Text(IDS_BATCH_STATUS_FAILED));
        m_host.Log(hidden);
        return;
    }
    if (m_host.SaveProject(line.m_strPath)) {
        const SFileId id = SFileId::Of(line.m_strPath);
        m_writtenPaths.emplace(id.strResolved, m_nFileLine);
        if (id.bExists)
            m_writtenInodes.emplace(id.inode, m_nFileLine);
        const std::string done = Text(IDS_BATCH_STATUS_DONE);
        m_host.SetStatus(nRow, done, false, {});
        m_host.Log(done);
        return;
    }
    CLocString hidden;
    hidden.FormatRes(IDS_BATCH_NOT_SAVED, line.m_strPath);
    Fail(nRow, IDS_BATCH_NOT_SAVED, hidden);
    m_host.Log(Text(IDS_BATCH_STATUS_FAILED));
    m_host.Log(hidden);
}
