// CInterfaceSettings and CModbusPortSettings: the line settings of a device connection
// and of the program-transfer port, kept in the per-user profile under a section the
// caller names; g_InterfaceSettings and g_ModbusPortSettings are the current ones.
//
// The records are plain values. g_InterfaceSettings and g_ModbusPortSettings belong to
// the GUI thread (the interface dialog, the document, the batch); nothing locks them,
// and the online engine's worker reads g_InterfaceSettings when it opens a line and when
// it asks whether it simulates. The m_b switches are int32_t 0 or 1, as the profile
// keeps them.
#pragma once

#include <cstdint>

class CInterfaceSettings
{
public:
    CInterfaceSettings() = default;
    virtual ~CInterfaceSettings() = default;
    CInterfaceSettings(const CInterfaceSettings&) = default;
    CInterfaceSettings& operator=(const CInterfaceSettings&) = default;

    CInterfaceSettings& Assign(const CInterfaceSettings& other);
    // Reads the section's values with the current ones as defaults: a missing key keeps
    // its field. Timeout, retries and the line's bit counts are not read back.
    void Load(const char* section);
    void Save(const char* section) const;

    int32_t m_bFront = 1;
    int16_t m_nPort = 1;
    int16_t m_nStartbit = 1;
    int16_t m_nDatabits = 7;
    int16_t m_nStopbits = 1;
    int16_t m_nParity = 2;
    int32_t m_lBaudrate = 9600;
    int32_t m_lTimeout = 3000;
    int16_t m_nAddress = 0;
    int16_t m_nModuleIndex = -1;
    uint32_t m_dwIpAddress = 0xC0808000u;
    uint16_t m_nPortAddress = 502;
    int16_t m_nRetries = 2;
    int32_t m_bDownloadComPara = 0;
    int32_t m_bDownloadXcorrPara = 0;
    int32_t m_bScanPorts = 0;
    int32_t m_bDiagnose = 0;
};

class CModbusPortSettings
{
public:
    CModbusPortSettings() = default;
    virtual ~CModbusPortSettings() = default;
    CModbusPortSettings(const CModbusPortSettings&) = default;
    CModbusPortSettings& operator=(const CModbusPortSettings&) = default;

    CModbusPortSettings& Assign(const CModbusPortSettings& other);
    void Load(const char* section);
    void Save(const char* section) const;

    int32_t m_bFront = 1;
    int16_t m_nPort = 1;
    int16_t m_nParity = 2;
    int16_t m_nDatabits = 8;
    int16_t m_nStopbits = 1;
    int32_t m_lBaudrate = 19200;
    int32_t m_lTimeout = 1000;
    int16_t m_nAddress = 1;
    uint32_t m_dwIpAddress = 0xC0808000u;
    uint16_t m_nPortAddress = 502;
    int16_t m_nRetries = 2;
    int32_t m_bScanPorts = 0;
};

// Port codes of m_nPort.
enum : int16_t {
    PORT_SIMULATION = 0,
    PORT_RELAY = 19,
    PORT_PROFIBUS_FIRST = 41,
    PORT_PROFIBUS_LAST = 44,
    PORT_ETHERNET = 61,
    PORT_ETHERNET_VARIANT = 62,
};

extern CInterfaceSettings g_InterfaceSettings;
extern CModbusPortSettings g_ModbusPortSettings;

class CDeviceType;

// The interface a device slot starts with, as the interface dialog loads it without
// showing itself: the family's front or bus record from the profile ("Settings\ModbusRTU"
// or "Settings\Iso1745", key "Front" choosing which), with the family's defaults under it
// and no module index. Returns the record; `LoadCurrentInterface` also makes it current.
CInterfaceSettings LoadFamilyInterface(const CDeviceType& device);
void LoadCurrentInterface(const CDeviceType& device);
