// Date-and-time texts in the fixed form "DD-MON-YYYY HH:MM:SS" (independent of the
// locale) and the duration text of simulation times.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The local time t (0: now) as the asctime form rearranged: day padded to two
// characters with a blank, "-", month, "-", year, blank, time (" 5-MAR-2004 14:07:09").
void FormatTimeText(std::string* pOut, std::time_t t);
// The local time t without padding ("5-MAR-2004 14:07:09"); a negative time (or one
// the calendar cannot show) gives "1-JAN-1970 00:00:00".
void FormatCTimeText(std::time_t t, std::string* pOut);
// nTicks x nMsPerTick milliseconds as "HH:MM:SS" (hours not wrapped) plus, for
// nDigits 1, 2 or 3, tenths, hundredths or thousandths of the second.
void FormatDuration(std::string* pOut, uint32_t nTicks, uint32_t nMsPerTick, int nDigits);
