// COnlineCycleQv98: the online engine of the Qv98 function-block controller. Its passes
// read no blocks; recorder 0 ("Trend.Dev.QV98.1") shows one analog and one digital channel.
// The pass handler is the Hlm engine's.
//
// Threads as for COnlineCycle: the pass handler runs on the GUI thread.
#pragma once

#include "comm/onlinecyclehlm.h"

class COnlineCycleQv98 : public COnlineCycleHlm
{
public:
    COnlineCycleQv98() = default;
    ~COnlineCycleQv98() override;

    void BuildReadLists() override;
};
