// CSimPlantSettingsDlg: the settings of the built-in plant models of every simulated
// channel in one property grid, either the plant settings (model type and the type's
// parameters) or the disturbance settings, with named schemes (CSimPlantSchemes), a
// toolbar to save and delete schemes and to copy one channel's settings to others.
// CCopyPlantChannelsDlg: picks the source channel and the target channels of a copy.
//
// GUI thread only; modal. The plant models are borrowed from the simulation for the
// dialog's life. The dialog edits their edit buffers; OK applies them to the running
// models, Cancel takes the buffers back from them (both through the models' owner lock).
// The read-only rows show values the simulation's worker writes: they are read under
// the lock the caller hands over (the simulation's).
#pragma once

#include "sim/simplantschemes.h"
#include "ui/dialog.h"

#include <QTimer>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDataComboBox;
class CDlgToolBarCtrl;
class CPlantModel;
class CPropertyGrid;
class QListWidget;
class QPushButton;

class CCopyPlantChannelsDlg : public CDialog
{
public:
    enum : unsigned { IDD_COPY_PLANT_CHANNELS = 278, IDS_CHANNEL = 62210 };
    enum : int { IDC_COPY_SOURCE = 1134, IDC_COPY_TARGETS = 1135 };

    explicit CCopyPlantChannelsDlg(QWidget* pParent = nullptr);

    // Set by the caller before the dialog runs.
    int m_nChannels = 1;
    int m_nSource = 1; // 1-based
    // After OK: the targets (1-based), in list order.
    std::vector<int> m_aTargets;

    CDataComboBox* GetSourceCombo() const { return m_pSource; }
    QListWidget* GetTargetList() const { return m_pTargets; }
    QPushButton* GetOkButton() const;
    // The source changed: every other channel is offered as a target.
    void FillTargets();

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateOk();

    CDataComboBox* m_pSource = nullptr;
    QListWidget* m_pTargets = nullptr;
};

class CSimPlantSettingsDlg : public CDialog
{
public:
    enum : unsigned { IDD_SIM_PLANT_SETTINGS = 279, IDB_SCHEME_TOOLBAR = 406 };
    enum : int { IDC_PLANT_GRID = 1166, IDC_PLANT_SCHEME = 1250 };
    enum : unsigned { ID_DELETE_SCHEME = 32977, ID_SAVE_SCHEME = 32978, ID_COPY_CHANNELS = 57634 };
    enum : unsigned {
        IDS_PREVIOUS = 62760,
        IDS_STANDARD = 62761,
        IDS_HEADER = 62867,
        IDS_TITLE_DISTURBANCE = 62880,
        IDS_TITLE_PLANT = 62887,
        IDS_ASK_DELETE = 62745,
        IDS_ASK_REPLACE = 62749,
    };
    static constexpr unsigned kHelpTopicPlant = 1060;
    static constexpr unsigned kHelpTopicDisturbance = 1070;
    static constexpr unsigned kIconPlant = 318;
    static constexpr unsigned kIconDisturbance = 306;
    // Combo entries: "(Previous)", "(Standard)", then the user schemes.
    static constexpr int kEntryPrevious = 0;
    static constexpr int kEntryStandard = 1;
    static constexpr int kDataUser = 2;
    static constexpr int kTimerId = 1;

    explicit CSimPlantSettingsDlg(QWidget* pParent = nullptr);
    ~CSimPlantSettingsDlg() override;

    // Set by the caller before the dialog runs: the mode, the simulation's plant models
    // and their count, and the simulation's lock (null: none needed).
    bool m_bDisturbance = false;
    CPlantModel* m_pPlant = nullptr;
    int m_nChannels = 0;
    std::recursive_mutex* m_pLock = nullptr;

    // Set at the start from the mode.
    std::string m_strWindowName;
    std::string m_strSection;
    std::string m_strScheme;
    unsigned m_nIconId = 0;

    CDataComboBox* GetCombo() const { return m_pCombo; }
    CPropertyGrid* GetGrid() const { return m_pGrid; }
    CDlgToolBarCtrl* GetToolBar() const { return m_pToolBar; }
    const QTimer& GetRefreshTimer() const { return m_timer; }
    // The channel's model a grid row belongs to (null for the header and outside).
    CPlantModel* GetRowModel(int nRow) const;
    int GetList() const;

    // The toolbar's commands and what they do after their questions and dialogs.
    void OnCommand(unsigned nId);
    // Stores every channel under the name typed (after the question when it exists);
    // false when nothing was stored.
    bool SaveScheme(const QString& typed);
    void DeleteScheme();
    void CopyChannels(int nSource, const std::vector<int>& targets);
    // The grid call-back of a changed value in row nRow.
    void OnValueChanged(int nRow);
    // The combo's selection changed.
    void OnSchemeChanged();
    // Timer 1: the values shown again, read under the simulation's lock.
    void ShowAllValues();
    void UpdateToolBar();

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FillGrid();
    void FillCombo(const std::string& select);
    std::string EntryName(int nEntry) const;
    void SavePlacement();
    template <class F> void Locked(F&& work);

    CSimPlantSchemes m_schemes{0};
    CDataComboBox* m_pCombo = nullptr;
    CPropertyGrid* m_pGrid = nullptr;
    CDlgToolBarCtrl* m_pToolBar = nullptr;
    QTimer m_timer;
    // The model of each grid row (index = row).
    std::vector<CPlantModel*> m_aRowModel;
};
