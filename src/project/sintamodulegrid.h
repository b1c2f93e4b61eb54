// CSintaModuleGrid: the modules read from a Sinta coupler (number, type, bus address,
// state), and CSintaModuleSelectDlg, in which the user chooses the modules a transfer
// applies to: only modules in state 0 can be chosen, and OK flags exactly the chosen ones.
//
// GUI thread only. Widgets belong to their dialog through Qt's parent chain. The module
// list and the parameter set are borrowed from the caller for the dialog's modal life.
#pragma once

#include "ui/dialog.h"
#include "ui/vsflexgridx.h"

#include <string>

class CParamSet;
class CSintaModuleList;
struct SCouplerModule;
using SSintaModuleRecord = SCouplerModule;

enum : unsigned { IDD_SINTA_MODULE_SELECT = 241 };

class CSintaModuleGrid : public CVSFlexGridX
{
public:
    static constexpr unsigned kTitles = 62518;
    // State texts.
    static constexpr unsigned kStateOk = 63017;
    static constexpr unsigned kState1 = 63018;
    static constexpr unsigned kState2 = 63019;
    static constexpr unsigned kState3 = 63021;
    static constexpr unsigned kStateOther = 63020;
    static constexpr unsigned kErrors = 63041;
    static constexpr unsigned kErrorBit[4] = {63037, 63038, 63039, 63040};

    explicit CSintaModuleGrid(QWidget* pParent = nullptr);

    // Attaches to the control, sets widths and titles and the tooltip of column 3.
    void Setup(unsigned nCtrlId, QWidget* pParent);
    // The rows of m_pModuleList (the title row alone without one).
    void Fill();
    static std::string StateText(const SSintaModuleRecord& rec);

    CSintaModuleList* m_pModuleList = nullptr;
    CParamSet* m_pParamSet = nullptr;
    bool m_bTooltips = true;
};

class CSintaModuleSelectDlg : public CDialog
{
public:
    static constexpr int kGridId = 1166;

    explicit CSintaModuleSelectDlg(QWidget* pParent = nullptr);

    // Makes the module transfers of every project ask with this dialog.
    static void RegisterAsModuleSelect();

    // Deselects the rows of modules not in state 0; OK while a row stays selected.
    void UpdateOkButton();

    CSintaModuleGrid* m_grid = nullptr;
    CSintaModuleList* m_pModuleList = nullptr;
    CParamSet* m_pParamSet = nullptr;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
