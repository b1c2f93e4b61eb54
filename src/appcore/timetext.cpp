// Date-and-time texts and the duration text.
#include "appcore/timetext.h"

#include <cstdio>

namespace {

// Breaks times into calendar fields and prints them as text; the month names come from a table
// here, so the locale has no influence. Both date formatters call LocalTime before MonthText,
// because the month check in the first keeps the table access of the second in range. The duration
// formatter uses integer arithmetic alone and shares nothing with them.
constexpr char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

bool LocalTime(std::time_t t, std::tm& out)
{
    return ::localtime_r(&t, &out) != nullptr && out.tm_mon >= 0 && out.tm_mon < 12;
}

std::string MonthText(int month)
{
    // Three letters per month, counted from zero: month 2 starts at offset 6 and gives "MAR".
    return std::string(kMonths + month * 3, 3);
}

} // namespace

void FormatTimeText(std::string* pOut, std::time_t t)
{
    if (!pOut)
        return;
    // Zero is taken as "now", so the epoch itself cannot be printed here; FormatCTimeText does
    // print it.
    if (t == 0)
        t = std::time(nullptr);
    std::tm tm{};
    if (!LocalTime(t, tm)) {
        pOut->clear();
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2d-%s-%d %02d:%02d:%02d", tm.tm_mday, MonthText(tm.tm_mon).c_str(),
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    *pOut = buf;
}

void FormatCTimeText(std::time_t t, std::string* pOut)
{
    if (!pOut)
        return;
    std::tm tm{};
    if (t < 0 || !LocalTime(t, tm)) {
        *pOut = "1-JAN-1970 00:00:00";
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%s-%d %02d:%02d:%02d", tm.tm_mday, MonthText(tm.tm_mon).c_str(),
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    *pOut = buf;
}

void FormatDuration(std::string* pOut, uint32_t nTicks, uint32_t nMsPerTick, int nDigits)
{
    if (!pOut)
        return;
    // Total milliseconds in 64 bits: a tick period that does not divide 1000 (or
    // exceeds it) gives the true time.
    const uint64_t total = static_cast<uint64_t>(nTicks) * nMsPerTick;
    // The fraction is cut, not rounded: 1999 ms with one digit gives "00:00:01.9", so it never
    // carries into the seconds.
    const uint64_t ms = total % 1000;
    const uint64_t seconds = total / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    std::string text = buf;
    if (nDigits == 1)
        std::snprintf(buf, sizeof buf, ".%01llu", static_cast<unsigned long long>(ms / 100));
    else if (nDigits == 2)
        std::snprintf(buf, sizeof buf, ".%02llu", static_cast<unsigned long long>(ms / 10));
    else if (nDigits == 3)
        std::snprintf(buf, sizeof buf, ".%03llu", static_cast<unsigned long long>(ms));
    else
        buf[0] = '\0';
    *pOut = text + buf;
}
