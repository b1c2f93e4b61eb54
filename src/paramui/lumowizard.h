// CLumoWizardFrame and CLumoWizardView: the system wizard of a Lumo modular device. The
// view holds a tab control: tab 0 the category tree beside the slot table, tabs 1 to 5
// one connection grid each, made when its tab is entered and deleted when it is left,
// so each entry reads the parameter set afresh. Closing stores the values to the server
// and validates them, unless the document has already let go of the set.
//
// GUI thread only. Children belong to the view through Qt's parent chain, except the page
// grid, which the view deletes itself. m_pParamSet borrows the document's current set.
#pragma once

#include "project/projectframe.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"
#include "ui/view.h"

#include <QPointer>

class CCategoryView;
class CConnWizGrid;
class CParamSet;
class CTableSystemView;
class QPushButton;
class QSplitter;
class QTabBar;
class QWidget;

class CLumoWizardView : public CView
{
    DECLARE_DYNCREATE(CLumoWizardView)
public:
    enum : unsigned { IDD_LUMO_WIZARD = 294 };
    static constexpr unsigned kCloseButton = 1136;
    static constexpr unsigned kHelpButton = 9;
    static constexpr unsigned kTabControl = 1384;
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr int kTabs = 6;
    // Per tab: title string, frame command, help topic.
    static constexpr unsigned kTabTitle[kTabs] = {62873, 62868, 62870, 62871, 62872, 62869};
    static constexpr unsigned kTabCommand[kTabs] = {32860, 32844, 32849, 32850, 32851, 32806};
    static constexpr unsigned kTabHelp[kTabs] = {1049, 1050, 1051, 1052, 1053, 1054};

    CLumoWizardView();
    ~CLumoWizardView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;

    void SelectTab(int nTab);
    int GetCurrentTab() const;
    // The help topic of the current tab (0 outside the table).
    unsigned CurrentHelp() const;
    // Stores the values to the server and validates them, when the document still holds
    // the set; the page grid goes first.
    void DestroyStep();

    QTabBar* m_pTabCtrl = nullptr;
    QPushButton* m_pBtnClose = nullptr;
    QPushButton* m_pBtnHelp = nullptr;
    QSplitter* m_pSplitter = nullptr;
    QWidget* m_pPage = nullptr;
    CConnWizGrid* m_pPageGrid = nullptr;
    CCategoryView* m_pTree = nullptr;
    CTableSystemView* m_pTable = nullptr;
    CParamSet* m_pParamSet = nullptr;
    bool m_bDestroyed = false;

private:
    void DeletePageGrid();
    void FocusLater();
};

class CLumoWizardFrame : public CMDIChildWndX, public CProjectFrameHook
{
    DECLARE_DYNCREATE(CLumoWizardFrame)
public:
    static constexpr unsigned kToolbar = 395;
    static constexpr unsigned kIcon = 329;
    static constexpr unsigned kTitle = 62878;

    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;
    CLumoWizardFrame();

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameDestroy() override;
    void OnFrameClose() override;

    CParamSet* m_pParamSet = nullptr;
    CLumoWizardView* m_pWizardView = nullptr;
    CComboToolBar* m_pToolBar = nullptr;
};
