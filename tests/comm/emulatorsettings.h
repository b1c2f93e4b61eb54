// Interface settings that reach a test's device emulator over Modbus TCP on this machine.
#pragma once

#include "comm/interfacesettings.h"
#include "emulatorprocess.h"

#include <cstdint>

// Device address 1, no module index, the given answer time-out and retries.
inline CInterfaceSettings EmulatorTcpSettings(const CEmulatorProcess& emulator, int32_t timeoutMs = 1000,
                                              int16_t retries = 1)
{
    CInterfaceSettings s;
    s.m_nAddress = 1;
    s.m_nModuleIndex = -1;
    s.m_lTimeout = timeoutMs;
    s.m_nRetries = retries;
    s.m_nPort = PORT_ETHERNET;
    s.m_dwIpAddress = 0x7F000001u;
    s.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
    return s;
}
