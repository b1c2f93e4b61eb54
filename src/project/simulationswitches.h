// The run, pause and turbo switches of a device simulation as commands (32971, 32979,
// 32980): one rule for every window that offers them (the project document for the
// Extras menu, the simulation view for its toolbar). The Hlm models take none of them.
// GUI thread only; pure functions over the simulation interface.
#pragma once

#include "project/simulationcontrol.h"

class CCmdUI;

// The commands (the document's ID_SIMULATION_RUNNING, _PAUSE and _TURBO).
enum : unsigned { IDC_SIM_RUNNING = 32971, IDC_SIM_PAUSE = 32979, IDC_SIM_TURBO = 32980 };

// Whether a device type's simulation takes the switches.
bool SimulationTakesSwitches(int nType);
// The update rule: enabled with a simulation whose type takes the switches, checked
// while the switch is on (running, pause requested, turbo); disabled and unchecked
// otherwise. pSimulation may be null.
void UpdateSimulationSwitch(unsigned nId, ISimulationControl* pSimulation, int nType, CCmdUI& ui);
// Toggles the switch; nothing without a simulation or for a type without switches.
void ToggleSimulationSwitch(unsigned nId, ISimulationControl* pSimulation, int nType);
