// CCsvLogger: writes one CSV line per online engine pass into a file the user chose: the
// time, the analog values as the program formats numbers for a person, the digital values
// as 0 or 1. A write that fails closes the log and is reported once.
// GUI thread: the engines' pass handlers write the lines, the online views switch the
// log. The logger owns its FILE (m_file). m_bActive is an int 0 or 1.
#pragma once

#include <cstdio>
#include <string>

class CCsvLogger
{
public:
    // Messages the logger uses: the file could not be written, the file filter.
    static constexpr unsigned IDS_CSV_WRITE_FAILED = 62557;
    static constexpr unsigned IDS_CSV_FILTER = 62558;

    CCsvLogger() = default;
    ~CCsvLogger();
    CCsvLogger(const CCsvLogger&) = delete;
    CCsvLogger& operator=(const CCsvLogger&) = delete;

    // An open log is closed (whatever the header). Otherwise, with a header, the user
    // chooses a file, which is created with the date and the header as its first line.
    void Toggle(const char* header, int nAnalog, int nDigital);
    bool IsActive() const { return m_bActive != 0; }
    // One data line when active; false when the write failed (the log is then closed and
    // the failure waits for ReportFailure).
    bool WriteLine(const float* analog, const int* digital);
    // The same for a pass that has nGiven values of each kind: the columns the log was
    // opened with beyond them are written as 0 (a log may have more columns than a pass).
    bool WriteLine(const float* analog, int nAnalogGiven, const int* digital, int nDigitalGiven);
    // Shows the write failure of the last WriteLine, once; call it outside the data lock.
    void ReportFailure();

    // The text of one analog value in the log (shared with the tests).
    static std::string FormatValue(float value, char separator);
    // Opens the log on a path the caller chose (what Toggle does after the dialog): only a
    // regular file, or a new one (platform/regularfile.h); false with GetOpenError set.
    bool OpenPath(const std::string& path, const char* header, int nAnalog, int nDigital);
    // Why the last OpenPath failed (the system's error or one of platform/regularfile.h).
    int GetOpenError() const { return m_nOpenError; }

    std::FILE* m_file = nullptr;
    int m_nAnalog = 0;
    int m_nDigital = 0;
    int m_bActive = 0;

private:
    void Close();
    bool m_bFailed = false;
    int m_nOpenError = 0;
};
