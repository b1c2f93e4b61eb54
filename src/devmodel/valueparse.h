// Value parsers shared by the archive and many callers: integers, floating-point
// numbers, the number at the start of a typed text, dates and the days of a month.
// Pure functions; any thread.
#pragma once

#include <ctime>
#include <string_view>

// Blanks allowed around; "0x"/"0X" selects hexadecimal (up to 32 bits), else decimal.
// Anything else, or an empty text, gives false and leaves *value alone.
bool ParseInt(std::string_view text, int* value);
// Blanks allowed around; at most 79 characters are looked at; the first "," is read as
// "."; anything else gives false and leaves *value alone.
bool ParseDouble(std::string_view text, double* value);
// The number at the start of a typed text: blanks skipped, an optional sign, digits with
// an optional "." and digits, an exponent only where its digits follow ("1e" is 1, "12abc"
// is 12). False when no digit starts the number ("abc", "-", an empty text), and *value is
// left alone. A number beyond the double range reads 0. Never reads inf, nan or hex; ","
// is no decimal point here (callers turn it into "." first).
bool ParseLeadingNumber(std::string_view text, double* value);
// A number a person typed into a cell: the first "," is read as "." and the rest follows
// ParseLeadingNumber (so never inf, nan or hex). False, with *value left alone, when no
// number starts the text.
bool ParseTypedNumber(std::string_view text, double* value);
// "day.month.year hour:minute:second" (missing fields 0); two-digit years 0-37 are
// 2000-2037 and 70-99 are 1970-1999. The local time of that moment, or 0 when the date
// is not a valid day between 1970 and 2037.
void ParseDateTime(time_t* pOut, const char* text);
// Days of the month for a four-digit year: 0 outside 1970-2037, 30 for a month outside
// 1-12, February 29 in years divisible by 4.
int DaysInMonth(int nMonth, int nYear);
