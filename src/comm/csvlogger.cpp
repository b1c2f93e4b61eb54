// The CSV value logger of the online engines.
#include "comm/csvlogger.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "platform/regularfile.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace {

// The decimal separator of the values: the trend files' comma.
constexpr char kDecimalSeparator = ',';

std::string LocalTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32] = {};
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

void ShowWriteFailure()
{
    if (CCorePrompts* p = GetCorePrompts())
        p->AskMessage(CCsvLogger::IDS_CSV_WRITE_FAILED, CCorePrompts::kOk);
}

} // namespace

CCsvLogger::~CCsvLogger()
{
    Close();
}

void CCsvLogger::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_bActive = 0;
}

void CCsvLogger::Toggle(const char* header, int nAnalog, int nDigital)
{
    if (m_bActive || m_file) {
        Close();
        return;
    }
    if (!header)
        return;
    CCorePrompts* prompts = GetCorePrompts();
    if (!prompts)
        return;
    CLocString filter;
    filter.LoadRes(IDS_CSV_FILTER);
    std::string path;
    if (!prompts->ChooseSaveFile(filter, ".csv", "*.csv", path) || path.empty())
        return;
    if (!OpenPath(path, header, nAnalog, nDigital)) {
        // A path that is refused (not a regular file, someone else's link in a shared
        // folder) is named with the reason.
        if (platform::IsRefusedPath(m_nOpenError))
            prompts->AskText(FileNotWrittenText(path, m_nOpenError), CCorePrompts::kOk);
        else
            ShowWriteFailure();
    }
}

bool CCsvLogger::OpenPath(const std::string& path, const char* header, int nAnalog, int nDigital)
{
    Close();
    m_bFailed = false;
    // A regular file only, and its old content dropped only once it is known to be one:
    // a FIFO would block the program and a device or a link's target must not be cut.
    int fd = -1;
    m_nOpenError = platform::OpenRegularFileForWriting(path, platform::kCreate | platform::kTruncate, fd);
    if (m_nOpenError != 0)
        return false;
    m_file = ::fdopen(fd, "w");
    if (!m_file) {
        m_nOpenError = errno;
        ::close(fd);
        return false;
    }
    const std::string first = LocalTime("%d.%m.%Y") + (header ? header : "") + "\n";
    if (std::fputs(first.c_str(), m_file) < 0 || std::fflush(m_file) != 0) {
        Close();
        return false;
    }
    m_nAnalog = nAnalog < 0 ? 0 : nAnalog;
    m_nDigital = nDigital < 0 ? 0 : nDigital;
    m_bActive = 1;
    return true;
}

std::string CCsvLogger::FormatValue(float value, char separator)
{
    CLocString text;
    text.ReadDecimalSeparator(separator);
    text.FormatDouble(value, 4, 3);
    std::string s = text;
    // Decimals that are all zeros shrink to one zero decimal.
    for (const char* tail : {"000", "00"}) {
        const std::string end = std::string(1, separator) + tail;
        if (s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0) {
            s.resize(s.size() - end.size() + 2);
            break;
        }
    }
    return s;
}

bool CCsvLogger::WriteLine(const float* analog, const int* digital)
{
    return WriteLine(analog, m_nAnalog, digital, m_nDigital);
}

bool CCsvLogger::WriteLine(const float* analog, int nAnalogGiven, const int* digital, int nDigitalGiven)
{
    if (!m_bActive || !m_file)
        return true;
    // The decimal comma of the trend files, whatever the user's locale: a log is read back
    // as a recording of a trend, which takes a column whose values have a comma for an
    // analog one (and the trend window's CSV export writes its values so too).
    const char separator = kDecimalSeparator;
    std::string line = LocalTime("%H:%M:%S");
    for (int i = 0; i < m_nAnalog; ++i)
        line += ";" + FormatValue(analog && i < nAnalogGiven ? analog[i] : 0.0f, separator);
    for (int i = 0; i < m_nDigital; ++i)
        line += (digital && i < nDigitalGiven && digital[i]) ? ";1" : ";0";
    line += "\n";
    if (std::fputs(line.c_str(), m_file) < 0 || std::fflush(m_file) != 0 || std::ferror(m_file)) {
        Close();
        m_bFailed = true;
        return false;
    }
    return true;
}

void CCsvLogger::ReportFailure()
{
    if (!m_bFailed)
        return;
    m_bFailed = false;
    ShowWriteFailure();
}
