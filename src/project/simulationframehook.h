// CSimulationFrameHook: implemented by the simulation window of a project. The document
// calls it before it deletes the device slots, so that the window lets go of the
// simulation before the simulation is deleted.
// GUI thread (implemented by the simulation window, which only borrows the simulation).
#pragma once

class CSimulationFrameHook
{
public:
    virtual ~CSimulationFrameHook() = default;
    virtual void DropSimulation() = 0;
};
