// The batch run: a batch file's lines checked one by one and carried out through a host
// (documents, transfers, waits and the result rows), failures counted for the
// controlling program. CBatchLine is one line split into its fields.
//
// Core code: the host does everything that needs the program's windows or the interface
// settings, so tests drive a run with a host of their own. A run belongs to the thread
// that calls Run (the GUI thread in the program); Stop may be called from inside the
// host's waits (a Cancel seen while messages are dispatched).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Messages of the batch run (the result codes of the notification are BatchResultCode's).
enum : unsigned {
    IDS_BATCH_STATUS_WRITING = 62462,
    IDS_BATCH_STATUS_FAILED = 62463,
    IDS_BATCH_COLUMN_TITLES = 62464,
    IDS_BATCH_STATUS_DONE = 62465,
    IDS_BATCH_LINE_TEXT = 63024,
    IDS_BATCH_BAD_PORT = 63025,
    IDS_BATCH_BAD_PARITY = 63026,
    IDS_BATCH_BAD_BAUDRATE = 63027,
    IDS_BATCH_BAD_IP = 63028,
    IDS_BATCH_BAD_TCP_PORT = 63029,
    IDS_BATCH_BAD_ADDRESS = 63030,
    IDS_BATCH_STATUS_READING = 63031,
    IDS_BATCH_NOT_SAVED = 63032,
    IDS_BATCH_LINE_HEADER = 63033,
    IDS_BATCH_NO_PROJECT = 62936,
    IDS_BATCH_NO_NEW_PROJECT = 62938,
    IDS_BATCH_TRANSFER_DONE = 62240,
    IDS_BATCH_PORT_ETHERNET = 62224,
    IDS_BATCH_PORT_ETHERNET_VARIANT = 62220,
    IDS_BATCH_LINE_FAILED = 63391,
    IDS_BATCH_NO_JOB_LINE = 63392,
    IDS_BATCH_FILE_NOT_REGULAR = 63441,
    IDS_BATCH_FILE_TOO_LARGE = 63442,
    IDS_BATCH_FILE_GREW = 63443,
    IDS_BATCH_PROJECT_IS_LOG = 63444,
    IDS_BATCH_PROJECT_IS_JOB = 63445,
    IDS_BATCH_PROJECT_WRITTEN_BEFORE = 63446,
    IDS_BATCH_BAD_COM_PARA = 63447,
    IDS_BATCH_BAD_XCORR_PARA = 63448,
    // A line whose transfer a signal stopped: a write, a read.
    IDS_BATCH_WRITE_STOPPED = 63468,
    IDS_BATCH_READ_STOPPED = 63469,
    // A line that a signal stopped before its write sent anything; a read line done, but
    // stopped before its project was saved.
    IDS_BATCH_WRITE_STOPPED_NOTHING_SENT = 63500,
    IDS_BATCH_READ_NOT_SAVED_STOPPED = 63501,
    // A number field with something after its digits ("62abc"): port, parity, baud rate,
    // address, TCP port, and the two download switches.
    IDS_BATCH_PORT_NOT_A_NUMBER = 63502,
    IDS_BATCH_PARITY_NOT_A_NUMBER = 63503,
    IDS_BATCH_BAUDRATE_NOT_A_NUMBER = 63504,
    IDS_BATCH_ADDRESS_NOT_A_NUMBER = 63505,
    IDS_BATCH_TCP_PORT_NOT_A_NUMBER = 63506,
    IDS_BATCH_COM_PARA_NOT_A_NUMBER = 63507,
    IDS_BATCH_XCORR_PARA_NOT_A_NUMBER = 63508,
    // A line that names the run's settings file; a line far longer than a job line.
    IDS_BATCH_PROJECT_IS_SETTINGS = 63483,
    IDS_BATCH_LINE_TOO_LONG = 63484,
};

// The batch log of a run: this file in the folder of the batch file.
inline constexpr const char* kBatchLogName = "VaskBatch.prt";

// The closing line of every run in the message log.
inline constexpr const char* kBatchEndLine = "##############################";

class CBatchLine
{
public:
    // Splits a trimmed line at "|" (at least 7 fields) and reads the numbers wide, so the
    // range checks see what was written. False when the line has fewer than 7 fields.
    bool Parse(std::string_view line);
    // The first failing check of the table's order: its message id, 0 when the line is fine.
    unsigned Check() const;

    bool IsEthernet() const { return m_nPort == 61 || m_nPort == 62; }
    bool IsSerial() const { return !IsEthernet(); }
    // The grid's texts: the path's file name and the port.
    std::string FileName() const;
    std::string PortText() const;

    std::string m_strPath;
    long long m_nPort = 0;
    // False when the port field does not begin with a number.
    bool m_bPortIsNumber = false;
    long long m_nParity = 0;
    std::string m_strBaudrate;
    long long m_lBaudrate = 0;
    long long m_nAddress = 0;
    std::string m_strIpAddress = "0.0.0.0";
    long long m_nTcpPort = 0;
    // The two download fields as written (0 or 1 pass the checks) and what they ask for.
    long long m_nDownloadComPara = 0;
    long long m_nDownloadXcorrPara = 0;
    bool m_bDownloadComPara = false;
    bool m_bDownloadXcorrPara = false;
    // A text whose first letter is r or R reads; anything else writes.
    bool m_bRead = false;
    // The number fields that hold something after their digits (a mistake in the job,
    // never a number): the message ids of their refusals, in the table's order.
    std::vector<unsigned> m_junkFields;
};

// The leading decimal integer of a text (white space and a sign before it allowed),
// saturated at the limits of long long; 0 when the text begins with no number. pbNumber
// (when given) tells whether there was one; pbTrailing whether anything but white space
// follows its digits.
long long LeadingInteger(std::string_view text, bool* pbNumber = nullptr, bool* pbTrailing = nullptr);
// The result code the controlling program is told for a line's message id; ids without
// a mapping are sent unchanged, 0 stays 0.
long BatchResultCode(unsigned nMessage);

// What a run needs of the program.
class CBatchHost
{
public:
    virtual ~CBatchHost() = default;
    // Write direction: opens the project of the path; false when no document results.
    virtual bool OpenProject(const std::string& path) = 0;
    // Read direction: creates a new project for the batch; false when none results.
    virtual bool NewProject() = 0;
    // Sets the interface settings from the line.
    virtual void ApplyInterface(const CBatchLine& line) = 0;
    // The document's write or read command: 0 done, else failed.
    virtual int Write() = 0;
    virtual int Read() = 0;
    // The progress window: its log emptied, its log text and last message taken, closed.
    virtual void ClearProgressLog() = 0;
    virtual std::string ProgressLogText() = 0;
    virtual std::string ProgressLastMessage() = 0;
    virtual void CloseProgress() = 0;
    // Saves the document under the path; false on failure.
    virtual bool SaveProject(const std::string& path) = 0;
    // Waits while dispatching messages.
    virtual void Wait(unsigned nMs) = 0;
    // The result rows: a row of the line (columns 0 to 6), its status and hidden text.
    virtual void AddRow(int nRow, const CBatchLine& line) = 0;
    virtual void SetStatus(int nRow, const std::string& status, bool bFailed, const std::string& hidden) = 0;
    // The message log of the run.
    virtual void Log(const std::string& text) = 0;
    // A text the one who started the run must read even when nobody looks at a window
    // (a failed line, a job without lines); a quiet run writes it on stderr.
    virtual void Report(const std::string& text) = 0;
    // A line has ended with its result in the log: what the log holds so far is kept
    // where a kill of the program cannot take it.
    virtual void EndLine() = 0;
};

class CBatchRun
{
public:
    explicit CBatchRun(CBatchHost& host) : m_host(host) {}

    // Runs the file's lines until it ends or Stop is called; false when the file cannot be
    // opened, is no regular file or is larger than a batch file may be (nothing runs then;
    // the last two are reported).
    bool Run(const std::string& path);
    void Stop() { m_bStop = true; }
    bool IsStopped() const { return m_bStop; }

    int Failures() const { return m_nFailures; }
    // The message id of the last failed line (0: none) and what the notification sends.
    unsigned LastMessage() const { return m_nLastMessage; }
    long LastResultCode() const { return BatchResultCode(m_nLastMessage); }
    int Lines() const { return m_nLines; }

private:
    void RunLine(const std::string& text, int nRow);
    // Why the line's project path must not be used (the batch log, the batch file, or a
    // read line's project that an earlier line of the run has written): the message id
    // and its text; 0 when it may be used.
    unsigned CheckProjectPath(const CBatchLine& line, std::string* pText) const;
    // Marks the row failed and counts it; the reason goes to the log and is reported.
    void Fail(int nRow, unsigned nMessage, const std::string& hidden);
    // A stop (a signal to a quiet run) that came before the line's transfer: the line is
    // failed as stopped with nothing sent, and no further line runs. False without one.
    bool StoppedBeforeTransfer(int nRow, const CBatchLine& line);

    std::string m_strPath;
    // The line of the file being run (counted from 1, comments and empty lines included).
    int m_nFileLine = 0;
    // A file as the run compares them: its resolved path, and its device and inode when
    // it exists (one file under two names).
    struct SFileId
    {
        std::string strResolved;
        std::pair<uint64_t, uint64_t> inode{0, 0};
        bool bExists = false;
        static SFileId Of(const std::string& path);
        bool Same(const SFileId& other) const;
    };
    SFileId m_logId, m_jobId, m_settingsId;
    bool m_bSettingsKnown = false;
    // The projects that read lines of this run have saved, with their lines in the file.
    std::map<std::string, int> m_writtenPaths;
    std::map<std::pair<uint64_t, uint64_t>, int> m_writtenInodes;

    CBatchHost& m_host;
    bool m_bStop = false;
    int m_nFailures = 0;
    unsigned m_nLastMessage = 0;
    int m_nLines = 0;
};
