// The serial line settings Ostrel gives a port: raw mode at one of the five speeds, 7 data
// bits with even parity and one stop bit (7E1) for ISO 1745, or 8N1.
#pragma once

#include <termios.h>

namespace ostrel {

// The termios speed of a baud rate; B0 when the rate is not one of 2400, 4800, 9600,
// 19200 and 38400.
speed_t SpeedOf(int baud);
// Fills `t` (taken from the line as it is) for the rate and data bits. False when the rate
// is not one of the five or the data bits are not 7 or 8; `t` is then unchanged.
bool MakeLineSettings(int baud, int dataBits, termios& t);
// The time in microseconds the line takes for `chars` characters (start bit, data bits,
// parity bit with 7 data bits, one stop bit).
long long LineTimeUs(int baud, int dataBits, long long chars);

} // namespace ostrel
