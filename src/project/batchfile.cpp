// The batch-file test and the reader of batch files.
#include "project/batchfile.h"

#include "platform/paths.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

} // namespace

CBatchFileReader::~CBatchFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CBatchFileReader::Open(const std::string& path)
{
    // Looked at before it is opened: opening a FIFO waits for a writer, opening a device
    // may do something to it.
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        m_eProblem = EProblem::CannotOpen;
        m_strCause = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_eProblem = EProblem::NotRegular;
        if (S_ISDIR(st.st_mode))
            m_strCause = std::strerror(EISDIR);
        return false;
    }
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_eProblem = EProblem::CannotOpen;
        m_strCause = std::strerror(errno);
        return false;
    }
    // What was opened is what is read (the path may have been replaced meanwhile).
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        m_eProblem = EProblem::NotRegular;
        return false;
    }
    m_nSize = static_cast<std::uintmax_t>(st.st_size);
    return true;
}

bool CBatchFileReader::Fill()
{
    if (m_nPos > 0) {
        m_buffer.erase(0, m_nPos);
        m_nPos = 0;
    }
    // At the limit one byte more tells whether the file goes on; it is not kept.
    const bool bProbe = m_nRead >= kBatchFileLimit;
    const size_t want = bProbe ? 1 : static_cast<size_t>(std::min<std::uintmax_t>(kChunk, kBatchFileLimit - m_nRead));
    const size_t old = m_buffer.size();
    m_buffer.resize(old + want);
    ssize_t n;
    do
        n = ::read(m_fd, m_buffer.data() + old, want);
    while (n < 0 && errno == EINTR);
    m_buffer.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
        m_eProblem = EProblem::CannotOpen;
        m_strCause = std::strerror(errno);
        m_bEnd = true;
        return false;
    }
    if (n == 0) {
        m_bEnd = true;
        return false;
    }
    if (bProbe) {
        m_buffer.resize(old);
        m_eProblem = EProblem::TooLarge;
        m_bEnd = true;
        return false;
    }
    m_nRead += static_cast<std::uintmax_t>(n);
    return true;
}

bool CBatchFileReader::NextLine(std::string& line)
{
    if (m_fd < 0)
        return false;
    m_bLineTooLong = false;
    for (;;) {
        const size_t feed = m_buffer.find('\n', m_nPos);
        if (m_bLineTooLong) {
            // Skipping a line too long to be a job line, piece by piece, up to its end.
            if (feed != std::string::npos) {
                m_nPos = feed + 1;
                break;
            }
            m_buffer.clear();
            m_nPos = 0;
            if (m_bEnd) {
                if (m_eProblem != EProblem::None) // cut at the file's limit: no line
                    return false;
                break;
            }
            Fill();
            continue;
        }
        if (feed != std::string::npos && feed - m_nPos <= kBatchLineLimit) {
            line.assign(m_buffer, m_nPos, feed - m_nPos);
            m_nPos = feed + 1;
            break;
        }
        if (feed != std::string::npos || m_buffer.size() - m_nPos > kBatchLineLimit) {
            // Its start is kept (a comment is known by it), the rest skipped.
            line.assign(m_buffer, m_nPos, kBatchLineLimit);
            m_bLineTooLong = true;
            continue;
        }
        if (m_bEnd) {
            // The last line without a line feed; a line cut at the limit is no line.
            if (m_nPos >= m_buffer.size() || m_eProblem != EProblem::None)
                return false;
            line.assign(m_buffer, m_nPos);
            m_nPos = m_buffer.size();
            break;
        }
        Fill();
    }
    if (m_bFirstLine && line.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0)
        line.erase(0, kUtf8Bom.size());
    m_bFirstLine = false;
    return true;
}

int IsBatchFile(const std::string& path)
{
    return CheckBatchFile(path).nResult;
}

SBatchFileCheck CheckBatchFile(const std::string& path)
{
    SBatchFileCheck check;
    CBatchFileReader reader;
    if (!reader.Open(path)) {
        check.eProblem = reader.Problem();
        check.strCause = reader.Cause();
        return check;
    }
    std::string line;
    int nLine = 0;
    bool bJobLine = false;
    // After the first bad line only whether a "|" follows is of interest.
    while (reader.NextLine(line)) {
        ++nLine;
        const auto first = std::find_if_not(line.begin(), line.end(), platform::IsWhiteSpace);
        if (first == line.end() || *first == ';' || reader.IsLineTooLong()) // a long one: refused by the run
            continue;
        const long bars = static_cast<long>(std::count(first, line.end(), '|'));
        check.bBarsSeen = check.bBarsSeen || bars > 0;
        if (check.nBadLine == 0 && bars != 6 && bars != 7) {
            check.nBadLine = nLine;
            check.nBadBars = bars;
        }
        bJobLine = bJobLine || check.nBadLine == 0;
        if (check.nBadLine != 0 && check.bBarsSeen)
            break;
    }
    if (reader.Problem() == CBatchFileReader::EProblem::CannotOpen ||
        (reader.Problem() == CBatchFileReader::EProblem::TooLarge && check.nBadLine == 0)) {
        check.eProblem = reader.Problem();
        check.strCause = reader.Cause();
        return check;
    }
    check.nResult = check.nBadLine == 0 ? 1 : 0;
    // A project file without a line (cut to nothing) is a damaged project, not a job.
    if (check.nResult == 1 && !bJobLine &&
        platform::EqualsNoCase(std::filesystem::path(path).extension().string(), ".vkt"))
        check.nResult = 0;
    return check;
}
