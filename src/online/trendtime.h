// Time texts of the trend windows and trend files.
// Pure functions; any thread.
#pragma once

#include <string>

// Date and time texts of `seconds` after `base` (0: relative time; otherwise calendar
// seconds since 1970, shown in local time). Relative: with `numeric` the hours go on
// past 23 and the date is empty, else the date is "<days> T" (language 0) or "<days> d"
// (other languages) and empty for 0 days. Calendar: "DD.MM.YYYY" with `numeric`, else
// "D-MON-YYYY". The time is "HH:MM:SS". A calendar time that cannot be converted gives
// two empty texts. Negative seconds count as 0, a negative base as 1.
void FormatTrendTime(std::string* pDate, std::string* pTime, long long seconds, long long base, int language,
                     bool numeric);
