// CDiagTableView: the single view of the diagnosis frame: the results of the device's
// self-tests, its operating-hour and switching counters, its error and input-failure
// signals, an alarm reset and, for a real device that has it, the restore of the
// factory defaults. Caption and value in two columns; a row only for a key the shown set
// (the project set) has.
//
// GUI thread only; as COperationView. The counters the engine keeps as the device's raw
// memory bytes are turned into numbers in the view's own buffer before each refresh. The
// factory-default action drives the engine's connection on the GUI thread while the
// engine's worker is stopped.
#pragma once

#include "online/operationview.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CDiagTableView : public COperationView
{
    DECLARE_DYNCREATE(CDiagTableView)
public:
    enum : unsigned {
        IDS_HEADER = 62519,
        IDS_WAIT = 62559,
        IDS_ALARM_RESET = 62636,
        IDS_FACTORY_DEFAULT = 62646,
        IDS_GROUP_DEFAULT = 62862,
        IDS_GROUP_DIAG = 62863,
        IDS_GROUP_ERROR = 62864,
        IDS_GROUP_MONITOR = 62865,
        IDS_ASK_DEFAULT = 62941,
        IDD_PROGRESS = 264,
    };
    // Messages of this view kept with its template's texts.
    enum : unsigned { IDC_MSG_REFUSED = 4090 };
    static constexpr unsigned kHelpTopic = 1077;
    static constexpr const char* kProfileKey = "Grid.DiagTable";
    static constexpr const char* kColWidths = "3000,2000";
    static constexpr const char* kGenOem = "Signal_ohnE_GenOEM";
    // The factory default: the progress range and steps, and the wait of one step.
    static constexpr int kProgressEnd = 15000;
    static constexpr int kProgressStep = 150;
    static constexpr int kWaitSteps = 99;
    static uint32_t s_nWaitStepMs; // 150; tests shorten it

    CDiagTableView();
    ~CDiagTableView() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // The factory-default action of the "DiagDefault" row.
    void RestoreFactoryDefaults();

    // The key of each declared value row (empty for group and separator rows).
    const std::vector<std::string>& GetRowKeys() const { return m_rowKeys; }
    int FindKeyRow(const std::string& key) const;
    int FindGroupRow(unsigned nTextId) const;

protected:
    void PrepareRefresh() override;

private:
    struct SRowBuilder;
    // Where the engine keeps the value of a key (null when it reads none).
    void* ValueOf(const std::string& key, int nKind);
    static void OnFactoryDefault(COperationView* pView, int nRow, int nCol, unsigned nType);

    std::vector<std::string> m_rowKeys;
    std::vector<std::pair<int, unsigned>> m_groups;
    // The counters as numbers: hours all, hours since reset, then switches all/since per output.
    std::array<int32_t, 14> m_counters{};
};
