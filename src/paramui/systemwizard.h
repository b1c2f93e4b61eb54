// CSystemWizardView and CSystemWizardFrame: what the system wizards of modular devices
// share. The view holds a tab control: tab 0 the category tree beside the system table,
// every further tab one page grid, made when its tab is entered and deleted when it is
// left, so each entry reads the parameter set afresh. Close and Help buttons sit below;
// Help shows the current tab's topic. Closing stores the values to the server and
// validates them, unless the document has already let go of the set.
//
// A wizard derives both: the view names its dialog texts, tab titles, help topics and
// table kind, makes its table and its page grids; the frame names its window, title and
// tab commands and gives the menu merge.
//
// GUI thread only. Children belong to the view through Qt's parent chain, except the page
// grid, which the view deletes itself. m_pParamSet borrows the document's current set.
#pragma once

#include "project/projectframe.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"
#include "ui/view.h"

#include <array>
#include <span>

class CCategoryView;
class CParamSet;
class CWizardPageGrid;
class QPushButton;
class QSplitter;
class QTabBar;
class QWidget;

class CSystemWizardView : public CView
{
public:
    static constexpr unsigned kCloseButton = 1136;
    static constexpr unsigned kHelpButton = 9;
    static constexpr unsigned kTabControl = 1384;
    static constexpr unsigned kCmdHelp = 32895;

    ~CSystemWizardView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;

    void SelectTab(int nTab);
    int GetCurrentTab() const;
    int TabCount() const { return static_cast<int>(m_tabTitles.size()); }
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
    CWizardPageGrid* m_pPageGrid = nullptr;
    CCategoryView* m_pTree = nullptr;
    CParamSet* m_pParamSet = nullptr;
    bool m_bDestroyed = false;

protected:
    // nDialog: the dialog whose texts the buttons take; tabTitles and tabHelp: a string
    // and a help topic per tab (same length, static storage); nTableKind: the tree's kind.
    CSystemWizardView(unsigned nDialog, std::span<const unsigned> tabTitles, std::span<const unsigned> tabHelp,
                      int nTableKind);

    // Makes the table view of tab 0 under pParent (nullptr when it could not be made).
    virtual CView* CreateTable(CCreateContext* pContext, QWidget* pParent) = 0;
    // Makes the grid of tab nTab (1 and up), not yet set up.
    virtual CWizardPageGrid* CreatePageGrid(int nTab) = 0;
    // Tab 0 is shown again.
    virtual void OnTableShown() {}

private:
    void DeletePageGrid();
    void FocusLater();

    const unsigned m_nDialog;
    const std::span<const unsigned> m_tabTitles;
    const std::span<const unsigned> m_tabHelp;
    const int m_nTableKind;
};

class CSystemWizardFrame : public CMDIChildWndX, public CProjectFrameHook
{
public:
    static constexpr unsigned kToolbar = 395;
    static constexpr unsigned kIcon = 329;

    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameDestroy() override;

    CParamSet* m_pParamSet = nullptr;
    CComboToolBar* m_pToolBar = nullptr;

protected:
    // pszWindowClass and pszFrameName: the frame's window class and saved name; nTitle:
    // the title format; pViewClass: the wizard view; tabCommands: the frame command of
    // each tab (static storage).
    CSystemWizardFrame(const char* pszWindowClass, const char* pszFrameName, unsigned nTitle,
                       const CRuntimeClass* pViewClass, std::span<const unsigned> tabCommands);

    // The sub-menu of each of the seven merged menus.
    virtual std::array<int, 7> MergeSubMenus() const = 0;
    // Takes the view made for the frame (nullptr when it is not the wizard's view).
    virtual void SetWizardView(CView* pView) = 0;
    virtual CSystemWizardView* WizardView() const = 0;

private:
    const char* const m_pszWindowClass;
    const char* const m_pszFrameName;
    const unsigned m_nTitle;
    const CRuntimeClass* const m_pViewClass;
};
