// The online engine of the Qv98.
#include "comm/onlinecycleqv98.h"

COnlineCycleQv98::~COnlineCycleQv98()
{
    StopWorker();
}

void COnlineCycleQv98::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    SetupRecorder("Trend.Dev.QV98.1");
}
