// CProfileParaGrid: the rows of the profile header.
#include "program/profileparagrid.h"

#include "program/profile.h"
#include "ui/mdichildwnd.h"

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
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* pFrame = dynamic_cast<CMDIChildWnd*>(w)) {
            pFrame->OnUpdateFrameTitle(true);
            break;
        }
    CProfileItemGrid::FillValues();
}

void CProfileParaGrid::UpdateStates()
{
    if (m_pProfile)
        UpdateParaStates(*m_pProfile, m_rows);
    CProfileItemGrid::UpdateStates();
    RedrawChart();
}
