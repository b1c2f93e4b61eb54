// FormatTrendTime: relative and calendar time texts of the trend views and files.
#include "online/trendtime.h"

#include <cstdio>
#include <ctime>

// Turns a second count into up to two texts along one of two paths: plain division when base is 0,
// the C library's local-time conversion otherwise. Both paths fill local buffers that are handed
// over only at the end, so either output pointer may be null.
void FormatTrendTime(std::string* pDate, std::string* pTime, long long seconds, long long base, int language,
                     bool numeric)
{
    if (seconds < 0)
        seconds = 0;
    if (base < 0)
        base = 1;
    char date[48] = "";
    char time[48] = "";
    if (base == 0) {
        const long long days = seconds / 86400;
        // 90061 seconds are 1 day and a rest of 3661: "1 d" with "01:01:01", or with numeric an
        // empty date and "25:01:01".
        const long long rest = seconds % 86400;
        long long hours = rest / 3600;
        if (numeric)
            hours += 24 * days;
        else if (days != 0)
            std::snprintf(date, sizeof date, "%lld %c", days, language == 0 ? 'T' : 'd');
        std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", hours, rest / 60 % 60, rest % 60);
    } else {
        const std::time_t t = static_cast<std::time_t>(base + seconds);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) {
            if (pDate)
                pDate->clear();
            if (pTime)
                pTime->clear();
            return;
        }
        static const char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
        if (numeric)
            std::snprintf(date, sizeof date, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
        else
            std::snprintf(date, sizeof date, "%d-%.3s-%04d", tm.tm_mday, kMonths + 3 * tm.tm_mon, tm.tm_year + 1900);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    if (pDate)
        *pDate = date;
    if (pTime)
        *pTime = time;
}
