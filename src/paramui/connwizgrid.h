// CConnWizGrid and its five grids: the pages of the Lumo system wizard's tabs 1 to 5,
// which wire the modules of the system to the controller's channels (cycle times, analog
// inputs, digital input functions, output signals, collective alarm sources). Each grid
// reads and writes the document's current parameter set through its server on every fill.
//
// GUI thread only. A grid lives while its tab is current; its owner (the wizard view)
// deletes it. m_pParamSet borrows the document's set.
#pragma once

#include "paramui/wizardpagegrid.h"

#include <string>

class CParamEntry;

class CConnWizGrid : public CWizardPageGrid
{
public:
    static constexpr COLORREF kGroupBack = kSysColorFlag | 0; // scroll-bar colour
    static constexpr unsigned kChannelTitle = 62743;
    static constexpr unsigned kChannelText = 62210;

    CConnWizGrid() = default;

    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    virtual void Fill(bool) {}

    void FillChannelHeader(int nRow, int nFirstCol);
    void HideUnusedChannelColumns(int nFirstCol);

    int m_nChannels = 0;

protected:
    int ReadRaw(const std::string& name, int index = 0, bool* pFound = nullptr) const;
    bool WriteRaw(const std::string& name, int index, int value) const;
    void MarkModified();
    void SetAvailable(int nRow, int nCol, bool bEditable);
    // A group row for a slot's module with its designation across the columns.
    void ModuleGroupRow(int nRow, int nSlot, CParamEntry* pSlot, const char* pszKey, int nLastCol, bool bFirstSlot);
    // The same in two steps: the slot parameter's description and designation, read from
    // the server (designation "" for a slot parameter without enumeration), and the row
    // made with them (no server call).
    void ModuleTexts(CParamEntry* pSlot, bool bFirstSlot, std::string& description, std::string& shown) const;
    void ModuleGroupRowOf(int nRow, int nSlot, const CParamEntry* pSlot, const char* pszKey, int nLastCol,
                          const std::string& description, const std::string& shown);
};

class CConnWizCycleGrid : public CConnWizGrid
{
public:
    static constexpr unsigned kRowTexts = 62243;
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Refresh() override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
    int m_nFirstRow = 4;
};

class CConnWizInputGrid : public CConnWizGrid
{
public:
    static constexpr unsigned kInputText = 62533;
    static constexpr unsigned kHelpDialog = 1055;
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Fill(bool bRebuild) override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
    // The module and index parameter of column x (channels, then Tk, P1, P2, P3).
    static void PairOf(int nCol, int nChannels, std::string& module, std::string& index, int& nIndex);
};

class CConnWizLogicGrid : public CConnWizGrid
{
public:
    static constexpr unsigned kFunctionTitle = 62241;
    static constexpr unsigned kNoInputs = 62581;
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Fill(bool bRebuild) override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
};

class CConnWizOutputGrid : public CConnWizGrid
{
public:
    static constexpr unsigned kOutputText = 62946;
    static constexpr unsigned kToolTitle = 62213;
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Refresh() override { Fill(true); }
    void Fill(bool bRebuild) override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
    bool m_bFreeOutput = false;
    // Server calls of the last fill (for the benchmark).
    int m_nLastFillCalls = 0;
};

class CConnWizAlarmGrid : public CConnWizGrid
{
public:
    static constexpr unsigned kAlarmText = 62648;
    static constexpr int kAlarms = 6;
    static constexpr int kSources = 32;
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Fill(bool bRebuild) override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
};
