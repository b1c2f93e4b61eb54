// CTableSystemView: the slot table of a Lumo modular system (right pane of the wizard's
// first tab): a palette of the module kinds the category tree's node offers, a toolbar
// that adds, deletes and moves modules, and the slot table (the palette, toolbar and
// title row are the system table's, CSystemTableView). Every edit goes through
// CLumoSystem, so references and HC settings stay on their modules.
//
// GUI thread only. m_pParamSet borrows the document's current set; the view lets go of
// it (and CLumoSystem detaches) when the document no longer holds it.
#pragma once

#include "paramui/lumosystem.h"
#include "paramui/systemtableview.h"

#include <string>
#include <vector>

class CTableSystemView : public CSystemTableView
{
    DECLARE_DYNCREATE(CTableSystemView)
public:
    enum : unsigned { IDD_TABLE_SYSTEM = 288 };
    static constexpr unsigned kSlotTableId = kSystemTableId;
    static constexpr unsigned kCmdAdd = 32869;
    static constexpr unsigned kCmdDelete = 32874;
    static constexpr unsigned kCmdMoveUp = 32875;
    static constexpr unsigned kCmdMoveDown = 32873;
    static constexpr unsigned kToolbar = 410;
    static constexpr unsigned kSlotTitles = 62530;
    static constexpr unsigned kMsgBranch = 62956;

    CTableSystemView();
    ~CTableSystemView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    bool SetChannel(int nChannel) override;
    bool SetTableKind(int nKind) override;

    void FillSystemRows();
    void OnAddModule();
    void OnDeleteModule();
    void OnMoveModuleUp();
    void OnMoveModuleDown();
    void UpdateAddButton();
    void UpdateEditButtons();
    // The chosen whose rows are selected.
    std::vector<int> SelectedSlots() const;
    void SelectSlots(const std::vector<int>& chosen);

    int m_nFirstSlotRow = 2;
    int m_nSlotCount = CLumoSystem::kDefaultSlots;
    int m_nUsedCount = 1;
    int m_nLastUsedRow = 2;
    int m_nTableKind = 6;
    CLumoSystem m_system;

protected:
    bool HoldsSet() override;
    void AddPaletteValue(const std::string& node, const std::string& value,
                         const std::function<int()>& addRow) override;
    void OnPaletteFilled() override;

private:
    void SetupSystemGrid();
    void ScrollToSelection(bool bLast);
};
