// The batch-file test.
#include "project/batchfile.h"

#include "platform/textutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

int IsBatchFile(const std::string& path)
{
    return CheckBatchFile(path).nResult;
}

SBatchFileCheck CheckBatchFile(const std::string& path)
{
    SBatchFileCheck check;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        check.strCause = std::strerror(EISDIR);
        return check;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        check.strCause = std::strerror(errno != 0 ? errno : ENOENT);
        return check;
    }
    std::string line;
    int nLine = 0;
    // After the first bad line only whether a "|" follows is of interest.
    while (std::getline(in, line)) {
        ++nLine;
        const auto first = std::find_if_not(line.begin(), line.end(), platform::IsWhiteSpace);
        if (first == line.end() || *first == ';')
            continue;
        const long bars = static_cast<long>(std::count(first, line.end(), '|'));
        check.bBarsSeen = check.bBarsSeen || bars > 0;
        if (check.nBadLine == 0 && bars != 6 && bars != 7) {
            check.nBadLine = nLine;
            check.nBadBars = bars;
        }
        if (check.nBadLine != 0 && check.bBarsSeen)
            break;
    }
    if (in.bad()) {
        check.strCause = std::strerror(EIO);
        return check;
    }
    check.nResult = check.nBadLine == 0 ? 1 : 0;
    return check;
}
