#!/usr/bin/env python3
# An ISO 1745 client of its own, written from support/ostrel/README.md alone: reads one
# value from a device on a serial line (7E1) and prints "value <text>" or "error <why>".
# Usage: iso_read.py <device path> <baud> <address> <request body>
import sys
import time

try:
    import serial  # python3-serial
except ImportError:  # the line set up by hand where python3-serial is missing
    serial = None

EOT, STX, ETX, NAK = 0x04, 0x02, 0x03, 0x15


def frame(address, body):
    data = body.encode('ascii') + bytes([ETX])
    bcc = 0
    for c in data:
        bcc ^= c
    return bytes([EOT]) + b'%03d' % address + bytes([STX]) + data + bytes([bcc])


def open_line(path, baud):
    if serial:
        return serial.Serial(path, baud, bytesize=serial.SEVENBITS, parity=serial.PARITY_EVEN,
                             stopbits=serial.STOPBITS_ONE, timeout=0.1)
    import os
    import termios

    class Line:
        def __init__(self):
            self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            a = termios.tcgetattr(self.fd)
            a[0] = 0
            a[1] = 0
            a[3] = 0
            a[2] = (a[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CREAD | termios.CLOCAL
            speed = getattr(termios, 'B%d' % baud)
            a[4] = a[5] = speed
            termios.tcsetattr(self.fd, termios.TCSANOW, a)

        def write(self, data):
            os.write(self.fd, data)

        def read(self, n):
            try:
                return os.read(self.fd, n)
            except BlockingIOError:
                time.sleep(0.01)
                return b''
    return Line()


def main():
    path, baud, address, body = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    line = open_line(path, baud)
    line.write(frame(address, body))
    got = b''
    deadline = time.time() + 2
    while time.time() < deadline:
        got += line.read(256)
        if got[:1] == bytes([NAK]):
            print('error nak', flush=True)
            return 1
        start = got.find(bytes([STX]))
        end = got.find(bytes([ETX]), start + 1)
        if start >= 0 and end >= 0 and len(got) > end + 1:
            payload = got[start + 1:end + 1]
            bcc = 0
            for c in payload:
                bcc ^= c
            if bcc != got[end + 1]:
                print('error bcc', flush=True)
                return 1
            answer = payload[:-1].decode('ascii')
            if not answer.startswith('='):
                print('error refused ' + answer, flush=True)
                return 1
            print('value ' + answer[1:], flush=True)
            return 0
    print('error silence', flush=True)
    return 1


if __name__ == '__main__':
    sys.exit(main())
