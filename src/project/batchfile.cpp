// The batch-file test.
#include "project/batchfile.h"

#include "platform/textutil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

int IsBatchFile(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = std::find_if_not(line.begin(), line.end(), platform::IsWhiteSpace);
        if (first == line.end() || *first == ';')
            continue;
        const auto bars = std::count(first, line.end(), '|');
        if (bars != 6 && bars != 7)
            return 0;
    }
    return in.bad() ? -1 : 1;
}
