// Interface settings that reach a test's device emulator over Modbus TCP on this machine,
// or over its serial terminal with ISO 1745.
#pragma once

#include "comm/interfacesettings.h"
#include "emulatorprocess.h"

#include <cstdint>
#include <string>

// Device address 1, no module index, the given answer time-out and retries; the Ethernet
// port whose interface shows the address, so that the requests reach unit 1 by its address.
inline CInterfaceSettings EmulatorTcpSettings(const CEmulatorProcess& emulator, int32_t timeoutMs = 1000,
                                              int16_t retries = 1)
{
    CInterfaceSettings s;
    s.m_nAddress = 1;
    s.m_nModuleIndex = -1;
    s.m_lTimeout = timeoutMs;
    s.m_nRetries = retries;
    s.m_nPort = PORT_ETHERNET_VARIANT;
    s.m_dwIpAddress = 0x7F000001u;
    s.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
    return s;
}

// The serial port the tests put onto the emulator's terminal, and the port map that does it
// (the value of VASKORA_PORT_MAP).
inline constexpr int16_t kEmulatorSerialPort = 5;
inline std::string EmulatorPortMap(const CEmulatorProcess& emulator)
{
    return std::to_string(kEmulatorSerialPort) + "=" + emulator.PtyPath();
}

// ISO 1745 on that port: device address 1, the given baud rate, a 500 ms answer time-out,
// not the front port.
inline CInterfaceSettings EmulatorIsoSettings(int32_t baud = 9600)
{
    CInterfaceSettings s;
    s.m_nPort = kEmulatorSerialPort;
    s.m_nAddress = 1;
    s.m_lBaudrate = baud;
    s.m_lTimeout = 500;
    s.m_bFront = 0;
    return s;
}
