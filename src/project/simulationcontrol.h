// ISimulationControl: what a device slot and its project document do with the slot's
// device simulation: hand it the identity, pause it, keep its state in the project file,
// write into it, call its server, switch its clock and turbo, take its trend recorders and
// restart a lost server. The simulation subsystem implements it (CSimulation); tests
// replace it with a fake.
//
// Threads: the GUI thread (the document, its commands and the slot) calls every
// operation; the simulation's own worker never does.
// Ownership: the slot owns the object through a std::unique_ptr<ISimulationControl>
// (destroying it ends the worker and disconnects the server). The device descriptor
// handed to SetDeviceIdentity is the caller's; the server link and the trend recorders
// returned belong to the simulation and live as long as it does.
#pragma once

#include "devmodel/callprotocol.h"

#include <cstdint>

class CDeviceType;
class CServerLink;
class CTrendRecorder;
class CVyArchive;

class ISimulationControl
{
public:
    virtual ~ISimulationControl() = default;

    // Sends the device's identity to the simulation server (bColdStart: and loads the
    // device description afresh).
    virtual void SetDeviceIdentity(const CDeviceType& device, bool bColdStart) = 0;
    // The switches: 0 off, 1 on, other values toggle; each returns the state before.
    // Pause, the simulated device running (its clock counts) and turbo.
    virtual bool SetPause(int nMode) = 0;
    virtual bool SetCounting(int nMode) = 0;
    virtual bool SetTurbo(int nMode) = 0;
    // bApplied: the worker has applied the pause (a simulation whose worker does not run
    // counts as paused); else a pause is requested.
    virtual bool IsPaused(bool bApplied) const = 0;
    virtual bool IsCounting() const = 0;
    virtual bool IsTurbo() const = 0;
    // The saved state in the archive section the caller has entered or opened.
    virtual bool LoadFromProject(CVyArchive& ar) = 0;
    virtual bool SaveToProject(CVyArchive& ar) = 0;
    // Writes a word at a device address of the simulated device.
    virtual int WriteWord(uint32_t address, int16_t value) = 0;
    // A function of the simulation server (recalculate, take over the changed values, ...).
    virtual int32_t CallServer(ECallFn function, int32_t nArgument) = 0;
    // The call channel to the simulation server.
    virtual CServerLink& GetLink() = 0;
    // The trend recorder of a channel (null outside the simulated channels).
    virtual CTrendRecorder* GetTrendRecorder(int nChannel) = 0;
    // The simulation server has gone: the simulation stopped and waits for the explicit
    // restart, which starts a new server with the project's simulated EEPROM (false when
    // it cannot be started).
    virtual bool IsServerLost() = 0;
    virtual bool RestartServer() = 0;
};
