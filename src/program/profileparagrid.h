// CProfileParaGrid: the grid of the profile header (name, start, recovery, abort, cycles,
// tracks).
// GUI thread only.
#pragma once

#include "program/profileitemgrid.h"

class CProfileParaGrid : public CProfileItemGrid
{
public:
    static constexpr unsigned kCtrlId = 1656;
    void Build();
    void FillValues() override;
    void UpdateStates() override;
};
