// CInterfaceSettings and CModbusPortSettings: profile load and save.
#include "comm/interfacesettings.h"

#include "devmodel/devicetype.h"
#include "platform/registry.h"

// Moves line settings between the profile and plain records, and builds the record a device starts
// with. Loading falls back on whatever the record already holds, so the caller puts the defaults
// in first and loads over them. LoadFamilyInterface follows that order with a fresh record, and
// LoadCurrentInterface copies its result over the shared g_InterfaceSettings. Both record classes
// go through the same small read and write helpers and use the same key names, so two records
// saved under one section would overwrite each other.
CInterfaceSettings g_InterfaceSettings;
CModbusPortSettings g_ModbusPortSettings;

namespace {

// 16-bit fields are stored widened with their sign and cut to 16 bits on reading.
int16_t Read16(const char* section, const char* key, int16_t current)
{
    // The cast keeps the low 16 bits without a range check: a stored 70000 comes back as 4464.
    return static_cast<int16_t>(CRegistry::Instance().GetProfileInt(section, key, current));
}
uint16_t ReadU16(const char* section, const char* key, uint16_t current)
{
    // A TCP port above 32767 stays positive on the way through the 32-bit value: 40000 is stored
    // and read as 40000.
    return static_cast<uint16_t>(CRegistry::Instance().GetProfileInt(section, key, current));
}
int32_t Read32(const char* section, const char* key, int32_t current)
{
    return CRegistry::Instance().GetProfileInt(section, key, current);
}
void Write(const char* section, const char* key, int32_t value)
{
    CRegistry::Instance().WriteProfileInt(section, key, value);
}

} // namespace

CInterfaceSettings& CInterfaceSettings::Assign(const CInterfaceSettings& other)
{
    *this = other;
    return *this;
}

void CInterfaceSettings::Load(const char* section)
{
    m_lBaudrate = Read32(section, "Baudrate", m_lBaudrate);
    m_nAddress = Read16(section, "Address", m_nAddress);
    m_nModuleIndex = Read16(section, "ModuleIndex", m_nModuleIndex);
    // The profile holds signed 32-bit numbers, so the address travels as its bit pattern. The
    // default 0xC0808000 is stored as -1065320448 and the cast back restores it.
    m_dwIpAddress = static_cast<uint32_t>(Read32(section, "IpAddress", static_cast<int32_t>(m_dwIpAddress)));
    m_nPortAddress = ReadU16(section, "PortAddress", m_nPortAddress);
    m_nParity = Read16(section, "Parity", m_nParity);
    m_nPort = Read16(section, "Port", m_nPort);
    m_bDiagnose = Read32(section, "Diagnose", m_bDiagnose);
    m_bScanPorts = Read32(section, "ScanPorts", m_bScanPorts);
}

void CInterfaceSettings::Save(const char* section) const
{
    // The batch object lives to the end of the method and so spans the writes below; it has to be
    // declared before them.
    CRegistry::CBatch batch(CRegistry::Instance());
    Write(section, "Baudrate", m_lBaudrate);
    Write(section, "Timeout", m_lTimeout);
    Write(section, "Address", m_nAddress);
    Write(section, "ModuleIndex", m_nModuleIndex);
    Write(section, "IpAddress", static_cast<int32_t>(m_dwIpAddress));
    Write(section, "PortAddress", m_nPortAddress);
    Write(section, "Databits", m_nDatabits);
    Write(section, "Parity", m_nParity);
    Write(section, "Port", m_nPort);
    Write(section, "Retries", m_nRetries);
    Write(section, "Startbit", m_nStartbit);
    Write(section, "Stopbits", m_nStopbits);
    Write(section, "ScanPorts", m_bScanPorts);
}

CModbusPortSettings& CModbusPortSettings::Assign(const CModbusPortSettings& other)
{
    *this = other;
    return *this;
}

void CModbusPortSettings::Load(const char* section)
{
    m_lBaudrate = Read32(section, "Baudrate", m_lBaudrate);
    m_nAddress = Read16(section, "Address", m_nAddress);
    m_dwIpAddress = static_cast<uint32_t>(Read32(section, "IpAddress", static_cast<int32_t>(m_dwIpAddress)));
    m_nPortAddress = ReadU16(section, "PortAddress", m_nPortAddress);
    m_nParity = Read16(section, "Parity", m_nParity);
    m_nPort = Read16(section, "Port", m_nPort);
    m_bScanPorts = Read32(section, "ScanPorts", m_bScanPorts);
}

void CModbusPortSettings::Save(const char* section) const
{
    CRegistry::CBatch batch(CRegistry::Instance());
    Write(section, "Baudrate", m_lBaudrate);
    Write(section, "Timeout", m_lTimeout);
    Write(section, "Address", m_nAddress);
    Write(section, "IpAddress", static_cast<int32_t>(m_dwIpAddress));
    Write(section, "PortAddress", m_nPortAddress);
    Write(section, "Parity", m_nParity);
    Write(section, "Retries", m_nRetries);
    Write(section, "Port", m_nPort);
    Write(section, "ScanPorts", m_bScanPorts);
}

// Starts from a default record, sets what differs by family, then loads the front or bus section
// over it. CInterfaceSetup::LoadSettings applies the same defaults to its records, so a change
// here belongs there too.
CInterfaceSettings LoadFamilyInterface(const CDeviceType& device)
{
    CRegistry& reg = CRegistry::Instance();
    CInterfaceSettings s;
    if (device.m_bIsQv800Or98) {
        // A missing key counts as front.
        const bool front = reg.GetProfileInt("Settings\\Iso1745", "Front", 1) != 0;
        s.m_bFront = front ? 1 : 0;
        s.m_nAddress = 0;
        s.m_nDatabits = 7;
        s.Load(front ? "Settings\\Iso1745\\Front" : "Settings\\Iso1745\\Bus");
    } else {
        const bool front = reg.GetProfileInt("Settings\\ModbusRTU", "Front", 1) != 0;
        const bool hlm = device.m_bIsHlm != 0;
        s.m_bFront = front ? 1 : 0;
        // The default address is 1 on the bus; on the front it is 1 for an HLM device and 0 for
        // the others.
        s.m_nAddress = front ? (hlm ? 1 : 0) : 1;
        s.m_nParity = hlm ? 0 : 2;
        s.m_nDatabits = 8;
        s.m_lBaudrate = hlm ? 19200 : 9600;
        s.Load(front ? "Settings\\ModbusRTU\\Front" : "Settings\\ModbusRTU\\Bus");
    }
    // Set after Load, because Load may have taken a stored ModuleIndex from the section.
    s.m_nModuleIndex = -1;
    return s;
}

void LoadCurrentInterface(const CDeviceType& device)
{
    // The whole record is replaced, so fields that Load does not read, such as the timeout and the
    // retries, return to their defaults as well.
    g_InterfaceSettings = LoadFamilyInterface(device);
}
