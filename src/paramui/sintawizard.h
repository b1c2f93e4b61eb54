// CSintaWizardFrame and CSintaWizardView: the system wizard of a Sinta coupler and its bus
// modules. Tab 0 holds the category tree beside the module table (CSintaSystemView), tab 1
// the module parameter grid. Showing tab 0 again refills the module rows, so that edits on
// tab 1 show. The frame answers WM_GET_SELECTED_DEVICE with the table's selected module.
// The tabs, buttons, page-grid lifetime and the storing on close are the system wizard's
// (CSystemWizardView/-Frame).
//
// GUI thread only. m_pTable is a child of the view's splitter. m_pParamSet is the
// coupler's set: the document makes device 0 current before it opens the wizard.
#pragma once

#include "paramui/systemwizard.h"

class CSintaSystemView;

class CSintaWizardView : public CSystemWizardView
{
    DECLARE_DYNCREATE(CSintaWizardView)
public:
    enum : unsigned { IDD_SINTA_WIZARD = 270 };
    static constexpr int kTableKind = 9;
    static constexpr int kTabs = 2;
    // Per tab: title string, frame command, help topic.
    static constexpr unsigned kTabTitle[kTabs] = {62873, 62565};
    static constexpr unsigned kTabCommand[kTabs] = {32860, 32852};
    static constexpr unsigned kTabHelp[kTabs] = {1046, 1047};

    CSintaWizardView();

    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    CSintaSystemView* m_pTable = nullptr;

protected:
    CView* CreateTable(CCreateContext* pContext, QWidget* pParent) override;
    CWizardPageGrid* CreatePageGrid(int nTab) override;
    void OnTableShown() override;
};

class CSintaWizardFrame : public CSystemWizardFrame
{
    DECLARE_DYNCREATE(CSintaWizardFrame)
public:
    static constexpr unsigned kTitle = 62891;

    CSintaWizardFrame();

    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    CSintaWizardView* m_pWizardView = nullptr;

protected:
    std::array<int, 7> MergeSubMenus() const override;
    void SetWizardView(CView* pView) override;
    CSystemWizardView* WizardView() const override { return m_pWizardView; }
};
