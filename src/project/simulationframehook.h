// CSimulationFrameHook: implemented by the simulation window of a project. Before a
// device slot deletes its simulation (the slot deleted, re-created for another type,
// parked, the devices removed or synchronised, the project closed) the document asks the
// window whether it shows that simulation and, if so, makes it let go first.
// GUI thread (implemented by the simulation window, which only borrows the simulation).
#pragma once

class ISimulationControl;

class CSimulationFrameHook
{
public:
    virtual ~CSimulationFrameHook() = default;
    // The window and its view stop using the simulation; its commands that need one are
    // disabled from now on.
    virtual void DropSimulation() = 0;
    // The simulation the window shows (null: none).
    virtual const ISimulationControl* GetShownSimulation() const = 0;
};
