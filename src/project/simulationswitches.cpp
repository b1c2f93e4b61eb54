// The simulation switches' rule.
#include "project/simulationswitches.h"

#include "devmodel/devicetypes.h"
#include "ui/cmdtarget.h"

// The update and toggle functions below share this one type check, so a command shown disabled
// also does nothing when toggled.
bool SimulationTakesSwitches(int nType)
{
    return nType != TYPE_HLM4 && nType != TYPE_HLM6 && nType != TYPE_HLMP && nType != TYPE_HLMV;
}

void UpdateSimulationSwitch(unsigned nId, ISimulationControl* pSimulation, int nType, CCmdUI& ui)
{
    // Null here covers both a missing simulation and an Hlm type. An id outside the three leaves
    // the control enabled but unchecked.
    ISimulationControl* sim = pSimulation && SimulationTakesSwitches(nType) ? pSimulation : nullptr;
    ui.Enable(sim != nullptr);
    bool bOn = false;
    if (sim) {
        if (nId == IDC_SIM_RUNNING)
            bOn = sim->IsCounting();
        else if (nId == IDC_SIM_PAUSE)
            bOn = sim->IsPaused(false);
        else if (nId == IDC_SIM_TURBO)
            bOn = sim->IsTurbo();
    }
    ui.SetCheck(bOn ? 1 : 0);
}

void ToggleSimulationSwitch(unsigned nId, ISimulationControl* pSimulation, int nType)
{
    if (!pSimulation || !SimulationTakesSwitches(nType))
        return;
    // The current state isn't read: each setter gets 2, which leaves the flip to the simulation.
    if (nId == IDC_SIM_RUNNING)
        pSimulation->SetCounting(2);
    else if (nId == IDC_SIM_PAUSE)
        pSimulation->SetPause(2);
    else if (nId == IDC_SIM_TURBO)
        pSimulation->SetTurbo(2);
}
