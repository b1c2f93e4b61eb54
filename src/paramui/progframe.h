// CProgFrame: the program editor's child window: the program table on the left (view
// "Table"), the preview graph on the right (view "Graf"), and a toolbar with the list of
// the device's programs; choosing a program shows it in the table.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set.
#pragma once

#include "project/projectframe.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"

#include <vector>

class CParamSet;
class CProgTable;

class CProgFrame : public CMDIChildWndX, public CProjectFrameHook
{
    DECLARE_DYNCREATE(CProgFrame)
public:
    static constexpr unsigned kProgramList = 32976;
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr unsigned kHelpTopic = 1044;
    static constexpr unsigned kIcon = 350;
    static constexpr unsigned kTitle = 62888;
    static constexpr unsigned kParametersItem = 62565;
    static constexpr unsigned kToolbar = 402;
    static constexpr unsigned kToolbarProgramOnly = 403;
    static constexpr unsigned kToolbarHalvex = 404;
    static constexpr int kListWidth = 150;

    CProgFrame();

    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;

    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
    };
    // The menu merges of a device type.
    static std::vector<SMerge> MenuMerges(int nType);
    // The toolbar resource of the edition.
    static unsigned ToolbarId();

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    void FillProgramList();
    void OnRefreshData();
    void OnSelectProgram();
    void OnShowProgram(int nProgram);
    CProgTable* GetTable();

    CParamSet* m_pParamSet = nullptr;
    bool m_bFirstRefresh = true;
    CComboToolBar* m_pToolBar = nullptr;
    CDataComboBox* m_pList = nullptr;
};
