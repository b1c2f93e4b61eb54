// CTrendSettingsDlg: the channel configuration of one trend (visibility, names, colours,
// ranges) with its scales, time mode, sample cycle and ring mode.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It edits
// plain copies of a recorder's settings (m_config and the fields); the trend frame fills
// them before and applies them after. m_bInfinite is an int 0 or 1.
#pragma once

#include "online/vytrend.h"
#include "ui/dialog.h"

#include <cstdint>
#include <functional>
#include <string>

class CPropertyGrid;
class CVSFlexGridX;

class CTrendSettingsDlg : public CDialog
{
public:
    static constexpr unsigned kTemplate = 227;
    static constexpr int kGrid = 1166;
    static constexpr int kPropGrid = 1259;
    static constexpr unsigned kHelpTopic = 1079;

    explicit CTrendSettingsDlg(QWidget* pParent = nullptr);
    ~CTrendSettingsDlg() override;

    // The cycle choice of a cycle list entry d for a buffer of n samples.
    static std::string CycleText(int d, int samples);

    VyTrendChannelConfig m_config{};
    int m_nScaleLeft = -1;
    int m_nScaleRight = 0;
    int m_nAbsTime = 0;
    int m_nChangeTime = 1;
    int m_nAnalog = 0;
    int m_nDigital = 0;
    int m_nSamples = 0;
    std::string m_strCycleList;
    int m_nCycle = 0;
    int m_bInfinite = 1;
    bool m_bLiveSettings = false;
    // Choices bound to the property grid (left and right: scale + 1).
    int m_nLeftChoice = 0;
    int m_nRightChoice = 0;

    // Asks for a colour starting at the given one; false when cancelled. The default
    // opens the colour dialog.
    std::function<bool(uint32_t& colour)> m_chooseColour;

    CVSFlexGridX* GetGrid() const { return m_pGrid; }
    CPropertyGrid* GetPropertyGrid() const { return m_pPropGrid; }
    // The row of the property grid bound to the cycle, ring, scales and time mode.
    int m_nCycleRow = -1, m_nRingRow = -1, m_nLeftRow = -1, m_nRightRow = -1, m_nTimeRow = -1;
    // A click on the colour cell of a grid row.
    void OnColourCell(int nRow);

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CVSFlexGridX* m_pGrid = nullptr;
    CPropertyGrid* m_pPropGrid = nullptr;
};
