// The batch-file test: whether a file is a batch file of device transfers (one device
// per line, fields separated by "|"), as opposed to a project or anything else, and where
// a file that was meant as one is not. CBatchFileReader reads the lines of a batch file
// for the test and for the run alike.
// Pure functions over a file; any thread. A reader belongs to its caller's thread.
#pragma once

#include <cstdint>
#include <string>

// The most a batch file may hold: a file of 100,000 job lines with long paths fits many
// times over, while a file that never ends (a device) or is no job at all is not read
// into memory without bound.
inline constexpr std::uintmax_t kBatchFileLimitMiB = 32;
inline constexpr std::uintmax_t kBatchFileLimit = kBatchFileLimitMiB * 1024 * 1024;
// The longest line a batch file's reader hands out: far beyond any job line (a path and
// six short fields). A longer line is skipped as it is read, never held whole.
inline constexpr size_t kBatchLineLimit = 8 * 1024;

// Reads a batch file line by line: only a regular file is opened (a FIFO nobody writes
// would block, a device may never end), at most kBatchFileLimit bytes of it are taken,
// and a UTF-8 byte-order mark at its start is no part of its first line.
class CBatchFileReader
{
public:
    enum class EProblem {
        None,
        CannotOpen, // missing, no permission, or a read error (Cause says which)
        NotRegular, // a folder, a device, a FIFO or a socket
        TooLarge,   // more than kBatchFileLimit bytes were found by NextLine
    };

    CBatchFileReader() = default;
    ~CBatchFileReader();
    CBatchFileReader(const CBatchFileReader&) = delete;
    CBatchFileReader& operator=(const CBatchFileReader&) = delete;

    // Opens the file; false with Problem() and Cause() set when it is no regular file or
    // cannot be opened.
    bool Open(const std::string& path);
    // The file's size when it was opened, and whether that is beyond the limit.
    std::uintmax_t Size() const { return m_nSize; }
    bool IsTooLarge() const { return m_nSize > kBatchFileLimit; }
    // The next line without its line feed (a CR before it is kept); false at the end of the
    // file, at a read error (CannotOpen) or when the lines go on beyond the limit
    // (TooLarge): Problem() tells which.
    bool NextLine(std::string& line);
    // Whether the line NextLine gave last was longer than kBatchLineLimit: it is then given
    // cut to that length (a comment is still known by its start), the rest skipped up to
    // its end without being kept.
    bool IsLineTooLong() const { return m_bLineTooLong; }

    EProblem Problem() const { return m_eProblem; }
    // The system's text of a failed open or read (and of a folder).
    const std::string& Cause() const { return m_strCause; }

private:
    bool Fill();

    int m_fd = -1;
    EProblem m_eProblem = EProblem::None;
    std::string m_strCause;
    std::string m_buffer;
    size_t m_nPos = 0;
    std::uintmax_t m_nSize = 0;
    std::uintmax_t m_nRead = 0;
    bool m_bEnd = false;
    bool m_bFirstLine = true;
    bool m_bLineTooLong = false;
};

// 1 when every line that is not empty after trimming and does not begin with ";"
// holds exactly 6 or exactly 7 "|" characters (an empty file counts as a batch file, but
// for a project file (".vkt"): an empty project is a damaged project), 0 when some line
// does not, -1 when the file cannot be read as a batch file (see CheckBatchFile).
int IsBatchFile(const std::string& path);

// What the batch-file test found, for a report that names the place.
struct SBatchFileCheck
{
    // As IsBatchFile.
    int nResult = -1;
    // Why nResult is -1: the file cannot be opened, is no regular file, or every line up
    // to the limit is a job line but the file is larger (a batch file too large to run).
    CBatchFileReader::EProblem eProblem = CBatchFileReader::EProblem::None;
    // The first line (counted from 1 in the file, empty and comment lines included) that
    // is no job line, and its "|" count; 0 when every line is one.
    int nBadLine = 0;
    long nBadBars = 0;
    // Some line holds a "|": the file was meant as a batch file (a project or a text of
    // another kind holds none).
    bool bBarsSeen = false;
    // Why the file could not be opened (the system's text), when eProblem is CannotOpen
    // (or NotRegular for a folder).
    std::string strCause;
};

SBatchFileCheck CheckBatchFile(const std::string& path);
