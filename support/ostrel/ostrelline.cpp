// Line settings of Ostrel's serial ports.
#include "ostrelline.h"

namespace ostrel {

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    default:
        return B0;
    }
}

bool MakeLineSettings(int baud, int dataBits, termios& t)
{
    const speed_t speed = SpeedOf(baud);
    if (speed == B0 || (dataBits != 7 && dataBits != 8))
        return false;
    termios n = t;
    ::cfmakeraw(&n);
    n.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    n.c_cflag |= CLOCAL | CREAD | (dataBits == 7 ? (CS7 | PARENB) : CS8);
    // Parity is checked by the line but not marked into the data; the framing checks the
    // rest (7-bit characters, BCC).
    n.c_iflag &= ~static_cast<tcflag_t>(PARMRK | ISTRIP | IXON | IXOFF | IXANY);
    if (dataBits == 7)
        n.c_iflag |= INPCK;
    n.c_cc[VMIN] = 0;
    n.c_cc[VTIME] = 0;
    ::cfsetispeed(&n, speed);
    ::cfsetospeed(&n, speed);
    t = n;
    return true;
}

long long LineTimeUs(int baud, int dataBits, long long chars)
{
    if (baud <= 0)
        return 0;
    const int bits = 1 + dataBits + (dataBits == 7 ? 1 : 0) + 1;
    return chars * bits * 1000000LL / baud;
}

} // namespace ostrel
