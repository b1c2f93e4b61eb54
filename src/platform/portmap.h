// The serial-port map: COM numbers to device paths. Ports found under /dev/serial/by-id
// (stable names) and /sys/class/tty keep the number they were first given, kept in the
// settings; VASKORA_PORT_MAP ("3=/dev/pts/7;4=/dev/ttyUSB1") points numbers at other
// paths (pseudo-terminals for tests) on top of that.
//
// Any thread (the settings store locks itself); called by the interface dialogs on the
// GUI thread and by the drivers when they open a line.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

// The settings section that keeps the numbers given to ports ("COM<n>" = stable path).
inline constexpr const char* kPortMapSection = "Settings\\SerialPorts";
inline constexpr int kMaxComNumber = 256;

// The serial ports present on the computer by a stable path each: the /dev/serial/by-id
// links first, then the tty devices of /sys/class/tty that have a device behind them and
// no by-id link.
std::map<std::string, std::string> PresentSerialPorts(); // stable path -> device path

// Parses a VASKORA_PORT_MAP text; items that are not "<n>=<path>" with n from 1 to
// kMaxComNumber are skipped.
std::map<int, std::string> ParsePortMapText(std::string_view text);

// The whole map: stored numbers of the ports present, new ports given the lowest free
// numbers (stored when `bStore`), then the environment's items on top.
std::map<int, std::string> SerialPortMap(bool bStore);

// The device path of COM<n>; "" when there is none.
std::string SerialPortPath(int nCom);

} // namespace platform
