// CPlantParamDlg: the gain, delay time Tu and balance time Tg of the heating and cooling
// path of every simulated channel for the plant-model library's adapters, and the named
// schemes they are kept in (CPlantSchemeStore). "(Standard)" is the default data,
// "(Previous)" the values last used, "(Project)" those of the project (offered only for a
// project that has a file); user schemes carry the names the user gives them.
//
// GUI thread only; modal. The simulation is borrowed for the dialog's life; the dialog
// reads and writes its adapters under the simulation's lock.
#pragma once

#include "sim/plantschemestore.h"
#include "ui/dialog.h"

#include <string>

class CDataComboBox;
class CSimulation;
class CVSFlexGridX;
class QPushButton;

class CPlantParamDlg : public CDialog
{
public:
    enum : unsigned { IDD_PLANT_PARAM = 261 };
    enum : int { IDC_PLANT_GRID = 1166, IDC_PLANT_SCHEME = 1250, IDC_PLANT_DELETE = 1153, IDC_PLANT_NEW = 1334 };
    enum : unsigned {
        IDS_CHANNEL = 62743,
        IDS_COOLING = 62744,
        IDS_ASK_DELETE = 62745,
        IDS_HEATING = 62746,
        IDS_GAIN = 62747,
        IDS_PREVIOUS = 62748,
        IDS_ASK_REPLACE = 62749,
        IDS_PROJECT = 62750,
        IDS_STANDARD = 62751,
        IDS_TG = 62752,
        IDS_TU = 62753,
    };
    static constexpr unsigned kHelpTopic = 1060;
    // Combo data of the fixed schemes; user schemes have -1.
    static constexpr int kDataStandard = 0;
    static constexpr int kDataPrevious = 1;
    static constexpr int kDataProject = 2;
    static constexpr int kDataUser = -1;

    // strProjectPath: the project document's file ("" for a project without one).
    CPlantParamDlg(CSimulation* pSimulation, const std::string& strProjectPath, QWidget* pParent = nullptr);
    ~CPlantParamDlg() override;

    // A typed cell value (column 1..6 of channel row nRow) by the rules of its column.
    void EditCell(int nRow, int nCol, const std::string& text);
    // The combo's selection changed: the scheme is loaded and shown.
    void OnSchemeChanged();
    // Deletes the selected user scheme after the question.
    void OnDelete();
    // A new user scheme of the name (as the text entry gives it); false when the user kept
    // an existing one of that name.
    bool AddScheme(const QString& name);
    // The value names of the user schemes in the registry.
    static std::vector<std::string> UserSchemes();
    // The name a user scheme gets for the text typed ("." and "\" become "_", so do a
    // leading "(").
    static std::string SchemeName(const std::string& typed);

    CDataComboBox* GetCombo() const { return m_pCombo; }
    CVSFlexGridX* GetGrid() const { return m_pGrid; }
    QPushButton* GetDeleteButton() const { return m_pDelete; }
    CPlantSchemeStore& GetStore() { return m_store; }

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void Refresh();
    std::string SelectedName() const;
    void OnNew();

    CSimulation* m_pSimulation;
    std::string m_strProjectPath;
    CPlantSchemeStore m_store;
    CVSFlexGridX* m_pGrid = nullptr;
    CDataComboBox* m_pCombo = nullptr;
    QPushButton* m_pDelete = nullptr;
};
