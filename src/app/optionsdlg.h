// COptionsDlg: the options of the program in a property grid: start action, tooltips,
// the device switches of the edition's brands (only those whose support is installed),
// the windows opened automatically and the transfer defaults. OK writes the chosen
// values into the options object; they reach the settings file when the program ends.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the options it edits (m_options, g_options), which outlive the dialog.
#pragma once

#include "appcore/options.h"
#include "ui/dialog.h"

#include <array>

class CPropertyGrid;

enum : unsigned { IDD_OPTIONS = 256 };
enum : int { IDC_OPTIONS_GRID = 1166 };

class COptionsDlg : public CDialog
{
public:
    explicit COptionsDlg(COptions& options = g_options, QWidget* pParent = nullptr);
    ~COptionsDlg() override;

    CPropertyGrid* GetGrid() const { return m_pGrid; }

    // Whether the device support behind a device switch is installed.
    static bool IsSwitchInstalled(const COptions& options, int nSwitch);

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FillGrid();
    void AddSwitchRow(unsigned nLabelId, int nSwitch, bool bShown);
    void SaveMembers();
    void SavePlacement();

    COptions& m_options;
    CPropertyGrid* m_pGrid = nullptr;

    // The values the grid edits, copied from the options object at construction.
    int m_nStartup = 0;
    int m_nTooltips = 0;
    int m_nWindowToolbar = 0;
    int m_nNewInfo = 0;
    int m_nNewSimulation = 0;
    int m_nOpenInfo = 0;
    int m_nOpenSimulation = 0;
    int m_nConnectOperation = 0;
    int m_nConnectTrend = 0;
    int m_nConnectDiagnostic = 0;
    int m_nDownloadComPara = 0;
    int m_nDownloadXcorr = 0;
    std::array<int, DEV_SWITCH_COUNT> m_switches{};
};
