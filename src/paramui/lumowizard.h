// CLumoWizardFrame and CLumoWizardView: the system wizard of a Lumo modular device. Tab 0
// holds the category tree beside the slot table, tabs 1 to 5 one connection grid each
// (cycle times, inputs, logic, outputs, alarms). The tabs, buttons, page-grid lifetime
// and the storing on close are the system wizard's (CSystemWizardView/-Frame).
//
// GUI thread only. m_pTable is a child of the view's splitter.
#pragma once

#include "paramui/systemwizard.h"

class CTableSystemView;

class CLumoWizardView : public CSystemWizardView
{
    DECLARE_DYNCREATE(CLumoWizardView)
public:
    enum : unsigned { IDD_LUMO_WIZARD = 294 };
    static constexpr int kTableKind = 6;
    static constexpr int kTabs = 6;
    // Per tab: title string, frame command, help topic.
    static constexpr unsigned kTabTitle[kTabs] = {62873, 62868, 62870, 62871, 62872, 62869};
    static constexpr unsigned kTabCommand[kTabs] = {32860, 32844, 32849, 32850, 32851, 32806};
    static constexpr unsigned kTabHelp[kTabs] = {1049, 1050, 1051, 1052, 1053, 1054};

    CLumoWizardView();

    CTableSystemView* m_pTable = nullptr;

protected:
    CView* CreateTable(CCreateContext* pContext, QWidget* pParent) override;
    CWizardPageGrid* CreatePageGrid(int nTab) override;
};

class CLumoWizardFrame : public CSystemWizardFrame
{
    DECLARE_DYNCREATE(CLumoWizardFrame)
public:
    static constexpr unsigned kTitle = 62878;

    CLumoWizardFrame();

    CLumoWizardView* m_pWizardView = nullptr;

protected:
    std::array<int, 7> MergeSubMenus() const override;
    void SetWizardView(CView* pView) override;
    CSystemWizardView* WizardView() const override { return m_pWizardView; }
};
