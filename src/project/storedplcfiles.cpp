// ListStoredPlcFiles: the archive header lines of the template folder's files.
#include "project/storedplcfiles.h"

#include "devmodel/devicetype.h"
#include "devmodel/filefinder.h"
#include "devmodel/scramble.h"
#include "devmodel/valueparse.h"
#include "platform/paths.h"
#include "platform/regularfile.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kHeader = "[VyArcHdr]";
constexpr const char* kCryptKey = "DataCrypt";
constexpr const char* kTypeKey = "DeviceType";
// Lines searched for the scramble switch, then for the device type.
constexpr int kCryptLines = 20;
constexpr int kTypeLines = 10;
// A header line is short; a longer one means the file is no project file.
constexpr size_t kMaxLine = 1024;

// Reads one line of at most kMaxLine bytes without its line end; false at the end of the
// file or for a longer line.
bool ReadBoundedLine(std::istream& in, std::string& line)
{
    line.clear();
    char c = 0;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() >= kMaxLine)
            return false;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

// The value after the key and one separator character.
std::string ValueOf(const std::string& line, const char* key)
{
    const size_t start = std::char_traits<char>::length(key) + 1;
    return line.size() > start ? line.substr(start) : std::string();
}

int IntValue(const std::string& text)
{
    int value = 0;
    return ParseInt(text, &value) ? value : 0;
}

bool StartsWith(const std::string& line, const char* key)
{
    return line.rfind(key, 0) == 0;
}

bool NamesType(const std::filesystem::path& path, int type)
{
    platform::CRegularFileStream in(path, platform::kImportFileLimit);
    if (!in)
        return false;
    char head[10] = {};
    if (!in.read(head, sizeof head) || std::string(head, sizeof head) != kHeader)
        return false;
    std::string line;
    // The rest of the header's line.
    if (!ReadBoundedLine(in, line))
        return false;
    bool found = false;
    int crypt = 0;
    for (int i = 0; i < kCryptLines && !found; ++i) {
        if (!ReadBoundedLine(in, line))
            return false;
        if (StartsWith(line, kCryptKey)) {
            found = true;
            crypt = IntValue(ValueOf(line, kCryptKey));
        }
    }
    if (!found)
        return false;
    for (int i = 0; i < kTypeLines; ++i) {
        if (!ReadBoundedLine(in, line))
            return false;
        if (crypt != 0)
            ScrambleArchiveText(line);
        if (StartsWith(line, kTypeKey))
            return IntValue(ValueOf(line, kTypeKey)) == type;
    }
    return false;
}

} // namespace

int ListStoredPlcFiles(const std::string& folder, const std::string& pattern, int type, std::vector<std::string>& files)
{
    if ((type != TYPE_QV98 && type != TYPE_QV108) || CDeviceType::FindSupportVersion(type, 0) == 0)
        return 0;
    files.clear();
    CFileFinder finder(folder, "", pattern);
    while (finder.Next()) {
        if (finder.m_bDirectory)
            continue;
        const std::filesystem::path path = std::filesystem::path(folder) / finder.m_strName;
        if (NamesType(path, type))
            files.push_back(path.string());
    }
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return platform::CompareNoCase(a, b) < 0; });
    return static_cast<int>(files.size());
}
