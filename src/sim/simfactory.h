// The simulation subsystem's factory at the project document's seam: a device slot
// gets the simulation of its family, created paused and attached to its descriptor.
#pragma once

#include "project/runtimefactory.h"

class CDeviceType;
class CSimulation;

// The family class for a simulation class of the slot; null for None.
CSimulation* NewFamilySimulation(CRuntimeFactory::ESimulation kind);
// Registers the factory with CRuntimeFactory.
void InstallSimulations();
