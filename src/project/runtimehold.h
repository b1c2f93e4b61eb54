// CRuntimeHold: while one lives, the runtime factories make nothing, so that a device slot
// built then has its parameter sets but no simulation, connection or online engine (its
// interface still becomes the current one). A project's slots that are parked as soon as
// they are loaded are built so: their objects, the simulation's server above all, would
// only be made to be deleted again.
//
// GUI thread, like the slots; holds nest.
#pragma once

class CDeviceType;

class CRuntimeHold
{
public:
    CRuntimeHold();
    ~CRuntimeHold();
    CRuntimeHold(const CRuntimeHold&) = delete;
    CRuntimeHold& operator=(const CRuntimeHold&) = delete;

    static bool IsHeld();
    // True when a slot of the device, built without a hold, gets a simulation (its family
    // has one and the simulation subsystem is registered).
    static bool MakesSimulation(const CDeviceType& device);
};
