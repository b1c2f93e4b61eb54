// CTableSystemView: the slot table of a Lumo modular system (right pane of the wizard's
// first tab): a palette of the module kinds the category tree's node offers, a toolbar
// that adds, deletes and moves modules, and the slot table. Every edit goes through
// CLumoSystem, so references and HC settings stay on their modules.
//
// GUI thread only. Its grids and toolbar belong to it through Qt's parent chain.
// m_pParamSet borrows the document's current set; the view lets go of it when the
// document no longer holds it.
#pragma once

#include "paramui/lumosystem.h"
#include "paramui/tableview.h"
#include "ui/dlgtoolbarctrl.h"

#include <string>
#include <vector>

class CTableSystemView : public CTableView
{
    DECLARE_DYNCREATE(CTableSystemView)
public:
    enum : unsigned { IDD_TABLE_SYSTEM = 288 };
    static constexpr unsigned kPaletteId = 1166;
    static constexpr unsigned kSlotTableId = 1170;
    static constexpr unsigned kCmdAdd = 32869;
    static constexpr unsigned kCmdDelete = 32874;
    static constexpr unsigned kCmdMoveUp = 32875;
    static constexpr unsigned kCmdMoveDown = 32873;
    static constexpr unsigned kToolbar = 410;
    static constexpr unsigned kSlotTitles = 62530;
    static constexpr unsigned kPaletteTitle = 62529;
    static constexpr unsigned kSystemTitle = 62487;
    static constexpr unsigned kMsgBranch = 62956;

    CTableSystemView();
    ~CTableSystemView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    bool ShowNode(const std::string& node) override;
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
    bool IsButtonEnabled(unsigned nCmd) const;

    int m_nFirstSlotRow = 2;
    int m_nSlotCount = CLumoSystem::kDefaultSlots;
    int m_nUsedCount = 1;
    int m_nLastUsedRow = 2;
    int m_nTableKind = 6;
    CLumoSystem m_system;
    CVSFlexGridX m_gridSystem;
    bool m_bFirstUpdate = true;
    CDlgToolBarCtrl m_toolBar;

private:
    bool HoldsSet();
    void SetupSystemGrid();
    void MarkModified();
    void ScrollToSelection(bool bLast);
};
