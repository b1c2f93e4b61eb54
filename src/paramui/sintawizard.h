// CSintaWizardFrame and CSintaWizardView: the system wizard of a Sinta coupler and its bus
// modules. The view holds a tab control: tab 0 the category tree beside the module table
// (CSintaSystemView), tab 1 the module parameter grid, made when its tab is entered and
// deleted when it is left. Showing tab 0 again refills the module rows, so that edits on
// tab 1 show. The frame answers WM_GET_SELECTED_DEVICE with the table's selected module.
// Closing stores the values to the server and validates them, unless the document has
// already let go of the set.
//
// GUI thread only. Children belong to the view through Qt's parent chain, except the page
// grid, which the view deletes itself. m_pParamSet borrows the document's current set
// (the coupler's: the document makes device 0 current before it opens the wizard).
#pragma once

#include "project/projectframe.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"
#include "ui/view.h"

class CCategoryView;
class CParamSet;
class CSintaSystemView;
class CSintaWizGrid;
class QPushButton;
class QSplitter;
class QTabBar;
class QWidget;

class CSintaWizardView : public CView
{
    DECLARE_DYNCREATE(CSintaWizardView)
public:
    enum : unsigned { IDD_SINTA_WIZARD = 270 };
    static constexpr unsigned kCloseButton = 1136;
    static constexpr unsigned kHelpButton = 9;
    static constexpr unsigned kTabControl = 1384;
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr int kTableKind = 9;
    static constexpr int kTabs = 2;
    // Per tab: title string, frame command, help topic.
    static constexpr unsigned kTabTitle[kTabs] = {62873, 62565};
    static constexpr unsigned kTabCommand[kTabs] = {32860, 32852};
    static constexpr unsigned kTabHelp[kTabs] = {1046, 1047};

    CSintaWizardView();
    ~CSintaWizardView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    void SelectTab(int nTab);
    int GetCurrentTab() const;
    unsigned CurrentHelp() const;
    void DestroyStep();

    QTabBar* m_pTabCtrl = nullptr;
    QPushButton* m_pBtnClose = nullptr;
    QPushButton* m_pBtnHelp = nullptr;
    QSplitter* m_pSplitter = nullptr;
    QWidget* m_pPage = nullptr;
    CSintaWizGrid* m_pPageGrid = nullptr;
    CCategoryView* m_pTree = nullptr;
    CSintaSystemView* m_pTable = nullptr;
    CParamSet* m_pParamSet = nullptr;
    bool m_bDestroyed = false;

private:
    void DeletePageGrid();
    void FocusLater();
};

class CSintaWizardFrame : public CMDIChildWndX, public CProjectFrameHook
{
    DECLARE_DYNCREATE(CSintaWizardFrame)
public:
    static constexpr unsigned kToolbar = 395;
    static constexpr unsigned kIcon = 329;
    static constexpr unsigned kTitle = 62891;

    CSintaWizardFrame();
    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameDestroy() override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    CParamSet* m_pParamSet = nullptr;
    CSintaWizardView* m_pWizardView = nullptr;
    CComboToolBar* m_pToolBar = nullptr;
};
