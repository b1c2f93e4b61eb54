// IConnectionEnvironment: the program-wide side of the device communication that belongs
// to no connection object: which connection is the current one, the current interface
// settings (loaded per device family) and the port they name. The communication subsystem
// registers the one environment with CRuntimeFactory; tests register a fake.
//
// Threads: the GUI thread only.
// Ownership: CRuntimeFactory owns the registered environment. The current connection is
// not owned: its slot owns it, and a connection that goes stops being the current one.
#pragma once

class CDeviceType;
class IDeviceLink;

class IConnectionEnvironment
{
public:
    virtual ~IConnectionEnvironment() = default;

    // The program's current connection (null: none).
    virtual void SetCurrent(IDeviceLink* pLink) = 0;
    // Loads the family's interface settings and makes them the current ones.
    virtual void LoadInterfaceSettings(const CDeviceType& device) = 0;
    // The current interface: its port code (0: the simulation) and whether it is the
    // front interface.
    virtual void GetCurrentInterface(int& nPort, bool& bFront) const = 0;
};
