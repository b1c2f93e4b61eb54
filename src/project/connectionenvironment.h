// IConnectionEnvironment: the program-wide side of the device communication that belongs
// to no connection object: which connection is the current one, the current interface
// settings (loaded per device family) and the port they name. The communication subsystem
// registers the one environment with CRuntimeFactory; tests register a fake.
//
// Threads: the GUI thread only.
// Ownership: CRuntimeFactory owns the registered environment. The current connection is
// not owned: its slot owns it, and a connection that goes stops being the current one.
#pragma once

#include <memory>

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
    // The module addressed behind a system's coupler (the coupler's address plus the
    // index; -1: no system bus).
    virtual int GetModuleIndex() const { return -1; }
    virtual void SetModuleIndex(int nIndex) { (void)nIndex; }
    // A copy of the current interface settings, made current again by RestoreInterface
    // (a slot opened meanwhile loads its family's): the modules of a system are reached
    // through the interface chosen for the coupler. Null where there is nothing to keep.
    class CSavedInterface
    {
    public:
        virtual ~CSavedInterface() = default;
    };
    virtual std::unique_ptr<CSavedInterface> SaveInterface() const { return nullptr; }
    virtual void RestoreInterface(const CSavedInterface& saved) { (void)saved; }
};
