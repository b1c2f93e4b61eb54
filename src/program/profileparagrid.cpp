// CProfileParaGrid: the rows of the profile header.
#include "program/profileparagrid.h"

#include "program/profile.h"

void CProfileParaGrid::Build()
{
    FreeItems();
    if (!m_pProfile)
        return;
    int row = 0;
    for (const CProfileGridItem& item : MakeParaItems(*m_pProfile))
        AddItemRow(item, row);
    FillValues();
}

void CProfileParaGrid::FillValues()
{
    // The name may have changed: the frame's title shows it.
    UpdateFrameTitle();
    CProfileItemGrid::FillValues();
}

void CProfileParaGrid::UpdateStates()
{
    if (m_pProfile)
        UpdateParaStates(*m_pProfile, m_rows);
    CProfileItemGrid::UpdateStates();
    RedrawChart();
}
